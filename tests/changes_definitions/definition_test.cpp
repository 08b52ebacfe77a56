// One definition: its faces (dual, object support, class info, one connection point), names and
// command type, the event the transcript replay fires, the lookup by client id and internal name,
// and the processors it makes.
#include <gtest/gtest.h>

#include <qzstate.h>

#include <memory>

#include "definitions_fixture.h"
#include "qzchangedefinition.h"
#include "qzchangemanager.h"

namespace {

using namespace QzDefsTest;

// The fire test compares the id recorded by the sink with this one.
constexpr DISPID kOnCreateChangeProcessor = 0x0300E1B1;

// Each test starts with one client holding one definition, reached from two sides: m_definition is
// the interface a client sees, m_object the implementation behind it. A value set on one side can
// so be checked on the other.
class Definition : public DefinitionsTest {
 protected:
  void SetUp() override {
    DefinitionsTest::SetUp();
    m_definitions = AddClient(L"addin.client");
    m_definition = AddDefinition(m_definitions, L"Extrude", L"Extrude It");
    // The lookup finds registered definitions only, so it has to come after AddDefinition. It
    // hands out a counted reference, which TearDown or the test gives back.
    ASSERT_EQ(S_OK, CQzChangeManager::FindApplicationDefinition(L"addin.client", L"Extrude", &m_object));
  }
  void TearDown() override {
    // These references must go before the base TearDown, which compares the live-object count with
    // the one at the start. The pointer is null when a test released it itself.
    if (m_object) m_object->ExternalRelease();
    m_definition.Release();
    m_definitions.Release();
    DefinitionsTest::TearDown();
  }

  CComPtr<ChangeDefinitions> m_definitions;
  CComPtr<ChangeDefinitionObject> m_definition;
  CQzChangeDefinition* m_object = nullptr;  // one reference
};

}  // namespace

TEST_F(Definition, AnswersItsFacesAndNothingElse) {
  EXPECT_TRUE(CComQIPtr<IDispatch>(m_definition));
  EXPECT_TRUE(CComQIPtr<IConnectionPointContainer>(m_definition));
  EXPECT_TRUE(CComQIPtr<IProvideClassInfo>(m_definition));
  CComPtr<IUnknown> support;
  EXPECT_EQ(S_OK, m_definition->QueryInterface(IID__IQzObjectSupport, reinterpret_cast<void**>(&support)));
  // An empty CComQIPtr means that QueryInterface refused the interface.
  EXPECT_FALSE(CComQIPtr<ChangeDefinitions>(m_definition));
  EXPECT_FALSE(CComQIPtr<IProvideClassInfo>(m_definitions)) << "the collection has no class";
  EXPECT_FALSE(CComQIPtr<IConnectionPointContainer>(m_definitions));

  ObjectTypeEnum type{};
  ASSERT_EQ(S_OK, m_definition->get_Type(&type));
  EXPECT_EQ(0x0300E100, type);
  ASSERT_EQ(S_OK, m_definitions->get_Type(&type));
  EXPECT_EQ(0x0300E000, type);
  CComPtr<IDispatch> application;
  ASSERT_EQ(S_OK, m_definition->get_Application(&application));
  EXPECT_TRUE(application.IsEqualObject(m_server));
  // The getter writes over the pointer without releasing what it held, so the first answer is let
  // go before the pointer is used again.
  application.Release();
  ASSERT_EQ(S_OK, m_definitions->get_Application(&application));
  EXPECT_TRUE(application.IsEqualObject(m_server));
}

TEST_F(Definition, ClassInfoAndTheOneConnectionPoint) {
  CComQIPtr<IProvideClassInfo> info(m_definition);
  CComPtr<ITypeInfo> type;
  ASSERT_EQ(S_OK, info->GetClassInfo(&type));
  TYPEATTR* attr = nullptr;
  ASSERT_EQ(S_OK, type->GetTypeAttr(&attr));
  EXPECT_EQ(TKIND_COCLASS, attr->typekind);
  EXPECT_TRUE(attr->guid == CLSID_ChangeDefinition);
  // The attributes belong to the type info and may not be read after this call, so both checks on
  // them come first.
  type->ReleaseTypeAttr(attr);
  EXPECT_EQ(E_INVALIDARG, info->GetClassInfo(nullptr));

  CComQIPtr<IConnectionPointContainer> container(m_definition);
  CComPtr<IConnectionPoint> point;
  ASSERT_EQ(S_OK, container->FindConnectionPoint(DIID_ChangeDefinitionSink, &point));
  IID iid{};
  ASSERT_EQ(S_OK, point->GetConnectionInterface(&iid));
  EXPECT_TRUE(iid == DIID_ChangeDefinitionSink);
  CComPtr<IConnectionPoint> other;
  // The sink is called through IDispatch, yet asking for plain IDispatch finds no point: the id
  // has to be the sink's own.
  EXPECT_EQ(CONNECT_E_NOCONNECTION, container->FindConnectionPoint(IID_IDispatch, &other));
  CComPtr<IEnumConnectionPoints> points;
  ASSERT_EQ(S_OK, container->EnumConnectionPoints(&points));
  CComPtr<IConnectionPoint> first, second;
  ULONG fetched = 0;
  EXPECT_EQ(S_OK, points->Next(1, &first, &fetched));
  // S_FALSE says that fewer points came back than were asked for, which proves that the first one
  // was also the last.
  EXPECT_EQ(S_FALSE, points->Next(1, &second, &fetched));
}

TEST_F(Definition, NamesAndCommandTypeAsGiven) {
  CComBSTR name;
  ASSERT_EQ(S_OK, m_definition->get_InternalName(&name));
  EXPECT_EQ(L"Extrude", Text(name));
  name.Empty();
  ASSERT_EQ(S_OK, m_definition->get_DisplayName(&name));
  EXPECT_EQ(L"Extrude It", Text(name));
  EXPECT_EQ(L"Extrude", m_object->InternalName());
  EXPECT_EQ(L"Extrude It", m_object->DisplayName());
  ASSERT_NE(nullptr, m_object->ClientId());
  EXPECT_EQ(L"addin.client", *m_object->ClientId());

  LONG type = 0;
  ASSERT_EQ(S_OK, m_definition->get_CommandType(&type));
  EXPECT_EQ(kShapeEditCmdType, type) << "1 at creation";
  // Any value is kept: the processor decides what it means.
  for (LONG value : {7, 0x40, 0, 0x12345, -5}) {
    ASSERT_EQ(S_OK, m_definition->put_CommandType(value));
    ASSERT_EQ(S_OK, m_definition->get_CommandType(&type));
    EXPECT_EQ(value, type);
    // The value put through the interface is read back from the implementation too, so both sides
    // share one stored value.
    EXPECT_EQ(value, m_object->CommandType());
  }
  EXPECT_EQ(E_INVALIDARG, m_definition->get_CommandType(nullptr));
  EXPECT_EQ(E_INVALIDARG, m_definition->get_InternalName(nullptr));
}

TEST_F(Definition, ANameThatCannotBeCopiedIsOutOfMemoryUnlessItIsEmpty) {
  CComBSTR name;
  // One failure is armed before each getter, which hits the copy that getter makes of its string.
  // The out pointer stays null, so name can be passed again without freeing it.
  QzControl::FailNext("SysAllocString", 1, 0);
  EXPECT_EQ(E_OUTOFMEMORY, m_definition->get_InternalName(&name));
  EXPECT_EQ(nullptr, name.m_str);
  QzControl::FailNext("SysAllocString", 1, 0);
  EXPECT_EQ(E_OUTOFMEMORY, m_definition->get_DisplayName(&name));
  QzControl::FailNext("SysAllocString", 1, 0);
  EXPECT_EQ(E_OUTOFMEMORY, m_definition->get_ClientId(&name));

  CComPtr<ChangeDefinitionObject> unnamed;
  CComBSTR empty;
  // This is a real BSTR of length zero, not a null one, and Attach makes the wrapper its owner.
  empty.Attach(SysAllocString(L""));
  ASSERT_EQ(S_OK, m_definitions->Add(empty, empty, &unnamed));
  // Armed only after Add, so that making the definition is not what fails. There is one failure
  // for each of the two getters, and both still answer S_OK because an empty name is not taken for
  // a failed copy.
  QzControl::FailNext("SysAllocString", 2, 0);
  EXPECT_EQ(S_OK, unnamed->get_InternalName(&name));
  EXPECT_EQ(S_OK, unnamed->get_DisplayName(&name));
}

TEST_F(Definition, TheLookupFindsTheRegisteredDefinitionOnly) {
  // IsEqualObject compares IUnknown identities, so this shows that the implementation and the
  // client's interface are the same COM object.
  EXPECT_TRUE(CComPtr<IUnknown>(m_object->ControllingUnknown()).IsEqualObject(m_definition));
  struct Case {
    const wchar_t* client;
    const wchar_t* name;
    HRESULT expected;
  };
  // Both parts must match exactly: "extrude" differs from "Extrude" by case alone and is not
  // found, and an empty client or name is no wildcard.
  const Case cases[] = {
      {L"addin.client", L"Extrude", S_OK},
      {L"addin.client", L"extrude", E_INVALIDARG},
      {L"other.client", L"Extrude", E_INVALIDARG},
      {L"", L"Extrude", E_INVALIDARG},
      {L"addin.client", L"", E_INVALIDARG},
  };
  for (const Case& c : cases) {
    // The pointer starts as a non-null marker, so a failed lookup passes only if it really writes
    // null.
    CQzChangeDefinition* found = reinterpret_cast<CQzChangeDefinition*>(0x10);
    EXPECT_EQ(c.expected, CQzChangeManager::FindApplicationDefinition(c.client, c.name, &found));
    EXPECT_EQ(c.expected == S_OK ? m_object : nullptr, found);
    if (found) found->ExternalRelease();
  }
  // m_object still holds the definition after Delete, yet the lookup no longer finds it: being
  // registered counts, not being alive.
  ASSERT_EQ(S_OK, m_definition->Delete());
  CQzChangeDefinition* found = nullptr;
  EXPECT_EQ(E_INVALIDARG, CQzChangeManager::FindApplicationDefinition(L"addin.client", L"Extrude", &found));
}

// A plain TEST makes no Application, so the answer is E_FAIL, where an unknown name under a living
// Application gives E_INVALIDARG.
TEST(DefinitionLookup, WithoutAnApplicationThereIsNothingToFind) {
  CQzChangeDefinition* found = reinterpret_cast<CQzChangeDefinition*>(0x10);
  EXPECT_EQ(E_FAIL, CQzChangeManager::FindApplicationDefinition(L"a", L"b", &found));
  EXPECT_EQ(nullptr, found);
  EXPECT_EQ(nullptr, CQzChangeManager::FromUnknown(nullptr));
}

TEST_F(Definition, FireWithoutASinkFailsAndLeavesTheOutPointer) {
  QzTest::FakeDispatch context;
  IDispatch* processor = reinterpret_cast<IDispatch*>(0x10);
  EXPECT_EQ(E_FAIL, m_object->FireDefinitionEvent(&context, &processor));
  // Unlike the lookup, a fire that reaches no sink leaves the caller's pointer as it was, so a
  // caller must set it to null before it can test it afterwards.
  EXPECT_EQ(reinterpret_cast<IDispatch*>(0x10), processor);
  EXPECT_EQ(E_INVALIDARG, m_object->FireDefinitionEvent(&context, nullptr));
  EXPECT_EQ(1u, context.Refs());
}

TEST_F(Definition, FireCallsEverySinkAndAnswersTheLastOnesResult) {
  QzTest::FakeDispatch context;
  QzTest::FakeDispatch made;  // what the add-in hands back as its processor
  DefinitionSink first, second;
  ULONG contextRefsInFire = 0;
  // The first sink's failure neither stops the fire nor shows in its result: the second sink is
  // still called and its S_FALSE is what comes back.
  first.answer = E_UNEXPECTED;
  first.body = [&](DISPPARAMS& params) {
    contextRefsInFire = context.Refs();
    // Arguments are stored last first, so slot 0 is the by-reference processor and slot 1 the
    // context.
    EXPECT_EQ(nullptr, *params.rgvarg[0].ppdispVal);
  };
  second.answer = S_FALSE;
  second.body = [&](DISPPARAMS& params) {
    // The reference stored in the out argument passes to whoever fired the event, which is why the
    // test releases processor after each fire.
    made.AddRef();
    *params.rgvarg[0].ppdispVal = &made;
  };
  const GUID addIn = {0xADD1, 0x1, 0x2, {3, 3, 3, 3, 3, 3, 3, 3}};
  {
    // The advice is made while addIn is the active client but outlives that scope. When the event
    // fires addIn is no longer active, so the sink can see it only if it was remembered from the
    // time of advising.
    std::unique_ptr<Advised> advisedByAddIn;
    {
      QzState::ActiveClient active(addIn);
      advisedByAddIn = std::make_unique<Advised>(m_definition, DIID_ChangeDefinitionSink, first.Unknown());
    }
    Advised& a = *advisedByAddIn;
    Advised b(m_definition, DIID_ChangeDefinitionSink, second.Unknown());
    ASSERT_EQ(S_OK, a.Result());
    ASSERT_EQ(S_OK, b.Result());

    IDispatch* processor = nullptr;
    EXPECT_EQ(S_FALSE, m_object->FireDefinitionEvent(&context, &processor));
    EXPECT_EQ(static_cast<IDispatch*>(&made), processor);
    processor->Release();

    first.answer = S_OK;
    second.answer = E_FAIL;
    processor = nullptr;
    EXPECT_EQ(E_FAIL, m_object->FireDefinitionEvent(&context, &processor)) << "the last sink's answer";
    // The second sink stored a processor before it answered E_FAIL, so even a failed fire can
    // return a reference that has to be released.
    processor->Release();
  }
  // One reference is the test's own, so two or more during the call mean that the fire added its
  // own. Afterwards the count is back at one.
  EXPECT_GE(contextRefsInFire, 2u) << "the context is held for the fire";
  EXPECT_EQ(1u, context.Refs());
  EXPECT_EQ(1u, made.Refs());
  ASSERT_EQ(2u, first.calls.size());
  ASSERT_EQ(2u, second.calls.size());
  const SinkCall& call = first.calls[0];
  EXPECT_EQ(kOnCreateChangeProcessor, call.dispid);
  EXPECT_TRUE(call.riid == IID_NULL);
  EXPECT_EQ(DISPATCH_METHOD, call.flags);
  EXPECT_EQ(0u, call.namedArgs);
  EXPECT_EQ((std::vector<VARTYPE>{VT_BYREF | VT_DISPATCH, VT_DISPATCH}), call.types);
  EXPECT_EQ(static_cast<IDispatch*>(&context), call.context);
  for (const DefinitionSink* sink : {&first, &second}) {
    EXPECT_FALSE(sink->calls[0].gotResult) << "no result VARIANT";
    EXPECT_FALSE(sink->calls[0].gotExcepInfo);
    EXPECT_FALSE(sink->calls[0].gotArgErr);
  }
  EXPECT_TRUE(call.client == addIn) << "the add-in that advised is the active client in its call";
  EXPECT_TRUE(second.calls[0].client == GUID_NULL);
}

TEST_F(Definition, ASinkAdvisedDuringTheFireIsNotCalledByIt) {
  QzTest::FakeDispatch context;
  DefinitionSink first, late;
  std::unique_ptr<Advised> lateAdvice;
  first.body = [&](DISPPARAMS&) {
    // The body runs in both fires, and the check keeps the late sink from being advised twice.
    if (!lateAdvice) lateAdvice = std::make_unique<Advised>(m_definition, DIID_ChangeDefinitionSink, late.Unknown());
  };
  {
    Advised a(m_definition, DIID_ChangeDefinitionSink, first.Unknown());
    IDispatch* processor = nullptr;
    EXPECT_EQ(S_OK, m_object->FireDefinitionEvent(&context, &processor));
    // The sinks called are those advised when the fire began; the late one gets its first call
    // from the next fire.
    EXPECT_TRUE(late.calls.empty());
    EXPECT_EQ(S_OK, m_object->FireDefinitionEvent(&context, &processor));
    EXPECT_EQ(1u, late.calls.size());
    lateAdvice.reset();
  }
  EXPECT_EQ(2u, first.calls.size());
}

TEST_F(Definition, ANewProcessorTakesTheCommandTypeOfItsMoment) {
  EXPECT_EQ(E_INVALIDARG, m_definition->CreateChangeProcessor(nullptr));
  CComPtr<IDispatch> early;
  ASSERT_EQ(S_OK, m_definition->CreateChangeProcessor(&early));
  ASSERT_EQ(S_OK, m_definition->put_CommandType(7));
  CComPtr<IDispatch> late;
  ASSERT_EQ(S_OK, m_definition->CreateChangeProcessor(&late));
  EXPECT_EQ(2u, m_object->ProcessorCount());
  CComQIPtr<ChangeProcessorObject> earlyProcessor(early), lateProcessor(late);
  ASSERT_TRUE(earlyProcessor);
  ASSERT_TRUE(lateProcessor);
  LONG type = 0;
  ASSERT_EQ(S_OK, lateProcessor->get_CommandType(&type));
  EXPECT_EQ(7, type);
  ASSERT_EQ(S_OK, earlyProcessor->get_CommandType(&type));
  EXPECT_EQ(1, type) << "made before the change, it keeps what it copied";
}

// The list holds each processor while anyone else does; the last client reference takes it out.
TEST_F(Definition, AReleasedProcessorLeavesTheListAndGoes) {
  const int64_t before = LiveObjects();
  CComPtr<IDispatch> processor;
  ASSERT_EQ(S_OK, m_definition->CreateChangeProcessor(&processor));
  EXPECT_EQ(before + 1, LiveObjects());
  EXPECT_EQ(1u, m_object->ProcessorCount());
  m_object->RemoveProcessor(nullptr);
  EXPECT_EQ(1u, m_object->ProcessorCount()) << "null changes nothing";
  processor.Release();
  EXPECT_EQ(0u, m_object->ProcessorCount());
  EXPECT_EQ(before, LiveObjects());
}

// A processor still held keeps its definition, and through it the collection and the manager,
// after every other reference went.
TEST_F(Definition, AHeldProcessorKeepsItsDefinitionAlive) {
  CComPtr<IDispatch> processor;
  ASSERT_EQ(S_OK, m_definition->CreateChangeProcessor(&processor));
  // Five objects are alive here: Application, manager, collection, definition and processor.
  // Losing the Application takes off one, and releasing the processor the other four.
  const int64_t before = LiveObjects();
  m_object->ExternalRelease();
  // Cleared so that TearDown does not release it a second time.
  m_object = nullptr;
  m_definition.Release();
  m_definitions.Release();
  m_manager.Release();
  ReleaseApplication();
  EXPECT_EQ(before - 1, LiveObjects()) << "only the Application went";
  processor.Release();
  EXPECT_EQ(before - 5, LiveObjects()) << "processor, definition, collection and manager went with it";
}

// The client-operation events: the framework's handlers first, then the sinks; the sender check
// while an add-in is the active client; the nesting guard; the private factory's route.
#include <gtest/gtest.h>

#include <atlcomcli.h>

#include <QzTalmaris.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fwxclientoperationevent.h"
#include "pandelipvtfactory.h"
#include "qzapplicationbase.h"
#include "qzclientoperationevents.h"
#include "qzcontrol.h"
#include "qznamevaluemap.h"
#include "qzprivateinterfaces.h"
#include "qzstate.h"
#include "qztest_advise.h"
#include "qztest_application.h"
#include "qztest_byname.h"
#include "qztest_events.h"
#include "qztext.h"

namespace {

using ATL::CComBSTR;
using ATL::CComPtr;
using ATL::CComVariant;
using QzTest::RecordingSink;

// The dispatch id the sinks are called with. The tests also pass it to AnswerCode and
// AnswerResult, so that a prepared reply belongs to this event.
constexpr DISPID kOnClientOperation = 0x03022002;
// The add-in that is the active client in the rows that have one.
constexpr GUID kAddIn = {0x6E1D8A30, 0x4C2B, 0x4F8E, {0x9A, 0x11, 0x2B, 0x3C, 0x4D, 0x5E, 0x6F, 0x70}};
// The same GUID as kAddIn in text form. The two must change together, and so must the lower-case
// spelling in the first test's table.
constexpr const wchar_t* kAddInText = L"{6E1D8A30-4C2B-4F8E-9A11-2B3C4D5E6F70}";

// What a framework handler received: "<id> <operation> name=value,...".
class RecordingHandler : public FWxClientOperationEventHandler {
 public:
  // Turns one notification into one line of text, so that a test can compare who was told, in
  // which order and with which values, as plain strings.
  void OnClientOperation(const wchar_t* clientId, const wchar_t* operation,
                         const std::map<std::wstring, VARIANT>& context) override {
    std::string entry = QzText::ToUtf8(clientId) + " " + QzText::ToUtf8(operation);
    // A std::map runs in key order, so the entries come out sorted by name, whatever order the
    // caller added them in.
    for (const auto& [name, value] : context) {
      CComVariant text;
      // The conversion writes to a local variant and leaves the context untouched. If a value has
      // no text form, the local stays empty and the entry shows "?".
      text.ChangeType(VT_BSTR, &value);
      entry += " " + QzText::ToUtf8(name) + "=" + (text.vt == VT_BSTR ? QzText::ToUtf8(text.bstrVal) : "?");
    }
    calls.push_back(entry);
    // Runs after the call is recorded, so when the action fires another operation, the outer entry
    // stands before the inner one. An empty function is skipped.
    if (action) action();
  }
  std::vector<std::string> calls;
  std::function<void()> action;
};

// Holds one server, its events object and one registered handler for each test. Sinks are added by
// Connect as a test needs them, and TearDown undoes the connections and checks that nothing still
// holds the server.
class ClientOperationEvents : public ::testing::Test {
 protected:
  void SetUp() override {
    server_ = QzTest::TestApplication::Create();
    ASSERT_EQ(S_OK, server_->get_ClientOperationEvents(&face_));
    events_ = CQzClientOperationEvents::FromInterface(face_);
    ASSERT_NE(nullptr, events_);
    // The handler is registered by address, so TearDown has to unregister it before the fixture
    // and its handler_ member are destroyed.
    FWxClientOperationEvent::RegisterEventHandler(&handler_);
  }
  void TearDown() override {
    FWxClientOperationEvent::UnregisterEventHandler(&handler_);
    // The sinks are disconnected while face_ is still held, because Unadvise goes through it with
    // the cookie that Connect stored.
    for (auto& [sink, cookie] : cookies_) QzTest::Unadvise(face_, DIID_ClientOperationEventsSink, cookie);
    // The events reference has to go before the server's. Left to the fixture's destructor, it
    // would be released only after the count below was checked.
    face_.Release();
    EXPECT_EQ(0u, server_->Release());
    // The firing state is asked for without an object, so a flag left set by one test could reach
    // into the next one.
    EXPECT_FALSE(CQzClientOperationEvents::IsFiring());
  }

  // Connects a new sink and returns a reference to it. The sinks are held by unique_ptr, so
  // earlier references stay valid when the vector grows, as in the test that connects three.
  RecordingSink& Connect(const std::string& name) {
    sinks_.push_back(std::make_unique<RecordingSink>(name, DIID_ClientOperationEventsSink));
    DWORD cookie = 0;
    EXPECT_EQ(S_OK, QzTest::Advise(face_, DIID_ClientOperationEventsSink, sinks_.back().get(), &cookie));
    cookies_.emplace_back(sinks_.back().get(), cookie);
    return *sinks_.back();
  }

  // A context with the entries in order.
  static CComPtr<NameValueMap> Context(const std::vector<std::pair<const wchar_t*, CComVariant>>& entries) {
    CComPtr<NameValueMap> map;
    EXPECT_EQ(S_OK, CQzNameValueMap::Create(&map));
    for (const auto& [name, value] : entries) EXPECT_EQ(S_OK, map->Add(CComBSTR(name), value));
    return map;
  }

  TalmarisServerObject* server_ = nullptr;
  CComPtr<ClientOperationEventsObject> face_;
  CQzClientOperationEvents* events_ = nullptr;
  RecordingHandler handler_;
  std::vector<std::unique_ptr<RecordingSink>> sinks_;
  std::vector<std::pair<RecordingSink*, DWORD>> cookies_;
};

// One call and its outcome. Handlers and sinks have separate flags because a null id or null
// operation keeps the handlers out while the sinks are still called; a refused call reaches
// neither.
struct SenderRow {
  const char* name;
  bool addInActive;
  const wchar_t* id;  // null: a null BSTR
  const wchar_t* operation;
  HRESULT hr;
  bool handlersTold;
  bool sinksCalled;
};

}  // namespace

TEST_F(ClientOperationEvents, WhoIsToldDependsOnTheIdTheOperationAndTheActiveAddIn) {
  const SenderRow rows[] = {
      {"null id, no add-in", false, nullptr, L"Op", S_OK, false, true},
      {"null id, add-in active", true, nullptr, L"Op", S_OK, false, true},
      {"the add-in's own id in lower case", true, L"{6e1d8a30-4c2b-4f8e-9a11-2b3c4d5e6f70}", L"Op", S_OK, true, true},
      {"the add-in's own id", true, kAddInText, L"Op", S_OK, true, true},
      {"another add-in's id (refused)", true, L"{11111111-2222-3333-4444-555555555555}", L"Op", E_ACCESSDENIED,
       false, false},
      {"text that is no class id (refused)", true, L"Talmaris.Other", L"Op", E_ACCESSDENIED, false, false},
      {"any id without an active add-in", false, L"Talmaris.Other", L"Op", S_OK, true, true},
      {"null operation", false, L"Talmaris.Other", nullptr, S_OK, false, true},
  };
  RecordingSink& sink = Connect("sink");
  for (const SenderRow& row : rows) {
    SCOPED_TRACE(row.name);
    handler_.calls.clear();
    // The sink's list grows over the rows while the handler's is cleared for each, so the sink is
    // checked by the difference from this count.
    const size_t before = sink.Calls().size();
    // The optional lets the row decide whether an add-in is active. It is destroyed at the end of
    // each pass, which the later rows without an add-in depend on.
    std::optional<QzState::ActiveClient> active;
    if (row.addInActive) active.emplace(kAddIn);
    // A null pointer gives a null BSTR, not an empty string, so the null rows really pass null.
    CComBSTR id(row.id), operation(row.operation);
    HandlingCodeEnum code = kEventNotHandled;
    CComPtr<NameValueMap> context = Context({{L"Part", CComVariant(L"a.zpf")}});
    EXPECT_EQ(row.hr, face_->FireClientOperationEvent(id, operation, kEventTimingBefore, context, &code));
    EXPECT_EQ(row.handlersTold ? 1u : 0u, handler_.calls.size());
    // This must be an ASSERT: the code below takes the last recorded call, which has to belong to
    // this row.
    ASSERT_EQ(before + (row.sinksCalled ? 1 : 0), sink.Calls().size());
    if (!row.sinksCalled) continue;
    const QzTest::SinkCall& call = sink.Calls().back();
    EXPECT_EQ(kOnClientOperation, call.dispid);
    // Types() gives the declared order, while args is reversed as in DISPPARAMS: args[4] is the
    // id, args[2] the timing, args[1] the context.
    EXPECT_EQ((std::vector<VARTYPE>{VT_BSTR, VT_BSTR, VT_I4, VT_DISPATCH, VT_BYREF | VT_I4}), call.Types());
    // A null id reaches the sinks as a null BSTR.
    EXPECT_EQ(row.id == nullptr, call.args[4].bstrVal == nullptr);
    EXPECT_EQ(kEventTimingBefore, call.args[2].lVal);
  }
}

TEST_F(ClientOperationEvents, HandlersGetTheNamedEntriesAndSinksTheWholeContext) {
  RecordingSink& sink = Connect("sink");
  CComPtr<NameValueMap> context = Context({{L"", CComVariant(1L)}, {L"Name", CComVariant(L"x")}, {L"N", CComVariant(2L)}});
  HandlingCodeEnum code = kEventNotHandled;
  EXPECT_EQ(S_OK, face_->FireClientOperationEvent(CComBSTR(L"Id"), CComBSTR(L"Op"), kEventTimingAfter, context, &code));
  // The entry with the empty name is left out, and "N" sorts before "Name", although it was added
  // last.
  EXPECT_EQ(std::vector<std::string>{"Id Op N=2 Name=x"}, handler_.calls);
  ASSERT_EQ(1u, sink.Calls().size());
  // Equal pointers show that the sinks get the caller's own object, so the entry with the empty
  // name is still in it.
  EXPECT_EQ(context.p, sink.Calls()[0].args[1].pdispVal);

  // No context: the handlers get an empty map, the sinks a null context.
  handler_.calls.clear();
  EXPECT_EQ(S_OK, face_->FireClientOperationEvent(CComBSTR(L"Id"), CComBSTR(L"Op"), kEventTimingAfter, nullptr, &code));
  EXPECT_EQ(std::vector<std::string>{"Id Op"}, handler_.calls);
  EXPECT_EQ(nullptr, sink.Calls()[1].args[1].pdispVal);

  // A null code pointer tells nobody.
  handler_.calls.clear();
  EXPECT_EQ(E_INVALIDARG, face_->FireClientOperationEvent(CComBSTR(L"Id"), CComBSTR(L"Op"), kEventTimingAfter, nullptr,
                                                          nullptr));
  EXPECT_TRUE(handler_.calls.empty());
  // The two calls are those of the fires above; the refused one added none.
  EXPECT_EQ(2u, sink.Calls().size());
}

TEST_F(ClientOperationEvents, TheCodePassesOnAndTheResultIsTheLastIntegerASinkReturned) {
  HandlingCodeEnum code = kEventNotHandled;
  // No sinks: the handlers are told and the result is S_OK.
  EXPECT_EQ(S_OK, face_->FireClientOperationEvent(CComBSTR(L"Id"), CComBSTR(L"Op"), kEventTimingBefore, nullptr, &code));
  EXPECT_EQ(1u, handler_.calls.size());

  RecordingSink& first = Connect("first");
  RecordingSink& second = Connect("second");
  RecordingSink& third = Connect("third");
  first.AnswerCode(kOnClientOperation, kEventHandled);
  first.AnswerResult(kOnClientOperation, CComVariant(7L));
  second.AnswerResult(kOnClientOperation, CComVariant(9));
  // A result that is no integer counts as none.
  third.AnswerResult(kOnClientOperation, CComVariant(L"text"));
  code = kEventNotHandled;
  // The first sink returns 7, the second 9, and the third's text is passed over, so 9 remains. As
  // a positive HRESULT it still counts as success.
  EXPECT_EQ(static_cast<HRESULT>(9), face_->FireClientOperationEvent(CComBSTR(L"Id"), CComBSTR(L"Op"),
                                                                     kEventTimingBefore, nullptr, &code));
  EXPECT_EQ(kEventHandled, code);
  // The code travels from sink to sink: the first sees the caller's value and sets kEventHandled,
  // which the second then sees and the caller gets back.
  EXPECT_EQ(kEventNotHandled, first.Calls()[0].codeSeen);
  EXPECT_EQ(kEventHandled, second.Calls()[0].codeSeen);
  // Sinks that return nothing give 0.
  for (RecordingSink* sink : {&first, &second, &third}) sink->AnswerResult(kOnClientOperation, CComVariant());
  EXPECT_EQ(S_OK, face_->FireClientOperationEvent(CComBSTR(L"Id"), CComBSTR(L"Op"), kEventTimingBefore, nullptr, &code));
}

TEST_F(ClientOperationEvents, AFireFromInsideAFireIsUnexpectedAndAThrowingSinkLeavesTheGuardClear) {
  RecordingSink& sink = Connect("sink");
  HRESULT nested = S_OK;
  int depth = 0;
  sink.OnInvoke([&](RecordingSink&) {
    // Only the first call fires again. Should the guard let the inner fire through, this stops the
    // sink from calling itself without end, and the test fails on its counts instead.
    if (depth++ > 0) return;
    HandlingCodeEnum code = kEventNotHandled;
    EXPECT_TRUE(CQzClientOperationEvents::IsFiring());
    nested = face_->FireClientOperationEvent(CComBSTR(L"Id"), CComBSTR(L"Inner"), kEventTimingBefore, nullptr, &code);
  });
  HandlingCodeEnum code = kEventNotHandled;
  EXPECT_EQ(S_OK, face_->FireClientOperationEvent(CComBSTR(L"Id"), CComBSTR(L"Outer"), kEventTimingBefore, nullptr, &code));
  // The guard covers the sinks' part only. Handlers are told before it is tested, which is why
  // "Inner" appears in their list although its fire fails.
  EXPECT_EQ(E_UNEXPECTED, nested);
  // The handlers heard of the nested operation; the sink was called once.
  EXPECT_EQ((std::vector<std::string>{"Id Outer", "Id Inner"}), handler_.calls);
  EXPECT_EQ(1u, sink.Calls().size());

  // A handler's fire runs before any sink is called: it is no nested fire and reaches the sinks.
  handler_.calls.clear();
  sink.OnInvoke(nullptr);
  bool fired = false;
  handler_.action = [&]() {
    // The inner fire tells this same handler again, so without the flag the action would recurse.
    if (fired) return;
    fired = true;
    HandlingCodeEnum inner = kEventNotHandled;
    nested = face_->FireClientOperationEvent(CComBSTR(L"Id"), CComBSTR(L"FromHandler"), kEventTimingBefore, nullptr, &inner);
  };
  EXPECT_EQ(S_OK, face_->FireClientOperationEvent(CComBSTR(L"Id"), CComBSTR(L"Outer"), kEventTimingBefore, nullptr, &code));
  EXPECT_EQ(S_OK, nested);
  // One call from the first half, one for "FromHandler" and one for "Outer" make three.
  EXPECT_EQ(3u, sink.Calls().size());
  // The action refers to locals of this test, while handler_ lives until the fixture is destroyed.
  handler_.action = nullptr;

  sink.ThrowOnInvoke(RecordingSink::Throw::RuntimeError);
  // The result is not checked here; what matters is that the firing flag is cleared although the
  // sink threw, since otherwise the next fire would return E_UNEXPECTED.
  face_->FireClientOperationEvent(CComBSTR(L"Id"), CComBSTR(L"Op"), kEventTimingBefore, nullptr, &code);
  EXPECT_FALSE(CQzClientOperationEvents::IsFiring());
  sink.ThrowOnInvoke(RecordingSink::Throw::Nothing);
  EXPECT_EQ(S_OK, face_->FireClientOperationEvent(CComBSTR(L"Id"), CComBSTR(L"Op"), kEventTimingBefore, nullptr, &code));
  // Three calls before, the one that threw, and the one after it: the sink records a call even
  // when it throws.
  EXPECT_EQ(5u, sink.Calls().size());
}

TEST_F(ClientOperationEvents, LateBoundByNameAsAScriptCallsIt) {
  RecordingSink& sink = Connect("sink");
  sink.AnswerCode(kOnClientOperation, kEventHandled);
  CComVariant code(static_cast<LONG>(kEventNotHandled));
  VARIANT byRef;
  byRef.vt = VT_BYREF | VT_I4;
  // The variant points into code, so the method's answer lands there directly. code must keep its
  // type and outlive the call.
  byRef.plVal = &code.lVal;
  CComPtr<NameValueMap> context = Context({{L"A", CComVariant(1L)}});
  CComVariant type;
  EXPECT_EQ(S_OK, QzTest::ByName(face_, L"Type", DISPATCH_PROPERTYGET, {}, &type));
  EXPECT_EQ(static_cast<LONG>(kClientOperationEventsObject), type.lVal);
  // The arguments stand in declared order. Copying a by-reference variant copies only the pointer,
  // so the copy still refers to code.
  EXPECT_EQ(S_OK, QzTest::ByName(face_, L"FireClientOperationEvent", DISPATCH_METHOD,
                                 {CComVariant(L"Id"), CComVariant(L"Op"), CComVariant(4097L),
                                  CComVariant(static_cast<IDispatch*>(context.p)), CComVariant(byRef)}));
  EXPECT_EQ(static_cast<LONG>(kEventHandled), code.lVal);
  EXPECT_EQ(1u, sink.Calls().size());
  // A VBScript variable comes as a VARIANT by reference.
  CComVariant variable(static_cast<LONG>(kEventNotHandled));
  VARIANT byVariant;
  byVariant.vt = VT_BYREF | VT_VARIANT;
  // Here the pointer leads to a whole VARIANT, so the method has to go one level further to find
  // the integer it reads and writes.
  byVariant.pvarVal = &variable;
  EXPECT_EQ(S_OK, QzTest::ByName(face_, L"FireClientOperationEvent", DISPATCH_METHOD,
                                 {CComVariant(L"Id"), CComVariant(L"Op"), CComVariant(4097L),
                                  CComVariant(static_cast<IDispatch*>(context.p)), CComVariant(byVariant)}));
  EXPECT_EQ(static_cast<LONG>(kEventHandled), variable.lVal);
  for (const wchar_t* name : {L"Application", L"Parent"}) {
    CComVariant application;
    EXPECT_EQ(S_OK, QzTest::ByName(face_, name, DISPATCH_PROPERTYGET, {}, &application));
    ASSERT_EQ(VT_DISPATCH, application.vt);
    // COM promises one IUnknown pointer per object, while other interface pointers may differ, so
    // identity is compared through IUnknown.
    CComPtr<IUnknown> a, b;
    application.pdispVal->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&a));
    server_->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&b));
    EXPECT_EQ(a, b);
  }
}

TEST_F(ClientOperationEvents, TheTypeInformationListsTheMembersInSlotOrder) {
  CComPtr<ITypeInfo> info;
  ASSERT_EQ(S_OK, face_->GetTypeInfo(0, 0, &info));
  TYPEATTR* attributes = nullptr;
  ASSERT_EQ(S_OK, info->GetTypeAttr(&attributes));
  // The count is copied out because the attributes may not be read after ReleaseTypeAttr.
  const UINT count = attributes->cFuncs;
  info->ReleaseTypeAttr(attributes);
  std::vector<std::wstring> names;
  std::vector<SHORT> slots;
  for (UINT i = 0; i < count; ++i) {
    FUNCDESC* function = nullptr;
    ASSERT_EQ(S_OK, info->GetFuncDesc(i, &function));
    BSTR name = nullptr;
    info->GetDocumentation(function->memid, &name, nullptr, nullptr, nullptr);
    // oVft is a byte offset into the vtable; divided by the pointer size it gives the slot. With
    // 8-byte pointers, offset 56 is slot 7.
    const SHORT slot = static_cast<SHORT>(function->oVft / static_cast<SHORT>(sizeof(void*)));
    info->ReleaseFuncDesc(function);
    // Slots 0 to 2 belong to IUnknown and 3 to 6 to IDispatch, so the interface's own members
    // begin at 7.
    if (slot >= 7) {
      names.emplace_back(name ? name : L"");
      slots.push_back(slot);
    }
    // The name is a separate string owned by the caller, so it is freed for skipped functions too.
    SysFreeString(name);
  }
  EXPECT_EQ((std::vector<SHORT>{7, 8, 9, 10}), slots);
  EXPECT_EQ((std::vector<std::wstring>{L"Application", L"FireClientOperationEvent", L"Parent", L"Type"}), names);
  CComPtr<IProvideClassInfo> classInfo;
  ASSERT_EQ(S_OK, face_->QueryInterface(IID_IProvideClassInfo, reinterpret_cast<void**>(&classInfo)));
  CComPtr<ITypeInfo> coclass;
  EXPECT_EQ(S_OK, classInfo->GetClassInfo(&coclass));
}

TEST_F(ClientOperationEvents, ThePrivateFactorysRouteFillsAContextInKeyOrderAndAnswersWhetherTheFireSucceeded) {
  CComPtr<_IQzPandeliPvtFactory> factory;
  ASSERT_EQ(S_OK, CPandeliPvtFactory::Create(IID__IQzPandeliPvtFactory, reinterpret_cast<void**>(&factory)));
  RecordingSink& sink = Connect("sink");
  std::map<std::wstring, VARIANT> map;
  VARIANT one, two;
  one.vt = VT_I4;
  one.lVal = 1;
  two.vt = VT_I4;
  two.lVal = 2;
  // "b" goes in first, so that the order a, b seen below comes from the map's keys. Integer
  // variants own nothing and need no clearing.
  map[L"b"] = two;
  map[L"a"] = one;
  VARIANT_BOOL out = VARIANT_TRUE;
  // Each missing argument is refused before anyone is told: the sink count and the handler list
  // below hold only the later, valid call.
  EXPECT_EQ(E_INVALIDARG, factory->FireClientOperationEvent(nullptr, L"Op", map, &out));
  EXPECT_EQ(E_INVALIDARG, factory->FireClientOperationEvent(L"Fw", nullptr, map, &out));
  EXPECT_EQ(E_INVALIDARG, factory->FireClientOperationEvent(L"Fw", L"Op", map, nullptr));

  // The framework's own id passes while an add-in is active.
  {
    // "Fw" is not the add-in's id; through the public method such text is refused with
    // E_ACCESSDENIED, as the first test shows.
    QzState::ActiveClient active(kAddIn);
    EXPECT_EQ(S_OK, factory->FireClientOperationEvent(L"Fw", L"Op", map, &out));
  }
  EXPECT_EQ(VARIANT_TRUE, out);
  ASSERT_EQ(1u, sink.Calls().size());
  const QzTest::SinkCall& call = sink.Calls()[0];
  // This route takes neither a timing nor a code, so the sinks get these two fixed values.
  EXPECT_EQ(kEventTimingBefore, call.args[2].lVal);
  EXPECT_EQ(kEventNotHandled, call.codeSeen);
  ATL::CComQIPtr<NameValueMap> context(call.args[1].pdispVal);
  ASSERT_TRUE(context);
  CComBSTR first, second;
  // The map's index starts at 1.
  context->get_Name(1, &first);
  context->get_Name(2, &second);
  EXPECT_EQ(CComBSTR(L"a"), first);
  EXPECT_EQ(CComBSTR(L"b"), second);
  EXPECT_EQ((std::vector<std::string>{"Fw Op a=1 b=2"}), handler_.calls);

  // A failed add, a name that cannot be made, a fire that fails: FALSE.
  struct FailRow {
    const char* point;
    // Both rows inject E_OUTOFMEMORY, but the factory reports a failed add as E_FAIL, while a
    // failed string allocation keeps its code.
    HRESULT hr;
  } failures[] = {{"NameValueMap.Add", E_FAIL}, {"SysAllocString", E_OUTOFMEMORY}};
  for (const FailRow& row : failures) {
    SCOPED_TRACE(row.point);
    QzControl::FailNext(row.point, 1, E_OUTOFMEMORY);
    // Set to TRUE first, so that FALSE afterwards proves the call wrote it.
    out = VARIANT_TRUE;
    EXPECT_EQ(row.hr, factory->FireClientOperationEvent(L"Fw", L"Op", map, &out));
    EXPECT_EQ(VARIANT_FALSE, out);
    QzControl::ResetFaults();
  }
  // Both failures happen before the sinks are called, so the count is still that of the first
  // fire.
  EXPECT_EQ(1u, sink.Calls().size());
  // A sink's integer becomes the fire's HRESULT, so a sink can make the whole call fail, and the
  // answer is then FALSE.
  sink.AnswerResult(kOnClientOperation, CComVariant(static_cast<LONG>(E_FAIL)));
  EXPECT_EQ(E_FAIL, factory->FireClientOperationEvent(L"Fw", L"Op", {}, &out));
  EXPECT_EQ(VARIANT_FALSE, out);
}

// Does without the fixture, whose SetUp already asks for the events object; here it must not exist
// until the factory fires.
TEST(ClientOperationEventsRoute, ThePrivateFactoryMakesTheEventsObjectThroughTheProperty) {
  TalmarisServerObject* server = QzTest::TestApplication::Create();
  auto* base = static_cast<CQzApplicationBase*>(QzTest::TestApplication::From(server));
  EXPECT_EQ(nullptr, base->GetClientOperationEvents());
  CComPtr<_IQzPandeliPvtFactory> factory;
  ASSERT_EQ(S_OK, CPandeliPvtFactory::Create(IID__IQzPandeliPvtFactory, reinterpret_cast<void**>(&factory)));
  VARIANT_BOOL out = VARIANT_FALSE;
  // With no sink and no handler connected the fire still succeeds, and it leaves the events object
  // behind in the application.
  EXPECT_EQ(S_OK, factory->FireClientOperationEvent(L"Fw", L"Op", {}, &out));
  EXPECT_EQ(VARIANT_TRUE, out);
  EXPECT_NE(nullptr, base->GetClientOperationEvents());
  // The factory is released first, so that the server's count is checked with no factory left.
  factory.Release();
  EXPECT_EQ(0u, server->Release());
}

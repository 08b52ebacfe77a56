// The Application's object properties over the platform: the framework's add-ins, the
// instrumentation, the file-reference and design-common factories, and the members made by class
// id or kept from the family libraries; early-bound and by name.
#include <gtest/gtest.h>

#include <atlcomcli.h>
#include <fwxaddins.h>
#include <qzappobjects.h>
#include <qzcomponentobjects.h>
#include <qzcontrol.h>
#include <qzfilerefutil.h>
#include <qzinstrumentation.h>
#include <qzprivateinterfaces.h>
#include <qzpublicationevents.h>
#include <qzutil.h>
#include <svxapp.h>

#include <functional>
#include <string>
#include <utility>

#include "props_support.h"
#include "qztest_byname.h"
#include "qztest_fakes.h"
#include "qztest_vtable.h"

namespace {

using QzPropsTest::ApplicationFixture;
using QzPropsTest::GetByName;
using QzPropsTest::Narrow;

// An early-bound getter as a call that answers the object's identity (one reference) or null.
using Getter = std::function<HRESULT(CQzApplicationBase&, IUnknown** identity)>;

// Wraps a typed getter so that getters of different interfaces fit in one table. The result is
// reduced to IUnknown because COM guarantees a stable pointer for that interface alone, which
// makes results from different interfaces comparable.
template <class I>
Getter Early(HRESULT (STDMETHODCALLTYPE CQzApplicationBase::*get)(I**)) {
  return [get](CQzApplicationBase& app, IUnknown** identity) {
    *identity = nullptr;
    // An address that is compared and never dereferenced. A getter that fails must still overwrite
    // it with null, and one that returns without touching it is reported below.
    I* sentinel = reinterpret_cast<I*>(0x10);
    I* out = sentinel;
    const HRESULT hr = (app.*get)(&out);
    if (out == sentinel) {
      ADD_FAILURE() << "the out pointer was not cleared";
      // Leaves before the query below, which would otherwise call through the invalid address.
      return hr;
    }
    if (out) {
      // The query adds the reference the caller receives, and the getter's own is then released,
      // so exactly one passes out.
      out->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(identity));
      out->Release();
    }
    return hr;
  };
}

// A test that needs the file-reference factory makes it itself, which lets other tests see how the
// getters behave without one.
class ObjectProperties : public ApplicationFixture {
 public:
  // The ASSERT macros return from this method only. A failure is recorded, but the calling test
  // goes on.
  void MakeFileRefFactory() {
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_QzFileRefPvtFactory, nullptr, CLSCTX_INPROC_SERVER, IID__IQzFileRefPvtFactory,
                                     reinterpret_cast<void**>(&fileRef_.p)));
    // Creating the factory is enough to make it the one QzFileRefUtil hands out; the test
    // registers nothing by hand.
    ASSERT_EQ(fileRef_.p, QzFileRefUtil::FileRefPvtFactory());
  }

 protected:
  void TearDown() override {
    // Releasing this reference must make QzFileRefUtil answer null again. The check fails if a
    // test or the Application's code has left a reference to the factory behind.
    fileRef_.Release();
    EXPECT_EQ(nullptr, QzFileRefUtil::FileRefPvtFactory());
    // Registered add-ins belong to the framework's shared list, not to this fixture, so they are
    // cleared before the next test.
    FWxAddIns::Clear();
    ApplicationFixture::TearDown();
  }

 public:
  ATL::CComPtr<_IQzFileRefPvtFactory> fileRef_;
};

struct MemberRow {
  const wchar_t* name;
  Getter early;
};

// Each row pairs the name a script uses with the early-bound getter for the same member. A new row
// is covered both ways without further code, provided the member keeps its object between
// requests.
const MemberRow kMembers[] = {
    {L"TransientObjects", Early(&CQzApplicationBase::get_TransientObjects)},
    {L"_AppPerformanceMonitor", Early(&CQzApplicationBase::get__AppPerformanceMonitor)},
    {L"_PublicationEvents", Early(&CQzApplicationBase::get__PublicationEvents)},
    {L"TransientGeometry", Early(&CQzApplicationBase::get_TransientGeometry)},
    {L"TransientBRep", Early(&CQzApplicationBase::get_TransientBRep)},
    {L"ContentCenter", Early(&CQzApplicationBase::get_ContentCenter)},
    {L"StylesManager", Early(&CQzApplicationBase::get_StylesManager)},
    {L"ReferenceKeyEvents", Early(&CQzApplicationBase::get_ReferenceKeyEvents)},
    {L"_DebugInstrumentation", Early(&CQzApplicationBase::get__DebugInstrumentation)},
    // This piece's own classes, built by earlier work.
    {L"Documents", Early(&CQzApplicationBase::get_Documents)},
    {L"FileLocations", Early(&CQzApplicationBase::get_FileLocations)},
    {L"TransactionManager", Early(&CQzApplicationBase::get_TransactionManager)},
    {L"LanguageTools", Early(&CQzApplicationBase::get_LanguageTools)},
    {L"ErrorManager", Early(&CQzApplicationBase::get_ErrorManager)},
};

}  // namespace

TEST_F(ObjectProperties, EveryMemberRowGivesTheSameObjectTwiceEarlyAndByName) {
  // ReferenceKeyEvents is among the rows and answers E_FAIL without this factory.
  MakeFileRefFactory();
  for (const MemberRow& row : kMembers) {
    SCOPED_TRACE(Narrow(row.name));
    // Both references are held at once. If the first were released before the second request, a
    // new object at the same address could pass for the same one.
    ATL::CComPtr<IUnknown> first, second;
    ASSERT_EQ(S_OK, row.early(App(), &first.p));
    ASSERT_EQ(S_OK, row.early(App(), &second.p));
    ASSERT_NE(nullptr, first.p);
    EXPECT_EQ(first.p, second.p);

    ATL::CComVariant byName;
    ASSERT_EQ(S_OK, GetByName(server_, row.name, &byName));
    ASSERT_EQ(VT_DISPATCH, byName.vt);
    ATL::CComPtr<IUnknown> identity;
    // The by-name call gives an IDispatch pointer, which may differ from the object's IUnknown, so
    // the identity is queried before comparing.
    ASSERT_EQ(S_OK, byName.pdispVal->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity.p)));
    EXPECT_EQ(first.p, identity.p);
  }
}

// The rows that reach a factory or the framework, under each condition: what they answer, and that
// nothing they made or took on the way is left alive after a failure.
TEST_F(ObjectProperties, PlatformRowsByCondition) {
  struct Case {
    const char* label;
    Getter early;
    std::function<void(ObjectProperties&)> setup;
    HRESULT expected;
  };
  // A code distinct from the E_FAIL that getters give on their own. Rows expecting kArmed show
  // that the inner failure is passed on unchanged; armed rows expecting E_FAIL show that the
  // getter replaces it.
  constexpr HRESULT kArmed = static_cast<HRESULT>(0x80040155);
  // An ASSERT inside a lambda leaves the lambda only, so the case still runs if the framework
  // could not be made.
  auto framework = [](ObjectProperties&) { ASSERT_NE(nullptr, SVxApp::Create()); };
  auto factory = [](ObjectProperties& f) { f.MakeFileRefFactory(); };
  // The returned lambda keeps just the pointer to the point's name. That works because the names
  // passed in are string literals, which live as long as the program.
  auto arm = [](const char* point) {
    return [point](ObjectProperties& f) {
      (void)f;
      QzControl::FailNext(point, 1, kArmed);
    };
  };
  // Runs the prerequisite first and the fault second, so the getter under test gets as far as the
  // call that is meant to fail.
  auto both = [](std::function<void(ObjectProperties&)> a, std::function<void(ObjectProperties&)> b) {
    return [a, b](ObjectProperties& f) {
      a(f);
      b(f);
    };
  };
  auto none = [](ObjectProperties&) {};
  auto unregistered = [](ObjectProperties&) { QzUtil::SetApplication(nullptr); };
  const Getter addIns = Early(&CQzApplicationBase::get_ApplicationAddIns);
  const Getter projects = Early(&CQzApplicationBase::get_DesignProjectManager);
  const Getter files = Early(&CQzApplicationBase::get_FileManager);
  const Getter units = Early(&CQzApplicationBase::get_UnitsOfMeasure);
  const Getter keys = Early(&CQzApplicationBase::get_ReferenceKeyEvents);
  // The same fault can surface differently. With QzUtil::CoCreateInstance armed, the units getter
  // answers E_FAIL, while transient geometry and the content center return kArmed itself.
  const Case cases[] = {
      {"add-ins without a framework application", addIns, none, E_FAIL},
      {"add-ins", addIns, framework, S_OK},
      {"add-ins, the enumerator failing", addIns, both(framework, arm("SVxApp::GetAppAddIns")), kArmed},
      {"design projects without a file-reference factory", projects, none, E_FAIL},
      {"design projects", projects, factory, S_OK},
      {"design projects, the getter failing", projects, both(factory, arm("FileRefPvtFactory.GetDesignProjectManager")),
       kArmed},
      {"files without a file-reference factory", files, none, E_FAIL},
      {"files", files, factory, S_OK},
      {"files, the getter failing", files, both(factory, arm("FileRefPvtFactory.GetFileManager")), kArmed},
      {"units without a design-common factory", units, unregistered, E_FAIL},
      {"units, the factory not made", units, arm("QzUtil::CoCreateInstance"), E_FAIL},
      {"units", units, none, S_OK},
      {"units, the getter failing", units, arm("DesignCommonPvtFactory.GetApplicationObject"), kArmed},
      {"reference keys without a file-reference factory", keys, none, E_FAIL},
      {"reference keys, the getter failing", keys, both(factory, arm("FileRefPvtFactory.GetReferenceKeyEvents")),
       kArmed},
      {"transient geometry, not made", Early(&CQzApplicationBase::get_TransientGeometry),
       arm("QzUtil::CoCreateInstance"), kArmed},
      {"transient B-rep, not initialised", Early(&CQzApplicationBase::get_TransientBRep),
       arm("TransientObjectsComponent.Initialize(1)"), kArmed},
      {"content center, not made", Early(&CQzApplicationBase::get_ContentCenter), arm("QzUtil::CoCreateInstance"),
       kArmed},
      {"content center, its getter failing", Early(&CQzApplicationBase::get_ContentCenter),
       arm("ContentLibrary.GetInterface"), kArmed},
      {"styles manager, not given", Early(&CQzApplicationBase::get_StylesManager),
       arm("StylesComponent.GetStylesManager"), E_FAIL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // A fresh Application for each case: the kept members would hide the condition.
    server_->Release();
    server_ = QzTest::TestApplication::Create();
    // Taken with a fresh Application alive and before the setup, so that the last check of the
    // loop compares like with like.
    const int64_t before = QzControl::Live("components.objects");
    c.setup(*this);
    const int64_t made = QzControl::Live("components.objects");  // the file-reference factory
    ATL::CComPtr<IUnknown> got;
    EXPECT_EQ(c.expected, c.early(App(), &got.p));
    // Success must come with an object and failure without one; either mismatch fails here.
    EXPECT_EQ(SUCCEEDED(c.expected), got.p != nullptr);
    // The test's own reference goes first, so the count below covers just what the getter left
    // alive.
    got.Release();
    if (FAILED(c.expected)) {
      // Only the design-common factory may stay (the Application keeps it once made).
      EXPECT_LE(QzControl::Live("components.objects"), made + 1);
    }
    // The Application goes before the factory and the framework, since its kept members may come
    // from them. A new one is then made because the starting count was also taken with an
    // Application alive.
    server_->Release();
    server_ = QzTest::TestApplication::Create();
    fileRef_.Release();
    SVxApp::Destroy();
    // Drops a fault the case did not reach, before it can hit the next row.
    QzControl::ResetFaults();
    EXPECT_EQ(before, QzControl::Live("components.objects"));
  }
}

TEST_F(ObjectProperties, AFailedCreationLeavesTheMemberEmptySoTheNextRequestMakesIt) {
  // The fault covers one creation. The first request fails with E_OUTOFMEMORY, and the second
  // succeeds only if the failure was not remembered in the member.
  QzControl::FailNext("QzUtil::CoCreateInstance", 1, E_OUTOFMEMORY);
  ATL::CComPtr<TransientGeometry> geometry;
  EXPECT_EQ(E_OUTOFMEMORY, App().get_TransientGeometry(&geometry));
  EXPECT_EQ(nullptr, geometry.p);
  EXPECT_EQ(S_OK, App().get_TransientGeometry(&geometry));
  EXPECT_NE(nullptr, geometry.p);
  // The transient-objects component was made, asked and let go: only its geometry lives.
  EXPECT_EQ(1, QzControl::Live("components.objects"));
}

TEST_F(ObjectProperties, GeometryAndBRepComeFromSeparateComponentsInitialisedWithOne) {
  ATL::CComPtr<TransientGeometry> geometry;
  ATL::CComPtr<TransientBRep> brep;
  ASSERT_EQ(S_OK, App().get_TransientGeometry(&geometry));
  ASSERT_EQ(S_OK, App().get_TransientBRep(&brep));
  const std::vector<std::string> log = QzControl::LogEntries("components");
  // The whole sequence is compared, so order counts: each component is initialised before it is
  // asked for its object and destroyed before the next is created. A component shared by both
  // getters would show a single creation.
  const std::vector<std::string> expected = {
      "TransientObjectsComponent.Create",       "TransientObjectsComponent created",
      "TransientObjectsComponent.Initialize(1)", "TransientObjectsComponent.GetTransientGeometry",
      "TransientObjectsComponent destroyed",
      "TransientObjectsComponent.Create",       "TransientObjectsComponent created",
      "TransientObjectsComponent.Initialize(1)", "TransientObjectsComponent.GetTransientBRep",
      "TransientObjectsComponent destroyed",
  };
  EXPECT_EQ(expected, log);
}

// The transient-geometry object's private face, reached by position as the event handlers reach it,
// makes matrices whose cells a script reads back by name.
TEST_F(ObjectProperties, TheTransientGeometryMakesMatricesThroughItsPrivateFace) {
  ATL::CComPtr<TransientGeometry> geometry;
  ASSERT_EQ(S_OK, App().get_TransientGeometry(&geometry));
  ATL::CComQIPtr<_IQzTransientGeomPvtFactory> factory(geometry);
  ASSERT_NE(nullptr, factory.p);
  // Equal identities show that the private interface belongs to the geometry object itself and not
  // to a helper beside it.
  ATL::CComQIPtr<IUnknown> identity(factory), geometryIdentity(geometry);
  EXPECT_EQ(geometryIdentity.p, identity.p);

  ATL::CComPtr<_IQzMatrixData> data;
  // Positions count from 0, and IUnknown's three methods take 0 to 2, so 3 is the first method of
  // the interface itself. Reordering its methods would break callers that reach it this way.
  ASSERT_EQ(S_OK, QzTest::CallAtPosition(factory.p, 3, &IID__IQzMatrixData, reinterpret_cast<void**>(&data)));
  double values[16];
  // Sixteen different values make a misplaced cell visible, and halves are exact in a double, so
  // they can be compared with EXPECT_EQ.
  for (int i = 0; i < 16; ++i) values[i] = i + 0.5;
  ASSERT_EQ(S_OK, QzTest::CallAtPosition(data.p, 4, static_cast<const double*>(values)));
  ATL::CComQIPtr<IDispatch> matrix(data);
  ASSERT_NE(nullptr, matrix.p);
  for (auto [row, column] : {std::pair{1, 1}, {1, 4}, {3, 2}, {4, 4}}) {
    ATL::CComVariant cell;
    ASSERT_EQ(S_OK, QzTest::ByName(matrix, L"Cell", DISPATCH_PROPERTYGET,
                                   {ATL::CComVariant(row), ATL::CComVariant(column)}, &cell));
    ASSERT_EQ(VT_R8, cell.vt);
    // Cells are numbered from 1 and stored row by row: row 3, column 2 is index 2 * 4 + 1 = 9, so
    // 9.5. With rows and columns swapped, cell (1,4) would read 12.5 instead of 3.5.
    EXPECT_EQ((row - 1) * 4 + (column - 1) + 0.5, cell.dblVal) << row << "," << column;
  }
  ATL::CComVariant outside;
  // Row 0 lies below the first row and has to fail. The particular error code is left open.
  EXPECT_NE(S_OK, QzTest::ByName(matrix, L"Cell", DISPATCH_PROPERTYGET,
                                 {ATL::CComVariant(0), ATL::CComVariant(1)}, &outside));

  QzControl::FailNext("TransientGeometry.CreateMatrix", 1, E_OUTOFMEMORY);
  // A non-null start value, so the check below proves that a failed creation clears the out
  // pointer.
  void* none = reinterpret_cast<void*>(1);
  EXPECT_EQ(E_OUTOFMEMORY, factory->CreateMatrix(IID_Matrix, &none));
  EXPECT_EQ(nullptr, none);
  EXPECT_EQ(E_INVALIDARG, factory->CreateMatrix(IID_Matrix, nullptr));
}

TEST_F(ObjectProperties, TheStylesManagerIsThePointerTheComponentGave) {
  ATL::CComPtr<StylesManager> first, second;
  ASSERT_EQ(S_OK, App().get_StylesManager(&first));
  ASSERT_EQ(S_OK, App().get_StylesManager(&second));
  // Compared as StylesManager pointers without going through IUnknown, so the Application must
  // hand out the very same interface pointer each time.
  EXPECT_EQ(first.p, second.p);
  // The component is gone; the manager stays with the Application.
  EXPECT_EQ(1, QzControl::Live("components.objects"));
}

TEST_F(ObjectProperties, AddInsListTheFrameworksAddInsAndReleaseTheEnumerator) {
  ASSERT_NE(nullptr, SVxApp::Create());
  // Lives on the stack and is registered by address, so the add-in list must have dropped it
  // before this test ends. The reference count at the end checks that.
  QzTest::FakeDispatch automation;
  const CLSID a = {0x11111111, 0x2222, 0x3333, {0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55}};
  const CLSID b = {0xAAAAAAAA, 0xBBBB, 0xCCCC, {0xDD, 0xDD, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}};
  ASSERT_EQ(S_OK, FWxAddIns::Register(a, true, &automation));
  ASSERT_EQ(S_OK, FWxAddIns::Register(b, false, nullptr));
  {
    // The add-ins, enumerators and items taken in this block are released at its closing brace,
    // before the live count is checked.
    ATL::CComPtr<ApplicationAddIns> addIns;
    ASSERT_EQ(S_OK, App().get_ApplicationAddIns(&addIns));
    LONG count = 0;
    ASSERT_EQ(S_OK, addIns->get_Count(&count));
    EXPECT_EQ(2, count);

    ATL::CComPtr<ApplicationAddIn> second;
    // The class id of b written in lower case and braces: an add-in can be found by this text as
    // well as by its number.
    ATL::CComVariant byId(L"{aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee}");
    ASSERT_EQ(S_OK, addIns->get_Item(byId, &second));
    VARIANT_BOOL active = VARIANT_TRUE;
    ASSERT_EQ(S_OK, second->get_Activated(&active));
    EXPECT_EQ(VARIANT_FALSE, active);

    ATL::CComPtr<ApplicationAddIn> first;
    ASSERT_EQ(S_OK, addIns->get_Item(ATL::CComVariant(1), &first));
    ATL::CComBSTR id;
    ASSERT_EQ(S_OK, first->get_ClassIdString(&id));
    EXPECT_STREQ(L"{11111111-2222-3333-4444-555555555555}", id.m_str);
    ATL::CComPtr<IDispatch> object;
    ASSERT_EQ(S_OK, first->get_Automation(&object));
    // The add-in passes on the object it was registered with, not a wrapper around it.
    EXPECT_EQ(static_cast<IDispatch*>(&automation), object.p);
    ATL::CComPtr<ApplicationAddIn> none;
    // Numbers run from 1 to the count of 2, so 3 is the first one outside.
    EXPECT_EQ(E_INVALIDARG, addIns->get_Item(ATL::CComVariant(3), &none));

    // IEnumUnknown walks the same add-ins, each with the framework's add-in interface.
    ATL::CComPtr<IEnumUnknown> walk;
    ASSERT_EQ(S_OK, addIns->QueryInterface(IID_IEnumUnknown, reinterpret_cast<void**>(&walk.p)));
    IUnknown* items[3] = {};
    ULONG fetched = 0;
    // Asking for three when two are left gives S_FALSE, not an error, and the fetched count tells
    // how many entries may be used.
    EXPECT_EQ(S_FALSE, walk->Next(3, items, &fetched));
    ASSERT_EQ(2u, fetched);
    ATL::CComPtr<IFWxAddIn> framework;
    ASSERT_EQ(S_OK, items[1]->QueryInterface(IID_IFWxAddIn, reinterpret_cast<void**>(&framework.p)));
    CLSID got = GUID_NULL;
    ASSERT_EQ(S_OK, framework->GetClassId(&got));
    EXPECT_EQ(b, got);
    // Next hands over a reference with each item, and the caller has to release them.
    items[0]->Release();
    items[1]->Release();

    // _NewEnum is what a script's For Each walks: the add-ins as objects.
    ATL::CComPtr<IUnknown> newEnum;
    ASSERT_EQ(S_OK, addIns->get__NewEnum(&newEnum));
    ATL::CComPtr<IEnumVARIANT> variants;
    ASSERT_EQ(S_OK, newEnum->QueryInterface(IID_IEnumVARIANT, reinterpret_cast<void**>(&variants.p)));
    VARIANT values[3];
    // The array is not initialised, so only the entries covered by the fetched count may be read
    // or cleared.
    EXPECT_EQ(S_FALSE, variants->Next(3, values, &fetched));
    ASSERT_EQ(2u, fetched);
    ATL::CComPtr<ApplicationAddIn> walked;
    ASSERT_EQ(VT_DISPATCH, values[0].vt);
    ASSERT_EQ(S_OK, values[0].pdispVal->QueryInterface(IID_ApplicationAddIn, reinterpret_cast<void**>(&walked.p)));
    // Walking the collection and asking it for item 1 lead to the same add-in object, so a script
    // can compare the two.
    EXPECT_EQ(first.p, walked.p);
    // Clearing the variant releases the object inside it. A skipped one would keep its add-in
    // alive past the block.
    VariantClear(&values[0]);
    VariantClear(&values[1]);
  }
  FWxAddIns::Clear();
  EXPECT_EQ(0, QzControl::Live("framework.addins"));
  // Back to the one reference the object started with: the list and the Automation getter have
  // both given up theirs.
  EXPECT_EQ(1u, automation.Refs());
}

TEST_F(ObjectProperties, TheInstrumentationSwitchesTheCallRecords) {
  ATL::CComPtr<DebugInstrumentation> instrumentation;
  ASSERT_EQ(S_OK, App().get__DebugInstrumentation(&instrumentation));
  ASSERT_EQ(S_OK, instrumentation->put_Enabled(VARIANT_TRUE));
  // The property sets a static flag shared by the whole process, not a state of this object. It is
  // switched off again below, so later tests do not start with it on.
  EXPECT_TRUE(QzInstrumentation::sInstrumentationEnabled);
  ATL::CComVariant enabled;
  ASSERT_EQ(S_OK, GetByName(instrumentation, L"Enabled", &enabled));
  EXPECT_EQ(VT_BOOL, enabled.vt);
  EXPECT_EQ(VARIANT_TRUE, enabled.boolVal);
  ASSERT_EQ(S_OK, instrumentation->put_Enabled(VARIANT_FALSE));
  EXPECT_FALSE(QzInstrumentation::sInstrumentationEnabled);
}

TEST_F(ObjectProperties, TransientObjectsMakeNameValueMapsByName) {
  ATL::CComVariant transient;
  ASSERT_EQ(S_OK, GetByName(server_, L"TransientObjects", &transient));
  ASSERT_EQ(VT_DISPATCH, transient.vt);
  ATL::CComVariant map;
  ASSERT_EQ(S_OK, QzPropsTest::Call(transient.pdispVal, L"CreateNameValueMap", DISPATCH_METHOD, {}, &map));
  ASSERT_EQ(VT_DISPATCH, map.vt);
  ATL::CComPtr<NameValueMap> typed;
  ASSERT_EQ(S_OK, map.pdispVal->QueryInterface(IID_NameValueMap, reinterpret_cast<void**>(&typed.p)));
  // Starts at -1, so the 0 below must have been written by the call.
  LONG count = -1;
  ASSERT_EQ(S_OK, typed->get_Count(&count));
  EXPECT_EQ(0, count);
}

TEST_F(ObjectProperties, ThePublicationEventsLoseTheirApplicationWithIt) {
  ATL::CComPtr<PublicationEvents> events;
  ASSERT_EQ(S_OK, App().get__PublicationEvents(&events));
  // The interface has no way to ask for the owner, so the test goes down to the implementing
  // class, which is the one the Application creates for this member.
  auto* object = static_cast<CQzPublicationEvents*>(events.p);
  EXPECT_EQ(&App(), object->Application());
  EXPECT_EQ(object, App().GetPublicationEvents());
  // A result of 0 shows that the test held the last reference. The events object knows its
  // Application through an uncounted pointer, since a counted one would keep both alive.
  EXPECT_EQ(0u, server_->Release());
  // The Application is gone, so the fixture must not be left with a pointer to it.
  server_ = nullptr;
  // The events object outlives its Application through the client's reference, so its back pointer
  // has to be cleared and not left dangling.
  EXPECT_EQ(nullptr, object->Application());
}

// The rows without a member, by name as a script reaches them: E_FAIL without what they stand on,
// an object with it.
TEST_F(ObjectProperties, PlatformRowsByName) {
  // UnitsOfMeasure is missing from this list because it needs neither the framework nor the
  // file-reference factory and would succeed here. It joins the second list, where success is
  // expected.
  const wchar_t* names[] = {L"ApplicationAddIns", L"DesignProjectManager", L"FileManager"};
  for (const wchar_t* name : names) {
    SCOPED_TRACE(Narrow(name));
    ATL::CComVariant result;
    EXPECT_EQ(E_FAIL, GetByName(server_, name, &result));
    // A failed call by name leaves the result empty, so a script does not receive a null object.
    EXPECT_EQ(VT_EMPTY, result.vt);
  }
  // With the framework application and the file-reference factory in place, the same names that
  // failed above must each give an object on the same Application, so the earlier failure was not
  // kept.
  ASSERT_NE(nullptr, SVxApp::Create());
  MakeFileRefFactory();
  for (const wchar_t* name : {L"ApplicationAddIns", L"DesignProjectManager", L"FileManager", L"UnitsOfMeasure"}) {
    SCOPED_TRACE(Narrow(name));
    ATL::CComVariant result;
    ASSERT_EQ(S_OK, GetByName(server_, name, &result));
    EXPECT_EQ(VT_DISPATCH, result.vt);
  }
}

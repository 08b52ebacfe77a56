// The member getters of the Application: early-bound through TalmarisServerObject and late-bound
// by name alike. Every getter whose member is not wired yet answers E_NOTIMPL after the null-out
// test; _TestIO stores and hands back a client's object.
#include <gtest/gtest.h>

#include <atlcomcli.h>
#include <qzcontrol.h>
#include <qzutil.h>

#include <functional>
#include <string>

#include "qztest_application.h"
#include "qztest_byname.h"
#include "qztest_fakes.h"

namespace {

using QzTest::TestApplication;

// An early-bound call of one getter: with a null out pointer, or with a sentinel in the out
// pointer that the getter must clear.
using EarlyCall = std::function<HRESULT(TalmarisServerObject*, bool nullOut, bool* cleared)>;

// The getters differ in their out type; the std::function hides that type so that rows for
// different interfaces fit in one array. The name is not copied, so it must outlive the row, as a
// string literal does.
struct GetterRow {
  const wchar_t* name;
  DISPID dispid;
  EarlyCall early;
};

// Owner is deduced from the method pointer: TalmarisServerObject for the interface getters,
// CQzApplicationBase for get_DrawingEvents. The cast starts from the concrete TestApplication,
// from which either base can be reached. With nullOut set, the call returns before cleared is
// written.
template <class Owner, class I>
EarlyCall Early(HRESULT (STDMETHODCALLTYPE Owner::*get)(I**)) {
  return [get](TalmarisServerObject* server, bool nullOut, bool* cleared) {
    Owner* owner = static_cast<Owner*>(TestApplication::From(server));
    if (nullOut) return (owner->*get)(nullptr);
    I* sentinel = reinterpret_cast<I*>(0x10);
    I* out = sentinel;
    HRESULT hr = (owner->*get)(&out);
    *cleared = out == nullptr;
    // Only a pointer the getter wrote carries a reference. The sentinel 0x10 is no object, and
    // calling Release on it would crash.
    if (out && out != sentinel) out->Release();
    return hr;
  };
}

template <class I>
GetterRow Row(const wchar_t* name, DISPID dispid, HRESULT (STDMETHODCALLTYPE TalmarisServerObject::*get)(I**)) {
  return {name, dispid, Early(get)};
}

// Cuts each wide character down to one char, which is right only for ASCII names such as those in
// the table.
std::string Narrow(const wchar_t* name) { return std::string(name, name + wcslen(name)); }

// Returns the HRESULT instead of checking it, because the DrawingEvents test expects the lookup to
// fail.
HRESULT IdOf(IDispatch* dispatch, const wchar_t* name, DISPID* id) {
  LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
  return dispatch->GetIDsOfNames(IID_NULL, names, 1, 0x0409, id);
}

HRESULT Get(IDispatch* dispatch, DISPID id, ATL::CComVariant* result) {
  return QzTest::ById(dispatch, id, DISPATCH_PROPERTYGET, {}, result);
}

// The CComVariant copy adds a reference to an object value for the length of the call and drops it
// afterwards. Counts read after Put therefore show only what the Application kept.
HRESULT Put(IDispatch* dispatch, DISPID id, const VARIANT& value) {
  return QzTest::ById(dispatch, id, DISPATCH_PROPERTYPUT, {ATL::CComVariant(value)});
}

}  // namespace

// The application option objects, the event objects and the client resource maps it makes with new:
// each answers early- and late-bound (by its fixed DISPID), as one object both ways, and goes with
// the Application.
TEST(ApplicationOptionGetters, TheOptionObjectsAndEventObjectsAnswerEarlyAndLateBoundAsOneObject) {
  // Read before the Application exists, so the comparison at the end also covers the objects its
  // getters create.
  const int64_t before = QzControl::Live("api.objects");
  TalmarisServerObject* server_ = TestApplication::Create();
  const GetterRow rows[] = {
      Row(L"DrawingOptions", 0x03000125, &TalmarisServerObject::get_DrawingOptions),
      Row(L"HardwareOptions", 0x03000128, &TalmarisServerObject::get_HardwareOptions),
      Row(L"PlexonOptions", 0x0300012A, &TalmarisServerObject::get_PlexonOptions),
      Row(L"NotebookOptions", 0x0300012B, &TalmarisServerObject::get_NotebookOptions),
      Row(L"ContentCenterOptions", 0x03000139, &TalmarisServerObject::get_ContentCenterOptions),
      Row(L"ZorbicOptions", 0x0300015E, &TalmarisServerObject::get_ZorbicOptions),
      Row(L"ModelingEvents", 0x03000106, &TalmarisServerObject::get_ModelingEvents),
      Row(L"SketchEvents", 0x03000107, &TalmarisServerObject::get_SketchEvents),
      Row(L"StyleEvents", 0x03000108, &TalmarisServerObject::get_StyleEvents),
      Row(L"RepresentationEvents", 0x03000109, &TalmarisServerObject::get_RepresentationEvents),
      Row(L"AssemblyEvents", 0x0300010A, &TalmarisServerObject::get_AssemblyEvents),
      Row(L"ModelStateEvents", 0x0300010D, &TalmarisServerObject::get_ModelStateEvents),
      Row(L"FileAccessEvents", 0x0300010C, &TalmarisServerObject::get_FileAccessEvents),
      Row(L"ClientOperationEvents", 0x0300015D, &TalmarisServerObject::get_ClientOperationEvents),
      Row(L"_CustomDataEvents", 0x0300016E, &TalmarisServerObject::get__CustomDataEvents),
      Row(L"ClientResourceMaps", 0x03000172, &TalmarisServerObject::get_ClientResourceMaps),
  };
  for (const GetterRow& row : rows) {
    SCOPED_TRACE(Narrow(row.name));
    bool cleared = false;
    EXPECT_EQ(E_INVALIDARG, row.early(server_, true, &cleared));
    EXPECT_EQ(S_OK, row.early(server_, false, &cleared));
    DISPID id = DISPID_UNKNOWN;
    ASSERT_EQ(S_OK, IdOf(server_, row.name, &id));
    // Early-bound and compiled clients may carry the number itself, so a changed DISPID would
    // break them even while lookup by name still worked.
    EXPECT_EQ(row.dispid, id);
    ATL::CComVariant first, second;
    ASSERT_EQ(S_OK, Get(server_, id, &first));
    ASSERT_EQ(S_OK, Get(server_, id, &second));
    // The type is asserted before pdispVal is read, since the union holds an object pointer only
    // for VT_DISPATCH.
    ASSERT_EQ(VT_DISPATCH, first.vt);
    ASSERT_EQ(VT_DISPATCH, second.vt);
    // Identity is compared through IUnknown, the one pointer COM guarantees to be equal for the
    // same object. The variants and smart pointers are local to the loop body, so each row's
    // references are gone before the final Release.
    ATL::CComPtr<IUnknown> a, b;
    first.pdispVal->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&a));
    second.pdispVal->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&b));
    EXPECT_EQ(a, b);
  }
  EXPECT_EQ(0u, server_->Release());
  EXPECT_EQ(before, QzControl::Live("api.objects"));
}

// Its own Application: the events object goes with it.
TEST(ApplicationGetter, ApplicationEventsIsOneObjectEarlyAndLateBound) {
  TalmarisServerObject* server_ = TestApplication::Create();
  bool cleared = false;
  EarlyCall early = Early(&TalmarisServerObject::get_ApplicationEvents);
  EXPECT_EQ(E_INVALIDARG, early(server_, true, &cleared));
  EXPECT_EQ(S_OK, early(server_, false, &cleared));

  ApplicationEventsObject* first = nullptr;
  ApplicationEventsObject* second = nullptr;
  ASSERT_EQ(S_OK, server_->get_ApplicationEvents(&first));
  ASSERT_EQ(S_OK, server_->get_ApplicationEvents(&second));
  // Both pointers have the same interface type here, so they can be compared directly; the
  // late-bound result below needs the detour through IUnknown.
  EXPECT_EQ(first, second);

  DISPID id = DISPID_UNKNOWN;
  ASSERT_EQ(S_OK, IdOf(server_, L"ApplicationEvents", &id));
  EXPECT_EQ(0x03000105, id);
  ATL::CComVariant result;
  ASSERT_EQ(S_OK, Get(server_, id, &result));
  ASSERT_EQ(VT_DISPATCH, result.vt);
  ATL::CComPtr<IUnknown> late, early1;
  result.pdispVal->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&late));
  first->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&early1));
  EXPECT_EQ(early1, late);
  first->Release();
  second->Release();
  // Released by hand, because these locals would otherwise hold the events object until the end of
  // the scope, after the Application's last Release.
  early1.Release();
  late.Release();
  result.Clear();
  EXPECT_EQ(0u, server_->Release());
}

// Its own Application: the drawing events it makes go with it.
TEST(ApplicationGetter, DrawingEventsIsOnlyOnTheBaseClass) {
  const int64_t before = QzControl::Live("api.objects");
  TalmarisServerObject* server_ = TestApplication::Create();
  bool cleared = false;
  // The method pointer comes from the base class, since the server interface does not offer this
  // getter by name.
  EarlyCall early = Early(&CQzApplicationBase::get_DrawingEvents);
  EXPECT_EQ(E_INVALIDARG, early(server_, true, &cleared));
  EXPECT_EQ(S_OK, early(server_, false, &cleared));
  // Starts at a value that is neither a real answer nor DISPID_UNKNOWN, so the check below proves
  // that the failed lookup overwrote it.
  DISPID id = 7;
  EXPECT_EQ(DISP_E_UNKNOWNNAME, IdOf(server_, L"DrawingEvents", &id));
  EXPECT_EQ(DISPID_UNKNOWN, id);
  EXPECT_EQ(0u, server_->Release());
  EXPECT_EQ(before, QzControl::Live("api.objects"));
}

// The forwarders take the base class's own slots: a call through the private face and one through
// the server interface reach the same body.
TEST(ApplicationFaces, BothFacesReachTheSameMethods) {
  // Lives on the stack with a count of 1 of its own and is declared first, so it outlasts the
  // Application that stores it.
  QzTest::FakeDispatch script;
  TalmarisServerObject* server = TestApplication::Create();
  _IQzApplicationSupport* support = nullptr;
  ASSERT_EQ(S_OK, server->QueryInterface(IID__IQzApplicationSupport, reinterpret_cast<void**>(&support)));
  // The two faces are separate bases of one object, hence the different addresses.
  EXPECT_NE(static_cast<void*>(support), static_cast<void*>(server));
  // A static downcast adjusts the address without any check; it is valid only because the object
  // behind this face derives from CQzApplicationBase.
  CQzApplicationBase* base = static_cast<CQzApplicationBase*>(support);
  ASSERT_EQ(S_OK, base->put__TestIO(&script));
  IDispatch* back = nullptr;
  ASSERT_EQ(S_OK, server->get__TestIO(&back));
  EXPECT_EQ(static_cast<IDispatch*>(&script), back);
  back->Release();
  // One reference remains, the one from Create: both faces share a single count.
  EXPECT_EQ(1u, support->Release());
  EXPECT_EQ(0u, server->Release());
  EXPECT_EQ(1u, script.Refs());
}

TEST(ApplicationTestIO, StoresAndHandsBackAClientsObject) {
  QzTest::FakeDispatch a;
  QzTest::FakeDispatch b;
  TalmarisServerObject* server = TestApplication::Create();
  IDispatch* out = reinterpret_cast<IDispatch*>(0x10);
  EXPECT_EQ(E_FAIL, server->get__TestIO(&out));  // nothing stored yet
  EXPECT_EQ(nullptr, out);
  EXPECT_EQ(E_INVALIDARG, server->get__TestIO(nullptr));
  // Null is refused, so a put can replace the stored object but not clear it.
  EXPECT_EQ(E_INVALIDARG, server->put__TestIO(nullptr));

  ASSERT_EQ(S_OK, server->put__TestIO(&a));
  // One reference is the fake's own and one is held by the Application.
  EXPECT_EQ(2u, a.Refs());
  ASSERT_EQ(S_OK, server->put__TestIO(&a));  // the pointer held: nothing changes
  EXPECT_EQ(2u, a.Refs());
  ASSERT_EQ(S_OK, server->get__TestIO(&out));
  EXPECT_EQ(static_cast<IDispatch*>(&a), out);
  // The getter adds a reference for the caller: own, stored and handed out make 3. Releasing out
  // brings it back to 2.
  EXPECT_EQ(3u, a.Refs());
  out->Release();

  ASSERT_EQ(S_OK, server->put__TestIO(&b));  // A is let go
  // Replacing the object moves the stored reference: a falls from 2 to 1 while b rises from 1 to
  // 2.
  EXPECT_EQ(1u, a.Refs());
  EXPECT_EQ(2u, b.Refs());
  server->Release();
  EXPECT_EQ(1u, b.Refs());  // released with the Application
}

TEST(ApplicationTestIO, LateBoundPutAndGetOfAScriptsObject) {
  QzTest::FakeDispatch script;
  TalmarisServerObject* server_ = TestApplication::Create();
  DISPID id = DISPID_UNKNOWN;
  // Lower case on purpose, as the lookup must ignore case here too.
  ASSERT_EQ(S_OK, IdOf(server_, L"_testio", &id));
  EXPECT_EQ(0x03000144, id);

  ATL::CComVariant result;
  EXPECT_EQ(E_FAIL, Get(server_, id, &result));
  // A failed get must leave the result empty, so a script never sees a stale or half-filled value.
  EXPECT_EQ(VT_EMPTY, result.vt);

  // Filled by hand without AddRef, so it only borrows script. It must not be passed to
  // VariantClear, which would release a reference it never took.
  VARIANT value;
  value.vt = VT_DISPATCH;
  value.pdispVal = &script;
  ASSERT_EQ(S_OK, Put(server_, id, value));
  EXPECT_EQ(2u, script.Refs());
  ASSERT_EQ(S_OK, Get(server_, id, &result));
  ASSERT_EQ(VT_DISPATCH, result.vt);
  EXPECT_EQ(static_cast<IDispatch*>(&script), result.pdispVal);
  // Drops the reference that came with the result, from 3 back to 2.
  result.Clear();
  EXPECT_EQ(2u, script.Refs());

  value.vt = VT_EMPTY;  // an empty value converts to no object: refused
  // Only failure is required, not a particular code. The count of 2 that follows shows that the
  // refused put left the stored object in place.
  EXPECT_NE(S_OK, Put(server_, id, value));
  EXPECT_EQ(2u, script.Refs());
  EXPECT_EQ(0u, server_->Release());
  EXPECT_EQ(1u, script.Refs());
}

namespace {

// Runs each test in a COM apartment with its own Application. The smart pointers in a test body
// are destroyed before TearDown, so the Release there can expect zero, and it has to come before
// CoUninitialize.
class VbaGetters : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
    server_ = TestApplication::Create();
  }
  void TearDown() override {
    // Repeated here so that a test that stops early does not leave VBA disabled for the next one.
    QzControl::ClearSetting("UTxUtil.VBADisabled");
    // The Application goes with its last client, test manager and all.
    EXPECT_EQ(0u, server_->Release());
    CoUninitialize();
  }
  // Searching backwards from position 0 can match only at the start, so this counts the entries
  // that begin with the prefix. The log grows across calls, so a test that wants the count for one
  // step clears it first.
  static size_t Logged(const std::string& prefix) {
    size_t count = 0;
    for (const std::string& entry : QzControl::LogEntries("components"))
      if (entry.rfind(prefix, 0) == 0) ++count;
    return count;
  }
  TalmarisServerObject* server_ = nullptr;
};

}  // namespace

TEST_F(VbaGetters, VBAProjectsIsRefusedWhileVBAIsDisabledElseOneCollection) {
  QzControl::SetSetting("UTxUtil.VBADisabled", "1");
  // While VBA is disabled even a null out pointer gets E_FAIL, so the setting is tested before the
  // argument. Once it is enabled, the same call answers E_INVALIDARG.
  EXPECT_EQ(E_FAIL, server_->get_VBAProjects(nullptr));
  TalmarisVBAProjects* refused = reinterpret_cast<TalmarisVBAProjects*>(0x10);
  EXPECT_EQ(E_FAIL, server_->get_VBAProjects(&refused));
  ATL::CComVariant late;
  EXPECT_EQ(E_FAIL, QzTest::ByName(server_, L"VBAProjects", DISPATCH_PROPERTYGET, {}, &late));
  QzControl::ClearSetting("UTxUtil.VBADisabled");

  EXPECT_EQ(E_INVALIDARG, server_->get_VBAProjects(nullptr));
  ATL::CComPtr<TalmarisVBAProjects> first, second;
  ASSERT_EQ(S_OK, server_->get_VBAProjects(&first));
  ASSERT_EQ(S_OK, server_->get_VBAProjects(&second));
  EXPECT_EQ(first, second);
  ASSERT_EQ(S_OK, QzTest::ByName(server_, L"VBAProjects", DISPATCH_PROPERTYGET, {}, &late));
  // The variant holds a plain IDispatch, so the typed interface is queried from it before the
  // comparison; the temporary drops its reference at the end of the statement.
  EXPECT_EQ(ATL::CComQIPtr<TalmarisVBAProjects>(late.pdispVal), first);
  // Starts at a different enum value so that get_Type has to write the answer.
  ObjectTypeEnum type = kApplicationObject;
  ASSERT_EQ(S_OK, first->get_Type(&type));
  EXPECT_EQ(kVBAProjectsObject, type);
}

TEST_F(VbaGetters, VBEIsTheEditorsObjectOrItsFailure) {
  // Fails one call only. The later success shows that the failure was not remembered.
  QzControl::FailNext("FWxVBAUtil.GetVBEAutomation", 1, E_ACCESSDENIED);
  IDispatch* editor = reinterpret_cast<IDispatch*>(0x10);
  EXPECT_EQ(E_ACCESSDENIED, server_->get_VBE(&editor));
  EXPECT_EQ(nullptr, editor);
  EXPECT_EQ(E_INVALIDARG, server_->get_VBE(nullptr));
  ATL::CComPtr<IDispatch> first, second;
  ASSERT_EQ(S_OK, server_->get_VBE(&first));
  ASSERT_EQ(S_OK, server_->get_VBE(&second));
  EXPECT_EQ(first, second);
  // The editor lists the projects late-bound.
  ATL::CComVariant projects, count;
  ASSERT_EQ(S_OK, QzTest::ByName(first, L"VBProjects", DISPATCH_PROPERTYGET, {}, &projects));
  ASSERT_EQ(VT_DISPATCH, projects.vt);
  ASSERT_EQ(S_OK, QzTest::ByName(projects.pdispVal, L"Count", DISPATCH_PROPERTYGET, {}, &count));
  // Only the type is checked, as the number of projects does not matter to this test.
  EXPECT_EQ(VT_I4, count.vt);
}

TEST_F(VbaGetters, TestManagerRunsEveryStepUntilOneWholeRunWorks) {
  // Each row breaks one step of get_TestManager and gives the result expected. A null point has no
  // failure to inject; that row takes away the registered Application instead.
  struct Step {
    const char* what;
    const char* point;
    HRESULT expected;
  } steps[] = {{"no editor", "FWxVBAUtil.GetVBEAutomation", E_ACCESSDENIED},
               {"creation", "VBATestManager.Create", E_ACCESSDENIED},
               {"no Application", nullptr, E_FAIL},
               {"server hand-in", "VBATestManager.SetServerApplication", E_ACCESSDENIED},
               {"no VBA application", "VBAxApp::Get", E_FAIL},
               {"no VBA runtime", "VBAxApp::GetVBARuntime", E_FAIL},
               {"runtime hand-in", "VBATestManager.SetVBARuntime", E_ACCESSDENIED}};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    // Limits the created and destroyed counts below to this row.
    QzControl::ClearLog("components");
    if (step.point) {
      // Works out to the row's own expected code in every case, so the getter must pass the
      // failure through unchanged.
      QzControl::FailNext(step.point, 1, step.expected == E_FAIL ? E_FAIL : E_ACCESSDENIED);
    } else {
      QzUtil::SetApplication(nullptr);
    }
    TestManager* manager = reinterpret_cast<TestManager*>(0x10);
    EXPECT_EQ(step.expected, server_->get_TestManager(&manager));
    EXPECT_EQ(nullptr, manager);
    // Registered again before the next row, which would otherwise fail for lack of an Application
    // and not for its own reason.
    if (!step.point) QzUtil::SetApplication(server_);
    // Nothing kept: no test manager lives on.
    EXPECT_EQ(Logged("VBATestManager created"), Logged("VBATestManager destroyed"));
  }

  QzControl::ClearLog("components");
  // AddRef returns the new count, so taking off 1 gives the count before the probe: with one
  // reference held it returns 2 and before is 1. The Release that follows undoes the probe.
  const ULONG before = server_->AddRef() - 1;
  server_->Release();
  ATL::CComPtr<TestManager> first, second;
  ASSERT_EQ(S_OK, server_->get_TestManager(&first));
  ASSERT_EQ(S_OK, server_->get_TestManager(&second));
  EXPECT_EQ(first, second);
  // Two requests but one entry each: the second is answered from the kept manager without
  // repeating the hand-ins.
  EXPECT_EQ(1u, Logged("VBATestManager.SetServerApplication"));
  EXPECT_EQ(1u, Logged("VBATestManager.SetVBARuntime"));
  EXPECT_EQ(1u, Logged("VBATestManager created"));
  // The test manager keeps the Application without a reference.
  EXPECT_EQ(before, server_->AddRef() - 1);
  // Pairs with the AddRef inside the check above; without it the final Release in TearDown would
  // not reach zero.
  server_->Release();
}

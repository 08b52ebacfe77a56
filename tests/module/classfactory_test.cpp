// The class objects: DllGetClassObject's checks, the factories of the two classes, LockServer,
// DllCanUnloadNow and activation of the API server class through the registry.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <QzTalmaris.h>

#include "pandeliclsid.h"
#include "pandelimodule.h"
#include "qzcontrol.h"
#include "qzcounters.h"
#include "qzfilerefutil.h"
#include "qzpandelipvtfactory.h"
#include "qzstate.h"
#include "svxapp.h"

namespace {

// A class id the library does not serve, for the refusal rows below.
constexpr CLSID kOtherClass = {0x0F2E5F1A, 0x8C1B, 0x4D43, {0x9A, 0x53, 0x21, 0x7C, 0x44, 0x6E, 0x10, 0x01}};

// Live counts kept by the library. The tests show class objects moving the first, LockServer the
// second, and private factories and the server Application the third. Most tests compare them with
// a value read beforehand, so a leaked reference shows as a difference.
int64_t Objects() { return QzControl::Live("xlayer.objects"); }
int64_t Locks() { return QzControl::Live("xlayer.locks"); }
int64_t ApiObjects() { return QzControl::Live("api.objects"); }

// Gives the caller one reference to release. EXPECT_EQ does not stop the test, so callers check
// the pointer for null before using it.
IClassFactory* ClassObject(REFCLSID clsid) {
  IClassFactory* factory = nullptr;
  EXPECT_EQ(S_OK, DllGetClassObject(clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory)));
  return factory;
}

// Runs both served classes and a foreign one against good, unsupported and missing outputs. The
// row "other IDispatch" fixes the order of class before interface: both are wrong there, and the
// answer is E_INVALIDARG for the class, not E_NOINTERFACE.
TEST(DllGetClassObject, ChecksOutClassAndInterfaceInThatOrder) {
  struct Case {
    const char* name;
    const CLSID* clsid;
    const IID* iid;
    bool nullOut;
    HRESULT expected;
  };
  const Case cases[] = {
      {"server IUnknown", &CLSID_PandeliApiServer, &IID_IUnknown, false, S_OK},
      {"server IClassFactory", &CLSID_PandeliApiServer, &IID_IClassFactory, false, S_OK},
      {"server IDispatch", &CLSID_PandeliApiServer, &IID_IDispatch, false, E_NOINTERFACE},
      {"server null out", &CLSID_PandeliApiServer, &IID_IClassFactory, true, E_INVALIDARG},
      {"application IUnknown", &CLSID_TalmarisServer, &IID_IUnknown, false, S_OK},
      {"application IClassFactory", &CLSID_TalmarisServer, &IID_IClassFactory, false, S_OK},
      {"application IDispatch", &CLSID_TalmarisServer, &IID_IDispatch, false, E_NOINTERFACE},
      {"application null out", &CLSID_TalmarisServer, &IID_IUnknown, true, E_INVALIDARG},
      {"other IUnknown", &kOtherClass, &IID_IUnknown, false, E_INVALIDARG},
      {"other IClassFactory", &kOtherClass, &IID_IClassFactory, false, E_INVALIDARG},
      {"other IDispatch", &kOtherClass, &IID_IDispatch, false, E_INVALIDARG},
      {"other null out", &kOtherClass, &IID_IUnknown, true, E_INVALIDARG},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int64_t before = Objects();
    // A non-null marker, so the check for null after a failure proves that the call cleared the
    // output and did not merely leave it alone.
    void* out = reinterpret_cast<void*>(0x1);
    HRESULT hr = DllGetClassObject(*c.clsid, *c.iid, c.nullOut ? nullptr : &out);
    EXPECT_EQ(c.expected, hr);
    if (c.nullOut) continue;
    if (FAILED(hr)) {
      EXPECT_EQ(nullptr, out);
      EXPECT_EQ(before, Objects());  // nothing made
      continue;
    }
    ASSERT_NE(nullptr, out);
    // One object more while the reference is held; the Release below must return 0 and bring the
    // count back, which shows that no hidden reference was taken.
    EXPECT_EQ(before + 1, Objects());
    // DllGetClassObject holds the first and only reference.
    EXPECT_EQ(0u, static_cast<IUnknown*>(out)->Release());
    EXPECT_EQ(before, Objects());
  }
}

TEST(ClassFactory, AnswersIUnknownAndIClassFactoryOnly) {
  IClassFactory* factory = ClassObject(CLSID_PandeliApiServer);
  ASSERT_NE(nullptr, factory);
  void* out = reinterpret_cast<void*>(0x1);
  EXPECT_EQ(E_NOINTERFACE, factory->QueryInterface(IID_IDispatch, &out));
  EXPECT_EQ(nullptr, out);
  EXPECT_EQ(E_INVALIDARG, factory->QueryInterface(IID_IUnknown, nullptr));
  IUnknown* unknown = nullptr;
  ASSERT_EQ(S_OK, factory->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)));
  // COM identity: the IUnknown pointer must be the same one for the object's lifetime. The query
  // added a reference to the same count, so the two releases give 1 and then 0.
  EXPECT_EQ(static_cast<IUnknown*>(factory), unknown);
  EXPECT_EQ(1u, unknown->Release());
  EXPECT_EQ(0u, factory->Release());
}

// Records the module-state calls CreateInstance makes through QzState's pointers.
class StateCalls : public ::testing::Test {
 protected:
  // Static, because the fakes are called through plain function pointers and have no fixture
  // object to write to. SetUp empties it for each test.
  static inline std::vector<std::string> calls;
  // The returned address is a marker to be recognised in the log (0x1000 is 4096) and must not be
  // dereferenced.
  static _AFX_THREAD_STATE* FakeThread() {
    calls.push_back("GetThreadState");
    return reinterpret_cast<_AFX_THREAD_STATE*>(0x1000);
  }
  // Logs the thread, the requested state and the flag, and returns 0x2000 (8192) as the previous
  // state. A caller that restores correctly has to pass that value back.
  static AFX_MODULE_STATE* FakeSwap(_AFX_THREAD_STATE* thread, AFX_MODULE_STATE* state, bool own) {
    calls.push_back("Set " + std::to_string(reinterpret_cast<uintptr_t>(thread)) + " " +
                    std::to_string(reinterpret_cast<uintptr_t>(state)) + (own ? " true" : " false"));
    return reinterpret_cast<AFX_MODULE_STATE*>(0x2000);
  }
  void SetUp() override {
    savedGet_ = QzState::pfnGetThreadState;
    savedSet_ = QzState::pfnSetTalmarisModuleState;
    calls.clear();
  }
  // Puts the real pointers back even when an assertion leaves a test early; otherwise later tests
  // would run on the fakes.
  void TearDown() override {
    QzState::pfnGetThreadState = savedGet_;
    QzState::pfnSetTalmarisModuleState = savedSet_;
  }
  QzState::PFN_GetThreadState savedGet_ = nullptr;
  QzState::PFN_SetModuleState savedSet_ = nullptr;
};

TEST_F(StateCalls, AggregationIsRefusedForBothClassesAndTheStateIsPutBack) {
  for (const CLSID* clsid : {&CLSID_PandeliApiServer, &CLSID_TalmarisServer}) {
    IClassFactory* factory = ClassObject(*clsid);
    ASSERT_NE(nullptr, factory);
    // The fakes go in after the class object is made, so the log covers CreateInstance alone.
    QzState::pfnGetThreadState = &FakeThread;
    QzState::pfnSetTalmarisModuleState = &FakeSwap;
    calls.clear();
    const int64_t apiBefore = ApiObjects();
    void* out = reinterpret_cast<void*>(0x1);
    // The outer object is never called: the refusal comes before anything uses it.
    EXPECT_EQ(CLASS_E_NOAGGREGATION,
              factory->CreateInstance(reinterpret_cast<IUnknown*>(0x10), IID_IUnknown, &out));
    EXPECT_EQ(nullptr, out);
    EXPECT_EQ(apiBefore, ApiObjects());
    // The first Set switches to state 0 with the flag true. The second passes back 8192, the value
    // the first one returned, with the flag false. The refusal therefore leaves through the same
    // restore step as a normal return.
    const std::vector<std::string> expected = {"GetThreadState", "Set 4096 0 true", "Set 4096 8192 false"};
    EXPECT_EQ(expected, calls);
    // Restored inside the loop as well, so that Release and the next round's ClassObject run with
    // the real functions.
    QzState::pfnGetThreadState = savedGet_;
    QzState::pfnSetTalmarisModuleState = savedSet_;
    factory->Release();
  }
}

// Covers two cases. A null output is refused while the log is still empty, so that check comes
// before the state switch. After that, creation must still work when a pointer needed for the
// switch is missing.
TEST_F(StateCalls, NullOutComesBeforeTheSwitchAndNoSwitchWithoutThePointers) {
  IClassFactory* factory = ClassObject(CLSID_PandeliApiServer);
  ASSERT_NE(nullptr, factory);
  QzState::pfnGetThreadState = &FakeThread;
  QzState::pfnSetTalmarisModuleState = &FakeSwap;
  EXPECT_EQ(E_INVALIDARG, factory->CreateInstance(nullptr, IID_IUnknown, nullptr));
  EXPECT_TRUE(calls.empty());

  // One null pointer is enough to skip the switch: the fake setter is still installed, yet the log
  // must stay empty while the object is made.
  QzState::pfnGetThreadState = nullptr;
  IUnknown* object = nullptr;
  ASSERT_EQ(S_OK, factory->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(&object)));
  EXPECT_TRUE(calls.empty());
  object->Release();
  factory->Release();
}

// The registered factory is process-wide, and each creation replaces it. The test releases in
// reverse order of creation, so the registration passes from second to first and then to null.
TEST(ApiServerClass, EveryInstanceIsANewFactoryAndTheNewestAliveIsRegistered) {
  IClassFactory* factory = ClassObject(CLSID_PandeliApiServer);
  ASSERT_NE(nullptr, factory);
  _IQzPandeliPvtFactory* first = nullptr;
  _IQzPandeliPvtFactory* second = nullptr;
  ASSERT_EQ(S_OK, factory->CreateInstance(nullptr, IID__IQzPandeliPvtFactory, reinterpret_cast<void**>(&first)));
  EXPECT_EQ(first, QzFileRefUtil::PandeliPvtFactory());
  ASSERT_EQ(S_OK, factory->CreateInstance(nullptr, IID__IQzPandeliPvtFactory, reinterpret_cast<void**>(&second)));
  EXPECT_NE(first, second);
  EXPECT_EQ(second, QzFileRefUtil::PandeliPvtFactory());

  // The newest one going hands the registration back to the one still alive.
  second->Release();
  EXPECT_EQ(first, QzFileRefUtil::PandeliPvtFactory());
  first->Release();
  EXPECT_EQ(nullptr, QzFileRefUtil::PandeliPvtFactory());
  factory->Release();
}

// The other release order: when the older factory goes, the registration must not move, and it
// must not return to the dead one once the newer goes too.
TEST(ApiServerClass, OlderFactoryGoingFirstKeepsTheNewestRegistered) {
  IClassFactory* factory = ClassObject(CLSID_PandeliApiServer);
  ASSERT_NE(nullptr, factory);
  IUnknown* a = nullptr;
  IUnknown* b = nullptr;
  ASSERT_EQ(S_OK, factory->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(&a)));
  ASSERT_EQ(S_OK, factory->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(&b)));
  _IQzPandeliPvtFactory* bFace = nullptr;
  // The registration is held as this interface type, so b is asked for the same interface to have
  // comparable pointers. That adds a second reference, and both must be released before the
  // registration becomes null.
  ASSERT_EQ(S_OK, b->QueryInterface(IID__IQzPandeliPvtFactory, reinterpret_cast<void**>(&bFace)));
  a->Release();
  EXPECT_EQ(bFace, QzFileRefUtil::PandeliPvtFactory());
  bFace->Release();
  b->Release();
  EXPECT_EQ(nullptr, QzFileRefUtil::PandeliPvtFactory());
  factory->Release();
}

// After each refusal the live count and the registration are as before, so a client asking for the
// wrong interface cannot disturb the registered factory. The null check assumes that no factory
// from an earlier test is alive.
TEST(ApiServerClass, OtherInterfacesAreRefusedBeforeAnythingIsMade) {
  IClassFactory* factory = ClassObject(CLSID_PandeliApiServer);
  ASSERT_NE(nullptr, factory);
  const int64_t before = ApiObjects();
  for (const IID* iid : {&IID_IDispatch, &IID_IClassFactory, &IID__IQzTalmarisDocumentSupport}) {
    void* out = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(E_NOINTERFACE, factory->CreateInstance(nullptr, *iid, &out));
    EXPECT_EQ(nullptr, out);
    EXPECT_EQ(before, ApiObjects());
    EXPECT_EQ(nullptr, QzFileRefUtil::PandeliPvtFactory());
  }
  factory->Release();
}

// The interface list of the made object is tested separately from that of its class object:
// IClassFactory, which the class object answers, is refused here.
TEST(ApiServerClass, TheFactoryAnswersItsInterfaceAndIUnknownOnly) {
  IClassFactory* factory = ClassObject(CLSID_PandeliApiServer);
  ASSERT_NE(nullptr, factory);
  _IQzPandeliPvtFactory* pvt = nullptr;
  ASSERT_EQ(S_OK, factory->CreateInstance(nullptr, IID__IQzPandeliPvtFactory, reinterpret_cast<void**>(&pvt)));
  for (const IID* iid : {&IID_IDispatch, &IID__IQzTalmarisDocumentSupport, &IID_IClassFactory}) {
    void* out = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(E_NOINTERFACE, pvt->QueryInterface(*iid, &out));
    EXPECT_EQ(nullptr, out);
  }
  EXPECT_EQ(S_OK, pvt->Reserved6());
  pvt->Release();
  factory->Release();
}

class ServerApplicationClass : public ::testing::Test {
 protected:
  // Runs after failed tests too, so neither the edition variable nor a running framework reaches
  // the next test. Destroy is also called when no framework was ever created.
  void TearDown() override {
    unsetenv("TALMARIS_EDITION_X");
    SVxApp::Destroy();
  }
};

// With the variable set, CreateInstance must fail before it tries to start the framework; the call
// count of 0 separates this from a start that was tried and failed. The counts here are absolute,
// so they rely on no earlier call having been counted.
TEST_F(ServerApplicationClass, AlternativeHostIsRefusedBeforeTheFrameworkIsTouched) {
  setenv("TALMARIS_EDITION_X", "1", 1);
  IClassFactory* factory = ClassObject(CLSID_TalmarisServer);
  ASSERT_NE(nullptr, factory);
  void* out = reinterpret_cast<void*>(0x1);
  EXPECT_EQ(E_FAIL, factory->CreateInstance(nullptr, IID_IUnknown, &out));
  EXPECT_EQ(nullptr, out);
  EXPECT_EQ(nullptr, SVxApp::Get());
  EXPECT_EQ(0, QzControl::CallCount("SVxApp::InitializeAsServer"));
  factory->Release();
}

TEST_F(ServerApplicationClass, FrameworkThatCannotStartAsServerGivesEFail) {
  // Arms one failure of the server start. The refused call is still counted, which is how the test
  // sees that the start was attempted exactly once.
  QzControl::FailNext("SVxApp::InitializeAsServer", 1, E_FAIL);
  IClassFactory* factory = ClassObject(CLSID_TalmarisServer);
  ASSERT_NE(nullptr, factory);
  void* out = reinterpret_cast<void*>(0x1);
  EXPECT_EQ(E_FAIL, factory->CreateInstance(nullptr, IID_IUnknown, &out));
  EXPECT_EQ(nullptr, out);
  EXPECT_EQ(1, QzControl::CallCount("SVxApp::InitializeAsServer"));
  EXPECT_EQ(nullptr, SVxApp::Get());
  factory->Release();
}

// With the framework running, the class gives the process's one server Application.
TEST_F(ServerApplicationClass, TwoCreationsGiveTheOneServerApplication) {
  // The framework is created directly, not in server mode, so CreateInstance finds it running and
  // has no reason to start it.
  ASSERT_NE(nullptr, SVxApp::Create());
  IClassFactory* factory = ClassObject(CLSID_TalmarisServer);
  ASSERT_NE(nullptr, factory);
  const int64_t before = ApiObjects();
  IUnknown* first = nullptr;
  IUnknown* second = nullptr;
  ASSERT_EQ(S_OK, factory->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(&first)));
  ASSERT_EQ(S_OK, factory->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(&second)));
  EXPECT_EQ(first, second);
  // Two creations add one API object. Each still hands out its own reference, so both pointers
  // need a Release.
  EXPECT_EQ(before + 1, ApiObjects());
  EXPECT_EQ(0, QzControl::CallCount("SVxApp::InitializeAsServer"));  // the framework was running
  second->Release();
  first->Release();
  // The Application ends with its last client reference even though the framework is still running
  // until TearDown.
  EXPECT_EQ(before, ApiObjects());
  factory->Release();
}

// Two locks and two unlocks, with the middle value checked, show that locks are counted and not
// just switched on and off.
TEST(LockServer, PairsLeaveTheLockCountWhereItWas) {
  IClassFactory* factory = ClassObject(CLSID_PandeliApiServer);
  ASSERT_NE(nullptr, factory);
  const int64_t before = Locks();
  EXPECT_EQ(S_OK, factory->LockServer(TRUE));
  EXPECT_EQ(S_OK, factory->LockServer(TRUE));
  EXPECT_EQ(before + 2, Locks());
  EXPECT_EQ(S_OK, factory->LockServer(FALSE));
  EXPECT_EQ(S_OK, factory->LockServer(FALSE));
  EXPECT_EQ(before, Locks());
  factory->Release();
}

TEST(DllCanUnloadNow, FalseWhileAClassObjectALockOrAnApiObjectLives) {
  // This needs a clean start: an object or lock left by an earlier test would already give
  // S_FALSE.
  ASSERT_EQ(S_OK, DllCanUnloadNow());
  IClassFactory* factory = ClassObject(CLSID_PandeliApiServer);
  ASSERT_NE(nullptr, factory);
  EXPECT_EQ(S_FALSE, DllCanUnloadNow());

  factory->LockServer(TRUE);
  IUnknown* object = nullptr;
  ASSERT_EQ(S_OK, factory->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(&object)));
  // The class object goes while its lock and the private factory remain, so each reason to stay
  // loaded can then be removed in turn.
  factory->Release();
  EXPECT_EQ(S_FALSE, DllCanUnloadNow());  // the lock and the private factory

  // The lock is kept through the class object's own count, not through the factory object.
  IClassFactory* again = ClassObject(CLSID_PandeliApiServer);
  again->LockServer(FALSE);
  again->Release();
  EXPECT_EQ(S_FALSE, DllCanUnloadNow());  // the private factory
  object->Release();
  EXPECT_EQ(S_OK, DllCanUnloadNow());
}

// The path a COM client takes: registration writes InprocServer32, CoCreateInstance loads the
// library from there and asks its DllGetClassObject.
class Activation : public ::testing::Test {
 protected:
  // COM has to be initialised before activation, and the registration has to be in place before
  // CoCreateInstance looks the class up.
  void SetUp() override {
    ASSERT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
    ASSERT_EQ(S_OK, DllRegisterServer());
  }
  void TearDown() override {
    // The result is not checked, because one test below has already unregistered the library by
    // the time this runs.
    DllUnregisterServer();
    CoUninitialize();
  }
};

TEST_F(Activation, CoCreateInstanceByClassIdGivesANewRegisteredFactoryEachCall) {
  _IQzPandeliPvtFactory* first = nullptr;
  _IQzPandeliPvtFactory* second = nullptr;
  ASSERT_EQ(S_OK, CoCreateInstance(CLSID_PandeliApiServer, nullptr, CLSCTX_INPROC_SERVER, IID__IQzPandeliPvtFactory,
                                   reinterpret_cast<void**>(&first)));
  ASSERT_EQ(S_OK, CoCreateInstance(CLSID_PandeliApiServer, nullptr, CLSCTX_INPROC_SERVER, IID__IQzPandeliPvtFactory,
                                   reinterpret_cast<void**>(&second)));
  EXPECT_NE(first, second);
  // The pointer made through COM is compared with the registration read by a direct call, so both
  // must reach the same copy of the library.
  EXPECT_EQ(second, QzFileRefUtil::PandeliPvtFactory());
  EXPECT_EQ(S_FALSE, DllCanUnloadNow());
  second->Release();
  EXPECT_EQ(first, QzFileRefUtil::PandeliPvtFactory());
  first->Release();
  EXPECT_EQ(nullptr, QzFileRefUtil::PandeliPvtFactory());
  EXPECT_EQ(S_OK, DllCanUnloadNow());
}

// Follows the framework's own private factory from start to stop. It is registered like any other,
// gives way to a newer client factory and returns when that one is released, because the framework
// holds its reference all along.
TEST_F(Activation, TheFrameworkInServerModeKeepsItsOwnFactory) {
  SVxApp* app = SVxApp::InitializeAsServer();
  ASSERT_NE(nullptr, app);
  // The framework owns this pointer. The test does not release it and must not use it after
  // TerminateServer.
  _IQzPandeliPvtFactory* kept = app->GetPvtFactory();
  ASSERT_NE(nullptr, kept);
  EXPECT_EQ(kept, QzFileRefUtil::PandeliPvtFactory());

  // A client's short-lived factory leaves the framework's registered.
  _IQzPandeliPvtFactory* client = nullptr;
  ASSERT_EQ(S_OK, CoCreateInstance(CLSID_PandeliApiServer, nullptr, CLSCTX_INPROC_SERVER, IID__IQzPandeliPvtFactory,
                                   reinterpret_cast<void**>(&client)));
  EXPECT_EQ(client, QzFileRefUtil::PandeliPvtFactory());
  client->Release();
  EXPECT_EQ(kept, QzFileRefUtil::PandeliPvtFactory());

  // Its GetServerApplication finds the framework running and gives the one server Application.
  IUnknown* application = nullptr;
  EXPECT_EQ(S_OK, kept->GetServerApplication(&application));
  ASSERT_NE(nullptr, application);
  // This reference belongs to the test and goes before the framework stops; kept alive, it would
  // make the final DllCanUnloadNow check fail.
  application->Release();

  SVxApp::TerminateServer();
  EXPECT_EQ(nullptr, SVxApp::Get());
  EXPECT_EQ(nullptr, QzFileRefUtil::PandeliPvtFactory());
  EXPECT_EQ(S_OK, DllCanUnloadNow());
}

// Server mode makes its factory through COM, so without the registry entry the start must fail.
// The two checks after it show that no half-started framework and no registered factory remain.
TEST_F(Activation, ServerModeFailsCleanlyWhenTheClassIsNotRegistered) {
  DllUnregisterServer();
  EXPECT_EQ(nullptr, SVxApp::InitializeAsServer());
  EXPECT_EQ(nullptr, SVxApp::Get());
  EXPECT_EQ(nullptr, QzFileRefUtil::PandeliPvtFactory());
}

}  // namespace

// The server Application: its faces, its interface by name, what construction prepares, the order
// of its shut-down and the add-in utility it gives the framework.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include <afxwin.h>

#include "fwxappevent.h"
#include "fwxdocmanager.h"
#include "grxdriversettings.h"
#include "ifxaddinutil.h"
#include "pandelipvtfactory.h"
#include "qzaddinutil.h"
#include "qzapplicationbase.h"
#include "qztest_advise.h"
#include "qztest_events.h"
#include "qzfilerefutil.h"
#include "qzobjectsupport.h"
#include "qzservices.h"
#include "qzstate.h"
#include "qztalmarisserver.h"
#include "qztext.h"
#include "qzutil.h"
#include "rsedocumentfile.h"
#include "rsenotifier.h"
#include "server_fixture.h"
#include "svxutil.h"
#include "utxutil.h"

namespace {

using ATL::CComPtr;
using ATL::CComVariant;
using QzServerTest::ByName;
using QzServerTest::ServerProcess;

// Adds nothing to ServerProcess but a suite name, so each of its tests still gets the fixture's
// full set-up and tear-down.
class ServerFaces : public ServerProcess {};

TEST_F(ServerFaces, TheClassIdIDispatchAndTheInterfaceAreOneFaceAndReleasesCountOnOneObject) {
  CComPtr<IDispatch> app = NewServer();
  ASSERT_TRUE(app);
  void* dispatch = nullptr;
  void* server = nullptr;
  void* byClassId = nullptr;
  void* objectSupport = nullptr;
  void* applicationSupport = nullptr;
  // Each of the five successful queries leaves one reference in a raw pointer, beside the one app
  // holds; the loop near the end of the test gives them back.
  ASSERT_EQ(S_OK, app->QueryInterface(IID_IDispatch, &dispatch));
  ASSERT_EQ(S_OK, app->QueryInterface(IID_TalmarisServerObject, &server));
  ASSERT_EQ(S_OK, app->QueryInterface(CLSID_TalmarisServer, &byClassId));
  ASSERT_EQ(S_OK, app->QueryInterface(IID__IQzObjectSupport, &objectSupport));
  ASSERT_EQ(S_OK, app->QueryInterface(IID__IQzApplicationSupport, &applicationSupport));
  // The class id, IDispatch and the server interface must give the same pointer, while the two
  // support interfaces are separate faces of the object and so sit at addresses of their own.
  EXPECT_EQ(dispatch, server);
  EXPECT_EQ(dispatch, byClassId);
  EXPECT_NE(dispatch, objectSupport);
  EXPECT_NE(dispatch, applicationSupport);
  EXPECT_NE(objectSupport, applicationSupport);
  for (const IID* other : {&IID_IClassFactory, &IID_Documents, &IID__IQzPandeliPvtFactory}) {
    // Starts non-null so that the check below proves a refused query writes null, rather than
    // finding a null that was there before.
    void* out = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(E_NOINTERFACE, app->QueryInterface(*other, &out));
    EXPECT_EQ(nullptr, out);
  }
  void* native = nullptr;
  EXPECT_EQ(E_NOTIMPL, static_cast<_IQzObjectSupport*>(objectSupport)->GetNativeObject(&native));

  // Every face counts on the one object: an AddRef through one face is given back through another.
  const ULONG held = static_cast<IUnknown*>(applicationSupport)->AddRef();
  // AddRef returns the count it has just made, so a Release through another face must return
  // exactly one less. A face with a counter of its own would give some other number.
  EXPECT_EQ(held - 1, static_cast<IUnknown*>(objectSupport)->Release());
  for (void* face : {dispatch, server, byClassId, objectSupport, applicationSupport})
    static_cast<IUnknown*>(face)->Release();
  // AddRef returns the count after adding, so one less is the count before the call. It must be 1,
  // app's own reference; the Release that follows takes the probe back.
  EXPECT_EQ(1u, app.p->AddRef() - 1);
  app.p->Release();
}

// The library's MFC application object (its module state's).
CWinApp* LibraryApp() {
  // AfxGetModuleState answers for whichever module is current on the thread, so the library's
  // state is switched in for the read and the previous one put back. Without the switch the result
  // could be the test program's own application.
  _AFX_THREAD_STATE* thread = AfxGetThreadState();
  AFX_MODULE_STATE* previous = QzState::pfnSetTalmarisModuleState(thread, nullptr, true);
  CWinApp* app = AfxGetModuleState()->m_pCurrentWinApp;
  QzState::pfnSetTalmarisModuleState(thread, previous, false);
  return app;
}

class ServerConstruction : public ServerProcess {};

// Each row sets the process-wide state, makes one server, checks what its construction changed,
// then releases it and checks what was undone.
TEST_F(ServerConstruction, LevelsWindowAndAddInUtilityFollowTheProcess) {
  struct Case {
    const char* name;
    bool graphics;
    int featureLevel;
    int support;
    bool threadWindow;  // the thread's own thread object has a main window
    bool appWindow;     // the library's application already has a main window
    bool registered;    // the framework's add-in utility
    int expectedLevel;
    int expectedSupport;
    bool expectedFrame;
  };
  // With graphics, a feature level below 2 is raised to 2 and support ends at 2; without graphics
  // both stay as set. For example level 1 with support 0 becomes 2 and 2, level 3 with support 2
  // stays as it is. A frame is expected with graphics unless the thread already has a main window.
  const Case cases[] = {
      {"no graphics system", false, 1, 0, false, false, true, 1, 0, false},
      {"feature level 1 becomes 2", true, 1, 0, false, false, true, 2, 2, true},
      {"feature level 2 stays", true, 2, 1, false, false, true, 2, 2, true},
      {"feature level 3 stays", true, 3, 2, false, false, true, 3, 2, true},
      {"the thread has a main window", true, 1, 2, true, false, true, 2, 2, false},
      {"the application has a main window", true, 1, 2, false, true, true, 2, 2, true},
      {"add-in utility not registered", false, 1, 0, false, false, false, 1, 0, false},
  };
  ASSERT_NE(nullptr, LibraryApp());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QzControl::SetSetting("UTxUtil.MurlAvailable", c.graphics ? "1" : "0");
    GRxDriverSettings::SetFeatureLevel(c.featureLevel);
    GRxDriverSettings::SetMurlSupport(c.support);
    // The implementation outlives a row, so it is cleared first; otherwise the previous row's
    // utility would still be found when the framework's flag is off.
    FWxAddInUtil::Get()->SetImplementation(nullptr);
    FWxAddInUtil::SetRegistered(c.registered);
    CWinThread threadObject;
    CWnd existing;
    if (c.threadWindow) threadObject.m_pMainWnd = &existing;
    // The application row also gets a thread object, one without a main window. That keeps the two
    // cases apart: only the application has a window there, and the frame is still expected.
    if (c.threadWindow || c.appWindow) AfxGetThreadState()->m_pCurrentWinThread = &threadObject;
    if (c.appWindow) LibraryApp()->m_pMainWnd = &existing;
    // Cleared just before the server is made, so the entries compared below come from this
    // construction alone.
    QzControl::ClearLog("mfc.windows");

    CComPtr<IDispatch> app = NewServer();
    ASSERT_TRUE(app);
    CQzTalmarisServer* server = CQzTalmarisServer::Instance();
    ASSERT_NE(nullptr, server);
    EXPECT_EQ(c.expectedLevel, GRxDriverSettings::GetFeatureLevel());
    EXPECT_EQ(c.expectedSupport, GRxDriverSettings::GetMurlSupport());
    CFrameWnd* frame = server->FrameWindow();
    EXPECT_EQ(c.expectedFrame, frame != nullptr);
    if (frame) {
      EXPECT_EQ(0xCF0000u, frame->GetStyle());
      RECT rect;
      frame->GetWindowRect(&rect);
      EXPECT_EQ(256, rect.right - rect.left);
      EXPECT_EQ(256, rect.bottom - rect.top);
      EXPECT_FALSE(frame->IsWindowVisible());
      // The log fixes the order as well as the arguments: the frame is created first and then
      // sized by a single call, with no other window call logged.
      EXPECT_EQ((std::vector<std::string>{"Create style=0xCF0000 exstyle=0x0", "SetWindowPos 0,0 256x256 flags=0x206"}),
                QzControl::LogEntries("mfc.windows"));
      // The new frame becomes the library application's main window only when there was none; a
      // window already set is kept.
      EXPECT_EQ(c.appWindow ? static_cast<CWnd*>(&existing) : frame, LibraryApp()->m_pMainWnd);
    }
    // Switched back on before the check, so the next row and later tests do not inherit the flag.
    // In the unregistered row the implementation must still be null afterwards.
    FWxAddInUtil::SetRegistered(true);
    EXPECT_EQ(c.registered ? static_cast<IFxAddInUtil*>(&CIFxAddInUtil::Instance()) : nullptr,
              FWxAddInUtil::Get()->Implementation());

    // This is the last reference, so the server goes here and takes its frame with it. The
    // application's main window is null again if it was the frame, while a window that was there
    // before is left in place.
    app.Release();
    EXPECT_EQ(nullptr, CQzTalmarisServer::Instance());
    EXPECT_EQ(0, QzControl::Live("mfc.windows"));
    EXPECT_EQ(c.appWindow ? &existing : nullptr, LibraryApp()->m_pMainWnd);
    // The window and the thread object are locals of this pass, so MFC's pointers to them are
    // reset before they go out of scope.
    LibraryApp()->m_pMainWnd = nullptr;
    AfxGetThreadState()->m_pCurrentWinThread = nullptr;
  }
}

// Two documents on disk for the shut-down tests.
class ServerShutDown : public ServerProcess {
 protected:
  void SetUp() override {
    ServerProcess::SetUp();
    // The process id in the name keeps test processes running at the same time out of each other's
    // folder.
    folder_ = std::filesystem::temp_directory_path() / ("qz_server_shutdown_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder_);
    for (const auto& [file, type] : {std::pair{"bolt.zpf", 1}, std::pair{"frame.zaf", 2}}) {
      RSeDocumentRecord record;
      record.documentType = type;
      ASSERT_EQ(S_OK, RSeDocumentFile::Write(QzText::FromUtf8((folder_ / file).string()), record));
    }
  }
  // The base goes first: it ends a framework that is still running, so the files are removed only
  // after that.
  void TearDown() override {
    ServerProcess::TearDown();
    std::filesystem::remove_all(folder_);
  }
  // The server with both documents open and a few sub-objects made; the part is handed back.
  CComPtr<IDispatch> OpenBoth(IDispatch* app) {
    CComVariant documents;
    EXPECT_EQ(S_OK, ByName(app, L"Documents", DISPATCH_PROPERTYGET, {}, &documents));
    CComVariant part;
    CComVariant assembly;
    EXPECT_EQ(S_OK, ByName(documents.pdispVal, L"Open", DISPATCH_METHOD,
                           {CComVariant(QzText::FromUtf8((folder_ / "bolt.zpf").string()).c_str())}, &part));
    EXPECT_EQ(S_OK, ByName(documents.pdispVal, L"Open", DISPATCH_METHOD,
                           {CComVariant(QzText::FromUtf8((folder_ / "frame.zaf").string()).c_str())}, &assembly));
    // Each variant drops the client's reference at the end of its pass, so anything still alive at
    // shut-down is held by the server side and not by the test.
    for (const wchar_t* member : {L"TransactionManager", L"FileLocations", L"ErrorManager"}) {
      CComVariant made;
      EXPECT_EQ(S_OK, ByName(app, member, DISPATCH_PROPERTYGET, {}, &made)) << QzText::ToUtf8(member);
    }
    EXPECT_EQ(2u, SVxUtil::GetDocManager()->OpenDocuments().size());
    // The returned pointer takes its own reference before the local variants are cleared. The
    // assembly's reference ends here, so only the part stays held by a client.
    return part.vt == VT_DISPATCH ? CComPtr<IDispatch>(part.pdispVal) : nullptr;
  }
  std::filesystem::path folder_;
};

// The application is unset before the documents close, which is why the second entry reads
// application=none: code that runs during closing can no longer reach the server being destroyed.
// The framework is told of the exit and terminated only after that.
TEST_F(ServerShutDown, TheLastReleaseUnregistersClosesTellsTheFrameworkAndTerminatesInThatOrder) {
  CComPtr<IDispatch> app = NewServer();
  ASSERT_TRUE(app);
  CComPtr<IDispatch> part = OpenBoth(app);
  ASSERT_TRUE(part);
  // Drops what construction and opening logged, so the comparison covers the last release alone.
  QzControl::ClearLog("lifecycle");
  app.Release();
  EXPECT_EQ((std::vector<std::string>{"QzUtil::SetApplication(null)", "SVxDocUtil::CloseAllDocuments application=none",
                                      "RSe::AppExiting(true)", "SVxApp::TerminateServer"}),
            QzControl::LogEntries("lifecycle"));
  EXPECT_EQ(nullptr, SVxApp::Get());
  EXPECT_EQ(nullptr, SVxUtil::GetDocManager());
  IDispatch* application = nullptr;
  EXPECT_EQ(E_FAIL, QzUtil::GetApplication(&application));

  // A client that kept a document finds it gone, not a crash.
  EXPECT_EQ(E_FAIL, ByName(part, L"Close", DISPATCH_METHOD, {CComVariant(true)}));
  // The kept part is itself a counted object, so it must go before the live count can return to
  // the number the fixture took in SetUp.
  part.Release();
  EXPECT_EQ(apiObjects_, QzControl::Live("api.objects"));
  EXPECT_EQ(0, QzControl::Live("mfc.windows"));
}

TEST_F(ServerShutDown, OutsideTheServerProcessTheDocumentsCloseAndTheServerStays) {
  CComPtr<IDispatch> app = NewServer();
  ASSERT_TRUE(app);
  CComPtr<IDispatch> part = OpenBoth(app);
  part.Release();
  // Set only after construction, so it is the last release that finds the process is not the
  // server. It stops after the first two of the four steps in the test above, leaving the document
  // manager in place but empty.
  QzControl::SetSetting("UTxUtil.Server", "0");
  QzControl::ClearLog("lifecycle");
  app.Release();
  EXPECT_EQ((std::vector<std::string>{"QzUtil::SetApplication(null)", "SVxDocUtil::CloseAllDocuments application=none"}),
            QzControl::LogEntries("lifecycle"));
  ASSERT_NE(nullptr, SVxApp::Get());
  ASSERT_NE(nullptr, SVxUtil::GetDocManager());
  EXPECT_TRUE(SVxUtil::GetDocManager()->OpenDocuments().empty());
  SVxApp::TerminateServer();  // with the framework's private factory
  EXPECT_EQ(apiObjects_, QzControl::Live("api.objects"));
}

// A part walked as JScript's Enumerator walks Documents (_NewEnum by DISPID with the script flags,
// Next(1) into one VARIANT kept until the next step, cleared, enumerator released): once closed and
// released, the part is not counted and nothing of the walk is left alive.
TEST_F(ServerShutDown, AnEnumeratorWalkLeavesNoReferenceOnAClosedDocument) {
  CComPtr<IDispatch> app = NewServer();
  ASSERT_TRUE(app);
  CComVariant documents;
  ASSERT_EQ(S_OK, ByName(app, L"Documents", DISPATCH_PROPERTYGET, {}, &documents));
  CComVariant part;
  ASSERT_EQ(S_OK, ByName(documents.pdispVal, L"Open", DISPATCH_METHOD,
                         {CComVariant(QzText::FromUtf8((folder_ / "bolt.zpf").string()).c_str())}, &part));
  ASSERT_EQ(VT_DISPATCH, part.vt);
  // Taken with documents and part already held, so any difference after the walk comes from the
  // enumerator or its items.
  const int64_t beforeWalk = QzControl::Live("api.objects");
  {
    CComVariant unknown;
    ASSERT_EQ(S_OK, QzTest::ById(documents.pdispVal, DISPID_NEWENUM, DISPATCH_METHOD | DISPATCH_PROPERTYGET, {},
                                 &unknown));
    // Either type will do: IDispatch derives from IUnknown and both pointers share the variant's
    // storage, so punkVal can be read in both cases.
    ASSERT_TRUE(unknown.vt == VT_UNKNOWN || unknown.vt == VT_DISPATCH);
    CComPtr<IEnumVARIANT> walk;
    ASSERT_EQ(S_OK, unknown.punkVal->QueryInterface(IID_IEnumVARIANT, reinterpret_cast<void**>(&walk)));
    // Leaves walk as the test's only reference to the enumerator, so closing the inner scope
    // releases it.
    unknown.Clear();
    VARIANT current;
    VariantInit(&current);
    int n = 0;
    for (;;) {
      // Next writes over the VARIANT without freeing what it held, so the previous item is
      // released first. With one document open, the first step fetches it, the second ends the
      // loop, and n is 1.
      VariantClear(&current);
      ULONG fetched = 0;
      if (walk->Next(1, &current, &fetched) != S_OK || fetched != 1) break;
      EXPECT_EQ(VT_DISPATCH, current.vt);
      ++n;
    }
    // A plain VARIANT has no destructor, so whatever the last step left in it is released by hand.
    VariantClear(&current);
    EXPECT_EQ(1, n);
  }
  EXPECT_EQ(beforeWalk, QzControl::Live("api.objects"));
  EXPECT_EQ(S_OK, ByName(part.pdispVal, L"Close", DISPATCH_METHOD, {CComVariant(true)}));
  part.Clear();
  CComVariant count;
  // Asked through the same collection object that was held before the walk, so the count must
  // follow the closing and not be a number kept from earlier.
  ASSERT_EQ(S_OK, ByName(documents.pdispVal, L"Count", DISPATCH_PROPERTYGET, {}, &count));
  EXPECT_EQ(0, count.lVal);
  EXPECT_TRUE(SVxUtil::GetDocManager()->OpenDocuments().empty());
}

// With nothing set, the process is the server exactly when the server class started the framework:
// a real client gets its framework ended by the last release, a host that runs its own keeps it.
TEST_F(ServerShutDown, TheProcessIsTheServerWhenTheServerClassStartedTheFramework) {
  // The fixture's SetUp sets this to 1; with the setting gone, UTxUtil::IsServer has to decide by
  // itself.
  QzControl::ClearSetting("UTxUtil.Server");
  const struct {
    const char* name;
    bool hostFramework;
  } rows[] = {{"client process", false}, {"host with its own framework", true}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    if (row.hostFramework) {
      // Started before the server class is used, so the server finds a framework running and does
      // not count as the one that started it.
      ASSERT_NE(nullptr, SVxApp::InitializeAsServer());
    }
    // The second round shows that the first release left nothing behind that changes the answer.
    // In the client row a framework must be started again after the first was ended; in the host
    // row the same one serves both rounds.
    for (int round = 1; round <= 2; ++round) {
      SCOPED_TRACE("round " + std::to_string(round));
      CComPtr<IDispatch> app = NewServer();
      ASSERT_TRUE(app);
      EXPECT_EQ(!row.hostFramework, UTxUtil::IsServer());
      app.Release();
      EXPECT_FALSE(UTxUtil::IsServer());
      EXPECT_EQ(row.hostFramework, SVxApp::Get() != nullptr);
    }
    // The host's framework outlives both rounds, so it is ended here before the live objects are
    // counted.
    if (SVxApp::Get()) SVxApp::TerminateServer();
    EXPECT_EQ(apiObjects_, QzControl::Live("api.objects"));
  }
}

// Add-in class ids of their own per row: the utility remembers outcomes for the process's life.
GUID AddInId(int n) { return GUID{0x7A1D0000u + static_cast<unsigned>(n), 0x1111, 0x4222, {0x83, 0x33, 0, 0, 0, 0, 0, 1}}; }

// Counts the entries that begin with the call's name, as rfind from position 0 can match only at
// the start. The log is not cleared here, so callers compare the count before and after a step.
int FindCalls() {
  int n = 0;
  for (const std::string& entry : QzControl::LogEntries("components"))
    if (entry.rfind("AddInService.FindAddIn", 0) == 0) ++n;
  return n;
}

// The server has no Application face: the events that carry it fire nothing, the others go out.
TEST_F(ServerFaces, TheEventsCarryingTheApplicationFaceAreSilentHeadless) {
  CComPtr<IDispatch> app = NewServer();
  ASSERT_TRUE(app);
  CComVariant events;
  ASSERT_EQ(S_OK, ByName(app, L"ApplicationEvents", DISPATCH_PROPERTYGET, {}, &events));
  ASSERT_EQ(VT_DISPATCH, events.vt);
  QzTest::RecordingSink sink("headless", DIID_ApplicationEventsSink);
  {
    // The inner braces end the connection before the calls are checked, while the sink, declared
    // outside them, outlives it.
    QzTest::Advised advised(events.pdispVal, DIID_ApplicationEventsSink, &sink);
    ASSERT_EQ(S_OK, advised.Result());
    for (int number : {0x61F, 0x620, 0x609}) {
      FWxAppEvent event(SVxApp::Get(), number, nullptr);
      RSeNotifier::NotifyOf(event, RSeNotifier::kBeforeMask);
    }
  }
  // Three events are sent but a single call may arrive, so the other two must have been held back.
  ASSERT_EQ(1u, sink.Calls().size());
  EXPECT_EQ(0x0300061A, sink.Calls()[0].dispid);
}

class AddInUtility : public ServerProcess {};

// An outcome is recorded once the add-in manager has been reached, whatever it then answered. The
// refused and the unknown add-in are therefore recorded but not activated, while a missing factory
// or manager records nothing.
TEST_F(AddInUtility, EnsureAddInActivatesOnceAndRemembersOnlyWhatReachedTheManager) {
  struct Case {
    const char* name;
    bool factory;
    bool managerFails;
    bool listed;
    bool refuses;
    bool recorded;
    bool activated;
  };
  const Case cases[] = {
      {"no private factory", false, false, true, false, false, false},
      {"no add-in manager", true, true, true, false, false, false},
      {"found and activated", true, false, true, false, true, true},
      {"activation refused", true, false, true, true, true, false},
      {"not found", true, false, false, false, true, false},
  };
  // Fresh ids on every run of the test in one process (--gtest_repeat), as the outcomes stay.
  static int runs = 0;
  // The first run uses ids 1 to 5, the second 101 to 105, so up to 100 rows fit in a run before
  // the numbers meet.
  int n = 100 * runs++;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const UTxGUID id(AddInId(++n));
    if (c.listed) QzComponents::AddIns::Add(id, c.refuses);
    _IQzPandeliPvtFactory* factory = nullptr;
    if (c.factory) {
      ASSERT_EQ(S_OK, CPandeliPvtFactory::Create(IID__IQzPandeliPvtFactory, reinterpret_cast<void**>(&factory)));
    }
    // Also proves that the previous row's factory is gone: a row that makes none must not find
    // one.
    ASSERT_EQ(c.factory, QzFileRefUtil::PandeliPvtFactory() != nullptr);
    // Only the next creation fails, so the first request finds no manager and the retry further
    // down gets one.
    if (c.managerFails) QzControl::FailNext("AddInService.Create", 1, E_OUTOFMEMORY);

    // Through the framework, as it asks for an add-in.
    FWxAddInUtil::Get()->SetImplementation(&CIFxAddInUtil::Instance());
    FWxAddInUtil::Get()->EnsureAddIn(id);
    bool activated = false;
    EXPECT_EQ(c.recorded, CIFxAddInUtil::Recorded(id, &activated));
    // The activated flag counts only for a recorded id, so it is joined with the expected
    // recording.
    EXPECT_EQ(c.activated, activated && c.recorded);
    EXPECT_EQ(c.activated, QzComponents::AddIns::IsActive(id));

    // A recorded id makes no call again; an unrecorded one tries again.
    const int before = FindCalls();
    // The row without a factory gets one now, as the retry could not reach the manager otherwise.
    if (!c.factory) {
      ASSERT_EQ(S_OK, CPandeliPvtFactory::Create(IID__IQzPandeliPvtFactory, reinterpret_cast<void**>(&factory)));
    }
    CIFxAddInUtil::Instance().EnsureAddIn(id);
    // For example, the id that was not found is recorded and adds no call, while the id whose
    // manager could not be created adds exactly one.
    EXPECT_EQ(c.recorded ? before : before + 1, FindCalls());
    EXPECT_TRUE(CIFxAddInUtil::Recorded(id, nullptr));
    // Given back in each row, including the factory made for the retry, so the next row starts
    // without one.
    factory->Release();
  }
  // The listed add-ins are kept outside the fixture, so they are removed for the tests that
  // follow.
  QzComponents::AddIns::Clear();
}

}  // namespace

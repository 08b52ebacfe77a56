// Documents.Open and OpenWithOptions: the name checks before any event, event 1565 once before
// and once after on every way out, the open depth, the current file options afterwards, the
// routes and visibility, and the options reaching the opened document.
#include <gtest/gtest.h>

#include <gcrypt.h>

#include <unistd.h>

#include <atlcomcli.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <string>
#include <vector>

#include <QzTalmaris.h>

#include "apiobject.h"
#include "fwxapiopenscopes.h"
#include "fwxdocmanager.h"
#include "fwxopenfileoptions.h"
#include "fwxpreferences.h"
#include "fwxscenedoc.h"
#include "pmxpartdoc.h"
#include "qzapidocument.h"
#include "pandelimodule.h"
#include "qzcontrol.h"
#include "qzdocuments.h"
#include "qzmisc.h"
#include "qzmodelstateutil.h"
#include "qznamevaluemap.h"
#include "qztest_application.h"
#include "qztext.h"
#include "rsedocumentfile.h"
#include "svxapp.h"
#include "svxutil.h"
#include "rsestaticinterfaces.h"
#include "rsetxnmgr.h"
#include "ufrxrep.h"
#include "ufrxrepinfo.h"
#include "utxutil.h"

namespace {

// How many notifications of an open were logged on either side of it since the logs were last
// cleared.
struct Events {
  int before = 0;
  int after = 0;
};

// Reads the counts from the notifier's log. The log keeps growing until it is cleared, so a test
// that wants the events of a single call has to clear the logs before that call.
Events OpenEvents() {
  Events e;
  for (const std::string& entry : QzControl::LogEntries("RSeNotifier")) {
    if (entry.find("type=1565") == std::string::npos) continue;
    if (entry.find("mask=0x1555555555555555") != std::string::npos) ++e.before;
    // This mask contains letter digits, so both spellings of the hexadecimal are accepted. The
    // other mask consists of the digits 1 and 5 and has only one spelling.
    if (entry.find("mask=0x2aaaaaaaaaaaaaaa") != std::string::npos || entry.find("mask=0x2AAAAAAAAAAAAAAA") != std::string::npos)
      ++e.after;
  }
  return e;
}

// Takes the place of the client context and writes down the callbacks in the order they arrive, so
// tests can tell the routes apart by what was called.
class RecordingClientContext : public FWxSVxClientContext {
 public:
  void BeforeApiDocumentOpen() override { calls.push_back("BeforeApiDocumentOpen"); }
  void BeforeApiCloseAll() override { calls.push_back("BeforeApiCloseAll"); }
  void AfterCloseUnreferenced() override {
    calls.push_back("AfterCloseUnreferenced");
    // The hook runs in the middle of CloseAll, which gives a test a chance to look at state that
    // is already put back when the call returns. A hook that captures locals must be cleared
    // before they go out of scope.
    if (onAfterCloseUnreferenced) onAfterCloseUnreferenced();
  }
  bool IsPumpingMessages() override { return pumping; }
  // Keeps the flag as well as logging the change, so that the framework reads back what it set and
  // a test can check it afterwards.
  void SetPumpingMessages(bool p) override {
    pumping = p;
    calls.push_back(p ? "pump on" : "pump off");
  }
  bool pumping = false;
  std::vector<std::string> calls;
  std::function<void()> onAfterCloseUnreferenced;
};

class OpenFixture : public ::testing::Test {
 protected:
  // Brings up COM, the registered server and the framework in the order each needs the one before,
  // then writes two unopened files. The documents are opened by the tests themselves.
  void SetUp() override {
    folder_ = std::filesystem::temp_directory_path() / ("qz_open_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder_);
    ASSERT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
    ASSERT_EQ(S_OK, DllRegisterServer());
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_PandeliApiServer, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                     reinterpret_cast<void**>(&client_)));
    ASSERT_NE(nullptr, SVxApp::InitializeAsServer());
    manager_ = SVxUtil::GetDocManager();
    part_ = Write("bolt.zpf", 1, [](RSeDocumentRecord& r) { r.designViews = {L"Front"}; });
    // The names written here are the ones later tests ask for: "Exploded", "Open" and "Large"
    // exist in the assembly, so "Side" and "Small" must be refused.
    assembly_ = Write("frame.zaf", 2, [](RSeDocumentRecord& r) {
      r.designViews = {L"Exploded"};
      r.positionals = {L"Open"};
      r.modelStates = {L"Large"};
    });
    ASSERT_EQ(S_OK, QzCreateApiObject<CQzDocuments>(&docs_));
    // Installed once the framework runs, and the logs are cleared last, so that nothing from the
    // setup is counted as part of a test.
    FWxSVxClientContext::Set(&client_context_);
    QzControl::ClearAllLogs();
  }
  void TearDown() override {
    // The context is a member of the fixture, so the framework must let go of it before the
    // fixture is destroyed and before the shutdown closes documents.
    FWxSVxClientContext::Set(nullptr);
    // Tests change the process's preferences; the next test starts from the defaults.
    if (FWxPreferences* p = SVxUtil::GetPreferences()) p->Reset();
    docs_.Release();
    SVxApp::TerminateServer();
    client_.Release();
    DllUnregisterServer();
    CoUninitialize();
    std::filesystem::remove_all(folder_);
  }
  std::wstring Write(const char* name, int type, const std::function<void(RSeDocumentRecord&)>& fill = {}) {
    RSeDocumentRecord record;
    record.documentType = type;
    GUID id{};
    CoCreateGuid(&id);
    record.identity = UTxGUID(id);
    // The callback runs after the type and identity are set and just before the write, so it can
    // add to the record or replace what is already there.
    if (fill) fill(record);
    std::wstring path = QzText::FromUtf8((folder_ / name).string());
    EXPECT_EQ(S_OK, RSeDocumentFile::Write(path, record));
    return path;
  }
  // Builds the options argument of OpenWithOptions from name and value pairs. An empty list gives
  // an empty map, not a null pointer.
  static CComPtr<NameValueMap> Map(std::vector<std::pair<const wchar_t*, CComVariant>> entries) {
    CComPtr<NameValueMap> map;
    EXPECT_EQ(S_OK, CQzNameValueMap::Create(&map));
    for (auto& [name, value] : entries) EXPECT_EQ(S_OK, map->Add(CComBSTR(name), value));
    return map;
  }
  // The scene document of an opened Document.
  FWxSceneDoc* SceneOf(Document* document) {
    CComPtr<IUnknown> identity;
    document->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity));
    for (FWxSceneDoc* scene : manager_->OpenDocuments()) {
      CComPtr<IUnknown> other;
      if (scene->GetControllingUnknown())
        scene->GetControllingUnknown()->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&other));
      if (other == identity) return scene;
    }
    return nullptr;
  }
  // Checks that one call left exactly one event on each side and that the scopes it entered were
  // left again: open depth back at 0, transcripting running, no invisible open active. It clears
  // the logs at the end, so it serves one call at a time and the next starts from zero.
  void ExpectBracketed(const char* what) {
    SCOPED_TRACE(what);
    Events e = OpenEvents();
    EXPECT_EQ(1, e.before);
    EXPECT_EQ(1, e.after);
    EXPECT_EQ(0u, CQzDocuments::ApiOpenDepth());
    EXPECT_FALSE(FWxSuspendTranscripting::IsSuspended());
    EXPECT_FALSE(FWxFileOpenInvisible::IsActive());
    QzControl::ClearAllLogs();
  }

  std::filesystem::path folder_;
  CComPtr<IUnknown> client_;
  FWxDocManager* manager_ = nullptr;
  std::wstring part_, assembly_;
  CComPtr<Documents> docs_;
  RecordingClientContext client_context_;
};

TEST_F(OpenFixture, NameChecksComeBeforeAnyEvent) {
  // The first four names must be refused before an event is sent: null, a bare file name, a
  // relative path and an absolute path to no file. The last two show what the check lets through:
  // quotes with blanks around them are stripped, and a model state after the file name does not
  // count as part of the file.
  struct Row {
    std::wstring name;
    bool null;
    HRESULT expected;
  } rows[] = {
      {L"", true, E_INVALIDARG},
      {L"bolt.zpf", false, E_INVALIDARG},
      {L"sub/bolt.zpf", false, E_INVALIDARG},
      {QzText::FromUtf8((folder_ / "missing.zpf").string()), false, E_INVALIDARG},
      {L"  \"" + part_ + L"\"  ", false, S_OK},
      {assembly_ + L"<Large>", false, S_OK},
  };
  CComPtr<NameValueMap> empty = Map({});
  // The whole table runs through Open first and OpenWithOptions second, since both must apply the
  // same name checks.
  for (int method = 0; method < 2; ++method) {
    for (const Row& row : rows) {
      SCOPED_TRACE(QzText::ToUtf8(row.name) + (method ? " OpenWithOptions" : " Open"));
      CComBSTR name(row.name.c_str());
      CComPtr<Document> document;
      HRESULT hr = method ? docs_->OpenWithOptions(row.null ? nullptr : name.m_str, empty, VARIANT_FALSE, &document)
                          : docs_->Open(row.null ? nullptr : name.m_str, VARIANT_FALSE, &document);
      EXPECT_EQ(row.expected, hr);
      Events e = OpenEvents();
      // A refused name gives 0 events before and 0 after, an accepted one gives 1 and 1.
      EXPECT_EQ(SUCCEEDED(row.expected) ? 1 : 0, e.before);
      EXPECT_EQ(e.before, e.after);
      EXPECT_EQ(SUCCEEDED(row.expected), document != nullptr);
      QzControl::ClearAllLogs();
    }
    // Closes what the first pass opened, so that the second pass opens the files again and does
    // not merely find them.
    manager_->CloseAllDocuments();
  }
}

// The counterpart of the name checks: these calls pass them, so the event has been sent by the
// time they fail. However the call ends, the second event must follow and the scopes must be
// undone.
TEST_F(OpenFixture, EveryWayOutAfterTheEventIsBracketed) {
  const std::wstring uncached = Write("uncached.zaf", 2);  // never opened, so never cached
  const std::wstring notes = QzText::FromUtf8((folder_ / "notes.txt").string());  // no template takes it
  // The file has to exist, otherwise the name check would refuse it before the event. The
  // temporary stream is closed at the end of the statement, so the text is on disk before the
  // open.
  std::ofstream(folder_ / "notes.txt") << "not a document";
  struct Row {
    const char* name;
    // The call is stored as a function so that rows can mix Open and OpenWithOptions. It fills the
    // caller's pointer, which lets the loop check that failures leave it null.
    std::function<HRESULT(CComPtr<Document>&)> call;
    HRESULT expected;
  } rows[] = {
      {"Open invisible", [&](CComPtr<Document>& d) { return docs_->Open(CComBSTR(part_.c_str()), VARIANT_FALSE, &d); }, S_OK},
      {"Open visible", [&](CComPtr<Document>& d) { return docs_->Open(CComBSTR(assembly_.c_str()), VARIANT_TRUE, &d); }, S_OK},
      {"Open of a file no template takes",
       [&](CComPtr<Document>& d) { return docs_->Open(CComBSTR(notes.c_str()), VARIANT_TRUE, &d); }, E_FAIL},
      {"OpenWithOptions of a file no template takes",
       [&](CComPtr<Document>& d) { return docs_->OpenWithOptions(CComBSTR(notes.c_str()), Map({}), VARIANT_TRUE, &d); },
       E_FAIL},
      {"Open of a model state the file lacks",
       [&](CComPtr<Document>& d) { return docs_->Open(CComBSTR((assembly_ + L"<Small>").c_str()), VARIANT_FALSE, &d); },
       E_FAIL},
      {"unknown option",
       [&](CComPtr<Document>& d) {
         // An option name that is not known fails with E_INVALIDARG, the same code as a bad file
         // name, but here the pair of events is expected.
         return docs_->OpenWithOptions(CComBSTR(part_.c_str()), Map({{L"Bogus", CComVariant(true)}}), VARIANT_TRUE, &d);
       },
       E_INVALIDARG},
      {"design view the file lacks",
       [&](CComPtr<Document>& d) {
         return docs_->OpenWithOptions(CComBSTR(assembly_.c_str()),
                                       Map({{L"DesignViewRepresentation", CComVariant(L"Side")}}), VARIANT_TRUE, &d);
       },
       E_INVALIDARG},
      {"model state the file lacks",
       [&](CComPtr<Document>& d) {
         return docs_->OpenWithOptions(CComBSTR(assembly_.c_str()), Map({{L"ModelState", CComVariant(L"Small")}}),
                                       VARIANT_TRUE, &d);
       },
       E_INVALIDARG},
      {"light-weight mode for a file the scene cache does not hold",
       [&](CComPtr<Document>& d) {
         return docs_->OpenWithOptions(CComBSTR(uncached.c_str()), Map({{L"LightWeightMode", CComVariant(true)}}),
                                       VARIANT_TRUE, &d);
       },
       E_INVALIDARG},
      {"OpenWithOptions with a model state",
       [&](CComPtr<Document>& d) {
         // The state is asked for as "large" while the file has "Large"; the difference in letter
         // case must not refuse it.
         return docs_->OpenWithOptions(CComBSTR(assembly_.c_str()), Map({{L"ModelState", CComVariant(L"large")}}),
                                       VARIANT_FALSE, &d);
       },
       S_OK},
  };
  for (Row& row : rows) {
    SCOPED_TRACE(row.name);
    CComPtr<Document> document;
    EXPECT_EQ(row.expected, row.call(document));
    EXPECT_EQ(SUCCEEDED(row.expected), document != nullptr);
    if (FAILED(row.expected)) {
      // A failure must not leave a half-opened document behind, which the next row would otherwise
      // find already open.
      EXPECT_TRUE(manager_->OpenDocuments().empty());  // nothing opened
    }
    EXPECT_EQ(nullptr, SVxApp::Get()->GetCurrentFileOptions());
    ExpectBracketed(row.name);
    // The API pointer goes before the documents are closed, so that nothing from this row keeps a
    // document alive into the next.
    document.Release();
    manager_->CloseAllDocuments();
  }
}

TEST_F(OpenFixture, OpenOfAnAssemblyPutsTheCurrentOptionsBack) {
  // The check afterwards compares shared pointers, so it demands this very object back and not one
  // with equal contents.
  auto before = std::make_shared<FWxOpenFileOptions>();
  SVxApp::Get()->SetCurrentFileOptions(before);
  CComPtr<Document> document;
  ASSERT_EQ(S_OK, docs_->Open(CComBSTR(assembly_.c_str()), VARIANT_TRUE, &document));
  EXPECT_EQ(before, SVxApp::Get()->GetCurrentFileOptions());
  // The assembly opened with the defaults.
  FWxSceneDoc* scene = SceneOf(document);
  ASSERT_NE(nullptr, scene);
  // The cast succeeds only for the option class meant for parts and assemblies, so a non-null
  // result also proves which kind of options the document was opened with.
  auto* opened = dynamic_cast<const FWxPartAssemblyFileOptions*>(scene->OpenedWith().get());
  ASSERT_NE(nullptr, opened);
  EXPECT_EQ(L"Master", opened->GetDesignView());
  EXPECT_EQ(L"[Primary]", opened->GetAlternateRep());
  EXPECT_EQ(1, opened->OpenVersionOption);
  document.Release();
  manager_->CloseAllDocuments();
  // Any other file: the options end up empty.
  ASSERT_EQ(S_OK, docs_->Open(CComBSTR(part_.c_str()), VARIANT_TRUE, &document));
  EXPECT_EQ(nullptr, SVxApp::Get()->GetCurrentFileOptions());
}

// The opens and CloseAll suspend transcripting only while API changes are not transcribed, so the
// changes that run inside them are recorded with the default setting.
TEST_F(OpenFixture, TranscriptingIsSuspendedOnlyWhenApiChangesAreNotTranscribed) {
  // Each way is one call that must enter the suspending scope once and leave it once, whatever the
  // setting.
  struct Way {
    const char* name;
    std::function<HRESULT()> call;
  } ways[] = {
      {"Open", [&] {
         CComPtr<Document> document;
         return docs_->Open(CComBSTR(part_.c_str()), VARIANT_FALSE, &document);
       }},
      {"OpenWithOptions", [&] {
         CComPtr<Document> document;
         return docs_->OpenWithOptions(CComBSTR(part_.c_str()), Map({}), VARIANT_FALSE, &document);
       }},
      {"CloseAll", [&] { return docs_->CloseAll(VARIANT_FALSE); }},
  };
  // CloseAll comes last in the table, so it has the part opened by the two calls before it to work
  // on.
  for (bool transcribed : {true, false}) {
    QzMisc::TranscriptAPI(transcribed);
    for (const Way& way : ways) {
      SCOPED_TRACE(std::string(way.name) + (transcribed ? ", transcribed" : ", not transcribed"));
      QzControl::ClearAllLogs();
      EXPECT_EQ(S_OK, way.call());
      const auto log = QzControl::LogEntries("framework.open");
      // The scope is entered in both cases and the number in the log says whether it suspends: 0
      // while API changes are transcribed, 1 while they are not. Counting whole entries also
      // catches a scope entered twice.
      const std::string entered = std::string("FWxSuspendTranscripting enter ") + (transcribed ? "0" : "1");
      EXPECT_EQ(1, std::count(log.begin(), log.end(), entered));
      EXPECT_EQ(1, std::count(log.begin(), log.end(), std::string("FWxSuspendTranscripting exit")));
      EXPECT_FALSE(FWxSuspendTranscripting::IsSuspended());
    }
    manager_->CloseAllDocuments();
  }
  // The setting belongs to the process, so the default is put back for the tests that follow.
  QzMisc::TranscriptAPI(true);
}

TEST_F(OpenFixture, RoutesAndVisibility) {
  // The two counts tell the routes apart. A visible open leaves one view reference and no API
  // reference, an invisible open the reverse. In server mode Open gives 0 views and 1 API
  // reference even though visibility was asked for, while OpenWithOptions still gives the view.
  struct Row {
    const char* name;
    bool server;
    bool withOptions;
    VARIANT_BOOL visible;
    std::wstring file;
    ULONG views;
    ULONG apiRefs;
  } rows[] = {
      {"invisible part: the database route", false, false, VARIANT_FALSE, part_, 0, 1},
      {"visible part", false, false, VARIANT_TRUE, part_, 1, 0},
      {"server mode opens invisibly", true, false, VARIANT_TRUE, part_, 0, 1},
      {"server mode keeps OpenWithOptions visible", true, true, VARIANT_TRUE, part_, 1, 0},
      {"invisible with options", false, true, VARIANT_FALSE, part_, 0, 1},
      {"a model-state name: the document manager", false, false, VARIANT_FALSE, assembly_ + L"<Large>", 0, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    if (row.server) QzControl::SetSetting("UTxUtil.Server", "1");
    CComPtr<Document> document;
    CComBSTR name(row.file.c_str());
    // The calls of the previous row are dropped, because the check below looks at the first entry.
    client_context_.calls.clear();
    ASSERT_EQ(S_OK, row.withOptions ? docs_->OpenWithOptions(name, Map({}), row.visible, &document)
                                    : docs_->Open(name, row.visible, &document));
    FWxSceneDoc* scene = SceneOf(document);
    ASSERT_NE(nullptr, scene);
    EXPECT_EQ(row.views, scene->GetUFRxRep()->ViewRefCount());
    EXPECT_EQ(row.apiRefs, scene->GetUFRxRep()->ApiRefCount());
    // Taken from the expected views, not from the requested visibility, since the two differ for
    // Open in server mode.
    const bool opensVisibly = row.views > 0;
    EXPECT_EQ(opensVisibly, !client_context_.calls.empty() && client_context_.calls[0] == "BeforeApiDocumentOpen");
    // The pump runs only on visible opens and puts the flag back.
    EXPECT_FALSE(client_context_.pumping);
    // Cleared after each row, so that server mode does not carry over into the rows that test the
    // ordinary routes.
    QzControl::ClearSetting("UTxUtil.Server");
    document.Release();
    manager_->CloseAllDocuments();
  }
}

TEST_F(OpenFixture, TheOpenedDocumentTookTheOptions) {
  CComPtr<Document> document;
  // All three options name things the assembly file holds. The model state is given in capitals to
  // show that the document ends up with the file's own spelling, both in the scene document and in
  // the full document name.
  ASSERT_EQ(S_OK, docs_->OpenWithOptions(CComBSTR(assembly_.c_str()),
                                         Map({{L"ModelState", CComVariant(L"LARGE")},
                                              {L"DesignViewRepresentation", CComVariant(L"Exploded")},
                                              {L"PositionalRepresentation", CComVariant(L"Open")}}),
                                         VARIANT_TRUE, &document));
  FWxSceneDoc* scene = SceneOf(document);
  ASSERT_NE(nullptr, scene);
  EXPECT_EQ(L"Large", scene->ModelState());  // as the file writes it
  auto* opened = dynamic_cast<const FWxPartAssemblyFileOptions*>(scene->OpenedWith().get());
  ASSERT_NE(nullptr, opened);
  EXPECT_EQ(L"Exploded", opened->GetDesignView());
  EXPECT_EQ(L"Open", opened->GetPositionalVariation());
  CComBSTR full;
  ASSERT_EQ(S_OK, document->get_FullDocumentName(&full));
  EXPECT_EQ(assembly_ + L"<Large>", std::wstring(full.m_str));
  // The collection finds it by its file and by its model-state name.
  CComPtr<Document> again;
  // The document's full name ends in "<Large>", yet the bare file name must find it, because the
  // lookup compares model-state names by their file.
  ASSERT_EQ(S_OK, docs_->get_ItemByName(CComBSTR(assembly_.c_str()), &again));
  EXPECT_EQ(document.p, again.p);
}

// Light-weight mode needs the scene cache to hold the file as it is: an assembly once opened is
// cached, and a later write drops it from the cache.
TEST_F(OpenFixture, LightWeightModeNeedsTheFileInTheSceneCache) {
  CComPtr<Document> document;
  // The first open and close put the assembly into the scene cache; the document itself need not
  // stay open for light-weight mode to be accepted.
  ASSERT_EQ(S_OK, docs_->Open(CComBSTR(assembly_.c_str()), VARIANT_TRUE, &document));
  document.Release();
  manager_->CloseAllDocuments();
  ASSERT_EQ(S_OK, docs_->OpenWithOptions(CComBSTR(assembly_.c_str()), Map({{L"LightWeightMode", CComVariant(true)}}),
                                         VARIANT_TRUE, &document));
  FWxSceneDoc* scene = SceneOf(document);
  ASSERT_NE(nullptr, scene);
  auto* opened = dynamic_cast<const FWxPartAssemblyFileOptions*>(scene->OpenedWith().get());
  ASSERT_NE(nullptr, opened);
  EXPECT_TRUE(opened->GetOpenInLWMode());
  document.Release();
  manager_->CloseAllDocuments();

  const std::filesystem::path file = folder_ / "frame.zaf";
  // Moving the write time forward is enough to make the cached copy count as outdated, even though
  // the contents are the same. Ten seconds is a step that a file system with a coarse clock still
  // registers.
  std::filesystem::last_write_time(file, std::filesystem::last_write_time(file) + std::chrono::seconds(10));
  EXPECT_EQ(E_INVALIDARG, docs_->OpenWithOptions(CComBSTR(assembly_.c_str()),
                                                 Map({{L"LightWeightMode", CComVariant(true)}}), VARIANT_TRUE, &document));
  EXPECT_TRUE(manager_->OpenDocuments().empty());
}

// A message waiting before a visible open is dispatched inside it: its API call runs with the open
// under way and the client context pumping.
struct PumpProbe {
  Documents* docs = nullptr;
  RecordingClientContext* client = nullptr;
  int calls = 0;
  ULONG depth = 0;
  bool pumping = false;
  LONG count = -1;
};
// Global because the window procedure is a plain callback and receives no pointer to the test.
PumpProbe g_probe;

LRESULT CALLBACK ProbeProc(HWND, UINT message, WPARAM, LPARAM) {
  if (message != WM_APP) return 0;
  ++g_probe.calls;
  // Reads the state of the open from inside it, then makes an ordinary API call, which must work
  // while the open is still under way.
  g_probe.depth = CQzDocuments::ApiOpenDepth();
  g_probe.pumping = g_probe.client->pumping;
  g_probe.docs->get_Count(&g_probe.count);
  return 0;
}

TEST_F(OpenFixture, AMessagePostedBeforeAVisibleOpenRunsInsideIt) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = ProbeProc;
  wc.lpszClassName = L"QzOpenProbe";
  ASSERT_NE(0, RegisterClassW(&wc));
  // A message-only window: it has no place on the screen and exists to receive the posted message.
  HWND probe = CreateWindowExW(0, L"QzOpenProbe", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  ASSERT_NE(nullptr, probe);
  // Gives just the two pointers; the other members keep the defaults of the struct.
  g_probe = PumpProbe{docs_, &client_context_};
  struct Row {
    const char* name;
    bool withOptions;
    VARIANT_BOOL visible;
    int calls;
  } rows[] = {{"Open visible", false, VARIANT_TRUE, 1},
              {"OpenWithOptions visible", true, VARIANT_TRUE, 1},
              {"Open invisible: the database route never pumps", false, VARIANT_FALSE, 0},
              {"OpenWithOptions invisible", true, VARIANT_FALSE, 0}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    g_probe.calls = 0;
    g_probe.count = -1;
    // Posted and not sent, so it waits in the queue until something pumps messages. Only a visible
    // open does, hence one call for the visible rows and none for the invisible ones.
    ASSERT_TRUE(PostMessageW(probe, WM_APP, 0, 0));
    CComPtr<Document> document;
    CComBSTR name(part_.c_str());
    ASSERT_EQ(S_OK, row.withOptions ? docs_->OpenWithOptions(name, Map({}), row.visible, &document)
                                    : docs_->Open(name, row.visible, &document));
    EXPECT_EQ(row.calls, g_probe.calls);
    if (row.calls) {
      EXPECT_EQ(1u, g_probe.depth);
      EXPECT_TRUE(g_probe.pumping);
      EXPECT_EQ(1, g_probe.count);  // the document is open by then
      EXPECT_FALSE(client_context_.pumping);
    }
    MSG m;
    // Takes out messages that were not handled without dispatching them. In an invisible row the
    // posted message is still waiting, and without this it would be delivered inside a later
    // visible open and spoil its count.
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
    }
    document.Release();
    manager_->CloseAllDocuments();
  }
  DestroyWindow(probe);
  UnregisterClassW(L"QzOpenProbe", nullptr);
}

// A protected 2D-format file holds a PBKDF2 verifier; the support checks the password against it.
RSePasswordVerifier VerifierFor(const std::string& password) {
  // Libgcrypt requires this call before its other functions, because it initialises the library.
  EXPECT_NE(nullptr, gcry_check_version(nullptr));
  RSePasswordVerifier verifier;
  verifier.salt = {0x51, 0x0e, 0x27, 0x9a, 0x44, 0xd1, 0x6b, 0x03, 0xf2, 0x88, 0x1c, 0x5d, 0x90, 0x3a, 0xe7, 0x62};
  verifier.iterations = 1000;
  // 32 bytes is the length of a SHA-256 result; the derivation fills as many bytes as the vector
  // holds, so the size has to be set first.
  verifier.key.resize(32);
  EXPECT_EQ(0u, gcry_kdf_derive(password.data(), password.size(), GCRY_KDF_PBKDF2, GCRY_MD_SHA256,
                                verifier.salt.data(), verifier.salt.size(), verifier.iterations, verifier.key.size(),
                                verifier.key.data()));
  return verifier;
}

// The keys a document file adds for units and 2D-format files: written and read back, and refused
// with ERROR_FILE_CORRUPT where they do not fit.
TEST_F(OpenFixture, LengthUnitAndTwoDimensionalKeys) {
  // Sets every key the test is about, then compares each one after reading the file back, so a key
  // that is written but not read cannot pass.
  RSeDocumentRecord written;
  written.documentType = 4;
  written.lengthUnit = L"in";
  written.foreign = true;
  written.passwordVerifier = VerifierFor("x");
  const std::wstring sheet = QzText::FromUtf8((folder_ / "sheet.gzd").string());
  ASSERT_EQ(S_OK, RSeDocumentFile::Write(sheet, written));
  RSeDocumentRecord read;
  ASSERT_EQ(S_OK, RSeDocumentFile::Read(sheet, read));
  EXPECT_EQ(4, read.documentType);
  EXPECT_EQ(L"in", read.lengthUnit);
  EXPECT_TRUE(read.foreign);
  EXPECT_EQ(written.passwordVerifier.salt, read.passwordVerifier.salt);
  EXPECT_EQ(written.passwordVerifier.key, read.passwordVerifier.key);
  EXPECT_EQ(written.passwordVerifier.iterations, read.passwordVerifier.iterations);

  // The text stops right after "documentType": so that a row supplies the number itself, including
  // numbers the writer could not produce.
  const std::string head = R"({"format": "talmaris-document", "formatVersion": 1, "documentType": )";
  // Begins with a comma and leaves the object open, so a row can append more keys and must add the
  // closing brace.
  const std::string ids = R"(, "identity": "{5E4B6D0A-1C2B-4F3D-9E8A-7B6C5D4E3F21}", "savedBy": 1,
      "applicationClassIds": ["{00000000-0000-0000-0000-000000000000}", "{00000000-0000-0000-0000-000000000000}"])";
  // The large numbers are chosen for what they would become in 32 bits. 4294967297 is 2^32 + 1 and
  // -4294967295 is 1 - 2^32; both would be cut to 1, a valid type. 4294967296 iterations would be
  // cut to 0. A wrong format version gives ERROR_BAD_FORMAT, whereas a damaged key gives
  // ERROR_FILE_CORRUPT.
  struct Row {
    const char* name;
    const char* file;
    std::string text;
    HRESULT expected;
  } rows[] = {
      {"a length unit the table lacks", "a.zpf", head + "1" + ids + R"(, "lengthUnit": "yard"})",
       HRESULT_FROM_WIN32(ERROR_FILE_CORRUPT)},
      {"a length unit of another kind", "b.zpf", head + "1" + ids + R"(, "lengthUnit": 10})",
       HRESULT_FROM_WIN32(ERROR_FILE_CORRUPT)},
      {"foreign on a part", "c.zpf", head + "1" + ids + R"(, "foreign": true})", HRESULT_FROM_WIN32(ERROR_FILE_CORRUPT)},
      {"a verifier with odd hex", "d.gzd",
       head + "4" + ids + R"(, "passwordVerifier": {"salt": "abc", "iterations": 5, "key": "00"}})",
       HRESULT_FROM_WIN32(ERROR_FILE_CORRUPT)},
      {"a verifier of no iterations", "e.gzd",
       head + "4" + ids + R"(, "passwordVerifier": {"salt": "ab", "iterations": 0, "key": "00"}})",
       HRESULT_FROM_WIN32(ERROR_FILE_CORRUPT)},
      {"a plain 2D-format file", "f.gzd", head + "4" + ids + "}", S_OK},
      // Numbers too large for their field are refused, never narrowed into another value.
      {"a type of 2^32 + 1", "g.zpf", head + "4294967297" + ids + "}", HRESULT_FROM_WIN32(ERROR_FILE_CORRUPT)},
      {"a negative type beyond 32 bits", "h.zpf", head + "-4294967295" + ids + "}",
       HRESULT_FROM_WIN32(ERROR_FILE_CORRUPT)},
      {"a format version of 2^32 + 1", "i.zpf",
       R"({"format": "talmaris-document", "formatVersion": 4294967297, "documentType": 1)" + ids + "}",
       HRESULT_FROM_WIN32(ERROR_BAD_FORMAT)},
      {"iterations beyond 32 bits", "j.gzd",
       head + "4" + ids + R"(, "passwordVerifier": {"salt": "ab", "iterations": 4294967296, "key": "00"}})",
       HRESULT_FROM_WIN32(ERROR_FILE_CORRUPT)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The stream is a temporary and closes at the end of the line, so the reader finds the
    // complete text.
    std::ofstream(folder_ / row.file) << row.text;
    RSeDocumentRecord record;
    EXPECT_EQ(row.expected, RSeDocumentFile::Read(QzText::FromUtf8((folder_ / row.file).string()), record));
  }
}

// What is not a readable file is refused without throwing: a folder named like a document, a path
// with a NUL inside (the file named before the NUL exists), a missing file; Open refuses them too.
TEST_F(OpenFixture, AFolderOrANameWithANulIsNoDocument) {
  std::filesystem::create_directories(folder_ / "folder.zpf");
  const std::wstring folder = QzText::FromUtf8((folder_ / "folder.zpf").string());
  // The NUL has to be added as a string of length 1, since a literal would end at it. Cut at the
  // NUL, the name would be that of the existing part, and the open would wrongly succeed.
  const std::wstring cut = part_ + std::wstring(1, L'\0') + L".zaf";
  // The reader reports a different code for each case, while for Open and OpenWithOptions the test
  // asks only that they fail and give no document.
  struct Row {
    const char* name;
    std::wstring path;
    HRESULT read;
  } rows[] = {
      {"a folder", folder, HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED)},
      {"a NUL inside the name", cut, HRESULT_FROM_WIN32(ERROR_INVALID_NAME)},
      {"a missing file", part_ + L".missing.zpf", HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    RSeDocumentRecord record;
    EXPECT_EQ(row.read, RSeDocumentFile::Read(row.path, record));
    for (VARIANT_BOOL visible : {VARIANT_FALSE, VARIANT_TRUE}) {
      CComPtr<Document> document;
      // Built from pointer and length so that the NUL and what follows it stay in the BSTR; the
      // constructor that takes only a pointer would stop at the NUL.
      CComBSTR name(static_cast<int>(row.path.size()), row.path.data());
      EXPECT_TRUE(FAILED(docs_->Open(name, visible, &document)));
      EXPECT_EQ(nullptr, document.p);
      CComPtr<Document> withOptions;
      EXPECT_TRUE(FAILED(docs_->OpenWithOptions(name, Map({}), visible, &withOptions)));
      EXPECT_EQ(nullptr, withOptions.p);
    }
    EXPECT_TRUE(manager_->OpenDocuments().empty());
  }
}

// Files the database refuses, and its exception by code: the database route maps the code after
// closing what nothing references (CloseAll of the unreferenced); the interactive route gives no
// document. Every call is bracketed and leaves nothing open.
TEST_F(OpenFixture, RefusedFilesAndDatabaseExceptions) {
  const std::wstring damaged = QzText::FromUtf8((folder_ / "broken.zpf").string());
  // The JSON breaks off after the first key, so the file exists and passes the name check but
  // cannot be parsed.
  std::ofstream(folder_ / "broken.zpf") << "{\"format\": \"talmaris-document\", ";
  const std::wstring newer = QzText::FromUtf8((folder_ / "newer.zpf").string());
  std::ofstream(folder_ / "newer.zpf") << R"({"format": "talmaris-document", "formatVersion": 2, "documentType": 1})";
  // An assembly's content under a part's name.
  const std::wstring contradicting = QzText::FromUtf8((folder_ / "swapped.zpf").string());
  // The type inside the file says assembly and the extension says part, so neither the name nor
  // the JSON is wrong on its own.
  std::filesystem::copy_file(folder_ / "frame.zaf", folder_ / "swapped.zpf");
  // The same file can give different codes by route: a newer format version is E_UNEXPECTED when
  // opened invisibly through the database and E_FAIL when opened visibly. The last two rows open a
  // good file and let the database throw, which shows that only certain exception codes map to
  // E_FAIL and others to E_UNEXPECTED.
  struct Row {
    const char* name;
    std::wstring file;
    VARIANT_BOOL visible;
    int32_t fault;  // armed on UFRxRep::Open; 0 for none
    HRESULT expected;
    bool closesUnreferenced;
  } rows[] = {
      {"damaged file, database route", damaged, VARIANT_FALSE, 0, E_FAIL, true},
      {"unknown format version, database route", newer, VARIANT_FALSE, 0, E_UNEXPECTED, true},
      {"damaged file, interactive route", damaged, VARIANT_TRUE, 0, E_FAIL, false},
      {"unknown format version, interactive route", newer, VARIANT_TRUE, 0, E_FAIL, false},
      {"type contradicting the extension, database route", contradicting, VARIANT_FALSE, 0, E_UNEXPECTED, true},
      {"type contradicting the extension, interactive route", contradicting, VARIANT_TRUE, 0, E_FAIL, false},
      {"exception 0xE04BA376", part_, VARIANT_FALSE, static_cast<int32_t>(0xE04BA376), E_FAIL, true},
      {"any other exception code", part_, VARIANT_FALSE, static_cast<int32_t>(E_OUTOFMEMORY), E_UNEXPECTED, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Arms one failure of the database open with the given code, before the call that is meant to
    // meet it.
    if (row.fault) QzControl::FailNext("UFRxRep::Open", 1, row.fault);
    client_context_.calls.clear();
    CComPtr<Document> document;
    EXPECT_EQ(row.expected, docs_->Open(CComBSTR(row.file.c_str()), row.visible, &document));
    EXPECT_EQ(nullptr, document.p);
    EXPECT_TRUE(manager_->OpenDocuments().empty());
    // The callback marks the clean-up after a database exception, so it has to appear on the
    // database route and stay away on the interactive one.
    EXPECT_EQ(row.closesUnreferenced, std::find(client_context_.calls.begin(), client_context_.calls.end(),
                                                "AfterCloseUnreferenced") != client_context_.calls.end());
    EXPECT_EQ(nullptr, SVxApp::Get()->GetCurrentFileOptions());
    ExpectBracketed(row.name);
    // Removes a fault that was not used up, so that it cannot strike the next row or the good open
    // after the loop.
    QzControl::ResetFaults();
  }
  // The same file opens once it is whole again.
  CComPtr<Document> document;
  EXPECT_EQ(S_OK, docs_->Open(CComBSTR(part_.c_str()), VARIANT_FALSE, &document));
}

// The failure comes late, after the representation and its document exist, so the open has to take
// back what it built without touching the part that was open before.
TEST_F(OpenFixture, ARepresentationDefunctAfterActivationOpensNothing) {
  CComPtr<Document> shown;
  ASSERT_EQ(S_OK, docs_->Open(CComBSTR(part_.c_str()), VARIANT_TRUE, &shown));
  QzControl::ClearAllLogs();
  // Counted with the part already open and before the failing call, so an equal number afterwards
  // means the assembly's representation is gone.
  const int64_t reps = QzControl::Live("objectdb.reps");
  QzControl::FailNext("UFRxRep::Struct_Activate", 1, 0);
  CComPtr<Document> document;
  EXPECT_EQ(E_FAIL, docs_->Open(CComBSTR(assembly_.c_str()), VARIANT_FALSE, &document));
  EXPECT_EQ(nullptr, document.p);
  // The half-opened assembly is swept away with its representation; the shown part stays.
  ASSERT_EQ(1u, manager_->OpenDocuments().size());
  EXPECT_EQ(part_, manager_->OpenDocuments()[0]->GetPathName());
  EXPECT_EQ(reps, QzControl::Live("objectdb.reps"));
  ExpectBracketed("defunct after activation");
  // With the fault removed the same file must open, which shows that the failed attempt left
  // nothing behind to block it.
  QzControl::ResetFaults();
  EXPECT_EQ(S_OK, docs_->Open(CComBSTR(assembly_.c_str()), VARIANT_FALSE, &document));
}

// Stands in front of a document's API object and notes what the document looked like while
// it was asked for Document.
struct QueryProbe : IUnknown {
  FWxSceneDoc* scene = nullptr;
  IUnknown* real = nullptr;
  std::vector<bool> autoDeleteSeen;
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    // Noted before the query is forwarded, and just for the Document interface; queries for other
    // interfaces would add entries that the test does not expect.
    if (riid == IID_Document) autoDeleteSeen.push_back(scene->GetAutoDelete());
    return real->QueryInterface(riid, ppv);
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
};

TEST_F(OpenFixture, TheDocumentCannotDeleteItselfWhileAskedForItsApiObject) {
  CComPtr<Document> shown;
  ASSERT_EQ(S_OK, docs_->Open(CComBSTR(part_.c_str()), VARIANT_TRUE, &shown));
  FWxSceneDoc* scene = SceneOf(shown);
  ASSERT_NE(nullptr, scene);
  QueryProbe probe;
  probe.scene = scene;
  // Kept before the probe takes its place, both for forwarding and for putting it back afterwards.
  probe.real = scene->GetOuterUnknown();
  for (bool autoDelete : {true, false}) {
    SCOPED_TRACE(autoDelete ? "auto-delete on" : "auto-delete off");
    probe.autoDeleteSeen.clear();
    scene->SetAutoDelete(autoDelete);
    scene->SetControllingUnknown(&probe);
    // Opening the shown file again hands back its document through the query.
    CComPtr<Document> again;
    // The part is already shown, so this open creates nothing and comes down to finding the
    // document and asking it for its interface, which is the moment the probe watches.
    EXPECT_EQ(S_OK, docs_->Open(CComBSTR(part_.c_str()), VARIANT_TRUE, &again));
    // The real object is put back before the checks, since IsEqualObject and later calls should
    // not go through the probe.
    scene->SetOuterUnknown(probe.real);
    // One entry that reads false: the document was asked exactly once, with auto-delete off, even
    // when it had been on. The next check shows that the flag went back to its earlier value.
    EXPECT_EQ(std::vector<bool>{false}, probe.autoDeleteSeen);
    EXPECT_EQ(autoDelete, scene->GetAutoDelete());
    EXPECT_TRUE(again.IsEqualObject(shown));
  }
  scene->SetAutoDelete(false);
}

// With auto-delete on, the document's life hangs on its external reference count. The added
// reference is given back first and changes nothing; the second release drops the last one, and
// the manager's list becomes empty.
TEST_F(OpenFixture, AnAutoDeleteDocumentClosesItselfOnItsFinalRelease) {
  FWxSceneDoc* scene = nullptr;
  ASSERT_EQ(S_OK, manager_->OpenDocument(part_, &scene));
  // Taken while the document is open, so the count must be lower by exactly one when it has closed
  // itself.
  const int64_t documents = QzControl::Live("framework.documents");
  scene->SetAutoDelete(true);
  scene->ExternalAddRef();
  scene->ExternalRelease();
  EXPECT_EQ(1u, manager_->OpenDocuments().size());
  scene->ExternalRelease();
  EXPECT_TRUE(manager_->OpenDocuments().empty());
  EXPECT_EQ(documents - 1, QzControl::Live("framework.documents"));

  // Closing one releases its count on the way without closing it twice.
  ASSERT_EQ(S_OK, manager_->OpenDocument(assembly_, &scene));
  // With the flag on, an explicit close also drops the external count to its end, and that must
  // not start a second close from within the first.
  scene->SetAutoDelete(true);
  QzControl::ClearLog("framework");
  EXPECT_EQ(S_OK, manager_->CloseDocument(scene));
  const auto log = QzControl::LogEntries("framework");
  // A result of 0 from rfind limited to position 0 means the entry begins with "close ", so
  // entries that mention it further on are not counted.
  EXPECT_EQ(1, std::count_if(log.begin(), log.end(), [](const std::string& e) { return e.rfind("close ", 0) == 0; }));
  EXPECT_TRUE(manager_->OpenDocuments().empty());
}

UFRxRep* g_openedMember = nullptr;
// Stands in for the opener of the database route and hands out the prepared member whatever path
// is asked for. It adds a reference because the caller receives one of its own; the member comes
// through a global, as the test passes a plain function.
UFRxRep* OpenTheMember(const std::wstring&) {
  g_openedMember->AddRef();
  return g_openedMember;
}

TEST_F(OpenFixture, AModelStateMemberOpensThroughItsFactory) {
  // The database route meets a member: the open goes on with its factory, which records it.
  UFRxRep* factory = UFRxRep::Create(2, assembly_);
  UFRxRep* member = UFRxRep::CreateLODMember(factory, L"Large");
  g_openedMember = member;
  UFRxRep::SetOpener(OpenTheMember);
  {
    CComPtr<Document> document;
    ASSERT_EQ(S_OK, docs_->Open(CComBSTR(assembly_.c_str()), VARIANT_FALSE, &document));
    CComPtr<IUnknown> identity;
    document->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity));
    // The document that comes back belongs to the factory, although the opener returned the
    // member. The API reference and the activation must also be on the factory, while the member
    // stays untouched apart from being the last active one.
    EXPECT_EQ(factory->GetContainer(), identity.p);
    EXPECT_EQ(member->RepID(), factory->RecordedMemberRepID());
    EXPECT_EQ(1u, factory->ApiRefCount());
    EXPECT_EQ(0u, member->ApiRefCount());
    EXPECT_TRUE(factory->IsActivated());
    EXPECT_FALSE(member->IsActivated());
    EXPECT_EQ(member, member->Document()->LastActiveLODRep());
    ExpectBracketed("member through its factory");
  }
  // The open left an API reference on the factory that nobody else gives back here; the test's own
  // two references follow, member before factory.
  factory->ReleaseApiRef();
  member->Release();
  factory->Release();
  g_openedMember = nullptr;
}

TEST(ModelStateUtil, OnlyAMemberOfTheNamedStateOpensFromItsFactory) {
  UFRxRep* factory = UFRxRep::Create(2, L"/ms/frame.zaf");
  UFRxRep* member = UFRxRep::CreateLODMember(factory, L"Large");
  // A member opens from its factory when the path names no state or names the member's own state
  // in any letter case. If the path names another state the answer is null, and so it is for a
  // representation that is no member.
  struct Row {
    const char* name;
    UFRxRep* rep;
    const wchar_t* path;
    bool fromFactory;
  } rows[] = {
      {"no member", factory, L"/ms/frame.zaf", false},
      {"member, name without a state", member, L"/ms/frame.zaf", true},
      {"member, its state in other case", member, L"/ms/frame.zaf<LARGE>", true},
      {"member, another state", member, L"/ms/frame.zaf<Small>", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    UFRxRep* found = QzModelStateUtil::GetOpenFromFactory(row.rep, UTxPath(row.path, UTxPath::kInputName));
    EXPECT_EQ(row.fromFactory ? factory : nullptr, found);
    // A representation that is found comes with a reference for the caller, which has to be given
    // back.
    if (found) found->Release();
  }
  // A representation of another factory clears the record rather than naming a stranger.
  UFRxRep* other = UFRxRep::Create(2, L"/ms/other.zaf");
  UFRxRep* stranger = UFRxRep::CreateLODMember(other, L"Large");
  // The record is set to a proper member first, so that the 0 after the second call shows a record
  // being cleared and not one that was empty all along.
  QzModelStateUtil::SetFactoryModelState(factory, member);
  EXPECT_EQ(member->RepID(), factory->RecordedMemberRepID());
  QzModelStateUtil::SetFactoryModelState(factory, stranger);
  EXPECT_EQ(0u, factory->RecordedMemberRepID());
  stranger->Release();
  other->Release();
  member->Release();
  factory->Release();
}

TEST_F(OpenFixture, OpenWithOptionsRecordsTheModelStateOnTheFactory) {
  CComPtr<Document> first;
  ASSERT_EQ(S_OK, docs_->Open(CComBSTR(assembly_.c_str()), VARIANT_FALSE, &first));
  ASSERT_EQ(1u, manager_->OpenDocuments().size());
  // The document is open already, so the opens in the loop meet this same representation and can
  // leave their record on it.
  UFRxRep* factory = manager_->OpenDocuments()[0]->GetUFRxRep();
  UFRxRep* member = UFRxRep::CreateLODMember(factory, L"Large");
  // The rows alternate between a member's id and 0, so each has to change what the row before
  // recorded; a call that left the record alone would fail. An absent key and the name of the
  // master both lead to 0.
  struct Row {
    const char* name;
    const wchar_t* modelState;  // null: no key
    ULONG expected;
  } rows[] = {
      {"named model state, other letter case", L"LARGE", member->RepID()},
      {"no model state", nullptr, 0},
      {"named model state", L"Large", member->RepID()},
      {"the master", L"[Primary]", 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    CComPtr<NameValueMap> options =
        row.modelState ? Map({{L"ModelState", CComVariant(row.modelState)}}) : Map({});
    CComPtr<Document> document;
    EXPECT_EQ(S_OK, docs_->OpenWithOptions(CComBSTR(assembly_.c_str()), options, VARIANT_FALSE, &document));
    EXPECT_EQ(row.expected, factory->RecordedMemberRepID());
  }
  member->Release();
}

TEST_F(OpenFixture, AProtected2DFileOpensWithItsPasswordOnly) {
  const std::wstring sheet = Write("plan.gzd", 4, [](RSeDocumentRecord& r) { r.passwordVerifier = VerifierFor("Tr3ll-Haven"); });
  // Opens the sheet with the password as an option. The document is passed in by the caller, so
  // the same pointer shows whether a failed attempt stayed null.
  auto withPassword = [&](const wchar_t* password, CComPtr<Document>& document) {
    return docs_->OpenWithOptions(CComBSTR(sheet.c_str()), Map({{L"Password", CComVariant(password)}}), VARIANT_TRUE,
                                  &document);
  };
  CComPtr<Document> document;
  // The wrong password differs from the right one in letter case alone, so it fails only if the
  // comparison is exact. An empty password and a missing one must fail in the same way.
  EXPECT_EQ(E_FAIL, withPassword(L"tr3ll-haven", document));
  EXPECT_EQ(E_FAIL, withPassword(L"", document));
  EXPECT_EQ(E_FAIL, docs_->Open(CComBSTR(sheet.c_str()), VARIANT_TRUE, &document));  // no password at all
  EXPECT_TRUE(manager_->OpenDocuments().empty());
  ASSERT_EQ(S_OK, withPassword(L"Tr3ll-Haven", document));
  document.Release();
  // The sheet is closed completely, so the next open has to check the password again and cannot
  // find the document already open.
  manager_->CloseAllDocuments();
  // The accepted password served that one open.
  EXPECT_EQ(E_FAIL, docs_->Open(CComBSTR(sheet.c_str()), VARIANT_TRUE, &document));
  // Goes through the log channels an open writes to and looks for part of the password in both
  // spellings used above; neither the accepted nor the refused one may be written down.
  for (const char* channel : {"brevio", "framework", "objectdb", "documents", "RSeNotifier", "options"})
    for (const std::string& entry : QzControl::LogEntries(channel)) {
      EXPECT_EQ(std::string::npos, entry.find("Tr3ll")) << channel << ": " << entry;
      EXPECT_EQ(std::string::npos, entry.find("tr3ll")) << channel << ": " << entry;
    }
  std::ifstream file(folder_ / "plan.gzd");
  // Reads the whole file as text, to show that the verifier was stored without the password it was
  // derived from.
  const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  EXPECT_EQ(std::string::npos, text.find("r3ll"));
}

// "LoadAllReferences" loads the database of every representation the opened document references,
// directly or through another; without it they wait until asked.
TEST_F(OpenFixture, LoadAllReferencesLoadsTheReferencedDatabases) {
  // Builds a chain: top refers to sub and sub to the washer. Opening top thus has one direct and
  // one indirect reference to account for.
  const std::wstring washer = Write("washer.zpf", 1);
  const std::wstring sub = Write("sub.zaf", 2, [](RSeDocumentRecord& r) { r.references = {{L"washer.zpf", {}}}; });
  const std::wstring top = Write("top.zaf", 2, [](RSeDocumentRecord& r) { r.references = {{L"sub.zaf", {}}}; });
  // Runs without loading first. The documents are closed after each round, so the second round
  // starts with databases that are not loaded.
  for (bool load : {false, true}) {
    SCOPED_TRACE(load ? "LoadAllReferences true" : "LoadAllReferences false");
    CComPtr<Document> document;
    ASSERT_EQ(S_OK, docs_->OpenWithOptions(CComBSTR(top.c_str()), Map({{L"LoadAllReferences", CComVariant(load)}}),
                                           VARIANT_FALSE, &document));
    FWxSceneDoc* scene = SceneOf(document);
    ASSERT_NE(nullptr, scene);
    // The opened document's own database is loaded in either case; the option concerns only the
    // ones it refers to.
    EXPECT_TRUE(scene->GetUFRxRep()->IsDatabaseLoaded());
    std::vector<UFRxRep*> refs;
    scene->GetUFRxRep()->RefdReps(true, true, false, refs);
    // Two entries, sub and washer, show that the indirect reference is included.
    ASSERT_EQ(2u, refs.size());
    for (UFRxRep* r : refs) {
      EXPECT_EQ(load, r->IsDatabaseLoaded()) << QzText::ToUtf8(r->FilePath());
      // Asked without loading, it stays as it is; load option 1 loads it.
      r->Database(0);
      EXPECT_EQ(load, r->IsDatabaseLoaded());
      r->Database(1);
      EXPECT_TRUE(r->IsDatabaseLoaded());
      // The list hands out each representation with a reference, so it is released here, before
      // the documents are closed.
      r->Release();
    }
    document.Release();
    manager_->CloseAllDocuments();
  }
}

// Both sheets are opened with visibility off and differ only in the foreign flag. The flagged one
// still gets a view reference, so for such a file the request for an invisible open is not
// followed.
TEST_F(OpenFixture, AnotherProductsGzdFileOpensWithAView) {
  const std::wstring sheet = Write("foreign.gzd", 4, [](RSeDocumentRecord& r) { r.foreign = true; });
  const std::wstring native = Write("native.gzd", 4);
  for (const auto& [file, views] : {std::pair{sheet, 1u}, std::pair{native, 0u}}) {
    CComPtr<Document> document;
    ASSERT_EQ(S_OK, docs_->Open(CComBSTR(file.c_str()), VARIANT_FALSE, &document));
    FWxSceneDoc* scene = SceneOf(document);
    ASSERT_NE(nullptr, scene);
    EXPECT_EQ(views, scene->GetUFRxRep()->ViewRefCount());
    document.Release();
    manager_->CloseAllDocuments();
  }
}

// An invisible open with options finishes the open: the assembly's service gets the scene document,
// and a part without a design view gets the master one (the file preferences' default kept).
TEST_F(OpenFixture, InvisibleOpensWithOptionsFinishTheOpen) {
  // The two names are loaded from the message table instead of being written out, so the test uses
  // the same text as the code it checks.
  const std::wstring noView = UTxUtil::LoadUTxMessage(UTxMessages::kNoParticularDesignView);
  const std::wstring master = UTxUtil::LoadUTxMessage(UTxMessages::kMasterDesignView);
  // Differs from the master view on purpose. If the open fell back on this default, the third row
  // would show "Front"; and if the open changed the preference to get its way, the check at the
  // end of each row would notice.
  FWxPreferences::GetFilePreferences()->defaultDesignViewName = L"Front";
  // Visible and invisible opens stand side by side because only the invisible ones finish here:
  // the assembly's service is attached when invisible and not when visible, and the part gets the
  // master view when invisible and an empty one when visible.
  struct Row {
    const char* name;
    std::wstring file;
    std::wstring view;  // empty: no DesignViewRepresentation key
    VARIANT_BOOL visible;
    bool attached;
    std::wstring activeView;
  } rows[] = {
      {"invisible assembly", assembly_, L"", VARIANT_FALSE, true, L""},
      {"visible assembly", assembly_, L"", VARIANT_TRUE, false, L""},
      {"invisible part asking for no particular view", part_, noView, VARIANT_FALSE, false, master},
      {"visible part asking for no particular view", part_, noView, VARIANT_TRUE, false, L""},
      {"invisible part with its own view", part_, L"Front", VARIANT_FALSE, false, L"Front"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<std::pair<const wchar_t*, CComVariant>> entries;
    // An empty view in the table means that the key is left out, which is not the same as passing
    // an empty name.
    if (!row.view.empty()) entries.push_back({L"DesignViewRepresentation", CComVariant(row.view.c_str())});
    CComPtr<Document> document;
    ASSERT_EQ(S_OK, docs_->OpenWithOptions(CComBSTR(row.file.c_str()), Map(entries), row.visible, &document));
    FWxSceneDoc* scene = SceneOf(document);
    ASSERT_NE(nullptr, scene);
    EXPECT_EQ(row.visible ? 0u : 1u, scene->GetUFRxRep()->ApiRefCount());
    if (row.file == assembly_) {
      // Gets from the interface to the implementing object, since the attached scene document is
      // not reachable through the API. A null result would mean the document is of another class.
      auto* assembly = dynamic_cast<CQzAssyDocument*>(XUnknown::FromInterface(document));
      ASSERT_NE(nullptr, assembly);
      EXPECT_EQ(row.attached ? scene : nullptr, assembly->AttachedSceneDocument());
    } else {
      // Makes sure that the check of the active view below really runs for a part, as it is
      // skipped when there is no view manager.
      ASSERT_NE(nullptr, scene->GetDesignViewManagerRef());
    }
    if (FWxDesignViewManager* views = scene->GetDesignViewManagerRef()) {
      EXPECT_EQ(row.activeView, views->ActiveDesignView());
    }
    EXPECT_EQ(L"Front", FWxPreferences::GetFilePreferences()->defaultDesignViewName);
    document.Release();
    manager_->CloseAllDocuments();
  }
}

// A newer release's file opens only inside FWxAllowFutureFiles, which the document manager route
// makes and the database route does not; two releases ahead it does not open at all. The supported
// files list hears of each database-route open.
class RecordingSupportedFiles : public IFxUFRxSupportedFiles {
 public:
  void AddLocation(const UTxPathLocation& location) override { calls.push_back(location.Path().PhysicalDocPath()); }
  void Refresh() override { calls.push_back(L"Refresh"); }
  std::vector<std::wstring> calls;
};

TEST_F(OpenFixture, ANewerReleasesFileOpensOnlyWhereFutureFilesAreAllowed) {
  // The files claim to be saved by releases 2 and 3, which lie one and two ahead of the running
  // one.
  const std::wstring next = Write("next.zpf", 1, [](RSeDocumentRecord& r) { r.savedBy = 2; });
  const std::wstring later = Write("later.zpf", 1, [](RSeDocumentRecord& r) { r.savedBy = 3; });
  RecordingSupportedFiles supported;
  RSeStaticInterfaceSet::Register(UTxGuidForIFxUFRxSupportedFiles, &supported);
  struct Row {
    const char* name;
    std::wstring file;
    VARIANT_BOOL visible;
    HRESULT expected;
  } rows[] = {{"one release ahead, database route", next, VARIANT_FALSE, E_FAIL},
              {"one release ahead, document manager route", next, VARIANT_TRUE, S_OK},
              {"two releases ahead", later, VARIANT_TRUE, E_FAIL}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    CComPtr<Document> document;
    EXPECT_EQ(row.expected, docs_->Open(CComBSTR(row.file.c_str()), row.visible, &document));
    // Compares two truth values: one open document after a success, none after a failure.
    EXPECT_EQ(SUCCEEDED(row.expected), manager_->OpenDocuments().size() == 1);
    document.Release();
    manager_->CloseAllDocuments();
  }
  // The recorder is a local variable, so it has to be taken out of the registry before the test
  // ends.
  RSeStaticInterfaceSet::Unregister(UTxGuidForIFxUFRxSupportedFiles, &supported);
  // The three opens together leave one location and one refresh. They come from the first row, the
  // database route, although that open failed; the two through the document manager add nothing.
  EXPECT_EQ((std::vector<std::wstring>{next, L"Refresh"}), supported.calls);
}

// With the preventer in place Open can still hand back a document that is open already, but it
// opens nothing new. OpenWithOptions is refused even for the open part.
TEST_F(OpenFixture, WhileOpeningIsPrevented) {
  CComPtr<Document> open;
  ASSERT_EQ(S_OK, docs_->Open(CComBSTR(part_.c_str()), VARIANT_TRUE, &open));
  QzControl::ClearAllLogs();
  // Takes effect from here until the end of the test, when its destructor runs.
  UFRxSceneDocAndDbOpenPreventer preventer;
  CComPtr<Document> document;
  EXPECT_EQ(S_OK, docs_->Open(CComBSTR(part_.c_str()), VARIANT_TRUE, &document));
  EXPECT_EQ(open.p, document.p);
  document.Release();
  EXPECT_EQ(E_FAIL, docs_->Open(CComBSTR(assembly_.c_str()), VARIANT_TRUE, &document));
  EXPECT_EQ(E_FAIL, docs_->OpenWithOptions(CComBSTR(part_.c_str()), Map({}), VARIANT_TRUE, &document));
  // No event for any of the three calls, the successful one included: the answer is given before
  // the notification would be sent.
  EXPECT_EQ(0, OpenEvents().before);
}

}  // namespace

namespace {

TEST_F(OpenFixture, CloseAllAllOrOnlyUnreferenced) {
  CComPtr<Document> part, assembly;
  ASSERT_EQ(S_OK, docs_->Open(CComBSTR(part_.c_str()), VARIANT_TRUE, &part));
  ASSERT_EQ(S_OK, docs_->Open(CComBSTR(assembly_.c_str()), VARIANT_FALSE, &assembly));
  // The API pointers are released first, so that the test's own references play no part in what
  // CloseAll decides.
  part.Release();
  assembly.Release();
  client_context_.calls.clear();
  // True asks for the unreferenced documents only. That form ends with the second callback, while
  // closing everything gives just the first one.
  EXPECT_EQ(S_OK, docs_->CloseAll(VARIANT_TRUE));
  EXPECT_EQ((std::vector<std::string>{"BeforeApiCloseAll", "AfterCloseUnreferenced"}), client_context_.calls);
  client_context_.calls.clear();
  EXPECT_EQ(S_OK, docs_->CloseAll(VARIANT_FALSE));
  EXPECT_EQ((std::vector<std::string>{"BeforeApiCloseAll"}), client_context_.calls);
  EXPECT_TRUE(manager_->OpenDocuments().empty());
  LONG count = -1;
  ASSERT_EQ(S_OK, docs_->get_Count(&count));
  EXPECT_EQ(0, count);
  EXPECT_FALSE(FWxSuspendTranscripting::IsSuspended());
}

// What CloseAll closes: unreferenced only keeps documents with a view, an API reference or an open
// document referring to them; under an identified transaction only the documents opened in it
// close, until that transaction ends.
TEST_F(OpenFixture, CloseAllClosesWhatItMay) {
  const std::wstring bracket = Write("bracket.zpf", 1);
  RSeDocumentRecord bracketRecord;
  // Write makes up the identity, so the record is read back to learn it. The stand's reference can
  // then carry the bracket's identity as well as its name.
  ASSERT_EQ(S_OK, RSeDocumentFile::Read(bracket, bracketRecord));
  const std::wstring stand = Write("stand.zaf", 2, [&](RSeDocumentRecord& r) {
    r.references.push_back({L"bracket.zpf", bracketRecord.identity});
  });
  auto open = [&](const std::wstring& path) {
    FWxSceneDoc* scene = nullptr;
    EXPECT_EQ(S_OK, manager_->OpenDocument(path, &scene));  // no view, no API reference
    return scene;
  };
  // Looks the address up in the list of open documents without following it, so it may be called
  // with a pointer to a document that has been closed.
  auto isOpen = [&](const FWxSceneDoc* scene) {
    auto all = manager_->OpenDocuments();
    return std::find(all.begin(), all.end(), scene) != all.end();
  };
  FWxSceneDoc* lone = open(part_);
  FWxSceneDoc* referenced = open(bracket);
  FWxSceneDoc* referencing = open(stand);
  referencing->GetUFRxRep()->AddViewRef();
  CComPtr<Document> held;
  ASSERT_EQ(S_OK, docs_->Open(CComBSTR(assembly_.c_str()), VARIANT_FALSE, &held));  // an API reference
  EXPECT_EQ(S_OK, docs_->CloseAll(VARIANT_TRUE));
  EXPECT_FALSE(isOpen(lone));
  EXPECT_TRUE(isOpen(referenced));
  EXPECT_TRUE(isOpen(referencing));
  // Four were open and only the lone part has gone, which leaves the bracket, the stand and the
  // held assembly.
  EXPECT_EQ(3u, manager_->OpenDocuments().size());

  // Inside an identified transaction only what opened in it closes.
  RSeTxnMgr::EId txn = 0;
  ASSERT_TRUE(RSeTxnMgr::StartTxn(referencing->GetRSeDb(), L"work", &txn).IsSuccess());
  // Opens the part once more, this time inside the transaction, which makes it the one document
  // that CloseAll may close even though everything was asked for.
  FWxSceneDoc* inside = open(part_);
  EXPECT_EQ(S_OK, docs_->CloseAll(VARIANT_FALSE));
  // The restriction outlasts the call and is lifted only when the transaction ends, so a second
  // CloseAll inside it would be limited in the same way.
  EXPECT_TRUE(UFRxCloseDocsOnlyInThisTxn::IsEnabled());
  EXPECT_FALSE(isOpen(inside));
  EXPECT_EQ(3u, manager_->OpenDocuments().size());
  ASSERT_TRUE(RSeTxnMgr::EndTxn(txn).IsSuccess());
  EXPECT_FALSE(UFRxCloseDocsOnlyInThisTxn::IsEnabled());
  // With the transaction over and this pointer gone, the last CloseAll takes the three that
  // remained, the referenced bracket and the viewed stand included.
  held.Release();
  EXPECT_EQ(S_OK, docs_->CloseAll(VARIANT_FALSE));
  EXPECT_TRUE(manager_->OpenDocuments().empty());
}

// SilentOperation of the running Application: raised for the close when it reads false and lowered
// after; left alone when already true; lowered after a failed read.
TEST_F(OpenFixture, CloseAllRaisesSilentOperationAroundTheClose) {
  // The last column lists the values written to the property in order. A read of false gives true,
  // then false; a read of true gives no write. After a failed read only the lowering to false is
  // expected, whatever the property held.
  struct Row {
    const char* name;
    VARIANT_BOOL before;
    HRESULT getResult;
    std::vector<VARIANT_BOOL> puts;
  } rows[] = {
      {"reads false", VARIANT_FALSE, S_OK, {VARIANT_TRUE, VARIANT_FALSE}},
      {"already true", VARIANT_TRUE, S_OK, {}},
      {"read fails", VARIANT_TRUE, E_ACCESSDENIED, {VARIANT_FALSE}},
  };
  CComPtr<TalmarisServerObject> server;
  server.Attach(QzTest::TestApplication::Create());
  QzTest::TestApplication* app = QzTest::TestApplication::From(server);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Both forms of CloseAll must treat the property alike, so each row runs for each of them.
    for (VARIANT_BOOL only : {VARIANT_FALSE, VARIANT_TRUE}) {
      app->silentOperation = row.before;
      app->silentOperationGetResult = row.getResult;
      app->silentOperationPuts.clear();
      bool silentWhileClosing = false;
      CComPtr<Document> part;
      ASSERT_EQ(S_OK, docs_->Open(CComBSTR(part_.c_str()), VARIANT_TRUE, &part));
      part.Release();
      // Looks at the property from inside the close, because afterwards it has its old value
      // again. The hook captures local variables and is therefore removed right after the call.
      client_context_.onAfterCloseUnreferenced = [&] { silentWhileClosing = app->silentOperation != VARIANT_FALSE; };
      EXPECT_EQ(S_OK, docs_->CloseAll(only));
      client_context_.onAfterCloseUnreferenced = nullptr;
      EXPECT_EQ(row.puts, app->silentOperationPuts);
      // The hook is reached only when the unreferenced documents alone are closed, so the flag
      // says something only then. The row with the failed read is left out, as nothing is raised
      // there.
      if (only && row.getResult == S_OK) {
        EXPECT_TRUE(silentWhileClosing);
      }
      manager_->CloseAllDocuments();
    }
  }
}

}  // namespace

namespace {

// Documents whose references form a loop (one that references itself; two that reference each
// other) open once, close completely and leave no representation behind.
TEST_F(OpenFixture, DocumentsWhoseReferencesFormALoopCloseCompletely) {
  // A document that refers to itself is the shortest loop; the two after it need one step more to
  // come back to the start. A release that waited for the references to go first would wait
  // forever in both.
  const std::wstring self = Write("self.zaf", 2, [](RSeDocumentRecord& r) { r.references = {{L"self.zaf", {}}}; });
  const std::wstring a = Write("a.zaf", 2, [](RSeDocumentRecord& r) { r.references = {{L"b.zaf", {}}}; });
  Write("b.zaf", 2, [](RSeDocumentRecord& r) { r.references = {{L"a.zaf", {}}}; });
  // Taken before the first open, so the loop can demand that the count returns to exactly this
  // number after each close.
  const int64_t reps = QzControl::Live("objectdb.reps");
  struct Case {
    const char* what;
    std::wstring path;
    bool closeAll;
  };
  for (const Case& c : {Case{"itself, Close", self, false}, Case{"each other, Close", a, false},
                        Case{"itself, CloseAll", self, true}, Case{"each other, CloseAll", a, true}}) {
    SCOPED_TRACE(c.what);
    // The second round would reveal something the first left behind: a remaining representation
    // would change the count or be found in place of a fresh one.
    for (int round = 0; round < 2; ++round) {
      CComPtr<Document> document;
      ASSERT_EQ(S_OK, docs_->Open(CComBSTR(c.path.c_str()), VARIANT_FALSE, &document));
      LONG count = -1;
      ASSERT_EQ(S_OK, docs_->get_Count(&count));
      // When a refers to b, b is loaded but not offered, and the way back from b to a must find
      // the a that is already there. Count therefore stays at 1.
      EXPECT_EQ(1, count) << "opened once, round " << round;
      if (c.closeAll) {
        // For CloseAll the pointer is released beforehand; for Close it has to live through the
        // call, since that is made on the document itself.
        document.Release();
        EXPECT_EQ(S_OK, docs_->CloseAll(VARIANT_FALSE));
      } else {
        EXPECT_EQ(S_OK, document->Close(VARIANT_TRUE));
        document.Release();
      }
      ASSERT_EQ(S_OK, docs_->get_Count(&count));
      EXPECT_EQ(0, count);
      EXPECT_TRUE(manager_->OpenDocuments().empty());
      EXPECT_EQ(reps, QzControl::Live("objectdb.reps")) << "no representation left";
    }
  }
}

}  // namespace

namespace {

// Returns the text of the thread's pending error information, or "(none)" when there is none.
// GetErrorInfo also takes the error away from the thread, so a second call in a row does not see
// it again.
std::wstring PendingDescription() {
  IErrorInfo* info = nullptr;
  if (GetErrorInfo(0, &info) != S_OK || !info) return L"(none)";
  BSTR text = nullptr;
  info->GetDescription(&text);
  info->Release();
  std::wstring out = text ? text : L"";
  // GetDescription hands the string over to the caller; SysFreeString accepts a null one, so a
  // missing description needs no separate case.
  SysFreeString(text);
  return out;
}

// A file that cannot be opened says what is wrong with it: the open's HRESULT is kept, and the
// error information names the file and the fault (with its line and column for bad JSON).
TEST_F(OpenFixture, AFailedOpenNamesTheFileAndTheFault) {
  // Writes the file and returns its path, so the table below creates its files while it is being
  // built. Binary mode keeps the line ends as given, which matters for the expected line numbers.
  auto write = [&](const char* name, const std::string& text) {
    std::ofstream(folder_ / name, std::ios::binary) << text;
    return QzText::FromUtf8((folder_ / name).string());
  };
  // Unlike the text of the same name in the test of the keys, this one ends with the closing
  // brace, so a row has to put its extra keys in front of it.
  const std::string ids = R"(, "identity": "{5E4B6D0A-1C2B-4F3D-9E8A-7B6C5D4E3F21}", "savedBy": 1,
      "applicationClassIds": ["{00000000-0000-0000-0000-000000000000}", "{00000000-0000-0000-0000-000000000000}"]})";
  std::filesystem::create_directories(folder_ / "folder.zpf");
  struct Row {
    const char* name;
    std::wstring path;
    std::wstring fault;  // a part of the description
  } rows[] = {
      {"bad JSON", write("broken.zpf", "{\"format\": \"talmaris-document\",\n  \"formatVersion\": 1,,\n}"),
       L"not valid JSON at line 2, column"},
      // A number no type holds: the reader refuses the file instead of throwing out of the open.
      {"an overflowing number", write("huge.zpf", "{\"format\": \"talmaris-document\", \"formatVersion\": 2e2222}"),
       L"not valid JSON at line 1, column"},
      {"a newer format", write("newer.zpf", R"({"format": "talmaris-document", "formatVersion": 2})"),
       L"format version 2 is not supported"},
      {"a type against the extension",
       write("swapped.zpf", R"({"format": "talmaris-document", "formatVersion": 1, "documentType": 2)" + ids),
       L"contradicts the file's extension"},
      {"a damaged key",
       write("typeless.zpf", R"({"format": "talmaris-document", "formatVersion": 1, "documentType": "one")" + ids),
       L"\"documentType\""},
      {"a folder", QzText::FromUtf8((folder_ / "folder.zpf").string()), L"not a file that can be read"},
      {"a damaged model",
       write("faceless.zpf", R"({"format": "talmaris-document", "formatVersion": 1, "documentType": 1,
           "model": {"bodies": [{"kernelBodies": [{"faces": -1}]}]})" + ids),
       L"the key \"model\" does not describe a model"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Both routes must describe the fault equally well, though their HRESULTs may differ.
    for (VARIANT_BOOL visible : {VARIANT_FALSE, VARIANT_TRUE}) {
      CComPtr<Document> document;
      EXPECT_TRUE(FAILED(docs_->Open(CComBSTR(row.path.c_str()), visible, &document)));
      // Fetched straight after the open and once per call, because reading it clears it and
      // another COM call could replace it.
      const std::wstring description = PendingDescription();
      EXPECT_NE(std::wstring::npos, description.find(row.path)) << QzText::ToUtf8(description);
      EXPECT_NE(std::wstring::npos, description.find(row.fault)) << QzText::ToUtf8(description);
    }
  }
  // A good open leaves no error information behind.
  CComPtr<Document> good;
  // The failures above have each set an error. After a success nothing may be pending, or a client
  // would read an old message as if it belonged to this open.
  ASSERT_EQ(S_OK, docs_->Open(CComBSTR(part_.c_str()), VARIANT_FALSE, &good));
  EXPECT_EQ(L"(none)", PendingDescription());
}

}  // namespace

namespace {

// Reads the bytes without translating line ends, so that comparing two results decides whether the
// file was rewritten at all.
std::string FileText(const std::wstring& path) {
  std::ifstream in(QzText::ToUtf8(path), std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Close saves a changed document first unless told to skip it, through a new file renamed over the
// old one that keeps the file's other keys; an unchanged document is not written.
TEST_F(OpenFixture, CloseSavesAChangedDocumentUnlessToldToSkipIt) {
  const std::wstring modelled = Write("modelled.zpf", 1);
  {
    std::string text = FileText(modelled);
    // Puts another key in front of the last closing brace, so {"a": 1} would become {"a": 1,
    // "model": ...}. The key lets the test see whether a save keeps the contents that it did not
    // change.
    text.insert(text.rfind('}'), R"(, "model": {"bodies": [{"name": "Solid1"}]})");
    std::ofstream(QzText::ToUtf8(modelled), std::ios::binary) << text;
  }
  // The running release is written into a saved file, so the number 3 after "savedBy" tells a file
  // that has been saved again.
  QzControl::SetSetting("RSeDocumentFile.RunningRelease", "3");
  // A save needs both conditions: the document has changed and the caller did not ask to skip it.
  // The other two rows miss one condition each and must leave the file as it was.
  struct Row {
    const char* name;
    bool change;
    VARIANT_BOOL skipSave;
    bool saved;
  } rows[] = {
      {"changed, Close(False)", true, VARIANT_FALSE, true},
      {"changed, Close(True)", true, VARIANT_TRUE, false},
      {"unchanged, Close(False)", false, VARIANT_FALSE, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string before = FileText(modelled);
    CComPtr<Document> document;
    ASSERT_EQ(S_OK, docs_->Open(CComBSTR(modelled.c_str()), VARIANT_FALSE, &document));
    // Setting the flag is enough to count as a change; nothing in the document is really edited.
    if (row.change) SceneOf(document)->SetModifiedFlag(true);
    EXPECT_EQ(S_OK, document->Close(row.skipSave));
    document.Release();
    EXPECT_TRUE(manager_->OpenDocuments().empty());
    const std::string after = FileText(modelled);
    if (row.saved) {
      EXPECT_NE(std::string::npos, after.find("\"savedBy\": 3")) << after;
      EXPECT_NE(std::string::npos, after.find("Solid1")) << "the model stays";
      RSeDocumentRecord record;
      // Reading the file again shows that the result of the rename is a complete document and not
      // just text containing the expected pieces.
      EXPECT_EQ(S_OK, RSeDocumentFile::Read(modelled, record));
      // Only the document itself is in the folder: the temporary file was renamed.
      for (const auto& entry : std::filesystem::directory_iterator(folder_))
        EXPECT_EQ(std::string::npos, entry.path().filename().string().find(".tmp")) << entry.path();
      // Puts the old text back, so that the following rows start from a file that has not been
      // saved by release 3.
      std::ofstream(QzText::ToUtf8(modelled), std::ios::binary) << before;
    } else {
      // Equal byte for byte, which also rules out a rewrite with the same contents but another
      // layout or release number.
      EXPECT_EQ(before, after);
    }
  }
  // The setting is process-wide, so release 1 is put back for other tests, which measure newer
  // files against it.
  QzControl::SetSetting("RSeDocumentFile.RunningRelease", "1");
}

}  // namespace

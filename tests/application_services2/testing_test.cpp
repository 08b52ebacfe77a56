/*
 * Checks the reset that starts an automation test: which documents it closes, what it returns when
 * a close fails, and when the untitled numbering restarts. The fixture opens three documents
 * through the document manager, and the tests count them through the Application, so both views of
 * the open documents are compared. Close failures are injected by operation name before the reset
 * is called. The last test needs no session and checks only that the start call dispatches to an
 * overriding reset.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <atlcomcli.h>

#include <filesystem>
#include <string>

#include <QzTalmaris.h>

#include "fwxdocmanager.h"
#include "fwxscenedoc.h"
#include "pandelimodule.h"
#include "qzcontrol.h"
#include "qztest_application.h"
#include "qztext.h"
#include "rsedocumentfile.h"
#include "svxapp.h"
#include "svxutil.h"
#include "ufrxrep.h"

namespace {

// The framework in server mode with a part, an assembly and a new drawing open, and the test
// Application over them.
class AutomationTestReset : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run at the same time out of each other's files.
    folder_ = std::filesystem::temp_directory_path() / ("qz_services_reset_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder_);
    ASSERT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
    // The order matters: COM has to be initialized and the server registered before
    // CoCreateInstance can find the class.
    ASSERT_EQ(S_OK, DllRegisterServer());
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_PandeliApiServer, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                     reinterpret_cast<void**>(&client_)));
    ASSERT_NE(nullptr, SVxApp::InitializeAsServer());
    manager_ = SVxUtil::GetDocManager();
    ASSERT_NE(nullptr, manager_);
    FWxSceneDoc* doc = nullptr;
    ASSERT_EQ(S_OK, manager_->OpenDocument(Write("Bolt.zpf", 1), &doc));
    ASSERT_EQ(S_OK, manager_->OpenDocument(Write("frame.zaf", 2), &doc));
    ASSERT_EQ(S_OK, manager_->NewDocument(4, &doc));
    server_ = QzTest::TestApplication::Create();
  }
  // Undoes SetUp in reverse. client_ is released by hand because its destructor would run only
  // after CoUninitialize.
  void TearDown() override {
    server_->Release();
    SVxApp::TerminateServer();
    client_.Release();
    DllUnregisterServer();
    CoUninitialize();
    std::filesystem::remove_all(folder_);
  }
  // Writes a document file holding just a type and a fresh identity, and returns its path for
  // OpenDocument.
  std::wstring Write(const char* name, int type) {
    RSeDocumentRecord record;
    record.documentType = type;
    GUID id{};
    CoCreateGuid(&id);
    record.identity = UTxGUID(id);
    std::wstring path = QzText::FromUtf8((folder_ / name).string());
    EXPECT_EQ(S_OK, RSeDocumentFile::Write(path, record));
    return path;
  }
  LONG Count() {
    CComPtr<Documents> documents;
    EXPECT_EQ(S_OK, server_->get_Documents(&documents));
    // Starting at -1 keeps a failed get_Count from passing for an empty collection.
    LONG count = -1;
    EXPECT_EQ(S_OK, documents->get_Count(&count));
    return count;
  }
  CQzApplicationBase& App() { return *QzTest::TestApplication::From(server_); }

  std::filesystem::path folder_;
  CComPtr<IUnknown> client_;
  FWxDocManager* manager_ = nullptr;
  TalmarisServerObject* server_ = nullptr;
};

TEST_F(AutomationTestReset, EveryOpenDocumentIsClosed) {
  ASSERT_EQ(3, Count());
  FWxSceneDoc* second = nullptr;
  ASSERT_EQ(S_OK, manager_->NewDocument(4, &second));
  // SetUp's new drawing already took number 1, so this one is the second.
  EXPECT_EQ(L"Drawing2", second->UntitledName());
  ASSERT_EQ(4, Count());
  EXPECT_EQ(S_OK, App().InitializeForTesting());
  EXPECT_EQ(0, Count());
  EXPECT_TRUE(manager_->OpenDocuments().empty());
  // The untitled counts start again.
  FWxSceneDoc* drawing = nullptr;
  ASSERT_EQ(S_OK, manager_->NewDocument(4, &drawing));
  EXPECT_EQ(L"Drawing1", drawing->UntitledName());
  ASSERT_EQ(S_OK, manager_->CloseDocument(drawing));
  // Nothing left to close is no failure.
  EXPECT_EQ(S_OK, App().OnStartAutomationTest(nullptr));
}

TEST_F(AutomationTestReset, TheFirstFailingCloseStopsAndIsReturned) {
  ASSERT_EQ(3, Count());
  // The walk closes the last position first; its refusal ends the walk with everything still open.
  QzControl::FailNext("Document.Close", 1, static_cast<int32_t>(E_ACCESSDENIED));
  EXPECT_EQ(E_ACCESSDENIED, App().InitializeForTesting());
  EXPECT_EQ(3, Count());
  // One call with three documents open shows that the walk did not go on to the others.
  EXPECT_EQ(1, QzControl::CallCount("Document.Close"));
  // A later reset closes them all.
  EXPECT_EQ(S_OK, App().InitializeForTesting());
  EXPECT_EQ(0, Count());
}

TEST_F(AutomationTestReset, AFailingSecondCloseIsReturnedAndTheCountsAreKept) {
  ASSERT_EQ(3, Count());
  // The second call fails, so one of three documents closes and two remain.
  QzControl::FailNth("Document.Close", 2, static_cast<int32_t>(E_ACCESSDENIED));
  EXPECT_EQ(E_ACCESSDENIED, App().InitializeForTesting());
  // The first close (the last position, the new drawing) went through; the walk stopped at the second.
  EXPECT_EQ(2, Count());
  EXPECT_EQ(2, QzControl::CallCount("Document.Close"));
  FWxSceneDoc* drawing = nullptr;
  ASSERT_EQ(S_OK, manager_->NewDocument(4, &drawing));
  // Drawing1 is closed by now, yet its number is not reused: a failed reset does not restart the
  // count.
  EXPECT_EQ(L"Drawing2", drawing->UntitledName());
}

// A design application's own reset is the one OnStartAutomationTest reaches.
class CountingReset : public QzTest::TestApplication {
 public:
  HRESULT STDMETHODCALLTYPE InitializeForTesting() override {
    ++calls;
    // S_FALSE differs from the S_OK of a normal reset, so seeing it again proves the result is
    // passed on unchanged.
    return S_FALSE;
  }
  int calls = 0;
};

TEST(AutomationTestStart, CallsTheResetThroughTheVirtualTable) {
  TalmarisServerObject* server = nullptr;
  ASSERT_EQ(S_OK, QzCreateApiObject<CountingReset>(&server));
  auto* app = static_cast<CountingReset*>(QzTest::TestApplication::From(server));
  EXPECT_EQ(S_FALSE, app->OnStartAutomationTest(nullptr));
  EXPECT_EQ(1, app->calls);
  server->Release();
}

}  // namespace

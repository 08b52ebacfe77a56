// The file-access events manager's document-change suppressions: nesting counts per id.
#include <gtest/gtest.h>

#include <fwxfileaccesseventsmgr.h>
#include <qzfileaccesseventssupport.h>
#include <svxapp.h>
#include <qzcontrol.h>

#include <string>
#include <vector>

namespace {

// The process's manager outlives tests; each test starts from no suppression.
class FileAccessEventsMgr : public ::testing::Test {
 protected:
  void SetUp() override {
    manager = GetFileAccessEventsMgr();
    ASSERT_NE(nullptr, manager);
    // The manager is one object for the whole process, so counts left by an earlier test would
    // otherwise be added to those made here.
    manager->Clear();
  }
  // Clears again afterwards, so that a test that stops halfway leaves no suppression behind for
  // code outside this fixture.
  void TearDown() override { manager->Clear(); }
  FWxFileAccessEventsMgr* manager = nullptr;
};

// The two kinds of notification are counted apart, and each by id. After the four calls id 7
// stands at 2 and 1, and id 8 at 1 and 0.
TEST_F(FileAccessEventsMgr, SuppressionNestsPerIdAndPerNotification) {
  EXPECT_EQ(manager, GetFileAccessEventsMgr());
  manager->SuppressAppDocumentChangeNotifications(7, true);
  manager->SuppressAppDocumentChangeNotifications(7, true);
  manager->SuppressDocumentChangeNotifications(7, true);
  manager->SuppressAppDocumentChangeNotifications(8, true);
  EXPECT_EQ(2, manager->AppDocumentChangeSuppression(7));
  EXPECT_EQ(1, manager->DocumentChangeSuppression(7));
  EXPECT_EQ(1, manager->AppDocumentChangeSuppression(8));
  EXPECT_EQ(0, manager->DocumentChangeSuppression(8));

  // The first release takes id 7 from 2 to 1 and the second from 1 to 0. Each suppression needs
  // its own release, and id 8 keeps its 1 throughout.
  manager->SuppressAppDocumentChangeNotifications(7, false);
  EXPECT_EQ(1, manager->AppDocumentChangeSuppression(7));  // the outer suppression still holds
  manager->SuppressAppDocumentChangeNotifications(7, false);
  manager->SuppressDocumentChangeNotifications(7, false);
  EXPECT_EQ(0, manager->AppDocumentChangeSuppression(7));
  EXPECT_EQ(0, manager->DocumentChangeSuppression(7));
  EXPECT_EQ(1, manager->AppDocumentChangeSuppression(8));
}

// A release without a suppression is logged and leaves the count at 0, so it cannot cancel a
// suppression that comes after it.
TEST_F(FileAccessEventsMgr, AnUnmatchedReleaseChangesNothingAndEveryCallIsLogged) {
  // The count stays at 0 here. Were it to drop to -1, the suppression on the next line would bring
  // it to 0 and suppress nothing.
  manager->SuppressDocumentChangeNotifications(0xFFFFFFFC, false);
  manager->SuppressDocumentChangeNotifications(0xFFFFFFFC, true);
  EXPECT_EQ(1, manager->DocumentChangeSuppression(0xFFFFFFFC));
  manager->SuppressAppDocumentChangeNotifications(3, true);
  // Clear drops the counts of both kinds for every id used here and writes no log entry, as the
  // three expected entries show.
  manager->Clear();
  EXPECT_EQ(0, manager->DocumentChangeSuppression(0xFFFFFFFC));
  EXPECT_EQ(0, manager->AppDocumentChangeSuppression(3));
  // An entry holds the id as eight hexadecimal digits, the flag, and the count after the call.
  EXPECT_EQ((std::vector<std::string>{"SuppressDocumentChangeNotifications 0xFFFFFFFC false -> 0",
                                      "SuppressDocumentChangeNotifications 0xFFFFFFFC true -> 1",
                                      "SuppressAppDocumentChangeNotifications 0x00000003 true -> 1"}),
            QzControl::LogEntries("framework"));
}

}  // namespace

// A file-access client recording what the manager tells it.
class RecordingClient : public _IQzFileAccessEventsSupport {
 public:
  // Offers no interface at all, and nulls the out pointer as COM requires of a failed query.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** ppv) override {
    if (ppv) *ppv = nullptr;
    return E_NOINTERFACE;
  }
  // The counts are fixed and nothing is ever deleted, since the client is a local variable of the
  // test and its scope ends its life.
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  // This callback and the next one take no part in the test, so they report that they are not
  // implemented.
  HRESULT STDMETHODCALLTYPE OnFileResolution(BSTR, BSTR, SAFEARRAY**, BSTR*, HandlingCodeEnum*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE OnFileDirty(BSTR, BSTR, SAFEARRAY**, BSTR, IDispatch*, HandlingCodeEnum*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE OnFilesDirty(BSTR, BSTR, SAFEARRAY** custom, BSTR full, IDispatch* document,
                                         const std::vector<FWxSceneDoc*>& affected, HandlingCodeEnum* code) override {
    // Records the call as text: the number of documents, then a word for each thing present. The
    // informational state is asked of the manager during the callback, because it is over once the
    // manager returns. Two documents with no array, name or document give "2 informational".
    calls.push_back(std::to_string(affected.size()) + (GetFileAccessEventsMgr()->IsInformational() ? " informational" : "") +
                    (custom && !*custom ? "" : " array") + (full ? " named" : "") + (document ? " document" : ""));
    *code = answer;
    return S_OK;
  }
  std::vector<std::string> calls;
  // Handed back through the code argument. With this value the manager's call returns 513.
  HandlingCodeEnum answer = kEventHandled;
};

TEST_F(FileAccessEventsMgr, InformationalReportsReachTheClientWhileOneIsSet) {
  // These addresses are not documents. The call may count them and pass them on, but must not read
  // through them.
  const std::vector<FWxSceneDoc*> two = {reinterpret_cast<FWxSceneDoc*>(0x10), reinterpret_cast<FWxSceneDoc*>(0x20)};
  // With no client set the result is 514, which is also the answer for a null document and after
  // the client has been removed.
  EXPECT_EQ(514, manager->OnFileDirtyInformational(two, 3));
  RecordingClient client;
  SVxApp::SetFileAccessEventsClient(nullptr, &client);
  EXPECT_EQ(&client, manager->Client());
  EXPECT_EQ(513, manager->OnFileDirtyInformational(two, 3));
  // The state lasts only for the call: the client saw it set, and it is off again on return.
  EXPECT_FALSE(manager->IsInformational());
  EXPECT_EQ(std::vector<std::string>{"2 informational"}, client.calls);
  // Without a document nothing is told.
  EXPECT_EQ(514, manager->OnFileDirty(nullptr));
  // The client is a local variable, so it has to be taken out before the scope ends, or the
  // process would keep a pointer to a dead object.
  SVxApp::SetFileAccessEventsClient(nullptr, nullptr);
  EXPECT_EQ(514, manager->OnFileDirtyInformational(two, 3));
  EXPECT_EQ(1u, client.calls.size());
}

// The file-access events manager's document-change suppressions: nesting counts per id.
#include <gtest/gtest.h>

#include <fwxfileaccesseventsmgr.h>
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
    manager->Clear();
  }
  void TearDown() override { manager->Clear(); }
  FWxFileAccessEventsMgr* manager = nullptr;
};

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
  manager->SuppressDocumentChangeNotifications(0xFFFFFFFC, false);
  manager->SuppressDocumentChangeNotifications(0xFFFFFFFC, true);
  EXPECT_EQ(1, manager->DocumentChangeSuppression(0xFFFFFFFC));
  manager->SuppressAppDocumentChangeNotifications(3, true);
  manager->Clear();
  EXPECT_EQ(0, manager->DocumentChangeSuppression(0xFFFFFFFC));
  EXPECT_EQ(0, manager->AppDocumentChangeSuppression(3));
  EXPECT_EQ((std::vector<std::string>{"SuppressDocumentChangeNotifications 0xFFFFFFFC false -> 0",
                                      "SuppressDocumentChangeNotifications 0xFFFFFFFC true -> 1",
                                      "SuppressAppDocumentChangeNotifications 0x00000003 true -> 1"}),
            QzControl::LogEntries("framework"));
}

}  // namespace

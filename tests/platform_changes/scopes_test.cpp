// Process-wide scopes the request routines and the change requests open: change-message
// suppression, the dimension clean-up delay, and the two user-message scopes over the one list.
#include <gtest/gtest.h>

#include "duxdelaydimcleanup.h"
#include "qzaccess.h"
#include "qzcontrol.h"
#include "utxmessage.h"
#include "utxresult.h"

namespace {

// The state is process-wide, so the first and last checks also prove that nothing leaked in or
// out.
TEST(ScopesTest, ChangeMessageSuppressionNestsAndFalseChangesNothing) {
  EXPECT_FALSE(QzAccess::SuppressChangeMessages::IsSuppressed());
  {
    // Stays alive beside the outer scope, so ending an inactive scope must not lift a suppression
    // either.
    QzAccess::SuppressChangeMessages off(false);
    EXPECT_FALSE(QzAccess::SuppressChangeMessages::IsSuppressed());
    QzAccess::SuppressChangeMessages outer(true);
    {
      QzAccess::SuppressChangeMessages inner(true);
      EXPECT_TRUE(QzAccess::SuppressChangeMessages::IsSuppressed());
    }
    EXPECT_TRUE(QzAccess::SuppressChangeMessages::IsSuppressed()) << "the outer scope still holds";
  }
  EXPECT_FALSE(QzAccess::SuppressChangeMessages::IsSuppressed());
}

// Depth 2 with two live scopes shows that they are counted; the inner one's end leaves the delay
// in force.
TEST(ScopesTest, DimensionCleanupDelayNests) {
  EXPECT_FALSE(DUxDelayDimCleanup::IsDelayed());
  {
    DUxDelayDimCleanup outer;
    {
      DUxDelayDimCleanup inner;
      EXPECT_EQ(2, DUxDelayDimCleanup::Depth());
    }
    EXPECT_TRUE(DUxDelayDimCleanup::IsDelayed());
  }
  EXPECT_FALSE(DUxDelayDimCleanup::IsDelayed());
}

TEST(ScopesTest, MessageScopesKeepResultsFromTheUserAndAddNothingToTheList) {
  UTxMessage::DeletePending();
  QzControl::ClearLog("user-messages");
  // The severity bits are added on the way to the log: 0x1234 is shown as 0xC0001234, with 7 after
  // the name.
  const UTxError error{L"Probe", 0x1234, 7};
  {
    UTxAccumulateMessages accumulate;
    // Constructing a failed result is what reports it to the user, as `shown` proves below once
    // both scopes have ended.
    UTxResult held(error);
    {
      UTxResultSuspendUserMessages suspend;
      UTxResult alsoHeld(error);
    }
    // The inner scope has ended, yet the accumulating one still holds results back.
    UTxResult stillHeld(error);
  }
  EXPECT_TRUE(QzControl::LogEntries("user-messages").empty());
  EXPECT_TRUE(UTxMessage::GetPending().empty());
  UTxResult shown(error);
  EXPECT_EQ((std::vector<std::string>{"error Probe:7 0xC0001234"}), QzControl::LogEntries("user-messages"));
}

// The list grows to "a", the separator, "b" and then "c". The mark covers the first three, yet the
// separator survives because its parent is still alive, so two entries remain.
TEST(ScopesTest, MarkedMessagesGoWhileLaterOnesAndParentsStay) {
  UTxMessage::DeletePending();
  UTxMessage::Construct(L"a", UTxResult(1));
  UTxResultMessageParent parent;
  UTxMessage::Construct(L"b", UTxResult(2));
  UTxMessage::MarkPendingForDelete();
  UTxMessage::Construct(L"c", UTxResult(3));
  UTxMessage::DeleteMarkedPending();
  ASSERT_EQ(2u, UTxMessage::GetPending().size());
  EXPECT_TRUE(UTxMessage::GetPending()[0]->IsSeparator()) << "a live parent's separator is not a message";
  EXPECT_EQ(L"c", UTxMessage::GetPending()[1]->GetString(false));
  EXPECT_EQ(L"c", UTxMessage::GetCurrentMessage()->GetString(false));
  UTxMessage::DeletePending();
}

}  // namespace

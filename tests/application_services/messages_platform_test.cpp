// The pending message list, results and their user-message log, and the message parent.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qzcontrol.h"
#include "utxmessage.h"
#include "utxresult.h"

namespace {

// Exercises result records, their user-message log and the static list of pending messages. A
// message parent puts a separator at the end of that list, and the messages after it are its own
// to query, adopt under a summary or abort. The fixture empties the list around each test because
// it is shared by the whole process. Its helpers build results without logging them and render the
// list as text, so a test can compare the complete shape after each step.
class PendingList : public ::testing::Test {
 protected:
  void SetUp() override { UTxMessage::DeletePending(); }
  void TearDown() override { UTxMessage::DeletePending(); }

  // The code is fixed, so the line number alone tells one error from another; AdoptMessages finds
  // its summary by such a result.
  static UTxResult Error(int line) {
    UTxResultSuspendUserMessages quiet;
    return UTxResult(UTxError{L"test", 0xE0000001, line});
  }
  static UTxResult Warning(int line) {
    UTxResultSuspendUserMessages quiet;
    return UTxResult(UTxWarning{L"test", 0xA0000001, line});
  }

  // The list as text: "E:text", "W:text", "|" for a separator, children in braces.
  static std::string Shape(const UTxMessage::List& list) {
    // Each recursive call starts with its own empty text, so blanks separate siblings and never
    // follow an opening brace.
    std::string out;
    for (const UTxMessage* m : list) {
      if (!out.empty()) out += " ";
      if (m->IsSeparator()) {
        out += "|";
        continue;
      }
      out += m->GetResult().IsError() ? "E:" : m->GetResult().IsWarning() ? "W:" : "N:";
      // Narrowing by cast is enough because the test texts are plain ASCII.
      for (wchar_t c : m->GetString(true)) out += static_cast<char>(c);
      // A message without children returns null, not an empty list, and that ends the recursion.
      if (m->GetChildren()) {
        out += '{';
        out += Shape(*m->GetChildren());
        out += '}';
      }
    }
    return out;
  }
  static std::string Shape() { return Shape(UTxMessage::GetPending()); }
};

}  // namespace

TEST(UTxResultRecord, SeverityIsTheTopTwoBits) {
  // Top bits 11 mean error and 10 warning; 0x80004005 starts with 10. Success needs the whole code
  // to be 0, so 5 and 0x40000000 are none of the three.
  struct Case {
    uint32_t code;
    bool success, error, warning;
  } cases[] = {
      {0, true, false, false},
      {0xE0000000, false, true, false},
      {0xC0000001, false, true, false},
      {0xA0000000, false, false, true},
      {0x80004005, false, false, true},  // a failed HRESULT reads as a warning
      {0x40000000, false, false, false},
      {0x00000005, false, false, false},
  };
  for (const Case& c : cases) {
    const UTxResult r(static_cast<int32_t>(c.code));
    EXPECT_EQ(r.IsSuccess(), c.success) << std::hex << c.code;
    EXPECT_EQ(r.IsError(), c.error) << std::hex << c.code;
    EXPECT_EQ(r.IsWarning(), c.warning) << std::hex << c.code;
    EXPECT_EQ(r.Code(), c.code);
  }
}

TEST(UTxResultRecord, RecordsKeepTheirFieldsAndForceTheirSeverity) {
  UTxResultSuspendUserMessages quiet;
  const UTxResult e(UTxError{L"Here", 0x00000007, 12}, L"param");
  EXPECT_TRUE(e.IsError());
  // UTxError forces the top bits to 11, turning 7 into 0xC0000007.
  EXPECT_EQ(e.Code(), 0xC0000007u);
  EXPECT_EQ(e.Source(), L"Here");
  EXPECT_EQ(e.Line(), 12);
  EXPECT_EQ(e.Parameter(), L"param");
  const UTxResult w(UTxWarning{L"There", 0xE0000000, 3});
  EXPECT_TRUE(w.IsWarning());
  // UTxWarning forces the top bits to 10 and keeps the rest: 0xE0000000 becomes 0xA0000000.
  EXPECT_EQ(w.Code(), 0xA0000000u);
  EXPECT_FALSE(e == w);
  EXPECT_TRUE(e == UTxResult(UTxError{L"Here", 7, 12}, L"param"));
  // Equality includes the line: 13 differs from 12 although code, source and parameter agree.
  EXPECT_FALSE(e == UTxResult(UTxError{L"Here", 7, 13}, L"param"));
}

TEST(UTxResultRecord, RecordsAreShownUnlessASuspendingScopeIsOpen) {
  // The log outlives a single test, and the check at the end compares its full content.
  QzControl::ClearLog("user-messages");
  // Constructing the record is what logs it; the temporary need not be kept.
  UTxResult(UTxError{L"Shown", 0xE0000000, 1});
  {
    UTxResultSuspendUserMessages outer;
    {
      UTxResultSuspendUserMessages inner;
      UTxResult(UTxError{L"Hidden", 0xE0000000, 2});
    }
    // The inner scope has ended but the outer one is still open, so ending a nested scope must not
    // turn logging back on.
    UTxResult(UTxWarning{L"Hidden", 0xA0000000, 3});
  }
  {
    UTxAccumulateMessages held;
    // Missing from the expected log: a held record is not written when its scope closes either.
    UTxResult(UTxError{L"Held", 0xE0000000, 4});
  }
  UTxResult(UTxWarning{L"Shown", 0xA0000000, 5});
  UTxResult(-2147467259);  // a bare code is no message
  EXPECT_EQ(QzControl::LogEntries("user-messages"),
            (std::vector<std::string>{"error Shown:1 0xE0000000", "warning Shown:5 0xA0000000"}));
}

TEST_F(PendingList, AccumulatingNeverAddsToThePendingList) {
  UTxAccumulateMessages held;
  UTxResult(UTxError{L"Held", 0xE0000000, 4});
  EXPECT_TRUE(UTxMessage::GetPending().empty());
}

TEST_F(PendingList, ConstructAppendsAndBecomesCurrent) {
  EXPECT_EQ(UTxMessage::GetCurrentMessage(), nullptr);
  // The returned pointers are valid only while the list holds the messages; DeletePending below
  // ends their use.
  UTxMessage* a = UTxMessage::Construct(L"a", Error(1));
  UTxMessage* b = UTxMessage::Construct(L"b", Warning(2));
  EXPECT_EQ(UTxMessage::GetCurrentMessage(), b);
  EXPECT_EQ(Shape(), "E:a W:b");
  EXPECT_EQ(a->GetChildren(), nullptr);
  UTxMessage::DeletePending();
  EXPECT_EQ(UTxMessage::GetCurrentMessage(), nullptr);
  EXPECT_TRUE(UTxMessage::GetPending().empty());
}

TEST_F(PendingList, TheParameterTakesThePlaceOfPercentOneOnRequest) {
  UTxResultSuspendUserMessages quiet;
  UTxMessage* m = UTxMessage::Construct(L"cannot open %1 (%2)", UTxResult(UTxError{L"s", 1, 1}, L"a.ipt"));
  // Only %1 is replaced; %2 stays as written.
  EXPECT_EQ(m->GetString(true), L"cannot open a.ipt (%2)");
  EXPECT_EQ(m->GetString(false), L"cannot open %1 (%2)");
  UTxMessage* plain = UTxMessage::Construct(L"100%1", Error(1));
  EXPECT_EQ(plain->GetString(true), L"100%1");  // no parameter: the text as it is
}

// Each sequence runs message-parent operations; the list's shape is checked after each step.
TEST_F(PendingList, MessageParentSequences) {
  {
    SCOPED_TRACE("adopt under the summary, which takes the separator's place");
    UTxMessage::Construct(L"before", Warning(1));
    // The constructor appends the separator, so "before" lies outside this parent and the next
    // query finds nothing.
    UTxResultMessageParent parent;
    EXPECT_EQ(Shape(), "W:before |");
    EXPECT_FALSE(parent.HasPending(3, false));
    UTxMessage::Construct(L"x", Error(1));
    UTxMessage::Construct(L"y", Warning(2));
    EXPECT_TRUE(parent.HasPending(3, false));
    EXPECT_TRUE(parent.HasPending(2, false));
    UTxMessage::Construct(L"sum", Error(9));
    // The summary is found by its result, not its text. The other messages after the separator
    // move under it in their old order.
    EXPECT_TRUE(parent.AdoptMessages(Error(9)));
    EXPECT_EQ(Shape(), "W:before E:sum{E:x W:y}");
    EXPECT_FALSE(parent.HasPending(3, false));  // the separator is gone
  }
  EXPECT_EQ(Shape(), "W:before E:sum{E:x W:y}");
  UTxMessage::DeletePending();
  {
    SCOPED_TRACE("the last message with the summary's result is the summary");
    UTxResultMessageParent parent;
    UTxMessage::Construct(L"same", Error(5));
    UTxMessage::Construct(L"sum", Error(5));
    UTxMessage::Construct(L"after", Warning(6));
    // Two messages carry Error(5) and the later one wins. "after" becomes a child too, although it
    // was added after the summary.
    EXPECT_TRUE(parent.AdoptMessages(Error(5)));
    EXPECT_EQ(Shape(), "E:sum{E:same W:after}");
  }
  UTxMessage::DeletePending();
  {
    SCOPED_TRACE("no message with the result: nothing changes; the destructor removes the separator");
    // Held by pointer so that the destructor can run in mid-test and its effect on the list can be
    // seen.
    auto parent = std::make_unique<UTxResultMessageParent>();
    UTxMessage::Construct(L"x", Error(1));
    EXPECT_FALSE(parent->AdoptMessages(Error(2)));
    EXPECT_EQ(Shape(), "| E:x");
    parent.reset();
    EXPECT_EQ(Shape(), "E:x");
  }
  UTxMessage::DeletePending();
  {
    SCOPED_TRACE("abort deletes the messages and the separator, not what came before");
    UTxMessage::Construct(L"keep", Error(1));
    UTxResultMessageParent parent;
    UTxMessage* doomed = UTxMessage::Construct(L"x", Error(1));
    EXPECT_EQ(UTxMessage::GetCurrentMessage(), doomed);
    parent.AbortMessages();
    EXPECT_EQ(Shape(), "E:keep");
    // The current message becomes null after an abort; it does not fall back to "keep".
    EXPECT_EQ(UTxMessage::GetCurrentMessage(), nullptr);
    EXPECT_FALSE(parent.HasPending(3, false));
    // "keep" has this very result, but with its separator gone the parent must not reach messages
    // from before it.
    EXPECT_FALSE(parent.AdoptMessages(Error(1)));
  }
  EXPECT_EQ(Shape(), "E:keep");
}

TEST_F(PendingList, NestedParentsTrackTheirOwnSeparators) {
  UTxResultMessageParent outer;
  UTxMessage::Construct(L"a", Warning(1));
  {
    UTxResultMessageParent inner;
    UTxMessage::Construct(L"b", Error(2));
    EXPECT_EQ(Shape(), "| W:a | E:b");
    EXPECT_TRUE(inner.HasPending(3, false));
    // The number must match the severity exactly: 3 is error, 2 is warning. An error alone
    // therefore does not satisfy 2.
    EXPECT_FALSE(inner.HasPending(2, false));
    EXPECT_TRUE(outer.HasPending(2, false));
    UTxMessage::Construct(L"inner", Warning(3));
    EXPECT_TRUE(inner.AdoptMessages(Warning(3)));
    EXPECT_EQ(Shape(), "| W:a W:inner{E:b}");
  }
  EXPECT_FALSE(outer.HasPending(3, false));  // the error is a child now
  // Passing true also searches children, which finds "b" under the inner summary.
  EXPECT_TRUE(outer.HasPending(3, true));
  UTxMessage::Construct(L"outer", Warning(4));
  EXPECT_TRUE(outer.AdoptMessages(Warning(4)));
  // An adopted message keeps its own children, so the inner tree moves as a whole.
  EXPECT_EQ(Shape(), "W:outer{W:a W:inner{E:b}}");
}

TEST_F(PendingList, AnInnerParentAdoptedIntoAnOuterSummaryStillFindsItsSeparator) {
  UTxResultMessageParent outer;
  auto inner = std::make_unique<UTxResultMessageParent>();
  UTxMessage::Construct(L"b", Error(2));
  UTxMessage::Construct(L"outer", Warning(4));
  // The inner parent's separator is moved like any other entry and ends up among the summary's
  // children.
  EXPECT_TRUE(outer.AdoptMessages(Warning(4)));
  EXPECT_EQ(Shape(), "W:outer{| E:b}");
  EXPECT_TRUE(inner->HasPending(3, false));
  // The destructor must remove the separator from the child list it now sits in, leaving "b" in
  // place.
  inner.reset();
  EXPECT_EQ(Shape(), "W:outer{E:b}");
}

TEST_F(PendingList, DeletingThePendingListLeavesLiveParentsHarmless) {
  UTxResultMessageParent parent;
  UTxMessage::Construct(L"x", Error(1));
  UTxMessage::DeletePending();
  // A new message may reuse the separator's storage: it is not taken for the separator.
  UTxMessage::Construct(L"y", Error(1));
  EXPECT_FALSE(parent.HasPending(3, false));
  // With its separator deleted the parent owns nothing, so aborting must leave "y" alone.
  parent.AbortMessages();
  EXPECT_EQ(Shape(), "E:y");
}

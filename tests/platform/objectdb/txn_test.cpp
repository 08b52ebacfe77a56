// The object database's transactions: what each operation does to a database's values and to the
// completed and undone lists, the selectors, and the observers' notifications.
#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "qzcontrol.h"
#include "rsedatabase.h"
#include "rsetxnmgr.h"
#include "rsetxnobserver.h"

namespace {

using EId = RSeTxnMgr::EId;

// The manager is process-wide: every test starts and ends with nothing open and an empty chain.
class TxnTest : public ::testing::Test {
 protected:
  // The reset at the start gives a test an empty chain even if something ran before it without
  // cleaning up. The fixture is built anew for each test, so db is empty at this point.
  void SetUp() override { Reset(); }
  void TearDown() override {
    // The innermost-started selector answers null when only the root is left, so any other answer
    // means a transaction is still open. The check has to come before Reset, which would abort the
    // transaction and hide it. EXPECT lets the reset run even after a failure, so the next test is
    // not affected.
    EXPECT_EQ(nullptr, RSeTxnMgr::GetTxn(RSeTxnMgr::kInnermostStartedTxn)) << "a test left a transaction open";
    Reset();
  }
  static void Reset() {
    // AbortTxns refuses kAllOpenTxns when nothing is open, so the manager is asked first. Clearing
    // the chain then removes the completed and undone steps, which aborting open transactions
    // leaves alone.
    if (RSeTxnMgr::IsTxnAbortable(RSeTxnMgr::kAllOpenTxns)) RSeTxnMgr::AbortTxns(RSeTxnMgr::kAllOpenTxns);
    RSeTxnMgr::ClearTxnChain();
  }

  // The values of keys a, b and c, "-" for none: "1 - 3".
  std::string Values() const { return Values(db); }
  // The static form takes the database as an argument, for the tests that work on a local one
  // instead of the fixture's.
  static std::string Values(const RSeDatabase& database) {
    std::string out;
    for (const wchar_t* key : {L"a", L"b", L"c"}) {
      auto value = database.GetValue(key);
      // The separator goes before each value except the first, so the result has no trailing space
      // and can be compared with the tables literally. With only b=3 and c=5 set it is "- 3 5".
      if (!out.empty()) out += ' ';
      // A missing value and a stored one are told apart by the result itself, not by its text. The
      // wide characters are narrowed one by one, which is enough for the plain digits and letters
      // the tests store.
      out += value ? std::string(value->begin(), value->end()) : "-";
    }
    return out;
  }

  // A null database makes the transaction unbound. The helper returns a value, and ASSERT_TRUE
  // works only in functions returning void, so a failed start is recorded with EXPECT_TRUE and the
  // test goes on with whatever id was left.
  EId Start(const std::wstring& name = L"T", RSeDatabase* database = nullptr) {
    EId id = 0;
    EXPECT_TRUE(RSeTxnMgr::StartTxn(database, name, &id).IsSuccess());
    return id;
  }
  EId StartOnDb(const std::wstring& name = L"T") { return Start(name, &db); }
  // A failed assertion here returns from this helper only. The test is marked as failed but
  // carries on with its next line.
  void Write(const wchar_t* key, const wchar_t* value) { ASSERT_TRUE(db.SetValue(key, value).IsSuccess()); }

  // The database outlives TearDown, so the chain is cleared while the database its steps refer to
  // still exists.
  RSeDatabase db;
};

// ---- Sequences: the values and both lists after every step ----

enum class Op {
  Start,           // identified, on the database
  StartUnbound,    // no database
  Write,           // arg "k=v"
  End,             // the newest started
  // The runner does not take this transaction off its list of open ones, so the operation fits
  // only steps that expect a refusal.
  EndOuter,        // the oldest still open
  Abort,           // the newest started
  AbortAll,        // kAllOpenTxns
  AbortCompleted,  // kLastCompletedTxn
  // The runner keeps one check point id, so a second check point replaces the first as the target
  // of GoTo.
  CheckPoint,
  GoTo,            // AbortTxns of the newest check point
  Undo,
  Redo,
  Coalesce,
  Clear,
};

// The expectations describe the state after the operation, whether it succeeded or was refused. A
// refused step therefore repeats the values and counts of the step before it, which is how the
// table states that a refusal changes nothing.
struct Step {
  Op op;
  const char* arg;  // Write only
  bool ok;
  const char* values;
  // Both counts take identified transactions only. An unbound transaction that ends, or one nested
  // in another, leaves them as they were.
  ULONG completed;
  ULONG undone;
};

// The name becomes the test's name with every other character than letters and digits turned into
// an underscore, so two names must still differ after that change.
struct Sequence {
  const char* name;
  std::vector<Step> steps;
};

// Each sequence begins with an empty database and must close what it opens. Aborting restores the
// value from before the start rather than removing it: with a=0 written outside, then a=1, b=2 and
// a=3 inside, the abort gives "0 - -". Going to a root check point restores the lists too. In that
// sequence one step is completed at the check point, and later there are two completed and one
// undone; going back leaves one completed, none undone, c at 9 again and a and b gone.
const Sequence kSequences[] = {
    {"start write end undo redo",
     {{Op::Start, nullptr, true, "- - -", 0, 0},
      {Op::Write, "a=1", true, "1 - -", 0, 0},
      {Op::Write, "a=2", true, "2 - -", 0, 0},
      {Op::End, nullptr, true, "2 - -", 1, 0},
      {Op::Undo, nullptr, true, "- - -", 0, 1},
      {Op::Undo, nullptr, false, "- - -", 0, 1},
      {Op::Redo, nullptr, true, "2 - -", 1, 0},
      {Op::Redo, nullptr, false, "2 - -", 1, 0},
      {Op::Undo, nullptr, true, "- - -", 0, 1},
      {Op::Write, "c=5", true, "- - 5", 0, 1},  // outside a transaction: the redo step stays
      {Op::Start, nullptr, true, "- - 5", 0, 1},
      {Op::Write, "b=3", true, "- 3 5", 0, 1},
      {Op::End, nullptr, true, "- 3 5", 1, 0},  // a new step empties the undone list
      {Op::Redo, nullptr, false, "- 3 5", 1, 0}}},
    {"abort rolls back to before the start",
     {{Op::Write, "a=0", true, "0 - -", 0, 0},
      {Op::Start, nullptr, true, "0 - -", 0, 0},
      {Op::Write, "a=1", true, "1 - -", 0, 0},
      {Op::Write, "b=2", true, "1 2 -", 0, 0},
      {Op::Write, "a=3", true, "3 2 -", 0, 0},
      {Op::Abort, nullptr, true, "0 - -", 0, 0},
      {Op::Undo, nullptr, false, "0 - -", 0, 0}}},
    {"check point, write, go to it, go to it again",
     {{Op::Start, nullptr, true, "- - -", 0, 0},
      {Op::Write, "a=1", true, "1 - -", 0, 0},
      {Op::CheckPoint, nullptr, true, "1 - -", 0, 0},
      {Op::Write, "a=2", true, "2 - -", 0, 0},
      {Op::Write, "b=3", true, "2 3 -", 0, 0},
      {Op::GoTo, nullptr, true, "1 - -", 0, 0},
      {Op::Write, "c=4", true, "1 - 4", 0, 0},
      {Op::GoTo, nullptr, true, "1 - -", 0, 0},
      {Op::End, nullptr, true, "1 - -", 1, 0},
      {Op::Undo, nullptr, true, "- - -", 0, 1}}},
    {"go to a check point closes what opened since",
     {{Op::Start, nullptr, true, "- - -", 0, 0},
      {Op::CheckPoint, nullptr, true, "- - -", 0, 0},
      {Op::Write, "a=1", true, "1 - -", 0, 0},
      {Op::Start, nullptr, true, "1 - -", 0, 0},
      {Op::Write, "b=2", true, "1 2 -", 0, 0},
      {Op::End, nullptr, true, "1 2 -", 0, 0},
      {Op::StartUnbound, nullptr, true, "1 2 -", 0, 0},
      {Op::Write, "c=3", true, "1 2 3", 0, 0},
      {Op::GoTo, nullptr, true, "- - -", 0, 0},
      {Op::End, nullptr, true, "- - -", 1, 0}}},
    {"check point of the root takes back later steps and root writes",
     {{Op::Start, nullptr, true, "- - -", 0, 0},
      {Op::Write, "c=9", true, "- - 9", 0, 0},
      {Op::End, nullptr, true, "- - 9", 1, 0},
      {Op::CheckPoint, nullptr, true, "- - 9", 1, 0},
      {Op::Write, "a=1", true, "1 - 9", 1, 0},
      {Op::Start, nullptr, true, "1 - 9", 1, 0},
      {Op::Write, "b=2", true, "1 2 9", 1, 0},
      {Op::Write, "c=8", true, "1 2 8", 1, 0},
      {Op::End, nullptr, true, "1 2 8", 2, 0},
      {Op::Write, "a=3", true, "3 2 8", 2, 0},
      {Op::Start, nullptr, true, "3 2 8", 2, 0},
      {Op::Write, "a=4", true, "4 2 8", 2, 0},
      {Op::End, nullptr, true, "4 2 8", 3, 0},
      {Op::Undo, nullptr, true, "3 2 8", 2, 1},
      {Op::GoTo, nullptr, true, "- - 9", 1, 0},
      {Op::GoTo, nullptr, true, "- - 9", 1, 0},
      {Op::Undo, nullptr, true, "- - -", 0, 1}}},
    {"a redo after a root check point is taken back by it",
     {{Op::Start, nullptr, true, "- - -", 0, 0},
      {Op::Write, "a=1", true, "1 - -", 0, 0},
      {Op::End, nullptr, true, "1 - -", 1, 0},
      {Op::Undo, nullptr, true, "- - -", 0, 1},
      {Op::CheckPoint, nullptr, true, "- - -", 0, 1},
      {Op::Redo, nullptr, true, "1 - -", 1, 0},
      {Op::GoTo, nullptr, true, "- - -", 0, 0}}},
    {"an undo past a root check point makes it unreachable",
     {{Op::Start, nullptr, true, "- - -", 0, 0},
      {Op::Write, "a=1", true, "1 - -", 0, 0},
      {Op::End, nullptr, true, "1 - -", 1, 0},
      {Op::CheckPoint, nullptr, true, "1 - -", 1, 0},
      {Op::Undo, nullptr, true, "- - -", 0, 1},
      {Op::GoTo, nullptr, false, "- - -", 0, 1}}},
    {"nested start and end: the changes become the parent's",
     {{Op::Start, nullptr, true, "- - -", 0, 0},
      {Op::Write, "a=1", true, "1 - -", 0, 0},
      {Op::Start, nullptr, true, "1 - -", 0, 0},
      {Op::Write, "b=2", true, "1 2 -", 0, 0},
      {Op::End, nullptr, true, "1 2 -", 0, 0},
      {Op::Write, "c=3", true, "1 2 3", 0, 0},
      {Op::End, nullptr, true, "1 2 3", 1, 0},
      {Op::Undo, nullptr, true, "- - -", 0, 1},
      {Op::Redo, nullptr, true, "1 2 3", 1, 0}}},
    {"nested abort keeps the parent's changes",
     {{Op::Start, nullptr, true, "- - -", 0, 0},
      {Op::Write, "a=1", true, "1 - -", 0, 0},
      {Op::Start, nullptr, true, "1 - -", 0, 0},
      {Op::Write, "a=2", true, "2 - -", 0, 0},
      {Op::Abort, nullptr, true, "1 - -", 0, 0},
      {Op::End, nullptr, true, "1 - -", 1, 0}}},
    {"ending an outer transaction is refused",
     {{Op::Start, nullptr, true, "- - -", 0, 0},
      {Op::Write, "a=1", true, "1 - -", 0, 0},
      {Op::Start, nullptr, true, "1 - -", 0, 0},
      {Op::EndOuter, nullptr, false, "1 - -", 0, 0},
      {Op::End, nullptr, true, "1 - -", 0, 0},
      {Op::End, nullptr, true, "1 - -", 1, 0}}},
    {"an unbound transaction ended in the root is no step",
     {{Op::StartUnbound, nullptr, true, "- - -", 0, 0},
      {Op::Write, "a=1", true, "1 - -", 0, 0},
      {Op::End, nullptr, true, "1 - -", 0, 0},
      {Op::Undo, nullptr, false, "1 - -", 0, 0}}},
    {"abort of all open transactions",
     {{Op::Start, nullptr, true, "- - -", 0, 0},
      {Op::Write, "a=1", true, "1 - -", 0, 0},
      {Op::StartUnbound, nullptr, true, "1 - -", 0, 0},
      {Op::Write, "b=2", true, "1 2 -", 0, 0},
      {Op::AbortAll, nullptr, true, "- - -", 0, 0},
      {Op::AbortAll, nullptr, false, "- - -", 0, 0}}},
    {"abort of the last completed transaction drops it",
     {{Op::Start, nullptr, true, "- - -", 0, 0},
      {Op::Write, "a=1", true, "1 - -", 0, 0},
      {Op::End, nullptr, true, "1 - -", 1, 0},
      {Op::Start, nullptr, true, "1 - -", 1, 0},
      {Op::Write, "a=2", true, "2 - -", 1, 0},
      {Op::End, nullptr, true, "2 - -", 2, 0},
      {Op::AbortCompleted, nullptr, true, "1 - -", 1, 0},
      {Op::Undo, nullptr, true, "- - -", 0, 1},
      {Op::AbortCompleted, nullptr, false, "- - -", 0, 1}}},
    {"coalesce, then undo and redo as one step",
     {{Op::Start, nullptr, true, "- - -", 0, 0},
      {Op::Write, "a=1", true, "1 - -", 0, 0},
      {Op::End, nullptr, true, "1 - -", 1, 0},
      {Op::Start, nullptr, true, "1 - -", 1, 0},
      {Op::Write, "b=2", true, "1 2 -", 1, 0},
      {Op::End, nullptr, true, "1 2 -", 2, 0},
      {Op::Coalesce, nullptr, true, "1 2 -", 1, 0},
      {Op::Undo, nullptr, true, "- - -", 0, 1},
      {Op::Redo, nullptr, true, "1 2 -", 1, 0}}},
    {"coalesce needs a previous step",
     {{Op::Coalesce, nullptr, false, "- - -", 0, 0},
      {Op::Start, nullptr, true, "- - -", 0, 0},
      {Op::Write, "a=1", true, "1 - -", 0, 0},
      {Op::End, nullptr, true, "1 - -", 1, 0},
      {Op::Coalesce, nullptr, false, "1 - -", 1, 0}}},
    {"clear the chain, then undo and redo change nothing",
     {{Op::Start, nullptr, true, "- - -", 0, 0},
      {Op::Write, "a=1", true, "1 - -", 0, 0},
      {Op::End, nullptr, true, "1 - -", 1, 0},
      {Op::Start, nullptr, true, "1 - -", 1, 0},
      {Op::Write, "b=2", true, "1 2 -", 1, 0},
      {Op::End, nullptr, true, "1 2 -", 2, 0},
      {Op::Undo, nullptr, true, "1 - -", 1, 1},
      {Op::Clear, nullptr, true, "1 - -", 0, 0},
      {Op::Undo, nullptr, false, "1 - -", 0, 0},
      {Op::Redo, nullptr, false, "1 - -", 0, 0}}},
    {"undo and redo are refused while a transaction is open",
     {{Op::Start, nullptr, true, "- - -", 0, 0},
      {Op::Write, "a=1", true, "1 - -", 0, 0},
      {Op::End, nullptr, true, "1 - -", 1, 0},
      {Op::Undo, nullptr, true, "- - -", 0, 1},
      {Op::StartUnbound, nullptr, true, "- - -", 0, 1},
      {Op::Redo, nullptr, false, "- - -", 0, 1},
      {Op::End, nullptr, true, "- - -", 0, 1},
      {Op::Redo, nullptr, true, "1 - -", 1, 0},
      {Op::StartUnbound, nullptr, true, "1 - -", 1, 0},
      {Op::Undo, nullptr, false, "1 - -", 1, 0},
      {Op::Abort, nullptr, true, "1 - -", 1, 0}}},
};

// WithParamInterface adds the parameter to the existing fixture, so each sequence runs as a test
// of its own with its own database, SetUp and TearDown.
class TxnSequenceTest : public TxnTest, public ::testing::WithParamInterface<Sequence> {};

// The loop keeps its own list of open ids beside the manager and updates it only when an operation
// succeeds. After every step the manager's current transaction must match the end of that list, so
// a disagreement shows at the step that caused it.
TEST_P(TxnSequenceTest, ValuesAndListsAfterEveryStep) {
  std::vector<EId> open;  // started here and still open, oldest first
  // The id stays here after GoTo, because going to a check point does not use it up: some
  // sequences go to the same one twice.
  EId checkPoint = 0;
  int n = 0;
  for (const Step& step : GetParam().steps) {
    // Steps are counted from 1, and a failure message carries the number of the row that failed.
    SCOPED_TRACE("step " + std::to_string(++n));
    UTxResult result;
    EId id = 0;
    switch (step.op) {
      case Op::Start:
      case Op::StartUnbound:
        // Only the database argument separates the two operations. A successful start is pushed
        // last, which makes the end of the list the innermost open transaction.
        result = RSeTxnMgr::StartTxn(step.op == Op::Start ? &db : nullptr, L"step", &id);
        if (result.IsSuccess()) open.push_back(id);
        break;
      case Op::Write: {
        std::string arg = step.arg;
        // The key is exactly the first character and the value is everything from the third on, so
        // "a=1" gives key a and value 1. A Write step must have an argument of this form, and keys
        // longer than one character cannot be written.
        std::wstring key(arg.begin(), arg.begin() + 1), value(arg.begin() + 2, arg.end());
        // The write names no transaction. It belongs to the innermost open one, or to the root
        // when none is open, and in that case it makes no undoable step.
        result = db.SetValue(key, value);
        break;
      }
      case Op::End:
        // The sequence must have something open here, since the last element of an empty list may
        // not be read. A refused end leaves the id listed as open.
        result = RSeTxnMgr::EndTxn(open.back());
        if (result.IsSuccess()) open.pop_back();
        break;
      case Op::EndOuter:
        // The oldest open transaction still has another one inside it, and the manager ends only
        // the innermost. Nothing is removed from the list, because the refusal leaves both open.
        result = RSeTxnMgr::EndTxn(open.front());
        break;
      case Op::Abort:
        result = RSeTxnMgr::AbortTxns(open.back());
        if (result.IsSuccess()) open.pop_back();
        break;
      case Op::AbortAll:
        result = RSeTxnMgr::AbortTxns(RSeTxnMgr::kAllOpenTxns);
        // One call closes every open transaction, whatever its depth, so the whole list goes at
        // once.
        if (result.IsSuccess()) open.clear();
        break;
      case Op::AbortCompleted:
        // The completed transaction left the open list when it ended, so the list needs no change
        // here.
        result = RSeTxnMgr::AbortTxns(RSeTxnMgr::kLastCompletedTxn);
        break;
      case Op::CheckPoint:
        // A check point does not become the current transaction, so it is not added to the open
        // list.
        result = RSeTxnMgr::CheckPointTxn(&checkPoint);
        break;
      case Op::GoTo:
        // Transactions opened before the check point stay open, and only the later ones vanish
        // from the manager. In the sequence that opens an unbound transaction after its check
        // point, that one is dropped from the list and the outer one remains for the final End.
        result = RSeTxnMgr::AbortTxns(checkPoint);
        // What opened after the check point is closed by it.
        if (result.IsSuccess())
          std::erase_if(open, [](EId t) { return RSeTxnMgr::GetTxn(t) == nullptr; });
        break;
      case Op::Undo:
        result = RSeTxnMgr::UndoTxn(RSeTxnMgr::kLastCompletedTxn);
        break;
      case Op::Redo:
        // The same selector means different things to different calls. AbortTxns takes
        // kAllOpenTxns as every open transaction, while RedoTxn and GetTxn take it as the step
        // undone last.
        result = RSeTxnMgr::RedoTxn(RSeTxnMgr::kAllOpenTxns);
        break;
      case Op::Coalesce:
        result = RSeTxnMgr::CoalesceWithPreviousIdedTxn(RSeTxnMgr::kLastCompletedTxn);
        break;
      case Op::Clear:
        result = RSeTxnMgr::ClearTxnChain();
        break;
    }
    // These checks do not stop the test, so one wrong step reports its result, values and counts
    // together.
    EXPECT_EQ(step.ok, result.IsSuccess());
    EXPECT_EQ(step.values, Values());
    EXPECT_EQ(step.completed, RSeTxnMgr::GetCompletedTxns(true));
    EXPECT_EQ(step.undone, RSeTxnMgr::GetUndoneTxns(true));
    // The innermost open transaction is the one the sequence started last (the root when none).
    RSeTxn* current = RSeTxnMgr::GetTxn(RSeTxnMgr::kCurrentTxn);
    // The pointer is used on the next line, so a null one has to end the test here.
    ASSERT_NE(nullptr, current);
    EXPECT_EQ(open.empty() ? RSeTxnMgr::kRootTxnId : open.back(), current->Id());
  }
  // TearDown would notice an open transaction as well, but only this check puts the blame on the
  // table row that was never closed.
  ASSERT_TRUE(open.empty()) << "the sequence must close what it opened";
}

INSTANTIATE_TEST_SUITE_P(Sequences, TxnSequenceTest, ::testing::ValuesIn(kSequences),
                         [](const auto& info) {
                           std::string name;
                           // Test names in the framework may hold only letters, digits and
                           // underscores. "coalesce, then undo" becomes "coalesce__then_undo", the
                           // comma and the space giving one underscore each. The cast is needed
                           // because isalnum is undefined for negative character values.
                           for (const char* c = info.param.name; *c; ++c)
                             name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                           return name;
                         });

// ---- Selectors and the transactions' accessors ----

TEST_F(TxnTest, RootAnswersTheCurrentSelectorWhenNothingIsOpen) {
  // With nothing open, the current selector falls back to the root, while the innermost-started
  // selector answers null. That difference is what TearDown relies on to detect a leftover
  // transaction.
  RSeTxn* root = RSeTxnMgr::GetTxn(RSeTxnMgr::kCurrentTxn);
  ASSERT_NE(nullptr, root);
  EXPECT_EQ(RSeTxnMgr::kRootTxnId, root->Id());
  EXPECT_EQ(root, RSeTxnMgr::GetTxn(RSeTxnMgr::kRootTxnId));
  EXPECT_FALSE(root->IsIdentified());
  EXPECT_EQ(nullptr, root->Database());
  EXPECT_EQ(nullptr, root->Parent());
  EXPECT_EQ(RSeTxn::kKindUnbound, root->Kind());
  EXPECT_EQ(nullptr, RSeTxnMgr::GetTxn(RSeTxnMgr::kInnermostStartedTxn));
  EXPECT_EQ(nullptr, RSeTxnMgr::GetTxn(RSeTxnMgr::kLastCompletedTxn));
  // For GetTxn this selector finds the step undone last, and none has been undone yet.
  EXPECT_EQ(nullptr, RSeTxnMgr::GetTxn(RSeTxnMgr::kAllOpenTxns));
  // The root is never ended nor aborted.
  EXPECT_FALSE(RSeTxnMgr::EndTxn(RSeTxnMgr::kRootTxnId).IsSuccess());
  // The selector is resolved to the root first and then refused like the root's own id, so there
  // is no way round the rule through a selector.
  EXPECT_FALSE(RSeTxnMgr::EndTxn(RSeTxnMgr::kCurrentTxn).IsSuccess());
  EXPECT_FALSE(RSeTxnMgr::IsTxnAbortable(RSeTxnMgr::kRootTxnId));
  EXPECT_FALSE(RSeTxnMgr::AbortTxns(RSeTxnMgr::kCurrentTxn).IsSuccess());
  // The same object must answer after all the refusals, not merely another one with the same id.
  EXPECT_EQ(root, RSeTxnMgr::GetTxn(RSeTxnMgr::kCurrentTxn));
}

TEST_F(TxnTest, SelectorsFollowOpenCompletedAndUndone) {
  EId first = StartOnDb(L"first");
  // Ids grow as transactions are started, with the root's the lowest of the three here. The chain
  // length tests depend on this when they work out which ids were dropped.
  EXPECT_GT(first, RSeTxnMgr::kRootTxnId);
  EId inner = Start(L"inner");
  EXPECT_GT(inner, first);
  EXPECT_EQ(inner, RSeTxnMgr::GetTxn(RSeTxnMgr::kCurrentTxn)->Id());
  EXPECT_EQ(inner, RSeTxnMgr::GetTxn(RSeTxnMgr::kInnermostStartedTxn)->Id());
  ASSERT_TRUE(RSeTxnMgr::EndTxn(inner).IsSuccess());
  // Ending the inner transaction makes its parent the innermost one again.
  EXPECT_EQ(first, RSeTxnMgr::GetTxn(RSeTxnMgr::kInnermostStartedTxn)->Id());
  ASSERT_TRUE(RSeTxnMgr::EndTxn(first).IsSuccess());
  EXPECT_EQ(first, RSeTxnMgr::GetTxn(RSeTxnMgr::kLastCompletedTxn)->Id());
  // Index 0 is the newest completed step. The inner transaction is not in this list, since it was
  // unbound and ended inside another one.
  EXPECT_EQ(first, RSeTxnMgr::GetCompletedTxn(0, true)->Id());
  ASSERT_TRUE(RSeTxnMgr::UndoTxn(first).IsSuccess());  // by its own id as well
  EXPECT_EQ(nullptr, RSeTxnMgr::GetTxn(RSeTxnMgr::kLastCompletedTxn));
  // Undoing moves the transaction from one list to the other and keeps its id, so it is found
  // through the undone selector from now on.
  EXPECT_EQ(first, RSeTxnMgr::GetTxn(RSeTxnMgr::kAllOpenTxns)->Id());
  EXPECT_EQ(first, RSeTxnMgr::GetUndoneTxn(0, true)->Id());
  // The undone list has one entry, so index 1 is just past its end and answers null.
  EXPECT_EQ(nullptr, RSeTxnMgr::GetUndoneTxn(1, true));
  // At this point nothing is open or completed and one step is undone, and none of these values
  // may find a transaction.
  for (EId none : {EId{0}, EId{0xFFFFFFF8}, EId{0xFFFFFFFB}, EId{0xFFFFFFFC}, EId{0x7FFFFFFF}})
    EXPECT_EQ(nullptr, RSeTxnMgr::GetTxn(none)) << none;
}

TEST_F(TxnTest, AccessorsOfEachKind) {
  EId outer = StartOnDb(L"Outer");
  // This one is started without a database inside the outer transaction, and the check point is
  // then taken inside it. The three therefore form a chain in which each is the parent of the
  // next.
  EId unbound = Start(L"");
  EId cp = 0;
  ASSERT_TRUE(RSeTxnMgr::CheckPointTxn(&cp).IsSuccess());

  RSeTxn* o = RSeTxnMgr::GetTxn(outer);
  EXPECT_EQ(L"Outer", o->Name());
  EXPECT_EQ(&db, o->Database());
  EXPECT_TRUE(o->IsIdentified());
  EXPECT_FALSE(o->IsCheckPoint());
  EXPECT_EQ(RSeTxn::kKindIdentified, o->Kind());
  // A transaction started with nothing else open has the root as its parent, not null. Only the
  // root itself has no parent.
  EXPECT_EQ(RSeTxnMgr::kRootTxnId, o->Parent()->Id());

  RSeTxn* u = RSeTxnMgr::GetTxn(unbound);
  EXPECT_EQ(nullptr, u->Database());
  EXPECT_FALSE(u->IsIdentified());
  EXPECT_EQ(RSeTxn::kKindUnbound, u->Kind());
  // Comparing pointers works because GetTxn gives the same object for the same id while the
  // transaction exists.
  EXPECT_EQ(o, u->Parent());

  RSeTxn* c = RSeTxnMgr::GetTxn(cp);
  EXPECT_TRUE(c->IsCheckPoint());
  EXPECT_EQ(RSeTxn::kKindCheckPoint, c->Kind());
  EXPECT_FALSE(c->IsIdentified());
  // A check point belongs to the transaction that was innermost when it was taken.
  EXPECT_EQ(u, c->Parent());
  // A check point is no open transaction: the unbound one is still the current one.
  EXPECT_EQ(u, RSeTxnMgr::GetTxn(RSeTxnMgr::kCurrentTxn));

  // Identification binds the innermost open transaction.
  EXPECT_FALSE(RSeTxnMgr::IdentifyCurrentTxn(nullptr, L"x").IsSuccess());
  // The transaction is changed in place, so the pointer taken before the call shows the new name,
  // database and kind.
  ASSERT_TRUE(RSeTxnMgr::IdentifyCurrentTxn(&db, L"Named").IsSuccess());
  EXPECT_TRUE(u->IsIdentified());
  EXPECT_EQ(RSeTxn::kKindIdentified, u->Kind());
  EXPECT_EQ(L"Named", u->Name());
  EXPECT_EQ(&db, u->Database());
  // An identified transaction cannot be identified a second time, and the refused call must leave
  // the first name in place.
  EXPECT_FALSE(RSeTxnMgr::IdentifyCurrentTxn(&db, L"again").IsSuccess());
  EXPECT_EQ(L"Named", u->Name());

  // Aborting the outer transaction also closes the nested one and removes the check point inside
  // it. None of the three ids finds anything afterwards, and the pointers taken above are not used
  // past this line.
  ASSERT_TRUE(RSeTxnMgr::AbortTxns(outer).IsSuccess());
  EXPECT_EQ(nullptr, RSeTxnMgr::GetTxn(outer));
  EXPECT_EQ(nullptr, RSeTxnMgr::GetTxn(unbound));
  EXPECT_EQ(nullptr, RSeTxnMgr::GetTxn(cp));
  // The root is never identified.
  EXPECT_FALSE(RSeTxnMgr::IdentifyCurrentTxn(&db, L"root").IsSuccess());
}

TEST_F(TxnTest, StartWithoutAnIdPointerIsRefused) {
  // The database and name are valid, so the missing id pointer is the only reason for the refusal.
  EXPECT_FALSE(RSeTxnMgr::StartTxn(&db, L"T", nullptr).IsSuccess());
  EXPECT_FALSE(RSeTxnMgr::CheckPointTxn(nullptr).IsSuccess());
  // The refusal must come before anything is opened, because the caller would have no id with
  // which to close it.
  EXPECT_EQ(nullptr, RSeTxnMgr::GetTxn(RSeTxnMgr::kInnermostStartedTxn));
}

struct AbortableCase {
  const char* name;
  std::function<EId(RSeDatabase&)> make;  // builds the situation, answers the id to ask about
  // The same expectation applies to two calls: what IsTxnAbortable answers and whether AbortTxns
  // then succeeds.
  bool abortable;
};

TEST_F(TxnTest, IsTxnAbortable) {
  const AbortableCase cases[] = {
      {"root", [](RSeDatabase&) { return RSeTxnMgr::kRootTxnId; }, false},
      {"current selector with nothing open", [](RSeDatabase&) { return RSeTxnMgr::kCurrentTxn; }, false},
      {"all open with nothing open", [](RSeDatabase&) { return RSeTxnMgr::kAllOpenTxns; }, false},
      {"last completed with none", [](RSeDatabase&) { return RSeTxnMgr::kLastCompletedTxn; }, false},
      {"unknown id", [](RSeDatabase&) { return EId{0x7FFFFFF0}; }, false},
      {"open transaction",
       [](RSeDatabase& d) {
         EId id = 0;
         RSeTxnMgr::StartTxn(&d, L"T", &id);
         return id;
       },
       true},
      {"outer open transaction",
       [](RSeDatabase& d) {
         // An outer transaction can be aborted although it cannot be ended while another is open
         // inside it, because the abort closes the inner one as well.
         EId id = 0, inner = 0;
         RSeTxnMgr::StartTxn(&d, L"T", &id);
         RSeTxnMgr::StartTxn(nullptr, L"", &inner);
         return id;
       },
       true},
      {"current selector", [](RSeDatabase& d) {
         // The id is only there because StartTxn refuses to work without a pointer for it. The
         // case asks about the selector.
         EId id = 0;
         RSeTxnMgr::StartTxn(&d, L"T", &id);
         return RSeTxnMgr::kCurrentTxn;
       },
       true},
      {"all open", [](RSeDatabase&) {
         EId id = 0;
         RSeTxnMgr::StartTxn(nullptr, L"", &id);
         return RSeTxnMgr::kAllOpenTxns;
       },
       true},
      {"check point of the root", [](RSeDatabase&) {
         // A check point of the root can be gone back to although no transaction is open.
         EId cp = 0;
         RSeTxnMgr::CheckPointTxn(&cp);
         return cp;
       },
       true},
      {"check point of an ended transaction", [](RSeDatabase& d) {
         // Ending the transaction takes its check point out of reach, even though the transaction
         // itself is still on the completed list.
         EId id = 0, cp = 0;
         RSeTxnMgr::StartTxn(&d, L"T", &id);
         RSeTxnMgr::CheckPointTxn(&cp);
         RSeTxnMgr::EndTxn(id);
         return cp;
       },
       false},
      {"last completed", [](RSeDatabase& d) {
         // The newest completed step can be aborted through the selector, but the next case shows
         // that its own id is refused. UndoTxn differs here, as it accepts the id too.
         EId id = 0;
         RSeTxnMgr::StartTxn(&d, L"T", &id);
         RSeTxnMgr::EndTxn(id);
         return RSeTxnMgr::kLastCompletedTxn;
       },
       true},
      {"a completed transaction by its id", [](RSeDatabase& d) {
         EId id = 0;
         RSeTxnMgr::StartTxn(&d, L"T", &id);
         RSeTxnMgr::EndTxn(id);
         return id;
       },
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EId id = c.make(db);
    // The question is asked before the abort, since a successful abort closes the very transaction
    // it is about.
    EXPECT_EQ(c.abortable, RSeTxnMgr::IsTxnAbortable(id));
    // AbortTxns refuses exactly what is not abortable.
    std::string before = Values();
    EXPECT_EQ(c.abortable, RSeTxnMgr::AbortTxns(id).IsSuccess());
    // No case writes a value, so the values must be equal after a successful abort just as after a
    // refused one.
    EXPECT_EQ(before, Values());
    // All cases share one test, so SetUp does not run between them, and without this a case would
    // start with the transactions of the one before.
    Reset();
  }
}

TEST_F(TxnTest, ChildTransactionsDirectAndAllOldestFirst) {
  // The tree is built with two ended children on two levels, a check point and one child still
  // open. Ended transactions stay on as children of their parent, which now holds their changes.
  EId top = StartOnDb();
  EId a = Start(L"a");
  EId a1 = Start(L"a1");
  ASSERT_TRUE(RSeTxnMgr::EndTxn(a1).IsSuccess());
  ASSERT_TRUE(RSeTxnMgr::EndTxn(a).IsSuccess());
  EId cp = 0;
  ASSERT_TRUE(RSeTxnMgr::CheckPointTxn(&cp).IsSuccess());
  EId b = Start(L"b");

  // The stale entry 99 shows that the call replaces the contents of the list instead of adding to
  // them.
  std::vector<EId> ids{99};
  ASSERT_TRUE(RSeTxnMgr::GetChildTxns(top, false, ids));
  // Check points count as children, while a1 is missing because it belongs to a.
  EXPECT_EQ((std::vector<EId>{a, cp, b}), ids);
  ASSERT_TRUE(RSeTxnMgr::GetChildTxns(top, true, ids));
  // With descendants included, a1 comes right after its parent a and before the later check point.
  EXPECT_EQ((std::vector<EId>{a, a1, cp, b}), ids);
  // A transaction without children is a success with an empty list. Only an unknown id, as in the
  // next call, gives false.
  ASSERT_TRUE(RSeTxnMgr::GetChildTxns(RSeTxnMgr::kCurrentTxn, true, ids));  // b
  EXPECT_TRUE(ids.empty());
  EXPECT_FALSE(RSeTxnMgr::GetChildTxns(0x7FFFFFF0, false, ids));
  EXPECT_TRUE(ids.empty());
  // b is still open inside top, so aborting top closes both and leaves nothing for TearDown to
  // complain about.
  ASSERT_TRUE(RSeTxnMgr::AbortTxns(top).IsSuccess());
}

TEST_F(TxnTest, CoalescedTransactionStaysReadableByIdOutsideTheList) {
  EId first = StartOnDb(L"first");
  Write(L"a", L"1");
  ASSERT_TRUE(RSeTxnMgr::EndTxn(first).IsSuccess());
  EId second = StartOnDb(L"second");
  Write(L"b", L"2");
  ASSERT_TRUE(RSeTxnMgr::EndTxn(second).IsSuccess());
  // The newest step is folded into the one before it. The step that remains is the older one, and
  // it stands for the changes of both.
  ASSERT_TRUE(RSeTxnMgr::CoalesceWithPreviousIdedTxn(second).IsSuccess());

  RSeTxn* merged = RSeTxnMgr::GetTxn(second);
  ASSERT_NE(nullptr, merged);
  // After folding, IsIdentified and Kind disagree: the first answers false because the transaction
  // is no step of its own any more, while the kind stays identified. Code that needs to know
  // whether it counts as a step must ask IsIdentified.
  EXPECT_FALSE(merged->IsIdentified());
  EXPECT_EQ(RSeTxn::kKindIdentified, merged->Kind());
  EXPECT_EQ(L"second", merged->Name());
  EXPECT_EQ(first, RSeTxnMgr::GetTxn(RSeTxnMgr::kLastCompletedTxn)->Id());
  // Without identifiedOnly the folded one is listed before the step standing for it.
  EXPECT_EQ(1u, RSeTxnMgr::GetCompletedTxns(true));
  ASSERT_EQ(2u, RSeTxnMgr::GetCompletedTxns(false));
  EXPECT_EQ(second, RSeTxnMgr::GetCompletedTxn(0, false)->Id());
  EXPECT_EQ(first, RSeTxnMgr::GetCompletedTxn(1, false)->Id());
  EXPECT_EQ(nullptr, RSeTxnMgr::GetCompletedTxn(2, false));
  // Only the newest completed one can be folded.
  EXPECT_FALSE(RSeTxnMgr::CoalesceWithPreviousIdedTxn(second).IsSuccess());

  ASSERT_TRUE(RSeTxnMgr::UndoTxn(RSeTxnMgr::kLastCompletedTxn).IsSuccess());
  // One undo moves both entries, the step and the transaction folded into it, to the undone list.
  EXPECT_EQ(2u, RSeTxnMgr::GetUndoneTxns(false));
  // Clearing the chain ends the life of the folded transaction as well, so its id finds nothing
  // from here on.
  ASSERT_TRUE(RSeTxnMgr::ClearTxnChain().IsSuccess());
  EXPECT_EQ(nullptr, RSeTxnMgr::GetTxn(first));
  EXPECT_EQ(nullptr, RSeTxnMgr::GetTxn(second));
}

TEST_F(TxnTest, RootKeepsBelow65536EndedUnboundTransactions) {
  EId oldest = 0, newest = 0;
  // The loop makes two transactions more than the root may keep, so exactly the two oldest must
  // have been dropped. Nothing else is started in between, which makes their ids oldest and oldest
  // + 1.
  for (size_t i = 0; i < RSeTxnMgr::kMaxChainLength + 2; ++i) {
    ASSERT_TRUE(RSeTxnMgr::StartTxn(nullptr, L"", &newest).IsSuccess());
    ASSERT_TRUE(RSeTxnMgr::EndTxn(newest).IsSuccess());
    if (i == 0) oldest = newest;
  }
  // Every start and end writes a log entry, so the loop leaves a very large log, which is dropped
  // here.
  QzControl::ClearLog("objectdb");
  std::vector<EId> children;
  ASSERT_TRUE(RSeTxnMgr::GetChildTxns(RSeTxnMgr::kRootTxnId, false, children));
  EXPECT_EQ(RSeTxnMgr::kMaxChainLength, children.size());
  // The first id still kept is oldest + 2, and the last is the newest one made. The length alone
  // would not show that the list is cut at its old end.
  EXPECT_EQ(oldest + 2, children.front());
  EXPECT_EQ(newest, children.back());
  EXPECT_EQ(nullptr, RSeTxnMgr::GetTxn(oldest + 1));
}

TEST_F(TxnTest, CompletedListKeepsBelow65536Entries) {
  EId oldest = 0, newest = 0;
  for (size_t i = 0; i < RSeTxnMgr::kMaxChainLength + 2; ++i) {
    // An empty name does not stop a transaction from being identified. The database is what
    // counts, so each of these ends as a step on the completed list.
    ASSERT_TRUE(RSeTxnMgr::StartTxn(&db, L"", &newest).IsSuccess());
    ASSERT_TRUE(RSeTxnMgr::EndTxn(newest).IsSuccess());
    if (i == 0) oldest = newest;
  }
  QzControl::ClearLog("objectdb");
  EXPECT_EQ(RSeTxnMgr::kMaxChainLength, RSeTxnMgr::GetCompletedTxns(true));
  // Both sides of the limit are checked. The two oldest steps must be gone from the manager
  // altogether, not just from the list, and the third oldest must still be found by its id.
  EXPECT_EQ(nullptr, RSeTxnMgr::GetTxn(oldest));
  EXPECT_EQ(nullptr, RSeTxnMgr::GetTxn(oldest + 1));
  EXPECT_NE(nullptr, RSeTxnMgr::GetTxn(oldest + 2));
  EXPECT_EQ(newest, RSeTxnMgr::GetCompletedTxn(0, true)->Id());
}

TEST_F(TxnTest, DestroyingADatabaseForgetsItsTransactionsAndChanges) {
  // The second database is held by pointer so that it can be destroyed in the middle of the test.
  auto other = std::make_unique<RSeDatabase>();
  EId kept = StartOnDb(L"kept");
  Write(L"a", L"1");
  // This write falls inside the transaction kept, which is bound to db, and uses the same key.
  // That transaction therefore holds changes to two databases, and its undo must later work with
  // one of them gone.
  ASSERT_TRUE(other->SetValue(L"a", L"x").IsSuccess());
  ASSERT_TRUE(RSeTxnMgr::EndTxn(kept).IsSuccess());
  EId gone = Start(L"gone", other.get());
  ASSERT_TRUE(RSeTxnMgr::EndTxn(gone).IsSuccess());
  EId open = Start(L"open", other.get());
  // The two are kept and gone. The transaction open does not count until it ends.
  ASSERT_EQ(2u, RSeTxnMgr::GetCompletedTxns(true));

  // A completed step of the destroyed database disappears, but an open transaction on it stays
  // open and merely loses its database, so whoever holds its id can still close it.
  other.reset();
  EXPECT_EQ(1u, RSeTxnMgr::GetCompletedTxns(true));
  EXPECT_EQ(nullptr, RSeTxnMgr::GetTxn(gone));
  ASSERT_NE(nullptr, RSeTxnMgr::GetTxn(open));
  EXPECT_EQ(nullptr, RSeTxnMgr::GetTxn(open)->Database());
  ASSERT_TRUE(RSeTxnMgr::AbortTxns(open).IsSuccess());
  // The step on the surviving database still undoes its own change.
  ASSERT_TRUE(RSeTxnMgr::UndoTxn(kept).IsSuccess());
  EXPECT_EQ("- - -", Values());
}

TEST_F(TxnTest, SetValueRefusesAnEmptyKey) {
  // The exact status is compared, so another kind of failure would not pass.
  EXPECT_EQ(E_INVALIDARG, RSeDatabase().SetValue(L"", L"1").Status());
}

// ---- Fault points ----

struct FaultCase {
  // The name under which QzControl counts calls and injects failures. It must match the text used
  // by the operation, otherwise the fault is never met.
  const char* point;
  std::function<bool(RSeDatabase&)> call;  // true when the operation succeeded
};

TEST_F(TxnTest, EveryOperationPassesItsFaultPoint) {
  // Each case is set up so that the call would succeed; the armed fault refuses it and changes
  // nothing of the values or the lists.
  const FaultCase cases[] = {
      {"RSeTxnMgr.GetTxn", [](RSeDatabase&) { return RSeTxnMgr::GetTxn(RSeTxnMgr::kCurrentTxn) != nullptr; }},
      {"RSeTxnMgr.StartTxn", [](RSeDatabase& d) { EId id = 0; return RSeTxnMgr::StartTxn(&d, L"T", &id).IsSuccess(); }},
      {"RSeTxnMgr.CheckPointTxn", [](RSeDatabase&) { EId id = 0; return RSeTxnMgr::CheckPointTxn(&id).IsSuccess(); }},
      {"RSeTxnMgr.IdentifyCurrentTxn",
       [](RSeDatabase& d) { return RSeTxnMgr::IdentifyCurrentTxn(&d, L"N").IsSuccess(); }},
      {"RSeTxnMgr.EndTxn", [](RSeDatabase&) { return RSeTxnMgr::EndTxn(RSeTxnMgr::kCurrentTxn).IsSuccess(); }},
      {"RSeTxnMgr.AbortTxns", [](RSeDatabase&) { return RSeTxnMgr::AbortTxns(RSeTxnMgr::kAllOpenTxns).IsSuccess(); }},
      {"RSeTxnMgr.IsTxnAbortable", [](RSeDatabase&) { return RSeTxnMgr::IsTxnAbortable(RSeTxnMgr::kAllOpenTxns); }},
      {"RSeTxnMgr.GetChildTxns",
       [](RSeDatabase&) { std::vector<EId> ids; return RSeTxnMgr::GetChildTxns(RSeTxnMgr::kCurrentTxn, true, ids); }},
      {"RSeDatabase.SetValue", [](RSeDatabase& d) { return d.SetValue(L"c", L"9").IsSuccess(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.point);
    // Each case has its own database, so a value written by one case cannot show up in the next.
    RSeDatabase local;
    // An unbound open transaction for the operations that need one.
    EId open = Start(L"");
    ASSERT_TRUE(local.SetValue(L"a", L"1").IsSuccess());
    // The setup may already have passed this point, so only the difference from this count is
    // meaningful.
    const int calls = QzControl::CallCount(c.point);
    // The fault is armed immediately before the call and for one passage only. Any check placed in
    // between could use it up, in particular one that calls GetTxn.
    QzControl::FailNext(c.point, 1, E_ACCESSDENIED);
    EXPECT_FALSE(c.call(local));
    // A refused call is counted too, and exactly once. The count has to be read before the checks
    // below, because they call GetTxn themselves and would spoil it for that case.
    EXPECT_EQ(calls + 1, QzControl::CallCount(c.point));
    EXPECT_EQ("1 - -", Values(local));
    // The transaction is still open and still current, so a refused end or abort closed nothing
    // and a refused start opened nothing.
    EXPECT_EQ(open, RSeTxnMgr::GetTxn(RSeTxnMgr::kCurrentTxn)->Id());
    EXPECT_FALSE(RSeTxnMgr::GetTxn(open)->IsIdentified());
    // The fault is spent: the same call now works.
    EXPECT_TRUE(c.call(local));
    // The successful second call may have left a transaction or check point behind. They are
    // cleared while the local database still exists.
    Reset();
  }
}

TEST_F(TxnTest, ListOperationsPassTheirFaultPoints) {
  // Two completed steps are needed, because folding requires a previous one. The first writes a=1
  // and the second writes nothing.
  EId t = StartOnDb();
  Write(L"a", L"1");
  ASSERT_TRUE(RSeTxnMgr::EndTxn(t).IsSuccess());
  EId u = StartOnDb();
  ASSERT_TRUE(RSeTxnMgr::EndTxn(u).IsSuccess());

  QzControl::FailNext("RSeTxnMgr.GetCompletedTxns", 1, E_FAIL);
  // A failed count looks the same as an empty list. The later checks show that both entries are
  // still there.
  EXPECT_EQ(0u, RSeTxnMgr::GetCompletedTxns(true));
  QzControl::FailNext("RSeTxnMgr.GetCompletedTxn", 1, E_FAIL);
  EXPECT_EQ(nullptr, RSeTxnMgr::GetCompletedTxn(0, true));
  QzControl::FailNext("RSeTxnMgr.CoalesceWithPreviousIdedTxn", 1, E_FAIL);
  EXPECT_FALSE(RSeTxnMgr::CoalesceWithPreviousIdedTxn(u).IsSuccess());
  // This count works again, as each fault is used up by the one call after it, and it shows that
  // the refused fold left two separate steps.
  EXPECT_EQ(2u, RSeTxnMgr::GetCompletedTxns(true));
  QzControl::FailNext("RSeTxnMgr.UndoTxn", 1, E_FAIL);
  EXPECT_FALSE(RSeTxnMgr::UndoTxn(RSeTxnMgr::kLastCompletedTxn).IsSuccess());
  EXPECT_EQ(2u, RSeTxnMgr::GetCompletedTxns(true));
  // This undo is meant to succeed. It gives the remaining calls one completed and one undone step
  // to work on.
  ASSERT_TRUE(RSeTxnMgr::UndoTxn(RSeTxnMgr::kLastCompletedTxn).IsSuccess());
  QzControl::FailNext("RSeTxnMgr.GetUndoneTxns", 1, E_FAIL);
  EXPECT_EQ(0u, RSeTxnMgr::GetUndoneTxns(true));
  QzControl::FailNext("RSeTxnMgr.GetUndoneTxn", 1, E_FAIL);
  EXPECT_EQ(nullptr, RSeTxnMgr::GetUndoneTxn(0, true));
  QzControl::FailNext("RSeTxnMgr.RedoTxn", 1, E_FAIL);
  EXPECT_FALSE(RSeTxnMgr::RedoTxn(RSeTxnMgr::kAllOpenTxns).IsSuccess());
  EXPECT_EQ(1u, RSeTxnMgr::GetUndoneTxns(true));
  QzControl::FailNext("RSeTxnMgr.ClearTxnChain", 1, E_FAIL);
  EXPECT_FALSE(RSeTxnMgr::ClearTxnChain().IsSuccess());
  // The refused clear must leave both lists as they were, with one step each.
  EXPECT_EQ(1u, RSeTxnMgr::GetCompletedTxns(true));
  EXPECT_EQ(1u, RSeTxnMgr::GetUndoneTxns(true));
  // Only the second step was undone, and it had written nothing, so the value of the first is
  // still in place.
  EXPECT_EQ("1 - -", Values());
}

// ---- Observers ----

// Records every notification as "<number> <id>" and can refuse one of the pre-notifications.
class Recorder : public RSeTxnObserver {
 public:
  // The log is not owned and must outlive the recorder. Several recorders may share one log, which
  // then shows the order in which they were called. Constructing a recorder is all that is needed
  // for it to be notified.
  explicit Recorder(std::vector<std::string>* log, const char* tag = "") : m_log(log), m_tag(tag) {}

  // The numbers begin at 1, so 0 refuses nothing. Only Pre looks at this field, so it has an
  // effect for 1, 3, 7 and 9 alone.
  int refuse = 0;  // the pre-notification number to refuse with E_ABORT
  std::function<void(int, RSeTxn*)> hook;  // runs inside every notification

  // These numbers are the ones in the expected logs: 1 for start, 3 and 4 around an end, 5 and 6
  // around an abort, 7 and 8 around an undo, 9 and 10 around a redo, and 11 for queuing. The
  // number 2 is not used.
  UTxResult OnPreStart(RSeTxn* t) override { return Pre(1, t); }
  UTxResult OnPreEnd(RSeTxn* t) override { return Pre(3, t); }
  void OnPostEnd(RSeTxn* t) override { Note(4, t); }
  // The notification before an abort returns nothing, so unlike those before a start, end, undo or
  // redo it cannot stop the operation.
  void OnPreAbort(RSeTxn* t) override { Note(5, t); }
  void OnPostAbort(RSeTxn* t) override { Note(6, t); }
  UTxResult OnPreUndo(RSeTxn* t) override { return Pre(7, t); }
  void OnPostUndo(RSeTxn* t) override { Note(8, t); }
  UTxResult OnPreRedo(RSeTxn* t) override { return Pre(9, t); }
  void OnPostRedo(RSeTxn* t) override { Note(10, t); }
  void QueueTxnNotification(RSeTxn* t) override { Note(11, t); }

 private:
  UTxResult Pre(int n, RSeTxn* t) {
    // The decision is taken before Note runs, because the hook in there may delete this object and
    // its fields could not be read afterwards.
    const bool refused = n == refuse;
    Note(n, t);
    return refused ? UTxResult::PostHResult(E_ABORT) : UTxResult::Success();
  }
  void Note(int n, RSeTxn* t) {
    // The entry is written before the hook runs, so notifications caused by the hook appear after
    // the one that caused them. With the tag "first " an end of transaction 7 is recorded as
    // "first 3 7".
    m_log->push_back(m_tag + std::to_string(n) + " " + std::to_string(t->Id()));
    // The hook may destroy this observer: it runs from a copy, and nothing of this is touched after.
    if (auto run = hook) run(n, t);
  }
  std::vector<std::string>* m_log;
  std::string m_tag;
};

TEST_F(TxnTest, NotificationsOfEachOperation) {
  std::vector<std::string> log;
  // The recorder exists before the first start, so the log begins with both start notifications.
  Recorder recorder(&log);
  EId t = StartOnDb();
  EId n = Start(L"");
  ASSERT_TRUE(RSeTxnMgr::EndTxn(n).IsSuccess());
  ASSERT_TRUE(RSeTxnMgr::EndTxn(t).IsSuccess());
  ASSERT_TRUE(RSeTxnMgr::UndoTxn(RSeTxnMgr::kLastCompletedTxn).IsSuccess());
  ASSERT_TRUE(RSeTxnMgr::RedoTxn(RSeTxnMgr::kAllOpenTxns).IsSuccess());
  const std::string T = std::to_string(t), N = std::to_string(n);
  // Only a transaction that joins the completed list is queued for a later flush.
  EXPECT_EQ((std::vector<std::string>{"1 " + T, "1 " + N, "3 " + N, "4 " + N, "3 " + T, "4 " + T, "11 " + T,
                                      "7 " + T, "8 " + T, "9 " + T, "10 " + T}),
            log);
}

TEST_F(TxnTest, AbortNotifiesEveryClosedTransactionInnermostFirst) {
  std::vector<std::string> log;
  EId outer = StartOnDb();
  EId middle = Start(L"");
  EId cp = 0;
  ASSERT_TRUE(RSeTxnMgr::CheckPointTxn(&cp).IsSuccess());
  EId inner = Start(L"");
  EId innermost = Start(L"");
  // The recorder is created after the setup, so the log holds nothing from the four starts and the
  // check point.
  Recorder recorder(&log);
  const std::string O = std::to_string(outer), M = std::to_string(middle), I = std::to_string(inner),
                    II = std::to_string(innermost);

  // Back to the check point: the two opened after it close; the check point stays.
  ASSERT_TRUE(RSeTxnMgr::AbortTxns(cp).IsSuccess());
  EXPECT_EQ((std::vector<std::string>{"5 " + II, "6 " + II, "5 " + I, "6 " + I}), log);
  EXPECT_NE(nullptr, RSeTxnMgr::GetTxn(cp));
  // The transaction in which the check point was taken is the current one again.
  EXPECT_EQ(middle, RSeTxnMgr::GetTxn(RSeTxnMgr::kCurrentTxn)->Id());

  log.clear();
  ASSERT_TRUE(RSeTxnMgr::AbortTxns(outer).IsSuccess());
  // The check point inside the middle transaction goes away with it but causes no notification of
  // its own.
  EXPECT_EQ((std::vector<std::string>{"5 " + M, "6 " + M, "5 " + O, "6 " + O}), log);
}

struct VetoCase {
  const char* name;
  int refused;  // notification number
  // This runs before the observers exist, so its own operations are neither recorded nor refused.
  std::function<void(RSeDatabase&)> prepare;
  std::function<UTxResult()> call;
  const char* values;  // after the refused call
};

TEST_F(TxnTest, RefusingPreNotificationStopsTheOperation) {
  // Each operation with a refusable notification has one case. The start case presets the id to 99
  // to show that a refused start writes 0 there instead of leaving the old value.
  const VetoCase cases[] = {
      {"start", 1, [](RSeDatabase&) {},
       [] { EId id = 99; UTxResult r = RSeTxnMgr::StartTxn(nullptr, L"", &id); EXPECT_EQ(0u, id); return r; },
       "- - -"},
      {"end", 3,
       [](RSeDatabase& d) { EId id = 0; RSeTxnMgr::StartTxn(&d, L"T", &id); d.SetValue(L"a", L"1"); },
       [] { return RSeTxnMgr::EndTxn(RSeTxnMgr::kCurrentTxn); }, "1 - -"},
      {"undo", 7,
       [](RSeDatabase& d) {
         EId id = 0;
         RSeTxnMgr::StartTxn(&d, L"T", &id);
         d.SetValue(L"a", L"1");
         RSeTxnMgr::EndTxn(id);
       },
       [] { return RSeTxnMgr::UndoTxn(RSeTxnMgr::kLastCompletedTxn); }, "1 - -"},
      {"redo", 9,
       [](RSeDatabase& d) {
         EId id = 0;
         RSeTxnMgr::StartTxn(&d, L"T", &id);
         d.SetValue(L"a", L"1");
         RSeTxnMgr::EndTxn(id);
         // The undo puts the step on the undone list, so that the redo would succeed without the
         // refusal.
         RSeTxnMgr::UndoTxn(id);
       },
       [] { return RSeTxnMgr::RedoTxn(RSeTxnMgr::kAllOpenTxns); }, "- - -"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RSeDatabase local;
    c.prepare(local);
    RSeTxn* current = RSeTxnMgr::GetTxn(RSeTxnMgr::kCurrentTxn);
    // The counts are taken after the preparation because they differ from case to case: the undo
    // case has one completed step, the redo case one undone.
    const ULONG completed = RSeTxnMgr::GetCompletedTxns(true), undone = RSeTxnMgr::GetUndoneTxns(true);
    std::vector<std::string> log;
    {
      // Both observers write to the same log, and the one constructed first is asked first. The
      // inner block removes them before Reset runs, so the cleanup is not observed.
      Recorder first(&log, "first "), second(&log, "second ");
      first.refuse = c.refused;
      UTxResult result = c.call();
      // The caller receives the observer's own status unchanged.
      EXPECT_EQ(E_ABORT, result.Status());
      // The refusal stops at the first observer: the second is not asked.
      ASSERT_EQ(1u, log.size());
      // Searching backwards from position 0 finds the text only at the very start, so this is a
      // test for a prefix. The id after it is left open, since a refused start never tells the
      // caller which id it had used.
      EXPECT_EQ(0u, log[0].rfind("first " + std::to_string(c.refused) + " ", 0)) << log[0];
    }
    EXPECT_EQ(c.values, Values(local));
    // A refused start leaves the old transaction current, and a refused end leaves its transaction
    // open.
    EXPECT_EQ(current, RSeTxnMgr::GetTxn(RSeTxnMgr::kCurrentTxn));
    EXPECT_EQ(completed, RSeTxnMgr::GetCompletedTxns(true));
    EXPECT_EQ(undone, RSeTxnMgr::GetUndoneTxns(true));
    Reset();
  }
}

TEST_F(TxnTest, ObserverDestroyedInsideANotificationIsNotCalledAgain) {
  std::vector<std::string> log;
  EId t = StartOnDb();
  Write(L"a", L"1");
  const std::string T = std::to_string(t);
  // The number of live observers is compared with this starting value, so the test does not depend
  // on others that may exist.
  const int64_t observers = QzControl::Live("objectdb.observers");

  // The first deletes itself at the before-end notification of its transaction (as a
  // per-transaction observer does) and the third; the second still hears everything.
  auto* first = new Recorder(&log, "first ");
  Recorder second(&log, "second ");
  auto* third = new Recorder(&log, "third ");
  // The pointers are captured by value, and Note runs a copy of the hook, so they remain valid
  // even after first, which stores the original, is deleted. The test on the number and id makes
  // sure the deletion happens only once.
  first->hook = [first, third, t](int n, RSeTxn* txn) {
    if (n == 3 && txn->Id() == t) {
      delete third;
      delete first;
    }
  };
  EXPECT_EQ(observers + 3, QzControl::Live("objectdb.observers"));
  ASSERT_TRUE(RSeTxnMgr::EndTxn(t).IsSuccess());
  EXPECT_EQ(observers + 1, QzControl::Live("objectdb.observers"));
  // The first records the before-end notification and then deletes the third and itself. The
  // second hears that one, the after-end and the queuing, and the third never gets a call although
  // it was alive when the end began.
  EXPECT_EQ((std::vector<std::string>{"first 3 " + T, "second 3 " + T, "second 4 " + T, "second 11 " + T}), log);
  // The end itself must still finish normally, with the step completed and its value kept.
  EXPECT_EQ(1u, RSeTxnMgr::GetCompletedTxns(true));
  EXPECT_EQ("1 - -", Values());
}

TEST_F(TxnTest, ObserverMayActOnTheManagerInsideANotification) {
  // Folding each completed step into the previous one from its after-end notification, as a
  // replayed change request does.
  std::vector<std::string> log;
  // This step is completed before the observer exists, since at its own end there would be no
  // previous step to fold it into.
  EId first = StartOnDb();
  Write(L"a", L"1");
  ASSERT_TRUE(RSeTxnMgr::EndTxn(first).IsSuccess());
  {
    Recorder coalescer(&log);
    coalescer.hook = [](int n, RSeTxn* txn) {
      // By the time of the after-end notification the transaction is already on the completed
      // list. Folding it from an earlier notification would find it still open.
      if (n == 4) {
        EXPECT_TRUE(RSeTxnMgr::CoalesceWithPreviousIdedTxn(txn->Id()).IsSuccess());
      }
    };
    EId second = StartOnDb();
    Write(L"b", L"2");
    ASSERT_TRUE(RSeTxnMgr::EndTxn(second).IsSuccess());
  }
  EXPECT_EQ(1u, RSeTxnMgr::GetCompletedTxns(true));
  ASSERT_TRUE(RSeTxnMgr::UndoTxn(RSeTxnMgr::kLastCompletedTxn).IsSuccess());
  // A single undo takes back both a and b, which shows that the two steps had really become one.
  EXPECT_EQ("- - -", Values());
}

TEST_F(TxnTest, OperationsAreLogged) {
  // Earlier entries are dropped, so the whole log can be compared at the end.
  QzControl::ClearLog("objectdb");
  EId t = StartOnDb(L"Move");
  Write(L"a", L"1");
  ASSERT_FALSE(RSeTxnMgr::EndTxn(RSeTxnMgr::kRootTxnId).IsSuccess());
  ASSERT_TRUE(RSeTxnMgr::EndTxn(t).IsSuccess());
  const std::string T = std::to_string(t);
  // The start entry names the new id, its parent, where 1 is the root, the name in quotes, and
  // that it is identified. A refused call is logged as well, in its place between the others.
  EXPECT_EQ((std::vector<std::string>{"StartTxn " + T + " in 1 \"Move\" identified", "SetValue a=1",
                                      "EndTxn 1 refused", "EndTxn " + T + " completed"}),
            QzControl::LogEntries("objectdb"));
}

}  // namespace

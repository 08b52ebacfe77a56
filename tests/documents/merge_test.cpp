// MergedWithPrevious: only merging can succeed, for the newest completed transaction, identified,
// of kind 1, with at least one more identified kind-1 completed transaction; asking for the value
// it already has does nothing; a merged pair undoes as one step.
#include <gtest/gtest.h>

#include "qzcontrol.h"
#include "rsetxnmgr.h"
#include "txn_fixture.h"

namespace {

using QzTxnTest::Hex;
using QzTxnTest::TxnFixture;

// Sets up a history of completed transactions, picks one target and asks it to change its merged
// state, then checks both the result and whether the database was really told to merge. Target
// says which transaction is asked, and the table pairs it with the length of the history and with
// list reads made to fail. A separate test follows the stored value through a merge, an undo and a
// redo.
enum class Target { Newest, Older, OpenIdentified, OpenUnbound, CheckPoint, AlreadyMerged };

struct MergeCase {
  const char* name;
  int completed;  // identified transactions completed first, named A, B, C
  Target target;
  bool asked;
  int nullEntries;  // completed-list reads that give nothing (from index 0)
  HRESULT expected;
  int coalesced;    // calls of CoalesceWithPreviousIdedTxn
};

class Merge : public TxnFixture, public ::testing::WithParamInterface<MergeCase> {};

TEST_P(Merge, Table) {
  const MergeCase& c = GetParam();
  const wchar_t* names[] = {L"A", L"B", L"C"};
  ATL::CComPtr<Transaction> done[3];
  // A row must complete between one and three transactions: names and done hold three, and most
  // targets index done from the completed count. With 2 completed, the newest is done[1], "B".
  for (int i = 0; i < c.completed; ++i) {
    done[i] = Start(names[i]);
    m_doc.Write(L"k", names[i]);
    ASSERT_EQ(S_OK, done[i]->End());
  }
  ATL::CComPtr<Transaction> target;
  ATL::CComPtr<CheckPoint> cp;
  switch (c.target) {
    case Target::Newest: target = done[c.completed - 1]; break;
    case Target::Older: target = done[0]; break;
    case Target::OpenIdentified: target = Start(L"Open"); break;
    case Target::OpenUnbound: target = StartUnbound(); break;
    case Target::CheckPoint:
      ASSERT_EQ(S_OK, Tm()->SetCheckPoint(&cp));
      // Reaches the check point's own transaction, which is not of the kind that can be merged.
      ASSERT_EQ(S_OK, cp->get_Transaction(&target));
      break;
    case Target::AlreadyMerged:
      target = done[c.completed - 1];
      ASSERT_EQ(S_OK, target->put_MergedWithPrevious(VARIANT_TRUE));
      break;
  }
  // Restarts the call counts, so that the merge made while setting up AlreadyMerged is not counted
  // below. It has to come before the fault is injected.
  QzControl::ResetFaults();
  if (c.nullEntries) Fail("RSeTxnMgr.GetCompletedTxn", c.nullEntries);
  EXPECT_EQ(Hex(c.expected), Hex(target->put_MergedWithPrevious(c.asked ? VARIANT_TRUE : VARIANT_FALSE)));
  EXPECT_EQ(c.coalesced, QzControl::CallCount("RSeTxnMgr.CoalesceWithPreviousIdedTxn"));
}

// The last two rows differ only in history. With 2 completed and one unreadable entry a single
// candidate is left, so the merge fails; with 3 completed two are left, so it goes ahead.
// FalseOnMerged shows that a merge cannot be taken back, while asking for the state already held
// gives S_OK with no call to the database.
const MergeCase kMerges[] = {
    {"NewestOfTwo", 2, Target::Newest, true, 0, S_OK, 1},
    {"NewestOfThree", 3, Target::Newest, true, 0, S_OK, 1},
    {"NewestAlone", 1, Target::Newest, true, 0, E_FAIL, 0},
    {"OlderOfTwo", 2, Target::Older, true, 0, E_FAIL, 0},
    {"OpenIdentified", 2, Target::OpenIdentified, true, 0, E_FAIL, 0},
    {"OpenUnbound", 2, Target::OpenUnbound, true, 0, E_FAIL, 0},
    {"CheckPointKind", 2, Target::CheckPoint, true, 0, E_FAIL, 0},
    {"FalseOnUnmerged", 2, Target::Newest, false, 0, S_OK, 0},
    {"TrueOnMerged", 2, Target::AlreadyMerged, true, 0, S_OK, 0},
    {"FalseOnMerged", 2, Target::AlreadyMerged, false, 0, E_FAIL, 0},
    {"SecondNotReadable", 2, Target::Newest, true, 1, E_FAIL, 0},
    {"ThirdCountsWhenOneIsNotReadable", 3, Target::Newest, true, 1, S_OK, 1},
};
INSTANTIATE_TEST_SUITE_P(Cases, Merge, ::testing::ValuesIn(kMerges),
                         [](const auto& info) { return std::string(info.param.name); });

using Merged = TxnFixture;

TEST_F(Merged, APairUndoesAndRedoesAsOneStep) {
  for (const wchar_t* name : {L"A", L"B", L"C"}) {
    ATL::CComPtr<Transaction> t = Start(name);
    m_doc.Write(L"k", name);
    ASSERT_EQ(S_OK, t->End());
  }
  ATL::CComPtr<Transaction> c;
  // The loop above released its wrappers, so the newest transaction is fetched again by its id.
  // The lookup result is used unchecked, which relies on the three completed transactions.
  ASSERT_EQ(S_OK, Manager()->GetTransactionObject(RSeTxnMgr::GetTxn(RSeTxnMgr::kLastCompletedTxn)->Id(),
                                                  IID_Transaction, reinterpret_cast<void**>(&c)));
  ASSERT_EQ(S_OK, c->put_MergedWithPrevious(VARIANT_TRUE));
  VARIANT_BOOL merged = VARIANT_FALSE;
  ASSERT_EQ(S_OK, c->get_MergedWithPrevious(&merged));
  EXPECT_EQ(VARIANT_TRUE, merged);
  // C no longer has an entry of its own; its work now belongs to B.
  EXPECT_EQ((std::vector<std::string>{"B", "A"}), Completed());
  ASSERT_EQ(S_OK, Tm()->UndoTransaction());
  // One undo skips the value "B" and goes from "C" straight to "A". The redo likewise restores
  // both writes and ends at "C".
  EXPECT_EQ("A", m_doc.K());
  EXPECT_EQ((std::vector<std::string>{"A"}), Completed());
  ASSERT_EQ(S_OK, Tm()->RedoTransaction());
  EXPECT_EQ("C", m_doc.K());
}

}  // namespace

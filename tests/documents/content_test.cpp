// Content really moves: sequences of starts, writes, ends, aborts, check points, undo, redo, merges
// and clears on one document's database, with the value read back from the database and both
// lists of the manager read after every step.
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "txn_fixture.h"

namespace {

using QzTxnTest::TxnFixture;

// Plays tables of steps against one document: each Sequence is a test of its own, and each Step
// holds an operation and the state expected right after it. Run turns the operation text into a
// call on the manager or on a wrapper kept from an earlier step. The test then compares the
// result, the stored value and both lists. Steps build on one another, so inserting or removing
// one changes what the later rows must expect.
struct Step {
  std::string op;  // "start A", "write 1", "end", "end A", "abort A", "undo", "redo", "cp P", "goto P", "merge A", "clear"
  HRESULT hr;
  std::string k;          // the value of "k" afterwards, "-" for none
  std::string completed;  // names newest first, comma-separated
  std::string undone;
};

struct Sequence {
  const char* name;
  std::vector<Step> steps;
};

// Gives "B,A" for {"B", "A"} and an empty string for an empty list, which is how the tables write
// a list with nothing in it. The separator depends on the text so far being non-empty, so the
// names used in the tables must not be empty.
std::string Join(const std::vector<std::string>& names) {
  std::string joined;
  for (const std::string& n : names) joined += (joined.empty() ? "" : ",") + n;
  return joined;
}

class ContentMoves : public TxnFixture, public ::testing::WithParamInterface<Sequence> {
 protected:
  // Splits the text into a verb and an optional argument, which stays empty when there is none.
  // That decides between the two forms of "end": alone it ends the current transaction, with a
  // name it ends that transaction through its kept wrapper.
  HRESULT Run(const std::string& op) {
    std::istringstream in(op);
    std::string verb, arg;
    in >> verb >> arg;
    // Widens character by character, which is right for the plain ASCII names and values of the
    // tables.
    const std::wstring warg(arg.begin(), arg.end());
    if (verb == "start") {
      ATL::CComPtr<Transaction> t;
      HRESULT hr = Tm()->StartTransaction(m_doc.Doc(), ATL::CComBSTR(warg.c_str()), &t);
      // Kept under its name so that later steps can reach it even after it has ended, as "merge B"
      // does after "end".
      m_txns[arg] = t;
      return hr;
    }
    if (verb == "write") {
      m_doc.Write(L"k", warg);
      return S_OK;
    }
    if (verb == "end" && arg.empty()) {
      ATL::CComPtr<Transaction> t;
      return Tm()->EndCurrentTransaction(&t);
    }
    // at() throws for a name that no earlier step started, where operator[] would insert a null
    // pointer and then call through it.
    if (verb == "end") return m_txns.at(arg)->End();
    if (verb == "abort") return m_txns.at(arg)->Abort();
    if (verb == "undo") return Tm()->UndoTransaction();
    if (verb == "redo") return Tm()->RedoTransaction();
    if (verb == "cp") {
      ATL::CComPtr<CheckPoint> cp;
      HRESULT hr = Tm()->SetCheckPoint(&cp);
      m_checkPoints[arg] = cp;
      return hr;
    }
    if (verb == "goto") return Tm()->GoToCheckPoint(m_checkPoints.at(arg));
    if (verb == "merge") return m_txns.at(arg)->put_MergedWithPrevious(VARIANT_TRUE);
    if (verb == "clear") return Tm()->ClearTransactionChain();
    ADD_FAILURE() << "unknown step " << op;
    return E_UNEXPECTED;
  }

  void TearDown() override {
    // Members are destroyed only after TearDown has run. Without these two clears the wrappers,
    // which keep the manager alive, would still be held while the base class tears down.
    m_txns.clear();
    m_checkPoints.clear();
    TxnFixture::TearDown();
  }

  std::map<std::string, ATL::CComPtr<Transaction>> m_txns;
  std::map<std::string, ATL::CComPtr<CheckPoint>> m_checkPoints;
};

TEST_P(ContentMoves, ValuesAndListsAfterEveryStep) {
  int n = 0;
  for (const Step& step : GetParam().steps) {
    SCOPED_TRACE("step " + std::to_string(++n) + ": " + step.op);
    // The step is carried out inside this expectation, so it has to stay ahead of the reads below.
    // EXPECT lets the sequence go on after a mismatch, and the trace names the step.
    EXPECT_EQ(QzTxnTest::Hex(step.hr), QzTxnTest::Hex(Run(step.op)));
    EXPECT_EQ(step.k, m_doc.K());
    EXPECT_EQ(step.completed, Join(Completed()));
    EXPECT_EQ(step.undone, Join(Undone()));
  }
}

// In EndUndoRedo two undos leave "A,B" undone, the latest undone first, and a redo with nothing
// left still returns S_OK. In NestedStartAndEnd "end A" fails because B is open inside it; the two
// plain ends close B and then A, only A is listed, and one undo takes the value from 2 to none. In
// MergeThenUndo B disappears into A, so again a single undo removes both writes.
const Sequence kSequences[] = {
    {"EndUndoRedo",
     {{"start A", S_OK, "-", "", ""},
      {"write 1", S_OK, "1", "", ""},
      {"end", S_OK, "1", "A", ""},
      {"start B", S_OK, "1", "A", ""},
      {"write 2", S_OK, "2", "A", ""},
      {"end B", S_OK, "2", "B,A", ""},
      {"undo", S_OK, "1", "A", "B"},
      {"undo", S_OK, "-", "", "A,B"},
      {"redo", S_OK, "1", "A", "B"},
      {"redo", S_OK, "2", "B,A", ""},
      {"redo", S_OK, "2", "B,A", ""}}},
    {"AbortRollsBack",
     {{"start A", S_OK, "-", "", ""},
      {"write 1", S_OK, "1", "", ""},
      {"end", S_OK, "1", "A", ""},
      {"start B", S_OK, "1", "A", ""},
      {"write 2", S_OK, "2", "A", ""},
      {"write 3", S_OK, "3", "A", ""},
      {"abort B", S_OK, "1", "A", ""},
      {"abort B", E_FAIL, "1", "A", ""}}},
    {"CheckPointInATransactionTwice",
     {{"start A", S_OK, "-", "", ""},
      {"write 1", S_OK, "1", "", ""},
      {"cp P", S_OK, "1", "", ""},
      {"write 2", S_OK, "2", "", ""},
      {"goto P", S_OK, "1", "", ""},
      {"write 3", S_OK, "3", "", ""},
      {"goto P", S_OK, "1", "", ""},
      {"end", S_OK, "1", "A", ""},
      {"undo", S_OK, "-", "", "A"}}},
    {"CheckPointOutsideTakesBackCompletedSteps",
     {{"cp R", S_OK, "-", "", ""},
      {"start A", S_OK, "-", "", ""},
      {"write 1", S_OK, "1", "", ""},
      {"end", S_OK, "1", "A", ""},
      {"start B", S_OK, "1", "A", ""},
      {"write 2", S_OK, "2", "A", ""},
      {"end", S_OK, "2", "B,A", ""},
      {"goto R", S_OK, "-", "", ""},
      {"goto R", S_OK, "-", "", ""},
      {"undo", S_OK, "-", "", ""}}},
    {"NestedStartAndEnd",
     {{"start A", S_OK, "-", "", ""},
      {"write 1", S_OK, "1", "", ""},
      {"start B", S_OK, "1", "", ""},
      {"write 2", S_OK, "2", "", ""},
      {"end A", E_FAIL, "2", "", ""},
      {"end", S_OK, "2", "", ""},
      {"end", S_OK, "2", "A", ""},
      {"undo", S_OK, "-", "", "A"},
      {"redo", S_OK, "2", "A", ""}}},
    {"MergeThenUndo",
     {{"start A", S_OK, "-", "", ""},
      {"write 1", S_OK, "1", "", ""},
      {"end", S_OK, "1", "A", ""},
      {"start B", S_OK, "1", "A", ""},
      {"write 2", S_OK, "2", "A", ""},
      {"end", S_OK, "2", "B,A", ""},
      {"merge B", S_OK, "2", "A", ""},
      {"undo", S_OK, "-", "", "A"},
      {"redo", S_OK, "2", "A", ""}}},
    {"ClearTheChainThenUndoAndRedoChangeNothing",
     {{"start A", S_OK, "-", "", ""},
      {"write 1", S_OK, "1", "", ""},
      {"end", S_OK, "1", "A", ""},
      {"start B", S_OK, "1", "A", ""},
      {"write 2", S_OK, "2", "A", ""},
      {"end", S_OK, "2", "B,A", ""},
      {"undo", S_OK, "1", "A", "B"},
      {"clear", S_OK, "1", "", ""},
      {"undo", S_OK, "1", "", ""},
      {"redo", S_OK, "1", "", ""}}},
};

// The names become part of the gtest test names, so they must be unique and made of letters and
// digits only.
INSTANTIATE_TEST_SUITE_P(Sequences, ContentMoves, ::testing::ValuesIn(kSequences),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

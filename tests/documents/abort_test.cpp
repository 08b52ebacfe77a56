// AbortTransactions by kind and argument, and check points the database refuses.
#include <gtest/gtest.h>

#include <algorithm>

#include "brxarrangement.h"
#include "brxdocmanager.h"
#include "fwxscenedoc.h"
#include "qzcontrol.h"
#include "qztest_uipvtfactory.h"
#include "rsetxnmgr.h"
#include "svxdocutil.h"
#include "txn_fixture.h"

namespace {

using QzTxnTest::Hex;
using QzTxnTest::Live;
using QzTxnTest::TxnFixture;

// The forms in which the transaction argument is passed. The Own forms all carry the inner open
// transaction, Foreign is an object the manager did not make, and Ended is a transaction already
// completed.
enum class Arg { Empty, Null, Missing, Integer, Own, OwnByReference, OwnDispatchByReference, Foreign, Ended };

// One call of AbortTransactions: the kind and argument to pass, and the result to expect.
struct AbortCase {
  const char* name;
  LONG kind;
  Arg arg;
  HRESULT expected;
  // What the database aborted, as its log says: "" for nothing.
  const char* aborted;
};

class AbortKinds : public TxnFixture, public ::testing::WithParamInterface<AbortCase> {};

// The database's abort records, with the open transactions named by their position: the outer
// transaction O and the inner one I.
std::vector<std::string> AbortRecords(ULONG outer, ULONG inner) {
  std::vector<std::string> records;
  for (const std::string& e : QzControl::LogEntries("objectdb")) {
    // Other database entries are skipped, so only aborts are compared.
    if (e.rfind("AbortTxns", 0) != 0) continue;
    std::string r = e;
    // Compares the whole entry, so id 1 cannot match "AbortTxns 12". With 7 as the inner id,
    // "AbortTxns 7" becomes "AbortTxns I", while the hexadecimal forms for a whole kind stay as
    // logged.
    auto replace = [&r](ULONG id, const char* as) {
      const std::string text = "AbortTxns " + std::to_string(id);
      if (r == text) r = std::string("AbortTxns ") + as;
    };
    replace(outer, "O");
    replace(inner, "I");
    records.push_back(r);
  }
  return records;
}

TEST_P(AbortKinds, ResultAndWhatTheDatabaseAborted) {
  const AbortCase& c = GetParam();
  // One completed step, then O (identified) with I (unbound) open inside.
  Start(L"Done");
  // Gives the last-completed kind a step to abort, and the Ended form its transaction.
  ATL::CComPtr<Transaction> done;
  ASSERT_EQ(S_OK, Tm()->EndCurrentTransaction(&done));
  ATL::CComPtr<Transaction> outer = Start(L"O");
  ATL::CComPtr<Transaction> inner = StartUnbound();
  LONG o = 0, i = 0;
  outer->get_Id(&o);
  inner->get_Id(&i);

  // Answers a query for Transaction, so the interface alone does not tell it from a transaction of
  // this manager. It lives on the stack and is declared before value, which takes a reference to
  // it.
  QzTest::FakeDispatch foreign({IID_Transaction});
  ATL::CComVariant value;
  // Borrows the pointer without AddRef, so it must not be cleared.
  VARIANT byReference;
  VariantInit(&byReference);
  // The by-reference form needs the address of an IDispatch pointer, which this local provides.
  IDispatch* innerDispatch = inner.p;
  switch (c.arg) {
    case Arg::Empty: break;
    case Arg::Null: value.vt = VT_NULL; break;
    case Arg::Missing:
      value.vt = VT_ERROR;
      value.scode = DISP_E_PARAMNOTFOUND;
      break;
    // The id of the transaction that is really open, which shows that a number is not taken in
    // place of the object.
    case Arg::Integer: value = static_cast<LONG>(i); break;
    case Arg::Own: value = innerDispatch; break;
    case Arg::OwnByReference:
      byReference.vt = VT_DISPATCH;
      byReference.pdispVal = innerDispatch;
      value.vt = VT_BYREF | VT_VARIANT;
      value.pvarVal = &byReference;
      break;
    case Arg::OwnDispatchByReference:
      value.vt = VT_BYREF | VT_DISPATCH;
      value.ppdispVal = &innerDispatch;
      break;
    case Arg::Foreign: value = static_cast<IDispatch*>(&foreign); break;
    case Arg::Ended: value = static_cast<IDispatch*>(done.p); break;
  }
  // Removes the entries of the setup, so the records below come from the tested call alone.
  QzControl::ClearLog("objectdb");
  EXPECT_EQ(Hex(c.expected), Hex(Tm()->AbortTransactions(static_cast<AbortTypeEnum>(c.kind), value)));
  const std::vector<std::string> records = AbortRecords(static_cast<ULONG>(o), static_cast<ULONG>(i));
  // A successful case must leave exactly one record. In the other branch records.front() is
  // evaluated only when the check fails, and then there is a record to show.
  if (*c.aborted)
    EXPECT_EQ(std::vector<std::string>{c.aborted}, records);
  else
    EXPECT_TRUE(records.empty()) << records.front();
  if (value.vt & VT_BYREF) value.vt = VT_EMPTY;  // the by-reference forms borrow
  value.Clear();
  // Clear gave back the reference held by value, so a count of 1 shows that the call kept none.
  EXPECT_EQ(1u, foreign.Refs());
}

// The first two rows pass a valid transaction, so their refusal is due to the kind. Under 3589 an
// argument that is no object gives E_INVALIDARG, while an object that cannot be aborted gives
// E_FAIL.
const AbortCase kAborts[] = {
    {"NoneKind", 3585, Arg::Own, E_INVALIDARG, ""},
    {"UnknownKind", 4000, Arg::Own, E_INVALIDARG, ""},
    {"AllOpen", 3586, Arg::Empty, S_OK, "AbortTxns 0xFFFFFFFF"},
    {"LastCompleted", 3587, Arg::Empty, S_OK, "AbortTxns 0xFFFFFFFD"},
    {"Current", 3588, Arg::Empty, S_OK, "AbortTxns 0xFFFFFFFE"},
    {"GivenEmpty", 3589, Arg::Empty, E_INVALIDARG, ""},
    {"GivenNull", 3589, Arg::Null, E_INVALIDARG, ""},
    {"GivenMissing", 3589, Arg::Missing, E_INVALIDARG, ""},
    {"GivenInteger", 3589, Arg::Integer, E_INVALIDARG, ""},
    {"GivenOwnByValue", 3589, Arg::Own, S_OK, "AbortTxns I"},
    {"GivenOwnByReference", 3589, Arg::OwnByReference, S_OK, "AbortTxns I"},
    {"GivenOwnDispatchByReference", 3589, Arg::OwnDispatchByReference, S_OK, "AbortTxns I"},
    {"GivenForeignTransaction", 3589, Arg::Foreign, E_FAIL, ""},
    {"GivenNoLongerAbortable", 3589, Arg::Ended, E_FAIL, ""},
};
// The row names become part of the test names, so they must be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(Table, AbortKinds, ::testing::ValuesIn(kAborts),
                         [](const auto& info) { return std::string(info.param.name); });

using Aborts = TxnFixture;

TEST_F(Aborts, NeitherNotifiesTheUserInterfaceNorUpdatesViews) {
  QzTest::RecordingUIPvtFactory ui;
  ui.Install();
  SVxDocUtil::SetActiveDocument(m_doc.Scene());
  ATL::CComPtr<Transaction> t = Start(L"A");
  // Forgets the calls made by starting the transaction, so only those of the abort would show.
  ui.ClearCalls();
  EXPECT_EQ(S_OK, Tm()->AbortTransactions(kAbortCurrentTransaction, ATL::CComVariant()));
  EXPECT_TRUE(ui.Calls().empty());
  EXPECT_EQ(0, m_doc.Scene()->UpdateViewsCount());
  EXPECT_FALSE(m_doc.Scene()->GetBRxDocManager()->DefaultArrangement()->IsFullRebuild());
}

TEST_F(Aborts, RefusedByTheDatabase) {
  ATL::CComPtr<Transaction> t = Start(L"A");
  Fail("RSeTxnMgr.AbortTxns");
  EXPECT_EQ(E_FAIL, Tm()->AbortTransactions(kAbortCurrentTransaction, ATL::CComVariant()));
  ATL::CComPtr<Transaction> current;
  ASSERT_EQ(S_OK, Tm()->get_CurrentTransaction(&current));
  // A refused abort must not close the transaction or change which one is current.
  EXPECT_TRUE(current.IsEqualObject(t)) << "still open";
  Fail("RSeTxnMgr.IsTxnAbortable");
  EXPECT_EQ(E_FAIL, Tm()->AbortTransactions(kAbortAllOpenTransactions, ATL::CComVariant()));
  // Succeeds with the same arguments, as the armed fault was used up by the call before. It also
  // shows that the transaction survived both refusals.
  EXPECT_EQ(S_OK, Tm()->AbortTransactions(kAbortAllOpenTransactions, ATL::CComVariant()));
}

TEST_F(Aborts, ASetCheckPointRefusedByTheDatabaseMakesNoCheckPoint) {
  Fail("RSeTxnMgr.CheckPointTxn");
  // Unlike a marker that must survive, this one has to be overwritten: the failing call sets the
  // out value to null.
  CheckPoint* cp = reinterpret_cast<CheckPoint*>(0x1);
  EXPECT_EQ(E_FAIL, Tm()->SetCheckPoint(&cp));
  EXPECT_EQ(nullptr, cp);
  EXPECT_EQ(0u, Live<CheckPoint>());
  EXPECT_EQ(E_INVALIDARG, Tm()->SetCheckPoint(nullptr));
  EXPECT_EQ(E_INVALIDARG, Tm()->GoToCheckPoint(nullptr));
}

}  // namespace

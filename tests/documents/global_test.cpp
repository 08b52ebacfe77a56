// The global transaction: while it is open every document start is refused (the options start
// whatever its "Global" says), the unbound starts are not; every way of closing it, the mended
// aborts included, lets starts succeed again; write permission gates only the global starts.
#include <gtest/gtest.h>

#include "qzaccess.h"
#include "qzcontrol.h"
#include "qznamevaluemap.h"
#include "qzutil.h"
#include "rsetxnmgr.h"
#include "svxapp.h"
#include "txn_fixture.h"

namespace {

using QzTxnTest::Hex;
using QzTxnTest::TxnFixture;

// Sends each way of starting a transaction through StartBy, under different conditions, and
// compares the result with a table. The other half of each check is GlobalId, the id that the
// framework application records for the open global transaction, or kNoGlobalTransaction. Gating
// and WritePermission vary the start, Closing varies the way the global transaction ends, and the
// plain tests cover a missing application, a failed end and a partial rollback.
enum class StartKind { Document, Global, OptionsGlobal, OptionsNotGlobal, Unbound, UnboundNamed };

// Used only in failure messages. Without a default label the compiler can warn when a new kind has
// no name.
const char* NameOf(StartKind kind) {
  switch (kind) {
    case StartKind::Document: return "StartTransaction";
    case StartKind::Global: return "StartGlobalTransaction";
    case StartKind::OptionsGlobal: return "StartTransactionWithOptions(Global true)";
    case StartKind::OptionsNotGlobal: return "StartTransactionWithOptions(Global false)";
    case StartKind::Unbound: return "StartUnboundTransaction";
    case StartKind::UnboundNamed: return "StartUnboundNamedTransaction";
  }
  return "?";
}

class GlobalTransaction : public TxnFixture {
 protected:
  // Makes the start of the given kind and hands back its result unjudged, as the expected value
  // differs from table to table. The pointer passed in must be empty, since its address is used as
  // the out argument.
  HRESULT StartBy(StartKind kind, ATL::CComPtr<Transaction>& t) {
    ATL::CComBSTR name(L"T");
    switch (kind) {
      case StartKind::Document:
        return Tm()->StartTransaction(m_doc.Doc(), name, &t);
      case StartKind::Global:
        return Tm()->StartGlobalTransaction(m_doc.Doc(), name, &t);
      case StartKind::OptionsGlobal:
      case StartKind::OptionsNotGlobal: {
        ATL::CComPtr<NameValueMap> options;
        EXPECT_EQ(S_OK, QzUtil::GetNameValueMap(&options));
        // Both kinds add the option, so OptionsNotGlobal tests an explicit false and not a missing
        // entry.
        EXPECT_EQ(S_OK, options->Add(ATL::CComBSTR(L"Global"), ATL::CComVariant(kind == StartKind::OptionsGlobal)));
        return Tm()->StartTransactionWithOptions(m_doc.Doc(), name, options, &t);
      }
      case StartKind::Unbound:
        return Tm()->StartUnboundTransaction(&t);
      case StartKind::UnboundNamed:
        return Tm()->StartUnboundNamedTransaction(name, &t);
    }
    return E_UNEXPECTED;
  }

  // Goes through the application object, so it must not be called while that is destroyed.
  ULONG GlobalId() const { return SVxApp::Get()->GetGlobalTransactionId(); }

  ATL::CComPtr<Transaction> StartGlobal() {
    ATL::CComPtr<Transaction> global;
    EXPECT_EQ(S_OK, Tm()->StartGlobalTransaction(m_doc.Doc(), ATL::CComBSTR(L"G"), &global));
    return global;
  }
};

// Shared by two tables. The write permission test reads only kind and expected; globalOpen is
// false in all of its rows.
struct GatingCase {
  bool globalOpen;
  StartKind kind;
  HRESULT expected;
};

class Gating : public GlobalTransaction, public ::testing::WithParamInterface<GatingCase> {};

TEST_P(Gating, StartWhileAGlobalTransactionIsOpenOrNot) {
  const GatingCase& c = GetParam();
  ATL::CComPtr<Transaction> global;
  // Opened before the unbound transaction below, which is therefore nested inside it.
  if (c.globalOpen) global = StartGlobal();
  // An unbound transaction on top, so that the named unbound start finds an unidentified current.
  ATL::CComPtr<Transaction> inner = StartUnbound();
  const ULONG before = GlobalId();
  ATL::CComPtr<Transaction> t;
  EXPECT_EQ(Hex(c.expected), Hex(StartBy(c.kind, t))) << NameOf(c.kind);
  // A refused start must also hand out no transaction.
  EXPECT_EQ(SUCCEEDED(c.expected), t.p != nullptr);
  if (c.globalOpen) {
    // Holds for the refused starts and for the two unbound ones that succeed: neither clears the
    // recorded id nor replaces it.
    EXPECT_EQ(before, GlobalId()) << "the open global transaction stays the global one";
  } else if (SUCCEEDED(c.expected)) {
    LONG id = 0;
    ASSERT_EQ(S_OK, t->get_Id(&id));
    const bool becomesGlobal = c.kind == StartKind::Global || c.kind == StartKind::OptionsGlobal;
    // With nothing global open, only Global and OptionsGlobal record the new transaction's id. The
    // other four kinds succeed but leave kNoGlobalTransaction.
    EXPECT_EQ(becomesGlobal ? static_cast<ULONG>(id) : SVxApp::kNoGlobalTransaction, GlobalId());
  }
}

// Six kinds in two states. An open global transaction turns the four starts that take a document
// from S_OK to E_FAIL and leaves the two unbound ones as they were.
const GatingCase kGating[] = {
    {false, StartKind::Document, S_OK},         {false, StartKind::Global, S_OK},
    {false, StartKind::OptionsGlobal, S_OK},    {false, StartKind::OptionsNotGlobal, S_OK},
    {false, StartKind::Unbound, S_OK},          {false, StartKind::UnboundNamed, S_OK},
    {true, StartKind::Document, E_FAIL},        {true, StartKind::Global, E_FAIL},
    {true, StartKind::OptionsGlobal, E_FAIL},   {true, StartKind::OptionsNotGlobal, E_FAIL},
    {true, StartKind::Unbound, S_OK},           {true, StartKind::UnboundNamed, S_OK},
};
INSTANTIATE_TEST_SUITE_P(Table, Gating, ::testing::ValuesIn(kGating));

class WritePermission : public GlobalTransaction, public ::testing::WithParamInterface<GatingCase> {};

TEST_P(WritePermission, RefusedOnlyForTheGlobalStarts) {
  QzAccess::QzInvokeSetting::SetWritePermitted(false);
  ATL::CComPtr<Transaction> inner = StartUnbound();
  ATL::CComPtr<Transaction> t;
  EXPECT_EQ(Hex(GetParam().expected), Hex(StartBy(GetParam().kind, t))) << NameOf(GetParam().kind);
  // Checked in each row: the global starts are refused before anything is recorded, and the
  // permitted ones are not global.
  EXPECT_EQ(SVxApp::kNoGlobalTransaction, GlobalId());
}

// OptionsNotGlobal is permitted here although it is refused while a global transaction is open:
// this check depends on the option's value, the other one does not.
const GatingCase kWrite[] = {
    {false, StartKind::Document, S_OK},          {false, StartKind::Global, E_FAIL},
    {false, StartKind::OptionsGlobal, E_FAIL},   {false, StartKind::OptionsNotGlobal, S_OK},
    {false, StartKind::Unbound, S_OK},           {false, StartKind::UnboundNamed, S_OK},
};
INSTANTIATE_TEST_SUITE_P(Table, WritePermission, ::testing::ValuesIn(kWrite));

TEST_F(GlobalTransaction, WithoutTheFrameworkApplicationDocumentStartsAreRefused) {
  SVxApp::Destroy();
  // The four kinds that take a document all fail without the application, even those that would
  // not become global. The unbound start below needs no application.
  for (StartKind kind : {StartKind::Document, StartKind::Global, StartKind::OptionsGlobal, StartKind::OptionsNotGlobal}) {
    ATL::CComPtr<Transaction> t;
    EXPECT_EQ(E_FAIL, StartBy(kind, t)) << NameOf(kind);
  }
  ATL::CComPtr<Transaction> t;
  EXPECT_EQ(S_OK, StartBy(StartKind::Unbound, t));
  // Puts an application back, so that the code running after this test finds one again.
  ASSERT_NE(nullptr, SVxApp::Create());
}

// Each way the global transaction goes away; the last four do not name its id to the database.
enum class Close {
  EndCurrent,
  TransactionEnd,
  AbortGiven,
  TransactionAbort,
  AbortAllOpen,
  AbortCurrent,
  GoToEarlierCheckPoint,
  AbortEnclosingTransaction,
};

struct CloseCase {
  const char* name;
  Close how;
};

class Closing : public GlobalTransaction, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(Closing, StartsSucceedAgainAfterwards) {
  // The order sets up the closing ways: the check point lies inside the outer transaction but
  // before the global start. Going back to it, or aborting the outer one, therefore takes the
  // global transaction away without naming it.
  ATL::CComPtr<Transaction> outer = StartUnbound();
  ATL::CComPtr<CheckPoint> before;
  ASSERT_EQ(S_OK, Tm()->SetCheckPoint(&before));
  ATL::CComPtr<Transaction> global = StartGlobal();
  ASSERT_NE(SVxApp::kNoGlobalTransaction, GlobalId());
  m_doc.Write(L"k", L"in global");

  // A failing value to begin with, so a way of closing that has no case below cannot pass.
  HRESULT hr = E_UNEXPECTED;
  ATL::CComPtr<Transaction> ended;
  // Built for every case but used only by AbortGiven, which needs the transaction as a variant.
  ATL::CComVariant given(static_cast<IDispatch*>(global.p));
  switch (GetParam().how) {
    case Close::EndCurrent: hr = Tm()->EndCurrentTransaction(&ended); break;
    case Close::TransactionEnd: hr = global->End(); break;
    case Close::AbortGiven: hr = Tm()->AbortTransactions(kAbortGivenTransaction, given); break;
    case Close::TransactionAbort: hr = global->Abort(); break;
    case Close::AbortAllOpen: hr = Tm()->AbortTransactions(kAbortAllOpenTransactions, ATL::CComVariant()); break;
    case Close::AbortCurrent: hr = Tm()->AbortTransactions(kAbortCurrentTransaction, ATL::CComVariant()); break;
    case Close::GoToEarlierCheckPoint: hr = Tm()->GoToCheckPoint(before); break;
    case Close::AbortEnclosingTransaction: hr = outer->Abort(); break;
  }
  EXPECT_EQ(S_OK, hr);
  // Whether the transaction was ended or rolled back, and whether or not the call named it, the
  // recorded id must be gone; otherwise the start below would be refused.
  EXPECT_EQ(SVxApp::kNoGlobalTransaction, GlobalId());
  ATL::CComPtr<Transaction> next = Start(L"Next");
  EXPECT_TRUE(next);
}

const CloseCase kClosing[] = {
    {"EndCurrentTransaction", Close::EndCurrent},
    {"TransactionEnd", Close::TransactionEnd},
    {"AbortTransactionsGiven", Close::AbortGiven},
    {"TransactionAbort", Close::TransactionAbort},
    {"AbortTransactionsAllOpen", Close::AbortAllOpen},
    {"AbortTransactionsCurrent", Close::AbortCurrent},
    {"GoToCheckPointSetBeforeTheGlobalStart", Close::GoToEarlierCheckPoint},
    {"AbortOfAnEnclosingTransaction", Close::AbortEnclosingTransaction},
};
INSTANTIATE_TEST_SUITE_P(Ways, Closing, ::testing::ValuesIn(kClosing),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(GlobalTransaction, ARefusedEndStillLeavesNoGlobalTransactionRecorded) {
  ATL::CComPtr<Transaction> global = StartGlobal();
  Fail("RSeTxnMgr.EndTxn");
  ATL::CComPtr<Transaction> ended;
  EXPECT_EQ(E_FAIL, Tm()->EndCurrentTransaction(&ended));
  EXPECT_EQ(nullptr, ended.p);
  // The record is cleared although the database refused the end, so the failed call does not leave
  // document starts blocked.
  EXPECT_EQ(SVxApp::kNoGlobalTransaction, GlobalId());
  ATL::CComPtr<Transaction> inside = Start(L"Inside");
  EXPECT_TRUE(inside);
}

TEST_F(GlobalTransaction, AnAbortThatLeavesTheGlobalTransactionOpenKeepsItGlobal) {
  ATL::CComPtr<Transaction> global = StartGlobal();
  const ULONG id = GlobalId();
  ATL::CComPtr<CheckPoint> inside;
  // Set inside the global transaction, so going back to it undoes later work only and leaves the
  // global one open. The nested abort likewise stays within it.
  ASSERT_EQ(S_OK, Tm()->SetCheckPoint(&inside));
  EXPECT_EQ(S_OK, Tm()->GoToCheckPoint(inside));
  ATL::CComPtr<Transaction> nested = StartUnbound();
  EXPECT_EQ(S_OK, nested->Abort());
  EXPECT_EQ(id, GlobalId());
  // The second argument is the expected result: the transaction is still global, so a document
  // start is refused.
  Start(L"Refused", E_FAIL);
}

}  // namespace

// "SuppressGraphicsNotification": the document's refresh is suspended from the start of the
// transaction to its end or abort, and only then put back to what it was; the observer that does
// it is gone afterwards.
#include <gtest/gtest.h>

#include "qzapidocument.h"
#include "qzcontrol.h"
#include "qznamevaluemap.h"
#include "qzutil.h"
#include "ucxcachedgraphicsutil.h"
#include "txn_fixture.h"

namespace {

using QzTxnTest::TxnFixture;

// Starts a transaction with the option set to a chosen value, then compares three readings: the
// pair of flags, the count of live observers and the log of calls to the document. StartSuppressed
// makes the transaction, Suspended reads the flags, and PresetDocumentFlag sets up a state worth
// saving before the start. The log catches a needless switch off and on again that the flags alone
// would not show.
class Bypass : public TxnFixture {
 protected:
  // EXPECT rather than ASSERT, since gtest's ASSERT macros return void and cannot be used in a
  // function with a result. A failed start is therefore reported here, but the caller still gets
  // the pointer, possibly null.
  ATL::CComPtr<Transaction> StartSuppressed(const VARIANT& value) {
    ATL::CComPtr<NameValueMap> options;
    EXPECT_EQ(S_OK, QzUtil::GetNameValueMap(&options));
    EXPECT_EQ(S_OK, options->Add(ATL::CComBSTR(L"SuppressGraphicsNotification"), value));
    ATL::CComPtr<Transaction> t;
    EXPECT_EQ(S_OK, Tm()->StartTransactionWithOptions(m_doc.Doc(), ATL::CComBSTR(L"S"), options, &t));
    return t;
  }
  // The document's own flag (its refresh control) and the framework's cached-graphics switch.
  std::pair<bool, bool> Suspended() const {
    return {m_doc.Api()->IsRefreshSuspended(), UCxCachedGraphicsUtil::IsRefreshSuspended(m_doc.Scene())};
  }
  void PresetDocumentFlag(bool suspended) {
    ATL::CComQIPtr<_IQzTalmarisDocumentSupport> support(m_doc.Doc());
    ATL::CComPtr<_IQzRefreshControl> control;
    ASSERT_EQ(S_OK, support->GetRefreshControl(&control));
    ASSERT_EQ(S_OK, control->SetRefreshSuspended(suspended));
  }
  // Read while the test object is constructed, before the test body, so the expectations are
  // relative to the observers that already exist.
  const int64_t m_observers = QzControl::Live("objectdb.observers");
};

using Flags = std::pair<bool, bool>;

// Each refused argument leaves the caller's out cleared.
TEST_F(Bypass, ARefusedStartClearsTheOutFirst) {
  ATL::CComPtr<NameValueMap> options;
  ASSERT_EQ(S_OK, QzUtil::GetNameValueMap(&options));
  struct Row {
    const char* name;
    Document* document;
    NameValueMap* options;
  } rows[] = {{"no document", nullptr, options}, {"no options", m_doc.Doc(), nullptr}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A non-null marker: finding nullptr afterwards proves that the call wrote to the out argument
    // and did not just leave it alone.
    Transaction* t = reinterpret_cast<Transaction*>(0x1);
    EXPECT_EQ(E_INVALIDARG, Tm()->StartTransactionWithOptions(row.document, ATL::CComBSTR(L"S"), row.options, &t));
    EXPECT_EQ(nullptr, t);
  }
}

TEST_F(Bypass, SuspendedFromTheStartAndPutBackAtTheEndOnly) {
  ATL::CComPtr<Transaction> t = StartSuppressed(ATL::CComVariant(true));
  EXPECT_EQ(Flags(true, true), Suspended());
  EXPECT_EQ(m_observers + 1, QzControl::Live("objectdb.observers"));

  // Nothing else the transaction goes through puts it back.
  ATL::CComPtr<Transaction> nested = StartUnbound();
  ASSERT_EQ(S_OK, nested->End());
  ATL::CComPtr<CheckPoint> cp;
  ASSERT_EQ(S_OK, Tm()->SetCheckPoint(&cp));
  ASSERT_EQ(S_OK, Tm()->GoToCheckPoint(cp));
  ATL::CComPtr<Transaction> aborted = StartUnbound();
  ASSERT_EQ(S_OK, aborted->Abort());
  EXPECT_EQ(Flags(true, true), Suspended());

  ASSERT_EQ(S_OK, t->End());
  EXPECT_EQ(Flags(false, false), Suspended());
  EXPECT_EQ(m_observers, QzControl::Live("objectdb.observers"));
  // Exactly two calls for the whole run, so the nested end, the return to the check point and the
  // nested abort did not touch the document's flag even briefly.
  EXPECT_EQ((std::vector<std::string>{"SetRefreshSuspended true", "SetRefreshSuspended false"}),
            QzControl::LogEntries("documents"));
}

TEST_F(Bypass, TheSavedStateIsPutBackAtAnAbort) {
  PresetDocumentFlag(true);
  // Drops the entry of the preset itself, so that the two entries expected below belong to the
  // start and the abort.
  QzControl::ClearLog("documents");
  ATL::CComPtr<Transaction> outer = StartUnbound();
  ATL::CComPtr<Transaction> t = StartSuppressed(ATL::CComVariant(true));
  EXPECT_EQ(Flags(true, true), Suspended());
  ASSERT_EQ(S_OK, Tm()->AbortTransactions(kAbortAllOpenTransactions, ATL::CComVariant()));
  EXPECT_EQ(Flags(true, true), Suspended()) << "what the document had before, on both";
  // The second entry is the restore. It passes the saved value true; a restore that always passed
  // false would fail here.
  EXPECT_EQ((std::vector<std::string>{"SetRefreshSuspended true", "SetRefreshSuspended true"}),
            QzControl::LogEntries("documents"));
  EXPECT_EQ(m_observers, QzControl::Live("objectdb.observers"));
}

TEST_F(Bypass, ARefusedEndKeepsItSuspended) {
  ATL::CComPtr<Transaction> t = StartSuppressed(ATL::CComVariant(true));
  Fail("RSeTxnMgr.EndTxn");
  EXPECT_EQ(E_FAIL, t->End());
  EXPECT_EQ(Flags(true, true), Suspended());
  // The failed end left the transaction open, so it can still be aborted, and this abort does the
  // restore.
  ASSERT_EQ(S_OK, t->Abort());
  EXPECT_EQ(Flags(false, false), Suspended());
  EXPECT_EQ(m_observers, QzControl::Live("objectdb.observers"));
}

TEST_F(Bypass, WithoutTheOptionNothingIsSuspended) {
  // A text that is no boolean counts like false: the start still succeeds, but no observer is
  // made.
  for (const ATL::CComVariant& value : {ATL::CComVariant(false), ATL::CComVariant(L"no such value")}) {
    ATL::CComPtr<Transaction> t = StartSuppressed(value);
    EXPECT_EQ(Flags(false, false), Suspended());
    EXPECT_EQ(m_observers, QzControl::Live("objectdb.observers"));
    ASSERT_EQ(S_OK, t->End());
  }
  EXPECT_TRUE(QzControl::LogEntries("documents").empty());
}

}  // namespace

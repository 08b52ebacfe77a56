// StartUnboundNamedTransaction and IdentifyWithDocument: the pending name reaches the database when
// the current transaction is identified, and is emptied; the other wrappers are refused.
#include <gtest/gtest.h>

#include "qzcontrol.h"
#include "rsetxn.h"
#include "rsetxnmgr.h"
#include "txn_fixture.h"

namespace {

using QzTxnTest::TxnFixture;
using QzTxnTest::Utf8;

using Named = TxnFixture;

TEST_F(Named, TheNameReachesTheDatabaseAndThePendingNameIsEmptied) {
  // The three-entry count below needs an empty log, since whatever was logged earlier under this
  // name would be counted too.
  QzControl::ClearLog("objectdb");
  ATL::CComPtr<Transaction> t;
  ASSERT_EQ(S_OK, Tm()->StartUnboundNamedTransaction(ATL::CComBSTR(L"Named"), &t));
  // An empty transaction started and ended first, then the one handed out.
  const auto log = QzControl::LogEntries("objectdb");
  ASSERT_EQ(3u, log.size());
  EXPECT_NE(std::string::npos, log[0].find("StartTxn"));
  EXPECT_NE(std::string::npos, log[1].find("EndTxn"));
  EXPECT_NE(std::string::npos, log[2].find("StartTxn"));
  EXPECT_EQ(L"Named", Manager()->PendingTransactionName());
  ATL::CComBSTR name;
  // An unidentified transaction has no name to give, yet the call succeeds with a null string.
  // That also leaves name empty for its second use below, where CComBSTR's operator& hands out the
  // raw slot without freeing it.
  ASSERT_EQ(S_OK, t->get_Name(&name));
  EXPECT_EQ(nullptr, name.m_str) << "not named before it is identified";

  ASSERT_EQ(S_OK, t->IdentifyWithDocument(m_doc.Doc()));
  EXPECT_TRUE(Manager()->PendingTransactionName().empty());
  ASSERT_EQ(S_OK, t->get_Name(&name));
  EXPECT_EQ("Named", Utf8(name));
  RSeTxn* txn = RSeTxnMgr::GetTxn(RSeTxnMgr::kCurrentTxn);
  EXPECT_TRUE(txn->IsIdentified());
  EXPECT_EQ(m_doc.Database(), txn->Database());
  ATL::CComPtr<Document> document;
  ASSERT_EQ(S_OK, t->get_Document(&document));
  EXPECT_TRUE(document.IsEqualObject(m_doc.Doc()));

  EXPECT_EQ(E_FAIL, t->IdentifyWithDocument(m_doc.Doc())) << "already identified";
  ATL::CComPtr<Transaction> again;
  // This start has to be refused without leaving a transaction open on top of t. The End below and
  // the completed list, which holds "Named" alone, depend on that. The list also shows that the
  // empty start and end pair leaves no entry of its own.
  EXPECT_EQ(E_FAIL, Tm()->StartUnboundNamedTransaction(ATL::CComBSTR(L"Inside"), &again))
      << "the current transaction is identified";
  ASSERT_EQ(S_OK, t->End());
  EXPECT_EQ(std::vector<std::string>{"Named"}, Completed());
}

TEST_F(Named, AWrapperThatIsNotTheCurrentTransactionIsRefused) {
  ATL::CComPtr<Transaction> outer;
  ASSERT_EQ(S_OK, Tm()->StartUnboundNamedTransaction(ATL::CComBSTR(L"Outer"), &outer));
  // Started last, inner is now the current transaction, so outer has lost its claim although the
  // pending name was given with it. The name belongs to the manager and not to a wrapper:
  // whichever current transaction is identified next takes it, here inner with "Outer".
  ATL::CComPtr<Transaction> inner = StartUnbound();
  EXPECT_EQ(E_FAIL, outer->IdentifyWithDocument(m_doc.Doc()));
  EXPECT_FALSE(RSeTxnMgr::GetTxn(RSeTxnMgr::kCurrentTxn)->IsIdentified()) << "the inner one stays unbound";
  EXPECT_EQ(L"Outer", Manager()->PendingTransactionName()) << "kept for the right one";
  ASSERT_EQ(S_OK, inner->IdentifyWithDocument(m_doc.Doc()));
  ATL::CComBSTR name;
  ASSERT_EQ(S_OK, inner->get_Name(&name));
  EXPECT_EQ("Outer", Utf8(name));
}

TEST_F(Named, NullArgumentsAreEFailAndANewNameReplacesTheOld) {
  // A raw pointer with a non-null dummy value makes the clearing visible. A CComPtr could not hold
  // it, as its destructor would call Release through 0x1.
  Transaction* t = reinterpret_cast<Transaction*>(0x1);
  EXPECT_EQ(E_FAIL, Tm()->StartUnboundNamedTransaction(nullptr, &t));
  EXPECT_EQ(nullptr, t) << "the out is cleared before the name is refused";
  EXPECT_EQ(E_FAIL, Tm()->StartUnboundNamedTransaction(ATL::CComBSTR(L"N"), nullptr));
  ATL::CComPtr<Transaction> first, second;
  ASSERT_EQ(S_OK, Tm()->StartUnboundNamedTransaction(ATL::CComBSTR(L"First"), &first));
  // A second named start is accepted while the first is still unidentified; only an identified
  // current transaction makes it E_FAIL.
  ASSERT_EQ(S_OK, Tm()->StartUnboundNamedTransaction(ATL::CComBSTR(L"Second"), &second));
  EXPECT_EQ(L"Second", Manager()->PendingTransactionName());
  EXPECT_EQ(E_INVALIDARG, second->IdentifyWithDocument(nullptr));
}

TEST_F(Named, ARefusedEmptyTransactionStopsItBeforeAnythingIsKept) {
  // Each round breaks one half of the empty pair that runs before the real start: first its start,
  // then its end. Both must leave a null out pointer and no pending name, or a later
  // identification would pick up "N".
  for (const char* point : {"RSeTxnMgr.StartTxn", "RSeTxnMgr.EndTxn"}) {
    SCOPED_TRACE(point);
    Fail(point);
    ATL::CComPtr<Transaction> t;
    EXPECT_EQ(E_FAIL, Tm()->StartUnboundNamedTransaction(ATL::CComBSTR(L"N"), &t));
    EXPECT_EQ(nullptr, t.p);
    EXPECT_TRUE(Manager()->PendingTransactionName().empty());
    // The next round must not begin with what the failed call left open.
    ResetDatabase();
  }
}

TEST_F(Named, IdentificationThroughADocumentWithoutDocumentSupportIsRefused) {
  ATL::CComPtr<Transaction> t = StartUnbound();
  // Document adds nothing to IDispatch, so the fake's IDispatch serves as one.
  QzTest::FakeDispatch foreign({IID_Document});
  EXPECT_EQ(E_FAIL, t->IdentifyWithDocument(reinterpret_cast<Document*>(static_cast<IDispatch*>(&foreign))));
  // One reference, the fake's own, means the refused call gave back whatever it had taken.
  EXPECT_EQ(1u, foreign.Refs());
}

}  // namespace

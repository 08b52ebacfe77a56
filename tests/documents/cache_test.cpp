// The manager's caches: one wrapper per id while a client holds it, a new one after the last
// client reference went, reserved ids never wrapped; and the keep-alive of the manager by the
// wrappers (and the events object) that clients hold.
#include <gtest/gtest.h>

#include "qzcontrol.h"
#include "qztransaction.h"
#include "rsetxnmgr.h"
#include "txn_fixture.h"

namespace {

using QzTxnTest::Live;
using QzTxnTest::TxnFixture;

using Cache = TxnFixture;

// Checks the caches by counting live wrapper objects: a count that stays at 1 after a second
// request means the wrapper was reused, and a count of 0 means that the cache let go of it too.
// The tests get wrappers through the public interface or straight from the manager by id, then
// release the references in a chosen order. That order matters, because the wrappers also hold the
// manager.
TEST_F(Cache, OneObjectPerIdWhileHeldAndANewOneAfterwards) {
  ATL::CComPtr<Transaction> started = Start(L"A");
  ASSERT_TRUE(started);
  EXPECT_EQ(1u, Live<Transaction>());

  ATL::CComPtr<Transaction> current;
  ASSERT_EQ(S_OK, Tm()->get_CurrentTransaction(&current));
  EXPECT_TRUE(current.IsEqualObject(started));
  EXPECT_EQ(1u, Live<Transaction>());

  LONG id = 0;
  // The id is kept because both references are released next, and it is what shows later that the
  // new wrapper stands for the same transaction.
  ASSERT_EQ(S_OK, started->get_Id(&id));
  started.Release();
  EXPECT_EQ(1u, Live<Transaction>()) << "one client reference is left";
  current.Release();
  EXPECT_EQ(0u, Live<Transaction>()) << "no client holds it: it left the cache and died";

  ATL::CComPtr<Transaction> again;
  ASSERT_EQ(S_OK, Tm()->get_CurrentTransaction(&again));
  EXPECT_EQ(1u, Live<Transaction>()) << "a new wrapper was made";
  LONG againId = 0;
  ASSERT_EQ(S_OK, again->get_Id(&againId));
  EXPECT_EQ(id, againId);
}

TEST_F(Cache, TransactionsAndCheckPointsOfOneIdAreSeparateObjects) {
  ATL::CComPtr<CheckPoint> cp;
  ASSERT_EQ(S_OK, Tm()->SetCheckPoint(&cp));
  ATL::CComPtr<Transaction> asTransaction;
  ASSERT_EQ(S_OK, cp->get_Transaction(&asTransaction));
  LONG id = 0;
  ASSERT_EQ(S_OK, cp->get_Id(&id));
  ATL::CComPtr<CheckPoint> cpAgain;
  // Asks with the check point's own id and gets the existing object back, so the id is the key of
  // the check point cache too.
  ASSERT_EQ(S_OK, Manager()->GetCheckPointObject(static_cast<ULONG>(id), IID_CheckPoint,
                                                 reinterpret_cast<void**>(&cpAgain)));
  EXPECT_TRUE(cpAgain.IsEqualObject(cp));
  // Both wrappers are live at once, which a single cache keyed by the bare id could not give.
  EXPECT_FALSE(asTransaction.IsEqualObject(cp));
  EXPECT_EQ(1u, Live<CheckPoint>());
  EXPECT_EQ(1u, Live<Transaction>());
}

TEST_F(Cache, ReservedIdsAreRefusedAndNeverWrapped) {
  // Runs through the nine ids 0xFFFFFFF7 to 0xFFFFFFFF. The unsigned increment after the last one
  // wraps to 0, which ends the loop; a test such as id <= 0xFFFFFFFF would never end.
  for (ULONG id = 0xFFFFFFF7; id != 0; ++id) {
    SCOPED_TRACE(QzTxnTest::Hex(static_cast<HRESULT>(id)));
    IUnknown* out = reinterpret_cast<IUnknown*>(0x1);
    EXPECT_EQ(E_INVALIDARG, Manager()->GetTransactionObject(id, IID_IUnknown, reinterpret_cast<void**>(&out)));
    EXPECT_EQ(nullptr, out);
    out = reinterpret_cast<IUnknown*>(0x1);
    EXPECT_EQ(E_INVALIDARG, Manager()->GetCheckPointObject(id, IID_IUnknown, reinterpret_cast<void**>(&out)));
    EXPECT_EQ(nullptr, out);
  }
  EXPECT_EQ(0u, Live<Transaction>());
  EXPECT_EQ(0u, Live<CheckPoint>());
  // An ordinary id, so the refusal here is due to the null out pointer alone.
  EXPECT_EQ(E_INVALIDARG, Manager()->GetTransactionObject(5, IID_IUnknown, nullptr));
}

TEST_F(Cache, AFailedQueryLeavesTheWrapperCachedWithoutAClient) {
  IUnknown* out = nullptr;
  // The wrapper is made and cached before it is asked for the interface, so it outlives the failed
  // query. No transaction was started here: making a wrapper for id 7 does not need an open one.
  EXPECT_EQ(E_NOINTERFACE, Manager()->GetTransactionObject(7, IID_CheckPoint, reinterpret_cast<void**>(&out)));
  EXPECT_EQ(1u, Live<Transaction>()) << "the cache's reference only";
  ATL::CComPtr<Transaction> t;
  ASSERT_EQ(S_OK, Manager()->GetTransactionObject(7, IID_Transaction, reinterpret_cast<void**>(&t)));
  // Still 1, so the second request found the wrapper left by the failed one. From now on a client
  // holds it, and the release below removes it from the cache as usual.
  EXPECT_EQ(1u, Live<Transaction>());
  t.Release();
  EXPECT_EQ(0u, Live<Transaction>());
}

TEST_F(Cache, NeitherSelectorAnsweringGivesEFailAndANullOut) {
  // Both lookups have to fail: the getter tries a second selector when the first gives nothing.
  // The call count below confirms two attempts and no third.
  Fail("RSeTxnMgr.GetTxn", 2);
  Transaction* out = reinterpret_cast<Transaction*>(0x1);
  EXPECT_EQ(E_FAIL, Tm()->get_CurrentTransaction(&out));
  EXPECT_EQ(nullptr, out);
  EXPECT_EQ(2, QzControl::CallCount("RSeTxnMgr.GetTxn"));
}

TEST_F(Cache, WithNothingOpenTheCurrentTransactionIsTheRootWhoseEndAndAbortAreRefused) {
  ATL::CComPtr<Transaction> root;
  ASSERT_EQ(S_OK, Tm()->get_CurrentTransaction(&root));
  LONG id = 0;
  ASSERT_EQ(S_OK, root->get_Id(&id));
  EXPECT_EQ(static_cast<LONG>(RSeTxnMgr::kRootTxnId), id);
  // The root can be wrapped and read like another transaction, but it cannot be closed, either
  // through its wrapper or through EndCurrentTransaction.
  EXPECT_EQ(E_FAIL, root->End());
  EXPECT_EQ(E_FAIL, root->Abort());
  ATL::CComPtr<Transaction> ended;
  EXPECT_EQ(E_FAIL, Tm()->EndCurrentTransaction(&ended));
  EXPECT_EQ(nullptr, ended.p);
}

// The Application lets the manager go while a client holds a Transaction: the Transaction holds
// the manager's last reference, and its release runs the whole drop inside one Release.
TEST_F(Cache, AHeldTransactionKeepsTheManagerAliveAfterTheApplicationLetItGo) {
  ATL::CComPtr<Transaction> t = Start(L"A");
  ATL::CComPtr<CheckPoint> cp;
  ASSERT_EQ(S_OK, Tm()->SetCheckPoint(&cp));
  Manager()->ClearApplication();
  // Gives up the fixture's own reference. After this only the wrappers held by the test keep the
  // manager alive.
  m_tm.Release();
  EXPECT_EQ(1u, Live<TransactionManager>());

  ATL::CComPtr<TransactionManager> parent;
  ASSERT_EQ(S_OK, t->get_Parent(&parent));
  ObjectTypeEnum type{};
  ASSERT_EQ(S_OK, parent->get_Type(&type));
  EXPECT_EQ(kTransactionManagerObject, type);
  // Must go before the counts below, since this reference would keep the manager alive by itself.
  parent.Release();

  cp.Release();
  EXPECT_EQ(1u, Live<TransactionManager>()) << "the Transaction still holds it";
  // Ending still works without the application, through the manager that the wrapper holds.
  EXPECT_EQ(S_OK, t->End());
  t.Release();
  EXPECT_EQ(0u, Live<TransactionManager>());
  EXPECT_EQ(0u, Live<Transaction>());
  EXPECT_EQ(0u, Live<CheckPoint>());
}

TEST_F(Cache, TwoClientReferencesAndTheManagerGoingWithCachedWrappersNobodyHolds) {
  ATL::CComPtr<Transaction> t = Start(L"A");
  Transaction* second = t;
  // Assigning a CComPtr to a raw pointer adds no reference, so one is taken by hand. It is paired
  // with second->Release() below, after which the pointer must not be used.
  second->AddRef();
  t.Release();
  EXPECT_EQ(1u, Live<Transaction>());
  // Left in the cache by a query that failed: only the cache holds these.
  IUnknown* none = nullptr;
  EXPECT_EQ(E_NOINTERFACE, Manager()->GetCheckPointObject(40, IID_Transaction, reinterpret_cast<void**>(&none)));
  EXPECT_EQ(1u, Live<CheckPoint>());
  // The manager survives because a client still holds the transaction wrapper. The cached check
  // point does not count for this, as no client holds it.
  m_tm.Release();
  EXPECT_EQ(1u, Live<TransactionManager>());
  second->Release();
  EXPECT_EQ(0u, Live<TransactionManager>()) << "the manager let its cached check point go";
  EXPECT_EQ(0u, Live<Transaction>());
  EXPECT_EQ(0u, Live<CheckPoint>());
}

TEST_F(Cache, TheWrapperReadsItsTransactionLive) {
  ATL::CComPtr<Transaction> t = StartUnbound();
  ATL::CComBSTR name;
  EXPECT_EQ(S_OK, t->get_Name(&name));
  EXPECT_EQ(nullptr, name.m_str) << "an empty name is a null string";
  TransactionTypeEnum type{};
  ASSERT_EQ(S_OK, t->get_TransactionType(&type));
  EXPECT_EQ(kUnboundTransactionType, type);
  // Identified meanwhile through the database itself: the same wrapper answers the new state.
  ASSERT_TRUE(RSeTxnMgr::IdentifyCurrentTxn(m_doc.Database(), L"Later").IsSuccess());
  // The getter stores a new string over the old pointer, so the previous one has to be freed first
  // or it would leak. The same is done before each further read.
  name.Empty();
  ASSERT_EQ(S_OK, t->get_Name(&name));
  EXPECT_EQ("Later", QzTxnTest::Utf8(name));
  ASSERT_EQ(S_OK, t->get_TransactionType(&type));
  EXPECT_EQ(kIdentifiedTransactionType, type);
  EXPECT_EQ(S_OK, t->Abort());
  name.Empty();
  // The wrapper itself is still held and valid, but each read goes to the database, where the
  // aborted transaction can no longer be found.
  EXPECT_EQ(E_FAIL, t->get_Name(&name)) << "gone from the database";
  EXPECT_EQ(E_FAIL, t->get_TransactionType(&type));
}

}  // namespace

// The manager as the Application hands it out: its getter, the one TransactionEvents object, and
// both held past the Application by clients.
#include <gtest/gtest.h>

#include "qzcontrol.h"
#include "qztest_application.h"
#include "rsetxnmgr.h"
#include "svxapp.h"
#include "txn_fixture.h"

namespace {

using QzTest::TestApplication;
using QzTxnTest::Live;

// Takes the manager from an Application made for each test, so tests can release the Application
// and see what still lives.
class FromTheApplication : public ::testing::Test {
 protected:
  void SetUp() override {
    // Reset before and after each test, so no transaction left open by one reaches the next.
    QzTxnTest::ResetObjectDatabase();
    ASSERT_NE(nullptr, SVxApp::Create());
    m_server = TestApplication::Create();
    ASSERT_EQ(S_OK, m_server->get_TransactionManager(&m_tm));
  }
  void TearDown() override {
    m_tm.Release();
    // Null when the test already released the Application or when SetUp stopped before creating
    // it.
    if (m_server) m_server->Release();
    QzTxnTest::ResetObjectDatabase();
    SVxApp::Destroy();
  }
  void ReleaseApplication() {
    // Zero means this was the last reference. A manager that is still held by a client must
    // therefore not hold a counted reference to the Application.
    EXPECT_EQ(0u, m_server->Release());
    m_server = nullptr;
  }

  // A raw pointer with one reference to give back by hand, so that the count returned by Release
  // can be checked.
  TalmarisServerObject* m_server = nullptr;
  ATL::CComPtr<TransactionManager> m_tm;
};

TEST_F(FromTheApplication, OneManagerServingTransactions) {
  ATL::CComPtr<TransactionManager> again;
  ASSERT_EQ(S_OK, m_server->get_TransactionManager(&again));
  EXPECT_TRUE(again.IsEqualObject(m_tm));
  ATL::CComPtr<IDispatch> application;
  ASSERT_EQ(S_OK, m_tm->get_Application(&application));
  EXPECT_TRUE(application.IsEqualObject(m_server));
  ATL::CComPtr<Transaction> t;
  ASSERT_EQ(S_OK, m_tm->StartUnboundTransaction(&t));
  EXPECT_EQ(S_OK, t->End());
}

TEST_F(FromTheApplication, OneTransactionEventsObject) {
  ATL::CComPtr<TransactionEventsObject> events, again;
  ASSERT_EQ(S_OK, m_tm->get_TransactionEvents(&events));
  ASSERT_EQ(S_OK, m_tm->get_TransactionEvents(&again));
  EXPECT_TRUE(events.IsEqualObject(again));
  EXPECT_EQ(1u, Live<TransactionEventsObject>());
  ObjectTypeEnum type{};
  ASSERT_EQ(S_OK, events->get_Type(&type));
  EXPECT_EQ(0x03002900, type);
  ATL::CComPtr<TransactionManager> parent;
  ASSERT_EQ(S_OK, events->get_Parent(&parent));
  EXPECT_TRUE(parent.IsEqualObject(m_tm));
  ATL::CComPtr<IDispatch> application;
  ASSERT_EQ(S_OK, events->get_Application(&application));
  EXPECT_TRUE(application.IsEqualObject(m_server));
  // CComQIPtr is null when the query is refused, so the events object must not answer for its
  // manager's interface.
  EXPECT_FALSE(ATL::CComQIPtr<TransactionManager>(events)) << "its own faces only";
  EXPECT_TRUE(ATL::CComQIPtr<IDispatch>(events));
  EXPECT_EQ(E_INVALIDARG, m_tm->get_TransactionEvents(nullptr));
}

TEST_F(FromTheApplication, HeldEventsKeepTheManagerAfterTheApplicationWent) {
  ATL::CComPtr<TransactionEventsObject> events;
  ASSERT_EQ(S_OK, m_tm->get_TransactionEvents(&events));
  // From here the events object is the only thing in the test that holds the manager.
  m_tm.Release();
  ReleaseApplication();
  EXPECT_EQ(1u, Live<TransactionManager>());
  ATL::CComPtr<TransactionManager> parent;
  ASSERT_EQ(S_OK, events->get_Parent(&parent));
  ATL::CComPtr<TransactionEventsObject> none;
  EXPECT_EQ(E_FAIL, parent->get_TransactionEvents(&none)) << "the Application cleared the back pointer";
  ATL::CComPtr<IDispatch> application;
  EXPECT_EQ(E_FAIL, events->get_Application(&application)) << "no Application registered any more";
  // The getter gave a counted reference. It has to go before the events object, or the manager
  // would outlive the counts below.
  parent.Release();
  events.Release();
  EXPECT_EQ(0u, Live<TransactionManager>());
  EXPECT_EQ(0u, Live<TransactionEventsObject>());
}

TEST_F(FromTheApplication, AHeldTransactionKeepsTheManagerAfterTheApplicationWent) {
  ATL::CComPtr<Transaction> t;
  ASSERT_EQ(S_OK, m_tm->StartUnboundTransaction(&t));
  m_tm.Release();
  ReleaseApplication();
  ATL::CComPtr<TransactionManager> parent;
  ASSERT_EQ(S_OK, t->get_Parent(&parent));
  ATL::CComPtr<TransactionEventsObject> none;
  EXPECT_EQ(E_FAIL, parent->get_TransactionEvents(&none));
  parent.Release();
  // The transaction can still be aborted without the Application, because it keeps the manager it
  // works through.
  EXPECT_EQ(S_OK, t->Abort());
  t.Release();
  // The transaction held the last reference, so the manager goes with it.
  EXPECT_EQ(0u, Live<TransactionManager>());
}

}  // namespace

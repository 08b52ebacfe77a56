/*
 * Builds and takes down the surroundings a transaction test runs in, and turns what the wrappers
 * answer into plain strings that tests can compare. SetUp brings up the application and then the
 * manager, and the starting and listing helpers go through that manager's interface, so they work
 * only between SetUp and TearDown. Lists of transactions pass through Names and Utf8 on their way
 * to the test. The database, the application and several settings are shared by the whole process,
 * so TearDown has to put them back for the next test.
 */
#include "txn_fixture.h"

#include <cstdio>

#include "fwxscenedoc.h"
#include "qzaccess.h"
#include "qzapidocument.h"
#include "qzcontrol.h"
#include "qzfilerefutil.h"
#include "qztext.h"
#include "qzutil.h"
#include "rsedatabase.h"
#include "rsetxnmgr.h"
#include "svxapp.h"
#include "svxdocutil.h"
#include "xdispatch.h"

namespace QzTxnTest {

TestDocument::TestDocument() : m_scene(std::make_unique<FWxSceneDoc>()) {
  EXPECT_EQ(S_OK, CQzApiDocument::Create(m_scene.get(), &m_document));
}

TestDocument::~TestDocument() {
  // The API object is let go while its scene document still exists. In the reverse order it would
  // first be unbound and left without a database.
  m_document.Release();
  m_scene.reset();
}

RSeDatabase* TestDocument::Database() const { return m_scene->GetRSeDb(); }

CQzApiDocument* TestDocument::Api() const { return dynamic_cast<CQzApiDocument*>(XUnknown::FromInterface(m_document)); }

void TestDocument::Write(const std::wstring& key, const std::wstring& value) {
  EXPECT_TRUE(Database()->SetValue(key, value).IsSuccess());
}

std::optional<std::wstring> TestDocument::Read(const std::wstring& key) const { return Database()->GetValue(key); }

std::string TestDocument::K() const {
  auto value = Read(L"k");
  // A missing key reads as "-", which keeps it apart from a key holding an empty text.
  return value ? QzText::ToUtf8(*value) : "-";
}

// The length comes from the BSTR itself, so text with embedded null characters is not cut short. A
// null string gives the same result as an empty one.
std::string Utf8(BSTR text) { return text ? QzText::ToUtf8(std::wstring(text, SysStringLen(text))) : ""; }

std::string Hex(HRESULT hr) {
  char text[16];
  // Ten characters and the terminator fit the buffer; E_FAIL comes out as "0x80004005".
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(hr));
  return text;
}

std::vector<std::string> Names(TransactionsEnumerator* transactions) {
  std::vector<std::string> names;
  // A marker entry makes the comparison in the test fail readably, where calling through the null
  // pointer would crash.
  if (!transactions) return {"(no enumerator)"};
  LONG count = 0;
  EXPECT_EQ(S_OK, transactions->get_Count(&count));
  for (LONG i = 1; i <= count; ++i) {
    ATL::CComPtr<Transaction> t;
    EXPECT_EQ(S_OK, transactions->get_Item(i, &t));
    ATL::CComBSTR name;
    // An item that is missing or has no name still takes its place as "?", so the positions of the
    // others stay right.
    if (t && SUCCEEDED(t->get_Name(&name)) && name)
      names.push_back(Utf8(name));
    else
      names.push_back("?");
  }
  return names;
}

template <class I>
ULONG Live() {
  return XDispatchStatics<I>::liveInstances;
}
// The template's body is in this source file, so other files can link only against the interfaces
// instantiated here. A further one needs its own line.
template ULONG Live<Transaction>();
template ULONG Live<CheckPoint>();
template ULONG Live<TransactionManager>();
template ULONG Live<TransactionEventsObject>();
template ULONG Live<TransactionsEnumerator>();
template ULONG Live<CheckPointsEnumerator>();

void ResetObjectDatabase() {
  // Open transactions are aborted before the chain is cleared, and only if the database says they
  // can be.
  if (RSeTxnMgr::IsTxnAbortable(RSeTxnMgr::kAllOpenTxns)) RSeTxnMgr::AbortTxns(RSeTxnMgr::kAllOpenTxns);
  RSeTxnMgr::ClearTxnChain();
}

void TxnFixture::SetUp() {
  ResetDatabase();
  ASSERT_NE(nullptr, SVxApp::Create());
  QzUtil::SetApplication(&m_application);
  m_manager = new CQzTransactionManager(nullptr);
  ASSERT_EQ(S_OK, m_manager->ExternalQueryInterface(IID_TransactionManager, reinterpret_cast<void**>(&m_tm)));
  // Cleared last, so that entries made while setting up do not appear in a test's logs.
  QzControl::ClearAllLogs();
}

void TxnFixture::TearDown() {
  m_tm.Release();
  ResetDatabase();
  SVxApp::Destroy();
  QzUtil::SetApplication(nullptr);
  // Tests may change these process-wide settings, and they would otherwise carry over into the
  // next test.
  QzAccess::QzInvokeSetting::SetWritePermitted(true);
  QzFileRefUtil::SetPandeliUIPvtFactory(nullptr);
  SVxDocUtil::SetActiveDocument(nullptr);
  SVxDocUtil::EnableCloseUnreferencedDocuments();
  // Checked after everything that could hold the application has been let go. More than the
  // fixture's own reference means that some object leaked one.
  EXPECT_EQ(1u, m_application.Refs());
}

ATL::CComPtr<Transaction> TxnFixture::Start(const wchar_t* name, HRESULT expected) {
  ATL::CComPtr<Transaction> t;
  ATL::CComBSTR text(name);
  // Passing another expected result lets a test check a refused start through the same helper,
  // which then returns whatever the call left in the pointer.
  EXPECT_EQ(expected, m_tm->StartTransaction(m_doc.Doc(), text, &t)) << QzText::ToUtf8(name);
  return t;
}

ATL::CComPtr<Transaction> TxnFixture::StartUnbound() {
  ATL::CComPtr<Transaction> t;
  EXPECT_EQ(S_OK, m_tm->StartUnboundTransaction(&t));
  return t;
}

std::vector<std::string> TxnFixture::Completed() {
  ATL::CComPtr<TransactionsEnumerator> list;
  EXPECT_EQ(S_OK, m_tm->get_CompletedTransactions(&list));
  return Names(list);
}

std::vector<std::string> TxnFixture::Undone() {
  ATL::CComPtr<TransactionsEnumerator> list;
  EXPECT_EQ(S_OK, m_tm->get_UndoneTransactions(&list));
  return Names(list);
}

void TxnFixture::Fail(const char* point, int n, HRESULT code) { QzControl::FailNext(point, n, code); }

}  // namespace QzTxnTest

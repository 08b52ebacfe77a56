// What the transaction tests share: a document as the framework and the document library make it
// (scene document, its database and its API object), and a fixture with a framework application,
// a transaction manager made directly, a stand-in Application for the Application properties, and
// the process-wide object database put back to no open transaction and no history around each test.
#pragma once

#include <gtest/gtest.h>

#include <QzTalmaris.h>
#include <atlcomcli.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "qztest_fakes.h"
#include "qztransactionmanager.h"

class CQzApiDocument;
class FWxSceneDoc;
class RSeDatabase;

namespace QzTxnTest {

class TestDocument {
 public:
  TestDocument();
  ~TestDocument();
  TestDocument(const TestDocument&) = delete;
  TestDocument& operator=(const TestDocument&) = delete;

  FWxSceneDoc* Scene() const { return m_scene.get(); }
  RSeDatabase* Database() const;
  Document* Doc() const { return m_document.p; }
  CQzApiDocument* Api() const;

  // The stand-in's own write and read of one value.
  void Write(const std::wstring& key, const std::wstring& value);
  std::optional<std::wstring> Read(const std::wstring& key) const;
  // The value of "k", "-" when it has none: what the sequence tables compare.
  std::string K() const;

 private:
  std::unique_ptr<FWxSceneDoc> m_scene;
  ATL::CComPtr<Document> m_document;
};

// Names of the transactions an enumerator lists, in its order ("?" for one without a name).
std::vector<std::string> Names(TransactionsEnumerator* transactions);

// Aborts every open transaction of the process's object database and forgets the history.
void ResetObjectDatabase();

// Live instances of the classes implementing an interface (the dispatch statics' counter).
template <class I>
ULONG Live();

class TxnFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  static void ResetDatabase() { ResetObjectDatabase(); }

  TransactionManager* Tm() const { return m_tm.p; }
  CQzTransactionManager* Manager() const { return m_manager; }
  ATL::CComPtr<Transaction> Start(const wchar_t* name, HRESULT expected = S_OK);
  ATL::CComPtr<Transaction> StartUnbound();
  std::vector<std::string> Completed();
  std::vector<std::string> Undone();
  // Arms a fault point for the next n calls.
  static void Fail(const char* point, int n = 1, HRESULT code = E_FAIL);

  TestDocument m_doc;
  QzTest::FakeDispatch m_application;
  ATL::CComPtr<TransactionManager> m_tm;
  CQzTransactionManager* m_manager = nullptr;  // the object behind m_tm
};

std::string Utf8(BSTR text);
std::string Hex(HRESULT hr);

}  // namespace QzTxnTest

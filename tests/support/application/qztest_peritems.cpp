/*
 * Gives per-items tests a private factory, scene documents with API documents over them, and the
 * log entries that change requests leave. Setup empties both logs so that a test reads only its
 * own entries, and teardown undoes everything in dependency order. The fixture owns each scene and
 * holds a reference to each document it makes.
 */
#include "qztest_peritems.h"

#include "fwxscenedoc.h"
#include "pandelipvtfactory.h"
#include "pmxpartdoc.h"
#include "qzapidocument.h"
#include "qzcontrol.h"
#include "rsetxnmgr.h"
#include "ufrxrep.h"

namespace QzPerItemsTest {

void PerItemsFixture::SetUp() {
  ASSERT_EQ(S_OK, CPandeliPvtFactory::Create(IID__IQzPandeliPvtFactory, reinterpret_cast<void**>(&factory_)));
  TakeRequestRuns();
  TakeRequestLog();
}

void PerItemsFixture::TearDown() {
  // The API documents were created over bare scene pointers, so they are let go before the scenes
  // are destroyed.
  m_documents.clear();
  m_scenes.clear();
  if (RSeTxnMgr::IsTxnAbortable(RSeTxnMgr::kAllOpenTxns)) RSeTxnMgr::AbortTxns(RSeTxnMgr::kAllOpenTxns);
  RSeTxnMgr::ClearTxnChain();
  // GoogleTest runs TearDown even after a fatal assertion in SetUp, so the factory may still be
  // null here.
  if (factory_) factory_->Release();
  factory_ = nullptr;
}

Document* PerItemsFixture::NewDocument(int documentType, bool represented) {
  UFRxRep* rep = represented ? UFRxRep::Create(documentType) : nullptr;
  // A part's scene document is a part document, as the document manager makes it.
  if (documentType == 1)
    m_scenes.push_back(std::make_unique<PMxPartDoc>(rep));
  else
    m_scenes.push_back(rep ? std::make_unique<FWxSceneDoc>(rep) : std::make_unique<FWxSceneDoc>());
  if (rep) rep->Release();
  ATL::CComPtr<Document> document;
  EXPECT_EQ(S_OK, CQzApiDocument::Create(m_scenes.back().get(), &document, documentType));
  m_documents.push_back(document);
  // The caller gets a borrowed pointer; the reference in m_documents keeps it valid until
  // teardown.
  return document;
}

// The slot is emptied, not erased, so the indexes of later scenes do not shift.
void PerItemsFixture::DestroyScene(size_t index) { m_scenes[index].reset(); }

std::vector<std::string> PerItemsFixture::TakeRequestRuns() {
  std::vector<std::string> runs;
  // Matching at position 0 makes this a prefix test. The prefix with its space is 21 characters,
  // so "ProcessChangeRequest A" yields "A".
  for (const std::string& entry : QzControl::LogEntries("framework"))
    if (entry.rfind("ProcessChangeRequest ", 0) == 0) runs.push_back(entry.substr(21));
  // This clears the whole framework log, including entries that were not change requests.
  QzControl::ClearLog("framework");
  return runs;
}

std::vector<std::string> PerItemsFixture::TakeRequestLog() {
  std::vector<std::string> log = QzControl::LogEntries("requests");
  QzControl::ClearLog("requests");
  return log;
}

}  // namespace QzPerItemsTest

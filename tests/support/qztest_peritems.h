// What the tests of a document's own objects share (document-level objects, document assets):
// the library's private factory (registered, so documents make their objects through it) and
// documents of the stand-in document classes over scene documents the fixture owns.
#pragma once

#include <gtest/gtest.h>

#include <atlcomcli.h>

#include <QzTalmaris.h>

#include <memory>
#include <string>
#include <vector>

#include "qzpandelipvtfactory.h"

class FWxSceneDoc;

namespace QzPerItemsTest {

class PerItemsFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A new document of the type (1 part, 2 assembly, 4 drawing, 8 presentation) over a new scene
  // document; the fixture keeps both. Represented: the scene document has a representation of
  // that type, so it knows its kind (FWxSceneDoc::GetDocumentType) and a part its sub type.
  Document* NewDocument(int documentType = 1, bool represented = false);
  FWxSceneDoc* Scene(size_t index = 0) const { return m_scenes[index].get(); }
  Document* Doc(size_t index = 0) const { return m_documents[index].p; }
  size_t Size() const { return m_scenes.size(); }
  // Drops the fixture's document references (the scene documents stay).
  void ReleaseDocuments() { m_documents.clear(); }
  // Destroys a scene document as closing it does (its API document stays, unbound).
  void DestroyScene(size_t index);

  // The document request routine's runs since the last call.
  std::vector<std::string> TakeRequestRuns();
  // The request log ("requests") since the last call.
  std::vector<std::string> TakeRequestLog();

  _IQzPandeliPvtFactory* factory_ = nullptr;

 private:
  std::vector<std::unique_ptr<FWxSceneDoc>> m_scenes;
  std::vector<ATL::CComPtr<Document>> m_documents;
};

}  // namespace QzPerItemsTest

// Iterators over the framework's document templates and the open documents of each.
//
// The stand-in has one template, which holds every live scene document. An iterator works on the
// snapshot taken when it is made: documents made or destroyed later are not seen.
#pragma once

#include <cstddef>
#include <vector>

class FWxSceneDoc;

class FWxDocTemplate {
 public:
  // The documents of this template that are open now.
  std::vector<FWxSceneDoc*> OpenDocuments() const;
};

class FWxDocTemplateIterator {
 public:
  FWxDocTemplateIterator();
  // The next template; null after the last.
  FWxDocTemplate* Next();

 private:
  std::vector<FWxDocTemplate*> m_templates;
  size_t m_next = 0;
};

class FWxDocIterator {
 public:
  // Walks the documents of every template that the template iterator still gives.
  explicit FWxDocIterator(FWxDocTemplateIterator& templates);
  // The next open document; null after the last.
  FWxSceneDoc* Next();

 private:
  FWxDocTemplateIterator& m_templates;
  std::vector<FWxSceneDoc*> m_documents;
  size_t m_next = 0;
};

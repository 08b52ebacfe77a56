// Iterators over the framework's document templates and the open documents of each.
//
// The stand-in has one template, which holds every live scene document. An iterator works on the
// snapshot taken when it is made: documents made or destroyed later are not seen.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>
#include <vector>

class FWxSceneDoc;

class FWxDocTemplate {
 public:
  FWxDocTemplate() = default;
  // A template of the document manager: its name, file extension (".zpf") and document type.
  FWxDocTemplate(std::wstring name, std::wstring extension, int documentType, const GUID& classId = GUID{})
      : m_name(std::move(name)), m_extension(std::move(extension)), m_type(documentType), m_classId(classId) {}

  // The template's class id (one per template, fixed).
  const GUID& ClassId() const { return m_classId; }
  // Document string 4 is the file extension.
  std::wstring GetDocString(int index) const { return index == 4 ? m_extension : std::wstring(); }
  // True with folder + name + extension when that file exists.
  bool GetDefaultTemplatePath(const std::wstring& folder, const std::wstring& name, std::wstring& path) const;

  // The documents of this template that are open now (the iterator's template: all of them).
  std::vector<FWxSceneDoc*> OpenDocuments() const;

  const std::wstring& Name() const { return m_name; }
  const std::wstring& Extension() const { return m_extension; }
  // 0 for the iterator's template, which holds every document.
  int DocumentType() const { return m_type; }

 private:
  std::wstring m_name;
  std::wstring m_extension;
  int m_type = 0;
  GUID m_classId{};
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

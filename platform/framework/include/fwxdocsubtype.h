// The framework's document sub types: one descriptor per kind of document, made once and kept for
// the whole process, so a pointer to one never dangles.
#pragma once

#include <windows.h>

class AFX_MODULE_STATE;
class FWxSceneDoc;

class FWxDocSubType {
 public:
  // The descriptor of a document kind (1 part, 2 assembly, 4 drawing, 8 presentation); null for
  // another kind.
  static FWxDocSubType* ForDocumentType(int documentType);
  // The sheet-metal part's own descriptor (document kind 1, FWxDocManager::kSheetMetalSubType).
  static FWxDocSubType* SheetMetal();
  // The sub type of a scene document, by its representation's type (a part whose file is a
  // sheet-metal part: SheetMetal()); null for a null document or one without representation.
  static FWxDocSubType* Of(const FWxSceneDoc* document);

  // The sub type's class id. Each call records the module state current on the thread, which
  // LastCallerModuleState gives (tests see which state the caller ran in).
  const CLSID& GetCLSID() const;
  static AFX_MODULE_STATE* LastCallerModuleState();

  int DocumentType() const { return m_documentType; }

  FWxDocSubType(const FWxDocSubType&) = delete;
  FWxDocSubType& operator=(const FWxDocSubType&) = delete;

 private:
  FWxDocSubType(int documentType, const CLSID& clsid) : m_documentType(documentType), m_clsid(clsid) {}
  int m_documentType;
  CLSID m_clsid;
};

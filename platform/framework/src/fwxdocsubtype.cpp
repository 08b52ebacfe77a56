/*
 * Maps a document to a shared sub type object that carries a CLSID. Of reads the document's UFRx
 * record and picks the sheet-metal object or the one for document type 1, 2, 4 or 8; without a
 * record or a known type the answer is null. The objects are static and made once, so the same
 * kind of document gives the same pointer on every call.
 */
#include "fwxdocsubtype.h"

#include <afxwin.h>

#include "fwxdocmanager.h"
#include "fwxscenedoc.h"
#include "ufrxrep.h"

namespace {

AFX_MODULE_STATE* g_lastCallerState = nullptr;

}  // namespace

FWxDocSubType* FWxDocSubType::ForDocumentType(int documentType) {
  // Never destroyed: held sub type objects may outlive every document.
  static FWxDocSubType* const part =
      new FWxDocSubType(1, {0x6A8D2C01, 0x4E7B, 0x4C1A, {0x9D, 0x35, 0x1F, 0x60, 0xB2, 0x8E, 0x47, 0xA1}});
  static FWxDocSubType* const assembly =
      new FWxDocSubType(2, {0x6A8D2C02, 0x4E7B, 0x4C1A, {0x9D, 0x35, 0x1F, 0x60, 0xB2, 0x8E, 0x47, 0xA1}});
  static FWxDocSubType* const drawing =
      new FWxDocSubType(4, {0x6A8D2C04, 0x4E7B, 0x4C1A, {0x9D, 0x35, 0x1F, 0x60, 0xB2, 0x8E, 0x47, 0xA1}});
  static FWxDocSubType* const presentation =
      new FWxDocSubType(8, {0x6A8D2C08, 0x4E7B, 0x4C1A, {0x9D, 0x35, 0x1F, 0x60, 0xB2, 0x8E, 0x47, 0xA1}});
  switch (documentType) {
    case 1: return part;
    case 2: return assembly;
    case 4: return drawing;
    case 8: return presentation;
    default: return nullptr;
  }
}

FWxDocSubType* FWxDocSubType::SheetMetal() {
  static FWxDocSubType* const sheetMetal = new FWxDocSubType(1, FWxDocManager::kSheetMetalSubType);
  return sheetMetal;
}

FWxDocSubType* FWxDocSubType::Of(const FWxSceneDoc* document) {
  const UFRxRep* rep = document ? document->GetUFRxRep() : nullptr;
  if (!rep) return nullptr;
  // The sheet-metal test comes first: such a part also has document type 1 and would otherwise get
  // the plain part object.
  if (rep->DocumentType() == 1 && rep->Record().sheetMetal) return SheetMetal();
  return ForDocumentType(rep->DocumentType());
}

const CLSID& FWxDocSubType::GetCLSID() const {
  // Asking for the CLSID also keeps the MFC module state current at the call, which
  // LastCallerModuleState gives back; it is null until the first call.
  g_lastCallerState = AfxGetModuleState();
  return m_clsid;
}

AFX_MODULE_STATE* FWxDocSubType::LastCallerModuleState() { return g_lastCallerState; }

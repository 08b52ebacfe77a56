// What the document objects offer the select set: an assembly's occurrence selections and a
// drawing's selection service.
#include "qzapidocument.h"

#include "fwxscenedoc.h"
#include "qzmodelapi.h"
#include "ufrxrep.h"
#include "utxselection.h"

HRESULT CQzApiDocument::DocumentSupport::GetOccurrenceFromOccurrenceSelection(UTxSelection* selection, REFIID riid,
                                                                              void** ppv) {
  if (!selection || !ppv) return E_INVALIDARG;
  *ppv = nullptr;
  if (!m_owner->m_rep || m_owner->m_rep->DocumentType() != 2) return E_NOTIMPL;
  if (!m_owner->m_scene) return E_FAIL;
  const FBxPathedObject& target = selection->Target();
  if (!UCxDocSelection::Cast(selection) || !target.Object() ||
      target.Object()->MajorType() != kFBxOccurrenceMajorType)
    return S_FALSE;
  return m_owner->m_asmFactory.GetOccurrenceObject(target.OccurrencePath(), riid, ppv);
}

HRESULT CQzApiDocument::DocumentSupport::GetSelectionService(_IQzSelectionService** service) {
  if (!service) return E_INVALIDARG;
  *service = nullptr;
  if (!m_owner->m_rep || m_owner->m_rep->DocumentType() != 4) return E_NOTIMPL;
  *service = &m_owner->m_selectionService;
  (*service)->AddRef();
  return S_OK;
}

HRESULT CQzApiDocument::SelectionService::QueryInterface(REFIID riid, void** ppv) {
  return m_owner->ExternalQueryInterface(riid, ppv);
}
ULONG CQzApiDocument::SelectionService::AddRef() { return m_owner->ExternalAddRef(); }
ULONG CQzApiDocument::SelectionService::Release() { return m_owner->ExternalRelease(); }

HRESULT CQzApiDocument::SelectionService::CreateObjectFromSelection(SMxSelection* selection, REFIID riid, void** ppv) {
  if (!selection || !ppv) return E_INVALIDARG;
  *ppv = nullptr;
  if (!m_owner->m_scene) return E_FAIL;
  const FBxObject* object = selection->Target().Object();
  if (!object) return E_FAIL;
  // The sheet object as the model-data object it is.
  const FBxPathedObject data(RDxFBxObject(object->Database(), object->Id()));
  return QzModelApi::GetObjectInstance(m_owner->m_scene->GetRSeDb(), data, riid, ppv);
}

// What the document objects offer the selection objects: an assembly's occurrence selections, a
// drawing's selection service, and the document's model objects.
#include "qzapidocument.h"

#include <atlbase.h>

#include "fbxmodel.h"
#include "fwxscenedoc.h"
#include "qzmodelapi.h"
#include "qzobjectcollection.h"
#include "ufrxrep.h"
#include "utxselection.h"

HRESULT CQzApiDocument::DocumentSupport::GetOccurrenceFromOccurrenceSelection(UTxSelection* selection, REFIID riid,
                                                                              void** ppv) {
  if (!selection || !ppv) return E_INVALIDARG;
  *ppv = nullptr;
  // E_NOTIMPL says that this kind of document has no occurrences to offer, E_FAIL that an assembly
  // has no scene, and S_FALSE below that the selection is not an occurrence.
  if (!m_owner->m_rep || m_owner->m_rep->DocumentType() != 2) return E_NOTIMPL;
  if (!m_owner->m_scene) return E_FAIL;
  const FBxPathedObject& target = selection->Target();
  // The order matters: the object is tested for null before its major type is asked. Callers must
  // check for S_FALSE, since SUCCEEDED is true while the out pointer is null.
  if (!UCxDocSelection::Cast(selection) || !target.Object() ||
      target.Object()->MajorType() != kFBxOccurrenceMajorType)
    return S_FALSE;
  // The occurrence is looked up by its path, not by the selected object.
  return m_owner->m_asmFactory.GetOccurrenceObject(target.OccurrencePath(), riid, ppv);
}

HRESULT CQzApiDocument::DocumentSupport::GetSelectionService(_IQzSelectionService** service) {
  if (!service) return E_INVALIDARG;
  *service = nullptr;
  // Document type 4 alone has the service; a document without a representation answers E_NOTIMPL
  // too.
  if (!m_owner->m_rep || m_owner->m_rep->DocumentType() != 4) return E_NOTIMPL;
  *service = &m_owner->m_selectionService;
  (*service)->AddRef();
  return S_OK;
}

HRESULT CQzApiDocument::SelectionService::QueryInterface(REFIID riid, void** ppv) {
  // The service is part of the document and shares its identity and its reference count.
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
  // The object is rebuilt from its database and id, without the selection's path, and looked up in
  // the scene's database. GetObjectInstance refuses it if it belongs to another model.
  return QzModelApi::GetObjectInstance(m_owner->m_scene->GetRSeDb(), data, riid, ppv);
}

namespace {
// The API objects of model's data objects seen through path from database, added to objects.
HRESULT AddModelObjects(RSeDatabase* database, const FBxModel* model, const std::vector<ULONG>& path,
                        ObjectCollection* objects) {
  for (const auto& object : model->Objects()) {
    if (object->Kind() == RDxObjectKind::Body) continue;
    // An empty path asks for the object itself. With an occurrence id in the path,
    // GetObjectInstance gives a proxy that joins the object and that occurrence.
    const FBxPathedObject pathed(RDxFBxObject(object.get()), path.empty() ? FBxPath() : FBxPath(database, path));
    ATL::CComPtr<IDispatch> api;
    HRESULT hr = QzModelApi::GetObjectInstance(database, pathed, IID_IDispatch, reinterpret_cast<void**>(&api));
    if (SUCCEEDED(hr)) hr = objects->Add(api);
    // The first failure ends the walk; objects added so far stay in the collection, which the
    // caller then discards.
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}
}  // namespace

HRESULT CQzApiDocument::get_ModelObjects(IDispatch** objects) {
  if (!objects) return E_INVALIDARG;
  *objects = nullptr;
  if (!m_scene) return E_FAIL;
  RSeDatabase* database = m_scene->GetRSeDb();
  ATL::CComPtr<ObjectCollection> collection;
  HRESULT hr = CQzObjectCollection::Create(&collection);
  if (FAILED(hr)) return hr;
  // Without a model the caller gets an empty collection and S_OK.
  if (const FBxModel* model = FBxModel::Find(database)) {
    hr = AddModelObjects(database, model, {}, collection);
    // The same placed document is listed once for each occurrence of it. A model with 2 objects
    // other than bodies and two occurrences of a part with 3 such objects gives 2 + 3 + 3 = 8
    // entries.
    for (const auto& occurrence : model->Occurrences()) {
      // Catches a failure from the document's own objects as well as from the previous occurrence,
      // before hr is overwritten.
      if (FAILED(hr)) break;
      if (const FBxModel* placed = occurrence->Definition())
        hr = AddModelObjects(database, placed, {occurrence->Id()}, collection);
    }
    // The smart pointer releases the half-filled collection, and the caller's pointer is still
    // null.
    if (FAILED(hr)) return hr;
  }
  *objects = collection.Detach();
  return S_OK;
}

HRESULT CQzApiDocument::get_ActiveEditObject(IDispatch** object) {
  if (!object) return E_INVALIDARG;
  *object = nullptr;
  if (!m_scene) return E_FAIL;
  const FBxPathedObject edited = m_scene->GetEditObject();
  // No object being edited is a normal state: S_FALSE with a null pointer, so SUCCEEDED alone does
  // not prove there is an object.
  if (edited.IsEmpty()) return S_FALSE;
  return m_documentSupport.GetObjectInstance(edited, IID_IDispatch, reinterpret_cast<void**>(object));
}

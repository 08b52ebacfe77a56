#include "qzapidocument.h"

#include <algorithm>
#include <new>
#include <vector>

#include "fwxscenedoc.h"
#include "qzcontrol.h"

namespace {

// Live document objects, for the scene documents' destroy handler. Main thread only.
std::vector<CQzApiDocument*>& LiveDocuments() {
  static std::vector<CQzApiDocument*>* live = new std::vector<CQzApiDocument*>;
  return *live;
}

}  // namespace

HRESULT CQzApiDocument::Create(FWxSceneDoc* scene, Document** document) {
  if (!document) return E_INVALIDARG;
  *document = nullptr;
  if (!scene || scene->GetControllingUnknown()) return E_INVALIDARG;
  static const bool handlerAdded = (FWxSceneDoc::AddDestroyHandler(&CQzApiDocument::OnSceneDocDestroyed), true);
  (void)handlerAdded;
  CQzApiDocument* object = new (std::nothrow) CQzApiDocument(scene);
  if (!object) return E_OUTOFMEMORY;
  Document* face = object;
  face->AddRef();
  *document = face;
  return S_OK;
}

CQzApiDocument::CQzApiDocument(FWxSceneDoc* scene) : XUnknown(nullptr), m_scene(scene) {
  LiveDocuments().push_back(this);
  m_scene->SetControllingUnknown(ControllingUnknown());
}

CQzApiDocument::~CQzApiDocument() {
  Unbind();
  std::erase(LiveDocuments(), this);
}

void CQzApiDocument::Unbind() {
  if (m_scene && m_scene->GetControllingUnknown() == ControllingUnknown()) m_scene->SetControllingUnknown(nullptr);
  m_scene = nullptr;
}

void CQzApiDocument::OnSceneDocDestroyed(FWxSceneDoc* scene) {
  for (CQzApiDocument* document : LiveDocuments())
    if (document->m_scene == scene) document->Unbind();
}

HRESULT CQzApiDocument::InternalQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_INVALIDARG;
  *ppv = nullptr;
  IUnknown* face = nullptr;
  if (riid == IID_Document || riid == IID_IDispatch)
    face = static_cast<Document*>(this);
  else if (riid == IID__IQzObjectSupport)
    face = &m_objectSupport;
  else if (riid == IID__IQzTalmarisDocumentSupport || riid == IID__IQzDocumentSupport)
    face = &m_documentSupport;
  if (!face) return E_NOINTERFACE;
  face->AddRef();
  *ppv = face;
  return S_OK;
}

// Object support.

HRESULT CQzApiDocument::ObjectSupport::QueryInterface(REFIID riid, void** ppv) {
  return m_owner->ExternalQueryInterface(riid, ppv);
}
ULONG CQzApiDocument::ObjectSupport::AddRef() { return m_owner->ExternalAddRef(); }
ULONG CQzApiDocument::ObjectSupport::Release() { return m_owner->ExternalRelease(); }

HRESULT CQzApiDocument::ObjectSupport::GetNativeObject(void** native) {
  if (!native) return E_INVALIDARG;
  *native = m_owner->m_scene;
  return m_owner->m_scene ? S_OK : E_FAIL;
}

HRESULT CQzApiDocument::ObjectSupport::GetPathedObject(FBxPathedObject&) { return E_NOTIMPL; }

HRESULT CQzApiDocument::ObjectSupport::GetParentDocument(IUnknown** document) {
  if (!document) return E_INVALIDARG;
  *document = nullptr;
  return m_owner->ExternalQueryInterface(IID_Document, reinterpret_cast<void**>(document));
}

// Document support.

HRESULT CQzApiDocument::DocumentSupport::QueryInterface(REFIID riid, void** ppv) {
  return m_owner->ExternalQueryInterface(riid, ppv);
}
ULONG CQzApiDocument::DocumentSupport::AddRef() { return m_owner->ExternalAddRef(); }
ULONG CQzApiDocument::DocumentSupport::Release() { return m_owner->ExternalRelease(); }

HRESULT CQzApiDocument::DocumentSupport::GetDatabase(RSeDatabase** database) {
  if (!database) return E_INVALIDARG;
  *database = m_owner->m_scene ? m_owner->m_scene->GetRSeDb() : nullptr;
  return *database ? S_OK : E_FAIL;
}

HRESULT CQzApiDocument::DocumentSupport::GetRefreshControl(_IQzRefreshControl** control) {
  if (!control) return E_INVALIDARG;
  *control = &m_owner->m_refreshControl;
  (*control)->AddRef();
  return S_OK;
}

HRESULT CQzApiDocument::DocumentSupport::GetRep(UFRxRep**) { return E_NOTIMPL; }
HRESULT CQzApiDocument::DocumentSupport::GetDocType(int*) { return E_NOTIMPL; }
HRESULT CQzApiDocument::DocumentSupport::GetAsmPvtFactory(_IQzAsmPvtFactory**) { return E_NOTIMPL; }
HRESULT CQzApiDocument::DocumentSupport::GetBRepPvtFactory(_IQzBRepPvtFactory**) { return E_NOTIMPL; }
HRESULT CQzApiDocument::DocumentSupport::GetAttributesPvtFactory(_IQzAttributesPvtFactory**) { return E_NOTIMPL; }
HRESULT CQzApiDocument::DocumentSupport::GetObjectInstance(const FBxPathedObject&, REFIID, void**) {
  return E_NOTIMPL;
}
HRESULT CQzApiDocument::DocumentSupport::ProcessChangeRequest(FWxChangeRequest&, bool, bool, bool, bool, ULONG*) {
  return E_NOTIMPL;
}
HRESULT CQzApiDocument::DocumentSupport::ProcessChangeRequest(const SmartPtr<FWxChangeRequest>&, bool, bool, bool,
                                                              bool, ULONG*) {
  return E_NOTIMPL;
}
HRESULT CQzApiDocument::DocumentSupport::GetComponent(RDxComponent**) { return E_NOTIMPL; }
HRESULT CQzApiDocument::DocumentSupport::GetSceneDoc(FWxSceneDoc**) { return E_NOTIMPL; }
HRESULT CQzApiDocument::DocumentSupport::SetSceneDoc(FWxSceneDoc*) { return E_NOTIMPL; }
HRESULT CQzApiDocument::DocumentSupport::DetachSceneDoc(FWxSceneDoc*) { return E_NOTIMPL; }
HRESULT CQzApiDocument::DocumentSupport::ReattachSceneDoc(FWxSceneDoc*, UFRxRep*) { return E_NOTIMPL; }
HRESULT CQzApiDocument::DocumentSupport::DetachSceneDocPreTxn(FWxSceneDoc*) { return E_NOTIMPL; }
HRESULT CQzApiDocument::DocumentSupport::ReattachSceneDocPostTxn(FWxSceneDoc*) { return E_NOTIMPL; }
HRESULT CQzApiDocument::DocumentSupport::GetDesignCommonWritePvtFactory(_IQzDesignCommonWritePvtFactory**) {
  return E_NOTIMPL;
}
HRESULT CQzApiDocument::DocumentSupport::GetPartService(_IQzPartService**) { return E_NOTIMPL; }
HRESULT CQzApiDocument::DocumentSupport::GetAssemblyService(_IQzAssemblyService**) { return E_NOTIMPL; }
HRESULT CQzApiDocument::DocumentSupport::GetBrowserService(_IQzBrowserService**) { return E_NOTIMPL; }
HRESULT CQzApiDocument::DocumentSupport::BrowserEntryNativeObject(BRxEntry*, bool*, IDispatch**) { return E_NOTIMPL; }
HRESULT CQzApiDocument::DocumentSupport::GetEntryForNativeObject(BRxEntry*, IUnknown*, BRxEntry**) { return E_NOTIMPL; }

// Refresh control.

HRESULT CQzApiDocument::RefreshControl::QueryInterface(REFIID riid, void** ppv) {
  return m_owner->ExternalQueryInterface(riid, ppv);
}
ULONG CQzApiDocument::RefreshControl::AddRef() { return m_owner->ExternalAddRef(); }
ULONG CQzApiDocument::RefreshControl::Release() { return m_owner->ExternalRelease(); }

HRESULT CQzApiDocument::RefreshControl::SetRefreshSuspended(bool suspended) {
  m_owner->m_refreshSuspended = suspended;
  QzControl::Log("documents", suspended ? "SetRefreshSuspended true" : "SetRefreshSuspended false");
  return S_OK;
}

HRESULT CQzApiDocument::RefreshControl::GetRefreshSuspended(bool* suspended) {
  if (!suspended) return E_INVALIDARG;
  *suspended = m_owner->m_refreshSuspended;
  return S_OK;
}

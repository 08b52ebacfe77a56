/*
 * Joins a scene document and its file representation into one COM document object that clients
 * reach through several interfaces. Create picks the class by type code; the constructor takes the
 * representation, and Bind then stores the scene and loads its model content. Nested faces such as
 * DocumentSupport hold no document state of their own: they read it through m_owner and forward
 * reference counting there, so the object lives as long as a face is held. The scene can go away
 * first, through a detach call or the destroy handler, so m_scene must be tested before use.
 */
#include "qzapidocument.h"

#include <algorithm>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "fbxmodel.h"
#include "fwxdocmanager.h"
#include "fwxscenedoc.h"
#include "smartptr.h"
#include "svxutil.h"
#include "qzcontrol.h"
#include "ufrxrep.h"

namespace {

// Live document objects, for the scene documents' destroy handler. Main thread only.
std::vector<CQzApiDocument*>& LiveDocuments() {
  // Allocated once and not deleted, so the list still exists for a document destroyed during
  // static teardown.
  static std::vector<CQzApiDocument*>* live = new std::vector<CQzApiDocument*>;
  return *live;
}

}  // namespace

// Builds the object in dependency order: the representation first, because LoadModel, run by Bind,
// reads the file path and stored records from it. The caller receives one reference on the
// dispatch face.
HRESULT CQzApiDocument::Create(FWxSceneDoc* scene, Document** document, int documentType) {
  if (!document) return E_INVALIDARG;
  *document = nullptr;
  // A scene has at most one controlling object, so a scene that already has one is refused instead
  // of being taken over.
  if (!scene || scene->GetControllingUnknown()) return E_INVALIDARG;
  UFRxRep* rep = UFRxRep::Create(documentType);
  CQzApiDocument* object = New(rep);
  // The constructor took its own reference in MoveTo, so the creation reference can go at once,
  // before the result is tested.
  rep->Release();
  // A type code unknown to New ends here as well, with the same result as a failed allocation.
  if (!object) return E_OUTOFMEMORY;
  object->Bind(scene);
  // This is the back link that Unbind later compares with ControllingUnknown before clearing it.
  scene->SetControllingUnknown(object->ControllingUnknown());
  Document* face = object->DispatchFace();
  face->AddRef();
  *document = face;
  return S_OK;
}

// The codes are single bits, 1, 2, 4 and 8, not a running index; GetDocType switches on the same
// values. A new document type needs a case in both places.
CQzApiDocument* CQzApiDocument::New(UFRxRep* rep) {
  if (!rep) return nullptr;
  switch (rep->DocumentType()) {
    case 1: return new (std::nothrow) CQzPartDocument(rep);
    case 2: return new (std::nothrow) CQzAssyDocument(rep);
    case 4: return new (std::nothrow) CQzGzdDocument(rep);
    case 8: return new (std::nothrow) CQzPresDocument(rep);
    default: return nullptr;
  }
}

CQzApiDocument::CQzApiDocument(UFRxRep* rep) : XUnknown(nullptr) {
  // The comma expression registers the handler while the static is initialized, so it happens once
  // per process, with the first document, and not once per object.
  static const bool handlerAdded = (FWxSceneDoc::AddDestroyHandler(&CQzApiDocument::OnSceneDocDestroyed), true);
  (void)handlerAdded;
  LiveDocuments().push_back(this);
  MoveTo(rep);
}

// The order matters: objects held for clients go first, while scene and representation are still
// attached, then the links to both are cut. The object stays in the live list until the end, so a
// scene destroyed meanwhile still gets its pointer cleared.
CQzApiDocument::~CQzApiDocument() {
  // std::exchange empties the member before the first Release, so code that runs inside a Release
  // and looks at the map finds it empty instead of changing it during the loop.
  for (const auto& [entry, object] : std::exchange(m_browserObjects, {})) object->Release();
  for (const auto& [entry, object] : std::exchange(m_serviceObjects, {})) object->Release();
  ReleaseHeldObjects();
  Unbind();
  MoveTo(nullptr);
  std::erase(LiveDocuments(), this);
}

// Replaces the held representation; null just lets go of the current one. The document owns one
// reference on m_rep and is entered as its container.
void CQzApiDocument::MoveTo(UFRxRep* rep) {
  // The new reference is taken before the old one is dropped. If rep is the one already held with
  // a count of 1, it goes to 2 and back to 1 instead of reaching zero in between.
  if (rep) rep->AddRef();
  if (m_rep) {
    // The container is cleared only while it still names this document; a representation that has
    // since passed to another container keeps that link.
    if (m_rep->GetContainer() == ControllingUnknown()) m_rep->SetContainer(nullptr);
    m_rep->Release();
  }
  m_rep = rep;
  if (m_rep) m_rep->SetContainer(ControllingUnknown());
}

// Stores the pointer without adding a reference and leaves the scene's controlling unknown alone;
// Create sets that itself. LoadModel needs m_scene set, so it comes second.
void CQzApiDocument::Bind(FWxSceneDoc* scene) {
  m_scene = scene;
  LoadModel();
}

void CQzApiDocument::Unbind() {
  // Only a link that still points here is cleared, so a scene taken over by another object keeps
  // its new controller.
  if (m_scene && m_scene->GetControllingUnknown() == ControllingUnknown()) m_scene->SetControllingUnknown(nullptr);
  m_scene = nullptr;
}

// Clears the pointer in the documents that refer to the dying scene, so their later calls see null
// instead of freed memory. The scene must still answer GetRSeDb at this point, because DropModel
// finds the model by its database.
void CQzApiDocument::OnSceneDocDestroyed(FWxSceneDoc* scene) {
  for (CQzApiDocument* document : LiveDocuments())
    if (document->m_scene == scene) document->m_scene = nullptr;
  DropModel(scene);
}

HRESULT CQzApiDocument::get_DocumentType(DocumentTypeEnum* type) {
  if (!type) return E_INVALIDARG;
  int code = 0;
  // GetDocType leaves 0 in code when it fails, so the caller's value is written in both cases and
  // the result tells them apart.
  HRESULT hr = m_documentSupport.GetDocType(&code);
  *type = static_cast<DocumentTypeEnum>(code);
  return hr;
}

HRESULT CQzApiDocument::Close(VARIANT_BOOL skipSave) {
  int32_t code = 0;
  // A forced failure without a code of its own becomes E_FAIL, so it can't be mistaken for S_OK.
  // The other ShouldFail checks follow the same pattern.
  if (QzControl::ShouldFail("Document.Close", &code)) return code ? code : E_FAIL;
  FWxDocManager* manager = SVxUtil::GetDocManager();
  if (!manager || !m_scene) return E_FAIL;
  // Changes are saved first unless the caller skips it; a document never saved has no file to
  // save to. A save that fails keeps the document open, its changes with it.
  const std::wstring path = m_scene->GetPathName();
  // Each nonzero skipSave counts as true, including VARIANT_TRUE, which is -1. A modified document
  // with an empty path goes straight to closing.
  if (!skipSave && m_scene->IsModified() && !path.empty()) {
    const HRESULT hr = manager->SaveDocument(m_scene, path);
    if (FAILED(hr)) return hr;
    m_scene->SetModifiedFlag(false);
  }
  // Members aren't used after this call, since closing may destroy the scene and so run
  // OnSceneDocDestroyed.
  return manager->CloseDocument(m_scene);
}

HRESULT CQzApiDocument::get_FullFileName(BSTR* name) {
  if (!name) return E_INVALIDARG;
  *name = nullptr;
  // Without a representation the name is an empty string and not an error. The caller frees the
  // returned BSTR.
  const std::wstring path = m_rep ? m_rep->FilePath() : std::wstring();
  *name = SysAllocStringLen(path.data(), static_cast<UINT>(path.size()));
  return *name ? S_OK : E_OUTOFMEMORY;
}

HRESULT CQzApiDocument::get_FullDocumentName(BSTR* name) {
  if (!name) return E_INVALIDARG;
  *name = nullptr;
  std::wstring full = m_rep ? m_rep->FilePath() : std::wstring();
  // The model state follows the path in angle brackets: path "a.prt" with state "Long" gives
  // "a.prt<Long>", and an empty state leaves "a.prt".
  if (m_scene && !m_scene->ModelState().empty()) full += L"<" + m_scene->ModelState() + L">";
  *name = SysAllocStringLen(full.data(), static_cast<UINT>(full.size()));
  return *name ? S_OK : E_OUTOFMEMORY;
}

// Maps an interface id to one of the document's faces. The nested faces send their QueryInterface
// to the owner, so a client can get from one to another.
HRESULT CQzApiDocument::InternalQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_INVALIDARG;
  *ppv = nullptr;
  IUnknown* face = nullptr;
  if (riid == IID_Document || riid == IID_IDispatch)
    face = DispatchFace();
  else if (riid == IID__IQzObjectSupport)
    face = &m_objectSupport;
  else if (riid == IID__IQzTalmarisDocumentSupport || riid == IID__IQzDocumentSupport)
    face = &m_documentSupport;
  // ExtraFace is asked only for ids not matched above, so it can't replace the faces listed here.
  if (!face) face = ExtraFace(riid);
  if (!face) return E_NOINTERFACE;
  face->AddRef();
  *ppv = face;
  return S_OK;
}

// Object support.

HRESULT CQzApiDocument::ObjectSupport::QueryInterface(REFIID riid, void** ppv) {
  // Forwarding all three IUnknown methods gives the faces one identity and one reference count, as
  // COM requires of a single object.
  return m_owner->ExternalQueryInterface(riid, ppv);
}
ULONG CQzApiDocument::ObjectSupport::AddRef() { return m_owner->ExternalAddRef(); }
ULONG CQzApiDocument::ObjectSupport::Release() { return m_owner->ExternalRelease(); }

// The scene pointer is lent without a reference. An unbound document writes null and returns
// E_FAIL.
HRESULT CQzApiDocument::ObjectSupport::GetNativeObject(void** native) {
  if (!native) return E_INVALIDARG;
  *native = m_owner->m_scene;
  return m_owner->m_scene ? S_OK : E_FAIL;
}

HRESULT CQzApiDocument::ObjectSupport::GetPathedObject(FBxPathedObject&) { return E_NOTIMPL; }

HRESULT CQzApiDocument::ObjectSupport::GetParentDocument(IUnknown** document) {
  if (!document) return E_INVALIDARG;
  *document = nullptr;
  // The document counts as its own parent, so the query goes to itself and the caller gets a
  // counted reference.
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

// The representation is lent without AddRef, unlike the factory and service getters, whose results
// the caller must release.
HRESULT CQzApiDocument::DocumentSupport::GetRep(UFRxRep** rep) {
  if (!rep) return E_INVALIDARG;
  *rep = m_owner->m_rep;
  return *rep ? S_OK : E_FAIL;
}

HRESULT CQzApiDocument::DocumentSupport::GetDocType(int* documentType) {
  if (!documentType) return E_INVALIDARG;
  *documentType = 0;
  // A missing representation is treated as code 0, which has no case and ends in E_FAIL. Code 4,
  // for example, becomes kDrawingDocumentObject.
  switch (m_owner->m_rep ? m_owner->m_rep->DocumentType() : 0) {
    case 1: *documentType = kPartDocumentObject; break;
    case 2: *documentType = kAssemblyDocumentObject; break;
    case 4: *documentType = kDrawingDocumentObject; break;
    case 8: *documentType = kPresentationDocumentObject; break;
    default: return E_FAIL;
  }
  return S_OK;
}

HRESULT CQzApiDocument::DocumentSupport::GetSceneDoc(FWxSceneDoc** document) {
  if (!document) return E_INVALIDARG;
  int32_t code = 0;
  if (QzControl::ShouldFail("CQzApiDocument.GetSceneDoc", &code)) {
    *document = nullptr;
    return code ? code : E_FAIL;
  }
  *document = m_owner->m_scene;
  // An unbound document answers S_OK with a null scene here, where GetNativeObject returns E_FAIL,
  // so callers must test the pointer as well.
  return S_OK;
}

HRESULT CQzApiDocument::DocumentSupport::SetSceneDoc(FWxSceneDoc* document) {
  int32_t code = 0;
  if (QzControl::ShouldFail("CQzApiDocument.SetSceneDoc", &code)) return code ? code : E_FAIL;
  // A scene binds and loads; null lets go of the current one, which is E_INVALIDARG when none is
  // bound.
  if (document) {
    m_owner->Bind(document);
    return S_OK;
  }
  FWxSceneDoc* bound = m_owner->m_scene;
  if (!bound) return E_INVALIDARG;
  // Cleared before the calls on the scene below, so code they trigger already sees the document as
  // unbound. The local copy keeps the pointer for those calls.
  m_owner->m_scene = nullptr;
  if (bound->GetOuterUnknown() == m_owner->ControllingUnknown()) bound->SetOuterUnknown(nullptr);
  bound->ExternalRelease();
  return S_OK;
}

// Only the pointer is dropped: the representation stays held and the scene's controlling unknown
// stays set, which Unbind would clear. The argument is ignored.
HRESULT CQzApiDocument::DocumentSupport::DetachSceneDoc(FWxSceneDoc*) {
  m_owner->m_scene = nullptr;
  QzControl::Log("documents", "DetachSceneDoc");
  return S_OK;
}

HRESULT CQzApiDocument::DocumentSupport::ReattachSceneDoc(FWxSceneDoc* document, UFRxRep* rep) {
  if (!document || !rep) return E_INVALIDARG;
  m_owner->Bind(document);
  m_owner->MoveTo(rep);
  QzControl::Log("documents", "ReattachSceneDoc");
  return S_OK;
}

HRESULT CQzApiDocument::DocumentSupport::DetachSceneDocPreTxn(FWxSceneDoc*) {
  m_owner->m_scene = nullptr;
  QzControl::Log("documents", "DetachSceneDocPreTxn");
  return S_OK;
}

// Counterpart of DetachSceneDocPreTxn. Binding runs LoadModel again, which skips reading the model
// file if the database still has its model.
HRESULT CQzApiDocument::DocumentSupport::ReattachSceneDocPostTxn(FWxSceneDoc* document) {
  if (!document) return E_INVALIDARG;
  m_owner->Bind(document);
  QzControl::Log("documents", "ReattachSceneDocPostTxn");
  return S_OK;
}

HRESULT CQzApiDocument::DocumentSupport::GetAttributesPvtFactory(_IQzAttributesPvtFactory** factory) {
  if (!factory) return E_INVALIDARG;
  *factory = &m_owner->m_attributesFactory;
  (*factory)->AddRef();
  return S_OK;
}
// Both reach the framework's document routine, which records the four flags.
HRESULT CQzApiDocument::DocumentSupport::ProcessChangeRequest(FWxChangeRequest& request, bool first, bool second,
                                                              bool third, bool fourth, ULONG* status) {
  if (!m_owner->m_scene) return E_FAIL;
  return m_owner->m_scene->ProcessChangeRequest(request, first, second, third, fourth, status);
}
HRESULT CQzApiDocument::DocumentSupport::ProcessChangeRequest(const SmartPtr<FWxChangeRequest>& request, bool first,
                                                              bool second, bool third, bool fourth, ULONG* status) {
  if (!request) return E_INVALIDARG;
  return ProcessChangeRequest(*request, first, second, third, fourth, status);
}
// A part's component is its model's part, made on first request; other documents hand out their
// representation's.
HRESULT CQzApiDocument::DocumentSupport::GetComponent(RDxComponent** component) {
  if (!component) return E_INVALIDARG;
  *component = nullptr;
  // The scene document's representation, else the one the document object was made over.
  FWxSceneDoc* scene = m_owner->m_scene;
  // The scene's own representation wins over m_rep when both exist. The database comes only from
  // the scene, so an unbound document fails below even though it still has m_rep.
  UFRxRep* rep = scene && scene->GetUFRxRep() ? scene->GetUFRxRep() : m_owner->m_rep;
  RSeDatabase* database = scene ? scene->GetRSeDb() : nullptr;
  if (!rep || !database) return E_FAIL;
  if (rep->DocumentType() != 1) {
    *component = rep->Component();
    return *component ? S_OK : E_FAIL;
  }
  FBxModel* model = FBxModel::Of(database);
  if (!model) return E_FAIL;
  RDxPart* part = model->FindPart(RDxPart::kPartKind);
  // The search comes first, so repeated calls return the same part and don't add a second one.
  if (!part) part = model->AddPart(RDxPart::kPartKind, std::wstring(), rep);
  *component = part;
  return S_OK;
}
HRESULT CQzApiDocument::DocumentSupport::GetDesignCommonWritePvtFactory(_IQzDesignCommonWritePvtFactory** factory) {
  if (!factory) return E_INVALIDARG;
  QzControl::Log("documents.writefactory", "GetDesignCommonWritePvtFactory");
  int32_t code = 0;
  if (QzControl::ShouldFail("CQzApiDocument.GetDesignCommonWritePvtFactory", &code)) {
    *factory = nullptr;
    return code ? code : E_FAIL;
  }
  // AddRef goes through the write factory's own face, not the document, so that this reference
  // enters its separate count.
  m_owner->m_writeFactory.AddRef();
  *factory = &m_owner->m_writeFactory;
  return S_OK;
}
HRESULT CQzApiDocument::DocumentSupport::GetDocumentStateSwitch(_IQzDocumentSwitch** documentSwitch) {
  if (!documentSwitch) return E_INVALIDARG;
  // This hands out the first of two switches; the second comes from GetPrivateInterface. Each
  // keeps its own m_on, and m_number tells them apart in the log.
  m_owner->m_firstSwitch.AddRef();
  *documentSwitch = &m_owner->m_firstSwitch;
  return S_OK;
}

// Document switches and the write factory: faces of the document.

HRESULT CQzApiDocument::DocumentSwitch::QueryInterface(REFIID riid, void** ppv) {
  return m_owner->ExternalQueryInterface(riid, ppv);
}
ULONG CQzApiDocument::DocumentSwitch::AddRef() { return m_owner->ExternalAddRef(); }
ULONG CQzApiDocument::DocumentSwitch::Release() { return m_owner->ExternalRelease(); }
HRESULT CQzApiDocument::DocumentSwitch::SetState(bool on) {
  m_on = on;
  QzControl::Log("documents", "DocumentSwitch " + std::to_string(m_number) + (on ? " on" : " off"));
  return S_OK;
}

HRESULT CQzApiDocument::WriteFactory::QueryInterface(REFIID riid, void** ppv) {
  return m_owner->ExternalQueryInterface(riid, ppv);
}
// The references handed out through this face are counted apart ("documents.writeFactory"), so a
// caller that keeps one shows.
ULONG CQzApiDocument::WriteFactory::AddRef() {
  QzControl::CountUp("documents.writeFactory");
  return m_owner->ExternalAddRef();
}
ULONG CQzApiDocument::WriteFactory::Release() {
  // A reference taken on this face must also be released on it. Releasing through another face
  // keeps the document's count right but leaves this counter one too high.
  QzControl::CountDown("documents.writeFactory");
  return m_owner->ExternalRelease();
}
HRESULT CQzApiDocument::WriteFactory::GetPrivateInterface(REFIID iid, void** ppv) {
  if (!ppv) return E_INVALIDARG;
  *ppv = nullptr;
  QzControl::Log("documents.writefactory", "GetPrivateInterface");
  int32_t code = 0;
  if (QzControl::ShouldFail("CQzApiDocument.GetPrivateInterface", &code)) return code ? code : E_FAIL;
  // Two ids are answered here, the modeling settings and the second switch; others get
  // E_NOINTERFACE without being passed to the document.
  if (iid == IID__IQzModelingSettingsPvt) {
    m_owner->m_modelingSettingsPvt.AddRef();
    *ppv = static_cast<_IQzModelingSettingsPvt*>(&m_owner->m_modelingSettingsPvt);
    return S_OK;
  }
  if (iid != IID__IQzDocumentSwitch) return E_NOINTERFACE;
  m_owner->m_secondSwitch.AddRef();
  *ppv = static_cast<_IQzDocumentSwitch*>(&m_owner->m_secondSwitch);
  return S_OK;
}
HRESULT CQzApiDocument::DocumentSupport::GetPartService(_IQzPartService** service) {
  return m_owner->PartService(service);
}
HRESULT CQzApiDocument::DocumentSupport::GetAssemblyService(_IQzAssemblyService** service) {
  return m_owner->AssemblyService(service);
}

// Refresh control.

HRESULT CQzApiDocument::RefreshControl::QueryInterface(REFIID riid, void** ppv) {
  return m_owner->ExternalQueryInterface(riid, ppv);
}
ULONG CQzApiDocument::RefreshControl::AddRef() { return m_owner->ExternalAddRef(); }
ULONG CQzApiDocument::RefreshControl::Release() { return m_owner->ExternalRelease(); }

HRESULT CQzApiDocument::RefreshControl::SetRefreshSuspended(bool suspended) {
  // The flag lives in the document, so it outlasts the caller's reference to this face.
  m_owner->m_refreshSuspended = suspended;
  QzControl::Log("documents", suspended ? "SetRefreshSuspended true" : "SetRefreshSuspended false");
  return S_OK;
}

HRESULT CQzApiDocument::RefreshControl::GetRefreshSuspended(bool* suspended) {
  if (!suspended) return E_INVALIDARG;
  *suspended = m_owner->m_refreshSuspended;
  return S_OK;
}

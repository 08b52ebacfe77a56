// What the assembly and presentation document classes add to the common document object.
#include <qznamevaluemap.h>

#include "fbxmodel.h"
#include "fwxscenedoc.h"
#include "qzapidocument.h"
#include "qzcontrol.h"
#include "qztext.h"
#include "rsedocumentfile.h"
#include "ufrxrep.h"
#include "utxpath.h"

// The base answers clear the out pointer and report E_NOTIMPL, even when the pointer itself is
// null. The part and assembly documents have their own versions, which hand out a service and
// refuse a null pointer with E_INVALIDARG.
HRESULT CQzApiDocument::AssemblyService(_IQzAssemblyService** service) {
  if (service) *service = nullptr;
  return E_NOTIMPL;
}

HRESULT CQzApiDocument::PartService(_IQzPartService** service) {
  if (service) *service = nullptr;
  return E_NOTIMPL;
}

HRESULT CQzPartDocument::PartService(_IQzPartService** service) {
  if (!service) return E_INVALIDARG;
  *service = &m_service;
  // The service is a member of the document, so nothing is allocated here; the caller owes one
  // Release for this reference.
  m_service.AddRef();
  return S_OK;
}

HRESULT CQzPartDocument::Service::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_INVALIDARG;
  // Any other interface is answered by the document, so the service and its document show one COM
  // identity.
  if (riid != IID__IQzPartService) return m_owner->ExternalQueryInterface(riid, ppv);
  *ppv = static_cast<_IQzPartService*>(this);
  AddRef();
  return S_OK;
}

HRESULT CQzPartDocument::Service::SetUserFolderFlag(const RDxPart* part, const RDxUserFolder* folder, bool flag) {
  if (!part || !folder) return E_INVALIDARG;
  int32_t code = 0;
  if (QzControl::ShouldFail("CQzApiDocument.SetUserFolderFlag", &code)) return code ? code : E_FAIL;
  FWxSceneDoc* scene = m_owner->SceneDoc();
  if (!scene) return E_FAIL;
  // The flag is stored under the folder's reference id alone, so a folder of another database
  // could land on the entry of one of this document's folders.
  if (folder->Database() != scene->GetRSeDb()) return E_INVALIDARG;
  // A repeated call overwrites the earlier flag; the part is checked for null but does not enter
  // the key.
  m_owner->m_userFolderFlags[folder->RefId()] = flag;
  QzControl::Log("documents", "SetUserFolderFlag " + QzText::ToUtf8(folder->GetFolderName()) + (flag ? " 1" : " 0"));
  return S_OK;
}

// Three answers are possible: true, false, or nothing for a null folder or one whose flag was not
// set. Callers must not read "nothing" as false.
std::optional<bool> CQzPartDocument::UserFolderFlag(const RDxUserFolder* folder) const {
  auto it = folder ? m_userFolderFlags.find(folder->RefId()) : m_userFolderFlags.end();
  if (it == m_userFolderFlags.end()) return std::nullopt;
  return it->second;
}

HRESULT CQzAssyDocument::AssemblyService(_IQzAssemblyService** service) {
  if (!service) return E_INVALIDARG;
  *service = &m_service;
  m_service.AddRef();
  return S_OK;
}

HRESULT CQzAssyDocument::Service::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_INVALIDARG;
  if (riid != IID__IQzAssemblyService) return m_owner->ExternalQueryInterface(riid, ppv);
  *ppv = static_cast<_IQzAssemblyService*>(this);
  AddRef();
  return S_OK;
}

HRESULT CQzAssyDocument::Service::SetRepresentationsPaneVisible(FWxSceneDoc* document, bool visible) {
  if (!document) return E_INVALIDARG;
  QzControl::Log("documents", std::string("SetRepresentationsPaneVisible ") + (visible ? "1" : "0"));
  return S_OK;
}

HRESULT CQzAssyDocument::Service::AttachSceneDocument(FWxSceneDoc* document) {
  // A null document is accepted and simply replaces the one attached before.
  attached = document;
  QzControl::Log("documents", "AttachSceneDocument");
  return S_OK;
}

IUnknown* CQzPresDocument::ExtraFace(REFIID riid) {
  // The face is returned without a reference, and the cast selects the right base subobject; a
  // plain address of the member could point elsewhere.
  return riid == IID_PresentationDocument ? static_cast<PresentationDocument*>(&m_presentation) : nullptr;
}

HRESULT CQzPresDocument::Presentation::get_NewSceneSetup(NameValueMap** setup) {
  if (!setup) return E_INVALIDARG;
  *setup = nullptr;
  return CQzNameValueMap::Create(setup);
}

HRESULT CQzPresDocument::Presentation::SetSceneModel(NameValueMap* setup, BSTR fullFileName) {
  if (!setup || !fullFileName || !SysStringLen(fullFileName)) return E_INVALIDARG;
  UFRxRep* presentation = m_owner->Rep();
  if (!presentation) return E_FAIL;
  const UTxPath path(std::wstring(fullFileName, SysStringLen(fullFileName)), UTxPath::kInputName);
  const int type = RSeDocumentFile::TypeOfExtension(path.PhysicalDocPath());
  // Both tests come before the model is opened, so a wrong extension or a missing file leaves the
  // presentation's references as they were.
  if ((type != 1 && type != 2) || !path.FileExists()) return E_INVALIDARG;
  UFRxRep* model = nullptr;
  HRESULT hr = UFRxRep::OpenForContainer(UTxPathLocation(path), 4, &model);
  if (FAILED(hr)) return hr;
  presentation->AddReference(model);
  QzControl::Log("documents", "SetSceneModel " + QzText::ToUtf8(path.PhysicalDocPath()));
  return S_OK;
}

HRESULT CQzApiDocument::BRepFactory::AddBody(const MIxBODY& body) {
  if (!body.Entity()) return E_INVALIDARG;
  // What is kept is the entity, not the MIxBODY wrapper the caller passed.
  m_owner->m_bodiesAdded.push_back(body.Entity());
  QzControl::Log("documents", "AddBody");
  return S_OK;
}

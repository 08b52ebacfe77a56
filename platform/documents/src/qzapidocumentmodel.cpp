// The document object's model side: the model read from its file, GetObjectInstance and the
// assembly and B-rep private factories.
#include <atlcomcli.h>

#include <string>

#include "brxdocmanager.h"
#include "fbxlocalstylesmanager.h"
#include "fbxmodel.h"
#include "fbxmodelingsettings.h"
#include "fwxscenedoc.h"
#include "fwxstylesfile.h"
#include "qzapidocument.h"

#include "bvgegeometry.h"
#include "qzcontrol.h"
#include "qzgeometry.h"

#include "utxselection.h"
#include "qzcontrol.h"
#include "qzmodelapi.h"
#include "rdxoccurrencepath.h"
#include "qztext.h"
#include "ufrxrep.h"

// Fills the scene's database from the representation: stored records first, then the model file,
// then the links from browser entries to model objects. Bind calls it each time, so it also runs
// on a reattach. A part that fails is logged and the rest still loads, so one bad section doesn't
// prevent opening.
void CQzApiDocument::LoadModel() {
  RSeDatabase* database = m_scene ? m_scene->GetRSeDb() : nullptr;
  // The styles the file stored (the reader checked them) are the database's first content.
  if (database && m_rep && !m_rep->Record().styles.empty()) {
    const HRESULT stylesHr = FWxStylesFile::Load(database, m_rep->Record().styles);
    // The HRESULT is logged as an unsigned decimal: E_FAIL, 0x80004005, appears as 2147500037.
    if (FAILED(stylesHr))
      QzControl::Log("documents", "LoadStyles failed " + std::to_string(static_cast<ULONG>(stylesHr)));
  }
  // So are the scene options.
  if (database && m_rep && !m_rep->Record().sceneOptions.empty()) {
    const HRESULT optionsHr = FBxLocalStylesManager::LoadSceneOptions(database, m_rep->Record().sceneOptions);
    if (FAILED(optionsHr))
      QzControl::Log("documents", "LoadSceneOptions failed " + std::to_string(static_cast<ULONG>(optionsHr)));
  }
  // And the modeling settings.
  if (database && m_rep && !m_rep->Record().modelingSettings.empty()) {
    const HRESULT settingsHr = FBxModelingSettings::Load(database, m_rep->Record().modelingSettings);
    if (FAILED(settingsHr))
      QzControl::Log("documents", "LoadModelingSettings failed " + std::to_string(static_cast<ULONG>(settingsHr)));
  }
  // The browser tree the file stored (checked by the reader); without one the default stays.
  if (database && m_rep && !m_rep->Record().browser.empty())
    if (BRxDocManager* browser = m_scene->GetBRxDocManager(); browser && !browser->IsLoaded()) {
      const HRESULT browserHr = browser->Load(m_rep->Record().browser);
      if (FAILED(browserHr))
        QzControl::Log("documents", "LoadBrowser failed " + std::to_string(static_cast<ULONG>(browserHr)));
    }
  // A database that already has a model keeps it, so binding again doesn't overwrite edits with
  // the file's content. A document without a path, such as one not yet saved, has nothing to read.
  if (!database || FBxModel::Find(database) || !m_rep || m_rep->FilePath().empty()) return;
  // A model that cannot be read leaves the document without model content; the open itself stands.
  HRESULT hr = FBxModel::LoadFromFile(database, m_rep->FilePath());
  if (FAILED(hr)) QzControl::Log("documents", "LoadModel failed " + std::to_string(static_cast<ULONG>(hr)));
  // Must follow the model load, because entry ids are looked up in the model. After a failed load
  // without a model it returns without changing an entry.
  LinkBrowserEntries(m_scene);
}

// The file names the model object of an entry by id; the entry refers to the object itself.
void CQzApiDocument::LinkBrowserEntries(FWxSceneDoc* scene) {
  BRxDocManager* browser = scene ? scene->GetBRxDocManager() : nullptr;
  const FBxModel* model = browser ? FBxModel::Find(scene->GetRSeDb()) : nullptr;
  if (!model) return;
  // Entries without an id, or with a reference already set, are left alone. An id the model
  // doesn't know leaves its entry unlinked.
  for (BRxEntry* entry : browser->Entries())
    if (entry->ModelId() && !entry->ModelRef().IRef())
      if (const RDxObject* object = model->FindObject(entry->ModelId()))
        entry->SetModelRef(RSeFatTransactedRefBase(object));
}

// The model is kept by database, not by document object, so it can be dropped even if no live
// document refers to the scene.
void CQzApiDocument::DropModel(FWxSceneDoc* scene) {
  if (scene) FBxModel::Drop(scene->GetRSeDb());
}

HRESULT CQzApiDocument::DocumentSupport::GetObjectInstance(const FBxPathedObject& object, REFIID riid, void** ppv) {
  if (!ppv) return E_INVALIDARG;
  *ppv = nullptr;
  // Objects are resolved in the scene's database, so a detached document can't answer.
  if (!m_owner->m_scene) return E_FAIL;
  // A drawing's sheet objects come from its selection service.
  if (dynamic_cast<const SMxFBxObject*>(object.Object())) return E_FAIL;
  return QzModelApi::GetObjectInstance(m_owner->m_scene->GetRSeDb(), object, riid, ppv);
}

HRESULT CQzApiDocument::DocumentSupport::GetAsmPvtFactory(_IQzAsmPvtFactory** factory) {
  if (!factory) return E_INVALIDARG;
  *factory = &m_owner->m_asmFactory;
  (*factory)->AddRef();
  return S_OK;
}

HRESULT CQzApiDocument::DocumentSupport::GetBRepPvtFactory(_IQzBRepPvtFactory** factory) {
  if (!factory) return E_INVALIDARG;
  *factory = &m_owner->m_brepFactory;
  (*factory)->AddRef();
  return S_OK;
}

// Browser entries.

namespace {
// Sets, replaces or removes a mark. The map owns one reference per marked object, released on
// replacement, on removal or in the document's destructor. A null object only removes the mark.
// The entry pointer serves as a key and isn't dereferenced.
void MarkEntry(std::map<const BRxEntry*, IDispatch*>& marks, const BRxEntry* entry, IDispatch* object) {
  auto it = marks.find(entry);
  if (it != marks.end()) {
    it->second->Release();
    marks.erase(it);
  }
  if (!entry || !object) return;
  object->AddRef();
  marks[entry] = object;
}
}  // namespace

// These marks answer BrowserEntryNativeObject, while MarkServiceEntry fills a separate map for the
// browser service. An entry can have a different object in each.
void CQzApiDocument::MarkBrowserEntry(const BRxEntry* entry, IDispatch* object) {
  MarkEntry(m_browserObjects, entry, object);
}

void CQzApiDocument::MarkServiceEntry(const BRxEntry* entry, IDispatch* object) {
  MarkEntry(m_serviceObjects, entry, object);
}

HRESULT CQzApiDocument::DocumentSupport::BrowserEntryNativeObject(BRxEntry* entry, bool* handled, IDispatch** object) {
  if (!entry || !handled || !object) return E_INVALIDARG;
  *handled = false;
  *object = nullptr;
  auto it = m_owner->m_browserObjects.find(entry);
  // An unmarked entry is not an error: S_OK with handled false tells the caller to find the object
  // by other means.
  if (it == m_owner->m_browserObjects.end()) return S_OK;
  *handled = true;
  *object = it->second;
  (*object)->AddRef();
  return S_OK;
}

namespace {
// The first entry under root, depth-first in child order, that shows the model object.
BRxEntry* FindShowing(BRxEntry* root, const RSeFatTransactedRefBase& model, size_t depth = 0) {
  // An entry without a model reference can't match, even if the wanted reference were empty too.
  if (root->ModelRef().IRef() && root->ModelRef() == model) return root;
  // Limits recursion on a very deep or cyclic tree. The root has depth 0; entries at depth 257 are
  // still compared, but their children are not visited.
  if (depth > 256) return nullptr;
  for (BRxEntry* child : root->Children(BRxContext()))
    if (BRxEntry* found = child ? FindShowing(child, model, depth + 1) : nullptr) return found;
  return nullptr;
}
}  // namespace

// The entry of an object known by its pathed object: its model object searched from the root.
HRESULT CQzApiDocument::DocumentSupport::GetEntryForNativeObject(BRxEntry* root, IUnknown* object, BRxEntry** entry) {
  // Goes from the API object to its pathed object, from there to a model reference, and then
  // searches the tree for that reference. S_OK with a null entry means that no entry shows the
  // object.
  if (!root || !object || !entry) return E_INVALIDARG;
  *entry = nullptr;
  ATL::CComPtr<_IQzObjectSupport> support;
  if (FAILED(object->QueryInterface(IID__IQzObjectSupport, reinterpret_cast<void**>(&support))) || !support)
    return E_FAIL;
  FBxPathedObject pathed;
  // An object without a pathed object has no entry to find. The document itself is one: its
  // GetPathedObject returns E_NOTIMPL.
  if (FAILED(support->GetPathedObject(pathed))) return S_OK;
  RSeFatTransactedRefBase model;
  // Two kinds of object lead to a model reference: one holds the model object directly, the other
  // supplies a reference by id. Other kinds leave it empty, and the search is skipped.
  if (const auto* data = dynamic_cast<const RDxFBxObject*>(pathed.Object())) {
    if (const RDxObject* target = data->Object()) model = RSeFatTransactedRefBase(target);
  } else if (const auto* ided = dynamic_cast<const FBxIDedObject*>(pathed.Object())) {
    model = ided->IDedObjectRef();
  }
  if (model.IRef()) *entry = FindShowing(root, model);
  return S_OK;
}

// Assembly factory.

HRESULT CQzApiDocument::AsmFactory::QueryInterface(REFIID riid, void** ppv) {
  return m_owner->ExternalQueryInterface(riid, ppv);
}
ULONG CQzApiDocument::AsmFactory::AddRef() { return m_owner->ExternalAddRef(); }
ULONG CQzApiDocument::AsmFactory::Release() { return m_owner->ExternalRelease(); }

// Checks a chain of occurrence ids against the model before building a pathed object from it. The
// ids run from the top assembly down: {3, 7} gives occurrence 7, reached through occurrence 3,
// with {3, 7} as its path.
HRESULT CQzApiDocument::AsmFactory::ResolveOccurrencePath(const std::vector<ULONG>& ids, FBxPathedObject& occurrence) {
  if (ids.empty()) return E_INVALIDARG;
  RSeDatabase* database = m_owner->m_scene ? m_owner->m_scene->GetRSeDb() : nullptr;
  const FBxModel* model = FBxModel::Find(database);
  // ResolvePath requires this output, but only its success counts here; the result is built from
  // the ids.
  std::vector<const FBxOccurrence*> chain;
  if (!model || !model->ResolvePath(ids, chain)) return E_FAIL;
  occurrence = FBxPathedObject(FBxOccurrenceObject(database, ids.back()), FBxPath(database, ids));
  return S_OK;
}

HRESULT CQzApiDocument::AsmFactory::GetOccurrenceObject(const std::vector<ULONG>& ids, REFIID riid, void** ppv) {
  if (!ppv) return E_INVALIDARG;
  *ppv = nullptr;
  FBxPathedObject occurrence;
  HRESULT hr = ResolveOccurrencePath(ids, occurrence);
  if (FAILED(hr)) return hr;
  // The object is created in the top document's database, with the full path saying where the
  // occurrence lies.
  return QzModelApi::GetObjectInstance(m_owner->m_scene->GetRSeDb(), occurrence, riid, ppv);
}

namespace {
// The occurrence path of an occurrence object of the document's database; false for anything else.
bool OccurrenceIdsOf(IUnknown* occurrence, RSeDatabase* database, std::vector<ULONG>& ids) {
  ATL::CComPtr<_IQzObjectSupport> support;
  if (FAILED(occurrence->QueryInterface(IID__IQzObjectSupport, reinterpret_cast<void**>(&support))) || !support)
    return false;
  FBxPathedObject pathed;
  // The database must match because ids have meaning only within one document; the same numbers
  // from another document could name a different occurrence. An empty path is refused, so callers
  // may rely on at least one id.
  if (!database || FAILED(support->GetPathedObject(pathed)) ||
      !dynamic_cast<const FBxOccurrenceObject*>(pathed.Object()) || pathed.Database() != database ||
      pathed.OccurrencePath().empty())
    return false;
  ids = pathed.OccurrencePath();
  return true;
}
}  // namespace

// What the browser shows for an occurrence of this document: the component instance of the
// occurrence's id in the model the occurrence lies in (the document's own for a direct one).
HRESULT CQzApiDocument::AsmFactory::GetOccurrenceNativeObject(IUnknown* occurrence, void** native) {
  if (!occurrence || !native) return E_INVALIDARG;
  *native = nullptr;
  RSeDatabase* database = m_owner->m_scene ? m_owner->m_scene->GetRSeDb() : nullptr;
  std::vector<ULONG> ids;
  if (!OccurrenceIdsOf(occurrence, database, ids)) return E_FAIL;
  const FBxModel* model = FBxModel::Find(database);
  // Dropping the last id gives the path of the containing model: {3, 7} looks in the model at {3},
  // and a direct occurrence {7} leaves an empty path, the document's own model. The end() - 1 is
  // valid because OccurrenceIdsOf returns no empty list.
  const FBxModel* container = model ? model->ModelAtEnd(std::vector<ULONG>(ids.begin(), ids.end() - 1)) : nullptr;
  if (!container) return E_FAIL;
  // Erased instances remain in the object list, so the id alone is not enough and they are passed
  // over. The instance is lent without a reference.
  for (const auto& object : container->Objects())
    if (const auto* instance = dynamic_cast<const RDxComponentInstance*>(object.get());
        instance && instance->GetId() == ids.back() && !instance->IsErased()) {
      *native = const_cast<RDxComponentInstance*>(instance);
      return S_OK;
    }
  return E_FAIL;
}

HRESULT CQzApiDocument::AsmFactory::GetOccurrencePath(IUnknown* occurrence, RDxOccurrencePath& path) {
  if (!occurrence) return E_INVALIDARG;
  RSeDatabase* database = m_owner->m_scene ? m_owner->m_scene->GetRSeDb() : nullptr;
  std::vector<ULONG> ids;
  if (!OccurrenceIdsOf(occurrence, database, ids)) return E_FAIL;
  // The ids are moved into the result, so the local list must not be used afterwards.
  path = RDxOccurrencePath(database, std::move(ids));
  return S_OK;
}

// B-rep factory.

HRESULT CQzApiDocument::DocumentSupport::GetGeometryService(_IQzGeometryService** service) {
  if (!service) return E_INVALIDARG;
  *service = &m_owner->m_geometryService;
  (*service)->AddRef();
  return S_OK;
}

HRESULT CQzApiDocument::GeometryService::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_INVALIDARG;
  // The service answers its own id here because InternalQueryInterface doesn't list it; other ids
  // go to the document.
  if (riid == IID__IQzGeometryService) {
    *ppv = static_cast<_IQzGeometryService*>(this);
    AddRef();
    return S_OK;
  }
  return m_owner->ExternalQueryInterface(riid, ppv);
}
ULONG CQzApiDocument::GeometryService::AddRef() { return m_owner->ExternalAddRef(); }
ULONG CQzApiDocument::GeometryService::Release() { return m_owner->ExternalRelease(); }

HRESULT CQzApiDocument::GeometryService::MakePlane(const BvGePoint3d& root, const BvGeVector3d& normal, REFIID riid,
                                                   void** plane) {
  if (!plane) return E_INVALIDARG;
  *plane = nullptr;
  // Starting from E_FAIL lets a forced failure that sets no code be returned as it is.
  int32_t code = E_FAIL;
  if (QzControl::ShouldFail("QzGeometryService::MakePlane", &code)) return code;
  // Root and normal are passed on unchanged; this method doesn't scale the normal or check its
  // length.
  return CQzPlane::Create(QzXYZ{root.x, root.y, root.z}, QzXYZ{normal.x, normal.y, normal.z}, riid, plane);
}

HRESULT CQzApiDocument::BRepFactory::QueryInterface(REFIID riid, void** ppv) {
  return m_owner->ExternalQueryInterface(riid, ppv);
}
ULONG CQzApiDocument::BRepFactory::AddRef() { return m_owner->ExternalAddRef(); }
ULONG CQzApiDocument::BRepFactory::Release() { return m_owner->ExternalRelease(); }

// Wraps the entity in a pathed object built without an occurrence path, then uses the same lookup
// as GetObjectInstance. It needs a bound scene for the database.
HRESULT CQzApiDocument::BRepFactory::GetEntityObject(const MIxEntity* entity, REFIID riid, void** ppv) {
  if (!ppv) return E_INVALIDARG;
  *ppv = nullptr;
  if (!entity) return E_INVALIDARG;
  if (!m_owner->m_scene) return E_FAIL;
  return QzModelApi::GetObjectInstance(m_owner->m_scene->GetRSeDb(), FBxPathedObject(MIxFBxObject(entity)), riid,
                                       ppv);
}

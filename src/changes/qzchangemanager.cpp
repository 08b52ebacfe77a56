/*
 * Maps client ids to their collections and resolves a client id with an internal name to one
 * definition. Add registers a collection, and the collection itself asks to leave through
 * RemoveCollection once its last definition is removed or it is deleted. A manager is listed in
 * LiveManagers from constructor to destructor, which lets FromUnknown turn an interface pointer
 * back into this class; FindApplicationDefinition depends on that to reach the application's
 * manager.
 */
#include "qzchangemanager.h"

#include <atlcomcli.h>

#include <qzutil.h>

#include <new>
#include <utility>

#include "apiids.h"
#include "apiobject.h"
#include "apiresult.h"
#include "qzapplicationbase.h"
#include "qzchangedefinition.h"
#include "qzchangedefinitions.h"
#include "qztranscriptref.h"
#include "xliveobjects.h"

namespace {
using LiveManagers = QzLiveObjects<CQzChangeManager>;
}  // namespace

CQzChangeManager::CQzChangeManager() : XUnknown(nullptr) { LiveManagers::Add(this); }

CQzChangeManager::~CQzChangeManager() {
  // Unlisted first, so code that runs while the collections are released no longer finds this
  // half-destroyed manager in the list.
  LiveManagers::Remove(this);
  QzRegistryDropAll(m_collections, [](CQzChangeDefinitions* collection) { collection->LeaveManager(); });
}

// The caller must hold its own reference on the collection, because the release at the end may be
// the last; RemoveDefinition and Delete both do so through self.
void CQzChangeManager::RemoveCollection(CQzChangeDefinitions* collection) {
  if (!collection) return;
  const auto it = m_collections.find(collection->ClientId());
  if (it == m_collections.end()) return;
  // The collection gives back its hold on this manager below, which may be the last one.
  ATL::CComPtr<IUnknown> self(ControllingUnknown());
  // Copied out because erase invalidates the iterator.
  CQzChangeDefinitions* leaving = it->second;
  m_collections.erase(it);
  leaving->LeaveManager();
  leaving->ExternalRelease();
}

// An empty name, an unknown client id and an unknown internal name all give E_INVALIDARG. Matching
// is exact: with "Rename" registered, "rename" is not found.
HRESULT CQzChangeManager::FindDefinition(const std::wstring& clientId, const std::wstring& internalName,
                                         CQzChangeDefinition** definition) {
  QZ_CHECK_OUT(definition);
  if (clientId.empty() || internalName.empty()) return E_INVALIDARG;
  const auto it = m_collections.find(clientId);
  if (it == m_collections.end()) return E_INVALIDARG;
  CQzChangeDefinition* found = it->second->Find(internalName);
  QZ_RETURN_IF_NULL(found, E_INVALIDARG);
  // The caller must give this reference back with ExternalRelease. While it is held, the
  // definition holds its collection, and the collection the manager.
  found->ExternalAddRef();
  *definition = found;
  return S_OK;
}

// Failing to reach a manager gives E_FAIL, while a failed lookup gives FindDefinition's
// E_INVALIDARG, so a caller can tell the two apart.
HRESULT CQzChangeManager::FindApplicationDefinition(const std::wstring& clientId, const std::wstring& internalName,
                                                    CQzChangeDefinition** definition) {
  QZ_CHECK_OUT(definition);
  ATL::CComPtr<IDispatch> application;
  if (FAILED(QzUtil::GetApplication(&application)) || !application) return E_FAIL;
  ATL::CComPtr<_IQzApplicationSupport> support;
  if (FAILED(application->QueryInterface(IID__IQzApplicationSupport, reinterpret_cast<void**>(&support))) ||
      !support)
    return E_FAIL;
  ATL::CComPtr<ChangeManager> face;
  if (FAILED(static_cast<CQzApplicationBase*>(support.p)->get_ChangeManager(&face)) || !face) return E_FAIL;
  // face keeps the manager alive until the lookup has returned.
  CQzChangeManager* manager = FromUnknown(face);
  QZ_RETURN_IF_NULL(manager, E_FAIL);
  return manager->FindDefinition(clientId, internalName, definition);
}

CQzChangeManager* CQzChangeManager::FromUnknown(IUnknown* object) { return LiveManagers::FromUnknown(object); }

HRESULT CQzChangeManager::InternalQueryInterface(REFIID riid, void** ppv) {
  ChangeManager* dispatch = this;
  return QzFindFace(riid, ppv, {{&IID_IDispatch, dispatch}, {&IID_ChangeManager, dispatch}});
}

ULONG CQzChangeManager::TypeInfoId() {
  static ULONG cache = 0xFFFFFFFFu;
  return ApiTypeInfoId(IID_ChangeManager, cache);
}

HRESULT CQzChangeManager::get_Application(IDispatch** application) {
  QZ_CHECK_OUT(application);
  return QzGetApplication(application);
}

HRESULT CQzChangeManager::get_Parent(IDispatch** parent) { return get_Application(parent); }

HRESULT CQzChangeManager::get_Type(ObjectTypeEnum* type) {
  QZ_RETURN_IF_NULL(type, E_INVALIDARG);
  *type = kChangeManagerObject;
  return S_OK;
}

HRESULT CQzChangeManager::get_Count(LONG* count) {
  QZ_RETURN_IF_NULL(count, E_INVALIDARG);
  *count = static_cast<LONG>(m_collections.size());
  return S_OK;
}

// Positions follow the order of the client ids, not of the Add calls: after Add of "b" and then
// "a", the first entry is "a".
HRESULT CQzChangeManager::get_Item(VARIANT index, ChangeDefinitions** collection) {
  return QzRegistryGetItem(m_collections, index, collection);
}

HRESULT CQzChangeManager::get__NewEnum(IUnknown** enumerator) {
  return ApiBody("ChangeManager._NewEnum", [&] { return QzRegistryNewEnum(m_collections, enumerator); });
}

HRESULT CQzChangeManager::Add(BSTR clientId, ChangeDefinitions** collection) {
  QZ_CHECK_OUT(collection);
  QZ_RETURN_IF_NULL(clientId, E_INVALIDARG);
  return ApiBody("ChangeManager.Add", [&]() -> HRESULT {
    const std::wstring id = QzRegistryName(clientId);
    // The collection's own copy is made here: moving it in cannot throw.
    std::wstring own = id;
    CQzChangeDefinitions* made = nullptr;
    QZ_RETURN_IF_FAILED(QzRegistryAdd(m_collections, id, [&] {
      return new (std::nothrow) CQzChangeDefinitions(std::move(own), this);
    }, &made));
    return made->ExternalQueryInterface(IID_ChangeDefinitions, reinterpret_cast<void**>(collection));
  });
}

// The reference conversions (qztranscriptref.h).
HRESULT CQzChangeManager::TranscriptReferenceToObject(BSTR reference, IDispatch** object) {
  // Arguments and result pass through as they are, so null handling and error codes are those of
  // QzTranscriptRef.
  return QzTranscriptRef::TranscriptReferenceToObject(reference, object);
}

HRESULT CQzChangeManager::ObjectToTranscriptReference(IDispatch* object, BSTR* reference) {
  return QzTranscriptRef::ObjectToTranscriptReference(object, reference);
}

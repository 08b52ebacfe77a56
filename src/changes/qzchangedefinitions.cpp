/*
 * Registers definitions under their internal names and undoes the registration from whichever side
 * it ends. Add goes through QzRegistryAdd, lookups and enumeration read the same map, and
 * RemoveDefinition, DropAll and Delete take entries out. An entry leaves the map first, then loses
 * its link to the collection, and is released last. Removing the last definition, or Delete, also
 * calls the manager's RemoveCollection, which calls LeaveManager back on this object.
 */
#include "qzchangedefinitions.h"

#include <atlcomcli.h>

#include <new>
#include <utility>

#include "apiids.h"
#include "apiobject.h"
#include "apiresult.h"
#include "qzchangedefinition.h"
#include "qzchangemanager.h"

CQzChangeDefinitions::CQzChangeDefinitions(std::wstring clientId, CQzChangeManager* manager)
    : XUnknown(nullptr), m_clientId(std::move(clientId)), m_manager(manager) {}

CQzChangeDefinitions::~CQzChangeDefinitions() { DropAll(); }

void CQzChangeDefinitions::DropAll() {
  QzRegistryDropAll(m_definitions, [](CQzChangeDefinition* definition) { definition->LeaveCollection(); });
}

CQzChangeDefinition* CQzChangeDefinitions::Find(const std::wstring& internalName) const {
  const auto it = m_definitions.find(internalName);
  return it == m_definitions.end() ? nullptr : it->second;
}

void CQzChangeDefinitions::LeaveManager() { m_manager.Drop(); }

void CQzChangeDefinitions::RemoveDefinition(CQzChangeDefinition* definition) {
  if (!definition) return;
  const auto it = m_definitions.find(definition->InternalName());
  // Comparing the pointer as well as the name keeps a definition dropped earlier from taking out a
  // newer one registered under the same name.
  if (it == m_definitions.end() || it->second != definition) return;
  // The definition gives back its hold on this collection below, which may be the last one.
  ATL::CComPtr<IUnknown> self(ControllingUnknown());
  // Erased before the calls below, so code they set off no longer finds the name.
  m_definitions.erase(it);
  definition->LeaveCollection();
  definition->ExternalRelease();
  if (m_definitions.empty()) {
    if (CQzChangeManager* manager = m_manager.Get()) manager->RemoveCollection(this);
  }
  // Nothing of the collection is touched after this: it may be gone with self.
}

HRESULT CQzChangeDefinitions::InternalQueryInterface(REFIID riid, void** ppv) {
  ChangeDefinitions* dispatch = this;
  return QzFindFace(riid, ppv, {{&IID_IDispatch, dispatch}, {&IID_ChangeDefinitions, dispatch}});
}

ULONG CQzChangeDefinitions::TypeInfoId() {
  static ULONG cache = 0xFFFFFFFFu;
  return ApiTypeInfoId(IID_ChangeDefinitions, cache);
}

void CQzChangeDefinitions::_DoRef(bool adding) { m_manager.DoRef(*this, adding); }

HRESULT CQzChangeDefinitions::get_Application(IDispatch** application) {
  QZ_CHECK_OUT(application);
  return QzGetApplication(application);
}

HRESULT CQzChangeDefinitions::get_Type(ObjectTypeEnum* type) {
  QZ_RETURN_IF_NULL(type, E_INVALIDARG);
  *type = kChangeDefinitionsObject;
  return S_OK;
}

// An empty client id is a null BSTR.
HRESULT CQzChangeDefinitions::get_ClientId(BSTR* clientId) {
  QZ_CHECK_OUT(clientId);
  if (m_clientId.empty()) return S_OK;
  *clientId = SysAllocString(m_clientId.c_str());
  return *clientId ? S_OK : E_OUTOFMEMORY;
}

HRESULT CQzChangeDefinitions::Add(BSTR internalName, BSTR displayName, ChangeDefinitionObject** definition) {
  QZ_CHECK_OUT(definition);
  if (!internalName || !displayName) return E_INVALIDARG;
  return ApiBody("ChangeDefinitions.Add", [&]() -> HRESULT {
    // The name is cut at its first NUL: "A\0B" registers as "A", and a later Add of "A" then gets
    // E_INVALIDARG.
    const std::wstring name = QzRegistryName(internalName);
    // The definition's own copies are made here: moving them in cannot throw.
    std::wstring internal = name;
    std::wstring display = QzRegistryName(displayName);
    CQzChangeDefinition* made = nullptr;
    QZ_RETURN_IF_FAILED(QzRegistryAdd(m_definitions, name, [&] {
      return new (std::nothrow) CQzChangeDefinition(std::move(internal), std::move(display), this);
    }, &made));
    const HRESULT hr = made->ExternalQueryInterface(IID_ChangeDefinitionObject, reinterpret_cast<void**>(definition));
    if (FAILED(hr)) {
      *definition = nullptr;
      // name was not moved from, so it still finds the entry. Unlike in RemoveDefinition, the
      // collection stays with the manager even if this leaves it empty.
      m_definitions.erase(name);
      made->LeaveCollection();
      made->ExternalRelease();
    }
    return hr;
  });
}

HRESULT CQzChangeDefinitions::get_Item(VARIANT index, ChangeDefinitionObject** definition) {
  return QzRegistryGetItem(m_definitions, index, definition);
}

HRESULT CQzChangeDefinitions::get_Count(LONG* count) {
  QZ_RETURN_IF_NULL(count, E_INVALIDARG);
  *count = static_cast<LONG>(m_definitions.size());
  return S_OK;
}

HRESULT CQzChangeDefinitions::get__NewEnum(IUnknown** enumerator) {
  return ApiBody("ChangeDefinitions._NewEnum", [&] { return QzRegistryNewEnum(m_definitions, enumerator); });
}

HRESULT CQzChangeDefinitions::Delete() {
  // Dropping the definitions can give back their holds on this collection, and RemoveCollection
  // releases the manager's, so self must last to the end.
  ATL::CComPtr<IUnknown> self(ControllingUnknown());
  DropAll();
  // Read after DropAll, so a link cleared while the definitions were being released shows up here
  // as null.
  CQzChangeManager* manager = m_manager.Get();
  // Emptied all the same; without a manager there is nobody to leave.
  QZ_RETURN_IF_NULL(manager, E_FAIL);
  manager->RemoveCollection(this);
  return S_OK;
}

// The panes collection's node definitions: the definition cache, the lookups of a client
// definition by its identifier and of the native definition of an API object.
#include <atlcomcli.h>
#include <oleauto.h>

#include <algorithm>
#include <cwchar>
#include <new>

#include "apiids.h"
#include "apiobject.h"
#include "apiresult.h"
#include "brxdocmanager.h"
#include "fbxmodel.h"
#include "fbxstridobject.h"
#include "fwxscenedoc.h"
#include "qzbrowsernodedefinition.h"
#include "qzbrowserpanes.h"
#include "qzformat.h"
#include "qzmodelfactories.h"
#include "qznamevaluemap.h"
#include "qzprivateinterfaces.h"
#include "qzutil.h"
#include "ucxbrowserentries.h"

namespace {

bool Answers(IUnknown* object, REFIID riid) {
  ATL::CComPtr<IUnknown> face;
  return object && SUCCEEDED(object->QueryInterface(riid, reinterpret_cast<void**>(&face))) && face;
}

// An object the browser shows as a table row: an API object answering one of the row interfaces.
bool IsTableRow(IUnknown* object) {
  return Answers(object, IID__IQzObjectSupport) &&
         (Answers(object, IID_PartTableRow) || Answers(object, IID_AssemblyTableRow) ||
          Answers(object, IID_TableRowProxy));
}

// The instance a component instance places; null for any other object.
const FBxOccurrence* PlacedInstance(const RSeObject* object) {
  const auto* instance = dynamic_cast<const RDxComponentInstance*>(object);
  return instance ? instance->GetUFRxInstance() : nullptr;
}


}  // namespace

// The cache.

HRESULT CQzBrowserPanes::GetOrCreateNodeDefinition(BRxEntry* entry, bool native,
                                                   CQzBrowserNodeDefinition** definition) {
  if (!entry || !definition) return E_INVALIDARG;
  *definition = nullptr;
  const RSeFatTransactedRefBase key = entry->SelfRef();
  if (auto it = m_definitions.find(key); it != m_definitions.end()) {
    *definition = it->second;
    return it->second ? S_OK : E_FAIL;
  }
  return ApiBody("GetOrCreateNodeDefinition", [&]() -> HRESULT {
    CQzBrowserNodeDefinition* made = nullptr;
    if (native) {
      made = new (std::nothrow) CQzNativeBrowserNodeDefinition(this, entry);
    } else {
      made = new (std::nothrow) CQzClientBrowserNodeDefinition(this, entry);
    }
    if (!made) return E_OUTOFMEMORY;
    made->ExternalAddRef();  // the cache's
    m_definitions.emplace(key, made);
    *definition = made;
    return S_OK;
  });
}

HRESULT CQzBrowserPanes::QueryNodeDefinition(BRxEntry* entry, bool native, REFIID riid, void** ppv) {
  if (!entry || !ppv) return E_INVALIDARG;
  *ppv = nullptr;
  CQzBrowserNodeDefinition* definition = nullptr;
  QZ_RETURN_IF_FAILED(GetOrCreateNodeDefinition(entry, native, &definition));
  return definition->ExternalQueryInterface(riid, ppv);
}

HRESULT CQzBrowserPanes::AddDefinitionToCache(const RSeFatTransactedRefBase& entry,
                                              CQzBrowserNodeDefinition* definition) {
  if (!entry.IRef() || !entry.HasTarget() || !definition) return E_INVALIDARG;
  if (m_definitions.count(entry)) return S_OK;
  return ApiBody("AddDefinitionToCache", [&]() -> HRESULT {
    // The definition's own rule takes the collection when the cache's reference joins a single
    // holder; with more holders it does not act, so the one reference is taken here (else the
    // release that leaves only the cache's would give back one never taken).
    const bool severalHolders = definition->PrivateRefCount() >= 2;
    m_definitions.emplace(entry, definition);
    definition->ExternalAddRef();  // the cache's
    if (severalHolders) ExternalAddRef();
    return S_OK;
  });
}

// The cache's reference goes first, then the entry: the release re-enters the definition's
// _DoRef, which does nothing because the definition cleared its link before it asked.
void CQzBrowserPanes::RemoveNodeDefinition(RSeFatTransactedRefBase entry) {
  auto it = m_definitions.find(entry);
  if (it == m_definitions.end() || !it->second) return;
  it->second->ExternalRelease();
  m_definitions.erase(entry);
}

void CQzBrowserPanes::AddUnplacedDefinition(CQzClientBrowserNodeDefinition* definition) {
  if (definition && std::find(m_unplaced.begin(), m_unplaced.end(), definition) == m_unplaced.end())
    m_unplaced.push_back(definition);
}

void CQzBrowserPanes::RemoveUnplacedDefinition(CQzClientBrowserNodeDefinition* definition) {
  std::erase(m_unplaced, definition);
}

// An unplaced definition holds no reference on the collection: its link would dangle.
void CQzBrowserPanes::ForgetUnplacedDefinitions() {
  for (CQzClientBrowserNodeDefinition* definition : std::exchange(m_unplaced, {})) definition->ForgetPanes();
}

// Client definitions by identifier.

HRESULT CQzBrowserPanes::FindClientNodeDefinition(BSTR clientId, LONG id, IDispatch** definition) {
  if (!clientId || !definition) return E_INVALIDARG;
  *definition = nullptr;
  FWxSceneDoc* scene = GetSceneDoc();
  RSeDatabase* database = scene ? scene->GetRSeDb() : nullptr;
  QZ_RETURN_IF_NULL(database, E_FAIL);
  return ApiBody("BrowserPanes::FindClientNodeDefinition", [&]() -> HRESULT {
    const std::wstring identifier =
        QzFormat::Format(L"{}:{}", {std::wstring_view(clientId, SysStringLen(clientId)), std::to_wstring(id)});
    BRxExternalEntry* entry = BRxExternalEntry::FromIdentifier(identifier, database);
    if (!entry) return S_OK;
    return QueryNodeDefinition(entry, false, IID_ClientBrowserNodeDefinitionObject,
                               reinterpret_cast<void**>(definition));
  });
}

// The native definition of an API object.

HRESULT CQzBrowserPanes::GetObjectNodeDefinition(IDispatch* object, IDispatch** definition) {
  std::vector<RSeFatTransactedRefBase> path;
  return GetNativeDefinitionForObject(object, false, path, definition);
}

HRESULT CQzBrowserPanes::GetObjectNodeDefinitionEx(IDispatch* object, VARIANT options, IDispatch** definition) {
  if (!object) return E_INVALIDARG;
  bool depthFirst = true;
  if (!QzIsMissingArgument(options)) {
    ATL::CComVariant map;
    QZ_RETURN_IF_FAILED(VariantChangeType(&map, &options, 0, VT_DISPATCH));
    if (map.pdispVal) {
      ATL::CComPtr<NameValueMap> values;
      if (FAILED(map.pdispVal->QueryInterface(IID_NameValueMap, reinterpret_cast<void**>(&values))) || !values)
        return E_INVALIDARG;
      LONG count = 0;
      QZ_RETURN_IF_FAILED(values->get_Count(&count));
      for (LONG index = 1; index <= count; ++index) {
        ATL::CComBSTR name;
        QZ_RETURN_IF_FAILED(values->get_Name(index, &name));
        // The whole name: one with a NUL after "DepthFirst" is another option.
        if (!name || name.Length() != std::wcslen(L"DepthFirst") || _wcsicmp(name, L"DepthFirst") != 0) continue;
        ATL::CComVariant value;
        QZ_RETURN_IF_FAILED(values->get_Item(ATL::CComVariant(index), &value));
        QZ_RETURN_IF_FAILED(value.ChangeType(VT_BOOL));
        depthFirst = value.boolVal != VARIANT_FALSE;
      }
    }
  }
  std::vector<RSeFatTransactedRefBase> path;
  return GetNativeDefinitionForObject(object, !depthFirst, path, definition);
}

HRESULT CQzBrowserPanes::GetNativeDefinitionForObject(IDispatch* object, bool record,
                                                      std::vector<RSeFatTransactedRefBase>& path,
                                                      IDispatch** definition) {
  QZ_CHECK_OUT(definition);
  FWxSceneDoc* scene = GetSceneDoc();
  BRxDocManager* manager = scene ? scene->GetBRxDocManager() : nullptr;
  BRxArrangement* translator = manager ? manager->GetPathTranslator() : nullptr;
  QZ_RETURN_IF_NULL(translator, E_FAIL);
  return ApiBody("GetNativeDefinitionForObject", [&]() -> HRESULT {
    BRxEntry* found = nullptr;
    if (Answers(object, IID_Document)) {
      found = translator->Top();
      QZ_RETURN_IF_NULL(found, E_FAIL);
    } else {
      void* native = nullptr;
      if (Answers(object, IID_ComponentOccurrence)) {
        IUnknown* controlling = scene->GetControllingUnknown();
        ATL::CComPtr<_IQzTalmarisDocumentSupport> document;
        if (!controlling ||
            FAILED(controlling->QueryInterface(IID__IQzTalmarisDocumentSupport, reinterpret_cast<void**>(&document))) ||
            !document)
          return E_FAIL;
        ATL::CComPtr<_IQzAsmPvtFactory> factory;
        QZ_RETURN_IF_FAILED(document->GetAsmPvtFactory(&factory));
        QZ_RETURN_IF_NULL(factory, E_FAIL);
        QZ_RETURN_IF_FAILED(factory->GetOccurrenceNativeObject(object, &native));
        QZ_RETURN_IF_NULL(native, E_FAIL);
      } else if (!Answers(object, IID_BrowserExcludedObject)) {
        ATL::CComPtr<_IQzObjectSupport> support;
        if (object && SUCCEEDED(object->QueryInterface(IID__IQzObjectSupport, reinterpret_cast<void**>(&support))) &&
            support)
          QZ_RETURN_IF_FAILED(support->GetNativeObject(&native));
      }
      BRxEntry* root = translator->Top();
      QZ_RETURN_IF_NULL(root, E_FAIL);
      // Only a database object can be shown by an entry (a kernel entity's native object is none).
      const RSeObject* shown = RSeDatabase::LiveObjectAt(native);
      if (shown) {
        const RSeFatTransactedRefBase reference(shown);
        QZ_RETURN_IF_FAILED(FindEntryForNativeObject(root, reference, record, path, &found));
        if (record && found && found != root) path.insert(path.begin(), root->SelfRef());
      } else if (IsTableRow(object)) {
        // Rows are entries found by their id string.
        ATL::CComPtr<_IQzObjectSupport> support;
        object->QueryInterface(IID__IQzObjectSupport, reinterpret_cast<void**>(&support));
        FBxPathedObject pathed;
        if (support && SUCCEEDED(support->GetPathedObject(pathed)) && pathed.Object()) {
          BRxAbsPath start(translator);
          if (manager->GetRoot(translator, start).IsFailure()) return E_FAIL;
          BRxAbsPath rowPath;
          if (FindTableEntryPath(start, rowPath, pathed)) found = rowPath.Entry();
          if (record && found && found != root)
            for (BRxEntry* step : rowPath.Entries()) {
              QZ_RETURN_IF_NULL(step, E_FAIL);
              path.push_back(step->SelfRef());
            }
        }
      }
      if (!found) {
        // The document knows the entry of objects the model does not show by reference.
        ATL::CComPtr<_IQzObjectSupport> support;
        if (!object || FAILED(object->QueryInterface(IID__IQzObjectSupport, reinterpret_cast<void**>(&support))) ||
            !support)
          return E_FAIL;
        ATL::CComPtr<IUnknown> parent;
        if (FAILED(support->GetParentDocument(&parent)) || !parent) return E_FAIL;
        ATL::CComPtr<_IQzTalmarisDocumentSupport> document;
        if (FAILED(parent->QueryInterface(IID__IQzTalmarisDocumentSupport, reinterpret_cast<void**>(&document))) ||
            !document)
          return E_FAIL;
        QZ_RETURN_IF_FAILED(document->GetEntryForNativeObject(root, object, &found));
        QZ_RETURN_IF_NULL(found, E_FAIL);
        if (record) {
          path.insert(path.begin(), found->SelfRef());
          path.insert(path.begin(), root->SelfRef());
        }
      }
    }
    return QueryNodeDefinition(found, true, IID_NativeBrowserNodeDefinitionObject,
                               reinterpret_cast<void**>(definition));
  });
}

HRESULT CQzBrowserPanes::FindEntryForNativeObject(BRxEntry* entry, const RSeFatTransactedRefBase& native, bool record,
                                                  std::vector<RSeFatTransactedRefBase>& path, BRxEntry** found) {
  if (!entry || !native.IRef() || !found) return E_INVALIDARG;
  *found = nullptr;
  // A positional variation's override shows the object too, but is never its entry.
  auto matches = [&](const BRxEntry* candidate) {
    return candidate->ModelRef().IRef() && candidate->ModelRef() == native &&
           !UCxIsEntryOf<AMxPositionalVariationOverrideEntry>(candidate);
  };
  if (matches(entry)) {
    *found = entry;
    if (record) path.push_back(entry->SelfRef());
    return S_OK;
  }
  const std::vector<BRxEntry*> children = entry->Children(BRxContext(BRxAbsPath()));
  if (record) {
    // Each level is examined before any child is descended into; a component instance also
    // stands for every other instance of its occurrence.
    const FBxOccurrence* placed = PlacedInstance(native.GetTarget());
    for (BRxEntry* child : children) {
      QZ_RETURN_IF_NULL(child, E_FAIL);
      const bool samePlacement = placed && !UCxIsEntryOf<AMxPositionalVariationOverrideEntry>(child) &&
                                 child->ModelRef().IRef() && PlacedInstance(child->ModelRef().GetTarget()) == placed;
      if (!matches(child) && !samePlacement) continue;
      *found = child;
      path.push_back(child->SelfRef());
      return S_OK;
    }
  }
  for (BRxEntry* child : children) {
    QZ_RETURN_IF_NULL(child, E_FAIL);
    QZ_RETURN_IF_FAILED(FindEntryForNativeObject(child, native, record, path, found));
    if (!*found) continue;
    if (record) path.insert(path.begin(), child->SelfRef());
    return S_OK;
  }
  return S_OK;
}

// Table rows.

bool CQzBrowserPanes::FindTableEntryPath(const BRxAbsPath& start, BRxAbsPath& found, const FBxPathedObject& object) {
  const FBxStrIDObject* row = FBxObject::FBxStrIDObj(object);
  if (!row) return false;
  for (const BRxAbsPath& child : BRxBrowserUtil::GetBrowserChildrenPaths_Actual(start)) {
    BRxEntry* entry = child.Entry();
    if (!entry) continue;
    // A representation folder holds the rows: only it is searched.
    if (UCxIsEntryOf<UCxRepresentationFolderEntry>(entry)) return FindTableEntryPath(child, found, object);
    auto* part = UCxIsEntryOf<PMxDeselTableEntry>(entry) ? static_cast<PMxDeselTableEntry*>(entry) : nullptr;
    auto* assembly = UCxIsEntryOf<AMxDeselTableEntry>(entry) ? static_cast<AMxDeselTableEntry*>(entry) : nullptr;
    if (!part && !assembly) continue;
    // A row entry with flag word 0 is the folder of the rows: only it is searched.
    if (part ? part->Flags() == 0 : assembly->Flags() == 0) return FindTableEntryPath(child, found, object);
    if (!entry->Children(BRxContext(child)).empty()) {
      if (FindTableEntryPath(child, found, object)) return true;
      continue;
    }
    if (row->ID() == (part ? part->Id() : assembly->Id())) {
      found = child;
      return true;
    }
  }
  return false;
}

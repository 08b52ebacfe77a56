// The panes collection's operations that change the browser: new ActiveX and tree panes, new
// client node definitions, and placing a definition's entry in an arrangement.
#include <atlcomcli.h>
#include <oleauto.h>

#include <memory>
#include <new>

#include "apiids.h"
#include "apiobject.h"
#include "apiresult.h"
#include "brxdocmanager.h"
#include "fwxscenedoc.h"
#include "qzbrowsernodedefinition.h"
#include "qzbrowsernode.h"
#include "qzbrowserpane.h"
#include "qzbrowserpanes.h"
#include "qzclientnoderesource.h"
#include "qzfilerefutil.h"
#include "qzformat.h"
#include "qzprivateinterfaces.h"
#include "qzutil.h"
#include "rsedatabase.h"

namespace {

// The one entry type of every add-in's entry, in every document.
constexpr const wchar_t* kApiEntryType = L"****API created custom entry type****";

// Null when headless, so callers either refuse (the ActiveX panes) or take a path of their own
// (the tree panes).
_IQzPandeliUIPvtFactory* UIFactory() { return QzFileRefUtil::PandeliUIPvtFactory(); }

// A null BSTR becomes an empty string. SysStringLen takes the stored length, so text with embedded
// nulls is copied whole.
std::wstring Text(BSTR text) { return text ? std::wstring(text, SysStringLen(text)) : std::wstring(); }

// The query adds a reference that the smart pointer gives back on return, so asking leaves the
// object's count as it was. A null object answers no.
bool Answers(IUnknown* object, REFIID riid) {
  ATL::CComPtr<IUnknown> face;
  return object && SUCCEEDED(object->QueryInterface(riid, reinterpret_cast<void**>(&face))) && face;
}

// The entry an API node stands for: a node of this library's.
HRESULT NodeTarget(IDispatch* node, BRxEntry** entry) {
  if (!node || !entry) return E_INVALIDARG;
  *entry = nullptr;
  // A node object that is not this library's gives E_FAIL, while a null argument gives
  // E_INVALIDARG.
  CQzBrowserNode* own = CQzBrowserNode::FromUnknown(node);
  QZ_RETURN_IF_NULL(own, E_FAIL);
  return GetNodeTarget(own, entry);
}

// A before node needs a parent and must already be one of the parent's children.
HRESULT BeforeEntry(BRxEntry* parent, IDispatch* before, BRxEntry** entry) {
  *entry = nullptr;
  // No before node is a success with a null entry, which the callers pass on as "no position
  // given".
  if (!before) return S_OK;
  if (!parent) return E_FAIL;
  QZ_RETURN_IF_FAILED(NodeTarget(before, entry));
  // The child check keeps a node from another branch from being used as a position under this
  // parent.
  return parent->AlreadyChild(*entry) ? S_OK : E_INVALIDARG;
}

// An ActiveX pane is made inside the context of the control's manifest, so that its side-by-side
// registration applies; deactivated and released on every way out.
class ActivationContextScope {
 public:
  // An empty manifest, a context that cannot be created and one that cannot be activated all leave
  // Active() false; the constructor reports nothing itself, so the caller has to ask.
  explicit ActivationContextScope(const std::wstring& manifest) {
    if (manifest.empty()) return;
    ACTCTXW context = {};
    context.cbSize = sizeof(ACTCTXW);
    // For CreateActCtxW this is the path of the manifest file, not its text.
    context.lpSource = manifest.c_str();
    m_context = CreateActCtxW(&context);
    if (m_context != INVALID_HANDLE_VALUE) m_active = ActivateActCtx(m_context, &m_cookie) != FALSE;
  }
  ~ActivationContextScope() {
    // Deactivation comes before the release of the context handle. Windows keeps activations as a
    // stack per thread, so the scope must end on the thread that opened it and in reverse order of
    // any nested activation.
    if (m_cookie) DeactivateActCtx(0, std::exchange(m_cookie, 0));
    if (m_context != INVALID_HANDLE_VALUE) ReleaseActCtx(m_context);
  }
  // A copy would deactivate the same cookie and release the same handle a second time.
  ActivationContextScope(const ActivationContextScope&) = delete;
  ActivationContextScope& operator=(const ActivationContextScope&) = delete;

  bool Active() const { return m_active; }

 private:
  HANDLE m_context = INVALID_HANDLE_VALUE;
  ULONG_PTR m_cookie = 0;
  bool m_active = false;
};

}  // namespace

// ActiveX panes.

HRESULT CQzBrowserPanes::AddActiveXPane(BSTR first, BSTR second, BrowserPaneObject** pane) {
  QZ_RETURN_IF_NULL(m_document, E_FAIL);
  if (!pane || !first || !second) return E_INVALIDARG;
  *pane = nullptr;
  // Unlike a tree pane, an ActiveX pane has no headless path: without the user interface the call
  // fails.
  _IQzPandeliUIPvtFactory* ui = UIFactory();
  FWxSceneDoc* scene = GetSceneDoc();
  if (!ui || !scene) return E_FAIL;
  return ApiBody("BrowserPanes::AddActiveXPane", [&]() -> HRESULT {
    ULONGLONG identity = 0;
    // The factory takes the second argument ahead of the first. It returns only an identity; the
    // wrapper is then found or made from that identity, which is also its cache key.
    QZ_RETURN_IF_FAILED(ui->CreateActiveXPane(scene, Text(second), Text(first), &identity));
    // Zero counts as no pane even when the factory reports success, so no wrapper is ever cached
    // here under identity 0.
    if (!identity) return E_FAIL;
    return GetOrCreateActiveXPane(identity, IID_BrowserPaneObject, reinterpret_cast<void**>(pane));
  });
}

HRESULT CQzBrowserPanes::AddActiveXPaneWithManifest(BSTR first, BSTR second, BSTR manifest, BrowserPaneObject** pane) {
  return ApiBody("BrowserPanes::AddActiveXPaneWithManifest", [&]() -> HRESULT {
    // The scope lasts until the inner call has returned, so the control is created while the
    // manifest's context is active. A null or empty manifest leaves the scope inactive and the
    // call fails; callers without a manifest use AddActiveXPane.
    ActivationContextScope scope(Text(manifest));
    if (!scope.Active()) return E_FAIL;
    return AddActiveXPane(first, second, pane);
  });
}

// Tree panes.

HRESULT CQzBrowserPanes::AddTreePane(BSTR name, BSTR internalName, IDispatch* top, BrowserPaneObject** pane) {
  return AddTreePaneImpl(name, internalName, top, pane, false);
}

HRESULT CQzBrowserPanes::AddTransientTreePane(BSTR name, BSTR internalName, IDispatch* top,
                                              BrowserPaneObject** pane) {
  return AddTreePaneImpl(name, internalName, top, pane, true);
}

HRESULT CQzBrowserPanes::AddTreePaneImpl(BSTR name, BSTR internalName, IDispatch* top, BrowserPaneObject** pane,
                                         bool transient) {
  QZ_RETURN_IF_NULL(m_document, E_FAIL);
  if (!name || !internalName || !pane || !top) return E_INVALIDARG;
  *pane = nullptr;
  // The top of a new pane is always an add-in's entry.
  if (Answers(top, IID_NativeBrowserNodeDefinitionObject)) return E_INVALIDARG;
  FWxSceneDoc* scene = GetSceneDoc();
  BRxDocManager* manager = scene ? scene->GetBRxDocManager() : nullptr;
  QZ_RETURN_IF_NULL(manager, E_FAIL);
  return ApiBody("BrowserPanes::AddTreePane", [&]() -> HRESULT {
    const std::wstring internal = Text(internalName);
    _IQzPandeliUIPvtFactory* ui = UIFactory();
    // The internal name must be free before anything is allocated. With a user interface its
    // factory decides; headless, the name is compared exactly, case included, with that of each
    // arrangement the manager has.
    if (ui) {
      QZ_RETURN_IF_FAILED(ui->CheckPaneInternalName(scene, internal));
    } else {
      for (BRxArrangement* arrangement : manager->Arrangements())
        if (arrangement->InternalName() == internal) return E_FAIL;
    }
    CQzBrowserNodeDefinition* definition = CQzBrowserNodeDefinition::FromUnknown(top);
    QZ_RETURN_IF_NULL(definition, E_FAIL);
    RSeSegment* segment = scene->GetBrowserSegment();
    QZ_RETURN_IF_NULL(segment, E_FAIL);
    // The arrangement is built in place in the browser segment's memory, not on the ordinary heap,
    // so an allocation failure shows as null and has to be tested before the constructor runs.
    void* block = segment->TryAllocate(sizeof(BRxArrangement));
    if (!block) return E_OUTOFMEMORY;
    BRxArrangement* arrangement = new (block) BRxArrangement(manager, internal);
    arrangement->SetTransient(transient);
    arrangement->VisibleName(Text(name));
    arrangement->SetApiMade(true);
    // The manager owns the arrangement from here on and the raw pointer is only borrowed. Every
    // later failure must therefore reach the removal at the end instead of returning early.
    manager->AddArrangement(std::unique_ptr<BRxArrangement>(arrangement));

    // Taken before the placement changes the definition, since UndoPlacement can only restore what
    // was saved here.
    const QzDefinitionPlacement before = definition->SavePlacement();
    BRxEntry* entry = nullptr;
    // Without a parent the entry becomes the top of the new arrangement. If this call fails it has
    // already undone its own work, so only the arrangement is left to remove.
    HRESULT hr = AddNodeForDefinition(nullptr, top, arrangement, nullptr, true, &entry);
    if (SUCCEEDED(hr)) {
      // Stays 0 when headless; the pane is then cached under the arrangement with handle 0.
      ULONGLONG handle = 0;
      if (ui) hr = ui->CreateTreePane(scene, internal, arrangement, Text(name), &handle);
      // A transient pane does not mark the document as changed, so adding one gives no reason to
      // save.
      if (SUCCEEDED(hr) && !transient) {
        scene->SetBrowserArrangementsChanged(true);
        RSeDatabase* database = scene->GetRSeDb();
        hr = database ? (database->MarkChanged(2), S_OK) : E_FAIL;
      }
      if (SUCCEEDED(hr)) hr = GetOrCreateTreePane(arrangement, handle, IID_BrowserPaneObject, reinterpret_cast<void**>(pane));
      // The placement goes back with the arrangement: the definition as it was, then its new entry.
      if (FAILED(hr) && entry && entry != before.entry.GetTarget()) UndoPlacement(definition, before, entry);
    }
    // By now a failed placement has been taken back, so the entry goes before the arrangement it
    // was made for.
    if (FAILED(hr)) manager->RemoveArrangement(arrangement).reset();
    return hr;
  });
}

void CQzBrowserPanes::UndoPlacement(CQzBrowserNodeDefinition* definition, const QzDefinitionPlacement& before,
                                    BRxEntry* made) {
  // The key is copied out first because the entry it comes from is destroyed at the end of this
  // method.
  const RSeFatTransactedRefBase key = made->SelfRef();
  // The cache is touched only if this definition really sits under the new entry. When AttachEntry
  // was what failed, nothing had been cached yet and the whole block is skipped.
  if (auto it = m_definitions.find(key); it != m_definitions.end() && it->second == definition) {
    // The cache's reference goes without the definition's rule (it held this collection once
    // when its client held it too, and gives that back here). A definition placed before was
    // cached already: its hold on the collection is its first placement's, which stays.
    const bool heldCollection = !before.hasEntry && definition->PrivateRefCount() >= 2;
    definition->ForgetPanes();
    RemoveNodeDefinition(key);
    // For a first placement with the client still holding the definition, the count is 2 (the
    // cache's reference and the client's), so the collection's extra hold is given back. The count
    // has to be read before RemoveNodeDefinition drops the cache's share.
    if (heldCollection) ExternalRelease();
  }
  definition->RestorePlacement(before);
  // Restores the link after ForgetPanes, so that the definition can be placed again through this
  // collection.
  definition->SetPanes(this);
  // A definition that had no entry before goes back on the unplaced list, so the collection can
  // clear its link when it goes.
  if (!before.hasEntry)
    if (CQzClientBrowserNodeDefinition* client = CQzClientBrowserNodeDefinition::FromUnknown(definition->ControllingUnknown()))
      AddUnplacedDefinition(client);
  // Detached before the deletion is announced, so the definition does not react to the loss of an
  // entry that is no longer its own.
  definition->DetachEntryObserver();
  // Observers are told while the entry still exists; only then does the manager destroy it.
  RSe::NotifyOfDelete(made);
  if (BRxDocManager* manager = made->Manager()) manager->DestroyEntry(made);
}

// Placing a definition's entry.

HRESULT CQzBrowserPanes::AddNodeForDefinition(IDispatch* parent, IDispatch* definition, BRxArrangement* arrangement,
                                              IDispatch* before, bool flag, BRxEntry** entry) {
  if (!definition || !entry) return E_INVALIDARG;
  *entry = nullptr;
  // The client kind is tested first and is the only one that can start an arrangement. A native
  // definition is placed only under a parent, so the arrangement is not passed to it.
  if (CQzClientBrowserNodeDefinition* client = CQzClientBrowserNodeDefinition::FromUnknown(definition))
    return AddClientNodeEntry(parent, client, arrangement, before, flag, entry);
  CQzBrowserNodeDefinition* native = CQzBrowserNodeDefinition::FromUnknown(definition);
  if (native && native->IsNative()) return AddNativeNodeEntry(parent, native, before, flag, entry);
  // Nothing placed would leave the caller making a node over no entry.
  return E_INVALIDARG;
}

HRESULT CQzBrowserPanes::AddNativeNodeEntry(IDispatch* parent, CQzBrowserNodeDefinition* definition, IDispatch* before,
                                            bool flag, BRxEntry** entry) {
  BRxEntry* parentEntry = nullptr;
  if (parent) QZ_RETURN_IF_FAILED(NodeTarget(parent, &parentEntry));
  BRxEntry* beforeEntry = nullptr;
  QZ_RETURN_IF_FAILED(BeforeEntry(parentEntry, before, &beforeEntry));
  // Success with a null entry: nothing was placed. AddTreePaneImpl refuses native definitions
  // beforehand, and AddChildNode requires a parent, so neither gets this result.
  if (!parentEntry) return S_OK;
  BRxEntry* own = definition->Entry();
  QZ_RETURN_IF_NULL(own, E_FAIL);
  *entry = own;
  // A native entry may stand under several parents, but only once under each. The entry is the
  // definition's own and is not copied, so nothing new has to be undone if adding it fails.
  if (parentEntry->AlreadyChild(own)) return E_FAIL;
  return parentEntry->AddChild(own, beforeEntry, flag) ? S_OK : E_FAIL;
}

HRESULT CQzBrowserPanes::AddClientNodeEntry(IDispatch* parent, CQzClientBrowserNodeDefinition* definition,
                                            BRxArrangement* arrangement, IDispatch* before, bool flag,
                                            BRxEntry** entry) {
  BRxEntry* parentEntry = nullptr;
  if (parent) QZ_RETURN_IF_FAILED(NodeTarget(parent, &parentEntry));
  // A placed definition's entry goes under another parent as it is.
  if (parentEntry && definition->Entry()) {
    BRxEntry* own = definition->Entry();
    *entry = own;
    if (parentEntry->AlreadyChild(own)) return E_FAIL;
    // Done before the entry is linked, so that a refusal leaves the parent's children unchanged.
    if (arrangement) QZ_RETURN_IF_FAILED(SetEntryTransience(arrangement, own, arrangement->IsTransient()));
    return parentEntry->AddChild(own, nullptr, true) ? S_OK : E_FAIL;
  }
  // A definition has one entry: a second one (a new pane's top) would leave it cached under both,
  // the first key pointing at it after it is gone.
  if (definition->Entry()) return E_FAIL;
  BRxEntry* beforeEntry = nullptr;
  QZ_RETURN_IF_FAILED(BeforeEntry(parentEntry, before, &beforeEntry));
  // Looked up by name first, because the type is shared: a second document, or a second entry,
  // finds the one made earlier.
  BRxExternalEntryType* type = BRxExternalEntryType::FromName(kApiEntryType);
  if (!type) {
    RSeSegment* transient = RSe::TransientSegment(1);
    QZ_RETURN_IF_NULL(transient, E_FAIL);
    void* block = transient->TryAllocate(sizeof(BRxExternalEntryType));
    if (!block) return E_OUTOFMEMORY;
    // Made once for the process, found by name from then on.
    type = new (block) BRxExternalEntryType(kApiEntryType, std::wstring(), std::wstring(), 0, 0, true, true);
  }
  FWxSceneDoc* scene = GetSceneDoc();
  if (!scene || !scene->GetBrowserSegment()) return E_FAIL;
  ATL::CComBSTR label;
  if (FAILED(definition->get_Label(&label))) return E_FAIL;
  LONG number = 0;
  QZ_RETURN_IF_FAILED(definition->get_Id(&number));
  // The client id and the number joined by a colon: client "abc" with number 7 gives "abc:7".
  // CreateClientNodeDefinition builds the same form for its own check, so the two must change
  // together.
  const std::wstring identifier = QzFormat::Format(L"{}:{}", {definition->ClientId(), std::to_wstring(number)});
  RSeDatabase* owner = scene->GetClientEntryOwner();
  BRxDocManager* manager = scene->GetBRxDocManager();
  if (!owner || !manager) return E_FAIL;
  // Two entries with one identifier would make the pair ambiguous to every lookup.
  if (BRxExternalEntry::FromIdentifier(identifier, owner)) return E_FAIL;
  // With a parent, or without an arrangement, the entry is made under the parent given, at the
  // position asked for; with only an arrangement it is made for that arrangement, where a position
  // has no meaning.
  QzExternalEntry* made =
      parentEntry || !arrangement
          ? manager->NewQzExternalEntry(Text(label), type->Name(), parentEntry, owner, beforeEntry, flag)
          : manager->NewQzExternalEntry(Text(label), type->Name(), arrangement, owner);
  QZ_RETURN_IF_NULL(made, E_FAIL);
  made->SetFirstDisplayState(kQzNormalDisplayState);
  made->SetTransient(arrangement && arrangement->IsTransient());
  made->SetIdentifier(identifier);
  *entry = made;

  const QzDefinitionPlacement previous = definition->SavePlacement();
  // Every failure from here on must leave through this, because the entry now exists. An
  // arrangement that has it as its top is cleared first, so it never points at a destroyed entry.
  auto undo = [&](HRESULT failure) {
    *entry = nullptr;
    if (arrangement && arrangement->Top() == made) arrangement->SetTop(nullptr);
    UndoPlacement(definition, previous, made);
    return failure;
  };
  // The definition gets its entry and its link to the collection before it is cached, since the
  // cache is keyed by the entry's reference.
  HRESULT hr = definition->AttachEntry(made);
  if (FAILED(hr)) return undo(hr);
  definition->SetPanes(this);
  hr = AddDefinitionToCache(made->SelfRef(), definition);
  if (FAILED(hr)) return undo(hr);
  // The main icon is required and its absence undoes the placement; a missing open or state icon
  // merely leaves that slot unset.
  if (!definition->FindAdjustorByName(definition->IconName())) return undo(E_FAIL);
  made->SetAdjustor(BRxEntry::Slot::Icon, definition->IconName());
  if (definition->FindAdjustorByName(definition->OpenIconName()))
    made->SetAdjustor(BRxEntry::Slot::OpenIcon, definition->OpenIconName());
  // A state icon of the client's own applies only in the normal display state. Any other stored
  // state is applied through put_DisplayState, which needs the entry attached above.
  if (definition->GetStoredDisplayState() == kQzNormalDisplayState) {
    if (definition->FindAdjustorByName(definition->StateIconName()))
      made->SetAdjustor(BRxEntry::Slot::StateIcon, definition->StateIconName());
  } else {
    hr = definition->put_DisplayState(definition->GetStoredDisplayState());
    if (FAILED(hr)) return undo(hr);
  }
  // Sinks connected before the definition had an entry hear the new entry from now on.
  definition->RefreshEntrySubscription();
  return S_OK;
}

HRESULT CQzBrowserPanes::AddChildNode(CQzBrowserPane* pane, IDispatch* parent, IDispatch* definition,
                                      IDispatch* before, bool flag, BrowserNode** node) {
  if (!pane || !parent || !definition || !node) return E_INVALIDARG;
  *node = nullptr;
  CQzBrowserNode* parentNode = CQzBrowserNode::FromUnknown(parent);
  QZ_RETURN_IF_NULL(parentNode, E_FAIL);
  RSeFatTransactedRefBase reference;
  QZ_RETURN_IF_FAILED(pane->GetArrangement(&reference));
  // Null if the pane has no arrangement or the target is of another type. The node can still be
  // added, but its entry then takes no transience from an arrangement.
  auto* arrangement = reference.IRef() ? dynamic_cast<BRxArrangement*>(reference.GetTarget()) : nullptr;
  BRxEntry* entry = nullptr;
  QZ_RETURN_IF_FAILED(AddNodeForDefinition(parent, definition, arrangement, before, flag, &entry));
  QZ_RETURN_IF_NULL(entry, E_FAIL);
  // A node is identified by its whole path, not by its entry alone: a parent at [a, b] and a new
  // entry c give [a, b, c]. The same entry under another parent is therefore another node.
  QzBrowserPathKey path = parentNode->PathEntries();
  path.push_back(entry->SelfRef());
  return pane->GetOrCreateBrowserNode(path, IID_BrowserNode, reinterpret_cast<void**>(node));
}

// New client node definitions.

HRESULT CQzBrowserPanes::CreateClientNodeDefinition(BSTR label, LONG id, IDispatch* icon, VARIANT toolTip,
                                                    VARIANT openIcon, VARIANT stateIcon, VARIANT stateToolTip,
                                                    IDispatch** definition) {
  QZ_RETURN_IF_NULL(m_document, E_FAIL);
  if (!label || !icon || !definition) return E_INVALIDARG;
  *definition = nullptr;
  FWxSceneDoc* scene = GetSceneDoc();
  RSeDatabase* database = scene ? scene->GetRSeDb() : nullptr;
  QZ_RETURN_IF_NULL(database, E_FAIL);
  return ApiBody("BrowserPanes::CreateClientNodeDefinition", [&]() -> HRESULT {
    // Every check first: the resources' adjustors change only once the definition exists.
    BRxExternalAdjustor* adjustor = nullptr;
    // This name stands for "no open icon given" and stays unless a resource replaces it; the state
    // icon starts the same way.
    std::wstring openName = kQzNoOverrideIconName;
    CQzClientNodeResource* openResource = nullptr;
    if (!QzIsMissingArgument(openIcon)) {
      ATL::CComVariant object;
      QZ_RETURN_IF_FAILED(VariantChangeType(&object, &openIcon, 0, VT_DISPATCH));
      openResource = CQzClientNodeResource::FromUnknown(object.pdispVal);
      QZ_RETURN_IF_NULL(openResource, E_FAIL);
      // Called here only as a check: the adjustor pointer is overwritten by later calls and never
      // read, so a resource without a usable adjustor is refused early.
      QZ_RETURN_IF_FAILED(openResource->GetResourceAdjustor(&adjustor));
      openName = openResource->ResourceName();
    }
    std::wstring stateName = kQzNoOverrideIconName;
    CQzClientNodeResource* stateResource = nullptr;
    LONG displayState = kQzNormalDisplayState;
    QzUtil::StringOrObjectOrLong state;
    if (!QzIsMissingArgument(stateIcon) && SUCCEEDED(QzUtil::GetStringOrObjectOrLong(stateIcon, state))) {
      using Kind = QzUtil::StringOrObjectOrLong::Kind;
      // The state argument is either a resource, whose name is kept, or a number naming a display
      // state, with both ends of the range allowed. Anything else is refused.
      if (state.kind == Kind::Object) {
        stateResource = CQzClientNodeResource::FromUnknown(state.object);
        QZ_RETURN_IF_NULL(stateResource, E_FAIL);
        QZ_RETURN_IF_FAILED(stateResource->GetResourceAdjustor(&adjustor));
        stateName = stateResource->ResourceName();
      } else if (state.kind == Kind::Number && state.number >= kQzNormalDisplayState &&
                 state.number <= kQzLastDisplayState) {
        displayState = state.number;
      } else {
        return E_INVALIDARG;
      }
    }
    std::wstring tips[2] = {kQzNoTooltipText, kQzNoTooltipText};
    VARIANT* given[2] = {&toolTip, &stateToolTip};
    // Index 0 is the tooltip and 1 the state tooltip. Values are converted to text, so the number
    // 12 becomes "12"; one that cannot be converted fails the call.
    for (int i = 0; i < 2; ++i) {
      if (QzIsMissingArgument(*given[i])) continue;
      ATL::CComVariant text;
      QZ_RETURN_IF_FAILED(VariantChangeType(&text, given[i], 0, VT_BSTR));
      tips[i] = Text(text.bstrVal);
    }
    CQzClientNodeResource* iconResource = CQzClientNodeResource::FromUnknown(icon);
    QZ_RETURN_IF_NULL(iconResource, E_FAIL);
    QZ_RETURN_IF_FAILED(iconResource->GetResourceAdjustor(&adjustor));
    const std::wstring& iconName = iconResource->ResourceName();
    const size_t colon = iconName.find(L':');
    // There must be text on both sides of the first colon: "abc:7" passes, while "abc", ":7" and
    // "abc:" fail.
    if (colon == std::wstring::npos || colon == 0 || colon + 1 == iconName.size()) return E_FAIL;
    const std::wstring clientId = iconName.substr(0, colon);
    // Only the client part of the icon's name is used, joined to the id argument: icon "abc:7"
    // with id 12 gives "abc:12".
    const std::wstring identifier = QzFormat::Format(L"{}:{}", {clientId, std::to_wstring(id)});
    // Checked again at placement, because another definition with the same pair may have got its
    // entry in the meantime.
    if (BRxExternalEntry::FromIdentifier(identifier, database)) return E_FAIL;
    // Placement may have to allocate the shared entry type from this segment, so its absence is
    // reported now instead of then.
    QZ_RETURN_IF_NULL(RSe::TransientSegment(1), E_FAIL);
    auto* made = new (std::nothrow) CQzClientBrowserNodeDefinition(this, Text(label), clientId, static_cast<ULONG>(id),
                                                                  iconName, stateName, openName, tips[0], tips[1]);
    if (!made) return E_OUTOFMEMORY;
    // Keeps the definition alive through the remaining steps and lets go on every return. The
    // caller's reference is a separate one, added by the query at the end.
    ATL::CComPtr<IUnknown> hold(made->ControllingUnknown());
    // Only stored for now, as there is no entry to apply it to; AddClientNodeEntry acts on it when
    // the definition is placed.
    made->SetStoredDisplayState(displayState);
    if (openResource) QZ_RETURN_IF_FAILED(openResource->ShareIconAsOpenIcon());
    if (stateResource) QZ_RETURN_IF_FAILED(stateResource->ShareIconAsStateIcon());
    return made->ExternalQueryInterface(IID_ClientBrowserNodeDefinitionObject, reinterpret_cast<void**>(definition));
  });
}

/*
 * Keeps the browser panes of one document: lists them, finds them by position or name, and hands
 * out one cached wrapper for each. A request gets the list from the UI if there is one, otherwise
 * from the document's arrangements, picks a pane and takes it from one of two caches, for tree
 * panes and for ActiveX panes. The caches hold references to the wrappers, which must be given
 * back through the Remove methods before the collection goes. The same object decides which
 * browser entries may become transient and creates the client node resources on demand.
 */
#include "qzbrowserpanes.h"

#include <atlcomcli.h>
#include <oleauto.h>

#include <new>

#include "apiids.h"
#include "apiobject.h"
#include "apiresult.h"
#include "brxdocmanager.h"
#include "fwxscenedoc.h"
#include "qzbrowserpane.h"
#include "qzclientnoderesources.h"
#include "qzenum.h"
#include "qzfilerefutil.h"
#include "qzitemindex.h"
#include "qzprivateinterfaces.h"
#include "xkeepalive.h"
#include "xliveobjects.h"

namespace {

using LivePanesCollections = QzLiveObjects<CQzBrowserPanes>;

_IQzPandeliUIPvtFactory* UIFactory() { return QzFileRefUtil::PandeliUIPvtFactory(); }

// Whether a reference names a live arrangement; the arrangement or null.
BRxArrangement* ArrangementOf(const RSeFatTransactedRefBase& ref) {
  // The empty reference is sorted out before its target is asked for; a target of another class
  // gives null too.
  if (!ref.IRef()) return nullptr;
  return dynamic_cast<BRxArrangement*>(ref.GetTarget());
}

// The test goes through the metaclass, so entries of classes derived from BRxExternalEntry count
// as well.
bool IsExternalEntry(const BRxEntry* entry) {
  return entry && BRxExternalEntry::s_meta.IsMetaBaseOf(entry->_GetMeta());
}

// A cached pane queried for riid; else a new one (make), queried into ppv, and on success cached
// with the cache's reference. A query that fails destroys the new pane, uncached.
template <class Cache, class Make>
HRESULT FindOrMakePane(Cache& cache, const typename Cache::key_type& key, REFIID riid, void** ppv, Make&& make) {
  // A cached pane answers by itself, and if it lacks the interface that failure is returned
  // without making a second pane. A null in the cache is an error and is not replaced.
  if (auto it = cache.find(key); it != cache.end()) {
    QZ_RETURN_IF_NULL(it->second, E_FAIL);
    return it->second->ExternalQueryInterface(riid, ppv);
  }
  return ApiBody("FindOrMakePane", [&]() -> HRESULT {
    auto* pane = make();
    if (!pane) return E_OUTOFMEMORY;
    // This query gives the caller's reference. The cache takes its own after the insertion, so a
    // new pane leaves here with two.
    const HRESULT hr = pane->ExternalQueryInterface(riid, ppv);
    if (FAILED(hr)) {
      *ppv = nullptr;
      // No reference was handed out, so no release could destroy the pane and it has to be deleted
      // directly.
      delete pane;
      return hr;
    }
    cache.emplace(key, pane);
    pane->ExternalAddRef();  // the cache's
    return hr;
  });
}

}  // namespace

// The document pointer is stored without a reference; _DoRef takes and returns that one.
// Registering the object is what lets FromUnknown recognise it later.
CQzBrowserPanes::CQzBrowserPanes(_IQzTalmarisDocumentSupport* document)
    : XUnknown(nullptr), XObjectSupport(this), m_document(document) {
  LivePanesCollections::Add(this);
}

CQzBrowserPanes::~CQzBrowserPanes() {
  // A collection still observing its scene document leaves it now: its events object goes below
  // without the last-unadvise hook, and the notifier must not call it once it is gone.
  if (m_subscribed) SubscribePanesEvents(false);
  m_document = nullptr;
  m_eventsObject = nullptr;
  // The member is cleared before the release, so code that runs during the release finds null and
  // not a pointer to a dying object. The resources below follow the same order.
  if (IUnknown* events = std::exchange(m_events, nullptr)) events->Release();
  m_clientNodeResourcesObject = nullptr;
  if (IUnknown* resources = std::exchange(m_clientNodeResources, nullptr)) resources->Release();
  ForgetUnplacedDefinitions();
  // By the reference rule no wrapper is cached any more; whatever is left is not released.
  m_definitions.clear();
  m_treePanes.clear();
  m_activeXPanes.clear();
  LivePanesCollections::Remove(this);
}

CQzBrowserPanes* CQzBrowserPanes::FromUnknown(IUnknown* object) { return LivePanesCollections::FromUnknown(object); }

HRESULT CQzBrowserPanes::InternalQueryInterface(REFIID riid, void** ppv) {
  BrowserPanes* dispatch = this;
  _IQzObjectSupport* support = this;
  // IDispatch is answered through the BrowserPanes base, so both identifiers give the same
  // pointer; the support interface is a base of its own.
  return QzFindFace(riid, ppv,
                    {{&IID_BrowserPanes, dispatch}, {&IID_IDispatch, dispatch}, {&IID__IQzObjectSupport, support}});
}

ULONG CQzBrowserPanes::TypeInfoId() {
  static ULONG cache = 0xFFFFFFFFu;
  return ApiTypeInfoId(IID_BrowserPanes, cache);
}

// The document holds the collection; the collection holds the document only while anyone else
// holds the collection.
void CQzBrowserPanes::_DoRef(bool adding) {
  // The two objects refer to each other, so a permanent reference in both directions would keep
  // both alive for good. The document's count therefore changes only when QzIsOwnerRefChange says
  // that outside holding begins or ends.
  if (!m_document || !QzIsOwnerRefChange(*this, adding)) return;
  QzDoRefInProgress<CQzBrowserPanes> running(this);
  // Touching the document's count can lead back into this method; a nested call finds the guard
  // taken and leaves.
  if (!running.Entered()) return;
  if (adding) {
    m_document->AddRef();
  } else {
    m_document->Release();
  }
}

HRESULT CQzBrowserPanes::GetNativeObject(void** native) {
  QZ_CHECK_OUT(native);
  // The document pointer is handed out without a reference of its own, so the caller must not
  // release it.
  QZ_RETURN_IF_NULL(m_document, E_FAIL);
  *native = m_document;
  return S_OK;
}

FWxSceneDoc* CQzBrowserPanes::GetSceneDoc() const {
  if (!m_document) return nullptr;
  FWxSceneDoc* scene = nullptr;
  if (FAILED(m_document->GetSceneDoc(&scene))) return nullptr;
  return scene;
}

HRESULT CQzBrowserPanes::GetDocumentBrowserSupport(_IQzBrowserService** service) {
  if (!service) return E_INVALIDARG;
  QZ_RETURN_IF_NULL(m_document, E_FAIL);
  *service = nullptr;
  return m_document->GetBrowserService(service);
}

template <class T>
HRESULT CQzBrowserPanes::Guarded(T* out) {
  // Entry check of the public methods that need the document. The document is tested first, so a
  // collection without one gives E_FAIL whatever the output pointer is.
  QZ_RETURN_IF_NULL(m_document, E_FAIL);
  QZ_CHECK_OUT(out);
  return S_OK;
}

// Caches.

HRESULT CQzBrowserPanes::GetOrCreateTreePane(BRxArrangement* arrangement, ULONGLONG handle, REFIID riid, void** ppv) {
  if (!arrangement || !ppv) return E_INVALIDARG;
  *ppv = nullptr;
  const RSeFatTransactedRefBase ref = arrangement->SelfRef();
  // A caller that knows just the arrangement passes 0, and the UI is asked for the handle. This
  // must happen before the key is built: otherwise one pane would be cached twice, under 0 and
  // under its real handle. Without an answer the 0 stays.
  if (handle == 0)
    if (_IQzPandeliUIPvtFactory* ui = UIFactory()) {
      ULONGLONG answered = 0;
      if (SUCCEEDED(ui->GetTreePaneHandle(GetSceneDoc(), ref, &answered)) && answered) handle = answered;
    }
  return FindOrMakePane(m_treePanes, QzTreePaneKey{ref, handle}, riid, ppv,
                        [&] { return new (std::nothrow) CQzTreeBrowserPane(arrangement, handle, this); });
}

HRESULT CQzBrowserPanes::GetOrCreateActiveXPane(ULONGLONG identity, REFIID riid, void** ppv) {
  // Identity 0 marks a position without a pane in the UI's list, so it is refused as a key.
  if (!identity || !ppv) return E_INVALIDARG;
  *ppv = nullptr;
  return FindOrMakePane(m_activeXPanes, identity, riid, ppv,
                        [&] { return new (std::nothrow) CQzActiveXBrowserPane(identity, this); });
}

// The cache's reference goes first, then the entry: the release re-enters the pane's _DoRef, which
// does nothing because the pane cleared its owner before it asked.
void CQzBrowserPanes::RemoveTreePane(const QzTreePaneKey& key) {
  auto it = m_treePanes.find(key);
  if (it == m_treePanes.end() || !it->second) return;
  // This release may destroy the pane, so the pane is not touched afterwards.
  it->second->ExternalRelease();
  m_treePanes.erase(key);
}

void CQzBrowserPanes::RemoveActiveXPane(ULONGLONG identity) {
  auto it = m_activeXPanes.find(identity);
  if (it == m_activeXPanes.end() || !it->second) return;
  it->second->ExternalRelease();
  m_activeXPanes.erase(identity);
}

// The node of a path, through the tree pane of the path's arrangement.
HRESULT CQzBrowserPanes::GetBrowserNodeForPath(const BRxAbsPath& path, REFIID riid, void** ppv) {
  if (!ppv) return E_INVALIDARG;
  *ppv = nullptr;
  ATL::CComPtr<_IQzObjectSupport> support;
  QZ_RETURN_IF_FAILED(
      GetOrCreateTreePane(path.Arrangement(), 0, IID__IQzObjectSupport, reinterpret_cast<void**>(&support)));
  // The public interface does not offer the path lookup, so the wrapper is traced back to its
  // object. The smart pointer above keeps it alive meanwhile.
  CQzBrowserPane* pane = CQzBrowserPane::FromUnknown(support);
  QZ_RETURN_IF_NULL(pane, E_FAIL);
  std::vector<RSeFatTransactedRefBase> entries;
  for (BRxEntry* entry : path.Entries()) entries.emplace_back(entry);
  return pane->GetOrCreateBrowserNode(entries, riid, ppv);
}

HRESULT CQzBrowserPanes::ListPanes(QzPaneList& list) {
  list = QzPaneList();
  FWxSceneDoc* scene = GetSceneDoc();
  QZ_RETURN_IF_NULL(scene, E_FAIL);
  if (_IQzPandeliUIPvtFactory* ui = UIFactory()) {
    // The UI delivers both kinds of pane and its own count, which is kept as given and need not
    // equal the number of panes found later.
    std::vector<std::pair<BRxArrangement*, ULONGLONG>> trees;
    LONG count = 0;
    QZ_RETURN_IF_FAILED(ui->ListBrowserPanes(scene, list.identities, trees, &count));
    for (const auto& [arrangement, handle] : trees)
      list.trees.emplace_back(arrangement ? arrangement->SelfRef() : RSeFatTransactedRefBase(), handle);
    list.count = count;
    return S_OK;
  }
  BRxDocManager* manager = scene->GetBRxDocManager();
  QZ_RETURN_IF_NULL(manager, E_FAIL);
  // Without a UI there are no ActiveX panes, and the arrangements get handle 0.
  for (BRxArrangement* arrangement : manager->Arrangements()) list.trees.emplace_back(arrangement->SelfRef(), 0);
  list.count = static_cast<LONG>(list.trees.size());
  return S_OK;
}

HRESULT CQzBrowserPanes::FindPane(const std::wstring& name, size_t position, bool byName, REFIID riid, void** ppv) {
  if (!ppv || (byName && name.empty())) return E_INVALIDARG;
  *ppv = nullptr;
  QzPaneList list;
  QZ_RETURN_IF_FAILED(ListPanes(list));
  if (!byName && position > static_cast<size_t>(std::max<LONG>(list.count, 0))) return E_INVALIDARG;
  _IQzPandeliUIPvtFactory* ui = UIFactory();
  // One counter runs through both lists, ActiveX panes first. With two identities and three trees,
  // position 3 is the second tree. An identity of 0 uses up its position, so later panes keep
  // their numbers.
  size_t counter = 0;
  if (ui) {
    for (ULONGLONG identity : list.identities) {
      const size_t at = counter++;
      if (!identity) continue;  // a position no pane answers
      bool selected = false;
      if (byName) {
        std::wstring first, second;
        selected = SUCCEEDED(ui->GetPaneInfo(identity, &first, &second, nullptr, nullptr, nullptr, nullptr, nullptr)) &&
                   (name == first || name == second);
      } else {
        selected = at == position;
      }
      if (selected) return GetOrCreateActiveXPane(identity, riid, ppv);
    }
  }
  if (list.trees.empty()) return E_INVALIDARG;
  for (const auto& [ref, handle] : list.trees) {
    const size_t at = counter++;
    BRxArrangement* arrangement = ArrangementOf(ref);
    // An entry whose arrangement is gone stops the search with an error, even if the wanted pane
    // comes later in the list.
    if (!arrangement) return E_FAIL;
    bool selected = false;
    if (!byName) {
      selected = at == position;
    } else if (name == arrangement->InternalName() || name == arrangement->VisibleName()) {
      selected = true;
    } else if (ui && handle) {
      std::wstring first, suffix;
      if (SUCCEEDED(ui->GetPaneInfo(handle, &first, nullptr, &suffix, nullptr, nullptr, nullptr, nullptr))) {
        const std::wstring qualified = suffix.empty() ? arrangement->InternalName()
                                                      : arrangement->InternalName() + L":" + suffix;
        selected = name == qualified || name == first;
      }
    }
    if (selected) return GetOrCreateTreePane(arrangement, handle, riid, ppv);
  }
  return E_INVALIDARG;
}

// Transience of the entries an arrangement shows.

HRESULT CQzBrowserPanes::SetEntryTransience(BRxArrangement* arrangement, BRxEntry* entry, bool transient) {
  if (!arrangement || !entry) return E_INVALIDARG;
  // The walk ends at such an entry, so its children are not visited either.
  if (!IsExternalEntry(entry)) return S_OK;  // only entries made through the API change
  // The check is needed only on the change from persistent to transient. Making an entry
  // persistent, or repeating transient, goes straight to the children.
  if (transient && !entry->IsTransient()) {
    bool may = true;
    QZ_RETURN_IF_FAILED(MayBecomeTransient(arrangement, entry, &may));
    if (!may) return S_OK;  // another persistent arrangement shows it: it stays, with its subtree
  }
  entry->SetTransient(transient);
  // Each child runs through the same checks, so a child that is shown persistently elsewhere stays
  // as it is while its parent changes.
  for (BRxEntry* child : entry->Children(BRxContext(BRxAbsPath()))) {
    QZ_RETURN_IF_NULL(child, E_FAIL);
    QZ_RETURN_IF_FAILED(SetEntryTransience(arrangement, child, transient));
  }
  return S_OK;
}

HRESULT CQzBrowserPanes::MayBecomeTransient(BRxArrangement* arrangement, BRxEntry* entry, bool* may) {
  if (!arrangement || !entry || !may) return E_INVALIDARG;
  *may = true;
  FWxSceneDoc* scene = GetSceneDoc();
  QZ_RETURN_IF_NULL(scene, E_FAIL);
  BRxDocManager* manager = scene->GetBRxDocManager();
  QZ_RETURN_IF_NULL(manager, E_FAIL);
  for (BRxArrangement* other : manager->Arrangements()) {
    // The arrangement being changed is left out because it shows the entry itself, and transient
    // ones because they do not need it to persist.
    if (!other || other == arrangement || other->IsTransient() || !other->Top()) continue;
    QZ_RETURN_IF_FAILED(FindPersistentOccurrence(entry, other->Top(), may));
    // One persistent arrangement that shows the entry settles the answer.
    if (!*may) break;
  }
  return S_OK;
}

HRESULT CQzBrowserPanes::FindPersistentOccurrence(BRxEntry* entry, BRxEntry* node, bool* answer) {
  if (!entry || !node || !answer) return E_INVALIDARG;
  // The answer is only ever set to false here, so the caller must start it at true. Persistence is
  // tested on the node found, and the search goes depth first.
  if (!node->IsTransient() && node == entry) {
    *answer = false;
    return S_OK;
  }
  for (BRxEntry* child : node->Children(BRxContext(BRxAbsPath()))) {
    QZ_RETURN_IF_NULL(child, E_FAIL);
    QZ_RETURN_IF_FAILED(FindPersistentOccurrence(entry, child, answer));
    // Passes a hit up through the recursion without visiting the remaining siblings.
    if (!*answer) break;
  }
  return S_OK;
}

// BrowserPanes.

HRESULT CQzBrowserPanes::get_Application(IDispatch** application) { return QzGetApplication(application); }

HRESULT CQzBrowserPanes::get_Type(ObjectTypeEnum* type) {
  QZ_RETURN_IF_NULL(type, E_INVALIDARG);
  *type = static_cast<ObjectTypeEnum>(kObjectType);
  return S_OK;
}

HRESULT CQzBrowserPanes::get_Count(LONG* count) {
  QZ_RETURN_IF_FAILED(Guarded(count));
  QzPaneList list;
  QZ_RETURN_IF_FAILED(ListPanes(list));
  *count = list.count;
  return S_OK;
}

HRESULT CQzBrowserPanes::get_Item(VARIANT index, BrowserPaneObject** pane) {
  QZ_RETURN_IF_FAILED(Guarded(pane));
  // A null BSTR is no name.
  if ((index.vt == VT_BSTR && !index.bstrVal) ||
      (index.vt == (VT_BYREF | VT_BSTR) && (!index.pbstrVal || !*index.pbstrVal)))
    return E_INVALIDARG;
  QzItemKey key;
  // The position is checked against the count by FindPane, which lists the panes itself.
  QZ_RETURN_IF_FAILED(QzItemIndex(index, static_cast<size_t>(-1), &key));
  // Pane names compare whole: a NUL inside the string is part of the name, not its end.
  if (key.byName) {
    // The checks above have ruled out a null string in both forms, so the by-reference case can be
    // followed without another test.
    const BSTR text = index.vt == VT_BSTR ? index.bstrVal : *index.pbstrVal;
    key.name.assign(text, SysStringLen(text));
  }
  return FindPane(key.name, key.position, key.byName, IID_BrowserPaneObject, reinterpret_cast<void**>(pane));
}

HRESULT CQzBrowserPanes::get__NewEnum(IUnknown** enumerator) {
  QZ_RETURN_IF_FAILED(Guarded(enumerator));
  return ApiBody("BrowserPanes::_NewEnum", [&]() -> HRESULT {
    QzPaneList list;
    QZ_RETURN_IF_FAILED(ListPanes(list));
    const size_t count = static_cast<size_t>(std::max<LONG>(list.count, 0));
    // Positions FindPane does not answer leave empty items at the end, so Count and For Each agree.
    std::vector<VARIANT> items(count);
    for (VARIANT& item : items) VariantInit(&item);
    // Counts the panes found, separately from the position asked for. If the middle one of three
    // positions has no pane, the items are pane, pane, empty.
    size_t next = 0;
    for (size_t position = 0; position < count; ++position) {
      IDispatch* pane = nullptr;
      if (SUCCEEDED(FindPane(std::wstring(), position, false, IID_IDispatch, reinterpret_cast<void**>(&pane))) && pane) {
        // The reference from FindPane moves into the variant as it is, without another AddRef, so
        // the variant is now its owner.
        items[next].vt = VT_DISPATCH;
        items[next].pdispVal = pane;
        ++next;
      }
    }
    return NewEnumVariant(std::move(items), IID_IUnknown, reinterpret_cast<void**>(enumerator));
  });
}

HRESULT CQzBrowserPanes::get_ActivePane(BrowserPaneObject** pane) {
  QZ_RETURN_IF_FAILED(Guarded(pane));
  _IQzPandeliUIPvtFactory* ui = UIFactory();
  FWxSceneDoc* scene = GetSceneDoc();
  if (!ui || !scene) return E_FAIL;
  std::wstring name;
  // The UI gives a name and not an identity, so the active pane goes through the same search by
  // name as get_Item.
  QZ_RETURN_IF_FAILED(ui->GetActivePaneName(scene, &name));
  return FindPane(name, 0, true, IID_BrowserPaneObject, reinterpret_cast<void**>(pane));
}

// The document's client node resources, made on first request in the transient segment.
HRESULT CQzBrowserPanes::GetClientNodeResources(CQzClientNodeResources** resources) {
  QZ_RETURN_IF_NULL(resources, E_INVALIDARG);
  *resources = nullptr;
  if (!m_clientNodeResources) {
    QZ_RETURN_IF_NULL(RSe::TransientSegment(1), E_FAIL);
    auto* made = new (std::nothrow) CQzClientNodeResources(this);
    QZ_RETURN_IF_NULL(made, E_FAIL);
    IUnknown* held = nullptr;
    // The query supplies the reference the collection keeps until its destructor. If it fails
    // there is none, and the new object is deleted directly.
    HRESULT hr = made->ExternalQueryInterface(IID_ClientNodeResources, reinterpret_cast<void**>(&held));
    if (FAILED(hr)) {
      delete made;
      return hr;
    }
    m_clientNodeResources = held;
    // The typed pointer goes with the interface pointer and carries no reference, so both are set
    // and cleared together.
    m_clientNodeResourcesObject = made;
  }
  *resources = m_clientNodeResourcesObject;
  return S_OK;
}

HRESULT CQzBrowserPanes::get_ClientNodeResources(IDispatch** resources) {
  QZ_RETURN_IF_FAILED(Guarded(resources));
  CQzClientNodeResources* made = nullptr;
  QZ_RETURN_IF_FAILED(GetClientNodeResources(&made));
  // The call above has filled the member, and this query gives the caller a reference of its own.
  return m_clientNodeResources->QueryInterface(IID_ClientNodeResources, reinterpret_cast<void**>(resources));
}


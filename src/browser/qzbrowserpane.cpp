/*
 * Implements the automation objects for a document's browser panes, with one base for the shared
 * behaviour and two final kinds, tree and ActiveX. A public property or method first asks small
 * virtual helpers for the native handle, the arrangement or the pane's nature; those ask the user
 * interface's factory, and a tree pane can fall back on its arrangement. Changes go to the screen
 * through the factory and, for tree panes, to the arrangement and its document as well. Panes
 * share state with their collection through the owner pointer and the stored handle, which also
 * keys the collection's cache, so leaving that cache must happen before the handle is cleared.
 * Each pane also keeps maps of node and folder wrappers by path, so repeated requests give the
 * same object while it is held.
 */
#include "qzbrowserpane.h"

#include <atlcomcli.h>
#include <qzevents.h>
#include <qzutil.h>

#include <utility>

#include "apiids.h"
#include "apiobject.h"
#include "apiresult.h"
#include "brxdocmanager.h"
#include "fbxmodel.h"
#include "fwxdocmanager.h"
#include "fwxdocsubtype.h"
#include "fwxscenedoc.h"
#include "qzassemblyservice.h"
#include "qzbrowserfolder.h"
#include "qzbrowsernode.h"
#include "qzbrowserpanes.h"
#include "qzfilerefutil.h"
#include "qzpartrepid.h"
#include "qzprivateinterfaces.h"
#include "rsedatabase.h"
#include "ucxbrowserentries.h"
#include "utxexception.h"
#include "xkeepalive.h"
#include "xliveobjects.h"

namespace {

using LivePanes = QzLiveObjects<CQzBrowserPane>;
using LiveTreePanes = QzLiveObjects<CQzTreeBrowserPane>;

constexpr const wchar_t* kRepresentationsPane = L"AmBrowserArrangement:Representations";
constexpr LONG kBefore = 4097;
// FireBrowserPaneEvent3 presets this code for the sinks; a sink claims the event by writing
// kHandled over it.
constexpr LONG kUnhandled = 514;
constexpr LONG kHandled = 513;
// The part representation of a sheet-metal part's flat pattern.
constexpr LONG kFlatPatternRep = 1;

// The factory can be null, so callers test it before use. It is fetched for each operation and not
// kept in the pane.
_IQzPandeliUIPvtFactory* UIFactory() { return QzFileRefUtil::PandeliUIPvtFactory(); }

VARIANT_BOOL ToVariantBool(bool value) { return value ? VARIANT_TRUE : VARIANT_FALSE; }

// Null for a reference with no IRef, which is how callers end up with no arrangement after the
// base GetArrangement answers S_OK without writing, and null for a target of another type.
BRxArrangement* ArrangementOf(const RSeFatTransactedRefBase& ref) {
  if (!ref.IRef()) return nullptr;
  return dynamic_cast<BRxArrangement*>(ref.GetTarget());
}

// After an arrangement change: the document is modified, and so is its database.
HRESULT RecordArrangementsChanged(FWxSceneDoc* scene) {
  scene->SetBrowserArrangementsChanged(true);
  // The scene's flag is already set by now, so a missing database gives E_FAIL but leaves the
  // arrangements marked as changed.
  RSeDatabase* database = scene->GetRSeDb();
  QZ_RETURN_IF_NULL(database, E_FAIL);
  database->MarkChanged(2);
  return S_OK;
}

// The 32-bit value field of the last sink's result.
struct LastResult {
  // Points at a local variable of the method that fires, so the functor must not outlive that Fire
  // call. Each sink's result overwrites the one before.
  LONG* value;
  void operator()(HRESULT, VARIANT& result) const { *value = result.lVal; }
};

// A new wrapper of a path: queried through face for riid (a failure destroys it); the cache then
// takes its own reference, which under the wrapper's rule makes a held wrapper hold its pane.
template <class T>
HRESULT CacheNew(std::map<QzBrowserPathKey, IUnknown*>& cache, const QzBrowserPathKey& path, T* made, IUnknown* face,
                 REFIID riid, void** ppv) {
  // The query comes first because it takes the caller's reference: if it fails, nothing has been
  // cached and the new object can simply be deleted. On success one reference belongs to the
  // caller and one to the cache.
  const HRESULT hr = face->QueryInterface(riid, ppv);
  if (FAILED(hr)) {
    *ppv = nullptr;
    delete made;
    return hr;
  }
  // emplace would leave an existing entry untouched while the cache's reference was still added,
  // so callers look the path up first and come here only for a path that is absent.
  cache.emplace(path, made->ControllingUnknown());
  made->ExternalAddRef();  // the cache's
  return hr;
}

}  // namespace

// The base.

CQzBrowserPane::CQzBrowserPane(ULONGLONG handle, CQzBrowserPanes* owner)
    : XUnknown(nullptr), XObjectSupport(this), m_handle(handle), m_owner(owner) {
  AttachConnectionPoints();
  // From here on FromUnknown can find the pane; the destructor removes it again and repeats the
  // event registration call with the second argument false.
  LivePanes::Add(this);
  QzEvents::RegisterEventImpl(this, true, false, true);
}

CQzBrowserPane::~CQzBrowserPane() {
  // The member is emptied before the call, so code that runs during ReleasePaneCompanion already
  // finds no companion on this pane.
  if (IUnknown* companion = std::exchange(m_companion, nullptr))
    if (_IQzPandeliUIPvtFactory* ui = UIFactory()) ui->ReleasePaneCompanion(companion);
  // By the reference rule the caches are empty by now; nothing left is released.
  m_nodes.clear();
  m_folders.clear();
  LivePanes::Remove(this);
  QzEvents::RegisterEventImpl(this, false, false, true);
}

// Called from the bodies of the derived constructors, not from the base one: the factory receives
// this, and during base construction LeaveCache is still pure and the tree overrides are not yet
// reachable. Failure is silent and leaves m_companion null, in which case
// get_UserInterfaceCompanion makes one on request.
void CQzBrowserPane::AttachToUserInterface(LONG kind) {
  _IQzPandeliUIPvtFactory* ui = UIFactory();
  if (!ui) return;
  IUnknown* companion = nullptr;
  if (SUCCEEDED(ui->AttachPane(this, m_handle, kind, &companion))) m_companion = companion;
}

CQzBrowserPane* CQzBrowserPane::FromUnknown(IUnknown* object) { return LivePanes::FromUnknown(object); }

HRESULT CQzBrowserPane::InternalQueryInterface(REFIID riid, void** ppv) {
  // Each conversion selects one base subobject. With several interface bases their addresses
  // differ, so handing out a plain this for every IID would give callers the wrong vtable.
  BrowserPaneObject* dispatch = this;
  IConnectionPointContainer* container = this;
  _IQzObjectSupport* support = this;
  return QzFindFace(riid, ppv,
                    {{&IID_BrowserPaneObject, dispatch},
                     {&IID_IDispatch, dispatch},
                     {&IID_IConnectionPointContainer, container},
                     {&IID__IQzObjectSupport, support}});
}

ULONG CQzBrowserPane::TypeInfoId() {
  // One static serves both kinds of pane, since both describe themselves with the same interface.
  static ULONG cache = 0xFFFFFFFFu;
  return ApiTypeInfoId(IID_BrowserPaneObject, cache);
}

HRESULT CQzBrowserPane::GetNativeObject(void** native) {
  // Reads the stored handle and not GetNativePane, so a tree pane made with handle 0 answers
  // E_FAIL here even when the user interface could name a handle for it.
  if (!native) return E_INVALIDARG;
  *native = reinterpret_cast<void*>(static_cast<uintptr_t>(m_handle));
  return m_handle ? S_OK : E_FAIL;
}

void CQzBrowserPane::DoRefBody(bool adding) {
  // The callback takes the collection as an argument because LeaveCache must not rely on m_owner:
  // in Detach, its other caller, that member is already null.
  QzCachedDoRef(*this, adding, m_owner, [this](CQzBrowserPanes* owner) { LeaveCache(owner); });
}

void CQzBrowserPane::Detach() {
  // Clearing the owner first makes a nested or second Detach take the short branch below, so the
  // cache entry and the collection's reference are given up once.
  CQzBrowserPanes* owner = std::exchange(m_owner, nullptr);
  if (!owner) {
    m_handle = 0;
    return;
  }
  // While cached, anyone holding the pane besides the cache means the pane holds the collection
  // once (the reference rule); detaching gives that back, or the collection and its document
  // would never go.
  const bool holdingOwner = PrivateRefCount() >= 2;
  // The count above is read before this reference is added. A pane held by its cache alone counts
  // 1; read after this line it would show 2, and the collection would lose a reference the pane
  // never held. The reference itself keeps the pane alive while LeaveCache drops the cache's.
  ATL::CComPtr<IUnknown> alive(ControllingUnknown());
  LeaveCache(owner);
  // Must follow LeaveCache, because both kinds of pane use m_handle to name their cache entry;
  // with 0 in its place the entry would not be found.
  m_handle = 0;
  // Comes last, as this may be the collection's final reference; owner must not be used after it.
  if (holdingOwner) owner->ExternalRelease();
}

ULONGLONG CQzBrowserPane::GetNativePane() { return m_handle; }

// Success without writing anything: a pane without an arrangement leaves the caller's reference
// empty. put_Visible depends on this to finish with S_OK for an ActiveX pane.
HRESULT CQzBrowserPane::GetArrangement(RSeFatTransactedRefBase*) { return S_OK; }

HRESULT CQzBrowserPane::GetVisibleName(std::wstring* name) {
  _IQzPandeliUIPvtFactory* ui = UIFactory();
  if (!m_handle || !ui) return E_FAIL;
  // GetPaneInfo fills whichever outputs are not null. After the handle they are, in order: visible
  // name, internal name, name suffix, built-in, hidden, tree, hosted control. Swapping two of the
  // bool positions still compiles, so count them with care.
  return ui->GetPaneInfo(m_handle, name, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
}

HRESULT CQzBrowserPane::IsBuiltIn(bool* builtIn) {
  _IQzPandeliUIPvtFactory* ui = UIFactory();
  if (!GetNativePane() || !ui) return E_FAIL;
  // The stored handle, not the one GetNativePane may have asked for.
  return ui->GetPaneInfo(m_handle, nullptr, nullptr, nullptr, builtIn, nullptr, nullptr, nullptr);
}

HRESULT CQzBrowserPane::IsTreeBrowser(bool* tree) {
  _IQzPandeliUIPvtFactory* ui = UIFactory();
  const ULONGLONG handle = GetNativePane();
  if (!handle || !ui) return E_FAIL;
  return ui->GetPaneInfo(handle, nullptr, nullptr, nullptr, nullptr, nullptr, tree, nullptr);
}

HRESULT CQzBrowserPane::GetInternalName(std::wstring* name) {
  _IQzPandeliUIPvtFactory* ui = UIFactory();
  if (!GetNativePane() || !ui) return E_FAIL;
  return ui->GetPaneInfo(m_handle, nullptr, name, nullptr, nullptr, nullptr, nullptr, nullptr);
}

HRESULT CQzBrowserPane::IsHidden(bool* hidden) {
  _IQzPandeliUIPvtFactory* ui = UIFactory();
  const ULONGLONG handle = GetNativePane();
  if (!handle || !ui) return E_FAIL;
  return ui->GetPaneInfo(handle, nullptr, nullptr, nullptr, nullptr, hidden, nullptr, nullptr);
}

HRESULT CQzBrowserPane::GetDefaultArrangement(RSeFatTransactedRefBase*) { return S_OK; }

// Node and folder caches.

HRESULT CQzBrowserPane::GetOrCreateBrowserNode(const QzBrowserPathKey& path, REFIID riid, void** ppv) {
  if (path.empty() || !ppv) return E_INVALIDARG;
  *ppv = nullptr;
  if (auto it = m_nodes.find(path); it != m_nodes.end()) {
    // A path whose entry holds no object is reported as a failure and is not replaced by a new
    // node.
    QZ_RETURN_IF_NULL(it->second, E_FAIL);
    return it->second->QueryInterface(riid, ppv);
  }
  // A node over a sheet-metal part's flat pattern records the flat pattern's representation.
  QzPartRepID::PartRepIDSwitcher partRep;
  FWxSceneDoc* scene = m_owner ? m_owner->GetSceneDoc() : nullptr;
  QZ_RETURN_IF_NULL(scene, E_FAIL);
  const FWxDocSubType* subType = FWxDocSubType::Of(scene);
  // Only sheet-metal documents get this check. There the path's last reference has to resolve to a
  // browser entry, or the call fails; in other documents the path goes to the node as it is.
  if (subType && IsEqualGUID(subType->GetCLSID(), FWxDocManager::kSheetMetalSubType)) {
    try {
      auto* entry = path.back().IRef() ? dynamic_cast<BRxEntry*>(path.back().Resolve()) : nullptr;
      QZ_RETURN_IF_NULL(entry, E_FAIL);
      const RSeObject* model = entry->ModelRef().IRef() ? entry->ModelRef().Resolve() : nullptr;
      if (const auto* part = dynamic_cast<const RDxPart*>(model); part && part->KindCode() == RDxPart::kFlatPatternKind)
        partRep.Switch(kFlatPatternRep);
    } catch (UTxException& failure) {
      // This block runs before ApiBody, so it turns the exception into an HRESULT itself instead
      // of letting it cross the COM boundary.
      failure.SetHandled();
      return E_FAIL;
    }
  }
  // partRep is still in scope here, so a switch made above covers the node's construction. A
  // switcher declared inside the sheet-metal block would already be destroyed.
  return ApiBody("BrowserPane::GetOrCreateBrowserNode", [&]() -> HRESULT {
    auto* node = new (std::nothrow) CQzBrowserNode(path, this);
    if (!node) return E_OUTOFMEMORY;
    return CacheNew(m_nodes, path, node, static_cast<_IQzObjectSupport*>(node), riid, ppv);
  });
}

HRESULT CQzBrowserPane::AddChildNode(IDispatch* parent, IDispatch* definition, IDispatch* before, bool flag,
                                     BrowserNode** node) {
  // Arguments are tested before the owner, so a null parent on a detached pane gives E_INVALIDARG
  // and not E_FAIL. A null before is passed on to the collection.
  if (!parent || !definition) return E_INVALIDARG;
  QZ_RETURN_IF_NULL(m_owner, E_FAIL);
  return m_owner->AddChildNode(this, parent, definition, before, flag, node);
}

HRESULT CQzBrowserPane::GetOrCreateBrowserFolder(const QzBrowserPathKey& path, REFIID riid, void** ppv) {
  if (path.empty() || !ppv) return E_INVALIDARG;
  *ppv = nullptr;
  // Unlike the node lookup, this method does not itself ask for a collection or a scene document.
  if (auto it = m_folders.find(path); it != m_folders.end()) {
    QZ_RETURN_IF_NULL(it->second, E_FAIL);
    return it->second->QueryInterface(riid, ppv);
  }
  // A part's feature user folder has rules of its own; every other folder is an ordinary one.
  const BRxEntry* last = path.back().IRef() ? dynamic_cast<const BRxEntry*>(path.back().GetTarget()) : nullptr;
  return ApiBody("BrowserPane::GetOrCreateBrowserFolder", [&]() -> HRESULT {
    CQzBrowserFolderBase* folder = nullptr;
    if (UCxIsEntryOf<PMxUserFolderEntry>(last))
      folder = new (std::nothrow) CQzBrowserFeatureUserFolder(path, this);
    else
      folder = new (std::nothrow) CQzBrowserFolder(path, this);
    if (!folder) return E_OUTOFMEMORY;
    return CacheNew(m_folders, path, folder, static_cast<BrowserFolder*>(folder), riid, ppv);
  });
}

void CQzBrowserPane::RemoveCachedNode(const QzBrowserPathKey& path) {
  auto it = m_nodes.find(path);
  if (it == m_nodes.end() || !it->second) return;
  it->second->Release();
  // Erases by key and not by the iterator: Release may destroy the node and run code that has
  // changed the map meanwhile. Erasing an absent key does nothing, while a stale iterator would be
  // undefined behaviour.
  m_nodes.erase(path);
}

void CQzBrowserPane::RemoveCachedFolder(const QzBrowserPathKey& path) {
  auto it = m_folders.find(path);
  if (it == m_folders.end() || !it->second) return;
  it->second->Release();
  m_folders.erase(path);
}

void CQzBrowserPane::ReleasePaneControl(IUnknown* control) {
  // Acts only when control is the very pointer held, so null or another object's control changes
  // nothing. The member is emptied before Release, which keeps a nested call from releasing twice.
  if (m_heldControl && m_heldControl == control) std::exchange(m_heldControl, nullptr)->Release();
}

// Events.

LONG CQzBrowserPane::FireBrowserPaneEvent1() {
  // A sink may let go of the last outside reference to the pane; this one keeps the pane valid
  // until the firing is over.
  ATL::CComPtr<IUnknown> alive(ControllingUnknown());
  LONG value = 0;
  Fire_PaneEvent1(LastResult{&value});
  return value;
}

LONG CQzBrowserPane::FireBrowserPaneEvent2() {
  ATL::CComPtr<IUnknown> alive(ControllingUnknown());
  LONG value = 0;
  Fire_PaneEvent2(LastResult{&value});
  return value;
}

HRESULT CQzBrowserPane::FireBrowserPaneEvent3(bool* answered) {
  ATL::CComPtr<IUnknown> alive(ControllingUnknown());
  m_answered = false;
  ATL::CComPtr<NameValueMap> context;
  // Without a context no sink is called, and the caller's answered is left unwritten.
  if (FAILED(QzUtil::GetNameValueMap(&context)) || !context) return E_FAIL;
  LONG code = kUnhandled;
  // With three sinks of which the second writes 513, the callback sets m_answered and puts 514
  // back, so the third starts from 514 and the final answer is still true.
  Fire_PaneEvent3(kBefore, context, &code, [&](HRESULT, VARIANT&) {
    // Every sink starts from "nobody handled it"; one that handled it is remembered.
    if (code == kHandled) {
      m_answered = true;
      code = kUnhandled;
    }
  });
  if (answered) *answered = m_answered;
  return S_OK;
}

// BrowserPaneObject.

HRESULT CQzBrowserPane::get_Application(IDispatch** application) { return QzGetApplication(application); }

HRESULT CQzBrowserPane::get_Parent(IDispatch** document) {
  QZ_CHECK_OUT(document);
  FWxSceneDoc* scene = m_owner ? m_owner->GetSceneDoc() : nullptr;
  QZ_RETURN_IF_NULL(scene, E_FAIL);
  // The parent handed out is the document, not the collection that owns the pane.
  IUnknown* controlling = scene->GetControllingUnknown();
  QZ_RETURN_IF_NULL(controlling, E_FAIL);
  return controlling->QueryInterface(IID_Document, reinterpret_cast<void**>(document));
}

HRESULT CQzBrowserPane::get_Type(ObjectTypeEnum* type) {
  QZ_RETURN_IF_NULL(type, E_INVALIDARG);
  *type = static_cast<ObjectTypeEnum>(kObjectType);
  return S_OK;
}

HRESULT CQzBrowserPane::get_Name(BSTR* name) {
  QZ_CHECK_OUT(name);
  std::wstring text;
  QZ_RETURN_IF_FAILED(GetVisibleName(&text));
  return QzHandOutText(text, name);
}

HRESULT CQzBrowserPane::put_Name(BSTR name) {
  bool builtIn = false;
  QZ_RETURN_IF_FAILED(IsBuiltIn(&builtIn));
  if (builtIn) return E_FAIL;
  // SysStringLen keeps characters after an embedded null, and a null BSTR, which COM treats as an
  // empty string, becomes an empty name.
  const std::wstring text = name ? std::wstring(name, SysStringLen(name)) : std::wstring();
  if (const ULONGLONG handle = GetNativePane()) {
    _IQzPandeliUIPvtFactory* ui = UIFactory();
    QZ_RETURN_IF_NULL(ui, E_FAIL);
    // The screen is renamed first, so a refused rename returns before the arrangement's name is
    // touched and the two stay equal.
    QZ_RETURN_IF_FAILED(ui->RenamePane(handle, text));
  }
  bool tree = false;
  // A failure to tell the kind is not an error here: the pane is then treated as having no
  // arrangement to rename.
  if (SUCCEEDED(IsTreeBrowser(&tree)) && tree) {
    RSeFatTransactedRefBase ref;
    QZ_RETURN_IF_FAILED(GetArrangement(&ref));
    if (BRxArrangement* arrangement = ArrangementOf(ref)) arrangement->VisibleName(text);
  }
  return S_OK;
}

HRESULT CQzBrowserPane::get_BuiltIn(VARIANT_BOOL* builtIn) {
  QZ_RETURN_IF_NULL(builtIn, E_INVALIDARG);
  *builtIn = VARIANT_FALSE;
  bool answer = true;
  QZ_RETURN_IF_FAILED(IsBuiltIn(&answer));
  *builtIn = ToVariantBool(answer);
  return S_OK;
}

HRESULT CQzBrowserPane::get_TreeBrowser(VARIANT_BOOL* tree) {
  QZ_RETURN_IF_NULL(tree, E_INVALIDARG);
  bool answer = false;
  QZ_RETURN_IF_FAILED(IsTreeBrowser(&answer));
  *tree = ToVariantBool(answer);
  return S_OK;
}

HRESULT CQzBrowserPane::Activate() {
  QZ_RETURN_IF_NULL(m_owner, E_FAIL);
  const ULONGLONG handle = GetNativePane();
  _IQzPandeliUIPvtFactory* ui = UIFactory();
  if (!handle || !ui) return E_FAIL;
  return ui->ActivatePane(handle);
}

HRESULT CQzBrowserPane::Deactivate() {
  QZ_RETURN_IF_NULL(m_owner, E_FAIL);
  const ULONGLONG handle = GetNativePane();
  FWxSceneDoc* scene = m_owner->GetSceneDoc();
  _IQzPandeliUIPvtFactory* ui = UIFactory();
  if (!handle || !scene || !ui) return E_FAIL;
  return ui->DeactivatePane(scene, this, handle);
}

HRESULT CQzBrowserPane::Delete() {
  // The pane is kept alive across its own delete: detaching may take the last reference.
  ATL::CComPtr<IUnknown> alive(ControllingUnknown());
  VARIANT_BOOL builtIn = VARIANT_TRUE;
  QZ_RETURN_IF_FAILED(get_BuiltIn(&builtIn));
  if (builtIn || !m_owner) return E_FAIL;
  _IQzPandeliUIPvtFactory* ui = UIFactory();
  if (ui) ui->BeginPaneDelete();
  const ULONGLONG handle = GetNativePane();
  // The result is ignored, so a pane that cannot be deactivated is still deleted.
  if (handle) Deactivate();
  FWxSceneDoc* scene = m_owner ? m_owner->GetSceneDoc() : nullptr;
  // Deactivating calls into the user interface, which can detach the pane, so the owner tested
  // above is tested again before it is used.
  if (!m_owner || !scene) return E_FAIL;
  bool tree = false;
  QZ_RETURN_IF_FAILED(IsTreeBrowser(&tree));
  if (tree) {
    RSeFatTransactedRefBase ref;
    QZ_RETURN_IF_FAILED(GetArrangement(&ref));
    BRxArrangement* arrangement = ArrangementOf(ref);
    QZ_RETURN_IF_NULL(arrangement, E_FAIL);
    // Has to come before RemoveArrangement, since it needs the internal name of an arrangement
    // that is destroyed there.
    if (ui) QZ_RETURN_IF_FAILED(ui->RemoveTreePane(scene, handle, arrangement->InternalName()));
    BRxDocManager* manager = scene->GetBRxDocManager();
    QZ_RETURN_IF_NULL(manager, E_FAIL);
    manager->RemoveArrangement(arrangement);  // handed back and destroyed here
    QZ_RETURN_IF_FAILED(RecordArrangementsChanged(scene));
  }
  // Uses the handle read at the start. For a tree pane with stored handle 0, GetNativePane needs a
  // live arrangement and would now answer 0, so asking again would take the wrong branch. With no
  // handle or no factory, nobody detaches the pane later and it is done here at once.
  if (handle && ui) return ui->EndPaneDelete(scene, handle);  // the user interface detaches it later
  Detach();
  return S_OK;
}

HRESULT CQzBrowserPane::get_InternalName(BSTR* name) {
  QZ_RETURN_IF_NULL(name, E_INVALIDARG);
  std::wstring text;
  QZ_RETURN_IF_FAILED(GetInternalName(&text));
  return QzHandOutText(text, name);
}

HRESULT CQzBrowserPane::get_Control(IDispatch** control) {
  QZ_CHECK_OUT(control);
  const ULONGLONG handle = GetNativePane();
  // A pane without a handle and a tree pane both answer S_OK without a control; having none is not
  // an error.
  if (!handle) return S_OK;
  VARIANT_BOOL tree = VARIANT_FALSE;
  get_TreeBrowser(&tree);
  if (tree) return S_OK;
  _IQzPandeliUIPvtFactory* ui = UIFactory();
  QZ_RETURN_IF_NULL(ui, E_FAIL);
  IUnknown* object = nullptr;
  QZ_RETURN_IF_FAILED(ui->GetPaneInfo(handle, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &object));
  QZ_RETURN_IF_NULL(object, E_FAIL);
  const HRESULT hr = object->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(control));
  // The object came with a reference of its own. The query has taken the caller's, so this one is
  // returned whether or not the query worked.
  object->Release();
  return hr;
}

HRESULT CQzBrowserPane::get_TopNode(IDispatch** node) {
  QZ_CHECK_OUT(node);
  QZ_RETURN_IF_NULL(m_owner, E_FAIL);
  VARIANT_BOOL tree = VARIANT_FALSE;
  QZ_RETURN_IF_FAILED(get_TreeBrowser(&tree));
  if (!tree) return E_FAIL;
  RSeFatTransactedRefBase ref;
  QZ_RETURN_IF_FAILED(GetArrangement(&ref));
  BRxArrangement* arrangement = ArrangementOf(ref);
  if (!arrangement || !arrangement->Top()) return E_FAIL;
  // The path has a single element, the top entry's reference, so repeated calls use the same key
  // and return the same node while it is held.
  return GetOrCreateBrowserNode({arrangement->Top()->SelfRef()}, IID_BrowserNode, reinterpret_cast<void**>(node));
}

HRESULT CQzBrowserPane::get_Visible(VARIANT_BOOL* visible) {
  QZ_RETURN_IF_NULL(visible, E_INVALIDARG);
  *visible = VARIANT_FALSE;
  const ULONGLONG handle = GetNativePane();
  // A pane that is not on the screen counts as not visible. put_Visible is stricter and answers
  // E_FAIL without a handle.
  if (!handle) return S_OK;
  _IQzPandeliUIPvtFactory* ui = UIFactory();
  QZ_RETURN_IF_NULL(ui, E_FAIL);
  bool hidden = false;
  QZ_RETURN_IF_FAILED(ui->GetPaneInfo(handle, nullptr, nullptr, nullptr, nullptr, &hidden, nullptr, nullptr));
  *visible = ToVariantBool(!hidden);
  return S_OK;
}

HRESULT CQzBrowserPane::put_Visible(VARIANT_BOOL visible) {
  const bool wanted = visible != VARIANT_FALSE;
  const ULONGLONG handle = GetNativePane();
  _IQzPandeliUIPvtFactory* ui = UIFactory();
  if (!handle || !ui) return E_FAIL;
  bool hidden = false;
  QZ_RETURN_IF_FAILED(ui->GetPaneInfo(handle, nullptr, nullptr, nullptr, nullptr, &hidden, nullptr, nullptr));
  // Already as wanted: asking for visible (true) with hidden false compares true with true and
  // leaves without touching the screen.
  if (wanted == !hidden) return S_OK;
  FWxSceneDoc* scene = m_owner ? m_owner->GetSceneDoc() : nullptr;
  if (!m_owner || !scene) return E_FAIL;
  QZ_RETURN_IF_FAILED(ui->SetPaneVisible(scene, handle, wanted));
  std::wstring internalName;
  QZ_RETURN_IF_FAILED(GetInternalName(&internalName));
  // The whole internal name is compared, including the suffix GetInternalName may add after a
  // colon. For this pane the assembly service records the choice, and the arrangement's own hidden
  // flag is left alone.
  if (internalName == kRepresentationsPane) {
    _IQzTalmarisDocumentSupport* document = m_owner->Document();
    QZ_RETURN_IF_NULL(document, E_FAIL);
    ATL::CComPtr<_IQzAssemblyService> service;
    QZ_RETURN_IF_FAILED(document->GetAssemblyService(&service));
    QZ_RETURN_IF_NULL(service, E_FAIL);
    return service->SetRepresentationsPaneVisible(scene, wanted);
  }
  VARIANT_BOOL builtIn = VARIANT_TRUE;
  QZ_RETURN_IF_FAILED(get_BuiltIn(&builtIn));
  if (builtIn) return S_OK;
  RSeFatTransactedRefBase ref;
  const HRESULT hr = GetArrangement(&ref);
  // Visibility is remembered only in arrangements made through the API. An ActiveX pane arrives
  // here with an empty reference and returns S_OK.
  if (BRxArrangement* arrangement = ArrangementOf(ref); SUCCEEDED(hr) && arrangement && arrangement->IsApiMade())
    arrangement->SetHidden(!wanted);
  return hr;
}

HRESULT CQzBrowserPane::get_Default(VARIANT_BOOL* isDefault) {
  QZ_RETURN_IF_NULL(isDefault, E_INVALIDARG);
  QZ_RETURN_IF_NULL(m_owner, E_FAIL);
  VARIANT_BOOL tree = VARIANT_FALSE;
  QZ_RETURN_IF_FAILED(get_TreeBrowser(&tree));
  if (!tree) return E_FAIL;
  RSeFatTransactedRefBase defaultRef, ref;
  QZ_RETURN_IF_FAILED(GetDefaultArrangement(&defaultRef));
  QZ_RETURN_IF_FAILED(GetArrangement(&ref));
  *isDefault = VARIANT_FALSE;
  // Both references come from SelfRef, so equality means this pane shows the document's default
  // arrangement.
  if (!(defaultRef == ref)) return S_OK;
  if (_IQzPandeliUIPvtFactory* ui = UIFactory()) {
    VARIANT_BOOL builtIn = VARIANT_TRUE;
    QZ_RETURN_IF_FAILED(get_BuiltIn(&builtIn));
    // Several conditions apply to a built-in pane: matching the default arrangement is not enough,
    // the user interface must also count the pane for it. If it does not, the answer is S_OK with
    // VARIANT_FALSE. Without a factory the comparison alone decides.
    if (builtIn) {
      const ULONGLONG handle = GetNativePane();
      if (!handle) return E_FAIL;
      bool counts = false;
      QZ_RETURN_IF_FAILED(ui->CountsForDefaultArrangement(handle, &counts));
      if (!counts) return S_OK;
    }
  }
  *isDefault = VARIANT_TRUE;
  return S_OK;
}

HRESULT CQzBrowserPane::put_Default(VARIANT_BOOL makeDefault) {
  QZ_RETURN_IF_NULL(m_owner, E_FAIL);
  // Clearing the default does nothing and succeeds, even on an ActiveX pane, because the tree test
  // comes later. The default moves by setting it on another pane.
  if (!makeDefault) return S_OK;
  VARIANT_BOOL tree = VARIANT_FALSE;
  QZ_RETURN_IF_FAILED(get_TreeBrowser(&tree));
  if (!tree) return E_FAIL;
  if (_IQzPandeliUIPvtFactory* ui = UIFactory()) {
    VARIANT_BOOL builtIn = VARIANT_TRUE;
    QZ_RETURN_IF_FAILED(get_BuiltIn(&builtIn));
    if (builtIn) {
      const ULONGLONG handle = GetNativePane();
      if (!handle) return E_FAIL;
      bool counts = false;
      QZ_RETURN_IF_FAILED(ui->CountsForDefaultArrangement(handle, &counts));
      // get_Default reports such a pane as not the default; trying to make it the default is an
      // argument error.
      if (!counts) return E_INVALIDARG;
    }
  }
  VARIANT_BOOL already = VARIANT_FALSE;
  QZ_RETURN_IF_FAILED(get_Default(&already));
  // Leaves before RecordArrangementsChanged, so setting the default again does not mark the
  // document as modified.
  if (already) return S_OK;
  RSeFatTransactedRefBase ref;
  QZ_RETURN_IF_FAILED(GetArrangement(&ref));
  FWxSceneDoc* scene = m_owner->GetSceneDoc();
  QZ_RETURN_IF_NULL(scene, E_FAIL);
  BRxDocManager* manager = scene->GetBRxDocManager();
  QZ_RETURN_IF_NULL(manager, E_FAIL);
  if (!manager->DefaultArrangement(ArrangementOf(ref))) return E_FAIL;
  return RecordArrangementsChanged(scene);
}

HRESULT CQzBrowserPane::get_Transient(VARIANT_BOOL* transient) {
  QZ_RETURN_IF_NULL(transient, E_INVALIDARG);
  QZ_RETURN_IF_NULL(m_owner, E_FAIL);
  VARIANT_BOOL tree = VARIANT_FALSE;
  QZ_RETURN_IF_FAILED(get_TreeBrowser(&tree));
  if (!tree) return E_FAIL;
  RSeFatTransactedRefBase ref;
  QZ_RETURN_IF_FAILED(GetArrangement(&ref));
  BRxArrangement* arrangement = ArrangementOf(ref);
  QZ_RETURN_IF_NULL(arrangement, E_FAIL);
  *transient = ToVariantBool(arrangement->IsTransient());
  return S_OK;
}

HRESULT CQzBrowserPane::put_Transient(VARIANT_BOOL transient) {
  QZ_RETURN_IF_NULL(m_owner, E_FAIL);
  VARIANT_BOOL tree = VARIANT_FALSE;
  QZ_RETURN_IF_FAILED(get_TreeBrowser(&tree));
  if (!tree) return E_FAIL;
  bool builtIn = false;
  QZ_RETURN_IF_FAILED(IsBuiltIn(&builtIn));
  if (builtIn) return E_FAIL;
  RSeFatTransactedRefBase ref;
  QZ_RETURN_IF_FAILED(GetArrangement(&ref));
  BRxArrangement* arrangement = ArrangementOf(ref);
  QZ_RETURN_IF_NULL(arrangement, E_FAIL);
  // Any nonzero value counts as true, so a caller passing 1 instead of VARIANT_TRUE (-1) gets the
  // same result.
  const bool wanted = transient != VARIANT_FALSE;
  if (arrangement->IsTransient() == wanted) return S_OK;
  arrangement->SetTransient(wanted);
  return m_owner->SetEntryTransience(arrangement, arrangement->Top(), wanted);
}

HRESULT CQzBrowserPane::Refresh() {
  QZ_RETURN_IF_NULL(m_owner, E_FAIL);
  bool tree = false;
  QZ_RETURN_IF_FAILED(IsTreeBrowser(&tree));
  if (!tree) return E_FAIL;
  FWxSceneDoc* scene = m_owner->GetSceneDoc();
  QZ_RETURN_IF_NULL(scene, E_FAIL);
  // Redraws the views of the whole document, while Update asks the user interface for this one
  // pane.
  scene->UpdateViews();
  return S_OK;
}

HRESULT CQzBrowserPane::Update() {
  _IQzPandeliUIPvtFactory* ui = UIFactory();
  QZ_RETURN_IF_NULL(ui, E_FAIL);
  const ULONGLONG handle = GetNativePane();
  // With nothing on the screen there is nothing to update, so this succeeds; a missing factory,
  // tested earlier, is a failure.
  if (!handle) return S_OK;
  FWxSceneDoc* scene = m_owner ? m_owner->GetSceneDoc() : nullptr;
  if (!m_owner || !scene) return E_FAIL;
  return ui->UpdatePane(scene, handle);
}

HRESULT CQzBrowserPane::get_UserInterfaceCompanion(IUnknown** companion) {
  QZ_RETURN_IF_NULL(companion, E_INVALIDARG);
  QZ_RETURN_IF_NULL(m_owner, E_FAIL);
  if (m_companion) return m_companion->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(companion));
  _IQzPandeliUIPvtFactory* ui = UIFactory();
  QZ_RETURN_IF_NULL(ui, E_FAIL);
  QZ_RETURN_IF_FAILED(ui->CreatePaneCompanion(this, companion));
  if (*companion) {
    m_companion = *companion;
    // The reference from CreatePaneCompanion goes to the caller, so the pane needs a second one to
    // keep the pointer. The destructor hands it to ReleasePaneCompanion.
    m_companion->AddRef();  // the pane's own
  }
  return S_OK;
}

HRESULT CQzBrowserPane::GetUserInterfaceState(LONG* value, LONGLONG* data) {
  if (!value || !data) return E_INVALIDARG;
  *value = 0;
  *data = 0;
  const ULONGLONG handle = GetNativePane();
  _IQzPandeliUIPvtFactory* ui = UIFactory();
  if (!handle || !ui) return E_FAIL;
  return ui->GetPaneState(handle, value, data);
}

HRESULT CQzBrowserPane::SetUserInterfaceState(LONG value, LONGLONG data) {
  const ULONGLONG handle = GetNativePane();
  _IQzPandeliUIPvtFactory* ui = UIFactory();
  if (!handle || !ui) return E_FAIL;
  return ui->SetPaneState(handle, value, data);
}

// Tree panes.

CQzTreeBrowserPane::CQzTreeBrowserPane(BRxArrangement* arrangement, ULONGLONG handle, CQzBrowserPanes* owner)
    : CQzBrowserPane(handle, owner), m_arrangement(arrangement) {
  LiveTreePanes::Add(this);
  // A tree pane may exist before it is on the screen; with handle 0 there is nothing to attach to
  // yet.
  if (handle) AttachToUserInterface(1);
}

CQzTreeBrowserPane::~CQzTreeBrowserPane() { LiveTreePanes::Remove(this); }

// Tree panes have a live list of their own, so an ActiveX pane gives null here although the base
// FromUnknown finds it.
CQzTreeBrowserPane* CQzTreeBrowserPane::FromUnknown(IUnknown* object) { return LiveTreePanes::FromUnknown(object); }

BRxArrangement* CQzTreeBrowserPane::Arrangement() const { return ArrangementOf(m_arrangement); }

void CQzTreeBrowserPane::LeaveCache(CQzBrowserPanes* owner) { owner->RemoveTreePane({m_arrangement, m_handle}); }

ULONGLONG CQzTreeBrowserPane::GetNativePane() {
  // A stored handle wins. One obtained below must not be written to m_handle, because LeaveCache
  // builds its key from that member and would then look for a different entry from the one the
  // pane was cached under.
  if (m_handle) return m_handle;
  _IQzPandeliUIPvtFactory* ui = UIFactory();
  FWxSceneDoc* scene = m_owner ? m_owner->GetSceneDoc() : nullptr;
  if (!ui || !Arrangement() || !scene) return 0;
  // Asked each time, never stored.
  ULONGLONG handle = 0;
  if (FAILED(ui->GetTreePaneHandle(scene, m_arrangement, &handle))) return 0;
  return handle;
}

HRESULT CQzTreeBrowserPane::GetArrangement(RSeFatTransactedRefBase* arrangement) {
  BRxArrangement* live = Arrangement();
  QZ_RETURN_IF_NULL(live, E_FAIL);
  // A null argument is allowed and turns the call into a test that the arrangement still exists.
  if (arrangement) *arrangement = live->SelfRef();
  return S_OK;
}

HRESULT CQzTreeBrowserPane::GetVisibleName(std::wstring* name) {
  // The name on the screen comes first; the arrangement's is used when there is no stored handle,
  // no factory, or the factory fails.
  if (SUCCEEDED(CQzBrowserPane::GetVisibleName(name))) return S_OK;
  BRxArrangement* live = Arrangement();
  QZ_RETURN_IF_NULL(live, E_FAIL);
  *name = live->VisibleName();
  return S_OK;
}

HRESULT CQzTreeBrowserPane::IsBuiltIn(bool* builtIn) {
  *builtIn = false;
  if (SUCCEEDED(CQzBrowserPane::IsBuiltIn(builtIn))) return S_OK;
  BRxArrangement* live = Arrangement();
  QZ_RETURN_IF_NULL(live, E_FAIL);
  *builtIn = !live->IsApiMade() && !live->IsTransient();
  return S_OK;
}

HRESULT CQzTreeBrowserPane::IsTreeBrowser(bool* tree) {
  *tree = false;
  // If the user interface cannot tell, having a live arrangement is proof enough that this is a
  // tree pane.
  if (SUCCEEDED(CQzBrowserPane::IsTreeBrowser(tree))) return S_OK;
  QZ_RETURN_IF_NULL(Arrangement(), E_FAIL);
  *tree = true;
  return S_OK;
}

HRESULT CQzTreeBrowserPane::GetInternalName(std::wstring* name) {
  // Works the other way round from the other overrides: the arrangement gives the name and the
  // factory merely extends it, so a pane whose arrangement is gone fails even if it is still on
  // the screen.
  BRxArrangement* live = Arrangement();
  QZ_RETURN_IF_NULL(live, E_FAIL);
  *name = live->InternalName();
  if (!m_handle) return S_OK;
  bool builtIn = false;
  QZ_RETURN_IF_FAILED(IsBuiltIn(&builtIn));
  if (!builtIn) return S_OK;
  _IQzPandeliUIPvtFactory* ui = UIFactory();
  QZ_RETURN_IF_NULL(ui, E_FAIL);
  std::wstring suffix;
  QZ_RETURN_IF_FAILED(ui->GetPaneInfo(m_handle, nullptr, nullptr, &suffix, nullptr, nullptr, nullptr, nullptr));
  // Built-in panes with a stored handle can carry a suffix: name A with suffix 2 gives A:2, and an
  // empty suffix adds no colon. Delete passes the arrangement's bare name to RemoveTreePane, not
  // this one.
  if (!suffix.empty()) *name += L":" + suffix;
  return S_OK;
}

HRESULT CQzTreeBrowserPane::GetDefaultArrangement(RSeFatTransactedRefBase* arrangement) {
  FWxSceneDoc* scene = m_owner ? m_owner->GetSceneDoc() : nullptr;
  QZ_RETURN_IF_NULL(scene, E_FAIL);
  BRxDocManager* manager = scene->GetBRxDocManager();
  QZ_RETURN_IF_NULL(manager, E_FAIL);
  // The overload without an argument reads the document's default; put_Default uses the one taking
  // an arrangement to set it.
  BRxArrangement* live = manager->DefaultArrangement();
  QZ_RETURN_IF_NULL(live, E_FAIL);
  *arrangement = live->SelfRef();
  return S_OK;
}

// ActiveX panes.

CQzActiveXBrowserPane::CQzActiveXBrowserPane(ULONGLONG identity, CQzBrowserPanes* owner)
    : CQzBrowserPane(identity, owner) {
  // Attaches without testing the handle, unlike a tree pane: this kind has no arrangement to
  // answer from, so its identity is all that ties it to the screen.
  AttachToUserInterface(0);
}

// The identity is the whole cache key here, whereas a tree pane's key pairs its arrangement with
// the handle.
void CQzActiveXBrowserPane::LeaveCache(CQzBrowserPanes* owner) { owner->RemoveActiveXPane(m_handle); }

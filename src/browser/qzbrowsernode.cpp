/*
 * Implements the COM object for one place in a browser tree, identified by its pane and a path of
 * entry references from the top entry down. Calls first turn that path into live entries, through
 * GetNodeTarget for the last one or GetNodePath for the whole chain, and then ask the entry, the
 * pane or the UI factory to do the work. Parents, children and folders come from the pane's
 * get-or-create lookups, keyed by such paths, so the pane is the shared state that ties nodes
 * together. Delete cuts the node off from its pane, after which calls that need the pane fail.
 */
#include "qzbrowsernode.h"

#include <atlcomcli.h>
#include <oleauto.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "apiids.h"
#include "apiobject.h"
#include "apiresult.h"
#include "apiroutines.h"
#include "brxabspath.h"
#include "brxarrangement.h"
#include "brxdocmanager.h"
#include "brxentry.h"
#include "brxfolderentry.h"
#include "fwxscenedoc.h"
#include "qzbrowsernodedefinition.h"
#include "qzbrowserfoldersenum.h"
#include "qzbrowsernodesenum.h"
#include "qzdispatchenum.h"
#include "qzbrowserpanes.h"
#include "qzbrowserservice.h"
#include "qzfilerefutil.h"
#include "qzformat.h"
#include "qzprivateinterfaces.h"
#include "qzutf16order.h"
#include "rsedatabase.h"
#include "svxdocutil.h"
#include "utxexception.h"
#include "xkeepalive.h"
#include "xliveobjects.h"

namespace {

using LiveNodes = QzLiveObjects<CQzBrowserNode>;

// The override bit of the adjustor precedence mask that the API sets and reads.
constexpr uint16_t kPrecedenceOverride = 4;

BRxEntry* EntryOf(const RSeFatTransactedRefBase& ref) {
  // Testing IRef first keeps an empty reference from being followed. A target of another type also
  // gives null, so callers need one test for both cases.
  return ref.IRef() ? dynamic_cast<BRxEntry*>(ref.GetTarget()) : nullptr;
}

// VARIANT_TRUE is -1, not 1, so a C++ bool must be mapped and not simply cast.
VARIANT_BOOL ToVariantBool(bool value) { return value ? VARIANT_TRUE : VARIANT_FALSE; }

bool Answers(IUnknown* object, REFIID riid) {
  ATL::CComPtr<IUnknown> face;
  // The interface obtained for the test is released when face goes out of scope, so the question
  // leaves no extra reference on the object.
  return object && SUCCEEDED(object->QueryInterface(riid, reinterpret_cast<void**>(&face))) && face;
}

// COM promises a stable pointer for IUnknown alone; other interface pointers of one object may
// differ. Both sides are therefore asked for IUnknown before comparing. A null on either side
// counts as different, even when both are null.
bool SameObject(IUnknown* a, IUnknown* b) {
  ATL::CComPtr<IUnknown> first, second;
  if (!a || !b) return false;
  if (FAILED(a->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&first)))) return false;
  if (FAILED(b->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&second)))) return false;
  return first == second;
}

// The path with its last entry taken off: the context a node's own entry is asked in.
BRxAbsPath ParentPath(BRxAbsPath path) {
  path.Pop();
  return path;
}

bool IsFolderEntry(BRxEntry* entry) { return dynamic_cast<IBRxFolderEntry*>(entry) != nullptr; }

_IQzPandeliUIPvtFactory* UIFactory() { return QzFileRefUtil::PandeliUIPvtFactory(); }

}  // namespace

// Free operations.

HRESULT GetNodeTarget(const CQzBrowserNode* node, BRxEntry** entry) {
  if (!entry) return E_INVALIDARG;
  *entry = nullptr;
  if (!node) return E_INVALIDARG;
  // The node's own entry is the last step of its path, so the path must hold at least one step.
  // The pointer handed out carries no added reference; callers use it at once and don't release
  // it.
  BRxEntry* target = EntryOf(node->PathEntries().back());
  QZ_RETURN_IF_NULL(target, E_FAIL);
  *entry = target;
  return S_OK;
}

HRESULT GetNodePath(const CQzBrowserNode* node, BRxAbsPath* path) {
  if (!node || !path) return E_INVALIDARG;
  // A node without a pane fails here. Callers that go on to use m_pane after a successful
  // GetNodePath, such as get_BrowserNodes and get_BrowserFolders, depend on this.
  CQzBrowserPane* pane = node->Pane();
  QZ_RETURN_IF_NULL(pane, E_FAIL);
  RSeFatTransactedRefBase arrangementRef;
  QZ_RETURN_IF_FAILED(pane->GetArrangement(&arrangementRef));
  // A missing arrangement is not an error: the path is then built with a null one. A step whose
  // entry can't be reached does fail the call, and since path is assigned after the loop, the
  // caller's value is untouched on failure.
  auto* arrangement = arrangementRef.IRef() ? dynamic_cast<BRxArrangement*>(arrangementRef.GetTarget()) : nullptr;
  std::vector<BRxEntry*> entries;
  for (const RSeFatTransactedRefBase& ref : node->PathEntries()) {
    BRxEntry* entry = EntryOf(ref);
    QZ_RETURN_IF_NULL(entry, E_FAIL);
    entries.push_back(entry);
  }
  *path = BRxAbsPath(arrangement, std::move(entries));
  return S_OK;
}

bool IsNodeTargetAlive(const CQzBrowserNode* node) {
  BRxEntry* entry = nullptr;
  if (FAILED(GetNodeTarget(node, &entry))) return false;
  const RSeFatTransactedRefBase& model = entry->ModelRef();
  // An entry without a model reference has nothing that could have gone away, so it counts as
  // alive.
  if (!model.IRef()) return true;
  try {
    // Resolve is called just to see whether it throws. The exception is the expected answer for a
    // lost model object, so it is marked handled and turned into false instead of reaching the
    // caller.
    model.Resolve();
  } catch (UTxException& failure) {
    failure.SetHandled();
    return false;
  }
  return true;
}

bool IsNodeValid(CQzBrowserNode* node) {
  if (!node || node->IsDeleted()) return false;
  if (!node->IsTopNode()) {
    ATL::CComPtr<IDispatch> parent;
    if (FAILED(node->get_Parent(&parent)) || !parent) return false;
    ATL::CComQIPtr<BrowserNode> parentNode(parent);
    if (!parentNode) return false;
    // The definition itself is not used. Asking for it makes the parent run IsNodeValid on itself,
    // so the check climbs one level at a time until the top node ends it. For a path A, B, C the
    // node C asks B, and B asks A.
    ATL::CComPtr<BrowserNodeDefinition> definition;
    if (FAILED(parentNode->get_BrowserNodeDefinition(&definition))) return false;
  }
  for (const RSeFatTransactedRefBase& ref : node->PathEntries())
    if (!EntryOf(ref)) return false;
  return true;
}

// The node.

CQzBrowserNode::CQzBrowserNode(const QzBrowserPathKey& path, CQzBrowserPane* pane)
    : XUnknown(nullptr), XObjectSupport(this), m_path(path), m_pane(pane) {
  // Registration lets FromUnknown recognise this object among arbitrary COM pointers; the
  // destructor must take it out again, or the registry would keep a dangling pointer.
  LiveNodes::Add(this);
}

CQzBrowserNode::~CQzBrowserNode() { LiveNodes::Remove(this); }

CQzBrowserNode* CQzBrowserNode::FromUnknown(IUnknown* object) { return LiveNodes::FromUnknown(object); }

HRESULT CQzBrowserNode::InternalQueryInterface(REFIID riid, void** ppv) {
  // The conversions are made here because each base class face can have its own address within the
  // object. BrowserNode and IDispatch share one pointer, as the first is derived from the second.
  BrowserNode* dispatch = this;
  _IQzObjectSupport* support = this;
  return QzFindFace(riid, ppv,
                    {{&IID_BrowserNode, dispatch}, {&IID_IDispatch, dispatch}, {&IID__IQzObjectSupport, support}});
}

ULONG CQzBrowserNode::TypeInfoId() {
  // The static is shared by all nodes and passed by reference, so the id can be kept between
  // calls; it starts at 0xFFFFFFFF.
  static ULONG cache = 0xFFFFFFFFu;
  return ApiTypeInfoId(IID_BrowserNode, cache);
}

void CQzBrowserNode::LeaveCache(CQzBrowserPane* pane) { pane->RemoveCachedNode(m_path); }

void CQzBrowserNode::_DoRef(bool adding) {
  // The lambda gives the shared helper this class's way out of the pane's cache, where the node is
  // filed under m_path. After Delete the pane passed here is null, since Delete has already
  // removed the cache entry itself.
  QzCachedDoRef(*this, adding, m_pane, [this](CQzBrowserPane* pane) { LeaveCache(pane); });
}

HRESULT CQzBrowserNode::get_Application(IDispatch** application) { return QzGetApplication(application); }

HRESULT CQzBrowserNode::get_Parent(IDispatch** parent) {
  QZ_CHECK_OUT(parent);
  QZ_RETURN_IF_NULL(m_pane, E_FAIL);
  if (IsTopNode()) return m_pane->ExternalQueryInterface(IID_IDispatch, reinterpret_cast<void**>(parent));
  // Dropping the last step gives the parent's key: for a path A, B, C it is A, B. A top node has
  // no step above it, which is why it answers with the pane instead.
  const QzBrowserPathKey above(m_path.begin(), m_path.end() - 1);
  return m_pane->GetOrCreateBrowserNode(above, IID_IDispatch, reinterpret_cast<void**>(parent));
}

HRESULT CQzBrowserNode::get_Type(ObjectTypeEnum* type) {
  QZ_RETURN_IF_NULL(type, E_INVALIDARG);
  *type = static_cast<ObjectTypeEnum>(kObjectType);
  return S_OK;
}

// The definition comes from the panes collection of the document that owns the entry, which need
// not be the document of this node's pane.
HRESULT CQzBrowserNode::get_BrowserNodeDefinition(BrowserNodeDefinition** definition) {
  QZ_CHECK_OUT(definition);
  // IsNodeValid on a child relies on this test: through it, asking a parent for its definition
  // also checks the parent and its ancestors.
  if (!m_pane || !IsNodeValid(this)) return E_FAIL;
  BRxEntry* entry = nullptr;
  QZ_RETURN_IF_FAILED(GetNodeTarget(this, &entry));
  RSeDatabase* database = RSe::DatabaseOf(entry);
  IUnknown* owner = database ? database->GetDocumentIUnknown() : nullptr;
  QZ_RETURN_IF_NULL(owner, E_FAIL);
  ATL::CComPtr<Document> document;
  if (FAILED(owner->QueryInterface(IID_Document, reinterpret_cast<void**>(&document))) || !document) return E_FAIL;
  ATL::CComPtr<BrowserPanes> panes;
  QZ_RETURN_IF_FAILED(document->get_BrowserPanes(&panes));
  CQzBrowserPanes* collection = CQzBrowserPanes::FromUnknown(panes);
  QZ_RETURN_IF_NULL(collection, E_FAIL);
  // An entry counts as native unless it is a BRxExternalEntry, the type that the child
  // enumerations treat as a client entry and number.
  const bool native = dynamic_cast<BRxExternalEntry*>(entry) == nullptr;
  return collection->QueryNodeDefinition(entry, native, IID_BrowserNodeDefinition,
                                         reinterpret_cast<void**>(definition));
}

HRESULT CQzBrowserNode::get_BrowserNodes(BrowserNodesEnumerator** nodes) {
  QZ_CHECK_OUT(nodes);
  if (!IsNodeValid(this)) return E_FAIL;
  return ApiBody("BrowserNode::BrowserNodes", [&]() -> HRESULT {
    BRxEntry* entry = nullptr;
    QZ_RETURN_IF_FAILED(GetNodeTarget(this, &entry));
    // Display names and children depend on where an entry stands in the tree, so the node's full
    // path is needed as context, not just its entry.
    BRxAbsPath path;
    QZ_RETURN_IF_FAILED(GetNodePath(this, &path));
    // The children are read once; making their nodes changes nothing of the tree.
    const std::vector<BRxEntry*> children = entry->Children(BRxContext(path));
    QzVariantEnumMap keys;
    QzBrowserNodeNumbers numbers;
    QzBrowserNodeNames names;
    QzBrowserNodeList items;
    for (BRxEntry* child : children) {
      if (!child) return E_FAIL;
      BRxAbsPath childPath = path;
      childPath.Push(child);
      const std::wstring name = BRxBrowserUtil::RemoveEntryNameAdditions(child, child->DisplayName(BRxContext(childPath)));
      const std::wstring address = QzFormat::PointerText(child);
      // Siblings may show the same name, so the entry's pointer text is added to keep their keys
      // apart. A key met a second time therefore means the same entry listed again, and it is
      // skipped.
      ATL::CComBSTR key(QzFormat::Format(L"{}:{}", {name, address}).c_str());
      if (keys.count(key)) continue;
      QzBrowserPathKey childKey = m_path;
      childKey.push_back(child->SelfRef());
      ATL::CComPtr<IDispatch> node;
      QZ_RETURN_IF_FAILED(m_pane->GetOrCreateBrowserNode(childKey, IID_BrowserNode, reinterpret_cast<void**>(&node)));
      if (auto* client = dynamic_cast<BRxExternalEntry*>(child)) {
        LONG number = 0;
        QZ_RETURN_IF_FAILED(ClientEntryNumber(client, &number));
        // try_emplace keeps the first node for a client number; a later child with the same number
        // is still added to keys and items.
        numbers.try_emplace(number, node);
      }
      // The first child with a name supplies the address, from which its full key, name:address,
      // can be put together again. Later children of that name don't replace it.
      names.try_emplace(name, address);
      items.push_back(node);
      keys.emplace(key, node);
    }
    return NewChildNodesEnumerator(keys, numbers, names, items, IID_BrowserNodesEnumerator,
                                   reinterpret_cast<void**>(nodes));
  });
}

HRESULT CQzBrowserNode::AddChildImpl(IDispatch* definition, IDispatch* before, bool flag, BrowserNode** node) {
  if (!IsNodeValid(this)) return E_FAIL;
  ATL::CComPtr<BrowserNodeDefinition> own;
  QZ_RETURN_IF_FAILED(get_BrowserNodeDefinition(&own));
  // A node can't take its own definition as a direct child. The test looks at this one level and
  // not at the ancestors further up. It compares identities, because the caller's pointer may be a
  // different interface of the same object.
  if (SameObject(own, definition)) return E_FAIL;
  // Children are added only under nodes of client definitions.
  if (Answers(own, IID_NativeBrowserNodeDefinitionObject)) return E_FAIL;
  return m_pane->AddChildNode(this, definition, before, flag, node);
}

HRESULT CQzBrowserNode::AddChild(IDispatch* definition, BrowserNode** node) {
  if (!definition || !node || !m_pane) return E_INVALIDARG;
  *node = nullptr;
  // There is no reference node for a plain add, so null is passed for it, with the flag fixed to
  // true. InsertChild shares the same implementation and supplies both values from its caller.
  return ApiBody("BrowserNode::AddChild", [&] { return AddChildImpl(definition, nullptr, true, node); });
}

HRESULT CQzBrowserNode::InsertChild(IDispatch* definition, BrowserNode* reference, VARIANT_BOOL before,
                                    BrowserNode** node) {
  if (!definition || !reference || !node || !m_pane) return E_INVALIDARG;
  *node = nullptr;
  return ApiBody("BrowserNode::InsertChild", [&]() -> HRESULT {
    // AddChildImpl repeats this test, but here it comes ahead of the look at the reference node,
    // so nothing is done with the reference when this node is no longer valid.
    if (!IsNodeValid(this)) return E_FAIL;
    // A node of this library: its path names the entry to insert before.
    if (!CQzBrowserNode::FromUnknown(reference)) return E_FAIL;
    // Any non-zero VARIANT_BOOL counts as true, so a caller passing 1 instead of VARIANT_TRUE gets
    // the same result.
    return AddChildImpl(definition, reference, before != VARIANT_FALSE, node);
  });
}

// The screen's side of a node.

HRESULT CQzBrowserNode::ScreenOperation(ScreenCall call, bool needsPane, VARIANT_BOOL* answer, bool value) {
  // Common path of the screen calls: check the node, find the UI factory, scene and native pane,
  // build the path, then dispatch. A null pane ends in E_FAIL even when needsPane is false,
  // because the scene is found through the pane; the flag just makes the failure come before the
  // validity check.
  if (needsPane && !m_pane) return E_FAIL;
  if (!IsNodeValid(this)) return E_FAIL;
  // The answer is set to false before the steps that may fail or stop early, so the caller reads a
  // defined value from here on.
  if (answer) *answer = VARIANT_FALSE;
  _IQzPandeliUIPvtFactory* ui = UIFactory();
  QZ_RETURN_IF_NULL(ui, E_FAIL);
  CQzBrowserPanes* panes = m_pane ? m_pane->Owner() : nullptr;
  FWxSceneDoc* scene = panes ? panes->GetSceneDoc() : nullptr;
  QZ_RETURN_IF_NULL(scene, E_FAIL);
  const ULONGLONG handle = m_pane->GetNativePane();
  // A pane without a native counterpart has nothing on screen to act on. That is a success, not an
  // error: select or expand does nothing, and the two queries answer false.
  if (!handle) return S_OK;
  BRxAbsPath path;
  QZ_RETURN_IF_FAILED(GetNodePath(this, &path));
  bool flag = false;
  switch (call) {
    case ScreenCall::Select: return ui->SelectNode(scene, handle, path);
    case ScreenCall::EnsureVisible: return ui->EnsureNodeVisible(scene, handle, path);
    case ScreenCall::Preselect: return ui->PreselectNode(scene, handle, path);
    case ScreenCall::Highlight: return ui->HighlightNode(scene, handle, path);
    case ScreenCall::SetExpanded: {
      RSeFatTransactedRefBase ref;
      // The UI call also wants to know whether the arrangement is marked for a rebuild
      // modification. A missing arrangement counts as not marked.
      QZ_RETURN_IF_FAILED(m_pane->GetArrangement(&ref));
      auto* arrangement = ref.IRef() ? dynamic_cast<BRxArrangement*>(ref.GetTarget()) : nullptr;
      return ui->SetNodeExpanded(scene, handle, path, value, arrangement && arrangement->IsToRebuildModification());
    }
    case ScreenCall::GetExpanded:
    case ScreenCall::GetSelected: {
      const HRESULT hr = call == ScreenCall::GetExpanded ? ui->GetNodeExpanded(scene, handle, path, &flag)
                                                          : ui->GetNodeSelected(scene, handle, path, &flag);
      // The answer pointer is used without a test here, so callers passing GetExpanded or
      // GetSelected must supply one; get_Expanded and get_Selected refuse null beforehand.
      if (SUCCEEDED(hr) && flag) *answer = VARIANT_TRUE;
      return hr;
    }
  }
  return E_FAIL;
}

HRESULT CQzBrowserNode::DoSelect() { return ScreenOperation(ScreenCall::Select, false, nullptr, false); }

HRESULT CQzBrowserNode::get_Expanded(VARIANT_BOOL* expanded) {
  QZ_RETURN_IF_NULL(expanded, E_INVALIDARG);
  return ScreenOperation(ScreenCall::GetExpanded, false, expanded, false);
}

HRESULT CQzBrowserNode::put_Expanded(VARIANT_BOOL expanded) {
  return ScreenOperation(ScreenCall::SetExpanded, false, nullptr, expanded != VARIANT_FALSE);
}

HRESULT CQzBrowserNode::EnsureVisible() { return ScreenOperation(ScreenCall::EnsureVisible, true, nullptr, false); }

HRESULT CQzBrowserNode::DoPreselect() { return ScreenOperation(ScreenCall::Preselect, true, nullptr, false); }

HRESULT CQzBrowserNode::get_Selected(VARIANT_BOOL* selected) {
  QZ_RETURN_IF_NULL(selected, E_INVALIDARG);
  return ScreenOperation(ScreenCall::GetSelected, false, selected, false);
}

HRESULT CQzBrowserNode::DoHighlight() { return ScreenOperation(ScreenCall::Highlight, true, nullptr, false); }

// Visibility: a node reads hidden when any ancestor is; a change is made in the context of the
// parent path only, so another pane showing the entry keeps its own.

HRESULT CQzBrowserNode::get_Visible(VARIANT_BOOL* visible) {
  QZ_RETURN_IF_NULL(visible, E_INVALIDARG);
  *visible = VARIANT_FALSE;
  if (!IsNodeValid(this)) return E_FAIL;
  // The question goes up through the parent's own get_Visible, which asks its parent in turn. The
  // first hidden ancestor ends the climb with S_OK and false, since being hidden is an answer and
  // not a failure.
  if (!IsTopNode()) {
    ATL::CComPtr<IDispatch> parent;
    QZ_RETURN_IF_FAILED(get_Parent(&parent));
    ATL::CComQIPtr<BrowserNode> parentNode(parent);
    if (!parentNode) return S_OK;
    VARIANT_BOOL parentVisible = VARIANT_FALSE;
    QZ_RETURN_IF_FAILED(parentNode->get_Visible(&parentVisible));
    if (!parentVisible) return S_OK;
  }
  BRxAbsPath path;
  QZ_RETURN_IF_FAILED(GetNodePath(this, &path));
  BRxEntry* entry = nullptr;
  QZ_RETURN_IF_FAILED(GetNodeTarget(this, &entry));
  // The node's entry is asked in the context it was given by put_Visible, the path without its
  // last step. Using the full path here would look up a different context from the one written.
  const BRxContext context(ParentPath(path));
  *visible = ToVariantBool(entry->GetVisibility(context) && entry->IsDisplayed(context));
  return S_OK;
}

HRESULT CQzBrowserNode::put_Visible(VARIANT_BOOL visible) {
  if (!m_pane || !IsNodeValid(this)) return E_FAIL;
  // The change is stored under the parent's path, and a top node has no parent entry to store it
  // under.
  if (IsTopNode()) return E_FAIL;
  BRxAbsPath path;
  QZ_RETURN_IF_FAILED(GetNodePath(this, &path));
  BRxEntry* entry = nullptr;
  QZ_RETURN_IF_FAILED(GetNodeTarget(this, &entry));
  entry->SetVisibility(BRxContext(ParentPath(path)), visible != VARIANT_FALSE);
  RSeFatTransactedRefBase ref;
  QZ_RETURN_IF_FAILED(m_pane->GetArrangement(&ref));
  // The full rebuild is requested before UpdateViews, so the arrangement is already marked when
  // the views are refreshed. Without an arrangement the views are still updated.
  if (auto* arrangement = ref.IRef() ? dynamic_cast<BRxArrangement*>(ref.GetTarget()) : nullptr)
    arrangement->SetFullRebuild();
  CQzBrowserPanes* panes = m_pane->Owner();
  FWxSceneDoc* scene = panes ? panes->GetSceneDoc() : nullptr;
  QZ_RETURN_IF_NULL(scene, E_FAIL);
  scene->UpdateViews();
  return S_OK;
}

// Each name in the context of its parent's path, with its additions, joined by ":".
HRESULT CQzBrowserNode::get_FullPath(BSTR* path) {
  QZ_CHECK_OUT(path);
  if (!IsNodeValid(this) || !IsNodeTargetAlive(this)) return E_FAIL;
  return ApiBody("BrowserNode::FullPath", [&]() -> HRESULT {
    BRxEntry* first = EntryOf(m_path.front());
    QZ_RETURN_IF_NULL(first, E_FAIL);
    QZ_RETURN_IF_NULL(m_pane, E_FAIL);
    RSeFatTransactedRefBase arrangementRef;
    QZ_RETURN_IF_FAILED(m_pane->GetArrangement(&arrangementRef));
    auto* arrangement = arrangementRef.IRef() ? dynamic_cast<BRxArrangement*>(arrangementRef.GetTarget()) : nullptr;
    // The top entry has no parent path, so its name is read in a context holding the entry itself.
    // From then on running holds the steps above the one being named.
    BRxAbsPath running(arrangement, {first});
    std::wstring text = first->DisplayName(BRxContext(running));
    for (size_t at = 1; at < m_path.size(); ++at) {
      BRxEntry* entry = EntryOf(m_path[at]);
      QZ_RETURN_IF_NULL(entry, E_FAIL);
      text += QzFormat::Format(L":{}", {entry->DisplayName(BRxContext(running))});
      // The push comes after the name is read, so that the name is asked in the parent's context.
      // For entries named A, B and C, B is read under A and C under A, B, giving A:B:C.
      running.Push(entry);
    }
    return QzHandOutText(text, path);
  });
}

HRESULT CQzBrowserNode::Delete() {
  if (IsTopNode() || !IsNodeValid(this) || !m_pane) return E_FAIL;
  // Starting from true means the deletion goes ahead just when the pane explicitly reports that it
  // is not built in.
  VARIANT_BOOL builtIn = VARIANT_TRUE;
  if (FAILED(m_pane->get_BuiltIn(&builtIn)) || builtIn) return E_FAIL;
  // The parent's entry is the second-last step, at index 1 for a path of three. The step exists
  // because top nodes were turned away above.
  BRxEntry* parent = EntryOf(m_path[m_path.size() - 2]);
  QZ_RETURN_IF_NULL(parent, E_FAIL);
  BRxEntry* entry = nullptr;
  QZ_RETURN_IF_FAILED(GetNodeTarget(this, &entry));
  if (!parent->RemoveChild(entry)) return E_FAIL;
  // Set after the entry has left the tree, so a refused removal leaves the node usable.
  m_deleted = true;
  // The node leaves its pane now; the pane is kept alive until the node has left.
  ATL::CComPtr<IUnknown> pane(m_pane->ControllingUnknown());
  // Removing the node from the cache may drop its last other reference. This one keeps the object,
  // and the m_path passed to the pane, alive until the method returns.
  ATL::CComPtr<IUnknown> self(ControllingUnknown());
  // The count must be read before the cache lets go. A count of 3 means cache, self and one
  // outside holder, so the pane reference is given back below; a count of 2 means no outside
  // holder and nothing to give back.
  const bool holdingPane = PrivateRefCount() > 2;  // besides the cache and the self reference above
  // m_pane is cleared before the cache entry goes, so reference changes from here on reach _DoRef
  // with a null pane and can't start a second removal.
  CQzBrowserPane* leaving = std::exchange(m_pane, nullptr);
  leaving->RemoveCachedNode(m_path);
  if (holdingPane) leaving->ExternalRelease();
  return S_OK;
}

// The nodes below this one that show a definition's entry, one per path of the entry.
HRESULT CQzBrowserNode::get_AllReferencedNodes(IDispatch* definition, BrowserNodesEnumerator** nodes) {
  if (!definition || !nodes) return E_INVALIDARG;
  QZ_RETURN_IF_NULL(m_pane, E_FAIL);
  *nodes = nullptr;
  CQzBrowserNodeDefinition* shared = CQzBrowserNodeDefinition::FromUnknown(definition);
  QZ_RETURN_IF_NULL(shared, E_INVALIDARG);
  BRxEntry* entry = shared->Entry();
  QZ_RETURN_IF_NULL(entry, E_FAIL);
  return ApiBody("BrowserNode::AllReferencedNodes", [&]() -> HRESULT {
    std::vector<BRxAbsPath> paths;
    // The paths are collected for the entry as a whole, wherever it occurs; the loop then keeps
    // those that start with this node's path and go on beyond it. For a node at A, B, a path A, B,
    // C is kept and A, D, C is skipped.
    entry->BuildPaths(paths);
    BRxAbsPath own;
    QZ_RETURN_IF_FAILED(GetNodePath(this, &own));
    QzVariantEnumMap keys;
    QzBrowserNodeNumbers numbers;
    QzBrowserNodeList items;
    for (const BRxAbsPath& path : paths) {
      if (!own.IsOnlyStartOf(path)) continue;
      QzBrowserPathKey key;
      // The path of entries is turned back into the reference key by which the pane files its
      // nodes, so an existing node is found again instead of being duplicated.
      for (BRxEntry* step : path.Entries()) {
        if (!step) return E_FAIL;
        key.push_back(step->SelfRef());
      }
      ATL::CComPtr<BrowserNode> node;
      QZ_RETURN_IF_FAILED(m_pane->GetOrCreateBrowserNode(key, IID_BrowserNode, reinterpret_cast<void**>(&node)));
      ATL::CComBSTR fullName;
      QZ_RETURN_IF_FAILED(node->get_FullPath(&fullName));
      BRxEntry* last = path.Entry();
      QZ_RETURN_IF_NULL(last, E_FAIL);
      // Every node here shows the same entry: only the first is numbered.
      if (auto* client = dynamic_cast<BRxExternalEntry*>(last); client && numbers.empty()) {
        LONG number = 0;
        QZ_RETURN_IF_FAILED(ClientEntryNumber(client, &number));
        numbers.emplace(number, node);
      }
      items.emplace_back(node);
      // The full path text is the key here, so two nodes with the same text can't both be held. A
      // clash fails the whole call rather than silently dropping a node.
      if (!keys.emplace(fullName, ATL::CComPtr<IDispatch>(node)).second) return E_FAIL;
    }
    return NewRefNodesEnumerator(keys, numbers, QzBrowserNodeNames(), items, IID_BrowserNodesEnumerator,
                                 reinterpret_cast<void**>(nodes));
  });
}

// Adjustor precedence: the override bit in the parent path's context, and for a put the same
// for the whole subtree below, depth-first.

namespace {

HRESULT ApplyAdjustorPrecedence(const BRxAbsPath& path, bool set, size_t depth = 0) {
  BRxEntry* entry = path.Entry();
  QZ_RETURN_IF_NULL(entry, E_FAIL);
  // The tree's own reader bounds its depth; a deeper one here is a tree made some other way.
  if (depth > 256) return E_FAIL;
  // Children are read and changed in the context of the path down to their parent, matching
  // put_AdjustorPrecedenceOverride, which uses the parent path for the node itself.
  const BRxContext context(path);
  const std::vector<BRxEntry*> children = entry->Children(context);
  for (BRxEntry* child : children) {
    QZ_RETURN_IF_NULL(child, E_FAIL);
    const uint16_t mask = child->GetAdjustorPrecedence(context);
    // Only the override bit changes and the other bits of the mask are kept: setting turns 1 into
    // 5, clearing turns 5 back into 1.
    child->SetAdjustorPrecedence(context, set ? mask | kPrecedenceOverride : mask & ~kPrecedenceOverride);
    BRxAbsPath below = path;
    below.Push(child);
    // The starting node has depth 0 and each level adds one, so depth 256 is still handled and 257
    // fails. The first failure below stops the walk.
    QZ_RETURN_IF_FAILED(ApplyAdjustorPrecedence(below, set, depth + 1));
  }
  return S_OK;
}

}  // namespace

HRESULT CQzBrowserNode::get_AdjustorPrecedenceOverride(VARIANT_BOOL* override_) {
  // The masked value is 4 or 0; going through bool turns it into VARIANT_TRUE or VARIANT_FALSE, so
  // callers comparing with VARIANT_TRUE get the right result.
  QZ_CHECK_OUT(override_);
  BRxEntry* entry = nullptr;
  QZ_RETURN_IF_FAILED(GetNodeTarget(this, &entry));
  BRxAbsPath path;
  QZ_RETURN_IF_FAILED(GetNodePath(this, &path));
  *override_ = ToVariantBool(entry->GetAdjustorPrecedence(BRxContext(ParentPath(path))) & kPrecedenceOverride);
  return S_OK;
}

HRESULT CQzBrowserNode::put_AdjustorPrecedenceOverride(VARIANT_BOOL override_) {
  BRxEntry* entry = nullptr;
  QZ_RETURN_IF_FAILED(GetNodeTarget(this, &entry));
  BRxAbsPath path;
  QZ_RETURN_IF_FAILED(GetNodePath(this, &path));
  const bool set = override_ != VARIANT_FALSE;
  // The node's own bit is changed here because the recursion starts with its children. The
  // recursion gets the full path, as that is the context those children are stored under.
  const BRxContext context(ParentPath(path));
  const uint16_t mask = entry->GetAdjustorPrecedence(context);
  entry->SetAdjustorPrecedence(context, set ? mask | kPrecedenceOverride : mask & ~kPrecedenceOverride);
  return ApiBody("BrowserNode::AdjustorPrecedenceOverride", [&] { return ApplyAdjustorPrecedence(path, set); });
}

// The API object the node's entry shows: a folder entry's folder; else what the document, then
// its browser service, then the native definition answer; a client entry or an entry without
// model object none.
HRESULT CQzBrowserNode::get_NativeObject(IDispatch** object) {
  QZ_CHECK_OUT(object);
  if (!IsNodeTargetAlive(this) || !m_pane || !m_pane->Owner()) return E_FAIL;
  return ApiBody("BrowserNode::NativeObject", [&]() -> HRESULT {
    BRxEntry* entry = nullptr;
    QZ_RETURN_IF_FAILED(GetNodeTarget(this, &entry));
    FWxSceneDoc* scene = SVxDocUtil::DocumentOf(RSe::DatabaseOf(entry));
    IUnknown* controlling = scene ? scene->GetControllingUnknown() : nullptr;
    QZ_RETURN_IF_NULL(controlling, E_FAIL);
    ATL::CComPtr<_IQzTalmarisDocumentSupport> document;
    if (FAILED(controlling->QueryInterface(IID__IQzTalmarisDocumentSupport, reinterpret_cast<void**>(&document))) ||
        !document)
      return E_FAIL;
    // Folders are answered before the model reference is tested, so a folder entry gives its
    // folder object even if it has no model object.
    if (IsFolderEntry(entry))
      return m_pane->GetOrCreateBrowserFolder(m_path, IID_IDispatch, reinterpret_cast<void**>(object));
    // Success with a null object is the answer here, so callers must test the pointer as well as
    // the result.
    if (!entry->ModelRef().IRef() || dynamic_cast<BRxExternalEntry*>(entry)) return S_OK;
    bool answered = false;
    ATL::CComPtr<IDispatch> answer;
    QZ_RETURN_IF_FAILED(document->BrowserEntryNativeObject(entry, &answered, &answer));
    // The document reports separately whether it answered, so a null object from it can be a final
    // answer. The browser service is asked just when the document leaves the question open.
    if (answered) {
      *object = answer.Detach();
      return S_OK;
    }
    BRxAbsPath path;
    QZ_RETURN_IF_FAILED(GetNodePath(this, &path));
    ATL::CComPtr<_IQzBrowserService> service;
    QZ_RETURN_IF_FAILED(m_pane->Owner()->GetDocumentBrowserSupport(&service));
    QZ_RETURN_IF_NULL(service, E_FAIL);
    // CComPtr expects to be empty when its address is taken, so whatever the document call left
    // behind is released before the pointer is used again.
    answer.Release();
    if (SUCCEEDED(service->GetEntryNativeObject(entry, path, &answer))) {
      *object = answer.Detach();
      return S_OK;
    }
    // Last resort: a failure of the browser service is not passed on, but leads to the node's
    // definition, which must offer the native interface or the call fails.
    ATL::CComPtr<BrowserNodeDefinition> definition;
    QZ_RETURN_IF_FAILED(get_BrowserNodeDefinition(&definition));
    ATL::CComQIPtr<NativeBrowserNodeDefinitionObject> native(definition);
    QZ_RETURN_IF_NULL(native, E_FAIL);
    return native->get_NativeObject(object);
  });
}

// The user folders directly below the node, in child order; the first folder of a name is the
// one found by that name.
HRESULT CQzBrowserNode::get_BrowserFolders(BrowserFoldersEnumerator** folders) {
  QZ_CHECK_OUT(folders);
  if (!IsNodeValid(this)) return E_FAIL;
  return ApiBody("BrowserNode::BrowserFolders", [&]() -> HRESULT {
    BRxEntry* entry = nullptr;
    QZ_RETURN_IF_FAILED(GetNodeTarget(this, &entry));
    BRxAbsPath path;
    QZ_RETURN_IF_FAILED(GetNodePath(this, &path));
    const std::vector<BRxEntry*> children = entry->Children(BRxContext(path));
    QzVariantEnumMap names;
    QzBrowserFolderList list;
    for (BRxEntry* child : children) {
      QZ_RETURN_IF_NULL(child, E_FAIL);
      // Children that are not user folders are passed over, but a null child fails the call,
      // because the list would otherwise be silently incomplete.
      if (!IsUserFolderEntry(child->SelfRef())) continue;
      BRxAbsPath childPath = path;
      childPath.Push(child);
      ATL::CComBSTR name(child->DisplayName(BRxContext(childPath)).c_str());
      QzBrowserPathKey key = m_path;
      key.push_back(child->SelfRef());
      ATL::CComPtr<IDispatch> folder;
      QZ_RETURN_IF_FAILED(m_pane->GetOrCreateBrowserFolder(key, IID_BrowserFolder, reinterpret_cast<void**>(&folder)));
      list.emplace_back(folder);
      // The list takes every user folder while the map keeps the first of a name. With folders X,
      // Y, X the list has three entries and the name X finds the first.
      names.try_emplace(name, folder);
    }
    return NewBrowserFoldersEnumerator(names, list, IID_BrowserFoldersEnumerator, reinterpret_cast<void**>(folders));
  });
}

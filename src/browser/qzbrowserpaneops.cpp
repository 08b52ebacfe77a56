// The pane's folder and node operations: adding browser folders (around given nodes, after the last
// child, or as a part's feature user folder), the node that shows an object, reordering runs of
// sibling nodes and the document's browser operation. The pane changes nothing itself: folders come
// from framework requests the document runs, moves from the document's browser service or a
// drawing request; the pane gathers the arguments and hands out the result through its caches.
#include <atlcomcli.h>

#include <utility>
#include <vector>

#include "amxpathutil.h"
#include "apiobject.h"
#include "apiresult.h"
#include "brxdocmanager.h"
#include "fwxscenedoc.h"
#include "ifxbrowserutil.h"
#include "ifxdrawopen.h"
#include "ifxflatpatternutil.h"
#include "qzbrowsernode.h"
#include "qzbrowserpane.h"
#include "qzbrowserpanes.h"
#include "qzbrowserservice.h"
#include "qzfilerefutil.h"
#include "qzmodelfactories.h"
#include "qznamevaluemap.h"
#include "qzpartrepid.h"
#include "qzprivateinterfaces.h"
#include "rdxnodeset.h"
#include "rdxoccurrencepath.h"
#include "smartptr.h"
#include "svxdocutil.h"
#include "ucxbrxfolderrequest.h"
#include "ucxreorderutil.h"

namespace {

// Document kinds as numbers, compared both with what GetDocType reports for the pane's document
// and with GetTypeCode of the scene document that owns the entries being moved.
constexpr int kPart = 12290;
constexpr int kAssembly = 12291;
constexpr int kDrawing = 12292;

// Tests for an interface by asking for it and dropping the obtained reference at return, so the
// caller's counts stay as they were. A null object, or a success that hands back no pointer,
// counts as no.
bool Answers(IUnknown* object, REFIID riid) {
  ATL::CComPtr<IUnknown> face;
  return object && SUCCEEDED(object->QueryInterface(riid, reinterpret_cast<void**>(&face))) && face;
}

// The node's path as the references a cache key holds.
QzBrowserPathKey KeyOf(const BRxAbsPath& path) {
  // A null entry becomes an empty reference instead of being left out, so the key has as many
  // elements as the path: entries A, null, C give A, empty, C.
  QzBrowserPathKey key;
  key.reserve(path.Entries().size());
  for (BRxEntry* entry : path.Entries()) key.push_back(entry ? entry->SelfRef() : RSeFatTransactedRefBase());
  return key;
}

// A node argument of this library: it must answer BrowserNode and be one of ours.
CQzBrowserNode* NodeOf(IUnknown* object) {
  return Answers(object, IID_BrowserNode) ? CQzBrowserNode::FromUnknown(object) : nullptr;
}

// The collection's elements through its IEnumUnknown, from the start. E_FAIL when the object is no
// object collection or gives no enumerator.
HRESULT EnumeratorOf(IDispatch* collection, ATL::CComPtr<IEnumUnknown>& elements) {
  if (!Answers(collection, IID_ObjectCollection) ||
      FAILED(collection->QueryInterface(IID_IEnumUnknown, reinterpret_cast<void**>(&elements))) || !elements)
    return E_FAIL;
  // The result of Reset is the result of the whole function, so an enumerator that cannot be
  // rewound is reported before a caller reads from it.
  return elements->Reset();
}

// The object a database object reference names; null for an address that is none.
RSeFatTransactedRefBase ReferenceOf(const void* native) {
  // The address is looked up among the live database objects rather than cast, so callers test
  // IRef() on the result before they search with it.
  const RSeObject* object = RSeDatabase::LiveObjectAt(native);
  return object ? RSeFatTransactedRefBase(object) : RSeFatTransactedRefBase();
}

// Can be null. The callers test for that and then leave out the step that needs the UI.
_IQzPandeliUIPvtFactory* UIFactory() { return QzFileRefUtil::PandeliUIPvtFactory(); }

}  // namespace

// Node lookups.

HRESULT CQzBrowserPane::GetNodeEntry(IUnknown* node, BRxEntry** entry) {
  // Both checks come before the output is cleared, so a bad argument or a node of another library
  // leaves *entry as it was. Callers here therefore start their entry at null.
  if (!node || !entry) return E_INVALIDARG;
  const CQzBrowserNode* object = CQzBrowserNode::FromUnknown(node);
  QZ_RETURN_IF_NULL(object, E_FAIL);
  *entry = nullptr;
  const HRESULT hr = GetNodeTarget(object, entry);
  // The entry decides, not the result of GetNodeTarget: a failure that still delivered an entry
  // counts as success, and a success without one becomes E_FAIL. Callers may use the entry after
  // any success without testing it.
  return *entry ? S_OK : (FAILED(hr) ? hr : E_FAIL);
}

// Goes from the node to its browser entry through GetNodeEntry, then over the entry's model
// reference to the RDxNode behind it. A node that has an entry but no model object fails here,
// though GetNodeEntry accepts it.
HRESULT CQzBrowserPane::GetNodeModelObject(IUnknown* node, RDxNode** model) {
  if (!node || !model) return E_INVALIDARG;
  *model = nullptr;
  QZ_RETURN_IF_NULL(CQzBrowserNode::FromUnknown(node), E_FAIL);
  BRxEntry* entry = nullptr;
  QZ_RETURN_IF_FAILED(GetNodeEntry(node, &entry));
  if (!entry->ModelRef().IRef()) return E_FAIL;
  *model = dynamic_cast<RDxNode*>(entry->ModelRef().GetTarget());
  // A target of another class comes out of the dynamic_cast as null, so it fails in the same way
  // as no target.
  return *model ? S_OK : E_FAIL;
}

// Adding folders.

HRESULT CQzBrowserPane::AddBrowserFolder(BSTR name, VARIANT nodes, IDispatch** folder) {
  // Builds one of two folder requests, lets the document run it and then finds the folder object
  // through the path the request reports. Arguments are checked while the request is being built,
  // so a bad node in the middle of the collection fails the call before the document has been
  // asked for any change.
  return ApiBody("BrowserPane::AddBrowserFolder", [&]() -> HRESULT {
    // A null output does not stop the folder from being made; handing it out then fails.
    if (folder) *folder = nullptr;
    _IQzTalmarisDocumentSupport* document = m_owner ? m_owner->Document() : nullptr;
    QZ_RETURN_IF_NULL(document, E_FAIL);
    int type = 0;
    if (FAILED(document->GetDocType(&type)) || (type != kPart && type != kAssembly && type != kDrawing)) return E_FAIL;
    ATL::CComPtr<IDispatch> top;
    QZ_RETURN_IF_FAILED(get_TopNode(&top));
    const CQzBrowserNode* topNode = CQzBrowserNode::FromUnknown(top);
    QZ_RETURN_IF_NULL(topNode, E_FAIL);
    // Starts as the path of the top node. It stays that for an assembly and for a call without
    // nodes; for a part or a drawing the loop below replaces it.
    BRxAbsPath parent;
    QZ_RETURN_IF_FAILED(GetNodePath(topNode, &parent));
    // The length comes from the BSTR, so a NUL inside the name does not cut it short, and a null
    // name becomes an empty one.
    const std::wstring text = name ? std::wstring(name, SysStringLen(name)) : std::wstring();

    SmartPtr<FWxChangeRequest> request;
    UCxBRxFolderRequest* folderRequest = nullptr;
    if (!QzIsMissingArgument(nodes)) {
      ATL::CComVariant given;
      // The conversion also accepts a by-reference or otherwise wrapped object. The CComVariant
      // owns the resulting reference and frees it on each return below.
      QZ_RETURN_IF_FAILED(VariantChangeType(&given, &nodes, 0, VT_DISPATCH));
      ATL::CComPtr<IEnumUnknown> elements;
      QZ_RETURN_IF_FAILED(EnumeratorOf(given.pdispVal, elements));
      FWxSceneDoc* scene = nullptr;
      if (FAILED(document->GetSceneDoc(&scene)) || !scene) return E_FAIL;
      std::vector<RSeFatTransactedRefBase> entries;
      for (;;) {
        // Declared inside the loop because Next overwrites the pointer: a fresh CComPtr each round
        // releases the previous element first. Any result other than S_OK ends the list, an error
        // as well as the plain end.
        ATL::CComPtr<IUnknown> element;
        if (elements->Next(1, &element, nullptr) != S_OK) break;
        if (!Answers(element, IID_BrowserNode)) return E_INVALIDARG;
        BRxEntry* entry = nullptr;
        if (FAILED(GetNodeEntry(element, &entry))) return E_FAIL;
        const CQzBrowserNode* node = CQzBrowserNode::FromUnknown(element);
        QZ_RETURN_IF_NULL(node, E_FAIL);
        BRxAbsPath path;
        QZ_RETURN_IF_FAILED(GetNodePath(node, &path));
        // Outside parts a node the document cannot reorder cannot go into a folder either.
        if (type != kPart && !UCxReorderUtil::GetReorderHandler(scene, {path})) return E_FAIL;
        // The first node alone sets the parent: its path without the last step, so top, A, B gives
        // top, A. Later nodes are not compared with it here. In an assembly the parent remains the
        // top node wherever the nodes are.
        if (entries.empty() && type != kAssembly) {
          parent = path;
          parent.Pop();
        }
        // Entries are collected in the order of the collection, and a node given twice is entered
        // twice.
        entries.push_back(entry->SelfRef());
      }
      // An empty collection makes no request here and is treated below as if no nodes had been
      // given.
      if (!entries.empty()) {
        folderRequest = new (std::nothrow) UCxBRxFolderRequest(parent, std::move(entries), text, true);
        QZ_RETURN_IF_NULL(folderRequest, E_OUTOFMEMORY);
      }
    }
    if (!folderRequest) {
      // A drawing has no variant without nodes: a missing or empty collection fails instead of
      // giving an empty folder.
      if (type == kDrawing) return E_FAIL;
      const std::vector<BRxEntry*> children = BRxBrowserUtil::GetBrowserChildren(parent, 0);
      // The new folder goes behind the last child. With no children there is nothing to follow,
      // and the request gets a null entry.
      BRxEntry* after = children.empty() ? nullptr : children.back();
      folderRequest = new (std::nothrow) UCxBRxFolderRequest(parent, after, false, text, true);
      QZ_RETURN_IF_NULL(folderRequest, E_OUTOFMEMORY);
    }
    // The pane's own reference, given back on every way out.
    request = SmartPtr<FWxChangeRequest>::Adopt(folderRequest);
    QZ_RETURN_IF_FAILED(document->ProcessChangeRequest(request, true, false, false, false, nullptr));
    // The path exists after the request has run, hence the order. The raw pointer is still valid
    // because the smart pointer above holds the request until the lambda ends.
    return GetOrCreateBrowserFolder(KeyOf(folderRequest->GetNewFolderPath()), IID_BrowserFolder,
                                    reinterpret_cast<void**>(folder));
  });
}

HRESULT CQzBrowserPane::AddBrowserFolderWithOptions(BSTR name, VARIANT options, IDispatch** folder) {
  // Unpacks the options and passes them to one of the two folder methods. Without options it does
  // the same as AddBrowserFolder without nodes.
  return ApiBody("BrowserPane::AddBrowserFolderWithOptions", [&]() -> HRESULT {
    if (folder) *folder = nullptr;
    _IQzTalmarisDocumentSupport* document = m_owner ? m_owner->Document() : nullptr;
    QZ_RETURN_IF_NULL(document, E_FAIL);
    int type = 0;
    if (FAILED(document->GetDocType(&type))) return E_FAIL;
    bool featureFolder = false;
    ATL::CComVariant nodes;
    // An error variant with DISP_E_PARAMNOTFOUND is Automation's form for an omitted optional
    // argument. With this start value the called method sees absent nodes just as if its own
    // caller had left them out.
    nodes.vt = VT_ERROR;
    nodes.scode = DISP_E_PARAMNOTFOUND;
    if (!QzIsMissingArgument(options)) {
      ATL::CComPtr<NameValueMap> map;
      if (FAILED(QzNameValueMapUtil::MapFromVariant(options, &map))) return E_INVALIDARG;
      // Keys are only compared; a value of another kind counts as not given.
      QzNameValueMapUtil::GetValue(map, L"PartFeatureFolder", featureFolder);
      ATL::CComPtr<IUnknown> given;
      // A missing or null value is passed over, while an object that is no ObjectCollection is an
      // error, so a wrong collection is not silently turned into an empty folder.
      if (SUCCEEDED(QzNameValueMapUtil::GetValue(map, L"BrowserNodes", given)) && given) {
        ATL::CComPtr<ObjectCollection> collection;
        if (FAILED(given->QueryInterface(IID_ObjectCollection, reinterpret_cast<void**>(&collection))) || !collection)
          return E_INVALIDARG;
        // The assignment replaces the error marker by an object variant with its own reference, so
        // the collection outlives the smart pointers of this block.
        nodes = static_cast<IDispatch*>(collection);
      }
    }
    // The nodes mean different things on the two ways: the feature folder takes the model objects
    // behind them, the browser folder their entries.
    return featureFolder ? AddPartFeatureFolder(name, nodes, folder) : AddBrowserFolder(name, nodes, folder);
  });
}

HRESULT CQzBrowserPane::AddPartFeatureFolder(BSTR name, const VARIANT& nodes, IDispatch** folder) {
  // Works on model objects where AddBrowserFolder works on browser entries. Given nodes are put
  // into a user folder by one request; without any, another request creates an empty one. Both
  // ways meet in the reference to the made folder, whose browser entry is then looked up to build
  // the cache key.
  _IQzTalmarisDocumentSupport* document = m_owner ? m_owner->Document() : nullptr;
  QZ_RETURN_IF_NULL(document, E_FAIL);
  int type = 0;
  if (FAILED(document->GetDocType(&type)) || type != kPart) return E_FAIL;
  const std::wstring text = name ? std::wstring(name, SysStringLen(name)) : std::wstring();
  RDxNodeSet set;
  if (!QzIsMissingArgument(nodes)) {
    ATL::CComVariant given;
    if (FAILED(VariantChangeType(&given, const_cast<VARIANT*>(&nodes), 0, VT_DISPATCH))) return E_INVALIDARG;
    if (!Answers(given.pdispVal, IID_ObjectCollection)) return E_INVALIDARG;
    ATL::CComPtr<IEnumUnknown> elements;
    QZ_RETURN_IF_FAILED(EnumeratorOf(given.pdispVal, elements));
    for (;;) {
      ATL::CComPtr<IUnknown> element;
      if (elements->Next(1, &element, nullptr) != S_OK) break;
      if (!Answers(element, IID_BrowserNode)) return E_INVALIDARG;
      BRxEntry* entry = nullptr;
      if (FAILED(GetNodeEntry(element, &entry))) return E_FAIL;
      const RDxNode* model = entry->ModelRef().IRef() ? dynamic_cast<RDxNode*>(entry->ModelRef().GetTarget()) : nullptr;
      // One node without a model object rejects the whole call. No request has run yet, so none of
      // the earlier nodes has been moved.
      QZ_RETURN_IF_NULL(model, E_INVALIDARG);
      set.Add(model);
    }
  }
  RSeFatTransactedRefBase made;
  if (!set.IsEmpty()) {
    PMxAddToUserFolderRequest request(set, text);
    QZ_RETURN_IF_FAILED(document->ProcessChangeRequest(request, true, false, false, false, nullptr));
    made = request.GetUserFolder();
  } else {
    FWxSceneDoc* scene = nullptr;
    if (FAILED(document->GetSceneDoc(&scene)) || !scene) return E_FAIL;
    // A sheet-metal part showing its flat pattern makes the folder in the flat pattern's
    // representation.
    const IFxFlatPatternUtil* flat = IFxFlatPatternUtil::Get();
    // The switcher has to stand before the request and live until it has run, which the block's
    // scope ensures. The value is 1 for an active flat pattern and 0 otherwise, also when the
    // utility is absent.
    QzPartRepID::PartRepIDSwitcher representation(flat && flat->IsFlatPatternActive(scene) ? 1 : 0);
    PMxCreateUserFolderRequest request(text, nullptr);
    QZ_RETURN_IF_FAILED(document->ProcessChangeRequest(request, true, false, false, false, nullptr));
    made = request.GetUserFolder();
  }
  // A request can succeed without naming a folder, so the reference and its target are tested
  // before the database is taken from the target.
  if (!made.IRef() || !made.HasTarget()) return E_FAIL;
  const RSeInterfaceSet* interfaces = RSe::InterfaceSet(RSe::DatabaseOf(made.GetTarget()));
  auto* util = interfaces ? static_cast<IFxBrowserUtil*>(interfaces->Find(UTxGuidForIFxBrowserUtil)) : nullptr;
  QZ_RETURN_IF_NULL(util, E_FAIL);
  BRxEntry* entry = nullptr;
  BRxAbsPath path;
  // Success is read from the entry, since the call's own result is not looked at. The entry is
  // then pushed onto the path because the key must end with the folder itself.
  util->GetFolderEntry(&entry, made, &path, false);
  QZ_RETURN_IF_NULL(entry, E_FAIL);
  path.Push(entry);
  return GetOrCreateBrowserFolder(KeyOf(path), IID_BrowserFolder, reinterpret_cast<void**>(folder));
}

// The node of an object.

HRESULT CQzBrowserPane::GetBrowserNodeFromObject(IUnknown* object, IDispatch** node) {
  if (!node) return E_INVALIDARG;
  QZ_RETURN_IF_NULL(m_owner, E_FAIL);
  *node = nullptr;
  return ApiBody("BrowserPane::GetBrowserNodeFromObject", [&]() -> HRESULT {
    // Both ways below only fill this path; the node then comes from the cache by path. An object
    // seen through an occurrence needs its own way because its path must run through that
    // occurrence.
    std::vector<RSeFatTransactedRefBase> path;
    if (!Answers(object, IID_OccurrenceProxy)) {
      ATL::CComPtr<IDispatch> dispatch;
      if (object) object->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch));
      ATL::CComPtr<IDispatch> definition;
      // Only the path it records is used.
      m_owner->GetNativeDefinitionForObject(dispatch, true, path, &definition);
      // An object without a definition may be a browser folder, which already knows its node, so
      // that node is returned without using the path. The test for excluded objects comes before
      // the path is used, so they fail even if a path was recorded.
      if (!definition) {
        ATL::CComPtr<BrowserFolder> folder;
        if (object && SUCCEEDED(object->QueryInterface(IID_BrowserFolder, reinterpret_cast<void**>(&folder))) && folder)
          return folder->get_BrowserNode(reinterpret_cast<BrowserNode**>(node));
        if (Answers(object, IID_BrowserExcludedObject)) return E_FAIL;
      }
    } else {
      QZ_RETURN_IF_FAILED(PathOfObjectInOccurrence(object, path));
    }
    // No path means that no browser entry was found for the object. A null object also takes the
    // way without an occurrence.
    if (path.empty()) return E_FAIL;
    return GetOrCreateBrowserNode(path, IID_BrowserNode, reinterpret_cast<void**>(node));
  });
}

// An object seen inside an occurrence: the occurrence's browser path, then the entries below the
// occurrence's entry down to the entry of the object's own native object.
HRESULT CQzBrowserPane::PathOfObjectInOccurrence(IUnknown* object, std::vector<RSeFatTransactedRefBase>& path) {
  // The document interface is reached through the controlling unknown of the scene document. Of it
  // just the assembly factory is needed, which translates between occurrences and native objects.
  FWxSceneDoc* scene = m_owner->GetSceneDoc();
  IUnknown* controlling = scene ? scene->GetControllingUnknown() : nullptr;
  ATL::CComPtr<_IQzTalmarisDocumentSupport> document;
  if (!controlling ||
      FAILED(controlling->QueryInterface(IID__IQzTalmarisDocumentSupport, reinterpret_cast<void**>(&document))) ||
      !document)
    return E_FAIL;
  ATL::CComPtr<_IQzAsmPvtFactory> factory;
  QZ_RETURN_IF_FAILED(document->GetAsmPvtFactory(&factory));
  QZ_RETURN_IF_NULL(factory, E_FAIL);
  RSeFatTransactedRefBase arrangementRef;
  if (FAILED(GetArrangement(&arrangementRef)) || !arrangementRef.HasTarget()) return E_FAIL;
  auto* arrangement = dynamic_cast<BRxArrangement*>(arrangementRef.GetTarget());
  BRxEntry* top = arrangement ? arrangement->Top() : nullptr;
  QZ_RETURN_IF_NULL(top, E_FAIL);

  ATL::CComPtr<ComponentOccurrence> occurrence;
  // If the object is itself an occurrence, this block is skipped, the path stays empty and the
  // result is the occurrence's path alone. Otherwise the object lies inside one, and two searches
  // follow: top to occurrence, then occurrence to object.
  if (FAILED(object->QueryInterface(IID_ComponentOccurrence, reinterpret_cast<void**>(&occurrence))) || !occurrence) {
    ATL::CComPtr<OccurrenceProxy> proxy;
    QZ_RETURN_IF_FAILED(object->QueryInterface(IID_OccurrenceProxy, reinterpret_cast<void**>(&proxy)));
    ATL::CComPtr<ComponentOccurrence> containing;
    if (FAILED(proxy->get_ContainingOccurrence(&containing)) || !containing) return E_FAIL;
    occurrence = containing;
    void* occurrenceNative = nullptr;
    QZ_RETURN_IF_FAILED(factory->GetOccurrenceNativeObject(occurrence, &occurrenceNative));
    const RSeFatTransactedRefBase occurrenceRef = ReferenceOf(occurrenceNative);
    if (!occurrenceRef.IRef()) return E_FAIL;
    // Takes the path of the first search, which is dropped: the way to the occurrence is computed
    // from GetOccurrencePath further down.
    std::vector<RSeFatTransactedRefBase> scratch;
    BRxEntry* occurrenceEntry = nullptr;
    QZ_RETURN_IF_FAILED(m_owner->FindEntryForNativeObject(top, occurrenceRef, true, scratch, &occurrenceEntry));
    QZ_RETURN_IF_NULL(occurrenceEntry, E_FAIL);
    ATL::CComPtr<_IQzObjectSupport> support;
    void* native = nullptr;
    if (FAILED(object->QueryInterface(IID__IQzObjectSupport, reinterpret_cast<void**>(&support))) || !support ||
        FAILED(support->GetNativeObject(&native)) || !native)
      return E_FAIL;
    const RSeFatTransactedRefBase nativeRef = ReferenceOf(native);
    if (!nativeRef.IRef()) return E_FAIL;
    BRxEntry* found = nullptr;
    // Starting at the occurrence's entry rather than at the top keeps the search out of other
    // occurrences that show the same native object.
    QZ_RETURN_IF_FAILED(m_owner->FindEntryForNativeObject(occurrenceEntry, nativeRef, true, path, &found));
    QZ_RETURN_IF_NULL(found, E_FAIL);
  }
  RDxOccurrencePath occurrencePath;
  QZ_RETURN_IF_FAILED(factory->GetOccurrencePath(occurrence, occurrencePath));
  BRxAbsPath browserPath;
  QZ_RETURN_IF_FAILED(AMxPathUtil::PathToPath(occurrencePath, browserPath));
  const QzBrowserPathKey front = KeyOf(browserPath);
  // The occurrence's part is put in front of what the search recorded: top, O in front of F gives
  // top, O, F. This relies on the path being empty when the method is called.
  path.insert(path.begin(), front.begin(), front.end());
  return S_OK;
}

// Reordering.

HRESULT CQzBrowserPane::ReorderArguments(IDispatch* target, IDispatch* first, const VARIANT& last,
                                         ATL::CComPtr<IDispatch>& lastNode) {
  // Checks shared by Reorder and MoveNodes. On success lastNode holds its own reference to the end
  // of the run.
  if (!target || !first) return E_INVALIDARG;
  QZ_RETURN_IF_NULL(m_owner, E_FAIL);
  bool tree = false;
  QZ_RETURN_IF_FAILED(IsTreeBrowser(&tree));
  if (!tree) return E_FAIL;
  // Without a last node the run is the first node alone, so both ends are the same object.
  lastNode = first;
  if (QzIsMissingArgument(last)) return S_OK;
  ATL::CComVariant given;
  QZ_RETURN_IF_FAILED(VariantChangeType(&given, const_cast<VARIANT*>(&last), 0, VT_DISPATCH));
  if (!Answers(given.pdispVal, IID_BrowserNode)) return E_FAIL;
  lastNode = given.pdispVal;
  return S_OK;
}

HRESULT CQzBrowserPane::Reorder(IDispatch* target, VARIANT_BOOL before, IDispatch* first, VARIANT last) {
  return ApiBody("BrowserPane::Reorder", [&]() -> HRESULT {
    ATL::CComPtr<IDispatch> lastNode;
    QZ_RETURN_IF_FAILED(ReorderArguments(target, first, last, lastNode));
    // The three must be nodes of this library, since their paths are read from the objects and not
    // through the public interface.
    const CQzBrowserNode* firstObject = CQzBrowserNode::FromUnknown(first);
    const CQzBrowserNode* lastObject = CQzBrowserNode::FromUnknown(lastNode);
    const CQzBrowserNode* targetObject = CQzBrowserNode::FromUnknown(target);
    if (!firstObject || !lastObject || !targetObject) return E_FAIL;
    BRxAbsPath targetPath, firstPath, lastPath;
    QZ_RETURN_IF_FAILED(GetNodePath(targetObject, &targetPath));
    QZ_RETURN_IF_FAILED(GetNodePath(firstObject, &firstPath));
    QZ_RETURN_IF_FAILED(GetNodePath(lastObject, &lastPath));
    ATL::CComPtr<_IQzBrowserService> service;
    QZ_RETURN_IF_FAILED(m_owner->GetDocumentBrowserSupport(&service));
    QZ_RETURN_IF_NULL(service, E_FAIL);
    bool moved = false;
    // The document is asked first. S_OK means it has dealt with the request, even if nothing
    // moved; S_FALSE leaves the move to MoveNodes; any other result goes back to the caller.
    const HRESULT hr = service->ReorderNodes(targetPath, before != VARIANT_FALSE, firstPath, lastPath, &moved);
    if (hr == S_OK) {
      // The UI hears of it only when nodes really changed place.
      if (_IQzPandeliUIPvtFactory* ui = UIFactory(); moved && ui) ui->OnNodesReordered();
      return S_OK;
    }
    if (hr == S_FALSE) return MoveNodes(target, before, first, last);
    return hr;
  });
}

// The pane's own move, when the document leaves it to the pane.
HRESULT CQzBrowserPane::MoveNodes(IDispatch* target, VARIANT_BOOL before, IDispatch* first, const VARIANT& last) {
  ATL::CComPtr<IDispatch> lastNode;
  QZ_RETURN_IF_FAILED(ReorderArguments(target, first, last, lastNode));
  // One parent for the three.
  ATL::CComPtr<IUnknown> parents[3];
  IDispatch* const nodes[3] = {first, lastNode, target};
  for (int i = 0; i < 3; ++i) {
    ATL::CComPtr<BrowserNode> node;
    QZ_RETURN_IF_FAILED(nodes[i]->QueryInterface(IID_BrowserNode, reinterpret_cast<void**>(&node)));
    ATL::CComPtr<IDispatch> parent;
    QZ_RETURN_IF_FAILED(node->get_Parent(&parent));
    // COM guarantees one IUnknown pointer per object, but not for other interfaces. Asking for it
    // makes the pointer comparison below a comparison of parents.
    if (parent) parent->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&parents[i]));
  }
  // Without a parent for the first node the move fails, so three nodes without parents do not pass
  // as siblings.
  if (!parents[0] || parents[0] != parents[1] || parents[0] != parents[2]) return E_FAIL;

  ATL::CComPtr<_IQzBrowserService> service;
  QZ_RETURN_IF_FAILED(m_owner->GetDocumentBrowserSupport(&service));
  QZ_RETURN_IF_NULL(service, E_FAIL);
  BRxEntry* firstEntry = nullptr;
  BRxEntry* targetEntry = nullptr;
  QZ_RETURN_IF_FAILED(GetNodeEntry(first, &firstEntry));
  QZ_RETURN_IF_FAILED(GetNodeEntry(target, &targetEntry));
  // The document is taken from the entries' databases, not from the pane, and its kind picks the
  // way below. First node and target must belong to the same one.
  FWxSceneDoc* owning = SVxDocUtil::DocumentOf(RSe::DatabaseOf(firstEntry));
  if (!owning || owning != SVxDocUtil::DocumentOf(RSe::DatabaseOf(targetEntry))) return E_INVALIDARG;
  const int type = owning->GetTypeCode();
  if (type == kDrawing) {
    if (firstEntry == targetEntry) return E_INVALIDARG;
    const RSeInterfaceSet* interfaces = RSe::InterfaceSet(RSe::DatabaseOf(firstEntry));
    auto* drawOpen = interfaces ? static_cast<IFxDrawOpen*>(interfaces->Find(UTxGuidForIFxDrawOpen)) : nullptr;
    QZ_RETURN_IF_NULL(drawOpen, E_FAIL);
    SmartPtr<FWxChangeRequest> request;
    if (drawOpen->MakeReorderRequest(firstEntry->SelfRef(), targetEntry->SelfRef(), before != VARIANT_FALSE,
                                     request) != 0)
      return S_OK;
    QZ_RETURN_IF_NULL(request, E_OUTOFMEMORY);
    // With a UI present, the request's classification has to be accepted for the pane's document
    // before it is run. Without one this step falls away.
    if (_IQzPandeliUIPvtFactory* ui = UIFactory())
      if (FAILED(ui->CheckRequestClassification(m_owner->GetSceneDoc(), request->Classification()))) return E_FAIL;
    _IQzTalmarisDocumentSupport* document = m_owner->Document();
    QZ_RETURN_IF_NULL(document, E_FAIL);
    return document->ProcessChangeRequest(request, true, false, false, false, nullptr);
  }
  // Parts and assemblies are moved by model objects, so both references need a live target before
  // it is cast.
  if (!firstEntry->ModelRef().IRef() || !firstEntry->ModelRef().HasTarget() || !targetEntry->ModelRef().IRef() ||
      !targetEntry->ModelRef().HasTarget())
    return E_FAIL;
  auto* firstModel = dynamic_cast<RDxNode*>(firstEntry->ModelRef().GetTarget());
  auto* targetModel = dynamic_cast<RDxNode*>(targetEntry->ModelRef().GetTarget());
  RDxNode* lastModel = nullptr;
  QZ_RETURN_IF_FAILED(GetNodeModelObject(lastNode, &lastModel));
  // The service counts positions the other way round: 0 before, 1 after.
  const LONG position = before != VARIANT_FALSE ? 0 : 1;
  if (type == kPart) return service->MovePartNodes(targetModel, position, firstModel, lastModel);
  if (type == kAssembly) return service->MoveAssemblyNodes(targetModel, position, firstModel, lastModel);
  return S_OK;
}

HRESULT CQzBrowserPane::DocumentBrowserOperation() {
  // Has the same conditions as a reorder: an owner, a tree pane and the document's browser
  // service, each checked before the operation is started.
  QZ_RETURN_IF_NULL(m_owner, E_FAIL);
  bool tree = false;
  QZ_RETURN_IF_FAILED(IsTreeBrowser(&tree));
  if (!tree) return E_FAIL;
  ATL::CComPtr<_IQzBrowserService> service;
  QZ_RETURN_IF_FAILED(m_owner->GetDocumentBrowserSupport(&service));
  QZ_RETURN_IF_NULL(service, E_FAIL);
  return service->RunBrowserOperation(0);
}

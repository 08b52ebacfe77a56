/*
 * Backs the scripting API's folder objects: it turns a stored browser path into the live entry
 * behind it, reads names and properties from that entry and sends changes on as requests or
 * service calls. The base class keeps the path, the pane pointer and the bytes of the last key,
 * and supplies identity, reference keys and the way from the pane to the owning document. Nothing
 * resolved from the path is kept between calls, so a method starts by looking up what it needs and
 * fails or answers a default when that is gone. The ordinary folder checks for read-only entries
 * before most changes and then runs a request, or moves nodes through a reorder handler or the
 * pane. The feature folder works on model objects instead, and hands its moves and its flag to the
 * document's services.
 */
#include "qzbrowserfolder.h"

#include <atlcomcli.h>

#include <algorithm>
#include <memory>
#include <new>
#include <utility>

#include "apicallguard.h"
#include "apiids.h"
#include "apiobject.h"
#include "apiresult.h"
#include "brxabspath.h"
#include "brxentry.h"
#include "brxfolderentry.h"
#include "fbxmodel.h"
#include "fbxpathedobject.h"
#include "fwxprocesschangerequestinfo.h"
#include "fwxscenedoc.h"
#include "pmxpartdoc.h"
#include "qzbrowsernode.h"
#include "qzbrowsernodedefinition.h"
#include "qzbrowserpanes.h"
#include "qzbrowserservice.h"
#include "qzdocumentservices.h"
#include "qzpartservice.h"
#include "qzprivateinterfaces.h"
#include "rdxbrowserutil.h"
#include "rdxnodeset.h"
#include "smartptr.h"
#include "svxdocutil.h"
#include "ucxbrowserentries.h"
#include "ucxbrowserrequests.h"
#include "ucxfolderrequests.h"
#include "ucxreorderutil.h"
#include "xkeepalive.h"
#include "xliveobjects.h"

namespace {

using LiveFolders = QzLiveObjects<CQzBrowserFolderBase>;

// The part entry state that puts a sheet-metal part's folders in the flat pattern's representation.
constexpr ULONG kPartEntryStateMask = 0x600;
// The mask covers two bits, and both must match: a state word with 0x200 alone in that field
// passes, while 0x400 or 0x600 does not. Testing the single bit 0x200 would let 0x600 through as
// well.
constexpr ULONG kPartEntryFlatPattern = 0x200;
constexpr LONG kFlatPatternRep = 1;

// VARIANT_TRUE is -1, so a plain cast of true, which gives 1, would fail a caller's comparison
// with VARIANT_TRUE.
VARIANT_BOOL ToVariantBool(bool value) { return value ? VARIANT_TRUE : VARIANT_FALSE; }

// Null covers both a reference that points nowhere and a target that is no BRxEntry; callers
// cannot tell the two apart.
BRxEntry* Resolve(const RSeFatTransactedRefBase& ref) {
  return ref.IRef() ? dynamic_cast<BRxEntry*>(ref.GetTarget()) : nullptr;
}

// A target left out: empty, null, or the missing optional argument.
bool IsMissing(const VARIANT& value) {
  // A VT_ERROR with any other code is not taken as left out: it goes on to the conversion in
  // TargetNode.
  return value.vt == VT_EMPTY || value.vt == VT_NULL || (value.vt == VT_ERROR && value.scode == DISP_E_PARAMNOTFOUND);
}

// The node a target argument names. The caller's VARIANT is converted on a copy: it stays the
// caller's. Conversion failure: its HRESULT; an object that is no node of ours: null with S_OK.
HRESULT TargetNode(const VARIANT& target, ATL::CComPtr<BrowserNode>& node, CQzBrowserNode** object) {
  *object = nullptr;
  // Owns the converted copy and releases it on every return, so the node below has to hold a
  // reference of its own.
  ATL::CComVariant value;
  QZ_RETURN_IF_FAILED(VariantChangeType(&value, const_cast<VARIANT*>(&target), 0, VT_DISPATCH));
  // A VT_DISPATCH holding a null pointer ends here with S_OK, so success alone does not mean a
  // node was found. Callers must test the node or the object as well.
  if (!value.pdispVal) return S_OK;
  if (FAILED(value.pdispVal->QueryInterface(IID_BrowserNode, reinterpret_cast<void**>(&node)))) return S_OK;
  *object = CQzBrowserNode::FromUnknown(node);
  return S_OK;
}

// A node's entry's model object when it is a model node; null otherwise.
const RDxObject* NodeToRDxNode(BrowserNode* node) {
  // Goes from API node to browser entry to model object. A failure at any of these steps gives
  // null, which the callers report as a bad argument.
  CQzBrowserNode* object = CQzBrowserNode::FromUnknown(node);
  if (!object) return nullptr;
  BRxEntry* entry = nullptr;
  if (FAILED(GetNodeTarget(object, &entry)) || !entry) return nullptr;
  const auto* model = dynamic_cast<const RDxObject*>(entry->ModelRef().GetTarget());
  // The test is for RDxNode, but the pointer handed back is the RDxObject one, the type
  // MoveMembers compares with the folder's children. A null model fails the test too and comes
  // back as null.
  return dynamic_cast<const RDxNode*>(model) ? model : nullptr;
}

// Drops const because the move service takes changeable nodes, while the lookups here hand out
// const objects. Null, or an object that is no RDxNode, gives null.
RDxNode* AsNode(const RDxObject* object) { return const_cast<RDxNode*>(dynamic_cast<const RDxNode*>(object)); }

// Sets a moved folder's property 4 for the handler's question and gives it back afterwards,
// whatever the question answered.
class FolderProperty4Scope {
 public:
  // Entries that are no folders are skipped, so moving a plain node changes nothing here. The
  // folders are kept as bare pointers and must outlive the scope.
  explicit FolderProperty4Scope(const std::vector<BRxAbsPath>& paths) {
    for (const BRxAbsPath& path : paths) {
      auto* folder = dynamic_cast<IBRxFolderEntry*>(path.Entry());
      if (!folder) continue;
      m_saved.emplace_back(folder, folder->GetFolderProperty4());
      folder->SetFolderProperty4(true);
    }
  }
  // Puts back the saved value rather than false, so a folder that had the property set keeps it.
  // This also runs when the question leaves by an exception.
  ~FolderProperty4Scope() {
    for (const auto& [folder, value] : m_saved) folder->SetFolderProperty4(value);
  }
  // A copy would restore the same folders a second time, possibly over a value set in between.
  FolderProperty4Scope(const FolderProperty4Scope&) = delete;
  FolderProperty4Scope& operator=(const FolderProperty4Scope&) = delete;

 private:
  std::vector<std::pair<IBRxFolderEntry*, bool>> m_saved;
};

// The part representation of a feature folder: the flat pattern's when the folder's document is a
// sheet-metal part and the path runs through that part's own entry in the flat pattern state.
LONG FeatureFolderPartRep(const QzBrowserPathKey& path) {
  // The last path element is the folder itself, and the document it belongs to decides whether the
  // representation matters at all.
  BRxEntry* last = path.empty() ? nullptr : Resolve(path.back());
  FWxSceneDoc* document = last ? SVxDocUtil::DocumentOf(RSe::DatabaseOf(last)) : nullptr;
  if (!document || document->GetDocumentType() != 1) return 0;
  auto* part = dynamic_cast<PMxPartDoc*>(document);
  if (!part || !part->IsSheetMetal()) return 0;
  // Looks for the part's own entry anywhere along the path. In an assembly the path can also run
  // through entries of other documents, which the OwnDocument comparison rules out. Elements that
  // do not resolve are passed over.
  for (const RSeFatTransactedRefBase& ref : path) {
    const auto* entry = dynamic_cast<const PMxPartEntry*>(Resolve(ref));
    if (entry && (entry->StateWord() & kPartEntryStateMask) == kPartEntryFlatPattern &&
        entry->OwnDocument() == document)
      return kFlatPatternRep;
  }
  return 0;
}

}  // namespace

// The base.

CQzBrowserFolderBase::CQzBrowserFolderBase(QzBrowserPathKey path, CQzBrowserPane* pane)
    : XUnknown(nullptr), XObjectSupport(this), m_path(std::move(path)), m_pane(pane) {
  // Registering in the base makes both folder kinds known to FromUnknown, which finds an object by
  // this list and so can turn down foreign or destroyed ones.
  LiveFolders::Add(this);
}

CQzBrowserFolderBase::~CQzBrowserFolderBase() { LiveFolders::Remove(this); }

CQzBrowserFolderBase* CQzBrowserFolderBase::FromUnknown(IUnknown* object) { return LiveFolders::FromUnknown(object); }

// Each face is converted to its interface type before it goes into the table, because with several
// bases the interfaces lie at different addresses within the object. IDispatch is answered with
// the BrowserFolder face.
HRESULT CQzBrowserFolderBase::InternalQueryInterface(REFIID riid, void** ppv) {
  BrowserFolder* dispatch = this;
  _IQzObjectSupport* support = this;
  IQzReferenceKey* key = this;
  return QzFindFace(riid, ppv,
                    {{&IID_BrowserFolder, dispatch},
                     {&IID_IDispatch, dispatch},
                     {&IID__IQzObjectSupport, support},
                     {&IID_IQzReferenceKey, key}});
}

ULONG CQzBrowserFolderBase::TypeInfoId() {
  // One cached id serves both folder kinds, as they expose the same interface.
  static ULONG cache = 0xFFFFFFFFu;
  return ApiTypeInfoId(IID_BrowserFolder, cache);
}

// The pane's folder cache holds every folder; see the class comment.
void CQzBrowserFolderBase::_DoRef(bool adding) {
  // The cache entry is removed by m_path, so the path must stay as it was at construction; a
  // changed key would leave the folder's entry behind in the cache.
  QzCachedDoRef(*this, adding, m_pane, [this](CQzBrowserPane* pane) { pane->RemoveCachedFolder(m_path); });
}

// Resolved anew on each call. Do not hold the result across a request, which may remove the entry.
BRxEntry* CQzBrowserFolderBase::FolderEntry() const { return m_path.empty() ? nullptr : Resolve(m_path.back()); }

// The entry goes out as a bare pointer with no reference taken. It is stored as a BRxEntry
// pointer, so the receiver must read it back as exactly that type, as KeyBytes and KeyTransient
// do.
HRESULT CQzBrowserFolderBase::GetNativeObject(void** native) {
  QZ_CHECK_OUT(native);
  BRxEntry* entry = FolderEntry();
  QZ_RETURN_IF_NULL(entry, E_FAIL);
  *native = entry;
  return S_OK;
}

HRESULT CQzBrowserFolderBase::GetPathedObject(FBxPathedObject& object) {
  BRxAbsPath path;
  if (FAILED(GetFolderPath(&path))) return E_FAIL;
  return ApiBody("BrowserFolder::GetPathedObject", [&]() -> HRESULT {
    object = FBxPathedObject(BRxFBxObject(path, kObjectType));
    return S_OK;
  });
}

// The stored key is not itself a BRxAbsPath, so the path is taken from the pane's node for that
// key. Even a mere read through here can therefore make the pane create a node.
HRESULT CQzBrowserFolderBase::GetFolderPath(BRxAbsPath* path) {
  if (!path) return E_INVALIDARG;
  QZ_RETURN_IF_NULL(m_pane, E_FAIL);
  ATL::CComPtr<BrowserNode> node;
  QZ_RETURN_IF_FAILED(m_pane->GetOrCreateBrowserNode(m_path, IID_BrowserNode, reinterpret_cast<void**>(&node)));
  CQzBrowserNode* object = CQzBrowserNode::FromUnknown(node);
  QZ_RETURN_IF_NULL(object, E_FAIL);
  return GetNodePath(object, path);
}

// Whatever is not a CMxDarnholtFolderEntry counts as ordinary, even an entry that is no folder.
// The answer tells whether changes are refused, not whether the entry is a folder;
// AddNodesToFolder relies on this when it asks about the moved node.
int CQzBrowserFolderBase::GetFolderKind(const BRxEntry* entry) {
  return UCxIsEntryOf<CMxDarnholtFolderEntry>(entry) ? kReadOnlyFolder : kOrdinaryFolder;
}

// Callers use the returned pointer within their call and do not release it. They must test for
// null before running a request.
_IQzTalmarisDocumentSupport* CQzBrowserFolderBase::GetFolderRequestExecutor() const {
  CQzBrowserPanes* panes = m_pane ? m_pane->Owner() : nullptr;
  return panes ? panes->Document() : nullptr;
}

// An entry that is gone and one that is no BRxFixedEntry both give empty text, so get_Name passes
// on an empty name there instead of failing.
std::wstring CQzBrowserFolderBase::GetFolderName() const {
  const auto* entry = dynamic_cast<const BRxFixedEntry*>(FolderEntry());
  return entry ? entry->Name() : std::wstring();
}

const RDxUserFolder* CQzBrowserFolderBase::FolderToUserFolder() const {
  BRxEntry* entry = FolderEntry();
  return entry ? RDxUserFolder::Cast(entry->ModelRef().GetTarget()) : nullptr;
}

// Takes over the request, and callers must not touch it afterwards. They allocate with the
// non-throwing new, so a null here means the allocation failed, hence E_OUTOFMEMORY.
HRESULT CQzBrowserFolderBase::RunRequest(_IQzTalmarisDocumentSupport* document, FWxChangeRequest* request) {
  QZ_RETURN_IF_NULL(request, E_OUTOFMEMORY);
  // Adopts the reference the new request starts with instead of adding one; an extra reference
  // would keep the request from ever being freed.
  const SmartPtr<FWxChangeRequest> counted = SmartPtr<FWxChangeRequest>::Adopt(request);
  return document->ProcessChangeRequest(counted, true, false, false, false, nullptr);
}

HRESULT CQzBrowserFolderBase::GetAttributeObject(IDispatch** object) {
  QZ_CHECK_OUT(object);
  _IQzTalmarisDocumentSupport* document = GetFolderRequestExecutor();
  QZ_RETURN_IF_NULL(document, E_FAIL);
  return ApiBody("BrowserFolder::GetAttributeObject", [&] {
    return QzDocumentCompanion(document, this, kObjectType, true, object);
  });
}

// Reference keys.

HRESULT CQzBrowserFolderBase::KeyObjectType(GUID* type) {
  if (!type) return E_INVALIDARG;
  *type = *GetDispatchIID();
  return S_OK;
}

// The context is not used. Both outputs are cleared before the entry is looked up, so a caller
// sees no stale size or pointer after a failure. The bytes are kept in m_key, a member, so that
// they outlast this call; the next call works on the same buffer.
HRESULT CQzBrowserFolderBase::KeyBytes(LONG, ULONG* size, BYTE** key) {
  if (!size || !key) return E_INVALIDARG;
  *size = 0;
  *key = nullptr;
  BRxEntry* entry = nullptr;
  if (FAILED(GetNativeObject(reinterpret_cast<void**>(&entry))) || !entry) return E_FAIL;
  return QzEntryReferenceKey(entry, m_key, size, key);
}

// The key is the low half of the entry's address: an entry at 0x00007FF612345678 gives 0x12345678.
// It means something only while that entry lives, so it must not be stored beyond that.
HRESULT CQzBrowserFolderBase::KeyTransient(ULONG* key) {
  if (!key) return E_INVALIDARG;
  *key = 0;
  BRxEntry* entry = nullptr;
  if (FAILED(GetNativeObject(reinterpret_cast<void**>(&entry))) || !entry) return E_FAIL;
  *key = static_cast<ULONG>(reinterpret_cast<uintptr_t>(entry) & 0xFFFFFFFFu);
  return S_OK;
}

HRESULT CQzBrowserFolderBase::KeyRevision() { return E_NOTIMPL; }

// This and the next three methods wrap the virtual Key methods in the call guard as reading calls.
// A derived class overrides the Key method and keeps the guard.
HRESULT CQzBrowserFolderBase::get_ObjectType(GUID* type) {
  return ApiCallGuard::Run(this, "get_ObjectType", GuardKind::Reads, [&] { return KeyObjectType(type); });
}

HRESULT CQzBrowserFolderBase::get_Key(LONG context, ULONG* size, BYTE** key) {
  return ApiCallGuard::Run(this, "get_Key", GuardKind::Reads, [&] { return KeyBytes(context, size, key); });
}

HRESULT CQzBrowserFolderBase::get_TransientKey(ULONG* key) {
  return ApiCallGuard::Run(this, "get_TransientKey", GuardKind::Reads, [&] { return KeyTransient(key); });
}

HRESULT CQzBrowserFolderBase::get_RevisionId(ULONG*) {
  return ApiCallGuard::Run(this, "get_RevisionId", GuardKind::Reads, [&] { return KeyRevision(); });
}

// BrowserFolder: what both kinds share.

HRESULT CQzBrowserFolderBase::get_Type(ObjectTypeEnum* type) {
  if (!type) return E_INVALIDARG;
  *type = static_cast<ObjectTypeEnum>(kObjectType);
  return S_OK;
}

HRESULT CQzBrowserFolderBase::get_Application(IDispatch** application) { return QzGetApplication(application); }

// The parent is that of the folder's node, since the folder object records none itself.
HRESULT CQzBrowserFolderBase::get_Parent(IDispatch** parent) {
  QZ_CHECK_OUT(parent);
  ATL::CComPtr<BrowserNode> node;
  if (FAILED(get_BrowserNode(&node)) || !node) return E_FAIL;
  return node->get_Parent(parent);
}

HRESULT CQzBrowserFolderBase::get_BrowserNode(BrowserNode** node) {
  QZ_CHECK_OUT(node);
  QZ_RETURN_IF_NULL(m_pane, E_FAIL);
  return m_pane->GetOrCreateBrowserNode(m_path, IID_BrowserNode, reinterpret_cast<void**>(node));
}

HRESULT CQzBrowserFolderBase::GetReferenceKey(SAFEARRAY** key, LONG keyContext) {
  if (!key) return E_INVALIDARG;
  // The argument is in and out: a non-null array is taken as the caller's old key and destroyed.
  // The caller must therefore set the pointer to null or to a valid array; an uninitialised one
  // would be freed here.
  if (*key) {
    SafeArrayDestroy(*key);
    *key = nullptr;
  }
  return QzRefKey::GetReferenceKey(this, key, keyContext);
}

// Ordinary folders.

CQzBrowserFolder::CQzBrowserFolder(QzBrowserPathKey path, CQzBrowserPane* pane)
    : CQzBrowserFolderBase(std::move(path), pane) {}

// Checks the destination folder; whether the moved node may move is checked in AddNodesToFolder.
HRESULT CQzBrowserFolder::Add(BrowserNode* node, VARIANT target, VARIANT_BOOL insertBefore) {
  if (GetFolderKind(FolderEntry()) == kReadOnlyFolder) return E_ACCESSDENIED;
  return AddNodesToFolder(node, target, insertBefore, true);
}

// Differs from Add only when no target is given: Place then puts the node beside this folder, Add
// puts it inside. With a target the two do the same.
HRESULT CQzBrowserFolder::Place(BrowserNode* node, VARIANT target, VARIANT_BOOL insertBefore) {
  if (GetFolderKind(FolderEntry()) == kReadOnlyFolder) return E_ACCESSDENIED;
  return AddNodesToFolder(node, target, insertBefore, false);
}

HRESULT CQzBrowserFolder::AddNodesToFolder(BrowserNode* node, VARIANT target, VARIANT_BOOL flag, bool intoFolder) {
  QZ_RETURN_IF_NULL(node, E_INVALIDARG);
  CQzBrowserNode* moved = CQzBrowserNode::FromUnknown(node);
  QZ_RETURN_IF_NULL(moved, E_FAIL);
  return ApiBody("BrowserFolder::AddNodesToFolder", [&]() -> HRESULT {
    BRxAbsPath movedPath;
    QZ_RETURN_IF_FAILED(GetNodePath(moved, &movedPath));
    // The callers have checked this folder; this check keeps a read-only folder from being the
    // thing that is moved.
    if (GetFolderKind(movedPath.Entry()) == kReadOnlyFolder) return E_ACCESSDENIED;
    const std::vector<BRxAbsPath> paths{movedPath};
    _IQzTalmarisDocumentSupport* document = GetFolderRequestExecutor();
    QZ_RETURN_IF_NULL(document, E_FAIL);
    FWxSceneDoc* scene = nullptr;
    if (FAILED(document->GetSceneDoc(&scene)) || !scene) return E_FAIL;

    // No handler is not an error: the move then falls to the pane's own Reorder at the end.
    const std::unique_ptr<UCxReorderHandler> handler = UCxReorderUtil::GetReorderHandler(scene, paths);
    if (handler) {
      if (!handler->CanReorderInDocument(scene) || !handler->ArePathsMovable(paths)) return E_FAIL;
      bool foldersMove = false;
      {
        // The inner block ends the scope right after the question, so property 4 has its old value
        // back before any return or move request. Widening the block would let the move run with
        // the property forced on.
        FolderProperty4Scope open(paths);
        foldersMove = handler->CanMoveFolders(scene, paths);
      }
      if (!foldersMove) return E_FAIL;
    }

    // Any non-zero flag means before, so a caller passing 1 instead of VARIANT_TRUE gets the same
    // result.
    int position = flag ? kUCxReorderBefore : kUCxReorderAfter;
    BRxAbsPath targetPath;
    ATL::CComPtr<BrowserNode> targetNode;
    // Without a target this folder is the reference. Add with VARIANT_TRUE ends up with position
    // Into and the flag reset to false, as insertBefore has no meaning inside; Place with
    // VARIANT_TRUE keeps Before and the flag. The flag matters only to Reorder, which is given no
    // position.
    if (IsMissing(target)) {
      if (FAILED(GetFolderPath(&targetPath))) return E_FAIL;
      if (FAILED(get_BrowserNode(&targetNode)) || !targetNode) return E_FAIL;
      if (intoFolder) {
        position = kUCxReorderInto;
        flag = VARIANT_FALSE;
      }
    } else {
      CQzBrowserNode* object = nullptr;
      QZ_RETURN_IF_FAILED(TargetNode(target, targetNode, &object));
      // TargetNode reports S_OK for an object that is no node of ours, so the null test is what
      // refuses it.
      QZ_RETURN_IF_NULL(object, E_FAIL);
      QZ_RETURN_IF_FAILED(GetNodePath(object, &targetPath));
    }

    if (handler) {
      // Stays in force until the end of this block, covering both the target check and the
      // request.
      DraggingFolderContext dragging(false);
      if (!handler->IsValidTarget(scene, paths, targetPath, position)) return E_FAIL;
      FWxProcessChangeRequestInfo info;
      // The handler fills in the request, which then runs through info and not through RunRequest.
      // Its outcome is reduced to S_OK or E_FAIL, so no detail of a failure reaches the caller.
      handler->GetProcessChangeRequestInfo(info, scene, paths, targetPath, position);
      return info.ProcessChangeRequest().IsSuccess() ? S_OK : E_FAIL;
    }
    QZ_RETURN_IF_NULL(m_pane, E_FAIL);
    // Spells out an omitted optional argument, the same form IsMissing recognises. It owns
    // nothing, so it needs no clearing.
    VARIANT last;
    last.vt = VT_ERROR;
    last.scode = DISP_E_PARAMNOTFOUND;
    QZ_RETURN_IF_FAILED(m_pane->Reorder(targetNode, flag, node, last));
    return S_OK;
  });
}

// The read-only check comes before the document is looked up, so such a folder answers
// E_ACCESSDENIED even when it has no document.
HRESULT CQzBrowserFolder::Delete() {
  BRxAbsPath path;
  if (FAILED(GetFolderPath(&path))) return E_FAIL;
  if (GetFolderKind(path.Entry()) == kReadOnlyFolder) return E_ACCESSDENIED;
  _IQzTalmarisDocumentSupport* document = GetFolderRequestExecutor();
  QZ_RETURN_IF_NULL(document, E_FAIL);
  return ApiBody("BrowserFolder::Delete", [&]() -> HRESULT {
    return RunRequest(document, new (std::nothrow) UCxBRxDeleteFolderRequest(std::vector<BRxAbsPath>{path}));
  });
}

HRESULT CQzBrowserFolder::get_Name(BSTR* name) {
  QZ_CHECK_OUT(name);
  return ApiBody("BrowserFolder::get_Name", [&] { return QzHandOutText(GetFolderName(), name); });
}

HRESULT CQzBrowserFolder::put_Name(BSTR name) {
  // COM treats a null BSTR as an empty string, so both are refused alike.
  if (!name || SysStringLen(name) == 0) return E_INVALIDARG;
  _IQzTalmarisDocumentSupport* document = GetFolderRequestExecutor();
  QZ_RETURN_IF_NULL(document, E_FAIL);
  BRxEntry* entry = FolderEntry();
  QZ_RETURN_IF_NULL(entry, E_FAIL);
  if (GetFolderKind(entry) == kReadOnlyFolder) return E_ACCESSDENIED;
  // A folder that takes no name is left as it is.
  auto* renameable = dynamic_cast<IBRxRenameableEntry*>(entry);
  QZ_RETURN_IF_NULL(renameable, E_FAIL);
  return ApiBody("BrowserFolder::put_Name", [&]() -> HRESULT {
    // The length is passed explicitly because a BSTR may contain zero characters, at which a plain
    // conversion would cut the name.
    return RunRequest(document, new (std::nothrow)
                                    UCxRenameEntryRequest(renameable, std::wstring(name, SysStringLen(name))));
  });
}

// Accepts either value and changes nothing; only the feature folder acts on the flag.
HRESULT CQzBrowserFolder::put_PartFolderFlag(VARIANT_BOOL) { return S_OK; }

// The output is false before anything can fail. An entry that is no folder gives E_FAIL, while a
// read-only folder answers false with S_OK without being asked for the property.
HRESULT CQzBrowserFolder::GetProperty(int property, VARIANT_BOOL* value) {
  QZ_RETURN_IF_NULL(value, E_INVALIDARG);
  *value = VARIANT_FALSE;
  BRxAbsPath path;
  if (FAILED(GetFolderPath(&path)) || !path.Entry()) return E_FAIL;
  const auto* folder = dynamic_cast<const IBRxFolderEntry*>(path.Entry());
  QZ_RETURN_IF_NULL(folder, E_FAIL);
  if (GetFolderKind(path.Entry()) == kReadOnlyFolder) return S_OK;
  *value = ToVariantBool(folder->GetFolderProperty(property));
  return S_OK;
}

HRESULT CQzBrowserFolder::PutProperty(int property, VARIANT_BOOL value) {
  BRxAbsPath path;
  if (FAILED(GetFolderPath(&path))) return E_FAIL;
  if (GetFolderKind(path.Entry()) == kReadOnlyFolder) return E_ACCESSDENIED;
  // Any non-zero value counts as true, so 1 and VARIANT_TRUE set the property alike.
  return RunPropertyRequest(property, value != VARIANT_FALSE);
}

// Makes no read-only check of its own. PutProperty checks before it calls, whereas
// put_DisplayContext comes here directly, so a new caller must decide for itself.
HRESULT CQzBrowserFolder::RunPropertyRequest(int changedProperty, bool value) {
  BRxAbsPath path;
  if (FAILED(GetFolderPath(&path))) return E_FAIL;
  _IQzTalmarisDocumentSupport* document = GetFolderRequestExecutor();
  QZ_RETURN_IF_NULL(document, E_FAIL);
  return ApiBody("BrowserFolder::FolderPropertyRequest", [&]() -> HRESULT {
    return RunRequest(document, new (std::nothrow) UCxBRxFolderPropertyReq(path, changedProperty, value));
  });
}

HRESULT CQzBrowserFolder::get_Description(BSTR* text) {
  QZ_CHECK_OUT(text);
  BRxAbsPath path;
  if (FAILED(GetFolderPath(&path))) return E_FAIL;
  QZ_RETURN_IF_NULL(path.Entry(), E_FAIL);
  return ApiBody("BrowserFolder::get_Description", [&]() -> HRESULT {
    // An entry of another class has no description to read, and the caller gets empty text rather
    // than an error.
    const auto* folder = dynamic_cast<const UCxUserFolderFixedEntry*>(path.Entry());
    return QzHandOutText(folder ? folder->GetDescription() : std::wstring(), text);
  });
}

// Where a folder is shown is a folder property of its own: 7 everywhere, 5 and 6 the two limits.
HRESULT CQzBrowserFolder::put_DisplayContext(BrowserFolderDisplayContextEnum context) {
  int changedProperty = 0;
  switch (static_cast<LONG>(context)) {
    case kQzDisplayEverywhere: changedProperty = UCxBRxFolderPropertyReq::kDisplayEverywhere; break;
    case kQzDisplayInActiveEditContextOnly:
      changedProperty = UCxBRxFolderPropertyReq::kDisplayInActiveEditContextOnly;
      break;
    case kQzDisplayInTopDocumentOnly: changedProperty = UCxBRxFolderPropertyReq::kDisplayInTopDocumentOnly; break;
    default: return E_INVALIDARG;
  }
  // Choosing a context means setting its property to true; no call here sets one of the three to
  // false.
  return RunPropertyRequest(changedProperty, true);
}

// The output starts as the everywhere value and keeps it when the call fails, so the result code
// has to be checked. If both limits were set, the active edit context would win, being asked
// first.
HRESULT CQzBrowserFolder::get_DisplayContext(BrowserFolderDisplayContextEnum* context) {
  QZ_RETURN_IF_NULL(context, E_INVALIDARG);
  *context = static_cast<BrowserFolderDisplayContextEnum>(kQzDisplayEverywhere);
  BRxAbsPath path;
  if (FAILED(GetFolderPath(&path))) return E_FAIL;
  const auto* folder = dynamic_cast<const UCxUserFolderFixedEntry*>(path.Entry());
  QZ_RETURN_IF_NULL(folder, E_FAIL);
  if (folder->IsDisplayInActiveEditContextOnly())
    *context = static_cast<BrowserFolderDisplayContextEnum>(kQzDisplayInActiveEditContextOnly);
  else if (folder->IsDisplayInTopDocumentOnly())
    *context = static_cast<BrowserFolderDisplayContextEnum>(kQzDisplayInTopDocumentOnly);
  return S_OK;
}

// Answers without resolving the entry, so it works even after the folder is deleted.
HRESULT CQzBrowserFolder::get_IsPartFeatureFolder(VARIANT_BOOL* feature) {
  QZ_RETURN_IF_NULL(feature, E_INVALIDARG);
  *feature = VARIANT_FALSE;
  return S_OK;
}

// Feature user folders.

CQzBrowserFeatureUserFolder::CQzBrowserFeatureUserFolder(QzBrowserPathKey path, CQzBrowserPane* pane)
    : CQzBrowserFolderBase(std::move(path), pane) {
  // Reads m_path because the parameter has already been moved into the base and is no longer
  // usable. The representation is chosen once here; a later change of the part entry's state does
  // not alter it for this object.
  SetPartRepID(FeatureFolderPartRep(m_path));
}

// Shared by the four property getters and get_IsPartFeatureFolder, which are fixed at true for
// this kind whether or not the entry still resolves.
HRESULT CQzBrowserFeatureUserFolder::True(VARIANT_BOOL* value) {
  QZ_RETURN_IF_NULL(value, E_INVALIDARG);
  *value = VARIANT_TRUE;
  return S_OK;
}

HRESULT CQzBrowserFeatureUserFolder::Add(BrowserNode* node, VARIANT target, VARIANT_BOOL insertBefore) {
  return MoveMembers(node, target, insertBefore, true);
}

HRESULT CQzBrowserFeatureUserFolder::Place(BrowserNode* node, VARIANT target, VARIANT_BOOL insertBefore) {
  return MoveMembers(node, target, insertBefore, false);
}

// The browser service's move codes: 0 before, 1 after, 3 into the folder.
HRESULT CQzBrowserFeatureUserFolder::MoveMembers(BrowserNode* node, VARIANT target, VARIANT_BOOL flag, bool add) {
  QZ_RETURN_IF_NULL(node, E_INVALIDARG);
  const RDxUserFolder* folder = FolderToUserFolder();
  QZ_RETURN_IF_NULL(folder, E_FAIL);
  const RDxObject* moved = NodeToRDxNode(node);
  QZ_RETURN_IF_NULL(moved, E_INVALIDARG);
  return ApiBody("BrowserFolder::MoveMembers", [&]() -> HRESULT {
    const RDxObject* reference = folder;
    LONG position = flag ? 0 : 1;
    if (IsMissing(target)) {
      if (add) position = 3;
    } else {
      ATL::CComPtr<BrowserNode> targetNode;
      CQzBrowserNode* object = nullptr;
      // A failed conversion and an object that is no node are both reported as E_INVALIDARG here,
      // unlike in AddNodesToFolder.
      if (FAILED(TargetNode(target, targetNode, &object)) || !targetNode) return E_INVALIDARG;
      reference = NodeToRDxNode(targetNode);
      QZ_RETURN_IF_NULL(reference, E_INVALIDARG);
      const std::vector<const RDxObject*> members = RDxBrowserUtil::GetBrowserChildren(folder);
      // The target must be one of this folder's browser children, compared by address. This
      // refuses a node from elsewhere in the tree and also the folder itself, which can be the
      // reference only by leaving the target out.
      if (std::find(members.begin(), members.end(), reference) == members.end()) return E_INVALIDARG;
    }
    _IQzTalmarisDocumentSupport* document = GetFolderRequestExecutor();
    QZ_RETURN_IF_NULL(document, E_FAIL);
    ATL::CComPtr<_IQzBrowserService> service;
    QZ_RETURN_IF_FAILED(document->GetBrowserService(&service));
    QZ_RETURN_IF_NULL(service, E_FAIL);
    // The moved object and a given target have passed the RDxNode test in NodeToRDxNode, so AsNode
    // does not turn them into null. The single moved node fills both of the last two arguments.
    return service->MovePartNodes(AsNode(reference), position, AsNode(moved), AsNode(moved));
  });
}

HRESULT CQzBrowserFeatureUserFolder::Delete() {
  _IQzTalmarisDocumentSupport* document = GetFolderRequestExecutor();
  QZ_RETURN_IF_NULL(document, E_FAIL);
  const RDxUserFolder* folder = FolderToUserFolder();
  QZ_RETURN_IF_NULL(folder, E_FAIL);
  return ApiBody("BrowserFolder::Delete", [&]() -> HRESULT {
    RDxNodeSet nodes;
    nodes.Add(folder);
    // This request lives on the stack and is passed by reference, so it must not go through
    // RunRequest, which would adopt it as a counted heap object.
    PMxDeleteUserFolderRequest request(nodes);
    return document->ProcessChangeRequest(request, true, false, false, false, nullptr);
  });
}

// The name shown comes from the entry with a default context. Unlike the ordinary folder, this one
// fails with E_FAIL when its entry is gone.
HRESULT CQzBrowserFeatureUserFolder::get_Name(BSTR* name) {
  QZ_CHECK_OUT(name);
  BRxEntry* entry = FolderEntry();
  QZ_RETURN_IF_NULL(entry, E_FAIL);
  return ApiBody("BrowserFolder::get_Name", [&] { return QzHandOutText(entry->DisplayName(BRxContext()), name); });
}

// An empty name is the rename request's to judge.
HRESULT CQzBrowserFeatureUserFolder::put_Name(BSTR name) {
  if (!name) return E_INVALIDARG;
  _IQzTalmarisDocumentSupport* document = GetFolderRequestExecutor();
  QZ_RETURN_IF_NULL(document, E_FAIL);
  const RDxUserFolder* folder = FolderToUserFolder();
  QZ_RETURN_IF_NULL(folder, E_FAIL);
  return ApiBody("BrowserFolder::put_Name", [&]() -> HRESULT {
    UCxRenameDesignNodeRequest request(folder, std::wstring(name, SysStringLen(name)));
    return document->ProcessChangeRequest(request, true, false, false, false, nullptr);
  });
}

// Goes to the part service directly instead of building a request here. The document's component
// must be a part and the folder must still resolve to a user folder; otherwise nothing is changed.
HRESULT CQzBrowserFeatureUserFolder::put_PartFolderFlag(VARIANT_BOOL flag) {
  _IQzTalmarisDocumentSupport* document = GetFolderRequestExecutor();
  QZ_RETURN_IF_NULL(document, E_FAIL);
  ATL::CComPtr<_IQzPartService> service;
  if (FAILED(document->GetPartService(&service)) || !service) return E_FAIL;
  RDxComponent* component = nullptr;
  if (FAILED(document->GetComponent(&component)) || !component) return E_FAIL;
  const auto* part = dynamic_cast<const RDxPart*>(component);
  const RDxUserFolder* folder = FolderToUserFolder();
  if (!part || !folder) return E_FAIL;
  return service->SetUserFolderFlag(part, folder, flag != VARIANT_FALSE);
}

// This kind carries no description, so the text is empty and the entry is not looked up.
HRESULT CQzBrowserFeatureUserFolder::get_Description(BSTR* text) {
  QZ_CHECK_OUT(text);
  return QzHandOutText(std::wstring(), text);
}

/*
 * Implements browser node definitions: a common part that ties a definition to one browser entry,
 * and native and client definitions built on it. The entry is kept as a database reference and
 * resolved anew on each use, so most calls first ask IsDefinitionValid and then Entry, and fail
 * once the entry is gone. A native definition reads its label and its API object from the entry
 * and the model object behind it. A client definition may start without an entry, answering from
 * its own stored texts, until AttachEntry places it; from then on the entry's data counts. The
 * collection of panes is shared by all of them: it leads to the scene document, caches definitions
 * that have an entry and lists the unplaced ones.
 */
#include "qzbrowsernodedefinition.h"

#include <atlcomcli.h>
#include <oleauto.h>
#include <qzevents.h>

#include <algorithm>
#include <cwchar>
#include <limits>
#include <utility>

#include "apicallguard.h"
#include "apiids.h"
#include "apiobject.h"
#include "apiresult.h"
#include "apiroutines.h"
#include "brxdocmanager.h"
#include "fbxmodel.h"
#include "fbxpathedobject.h"
#include "fbxstridobject.h"
#include "fwxapiopenscopes.h"
#include "fwxscenedoc.h"
#include "qzbrowserpanes.h"
#include "qzdocumentservices.h"
#include "qzmodelfactories.h"
#include "qzprivateinterfaces.h"
#include "rdxplanarsketch.h"
#include "rsedatabase.h"
#include "svxdocutil.h"
#include "ucxbrowserentries.h"
#include "xkeepalive.h"
#include "xliveobjects.h"

namespace {

using LiveDefinitions = QzLiveObjects<CQzBrowserNodeDefinition>;
using LiveClientDefinitions = QzLiveObjects<CQzClientBrowserNodeDefinition>;

// The length is passed explicitly, so characters after an embedded null are kept. An empty text
// gives an allocated empty string, so null here means that memory ran out.
HRESULT NewBstr(const std::wstring& text, BSTR* out) {
  *out = SysAllocStringLen(text.c_str(), static_cast<UINT>(text.size()));
  return *out ? S_OK : E_OUTOFMEMORY;
}

// The entry's own adjustor names replace the given ones where it has one.
void TakeAdjustorNames(const BRxEntry* entry, std::wstring& icon, std::wstring& stateIcon, std::wstring& openIcon) {
  if (!entry->GetIconAdjustor().empty()) icon = entry->GetIconAdjustor();
  if (!entry->GetStateIconAdjustor().empty()) stateIcon = entry->GetStateIconAdjustor();
  if (!entry->GetOpenIconAdjustor().empty()) openIcon = entry->GetOpenIconAdjustor();
}

}  // namespace

// The common part.

CQzBrowserNodeDefinition::CQzBrowserNodeDefinition(CQzBrowserPanes* panes, BRxEntry* entry, std::wstring icon,
                                                   std::wstring stateIcon, std::wstring openIcon)
    : XUnknown(nullptr),
      XObjectSupport(this),
      m_panes(panes),
      m_iconName(std::move(icon)),
      m_stateIconName(std::move(stateIcon)),
      m_openIconName(std::move(openIcon)) {
  // m_hasEntry records that an entry was given, not that it still exists. It stays true when the
  // entry later goes away, which is how IsDefinitionValid tells a lost entry from one never
  // attached.
  if (entry) {
    m_entry = entry->SelfRef();
    m_hasEntry = true;
    TakeAdjustorNames(entry, m_iconName, m_stateIconName, m_openIconName);
  }
  LiveDefinitions::Add(this);
}

CQzBrowserNodeDefinition::~CQzBrowserNodeDefinition() {
  DetachEntryObserver();
  LiveDefinitions::Remove(this);
}

CQzBrowserNodeDefinition* CQzBrowserNodeDefinition::FromUnknown(IUnknown* object) {
  return LiveDefinitions::FromUnknown(object);
}

// Resolves the reference afresh at each call, so a caller must test the result and should not keep
// it across calls that may delete entries. Null means no reference, a target that is gone, or a
// target that is no browser entry.
BRxEntry* CQzBrowserNodeDefinition::Entry() const {
  if (!m_entry.IRef()) return nullptr;
  return dynamic_cast<BRxEntry*>(m_entry.GetTarget());
}

// The collection's cache holds every definition with an entry; see the class comment.
void CQzBrowserNodeDefinition::_DoRef(bool adding) {
  // The cache entry is named by the stored reference, not by the resolved entry, so nothing here
  // needs the entry to exist still. m_entry must therefore stay as it is while the definition is
  // cached.
  QzCachedDoRef(*this, adding, m_panes, [this](CQzBrowserPanes* panes) { panes->RemoveNodeDefinition(m_entry); });
}

HRESULT CQzBrowserNodeDefinition::GetNativeObject(void** native) {
  // The pointer goes out as a BRxEntry, without an added reference. get_Key of the client
  // definition casts its BRxEntry variable to fit this call, so the type handed out must not
  // change.
  QZ_CHECK_OUT(native);
  BRxEntry* entry = Entry();
  QZ_RETURN_IF_NULL(entry, E_FAIL);
  *native = entry;
  return S_OK;
}

FWxSceneDoc* CQzBrowserNodeDefinition::SceneDoc() const { return m_panes ? m_panes->GetSceneDoc() : nullptr; }

// Needs a scene document in every case. With an entry once attached, only the entry's existence
// counts: if it was destroyed, m_hasEntry is still true, Entry gives null and the answer is false,
// without falling back to the unplaced case. The m_deleted flag decides only for a definition that
// never had an entry.
bool CQzBrowserNodeDefinition::IsDefinitionValid() const {
  if (!SceneDoc()) return false;
  if (m_hasEntry) return Entry() != nullptr;
  return !m_deleted;
}

// Finds the path above the entry in the arrangement that the document manager uses as path
// translator. For an entry with the path top, folder, entry, the result is top, folder. The first
// path in that arrangement wins, and an entry with no path at all gives E_FAIL.
HRESULT CQzBrowserNodeDefinition::GetEntryContextPath(BRxEntry* entry, BRxAbsPath* path) const {
  if (!entry || !path) return E_INVALIDARG;
  FWxSceneDoc* scene = IsDefinitionValid() ? SceneDoc() : nullptr;
  QZ_RETURN_IF_NULL(scene, E_FAIL);
  BRxDocManager* manager = scene->GetBRxDocManager();
  QZ_RETURN_IF_NULL(manager, E_FAIL);
  BRxArrangement* translator = manager->GetPathTranslator();
  QZ_RETURN_IF_NULL(translator, E_FAIL);
  std::vector<BRxAbsPath> paths;
  entry->BuildPaths(paths);
  if (paths.empty()) return E_FAIL;
  for (const BRxAbsPath& candidate : paths) {
    if (candidate.Arrangement() != translator) continue;
    *path = candidate;
    path->Pop();
    return S_OK;
  }
  *path = BRxAbsPath(translator);
  path->Push(entry);
  return S_OK;
}

// Only the reference, the flag and the three adjustor names change here. These are the five values
// that SavePlacement copies and RestorePlacement writes back, so a field added to this step
// belongs in QzDefinitionPlacement too.
HRESULT CQzBrowserNodeDefinition::AttachEntry(BRxEntry* entry) {
  if (!entry) return E_INVALIDARG;
  m_entry = entry->SelfRef();
  m_hasEntry = true;
  TakeAdjustorNames(entry, m_iconName, m_stateIconName, m_openIconName);
  return S_OK;
}

QzDefinitionPlacement CQzBrowserNodeDefinition::SavePlacement() const {
  return {m_entry, m_hasEntry, m_iconName, m_stateIconName, m_openIconName};
}

void CQzBrowserNodeDefinition::RestorePlacement(const QzDefinitionPlacement& placement) {
  m_entry = placement.entry;
  m_hasEntry = placement.hasEntry;
  m_iconName = placement.icon;
  m_stateIconName = placement.stateIcon;
  m_openIconName = placement.openIcon;
}

// The number is the text behind the first colon of the identifier: "abc:12" gives 12. An
// identifier without a colon, or with nothing after it as in "abc:", gives E_FAIL and leaves the
// number untouched.
HRESULT ClientEntryNumber(const BRxExternalEntry* entry, LONG* number) {
  const std::wstring& identifier = entry->Identifier();
  const size_t colon = identifier.find(L':');
  if (colon == std::wstring::npos || colon + 1 >= identifier.size()) return E_FAIL;
  *number = WcstolLong32(identifier.c_str() + colon + 1);
  return S_OK;
}

bool IsUserFolderEntry(const RSeFatTransactedRefBase& entry) {
  const auto* resolved = entry.IRef() ? dynamic_cast<const BRxEntry*>(entry.GetTarget()) : nullptr;
  return UCxIsEntryOf<UCxUserFolderFixedEntry>(resolved) || UCxIsEntryOf<PMxUserFolderEntry>(resolved);
}

// The key bytes stay in the caller's store and the returned pointer leads into it, so the key
// lasts only as long as the store is neither changed nor destroyed. An entry whose segment lies
// outside the editable model is refused with E_UNEXPECTED before a key is made.
HRESULT QzEntryReferenceKey(const BRxEntry* entry, std::vector<BYTE>& store, ULONG* size, BYTE** key) {
  QZ_RETURN_IF_NULL(entry, E_FAIL);
  RSeDatabase* database = RSe::DatabaseOf(entry);
  if (database && database->Segment()->IsOutsideEditableModel()) return E_UNEXPECTED;
  const LONG made = QzRSe::MakeKey(database, entry->SelfRef().ObjID(), store);
  // Success is not simply zero here: negative results and exactly 1 count as failures, while 0 and
  // values from 2 up go on.
  if (made < 0 || made == 1) return E_FAIL;
  *size = static_cast<ULONG>(store.size());
  *key = store.data();
  return S_OK;
}

HRESULT QzDocumentCompanion(_IQzTalmarisDocumentSupport* document, _IQzObjectSupport* object, LONG type,
                            bool refusalIsFail, IDispatch** companion) {
  ATL::CComPtr<_IQzAttributesPvtFactory> factory;
  QZ_RETURN_IF_FAILED(document->GetAttributesPvtFactory(&factory));
  QZ_RETURN_IF_NULL(factory, E_FAIL);
  FBxPathedObject pathed;
  QZ_RETURN_IF_FAILED(object->GetPathedObject(pathed));
  ATL::CComPtr<IUnknown> made;
  const HRESULT hr = factory->CreateCompanion(pathed, object, type, &made);
  // A failure code counts only when no object came with it; a made companion is used whatever the
  // code. With refusalIsFail the factory's own code is replaced by E_FAIL, otherwise the caller
  // sees it unchanged.
  if (FAILED(hr) && !made) return refusalIsFail ? E_FAIL : hr;
  QZ_RETURN_IF_NULL(made, E_FAIL);
  return made->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(companion));
}

bool CQzBrowserNodeDefinition::EntryShouldDisplay(BRxEntry* entry, const BRxAbsPath& context) {
  return entry && entry->IsDisplayed(BRxContext(context));
}

// Asks only for the collection, not for a valid definition, so the application can still be read
// after the entry is gone.
HRESULT CQzBrowserNodeDefinition::ApplicationBody(IDispatch** application) {
  if (!application) return E_INVALIDARG;
  *application = nullptr;
  QZ_RETURN_IF_NULL(m_panes, E_FAIL);
  return QzGetApplication(application);
}

HRESULT CQzBrowserNodeDefinition::ParentBody(IDispatch** document) {
  QZ_CHECK_OUT(document);
  FWxSceneDoc* scene = SceneDoc();
  QZ_RETURN_IF_NULL(scene, E_FAIL);
  IUnknown* controlling = scene->GetControllingUnknown();
  QZ_RETURN_IF_NULL(controlling, E_FAIL);
  // A scene document whose object is no Document is a missing step too.
  if (FAILED(controlling->QueryInterface(IID_Document, reinterpret_cast<void**>(document))) || !*document) {
    *document = nullptr;
    return E_FAIL;
  }
  return S_OK;
}

// A definition without a resolvable entry counts as transient and the call succeeds, so this works
// for unplaced definitions as well.
HRESULT CQzBrowserNodeDefinition::IsTransientBody(VARIANT_BOOL* transient) {
  if (!transient) return E_INVALIDARG;
  BRxEntry* entry = Entry();
  *transient = !entry || entry->IsTransient() ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

// The visibility is asked with an empty path as context, that is, for the entry itself and not for
// one place where it appears. PutVisibleBody uses the same context, so both speak of the same
// setting.
HRESULT CQzBrowserNodeDefinition::VisibleBody(VARIANT_BOOL* visible) {
  if (!visible) return E_INVALIDARG;
  BRxEntry* entry = IsDefinitionValid() ? Entry() : nullptr;
  QZ_RETURN_IF_NULL(entry, E_FAIL);
  *visible = entry->GetVisibility(BRxContext(BRxAbsPath())) ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT CQzBrowserNodeDefinition::PutVisibleBody(VARIANT_BOOL visible) {
  BRxEntry* entry = IsDefinitionValid() ? Entry() : nullptr;
  QZ_RETURN_IF_NULL(entry, E_FAIL);
  const BRxContext context{BRxAbsPath()};
  const bool wanted = visible != VARIANT_FALSE;
  // An unchanged value succeeds before the test for children, so setting the present state works
  // on any valid entry and causes no rebuild.
  if (entry->GetVisibility(context) == wanted) return S_OK;
  // Only an entry without children can be switched; one with children is refused before anything
  // has changed.
  if (!entry->Children(context).empty()) return E_FAIL;
  entry->SetVisibility(context, wanted);
  // An entry may appear on several paths, so the arrangement of each is marked for a full rebuild.
  // The views are updated once, after all the marks are set.
  std::vector<BRxAbsPath> paths;
  entry->BuildPaths(paths);
  for (const BRxAbsPath& path : paths) {
    QZ_RETURN_IF_NULL(path.Arrangement(), E_FAIL);
    path.Arrangement()->SetFullRebuild();
  }
  FWxSceneDoc* scene = SceneDoc();
  QZ_RETURN_IF_NULL(scene, E_FAIL);
  scene->UpdateViews();
  return S_OK;
}

// Native definitions.

CQzNativeBrowserNodeDefinition::CQzNativeBrowserNodeDefinition(CQzBrowserPanes* panes, BRxEntry* entry,
                                                               std::wstring icon, std::wstring stateIcon,
                                                               std::wstring openIcon)
    : CQzBrowserNodeDefinitionBase(panes, entry, std::move(icon), std::move(stateIcon), std::move(openIcon)) {
  AttachConnectionPoints();
  // The constructor registers with true as the second argument and the destructor repeats the call
  // with false. The two calls must stay paired.
  QzEvents::RegisterEventImpl(this, true, false, true);
}

CQzNativeBrowserNodeDefinition::~CQzNativeBrowserNodeDefinition() {
  QzEvents::RegisterEventImpl(this, false, false, true);
}

// Each local picks one base of the object before its address enters the table, because with
// several bases the addresses differ. The three dispatch identifiers share one pointer, so a
// caller gets the same address for any of them.
HRESULT CQzNativeBrowserNodeDefinition::InternalQueryInterface(REFIID riid, void** ppv) {
  NativeBrowserNodeDefinitionObject* dispatch = this;
  IConnectionPointContainer* container = this;
  _IQzObjectSupport* support = this;
  return QzFindFace(riid, ppv,
                    {{&IID_NativeBrowserNodeDefinitionObject, dispatch},
                     {&IID_BrowserNodeDefinition, dispatch},
                     {&IID_IDispatch, dispatch},
                     {&IID_IConnectionPointContainer, container},
                     {&IID__IQzObjectSupport, support}});
}

// The display name can depend on where the entry stands, so it is asked in the context of the path
// above the entry. What the browser adds to the name is then taken off, leaving the label proper.
HRESULT CQzNativeBrowserNodeDefinition::get_Label(BSTR* label) {
  QZ_CHECK_OUT(label);
  BRxEntry* entry = IsDefinitionValid() ? Entry() : nullptr;
  QZ_RETURN_IF_NULL(entry, E_FAIL);
  BRxAbsPath path;
  QZ_RETURN_IF_FAILED(GetEntryContextPath(entry, &path));
  const std::wstring shown = entry->DisplayName(BRxContext(path));
  return NewBstr(BRxBrowserUtil::RemoveEntryNameAdditions(entry, shown), label);
}

HRESULT CQzNativeBrowserNodeDefinition::get_IsLabelModified(VARIANT_BOOL* modified) {
  if (!modified) return E_INVALIDARG;
  *modified = VARIANT_FALSE;
  BRxEntry* entry = Entry();
  QZ_RETURN_IF_NULL(entry, E_FAIL);
  // Only the part-modeling library's entries record a renamed label.
  if (UCxIsEntryOf<PMxEntryBase>(entry) && static_cast<PMxEntryBase*>(entry)->IsLabelModified())
    *modified = VARIANT_TRUE;
  return S_OK;
}

namespace {

// The document's private interface behind a scene document's controlling IUnknown.
HRESULT DocumentSupportOf(IUnknown* controlling, ATL::CComPtr<_IQzTalmarisDocumentSupport>& document) {
  // get_NativeObject calls this a second time with the same pointer, and the address of a CComPtr
  // may be taken only while it is empty. Releasing first also ensures that a failure never leaves
  // the former document behind.
  document.Release();
  QZ_RETURN_IF_NULL(controlling, E_FAIL);
  if (FAILED(controlling->QueryInterface(IID__IQzTalmarisDocumentSupport, reinterpret_cast<void**>(&document))) ||
      !document)
    return E_FAIL;
  return S_OK;
}

// A table's node shows a row of a part or an assembly table; any other entry of it shows none
// (the pathed object stays empty).
constexpr ULONG kAssemblyTableEntryType = 0x06004400;
constexpr ULONG kPartTableEntryType = 0x0500C200;
constexpr LONG kPartTableRowKind = 2;

}  // namespace

// The document answers first; else the entry's model object becomes an API object through the
// document's GetObjectInstance, by the kind of model object.
HRESULT CQzNativeBrowserNodeDefinition::get_NativeObject(IDispatch** object) {
  QZ_CHECK_OUT(object);
  BRxEntry* entry = Entry();
  QZ_RETURN_IF_NULL(entry, E_FAIL);
  // The document comes from the entry's own database and not from the collection, so it is the one
  // that owns the entry.
  FWxSceneDoc* scene = SVxDocUtil::DocumentOf(RSe::DatabaseOf(entry));
  if (!scene) return E_INVALIDARG;
  IUnknown* controlling = scene->GetControllingUnknown();
  ATL::CComPtr<_IQzTalmarisDocumentSupport> document;
  QZ_RETURN_IF_FAILED(DocumentSupportOf(controlling, document));
  bool handled = false;
  QZ_RETURN_IF_FAILED(document->BrowserEntryNativeObject(entry, &handled, object));
  // When the document says it handled the entry its answer is final, even if it gave no object.
  if (handled) return S_OK;
  // A user folder answers what the node of its path answers.
  if (IsUserFolderEntry(m_entry)) {
    BRxAbsPath path;
    QZ_RETURN_IF_FAILED(GetEntryContextPath(entry, &path));
    path.Push(entry);
    QZ_RETURN_IF_NULL(m_panes, E_FAIL);
    ATL::CComPtr<IDispatch> node;
    QZ_RETURN_IF_FAILED(m_panes->GetBrowserNodeForPath(path, IID_IDispatch, reinterpret_cast<void**>(&node)));
    QZ_RETURN_IF_NULL(node, E_FAIL);
    // The node is held only as IDispatch, so its property is looked up by name and read through
    // Invoke.
    DISPID id = DISPID_UNKNOWN;
    LPOLESTR name = const_cast<LPOLESTR>(L"NativeObject");
    QZ_RETURN_IF_FAILED(node->GetIDsOfNames(IID_NULL, &name, 1, LOCALE_USER_DEFAULT, &id));
    DISPPARAMS none = {nullptr, nullptr, 0, 0};
    ATL::CComVariant result;
    QZ_RETURN_IF_FAILED(node->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none, &result, nullptr,
                                     nullptr));
    // An empty variant means that the node has no native object, which is a success without an
    // object. Any other type than a dispatch pointer is a failure.
    if (result.vt != VT_DISPATCH) return result.vt == VT_EMPTY ? S_OK : E_FAIL;
    *object = result.pdispVal;
    // The variant releases its own reference when it goes out of scope, so the caller's pointer
    // needs one of its own.
    if (*object) (*object)->AddRef();
    return S_OK;
  }
  RSeObject* target = entry->ModelRef().IRef() ? entry->ModelRef().GetTarget() : nullptr;
  QZ_RETURN_IF_NULL(target, E_FAIL);
  const auto* shown = dynamic_cast<const RDxObject*>(target);
  // A model object that is no RDxObject is given the general kind, while shown stays null. The
  // branches for special kinds can therefore use shown without testing it again.
  const RDxObjectKind kind = shown ? shown->Kind() : RDxObjectKind::Object;
  // These two kinds of folder have no API object, so the call succeeds and hands out none.
  if (shown && (kind == RDxObjectKind::BrowserFolder || kind == RDxObjectKind::SketchRigidSetDefsFolder)) return S_OK;
  // The document asked may have changed its object meanwhile.
  scene = SVxDocUtil::DocumentOf(RSe::DatabaseOf(entry));
  if (!scene) return E_INVALIDARG;
  if (scene->GetControllingUnknown() != controlling) {
    controlling = scene->GetControllingUnknown();
    QZ_RETURN_IF_FAILED(DocumentSupportOf(controlling, document));
  }
  FBxPathedObject pathed;
  if (shown && shown->AsNode()) {
    // A component instance needs no pathed object: the assembly factory finds the occurrence from
    // a list of ids, here just the instance's own.
    if (kind == RDxObjectKind::ComponentInstance) {
      ATL::CComPtr<_IQzAsmPvtFactory> factory;
      QZ_RETURN_IF_FAILED(document->GetAsmPvtFactory(&factory));
      QZ_RETURN_IF_NULL(factory, E_FAIL);
      const std::vector<ULONG> ids = {static_cast<const RDxComponentInstance*>(shown)->GetId()};
      return factory->GetOccurrenceObject(ids, IID_IDispatch, reinterpret_cast<void**>(object));
    }
    if (kind == RDxObjectKind::RigidSetInstance) {
      // The blocks the instance is seen through, outermost first; a block whose sketch starts a
      // path of its own drops those above it.
      BRxAbsPath path;
      QZ_RETURN_IF_FAILED(GetEntryContextPath(entry, &path));
      path.Push(entry);
      std::vector<const RDxObject*> blocks;
      for (const BRxEntry* step : path.Entries()) {
        RSeObject* stepTarget = step && step->ModelRef().IRef() ? step->ModelRef().GetTarget() : nullptr;
        const auto* instance = dynamic_cast<const RDxRigidSetInstance2*>(stepTarget);
        if (!instance) continue;
        const RDxPlanarSketch* sketch = instance->GetPlanarSketch();
        // The list is cleared before the block is added, so the block that starts a path stays as
        // its first step. With blocks A, B and C, where B's sketch carries the flag, the result is
        // B, C.
        if (sketch && (sketch->Flags() & RDxPlanarSketch::kStartsOccurrencePath)) blocks.clear();
        blocks.push_back(instance);
      }
      pathed = FBxPathedObject(RDxFBxSketchOccPathObject(shown, std::move(blocks)));
    } else if (kind == RDxObjectKind::DeselTableNode) {
      UFRxRep* rep = scene->GetUFRxRep();
      QZ_RETURN_IF_NULL(rep, E_FAIL);
      // The two tables identify their rows alike, by string id and document representation, so the
      // type constant is what tells them apart. A part table entry must also be of the row kind,
      // while an assembly table entry is taken as it is.
      if (UCxIsEntryOf<AMxDeselTableEntry>(entry)) {
        pathed = FBxPathedObject(
            FBxStrIDObject(static_cast<AMxDeselTableEntry*>(entry)->Id(), rep, kAssemblyTableEntryType));
      } else if (UCxIsEntryOf<PMxDeselTableEntry>(entry) &&
                 static_cast<PMxDeselTableEntry*>(entry)->Kind() == kPartTableRowKind) {
        pathed =
            FBxPathedObject(FBxStrIDObject(static_cast<PMxDeselTableEntry*>(entry)->Id(), rep, kPartTableEntryType));
      }
    } else {
      pathed = FBxPathedObject(RDxFBxObject(shown));
    }
  } else if (kind == RDxObjectKind::ComponentPatternElement) {
    pathed = FBxPathedObject(FBxIDedObject(target->Database(), target->RefId(), shown->ObjectType()));
  } else if (shown) {
    pathed = FBxPathedObject(RDxFBxObject(shown));
  } else {
    // Without an RDxObject there is no object type to pass, so the database and the id in the
    // entry's model reference identify the object.
    pathed = FBxPathedObject(FBxIDedObject(target->Database(), entry->ModelRef().ObjID()));
  }
  return document->GetObjectInstance(pathed, IID_IDispatch, reinterpret_cast<void**>(object));
}

// Client definitions.

CQzClientBrowserNodeDefinition::CQzClientBrowserNodeDefinition(CQzBrowserPanes* panes, std::wstring label,
                                                               std::wstring clientId, ULONG id, std::wstring icon,
                                                               std::wstring stateIcon, std::wstring openIcon,
                                                               std::wstring toolTip, std::wstring stateToolTip)
    : CQzBrowserNodeDefinitionBase(panes, nullptr, std::move(icon), std::move(stateIcon), std::move(openIcon)),
      m_label(std::move(label)),
      m_clientId(std::move(clientId)),
      m_id(id),
      m_toolTip(std::move(toolTip)),
      m_stateToolTip(std::move(stateToolTip)) {
  AttachConnectionPoints();
  LiveClientDefinitions::Add(this);
  QzEvents::RegisterEventImpl(this, true, false, true);
  // The base was given no entry, so reference counting does not tie this definition to the
  // collection's cache. The collection is told of it separately, until AttachEntry or the
  // destructor takes it off that list.
  if (panes) panes->AddUnplacedDefinition(this);
}

CQzClientBrowserNodeDefinition::CQzClientBrowserNodeDefinition(CQzBrowserPanes* panes, BRxEntry* entry,
                                                               std::wstring icon, std::wstring stateIcon,
                                                               std::wstring openIcon, std::wstring toolTip,
                                                               std::wstring stateToolTip)
    : CQzBrowserNodeDefinitionBase(panes, entry, std::move(icon), std::move(stateIcon), std::move(openIcon)),
      m_toolTip(std::move(toolTip)),
      m_stateToolTip(std::move(stateToolTip)) {
  // No label, client id or number is set here, because get_Label and get_Id read them from the
  // entry once there is one.
  AttachConnectionPoints();
  LiveClientDefinitions::Add(this);
  QzEvents::RegisterEventImpl(this, true, false, true);
}

CQzClientBrowserNodeDefinition::~CQzClientBrowserNodeDefinition() {
  // This also runs for definitions that AttachEntry has already taken off the list or that were
  // never on it, so removal must accept one that is not listed.
  if (m_panes) m_panes->RemoveUnplacedDefinition(this);
  LiveClientDefinitions::Remove(this);
  QzEvents::RegisterEventImpl(this, false, false, true);
}

CQzClientBrowserNodeDefinition* CQzClientBrowserNodeDefinition::FromUnknown(IUnknown* object) {
  return LiveClientDefinitions::FromUnknown(object);
}

HRESULT CQzClientBrowserNodeDefinition::InternalQueryInterface(REFIID riid, void** ppv) {
  ClientBrowserNodeDefinitionObject* dispatch = this;
  IConnectionPointContainer* container = this;
  _IQzObjectSupport* support = this;
  IQzReferenceKey* key = this;
  return QzFindFace(riid, ppv,
                    {{&IID_ClientBrowserNodeDefinitionObject, dispatch},
                     {&IID_BrowserNodeDefinition, dispatch},
                     {&IID_IDispatch, dispatch},
                     {&IID_IConnectionPointContainer, container},
                     {&IID__IQzObjectSupport, support},
                     {&IID_IQzReferenceKey, key}});
}

// As the native rule, except that a definition that never had an entry neither holds its
// collection nor leaves a cache. One whose entry went some other way than Delete still leaves
// the cache, or it would keep its collection and document for ever.
void CQzClientBrowserNodeDefinition::_DoRef(bool adding) {
  if (!m_panes || !QzIsOwnerRefChange(*this, adding)) return;
  if (!m_hasEntry) return;
  // Must be created before the base call and live until it returns, since that call may remove the
  // definition from the cache.
  UFRxSceneDocAndDbOpenPreventer preventer;
  CQzBrowserNodeDefinition::_DoRef(adding);
}

// The stored texts go to the entry; the first that fails ends it (a failed state tool tip is no
// success).
HRESULT CQzClientBrowserNodeDefinition::AttachEntry(BRxEntry* entry) {
  // The base comes first so that the entry is in place when the setters below run. If one of them
  // fails, the entry remains attached; a caller that wants the former state must have saved it
  // with SavePlacement.
  QZ_RETURN_IF_FAILED(CQzBrowserNodeDefinition::AttachEntry(entry));
  if (m_panes) m_panes->RemoveUnplacedDefinition(this);
  const std::pair<const std::wstring*, HRESULT (STDMETHODCALLTYPE CQzClientBrowserNodeDefinition::*)(BSTR)> texts[] = {
      {&m_toolTip, &CQzClientBrowserNodeDefinition::put_ToolTip},
      {&m_stateToolTip, &CQzClientBrowserNodeDefinition::put_StateToolTip},
      {&m_secondStateToolTip, &CQzClientBrowserNodeDefinition::put_SecondStateToolTip}};
  for (const auto& [text, put] : texts) {
    // kQzNoTooltipText marks a text that was never given and is skipped. An empty text is a value
    // of its own and is passed on.
    if (*text == kQzNoTooltipText) continue;
    ATL::CComBSTR value(static_cast<int>(text->size()), text->c_str());
    // CComBSTR holds null for a text of length zero, so null means a failed allocation only when
    // there was something to copy.
    if (!value && !text->empty()) return E_OUTOFMEMORY;
    QZ_RETURN_IF_FAILED((this->*put)(value));
  }
  return S_OK;
}

BRxExternalEntry* CQzClientBrowserNodeDefinition::ExternalEntry() const {
  BRxEntry* entry = Entry();
  // The class is checked through the library's metadata before the static cast. A definition
  // attached to some other kind of entry gets null, and its callers then fail.
  if (!entry || !BRxExternalEntry::s_meta.IsMetaBaseOf(entry->_GetMeta())) return nullptr;
  return static_cast<BRxExternalEntry*>(entry);
}

// The object is identified by the entry's database, its id there and the definition's type
// constant. An unplaced definition passes the validity test but fails on the missing entry, as it
// has no such id.
HRESULT CQzClientBrowserNodeDefinition::GetPathedObject(FBxPathedObject& object) {
  if (!IsDefinitionValid()) return E_FAIL;
  BRxEntry* entry = Entry();
  QZ_RETURN_IF_NULL(entry, E_FAIL);
  return ApiBody("ClientBrowserNodeDefinition::GetPathedObject", [&]() -> HRESULT {
    object = FBxPathedObject(
        FBxIDedObject(RSe::DatabaseOf(entry), entry->SelfRef().ObjID(), kClientBrowserNodeDefinitionObject));
    return S_OK;
  });
}

HRESULT CQzClientBrowserNodeDefinition::get_Label(BSTR* label) {
  QZ_CHECK_OUT(label);
  if (!IsDefinitionValid()) return E_FAIL;
  if (!m_hasEntry) return NewBstr(m_label, label);
  BRxExternalEntry* entry = ExternalEntry();
  QZ_RETURN_IF_NULL(entry, E_FAIL);
  return NewBstr(entry->Name(), label);
}

HRESULT CQzClientBrowserNodeDefinition::put_Label(BSTR label) {
  if (!label) return E_INVALIDARG;
  if (!IsDefinitionValid()) return E_FAIL;
  // Before placement the label is only stored. Afterwards the document's browser service renames
  // the entry, and m_label is left alone because get_Label no longer reads it.
  if (!m_hasEntry || !Entry()) {
    m_label.assign(label, SysStringLen(label));
    return S_OK;
  }
  BRxExternalEntry* entry = ExternalEntry();
  if (!entry || !m_panes) return E_FAIL;
  ATL::CComPtr<_IQzBrowserService> service;
  QZ_RETURN_IF_FAILED(m_panes->GetDocumentBrowserSupport(&service));
  QZ_RETURN_IF_NULL(service, E_FAIL);
  return service->RenameExternalEntry(entry, std::wstring(label, SysStringLen(label)));
}

HRESULT CQzClientBrowserNodeDefinition::get_Id(LONG* id) {
  QZ_RETURN_IF_NULL(id, E_INVALIDARG);
  if (!IsDefinitionValid()) return E_FAIL;
  if (!m_hasEntry) {
    *id = static_cast<LONG>(m_id);
    return S_OK;
  }
  BRxExternalEntry* entry = ExternalEntry();
  QZ_RETURN_IF_NULL(entry, E_FAIL);
  return ClientEntryNumber(entry, id);
}

// Only a placed definition can be deleted, and only when its entry has a type name and no
// children. All these tests come before the first change, so a refusal leaves the tree as it was.
HRESULT CQzClientBrowserNodeDefinition::Delete() {
  BRxExternalEntry* entry = IsDefinitionValid() ? ExternalEntry() : nullptr;
  if (!entry || entry->TypeName().empty()) return E_FAIL;
  if (!entry->Children(BRxContext(BRxAbsPath())).empty()) return E_FAIL;
  // The parents are copied first, because RemoveChild may change the entry's own list while the
  // loop runs.
  const std::vector<BRxEntry*> parents = entry->Parents();
  for (BRxEntry* parent : parents) parent->RemoveChild(entry);
  // The observer goes while the entry still exists, before its deletion is announced and the
  // manager destroys it. After that the entry pointer must not be used.
  DetachEntryObserver();
  RSe::NotifyOfDelete(entry);
  if (BRxDocManager* manager = entry->Manager()) manager->DestroyEntry(entry);
  m_deleted = true;
  return S_OK;
}

HRESULT CQzClientBrowserNodeDefinition::GetReferenceKey(SAFEARRAY** key, LONG keyContext) {
  if (!key) return E_INVALIDARG;
  if (!IsDefinitionValid()) return E_FAIL;
  // An array already in the caller's variable is destroyed and replaced, so that variable must
  // hold null or an array the caller gives up. An invalid definition fails earlier and leaves the
  // array intact.
  if (*key) {
    SafeArrayDestroy(*key);
    *key = nullptr;
  }
  return QzRefKey::GetReferenceKey(this, key, keyContext);
}

HRESULT CQzClientBrowserNodeDefinition::get_DocumentCompanion(IDispatch** companion) {
  QZ_CHECK_OUT(companion);
  _IQzTalmarisDocumentSupport* document = m_panes ? m_panes->Document() : nullptr;
  QZ_RETURN_IF_NULL(document, E_FAIL);
  return ApiBody("ClientBrowserNodeDefinition::DocumentCompanion", [&] {
    return QzDocumentCompanion(document, this, kClientBrowserNodeDefinitionObject, false, companion);
  });
}

// In use means that the entry hangs under at least one parent. An unplaced definition is valid but
// has no entry, so it answers false and succeeds.
HRESULT CQzClientBrowserNodeDefinition::get_IsInUse(VARIANT_BOOL* inUse) {
  if (!inUse) return E_INVALIDARG;
  if (!IsDefinitionValid()) return E_FAIL;
  BRxEntry* entry = Entry();
  *inUse = entry && !entry->Parents().empty() ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT CQzClientBrowserNodeDefinition::get_ObjectType(GUID* type) {
  return ApiCallGuard::Run(this, "get_ObjectType", GuardKind::Reads, [&]() -> HRESULT {
    QZ_RETURN_IF_NULL(type, E_FAIL);
    *type = IID_ClientBrowserNodeDefinitionObject;
    return S_OK;
  });
}

HRESULT CQzClientBrowserNodeDefinition::get_Key(LONG, ULONG* size, BYTE** key) {
  return ApiCallGuard::Run(this, "get_Key", GuardKind::Reads, [&]() -> HRESULT {
    if (!size || !key) return E_INVALIDARG;
    if (!IsDefinitionValid()) return E_FAIL;
    *size = 0;
    *key = nullptr;
    BRxEntry* entry = nullptr;
    QZ_RETURN_IF_FAILED(GetNativeObject(reinterpret_cast<void**>(&entry)));
    // The bytes are kept in m_key, so the definition owns them and the caller must not free them.
    // The next call writes to the same store, and the earlier pointer may then no longer hold.
    return QzEntryReferenceKey(entry, m_key, size, key);
  });
}

// The key is the low 32 bits of the entry's address: an entry at 0x000001A2B3C4D5E0 gives
// 0xB3C4D5E0. It therefore means something only while that entry stays in memory, and must not be
// saved.
HRESULT CQzClientBrowserNodeDefinition::get_TransientKey(ULONG* key) {
  return ApiCallGuard::Run(this, "get_TransientKey", GuardKind::Reads, [&]() -> HRESULT {
    if (!key) return E_INVALIDARG;
    if (!IsDefinitionValid()) return E_FAIL;
    *key = 0;
    BRxEntry* entry = Entry();
    QZ_RETURN_IF_NULL(entry, E_FAIL);
    *key = static_cast<ULONG>(reinterpret_cast<uintptr_t>(entry) & 0xFFFFFFFFu);
    return S_OK;
  });
}

HRESULT CQzClientBrowserNodeDefinition::get_RevisionId(ULONG*) {
  return ApiCallGuard::Run(this, "get_RevisionId", GuardKind::Reads, []() -> HRESULT { return E_NOTIMPL; });
}

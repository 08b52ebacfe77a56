/*
 * Exposes a document's named framework highlight sets to API clients. Each API object keeps a name
 * and a colour and looks the framework set up again for each operation, so the items live in the
 * framework alone. The collection owns one reference to each set it made, and an outside holder of
 * such a set in turn keeps the collection alive. Deleting a set, or dropping its last outside
 * reference, therefore has to cut the link between the two before anything is released. Adding
 * objects goes through a shared check that they belong to the same database and to the
 * representation now shown.
 */
#include "qzhighlightset.h"

#include <atlbase.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <new>

#include "apiobject.h"
#include "apiresult.h"
#include "apiroutines.h"
#include "fwxapiopenscopes.h"
#include "fwxscenedoc.h"
#include "fwxselectionsetmgr.h"
#include "ifxflatpatternutil.h"
#include "qzcolor.h"
#include "qzenum.h"
#include "qzpartrepid.h"
#include "qzprivateinterfaces.h"
#include "ufrxrep.h"
#include "xkeepalive.h"

namespace {

// Process-wide: taken by every highlight set made, never reset.
ULONG g_nameCounter = 0;

// One step above the float nearest to 240/255, as the framework's default highlight colour.
FWxColor DefaultColor() { return FWxColor{0.0f, std::bit_cast<float>(0x3F70F0F2u), std::bit_cast<float>(0x3F70F0F2u), 1.0f}; }

// The scene document reached through the document support: its representation's scene document.
FWxSceneDoc* HighlightSetSceneDoc(_IQzObjectSupport* document) {
  if (!document) return nullptr;
  ATL::CComPtr<_IQzTalmarisDocumentSupport> support;
  if (FAILED(document->QueryInterface(IID__IQzTalmarisDocumentSupport, reinterpret_cast<void**>(&support))) ||
      !support)
    return nullptr;
  UFRxRep* rep = nullptr;
  if (FAILED(support->GetRep(&rep)) || !rep) return nullptr;
  return rep->SceneDoc(0);
}

}  // namespace

namespace QzHighlight {

FWxSceneDoc* GetOwnerNativeObject(_IQzObjectSupport* owner) {
  if (!owner) return nullptr;
  void* native = nullptr;
  if (FAILED(owner->GetNativeObject(&native))) return nullptr;
  // The cast from void* checks nothing, so the owner must be an object whose native object really
  // is a scene document.
  return static_cast<FWxSceneDoc*>(native);
}

ULONG PeekNameCounter() { return g_nameCounter; }

RSeDatabase* ObjectDatabase(const FBxPathedObject& pathed) {
  return pathed.Path().IsEmpty() ? FBxObject::Database(pathed) : pathed.Path().Start();
}

HRESULT ForEachCollectionObject(ObjectCollection* objects, const std::function<HRESULT()>& before,
                                const std::function<HRESULT(IDispatch*)>& each) {
  LONG count = 0;
  HRESULT hr = objects->get_Count(&count);
  if (FAILED(hr)) return hr;
  if (count < 1) return S_FALSE;
  ATL::CComPtr<IEnumUnknown> enumerator;
  if (FAILED(objects->QueryInterface(IID_IEnumUnknown, reinterpret_cast<void**>(&enumerator))) || !enumerator)
    return E_FAIL;
  enumerator->Reset();
  hr = before();
  if (FAILED(hr)) return hr;
  for (;;) {
    // Declared inside the loop so that each element is released before the next is fetched; Next
    // writes the raw pointer without releasing what was there.
    ATL::CComPtr<IUnknown> element;
    ULONG fetched = 0;
    // Whatever Next returns other than S_OK counts as the end of the collection, and the walk then
    // succeeds.
    if (enumerator->Next(1, &element.p, &fetched) != S_OK) return S_OK;
    ATL::CComPtr<IDispatch> object;
    if (!element || FAILED(element->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&object))) || !object)
      return E_FAIL;
    hr = each(object);
    if (FAILED(hr)) return hr;
  }
}

HRESULT AddObjectToSelectionSet(_IQzObjectSupport* document, FWxSceneDoc* scene, FWxSelectionSet& target,
                                IDispatch* object) {
  if (!object) return E_INVALIDARG;
  if (!document) return E_FAIL;
  ATL::CComPtr<_IQzObjectSupport> support;
  if (FAILED(object->QueryInterface(IID__IQzObjectSupport, reinterpret_cast<void**>(&support))) || !support ||
      !scene)
    return E_FAIL;
  // An object that yields no XUnknown skips the representation check and is judged by its database
  // alone.
  if (XUnknown* family = XUnknown::FromInterface(object)) {
    IFxFlatPatternUtil* flat = IFxFlatPatternUtil::Get();
    if (!flat) return E_FAIL;
    // The object matches when the flat pattern is active and its part representation is nonzero,
    // or when neither holds. On a mismatch, for example an active flat pattern and an object with
    // representation 0, only an object that answers for the browser node definition interface may
    // pass.
    if (flat->IsFlatPatternActive(scene) != (family->PartRepID() != 0)) {
      ATL::CComPtr<IUnknown> definition;
      if (FAILED(object->QueryInterface(IID_ClientBrowserNodeDefinitionObject,
                                        reinterpret_cast<void**>(&definition))))
        return E_FAIL;
    }
  }
  FBxPathedObject pathed;
  HRESULT hr = support->GetPathedObject(pathed);
  if (FAILED(hr)) return hr;
  RSeDatabase* database = QzHighlight::ObjectDatabase(pathed);
  // A missing database on either side is a failure, while two different databases mean that the
  // caller passed an object of another document, hence the separate E_INVALIDARG below.
  if (!database || !scene->GetRSeDb()) return E_FAIL;
  if (database != scene->GetRSeDb()) return E_INVALIDARG;
  SmartPtr<FWxSelection> selection;
  hr = SelectionFromPathedObject(support, selection);
  if (FAILED(hr)) return hr;
  target.Add(selection.Get());
  return S_OK;
}

}  // namespace QzHighlight

// The highlight set.

CQzHighlightSet::CQzHighlightSet(_IQzObjectSupport* document, CQzHighlightSets* collection)
    : XUnknown(nullptr), XObjectSupport(this), m_document(document), m_collection(collection), m_color(DefaultColor()) {
  if (m_document) m_document->AddRef();
  // The longest name is 12 letters plus the 10 digits of 4294967295 plus the terminator, 23
  // characters, so 32 are enough.
  wchar_t name[32];
  std::swprintf(name, 32, L"HighlightSet%lu", static_cast<unsigned long>(g_nameCounter++));
  m_name = name;
  // Passing true creates the framework set under the new name. FetchSet passes false, so a set
  // removed by Delete is not brought back by a later call. Without a scene document the object
  // still exists, but it has no framework set behind it.
  if (FWxSceneDoc* scene = QzHighlight::GetOwnerNativeObject(m_document))
    if (FWxSelectionSetMgr* manager = scene->GetSelectionSetMgr()) manager->GetHighlightSet(m_name, true);
}

CQzHighlightSet::~CQzHighlightSet() {
  DoDelete();
  // The member is cleared before the release, so a call that comes back during it finds no
  // document.
  if (_IQzObjectSupport* document = std::exchange(m_document, nullptr)) document->Release();
}

HRESULT CQzHighlightSet::InternalQueryInterface(REFIID riid, void** ppv) {
  return QzFindFace(riid, ppv,
                    {{&IID_HighlightSet, static_cast<HighlightSet*>(this)},
                     {&IID_IDispatch, static_cast<HighlightSet*>(this)},
                     {&IID__IQzObjectSupport, static_cast<_IQzObjectSupport*>(this)}});
}

// The collection's map holds one reference, so the step from one to two is the first outside
// holder arriving and the step from two to one is the last one leaving. The first takes a
// reference on the collection and the second gives it back, which keeps the collection alive
// exactly while a client holds one of its sets. A stand-alone set has no collection and does
// nothing here.
void CQzHighlightSet::_DoRef(bool adding) {
  if (!m_collection) return;
  if (adding && PrivateRefCount() == 1) {
    m_collection->ExternalAddRef();
  } else if (!adding && PrivateRefCount() == 2) {
    // The link goes first: the entry's release comes back here and must find nothing to do.
    CQzHighlightSets* collection = std::exchange(m_collection, nullptr);
    collection->RemoveHighlightSetEntry(this);
    // This comes last because it may drop the final reference to the collection, which is still
    // needed for the entry's removal.
    collection->ExternalRelease();
  }
}

FWxSceneDoc* CQzHighlightSet::SceneDoc() const { return HighlightSetSceneDoc(m_document); }

// Looking the set up by name each time means that no pointer is kept that could outlive the
// framework set. The stored colour wins over whatever the framework set carries, and it is written
// only when the two differ.
FWxSelectionSet* CQzHighlightSet::FetchSet() const {
  FWxSceneDoc* scene = SceneDoc();
  if (!scene) return nullptr;
  FWxSelectionSetMgr* manager = scene->GetSelectionSetMgr();
  if (!manager) return nullptr;
  FWxSelectionSet* set = manager->GetHighlightSet(m_name, false);
  if (set && !(set->GetColor() == m_color)) set->SetColor(m_color);
  return set;
}

HRESULT CQzHighlightSet::get_Item(LONG Index, IDispatch** Result) {
  return ApiBody("HighlightSet.Item", [&]() -> HRESULT {
    QZ_CHECK_OUT(Result);
    FWxSelectionSet* set = FetchSet();
    if (!set || set->IsEmpty()) return E_FAIL;
    // Indices start at 1: with three items, 1 to 3 are accepted and 3 becomes framework index 2.
    // The test for values below 1 must come first, since a negative index would turn into a huge
    // size_t.
    if (Index < 1 || static_cast<size_t>(Index) > set->Count()) return E_INVALIDARG;
    UTxSelection* item = set->Item(static_cast<size_t>(Index - 1));
    FWxSceneDoc* scene = SceneDoc();
    IFxFlatPatternUtil* flat = IFxFlatPatternUtil::Get();
    ATL::CComPtr<_IQzTalmarisDocumentSupport> support;
    if (!item || !scene || !flat ||
        FAILED(m_document->QueryInterface(IID__IQzTalmarisDocumentSupport, reinterpret_cast<void**>(&support))))
      return E_FAIL;
    // Declared outside the condition so that the switch to representation 1 is still in scope
    // while GetObjectInstance looks up the API object.
    QzPartRepID::PartRepIDSwitcher switcher;
    if (flat->IsFlatPatternActive(scene)) switcher.Switch(1);
    return support->GetObjectInstance(item->Target(), IID_IDispatch, reinterpret_cast<void**>(Result));
  });
}

HRESULT CQzHighlightSet::get_Type(ObjectTypeEnum* Result) {
  QZ_CHECK_OUT(Result);
  *Result = kHighlightSetObject;
  return S_OK;
}

HRESULT CQzHighlightSet::get_Count(LONG* Result) {
  if (!Result) return E_INVALIDARG;
  FWxSelectionSet* set = m_document ? FetchSet() : nullptr;
  if (!set) return E_FAIL;
  *Result = static_cast<LONG>(set->Count());
  return S_OK;
}

HRESULT CQzHighlightSet::Remove(VARIANT Item) {
  return ApiBody("HighlightSet.Remove", [&]() -> HRESULT {
    FWxSelectionSet* set = m_document ? FetchSet() : nullptr;
    if (!set) return E_FAIL;
    // The item may be given as an object, directly or by reference, or as a value that converts to
    // an index. An object is turned into a selection and removed by that.
    if (Item.vt == VT_DISPATCH || Item.vt == (VT_BYREF | VT_DISPATCH)) {
      IDispatch* object = Item.vt == VT_DISPATCH ? Item.pdispVal : (Item.ppdispVal ? *Item.ppdispVal : nullptr);
      // A null object has no object support either.
      if (!object) return E_FAIL;
      ATL::CComPtr<_IQzObjectSupport> support;
      if (FAILED(object->QueryInterface(IID__IQzObjectSupport, reinterpret_cast<void**>(&support))) || !support)
        return E_FAIL;
      SmartPtr<FWxSelection> selection;
      const HRESULT hr = SelectionFromPathedObject(support, selection);
      if (FAILED(hr)) return hr;
      set->Remove(selection.Get());
      return S_OK;
    }
    VARIANT index;
    VariantInit(&index);
    // Whatever converts to a 32-bit integer serves as an index, so the string "2" removes the
    // second item, at framework index 1. A VT_I4 result owns no memory and needs no clearing.
    const HRESULT hr = VariantChangeType(&index, &Item, 0, VT_I4);
    if (FAILED(hr)) return hr;
    if (set->IsEmpty()) return E_FAIL;
    if (index.lVal < 1 || static_cast<size_t>(index.lVal) > set->Count()) return E_INVALIDARG;
    set->RemoveAt(static_cast<size_t>(index.lVal - 1));
    return S_OK;
  });
}

HRESULT CQzHighlightSet::Clear() {
  FWxSelectionSet* set = m_document ? FetchSet() : nullptr;
  if (!set) return E_FAIL;
  set->RemoveAll();
  return S_OK;
}

HRESULT CQzHighlightSet::Delete() {
  return ApiBody("HighlightSet.Delete", [&] { return DoDelete(); });
}

// Leaves the collection first, then removes the framework set, so the entry is gone even when no
// scene document can be reached and E_FAIL is returned. The document pointer stays, and later
// calls fail because FetchSet finds nothing under the name.
HRESULT CQzHighlightSet::DoDelete() {
  if (!m_document) return E_FAIL;
  if (CQzHighlightSets* collection = m_collection) {
    // Called by a holder besides the collection, so the set holds the collection alive: that
    // reference goes with the entry. The link is cleared first so the entry's release finds nothing.
    const bool keptAlive = PrivateRefCount() >= 2;
    m_collection = nullptr;
    collection->RemoveHighlightSetEntry(this);
    if (keptAlive) collection->ExternalRelease();
  }
  FWxSceneDoc* scene = SceneDoc();
  FWxSelectionSetMgr* manager = scene ? scene->GetSelectionSetMgr() : nullptr;
  if (!manager) return E_FAIL;
  FWxSelectionSet* set = FetchSet();
  // Already removed counts as success, which lets the destructor run this again after an explicit
  // Delete.
  if (!set) return S_OK;
  manager->RemoveHighlightSet(m_name, set);
  // The views are left alone while PreventOpen reports true.
  if (!UFRxSceneDocAndDbOpenPreventer::PreventOpen()) scene->UpdateViews();
  return S_OK;
}

HRESULT CQzHighlightSet::AddItem(IDispatch* Object) {
  return ApiBody("HighlightSet.AddItem", [&]() -> HRESULT {
    if (!Object) return E_INVALIDARG;
    if (!m_document) return E_FAIL;
    FWxSelectionSet* set = FetchSet();
    if (!set) return E_FAIL;
    FWxSceneDoc* scene = SceneDoc();
    const HRESULT hr = QzHighlight::AddObjectToSelectionSet(m_document, scene, *set, Object);
    if (FAILED(hr)) return hr;
    scene->UpdateAllViews();
    return S_OK;
  });
}

HRESULT CQzHighlightSet::GetColor(LONG* Red, LONG* Green, LONG* Blue) {
  if (!m_document) return E_FAIL;
  if (!Red || !Green || !Blue) return E_INVALIDARG;
  *Red = *Green = *Blue = 0;
  // FetchSet has just applied the stored colour, so that is the colour read here. If there is no
  // set, the three outputs stay 0.
  FWxSelectionSet* set = FetchSet();
  if (!set) return E_FAIL;
  const FWxColor color = set->GetColor();
  *Red = QzColorChannelToByte(color.red * 255.0);
  *Green = QzColorChannelToByte(color.green * 255.0);
  *Blue = QzColorChannelToByte(color.blue * 255.0);
  m_color = color;
  return S_OK;
}

HRESULT CQzHighlightSet::SetColor(LONG Red, LONG Green, LONG Blue) {
  if (!m_document) return E_FAIL;
  // The cast to unsigned checks both bounds at once: -1 becomes 4294967295 and is refused along
  // with 256.
  if (static_cast<ULONG>(Red) > 255 || static_cast<ULONG>(Green) > 255 || static_cast<ULONG>(Blue) > 255)
    return E_INVALIDARG;
  // Bytes become fractions of one, so 255 gives 1.0 and 51 gives 0.2; alpha is fixed at 1.
  const FWxColor color{static_cast<float>(Red / 255.0), static_cast<float>(Green / 255.0),
                       static_cast<float>(Blue / 255.0), 1.0f};
  FWxSelectionSet* set = FetchSet();
  if (!set) return E_FAIL;
  set->SetColor(color);
  // Stored only after the framework set was found, so a failed call leaves the old colour in
  // force. Without this line the next FetchSet would put the old colour back.
  m_color = color;
  return S_OK;
}

HRESULT CQzHighlightSet::get_Color(Color** Result) {
  return ApiBody("HighlightSet.Color", [&]() -> HRESULT {
    if (!m_document) return E_FAIL;
    QZ_CHECK_OUT(Result);
    FWxSelectionSet* set = FetchSet();
    if (!set) return E_FAIL;
    return NewQzColor(set->GetColor(), Result);
  });
}

HRESULT CQzHighlightSet::put_Color(Color* Value) {
  if (!m_document) return E_FAIL;
  if (!Value) return E_INVALIDARG;
  FWxColor color;
  // Converted before the set is fetched, so a colour object that cannot be read changes nothing.
  const HRESULT hr = ColorToGRxColor(Value, &color);
  if (FAILED(hr)) return hr;
  FWxSelectionSet* set = FetchSet();
  if (!set) return E_FAIL;
  set->SetColor(color);
  m_color = color;
  return S_OK;
}

HRESULT CQzHighlightSet::get__NewEnum(IUnknown** Result) {
  return ApiBody("HighlightSet._NewEnum", [&]() -> HRESULT {
    QZ_CHECK_OUT(Result);
    LONG count = 0;
    // Reading the count first makes a deleted set fail here, while an existing empty set goes on
    // with a count of 0.
    const HRESULT hr = get_Count(&count);
    if (FAILED(hr)) return hr;
    return NewEnumOverItems(count, [this](LONG i, IDispatch** item) { return get_Item(i, item); },
                                         Result);
  });
}

HRESULT CQzHighlightSet::AddMultipleItems(ObjectCollection* Objects) {
  return ApiBody("HighlightSet.AddMultipleItems", [&]() -> HRESULT {
    if (!Objects) return E_INVALIDARG;
    FWxSelectionSet* set = nullptr;
    FWxSceneDoc* scene = nullptr;
    // Objects are gathered in a local set and handed over together, so one unsuitable object
    // leaves the real highlight set unchanged.
    FWxSelectionSet gathered;
    const HRESULT hr = QzHighlight::ForEachCollectionObject(
        Objects,
        [&]() -> HRESULT {
          // Fetched only once the collection is known to have elements, so an empty collection
          // succeeds even if the framework set is gone.
          set = m_document ? FetchSet() : nullptr;
          scene = SceneDoc();
          return set ? S_OK : E_FAIL;
        },
        [&](IDispatch* object) { return QzHighlight::AddObjectToSelectionSet(m_document, scene, gathered, object); });
    // S_FALSE means an empty collection: set and scene were never filled in, so the method must
    // leave before using them, and the caller sees plain S_OK.
    if (hr != S_OK) return SUCCEEDED(hr) ? S_OK : hr;
    set->AddMultipleAPI(gathered);
    scene->UpdateAllViews();
    return S_OK;
  });
}

// The collection.

CQzHighlightSets::CQzHighlightSets(_IQzObjectSupport* document)
    : XUnknown(nullptr), XObjectSupport(this), m_document(document) {}

CQzHighlightSets::~CQzHighlightSets() {
  m_names.clear();
  // Every set in the map keeps the collection alive, so the map is empty by now; a set left over
  // is let go without a link back.
  std::map<std::wstring, CQzHighlightSet*> sets;
  sets.swap(m_sets);
  for (auto& [name, set] : sets) {
    set->LeaveCollection();
    set->ExternalRelease();
  }
}

HRESULT CQzHighlightSets::InternalQueryInterface(REFIID riid, void** ppv) {
  return QzFindFace(riid, ppv,
                    {{&IID_HighlightSets, static_cast<HighlightSets*>(this)},
                     {&IID_IDispatch, static_cast<HighlightSets*>(this)},
                     {&IID__IQzObjectSupport, static_cast<_IQzObjectSupport*>(this)}});
}

// Passes the reference changes picked out by QzIsOwnerRefChange on to the document, because the
// constructor takes no reference itself. The in-progress object stays in scope during the AddRef
// or Release, and a call that does not get entry leaves the document's count alone.
void CQzHighlightSets::_DoRef(bool adding) {
  if (!m_document || !QzIsOwnerRefChange(*this, adding)) return;
  QzDoRefInProgress<CQzHighlightSets> inProgress(this);
  if (!inProgress.Entered()) return;
  if (adding)
    m_document->AddRef();
  else
    m_document->Release();
}

void CQzHighlightSets::RemoveHighlightSetEntry(CQzHighlightSet* set) {
  std::erase(m_names, set->Name());
  auto it = m_sets.find(set->Name());
  // The pointer is compared as well as the name, so the map's reference is released only for the
  // very set that the map holds, and only once.
  if (it == m_sets.end() || it->second != set) return;
  m_sets.erase(it);
  set->ExternalRelease();
}

HRESULT CQzHighlightSets::get_Type(ObjectTypeEnum* Result) {
  QZ_CHECK_OUT(Result);
  *Result = kHighlightSetsObject;
  return S_OK;
}

HRESULT CQzHighlightSets::get_Item(LONG Index, HighlightSet** Result) {
  if (!Result || Index < 1 || static_cast<size_t>(Index) > m_names.size()) return E_INVALIDARG;
  *Result = nullptr;
  // Positions come from the name list, which keeps the order of creation. The map sorts its keys
  // as text and would put HighlightSet10 before HighlightSet2.
  auto it = m_sets.find(m_names[static_cast<size_t>(Index - 1)]);
  if (it == m_sets.end()) return E_FAIL;
  return it->second->ExternalQueryInterface(IID_HighlightSet, reinterpret_cast<void**>(Result));
}

HRESULT CQzHighlightSets::get_Count(LONG* Result) {
  QZ_CHECK_OUT(Result);
  *Result = static_cast<LONG>(m_names.size());
  return S_OK;
}

HRESULT CQzHighlightSets::Add(HighlightSet** Result) {
  return ApiBody("HighlightSets.Add", [&]() -> HRESULT {
    QZ_CHECK_OUT(Result);
    auto* set = new (std::nothrow) CQzHighlightSet(m_document, this);
    if (!set) return E_OUTOFMEMORY;
    m_names.push_back(set->Name());
    // This is the map's own reference. The query below adds the caller's, and that second one
    // makes the set take hold of the collection.
    set->ExternalAddRef();
    m_sets[set->Name()] = set;
    return set->ExternalQueryInterface(IID_HighlightSet, reinterpret_cast<void**>(Result));
  });
}

HRESULT CQzHighlightSets::get__NewEnum(IUnknown** Result) {
  return ApiBody("HighlightSets._NewEnum", [&]() -> HRESULT {
    QZ_CHECK_OUT(Result);
    // The cast works because HighlightSet derives from IDispatch, so the pointer stored by
    // get_Item can be used as either.
    return NewEnumOverItems(
        static_cast<LONG>(m_names.size()),
        [this](LONG i, IDispatch** item) { return get_Item(i, reinterpret_cast<HighlightSet**>(item)); }, Result);
  });
}

/*
 * Presents the scene document's pre-selection set as an automation collection. It keeps no list of
 * its own: calls that need the entries fetch the set through PreSelection and fail when there is
 * none. Objects coming in are turned into selections through their object support, and get_Item
 * turns selections back into objects, for enumeration too. Indexes are 1-based for callers and
 * 0-based in the set. Delete gathers the entries' delete requests into one composite, empties the
 * selection and then has the scene document process it.
 */
#include "qzselectset.h"

#include <atlbase.h>

#include <new>
#include <vector>

#include "apiobject.h"
#include "apiresult.h"
#include "apiroutines.h"
#include "fbxmodel.h"
#include "fwxscenedoc.h"
#include "ifxflatpatternutil.h"
#include "qzenum.h"
#include "qzfilerefutil.h"
#include "qzhighlightset.h"
#include "qzpartrepid.h"
#include "qzprivateinterfaces.h"
#include "qzutil.h"
#include "rsedatabase.h"
#include "ucxcompositedeleterequest.h"
#include "xkeepalive.h"

namespace {

// The model-data node type whose objects belong to the document owning their database.
constexpr ULONG kForeignNodeType = 0x5014600;

// The interface is asked for only to see whether it exists; the smart pointer gives the reference
// back on return. Success with a null pointer counts as no. The object must not be null.
bool Answers(IDispatch* object, REFIID riid) {
  ATL::CComPtr<IUnknown> face;
  return SUCCEEDED(object->QueryInterface(riid, reinterpret_cast<void**>(&face))) && face;
}

}  // namespace

CQzSelectSet::CQzSelectSet(_IQzObjectSupport* document)
    : XUnknown(nullptr), XObjectSupport(this), m_document(document) {}

HRESULT CQzSelectSet::InternalQueryInterface(REFIID riid, void** ppv) {
  return QzFindFace(riid, ppv,
                    {{&IID_IDispatch, static_cast<SelectSet*>(this)},
                     {&IID_SelectSet, static_cast<SelectSet*>(this)},
                     {&IID__IQzObjectSupport, static_cast<_IQzObjectSupport*>(this)}});
}

// Passes a reference change of this set on to the document, but only when QzIsOwnerRefChange picks
// it out and the in-progress guard could be entered. The AddRef and Release here have to balance,
// since they are what this set holds on its document.
void CQzSelectSet::_DoRef(bool adding) {
  if (!m_document || !QzIsOwnerRefChange(*this, adding)) return;
  QzDoRefInProgress<CQzSelectSet> inProgress(this);
  if (!inProgress.Entered()) return;
  if (adding)
    m_document->AddRef();
  else
    m_document->Release();
}

// Does not test m_document. PreSelection tests it first, and the other methods here come to this
// call only after PreSelection has given them a set.
FWxSceneDoc* CQzSelectSet::SceneDoc() const { return QzHighlight::GetOwnerNativeObject(m_document); }

// Null covers a missing document, a missing scene and a missing set alike; callers answer all
// three with E_FAIL.
FWxSelectionSet* CQzSelectSet::PreSelection() const {
  FWxSceneDoc* scene = m_document ? SceneDoc() : nullptr;
  return scene ? scene->GetPreSelectionSet() : nullptr;
}

// Turns an object into a selection for Select and SelectMultiple, refusing what does not belong
// here. Null gives E_INVALIDARG, and an object without object support gives E_NOINTERFACE.
HRESULT CQzSelectSet::ResolveSelectionForDocument(IDispatch* object, SmartPtr<FWxSelection>& selection) const {
  if (!object) return E_INVALIDARG;
  ATL::CComPtr<_IQzObjectSupport> support;
  if (FAILED(object->QueryInterface(IID__IQzObjectSupport, reinterpret_cast<void**>(&support))) || !support)
    return E_NOINTERFACE;
  FBxPathedObject pathed;
  if (FAILED(support->GetPathedObject(pathed))) return E_FAIL;
  FWxSceneDoc* scene = SceneDoc();
  if (!scene || !scene->GetRSeDb()) return E_FAIL;
  // Databases are compared by pointer, so an object from another document is refused even if it
  // looks the same.
  if (QzHighlight::ObjectDatabase(pathed) != scene->GetRSeDb()) return E_INVALIDARG;
  if (Answers(object, IID_SelectionExcludedObject)) return E_INVALIDARG;
  // Declared at this level so that a switch made inside the block below still covers
  // SelectionFromPathedObject.
  QzPartRepID::PartRepIDSwitcher switcher;
  if (XUnknown* family = XUnknown::FromInterface(object)) {
    IFxFlatPatternUtil* flat = IFxFlatPatternUtil::Get();
    if (!flat) return E_FAIL;
    const LONG partRep = family->PartRepID();
    // The object's representation has to match the active state. With the flat pattern active, an
    // object of representation 0 is a mismatch (true against false): only a client browser node
    // definition or a flat pattern object goes on, after a switch to 0. With representation 1 the
    // two agree, and only a flat pattern object switches.
    if (flat->IsFlatPatternActive(scene) != (partRep != 0)) {
      if (!Answers(object, IID_ClientBrowserNodeDefinitionObject) && !Answers(object, IID_FlatPatternObject))
        return E_FAIL;
      switcher.Switch(partRep);
    } else if (partRep != 0 && Answers(object, IID_FlatPatternObject)) {
      switcher.Switch(partRep);
    }
  }
  const HRESULT hr = SelectionFromPathedObject(support, selection);
  // Success without a selection counts as failure, so callers may use the selection whenever this
  // returns a success code.
  return FAILED(hr) || !selection ? E_FAIL : S_OK;
}

HRESULT CQzSelectSet::get_Item(LONG Index, IDispatch** Result) {
  return ApiBody("SelectSet.Item", [&]() -> HRESULT {
    QZ_CHECK_OUT(Result);
    FWxSelectionSet* set = PreSelection();
    if (!set) return E_FAIL;
    // Valid indexes run from 1 to Count, so an empty set refuses every index. Testing for less
    // than 1 first keeps a negative number out of the cast to size_t.
    if (Index < 1 || static_cast<size_t>(Index) > set->Count()) return E_INVALIDARG;
    UTxSelection* selection = set->Item(static_cast<size_t>(Index - 1));
    if (!selection) return E_FAIL;
    ATL::CComPtr<_IQzTalmarisDocumentSupport> support;
    // Occurrence selections have their own lookup. Its answer is final, failures included, except
    // S_FALSE, which sends the selection on to the general path below.
    if (UCxDocSelection::Cast(selection)) {
      if (FAILED(m_document->QueryInterface(IID__IQzTalmarisDocumentSupport, reinterpret_cast<void**>(&support))))
        return E_FAIL;
      const HRESULT hr = support->GetOccurrenceFromOccurrenceSelection(selection, IID_IDispatch,
                                                                       reinterpret_cast<void**>(Result));
      if (hr != S_FALSE) return hr;
      // The pointer is filled again below through operator&, which for CComPtr expects an empty
      // pointer; without this release the first reference would leak.
      support.Release();
    }
    const FBxPathedObject& target = selection->Target();
    if (FAILED(m_document->QueryInterface(IID__IQzTalmarisDocumentSupport, reinterpret_cast<void**>(&support))))
      return E_FAIL;
    IFxFlatPatternUtil* flat = IFxFlatPatternUtil::Get();
    if (!flat) return E_FAIL;
    QzPartRepID::PartRepIDSwitcher switcher;
    if (flat->IsFlatPatternActive(SceneDoc())) switcher.Switch(1);
    ATL::CComPtr<_IQzTalmarisDocumentSupport> asking = support;
    // An object of the foreign node type is looked up through the document that owns its database.
    // If that owner is missing or lacks the interface, this document is asked as usual.
    if (const auto* data = dynamic_cast<const RDxFBxObject*>(target.Object())) {
      const RDxObject* node = data->Object();
      if (node && node->ObjectType() == kForeignNodeType) {
        IUnknown* owner = data->Database() ? data->Database()->GetOwner() : nullptr;
        ATL::CComPtr<_IQzTalmarisDocumentSupport> foreign;
        if (owner &&
            SUCCEEDED(owner->QueryInterface(IID__IQzTalmarisDocumentSupport, reinterpret_cast<void**>(&foreign))))
          asking = foreign;
      }
    }
    if (SUCCEEDED(asking->GetObjectInstance(target, IID_IDispatch, reinterpret_cast<void**>(Result)))) return S_OK;
    *Result = nullptr;
    int type = 0;
    HRESULT hr = support->GetDocType(&type);
    if (FAILED(hr)) return hr;
    // Only this document type has a further way to make an object, through the selection service.
    // Others return S_OK with a null Result, as can happen here when the service makes nothing, so
    // callers must test the pointer as well as the code.
    if (type != 12292) return S_OK;
    ATL::CComPtr<_IQzSelectionService> service;
    hr = support->GetSelectionService(&service);
    if (FAILED(hr)) return hr;
    if (SMxSelection* sheet = SMxSelection::Cast(selection))
      service->CreateObjectFromSelection(sheet, IID_IDispatch, reinterpret_cast<void**>(Result));
    return S_OK;
  });
}

HRESULT CQzSelectSet::get_Type(ObjectTypeEnum* Result) {
  QZ_CHECK_OUT(Result);
  *Result = kSelectSetObject;
  return S_OK;
}

HRESULT CQzSelectSet::get_Count(LONG* Result) {
  QZ_CHECK_OUT(Result);
  FWxSelectionSet* set = PreSelection();
  // Failing instead of answering 0 lets a caller tell a missing document from an empty selection.
  if (!set) return E_FAIL;
  *Result = static_cast<LONG>(set->Count());
  return S_OK;
}

HRESULT CQzSelectSet::Select(IDispatch* Object) {
  return ApiBody("SelectSet.Select", [&]() -> HRESULT {
    FWxSelectionSet* set = PreSelection();
    if (!set) return E_FAIL;
    SmartPtr<FWxSelection> selection;
    // The object is resolved before the set is touched, so a refused object leaves the selection
    // and the views as they were.
    const HRESULT hr = ResolveSelectionForDocument(Object, selection);
    if (FAILED(hr)) return hr;
    set->Add(selection.Get());
    SceneDoc()->UpdateAllViews();
    return S_OK;
  });
}

// Takes either an object or a 1-based index. For an object a new selection is built and handed to
// the set for removal; S_OK does not tell whether the object was in it.
HRESULT CQzSelectSet::Remove(VARIANT Index) {
  return ApiBody("SelectSet.Remove", [&]() -> HRESULT {
    FWxSelectionSet* set = PreSelection();
    if (!set) return E_FAIL;
    if (Index.vt == VT_DISPATCH) {
      // A null object has no object support either.
      if (!Index.pdispVal) return E_FAIL;
      ATL::CComPtr<_IQzObjectSupport> support;
      if (FAILED(Index.pdispVal->QueryInterface(IID__IQzObjectSupport, reinterpret_cast<void**>(&support))) ||
          !support)
        return E_FAIL;
      SmartPtr<FWxSelection> selection;
      if (FAILED(SelectionFromPathedObject(support, selection)) || !selection) return E_FAIL;
      set->Remove(selection.Get());
      return S_OK;
    }
    // Only plain 16-bit and 32-bit integers count as an index. The short is widened to LONG, so
    // one range check serves both.
    if (Index.vt != VT_I4 && Index.vt != VT_I2) return E_INVALIDARG;
    const LONG index = Index.vt == VT_I4 ? Index.lVal : Index.iVal;
    // Tested before the range, so index 1 on an empty set gives E_FAIL, while index 4 on a set of
    // three gives E_INVALIDARG.
    if (set->IsEmpty()) return E_FAIL;
    if (index < 1 || static_cast<size_t>(index) > set->Count()) return E_INVALIDARG;
    set->RemoveAt(static_cast<size_t>(index - 1));
    return S_OK;
  });
}

HRESULT CQzSelectSet::Clear() {
  FWxSelectionSet* set = PreSelection();
  if (!set) return E_FAIL;
  set->RemoveAll();
  return S_OK;
}

HRESULT CQzSelectSet::Delete() {
  return ApiBody("SelectSet.Delete", [&]() -> HRESULT {
    FWxSelectionSet* set = PreSelection();
    if (!set) return E_FAIL;
    FWxSceneDoc* scene = SceneDoc();
    FWxSelectionSet leftovers;
    SmartPtr<UCxCompositeDeleteRequest> composite =
        SmartPtr<UCxCompositeDeleteRequest>::Adopt(new (std::nothrow) UCxCompositeDeleteRequest());
    if (!composite) return E_OUTOFMEMORY;
    for (size_t i = 0; i < set->Count(); ++i) {
      UTxSelection* selection = set->Item(i);
      // An entry that is no longer valid adds nothing to the request, but it still leaves the set
      // when the whole set is emptied below.
      if (!selection->IsValid()) continue;
      FWxChangeRequest* request = nullptr;
      // The request arrives with a reference that is released once the composite has taken it.
      // Entries that supply no request go to leftovers for the user-interface factory.
      if (selection->GetDeleteRequest(&request) == S_OK && request) {
        composite->AddRequest(request);
        request->Release();
      } else {
        leftovers.Add(selection);
      }
    }
    _IQzPandeliUIPvtFactory* ui = QzFileRefUtil::PandeliUIPvtFactory();
    // Without the factory the leftovers are not deleted, and the requests already gathered go
    // ahead alone.
    if (ui && !leftovers.IsEmpty()) {
      ATL::CComPtr<IDispatch> running;
      if (FAILED(QzUtil::GetApplication(&running)) || !running) return E_FAIL;
      ATL::CComPtr<Application> application;
      if (FAILED(running->QueryInterface(IID_Application, reinterpret_cast<void**>(&application))) || !application)
        return E_FAIL;
      VARIANT_BOOL before = VARIANT_FALSE;
      HRESULT hr = application->get_SilentOperation(&before);
      if (FAILED(hr)) return hr;
      // Silent operation is on only while the factory builds its requests. The earlier setting is
      // put back before the build result is tested, so a failed build does not leave the
      // application silent; if both calls fail, the build's error is the one returned.
      hr = application->put_SilentOperation(VARIANT_TRUE);
      if (FAILED(hr)) return hr;
      const HRESULT built = ui->BuildDeleteRequests(scene, composite.Get(), &leftovers);
      hr = application->put_SilentOperation(before);
      if (FAILED(built)) return built;
      if (FAILED(hr)) return hr;
    }
    // Checked before the sets are emptied, so a call with nothing to delete leaves the selection
    // alone.
    if (composite->IsEmpty()) return E_FAIL;
    // Both sets are emptied before the request runs, so neither keeps entries for objects that it
    // removes. The selection therefore stays empty even if processing fails.
    scene->GetPreviewSelectionSet()->RemoveAll();
    set->RemoveAll();
    const HRESULT hr = scene->ProcessChangeRequest(*composite.Get(), false, true, false, false, nullptr);
    if (hr != S_OK) return E_FAIL;
    scene->UpdateViews();
    return S_OK;
  });
}

HRESULT CQzSelectSet::get__NewEnum(IUnknown** Result) {
  return ApiBody("SelectSet._NewEnum", [&]() -> HRESULT {
    QZ_CHECK_OUT(Result);
    LONG count = 0;
    const HRESULT hr = get_Count(&count);
    if (FAILED(hr)) return hr;
    // Items come from get_Item, so enumeration follows the same lookup rules as Item and can meet
    // the same null objects. The count is the one read just above.
    return NewEnumOverItems(count, [this](LONG i, IDispatch** item) { return get_Item(i, item); },
                                         Result);
  });
}

HRESULT CQzSelectSet::SelectMultiple(ObjectCollection* Objects) {
  return ApiBody("SelectSet.SelectMultiple", [&]() -> HRESULT {
    // A select set whose document is gone fails before its argument is looked at.
    FWxSelectionSet* set = PreSelection();
    if (!set) return E_FAIL;
    if (!Objects) return E_INVALIDARG;
    // Selections are gathered here first, so a failed walk changes nothing. If the second of three
    // objects belongs to another document, its E_INVALIDARG goes back to the walk, and the first,
    // though already gathered, is not added to the real set.
    FWxSelectionSet gathered;
    const HRESULT hr = QzHighlight::ForEachCollectionObject(
        Objects, [] { return S_OK; },
        [&](IDispatch* object) -> HRESULT {
          SmartPtr<FWxSelection> selection;
          const HRESULT resolved = ResolveSelectionForDocument(object, selection);
          if (SUCCEEDED(resolved)) gathered.Add(selection.Get());
          return resolved;
        });
    // A success code other than S_OK also ends the call without adding anything, but is reported
    // as S_OK.
    if (hr != S_OK) return SUCCEEDED(hr) ? S_OK : hr;
    // The batch is added in one step, and the views are updated once instead of once per object.
    set->AddMultipleAPI(gathered);
    SceneDoc()->UpdateAllViews();
    return S_OK;
  });
}

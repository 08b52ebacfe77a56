/*
 * Lets API clients read and switch the visibility of whole categories of objects in a document.
 * Each property pair names a category, a kind plus a number, and hands it to the common Get or
 * Put, where the kind decides which framework class interprets the number and which documents it
 * applies to. Reading asks that class directly. Writing first makes a lightweight scene editable,
 * compares the present state with the wanted one, and only on a difference sends a change request
 * through the document.
 */
#include "qzobjectvisibility.h"

#include "amxglobalweldvisrequest.h"
#include "apiids.h"
#include "apiobject.h"
#include "apiresult.h"
#include "fwxscenedoc.h"
#include "ifxassemblyutil.h"
#include "ifxexplicitenvr.h"
#include "rqxeesubgroupvisrequest.h"
#include "smartptr.h"
#include "ucxworkfeaturevisrequest.h"
#include "xkeepalive.h"

namespace {

// VARIANT_TRUE is -1, so a bool assigned directly would give 1, which callers comparing with
// VARIANT_TRUE would not recognise.
VARIANT_BOOL ToVariantBool(bool value) { return value ? VARIANT_TRUE : VARIANT_FALSE; }

}  // namespace

CQzObjectVisibility::CQzObjectVisibility(_IQzTalmarisDocumentSupport* document)
    : XUnknown(nullptr), XObjectSupport(this), m_document(document) {}

HRESULT CQzObjectVisibility::InternalQueryInterface(REFIID riid, void** ppv) {
  // Converted once to the dispatch base, so both interface ids get the same pointer to the right
  // part of the object.
  ObjectVisibility* dispatch = this;
  return QzFindFace(riid, ppv, {{&IID_ObjectVisibility, dispatch}, {&IID_IDispatch, dispatch}});
}

ULONG CQzObjectVisibility::TypeInfoId() {
  // Static, so that one cache serves every instance and outlives the call.
  static ULONG cache = 0xFFFFFFFFu;
  return ApiTypeInfoId(IID_ObjectVisibility, cache);
}

// The constructor stores the document without taking a reference; the document is counted here
// instead, for the changes that QzIsOwnerRefChange picks out. A call that cannot enter the
// in-progress guard returns without touching the document's count.
void CQzObjectVisibility::_DoRef(bool adding) {
  if (!m_document || !QzIsOwnerRefChange(*this, adding)) return;
  QzDoRefInProgress<CQzObjectVisibility> running(this);
  if (!running.Entered()) return;
  if (adding)
    m_document->AddRef();
  else
    m_document->Release();
}

HRESULT CQzObjectVisibility::get_Type(ObjectTypeEnum* type) {
  QZ_RETURN_IF_NULL(type, E_INVALIDARG);
  *type = kObjectVisibilityObject;
  return S_OK;
}

HRESULT CQzObjectVisibility::get_Application(IDispatch** application) { return QzGetApplication(application); }

HRESULT CQzObjectVisibility::get_Parent(Document** document) {
  QZ_CHECK_OUT(document);
  QZ_RETURN_IF_NULL(m_document, E_FAIL);
  // The reference obtained by the query passes to the caller.
  return m_document->QueryInterface(IID_Document, reinterpret_cast<void**>(document));
}

FWxSceneDoc* CQzObjectVisibility::SceneDoc() const {
  FWxSceneDoc* scene = nullptr;
  if (!m_document || FAILED(m_document->GetSceneDoc(&scene))) return nullptr;
  return scene;
}

// A document is an assembly if it answers for the assembly interface. The pointer is released at
// once, since only the answer matters.
bool CQzObjectVisibility::IsAssembly() const {
  if (!m_document) return false;
  IUnknown* assembly = nullptr;
  if (FAILED(m_document->QueryInterface(IID_AssemblyDocument, reinterpret_cast<void**>(&assembly))) || !assembly)
    return false;
  assembly->Release();
  return true;
}

// No scene document or no environment object counts as being outside the explicit environment, not
// as an error.
bool CQzObjectVisibility::InExplicitEnvironment() const {
  FWxSceneDoc* scene = SceneDoc();
  if (!scene) return false;
  IFxExplicitEnvr* environment = IFxExplicitEnvr::Find(scene, UTxGuidForIFxExplicitEnvr);
  return environment && environment->IsInExplicitEnvironment();
}

// Every setter calls this before it reads the current state. A scene that is not in the
// lightweight resolved state needs nothing; otherwise the preparation must succeed, and a missing
// assembly utility is a failure too.
HRESULT CQzObjectVisibility::PrepareLightweight(FWxSceneDoc* scene) const {
  if (!scene->IsLWResolvedState()) return S_OK;
  IFxAssemblyUtil* util = IFxAssemblyUtil::Get();
  return util && util->PrepareForEdit(scene) ? S_OK : E_FAIL;
}

// Takes over one reference from the caller, so a freshly created request can be passed straight in
// and must not be released afterwards. The document pointer is not checked here: callers must have
// obtained a scene document first, which proves that there is one.
HRESULT CQzObjectVisibility::Run(FWxChangeRequest* request) const {
  const SmartPtr<FWxChangeRequest> counted = SmartPtr<FWxChangeRequest>::Adopt(request);
  return m_document->ProcessChangeRequest(counted, true, false, false, false, nullptr);
}

// A category that does not apply to the document reads as not visible with S_OK, whereas Put
// answers the same case with E_FAIL. A client can thus read all properties on any kind of document
// that has a scene document. The first switch settles these cases, and the second asks the
// framework.
HRESULT CQzObjectVisibility::Get(Category category, VARIANT_BOOL* visible) {
  QZ_RETURN_IF_NULL(visible, E_INVALIDARG);
  switch (category.kind) {
    case Kind::SubGroup: {
      // Sub-groups exist only for a document that is in the explicit environment and is not an
      // assembly.
      if (!InExplicitEnvironment() || IsAssembly()) {
        *visible = VARIANT_FALSE;
        return S_OK;
      }
      bool shown = false;
      QZ_RETURN_IF_FAILED(GetSubGroupVisibility(static_cast<int>(category.value), &shown));
      *visible = ToVariantBool(shown);
      return S_OK;
    }
    case Kind::Weld:
    case Kind::AssemblyWork:
      if (!IsAssembly()) {
        *visible = VARIANT_FALSE;
        return S_OK;
      }
      break;
    default:
      break;
  }
  FWxSceneDoc* scene = SceneDoc();
  QZ_RETURN_IF_NULL(scene, E_FAIL);
  switch (category.kind) {
    // A group is visible as soon as one of its flags is.
    case Kind::Group:
      *visible = ToVariantBool(UCxWorkFeatureVisRequest::GetVisibleFlags(category.value, scene) != 0);
      break;
    case Kind::Weld:
      *visible = ToVariantBool(AMxGlobalWeldVisRequest::IsVisible(static_cast<int>(category.value), scene));
      break;
    default:
      *visible = ToVariantBool(UCxWorkFeatureVisRequest::IsVisible(category.value, scene));
      break;
  }
  return S_OK;
}

HRESULT CQzObjectVisibility::Put(Category category, VARIANT_BOOL visible) {
  // Any nonzero value means show, so a client passing 1 instead of -1 is understood as well.
  const bool show = visible != VARIANT_FALSE;
  return ApiBody("ObjectVisibility.put", [&]() -> HRESULT {
    switch (category.kind) {
      case Kind::Group:
      case Kind::Work:
        return SetWorkFeatureVisibility(category.value, show);
      case Kind::AssemblyWork:
        if (!IsAssembly()) return E_FAIL;
        return SetWorkFeatureVisibility(category.value, show);
      case Kind::SubGroup:
        if (!InExplicitEnvironment() || IsAssembly()) return E_FAIL;
        return SetSubGroupVisibility(static_cast<int>(category.value), show);
      case Kind::Weld:
        if (!IsAssembly()) return E_FAIL;
        // Only type 1 has this extra condition; type 2 goes straight to the setter.
        if (category.value == 1) {
          FWxSceneDoc* scene = SceneDoc();
          QZ_RETURN_IF_NULL(scene, E_FAIL);
          // Weld type 1 follows weld type 2: while 2 is hidden there is nothing to change.
          if (!AMxGlobalWeldVisRequest::IsVisible(2, scene)) return S_OK;
        }
        return SetGlobalWeldVisibility(static_cast<int>(category.value), show);
    }
    return E_FAIL;
  });
}

// Serves single flags and groups alike, since a single flag is a group of one bit. The result of
// GetVisibleFlags is zero when nothing in the group is visible.
HRESULT CQzObjectVisibility::SetWorkFeatureVisibility(ULONG flags, bool visible) {
  FWxSceneDoc* scene = SceneDoc();
  QZ_RETURN_IF_NULL(scene, E_FAIL);
  QZ_RETURN_IF_FAILED(PrepareLightweight(scene));
  const ULONG current = UCxWorkFeatureVisRequest::GetVisibleFlags(flags, scene);
  // A partly visible group counts as visible.
  if (visible == (current != 0)) return S_OK;
  // Hiding a partly visible group names just the flags that are visible: with flags 7743 and
  // current 3 the request carries 3. When all or none are visible, it carries the full 7743.
  const ULONG change = (current != 0 && current != flags) ? (flags & current) : flags;
  // Past the early return, current == 0 is the same as visible: a hidden group is being shown or a
  // visible one hidden.
  return Run(new UCxWorkFeatureVisRequest(change, current == 0, nullptr));
}

// States 0 and 2 read as visible and 1 as hidden; any other state means that the kind was not
// accepted. The collectors are needed only to make the call.
HRESULT CQzObjectVisibility::GetSubGroupVisibility(int kind, bool* visible) const {
  FWxSceneDoc* scene = SceneDoc();
  QZ_RETURN_IF_NULL(scene, E_FAIL);
  std::vector<EExCollector*> collectors;
  switch (RQxEESubGroupVisRequest::GetVisibilityState(kind, collectors, scene)) {
    case 0:
    case 2:
      *visible = true;
      return S_OK;
    case 1:
      *visible = false;
      return S_OK;
    default:
      return E_INVALIDARG;
  }
}

// The state query also fills in the collectors, and each of them gets its own request. All
// requests are packed into one composite, so the document processes a single change.
HRESULT CQzObjectVisibility::SetSubGroupVisibility(int kind, bool visible) {
  FWxSceneDoc* scene = SceneDoc();
  QZ_RETURN_IF_NULL(scene, E_FAIL);
  QZ_RETURN_IF_FAILED(PrepareLightweight(scene));
  std::vector<EExCollector*> collectors;
  // The wanted state is already there when hidden and visible differ: hidden with visible false,
  // or not hidden with visible true.
  const bool hidden = RQxEESubGroupVisRequest::GetVisibilityState(kind, collectors, scene) == 1;
  // A partly visible sub-group counts as visible.
  if (hidden != visible) return S_OK;
  AGxCompositeReq* composite = new AGxCompositeReq();
  const SmartPtr<FWxChangeRequest> holder = SmartPtr<FWxChangeRequest>::Adopt(composite);
  for (EExCollector* collector : collectors) {
    // The smart pointer owns the creation reference and gives it up at the end of each pass.
    const SmartPtr<FWxChangeRequest> request =
        SmartPtr<FWxChangeRequest>::Adopt(new RQxEESubGroupVisRequest(collector, kind, visible));
    composite->AddRequest(request.Get());
  }
  // Both the holder and Run release one reference, but creation supplied only one. Without this
  // extra one the composite would be released twice.
  composite->AddRef();
  return Run(composite);
}

HRESULT CQzObjectVisibility::SetGlobalWeldVisibility(int type, bool visible) {
  FWxSceneDoc* scene = SceneDoc();
  QZ_RETURN_IF_NULL(scene, E_FAIL);
  QZ_RETURN_IF_FAILED(PrepareLightweight(scene));
  // Nothing is sent when the state already matches, so a repeated put makes no change.
  if (AMxGlobalWeldVisRequest::IsVisible(type, scene) == visible) return S_OK;
  return Run(new AMxGlobalWeldVisRequest(type, visible));
}

// 7743 is the sum of the flags 1, 2, 4, 8, 16, 32, 512, 1024, 2048 and 4096, each of which also
// has its own property. The flags 64, 128, 256 and those from 8192 up are not part of it.
HRESULT CQzObjectVisibility::get_WorkFeatureTypes7743(VARIANT_BOOL* visible) { return Get({Kind::Group, 7743}, visible); }
HRESULT CQzObjectVisibility::put_WorkFeatureTypes7743(VARIANT_BOOL visible) { return Put({Kind::Group, 7743}, visible); }
// For a single flag the partly visible case cannot arise, so a put always sends the flag itself.
HRESULT CQzObjectVisibility::get_WorkFeatureType256(VARIANT_BOOL* visible) { return Get({Kind::Work, 256}, visible); }
HRESULT CQzObjectVisibility::put_WorkFeatureType256(VARIANT_BOOL visible) { return Put({Kind::Work, 256}, visible); }
// The number is a sub-group kind here, unrelated to the work feature flag 32 further down; the
// kind keeps the two apart.
HRESULT CQzObjectVisibility::get_SubGroup32(VARIANT_BOOL* visible) { return Get({Kind::SubGroup, 32}, visible); }
HRESULT CQzObjectVisibility::put_SubGroup32(VARIANT_BOOL visible) { return Put({Kind::SubGroup, 32}, visible); }
HRESULT CQzObjectVisibility::get_SubGroup1(VARIANT_BOOL* visible) { return Get({Kind::SubGroup, 1}, visible); }
HRESULT CQzObjectVisibility::put_SubGroup1(VARIANT_BOOL visible) { return Put({Kind::SubGroup, 1}, visible); }
HRESULT CQzObjectVisibility::get_SubGroup2(VARIANT_BOOL* visible) { return Get({Kind::SubGroup, 2}, visible); }
HRESULT CQzObjectVisibility::put_SubGroup2(VARIANT_BOOL visible) { return Put({Kind::SubGroup, 2}, visible); }
HRESULT CQzObjectVisibility::get_SubGroup4(VARIANT_BOOL* visible) { return Get({Kind::SubGroup, 4}, visible); }
HRESULT CQzObjectVisibility::put_SubGroup4(VARIANT_BOOL visible) { return Put({Kind::SubGroup, 4}, visible); }
HRESULT CQzObjectVisibility::get_WorkFeatureType2(VARIANT_BOOL* visible) { return Get({Kind::Work, 2}, visible); }
HRESULT CQzObjectVisibility::put_WorkFeatureType2(VARIANT_BOOL visible) { return Put({Kind::Work, 2}, visible); }
HRESULT CQzObjectVisibility::get_WorkFeatureType1(VARIANT_BOOL* visible) { return Get({Kind::Work, 1}, visible); }
HRESULT CQzObjectVisibility::put_WorkFeatureType1(VARIANT_BOOL visible) { return Put({Kind::Work, 1}, visible); }
HRESULT CQzObjectVisibility::get_WorkFeatureType4(VARIANT_BOOL* visible) { return Get({Kind::Work, 4}, visible); }
HRESULT CQzObjectVisibility::put_WorkFeatureType4(VARIANT_BOOL visible) { return Put({Kind::Work, 4}, visible); }
HRESULT CQzObjectVisibility::get_WorkFeatureType64(VARIANT_BOOL* visible) { return Get({Kind::Work, 64}, visible); }
HRESULT CQzObjectVisibility::put_WorkFeatureType64(VARIANT_BOOL visible) { return Put({Kind::Work, 64}, visible); }
HRESULT CQzObjectVisibility::get_WorkFeatureType128(VARIANT_BOOL* visible) { return Get({Kind::Work, 128}, visible); }
HRESULT CQzObjectVisibility::put_WorkFeatureType128(VARIANT_BOOL visible) { return Put({Kind::Work, 128}, visible); }
HRESULT CQzObjectVisibility::get_WorkFeatureType4096(VARIANT_BOOL* visible) { return Get({Kind::Work, 4096}, visible); }
HRESULT CQzObjectVisibility::put_WorkFeatureType4096(VARIANT_BOOL visible) { return Put({Kind::Work, 4096}, visible); }
HRESULT CQzObjectVisibility::get_WorkFeatureType1024(VARIANT_BOOL* visible) { return Get({Kind::Work, 1024}, visible); }
HRESULT CQzObjectVisibility::put_WorkFeatureType1024(VARIANT_BOOL visible) { return Put({Kind::Work, 1024}, visible); }
HRESULT CQzObjectVisibility::get_WorkFeatureType512(VARIANT_BOOL* visible) { return Get({Kind::Work, 512}, visible); }
HRESULT CQzObjectVisibility::put_WorkFeatureType512(VARIANT_BOOL visible) { return Put({Kind::Work, 512}, visible); }
HRESULT CQzObjectVisibility::get_WorkFeatureType2048(VARIANT_BOOL* visible) { return Get({Kind::Work, 2048}, visible); }
HRESULT CQzObjectVisibility::put_WorkFeatureType2048(VARIANT_BOOL visible) { return Put({Kind::Work, 2048}, visible); }
HRESULT CQzObjectVisibility::get_WorkFeatureType16(VARIANT_BOOL* visible) { return Get({Kind::Work, 16}, visible); }
HRESULT CQzObjectVisibility::put_WorkFeatureType16(VARIANT_BOOL visible) { return Put({Kind::Work, 16}, visible); }
HRESULT CQzObjectVisibility::get_WorkFeatureType8(VARIANT_BOOL* visible) { return Get({Kind::Work, 8}, visible); }
HRESULT CQzObjectVisibility::put_WorkFeatureType8(VARIANT_BOOL visible) { return Put({Kind::Work, 8}, visible); }
HRESULT CQzObjectVisibility::get_WorkFeatureType32(VARIANT_BOOL* visible) { return Get({Kind::Work, 32}, visible); }
HRESULT CQzObjectVisibility::put_WorkFeatureType32(VARIANT_BOOL visible) { return Put({Kind::Work, 32}, visible); }
// Weld numbers are types, not bits to be combined, and they apply to assemblies only.
HRESULT CQzObjectVisibility::get_GlobalWeldType2(VARIANT_BOOL* visible) { return Get({Kind::Weld, 2}, visible); }
HRESULT CQzObjectVisibility::put_GlobalWeldType2(VARIANT_BOOL visible) { return Put({Kind::Weld, 2}, visible); }
// Reading asks for type 1 alone; only the put looks at type 2 first.
HRESULT CQzObjectVisibility::get_GlobalWeldType1(VARIANT_BOOL* visible) { return Get({Kind::Weld, 1}, visible); }
HRESULT CQzObjectVisibility::put_GlobalWeldType1(VARIANT_BOOL visible) { return Put({Kind::Weld, 1}, visible); }
HRESULT CQzObjectVisibility::get_WorkFeatureType16384(VARIANT_BOOL* visible) { return Get({Kind::Work, 16384}, visible); }
HRESULT CQzObjectVisibility::put_WorkFeatureType16384(VARIANT_BOOL visible) { return Put({Kind::Work, 16384}, visible); }
HRESULT CQzObjectVisibility::get_WorkFeatureType8192(VARIANT_BOOL* visible) { return Get({Kind::Work, 8192}, visible); }
HRESULT CQzObjectVisibility::put_WorkFeatureType8192(VARIANT_BOOL visible) { return Put({Kind::Work, 8192}, visible); }
// Handled like the other work feature flags, except that the document must be an assembly.
HRESULT CQzObjectVisibility::get_WorkFeatureType32768(VARIANT_BOOL* visible) { return Get({Kind::AssemblyWork, 32768}, visible); }
HRESULT CQzObjectVisibility::put_WorkFeatureType32768(VARIANT_BOOL visible) { return Put({Kind::AssemblyWork, 32768}, visible); }

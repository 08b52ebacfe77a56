/*
 * Answers the API members of one named icon resource without holding any icon data: the object
 * keeps a name and looks up the external adjustor of that name on each call that needs one. The
 * members for each icon kind come down to four helpers, which take a row number of the kind table.
 * The collection that made the object supplies the application, the document and the record of
 * active names. Delete unbinds the adjustor and marks both object and name; the collection lifts
 * the object's mark when it hands the cached object out again.
 */
#include "qzclientnoderesource.h"

#include <cwchar>
#include <cwctype>
#include <utility>

#include <brxexternaladjustor.h>
#include <fwxscenedoc.h>

#include "apiids.h"
#include "apiobject.h"
#include "apiroutines.h"
#include "qzbrowserpanes.h"
#include "qzclientnoderesources.h"
#include "qzclientresourcemaps.h"
#include "qznodeappearance.h"
#include "xkeepalive.h"

namespace {

// The eleven icon kinds in the interface's order: one row each, every member of a kind goes
// through its row.
struct KindRow {
  BRxIconKind kind;
  const wchar_t* name;
};
// The position of a row is the number the macro lists below pass as kind, so the order matters:
// get_GroundedIcon passes 7 and reaches BRxIconKind::Grounded.
constexpr KindRow kKinds[] = {
    {BRxIconKind::Icon, L"Icon"},
    {BRxIconKind::Invisible, L"InvisibleIcon"},
    {BRxIconKind::Suppressed, L"SuppressedIcon"},
    {BRxIconKind::Disabled, L"DisabledIcon"},
    {BRxIconKind::InvisibleOpen, L"InvisibleOpenIcon"},
    {BRxIconKind::SuppressedOpen, L"SuppressedOpenIcon"},
    {BRxIconKind::DisabledOpen, L"DisabledOpenIcon"},
    {BRxIconKind::Grounded, L"GroundedIcon"},
    {BRxIconKind::GroundedSuppressed, L"GroundedSuppressedIcon"},
    {BRxIconKind::GroundedInvisible, L"GroundedInvisibleIcon"},
    {BRxIconKind::GroundedDisabled, L"GroundedDisabledIcon"},
};
// This catches a missing or extra row, not two rows that have changed places.
static_assert(sizeof(kKinds) / sizeof(kKinds[0]) == kBRxIconKindCount, "one row per icon kind");

}  // namespace

// The object starts without a reference from the cache; the collection adds that one once both of
// its maps hold the name. The owner is a plain pointer, and _DoRef keeps it valid while a client
// holds the object.
CQzClientNodeResource::CQzClientNodeResource(std::wstring name, CQzClientNodeResources* owner)
    : XUnknown(nullptr), XObjectSupport(this), m_name(std::move(name)), m_owner(owner) {
  Live::Add(this);
}

// Leaving the live list here keeps FromUnknown from answering an object that is gone.
CQzClientNodeResource::~CQzClientNodeResource() { Live::Remove(this); }

// CQzClientNodeResourceBase is not among the faces: callers inside the library reach it through
// FromUnknown.
HRESULT CQzClientNodeResource::InternalQueryInterface(REFIID riid, void** ppv) {
  ClientNodeResource* dispatch = this;
  _IQzObjectSupport* support = this;
  return QzFindFace(riid, ppv,
                    {{&IID_ClientNodeResource, dispatch}, {&IID_IDispatch, dispatch}, {&IID__IQzObjectSupport, support}});
}

ULONG CQzClientNodeResource::TypeInfoId() {
  static ULONG cache = 0xFFFFFFFFu;
  return ApiTypeInfoId(IID_ClientNodeResource, cache);
}

// A client besides the cache holds the collection; the last one leaving takes the object out of
// the cache (the cleared owner keeps the cache's nested release quiet).
void CQzClientNodeResource::_DoRef(bool adding) {
  // m_name goes by reference into DropNodeResource, whose release may destroy this object and the
  // string with it. That method therefore uses the name for its lookup only, before the release.
  QzCachedDoRef(*this, adding, m_owner,
                [this](CQzClientNodeResources* owner) { owner->DropNodeResource(m_name); });
}

HRESULT CQzClientNodeResource::GetResourceAdjustor(BRxExternalAdjustor** adjustor) {
  QZ_RETURN_IF_NULL(adjustor, E_INVALIDARG);
  *adjustor = BRxExternalAdjustor::FromName(m_name);
  return *adjustor ? S_OK : E_FAIL;
}

HRESULT CQzClientNodeResource::ShareIconAsOpenIcon() {
  // Looked up at each call and not kept as a member, so a resource whose adjustor is gone answers
  // E_FAIL instead of using a stale pointer.
  BRxExternalAdjustor* adjustor = BRxExternalAdjustor::FromName(m_name);
  QZ_RETURN_IF_NULL(adjustor, E_FAIL);
  adjustor->ShareIconAsOpenIcon();
  return S_OK;
}

HRESULT CQzClientNodeResource::ShareIconAsStateIcon() {
  BRxExternalAdjustor* adjustor = BRxExternalAdjustor::FromName(m_name);
  QZ_RETURN_IF_NULL(adjustor, E_FAIL);
  adjustor->ShareIconAsStateIcon();
  return S_OK;
}

HRESULT CQzClientNodeResource::get_Application(IDispatch** Result) {
  // A resource that has lost its owner answers E_INVALIDARG here, but E_FAIL in get_Parent.
  if (!Result || !m_owner) return E_INVALIDARG;
  return m_owner->get_Application(Result);
}

HRESULT CQzClientNodeResource::get_Parent(Document** Result) {
  QZ_RETURN_IF_NULL(Result, E_INVALIDARG);
  QZ_RETURN_IF_NULL(m_owner, E_FAIL);
  *Result = nullptr;
  // Any missing link from the collection over the panes to the scene document leaves the
  // controlling unknown null, so one check covers them all.
  CQzBrowserPanes* panes = m_owner->Panes();
  FWxSceneDoc* scene = panes ? panes->GetSceneDoc() : nullptr;
  IUnknown* controlling = scene ? scene->GetControllingUnknown() : nullptr;
  QZ_RETURN_IF_NULL(controlling, E_FAIL);
  return controlling->QueryInterface(IID_Document, reinterpret_cast<void**>(Result));
}

HRESULT CQzClientNodeResource::get_Type(ObjectTypeEnum* Result) {
  QZ_RETURN_IF_NULL(Result, E_INVALIDARG);
  *Result = kClientNodeResourceObject;
  return S_OK;
}

HRESULT CQzClientNodeResource::GetPicture(int kind, IDispatch** picture) {
  // The deleted state is tested before the argument, so a deleted resource answers E_FAIL even for
  // a null pointer.
  if (m_deleted) return E_FAIL;
  QZ_RETURN_IF_NULL(picture, E_INVALIDARG);
  BRxExternalAdjustor* adjustor = BRxExternalAdjustor::FromName(m_name);
  QZ_RETURN_IF_NULL(adjustor, E_FAIL);
  // The row is not range-checked: the callers are the members below, which pass constants from 0
  // to 10.
  return QzCreatePictureFromIcon(adjustor->GetImageIndex(kKinds[kind].kind), IID_IPictureDisp,
                                 reinterpret_cast<void**>(picture));
}

// The picture sets the current theme's image only; the kind's image id stays.
HRESULT CQzClientNodeResource::PutPicture(int kind, IDispatch* picture) {
  if (m_deleted) return E_FAIL;
  QZ_RETURN_IF_NULL(picture, E_INVALIDARG);
  BRxExternalAdjustor* adjustor = BRxExternalAdjustor::FromName(m_name);
  QZ_RETURN_IF_NULL(adjustor, E_FAIL);
  HBITMAP bitmap = nullptr;
  QZ_RETURN_IF_FAILED(PictureToBitmap16(picture, &bitmap));
  adjustor->SetImage(kKinds[kind].kind, SharedBitmapHandle(bitmap), SharedBitmapHandle(), true);
  return S_OK;
}

// The deleted mark is not tested here, so image ids stay readable as long as the adjustor exists.
HRESULT CQzClientNodeResource::GetImageId(int kind, BSTR* id) {
  QZ_RETURN_IF_NULL(id, E_INVALIDARG);
  BRxExternalAdjustor* adjustor = BRxExternalAdjustor::FromName(m_name);
  QZ_RETURN_IF_NULL(adjustor, E_FAIL);
  return QzHandOutText(adjustor->GetImageId(kKinds[kind].kind), id);
}

// The current theme's image first (its failure changes nothing), then the other theme's where the
// map has one, then the id; an empty id changes no image.
HRESULT CQzClientNodeResource::PutImageId(int kind, BSTR id) {
  // A null id is refused, while an empty string that is not null goes on and is stored as the id.
  QZ_RETURN_IF_NULL(id, E_INVALIDARG);
  QZ_RETURN_IF_NULL(BRxExternalAdjustor::FromName(m_name), E_FAIL);
  const BRxIconKind which = kKinds[kind].kind;
  if (SysStringLen(id) > 0) {
    // Read once, so that the two loads below ask for opposite themes.
    const bool light = QzClientThemes::CurrentIsLight();
    HBITMAP current = nullptr;
    QZ_RETURN_IF_FAILED(LoadThemeIconFromResourceMap(id, &current, light));
    SharedBitmapHandle image(current);
    // Found again after the load, which goes through the client's resource map; the earlier lookup
    // only refuses a missing adjustor before any bitmap is loaded.
    BRxExternalAdjustor* adjustor = BRxExternalAdjustor::FromName(m_name);
    QZ_RETURN_IF_NULL(adjustor, E_FAIL);
    adjustor->SetImage(which, image, SharedBitmapHandle(), true);
    HBITMAP other = nullptr;
    // The other theme is optional: a failure or a missing bitmap is passed over and the id is
    // still set.
    if (LoadThemeIconFromResourceMap(id, &other, !light) == S_OK && other) {
      SharedBitmapHandle otherImage(other);
      // The copy gives the second handle a bitmap of its own; two separate handles around the same
      // bitmap would both free it.
      SharedBitmapHandle second(static_cast<HBITMAP>(CopyImage(other, IMAGE_BITMAP, 0, 0, LR_DEFAULTSIZE)));
      adjustor = BRxExternalAdjustor::FromName(m_name);
      // The index is read after SetImage, so the other theme's image joins the one just set. If
      // the adjustor is gone, the lookup below reports it.
      if (adjustor) adjustor->ReplaceThemeIcon(adjustor->GetImageIndex(which), otherImage, second, !light);
    }
  }
  BRxExternalAdjustor* adjustor = BRxExternalAdjustor::FromName(m_name);
  QZ_RETURN_IF_NULL(adjustor, E_FAIL);
  // The length comes from the BSTR, so embedded null characters are kept.
  adjustor->SetImageId(which, std::wstring(id, SysStringLen(id)));
  return S_OK;
}

HRESULT CQzClientNodeResource::LoadThemeIconFromResourceMap(BSTR imageId, HBITMAP* bitmap, bool light) {
  QZ_RETURN_IF_NULL(bitmap, E_INVALIDARG);
  *bitmap = nullptr;
  // A name without client id goes on with none, which the maps refuse.
  ATL::CComBSTR clientId;
  (void)get_ClientId(&clientId);
  // held is the counted reference beside the plain map pointer and must stay in scope until
  // GetThemeIcon has returned.
  ATL::CComPtr<ClientResourceMap> held;
  CQzClientResourceMap* map = nullptr;
  QZ_RETURN_IF_FAILED(QzFindClientResourceMap(clientId, 0, held, &map));
  return map->GetThemeIcon(imageId, light ? QzClientThemes::kLight : QzClientThemes::kDark, bitmap);
}

HRESULT CQzClientNodeResource::get_Icon(IDispatch** Result) { return GetPicture(0, Result); }
HRESULT CQzClientNodeResource::put_Icon(IDispatch* Picture) { return PutPicture(0, Picture); }

#define QZ_RESOURCE_KIND_ID(Name, row)                                                                    \
  HRESULT CQzClientNodeResource::get_##Name##IconImageId(BSTR* Result) { return GetImageId(row, Result); } \
  HRESULT CQzClientNodeResource::put_##Name##IconImageId(BSTR ImageId) { return PutImageId(row, ImageId); }
// The empty name gives get_IconImageId and put_IconImageId; Grounded with row 7 gives
// get_GroundedIconImageId.
QZ_RESOURCE_KIND_ID(, 0)
QZ_RESOURCE_KIND_ID(Invisible, 1)
QZ_RESOURCE_KIND_ID(Suppressed, 2)
QZ_RESOURCE_KIND_ID(Disabled, 3)
QZ_RESOURCE_KIND_ID(InvisibleOpen, 4)
QZ_RESOURCE_KIND_ID(SuppressedOpen, 5)
QZ_RESOURCE_KIND_ID(DisabledOpen, 6)
QZ_RESOURCE_KIND_ID(Grounded, 7)
QZ_RESOURCE_KIND_ID(GroundedSuppressed, 8)
QZ_RESOURCE_KIND_ID(GroundedInvisible, 9)
QZ_RESOURCE_KIND_ID(GroundedDisabled, 10)
#undef QZ_RESOURCE_KIND_ID

#define QZ_RESOURCE_KIND_PICTURE(Name, row)                                                                \
  HRESULT CQzClientNodeResource::get_##Name##Icon(IDispatch** Result) { return GetPicture(row, Result); } \
  HRESULT CQzClientNodeResource::put_##Name##Icon(IDispatch* Picture) { return PutPicture(row, Picture); }
QZ_RESOURCE_KIND_PICTURE(Invisible, 1)
QZ_RESOURCE_KIND_PICTURE(Suppressed, 2)
QZ_RESOURCE_KIND_PICTURE(Disabled, 3)
QZ_RESOURCE_KIND_PICTURE(InvisibleOpen, 4)
QZ_RESOURCE_KIND_PICTURE(SuppressedOpen, 5)
QZ_RESOURCE_KIND_PICTURE(DisabledOpen, 6)
QZ_RESOURCE_KIND_PICTURE(Grounded, 7)
QZ_RESOURCE_KIND_PICTURE(GroundedSuppressed, 8)
QZ_RESOURCE_KIND_PICTURE(GroundedInvisible, 9)
QZ_RESOURCE_KIND_PICTURE(GroundedDisabled, 10)
#undef QZ_RESOURCE_KIND_PICTURE

HRESULT CQzClientNodeResource::Delete() {
  QZ_RETURN_IF_NULL(m_owner, E_FAIL);
  BRxExternalAdjustor* adjustor = BRxExternalAdjustor::FromName(m_name);
  QZ_RETURN_IF_NULL(adjustor, E_FAIL);
  bool belongs = false, carried = false;
  (void)m_owner->FindAdjustorUse(adjustor, &belongs, &carried);
  if (belongs && carried) return E_FAIL;
  // State changes start only here, so a refused Delete leaves the resource as it was.
  m_deleted = true;
  adjustor->ClearDocument();
  // The adjustor itself is not removed here. The inactive name is what hides it from the
  // collection's walk and lookups until the name is added again.
  m_owner->SetResourceNameActive(m_name, false);
  return S_OK;
}

HRESULT CQzClientNodeResource::get_ClientId(BSTR* Result) {
  if (m_deleted || !Result) return E_FAIL;
  const size_t colon = m_name.find(L':');
  // "addin:12" gives "addin"; a name without a colon, or one like ":12", has no client id.
  if (colon == std::wstring::npos || colon == 0) return E_FAIL;
  return QzHandOutText(m_name.substr(0, colon), Result);
}

HRESULT CQzClientNodeResource::get_ResourceId(LONG* Result) {
  if (m_deleted) return E_FAIL;
  QZ_RETURN_IF_NULL(Result, E_INVALIDARG);
  const size_t colon = m_name.find(L':');
  // "addin:12" gives 12, while "addin:" has nothing after the colon and fails.
  if (colon == std::wstring::npos || colon + 1 == m_name.size()) return E_FAIL;
  *Result = WcstolLong32(m_name.c_str() + colon + 1);
  return S_OK;
}

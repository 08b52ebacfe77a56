/*
 * Works out which external adjustors are a document's client node resources and hands out one
 * cached object per name. Adjustors live in a global map, so membership is not stored but tested
 * on request: an adjustor belongs when it is bound to this document's database, or when the
 * browser entry found carrying its name lies in this document. Count, item and enumeration share
 * one walk over the members. The two add methods first check the key, then create and bind the
 * adjustor, and last fetch its object through the cache. A separate map of names remembers which
 * ones were deleted.
 */
#include "qzclientnoderesources.h"

#include <olectl.h>

#include <atlcomcli.h>

#include <new>
#include <utility>
#include <vector>

#include <brxabspath.h>
#include <brxarrangement.h>
#include <brxdocmanager.h>
#include <brxentry.h>
#include <brxexternaladjustor.h>
#include <fwxscenedoc.h>
#include <qzformat.h>
#include <sharedbitmaphandle.h>
#include <svxdocutil.h>

#include "apiids.h"
#include "apiobject.h"
#include "apiroutines.h"
#include "qzbrowserpanes.h"
#include "qzclientnoderesource.h"
#include "qzclientresourcemaps.h"
#include "qzenum.h"
#include "xkeepalive.h"

namespace {

// Names of the node definitions' own adjustors, never members.
constexpr const wchar_t* kInternalMark = L"****";
// The index GetSysColor answers for the definitions' default colour (0: an index that is none).
constexpr int kDefaultColorIndex = 0xF000;
// Browser trees are far shallower; a deeper walk is refused rather than run out of stack.
constexpr int kMaxDepth = 1024;

// A null BSTR becomes an empty string; otherwise the BSTR's own length counts, so embedded null
// characters survive.
std::wstring FromBstr(BSTR text) { return text ? std::wstring(text, SysStringLen(text)) : std::wstring(); }

}  // namespace

// The panes pointer is plain; _DoRef adds the counted hold on the panes while others hold this
// collection.
CQzClientNodeResources::CQzClientNodeResources(CQzBrowserPanes* panes)
    : XUnknown(nullptr), XObjectSupport(this), m_panes(panes) {}

// A client holding a resource holds the collection, so the cache is empty here unless its owner
// rule was bypassed; what is left goes without it.
CQzClientNodeResources::~CQzClientNodeResources() {
  // The cache is emptied into a local map first, so a release that leads back into
  // DropNodeResource finds nothing to release a second time.
  std::map<std::wstring, CQzClientNodeResource*> leaving;
  leaving.swap(m_cache);
  for (auto& [name, resource] : leaving) {
    if (!resource) continue;
    // The owner is dropped before the release, which would otherwise run the owner rule against a
    // collection already being destroyed.
    resource->DropOwner();
    resource->ExternalRelease();
  }
}

// "addin" and 12 give "addin:12". The resource object splits its name at the first colon again, so
// the two must keep the same form.
std::wstring CQzClientNodeResources::ResourceKey(BSTR clientId, LONG resourceId) {
  return QzFormat::Format(L"{}:{}", {FromBstr(clientId), std::to_wstring(resourceId)});
}

HRESULT CQzClientNodeResources::InternalQueryInterface(REFIID riid, void** ppv) {
  ClientNodeResources* dispatch = this;
  _IQzObjectSupport* support = this;
  return QzFindFace(riid, ppv,
                    {{&IID_ClientNodeResources, dispatch}, {&IID_IDispatch, dispatch}, {&IID__IQzObjectSupport, support}});
}

ULONG CQzClientNodeResources::TypeInfoId() {
  static ULONG cache = 0xFFFFFFFFu;
  return ApiTypeInfoId(IID_ClientNodeResources, cache);
}

void CQzClientNodeResources::_DoRef(bool adding) {
  if (!m_panes || !QzIsOwnerRefChange(*this, adding)) return;
  // Changing the panes' count may lead back into this method; the guard turns such a nested call
  // away, so one change here moves the panes' count once.
  QzDoRefInProgress<CQzClientNodeResources> running(this);
  if (!running.Entered()) return;
  if (adding) {
    m_panes->ExternalAddRef();
  } else {
    m_panes->ExternalRelease();
  }
}

// A name without a record counts as active, so adjustors this collection has never handed out can
// still be members. Only a stored false hides a name.
bool CQzClientNodeResources::IsResourceNameActive(const std::wstring& name) const {
  auto it = m_names.find(name);
  return it == m_names.end() || it->second;
}

// Overwrites an existing record, unlike the emplace in GetOrCreateNodeResource, which leaves one
// as it is.
void CQzClientNodeResources::SetResourceNameActive(const std::wstring& name, bool active) { m_names[name] = active; }

void CQzClientNodeResources::DropNodeResource(const std::wstring& name) {
  auto it = m_cache.find(name);
  if (it == m_cache.end() || !it->second) return;
  CQzClientNodeResource* resource = it->second;
  // Erased before the release: the release can come back here through _DoRef and must then find no
  // entry. The name may belong to the resource itself, so it is not used after this point.
  m_cache.erase(it);
  resource->ExternalRelease();
}

// The pointer handed back carries no reference for the caller; it lives on the cache's one.
// QueryNodeResource turns it into a counted interface.
HRESULT CQzClientNodeResources::GetOrCreateNodeResource(const std::wstring& name, CQzClientNodeResource** resource) {
  QZ_RETURN_IF_NULL(resource, E_INVALIDARG);
  *resource = nullptr;
  auto it = m_cache.find(name);
  if (it != m_cache.end()) {
    QZ_RETURN_IF_NULL(it->second, E_FAIL);
    if (!IsResourceNameActive(name)) return E_FAIL;
    // The cached object may have been deleted and its name added anew while a client still held
    // it; lifting the mark makes that same object usable again.
    it->second->SetDeleted(false);
    *resource = it->second;
    return S_OK;
  }
  // A name without an adjustor is E_INVALIDARG, a name switched off is E_FAIL.
  if (!BRxExternalAdjustor::FromName(name)) return E_INVALIDARG;
  if (!IsResourceNameActive(name)) return E_FAIL;
  auto* made = new (std::nothrow) CQzClientNodeResource(name, this);
  QZ_RETURN_IF_NULL(made, E_OUTOFMEMORY);
  // Both maps are filled before the first reference is taken, so if either insertion throws,
  // erasing the entry and a plain delete undo everything.
  try {
    m_cache.emplace(name, made);
    m_names.emplace(name, true);
  } catch (const std::bad_alloc&) {
    m_cache.erase(name);
    delete made;
    return E_OUTOFMEMORY;
  }
  // This is the cache's own reference, given back in DropNodeResource or in the destructor.
  made->ExternalAddRef();
  *resource = made;
  return S_OK;
}

HRESULT CQzClientNodeResources::QueryNodeResource(const std::wstring& name, REFIID riid, void** out) {
  QZ_RETURN_IF_NULL(out, E_INVALIDARG);
  *out = nullptr;
  CQzClientNodeResource* resource = nullptr;
  QZ_RETURN_IF_FAILED(GetOrCreateNodeResource(name, &resource));
  // The client's reference is added here, and with it the owner rule makes the resource hold this
  // collection.
  return resource->ExternalQueryInterface(riid, out);
}

// belongs means the adjustor counts as this document's; carried means its name was found on a
// browser entry. An entry of another document sets carried alone.
HRESULT CQzClientNodeResources::FindAdjustorUse(const BRxExternalAdjustor* adjustor, bool* belongs, bool* carried) {
  if (!adjustor || !belongs || !carried) return E_INVALIDARG;
  QZ_RETURN_IF_NULL(m_panes, E_FAIL);
  *belongs = false;
  *carried = false;
  FWxSceneDoc* scene = m_panes->GetSceneDoc();
  QZ_RETURN_IF_NULL(scene, E_FAIL);
  RSeDatabase* database = scene->GetRSeDb();
  // Bound here: a member without a search of the entries.
  if (database && adjustor->GetDocument() == database) {
    *belongs = true;
    // The entries are not walked in this case, so carried stays false whether or not one of them
    // uses the name.
    return S_OK;
  }
  BRxDocManager* manager = scene->GetBRxDocManager();
  QZ_RETURN_IF_NULL(manager, E_FAIL);
  const bool lightweight = scene->IsLWResolvedState();
  // Each arrangement is searched from its root entry until one yields a hit.
  for (BRxArrangement* arrangement : manager->Arrangements()) {
    QZ_RETURN_IF_NULL(arrangement, E_FAIL);
    BRxAbsPath root(arrangement);
    if (!manager->GetRoot(arrangement, root).IsSuccess()) return E_FAIL;
    BRxEntry* top = root.Entry();
    QZ_RETURN_IF_NULL(top, E_FAIL);
    (void)IsAdjustorNameInUse(adjustor, top, database, lightweight, 0, belongs, carried);
    // Only the flags are looked at: an arrangement whose walk fails without a hit does not end the
    // search.
    if (*belongs || *carried) break;
  }
  return S_OK;
}

HRESULT CQzClientNodeResources::IsAdjustorNameInUse(const BRxExternalAdjustor* adjustor, BRxEntry* entry,
                                                    RSeDatabase* database, bool lightweight, int depth,
                                                    bool* belongs, bool* carried) {
  if (!adjustor || !entry) return E_INVALIDARG;
  // The root has depth 0, so depth 1024 is still searched and 1025 is refused.
  if (depth > kMaxDepth) return E_FAIL;
  // A lightweight-resolved document leaves entries on disk: those are not searched.
  if (lightweight && !entry->SelfRef().IsLoaded()) return S_OK;
  // The database is taken from the entry's own document, as the tree can also hold entries of
  // other documents.
  FWxSceneDoc* owner = SVxDocUtil::DocumentOf(RSe::DatabaseOf(entry));
  RSeDatabase* entryDatabase = owner ? owner->GetRSeDb() : nullptr;
  QZ_RETURN_IF_NULL(entryDatabase, E_FAIL);
  const std::wstring& name = adjustor->Name();
  bool found = false;
  // An entry carries the name either in its list of attached adjustors or in one of its three icon
  // slots.
  for (const std::wstring& attached : entry->ExternalAdjustors()) found = found || attached == name;
  // An empty slot means no icon, so it must not match an adjustor whose name is empty.
  for (const std::wstring* slot : {&entry->GetIconAdjustor(), &entry->GetStateIconAdjustor(),
                                   &entry->GetOpenIconAdjustor()})
    found = found || (!slot->empty() && *slot == name);
  if (found) {
    *carried = true;
    // The first entry that carries the name decides: a hit in another document also ends the
    // search, with belongs left false.
    if (entryDatabase == database) *belongs = true;
    return S_OK;
  }
  HRESULT hr = S_OK;
  const BRxContext context{BRxAbsPath()};
  for (BRxEntry* child : entry->Children(context)) {
    QZ_RETURN_IF_NULL(child, E_FAIL);
    hr = IsAdjustorNameInUse(adjustor, child, database, lightweight, depth + 1, belongs, carried);
    // A hit at any depth returns through all levels at once, without visiting further siblings.
    if (*belongs || *carried) return S_OK;
  }
  return *belongs || *carried ? S_OK : hr;
}

// Calls visit with the name of each member, in the order of the global map, until visit returns
// false; stopping early is still S_OK. Nothing is kept between calls, so positions hold only while
// the members stay the same.
template <class Visit>
HRESULT CQzClientNodeResources::ForEachMember(Visit&& visit) {
  // Names first: a visit may make resource objects, never adjustors, but the walk stays on a copy.
  std::vector<std::wstring> names;
  for (const auto& [name, adjustor] : BRxExternalAdjustor::GetMap()) names.push_back(name);
  for (const std::wstring& name : names) {
    // These two tests are cheap and come before FindAdjustorUse, which may walk the whole browser
    // tree.
    if (name.find(kInternalMark) != std::wstring::npos || !IsResourceNameActive(name)) continue;
    const BRxExternalAdjustor* adjustor = BRxExternalAdjustor::FromName(name);
    // Only names were copied, so the adjustor is looked up again; one that has gone meanwhile
    // fails the whole walk.
    QZ_RETURN_IF_NULL(adjustor, E_FAIL);
    bool belongs = false, carried = false;
    QZ_RETURN_IF_FAILED(FindAdjustorUse(adjustor, &belongs, &carried));
    if (belongs && !visit(name)) break;
  }
  return S_OK;
}

HRESULT CQzClientNodeResources::get_Application(IDispatch** Result) {
  if (!Result || !m_panes) return E_INVALIDARG;
  return m_panes->get_Application(Result);
}

HRESULT CQzClientNodeResources::get_Type(ObjectTypeEnum* Result) {
  QZ_RETURN_IF_NULL(Result, E_INVALIDARG);
  *Result = kClientNodeResourcesObject;
  return S_OK;
}

HRESULT CQzClientNodeResources::get_Count(LONG* Result) {
  QZ_RETURN_IF_NULL(Result, E_INVALIDARG);
  *Result = 0;
  LONG count = 0;
  // The total is handed out only after a complete walk, so a failure leaves the result at 0.
  QZ_RETURN_IF_FAILED(ForEachMember([&count](const std::wstring&) {
    ++count;
    return true;
  }));
  *Result = count;
  return S_OK;
}

// Outside 1 to Count the index names no member: E_INVALIDARG at once (a lookup of the empty name
// would find an unrelated adjustor that bears it).
HRESULT CQzClientNodeResources::get_Item(LONG Index, ClientNodeResource** Result) {
  QZ_CHECK_OUT(Result);
  LONG position = 0;
  std::wstring found;
  bool hit = false;
  QZ_RETURN_IF_FAILED(ForEachMember([&](const std::wstring& name) {
    // Positions count from 1: for Index 2 the first member raises position to 1 and the walk goes
    // on, the second matches and ends it. Index 0 or a negative one matches no member.
    if (++position != Index) return true;
    found = name;
    hit = true;
    return false;
  }));
  if (!hit) return E_INVALIDARG;
  return QueryNodeResource(found, IID_ClientNodeResource, reinterpret_cast<void**>(Result));
}

HRESULT CQzClientNodeResources::get_ItemById(BSTR ClientId, LONG ResourceId, ClientNodeResource** Result) {
  if (!ClientId || !Result) return E_INVALIDARG;
  *Result = nullptr;
  const std::wstring key = ResourceKey(ClientId, ResourceId);
  const BRxExternalAdjustor* adjustor = BRxExternalAdjustor::FromName(key);
  QZ_RETURN_IF_NULL(adjustor, E_FAIL);
  bool belongs = false, carried = false;
  // The lookup above is global, so the adjustor found may serve another document; such a one is
  // refused here.
  if (FAILED(FindAdjustorUse(adjustor, &belongs, &carried)) || !belongs) return E_FAIL;
  if (!IsResourceNameActive(key)) return E_FAIL;
  return QueryNodeResource(key, IID_ClientNodeResource, reinterpret_cast<void**>(Result));
}

HRESULT CQzClientNodeResources::get__NewEnum(IUnknown** Result) {
  QZ_CHECK_OUT(Result);
  // One walk sizes the array and a second one fills it.
  LONG count = 0;
  QZ_RETURN_IF_FAILED(get_Count(&count));
  std::vector<VARIANT> items;
  auto clear = [&items] {
    for (VARIANT& v : items) VariantClear(&v);
  };
  try {
    items.resize(static_cast<size_t>(count));
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  // Every slot is made a valid empty VARIANT before anything can fail, since clear runs over all
  // of them.
  for (VARIANT& v : items) VariantInit(&v);
  size_t next = 0;
  HRESULT hr = ForEachMember([&](const std::wstring& name) {
    // Keeps the second walk inside the array should it meet more members than were counted.
    if (next >= items.size()) return false;
    IDispatch* resource = nullptr;
    // A member whose object cannot be had leaves its slot empty, and the next member still goes to
    // the next slot. On success the new reference passes to the VARIANT, and clear releases it.
    if (SUCCEEDED(QueryNodeResource(name, IID_ClientNodeResource, reinterpret_cast<void**>(&resource)))) {
      V_VT(&items[next]) = VT_DISPATCH;
      V_DISPATCH(&items[next]) = resource;
    }
    ++next;
    return true;
  });
  if (SUCCEEDED(hr)) hr = NewEnumVariant(items, IID_IUnknown, reinterpret_cast<void**>(Result));
  clear();
  return hr;
}

// Decides whether a key may be added. Without an adjustor it is free; one that belongs to this
// document, or whose search fails, is refused as E_INVALIDARG. After Delete of "addin:12" an
// adjustor that no longer belongs is still found, and its name is switched on again here.
HRESULT CQzClientNodeResources::PrepareNewResource(const std::wstring& key) {
  const BRxExternalAdjustor* existing = BRxExternalAdjustor::FromName(key);
  if (!existing) return S_OK;
  bool belongs = false, carried = false;
  if (FAILED(FindAdjustorUse(existing, &belongs, &carried)) || belongs) return E_INVALIDARG;
  if (!IsResourceNameActive(key)) SetResourceNameActive(key, true);
  return S_OK;
}

HRESULT CQzClientNodeResources::Add(BSTR ClientId, LONG ResourceId, IDispatch* Icon, ClientNodeResource** Result) {
  if (!ClientId || !Result) return E_INVALIDARG;
  QZ_RETURN_IF_NULL(m_panes, E_FAIL);
  *Result = nullptr;
  const std::wstring key = ResourceKey(ClientId, ResourceId);
  // Must come before the creation: once the new adjustor is bound to this document, the same check
  // would refuse the key.
  QZ_RETURN_IF_FAILED(PrepareNewResource(key));
  BRxExternalAdjustor* adjustor = nullptr;
  // A null Icon is allowed; the adjustor is then made without a picture.
  QZ_RETURN_IF_FAILED(
      CreateClientExternalAdjustor(key, &adjustor, FromBstr(ClientId), {Icon}, nullptr, nullptr, nullptr));
  return QueryNodeResource(key, IID_ClientNodeResource, reinterpret_cast<void**>(Result));
}

HRESULT CQzClientNodeResources::AddFromResourceMap(BSTR ClientId, LONG ResourceId, BSTR ImageId,
                                                   ClientNodeResource** Result) {
  if (!ClientId || !Result) return E_INVALIDARG;
  *Result = nullptr;
  // A null image id is treated as an empty one.
  ATL::CComBSTR imageId(ImageId ? ImageId : L"");
  const std::wstring key = ResourceKey(ClientId, ResourceId);
  QZ_RETURN_IF_FAILED(PrepareNewResource(key));
  ATL::CComPtr<ClientResourceMap> held;
  CQzClientResourceMap* map = nullptr;
  QZ_RETURN_IF_FAILED(QzFindClientResourceMap(ClientId, ResourceId, held, &map));
  const bool light = QzClientThemes::CurrentIsLight();
  HBITMAP current = nullptr;
  QZ_RETURN_IF_FAILED(map->GetThemeIcon(imageId, light ? QzClientThemes::kLight : QzClientThemes::kDark, &current));
  // The picture borrows the bitmap, which goes when this call ends.
  SharedBitmapHandle image(current);
  ATL::CComPtr<IPictureDisp> picture;
  // A map that succeeds without a bitmap leaves the picture null, and the resource is made without
  // an icon.
  if (current) {
    PICTDESC desc{};
    desc.cbSizeofstruct = sizeof desc;
    desc.picType = PICTYPE_BITMAP;
    desc.bmp.hbitmap = current;
    // FALSE leaves the bitmap with image. picture is declared after image, so it is released
    // before the bitmap is freed.
    QZ_RETURN_IF_FAILED(OleCreatePictureIndirect(&desc, IID_IPictureDisp, FALSE, reinterpret_cast<void**>(&picture)));
  }
  BRxExternalAdjustor* adjustor = nullptr;
  QZ_RETURN_IF_FAILED(
      CreateClientExternalAdjustor(key, &adjustor, FromBstr(ClientId), {picture.p}, nullptr, nullptr, nullptr));
  adjustor->SetIconID(FromBstr(imageId));
  HBITMAP other = nullptr;
  // The other theme's icon is optional: without one, the resource is complete with the current
  // theme's image.
  if (map->GetThemeIcon(imageId, light ? QzClientThemes::kDark : QzClientThemes::kLight, &other) == S_OK && other) {
    SharedBitmapHandle otherImage(other);
    // A copy, because each of the two handles frees the bitmap it was given.
    SharedBitmapHandle second(static_cast<HBITMAP>(CopyImage(other, IMAGE_BITMAP, 0, 0, LR_DEFAULTSIZE)));
    adjustor->ReplaceThemeIcon(adjustor->GetIconIndex(), otherImage, second, !light);
  }
  return QueryNodeResource(key, IID_ClientNodeResource, reinterpret_cast<void**>(Result));
}

HRESULT CQzClientNodeResources::CreateClientExternalAdjustor(const std::wstring& name, BRxExternalAdjustor** adjustor,
                                                             const std::wstring& clientId,
                                                             const std::array<IUnknown*, 6>& pictures,
                                                             const std::wstring* toolTip,
                                                             const std::wstring* stateToolTip,
                                                             const std::wstring* secondStateToolTip) {
  QZ_RETURN_IF_NULL(adjustor, E_INVALIDARG);
  *adjustor = nullptr;
  // Pictures 1 to 6 go to positions 1, 2, 3, 4, 7 and 8; a failing one makes nothing.
  constexpr size_t kPositions[6] = {0, 1, 2, 3, 6, 7};
  BRxExternalAdjustor::Bitmaps bitmaps;
  for (size_t i = 0; i < pictures.size(); ++i) {
    // A null picture leaves its position empty without moving the others: the fifth picture goes
    // to index 6 whether or not the fourth is there.
    if (!pictures[i]) continue;
    HBITMAP bitmap = nullptr;
    // Bitmaps converted in earlier rounds are already in shared handles, so leaving here frees
    // them.
    QZ_RETURN_IF_FAILED(PictureToBitmap16(pictures[i], &bitmap));
    bitmaps[kPositions[i]] = SharedBitmapHandle(bitmap);
  }
  const std::wstring& none = BRxExternalAdjustor::s_strNoTooltip;
  const COLORREF color = GetSysColor(kDefaultColorIndex);
  BRxExternalAdjustor* made = BRxExternalAdjustor::CreateExternalAdjustor(
      name, bitmaps, clientId, toolTip ? *toolTip : none, stateToolTip ? *stateToolTip : none,
      secondStateToolTip ? *secondStateToolTip : none, color, color, 0);
  QZ_RETURN_IF_NULL(made, E_OUTOFMEMORY);
  *adjustor = made;
  FWxSceneDoc* scene = m_panes ? m_panes->GetSceneDoc() : nullptr;
  QZ_RETURN_IF_NULL(scene, E_FAIL);
  // With this binding FindAdjustorUse counts the adjustor as a member at once. Without it, a new
  // resource would be one only after an entry of the document carried its name.
  made->SetDocument(scene->GetRSeDb());
  return S_OK;
}

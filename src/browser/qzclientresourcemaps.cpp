/*
 * Keeps named sets of 16 by 16 images that clients load from pictures, and finds such a set again
 * by its name. The collection holds one reference on each listed map, and a map points back
 * through a link that is cleared before that reference goes. LoadImages sends each picture two
 * ways: to the browser's global images under the map's name, and to the map's own image list,
 * whose index goes into the light or the dark table. GetThemeIcon reads only that own list.
 * Callers inside the library come in through QzFindClientResourceMap, which goes by way of the
 * running application.
 */
#include "qzclientresourcemaps.h"

#include <ocidl.h>

#include <cwchar>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include <brxglobalmanager.h>
#include <fwxcolorschemes.h>
#include <fwxpreferences.h>
#include <svxutil.h>

#include "apiids.h"
#include "apiobject.h"
#include "apiroutines.h"
#include "qzapplicationbase.h"
#include "qzenum.h"

namespace QzClientThemes {

// The lengths are compared first, so wmemcmp reads no further than either text and a longer name
// that merely starts with the dark one is refused. "darktheme" has the right 9 characters but
// fails the comparison, so it counts as light.
bool IsDark(const wchar_t* theme, size_t length) {
  const size_t darkLength = std::wcslen(kDark);
  return theme && length == darkLength && std::wmemcmp(theme, kDark, darkLength) == 0;
}

bool CurrentIsLight() {
  FWxPreferences* store = SVxUtil::GetPreferences();
  return !store || store->GetColorSchemePreferences().GetAppColorTheme() != 0;
}

}  // namespace QzClientThemes

namespace {

// The length comes from the BSTR itself, so embedded null characters survive. A null BSTR and an
// empty one both give the empty string and therefore the same key.
std::wstring FromBstr(BSTR text) { return text ? std::wstring(text, SysStringLen(text)) : std::wstring(); }

// Both bitmaps of one pair go at the end of its round, whatever happened.
struct PairBitmaps {
  HBITMAP bitmap = nullptr;
  HBITMAP second = nullptr;
  ~PairBitmaps() {
    if (bitmap) DeleteObject(bitmap);
    if (second) DeleteObject(second);
  }
};

}  // namespace

// CQzClientResourceMap.

CQzClientResourceMap::CQzClientResourceMap(std::wstring name, LONG number, CQzClientResourceMaps* collection)
    : XUnknown(nullptr),
      XObjectSupport(this),
      m_name(std::move(name)),
      m_number(number),
      m_images(ImageList_Create(16, 16, ILC_COLOR16 | ILC_MASK, 32, 32)),
      m_collection(collection) {
  // Entered here and taken out in the destructor, so FromUnknown can tell this library's maps from
  // foreign objects for exactly as long as they exist.
  Live::Add(this);
}

CQzClientResourceMap::~CQzClientResourceMap() {
  Live::Remove(this);
  if (m_images) ImageList_Destroy(m_images);
}

HRESULT CQzClientResourceMap::InternalQueryInterface(REFIID riid, void** ppv) {
  ClientResourceMap* dispatch = this;
  _IQzObjectSupport* support = this;
  return QzFindFace(riid, ppv,
                    {{&IID_ClientResourceMap, dispatch}, {&IID_IDispatch, dispatch}, {&IID__IQzObjectSupport, support}});
}

ULONG CQzClientResourceMap::TypeInfoId() {
  static ULONG cache = 0xFFFFFFFFu;
  return ApiTypeInfoId(IID_ClientResourceMap, cache);
}

HRESULT CQzClientResourceMap::get_Application(IDispatch** Result) { return QzGetApplication(Result); }

// The caller must set *bitmap to null beforehand: it is written only when a bitmap was really
// made, and S_OK alone does not tell whether there is one.
HRESULT CQzClientResourceMap::VariantToBitmap(VARIANT& value, HBITMAP* bitmap) {
  ATL::CComVariant held;
  // The value is the caller's to give up on every path.
  held.Attach(&value);
  // The mask drops the by-reference flag, so a reference to an object passes as well: 0x4009
  // masked with 0xFFF is 9, VT_DISPATCH. VariantChangeType below then fetches the object referred
  // to.
  if ((V_VT(&held) & VT_TYPEMASK) != VT_DISPATCH) return S_OK;
  ATL::CComVariant object;
  QZ_RETURN_IF_FAILED(VariantChangeType(&object, &held, 0, VT_DISPATCH));
  // Nothing carries no picture: entered without image, as an empty value.
  if (!V_DISPATCH(&object)) return S_OK;
  ATL::CComPtr<IPictureDisp> picture;
  if (FAILED(V_DISPATCH(&object)->QueryInterface(IID_IPictureDisp, reinterpret_cast<void**>(&picture))) || !picture)
    return E_FAIL;
  HBITMAP made = nullptr;
  // A picture that cannot be converted is no error, so one bad picture does not end the whole
  // load; its id is entered without image.
  if (SUCCEEDED(PictureToBitmap16(picture, &made))) *bitmap = made;
  return S_OK;
}

HRESULT CQzClientResourceMap::LoadImages(NameValueMap* Images, BSTR Theme, VARIANT Reserved) {
  (void)Reserved;
  QZ_RETURN_IF_NULL(Images, E_INVALIDARG);
  LONG count = 0;
  QZ_RETURN_IF_FAILED(Images->get_Count(&count));
  BRxGlobalManager& registry = BRxGlobalManager::Singleton();
  // Whether the name already has an icon map decides the path for the whole call: with one, its
  // global images are replaced in place; without one, new images are added and their indexes
  // collected in a fresh map.
  BRxExternalImages* registered = registry.GetIconMap(m_name);
  // A fresh icon map is registered only after its last pair: a failed load discards it.
  std::unique_ptr<BRxExternalImages> fresh;
  if (!registered) {
    fresh.reset(new (std::nothrow) BRxExternalImages(m_name));
    QZ_RETURN_IF_NULL(fresh, E_OUTOFMEMORY);
  }
  const bool dark = QzClientThemes::IsDark(Theme);
  ThemeTable& table = dark ? m_dark : m_light;
  for (LONG i = 1; i <= count; ++i) {
    ATL::CComBSTR id;
    QZ_RETURN_IF_FAILED(Images->get_Name(i, &id));
    ATL::CComVariant key(id);
    // A CComVariant that could not copy its string holds an error code instead of a BSTR, so the
    // type reveals the lack of memory. A null id is let through.
    if (id && V_VT(&key) != VT_BSTR) return E_OUTOFMEMORY;
    VARIANT value;
    // The value must start out empty because the result of get_Item is ignored: after a lookup
    // that sets nothing, VariantToBitmap sees VT_EMPTY and the id is entered without image.
    VariantInit(&value);
    (void)Images->get_Item(key, &value);
    PairBitmaps pair;
    QZ_RETURN_IF_FAILED(VariantToBitmap(value, &pair.bitmap));
    // The second bitmap is a handle of its own, since PairBitmaps deletes both.
    if (pair.bitmap) pair.second = static_cast<HBITMAP>(CopyImage(pair.bitmap, IMAGE_BITMAP, 0, 0, LR_DEFAULTSIZE));
    const std::wstring imageId = FromBstr(id);
    if (registered) {
      // Ids the registered map does not know stay unknown to it.
      registry.ReplaceTalmarisImage(registered->ResourceIdToIconIndex(imageId), pair.bitmap, pair.second, !dark);
    } else {
      // The first load hands over the same pair twice and passes no theme; only the replacing path
      // above says whether the images are light or dark.
      const int index =
          registry.AddTalmarisImage(pair.bitmap, pair.second, pair.bitmap, pair.second, nullptr, nullptr);
      fresh->MapIndexToResourceId(imageId, index);
    }
    // The index in the map's own list, separate from the global index above. Loading a picture, an
    // empty value and another picture into a new map gives 0, -1 and 1; IconOf takes a negative
    // index as "known, but no image".
    const int own = pair.bitmap ? ImageList_Add(m_images, pair.bitmap, nullptr) : -1;
    if (!table.contains(id)) {
      // The table needs its own copy of the key, because id is freed at the end of the round.
      ATL::CComBSTR copy(id);
      if (id && !copy) return E_OUTOFMEMORY;
      table.emplace(std::move(copy), own);
    }
  }
  if (fresh) registry.SetIconMap(m_name, std::move(fresh));
  return S_OK;
}

// Reports two things apart: found says whether the id is in the table, while *bitmap is left
// untouched when the id is missing or has no image.
HRESULT CQzClientResourceMap::IconOf(const ThemeTable& table, BSTR imageId, bool* found, HBITMAP* bitmap) const {
  auto it = table.find(imageId);
  *found = it != table.end();
  if (!*found) return S_OK;
  HICON icon = it->second >= 0 ? ImageList_GetIcon(m_images, it->second, ILD_NORMAL) : nullptr;
  if (!icon) return S_OK;
  QzBitmapHolder color, mask;
  // Detach takes the colour bitmap out of its holder, so it outlives this method and belongs to
  // the caller.
  if (SplitIconBitmaps(icon, color, mask) && color) *bitmap = color->Detach();
  // ImageList_GetIcon makes a new icon on each call, which has to be destroyed here.
  DestroyIcon(icon);
  return S_OK;
}

// *bitmap must be null on entry, because a value in it after the dark lookup ends the search. With
// the dark theme and an id at -1 in the dark table but 3 in the light one, the first lookup sets
// nothing and the second returns light image 3.
HRESULT CQzClientResourceMap::GetThemeIcon(BSTR imageId, const wchar_t* theme, HBITMAP* bitmap) const {
  QZ_RETURN_IF_NULL(bitmap, E_INVALIDARG);
  bool found = false;
  if (QzClientThemes::IsDark(theme, theme ? std::wcslen(theme) : 0))
    QZ_RETURN_IF_FAILED(IconOf(m_dark, imageId, &found, bitmap));
  if (*bitmap) return S_OK;
  // A dark request falls back to the light image; a light one never takes the dark.
  QZ_RETURN_IF_FAILED(IconOf(m_light, imageId, &found, bitmap));
  return found ? S_OK : E_FAIL;
}

HRESULT CQzClientResourceMap::get_Name(BSTR* Result) { return QzHandOutText(m_name, Result); }

// Only takes the map off the collection's list; clients that hold references keep a working
// object. Once the link is cleared, a further call does nothing and still succeeds.
HRESULT CQzClientResourceMap::Delete() {
  if (CQzClientResourceMaps* collection = m_collection.Get()) {
    // The collection's release may be the last one: stay alive until the link is gone.
    ATL::CComPtr<IUnknown> self(ControllingUnknown());
    collection->RemoveResourceMap(m_name);
  }
  return S_OK;
}

HRESULT CQzClientResourceMap::get_CreationNumber(LONG* Result) {
  QZ_RETURN_IF_NULL(Result, E_INVALIDARG);
  *Result = m_number;
  return S_OK;
}

HRESULT CQzClientResourceMap::get_Description(BSTR* Result) { return QzHandOutText(m_text, Result); }

HRESULT CQzClientResourceMap::put_Description(BSTR Description) {
  // Null is refused, but an empty BSTR is accepted and clears the description.
  QZ_RETURN_IF_NULL(Description, E_INVALIDARG);
  m_text = FromBstr(Description);
  return S_OK;
}

// The parent is the Application, not the collection, and is reached without the collection link,
// so this also works for a map already deleted.
HRESULT CQzClientResourceMap::get_Parent(Application** Result) {
  QZ_CHECK_OUT(Result);
  ATL::CComPtr<IDispatch> application;
  QZ_RETURN_IF_FAILED(QzUtil::GetApplication(&application));
  QZ_RETURN_IF_NULL(application, E_FAIL);
  return application->QueryInterface(IID_Application, reinterpret_cast<void**>(Result));
}

HRESULT CQzClientResourceMap::get_Type(ObjectTypeEnum* Result) {
  QZ_RETURN_IF_NULL(Result, E_INVALIDARG);
  *Result = kClientResourceMapObject;
  return S_OK;
}

// CQzClientResourceMaps.

CQzClientResourceMaps::CQzClientResourceMaps(CQzApplicationBase* application)
    : XUnknown(nullptr), XObjectSupport(this), m_application(application) {}

CQzClientResourceMaps::~CQzClientResourceMaps() {
  std::unordered_map<std::wstring, Entry> leaving;
  // The table is emptied before any map is released, so a call that comes back into the collection
  // meanwhile finds no entry that is about to go.
  leaving.swap(m_maps);
  for (auto& [name, entry] : leaving) {
    if (!entry.map) continue;
    // The link goes before the reference: a map that a client still holds must not point to a
    // collection that no longer exists.
    entry.map->LeaveCollection();
    entry.map->ExternalRelease();
  }
}

HRESULT CQzClientResourceMaps::InternalQueryInterface(REFIID riid, void** ppv) {
  ClientResourceMaps* dispatch = this;
  _IQzObjectSupport* support = this;
  return QzFindFace(riid, ppv,
                    {{&IID_ClientResourceMaps, dispatch}, {&IID_IDispatch, dispatch}, {&IID__IQzObjectSupport, support}});
}

ULONG CQzClientResourceMaps::TypeInfoId() {
  static ULONG cache = 0xFFFFFFFFu;
  return ApiTypeInfoId(IID_ClientResourceMaps, cache);
}

// Passes a change in the collection's outside references on to the Application. The guard stops a
// nested call from counting twice while the Application's own AddRef or Release is running.
void CQzClientResourceMaps::_DoRef(bool adding) {
  if (!m_application || !QzIsOwnerRefChange(*this, adding)) return;
  QzDoRefInProgress<CQzClientResourceMaps> running(this);
  if (!running.Entered()) return;
  if (adding) {
    m_application->AddRef();
  } else {
    m_application->Release();
  }
}

// Adding "A" with 1 and then "A" with 7 gives the same map twice, and its creation number stays 1.
// The caller's reference comes from the final query; if that fails, a new map stays listed all the
// same.
HRESULT CQzClientResourceMaps::AddResourceMap(const std::wstring& name, LONG number, REFIID iid, void** out) {
  QZ_RETURN_IF_NULL(out, E_INVALIDARG);
  *out = nullptr;
  auto it = m_maps.find(name);
  CQzClientResourceMap* map = nullptr;
  if (it == m_maps.end()) {
    map = new (std::nothrow) CQzClientResourceMap(name, number, this);
    QZ_RETURN_IF_NULL(map, E_OUTOFMEMORY);
    try {
      // The entry goes in before the collection takes its reference, so a failed insertion can
      // simply delete the map, which nobody holds yet.
      m_maps.emplace(name, Entry{number, map});
    } catch (const std::bad_alloc&) {
      delete map;
      return E_OUTOFMEMORY;
    }
    // This is the collection's one reference to the map, given back by RemoveResourceMap or the
    // destructor.
    map->ExternalAddRef();
  } else {
    // The number given now is not used: the map keeps the one it was made with.
    map = it->second.map;
    QZ_RETURN_IF_NULL(map, E_FAIL);
  }
  return map->ExternalQueryInterface(iid, out);
}

HRESULT CQzClientResourceMaps::FindResourceMap(const std::wstring& name, REFIID iid, void** out) {
  QZ_RETURN_IF_NULL(out, E_INVALIDARG);
  *out = nullptr;
  auto it = m_maps.find(name);
  if (it == m_maps.end() || !it->second.map) return E_FAIL;
  return it->second.map->ExternalQueryInterface(iid, out);
}

// Walks the hash table and counts from 1, so 0 and negative indexes match nothing. The order is
// that of the hash table, not of adding, and an insertion may change it; an index should not be
// kept across Add.
HRESULT CQzClientResourceMaps::GetResourceMapByIndex(LONG index, REFIID iid, void** out) {
  QZ_RETURN_IF_NULL(out, E_INVALIDARG);
  *out = nullptr;
  LONG position = 0;
  for (auto& [name, entry] : m_maps) {
    if (++position != index) continue;
    QZ_RETURN_IF_NULL(entry.map, E_FAIL);
    return entry.map->ExternalQueryInterface(iid, out);
  }
  return E_FAIL;
}

// Delete passes the map's own name by reference, so name must not be used after the release, which
// may destroy the map. The pointer is saved before the erase, and the link is cleared while the
// map surely still exists.
void CQzClientResourceMaps::RemoveResourceMap(const std::wstring& name) {
  auto it = m_maps.find(name);
  if (it == m_maps.end() || !it->second.map) return;
  CQzClientResourceMap* map = it->second.map;
  m_maps.erase(it);
  map->LeaveCollection();
  map->ExternalRelease();
}

HRESULT CQzClientResourceMaps::get_Application(IDispatch** Result) { return QzGetApplication(Result); }

HRESULT CQzClientResourceMaps::Add(BSTR Name, LONG Number, ClientResourceMap** Result) {
  QZ_CHECK_OUT(Result);
  QZ_RETURN_IF_NULL(Name, E_INVALIDARG);
  return AddResourceMap(FromBstr(Name), Number, IID_ClientResourceMap, reinterpret_cast<void**>(Result));
}

HRESULT CQzClientResourceMaps::get_Count(LONG* Result) {
  QZ_RETURN_IF_NULL(Result, E_INVALIDARG);
  *Result = static_cast<LONG>(m_maps.size());
  return S_OK;
}

HRESULT CQzClientResourceMaps::get_Item(LONG Index, ClientResourceMap** Result) {
  QZ_CHECK_OUT(Result);
  return GetResourceMapByIndex(Index, IID_ClientResourceMap, reinterpret_cast<void**>(Result));
}

// The name alone decides: a map added with number 3 is found with any other number too.
HRESULT CQzClientResourceMaps::get_ItemByName(BSTR Name, LONG Number, ClientResourceMap** Result) {
  (void)Number;
  QZ_RETURN_IF_NULL(Name, E_INVALIDARG);
  QZ_CHECK_OUT(Result);
  return FindResourceMap(FromBstr(Name), IID_ClientResourceMap, reinterpret_cast<void**>(Result));
}

HRESULT CQzClientResourceMaps::get_Type(ObjectTypeEnum* Result) {
  QZ_RETURN_IF_NULL(Result, E_INVALIDARG);
  *Result = kClientResourceMapsObject;
  return S_OK;
}

HRESULT CQzClientResourceMaps::get__NewEnum(IUnknown** Result) {
  QZ_CHECK_OUT(Result);
  std::vector<VARIANT> items;
  auto clear = [&items] {
    for (VARIANT& v : items) VariantClear(&v);
  };
  try {
    // Reserving first means push_back cannot run out of memory later, when the loop holds a map
    // reference that is not yet in items and that clear would miss.
    items.reserve(m_maps.size());
    for (auto& [name, entry] : m_maps) {
      IDispatch* map = nullptr;
      // Each name is already listed, so this only fetches the map with a new reference; the 0 is
      // never used and the table is not changed during the walk.
      HRESULT hr = AddResourceMap(name, 0, IID_ClientResourceMap, reinterpret_cast<void**>(&map));
      if (FAILED(hr)) {
        clear();
        return hr;
      }
      VARIANT v;
      VariantInit(&v);
      V_VT(&v) = VT_DISPATCH;
      V_DISPATCH(&v) = map;
      items.push_back(v);
    }
  } catch (const std::bad_alloc&) {
    clear();
    return E_OUTOFMEMORY;
  }
  HRESULT hr = NewEnumVariant(items, IID_IUnknown, reinterpret_cast<void**>(Result));
  // Gives back the references taken in the loop, whether or not the enumerator was made.
  clear();
  return hr;
}

// *map is a plain pointer without a reference of its own, valid only as long as held keeps the
// object.
HRESULT QzFindClientResourceMap(BSTR clientId, LONG number, ATL::CComPtr<ClientResourceMap>& held,
                                CQzClientResourceMap** map) {
  QZ_RETURN_IF_NULL(map, E_INVALIDARG);
  *map = nullptr;
  ATL::CComPtr<IDispatch> dispatch;
  QZ_RETURN_IF_FAILED(QzUtil::GetApplication(&dispatch));
  QZ_RETURN_IF_NULL(dispatch, E_FAIL);
  ATL::CComPtr<ClientResourceMaps> maps;
  ATL::CComPtr<Application> application;
  ATL::CComPtr<TalmarisServerObject> server;
  if (SUCCEEDED(dispatch->QueryInterface(IID_Application, reinterpret_cast<void**>(&application))) && application) {
    // The server interface is tried only when there is no Application interface; a failure of this
    // call is returned and does not lead on to the server.
    QZ_RETURN_IF_FAILED(application->get_ClientResourceMaps(&maps));
  } else if (SUCCEEDED(dispatch->QueryInterface(IID_TalmarisServerObject, reinterpret_cast<void**>(&server))) &&
             server) {
    QZ_RETURN_IF_FAILED(server->get_ClientResourceMaps(&maps));
  } else {
    return E_FAIL;
  }
  QZ_RETURN_IF_NULL(maps, E_FAIL);
  // Taking the address of a CComPtr requires it to be empty, so a map held from an earlier call is
  // released first.
  held.Release();
  QZ_RETURN_IF_FAILED(maps->get_ItemByName(clientId, number, &held));
  *map = CQzClientResourceMap::FromUnknown(held);
  return *map ? S_OK : E_FAIL;
}

/*
 * Presents the framework's colour schemes, and the display settings around them, as a collection
 * that hands out one cached wrapper per scheme. The cache holds one reference to each wrapper, and
 * a wrapper in a client's hands keeps the collection alive; when the last client lets go, the
 * wrapper leaves the cache. Settings of the colour area change through a request that is filled
 * from the current state, altered, submitted, saved and usually announced to the user interface,
 * while texture paths and recolours go directly into the scheme. The framework's first scheme is
 * hidden from the collection, so a position there is one lower than the index a request carries.
 */
#include "qzcolorschemes.h"

#include <atlcomcli.h>
#include <objidl.h>

#include <new>
#include <utility>
#include <vector>

#include <fwxdisplayrequests.h>
#include <ifxcolorschemeui.h>
#include <qzcolor.h>
#include <qzobjectcollection.h>
#include <qzutil.h>

#include "apiids.h"
#include "apiobject.h"
#include "qzenum.h"
#include "qzgeneraloptions.h"
#include "qzitemindex.h"
#include "qzoptionpattern.h"

namespace {

using namespace QzOptions;

// The public values as plain LONG constants, so they can be case labels for a number taken from a
// VARIANT and be compared with whatever number a client passes as an enum.
constexpr LONG kLightFrame = kLightApplicationFrameColor;
constexpr LONG kDarkFrame = kDarkApplicationFrameColor;
constexpr LONG kOneColor = kOneColorBackgroundType;
constexpr LONG kGradient = kGradientBackgroundType;
constexpr LONG kImage = kImageBackgroundType;
constexpr LONG kDefaultIcons = kDefaultIconColorTheme;
constexpr LONG kAlternateIcons = kAlternateIconColorTheme;

// Null without a store. Callers test for it, and each call asks again instead of keeping the
// pointer.
FWxColorSchemePreferences* Schemes() {
  FWxPreferences* store = Store();
  return store ? &store->GetColorSchemePreferences() : nullptr;
}

// The framework's list without its own first scheme: what Count, Item, For Each and names see.
std::vector<FWxColorScheme*> ColorSchemeList() {
  FWxColorSchemePreferences* schemes = Schemes();
  // A list of one holds only the hidden scheme and counts as empty; the test also keeps begin() +
  // 1 valid for an empty list.
  if (!schemes || schemes->GetColorSchemes().size() < 2) return {};
  return std::vector<FWxColorScheme*>(schemes->GetColorSchemes().begin() + 1, schemes->GetColorSchemes().end());
}

// The position of the first scheme of that exact name in the full list, or -1.
long FullListIndex(const std::wstring& name) {
  // Searches the full list, hidden scheme included, because requests carry full indices: the first
  // scheme a client sees has index 1 here. When two schemes share a name, the earlier one wins.
  FWxColorSchemePreferences* schemes = Schemes();
  if (!schemes) return -1;
  const std::vector<FWxColorScheme*>& list = schemes->GetColorSchemes();
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i]->GetSchemeName() == name) return static_cast<long>(i);
  return -1;
}

// The user interface is told after a change; whatever it does, the answer is S_OK.
HRESULT NotifyColorSchemeUI() {
  // Without a user interface there is nobody to tell, and the change still counts as done.
  if (IFxColorSchemeUI* ui = IFxColorSchemeUI::Get()) ui->OnColorSchemeChanged();
  return S_OK;
}

// The colour-scheme area as it is now, into a new request.
HRESULT GetColorSchemesSnapshot(FWxColorsOptionsRequest& r) {
  FWxPreferences* store = Store();
  QZ_RETURN_IF_NULL(store, E_FAIL);
  const FWxColorSchemePreferences& s = store->GetColorSchemePreferences();
  r.currentSchemeIndex = s.GetCurrentSchemeIndex();
  r.useGradient = s.GetUseGradient();
  r.useBackgroundTexturePath = s.GetUseBackgroundTexturePath();
  r.useEnvironmentTexturePath = s.GetUseEnvironmentTexturePath();
  r.appColorTheme = s.GetAppColorTheme();
  // The icon theme lives in the user interface preferences, yet it travels in the same request as
  // the rest of the colour area.
  r.iconColorTheme = store->GetUIPreferences().GetIconColorTheme();
  r.thumbnailFixedBackground = s.GetThumbnailFixedBackground();
  r.thumbnailBackgroundScheme = s.GetThumbnailBackgroundScheme();
  r.thumbnailBackgroundType = s.GetThumbnailBackgroundType();
  return S_OK;
}

// The colours request path: snapshot, change (an HRESULT: a failure leaves it unsent), Submit,
// Save, then the user interface's notice unless skipped. The request goes on every path.
template <class Change>
HRESULT SendColors(Change&& change, bool notify = true) {
  Request<FWxColorsOptionsRequest> request;
  QZ_RETURN_IF_FAILED(request.Create());
  // The fill comes before the change, so a setter touches only its own fields and the others are
  // sent with their present values.
  QZ_RETURN_IF_FAILED(GetColorSchemesSnapshot(request.Fields()));
  QZ_RETURN_IF_FAILED(change(request.Fields()));
  // A refused request is neither saved nor announced.
  QZ_RETURN_IF_FAILED(request.Submit());
  request.Save();
  return notify ? NotifyColorSchemeUI() : S_OK;
}

// The highlighting setters' path: a general request carrying only the flag, no fill, no notice.
HRESULT SendHighlighting(std::optional<bool> FWxGeneralOptionsRequest::*field, bool value) {
  // The fields are optionals, so leaving the others unset is enough; no snapshot has to be taken
  // to protect them.
  return Send<FWxGeneralOptionsRequest>([&](FWxGeneralOptionsRequest& r) { r.*field = value; });
}

// Takes the preference getter as a member pointer, so a selection flag needs only its name to gain
// the null tests and the VARIANT_BOOL conversion.
HRESULT ReadSelection(bool (FWxSelectionPreferences::*get)() const, VARIANT_BOOL* out) {
  QZ_RETURN_IF_NULL(out, E_INVALIDARG);
  FWxPreferences* store = Store();
  QZ_RETURN_IF_NULL(store, E_FAIL);
  return AnswerBool((store->selection.*get)(), out);
}

// An optional argument that is given: neither empty nor an error value (an omitted one is
// VT_ERROR), followed through a reference.
const VARIANT* GivenArgument(const VARIANT& argument) {
  const VARIANT* v = QzUtil::DereferenceVariant(argument);
  if (!v || V_VT(v) == VT_EMPTY || V_VT(v) == VT_ERROR) return nullptr;
  return v;
}

}  // namespace

// CQzColorScheme.

CQzColorScheme::CQzColorScheme(FWxColorScheme* scheme, CQzColorSchemes* owner)
    : XUnknown(nullptr), XObjectSupport(this), m_scheme(scheme), m_owner(owner) {}

HRESULT CQzColorScheme::GetColor(GRxColor color, Color** out) { return NewQzColor(color, out); }

// The object has two interface bases: both dispatch identifiers resolve through ColorScheme, and
// the support interface has its own pointer.
HRESULT CQzColorScheme::InternalQueryInterface(REFIID riid, void** ppv) {
  ColorScheme* dispatch = this;
  _IQzObjectSupport* support = this;
  return QzFindFace(riid, ppv,
                    {{&IID_ColorScheme, dispatch}, {&IID_IDispatch, dispatch}, {&IID__IQzObjectSupport, support}});
}

ULONG CQzColorScheme::TypeInfoId() {
  static ULONG cache = 0xFFFFFFFFu;
  return ApiTypeInfoId(IID_ColorScheme, cache);
}

// Keeps the collection referenced exactly while someone besides the cache holds this wrapper. The
// cache owns one reference, so adding at a count of 1 means the first outside holder arrives, and
// releasing at 2 means the last one leaves. Without this link a client could keep a scheme whose
// collection had already gone.
void CQzColorScheme::_DoRef(bool adding) {
  if (!m_owner) return;
  if (adding && PrivateRefCount() == 1) {
    m_owner->ExternalAddRef();
  } else if (!adding && PrivateRefCount() == 2) {
    // The link goes first: the cache's release comes back here and must find nothing to do.
    CQzColorSchemes* owner = std::exchange(m_owner, nullptr);
    owner->RemoveColorScheme(this);
    // Comes last because it may destroy the collection, which RemoveColorScheme still needs.
    owner->ExternalRelease();
  }
}

// Hands out the framework's own scheme pointer, not a copy.
HRESULT CQzColorScheme::GetNativeObject(void** native) {
  QZ_RETURN_IF_NULL(native, E_INVALIDARG);
  QZ_RETURN_IF_NULL(m_scheme, E_FAIL);
  *native = m_scheme;
  return S_OK;
}

// The shared body of the colour properties: the member pointer picks the framework getter, and
// GetColor wraps the value in a new Color object.
HRESULT CQzColorScheme::Answer(GRxColor (FWxColorScheme::*get)() const, Color** out) const {
  QZ_CHECK_OUT(out);
  QZ_RETURN_IF_NULL(m_scheme, E_FAIL);
  return GetColor((m_scheme->*get)(), out);
}

HRESULT CQzColorScheme::get_Application(IDispatch** Result) { return QzGetApplication(Result); }
HRESULT CQzColorScheme::get_Type(ObjectTypeEnum* Result) {
  QZ_RETURN_IF_NULL(Result, E_INVALIDARG);
  *Result = kColorSchemeObject;
  return S_OK;
}

HRESULT CQzColorScheme::get_Name(BSTR* Result) {
  QZ_RETURN_IF_NULL(Result, E_INVALIDARG);
  QZ_RETURN_IF_NULL(m_scheme, E_FAIL);
  return AnswerString(m_scheme->GetSchemeName(), Result);
}

// The property and the getter are separate arguments because the two sides name the 2D colours
// differently: get_HighlightColor2D calls Get2DHighlightColor.
#define QZ_SCHEME_COLOR(property, getter) \
  HRESULT CQzColorScheme::get_##property(Color** Result) { return Answer(&FWxColorScheme::Get##getter, Result); }
QZ_SCHEME_COLOR(HighlightColor, HighlightColor)
QZ_SCHEME_COLOR(PrimarySelectColor, PrimarySelectColor)
QZ_SCHEME_COLOR(SecondarySelectColor, SecondarySelectColor)
QZ_SCHEME_COLOR(TertiarySelectColor, TertiarySelectColor)
QZ_SCHEME_COLOR(AddPreviewColor, AddPreviewColor)
QZ_SCHEME_COLOR(CutPreviewColor, CutPreviewColor)
QZ_SCHEME_COLOR(IntersectPreviewColor, IntersectPreviewColor)
QZ_SCHEME_COLOR(DOFFixedColor, DOFFixedColor)
QZ_SCHEME_COLOR(DOFFreeColor, DOFFreeColor)
QZ_SCHEME_COLOR(ScreenColor, ScreenColor)
QZ_SCHEME_COLOR(TopScreenColor, TopScreenColor)
QZ_SCHEME_COLOR(BottomScreenColor, BottomScreenColor)
QZ_SCHEME_COLOR(HighlightColor2D, 2DHighlightColor)
QZ_SCHEME_COLOR(PrimarySelectColor2D, 2DPrimarySelectColor)
QZ_SCHEME_COLOR(ScreenColor2D, 2DScreenColor)
QZ_SCHEME_COLOR(TopScreenColor2D, 2DTopScreenColor)
QZ_SCHEME_COLOR(BottomScreenColor2D, 2DBottomScreenColor)
QZ_SCHEME_COLOR(DimensionColor, DimensionColor)
QZ_SCHEME_COLOR(GripHighlightingColor, GripHighlightingColor)
#undef QZ_SCHEME_COLOR

HRESULT CQzColorScheme::Activate() {
  QZ_RETURN_IF_NULL(m_scheme, E_FAIL);
  const std::wstring name = m_scheme->GetSchemeName();
  QZ_RETURN_IF_NULL(m_owner, E_FAIL);
  FWxColorSchemePreferences* schemes = Schemes();
  QZ_RETURN_IF_NULL(schemes, E_FAIL);
  FWxColorScheme* current = schemes->GetCurrentScheme();
  QZ_RETURN_IF_NULL(current, E_FAIL);
  // Activating the scheme that is already current succeeds without a request, a save or a notice.
  if (current->GetSchemeName() == name) return S_OK;
  // The request wants an index, so the name is looked up again in the full list. A scheme that is
  // no longer there gives -1 and E_FAIL.
  const long index = FullListIndex(name);
  if (index < 0) return E_FAIL;
  return SendColors([index](FWxColorsOptionsRequest& r) {
    r.currentSchemeIndex = static_cast<uint32_t>(index);
    return S_OK;
  });
}

HRESULT CQzColorScheme::get_BackgroundTexturePath(BSTR* Result) {
  QZ_RETURN_IF_NULL(Result, E_INVALIDARG);
  QZ_RETURN_IF_NULL(m_scheme, E_FAIL);
  return AnswerString(m_scheme->GetBackgroundTexturePath(), Result);
}

HRESULT CQzColorScheme::put_BackgroundTexturePath(BSTR Value) {
  if (!m_scheme || !m_owner) return E_FAIL;
  // The path can be set only while the collection's background type is the image type. Under a
  // plain or gradient background the put is refused and the scheme stays as it was.
  BackgroundTypeEnum type = kOneColorBackgroundType;
  if (FAILED(m_owner->get_BackgroundType(&type)) || type != kImage) return E_FAIL;
  // The length comes from the BSTR itself, so embedded null characters survive; a null BSTR means
  // an empty path.
  m_scheme->SetBackgroundTexturePath(Value ? std::wstring(Value, SysStringLen(Value)) : std::wstring());
  return NotifyColorSchemeUI();
}

HRESULT CQzColorScheme::get_EnvironmentTexturePath(BSTR* Result) {
  QZ_RETURN_IF_NULL(Result, E_INVALIDARG);
  QZ_RETURN_IF_NULL(m_scheme, E_FAIL);
  FWxColorSchemePreferences* schemes = Schemes();
  // A scheme keeps two environment paths, and the cube map setting selects which one this property
  // means. Getter and setter make the same choice, so what was put is read back while the setting
  // stays the same. Without preferences the ordinary path is used.
  const bool cube = schemes && schemes->GetUseCubeMapEnvironment();
  return AnswerString(cube ? m_scheme->GetEnvironmentCubeTexturePath() : m_scheme->GetEnvironmentTexturePath(),
                      Result);
}

HRESULT CQzColorScheme::put_EnvironmentTexturePath(BSTR Value) {
  QZ_RETURN_IF_NULL(m_scheme, E_FAIL);
  const std::wstring path = Value ? std::wstring(Value, SysStringLen(Value)) : std::wstring();
  FWxColorSchemePreferences* schemes = Schemes();
  if (schemes && schemes->GetUseCubeMapEnvironment())
    m_scheme->SetEnvironmentCubeTexturePath(path);
  else
    m_scheme->SetEnvironmentTexturePath(path);
  return NotifyColorSchemeUI();
}

HRESULT CQzColorScheme::get_Recolors(ObjectCollection** Result) {
  QZ_RETURN_IF_NULL(Result, E_INVALIDARG);
  QZ_RETURN_IF_NULL(m_scheme, E_FAIL);
  *Result = nullptr;
  // Built in a local pointer and detached only when complete: if one colour fails, the partial
  // collection is released and the caller keeps the null result.
  ATL::CComPtr<ObjectCollection> collection;
  QZ_RETURN_IF_FAILED(CQzObjectCollection::Create(&collection.p));
  for (int i = 0; i < FWxColorScheme::kRecolorCount; ++i) {
    ATL::CComPtr<Color> color;
    QZ_RETURN_IF_FAILED(GetColor(m_scheme->GetRecolorByIndex(i), &color.p));
    QZ_RETURN_IF_FAILED(collection->Add(color));
  }
  *Result = collection.Detach();
  return S_OK;
}

HRESULT CQzColorScheme::put_Recolors(ObjectCollection* Value) {
  QZ_RETURN_IF_NULL(Value, E_INVALIDARG);
  LONG count = 0;
  QZ_RETURN_IF_FAILED(Value->get_Count(&count));
  // An empty collection changes nothing and succeeds, even before the scheme is tested.
  if (count < 1) return S_OK;
  ATL::CComPtr<IEnumUnknown> items;
  if (FAILED(Value->QueryInterface(IID_IEnumUnknown, reinterpret_cast<void**>(&items.p))) || !items)
    return E_FAIL;
  // The enumerator may have been used before; the first item must land at index 0.
  items->Reset();
  QZ_RETURN_IF_NULL(m_scheme, E_FAIL);
  // The loop runs until the enumerator ends and does not rely on the count read above. Each colour
  // is stored as it is read, so a list of 3 sets entries 0 to 2 and leaves the others alone.
  for (int index = 0;; ++index) {
    ATL::CComPtr<IUnknown> item;
    ULONG fetched = 0;
    if (items->Next(1, &item.p, &fetched) != S_OK || fetched != 1) break;
    ATL::CComPtr<Color> color;
    // A client's enumerator may hand out a null item: it is no colour either.
    if (!item || FAILED(item->QueryInterface(IID_Color, reinterpret_cast<void**>(&color.p))) || !color) return E_FAIL;
    GRxColor value;
    QZ_RETURN_IF_FAILED(OpaqueColorToGRxColor(color, &value));
    // The table has 32 entries: later items are read, not stored.
    m_scheme->SetRecolorByIndex(index, value);
  }
  return S_OK;
}

// CQzColorSchemes.

CQzColorSchemes::CQzColorSchemes(CQzApplicationBase* application)
    : XUnknown(nullptr), XObjectSupport(this), m_application(application) {}

// The map is emptied into a local one first, so a wrapper's release that calls back finds no entry
// to remove. Each wrapper is cut off from the collection before the cache's reference goes,
// because a client's later release must not reach a destroyed owner.
CQzColorSchemes::~CQzColorSchemes() {
  std::map<FWxColorScheme*, CQzColorScheme*> leaving;
  leaving.swap(m_cache);
  for (auto& entry : leaving) {
    entry.second->DropOwner();
    entry.second->ExternalRelease();
  }
}

// Theme 1 is the light frame and any other stored value the dark one. A false result still leaves
// dark in the output when the pointer is valid.
bool CQzColorSchemes::GetApplicationFrameColor(ApplicationFrameColorTypeEnum* out) {
  if (!out) return false;
  *out = kDarkApplicationFrameColor;
  FWxColorSchemePreferences* schemes = Schemes();
  if (!schemes) return false;
  *out = schemes->GetAppColorTheme() == 1 ? kLightApplicationFrameColor : kDarkApplicationFrameColor;
  return true;
}

bool CQzColorSchemes::SetApplicationFrameColor(ApplicationFrameColorTypeEnum value) {
  ApplicationFrameColorTypeEnum current = kDarkApplicationFrameColor;
  if (!GetApplicationFrameColor(&current)) return false;
  // The current value needs no further test, as the reader only yields the two known values;
  // anything else is refused below, before a request is made.
  if (current == value) return true;
  if (value != kLightFrame && value != kDarkFrame) return false;
  return SUCCEEDED(SendColors([value](FWxColorsOptionsRequest& r) {
    r.appColorTheme = value == kLightFrame ? 1u : 0u;
    return S_OK;
  }));
}

// The pointer handed out carries no reference for the caller: the one added here belongs to the
// cache. A caller must add its own before using the wrapper, as WrapperOf does.
HRESULT CQzColorSchemes::GetOrCreateColorScheme(FWxColorScheme* scheme, CQzColorScheme** out) {
  if (!scheme || !out) return E_INVALIDARG;
  *out = nullptr;
  const auto it = m_cache.find(scheme);
  if (it != m_cache.end()) {
    QZ_RETURN_IF_NULL(it->second, E_FAIL);
    *out = it->second;
    return S_OK;
  }
  // The slot is taken before the object is created, so a failing insertion cannot strand a new
  // wrapper. If creation fails the slot is erased again, as a null entry would make each later
  // lookup fail.
  const auto [slot, inserted] = m_cache.try_emplace(scheme, nullptr);
  if (!inserted) return E_FAIL;
  CQzColorScheme* made = new (std::nothrow) CQzColorScheme(scheme, this);
  if (!made) {
    m_cache.erase(slot);
    return E_OUTOFMEMORY;
  }
  made->ExternalAddRef();
  slot->second = made;
  *out = made;
  return S_OK;
}

void CQzColorSchemes::RemoveColorScheme(CQzColorScheme* wrapper) {
  const auto it = m_cache.find(wrapper->Scheme());
  // The entry must be this very wrapper; otherwise the cache holds no reference to it and nothing
  // may be released.
  if (it == m_cache.end() || it->second != wrapper) return;
  // Erased before the release, so no lookup can find a wrapper that is about to be destroyed.
  m_cache.erase(it);
  wrapper->ExternalRelease();
}

namespace {
// The wrapper of a scheme queried for ColorScheme, a temporary reference held around the query.
HRESULT WrapperOf(CQzColorSchemes& schemes, FWxColorScheme* scheme, ColorScheme** out) {
  CQzColorScheme* wrapper = nullptr;
  QZ_RETURN_IF_FAILED(schemes.GetOrCreateColorScheme(scheme, &wrapper));
  // With this reference the count goes above the cache's own, so the wrapper cannot leave the
  // cache during the query. On success the queried reference stays with the caller after the
  // temporary one is dropped.
  wrapper->ExternalAddRef();
  const HRESULT hr = wrapper->ExternalQueryInterface(IID_ColorScheme, reinterpret_cast<void**>(out));
  wrapper->ExternalRelease();
  return hr;
}
}  // namespace

HRESULT CQzColorSchemes::GetActiveColorScheme(ColorScheme** out) {
  QZ_CHECK_OUT(out);
  FWxColorSchemePreferences* schemes = Schemes();
  FWxColorScheme* current = schemes ? schemes->GetCurrentScheme() : nullptr;
  // Covers both a missing store and a store with no current scheme.
  QZ_RETURN_IF_NULL(current, E_FAIL);
  return WrapperOf(*this, current, out);
}

HRESULT CQzColorSchemes::InternalQueryInterface(REFIID riid, void** ppv) {
  ColorSchemes* dispatch = this;
  _IQzObjectSupport* support = this;
  return QzFindFace(riid, ppv,
                    {{&IID_ColorSchemes, dispatch}, {&IID_IDispatch, dispatch}, {&IID__IQzObjectSupport, support}});
}

ULONG CQzColorSchemes::TypeInfoId() {
  static ULONG cache = 0xFFFFFFFFu;
  return ApiTypeInfoId(IID_ColorSchemes, cache);
}

HRESULT CQzColorSchemes::get_Application(IDispatch** Result) { return ParentForm2(m_application, Result); }

HRESULT CQzColorSchemes::get_Count(LONG* Result) {
  // With no store the list is empty and the answer is 0 with S_OK, not an error.
  QZ_RETURN_IF_NULL(Result, E_INVALIDARG);
  *Result = static_cast<LONG>(ColorSchemeList().size());
  return S_OK;
}

HRESULT CQzColorSchemes::get_Item(VARIANT Index, ColorScheme** Result) {
  QZ_CHECK_OUT(Result);
  // The copied list lacks the hidden scheme, so neither a number nor a name can reach it. The
  // checked position refers to this shortened list: position 0 is entry 1 of the framework's list.
  const std::vector<FWxColorScheme*> list = ColorSchemeList();
  QzItemKey key;
  QZ_RETURN_IF_FAILED(QzItemIndex(Index, list.size(), &key));
  FWxColorScheme* found = nullptr;
  if (key.byName) {
    for (FWxColorScheme* scheme : list)
      if (scheme->GetSchemeName() == key.name) {
        found = scheme;
        break;
      }
    // An unknown name is the caller's mistake, hence E_INVALIDARG and not E_FAIL.
    QZ_RETURN_IF_NULL(found, E_INVALIDARG);
  } else {
    found = list[key.position];
  }
  return WrapperOf(*this, found, Result);
}

HRESULT CQzColorSchemes::get_Type(ObjectTypeEnum* Result) {
  QZ_RETURN_IF_NULL(Result, E_INVALIDARG);
  *Result = kColorSchemesObject;
  return S_OK;
}

HRESULT CQzColorSchemes::get__NewEnum(IUnknown** Result) {
  QZ_CHECK_OUT(Result);
  std::vector<VARIANT> items;
  HRESULT hr = S_OK;
  for (FWxColorScheme* scheme : ColorSchemeList()) {
    VARIANT item;
    VariantInit(&item);
    ColorScheme* wrapper = nullptr;
    hr = WrapperOf(*this, scheme, &wrapper);
    if (FAILED(hr)) break;
    item.vt = VT_DISPATCH;
    // The reference from WrapperOf passes to the VARIANT without another AddRef; clearing the
    // VARIANT gives it back.
    item.pdispVal = wrapper;
    items.push_back(item);
  }
  if (SUCCEEDED(hr)) hr = NewEnumVariant(std::move(items), IID_IUnknown, reinterpret_cast<void**>(Result));
  // Releases whatever is still in the vector, such as the wrappers gathered before one of them
  // failed.
  for (VARIANT& item : items) VariantClear(&item);
  return hr;
}

HRESULT CQzColorSchemes::get_BackgroundType(BackgroundTypeEnum* Result) {
  // Two stored flags make three public types. The gradient flag is tested first, so with both set
  // the answer is gradient.
  QZ_RETURN_IF_NULL(Result, E_INVALIDARG);
  FWxColorSchemePreferences* schemes = Schemes();
  QZ_RETURN_IF_NULL(schemes, E_FAIL);
  *Result = schemes->GetUseGradient()              ? kGradientBackgroundType
            : schemes->GetUseBackgroundTexturePath() ? kImageBackgroundType
                                                     : kOneColorBackgroundType;
  return S_OK;
}

HRESULT CQzColorSchemes::put_BackgroundType(BackgroundTypeEnum Value) {
  BackgroundTypeEnum current = kOneColorBackgroundType;
  QZ_RETURN_IF_FAILED(get_BackgroundType(&current));
  // An unchanged type succeeds before the owner test, which guards real changes only.
  if (current == Value) return S_OK;
  QZ_RETURN_IF_FAILED(OwnerTest(m_application));
  return SendColors([Value](FWxColorsOptionsRequest& r) {
    // Each case writes both flags. Setting only the texture flag for an image would leave an old
    // gradient flag set, and the getter would go on answering gradient. An unknown type fails here
    // and the request is not sent.
    switch (static_cast<LONG>(Value)) {
      case kOneColor: r.useGradient = false; r.useBackgroundTexturePath = false; return S_OK;
      case kGradient: r.useGradient = true; r.useBackgroundTexturePath = false; return S_OK;
      case kImage: r.useGradient = false; r.useBackgroundTexturePath = true; return S_OK;
      default: return E_FAIL;
    }
  });
}

HRESULT CQzColorSchemes::get_ApplicationFrameColor(ApplicationFrameColorTypeEnum* Result) {
  QZ_RETURN_IF_NULL(Result, E_INVALIDARG);
  *Result = kDarkApplicationFrameColor;
  return GetApplicationFrameColor(Result) ? S_OK : E_FAIL;
}

HRESULT CQzColorSchemes::put_ApplicationFrameColor(ApplicationFrameColorTypeEnum Value) {
  return SetApplicationFrameColor(Value) ? S_OK : E_FAIL;
}

HRESULT CQzColorSchemes::get_IconColorTheme(IconColorThemeEnum* Result) {
  QZ_RETURN_IF_NULL(Result, E_INVALIDARG);
  *Result = kDefaultIconColorTheme;
  FWxPreferences* store = Store();
  // The default set before this line is what a caller finds if there is no store.
  QZ_RETURN_IF_NULL(store, E_FAIL);
  *Result = store->GetUIPreferences().GetIconColorTheme() == 0 ? kDefaultIconColorTheme : kAlternateIconColorTheme;
  return S_OK;
}

HRESULT CQzColorSchemes::put_IconColorTheme(IconColorThemeEnum Value) {
  IconColorThemeEnum current = kDefaultIconColorTheme;
  QZ_RETURN_IF_FAILED(get_IconColorTheme(&current));
  if (current == Value) return S_OK;
  FWxColorSchemePreferences* schemes = Schemes();
  QZ_RETURN_IF_NULL(schemes, E_FAIL);
  // Under frame theme 0, the dark one, the alternate icons are accepted without effect: the caller
  // gets S_OK and the icon theme keeps its value.
  if (schemes->GetAppColorTheme() == 0 && Value == kAlternateIcons) return S_OK;
  QZ_RETURN_IF_FAILED(OwnerTest(m_application));
  return SendColors([Value](FWxColorsOptionsRequest& r) {
    if (Value == kDefaultIcons) {
      r.iconColorTheme = 0u;
    } else if (Value == kAlternateIcons) {
      r.iconColorTheme = 1u;
    } else {
      return E_FAIL;
    }
    return S_OK;
  });
}

HRESULT CQzColorSchemes::get_ConstantThemeSetting(ConstantThemeSettingEnum* Result) {
  QZ_RETURN_IF_NULL(Result, E_INVALIDARG);
  *Result = kConstantThemeSetting;
  return S_OK;
}

HRESULT CQzColorSchemes::put_ConstantThemeSetting(ConstantThemeSettingEnum Value) {
  ConstantThemeSettingEnum current = kConstantThemeSetting;
  QZ_RETURN_IF_FAILED(get_ConstantThemeSetting(&current));
  // The setting has a single value; putting it back succeeds and any other is refused.
  return Value == current ? S_OK : E_FAIL;
}

HRESULT CQzColorSchemes::get_EnableEnhancedHighlighting(VARIANT_BOOL* Result) {
  return QzOptions::GetEnableEnhancedHighlighting(Result);
}

HRESULT CQzColorSchemes::put_EnableEnhancedHighlighting(VARIANT_BOOL Value) {
  FWxPreferences* store = Store();
  QZ_RETURN_IF_NULL(store, E_FAIL);
  // Compared with the store directly, then sent in a general request that carries this flag alone.
  if (store->selection.GetEnableEnhancedHighlighting() == Truth(Value)) return S_OK;
  QZ_RETURN_IF_FAILED(OwnerTest(m_application));
  return SendHighlighting(&FWxGeneralOptionsRequest::enableEnhancedHighlighting, Truth(Value));
}

HRESULT CQzColorSchemes::get_EnablePrehighlight(VARIANT_BOOL* Result) {
  return QzOptions::GetEnablePrehighlight(Result);
}

HRESULT CQzColorSchemes::put_EnablePrehighlight(VARIANT_BOOL Value) {
  VARIANT_BOOL current = VARIANT_FALSE;
  QZ_RETURN_IF_FAILED(get_EnablePrehighlight(&current));
  if (Truth(current) == Truth(Value)) return S_OK;
  QZ_RETURN_IF_FAILED(OwnerTest(m_application));
  return SendHighlighting(&FWxGeneralOptionsRequest::enablePrehighlight, Truth(Value));
}

HRESULT CQzColorSchemes::get_HighlightHiddenFaces(VARIANT_BOOL* Result) {
  return ReadSelection(&FWxSelectionPreferences::GetHighlightHiddenFaces, Result);
}

HRESULT CQzColorSchemes::put_HighlightHiddenFaces(VARIANT_BOOL Value) {
  FWxPreferences* store = Store();
  QZ_RETURN_IF_NULL(store, E_FAIL);
  // Hidden faces can be switched on only while enhanced highlighting is on. This comes before the
  // equality test, so putting true fails without enhanced highlighting even if the flag is already
  // set; putting false is possible either way.
  if (!store->selection.GetEnableEnhancedHighlighting() && Truth(Value)) return E_FAIL;
  if (store->selection.GetHighlightHiddenFaces() == Truth(Value)) return S_OK;
  QZ_RETURN_IF_FAILED(OwnerTest(m_application));
  return SendHighlighting(&FWxGeneralOptionsRequest::highlightHiddenFaces, Truth(Value));
}

HRESULT CQzColorSchemes::GetThumbnailBackground(VARIANT_BOOL* Fixed, BSTR* SchemeName,
                                                BackgroundTypeEnum* BackgroundType) {
  if (!Fixed || !SchemeName || !BackgroundType) return E_INVALIDARG;
  *Fixed = VARIANT_FALSE;
  *SchemeName = nullptr;
  *BackgroundType = kOneColorBackgroundType;
  FWxColorSchemePreferences* schemes = Schemes();
  QZ_RETURN_IF_NULL(schemes, E_FAIL);
  *Fixed = schemes->GetThumbnailFixedBackground() ? VARIANT_TRUE : VARIANT_FALSE;
  const std::vector<FWxColorScheme*>& list = schemes->GetColorSchemes();
  // An index into the full list, which may therefore name the hidden scheme. An index past the end
  // gives an empty name instead of an error.
  const uint32_t index = schemes->GetThumbnailBackgroundScheme();
  QZ_RETURN_IF_FAILED(AnswerString(index < list.size() ? list[index]->GetSchemeName() : std::wstring(), SchemeName));
  // Stored 1 is gradient and 2 is image; 0 and unknown numbers are answered as one colour,
  // matching the numbers SetThumbnailBackground writes.
  switch (schemes->GetThumbnailBackgroundType()) {
    case 1: *BackgroundType = kGradientBackgroundType; break;
    case 2: *BackgroundType = kImageBackgroundType; break;
    default: *BackgroundType = kOneColorBackgroundType; break;
  }
  return S_OK;
}

// Both optional arguments are handled inside the change step, so a bad scheme name or type stops
// the whole request and the Fixed flag is not changed either. The final argument of SendColors
// leaves out the user interface's notice.
HRESULT CQzColorSchemes::SetThumbnailBackground(VARIANT_BOOL Fixed, VARIANT SchemeName, VARIANT BackgroundType) {
  QZ_RETURN_IF_FAILED(OwnerTest(m_application));
  return SendColors(
      [&](FWxColorsOptionsRequest& r) -> HRESULT {
        r.thumbnailFixedBackground = Truth(Fixed);
        // When the background is not fixed, the other arguments are not looked at; the scheme and
        // type go out as the snapshot read them.
        if (!Truth(Fixed)) return S_OK;
        if (const VARIANT* scheme = GivenArgument(SchemeName)) {
          VARIANT text;
          VariantInit(&text);
          // A number is accepted as a name after conversion, so 5 looks for a scheme called "5". A
          // value that cannot become a string is passed over, and the stored scheme stays.
          if (SUCCEEDED(VariantChangeType(&text, const_cast<VARIANT*>(scheme), 0, VT_BSTR))) {
            const std::wstring name = text.bstrVal ? std::wstring(text.bstrVal, SysStringLen(text.bstrVal)) : L"";
            VariantClear(&text);
            QZ_RETURN_IF_FAILED(StoreTest());
            const long index = FullListIndex(name);
            // The search covers the full list, so the hidden scheme can be chosen here by its
            // name.
            if (index < 0) return E_INVALIDARG;
            r.thumbnailBackgroundScheme = static_cast<uint32_t>(index);
          }
        }
        if (const VARIANT* type = GivenArgument(BackgroundType)) {
          VARIANT number;
          VariantInit(&number);
          // Text such as "2" converts to a number too. A value that cannot be converted leaves the
          // stored type, whereas a number outside the three types is an error.
          if (SUCCEEDED(VariantChangeType(&number, const_cast<VARIANT*>(type), 0, VT_I4))) {
            switch (number.lVal) {
              case kOneColor: r.thumbnailBackgroundType = 0u; break;
              case kGradient: r.thumbnailBackgroundType = 1u; break;
              case kImage: r.thumbnailBackgroundType = 2u; break;
              default: return E_INVALIDARG;
            }
          }
        }
        return S_OK;
      },
      false);
}

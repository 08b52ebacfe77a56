// The browser's global image list, its theme images and the add-ins' icon maps.
#include "brxglobalmanager.h"

#include <qzcontrol.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>

#include "ucxbrowserutil.h"

namespace {

constexpr UINT kListFlags = ILC_COLOR32 | ILC_MASK;

// A function-local static, so it is ready even when used during static initialisation. A null
// source means the light theme.
std::atomic<bool (*)()>& ThemeSource() {
  static std::atomic<bool (*)()> source{nullptr};
  return source;
}

// A state icon's picture: a square of a colour of its own with a dark border, so that each id
// shows (and compares) differently.
HBITMAP StateIconBitmap(int iconId) {
  constexpr int n = BRxGlobalManager::kImageSize;
  std::array<uint32_t, n * n> pixels{};
  // Multiplying by an odd number keeps the low 24 bits different for small ids: id 1 gives fill
  // 0xFF3779B1 and id 2 gives 0xFF6EF362.
  const uint32_t seed = static_cast<uint32_t>(iconId) * 2654435761u;
  const uint32_t fill = 0xFF000000u | (seed & 0x00FFFFFFu);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x)
      pixels[static_cast<size_t>(y * n + x)] = (x == 0 || y == 0 || x == n - 1 || y == n - 1) ? 0xFF202020u : fill;
  return CreateBitmap(n, n, 1, 32, pixels.data());
}

void ResetGlobalImages() { BRxGlobalManager::Singleton().Reset(); }

#ifndef _WIN32
// The list exists from the library's start, as the browser's does, so its handles are not taken
// for a test's leak (a Windows DLL makes it on first use instead, outside its loader lock).
const bool g_madeAtStart = (BRxGlobalManager::Singleton(), QzControl::AddStateReset(ResetGlobalImages), true);
#else
const bool g_resetRegistered = (QzControl::AddStateReset(ResetGlobalImages), true);
#endif

}  // namespace

int BRxExternalImages::ResourceIdToIconIndex(const std::wstring& id) const {
  auto it = m_indexes.find(id);
  return it == m_indexes.end() ? -1 : it->second;
}

// Never deleted, so the lists outlive static destructors. The constructor must not reach
// Singleton() again, since re-entering this initialisation is undefined.
BRxGlobalManager& BRxGlobalManager::Singleton() {
  static BRxGlobalManager* manager = new BRxGlobalManager;
  return *manager;
}

BRxGlobalManager::BRxGlobalManager() {
  m_shown = ImageList_Create(kImageSize, kImageSize, kListFlags, 32, 32);
  m_light = ImageList_Create(kImageSize, kImageSize, kListFlags, 32, 32);
  m_dark = ImageList_Create(kImageSize, kImageSize, kListFlags, 32, 32);
  // Must follow the creation of all three lists, because AddTalmarisImage returns -1 while one is
  // missing.
  AddStateIcons();
}

void BRxGlobalManager::SetThemeSource(bool (*isLightTheme)()) { ThemeSource() = isLightTheme; }

bool BRxGlobalManager::IsLightTheme() {
  bool (*source)() = ThemeSource();
  return source ? source() : true;
}

// The order matters: AddStateIcons requires each id to equal its position in this vector.
const std::vector<int>& BRxGlobalManager::StateIconIds() {
  static const std::vector<int> ids = {
      UCxBrowserUtil::WarningIcon(),
      UCxBrowserUtil::ErrorIcon(),
      UCxBrowserUtil::ActivePositionalVariationStateIcon(),
      UCxBrowserUtil::UnresolvedIcon(),
      UCxBrowserUtil::UpdateRequiredIcon(),
      UCxBrowserUtil::StretchyIcon(),
      UCxBrowserUtil::StretchyWarningIcon(),
      UCxBrowserUtil::StretchyErrorIcon(),
      UCxBrowserUtil::ContactSetIcon(),
      UCxBrowserUtil::SickActivePositionalVariationStateIcon(),
      UCxBrowserUtil::IndependentAdaptivityStateIcon(),
      UCxBrowserUtil::RefdDocNeedsUpdateIcon(),
      UCxBrowserUtil::CyclicIcon(),
      UCxBrowserUtil::ExcludeIcon(),
      UCxBrowserUtil::ATActiveInVisibleIcon(),
      UCxBrowserUtil::GreenCheckIcon(),
  };
  return ids;
}

void BRxGlobalManager::AddStateIcons() {
  m_stateIconCount = 0;
  for (int id : StateIconIds()) {
    HBITMAP bitmap = StateIconBitmap(id);
    const int index = AddTalmarisImage(bitmap, nullptr, bitmap, nullptr, nullptr, nullptr);
    // The image lists hold their own copy, so the bitmap can go at once.
    if (bitmap) DeleteObject(bitmap);
    // A state icon's id is its index: one that failed leaves the rest unmapped.
    if (index != m_stateIconCount || index != id) break;
    ++m_stateIconCount;
  }
}

// Ids map to themselves below the count of icons that loaded. If loading stopped at id 5, ids 0 to
// 4 work and 5 onwards give -1.
int BRxGlobalManager::StateIconIndex(int iconId) const {
  return iconId >= 0 && iconId < m_stateIconCount ? iconId : -1;
}

int BRxGlobalManager::GetImageCount() const { return ImageList_GetImageCount(m_light); }

// Goes through an icon so that the picture and its mask move together. GetIconInfo creates both
// bitmaps for the caller, so they are deleted here along with the icon.
bool BRxGlobalManager::CopyEntry(HIMAGELIST from, HIMAGELIST to, int index) const {
  HICON icon = ImageList_GetIcon(from, index, ILD_NORMAL);
  if (!icon) return false;
  ICONINFO info{};
  bool ok = false;
  if (GetIconInfo(icon, &info)) {
    ok = info.hbmColor && ImageList_Replace(to, index, info.hbmColor, info.hbmMask);
    if (info.hbmColor) DeleteObject(info.hbmColor);
    if (info.hbmMask) DeleteObject(info.hbmMask);
  }
  DestroyIcon(icon);
  return ok;
}

// Overwrites the entries of m_shown instead of switching lists, so a handle obtained from
// GetImageList stays valid across theme changes.
void BRxGlobalManager::ShowTheme(bool light) {
  const int count = GetImageCount();
  for (int i = 0; i < count; ++i) CopyEntry(light ? m_light : m_dark, m_shown, i);
  m_showsLight = light;
}

// A theme change is noticed only here: the shown list is recopied when the current theme differs
// from the one it holds.
HIMAGELIST BRxGlobalManager::GetImageList() {
  const bool light = IsLightTheme();
  if (light != m_showsLight) ShowTheme(light);
  return m_shown;
}

// Each theme falls back to its second bitmap, and dark then to the light bitmap with the light
// mask. Given only light A and mask M, both themes store A with M. A dark bitmap alone is refused
// with -1.
int BRxGlobalManager::AddTalmarisImage(HBITMAP light, HBITMAP lightSecond, HBITMAP dark, HBITMAP darkSecond,
                                       HBITMAP lightMask, HBITMAP darkMask) {
  if (!light) light = lightSecond;
  if (!dark) dark = darkSecond;
  if (!dark) {
    dark = light;
    darkMask = lightMask;
  }
  if (!light || !m_shown || !m_light || !m_dark) return -1;
  const int index = ImageList_GetImageCount(m_light);
  // One index must address the same picture in all three lists, so nothing is added once their
  // lengths differ.
  if (ImageList_GetImageCount(m_dark) != index || ImageList_GetImageCount(m_shown) != index) return -1;
  if (ImageList_Add(m_light, light, lightMask) != index) return -1;
  const bool showLight = m_showsLight;
  if (ImageList_Add(m_dark, dark, darkMask) != index ||
      ImageList_Add(m_shown, showLight ? light : dark, showLight ? lightMask : darkMask) != index) {
    // All three lists keep one length.
    while (ImageList_GetImageCount(m_light) > index) ImageList_Remove(m_light, index);
    while (ImageList_GetImageCount(m_dark) > index) ImageList_Remove(m_dark, index);
    while (ImageList_GetImageCount(m_shown) > index) ImageList_Remove(m_shown, index);
    return -1;
  }
  return index;
}

// Changes one theme's list, and the shown list only if it currently displays that theme. The other
// theme's picture is untouched, and a failed update of the shown list is not reported.
bool BRxGlobalManager::ReplaceTalmarisImage(int index, HBITMAP bitmap, HBITMAP second, bool light) {
  if (!bitmap) bitmap = second;
  if (!bitmap || index < 0 || index >= GetImageCount()) return false;
  if (!ImageList_Replace(light ? m_light : m_dark, index, bitmap, nullptr)) return false;
  if (light == m_showsLight) ImageList_Replace(m_shown, index, bitmap, nullptr);
  return true;
}

// The caller owns the returned icon and must destroy it.
HICON BRxGlobalManager::GetThemeIcon(int index, bool light) const {
  return ImageList_GetIcon(light ? m_light : m_dark, index, ILD_NORMAL);
}

// The manager keeps ownership; the pointer is good until the map is replaced, removed or cleared
// by Reset.
BRxExternalImages* BRxGlobalManager::GetIconMap(const std::wstring& name) const {
  auto it = m_iconMaps.find(name);
  return it == m_iconMaps.end() ? nullptr : it->second.get();
}

void BRxGlobalManager::SetIconMap(const std::wstring& name, std::unique_ptr<BRxExternalImages> map) {
  if (!map) {
    m_iconMaps.erase(name);
    return;
  }
  m_iconMaps[name] = std::move(map);
}

void BRxGlobalManager::Reset() {
  m_iconMaps.clear();
  // Removing at the same position works because later entries shift down. The state icons at the
  // front keep their indexes, while indexes given out after them stop being valid.
  for (HIMAGELIST list : {m_shown, m_light, m_dark})
    while (ImageList_GetImageCount(list) > m_stateIconCount) ImageList_Remove(list, m_stateIconCount);
  ShowTheme(true);
}

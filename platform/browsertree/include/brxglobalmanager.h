// The browser's process-wide images: one 16 by 16 image list that every browser entry's icon index
// points into, holding each index's image for the light and for the dark theme and showing the
// current theme's; the add-ins' icon maps (image id -> index) by name; the state icons of the
// browser-objects library, made at start.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

// An add-in's icon map: its image ids and the indexes of their images in the global list.
class BRxExternalImages {
 public:
  explicit BRxExternalImages(std::wstring name) : m_name(std::move(name)) {}

  const std::wstring& Name() const { return m_name; }
  // The id now names that index (an id mapped before takes the new one).
  void MapIndexToResourceId(const std::wstring& id, int index) { m_indexes[id] = index; }
  // The id's index; -1 for an id the map does not know.
  int ResourceIdToIconIndex(const std::wstring& id) const;
  size_t Count() const { return m_indexes.size(); }
  const std::map<std::wstring, int>& Indexes() const { return m_indexes; }

 private:
  std::wstring m_name;
  std::map<std::wstring, int> m_indexes;
};

class BRxGlobalManager {
 public:
  static constexpr int kImageSize = 16;

  // Made with the library (the state icons' images are its first entries).
  static BRxGlobalManager& Singleton();
  BRxGlobalManager(const BRxGlobalManager&) = delete;
  BRxGlobalManager& operator=(const BRxGlobalManager&) = delete;

  // The framework tells the library how to read the application's colour theme; light without it.
  static void SetThemeSource(bool (*isLightTheme)());
  static bool IsLightTheme();

  // The process image list, showing every index's image of the current theme. The list belongs to
  // the manager: callers take icons from it (ImageList_GetIcon) and never destroy it.
  HIMAGELIST GetImageList();
  int GetImageCount() const;

  // A new index with an image for each theme; the bitmaps stay the caller's (the lists copy them).
  // A null image takes its second image; a null mask makes the image opaque. -1 when the light
  // image is missing or a list refuses it (nothing is added then).
  int AddTalmarisImage(HBITMAP light, HBITMAP lightSecond, HBITMAP dark, HBITMAP darkSecond, HBITMAP lightMask,
                       HBITMAP darkMask);
  // The image of an index for one theme (second: stands in for a null bitmap); the other theme's
  // image is kept. False for an index outside the list or no bitmap.
  bool ReplaceTalmarisImage(int index, HBITMAP bitmap, HBITMAP second, bool light);
  // A new icon of an index's image for one theme (the caller destroys it); null outside the list.
  HICON GetThemeIcon(int index, bool light) const;

  // The icon map of a name; null when none is registered.
  BRxExternalImages* GetIconMap(const std::wstring& name) const;
  // Registers the map under the name, replacing one registered before.
  void SetIconMap(const std::wstring& name, std::unique_ptr<BRxExternalImages> map);

  // The global index of a browser state icon id (UCxBrowserUtil: the id itself); -1 for another id.
  int StateIconIndex(int iconId) const;
  // The sixteen state icon ids in order.
  static const std::vector<int>& StateIconIds();

  // Back to the process's start: the state icons only, no icon maps (tests' state reset).
  void Reset();

 private:
  BRxGlobalManager();  // never destroyed: entries may point into the list until the process ends
  void AddStateIcons();
  void ShowTheme(bool light);
  bool CopyEntry(HIMAGELIST from, HIMAGELIST to, int index) const;

  HIMAGELIST m_shown = nullptr;
  HIMAGELIST m_light = nullptr;
  HIMAGELIST m_dark = nullptr;
  bool m_showsLight = true;
  int m_stateIconCount = 0;
  std::map<std::wstring, std::unique_ptr<BRxExternalImages>> m_iconMaps;
};

// The browser's global images: the state icons at start, images per theme with the current theme's
// shown, icon maps by name, the reset back to the start; GDI objects stay balanced.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <set>
#include <vector>

#include "brxglobalmanager.h"
#include "fwxcolorschemes.h"
#include "fwxpreferences.h"
#include "qzcontrol.h"
#include "sharedbitmaphandle.h"
#include "ucxbrowserutil.h"

namespace {

// Pure colours, so that one pixel is enough to tell which image is shown.
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);
constexpr COLORREF kGreen = RGB(0, 255, 0);

// Makes a 16 by 16 bitmap of 32 bits filled with one colour. The caller owns it and has to delete
// it, for which the tests use SharedBitmapHandle.
HBITMAP Solid(COLORREF color) {
  HBITMAP bitmap = CreateBitmap(16, 16, 1, 32, nullptr);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, bitmap);
  HBRUSH brush = CreateSolidBrush(color);
  const RECT all = {0, 0, 16, 16};
  FillRect(dc, &all, brush);
  DeleteObject(brush);
  // Put back before the bitmap is handed out, since a bitmap can be selected into only one device
  // context at a time.
  SelectObject(dc, old);
  DeleteDC(dc);
  return bitmap;
}

// The centre pixel of an icon's colour image; CLR_INVALID without an icon. Destroys the icon.
COLORREF Centre(HICON icon) {
  if (!icon) return CLR_INVALID;
  ICONINFO info{};
  COLORREF c = CLR_INVALID;
  // GetIconInfo makes new colour and mask bitmaps, and both have to be deleted here or the
  // fixture's count of GDI objects would not balance.
  if (GetIconInfo(icon, &info)) {
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, info.hbmColor);
    c = GetPixel(dc, 8, 8);
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
  }
  DestroyIcon(icon);
  return c;
}

// ImageList_GetIcon makes a new icon on each call, which Centre destroys. The list is fetched anew
// each time, so a change of theme in between shows.
COLORREF Shown(int index) {
  return Centre(ImageList_GetIcon(BRxGlobalManager::Singleton().GetImageList(), index, ILD_NORMAL));
}

// In these tests 1 is the light theme and 0 the dark one.
void SetTheme(uint32_t theme) { FWxPreferences::Store().GetColorSchemePreferences().appColorTheme = theme; }

// The manager is a singleton, so images, maps and theme would carry over from test to test.
// TearDown puts the theme and the manager back and then compares the GDI count with the one from
// SetUp.
class GlobalImagesTest : public ::testing::Test {
 protected:
  void SetUp() override { gdi_ = QzControl::Live("win.gdi"); }
  void TearDown() override {
    SetTheme(1);
    BRxGlobalManager::Singleton().Reset();
    EXPECT_EQ(QzControl::Live("win.gdi"), gdi_) << "GDI objects left behind";
  }
  BRxGlobalManager& manager = BRxGlobalManager::Singleton();

 private:
  int64_t gdi_ = 0;
};

TEST_F(GlobalImagesTest, TheSixteenStateIconsAreTheFirstImagesEachItsOwn) {
  const std::vector<int>& ids = BRxGlobalManager::StateIconIds();
  ASSERT_EQ(ids.size(), 16u);
  EXPECT_EQ(ids.front(), UCxBrowserUtil::WarningIcon());
  EXPECT_EQ(ids.back(), UCxBrowserUtil::GreenCheckIcon());
  std::set<COLORREF> colours;
  for (size_t i = 0; i < ids.size(); ++i) {
    SCOPED_TRACE(ids[i]);
    // The position in the id list is also the image index, so the two must not be reordered apart.
    EXPECT_EQ(manager.StateIconIndex(ids[i]), static_cast<int>(i));
    const COLORREF c = Shown(static_cast<int>(i));
    EXPECT_NE(c, CLR_INVALID);
    // A set keeps equal colours once, so its size reaches 16 only if no two icons look the same.
    colours.insert(c);
  }
  EXPECT_EQ(colours.size(), 16u) << "every state shows differently";
  EXPECT_EQ(manager.StateIconIndex(46852), -1);
  EXPECT_EQ(manager.GetImageCount(), 16);
}

TEST_F(GlobalImagesTest, TheListShowsTheCurrentThemesImageAndKeepsTheOther) {
  SharedBitmapHandle red(Solid(kRed)), blue(Solid(kBlue)), green(Solid(kGreen));
  const int index = manager.AddTalmarisImage(red.Get(), nullptr, blue.Get(), nullptr, nullptr, nullptr);
  ASSERT_EQ(index, 16);
  EXPECT_EQ(Shown(index), kRed) << "light by default";
  SetTheme(0);
  // Nothing but the preference was changed; the list has to follow it without the manager being
  // told.
  EXPECT_EQ(Shown(index), kBlue);
  EXPECT_EQ(Centre(manager.GetThemeIcon(index, true)), kRed) << "the light image is kept";
  // Replacing the light image while dark shows changes nothing on the screen.
  EXPECT_TRUE(manager.ReplaceTalmarisImage(index, green.Get(), nullptr, true));
  EXPECT_EQ(Shown(index), kBlue);
  SetTheme(1);
  EXPECT_EQ(Shown(index), kGreen);
  EXPECT_EQ(Centre(manager.GetThemeIcon(index, false)), kBlue);
  EXPECT_EQ(Shown(0), Centre(manager.GetThemeIcon(0, false))) << "state icons look alike in both themes";
  // A light image alone serves both themes; the second image stands in for a missing first.
  EXPECT_EQ(manager.AddTalmarisImage(nullptr, green.Get(), nullptr, nullptr, nullptr, nullptr), 17);
  EXPECT_EQ(Centre(manager.GetThemeIcon(17, false)), kGreen);
  EXPECT_EQ(manager.AddTalmarisImage(nullptr, nullptr, red.Get(), nullptr, nullptr, nullptr), -1)
      << "no light image";
  // 16 state icons and two added images; the refused add took no index, so 0 to 17 are valid and
  // 18 is not.
  EXPECT_EQ(manager.GetImageCount(), 18);
  EXPECT_FALSE(manager.ReplaceTalmarisImage(18, red.Get(), nullptr, true)) << "outside the list";
  EXPECT_FALSE(manager.ReplaceTalmarisImage(-1, red.Get(), nullptr, false));
  EXPECT_FALSE(manager.ReplaceTalmarisImage(index, nullptr, nullptr, false));
  EXPECT_EQ(Centre(manager.GetThemeIcon(index, false)), kBlue) << "a refused replace changes nothing";
}

TEST_F(GlobalImagesTest, IconMapsByNameAndTheResetBackToTheStart) {
  EXPECT_EQ(manager.GetIconMap(L"AddIn"), nullptr);
  auto map = std::make_unique<BRxExternalImages>(L"AddIn");
  map->MapIndexToResourceId(L"Gear", 3);
  map->MapIndexToResourceId(L"Gear", 5);
  EXPECT_EQ(map->ResourceIdToIconIndex(L"Gear"), 5) << "the id names its latest index";
  EXPECT_EQ(map->ResourceIdToIconIndex(L"gear"), -1) << "ids are exact";
  // The manager owns the map from here on, and the local pointer is empty.
  manager.SetIconMap(L"AddIn", std::move(map));
  ASSERT_NE(manager.GetIconMap(L"AddIn"), nullptr);
  EXPECT_EQ(manager.GetIconMap(L"AddIn")->Name(), L"AddIn");
  EXPECT_EQ(manager.GetIconMap(L"addin"), nullptr);
  manager.SetIconMap(L"AddIn", std::make_unique<BRxExternalImages>(L"AddIn"));
  EXPECT_EQ(manager.GetIconMap(L"AddIn")->Count(), 0u) << "a second map replaces the first";
  SharedBitmapHandle red(Solid(kRed));
  manager.AddTalmarisImage(red.Get(), nullptr, red.Get(), nullptr, nullptr, nullptr);
  // Has the list fetched under the dark theme, so that the reset starts from a list already in use
  // and not from a fresh one.
  SetTheme(0);
  manager.GetImageList();
  manager.Reset();
  EXPECT_EQ(manager.GetIconMap(L"AddIn"), nullptr);
  EXPECT_EQ(manager.GetImageCount(), 16);
  // Asks the image list itself as well, since the manager's own count could be right while the
  // list kept old images.
  EXPECT_EQ(ImageList_GetImageCount(manager.GetImageList()), 16);
}

TEST(SharedBitmapHandleTest, TheLastHolderDeletesTheBitmap) {
  // Bitmaps are counted against this starting value, as other GDI objects may be alive already.
  const int64_t before = QzControl::Live("win.gdi");
  {
    SharedBitmapHandle empty;
    EXPECT_TRUE(empty.IsEmpty());
    EXPECT_EQ(empty.Get(), nullptr);
    EXPECT_TRUE(SharedBitmapHandle(nullptr).IsEmpty());
    SharedBitmapHandle first(Solid(kRed));
    EXPECT_EQ(QzControl::Live("win.gdi") - before, 1);
    SharedBitmapHandle second = first;
    EXPECT_EQ(second.Get(), first.Get());
    EXPECT_EQ(first.UseCount(), 2);
    // Gives up the hold of this handle alone; the bitmap lives on until the copy goes at the end
    // of the block.
    first.Reset();
    EXPECT_TRUE(first.IsEmpty());
    EXPECT_EQ(QzControl::Live("win.gdi") - before, 1) << "still held by the copy";
    BITMAP bm{};
    // GetObjectW returns the number of bytes it filled in, so the full size shows that the handle
    // still names a live bitmap.
    EXPECT_EQ(GetObjectW(second.Get(), sizeof bm, &bm), static_cast<int>(sizeof bm));
  }
  EXPECT_EQ(QzControl::Live("win.gdi"), before);
}

}  // namespace

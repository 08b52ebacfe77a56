// Image lists (commctrl.h): images cut from bitmaps, icons taken out, depth and masks, bad handles;
// CopyImage's LR_DEFAULTSIZE and the system colour of an index that is none.
#include <gtest/gtest.h>
#include <qzcontrol.h>
#include <windows.h>
#include <commctrl.h>

#include "gdi_fixture.h"

namespace {

using namespace QzGdiTest;

constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kGreen = RGB(0, 255, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);
constexpr COLORREF kYellow = RGB(255, 255, 0);
// White and black also serve as mask values: white marks a transparent pixel, black an opaque one.
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);

using ImageListTest = GdiTest;

// A width by height 32-bit bitmap of one colour.
HBITMAP Solid(int width, int height, COLORREF color) {
  // Without initial bits the contents are undefined, so the fill below has to cover the whole
  // bitmap.
  HBITMAP bitmap = CreateBitmap(width, height, 1, 32, nullptr);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, bitmap);
  HBRUSH brush = CreateSolidBrush(color);
  const RECT all = {0, 0, width, height};
  FillRect(dc, &all, brush);
  DeleteObject(brush);
  // The bitmap has to leave the DC before it is returned, since a bitmap can be selected into one
  // DC at a time. The caller owns it and deletes it.
  SelectObject(dc, old);
  DeleteDC(dc);
  return bitmap;
}

// The colour and mask pixels of image i (read through an icon, which is destroyed again).
struct ImagePixels {
  // Rows come first: color[12][2] is row 12, column 2.
  PixelRows color;
  PixelRows mask;
};
// Both members stay empty when there is no icon or its bitmaps cannot be read, so a caller that is
// unsure of the image checks the size before indexing.
ImagePixels Image(HIMAGELIST list, int i) {
  ImagePixels out;
  HICON icon = ImageList_GetIcon(list, i, ILD_NORMAL);
  if (!icon) return out;
  ICONINFO info{};
  if (GetIconInfo(icon, &info)) {
    out.color = Pixels(info.hbmColor);
    out.mask = Pixels(info.hbmMask);
    // GetIconInfo makes new bitmaps that belong to the caller. Left alive, they would upset the
    // tests that compare live object counts.
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
  }
  DestroyIcon(icon);
  return out;
}

TEST_F(ImageListTest, AStripBecomesImagesInOrderAndTheListCountsAsOneObject) {
  // The counts are compared as differences from this point, so objects that existed earlier do not
  // matter.
  const int64_t before = LiveGdi();
  HIMAGELIST list = ImageList_Create(16, 16, ILC_COLOR32 | ILC_MASK, 4, 4);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(LiveGdi() - before, 1);
  // Three images side by side: red, green, blue (a 48 by 16 strip made of quadrants is not needed).
  HBITMAP strip = CreateBitmap(48, 16, 1, 32, nullptr);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, strip);
  const COLORREF colors[] = {kRed, kGreen, kBlue};
  for (int k = 0; k < 3; ++k) {
    HBRUSH brush = CreateSolidBrush(colors[k]);
    // The right edge is exclusive: for k = 1 the rectangle covers columns 16 to 31.
    const RECT r = {16 * k, 0, 16 * k + 16, 16};
    FillRect(dc, &r, brush);
    DeleteObject(brush);
  }
  SelectObject(dc, old);
  DeleteDC(dc);
  // The strip is cut by the list's image width: 48 / 16 gives three images, at indexes 0 to 2, and
  // the first of them is returned. That is why the next addition answers 3.
  EXPECT_EQ(ImageList_Add(list, strip, nullptr), 0);
  HBITMAP yellow = Solid(16, 16, kYellow);
  EXPECT_EQ(ImageList_Add(list, yellow, nullptr), 3) << "the index of the first new image";
  EXPECT_EQ(ImageList_GetImageCount(list), 4);
  // The sources go before the images are read back, so the colours below can come only from the
  // list's own copy.
  DeleteObject(strip);
  DeleteObject(yellow);
  const COLORREF expected[] = {kRed, kGreen, kBlue, kYellow};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const ImagePixels image = Image(list, i);
    ASSERT_EQ(image.color.size(), 16u) << "the list keeps its copy after the bitmap is gone";
    // Two opposite corners are compared, so an image cut at the wrong column would show a
    // neighbour's colour in one of them.
    EXPECT_EQ(image.color[0][0], expected[i]);
    EXPECT_EQ(image.color[15][15], expected[i]);
    EXPECT_EQ(image.mask[8][8], kBlack) << "no mask given: opaque";
  }
  int cx = 0, cy = 0;
  EXPECT_TRUE(ImageList_GetIconSize(list, &cx, &cy));
  EXPECT_EQ(cx, 16);
  EXPECT_EQ(cy, 16);
  EXPECT_TRUE(ImageList_Destroy(list));
  // The baseline was taken before the list existed, so zero also means that the strip, the yellow
  // bitmap, the DC, the brushes and the icons made by Image are gone.
  EXPECT_EQ(LiveGdi() - before, 0);
}

TEST_F(ImageListTest, ReplaceRemoveAndTheIconTheCallerOwns) {
  // With no initial room and no growth step, the list still has to take both additions.
  HIMAGELIST list = ImageList_Create(16, 16, ILC_COLOR32, 0, 0);
  HBITMAP red = Solid(16, 16, kRed), blue = Solid(16, 16, kBlue);
  ASSERT_EQ(ImageList_Add(list, red, nullptr), 0);
  ASSERT_EQ(ImageList_Add(list, red, nullptr), 1);
  EXPECT_TRUE(ImageList_Replace(list, 1, blue, nullptr));
  EXPECT_EQ(Image(list, 0).color[3][3], kRed);
  EXPECT_EQ(Image(list, 1).color[3][3], kBlue);
  EXPECT_FALSE(ImageList_Replace(list, 2, blue, nullptr)) << "outside the list";
  EXPECT_FALSE(ImageList_Replace(list, 0, nullptr, nullptr));
  // Taken with the list and both bitmaps alive, so the difference below counts the icon alone.
  const int64_t before = LiveGdi();
  HICON icon = ImageList_GetIcon(list, 0, ILD_NORMAL);
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(LiveGdi() - before, 1) << "a new icon per call";
  EXPECT_TRUE(DestroyIcon(icon));
  EXPECT_TRUE(ImageList_Remove(list, 0));
  EXPECT_EQ(ImageList_GetImageCount(list), 1);
  EXPECT_EQ(Image(list, 0).color[3][3], kBlue) << "the later image moved down";
  // Index -1 stands for the whole list: it empties it but leaves it usable.
  EXPECT_TRUE(ImageList_Remove(list, -1));
  EXPECT_EQ(ImageList_GetImageCount(list), 0);
  EXPECT_EQ(ImageList_GetIcon(list, 0, ILD_NORMAL), nullptr);
  DeleteObject(red);
  DeleteObject(blue);
  ImageList_Destroy(list);
}

TEST_F(ImageListTest, SixteenBitListsKeepFiveBitsAChannelAndMasksMakePixelsTransparent) {
  HIMAGELIST deep = ImageList_Create(16, 16, ILC_COLOR32, 1, 1);
  HIMAGELIST shallow = ImageList_Create(16, 16, ILC_COLOR16 | ILC_MASK, 1, 1);
  // None of these channel values survives a cut to five bits, so the two depths give different
  // results.
  const COLORREF odd = RGB(13, 200, 250);
  HBITMAP image = Solid(16, 16, odd);
  // White mask pixels are transparent: the left half.
  HBITMAP mask = Quadrants(16, kWhite, kBlack, kWhite, kBlack);
  ASSERT_EQ(ImageList_Add(deep, image, nullptr), 0);
  ASSERT_EQ(ImageList_Add(shallow, image, mask), 0);
  EXPECT_EQ(Image(deep, 0).color[12][12], odd);
  // Keeps the top five bits and fills the low three with the top three bits again. 13 becomes 8,
  // 200 becomes 200 | 6 = 206, and 250 becomes 248 | 7 = 255.
  auto widen = [](int c) { return ((c >> 3) << 3) | (c >> 5); };
  const ImagePixels masked = Image(shallow, 0);
  EXPECT_EQ(masked.color[12][12], RGB(widen(13), widen(200), widen(250)));
  EXPECT_EQ(masked.color[12][2], kBlack) << "a transparent pixel keeps no colour";
  EXPECT_EQ(masked.mask[12][2], kWhite);
  EXPECT_EQ(masked.mask[12][12], kBlack);
  // Drawn, the transparent half shows what was there.
  HICON icon = ImageList_GetIcon(shallow, 0, ILD_NORMAL);
  {
    // Green is not in the image, so a green pixel after drawing is one the icon left alone. Width
    // and height 0 without DI_DEFAULTSIZE mean the icon's own size, 16 by 16.
    Canvas canvas(16, 16, kGreen);
    EXPECT_TRUE(DrawIconEx(canvas.dc, 0, 0, icon, 0, 0, 0, nullptr, DI_NORMAL));
    const PixelRows drawn = canvas.Read();
    EXPECT_EQ(drawn[4][4], kGreen);
    EXPECT_EQ(drawn[4][12], RGB(widen(13), widen(200), widen(250)));
  }
  DestroyIcon(icon);
  DeleteObject(image);
  DeleteObject(mask);
  ImageList_Destroy(deep);
  ImageList_Destroy(shallow);
}

TEST_F(ImageListTest, BadArgumentsFailWithoutHarm) {
  EXPECT_EQ(ImageList_Create(0, 16, ILC_COLOR32, 1, 1), nullptr);
  EXPECT_EQ(ImageList_Create(16, -1, ILC_COLOR32, 1, 1), nullptr);
  // The arguments of the next call are good, so its null result comes from the injected failure.
  // The creation after it succeeds, which shows that the failure applied once.
  QzControl::FailNext("ImageList_Create", 1, ERROR_NOT_ENOUGH_MEMORY);
  EXPECT_EQ(ImageList_Create(16, 16, ILC_COLOR32, 1, 1), nullptr);
  HIMAGELIST list = ImageList_Create(16, 16, ILC_COLOR32, 1, 1);
  ASSERT_NE(list, nullptr);
  HBITMAP bitmap = Solid(16, 16, kRed);
  EXPECT_EQ(ImageList_Add(list, nullptr, nullptr), -1) << "no bitmap";
  EXPECT_EQ(ImageList_Add(nullptr, bitmap, nullptr), -1) << "no list";
  // Handles of another kind are passed through casts here and below. The call has to tell the
  // kinds apart and not just test for null.
  EXPECT_EQ(ImageList_Add(reinterpret_cast<HIMAGELIST>(bitmap), bitmap, nullptr), -1) << "not a list";
  HBRUSH brush = CreateSolidBrush(kRed);
  EXPECT_EQ(ImageList_Add(list, reinterpret_cast<HBITMAP>(brush), nullptr), -1) << "not a bitmap";
  EXPECT_EQ(ImageList_Add(list, bitmap, reinterpret_cast<HBITMAP>(brush)), -1) << "a mask that is no bitmap";
  // The refused mask came with a good bitmap, so this also shows that no image is added before the
  // mask has been checked.
  EXPECT_EQ(ImageList_GetImageCount(list), 0) << "nothing was added";
  EXPECT_EQ(ImageList_GetIcon(list, -1, ILD_NORMAL), nullptr);
  EXPECT_FALSE(ImageList_Remove(list, 0));
  // The refusal must leave the list intact, because ImageList_Destroy still has to succeed on it
  // below.
  EXPECT_FALSE(DeleteObject(list)) << "an image list is destroyed as one";
  EXPECT_EQ(ImageList_GetImageCount(reinterpret_cast<HIMAGELIST>(bitmap)), 0);
  EXPECT_TRUE(ImageList_Destroy(list));
  EXPECT_FALSE(ImageList_Destroy(list)) << "once";
  DeleteObject(brush);
  DeleteObject(bitmap);
}

TEST_F(ImageListTest, CopyImageTakesDefaultSizeForABitmapAndTheNoColourIndexAnswersZero) {
  HBITMAP source = Quadrants(32, kRed, kGreen, kBlue, kYellow);
  // For icons and cursors, size 0 with this flag means the system metric size. For a bitmap it has
  // to mean the source's own size, here 32 by 32.
  HBITMAP copy = static_cast<HBITMAP>(CopyImage(source, IMAGE_BITMAP, 0, 0, LR_DEFAULTSIZE));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(Pixels(copy), Pixels(source)) << "a bitmap keeps its size and pixels";
  DeleteObject(copy);
  DeleteObject(source);
  // Zero is also the value of black, so the result alone does not tell a caller that the index was
  // bad.
  EXPECT_EQ(GetSysColor(0xF000), 0u) << "an index that is no colour";
}

}  // namespace

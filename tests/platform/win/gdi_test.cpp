// GDI and USER: bitmaps, device contexts, pixels, transfers, system colours, CopyImage, icons.
#include <gtest/gtest.h>
#include <qzcontrol.h>
#include <windows.h>

#include <cstring>
#include <functional>
#include <vector>

#include "gdi_fixture.h"

namespace {

using namespace QzGdiTest;

// A COLORREF keeps red in its low byte, so kRed is 0x000000FF. A pixel in 32-bit bitmap memory
// stores blue first, so the same red is the DWORD 0x00FF0000 there. Tests that touch raw bits use
// the memory order and compare GetPixel results with these constants.
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kGreen = RGB(0, 255, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);
constexpr COLORREF kYellow = RGB(255, 255, 0);
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);

// --- Bitmaps ---------------------------------------------------------------------------------

struct FormatCase {
  const char* name;
  // Called inside the loop, so each bitmap is made, checked and deleted before the next one. The
  // lambdas may capture DCs and headers by reference, which must outlive the loop.
  std::function<HBITMAP()> make;
  // The widthBytes value is the expected row stride with padding. A 17 pixel mono row needs 3
  // bytes and becomes 4 with 16-bit alignment, while a 10 pixel mono DIB row needs 2 and becomes 4
  // with 32-bit alignment.
  LONG width, height, widthBytes;
  WORD bitsPixel;
  // Selects which structure GetObjectW must report, DIBSECTION or BITMAP, and whether the bits
  // pointer is filled in.
  bool dib;
};

TEST_F(GdiTest, BitmapsDescribeTheirFormat) {
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(nullptr);
  // BITMAPINFO declares room for one colour entry, but a 1-bit DIB has a table of two. This struct
  // has the same layout with both entries, which is what the cast below relies on.
  struct {
    BITMAPINFOHEADER bmiHeader;
    RGBQUAD colors[2];
  } monoInfo = {{sizeof(BITMAPINFOHEADER), 10, 3, 1, 1, BI_RGB, 0, 0, 0, 0, 0}, {}};
  const BITMAPINFO* mono = reinterpret_cast<const BITMAPINFO*>(&monoInfo);
  BITMAPINFO color{};
  // The negative height asks for a top-down DIB. The bitmap still reports a positive height, so
  // the case expects 4.
  color.bmiHeader = {sizeof(BITMAPINFOHEADER), 5, -4, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  const FormatCase cases[] = {
      {"mono DDB rows are 16-bit aligned", [] { return CreateBitmap(17, 2, 1, 1, nullptr); }, 17, 2, 4, 1, false},
      {"colour DDB", [] { return CreateBitmap(3, 5, 1, 32, nullptr); }, 3, 5, 12, 32, false},
      {"empty size gives 1x1 mono", [] { return CreateBitmap(0, 7, 1, 32, nullptr); }, 1, 1, 2, 1, false},
      {"compatible with the screen", [&] { return CreateCompatibleBitmap(screen, 8, 6); }, 8, 6, 32, 32, false},
      {"compatible with a fresh memory DC is mono", [&] { return CreateCompatibleBitmap(memory, 8, 6); }, 8, 6, 2, 1,
       false},
      {"mono DIB rows are 32-bit aligned", [&] { return CreateDIBSection(nullptr, mono, DIB_RGB_COLORS, nullptr, nullptr, 0); },
       10, 3, 4, 1, true},
      {"top-down colour DIB", [&] { return CreateDIBSection(nullptr, &color, DIB_RGB_COLORS, nullptr, nullptr, 0); }, 5,
       4, 20, 32, true},
  };
  for (const FormatCase& c : cases) {
    SCOPED_TRACE(c.name);
    HBITMAP h = c.make();
    ASSERT_NE(h, nullptr);
    // A null buffer asks for the size of the description instead of the description itself.
    EXPECT_EQ(GetObjectW(h, 0, nullptr), c.dib ? (int)sizeof(DIBSECTION) : (int)sizeof(BITMAP));
    // DIBSECTION begins with its BITMAP member, so one buffer serves both kinds. For a plain
    // bitmap only dsBm is filled, and the return value says so.
    DIBSECTION ds{};
    EXPECT_EQ(GetObjectW(h, sizeof ds, &ds), c.dib ? (int)sizeof(DIBSECTION) : (int)sizeof(BITMAP));
    EXPECT_EQ(ds.dsBm.bmType, 0);
    EXPECT_EQ(ds.dsBm.bmWidth, c.width);
    EXPECT_EQ(ds.dsBm.bmHeight, c.height);
    EXPECT_EQ(ds.dsBm.bmWidthBytes, c.widthBytes);
    EXPECT_EQ(ds.dsBm.bmPlanes, 1);
    EXPECT_EQ(ds.dsBm.bmBitsPixel, c.bitsPixel);
    EXPECT_EQ(ds.dsBm.bmBits != nullptr, c.dib) << "only a DIB section shows its bits";
    // The request headers left biSizeImage at 0, so the value read back has to be computed from
    // stride and height: 4 * 3 = 12 for the mono DIB and 20 * 4 = 80 for the colour one.
    if (c.dib) {
      EXPECT_EQ(ds.dsBmih.biWidth, c.width);
      EXPECT_EQ(ds.dsBmih.biBitCount, c.bitsPixel);
      EXPECT_EQ(ds.dsBmih.biSizeImage, DWORD(c.widthBytes * c.height));
    }
    // One byte less than a BITMAP yields 0 rather than a partial copy.
    BITMAP small{};
    EXPECT_EQ(GetObjectW(h, sizeof(BITMAP) - 1, &small), 0);
    EXPECT_EQ(GetObjectW(h, sizeof(BITMAP), &small), (int)sizeof(BITMAP)) << "a BITMAP is enough for any bitmap";
    EXPECT_TRUE(DeleteObject(h));
  }
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
}

// Each request must return null, and the fixture's balance check in TearDown also proves that a
// refused request leaves no object behind. The huge case needs almost 2^64 bytes, so a size
// computed in 32 bits would wrap to something small and seem to succeed.
TEST_F(GdiTest, UnsupportedBitmapRequestsFail) {
  BITMAPINFO bi{};
  bi.bmiHeader = {sizeof(BITMAPINFOHEADER), 4, 4, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  struct {
    const char* name;
    std::function<HBITMAP()> make;
  } cases[] = {
      {"24 bits", [] { return CreateBitmap(4, 4, 1, 24, nullptr); }},
      {"two planes", [] { return CreateBitmap(4, 4, 2, 1, nullptr); }},
      {"negative width", [] { return CreateBitmap(-1, 4, 1, 1, nullptr); }},
      {"huge", [] { return CreateBitmap(0x7FFFFFFF, 0x7FFFFFFF, 1, 32, nullptr); }},
      {"compatible with no DC", [] { return CreateCompatibleBitmap(nullptr, 4, 4); }},
      {"DIB without info", [] { return CreateDIBSection(nullptr, nullptr, DIB_RGB_COLORS, nullptr, nullptr, 0); }},
      {"DIB palette indices", [&] { return CreateDIBSection(nullptr, &bi, DIB_PAL_COLORS, nullptr, nullptr, 0); }},
      {"DIB in a file mapping",
       [&] { return CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, nullptr, reinterpret_cast<HANDLE>(4), 0); }},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.make(), nullptr);
  }
  // These reuse the header that is otherwise valid and change only depth and compression, so the
  // refusal comes from those two fields.
  for (auto [bits, compression] : {std::pair<WORD, DWORD>{8, BI_RGB}, {32, BI_BITFIELDS}}) {
    bi.bmiHeader.biBitCount = bits;
    bi.bmiHeader.biCompression = compression;
    // A non-null start value makes the later check meaningful: a failed call has to clear the
    // pointer, not merely leave it alone.
    void* pv = reinterpret_cast<void*>(1);
    EXPECT_EQ(CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &pv, nullptr, 0), nullptr);
    EXPECT_EQ(pv, nullptr);
  }
}

TEST_F(GdiTest, CreateBitmapTakesDeviceDependentRows) {
  // Mono: most significant bit first, rows padded to 16 bits; 1 is white.
  const BYTE monoBits[] = {0xA0, 0x00, 0x40, 0x00};  // row 0: 1 0 1, row 1: 0 1 0
  HBITMAP mono = CreateBitmap(3, 2, 1, 1, monoBits);
  const std::vector<std::vector<COLORREF>> expectMono = {{kWhite, kBlack, kWhite}, {kBlack, kWhite, kBlack}};
  // Pixels selects the bitmap into a DC of its own, so it works only while the bitmap is selected
  // nowhere else.
  EXPECT_EQ(Pixels(mono), expectMono);
  // Colour: blue, green, red, unused byte per pixel.
  const BYTE colorBits[] = {0x00, 0x00, 0xFF, 0, 0xFF, 0x00, 0x00, 0, 0x00, 0xFF, 0x00, 0, 0x10, 0x20, 0x30, 0};
  HBITMAP color = CreateBitmap(2, 2, 1, 32, colorBits);
  // The last pixel has three different bytes, which exposes swapped channels: 0x10, 0x20, 0x30 in
  // memory are blue, green, red and read back as RGB(0x30, 0x20, 0x10).
  const std::vector<std::vector<COLORREF>> expectColor = {{kRed, kBlue}, {kGreen, RGB(0x30, 0x20, 0x10)}};
  EXPECT_EQ(Pixels(color), expectColor);
  DeleteObject(mono);
  DeleteObject(color);
}

// Checks both directions for both row orders: bytes written to memory appear through GetPixel, and
// a pixel set through the DC appears in memory.
TEST_F(GdiTest, DibSectionBitsAreThePixels) {
  for (bool bottomUp : {true, false}) {
    SCOPED_TRACE(bottomUp ? "bottom-up" : "top-down");
    BITMAPINFO bi{};
    bi.bmiHeader = {sizeof(BITMAPINFOHEADER), 2, bottomUp ? 2 : -2, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP h = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    // Stops here on failure because the memcpy below writes through this pointer.
    ASSERT_NE(bits, nullptr);
    // The first row in memory is the bottom row of a bottom-up DIB.
    const DWORD firstRow[] = {0x00FF0000, 0x0000FF00};
    std::memcpy(bits, firstRow, sizeof firstRow);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, h);
    // With two rows, the first row in memory is y = 1 when bottom-up and y = 0 when top-down. The
    // other row is therefore 1 - row in both cases.
    const int row = bottomUp ? 1 : 0;
    EXPECT_EQ(GetPixel(dc, 0, row), kRed);
    EXPECT_EQ(GetPixel(dc, 1, row), kGreen);
    EXPECT_EQ(GetPixel(dc, 0, 1 - row), kBlack);
    SetPixel(dc, 1, 1 - row, kBlue);
    // A row is two DWORDs, so 2 + 1 is the second pixel of the second row in memory, whichever y
    // that row has. Blue sits in the low byte of the DWORD.
    EXPECT_EQ(static_cast<DWORD*>(bits)[2 + 1], 0x000000FFu) << "drawing shows in the caller's bits";
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(h);
  }
}

// RGBQUAD is ordered blue, green, red, reserved, so entry 0 of the table is red and entry 1 is
// blue. Using neither black nor white shows that the table decides the colours, not the fixed mono
// meaning.
TEST_F(GdiTest, MonoDibUsesItsColourTable) {
  struct {
    BITMAPINFOHEADER header;
    RGBQUAD colors[2];
  } info = {{sizeof(BITMAPINFOHEADER), 2, 1, 1, 1, BI_RGB, 0, 0, 0, 0, 0}, {{0, 0, 255, 0}, {255, 0, 0, 0}}};
  void* bits = nullptr;
  HBITMAP h = CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, &bits, nullptr, 0);
  ASSERT_NE(h, nullptr);
  // 0x40 is 0100 0000 with the leftmost pixel in the top bit, so pixel 0 uses entry 0 and pixel 1
  // uses entry 1.
  static_cast<BYTE*>(bits)[0] = 0x40;  // pixel 1 uses entry 1
  const std::vector<std::vector<COLORREF>> expect = {{kRed, kBlue}};
  EXPECT_EQ(Pixels(h), expect);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, h);
  // SetPixel returns the colour really stored. RGB(20, 0, 200) is far closer to blue than to red,
  // so entry 1 is chosen; that sets the top bit and turns 0x40 into 0xC0.
  EXPECT_EQ(SetPixel(dc, 0, 0, RGB(20, 0, 200)), kBlue) << "the nearest entry is written";
  EXPECT_EQ(static_cast<BYTE*>(bits)[0], 0xC0);
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(h);
}

// --- Device contexts and drawing ------------------------------------------------------------

TEST_F(GdiTest, SelectionFollowsWindowsRules) {
  HDC a = CreateCompatibleDC(nullptr);
  HDC b = CreateCompatibleDC(a);
  HBITMAP bmp = CreateBitmap(4, 4, 1, 32, nullptr);
  // Keeps the DC's initial bitmap, which has to be selected again before bmp can move to another
  // DC.
  HGDIOBJ stock = SelectObject(a, bmp);
  ASSERT_NE(stock, nullptr) << "a memory DC starts with a bitmap of its own";
  BITMAP bm{};
  GetObjectW(stock, sizeof bm, &bm);
  EXPECT_EQ(bm.bmWidth, 1);
  EXPECT_EQ(bm.bmBitsPixel, 1);
  EXPECT_EQ(SelectObject(b, bmp), nullptr) << "a bitmap is in one DC at a time";
  EXPECT_FALSE(DeleteObject(bmp)) << "a selected bitmap is not deleted";
  EXPECT_EQ(SelectObject(a, bmp), bmp) << "selecting again gives itself back";
  EXPECT_EQ(SelectObject(a, stock), bmp);
  // The handle returned by b equals the one that came out of a, so both memory DCs start with the
  // same default bitmap.
  EXPECT_EQ(SelectObject(b, bmp), stock) << "free again once deselected";
  // Here bmp is still selected in b. Only because deleting the DC releases it can the later
  // DeleteObject(bmp) succeed.
  EXPECT_TRUE(DeleteDC(b)) << "deleting the DC lets its bitmap go";
  HDC screen = GetDC(nullptr);
  EXPECT_EQ(SelectObject(screen, bmp), nullptr) << "the screen takes no bitmap";
  HBRUSH brush = CreateSolidBrush(kRed);
  EXPECT_EQ(SelectObject(a, brush), nullptr) << "only bitmaps are selected here";
  EXPECT_TRUE(DeleteObject(brush));
  EXPECT_TRUE(DeleteObject(bmp));
  EXPECT_TRUE(DeleteDC(a));
  // The refused call must leave the DC alive, since the ReleaseDC that follows still has to return
  // 1.
  EXPECT_FALSE(DeleteDC(screen)) << "the screen's DC goes back with ReleaseDC";
  EXPECT_EQ(ReleaseDC(nullptr, screen), 1);
}

TEST_F(GdiTest, PixelsOnColourAndMonoBitmaps) {
  for (UINT bpp : {32u, 1u}) {
    SCOPED_TRACE(bpp);
    HBITMAP h = CreateBitmap(3, 3, 1, bpp, nullptr);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, h);
    EXPECT_EQ(GetPixel(dc, 2, 2), kBlack) << "new bitmaps are zeroed";
    const COLORREF lightGrey = RGB(200, 200, 200);
    // The return value is the stored colour: 32 bits keep the grey exactly, while one bit per
    // pixel has to round it, and 200 is nearer to 255 than to 0.
    EXPECT_EQ(SetPixel(dc, 1, 2, lightGrey), bpp == 32 ? lightGrey : kWhite);
    EXPECT_EQ(GetPixel(dc, 1, 2), bpp == 32 ? lightGrey : kWhite);
    EXPECT_EQ(GetPixel(dc, 2, 1), kBlack) << "neighbours untouched";
    // Coordinates run from 0 to 2 here, so 3 and -1 are the first positions outside on either
    // side.
    EXPECT_EQ(SetPixel(dc, 3, 0, kRed), CLR_INVALID);
    EXPECT_EQ(GetPixel(dc, -1, 0), CLR_INVALID);
    EXPECT_EQ(GetPixel(dc, 0, 3), CLR_INVALID);
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(h);
  }
  HDC screen = GetDC(nullptr);
  EXPECT_EQ(GetPixel(screen, 0, 0), CLR_INVALID) << "the screen has no pixels here";
  ReleaseDC(nullptr, screen);
}

TEST_F(GdiTest, FillRectCoversLeftTopButNotRightBottom) {
  Canvas canvas(4, 3, kBlack);
  HBRUSH red = CreateSolidBrush(kRed);
  // Covers columns 1 and 2 and rows 0 and 1; column 3 and row 2 are the excluded edges.
  RECT r = {1, 0, 3, 2};
  EXPECT_EQ(FillRect(canvas.dc, &r, red), 1);
  RECT beyond = {3, 2, 100, 100};
  // FillRect accepts a system colour index plus one in place of a brush handle. The added one
  // keeps index 0 distinct from null. Of this rectangle only pixel (3, 2) lies inside the 4 by 3
  // canvas.
  EXPECT_EQ(FillRect(canvas.dc, &beyond, reinterpret_cast<HBRUSH>(COLOR_MENU + 1)), 1) << "clipped; a system colour brush";
  const COLORREF m = GetSysColor(COLOR_MENU);
  const std::vector<std::vector<COLORREF>> expect = {
      {kBlack, kRed, kRed, kBlack}, {kBlack, kRed, kRed, kBlack}, {kBlack, kBlack, kBlack, m}};
  EXPECT_EQ(canvas.Read(), expect);
  EXPECT_EQ(FillRect(canvas.dc, nullptr, red), 0);
  // The value is neither null nor a live brush nor a usable colour index, so the fill must report
  // failure instead of painting.
  EXPECT_EQ(FillRect(canvas.dc, &r, reinterpret_cast<HBRUSH>(0x7000)), 0);
  DeleteObject(red);
}

TEST_F(GdiTest, BitBltRasterOperations) {
  // The operands are picked so that each operation gives a different result. For the red channel,
  // 0x0F with 0x55 gives 0x0F for copy, 0x05 for AND, 0x5A for XOR and 0x5F for OR.
  struct {
    const char* name;
    DWORD rop;
    COLORREF expect;
  } cases[] = {
      {"SRCCOPY", SRCCOPY, RGB(0x0F, 0xF0, 0x3C)},
      {"SRCAND", SRCAND, RGB(0x0F & 0x55, 0xF0 & 0x55, 0x3C & 0x55)},
      {"SRCINVERT", SRCINVERT, RGB(0x0F ^ 0x55, 0xF0 ^ 0x55, 0x3C ^ 0x55)},
      {"SRCPAINT", SRCPAINT, RGB(0x0F | 0x55, 0xF0 | 0x55, 0x3C | 0x55)},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    Canvas dest(3, 3, RGB(0x55, 0x55, 0x55));
    Canvas source(2, 2, RGB(0x0F, 0xF0, 0x3C));
    // A 5 by 5 block is asked for, but the source has 2 by 2 pixels and the destination has 2 by 2
    // left from (1, 1). Pixels (1, 1) to (2, 2) change and row 0 and column 0 keep their colour.
    EXPECT_TRUE(BitBlt(dest.dc, 1, 1, 5, 5, source.dc, 0, 0, c.rop)) << "clipped to both bitmaps";
    EXPECT_EQ(GetPixel(dest.dc, 1, 1), c.expect);
    EXPECT_EQ(GetPixel(dest.dc, 2, 2), c.expect);
    EXPECT_EQ(GetPixel(dest.dc, 0, 0), RGB(0x55, 0x55, 0x55));
    EXPECT_EQ(GetPixel(dest.dc, 2, 0), RGB(0x55, 0x55, 0x55));
  }
  Canvas a(2, 2, kBlack), b(2, 2, kBlack);
  EXPECT_FALSE(BitBlt(a.dc, 0, 0, 2, 2, b.dc, 0, 0, 0x00AA0029)) << "other raster operations are refused";
  EXPECT_FALSE(BitBlt(a.dc, 0, 0, 2, 2, nullptr, 0, 0, SRCCOPY));
}

TEST_F(GdiTest, BitBltConvertsBetweenMonoAndColour) {
  // Colour to mono: white becomes 1, every other colour 0.
  Canvas color(3, 1, kWhite);
  // Unlike SetPixel, which rounds to the nearer colour, a transfer to mono compares with the
  // source DC's background colour, white by default. This almost white pixel therefore turns into
  // 0.
  SetPixel(color.dc, 1, 0, RGB(250, 250, 250));
  SetPixel(color.dc, 2, 0, kBlack);
  HBITMAP mono = CreateBitmap(3, 1, 1, 1, nullptr);
  HDC monoDc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(monoDc, mono);
  EXPECT_TRUE(BitBlt(monoDc, 0, 0, 3, 1, color.dc, 0, 0, SRCCOPY));
  EXPECT_EQ(GetPixel(monoDc, 0, 0), kWhite);
  EXPECT_EQ(GetPixel(monoDc, 1, 0), kBlack) << "near-white is not the background colour";
  EXPECT_EQ(GetPixel(monoDc, 2, 0), kBlack);
  // Mono to colour: 1 is white, 0 black; SRCAND keeps the destination under white.
  Canvas target(3, 1, kRed);
  // The mono row is now 1 0 0. Red AND white stays red and red AND black becomes black, which is
  // how a mask cuts a shape out of a picture.
  EXPECT_TRUE(BitBlt(target.dc, 0, 0, 3, 1, monoDc, 0, 0, SRCAND));
  const std::vector<std::vector<COLORREF>> expect = {{kRed, kBlack, kBlack}};
  EXPECT_EQ(target.Read(), expect);
  SelectObject(monoDc, old);
  DeleteDC(monoDc);
  DeleteObject(mono);
}

// Source and destination overlap by one pixel step. A plain left-to-right copy in place would read
// pixels it had just written and spread red over the whole row; the expected row shows each source
// pixel moved once.
TEST_F(GdiTest, BitBltWithinOneBitmapReadsTheOriginal) {
  Canvas c(4, 1, kBlack);
  SetPixel(c.dc, 0, 0, kRed);
  SetPixel(c.dc, 1, 0, kGreen);
  SetPixel(c.dc, 2, 0, kBlue);
  EXPECT_TRUE(BitBlt(c.dc, 1, 0, 3, 1, c.dc, 0, 0, SRCCOPY));
  const std::vector<std::vector<COLORREF>> expect = {{kRed, kRed, kGreen, kBlue}};
  EXPECT_EQ(c.Read(), expect);
}

// --- Handles and counting -------------------------------------------------------------------

TEST_F(GdiTest, BadHandlesFailWithoutHarm) {
  HBITMAP deleted = CreateBitmap(2, 2, 1, 1, nullptr);
  DeleteObject(deleted);
  // If the slot is reused, the old handle must still not reach the new bitmap. The loop tries to
  // delete the old handle, and the final DeleteObject(reused) succeeds only if this bitmap
  // survived.
  HBITMAP reused = CreateBitmap(2, 2, 1, 1, nullptr);  // likely the same slot
  HBRUSH brush = CreateSolidBrush(kRed);
  HDC dc = CreateCompatibleDC(nullptr);
  // The value above 32 bits must be compared in full: cut to its low half it would be looked up as
  // 0x10001, a different handle.
  const std::pair<const char*, HANDLE> handles[] = {{"null", nullptr},
                                                     {"never made", reinterpret_cast<HANDLE>(0x4321)},
                                                     {"above 32 bits", reinterpret_cast<HANDLE>(0x100010001ull)},
                                                     {"deleted", deleted}};
  for (auto [name, h] : handles) {
    SCOPED_TRACE(name);
    BITMAP bm{};
    EXPECT_EQ(GetObjectW(h, sizeof bm, &bm), 0);
    EXPECT_FALSE(DeleteObject(h));
    EXPECT_FALSE(DeleteDC(static_cast<HDC>(h)));
    EXPECT_EQ(ReleaseDC(nullptr, static_cast<HDC>(h)), 0);
    // The bitmap passed is live and unselected, so the failure can only come from the DC handle.
    // The next line reverses the roles with a live DC.
    EXPECT_EQ(SelectObject(static_cast<HDC>(h), reused), nullptr);
    EXPECT_EQ(SelectObject(dc, h), nullptr);
    EXPECT_EQ(GetPixel(static_cast<HDC>(h), 0, 0), CLR_INVALID);
    EXPECT_EQ(SetPixel(static_cast<HDC>(h), 0, 0, kRed), CLR_INVALID);
    EXPECT_EQ(CreateCompatibleBitmap(static_cast<HDC>(h), 2, 2), nullptr);
    // Null is left out because CreateCompatibleDC accepts it and would return a real DC that
    // nobody deletes.
    if (h) {
      EXPECT_EQ(CreateCompatibleDC(static_cast<HDC>(h)), nullptr);
    }
    EXPECT_FALSE(BitBlt(dc, 0, 0, 1, 1, static_cast<HDC>(h), 0, 0, SRCCOPY));
    EXPECT_EQ(CopyImage(h, IMAGE_BITMAP, 1, 1, 0), nullptr);
    EXPECT_FALSE(DestroyIcon(static_cast<HICON>(h)));
    ICONINFO info{};
    EXPECT_FALSE(GetIconInfo(static_cast<HICON>(h), &info));
    EXPECT_FALSE(DrawIconEx(dc, 0, 0, static_cast<HICON>(h), 0, 0, 0, nullptr, DI_NORMAL));
  }
  // A handle of the wrong kind.
  EXPECT_FALSE(DeleteDC(reinterpret_cast<HDC>(brush)));
  // Refusal must not damage the object: dc, brush and reused are all deleted successfully at the
  // end by the call that fits their kind.
  EXPECT_FALSE(DeleteObject(dc));
  EXPECT_EQ(GetObjectW(dc, sizeof(BITMAP), nullptr), 0);
  EXPECT_FALSE(DestroyIcon(reinterpret_cast<HICON>(reused)));
  EXPECT_EQ(GetDC(reinterpret_cast<HWND>(8)), nullptr) << "there are no windows";
  // Read directly after GetDC, before another call can replace the thread's last error.
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_WINDOW_HANDLE));
  EXPECT_TRUE(DeleteObject(reused));
  EXPECT_TRUE(DeleteObject(brush));
  EXPECT_TRUE(DeleteDC(dc));
}

TEST_F(GdiTest, HandlesFitIn32BitsAndEveryObjectCounts) {
  const int64_t before = LiveGdi();
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP bmp = CreateCompatibleBitmap(screen, 2, 2);
  HBRUSH brush = CreateSolidBrush(kRed);
  EXPECT_EQ(LiveGdi() - before, 4);
  for (HANDLE h : {static_cast<HANDLE>(screen), static_cast<HANDLE>(dc), static_cast<HANDLE>(bmp),
                   static_cast<HANDLE>(brush)}) {
    // An OLE handle is a 32-bit unsigned value. Cutting the handle down and widening it with zeros
    // must give the same handle, otherwise it could not travel through OLE interfaces.
    const UINT asOleHandle = static_cast<UINT>(reinterpret_cast<UINT_PTR>(h));
    EXPECT_EQ(reinterpret_cast<HANDLE>(static_cast<UINT_PTR>(asOleHandle)), h);
  }
  BITMAP bm{};
  EXPECT_EQ(GetObjectW(reinterpret_cast<HBITMAP>(static_cast<UINT_PTR>(static_cast<UINT>(
                           reinterpret_cast<UINT_PTR>(bmp)))),
                       sizeof bm, &bm),
            (int)sizeof(BITMAP));
  DeleteObject(brush);
  DeleteObject(bmp);
  DeleteDC(dc);
  EXPECT_EQ(LiveGdi() - before, 1) << "the screen DC counts until it is released";
  ReleaseDC(nullptr, screen);
}

// FailNext arms a single failure for the named function. Each case calls twice, first to see null
// together with the chosen error code and then to see that the function works again.
TEST_F(GdiTest, CreationFaultPoints) {
  // Taken before any failure is armed, as two of the cases need a working DC to be compatible
  // with.
  HDC screen = GetDC(nullptr);
  struct {
    const char* point;
    std::function<HANDLE()> call;
  } cases[] = {
      {"CreateBitmap", [] { return CreateBitmap(2, 2, 1, 1, nullptr); }},
      {"CreateCompatibleBitmap", [&] { return CreateCompatibleBitmap(screen, 2, 2); }},
      {"CreateCompatibleDC", [&] { return CreateCompatibleDC(screen); }},
      {"CreateSolidBrush", [] { return CreateSolidBrush(0); }},
      {"GetDC", [] { return GetDC(nullptr); }},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.point);
    QzControl::FailNext(c.point, 1, ERROR_NOT_ENOUGH_MEMORY);
    EXPECT_EQ(c.call(), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_ENOUGH_MEMORY));
    HANDLE h = c.call();
    EXPECT_NE(h, nullptr) << "only the next call fails";
    // The handle may be of any kind, so cleanup tries each release function in turn. DeleteObject
    // takes bitmaps and brushes but refuses DCs, DeleteDC takes a memory DC but refuses the
    // screen's, and what is left goes back with ReleaseDC.
    if (!DeleteObject(h) && !DeleteDC(static_cast<HDC>(h))) ReleaseDC(nullptr, static_cast<HDC>(h));
  }
  ReleaseDC(nullptr, screen);
}

// --- System colours -------------------------------------------------------------------------

TEST_F(GdiTest, SystemColoursStartAtTheDefaultsAndCanBeSet) {
  EXPECT_EQ(GetSysColor(COLOR_MENU), RGB(0xF0, 0xF0, 0xF0));
  EXPECT_EQ(GetSysColor(COLOR_WINDOW), kWhite);
  EXPECT_EQ(GetSysColor(COLOR_WINDOWTEXT), kBlack);
  // An index outside the range gives 0, which is also the valid colour black, so the result alone
  // cannot tell an error from a colour.
  EXPECT_EQ(GetSysColor(-1), 0u);
  EXPECT_EQ(GetSysColor(31), 0u);
  const INT which[] = {COLOR_MENU, COLOR_WINDOW};
  const COLORREF colors[] = {RGB(1, 2, 3), RGB(4, 5, 6)};
  EXPECT_TRUE(SetSysColors(2, which, colors));
  EXPECT_EQ(GetSysColor(COLOR_MENU), RGB(1, 2, 3));
  EXPECT_EQ(GetSysColor(COLOR_WINDOW), RGB(4, 5, 6));
  const INT bad[] = {COLOR_MENU, 99};
  EXPECT_FALSE(SetSysColors(2, bad, colors));
  EXPECT_EQ(GetSysColor(COLOR_MENU), RGB(1, 2, 3)) << "nothing changes when one index is wrong";
  // An empty list and a missing index array are both failures, not requests that succeed by doing
  // nothing.
  EXPECT_FALSE(SetSysColors(0, which, colors));
  EXPECT_FALSE(SetSysColors(1, nullptr, colors));
}

// --- CopyImage ------------------------------------------------------------------------------

TEST_F(GdiTest, CopyImageScalesToTheRequestedSize) {
  HBITMAP quadrants = Quadrants(32, kRed, kGreen, kBlue, kYellow);
  // Halving maps each target pixel to a 2 by 2 source block that lies within one quarter: column 7
  // comes from 14 and 15, column 8 from 16 and 17. No block mixes colours, so exact comparison
  // holds.
  HBITMAP copy = static_cast<HBITMAP>(CopyImage(quadrants, IMAGE_BITMAP, 16, 16, LR_CREATEDIBSECTION));
  ASSERT_NE(copy, nullptr);
  DIBSECTION ds{};
  EXPECT_EQ(GetObjectW(copy, sizeof ds, &ds), (int)sizeof(DIBSECTION)) << "a DIB section";
  EXPECT_EQ(ds.dsBm.bmWidth, 16);
  EXPECT_EQ(ds.dsBm.bmHeight, 16);
  EXPECT_EQ(ds.dsBm.bmBitsPixel, 32);
  const auto pixels = Pixels(copy);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x)
      ASSERT_EQ(pixels[y][x], y < 8 ? (x < 8 ? kRed : kGreen) : (x < 8 ? kBlue : kYellow)) << x << "," << y;
  EXPECT_EQ(Pixels(quadrants).size(), 32u) << "the original stays";

  // A size of 0 in either direction keeps the original's size there. The 64 by 0 copy below
  // therefore becomes 64 wide and 32 high.
  HBITMAP same = static_cast<HBITMAP>(CopyImage(quadrants, IMAGE_BITMAP, 0, 0, 0));
  BITMAP bm{};
  EXPECT_EQ(GetObjectW(same, sizeof(DIBSECTION), &bm), (int)sizeof(BITMAP)) << "without the flag a plain bitmap";
  EXPECT_EQ(bm.bmWidth, 32);
  EXPECT_EQ(Pixels(same), Pixels(quadrants));
  // After this call the original handle is dead, so everything that compares with quadrants has to
  // come earlier.
  HBITMAP wide = static_cast<HBITMAP>(CopyImage(quadrants, IMAGE_BITMAP, 64, 0, LR_COPYDELETEORG));
  EXPECT_FALSE(DeleteObject(quadrants)) << "LR_COPYDELETEORG deleted the original";
  const auto widePixels = Pixels(wide);
  EXPECT_EQ(widePixels.size(), 32u);
  EXPECT_EQ(widePixels[0].size(), 64u);
  // Doubling the width moves the border between the quarters from column 16 to column 32.
  EXPECT_EQ(widePixels[0][31], kRed);
  EXPECT_EQ(widePixels[0][32], kGreen);
  for (HBITMAP h : {copy, same, wide}) EXPECT_TRUE(DeleteObject(h));
}

TEST_F(GdiTest, CopyImageKeepsMonoAndRefusesWhatItDoesNotDo) {
  HBITMAP mono = CreateBitmap(8, 8, 1, 1, nullptr);
  // The flag changes the kind of bitmap, not its depth: the copy stays at one bit per pixel.
  HBITMAP copy = static_cast<HBITMAP>(CopyImage(mono, IMAGE_BITMAP, 4, 4, LR_CREATEDIBSECTION));
  BITMAP bm{};
  GetObjectW(copy, sizeof bm, &bm);
  EXPECT_EQ(bm.bmBitsPixel, 1);
  EXPECT_EQ(CopyImage(mono, IMAGE_ICON, 4, 4, 0), nullptr);
  EXPECT_EQ(CopyImage(mono, IMAGE_BITMAP, -1, 4, 0), nullptr);
  EXPECT_EQ(CopyImage(mono, IMAGE_BITMAP, 4, 4, 0x0001 /* LR_MONOCHROME */), nullptr);
  HBRUSH brush = CreateSolidBrush(kRed);
  EXPECT_EQ(CopyImage(brush, IMAGE_BITMAP, 4, 4, 0), nullptr);
  // The arguments are valid ones, so the null result comes from the armed failure. The fixture
  // then confirms that the abandoned copy left no bitmap behind.
  QzControl::FailNext("CopyImage", 1, ERROR_NOT_ENOUGH_MEMORY);
  EXPECT_EQ(CopyImage(mono, IMAGE_BITMAP, 4, 4, 0), nullptr);
  DeleteObject(brush);
  DeleteObject(copy);
  DeleteObject(mono);
}

// --- Icons ----------------------------------------------------------------------------------

TEST_F(GdiTest, IconsKeepCopiesAndGiveCopies) {
  HBITMAP color = Quadrants(32, kRed, kGreen, kBlue, kYellow);
  // A new bitmap is all zero, and AND 0 means opaque, so this mask shows the colour image
  // everywhere.
  HBITMAP mask = CreateBitmap(32, 32, 1, 1, nullptr);
  // The hot spot (3, 4) is given on purpose for an icon: it must be ignored in favour of the
  // centre, 32 / 2 = 16. The cursor test passes the same numbers and gets them back.
  ICONINFO in = {TRUE, 3, 4, mask, color};
  HICON icon = CreateIconIndirect(&in);
  ASSERT_NE(icon, nullptr);
  EXPECT_TRUE(DeleteObject(color)) << "the icon holds its own copies";
  EXPECT_TRUE(DeleteObject(mask));

  ICONINFO out{};
  ASSERT_TRUE(GetIconInfo(icon, &out));
  EXPECT_TRUE(out.fIcon);
  EXPECT_EQ(out.xHotspot, 16u) << "an icon's hot spot is its centre";
  EXPECT_EQ(out.yHotspot, 16u);
  ASSERT_NE(out.hbmColor, nullptr);
  const auto pixels = Pixels(out.hbmColor);
  EXPECT_EQ(pixels[0][0], kRed);
  EXPECT_EQ(pixels[31][31], kYellow);
  BITMAP bm{};
  GetObjectW(out.hbmMask, sizeof bm, &bm);
  EXPECT_EQ(bm.bmBitsPixel, 1);
  EXPECT_EQ(bm.bmHeight, 32);
  ICONINFO again{};
  ASSERT_TRUE(GetIconInfo(icon, &again));
  EXPECT_NE(again.hbmColor, out.hbmColor) << "every call gives new bitmaps";
  // GetIconInfo hands ownership of both bitmaps to the caller on every call, so two calls leave
  // four to delete before the balance is zero.
  for (HBITMAP h : {out.hbmColor, out.hbmMask, again.hbmColor, again.hbmMask}) EXPECT_TRUE(DeleteObject(h));
  EXPECT_TRUE(DestroyIcon(icon));
  EXPECT_FALSE(DestroyIcon(icon));
}

TEST_F(GdiTest, CursorKeepsItsHotSpotAndMonoIconHasNoColour) {
  // Without a colour bitmap the mask carries two images one above the other, AND over XOR, so 64
  // rows describe a cursor 32 high.
  HBITMAP mask = CreateBitmap(32, 64, 1, 1, nullptr);
  ICONINFO in = {FALSE, 3, 4, mask, nullptr};
  HICON cursor = CreateIconIndirect(&in);
  ICONINFO out{};
  ASSERT_TRUE(GetIconInfo(cursor, &out));
  EXPECT_FALSE(out.fIcon);
  EXPECT_EQ(out.xHotspot, 3u);
  EXPECT_EQ(out.yHotspot, 4u);
  EXPECT_EQ(out.hbmColor, nullptr);
  BITMAP bm{};
  GetObjectW(out.hbmMask, sizeof bm, &bm);
  EXPECT_EQ(bm.bmWidth, 32);
  EXPECT_EQ(bm.bmHeight, 64) << "the mask keeps both halves";
  DeleteObject(out.hbmMask);
  DestroyIcon(cursor);

  // One row cannot be split into an AND half and an XOR half, so a mask this flat is refused when
  // there is no colour bitmap.
  HBITMAP flat = CreateBitmap(32, 1, 1, 1, nullptr);
  ICONINFO tooFlat = {TRUE, 0, 0, flat, nullptr};
  EXPECT_EQ(CreateIconIndirect(&tooFlat), nullptr);
  ICONINFO noMask = {TRUE, 0, 0, nullptr, nullptr};
  EXPECT_EQ(CreateIconIndirect(&noMask), nullptr);
  EXPECT_EQ(CreateIconIndirect(nullptr), nullptr);
  EXPECT_FALSE(GetIconInfo(nullptr, nullptr));
  DeleteObject(flat);
  DeleteObject(mask);
}

// A colour icon, opaque except for a transparent square at (0, 0)-(8, 8).
HICON TransparentCornerIcon(COLORREF color) {
  HBITMAP image = CreateBitmap(32, 32, 1, 32, nullptr);
  HBITMAP mask = CreateBitmap(32, 32, 1, 1, nullptr);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, image);
  HBRUSH brush = CreateSolidBrush(color);
  RECT all = {0, 0, 32, 32}, corner = {0, 0, 8, 8};
  FillRect(dc, &all, brush);
  HBRUSH black = CreateSolidBrush(kBlack);
  FillRect(dc, &corner, black);  // XOR 0 where transparent
  // Selecting the mask also takes image out of the DC. The return value is not needed, because old
  // still holds the DC's own bitmap for the restore below.
  SelectObject(dc, mask);
  HBRUSH white = CreateSolidBrush(kWhite);
  FillRect(dc, &corner, white);  // AND 1 where transparent
  SelectObject(dc, old);
  DeleteDC(dc);
  for (HBRUSH b : {brush, black, white}) DeleteObject(b);
  // Both bitmaps are out of the DC by now, so they can be read and then deleted. The icon holds
  // its own copies; the caller owns the icon and ends it with DestroyIcon.
  ICONINFO info = {TRUE, 0, 0, mask, image};
  HICON icon = CreateIconIndirect(&info);
  DeleteObject(image);
  DeleteObject(mask);
  return icon;
}

// Runs with two menu colours so that a fixed background colour could not pass. The corner must
// show the brush and not the red canvas, because with a brush the icon is composed over the brush
// colour first.
TEST_F(GdiTest, DrawIconExShowsTheBrushThroughTransparentParts) {
  for (COLORREF menu : {RGB(0xF0, 0xF0, 0xF0), RGB(10, 20, 30)}) {
    SCOPED_TRACE(menu);
    // Restores the previous colour at the end of each pass, so later tests do not see the change.
    const SysColorScope scope(COLOR_MENU, menu);
    HICON icon = TransparentCornerIcon(kBlue);
    Canvas canvas(32, 32, kRed);
    HBRUSH brush = CreateSolidBrush(GetSysColor(COLOR_MENU));
    EXPECT_TRUE(DrawIconEx(canvas.dc, 0, 0, icon, 32, 32, 0, brush, DI_NORMAL));
    const auto pixels = canvas.Read();
    EXPECT_EQ(pixels[0][0], menu);
    // Pixel (7, 7) is the last transparent one and (8, 8) the first opaque one, which catches a
    // corner that is off by one.
    EXPECT_EQ(pixels[7][7], menu);
    EXPECT_EQ(pixels[8][8], kBlue);
    EXPECT_EQ(pixels[0][8], kBlue);
    EXPECT_EQ(pixels[31][31], kBlue);
    DeleteObject(brush);
    DestroyIcon(icon);
  }
}

TEST_F(GdiTest, DrawIconExWithoutBrushDrawsOverWhatIsThere) {
  HICON icon = TransparentCornerIcon(kBlue);
  Canvas canvas(40, 40, kRed);
  // Drawn at (4, 4) in its own size of 32, the icon covers 4 to 35 and its transparent corner 4 to
  // 11. Hence 35 is blue and 36 is still red.
  EXPECT_TRUE(DrawIconEx(canvas.dc, 4, 4, icon, 0, 0, 0, nullptr, DI_NORMAL)) << "0 is the icon's own size";
  EXPECT_EQ(GetPixel(canvas.dc, 5, 5), kRed) << "transparent: the canvas shows";
  EXPECT_EQ(GetPixel(canvas.dc, 12, 12), kBlue);
  EXPECT_EQ(GetPixel(canvas.dc, 35, 35), kBlue);
  EXPECT_EQ(GetPixel(canvas.dc, 36, 36), kRed) << "nothing beyond the icon";
  Canvas small(16, 16, kRed);
  EXPECT_TRUE(DrawIconEx(small.dc, 0, 0, icon, 16, 16, 0, nullptr, DI_NORMAL)) << "scaled";
  // At half size the 8 pixel corner shrinks to 4, so pixel 3 is still transparent and pixel 4 is
  // opaque.
  EXPECT_EQ(GetPixel(small.dc, 3, 3), kRed);
  EXPECT_EQ(GetPixel(small.dc, 4, 4), kBlue);
  // Normal drawing is (canvas AND mask) XOR image: red AND white XOR black stays red, red AND
  // black XOR blue gives blue. These two canvases show each half alone, where the red canvas is
  // overwritten even in the transparent corner.
  Canvas maskOnly(32, 32, kRed), imageOnly(32, 32, kRed);
  EXPECT_TRUE(DrawIconEx(maskOnly.dc, 0, 0, icon, 0, 0, 0, nullptr, DI_MASK));
  EXPECT_EQ(GetPixel(maskOnly.dc, 0, 0), kWhite);
  EXPECT_EQ(GetPixel(maskOnly.dc, 20, 20), kBlack);
  EXPECT_TRUE(DrawIconEx(imageOnly.dc, 0, 0, icon, 0, 0, 0, nullptr, DI_IMAGE));
  EXPECT_EQ(GetPixel(imageOnly.dc, 0, 0), kBlack);
  EXPECT_EQ(GetPixel(imageOnly.dc, 20, 20), kBlue);
  EXPECT_FALSE(DrawIconEx(canvas.dc, 0, 0, icon, 0, 0, 0, nullptr, 0));
  EXPECT_FALSE(DrawIconEx(canvas.dc, 0, 0, icon, 0, 0, 0, reinterpret_cast<HBRUSH>(0x7000), DI_NORMAL));
  HDC screen = GetDC(nullptr);
  EXPECT_FALSE(DrawIconEx(screen, 0, 0, icon, 0, 0, 0, nullptr, DI_NORMAL));
  ReleaseDC(nullptr, screen);
  DestroyIcon(icon);
}

TEST_F(GdiTest, MonoIconTakesAndAndXorHalvesFromItsMask) {
  // Column 0: AND 0 XOR 0 -> black; 1: AND 0 XOR 1 -> white; 2: AND 1 XOR 0 -> background;
  // 3: AND 1 XOR 1 -> background inverted. Rows 0-31 are the AND half, 32-63 the XOR half.
  std::vector<BYTE> bits(4 * 64, 0);                 // 32 wide: 4 bytes a row, 64 rows
  // Only the first byte of each row is set, with the leftmost pixel in the top bit: 0x30 is 0011
  // 0000 and 0x50 is 0101 0000. Columns 4 to 31 keep 0 in both halves and would draw black.
  for (int y = 0; y < 32; ++y) bits[4 * y] = 0x30;   // AND: columns 2, 3
  for (int y = 32; y < 64; ++y) bits[4 * y] = 0x50;  // XOR: columns 1, 3
  HBITMAP mask = CreateBitmap(32, 64, 1, 1, bits.data());
  ICONINFO info = {TRUE, 0, 0, mask, nullptr};
  HICON icon = CreateIconIndirect(&info);
  // Deleted before drawing, so the pixels below can only come from the icon's own copy.
  DeleteObject(mask);
  ASSERT_NE(icon, nullptr);
  Canvas canvas(32, 32, RGB(0x12, 0x34, 0x56));
  EXPECT_TRUE(DrawIconEx(canvas.dc, 0, 0, icon, 0, 0, 0, nullptr, DI_NORMAL));
  EXPECT_EQ(GetPixel(canvas.dc, 0, 5), kBlack);
  EXPECT_EQ(GetPixel(canvas.dc, 1, 5), kWhite);
  EXPECT_EQ(GetPixel(canvas.dc, 2, 5), RGB(0x12, 0x34, 0x56));
  // Inversion flips every bit of the background: 0x12 becomes 0xED, 0x34 becomes 0xCB and 0x56
  // becomes 0xA9.
  EXPECT_EQ(GetPixel(canvas.dc, 3, 5), RGB(0xED, 0xCB, 0xA9));
  EXPECT_EQ(GetPixel(canvas.dc, 0, 31), kBlack) << "the icon is 32 high, not 64";
  DestroyIcon(icon);
}

}  // namespace

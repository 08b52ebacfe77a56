// Helpers of the GDI and picture tests: a fixture that checks the GDI object balance, a drawing
// canvas, and pixel read-back.
#pragma once

#include <gtest/gtest.h>
#include <qzcontrol.h>
#include <windows.h>

#include <vector>

namespace QzGdiTest {

using PixelRows = std::vector<std::vector<COLORREF>>;

class GdiTest : public ::testing::Test {
 protected:
  void SetUp() override { start_ = QzControl::Live("win.gdi"); }
  void TearDown() override { EXPECT_EQ(LiveGdi(), 0) << "GDI objects left behind by the test"; }
  int64_t LiveGdi() const { return QzControl::Live("win.gdi") - start_; }

 private:
  int64_t start_ = 0;
};

// Every pixel of a bitmap (not selected anywhere), row by row.
inline PixelRows Pixels(HBITMAP bitmap) {
  BITMAP bm{};
  if (!GetObjectW(bitmap, sizeof bm, &bm)) return {};
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, bitmap);
  PixelRows rows(bm.bmHeight, std::vector<COLORREF>(bm.bmWidth));
  for (int y = 0; y < bm.bmHeight; ++y)
    for (int x = 0; x < bm.bmWidth; ++x) rows[y][x] = GetPixel(dc, x, y);
  SelectObject(dc, old);
  DeleteDC(dc);
  return rows;
}

// A 32-bit bitmap of one colour selected into its own memory DC.
struct Canvas {
  Canvas(int width, int height, COLORREF color)
      : bitmap(CreateBitmap(width, height, 1, 32, nullptr)), dc(CreateCompatibleDC(nullptr)) {
    old = SelectObject(dc, bitmap);
    HBRUSH brush = CreateSolidBrush(color);
    const RECT all = {0, 0, width, height};
    FillRect(dc, &all, brush);
    DeleteObject(brush);
  }
  ~Canvas() {
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(bitmap);
  }
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  PixelRows Read() const {
    BITMAP bm{};
    GetObjectW(bitmap, sizeof bm, &bm);
    PixelRows rows(bm.bmHeight, std::vector<COLORREF>(bm.bmWidth));
    for (int y = 0; y < bm.bmHeight; ++y)
      for (int x = 0; x < bm.bmWidth; ++x) rows[y][x] = GetPixel(dc, x, y);
    return rows;
  }

  HBITMAP bitmap;
  HDC dc;
  HGDIOBJ old;
};

// A size by size 32-bit bitmap: top-left, top-right, bottom-left and bottom-right quarters.
inline HBITMAP Quadrants(int size, COLORREF tl, COLORREF tr, COLORREF bl, COLORREF br) {
  HBITMAP bitmap = CreateBitmap(size, size, 1, 32, nullptr);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, bitmap);
  const int h = size / 2;
  const struct {
    RECT r;
    COLORREF c;
  } parts[] = {{{0, 0, h, h}, tl}, {{h, 0, size, h}, tr}, {{0, h, h, size}, bl}, {{h, h, size, size}, br}};
  for (const auto& p : parts) {
    HBRUSH brush = CreateSolidBrush(p.c);
    FillRect(dc, &p.r, brush);
    DeleteObject(brush);
  }
  SelectObject(dc, old);
  DeleteDC(dc);
  return bitmap;
}

// Sets a system colour for a scope.
class SysColorScope {
 public:
  SysColorScope(int index, COLORREF color) : index_(index), saved_(GetSysColor(index)) { Set(color); }
  ~SysColorScope() { Set(saved_); }
  SysColorScope(const SysColorScope&) = delete;
  SysColorScope& operator=(const SysColorScope&) = delete;

 private:
  void Set(COLORREF color) const { SetSysColors(1, &index_, &color); }
  INT index_;
  COLORREF saved_;
};

}  // namespace QzGdiTest

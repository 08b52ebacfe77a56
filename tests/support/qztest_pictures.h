// Pictures of one colour, pixel reads and NameValueMaps of images, for the tests of icons.
#pragma once

#include <atlcomcli.h>
#include <olectl.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <vector>

#include "brxglobalmanager.h"
#include "qznamevaluemap.h"

namespace QzResourcesTest {

constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);
constexpr COLORREF kGreen = RGB(0, 255, 0);
constexpr COLORREF kYellow = RGB(255, 255, 0);
constexpr COLORREF kGray = RGB(128, 128, 128);

inline HBITMAP Solid(int size, COLORREF color) {
  HBITMAP bitmap = CreateBitmap(size, size, 1, 32, nullptr);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, bitmap);
  HBRUSH brush = CreateSolidBrush(color);
  const RECT all = {0, 0, size, size};
  FillRect(dc, &all, brush);
  DeleteObject(brush);
  SelectObject(dc, old);
  DeleteDC(dc);
  return bitmap;
}

// A bitmap picture owning a new 32 by 32 bitmap of one colour (scaled to 16 where it is used).
inline ATL::CComPtr<IPictureDisp> Picture(COLORREF color) {
  PICTDESC desc{};
  desc.cbSizeofstruct = sizeof desc;
  desc.picType = PICTYPE_BITMAP;
  desc.bmp.hbitmap = Solid(32, color);
  ATL::CComPtr<IPictureDisp> picture;
  EXPECT_EQ(S_OK, OleCreatePictureIndirect(&desc, IID_IPictureDisp, TRUE, reinterpret_cast<void**>(&picture)));
  return picture;
}

inline COLORREF PixelOf(HBITMAP bitmap, int x = 8, int y = 8) {
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, bitmap);
  const COLORREF c = GetPixel(dc, x, y);
  SelectObject(dc, old);
  DeleteDC(dc);
  return c;
}

// The centre colour of an icon's colour image; the icon stays the caller's.
inline COLORREF IconPixel(HICON icon) {
  if (!icon) return CLR_INVALID;
  ICONINFO info{};
  if (!GetIconInfo(icon, &info)) return CLR_INVALID;
  const COLORREF c = info.hbmColor ? PixelOf(info.hbmColor) : CLR_INVALID;
  if (info.hbmColor) DeleteObject(info.hbmColor);
  DeleteObject(info.hbmMask);
  return c;
}

// The centre colour of a global image for a theme; CLR_INVALID for none.
inline COLORREF GlobalPixel(ULONG index, bool light) {
  HICON icon = BRxGlobalManager::Singleton().GetThemeIcon(static_cast<int>(index), light);
  const COLORREF c = IconPixel(icon);
  if (icon) DestroyIcon(icon);
  return c;
}

struct Pair {
  const wchar_t* id;
  ATL::CComVariant value;
};

inline ATL::CComPtr<NameValueMap> Images(const std::vector<Pair>& pairs) {
  ATL::CComPtr<NameValueMap> map;
  EXPECT_EQ(S_OK, CQzNameValueMap::Create(&map));
  for (const Pair& p : pairs) EXPECT_EQ(S_OK, map->Add(ATL::CComBSTR(p.id), p.value));
  return map;
}

inline ATL::CComVariant AsValue(IPictureDisp* picture) { return ATL::CComVariant(static_cast<IDispatch*>(picture)); }

}  // namespace QzResourcesTest

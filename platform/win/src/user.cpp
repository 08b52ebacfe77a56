// USER: the screen's device context, system colours, FillRect, CopyImage and icons.
#include <array>
#include <atomic>
#include <new>

#include "gdi_internal.h"
#include "qzcontrol.h"

using namespace QzGdi;

namespace {

// Implements USER calls for system colours, screen device contexts, bitmap copies and icons over
// the GDI objects in the shared Table. Handles become Dc, Bitmap, Brush or Icon pointers through
// Table::FindAs while Locked() holds the mutex, and the pointers are used within that scope.
// Drawing goes from a device context to its Surface, then through Fill for brushes or Transfer for
// images. Icons hold converted copies of the caller's bitmaps, which GetIconInfo copies out again
// and DrawIconEx combines. System colours live outside the Table in atomics.
constexpr int kColorCount = COLOR_MENUBAR + 1;

// Defaults of a standard Windows desktop; index 25 is not a colour and stays 0.
constexpr std::array<COLORREF, kColorCount> kDefaultColors = {
    RGB(200, 200, 200), RGB(0, 0, 0),       RGB(153, 180, 209), RGB(191, 205, 219), RGB(240, 240, 240),
    RGB(255, 255, 255), RGB(100, 100, 100), RGB(0, 0, 0),       RGB(0, 0, 0),       RGB(0, 0, 0),
    RGB(180, 180, 180), RGB(244, 247, 252), RGB(171, 171, 171), RGB(0, 120, 215),   RGB(255, 255, 255),
    RGB(240, 240, 240), RGB(160, 160, 160), RGB(109, 109, 109), RGB(0, 0, 0),       RGB(0, 0, 0),
    RGB(255, 255, 255), RGB(105, 105, 105), RGB(227, 227, 227), RGB(0, 0, 0),       RGB(255, 255, 225),
    0,                  RGB(0, 102, 204),   RGB(185, 209, 234), RGB(215, 228, 242), RGB(0, 120, 215),
    RGB(240, 240, 240)};

// The local statics are filled before the first caller gets the pointer, even if that caller runs
// during static initialisation. Atomic entries let GetSysColor read without the Table lock.
std::atomic<COLORREF>* SysColors() {
  static std::atomic<COLORREF> colors[kColorCount];
  static const bool initialised = [] {
    for (int i = 0; i < kColorCount; ++i) colors[i] = kDefaultColors[i];
    return true;
  }();
  (void)initialised;
  return colors;
}

// Tests that set system colours leave the defaults behind them.
const bool g_colorsReset = [] {
  // Registering happens at static initialisation; the inner function does its work later, when a
  // state reset runs it.
  QzControl::AddStateReset([] {
    for (int i = 0; i < kColorCount; ++i) SysColors()[i] = kDefaultColors[i];
  });
  return true;
}();

bool IsColorIndex(int index) { return index >= 0 && index < kColorCount && index != 25; }

// The caller must keep the returned lock in a variable, since the mutex is released when it goes
// out of scope. The mutex is not recursive: a helper called under the lock must not call this
// again.
std::unique_lock<std::mutex> Locked() { return std::unique_lock<std::mutex>(Table::Mutex()); }

// Null stands both for a handle that is not a device context and for a context without a surface;
// callers report the two alike.
Surface* DrawingSurface(HDC hdc) {
  Dc* dc = Table::FindAs<Dc>(hdc);
  return dc ? Table::SurfaceOf(*dc) : nullptr;
}

// The right and bottom edges are excluded and the rectangle is clipped to the surface: from -5 to
// 10 on a width of 8 fills columns 0 to 7. A reversed rectangle fills nothing. 64-bit edges let
// DrawIconEx add position and size without overflow.
void Fill(Surface& s, int64_t left, int64_t top, int64_t right, int64_t bottom, COLORREF color) {
  const uint32_t raw = s.RawNearest(color);
  for (int64_t y = std::max<int64_t>(top, 0); y < std::min<int64_t>(bottom, s.height); ++y)
    for (int64_t x = std::max<int64_t>(left, 0); x < std::min<int64_t>(right, s.width); ++x)
      s.SetRaw(static_cast<int>(x), static_cast<int>(y), raw);
}

// A copy of `source` with `bpp` bits per pixel, as a device-dependent bitmap would hold it.
bool Converted(const Surface& source, int width, int height, int bpp, Surface* out) {
  // Both sizes passed to Transfer are equal, so with the source's own size the pixels change
  // format but not scale.
  if (!MakeSurface(width, height, bpp, false, false, out)) return false;
  Transfer(*out, 0, 0, width, height, source, 0, 0, width, height, Rop::Copy);
  return true;
}

}  // namespace

namespace QzGdi {

bool BrushColor(HBRUSH brush, COLORREF* color) {
  const uintptr_t value = reinterpret_cast<uintptr_t>(brush);
  // Windows lets a colour index plus one stand in for a brush: value 6 is index 5, white by
  // default. Value 26 would be index 25, so it goes on to the Table lookup. No lock is taken here;
  // the callers in this file already hold it.
  if (value >= 1 && value <= static_cast<uintptr_t>(kColorCount) && IsColorIndex(static_cast<int>(value) - 1)) {
    *color = SysColors()[value - 1];
    return true;
  }
  const Brush* b = Table::FindAs<Brush>(brush);
  if (!b) return false;
  *color = b->color;
  return true;
}

}  // namespace QzGdi

extern "C" {

HDC GetDC(HWND hWnd) {
  if (hWnd) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  auto lock = Locked();
  if (Faulted("GetDC")) return nullptr;
  // A new entry per call, so each successful GetDC needs its own ReleaseDC.
  return ToHandle<HDC>(Table::Add(Dc{true, 0}));
}

int ReleaseDC(HWND hWnd, HDC hDC) {
  auto lock = Locked();
  const Dc* dc = Table::FindAs<Dc>(hDC);
  // A device context that is not a screen one is left alone and gives 0.
  if (hWnd || !dc || !dc->screen) return 0;
  Table::Remove(hDC);
  return 1;
}

// An invalid index gives 0, which is also the value of black, so the result alone cannot show the
// error.
DWORD GetSysColor(int nIndex) { return IsColorIndex(nIndex) ? SysColors()[nIndex].load() : 0; }

BOOL SetSysColors(int cElements, const INT* lpaElements, const COLORREF* lpaRgbValues) {
  if (cElements <= 0 || !lpaElements || !lpaRgbValues) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Checking the indexes before storing means that one bad index leaves the colours unchanged.
  for (int i = 0; i < cElements; ++i) {
    if (!IsColorIndex(lpaElements[i])) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
  }
  // The mask keeps the red, green and blue bytes and drops the top one.
  for (int i = 0; i < cElements; ++i) SysColors()[lpaElements[i]] = lpaRgbValues[i] & 0x00FFFFFF;
  return TRUE;
}

int FillRect(HDC hDC, const RECT* lprc, HBRUSH hbr) {
  if (!lprc) return 0;
  auto lock = Locked();
  Surface* s = DrawingSurface(hDC);
  COLORREF color;
  // The brush is resolved before drawing, so a bad handle leaves the surface untouched.
  if (!s || !BrushColor(hbr, &color)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  Fill(*s, lprc->left, lprc->top, lprc->right, lprc->bottom, color);
  return 1;
}

HANDLE CopyImage(HANDLE h, UINT type, int cx, int cy, UINT flags) {
  if (type != IMAGE_BITMAP) {
    SetLastError(type == IMAGE_ICON || type == IMAGE_CURSOR ? ERROR_NOT_SUPPORTED : ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if ((flags & ~static_cast<UINT>(LR_CREATEDIBSECTION | LR_COPYDELETEORG | LR_DEFAULTSIZE)) || cx < 0 || cy < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto lock = Locked();
  Bitmap* source = Table::FindAs<Bitmap>(h);
  if (!source) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  if (Faulted("CopyImage")) return nullptr;
  const Surface& from = source->surface;
  // A zero size takes that side from the source: cx 50 and cy 0 on a 100 by 80 bitmap give 50 by
  // 80, with the width alone scaled.
  const int width = cx ? cx : from.width, height = cy ? cy : from.height;
  const bool dib = (flags & LR_CREATEDIBSECTION) != 0;
  Surface copy;
  if (!MakeSurface(width, height, from.bpp, dib, dib, &copy)) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  // MakeSurface is not given the source's palette, so it is copied before the pixels are
  // transferred.
  std::copy(std::begin(from.palette), std::end(from.palette), std::begin(copy.palette));
  Transfer(copy, 0, 0, width, height, from, 0, 0, from.width, from.height, Rop::Copy);
  const uintptr_t result = AddBitmap(std::move(copy), dib);
  // The original goes only after the copy has its handle. A stock or selected bitmap is kept, and
  // the call still succeeds.
  if (result && (flags & LR_COPYDELETEORG) && !source->stock && !source->selectedInto) Table::Remove(h);
  return ToHandle<HANDLE>(result);
}

HICON CreateIconIndirect(PICONINFO piconinfo) {
  if (!piconinfo) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto lock = Locked();
  const Bitmap* mask = Table::FindAs<Bitmap>(piconinfo->hbmMask);
  // Null here can mean no colour image or a bad handle; the check below tells them apart by
  // hbmColor.
  const Bitmap* color = piconinfo->hbmColor ? Table::FindAs<Bitmap>(piconinfo->hbmColor) : nullptr;
  // Without a colour image the mask holds both halves, so it needs an even height of at least 2.
  if (!mask || (piconinfo->hbmColor && !color) || (!color && mask->surface.height < 2)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (Faulted("CreateIconIndirect")) return nullptr;
  try {
    Icon icon;
    Surface image;
    if (!Converted(mask->surface, mask->surface.width, mask->surface.height, 1, &icon.mask) ||
        (color && !Converted(color->surface, color->surface.width, color->surface.height, 32, &image))) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return nullptr;
    }
    // Left empty for a monochrome icon; GetIconInfo and DrawIconEx test this to choose their path.
    if (color) icon.color = std::move(image);
    icon.isIcon = piconinfo->fIcon ? TRUE : FALSE;
    // An icon's hot spot is its centre whatever the caller gave.
    icon.xHotspot = icon.isIcon ? static_cast<DWORD>(icon.Width() / 2) : piconinfo->xHotspot;
    icon.yHotspot = icon.isIcon ? static_cast<DWORD>(icon.Height() / 2) : piconinfo->yHotspot;
    return ToHandle<HICON>(Table::Add(std::move(icon)));
  } catch (const std::bad_alloc&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
}

BOOL GetIconInfo(HICON hIcon, PICONINFO piconinfo) {
  if (!piconinfo) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  auto lock = Locked();
  const Icon* icon = Table::FindAs<Icon>(hIcon);
  if (!icon) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (Faulted("GetIconInfo")) return FALSE;
  // The caller owns the two new bitmaps.
  try {
    // Copied first, because AddBitmap takes the surface over and the icon must keep its own.
    Surface mask = icon->mask;
    const uintptr_t hMask = AddBitmap(std::move(mask), false);
    if (!hMask) return FALSE;
    uintptr_t hColor = 0;
    if (icon->color) {
      Surface color = *icon->color;
      hColor = AddBitmap(std::move(color), false);
      if (!hColor) {
        // The caller has not received the mask yet, so it must be removed here or nobody would
        // free it.
        Table::Remove(ToHandle<void*>(hMask));
        return FALSE;
      }
    }
    // The record is filled after both bitmaps exist, so a failure leaves it as it was. A
    // monochrome icon gives a null hbmColor.
    piconinfo->fIcon = icon->isIcon;
    piconinfo->xHotspot = icon->xHotspot;
    piconinfo->yHotspot = icon->yHotspot;
    piconinfo->hbmMask = ToHandle<HBITMAP>(hMask);
    piconinfo->hbmColor = ToHandle<HBITMAP>(hColor);
    return TRUE;
  } catch (const std::bad_alloc&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
}

BOOL DestroyIcon(HICON hIcon) {
  auto lock = Locked();
  if (!Table::FindAs<Icon>(hIcon)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  Table::Remove(hIcon);
  return TRUE;
}

BOOL DrawIconEx(HDC hdc, int xLeft, int yTop, HICON hIcon, int cxWidth, int cyWidth, UINT istepIfAniCur,
                HBRUSH hbrFlickerFreeDraw, UINT diFlags) {
  (void)istepIfAniCur;  // no animated cursors here
  // At least one of DI_MASK and DI_IMAGE is required, and no other flag is accepted.
  if (!(diFlags & DI_NORMAL) || (diFlags & ~static_cast<UINT>(DI_NORMAL)) || cxWidth < 0 || cyWidth < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  auto lock = Locked();
  Surface* dest = DrawingSurface(hdc);
  const Icon* icon = Table::FindAs<Icon>(hIcon);
  COLORREF background = 0;
  if (!dest || !icon || (hbrFlickerFreeDraw && !BrushColor(hbrFlickerFreeDraw, &background))) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  const int w = icon->Width(), h = icon->Height();
  const int cx = cxWidth ? cxWidth : w, cy = cyWidth ? cyWidth : h;
  // The flicker-free brush fills the target first, then the mask and the image go over it as
  // Windows draws an icon without alpha: AND with the mask, XOR with the image.
  if (hbrFlickerFreeDraw)
    Fill(*dest, xLeft, yTop, static_cast<int64_t>(xLeft) + cx, static_cast<int64_t>(yTop) + cy, background);
  const bool both = (diFlags & DI_NORMAL) == DI_NORMAL;
  // Where a mask bit is set, AND keeps the target and a black image pixel leaves it so; where it
  // is clear, AND gives black and XOR puts the image colour there. With a single flag the chosen
  // part is copied plainly.
  if (diFlags & DI_MASK) Transfer(*dest, xLeft, yTop, cx, cy, icon->mask, 0, 0, w, h, both ? Rop::And : Rop::Copy);
  if (diFlags & DI_IMAGE) {
    const Rop rop = both ? Rop::Invert : Rop::Copy;
    // Without a colour image the XOR part is the lower half of the mask: for a 32 by 64 mask with
    // h at 32, AND uses rows 0 to 31 and XOR rows 32 to 63.
    if (icon->color)
      Transfer(*dest, xLeft, yTop, cx, cy, *icon->color, 0, 0, w, h, rop);
    else
      Transfer(*dest, xLeft, yTop, cx, cy, icon->mask, 0, h, w, h, rop);
  }
  return TRUE;
}

}  // extern "C"

// The object table behind the GDI and USER functions of platform/win (not a public header).
//
// Every bitmap, brush, device context and icon is an entry of one table. A handle is
// (reuse count << 16) | slot, below 2^31, so it survives a 32-bit OLE_HANDLE and a stale handle
// to a reused slot is refused. Live entries count in "win.gdi"; the stock bitmap does not.
// Callers hold Table::Mutex() for every access, including to the pixels of a surface.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <variant>
#include <vector>

namespace QzGdi {

// Pixels in the layout their creator sees: top-down rows aligned to 16 bits for a device-dependent
// bitmap, rows aligned to 32 bits (bottom-up unless the height was negative) for a DIB section.
// A 1-bit pixel is an index into `palette` ({black, white} for device-dependent bitmaps); a 32-bit
// pixel is 0xAARRGGBB, stored as the bytes blue, green, red, alpha.
struct Surface {
  int width = 0;
  int height = 0;
  int bpp = 1;
  int stride = 0;
  bool bottomUp = false;
  RGBQUAD palette[2] = {{0, 0, 0, 0}, {255, 255, 255, 0}};
  std::vector<uint8_t> bits;

  bool Contains(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
  uint32_t Raw(int x, int y) const;
  void SetRaw(int x, int y, uint32_t raw);
  COLORREF ColorOf(uint32_t raw) const;
  // The pixel value nearest to a colour (SetPixel, FillRect).
  uint32_t RawNearest(COLORREF color) const;
  // A pixel value converted from another surface as a transfer does: colour to colour keeps the
  // value; a colour reaches a 1-bit surface as the background (white) index when it is white and
  // as the other index otherwise; a 1-bit pixel reaches a colour surface as its palette colour.
  uint32_t RawFrom(const Surface& source, uint32_t raw) const;
};

// A zeroed surface of 1 or 32 bits per pixel; false when it is too large or memory ran out.
bool MakeSurface(int width, int height, int bpp, bool dib, bool bottomUp, Surface* out);

// The four raster operations of BitBlt on pixel values.
enum class Rop { Copy, And, Invert, Paint };
bool RopFromCode(DWORD code, Rop* rop);

// Nearest-pixel transfer of (sx, sy, sw, sh) of `source` onto (dx, dy, dw, dh) of `dest`, clipped
// to both. Source and destination may be the same surface.
void Transfer(Surface& dest, int dx, int dy, int dw, int dh, const Surface& source, int sx, int sy, int sw, int sh,
              Rop rop);

struct Bitmap {
  Surface surface;
  bool dib = false;
  bool stock = false;
  BITMAPINFOHEADER header{};  // DIB sections: the header the bits are described by
  uintptr_t selectedInto = 0;  // the memory DC holding it, 0 for none (never set for the stock bitmap)
};

struct Brush {
  COLORREF color = 0;
};

struct Dc {
  bool screen = false;
  uintptr_t bitmap = 0;  // memory DCs: the selected bitmap
};

struct Icon {
  Surface mask;                  // 1 bit per pixel; twice the icon's height when there is no colour image
  std::optional<Surface> color;  // 32 bits per pixel
  BOOL isIcon = TRUE;
  DWORD xHotspot = 0;
  DWORD yHotspot = 0;
  int Width() const { return color ? color->width : mask.width; }
  int Height() const { return color ? color->height : mask.height / 2; }
};

// An image list: images of one size, each a 32-bit colour surface and a 1-bit mask.
struct ImageList {
  int cx = 0;
  int cy = 0;
  UINT flags = 0;
  std::vector<Icon> images;
};

using Object = std::variant<Bitmap, Brush, Dc, Icon, ImageList>;

class Table {
 public:
  static std::mutex& Mutex();
  // The handle of a new entry; 0 (with the last error set) when the table is full or memory ran out.
  static uintptr_t Add(Object&& object);
  static Object* Find(const void* handle);
  template <class T>
  static T* FindAs(const void* handle) {
    Object* o = Find(handle);
    return o ? std::get_if<T>(o) : nullptr;
  }
  static void Remove(const void* handle);
  // The 1 by 1 monochrome bitmap a memory DC starts with (made on first use, never deleted).
  static uintptr_t StockBitmap();
  // The surface a DC draws on: null for the screen, which has no pixels here.
  static Surface* SurfaceOf(const Dc& dc);
};

template <class H>
H ToHandle(uintptr_t value) {
  return reinterpret_cast<H>(value);
}

// A new bitmap entry holding a copy of `surface` (as a device-dependent bitmap unless `dib`).
uintptr_t AddBitmap(Surface&& surface, bool dib);

// The fault point `name`: true (with the armed code as last error) when this call must fail.
bool Faulted(const char* name);

// The colour a brush paints with: a brush handle, or a system colour index plus one.
bool BrushColor(HBRUSH brush, COLORREF* color);

}  // namespace QzGdi

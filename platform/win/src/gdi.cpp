// GDI: the object table, bitmaps, brushes, memory device contexts, pixels and BitBlt.
#include <qzcontrol.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "gdi_internal.h"

namespace QzGdi {

namespace {

// Bigger requests fail as out of memory instead of reaching the allocator.
constexpr uint64_t kMaxSurfaceBytes = 256ull << 20;
// A handle holds the slot index in its low 16 bits and the reuse number above them: slot 5 in its
// first use is 0x00010005. Limiting the reuse number to 15 bits keeps handles at or below
// 0x7FFFFFFF, the bound that SlotOf checks.
constexpr uintptr_t kMaxSlot = 0xFFFF;
constexpr uint16_t kMaxReuse = 0x7FFF;
constexpr COLORREF kWhite = RGB(255, 255, 255);

// The reuse number outlives the object. It changes when the slot is filled again, so a handle to
// the deleted object does not find the new one.
struct Slot {
  uint16_t reuse = 0;
  std::unique_ptr<Object> object;
};

// The mutex guards everything here, including the contents of the objects. Objects are held by
// pointer, so an Object* stays valid when slots grows, while a Slot* does not.
struct State {
  std::mutex mutex;
  std::vector<Slot> slots = std::vector<Slot>(1);  // slot 0 is never used: handle 0 is null
  std::vector<uintptr_t> freeSlots;
  uintptr_t stockBitmap = 0;
};

// Never destroyed: objects still alive at exit (a global wrapper's bitmap) are deleted through
// the table after other static destructors may have run.
State& TheState() {
  static State* state = new State;
  return *state;
}

std::atomic<int64_t>& LiveObjects() {
  static std::atomic<int64_t>& counter = QzControl::Counter("win.gdi");
  return counter;
}

bool IsStock(const Object& o) {
  const Bitmap* b = std::get_if<Bitmap>(&o);
  return b && b->stock;
}

// The caller holds the table's mutex. Returns 0 with the last error set when memory or slots run
// out. The object is allocated before a slot is taken, so a failure there leaves the table as it
// was.
uintptr_t AddLocked(State& s, Object&& object) {
  try {
    auto owned = std::make_unique<Object>(std::move(object));
    uintptr_t index;
    if (!s.freeSlots.empty()) {
      index = s.freeSlots.back();
      s.freeSlots.pop_back();
    } else if (s.slots.size() <= kMaxSlot) {
      s.slots.emplace_back();
      index = s.slots.size() - 1;
    } else {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return 0;
    }
    Slot& slot = s.slots[index];
    // Runs from 1 to 0x7FFF and then starts at 1 again: 0 gives 1, and 0x7FFF % 0x7FFF + 1 gives
    // 1. It is never 0, so handles are above 0xFFFF.
    slot.reuse = static_cast<uint16_t>(slot.reuse % kMaxReuse + 1);
    // The stock bitmap is left out of the count. It lives as long as the process, and Remove
    // refuses it, so counting it would look like a leaked object.
    if (!IsStock(*owned)) ++LiveObjects();
    slot.object = std::move(owned);
    return (static_cast<uintptr_t>(slot.reuse) << 16) | index;
  } catch (const std::bad_alloc&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
}

// Null, values out of range, empty slots and outdated reuse numbers all give null. Any value may
// therefore be passed in, since it is used as an index only after the bounds check.
Slot* SlotOf(State& s, const void* handle) {
  const uintptr_t value = reinterpret_cast<uintptr_t>(handle);
  if (value == 0 || value > 0x7FFFFFFF) return nullptr;
  const uintptr_t index = value & kMaxSlot;
  if (index == 0 || index >= s.slots.size()) return nullptr;
  Slot& slot = s.slots[index];
  if (!slot.object || slot.reuse != (value >> 16)) return nullptr;
  return &slot;
}

// Maps a row counted from the top to its place in memory: in a bottom-up surface of height 3, y =
// 0 is stored as row 2.
int RowOf(const Surface& s, int y) { return s.bottomUp ? s.height - 1 - y : y; }

// COLORREF has red in its low byte, the pixel has blue there: RGB(1, 2, 3) is 0x00030201 and
// becomes 0x00010203. The top byte is 0.
uint32_t Raw32(COLORREF c) {
  return (static_cast<uint32_t>(GetRValue(c)) << 16) | (static_cast<uint32_t>(GetGValue(c)) << 8) | GetBValue(c);
}

int Distance(const RGBQUAD& q, COLORREF c) {
  const int r = q.rgbRed - GetRValue(c), g = q.rgbGreen - GetGValue(c), b = q.rgbBlue - GetBValue(c);
  return r * r + g * g + b * b;
}

// For one-bit pixels full is 1, which keeps the result a valid palette index.
uint32_t Apply(Rop rop, uint32_t dest, uint32_t source, uint32_t full) {
  switch (rop) {
    case Rop::Copy:
      return source & full;
    case Rop::And:
      return dest & source & full;
    case Rop::Invert:
      return (dest ^ source) & full;
    case Rop::Paint:
      return (dest | source) & full;
  }
  return dest;
}

}  // namespace

// Does no bounds check; callers test Contains or clip first. The leftmost pixel of a monochrome
// byte is its highest bit: x = 10 reads byte 1 shifted right by 5.
uint32_t Surface::Raw(int x, int y) const {
  const uint8_t* row = bits.data() + static_cast<size_t>(RowOf(*this, y)) * stride;
  if (bpp == 1) return (row[x >> 3] >> (7 - (x & 7))) & 1u;
  uint32_t v;
  std::memcpy(&v, row + 4 * static_cast<size_t>(x), 4);  // little-endian host: bytes B, G, R, A
  return v;
}

void Surface::SetRaw(int x, int y, uint32_t raw) {
  uint8_t* row = bits.data() + static_cast<size_t>(RowOf(*this, y)) * stride;
  if (bpp == 1) {
    const uint8_t bit = static_cast<uint8_t>(0x80u >> (x & 7));
    row[x >> 3] = (raw & 1u) ? (row[x >> 3] | bit) : (row[x >> 3] & ~bit);
    return;
  }
  std::memcpy(row + 4 * static_cast<size_t>(x), &raw, 4);
}

COLORREF Surface::ColorOf(uint32_t raw) const {
  if (bpp == 1) {
    const RGBQUAD& q = palette[raw & 1u];
    return RGB(q.rgbRed, q.rgbGreen, q.rgbBlue);
  }
  return RGB((raw >> 16) & 0xFF, (raw >> 8) & 0xFF, raw & 0xFF);
}

// On a monochrome surface a tie goes to index 0, because the comparison is strict.
uint32_t Surface::RawNearest(COLORREF color) const {
  if (bpp == 32) return Raw32(color);
  return Distance(palette[1], color) < Distance(palette[0], color) ? 1u : 0u;
}

// Equal depths copy the raw value, so between two monochrome surfaces the index is kept even if
// their palettes differ. From 32 bits to one bit, exact white becomes the index nearest to white
// and any other colour the other index: RGB(254, 254, 254) counts as not white. SetPixel differs
// here, as it picks the nearest colour.
uint32_t Surface::RawFrom(const Surface& source, uint32_t raw) const {
  if (source.bpp == bpp) return raw;
  const COLORREF c = source.ColorOf(raw);
  if (bpp == 32) return Raw32(c);
  const uint32_t background = RawNearest(kWhite);
  return c == kWhite ? background : 1u - background;
}

// Makes a zero-filled surface; out is written only on success.
bool MakeSurface(int width, int height, int bpp, bool dib, bool bottomUp, Surface* out) {
  if (width <= 0 || height <= 0 || (bpp != 1 && bpp != 32)) return false;
  const uint64_t rowBits = static_cast<uint64_t>(width) * bpp;
  // DIB rows are padded to 32 bits, others to 16: a monochrome row 10 pixels wide takes 4 bytes as
  // a DIB and 2 otherwise.
  const uint64_t stride = dib ? (rowBits + 31) / 32 * 4 : (rowBits + 15) / 16 * 2;
  // Even the largest int width and height at 32 bits per pixel fit in 64 bits, so the limit is
  // tested against the true size. Passing it also means that the stride fits an int.
  const uint64_t bytes = stride * static_cast<uint64_t>(height);
  if (bytes > kMaxSurfaceBytes) return false;
  try {
    Surface s;
    s.width = width;
    s.height = height;
    s.bpp = bpp;
    s.stride = static_cast<int>(stride);
    s.bottomUp = bottomUp;
    s.bits.assign(static_cast<size_t>(bytes), 0);
    *out = std::move(s);
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

bool RopFromCode(DWORD code, Rop* rop) {
  switch (code) {
    case SRCCOPY:
      *rop = Rop::Copy;
      return true;
    case SRCAND:
      *rop = Rop::And;
      return true;
    case SRCINVERT:
      *rop = Rop::Invert;
      return true;
    case SRCPAINT:
      *rop = Rop::Paint;
      return true;
  }
  return false;
}

// Copies with scaling; BitBlt passes equal sizes. Sizes of zero or less do nothing, and
// destination pixels whose source lies outside the source surface keep their value. The caller
// holds the table's mutex and handles bad_alloc from the copy, which is made before any pixel
// changes.
void Transfer(Surface& dest, int dx, int dy, int dw, int dh, const Surface& source, int sx, int sy, int sw, int sh,
              Rop rop) {
  if (dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0) return;
  // A region that overlaps its own destination is read from a copy.
  std::optional<Surface> copy;
  const Surface* src = &source;
  if (&source == &dest) {
    copy = source;
    src = &*copy;
  }
  const uint32_t full = dest.bpp == 1 ? 1u : 0xFFFFFFFFu;
  // Clips to the destination by narrowing the range of i and j, not by moving dx or dy, so the
  // scaling stays tied to the unclipped rectangle. With dx = -3 the loop starts at i = 3. The
  // 64-bit type keeps negating the smallest int from overflowing.
  const int64_t i0 = std::max<int64_t>(0, -static_cast<int64_t>(dx));
  const int64_t i1 = std::min<int64_t>(dw, static_cast<int64_t>(dest.width) - dx);
  const int64_t j0 = std::max<int64_t>(0, -static_cast<int64_t>(dy));
  const int64_t j1 = std::min<int64_t>(dh, static_cast<int64_t>(dest.height) - dy);
  for (int64_t j = j0; j < j1; ++j) {
    const int64_t y = sy + (2 * j + 1) * sh / (2 * static_cast<int64_t>(dh));
    if (y < 0 || y >= src->height) continue;
    for (int64_t i = i0; i < i1; ++i) {
      // Samples at the centre of the destination pixel. Stretching 2 pixels to 4 reads 0, 0, 1, 1;
      // shrinking 4 to 2 reads 1 and 3; with equal sizes the term is just i.
      const int64_t x = sx + (2 * i + 1) * sw / (2 * static_cast<int64_t>(dw));
      if (x < 0 || x >= src->width) continue;
      const int tx = static_cast<int>(dx + i), ty = static_cast<int>(dy + j);
      const uint32_t s = dest.RawFrom(*src, src->Raw(static_cast<int>(x), static_cast<int>(y)));
      dest.SetRaw(tx, ty, Apply(rop, dest.Raw(tx, ty), s, full));
    }
  }
}

// The other Table functions do not lock by themselves: callers hold this mutex across the lookup
// and for as long as they use the pointer. It is not recursive, so an exported function must not
// call another one that locks while it holds it.
std::mutex& Table::Mutex() { return TheState().mutex; }

uintptr_t Table::Add(Object&& object) { return AddLocked(TheState(), std::move(object)); }

Object* Table::Find(const void* handle) {
  Slot* slot = SlotOf(TheState(), handle);
  return slot ? slot->object.get() : nullptr;
}

// Unknown handles and the stock bitmap are ignored. It does not look at selectedInto; DeleteObject
// and DeleteDC settle that first.
void Table::Remove(const void* handle) {
  State& s = TheState();
  Slot* slot = SlotOf(s, handle);
  if (!slot || IsStock(*slot->object)) return;
  slot->object.reset();
  --LiveObjects();
  try {
    s.freeSlots.push_back(reinterpret_cast<uintptr_t>(handle) & kMaxSlot);
  } catch (const std::bad_alloc&) {
    // The slot stays unused; the table still works.
  }
}

// Made on first use and shared by the memory DCs. If creation fails the field stays 0, and the
// next call tries again.
uintptr_t Table::StockBitmap() {
  State& s = TheState();
  if (!s.stockBitmap) {
    Bitmap stock;
    stock.stock = true;
    if (!MakeSurface(1, 1, 1, false, false, &stock.surface)) return 0;
    s.stockBitmap = AddLocked(s, std::move(stock));
  }
  return s.stockBitmap;
}

// Null for the screen, which has no pixels here, and for a DC whose bitmap is not in the table.
Surface* Table::SurfaceOf(const Dc& dc) {
  if (dc.screen) return nullptr;
  Bitmap* b = FindAs<Bitmap>(ToHandle<void*>(dc.bitmap));
  return b ? &b->surface : nullptr;
}

uintptr_t AddBitmap(Surface&& surface, bool dib) {
  Bitmap b;
  b.dib = dib;
  if (dib) {
    BITMAPINFOHEADER& h = b.header;
    h.biSize = sizeof(BITMAPINFOHEADER);
    h.biWidth = surface.width;
    // The sign carries the row order: 10 rows are 10 when stored bottom-up and -10 when stored
    // top-down. GetObjectW returns this header as it is.
    h.biHeight = surface.bottomUp ? surface.height : -surface.height;
    h.biPlanes = 1;
    h.biBitCount = static_cast<WORD>(surface.bpp);
    h.biCompression = BI_RGB;
    h.biSizeImage = static_cast<DWORD>(surface.stride) * static_cast<DWORD>(surface.height);
  }
  b.surface = std::move(surface);
  return Table::Add(std::move(b));
}

// Asks QzControl whether the named function is to fail now, and sets the last error if so; a code
// of 0 stands for out of memory. Callers check their arguments first, so errors in those take
// precedence.
bool Faulted(const char* name) {
  int32_t code = 0;
  if (!QzControl::ShouldFail(name, &code)) return false;
  SetLastError(code ? static_cast<DWORD>(code) : ERROR_NOT_ENOUGH_MEMORY);
  return true;
}

}  // namespace QzGdi

using namespace QzGdi;

namespace {

std::unique_lock<std::mutex> Locked() { return std::unique_lock<std::mutex>(Table::Mutex()); }

// The caller holds the lock. The pointer given in surface leads into the table's own object and is
// good until the bitmap is removed.
HBITMAP NewBitmap(int width, int height, int bpp, bool dib, bool bottomUp, Surface** surface = nullptr) {
  Surface s;
  if (!MakeSurface(width, height, bpp, dib, bottomUp, &s)) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  const uintptr_t h = AddBitmap(std::move(s), dib);
  if (h && surface) *surface = &Table::FindAs<Bitmap>(ToHandle<void*>(h))->surface;
  return ToHandle<HBITMAP>(h);
}

// Null also for a screen DC, so GetPixel and SetPixel answer CLR_INVALID there, and BitBlt fails
// with an invalid handle.
Surface* DrawingSurface(HDC hdc) {
  Dc* dc = Table::FindAs<Dc>(hdc);
  return dc ? Table::SurfaceOf(*dc) : nullptr;
}

}  // namespace

extern "C" {

HBITMAP CreateBitmap(int nWidth, int nHeight, UINT nPlanes, UINT nBitCount, const void* lpBits) {
  if (nWidth < 0 || nHeight < 0 || nPlanes != 1 || (nBitCount != 1 && nBitCount != 32)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto lock = Locked();
  if (Faulted("CreateBitmap")) return nullptr;
  // An empty size gives a 1 by 1 monochrome bitmap, as on Windows.
  if (nWidth == 0 || nHeight == 0) return NewBitmap(1, 1, 1, false, false);
  Surface* s = nullptr;
  HBITMAP h = NewBitmap(nWidth, nHeight, static_cast<int>(nBitCount), false, false, &s);
  // Reads stride times height bytes, so lpBits must hold that many, with rows padded to 16 bits: a
  // 10 by 3 monochrome bitmap takes 6 bytes.
  if (h && lpBits) std::memcpy(s->bits.data(), lpBits, s->bits.size());
  return h;
}

HBITMAP CreateCompatibleBitmap(HDC hdc, int cx, int cy) {
  auto lock = Locked();
  Dc* dc = Table::FindAs<Dc>(hdc);
  if (!dc) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  if (cx < 0 || cy < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (Faulted("CreateCompatibleBitmap")) return nullptr;
  if (cx == 0 || cy == 0) return NewBitmap(1, 1, 1, false, false);
  if (dc->screen) return NewBitmap(cx, cy, 32, false, false);
  // A memory DC's format is that of its bitmap: monochrome while it holds the stock bitmap, and
  // a DIB section of the same kind when it holds one.
  const Bitmap* selected = Table::FindAs<Bitmap>(ToHandle<void*>(dc->bitmap));
  if (!selected) return NewBitmap(cx, cy, 32, false, false);
  Surface* s = nullptr;
  HBITMAP h = NewBitmap(cx, cy, selected->surface.bpp, selected->dib, selected->dib && selected->surface.bottomUp, &s);
  // A transfer between monochrome surfaces copies indexes, so the new bitmap needs the same
  // palette to show the same colours.
  if (h) std::copy(std::begin(selected->surface.palette), std::end(selected->surface.palette), std::begin(s->palette));
  return h;
}

HBITMAP CreateDIBSection(HDC hdc, const BITMAPINFO* pbmi, UINT usage, void** ppvBits, HANDLE hSection,
                         DWORD offset) {
  (void)hdc;  // only DIB_PAL_COLORS would need it
  // Cleared before the checks, so a failed call leaves the caller with null.
  if (ppvBits) *ppvBits = nullptr;
  if (!pbmi || usage != DIB_RGB_COLORS || hSection || offset) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const BITMAPINFOHEADER& h = pbmi->bmiHeader;
  // INT32_MIN is refused because the height is negated below for top-down bitmaps, and that value
  // has no positive counterpart in an int.
  if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biWidth <= 0 || h.biHeight == 0 || h.biHeight == INT32_MIN ||
      h.biPlanes != 1 || (h.biBitCount != 1 && h.biBitCount != 32) || h.biCompression != BI_RGB) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto lock = Locked();
  if (Faulted("CreateDIBSection")) return nullptr;
  const bool bottomUp = h.biHeight > 0;
  Surface* s = nullptr;
  HBITMAP bitmap = NewBitmap(h.biWidth, bottomUp ? h.biHeight : -h.biHeight, h.biBitCount, true, bottomUp, &s);
  if (!bitmap) return nullptr;
  if (h.biBitCount == 1) {
    // The colour table follows the header, whatever size the header declares.
    const auto* colors = reinterpret_cast<const RGBQUAD*>(reinterpret_cast<const BYTE*>(pbmi) + h.biSize);
    // Zero means the full table of two colours, and larger counts are cut to the two entries that
    // the palette has. With a count of 1 the second entry keeps its default.
    const DWORD count = h.biClrUsed == 0 || h.biClrUsed > 2 ? 2 : h.biClrUsed;
    for (DWORD i = 0; i < count; ++i) s->palette[i] = colors[i];
  }
  // The caller draws through this pointer directly. It holds until the bitmap is deleted, because
  // drawing changes the pixels in place and does not replace the buffer.
  if (ppvBits) *ppvBits = s->bits.data();
  return bitmap;
}

HBRUSH CreateSolidBrush(COLORREF color) {
  auto lock = Locked();
  if (Faulted("CreateSolidBrush")) return nullptr;
  return ToHandle<HBRUSH>(Table::Add(Brush{color}));
}

// A null pv asks for the size needed. For a DIB section, a buffer too small for DIBSECTION but
// large enough for BITMAP gets just the BITMAP part, and the return value tells which one was
// written.
int GetObjectW(HANDLE h, int c, LPVOID pv) {
  auto lock = Locked();
  Object* o = Table::Find(h);
  if (!o || c < 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  if (const Brush* brush = std::get_if<Brush>(o)) {
    if (!pv) return sizeof(LOGBRUSH);
    if (c < static_cast<int>(sizeof(LOGBRUSH))) return 0;
    const LOGBRUSH lb = {BS_SOLID, brush->color, 0};
    std::memcpy(pv, &lb, sizeof lb);
    return sizeof(LOGBRUSH);
  }
  Bitmap* b = std::get_if<Bitmap>(o);
  if (!b) {
    SetLastError(ERROR_INVALID_HANDLE);  // device contexts and icons have no object description
    return 0;
  }
  const int full = b->dib ? sizeof(DIBSECTION) : sizeof(BITMAP);
  if (!pv) return full;
  if (c < static_cast<int>(sizeof(BITMAP))) return 0;
  DIBSECTION ds{};
  ds.dsBm.bmWidth = b->surface.width;
  ds.dsBm.bmHeight = b->surface.height;
  ds.dsBm.bmWidthBytes = b->surface.stride;
  ds.dsBm.bmPlanes = 1;
  ds.dsBm.bmBitsPixel = static_cast<WORD>(b->surface.bpp);
  ds.dsBm.bmBits = b->dib ? b->surface.bits.data() : nullptr;
  if (!b->dib || c < static_cast<int>(sizeof(DIBSECTION))) {
    std::memcpy(pv, &ds.dsBm, sizeof(BITMAP));
    return sizeof(BITMAP);
  }
  ds.dsBmih = b->header;
  std::memcpy(pv, &ds, sizeof ds);
  return sizeof(DIBSECTION);
}

// Accepts bitmaps and brushes. Deleting the stock bitmap reports success but leaves it in place,
// since DCs share it. A selected bitmap must first be replaced in its DC, or the DC deleted.
BOOL DeleteObject(HGDIOBJ ho) {
  auto lock = Locked();
  Object* o = Table::Find(ho);
  if (Bitmap* b = o ? std::get_if<Bitmap>(o) : nullptr) {
    if (b->stock) return TRUE;
    if (b->selectedInto) return FALSE;  // still selected into a device context
  } else if (!o || !std::holds_alternative<Brush>(*o)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  Table::Remove(ho);
  return TRUE;
}

HDC CreateCompatibleDC(HDC hdc) {
  auto lock = Locked();
  if (hdc && !Table::FindAs<Dc>(hdc)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  if (Faulted("CreateCompatibleDC")) return nullptr;
  const uintptr_t stock = Table::StockBitmap();
  if (!stock) return nullptr;
  return ToHandle<HDC>(Table::Add(Dc{false, stock}));
}

BOOL DeleteDC(HDC hdc) {
  auto lock = Locked();
  Dc* dc = Table::FindAs<Dc>(hdc);
  if (!dc || dc->screen) {  // the screen's DC goes back with ReleaseDC
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // Frees the bitmap from this DC but does not delete it; without this, DeleteObject would go on
  // refusing it.
  if (Bitmap* b = Table::FindAs<Bitmap>(ToHandle<void*>(dc->bitmap))) b->selectedInto = 0;
  Table::Remove(hdc);
  return TRUE;
}

HGDIOBJ SelectObject(HDC hdc, HGDIOBJ h) {
  auto lock = Locked();
  Dc* dc = Table::FindAs<Dc>(hdc);
  Bitmap* b = Table::FindAs<Bitmap>(h);
  // Only bitmaps are selected here, and only into memory DCs, one DC at a time.
  if (!dc || !b) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  const uintptr_t self = reinterpret_cast<uintptr_t>(hdc);
  // Selecting a bitmap again into the DC that already holds it is allowed; another DC must let go
  // of it first.
  if (dc->screen || (b->selectedInto && b->selectedInto != self)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const uintptr_t previous = dc->bitmap;
  // The old bitmap is released before the new one is marked. When both are the same bitmap, the
  // reverse order would leave it unmarked, and DeleteObject could remove it while it is still
  // selected.
  if (Bitmap* old = Table::FindAs<Bitmap>(ToHandle<void*>(previous))) old->selectedInto = 0;
  // The stock bitmap is not marked, because several DCs may hold it at once.
  if (!b->stock) b->selectedInto = self;
  dc->bitmap = reinterpret_cast<uintptr_t>(h);
  return ToHandle<HGDIOBJ>(previous);
}

int GetDeviceCaps(HDC hdc, int index) {
  auto lock = Locked();
  const Dc* dc = Table::FindAs<Dc>(hdc);
  if (!dc || index != BITSPIXEL) return 0;
  if (dc->screen) return std::atoi(QzControl::Setting("GetDeviceCaps.ScreenBitsPixel", "32").c_str());
  const Bitmap* b = Table::FindAs<Bitmap>(ToHandle<void*>(dc->bitmap));
  return b ? b->surface.bpp : 0;
}

COLORREF GetPixel(HDC hdc, int x, int y) {
  auto lock = Locked();
  const Surface* s = DrawingSurface(hdc);
  if (!s || !s->Contains(x, y)) return CLR_INVALID;
  return s->ColorOf(s->Raw(x, y));
}

// Returns the colour actually stored, which on a monochrome surface is the nearer of the two
// palette colours.
COLORREF SetPixel(HDC hdc, int x, int y, COLORREF color) {
  auto lock = Locked();
  Surface* s = DrawingSurface(hdc);
  if (!s || !s->Contains(x, y)) return CLR_INVALID;
  const uint32_t raw = s->RawNearest(color);
  s->SetRaw(x, y, raw);
  return s->ColorOf(raw);
}

// Both DCs must be memory DCs. Both surfaces are looked up and used under one lock, so neither
// bitmap can be deleted during the copy. A rectangle that is empty or clipped away entirely still
// returns TRUE.
BOOL BitBlt(HDC hdc, int x, int y, int cx, int cy, HDC hdcSrc, int x1, int y1, DWORD rop) {
  Rop op;
  if (!RopFromCode(rop, &op)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  auto lock = Locked();
  Surface* dest = DrawingSurface(hdc);
  const Surface* source = DrawingSurface(hdcSrc);
  if (!dest || !source) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  try {
    Transfer(*dest, x, y, cx, cy, *source, x1, y1, cx, cy, op);
  } catch (const std::bad_alloc&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  return TRUE;
}

}  // extern "C"

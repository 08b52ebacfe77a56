// Common controls: image lists over the GDI handle table.
#include <commctrl.h>

#include <algorithm>
#include <new>

#include "gdi_internal.h"

using namespace QzGdi;

namespace {

constexpr int kMaxImageSide = 256;

// The lock lasts as long as the returned object, so callers keep it in a local for the whole call.
// The mutex isn't recursive: helpers that run under it, such as ImagesOf, must not take it again.
std::unique_lock<std::mutex> Locked() { return std::unique_lock<std::mutex>(Table::Mutex()); }

// Keeps five bits of each channel, as a 16-bit list stores it, widened back as Windows reads it.
uint32_t Quantised(uint32_t raw) {
  uint32_t out = raw & 0xFF000000u;
  for (int shift = 0; shift < 24; shift += 8) {
    const uint32_t c = (raw >> shift) & 0xFFu;
    const uint32_t five = c >> 3;
    // The top three of the five bits refill the low end, so the full range survives: 255 gives 31,
    // then 248 + 7 = 255, while 200 gives 25, then 200 + 6 = 206.
    out |= ((five << 3) | (five >> 2)) << shift;
  }
  return out;
}

// Image `k` of the source cut at the list's size; the mask's white pixels are transparent and leave
// the colour black, as a masked list keeps them.
bool CutImage(const ImageList& list, const Surface& source, const Surface* mask, int k, Icon* out) {
  Icon icon;
  Surface color;
  if (!MakeSurface(list.cx, list.cy, 32, false, false, &color) ||
      !MakeSurface(list.cx, list.cy, 1, false, false, &icon.mask))
    return false;
  // Transfer clips to the source, so any part of the cell beyond the bitmap keeps the zeros from
  // MakeSurface.
  Transfer(color, 0, 0, list.cx, list.cy, source, k * list.cx, 0, list.cx, list.cy, Rop::Copy);
  // Without ILC_MASK or a mask bitmap the mask stays all zero, which leaves every pixel opaque.
  if ((list.flags & ILC_MASK) && mask)
    Transfer(icon.mask, 0, 0, list.cx, list.cy, *mask, k * list.cx, 0, list.cx, list.cy, Rop::Copy);
  // These flag bits hold the colour depth. A list created with no depth bits gives 0 and is
  // quantised like a 16-bit one.
  const UINT depth = list.flags & 0xFE;
  for (int y = 0; y < list.cy; ++y) {
    for (int x = 0; x < list.cx; ++x) {
      uint32_t raw = color.Raw(x, y);
      if (depth < ILC_COLOR24) raw = Quantised(raw);
      // Clears alpha as well as colour, and comes after quantising, which would keep the alpha.
      if (icon.mask.Raw(x, y)) raw = 0;
      color.SetRaw(x, y, raw);
    }
  }
  icon.color = std::move(color);
  icon.xHotspot = static_cast<DWORD>(list.cx / 2);
  icon.yHotspot = static_cast<DWORD>(list.cy / 2);
  *out = std::move(icon);
  return true;
}

// The images a bitmap gives, left to right; false (last error set) for a bad handle.
bool ImagesOf(const ImageList& list, HBITMAP image, HBITMAP mask, int most, std::vector<Icon>* out) {
  // These pointers go straight into the table, so the caller must hold the lock until the images
  // are cut.
  const Bitmap* source = Table::FindAs<Bitmap>(image);
  const Bitmap* maskBitmap = mask ? Table::FindAs<Bitmap>(mask) : nullptr;
  if (!source || (mask && !maskBitmap)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  // A bitmap 50 wide with `cx` 16 gives 3 images and drops the last 2 columns; one 10 wide still
  // gives 1. ImageList_Create refuses a `cx` of zero, so the division is defined.
  const int count = std::min(most, std::max(1, source->surface.width / list.cx));
  try {
    for (int k = 0; k < count; ++k) {
      Icon icon;
      if (!CutImage(list, source->surface, maskBitmap ? &maskBitmap->surface : nullptr, k, &icon)) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return false;
      }
      out->push_back(std::move(icon));
    }
  } catch (const std::bad_alloc&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return false;
  }
  return true;
}

}  // namespace

extern "C" {

HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int cInitial, int cGrow) {
  if (cx <= 0 || cy <= 0 || cx > kMaxImageSide || cy > kMaxImageSide || cInitial < 0 || cGrow < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto lock = Locked();
  if (Faulted("ImageList_Create")) return nullptr;
  ImageList list;
  list.cx = cx;
  list.cy = cy;
  list.flags = flags;
  try {
    // Only a reservation: the cap of 1024 limits the memory taken up front, not how many images
    // the list may hold. `cGrow` is checked above but otherwise unused.
    list.images.reserve(static_cast<size_t>(std::min(cInitial, 1024)));
  } catch (const std::bad_alloc&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  return ToHandle<HIMAGELIST>(Table::Add(std::move(list)));
}

BOOL ImageList_Destroy(HIMAGELIST himl) {
  auto lock = Locked();
  // FindAs also checks the kind of object, so the handle of a bitmap or icon is refused here.
  if (!Table::FindAs<ImageList>(himl)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  Table::Remove(himl);
  return TRUE;
}

// Returns the index of the first image added: with 3 images held, adding a strip of 2 returns 3.
// Returns -1 on failure.
int ImageList_Add(HIMAGELIST himl, HBITMAP hbmImage, HBITMAP hbmMask) {
  auto lock = Locked();
  ImageList* list = Table::FindAs<ImageList>(himl);
  if (!list || !hbmImage) {
    SetLastError(ERROR_INVALID_HANDLE);
    return -1;
  }
  // Images are cut into a separate vector first, so a failure partway through the strip leaves the
  // list as it was.
  std::vector<Icon> images;
  if (!ImagesOf(*list, hbmImage, hbmMask, kMaxImageSide * kMaxImageSide, &images)) return -1;
  const int first = static_cast<int>(list->images.size());
  try {
    list->images.insert(list->images.end(), std::make_move_iterator(images.begin()),
                        std::make_move_iterator(images.end()));
  } catch (const std::bad_alloc&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return -1;
  }
  return first;
}

BOOL ImageList_Replace(HIMAGELIST himl, int i, HBITMAP hbmImage, HBITMAP hbmMask) {
  auto lock = Locked();
  ImageList* list = Table::FindAs<ImageList>(himl);
  if (!list || !hbmImage) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (i < 0 || i >= static_cast<int>(list->images.size())) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::vector<Icon> images;
  // ImagesOf yields at least one image when it succeeds, so front() below is valid. Further images
  // in a wider bitmap are ignored.
  if (!ImagesOf(*list, hbmImage, hbmMask, 1, &images)) return FALSE;
  list->images[static_cast<size_t>(i)] = std::move(images.front());
  return TRUE;
}

BOOL ImageList_Remove(HIMAGELIST himl, int i) {
  auto lock = Locked();
  ImageList* list = Table::FindAs<ImageList>(himl);
  if (!list) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // An index of -1 empties the list but keeps the list itself and its handle.
  if (i == -1) {
    list->images.clear();
    return TRUE;
  }
  if (i < 0 || i >= static_cast<int>(list->images.size())) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Later images move down by one, so indexes a caller holds beyond `i` change.
  list->images.erase(list->images.begin() + i);
  return TRUE;
}

int ImageList_GetImageCount(HIMAGELIST himl) {
  auto lock = Locked();
  const ImageList* list = Table::FindAs<ImageList>(himl);
  // A bad handle counts as 0 images, the same answer as an empty list.
  return list ? static_cast<int>(list->images.size()) : 0;
}

BOOL ImageList_GetIconSize(HIMAGELIST himl, int* cx, int* cy) {
  auto lock = Locked();
  const ImageList* list = Table::FindAs<ImageList>(himl);
  if (!list || !cx || !cy) return FALSE;
  *cx = list->cx;
  *cy = list->cy;
  return TRUE;
}

HICON ImageList_GetIcon(HIMAGELIST himl, int i, UINT flags) {
  (void)flags;  // a masked image is always given with its mask
  auto lock = Locked();
  const ImageList* list = Table::FindAs<ImageList>(himl);
  if (!list || i < 0 || i >= static_cast<int>(list->images.size())) {
    SetLastError(list ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
    return nullptr;
  }
  if (Faulted("ImageList_GetIcon")) return nullptr;
  try {
    // The copy has its own pixels and its own table entry, so the icon outlives changes to the
    // list or its destruction, and must be destroyed separately.
    Icon copy = list->images[static_cast<size_t>(i)];
    return ToHandle<HICON>(Table::Add(std::move(copy)));
  } catch (const std::bad_alloc&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
}

}  // extern "C"

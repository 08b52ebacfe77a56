// A bitmap shared by its holders: copies share one bitmap, which is deleted (DeleteObject) when its
// last holder lets it go. Made empty, or from a bitmap it then owns.
#pragma once

#include <windows.h>

#include <memory>
#include <type_traits>

class SharedBitmapHandle {
 public:
  SharedBitmapHandle() = default;
  // Takes ownership of the bitmap; a null bitmap makes an empty handle.
  explicit SharedBitmapHandle(HBITMAP bitmap) {
    if (bitmap) m_bitmap = std::shared_ptr<std::remove_pointer_t<HBITMAP>>(bitmap, Delete);
  }

  HBITMAP Get() const { return m_bitmap.get(); }
  bool IsEmpty() const { return !m_bitmap; }
  explicit operator bool() const { return !IsEmpty(); }
  // The number of holders of the bitmap; 0 when empty.
  long UseCount() const { return m_bitmap.use_count(); }
  void Reset() { m_bitmap.reset(); }
  bool operator==(const SharedBitmapHandle& other) const { return Get() == other.Get(); }

 private:
  static void Delete(HBITMAP bitmap) { DeleteObject(bitmap); }
  std::shared_ptr<std::remove_pointer_t<HBITMAP>> m_bitmap;
};

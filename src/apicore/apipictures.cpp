// OLE pictures and icons as the bitmaps the model browser shows.
#include <afxgdi.h>
#include <atlcomcli.h>
#include <olectl.h>
#include <windows.h>

#include <new>
#include <utility>

#include "apiroutines.h"

namespace {

// OLE_HANDLE carries a handle's low 32 bits; Windows sign-extends them back (LongToHandle).
HANDLE HandleOf(OLE_HANDLE handle) {
  return reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(static_cast<LONG>(handle)));
}

}  // namespace

QzBitmapBox::~QzBitmapBox() { Attach(nullptr); }

void QzBitmapBox::Attach(HBITMAP bitmap) {
  if (HBITMAP previous = std::exchange(m_bitmap, bitmap)) DeleteObject(previous);
}

HBITMAP QzBitmapBox::Detach() { return std::exchange(m_bitmap, nullptr); }

HRESULT PictureToBitmap16(IUnknown* picture, HBITMAP* bitmap) {
  if (!picture || !bitmap) return E_INVALIDARG;
  CComQIPtr<IPicture> pict(picture);
  if (!pict) return E_FAIL;
  SHORT type = PICTYPE_NONE;
  if (FAILED(pict->get_Type(&type)) || (type != PICTYPE_BITMAP && type != PICTYPE_ICON)) return E_FAIL;
  OLE_HANDLE handle = 0;
  if (FAILED(pict->get_Handle(&handle)) || !handle) return E_FAIL;

  HBITMAP result = nullptr;
  if (type == PICTYPE_BITMAP) {
    result = static_cast<HBITMAP>(CopyImage(HandleOf(handle), IMAGE_BITMAP, 16, 16, LR_CREATEDIBSECTION));
  } else {
    CBitmap drawn;
    IconToBitmap(static_cast<HICON>(HandleOf(handle)), drawn);
    result = static_cast<HBITMAP>(drawn.Detach());
  }
  // The caller's handle is left alone unless there is a bitmap to hand over.
  if (!result) return E_FAIL;
  *bitmap = result;
  return S_OK;
}

bool IconToBitmap(HICON icon, CBitmap& bitmap) {
  BITMAP size{};
  {
    QzBitmapHolder color, mask;
    SplitIconBitmaps(icon, color, mask);
    if (color && color->Get()) {
      GetObject(color->Get(), sizeof size, &size);
    } else if (mask && mask->Get()) {
      // A monochrome icon's mask holds the AND and the XOR half one above the other.
      GetObject(mask->Get(), sizeof size, &size);
      size.bmHeight /= 2;
    }
  }  // both split bitmaps are deleted before anything is drawn
  // Without a size there is no icon: a 0 by 0 compatible bitmap would be a 1 by 1 stand-in.
  if (size.bmWidth <= 0 || size.bmHeight <= 0) return true;

  CClientDC screen(nullptr);
  CDC memory;
  memory.CreateCompatibleDC(&screen);
  bitmap.CreateCompatibleBitmap(&screen, size.bmWidth, size.bmHeight);
  CBitmap* previous = memory.SelectObject(&bitmap);
  // The menu colour shows through the icon's transparent parts.
  CBrush background(GetSysColor(COLOR_MENU));
  DrawIconEx(memory, 0, 0, icon, size.bmWidth, size.bmHeight, 0, background, DI_NORMAL);
  if (previous) memory.SelectObject(previous);
  memory.DeleteDC();
  return true;
}

BOOL SplitIconBitmaps(HICON icon, QzBitmapHolder& color, QzBitmapHolder& mask, DWORD* xHotspot, DWORD* yHotspot,
                      BOOL* isIcon) {
  // The boxes come first: once GetIconInfo has made the two bitmaps nothing may fail.
  QzBitmapHolder newColor(new (std::nothrow) QzBitmapBox);
  QzBitmapHolder newMask(new (std::nothrow) QzBitmapBox);
  if (!newColor || !newMask) return FALSE;
  ICONINFO info{};
  if (!GetIconInfo(icon, &info)) return FALSE;
  newColor->Attach(info.hbmColor);
  newMask->Attach(info.hbmMask);
  color = std::move(newColor);
  mask = std::move(newMask);
  if (isIcon) *isIcon = info.fIcon;
  if (xHotspot) *xHotspot = info.xHotspot;
  if (yHotspot) *yHotspot = info.yHotspot;
  return TRUE;
}

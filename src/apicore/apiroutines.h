// Routines that API classes of several subsystems share: OLE pictures and icons as browser
// bitmaps, transaction names as BSTRs, API objects as framework selections, document-change
// suppression by event name, and the scope that tells the user-interface private factory about a
// batch of after-events.
#pragma once

#include <windows.h>
#include <unknwn.h>
#include <wtypes.h>

#include <memory>
#include <string>
#include <vector>

#include "smartptr.h"

class CBitmap;
class FWxSelection;
class RSeTxn;
struct _IQzObjectSupport;

// One GDI bitmap (possibly null) that the box owns: destroying the box deletes it.
class QzBitmapBox {
 public:
  explicit QzBitmapBox(HBITMAP bitmap = nullptr) : m_bitmap(bitmap) {}
  ~QzBitmapBox();
  QzBitmapBox(const QzBitmapBox&) = delete;
  QzBitmapBox& operator=(const QzBitmapBox&) = delete;

  HBITMAP Get() const { return m_bitmap; }
  // Takes `bitmap`, deleting the one held before.
  void Attach(HBITMAP bitmap);
  // Hands the bitmap to the caller, who deletes it.
  HBITMAP Detach();

 private:
  HBITMAP m_bitmap;
};
using QzBitmapHolder = std::unique_ptr<QzBitmapBox>;

// A picture as a new bitmap the caller owns: a bitmap picture scaled to 16 by 16 (a DIB section),
// an icon picture drawn at its own size on the menu colour. E_INVALIDARG for a null picture or a
// null out; E_FAIL when it is no IPicture, neither a bitmap nor an icon, has a null handle or gives
// no bitmap. *bitmap is written only on S_OK, and then it is not null.
HRESULT PictureToBitmap16(IUnknown* picture, HBITMAP* bitmap);

// Draws the icon on a new screen-compatible bitmap of the icon's own size over the menu colour and
// attaches it to `bitmap`. Always true; `bitmap` stays empty when the icon has no size to read
// (not an icon) or the bitmap could not be made.
bool IconToBitmap(HICON icon, CBitmap& bitmap);

// GetIconInfo on the icon. On success the holders get new boxes with the icon's colour bitmap
// (null for a monochrome icon) and mask bitmap, their old boxes destroyed, and the optional outputs
// the hot spot and the is-icon flag; the caller owns the new boxes. On failure nothing changes.
BOOL SplitIconBitmaps(HICON icon, QzBitmapHolder& color, QzBitmapHolder& mask, DWORD* xHotspot = nullptr,
                      DWORD* yHotspot = nullptr, BOOL* isIcon = nullptr);

// The transaction's name as a new BSTR, null for an empty name. E_INVALIDARG for a null out (else
// it is cleared first); E_FAIL for a null transaction; E_OUTOFMEMORY when the BSTR cannot be
// allocated (fault point "TxnNameToBstr.SysAllocString").
HRESULT TxnNameToBstr(RSeTxn* txn, BSTR* name);

// A number in base 10 read as Windows' wcstol reads it into its 32-bit long: beyond the range the
// nearest end, on every target (a 64-bit long would keep only its low 32 bits).
LONG WcstolLong32(const wchar_t* text);

// The framework selection of an API object. A failing GetPathedObject returns its code and leaves
// `selection` as it was, and so does a null object (E_INVALIDARG) or one that makes no selection
// (E_FAIL). Otherwise `selection` takes the generated selection as an FWxSelection, null when it
// is of another kind (then E_FAIL).
HRESULT SelectionFromPathedObject(_IQzObjectSupport* object, SmartPtr<FWxSelection>& selection);

// The exact, case-sensitive names "APPLICATIONEVENTS.ONDOCUMENTCHANGE" and "DOCUMENTEVENTS.ONCHANGE"
// switch the framework's application and document change notifications for `id`, once per
// occurrence; other names are skipped. Nothing is told while there is no framework application.
// Always S_OK.
HRESULT SuppressChangeNotificationsByEventName(ULONG id, bool suppress, const std::vector<std::wstring>& names);

// Held while a batch of after-events fires: the registered user-interface private factory, if
// any, hears NotifyAfterEvents(true) on entry and (false) on leaving; the registration is asked
// again at the end.
class NotifyUIPvtFactory {
 public:
  NotifyUIPvtFactory();
  ~NotifyUIPvtFactory();
  NotifyUIPvtFactory(const NotifyUIPvtFactory&) = delete;
  NotifyUIPvtFactory& operator=(const NotifyUIPvtFactory&) = delete;
};

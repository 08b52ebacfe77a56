/*
 * Keeps an ordered list of 32-bit values in a member vector and offers it to clients as a
 * collection counted from 1. Reads answer from the vector; Add, Remove and Clear edit the vector
 * first and then pass the whole list on through SendSelectionList, so an error from that last step
 * comes back with the edit already made. The owner's native object is asked for again on each call
 * that needs it, since it may have gone since the last one.
 */
#include "qzselectionpreferences.h"

#include <qzfilerefutil.h>
#include <qzutil.h>

#include "apiresult.h"
#include "qzenum.h"

namespace {

// Where Add puts a value: kAtEnd, a 1-based position, or E_INVALIDARG for a position argument of
// another kind. A script's variable arrives by reference and is followed to its value first.
constexpr LONG kAtEnd = 0;

// Only VT_I2 and VT_I4, direct or by reference, carry a number; a double, a string or a VT_I8 is
// refused rather than converted. Empty, null and an omitted argument (VT_ERROR with
// DISP_E_PARAMNOTFOUND) leave position at kAtEnd.
HRESULT ParsePosition(const VARIANT& argument, LONG& position) {
  position = kAtEnd;
  const VARIANT* v = QzUtil::DereferenceVariant(argument);
  if (!v) return E_INVALIDARG;
  const bool byRef = (v->vt & VT_BYREF) != 0;
  // Tested before the switch because the by-reference cases read through this pointer.
  if (byRef && !v->byref) return E_INVALIDARG;
  switch (v->vt) {
    case VT_EMPTY:
    case VT_NULL:
      return S_OK;
    case VT_ERROR:
      return v->scode == DISP_E_PARAMNOTFOUND ? S_OK : E_INVALIDARG;
    case VT_I2:
      position = v->iVal;
      return S_OK;
    case VT_BYREF | VT_I2:
      position = *v->piVal;
      return S_OK;
    case VT_I4:
      position = v->lVal;
      return S_OK;
    case VT_BYREF | VT_I4:
      position = *v->plVal;
      return S_OK;
    default:
      return E_INVALIDARG;
  }
}

}  // namespace

CQzSelectionPreferences::CQzSelectionPreferences(_IQzObjectSupport* owner)
    : CQzDocumentSettings(nullptr, owner), m_ownerSupport(owner) {}

void* CQzSelectionPreferences::OwnerNativeObject() const {
  if (!m_ownerSupport) return nullptr;
  void* native = nullptr;
  m_ownerSupport->GetNativeObject(&native);
  return native;
}

HRESULT CQzSelectionPreferences::SendSelectionList() const {
  _IQzPandeliUIPvtFactory* ui = QzFileRefUtil::PandeliUIPvtFactory();
  QZ_RETURN_IF_NULL(ui, E_NOTIMPL);
  void* native = OwnerNativeObject();
  QZ_RETURN_IF_NULL(native, E_FAIL);
  // The call gets a local copy, so a change to m_list made while it runs does not touch the vector
  // being passed.
  const std::vector<ULONG> list = m_list;
  bool flag = false;
  // What the user interface makes of the list is its own affair.
  ui->ApplySelectionList(native, list, &flag);
  return S_OK;
}

HRESULT CQzSelectionPreferences::get_Item(LONG Index, ULONG* Result) {
  QZ_RETURN_IF_NULL(Result, E_INVALIDARG);
  return ApiBody("SelectionPreferences.Item", [&]() -> HRESULT {
    QZ_RETURN_IF_NULL(OwnerNativeObject(), E_FAIL);
    // Both bounds are needed: with three values stored, 0 is not above 3 and would pass the size
    // test alone, then index in front of the first value.
    if (Index < 1 || static_cast<size_t>(Index) > m_list.size()) return E_INVALIDARG;
    *Result = m_list[static_cast<size_t>(Index) - 1];
    return S_OK;
  });
}

HRESULT CQzSelectionPreferences::get_Type(ObjectTypeEnum* Result) {
  QZ_RETURN_IF_NULL(Result, E_INVALIDARG);
  *Result = kSelectionPreferencesObject;
  return S_OK;
}

HRESULT CQzSelectionPreferences::get_Count(LONG* Result) {
  QZ_RETURN_IF_NULL(Result, E_INVALIDARG);
  return ApiBody("SelectionPreferences.Count", [&]() -> HRESULT {
    QZ_RETURN_IF_NULL(OwnerNativeObject(), E_FAIL);
    *Result = static_cast<LONG>(m_list.size());
    return S_OK;
  });
}

HRESULT CQzSelectionPreferences::get_Application(IDispatch** Result) { return QzGetApplication(Result); }

// A bad Position fails before the list changes. With 7 and 8 stored, position 1 puts the value
// before 7, position 3 inserts at the end, and 4, 0 or -1 append.
HRESULT CQzSelectionPreferences::Add(ULONG Value, VARIANT Position) {
  return ApiBody("SelectionPreferences.Add", [&]() -> HRESULT {
    LONG position = kAtEnd;
    QZ_RETURN_IF_FAILED(ParsePosition(Position, position));
    // 1 to count + 1 inserts before that value; 0, negative or beyond count + 1 appends.
    if (position >= 1 && static_cast<size_t>(position) <= m_list.size() + 1)
      m_list.insert(m_list.begin() + (position - 1), Value);
    else
      m_list.push_back(Value);
    return SendSelectionList();
  });
}

HRESULT CQzSelectionPreferences::Remove(LONG Index) {
  return ApiBody("SelectionPreferences.Remove", [&]() -> HRESULT {
    // Tested before the edit, so without a native object the list stays as it was.
    QZ_RETURN_IF_NULL(OwnerNativeObject(), E_FAIL);
    if (Index < 1 || static_cast<size_t>(Index) > m_list.size()) return E_INVALIDARG;
    // Later values move down by one, so indexes a caller noted before the call are off by one
    // beyond this point.
    m_list.erase(m_list.begin() + (Index - 1));
    return SendSelectionList();
  });
}

HRESULT CQzSelectionPreferences::Clear() {
  return ApiBody("SelectionPreferences.Clear", [&]() -> HRESULT {
    QZ_RETURN_IF_NULL(OwnerNativeObject(), E_FAIL);
    m_list.clear();
    return SendSelectionList();
  });
}

// A snapshot through the object's own Item, each value a VT_I4 of its bits.
HRESULT CQzSelectionPreferences::get__NewEnum(IUnknown** Result) {
  QZ_CHECK_OUT(Result);
  return ApiBody("SelectionPreferences._NewEnum", [&]() -> HRESULT {
    QZ_RETURN_IF_NULL(OwnerNativeObject(), E_FAIL);
    std::vector<VARIANT> items;
    items.reserve(m_list.size());
    for (size_t i = 1; i <= m_list.size(); ++i) {
      ULONG value = 0;
      const HRESULT hr = get_Item(static_cast<LONG>(i), &value);
      if (FAILED(hr)) return hr;  // plain values: nothing to release
      VARIANT item;
      VariantInit(&item);
      item.vt = VT_I4;
      // The bits are kept, not the sign: 0xFFFFFFFF is enumerated as -1, while Item returns it
      // unsigned.
      item.lVal = static_cast<LONG>(value);
      items.push_back(item);
    }
    return NewEnumVariant(std::move(items), IID_IUnknown, reinterpret_cast<void**>(Result));
  });
}

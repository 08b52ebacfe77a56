/*
 * Builds and serves two kinds of browser node lists over tables handed in at construction. A maker
 * creates the enumerator, whose constructor passes the key table to the map form and copies the
 * number table, name table and item list into the shim. Item runs through one dispatcher: text is
 * resolved by the concrete class, anything else is converted to a 1-based position in the item
 * list. A child list turns a name into a full key and searches the key table, while a list of
 * nodes showing one entry compares the name with their shared label.
 */
#include "qzbrowsernodesenum.h"

#include <new>

#include "apiresult.h"

namespace {

// A string index (modifier bits aside) is a name. A script variable (VT_BYREF | VT_VARIANT) is
// followed first, as every Item of the library does.
bool IsNameIndex(const VARIANT& index) { return (index.vt & VT_TYPEMASK) == VT_BSTR; }

// Into an empty BSTR (a CComBSTR's address). VariantChangeType only reads its source.
HRESULT IndexText(const VARIANT& index, BSTR* text) {
  VARIANT converted;
  VariantInit(&converted);
  // Converting, rather than reading bstrVal, also covers a VT_BYREF string, which IsNameIndex lets
  // through because it masks the modifier bits.
  const HRESULT hr = VariantChangeType(&converted, const_cast<VARIANT*>(&index), 0, VT_BSTR);
  if (FAILED(hr)) return hr;
  *text = converted.bstrVal;
  // The new string now belongs to the caller, so converted must not be cleared here.
  return S_OK;
}

// Item by 1-based position in the item list.
HRESULT ItemByPosition(const QzBrowserNodeList& items, const VARIANT& index, BrowserNode** out) {
  VARIANT number;
  VariantInit(&number);
  // Numeric text never gets here, but other types are coerced: a double of 1.6 becomes position 2.
  // A VT_I4 result owns nothing, so no clearing is needed.
  QZ_RETURN_IF_FAILED(VariantChangeType(&number, const_cast<VARIANT*>(&index), 0, VT_I4));
  // With three items, positions 1 to 3 pass and become list indexes 0 to 2; 0 and 4 are refused.
  if (number.lVal < 1 || static_cast<size_t>(number.lVal) > items.size()) return E_INVALIDARG;
  return GetEnumItemByIndex(items, number.lVal - 1, QZ_IID_OF(BrowserNode), reinterpret_cast<void**>(out));
}

// Item of both concrete enumerators: a name (its text) goes to byName, anything else is a
// position in the item list.
template <class ByName>
HRESULT NodeItem(const char* method, const QzBrowserNodeList& items, const VARIANT& index, BrowserNode** out,
                 ByName&& byName) {
  QZ_CHECK_OUT(out);
  return ApiBody(method, [&]() -> HRESULT {
    const VARIANT* value = QzUtil::DereferenceVariant(index);
    if (!value) return E_INVALIDARG;
    if (!IsNameIndex(*value)) return ItemByPosition(items, *value, out);
    ATL::CComBSTR name;
    QZ_RETURN_IF_FAILED(IndexText(*value, &name));
    return byName(name);
  });
}

template <class T>
HRESULT NewNodesEnumerator(QzVariantEnumMap& keys, const QzBrowserNodeNumbers& numbers,
                           const QzBrowserNodeNames& names, const QzBrowserNodeList& items, REFIID iid, void** out,
                           bool exactNames) {
  QZ_CHECK_OUT(out);
  return ApiBody("NewNodesEnumerator", [&]() -> HRESULT {
    T* enumerator = new (std::nothrow) T(keys, numbers, names, items, exactNames);
    // The nothrow form covers only the enumerator's own allocation; copying the tables in its
    // constructor can still throw inside this body.
    if (!enumerator) return E_OUTOFMEMORY;
    return QzHandOutNewObject(enumerator, iid, out);
  });
}

}  // namespace

HRESULT GetEnumItemByIndex(const QzBrowserNodeList& items, LONG index, REFIID iid, void** out) {
  // The sign is tested before the cast to size_t. A refused index leaves *out untouched.
  if (!out || index < 0 || static_cast<size_t>(index) >= items.size()) return E_INVALIDARG;
  *out = nullptr;
  // Borrowed from the list; the QueryInterface below adds the reference the caller gets.
  IDispatch* item = items[static_cast<size_t>(index)].p;
  if (!item) return E_FAIL;
  return item->QueryInterface(iid, out);
}

// CQzBrowserNodesEnumShimImp

void CQzBrowserNodesEnumShimImp::FillNodesEnumerator(const QzBrowserNodeNumbers& numbers,
                                                     const QzBrowserNodeNames& names,
                                                     const QzBrowserNodeList& items) {
  m_numbers = numbers;
  m_names = names;
  m_items = items;
}

HRESULT CQzBrowserNodesEnumShimImp::ItemById(LONG id, BrowserNode** out) {
  QZ_CHECK_OUT(out);
  const auto found = m_numbers.find(id);
  // A number can be present with a null node, so the pointer is tested as well as the lookup.
  if (found == m_numbers.end() || !found->second) return E_FAIL;
  return found->second->QueryInterface(QZ_IID_OF(BrowserNode), reinterpret_cast<void**>(out));
}

// CQzSpclBrowserNodesEnum

CQzSpclBrowserNodesEnum::CQzSpclBrowserNodesEnum(QzVariantEnumMap& keys, const QzBrowserNodeNumbers& numbers,
                                                 const QzBrowserNodeNames& names, const QzBrowserNodeList& items,
                                                 bool exactNames)
    : CQzBrowserNodesEnum(keys, 0, exactNames) {
  FillNodesEnumerator(numbers, names, items);
}

HRESULT CQzSpclBrowserNodesEnum::get_Item(VARIANT index, BrowserNode** out) {
  return NodeItem("CQzSpclBrowserNodesEnum::get_Item", m_items, index, out, [&](const ATL::CComBSTR& name) -> HRESULT {
    // An empty BSTR may be a null pointer, hence the literal. Taking the length from the BSTR
    // keeps embedded null characters in the name.
    const std::wstring_view text(name.m_str ? name.m_str : L"", name.Length());
    const auto found = m_names.find(text);
    if (found == m_names.end()) return E_FAIL;
    // The full key of the first child of that name.
    std::wstring key(text);
    // Name "Part" with stored address text "7" gives the key "Part:7".
    key += L':';
    key += found->second;
    VARIANT keyIndex;
    keyIndex.vt = VT_BSTR;
    keyIndex.bstrVal = SysAllocStringLen(key.data(), static_cast<UINT>(key.size()));
    if (!keyIndex.bstrVal) return E_OUTOFMEMORY;
    // The result is kept in hr so that the key string is freed on success and failure alike.
    const HRESULT hr = FindVariantEnumItem(ExactNames(), Map(), Order(), keyIndex, QZ_IID_OF(BrowserNode),
                                           reinterpret_cast<void**>(out));
    VariantClear(&keyIndex);
    return hr;
  });
}

HRESULT CQzSpclBrowserNodesEnum::get__NewEnum(IUnknown** out) { return NewEnumOverList(m_items, out); }

// CQzSpclBrowserNodesEnumForRefNodes

CQzSpclBrowserNodesEnumForRefNodes::CQzSpclBrowserNodesEnumForRefNodes(QzVariantEnumMap& keys,
                                                                       const QzBrowserNodeNumbers& numbers,
                                                                       const QzBrowserNodeNames& names,
                                                                       const QzBrowserNodeList& items,
                                                                       bool exactNames)
    : CQzBrowserNodesEnum(keys, 0, exactNames) {
  FillNodesEnumerator(numbers, names, items);
}

// A name is never looked up in the name or key table here: it either equals the shared label,
// which answers the first node, or is refused.
HRESULT CQzSpclBrowserNodesEnumForRefNodes::get_Item(VARIANT index, BrowserNode** out) {
  return NodeItem("CQzSpclBrowserNodesEnumForRefNodes::get_Item", m_items, index, out,
                  [&](const ATL::CComBSTR& name) -> HRESULT {
                    if (m_items.empty()) return E_INVALIDARG;
                    // Every node here shows the same entry, so the first node's definition is everyone's.
                    ATL::CComPtr<BrowserNode> first;
                    // Held in a smart pointer, so each early return below releases the node; only
                    // a match detaches it to the caller.
                    QZ_RETURN_IF_FAILED(
                        GetEnumItemByIndex(m_items, 0, QZ_IID_OF(BrowserNode), reinterpret_cast<void**>(&first)));
                    ATL::CComPtr<BrowserNodeDefinition> definition;
                    QZ_RETURN_IF_FAILED(first->get_BrowserNodeDefinition(&definition));
                    if (!definition) return E_FAIL;
                    ATL::CComBSTR label;
                    // The label is read at each call, so a rename after the enumerator was made is
                    // followed.
                    QZ_RETURN_IF_FAILED(definition->get_Label(&label));
                    // Compares by the user's locale with no ignore flags, unlike the ordinal
                    // lookup of child names. Equality is VARCMP_EQ, which is not zero. A mismatch
                    // gives E_INVALIDARG, where the child list gives E_FAIL.
                    if (VarBstrCmp(name, label, LOCALE_USER_DEFAULT, 0) != VARCMP_EQ) return E_INVALIDARG;
                    *out = first.Detach();
                    return S_OK;
                  });
}

HRESULT CQzSpclBrowserNodesEnumForRefNodes::get__NewEnum(IUnknown** out) { return NewEnumOverList(m_items, out); }

HRESULT NewChildNodesEnumerator(QzVariantEnumMap& keys, const QzBrowserNodeNumbers& numbers,
                                const QzBrowserNodeNames& names, const QzBrowserNodeList& items, REFIID iid,
                                void** out, bool exactNames) {
  return NewNodesEnumerator<CQzSpclBrowserNodesEnum>(keys, numbers, names, items, iid, out, exactNames);
}

HRESULT NewRefNodesEnumerator(QzVariantEnumMap& keys, const QzBrowserNodeNumbers& numbers,
                              const QzBrowserNodeNames& names, const QzBrowserNodeList& items, REFIID iid,
                              void** out, bool exactNames) {
  return NewNodesEnumerator<CQzSpclBrowserNodesEnumForRefNodes>(keys, numbers, names, items, iid, out,
                                                                exactNames);
}

/*
 * Resolves an automation index to an entry of a named collection and builds two kinds of
 * enumerator. A number goes through the order vector and a name through the map, and both paths
 * meet at one entry whose object is queried for the caller's interface. The two factories do their
 * work inside ApiBody.
 */
#include "qzdispatchenum.h"

#include <string.h>
#include <wchar.h>

namespace {

// A null BSTR counts as the empty string, so _wcsicmp never gets a null pointer.
const wchar_t* TextOf(BSTR s) { return s ? s : L""; }

}  // namespace

HRESULT FindVariantEnumItem(bool exactNames, const QzVariantEnumMap& map, const QzVariantEnumOrder& order,
                            const VARIANT& index, REFIID iid, void** out) {
  if (!out) return E_INVALIDARG;
  QzUtil::StringOrLong key;
  QZ_RETURN_IF_FAILED(QzUtil::GetStringOrLong(index, key));

  const QzVariantEnumMap::value_type* entry = nullptr;
  if (!key.isString) {
    // With three entries, 3 reads order[2]; 0 must be refused here because subtracting 1 would
    // wrap.
    if (key.number < 1 || static_cast<size_t>(key.number) > order.size()) return E_INVALIDARG;
    entry = order[static_cast<size_t>(key.number) - 1];
  } else if (exactNames) {
    const auto found = map.find(key.string);
    if (found == map.end()) return E_INVALIDARG;
    entry = &*found;
  } else {
    // The first key in map order that matches wins, as names may differ only in letter case.
    const wchar_t* name = TextOf(key.string);
    for (const auto& candidate : map) {
      if (_wcsicmp(TextOf(candidate.first.m_str), name) == 0) {
        entry = &candidate;
        break;
      }
    }
    if (!entry) return E_INVALIDARG;
  }
  if (!entry->second) return S_FALSE;
  return entry->second->QueryInterface(iid, out);
}

HRESULT NewEnumOverList(const std::vector<ATL::CComPtr<IDispatch>>& list, IUnknown** out) {
  QZ_CHECK_OUT(out);
  return ApiBody("NewEnumOverList", [&]() -> HRESULT {
    std::vector<VARIANT> values;
    // Reserved first, so push_back cannot throw after an AddRef and lose the reference.
    values.reserve(list.size());
    for (const ATL::CComPtr<IDispatch>& item : list) {
      if (!item) {
        // A plain VARIANT has no destructor, so the references taken so far must be cleared by
        // hand.
        for (VARIANT& v : values) VariantClear(&v);
        return E_INVALIDARG;
      }
      VARIANT v;
      v.vt = VT_DISPATCH;
      v.pdispVal = item.p;
      v.pdispVal->AddRef();
      values.push_back(v);
    }
    return NewEnumVariant(std::move(values), IID_IUnknown, reinterpret_cast<void**>(out));
  });
}

HRESULT CreateObjectsEnumeratorByVariant(QzVariantEnumMap& map, REFIID iid, void** out, bool exactNames) {
  QZ_CHECK_OUT(out);
  return ApiBody("CreateObjectsEnumeratorByVariant", [&]() -> HRESULT {
    return QzHandOutNewObject(new CQzObjectsEnumeratorByVariant(map, 0, exactNames), iid, out);
  });
}

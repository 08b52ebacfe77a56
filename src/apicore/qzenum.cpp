/*
 * Builds VARIANT enumerators in two steps: a new CQzEnumVariant is filled by copying or adopting
 * the items, then queried for the caller's interface. If either step fails the object is deleted
 * here. NewEnumOverItems gathers objects from a callback and feeds them to the adopting form.
 */
#include "qzenum.h"

HRESULT InitEnumVariantFromVector(CQzEnumVariant* enumerator, const std::vector<VARIANT>& items, REFIID iid) {
  if (!enumerator) return E_INVALIDARG;
  return enumerator->Init(items.data(), items.size(), iid);
}

HRESULT NewEnumVariant(const std::vector<VARIANT>& items, REFIID iid, void** out) {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  CQzEnumVariant* enumerator = new (std::nothrow) CQzEnumVariant;
  if (!enumerator) return E_OUTOFMEMORY;
  HRESULT hr = InitEnumVariantFromVector(enumerator, items, IID_IEnumVARIANT);
  if (SUCCEEDED(hr)) hr = enumerator->ExternalQueryInterface(iid, out);
  if (FAILED(hr)) delete enumerator;
  return hr;
}

HRESULT NewEnumVariant(std::vector<VARIANT>&& items, REFIID iid, void** out) {
  // Adopt takes the vector whole, so only a failure before it leaves items to release.
  auto release = [&items] {
    for (VARIANT& item : items) VariantClear(&item);
    items.clear();
  };
  if (!out) {
    release();
    return E_INVALIDARG;
  }
  *out = nullptr;
  CQzEnumVariant* enumerator = new (std::nothrow) CQzEnumVariant;
  if (!enumerator) {
    release();
    return E_OUTOFMEMORY;
  }
  // Adopt can fail only for a vector without capacity, which has no items to release; once it
  // succeeds, deleting the enumerator releases them.
  HRESULT hr = enumerator->Adopt(items, IID_IEnumVARIANT);
  if (SUCCEEDED(hr)) hr = enumerator->ExternalQueryInterface(iid, out);
  if (FAILED(hr)) delete enumerator;
  return hr;
}

HRESULT NewEnumOverItems(LONG count, const std::function<HRESULT(LONG, IDispatch**)>& item, IUnknown** out) {
  std::vector<VARIANT> items;
  HRESULT hr = S_OK;
  // A count of 0 or less skips the loop and gives an empty enumerator.
  for (LONG i = 1; i <= count; ++i) {
    IDispatch* object = nullptr;
    hr = item(i, &object);
    if (FAILED(hr)) break;
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_DISPATCH;
    v.pdispVal = object;
    items.push_back(v);
  }
  if (SUCCEEDED(hr)) hr = NewEnumVariant(std::move(items), IID_IUnknown, reinterpret_cast<void**>(out));
  // Releases the objects gathered before a failing item; after the move the vector is already
  // empty.
  for (VARIANT& v : items) VariantClear(&v);
  return hr;
}

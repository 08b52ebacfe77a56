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
  HRESULT hr = enumerator->Adopt(items, IID_IEnumVARIANT);
  if (SUCCEEDED(hr)) hr = enumerator->ExternalQueryInterface(iid, out);
  if (FAILED(hr)) delete enumerator;
  return hr;
}

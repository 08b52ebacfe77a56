// The private factory's creators of a document's highlight sets, highlight set, select set and
// selection preferences: each is made over its owner's object support, whose query failure is
// returned with nothing made.
#include <windows.h>

#include <atlbase.h>

#include "apiobject.h"
#include "apiresult.h"
#include "pandelipvtfactory.h"
#include "qzhighlightset.h"
#include "qzselectionpreferences.h"
#include "qzselectset.h"

namespace {

// The document's object support, the new object over it queried for I into *out (the caller's
// only reference); the factory's own reference to the object support is released on return.
template <class T, class I>
HRESULT CreateOverObjectSupport(IUnknown* document, I** out) {
  if (!document || !out) return E_INVALIDARG;
  *out = nullptr;
  ATL::CComPtr<_IQzObjectSupport> support;
  const HRESULT hr = document->QueryInterface(IID__IQzObjectSupport, reinterpret_cast<void**>(&support));
  if (FAILED(hr)) return hr;
  return QzCreateApiObject<T, I>(out, support.p);
}

}  // namespace

HRESULT CPandeliPvtFactory::CreateHighlightSets(IUnknown* document, HighlightSets** out) {
  return ApiBody("CreateHighlightSets",
                 [&] { return CreateOverObjectSupport<CQzHighlightSets, HighlightSets>(document, out); });
}

HRESULT CPandeliPvtFactory::CreateHighlightSet(IUnknown* document, HighlightSet** out) {
  return ApiBody("CreateHighlightSet", [&]() -> HRESULT {
    if (!document || !out) return E_INVALIDARG;
    *out = nullptr;
    ATL::CComPtr<_IQzObjectSupport> support;
    const HRESULT hr = document->QueryInterface(IID__IQzObjectSupport, reinterpret_cast<void**>(&support));
    if (FAILED(hr)) return hr;
    return QzCreateApiObject<CQzHighlightSet, HighlightSet>(out, support.p, nullptr);
  });
}

HRESULT CPandeliPvtFactory::CreateSelectSet(IUnknown* document, SelectSet** out) {
  return ApiBody("CreateSelectSet", [&] { return CreateOverObjectSupport<CQzSelectSet, SelectSet>(document, out); });
}

// The new object holds its owner's object support without a reference: from its second reference
// on it holds the owner itself.
HRESULT CPandeliPvtFactory::CreateSelectionPreferences(IUnknown* owner, SelectionPreferences** out) {
  return ApiBody("CreateSelectionPreferences", [&] {
    return CreateOverObjectSupport<CQzSelectionPreferences, SelectionPreferences>(owner, out);
  });
}

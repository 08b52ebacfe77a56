// Position 16: a document's events object, which the document holds.
#include <new>

#include "apiresult.h"
#include "pandelipvtfactory.h"
#include "qzdocumentevents.h"

HRESULT CPandeliPvtFactory::CreateDocumentEvents(_IQzTalmarisDocumentSupport* document, IUnknown** out) {
  return ApiBody("CreateDocumentEvents", [&]() -> HRESULT {
    if (!document || !out) return E_INVALIDARG;
    *out = nullptr;
    // The nothrow form returns null when memory runs out, which the next line turns into
    // E_OUTOFMEMORY.
    auto* events = new (std::nothrow) CQzDocumentEvents(document);
    QZ_RETURN_IF_NULL(events, E_OUTOFMEMORY);
    const HRESULT hr = events->ExternalQueryInterface(IID_IUnknown, reinterpret_cast<void**>(out));
    // A failed query has added no reference, so the object is deleted directly; after success the
    // caller's reference owns it.
    if (FAILED(hr)) delete events;
    return hr;
  });
}

// The private factory's creators of a document's visibility, display, modeling and flat-pattern
// settings, sub type and print manager objects.
#include <windows.h>

#include <new>

#include "apiobject.h"
#include "apiresult.h"
#include "pandelipvtfactory.h"
#include "qzdisplaysettings.h"
#include "qzdocumentsubtype.h"
#include "qzflatpatternsettings.h"
#include "qzmodelingsettings.h"
#include "qzsketchsettings.h"
#include "qzobjectvisibility.h"
#include "qzprintmanager.h"

namespace {

// The new object queried for riid into *ppv (the caller's reference, the only one); destroyed when
// the query fails.
template <class T>
HRESULT QueryNewObject(T* object, REFIID riid, void** ppv) {
  // The creators pass the result of a nothrow new straight in, so running out of memory is handled
  // here once for all of them.
  if (!object) return E_OUTOFMEMORY;
  const HRESULT hr = object->ExternalQueryInterface(riid, ppv);
  if (FAILED(hr)) {
    *ppv = nullptr;
    // A failed query leaves no reference that could be released, so the object is deleted
    // directly. After a successful query this must not happen, since the caller's Release then
    // ends its life.
    delete object;
  }
  return hr;
}

}  // namespace

HRESULT CPandeliPvtFactory::CreateObjectVisibility(_IQzTalmarisDocumentSupport* document, REFIID riid, void** ppv) {
  return ApiBody("CreateObjectVisibility", [&]() -> HRESULT {
    // Both arguments are checked before anything is written or allocated; a null document
    // therefore leaves the out pointer as the caller had it.
    if (!document || !ppv) return E_INVALIDARG;
    *ppv = nullptr;
    // The interface is the caller's choice. If the object does not support riid, it is made,
    // queried and destroyed again, and the caller gets the query's failure code with a null
    // pointer.
    return QueryNewObject(new (std::nothrow) CQzObjectVisibility(document), riid, ppv);
  });
}

HRESULT CPandeliPvtFactory::CreateDisplaySettings(_IQzTalmarisDocumentSupport* document, REFIID riid, void** ppv) {
  return ApiBody("CreateDisplaySettings", [&]() -> HRESULT {
    if (!document || !ppv) return E_INVALIDARG;
    *ppv = nullptr;
    // The document support goes to the constructor and riid only to the query, so the settings
    // object is tied to its document before any interface is handed out.
    return QueryNewObject(new (std::nothrow) CQzDisplaySettings(document), riid, ppv);
  });
}

HRESULT CPandeliPvtFactory::CreateModelingSettings(_IQzTalmarisDocumentSupport* document, REFIID riid, void** ppv) {
  return ApiBody("CreateModelingSettings", [&]() -> HRESULT {
    if (!document || !ppv) return E_INVALIDARG;
    *ppv = nullptr;
    return QueryNewObject(new (std::nothrow) CQzModelingSettings(document), riid, ppv);
  });
}

HRESULT CPandeliPvtFactory::CreateFlatPatternSettings(_IQzTalmarisDocumentSupport* document, REFIID riid,
                                                      void** ppv) {
  return ApiBody("CreateFlatPatternSettings", [&]() -> HRESULT {
    if (!document || !ppv) return E_INVALIDARG;
    *ppv = nullptr;
    // Nothing is cached here: two calls for the same document construct two separate objects.
    return QueryNewObject(new (std::nothrow) CQzFlatPatternSettings(document), riid, ppv);
  });
}

HRESULT CPandeliPvtFactory::CreateSketchSettings(_IQzTalmarisDocumentSupport* document, REFIID riid, void** ppv) {
  return ApiBody("CreateSketchSettings", [&]() -> HRESULT {
    if (!document || !ppv) return E_INVALIDARG;
    *ppv = nullptr;
    return QueryNewObject(new (std::nothrow) CQzSketchSettings(document), riid, ppv);
  });
}

HRESULT CPandeliPvtFactory::CreateSketch3DSettings(_IQzTalmarisDocumentSupport* document, REFIID riid, void** ppv) {
  return ApiBody("CreateSketch3DSettings", [&]() -> HRESULT {
    if (!document || !ppv) return E_INVALIDARG;
    *ppv = nullptr;
    // The 3D settings are a class of their own, not a mode of CQzSketchSettings, so a change to
    // one creator does not reach the other.
    return QueryNewObject(new (std::nothrow) CQzSketch3DSettings(document), riid, ppv);
  });
}

// A null sub type makes an object that answers ClassIdString with E_FAIL.
HRESULT CPandeliPvtFactory::CreateDocSubType(FWxDocSubType* subType, DocumentSubType** out) {
  return ApiBody("CreateDocSubType",
                 [&]() -> HRESULT { return QzCreateApiObject<CQzDocSubType, DocumentSubType>(out, subType); });
}

// A null owner is allowed (a print manager without document operations).
HRESULT CPandeliPvtFactory::CreatePrintManager(FWxSceneDoc* owner, PrintManager** out) {
  return ApiBody("CreatePrintManager", [&]() -> HRESULT {
    // A null out pointer is answered with E_POINTER here, whereas the settings creators above
    // answer E_INVALIDARG; callers comparing exact codes must allow for that.
    if (!out) return E_POINTER;
    return QzCreateApiObject<CQzPrintManager, PrintManager>(out, owner);
  });
}

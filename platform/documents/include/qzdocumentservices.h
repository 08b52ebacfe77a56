// Services of a document reached through its document support: the attributes private factory
// (position 15: companion objects the document keeps for API objects it knows by a pathed object)
// and the browser service (position 59, qzbrowserservice.h). The positions before the factory's
// first belong to its other callers.
#pragma once

#include <windows.h>
#include <unknwn.h>

#include <string>

#include <qzbrowserservice.h>
#include <qzobjectsupport.h>
#include <qzprivateinterfaces.h>

class BRxExternalEntry;
class FBxPathedObject;

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

#ifndef QZ_DOCSERVICE_RESERVED
#define QZ_DOCSERVICE_RESERVED(n) \
  virtual HRESULT STDMETHODCALLTYPE _Reserved##n() { return E_NOTIMPL; }
#endif

class _IQzAttributesPvtFactory : public IUnknown {
 public:
  QZ_DOCSERVICE_RESERVED(3)
  // 4: the companion of the object (its object support and type code given); *companion may be
  // set even when it fails.
  virtual HRESULT STDMETHODCALLTYPE CreateCompanion(const FBxPathedObject& object, _IQzObjectSupport* support,
                                                    LONG type, IUnknown** companion) = 0;
};

#undef QZ_DOCSERVICE_RESERVED

#pragma GCC diagnostic pop

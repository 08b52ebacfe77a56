// _IQzObjectSupport: the private object-support face of API objects. Not part of the public type
// library; it lives here so that platform code (the document stand-ins) can implement it as well as
// the library's XObjectSupport.
#pragma once

#include <windows.h>
#include <unknwn.h>

#include <qziid.h>

class FBxPathedObject;

// {255D58D4-500B-451B-AE11-639CCC34011F}
inline constexpr IID IID__IQzObjectSupport = {0x255D58D4, 0x500B, 0x451B, {0xAE, 0x11, 0x63, 0x9C, 0xCC, 0x34, 0x01, 0x1F}};

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

struct _IQzObjectSupport : public IUnknown {
  // The native object the API object wraps (not referenced); null when it wraps none.
  STDMETHOD(GetNativeObject)(void** native) = 0;
  // The model object and occurrence path the API object stands for; E_NOTIMPL when it has none.
  STDMETHOD(GetPathedObject)(FBxPathedObject& object) = 0;
  // The Document interface of the document that holds the object (one reference).
  STDMETHOD(GetParentDocument)(IUnknown** document) = 0;
  // The interface id under which the object answers late-bound calls.
  virtual const IID* STDMETHODCALLTYPE GetDispatchIID() = 0;
};

#pragma GCC diagnostic pop

QZ_DECLARE_IID(_IQzObjectSupport, IID__IQzObjectSupport);

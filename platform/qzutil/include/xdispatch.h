// XDispatchT / XDispatchT3: the dispatch face of an API object for its dual interface I. It lives
// in the family utility library so that platform objects (document stand-ins, NameValueMap) answer
// late-bound calls through the same face as the library's own classes.
//
// The face's IUnknown slots forward to the object's XUnknown (GetXUnknown, which every concrete
// class overrides with its own base). IDispatch is served by QzDispatch over class-wide statics
// shared by every class implementing I: the type information and the name map, loaded on first
// use and freed when the last instance of any class implementing I dies.
//
//   class CQzThing : public XUnknown, public XObjectSupport, public XDispatchT3<Thing> {
//     XUnknown* GetXUnknown() override { return this; }
//     ...
//   };
#pragma once

#include <windows.h>
#include <oaidl.h>
#include <ole2.h>

#include "qzdispatch.h"
#include "qziid.h"
#include "qztypelib.h"
#include "xunknown.h"

// Class-wide statics of one dispatch interface.
template <class I>
struct XDispatchStatics {
  static inline ITypeInfo* typeInfo = nullptr;
  static inline LONG nameCount = 0;
  static inline QzDispatch::NameMap* nameMap = nullptr;
  static inline ULONG liveInstances = 0;
  static inline ULONG typeIndex = 0xFFFFFFFFu;
};

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

template <class I>
class XDispatchT : public I {
 public:
  using Statics = XDispatchStatics<I>;

  XDispatchT() { ++Statics::liveInstances; }
  virtual ~XDispatchT() {
    if (--Statics::liveInstances != 0) return;
    if (Statics::typeInfo) Statics::typeInfo->Release();
    Statics::typeInfo = nullptr;
    QzDispatch::FreeNameMap(Statics::nameMap, Statics::nameCount);
  }
  XDispatchT(const XDispatchT&) = delete;
  XDispatchT& operator=(const XDispatchT&) = delete;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    XUnknown* object = GetXUnknown();
    if (!object) return E_UNEXPECTED;
    return object->ExternalQueryInterface(riid, ppv);
  }
  ULONG STDMETHODCALLTYPE AddRef() override {
    XUnknown* object = GetXUnknown();
    return object ? object->ExternalAddRef() : 0;
  }
  ULONG STDMETHODCALLTYPE Release() override {
    XUnknown* object = GetXUnknown();
    return object ? object->ExternalRelease() : 0;
  }

  // 0 for an interface no registered type library knows (a private one): GetTypeInfo fails.
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    if (!count) return E_INVALIDARG;
    *count = CachedTypeInfo() ? 1 : 0;
    return S_OK;
  }
  // Index and locale are not used: every index gives the interface's type information.
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** out) override { return GetTypeInfoRef(out); }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID lcid, DISPID* ids) override {
    if (!Statics::nameMap) {
      if (!Statics::typeInfo) CachedTypeInfo();
      HRESULT hr = QzDispatch::LoadNameMap(Statics::typeInfo, Statics::nameMap, Statics::nameCount);
      if (FAILED(hr)) return hr;
    }
    return QzDispatch::GetIDsOfNames(names, count, lcid, ids, Statics::typeInfo, Statics::nameCount,
                                     Statics::nameMap);
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID dispid, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params,
                                   VARIANT* result, EXCEPINFO* excepInfo, UINT* argErr) override {
    // The static once loaded (no class overrides CachedTypeInfo): one virtual call per Invoke.
    ITypeInfo* info = Statics::typeInfo ? Statics::typeInfo : CachedTypeInfo();
    return QzDispatch::Invoke(dispid, riid, lcid, flags, params, result, excepInfo, argErr, info, InvokeTarget(),
                              this, nullptr);
  }

  // The interface pointer on which late-bound calls are made.
  virtual void* InvokeTarget() = 0;
  // The interface's type information from the class-wide static (not AddRef'd); null when the
  // type library does not know the interface. Invoke reads the static itself once it is set.
  virtual ITypeInfo* CachedTypeInfo() {
    if (!Statics::typeInfo) QzDispatch::GetImplTypeInfo(QZ_IID_OF(I), Statics::typeInfo);
    return Statics::typeInfo;
  }
  // A counted reference to the type information. A type library that does not know the
  // interface is reported as the failure it is, with *out null.
  virtual HRESULT GetTypeInfoRef(ITypeInfo** out) {
    if (!out) return E_INVALIDARG;
    *out = CachedTypeInfo();
    if (!*out) return TYPE_E_ELEMENTNOTFOUND;
    (*out)->AddRef();
    return S_OK;
  }
  // The object's XUnknown. Concrete classes override it with their own base.
  virtual XUnknown* GetXUnknown() { return nullptr; }

  // The interface's index in its type library, looked up once (0 when no library knows it).
  static ULONG TypeIndex() {
    if (Statics::typeIndex != 0xFFFFFFFFu) return Statics::typeIndex;
    ITypeInfo* info = nullptr;
    ITypeLib* library = nullptr;
    UINT index = 0;
    Statics::typeIndex = 0;
    if (SUCCEEDED(QzDispatch::GetImplTypeInfo(QZ_IID_OF(I), info)) && info) {
      if (SUCCEEDED(info->GetContainingTypeLib(&library, &index)) && library) {
        Statics::typeIndex = index;
        library->Release();
      }
      info->Release();
    }
    return Statics::typeIndex;
  }
};

template <class I>
class XDispatchT3 : public XDispatchT<I> {
 public:
  using Statics = XDispatchStatics<I>;

  void* InvokeTarget() override { return static_cast<I*>(this); }
  // A fresh reference looked up in the registered type libraries, independent of the static.
  HRESULT GetTypeInfoRef(ITypeInfo** out) override {
    if (!out) return E_INVALIDARG;
    *out = nullptr;
    ITypeInfo* fresh = nullptr;
    HRESULT hr = QzDispatch::GetImplTypeInfo(QZ_IID_OF(I), fresh);
    if (FAILED(hr)) return hr;
    if (!fresh) return TYPE_E_ELEMENTNOTFOUND;
    *out = fresh;
    return S_OK;
  }
};

#pragma GCC diagnostic pop

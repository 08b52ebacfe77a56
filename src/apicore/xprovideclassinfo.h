// The class-info face of API classes that have a coclass in the product type library: GetClassInfo
// answers the type information of the class that T's PrimaryType names. T derives from XUnknown.
#pragma once

#include <windows.h>
#include <oaidl.h>
#include <ocidl.h>

#include <QzTalmaris.h>

#include "qztypelib.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

template <class T>
class XProvideClassInfo : public IProvideClassInfo {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    return Owner()->ExternalQueryInterface(riid, ppv);
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return Owner()->ExternalAddRef(); }
  ULONG STDMETHODCALLTYPE Release() override { return Owner()->ExternalRelease(); }

  // Null out E_INVALIDARG; a class the type library does not have E_FAIL.
  HRESULT STDMETHODCALLTYPE GetClassInfo(ITypeInfo** info) override {
    if (!info) return E_INVALIDARG;
    *info = nullptr;
    if (FAILED(QzTypeLib::GetTypeInfo(LIBID_Talmaris, Owner()->PrimaryType(), info, 1, 0)) || !*info) {
      *info = nullptr;
      return E_FAIL;
    }
    return S_OK;
  }

 private:
  T* Owner() { return static_cast<T*>(this); }
};

#pragma GCC diagnostic pop

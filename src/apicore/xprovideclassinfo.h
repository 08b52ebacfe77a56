// The class-info face of API classes that have a coclass in the product type library: GetClassInfo
// answers the type information of the class that T's PrimaryType names, loaded on the first call
// and kept for the object's life. T derives from XUnknown.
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

  // Null out E_INVALIDARG; a class the type library does not have (or a failed load) E_FAIL, and the
  // next call tries again.
  HRESULT STDMETHODCALLTYPE GetClassInfo(ITypeInfo** info) override {
    if (!info) return E_INVALIDARG;
    *info = nullptr;
    if (!m_classInfo) {
      ITypeInfo* loaded = nullptr;
      if (FAILED(QzTypeLib::GetTypeInfo(LIBID_Talmaris, Owner()->PrimaryType(), &loaded, 1, 0)) || !loaded) return E_FAIL;
      m_classInfo = loaded;
    }
    m_classInfo->AddRef();
    *info = m_classInfo;
    return S_OK;
  }

 protected:
  XProvideClassInfo() = default;
  ~XProvideClassInfo() {
    if (m_classInfo) m_classInfo->Release();
  }
  XProvideClassInfo(const XProvideClassInfo&) = delete;
  XProvideClassInfo& operator=(const XProvideClassInfo&) = delete;

 private:
  T* Owner() { return static_cast<T*>(this); }
  ITypeInfo* m_classInfo = nullptr;
};

#pragma GCC diagnostic pop

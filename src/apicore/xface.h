// A face of an API object for an interface that the object implements itself: its IUnknown slots
// forward to the object's counts and QueryInterface. T derives from XUnknown and from this.
#pragma once

#include <windows.h>
#include <unknwn.h>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

template <class T, class I>
class XForwardingFace : public I {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    return Owner()->ExternalQueryInterface(riid, ppv);
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return Owner()->ExternalAddRef(); }
  ULONG STDMETHODCALLTYPE Release() override { return Owner()->ExternalRelease(); }

 protected:
  XForwardingFace() = default;
  ~XForwardingFace() = default;
  XForwardingFace(const XForwardingFace&) = delete;
  XForwardingFace& operator=(const XForwardingFace&) = delete;

 private:
  T* Owner() { return static_cast<T*>(this); }
};

#pragma GCC diagnostic pop

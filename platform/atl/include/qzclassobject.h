// The COM plumbing the platform's own components share: a class object that is a static of its
// module, and the reference counting of an object with one interface whose instances are counted.
#pragma once

#include <objbase.h>

#include <new>

#include "qzcontrol.h"
#include "qziid.h"

// What a class object does around a creation; by default nothing.
struct QzCreationHooks {
  // S_OK, or the failure that stops the creation before anything is made.
  static HRESULT Before(const char* /*name*/) { return S_OK; }
  static void After(const char* /*name*/, HRESULT /*hr*/) {}
};

// A class object making T (new (std::nothrow) T, holding one reference when made). It lives as long
// as its module, so its references are not counted and it never counts as a live object.
template <class T, class Hooks = QzCreationHooks>
class QzStaticClassObject final : public IClassFactory {
 public:
  constexpr explicit QzStaticClassObject(const char* name = "") : m_name(name) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (!IsEqualGUID(riid, IID_IUnknown) && !IsEqualGUID(riid, IID_IClassFactory)) return E_NOINTERFACE;
    *ppv = static_cast<IClassFactory*>(this);
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    HRESULT hr = Hooks::Before(m_name);
    if (FAILED(hr)) return hr;
    T* made = new (std::nothrow) T;
    if (!made) return E_OUTOFMEMORY;
    hr = made->QueryInterface(riid, ppv);
    made->Release();
    Hooks::After(m_name, hr);
    return hr;
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }

 private:
  const char* m_name;
};

// IUnknown of an object with the one interface I (and IUnknown); live instances count in counter.
// Created holding one reference.
template <class I>
class QzCounted : public I {
 public:
  explicit QzCounted(const char* counter) : m_counter(counter) { QzControl::CountUp(m_counter); }
  virtual ~QzCounted() { QzControl::CountDown(m_counter); }
  QzCounted(const QzCounted&) = delete;
  QzCounted& operator=(const QzCounted&) = delete;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (!IsEqualGUID(riid, IID_IUnknown) && !IsEqualGUID(riid, QZ_IID_OF(I))) return E_NOINTERFACE;
    *ppv = static_cast<I*>(this);
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++m_refs; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG refs = --m_refs;
    if (refs == 0) delete this;
    return refs;
  }

 private:
  const char* m_counter;
  ULONG m_refs = 1;
};

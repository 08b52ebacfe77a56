// The dispatch object the benchmarks hand to the library as a sink or an item: counted references,
// never deleted by Release (it lives as long as its owner), no names and no type information, and
// no record of its calls (a benchmark makes millions). A class adds its Invoke.
#pragma once

#include <oaidl.h>
#include <windows.h>

class QzBenchDispatch : public IDispatch {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (riid != IID_IUnknown && riid != IID_IDispatch && riid != m_iid) return E_NOINTERFACE;
    *ppv = static_cast<IDispatch*>(this);
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++m_refs; }
  ULONG STDMETHODCALLTYPE Release() override { return --m_refs; }
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    *count = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** info) override {
    if (info) *info = nullptr;
    return DISP_E_BADINDEX;
  }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }

 protected:
  // iid: the one interface it answers besides IUnknown and IDispatch.
  explicit QzBenchDispatch(const IID& iid) : m_iid(iid) {}
  virtual ~QzBenchDispatch() = default;

 private:
  IID m_iid;
  ULONG m_refs = 1;
};

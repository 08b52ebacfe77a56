// Error information of the current thread: SetErrorInfo, GetErrorInfo, CreateErrorInfo.
#include <atomic>
#include <new>
#include <optional>
#include <string>

#include "oleauto_internal.h"

namespace {

// Holds one error's GUID, texts and help context behind two interfaces: ICreateErrorInfo fills the
// object in and IErrorInfo reads it. CreateErrorInfo hands out the writing side; QueryInterface
// leads from there to the reading side, which SetErrorInfo takes. The thread's slot then holds a
// reference until GetErrorInfo moves it out, another object replaces it or the thread ends. The
// reference count is atomic, but the fields have no lock, so they should be filled in before the
// object is shared.
class ErrorInfo final : public IErrorInfo, public ICreateErrorInfo {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    // IUnknown is answered with the IErrorInfo base whichever interface the call came through,
    // because COM compares IUnknown pointers to tell whether two interfaces belong to one object.
    if (riid == IID_IUnknown || riid == IID_IErrorInfo) {
      *ppv = static_cast<IErrorInfo*>(this);
    } else if (riid == IID_ICreateErrorInfo) {
      *ppv = static_cast<ICreateErrorInfo*>(this);
    } else {
      *ppv = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG n = --refs_;
    if (n == 0) delete this;
    return n;
  }

  HRESULT STDMETHODCALLTYPE GetGUID(GUID* pGUID) override {
    if (!pGUID) return E_INVALIDARG;
    *pGUID = guid_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetSource(BSTR* out) override { return Get(source_, out); }
  HRESULT STDMETHODCALLTYPE GetDescription(BSTR* out) override { return Get(description_, out); }
  HRESULT STDMETHODCALLTYPE GetHelpFile(BSTR* out) override { return Get(helpFile_, out); }
  HRESULT STDMETHODCALLTYPE GetHelpContext(DWORD* out) override {
    if (!out) return E_INVALIDARG;
    *out = helpContext_;
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE SetGUID(REFGUID rguid) override {
    guid_ = rguid;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetSource(LPOLESTR s) override { return Set(source_, s); }
  HRESULT STDMETHODCALLTYPE SetDescription(LPOLESTR s) override { return Set(description_, s); }
  HRESULT STDMETHODCALLTYPE SetHelpFile(LPOLESTR s) override { return Set(helpFile_, s); }
  HRESULT STDMETHODCALLTYPE SetHelpContext(DWORD context) override {
    helpContext_ = context;
    return S_OK;
  }

 private:
  // Private, so that objects end through Release and neither a stack instance nor an outside
  // delete compiles.
  ~ErrorInfo() = default;

  // Text not set reads as a null BSTR.
  static HRESULT Get(const std::optional<std::wstring>& field, BSTR* out) {
    if (!out) return E_INVALIDARG;
    *out = nullptr;
    // A field set to "" is different from an unset one: it yields a BSTR of length 0, not null.
    if (!field) return S_OK;
    *out = SysAllocStringLen(field->data(), static_cast<UINT>(field->size()));
    return *out ? S_OK : E_OUTOFMEMORY;
  }
  static HRESULT Set(std::optional<std::wstring>& field, LPOLESTR s) {
    // An exception must not cross the COM boundary, so a failed string allocation becomes an
    // HRESULT here.
    try {
      if (s)
        field = s;
      else
        field.reset();
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    }
    return S_OK;
  }

  // The first reference belongs to the caller of CreateErrorInfo.
  std::atomic<ULONG> refs_{1};
  GUID guid_ = GUID_NULL;
  std::optional<std::wstring> source_, description_, helpFile_;
  DWORD helpContext_ = 0;
};

// The thread's error object; released when the thread ends.
struct ThreadErrorSlot {
  IErrorInfo* info = nullptr;
  ~ThreadErrorSlot() {
    if (info) info->Release();
  }
};
thread_local ThreadErrorSlot t_error;

}  // namespace

extern "C" {

HRESULT SetErrorInfo(ULONG dwReserved, IErrorInfo* perrinfo) {
  if (dwReserved != 0) return E_INVALIDARG;
  // The new reference is taken before the old one is dropped, so setting the object that is
  // already in the slot cannot destroy it.
  if (perrinfo) perrinfo->AddRef();
  IErrorInfo* old = t_error.info;
  t_error.info = perrinfo;
  // Released last, when the slot already holds the new object: a final Release may run code that
  // uses the slot again.
  if (old) old->Release();
  return S_OK;
}

HRESULT GetErrorInfo(ULONG dwReserved, IErrorInfo** pperrinfo) {
  if (dwReserved != 0 || !pperrinfo) return E_INVALIDARG;
  *pperrinfo = t_error.info;  // ownership passes to the caller
  // The slot's own reference moves to the caller without an AddRef, so a second call gives null
  // and S_FALSE until an error is set again.
  t_error.info = nullptr;
  return *pperrinfo ? S_OK : S_FALSE;
}

HRESULT CreateErrorInfo(ICreateErrorInfo** pperrinfo) {
  if (!pperrinfo) return E_INVALIDARG;
  *pperrinfo = new (std::nothrow) ErrorInfo;
  return *pperrinfo ? S_OK : E_OUTOFMEMORY;
}

}  // extern "C"

// The construction and lookup patterns every API class uses: the interface table of
// InternalQueryInterface, creation by an owner, the lazy member getter, and the small shared
// method bodies. One mechanism each; classes call these instead of writing their own.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <initializer_list>
#include <new>
#include <string>
#include <utility>

#include "apiresult.h"
#include "qziid.h"
#include "qzutil.h"
#include "xunknown.h"

// One row of a class's interface table: an interface id and the face that answers it.
struct QzFace {
  const IID* iid;
  IUnknown* face;
};

// InternalQueryInterface over a table: null out E_INVALIDARG; the out pointer cleared; the first
// row whose id matches gives its face, AddRef'd, S_OK; none E_NOINTERFACE.
inline HRESULT QzFindFace(REFIID riid, void** ppv, std::initializer_list<QzFace> faces) {
  if (!ppv) return E_INVALIDARG;
  *ppv = nullptr;
  for (const QzFace& f : faces) {
    if (*f.iid == riid) {
      f.face->AddRef();
      *ppv = f.face;
      return S_OK;
    }
  }
  return E_NOINTERFACE;
}

// Creation by an owner: new the object, query it for the public interface into *out (one
// reference, the first); on failure the object is deleted and the failure returned. An allocation
// failure is E_OUTOFMEMORY with *out null.
template <class T, class I, class... Args>
HRESULT QzCreateApiObject(I** out, Args&&... args) {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  T* object = new (std::nothrow) T(std::forward<Args>(args)...);
  if (!object) return E_OUTOFMEMORY;
  HRESULT hr = object->ExternalQueryInterface(QZ_IID_OF(I), reinterpret_cast<void**>(out));
  if (FAILED(hr)) {
    *out = nullptr;
    delete object;
  }
  return hr;
}

// How an owner keeps a lazily made member and hands it out.
enum class QzLazyForm {
  // Form B: the member is the interface the new object was queried for; every request hands out
  // the member with one more reference.
  Hold,
  // Form A: the member is the object itself (its own IUnknown) with the owner's reference; every
  // request answers the member's QueryInterface for the asked interface.
  Keep,
};

// The lazy member getter, the one mechanism of every property that hands out a sub-object. The
// member is made on first request by create (an HRESULT (M** into) callable: QzCreateApiObject,
// QzKeepNew, QzHoldNew) and kept with one reference. Null out E_INVALIDARG, else *out cleared; a
// creation failure is returned with the member left empty; a member still empty E_FAIL; then the
// member is handed out in its form. A member dropped later (set back to null) is made again.
template <class M, class Create>
HRESULT QzLazyMember(M*& member, REFIID iid, void** out, QzLazyForm form, Create&& create) {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  if (!member) {
    HRESULT hr = create(&member);
    if (FAILED(hr)) {
      member = nullptr;
      return hr;
    }
  }
  if (!member) return E_FAIL;
  if (form == QzLazyForm::Keep) return member->QueryInterface(iid, out);
  member->AddRef();
  *out = member;
  return S_OK;
}

// The typed Form B getter over a member of the handed-out interface itself.
template <class I, class Create>
HRESULT QzLazyMember(I*& member, I** out, Create&& create) {
  return QzLazyMember(member, QZ_IID_OF(I), reinterpret_cast<void**>(out), QzLazyForm::Hold,
                      std::forward<Create>(create));
}

// Creation steps for QzLazyMember over an IUnknown* member. make is a callable giving a new API
// object (an XUnknown-derived T*, no reference yet) or null when it cannot be allocated, which is
// E_OUTOFMEMORY with nothing kept.

// Form A: the new object is kept as its own IUnknown with the owner's reference, its first.
template <class Make>
auto QzKeepNew(Make&& make) {
  return [&make](IUnknown** into) -> HRESULT {
    auto* object = make();
    if (!object) return E_OUTOFMEMORY;
    *into = object->ControllingUnknown();
    (*into)->AddRef();
    return S_OK;
  };
}

// What a Form B creation gives when the new object does not answer the interface.
enum class QzFailedQuery {
  Returned,  // the query's own failure
  Fail,      // E_FAIL
};

// Form B: the new object is queried for iid straight into the member (its first reference); when it
// does not answer, it is destroyed and the failure (or E_FAIL) returned.
template <class Make>
auto QzHoldNew(REFIID iid, QzFailedQuery failed, Make&& make) {
  return [&make, &iid, failed](IUnknown** into) -> HRESULT {
    auto* object = make();
    if (!object) return E_OUTOFMEMORY;
    HRESULT hr = object->ExternalQueryInterface(iid, reinterpret_cast<void**>(into));
    if (FAILED(hr)) {
      *into = nullptr;
      delete object;
      return failed == QzFailedQuery::Fail ? E_FAIL : hr;
    }
    return hr;
  };
}

// Shared bodies of the Application property and of methods without an implementation.
inline HRESULT QzGetApplication(IDispatch** application) { return QzUtil::GetApplication(application); }
// An optional argument not given: VT_EMPTY, VT_NULL, or VT_ERROR with DISP_E_PARAMNOTFOUND.
inline bool QzIsMissingArgument(const VARIANT& value) {
  return value.vt == VT_EMPTY || value.vt == VT_NULL || (value.vt == VT_ERROR && value.scode == DISP_E_PARAMNOTFOUND);
}
inline HRESULT QzNotImplemented() { return E_NOTIMPL; }
// A text handed out as a new BSTR: null out E_INVALIDARG; no memory E_OUTOFMEMORY with *out null.
inline HRESULT QzHandOutText(const std::wstring& text, BSTR* out) {
  if (!out) return E_INVALIDARG;
  *out = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
  return *out ? S_OK : E_OUTOFMEMORY;
}
// "Return S_OK": hooks that do nothing here.
inline HRESULT QzSucceed() { return S_OK; }
// "Clear and succeed": null out E_INVALIDARG, else the out pointer null and S_OK.
template <class T>
HRESULT QzClearAndSucceed(T** out) {
  QZ_CHECK_OUT(out);
  return S_OK;
}

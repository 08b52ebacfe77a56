// The construction and lookup patterns every API class uses: the interface table of
// InternalQueryInterface, creation by an owner, the lazy member getter, and the small shared
// method bodies. One mechanism each; classes call these instead of writing their own.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <initializer_list>
#include <new>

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

// The lazy member getter: the owner's member is made on first request by create (an HRESULT
// (I** into) callable, typically QzCreateApiObject), kept with one reference, and handed out with
// one more. Null out E_INVALIDARG; a creation failure is returned; a member still null E_FAIL.
template <class I, class Create>
HRESULT QzLazyMember(I*& member, I** out, Create&& create) {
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
  member->AddRef();
  *out = member;
  return S_OK;
}

// Shared bodies of the Application property and of methods without an implementation.
inline HRESULT QzGetApplication(IDispatch** application) { return QzUtil::GetApplication(application); }
inline HRESULT QzNotImplemented() { return E_NOTIMPL; }
// "Clear and succeed": null out E_INVALIDARG, else the out pointer null and S_OK.
template <class T>
HRESULT QzClearAndSucceed(T** out) {
  QZ_CHECK_OUT(out);
  return S_OK;
}

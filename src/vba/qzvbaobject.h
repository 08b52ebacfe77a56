// What the VBA object model's classes share: their interface table and type index, the cache of
// wrappers a collection keeps (one reference each), and the child collection an object holds.
#pragma once

#include <windows.h>
#include <oaidl.h>
#include <oleauto.h>

#include <map>
#include <new>
#include <utility>

#include "apiids.h"
#include "apiobject.h"
#include "qzobjectsupport.h"

// The faces of every class here: its own interface and IDispatch (the dispatch face) and
// _IQzObjectSupport.
template <class I, class T>
HRESULT QzVbaFaces(T* object, REFIID riid, void** ppv) {
  I* dispatch = object;
  _IQzObjectSupport* support = object;
  return QzFindFace(riid, ppv,
                    {{&QZ_IID_OF(I), dispatch}, {&IID_IDispatch, dispatch}, {&IID__IQzObjectSupport, support}});
}

template <class I>
ULONG QzVbaTypeInfoId() {
  static ULONG cache = 0xFFFFFFFFu;
  return ApiTypeInfoId(QZ_IID_OF(I), cache);
}

// A 1-based position as the framework and Item take it.
inline VARIANT QzVbaIndex(LONG index) {
  VARIANT value;
  VariantInit(&value);
  value.vt = VT_I4;
  value.lVal = index;
  return value;
}

// A new wrapper queried for I into out, then AddRef'd for the cache under key; a failed query
// deletes it.
template <class Wrapper, class I, class Key, class... Args>
HRESULT QzVbaCacheNew(std::map<Key, Wrapper*>& cache, const Key& key, I** out, Args&&... args) {
  auto* wrapper = new (std::nothrow) Wrapper(std::forward<Args>(args)...);
  if (!wrapper) return E_OUTOFMEMORY;
  const HRESULT hr = wrapper->ExternalQueryInterface(QZ_IID_OF(I), reinterpret_cast<void**>(out));
  if (FAILED(hr)) {
    *out = nullptr;
    wrapper->DropOwner();
    delete wrapper;
    return hr;
  }
  wrapper->ExternalAddRef();  // the cache's
  cache.emplace(key, wrapper);
  return S_OK;
}

// The entry leaves the cache; the cache's reference goes last (it may take the collection).
template <class Wrapper, class Key>
void QzVbaLeaveCache(std::map<Key, Wrapper*>& cache, const Key& key) {
  const auto found = cache.find(key);
  if (found == cache.end()) return;
  Wrapper* wrapper = found->second;
  cache.erase(found);
  wrapper->ExternalRelease();
}

// The cache's references go when the collection does; a wrapper still held keeps its collection
// alive, so only wrappers nobody else holds are left here.
template <class Wrapper, class Key>
void QzVbaReleaseCache(std::map<Key, Wrapper*>& cache) {
  std::map<Key, Wrapper*> leaving;
  leaving.swap(cache);
  for (auto& entry : leaving) {
    entry.second->DropOwner();
    entry.second->ExternalRelease();
  }
}

// The child collection an object made on first request and holds with one reference.
template <class Child>
void QzVbaReleaseChild(Child*& child) {
  Child* held = child;
  child = nullptr;
  if (!held) return;
  held->DropOwner();
  held->ExternalRelease();
}

template <class Child>
HRESULT QzVbaKeepChild(Child*& child, Child* made) {
  if (!made) return E_OUTOFMEMORY;
  made->ExternalAddRef();
  child = made;
  return S_OK;
}

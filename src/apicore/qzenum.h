// Snapshot enumerators: a private copy of an array of items behind one standard enumeration
// interface. CQzEnumVariant (IEnumVARIANT, what every _NewEnum hands out), the connection-point
// enumerator (IEnumConnectionPoints) and the connection enumerator (IEnumConnections).
//
// Their error convention (the dispatch enumerators answer E_INVALIDARG instead): a null array, or a
// missing fetched pointer with celt other than 1, is E_POINTER; an enumerator that was never
// filled answers E_FAIL. Changing the source afterwards does not change an enumerator.
#pragma once

#include <windows.h>
#include <oaidl.h>
#include <ocidl.h>
#include <oleauto.h>

#include <qziid.h>

#include <cstddef>
#include <functional>
#include <new>
#include <vector>

#include "apiids.h"
#include "xunknown.h"

// Copy policies: Init makes an empty item, Copy copies into an empty item, Destroy releases one.
template <class T>
struct CQzCopy;

template <>
struct CQzCopy<VARIANT> {
  static void Init(VARIANT* item) { VariantInit(item); }
  // The SDK of some toolchains declares the source without const; VariantCopy does not change it.
  static HRESULT Copy(VARIANT* to, const VARIANT* from) { return VariantCopy(to, const_cast<VARIANT*>(from)); }
  static void Destroy(VARIANT* item) { VariantClear(item); }
};

template <>
struct CQzCopy<CONNECTDATA> {
  static void Init(CONNECTDATA* item) { *item = CONNECTDATA{nullptr, 0}; }
  static HRESULT Copy(CONNECTDATA* to, const CONNECTDATA* from) {
    *to = *from;
    if (to->pUnk) to->pUnk->AddRef();
    return S_OK;
  }
  static void Destroy(CONNECTDATA* item) {
    if (IUnknown* sink = item->pUnk) {
      item->pUnk = nullptr;
      sink->Release();
    }
  }
};

template <class I>
struct CQzCopyInterface {
  static void Init(I** item) { *item = nullptr; }
  static HRESULT Copy(I** to, I* const* from) {
    *to = *from;
    if (*to) (*to)->AddRef();
    return S_OK;
  }
  static void Destroy(I** item) {
    if (I* p = *item) {
      *item = nullptr;
      p->Release();
    }
  }
};

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

// The enumeration logic over [begin, end) with the current position; Base is the enumeration
// interface (IEnumVARIANT, ...), T its item type.
template <class Base, class T, class Copy>
class _CQzEnumImpl : public Base {
 public:
  _CQzEnumImpl() = default;
  _CQzEnumImpl(const _CQzEnumImpl&) = delete;
  _CQzEnumImpl& operator=(const _CQzEnumImpl&) = delete;

  // Fills the enumerator with copies of count items for the interface iid, positioned at the
  // first. The array always has room for one item. A failed copy frees every copy made so far and
  // leaves the enumerator empty (not filled).
  HRESULT Init(const T* first, size_t count, REFIID iid) {
    Free();
    if (count && !first) return E_POINTER;
    std::vector<T> items;
    try {
      items.resize(count ? count : 1);
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    }
    for (size_t i = 0; i < count; ++i) {
      Copy::Init(&items[i]);
      const HRESULT hr = Copy::Copy(&items[i], &first[i]);
      if (FAILED(hr)) {
        for (size_t j = 0; j < i; ++j) Copy::Destroy(&items[j]);
        return hr;
      }
    }
    items.resize(count);
    Hold(items, iid);
    return S_OK;
  }

  // Fills the enumerator with the items themselves, positioned at the first: the vector's buffer
  // becomes the item array and each item keeps what it holds (no copy); items is left empty.
  HRESULT Adopt(std::vector<T>& items, REFIID iid) {
    Free();
    if (items.capacity() == 0) {
      try {
        items.reserve(1);
      } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
      }
    }
    Hold(items, iid);
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE Next(ULONG celt, T* items, ULONG* fetched) override {
    if (!items || (celt != 1 && !fetched)) return E_POINTER;
    if (!m_begin || !m_end || !m_current) return E_FAIL;
    const size_t left = static_cast<size_t>(m_end - m_current);
    const ULONG n = celt < left ? celt : static_cast<ULONG>(left);
    if (fetched) *fetched = n;
    for (ULONG i = 0; i < n; ++i) {
      Copy::Init(&items[i]);
      const HRESULT hr = Copy::Copy(&items[i], m_current);
      if (FAILED(hr)) {
        // The caller gets nothing; the position stays after the items already copied.
        for (ULONG j = 0; j < i; ++j) Copy::Destroy(&items[j]);
        if (fetched) *fetched = 0;
        return hr;
      }
      ++m_current;
    }
    return n < celt ? S_FALSE : S_OK;
  }

  // Never moves past the end, whatever celt is.
  HRESULT STDMETHODCALLTYPE Skip(ULONG celt) override {
    const size_t left = static_cast<size_t>(m_end - m_current);
    if (celt > left) {
      m_current = m_end;
      return S_FALSE;
    }
    m_current += celt;
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE Reset() override {
    m_current = m_begin;
    return S_OK;
  }

  virtual ~_CQzEnumImpl() { Free(); }

 protected:
  // Takes the vector's buffer (with room for one item at least) as the item array.
  void Hold(std::vector<T>& items, REFIID iid) {
    m_storage.swap(items);
    items.clear();
    m_begin = m_current = m_storage.data();
    m_end = m_begin + m_storage.size();
    m_iid = iid;
  }

  void Free() {
    if (m_begin)
      for (T* item = m_begin; item != m_end; ++item) Copy::Destroy(item);
    std::vector<T>().swap(m_storage);
    m_begin = m_end = m_current = nullptr;
    m_iid = GUID_NULL;
  }

  std::vector<T> m_storage;  // the item array
  T* m_begin = nullptr;
  T* m_end = nullptr;
  T* m_current = nullptr;
  IID m_iid = GUID_NULL;  // the interface the enumerator was filled for
};

// The API object: XUnknown and the enumeration face.
template <class Base, class T, class Copy>
class CQzEnum final : public XUnknown, public _CQzEnumImpl<Base, T, Copy> {
  using Impl = _CQzEnumImpl<Base, T, Copy>;

 public:
  CQzEnum() : XUnknown(nullptr) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    return ExternalQueryInterface(riid, ppv);
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ExternalAddRef(); }
  ULONG STDMETHODCALLTYPE Release() override { return ExternalRelease(); }

  // A new enumerator over copies of all items, at the same offset, for the same interface.
  HRESULT STDMETHODCALLTYPE Clone(Base** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!this->m_begin) return E_FAIL;
    CQzEnum* clone = new (std::nothrow) CQzEnum;
    if (!clone) return E_OUTOFMEMORY;
    HRESULT hr = clone->Init(this->m_begin, static_cast<size_t>(this->m_end - this->m_begin), this->m_iid);
    if (FAILED(hr)) {
      delete clone;
      return hr;
    }
    clone->m_current = clone->m_begin + (this->m_current - this->m_begin);
    hr = clone->ExternalQueryInterface(this->m_iid, reinterpret_cast<void**>(out));
    if (FAILED(hr)) delete clone;
    return hr;
  }

  // Only the interface it was filled for (IUnknown is XUnknown's).
  HRESULT InternalQueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_INVALIDARG;
    *ppv = nullptr;
    if (!this->m_begin || riid != this->m_iid) return E_NOINTERFACE;
    Base* face = this;
    face->AddRef();
    *ppv = face;
    return S_OK;
  }
  const IID& PrimaryType() override { return QZ_IID_OF(Base); }
  ULONG TypeInfoId() override {
    static ULONG cache = 0xFFFFFFFFu;
    return ApiTypeInfoId(PrimaryType(), cache);
  }
};

#pragma GCC diagnostic pop

using CQzEnumVariant = CQzEnum<IEnumVARIANT, VARIANT, CQzCopy<VARIANT>>;
using CQzEnumConnectionPoints = CQzEnum<IEnumConnectionPoints, IConnectionPoint*, CQzCopyInterface<IConnectionPoint>>;
using CQzEnumConnections = CQzEnum<IEnumConnections, CONNECTDATA, CQzCopy<CONNECTDATA>>;

// Fills an enumerator with copies of the vector's items for iid (an empty vector: no items).
HRESULT InitEnumVariantFromVector(CQzEnumVariant* enumerator, const std::vector<VARIANT>& items, REFIID iid);

// What every _NewEnum does: a CQzEnumVariant over copies of items (filled for IID_IEnumVARIANT),
// queried for iid into *out. Null out: E_INVALIDARG; on any failure nothing is left alive and *out
// is null. The caller keeps (and clears) its vector.
HRESULT NewEnumVariant(const std::vector<VARIANT>& items, REFIID iid, void** out);
// The same over items taken over: the one snapshot every _NewEnum builds moves into the
// enumerator, values and references, and items is left empty whatever happens (on failure what it
// held is released).
HRESULT NewEnumVariant(std::vector<VARIANT>&& items, REFIID iid, void** out);

// _NewEnum over item(1) to item(count), each VT_DISPATCH; the first failing item ends it with its
// result and nothing handed out.
HRESULT NewEnumOverItems(LONG count, const std::function<HRESULT(LONG, IDispatch**)>& item, IUnknown** out);

// COM client helpers: CComPtr, CComQIPtr, CComBSTR and CComVariant, the same on both targets.
//
// Reference semantics as ATL users know them: a smart pointer AddRefs what it copies and Releases
// what it holds when it dies; CComBSTR and CComVariant own deep copies. Constructors and operators
// that cannot return an HRESULT throw std::bad_alloc when an allocation fails; methods that return
// an HRESULT report E_OUTOFMEMORY instead.
//
// Comparisons are ordinal and identical on both targets, so ordered maps keyed by CComBSTR or
// CComVariant list their entries alike everywhere: strings compare by UTF-16 code units (on Linux
// a character above U+FFFF compares as its surrogate pair does on Windows), a null BSTR equals an
// empty one. Variants order first by type, then by value.
#pragma once

#include <windows.h>
#include <objbase.h>
#include <oleauto.h>

#include <qziid.h>

#include <cassert>
#include <compare>
#include <cstdint>
#include <cstring>
#include <cwchar>
#include <functional>
#include <memory>
#include <new>
#include <stdexcept>
#include <type_traits>
#include <utility>

#ifndef ATLASSERT
#define ATLASSERT(expr) assert(expr)
#endif

namespace QzAtlDetail {

template <class T>
inline int Order(const T& a, const T& b) noexcept {
  return a < b ? -1 : (b < a ? 1 : 0);
}

template <class T>
inline int OrderPointers(const T* a, const T* b) noexcept {
  std::less<const T*> less;
  return less(a, b) ? -1 : (less(b, a) ? 1 : 0);
}

// Ordinal comparison of two counted strings in UTF-16 code-unit order. Returns -1, 0 or 1.
inline int CompareOrdinal(const OLECHAR* a, size_t na, const OLECHAR* b, size_t nb) noexcept {
  size_t i = 0;
  const size_t common = na < nb ? na : nb;
  while (i < common && a[i] == b[i]) ++i;
  if constexpr (sizeof(OLECHAR) == 2) {
    if (i == common) return Order(na, nb);
    return Order(static_cast<uint16_t>(a[i]), static_cast<uint16_t>(b[i]));
  } else {
    // Expand characters above U+FFFF into surrogate pairs from the first difference on.
    struct Units {
      const OLECHAR* p;
      size_t n;
      size_t i;
      uint32_t low = 0;
      bool Next(uint32_t& u) {
        if (low) {
          u = low;
          low = 0;
          return true;
        }
        if (i == n) return false;
        uint32_t c = static_cast<uint32_t>(p[i++]);
        if (c >= 0x10000 && c <= 0x10FFFF) {
          c -= 0x10000;
          u = 0xD800 + (c >> 10);
          low = 0xDC00 + (c & 0x3FF);
        } else {
          u = c;
        }
        return true;
      }
    };
    Units ua{a, na, i};
    Units ub{b, nb, i};
    for (;;) {
      uint32_t x = 0, y = 0;
      const bool hx = ua.Next(x);
      const bool hy = ub.Next(y);
      if (!hx || !hy) return hx ? 1 : (hy ? -1 : 0);
      if (x != y) return x < y ? -1 : 1;
    }
  }
}

inline int CompareBstr(BSTR a, BSTR b) noexcept {
  if (a == b) return 0;
  return CompareOrdinal(a ? a : L"", ::SysStringLen(a), b ? b : L"", ::SysStringLen(b));
}

// Floating point in a total order: -0 equals +0, NaN equals NaN and sorts after every number.
template <class F>
inline int CompareFloat(F a, F b) noexcept {
  const bool na = a != a, nb = b != b;
  if (na || nb) return na == nb ? 0 : (na ? 1 : -1);
  return Order(a, b);
}

// DECIMAL by value: 1.0 equals 1.00, -0 equals 0. A scale above 28 is not a decimal value; such
// records sort after all valid ones, among themselves by their bytes.
inline int CompareDecimal(const DECIMAL& a, const DECIMAL& b) noexcept {
  const bool badA = a.scale > 28, badB = b.scale > 28;
  if (badA || badB) {
    if (badA != badB) return badA ? 1 : -1;
    return Order(std::memcmp(reinterpret_cast<const char*>(&a) + 2, reinterpret_cast<const char*>(&b) + 2,
                             sizeof(DECIMAL) - 2),
                 0);
  }
  struct Magnitude {
    uint32_t w[8] = {};
    bool IsZero() const {
      for (uint32_t x : w)
        if (x) return false;
      return true;
    }
    void Times10() {
      uint64_t carry = 0;
      for (uint32_t& x : w) {
        const uint64_t t = static_cast<uint64_t>(x) * 10u + carry;
        x = static_cast<uint32_t>(t);
        carry = t >> 32;
      }
    }
  };
  Magnitude ma, mb;
  ma.w[0] = a.Lo32, ma.w[1] = a.Mid32, ma.w[2] = a.Hi32;
  mb.w[0] = b.Lo32, mb.w[1] = b.Mid32, mb.w[2] = b.Hi32;
  const bool zeroA = ma.IsZero(), zeroB = mb.IsZero();
  const int signA = zeroA ? 0 : ((a.sign & DECIMAL_NEG) ? -1 : 1);
  const int signB = zeroB ? 0 : ((b.sign & DECIMAL_NEG) ? -1 : 1);
  if (signA != signB) return signA < signB ? -1 : 1;
  if (signA == 0) return 0;
  for (int s = a.scale; s < b.scale; ++s) ma.Times10();
  for (int s = b.scale; s < a.scale; ++s) mb.Times10();
  int magnitude = 0;
  for (int k = 7; k >= 0 && magnitude == 0; --k) magnitude = Order(ma.w[k], mb.w[k]);
  return signA < 0 ? -magnitude : magnitude;
}

inline int CompareVariant(const VARIANT& a, const VARIANT& b) noexcept;

// One value of base type vt stored at pa and pb (size bytes each).
inline int CompareValue(VARTYPE vt, const void* pa, const void* pb, size_t size) noexcept {
  if (pa == pb) return 0;
  if (!pa || !pb) return OrderPointers(pa, pb);
  auto as = [](const void* p, auto tag) {
    decltype(tag) v;
    std::memcpy(&v, p, sizeof(v));
    return v;
  };
  switch (vt) {
    case VT_EMPTY:
    case VT_NULL:
      return 0;
    case VT_I1:
      return Order(as(pa, int8_t()), as(pb, int8_t()));
    case VT_UI1:
      return Order(as(pa, uint8_t()), as(pb, uint8_t()));
    case VT_I2:
      return Order(as(pa, int16_t()), as(pb, int16_t()));
    case VT_UI2:
      return Order(as(pa, uint16_t()), as(pb, uint16_t()));
    case VT_I4:
    case VT_INT:
    case VT_ERROR:
      return Order(as(pa, int32_t()), as(pb, int32_t()));
    case VT_UI4:
    case VT_UINT:
      return Order(as(pa, uint32_t()), as(pb, uint32_t()));
    case VT_I8:
    case VT_CY:
      return Order(as(pa, int64_t()), as(pb, int64_t()));
    case VT_UI8:
      return Order(as(pa, uint64_t()), as(pb, uint64_t()));
    case VT_BOOL:
      return Order(as(pa, int16_t()) != 0, as(pb, int16_t()) != 0);
    case VT_R4:
      return CompareFloat(as(pa, float()), as(pb, float()));
    case VT_R8:
    case VT_DATE:
      return CompareFloat(as(pa, double()), as(pb, double()));
    case VT_BSTR:
      return CompareBstr(as(pa, BSTR()), as(pb, BSTR()));
    case VT_DISPATCH:
    case VT_UNKNOWN:
      return OrderPointers(as(pa, static_cast<const void*>(nullptr)), as(pb, static_cast<const void*>(nullptr)));
    case VT_DECIMAL:
      return CompareDecimal(as(pa, DECIMAL()), as(pb, DECIMAL()));
    case VT_VARIANT:
      return CompareVariant(*static_cast<const VARIANT*>(pa), *static_cast<const VARIANT*>(pb));
    default:
      return Order(std::memcmp(pa, pb, size), 0);
  }
}

inline int CompareArray(const SAFEARRAY* a, const SAFEARRAY* b, VARTYPE base) noexcept {
  if (a == b) return 0;
  if (!a || !b) return OrderPointers(a, b);
  if (int c = Order(a->cDims, b->cDims)) return c;
  if (int c = Order(a->cbElements, b->cbElements)) return c;
  size_t count = a->cDims ? 1 : 0;
  for (USHORT d = 0; d < a->cDims; ++d) {
    if (int c = Order(a->rgsabound[d].cElements, b->rgsabound[d].cElements)) return c;
    if (int c = Order(a->rgsabound[d].lLbound, b->rgsabound[d].lLbound)) return c;
    count *= a->rgsabound[d].cElements;
  }
  if (count == 0) return 0;
  if (!a->pvData || !b->pvData) return OrderPointers(a->pvData, b->pvData);
  const char* da = static_cast<const char*>(a->pvData);
  const char* db = static_cast<const char*>(b->pvData);
  const size_t size = a->cbElements;
  for (size_t i = 0; i < count; ++i) {
    const int c = base == VT_RECORD ? Order(std::memcmp(da + i * size, db + i * size, size), 0)
                                    : CompareValue(base, da + i * size, db + i * size, size);
    if (c) return c;
  }
  return 0;
}

inline int CompareVariant(const VARIANT& a, const VARIANT& b) noexcept {
  if (&a == &b) return 0;
  if (a.vt != b.vt) return a.vt < b.vt ? -1 : 1;
  const VARTYPE base = a.vt & VT_TYPEMASK;
  const bool byRef = (a.vt & VT_BYREF) != 0;
  if (a.vt & VT_ARRAY) {
    const SAFEARRAY* sa = byRef ? (a.pparray ? *a.pparray : nullptr) : a.parray;
    const SAFEARRAY* sb = byRef ? (b.pparray ? *b.pparray : nullptr) : b.parray;
    return CompareArray(sa, sb, base);
  }
  if (byRef) return CompareValue(base, a.byref, b.byref, 8);
  if (base == VT_DECIMAL) return CompareDecimal(a.decVal, b.decVal);
  if (base == VT_RECORD) {
    if (int c = OrderPointers(a.pvRecord, b.pvRecord)) return c;
    return OrderPointers(static_cast<const void*>(a.pRecInfo), static_cast<const void*>(b.pRecInfo));
  }
  return CompareValue(base, &a.llVal, &b.llVal, 8);
}

inline std::weak_ordering ToOrdering(int c) noexcept {
  return c < 0 ? std::weak_ordering::less : (c > 0 ? std::weak_ordering::greater : std::weak_ordering::equivalent);
}

}  // namespace QzAtlDetail

namespace ATL {

// ---------------------------------------------------------------------------------------------
// CComPtr<T>: owns one reference to a T.
template <class T>
class CComPtr {
 public:
  T* p;

  CComPtr() noexcept : p(nullptr) {}
  CComPtr(T* lp) noexcept : p(lp) {
    if (p) p->AddRef();
  }
  CComPtr(const CComPtr& lp) noexcept : CComPtr(lp.p) {}
  CComPtr(CComPtr&& lp) noexcept : p(lp.p) { lp.p = nullptr; }
  ~CComPtr() {
    if (p) p->Release();
  }

  T* operator=(T* lp) noexcept {
    if (p != lp) {
      if (lp) lp->AddRef();
      T* old = p;
      p = lp;
      if (old) old->Release();
    }
    return p;
  }
  T* operator=(const CComPtr& lp) noexcept { return *this = lp.p; }
  T* operator=(CComPtr&& lp) noexcept {
    if (this != std::addressof(lp)) {
      T* old = p;
      p = lp.p;
      lp.p = nullptr;
      if (old) old->Release();
    }
    return p;
  }

  operator T*() const noexcept { return p; }
  T& operator*() const {
    ATLASSERT(p != nullptr);
    return *p;
  }
  T* operator->() const {
    ATLASSERT(p != nullptr);
    return p;
  }
  // For out parameters: the pointer must be empty, or the old reference would leak.
  T** operator&() {
    ATLASSERT(p == nullptr);
    return &p;
  }
  bool operator!() const noexcept { return p == nullptr; }
  bool operator==(T* pT) const noexcept { return p == pT; }
  bool operator==(const CComPtr& o) const noexcept { return p == o.p; }
  bool operator<(T* pT) const noexcept { return std::less<T*>()(p, pT); }
  bool operator<(const CComPtr& o) const noexcept { return std::less<T*>()(p, o.p); }

  void Release() noexcept {
    T* old = p;
    if (old) {
      p = nullptr;
      old->Release();
    }
  }
  // Takes over a reference without AddRef.
  void Attach(T* p2) noexcept {
    T* old = p;
    p = p2;
    if (old && old != p2) old->Release();
  }
  // Gives up the reference without Release.
  T* Detach() noexcept {
    T* out = p;
    p = nullptr;
    return out;
  }
  HRESULT CopyTo(T** ppT) const noexcept {
    if (!ppT) return E_POINTER;
    *ppT = p;
    if (p) p->AddRef();
    return S_OK;
  }
  template <class Q>
  HRESULT QueryInterface(Q** pp) const noexcept {
    if (!pp) return E_POINTER;
    *pp = nullptr;
    if (!p) return E_POINTER;
    return p->QueryInterface(QZ_IID_OF(Q), reinterpret_cast<void**>(pp));
  }
  // True when both point to the same COM object (compared through their IUnknown identity).
  bool IsEqualObject(IUnknown* pOther) const noexcept {
    if (!p && !pOther) return true;
    if (!p || !pOther) return false;
    IUnknown* a = nullptr;
    IUnknown* b = nullptr;
    const bool same = SUCCEEDED(p->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&a))) &&
                      SUCCEEDED(pOther->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&b))) && a == b;
    if (a) a->Release();
    if (b) b->Release();
    return same;
  }
  HRESULT CoCreateInstance(REFCLSID rclsid, LPUNKNOWN pUnkOuter = nullptr, DWORD dwClsContext = CLSCTX_ALL) noexcept {
    ATLASSERT(p == nullptr);
    Release();
    return ::CoCreateInstance(rclsid, pUnkOuter, dwClsContext, QZ_IID_OF(T), reinterpret_cast<void**>(&p));
  }
  HRESULT CoCreateInstance(LPCOLESTR szProgID, LPUNKNOWN pUnkOuter = nullptr, DWORD dwClsContext = CLSCTX_ALL) noexcept {
    CLSID clsid;
    const HRESULT hr = ::CLSIDFromProgID(szProgID, &clsid);
    if (FAILED(hr)) {
      ATLASSERT(p == nullptr);
      Release();
      return hr;
    }
    return CoCreateInstance(clsid, pUnkOuter, dwClsContext);
  }
};

// ---------------------------------------------------------------------------------------------
// CComQIPtr<T>: a CComPtr that asks QueryInterface for QZ_IID_OF(T) when given another interface.
// CComQIPtr<IUnknown> always asks, so it holds the object's identity.
template <class T>
class CComQIPtr : public CComPtr<T> {
 public:
  CComQIPtr() noexcept {}
  CComQIPtr(std::nullptr_t) noexcept {}
  CComQIPtr(T* lp) noexcept
    requires(!std::is_same_v<T, IUnknown>)
      : CComPtr<T>(lp) {}
  CComQIPtr(IUnknown* lp) noexcept {
    if (lp) lp->QueryInterface(QZ_IID_OF(T), reinterpret_cast<void**>(&this->p));
  }
  CComQIPtr(const CComQIPtr& lp) noexcept : CComPtr<T>(lp.p) {}
  CComQIPtr(CComQIPtr&& lp) noexcept : CComPtr<T>(std::move(lp)) {}

  T* operator=(T* lp) noexcept
    requires(!std::is_same_v<T, IUnknown>)
  {
    return CComPtr<T>::operator=(lp);
  }
  T* operator=(const CComQIPtr& lp) noexcept { return CComPtr<T>::operator=(lp.p); }
  T* operator=(CComQIPtr&& lp) noexcept { return CComPtr<T>::operator=(std::move(lp)); }
  T* operator=(std::nullptr_t) noexcept {
    this->Release();
    return nullptr;
  }
  T* operator=(IUnknown* lp) noexcept {
    T* fresh = nullptr;
    if (lp) lp->QueryInterface(QZ_IID_OF(T), reinterpret_cast<void**>(&fresh));
    this->Attach(fresh);
    return this->p;
  }
};

// ---------------------------------------------------------------------------------------------
// CComBSTR: owns one BSTR (m_str, null for an empty string).
class CComBSTR {
 public:
  BSTR m_str;

  CComBSTR() noexcept : m_str(nullptr) {}
  CComBSTR(LPCOLESTR pSrc) : m_str(::SysAllocString(pSrc)) {
    if (!m_str && pSrc) throw std::bad_alloc();
  }
  // nSize characters of sz (embedded NULs kept); sz may be null for uninitialised room.
  CComBSTR(int nSize, LPCOLESTR sz) : m_str(nullptr) {
    if (nSize < 0) throw std::invalid_argument("CComBSTR: negative length");
    if (nSize == 0) return;
    m_str = ::SysAllocStringLen(sz, static_cast<UINT>(nSize));
    if (!m_str) throw std::bad_alloc();
  }
  // The registry form "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}".
  explicit CComBSTR(REFGUID guid) : m_str(nullptr) {
    OLECHAR text[64];
    if (::StringFromGUID2(guid, text, 64) == 0) throw std::bad_alloc();
    m_str = ::SysAllocString(text);
    if (!m_str) throw std::bad_alloc();
  }
  CComBSTR(const CComBSTR& src) : m_str(src.Copy()) {
    if (!m_str && src.m_str) throw std::bad_alloc();
  }
  CComBSTR(CComBSTR&& src) noexcept : m_str(src.m_str) { src.m_str = nullptr; }
  ~CComBSTR() { ::SysFreeString(m_str); }

  CComBSTR& operator=(const CComBSTR& src) {
    if (m_str != src.m_str) {
      BSTR copy = src.Copy();
      if (!copy && src.m_str) throw std::bad_alloc();
      ::SysFreeString(m_str);
      m_str = copy;
    }
    return *this;
  }
  CComBSTR& operator=(CComBSTR&& src) noexcept {
    if (this != std::addressof(src)) {
      ::SysFreeString(m_str);
      m_str = src.m_str;
      src.m_str = nullptr;
    }
    return *this;
  }
  CComBSTR& operator=(LPCOLESTR pSrc) {
    if (pSrc != m_str) {
      BSTR fresh = ::SysAllocString(pSrc);  // before freeing: pSrc may point into m_str
      if (!fresh && pSrc) throw std::bad_alloc();
      ::SysFreeString(m_str);
      m_str = fresh;
    }
    return *this;
  }

  unsigned int Length() const noexcept { return ::SysStringLen(m_str); }
  unsigned int ByteLength() const noexcept { return ::SysStringByteLen(m_str); }

  operator BSTR() const noexcept { return m_str; }
  // For out parameters: the string must be empty, or the old one would leak.
  BSTR* operator&() noexcept {
    ATLASSERT(m_str == nullptr);
    return &m_str;
  }
  bool operator!() const noexcept { return m_str == nullptr; }

  // A new BSTR with the same bytes (embedded NULs kept); null for null or when out of memory.
  BSTR Copy() const noexcept {
    if (!m_str) return nullptr;
    return ::SysAllocStringByteLen(reinterpret_cast<const char*>(m_str), ::SysStringByteLen(m_str));
  }
  HRESULT CopyTo(BSTR* pbstr) const noexcept {
    if (!pbstr) return E_POINTER;
    *pbstr = Copy();
    return (!*pbstr && m_str) ? E_OUTOFMEMORY : S_OK;
  }
  // Writes a VT_BSTR copy; the destination is treated as uninitialised output.
  HRESULT CopyTo(VARIANT* pvarDest) const noexcept {
    if (!pvarDest) return E_POINTER;
    BSTR copy = Copy();
    if (!copy && m_str) return E_OUTOFMEMORY;
    pvarDest->vt = VT_BSTR;
    pvarDest->bstrVal = copy;
    return S_OK;
  }
  void Attach(BSTR src) noexcept {
    if (m_str != src) {
      ::SysFreeString(m_str);
      m_str = src;
    }
  }
  BSTR Detach() noexcept {
    BSTR out = m_str;
    m_str = nullptr;
    return out;
  }
  void Empty() noexcept {
    ::SysFreeString(m_str);
    m_str = nullptr;
  }

  HRESULT Append(LPCOLESTR lpsz, int nLen) noexcept {
    if (nLen < 0) return E_INVALIDARG;
    if (nLen == 0) return S_OK;
    if (!lpsz) return E_INVALIDARG;
    const UINT have = Length();
    if (static_cast<uint64_t>(have) + static_cast<uint64_t>(nLen) > 0x7FFFFFFFu / sizeof(OLECHAR))
      return E_OUTOFMEMORY;
    BSTR fresh = ::SysAllocStringLen(nullptr, have + static_cast<UINT>(nLen));
    if (!fresh) return E_OUTOFMEMORY;
    if (have) std::memcpy(fresh, m_str, have * sizeof(OLECHAR));
    std::memcpy(fresh + have, lpsz, static_cast<size_t>(nLen) * sizeof(OLECHAR));  // lpsz may be m_str
    fresh[have + static_cast<UINT>(nLen)] = 0;
    ::SysFreeString(m_str);
    m_str = fresh;
    return S_OK;
  }
  HRESULT Append(LPCOLESTR lpsz) noexcept {
    if (!lpsz) return S_OK;
    const size_t n = std::wcslen(lpsz);
    if (n > 0x7FFFFFFFu) return E_OUTOFMEMORY;
    return Append(lpsz, static_cast<int>(n));
  }
  HRESULT Append(const CComBSTR& bstrSrc) noexcept { return AppendBSTR(bstrSrc.m_str); }
  HRESULT Append(OLECHAR ch) noexcept { return Append(&ch, 1); }
  HRESULT AppendBSTR(BSTR p) noexcept { return Append(p, static_cast<int>(::SysStringLen(p))); }

  CComBSTR& operator+=(const CComBSTR& bstrSrc) {
    if (FAILED(Append(bstrSrc))) throw std::bad_alloc();
    return *this;
  }
  CComBSTR& operator+=(LPCOLESTR pszSrc) {
    if (FAILED(Append(pszSrc))) throw std::bad_alloc();
    return *this;
  }

  bool operator==(const CComBSTR& o) const noexcept { return QzAtlDetail::CompareBstr(m_str, o.m_str) == 0; }
  bool operator==(LPCOLESTR psz) const noexcept { return Compare(psz) == 0; }
  std::weak_ordering operator<=>(const CComBSTR& o) const noexcept {
    return QzAtlDetail::ToOrdering(QzAtlDetail::CompareBstr(m_str, o.m_str));
  }
  std::weak_ordering operator<=>(LPCOLESTR psz) const noexcept { return QzAtlDetail::ToOrdering(Compare(psz)); }

 private:
  int Compare(LPCOLESTR psz) const noexcept {
    return QzAtlDetail::CompareOrdinal(m_str ? m_str : L"", Length(), psz ? psz : L"", psz ? std::wcslen(psz) : 0);
  }
};

// ---------------------------------------------------------------------------------------------
// CComVariant: a VARIANT that owns its value. Same size and layout as VARIANT, so an array of
// CComVariant can be passed where VARIANT* is expected.
class CComVariant : public VARIANT {
 public:
  CComVariant() noexcept { ::VariantInit(this); }
  ~CComVariant() { ::VariantClear(this); }

  CComVariant(const CComVariant& src) {
    ::VariantInit(this);
    InternalCopy(&src);
  }
  CComVariant(const VARIANT& src) {
    ::VariantInit(this);
    InternalCopy(&src);
  }
  CComVariant(CComVariant&& src) noexcept {
    std::memcpy(static_cast<VARIANT*>(this), static_cast<const VARIANT*>(&src), sizeof(VARIANT));
    src.vt = VT_EMPTY;
  }

  // A null string gives VT_BSTR with a null BSTR (the empty string).
  CComVariant(LPCOLESTR psz) {
    vt = VT_BSTR;
    bstrVal = ::SysAllocString(psz);
    if (!bstrVal && psz) {
      vt = VT_EMPTY;
      throw std::bad_alloc();
    }
  }
  CComVariant(const CComBSTR& s) {
    vt = VT_BSTR;
    bstrVal = s.Copy();
    if (!bstrVal && s.m_str) {
      vt = VT_EMPTY;
      throw std::bad_alloc();
    }
  }
  CComVariant(const char*) = delete;  // narrow text is not a BSTR: convert explicitly

  CComVariant(bool b) noexcept {
    vt = VT_BOOL;
    boolVal = b ? VARIANT_TRUE : VARIANT_FALSE;
  }
  CComVariant(char c) noexcept {
    vt = VT_I1;
    cVal = c;
  }
  CComVariant(unsigned char b) noexcept {
    vt = VT_UI1;
    bVal = b;
  }
  CComVariant(short n) noexcept {
    vt = VT_I2;
    iVal = n;
  }
  CComVariant(unsigned short n) noexcept {
    vt = VT_UI2;
    uiVal = n;
  }
  // 32-bit integers: VT_I4, or VT_INT / VT_ERROR when asked. Any other type gives VT_ERROR E_INVALIDARG.
  CComVariant(int n, VARTYPE vtSrc = VT_I4) noexcept { SetSigned(n, vtSrc); }
  CComVariant(unsigned int n, VARTYPE vtSrc = VT_UI4) noexcept { SetUnsigned(n, vtSrc); }
  // long is 32-bit on Windows and 64-bit on Linux: it maps by width (LONG is VT_I4 on both).
  CComVariant(long n, VARTYPE vtSrc = sizeof(long) == 4 ? VT_I4 : VT_I8) noexcept { SetSigned(n, vtSrc); }
  CComVariant(unsigned long n, VARTYPE vtSrc = sizeof(long) == 4 ? VT_UI4 : VT_UI8) noexcept {
    SetUnsigned(n, vtSrc);
  }
  CComVariant(long long n) noexcept { SetSigned(n, VT_I8); }
  CComVariant(unsigned long long n) noexcept { SetUnsigned(n, VT_UI8); }
  CComVariant(float f) noexcept {
    vt = VT_R4;
    fltVal = f;
  }
  // VT_R8, or VT_DATE when asked.
  CComVariant(double d, VARTYPE vtSrc = VT_R8) noexcept {
    if (vtSrc == VT_R8 || vtSrc == VT_DATE) {
      vt = vtSrc;
      dblVal = d;
    } else {
      SetError(E_INVALIDARG);
    }
  }
  CComVariant(CY cy) noexcept {
    vt = VT_CY;
    cyVal = cy;
  }
  CComVariant(IDispatch* p) noexcept {
    vt = VT_DISPATCH;
    pdispVal = p;
    if (p) p->AddRef();
  }
  CComVariant(IUnknown* p) noexcept {
    vt = VT_UNKNOWN;
    punkVal = p;
    if (p) p->AddRef();
  }
  // A copy of the array, typed by its element type. A failure gives VT_ERROR with its code.
  CComVariant(const SAFEARRAY* psa) {
    ::VariantInit(this);
    SetArray(psa);
  }

  CComVariant& operator=(const CComVariant& src) {
    if (this != &src) {
      CComVariant copy(src);
      Swap(copy);
    }
    return *this;
  }
  CComVariant& operator=(const VARIANT& src) {
    if (this != &src) {
      CComVariant copy(src);
      Swap(copy);
    }
    return *this;
  }
  CComVariant& operator=(CComVariant&& src) noexcept {
    if (this != &src) {
      ::VariantClear(this);
      std::memcpy(static_cast<VARIANT*>(this), static_cast<const VARIANT*>(&src), sizeof(VARIANT));
      src.vt = VT_EMPTY;
    }
    return *this;
  }

  HRESULT Clear() noexcept { return ::VariantClear(this); }
  HRESULT Copy(const VARIANT* pSrc) noexcept {
    if (!pSrc) return E_POINTER;
    if (pSrc == this) return S_OK;
    return ::VariantCopy(this, const_cast<VARIANT*>(pSrc));
  }
  // Takes over *pSrc (which is left VT_EMPTY) without copying.
  HRESULT Attach(VARIANT* pSrc) noexcept {
    if (!pSrc) return E_INVALIDARG;
    if (pSrc == this) return S_OK;
    const HRESULT hr = ::VariantClear(this);
    if (FAILED(hr)) return hr;
    std::memcpy(static_cast<VARIANT*>(this), pSrc, sizeof(VARIANT));
    pSrc->vt = VT_EMPTY;
    return S_OK;
  }
  // Moves the value into *pDest (cleared first); this is left VT_EMPTY.
  HRESULT Detach(VARIANT* pDest) noexcept {
    if (!pDest) return E_POINTER;
    if (pDest == this) return S_OK;
    const HRESULT hr = ::VariantClear(pDest);
    if (FAILED(hr)) return hr;
    std::memcpy(pDest, static_cast<const VARIANT*>(this), sizeof(VARIANT));
    vt = VT_EMPTY;
    return S_OK;
  }
  // A copy of the string held as VT_BSTR or VT_BSTR by reference; DISP_E_TYPEMISMATCH otherwise.
  HRESULT CopyTo(BSTR* pstrDest) const noexcept {
    if (!pstrDest) return E_POINTER;
    BSTR src = nullptr;
    if (vt == VT_BSTR)
      src = bstrVal;
    else if (vt == (VT_BSTR | VT_BYREF) && pbstrVal)
      src = *pbstrVal;
    else
      return DISP_E_TYPEMISMATCH;
    *pstrDest = src ? ::SysAllocStringByteLen(reinterpret_cast<const char*>(src), ::SysStringByteLen(src)) : nullptr;
    return (!*pstrDest && src) ? E_OUTOFMEMORY : S_OK;
  }
  // Converts pSrc (or this) to vtNew into this. On failure this is left as it was.
  HRESULT ChangeType(VARTYPE vtNew, const VARIANT* pSrc = nullptr) noexcept {
    VARIANT converted;
    ::VariantInit(&converted);
    const HRESULT hr = ::VariantChangeType(&converted, const_cast<VARIANT*>(pSrc ? pSrc : this), 0, vtNew);
    if (FAILED(hr)) return hr;
    ::VariantClear(this);
    std::memcpy(static_cast<VARIANT*>(this), &converted, sizeof(VARIANT));
    return S_OK;
  }

  // Same type and same value (see the file comment for the order).
  bool operator==(const CComVariant& o) const noexcept { return QzAtlDetail::CompareVariant(*this, o) == 0; }
  bool operator==(const VARIANT& o) const noexcept { return QzAtlDetail::CompareVariant(*this, o) == 0; }
  std::weak_ordering operator<=>(const CComVariant& o) const noexcept {
    return QzAtlDetail::ToOrdering(QzAtlDetail::CompareVariant(*this, o));
  }
  std::weak_ordering operator<=>(const VARIANT& o) const noexcept {
    return QzAtlDetail::ToOrdering(QzAtlDetail::CompareVariant(*this, o));
  }

 private:
  void Swap(CComVariant& o) noexcept {
    VARIANT t;
    std::memcpy(&t, static_cast<VARIANT*>(this), sizeof(VARIANT));
    std::memcpy(static_cast<VARIANT*>(this), static_cast<VARIANT*>(&o), sizeof(VARIANT));
    std::memcpy(static_cast<VARIANT*>(&o), &t, sizeof(VARIANT));
  }
  void SetError(HRESULT hr) noexcept {
    vt = VT_ERROR;
    scode = hr;
  }
  void SetSigned(long long n, VARTYPE vtSrc) noexcept {
    if (vtSrc == VT_I8) {
      vt = VT_I8;
      llVal = n;
    } else if ((vtSrc == VT_I4 || vtSrc == VT_INT || vtSrc == VT_ERROR) && n >= INT32_MIN && n <= INT32_MAX) {
      vt = vtSrc;
      lVal = static_cast<LONG>(n);
    } else {
      SetError(E_INVALIDARG);
    }
  }
  void SetUnsigned(unsigned long long n, VARTYPE vtSrc) noexcept {
    if (vtSrc == VT_UI8) {
      vt = VT_UI8;
      ullVal = n;
    } else if ((vtSrc == VT_UI4 || vtSrc == VT_UINT) && n <= UINT32_MAX) {
      vt = vtSrc;
      ulVal = static_cast<ULONG>(n);
    } else {
      SetError(E_INVALIDARG);
    }
  }
  void InternalCopy(const VARIANT* pSrc) {
    const HRESULT hr = ::VariantCopy(this, const_cast<VARIANT*>(pSrc));
    if (hr == E_OUTOFMEMORY) throw std::bad_alloc();
    if (FAILED(hr)) SetError(hr);
  }
  void SetArray(const SAFEARRAY* psa) {
    if (!psa) return SetError(E_INVALIDARG);
    SAFEARRAY* source = const_cast<SAFEARRAY*>(psa);
    VARTYPE element = VT_EMPTY;
    HRESULT hr = ::SafeArrayGetVartype(source, &element);
    SAFEARRAY* copy = nullptr;
    if (SUCCEEDED(hr)) hr = ::SafeArrayCopy(source, &copy);
    if (hr == E_OUTOFMEMORY) throw std::bad_alloc();
    if (FAILED(hr)) return SetError(hr);
    vt = static_cast<VARTYPE>(VT_ARRAY | element);
    parray = copy;
  }
};

static_assert(sizeof(CComVariant) == sizeof(VARIANT), "CComVariant has the layout of VARIANT");

}  // namespace ATL

using namespace ATL;

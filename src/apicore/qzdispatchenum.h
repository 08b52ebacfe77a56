// Dispatch enumerators: automation collection objects with Item, Type, Count and _NewEnum on their
// dual interface and IEnumUnknown beside it.
//   CQzVariantEnumT<I, ItemI, TypeCode[, Shim]>  over an ordered map name -> object: Item by
//                                        1-based number or by name (ObjectsEnumeratorByVariant is
//                                        one); Shim, a class derived from CQzNewDefaultShimImp<I>,
//                                        adds members of its own that a Clone starts empty
//   CQzNewEnumT<I, ItemI, TypeCode>      over a vector of objects: Item by 1-based number only
// Both derive from CQzNewDefaultShimImp<I>: XUnknown, the IEnumUnknown face, the dispatch face.
//
// Their error convention differs from the snapshot enumerators of qzenum.h: a null array, or a
// missing fetched pointer with celt other than 1, is E_INVALIDARG. Next hands out IUnknown pointers
// (an entry without object gives a null element); _NewEnum hands out a snapshot CQzEnumVariant.
#pragma once

#include <windows.h>
#include <oaidl.h>
#include <objidl.h>
#include <oleauto.h>

#include <QzTalmaris.h>
#include <atlcomcli.h>
#include <qziid.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

#include "apiids.h"
#include "apiobject.h"
#include "apiresult.h"
#include "qzenum.h"
#include "qzutil.h"
#include "xdispatch.h"
#include "xunknown.h"

// Key order of the map form: VarBstrCmp with the user's default locale and no flags (so names
// differing only in letter case are different keys). Transparent, so a borrowed BSTR finds a key.
struct QzVarBstrLess {
  using is_transparent = void;
  bool operator()(BSTR a, BSTR b) const { return VarBstrCmp(a, b, LOCALE_USER_DEFAULT, 0) == VARCMP_LT; }
};

// What a creator hands to the map form: each entry holds one reference to the object's IDispatch
// face (null for an entry without object), so a VT_DISPATCH from _NewEnum is always callable.
using QzVariantEnumMap = std::map<ATL::CComBSTR, ATL::CComPtr<IDispatch>, QzVarBstrLess>;
// The entries of a map in map order: Item by number looks up position n in one step.
using QzVariantEnumOrder = std::vector<const QzVariantEnumMap::value_type*>;

// Item of the map form. index is a number (QzUtil::GetStringOrLong; its failure is returned) from 1
// to the number of entries, in map order, or a name: with exactNames the map's own lookup, else the
// first key in map order equal to it ignoring case. Out of range or not found: E_INVALIDARG. An
// entry without object: S_FALSE, *out untouched. Else the object's QueryInterface(iid, out).
HRESULT FindVariantEnumItem(bool exactNames, const QzVariantEnumMap& map, const QzVariantEnumOrder& order,
                            const VARIANT& index, REFIID iid, void** out);

// The last step of Clone and of the creators: the new object queried for iid into *out (not
// null), deleted when that fails.
inline HRESULT QzHandOutNewObject(XUnknown* object, REFIID iid, void** out) {
  const HRESULT hr = object->ExternalQueryInterface(iid, out);
  if (FAILED(hr)) {
    *out = nullptr;
    delete object;
  }
  return hr;
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

// The abstract shim of both forms: identity, the interface table and the steps they share.
template <class I>
class CQzNewDefaultShimImp : public XUnknown, public IEnumUnknown, public XDispatchT3<I> {
 public:
  CQzNewDefaultShimImp() : XUnknown(nullptr) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    return ExternalQueryInterface(riid, ppv);
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ExternalAddRef(); }
  ULONG STDMETHODCALLTYPE Release() override { return ExternalRelease(); }

  HRESULT InternalQueryInterface(REFIID riid, void** ppv) override {
    IEnumUnknown* enumerator = this;
    I* dispatch = this;
    return QzFindFace(riid, ppv,
                      {{&IID_IEnumUnknown, enumerator}, {&QZ_IID_OF(I), dispatch}, {&IID_IDispatch, dispatch}});
  }
  const IID& PrimaryType() override { return QZ_IID_OF(I); }
  ULONG TypeInfoId() override { return ApiTypeInfoId(QZ_IID_OF(I), s_typeInfoId); }
  XUnknown* GetXUnknown() override { return this; }

  // Overrides the interface's Application where it has one.
  HRESULT STDMETHODCALLTYPE get_Application(IDispatch** application) { return QzGetApplication(application); }

 protected:
  // Start position of a new enumerator over count entries: negative 0; at or beyond the end the
  // last entry; an empty collection starts at 0, its end.
  static LONG ClampStart(LONG start, size_t count) {
    if (start < 0 || count == 0) return 0;
    if (static_cast<size_t>(start) >= count) return static_cast<LONG>(count - 1);
    return start;
  }

  // Next of both forms over entries [position, count); objectAt(p) is the object of entry p or
  // null. Writes nothing for celt 0. A failing QueryInterface releases what was collected, leaves
  // the position at the failing entry and reports 0 fetched.
  template <class ObjectAt>
  static HRESULT NextEntries(ULONG celt, IUnknown** items, ULONG* fetched, LONG& position, size_t count,
                             ObjectAt&& objectAt) {
    if (!items || (celt != 1 && !fetched)) return E_INVALIDARG;
    if (celt == 0) {
      *fetched = 0;
      return S_OK;
    }
    items[0] = nullptr;
    ULONG n = 0;
    while (n < celt && static_cast<size_t>(position) < count) {
      items[n] = nullptr;
      if (IUnknown* object = objectAt(static_cast<size_t>(position))) {
        const HRESULT hr = object->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&items[n]));
        if (FAILED(hr)) {
          items[n] = nullptr;
          for (ULONG i = 0; i < n; ++i) {
            if (items[i]) items[i]->Release();
            items[i] = nullptr;
          }
          if (fetched) *fetched = 0;
          return hr;
        }
      }
      ++position;
      ++n;
    }
    if (fetched) *fetched = n;
    return n < celt ? S_FALSE : S_OK;
  }

  // _NewEnum of both forms: a snapshot over values (each holding one reference), queried for
  // IUnknown; the values move into it (on failure they are released), so values ends empty.
  static HRESULT NewEnumOver(std::vector<VARIANT>& values, IUnknown** out) {
    return NewEnumVariant(std::move(values), IID_IUnknown, reinterpret_cast<void**>(out));
  }

 private:
  static inline ULONG s_typeInfoId = 0xFFFFFFFFu;
};

// The map form. The map is taken over by swapping with the creator's, which is left empty.
template <class I, class ItemI, LONG TypeCode, class ShimBase = CQzNewDefaultShimImp<I>>
class CQzVariantEnumT : public ShimBase {
  static_assert(std::is_base_of_v<CQzNewDefaultShimImp<I>, ShimBase>);
  using Shim = ShimBase;

 public:
  CQzVariantEnumT(QzVariantEnumMap& map, LONG start, bool exactNames) : m_exactNames(exactNames) {
    m_map.swap(map);
    m_order.reserve(m_map.size());
    for (const auto& entry : m_map) m_order.push_back(&entry);
    m_position = Shim::ClampStart(start, m_map.size());
  }

  // IEnumUnknown.
  HRESULT STDMETHODCALLTYPE Next(ULONG celt, IUnknown** items, ULONG* fetched) override {
    return Shim::NextEntries(celt, items, fetched, m_position, m_order.size(),
                             [this](size_t p) -> IUnknown* { return m_order[p]->second.p; });
  }
  // At the end S_FALSE (for celt 0 too); S_FALSE also when the skip reaches the end.
  HRESULT STDMETHODCALLTYPE Skip(ULONG celt) override {
    const size_t count = m_order.size();
    if (static_cast<size_t>(m_position) >= count) return S_FALSE;
    if (celt == 0) return S_OK;
    const uint64_t target = static_cast<uint64_t>(m_position) + celt;
    m_position = target >= count ? static_cast<LONG>(count) : static_cast<LONG>(target);
    return static_cast<size_t>(m_position) == count ? S_FALSE : S_OK;
  }
  HRESULT STDMETHODCALLTYPE Reset() override {
    m_position = 0;
    return S_OK;
  }
  // A new enumerator over a copy of the map (each object referenced again) at exactly this
  // position: a clone of an exhausted enumerator is exhausted too. Always this plain form, whatever
  // class derives from it, with the shim's own members as its constructor leaves them.
  HRESULT STDMETHODCALLTYPE Clone(IEnumUnknown** out) override {
    QZ_CHECK_OUT(out);
    return ApiBody("CQzVariantEnumT::Clone", [&]() -> HRESULT {
      QzVariantEnumMap copy(m_map);
      CQzVariantEnumT* clone = new CQzVariantEnumT(copy, 0, m_exactNames);
      clone->m_position = m_position;
      return QzHandOutNewObject(clone, IID_IEnumUnknown, reinterpret_cast<void**>(out));
    });
  }

  // The dispatch interface.
  HRESULT STDMETHODCALLTYPE get_Item(VARIANT index, ItemI** out) override {
    QZ_CHECK_OUT(out);
    return FindVariantEnumItem(m_exactNames, m_map, m_order, index, QZ_IID_OF(ItemI), reinterpret_cast<void**>(out));
  }
  // Overrides the interface's Type where it has one.
  HRESULT STDMETHODCALLTYPE get_Type(ObjectTypeEnum* type) {
    if (!type) return E_INVALIDARG;
    *type = static_cast<ObjectTypeEnum>(TypeCode);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Count(LONG* count) override {
    if (!count) return E_INVALIDARG;
    *count = static_cast<LONG>(m_order.size());
    return S_OK;
  }
  // VT_DISPATCH for every entry in map order (null for an entry without object).
  HRESULT STDMETHODCALLTYPE get__NewEnum(IUnknown** out) override {
    QZ_CHECK_OUT(out);
    return ApiBody("CQzVariantEnumT::get__NewEnum", [&]() -> HRESULT {
      std::vector<VARIANT> values;
      values.reserve(m_order.size());
      for (const auto* entry : m_order) {
        VARIANT v;
        v.vt = VT_DISPATCH;
        v.pdispVal = entry->second.p;
        if (v.pdispVal) v.pdispVal->AddRef();
        values.push_back(v);
      }
      return Shim::NewEnumOver(values, out);
    });
  }

 protected:
  const QzVariantEnumMap& Map() const { return m_map; }
  const QzVariantEnumOrder& Order() const { return m_order; }
  bool ExactNames() const { return m_exactNames; }

 private:
  QzVariantEnumMap m_map;
  QzVariantEnumOrder m_order;
  LONG m_position = 0;  // index of the entry Next returns next; the number of entries at the end
  bool m_exactNames;
};

// _NewEnum over a list of objects in its order, each VT_DISPATCH (referenced); a null element
// ends it with E_INVALIDARG and nothing handed out.
HRESULT NewEnumOverList(const std::vector<ATL::CComPtr<IDispatch>>& list, IUnknown** out);

// Whether the interface's Item takes a VARIANT index (else a LONG).
template <class I, class ItemI>
concept QzItemTakesVariant = requires(I* i, VARIANT v, ItemI** out) { i->get_Item(v, out); };

// The vector form. Each item is held as its IUnknown (an item that is null or does not answer
// IUnknown is held as null).
template <class I, class ItemI, LONG TypeCode>
class CQzNewEnumT : public CQzNewDefaultShimImp<I> {
  using Shim = CQzNewDefaultShimImp<I>;

 public:
  using ItemIndex = std::conditional_t<QzItemTakesVariant<I, ItemI>, VARIANT, LONG>;

  template <class T>
  CQzNewEnumT(const std::vector<T*>& items, LONG start) {
    m_items.reserve(items.size());
    for (T* item : items) {
      ATL::CComPtr<IUnknown> unknown;
      if (item) item->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown));
      m_items.push_back(std::move(unknown));
    }
    m_position = Shim::ClampStart(start, m_items.size());
  }

  // IEnumUnknown.
  HRESULT STDMETHODCALLTYPE Next(ULONG celt, IUnknown** items, ULONG* fetched) override {
    return Shim::NextEntries(celt, items, fetched, m_position, m_items.size(),
                             [this](size_t p) -> IUnknown* { return m_items[p].p; });
  }
  // S_FALSE only when the skip passes the end (ending exactly at the end is S_OK).
  HRESULT STDMETHODCALLTYPE Skip(ULONG celt) override {
    const uint64_t target = static_cast<uint64_t>(m_position) + celt;
    if (target > m_items.size()) {
      m_position = static_cast<LONG>(m_items.size());
      return S_FALSE;
    }
    m_position = static_cast<LONG>(target);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Reset() override {
    m_position = 0;
    return S_OK;
  }
  // A new enumerator over the same items at exactly this position.
  HRESULT STDMETHODCALLTYPE Clone(IEnumUnknown** out) override {
    QZ_CHECK_OUT(out);
    return ApiBody("CQzNewEnumT::Clone", [&]() -> HRESULT {
      CQzNewEnumT* clone = new CQzNewEnumT(*this);
      return QzHandOutNewObject(clone, IID_IEnumUnknown, reinterpret_cast<void**>(out));
    });
  }

  // The dispatch interface. A VARIANT index must be a number (there are no names).
  HRESULT STDMETHODCALLTYPE get_Item(ItemIndex index, ItemI** out) override {
    LONG number = 0;
    if constexpr (std::is_same_v<ItemIndex, VARIANT>) {
      QzUtil::StringOrLong value;
      QZ_RETURN_IF_FAILED(QzUtil::GetStringOrLong(index, value));
      if (value.isString) return E_INVALIDARG;
      number = value.number;
    } else {
      number = index;
    }
    if (number < 1 || static_cast<size_t>(number) > m_items.size() || !out) return E_INVALIDARG;
    *out = nullptr;
    IUnknown* item = m_items[static_cast<size_t>(number) - 1].p;
    if (!item) return S_FALSE;
    return item->QueryInterface(QZ_IID_OF(ItemI), reinterpret_cast<void**>(out));
  }
  // Overrides the interface's Type where it has one.
  HRESULT STDMETHODCALLTYPE get_Type(ObjectTypeEnum* type) {
    if (!type) return E_INVALIDARG;
    *type = static_cast<ObjectTypeEnum>(TypeCode);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Count(LONG* count) override {
    if (!count) return E_INVALIDARG;
    *count = static_cast<LONG>(m_items.size());
    return S_OK;
  }
  // VT_DISPATCH for an item that answers IDispatch, else VT_UNKNOWN with the item (null for null).
  HRESULT STDMETHODCALLTYPE get__NewEnum(IUnknown** out) override {
    QZ_CHECK_OUT(out);
    return ApiBody("CQzNewEnumT::get__NewEnum", [&]() -> HRESULT {
      std::vector<VARIANT> values;
      values.reserve(m_items.size());
      for (const ATL::CComPtr<IUnknown>& item : m_items) {
        VARIANT v;
        IDispatch* dispatch = nullptr;
        if (item && SUCCEEDED(item->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch))) &&
            dispatch) {
          v.vt = VT_DISPATCH;
          v.pdispVal = dispatch;
        } else {
          v.vt = VT_UNKNOWN;
          v.punkVal = item.p;
          if (v.punkVal) v.punkVal->AddRef();
        }
        values.push_back(v);
      }
      return Shim::NewEnumOver(values, out);
    });
  }

 private:
  // The clone's copy: the same items (referenced again) at exactly the same position.
  CQzNewEnumT(const CQzNewEnumT& other) : Shim(), m_items(other.m_items), m_position(other.m_position) {}

  std::vector<ATL::CComPtr<IUnknown>> m_items;
  LONG m_position = 0;  // index of the item Next returns next; the number of items at the end
};

#pragma GCC diagnostic pop

// The Application's Preferences collection and every other collection of objects by name.
using CQzObjectsEnumeratorByVariant =
    CQzVariantEnumT<ObjectsEnumeratorByVariant, IDispatch, kObjectsEnumeratorByVariantObject>;

// A new ObjectsEnumeratorByVariant over map (taken over: the creator's map is left empty) at its
// first entry, queried for iid. Null out: E_INVALIDARG; on failure nothing is left alive.
HRESULT CreateObjectsEnumeratorByVariant(QzVariantEnumMap& map, REFIID iid, void** out, bool exactNames);

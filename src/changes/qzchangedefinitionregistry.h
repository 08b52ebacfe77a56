// What the change manager (collections by client id) and each ChangeDefinitions collection
// (definitions by internal name) share: the name-keyed map, Item's index rules, the enumerator,
// and the owner link through which a registered child keeps its owner alive.
#pragma once

#include <windows.h>
#include <oaidl.h>
#include <oleauto.h>

#include <cwchar>
#include <map>
#include <string>
#include <vector>

#include "apiresult.h"
#include "qzenum.h"
#include "qziid.h"
#include "qzitemindex.h"
#include "qzutf16order.h"
#include "xkeepalive.h"
#include "xunknown.h"

// Registered objects by name, one reference per entry, in UTF-16 code-unit order. Item by
// position is constant time: the entries' order is kept in a list made on the first positional
// lookup after a change, so a walk by position is linear in the count.
template <class T>
class QzRegistryMap {
  using Map = std::map<std::wstring, T*, QzUtf16Less>;

 public:
  using iterator = typename Map::iterator;
  using const_iterator = typename Map::const_iterator;

  iterator begin() { return m_map.begin(); }
  iterator end() { return m_map.end(); }
  const_iterator begin() const { return m_map.begin(); }
  const_iterator end() const { return m_map.end(); }
  iterator find(const std::wstring& name) { return m_map.find(name); }
  const_iterator find(const std::wstring& name) const { return m_map.find(name); }
  size_t size() const { return m_map.size(); }
  bool empty() const { return m_map.empty(); }

  std::pair<iterator, bool> try_emplace(const std::wstring& name, T* object) {
    Changed();
    return m_map.try_emplace(name, object);
  }
  void erase(iterator it) {
    Changed();
    m_map.erase(it);
  }
  size_t erase(const std::wstring& name) {
    Changed();
    return m_map.erase(name);
  }
  void swap(QzRegistryMap& other) {
    m_map.swap(other.m_map);
    Changed();
    other.Changed();
  }

  // The entry at a 0-based position below size(), in map order.
  const_iterator At(size_t position) const {
    if (!m_ordered) {
      m_positions.clear();
      m_positions.reserve(m_map.size());
      for (auto it = m_map.cbegin(); it != m_map.cend(); ++it) m_positions.push_back(it);
      m_ordered = true;
    }
    return m_positions[position];
  }

 private:
  void Changed() { m_ordered = false; }

  Map m_map;
  mutable std::vector<const_iterator> m_positions;
  mutable bool m_ordered = false;
};

// A name as the registry keeps it: the BSTR up to its first NUL.
inline std::wstring QzRegistryName(BSTR name) { return name ? std::wstring(name, std::wcslen(name)) : std::wstring(); }

// Registers make() (a new T or null, no reference) under name with the map's reference: a name
// already there E_INVALIDARG, no object E_OUTOFMEMORY, nothing left in the map on failure. The map
// entry is made first, so that nothing can throw once the object exists.
template <class T, class Make>
HRESULT QzRegistryAdd(QzRegistryMap<T>& map, const std::wstring& name, Make&& make, T** made) {
  *made = nullptr;
  if (map.find(name) != map.end()) return E_INVALIDARG;
  const auto [it, inserted] = map.try_emplace(name, nullptr);
  if (!inserted) return E_FAIL;
  T* object = make();
  if (!object) {
    map.erase(it);
    return E_OUTOFMEMORY;
  }
  object->ExternalAddRef();
  it->second = object;
  *made = object;
  return S_OK;
}

// The owner's end or Delete: every entry is dropped (leave(entry), then the map's reference
// released), in map order. The map is emptied first, so what a release sets off finds it empty.
template <class T, class Leave>
void QzRegistryDropAll(QzRegistryMap<T>& map, Leave&& leave) {
  QzRegistryMap<T> leaving;
  leaving.swap(map);
  for (auto& entry : leaving) {
    leave(entry.second);
    entry.second->ExternalRelease();
  }
}

// The entry Item's index names (QzItemIndex's rule, in map order), without a reference; an
// unknown name E_INVALIDARG.
template <class T>
HRESULT QzRegistryItem(const QzRegistryMap<T>& map, const VARIANT& index, T** found) {
  *found = nullptr;
  QzItemKey key;
  QZ_RETURN_IF_FAILED(QzItemIndex(index, map.size(), &key));
  if (key.byName) {
    const auto it = map.find(key.name);
    if (it == map.end()) return E_INVALIDARG;
    *found = it->second;
    return S_OK;
  }
  *found = map.At(key.position)->second;
  return S_OK;
}

// Item: the entry QzRegistryItem finds, queried for I into *out. Null out E_INVALIDARG.
template <class T, class I>
HRESULT QzRegistryGetItem(const QzRegistryMap<T>& map, const VARIANT& index, I** out) {
  QZ_CHECK_OUT(out);
  T* found = nullptr;
  QZ_RETURN_IF_FAILED(QzRegistryItem(map, index, &found));
  return found->ExternalQueryInterface(QZ_IID_OF(I), reinterpret_cast<void**>(out));
}

// _NewEnum: an IEnumVARIANT snapshot of the entries as VT_DISPATCH, in map order. The first entry
// that does not answer IDispatch ends it with that failure.
template <class T>
HRESULT QzRegistryNewEnum(const QzRegistryMap<T>& map, IUnknown** out) {
  QZ_CHECK_OUT(out);
  std::vector<VARIANT> items;
  items.reserve(map.size());
  HRESULT hr = S_OK;
  for (const auto& entry : map) {
    VARIANT item;
    VariantInit(&item);
    hr = entry.second->ExternalQueryInterface(IID_IDispatch, reinterpret_cast<void**>(&item.pdispVal));
    if (FAILED(hr)) break;
    item.vt = VT_DISPATCH;
    items.push_back(item);
  }
  if (SUCCEEDED(hr)) hr = NewEnumVariant(std::move(items), IID_IUnknown, reinterpret_cast<void**>(out));
  for (VARIANT& item : items) VariantClear(&item);
  return hr;
}


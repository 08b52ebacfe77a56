/*
 * Implements an ordered collection that owns one reference per entry and can be enumerated in two
 * ways. get__NewEnum returns a separate enumerator over a snapshot with its own references,
 * unaffected by later changes. The IEnumUnknown face is a member of the collection and walks the
 * live list with a cursor stored there, so all its users share one position and removals must
 * adjust it.
 */
#include "qzobjectcollection.h"

#include "qzsnapshotenum.h"

#include <atomic>
#include <new>

namespace {

// The snapshot enumerator of _NewEnum: VT_DISPATCH copies of the items at the time it was made.
class SnapshotEnum : public IEnumVARIANT {
 public:
  // Items must not be null, as each gets a reference here that the destructor releases.
  explicit SnapshotEnum(const std::vector<IDispatch*>& items) : m_items(items) {
    for (IDispatch* item : m_items) item->AddRef();
  }
  virtual ~SnapshotEnum() {
    for (IDispatch* item : m_items) item->Release();
  }
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_INVALIDARG;
    *ppv = nullptr;
    if (riid != IID_IUnknown && riid != IID_IEnumVARIANT) return E_NOINTERFACE;
    AddRef();
    *ppv = static_cast<IEnumVARIANT*>(this);
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++m_refs; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG refs = --m_refs;
    if (refs == 0) delete this;
    return refs;
  }
  HRESULT STDMETHODCALLTYPE Next(ULONG celt, VARIANT* rgVar, ULONG* fetched) override {
    if (fetched) *fetched = 0;
    if (celt && !rgVar) return E_INVALIDARG;
    ULONG n = 0;
    // With 5 items, Next(3) returns three and S_OK; a second Next(3) returns the last two and
    // S_FALSE.
    for (; n < celt && m_cursor < m_items.size(); ++n, ++m_cursor) {
      VariantInit(&rgVar[n]);
      rgVar[n].vt = VT_DISPATCH;
      rgVar[n].pdispVal = m_items[m_cursor];
      // The caller owns this reference and gives it back by clearing the variant.
      m_items[m_cursor]->AddRef();
    }
    if (fetched) *fetched = n;
    return n == celt ? S_OK : S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE Skip(ULONG celt) override {
    const size_t left = m_items.size() - m_cursor;
    // Stops at the end, so m_cursor never exceeds the size and the subtraction above cannot wrap.
    m_cursor += celt < left ? celt : left;
    return celt <= left ? S_OK : S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE Reset() override {
    m_cursor = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Clone(IEnumVARIANT** out) override {
    if (!out) return E_INVALIDARG;
    auto* clone = new (std::nothrow) SnapshotEnum(m_items);
    *out = clone;
    if (!clone) return E_OUTOFMEMORY;
    // The clone holds its own references and starts at the current position; afterwards the two
    // move independently.
    clone->m_cursor = m_cursor;
    return S_OK;
  }

 private:
  std::vector<IDispatch*> m_items;
  size_t m_cursor = 0;
  // Starts at one: that reference goes to whoever receives the new enumerator, so creation adds
  // none.
  std::atomic<ULONG> m_refs{1};
};

}  // namespace

HRESULT QzNewDispatchSnapshotEnum(const std::vector<IDispatch*>& items, IUnknown** out) {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  auto* enumerator = new (std::nothrow) SnapshotEnum(items);
  if (!enumerator) return E_OUTOFMEMORY;
  *out = enumerator;
  return S_OK;
}

CQzObjectCollection::~CQzObjectCollection() { Clear(); }

HRESULT CQzObjectCollection::Create(ObjectCollection** out) {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  auto* collection = new (std::nothrow) CQzObjectCollection();
  if (!collection) return E_OUTOFMEMORY;
  const HRESULT hr = collection->ExternalQueryInterface(IID_ObjectCollection, reinterpret_cast<void**>(out));
  if (FAILED(hr)) {
    *out = nullptr;
    delete collection;
  }
  return hr;
}

HRESULT CQzObjectCollection::InternalQueryInterface(REFIID riid, void** ppv) {
  if (ppv && riid == IID_IEnumUnknown) {
    // Hands out the member itself, so asking again does not start a new enumeration; Reset rewinds
    // it for everyone.
    m_enumerator.AddRef();
    *ppv = static_cast<IEnumUnknown*>(&m_enumerator);
    return S_OK;
  }
  return QzPlainObject::InternalQueryInterface(riid, ppv);
}

HRESULT CQzObjectCollection::get_Type(ObjectTypeEnum* Result) {
  if (!Result) return E_INVALIDARG;
  *Result = kObjectCollectionObject;
  return S_OK;
}

HRESULT CQzObjectCollection::get_Item(LONG Index, IDispatch** Result) {
  if (!Result) return E_INVALIDARG;
  *Result = nullptr;
  if (Index < 1 || static_cast<size_t>(Index) > m_items.size()) return E_INVALIDARG;
  *Result = m_items[Index - 1];
  (*Result)->AddRef();
  return S_OK;
}

HRESULT CQzObjectCollection::get_Count(LONG* Result) {
  if (!Result) return E_INVALIDARG;
  *Result = static_cast<LONG>(m_items.size());
  return S_OK;
}

HRESULT CQzObjectCollection::get__NewEnum(IUnknown** Result) { return QzNewDispatchSnapshotEnum(m_items, Result); }

HRESULT CQzObjectCollection::Add(IDispatch* Object) {
  // Null is refused because reading and enumerating call AddRef on entries without a check.
  if (!Object) return E_INVALIDARG;
  Object->AddRef();
  // The same object may be added more than once; each entry then holds its own reference.
  m_items.push_back(Object);
  return S_OK;
}

HRESULT CQzObjectCollection::Remove(LONG Index) {
  if (Index < 1 || static_cast<size_t>(Index) > m_items.size()) return E_INVALIDARG;
  IDispatch* item = m_items[Index - 1];
  m_items.erase(m_items.begin() + (Index - 1));
  // Keeps the next item the same. With A, B, C, D and the cursor at 2, removing index 1 moves it
  // to 1, still C; removing index 3 leaves it at 2, now D.
  if (m_cursor >= static_cast<size_t>(Index)) --m_cursor;
  // Released last, because it may destroy the object and run code that calls back into the
  // collection, which is consistent by now.
  item->Release();
  return S_OK;
}

HRESULT CQzObjectCollection::Clear() {
  std::vector<IDispatch*> items;
  // Empties the collection before releasing anything, so a callback from a dying item sees no
  // stale entries.
  items.swap(m_items);
  m_cursor = 0;
  for (IDispatch* item : items) item->Release();
  return S_OK;
}

HRESULT CQzObjectCollection::Enumerator::Next(ULONG celt, IUnknown** rgelt, ULONG* fetched) {
  if (fetched) *fetched = 0;
  if (celt && !rgelt) return E_INVALIDARG;
  ULONG n = 0;
  std::vector<IDispatch*>& items = m_owner->m_items;
  for (; n < celt && m_owner->m_cursor < items.size(); ++n, ++m_owner->m_cursor) {
    rgelt[n] = items[m_owner->m_cursor];
    // The caller must release each returned pointer.
    rgelt[n]->AddRef();
  }
  if (fetched) *fetched = n;
  return n == celt ? S_OK : S_FALSE;
}

HRESULT CQzObjectCollection::Enumerator::Skip(ULONG celt) {
  // Cannot wrap, since Remove and Clear keep the cursor within the list.
  const size_t left = m_owner->m_items.size() - m_owner->m_cursor;
  m_owner->m_cursor += celt < left ? celt : left;
  return celt <= left ? S_OK : S_FALSE;
}

HRESULT CQzObjectCollection::Enumerator::Reset() {
  m_owner->m_cursor = 0;
  return S_OK;
}

HRESULT CQzObjectCollection::Enumerator::Clone(IEnumUnknown** ppenum) {
  // The position lives in the collection, so there is none to copy; the output is still set to
  // null.
  if (ppenum) *ppenum = nullptr;
  return E_NOTIMPL;
}

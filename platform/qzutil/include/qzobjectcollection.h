// The ObjectCollection object of the family utility library: objects a client gathers, in the
// order added, each held with one reference. Count is the interface's third member, so dispatch
// slot 9. The collection itself answers IEnumUnknown, with one cursor (Reset, Next, Skip) over its
// current items; _NewEnum gives an IEnumVARIANT over a snapshot. Live instances count in
// "qzutil.objects".
#pragma once

#include <windows.h>
#include <oaidl.h>
#include <objidl.h>

#include <vector>

#include <QzTalmaris.h>

#include "qzplainobject.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

class CQzObjectCollection : public QzPlainObject<ObjectCollection> {
 public:
  CQzObjectCollection() : QzPlainObject("qzutil.objects", "ObjectCollection") {}
  ~CQzObjectCollection() override;

  // A new empty collection queried for ObjectCollection into *out (the only reference).
  static HRESULT Create(ObjectCollection** out);

  HRESULT InternalQueryInterface(REFIID riid, void** ppv) override;

  HRESULT STDMETHODCALLTYPE get_Type(ObjectTypeEnum* Result) override;
  // 1-based; outside 1 to the count E_INVALIDARG.
  HRESULT STDMETHODCALLTYPE get_Item(LONG Index, IDispatch** Result) override;
  HRESULT STDMETHODCALLTYPE get_Count(LONG* Result) override;
  HRESULT STDMETHODCALLTYPE get__NewEnum(IUnknown** Result) override;
  // Null E_INVALIDARG. The same object twice is held twice, as clients expect of a plain list.
  HRESULT STDMETHODCALLTYPE Add(IDispatch* Object) override;
  HRESULT STDMETHODCALLTYPE Remove(LONG Index) override;
  HRESULT STDMETHODCALLTYPE Clear() override;

 private:
  class Enumerator : public IEnumUnknown {
   public:
    explicit Enumerator(CQzObjectCollection* owner) : m_owner(owner) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
      return m_owner->ExternalQueryInterface(riid, ppv);
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return m_owner->ExternalAddRef(); }
    ULONG STDMETHODCALLTYPE Release() override { return m_owner->ExternalRelease(); }
    HRESULT STDMETHODCALLTYPE Next(ULONG celt, IUnknown** rgelt, ULONG* fetched) override;
    HRESULT STDMETHODCALLTYPE Skip(ULONG celt) override;
    HRESULT STDMETHODCALLTYPE Reset() override;
    // The one cursor belongs to the collection: there is nothing independent to hand out.
    HRESULT STDMETHODCALLTYPE Clone(IEnumUnknown** ppenum) override;

   private:
    CQzObjectCollection* m_owner;
  };

  std::vector<IDispatch*> m_items;
  size_t m_cursor = 0;
  Enumerator m_enumerator{this};
};

#pragma GCC diagnostic pop

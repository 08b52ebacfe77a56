// XUnknown: the reference-counting base at the start of every API object.
//
// The object's interface faces forward their IUnknown slots to ExternalQueryInterface,
// ExternalAddRef and ExternalRelease. When the object is aggregated (constructed with an outer
// object) those three delegate to the outer object, and the outer object holds the inner object's
// own IUnknown (InnerUnknown), which never delegates.
#pragma once

#include <windows.h>
#include <oaidl.h>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

class XUnknown {
 public:
  explicit XUnknown(IUnknown* outer);
  XUnknown(const XUnknown&) = delete;
  XUnknown& operator=(const XUnknown&) = delete;

  // Slot order is fixed: destructor, InternalQueryInterface, PrimaryType, TypeInfoId, _DoRef.
  virtual ~XUnknown();
  // The class's own interface table: every interface but IUnknown. Clears *ppv first.
  virtual HRESULT InternalQueryInterface(REFIID riid, void** ppv) = 0;
  virtual const IID& PrimaryType() = 0;
  // Index of the class's type in the product type library.
  virtual ULONG TypeInfoId() = 0;
  // Called on every external AddRef (true) and Release (false) before the count changes, so
  // PrivateRefCount() still reads the old count; classes that keep owners alive override it.
  virtual void _DoRef(bool adding);

  HRESULT ExternalQueryInterface(REFIID riid, void** ppv);
  ULONG ExternalAddRef();
  ULONG ExternalRelease();

  ULONG PrivateRefCount() const { return m_refCount; }
  // The part representation current when the object was made (QzPartRepID::Current).
  LONG PartRepID() const { return m_partRepId; }
  void SetPartRepID(LONG partRepId) { m_partRepId = partRepId; }

  // The controlling IUnknown: the outer object when aggregated, else the object's own.
  IUnknown* ControllingUnknown() { return m_outer ? m_outer : &m_inner; }
  // The non-delegating IUnknown an aggregating outer object keeps.
  IUnknown* InnerUnknown() { return &m_inner; }

  // The family's API object behind an interface pointer, found through a private interface id
  // that only the family's objects answer (no cast of a foreign pointer); null for null, for an
  // object of another kind, or for an aggregated one. No reference is kept.
  static XUnknown* FromInterface(IUnknown* object);

 private:
  // The object's identity; QueryInterface for IID_IUnknown answers it.
  class Inner : public IUnknown {
   public:
    explicit Inner(XUnknown* owner) : m_owner(owner) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

   private:
    friend class XUnknown;
    XUnknown* m_owner;
  };

  HRESULT InnerQueryInterface(REFIID riid, void** ppv);
  ULONG InnerAddRef();
  ULONG InnerRelease();

  ULONG m_refCount = 0;
  IUnknown* m_outer;
  LONG m_partRepId = 0;
  Inner m_inner{this};
};

#pragma GCC diagnostic pop

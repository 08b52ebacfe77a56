#include "xunknown.h"

#include "qzcontrol.h"
#include "qzcounters.h"
#include "qzpartrepid.h"

XUnknown::XUnknown(IUnknown* outer) : m_outer(outer), m_partRepId(QzPartRepID::Current()) {
  QzXLayerApiObjects().fetch_add(1, std::memory_order_relaxed);
}

XUnknown* XUnknown::FromInterface(IUnknown* object) {
  if (!object) return nullptr;
  IUnknown* identity = nullptr;
  if (FAILED(object->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity))) || !identity) return nullptr;
  auto* inner = dynamic_cast<Inner*>(identity);
  XUnknown* owner = inner ? inner->m_owner : nullptr;
  identity->Release();
  return owner;
}

XUnknown::~XUnknown() { QzXLayerApiObjects().fetch_sub(1, std::memory_order_relaxed); }

void XUnknown::_DoRef(bool) {}

HRESULT XUnknown::ExternalQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_INVALIDARG;
  if (m_outer) return m_outer->QueryInterface(riid, ppv);
  return InnerQueryInterface(riid, ppv);
}

ULONG XUnknown::ExternalAddRef() {
  if (m_outer) return m_outer->AddRef();
  return InnerAddRef();
}

ULONG XUnknown::ExternalRelease() {
  if (m_outer) return m_outer->Release();
  return InnerRelease();
}

HRESULT XUnknown::InnerQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_INVALIDARG;
  *ppv = nullptr;
  if (riid == IID_IUnknown) {
    *ppv = static_cast<IUnknown*>(&m_inner);
    InnerAddRef();
    return S_OK;
  }
  return InternalQueryInterface(riid, ppv);
}

ULONG XUnknown::InnerAddRef() {
  _DoRef(true);
  return ++m_refCount;
}

ULONG XUnknown::InnerRelease() {
  if (m_refCount == 0) return 0;  // an extra Release must not destroy twice
  _DoRef(false);
  // Read the count only after _DoRef: an owner released there may release this object too.
  ULONG remaining = --m_refCount;
  if (remaining == 0) delete this;
  return remaining;
}

HRESULT XUnknown::Inner::QueryInterface(REFIID riid, void** ppv) { return m_owner->InnerQueryInterface(riid, ppv); }
ULONG XUnknown::Inner::AddRef() { return m_owner->InnerAddRef(); }
ULONG XUnknown::Inner::Release() { return m_owner->InnerRelease(); }

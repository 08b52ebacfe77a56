#include "xunknown.h"

#include "qzcontrol.h"
#include "qzcounters.h"
#include "qzpartrepid.h"

XUnknown::XUnknown(IUnknown* outer) : m_outer(outer), m_partRepId(QzPartRepID::Current()) {
  QzXLayerApiObjects().fetch_add(1, std::memory_order_relaxed);
}

namespace {

// Answered only by the family's own objects (never by an aggregated one), with their identity: a
// foreign object, whose vtable and run-time type information are not ours, is never cast.
// {ABE30B7F-FC6E-4504-94A6-DEFD38A52C66}
const IID kIidFamilyIdentity = {0xabe30b7f, 0xfc6e, 0x4504, {0x94, 0xa6, 0xde, 0xfd, 0x38, 0xa5, 0x2c, 0x66}};

}  // namespace

// The object may come from any module: its table of functions is called as COM calls it, without
// the C++ type information the sanitizer's vptr check looks for.
#if defined(__GNUC__)
__attribute__((no_sanitize("vptr")))
#endif
XUnknown* XUnknown::FromInterface(IUnknown* object) {
  if (!object) return nullptr;
  IUnknown* identity = nullptr;
  if (FAILED(object->QueryInterface(kIidFamilyIdentity, reinterpret_cast<void**>(&identity))) || !identity)
    return nullptr;
  XUnknown* owner = static_cast<Inner*>(identity)->m_owner;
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
  if (riid == IID_IUnknown || (riid == kIidFamilyIdentity && !m_outer)) {
    *ppv = static_cast<IUnknown*>(&m_inner);
    InnerAddRef();
    return S_OK;
  }
  if (riid == kIidFamilyIdentity) return E_NOINTERFACE;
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

// CQzShadedDisplayOptions and CQzWireframeDisplayOptions: retained objects of the older
// display-options model, handed out by the display options. Only Type and Parent act; every other
// member is the S_FALSE stub (nothing read, written or validated, an out value left as passed).
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <QzTalmaris.h>

#include "apiids.h"
#include "apiobject.h"
#include "qzoptionpattern.h"
#include "xdispatch.h"
#include "xobjectsupport.h"
#include "xunknown.h"

class CQzApplicationBase;

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

// The shared part: the owner the display options pass (cleared by their destructor), Type and
// Parent (form 1: E_FAIL once cleared).
template <class I, ObjectTypeEnum kType>
class CQzLegacyDisplayOptionsT : public XUnknown, public XObjectSupport, public XDispatchT3<I> {
 public:
  explicit CQzLegacyDisplayOptionsT(CQzApplicationBase* owner) : XUnknown(nullptr), XObjectSupport(this), m_owner(owner) {}
  // The owner read through the display options' own link, which the Application clears when it
  // goes: a child never holds an Application of its own that nobody clears.
  explicit CQzLegacyDisplayOptionsT(CQzApplicationBase* const* ownerLink)
      : XUnknown(nullptr), XObjectSupport(this), m_owner(nullptr), m_ownerLink(ownerLink) {}

  CQzApplicationBase** OwnerLink() { return &m_owner; }
  // The display options going: from now on there is no owner.
  void Detach() {
    m_owner = nullptr;
    m_ownerLink = &m_owner;
  }

  HRESULT InternalQueryInterface(REFIID riid, void** ppv) override {
    I* dispatch = this;
    _IQzObjectSupport* support = this;
    return QzFindFace(riid, ppv, {{&QZ_IID_OF(I), dispatch}, {&IID_IDispatch, dispatch}, {&IID__IQzObjectSupport, support}});
  }
  const IID& PrimaryType() override { return QZ_IID_OF(I); }
  ULONG TypeInfoId() override {
    static ULONG cache = 0xFFFFFFFFu;
    return ApiTypeInfoId(QZ_IID_OF(I), cache);
  }
  XUnknown* GetXUnknown() override { return this; }

  HRESULT STDMETHODCALLTYPE get_Type(ObjectTypeEnum* type) override {
    QZ_RETURN_IF_NULL(type, E_INVALIDARG);
    *type = kType;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Parent(IDispatch** parent) override;

 private:
  CQzApplicationBase* m_owner;
  CQzApplicationBase* const* m_ownerLink = &m_owner;
};

#define QZ_LEGACY_SETTING(prefix, n)                                                                        \
  HRESULT STDMETHODCALLTYPE get_##prefix##n(VARIANT_BOOL*) override { return QzOptions::StubSFalse(); } \
  HRESULT STDMETHODCALLTYPE put_##prefix##n(VARIANT_BOOL) override { return QzOptions::StubSFalse(); }
#define QZ_SHADED_SETTING(n) QZ_LEGACY_SETTING(InactiveShadedSetting, n)
#define QZ_WIREFRAME_SETTING(n) QZ_LEGACY_SETTING(InactiveWireframeSetting, n)

class CQzShadedDisplayOptions
    : public CQzLegacyDisplayOptionsT<ShadedDisplayOptions, kShadedDisplayOptionsObject> {
 public:
  using CQzLegacyDisplayOptionsT::CQzLegacyDisplayOptionsT;
  QZ_SHADED_SETTING(1) QZ_SHADED_SETTING(2) QZ_SHADED_SETTING(3) QZ_SHADED_SETTING(4) QZ_SHADED_SETTING(5)
  QZ_SHADED_SETTING(6) QZ_SHADED_SETTING(7) QZ_SHADED_SETTING(8) QZ_SHADED_SETTING(9) QZ_SHADED_SETTING(10)
  QZ_SHADED_SETTING(11) QZ_SHADED_SETTING(12) QZ_SHADED_SETTING(13)
};

class CQzWireframeDisplayOptions
    : public CQzLegacyDisplayOptionsT<WireframeDisplayOptions, kWireframeDisplayOptionsObject> {
 public:
  using CQzLegacyDisplayOptionsT::CQzLegacyDisplayOptionsT;
  QZ_WIREFRAME_SETTING(1) QZ_WIREFRAME_SETTING(2) QZ_WIREFRAME_SETTING(3) QZ_WIREFRAME_SETTING(4)
  QZ_WIREFRAME_SETTING(5) QZ_WIREFRAME_SETTING(6)
};

#undef QZ_SHADED_SETTING
#undef QZ_WIREFRAME_SETTING
#undef QZ_LEGACY_SETTING

#pragma GCC diagnostic pop

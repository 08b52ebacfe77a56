// CQzPresentationOptions: the Application's PresentationOptions, one file preference of
// presentation documents. Every put sends an FWxFileOptionsRequest and saves on success, even for
// the value it already has and after the Application is gone.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <QzTalmaris.h>

#include "xdispatch.h"
#include "xobjectsupport.h"
#include "xunknown.h"

class CQzApplicationBase;

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

class CQzPresentationOptions : public XUnknown, public XObjectSupport, public XDispatchT3<PresentationOptions> {
 public:
  // application: the owner (no reference), cleared by the Application; no member uses it.
  explicit CQzPresentationOptions(CQzApplicationBase* application);

  CQzApplicationBase** ApplicationLink() { return &m_application; }

  HRESULT InternalQueryInterface(REFIID riid, void** ppv) override;
  const IID& PrimaryType() override { return IID_PresentationOptions; }
  ULONG TypeInfoId() override;
  XUnknown* GetXUnknown() override { return this; }

  HRESULT STDMETHODCALLTYPE get_Application(IDispatch** application) override;
  // 0x03019100.
  HRESULT STDMETHODCALLTYPE get_Type(ObjectTypeEnum* type) override;
  HRESULT STDMETHODCALLTYPE get_PresentationFileFlag(VARIANT_BOOL* value) override;
  HRESULT STDMETHODCALLTYPE put_PresentationFileFlag(VARIANT_BOOL value) override;

 private:
  CQzApplicationBase* m_application;
};

#pragma GCC diagnostic pop

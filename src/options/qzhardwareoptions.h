// CQzHardwareOptions: the Application's HardwareOptions, the graphics driver's settings. The
// driver type and the optimization level change through the hardware request (unsaved); Hydra and
// the optimization-level switch are written into the driver settings and saved with them; the
// feature level does both, its save first. DriverInformation describes the driver of the draw
// target the views drew on last.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <QzTalmaris.h>

#include <string>

#include "xdispatch.h"
#include "xobjectsupport.h"
#include "xunknown.h"

class CQzApplicationBase;

namespace QzOptions {
// The driver information text: three lines and the draw target's own text, or the one message
// for no draw target.
std::wstring DriverInformationText();
}  // namespace QzOptions

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

class CQzHardwareOptions : public XUnknown, public XDispatchT3<HardwareOptions>, public XObjectSupport {
 public:
  // application: the owner (no reference), cleared by the Application.
  explicit CQzHardwareOptions(CQzApplicationBase* application);

  CQzApplicationBase** ApplicationLink() { return &m_application; }

  HRESULT InternalQueryInterface(REFIID riid, void** ppv) override;
  const IID& PrimaryType() override { return IID_HardwareOptions; }
  ULONG TypeInfoId() override;
  XUnknown* GetXUnknown() override { return this; }

  HRESULT STDMETHODCALLTYPE get_Application(IDispatch** Result) override;
  // 0x03012500.
  HRESULT STDMETHODCALLTYPE get_Type(ObjectTypeEnum* Result) override;
  // A driver type of neither kind leaves the out value as the caller passed it.
  HRESULT STDMETHODCALLTYPE get_HardwareDriverType(HardwareDriverTypeEnum* Result) override;
  // DirectX 12 needs the machine's support (E_FAIL otherwise).
  HRESULT STDMETHODCALLTYPE put_HardwareDriverType(HardwareDriverTypeEnum Value) override;
  HRESULT STDMETHODCALLTYPE get_InactiveHardwareFlag1(VARIANT_BOOL* Result) override;
  HRESULT STDMETHODCALLTYPE put_InactiveHardwareFlag1(VARIANT_BOOL Value) override;
  HRESULT STDMETHODCALLTYPE get_InactiveHardwareFlag2(VARIANT_BOOL* Result) override;
  HRESULT STDMETHODCALLTYPE put_InactiveHardwareFlag2(VARIANT_BOOL Value) override;
  HRESULT STDMETHODCALLTYPE get_UserOptimizationLevel(UserOptimizationLevelEnum* Result) override;
  // Needs the Application.
  HRESULT STDMETHODCALLTYPE put_UserOptimizationLevel(UserOptimizationLevelEnum Value) override;
  HRESULT STDMETHODCALLTYPE get_DriverInformation(BSTR* Result) override;
  HRESULT STDMETHODCALLTYPE get_FeatureLevel(FeatureLevelEnum* Result) override;
  // The driver settings are changed and saved before the request runs, and stay so if it fails.
  HRESULT STDMETHODCALLTYPE put_FeatureLevel(FeatureLevelEnum Value) override;
  HRESULT STDMETHODCALLTYPE get_UserOptimizationLevelIsZero(VARIANT_BOOL* Result) override;
  // True writes level 0, false level 3.
  HRESULT STDMETHODCALLTYPE put_UserOptimizationLevelIsZero(VARIANT_BOOL Value) override;
  HRESULT STDMETHODCALLTYPE get_EnableHydra(VARIANT_BOOL* Result) override;
  // On needs the machine's support (E_INVALIDARG otherwise).
  HRESULT STDMETHODCALLTYPE put_EnableHydra(VARIANT_BOOL Value) override;

 private:
  CQzApplicationBase* m_application;
};

#pragma GCC diagnostic pop

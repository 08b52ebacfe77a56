// CQzSaveOptions: the Application's SaveOptions, the default save settings of the file
// preferences. Getters read the store on every call; setters send one FWxDefaultSaveOptionsRequest
// carrying only the changed value, then save the application options.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <QzTalmaris.h>

#include <optional>

#include <fwxoptionsrequests.h>

#include "xdispatch.h"
#include "xobjectsupport.h"
#include "xunknown.h"

class CQzApplicationBase;

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

// The seventeen flags: the getter and setter of each.
#define QZ_SAVE_OPTIONS_FLAGS(X) \
  X(1) X(2) X(3) X(4) X(5) X(6) X(7) X(8) X(9) X(10) X(11) X(12) X(13) X(14) X(15) X(16) X(17)

class CQzSaveOptions : public XUnknown, public XObjectSupport, public XDispatchT3<SaveOptions> {
 public:
  // application: the owner (no reference), cleared by the Application before it releases this.
  explicit CQzSaveOptions(CQzApplicationBase* application);

  CQzApplicationBase** ApplicationLink() { return &m_application; }

  HRESULT InternalQueryInterface(REFIID riid, void** ppv) override;
  const IID& PrimaryType() override { return IID_SaveOptions; }
  ULONG TypeInfoId() override;
  XUnknown* GetXUnknown() override { return this; }

  // 0x03012E00.
  HRESULT STDMETHODCALLTYPE get_Type(ObjectTypeEnum* type) override;
  HRESULT STDMETHODCALLTYPE get_Application(IDispatch** application) override;
  // S_FALSE, nothing read or written.
  HRESULT STDMETHODCALLTYPE get_InactiveSaveSetting1(VARIANT_BOOL* value) override;
  HRESULT STDMETHODCALLTYPE put_InactiveSaveSetting1(VARIANT_BOOL value) override;
  HRESULT STDMETHODCALLTYPE get_InactiveSaveSetting2(VARIANT_BOOL* value) override;
  HRESULT STDMETHODCALLTYPE put_InactiveSaveSetting2(VARIANT_BOOL value) override;
  // Flag setters: Equality before Owner (an unchanged value is S_OK with the Application gone).
#define QZ_SAVE_FLAG_METHODS(n)                                                 \
  HRESULT STDMETHODCALLTYPE get_SaveFlag##n(VARIANT_BOOL* value) override;     \
  HRESULT STDMETHODCALLTYPE put_SaveFlag##n(VARIANT_BOOL value) override;
  QZ_SAVE_OPTIONS_FLAGS(QZ_SAVE_FLAG_METHODS)
#undef QZ_SAVE_FLAG_METHODS
  // The stored number as a double. Put: 1.0 to 9999.0 (NaN refused), stored truncated toward zero;
  // refused while SaveNumberEnabled is off; no equality test.
  HRESULT STDMETHODCALLTYPE get_SaveNumber(double* value) override;
  HRESULT STDMETHODCALLTYPE put_SaveNumber(double value) override;
  // On only for a stored byte of exactly 1. Put: owner-first with a store test.
  HRESULT STDMETHODCALLTYPE get_SaveNumberEnabled(VARIANT_BOOL* value) override;
  HRESULT STDMETHODCALLTYPE put_SaveNumberEnabled(VARIANT_BOOL value) override;
  // 0x1A501 to 0x1A503 for stored 0, 1 and 2 (any other stored value reads 0x1A502). Put: Owner,
  // Store, Validate, Equality.
  HRESULT STDMETHODCALLTYPE get_SaveChoice(LONG* value) override;
  HRESULT STDMETHODCALLTYPE put_SaveChoice(LONG value) override;

 private:
  using StoreFlag = bool FWxFilePreferences::*;
  using RequestFlag = std::optional<bool> FWxDefaultSaveOptionsRequest::*;
  static HRESULT GetFlag(StoreFlag flag, VARIANT_BOOL* value);
  HRESULT PutFlag(StoreFlag flag, RequestFlag field, VARIANT_BOOL value);

  CQzApplicationBase* m_application;
};

#pragma GCC diagnostic pop

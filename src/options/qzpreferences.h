// CQzGeneralPreferences and CQzGraphicsPreferences: the two items of Application.Preferences, made
// anew on every call. They change the framework at once, without requests, and write nothing to
// the registry. Each keeps a plain pointer into the framework, taken when it is made (the store
// rewrites its areas in place, so the pointer stays good).
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <QzTalmaris.h>

#include "xdispatch.h"
#include "xunknown.h"

class FWxFilePreferences;
class GRxDisplayPreferences;

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

class CQzGeneralPreferences : public XUnknown, public XDispatchT3<GeneralPreferences> {
 public:
  // file: the store's file preferences; null makes TemplateDir and FileFlagE answer E_FAIL.
  explicit CQzGeneralPreferences(FWxFilePreferences* file) : XUnknown(nullptr), m_file(file) {}

  HRESULT InternalQueryInterface(REFIID riid, void** ppv) override;
  const IID& PrimaryType() override { return IID_GeneralPreferences; }
  ULONG TypeInfoId() override;
  XUnknown* GetXUnknown() override { return this; }

  HRESULT STDMETHODCALLTYPE get_MultiUser(VARIANT_BOOL* value) override;
  HRESULT STDMETHODCALLTYPE put_MultiUser(VARIANT_BOOL value) override;
  // The project template folder (the one the "PROJECT" template lookup takes); put does not test
  // that the folder exists.
  HRESULT STDMETHODCALLTYPE get_TemplateDir(BSTR* value) override;
  HRESULT STDMETHODCALLTYPE put_TemplateDir(BSTR value) override;
  HRESULT STDMETHODCALLTYPE get_FileFlagE(VARIANT_BOOL* value) override;
  HRESULT STDMETHODCALLTYPE put_FileFlagE(VARIANT_BOOL value) override;
  // The database's multi-user capability 1, 2, 4, 8, 16 as kMultiUserMode1 to 5 (any other E_FAIL);
  // put of any other value E_INVALIDARG, a refused mode E_FAIL.
  HRESULT STDMETHODCALLTYPE get_MultiUserMode(MultiUserModeEnum* value) override;
  HRESULT STDMETHODCALLTYPE put_MultiUserMode(MultiUserModeEnum value) override;
  // Put answers S_OK even when the database refuses.
  HRESULT STDMETHODCALLTYPE get_PDMControlledMultiUser(VARIANT_BOOL* value) override;
  HRESULT STDMETHODCALLTYPE put_PDMControlledMultiUser(VARIANT_BOOL value) override;
  HRESULT STDMETHODCALLTYPE InactivePreferenceAction() override;
  HRESULT STDMETHODCALLTYPE get_InactivePreferenceValue(LONG* value) override;
  HRESULT STDMETHODCALLTYPE UnsupportedPreferenceAction() override;

 private:
  FWxFilePreferences* m_file;
};

class CQzGraphicsPreferences : public XUnknown, public XDispatchT3<GraphicsPreferences> {
 public:
  // block: the graphics display preferences, only tested for null (null: every member E_FAIL).
  explicit CQzGraphicsPreferences(GRxDisplayPreferences* block) : XUnknown(nullptr), m_block(block) {}

  HRESULT InternalQueryInterface(REFIID riid, void** ppv) override;
  const IID& PrimaryType() override { return IID_GraphicsPreferences; }
  ULONG TypeInfoId() override;
  XUnknown* GetXUnknown() override { return this; }

  // The three constants: 0, 0 and false; their puts do nothing.
  HRESULT STDMETHODCALLTYPE get_ConstantValueA(LONG* value) override;
  HRESULT STDMETHODCALLTYPE put_ConstantValueA(LONG value) override;
  HRESULT STDMETHODCALLTYPE get_ConstantValueB(LONG* value) override;
  HRESULT STDMETHODCALLTYPE put_ConstantValueB(LONG value) override;
  HRESULT STDMETHODCALLTYPE get_ConstantFlag(VARIANT_BOOL* value) override;
  HRESULT STDMETHODCALLTYPE put_ConstantFlag(VARIANT_BOOL value) override;
  // Display style 0x20000 of the store's display preferences.
  HRESULT STDMETHODCALLTYPE get_ActiveDisplayStyleOn(VARIANT_BOOL* value) override;
  HRESULT STDMETHODCALLTYPE put_ActiveDisplayStyleOn(VARIANT_BOOL value) override;

 private:
  GRxDisplayPreferences* m_block;
};

#pragma GCC diagnostic pop

// CQzFileOptions: the Application's FileOptions, its folders and file settings, with the file open
// options and the file naming defaults as children (the same objects for its life). It keeps no
// owner: a client's reference works on after the Application is gone.
//
// String setters have no equality test: a null BSTR E_INVALIDARG, then Create, Fill (the folder
// setters through the request's checking setters, whose refusal is E_INVALIDARG with nothing run),
// Submit, Save. The confirmed setters ask the client context after the run; a refusal or a failed
// run puts the old value back through the same request and answers E_FAIL without a save.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <QzTalmaris.h>

#include <optional>
#include <string>

#include <fwxoptionsrequests.h>

#include "xdispatch.h"
#include "xobjectsupport.h"
#include "xunknown.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

class CQzFileOptions : public XUnknown, public XObjectSupport, public XDispatchT3<FileOptions> {
 public:
  CQzFileOptions();
  ~CQzFileOptions() override;

  // FileOptions and IDispatch only.
  HRESULT InternalQueryInterface(REFIID riid, void** ppv) override;
  const IID& PrimaryType() override { return IID_FileOptions; }
  ULONG TypeInfoId() override;
  XUnknown* GetXUnknown() override { return this; }

  HRESULT STDMETHODCALLTYPE get_Application(IDispatch** application) override;
  // 0x03010900.
  HRESULT STDMETHODCALLTYPE get_Type(ObjectTypeEnum* type) override;
  // The VBA, file and transaction preferences' texts (no store: E_FAIL).
  HRESULT STDMETHODCALLTYPE get_DefaultVBAProject(BSTR* value) override;
  HRESULT STDMETHODCALLTYPE put_DefaultVBAProject(BSTR value) override;
  HRESULT STDMETHODCALLTYPE get_ProjectDir(BSTR* value) override;
  HRESULT STDMETHODCALLTYPE put_ProjectDir(BSTR value) override;
  HRESULT STDMETHODCALLTYPE get_TeamWebPage(BSTR* value) override;
  HRESULT STDMETHODCALLTYPE put_TeamWebPage(BSTR value) override;
  // The application template folder, which the "APPLICATION" template lookup reads.
  HRESULT STDMETHODCALLTYPE get_TemplatesDir(BSTR* value) override;
  HRESULT STDMETHODCALLTYPE put_TemplatesDir(BSTR value) override;
  HRESULT STDMETHODCALLTYPE get_ScratchDir(BSTR* value) override;
  HRESULT STDMETHODCALLTYPE put_ScratchDir(BSTR value) override;
  HRESULT STDMETHODCALLTYPE get_DesignDataDir(BSTR* value) override;
  HRESULT STDMETHODCALLTYPE put_DesignDataDir(BSTR value) override;
  HRESULT STDMETHODCALLTYPE get_ContentCenterDir(BSTR* value) override;
  HRESULT STDMETHODCALLTYPE put_ContentCenterDir(BSTR value) override;
  HRESULT STDMETHODCALLTYPE get_FileOpenOptions(FileOpenOptions** value) override;
  // Always false; puts are dropped.
  HRESULT STDMETHODCALLTYPE get_InactiveFlag1(VARIANT_BOOL* value) override;
  HRESULT STDMETHODCALLTYPE put_InactiveFlag1(VARIANT_BOOL value) override;
  HRESULT STDMETHODCALLTYPE get_InactiveFlag2(VARIANT_BOOL* value) override;
  HRESULT STDMETHODCALLTYPE put_InactiveFlag2(VARIANT_BOOL value) override;
  // A null string; a put of a non-null string is dropped, of a null one E_INVALIDARG.
  HRESULT STDMETHODCALLTYPE get_InactiveText(BSTR* value) override;
  HRESULT STDMETHODCALLTYPE put_InactiveText(BSTR value) override;
  // True while the stored flag is false; the request carries the negation.
  HRESULT STDMETHODCALLTYPE get_ClientConfirmedFlag(VARIANT_BOOL* value) override;
  HRESULT STDMETHODCALLTYPE put_ClientConfirmedFlag(VARIANT_BOOL value) override;
  // Stored 0 to 6 as 0x2603, 0x2604, 0x2605, 0x2606, 0x2609, 0x2607, 0x2608; any other E_FAIL.
  HRESULT STDMETHODCALLTYPE get_ClientConfirmedChoice(ClientConfirmedChoiceEnum* value) override;
  HRESULT STDMETHODCALLTYPE put_ClientConfirmedChoice(ClientConfirmedChoiceEnum value) override;
  HRESULT STDMETHODCALLTYPE get_SymbolLibDir(BSTR* value) override;
  HRESULT STDMETHODCALLTYPE put_SymbolLibDir(BSTR value) override;
  HRESULT STDMETHODCALLTYPE get_TextureDir(BSTR* value) override;
  HRESULT STDMETHODCALLTYPE put_TextureDir(BSTR value) override;
  HRESULT STDMETHODCALLTYPE get_PresetsDir(BSTR* value) override;
  HRESULT STDMETHODCALLTYPE put_PresetsDir(BSTR value) override;
  HRESULT STDMETHODCALLTYPE get_EnvironmentDir(BSTR* value) override;
  HRESULT STDMETHODCALLTYPE put_EnvironmentDir(BSTR value) override;
  HRESULT STDMETHODCALLTYPE get_FileNamingDefaultsOptions(FileNamingDefaultsOptions** value) override;
  // An existing regular file, named by an absolute path.
  HRESULT STDMETHODCALLTYPE get_PythonExecutable(BSTR* value) override;
  HRESULT STDMETHODCALLTYPE put_PythonExecutable(BSTR value) override;

 private:
  using RequestText = std::optional<std::wstring> FWxFileOptionsRequest::*;
  using CheckedSetter = bool (FWxFileOptionsRequest::*)(const std::wstring&);
  // A string of the store (read answers null without one) or of the process's folders.
  static HRESULT GetStoreText(const std::wstring* (*read)(FWxPreferences&), BSTR* value);
  static HRESULT GetFolderText(std::wstring (*read)(), BSTR* value);
  static HRESULT PutField(const char* name, RequestText field, BSTR value);
  static HRESULT PutChecked(const char* name, CheckedSetter setter, BSTR value);

  IUnknown* m_fileOpenOptions = nullptr;            // FileOpenOptions, one reference
  IUnknown* m_fileNamingDefaultsOptions = nullptr;  // FileNamingDefaultsOptions, one reference
};

#pragma GCC diagnostic pop

// CQzContentCenterOptions: the Application's ContentCenterOptions, how the content library is
// reached (a local folder or the shared library), three behaviour flags, the save-to-shared-folder
// flag and the file-name decimal marker. The access option changes through the content-center
// request (unsaved); the flags are written into the store and saved.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <QzTalmaris.h>

#include "xdispatch.h"
#include "xunknown.h"

class CQzApplicationBase;
class FWxContentCenterPreferences;

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

class CQzContentCenterOptions : public XUnknown, public XDispatchT3<ContentCenterOptions> {
 public:
  // application: the owner (no reference), cleared by the Application; no member uses it.
  explicit CQzContentCenterOptions(CQzApplicationBase* application);

  CQzApplicationBase** ApplicationLink() { return &m_application; }

  HRESULT InternalQueryInterface(REFIID riid, void** ppv) override;
  const IID& PrimaryType() override { return IID_ContentCenterOptions; }
  ULONG TypeInfoId() override;
  XUnknown* GetXUnknown() override { return this; }

  HRESULT STDMETHODCALLTYPE get_Application(IDispatch** Result) override;
  // 0x03015E00.
  HRESULT STDMETHODCALLTYPE get_Type(ObjectTypeEnum* Result) override;
  // A stored option other than 0 or 1 leaves Access as the caller passed it.
  HRESULT STDMETHODCALLTYPE GetAccessOption(AccessOptionEnum* Access, BSTR* Folder) override;
  // The local folder must exist (and be given); the library's folder is only checked. An unknown
  // access value, or a folder with a NUL inside, E_INVALIDARG.
  HRESULT STDMETHODCALLTYPE SetAccessOption(AccessOptionEnum Access, BSTR Folder) override;
  HRESULT STDMETHODCALLTYPE get_OverwriteOutOfDateParts(VARIANT_BOOL* Result) override;
  HRESULT STDMETHODCALLTYPE put_OverwriteOutOfDateParts(VARIANT_BOOL Value) override;
  HRESULT STDMETHODCALLTYPE get_CustomFamilyAsStandard(VARIANT_BOOL* Result) override;
  HRESULT STDMETHODCALLTYPE put_CustomFamilyAsStandard(VARIANT_BOOL Value) override;
  HRESULT STDMETHODCALLTYPE get_CheckFamiliesUpdates(VARIANT_BOOL* Result) override;
  HRESULT STDMETHODCALLTYPE put_CheckFamiliesUpdates(VARIANT_BOOL Value) override;
  // A stored value outside 0 to 2: E_UNEXPECTED. No setter here.
  HRESULT STDMETHODCALLTYPE get_FilenameDecimalMarker(ContentCenterDecimalMarkerEnum* Result) override;
  HRESULT STDMETHODCALLTYPE get_SaveAsmToSharedFolder(VARIANT_BOOL* Result) override;
  HRESULT STDMETHODCALLTYPE put_SaveAsmToSharedFolder(VARIANT_BOOL Value) override;

 private:
  using Getter = bool (FWxContentCenterPreferences::*)() const;
  using Setter = void (FWxContentCenterPreferences::*)(bool);
  static HRESULT GetFlag(Getter get, VARIANT_BOOL* out);
  static HRESULT PutFlag(Getter get, Setter set, VARIANT_BOOL value);

  CQzApplicationBase* m_application;
};

#pragma GCC diagnostic pop

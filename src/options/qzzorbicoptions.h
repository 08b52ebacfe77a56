// CQzZorbicOptions: the Application's ZorbicOptions, the rules feature's values kept as plain
// members of the preference store. Every change goes in one FWxZorbicOptionsRequest made on the
// setter's stack, only when the value differs from the stored one, and is saved with the
// application options. The lists go out and come in as arrays of strings.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <QzTalmaris.h>

#include <string>
#include <vector>

#include "xdispatch.h"
#include "xunknown.h"

class CQzApplicationBase;
class FWxZorbicOptionsRequest;

namespace QzOptions {
// A client's list argument: VT_EMPTY, VT_NULL and an omitted argument are E_INVALIDARG; a
// by-reference argument is followed; it must then be an array of strings. Every element must be a
// non-empty text without a NUL inside and, for folders, an existing folder that is not hidden;
// otherwise E_INVALIDARG. An array of no elements is the empty list.
HRESULT ReadStringList(const VARIANT& value, bool folders, std::vector<std::wstring>& out);
}  // namespace QzOptions

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

class CQzZorbicOptions : public XUnknown, public XDispatchT3<ZorbicOptions> {
 public:
  // application: the owner (no reference), cleared by the Application; only Parent uses it.
  explicit CQzZorbicOptions(CQzApplicationBase* application);

  CQzApplicationBase** ApplicationLink() { return &m_application; }

  HRESULT InternalQueryInterface(REFIID riid, void** ppv) override;
  const IID& PrimaryType() override { return IID_ZorbicOptions; }
  ULONG TypeInfoId() override;
  XUnknown* GetXUnknown() override { return this; }

  HRESULT STDMETHODCALLTYPE get_Parent(IDispatch** Result) override;
  // 0x03021900.
  HRESULT STDMETHODCALLTYPE get_Type(ObjectTypeEnum* Result) override;
  HRESULT STDMETHODCALLTYPE get_ExternalRuleDirectories(VARIANT* Result) override;
  HRESULT STDMETHODCALLTYPE put_ExternalRuleDirectories(VARIANT Value) override;
  HRESULT STDMETHODCALLTYPE get_ExternalRuleFilenames(VARIANT* Result) override;
  // The names need not name existing files.
  HRESULT STDMETHODCALLTYPE put_ExternalRuleFilenames(VARIANT Value) override;
  // The texts: null, or a NUL inside, E_INVALIDARG; any other text, empty included, is taken.
  HRESULT STDMETHODCALLTYPE get_ExternalRuleDefaultExtension(BSTR* Result) override;
  HRESULT STDMETHODCALLTYPE put_ExternalRuleDefaultExtension(BSTR Value) override;
  HRESULT STDMETHODCALLTYPE get_CustomAddinDirectory(BSTR* Result) override;
  // The folder is not checked.
  HRESULT STDMETHODCALLTYPE put_CustomAddinDirectory(BSTR Value) override;
  // A stored value outside the table answers the first state with E_FAIL.
  HRESULT STDMETHODCALLTYPE get_ZorbicSettingA(ZorbicSettingAEnum* Result) override;
  HRESULT STDMETHODCALLTYPE put_ZorbicSettingA(ZorbicSettingAEnum Value) override;
  HRESULT STDMETHODCALLTYPE get_ZorbicFlag(VARIANT_BOOL* Result) override;
  HRESULT STDMETHODCALLTYPE put_ZorbicFlag(VARIANT_BOOL Value) override;
  HRESULT STDMETHODCALLTYPE get_ZorbicSettingB(ZorbicSettingBEnum* Result) override;
  HRESULT STDMETHODCALLTYPE put_ZorbicSettingB(ZorbicSettingBEnum Value) override;

 private:
  CQzApplicationBase* m_application;
};

#pragma GCC diagnostic pop

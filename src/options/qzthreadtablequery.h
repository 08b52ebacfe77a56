// CQzThreadTableQuery, the general options' child: the thread database's name lists and name forms
// (IFxThreadDatabase, looked up on every call) and items made by the Application's design-common
// private factory. It keeps the general options alive while a client holds it.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <QzTalmaris.h>

#include "xdispatch.h"
#include "xkeepalive.h"
#include "xobjectsupport.h"
#include "xunknown.h"

class CQzGeneralOptions;

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

class CQzThreadTableQuery : public XUnknown, public XObjectSupport, public XDispatchT3<ThreadTableQuery> {
 public:
  explicit CQzThreadTableQuery(CQzGeneralOptions* owner);

  HRESULT InternalQueryInterface(REFIID riid, void** ppv) override;
  const IID& PrimaryType() override { return IID_ThreadTableQuery; }
  ULONG TypeInfoId() override;
  XUnknown* GetXUnknown() override { return this; }
  void _DoRef(bool adding) override { m_owner.DoRef(*this, adding); }

  void DropOwner() { m_owner.Drop(); }

  HRESULT STDMETHODCALLTYPE get_Application(IDispatch** Result) override;
  HRESULT STDMETHODCALLTYPE get_Type(ObjectTypeEnum* Result) override;
  // An empty list E_FAIL; one name S_OK, more S_FALSE.
  HRESULT STDMETHODCALLTYPE get_TopLevelNames(SAFEARRAY** Result) override;
  // The name resolved first (unresolved: as given); a true flag with a designation, or a false one
  // with a family, E_INVALIDARG; an empty list E_INVALIDARG; one entry S_OK, more S_FALSE.
  HRESULT STDMETHODCALLTYPE ListForName(VARIANT_BOOL Flag, BSTR Name, SAFEARRAY** Result) override;
  HRESULT STDMETHODCALLTYPE ListForNameAndKey(VARIANT_BOOL Flag, BSTR Name, BSTR Key, SAFEARRAY** Result) override;
  HRESULT STDMETHODCALLTYPE SecondListForNameAndKey(VARIANT_BOOL Flag, BSTR Name, BSTR Key,
                                                    SAFEARRAY** Result) override;
  // Null or empty text E_INVALIDARG; an unknown name E_FAIL.
  HRESULT STDMETHODCALLTYPE ResolveName(BSTR Text, BSTR* Result) override;
  HRESULT STDMETHODCALLTYPE ResolveNameReverse(BSTR Text, BSTR* Result) override;
  // The factory's answer for IDispatch; E_FAIL without owner, Application or factory.
  HRESULT STDMETHODCALLTYPE CreateItem(SHORT Value1, SHORT Value2, BSTR Value3, BSTR Value4, VARIANT Value5,
                                       IDispatch** Result) override;

 private:
  QzOwnerLink<CQzThreadTableQuery, CQzGeneralOptions> m_owner;
};

#pragma GCC diagnostic pop

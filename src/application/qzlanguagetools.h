// CQzLanguageTools: the LanguageTools object, which reads the running language's keywords of part
// and occurrence state tables through the model-data library. It has no state of its own.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <QzTalmaris.h>

#include "xdispatch.h"
#include "xunknown.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

class CQzLanguageTools : public XUnknown, public XDispatchT3<LanguageTools> {
 public:
  CQzLanguageTools() : XUnknown(nullptr) {}

  HRESULT InternalQueryInterface(REFIID riid, void** ppv) override;
  const IID& PrimaryType() override { return IID_LanguageTools; }
  ULONG TypeInfoId() override;
  XUnknown* GetXUnknown() override { return this; }

  HRESULT STDMETHODCALLTYPE get_Application(IDispatch** application) override;
  // 0x03014900.
  HRESULT STDMETHODCALLTYPE get_Type(ObjectTypeEnum* type) override;
  HRESULT STDMETHODCALLTYPE get_Parent(IDispatch** application) override;
  // The on-words first (unsuppress, include, adaptive, grounded, flexible, right: TRUE), then the
  // off-words (suppress, exclude, non-adaptive, ungrounded, left: FALSE); none, or an empty keyword,
  // E_INVALIDARG with FALSE.
  HRESULT STDMETHODCALLTYPE KeywordToBoolean(BSTR keyword, VARIANT_BOOL* result) override;
  // The same as IsPrimary.
  HRESULT STDMETHODCALLTYPE IsPrimaryKeyword(BSTR keyword, VARIANT_BOOL* result) override;
  // Whether the text is the primary keyword; a null or empty text is S_OK with FALSE.
  HRESULT STDMETHODCALLTYPE IsPrimary(BSTR keyword, VARIANT_BOOL* result) override;
  // The same as get_PrimaryKeyword.
  HRESULT STDMETHODCALLTYPE GetPrimaryKeyword(BSTR* keyword) override;
  // The primary keyword; an empty one E_FAIL.
  HRESULT STDMETHODCALLTYPE get_PrimaryKeyword(BSTR* keyword) override;
};

#pragma GCC diagnostic pop

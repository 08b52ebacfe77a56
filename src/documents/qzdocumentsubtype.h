// CQzDocSubType: a document's sub type, told by its class id. Every operation of its own runs in
// the hosting application's MFC module state (the sub type descriptors belong to the framework).
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <QzTalmaris.h>

#include "xdispatch.h"
#include "xobjectsupport.h"
#include "xunknown.h"

class FWxDocSubType;

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

class CQzDocSubType : public XUnknown, public XObjectSupport, public XDispatchT3<DocumentSubType> {
 public:
  // subType: not owned (descriptors live for the whole process); null for none.
  explicit CQzDocSubType(FWxDocSubType* subType);

  HRESULT InternalQueryInterface(REFIID riid, void** ppv) override;
  const IID& PrimaryType() override { return IID_DocumentSubType; }
  ULONG TypeInfoId() override;
  XUnknown* GetXUnknown() override { return this; }
  // E_NOTIMPL: the sub type is not handed out as a native object.
  HRESULT STDMETHODCALLTYPE GetNativeObject(void** native) override;

  HRESULT STDMETHODCALLTYPE get_Type(ObjectTypeEnum* type) override;
  // "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}"; E_FAIL without a sub type.
  HRESULT STDMETHODCALLTYPE get_ClassIdString(BSTR* text) override;

 private:
  FWxDocSubType* m_subType;
};

#pragma GCC diagnostic pop

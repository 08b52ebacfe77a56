// CQzNotebookOptions: the Application's NotebookOptions, the design notebook's three switches and
// three colours. Every put sends an NBxOptionsRequest with its one value and saves the notebook
// preferences, also for the value they already hold; puts need the Application, getters do not.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <QzTalmaris.h>

#include <cstdint>
#include <optional>

#include <nbxpreferences.h>

#include "xdispatch.h"
#include "xobjectsupport.h"
#include "xunknown.h"

class CQzApplicationBase;

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

class CQzNotebookOptions : public XUnknown, public XDispatchT3<NotebookOptions>, public XObjectSupport {
 public:
  explicit CQzNotebookOptions(CQzApplicationBase* application);

  CQzApplicationBase** ApplicationLink() { return &m_application; }

  HRESULT InternalQueryInterface(REFIID riid, void** ppv) override;
  const IID& PrimaryType() override { return IID_NotebookOptions; }
  ULONG TypeInfoId() override;
  XUnknown* GetXUnknown() override { return this; }

  HRESULT STDMETHODCALLTYPE get_Application(IDispatch** Result) override;
  // 0x03012400.
  HRESULT STDMETHODCALLTYPE get_Type(ObjectTypeEnum* Result) override;
  HRESULT STDMETHODCALLTYPE get_GlyphsShown(VARIANT_BOOL* Result) override;
  HRESULT STDMETHODCALLTYPE put_GlyphsShown(VARIANT_BOOL Value) override;
  HRESULT STDMETHODCALLTYPE get_ToolTipsShown(VARIANT_BOOL* Result) override;
  HRESULT STDMETHODCALLTYPE put_ToolTipsShown(VARIANT_BOOL Value) override;
  HRESULT STDMETHODCALLTYPE get_KeepDeletedNotes(VARIANT_BOOL* Result) override;
  HRESULT STDMETHODCALLTYPE put_KeepDeletedNotes(VARIANT_BOOL Value) override;
  // Colours: a new Color on every get; a put reads the three channels of any Color (never its
  // opacity); null E_INVALIDARG.
  HRESULT STDMETHODCALLTYPE get_TextAreaColor(Color** Result) override;
  HRESULT STDMETHODCALLTYPE put_TextAreaColor(Color* Value) override;
  HRESULT STDMETHODCALLTYPE get_ArrowColor(Color** Result) override;
  HRESULT STDMETHODCALLTYPE put_ArrowColor(Color* Value) override;
  HRESULT STDMETHODCALLTYPE get_HighlightColor(Color** Result) override;
  HRESULT STDMETHODCALLTYPE put_HighlightColor(Color* Value) override;

 private:
  HRESULT PutFlag(std::optional<bool> NBxOptionsRequest::*field, VARIANT_BOOL value);
  HRESULT PutColor(std::optional<uint32_t> NBxOptionsRequest::*field, Color* value);

  CQzApplicationBase* m_application;
};

#pragma GCC diagnostic pop

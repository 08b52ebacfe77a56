// CQzAssemblyOptions: the assembly preferences, the light assembly open and three file open
// options seen from the assembly side. Getters read the store on every call. A record put takes a
// snapshot of every assembly option, compares (where it does) and sends the whole record in one
// request, after which the options are saved. The file open options' puts are forwarded to the
// Application's FileOptions.FileOpenOptions; AssemblyOption11 is written straight into the store
// and announced to the user interface.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <QzTalmaris.h>

#include "qzoptionrecords.h"
#include "xdispatch.h"
#include "xobjectsupport.h"
#include "xunknown.h"

class CQzApplicationBase;

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

class CQzAssemblyOptions : public XUnknown, public XDispatchT3<AssemblyOptions>, public XObjectSupport {
 public:
  explicit CQzAssemblyOptions(CQzApplicationBase* application);

  CQzApplicationBase** ApplicationLink() { return &m_application; }

  // AssemblyOptions and IDispatch only.
  HRESULT InternalQueryInterface(REFIID riid, void** ppv) override;
  const IID& PrimaryType() override { return IID_AssemblyOptions; }
  ULONG TypeInfoId() override;
  XUnknown* GetXUnknown() override { return this; }

  // E_FAIL once the Application is gone.
  HRESULT STDMETHODCALLTYPE get_Application(IDispatch** Result) override;
  HRESULT STDMETHODCALLTYPE get_Type(ObjectTypeEnum* Result) override;
#define QZ_ASSEMBLY_FLAG(Name)                                           \
  HRESULT STDMETHODCALLTYPE get_##Name(VARIANT_BOOL* Result) override; \
  HRESULT STDMETHODCALLTYPE put_##Name(VARIANT_BOOL Value) override;
  // True while the first flag of its pair is clear; a put sets the pair to (not v, v).
  QZ_ASSEMBLY_FLAG(AssemblyOption1)
  QZ_ASSEMBLY_FLAG(AssemblyOption2)
  QZ_ASSEMBLY_FLAG(AssemblyOption3)
  QZ_ASSEMBLY_FLAG(AssemblyOption4)
  QZ_ASSEMBLY_FLAG(AssemblyOption5)
  QZ_ASSEMBLY_FLAG(AssemblyOption6)
  QZ_ASSEMBLY_FLAG(AssemblyOption7)
  QZ_ASSEMBLY_FLAG(AssemblyOption8)
  QZ_ASSEMBLY_FLAG(AssemblyOption9)
  QZ_ASSEMBLY_FLAG(AssemblyOption10)
  // Written into the store without a request or a save, then announced (the notice's failure is
  // the answer).
  QZ_ASSEMBLY_FLAG(AssemblyOption11)
  // False with S_FALSE; a put does nothing and answers S_FALSE.
  QZ_ASSEMBLY_FLAG(InactiveAssemblyFlag)
  // The file open options' flag; the put is theirs (with its design-view condition).
  QZ_ASSEMBLY_FLAG(AssemblyOpenFlag)
  QZ_ASSEMBLY_FLAG(AssemblyOption12)
  QZ_ASSEMBLY_FLAG(ShowCompNamesAfterConstrName)
  QZ_ASSEMBLY_FLAG(SkipOpenWarnings)
  QZ_ASSEMBLY_FLAG(AssemblyOption13)
  // EnableAssemblyLite under a second name.
  QZ_ASSEMBLY_FLAG(AssemblyLiteEnabled)
  // Switching the light open off while documents are open is refused (E_FAIL).
  QZ_ASSEMBLY_FLAG(EnableAssemblyLite)
  QZ_ASSEMBLY_FLAG(AssemblyOption14)
  QZ_ASSEMBLY_FLAG(AssemblyOption15)
#undef QZ_ASSEMBLY_FLAG
  // 0xDA01 to 0xDA03 for the stored 0 to 2; any other value E_FAIL both ways.
  HRESULT STDMETHODCALLTYPE get_AssemblyChoice(AssemblyChoiceEnum* Result) override;
  HRESULT STDMETHODCALLTYPE put_AssemblyChoice(AssemblyChoiceEnum Value) override;
  HRESULT STDMETHODCALLTYPE get_DefaultRepresentation(DefaultRepresentationEnum* Result) override;
  HRESULT STDMETHODCALLTYPE put_DefaultRepresentation(DefaultRepresentationEnum Value) override;
  HRESULT STDMETHODCALLTYPE get_AssemblyDesignView(AssemblyDesignViewEnum* Result) override;
  HRESULT STDMETHODCALLTYPE put_AssemblyDesignView(AssemblyDesignViewEnum Value) override;
  // AssemblyLiteMinimumDocCount under a second name.
  HRESULT STDMETHODCALLTYPE get_AssemblyLiteDocCount(LONG* Result) override;
  HRESULT STDMETHODCALLTYPE put_AssemblyLiteDocCount(LONG Value) override;
  // Always sent, even unchanged; a negative count E_INVALIDARG.
  HRESULT STDMETHODCALLTYPE get_AssemblyLiteMinimumDocCount(LONG* Result) override;
  HRESULT STDMETHODCALLTYPE put_AssemblyLiteMinimumDocCount(LONG Value) override;

 private:
  CQzApplicationBase* m_application;
};

#pragma GCC diagnostic pop

// CQzFileOpenOptions: the defaults documents open with (representation, design views, open flags),
// a child of the file options. No state: getters read the file preferences (or the database's
// default representation) on every call; setters send one FWxFileOptionsRequest and save.
//
// Three setter shapes, each in its own order:
//   flag        Equality against the store, (AssemblyOpenFlag: the design-view condition), Create,
//               Submit, Save
//   enumerated  Equality through the property's own getter (its failure is the answer), Create,
//   and text    Validate (an invalid value releases the request unsent), Submit, Save
// The static routines are shared with the part and assembly options, which call them.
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

class CQzFileOpenOptions : public XUnknown, public XObjectSupport, public XDispatchT3<FileOpenOptions> {
 public:
  CQzFileOpenOptions();

  // FileOpenOptions and IDispatch only.
  HRESULT InternalQueryInterface(REFIID riid, void** ppv) override;
  const IID& PrimaryType() override { return IID_FileOpenOptions; }
  ULONG TypeInfoId() override;
  XUnknown* GetXUnknown() override { return this; }

  // The shared routines. Public values as LONG; null out E_INVALIDARG; no store E_FAIL.
  // The database's default representation: 2 -> 0xDB01, -1 -> 0xDB09, any other E_FAIL.
  static HRESULT GetDefaultRepresentation(LONG* value);
  // The assembly design-view text: "" 0xE007, then the localized texts of the associative (0xE006),
  // the last active (0xE005) and the master view (0xE001), compared exactly; any other E_FAIL.
  static HRESULT GetAssemblyDesignView(LONG* value);
  static HRESULT GetAssemblyOpenFlag(VARIANT_BOOL* value);
  static HRESULT PutSkipOpenWarnings(VARIANT_BOOL value);
  // The part design-view text: "" 0xE007, the master view's text 0xE001, any other E_FAIL.
  static HRESULT GetPartDesignView(LONG* value);
  // The text a part design view is stored as: 0xE001 the master view's, 0xE007 none; any other
  // value E_INVALIDARG.
  static HRESULT PartDesignViewText(LONG value, std::wstring* text);
  static HRESULT GetPartOpenFlag2(VARIANT_BOOL* value);
  static HRESULT PutPartOpenFlag2(VARIANT_BOOL value);

  HRESULT STDMETHODCALLTYPE get_DefaultRepresentation(DefaultRepresentationEnum* value) override;
  // Into the request's default representation id: 0xDB01 -> 2, 0xDB09 -> -1.
  HRESULT STDMETHODCALLTYPE put_DefaultRepresentation(DefaultRepresentationEnum value) override;
  HRESULT STDMETHODCALLTYPE get_AssemblyDesignView(AssemblyDesignViewEnum* value) override;
  HRESULT STDMETHODCALLTYPE put_AssemblyDesignView(AssemblyDesignViewEnum value) override;
  HRESULT STDMETHODCALLTYPE get_AssemblyOpenFlag(VARIANT_BOOL* value) override;
  // Refused (E_FAIL) while AssemblyDesignView answers anything but 0xE007.
  HRESULT STDMETHODCALLTYPE put_AssemblyOpenFlag(VARIANT_BOOL value) override;
  HRESULT STDMETHODCALLTYPE get_SkipOpenWarnings(VARIANT_BOOL* value) override;
  HRESULT STDMETHODCALLTYPE put_SkipOpenWarnings(VARIANT_BOOL value) override;
  HRESULT STDMETHODCALLTYPE get_PartOpenFlag(VARIANT_BOOL* value) override;
  HRESULT STDMETHODCALLTYPE put_PartOpenFlag(VARIANT_BOOL value) override;
  HRESULT STDMETHODCALLTYPE get_DrawingOpenFlag(VARIANT_BOOL* value) override;
  HRESULT STDMETHODCALLTYPE put_DrawingOpenFlag(VARIANT_BOOL value) override;
  // The flag of AssemblyOpenFlag, without the design-view condition.
  HRESULT STDMETHODCALLTYPE get_AssemblyOpenFlag2(VARIANT_BOOL* value) override;
  HRESULT STDMETHODCALLTYPE put_AssemblyOpenFlag2(VARIANT_BOOL value) override;
  HRESULT STDMETHODCALLTYPE get_PartOpenFlag2(VARIANT_BOOL* value) override;
  HRESULT STDMETHODCALLTYPE put_PartOpenFlag2(VARIANT_BOOL value) override;
  HRESULT STDMETHODCALLTYPE get_AssemblyDesignView2(AssemblyDesignViewEnum* value) override;
  HRESULT STDMETHODCALLTYPE put_AssemblyDesignView2(AssemblyDesignViewEnum value) override;
  HRESULT STDMETHODCALLTYPE get_PartDesignView(PartDesignViewEnum* value) override;
  HRESULT STDMETHODCALLTYPE put_PartDesignView(PartDesignViewEnum value) override;
  // The file preferences' first representation id: 2 -> 0x1CD01, -1 -> 0x1CD04. Put writes the same
  // request field as DefaultRepresentation.
  HRESULT STDMETHODCALLTYPE get_OpenRepresentation1(OpenRepresentation1Enum* value) override;
  HRESULT STDMETHODCALLTYPE put_OpenRepresentation1(OpenRepresentation1Enum value) override;
  HRESULT STDMETHODCALLTYPE get_OpenRepresentation2(OpenRepresentation1Enum* value) override;
  HRESULT STDMETHODCALLTYPE put_OpenRepresentation2(OpenRepresentation1Enum value) override;
};

#pragma GCC diagnostic pop

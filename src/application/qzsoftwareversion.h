// CQzSoftwareVersion: one software version, the running software's or a record a sibling library
// hands in (the version that last saved a document). It holds a copy of the record and the
// creator's flag; ProductName and VersionLabel always describe the running software.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <QzTalmaris.h>

#include "utxversioninfo.h"
#include "xdispatch.h"
#include "xobjectsupport.h"
#include "xunknown.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

class CQzSoftwareVersion : public XUnknown, public XObjectSupport, public XDispatchT3<SoftwareVersion> {
 public:
  // version: copied (null describes a blank record); creatorFlagAvailable: whether creatorFlag
  // means anything.
  CQzSoftwareVersion(const UTxVersionInfo* version, bool creatorFlagAvailable, bool creatorFlag);

  // The public edition code of an edition value: false for values without one (5, below 1,
  // above 11). 10 gives the code of 2; 0x12B07 is never given.
  static bool PublicEditionCode(int edition, ProductEditionEnum* code);

  HRESULT InternalQueryInterface(REFIID riid, void** ppv) override;
  const IID& PrimaryType() override { return IID_SoftwareVersion; }
  ULONG TypeInfoId() override;
  XUnknown* GetXUnknown() override { return this; }

  HRESULT STDMETHODCALLTYPE get_Type(ObjectTypeEnum* type) override;
  HRESULT STDMETHODCALLTYPE get_MajorVersion(LONG* value) override;
  HRESULT STDMETHODCALLTYPE get_MinorVersion(LONG* value) override;
  HRESULT STDMETHODCALLTYPE get_ServicePack(LONG* value) override;
  // The intent of a beta, else 0.
  HRESULT STDMETHODCALLTYPE get_BetaIntent(LONG* value) override;
  HRESULT STDMETHODCALLTYPE get_IsNotProduction(VARIANT_BOOL* value) override;
  HRESULT STDMETHODCALLTYPE get_BuildIdentifier(LONG* value) override;
  HRESULT STDMETHODCALLTYPE get_Moo(LONG* value) override;
  HRESULT STDMETHODCALLTYPE get_DebugOnlyNumber(LONG* value) override;
  HRESULT STDMETHODCALLTYPE get_RebuildNumber(LONG* value) override;
  // The product's display text for the record; an empty one E_FAIL.
  HRESULT STDMETHODCALLTYPE get_DisplayVersion(BSTR* value) override;
  HRESULT STDMETHODCALLTYPE get_ConstantTrue(VARIANT_BOOL* value) override;
  // The running product's edition. The out value is cleared to 0 first, so an edition without a
  // public code gives S_OK and 0; a failed edition query E_FAIL.
  HRESULT STDMETHODCALLTYPE get_ProductEdition(ProductEditionEnum* value) override;
  // The release text of the record's major and minor release (may be empty).
  HRESULT STDMETHODCALLTYPE get_ReleaseVersion(BSTR* value) override;
  // E_FAIL when the creator gave no flag.
  HRESULT STDMETHODCALLTYPE get_CreatorFlag(VARIANT_BOOL* value) override;
  // The running product's name; an empty one E_FAIL.
  HRESULT STDMETHODCALLTYPE get_ProductName(BSTR* value) override;
  // The running software's label, whatever record this object holds.
  HRESULT STDMETHODCALLTYPE get_VersionLabel(BSTR* value) override;

 private:
  const UTxVersionInfo m_version;
  const bool m_creatorFlagAvailable;
  const bool m_creatorFlag;
};

#pragma GCC diagnostic pop

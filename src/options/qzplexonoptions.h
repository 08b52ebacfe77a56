// CQzPlexonOptions: the Application's PlexonOptions, the reusable-feature catalog's viewer, its
// argument text, the three roots and a flag. A get answers one field of a fresh snapshot of the
// catalog area; a put changes one field of a snapshot and sends the whole record, also when the
// value is the one it holds. Texts are not checked.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <QzTalmaris.h>

#include <cstdint>
#include <string>

#include "xdispatch.h"
#include "xobjectsupport.h"
#include "xunknown.h"

class CQzApplicationBase;

namespace QzOptions {
// The catalog area as one record (strings start empty, the flag clear).
struct CatalogOptionsRecord {
  std::wstring CatalogViewer;
  std::wstring CatalogViewerArgString;
  std::wstring CatalogRoot;
  std::wstring CatalogUserRoot;
  std::wstring PunchRoot;
  uint8_t CatalogFlag = 0;
};
// E_FAIL without a store (the record left as it was).
HRESULT SnapshotCatalogPreferences(CatalogOptionsRecord& record);
// The whole record in one request, then the application options saved.
HRESULT SendDesignElementsOptionsRequest(const CatalogOptionsRecord& record);
}  // namespace QzOptions

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

class CQzPlexonOptions : public XUnknown, public XObjectSupport, public XDispatchT3<PlexonOptions> {
 public:
  explicit CQzPlexonOptions(CQzApplicationBase* application);

  CQzApplicationBase** ApplicationLink() { return &m_application; }

  HRESULT InternalQueryInterface(REFIID riid, void** ppv) override;
  const IID& PrimaryType() override { return IID_PlexonOptions; }
  ULONG TypeInfoId() override;
  XUnknown* GetXUnknown() override { return this; }

  // The only member that needs the Application.
  HRESULT STDMETHODCALLTYPE get_Parent(IDispatch** Result) override;
  // 0x03012300.
  HRESULT STDMETHODCALLTYPE get_Type(ObjectTypeEnum* Result) override;
  HRESULT STDMETHODCALLTYPE get_CatalogRoot(BSTR* Result) override;
  HRESULT STDMETHODCALLTYPE put_CatalogRoot(BSTR Value) override;
  HRESULT STDMETHODCALLTYPE get_CatalogUserRoot(BSTR* Result) override;
  HRESULT STDMETHODCALLTYPE put_CatalogUserRoot(BSTR Value) override;
  HRESULT STDMETHODCALLTYPE get_PunchRoot(BSTR* Result) override;
  HRESULT STDMETHODCALLTYPE put_PunchRoot(BSTR Value) override;
  HRESULT STDMETHODCALLTYPE get_CatalogViewer(BSTR* Result) override;
  HRESULT STDMETHODCALLTYPE put_CatalogViewer(BSTR Value) override;
  HRESULT STDMETHODCALLTYPE get_CatalogViewerArgString(BSTR* Result) override;
  HRESULT STDMETHODCALLTYPE put_CatalogViewerArgString(BSTR Value) override;
  HRESULT STDMETHODCALLTYPE get_CatalogFlag(VARIANT_BOOL* Result) override;
  HRESULT STDMETHODCALLTYPE put_CatalogFlag(VARIANT_BOOL Value) override;

 private:
  using Text = std::wstring QzOptions::CatalogOptionsRecord::*;
  static HRESULT GetText(Text field, BSTR* out);
  static HRESULT PutText(Text field, BSTR value);

  CQzApplicationBase* m_application;
};

#pragma GCC diagnostic pop

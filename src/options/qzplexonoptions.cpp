/*
 * Carries the catalog preferences between COM properties and the store through a
 * CatalogOptionsRecord. The text properties share GetText and PutText, which receive a pointer to
 * the record member they work on, while the flag follows the same steps in its own bodies. A put
 * has to fill the record from the store before it changes its field, because the request carries
 * all six values and the other five would otherwise go out empty or clear. No values are kept in
 * the object between calls.
 */
#include "qzplexonoptions.h"

#include <fwxcatalogpreferences.h>

#include "apiids.h"
#include "apiobject.h"
#include "qzapplicationbase.h"
#include "qzoptionpattern.h"

namespace QzOptions {

HRESULT SnapshotCatalogPreferences(CatalogOptionsRecord& record) {
  FWxPreferences* store = Store();
  QZ_RETURN_IF_NULL(store, E_FAIL);
  const FWxCatalogPreferences& catalog = store->GetCatalogPreferences();
  record.CatalogViewer = catalog.GetCatalogViewer();
  record.CatalogViewerArgString = catalog.GetCatalogViewerArgString();
  record.CatalogRoot = catalog.GetCatalogRoot();
  record.CatalogUserRoot = catalog.GetCatalogUserRoot();
  record.PunchRoot = catalog.GetPunchRoot();
  record.CatalogFlag = catalog.catalogFlag;
  return S_OK;
}

// A field added to CatalogOptionsRecord has to be copied both here and in
// SnapshotCatalogPreferences, or a put of another property would send the request without that
// field's stored value.
HRESULT SendDesignElementsOptionsRequest(const CatalogOptionsRecord& record) {
  return Send<PMxDesignElementsOptionsRequest>([&](PMxDesignElementsOptionsRequest& r) {
    r.catalogViewer = record.CatalogViewer;
    r.catalogViewerArgString = record.CatalogViewerArgString;
    r.catalogRoot = record.CatalogRoot;
    r.catalogUserRoot = record.CatalogUserRoot;
    r.punchRoot = record.PunchRoot;
    r.catalogFlag = record.CatalogFlag;
  });
}

}  // namespace QzOptions

using QzOptions::CatalogOptionsRecord;

CQzPlexonOptions::CQzPlexonOptions(CQzApplicationBase* application)
    : XUnknown(nullptr), XObjectSupport(this), m_application(application) {}

HRESULT CQzPlexonOptions::InternalQueryInterface(REFIID riid, void** ppv) {
  // Each pointer is converted to its base before it enters the table, since with multiple
  // inheritance the bases can sit at different addresses.
  PlexonOptions* dispatch = this;
  _IQzObjectSupport* support = this;
  return QzFindFace(riid, ppv,
                    {{&IID_PlexonOptions, dispatch}, {&IID_IDispatch, dispatch}, {&IID__IQzObjectSupport, support}});
}

ULONG CQzPlexonOptions::TypeInfoId() {
  static ULONG cache = 0xFFFFFFFFu;
  return ApiTypeInfoId(IID_PlexonOptions, cache);
}

HRESULT CQzPlexonOptions::get_Parent(IDispatch** Result) { return QzOptions::ParentForm1(m_application, Result); }

HRESULT CQzPlexonOptions::get_Type(ObjectTypeEnum* Result) {
  QZ_RETURN_IF_NULL(Result, E_INVALIDARG);
  *Result = kPlexonOptionsObject;
  return S_OK;
}

HRESULT CQzPlexonOptions::GetText(Text field, BSTR* out) {
  QZ_RETURN_IF_NULL(out, E_INVALIDARG);
  CatalogOptionsRecord record;
  QZ_RETURN_IF_FAILED(QzOptions::SnapshotCatalogPreferences(record));
  return QzOptions::AnswerString(record.*field, out);
}

HRESULT CQzPlexonOptions::PutText(Text field, BSTR value) {
  CatalogOptionsRecord record;
  QZ_RETURN_IF_FAILED(QzOptions::SnapshotCatalogPreferences(record));
  // A null BSTR counts as empty text and clears the field. The length comes from the BSTR itself,
  // so an embedded zero does not cut the text: L"a\0b" is stored with 3 characters.
  record.*field = value ? std::wstring(value, SysStringLen(value)) : std::wstring();
  return QzOptions::SendDesignElementsOptionsRequest(record);
}

// The one argument names both the COM property and the record member, so the two must be spelled
// alike.
#define QZ_PLEXON_TEXT(property)                                                                           \
  HRESULT CQzPlexonOptions::get_##property(BSTR* Result) { return GetText(&CatalogOptionsRecord::property, Result); } \
  HRESULT CQzPlexonOptions::put_##property(BSTR Value) { return PutText(&CatalogOptionsRecord::property, Value); }
QZ_PLEXON_TEXT(CatalogRoot)
QZ_PLEXON_TEXT(CatalogUserRoot)
QZ_PLEXON_TEXT(PunchRoot)
QZ_PLEXON_TEXT(CatalogViewer)
QZ_PLEXON_TEXT(CatalogViewerArgString)
#undef QZ_PLEXON_TEXT

HRESULT CQzPlexonOptions::get_CatalogFlag(VARIANT_BOOL* Result) {
  QZ_RETURN_IF_NULL(Result, E_INVALIDARG);
  CatalogOptionsRecord record;
  QZ_RETURN_IF_FAILED(QzOptions::SnapshotCatalogPreferences(record));
  return QzOptions::AnswerBool(record.CatalogFlag != 0, Result);
}

HRESULT CQzPlexonOptions::put_CatalogFlag(VARIANT_BOOL Value) {
  CatalogOptionsRecord record;
  QZ_RETURN_IF_FAILED(QzOptions::SnapshotCatalogPreferences(record));
  // A put writes just 1 or 0, while the get takes any nonzero byte as true.
  record.CatalogFlag = QzOptions::Truth(Value) ? 1 : 0;
  return QzOptions::SendDesignElementsOptionsRequest(record);
}

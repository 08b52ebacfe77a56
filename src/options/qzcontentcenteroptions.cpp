/*
 * Reads and changes the content-library settings directly in the preferences store, keeping no
 * copy of a setting in the object. Each access to a setting fetches the store's section anew
 * through Area() and fails with E_FAIL when there is no store. Reads translate the stored number,
 * text or bool into the API's type. Writes compare with the stored value first and stop with S_OK
 * when nothing would change; otherwise the access option goes out as a request, while a flag is
 * set on the section and the application options are then written to the registry.
 */
#include "qzcontentcenteroptions.h"

#include <shlwapi.h>

#include <string>

#include <fwxoptionsrequests.h>
#include <qzutil.h>

#include "apiids.h"
#include "apiobject.h"
#include "qzoptionpattern.h"

namespace {

// Null without a store. The pointer leads into the store's own section, so a setter called through
// it changes the store's settings, not a copy.
FWxContentCenterPreferences* Area() {
  FWxPreferences* store = QzOptions::Store();
  return store ? &store->GetContentCenterPreferences() : nullptr;
}

}  // namespace

CQzContentCenterOptions::CQzContentCenterOptions(CQzApplicationBase* application)
    : XUnknown(nullptr), m_application(application) {}

HRESULT CQzContentCenterOptions::InternalQueryInterface(REFIID riid, void** ppv) {
  ContentCenterOptions* dispatch = this;
  return QzFindFace(riid, ppv, {{&IID_ContentCenterOptions, dispatch}, {&IID_IDispatch, dispatch}});
}

ULONG CQzContentCenterOptions::TypeInfoId() {
  static ULONG cache = 0xFFFFFFFFu;
  return ApiTypeInfoId(IID_ContentCenterOptions, cache);
}

HRESULT CQzContentCenterOptions::get_Application(IDispatch** Result) { return QzGetApplication(Result); }

HRESULT CQzContentCenterOptions::get_Type(ObjectTypeEnum* Result) {
  QZ_RETURN_IF_NULL(Result, E_INVALIDARG);
  *Result = kContentCenterOptionsObject;
  return S_OK;
}

HRESULT CQzContentCenterOptions::GetAccessOption(AccessOptionEnum* Access, BSTR* Folder) {
  if (!Access || !Folder) return E_INVALIDARG;
  *Folder = nullptr;
  FWxContentCenterPreferences* area = Area();
  QZ_RETURN_IF_NULL(area, E_FAIL);
  if (area->GetAccessOptions() == 1)
    *Access = kLibraryContentCenterAccess;
  else if (area->GetAccessOptions() == 0)
    *Access = kDesktopContentCenterAccess;
  // The folder is answered whichever access option is stored, so a client can read it even while
  // the library is in use.
  return QzOptions::AnswerString(area->GetDCLocationFolder(), Folder);
}

HRESULT CQzContentCenterOptions::SetAccessOption(AccessOptionEnum Access, BSTR Folder) {
  if (Access != kDesktopContentCenterAccess && Access != kLibraryContentCenterAccess) return E_INVALIDARG;
  if (!QzUtil::IsWholeText(Folder)) return E_INVALIDARG;
  // Null becomes an empty string, because std::wstring cannot be built from a null pointer. Empty
  // is refused just below for desktop access but accepted for library access.
  const std::wstring folder = Folder ? std::wstring(Folder, SysStringLen(Folder)) : std::wstring();
  if (Access == kDesktopContentCenterAccess && folder.empty()) return E_INVALIDARG;
  if (!folder.empty() && !PathIsDirectoryW(folder.c_str())) return E_INVALIDARG;
  FWxContentCenterPreferences* area = Area();
  QZ_RETURN_IF_NULL(area, E_FAIL);
  const uint32_t option = Access == kLibraryContentCenterAccess ? 1u : 0u;
  // The folder counts only for desktop access. With 1 stored, a library call ends here whatever
  // valid folder it names; with 0 stored, a desktop call ends here only if the folder is also the
  // same.
  if (area->GetAccessOptions() == option &&
      (option == 1u || folder == area->GetDCLocationFolder()))
    return S_OK;
  QzOptions::Request<FWxContentCenterOptionsRequest> request;
  QZ_RETURN_IF_FAILED(request.Create());
  request.Fields().accessOption = option;
  // A folder passed with library access has been validated but is not sent.
  if (option == 0u) request.Fields().dcLocationFolder = folder;
  return request.Submit();
}

HRESULT CQzContentCenterOptions::GetFlag(Getter get, VARIANT_BOOL* out) {
  QZ_CHECK_OUT(out);
  FWxContentCenterPreferences* area = Area();
  QZ_RETURN_IF_NULL(area, E_FAIL);
  return QzOptions::AnswerBool((area->*get)(), out);
}

HRESULT CQzContentCenterOptions::PutFlag(Getter get, Setter set, VARIANT_BOOL value) {
  FWxContentCenterPreferences* area = Area();
  QZ_RETURN_IF_NULL(area, E_FAIL);
  const bool on = QzOptions::Truth(value);
  // Setting a flag to the value it already has costs no registry write.
  if ((area->*get)() == on) return S_OK;
  (area->*set)(on);
  FWxPreferences::WriteApplicationOptionsToRegistry();
  return S_OK;
}

// Defines the get_ and put_ pair of one flag. The property name is pasted into the accessor names
// too, so the preferences class must have a matching Get and Set: CheckFamiliesUpdates needs
// GetCheckFamiliesUpdates and SetCheckFamiliesUpdates.
#define QZ_CONTENT_CENTER_FLAG(property)                                                         \
  HRESULT CQzContentCenterOptions::get_##property(VARIANT_BOOL* Result) {                        \
    return GetFlag(&FWxContentCenterPreferences::Get##property, Result);                         \
  }                                                                                              \
  HRESULT CQzContentCenterOptions::put_##property(VARIANT_BOOL Value) {                          \
    return PutFlag(&FWxContentCenterPreferences::Get##property, &FWxContentCenterPreferences::Set##property, Value); \
  }
QZ_CONTENT_CENTER_FLAG(OverwriteOutOfDateParts)
QZ_CONTENT_CENTER_FLAG(CustomFamilyAsStandard)
QZ_CONTENT_CENTER_FLAG(CheckFamiliesUpdates)
QZ_CONTENT_CENTER_FLAG(SaveAsmToSharedFolder)
#undef QZ_CONTENT_CENTER_FLAG

HRESULT CQzContentCenterOptions::get_FilenameDecimalMarker(ContentCenterDecimalMarkerEnum* Result) {
  QZ_RETURN_IF_NULL(Result, E_INVALIDARG);
  FWxContentCenterPreferences* area = Area();
  QZ_RETURN_IF_NULL(area, E_FAIL);
  // Stored values count from 0 and the enum names from 1, so a stored 2 answers
  // kContentCenterDecimalMarker3. The default branch leaves Result unwritten.
  switch (area->GetFilenameDecimalMarker()) {
    case 0: *Result = kContentCenterDecimalMarker1; return S_OK;
    case 1: *Result = kContentCenterDecimalMarker2; return S_OK;
    case 2: *Result = kContentCenterDecimalMarker3; return S_OK;
    default: return E_UNEXPECTED;
  }
}

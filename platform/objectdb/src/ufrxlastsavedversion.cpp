/*
 * Reads the document record at a location and puts its savedBy number into the caller's version,
 * which stays untouched on failure.
 */
#include "rsedocumentfile.h"
#include "ufrxrep.h"
#include "utxpath.h"
#include "utxversioninfo.h"

HRESULT UFRxDocument::GetLastSavedVersion(const UTxPathLocation& location, UTxVersionInfo& version) {
  RSeDocumentRecord record;
  const HRESULT hr = RSeDocumentFile::Read(location.Path().PhysicalDocPath(), record);
  if (FAILED(hr)) return hr;
  // Checked before the cast below, which would turn -1 into 4294967295.
  if (record.savedBy < 0) return HRESULT_FROM_WIN32(ERROR_FILE_CORRUPT);
  UTxVersionInfo::Fields fields = version.GetFields();
  fields.majorRelease = static_cast<uint32_t>(record.savedBy);
  version.SetFields(fields);
  return S_OK;
}

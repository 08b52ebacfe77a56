/*
 * Tells part files (type 1) from assembly files (type 2) by extension, and reads application class
 * ids from a document's record.
 */
#include "rsedatabase.h"
#include "rsedocumentfile.h"
#include "rseexception.h"

bool RSe::IsPartFile(const std::wstring& path) { return RSeDocumentFile::TypeOfExtension(path) == 1; }

bool RSe::IsAssemblyFile(const std::wstring& path) { return RSeDocumentFile::TypeOfExtension(path) == 2; }

HRESULT RSeDatabase::GetApplicationClsId(const std::wstring& path, GUID& first, GUID* second) {
  RSeDocumentRecord record;
  HRESULT hr = RSeDocumentFile::Read(path, record);
  // A failed read leaves both outputs untouched.
  if (FAILED(hr)) return hr;
  first = record.applicationClassIds[0];
  if (second) *second = record.applicationClassIds[1];
  return S_OK;
}

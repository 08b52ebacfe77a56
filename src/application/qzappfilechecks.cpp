// The Application's file checks: own format and readable version, the default document type of a
// name, and the internal name made of three strings.
#include <fwxtranslators.h>
#include <ufrxrep.h>
#include <utxpath.h>
#include <utxutil.h>
#include <utxversioninfo.h>

#include <cwctype>
#include <string>

#include "qzapplicationbase.h"

namespace {

constexpr LONG kNoDocumentType = 12289;

// Steps 1 and 2 of both checks: the out value false, then an existing file.
HRESULT CheckExistingFile(BSTR path, VARIANT_BOOL* out) {
  if (!out) return E_INVALIDARG;
  *out = VARIANT_FALSE;
  if (!path) return E_INVALIDARG;
  if (!UTxPath(path, UTxPath::kInputName).FileExists()) return E_INVALIDARG;
  return S_OK;
}

// The extension as _wsplitpath_s splits it off (after the last separator, from its last dot),
// compared with the own formats' extensions in any letter case.
bool HasOwnExtension(const std::wstring& path) {
  const size_t separator = path.find_last_of(L"\\/:");
  const size_t dot = path.find_last_of(L'.');
  if (dot == std::wstring::npos || (separator != std::wstring::npos && dot < separator)) return false;
  std::wstring extension = path.substr(dot);
  if (extension.size() >= 260) return false;
  for (wchar_t& c : extension) c = static_cast<wchar_t>(std::towupper(c));
  return extension == L".ZAF" || extension == L".ZPF" || extension == L".ZDF" || extension == L".ZXF";
}

}  // namespace

HRESULT CQzApplicationBase::get__IsTalmarisFile(BSTR FullFileName, VARIANT_BOOL* Result) {
  HRESULT hr = CheckExistingFile(FullFileName, Result);
  if (FAILED(hr)) return hr;
  *Result = UTxUtil::IsTalmarisFile(FullFileName) ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT CQzApplicationBase::get__IsFileVersionSupported(BSTR FullFileName, VARIANT_BOOL* Result) {
  HRESULT hr = CheckExistingFile(FullFileName, Result);
  if (FAILED(hr)) return hr;
  const std::wstring path(FullFileName);
  if (!UTxUtil::IsTalmarisFile(path) && !HasOwnExtension(path)) {
    // A foreign format: its translator's test, trusted only when it raises no flag.
    FWxTranslator* translator = FWxTransUtilsSupport::FindByExtension(path);
    if (!translator) return S_OK;
    bool flag = false;
    const bool readable = translator->FileTest(path, flag, -1);
    *Result = readable && !flag ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
  UTxVersionInfo saved(true);
  // A version that cannot be read answers false rather than comparing a blank record.
  if (FAILED(UFRxDocument::GetLastSavedVersion(UTxPathLocation(UTxPath(path, UTxPath::kInputName)), saved))) {
    return S_OK;
  }
  const uint32_t running = UTxVersionInfo::Software(false).MajorRelease();
  *Result = saved.MajorRelease() <= running ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT CQzApplicationBase::get__DefaultDocType(BSTR FileName, DocumentTypeEnum* Result) {
  if (!Result) return E_INVALIDARG;
  *Result = static_cast<DocumentTypeEnum>(kNoDocumentType);
  if (!FileName) return E_INVALIDARG;
  if (FWxTranslator* translator = FWxTransUtilsSupport::FindByExtension(FileName)) {
    *Result = static_cast<DocumentTypeEnum>(translator->DocumentType(FileName, -1));
  }
  return *Result == kNoDocumentType ? E_FAIL : S_OK;
}

HRESULT CQzApplicationBase::_ConstructInternalNameAndFileVersion(BSTR Name, BSTR Number, BSTR CustomInput, BSTR,
                                                                 BSTR* InternalName, BSTR* FileVersion) {
  if (!InternalName || !FileVersion) return E_INVALIDARG;
  *InternalName = nullptr;
  *FileVersion = nullptr;
  // The same text as CreateInternalName makes of the first three; the fourth is never read.
  return CQzApplicationBase::CreateInternalName(Name, Number, CustomInput, InternalName);
}

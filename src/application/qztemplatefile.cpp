// The private factory's template file lookup: the template of a document type, system of measure
// and drafting standard in the project, application or installation template folder. The order
// of the steps is part of the contract (an empty folder answers before the standard is looked at).
#include <windows.h>
#include <oleauto.h>

#include <afxfilefind.h>

#include <algorithm>
#include <cwctype>
#include <filesystem>
#include <set>
#include <string>

#include "fwxdocmanager.h"
#include "fwxpreferences.h"
#include "pandelipvtfactory.h"
#include "qzdocuments.h"
#include "qznamevaluemap.h"
#include "qztext.h"
#include "qzutil.h"
#include "svxutil.h"
#include "utxpath.h"
#include "utxutil.h"

namespace {

// An omitted optional argument arrives through Automation as VT_ERROR with DISP_E_PARAMNOTFOUND,
// so that counts as missing along with null, VT_EMPTY and VT_NULL.
bool IsMissing(const VARIANT* v) {
  return !v || v->vt == VT_EMPTY || v->vt == VT_NULL || (v->vt == VT_ERROR && v->scode == DISP_E_PARAMNOTFOUND);
}

std::wstring Upper(std::wstring text) {
  for (wchar_t& c : text) c = static_cast<wchar_t>(std::towupper(static_cast<wint_t>(c)));
  return text;
}

// The length test comes first because the loop indexes text by the prefix's length. An empty
// prefix matches every text.
bool StartsWithNoCase(const std::wstring& text, const std::wstring& prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (std::towlower(static_cast<wint_t>(text[i])) != std::towlower(static_cast<wint_t>(prefix[i]))) return false;
  return true;
}

std::filesystem::path Native(const std::wstring& path) {
  std::wstring copy = path;
#ifndef _WIN32
  for (wchar_t& c : copy)
    if (c == L'\\') c = L'/';
  return std::filesystem::path(QzText::ToUtf8(copy));
#else
  return std::filesystem::path(copy);
#endif
}

// The error_code overload makes a missing or unreadable path answer false instead of throwing.
bool IsFolder(const std::wstring& path) {
  std::error_code ec;
  return std::filesystem::is_directory(Native(path), ec);
}

// The files of a folder in ordinal name order, the same on every machine; directories left out.
std::vector<std::wstring> FilesOf(const std::wstring& folder, const std::wstring& extension) {
  std::vector<std::wstring> names;
  std::wstring pattern = folder;
  if (!pattern.empty() && pattern.back() != L'\\' && pattern.back() != L'/') pattern += L'\\';
  CFileFind finder;
  for (BOOL more = finder.FindFile((pattern + L"*" + extension).c_str()); more;) {
    // CFileFind needs FindNextFile before the first file's details can be read. Its result tells
    // whether another file follows, so the last file is still handled in the pass where more turns
    // FALSE.
    more = finder.FindNextFile();
    if (finder.IsDirectory()) continue;
    // The pattern ignores case; the extension must also end the name (not "a.zpt.bak").
    const std::wstring name = finder.GetFileName();
    const size_t dot = name.find_last_of(L'.');
    // The compared part starts with the dot, so the extension must include it. An empty extension
    // matches no file.
    if (dot == std::wstring::npos || Upper(name.substr(dot)) != Upper(extension)) continue;
    names.push_back(name);
  }
  return names;
}

// "ANSI" ... "GOST" for 0x2603 to 0x2609.
const wchar_t* StandardName(LONG standard) {
  // The order of the names is the order of the codes: 0x2605 minus 0x2603 is 2, which gives "DIN".
  static const wchar_t* const kNames[] = {L"ANSI", L"BSI", L"DIN", L"GB", L"ISO", L"JIS", L"GOST"};
  return standard >= 0x2603 && standard <= 0x2609 ? kNames[standard - 0x2603] : nullptr;
}

}  // namespace

// S_OK alone does not mean a template was found: no match gives S_OK with a null result, and an
// empty folder setting gives S_FALSE. Callers must test *result.
HRESULT QzGetTemplateFile(DocumentTypeEnum documentType, LONG systemOfMeasure, LONG draftingStandard,
                          VARIANT* subType, VARIANT* options, BSTR* result) {
  if (!result) return E_INVALIDARG;
  *result = nullptr;
  if (UTxUtil::IsVantor()) return E_NOTIMPL;
  ATL::CComPtr<IDispatch> application;
  HRESULT hr = QzUtil::GetApplication(&application);
  if (FAILED(hr)) return hr;
  ATL::CComPtr<TalmarisServerObject> server;
  hr = application->QueryInterface(IID_TalmarisServerObject, reinterpret_cast<void**>(&server));
  if (FAILED(hr)) return hr;

  FWxDocTemplate* documentTemplate = CQzDocuments::GetDocTemplateForDocumentType(documentType);
  FWxDocManager* manager = SVxUtil::GetDocManager();
  if (!documentTemplate || !manager) return E_UNEXPECTED;
  GUID classId{};
  CQzDocuments::GetDocTemplateClassId(classId, documentType);
  // A sub type replaces only the class id used to look up the default name; the document template
  // stays the one of documentType. The text must parse as a class id.
  if (!IsMissing(subType)) {
    ATL::CComVariant text;
    hr = VariantChangeType(&text, subType, 0, VT_BSTR);
    if (FAILED(hr)) return hr;
    hr = CLSIDFromString(text.bstrVal, &classId);
    if (FAILED(hr)) return hr;
  }
  std::wstring defaultName = manager->GetDefaultTemplateNameFromTemplateFile(classId, documentTemplate);
  if (defaultName.empty()) return E_FAIL;

  std::wstring pathType;
  if (!IsMissing(options)) {
    const VARIANT* value = options;
    if (value->vt == (VT_BYREF | VT_VARIANT) && value->pvarVal) value = value->pvarVal;
    IUnknown* object = nullptr;
    // The mask drops the VT_BYREF bit (0x4000), so 0x4009 passes like VT_DISPATCH, 9. The
    // by-reference form needs one more dereference.
    if ((value->vt & 0xFFF) == VT_DISPATCH || (value->vt & 0xFFF) == VT_UNKNOWN)
      object = (value->vt & VT_BYREF) ? (value->ppunkVal ? *value->ppunkVal : nullptr) : value->punkVal;
    ATL::CComPtr<NameValueMap> map;
    if (!object || FAILED(object->QueryInterface(IID_NameValueMap, reinterpret_cast<void**>(&map)))) return E_INVALIDARG;
    // A failed lookup is not an error: with pathType empty the project folder is used.
    // Upper-casing lets "project" match the constants below.
    if (SUCCEEDED(QzNameValueMapUtil::GetValue(map, L"TemplatePathType", pathType)) && !pathType.empty())
      pathType = Upper(pathType);
  }
  static const std::wstring kProject = L"PROJECT", kApplication = L"APPLICATION", kGlobal = L"GLOBAL";
  std::wstring folder;
  if (pathType.empty() || pathType == kProject) {
    // Without file preferences the folder stays empty and the call ends in S_FALSE, whereas
    // missing folder preferences in the next branch give E_FAIL.
    if (FWxFilePreferences* prefs = FWxPreferences::GetFilePreferences()) folder = prefs->GetTemplateDir();
  } else if (pathType == kApplication) {
    UTxFolderPreferences* folders = UTxFolderPreferences::GetFolderPreferences();
    if (!folders) return E_FAIL;
    folder = folders->GetTemplateFolder();
  } else if (pathType == kGlobal) {
    folder = UTxUtil::GetTemplatesPathName();
  } else {
    return E_INVALIDARG;
  }
  // Past this point the folder has at least one character, which folder.back() below relies on.
  if (folder.empty()) return S_FALSE;

  if (!UTxUtil::IsServer() && !UTxUtil::IsDevelopment()) {
    const std::wstring language = folder + L"\\" + UTxUtil::GetRunningLanguageShortStr() + L"\\";
    // The language subfolder is used only if it exists; otherwise the search stays in the base
    // folder.
    if (IsFolder(language)) folder = language;
  }
  std::wstring token;
  // Any other value leaves the folder alone and the token empty.
  if (systemOfMeasure == 0x2303) {
    folder += UTxUtil::LoadUTxMessage(UTxMessages::kMetricSubfolder);
    token = UTxUtil::LoadUTxMessage(UTxMessages::kMetricToken);
  } else if (systemOfMeasure == 0x2302) {
    folder += UTxUtil::LoadUTxMessage(UTxMessages::kEnglishSubfolder);
    token = UTxUtil::LoadUTxMessage(UTxMessages::kEnglishToken);
  }
  if (const wchar_t* standard = StandardName(draftingStandard)) {
    // The standard's name replaces the measure's token, but the measure's subfolder stays in the
    // path. For a drawing with 0x2605, "DIN" becomes both the token and the name that titles must
    // start with.
    token = standard;
    if (documentType == kDrawingDocumentObject) defaultName = standard;
  } else if (draftingStandard != 0x2601 && documentType == kDrawingDocumentObject) {
    return E_INVALIDARG;
  }
  if (folder.back() != L'\\') folder += L'\\';

  std::wstring extension;
  std::wstring defaultPath;
  if (documentTemplate->GetDefaultTemplatePath(folder, defaultName, defaultPath)) {
    const size_t dot = defaultPath.find_last_of(L'.');
    // A default path without a dot gives an empty extension, so FilesOf returns nothing and the
    // result is S_OK with null.
    extension = dot == std::wstring::npos ? std::wstring() : defaultPath.substr(dot, 256);
  } else {
    extension = documentType == kNestingDocumentObject ? L".zng" : documentTemplate->GetDocString(4);
  }

  std::set<std::wstring> candidates;  // ordinal, case-sensitive, each path once
  std::wstring found;
  for (const std::wstring& name : FilesOf(folder, extension)) {
    const std::wstring full = folder + name;
    // A matching extension is not enough: the manager must also assign the file to this very
    // document template.
    if (manager->FindDocTemplate(full, true) != documentTemplate) continue;
    const std::wstring title = UTxPath(full, UTxPath::kInputName).FileNameNoExt();
    if (!StartsWithNoCase(title, defaultName)) continue;
    candidates.insert(full);
    // The token test is case-sensitive, unlike the prefix test. With name "Standard" and token
    // "DIN", "Standard (DIN)" ends the search at once, while "Standard (din)" only becomes a
    // candidate.
    if (!token.empty() && title.find(token) != std::wstring::npos) {
      found = full;
      break;
    }
  }
  if (found.empty() && !candidates.empty()) {
    for (const std::wstring& candidate : candidates) {
      const std::wstring title = UTxPath(candidate, UTxPath::kInputName).FileNameNoExt();
      // Equal length plus a matching prefix means the whole title equals the default name,
      // ignoring case.
      if (title.size() == defaultName.size() && StartsWithNoCase(title, defaultName)) {
        found = candidate;
        break;
      }
    }
    // The last resort is the lowest path in the set's order: of "Standard2" and "StandardA" in one
    // folder, "Standard2" is taken, as '2' sorts before 'A'.
    if (found.empty()) found = *candidates.begin();
  }
  if (found.empty()) return S_OK;
  *result = SysAllocString(found.c_str());
  return *result ? S_OK : E_OUTOFMEMORY;
}

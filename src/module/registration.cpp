// Per-user self-registration: the ProgIDs and class of the design application's Application
// object (served by Talmaris.exe) and the API server class (served by this library).
#include <windows.h>
#include <objbase.h>
#include <olectl.h>

#include <string>
#include <vector>

#include "pandeliclsid.h"
#include "pandelimodule.h"
#include "utxpref_reg.h"
#include "utxutil.h"

namespace {

// Data markers: the library's full path, and the application's automation command line.
enum class Data { Text, LibraryPath, ServerCommand };

struct Row {
  std::wstring key;
  Data kind;
  std::wstring text;
};

std::wstring GuidText(const GUID& guid) {
  WCHAR text[39] = {};  // "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}" and its terminator
  StringFromGUID2(guid, text, 39);
  return text;
}

// Children follow their parents, so walking it backwards deletes every key before its parent.
const std::vector<Row>& Table() {
  static const std::vector<Row> rows = [] {
    const std::wstring classes = L"Software\\Classes\\";
    const std::wstring app = classes + L"CLSID\\" + GuidText(CLSID_TalmarisApplication);
    const std::wstring server = classes + L"CLSID\\" + GuidText(CLSID_PandeliApiServer);
    const std::wstring appId = GuidText(CLSID_TalmarisApplication);
    return std::vector<Row>{
        {classes + L"Talmaris.Application", Data::Text, L"Talmaris Application"},
        {classes + L"Talmaris.Application\\CLSID", Data::Text, appId},
        {classes + L"Talmaris.Application\\CurVer", Data::Text, L"Talmaris.Application.1"},
        {classes + L"Talmaris.Application.1", Data::Text, L""},
        {classes + L"Talmaris.Application.1\\CLSID", Data::Text, appId},
        {app, Data::Text, L"Talmaris Application Object"},
        {app + L"\\LocalServer32", Data::ServerCommand, L""},
        {app + L"\\ProgID", Data::Text, L"Talmaris.Application.1"},
        {app + L"\\VersionIndependentProgID", Data::Text, L"Talmaris.Application"},
        {server, Data::Text, L"Pandeli API Server"},
        {server + L"\\InprocServer32", Data::LibraryPath, L""},
    };
  }();
  return rows;
}

PandeliModule::ModuleFileNameSource g_moduleFileName = &GetModuleFileNameW;

}  // namespace

PandeliModule::ModuleFileNameSource PandeliModule::SetModuleFileNameSource(ModuleFileNameSource source) {
  ModuleFileNameSource previous = g_moduleFileName;
  g_moduleFileName = source ? source : &GetModuleFileNameW;
  return previous;
}

extern "C" HRESULT STDAPICALLTYPE DllRegisterServer() {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  if (UTxUtil::IsTalmarisOEM()) return S_OK;

  // Without our own instance handle the call would name the host executable instead.
  HINSTANCE instance = AfxGetInstanceHandle();
  if (!instance) return SELFREG_E_CLASS;
  WCHAR buffer[MAX_PATH] = {};
  DWORD length = g_moduleFileName(instance, buffer, MAX_PATH);
  // A full buffer means the path was cut short; a shortened path must never reach the registry.
  if (length == 0 || length >= MAX_PATH) return SELFREG_E_CLASS;
  const std::wstring libraryPath(buffer, length);
  size_t separator = libraryPath.find_last_of(L"\\/");
  if (separator == std::wstring::npos) return SELFREG_E_CLASS;
  const std::wstring serverCommand = libraryPath.substr(0, separator + 1) + L"Talmaris.exe" + L" /Automation";

  bool complete = true;
  for (const Row& row : Table()) {
    HKEY key = nullptr;
    if (UTxPref_Reg::CreateKey(HKEY_CURRENT_USER, row.key.c_str(), &key, nullptr) != ERROR_SUCCESS) {
      complete = false;
      break;
    }
    const std::wstring& data =
        row.kind == Data::LibraryPath ? libraryPath : row.kind == Data::ServerCommand ? serverCommand : row.text;
    LONG written = UTxPref_Reg::Write(key, nullptr, data.c_str());
    UTxPref_Reg::CloseKey(key);
    if (written != ERROR_SUCCESS) {
      complete = false;
      break;
    }
  }
  if (complete) return S_OK;
  DllUnregisterServer();
  return SELFREG_E_CLASS;
}

extern "C" HRESULT STDAPICALLTYPE DllUnregisterServer() {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  if (UTxUtil::IsTalmarisOEM()) return S_OK;
  const std::vector<Row>& rows = Table();
  for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
    if (UTxPref_Reg::DeleteKey(HKEY_CURRENT_USER, it->key.c_str()) != ERROR_SUCCESS) return S_FALSE;
  }
  return S_OK;
}

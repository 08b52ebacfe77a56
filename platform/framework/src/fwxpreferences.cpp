#include "fwxpreferences.h"

#include <windows.h>
#include <winreg.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "fwxoptionsrequests.h"
#include "qzcontrol.h"
#include "qztext.h"
#include "svxutil.h"

namespace {

constexpr const wchar_t* kRoot = L"Software\\Talmaris\\Framework\\";
constexpr const char* kChannel = "framework.preferences";

unsigned g_saves = 0;

void Note(const std::wstring& area, const wchar_t* name, const char* what) {
  if (QzControl::Logging())
    QzControl::Log(kChannel, "preference " + QzText::ToUtf8(area) + "\\" + QzText::ToUtf8(name) + " " + what);
}

// How each declared type is kept in the registry: booleans and small integers as REG_DWORD
// (range-checked), doubles as the REG_QWORD of their bits (exact), strings as REG_SZ.
bool Decode(DWORD type, const std::vector<BYTE>& data, bool& value) {
  if (type != REG_DWORD || data.size() != 4) return false;
  DWORD d;
  std::memcpy(&d, data.data(), 4);
  if (d > 1) return false;
  value = d == 1;
  return true;
}
bool Decode(DWORD type, const std::vector<BYTE>& data, uint8_t& value) {
  if (type != REG_DWORD || data.size() != 4) return false;
  DWORD d;
  std::memcpy(&d, data.data(), 4);
  if (d > 0xFF) return false;
  value = static_cast<uint8_t>(d);
  return true;
}
bool Decode(DWORD type, const std::vector<BYTE>& data, uint32_t& value) {
  if (type != REG_DWORD || data.size() != 4) return false;
  std::memcpy(&value, data.data(), 4);
  return true;
}
[[maybe_unused]] bool Decode(DWORD type, const std::vector<BYTE>& data, double& value) {
  if (type != REG_QWORD || data.size() != 8) return false;
  std::memcpy(&value, data.data(), 8);
  return true;
}
bool Decode(DWORD type, const std::vector<BYTE>& data, std::wstring& value) {
  if (type != REG_SZ || data.size() % sizeof(wchar_t) != 0) return false;
  std::wstring text(reinterpret_cast<const wchar_t*>(data.data()), data.size() / sizeof(wchar_t));
  const size_t end = text.find(L'\0');
  if (end != std::wstring::npos) text.resize(end);
  value = text;
  return true;
}

std::pair<DWORD, std::vector<BYTE>> Encode(uint32_t value) {
  std::vector<BYTE> data(4);
  std::memcpy(data.data(), &value, 4);
  return {REG_DWORD, data};
}
std::pair<DWORD, std::vector<BYTE>> Encode(bool value) { return Encode(static_cast<uint32_t>(value ? 1 : 0)); }
std::pair<DWORD, std::vector<BYTE>> Encode(uint8_t value) { return Encode(static_cast<uint32_t>(value)); }
[[maybe_unused]] std::pair<DWORD, std::vector<BYTE>> Encode(double value) {
  std::vector<BYTE> data(8);
  std::memcpy(data.data(), &value, 8);
  return {REG_QWORD, data};
}
std::pair<DWORD, std::vector<BYTE>> Encode(const std::wstring& value) {
  const BYTE* bytes = reinterpret_cast<const BYTE*>(value.c_str());
  return {REG_SZ, std::vector<BYTE>(bytes, bytes + (value.size() + 1) * sizeof(wchar_t))};
}

// One area's key, open for reading (null when it does not exist) or for writing.
class AreaKey {
 public:
  AreaKey(const std::wstring& area, bool write) : m_area(area) {
    const std::wstring path = kRoot + area;
    const LSTATUS status =
        write ? RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE,
                                nullptr, &m_key, nullptr)
              : RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_QUERY_VALUE, &m_key);
    if (status != ERROR_SUCCESS) {
      m_key = nullptr;
      if (write || status != ERROR_FILE_NOT_FOUND) m_failed = true;
    }
  }
  ~AreaKey() {
    if (m_key) RegCloseKey(m_key);
  }
  AreaKey(const AreaKey&) = delete;
  AreaKey& operator=(const AreaKey&) = delete;

  bool Failed() const { return m_failed; }

  template <class T>
  void Load(const wchar_t* name, T& field, const T& initial) {
    field = initial;
    if (!m_key) {
      Note(m_area, name, m_failed ? "unreadable, default kept" : "missing, default kept");
      return;
    }
    DWORD type = 0;
    DWORD size = 0;
    if (RegQueryValueExW(m_key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) {
      Note(m_area, name, "missing, default kept");
      return;
    }
    std::vector<BYTE> data(size);
    if (RegQueryValueExW(m_key, name, nullptr, &type, data.data(), &size) != ERROR_SUCCESS) {
      Note(m_area, name, "unreadable, default kept");
      return;
    }
    data.resize(size);
    T value{};
    if (!Decode(type, data, value)) {
      Note(m_area, name, "of the wrong type or out of range, default kept");
      return;
    }
    field = value;
  }

  template <class T>
  void Save(const wchar_t* name, const T& field) {
    if (!m_key) return;
    const auto [type, data] = Encode(field);
    if (RegSetValueExW(m_key, name, 0, type, data.data(), static_cast<DWORD>(data.size())) != ERROR_SUCCESS) {
      m_failed = true;
      Note(m_area, name, "not written");
    }
  }

 private:
  std::wstring m_area;
  HKEY m_key = nullptr;
  bool m_failed = false;
};

// The areas and their declarations, for load and save alike.
template <class Visit>
void ForEachArea(FWxPreferences& store, bool write, bool& failed, Visit&& visit) {
  {
    AreaKey key(L"File", write);
    FWxFilePreferences& area = store.file;
#define FWX_VISIT(type, field, initial, name) visit(key, name, area.field, static_cast<type>(initial));
    FWX_FILE_PREFERENCES(FWX_VISIT)
#undef FWX_VISIT
    failed = failed || key.Failed();
  }
  {
    AreaKey key(L"Display", write);
    SMxDisplayPreferences& area = store.GetDisplayPreferences();
#define SMX_VISIT(type, field, initial, name) visit(key, name, area.field, static_cast<type>(initial));
    SMX_DISPLAY_PREFERENCES(SMX_VISIT)
#undef SMX_VISIT
    failed = failed || key.Failed();
  }
}

}  // namespace

FWxPreferences& FWxPreferences::Store() {
  static FWxPreferences* store = [] {
    FWxPreferences* made = new FWxPreferences;  // lives as long as the process
    made->LoadFromRegistry();
    return made;
  }();
  return *store;
}

FWxFilePreferences* FWxPreferences::GetFilePreferences() {
  FWxPreferences* preferences = SVxUtil::GetPreferences();
  return preferences ? &preferences->file : nullptr;
}

void FWxPreferences::LoadFromRegistry() {
  bool failed = false;
  ForEachArea(*this, false, failed,
              [](AreaKey& key, const wchar_t* name, auto& field, const auto& initial) { key.Load(name, field, initial); });
  QzControl::Log(kChannel, failed ? "LoadFromRegistry failed" : "LoadFromRegistry");
}

bool FWxPreferences::WriteApplicationOptionsToRegistry() {
  ++g_saves;
  bool failed = false;
  ForEachArea(Store(), true, failed,
              [](AreaKey& key, const wchar_t* name, auto& field, const auto&) { key.Save(name, field); });
  QzControl::Log(kChannel, failed ? "WriteApplicationOptionsToRegistry failed" : "WriteApplicationOptionsToRegistry");
  return !failed;
}

unsigned FWxPreferences::SaveCount() { return g_saves; }

void FWxFilePreferences::SetTemplateDir(const std::wstring& folder) {
  templateDir = folder;
  QzControl::Log("framework", "SetTemplateDir " + QzText::ToUtf8(folder));
}

// The option requests.

namespace {

CRuntimeClass g_classDefaultSave = {"FWxDefaultSaveOptionsRequest", sizeof(FWxDefaultSaveOptionsRequest), 0xFFFF,
                                    nullptr, &FWxNoTxnRequest::GetThisClass, nullptr};
CRuntimeClass g_classFileOptions = {"FWxFileOptionsRequest", sizeof(FWxFileOptionsRequest), 0xFFFF, nullptr,
                                    &FWxNoTxnRequest::GetThisClass, nullptr};

std::string Text(bool v) { return v ? "1" : "0"; }
std::string Text(uint8_t v) { return std::to_string(v); }
std::string Text(uint32_t v) { return std::to_string(v); }
[[maybe_unused]] std::string Text(const std::wstring& v) { return QzText::ToUtf8(v); }

template <class T>
void Apply(const std::optional<T>& value, T& field, const char* name, std::string& entry) {
  if (!value) return;
  field = *value;
  entry += std::string(" ") + name + "=" + Text(*value);
}

}  // namespace

#define FWX_APPLY(field) Apply(field, preferences->file.field, #field, entry);

FWxDefaultSaveOptionsRequest* FWxDefaultSaveOptionsRequest::Create() {
  if (QzControl::ShouldFail("FWxDefaultSaveOptionsRequest.Create")) return nullptr;
  return new (std::nothrow) FWxDefaultSaveOptionsRequest;
}
CRuntimeClass* FWxDefaultSaveOptionsRequest::GetThisClass() { return &g_classDefaultSave; }
CRuntimeClass* FWxDefaultSaveOptionsRequest::GetRuntimeClass() const { return GetThisClass(); }
UTxResult FWxDefaultSaveOptionsRequest::_Execute(FWxSceneDoc*) {
  FWxPreferences* preferences = SVxUtil::GetPreferences();
  if (!preferences) {
    QzControl::Log(kChannel, "FWxDefaultSaveOptionsRequest refused: no store");
    return UTxResult(static_cast<int32_t>(FWxPreferenceErrors::kNoStore));
  }
  std::string entry = "FWxDefaultSaveOptionsRequest";
  FWX_DEFAULT_SAVE_OPTIONS_REQUEST(FWX_APPLY)
  QzControl::Log(kChannel, entry);
  return UTxResult::Success();
}

FWxFileOptionsRequest* FWxFileOptionsRequest::Create() {
  if (QzControl::ShouldFail("FWxFileOptionsRequest.Create")) return nullptr;
  return new (std::nothrow) FWxFileOptionsRequest;
}
CRuntimeClass* FWxFileOptionsRequest::GetThisClass() { return &g_classFileOptions; }
CRuntimeClass* FWxFileOptionsRequest::GetRuntimeClass() const { return GetThisClass(); }
UTxResult FWxFileOptionsRequest::_Execute(FWxSceneDoc*) {
  FWxPreferences* preferences = SVxUtil::GetPreferences();
  if (!preferences) {
    QzControl::Log(kChannel, "FWxFileOptionsRequest refused: no store");
    return UTxResult(static_cast<int32_t>(FWxPreferenceErrors::kNoStore));
  }
  std::string entry = "FWxFileOptionsRequest";
  FWX_FILE_OPTIONS_REQUEST(FWX_APPLY)
  QzControl::Log(kChannel, entry);
  return UTxResult::Success();
}

#undef FWX_APPLY

bool DLxOptionsUtil::GetOpenGzdFileByDefault() {
  FWxPreferences* preferences = SVxUtil::GetPreferences();
  return preferences && preferences->drawing.openGzdFileByDefault;
}

UTxFolderPreferences* UTxFolderPreferences::GetFolderPreferences() {
  static UTxFolderPreferences* folders = new UTxFolderPreferences;  // lives as long as the process
  return folders;
}

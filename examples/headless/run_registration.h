// The library's registration for one run of an example: written only when the library is not
// registered already, and removed at the end only when this run wrote it, so a registration the
// user had before the run stays.
#pragma once

#include <windows.h>

#include <QzTalmaris.h>

#include <cwctype>
#include <string>

namespace QzExample {

struct RunRegistration {
  HRESULT result = E_FAIL;  // of DllRegisterServer, or S_OK when the library was registered already
  bool written = false;     // this run registered the library
  std::wstring before;      // the library the API server class named before the run ("" for none)
};

// The library the API server class is registered to, under HKEY_CURRENT_USER; "" when none is.
inline std::wstring RegisteredLibrary() {
  wchar_t clsid[39] = {};
  if (StringFromGUID2(CLSID_PandeliApiServer, clsid, 39) == 0) return std::wstring();
  const std::wstring key = std::wstring(L"Software\\Classes\\CLSID\\") + clsid + L"\\InprocServer32";
  wchar_t value[MAX_PATH + 1] = {};
  DWORD size = sizeof value;
  if (RegGetValueW(HKEY_CURRENT_USER, key.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, value, &size) != ERROR_SUCCESS)
    return std::wstring();
  return value;
}

inline bool SameLibrary(const std::wstring& a, const std::wstring& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::towlower(static_cast<wint_t>(a[i])) != std::towlower(static_cast<wint_t>(b[i]))) return false;
  return true;
}

using RegistrationEntry = HRESULT(STDAPICALLTYPE*)();

// Registers with the library's own DllRegisterServer unless the library is registered already.
inline RunRegistration RegisterForRun(RegistrationEntry registerServer, const std::wstring& library) {
  RunRegistration run;
  run.before = RegisteredLibrary();
  if (SameLibrary(run.before, library)) {
    run.result = S_OK;
    return run;
  }
  run.result = registerServer ? registerServer() : E_NOINTERFACE;
  run.written = SUCCEEDED(run.result);
  return run;
}

// Undoes what RegisterForRun wrote: S_OK when unregistered, S_FALSE when the registration was there
// before the run and stays (re-pointed at this library when it named another one).
inline HRESULT UndoRunRegistration(RegistrationEntry unregisterServer, const RunRegistration& run) {
  if (!run.written) return S_FALSE;
  if (!run.before.empty()) return S_FALSE;
  return unregisterServer ? unregisterServer() : E_NOINTERFACE;
}

}  // namespace QzExample

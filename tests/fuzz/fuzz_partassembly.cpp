// The part and assembly areas as the registry holds them: whatever their values hold, a load
// answers, reading the light-open values again gives what the load gave, and what a save writes
// loads back as it was.
#include <windows.h>
#include <winreg.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <fwxassemblypreferences.h>
#include <fwxpartpreferences.h>
#include <fwxpreferences.h>

#include "qzfuzz.h"

namespace {

constexpr const wchar_t* kKeys[] = {L"Software\\Talmaris\\Framework\\Part", L"Software\\Talmaris\\Framework\\Assembly"};

std::vector<std::wstring> Names(int area) {
  std::vector<std::wstring> names;
#define FUZZ_NAME(type, field, initial, name) names.push_back(name);
  if (area == 0) {
    FWX_PART_PREFERENCES(FUZZ_NAME)
  } else {
    FWX_ASSEMBLY_PREFERENCES(FUZZ_NAME)
  }
#undef FUZZ_NAME
  return names;
}

bool SameAreas(const FWxPartPreferences& p, const FWxAssemblyPreferences& a, FWxPreferences& store) {
  bool same = true;
#define FUZZ_SAME_PART(type, field, initial, name) same = same && p.field == store.part.field;
#define FUZZ_SAME_ASSEMBLY(type, field, initial, name) same = same && a.field == store.assembly.field;
  FWX_PART_PREFERENCES(FUZZ_SAME_PART)
  FWX_ASSEMBLY_PREFERENCES(FUZZ_SAME_ASSEMBLY)
#undef FUZZ_SAME_PART
#undef FUZZ_SAME_ASSEMBLY
  return same;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  QzFuzz::Scratch();
  static const std::vector<std::wstring> names[] = {Names(0), Names(1)};
  HKEY keys[2] = {};
  for (int area = 0; area < 2; ++area) {
    RegDeleteKeyW(HKEY_CURRENT_USER, kKeys[area]);
    if (RegCreateKeyExW(HKEY_CURRENT_USER, kKeys[area], 0, nullptr, 0, KEY_SET_VALUE, nullptr, &keys[area],
                        nullptr) != ERROR_SUCCESS)
      return 0;
  }
  // Records: the area, a name, a type, a length, then that many bytes.
  QzFuzz::Input in(data, size);
  static const DWORD kTypes[] = {REG_DWORD, REG_BINARY, REG_SZ, REG_QWORD, REG_NONE};
  for (int record = 0; record < 24 && !in.Empty(); ++record) {
    const int area = in.Byte() % 2;
    const std::wstring& name = names[area][in.Byte() % names[area].size()];
    const DWORD type = kTypes[in.Byte() % 5];
    std::vector<BYTE> value(in.Byte() % 16);
    for (BYTE& b : value) b = in.Byte();
    RegSetValueExW(keys[area], name.c_str(), 0, type, value.data(), static_cast<DWORD>(value.size()));
  }
  for (HKEY key : keys) RegCloseKey(key);

  FWxPreferences& store = FWxPreferences::Store();
  store.Reset();
  store.LoadFromRegistry();
  const FWxPartPreferences part = store.part;
  const FWxAssemblyPreferences assembly = store.assembly;
  // The registry read again agrees with the load (a damaged value kept the default both times).
  if (store.assembly.GetEnableAssemblyLite(true) != assembly.enableAssemblyLite) std::abort();
  if (store.assembly.GetAssemblyLiteMinimumDocCount(true) != assembly.assemblyLiteMinimumDocCount) std::abort();
  if (!SameAreas(part, assembly, store)) std::abort();

  // A save and a load give back what was loaded.
  if (!FWxPreferences::WriteApplicationOptionsToRegistry()) return 0;
  store.Reset();
  store.LoadFromRegistry();
  if (!SameAreas(part, assembly, store)) std::abort();
  return 0;
}

// The project file of CLocationMgr: any bytes as the active project either are refused (and the
// file is left exactly as it was) or read; a project that reads takes a new library and reads
// back with it and every location it had.
#include <windows.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "clocationmgr.h"
#include "qzfuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::filesystem::path file = QzFuzz::Scratch() / "fuzz.zjf";
  std::error_code ec;
  std::filesystem::remove(file.string() + ".tmp", ec);
  if (!QzFuzz::WriteFile(file, data, size)) return 0;
  CLocationMgr locations;
  if (FAILED(locations.SetLocationPathFile(QzFuzz::Wide(file), true))) {
    if (QzFuzz::ReadFile(file) != std::string(reinterpret_cast<const char*>(data), size)) std::abort();
    return 0;
  }
  std::wstring workspace;
  std::vector<mapele> workgroups;
  std::vector<mapele> libraries;
  if (FAILED(locations.GetWorkspace(workspace)) || FAILED(locations.GetWorkgroups(workgroups)) ||
      FAILED(locations.GetLibraries(libraries)))
    std::abort();
  UTxPathLocation location(L"parts/bolt.zpf");
  UTxPathLocation base(L"");
  std::wstring name;
  int type = 0;
  locations.Resolve(location, base, name, type);
  const HRESULT added = locations.AddToLibraries(L"Fuzz|lib%", L"/fuzz/lib", 0);
  std::vector<mapele> after;
  if (FAILED(locations.ApplyCurrentSettings()) || FAILED(locations.GetLibraries(after))) std::abort();
  if (SUCCEEDED(added)) {
    libraries.push_back({L"Fuzz|lib%", L"/fuzz/lib"});
    if (after != libraries) std::abort();
  }
  std::wstring workspaceAfter;
  std::vector<mapele> workgroupsAfter;
  if (FAILED(locations.GetWorkspace(workspaceAfter)) || FAILED(locations.GetWorkgroups(workgroupsAfter)) ||
      workspaceAfter != workspace || workgroupsAfter != workgroups)
    std::abort();
  return 0;
}

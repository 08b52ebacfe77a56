// The main job: the headless session (examples/headless), printing one line per step. On Linux it
// uses a registry file of its own for the run unless TALMARIS_REGISTRY_FILE names one; on Windows
// the user's registry (HKEY_CURRENT_USER).
#include <windows.h>
#include <objbase.h>

#include <cstdio>
#include <string>

#include "headless_session.h"

#ifndef _WIN32
#include <cstdlib>
#include <filesystem>
#include <system_error>
#endif

namespace {

#ifndef _WIN32
// A registry file for this run only, removed at the end.
class ScratchRegistry {
 public:
  ScratchRegistry() {
    const char* chosen = std::getenv("TALMARIS_REGISTRY_FILE");
    if (chosen && *chosen) return;
    std::error_code ec;
    std::filesystem::path base = std::filesystem::temp_directory_path(ec);
    std::string pattern = ((ec ? std::filesystem::path("/tmp") : base) / "talmaris-main-job-XXXXXX").string();
    if (!mkdtemp(pattern.data())) return;
    folder_ = pattern;
    setenv("TALMARIS_REGISTRY_FILE", (folder_ + "/registry.reg").c_str(), 1);
  }
  ~ScratchRegistry() {
    if (folder_.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

 private:
  std::string folder_;
};
#endif

}  // namespace

int main() {
#ifndef _WIN32
  ScratchRegistry scratch;
#endif
  HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  if (FAILED(hr)) {
    std::fprintf(stderr, "main job: CoInitializeEx failed (0x%08X)\n", static_cast<unsigned>(hr));
    return 1;
  }
  const int failures = RunHeadlessSession(HeadlessSessionSetup{}, [](const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
  });
  CoUninitialize();
  if (failures) std::fprintf(stderr, "main job: %d step(s) failed\n", failures);
  return failures ? 1 : 0;
}

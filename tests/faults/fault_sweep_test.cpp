// The fault sweep. A clean run of the headless session counts the calls of every fault point it
// reaches; then the session runs again once for each (point, n), with only the n-th call of that
// point failing, for n = 1, 2, ... until the point is no longer reached n times. Every run must end
// (a clean success or failure, never a crash), leave no live counter higher and no server
// running, and leave every file it wrote whole: the registry file still reads and keeps what was
// in it, each document and project file reads, no temporary file is left, and the transcript is
// empty or its header and complete records.
#include <gtest/gtest.h>

#include <windows.h>
#include <objbase.h>
#include <winreg.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <system_error>
#include <vector>

#include <unistd.h>

#include "headless_session.h"
#include "qzcontrol.h"
#include "qztest_hygiene.h"
#include "qztext.h"
#include "rsedocumentfile.h"
#include "server_fixture.h"
#include "svxapp.h"
#include "utxproject.h"

namespace {

namespace fs = std::filesystem;

std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// What was in the registry before the session: it must still be there after any run.
const char kRegistryBefore[] =
    "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Sweep]\n\"Keep\"=\"me\"\n";

// The code a failed call answers: Win32 codes for the registry's functions, an HRESULT elsewhere.
int32_t CodeFor(const std::string& point) {
  return point.rfind("Reg", 0) == 0 ? ERROR_ACCESS_DENIED : static_cast<int32_t>(E_FAIL);
}

class Sweep {
 public:
  Sweep() {
    std::string pattern = (fs::temp_directory_path() / "talmaris-sweep-XXXXXX").string();
    if (mkdtemp(pattern.data())) root_ = pattern;
    registry_ = root_ / "registry.reg";
    setenv("TALMARIS_REGISTRY_FILE", registry_.c_str(), 1);
    setenv("XDG_STATE_HOME", (root_ / "state").c_str(), 1);
  }
  ~Sweep() {
    std::error_code ec;
    fs::remove_all(root_, ec);
    QzTest::ResetBetweenTests();
    unsetenv("XDG_STATE_HOME");
  }

  // One session; the outcome's faults (empty: all well). *calls: how often watched was called.
  std::vector<std::string> Run(int* failures, const std::string& watched = std::string(), int* calls = nullptr,
                               std::vector<std::pair<std::string, int>>* reached = nullptr,
                               std::vector<std::string>* lines = nullptr) {
    std::error_code ec;
    fs::remove_all(root_ / "session", ec);
    fs::remove_all(root_ / "state", ec);
    fs::create_directories(root_ / "session", ec);
    { std::ofstream(registry_, std::ios::binary | std::ios::trunc) << kRegistryBefore; }
    QzTest::LiveCounterCheck live;
    live.Start();
    HeadlessSessionSetup setup;
    setup.library = QzServerTest::LibraryFile();
    setup.folder = QzText::FromUtf8((root_ / "session").string());
    std::vector<std::string> thrown;
    try {
      *failures = RunHeadlessSession(setup, [lines](const std::string& line) {
        if (lines && line.find("(FAILED)") != std::string::npos) lines->push_back(line);
      });
    } catch (const std::exception& e) {
      // Only the client's own code may throw here: the library answers HRESULTs.
      thrown.push_back(std::string("an exception left the session: ") + e.what());
      *failures = 1;
    }
    if (calls) *calls = QzControl::CallCount(watched);
    if (reached) *reached = QzControl::CalledPoints();
    std::vector<std::string> faults = live.Leaks();
    faults.insert(faults.end(), thrown.begin(), thrown.end());
    if (SVxApp::Get()) {
      faults.push_back("the framework is still running");
      SVxApp::TerminateServer();
    }
    CheckFiles(faults);
    return faults;
  }

 private:
  void CheckFiles(std::vector<std::string>& faults) {
    // Nothing armed while the results are read.
    QzControl::ResetFaults();
    wchar_t kept[16] = {};
    DWORD size = sizeof kept;
    if (RegGetValueW(HKEY_CURRENT_USER, L"Software\\Sweep", L"Keep", RRF_RT_REG_SZ, nullptr, kept, &size) !=
            ERROR_SUCCESS ||
        std::wstring(kept) != L"me")
      faults.push_back("the registry file lost what it held or no longer reads");
    std::error_code ec;
    for (const auto& entry : fs::recursive_directory_iterator(root_, ec)) {
      const fs::path& p = entry.path();
      const std::string ext = p.extension().string();
      if (ext == ".tmp") faults.push_back("a temporary file is left: " + p.filename().string());
      if (ext == ".zpf" || ext == ".zaf" || ext == ".zdf") {
        RSeDocumentRecord record;
        if (FAILED(RSeDocumentFile::Read(QzText::FromUtf8(p.string()), record)))
          faults.push_back("a document file does not read: " + p.filename().string());
      }
      if (ext == ".zjf") {
        UTxProjectData data;
        if (FAILED(UTxProject::Load(QzText::FromUtf8(p.string()), data)))
          faults.push_back("a project file does not read: " + p.filename().string());
      }
      if (p.filename() == "transcript.txt") {
        const std::string text = Read(p);
        if (!text.empty() && (text.rfind("# talmaris transcript 1\n", 0) != 0 || text.back() != '\n'))
          faults.push_back("the transcript holds a partial record");
      }
    }
  }

  fs::path root_;
  fs::path registry_;
};

TEST(FaultSweep, EveryPositionOfEveryFaultPointTheSessionReachesEndsCleanlyAndLeavesFilesWhole) {
  ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
  QzControl::SetSetting("UTxUtil.Server", "1");
  Sweep sweep;
  QzControl::ResetFaults();
  int failures = 0;
  std::vector<std::string> failed;
  const std::vector<std::string> clean = sweep.Run(&failures, "", nullptr, nullptr, &failed);
  ASSERT_EQ(0, failures) << "the session fails without any fault: " << (failed.empty() ? "" : failed[0]);
  for (const std::string& f : clean) ADD_FAILURE() << "clean run: " << f;
  // The points and their counts of the clean run, taken before its files are checked.
  std::vector<std::pair<std::string, int>> points;
  QzControl::ResetFaults();
  sweep.Run(&failures, "", nullptr, &points);
  ASSERT_FALSE(points.empty());
  if (std::getenv("QZ_SWEEP_TRACE"))
    for (const auto& [point, count] : points) std::fprintf(stderr, "sweep: reached %s %d\n", point.c_str(), count);

  long long pairs = 0;
  int failedRuns = 0;
  std::map<std::string, int> faultsByKind;
  // QZ_SWEEP_ONLY="<point>#<n>" runs that one pair (to follow a fault in a debugger).
  const std::string only = std::getenv("QZ_SWEEP_ONLY") ? std::getenv("QZ_SWEEP_ONLY") : "";
  for (const auto& [point, count] : points) {
    for (int n = 1;; ++n) {
      if (!only.empty() && only != point + "#" + std::to_string(n)) {
        if (only.rfind(point + "#", 0) == 0 && n < std::atoi(only.c_str() + point.size() + 1)) continue;
        break;
      }
      QzControl::ResetFaults();
      QzControl::FailNth(point, n, CodeFor(point));
      if (std::getenv("QZ_SWEEP_TRACE")) std::fprintf(stderr, "sweep: %s #%d\n", point.c_str(), n);
      int calls = 0;
      const std::vector<std::string> faults = sweep.Run(&failures, point, &calls);
      if (calls < n) break;  // the n-th call never came: the point is swept
      ++pairs;
      if (failures) ++failedRuns;
      for (const std::string& f : faults) {
        if (++faultsByKind[f] <= 3) ADD_FAILURE() << point << " #" << n << ": " << f;
      }
      if (n > 4 * count + 16) {
        ADD_FAILURE() << point << " is reached more than " << n << " times";
        break;
      }
    }
    // What the faults left behind must not break the next session.
    if (!only.empty()) continue;
    QzControl::ResetFaults();
    std::vector<std::string> after;
    const std::vector<std::string> faults = sweep.Run(&failures, "", nullptr, nullptr, &after);
    if (failures) ADD_FAILURE() << point << ": a clean session after its faults fails: " << (after.empty() ? "" : after[0]);
    for (const std::string& f : faults) ADD_FAILURE() << point << ": a clean session after its faults: " << f;
  }
  std::printf("fault sweep: %zu points, %lld (point, position) pairs run, %d of them ended in a failure\n",
              points.size(), pairs, failedRuns);
  CoUninitialize();
}

}  // namespace

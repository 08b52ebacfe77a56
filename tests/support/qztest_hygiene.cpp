#include "qztest_hygiene.h"

#include "qzcontrol.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include <unistd.h>

namespace QzTest {
namespace {

// Set in the environment of every process whose registry location a test program chose.
constexpr const char* kInheritedMarker = "QZ_TEST_REGISTRY_DIR";
constexpr const char* kRegistryVariable = "TALMARIS_REGISTRY_FILE";

std::string& registryPath() {
  static std::string* path = new std::string;
  return *path;
}

std::string& ownedFolder() {
  static std::string* folder = new std::string;
  return *folder;
}

void RemoveOwnedFolder() {
  if (ownedFolder().empty()) return;
  std::error_code ignored;
  std::filesystem::remove_all(ownedFolder(), ignored);
}

}  // namespace

std::string UseTemporaryRegistry() {
  if (!registryPath().empty()) return registryPath();
  const char* inherited = std::getenv(kRegistryVariable);
  if (std::getenv(kInheritedMarker) && inherited && *inherited) {
    registryPath() = inherited;
    return registryPath();
  }
  std::error_code ec;
  std::filesystem::path base = std::filesystem::temp_directory_path(ec);
  if (ec) base = "/tmp";
  std::string pattern = (base / "talmaris-test-XXXXXX").string();
  if (!mkdtemp(pattern.data())) {
    std::fprintf(stderr, "cannot create a temporary registry folder under %s\n", base.c_str());
    std::abort();
  }
  ownedFolder() = pattern;
  std::atexit(RemoveOwnedFolder);
  registryPath() = (std::filesystem::path(pattern) / "registry.reg").string();
  setenv(kInheritedMarker, pattern.c_str(), 1);
  setenv(kRegistryVariable, registryPath().c_str(), 1);
  // The user's settings folder too (the favourites library lives there): a test never writes into
  // the real one, and programs running side by side never share one.
  const std::string config = (std::filesystem::path(pattern) / "config").string();
  std::filesystem::create_directories(config, ec);
  setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  return registryPath();
}

const std::string& TemporaryRegistryPath() { return registryPath(); }

void LiveCounterCheck::Start() {
  start_.clear();
  for (const auto& [name, value] : QzControl::LiveCounters()) start_[name] = value;
}

std::vector<std::string> LiveCounterCheck::Leaks() const {
  std::vector<std::string> leaks;
  for (const auto& [name, value] : QzControl::LiveCounters()) {
    auto it = start_.find(name);
    const int64_t before = it == start_.end() ? 0 : it->second;
    if (value > before)
      leaks.push_back("live counter \"" + name + "\" ends " + std::to_string(value - before) +
                      " higher than it started (" + std::to_string(before) + " -> " + std::to_string(value) + ")");
  }
  return leaks;
}

void ResetBetweenTests() {
  QzControl::ResetState();
  // Tests read every log channel and call count; a test that switched capture off gets it back.
  QzControl::CaptureAll(true);
  QzControl::ResetFaults();
  QzControl::ClearAllLogs();
  QzControl::ClearSettings();
  if (!registryPath().empty()) setenv(kRegistryVariable, registryPath().c_str(), 1);
}

void HygieneListener::OnTestStart(const ::testing::TestInfo&) { check_.Start(); }

void HygieneListener::OnTestEnd(const ::testing::TestInfo&) {
  for (const std::string& leak : check_.Leaks()) ADD_FAILURE() << "leak: " << leak;
  ResetBetweenTests();
}

}  // namespace QzTest

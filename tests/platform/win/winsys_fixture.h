// Shared by the registry, activation and path tests: a registry location of the test's own, and
// child processes for the tests that need a second process.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <system_error>

namespace QzWinTest {

// A fresh folder with TALMARIS_REGISTRY_FILE pointing into it; the previous location comes back
// at the end.
class TempRegistry {
 public:
  TempRegistry() {
    std::string pattern = (std::filesystem::temp_directory_path() / "qzwin-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    dir_ = pattern;
    file_ = dir_ + "/registry.reg";
    const char* old = std::getenv("TALMARIS_REGISTRY_FILE");
    hadOld_ = old != nullptr;
    if (old) old_ = old;
    setenv("TALMARIS_REGISTRY_FILE", file_.c_str(), 1);
  }
  ~TempRegistry() {
    if (hadOld_) setenv("TALMARIS_REGISTRY_FILE", old_.c_str(), 1);
    else unsetenv("TALMARIS_REGISTRY_FILE");
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  const std::string& dir() const { return dir_; }
  const std::string& file() const { return file_; }
  std::string Text() const {
    std::ifstream in(file_, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  void Write(const std::string& text) const {
    std::ofstream out(file_, std::ios::binary | std::ios::trunc);
    out << text;
  }

 private:
  std::string dir_, file_, old_;
  bool hadOld_ = false;
};

// Runs `body` in a forked child and returns its exit status (the body's result), -1 if it died.
inline int InChild(const std::function<int()>& body) {
  pid_t pid = fork();
  if (pid == 0) _exit(body());
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// An open key closed at the end of the scope.
struct KeyHolder {
  HKEY h = nullptr;
  KeyHolder() = default;
  KeyHolder(const KeyHolder&) = delete;
  KeyHolder& operator=(const KeyHolder&) = delete;
  ~KeyHolder() {
    if (h) RegCloseKey(h);
  }
  HKEY* operator&() { return &h; }
  operator HKEY() const { return h; }
};

}  // namespace QzWinTest

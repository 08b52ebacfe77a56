// What the file-locations tests share: a temporary folder and registry of the test's own, the
// current directory put back afterwards, and small helpers over projects, events and arrays.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>
#include <oleauto.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "qzcontrol.h"
#include "qztext.h"
#include "utxproject.h"

namespace QzProjectTest {

inline std::wstring Wide(const std::filesystem::path& p) { return QzText::FromUtf8(p.string()); }

inline std::string ReadBytes(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const std::filesystem::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << bytes;
}

inline std::wstring CurrentDirectory() {
  wchar_t buffer[4096] = {};
  GetCurrentDirectoryW(4096, buffer);
  return buffer;
}

// A fresh folder and registry per test; the current directory is restored at the end.
class ProjectFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    m_savedDirectory = CurrentDirectory();
    std::string pattern = (std::filesystem::temp_directory_path() / "qz-projects-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root = pattern;
    setenv("TALMARIS_REGISTRY_FILE", (root / "registry.reg").c_str(), 1);
  }
  void TearDown() override {
    SetCurrentDirectoryW(m_savedDirectory.c_str());
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
  }

  std::filesystem::path Folder(const std::string& name) {
    std::filesystem::path p = root / name;
    std::filesystem::create_directories(p);
    return p;
  }
  std::filesystem::path File(const std::filesystem::path& p, const std::string& bytes = "x") {
    std::filesystem::create_directories(p.parent_path());
    WriteBytes(p, bytes);
    return p;
  }
  // Writes a project file and makes it the active one.
  std::filesystem::path ActiveProject(const UTxProjectData& data, const std::string& name = "main.zjf") {
    std::filesystem::path file = root / name;
    EXPECT_EQ(UTxProject::Save(Wide(file), data), S_OK);
    EXPECT_EQ(UTxProject::SetActiveFile(Wide(file)), S_OK);
    return file;
  }
  UTxProjectData ActiveData() {
    UTxProjectData data;
    EXPECT_EQ(UTxProject::LoadActive(data), S_OK);
    return data;
  }

  std::filesystem::path root;

 private:
  std::wstring m_savedDirectory;
};

// The project events raised since the log was last cleared.
inline std::vector<std::string> Events() { return QzControl::LogEntries("RSeNotifier"); }

inline std::string Event(int kind, const std::wstring& file, bool failed, bool before) {
  return "FWxAppEvent type=1548 kind=" + std::to_string(kind) + " failed=" + (failed ? "1" : "0") + " doc=none file=\"" +
         QzText::ToUtf8(file) + "\" mask=" + (before ? "0x1555555555555555" : "0x2AAAAAAAAAAAAAAA");
}

// The elements of a one-dimensional SAFEARRAY of BSTR, from its lower bound ("<null>" for null).
inline std::vector<std::wstring> Elements(SAFEARRAY* array) {
  std::vector<std::wstring> out;
  if (!array) return out;
  LONG lower = 0;
  LONG upper = -1;
  SafeArrayGetLBound(array, 1, &lower);
  SafeArrayGetUBound(array, 1, &upper);
  for (LONG i = lower; i <= upper; ++i) {
    BSTR value = nullptr;
    SafeArrayGetElement(array, &i, &value);
    out.push_back(value ? std::wstring(value) : L"<null>");
    SysFreeString(value);
  }
  return out;
}

}  // namespace QzProjectTest

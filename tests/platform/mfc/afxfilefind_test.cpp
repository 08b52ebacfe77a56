// CFileFind: pattern matching ignoring case, ordinal order, directories and dots, the MFC walk.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "afxfilefind.h"

namespace {

class FileFindTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id in the name keeps test processes that run at the same time out of each
    // other's folders.
    folder_ = std::filesystem::temp_directory_path() / ("qz_filefind_" + std::to_string(getpid()));
    // A directory whose name also fits the file patterns, so a walk has to tell it from the files.
    std::filesystem::create_directories(folder_ / "sub.zpt");
    const std::string longName = std::string(200, 'a') + ".zpt";
    // The pointer taken from longName is valid only while that string lives, hence the named
    // variable above. Each stream is a temporary that closes its file at the end of the statement.
    for (const char* name : {"B.zpt", "a.zpt", "c.txt", "a.zpt.bak", longName.c_str()}) std::ofstream(folder_ / name) << "x";
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }
  // Every entry of a walk, a trailing "/" marking directories.
  std::vector<std::wstring> Walk(const std::wstring& pattern) {
    std::vector<std::wstring> seen;
    CFileFind finder;
    // FindNextFile moves to the next entry and returns whether another follows. The entry is
    // therefore read after the call even when it returned FALSE; testing first would lose the last
    // one.
    for (BOOL more = finder.FindFile(pattern.c_str()); more;) {
      more = finder.FindNextFile();
      seen.push_back(finder.GetFileName() + (finder.IsDirectory() ? L"/" : L""));
    }
    return seen;
  }
  std::wstring Folder() const { return std::wstring(folder_.wstring()) + L"\\"; }

  std::filesystem::path folder_;
};

TEST_F(FileFindTest, PatternsInOrdinalOrder) {
  const std::wstring longName = std::wstring(200, L'a') + L".zpt";
  // Ordinal order puts "B" (0x42) before "a" (0x61), and "a.zpt" before the long name because "."
  // (0x2E) sorts before "a". The pattern of many stars fits nothing, but 200 letters "a" would
  // keep a simple backtracking matcher busy for a very long time.
  struct Row {
    std::wstring pattern;
    std::vector<std::wstring> expected;
  } rows[] = {
      {L"*.zpt", {L"B.zpt", L"a.zpt", longName, L"sub.zpt/"}},
      {L"*.ZPT", {L"B.zpt", L"a.zpt", longName, L"sub.zpt/"}},
      {L"?.zpt", {L"B.zpt", L"a.zpt"}},
      {L"a.zpt*", {L"a.zpt", L"a.zpt.bak"}},
      {L"*", {L".", L"..", L"B.zpt", L"a.zpt", L"a.zpt.bak", longName, L"c.txt", L"sub.zpt/"}},
      {L"*a*a*a*a*a*a*a*a*a*a*a*a*b", {}},
      {L"none.*", {}},
  };
  for (const Row& row : rows) {
    std::vector<std::wstring> expected = row.expected;
    // The table lists the dots bare, while Walk marks them as directories, so the slash is added
    // here.
    for (std::wstring& e : expected)
      if (e == L"." || e == L"..") e += L"/";
    EXPECT_EQ(expected, Walk(Folder() + row.pattern)) << std::string(row.pattern.begin(), row.pattern.end());
  }
}

TEST_F(FileFindTest, TheCurrentEntryAndItsParts) {
  CFileFind finder;
  // Two names fit, "a.zpt" and "a.zpt.bak", so the first move reports one more and the second
  // reports none.
  EXPECT_TRUE(finder.FindFile((Folder() + L"a.zpt*").c_str()));
  EXPECT_EQ(L"", finder.GetFileName());  // nothing before the first move
  EXPECT_TRUE(finder.FindNextFile());
  EXPECT_EQ(Folder() + L"a.zpt", finder.GetFilePath());
  EXPECT_EQ(L"a", finder.GetFileTitle());
  EXPECT_FALSE(finder.IsDots());
  EXPECT_FALSE(finder.FindNextFile());  // the last one, still readable
  // Only the last extension is dropped, so "a.zpt.bak" has the title "a.zpt".
  EXPECT_EQ(L"a.zpt", finder.GetFileTitle());
  EXPECT_FALSE(finder.FindNextFile());
  finder.Close();
  EXPECT_EQ(L"", finder.GetFileName());
  EXPECT_FALSE(finder.FindFile((Folder() + L"missing\\*").c_str()));
  EXPECT_FALSE(finder.FindFile((Folder()).c_str()));  // no pattern
}

}  // namespace

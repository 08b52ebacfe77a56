/*
 * Checks Win32 path, file attribute, environment and bounded string calls on a POSIX host, where
 * either slash may separate a path. The Files tests use a real folder and the environment test
 * reads back through getenv, so the Win32 view must agree with what chmod, realpath and getenv
 * show. Many of the others run a table of literals through one loop and then try null and
 * too-small buffers singly. The current directory and the environment belong to the whole process,
 * so the tests that change them put back or delete what they set.
 */
#include <gtest/gtest.h>
#include <shlwapi.h>
#include <windows.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "qztext.h"
#include "winsys_fixture.h"

namespace {

// The result is a temporary that lives to the end of the full expression, so W(x).c_str() may go
// straight into a call but must not be kept.
std::wstring W(const std::string& s) { return QzText::FromUtf8(s); }

// Takes its argument by value, so the caller's string keeps its slashes and both spellings of one
// path can be tried.
std::wstring Backslashed(std::wstring s) {
  for (wchar_t& c : s)
    if (c == L'/') c = L'\\';
  return s;
}

// A folder with a file, a dot file and a subfolder, removed at the end.
class Files : public ::testing::Test {
 protected:
  void SetUp() override {
    file_ = reg_.dir() + "/plain.txt";
    hidden_ = reg_.dir() + "/.hidden";
    sub_ = reg_.dir() + "/sub";
    // The stream is a temporary and closes at the end of the statement, so the file is complete
    // before a test looks at it.
    std::ofstream(file_) << "x";
    std::ofstream(hidden_) << "x";
    std::filesystem::create_directory(sub_);
  }
  QzWinTest::TempRegistry reg_;  // only for its folder
  std::string file_, hidden_, sub_;
};

TEST_F(Files, AttributesAndExistence) {
  // Equality rather than a bit test: no further attribute may be reported, and NORMAL is valid
  // only on its own.
  EXPECT_EQ(GetFileAttributesW(W(sub_).c_str()), static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
  EXPECT_EQ(GetFileAttributesW(W(file_).c_str()), static_cast<DWORD>(FILE_ATTRIBUTE_NORMAL));
  EXPECT_EQ(GetFileAttributesW(Backslashed(W(file_)).c_str()), static_cast<DWORD>(FILE_ATTRIBUTE_NORMAL));
  // The leading dot alone makes this file hidden; it is otherwise created just like plain.txt.
  EXPECT_EQ(GetFileAttributesW(W(hidden_).c_str()), static_cast<DWORD>(FILE_ATTRIBUTE_HIDDEN));
  // The owner's write bit, for root too (which may write anything).
  chmod(file_.c_str(), 0444);
  EXPECT_EQ(GetFileAttributesW(W(file_).c_str()), static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
  chmod(file_.c_str(), 0644);
  // Cleared so that an error left by an earlier call cannot satisfy the check below.
  SetLastError(0);
  EXPECT_EQ(GetFileAttributesW(W(reg_.dir() + "/missing").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  // A missing parent gives a different code from a missing last part, so callers can tell the two
  // apart.
  EXPECT_EQ(GetFileAttributesW(W(reg_.dir() + "/missing/deeper").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  EXPECT_EQ(GetFileAttributesW(nullptr), INVALID_FILE_ATTRIBUTES);

  EXPECT_TRUE(PathFileExistsW(W(file_).c_str()));
  EXPECT_TRUE(PathFileExistsW(Backslashed(W(sub_)).c_str()));
  EXPECT_FALSE(PathFileExistsW(W(reg_.dir() + "/missing").c_str()));
  EXPECT_FALSE(PathFileExistsW(nullptr));
  // A folder yields the attribute bit, not TRUE, so a caller must test for nonzero and not compare
  // with TRUE.
  EXPECT_EQ(PathIsDirectoryW(Backslashed(W(sub_)).c_str()), static_cast<BOOL>(FILE_ATTRIBUTE_DIRECTORY));
  EXPECT_FALSE(PathIsDirectoryW(W(file_).c_str()));
  EXPECT_FALSE(PathIsDirectoryW(W(reg_.dir() + "/missing").c_str()));
  EXPECT_FALSE(PathIsDirectoryW(nullptr));
}

TEST_F(Files, CurrentDirectory) {
  // Without a buffer the call returns the size including the terminator, with enough room the
  // length without it. For /tmp that is 5 and then 4, hence the need - 1 below.
  DWORD need = GetCurrentDirectoryW(0, nullptr);
  std::wstring before(need, L'\0');
  ASSERT_EQ(GetCurrentDirectoryW(need, before.data()), need - 1);
  before.resize(need - 1);

  ASSERT_TRUE(SetCurrentDirectoryW(Backslashed(W(sub_)).c_str()));
  wchar_t buf[MAX_PATH];
  DWORD n = GetCurrentDirectoryW(MAX_PATH, buf);
  char real[PATH_MAX];
  // The folder may be reached through a symbolic link while the call reports the resolved path, so
  // the expected path is resolved too.
  ASSERT_NE(realpath(sub_.c_str(), real), nullptr);
  EXPECT_EQ(std::wstring(buf, n), W(real));
  EXPECT_EQ(GetCurrentDirectoryW(3, buf), n + 1);  // too small: the size needed
  EXPECT_TRUE(PathFileExistsW(L"..\\plain.txt"));  // relative paths start there

  // A target can fail because its last part is missing, because its parent is missing, or because
  // it exists but is a plain file.
  struct {
    std::string path;
    DWORD error;
  } failures[] = {{reg_.dir() + "/missing", ERROR_FILE_NOT_FOUND},
                  {reg_.dir() + "/missing/deeper", ERROR_PATH_NOT_FOUND},
                  {file_, ERROR_DIRECTORY}};
  for (const auto& f : failures) {
    SetLastError(0);
    EXPECT_FALSE(SetCurrentDirectoryW(W(f.path).c_str())) << f.path;
    EXPECT_EQ(GetLastError(), f.error) << f.path;
  }
  EXPECT_FALSE(SetCurrentDirectoryW(nullptr));
  // Without this, later tests would run inside a folder that the fixture removes.
  ASSERT_TRUE(SetCurrentDirectoryW(before.c_str()));
}

TEST(Environment, GetSetAndCaseInsensitiveNames) {
  ASSERT_TRUE(SetEnvironmentVariableW(L"QZ_Test_Mixed", L"v\u00e4lue"));
  EXPECT_STREQ(std::getenv("QZ_Test_Mixed"), "v\xc3\xa4lue");
  wchar_t buf[32];
  // The length counts wide characters, not bytes: 5 here, though getenv shows 6 bytes because the
  // umlaut takes two in UTF-8.
  EXPECT_EQ(GetEnvironmentVariableW(L"QZ_Test_Mixed", buf, 32), 5u);
  EXPECT_STREQ(buf, L"v\u00e4lue");
  EXPECT_EQ(GetEnvironmentVariableW(L"qz_test_mixed", buf, 32), 5u);  // names ignore case, as on Windows
  EXPECT_EQ(GetEnvironmentVariableW(L"QZ_Test_Mixed", buf, 5), 6u);   // too small: size with terminator
  EXPECT_EQ(GetEnvironmentVariableW(L"QZ_Test_Mixed", nullptr, 0), 6u);
  // Setting under another case changes the existing variable.
  ASSERT_TRUE(SetEnvironmentVariableW(L"QZ_TEST_MIXED", L"second"));
  // getenv is case-sensitive, so this pair proves that the first spelling was kept and no second
  // entry was added.
  EXPECT_STREQ(std::getenv("QZ_Test_Mixed"), "second");
  EXPECT_EQ(std::getenv("QZ_TEST_MIXED"), nullptr);

  ASSERT_TRUE(SetEnvironmentVariableW(L"QZ_Test_Mixed", L""));
  // An empty value and a missing variable both return 0, and only the last error tells them apart.
  // It is preset to a failure to prove that the call itself resets it.
  SetLastError(ERROR_GEN_FAILURE);
  EXPECT_EQ(GetEnvironmentVariableW(L"QZ_Test_Mixed", buf, 32), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));  // defined, empty

  // A null value deletes the variable, where the empty string above kept it defined.
  ASSERT_TRUE(SetEnvironmentVariableW(L"QZ_Test_Mixed", nullptr));
  EXPECT_EQ(std::getenv("QZ_Test_Mixed"), nullptr);
  EXPECT_EQ(GetEnvironmentVariableW(L"QZ_Test_Mixed", buf, 32), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ENVVAR_NOT_FOUND));
  EXPECT_EQ(GetEnvironmentVariableW(nullptr, buf, 32), 0u);
  // The equals sign separates name from value in the environment, so a name holding one is
  // refused, as is an empty name.
  for (const wchar_t* bad : {L"", L"A=B"}) {
    SetLastError(0);
    EXPECT_FALSE(SetEnvironmentVariableW(bad, L"x"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  }
  EXPECT_FALSE(SetEnvironmentVariableW(nullptr, L"x"));
}

TEST(ShellPath, Classification) {
  // A path is relative unless it starts with a slash of either kind or with a drive, even C:x,
  // which has no root. It is a file spec only without any slash or colon, so the empty path passes
  // both.
  struct {
    const wchar_t* path;
    BOOL relative, fileSpec;
  } cases[] = {
      {L"file.txt", TRUE, TRUE},  {L"dir\\file", TRUE, FALSE}, {L"dir/file", TRUE, FALSE},
      {L"..\\up", TRUE, FALSE},   {L"\\rooted", FALSE, FALSE}, {L"/tmp/x", FALSE, FALSE},
      {L"C:\\x", FALSE, FALSE},   {L"C:x", FALSE, FALSE},      {L"\\\\server\\share", FALSE, FALSE},
      {L"", TRUE, TRUE},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PathIsRelativeW(c.path), c.relative) << QzText::ToUtf8(c.path);
    EXPECT_EQ(PathIsFileSpecW(c.path), c.fileSpec) << QzText::ToUtf8(c.path);
  }
  EXPECT_TRUE(PathIsRelativeW(nullptr));
  EXPECT_FALSE(PathIsFileSpecW(nullptr));
}

TEST(ShellPath, FindExtensionAndFileName) {
  // The extension starts at the last dot, but a slash or space after that dot cancels it, as in
  // dir.d/file. A trailing separator does not end the search for the name, so it stays part of it.
  struct {
    const wchar_t* path;
    const wchar_t *extension, *name;
  } cases[] = {
      {L"C:\\dir\\file.txt", L".txt", L"file.txt"},
      {L"/tmp/archive.tar.gz", L".gz", L"archive.tar.gz"},
      {L"dir.d\\file", L"", L"file"},
      {L"dir.d/file", L"", L"file"},
      {L"noext", L"", L"noext"},
      {L"/home/.hidden", L".hidden", L".hidden"},
      {L"file.", L".", L"file."},
      {L"name.with space", L"", L"name.with space"},
      {L"C:\\dir\\", L"", L"dir\\"},
      {L"C:file.zaf", L".zaf", L"file.zaf"},
      {L"", L"", L""},
  };
  for (const auto& c : cases) {
    // Without an extension the pointer is to the terminator, not null, which is why the range
    // check below admits the end position.
    LPWSTR ext = PathFindExtensionW(c.path);
    LPWSTR name = PathFindFileNameW(c.path);
    EXPECT_STREQ(ext, c.extension) << QzText::ToUtf8(c.path);
    EXPECT_STREQ(name, c.name) << QzText::ToUtf8(c.path);
    // Both point into the caller's string.
    EXPECT_TRUE(ext >= c.path && ext <= c.path + std::wcslen(c.path));
    EXPECT_TRUE(name >= c.path && name <= c.path + std::wcslen(c.path));
  }
  EXPECT_EQ(PathFindExtensionW(nullptr), nullptr);
  EXPECT_EQ(PathFindFileNameW(nullptr), nullptr);
}

TEST(ShellPath, Combine) {
  // The separator added follows the folder's style: a slash for /tmp/a, a backslash otherwise. A
  // file with its own drive or a leading slash replaces the folder, while a leading backslash
  // keeps the folder's drive. Dot parts are resolved but never climb above a drive root. In a
  // relative path the surplus ones stay: ..\a with ..\..\b loses only the a and gives ..\..\b.
  struct {
    const wchar_t *dir, *file, *result;
  } cases[] = {
      {L"C:\\a", L"b.txt", L"C:\\a\\b.txt"},
      {L"C:\\a\\", L"b", L"C:\\a\\b"},
      {L"/tmp/a", L"b", L"/tmp/a/b"},
      {L"/tmp/a/", L"b\\c", L"/tmp/a/b\\c"},
      {L"a", L"b", L"a\\b"},
      {L"C:\\a", L"\\b", L"C:\\b"},
      {L"/tmp", L"/etc/x", L"/etc/x"},
      {L"C:\\a", L"D:\\b", L"D:\\b"},
      {L"C:\\a\\b", L"..\\c", L"C:\\a\\c"},
      {L"C:\\a", L".\\c", L"C:\\a\\c"},
      {L"C:\\a\\b\\.\\c\\..", L"d", L"C:\\a\\b\\d"},
      {L"C:\\", L"..\\x", L"C:\\x"},
      {L"..\\a", L"..\\..\\b", L"..\\..\\b"},
      {nullptr, L"x", L"x"},
      {L"x", nullptr, L"x"},
      {L"", L"", L"\\"},
  };
  for (const auto& c : cases) {
    wchar_t out[MAX_PATH] = L"junk";
    EXPECT_EQ(PathCombineW(out, c.dir, c.file), out);
    EXPECT_STREQ(out, c.result) << (c.dir ? QzText::ToUtf8(c.dir) : "null") << " + "
                                << (c.file ? QzText::ToUtf8(c.file) : "null");
  }
  // The output may be the same buffer as the folder, so the call must not clear it before reading.
  wchar_t inPlace[MAX_PATH] = L"/tmp/dir";
  EXPECT_EQ(PathCombineW(inPlace, inPlace, L"name"), inPlace);
  EXPECT_STREQ(inPlace, L"/tmp/dir/name");
  // The name alone fills MAX_PATH without a terminator, so joining fails, and the junk must be
  // replaced by an empty string.
  std::wstring longName(MAX_PATH, L'n');
  wchar_t out[MAX_PATH] = L"junk";
  EXPECT_EQ(PathCombineW(out, L"C:\\a", longName.c_str()), nullptr);
  EXPECT_STREQ(out, L"");
  EXPECT_EQ(PathCombineW(out, nullptr, nullptr), nullptr);
  EXPECT_EQ(PathCombineW(nullptr, L"a", L"b"), nullptr);
}

TEST(ShellPath, InPlaceEdits) {
  struct {
    const wchar_t* before;
    const wchar_t* after;
    BOOL result;
  } removeSpec[] = {
      {L"C:\\a\\b.txt", L"C:\\a", TRUE}, {L"C:\\b.txt", L"C:\\", TRUE}, {L"\\b", L"\\", TRUE},
      {L"b.txt", L"", TRUE},            {L"C:\\", L"C:\\", FALSE},     {L"/tmp/x", L"/tmp", TRUE},
      {L"/x", L"/", TRUE},              {L"a\\", L"a", TRUE},          {L"", L"", FALSE},
  };
  for (const auto& c : removeSpec) {
    wchar_t buf[MAX_PATH];
    std::wcscpy(buf, c.before);
    EXPECT_EQ(PathRemoveFileSpecW(buf), c.result) << QzText::ToUtf8(c.before);
    EXPECT_STREQ(buf, c.after) << QzText::ToUtf8(c.before);
  }
  EXPECT_FALSE(PathRemoveFileSpecW(nullptr));

  struct {
    const wchar_t* before;
    const wchar_t* after;
  } addBackslash[] = {{L"C:\\a", L"C:\\a\\"}, {L"/tmp/a", L"/tmp/a/"}, {L"a\\", L"a\\"}, {L"a/", L"a/"},
                      {L"rel", L"rel\\"},     {L"", L""}};
  for (const auto& c : addBackslash) {
    wchar_t buf[MAX_PATH];
    std::wcscpy(buf, c.before);
    EXPECT_EQ(PathAddBackslashW(buf), buf + std::wcslen(c.after));
    EXPECT_STREQ(buf, c.after);
  }
  // These characters and the terminator fill the buffer exactly, so no separator fits and the text
  // must stay uncut.
  std::wstring full(MAX_PATH - 1, L'x');
  wchar_t buf[MAX_PATH];
  std::wcscpy(buf, full.c_str());
  EXPECT_EQ(PathAddBackslashW(buf), nullptr);
  EXPECT_EQ(std::wcslen(buf), static_cast<size_t>(MAX_PATH - 1));
  EXPECT_EQ(PathAddBackslashW(nullptr), nullptr);

  // Unquoting needs a quote at both ends, so a half-quoted text stays as it is. Blank removal
  // strips spaces at the ends only and leaves tabs and inner spaces.
  struct {
    const wchar_t* before;
    const wchar_t* unquoted;
    BOOL changed;
    const wchar_t* unblanked;
  } text[] = {
      {L"\"C:\\a b\\c\"", L"C:\\a b\\c", TRUE, L"\"C:\\a b\\c\""},
      {L"\"half", L"\"half", FALSE, L"\"half"},
      {L"\"\"", L"", TRUE, L"\"\""},
      {L"  padded name  ", L"  padded name  ", FALSE, L"padded name"},
      {L"   ", L"   ", FALSE, L""},
      {L"\ttab ", L"\ttab ", FALSE, L"\ttab"},
  };
  for (const auto& c : text) {
    wchar_t a[64], b[64];
    std::wcscpy(a, c.before);
    std::wcscpy(b, c.before);
    EXPECT_EQ(PathUnquoteSpacesW(a), c.changed) << QzText::ToUtf8(c.before);
    EXPECT_STREQ(a, c.unquoted);
    PathRemoveBlanksW(b);
    EXPECT_STREQ(b, c.unblanked);
  }
  EXPECT_FALSE(PathUnquoteSpacesW(nullptr));
  // There is no result to check; the test is that null returns at all.
  PathRemoveBlanksW(nullptr);
}

TEST(Crt, SplitPath) {
  // Joined in order, the parts give back the path: the colon stays with the drive, the slashes
  // with the folder and the last dot with the extension.
  struct {
    const wchar_t *path, *drive, *dir, *name, *ext;
  } cases[] = {
      {L"C:\\dir\\sub\\file.ext", L"C:", L"\\dir\\sub\\", L"file", L".ext"},
      {L"/usr/lib/libx.so.1", L"", L"/usr/lib/", L"libx.so", L".1"},
      {L"file", L"", L"", L"file", L""},
      {L"dir.d/file", L"", L"dir.d/", L"file", L""},
      {L".hidden", L"", L"", L"", L".hidden"},
      {L"C:name.ZAF", L"C:", L"", L"name", L".ZAF"},
      {L"", L"", L"", L"", L""},
  };
  for (const auto& c : cases) {
    wchar_t drive[_MAX_DRIVE], dir[_MAX_DIR], name[_MAX_FNAME], ext[_MAX_EXT];
    ASSERT_EQ(_wsplitpath_s(c.path, drive, _MAX_DRIVE, dir, _MAX_DIR, name, _MAX_FNAME, ext, _MAX_EXT), 0);
    EXPECT_STREQ(drive, c.drive) << QzText::ToUtf8(c.path);
    EXPECT_STREQ(dir, c.dir) << QzText::ToUtf8(c.path);
    EXPECT_STREQ(name, c.name) << QzText::ToUtf8(c.path);
    EXPECT_STREQ(ext, c.ext) << QzText::ToUtf8(c.path);
  }
  wchar_t ext[5], name[8] = L"junk";
  EXPECT_EQ(_wsplitpath_s(L"a/b.zaf", nullptr, 0, nullptr, 0, nullptr, 0, ext, 5), 0);  // only the extension
  EXPECT_STREQ(ext, L".zaf");
  // The extension needs 6 characters with its terminator and gets 4. The name would have fitted,
  // yet it is emptied too, so no partial result remains.
  EXPECT_EQ(_wsplitpath_s(L"a/b.long", nullptr, 0, nullptr, 0, name, 8, ext, 4), ERANGE);
  EXPECT_STREQ(name, L"");  // every buffer emptied
  EXPECT_STREQ(ext, L"");
  EXPECT_EQ(_wsplitpath_s(nullptr, nullptr, 0, nullptr, 0, name, 8, ext, 4), EINVAL);
  // A null buffer must come with size 0 and a real one with a nonzero size; this line and the next
  // break one half each.
  EXPECT_EQ(_wsplitpath_s(L"a", nullptr, 3, nullptr, 0, name, 8, ext, 4), EINVAL);
  EXPECT_EQ(_wsplitpath_s(L"a", nullptr, 0, nullptr, 0, name, 0, ext, 4), EINVAL);
}

TEST(Crt, CaseInsensitiveCompareFoldsAsciiOnly) {
  EXPECT_EQ(_wcsicmp(L".ZAF", L".zaf"), 0);
  EXPECT_LT(_wcsicmp(L"a", L"B"), 0);
  EXPECT_GT(_wcsicmp(L"b", L"A"), 0);
  // The underscore (0x5F) lies between the two cases: below a (0x61) but above A (0x41), so the
  // sign shows which way letters are folded.
  EXPECT_LT(_wcsicmp(L"_", L"a"), 0);  // compared as lower case
  EXPECT_LT(_wcsicmp(L"ab", L"ABC"), 0);
  EXPECT_NE(_wcsicmp(L"\u00c4", L"\u00e4"), 0);  // the "C" locale folds ASCII only
  EXPECT_EQ(_wcsnicmp(L"abcX", L"ABCY", 3), 0);
  EXPECT_NE(_wcsnicmp(L"abcX", L"ABCY", 4), 0);
  EXPECT_EQ(_wcsnicmp(L"ab", L"AB", 10), 0);
  // Null on either side gives this positive value, so a caller testing only the sign would read it
  // as greater.
  EXPECT_EQ(_wcsicmp(nullptr, L"a"), 0x7fffffff);
  EXPECT_EQ(_wcsnicmp(L"a", nullptr, 1), 0x7fffffff);
}

TEST(Crt, BoundedCopies) {
  wchar_t buf[6];
  EXPECT_EQ(wcscpy_s(buf, 6, L"hello"), 0);
  EXPECT_STREQ(buf, L"hello");
  EXPECT_EQ(wcscpy_s(buf, 6, L"toolong"), ERANGE);
  EXPECT_STREQ(buf, L"");
  EXPECT_EQ(wcscpy_s(buf, 6, nullptr), EINVAL);
  EXPECT_EQ(wcscpy_s(nullptr, 6, L"x"), EINVAL);

  EXPECT_EQ(wcsncpy_s(buf, 6, L"abcdefgh", 3), 0);
  EXPECT_STREQ(buf, L"abc");
  // _TRUNCATE copies the 5 characters that fit and reports the cut, while an explicit count of 6
  // needs 7 places and fails.
  EXPECT_EQ(wcsncpy_s(buf, 6, L"abcdefgh", _TRUNCATE), STRUNCATE);
  EXPECT_STREQ(buf, L"abcde");
  EXPECT_EQ(wcsncpy_s(buf, 6, L"abcdefgh", 6), ERANGE);
  EXPECT_STREQ(buf, L"");

  EXPECT_EQ(wcscpy_s(buf, 6, L"ab"), 0);
  EXPECT_EQ(wcscat_s(buf, 6, L"cde"), 0);
  EXPECT_STREQ(buf, L"abcde");
  // The buffer is already full with 5 characters and a terminator; failing also wipes the text
  // that was there.
  EXPECT_EQ(wcscat_s(buf, 6, L"f"), ERANGE);
  EXPECT_STREQ(buf, L"");
  // With no terminator within the given size there is no place to append, which is an invalid
  // argument and not a lack of room.
  wchar_t unterminated[3] = {L'x', L'y', L'z'};
  EXPECT_EQ(wcscat_s(unterminated, 3, L"a"), EINVAL);
}

}  // namespace

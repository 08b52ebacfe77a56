/*
 * Exercises the Win32 registry calls where the registry is a REGEDIT4 text file shared between
 * processes, on a system with fork and signals. Each test runs in a fixture with its own
 * TempRegistry, builds keys and values through small wrappers over the API, then checks them
 * through handles, through a second process or in the raw text of the file. Child processes report
 * by exit code, where 0 is success and other numbers tell which step failed. Tests that alter the
 * environment or arm a fault undo it at their end, because both outlive the fixture.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "qzcontrol.h"
#include "qzregistrybatch.h"
#include "winsys_fixture.h"

using QzWinTest::InChild;
using QzWinTest::KeyHolder;
using QzWinTest::TempRegistry;

namespace {

// Gives the stored bytes of a string by viewing its characters as bytes. The one extra element is
// the null that std::wstring keeps after its last character, so Wide(L"abc") is 4 *
// sizeof(wchar_t) bytes long. With terminated false that null is left out. Nulls inside the string
// are kept, since the length comes from size().
std::vector<BYTE> Wide(const std::wstring& s, bool terminated = true) {
  std::vector<BYTE> b(reinterpret_cast<const BYTE*>(s.data()),
                      reinterpret_cast<const BYTE*>(s.data() + s.size() + (terminated ? 1 : 0)));
  return b;
}

// Takes ints so that character literals and numbers such as 0xff can stand in one list; each is
// cut down to its low byte.
std::vector<BYTE> Raw(std::initializer_list<int> bytes) {
  std::vector<BYTE> b;
  for (int x : bytes) b.push_back(static_cast<BYTE>(x));
  return b;
}

// Copies the value's memory in the host's byte order, so a little-endian machine turns
// Scalar<DWORD>(7) into 7, 0, 0, 0.
template <class T>
std::vector<BYTE> Scalar(T v) {
  std::vector<BYTE> b(sizeof v);
  std::memcpy(b.data(), &v, sizeof v);
  return b;
}

// The handle stored in key belongs to the caller, who has to close it or let a KeyHolder do so.
// The last argument, if given, receives whether the key was created or merely opened.
LSTATUS Create(HKEY root, const wchar_t* path, HKEY* key, REGSAM sam = KEY_ALL_ACCESS, DWORD* how = nullptr) {
  return RegCreateKeyExW(root, path, 0, nullptr, REG_OPTION_NON_VOLATILE, sam, nullptr, key, how);
}

// The length passed on is that of the vector, so data of the wrong size for its type goes through
// unchanged. An empty vector stores a value of zero bytes.
LSTATUS Set(HKEY key, const wchar_t* name, DWORD type, const std::vector<BYTE>& data) {
  return RegSetValueExW(key, name, 0, type, data.data(), static_cast<DWORD>(data.size()));
}

// The terminator counts as data here: L"12345" is stored as six characters, which the size tests
// rely on.
LSTATUS SetString(HKEY key, const wchar_t* name, const std::wstring& value) {
  return Set(key, name, REG_SZ, Wide(value));
}

// The value's type and bytes through RegQueryValueExW (size first, then data).
LSTATUS Query(HKEY key, const wchar_t* name, DWORD* type, std::vector<BYTE>* data) {
  // The first call passes no buffer and only learns the size. If it fails, as for a missing value,
  // data keeps what the caller had in it.
  DWORD size = 0;
  LSTATUS e = RegQueryValueExW(key, name, nullptr, type, nullptr, &size);
  if (e != ERROR_SUCCESS) return e;
  data->assign(size, 0);
  e = RegQueryValueExW(key, name, nullptr, type, data->data(), &size);
  // The second call reports the size again, and the vector follows that answer rather than the
  // first one.
  data->resize(size);
  return e;
}

// Any failure gives L"<missing>": an absent key or value, a type other than REG_SZ, a refused
// handle, a damaged file, or a text that does not fit in 512 characters. Tests use that to prove
// absence. With a null path the value is read from root itself, which may be any open key. The
// result ends at the first null.
std::wstring QueryString(HKEY root, const wchar_t* path, const wchar_t* name) {
  wchar_t buf[512];
  DWORD size = sizeof buf;
  if (RegGetValueW(root, path, name, RRF_RT_REG_SZ, nullptr, buf, &size) != ERROR_SUCCESS) return L"<missing>";
  return buf;
}

// Reports whether the key can be opened for reading, so other failures than absence give false as
// well. The handle is closed again, so a check leaves nothing open.
bool KeyExists(HKEY root, const wchar_t* path) {
  HKEY k = nullptr;
  if (RegOpenKeyExW(root, path, 0, KEY_READ, &k) != ERROR_SUCCESS) return false;
  RegCloseKey(k);
  return true;
}

// A value as it is to be stored. The data is raw bytes and not text, so that missing terminators
// and lengths that do not match the type can be expressed. An empty name stands for the key's
// default value.
struct TypedValue {
  const wchar_t* name;
  DWORD type;
  std::vector<BYTE> data;
};

// One value of every type, and the shapes the readable forms cannot hold.
std::vector<TypedValue> EveryType() {
  // Wide adds one more null to each terminated entry. "Multi" passes 14 characters: "one" and its
  // null are 4, "two words" 9, and the last null 1. With the added null the list ends in the usual
  // pair. "MultiOdd" ends in four nulls, which a plain list of strings could not give back, and
  // "ShortDword" has three bytes where a DWORD has four.
  return {
      {L"", REG_SZ, Wide(L"the default value")},
      {L"Text", REG_SZ, Wide(L"h\u00e9llo \u4e16\u754c \"quoted\" back\\slash\nnew line\r\ttab \U0001F600")},
      {L"Empty", REG_SZ, Wide(L"")},
      {L"Embedded", REG_SZ, Wide(std::wstring(L"a\0b", 3))},
      {L"Unterminated", REG_SZ, Wide(L"no end", false)},
      {L"Expand", REG_EXPAND_SZ, Wide(L"%HOME%\\bin")},
      {L"Multi", REG_MULTI_SZ, Wide(std::wstring(L"one\0two words\0", 14))},
      {L"MultiEmpty", REG_MULTI_SZ, Wide(L"")},
      {L"MultiOdd", REG_MULTI_SZ, Wide(std::wstring(L"a\0\0\0", 4))},
      {L"Dword", REG_DWORD, Scalar<DWORD>(0xDEADBEEF)},
      {L"ShortDword", REG_DWORD, Raw({1, 2, 3})},
      {L"Qword", REG_QWORD, Scalar<ULONGLONG>(0x0123456789ABCDEFull)},
      {L"Binary", REG_BINARY, Raw({0, 1, 0x7f, 0x80, 0xff})},
      {L"BinaryEmpty", REG_BINARY, {}},
      {L"None", REG_NONE, {}},
      {L"NoneWithData", REG_NONE, Raw({9, 8})},
      {L"Custom", 0x12345, Raw({0xaa})},
      {L"name with \"quotes\", = and \\", REG_SZ, Wide(L"odd name")},
  };
}

// The test framework builds a new fixture object for each test, so no test sees the keys another
// one left.
class Registry : public ::testing::Test {
 protected:
  // Built before the test body runs and destroyed after it, so it outlives the handles declared in
  // the body.
  TempRegistry reg_;
};

// Values of every type written by one process read back by another from the file.
TEST_F(Registry, EveryTypeRoundTripsThroughTheFileAcrossProcesses) {
  const std::vector<TypedValue> values = EveryType();
  // The child neither flushes nor closes its keys, so the values have to reach the file without
  // such a call.
  ASSERT_EQ(InChild([&] {
              HKEY k = nullptr;
              if (Create(HKEY_CURRENT_USER, L"Software\\QzTest\\Types", &k) != ERROR_SUCCESS) return 1;
              for (const TypedValue& v : values)
                if (Set(k, v.name, v.type, v.data) != ERROR_SUCCESS) return 2;
              HKEY empty = nullptr;
              if (Create(HKEY_LOCAL_MACHINE, L"Software\\QzTest\\EmptyKey", &empty) != ERROR_SUCCESS) return 3;
              return 0;
            }),
            0);

  KeyHolder k;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\QzTest\\Types", 0, KEY_READ, &k), ERROR_SUCCESS);
  for (const TypedValue& v : values) {
    // The names in the table are plain ASCII, so narrowing them character by character is enough
    // for the trace. The default value, whose name is empty, shows as @.
    SCOPED_TRACE(testing::Message() << "value " << (*v.name ? "" : "@") << std::string(v.name, v.name + std::wcslen(v.name)));
    DWORD type = 0;
    std::vector<BYTE> data;
    ASSERT_EQ(Query(k, v.name, &type, &data), ERROR_SUCCESS);
    EXPECT_EQ(type, v.type);
    // Comparing bytes and not strings is what proves that the unterminated string gained no null
    // and that the three-byte DWORD was not padded.
    EXPECT_EQ(data, v.data);
  }
  // A key without values or subkeys has nothing but its own header line, and that must be enough
  // to keep it.
  EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, L"Software\\QzTest\\EmptyKey"));

  // The file is for people too.
  std::string text = reg_.Text();
  EXPECT_EQ(text.rfind("REGEDIT4\n", 0), 0u);
  for (const char* line : {"[HKEY_CURRENT_USER\\Software\\QzTest\\Types]", "@=\"the default value\"",
                           "\"Dword\"=dword:deadbeef", "\"Qword\"=qword:0123456789abcdef",
                           "\"Binary\"=hex:00,01,7f,80,ff", "\"Expand\"=expand:\"%HOME%\\\\bin\"",
                           "\"Multi\"=multi:\"one\",\"two words\"", "\"Text\"=\"h\xc3\xa9llo",
                           "[HKEY_LOCAL_MACHINE\\Software\\QzTest\\EmptyKey]"})
    EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
}

// The parent's handle is opened before the child writes. Reading the child's value through it
// shows that a handle does not hold on to the content the key had when it was opened.
TEST_F(Registry, ChangesOfAnotherProcessAreSeenThroughOpenHandles) {
  KeyHolder k;
  ASSERT_EQ(Create(HKEY_CURRENT_USER, L"Software\\QzShared", &k), ERROR_SUCCESS);
  ASSERT_EQ(SetString(k, L"FromParent", L"p"), ERROR_SUCCESS);
  ASSERT_EQ(InChild([] {
              if (QueryString(HKEY_CURRENT_USER, L"Software\\QzShared", L"FromParent") != L"p") return 1;
              HKEY c = nullptr;
              if (RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\QzShared", 0, KEY_WRITE, &c) != ERROR_SUCCESS) return 2;
              return SetString(c, L"FromChild", L"c") == ERROR_SUCCESS ? 0 : 3;
            }),
            0);
  // The null path reads through the handle k itself instead of opening the key anew, which would
  // prove less.
  EXPECT_EQ(QueryString(k, nullptr, L"FromChild"), L"c");
  // The parent's next write keeps the child's value.
  ASSERT_EQ(SetString(k, L"Again", L"p2"), ERROR_SUCCESS);
  // A fresh process is asked because it can know the value only from the file. Had the parent's
  // write started from an older copy, FromChild would be gone here.
  EXPECT_EQ(InChild([] { return QueryString(HKEY_CURRENT_USER, L"Software\\QzShared", L"FromChild") == L"c" ? 0 : 1; }),
            0);
}

// Several processes write at once; a reader keeps reading meanwhile. Nothing is lost, nothing torn.
TEST_F(Registry, ConcurrentWritersLoseNoValueAndNeverTearTheFile) {
  // Each writer sets 25 values in its own key and 25 in the common one, so 250 values must be
  // there at the end.
  constexpr int kWriters = 5, kValues = 25;
  {
    // The block closes the handle before the forks, and the marker exists before the reader
    // starts. From then on the reader has no excuse for not finding it.
    KeyHolder k;
    ASSERT_EQ(Create(HKEY_CURRENT_USER, L"Software\\QzRace", &k), ERROR_SUCCESS);
    ASSERT_EQ(SetString(k, L"Marker", L"present"), ERROR_SUCCESS);
  }
  std::vector<pid_t> writers;
  for (int w = 0; w < kWriters; ++w) {
    // Forked directly, because the writers and the reader have to run at the same time. Children
    // leave through _exit, so they never return into the test framework and never run the
    // fixture's destructor, which belongs to the parent.
    pid_t pid = fork();
    if (pid == 0) {
      for (int i = 0; i < kValues; ++i) {
        std::wstring key = L"Software\\QzRace\\Writer" + std::to_wstring(w);
        HKEY k = nullptr;
        if (Create(HKEY_CURRENT_USER, key.c_str(), &k) != ERROR_SUCCESS) _exit(1);
        // The value names its writer and round: writer 3 in round 7 stores 3007. With fewer than
        // 1000 rounds no two writers share a number, so a mixed-up value would be noticed.
        DWORD v = static_cast<DWORD>(w * 1000 + i);
        std::wstring name = L"V" + std::to_wstring(i);
        if (Set(k, name.c_str(), REG_DWORD, Scalar(v)) != ERROR_SUCCESS) _exit(2);
        // And into one key that every writer shares.
        HKEY shared = nullptr;
        if (Create(HKEY_CURRENT_USER, L"Software\\QzRace", &shared) != ERROR_SUCCESS) _exit(3);
        // Writer 3 in round 7 stores "V7" under W3_7. The names differ between writers, so a
        // missing one means that one writer overwrote the file without another's change.
        std::wstring sharedName = L"W" + std::to_wstring(w) + L"_" + std::to_wstring(i);
        if (SetString(shared, sharedName.c_str(), name) != ERROR_SUCCESS) _exit(4);
        RegCloseKey(shared);
        RegCloseKey(k);
      }
      _exit(0);
    }
    // Only the parent gets here; fork answers -1 if no process could be made.
    ASSERT_GT(pid, 0);
    writers.push_back(pid);
  }
  pid_t reader = fork();
  if (reader == 0) {
    // A read that meets a half-written file fails and comes back as L"<missing>", so the
    // comparison catches torn content as well as a lost marker.
    for (int i = 0; i < 400; ++i)
      if (QueryString(HKEY_CURRENT_USER, L"Software\\QzRace", L"Marker") != L"present") _exit(1);
    _exit(0);
  }
  for (pid_t pid : writers) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // The exit status has a meaning only after a normal exit, hence the order of the two tests. A
    // child that died of a signal counts as a failure too.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "writer status " << status;
  }
  int status = 0;
  ASSERT_EQ(waitpid(reader, &status, 0), reader);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the reader saw a torn or missing registry";

  // Runs after the writers have been waited for, so what is read here is the final state. Both the
  // own keys and the common key are checked.
  for (int w = 0; w < kWriters; ++w)
    for (int i = 0; i < kValues; ++i) {
      std::wstring key = L"Software\\QzRace\\Writer" + std::to_wstring(w);
      std::wstring name = L"V" + std::to_wstring(i);
      DWORD v = 0, size = sizeof v;
      ASSERT_EQ(RegGetValueW(HKEY_CURRENT_USER, key.c_str(), name.c_str(), RRF_RT_REG_DWORD, nullptr, &v, &size),
                ERROR_SUCCESS)
          << w << "/" << i;
      EXPECT_EQ(v, static_cast<DWORD>(w * 1000 + i));
      std::wstring sharedName = L"W" + std::to_wstring(w) + L"_" + std::to_wstring(i);
      EXPECT_EQ(QueryString(HKEY_CURRENT_USER, L"Software\\QzRace", sharedName.c_str()), name);
    }
}

// A writer killed at any moment leaves the previous or the next whole file, never a part.
TEST_F(Registry, AWriterKilledMidwayLeavesAWholeFile) {
  pid_t pid = fork();
  if (pid == 0) {
    HKEY k = nullptr;
    if (Create(HKEY_CURRENT_USER, L"Software\\QzKilled", &k) != ERROR_SUCCESS) _exit(1);
    // The loop has no end of its own; only the kill below stops it. The values go in strictly by
    // number, which the check for gaps depends on.
    for (DWORD i = 0;; ++i) {
      std::wstring name = L"V" + std::to_wstring(i);
      Set(k, name.c_str(), REG_DWORD, Scalar(i));
    }
  }
  ASSERT_GT(pid, 0);
  // Let it write for a while, however slowly it started.
  for (int i = 0; i < 1000 && reg_.Text().find("\"V20\"") == std::string::npos; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // The wait above gives up after about 10 seconds, 1000 rounds of 10 ms. The further 50 ms let
  // the writer go on, so the kill comes at no particular point of its work.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // SIGKILL cannot be caught, so the writer has no chance to finish or tidy up.
  kill(pid, SIGKILL);
  // Once the child has been waited for, it can no longer touch the file that is examined next.
  waitpid(pid, nullptr, 0);

  KeyHolder k;
  // That the key opens at all shows the file still parses, since a damaged one would answer
  // ERROR_REGISTRY_CORRUPT.
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\QzKilled", 0, KEY_READ, &k), ERROR_SUCCESS);
  // The values present are V0 .. Vn without a gap.
  DWORD count = 0;
  // Stops at the first number that is missing. If V0 to V57 are there, count ends as 58.
  for (;; ++count) {
    std::wstring name = L"V" + std::to_wstring(count);
    if (RegQueryValueExW(k, name.c_str(), nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
  }
  wchar_t name[32];
  DWORD chars = 32;
  // Values are enumerated by position, so index count must lie past the last one. If V5 were lost
  // but V6 kept, count would be 5 and position 5 would still hold a value, which fails here.
  EXPECT_EQ(RegEnumValueW(k, count, name, &chars, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
  // A leftover temporary file of the killed writer is harmless to the next one.
  KeyHolder w;
  ASSERT_EQ(Create(HKEY_CURRENT_USER, L"Software\\QzAfter", &w), ERROR_SUCCESS);
  EXPECT_EQ(SetString(w, L"x", L"y"), ERROR_SUCCESS);
  EXPECT_EQ(QueryString(HKEY_CURRENT_USER, L"Software\\QzAfter", L"x"), L"y");
}

// Reading and writing are both refused on a file that cannot be parsed. A write that began from an
// empty registry instead would replace whatever could still be rescued by hand.
TEST_F(Registry, ADamagedFileIsRefusedAndKept) {
  // Apart from the first, each text has a good header and then one kind of mistake. For example,
  // dword:123456789 has nine hex digits where 32 bits hold eight, and the bytes ff fe are not
  // valid UTF-8.
  std::vector<std::string> damaged = {
      "this is no registry\n",
      "REGEDIT4\n\"orphan\"=\"value outside a key\"\n",
      "REGEDIT4\n[HKEY_NOWHERE\\Key]\n",
      "REGEDIT4\n[HKEY_CURRENT_USER\\Key\n",
      "REGEDIT4\n[HKEY_CURRENT_USER\\\\Key]\n",
      "REGEDIT4\n[HKEY_CURRENT_USER\\Key]\n\"x\"=\"unterminated\n",
      "REGEDIT4\n[HKEY_CURRENT_USER\\Key]\n\"x\"=\"bad escape \\q\"\n",
      "REGEDIT4\n[HKEY_CURRENT_USER\\Key]\n\"x\"=dword:zz\n",
      "REGEDIT4\n[HKEY_CURRENT_USER\\Key]\n\"x\"=dword:123456789\n",
      "REGEDIT4\n[HKEY_CURRENT_USER\\Key]\n\"x\"=qword:\n",
      "REGEDIT4\n[HKEY_CURRENT_USER\\Key]\n\"x\"=hex:01,zz\n",
      "REGEDIT4\n[HKEY_CURRENT_USER\\Key]\n\"x\"=hex(7:00\n",
      "REGEDIT4\n[HKEY_CURRENT_USER\\Key]\n\"x\"=something\n",
      "REGEDIT4\n[HKEY_CURRENT_USER\\Key]\n\"x\"=\"v\" trailing\n",
      "REGEDIT4\n[HKEY_CURRENT_USER\\Key]\n\"x\"=\"\xff\xfe\"\n",
  };
  // Built with an explicit count, because a string literal would end at its first null when
  // converted.
  damaged.push_back("REGEDIT4\n[HKEY_CURRENT_USER\\Key]\n\"x\"=\"a\"\n" + std::string(64, '\0'));  // zero-filled tail
  for (const std::string& bytes : damaged) {
    SCOPED_TRACE(bytes);
    reg_.Write(bytes);
    HKEY k = nullptr;
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Key", 0, KEY_READ, &k), ERROR_REGISTRY_CORRUPT);
    EXPECT_EQ(Create(HKEY_CURRENT_USER, L"Other", &k), ERROR_REGISTRY_CORRUPT);
    // Sets a value on the root itself, so no earlier open or create can be what fails.
    EXPECT_EQ(SetString(HKEY_CURRENT_USER, L"v", L"x"), ERROR_REGISTRY_CORRUPT);
    EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, L"Key"), ERROR_REGISTRY_CORRUPT);
    // The file must be the same byte for byte, and the next check wants no temporary file beside
    // it either.
    EXPECT_EQ(reg_.Text(), bytes);
    EXPECT_FALSE(std::filesystem::exists(reg_.file() + ".tmp"));
  }
  // Mended by hand, it is used again.
  reg_.Write("REGEDIT4\n\n[HKEY_CURRENT_USER\\Key]\n\"x\"=\"mended\"\n");
  // The same process that was refused a moment ago now succeeds, so the refusal is not remembered
  // once the file has changed.
  EXPECT_EQ(QueryString(HKEY_CURRENT_USER, L"Key", L"x"), L"mended");
  KeyHolder k;
  ASSERT_EQ(Create(HKEY_CURRENT_USER, L"Key", &k), ERROR_SUCCESS);
  // This write stores the registry anew, and the value mended by hand has to survive it.
  EXPECT_EQ(SetString(k, L"y", L"new"), ERROR_SUCCESS);
  EXPECT_EQ(QueryString(HKEY_CURRENT_USER, L"Key", L"x"), L"mended");
}

TEST_F(Registry, HandWrittenFilesAreRead) {
  // Comments, blank lines, CRLF, a byte order mark, hex continuation lines, upper-case hex.
  reg_.Write(
      "\xEF\xBB\xBFREGEDIT4\r\n; a comment\r\n\r\n[hkey_current_user\\Software\\Hand]\r\n"
      "\"Bin\"=hex:01,02,\\\r\n  03,FF\r\n\"D\"=dword:0000002A\r\n@=\"def\"\r\n\"Q\"=multi:\r\n");
  DWORD type = 0;
  std::vector<BYTE> data;
  KeyHolder k;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Hand", 0, KEY_READ, &k), ERROR_SUCCESS);
  ASSERT_EQ(Query(k, L"Bin", &type, &data), ERROR_SUCCESS);
  // The backslash at the line's end joins the next line to it, so 01,02 and 03,FF form one value
  // of four bytes.
  EXPECT_EQ(data, Raw({1, 2, 3, 0xff}));
  ASSERT_EQ(Query(k, L"D", &type, &data), ERROR_SUCCESS);
  EXPECT_EQ(data, Scalar<DWORD>(42));
  // With neither path nor name this reads the default value of k, written as @ in the file.
  EXPECT_EQ(QueryString(k, nullptr, nullptr), L"def");
  ASSERT_EQ(Query(k, L"Q", &type, &data), ERROR_SUCCESS);
  EXPECT_EQ(type, static_cast<DWORD>(REG_MULTI_SZ));
  // A list without strings still comes back as one terminator and not as zero bytes.
  EXPECT_EQ(data, Wide(L""));
}

TEST_F(Registry, CreateReportsDispositionAndMakesIntermediateKeys) {
  KeyHolder a, b;
  DWORD how = 0;
  // The separator at the end of the path is accepted and adds no further key.
  ASSERT_EQ(Create(HKEY_CURRENT_USER, L"Software\\QzNew\\Deep\\Er\\", &a, KEY_ALL_ACCESS, &how), ERROR_SUCCESS);
  EXPECT_EQ(how, static_cast<DWORD>(REG_CREATED_NEW_KEY));
  EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, L"Software\\QzNew\\Deep"));
  ASSERT_EQ(Create(HKEY_CURRENT_USER, L"SOFTWARE\\qznew\\deep\\ER", &b, KEY_ALL_ACCESS, &how), ERROR_SUCCESS);
  // Another spelling in upper and lower case reaches the same key, so nothing new is created.
  EXPECT_EQ(how, static_cast<DWORD>(REG_OPENED_EXISTING_KEY));
  // Relative to an open key, and the old entry points.
  HKEY c = nullptr;
  ASSERT_EQ(RegCreateKeyW(a, L"Child", &c), ERROR_SUCCESS);
  EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, L"Software\\QzNew\\Deep\\Er\\Child"));
  // The old call stores its text as the default value of the named subkey and creates that subkey
  // if needed. The length of 0 has no effect, as the full text is read back.
  ASSERT_EQ(RegSetValueW(c, L"Grand", REG_SZ, L"via RegSetValueW", 0), ERROR_SUCCESS);
  EXPECT_EQ(QueryString(c, L"Grand", nullptr), L"via RegSetValueW");
  HKEY same = nullptr;
  ASSERT_EQ(RegOpenKeyW(c, nullptr, &same), ERROR_SUCCESS);
  // Opening without a subkey hands back the very same handle, not a second one. It must therefore
  // be closed once, through either variable.
  EXPECT_EQ(same, c);
  EXPECT_EQ(RegCloseKey(c), ERROR_SUCCESS);
  HKEY opened = nullptr;
  ASSERT_EQ(RegOpenKeyW(HKEY_CURRENT_USER, L"Software\\QzNew\\Deep\\Er\\Child\\Grand", &opened), ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(opened), ERROR_SUCCESS);
}

TEST_F(Registry, NamesIgnoreCaseAndKeepTheirs) {
  KeyHolder k;
  ASSERT_EQ(Create(HKEY_CURRENT_USER, L"Software\\QzCase\\MixedName", &k), ERROR_SUCCESS);
  ASSERT_EQ(SetString(k, L"ValueName", L"one"), ERROR_SUCCESS);
  // Finds the value set just before, so its text is replaced and no second value appears.
  ASSERT_EQ(SetString(k, L"VALUENAME", L"two"), ERROR_SUCCESS);
  KeyHolder unicode;
  ASSERT_EQ(Create(HKEY_CURRENT_USER, L"Software\\QzCase\\\u00c4rger", &unicode), ERROR_SUCCESS);

  EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, L"software\\QZCASE\\mixedname"));
  EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, L"Software\\QzCase\\\u00e4RGER"));
  EXPECT_EQ(QueryString(HKEY_CURRENT_USER, L"Software\\QzCase\\MixedName", L"valuename"), L"two");

  KeyHolder parent;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"SOFTWARE\\QZCASE", 0, KEY_READ, &parent), ERROR_SUCCESS);
  wchar_t name[64];
  // The count goes both ways: before the call it is the room in the buffer, afterwards the length
  // of the name. It has to be set back before each further call.
  DWORD chars = 64;
  ASSERT_EQ(RegEnumKeyExW(parent, 0, name, &chars, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
  // The key answers with the spelling it was created with, although its parent was opened in
  // capitals.
  EXPECT_STREQ(name, L"MixedName");
  chars = 64;
  ASSERT_EQ(RegEnumKeyExW(parent, 1, name, &chars, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
  EXPECT_STREQ(name, L"\u00c4rger");
  // One value, under the name it was first given.
  chars = 64;
  ASSERT_EQ(RegEnumValueW(k, 0, name, &chars, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
  EXPECT_STREQ(name, L"ValueName");
  chars = 64;
  // Nothing at position 1 proves that the two spellings share a single value.
  EXPECT_EQ(RegEnumValueW(k, 1, name, &chars, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
}

TEST_F(Registry, DeletingFollowsWindowsRules) {
  KeyHolder child;
  ASSERT_EQ(Create(HKEY_CURRENT_USER, L"Software\\QzDel\\Parent\\Child", &child), ERROR_SUCCESS);
  ASSERT_EQ(SetString(child, L"v", L"x"), ERROR_SUCCESS);

  // A key that still has subkeys is not deleted, and the child must be untouched by the attempt.
  EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\QzDel\\Parent"), ERROR_ACCESS_DENIED);
  EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, L"Software\\QzDel\\Parent\\Child"));
  EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\QzDel\\Nope"), ERROR_FILE_NOT_FOUND);
  // An empty path means the root itself, which cannot be deleted, while a null path is a wrong
  // argument. The two have different codes.
  EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, L""), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, nullptr), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(RegDeleteValueW(child, L"absent"), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegDeleteValueW(child, L"V"), ERROR_SUCCESS);
  EXPECT_EQ(RegQueryValueExW(child, L"v", nullptr, nullptr, nullptr, nullptr), ERROR_FILE_NOT_FOUND);

  EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, L"software\\qzdel\\parent\\child"), ERROR_SUCCESS);
  // A handle to a deleted key stays valid but reaches nothing.
  EXPECT_EQ(SetString(child, L"v", L"x"), ERROR_KEY_DELETED);
  EXPECT_EQ(RegQueryValueExW(child, L"v", nullptr, nullptr, nullptr, nullptr), ERROR_KEY_DELETED);
  HKEY sub = nullptr;
  // Creating below a deleted key must not bring that key back.
  EXPECT_EQ(Create(child, L"Sub", &sub), ERROR_KEY_DELETED);
  // The same call was denied above; with the child gone it now succeeds.
  EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\QzDel\\Parent"), ERROR_SUCCESS);
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, L"Software\\QzDel\\Parent"));
  EXPECT_EQ(reg_.Text().find("Parent"), std::string::npos);
}

TEST_F(Registry, QueriesReportSizesAsWindowsDoes) {
  KeyHolder k;
  ASSERT_EQ(Create(HKEY_CURRENT_USER, L"Software\\QzSize", &k), ERROR_SUCCESS);
  ASSERT_EQ(SetString(k, L"s", L"12345"), ERROR_SUCCESS);
  // Five characters and the terminator, which belongs to the stored data.
  const DWORD need = 6 * sizeof(wchar_t);
  DWORD type = 0, size = 0;
  EXPECT_EQ(RegQueryValueExW(k, L"s", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(size, need);
  EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
  wchar_t small[3];
  size = sizeof small;
  EXPECT_EQ(RegQueryValueExW(k, L"s", nullptr, nullptr, reinterpret_cast<BYTE*>(small), &size), ERROR_MORE_DATA);
  // Even when the buffer is too small, the size needed is reported, so the caller can try again
  // with enough room.
  EXPECT_EQ(size, need);
  EXPECT_EQ(RegQueryValueExW(k, L"s", nullptr, nullptr, reinterpret_cast<BYTE*>(small), nullptr),
            ERROR_INVALID_PARAMETER);
  // The reserved argument has to be null; a pointer to a zero is refused as well.
  DWORD reserved = 0;
  EXPECT_EQ(RegQueryValueExW(k, L"s", &reserved, nullptr, nullptr, &size), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(RegQueryValueExW(k, L"missing", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegQueryValueExW(k, nullptr, nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);  // no default

  wchar_t buf[8];
  size = 3 * sizeof(wchar_t);
  EXPECT_EQ(RegGetValueW(k, nullptr, L"s", RRF_RT_REG_SZ, nullptr, buf, &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, need);
  // Fills the buffer with a mark to show how far the call writes. Only three of the eight
  // characters are announced, so the fourth has to keep its mark.
  std::wmemset(buf, L'#', 8);
  size = 3 * sizeof(wchar_t);
  EXPECT_EQ(RegGetValueW(k, nullptr, L"s", RRF_RT_REG_SZ | RRF_ZEROONFAILURE, nullptr, buf, &size), ERROR_MORE_DATA);
  EXPECT_EQ(buf[0], L'\0');
  EXPECT_EQ(buf[2], L'\0');
  EXPECT_EQ(buf[3], L'#');  // only the buffer the caller gave
}

// One row of the table below: what is stored, with which flags it is asked for, and the answer
// expected. In rows that expect a failure the last two fields are not looked at.
struct GetCase {
  const char* what;
  DWORD type;
  std::vector<BYTE> stored;
  DWORD flags;
  LSTATUS status;
  // Can differ from the stored type: an expanded REG_EXPAND_SZ is reported as REG_SZ.
  DWORD typeOut;
  std::vector<BYTE> out;
};

TEST_F(Registry, GetValueRestrictsTypesExpandsAndTerminates) {
  // One variable is defined and the other is not. The undefined one must stay in the text as it
  // is, percent signs included.
  setenv("QZ_REG_TEST_VAR", "/opt/qz", 1);
  const std::vector<BYTE> four = Raw({1, 2, 3, 4}), eight = Raw({1, 2, 3, 4, 5, 6, 7, 8});
  const std::vector<BYTE> expand = Wide(L"%QZ_REG_TEST_VAR%\\x %UNDEFINED_QZ_VAR%");
  const std::vector<BYTE> expanded = Wide(L"/opt/qz\\x %UNDEFINED_QZ_VAR%");
  // The type filter applies to the result, so an expanded string passes as REG_SZ but not as
  // REG_MULTI_SZ. RRF_RT_DWORD and RRF_RT_QWORD also let binary data through if its length fits:
  // four bytes pass as a DWORD, three do not. Missing terminators are added, so a list ending in
  // one null comes back with two.
  const GetCase cases[] = {
      {"string", REG_SZ, Wide(L"abc"), RRF_RT_REG_SZ, ERROR_SUCCESS, REG_SZ, Wide(L"abc")},
      {"unterminated string", REG_SZ, Wide(L"abc", false), RRF_RT_REG_SZ, ERROR_SUCCESS, REG_SZ, Wide(L"abc")},
      {"odd byte count", REG_SZ, Raw({'a', 0, 0}), RRF_RT_REG_SZ, ERROR_SUCCESS, REG_SZ, Wide(L"a")},
      {"multi terminated once", REG_MULTI_SZ, Wide(std::wstring(L"a\0b", 3)), RRF_RT_REG_MULTI_SZ, ERROR_SUCCESS,
       REG_MULTI_SZ, Wide(std::wstring(L"a\0b\0", 4))},
      {"dword as string", REG_DWORD, four, RRF_RT_REG_SZ, ERROR_UNSUPPORTED_TYPE, 0, {}},
      {"dword", REG_DWORD, four, RRF_RT_DWORD, ERROR_SUCCESS, REG_DWORD, four},
      {"short dword", REG_DWORD, Raw({1, 2}), RRF_RT_REG_DWORD, ERROR_DATATYPE_MISMATCH, 0, {}},
      {"binary of four as dword", REG_BINARY, four, RRF_RT_DWORD, ERROR_SUCCESS, REG_BINARY, four},
      {"binary of three as dword", REG_BINARY, Raw({1, 2, 3}), RRF_RT_DWORD, ERROR_DATATYPE_MISMATCH, 0, {}},
      {"binary of eight as qword", REG_BINARY, eight, RRF_RT_QWORD, ERROR_SUCCESS, REG_BINARY, eight},
      {"qword", REG_QWORD, eight, RRF_RT_QWORD, ERROR_SUCCESS, REG_QWORD, eight},
      {"binary", REG_BINARY, Raw({9}), RRF_RT_REG_BINARY, ERROR_SUCCESS, REG_BINARY, Raw({9})},
      {"none", REG_NONE, {}, RRF_RT_REG_NONE, ERROR_SUCCESS, REG_NONE, {}},
      {"expanded", REG_EXPAND_SZ, expand, RRF_RT_REG_SZ, ERROR_SUCCESS, REG_SZ, expanded},
      {"expanded for any", REG_EXPAND_SZ, expand, RRF_RT_ANY, ERROR_SUCCESS, REG_SZ, expanded},
      {"not expanded", REG_EXPAND_SZ, expand, RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND, ERROR_SUCCESS, REG_EXPAND_SZ,
       expand},
      {"expand type without NOEXPAND", REG_EXPAND_SZ, expand, RRF_RT_REG_EXPAND_SZ, ERROR_INVALID_PARAMETER, 0, {}},
      {"expanded is no expand type", REG_EXPAND_SZ, expand, RRF_RT_REG_MULTI_SZ, ERROR_UNSUPPORTED_TYPE, 0, {}},
      {"no type flags", REG_SZ, Wide(L"abc"), 0, ERROR_INVALID_PARAMETER, 0, {}},
      {"unknown flags", REG_SZ, Wide(L"abc"), RRF_RT_ANY | 0x01000000, ERROR_INVALID_PARAMETER, 0, {}},
  };
  KeyHolder k;
  ASSERT_EQ(Create(HKEY_CURRENT_USER, L"Software\\QzGet", &k), ERROR_SUCCESS);
  for (const GetCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Each row overwrites the same value, so its type and its length change from row to row.
    ASSERT_EQ(Set(k, L"v", c.type, c.stored), ERROR_SUCCESS);
    BYTE buf[256];
    // The type starts as a number that no row uses, so an output that was never written cannot
    // pass by chance.
    DWORD size = sizeof buf, type = 0xFFFF;
    LSTATUS e = RegGetValueW(HKEY_CURRENT_USER, L"Software\\QzGet", L"v", c.flags, &type, buf, &size);
    EXPECT_EQ(e, c.status);
    if (e != ERROR_SUCCESS) continue;
    EXPECT_EQ(type, c.typeOut);
    EXPECT_EQ(std::vector<BYTE>(buf, buf + size), c.out);
    // Asking for the size alone gives the same size.
    DWORD sizeOnly = 0;
    EXPECT_EQ(RegGetValueW(k, nullptr, L"v", c.flags, nullptr, nullptr, &sizeOnly), ERROR_SUCCESS);
    // The size has to count added terminators and the expanded text, not merely the stored bytes.
    // This second query also goes through the open handle, while the first one went by path from
    // the root.
    EXPECT_EQ(sizeOnly, size);
  }
  DWORD size = 0;
  EXPECT_EQ(RegGetValueW(HKEY_CURRENT_USER, L"Software\\QzGet\\Nope", L"v", RRF_RT_ANY, nullptr, nullptr, &size),
            ERROR_FILE_NOT_FOUND);
  // Here &size serves only as some buffer that is not null. A buffer without a size is refused.
  EXPECT_EQ(RegGetValueW(k, nullptr, L"v", RRF_RT_ANY, nullptr, &size, nullptr), ERROR_INVALID_PARAMETER);
  // The environment belongs to the process, so the variable would otherwise reach the tests that
  // follow.
  unsetenv("QZ_REG_TEST_VAR");
}

TEST_F(Registry, EnumerationOrdersKeysByNameAndValuesByInsertion) {
  KeyHolder k;
  ASSERT_EQ(Create(HKEY_CURRENT_USER, L"Software\\QzEnum", &k), ERROR_SUCCESS);
  // Created in an order that is not alphabetical, so creation order and name order can be told
  // apart below.
  for (const wchar_t* sub : {L"gamma", L"Alpha", L"beta_longer_name"}) {
    KeyHolder s;
    ASSERT_EQ(Create(k, sub, &s), ERROR_SUCCESS);
  }
  // zeta goes in before alpha for the same reason: values must come back as they were added, not
  // sorted.
  ASSERT_EQ(SetString(k, L"zeta", L"1"), ERROR_SUCCESS);
  ASSERT_EQ(Set(k, L"alpha", REG_DWORD, Scalar<DWORD>(7)), ERROR_SUCCESS);

  std::vector<std::wstring> keys;
  wchar_t name[64];
  DWORD chars = 64;
  FILETIME written{};
  // The room in name is set back to 64 in each round, because the call replaces it with the length
  // found, as the first check inside confirms.
  for (DWORD i = 0; RegEnumKeyExW(k, i, name, &chars, nullptr, nullptr, nullptr, &written) == ERROR_SUCCESS;
       ++i, chars = 64) {
    EXPECT_EQ(chars, std::wcslen(name));
    keys.push_back(name);
  }
  EXPECT_EQ(keys, (std::vector<std::wstring>{L"Alpha", L"beta_longer_name", L"gamma"}));
  // FILETIME counts 100 ns steps from 1601, so the high half of a present-day time is never zero.
  // Zero would mean that the time was not filled in.
  EXPECT_NE(written.dwHighDateTime, 0u);
  // Position 1 is beta_longer_name, which needs 16 characters and a terminator.
  chars = 5;
  EXPECT_EQ(RegEnumKeyExW(k, 1, name, &chars, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
  chars = 64;
  EXPECT_EQ(RegEnumKeyExW(k, 3, name, &chars, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);

  DWORD type = 0, data = 0, size = sizeof data;
  chars = 64;
  ASSERT_EQ(RegEnumValueW(k, 1, name, &chars, nullptr, &type, reinterpret_cast<BYTE*>(&data), &size), ERROR_SUCCESS);
  EXPECT_STREQ(name, L"alpha");
  EXPECT_EQ(chars, 5u);
  EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
  EXPECT_EQ(data, 7u);
  chars = 64;
  // The text "1" of zeta takes two characters with its terminator. One byte is too little, and the
  // size needed is reported.
  size = 1;
  EXPECT_EQ(RegEnumValueW(k, 0, name, &chars, nullptr, &type, reinterpret_cast<BYTE*>(&data), &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, 2 * sizeof(wchar_t));
  // Four letters and a terminator do not fit in two characters, so it is the name that is too long
  // this time, not the data.
  chars = 2;
  EXPECT_EQ(RegEnumValueW(k, 0, name, &chars, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
  chars = 64;
  EXPECT_EQ(RegEnumValueW(k, 2, name, &chars, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
}

TEST_F(Registry, ClassesRootMergesUserOverMachine) {
  {
    // The four handles are closed with this block, so the merged view is read through newly opened
    // ones.
    KeyHolder m, ms, u, us;
    ASSERT_EQ(Create(HKEY_LOCAL_MACHINE, L"Software\\Classes\\QzMerged", &m), ERROR_SUCCESS);
    ASSERT_EQ(SetString(m, L"machine", L"m"), ERROR_SUCCESS);
    ASSERT_EQ(SetString(m, L"both", L"from machine"), ERROR_SUCCESS);
    ASSERT_EQ(Create(m, L"FromMachine", &ms), ERROR_SUCCESS);
    ASSERT_EQ(Create(HKEY_CURRENT_USER, L"Software\\Classes\\QzMerged", &u), ERROR_SUCCESS);
    ASSERT_EQ(SetString(u, L"both", L"from user"), ERROR_SUCCESS);
    ASSERT_EQ(Create(u, L"FromUser", &us), ERROR_SUCCESS);
  }
  KeyHolder c;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, L"QzMerged", 0, KEY_ALL_ACCESS, &c), ERROR_SUCCESS);
  // Both sides have this value and the user's wins. The next one exists only for the machine and
  // still shows through.
  EXPECT_EQ(QueryString(c, nullptr, L"both"), L"from user");
  EXPECT_EQ(QueryString(c, nullptr, L"machine"), L"m");
  std::vector<std::wstring> keys;
  wchar_t name[64];
  DWORD chars = 64;
  for (DWORD i = 0; RegEnumKeyExW(c, i, name, &chars, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
       ++i, chars = 64)
    keys.push_back(name);
  // Subkeys of both sides appear in one list, ordered by name.
  EXPECT_EQ(keys, (std::vector<std::wstring>{L"FromMachine", L"FromUser"}));

  // Writes go to the user's classes, even into a key only the machine has.
  ASSERT_EQ(SetString(c, L"written", L"w"), ERROR_SUCCESS);
  EXPECT_EQ(QueryString(HKEY_CURRENT_USER, L"Software\\Classes\\QzMerged", L"written"), L"w");
  KeyHolder onlyMachine;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, L"QzMerged\\FromMachine", 0, KEY_ALL_ACCESS, &onlyMachine),
            ERROR_SUCCESS);
  ASSERT_EQ(SetString(onlyMachine, L"x", L"y"), ERROR_SUCCESS);
  // The key existed only on the machine's side when it was opened. Writing through it makes the
  // user's own copy of the key, and the machine's stays without the value.
  EXPECT_EQ(QueryString(HKEY_CURRENT_USER, L"Software\\Classes\\QzMerged\\FromMachine", L"x"), L"y");
  EXPECT_EQ(QueryString(HKEY_LOCAL_MACHINE, L"Software\\Classes\\QzMerged\\FromMachine", L"x"), L"<missing>");
  KeyHolder created;
  ASSERT_EQ(Create(HKEY_CLASSES_ROOT, L"QzBrandNew", &created), ERROR_SUCCESS);
  EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, L"Software\\Classes\\QzBrandNew"));
  EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, L"Software\\Classes\\QzBrandNew"));

  // Deleting takes the user's key first; the machine's shows through afterwards.
  ASSERT_EQ(RegDeleteKeyW(HKEY_CLASSES_ROOT, L"QzMerged\\FromMachine"), ERROR_SUCCESS);
  EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, L"Software\\Classes\\QzMerged\\FromMachine"));
  // x was stored only in the user's copy, so it has gone with that copy even though the machine's
  // key remains.
  EXPECT_EQ(QueryString(HKEY_CLASSES_ROOT, L"QzMerged\\FromMachine", L"x"), L"<missing>");
}

TEST_F(Registry, HandlesCarryTheirAccessRights) {
  {
    KeyHolder k;
    ASSERT_EQ(Create(HKEY_CURRENT_USER, L"Software\\QzAccess", &k), ERROR_SUCCESS);
    ASSERT_EQ(SetString(k, L"v", L"x"), ERROR_SUCCESS);
  }
  // Three handles to one key with different rights. What a call may do depends on how its handle
  // was opened, not on the key.
  KeyHolder r, w, q;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\QzAccess", 0, KEY_READ, &r), ERROR_SUCCESS);
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\QzAccess", 0, KEY_WRITE, &w), ERROR_SUCCESS);
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\QzAccess", 0, KEY_QUERY_VALUE, &q), ERROR_SUCCESS);
  HKEY sub = nullptr;
  EXPECT_EQ(SetString(r, L"v", L"y"), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegDeleteValueW(r, L"v"), ERROR_ACCESS_DENIED);
  EXPECT_EQ(Create(r, L"Sub", &sub), ERROR_ACCESS_DENIED);
  // The right to write does not include the right to read.
  EXPECT_EQ(RegQueryValueExW(w, L"v", nullptr, nullptr, nullptr, nullptr), ERROR_ACCESS_DENIED);
  wchar_t name[8];
  DWORD chars = 8;
  // Querying values and listing subkeys are separate rights, and q has only the first.
  EXPECT_EQ(RegEnumKeyExW(q, 0, name, &chars, nullptr, nullptr, nullptr, nullptr), ERROR_ACCESS_DENIED);
  // The refused write and delete have left the value as it was.
  EXPECT_EQ(QueryString(r, nullptr, L"v"), L"x");
  ASSERT_EQ(Create(w, L"Sub", &sub), ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(sub), ERROR_SUCCESS);
}

TEST_F(Registry, BadArgumentsGetWindowsCodes) {
  KeyHolder k;
  ASSERT_EQ(Create(HKEY_CURRENT_USER, L"Software\\QzBad", &k), ERROR_SUCCESS);
  HKEY out = nullptr;
  // A made-up number that came from no open call.
  HKEY garbage = reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x12345678));
  wchar_t name[8];
  DWORD chars = 8, size = 4;
  BYTE data[4] = {};
  // The calls run while the array is being filled, in the order written, so the results are
  // already there when the loop compares them. They share out, which lets one check afterwards
  // cover them together.
  struct {
    const char* what;
    LSTATUS got, want;
  } cases[] = {
      {"open on garbage", RegOpenKeyExW(garbage, L"x", 0, KEY_READ, &out), ERROR_INVALID_HANDLE},
      {"open on null", RegOpenKeyExW(nullptr, L"x", 0, KEY_READ, &out), ERROR_INVALID_HANDLE},
      {"open without out", RegOpenKeyExW(HKEY_CURRENT_USER, L"Software", 0, KEY_READ, nullptr), ERROR_INVALID_PARAMETER},
      {"open bad options", RegOpenKeyExW(HKEY_CURRENT_USER, L"Software", 0x40, KEY_READ, &out), ERROR_INVALID_PARAMETER},
      {"open missing", RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\QzBad\\Nope", 0, KEY_READ, &out),
       ERROR_FILE_NOT_FOUND},
      {"empty name inside", RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\\\QzBad", 0, KEY_READ, &out),
       ERROR_BAD_PATHNAME},
      {"leading separator", RegCreateKeyExW(HKEY_CURRENT_USER, L"\\QzBad", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &out,
                                            nullptr),
       ERROR_BAD_PATHNAME},
      {"create without name", RegCreateKeyExW(HKEY_CURRENT_USER, nullptr, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &out,
                                              nullptr),
       ERROR_INVALID_PARAMETER},
      {"create volatile", RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\QzVolatile", 0, nullptr, REG_OPTION_VOLATILE,
                                          KEY_ALL_ACCESS, nullptr, &out, nullptr),
       ERROR_NOT_SUPPORTED},
      {"line break in a key name", RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Qz\nBad", 0, nullptr, 0,
                                                   KEY_ALL_ACCESS, nullptr, &out, nullptr),
       ERROR_INVALID_PARAMETER},
      {"set null data", RegSetValueExW(k, L"v", 0, REG_BINARY, nullptr, 4), ERROR_NOACCESS},
      {"set on garbage", RegSetValueExW(garbage, L"v", 0, REG_BINARY, data, 4), ERROR_INVALID_HANDLE},
      {"query on garbage", RegQueryValueExW(garbage, L"v", nullptr, nullptr, data, &size), ERROR_INVALID_HANDLE},
      {"enum key without name", RegEnumKeyExW(k, 0, nullptr, &chars, nullptr, nullptr, nullptr, nullptr),
       ERROR_INVALID_PARAMETER},
      {"enum key without length", RegEnumKeyExW(k, 0, name, nullptr, nullptr, nullptr, nullptr, nullptr),
       ERROR_INVALID_PARAMETER},
      {"enum value without length", RegEnumValueW(k, 0, name, nullptr, nullptr, nullptr, nullptr, nullptr),
       ERROR_INVALID_PARAMETER},
      {"enum value data without size", RegEnumValueW(k, 0, name, &chars, nullptr, nullptr, data, nullptr),
       ERROR_INVALID_PARAMETER},
      {"delete value on garbage", RegDeleteValueW(garbage, L"v"), ERROR_INVALID_HANDLE},
      {"delete key on garbage", RegDeleteKeyW(garbage, L"v"), ERROR_INVALID_HANDLE},
      {"old set of other type", RegSetValueW(k, L"x", REG_DWORD, L"1", 0), ERROR_INVALID_PARAMETER},
      {"close garbage", RegCloseKey(garbage), ERROR_INVALID_HANDLE},
      {"close root", RegCloseKey(HKEY_LOCAL_MACHINE), ERROR_SUCCESS},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
  // None of the failed opens and creates may leave a handle behind.
  EXPECT_EQ(out, nullptr);
  HKEY closed = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\QzBad", 0, KEY_READ, &closed), ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(closed), ERROR_SUCCESS);
  // The variable still holds the old number. No key is opened in between, so that number cannot
  // have been given out again.
  EXPECT_EQ(RegCloseKey(closed), ERROR_INVALID_HANDLE);
  EXPECT_EQ(RegQueryValueExW(closed, L"v", nullptr, nullptr, nullptr, &size), ERROR_INVALID_HANDLE);
}

// The place of the file is looked up anew as calls are made, so changing the environment in a
// running process switches to another registry.
TEST_F(Registry, LocationFollowsTheEnvironment) {
  KeyHolder k;
  ASSERT_EQ(Create(HKEY_CURRENT_USER, L"Software\\QzWhere", &k), ERROR_SUCCESS);
  ASSERT_EQ(SetString(k, L"in", L"first"), ERROR_SUCCESS);
  EXPECT_TRUE(std::filesystem::exists(reg_.file()));

  // These folders do not exist yet; the first write has to make them.
  const std::string second = reg_.dir() + "/nested/folder/second.reg";
  setenv("TALMARIS_REGISTRY_FILE", second.c_str(), 1);
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, L"Software\\QzWhere"));
  ASSERT_EQ(SetString(HKEY_CURRENT_USER, L"v", L"second"), ERROR_SUCCESS);
  EXPECT_TRUE(std::filesystem::exists(second));

  // Without the variable: the XDG folder, else ~/.config.
  const char* home = std::getenv("HOME");
  // Copied at once, because the pointer from getenv may no longer be valid after setenv changes
  // the variable.
  const std::string oldHome = home ? home : "";
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  const std::string oldXdg = xdg ? xdg : "";
  unsetenv("TALMARIS_REGISTRY_FILE");
  setenv("XDG_CONFIG_HOME", (reg_.dir() + "/xdg").c_str(), 1);
  ASSERT_EQ(SetString(HKEY_CURRENT_USER, L"v", L"xdg"), ERROR_SUCCESS);
  EXPECT_TRUE(std::filesystem::exists(reg_.dir() + "/xdg/talmaris/registry.reg"));
  unsetenv("XDG_CONFIG_HOME");
  // Points the home folder into the temporary one, so the fallback path is tried without touching
  // the real settings.
  setenv("HOME", (reg_.dir() + "/home").c_str(), 1);
  ASSERT_EQ(SetString(HKEY_CURRENT_USER, L"v", L"home"), ERROR_SUCCESS);
  EXPECT_TRUE(std::filesystem::exists(reg_.dir() + "/home/.config/talmaris/registry.reg"));
  setenv("HOME", oldHome.c_str(), 1);
  // If the variable was not set before, it is already gone and needs nothing more.
  if (xdg) setenv("XDG_CONFIG_HOME", oldXdg.c_str(), 1);

  setenv("TALMARIS_REGISTRY_FILE", reg_.file().c_str(), 1);
  // The handle was opened before the switches and now reads from the first file again.
  EXPECT_EQ(QueryString(k, nullptr, L"in"), L"first");
  // v was written three times, each time to another file, and none of it may have reached this
  // one.
  EXPECT_EQ(QueryString(HKEY_CURRENT_USER, nullptr, L"v"), L"<missing>");
}

TEST_F(Registry, FaultPointsFailExactlyTheNextCalls) {
  KeyHolder k;
  ASSERT_EQ(Create(HKEY_CURRENT_USER, L"Software\\QzFault", &k), ERROR_SUCCESS);
  // Arms the fault for two calls: a and b fail with the given code, and c goes through.
  QzControl::FailNext("RegSetValueExW", 2, ERROR_WRITE_FAULT);
  EXPECT_EQ(SetString(k, L"a", L"1"), ERROR_WRITE_FAULT);
  EXPECT_EQ(SetString(k, L"b", L"2"), ERROR_WRITE_FAULT);
  EXPECT_EQ(SetString(k, L"c", L"3"), ERROR_SUCCESS);
  // A call that fails this way must not have stored anything.
  EXPECT_EQ(QueryString(k, nullptr, L"a"), L"<missing>");
  EXPECT_EQ(QueryString(k, nullptr, L"c"), L"3");

  QzControl::FailNext("RegCreateKeyExW", 1, ERROR_ACCESS_DENIED);
  HKEY sub = nullptr;
  EXPECT_EQ(Create(k, L"Sub", &sub), ERROR_ACCESS_DENIED);
  // The check opens keys and does not create them, so the fault for creating cannot disturb it.
  EXPECT_FALSE(KeyExists(k, L"Sub"));
  ASSERT_EQ(Create(k, L"Sub", &sub), ERROR_SUCCESS);
  RegCloseKey(sub);
  QzControl::FailNext("RegDeleteKeyW", 1, ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegDeleteKeyW(k, L"Sub"), ERROR_ACCESS_DENIED);
  EXPECT_TRUE(KeyExists(k, L"Sub"));
  QzControl::FailNext("RegOpenKeyExW", 1, ERROR_FILE_NOT_FOUND);
  // KeyExists opens the key, so the armed fault makes an existing key look absent once. The next
  // call finds it again.
  EXPECT_FALSE(KeyExists(k, L"Sub"));
  EXPECT_TRUE(KeyExists(k, L"Sub"));
}

// A batch writes the file once, at the end of the outermost batch; this process reads its changes
// at once, another process sees all of them or none, and writes made before it are kept.
TEST_F(Registry, ABatchWritesTheFileOnceWhenItEnds) {
  KeyHolder k;
  ASSERT_EQ(Create(HKEY_CURRENT_USER, L"Software\\QzBatch", &k), ERROR_SUCCESS);
  // The child writes after the parent has already used the registry, so a batch that started from
  // the parent's older copy would lose this value.
  ASSERT_EQ(InChild([] {
              HKEY c = nullptr;
              if (Create(HKEY_CURRENT_USER, L"Software\\QzBatch", &c) != ERROR_SUCCESS) return 1;
              return SetString(c, L"Before", L"child") == ERROR_SUCCESS ? 0 : 2;
            }),
            0);
  {
    QzRegistryBatch outer;
    ASSERT_EQ(SetString(k, L"One", L"1"), ERROR_SUCCESS);
    {
      QzRegistryBatch inner;
      HKEY sub = nullptr;
      ASSERT_EQ(Create(k, L"Sub", &sub), ERROR_SUCCESS);
      ASSERT_EQ(SetString(sub, L"Two", L"2"), ERROR_SUCCESS);
      RegCloseKey(sub);
      // The inner commit succeeds but may not write yet, which the look at the file below
      // confirms.
      EXPECT_EQ(inner.Commit(), ERROR_SUCCESS);
    }
    EXPECT_EQ(QueryString(k, nullptr, L"One"), L"1");
    EXPECT_EQ(QueryString(k, L"Sub", L"Two"), L"2");
    EXPECT_EQ(QueryString(k, nullptr, L"Before"), L"child");
    // Reads the file itself and not through the registry calls, since those already show the
    // pending changes to this process.
    const std::string during = reg_.Text();
    EXPECT_EQ(during.find("\"One\""), std::string::npos) << during;
    EXPECT_EQ(during.find("QzBatch\\Sub"), std::string::npos) << during;
    EXPECT_EQ(outer.Commit(), ERROR_SUCCESS);
    EXPECT_EQ(outer.Commit(), ERROR_SUCCESS);  // once committed, nothing more
  }
  // A new process has only the file to go by, so it shows what the outer commit really wrote.
  EXPECT_EQ(InChild([] {
              return QueryString(HKEY_CURRENT_USER, L"Software\\QzBatch", L"One") == L"1" &&
                             QueryString(HKEY_CURRENT_USER, L"Software\\QzBatch\\Sub", L"Two") == L"2" &&
                             QueryString(HKEY_CURRENT_USER, L"Software\\QzBatch", L"Before") == L"child"
                         ? 0
                         : 1;
            }),
            0);
  // After the batch every change writes again at once.
  ASSERT_EQ(SetString(k, L"After", L"3"), ERROR_SUCCESS);
  EXPECT_NE(reg_.Text().find("\"After\"=\"3\""), std::string::npos);
}

// A batch whose write fails answers the failure and leaves the file as it was; what it changed is
// gone from this process too, which reads the file again.
TEST_F(Registry, ABatchThatCannotWriteKeepsTheFile) {
  KeyHolder k;
  ASSERT_EQ(Create(HKEY_CURRENT_USER, L"Software\\QzBatch", &k), ERROR_SUCCESS);
  ASSERT_EQ(SetString(k, L"Kept", L"old"), ERROR_SUCCESS);
  const std::string before = reg_.Text();
  {
    QzRegistryBatch batch;
    // One change to an existing value and one new value, so that both kinds have to be undone.
    ASSERT_EQ(SetString(k, L"Kept", L"new"), ERROR_SUCCESS);
    ASSERT_EQ(SetString(k, L"Added", L"x"), ERROR_SUCCESS);
    // Makes the next write of the file fail. The test asks only that Commit reports some failure,
    // not which one.
    QzControl::FailNext("registry.File.Write", 1, 0);
    EXPECT_NE(batch.Commit(), ERROR_SUCCESS);
  }
  EXPECT_EQ(reg_.Text(), before);
  EXPECT_EQ(QueryString(k, nullptr, L"Kept"), L"old");
  EXPECT_EQ(QueryString(k, nullptr, L"Added"), L"<missing>");
  // A batch with nothing to write writes nothing.
  {
    QzRegistryBatch batch;
    // Stores the text that is already there, so there is nothing to write. The armed fault would
    // turn any write into an error, and therefore the success of Commit proves that none was
    // tried.
    ASSERT_EQ(SetString(k, L"Kept", L"old"), ERROR_SUCCESS);
    QzControl::FailNext("registry.File.Write", 1, 0);
    EXPECT_EQ(batch.Commit(), ERROR_SUCCESS);
  }
  // Nothing has used up the last fault. Setting its count to 0 takes it back, as it would
  // otherwise hit the first write of a later test.
  QzControl::FailNext("registry.File.Write", 0, 0);
}

TEST_F(Registry, WritesAreLogged) {
  // The log is kept outside the fixture, so entries from earlier work have to go first.
  QzControl::ClearLog("registry");
  KeyHolder k;
  ASSERT_EQ(Create(HKEY_CURRENT_USER, L"Software\\QzLog", &k), ERROR_SUCCESS);
  ASSERT_EQ(SetString(k, L"Name", L"v"), ERROR_SUCCESS);
  ASSERT_EQ(SetString(k, nullptr, L"d"), ERROR_SUCCESS);
  // A write below HKEY_CLASSES_ROOT is logged under the user's classes, where it really lands.
  ASSERT_EQ(SetString(HKEY_CLASSES_ROOT, L"x", L"c"), ERROR_SUCCESS);
  ASSERT_EQ(RegDeleteValueW(k, L"Name"), ERROR_SUCCESS);
  ASSERT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\QzLog"), ERROR_SUCCESS);
  // The whole list is compared, so order and number count too: six calls give six entries. The
  // null name appears as @, like the default value in the file.
  EXPECT_EQ(QzControl::LogEntries("registry"),
            (std::vector<std::string>{"create HKEY_CURRENT_USER\\Software\\QzLog",
                                      "set HKEY_CURRENT_USER\\Software\\QzLog \"Name\"",
                                      "set HKEY_CURRENT_USER\\Software\\QzLog @",
                                      "set HKEY_CURRENT_USER\\Software\\Classes \"x\"",
                                      "delete-value HKEY_CURRENT_USER\\Software\\QzLog \"Name\"",
                                      "delete-key HKEY_CURRENT_USER\\Software\\QzLog"}));
}

}  // namespace

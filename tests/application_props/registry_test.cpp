// The Application's registry entries over the persisted registry: every value type round-trips,
// a second process reads what the first wrote, and hostile names and data touch no other key.
#include <gtest/gtest.h>

#include <atlcomcli.h>
#include <oleauto.h>
#include <winreg.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <fstream>
#include <string>
#include <vector>

#include "props_support.h"
#include "qztest_hygiene.h"

#if !defined(_WIN32)
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

using QzPropsTest::ApplicationFixture;

// Every helper below falls back to this key. The registry outlives each test, so a test that
// writes here needs value names of its own; one test expects that "Nul" was never stored under it.
constexpr const wchar_t* kKey = L"Software\\Talmaris\\PropsTest";
const HRESULT kNotFound = HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);

// Copies the bytes into a zero-based, one-dimensional array and returns a variant that owns it. An
// empty vector gives an array of no elements and skips the copy.
ATL::CComVariant Bytes(std::vector<BYTE> bytes) {
  SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(bytes.size()));
  void* data = nullptr;
  SafeArrayAccessData(array, &data);
  if (!bytes.empty()) std::memcpy(data, bytes.data(), bytes.size());
  SafeArrayUnaccessData(array);
  VARIANT v;
  v.vt = VT_ARRAY | VT_UI1;
  v.parray = array;
  ATL::CComVariant owned;
  // Attach moves the raw VARIANT's contents without copying the array, so the returned variant is
  // the one owner and the array is destroyed once.
  owned.Attach(&v);
  return owned;
}

// Builds a list of strings, the counterpart of Bytes for VT_BSTR elements, with the same hand-over
// of ownership at the end.
ATL::CComVariant Texts(const std::vector<std::wstring>& texts) {
  SAFEARRAY* array = SafeArrayCreateVector(VT_BSTR, 0, static_cast<ULONG>(texts.size()));
  for (LONG i = 0; i < static_cast<LONG>(texts.size()); ++i) {
    // The explicit length keeps whatever characters the text holds and turns an empty text into a
    // real zero-length BSTR. SafeArrayPutElement stores its own copy, so the local one has to be
    // freed on each pass.
    BSTR b = SysAllocStringLen(texts[i].data(), static_cast<UINT>(texts[i].size()));
    SafeArrayPutElement(array, &i, b);
    SysFreeString(b);
  }
  VARIANT v;
  v.vt = VT_ARRAY | VT_BSTR;
  v.parray = array;
  ATL::CComVariant owned;
  owned.Attach(&v);
  return owned;
}

// One value of each type, as written and as read back.
struct TypeRow {
  const wchar_t* name;
  ATL::CComVariant written;
  ATL::CComVariant read;
};

// The two columns differ where the registry has no matching type: short, unsigned and bool all
// come back as VT_I4. Thus true is read as 1, not as VARIANT_TRUE's -1. The rows are rebuilt on
// each call, which lets the child process know what to expect without being told.
std::vector<TypeRow> TypeRows() {
  ATL::CComVariant i2(static_cast<short>(-2));
  ATL::CComVariant i8;
  i8.vt = VT_I8;
  // Needs more than 32 bits: a path that cut it to a DWORD would give back 0x23456789 and fail the
  // comparison.
  i8.llVal = 0x123456789ALL;
  ATL::CComVariant ui4;
  ui4.vt = VT_UI4;
  // 4294967280 lies above the LONG range; the same 32 bits read back as a signed value are -16.
  ui4.ulVal = 0xFFFFFFF0u;
  return {
      {L"Text", ATL::CComVariant(L"line one\nline \"two\" [x] \\end"), ATL::CComVariant(L"line one\nline \"two\" [x] \\end")},
      {L"Empty text", ATL::CComVariant(L""), ATL::CComVariant(L"")},
      {L"Short", i2, ATL::CComVariant(static_cast<LONG>(-2))},
      {L"Long", ATL::CComVariant(static_cast<LONG>(42)), ATL::CComVariant(static_cast<LONG>(42))},
      {L"Unsigned", ui4, ATL::CComVariant(static_cast<LONG>(0xFFFFFFF0u))},
      {L"Bool", ATL::CComVariant(true), ATL::CComVariant(static_cast<LONG>(1))},
      {L"Big", i8, i8},
      {L"Blob", Bytes({0, 1, 0xFF, 0x0A}), Bytes({0, 1, 0xFF, 0x0A})},
      {L"List", Texts({L"one", L"t\"w]o", L"th\\ree"}), Texts({L"one", L"t\"w]o", L"th\\ree"})},
  };
}

// Compares type before content, so a short -2 never equals a LONG -2. Types without a branch here
// count as different even when their values match, so a new kind of row in TypeRows needs a branch
// too.
bool SameValue(const VARIANT& a, const VARIANT& b) {
  if (a.vt != b.vt) return false;
  // A null BSTR and an empty one both stand for empty text and compare equal.
  if (a.vt == VT_BSTR) return std::wstring(a.bstrVal ? a.bstrVal : L"") == std::wstring(b.bstrVal ? b.bstrVal : L"");
  if (a.vt == VT_I4) return a.lVal == b.lVal;
  if (a.vt == VT_I8) return a.llVal == b.llVal;
  if (a.vt & VT_ARRAY) {
    LONG ua = 0, ub = 0;
    // Only the upper bounds are compared, which is enough for the zero-based vectors used here. An
    // empty array has the upper bound -1, so the loop does not run and two empty arrays are equal.
    SafeArrayGetUBound(a.parray, 1, &ua);
    SafeArrayGetUBound(b.parray, 1, &ub);
    if (ua != ub) return false;
    for (LONG i = 0; i <= ua; ++i) {
      if (a.vt == (VT_ARRAY | VT_UI1)) {
        BYTE x = 0, y = 0;
        SafeArrayGetElement(a.parray, &i, &x);
        SafeArrayGetElement(b.parray, &i, &y);
        if (x != y) return false;
      } else {
        // SafeArrayGetElement hands out a copy of each BSTR that the caller must free, so the
        // result is taken first and both copies are freed before the early return.
        BSTR x = nullptr, y = nullptr;
        SafeArrayGetElement(a.parray, &i, &x);
        SafeArrayGetElement(b.parray, &i, &y);
        const bool same = std::wstring(x) == std::wstring(y);
        SysFreeString(x);
        SysFreeString(y);
        if (!same) return false;
      }
    }
    return true;
  }
  return false;
}

class RegistryEntries : public ApplicationFixture {
 protected:
  // Hands back the raw HRESULT instead of asserting, so that the same helper serves both the
  // writes that must succeed and those that must be refused.
  HRESULT Set(const wchar_t* name, const VARIANT& value, bool create = true, const wchar_t* key = kKey) {
    return App()._SetRegistryEntry(ATL::CComBSTR(key), ATL::CComBSTR(name), value, kCurrentUserRegistryHive,
                                   create ? VARIANT_TRUE : VARIANT_FALSE);
  }
  HRESULT Get(const wchar_t* name, VARIANT* value, const wchar_t* key = kKey) {
    return App().get__RegistryEntry(ATL::CComBSTR(key), ATL::CComBSTR(name), kCurrentUserRegistryHive, value);
  }
  HRESULT Exists(const wchar_t* name, VARIANT_BOOL* exists, const wchar_t* key = kKey) {
    return App().get__IsRegistryEntry(ATL::CComBSTR(key), ATL::CComBSTR(name), kCurrentUserRegistryHive, exists);
  }
};

// The lines of one key's section in the registry file.
std::vector<std::string> Section(const std::string& header) {
  std::ifstream in(QzTest::TemporaryRegistryPath());
  std::vector<std::string> lines;
  std::string line;
  bool inside = false;
  while (std::getline(in, line)) {
    // Each line that begins with a bracket decides anew whether the wanted section is open. The
    // header line itself passes this test and is returned as the first element.
    if (!line.empty() && line[0] == '[') inside = line == header;
    if (inside && !line.empty()) lines.push_back(line);
  }
  return lines;
}

}  // namespace

TEST_F(RegistryEntries, EveryValueTypeRoundTrips) {
  for (const TypeRow& row : TypeRows()) {
    SCOPED_TRACE(QzPropsTest::Narrow(row.name));
    ASSERT_EQ(S_OK, Set(row.name, row.written));
    ATL::CComVariant back;
    ASSERT_EQ(S_OK, Get(row.name, &back));
    EXPECT_TRUE(SameValue(row.read, back)) << "type " << back.vt;
  }
}

#if !defined(_WIN32)
// Reads what EveryValueTypeIsReadByASecondProcess wrote; runs only as that test's child.
TEST_F(RegistryEntries, SecondProcessReader) {
  // The variable is set only in the forked child, so an ordinary run of the whole suite skips this
  // test instead of depending on values another test may not have written yet.
  if (!std::getenv("QZ_PROPS_REGISTRY_READER")) GTEST_SKIP() << "runs as a child process only";
  for (const TypeRow& row : TypeRows()) {
    SCOPED_TRACE(QzPropsTest::Narrow(row.name));
    ATL::CComVariant back;
    ASSERT_EQ(S_OK, Get(row.name, &back));
    EXPECT_TRUE(SameValue(row.read, back));
  }
}

// All rows are written before the fork. The exec then replaces the child's memory, so nothing the
// parent holds in memory can answer the reads; the values must come from what was persisted.
TEST_F(RegistryEntries, EveryValueTypeIsReadByASecondProcess) {
  for (const TypeRow& row : TypeRows()) ASSERT_EQ(S_OK, Set(row.name, row.written));
  const pid_t child = fork();
  ASSERT_NE(-1, child);
  if (child == 0) {
    setenv("QZ_PROPS_REGISTRY_READER", "1", 1);
    execl("/proc/self/exe", "application_props_tests", "--gtest_filter=RegistryEntries.SecondProcessReader",
          static_cast<char*>(nullptr));
    // Reached only when execl fails. _exit leaves at once, without running the exit handlers or
    // the fixture's TearDown in the copied process, and 127 makes the parent's status check fail.
    _exit(127);
  }
  int status = 0;
  ASSERT_EQ(child, waitpid(child, &status, 0));
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(0, WEXITSTATUS(status));
}
#endif

TEST_F(RegistryEntries, DeleteThenTheEntryIsGone) {
  ASSERT_EQ(S_OK, Set(L"Doomed", ATL::CComVariant(L"x")));
  VARIANT_BOOL exists = VARIANT_FALSE;
  ASSERT_EQ(S_OK, Exists(L"Doomed", &exists));
  EXPECT_EQ(VARIANT_TRUE, exists);
  ASSERT_EQ(S_OK, App()._DeleteRegistryEntry(ATL::CComBSTR(kKey), ATL::CComBSTR(L"Doomed"), kCurrentUserRegistryHive));
  ASSERT_EQ(S_OK, Exists(L"Doomed", &exists));
  EXPECT_EQ(VARIANT_FALSE, exists);
  // The failed read must leave the variant empty, and a second delete must report the missing
  // entry instead of succeeding quietly.
  ATL::CComVariant back;
  EXPECT_EQ(kNotFound, Get(L"Doomed", &back));
  EXPECT_EQ(VT_EMPTY, back.vt);
  EXPECT_EQ(kNotFound,
            App()._DeleteRegistryEntry(ATL::CComBSTR(kKey), ATL::CComBSTR(L"Doomed"), kCurrentUserRegistryHive));
}

TEST_F(RegistryEntries, AMissingKeyIsMadeOnlyWhenAsked) {
  const wchar_t* missing = L"Software\\Talmaris\\PropsMissing\\Deep";
  // The process's registry outlives each test: start without the key.
  RegDeleteKeyW(HKEY_CURRENT_USER, missing);
  // The parent goes second because RegDeleteKeyW does not delete a key that still has subkeys.
  // Both results are ignored, since the keys may not be there.
  RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\Talmaris\\PropsMissing");
  EXPECT_EQ(kNotFound, Set(L"Value", ATL::CComVariant(1L), false, missing));
  // Starts at the opposite of the expected answer, so a call that wrote nothing would be noticed.
  VARIANT_BOOL exists = VARIANT_TRUE;
  ASSERT_EQ(S_OK, Exists(L"Value", &exists, missing));  // a missing key: false, not a failure
  EXPECT_EQ(VARIANT_FALSE, exists);
  ASSERT_EQ(S_OK, Set(L"Value", ATL::CComVariant(1L), true, missing));
  ASSERT_EQ(S_OK, Exists(L"Value", &exists, missing));
  EXPECT_EQ(VARIANT_TRUE, exists);
  // The key now exists, so the flag no longer matters.
  EXPECT_EQ(S_OK, Set(L"Other", ATL::CComVariant(2L), false, missing));
}

TEST_F(RegistryEntries, HostileNamesAndDataLeaveEveryOtherKeyAsItWas) {
  const wchar_t* other = L"Software\\Talmaris\\PropsOther";
  ASSERT_EQ(S_OK, Set(L"Kept", ATL::CComVariant(L"kept value"), true, other));
  ASSERT_EQ(S_OK, Set(L"Count", ATL::CComVariant(7L), true, other));
  const std::string header = "[HKEY_CURRENT_USER\\Software\\Talmaris\\PropsOther]";
  const std::vector<std::string> before = Section(header);
  // The header plus the two values. Without this check a section that was not found would be empty
  // both before and after, and the final comparison would prove nothing.
  ASSERT_EQ(3u, before.size());

  struct Hostile {
    const wchar_t* key;
    const wchar_t* name;
    const wchar_t* data;
  };
  // Names, data and keys imitate the file's own syntax: brackets, quotes, line breaks and
  // backslashes. The second case would, if written unescaped, open the other key's section and
  // replace "Kept" there; the fourth aims at "Count" through the data.
  const Hostile cases[] = {
      {kKey, L"new\nline", L"a\nb"},
      {kKey, L"]\n[HKEY_CURRENT_USER\\Software\\Talmaris\\PropsOther]", L"\"Kept\"=\"overwritten\""},
      {kKey, L"quote\"name", L"back\\slash\\"},
      {L"Software\\Talmaris\\Props]Key", L"x", L"]\n\"Count\"=dword:00000000"},
      {L"Software\\Talmaris\\Props\"Quoted", L"\\", L"\r\n\t"},
  };
  for (const Hostile& h : cases) {
    SCOPED_TRACE(QzPropsTest::Narrow(h.name));
    ASSERT_EQ(S_OK, Set(h.name, ATL::CComVariant(h.data), true, h.key));
    ATL::CComVariant back;
    ASSERT_EQ(S_OK, Get(h.name, &back, h.key));
    ASSERT_EQ(VT_BSTR, back.vt);
    EXPECT_EQ(std::wstring(h.data), std::wstring(back.bstrVal));
  }
  EXPECT_EQ(before, Section(header));
  ATL::CComVariant kept;
  ASSERT_EQ(S_OK, Get(L"Kept", &kept, other));
  EXPECT_STREQ(L"kept value", kept.bstrVal);
}

TEST_F(RegistryEntries, WhatTheRegistryCouldNotGiveBackIsRefused) {
  BSTR embedded = SysAllocStringLen(L"a\0b", 3);
  ATL::CComVariant withNul;
  withNul.vt = VT_BSTR;
  // The variant takes over the string and frees it at the end of the test. The raw pointer is used
  // again as a name below, so it stays valid while the cases run.
  withNul.bstrVal = embedded;
  struct Case {
    const char* label;
    HRESULT expected;
    std::function<HRESULT()> call;
  };
  // The empty list element is refused because a multi-string value ends at its first empty string:
  // "a", "", "b" would come back as "a" alone.
  const Case cases[] = {
      {"embedded NUL in data", E_INVALIDARG, [&] { return Set(L"Nul", withNul); }},
      {"embedded NUL in a name", E_INVALIDARG, [&] { return App()._SetRegistryEntry(ATL::CComBSTR(kKey), embedded,
                                                                                   ATL::CComVariant(1L),
                                                                                   kCurrentUserRegistryHive, VARIANT_TRUE); }},
      {"empty list element", E_INVALIDARG, [&] { return Set(L"List", Texts({L"a", L"", L"b"})); }},
      {"a date", DISP_E_TYPEMISMATCH, [&] {
         ATL::CComVariant date;
         date.vt = VT_DATE;
         date.date = 1.5;
         return Set(L"Date", date);
       }},
      {"an object", DISP_E_TYPEMISMATCH, [&] { return Set(L"Object", ATL::CComVariant(static_cast<IDispatch*>(server_))); }},
      {"an unknown hive", E_INVALIDARG, [&] {
         return App()._SetRegistryEntry(ATL::CComBSTR(kKey), ATL::CComBSTR(L"x"), ATL::CComVariant(1L),
                                        static_cast<_RegistryHiveTypeEnum>(7), VARIANT_TRUE);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(c.expected, c.call());
  }
  // The refusal has to happen before anything is stored, so no shortened "Nul" entry may be left
  // behind.
  VARIANT_BOOL exists = VARIANT_TRUE;
  ASSERT_EQ(S_OK, Exists(L"Nul", &exists));
  EXPECT_EQ(VARIANT_FALSE, exists);
}

TEST_F(RegistryEntries, AScriptsVariableByReferenceIsWrittenByName) {
  ATL::CComVariant value(L"from a script");
  // A plain VARIANT, because it only points at the value and must not free it; the value has to
  // outlive the call.
  VARIANT byRef;
  byRef.vt = VT_BYREF | VT_VARIANT;
  byRef.pvarVal = &value;
  ATL::CComVariant key(kKey), name(L"Scripted"), hive(static_cast<LONG>(kCurrentUserRegistryHive)), create(true);
  ATL::CComVariant none;
  // The vector holds shallow copies of these variants, which keep their ownership. Call reverses
  // the order itself, so the arguments stand as the method declares them.
  ASSERT_EQ(S_OK, QzPropsTest::Call(server_, L"_SetRegistryEntry", DISPATCH_METHOD, {key, name, byRef, hive, create},
                                    &none));
  ATL::CComVariant back;
  ASSERT_EQ(S_OK, QzPropsTest::Call(server_, L"_RegistryEntry", DISPATCH_PROPERTYGET, {key, name, hive}, &back));
  EXPECT_STREQ(L"from a script", back.bstrVal);
}

/*
 * Checks how GUIDs turn into text and back, how a class string can name a ProgID, what generated
 * GUIDs look like, and how the COM task allocator treats growth, zero sizes and null. One sample
 * GUID is the expected value for formatting, parsing and the registry lookup, so its initializer
 * and the string literals in the tests have to stay in step. The tests that pass possible ProgIDs
 * to CLSIDFromString create a temporary registry first, because text without braces can lead to a
 * lookup there.
 */
#include <gtest/gtest.h>
#include <qziid.h>
#include <windows.h>

#include <cstring>
#include <set>
#include <string>

#include "winsys_fixture.h"

namespace {

// {1B2C3D4E-5F60-7182-93A4-B5C6D7E8F901}
constexpr GUID kSample = {0x1B2C3D4E, 0x5F60, 0x7182, {0x93, 0xA4, 0xB5, 0xC6, 0xD7, 0xE8, 0xF9, 0x01}};

TEST(Guid, TextFormHasBracesHyphensAndUpperCase) {
  wchar_t buf[CHARS_IN_GUID];
  EXPECT_EQ(StringFromGUID2(IID_IDispatch, buf, CHARS_IN_GUID), CHARS_IN_GUID);
  EXPECT_STREQ(buf, L"{00020400-0000-0000-C000-000000000046}");
  EXPECT_EQ(StringFromGUID2(kSample, buf, CHARS_IN_GUID), CHARS_IN_GUID);
  EXPECT_STREQ(buf, L"{1B2C3D4E-5F60-7182-93A4-B5C6D7E8F901}");
  // The text is 38 characters and a terminator, 39 in all. A buffer of 38 cannot hold it, and the
  // answer is 0 rather than a cut string.
  EXPECT_EQ(StringFromGUID2(kSample, buf, CHARS_IN_GUID - 1), 0);
  EXPECT_EQ(StringFromGUID2(kSample, nullptr, CHARS_IN_GUID), 0);

  LPOLESTR text = nullptr;
  ASSERT_EQ(StringFromCLSID(kSample, &text), S_OK);
  EXPECT_STREQ(text, L"{1B2C3D4E-5F60-7182-93A4-B5C6D7E8F901}");
  // The string comes from the task allocator and belongs to the caller, so it is freed before the
  // pointer is reused.
  CoTaskMemFree(text);
  ASSERT_EQ(StringFromIID(IID_IUnknown, &text), S_OK);
  EXPECT_STREQ(text, L"{00000000-0000-0000-C000-000000000046}");
  CoTaskMemFree(text);
  EXPECT_EQ(StringFromCLSID(kSample, nullptr), E_INVALIDARG);
}

TEST(Guid, ParsingAcceptsOnlyTheBracedForm) {
  struct {
    const wchar_t* text;
    HRESULT clsid, iid;
  } cases[] = {
      {L"{1B2C3D4E-5F60-7182-93A4-B5C6D7E8F901}", S_OK, S_OK},
      {L"{1b2c3d4e-5f60-7182-93a4-b5c6d7e8f901}", S_OK, S_OK},
      {L"1B2C3D4E-5F60-7182-93A4-B5C6D7E8F901", CO_E_CLASSSTRING, E_INVALIDARG},   // no braces: not a ProgID either
      {L"{1B2C3D4E-5F60-7182-93A4-B5C6D7E8F90}", CO_E_CLASSSTRING, E_INVALIDARG},  // short
      {L"{1B2C3D4E-5F60-7182-93A4-B5C6D7E8F9012}", CO_E_CLASSSTRING, E_INVALIDARG},
      {L"{1B2C3D4E-5F60-7182-93A4-B5C6D7E8F9G1}", CO_E_CLASSSTRING, E_INVALIDARG},  // not hex
      {L"{1B2C3D4E5-F60-7182-93A4-B5C6D7E8F901}", CO_E_CLASSSTRING, E_INVALIDARG},  // hyphen moved
      {L"{1B2C3D4E-5F60-7182-93A4-B5C6D7E8F901", CO_E_CLASSSTRING, E_INVALIDARG},
      {L"{ 1B2C3D4E-5F60-7182-93A4-B5C6D7E8F90}", CO_E_CLASSSTRING, E_INVALIDARG},
      {L"", CO_E_CLASSSTRING, E_INVALIDARG},
  };
  QzWinTest::TempRegistry reg;
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
    // Both outputs start as a GUID that is neither the sample nor GUID_NULL, so a failing call
    // that left its output untouched would be noticed.
    CLSID clsid = IID_IDispatch;
    IID iid = IID_IDispatch;
    EXPECT_EQ(CLSIDFromString(c.text, &clsid), c.clsid);
    EXPECT_EQ(IIDFromString(c.text, &iid), c.iid);
    EXPECT_TRUE(clsid == (c.clsid == S_OK ? kSample : GUID_NULL));
    EXPECT_TRUE(iid == (c.iid == S_OK ? kSample : GUID_NULL));
  }
  CLSID clsid = IID_IDispatch;
  // A null string is no error here: it names GUID_NULL. A null output pointer is one.
  EXPECT_EQ(CLSIDFromString(nullptr, &clsid), S_OK);
  EXPECT_TRUE(clsid == GUID_NULL);
  EXPECT_EQ(CLSIDFromString(L"{1B2C3D4E-5F60-7182-93A4-B5C6D7E8F901}", nullptr), E_INVALIDARG);
  EXPECT_EQ(IIDFromString(L"{1B2C3D4E-5F60-7182-93A4-B5C6D7E8F901}", nullptr), E_INVALIDARG);
}

TEST(Guid, ClassStringsMayBeProgIds) {
  QzWinTest::TempRegistry reg;
  HKEY k = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Classes\\Qz.Sample\\CLSID", 0, nullptr, 0, KEY_WRITE,
                            nullptr, &k, nullptr),
            ERROR_SUCCESS);
  const wchar_t text[] = L"{1B2C3D4E-5F60-7182-93A4-B5C6D7E8F901}";
  // The null value name writes the key's default value. The size is in bytes and includes the
  // terminator, which sizeof on the array gives.
  ASSERT_EQ(RegSetValueExW(k, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(text), sizeof text), ERROR_SUCCESS);
  RegCloseKey(k);
  CLSID clsid{};
  EXPECT_EQ(CLSIDFromString(L"Qz.Sample", &clsid), S_OK);
  EXPECT_TRUE(clsid == kSample);
  EXPECT_EQ(CLSIDFromString(L"qz.sample", &clsid), S_OK);
  EXPECT_EQ(CLSIDFromString(L"Qz.Unknown", &clsid), CO_E_CLASSSTRING);
  EXPECT_TRUE(clsid == GUID_NULL);
  IID iid{};
  // An interface string has no ProgID form, so the key that satisfied CLSIDFromString does not
  // help here.
  EXPECT_EQ(IIDFromString(L"Qz.Sample", &iid), E_INVALIDARG);
}

TEST(Guid, NewGuidsAreRandomVersionFour) {
  // Duplicates collapse in the set, so a final size of 200 shows that all the GUIDs differ.
  std::set<GUID, QzGuidLess> seen;
  for (int i = 0; i < 200; ++i) {
    GUID g;
    ASSERT_EQ(CoCreateGuid(&g), S_OK);
    // The version is the top four bits of Data3 and the variant the top two of Data4[0]: 0x4A1F >>
    // 12 is 4, and 0xB3 & 0xC0 is 0x80.
    EXPECT_EQ(g.Data3 >> 12, 4);
    EXPECT_EQ(g.Data4[0] & 0xC0, 0x80);
    seen.insert(g);
  }
  EXPECT_EQ(seen.size(), 200u);
  EXPECT_EQ(CoCreateGuid(nullptr), E_INVALIDARG);
}

TEST(TaskMemory, ReallocKeepsContentsAndZeroFrees) {
  auto* p = static_cast<char*>(CoTaskMemAlloc(16));
  ASSERT_NE(p, nullptr);
  std::memcpy(p, "0123456789abcdef", 16);
  // Growing may move the block, so the old pointer must not be used after this call.
  p = static_cast<char*>(CoTaskMemRealloc(p, 4096));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(std::memcmp(p, "0123456789abcdef", 16), 0);
  EXPECT_EQ(CoTaskMemRealloc(p, 0), nullptr);  // freed
  void* fresh = CoTaskMemRealloc(nullptr, 8);
  EXPECT_NE(fresh, nullptr);
  CoTaskMemFree(fresh);
  // A block of zero bytes still has an address of its own and still has to be freed.
  void* empty = CoTaskMemAlloc(0);
  EXPECT_NE(empty, nullptr);
  CoTaskMemFree(empty);
  CoTaskMemFree(nullptr);
}

}  // namespace

// LanguageTools over the keyword tables of two languages and the test language, early-bound and
// late-bound by name.
#include <gtest/gtest.h>

#include <atlcomcli.h>

#include <string>

#include "apiobject.h"
#include "qztest_byname.h"
#include "qzcontrol.h"
#include "qzlanguagetools.h"

namespace {

// Runs one LanguageTools object through direct interface calls and through IDispatch by name, and
// expects the same answers from both. The fixture creates the object before each test and releases
// it afterwards. The language setting in QzControl selects the keyword table, so tests change it
// between calls on the same object. Out values are often preset to junk to show that a method
// writes them even when it fails.
class LanguageToolsTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(QzCreateApiObject<CQzLanguageTools>(&tools), S_OK); }
  // Gives back the reference from SetUp; a test that obtains another through QueryInterface
  // releases that one itself.
  void TearDown() override { tools->Release(); }

  LanguageTools* tools = nullptr;
};

}  // namespace

TEST_F(LanguageToolsTest, KeywordsByLanguage) {
  // On-words give VARIANT_TRUE and off-words VARIANT_FALSE; other text fails with the value still
  // set to VARIANT_FALSE. "Primary" is neither kind, so it fails as a boolean yet is true in the
  // primary column.
  struct Case {
    const char* language;
    const wchar_t* keyword;  // null: a null BSTR
    HRESULT keywordHr;
    VARIANT_BOOL keywordValue;
    VARIANT_BOOL primary;
  } cases[] = {
      {"en-US", L"Compute", S_OK, VARIANT_TRUE, VARIANT_FALSE},
      {"en-US", L"suppressed", S_OK, VARIANT_FALSE, VARIANT_FALSE},
      {"en-US", L" Include ", S_OK, VARIANT_TRUE, VARIANT_FALSE},
      {"en-US", L"Excluded", S_OK, VARIANT_FALSE, VARIANT_FALSE},
      {"en-US", L"ADAPTIVE", S_OK, VARIANT_TRUE, VARIANT_FALSE},
      {"en-US", L"Non-Adaptive", S_OK, VARIANT_FALSE, VARIANT_FALSE},
      {"en-US", L"Grounded", S_OK, VARIANT_TRUE, VARIANT_FALSE},
      {"en-US", L"Ungrounded", S_OK, VARIANT_FALSE, VARIANT_FALSE},
      {"en-US", L"Flexible", S_OK, VARIANT_TRUE, VARIANT_FALSE},
      {"en-US", L"Right", S_OK, VARIANT_TRUE, VARIANT_FALSE},
      {"en-US", L"Left", S_OK, VARIANT_FALSE, VARIANT_FALSE},
      {"en-US", L"Primary", E_INVALIDARG, VARIANT_FALSE, VARIANT_TRUE},
      {"en-US", L"Prim", E_INVALIDARG, VARIANT_FALSE, VARIANT_FALSE},  // abbreviations are not asked for
      {"en-US", L"Maybe", E_INVALIDARG, VARIANT_FALSE, VARIANT_FALSE},
      {"en-US", L"", E_INVALIDARG, VARIANT_FALSE, VARIANT_FALSE},
      {"en-US", nullptr, E_INVALIDARG, VARIANT_FALSE, VARIANT_FALSE},
      {"de-DE", L"Unterdr\u00fcckt", S_OK, VARIANT_FALSE, VARIANT_FALSE},
      {"de-DE", L"berechnen", S_OK, VARIANT_TRUE, VARIANT_FALSE},
      {"de-DE", L"Links", S_OK, VARIANT_FALSE, VARIANT_FALSE},
      {"de-DE", L"Prim\u00e4r", E_INVALIDARG, VARIANT_FALSE, VARIANT_TRUE},
      {"de-DE", L"Compute", E_INVALIDARG, VARIANT_FALSE, VARIANT_FALSE},
      // A word of both an on-list and an off-list is an on-word: the on-word tests come first.
      {"x-test", L"both", S_OK, VARIANT_TRUE, VARIANT_FALSE},
      {"x-test", L"off", S_OK, VARIANT_FALSE, VARIANT_FALSE},
  };
  for (const Case& c : cases) {
    QzControl::SetSetting("UTxUtil.Language", c.language);
    SCOPED_TRACE(std::string(c.language) + " " + (c.keyword ? std::string(c.keyword, c.keyword + wcslen(c.keyword)) : "null"));
    // A null pointer yields a null BSTR, while L"" yields an allocated empty one, so the two rows
    // test different input.
    CComBSTR keyword(c.keyword);
    // 7 is neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0), so an out value left unwritten shows
    // up.
    VARIANT_BOOL value = 7;
    EXPECT_EQ(tools->KeywordToBoolean(keyword, &value), c.keywordHr);
    EXPECT_EQ(value, c.keywordValue);

    VARIANT_BOOL primary = 7, alias = 7;
    // Unlike KeywordToBoolean, this succeeds for unknown and null text; the answer is only in the
    // out value.
    EXPECT_EQ(tools->IsPrimary(keyword, &primary), S_OK);
    EXPECT_EQ(tools->IsPrimaryKeyword(keyword, &alias), S_OK);
    EXPECT_EQ(primary, c.primary);
    EXPECT_EQ(alias, primary);

    // The same through Invoke by name.
    CComVariant late;
    // The null row is sent as empty text here; both rows expect the same outcome.
    HRESULT hr = QzTest::ByName(tools, L"KeywordToBoolean", DISPATCH_METHOD, {CComVariant(c.keyword ? c.keyword : L"")},
                                    &late);
    if (SUCCEEDED(c.keywordHr)) {
      EXPECT_EQ(hr, S_OK);
      ASSERT_EQ(late.vt, VT_BOOL);
      EXPECT_EQ(late.boolVal, c.keywordValue);
    } else {
      // The exact code is left open because a dispatch call can report a method's failure with a
      // code of its own, such as DISP_E_EXCEPTION.
      EXPECT_TRUE(FAILED(hr));
    }
    late.Clear();
    // The lower-case name checks that member lookup by name ignores case.
    EXPECT_EQ(QzTest::ByName(tools, L"isprimary", DISPATCH_METHOD, {CComVariant(c.keyword ? c.keyword : L"")}, &late),
              S_OK);
    ASSERT_EQ(late.vt, VT_BOOL);
    EXPECT_EQ(late.boolVal, c.primary);
  }
}

TEST_F(LanguageToolsTest, PrimaryKeywordAndItsAlias) {
  for (const char* language : {"en-US", "de-DE", "x-test"}) {
    QzControl::SetSetting("UTxUtil.Language", language);
    SCOPED_TRACE(language);
    // The junk pointers show that a failing getter writes null. They must be overwritten before
    // SysFreeString below, which may only receive null or a real BSTR.
    BSTR a = reinterpret_cast<BSTR>(0x10), b = reinterpret_cast<BSTR>(0x10);
    const HRESULT ha = tools->get_PrimaryKeyword(&a);
    const HRESULT hb = tools->GetPrimaryKeyword(&b);
    EXPECT_EQ(ha, hb);
    if (std::string(language) == "x-test") {
      EXPECT_EQ(ha, E_FAIL);  // the test language has no primary keyword
      EXPECT_EQ(a, nullptr);
      EXPECT_EQ(b, nullptr);
    } else {
      EXPECT_EQ(ha, S_OK);
      ASSERT_NE(a, nullptr);
      EXPECT_STREQ(a, b);
      CComVariant late;
      EXPECT_EQ(QzTest::ByName(tools, L"PrimaryKeyword", DISPATCH_PROPERTYGET, {}, &late), S_OK);
      EXPECT_STREQ(late.bstrVal, a);
    }
    // The caller owns both strings. SysFreeString accepts null, so the x-test round needs no
    // separate path.
    SysFreeString(a);
    SysFreeString(b);
  }
  // The loop ends on x-test, which has no keyword and would give E_FAIL; the default language has
  // one, so the getter reaches the allocation that is made to fail.
  QzControl::ClearSetting("UTxUtil.Language");
  QzControl::FailNext("SysAllocString", 1, 0);
  BSTR none = nullptr;
  EXPECT_EQ(tools->get_PrimaryKeyword(&none), E_OUTOFMEMORY);
  EXPECT_EQ(none, nullptr);
}

TEST_F(LanguageToolsTest, IdentityAndNullOuts) {
  ObjectTypeEnum type{};
  EXPECT_EQ(tools->get_Type(&type), S_OK);
  EXPECT_EQ(type, 0x03014900);
  EXPECT_EQ(tools->get_Type(nullptr), E_INVALIDARG);
  EXPECT_EQ(tools->KeywordToBoolean(nullptr, nullptr), E_INVALIDARG);
  // A null keyword alone is accepted by IsPrimary, so the null out pointer causes this error.
  EXPECT_EQ(tools->IsPrimary(nullptr, nullptr), E_INVALIDARG);
  EXPECT_EQ(tools->get_PrimaryKeyword(nullptr), E_INVALIDARG);
  IDispatch* application = reinterpret_cast<IDispatch*>(0x10);
  EXPECT_EQ(tools->get_Application(&application), E_FAIL);  // no Application registered
  EXPECT_EQ(application, nullptr);
  CComVariant late;
  EXPECT_EQ(QzTest::ByName(tools, L"Type", DISPATCH_PROPERTYGET, {}, &late), S_OK);
  EXPECT_EQ(late.lVal, 0x03014900);

  IUnknown* other = nullptr;
  EXPECT_EQ(tools->QueryInterface(IID_ErrorManager, reinterpret_cast<void**>(&other)), E_NOINTERFACE);
  IDispatch* dispatch = nullptr;
  ASSERT_EQ(tools->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch)), S_OK);
  EXPECT_EQ(dispatch, static_cast<IDispatch*>(tools));
  // QueryInterface added a reference; without this release the object would outlive TearDown.
  dispatch->Release();
}

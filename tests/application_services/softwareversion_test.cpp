// SoftwareVersion over the running software's record and over records handed in (a document's),
// the creator flag and the edition table, early-bound and late-bound by name.
#include <gtest/gtest.h>

#include <atlcomcli.h>

#include <string>

#include "apiobject.h"
#include "qztest_byname.h"
#include "qzcontrol.h"
#include "qzsoftwareversion.h"
#include "qzversion.h"
#include "utxversioninfo.h"

namespace {

// Creation hands back a pointer that already carries a reference. Attach takes that reference over
// without adding another, so the smart pointer's release is the one that balances it. The status
// is checked with EXPECT because ASSERT cannot be used in a function that returns a value.
CComPtr<SoftwareVersion> Make(const UTxVersionInfo* record, bool available, bool flag) {
  SoftwareVersion* made = nullptr;
  EXPECT_EQ(QzCreateApiObject<CQzSoftwareVersion>(&made, record, available, flag), S_OK);
  CComPtr<SoftwareVersion> version;
  version.Attach(made);
  return version;
}

// Takes the getter as a member pointer so one helper serves the numeric properties. The -1 start
// value shows up in the caller's comparison if a getter answers S_OK without writing.
LONG Long(HRESULT (STDMETHODCALLTYPE SoftwareVersion::*get)(LONG*), SoftwareVersion* v) {
  LONG value = -1;
  EXPECT_EQ((v->*get)(&value), S_OK);
  return value;
}

// The CComBSTR owns and frees the returned string. A null BSTR and an empty one both come out as
// an empty wstring, so tests that care about the difference call the getter directly.
std::wstring Text(HRESULT (STDMETHODCALLTYPE SoftwareVersion::*get)(BSTR*), SoftwareVersion* v) {
  CComBSTR text;
  EXPECT_EQ((v->*get)(&text), S_OK);
  return text ? std::wstring(text) : std::wstring();
}

}  // namespace

TEST(SoftwareVersionObject, TheRunningSoftwareAsTheApplicationMakesIt) {
  const UTxVersionInfo running = UTxVersionInfo::Software(false);
  CComPtr<SoftwareVersion> v = Make(&running, true, false);
  EXPECT_EQ(Long(&SoftwareVersion::get_MajorVersion, v), QZ_VERSION_MAJOR);
  EXPECT_EQ(Long(&SoftwareVersion::get_MinorVersion, v), QZ_VERSION_MINOR);
  EXPECT_EQ(Long(&SoftwareVersion::get_ServicePack, v), QZ_VERSION_SERVICE_PACK);
  EXPECT_EQ(Long(&SoftwareVersion::get_BuildIdentifier, v), QZ_BUILD_NUMBER);
  EXPECT_EQ(Long(&SoftwareVersion::get_RebuildNumber, v), QZ_VERSION_REBUILD);
  EXPECT_EQ(Long(&SoftwareVersion::get_BetaIntent, v), QZ_RELEASE_INTENT);
  // The expected value packs the release into one number, major times 100 plus minor: release 3.7
  // would give 307.
  EXPECT_EQ(Long(&SoftwareVersion::get_Moo, v), QZ_VERSION_MAJOR * 100 + QZ_VERSION_MINOR);
  // 7 is neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0), so a getter that leaves the out
  // untouched fails the comparison.
  VARIANT_BOOL b = 7;
  EXPECT_EQ(v->get_IsNotProduction(&b), S_OK);
  // A non-zero intent, whatever its number, makes the software count as not production.
  EXPECT_EQ(b, QZ_RELEASE_INTENT ? VARIANT_TRUE : VARIANT_FALSE);
  EXPECT_EQ(v->get_CreatorFlag(&b), S_OK);
  EXPECT_EQ(b, VARIANT_FALSE);
  EXPECT_EQ(v->get_ConstantTrue(&b), S_OK);
  EXPECT_EQ(b, VARIANT_TRUE);
  EXPECT_EQ(Text(&SoftwareVersion::get_ProductName, v), L"Talmaris");
  EXPECT_EQ(Text(&SoftwareVersion::get_ReleaseVersion, v),
            std::to_wstring(QZ_VERSION_MAJOR) + L"." + std::to_wstring(QZ_VERSION_MINOR));
  EXPECT_EQ(Text(&SoftwareVersion::get_VersionLabel, v), running.VersionInfoLabel());
  ObjectTypeEnum type{};
  EXPECT_EQ(v->get_Type(&type), S_OK);
  EXPECT_EQ(type, 0x03003700);

  // Late-bound by name.
  CComVariant late;
  EXPECT_EQ(QzTest::ByName(v, L"MajorVersion", DISPATCH_PROPERTYGET, {}, &late), S_OK);
  EXPECT_EQ(late.vt, VT_I4);
  EXPECT_EQ(late.lVal, QZ_VERSION_MAJOR);
  late.Clear();
  // The name is in lower case on purpose: lookup by name ignores case, as scripts expect.
  EXPECT_EQ(QzTest::ByName(v, L"productname", DISPATCH_PROPERTYGET, {}, &late), S_OK);
  EXPECT_STREQ(late.bstrVal, L"Talmaris");
  late.Clear();
  EXPECT_EQ(QzTest::ByName(v, L"DisplayVersion", DISPATCH_PROPERTYGET, {}, &late), S_OK);
  EXPECT_STREQ(late.bstrVal, (L"Talmaris " + std::to_wstring(QZ_VERSION_MAJOR) + L"." +
                              std::to_wstring(QZ_VERSION_MINOR))
                                 .c_str());
}

// Uses numbers unlike the running software's, so a getter that read the running record in place of
// the one handed in would be noticed.
TEST(SoftwareVersionObject, ADocumentsRecordWithTheRunningSoftwaresLabelAndName) {
  UTxVersionInfo::Fields f;
  f.majorRelease = 3;
  f.minorRelease = 7;
  f.servicePack = 2;
  f.intent = 4;
  f.buildIdentifier = 70000;
  f.backwardCompatibleBuildIdentifier = UTxVersionInfo::BackwardCompatible(70000);
  f.moo = 307;
  f.debugOnlyNumber = 9;
  f.rebuildNumber = 5;
  const UTxVersionInfo saved(f);
  CComPtr<SoftwareVersion> v = Make(&saved, true, true);
  f.majorRelease = 99;  // the object keeps its own copy
  EXPECT_EQ(Long(&SoftwareVersion::get_MajorVersion, v), 3);
  EXPECT_EQ(Long(&SoftwareVersion::get_MinorVersion, v), 7);
  EXPECT_EQ(Long(&SoftwareVersion::get_ServicePack, v), 2);
  EXPECT_EQ(Long(&SoftwareVersion::get_BetaIntent, v), 4);
  // 70000 does not fit in 16 bits and comes back as 65535. Plain truncation would give 4464, so
  // the expected value also shows that the build number is capped and not cut.
  EXPECT_EQ(Long(&SoftwareVersion::get_BuildIdentifier, v), 0xFFFF);  // the backward-compatible form
  EXPECT_EQ(Long(&SoftwareVersion::get_Moo, v), 307);
  EXPECT_EQ(Long(&SoftwareVersion::get_DebugOnlyNumber, v), 9);
  EXPECT_EQ(Long(&SoftwareVersion::get_RebuildNumber, v), 5);
  VARIANT_BOOL b = 7;
  EXPECT_EQ(v->get_IsNotProduction(&b), S_OK);
  EXPECT_EQ(b, VARIANT_TRUE);
  EXPECT_EQ(v->get_CreatorFlag(&b), S_OK);
  EXPECT_EQ(b, VARIANT_TRUE);
  EXPECT_EQ(Text(&SoftwareVersion::get_ReleaseVersion, v), L"3.7");
  // The display text joins the product name, the release 3.7, the service pack 2 and the intent 4,
  // in that order.
  EXPECT_EQ(Text(&SoftwareVersion::get_DisplayVersion, v), L"Talmaris 3.7 SP2 Beta 4");
  // These two describe the running software.
  EXPECT_EQ(Text(&SoftwareVersion::get_VersionLabel, v), UTxVersionInfo::Software(false).VersionInfoLabel());
  // The setting changes after the object was made and the getter still returns the new name, so
  // the product name is looked up at the call and not stored at creation.
  QzControl::SetSetting("UTxUtil.ProductName", "Talmaris Pro");
  EXPECT_EQ(Text(&SoftwareVersion::get_ProductName, v), L"Talmaris Pro");
}

TEST(SoftwareVersionObject, CreatorFlagAndEmptyTexts) {
  const UTxVersionInfo blank(true);
  // The flag is handed in as true but marked unavailable. The getter has to fail and still write
  // VARIANT_FALSE, so a caller that ignores the status does not see the stored true.
  CComPtr<SoftwareVersion> v = Make(&blank, false, true);
  VARIANT_BOOL b = 7;
  EXPECT_EQ(v->get_CreatorFlag(&b), E_FAIL);
  EXPECT_EQ(b, VARIANT_FALSE);
  CComVariant late;
  EXPECT_TRUE(FAILED(QzTest::ByName(v, L"CreatorFlag", DISPATCH_PROPERTYGET, {}, &late)));

  // A non-null junk pointer shows whether a failing getter clears its out. It must not be freed,
  // which is why the null check follows each failing call.
  BSTR text = reinterpret_cast<BSTR>(0x10);
  EXPECT_EQ(v->get_DisplayVersion(&text), E_FAIL);  // a blank record has no display text
  EXPECT_EQ(text, nullptr);
  EXPECT_EQ(v->get_ReleaseVersion(&text), S_OK);  // an empty release text is an empty BSTR
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(SysStringLen(text), 0u);
  SysFreeString(text);
  // An empty product name is a failure, unlike the empty release text above, which succeeds with
  // an empty BSTR.
  QzControl::SetSetting("UTxUtil.ProductName", "");
  text = reinterpret_cast<BSTR>(0x10);
  EXPECT_EQ(v->get_ProductName(&text), E_FAIL);
  EXPECT_EQ(text, nullptr);
  QzControl::ClearSetting("UTxUtil.ProductName");
  // The setting is cleared first so that there is a name to copy. The getter then gets as far as
  // the allocation, and the armed fault makes that one fail.
  QzControl::FailNext("SysAllocString", 1, 0);
  EXPECT_EQ(v->get_ProductName(&text), E_OUTOFMEMORY);
  EXPECT_EQ(text, nullptr);
  EXPECT_EQ(Long(&SoftwareVersion::get_MajorVersion, v), 0);

  // Every getter refuses a null out.
  EXPECT_EQ(v->get_Type(nullptr), E_INVALIDARG);
  EXPECT_EQ(v->get_MajorVersion(nullptr), E_INVALIDARG);
  EXPECT_EQ(v->get_IsNotProduction(nullptr), E_INVALIDARG);
  EXPECT_EQ(v->get_DisplayVersion(nullptr), E_INVALIDARG);
  EXPECT_EQ(v->get_ProductEdition(nullptr), E_INVALIDARG);
  EXPECT_EQ(v->get_CreatorFlag(nullptr), E_INVALIDARG);
  EXPECT_EQ(v->get_VersionLabel(nullptr), E_INVALIDARG);
}

// Drives the edition getter through the setting's text. Success with code 0 covers numbers without
// a code of their own (0, 5, 12, -3), while text that is not a number is E_FAIL. Editions 2 and 10
// share the code 0x12B03.
TEST(SoftwareVersionObject, EditionTable) {
  const UTxVersionInfo running = UTxVersionInfo::Software(false);
  CComPtr<SoftwareVersion> v = Make(&running, true, false);
  struct Case {
    const char* edition;
    HRESULT hr;
    LONG code;
  } cases[] = {
      {"1", S_OK, 0x12B02},  {"2", S_OK, 0x12B03},  {"3", S_OK, 0x12B04}, {"4", S_OK, 0x12B05},
      {"5", S_OK, 0},        {"6", S_OK, 0x12B06},  {"7", S_OK, 0x12B08}, {"8", S_OK, 0x12B09},
      {"9", S_OK, 0x12B0A},  {"10", S_OK, 0x12B03}, {"11", S_OK, 0x12B0B}, {"0", S_OK, 0},
      {"12", S_OK, 0},       {"-3", S_OK, 0},       {"x", E_FAIL, 0},
  };
  for (const Case& c : cases) {
    QzControl::SetSetting("UTxUtil.ProductEdition", c.edition);
    // The preset is not a code in the table, so the 0 expected for "x" proves that the getter
    // clears its out on failure too.
    ProductEditionEnum code = static_cast<ProductEditionEnum>(0x7777);
    EXPECT_EQ(v->get_ProductEdition(&code), c.hr) << c.edition;
    EXPECT_EQ(code, c.code) << c.edition;
    // The codes jump from 0x12B06 for edition 6 to 0x12B08 for edition 7; the value between them
    // must not come out of any row.
    EXPECT_NE(code, 0x12B07);
    CComVariant late;
    EXPECT_EQ(SUCCEEDED(QzTest::ByName(v, L"ProductEdition", DISPATCH_PROPERTYGET, {}, &late)), SUCCEEDED(c.hr)) << c.edition;
    if (SUCCEEDED(c.hr)) {
      EXPECT_EQ(late.lVal, c.code) << c.edition;
    }
  }
  // With a valid setting in place, the failure below can only come from the armed fault and not
  // from the text.
  QzControl::SetSetting("UTxUtil.ProductEdition", "2");
  QzControl::FailNext("UTxUtil::GetProductEdition", 1, 0);
  ProductEditionEnum code = static_cast<ProductEditionEnum>(0x7777);
  EXPECT_EQ(v->get_ProductEdition(&code), E_FAIL);
  EXPECT_EQ(code, 0);
}

TEST(SoftwareVersionObject, FacesAndANullRecord) {
  // A null record is accepted at creation and its major version reads as 0, like that of a blank
  // record.
  CComPtr<SoftwareVersion> v = Make(nullptr, true, false);
  EXPECT_EQ(Long(&SoftwareVersion::get_MajorVersion, v), 0);
  CComPtr<IUnknown> support;
  EXPECT_EQ(v->QueryInterface(IID__IQzObjectSupport, reinterpret_cast<void**>(&support)), S_OK);
  CComPtr<IUnknown> none;
  // An interface the object does not implement is refused, which shows that QueryInterface does
  // not simply answer yes to whatever it is asked.
  EXPECT_EQ(v->QueryInterface(IID_LanguageTools, reinterpret_cast<void**>(&none)), E_NOINTERFACE);
}

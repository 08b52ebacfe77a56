// Product identity, the version record and the language keyword tables.
#include <gtest/gtest.h>

#include <string>

#include "qzcontrol.h"
#include "qzversion.h"
#include "rdxpartdeselutil.h"
#include "utxutil.h"
#include "utxversioninfo.h"

// Checks the version record, the product identity settings and the keyword tests through their
// public calls. QzControl supplies the inputs: settings select the name, edition and language, and
// an injected failure makes a call fail. Settings stay in force for the lines after them, so the
// order of steps within a test matters. The checks of default values need to start with no UTxUtil
// setting in place.
TEST(UTxVersionInfoRecord, TheRunningSoftwareComesFromTheProjectVersion) {
  const UTxVersionInfo v = UTxVersionInfo::Software(false);
  // Expected numbers come from the QZ_ macros, so a version change needs no edit here.
  EXPECT_EQ(v.MajorRelease(), static_cast<uint32_t>(QZ_VERSION_MAJOR));
  EXPECT_EQ(v.MinorRelease(), static_cast<uint32_t>(QZ_VERSION_MINOR));
  EXPECT_EQ(v.ServicePack(), static_cast<uint32_t>(QZ_VERSION_SERVICE_PACK));
  EXPECT_EQ(v.RebuildNumber(), static_cast<uint32_t>(QZ_VERSION_REBUILD));
  EXPECT_EQ(v.UniqueBuildIdentifier(), static_cast<uint32_t>(QZ_BUILD_NUMBER));
  EXPECT_EQ(v.Intent(), static_cast<uint32_t>(QZ_RELEASE_INTENT));
  EXPECT_EQ(v.IsBeta(), QZ_RELEASE_INTENT != 0);
  EXPECT_EQ(v.IsProduction(), QZ_RELEASE_INTENT == 0);
#ifdef NDEBUG
  EXPECT_EQ(v.DebugOnlyNumber(), 0u);
#else
  EXPECT_EQ(v.DebugOnlyNumber(), 1u);
#endif
  // Passing true gives 0 in both build kinds, unlike the number checked above, which depends on
  // NDEBUG.
  EXPECT_EQ(UTxVersionInfo::Software(true).DebugOnlyNumber(), 0u);  // as files store it
  // The constructor flag chooses the content: false fills in the running software's version, true
  // leaves the record blank.
  EXPECT_EQ(UTxVersionInfo(false).GetFields().majorRelease, v.MajorRelease());
  EXPECT_TRUE(UTxVersionInfo(true).IsBlank());
  EXPECT_FALSE(UTxVersionInfo(true).IsProduction());
  // The service pack and beta parts appear only when non-zero. Release 4.2 with service pack 1,
  // intent 3 and build 100 would read "Build 100, Release 4.2 SP1 Beta 3".
  EXPECT_EQ(v.VersionInfoLabel(), L"Build " + std::to_wstring(QZ_BUILD_NUMBER) + L", Release " +
                                      std::to_wstring(QZ_VERSION_MAJOR) + L"." + std::to_wstring(QZ_VERSION_MINOR) +
                                      (QZ_VERSION_SERVICE_PACK ? L" SP" + std::to_wstring(QZ_VERSION_SERVICE_PACK) : L"") +
                                      (QZ_RELEASE_INTENT ? L" Beta " + std::to_wstring(QZ_RELEASE_INTENT) : L""));
  EXPECT_EQ(UTxVersionInfo(true).VersionInfoLabel(), L"");
  // Values above 16 bits are clamped, not cut off: 70000 becomes 65535, where truncation would
  // give 4464.
  EXPECT_EQ(UTxVersionInfo::BackwardCompatible(70000), 0xFFFFu);
  EXPECT_EQ(UTxVersionInfo::BackwardCompatible(1234), 1234u);
}

TEST(UTxUtilIdentity, SettingsAndTheirDefaults) {
  // The defaults have to be read before the settings below replace them.
  EXPECT_EQ(UTxUtil::GetProductName(), L"Talmaris");
  EXPECT_EQ(UTxUtil::GetLanguage(), L"en-US");
  int edition = 0;
  EXPECT_TRUE(UTxUtil::GetProductEdition(edition).IsSuccess());
  EXPECT_EQ(edition, 1);

  // Setting text is UTF-8: the bytes C3 A9 come back as the single character U+00E9.
  QzControl::SetSetting("UTxUtil.ProductName", "Talmaris \xC3\xA9");
  QzControl::SetSetting("UTxUtil.ProductEdition", "7");
  EXPECT_EQ(UTxUtil::GetProductName(), L"Talmaris \u00e9");
  EXPECT_TRUE(UTxUtil::GetProductEdition(edition).IsSuccess());
  EXPECT_EQ(edition, 7);

  // The whole text must be a number that fits: "7x" fails on its trailing letter and 99999999999
  // exceeds 32 bits.
  for (const char* bad : {"", "7x", "x", "99999999999"}) {
    QzControl::SetSetting("UTxUtil.ProductEdition", bad);
    edition = 1;
    EXPECT_EQ(UTxUtil::GetProductEdition(edition).Status(), E_INVALIDARG) << bad;
    EXPECT_EQ(edition, 1);
  }
  QzControl::SetSetting("UTxUtil.ProductEdition", "3");
  // The failure hits one call only. The setting is already a valid 3, so the E_FAIL comes from the
  // injection, and the next call reads 3 as usual.
  QzControl::FailNext("UTxUtil::GetProductEdition", 1, 0);
  edition = 1;
  EXPECT_EQ(UTxUtil::GetProductEdition(edition).Status(), E_FAIL);
  EXPECT_EQ(edition, 1);
  EXPECT_TRUE(UTxUtil::GetProductEdition(edition).IsSuccess());
  EXPECT_EQ(edition, 3);
}

TEST(UTxUtilIdentity, ReleaseAndDisplayTextsDescribeTheRecord) {
  UTxVersionInfo::Fields f;
  f.majorRelease = 4;
  f.minorRelease = 2;
  EXPECT_EQ(UTxUtil::GetProductReleaseVersion(4, 2), L"4.2");
  EXPECT_EQ(UTxUtil::GetProductReleaseVersion(0, 0), L"");
  // Only the release numbers are set so far; the expected name relies on the other fields
  // defaulting to values that add no SP or Beta part.
  EXPECT_EQ(UTxUtil::GetProductVersionDisplayName(UTxVersionInfo(f)), L"Talmaris 4.2");
  f.servicePack = 1;
  f.intent = 3;
  EXPECT_EQ(UTxUtil::GetProductVersionDisplayName(UTxVersionInfo(f)), L"Talmaris 4.2 SP1 Beta 3");
  QzControl::SetSetting("UTxUtil.ProductName", "");
  EXPECT_EQ(UTxUtil::GetProductVersionDisplayName(UTxVersionInfo(f)), L"4.2 SP1 Beta 3");
  EXPECT_EQ(UTxUtil::GetProductVersionDisplayName(UTxVersionInfo(true)), L"");
}

// Every keyword test of every table, by language.
TEST(RDxPartDeselUtilTables, KeywordsByLanguage) {
  using Test = bool (*)(const std::wstring&);
  struct Case {
    const char* language;
    std::wstring text;
    Test test;
    bool expected;
  } cases[] = {
      {"en-US", L"Compute", RDxPartDeselUtil::IsUnSuppress, true},
      {"en-US", L"  unsuppressed\t", RDxPartDeselUtil::IsUnSuppress, true},
      {"en-US", L"SUPPRESS", RDxPartDeselUtil::IsSuppress, true},
      {"en-US", L"Suppress", RDxPartDeselUtil::IsUnSuppress, false},
      {"en-US", L"Included", RDxPartDeselUtil::IsInclude, true},
      {"en-US", L"Exclude", RDxPartDeselUtil::IsExclude, true},
      {"en-US", L"Adaptive", RDxPartDeselUtil::IsAdaptive, true},
      {"en-US", L"non-adaptive", RDxPartDeselUtil::IsNonAdaptive, true},
      {"en-US", L"Grounded", RDxPartDeselUtil::IsGrounded, true},
      {"en-US", L"not grounded", RDxPartDeselUtil::IsUngrounded, true},
      {"en-US", L"Flexible", RDxPartDeselUtil::IsFlexible, true},
      {"en-US", L"right", RDxPartDeselUtil::IsRight, true},
      {"en-US", L"left", RDxPartDeselUtil::IsLeft, true},
      {"en-US", L"Left side", RDxPartDeselUtil::IsLeft, false},
      {"en-US", L"", RDxPartDeselUtil::IsLeft, false},
      {"en-US", L"Links", RDxPartDeselUtil::IsLeft, false},
      {"de-DE", L"Links", RDxPartDeselUtil::IsLeft, true},
      {"de-DE", L"UNTERDR\u00dcCKT", RDxPartDeselUtil::IsSuppress, true},
      {"de-DE", L"Berechnen", RDxPartDeselUtil::IsUnSuppress, true},
      {"de-DE", L"einschlie\u00dfen", RDxPartDeselUtil::IsInclude, true},
      {"de-DE", L"Compute", RDxPartDeselUtil::IsUnSuppress, false},
      {"fr-FR", L"Compute", RDxPartDeselUtil::IsUnSuppress, true},  // no table: English
      {"x-test", L"both", RDxPartDeselUtil::IsUnSuppress, true},
      {"x-test", L"both", RDxPartDeselUtil::IsSuppress, true},
  };
  for (const Case& c : cases) {
    // Set before each call because the keyword tests take no language argument; a table kept from
    // an earlier row would give wrong answers.
    QzControl::SetSetting("UTxUtil.Language", c.language);
    EXPECT_EQ(c.test(c.text), c.expected) << c.language << " \"" << std::string(c.text.begin(), c.text.end()) << "\"";
  }
}

TEST(RDxPartDeselUtilTables, PrimaryKeyword) {
  EXPECT_EQ(RDxPartDeselUtil::GetPrimaryStr(), L"Primary");
  EXPECT_TRUE(RDxPartDeselUtil::IsPrimary(L" primary ", false));
  EXPECT_FALSE(RDxPartDeselUtil::IsPrimary(L"Prim", false));
  // The second argument admits abbreviations, within limits: "Prim" is long enough, "Pr" is too
  // short, and "Primaryx" runs past the keyword.
  EXPECT_TRUE(RDxPartDeselUtil::IsPrimary(L"Prim", true));
  EXPECT_FALSE(RDxPartDeselUtil::IsPrimary(L"Pr", true));
  EXPECT_FALSE(RDxPartDeselUtil::IsPrimary(L"Primaryx", true));
  QzControl::SetSetting("UTxUtil.Language", "de-DE");
  EXPECT_EQ(RDxPartDeselUtil::GetPrimaryStr(), L"Prim\u00e4r");
  EXPECT_TRUE(RDxPartDeselUtil::IsPrimary(L"PRIM\u00c4R", false));
  QzControl::SetSetting("UTxUtil.Language", "x-test");
  EXPECT_EQ(RDxPartDeselUtil::GetPrimaryStr(), L"");
  // With no primary keyword in this language, empty text must not count as a match, not even as an
  // abbreviation.
  EXPECT_FALSE(RDxPartDeselUtil::IsPrimary(L"", false));
  EXPECT_FALSE(RDxPartDeselUtil::IsPrimary(L"", true));
}

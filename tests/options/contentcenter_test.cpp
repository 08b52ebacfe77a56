// ContentCenterOptions through the server Application: the access option with its folder rules
// and unchanged shortcut (sent, never saved), the flags written into the store and saved only when
// they change, and the decimal marker's values.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <fwxpreferences.h>

#include "options_fixture.h"

namespace {

using namespace QzOptionsTest;

// Hands out the live record by reference. A plain assignment through it changes the state the
// object under test reads, with no request sent and nothing saved, so the tests use it both to set
// the starting state and to look at the result.
FWxContentCenterPreferences& Area() { return FWxPreferences::Store().GetContentCenterPreferences(); }

// Keeps one object under two views: options_ for access by property name, early_ for calls with
// two arguments such as SetAccessOption. Both hold a reference, so both are released before the
// base class tears down the session.
class ContentCenterOptionsTest : public OptionsSession {
 protected:
  void SetUp() override {
    OptionsSession::SetUp();
    options_ = Object(app_, L"ContentCenterOptions");
    ASSERT_TRUE(options_);
    early_ = options_;
    ASSERT_TRUE(early_);
    // The process id keeps test processes that run side by side out of each other's folders.
    // Creating "other" creates its parent as well, while "missing" is never made.
    folder_ = std::filesystem::temp_directory_path() / ("qz_cc_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder_ / "other");
  }
  void TearDown() override {
    early_.Release();
    options_.Release();
    // With an error_code, remove_all reports a failure instead of throwing, so a leftover folder
    // can't fail a test during teardown.
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
    OptionsSession::TearDown();
  }
  int Sent() { return Entries("framework", "ProcessNoTxnRequest "); }
  CComPtr<IDispatch> options_;
  CComQIPtr<ContentCenterOptions> early_;
  std::filesystem::path folder_;
};

TEST_F(ContentCenterOptionsTest, AccessOption) {
  EXPECT_EQ(kContentCenterOptionsObject, Read(options_, L"Type").lVal);
  const CComBSTR here(folder_.wstring().c_str());
  const CComBSTR other((folder_ / "other").wstring().c_str());
  const CComBSTR missing((folder_ / "missing").wstring().c_str());
  CComBSTR withNul(here);
  // The explicit length of 2 puts the NUL and the x into the BSTR, which carries its own length.
  // Read only up to the NUL, the string names an existing folder, so a refusal shows that the
  // whole length was looked at.
  withNul.Append(L"\0x", 2);
  struct Row {
    const char* what;
    uint32_t storedOption;
    AccessOptionEnum access;
    BSTR folder;
    HRESULT result;
    int sent;
    uint32_t optionAfter;
    std::wstring folderAfter;
  };
  const std::wstring h(here), o(other);
  // Stored option 0 is desktop and 1 is library. The rows depend on their order, because the
  // folder carries over from one to the next: the fourth stores h, so the fifth finds option 0 and
  // folder h already in place and sends nothing. The library rows validate a given folder but
  // leave the stored one alone.
  const Row rows[] = {
      {"desktop without a folder", 1, kDesktopContentCenterAccess, nullptr, E_INVALIDARG, 0, 1, L""},
      {"library without a folder", 0, kLibraryContentCenterAccess, nullptr, S_OK, 1, 1, L""},
      {"library, a folder that is not there", 0, kLibraryContentCenterAccess, missing, E_INVALIDARG, 0, 0, L""},
      {"desktop with a folder", 1, kDesktopContentCenterAccess, here, S_OK, 1, 0, h},
      {"desktop with the stored folder", 0, kDesktopContentCenterAccess, here, S_OK, 0, 0, h},
      {"desktop with another folder", 0, kDesktopContentCenterAccess, other, S_OK, 1, 0, o},
      {"library, its folder only checked", 0, kLibraryContentCenterAccess, here, S_OK, 1, 1, o},
      {"library while the library", 1, kLibraryContentCenterAccess, here, S_OK, 0, 1, o},
      {"an unknown access value", 1, static_cast<AccessOptionEnum>(0x13D03), here, E_INVALIDARG, 0, 1,
       o},
      {"a folder with a NUL inside", 1, kDesktopContentCenterAccess, withNul, E_INVALIDARG, 0, 1, o},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // Just the option is set afresh for each row; the folder is what the earlier rows left.
    Area().accessOption = row.storedOption;
    QzControl::ClearAllLogs();
    const unsigned saves = FWxPreferences::SaveCount();
    EXPECT_EQ(row.result, early_->SetAccessOption(row.access, row.folder));
    EXPECT_EQ(row.sent, Sent());
    // Changing the access option goes out as a request and must not save, even in the rows that
    // send one.
    EXPECT_EQ(saves, FWxPreferences::SaveCount());
    if (row.result == S_OK) EXPECT_EQ(row.optionAfter, Area().accessOption);
    EXPECT_EQ(row.folderAfter, Area().dcLocationFolder);
  }
  // Read back; a stored option of neither kind leaves the caller's value.
  AccessOptionEnum access = kDesktopContentCenterAccess;
  CComBSTR folder;
  // The last row left option 1 and folder o. Since access starts as desktop, reading library
  // proves that the getter wrote it.
  ASSERT_EQ(S_OK, early_->GetAccessOption(&access, &folder));
  EXPECT_EQ(kLibraryContentCenterAccess, access);
  EXPECT_EQ(o, std::wstring(folder));
  Area().accessOption = 7;
  // The address of a CComBSTR exposes its raw pointer, so the first string is freed before the
  // next call writes over it.
  folder.Empty();
  access = static_cast<AccessOptionEnum>(5);
  ASSERT_EQ(S_OK, early_->GetAccessOption(&access, &folder));
  EXPECT_EQ(5, static_cast<int>(access));
  EXPECT_EQ(E_INVALIDARG, early_->GetAccessOption(&access, nullptr));
}

TEST_F(ContentCenterOptionsTest, FlagsAreWrittenAndSavedWhenTheyChange) {
  struct Row {
    const wchar_t* property;
    // The member pointer pairs each property name with its stored flag, so one loop can check both
    // sides.
    bool FWxContentCenterPreferences::*field;
  };
  const Row rows[] = {{L"OverwriteOutOfDateParts", &FWxContentCenterPreferences::overwriteOutOfDateParts},
                      {L"CustomFamilyAsStandard", &FWxContentCenterPreferences::customFamilyAsStandard},
                      {L"CheckFamiliesUpdates", &FWxContentCenterPreferences::checkFamiliesUpdates},
                      {L"SaveAsmToSharedFolder", &FWxContentCenterPreferences::saveAsmToSharedFolder}};
  for (const Row& row : rows) {
    SCOPED_TRACE(Narrow(row.property));
    const bool now = Area().*row.field;
    const unsigned saves = FWxPreferences::SaveCount();
    // Writing the current value comes first and must not save; the opposite value then accounts
    // for exactly one save.
    ASSERT_EQ(S_OK, Write(options_, row.property, CComVariant(now)));
    EXPECT_EQ(saves, FWxPreferences::SaveCount());
    ASSERT_EQ(S_OK, Write(options_, row.property, CComVariant(!now)));
    EXPECT_EQ(saves + 1, FWxPreferences::SaveCount());
    EXPECT_EQ(!now, Area().*row.field);
    EXPECT_EQ(!now ? VARIANT_TRUE : VARIANT_FALSE, Read(options_, row.property).boolVal);
  }
  EXPECT_EQ(0, Sent());
  // What was saved is read by a new process.
  FWxPreferences::Store().Reset();
  // The reset drops the values in memory, so what follows comes from the registry. The loop left
  // each flag inverted: true here means the first began false, and false means the other began
  // true.
  FWxPreferences::Store().LoadFromRegistry();
  EXPECT_TRUE(Area().overwriteOutOfDateParts);
  EXPECT_FALSE(Area().checkFamiliesUpdates);
}

TEST_F(ContentCenterOptionsTest, DecimalMarkerAndTheStoreAbsent) {
  const std::pair<uint32_t, LONG> rows[] = {{0, 0x14201}, {1, 0x14202}, {2, 0x14203}};
  for (auto [stored, value] : rows) {
    Area().filenameDecimalMarker = stored;
    EXPECT_EQ(value, Read(options_, L"FilenameDecimalMarker").lVal);
  }
  Area().filenameDecimalMarker = 3;
  // 3 is the first value past the table of 0 to 2.
  Read(options_, L"FilenameDecimalMarker", E_UNEXPECTED);
  // One stored marker under the file naming defaults' values and under this object's.
  CComPtr<IDispatch> naming = Object(Object(app_, L"FileOptions"), L"FileNamingDefaultsOptions");
  ASSERT_TRUE(naming);
  // The two objects number the marker differently: 0xA201 stores 1, which this object reads as
  // 0x14202, not 0x14201.
  ASSERT_EQ(S_OK, Write(naming, L"FilenameDecimalMarker", CComVariant(LONG(0xA201))));
  EXPECT_EQ(0x14202L, Read(options_, L"FilenameDecimalMarker").lVal);
  // Only the object's interface and IDispatch.
  CComPtr<IUnknown> support;
  EXPECT_EQ(E_NOINTERFACE, options_->QueryInterface(IID__IQzObjectSupport, reinterpret_cast<void**>(&support)));
  // A count of 1000 keeps the store absent for the calls below, however often each one asks for
  // it, until ResetFaults.
  QzControl::FailNext("SVxUtil::GetPreferences", 1000, 0);
  Read(options_, L"CheckFamiliesUpdates", E_FAIL);
  EXPECT_EQ(E_FAIL, Write(options_, L"CheckFamiliesUpdates", CComVariant(false)));
  EXPECT_EQ(E_FAIL, early_->SetAccessOption(kLibraryContentCenterAccess, nullptr));
  QzControl::ResetFaults();
  // The Application gone: nothing changes.
  ReleaseApplication();
  // With the Application gone both setters answer S_OK, unlike the E_FAIL they give above when the
  // store can't be had.
  EXPECT_EQ(S_OK, early_->SetAccessOption(kLibraryContentCenterAccess, nullptr));
  EXPECT_EQ(S_OK, Write(options_, L"CheckFamiliesUpdates", CComVariant(false)));
}

}  // namespace

// HardwareOptions through the server Application: the driver type with its support test and its
// own-getter shortcut, the optimization level through the request, the feature level's fields and
// its save before the request runs, the optimization switch and Hydra written into the driver
// settings and saved, the driver information text, the Application gone, and a restart.
#include <gtest/gtest.h>

#include <wingdi.h>

#include <string>

#include <fwxhardwareoptions.h>
#include <grxdriversettings.h>

#include "options_fixture.h"

namespace {

using namespace QzOptionsTest;

// The driver settings are static and are also kept in the registry, so this fixture clears both
// around each test. Tests write through the HardwareOptions object and then check three things:
// the settings, the count of requests sent, and the count of registry saves. Which of the last two
// a put causes differs from property to property.
class HardwareOptionsTest : public OptionsSession {
 protected:
  // The key and the settings in memory are cleared before the session starts, so values saved by
  // an earlier run cannot reach it. The result of the deletion is ignored because a missing key is
  // just as good.
  void SetUp() override {
    RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\Talmaris\\Graphics");
    GRxDriverSettings::ResetUserSettings();
    OptionsSession::SetUp();
    options_ = Object(app_, L"HardwareOptions");
    ASSERT_TRUE(options_);
    // The assignment asks the object for its typed interface and leaves null if there is none. The
    // tests use it where they need the raw out pointer or an enum value passed directly.
    early_ = options_;
    ASSERT_TRUE(early_);
  }
  // Both pointers to the object are released before the session ends. The draw target pointer is
  // static and DriverInformation sets it to a local object, so it must not stay set for a later
  // test. The settings and the key are cleared last, after the session can no longer write them.
  void TearDown() override {
    early_.Release();
    options_.Release();
    GRxDriverSettings::SetMostRecentDrawTarget(nullptr);
    QzControl::ClearSetting("SMxBridgeUtility.SupportDX12");
    QzControl::ClearSetting("SMxBridgeUtility.HydraSupported");
    QzControl::ClearSetting("GetDeviceCaps.ScreenBitsPixel");
    OptionsSession::TearDown();
    GRxDriverSettings::ResetUserSettings();
    RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\Talmaris\\Graphics");
  }
  int Sent() { return Entries("framework", "ProcessNoTxnRequest FWxHardwareOptionsRequest"); }
  // The last hardware request's log entry.
  std::string LastRequest() {
    const std::vector<std::string> runs = EntriesOf("framework.preferences", "FWxHardwareOptionsRequest");
    // An empty text stands for "no request", so a comparison fails with a readable message instead
    // of calling back() on an empty list.
    return runs.empty() ? std::string() : runs.back();
  }
  // Counts writes of the user settings to the registry since the logs were last cleared.
  int Saves() { return Entries("graphics", "SaveUserSettingsToRegistry"); }

  CComPtr<IDispatch> options_;
  CComQIPtr<HardwareOptions> early_;
};

TEST_F(HardwareOptionsTest, FacesAndStubs) {
  ExpectFaces({options_, &IID_HardwareOptions, true, kHardwareOptionsObject});
  EXPECT_TRUE(Object(options_, L"Application").IsEqualObject(app_));
  for (const wchar_t* flag : {L"InactiveHardwareFlag1", L"InactiveHardwareFlag2"}) {
    // These flags accept a put and ignore it: TRUE is written with S_OK, FALSE is still read, and
    // no request is sent.
    EXPECT_EQ(S_OK, Write(options_, flag, CComVariant(true)));
    EXPECT_EQ(VARIANT_FALSE, Read(options_, flag).boolVal);
  }
  EXPECT_EQ(0, Sent());
}

TEST_F(HardwareOptionsTest, DriverType) {
  struct Row {
    const char* what;
    int stored;
    bool dx12;
    LONG value;
    HRESULT result;
    int sent;
    int after;
  };
  // The settings hold 8 for DirectX 12 and 3 for DirectX 11. The "current type" row has no DirectX
  // 12 support and still succeeds, which shows that equality is tested before support. Refused
  // rows must leave the stored type as it was.
  const Row rows[] = {
      {"DirectX 12 without its support", 3, false, kDirectX12HardwareDriver, E_FAIL, 0, 3},
      {"DirectX 12 with its support", 3, true, kDirectX12HardwareDriver, S_OK, 1, 8},
      {"the current type", 8, false, kDirectX12HardwareDriver, S_OK, 0, 8},
      {"DirectX 11", 8, false, kDirectX11HardwareDriver, S_OK, 1, 3},
      {"an unknown value", 3, true, 0xF00A, E_INVALIDARG, 0, 3},
      // The getter leaves an unknown current type unwritten: 0 is not taken as equal to it.
      {"0 while the current type is unknown", 5, true, 0, E_INVALIDARG, 0, 5},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // The start type is set directly in the settings and the logs are cleared afterwards, so rows
    // do not depend on each other and the counts cover the put alone.
    GRxDriverSettings::SetHardwareDriverType(row.stored);
    QzControl::SetSetting("SMxBridgeUtility.SupportDX12", row.dx12 ? "1" : "0");
    QzControl::ClearAllLogs();
    EXPECT_EQ(row.result, early_->put_HardwareDriverType(static_cast<HardwareDriverTypeEnum>(row.value)));
    EXPECT_EQ(row.sent, Sent());
    EXPECT_EQ(row.after, GRxDriverSettings::GetHardwareDriverType());
    // A new driver type goes through the request; the put itself saves nothing to the registry.
    EXPECT_EQ(0, Saves());
  }
  // The last row left type 5, which has no enum value. The getter then returns S_OK without
  // writing, and the marker 77 shows that the caller's variable was not touched.
  HardwareDriverTypeEnum out = static_cast<HardwareDriverTypeEnum>(77);
  EXPECT_EQ(S_OK, early_->get_HardwareDriverType(&out));
  EXPECT_EQ(77, out);
  // DirectX 11 differs from the stored type 5, so the put gets as far as creating its request, and
  // the failed creation comes back as E_OUTOFMEMORY.
  QzControl::FailNext("FWxHardwareOptionsRequest.Create", 1, 0);
  EXPECT_EQ(E_OUTOFMEMORY, early_->put_HardwareDriverType(kDirectX11HardwareDriver));
}

TEST_F(HardwareOptionsTest, OptimizationLevel) {
  // The request carries the current driver type next to the level, so the type is fixed here to
  // make the logged text known.
  GRxDriverSettings::SetHardwareDriverType(8);
  EXPECT_EQ(kOptimizationLevel3, Read(options_, L"UserOptimizationLevel").lVal);
  ASSERT_EQ(S_OK, Write(options_, L"UserOptimizationLevel", CComVariant(static_cast<LONG>(kOptimizationLevel1))));
  EXPECT_EQ(1, GRxDriverSettings::GetUserOptimizationLevel());
  EXPECT_EQ("FWxHardwareOptionsRequest driverType=8 optimizationLevel=1", LastRequest());
  EXPECT_EQ(S_OK, Write(options_, L"UserOptimizationLevel", CComVariant(static_cast<LONG>(kOptimizationLevel1))));
  // The log has not been cleared since the first put, so a count still at 1 means the repeated
  // level sent nothing.
  EXPECT_EQ(1, Sent());
  EXPECT_EQ(E_INVALIDARG, Write(options_, L"UserOptimizationLevel", CComVariant(0xD805L)));
  EXPECT_EQ(0, Saves());
  // Level 4 has no enum value, so the getter fails. The put fails as well, even for the valid
  // level 0, because it needs the current level to compare with.
  GRxDriverSettings::SetUserOptimizationLevel(4);
  Read(options_, L"UserOptimizationLevel", E_FAIL);
  EXPECT_EQ(E_FAIL, Write(options_, L"UserOptimizationLevel", CComVariant(static_cast<LONG>(kOptimizationLevel0))));
}

TEST_F(HardwareOptionsTest, FeatureLevel) {
  struct Row {
    LONG value;
    HRESULT result;
    int level;
    const char* fields;
  };
  // The level decides the other fields: levels 2 and 3 go with optimization level 3, and level 1
  // with 1, while furtherSetting2 is 2 at level 3 and 0 at the others. A null in the last column
  // marks a refused value. The accepted rows end at level 1, which the refused rows must then
  // leave alone.
  const Row rows[] = {
      {kFeatureLevel2, S_OK, 2, "featureLevel=2 optimizationLevel=3 furtherSetting1=2 furtherSetting2=0"},
      {kFeatureLevel3, S_OK, 3, "featureLevel=3 optimizationLevel=3 furtherSetting1=2 furtherSetting2=2"},
      {kFeatureLevel1, S_OK, 1, "featureLevel=1 optimizationLevel=1 furtherSetting1=2 furtherSetting2=0"},
      {kFeatureLevelRetired, E_FAIL, 1, nullptr},
      {0x16605, E_INVALIDARG, 1, nullptr},
      {0x16600, E_INVALIDARG, 1, nullptr},
  };
  GRxDriverSettings::SetFeatureLevel(2);
  GRxDriverSettings::SetFeatureLevel(1);
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.value));
    // The first row has to be a real change, or it would send and save nothing.
    if (row.value == kFeatureLevel2) GRxDriverSettings::SetFeatureLevel(1);
    QzControl::ClearAllLogs();
    EXPECT_EQ(row.result, Write(options_, L"FeatureLevel", CComVariant(row.value)));
    EXPECT_EQ(row.level, GRxDriverSettings::GetFeatureLevel());
    EXPECT_EQ(row.fields ? 1 : 0, Saves());
    // Refused rows stop here. They have no expected text, and building a string from the null
    // pointer would be undefined.
    if (!row.fields) {
      EXPECT_EQ(0, Sent());
      continue;
    }
    EXPECT_EQ(std::string("FWxHardwareOptionsRequest ") + row.fields, LastRequest());
    // Set and saved before the request ran.
    const std::vector<std::string> graphics = QzControl::LogEntries("graphics");
    // The size is checked fatally because the next two lines index the list.
    ASSERT_GE(graphics.size(), 2u);
    EXPECT_EQ("SetFeatureLevel " + std::to_string(row.level), graphics[0]);
    EXPECT_EQ("SaveUserSettingsToRegistry", graphics[1]);
  }
  EXPECT_EQ(2, FWxHardwareOptionsRequest::FurtherSetting1());
  // Unchanged: nothing at all.
  QzControl::ClearAllLogs();
  EXPECT_EQ(S_OK, Write(options_, L"FeatureLevel", CComVariant(static_cast<LONG>(kFeatureLevel1))));
  EXPECT_EQ(0, Sent());
  EXPECT_EQ(0, Saves());
  // A refused request leaves the level changed and saved.
  QzControl::FailNext("SVxApp::ProcessNoTxnRequest", 1, 5);
  EXPECT_EQ(E_FAIL, Write(options_, L"FeatureLevel", CComVariant(static_cast<LONG>(kFeatureLevel3))));
  EXPECT_EQ(3, GRxDriverSettings::GetFeatureLevel());
  // The logs were cleared before the unchanged put, which saved nothing, so this one save belongs
  // to the put whose request was refused. Level and save come before the request and are not taken
  // back.
  EXPECT_EQ(1, Saves());
  // Level 0 has no enum value, so reading it is an error.
  GRxDriverSettings::SetFeatureLevel(0);
  Read(options_, L"FeatureLevel", E_FAIL);
}

TEST_F(HardwareOptionsTest, OptimizationSwitchAndHydra) {
  GRxDriverSettings::SetHardwareDriverType(8);
  // The two types are made to differ, 8 against 3, so the later check can show that the put copies
  // the current type 8 into the user's choice.
  GRxDriverSettings::SetUserSpecifiedDriverType(3);
  EXPECT_EQ(VARIANT_FALSE, Read(options_, L"UserOptimizationLevelIsZero").boolVal);
  QzControl::ClearAllLogs();
  EXPECT_EQ(S_OK, Write(options_, L"UserOptimizationLevelIsZero", CComVariant(false)));
  // FALSE is already the value, so not even a setter or a save may appear in the graphics log.
  EXPECT_TRUE(QzControl::LogEntries("graphics").empty());
  // Turning the switch on stores level 0, logs the driver change and saves, all directly in the
  // driver settings. Turning it off again stores level 3.
  ASSERT_EQ(S_OK, Write(options_, L"UserOptimizationLevelIsZero", CComVariant(true)));
  EXPECT_EQ(0, GRxDriverSettings::GetUserOptimizationLevel());
  EXPECT_EQ(VARIANT_TRUE, Read(options_, L"UserOptimizationLevelIsZero").boolVal);
  EXPECT_EQ(1, Entries("graphics", "LogDriverChange 8 XLayer changes the graphics driver"));
  EXPECT_EQ(8, GRxDriverSettings::GetHardwareDriverType());
  EXPECT_EQ(8, GRxDriverSettings::GetUserSpecifiedDriverType());
  EXPECT_EQ(1, Saves());
  ASSERT_EQ(S_OK, Write(options_, L"UserOptimizationLevelIsZero", CComVariant(false)));
  EXPECT_EQ(3, GRxDriverSettings::GetUserOptimizationLevel());
  // Neither put of the switch went through a request.
  EXPECT_EQ(0, Sent());

  QzControl::ClearAllLogs();
  // FALSE is unchanged and passes without Hydra support. TRUE is a change, so the support is
  // tested and the put refused with nothing stored or saved.
  EXPECT_EQ(S_OK, Write(options_, L"EnableHydra", CComVariant(false)));
  EXPECT_EQ(E_INVALIDARG, Write(options_, L"EnableHydra", CComVariant(true)));
  EXPECT_EQ(0, GRxDriverSettings::GetEnableHydra());
  EXPECT_EQ(0, Saves());
  QzControl::SetSetting("SMxBridgeUtility.HydraSupported", "1");
  ASSERT_EQ(S_OK, Write(options_, L"EnableHydra", CComVariant(true)));
  EXPECT_EQ(1, GRxDriverSettings::GetEnableHydra());
  EXPECT_EQ(VARIANT_TRUE, Read(options_, L"EnableHydra").boolVal);
  EXPECT_EQ(1, Saves());
  // Writing TRUE a second time is again no change, so the count of saves stays at 1.
  EXPECT_EQ(S_OK, Write(options_, L"EnableHydra", CComVariant(true)));
  EXPECT_EQ(1, Saves());
  EXPECT_EQ(0, Sent());
}

TEST_F(HardwareOptionsTest, DriverInformation) {
  const std::wstring none = L"No graphics driver information: no view has been drawn.";
  EXPECT_EQ(none, std::wstring(Read(options_, L"DriverInformation").bstrVal));
  EXPECT_EQ(E_INVALIDARG, early_->get_DriverInformation(nullptr));
  GRxDrawTarget target;
  target.SetInformation(L"Adapter: Stand-in");
  GRxDriverSettings::SetMostRecentDrawTarget(&target);
  // A draw target alone is not enough. Without driver settings the text is the same as with no
  // target, even though its adapter information is set.
  EXPECT_EQ(none, std::wstring(Read(options_, L"DriverInformation").bstrVal));

  GRxDrawTargetDriverSettings driver;
  driver.description = L"Stand-in 3D";
  driver.version = L"31.0";
  driver.driverDate = L"2026-01-02";
  target.SetDriverSettings(&driver);
  // A new memory DC starts with a one-pixel monochrome bitmap, so a 32-bit bitmap is selected to
  // give it a known colour depth.
  HDC memory = CreateCompatibleDC(nullptr);
  HBITMAP deep = CreateBitmap(4, 4, 1, 32, nullptr);
  ASSERT_TRUE(SelectObject(memory, deep));
  struct Row {
    const char* what;
    bool versions;
    bool screen;
    const char* screenBits;
    std::wstring text;
  };
  // A depth of 8 bits adds the warning, 32 does not. Without version texts the version line stays
  // as an empty line. The last row keeps the screen at 8 bits but expects 32, so the depth must
  // come from the DC the target draws on and not from the screen.
  const Row rows[] = {
      {"a screen of 8 bits", true, true, "8",
       L"Graphics driver: Stand-in 3D\r\nDriver version: 31.0 (2026-01-02)\r\n"
       L"Color depth: 8 bits per pixel (too low for shaded views)\r\n\r\nAdapter: Stand-in"},
      {"a screen of 32 bits, no version texts", false, true, "32",
       L"Graphics driver: Stand-in 3D\r\n\r\nColor depth: 32 bits per pixel\r\n\r\nAdapter: Stand-in"},
      {"a memory DC of 32 bits", true, false, "8",
       L"Graphics driver: Stand-in 3D\r\nDriver version: 31.0 (2026-01-02)\r\n"
       L"Color depth: 32 bits per pixel\r\n\r\nAdapter: Stand-in"},
  };
  HDC screen = GetDC(nullptr);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    driver.hasVersionTexts = row.versions;
    QzControl::SetSetting("GetDeviceCaps.ScreenBitsPixel", row.screenBits);
    target.SetDC(row.screen ? screen : memory);
    EXPECT_EQ(row.text, std::wstring(Read(options_, L"DriverInformation").bstrVal));
  }
  // The three rows probe the driver once each. The two earlier reads came before the target had
  // driver settings and add nothing.
  EXPECT_EQ(3, driver.ProbeCount());
  // A DC from GetDC is released, while one that was created is deleted. The memory DC goes before
  // the bitmap because GDI does not delete a bitmap that is still selected into a DC.
  ReleaseDC(nullptr, screen);
  DeleteDC(memory);
  DeleteObject(deep);
}

TEST_F(HardwareOptionsTest, TheApplicationGoneAndARestart) {
  QzControl::SetSetting("SMxBridgeUtility.HydraSupported", "1");
  ReleaseApplication();
  Read(options_, L"Application", E_FAIL);
  // Level 2 is a change and needs a request, which cannot be sent without the Application.
  EXPECT_EQ(E_FAIL, Write(options_, L"UserOptimizationLevel", CComVariant(static_cast<LONG>(kOptimizationLevel2))));
  // An unchanged level needs nothing.
  EXPECT_EQ(S_OK, Write(options_, L"UserOptimizationLevel", CComVariant(static_cast<LONG>(kOptimizationLevel3))));
  // This put and the next two succeed with the Application gone. Hydra and the optimization switch
  // are written straight into the driver settings and saved there.
  ASSERT_EQ(S_OK, Write(options_, L"EnableHydra", CComVariant(true)));
  ASSERT_EQ(S_OK, Write(options_, L"FeatureLevel", CComVariant(static_cast<LONG>(kFeatureLevel2))));
  ASSERT_EQ(S_OK, Write(options_, L"UserOptimizationLevelIsZero", CComVariant(true)));
  // Reset followed by the load plays the restart. Hydra is checked as 0 in between, so the values
  // read afterwards must come from the registry and not from memory. The final level 0 is what the
  // optimization switch stored.
  GRxDriverSettings::ResetUserSettings();
  EXPECT_EQ(0, GRxDriverSettings::GetEnableHydra());
  GRxDriverSettings::LoadUserSettingsFromRegistry();
  EXPECT_EQ(1, GRxDriverSettings::GetEnableHydra());
  EXPECT_EQ(2, GRxDriverSettings::GetFeatureLevel());
  EXPECT_EQ(0, GRxDriverSettings::GetUserOptimizationLevel());
}

}  // namespace

// GeneralOptions and GripSnapOptions through the server Application, late-bound by name: what a
// put's request carries, the font set and its notice, the hover time, the start-up files, the
// tooltip delays, what a restart keeps, and grip snap keeping the general options alive.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <regex>
#include <string>

#include <fwxdisplayrequests.h>
#include <fwxpreferences.h>
#include <utxproject.h>

#include "options_fixture.h"
#include "qztest_uipvtfactory.h"

namespace {

using namespace QzOptionsTest;

// This returns a reference, so a test that assigns through it changes the same store the puts and
// gets work on. That is how the tests below prepare a state without sending a request.
FWxPreferences& Store() { return FWxPreferences::Store(); }

// The fields of a request run's log entry, in order ("name" of each " name=value").
std::vector<std::string> FieldNames(const std::string& entry) {
  std::vector<std::string> names;
  // The leading space is part of the match, so the request's own name at the start of the entry is
  // not taken for a field. "FWxGeneralOptionsRequest selectGrounded=1" yields just
  // "selectGrounded". The static keeps the pattern from being compiled again on later calls.
  static const std::regex field(" ([A-Za-z0-9]+)=");
  // A default-built iterator is the end mark. An entry without fields gives an empty list, not an
  // error.
  for (auto it = std::sregex_iterator(entry.begin(), entry.end(), field); it != std::sregex_iterator(); ++it)
    names.push_back((*it)[1]);
  return names;
}

// Each test gets its own GeneralOptions object, fetched by name from the session's Application,
// and a scratch folder for start-up files. Tests write through the object and check the result
// code, the store behind it and the log of requests.
class GeneralOptionsTest : public OptionsSession {
 protected:
  // The base set-up has to run first because app_ comes from it. If the object can't be fetched,
  // the fatal assertion keeps the test body from running, while TearDown still runs.
  void SetUp() override {
    OptionsSession::SetUp();
    general_ = Object(app_, L"GeneralOptions");
    ASSERT_TRUE(general_);
    // The process id keeps test processes that run at the same time out of each other's folder.
    folder_ = std::filesystem::temp_directory_path() / ("qz_general_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder_);
  }
  // The object is let go before the base class ends the session. The error code overload keeps a
  // failed folder removal from throwing out of the tear-down. The font list is static and the
  // Fonts test narrows it, so the four names are set again for the tests that follow.
  void TearDown() override {
    general_.Release();
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
    SMxDisplayPreferences::SetValidApplicationFonts({L"Arial", L"Segoe UI", L"Tahoma", L"Verdana"});
    OptionsSession::TearDown();
  }
  // This counts requests handed to the framework since the log was last cleared, so a test that
  // wants the count of a single put clears the logs just before it. Zero tells that a put was
  // refused or had nothing to change.
  int Sent() { return Entries("framework", "ProcessNoTxnRequest "); }
  std::wstring File(const std::string& name) {
    const std::filesystem::path path = folder_ / name;
    // The unnamed stream is closed at the end of this statement, so the file is on disk before its
    // path is handed out. Start-up paths are tested for existence, which is why real files are
    // needed.
    std::ofstream(path) << "x";
    return path.wstring();
  }
  CComPtr<IDispatch> general_;
  std::filesystem::path folder_;
};

// The 34 values the fill copies, by their request names.
const std::vector<std::string> kFilled = {
    "userName", "show3DIndicator", "show3DIndicatorLabels", "applicationFont", "applicationFontSize",
    "appOptionScreenSpaceScale", "hoverTimeMilliSeconds", "selectionTolerance", "optimizedSelection",
    "enablePrehighlight", "enableEnhancedHighlighting", "hudShowPrompting", "hudShowCommandAliasInputDialog",
    "hudShowPointerInput", "hudShowLabels", "hudShowAutocomplete", "undoMMFSize", "posIntConvention",
    "showDocTabTooltips", "show2ndLevelTooltips", "showTooltips", "secondLevelTooltipDelay", "tooltipDelay",
    "numVersions", "fileFlagC", "startupModeOn", "startupMode", "fileFlagA", "startupTemplate", "startupProject",
    "fileValueD", "fileStateOn", "fileStateSecond", "showHomeBaseOnStartup"};

// A put is expected to send the whole filled set and not just the value it changes. A property
// whose field is already among the 34, such as UndoMMFSize, gives 34 names; FileFlagB is not among
// them and gives 35.
TEST_F(GeneralOptionsTest, APutCarriesTheFilledValuesAndItsOwn) {
  ASSERT_EQ(34u, kFilled.size());
  struct Row {
    const wchar_t* property;
    CComVariant value;
    std::string field;  // the put's own field
  };
  const Row rows[] = {
      {L"UndoMMFSize", CComVariant(100L), "undoMMFSize"},
      {L"HUDShowPrompting", CComVariant(false), "hudShowPrompting"},
      {L"FileFlagB", CComVariant(true), "fileFlagB"},
      {L"SpellCheckEnabled", CComVariant(false), "spellCheckEnabled"},
      {L"StartupMode", CComVariant(0x11504L), "startupModeOn"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(Narrow(row.property));
    QzControl::ClearAllLogs();
    ASSERT_EQ(S_OK, Write(general_, row.property, row.value));
    const std::vector<std::string> runs = RequestFields();
    // Exactly one run is required, so a row's value must differ from the stored one. A put that
    // changes nothing may send no request at all.
    ASSERT_EQ(1u, runs.size());
    std::vector<std::string> names = FieldNames(runs[0]);
    std::vector<std::string> expected = kFilled;
    if (std::find(expected.begin(), expected.end(), row.field) == expected.end()) expected.push_back(row.field);
    // Both lists are sorted because the order of the fields is not under test. They stay vectors,
    // so a field sent twice would still make the comparison fail.
    std::sort(names.begin(), names.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected, names);
    // The getter may answer in another variant type than the one written, and variants of
    // different types do not compare equal. The expected value is therefore converted to the type
    // that came back.
    const CComVariant back = Read(general_, row.property);
    CComVariant expectedValue = row.value;
    ASSERT_EQ(S_OK, expectedValue.ChangeType(back.vt));
    EXPECT_TRUE(expectedValue == back);
  }
  // Grip snap: one field, no fill.
  CComPtr<IDispatch> grip = Object(general_, L"GripSnapOptions");
  // Cleared after the grip snap object is fetched, so the log holds what this one put does.
  QzControl::ClearAllLogs();
  ASSERT_EQ(S_OK, Write(grip, L"SelectGrounded", CComVariant(true)));
  ASSERT_EQ(1u, RequestFields().size());
  EXPECT_EQ("FWxGeneralOptionsRequest selectGrounded=1", RequestFields()[0]);
  EXPECT_TRUE(Store().gripSnap.selectGrounded);
}

TEST_F(GeneralOptionsTest, Fonts) {
  // The recorder exists from the start but is not installed until the second pass, so the first
  // pass shows the puts working without a factory.
  QzTest::RecordingUIPvtFactory ui;
  // Valid once, then no longer: only the fonts valid now are accepted.
  ASSERT_EQ(S_OK, Write(general_, L"ApplicationFont", CComVariant(L"Verdana")));
  SMxDisplayPreferences::SetValidApplicationFonts({L"Arial", L"Tahoma", L"Ärial Ünicode"});
  struct Row {
    const wchar_t* property;
    CComVariant value;
    HRESULT result;
    int sent;
  };
  // The rows build on each other, so their order matters. The second Arial sends nothing because
  // the first already stored it. The lower-case "arial" fails because names are matched with their
  // case. An empty name is a bad argument, while a name outside the list is a plain failure, and
  // that includes Verdana, which was accepted a moment ago.
  const Row rows[] = {
      {L"ApplicationFont", CComVariant(L"Arial"), S_OK, 1},
      {L"ApplicationFont", CComVariant(L"Arial"), S_OK, 0},
      {L"ApplicationFont", CComVariant(L"arial"), E_FAIL, 0},
      {L"ApplicationFont", CComVariant(L"Ärial Ünicode"), S_OK, 1},
      {L"ApplicationFont", CComVariant(L""), E_INVALIDARG, 0},
      {L"ApplicationFont", CComVariant(L"Courier"), E_FAIL, 0},
      {L"ApplicationFont", CComVariant(L"Verdana"), E_FAIL, 0},
      {L"ApplicationFontSize", CComVariant(9L), S_OK, 1},
      {L"ApplicationFontSize", CComVariant(10L), E_FAIL, 0},
      {L"ApplicationFontSize", CComVariant(8L), S_OK, 1},
  };
  for (bool withFactory : {false, true}) {
    if (withFactory) ui.Install();
    for (const Row& row : rows) {
      SCOPED_TRACE(Narrow(row.property) + (withFactory ? " with the factory" : ""));
      // The row that expects Arial to be sent needs another font in the store, whatever the reset
      // left there. The second Arial row has sent = 0 and is left out, as it must meet an
      // unchanged value.
      if (std::wstring(row.property) == L"ApplicationFont" && row.sent && withFactory && row.value == CComVariant(L"Arial"))
        Store().GetDisplayPreferences().applicationFont = L"Tahoma";
      QzControl::ClearAllLogs();
      ui.ClearCalls();
      EXPECT_EQ(row.result, Write(general_, row.property, row.value));
      EXPECT_EQ(row.sent, Sent());
      // With the factory installed, a put that sends a request also gives one notice, for the font
      // size as well as for the font. Refused and unchanged puts give none.
      EXPECT_EQ(withFactory && row.sent ? 1u : 0u, ui.Calls().size());
      if (!ui.Calls().empty()) EXPECT_EQ(75, ui.Calls()[0].position);
    }
    // The second pass must not start from the font and size the first one left behind.
    Store().Reset();
  }
  // The factory's flag pair; without the factory not supported.
  ASSERT_EQ(S_OK, Write(general_, L"UIFactoryFlag", CComVariant(true)));
  EXPECT_EQ(VARIANT_TRUE, Read(general_, L"UIFactoryFlag").boolVal);
  // The loop left the factory installed, which the flag pair above needed. From here on both the
  // put and the get must answer E_NOTIMPL.
  ui.Uninstall();
  EXPECT_EQ(E_NOTIMPL, Write(general_, L"UIFactoryFlag", CComVariant(true)));
  Read(general_, L"UIFactoryFlag", E_NOTIMPL);
}

TEST_F(GeneralOptionsTest, HoverTimeAndDelays) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // Hover time is given in seconds and stored in milliseconds, limited to 0 through 20000. So 25
  // becomes 20000, -1 becomes 0, and 1.2345 becomes 1234 with the half millisecond dropped. The
  // infinities go to the nearest limit, but NaN has no nearest limit and is refused.
  const std::tuple<double, HRESULT, uint32_t> hover[] = {
      {25.0, S_OK, 20000}, {-1.0, S_OK, 0}, {0.0005, S_OK, 0}, {1.2345, S_OK, 1234}, {inf, S_OK, 20000},
      {-inf, S_OK, 0},     {nan, E_INVALIDARG, 777}};
  for (auto [value, result, ms] : hover) {
    SCOPED_TRACE(value);
    // The marker 777 is put back for each row, so the NaN row can show that a refused value leaves
    // the store as it was.
    Store().selection.hoverTimeMilliSeconds = 777;
    EXPECT_EQ(result, Write(general_, L"HoverTime", CComVariant(value)));
    EXPECT_EQ(ms, Store().selection.hoverTimeMilliSeconds);
  }
  // The delays need their tooltips on, are sent even unchanged, and refuse what has no milliseconds.
  for (const wchar_t* delay : {L"TooltipDelay", L"SecondLevelTooltipDelay"}) {
    SCOPED_TRACE(Narrow(delay));
    const bool second = std::wstring(delay) == L"SecondLevelTooltipDelay";
    // A reference to the switch that belongs to this delay, so the lines below turn the right
    // tooltips on and off directly in the store, without a request.
    bool& on = second ? Store().ribbon.show2ndLevelTooltips : Store().ribbon.showTooltips;
    on = false;
    EXPECT_EQ(E_FAIL, Write(general_, delay, CComVariant(1.5)));
    on = true;
    QzControl::ClearAllLogs();
    EXPECT_EQ(S_OK, Write(general_, delay, CComVariant(1.5)));
    EXPECT_EQ(S_OK, Write(general_, delay, CComVariant(1.5)));
    EXPECT_EQ(2, Sent());
    EXPECT_EQ(1.5, Read(general_, delay).dblVal);
    // Unlike the hover time, a delay is not limited to a range but refused: -1 is an error here
    // and not 0. 5e6 seconds would be 5e9 milliseconds, more than 32 bits can hold.
    for (double bad : {nan, inf, 5e6, -1.0}) EXPECT_EQ(E_INVALIDARG, Write(general_, delay, CComVariant(bad))) << bad;
  }
}

TEST_F(GeneralOptionsTest, StartupFiles) {
  const std::wstring part = File("start.zpf");
  const std::wstring upper = File("START2.ZPF");
  // A project of the extension the library writes its projects with.
  const std::wstring extension = UTxProject::kExtension;
  // The library's extension is wide text and is narrowed character by character, which works as
  // long as it is plain ASCII.
  const std::wstring project = File("work" + std::string(extension.begin(), extension.end()));
  const std::wstring text = File("notes.txt");
  const std::wstring missing = (folder_ / "missing.zpf").wstring();
  FWxFilePreferences& file = Store().file;
  file.startupModeOn = true;
  file.startupMode = 0;
  // With mode 0 stored, even a good template path is refused. The mode put that follows stores 2,
  // and the same path is then accepted in the first row.
  EXPECT_EQ(E_FAIL, Write(general_, L"StartupTemplate", CComVariant(part.c_str())));
  ASSERT_EQ(S_OK, Write(general_, L"StartupMode", CComVariant(0x11503L)));
  EXPECT_EQ(2u, file.startupMode);
  struct Row {
    const wchar_t* property;
    std::wstring value;
    HRESULT result;
  };
  // The extension is compared without regard to case, and a path must name an existing file.
  // Template and project each refuse the other's extension, so a file that exists is not enough.
  const Row rows[] = {
      {L"StartupTemplate", part, S_OK},
      {L"StartupTemplate", upper, S_OK},
      {L"StartupTemplate", L"  " + part + L" ", S_OK},
      {L"StartupTemplate", missing, E_INVALIDARG},
      {L"StartupTemplate", text, E_INVALIDARG},
      {L"StartupTemplate", project, E_INVALIDARG},
      {L"StartupProject", project, S_OK},
      {L"StartupProject", part, E_INVALIDARG},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.value.begin(), row.value.end()));
    // The value before the put is kept because a refused path must leave the earlier one in place.
    const CComVariant before = Read(general_, row.property);
    EXPECT_EQ(row.result, Write(general_, row.property, CComVariant(row.value.c_str())));
    // Tested trimmed, stored as given.
    const CComVariant after = Read(general_, row.property);
    EXPECT_TRUE(row.result == S_OK ? after == CComVariant(row.value.c_str()) : after == before);
  }
  // Off keeps the mode.
  ASSERT_EQ(S_OK, Write(general_, L"StartupMode", CComVariant(0x11504L)));
  EXPECT_FALSE(file.startupModeOn);
  EXPECT_EQ(2u, file.startupMode);
  // The getter answers from the on/off switch first: it reports 0x11504 although the stored mode
  // is still 2.
  EXPECT_EQ(0x11504, Read(general_, L"StartupMode").lVal);
  EXPECT_EQ(E_INVALIDARG, Write(general_, L"StartupMode", CComVariant(0x11505L)));
  EXPECT_EQ(E_FAIL, Write(general_, L"FileState", CComVariant(0x11804L)));
  ASSERT_EQ(S_OK, Write(general_, L"FileState", CComVariant(0x11802L)));
  EXPECT_TRUE(file.fileStateOn && file.fileStateSecond);
}

TEST_F(GeneralOptionsTest, RangesAndConversions) {
  // The pairs sit on both sides of a limit: 8191 passes and 8192 does not, 10 passes and 11 does
  // not. NaN needs its own row because it compares false with both bounds and would slip through a
  // plain "below or above" test.
  const std::tuple<const wchar_t*, CComVariant, HRESULT> rows[] = {
      {L"UndoMMFSize", CComVariant(0L), E_INVALIDARG},    {L"UndoMMFSize", CComVariant(8191L), S_OK},
      {L"UndoMMFSize", CComVariant(8192L), E_INVALIDARG}, {L"SelectionTolerance", CComVariant(10L), S_OK},
      {L"SelectionTolerance", CComVariant(11L), E_INVALIDARG},
      {L"AppOptionScreenSpaceScale", CComVariant(0.19), E_INVALIDARG},
      {L"AppOptionScreenSpaceScale", CComVariant(5.0), S_OK},
      {L"AppOptionScreenSpaceScale", CComVariant(std::numeric_limits<double>::quiet_NaN()), E_INVALIDARG},
      {L"UserName", CComVariant(L"Engineer One"), S_OK},
  };
  for (const auto& [property, value, result] : rows) {
    SCOPED_TRACE(Narrow(property));
    EXPECT_EQ(result, Write(general_, property, value));
  }
  // The name was written through the general options, and the Application must show the same one.
  EXPECT_EQ(CComVariant(L"Engineer One"), Read(app_, L"UserName"));
  EXPECT_EQ(CComVariant(L"Engineer One"), Read(general_, L"UserName"));
  // The report convention: TRUE is the framework's 0.
  ASSERT_EQ(S_OK, Write(general_, L"PosIntConvention", CComVariant(false)));
  EXPECT_EQ(1u, Store().report.posIntConvention);
  EXPECT_EQ(VARIANT_FALSE, Read(general_, L"PosIntConvention").boolVal);
  ASSERT_EQ(S_OK, Write(general_, L"PosIntConvention", CComVariant(true)));
  EXPECT_EQ(VARIANT_TRUE, Read(general_, L"PosIntConvention").boolVal);
  EXPECT_EQ(0x11601, Read(general_, L"FixedChoice").lVal);
  EXPECT_EQ(VARIANT_TRUE, Read(general_, L"InactiveGeneralFlag3").boolVal);
  EXPECT_EQ(0x0300D700, Read(general_, L"Type").lVal);
  // The children answer their own Type (their behaviour is tested with them).
  EXPECT_EQ(0x03020500, Read(Object(general_, L"SpellCheckOptions"), L"Type").lVal);
  EXPECT_EQ(0x03013800, Read(Object(general_, L"ThreadTableQuery"), L"Type").lVal);
}

TEST_F(GeneralOptionsTest, ShowTooltipsIsNotSavedUntilAnotherOptionIs) {
  ASSERT_EQ(S_OK, Write(general_, L"ShowTooltips", CComVariant(false)));
  EXPECT_FALSE(Store().ribbon.showTooltips);
  // Reset and then load plays a restart: memory is dropped and what the registry holds comes back.
  // The tooltips are on again, so the put had changed memory alone.
  Store().Reset();
  Store().LoadFromRegistry();
  EXPECT_EQ(VARIANT_TRUE, Read(general_, L"ShowTooltips").boolVal);
  ASSERT_EQ(S_OK, Write(general_, L"ShowTooltips", CComVariant(false)));
  // This put saves the preferences, and the unsaved tooltip switch goes along with it. The switch
  // had to be written again just before, since the reload had turned it back on.
  ASSERT_EQ(S_OK, Write(general_, L"UndoMMFSize", CComVariant(64L)));
  Store().Reset();
  Store().LoadFromRegistry();
  EXPECT_EQ(VARIANT_FALSE, Read(general_, L"ShowTooltips").boolVal);
  EXPECT_EQ(64, Read(general_, L"UndoMMFSize").lVal);
}

TEST_F(GeneralOptionsTest, GripSnapKeepsTheGeneralOptionsAlive) {
  const int64_t before = QzControl::Live("api.objects");
  CComPtr<IDispatch> grip = Object(general_, L"GripSnapOptions");
  ASSERT_TRUE(grip);
  // Both gets must lead to one COM identity, so the property hands out the same object while it is
  // held.
  EXPECT_TRUE(grip.IsEqualObject(Object(general_, L"GripSnapOptions")));
  // Only its own interface and IDispatch.
  CComPtr<IUnknown> support;
  EXPECT_EQ(E_NOINTERFACE, grip->QueryInterface(IID__IQzObjectSupport, reinterpret_cast<void**>(&support)));
  EXPECT_EQ(E_NOINTERFACE, general_->QueryInterface(IID__IQzObjectSupport, reinterpret_cast<void**>(&support)));
  // After these two releases the test's hold on the general options goes through grip alone. If
  // grip did not keep its owner, the calls below would reach a destroyed object.
  general_.Release();
  ReleaseApplication();
  // The held grip snap still reads and sets through its owner.
  EXPECT_EQ(S_OK, Write(grip, L"HUDShowDOF", CComVariant(false)));
  EXPECT_FALSE(Store().gripSnap.hudShowDOF);
  EXPECT_EQ(VARIANT_FALSE, Read(grip, L"HUDShowDOF").boolVal);
  EXPECT_EQ(0x03018400, Read(grip, L"Type").lVal);
  grip.Release();
  // The first count was taken while general_ was held and before grip was fetched. Letting grip go
  // must also free the owner it kept, so the count ends below that.
  EXPECT_LT(QzControl::Live("api.objects"), before);
}

TEST_F(GeneralOptionsTest, TheApplicationGone) {
  ReleaseApplication();
  // Value-first: unchanged S_OK, changed E_FAIL; the store departures work.
  EXPECT_EQ(S_OK, Write(general_, L"UndoMMFSize", CComVariant(512L)));
  EXPECT_EQ(E_FAIL, Write(general_, L"UndoMMFSize", CComVariant(513L)));
  EXPECT_EQ(E_FAIL, Write(general_, L"FileFlagA", CComVariant(false)));
  // This property and StartupModeOn are written straight into the store, so they succeed with no
  // Application to send a request through.
  EXPECT_EQ(S_OK, Write(general_, L"HUDShowAutocomplete", CComVariant(false)));
  EXPECT_EQ(S_OK, Write(general_, L"StartupModeOn", CComVariant(false)));
  EXPECT_FALSE(Store().file.startupModeOn);
  CComVariant none;
  EXPECT_EQ(E_FAIL, QzTest::ByName(general_, L"Parent", DISPATCH_PROPERTYGET, {}, &none));
}

}  // namespace

// The Application's single values: the framework switches with their conditions, the other values
// and what the stand-in behind each one sees after a setter.
#include <gtest/gtest.h>

#include <atlcomcli.h>
#include <fwxfileaccesseventsmgr.h>
#include <fwxtranscriptmgr.h>
#include <mixmemory.h>
#include <qzcontrol.h>
#include <qzmisc.h>
#include <svxapp.h>
#include <svxutil.h>
#include <ucx3dprintservices.h>
#include <utxutil.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <string>

#include "props_support.h"
#include "qztest_vtable.h"

namespace {

using QzPropsTest::ApplicationFixture;
using QzPropsTest::Narrow;

using BoolGet = HRESULT (STDMETHODCALLTYPE CQzApplicationBase::*)(VARIANT_BOOL*);
using BoolPut = HRESULT (STDMETHODCALLTYPE CQzApplicationBase::*)(VARIANT_BOOL);

// Ties a switch's COM accessors to direct access to the framework object, so that each side can be
// checked against the other instead of a getter merely confirming its own setter.
struct SwitchRow {
  const wchar_t* name;
  BoolGet get;
  BoolPut put;  // null: no setter
  std::function<bool(const SVxApp&)> read;
  // Used only for rows without a setter, to bring the framework into the state that the getter
  // should report.
  std::function<void(SVxApp&, bool)> write;
};

// The rows for _IsTranscriptingOn and _CanReplayTranscript read and write the same framework flag,
// because both getters answer from it. A new switch needs only a row here to go through all the
// checks below.
const SwitchRow kSwitches[] = {
    {L"_ForceMigrationOnOpen", &CQzApplicationBase::get__ForceMigrationOnOpen,
     &CQzApplicationBase::put__ForceMigrationOnOpen, [](const SVxApp& a) { return a.ForceMigrationOnOpen(); },
     [](SVxApp& a, bool v) { a.SetForceMigrationOnOpen(v); }},
    {L"_HarvestStylesOnOpen", &CQzApplicationBase::get__HarvestStylesOnOpen,
     &CQzApplicationBase::put__HarvestStylesOnOpen, [](const SVxApp& a) { return a.HarvestStylesOnOpen(); },
     [](SVxApp& a, bool v) { a.SetHarvestStylesOnOpen(v); }},
    {L"_PurgeStylesOnOpen", &CQzApplicationBase::get__PurgeStylesOnOpen, &CQzApplicationBase::put__PurgeStylesOnOpen,
     [](const SVxApp& a) { return a.PurgeStylesOnOpen(); }, [](SVxApp& a, bool v) { a.SetPurgeStylesOnOpen(v); }},
    {L"_LibraryDocumentModifiable", &CQzApplicationBase::get__LibraryDocumentModifiable,
     &CQzApplicationBase::put__LibraryDocumentModifiable,
     [](const SVxApp& a) { return a.GetLibraryDocumentModifiable(); },
     [](SVxApp& a, bool v) { a.SetLibraryDocumentModifiable(v); }},
    {L"_IsTranscriptingOn", &CQzApplicationBase::get__IsTranscriptingOn, &CQzApplicationBase::put__IsTranscriptingOn,
     [](const SVxApp& a) { return a.TranscriptingOn(); }, [](SVxApp& a, bool v) { a.SetTranscriptingOn(v); }},
    {L"_CanReplayTranscript", &CQzApplicationBase::get__CanReplayTranscript, nullptr,
     [](const SVxApp& a) { return a.TranscriptingOn(); }, [](SVxApp& a, bool v) { a.SetTranscriptingOn(v); }},
    {L"_IsReplayingTranscript", &CQzApplicationBase::get__IsReplayingTranscript, nullptr,
     [](const SVxApp& a) { return a.IsReplayingTranscript(); },
     [](SVxApp& a, bool v) { a.SetReplayingTranscriptOn(v); }},
};

class Values : public ApplicationFixture {};

// Binary mode keeps the line ends exactly as written. A file that cannot be opened reads as empty
// text, so a missing file fails any comparison with expected content.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

TEST_F(Values, FrameworkSwitchesByCondition) {
  for (const SwitchRow& row : kSwitches) {
    SCOPED_TRACE(Narrow(row.name));
    // No framework application: the null out first, then E_FAIL; setters E_FAIL.
    VARIANT_BOOL value = 7;
    EXPECT_EQ(E_INVALIDARG, (App().*row.get)(nullptr));
    EXPECT_EQ(E_FAIL, (App().*row.get)(&value));
    EXPECT_EQ(7, value);
    if (row.put) {
      EXPECT_EQ(E_FAIL, (App().*row.put)(VARIANT_TRUE));
    }

    // Created inside the loop and destroyed at its end, because each row starts by expecting
    // E_FAIL without a framework application.
    SVxApp* app = SVxApp::Create();
    ASSERT_NE(nullptr, app);
    EXPECT_EQ(E_INVALIDARG, (App().*row.get)(nullptr));
    // The last value, 1, is true for C++ but is not VARIANT_TRUE: it must switch the flag on and
    // still be read back as -1. With false in between, each pass changes the state, so a setter
    // that did nothing would be caught.
    for (VARIANT_BOOL given : {VARIANT_BOOL(VARIANT_TRUE), VARIANT_BOOL(VARIANT_FALSE), VARIANT_BOOL(1)}) {
      const bool on = given != 0;
      if (row.put) {
        EXPECT_EQ(S_OK, (App().*row.put)(given));
      } else {
        row.write(*app, on);
      }
      EXPECT_EQ(on, row.read(*app));
      ASSERT_EQ(S_OK, (App().*row.get)(&value));
      EXPECT_EQ(on ? VARIANT_TRUE : VARIANT_FALSE, value);
      // By name the same.
      ATL::CComVariant byName;
      // Late binding goes through GetIDsOfNames and Invoke, so this also checks that the name in
      // the row leads to the same property.
      ASSERT_EQ(S_OK, QzPropsTest::GetByName(server_, row.name, &byName));
      EXPECT_EQ(on ? VARIANT_TRUE : VARIANT_FALSE, byName.boolVal);
    }
    SVxApp::Destroy();
  }
}

// Runs through all four combinations of the two flags. Replaying must make no difference: with
// transcripting off and replaying on, the answer is still VARIANT_FALSE.
TEST_F(Values, CanReplayTranscriptAnswersWhetherTranscriptingIsOnInEveryState) {
  SVxApp* app = SVxApp::Create();
  for (bool transcripting : {false, true}) {
    for (bool replaying : {false, true}) {
      app->SetTranscriptingOn(transcripting);
      app->SetReplayingTranscriptOn(replaying);
      // The two start with different values, so they cannot compare equal merely because neither
      // getter wrote anything.
      VARIANT_BOOL can = 7, on = 8;
      ASSERT_EQ(S_OK, App().get__CanReplayTranscript(&can));
      ASSERT_EQ(S_OK, App().get__IsTranscriptingOn(&on));
      EXPECT_EQ(on, can);
      EXPECT_EQ(transcripting ? VARIANT_TRUE : VARIANT_FALSE, can);
    }
  }
}

TEST_F(Values, SuppressFileDirtyEventsIsTheInverseOfTheFrameworkFlagWithoutAFrameworkApplication) {
  // The manager is reached without a framework application, and its flag has the opposite sense:
  // events enabled means not suppressed.
  FWxFileAccessEventsMgr* manager = SVxApp::GetFileAccessEventsMgr();
  ASSERT_EQ(nullptr, SVxApp::Get());
  VARIANT_BOOL suppressed = 7;
  EXPECT_EQ(E_INVALIDARG, App().get__SuppressFileDirtyEvents(nullptr));
  ASSERT_EQ(S_OK, App().get__SuppressFileDirtyEvents(&suppressed));
  EXPECT_EQ(VARIANT_FALSE, suppressed);
  EXPECT_TRUE(manager->GetFileDirtyEventsFlag());

  ASSERT_EQ(S_OK, App().put__SuppressFileDirtyEvents(VARIANT_TRUE));
  EXPECT_FALSE(manager->GetFileDirtyEventsFlag());
  ASSERT_EQ(S_OK, App().get__SuppressFileDirtyEvents(&suppressed));
  EXPECT_EQ(VARIANT_TRUE, suppressed);

  // Changes the flag behind the property's back. The getter has to ask the manager each time; a
  // remembered copy would still answer VARIANT_TRUE. This also puts the flag back to the value
  // found at the start.
  manager->SetFileDirtyEventsFlag(true);
  ASSERT_EQ(S_OK, App().get__SuppressFileDirtyEvents(&suppressed));
  EXPECT_EQ(VARIANT_FALSE, suppressed);
}

TEST_F(Values, OtherValuesReadAndChangeTheirStandIns) {
  // Starts as a different object type, so the expected one can only come from the getter.
  ObjectTypeEnum type = kCheckPointObject;
  ASSERT_EQ(S_OK, App().get_Type(&type));
  EXPECT_EQ(kApplicationObject, type);

  VARIANT_BOOL flag = 7;
  ASSERT_EQ(S_OK, App().get_Ready(&flag));
  EXPECT_EQ(VARIANT_FALSE, flag);
  App().SetReady(true);
  ASSERT_EQ(S_OK, App().get_Ready(&flag));
  EXPECT_EQ(VARIANT_TRUE, flag);

  // 2 is neither of the two VARIANT_BOOL values. The setter takes any nonzero value as true, and
  // the getter answers with a proper VARIANT_TRUE.
  ASSERT_EQ(S_OK, App().put_SupportsFileManagement(2));
  EXPECT_TRUE(App().SupportsFileManagement());
  ASSERT_EQ(S_OK, App().get_SupportsFileManagement(&flag));
  EXPECT_EQ(VARIANT_TRUE, flag);

  // This flag belongs to the process and not to the test Application, so its earlier value is kept
  // here and put back after the check.
  const bool transcriptApi = QzMisc::TranscriptAPI();
  ASSERT_EQ(S_OK, App().put__TranscriptAPIChanges(VARIANT_FALSE));
  EXPECT_FALSE(QzMisc::TranscriptAPI());
  ASSERT_EQ(S_OK, App().get__TranscriptAPIChanges(&flag));
  EXPECT_EQ(VARIANT_FALSE, flag);
  QzMisc::TranscriptAPI(transcriptApi);

  QzControl::SetSetting("UTxUtil.InstallPath", "/opt/talmaris");
  QzControl::SetSetting("UTxUtil.AllUsersAppDataPath", "/srv/shared");
  QzControl::SetSetting("UTxUtil.CurrentUserAppDataPath", "/home/u/talmaris");
  QzControl::SetSetting("UTxUtil.LanguageName", "Deutsch");
  // Settings are given as text; the Locale getter at the end of the test must turn this one into
  // the number 1031.
  QzControl::SetSetting("UTxUtil.LanguageID", "1031");
  struct TextRow {
    const char* label;
    HRESULT (STDMETHODCALLTYPE CQzApplicationBase::*get)(BSTR*);
    const wchar_t* expected;
  };
  const TextRow texts[] = {
      {"InstallPath", &CQzApplicationBase::get_InstallPath, L"/opt/talmaris"},
      {"AllUsersAppDataPath", &CQzApplicationBase::get_AllUsersAppDataPath, L"/srv/shared"},
      {"CurrentUserAppDataPath", &CQzApplicationBase::get_CurrentUserAppDataPath, L"/home/u/talmaris"},
      {"LanguageName", &CQzApplicationBase::get_LanguageName, L"Deutsch"},
  };
  for (const TextRow& row : texts) {
    SCOPED_TRACE(row.label);
    EXPECT_EQ(E_INVALIDARG, (App().*row.get)(nullptr));
    // A fresh CComBSTR for each row: taking the address of one that already holds a string would
    // lose that string.
    ATL::CComBSTR text;
    ASSERT_EQ(S_OK, (App().*row.get)(&text));
    EXPECT_STREQ(row.expected, text.m_str);
  }
  LONG locale = 0;
  ASSERT_EQ(S_OK, App().get_Locale(&locale));
  EXPECT_EQ(1031, locale);
}

// The user's name and the default 3D printer are persisted: what a setter changes, the next getter
// and the stand-in read back, and null text is refused without a change.
TEST_F(Values, PersistedNamesRoundTrip) {
  EXPECT_EQ(E_INVALIDARG, App().put_UserName(nullptr));
  ATL::CComBSTR name(L"Ada Lovelace");
  ASSERT_EQ(S_OK, App().put_UserName(name));
  // Asks the utility class directly, so the setter is checked without relying on the getter that
  // follows.
  EXPECT_EQ(std::wstring(L"Ada Lovelace"), UTxUtil::GetUserNameW());
  ATL::CComBSTR back;
  ASSERT_EQ(S_OK, App().get_UserName(&back));
  EXPECT_STREQ(L"Ada Lovelace", back.m_str);

  EXPECT_EQ(E_INVALIDARG, App().put__DefaultPrinter3DName(nullptr));
  // Quotes and a backslash are the characters that a quoted text format has to escape; the name
  // must come back with each of them in place.
  ASSERT_EQ(S_OK, App().put__DefaultPrinter3DName(ATL::CComBSTR(L"Printer \"One\"\\2")));
  EXPECT_EQ(std::wstring(L"Printer \"One\"\\2"), UCx3DPrintServices::GetDefault3DPrinter());
  ATL::CComVariant byName;
  ASSERT_EQ(S_OK, QzPropsTest::GetByName(server_, L"_DefaultPrinter3DName", &byName));
  EXPECT_STREQ(L"Printer \"One\"\\2", byName.bstrVal);

  // A text with a NUL inside is refused: storing it would keep only what comes before the NUL.
  ATL::CComBSTR cut(5, L"ab\0cd");
  EXPECT_EQ(E_INVALIDARG, App().put_UserName(cut));
  // The earlier names are still there, so the refusal came before any change, not after a partial
  // one.
  EXPECT_EQ(std::wstring(L"Ada Lovelace"), UTxUtil::GetUserNameW());
  EXPECT_EQ(E_INVALIDARG, App().put__DefaultPrinter3DName(cut));
  EXPECT_EQ(std::wstring(L"Printer \"One\"\\2"), UCx3DPrintServices::GetDefault3DPrinter());
}

TEST_F(Values, KernelFiguresClampToTheOutTypeAndANullOutIsFail) {
  struct Case {
    const char* value;
    LONG expected;
  };
  // The last figure is 6 GiB, or 0x180000000, which does not fit a LONG. Plain truncation would
  // keep 0x80000000 and report -2147483648; the getters must stop at 2147483647, the same answer
  // as for the row before it.
  const Case cases[] = {{"0", 0}, {"123456", 123456}, {"2147483647", 2147483647}, {"6442450944", 2147483647}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    QzControl::SetSetting("mix.ActiveEntityMemory", c.value);
    QzControl::SetSetting("mix.HistoryTotalMemory", c.value);
    LONG entity = -1, history = -1;
    ASSERT_EQ(S_OK, App().get_TVKActiveEntityMemory(&entity));
    ASSERT_EQ(S_OK, App().get_TVKHistoryMemory(&history));
    EXPECT_EQ(c.expected, entity);
    EXPECT_EQ(c.expected, history);
  }
  // These two getters report a null out as E_FAIL, where most getters in these tests answer
  // E_INVALIDARG. Callers can see the difference, so do not unify the codes.
  EXPECT_EQ(E_FAIL, App().get_TVKActiveEntityMemory(nullptr));
  EXPECT_EQ(E_FAIL, App().get_TVKHistoryMemory(nullptr));
}

// The interactive Application's library reaches the two figures by their slots, 26 and 27.
TEST_F(Values, KernelFiguresSitInSlots26And27) {
  // Each figure is set to the number of its own slot, so two swapped slots would show up at once.
  QzControl::SetSetting("mix.ActiveEntityMemory", "26");
  QzControl::SetSetting("mix.HistoryTotalMemory", "27");
  _IQzApplicationSupport* support = nullptr;
  ASSERT_EQ(S_OK, server_->QueryInterface(IID__IQzApplicationSupport, reinterpret_cast<void**>(&support)));
  LONG entity = 0, history = 0;
  // Calls through the position in the interface's method table instead of by name. Adding,
  // removing or moving a method ahead of these two would still compile but would break callers
  // that rely on the positions.
  EXPECT_EQ(S_OK, QzTest::CallAtPosition(support, 26, &entity));
  EXPECT_EQ(S_OK, QzTest::CallAtPosition(support, 27, &history));
  EXPECT_EQ(26, entity);
  EXPECT_EQ(27, history);
  EXPECT_EQ(E_FAIL, QzTest::CallAtPosition(support, 26, static_cast<LONG*>(nullptr)));
  // Gives back the reference from QueryInterface; TearDown expects the count to reach zero with
  // its own single Release.
  support->Release();
}

TEST_F(Values, TorvaneVersionWritesThreeNumbersAndNothingThroughANullOut) {
  int32_t major = 0, minor = 0, build = 0;
  // The version numbers are shared by the process, so they are saved here and restored on the last
  // line.
  mix::TorvaneVersionNumbers(major, minor, build);
  // Three different numbers, so outs filled in the wrong order cannot pass.
  mix::SetTorvaneVersionNumbers(33, 4, 1207);
  LONG a = -1, b = -1, c = -1;
  ASSERT_EQ(S_OK, App()._GetTorvaneVersion(&a, &b, &c));
  EXPECT_EQ(33, a);
  EXPECT_EQ(4, b);
  EXPECT_EQ(1207, c);
  // Only the third pointer is null, yet the first two must stay at -1: all pointers are checked
  // before any is written.
  a = b = -1;
  EXPECT_EQ(E_INVALIDARG, App()._GetTorvaneVersion(&a, &b, nullptr));
  EXPECT_EQ(-1, a);
  EXPECT_EQ(-1, b);
  mix::SetTorvaneVersionNumbers(major, minor, build);
}

TEST_F(Values, MaterialDisplayUnitsPassThroughTheAssetLibrariesAndWriteNothingThroughANullOut) {
  EXPECT_EQ(E_INVALIDARG, App().get_MaterialDisplayUnits(nullptr));
  // 7 is not one of the two units used below, so the first read must really write the out value.
  MaterialDisplayUnitsEnum units = static_cast<MaterialDisplayUnitsEnum>(7);
  ASSERT_EQ(S_OK, App().put_MaterialDisplayUnits(kMaterialDisplayUnitsDocument));
  ASSERT_EQ(S_OK, App().get_MaterialDisplayUnits(&units));
  EXPECT_EQ(kMaterialDisplayUnitsDocument, units);
  ASSERT_EQ(S_OK, App().put_MaterialDisplayUnits(kMaterialDisplayUnitsApplication));
  ASSERT_EQ(S_OK, App().get_MaterialDisplayUnits(&units));
  EXPECT_EQ(kMaterialDisplayUnitsApplication, units);
  // An unknown unit is refused with E_FAIL, and the read after it shows that the last accepted
  // unit stays in force.
  EXPECT_EQ(E_FAIL, App().put_MaterialDisplayUnits(static_cast<MaterialDisplayUnitsEnum>(3)));
  ASSERT_EQ(S_OK, App().get_MaterialDisplayUnits(&units));
  EXPECT_EQ(kMaterialDisplayUnitsApplication, units);
}

TEST_F(Values, TheExceptionDumpRecordsThePointerWithoutReadingIt) {
  // An address no process can read: a dump that followed it would crash here.
  ASSERT_EQ(S_OK, App()._LogExceptionDump(static_cast<LONGLONG>(0x10)));
  const std::vector<std::string> log = QzControl::LogEntries("exceptions");
  // Exactly one entry: the call must log once, and the log must hold nothing from elsewhere. The
  // entry shows the pointer as a hexadecimal number.
  ASSERT_EQ(1u, log.size());
  EXPECT_EQ("External: exception pointers 0x10", log[0]);
}

TEST_F(Values, MigrationNeedsTheFrameworkAndAnOutAndFollowsTheFile) {
  const std::string path = ::testing::TempDir() + "props_settings.txt";
  {
    // The inner block closes the stream, so the whole file is on disk before the calls below read
    // it.
    std::ofstream out(path, std::ios::binary);
    out << "# talmaris settings 1\nUnits=mm\nTheme=dark\n";
  }
  ATL::CComBSTR file(std::wstring(path.begin(), path.end()).c_str());
  VARIANT_BOOL answer = 7;
  // The file is valid and the out pointer is given, so the missing framework application alone
  // accounts for these two failures, and the answer keeps its 7.
  EXPECT_EQ(E_FAIL, App()._CanMigrateCustomSettings(kApplicationOptionsCustomSettings, file, &answer));
  EXPECT_EQ(E_FAIL, App()._MigrateCustomSettings(kApplicationOptionsCustomSettings, file, &answer));
  EXPECT_EQ(7, answer);
  SVxApp* app = SVxApp::Create();
  EXPECT_EQ(E_FAIL, App()._CanMigrateCustomSettings(kApplicationOptionsCustomSettings, file, nullptr));
  EXPECT_EQ(E_FAIL, App()._MigrateCustomSettings(kApplicationOptionsCustomSettings, file, nullptr));

  // Asking about the wrong kind of settings is a question with the answer no, so the call succeeds
  // and only the out value is false.
  ASSERT_EQ(S_OK, App()._CanMigrateCustomSettings(kDocumentSettingsCustomSettings, file, &answer));
  EXPECT_EQ(VARIANT_FALSE, answer);  // a file of the other kind
  ASSERT_EQ(S_OK, App()._CanMigrateCustomSettings(kApplicationOptionsCustomSettings, file, &answer));
  EXPECT_EQ(VARIANT_TRUE, answer);
  ASSERT_EQ(S_OK, App()._MigrateCustomSettings(kApplicationOptionsCustomSettings, file, &answer));
  EXPECT_EQ(VARIANT_TRUE, answer);
  // A migration does more than answer true: the pairs from the file arrive in the framework
  // application, where "Theme=dark" is found under its key.
  EXPECT_EQ(L"dark", app->MigratedSettings().at(L"Theme"));

  const std::string styles = ::testing::TempDir() + "props_styles.sty";
  {
    std::ofstream out(styles, std::ios::binary);
    // Four lines, of which one is blank. The blank line is neither counted nor copied, hence the
    // count of 3 and the three lines in the result.
    out << "Default\nBlue\n\nThin\n";
  }
  BSTR migrated = nullptr;
  LONG count = -1;
  ASSERT_EQ(S_OK, App()._MigrateStylesLibrary(ATL::CComBSTR(std::wstring(styles.begin(), styles.end()).c_str()), &migrated, &count));
  EXPECT_EQ(3, count);
  ASSERT_NE(nullptr, migrated);
  // The result is a new file next to the source, with ".migrated" put before the extension. The
  // method returns its path in a BSTR that the caller frees.
  const std::string target = ::testing::TempDir() + "props_styles.migrated.sty";
  EXPECT_EQ(std::wstring(target.begin(), target.end()), std::wstring(migrated));
  EXPECT_EQ("Default\nBlue\nThin\n", ReadFile(target));
  SysFreeString(migrated);
  SVxApp::Destroy();
  EXPECT_EQ(E_FAIL, App()._MigrateStylesLibrary(ATL::CComBSTR(std::wstring(styles.begin(), styles.end()).c_str()), &migrated, &count));
  std::remove(path.c_str());
  std::remove(styles.c_str());
  std::remove(target.c_str());
}

TEST_F(Values, TheTranscriptFileNameIsTheLastReplayedOne) {
  EXPECT_EQ(E_INVALIDARG, App().get__TranscriptFileName(nullptr));
  const std::wstring path = L"/nonexistent/props_replayed.txt";
  SVxUtil::GetTranscriptMgr()->ReplayTranscript(path, false);  // fails: the name is kept all the same
  // A pointer that is neither null nor usable: the getter must treat it as output only and replace
  // it, without reading or freeing what was there.
  BSTR name = reinterpret_cast<BSTR>(0x10);
  ASSERT_EQ(S_OK, App().get__TranscriptFileName(&name));
  ASSERT_NE(nullptr, name);
  EXPECT_EQ(path, std::wstring(name));
  SysFreeString(name);
}

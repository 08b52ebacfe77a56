// Assembly options: the record over the assembly area (and one file flag), the light assembly open
// and its open-document rule, the flag written straight into the store with the user-interface
// notice, the file open options forwarded; and the failures of the part and assembly records.
#include <string>
#include <vector>

#include <fwxassemblypreferences.h>
#include <fwxdocmanager.h>
#include <fwxpartpreferences.h>
#include <svxapp.h>
#include <svxutil.h>

#include "options_fixture.h"
#include "qztest_uipvtfactory.h"

namespace {

using namespace QzOptionsTest;

// Gives the live record in the store, not a copy. Assigning through it changes memory without a
// request or a save, and a test that wants to compare later must copy the record first.
FWxAssemblyPreferences& Assembly() { return *FWxPreferences::Store().GetAssemblyPreferences(); }


// The assembly area and the file flag, every declared value.
void ExpectSame(const FWxAssemblyPreferences& expected, bool fileFlag) {
// The field list is expanded into one comparison per declared value, so a field added to the list
// is compared here without further change, and a mismatch is reported under the field's name.
#define EXPECT_SAME(type, field, initial, name) EXPECT_EQ(expected.field, Assembly().field) << #field;
  FWX_ASSEMBLY_PREFERENCES(EXPECT_SAME)
#undef EXPECT_SAME
  EXPECT_EQ(fileFlag, FWxPreferences::Store().file.assemblyOption3);
}

class AssemblyTest : public OptionsSession {
 protected:
  // The base comes first because it provides the application object. The logs are cleared last, so
  // fetching the options object leaves no trace in a test's log.
  void SetUp() override {
    OptionsSession::SetUp();
    assembly_ = Object(app_, L"AssemblyOptions");
    ASSERT_TRUE(assembly_);
    QzControl::ClearAllLogs();
  }
  // Documents are closed and the options object released before the base takes the session down.
  // The manager may be null, since a test can end the server.
  void TearDown() override {
    if (FWxDocManager* manager = SVxUtil::GetDocManager()) manager->CloseAllDocuments();
    assembly_.Release();
    OptionsSession::TearDown();
  }
  // The object under test, reached by name through IDispatch as a scripting client would.
  CComPtr<IDispatch> assembly_;
};

TEST_F(AssemblyTest, GettersAndFaces) {
  EXPECT_TRUE(Object(app_, L"AssemblyOptions").IsEqualObject(assembly_));
  CComPtr<AssemblyOptions> early;
  // The typed interface must lead to the same object as access by name, which is compared by COM
  // identity.
  ASSERT_EQ(S_OK, server_->get_AssemblyOptions(&early));
  EXPECT_TRUE(early.IsEqualObject(assembly_));
  ExpectFaces({assembly_, &IID_AssemblyOptions, false, 0x0300D500});
  EXPECT_TRUE(Object(assembly_, L"Application").IsEqualObject(app_));
}

// Every record Boolean: unchanged sends nothing; changed sends the whole record (20 members) with
// every other value as it was, and saves.
TEST_F(AssemblyTest, RecordBooleans) {
  struct Row {
    const wchar_t* name;
    // Returns a reference, so the test can both read the stored value and overwrite it. The first
    // row leads to the file record instead of the assembly record, and the last two names share
    // one field.
    bool& (*stored)();
  } rows[] = {
      {L"AssemblyOption3", [] () -> bool& { return FWxPreferences::Store().file.assemblyOption3; }},
      {L"AssemblyOption4", [] () -> bool& { return Assembly().assemblyOption4; }},
      {L"AssemblyOption5", [] () -> bool& { return Assembly().assemblyOption5; }},
      {L"AssemblyOption6", [] () -> bool& { return Assembly().assemblyOption6; }},
      {L"AssemblyOption7", [] () -> bool& { return Assembly().assemblyOption7; }},
      {L"AssemblyOption8", [] () -> bool& { return Assembly().assemblyOption8; }},
      {L"AssemblyOption9", [] () -> bool& { return Assembly().assemblyOption9; }},
      {L"AssemblyOption10", [] () -> bool& { return Assembly().assemblyOption10; }},
      {L"AssemblyOption12", [] () -> bool& { return Assembly().assemblyOption12; }},
      {L"AssemblyOption13", [] () -> bool& { return Assembly().assemblyOption13; }},
      {L"AssemblyOption14", [] () -> bool& { return Assembly().assemblyOption14; }},
      {L"AssemblyOption15", [] () -> bool& { return Assembly().assemblyOption15; }},
      {L"ShowCompNamesAfterConstrName", [] () -> bool& { return Assembly().showCompNamesAfterConstrName; }},
      {L"EnableAssemblyLite", [] () -> bool& { return Assembly().enableAssemblyLite; }},
      {L"AssemblyLiteEnabled", [] () -> bool& { return Assembly().enableAssemblyLite; }},
  };
  // Values set in two members that no row of the table writes, so that a put which lost or reset
  // them would fail the comparison.
  Assembly().assemblyChoice = 2;
  Assembly().flagWord = 0x10;
  for (const Row& row : rows) {
    SCOPED_TRACE(Narrow(row.name));
    const bool before = row.stored();
    QzControl::ClearAllLogs();
    unsigned saves = FWxPreferences::SaveCount();
    // Writing the value that is already stored must succeed without a request and without a save.
    EXPECT_EQ(S_OK, Write(assembly_, row.name, CComVariant(before)));
    EXPECT_TRUE(RunsOf("AMx").empty());
    EXPECT_EQ(saves, FWxPreferences::SaveCount());
    // A copy taken before the changing put, against which the other fields are compared
    // afterwards.
    FWxAssemblyPreferences expected = Assembly();
    bool fileFlag = FWxPreferences::Store().file.assemblyOption3;
    EXPECT_EQ(S_OK, Write(assembly_, row.name, CComVariant(!before)));
    const std::vector<std::string> runs = RunsOf("AMx");
    ASSERT_EQ(1u, runs.size());
    // A search that may match only at position 0, so it tests the beginning of the text.
    EXPECT_EQ(0u, runs[0].rfind("AMxOptionsRequest(0) ", 0)) << runs[0];
    EXPECT_EQ(20, MemberCount(runs[0])) << runs[0];
    EXPECT_EQ(saves + 1, FWxPreferences::SaveCount());
    EXPECT_EQ(CComVariant(!before), Read(assembly_, row.name));
    // The field under test is set back for the comparison, so that any difference found is a side
    // effect on another field. The new value is then restored, and the next row starts from what
    // the put had stored.
    row.stored() = before;
    ExpectSame(expected, fileFlag);
    row.stored() = !before;
  }
  // The flag word's first bit, its other bits kept.
  EXPECT_EQ(S_OK, Write(assembly_, L"AssemblyOption2", CComVariant(true)));
  // Setting the first bit turns 0x10 into 0x11, and clearing it must return to 0x10, not to 0.
  EXPECT_EQ(0x11u, Assembly().flagWord);
  EXPECT_EQ(VARIANT_TRUE, Read(assembly_, L"AssemblyOption2").boolVal);
  EXPECT_EQ(S_OK, Write(assembly_, L"AssemblyOption2", CComVariant(false)));
  EXPECT_EQ(0x10u, Assembly().flagWord);
}

TEST_F(AssemblyTest, TheOption1PairAndTheChoice) {
  // The option is held in two opposite flags. The getter goes by the first one, while a put sets
  // both.
  Assembly().option1Off = true;
  Assembly().option1On = false;
  EXPECT_EQ(VARIANT_FALSE, Read(assembly_, L"AssemblyOption1").boolVal);
  EXPECT_EQ(S_OK, Write(assembly_, L"AssemblyOption1", CComVariant(true)));
  EXPECT_FALSE(Assembly().option1Off);
  EXPECT_TRUE(Assembly().option1On);
  EXPECT_EQ(VARIANT_TRUE, Read(assembly_, L"AssemblyOption1").boolVal);
  // Compared through its own getter: the pair's second flag does not matter.
  Assembly().option1On = false;
  QzControl::ClearAllLogs();
  // The first flag alone already makes the getter answer true, so this put counts as unchanged and
  // sends nothing, although the second flag is false.
  EXPECT_EQ(S_OK, Write(assembly_, L"AssemblyOption1", CComVariant(true)));
  EXPECT_TRUE(RunsOf("AMx").empty());

  for (uint32_t stored = 0; stored < 3; ++stored) {
    Assembly().assemblyChoice = stored;
    // Stored values 0, 1 and 2 are answered as 0xDA01, 0xDA02 and 0xDA03.
    EXPECT_EQ(LONG(0xDA01 + stored), Read(assembly_, L"AssemblyChoice").lVal);
  }
  EXPECT_EQ(S_OK, Write(assembly_, L"AssemblyChoice", CComVariant(LONG(0xDA02))));
  EXPECT_EQ(1u, Assembly().assemblyChoice);
  QzControl::ClearAllLogs();
  EXPECT_EQ(S_OK, Write(assembly_, L"AssemblyChoice", CComVariant(LONG(0xDA02))));
  // 0xDA04 would stand for a stored 3, which is outside the table, so the put is refused before
  // any request.
  EXPECT_EQ(E_FAIL, Write(assembly_, L"AssemblyChoice", CComVariant(LONG(0xDA04))));
  EXPECT_TRUE(RunsOf("AMx").empty());
  // A stored value outside the table: the getter fails, and so does the put through it.
  Assembly().assemblyChoice = 3;
  Read(assembly_, L"AssemblyChoice", E_FAIL);
  // The new value itself is valid. The put fails because it reads the current value first in order
  // to compare, and that read fails.
  EXPECT_EQ(E_FAIL, Write(assembly_, L"AssemblyChoice", CComVariant(LONG(0xDA01))));
  EXPECT_EQ(3u, Assembly().assemblyChoice);

  CComVariant inactive;
  // Called directly because both the result and the value matter: the getter answers S_FALSE and
  // still delivers false.
  EXPECT_EQ(S_FALSE, ByName(assembly_, L"InactiveAssemblyFlag", DISPATCH_PROPERTYGET, {}, &inactive));
  EXPECT_EQ(VARIANT_FALSE, inactive.boolVal);
  EXPECT_EQ(S_FALSE, Write(assembly_, L"InactiveAssemblyFlag", CComVariant(true)));
}

TEST_F(AssemblyTest, TheLightOpen) {
  // The minimum count: always sent, a negative one refused.
  const LONG count = Read(assembly_, L"AssemblyLiteMinimumDocCount").lVal;
  EXPECT_EQ(500, count);
  unsigned saves = FWxPreferences::SaveCount();
  // Writes back the value just read. Unlike the Booleans, this put does not compare, so it sends
  // one request and saves once.
  EXPECT_EQ(S_OK, Write(assembly_, L"AssemblyLiteMinimumDocCount", CComVariant(count)));
  EXPECT_EQ(1u, RunsOf("AMx").size());
  EXPECT_EQ(saves + 1, FWxPreferences::SaveCount());
  QzControl::ClearAllLogs();
  EXPECT_EQ(E_INVALIDARG, Write(assembly_, L"AssemblyLiteMinimumDocCount", CComVariant(LONG(-1))));
  // Both names lead to the same stored count, so the range check must hold for each of them.
  EXPECT_EQ(E_INVALIDARG, Write(assembly_, L"AssemblyLiteDocCount", CComVariant(LONG(-1))));
  EXPECT_TRUE(RunsOf("AMx").empty());
  EXPECT_EQ(S_OK, Write(assembly_, L"AssemblyLiteDocCount", CComVariant(LONG(12))));
  EXPECT_EQ(12u, Assembly().assemblyLiteMinimumDocCount);
  EXPECT_EQ(12, Read(assembly_, L"AssemblyLiteMinimumDocCount").lVal);

  // Off only while no document is open.
  FWxDocManager* manager = SVxUtil::GetDocManager();
  ASSERT_NE(nullptr, manager);
  FWxSceneDoc* document = nullptr;
  ASSERT_EQ(S_OK, manager->NewDocument(1, &document));
  ASSERT_EQ(1, manager->GetOpenDocumentCount());
  // Switching on is allowed with a document open. Only switching off depends on the count of open
  // documents.
  EXPECT_EQ(S_OK, Write(assembly_, L"EnableAssemblyLite", CComVariant(true)));
  EXPECT_TRUE(Assembly().enableAssemblyLite);
  QzControl::ClearAllLogs();
  // Refused under both names, with neither a request nor a change in the store.
  EXPECT_EQ(E_FAIL, Write(assembly_, L"EnableAssemblyLite", CComVariant(false)));
  EXPECT_EQ(E_FAIL, Write(assembly_, L"AssemblyLiteEnabled", CComVariant(false)));
  EXPECT_TRUE(RunsOf("AMx").empty());
  EXPECT_TRUE(Assembly().enableAssemblyLite);
  EXPECT_EQ(VARIANT_TRUE, Read(assembly_, L"AssemblyLiteEnabled").boolVal);
  manager->CloseAllDocuments();
  EXPECT_EQ(S_OK, Write(assembly_, L"EnableAssemblyLite", CComVariant(false)));
  EXPECT_FALSE(Assembly().enableAssemblyLite);
  // No document manager.
  SVxApp::TerminateServer();
  // Without a manager the count of open documents cannot be asked, and the put fails even for
  // switching on, with a result different from the refusal above.
  EXPECT_EQ(E_UNEXPECTED, Write(assembly_, L"EnableAssemblyLite", CComVariant(true)));
  EXPECT_FALSE(Assembly().enableAssemblyLite);
  // Started again so that TearDown and the tests that follow find a running server.
  ASSERT_NE(nullptr, SVxApp::InitializeAsServer());
}

// The snapshot reads the light-open values again from the registry; the getters answer memory.
TEST_F(AssemblyTest, TheSnapshotRereadsTheLightOpenValues) {
  // This put saves, so the registry holds 7. The next line changes memory alone to 9, and the two
  // now differ.
  EXPECT_EQ(S_OK, Write(assembly_, L"AssemblyLiteMinimumDocCount", CComVariant(LONG(7))));
  Assembly().assemblyLiteMinimumDocCount = 9;
  EXPECT_EQ(9, Read(assembly_, L"AssemblyLiteDocCount").lVal);
  QzControl::ClearAllLogs();
  // A put to an unrelated option is enough: building the whole record reads the count again, so
  // the request carries 7 and the 9 in memory is replaced.
  EXPECT_EQ(S_OK, Write(assembly_, L"AssemblyOption4", CComVariant(true)));
  ASSERT_EQ(1u, RunsOf("AMx").size());
  EXPECT_NE(std::string::npos, RunsOf("AMx")[0].find(" assemblyLiteMinimumDocCount=7 ")) << RunsOf("AMx")[0];
  EXPECT_EQ(7u, Assembly().assemblyLiteMinimumDocCount);
  // A value the registry does not hold leaves memory as it is.
  RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\Talmaris\\Framework\\Assembly");
  Assembly().assemblyLiteMinimumDocCount = 9;
  // The argument asks for a fresh read from the registry. The key was just deleted, so the 9 in
  // memory must stand.
  EXPECT_EQ(9u, Assembly().GetAssemblyLiteMinimumDocCount(true));
}

// AssemblyOption11: into the store without a request or a save, then the notice; a later record
// put carries the new value.
TEST_F(AssemblyTest, Option11WritesTheStoreAndTellsTheUserInterface) {
  struct Row {
    const char* name;
    bool factory;
    HRESULT notice;
  } rows[] = {{"no factory", false, S_OK}, {"notice succeeds", true, S_OK}, {"notice fails", true, E_ACCESSDENIED}};
  // Flipped in each round, giving true, false, true. Every put is therefore a real change, and the
  // option ends as true, which the checks after the loop rely on.
  bool value = false;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    QzTest::RecordingUIPvtFactory ui;
    if (row.factory) {
      ui.Install();
      ui.SetResult(78, row.notice);
    }
    value = !value;
    QzControl::ClearAllLogs();
    const unsigned saves = FWxPreferences::SaveCount();
    // The put returns the notice's own result. When the notice fails, the caller sees
    // E_ACCESSDENIED although the new value is already in the store.
    EXPECT_EQ(row.notice, Write(assembly_, L"AssemblyOption11", CComVariant(value)));
    EXPECT_EQ(value, Assembly().assemblyOption11);
    EXPECT_EQ(CComVariant(value), Read(assembly_, L"AssemblyOption11"));
    EXPECT_EQ(saves, FWxPreferences::SaveCount());
    EXPECT_TRUE(RunsOf("AMx").empty());
    // One notice per put and no other call, or none at all when no factory is installed.
    EXPECT_EQ(row.factory ? std::vector<std::string>{"78 OnAssemblyOptionsChanged()"} : std::vector<std::string>{},
              ui.CallTexts());
    // Taken out before the local recorder goes out of scope at the end of the round.
    ui.Uninstall();
  }
  EXPECT_EQ(S_OK, Write(assembly_, L"AssemblyOption5", CComVariant(true)));
  ASSERT_EQ(1u, RunsOf("AMx").size());
  // The request names this option flag13. The space added at the end lets the search match the
  // member in last place too, while the closing space in the pattern keeps a longer number from
  // matching.
  EXPECT_NE(std::string::npos, (RunsOf("AMx")[0] + " ").find(" flag13=1 ")) << RunsOf("AMx")[0];
  // Without a store nothing is written and nobody told.
  QzTest::RecordingUIPvtFactory ui;
  ui.Install();
  // The high count makes the lookup fail however often the put repeats it.
  QzControl::FailNext("SVxUtil::GetPreferences", 1000, 0);
  EXPECT_EQ(E_FAIL, Write(assembly_, L"AssemblyOption11", CComVariant(false)));
  QzControl::ResetFaults();
  EXPECT_TRUE(Assembly().assemblyOption11);
  EXPECT_TRUE(ui.Calls().empty());
  ui.Uninstall();
}

// The file open options seen from here: the getters are theirs, the puts forwarded to the
// Application's FileOptions.FileOpenOptions (with their conditions).
TEST_F(AssemblyTest, FileOpenOptionsForwarded) {
  // The object that owns these options, fetched separately to check that a value written through
  // the assembly object arrives there.
  CComPtr<IDispatch> open = Object(Object(app_, L"FileOptions"), L"FileOpenOptions");
  ASSERT_TRUE(open);
  EXPECT_EQ(S_OK, Write(assembly_, L"AssemblyDesignView", CComVariant(LONG(0xE005))));
  EXPECT_EQ(0xE005, Read(open, L"AssemblyDesignView").lVal);
  EXPECT_EQ(0xE005, Read(assembly_, L"AssemblyDesignView").lVal);
  // The file open options' condition: the open flag only without a design view.
  EXPECT_EQ(E_FAIL, Write(assembly_, L"AssemblyOpenFlag", CComVariant(true)));
  EXPECT_EQ(S_OK, Write(assembly_, L"AssemblyDesignView", CComVariant(LONG(0xE007))));
  EXPECT_EQ(S_OK, Write(assembly_, L"AssemblyOpenFlag", CComVariant(true)));
  EXPECT_EQ(VARIANT_TRUE, Read(open, L"AssemblyOpenFlag").boolVal);
  // The range check's own result is passed on unchanged instead of being turned into a general
  // failure.
  EXPECT_EQ(E_INVALIDARG, Write(assembly_, L"DefaultRepresentation", CComVariant(LONG(0xDB05))));
  EXPECT_EQ(S_OK, Write(assembly_, L"DefaultRepresentation", CComVariant(LONG(0xDB09))));
  EXPECT_EQ(0xDB09, Read(open, L"DefaultRepresentation").lVal);
  EXPECT_EQ(0xDB09, Read(assembly_, L"DefaultRepresentation").lVal);
  EXPECT_EQ(S_OK, Write(assembly_, L"SkipOpenWarnings", CComVariant(true)));
  EXPECT_TRUE(File().skipOpenWarnings);
  EXPECT_EQ(VARIANT_TRUE, Read(assembly_, L"SkipOpenWarnings").boolVal);
}

// The Application gone: Application and the forwarded puts fail; the rest works.
TEST_F(AssemblyTest, WithoutTheApplication) {
  // The options object stays alive without its Application, so each member below shows whether it
  // depends on it.
  ReleaseApplication();
  Read(assembly_, L"Application", E_FAIL);
  EXPECT_EQ(E_FAIL, Write(assembly_, L"AssemblyDesignView", CComVariant(LONG(0xE005))));
  EXPECT_EQ(E_FAIL, Write(assembly_, L"DefaultRepresentation", CComVariant(LONG(0xDB09))));
  EXPECT_EQ(E_FAIL, Write(assembly_, L"AssemblyOpenFlag", CComVariant(true)));
  // The getter does not go through the Application, and the refused put has left the stored value
  // alone.
  EXPECT_EQ(0xE007, Read(assembly_, L"AssemblyDesignView").lVal);
  EXPECT_EQ(S_OK, Write(assembly_, L"AssemblyOption4", CComVariant(true)));
  // Succeeds here, so unlike the three puts above this one does not need the Application.
  EXPECT_EQ(S_OK, Write(assembly_, L"SkipOpenWarnings", CComVariant(true)));
  EXPECT_EQ(VARIANT_TRUE, Read(assembly_, L"AssemblyOption4").boolVal);
}

TEST_F(AssemblyTest, SavedOptionsAreLoadedAgain) {
  EXPECT_EQ(S_OK, Write(assembly_, L"AssemblyOption3", CComVariant(true)));
  EXPECT_EQ(S_OK, Write(assembly_, L"AssemblyLiteMinimumDocCount", CComVariant(LONG(42))));
  FWxPreferences::Store().Reset();
  // Shows that the reset really cleared memory, so the true value read after loading can only come
  // from the registry, where the put had saved it.
  EXPECT_FALSE(File().assemblyOption3);
  FWxPreferences::Store().LoadFromRegistry();
  EXPECT_EQ(VARIANT_TRUE, Read(assembly_, L"AssemblyOption3").boolVal);
  EXPECT_EQ(42, Read(assembly_, L"AssemblyLiteMinimumDocCount").lVal);
}

// The part and assembly records under each failure: the answer, nothing saved, the store as it was.
TEST_F(AssemblyTest, RecordFailuresSendAndSaveNothing) {
  CComPtr<IDispatch> part = Object(app_, L"PartOptions");
  ASSERT_TRUE(part);
  // The four points of failure: no preferences store, no running server, a request that is
  // processed but refused, and a request that cannot be created.
  enum class Failure { NoStore, NoFramework, Refused, NoRequest };
  struct Put {
    // A plain pointer without a reference of its own. The smart pointers in the test and the
    // fixture keep both objects alive for the whole loop.
    IDispatch* object;
    const wchar_t* name;
    // Names the request class, from which the creation fault for this put is built.
    const char* request;
  } puts[] = {{part, L"PartOption2", "PMxPartOptionsRequest"},
              {part, L"PartChoice2", "PMxPartOptionsRequest"},
              {assembly_, L"AssemblyOption4", "AMxOptionsRequest"},
              {assembly_, L"AssemblyLiteMinimumDocCount", "AMxOptionsRequest"}};
  struct Row {
    Failure failure;
    HRESULT hr;
  } rows[] = {{Failure::NoStore, E_FAIL}, {Failure::NoFramework, E_FAIL}, {Failure::Refused, E_FAIL},
              {Failure::NoRequest, E_OUTOFMEMORY}};
  for (const Row& row : rows) {
    for (const Put& put : puts) {
      SCOPED_TRACE(Narrow(put.name) + " failure " + std::to_string(static_cast<int>(row.failure)));
      // The missing-framework case ends the server, so the next round has to start it again before
      // it can take its copies.
      if (!SVxApp::Get()) ASSERT_NE(nullptr, SVxApp::InitializeAsServer());
      // Both records are copied, not referenced, because they are compared with the live store
      // after the failed put.
      const FWxAssemblyPreferences assembly = Assembly();
      const FWxPartPreferences partStored = FWxPreferences::Store().GetPartPreferences();
      const unsigned saves = FWxPreferences::SaveCount();
      switch (row.failure) {
        case Failure::NoStore: QzControl::FailNext("SVxUtil::GetPreferences", 1000, 0); break;
        case Failure::NoFramework: SVxApp::TerminateServer(); break;
        // Failing once is enough here, as the put sends a single request.
        case Failure::Refused: QzControl::FailNext("SVxApp::ProcessNoTxnRequest", 1, static_cast<int32_t>(E_FAIL)); break;
        case Failure::NoRequest: QzControl::FailNext(std::string(put.request) + ".Create", 1, 0); break;
      }
      // Each value must differ from the stored one where the put compares first. An unchanged
      // value would be answered with success before the failure could be reached.
      const CComVariant value = std::wstring(put.name) == L"PartChoice2" ? CComVariant(LONG(0xE303))
                                : std::wstring(put.name) == L"AssemblyLiteMinimumDocCount" ? CComVariant(LONG(3))
                                                                                           : CComVariant(true);
      EXPECT_EQ(row.hr, Write(put.object, put.name, value));
      // Lifted before the checks, so that an armed fault does not reach into them or into the next
      // round.
      QzControl::ResetFaults();
      EXPECT_EQ(saves, FWxPreferences::SaveCount());
      // The file flag is expected to be off, since no put in this test touches it.
      ExpectSame(assembly, false);
      EXPECT_EQ(partStored.partOption2, FWxPreferences::Store().GetPartPreferences().partOption2);
      EXPECT_EQ(partStored.partChoice2, FWxPreferences::Store().GetPartPreferences().partChoice2);
    }
  }
  // Leaves a running server for TearDown, whichever failure stands last in the table.
  if (!SVxApp::Get()) ASSERT_NE(nullptr, SVxApp::InitializeAsServer());
}

}  // namespace

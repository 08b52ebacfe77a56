// The Application's member table: construction leaves every slot empty, the destructor releases the
// members in their fixed order, and the two members that can be dropped early are cleared first.
#include <gtest/gtest.h>

#include <qzcontrol.h>
#include <qzstate.h>

#include <string>
#include <vector>

#include "qzapplicationevents.h"
#include "qzassetlibraries.h"
#include "qzcolorschemes.h"
#include "qzfileoptions.h"
#include "qztest_application.h"

namespace {

using QzTest::Record;
using QzTest::RecordingMember;
using QzTest::TestApplication;

// The release order, written out from the member list rather than read from the table.
std::vector<std::string> ExpectedDestruction() {
  auto events = [](const char* name) { return std::string(name) + " Release (application cleared)"; };
  auto plain = [](const char* name) { return std::string(name) + " Release"; };
  return {
      "add-ins enumerator Release",
      // Step 2: the ten event objects, each back pointer cleared first.
      events("application events"), events("modeling events"), events("sketch events"), events("style events"),
      events("representation events"), events("model-state events"), events("assembly events"),
      events("drawing events"), events("publication events"), events("custom-data events"),
      // Step 3.
      "transaction observer deleted",
      // Step 4.
      events("file-access events"), events("transaction manager"), plain("change manager"), plain("VBA projects"),
      plain("performance monitor"), plain("file options"), events("client-operation events"),
      events("display options"), events("assembly options"), events("presentation options"),
      events("general options"), events("sketch options"), events("hardware options"), events("part options"),
      events("3D sketch options"), events("reusable-feature options"), events("notebook options"),
      events("save options"), events("content-center options"), events("asset libraries"),
      events("color schemes"), events("rules-feature options"), plain("client resource maps"),
      // Step 5.
      "design-common private factory Shutdown", "design-common private factory Release",
      // Step 6.
      plain("reference-key events"), plain("drawing options"), plain("styles manager"), plain("error manager"),
      plain("language tools"), plain("content library"), plain("test manager"), plain("test I/O"),
      plain("file locations"), plain("transient B-rep"), plain("transient objects"), plain("transient geometry"),
      plain("Documents"),
  };
}

void SetAddInsEnumerator(Record& record) {
  auto* enumerator = new RecordingMember("add-ins enumerator", record);
  QzState::ActiveClient::SetAddInsEnumerator(enumerator);
  enumerator->Release();  // the state's reference is the only one left
  record.clear();
}

}  // namespace

TEST(ApplicationMembers, DestructionReleasesEveryMemberInItsOrder) {
  Record record;
  TalmarisServerObject* server = TestApplication::Create();
  TestApplication& application = *TestApplication::From(server);
  SetAddInsEnumerator(record);
  QzTest::FillEverySlot(application, record);
  EXPECT_EQ(Record{}, record);

  server->Release();
  EXPECT_EQ(ExpectedDestruction(), record);
  EXPECT_EQ(nullptr, QzState::ActiveClient::AddInsEnumerator());
  EXPECT_EQ(0, QzControl::Live("objectdb.observers"));
}

TEST(ApplicationMembers, AClientStillHoldingAMemberSeesNoApplication) {
  Record record;
  TalmarisServerObject* server = TestApplication::Create();
  TestApplication& application = *TestApplication::From(server);
  auto* events = new RecordingMember("modeling events", record, &application);
  ASSERT_EQ(S_OK, application.FillMember(QzAppMember::ModelingEvents, events, events->Link(), events));
  events->AddRef();  // a client's reference

  server->Release();
  EXPECT_EQ(nullptr, events->Application());
  EXPECT_EQ(Record{"modeling events Release (application cleared)"}, record);
  events->Release();
}

TEST(ApplicationMembers, ConstructionClearsEverySlotAndFlag) {
  Record record;
  TalmarisServerObject* server = TestApplication::Create();
  TestApplication& application = *TestApplication::From(server);
  EXPECT_FALSE(application.IsReady());
  EXPECT_FALSE(application.SupportsFileManagement());
  application.SetReady(true);
  EXPECT_TRUE(application.IsReady());

  // The accessors that never create give the member as it is: nothing, then what was put there.
  CQzApplicationBase& base = application;
  EXPECT_EQ(nullptr, base.GetModelingEvents());
  EXPECT_EQ(nullptr, base.GetTxnMgr());
  EXPECT_EQ(nullptr, base.GetDrawingEvents());
  auto* manager = new RecordingMember("transaction manager", record, &application);
  ASSERT_EQ(S_OK, application.FillMember(QzAppMember::TransactionManager, manager, manager->Link(), manager));
  EXPECT_EQ(static_cast<void*>(manager), static_cast<void*>(base.GetTxnMgr()));
  EXPECT_EQ(nullptr, base.GetModelingEvents());

  // The asset libraries come from their accessor: made once, with this Application as owner.
  CQzAssetLibraries* libraries = base.GetAssetLibraries();
  ASSERT_NE(nullptr, libraries);
  EXPECT_EQ(libraries, base.GetAssetLibraries());
  EXPECT_EQ(&base, libraries->Application());
  // The file options too, made once, without owner.
  CQzFileOptions* fileOptions = base.GetFileOptions();
  ASSERT_NE(nullptr, fileOptions);
  EXPECT_EQ(fileOptions, base.GetFileOptions());

  // The colour schemes too, made once.
  CQzColorSchemes* schemes = base.GetColorSchemes();
  ASSERT_NE(nullptr, schemes);
  EXPECT_EQ(schemes, base.GetColorSchemes());
  EXPECT_TRUE(schemes->HasOwner());

  // InitTxnObserver makes the transaction observer once; the Application deletes it.
  EXPECT_TRUE(base.InitTxnObserver());
  EXPECT_EQ(1, QzControl::Live("objectdb.observers"));
  EXPECT_TRUE(base.InitTxnObserver());
  EXPECT_EQ(1, QzControl::Live("objectdb.observers"));
  // The application events are made on first use, once; StartObserving makes them too.
  CQzApplicationEvents* events = base.GetAppEvents();
  ASSERT_NE(nullptr, events);
  EXPECT_EQ(events, base.GetAppEvents());
  EXPECT_EQ(S_OK, base.StartObserving());
  EXPECT_EQ(events, base.GetAppEvents());

  server->Release();
  EXPECT_EQ(Record{"transaction manager Release (application cleared)"}, record);
  EXPECT_EQ(0, QzControl::Live("objectdb.observers"));
}

TEST(ApplicationMembers, FillRefusesWhatTheTableDoesNotAllow) {
  Record record;
  TalmarisServerObject* server = TestApplication::Create();
  TestApplication& application = *TestApplication::From(server);
  auto* member = new RecordingMember("change manager", record, &application);
  // The change manager keeps no link the Application clears; the factory and observer rows take their own.
  EXPECT_EQ(E_INVALIDARG, application.FillMember(QzAppMember::ChangeManager, member, member->Link()));
  EXPECT_EQ(E_INVALIDARG, application.FillMember(QzAppMember::DesignCommonPvtFactory, member));
  EXPECT_EQ(E_INVALIDARG, application.FillMember(QzAppMember::TxnObserver, member));
  EXPECT_EQ(E_INVALIDARG, application.FillMember(QzAppMember::Ready, member));
  EXPECT_EQ(E_INVALIDARG, application.FillMember(QzAppMember::ChangeManager, nullptr));
  EXPECT_EQ(E_INVALIDARG, application.FillDesignCommonPvtFactory(nullptr));
  EXPECT_EQ(E_INVALIDARG, application.FillTxnObserver(nullptr));
  ASSERT_EQ(S_OK, application.FillMember(QzAppMember::ChangeManager, member));
  // A filled slot is not filled again.
  auto* second = new RecordingMember("second change manager", record);
  EXPECT_EQ(E_INVALIDARG, application.FillMember(QzAppMember::ChangeManager, second));
  second->Release();
  record.clear();
  server->Release();
  // The Application clears no pointer of a member whose row has no link.
  EXPECT_EQ(Record{"change manager Release (application set)"}, record);
}

// ReleaseErrorManager and ResetTestManager clear the member before the release (the member's release
// may come back to the Application), and do nothing on an empty slot.
struct DropCase {
  const char* name;
  QzAppMember member;
  void (*drop)(CQzApplicationBase&);
};

class ApplicationDrop : public ::testing::TestWithParam<DropCase> {};

TEST_P(ApplicationDrop, ClearsTheMemberThenReleasesIt) {
  const DropCase& c = GetParam();
  Record record;
  TalmarisServerObject* server = TestApplication::Create();
  TestApplication& application = *TestApplication::From(server);
  c.drop(application);  // empty: nothing happens
  EXPECT_TRUE(record.empty());

  auto* member = new RecordingMember(c.name, record);
  // Coming back during the release finds the member gone: no second release.
  member->OnRelease([&] { c.drop(application); });
  ASSERT_EQ(S_OK, application.FillMember(c.member, member));
  c.drop(application);
  EXPECT_EQ(Record{std::string(c.name) + " Release"}, record);

  // The slot is empty again: it can be filled anew, and the destructor releases only the new one.
  auto* next = new RecordingMember(std::string(c.name) + " 2", record);
  ASSERT_EQ(S_OK, application.FillMember(c.member, next));
  server->Release();
  EXPECT_EQ((Record{std::string(c.name) + " Release", std::string(c.name) + " 2 Release"}), record);
}

INSTANTIATE_TEST_SUITE_P(
    Members, ApplicationDrop,
    ::testing::Values(
        DropCase{"error manager", QzAppMember::ErrorManager, [](CQzApplicationBase& a) { a.ReleaseErrorManager(nullptr); }},
        DropCase{"test manager", QzAppMember::TestManager, [](CQzApplicationBase& a) { a.ResetTestManager(); }}),
    [](const ::testing::TestParamInfo<DropCase>& info) {
      return info.param.member == QzAppMember::ErrorManager ? std::string("ErrorManager") : std::string("TestManager");
    });

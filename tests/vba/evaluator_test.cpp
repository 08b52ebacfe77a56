// The VBA function evaluators: the switches, the two evaluation paths, the static evaluator's
// registration, a document's evaluator and loading a snapshot into a document.
#include <gtest/gtest.h>

#include <atlcomcli.h>

#include <cfenv>
#include <fstream>
#include <memory>
#include <new>

#include "fwx.h"
#include "fwxdocmanager.h"
#include "fwxvbautil.h"
#include "ifxexternalfunctions.h"
#include "qzaccess.h"
#include "qzcontrol.h"
#include "qztest_application.h"
#include "qztext.h"
#include "rsedatabase.h"
#include "qzvbadocumenthelper.h"
#include "qzvbafunctionevaluator.h"
#include "qzvbahost.h"
#include "svxutil.h"
#include "vba_fixture.h"

namespace {

using ATL::CComPtr;
using QzVbaTest::ComponentRow;
using QzVbaTest::ProjectText;
using QzVbaTest::RunChild;

// Parameter macros run only where the first variable is exactly "1" and the second is unset. A
// second variable that is set but empty already refuses, as the {"1", "", true} row below shows.
constexpr const char* kEnable = "TalmarisEnableParameterMacros";
constexpr const char* kDisable = "TalmarisDisableAutoMacros";

// The module carries revision 3, which the document tests read back, and one function, Sum, whose
// body name "sum" picks the host's built-in adder. FormatSnapshot gives UTF-8, while the evaluator
// takes wide text, hence the conversion.
std::wstring SumSnapshot(const wchar_t* module = L"Functions") {
  QzVba::SnapshotData data{module, 3, {{L"Sum", 4, {}, L"sum"}}};
  return QzText::FromUtf8(QzVba::FormatSnapshot(data));
}

// This is one object for the whole process, so a snapshot loaded through it stays in place for
// later tests unless it is loaded over. StaticSnapshot does that at the end of its scope.
_IFxExternalFuncEvaluator& StaticEvaluator() {
  return *CQzVBAStaticFunctionEvaluator::Instance().GetEvaluator();
}

// The static evaluator with a snapshot for the test's life.
class StaticSnapshot {
 public:
  explicit StaticSnapshot(const std::wstring& snapshot) { StaticEvaluator().LoadFunctionSnapshot(L"", snapshot); }
  // Runs also when an ASSERT leaves the test early, so the next test in this process does not find
  // this one's functions.
  ~StaticSnapshot() { StaticEvaluator().LoadFunctionSnapshot(L"", L""); }
};

// --- the switches, each combination in a process of its own

TEST(VbaEvaluateSwitchChild, Evaluate) {
  // Must come before the getenv below: outside a child the variable may be unset, and a
  // std::string cannot be built from a null pointer.
  if (!QzVbaTest::IsChild()) GTEST_SKIP() << "runs as a child process only";
  const bool refused = std::string(std::getenv("QZ_VBA_EXPECT")) == "refused";
  StaticSnapshot snapshot(SumSnapshot());
  // The second call has to answer exactly as the first although the variables were turned round in
  // between. The switches thus hold for the whole process, which is why each combination needs a
  // process of its own.
  for (int call = 0; call < 2; ++call) {
    // Neither outcome yields -7.0, so the checks below show that the result is written in both
    // cases: 2 + 3 = 5.0 when the function runs, 1.0 when it is refused.
    double result = -7.0;
    const HRESULT hr = StaticEvaluator().Evaluate(L"Sum", {2.0, 3.0}, nullptr, 0, result);
    EXPECT_EQ(refused ? E_NOTIMPL : S_OK, hr);
    EXPECT_EQ(refused ? 1.0 : 5.0, result);
    // Changed after the first call: nothing changes.
    if (refused) {
      // The variables now say the opposite of what the first call saw: a refused process gets the
      // enabling pair, an enabled one the refusing pair.
      setenv(kEnable, "1", 1);
      unsetenv(kDisable);
    } else {
      unsetenv(kEnable);
      setenv(kDisable, "1", 1);
    }
  }
  QzVbaTest::MarkChildRan();
}

TEST(VbaEvaluate, SwitchesTableInChildProcesses) {
  // A null pointer leaves the variable unset in the child, while "" sets it to an empty value; the
  // table tells the two apart. Only one row of the eight is allowed to run.
  struct Row {
    const char* enable;
    const char* disable;
    bool refused;
  } rows[] = {
      {nullptr, nullptr, true}, {"0", nullptr, true},  {"", nullptr, true},    {"1", nullptr, false},
      {"1", "1", true},         {"1", "", true},       {"yes", nullptr, true}, {" 1", nullptr, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << "enable " << (row.enable ? row.enable : "(unset)") << ", disable "
                                    << (row.disable ? row.disable : "(unset)"));
    // The checks on the evaluator are made in the child. Here only its exit code counts, and the
    // expected outcome travels to it in QZ_VBA_EXPECT.
    EXPECT_EQ(0, RunChild("VbaEvaluateSwitchChild.Evaluate",
                          {{kEnable, row.enable}, {kDisable, row.disable},
                           {"QZ_VBA_EXPECT", row.refused ? "refused" : "runs"}}));
  }
}

// --- the static evaluator

TEST(VbaStaticEvaluator, RegisteredFromLoadWithItsIdAndOneEmbeddedEvaluator) {
  // Nothing in the test registers the evaluator; the lookup must already find the same object that
  // Instance() gives.
  IFxStaticExternalFunctionMgr* found = IFxStaticExternalFunctionMgr::Get();
  ASSERT_EQ(static_cast<IFxStaticExternalFunctionMgr*>(&CQzVBAStaticFunctionEvaluator::Instance()), found);
  EXPECT_EQ(UTxGUID(UTxGuidForIFxStaticExternalFunctionMgr), found->GetInterfaceGuid());
  EXPECT_EQ(1, found->Interfaces2());
  EXPECT_EQ(1, static_cast<const IFxStaticExternalFunctionMgr*>(found)->Interfaces3());
  EXPECT_EQ(0, found->Reserved4());
  _IFxExternalFuncEvaluator* evaluator = found->GetEvaluator();
  EXPECT_EQ(evaluator, found->GetEvaluator());
  EXPECT_TRUE(static_cast<CQzVBAFunctionEvaluator*>(evaluator)->IsStatic());
  // Ending it is not the framework's to do: it stays for the library's life.
  EXPECT_EQ(0, evaluator->Destroy());
  EXPECT_EQ(evaluator, IFxStaticExternalFunctionMgr::Get()->GetEvaluator());
  // A later registration hides it; its record tells.
  struct Other : IFxStaticInterface {
    // Answers with the static manager's own GUID, so that a lookup by GUID has two candidates
    // while the record below is alive.
    UTxGUID GetInterfaceGuid() const override { return UTxGUID(UTxGuidForIFxStaticExternalFunctionMgr); }
  } other;
  {
    // The registration lasts as long as the record: inside the block the first manager reports 0
    // for Interfaces2, and after the record's destructor 1 again. The object is declared outside
    // the block because it has to outlive its record.
    RSeStaticInterface record(&other);
    EXPECT_EQ(0, found->Interfaces2());
  }
  EXPECT_EQ(1, found->Interfaces2());
}

TEST(VbaStaticEvaluator, KeysSnapshotAndModuleName) {
  // With no document given, the evaluator works on stored text alone, as the static one does.
  CQzVBAFunctionEvaluator evaluator(nullptr);
  // The old entry shows that GetKeys replaces the caller's list and does not append to it.
  std::vector<std::wstring> keys = {L"stale"};
  EXPECT_EQ(0, evaluator.GetKeys(keys));
  EXPECT_TRUE(keys.empty());
  // The second key names the module. With no key, or with "VBA" alone, the name falls back to
  // "Functions"; a third key is kept in the list but has no say in the name.
  EXPECT_EQ(L"Functions", evaluator.ModuleName());
  EXPECT_EQ(0, evaluator.SetKeys({L"VBA"}));
  EXPECT_EQ(L"Functions", evaluator.ModuleName());
  EXPECT_EQ(0, evaluator.SetKeys({L"VBA", L"Extra", L"Third"}));
  EXPECT_EQ(L"Extra", evaluator.ModuleName());
  EXPECT_EQ(0, evaluator.GetKeys(keys));
  EXPECT_EQ((std::vector<std::wstring>{L"VBA", L"Extra", L"Third"}), keys);
  // Without a document the text is stored as it stands and not parsed: "text" is no valid
  // snapshot, yet it is accepted. It also comes back under a different module name, so the name
  // plays no part here.
  EXPECT_EQ(S_OK, evaluator.LoadFunctionSnapshot(L"any", L"text"));
  std::wstring back;
  EXPECT_EQ(S_OK, evaluator.GetFunctionSnapshot(L"other", false, back));
  EXPECT_EQ(L"text", back);
  LONG value = 9;
  // The return value 1 means "no such module" and leaves the caller's number alone, hence the 9
  // afterwards. A module that is found gives 0 and its revision.
  EXPECT_EQ(1, evaluator.IsExpressionModule(L"Functions", value));  // no document
  EXPECT_EQ(9, value);
}

TEST(VbaStaticEvaluator, KeyStorageComesFromTheSegmentThatHoldsTheEvaluator) {
  RSeDatabase database;
  RSeSegment* segment = database.Segment();
  // Placed in the database's segment, its key list allocates there; on the heap, from the heap.
  void* block = segment->Allocate(sizeof(CQzVBAFunctionEvaluator));
  // The evaluator's own memory is the one block counted so far; later counts are measured against
  // it.
  ASSERT_EQ(1u, segment->Blocks());
  auto* placed = new (block) CQzVBAFunctionEvaluator(nullptr);
  EXPECT_EQ(segment, RSe::SegmentOf(placed));
  auto heap = std::make_unique<CQzVBAFunctionEvaluator>(nullptr);
  EXPECT_EQ(nullptr, RSe::SegmentOf(heap.get()));
  EXPECT_EQ(nullptr, RSe::SegmentOf(&database));
  // The same keys on the heap evaluator must leave the segment's count at 1. Only the placed one
  // may raise it.
  heap->SetKeys({L"VBA", L"Extra"});
  EXPECT_EQ(1u, segment->Blocks());
  placed->SetKeys({L"VBA", L"Extra"});
  EXPECT_GT(segment->Blocks(), 1u);
  EXPECT_EQ(L"Extra", placed->ModuleName());
  // Placement new calls for an explicit destructor call. It gives the key storage back to the
  // segment, so the count returns to 1, and it has to run before the block under the object is
  // freed.
  placed->~CQzVBAFunctionEvaluator();
  EXPECT_EQ(1u, segment->Blocks());
  RSeSegment::Free(block);
  EXPECT_EQ(0u, segment->Blocks());
  EXPECT_EQ(nullptr, RSe::SegmentOf(block));
}

// --- with documents

class VbaDocuments : public QzVbaTest::VbaDocumentsFixture {
 protected:
  // Both modules have a Sum, but Functions adds and Extra echoes its first argument. For 2 and 3
  // the result therefore tells which module ran: 5.0 or 2.0. Note has kind 5, a sub, and so stays
  // out of a function snapshot.
  const std::vector<ComponentRow> functions_ = {
      {"Functions", 1, {{"Sum", 4, "sum"}, {"Echo", 4, "echo"}, {"Note", 5, "record"}}},
      {"Extra", 1, {{"Sum", 4, "echo"}}},
  };
};

TEST_F(VbaDocuments, RegistrationTable) {
  // Types 1 and 2 get an evaluator, 4 and 8 do not. The last two rows take type 1 again and spoil
  // one condition each: VBA disabled, or no function manager to be had.
  struct Row {
    const char* name;
    int type;
    bool vbaDisabled;
    bool noManager;
    bool registered;
  } rows[] = {
      {"a.zpf", 1, false, false, true},  {"b.zaf", 2, false, false, true}, {"c.zdf", 4, false, false, false},
      {"d.zxf", 8, false, false, false}, {"e.zpf", 1, true, false, false}, {"f.zpf", 1, false, true, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    WriteDocument(row.name, row.type, ProjectText("P", functions_));
    FWxSceneDoc* scene = Open(row.name);
    ASSERT_NE(nullptr, scene);
    // Drops what opening the document logged, so the counts below belong to the two registration
    // calls.
    QzControl::ClearLog("vba");
    if (row.vbaDisabled) QzControl::SetSetting("UTxUtil.VBADisabled", "1");
    // Two failures, one for each registration call below. They are used up by then, so the test's
    // own InterfaceSet call further down gets the manager again.
    if (row.noManager) QzControl::FailNext("FWx::InterfaceSet", 2, 0);
    CQzVBADocumentHelper helper(scene);
    helper.RegisterDocumentFunctionEvaluator();
    helper.RegisterDocumentFunctionEvaluator();  // twice: still one
    // The setting is global and would otherwise disable the rows that follow.
    QzControl::ClearSetting("UTxUtil.VBADisabled");
    IFxExternalFunctionMgr* manager = FWx::InterfaceSet(scene, UTxGuidForIFxExternalFunctionMgr);
    // Whether there is a manager depends on the document type alone; rows e and f have one and
    // still find no evaluator in it.
    EXPECT_EQ(row.type == 1 || row.type == 2, manager != nullptr);
    _IFxExternalFuncEvaluator* evaluator = manager ? manager->FindEvaluator({L"VBA"}) : nullptr;
    EXPECT_EQ(row.registered, evaluator != nullptr);
    const std::vector<std::string> log = QzControl::LogEntries("vba");
    EXPECT_EQ(row.registered ? 1 : 0, std::count(log.begin(), log.end(), "HookProjectEvents"));
    if (evaluator) {
      EXPECT_TRUE(static_cast<CQzVBAFunctionEvaluator*>(evaluator)->HasProjectEventsCookie());
      EXPECT_EQ(1, QzControl::Live("vba.cookies"));
      std::vector<std::wstring> keys;
      evaluator->GetKeys(keys);
      EXPECT_EQ(std::vector<std::wstring>{L"VBA"}, keys);
    }
    // From here on the log holds only what closing the document does. The evaluator ends with its
    // document, gives back its events cookie and unhooks exactly once.
    QzControl::ClearLog("vba");
    ASSERT_EQ(S_OK, SVxUtil::GetDocManager()->CloseDocument(scene));
    EXPECT_EQ(0, QzControl::Live("vba.cookies"));
    const std::vector<std::string> after = QzControl::LogEntries("vba");
    EXPECT_EQ(row.registered ? 1 : 0, std::count(after.begin(), after.end(), "UnHookProjectEvents"));
  }
}

TEST_F(VbaDocuments, HookWithoutADocumentInterfaceHooksNothing) {
  // Built directly and not opened through the document manager, so it has no document interface
  // for the events to be hooked on.
  FWxSceneDoc bare;
  CQzVBAFunctionEvaluator evaluator(&bare);
  EXPECT_EQ(E_NOINTERFACE, evaluator.HookProjectEvents());
  EXPECT_FALSE(evaluator.HasProjectEventsCookie());
}

TEST_F(VbaDocuments, LoadFunctionSnapshotOfAModuleAlreadyThereDoesNothing) {
  WriteDocument("p.zpf", 1, ProjectText("P", functions_));
  FWxSceneDoc* scene = Open("p.zpf");
  ASSERT_NE(nullptr, scene);
  CQzVBAFunctionEvaluator evaluator(scene);
  // After this load Functions is an expression module at revision 3, the number written by
  // SumSnapshot. The second load asks for just that, finds it and stops, which leaves a single log
  // entry.
  ASSERT_EQ(S_OK, evaluator.LoadFunctionSnapshot(L"Functions", SumSnapshot()));
  LONG revision = 0;
  EXPECT_EQ(0, evaluator.IsExpressionModule(L"Functions", revision));
  EXPECT_EQ(3, revision);
  EXPECT_EQ(1, evaluator.IsExpressionModule(L"Other", revision));
  QzControl::ClearLog("vba");
  EXPECT_EQ(S_OK, evaluator.LoadFunctionSnapshot(L"Functions", SumSnapshot()));
  EXPECT_EQ(std::vector<std::string>{"IsExpressionModule"}, QzControl::LogEntries("vba"));
}

TEST_F(VbaDocuments, LoadFunctionSnapshotGivesADocumentWithoutProjectOneThatIsSavedWithIt) {
  WriteDocument("bare.zpf", 1, "");
  FWxSceneDoc* scene = Open("bare.zpf");
  ASSERT_NE(nullptr, scene);
  CComPtr<_VBProject> none;
  // S_FALSE means the document has no project. It is a success code, so SUCCEEDED would not tell
  // it from a project that was found.
  EXPECT_EQ(S_FALSE, scene->GetApcProject(&none));
  CQzVBAFunctionEvaluator evaluator(scene);
  ASSERT_EQ(S_OK, evaluator.LoadFunctionSnapshot(L"Functions", SumSnapshot()));
  EXPECT_TRUE(evaluator.HasProjectEventsCookie());
  const std::vector<std::string> log = QzControl::LogEntries("vba");
  EXPECT_EQ(1, std::count(log.begin(), log.end(), "AddVBAProject"));
  EXPECT_EQ(1, std::count(log.begin(), log.end(), "LoadFunctionSnapshot"));
  // Without the modified mark the new project could be lost on closing; the rest of the test
  // follows it through the file.
  EXPECT_TRUE(scene->IsModified());
  ASSERT_EQ(S_OK, SVxUtil::GetDocManager()->SaveDocument(scene, Path("bare.zpf")));
  ASSERT_EQ(S_OK, SVxUtil::GetDocManager()->CloseDocument(scene));

  // The first pointer went with the close, so the project seen here can only come from the saved
  // file.
  FWxSceneDoc* again = Open("bare.zpf");
  ASSERT_NE(nullptr, again);
  CComPtr<_VBProject> project;
  ASSERT_EQ(S_OK, again->GetApcProject(&project));
  const QzVba::Component* module = static_cast<QzVba::Project*>(project.p)->FindComponent(L"Functions");
  ASSERT_NE(nullptr, module);
  ASSERT_EQ(1u, module->Procedures().size());
  EXPECT_EQ(L"sum", module->Procedures()[0].body);
}

TEST_F(VbaDocuments, LoadFunctionSnapshotReturnsTheFirstFailingStep) {
  struct Row {
    // The function in which the fault is placed, and which of its calls fails. GetApcProject
    // stands here twice because one load into a document without a project calls it twice.
    const char* point;
    int nth;
  } rows[] = {{"FWxSceneDoc::GetApcProject", 1}, {"FWxSceneDoc::AddVBAProject", 1},
              {"FWxVBAUtil.HookProjectEvents", 1}, {"FWxSceneDoc::GetApcProject", 2}};
  int n = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.point << " #" << row.nth);
    // A new file for each row: the steps for adding a project are taken only where the document
    // has none yet.
    const std::string name = "step" + std::to_string(++n) + ".zpf";
    WriteDocument(name, 1, "");
    FWxSceneDoc* scene = Open(name);
    ASSERT_NE(nullptr, scene);
    CQzVBAFunctionEvaluator evaluator(scene);
    // Set after the document is open, so that the fault meets the load and not the opening.
    QzControl::FailNth(row.point, row.nth, static_cast<int32_t>(0x80041234));
    EXPECT_EQ(static_cast<HRESULT>(0x80041234), evaluator.LoadFunctionSnapshot(L"Functions", SumSnapshot()));
    const std::vector<std::string> log = QzControl::LogEntries("vba");
    // Whichever step fails, its code comes back unchanged and the snapshot never reaches the
    // project.
    EXPECT_EQ(0, std::count(log.begin(), log.end(), "LoadFunctionSnapshot"));
    QzControl::ResetFaults();
  }
}

// --- evaluation with parameter macros enabled, in a child process

TEST(VbaEvaluate, PathsWithParameterMacrosEnabled) {
  // The variables must be in place before the process starts, as the switches do not change after
  // the first call. The null entry clears a disabling value inherited from the caller's
  // environment.
  EXPECT_EQ(0, RunChild("VbaEvaluateEnabled.*", {{kEnable, "1"}, {kDisable, nullptr}}));
}

class VbaEvaluateEnabled : public VbaDocuments {
 protected:
  void SetUp() override {
    // The skip returns from SetUp before the base fixture is set up. GoogleTest still calls
    // TearDown after a skip, so TearDown makes the same check and leaves the base alone.
    if (!QzVbaTest::IsChild()) GTEST_SKIP() << "runs as a child process only";
    VbaDocuments::SetUp();
  }
  void TearDown() override {
    if (!QzVbaTest::IsChild()) return;
    VbaDocuments::TearDown();
    QzVbaTest::MarkChildRan();
  }
};

TEST_F(VbaEvaluateEnabled, ADocumentModuleAsSnapshotEvaluatesInTheStaticEvaluator) {
  WriteDocument("p.zpf", 1, ProjectText("P", functions_));
  FWxSceneDoc* scene = Open("p.zpf");
  ASSERT_NE(nullptr, scene);
  CQzVBAFunctionEvaluator document(scene);
  std::wstring snapshot;
  // The text is taken from the document's own module and then evaluated without the document, so
  // the two evaluators must agree on the format.
  ASSERT_EQ(S_OK, document.GetFunctionSnapshot(L"Functions", true, snapshot));
  StaticSnapshot loaded(snapshot);
  double result = 0;
  // The procedure is called Sum; the lower-case name finds it because names are matched without
  // regard to case.
  EXPECT_EQ(S_OK, StaticEvaluator().Evaluate(L"sum", {2.0, 3.0}, nullptr, 0, result));
  EXPECT_EQ(5.0, result);
  // Only the functions: the sub is not in it.
  result = 0;
  EXPECT_EQ(DISP_E_UNKNOWNNAME, StaticEvaluator().Evaluate(L"Note", {}, nullptr, 0, result));
  EXPECT_EQ(1.0, result);
  // Through the framework's own routine, document-less.
  EXPECT_EQ(S_OK, IFxExternalFunctionMgr::EvaluateUserFunction(nullptr, L"Sum", {1.5, 1.5}, result));
  EXPECT_EQ(3.0, result);
}

TEST_F(VbaEvaluateEnabled, TheDocumentEvaluatorRunsItsProjectsModuleByItsKeys) {
  WriteDocument("p.zpf", 1, ProjectText("P", functions_));
  FWxSceneDoc* scene = Open("p.zpf");
  ASSERT_NE(nullptr, scene);
  // The helper is gone at the end of this statement, while the evaluator stays registered with the
  // document.
  CQzVBADocumentHelper(scene).RegisterDocumentFunctionEvaluator();
  double result = 0;
  EXPECT_EQ(S_OK, IFxExternalFunctionMgr::EvaluateUserFunction(scene, L"Sum", {2.0, 3.0}, result));
  EXPECT_EQ(5.0, result);
  _IFxExternalFuncEvaluator* evaluator =
      static_cast<IFxExternalFunctionMgr*>(FWx::InterfaceSet(scene, UTxGuidForIFxExternalFunctionMgr))
          ->FindEvaluator({L"VBA"});
  ASSERT_NE(nullptr, evaluator);
  // The keys are read at each call, so changing them moves the same evaluator to another module
  // without registering it again.
  evaluator->SetKeys({L"VBA", L"Extra"});
  EXPECT_EQ(S_OK, evaluator->Evaluate(L"Sum", {2.0, 3.0}, nullptr, 0, result));
  EXPECT_EQ(2.0, result);  // Extra's Sum echoes
  evaluator->SetKeys({L"VBA", L"Missing"});
  EXPECT_EQ(DISP_E_UNKNOWNNAME, evaluator->Evaluate(L"Sum", {2.0, 3.0}, nullptr, 0, result));
  EXPECT_EQ(1.0, result);
  // A framework failure comes back unchanged.
  evaluator->SetKeys({L"VBA"});
  QzControl::FailNext("FWxVBAUtil.ExecuteProcedure", 1, static_cast<int32_t>(0x80045678));
  EXPECT_EQ(static_cast<HRESULT>(0x80045678), evaluator->Evaluate(L"Sum", {2.0, 3.0}, nullptr, 0, result));
  EXPECT_EQ(1.0, result);
}

TEST_F(VbaEvaluateEnabled, UserCodeRunsWithoutApiAccessAndLeavesTheCallersFloatingPointState) {
  // Both start as true, so a callable that never ran would fail the two EXPECT_FALSE checks.
  bool readInside = true, writeInside = true;
  int roundingInside = 0;
  ASSERT_TRUE(QzVba::Host::RegisterCallable(L"rounding", [&](SAFEARRAY*, VARIANT* result) {
    readInside = QzAccess::QzInvokeSetting::IsReadPermitted();
    writeInside = QzAccess::QzInvokeSetting::IsWritePermitted();
    // The body changes the rounding mode and leaves it changed. Restoring it is the evaluator's
    // part, and the check after the call depends on that.
    std::fesetround(FE_UPWARD);
    roundingInside = std::fegetround();
    result->vt = VT_R8;
    result->dblVal = 4.0;
    return S_OK;
  }));
  // The body text "rounding" is the link to the callable registered above; the host looks it up by
  // that name.
  QzVba::SnapshotData data{L"Functions", 0, {{L"Round", 4, {}, L"rounding"}}};
  StaticSnapshot loaded(QzText::FromUtf8(QzVba::FormatSnapshot(data)));
  ASSERT_EQ(FE_TONEAREST, std::fegetround());
  double result = 0;
  EXPECT_EQ(S_OK, StaticEvaluator().Evaluate(L"Round", {}, nullptr, 0, result));
  EXPECT_EQ(4.0, result);
  EXPECT_EQ(FE_UPWARD, roundingInside);
  EXPECT_EQ(FE_TONEAREST, std::fegetround());
  EXPECT_FALSE(readInside);
  EXPECT_FALSE(writeInside);
  EXPECT_TRUE(QzAccess::QzInvokeSetting::IsReadPermitted());
  EXPECT_TRUE(QzAccess::QzInvokeSetting::IsWritePermitted());
}

TEST_F(VbaEvaluateEnabled, OneUsageRecordPerCallWhereTheApplicationAnswersAndNoneWithout) {
  int runs = 0;
  ASSERT_TRUE(QzVba::Host::RegisterCallable(L"count", [&](SAFEARRAY*, VARIANT* result) {
    result->vt = VT_R8;
    // The result is the number of the run, so a repeated or missing execution shows.
    result->dblVal = ++runs;
    return S_OK;
  }));
  QzVba::SnapshotData data{L"Functions", 0, {{L"Count", 4, {}, L"count"}}};
  StaticSnapshot loaded(QzText::FromUtf8(QzVba::FormatSnapshot(data)));
  double result = 0;
  // No Application: nothing sent, the function still runs.
  EXPECT_EQ(S_OK, StaticEvaluator().Evaluate(L"Count", {}, nullptr, 0, result));
  // This is the first run's count. A failed call writes 1.0 too, so here the S_OK and the later
  // total of 3 tell them apart.
  EXPECT_EQ(1.0, result);
  TalmarisServerObject* server = QzTest::TestApplication::Create();
  QzTest::TestApplication& app = *QzTest::TestApplication::From(server);
  StaticEvaluator().Evaluate(L"Count", {}, nullptr, 0, result);
  StaticEvaluator().Evaluate(L"Count", {}, nullptr, 0, result);
  // One run before the application existed and two after, but only two records: the first call had
  // nobody to send one to.
  EXPECT_EQ(3, runs);
  EXPECT_EQ((std::vector<std::wstring>(2, L"<UsageRecord type=\"WExternalVBAFunctionEvaluatorInvoked\"/>")),
            app.usageRecords);
  // A record that cannot be made: E_OUTOFMEMORY, 1.0, nothing run.
  QzControl::FailNext("SysAllocString", 1, 0);
  result = 0;
  EXPECT_EQ(E_OUTOFMEMORY, StaticEvaluator().Evaluate(L"Count", {}, nullptr, 0, result));
  EXPECT_EQ(1.0, result);
  EXPECT_EQ(3, runs);
  EXPECT_EQ(2u, app.usageRecords.size());
  server->Release();
}

}  // namespace

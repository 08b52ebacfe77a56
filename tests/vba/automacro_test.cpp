// A document's auto macros: the switches, which procedures run, and a macro that closes its own
// document.
#include <gtest/gtest.h>

#include <atlcomcli.h>

#include "fwxdocmanager.h"
#include "qzcontrol.h"
#include "qzvbadocumenthelper.h"
#include "qzvbahost.h"
#include "svxutil.h"
#include "vba_fixture.h"

namespace {

using QzVbaTest::ComponentRow;
using QzVbaTest::ProjectText;
using QzVbaTest::RunChild;

// Macros run only when this is "1", the disable variable is absent and the read-only setting is
// off. An empty disable value still counts as set and blocks them.
constexpr const char* kEnable = "TalmarisEnableAutoMacros";
constexpr const char* kDisable = "TalmarisDisableAutoMacros";

// The switches are read once per process, so these tests do their work only in a child started
// with the right environment. In the parent they are skipped.
class VbaAutoMacros : public QzVbaTest::VbaDocumentsFixture {
 protected:
  void SetUp() override {
    if (!QzVbaTest::IsChild()) GTEST_SKIP() << "runs as a child process only";
    VbaDocumentsFixture::SetUp();
  }
  void TearDown() override {
    // GoogleTest calls TearDown even after SetUp skips, so the parent must return here: the base
    // SetUp never ran.
    if (!QzVbaTest::IsChild()) return;
    VbaDocumentsFixture::TearDown();
    QzVbaTest::MarkChildRan();
  }
  FWxSceneDoc* OpenWith(const std::vector<ComponentRow>& components) {
    WriteDocument("p.zpf", 1, ProjectText("P", components));
    return Open("p.zpf");
  }
};

// The switches: each combination in a process of its own.
TEST_F(VbaAutoMacros, SwitchChild) {
  if (std::getenv("QZ_VBA_READONLY")) QzControl::SetSetting("UTxUtil.ReadOnly", "1");
  // Must be present in the child, because building a std::string from a null pointer is undefined.
  // The table below supplies it for every row.
  const bool runs = std::string(std::getenv("QZ_VBA_EXPECT")) == "runs";
  FWxSceneDoc* scene = OpenWith({{"Module1", 1, {{"AutoOpen", 5, "record"}}}});
  ASSERT_NE(nullptr, scene);
  // Starts as true so that a run resetting it to false can be told apart from a call that never
  // touched it.
  bool lost = true;
  EXPECT_EQ(S_OK, CQzVBADocumentHelper(scene).RunAutoOpen(&lost));
  EXPECT_EQ(runs ? std::vector<std::string>{"Module1.AutoOpen()"} : std::vector<std::string>{},
            QzControl::LogEntries("vba.run"));
  EXPECT_EQ(!runs, lost);  // untouched when nothing ran
  // The variables were read once.
  if (runs) {
    // Turn the environment to the opposite answer. The second call must still repeat the first
    // result: one log entry where macros ran, none where they did not.
    unsetenv(kEnable);
  } else {
    setenv(kEnable, "1", 1);
    unsetenv(kDisable);
  }
  QzControl::ClearLog("vba.run");
  CQzVBADocumentHelper(scene).RunAutoOpen(&lost);
  EXPECT_EQ(runs ? 1u : 0u, QzControl::LogEntries("vba.run").size());
}

TEST(VbaAutoMacroSwitches, TableInChildProcesses) {
  struct Row {
    const char* enable;
    const char* disable;
    const char* readOnly;
    bool runs;
  } rows[] = {
      {"1", nullptr, "1", false},     {nullptr, nullptr, nullptr, false}, {"0", nullptr, nullptr, false},
      {"", nullptr, nullptr, false},  {"1", "1", nullptr, false},         {"1", "", nullptr, false},
      {"1", nullptr, nullptr, true},
  };
  // A null entry means the variable is unset, which differs from "": {"1", nullptr, nullptr} runs,
  // while {"1", "", nullptr} does not.
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << "enable " << (row.enable ? row.enable : "(unset)") << ", disable "
                                    << (row.disable ? row.disable : "(unset)") << (row.readOnly ? ", read-only" : ""));
    EXPECT_EQ(0, RunChild("VbaAutoMacros.SwitchChild", {{kEnable, row.enable},
                                                        {kDisable, row.disable},
                                                        {"QZ_VBA_READONLY", row.readOnly},
                                                        {"QZ_VBA_EXPECT", row.runs ? "runs" : "nothing"}}));
  }
}

TEST(VbaAutoMacroRuns, WithAutoMacrosEnabled) {
  // The filter selects by name, so a test that needs macros switched on must start with Enabled.
  // SwitchChild stays out, as it needs its own variables.
  EXPECT_EQ(0, RunChild("VbaAutoMacros.Enabled*", {{kEnable, "1"}, {kDisable, nullptr}}));
}

TEST_F(VbaAutoMacros, EnabledWithoutSceneDocumentOrDocumentInterface) {
  bool lost = true;
  // A null scene fails before the flag is reset, so it stays true. The bare document below fails
  // after the reset, and a null flag is accepted there.
  EXPECT_EQ(E_FAIL, CQzVBADocumentHelper(nullptr).RunAutoOpen(&lost));
  EXPECT_TRUE(lost);
  FWxSceneDoc bare;
  EXPECT_EQ(E_FAIL, CQzVBADocumentHelper(&bare).RunAutoOpen(&lost));
  EXPECT_FALSE(lost);
  EXPECT_EQ(E_FAIL, CQzVBADocumentHelper(&bare).RunAutoOpen(nullptr));
}

// Matching ignores case and accepts the name anywhere, so MyAutoOpenStep and AUTOOPEN2 both run.
// The type 2 component is passed over, and the two procedures that fail leave no entry but do not
// stop later ones.
TEST_F(VbaAutoMacros, EnabledEveryMatchingProcedureOfStandardAndDocumentModulesRunsInOrder) {
  FWxSceneDoc* scene = OpenWith({
      {"Module1", 1, {{"autoopen", 5, "record"}, {"Other", 5, "record"}, {"AutoOpenFails", 5, "fail"}}},
      {"Class1", 2, {{"AutoOpen", 5, "record"}}},
      {"Module2", 1, {{"MyAutoOpenStep", 5, "record"}, {"AutoOpenNobody", 5, "nobody answers"},
                      {"AUTOOPEN2", 5, "record"}}},
      {"ThisDocument", 100, {{"AutoOpen", 5, "record"}}},
      {"Empty", 1, {}},
  });
  ASSERT_NE(nullptr, scene);
  bool lost = true;
  CQzVBADocumentHelper(scene).RunAutoOpen(&lost);
  EXPECT_FALSE(lost);
  EXPECT_EQ((std::vector<std::string>{"Module1.autoopen()", "Module2.MyAutoOpenStep()", "Module2.AUTOOPEN2()",
                                      "ThisDocument.AutoOpen()"}),
            QzControl::LogEntries("vba.run"));
  // Other macros' names pick their own procedures only.
  QzControl::ClearLog("vba.run");
  CQzVBADocumentHelper(scene).RunAutoClose(&lost);
  EXPECT_TRUE(QzControl::LogEntries("vba.run").empty());
  EXPECT_TRUE(IsOpen(scene));
}

// AutoNew1 is logged, then AutoNewClose closes the document. That ends the run both for
// AutoNewAfter in the same module and for AutoNew in Module2, yet the call still returns S_OK.
TEST_F(VbaAutoMacros, EnabledAMacroThatClosesItsDocumentEndsTheRun) {
  for (bool nullFlag : {false, true}) {
    SCOPED_TRACE(nullFlag ? "null flag" : "flag");
    FWxSceneDoc* scene = OpenWith({
        {"Module1", 1, {{"AutoNew1", 5, "record"}, {"AutoNewClose", 5, "closeDocument"}, {"AutoNewAfter", 5, "record"}}},
        {"Module2", 1, {{"AutoNew", 5, "record"}}},
    });
    ASSERT_NE(nullptr, scene);
    QzControl::ClearLog("vba.run");
    bool lost = false;
    EXPECT_EQ(S_OK, CQzVBADocumentHelper(scene).RunAutoNew(nullFlag ? nullptr : &lost));
    // In the null flag pass the local was never handed over, so it keeps its initial false.
    EXPECT_EQ(!nullFlag, lost);
    EXPECT_EQ(std::vector<std::string>{"Module1.AutoNew1()"}, QzControl::LogEntries("vba.run"));
    EXPECT_FALSE(IsOpen(scene));
  }
}

TEST_F(VbaAutoMacros, EnabledARegisteredCallableThatClosesTheDocument) {
  FWxSceneDoc* scene = OpenWith({{"Module1", 1, {{"AutoEdit", 5, "closer"}, {"AutoEditLater", 5, "record"}}}});
  ASSERT_NE(nullptr, scene);
  // This reference keeps the COM object alive while the callable closes it in the middle of the
  // run. The lambda captures the pointer by reference, so it must not be released before the run
  // ends.
  ATL::CComPtr<Document> document = DocumentOf(scene);
  ASSERT_TRUE(QzVba::Host::RegisterCallable(L"closer", [&](SAFEARRAY* arguments, VARIANT*) {
    EXPECT_EQ(nullptr, arguments);
    return document->Close(VARIANT_TRUE);
  }));
  bool lost = false;
  CQzVBADocumentHelper(scene).RunAutoEdit(&lost);
  EXPECT_TRUE(lost);
  EXPECT_TRUE(QzControl::LogEntries("vba.run").empty());
  document.Release();
}

TEST_F(VbaAutoMacros, EnabledADocumentWithoutProjectRunsNothing) {
  WriteDocument("none.zpf", 1, "");
  FWxSceneDoc* scene = Open("none.zpf");
  ASSERT_NE(nullptr, scene);
  bool lost = true;
  EXPECT_EQ(S_OK, CQzVBADocumentHelper(scene).RunAutoSave(&lost));
  EXPECT_FALSE(lost);
  // Armed only after the first document's run, so the failure hits the second. The injected code
  // must come back unchanged, and AutoSave must not run.
  QzControl::FailNext("FWxVBAUtil.GetProjectComponents", 1, static_cast<int32_t>(0x80041111));
  FWxSceneDoc* other = OpenWith({{"Module1", 1, {{"AutoSave", 5, "record"}}}});
  EXPECT_EQ(static_cast<HRESULT>(0x80041111), CQzVBADocumentHelper(other).RunAutoSave(&lost));
  EXPECT_TRUE(QzControl::LogEntries("vba.run").empty());
}

}  // namespace

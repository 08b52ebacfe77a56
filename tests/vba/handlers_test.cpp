// The auto macros end to end: the application-event handlers raised on an observing events object
// run the document's macros, register its evaluator, and take their lost branches when a macro
// closes its document. Auto macros are on only in a child process of this program.
#include <gtest/gtest.h>

#include <atlcomcli.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "fwx.h"
#include "fwxdocmanager.h"
#include "ifxexternalfunctions.h"
#include "handlers_fixture.h"
#include "qzcontrol.h"
#include "qzdeferredevents.h"
#include "qzvbahost.h"
#include "svxdocutil.h"
#include "svxutil.h"
#include "qztext.h"
#include "ufrxrep.h"
#include "utxidle.h"
#include "vba_fixture.h"

namespace {

using QzEventsTest::kAfter;
using QzEventsTest::kBefore;
using QzVbaTest::ProjectText;

class VbaHandlers : public QzEventsTest::HandlersFixture {
 protected:
  void SetUp() override {
    if (!QzVbaTest::IsChild()) GTEST_SKIP() << "runs as a child process only";
    HandlersFixture::SetUp();
  }
  void TearDown() override {
    if (!QzVbaTest::IsChild()) return;
    SVxDocUtil::SetActiveDocument(nullptr);
    HandlersFixture::TearDown();
    QzVbaTest::MarkChildRan();
  }
  // A part whose project has one procedure per macro with the body given for each.
  RepDocument& Part(const char* name, const char* newBody = "record", const char* editBody = "record",
                    const char* closeBody = "record") {
    RepDocument& doc = NewRepDocument(name);
    doc.rep->Record().vbaProject = ProjectText(
        "P", {{"Module1", 1,
               {{"AutoNew", 5, newBody}, {"AutoOpen", 5, "record"}, {"AutoSave", 5, "record"},
                {"AutoClose", 5, closeBody}, {"AutoEdit", 5, editBody}}}});
    return doc;
  }
  static bool HasEvaluator(FWxSceneDoc* scene) {
    IFxExternalFunctionMgr* manager = FWx::InterfaceSet(scene, UTxGuidForIFxExternalFunctionMgr);
    return manager && manager->FindEvaluator({L"VBA"});
  }
  // A body that closes the test's document, as a macro closing ThisDocument does.
  void CloserFor(RepDocument& doc) {
    ASSERT_TRUE(QzVba::Host::RegisterCallable(L"closeIt", [this, &doc](SAFEARRAY*, VARIANT*) {
      CloseRepDocument(doc);
      return S_OK;
    }));
  }
};

TEST(VbaHandlersRun, WithAutoMacrosEnabled) {
  EXPECT_EQ(0, QzVbaTest::RunChild("VbaHandlers.*", {{"TalmarisEnableAutoMacros", "1"},
                                                     {"TalmarisDisableAutoMacros", nullptr}}));
}

TEST_F(VbaHandlers, NewSaveActivateAndCloseRunTheirMacrosOnceEach) {
  RepDocument& doc = Part("p.zpf");
  Raise(0x602, doc.scene.get(), kAfter);
  EXPECT_TRUE(HasEvaluator(doc.scene.get()));
  Raise(0x606, doc.scene.get(), kBefore);
  Raise(0x606, doc.scene.get(), kAfter);
  Raise(0x60A, doc.scene.get(), kBefore);
  Raise(0x60A, doc.scene.get(), kAfter);
  Raise(0x604, doc.scene.get(), kBefore);
  EXPECT_EQ((std::vector<std::string>{"Module1.AutoNew()", "Module1.AutoSave()", "Module1.AutoEdit()",
                                      "Module1.AutoClose()"}),
            QzControl::LogEntries("vba.run"));
  UTxIdle::RunIdle();
}

TEST_F(VbaHandlers, ANewDocumentLostToItsMacroFiresAtOnceWithoutEvaluatorOrQueue) {
  RepDocument& doc = Part("lost.zpf", "closeIt");
  CloserFor(doc);
  FWxSceneDoc* scene = doc.scene.get();
  Raise(0x602, scene, kAfter);
  EXPECT_EQ(nullptr, doc.scene.get());
  EXPECT_EQ(0u, CQzDeferedPandeliEvent::QueuedCount());
  // Its Document still stands for it: the event names the object, not a document of the fixture.
  EXPECT_EQ((std::vector<std::string>{"3000610 4098 object"}), Fired());
  EXPECT_EQ((std::vector<std::string>{"New"}), Vtable());
}

TEST_F(VbaHandlers, AnActivationLostToItsMacroFiresBothAtOnce) {
  RepDocument& doc = Part("edit.zpf", "record", "closeIt");
  CloserFor(doc);
  Raise(0x60A, doc.scene.get(), kAfter);
  EXPECT_EQ(nullptr, doc.scene.get());
  EXPECT_EQ(0u, CQzDeferedPandeliEvent::QueuedCount());
  const std::vector<std::string> fired = Fired();
  ASSERT_FALSE(fired.empty());
  EXPECT_EQ("3000614 4098 object", fired.front());
  EXPECT_TRUE(QzControl::LogEntries("vba.run").empty());
}

TEST_F(VbaHandlers, ACloseLostToItsMacroIsNotVetoed) {
  RepDocument& doc = Part("close.zpf", "record", "record", "closeIt");
  CloserFor(doc);
  EXPECT_FALSE(Raise(0x604, doc.scene.get(), kBefore));
  EXPECT_EQ(nullptr, doc.scene.get());
}

// A part file whose project has an AutoOpen in a standard module (its body given) and one in a
// class module, which never runs.
std::wstring WriteOpenFixture(const std::filesystem::path& folder, const char* body) {
  std::filesystem::create_directories(folder);
  const std::filesystem::path file = folder / "autoopen.zpf";
  std::ofstream(file, std::ios::binary)
      << R"({"format": "talmaris-document", "formatVersion": 1, "documentType": 1,
      "identity": "{5E4B6D0A-1C2B-4F3D-9E8A-7B6C5D4E3F41}", "savedBy": 1,
      "applicationClassIds": ["{00000000-0000-0000-0000-000000000000}", "{00000000-0000-0000-0000-000000000000}"],
      "references": [], "vbaProject": )"
      << ProjectText("P", {{"Module1", 1, {{"AutoOpen", 5, body}}}, {"Class1", 2, {{"AutoOpen", 5, "record"}}}})
      << "}";
  return QzText::FromUtf8(file.string());
}

TEST_F(VbaHandlers, AnOpenThroughTheFrameworkRegistersTheEvaluatorThenRunsAutoOpenOnce) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("qz_vba_open_" + std::to_string(getpid()));
  int runs = 0;
  bool evaluatorFirst = false;
  ASSERT_TRUE(QzVba::Host::RegisterCallable(L"openStep", [&](SAFEARRAY*, VARIANT*) {
    ++runs;
    const std::vector<FWxSceneDoc*> open = SVxUtil::GetDocManager()->OpenDocuments();
    evaluatorFirst = !open.empty() && HasEvaluator(open.back());
    return S_OK;
  }));
  // The framework's open raises both halves of its application event.
  FWxSceneDoc* scene = nullptr;
  ASSERT_EQ(S_OK, SVxUtil::GetDocManager()->OpenDocument(WriteOpenFixture(folder, "openStep"), &scene));
  ASSERT_NE(nullptr, scene);
  EXPECT_EQ(1, runs);
  EXPECT_TRUE(evaluatorFirst);
  // The class module's AutoOpen did not run.
  EXPECT_TRUE(QzControl::LogEntries("vba.run").empty());
  EXPECT_EQ(1u, CQzDeferedPandeliEvent::QueuedCount());
  EXPECT_EQ((std::vector<std::string>{"Open"}), Vtable());
  UTxIdle::RunIdle();
  // The before half at once, the after half at the drain.
  const std::vector<std::string> fired = Fired();
  ASSERT_EQ(2u, fired.size());
  EXPECT_EQ("3000611 4097 null", fired[0]);
  EXPECT_EQ("3000611 4098", fired[1].substr(0, 12));
  ASSERT_EQ(S_OK, SVxUtil::GetDocManager()->CloseDocument(scene));
  std::filesystem::remove_all(folder);
}

TEST_F(VbaHandlers, AnOpenLostToItsAutoOpenFiresAtOnceAndQueuesNothing) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("qz_vba_lost_" + std::to_string(getpid()));
  // The macro closes its own document: the open reports the document gone.
  FWxSceneDoc* scene = reinterpret_cast<FWxSceneDoc*>(0x10);
  EXPECT_EQ(E_ABORT, SVxUtil::GetDocManager()->OpenDocument(WriteOpenFixture(folder, "closeDocument"), &scene));
  EXPECT_EQ(nullptr, scene);
  EXPECT_TRUE(SVxUtil::GetDocManager()->OpenDocuments().empty());
  // The open's after half at once (its document is gone), after the close the macro made.
  const std::vector<std::string> fired = Fired();
  ASSERT_FALSE(fired.empty());
  EXPECT_EQ("3000611 4097 null", fired.front());
  EXPECT_EQ("3000611 4098 object", fired.back());
  ClearAll();
  // What waits is the close's after, never the open's.
  UTxIdle::RunIdle();
  for (const std::string& call : Fired()) EXPECT_NE("3000611", call.substr(0, 7));
  EXPECT_EQ(0u, CQzDeferedPandeliEvent::QueuedCount());
  std::filesystem::remove_all(folder);
}

}  // namespace

// FlatPatternSettings: whether a document defers updates of its flat pattern, read through the
// flat-pattern utility from the document's database and changed by one undoable document request
// per put, whatever the current state.
#include <gtest/gtest.h>

#include <atlcomcli.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "docsettings_fixture.h"
#include "fwxopenfileoptions.h"
#include "ifxflatpatternutil.h"
#include "qzflatpatternsettings.h"
#include "qzobjectsupport.h"
#include "rsedatabase.h"
#include "rsedocumentfile.h"
#include "rsetxnmgr.h"

namespace {

using ATL::CComPtr;
using QzDocSettingsTest::SettingsFixture;

// Every test here works on one settings object taken from the fixture's document. Deferred() reads
// the same state from the database, so a put can be checked without trusting the getter that is
// also under test.
class FlatPattern : public SettingsFixture {
 protected:
  CComPtr<FlatPatternSettings> FlatOf(Document* document) {
    CComPtr<FlatPatternSettings> settings;
    EXPECT_EQ(S_OK, document->get_FlatPatternSettings(&settings));
    return settings;
  }
  // The state as the document's database holds it (not through the object under test).
  bool Deferred() const { return IFxFlatPatternUtil::Get()->QueryDeferFPUpdate(*Scene()->GetRSeDb()); }
  void SetUp() override {
    SettingsFixture::SetUp();
    settings_ = FlatOf(Doc());
    // Empties the list of request runs, so a test counts only the requests it causes itself.
    TakeRequestRuns();
  }
  void TearDown() override {
    // The settings hold a reference on the document, so they must go before the base fixture takes
    // its documents down. Faults are cleared here too, since a failed ASSERT can leave a test with
    // one still armed.
    settings_.Release();
    QzControl::ResetFaults();
    SettingsFixture::TearDown();
  }
  CComPtr<FlatPatternSettings> settings_;
};

TEST_F(FlatPattern, EveryPutIsOneUndoableRequestAndTheNextReadShowsIt) {
  // 7 is neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0), so a getter that returned S_OK without
  // writing would be noticed.
  VARIANT_BOOL value = 7;
  ASSERT_EQ(S_OK, settings_->get_DeferFlatPatternUpdate(&value));
  EXPECT_EQ(VARIANT_FALSE, value) << "a document never set does not defer";
  const ULONG steps = RSeTxnMgr::GetCompletedTxns(true);

  // The current value still runs a request; any nonzero value counts as true.
  ASSERT_EQ(S_OK, settings_->put_DeferFlatPatternUpdate(VARIANT_FALSE));
  EXPECT_EQ(std::vector<std::string>{"DeferFlatPatternUpdate 1000"}, TakeRequestRuns());
  // 5 is not VARIANT_TRUE, so it shows how other nonzero values are taken. The read further down
  // sees only the later put of VARIANT_TRUE; the proof for 5 is the state left after the first
  // undo.
  ASSERT_EQ(S_OK, settings_->put_DeferFlatPatternUpdate(5));
  ASSERT_EQ(S_OK, settings_->put_DeferFlatPatternUpdate(VARIANT_TRUE));
  EXPECT_EQ(2u, TakeRequestRuns().size());
  EXPECT_EQ(steps + 3, RSeTxnMgr::GetCompletedTxns(true)) << "one step per put";
  ASSERT_EQ(S_OK, settings_->get_DeferFlatPatternUpdate(&value));
  EXPECT_EQ(VARIANT_TRUE, value);
  EXPECT_TRUE(Scene()->IsModified());

  // The second true was a step of its own: one undo leaves true, the next restores false.
  ASSERT_TRUE(RSeTxnMgr::UndoTxn(RSeTxnMgr::kLastCompletedTxn).IsSuccess());
  EXPECT_TRUE(Deferred());
  ASSERT_TRUE(RSeTxnMgr::UndoTxn(RSeTxnMgr::kLastCompletedTxn).IsSuccess());
  ASSERT_EQ(S_OK, settings_->get_DeferFlatPatternUpdate(&value));
  EXPECT_EQ(VARIANT_FALSE, value);
  ASSERT_TRUE(RSeTxnMgr::RedoTxn(RSeTxnMgr::kAllOpenTxns).IsSuccess());
  EXPECT_TRUE(Deferred());
}

// What a failure of each service the object calls makes of a get and of a put of true.
TEST_F(FlatPattern, FailuresByTable) {
  // The expected outcome of one get followed by one put of true under the same fault. The run
  // count covers both calls together.
  struct Row {
    const char* name;
    std::function<void()> arm;  // before each call
    HRESULT get;
    HRESULT put;
    size_t runs;
    bool deferredAfter;
  };
  // A run is counted once the request executes, even if its write is then refused: the last row
  // has one run and an unchanged state, while a request that could not be made leaves no run at
  // all. Codes from below are not passed on: E_ACCESSDENIED and E_OUTOFMEMORY from GetSceneDoc
  // both come back from the get as E_FAIL.
  const Row rows[] = {
      {"nothing fails", [] {}, S_OK, S_OK, 1, true},
      {"the utility is not registered",
       [] { QzControl::FailNext("RSe::StaticInterfaceSet.Find", 1, 0); }, E_FAIL, E_FAIL, 0, false},
      // The put asks no scene document.
      {"GetSceneDoc fails with its own code",
       [] { QzControl::FailNext("CQzApiDocument.GetSceneDoc", 1, E_ACCESSDENIED); }, E_FAIL, S_OK, 1, true},
      {"GetSceneDoc fails with E_OUTOFMEMORY",
       [] { QzControl::FailNext("CQzApiDocument.GetSceneDoc", 1, E_OUTOFMEMORY); }, E_FAIL, S_OK, 1, true},
      {"no request is made",
       [] { QzControl::FailNext("IFxFlatPatternUtil::CreateDeferFPUpdateRequest", 1, 0); }, S_OK, E_OUTOFMEMORY, 0,
       false},
      {"the document refuses the request",
       [] { QzControl::FailNext("RSeDatabase.SetValue", 1, E_ACCESSDENIED); }, S_OK, E_FAIL, 1, false},
  };
  for (const Row& row : rows) {
    // Each row starts from false, since a successful row leaves true behind. This has to come
    // before the fault is armed, because the last row fails the next RSeDatabase.SetValue and this
    // write would use that fault up.
    ASSERT_TRUE(Scene()->GetRSeDb()->SetValue(kFWxDeferFPUpdateDatabaseKey, L"0").IsSuccess());
    TakeRequestRuns();
    VARIANT_BOOL value = 7;
    row.arm();
    EXPECT_EQ(row.get, settings_->get_DeferFlatPatternUpdate(&value)) << row.name;
    if (FAILED(row.get)) EXPECT_EQ(7, value) << row.name << ": the out value is written only on success";
    // A get that never reaches the faulty service leaves the fault armed, so it is cleared and
    // armed afresh: the put then meets exactly one failure.
    QzControl::ResetFaults();
    row.arm();
    EXPECT_EQ(row.put, settings_->put_DeferFlatPatternUpdate(VARIANT_TRUE)) << row.name;
    // Deferred() goes through the utility and the scene as well, so no fault may remain when it
    // checks the result.
    QzControl::ResetFaults();
    EXPECT_EQ(row.runs, TakeRequestRuns().size()) << row.name;
    EXPECT_EQ(row.deferredAfter, Deferred()) << row.name;
  }
  EXPECT_EQ(E_INVALIDARG, settings_->get_DeferFlatPatternUpdate(nullptr));
}

TEST_F(FlatPattern, CommonPropertiesAndFaces) {
  CComPtr<Document> parent;
  ASSERT_EQ(S_OK, settings_->get_Parent(&parent));
  // COM promises one pointer per object only for IUnknown, so both sides are queried for it before
  // they are compared.
  EXPECT_EQ(CComQIPtr<IUnknown>(Doc()).p, CComQIPtr<IUnknown>(parent).p);
  ObjectTypeEnum type{};
  ASSERT_EQ(S_OK, settings_->get_Type(&type));
  EXPECT_EQ(0x0301E600, type);
  EXPECT_EQ(E_INVALIDARG, settings_->get_Type(nullptr));
  EXPECT_EQ(E_INVALIDARG, settings_->get_Parent(nullptr));
  CComPtr<_IQzObjectSupport> support;
  ASSERT_EQ(S_OK, settings_->QueryInterface(IID__IQzObjectSupport, reinterpret_cast<void**>(&support)));
  EXPECT_EQ(CComQIPtr<IUnknown>(settings_).p, CComQIPtr<IUnknown>(support).p);
  // Starts as a non-null marker, so the null found afterwards must have been written by the call.
  void* native = reinterpret_cast<void*>(0x1);
  EXPECT_EQ(S_OK, support->GetNativeObject(&native));
  EXPECT_EQ(nullptr, native) << "the default body";

  // Over no document (the factory refuses to make one): Parent clears the out value.
  auto* orphan = new CQzFlatPatternSettings(nullptr);
  CComPtr<FlatPatternSettings> held;
  ASSERT_EQ(S_OK, orphan->ExternalQueryInterface(IID_FlatPatternSettings, reinterpret_cast<void**>(&held)));
  Document* out = reinterpret_cast<Document*>(0x1);
  EXPECT_EQ(E_FAIL, held->get_Parent(&out));
  EXPECT_EQ(nullptr, out);
  VARIANT_BOOL value = 7;
  EXPECT_EQ(E_FAIL, held->get_DeferFlatPatternUpdate(&value));
  EXPECT_EQ(E_FAIL, held->put_DeferFlatPatternUpdate(VARIANT_TRUE));
  // The put failed before any request ran.
  EXPECT_TRUE(TakeRequestRuns().empty());
}

TEST_F(FlatPattern, HeldByTheDocumentAndKeepingItAlive) {
  CComPtr<FlatPatternSettings> again = FlatOf(Doc());
  EXPECT_EQ(settings_.p, again.p);
  // Leaves settings_ as the only client reference, so the release further down is the last one.
  again.Release();
  // Counted while both the settings and the document live. The final count must be exactly two
  // lower: three would mean another object went with them, one that the settings or the document
  // leaked.
  const auto alive = QzControl::Counter("api.objects").load();
  ReleaseDocuments();
  VARIANT_BOOL value = 7;
  EXPECT_EQ(S_OK, settings_->get_DeferFlatPatternUpdate(&value)) << "the document lives while a client holds this";
  settings_.Release();
  EXPECT_EQ(alive - 2, QzControl::Counter("api.objects").load()) << "the settings and the document, once each";
}

// Follows the state through files: a part is written to disk, opened, changed through the settings
// object, saved, and the saved file is read without that object.
class FlatPatternPersistence : public QzDocSettingsTest::PersistenceFixture {
 protected:
  // Returns an empty pointer when the scene has no document, so a caller that goes on to use it
  // should assert it first.
  static CComPtr<FlatPatternSettings> FlatOf(FWxSceneDoc* scene) {
    CComPtr<FlatPatternSettings> settings;
    if (CComQIPtr<Document> document = DocumentOf(scene)) {
      EXPECT_EQ(S_OK, document->get_FlatPatternSettings(&settings));
    }
    return settings;
  }
  // Opened with the framework's options as the open option "DeferFlatPatternUpdate" leaves them.
  FWxSceneDoc* OpenDeferred(const char* name, bool defer) {
    auto options = std::make_shared<FWxPartAssemblyFileOptions>();
    options->SetDeferFPUpdate(defer);
    SVxApp::Get()->SetCurrentFileOptions(options);
    FWxSceneDoc* scene = Open(name);
    // The options belong to the application, not to one call. If they stayed set, a later plain
    // Open would take their state instead of the file's.
    SVxApp::Get()->SetCurrentFileOptions(nullptr);
    return scene;
  }
  static VARIANT_BOOL Read(FlatPatternSettings* settings) {
    VARIANT_BOOL value = 7;
    EXPECT_EQ(S_OK, settings->get_DeferFlatPatternUpdate(&value));
    return value;
  }
  bool SavedDeferred(const char* name) {
    RSeDocumentRecord record;
    EXPECT_EQ(S_OK, RSeDocumentFile::Read(Path(name), record));
    // Checked along with the flag, so that a false flag is not accepted from a record without
    // sheet-metal data.
    EXPECT_TRUE(record.sheetMetal) << name;
    return record.deferFlatPatternUpdate;
  }
};

TEST_F(FlatPatternPersistence, TheOpenTakesTheStateAndASaveWritesItBack) {
  WritePart("sheet.zpf", R"("sheetMetal": {"deferFlatPatternUpdate": false})");
  FWxSceneDoc* scene = OpenDeferred("sheet.zpf", true);
  ASSERT_NE(nullptr, scene);
  CComPtr<FlatPatternSettings> settings = FlatOf(scene);
  ASSERT_TRUE(settings);
  EXPECT_EQ(VARIANT_TRUE, Read(settings)) << "the open option over the file's own state";
  // Two saves from one open document, with a put before each, give one file for each state.
  // Neither result can then be explained by the open option alone, which was true.
  ASSERT_EQ(S_OK, settings->put_DeferFlatPatternUpdate(VARIANT_FALSE));
  ASSERT_EQ(S_OK, SVxUtil::GetDocManager()->SaveDocument(scene, Path("folded.zpf")));
  ASSERT_EQ(S_OK, settings->put_DeferFlatPatternUpdate(VARIANT_TRUE));
  ASSERT_EQ(S_OK, SVxUtil::GetDocManager()->SaveDocument(scene, Path("deferred.zpf")));
  // Released before the close, because held settings would keep the document alive past it.
  settings.Release();
  ASSERT_EQ(S_OK, SVxUtil::GetDocManager()->CloseDocument(scene));
  EXPECT_FALSE(SavedDeferred("folded.zpf"));
  EXPECT_TRUE(SavedDeferred("deferred.zpf"));

  // Opened without options, each reads what its file holds.
  for (const auto& [name, deferred] : {std::pair{"folded.zpf", VARIANT_FALSE}, std::pair{"deferred.zpf", VARIANT_TRUE}}) {
    scene = Open(name);
    ASSERT_NE(nullptr, scene);
    settings = FlatOf(scene);
    EXPECT_EQ(deferred, Read(settings)) << name;
    settings.Release();
    ASSERT_EQ(S_OK, SVxUtil::GetDocManager()->CloseDocument(scene));
  }
  // The open option also turns a deferred file's state off.
  scene = OpenDeferred("deferred.zpf", false);
  // This file holds true and the option says false. Together with the first open, where the file
  // held false and the option true, it shows that the option wins in both directions.
  settings = FlatOf(scene);
  EXPECT_EQ(VARIANT_FALSE, Read(settings));
  settings.Release();
  ASSERT_EQ(S_OK, SVxUtil::GetDocManager()->CloseDocument(scene));
}


// A new document made from a sheet-metal template starts with the template's state, as an open of
// that file does: what it reads is what a save of it writes.
TEST_F(FlatPatternPersistence, ANewDocumentTakesItsTemplatesState) {
  WritePart("deferring.zpf", R"("sheetMetal": {"deferFlatPatternUpdate": true})");
  FWxDocManager* manager = SVxUtil::GetDocManager();
  FWxSceneDoc* scene = nullptr;
  // The template is given by path, and no open options are set, so the state can only come from
  // the template file.
  ASSERT_EQ(S_OK, manager->CreateDocumentForAPI(manager->GetTemplateForType(1), Path("deferring.zpf"), false, &scene));
  CComPtr<FlatPatternSettings> settings = FlatOf(scene);
  ASSERT_TRUE(settings);
  EXPECT_EQ(VARIANT_TRUE, Read(settings)) << "the template's state";
  ASSERT_EQ(S_OK, manager->SaveDocument(scene, Path("new.zpf")));
  EXPECT_TRUE(SavedDeferred("new.zpf"));
  // Saving again under the same name shows that the file follows the document's current state and
  // not the template it came from.
  ASSERT_EQ(S_OK, settings->put_DeferFlatPatternUpdate(VARIANT_FALSE));
  ASSERT_EQ(S_OK, manager->SaveDocument(scene, Path("new.zpf")));
  EXPECT_FALSE(SavedDeferred("new.zpf"));
  settings.Release();
  ASSERT_EQ(S_OK, manager->CloseDocument(scene));
}

}  // namespace

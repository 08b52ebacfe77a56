// The framework's application object and documents, and the per-document switches of the
// user-commands and browser-tree libraries.
#include <gtest/gtest.h>

#include <memory>

#include "brxdocmanager.h"
#include "fwx.h"
#include "fwxdocmanager.h"
#include "fwxdocsubtype.h"
#include "fwxscenedoc.h"
#include "qzcontrol.h"
#include "qztest_fakes.h"
#include "rsedatabase.h"
#include "svxapp.h"
#include "svxdocutil.h"
#include "pmxpartdoc.h"
#include "ufrxrep.h"
#include "ucxcachedgraphicsutil.h"

namespace {

// Follows the one application object through its whole life. It is process-wide state, so the test
// needs none at the start and leaves none at the end; a missing last Destroy would make the next
// Create in the process return null.
TEST(SVxAppTest, AbsentUntilCreatedAndAfterDestroyed) {
  ASSERT_EQ(nullptr, SVxApp::Get());
  SVxApp* app = SVxApp::Create();
  ASSERT_NE(nullptr, app);
  EXPECT_EQ(app, SVxApp::Get());
  // A second Create returns null, not the existing object, and leaves that object in place. Code
  // that only wants the current one has to call Get.
  EXPECT_EQ(nullptr, SVxApp::Create()) << "one per process";
  EXPECT_EQ(SVxApp::kNoGlobalTransaction, app->GetGlobalTransactionId());
  // Pinned as a number, so a changed constant fails here even if the rest of the code still agrees
  // with itself.
  EXPECT_EQ(0xFFFFFFFCu, SVxApp::kNoGlobalTransaction);
  app->SetGlobalTransactionId(7);
  EXPECT_EQ(7u, app->GetGlobalTransactionId());
  SVxApp::Destroy();
  EXPECT_EQ(nullptr, SVxApp::Get());
  SVxApp::Destroy();  // none left: nothing happens
  // A new one starts with no global transaction again.
  ASSERT_NE(nullptr, SVxApp::Create());
  EXPECT_EQ(SVxApp::kNoGlobalTransaction, SVxApp::Get()->GetGlobalTransactionId());
  SVxApp::Destroy();
}

TEST(SceneDocTest, DocumentOfItsDatabaseUntilDestroyed) {
  // Held by pointer so that it can be destroyed in the middle of the test while the other document
  // lives on.
  auto doc = std::make_unique<FWxSceneDoc>();
  FWxSceneDoc other;
  RSeDatabase* db = doc->GetRSeDb();
  ASSERT_NE(nullptr, db);
  EXPECT_NE(db, other.GetRSeDb());
  EXPECT_EQ(doc.get(), SVxDocUtil::DocumentOf(db));
  EXPECT_EQ(&other, SVxDocUtil::DocumentOf(other.GetRSeDb()));
  // A database made on its own belongs to no document, and the lookup answers null for it just as
  // it does for a null pointer.
  RSeDatabase stray;
  EXPECT_EQ(nullptr, SVxDocUtil::DocumentOf(&stray));
  EXPECT_EQ(nullptr, SVxDocUtil::DocumentOf(nullptr));
  doc.reset();
  // Destroying one document removes only its own link. The old db pointer dangles by now, so only
  // the surviving document is asked about.
  EXPECT_EQ(&other, SVxDocUtil::DocumentOf(other.GetRSeDb()));
}

TEST(SceneDocTest, ActiveDocumentIsNeverADestroyedOne) {
  EXPECT_EQ(nullptr, SVxDocUtil::GetActiveDocument());
  auto doc = std::make_unique<FWxSceneDoc>();
  // Keeps the address of a document whose scope has ended. The refusal can rest on the address
  // alone, because reading through it would be undefined behaviour.
  FWxSceneDoc* dead = nullptr;
  {
    FWxSceneDoc gone;
    dead = &gone;
  }
  EXPECT_FALSE(SVxDocUtil::SetActiveDocument(dead));
  EXPECT_EQ(nullptr, SVxDocUtil::GetActiveDocument());
  ASSERT_TRUE(SVxDocUtil::SetActiveDocument(doc.get()));
  EXPECT_EQ(doc.get(), SVxDocUtil::GetActiveDocument());
  // Destroying the active document must also clear the active pointer, or the next reader would
  // get a dangling one.
  doc.reset();
  EXPECT_EQ(nullptr, SVxDocUtil::GetActiveDocument());
  // Null is a valid argument meaning no active document, so the call returns true, unlike the one
  // with a dead address.
  EXPECT_TRUE(SVxDocUtil::SetActiveDocument(nullptr));
}

TEST(SceneDocTest, ControllingUnknownReachesTheDatabase) {
  // Declared before the document and so destroyed after it. The document keeps a bare pointer,
  // which means the outer object has to live longer.
  QzTest::FakeObject<IUnknown> outer;
  FWxSceneDoc doc;
  EXPECT_EQ(nullptr, doc.GetControllingUnknown());
  doc.SetControllingUnknown(&outer);
  EXPECT_EQ(&outer, doc.GetControllingUnknown());
  // The database hands out the same pointer, so setting it on the document is enough for code that
  // holds only the database.
  EXPECT_EQ(&outer, doc.GetRSeDb()->GetDocumentIUnknown());
  EXPECT_EQ(1u, outer.Refs()) << "kept without a reference";
}

TEST(SceneDocTest, UpdateViewsIsCountedPerDocument) {
  FWxSceneDoc a, b;
  a.UpdateViews();
  a.UpdateViews();
  b.UpdateViews();
  EXPECT_EQ(2, a.UpdateViewsCount());
  EXPECT_EQ(1, b.UpdateViewsCount());
  // The log is shared by all documents and does not say which one was updated: three equal entries
  // here, against separate counts of 2 and 1.
  EXPECT_EQ((std::vector<std::string>{"UpdateViews", "UpdateViews", "UpdateViews"}), QzControl::LogEntries("framework"));
}

TEST(DocUtilTest, CloseUnreferencedSwitchAndDeferredPostRedo) {
  // The switch belongs to the process, not to a document. It is on at the start and is turned on
  // again below, so tests that run later find it as this one did.
  ASSERT_TRUE(SVxDocUtil::IsCloseUnreferencedDocumentsEnabled());
  SVxDocUtil::DisableCloseUnreferencedDocuments();
  EXPECT_FALSE(SVxDocUtil::IsCloseUnreferencedDocumentsEnabled());
  SVxDocUtil::EnableCloseUnreferencedDocuments();
  EXPECT_TRUE(SVxDocUtil::IsCloseUnreferencedDocumentsEnabled());
  FWx::DeferredPostRedo();
  EXPECT_EQ((std::vector<std::string>{"DisableCloseUnreferencedDocuments", "EnableCloseUnreferencedDocuments",
                                      "DeferredPostRedo"}),
            QzControl::LogEntries("framework"));
}

TEST(CachedGraphicsTest, RefreshSuspendedPerDocumentAndForgottenWithIt) {
  auto a = std::make_unique<FWxSceneDoc>();
  FWxSceneDoc b;
  EXPECT_FALSE(UCxCachedGraphicsUtil::IsRefreshSuspended(a.get()));
  UCxCachedGraphicsUtil::SetSuspendRefresh(true, a.get());
  EXPECT_TRUE(UCxCachedGraphicsUtil::IsRefreshSuspended(a.get()));
  EXPECT_FALSE(UCxCachedGraphicsUtil::IsRefreshSuspended(&b));
  // Set twice and cleared once. A count would still stand at 1 here and keep the refresh
  // suspended, while a flag is simply off.
  UCxCachedGraphicsUtil::SetSuspendRefresh(true, a.get());
  UCxCachedGraphicsUtil::SetSuspendRefresh(false, a.get());
  EXPECT_FALSE(UCxCachedGraphicsUtil::IsRefreshSuspended(a.get())) << "a flag, not a count";
  // A null document is accepted but ignored: four calls have been made so far and the log below
  // holds three entries.
  UCxCachedGraphicsUtil::SetSuspendRefresh(true, nullptr);
  EXPECT_EQ((std::vector<std::string>{"SetSuspendRefresh true", "SetSuspendRefresh true", "SetSuspendRefresh false"}),
            QzControl::LogEntries("usercommands"));

  // A document destroyed while suspended takes its flag with it, whatever comes at its address.
  UCxCachedGraphicsUtil::SetSuspendRefresh(true, a.get());
  // Kept only as a key for the lookup. After the reset it points to no object and must not be
  // followed.
  const FWxSceneDoc* address = a.get();
  a.reset();
  EXPECT_FALSE(UCxCachedGraphicsUtil::IsRefreshSuspended(address));
}

TEST(BrowserTreeTest, DefaultArrangementFullRebuildPerDocument) {
  FWxSceneDoc a, b;
  BRxArrangement* arrangement = a.GetBRxDocManager()->DefaultArrangement();
  ASSERT_NE(nullptr, arrangement);
  // The arrangement is made once per document and the same pointer returned each time, so a flag
  // set through it is seen by later callers.
  EXPECT_EQ(arrangement, a.GetBRxDocManager()->DefaultArrangement());
  EXPECT_FALSE(arrangement->IsFullRebuild());
  arrangement->SetFullRebuild();
  EXPECT_TRUE(arrangement->IsFullRebuild());
  EXPECT_FALSE(b.GetBRxDocManager()->DefaultArrangement()->IsFullRebuild());
  EXPECT_EQ((std::vector<std::string>{"SetFullRebuild"}), QzControl::LogEntries("browsertree"));
}

// A part whose file is a sheet-metal part has the sheet-metal sub type; other parts and other
// kinds theirs, whatever the record says.
TEST(SceneDocTest, SheetMetalPartsHaveTheirOwnSubType) {
  // One row per case: the document type, the flag in the file's record, and whether the
  // sheet-metal sub type is expected. The third row sets the flag on type 2 and still expects the
  // other sub type, so the flag counts only for type 1.
  struct Row {
    int type;
    bool sheetMetal;
    bool expectSheetMetal;
  };
  for (const Row& row : {Row{1, false, false}, Row{1, true, true}, Row{2, true, false}}) {
    UFRxRep* rep = UFRxRep::Create(row.type);
    rep->Record().sheetMetal = row.sheetMetal;
    // The two branches have different pointer types. The part pointer converts to the base one, so
    // scene is a pointer to FWxSceneDoc and the part has to be found again below with a
    // dynamic_cast.
    auto scene = row.type == 1 ? std::make_unique<PMxPartDoc>(rep) : std::make_unique<FWxSceneDoc>(rep);
    // Gives up the reference that came from Create. From here on the representation is reached
    // only through the document.
    rep->Release();
    FWxDocSubType* subType = FWxDocSubType::Of(scene.get());
    ASSERT_NE(nullptr, subType);
    EXPECT_EQ(row.expectSheetMetal, IsEqualGUID(subType->GetCLSID(), FWxDocManager::kSheetMetalSubType)) << row.type;
    EXPECT_EQ(row.type, subType->DocumentType());
    // The cast succeeds for the type 1 rows only, so the row of type 2 skips this check.
    if (auto* part = dynamic_cast<PMxPartDoc*>(scene.get())) EXPECT_EQ(row.sheetMetal, part->IsSheetMetal());
  }
  EXPECT_FALSE(PMxPartDoc(nullptr).IsSheetMetal()) << "no representation";
}

TEST(SceneDocTest, BrowserEntryOfAModelObjectIsTheFirstEntryShowingIt) {
  FWxSceneDoc scene;
  // Entry 1 is the top with children 2 and 3, in that order. Both children will show the same
  // object, so the order decides which one is found.
  ASSERT_EQ(S_OK, scene.GetBRxDocManager()->Load(R"json({"entries": [
      {"id": 1, "kind": "entry", "name": "Top", "children": [2, 3]},
      {"id": 2, "kind": "entry", "name": "First"}, {"id": 3, "kind": "entry", "name": "Second"}],
      "arrangements": [{"internalName": "Model", "top": 1}]})json"));
  // Both objects live in the scene's database, but no entry refers to the second. A miss therefore
  // comes from the missing entry, not from a foreign database.
  RSeObject shown(scene.GetRSeDb()), other(scene.GetRSeDb());
  std::vector<BRxEntry*> entries = scene.GetBRxDocManager()->Entries();
  for (BRxEntry* entry : entries)
    if (entry->Name() != L"Top") entry->SetModelRef(RSeFatTransactedRefBase(&shown));
  BRxEntry* found = scene.GetBrowserEntryOf(RSeFatTransactedRefBase(&shown));
  ASSERT_NE(nullptr, found);
  EXPECT_EQ(L"First", found->Name());
  EXPECT_EQ(nullptr, scene.GetBrowserEntryOf(RSeFatTransactedRefBase(&other)));
  // The top entry was given no model reference. An empty reference must not match it, so the
  // answer is null.
  EXPECT_EQ(nullptr, scene.GetBrowserEntryOf(RSeFatTransactedRefBase()));
}

}  // namespace

// The user folders of the browser and their requests: each request really changes the tree or
// the folder, is one transaction of its document, and an undo takes it back (a redo brings it
// again).
#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

#include "brxfolderentry.h"
#include "fbxmodel.h"
#include "folderfixture.h"
#include "qzcontrol.h"
#include "rdxnodeset.h"
#include "svxdocutil.h"
#include "ucxbrowserrequests.h"
#include "ucxfolderrequests.h"

namespace {

using QzFolderTest::FolderTree;

// Runs on the fixture's default kind 2, an assembly. gtest builds a new fixture for each test, so
// a test may leave its tree changed.
class Folders : public FolderTree {};

// Covers the direct setters, which write the state at once and without a request, first on a
// folder in the tree and then on one that has no database.
TEST_F(Folders, FolderEntryKeepsItsPropertiesTextAndDisplayPlace) {
  IBRxFolderEntry* entry = folder_;
  for (int n = 1; n <= 4; ++n) EXPECT_FALSE(entry->GetFolderProperty(n)) << "property " << n << " starts false";
  // The named and the numbered accessors must reach the same flags: 2 is set by name and 4 by
  // number, and the reads below mix both ways.
  entry->SetFolderProperty2(true);
  entry->SetFolderProperty(4, true);
  entry->SetFolderProperty(5, true);  // no fifth property: nothing set
  EXPECT_EQ((std::vector<bool>{false, true, false, true}),
            (std::vector<bool>{entry->GetFolderProperty1(), entry->GetFolderProperty2(), entry->GetFolderProperty3(),
                               entry->GetFolderProperty4()}));
  // Numbers start at 1; reading one outside the range gives false, not an error.
  EXPECT_FALSE(entry->GetFolderProperty(0));
  EXPECT_EQ(folder_, entry->GetFolderEntry());
  EXPECT_FALSE(scene_->IsModified()) << "the setters are no change of the document";

  EXPECT_EQ(L"", folder_->GetDescription());
  folder_->SetDescription(L"Holes of the flange");
  EXPECT_EQ(L"Holes of the flange", folder_->GetDescription());
  EXPECT_EQ(L"Folder1", folder_->Name()) << "the text is beside the name";

  // The setters do not exclude each other. Making the display place a single choice is the work of
  // the property request, so code that calls the setters directly has to clear the other flag
  // itself.
  folder_->SetDisplayInActiveEditContextOnly(true);
  folder_->SetDisplayInTopDocumentOnly(true);
  EXPECT_TRUE(folder_->IsDisplayInActiveEditContextOnly() && folder_->IsDisplayInTopDocumentOnly())
      << "set directly, both can hold";

  // A folder of no database keeps the same state itself.
  UCxUserFolderFixedEntry loose(nullptr, L"Loose");
  loose.SetFolderProperty3(true);
  EXPECT_TRUE(loose.GetFolderProperty3());
  // The variant that returns a status works without a database too. It reports E_INVALIDARG for
  // number 5, where SetFolderProperty ignores the same number silently.
  EXPECT_TRUE(loose.ChangeFolderProperty(1, true).IsSuccess());
  EXPECT_TRUE(loose.GetFolderProperty1());
  EXPECT_EQ(E_INVALIDARG, loose.ChangeFolderProperty(5, true).Status());
}

// Fixes which kinds answer to which class or interface, since the folder code picks its cases by
// these checks.
TEST_F(Folders, EntryKindsTheFoldersTellApart) {
  auto* readOnly = Add<CMxDarnholtFolderEntry>(top_, L"Model folder");
  auto* feature = Add<PMxUserFolderEntry>(top_, L"Features");
  auto* part = Add<PMxPartEntry>(top_, L"Part entry");
  struct Row {
    const char* what;
    BRxEntry* entry;
    // Two rows matter most: the read-only folder also counts as a user folder, so code that must
    // spare it has to ask for the read-only kind as well; the feature folder has the folder
    // interface but is neither a fixed nor a renameable entry.
    bool fixed, folder, renameable, userFolder, readOnly, featureFolder;
  };
  const std::vector<Row> rows = {
      {"user folder", folder_, true, true, true, true, false, false},
      {"read-only folder", readOnly, true, true, true, true, true, false},
      {"feature folder", feature, false, true, false, false, false, true},
      {"part entry", part, false, false, false, false, false, false},
      {"plain entry", extrusion_, false, false, false, false, false, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(row.fixed, UCxIsEntryOf<BRxFixedEntry>(row.entry));
    EXPECT_EQ(row.folder, dynamic_cast<IBRxFolderEntry*>(row.entry) != nullptr);
    EXPECT_EQ(row.renameable, dynamic_cast<IBRxRenameableEntry*>(row.entry) != nullptr);
    EXPECT_EQ(row.userFolder, UCxIsEntryOf<UCxUserFolderFixedEntry>(row.entry));
    EXPECT_EQ(row.readOnly, UCxIsEntryOf<CMxDarnholtFolderEntry>(row.entry));
    EXPECT_EQ(row.featureFolder, UCxIsEntryOf<PMxUserFolderEntry>(row.entry));
  }
}

TEST_F(Folders, PartEntryKeepsItsStateWordAndOwnDocument) {
  auto* part = Add<PMxPartEntry>(top_, L"Part entry");
  EXPECT_EQ(0u, part->StateWord());
  // 0x2A0 is 0x200 + 0x80 + 0x20, so the mask 0x600 leaves 0x200: bit 9 is set and bit 10 is
  // clear.
  part->SetStateWord(0x2A0);
  EXPECT_EQ(0x200u, part->StateWord() & 0x600);
  EXPECT_EQ(scene_.get(), part->OwnDocument()) << "its own database's document until set";
  {
    // This document dies at the end of the inner block while the entry still refers to it. From
    // then on the entry must answer null, and must not fall back to the document of its own
    // database.
    FWxSceneDoc other;
    part->SetOwnDocument(&other);
    EXPECT_EQ(&other, part->OwnDocument());
  }
  EXPECT_EQ(nullptr, part->OwnDocument()) << "the document went: none, never a dangling one";
  // Setting null counts as set, so this does not bring back the default document either.
  part->SetOwnDocument(nullptr);
  EXPECT_EQ(nullptr, part->OwnDocument());
}

// Delete: the folder's children take its place, the folder's entry no longer resolves; undo puts
// the folder back around them, redo deletes it again.
TEST_F(Folders, DeleteFolderLetsItsChildrenTakeItsPlaceUndoably) {
  // RunRequest releases the request once it has been processed, so a test neither deletes it nor
  // uses its pointer afterwards.
  auto* request = new UCxBRxDeleteFolderRequest({PathOf({top_, folder_})});
  ASSERT_EQ(S_OK, RunRequest(request));
  EXPECT_EQ(L"Extrusion1,Hole1,Hole2,Fillet1", Children(top_));
  // The deleted entry can still be read through folder_: deletion takes it out of the tree but
  // keeps the object, and undo puts this same object back, so the pointer stays good throughout
  // the test.
  EXPECT_EQ(L"", Children(folder_));
  EXPECT_FALSE(folder_->SelfRef().HasTarget()) << "the folder is gone";
  // The parent link must be replaced, not added to; with the old folder still listed, Hole1 would
  // have two parents.
  EXPECT_EQ((std::vector<BRxEntry*>{top_}), hole1_->Parents());
  EXPECT_TRUE(scene_->IsModified());

  ASSERT_TRUE(Undo());
  EXPECT_EQ(L"Extrusion1,Folder1,Fillet1", Children(top_));
  EXPECT_EQ(L"Hole1,Hole2", Children(folder_));
  EXPECT_TRUE(folder_->SelfRef().HasTarget());
  EXPECT_EQ((std::vector<BRxEntry*>{folder_}), hole1_->Parents());
  // Paths are built upwards from the parent links, so exactly one path through the folder shows
  // that undo restored the links in both directions.
  std::vector<BRxAbsPath> paths;
  hole2_->BuildPaths(paths);
  ASSERT_EQ(1u, paths.size());
  EXPECT_EQ((std::vector<BRxEntry*>{top_, folder_, hole2_}), paths[0].Entries());

  ASSERT_TRUE(Redo());
  EXPECT_EQ(L"Extrusion1,Hole1,Hole2,Fillet1", Children(top_));
  EXPECT_EQ(std::string::npos, scene_->GetBRxDocManager()->SaveText().find("Folder1"))
      << "a deleted folder is not saved with the tree";
}

// Validation covers the whole request before anything changes: a single bad path among good ones
// refuses them all, and no folder is deleted halfway.
TEST_F(Folders, DeleteFolderRefusesWhatIsNoFolderOfTheDocument) {
  QzFolderTest::TreeDocument other(2);
  struct Row {
    const char* what;
    std::vector<BRxAbsPath> paths;
  };
  const std::vector<Row> rows = {
      {"no path", {}},
      {"a plain entry", {PathOf({top_, extrusion_})}},
      {"the top", {PathOf({top_})}},
      {"a folder of another document", {other.PathOf({other.top_, other.folder_})}},
      {"one good path and a bad one", {PathOf({top_, folder_}), PathOf({top_, fillet_})}},
  };
  // The rows run one after another on the same tree, so a change slipping through in one row would
  // also show in the checks of the rows after it.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(E_FAIL, RunRequest(new UCxBRxDeleteFolderRequest(row.paths)));
    EXPECT_EQ(L"Extrusion1,Folder1,Fillet1", Children(top_)) << "nothing changed";
  }
  EXPECT_EQ(L"Extrusion1,Folder1,Fillet1", Children(other.top_));
  // Makes the request's input check fail with E_ACCESSDENIED although the path is good. The caller
  // still gets E_FAIL: the request does not pass on the inner code.
  QzControl::FailNext("UCxBRxDeleteFolderRequest.ValidateInputs", 1, E_ACCESSDENIED);
  EXPECT_EQ(E_FAIL, RunRequest(new UCxBRxDeleteFolderRequest({PathOf({top_, folder_})})));
  EXPECT_EQ(L"Extrusion1,Folder1,Fillet1", Children(top_));
}

// A folder whose child is also already a child of the folder's parent: the child keeps its one
// place, nothing is listed twice.
TEST_F(Folders, DeleteFolderListsAChildOnce) {
  // Hole1 now has two parents, Folder1 and the top; under the top it is inserted before Fillet1.
  ASSERT_TRUE(top_->AddChild(hole1_, fillet_, true));
  ASSERT_EQ(L"Extrusion1,Folder1,Hole1,Fillet1", Children(top_));
  ASSERT_EQ(S_OK, RunRequest(new UCxBRxDeleteFolderRequest({PathOf({top_, folder_})})));
  // Folder1 would be replaced by Hole1 and Hole2, but Hole1 already stands under the top and keeps
  // that place. Just Hole2 goes into the folder's position, giving Extrusion1, Hole2, Hole1,
  // Fillet1.
  EXPECT_EQ(L"Extrusion1,Hole2,Hole1,Fillet1", Children(top_));
}

// The property numbers of the request: 1 to 4 the folder properties, 5 to 7 the display place,
// which is one choice.
TEST_F(Folders, PropertyRequestChangesOneStateUndoably) {
  struct Row {
    int property;
    bool value;
    bool before5, before6;  // the display flags before the request
    bool after5, after6;
  };
  // Setting 5 or 6 to true turns its flag on and the other off; setting it to false clears its own
  // flag and leaves the other. Number 7 stands for neither: true clears both flags, false changes
  // nothing. For example, 5 = false from (1,1) gives (0,1), while 5 = true from (1,1) gives (1,0).
  const std::vector<Row> display = {
      {5, true, false, false, true, false},  {6, true, false, false, false, true},
      {5, true, false, true, true, false},   {6, true, true, false, false, true},
      {7, true, true, true, false, false},   {7, false, true, false, true, false},
      {5, false, true, true, false, true},   {6, false, true, true, true, false},
  };
  for (const Row& row : display) {
    SCOPED_TRACE("property " + std::to_string(row.property) + " value " + std::to_string(row.value) + " from " +
                 std::to_string(row.before5) + std::to_string(row.before6));
    // The starting state is written directly, not by a request, so the single undo below must lead
    // back to exactly this state, even to (1,1), which a request cannot produce.
    folder_->SetDisplayInActiveEditContextOnly(row.before5);
    folder_->SetDisplayInTopDocumentOnly(row.before6);
    ASSERT_EQ(S_OK, RunRequest(new UCxBRxFolderPropertyReq(PathOf({top_, folder_}), row.property, row.value)));
    EXPECT_EQ(row.after5, folder_->IsDisplayInActiveEditContextOnly());
    EXPECT_EQ(row.after6, folder_->IsDisplayInTopDocumentOnly());
    // Undo has to succeed for the row that changes no flag as well (7 = false).
    ASSERT_TRUE(Undo());
    EXPECT_EQ(row.before5, folder_->IsDisplayInActiveEditContextOnly());
    EXPECT_EQ(row.before6, folder_->IsDisplayInTopDocumentOnly());
  }
  for (int n = 1; n <= 4; ++n) {
    SCOPED_TRACE("folder property " + std::to_string(n));
    ASSERT_EQ(S_OK, RunRequest(new UCxBRxFolderPropertyReq(PathOf({top_, folder_}), n, true)));
    // Reads all four flags, so a request that hits a neighbouring property is noticed too.
    for (int m = 1; m <= 4; ++m) EXPECT_EQ(m == n, folder_->GetFolderProperty(m)) << "only property " << n;
    ASSERT_TRUE(Undo());
    EXPECT_FALSE(folder_->GetFolderProperty(n));
    ASSERT_TRUE(Redo());
    EXPECT_TRUE(folder_->GetFolderProperty(n));
    // Clears the property again after the redo. Without this, property 1 would still be true in
    // the round for 2, and the check that just one flag is set would fail.
    ASSERT_TRUE(Undo());
  }
}

// Valid numbers run from 1 to 7, but what is accepted also depends on the entry: a feature folder
// takes a folder property and refuses a display place, as it is no fixed user folder.
TEST_F(Folders, PropertyRequestRefusesOtherNumbersAndEntries) {
  auto* feature = Add<PMxUserFolderEntry>(top_, L"Features");
  struct Row {
    const char* what;
    BRxAbsPath path;
    int property;
    HRESULT hr;
  };
  const std::vector<Row> rows = {
      {"number 0", PathOf({top_, folder_}), 0, E_FAIL},
      {"number 8", PathOf({top_, folder_}), 8, E_FAIL},
      {"a plain entry", PathOf({top_, extrusion_}), 1, E_FAIL},
      {"an empty path", PathOf({}), 1, E_FAIL},
      {"a feature folder's property", PathOf({top_, feature}), 3, S_OK},
      {"a feature folder's display place", PathOf({top_, feature}), 5, E_FAIL},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(row.hr, RunRequest(new UCxBRxFolderPropertyReq(row.path, row.property, true)));
  }
  // The one accepted row of the table must have had its effect; a result of S_OK alone would not
  // show that.
  EXPECT_TRUE(feature->GetFolderProperty3());
  auto* readOnly = Add<CMxDarnholtFolderEntry>(top_, L"Model folder");
  EXPECT_EQ(S_OK, RunRequest(new UCxBRxFolderPropertyReq(PathOf({top_, readOnly}), 6, true)))
      << "the request itself guards nothing: the layer refuses what it must";
  EXPECT_TRUE(readOnly->IsDisplayInTopDocumentOnly());
}

TEST_F(Folders, RenameEntryRequestRenamesTheFolderUndoably) {
  ASSERT_EQ(S_OK, RunRequest(new UCxRenameEntryRequest(folder_, L"Holes")));
  EXPECT_EQ(L"Holes", folder_->Name());
  // Reads the name through the base class as well, so that a second copy of the name, left stale
  // by a rename, would be found.
  EXPECT_EQ(L"Holes", static_cast<const BRxFixedEntry*>(folder_)->Name());
  ASSERT_TRUE(Undo());
  EXPECT_EQ(L"Folder1", folder_->Name());
  ASSERT_TRUE(Redo());
  EXPECT_EQ(L"Holes", folder_->Name());

  // A second document with an identical tree: its folder is a valid entry, and the request refuses
  // it just because it belongs elsewhere.
  QzFolderTest::TreeDocument other(2);
  EXPECT_EQ(E_FAIL, RunRequest(new UCxRenameEntryRequest(folder_, L""))) << "an empty name";
  EXPECT_EQ(E_FAIL, RunRequest(new UCxRenameEntryRequest(nullptr, L"Name")));
  EXPECT_EQ(E_FAIL, RunRequest(new UCxRenameEntryRequest(other.folder_, L"Name"))) << "an entry of another document";
  QzControl::FailNext("UCxRenameEntryRequest.ValidateInputs", 1, E_ACCESSDENIED);
  EXPECT_EQ(E_FAIL, RunRequest(new UCxRenameEntryRequest(folder_, L"Refused")));
  EXPECT_EQ(L"Holes", folder_->Name());
  EXPECT_EQ(L"Folder1", other.folder_->Name());
  // Called directly, the entry names the reason, E_INVALIDARG; through the request the same empty
  // name ends as E_FAIL.
  EXPECT_EQ(E_INVALIDARG, folder_->RenameEntry(L"").Status());
}

// A request made for an entry that goes before it runs refuses instead of touching it.
TEST_F(Folders, RequestsOfAnEntryGoneMeanwhileChangeNothing) {
  // Both requests must be created before the deletion and run after it; that order is the point of
  // the test.
  auto* rename = new UCxRenameEntryRequest(folder_, L"Late");
  auto* property = new UCxBRxFolderPropertyReq(PathOf({top_, folder_}), 1, true);
  ASSERT_EQ(S_OK, RunRequest(new UCxBRxDeleteFolderRequest({PathOf({top_, folder_})})));
  EXPECT_EQ(E_FAIL, RunRequest(rename));
  EXPECT_EQ(E_FAIL, RunRequest(property));
  // The removed folder object still exists, so its fields can be read to show that neither late
  // request wrote to it.
  EXPECT_EQ(L"Folder1", folder_->Name());
  EXPECT_FALSE(folder_->GetFolderProperty1());
}

// The document file's "browser" key keeps the user folders as their kinds, with their state.
TEST_F(Folders, FoldersAreSavedAndReadBackAsTheirKinds) {
  folder_->SetDescription(L"Holes of the flange");
  folder_->SetFolderProperty3(true);
  folder_->SetDisplayInTopDocumentOnly(true);
  auto* readOnly = Add<CMxDarnholtFolderEntry>(top_, L"Model folder");
  const std::string text = scene_->GetBRxDocManager()->SaveText();
  // Loads into a separate database, so nothing can be taken from the live tree. The manager holds
  // a pointer to the database and is declared after it, which makes it go first at the end of the
  // test.
  RSeDatabase database;
  BRxDocManager manager(&database);
  ASSERT_EQ(S_OK, manager.Load(text));
  UCxUserFolderFixedEntry* folder = nullptr;
  CMxDarnholtFolderEntry* model = nullptr;
  // Loading creates new entry objects; the pointers of the fixture still mean the old tree, so the
  // loaded entries are looked up by name.
  for (BRxEntry* entry : manager.Entries()) {
    if (entry->Name() == L"Folder1") folder = dynamic_cast<UCxUserFolderFixedEntry*>(entry);
    if (entry->Name() == L"Model folder") model = dynamic_cast<CMxDarnholtFolderEntry*>(entry);
  }
  ASSERT_NE(nullptr, folder);
  ASSERT_NE(nullptr, model) << "the read-only kind stays read-only";
  // A read-only folder also passes as a user folder, so finding the right class above is not
  // enough: this makes sure that the plain folder did not come back as the read-only kind.
  EXPECT_FALSE(UCxIsEntryOf<CMxDarnholtFolderEntry>(folder));
  EXPECT_EQ(L"Holes of the flange", folder->GetDescription());
  EXPECT_TRUE(folder->GetFolderProperty3());
  EXPECT_FALSE(folder->GetFolderProperty1());
  EXPECT_TRUE(folder->IsDisplayInTopDocumentOnly());
  EXPECT_FALSE(folder->IsDisplayInActiveEditContextOnly());
  EXPECT_EQ(L"Hole1,Hole2", Children(folder));
  EXPECT_FALSE(database.IsModified()) << "reading a file changes nothing";
  (void)readOnly;

  // Each row holds one entry that is wrong in a single way, so a refusal can be traced to that
  // rule.
  struct Row {
    const char* what;
    const char* entry;
  };
  const std::vector<Row> refused = {
      {"values on a plain entry", R"({"id": 1, "kind": "entry", "values": {"folder.1": "1"}})"},
      {"a value the kind does not name", R"({"id": 1, "kind": "folder", "values": {"other": "1"}})"},
      {"a value that is no string", R"({"id": 1, "kind": "folder", "values": {"folder.1": true}})"},
      {"values that are no object", R"({"id": 1, "kind": "folder", "values": ["folder.1"]})"},
      {"a kind nobody registered", R"({"id": 1, "kind": "shelf"})"},
  };
  for (const Row& row : refused) {
    // Wraps the entry in an otherwise complete key: the entry with id 1 is also the top of the one
    // arrangement, so the refusal cannot come from a missing arrangement or top.
    const std::string key = std::string(R"({"entries": [)") + row.entry + R"(], "arrangements": [{"internalName": "Model", "top": 1}]})";
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_BAD_FORMAT), BRxDocManager::CheckText(key)) << row.what;
  }
  // The counterpart to the refused rows: the same wrapping with a value that the folder kind knows
  // passes, which shows that the wrapping itself is accepted.
  EXPECT_EQ(S_OK, BRxDocManager::CheckText(
                      R"({"entries": [{"id": 1, "kind": "folder", "values": {"folder.description": "x"}}], "arrangements": [{"internalName": "Model", "top": 1}]})"));
}

// Adds a feature folder to a part (kind 1). It consists of two objects, the user folder in the
// model and the browser entry showing it, joined by the entry's model reference and not by their
// equal names. The raw pointers are not owned here.
class FeatureFolders : public FolderTree {
 protected:
  FeatureFolders() : FolderTree(1) {}
  void SetUp() override {
    model_ = FBxModel::Of(scene_->GetRSeDb());
    userFolder_ = model_->AddUserFolder(L"Features1");
    feature_ = Add<PMxUserFolderEntry>(top_, L"Features1");
    feature_->SetModelRef(RSeFatTransactedRefBase(userFolder_));
    member_ = Add<BRxEntry>(feature_, L"Chamfer1");
  }
  FBxModel* model_ = nullptr;
  RDxUserFolder* userFolder_ = nullptr;
  PMxUserFolderEntry* feature_ = nullptr;
  BRxEntry* member_ = nullptr;
};

TEST_F(FeatureFolders, UserFolderOfTheModelBehindItsEntry) {
  EXPECT_EQ(userFolder_, feature_->UserFolder());
  EXPECT_NE(nullptr, RDxUserFolder::Cast(model_->AddObject(RDxObjectKind::BrowserFolder, L"Other")))
      << "a model object of the folder kind is a user folder";
  EXPECT_EQ(nullptr, RDxUserFolder::Cast(model_->AddObject(RDxObjectKind::Node, L"Extrude")));
  EXPECT_NE(nullptr, userFolder_->AsNode());
  // An entry that was given no model reference has no user folder; callers must expect null.
  PMxUserFolderEntry* bare = Add<PMxUserFolderEntry>(top_, L"Bare");
  EXPECT_EQ(nullptr, bare->UserFolder());
  EXPECT_EQ(L"Features1", userFolder_->GetFolderName());
  EXPECT_EQ(E_INVALIDARG, userFolder_->Rename(L"").Status());
}

TEST_F(FeatureFolders, DesignNodeRenameRenamesModelFolderAndItsEntriesTogether) {
  // A second entry for the same model folder, placed under another parent, so the rename has to
  // find its entries by their model reference and not by their place.
  BRxEntry* second = Add<PMxUserFolderEntry>(extrusion_, L"Features1");
  second->SetModelRef(RSeFatTransactedRefBase(userFolder_));
  ASSERT_EQ(S_OK, RunRequest(new UCxRenameDesignNodeRequest(userFolder_, L"Pockets")));
  EXPECT_EQ(L"Pockets", userFolder_->GetFolderName());
  EXPECT_EQ(L"Pockets", feature_->Name());
  EXPECT_EQ(L"Pockets", second->Name());
  // One undo restores all three names, so the model folder and its entries are renamed in a single
  // transaction and cannot drift apart.
  ASSERT_TRUE(Undo());
  EXPECT_EQ(L"Features1", userFolder_->GetFolderName());
  EXPECT_EQ(L"Features1", feature_->Name());
  EXPECT_EQ(L"Features1", second->Name());

  QzFolderTest::TreeDocument other(1);
  RDxUserFolder* foreign = FBxModel::Of(other.scene_->GetRSeDb())->AddUserFolder(L"Foreign");
  RDxObject* plain = model_->AddObject(RDxObjectKind::Node, L"Extrude");
  struct Row {
    const char* what;
    // The request takes any node and checks for itself that it is a user folder of its own
    // document, which is why these rows can be built at all.
    const RDxNode* node;
    std::wstring name;
  };
  const std::vector<Row> rows = {
      {"an empty name", userFolder_, L""},
      {"no node", nullptr, L"Name"},
      {"a node that is no user folder", plain->AsNode(), L"Name"},
      {"a folder of another document", foreign, L"Name"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(E_FAIL, RunRequest(new UCxRenameDesignNodeRequest(row.node, row.name)));
  }
  EXPECT_EQ(L"Features1", feature_->Name());
  EXPECT_EQ(L"Foreign", foreign->GetFolderName());
}

TEST_F(FeatureFolders, DeleteUserFolderTakesOutModelFolderAndEntriesUndoably) {
  RDxNodeSet set;
  ASSERT_TRUE(set.Add(userFolder_));
  ASSERT_EQ(S_OK, RunRequest(new PMxDeleteUserFolderRequest(set)));
  // Features1 was added last in SetUp, so its child Chamfer1 now ends the list: as with a browser
  // folder, the content survives and moves up.
  EXPECT_EQ(L"Extrusion1,Folder1,Fillet1,Chamfer1", Children(top_));
  EXPECT_TRUE(userFolder_->IsErased());
  EXPECT_FALSE(feature_->SelfRef().HasTarget());
  EXPECT_EQ(nullptr, feature_->UserFolder()) << "the model folder no longer resolves";
  // Again a single undo covers both sides, the erased model folder and the removed entry with its
  // child.
  ASSERT_TRUE(Undo());
  EXPECT_EQ(L"Extrusion1,Folder1,Fillet1,Features1", Children(top_));
  EXPECT_EQ(L"Chamfer1", Children(feature_));
  EXPECT_FALSE(userFolder_->IsErased());
  EXPECT_EQ(userFolder_, feature_->UserFolder());

  // A set may hold nodes that are no user folders; if it holds no user folder at all, the request
  // fails just as it does for an empty set.
  RDxNodeSet none;
  ASSERT_TRUE(none.Add(model_->AddObject(RDxObjectKind::Node, L"Extrude")->AsNode()));
  EXPECT_EQ(E_FAIL, RunRequest(new PMxDeleteUserFolderRequest(none))) << "a set without a user folder";
  EXPECT_EQ(E_FAIL, RunRequest(new PMxDeleteUserFolderRequest(RDxNodeSet())));
  EXPECT_EQ(L"Extrusion1,Folder1,Fillet1,Features1", Children(top_));
}

}  // namespace

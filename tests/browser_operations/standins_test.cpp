// The stand-ins the pane's folder and node operations call: occurrence paths and their browser
// paths, the browser utility and the drawing's reorder request (static interfaces found by id and
// called by position), the document's browser service and the assembly factory's occurrence path.
#include <gtest/gtest.h>

#include <atlcomcli.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "amxpathutil.h"
#include "brxdocmanager.h"
#include "fbxmodel.h"
#include "fwxscenedoc.h"
#include "ifxbrowserutil.h"
#include "ifxdrawopen.h"
#include "ifxflatpatternutil.h"
#include "pmxpartdoc.h"
#include "qzapidocument.h"
#include "qzbrowserservice.h"
#include "qzcontrol.h"
#include "qzmodelfactories.h"
#include "qzprivateinterfaces.h"
#include "qztest_vtable.h"
#include "rdxnodeset.h"
#include "rdxoccurrencepath.h"
#include "rsestaticinterface.h"
#include "rsetxnmgr.h"
#include "smartptr.h"
#include "ucxbrowserentries.h"
#include "ucxbrxfolderrequest.h"
#include "qzpartrepid.h"
#include "xunknown.h"

namespace {

using ATL::CComPtr;
using QzTest::CallAtFamilyPosition;
using QzTest::CallAtPosition;

// An assembly over Top: Sub:1 (occurrence 3, placing Sub) with Leaf:1 (Sub's occurrence 7) below
// it, and Other:1 (occurrence 4) inside a folder entry.
class BrowserStandInsTest : public ::testing::Test {
 protected:
  // Two structures are built side by side: occurrences in the models, and browser entries that
  // show component instances of them. The tests map between the two, so an occurrence without an
  // entry, or an entry without its instance, would make the path lookups fail.
  void SetUp() override {
    ASSERT_EQ(S_OK, CQzApiDocument::Create(&scene_, &doc_, 2));
    model_ = FBxModel::Of(scene_.GetRSeDb());
    sub_ = FBxModel::Of(&subDatabase_);
    ASSERT_TRUE(model_->AddOccurrence(3, L"Sub:1", sub_));
    ASSERT_TRUE(model_->AddOccurrence(4, L"Other:1", nullptr));
    ASSERT_TRUE(sub_->AddOccurrence(7, L"Leaf:1", FBxModel::Of(&leafDatabase_)));
    // Each instance is added to the model that holds its occurrence: id 3 is known to the
    // assembly's model, id 7 to Sub's. The entry for Leaf:1 goes below the entry for Sub:1, so
    // nesting in the browser follows nesting of the occurrences.
    subEntry_ = Show(model_->AddComponentInstance(3, L"Sub:1"), Top(), L"Sub:1");
    leafEntry_ = Show(sub_->AddComponentInstance(7, L"Leaf:1"), subEntry_, L"Leaf:1");
    // The folder entry refers to no model object. Other:1 is still a direct occurrence of the
    // assembly, so its one-id path {4} has to give three browser entries: top, Folder and Other:1.
    folderEntry_ = Show(nullptr, Top(), L"Folder");
    otherEntry_ = Show(model_->AddComponentInstance(4, L"Other:1"), folderEntry_, L"Other:1");
  }
  void TearDown() override {
    // Faults are armed through static calls and not through the fixture, so one that was never
    // used up could otherwise reach the next test.
    QzControl::ResetFaults();
    doc_.Release();
  }

  BRxDocManager* Manager() { return scene_.GetBRxDocManager(); }
  BRxEntry* Top() { return Manager()->GetPathTranslator()->Top(); }
  // Makes an entry through the scene's own manager and appends it as the last child of parent. A
  // null shown leaves the model reference unset, which is how plain folders and spare entries are
  // made. The order of Show calls is therefore the sibling order the tests expect.
  BRxEntry* Show(const RSeObject* shown, BRxEntry* parent, const wchar_t* name) {
    BRxEntry* entry = Manager()->NewEntry(name);
    if (shown) entry->SetModelRef(RSeFatTransactedRefBase(shown));
    parent->AddChild(entry, nullptr, true);
    return entry;
  }
  CComPtr<_IQzTalmarisDocumentSupport> Support() {
    CComPtr<_IQzTalmarisDocumentSupport> support;
    // EXPECT is used because ASSERT returns without a value and so compiles only in void
    // functions. After a failure the caller gets a null pointer, with the failure already
    // recorded.
    EXPECT_EQ(S_OK, doc_->QueryInterface(IID__IQzTalmarisDocumentSupport, reinterpret_cast<void**>(&support)));
    return support;
  }
  static std::vector<std::wstring> Names(const std::vector<BRxEntry*>& entries) {
    std::vector<std::wstring> names;
    // A null entry becomes a visible marker, so a bad path shows up as a list mismatch and not as
    // a crash.
    for (BRxEntry* entry : entries) names.push_back(entry ? entry->Name() : L"(null)");
    return names;
  }
  static std::vector<std::wstring> Children(BRxEntry* entry) { return Names(entry->Children(BRxContext())); }
  HRESULT Run(FWxChangeRequest& request) { return scene_.ProcessChangeRequest(request, true, false, false, false, nullptr); }
  // Undoes the last completed transaction, whichever that is, so it has to follow the run it is
  // meant to take back with no other change in between. A failed ASSERT here leaves only this
  // helper; the calling test goes on.
  static void Undo() { ASSERT_TRUE(RSeTxnMgr::UndoTxn(RSeTxnMgr::kLastCompletedTxn).IsSuccess()); }
  static void Redo() { ASSERT_TRUE(RSeTxnMgr::RedoTxn(RSeTxnMgr::kAllOpenTxns).IsSuccess()); }
  static std::vector<std::wstring> Names(const BRxAbsPath& path) {
    std::vector<std::wstring> names;
    for (BRxEntry* entry : path.Entries()) names.push_back(entry ? entry->Name() : L"(null)");
    return names;
  }

  // Members are destroyed in reverse order of declaration, so doc_ goes before the scene and the
  // databases it was created over. The raw model and entry pointers below are only borrowed;
  // nothing in the fixture deletes them.
  FWxSceneDoc scene_;
  RSeDatabase subDatabase_;
  RSeDatabase leafDatabase_;
  CComPtr<Document> doc_;
  FBxModel* model_ = nullptr;
  FBxModel* sub_ = nullptr;
  BRxEntry* subEntry_ = nullptr;
  BRxEntry* leafEntry_ = nullptr;
  BRxEntry* folderEntry_ = nullptr;
  BRxEntry* otherEntry_ = nullptr;
};

// Each id is looked up in the model the id before it leads to, and its entry is searched below the
// entry already found. For {3, 7}, id 3 gives Sub:1 in the assembly, then id 7 gives Leaf:1 in
// Sub's model below that entry. {7} alone fails because the assembly's model has no occurrence 7.
TEST_F(BrowserStandInsTest, OccurrencePathToTheBrowserPathOfItsEntry) {
  const std::wstring top = Top()->Name();
  struct Row {
    const char* what;
    RSeDatabase* database;
    std::vector<ULONG> ids;
    HRESULT hr;
    std::vector<std::wstring> names;
  };
  // A database that no scene document owns, so there is no browser to search even though the id 3
  // looks valid.
  RSeDatabase loose;
  const std::vector<Row> rows = {
      {"a direct occurrence", scene_.GetRSeDb(), {3}, S_OK, {top, L"Sub:1"}},
      {"one inside it: below the entry of the one before", scene_.GetRSeDb(), {3, 7}, S_OK, {top, L"Sub:1", L"Leaf:1"}},
      {"found below a folder entry", scene_.GetRSeDb(), {4}, S_OK, {top, L"Folder", L"Other:1"}},
      {"an id of the placed document's model only", scene_.GetRSeDb(), {7}, E_FAIL, {}},
      {"an id that names no occurrence", scene_.GetRSeDb(), {3, 9}, E_FAIL, {}},
      {"empty", scene_.GetRSeDb(), {}, E_INVALIDARG, {}},
      {"a database of no document", &loose, {3}, E_FAIL, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // The path starts out holding an entry, so a failing call that cleared or half filled it would
    // be noticed.
    BRxAbsPath path(nullptr, {subEntry_});
    EXPECT_EQ(row.hr, AMxPathUtil::PathToPath(RDxOccurrencePath(row.database, row.ids), path));
    if (FAILED(row.hr)) {
      EXPECT_EQ(std::vector<std::wstring>{L"Sub:1"}, Names(path)) << "left as it was";
      continue;
    }
    EXPECT_EQ(row.names, Names(path));
    // The path came in with a null arrangement, so this shows that success also sets the
    // arrangement and not just the entries.
    EXPECT_EQ(Manager()->GetPathTranslator(), path.Arrangement());
  }
  // An erased instance no longer stands for its occurrence.
  auto* instance = dynamic_cast<RSeObject*>(leafEntry_->ModelRef().GetTarget());
  ASSERT_TRUE(instance);
  // Only the component instance is erased; the test touches neither occurrence 7 nor the entry for
  // Leaf:1. The same ids that succeeded above now fail, because the entry is matched through its
  // instance.
  ASSERT_TRUE(instance->Erase().IsSuccess());
  BRxAbsPath path;
  EXPECT_EQ(E_FAIL, AMxPathUtil::PathToPath(RDxOccurrencePath(scene_.GetRSeDb(), {3, 7}), path));
}

// Position 26 of the assembly factory, as the library reaches it: an occurrence object's path.
TEST_F(BrowserStandInsTest, AssemblyFactoryGivesAnOccurrencesPathAtPosition26) {
  CComPtr<_IQzAsmPvtFactory> factory;
  ASSERT_EQ(S_OK, Support()->GetAsmPvtFactory(&factory));
  CComPtr<IUnknown> occurrence;
  // The ids run from the assembly downwards, so {3, 7} asks for Leaf:1 as placed through Sub:1.
  ASSERT_EQ(S_OK, factory->GetOccurrenceObject({3, 7}, IID_IUnknown, reinterpret_cast<void**>(&occurrence)));
  // Calling by slot number checks the layout of the interface, which a call by name would not: a
  // method inserted before this one would still compile but would move it away from 26.
  auto at26 = [&](IUnknown* object, RDxOccurrencePath& path) {
    return CallAtPosition<HRESULT, _IQzAsmPvtFactory, IUnknown*, RDxOccurrencePath&>(factory, 26, object, path);
  };
  RDxOccurrencePath path;
  ASSERT_EQ(S_OK, at26(occurrence, path));
  EXPECT_EQ(scene_.GetRSeDb(), path.Top());
  EXPECT_EQ((std::vector<ULONG>{3, 7}), path.Ids());
  // Closes the circle from occurrence object to occurrence path to browser path, ending at the
  // very entry that SetUp made for Leaf:1.
  BRxAbsPath browserPath;
  ASSERT_EQ(S_OK, AMxPathUtil::PathToPath(path, browserPath));
  EXPECT_EQ(leafEntry_, browserPath.Entry());

  // The single id 1 is a marker: it must survive both failing calls. A null object and an object
  // of the wrong kind are told apart by their error codes.
  RDxOccurrencePath untouched(nullptr, {1});
  EXPECT_EQ(E_INVALIDARG, at26(nullptr, untouched));
  EXPECT_EQ(E_FAIL, at26(doc_, untouched)) << "the document is no occurrence";
  EXPECT_EQ((std::vector<ULONG>{1}), untouched.Ids());
}

TEST_F(BrowserStandInsTest, NodeSetKeepsEachNodeOnceInOrder) {
  // The node with the higher id, b, is added first, so the expected order {b, a} can only come
  // from the order of insertion and not from sorting by id.
  const RDxNode* a = model_->AddComponentInstance(5, L"A");
  const RDxNode* b = model_->AddComponentInstance(6, L"B");
  RDxNodeSet set;
  EXPECT_TRUE(set.IsEmpty());
  EXPECT_TRUE(set.Add(b));
  EXPECT_TRUE(set.Add(a));
  // A refused Add returns false and leaves the set alone, so four calls end with a count of 2.
  EXPECT_FALSE(set.Add(b)) << "already in";
  EXPECT_FALSE(set.Add(nullptr));
  EXPECT_EQ((std::vector<const RDxNode*>{b, a}), set.Nodes());
  EXPECT_TRUE(set.Contains(a));
  EXPECT_EQ(2u, set.Count());
}

// The browser utility and the flat-pattern utility: found by id in the database's set (the one
// static set) and called by position.
TEST_F(BrowserStandInsTest, StaticInterfacesByIdAndPosition) {
  EXPECT_EQ(nullptr, RSe::InterfaceSet(nullptr));
  const RSeInterfaceSet* set = RSe::InterfaceSet(scene_.GetRSeDb());
  ASSERT_NE(nullptr, set);
  EXPECT_EQ(RSe::StaticInterfaceSet(), set);
  using FindAt1 = IFxStaticInterface* (*)(const RSeInterfaceSet*, const UTxGUID&);
  // Reads the first pointer in the object as its function table and takes slot 1. The function is
  // then called with the set as an explicit first argument, which works only where the calling
  // convention passes the object pointer like an ordinary first parameter.
  const auto find = reinterpret_cast<FindAt1>((*reinterpret_cast<void* const* const*>(set))[1]);
  IFxStaticInterface* util = find(set, UTxGuidForIFxBrowserUtil);
  ASSERT_NE(nullptr, util);
  EXPECT_EQ(IFxBrowserUtil::Get(), util);
  // The fault is armed only after the successful lookup above and is used up by the one Find below
  // it; the flat-pattern lookup further down has to succeed again.
  QzControl::FailNext("RSe::StaticInterfaceSet.Find", 1, 0);
  EXPECT_EQ(nullptr, set->Find(UTxGuidForIFxBrowserUtil));

  // The flat-pattern utility's setter sits at 4 and its query at 5.
  auto* flat = static_cast<IFxFlatPatternUtil*>(set->Find(UTxGuidForIFxFlatPatternUtil));
  ASSERT_NE(nullptr, flat);
  // These static interfaces are called through CallAtFamilyPosition, while the COM interfaces in
  // the other tests use CallAtPosition. The flag is set by position here and by name further down,
  // and both must be seen by the same query at 5.
  CallAtFamilyPosition<void, IFxFlatPatternUtil, const FWxSceneDoc*, bool>(flat, 4, &scene_, true);
  // The extra parentheses keep the commas between the template arguments from being read as
  // separators of macro arguments.
  EXPECT_TRUE((CallAtFamilyPosition<bool, IFxFlatPatternUtil, const FWxSceneDoc*>(flat, 5, &scene_)));
  flat->SetFlatPatternActive(&scene_, false);
  EXPECT_FALSE((CallAtFamilyPosition<bool, IFxFlatPatternUtil, const FWxSceneDoc*>(flat, 5, &scene_)));
}

TEST_F(BrowserStandInsTest, BrowserUtilityFindsTheEntryOfAFolderAndItsParentPath) {
  const RDxObject* deep = model_->AddObject(RDxObjectKind::BrowserFolder, L"Deep");
  const RDxObject* shownElsewhere = model_->AddObject(RDxObjectKind::BrowserFolder, L"Elsewhere");
  const RDxObject* nowhere = model_->AddObject(RDxObjectKind::BrowserFolder, L"Nowhere");
  RDxObject* erased = model_->AddObject(RDxObjectKind::BrowserFolder, L"Erased");
  // Deep sits at top, Folder, Other:1, Deep. The parent path expected for it stops one entry
  // earlier, at Other:1.
  BRxEntry* deepEntry = Show(deep, otherEntry_, L"Deep");
  Show(erased, Top(), L"Erased");
  // The folder is erased after it was shown, so the case covers an entry whose model object is
  // gone, unlike Nowhere, which never had an entry.
  ASSERT_TRUE(erased->Erase().IsSuccess());
  // A second arrangement, made the default, shows another folder.
  BRxEntry* secondTop = Manager()->NewEntry(L"Second");
  auto second = std::make_unique<BRxArrangement>(Manager(), L"Second");
  second->SetTop(secondTop);
  // The arrangement is moved into the manager, so from here on only the returned raw pointer may
  // be used.
  BRxArrangement* arrangement = Manager()->AddArrangement(std::move(second));
  // Changing the default arrangement does not change the path translator: Elsewhere is found only
  // when inDefault is true, and Deep is still found with it false.
  ASSERT_TRUE(Manager()->DefaultArrangement(arrangement));
  BRxEntry* elsewhereEntry = Show(shownElsewhere, secondTop, L"Elsewhere");

  // The folder is passed as a reference object built from the pointer, so a null folder arrives as
  // a reference without a target and not as a null argument.
  auto at9 = [](BRxEntry** entry, const RDxObject* folder, BRxAbsPath* parent, bool inDefault) {
    CallAtFamilyPosition<void, IFxBrowserUtil, BRxEntry**, const RSeFatTransactedRefBase&, BRxAbsPath*, bool>(
        IFxBrowserUtil::Get(), 9, entry, RSeFatTransactedRefBase(folder), parent, inDefault);
  };
  struct Row {
    const char* what;
    const RDxObject* folder;
    bool inDefault;
    BRxEntry* entry;
    std::vector<std::wstring> parent;
  };
  const std::wstring top = Top()->Name();
  const std::vector<Row> rows = {
      {"three deep in the path translator", deep, false, deepEntry, {top, L"Folder", L"Other:1"}},
      {"not in the path translator", shownElsewhere, false, nullptr, {}},
      {"in the default arrangement", shownElsewhere, true, elsewhereEntry, {L"Second"}},
      {"shown nowhere", nowhere, false, nullptr, {}},
      {"an erased folder", erased, false, nullptr, {}},
      {"no folder", nullptr, false, nullptr, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // The two outputs behave differently when nothing is found, and both start with a real entry
    // to show it: entry is overwritten with null, while parent keeps what it held.
    BRxEntry* entry = subEntry_;
    BRxAbsPath parent(nullptr, {leafEntry_});
    at9(&entry, row.folder, &parent, row.inDefault);
    EXPECT_EQ(row.entry, entry);
    if (!row.entry) {
      EXPECT_EQ(leafEntry_, parent.Entry()) << "left as it was";
      continue;
    }
    EXPECT_EQ(row.parent, Names(parent));
    EXPECT_EQ(row.inDefault ? arrangement : Manager()->GetPathTranslator(), parent.Arrangement());
  }
}

// Position 8 of the browser service: logged, and answered as the test chose.
TEST_F(BrowserStandInsTest, BrowserOperationAnswersWhatTheTestChose) {
  CComPtr<_IQzBrowserService> service;
  ASSERT_EQ(S_OK, Support()->GetBrowserService(&service));
  // Gets from the COM pointer back to the implementing object, since the setter for the canned
  // answer is called on the class and not through the interface.
  auto* document = dynamic_cast<CQzApiDocument*>(XUnknown::FromInterface(doc_));
  ASSERT_NE(nullptr, document);
  QzControl::Capture("documents");
  // The log is emptied after capturing starts, so the exact comparison at the end sees just the
  // two calls made here.
  QzControl::ClearLog("documents");
  EXPECT_EQ(S_OK, (CallAtPosition<HRESULT, _IQzBrowserService, LONG>(service, 8, 0)));
  document->SetBrowserOperationAnswer(E_ACCESSDENIED);
  EXPECT_EQ(E_ACCESSDENIED, (CallAtPosition<HRESULT, _IQzBrowserService, LONG>(service, 8, 5)));
  // The refused operation is logged as well, so the log tells what was asked for and not what
  // succeeded.
  EXPECT_EQ((std::vector<std::string>{"RunBrowserOperation 0", "RunBrowserOperation 5"}),
            QzControl::LogEntries("documents"));
}

// A folder of a tree: after an entry, before it or first, or around entries (which leave all
// their parents); one undoable change each, whose undo takes the folder away again.
TEST_F(BrowserStandInsTest, FolderRequestPlacesANewFolderAndUndoTakesItAway) {
  BRxEntry* spare = Show(nullptr, Top(), L"Spare");
  const BRxAbsPath top(Manager()->GetPathTranslator(), {Top()});
  struct Row {
    const char* what;
    // Requests are made by a function so that each one is created, run and undone in its own row's
    // turn, against a tree already put back to its starting state.
    std::function<UCxBRxFolderRequest*()> make;
    std::vector<std::wstring> topAfter;
    std::vector<std::wstring> inFolder;
  };
  const std::vector<Row> rows = {
      {"after an entry", [&] { return new UCxBRxFolderRequest(top, subEntry_, false, L"F", true); },
       {L"Sub:1", L"F", L"Folder", L"Spare"}, {}},
      {"before it", [&] { return new UCxBRxFolderRequest(top, folderEntry_, true, L"F", true); },
       {L"Sub:1", L"F", L"Folder", L"Spare"}, {}},
      {"after the last child", [&] { return new UCxBRxFolderRequest(top, spare, false, L"F", true); },
       {L"Sub:1", L"Folder", L"Spare", L"F"}, {}},
      {"no entry: first", [&] { return new UCxBRxFolderRequest(top, nullptr, false, L"F", true); },
       {L"F", L"Sub:1", L"Folder", L"Spare"}, {}},
      {"around entries: in place of the first that is a child",
       [&] {
         // The folder takes the place of whichever listed entry comes earliest among the parent's
         // children, not of the one listed first. Sub:1 is child 0 and Spare child 2, so F lands
         // before Folder although Spare is listed earlier. Inside F the order of the list is kept,
         // and Other:1 is taken out of Folder.
         return new UCxBRxFolderRequest(top, {otherEntry_->SelfRef(), spare->SelfRef(), subEntry_->SelfRef()}, L"F",
                                        true);
       },
       {L"F", L"Folder"}, {L"Other:1", L"Spare", L"Sub:1"}},
      {"around entries none of which is a child: last",
       [&] { return new UCxBRxFolderRequest(top, {leafEntry_->SelfRef()}, L"F", true); },
       {L"Sub:1", L"Folder", L"Spare", L"F"}, {L"Leaf:1"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const std::vector<std::wstring> before = Children(Top());
    // Adopt takes over the reference that comes with new, so the request is released at the end of
    // the row.
    SmartPtr<FWxChangeRequest> request = SmartPtr<FWxChangeRequest>::Adopt(row.make());
    auto* folderRequest = static_cast<UCxBRxFolderRequest*>(request.Get());
    EXPECT_TRUE(folderRequest->GetNewFolderPath().IsEmpty()) << "not run yet";
    ASSERT_EQ(S_OK, Run(*request));
    EXPECT_EQ(row.topAfter, Children(Top()));
    const BRxAbsPath made = folderRequest->GetNewFolderPath();
    // ASSERT guards the indexing below: the path must be exactly the top and the new folder.
    ASSERT_EQ(2u, made.Entries().size());
    EXPECT_EQ(Top(), made.Entries()[0]);
    EXPECT_TRUE(UCxIsEntryOf<UCxUserFolderFixedEntry>(made.Entry()));
    EXPECT_EQ(L"F", made.Entry()->Name());
    EXPECT_EQ(row.inFolder, Children(made.Entry()));
    EXPECT_TRUE(folderRequest->SelectsNewFolder());
    Undo();
    EXPECT_EQ(before, Children(Top()));
    EXPECT_EQ(std::vector<std::wstring>{L"Other:1"}, Children(folderEntry_)) << "moved entries are back";
    EXPECT_EQ(std::vector<std::wstring>{L"Leaf:1"}, Children(subEntry_));
    EXPECT_TRUE(folderRequest->GetNewFolderPath().IsEmpty()) << "the folder is gone";
    // Redo has to make the same tree again from the undone state. The second Undo then gives the
    // next row the same three children to start from.
    Redo();
    EXPECT_EQ(row.topAfter, Children(Top()));
    Undo();
  }

  // Refused inputs change nothing (the scene document answers E_FAIL for a failed request).
  RSeDatabase loose;
  // An entry made by another manager over another database. It is used once as an entry to enclose
  // and once as the parent, and both must be refused.
  BRxDocManager elsewhere(&loose);
  BRxEntry* foreign = elsewhere.NewEntry(L"Foreign");
  const std::vector<std::wstring> before = Children(Top());
  UCxBRxFolderRequest noEntries(top, std::vector<RSeFatTransactedRefBase>{}, L"F", true);
  EXPECT_EQ(E_FAIL, Run(noEntries));
  UCxBRxFolderRequest foreignEntry(top, {foreign->SelfRef()}, L"F", true);
  EXPECT_EQ(E_FAIL, Run(foreignEntry));
  UCxBRxFolderRequest foreignParent(BRxAbsPath(nullptr, {foreign}), nullptr, false, L"F", true);
  EXPECT_EQ(E_FAIL, Run(foreignParent));
  // A folder around the parent's own ancestor would make a cycle: the run is aborted whole.
  UCxBRxFolderRequest cycle(BRxAbsPath(nullptr, {Top(), subEntry_}), {subEntry_->SelfRef()}, L"F", true);
  EXPECT_EQ(E_FAIL, Run(cycle));
  EXPECT_EQ(before, Children(Top()));
  // The folder's parent would have been Sub:1, so a folder left behind by the aborted run would
  // show up here and not among the top's children.
  EXPECT_EQ(std::vector<std::wstring>{L"Leaf:1"}, Children(subEntry_));
  EXPECT_TRUE(cycle.GetNewFolderPath().IsEmpty());
}

// Feature user folders: a model folder and its entry, made in the current part representation,
// last under the top or around the entries of model nodes; found back by the browser utility.
TEST_F(BrowserStandInsTest, UserFolderRequestsMakeAModelFolderAndItsEntry) {
  QzControl::Capture("requests");
  QzControl::ClearLog("requests");
  RDxObject* extrusion = model_->AddObject(RDxObjectKind::Node, L"Extrusion1");
  RDxObject* hole = model_->AddObject(RDxObjectKind::Node, L"Hole1");
  Show(extrusion, Top(), L"Extrusion1");
  Show(hole, Top(), L"Hole1");
  const std::vector<std::wstring> before = Children(Top());
  auto entryOf = [](const RSeFatTransactedRefBase& folder, BRxAbsPath* parent) {
    BRxEntry* entry = nullptr;
    IFxBrowserUtil::Get()->GetFolderEntry(&entry, folder, parent, false);
    return entry;
  };
  {
    // The switcher lives to the end of this block, and the request is created inside it. That is
    // why it reports representation 1, and why the log line reads rep=1.
    QzPartRepID::PartRepIDSwitcher flat(1);
    PMxCreateUserFolderRequest create(L"Features", nullptr);
    EXPECT_EQ(1, create.PartRepID());
    ASSERT_EQ(S_OK, Run(create));
    ASSERT_TRUE(create.GetUserFolder().HasTarget());
    const RDxUserFolder* folder = RDxUserFolder::Cast(create.GetUserFolder().GetTarget());
    ASSERT_NE(nullptr, folder);
    EXPECT_EQ(L"Features", folder->GetFolderName());
    BRxAbsPath parent;
    BRxEntry* entry = entryOf(create.GetUserFolder(), &parent);
    ASSERT_TRUE(UCxIsEntryOf<PMxUserFolderEntry>(entry));
    // The downcast is valid only because the ASSERT before it has confirmed the entry's type.
    EXPECT_EQ(folder, static_cast<PMxUserFolderEntry*>(entry)->UserFolder());
    EXPECT_EQ(std::vector<std::wstring>{Top()->Name()}, Names(parent));
    EXPECT_EQ(L"Features", Children(Top()).back());
    Undo();
    // The request keeps its reference after the undo, but the reference no longer leads to an
    // object. A caller has to test HasTarget before using it.
    EXPECT_FALSE(create.GetUserFolder().HasTarget()) << "the model folder is gone";
    EXPECT_EQ(before, Children(Top()));
  }
  // Hole1 comes first here although Extrusion1 is shown first in the tree, so the order inside the
  // new folder can show whether the set or the tree decides.
  const RDxNode* nodes[] = {hole->AsNode(), extrusion->AsNode()};
  ASSERT_TRUE(nodes[0] && nodes[1]);
  RDxNodeSet set;
  set.Add(nodes[0]);
  set.Add(nodes[1]);
  PMxAddToUserFolderRequest add(set, L"Holes");
  ASSERT_EQ(S_OK, Run(add));
  // A null parent is allowed when only the entry is wanted.
  BRxEntry* entry = entryOf(add.GetUserFolder(), nullptr);
  ASSERT_NE(nullptr, entry);
  // The top held Sub:1, Folder, Extrusion1 and Hole1. Both node entries move into the new folder,
  // which leaves Holes as the third and last child.
  EXPECT_EQ((std::vector<std::wstring>{L"Sub:1", L"Folder", L"Holes"}), Children(Top()))
      << "in place of the first node's entry";
  EXPECT_EQ((std::vector<std::wstring>{L"Hole1", L"Extrusion1"}), Children(entry)) << "the set's order";
  Undo();
  EXPECT_EQ(before, Children(Top()));
  // Both requests stay in the log although both were undone. The comparison comes before the
  // refused requests below, so it says nothing about those.
  EXPECT_EQ((std::vector<std::string>{"PMxCreateUserFolderRequest Features rep=1",
                                      "PMxAddToUserFolderRequest Holes nodes=2"}),
            QzControl::LogEntries("requests"));

  // Nodes no entry shows, and no nodes, are refused.
  RDxNodeSet unshown;
  // The node is in the model but was never given an entry, so there is nothing in the browser to
  // put into a folder.
  unshown.Add(model_->AddObject(RDxObjectKind::Node, L"Unshown")->AsNode());
  PMxAddToUserFolderRequest refused(unshown, L"X");
  EXPECT_EQ(E_FAIL, Run(refused));
  PMxAddToUserFolderRequest empty(RDxNodeSet(), L"X");
  EXPECT_EQ(E_FAIL, Run(empty));
  EXPECT_EQ(before, Children(Top()));
}

// The drawing's reorder request (position 13): a status and, for 0, a request that moves the entry.
TEST_F(BrowserStandInsTest, DrawOpenMakesTheRequestThatMovesAnEntryAmongItsSiblings) {
  BRxEntry* spare = Show(nullptr, Top(), L"Spare");
  IFxDrawOpen* drawOpen = static_cast<IFxDrawOpen*>(RSe::InterfaceSet(scene_.GetRSeDb())->Find(UTxGuidForIFxDrawOpen));
  ASSERT_NE(nullptr, drawOpen);
  auto at13 = [&](BRxEntry* first, BRxEntry* target, bool before, SmartPtr<FWxChangeRequest>& request) {
    return CallAtFamilyPosition<LONG, IFxDrawOpen, const RSeFatTransactedRefBase&, const RSeFatTransactedRefBase&, bool,
                                SmartPtr<FWxChangeRequest>&>(drawOpen, 13, first->SelfRef(), target->SelfRef(), before,
                                                             request);
  };
  struct Row {
    const char* what;
    BRxEntry* first;
    BRxEntry* target;
    bool before;
    LONG status;
    std::vector<std::wstring> after;
  };
  // The tree starts as Sub:1, Folder, Spare. Moving Sub:1 after Spare gives Folder, Spare, Sub:1.
  // Asking for Sub:1 before Folder changes nothing, because it is already directly before it. An
  // entry measured against itself counts as not siblings.
  const std::vector<Row> rows = {
      {"before a sibling", spare, subEntry_, true, 0, {L"Spare", L"Sub:1", L"Folder"}},
      {"after a sibling", subEntry_, spare, false, 0, {L"Folder", L"Spare", L"Sub:1"}},
      {"already before it", subEntry_, folderEntry_, true, IFxDrawOpen::kNothingToMove, {}},
      {"already after it", spare, folderEntry_, false, IFxDrawOpen::kNothingToMove, {}},
      {"not siblings", leafEntry_, folderEntry_, true, IFxDrawOpen::kNotSiblings, {}},
      {"itself", spare, spare, true, IFxDrawOpen::kNotSiblings, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const std::vector<std::wstring> before = Children(Top());
    SmartPtr<FWxChangeRequest> request;
    EXPECT_EQ(row.status, at13(row.first, row.target, row.before, request));
    // Without the injected fault used further down, a request comes back exactly when the status
    // is 0. The rows with another status therefore leave their expected order empty and stop here.
    EXPECT_EQ(row.status == 0, static_cast<bool>(request));
    if (!request) continue;
    ASSERT_EQ(S_OK, Run(*request));
    EXPECT_EQ(row.after, Children(Top()));
    Undo();
    EXPECT_EQ(before, Children(Top()));
  }
  QzControl::FailNext("IFxDrawOpen::MakeReorderRequest", 1, 0);
  SmartPtr<FWxChangeRequest> request;
  // The move is the same as in the first row, so only the fault explains the missing request. A
  // caller must test the request as well as the status.
  EXPECT_EQ(0, at13(spare, subEntry_, true, request));
  EXPECT_FALSE(request) << "status 0 without a request";
}

// The browser service's moves: position 7 moves a run of an assembly's nodes, position 12 a run of
// paths (parts and drawings leave it to the caller), as one undoable request each.
TEST_F(BrowserStandInsTest, BrowserServiceMovesRunsOfSiblings) {
  CComPtr<_IQzBrowserService> service;
  ASSERT_EQ(S_OK, Support()->GetBrowserService(&service));
  // Unlike the spare entries in the other tests, this one shows a model node, because position 7
  // takes nodes and not entries. For an entry that shows nothing, such as Folder, the helper below
  // would give null.
  auto* spareObject = model_->AddObject(RDxObjectKind::Node, L"Spare");
  BRxEntry* spare = Show(spareObject, Top(), L"Spare");
  auto node = [](BRxEntry* entry) { return dynamic_cast<RDxNode*>(entry->ModelRef().GetTarget()); };
  const std::vector<std::wstring> before = Children(Top());

  // With no last node the run is Spare alone, and it lands before Sub:1.
  ASSERT_EQ(S_OK, (CallAtPosition<HRESULT, _IQzBrowserService, RDxNode*, LONG, RDxNode*, RDxNode*>(
                      service, 7, node(subEntry_), 0, node(spare), nullptr)));
  EXPECT_EQ((std::vector<std::wstring>{L"Spare", L"Sub:1", L"Folder"}), Children(Top()));
  Undo();
  EXPECT_EQ(before, Children(Top()));
  // Spare is child 2 and Sub:1 is child 0, so going forward from Spare never reaches Sub:1.
  EXPECT_EQ(E_INVALIDARG, service->MoveAssemblyNodes(node(subEntry_), 0, node(spare), node(subEntry_)))
      << "no run from the first to the last";
  EXPECT_EQ(E_INVALIDARG, service->MoveAssemblyNodes(nullptr, 0, node(spare), nullptr));

  const BRxAbsPath top(Manager()->GetPathTranslator(), {Top()});
  // Works on a copy of the top path, so Push does not lengthen the path shared by the calls.
  auto path = [&](BRxEntry* entry) {
    BRxAbsPath p = top;
    p.Push(entry);
    return p;
  };
  bool moved = false;
  // Here false means after: the run from Sub:1 to Folder goes behind Spare. The resulting order
  // equals that of the first move, but two entries moved and not one, so the undo has to bring
  // back both.
  ASSERT_EQ(S_OK, (CallAtPosition<HRESULT, _IQzBrowserService, const BRxAbsPath&, bool, const BRxAbsPath&,
                                  const BRxAbsPath&, bool*>(service, 12, path(spare), false, path(subEntry_),
                                                            path(folderEntry_), &moved)));
  EXPECT_TRUE(moved);
  EXPECT_EQ((std::vector<std::wstring>{L"Spare", L"Sub:1", L"Folder"}), Children(Top())) << "the run after Spare";
  Undo();
  EXPECT_EQ(before, Children(Top()));

  auto* document = dynamic_cast<CQzApiDocument*>(XUnknown::FromInterface(doc_));
  // From here the service gives this code and flag without touching the tree, even though the
  // paths passed describe a move that could be made.
  document->SetReorderNodesAnswer(E_ACCESSDENIED, true);
  EXPECT_EQ(E_ACCESSDENIED, service->ReorderNodes(path(spare), true, path(subEntry_), path(subEntry_), &moved));
  EXPECT_TRUE(moved);
  document->SetReorderNodesAnswer(std::nullopt);
  EXPECT_EQ(before, Children(Top())) << "an answer set moves nothing";

  // A part leaves the move to the caller, and has no assembly moves.
  PMxPartDoc partScene(nullptr);
  // Declared after partScene, as are the two interfaces below, so all of them are released before
  // the scene they belong to is destroyed.
  CComPtr<Document> part;
  ASSERT_EQ(S_OK, CQzApiDocument::Create(&partScene, &part, 1));
  CComPtr<_IQzTalmarisDocumentSupport> partSupport;
  ASSERT_EQ(S_OK, part->QueryInterface(IID__IQzTalmarisDocumentSupport, reinterpret_cast<void**>(&partSupport)));
  CComPtr<_IQzBrowserService> partService;
  ASSERT_EQ(S_OK, partSupport->GetBrowserService(&partService));
  // Starts as true, so the false expected below must have been written by the call.
  moved = true;
  // S_FALSE is a success code, so SUCCEEDED would not tell this answer from a finished move. The
  // caller has to compare with S_OK or look at the flag.
  EXPECT_EQ(S_FALSE, partService->ReorderNodes(path(spare), true, path(subEntry_), path(subEntry_), &moved));
  EXPECT_FALSE(moved);
  EXPECT_EQ(E_NOTIMPL, partService->MoveAssemblyNodes(node(subEntry_), 0, node(spare), nullptr));
}

}  // namespace

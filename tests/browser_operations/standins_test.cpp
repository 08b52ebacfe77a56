// The stand-ins the pane's folder and node operations call: occurrence paths and their browser
// paths, the browser utility and the drawing's reorder request (static interfaces found by id and
// called by position), the document's browser service and the assembly factory's occurrence path.
#include <gtest/gtest.h>

#include <atlcomcli.h>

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
#include "qzapidocument.h"
#include "qzbrowserservice.h"
#include "qzcontrol.h"
#include "qzmodelfactories.h"
#include "qzprivateinterfaces.h"
#include "qztest_vtable.h"
#include "rdxnodeset.h"
#include "rdxoccurrencepath.h"
#include "rsestaticinterface.h"
#include "xunknown.h"

namespace {

using ATL::CComPtr;
using QzTest::CallAtFamilyPosition;
using QzTest::CallAtPosition;

// An assembly over Top: Sub:1 (occurrence 3, placing Sub) with Leaf:1 (Sub's occurrence 7) below
// it, and Other:1 (occurrence 4) inside a folder entry.
class BrowserStandInsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(S_OK, CQzApiDocument::Create(&scene_, &doc_, 2));
    model_ = FBxModel::Of(scene_.GetRSeDb());
    sub_ = FBxModel::Of(&subDatabase_);
    ASSERT_TRUE(model_->AddOccurrence(3, L"Sub:1", sub_));
    ASSERT_TRUE(model_->AddOccurrence(4, L"Other:1", nullptr));
    ASSERT_TRUE(sub_->AddOccurrence(7, L"Leaf:1", FBxModel::Of(&leafDatabase_)));
    subEntry_ = Show(model_->AddComponentInstance(3, L"Sub:1"), Top(), L"Sub:1");
    leafEntry_ = Show(sub_->AddComponentInstance(7, L"Leaf:1"), subEntry_, L"Leaf:1");
    folderEntry_ = Show(nullptr, Top(), L"Folder");
    otherEntry_ = Show(model_->AddComponentInstance(4, L"Other:1"), folderEntry_, L"Other:1");
  }
  void TearDown() override {
    QzControl::ResetFaults();
    doc_.Release();
  }

  BRxDocManager* Manager() { return scene_.GetBRxDocManager(); }
  BRxEntry* Top() { return Manager()->GetPathTranslator()->Top(); }
  BRxEntry* Show(const RSeObject* shown, BRxEntry* parent, const wchar_t* name) {
    BRxEntry* entry = Manager()->NewEntry(name);
    if (shown) entry->SetModelRef(RSeFatTransactedRefBase(shown));
    parent->AddChild(entry, nullptr, true);
    return entry;
  }
  CComPtr<_IQzTalmarisDocumentSupport> Support() {
    CComPtr<_IQzTalmarisDocumentSupport> support;
    EXPECT_EQ(S_OK, doc_->QueryInterface(IID__IQzTalmarisDocumentSupport, reinterpret_cast<void**>(&support)));
    return support;
  }
  static std::vector<std::wstring> Names(const BRxAbsPath& path) {
    std::vector<std::wstring> names;
    for (BRxEntry* entry : path.Entries()) names.push_back(entry ? entry->Name() : L"(null)");
    return names;
  }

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

TEST_F(BrowserStandInsTest, OccurrencePathToTheBrowserPathOfItsEntry) {
  const std::wstring top = Top()->Name();
  struct Row {
    const char* what;
    RSeDatabase* database;
    std::vector<ULONG> ids;
    HRESULT hr;
    std::vector<std::wstring> names;
  };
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
    BRxAbsPath path(nullptr, {subEntry_});
    EXPECT_EQ(row.hr, AMxPathUtil::PathToPath(RDxOccurrencePath(row.database, row.ids), path));
    if (FAILED(row.hr)) {
      EXPECT_EQ(std::vector<std::wstring>{L"Sub:1"}, Names(path)) << "left as it was";
      continue;
    }
    EXPECT_EQ(row.names, Names(path));
    EXPECT_EQ(Manager()->GetPathTranslator(), path.Arrangement());
  }
  // An erased instance no longer stands for its occurrence.
  auto* instance = dynamic_cast<RSeObject*>(leafEntry_->ModelRef().GetTarget());
  ASSERT_TRUE(instance);
  ASSERT_TRUE(instance->Erase().IsSuccess());
  BRxAbsPath path;
  EXPECT_EQ(E_FAIL, AMxPathUtil::PathToPath(RDxOccurrencePath(scene_.GetRSeDb(), {3, 7}), path));
}

// Position 26 of the assembly factory, as the library reaches it: an occurrence object's path.
TEST_F(BrowserStandInsTest, AssemblyFactoryGivesAnOccurrencesPathAtPosition26) {
  CComPtr<_IQzAsmPvtFactory> factory;
  ASSERT_EQ(S_OK, Support()->GetAsmPvtFactory(&factory));
  CComPtr<IUnknown> occurrence;
  ASSERT_EQ(S_OK, factory->GetOccurrenceObject({3, 7}, IID_IUnknown, reinterpret_cast<void**>(&occurrence)));
  auto at26 = [&](IUnknown* object, RDxOccurrencePath& path) {
    return CallAtPosition<HRESULT, _IQzAsmPvtFactory, IUnknown*, RDxOccurrencePath&>(factory, 26, object, path);
  };
  RDxOccurrencePath path;
  ASSERT_EQ(S_OK, at26(occurrence, path));
  EXPECT_EQ(scene_.GetRSeDb(), path.Top());
  EXPECT_EQ((std::vector<ULONG>{3, 7}), path.Ids());
  BRxAbsPath browserPath;
  ASSERT_EQ(S_OK, AMxPathUtil::PathToPath(path, browserPath));
  EXPECT_EQ(leafEntry_, browserPath.Entry());

  RDxOccurrencePath untouched(nullptr, {1});
  EXPECT_EQ(E_INVALIDARG, at26(nullptr, untouched));
  EXPECT_EQ(E_FAIL, at26(doc_, untouched)) << "the document is no occurrence";
  EXPECT_EQ((std::vector<ULONG>{1}), untouched.Ids());
}

TEST_F(BrowserStandInsTest, NodeSetKeepsEachNodeOnceInOrder) {
  const RDxNode* a = model_->AddComponentInstance(5, L"A");
  const RDxNode* b = model_->AddComponentInstance(6, L"B");
  RDxNodeSet set;
  EXPECT_TRUE(set.IsEmpty());
  EXPECT_TRUE(set.Add(b));
  EXPECT_TRUE(set.Add(a));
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
  const auto find = reinterpret_cast<FindAt1>((*reinterpret_cast<void* const* const*>(set))[1]);
  IFxStaticInterface* util = find(set, UTxGuidForIFxBrowserUtil);
  ASSERT_NE(nullptr, util);
  EXPECT_EQ(IFxBrowserUtil::Get(), util);
  QzControl::FailNext("RSe::StaticInterfaceSet.Find", 1, 0);
  EXPECT_EQ(nullptr, set->Find(UTxGuidForIFxBrowserUtil));

  // The flat-pattern utility's setter sits at 4 and its query at 5.
  auto* flat = static_cast<IFxFlatPatternUtil*>(set->Find(UTxGuidForIFxFlatPatternUtil));
  ASSERT_NE(nullptr, flat);
  CallAtFamilyPosition<void, IFxFlatPatternUtil, const FWxSceneDoc*, bool>(flat, 4, &scene_, true);
  EXPECT_TRUE((CallAtFamilyPosition<bool, IFxFlatPatternUtil, const FWxSceneDoc*>(flat, 5, &scene_)));
  flat->SetFlatPatternActive(&scene_, false);
  EXPECT_FALSE((CallAtFamilyPosition<bool, IFxFlatPatternUtil, const FWxSceneDoc*>(flat, 5, &scene_)));
}

TEST_F(BrowserStandInsTest, BrowserUtilityFindsTheEntryOfAFolderAndItsParentPath) {
  const RDxObject* deep = model_->AddObject(RDxObjectKind::BrowserFolder, L"Deep");
  const RDxObject* shownElsewhere = model_->AddObject(RDxObjectKind::BrowserFolder, L"Elsewhere");
  const RDxObject* nowhere = model_->AddObject(RDxObjectKind::BrowserFolder, L"Nowhere");
  RDxObject* erased = model_->AddObject(RDxObjectKind::BrowserFolder, L"Erased");
  BRxEntry* deepEntry = Show(deep, otherEntry_, L"Deep");
  Show(erased, Top(), L"Erased");
  ASSERT_TRUE(erased->Erase().IsSuccess());
  // A second arrangement, made the default, shows another folder.
  BRxEntry* secondTop = Manager()->NewEntry(L"Second");
  auto second = std::make_unique<BRxArrangement>(Manager(), L"Second");
  second->SetTop(secondTop);
  BRxArrangement* arrangement = Manager()->AddArrangement(std::move(second));
  ASSERT_TRUE(Manager()->DefaultArrangement(arrangement));
  BRxEntry* elsewhereEntry = Show(shownElsewhere, secondTop, L"Elsewhere");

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
  auto* document = dynamic_cast<CQzApiDocument*>(XUnknown::FromInterface(doc_));
  ASSERT_NE(nullptr, document);
  QzControl::Capture("documents");
  QzControl::ClearLog("documents");
  EXPECT_EQ(S_OK, (CallAtPosition<HRESULT, _IQzBrowserService, LONG>(service, 8, 0)));
  document->SetBrowserOperationAnswer(E_ACCESSDENIED);
  EXPECT_EQ(E_ACCESSDENIED, (CallAtPosition<HRESULT, _IQzBrowserService, LONG>(service, 8, 5)));
  EXPECT_EQ((std::vector<std::string>{"RunBrowserOperation 0", "RunBrowserOperation 5"}),
            QzControl::LogEntries("documents"));
}

}  // namespace

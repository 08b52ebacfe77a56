// The document stand-in's services for folders: the part service's user-folder flag, browser
// service slot 6 (moves of a part's nodes) and the attributes factory's companions.
#include <gtest/gtest.h>

#include <atlbase.h>

#include <string>
#include <vector>

#include "fbxmodel.h"
#include "fbxpathedobject.h"
#include "fbxstridobject.h"
#include "folderfixture.h"
#include "qzapidocument.h"
#include "qzcontrol.h"
#include "qzdocumentservices.h"

namespace {

using QzFolderTest::FolderTree;

// A call of browser service slot 6 and, when it moves, the children of the top and of the feature
// folder afterwards.
struct MoveRow {
  const char* what;
  const RDxNode* target;
  // Where the nodes go relative to the target: 0 before it, 1 after it, 3 into it, which needs a
  // user folder as target. The value 2 is refused.
  LONG position;
  const RDxNode* first;
  // The end of a run that starts at first; null moves first alone, and so does naming the same
  // node twice.
  const RDxNode* last;
  // Left empty in the table of refusals, where the tree is compared with its starting state
  // instead.
  std::wstring top, features;
};

// A document object over the tree's scene document; the model's objects shown by the entries.
class PartServices : public FolderTree {
 protected:
  // The kind is a parameter so that AssemblyServices can run the same setup on a document that has
  // no part service.
  explicit PartServices(int kind = 1) : FolderTree(kind) {}
  void SetUp() override {
    ASSERT_EQ(S_OK, CQzApiDocument::Create(scene_.get(), &document_, scene_->GetUFRxRep()->DocumentType()));
    ASSERT_EQ(S_OK, scene_->GetControllingUnknown()->QueryInterface(IID__IQzTalmarisDocumentSupport,
                                                                      reinterpret_cast<void**>(&support_)));
    model_ = FBxModel::Of(scene_->GetRSeDb());
    userFolder_ = model_->AddUserFolder(L"Features1");
    feature_ = Add<PMxUserFolderEntry>(top_, L"Features1");
    feature_->SetModelRef(RSeFatTransactedRefBase(userFolder_));
    // Gives each of these four entries a model node, because moves are asked for in terms of nodes
    // and carried out on the entries that show them. Folder1 gets none.
    for (BRxEntry* entry : {extrusion_, fillet_, hole1_, hole2_}) {
      RDxObject* node = model_->AddObject(RDxObjectKind::Node, entry->Name(), 0x05005E00);
      entry->SetModelRef(RSeFatTransactedRefBase(node));
      nodes_.push_back(node->AsNode());
    }
  }
  // The interface is let go before the document, and both before the base class clears the
  // transactions. The null check is needed because the companions test releases the document
  // itself.
  void TearDown() override {
    support_.Release();
    if (document_) document_->Release();
    FolderTree::TearDown();
  }
  // The casts are not checked, so pass an entry that SetUp joined to a plain model node.
  const RDxNode* Node(const BRxEntry* entry) {
    return static_cast<const RDxModelNode*>(static_cast<const RDxObject*>(entry->ModelRef().GetTarget()));
  }
  // The service takes non-const pointers; the casts live here so that the tables can stay const.
  HRESULT Move(const RDxNode* target, LONG position, const RDxNode* first, const RDxNode* last) {
    CComPtr<_IQzBrowserService> service;
    EXPECT_EQ(S_OK, support_->GetBrowserService(&service));
    return service->MovePartNodes(const_cast<RDxNode*>(target), position, const_cast<RDxNode*>(first),
                                  const_cast<RDxNode*>(last));
  }

  Document* document_ = nullptr;
  CComPtr<_IQzTalmarisDocumentSupport> support_;
  FBxModel* model_ = nullptr;
  RDxUserFolder* userFolder_ = nullptr;
  PMxUserFolderEntry* feature_ = nullptr;
  std::vector<const RDxNode*> nodes_;
};

TEST_F(PartServices, UserFolderFlagIsKeptPerFolder) {
  CComPtr<_IQzPartService> service;
  ASSERT_EQ(S_OK, support_->GetPartService(&service));
  auto* part = reinterpret_cast<const RDxPart*>(model_);  // only passed on, never read
  // The flag cannot be read back through the service, so the test goes from the interface to the
  // C++ object behind it.
  auto* document = dynamic_cast<CQzPartDocument*>(XUnknown::FromInterface(document_));
  ASSERT_NE(nullptr, document);
  // No value means that the flag was never set, which is kept apart from an explicit false.
  EXPECT_FALSE(document->UserFolderFlag(userFolder_).has_value());
  ASSERT_EQ(S_OK, service->SetUserFolderFlag(part, userFolder_, true));
  EXPECT_EQ(std::optional<bool>(true), document->UserFolderFlag(userFolder_));
  ASSERT_EQ(S_OK, service->SetUserFolderFlag(part, userFolder_, false));
  EXPECT_EQ(std::optional<bool>(false), document->UserFolderFlag(userFolder_));
  std::vector<std::string> log = QzControl::LogEntries("documents");
  ASSERT_FALSE(log.empty());
  EXPECT_EQ("SetUserFolderFlag Features1 0", log.back());

  QzFolderTest::TreeDocument other(1);
  RDxUserFolder* foreign = FBxModel::Of(other.scene_->GetRSeDb())->AddUserFolder(L"Foreign");
  EXPECT_EQ(E_INVALIDARG, service->SetUserFolderFlag(nullptr, userFolder_, true));
  EXPECT_EQ(E_INVALIDARG, service->SetUserFolderFlag(part, nullptr, true));
  EXPECT_EQ(E_INVALIDARG, service->SetUserFolderFlag(part, foreign, true)) << "a folder of another document";
  // Here the injected code reaches the caller unchanged, and the check below shows that the flag
  // keeps its last value.
  QzControl::FailNext("CQzApiDocument.SetUserFolderFlag", 1, E_ACCESSDENIED);
  EXPECT_EQ(E_ACCESSDENIED, service->SetUserFolderFlag(part, userFolder_, true));
  EXPECT_EQ(std::optional<bool>(false), document->UserFolderFlag(userFolder_));
}

// Positions 0 before, 1 after, 3 into a user folder; each one change that undo takes back.
TEST_F(PartServices, MovePartNodesMovesTheEntriesThatShowThem) {
  ASSERT_EQ(L"Extrusion1,Folder1,Fillet1,Features1", Children(top_));
  const std::vector<MoveRow> rows = {
      {"into the user folder", userFolder_, 3, Node(extrusion_), nullptr, L"Folder1,Fillet1,Features1",
       L"Extrusion1"},
      {"a run into the user folder", userFolder_, 3, Node(hole1_), Node(hole2_), L"Extrusion1,Folder1,Fillet1,Features1",
       L"Hole1,Hole2"},
      {"before a node", Node(extrusion_), 0, Node(fillet_), Node(fillet_), L"Fillet1,Extrusion1,Folder1,Features1", L""},
      {"after a node", Node(fillet_), 1, Node(extrusion_), nullptr, L"Folder1,Fillet1,Extrusion1,Features1", L""},
  };
  // The undo at the end of each row restores the starting tree, so the expected lists do not
  // depend on the order of the rows. Moving Hole1 to Hole2, for instance, empties Folder1 but
  // leaves the top's list as it was.
  for (const MoveRow& row : rows) {
    SCOPED_TRACE(row.what);
    ASSERT_EQ(S_OK, Move(row.target, row.position, row.first, row.last));
    EXPECT_EQ(row.top, Children(top_));
    EXPECT_EQ(row.features, Children(feature_));
    ASSERT_TRUE(Undo());
    EXPECT_EQ(L"Extrusion1,Folder1,Fillet1,Features1", Children(top_));
    EXPECT_EQ(L"Hole1,Hole2", Children(folder_));
    EXPECT_EQ(L"", Children(feature_));
  }
  std::vector<std::string> log = QzControl::LogEntries("documents");
  ASSERT_FALSE(log.empty());
  // The last row's call is still the newest entry, so its undo logged nothing here. A missing last
  // node is written as null.
  EXPECT_EQ("MovePartNodes Fillet1 1 Extrusion1 null", log.back());
}

TEST_F(PartServices, MovePartNodesRefusesWhatItCannotMove) {
  QzFolderTest::TreeDocument other(1);
  RDxObject* foreign = FBxModel::Of(other.scene_->GetRSeDb())->AddObject(RDxObjectKind::Node, L"Foreign");
  // This node belongs to the right model, but no entry refers to it, so there is nothing in the
  // browser to move.
  RDxObject* unshown = model_->AddObject(RDxObjectKind::Node, L"Unshown");
  // The last two rows concern the run: Extrusion1 stands before Fillet1, so a run from Fillet1 to
  // Extrusion1 goes backwards, and Hole1 lies under Folder1 while Extrusion1 lies under the top,
  // so they form no run.
  const std::vector<MoveRow> rows = {
      {"no target", nullptr, 0, Node(extrusion_), nullptr},
      {"no first node", Node(extrusion_), 0, nullptr, nullptr},
      {"position 2", Node(extrusion_), 2, Node(fillet_), nullptr},
      {"into a node that is no user folder", Node(extrusion_), 3, Node(fillet_), nullptr},
      {"a node of another document", Node(extrusion_), 0, foreign->AsNode(), nullptr},
      {"a node no entry shows", Node(extrusion_), 0, unshown->AsNode(), nullptr},
      {"a last node before the first", Node(extrusion_), 0, Node(fillet_), Node(extrusion_)},
      {"a last node under another parent", userFolder_, 3, Node(extrusion_), Node(hole1_)},
  };
  for (const MoveRow& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(E_INVALIDARG, Move(row.target, row.position, row.first, row.last));
    EXPECT_EQ(L"Extrusion1,Folder1,Fillet1,Features1", Children(top_));
  }
  EXPECT_EQ(S_OK, Move(Node(extrusion_), 0, Node(fillet_), nullptr)) << "a plain move still works after the refusals";
  // Repeats the call that has just succeeded, so the error can come from nothing but the injected
  // failure.
  QzControl::FailNext("CQzApiDocument.MovePartNodes", 1, E_ACCESSDENIED);
  EXPECT_EQ(E_ACCESSDENIED, Move(Node(extrusion_), 0, Node(fillet_), nullptr));
}

class AssemblyServices : public PartServices {
 protected:
  AssemblyServices() : PartServices(2) {}
};

TEST_F(AssemblyServices, NoPartServiceAndNoPartMoves) {
  CComPtr<_IQzPartService> service;
  EXPECT_EQ(E_NOTIMPL, support_->GetPartService(&service));
  EXPECT_EQ(nullptr, service.p);
  // The browser service itself is available in an assembly; it is the move that is not
  // implemented, although the same arguments are valid in a part.
  EXPECT_EQ(E_NOTIMPL, Move(userFolder_, 3, Node(extrusion_), nullptr));
  EXPECT_EQ(L"Extrusion1,Folder1,Fillet1,Features1", Children(top_));
}

TEST_F(PartServices, CompanionsOnePerPathedObjectWhileTheDocumentLives) {
  CComPtr<_IQzAttributesPvtFactory> factory;
  ASSERT_EQ(S_OK, support_->GetAttributesPvtFactory(&factory));
  // The two objects differ in their identifier alone, so that is what must keep their companions
  // apart.
  const FBxPathedObject first(FBxStrIDObject(L"A-1", scene_->GetUFRxRep(), 0x06004400));
  const FBxPathedObject second(FBxStrIDObject(L"A-2", scene_->GetUFRxRep(), 0x06004400));
  CComPtr<IUnknown> a, b, c;
  ASSERT_EQ(S_OK, factory->CreateCompanion(first, nullptr, 0x03017600, &a));
  ASSERT_EQ(S_OK, factory->CreateCompanion(second, nullptr, 0x03017600, &b));
  ASSERT_EQ(S_OK, factory->CreateCompanion(first, nullptr, 0x03017600, &c));
  // Asking again for the same object returns the existing companion, so three calls leave two
  // companions alive.
  EXPECT_EQ(a.p, c.p);
  EXPECT_NE(a.p, b.p);
  CComPtr<IDispatch> dispatch;
  EXPECT_EQ(S_OK, a->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch)));
  EXPECT_EQ(E_INVALIDARG, factory->CreateCompanion(first, nullptr, 0, nullptr));
  CComPtr<IUnknown> none;
  EXPECT_EQ(E_INVALIDARG, factory->CreateCompanion(FBxPathedObject(), nullptr, 0, &none));
  EXPECT_EQ(2, QzControl::Live("documents.companions"));
  a.Release();
  b.Release();
  c.Release();
  dispatch.Release();
  EXPECT_EQ(2, QzControl::Live("documents.companions")) << "the document keeps them";
  // The remaining interfaces go first, so that the release of the document below is the last one
  // and really ends it.
  factory.Release();
  support_.Release();
  document_->Release();
  // Keeps TearDown from releasing the document a second time.
  document_ = nullptr;
  EXPECT_EQ(0, QzControl::Live("documents.companions")) << "and lets them go with itself";
}

}  // namespace

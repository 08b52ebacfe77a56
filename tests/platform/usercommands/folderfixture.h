// A scene document of a given kind with a small browser tree, and the steps the folder tests share:
//
//   Part1 (top)
//     Extrusion1
//     Folder1 (a user folder)
//       Hole1
//       Hole2
//     Fillet1
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "brxdocmanager.h"
#include "fwxchangerequest.h"
#include "fwxscenedoc.h"
#include "qzcontrol.h"
#include "rsetxnmgr.h"
#include "ucxbrowserentries.h"
#include "ufrxrep.h"

namespace QzFolderTest {

// One document with the tree.
class TreeDocument {
 public:
  // The kind: 1 part, 2 assembly, 4 drawing.
  explicit TreeDocument(int kind) {
    UFRxRep* rep = UFRxRep::Create(kind);
    scene_ = std::make_unique<FWxSceneDoc>(rep);
    rep->Release();
    BRxDocManager* manager = scene_->GetBRxDocManager();
    top_ = manager->DefaultArrangement()->Top();
    top_->SetName(L"Part1");
    extrusion_ = Add<BRxEntry>(top_, L"Extrusion1");
    folder_ = Add<UCxUserFolderFixedEntry>(top_, L"Folder1");
    hole1_ = Add<BRxEntry>(folder_, L"Hole1");
    hole2_ = Add<BRxEntry>(folder_, L"Hole2");
    fillet_ = Add<BRxEntry>(top_, L"Fillet1");
  }

  template <class T>
  T* Add(BRxEntry* parent, const std::wstring& name) {
    T* entry = scene_->GetBRxDocManager()->NewEntryOf<T>(name);
    EXPECT_TRUE(parent->AddChild(entry, nullptr, false));
    return entry;
  }
  BRxAbsPath PathOf(std::vector<BRxEntry*> entries) const {
    return BRxAbsPath(scene_->GetBRxDocManager()->DefaultArrangement(), std::move(entries));
  }
  static std::wstring Children(const BRxEntry* entry) {
    std::wstring names;
    for (const BRxEntry* child : entry->Children(BRxContext())) names += (names.empty() ? L"" : L",") + child->Name();
    return names;
  }
  // Runs the request through the document (the layer's flags) and lets go of it.
  HRESULT RunRequest(FWxChangeRequest* request) {
    const HRESULT hr = scene_->ProcessChangeRequest(*request, true, false, false, false, nullptr);
    request->Release();
    return hr;
  }

  std::unique_ptr<FWxSceneDoc> scene_;
  BRxEntry* top_ = nullptr;
  BRxEntry* extrusion_ = nullptr;
  UCxUserFolderFixedEntry* folder_ = nullptr;
  BRxEntry* hole1_ = nullptr;
  BRxEntry* hole2_ = nullptr;
  BRxEntry* fillet_ = nullptr;
};

// The tree in an assembly unless a test makes another kind; transactions forgotten afterwards.
class FolderTree : public ::testing::Test, public TreeDocument {
 protected:
  explicit FolderTree(int kind = 2) : TreeDocument(kind) {}
  void TearDown() override {
    QzControl::ResetFaults();
    if (RSeTxnMgr::IsTxnAbortable(RSeTxnMgr::kAllOpenTxns)) RSeTxnMgr::AbortTxns(RSeTxnMgr::kAllOpenTxns);
    RSeTxnMgr::ClearTxnChain();
  }
  static bool Undo() { return RSeTxnMgr::UndoTxn(RSeTxnMgr::kLastCompletedTxn).IsSuccess(); }
  static bool Redo() { return RSeTxnMgr::RedoTxn(RSeTxnMgr::kAllOpenTxns).IsSuccess(); }
};

}  // namespace QzFolderTest

// The reorder handler of assemblies and drawings: each slot's answer and refusal (read from its
// log), the move request it hands out through the request info, and the drag scope.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "folderfixture.h"
#include "fwxprocesschangerequestinfo.h"
#include "qzapidocument.h"
#include "qzcontrol.h"
#include "smartptr.h"
#include "ucxreorderutil.h"

namespace {

using QzFolderTest::FolderTree;

// Shares one captured log between the test body and the fixture, and builds handlers on the
// fixture's own scene. The expected strings depend on the starting tree: Extrusion1, Folder1 and
// Fillet1 under the top, with Hole1 and Hole2 in the folder.
class Reorder : public FolderTree {
 protected:
  // The log is emptied once capture is on, so entries left by an earlier test cannot upset the
  // exact comparisons below.
  void SetUp() override {
    QzControl::Capture("usercommands.reorder");
    QzControl::ClearLog("usercommands.reorder");
  }
  void TearDown() override {
    QzControl::ClearLog("usercommands.reorder");
    FolderTree::TearDown();
  }
  // Goes through the factory, which answers null for a scene it does not serve, so tests assert
  // the result before using it.
  std::unique_ptr<UCxReorderHandler> Handler(const std::vector<BRxAbsPath>& paths) {
    return UCxReorderUtil::GetReorderHandler(scene_.get(), paths);
  }
  // Reads and clears in one step, so each call returns just what was logged since the last one. A
  // bare Log() throws away entries that a test does not want to compare.
  static std::vector<std::string> Log() {
    std::vector<std::string> log = QzControl::LogEntries("usercommands.reorder");
    QzControl::ClearLog("usercommands.reorder");
    return log;
  }
};

TEST(ReorderUtil, HandlerForAssembliesAndDrawingsOnly) {
  QzControl::Capture("usercommands.reorder");
  struct Row {
    int kind;
    bool handler;
  };
  // Of these four kinds, 2 and 4 get a handler while 1 and 8 get null. The path list is empty
  // throughout, so the answer depends on the document alone.
  for (const Row& row : std::vector<Row>{{1, false}, {2, true}, {4, true}, {8, false}}) {
    QzFolderTest::TreeDocument document(row.kind);
    EXPECT_EQ(row.handler, UCxReorderUtil::GetReorderHandler(document.scene_.get(), {}) != nullptr)
        << "kind " << row.kind;
  }
  EXPECT_EQ(nullptr, UCxReorderUtil::GetReorderHandler(nullptr, {}));
  QzFolderTest::TreeDocument assembly(2);
  // Kind 2 got a handler in the loop above, so the null answer below comes from the injected
  // fault.
  QzControl::FailNext("UCxReorderUtil::GetReorderHandler", 1, E_FAIL);
  EXPECT_EQ(nullptr, UCxReorderUtil::GetReorderHandler(assembly.scene_.get(), {}));
  std::vector<std::string> log = QzControl::LogEntries("usercommands.reorder");
  // Stops here on an empty log, because back() on an empty vector is undefined.
  ASSERT_FALSE(log.empty());
  EXPECT_EQ("GetReorderHandler 12291  -> 0", log.back());
  // There is no fixture here to tidy up, so the faults and the log are cleared by hand before
  // other tests run.
  QzControl::ResetFaults();
  QzControl::ClearLog("usercommands.reorder");
}

// A scene document made without a representation has its kind from its document object.
TEST(ReorderUtil, KindFromTheDocumentObjectOfASceneWithoutRepresentation) {
  for (int kind : {1, 2, 4}) {
    // Each round takes a new scene, so the kind attached in one round cannot answer for the next.
    FWxSceneDoc scene;
    // Asked before the document object exists, even kinds 2 and 4 are refused. This shows that
    // Create below is what changes the answer.
    EXPECT_EQ(nullptr, UCxReorderUtil::GetReorderHandler(&scene, {})) << "no kind yet";
    Document* document = nullptr;
    ASSERT_EQ(S_OK, CQzApiDocument::Create(&scene, &document, kind));
    EXPECT_EQ(kind != 1, UCxReorderUtil::GetReorderHandler(&scene, {}) != nullptr) << "kind " << kind;
    // Gives back the reference that Create handed out, while the scene is still alive.
    document->Release();
  }
}

TEST_F(Reorder, SlotsAnswerAndLogWhatTheyWereAsked) {
  const std::vector<BRxAbsPath> moved = {PathOf({top_, extrusion_})};
  const BRxAbsPath target = PathOf({top_, folder_});
  auto handler = Handler(moved);
  ASSERT_NE(nullptr, handler);
  // Drops whatever building the handler logged, so the comparison below starts at slot 1.
  Log();
  EXPECT_TRUE(handler->CanReorderInDocument(scene_.get()));
  EXPECT_TRUE(handler->ArePathsMovable(moved));
  EXPECT_TRUE(handler->CanMoveFolders(scene_.get(), moved));
  EXPECT_TRUE(handler->IsValidTarget(scene_.get(), moved, target, kUCxReorderInto));
  {
    // The handler sees the drag through this scope and not through an argument. The same question
    // is logged with dragging=0 before the block and dragging=1 inside it, even though the scope
    // was made with false.
    DraggingFolderContext dragging(false);
    EXPECT_TRUE(handler->IsValidTarget(scene_.get(), moved, target, kUCxReorderAfter));
  }
  // The numbers 1 to 4 are the slots. Into is logged as position 2 and After as position 3. The
  // closing scope entry is present because the block ended before the log is read.
  EXPECT_EQ((std::vector<std::string>{
                "1 CanReorderInDocument -> 1",
                "2 ArePathsMovable Part1:Extrusion1 -> 1",
                "3 CanMoveFolders Part1:Extrusion1 -> 1",
                "4 IsValidTarget Part1:Extrusion1 target=Part1:Folder1 position=2 dragging=0 -> 1",
                "DraggingFolderContext(0)",
                "4 IsValidTarget Part1:Extrusion1 target=Part1:Folder1 position=3 dragging=1 -> 1",
                "~DraggingFolderContext",
            }),
            Log());
  EXPECT_FALSE(DraggingFolderContext::IsActive());
}

// Every slot can be made to refuse; the refusal is logged like an answer.
TEST_F(Reorder, EverySlotCanRefuse) {
  const std::vector<BRxAbsPath> moved = {PathOf({top_, extrusion_})};
  const BRxAbsPath target = PathOf({top_, folder_});
  auto handler = Handler(moved);
  ASSERT_NE(nullptr, handler);
  FWxProcessChangeRequestInfo info;
  struct Row {
    const char* point;
    std::function<bool()> call;
  };
  // The lambdas hold references to the locals above, so the rows must not outlive this test. Each
  // call is one that succeeds when no fault is set.
  const std::vector<Row> rows = {
      {"CanReorderInDocument", [&] { return handler->CanReorderInDocument(scene_.get()); }},
      {"ArePathsMovable", [&] { return handler->ArePathsMovable(moved); }},
      {"CanMoveFolders", [&] { return handler->CanMoveFolders(scene_.get(), moved); }},
      {"IsValidTarget", [&] { return handler->IsValidTarget(scene_.get(), moved, target, 2); }},
      {"GetProcessChangeRequestInfo",
       [&] { return handler->GetProcessChangeRequestInfo(info, scene_.get(), moved, target, 2); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.point);
    // The call must succeed first; otherwise the refusal after the fault would prove nothing.
    EXPECT_TRUE(row.call());
    Log();
    // The fault name is the slot's method name behind a fixed prefix, for example
    // "UCxReorderHandler.IsValidTarget". It is armed for one call.
    QzControl::FailNext(std::string("UCxReorderHandler.") + row.point, 1, E_FAIL);
    EXPECT_FALSE(row.call());
    std::vector<std::string> log = Log();
    // A refusal leaves exactly one entry, for slot 5 too. The assert also protects the log[0]
    // reads below.
    ASSERT_EQ(1u, log.size());
    EXPECT_NE(std::string::npos, log[0].find(row.point));
    // Compares the last five characters alone, since the text before them differs from slot to
    // slot.
    EXPECT_EQ(" -> 0", log[0].substr(log[0].size() - 5));
  }
}

TEST_F(Reorder, ChecksOfTheDocumentPathsFoldersAndTarget) {
  QzFolderTest::TreeDocument other(2);
  // Built without paths, yet it accepts paths further down: the checks go by the arguments of each
  // call, not by the list given at creation.
  auto handler = Handler({});
  ASSERT_NE(nullptr, handler);
  EXPECT_FALSE(handler->CanReorderInDocument(other.scene_.get())) << "another document";
  EXPECT_FALSE(handler->CanReorderInDocument(nullptr));

  struct PathsRow {
    const char* what;
    std::vector<BRxAbsPath> paths;
    bool movable;
  };
  // The second arrangement shares the same top, so its paths run through the same entries and
  // differ in the arrangement alone. The document manager takes ownership; the raw pointer is kept
  // to build paths with.
  auto* arrangement = new BRxArrangement(scene_->GetBRxDocManager(), L"Second");
  arrangement->SetTop(top_);
  scene_->GetBRxDocManager()->AddArrangement(std::unique_ptr<BRxArrangement>(arrangement));
  // Movable means at least one path, no top, and all paths in one arrangement of the handler's own
  // document. An empty list is refused, not accepted for want of a bad path.
  const std::vector<PathsRow> pathRows = {
      {"one path", {PathOf({top_, extrusion_})}, true},
      {"two of one arrangement", {PathOf({top_, extrusion_}), PathOf({top_, folder_, hole1_})}, true},
      {"none", {}, false},
      {"the top", {PathOf({top_})}, false},
      {"two arrangements", {PathOf({top_, extrusion_}), BRxAbsPath(arrangement, {top_, fillet_})}, false},
      {"another document's", {other.PathOf({other.top_, other.extrusion_})}, false},
  };
  for (const PathsRow& row : pathRows) EXPECT_EQ(row.movable, handler->ArePathsMovable(row.paths)) << row.what;

  // Both calls pass the same paths and differ in this property alone, so the folder causes the
  // refusal and not the extrusion beside it.
  folder_->SetFolderProperty4(false);
  EXPECT_FALSE(handler->CanMoveFolders(scene_.get(), {PathOf({top_, extrusion_}), PathOf({top_, folder_})}))
      << "a moved folder whose property 4 is false";
  folder_->SetFolderProperty4(true);
  EXPECT_TRUE(handler->CanMoveFolders(scene_.get(), {PathOf({top_, extrusion_}), PathOf({top_, folder_})}));

  struct TargetRow {
    const char* what;
    std::vector<BRxAbsPath> paths;
    BRxAbsPath target;
    int position;
    bool valid;
  };
  const std::vector<BRxAbsPath> extrusion = {PathOf({top_, extrusion_})};
  // Position 1 is before, 2 is into and 3 is after; 0 and 4 test just outside that range. Before
  // and after need a parent to insert into, so the top is a valid target for 2 alone. A target
  // below a moved folder would put the folder inside itself.
  const std::vector<TargetRow> targetRows = {
      {"into a folder", extrusion, PathOf({top_, folder_}), 2, true},
      {"before a child of a folder", extrusion, PathOf({top_, folder_, hole2_}), 1, true},
      {"into the top", extrusion, PathOf({top_}), 2, true},
      {"before the top", extrusion, PathOf({top_}), 1, false},
      {"after the top", extrusion, PathOf({top_}), 3, false},
      {"onto itself", extrusion, PathOf({top_, extrusion_}), 3, false},
      {"below a moved folder", {PathOf({top_, folder_})}, PathOf({top_, folder_, hole1_}), 1, false},
      {"position 0", extrusion, PathOf({top_, folder_}), 0, false},
      {"position 4", extrusion, PathOf({top_, folder_}), 4, false},
      {"another arrangement", extrusion, BRxAbsPath(arrangement, {top_, folder_}), 2, false},
      {"an empty target", extrusion, PathOf({}), 2, false},
  };
  for (const TargetRow& row : targetRows)
    EXPECT_EQ(row.valid, handler->IsValidTarget(scene_.get(), row.paths, row.target, row.position)) << row.what;
}

// The request info of slot 5 moves the entries as one change; undo puts them back.
TEST_F(Reorder, RequestInfoMovesTheEntriesUndoably) {
  struct Row {
    const char* what;
    std::vector<std::vector<BRxEntry*>> moved;
    std::vector<BRxEntry*> target;
    int position;
    std::wstring top, folder;  // the children afterwards
  };
  // For example, moving Extrusion1 and Fillet1 after Hole1 turns the folder's Hole1,Hole2 into
  // Hole1,Extrusion1,Fillet1,Hole2: the moved entries stay together in the order given, and the
  // top keeps Folder1.
  const std::vector<Row> rows = {
      {"into a folder", {{top_, extrusion_}}, {top_, folder_}, 2, L"Folder1,Fillet1", L"Hole1,Hole2,Extrusion1"},
      {"before a folder's child", {{top_, fillet_}}, {top_, folder_, hole2_}, 1, L"Extrusion1,Folder1",
       L"Hole1,Fillet1,Hole2"},
      {"after a folder's child", {{top_, extrusion_}, {top_, fillet_}}, {top_, folder_, hole1_}, 3, L"Folder1",
       L"Hole1,Extrusion1,Fillet1,Hole2"},
      {"out of a folder after its sibling", {{top_, folder_, hole2_}}, {top_, fillet_}, 3,
       L"Extrusion1,Folder1,Fillet1,Hole2", L"Hole1"},
      {"within one parent", {{top_, fillet_}}, {top_, extrusion_}, 1, L"Fillet1,Extrusion1,Folder1",
       L"Hole1,Hole2"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    std::vector<BRxAbsPath> paths;
    for (const auto& entries : row.moved) paths.push_back(PathOf(entries));
    auto handler = Handler(paths);
    ASSERT_NE(nullptr, handler);
    FWxProcessChangeRequestInfo info;
    ASSERT_TRUE(handler->GetProcessChangeRequestInfo(info, scene_.get(), paths, PathOf(row.target), row.position));
    EXPECT_EQ(scene_.get(), info.Document());
    // The cast gives null for a request of another type as well as for no request at all.
    ASSERT_NE(nullptr, dynamic_cast<UCxBRxMoveEntriesRequest*>(info.Request()));
    EXPECT_EQ(L"Extrusion1,Folder1,Fillet1", Children(top_)) << "nothing moves before it runs";
    ASSERT_TRUE(info.ProcessChangeRequest().IsSuccess());
    EXPECT_EQ(row.top, Children(top_));
    EXPECT_EQ(row.folder, Children(folder_));
    // An entry added to its new parent but not taken out of the old one would count two parents
    // here.
    for (const auto& entries : row.moved) EXPECT_EQ(1u, entries.back()->Parents().size());
    // One undo must restore both child lists, also in the row that moves two entries.
    ASSERT_TRUE(Undo());
    EXPECT_EQ(L"Extrusion1,Folder1,Fillet1", Children(top_));
    EXPECT_EQ(L"Hole1,Hole2", Children(folder_));
    ASSERT_TRUE(Redo());
    EXPECT_EQ(row.top, Children(top_));
    // The rows share one tree and each expects the starting order, so the redone move has to be
    // taken back before the next row.
    ASSERT_TRUE(Undo());
  }
}

TEST_F(Reorder, RequestInfoWithoutAMoveAndARequestThatIsRefused) {
  // An info that was never filled reports E_UNEXPECTED when run, so an empty one cannot pass for a
  // finished change.
  FWxProcessChangeRequestInfo empty;
  EXPECT_EQ(E_UNEXPECTED, empty.ProcessChangeRequest().Status());
  auto handler = Handler({});
  FWxProcessChangeRequestInfo info;
  // The extrusion is its own target here. Slot 5 answers false and leaves the info empty, so there
  // is no request that could be run by mistake.
  EXPECT_FALSE(handler->GetProcessChangeRequestInfo(info, scene_.get(), {PathOf({top_, extrusion_})},
                                                    PathOf({top_, extrusion_}), 2))
      << "what slot 4 refuses, slot 5 does not fill";
  EXPECT_TRUE(info.IsEmpty());

  ASSERT_TRUE(handler->GetProcessChangeRequestInfo(info, scene_.get(), {PathOf({top_, extrusion_})},
                                                   PathOf({top_, folder_}), 2));
  // The injected code is E_ACCESSDENIED but the caller gets E_FAIL: a failed input check is
  // reported as a general failure, without its own code.
  QzControl::FailNext("UCxBRxMoveEntriesRequest.ValidateInputs", 1, E_ACCESSDENIED);
  EXPECT_EQ(E_FAIL, info.ProcessChangeRequest().Status());
  EXPECT_EQ(L"Extrusion1,Folder1,Fillet1", Children(top_));
  // The target left the tree after the info was filled: the request checks again when it runs.
  ASSERT_TRUE(handler->GetProcessChangeRequestInfo(info, scene_.get(), {PathOf({top_, extrusion_})},
                                                   PathOf({top_, folder_, hole1_}), 1));
  // Leaves Hole1 out of the folder, so the target path stored in the info no longer leads to a
  // child.
  ASSERT_TRUE(folder_->ChangeChildren({hole2_}).IsSuccess());
  EXPECT_EQ(E_FAIL, info.ProcessChangeRequest().Status());
  // The extrusion is still in place, so the failed run did not take it out of its old parent.
  EXPECT_EQ(L"Extrusion1,Folder1,Fillet1", Children(top_));
}

// Leaving an inner scope must not end the outer one. A plain flag cleared by each destructor would
// already read false after the inner block.
TEST(DraggingFolderContext, ScopesNestAndLog) {
  QzControl::Capture("usercommands.reorder");
  QzControl::ClearLog("usercommands.reorder");
  EXPECT_FALSE(DraggingFolderContext::IsActive());
  {
    DraggingFolderContext outer(true);
    {
      DraggingFolderContext inner(false);
      EXPECT_TRUE(DraggingFolderContext::IsActive());
    }
    EXPECT_TRUE(DraggingFolderContext::IsActive());
  }
  EXPECT_FALSE(DraggingFolderContext::IsActive());
  // The number in brackets is the constructor argument. Both destructor entries look alike, so the
  // log shows how many scopes closed but not which.
  EXPECT_EQ((std::vector<std::string>{"DraggingFolderContext(1)", "DraggingFolderContext(0)", "~DraggingFolderContext",
                                      "~DraggingFolderContext"}),
            QzControl::LogEntries("usercommands.reorder"));
  QzControl::ClearLog("usercommands.reorder");
}

}  // namespace

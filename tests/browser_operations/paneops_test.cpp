// The pane's folder and node operations: adding folders (around nodes, after the last child, as a
// part's feature user folder), the node of an object, reordering runs of sibling nodes and the
// document's browser operation, in parts, assemblies and drawings, headless and with a recording
// user interface.
#include <gtest/gtest.h>

#include <atlcomcli.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "brxdocmanager.h"
#include "fbxmodel.h"
#include "fwxscenedoc.h"
#include "ifxflatpatternutil.h"
#include "pmxpartdoc.h"
#include "qzapidocument.h"
#include "qzbrowsernode.h"
#include "qzbrowserpane.h"
#include "qzbrowserpanes.h"
#include "qzcontrol.h"
#include "qznamevaluemap.h"
#include "qzobjectcollection.h"
#include "qztest_byname.h"
#include "qztest_modelobject.h"
#include "qztest_peritems.h"
#include "qztest_uipvtfactory.h"
#include "qzutil.h"
#include "rsetxnmgr.h"
#include "ufrxrep.h"
#include "ucxbrowserentries.h"
#include "xunknown.h"

namespace {

using ATL::CComBSTR;
using ATL::CComPtr;
using ATL::CComQIPtr;
using ATL::CComVariant;
using QzTest::ByName;
using QzTest::RecordingUIPvtFactory;
using QzTest::TestModelObject;

// MakeTree passes the same number to the representation and to the document, so both agree on the
// kind; kPart also selects the class of the scene document.
constexpr int kPart = 1;
constexpr int kAssembly = 2;
constexpr int kDrawing = 4;

// A null BSTR becomes an empty string. The stored length is used, not a search for the terminator,
// so embedded null characters survive.
std::wstring Text(BSTR text) { return text ? std::wstring(text, SysStringLen(text)) : std::wstring(); }

// Automation's form of an omitted optional argument: VT_ERROR with DISP_E_PARAMNOTFOUND. A default
// CComVariant would be VT_EMPTY, which is a value that was given.
CComVariant Missing() {
  CComVariant missing;
  missing.vt = VT_ERROR;
  missing.scode = DISP_E_PARAMNOTFOUND;
  return missing;
}

// One document of a kind with its tree: the top entry with A, B (with B1 below it) and C; A, B and
// B1 show model nodes, C shows nothing.
struct Tree {
  // These pointers own nothing. The fixture's scenes_ and documents_ keep the objects alive, so a
  // Tree may be copied freely but must not be used after TearDown.
  FWxSceneDoc* scene = nullptr;
  Document* document = nullptr;
  FBxModel* model = nullptr;
  BRxEntry* top = nullptr;
  BRxEntry* a = nullptr;
  BRxEntry* b = nullptr;
  BRxEntry* b1 = nullptr;
  BRxEntry* c = nullptr;
  // C has no counterpart here because it shows nothing; tests that need a model node for it set
  // one with SetModelRef.
  RDxObject* aObject = nullptr;
  RDxObject* bObject = nullptr;
  RDxObject* b1Object = nullptr;
};

// Owns what the trees point to. MakeTree can run several times in one test, for table rows or for
// a second document, and the earlier trees stay valid until TearDown.
class PaneOperationsTest : public QzPerItemsTest::PerItemsFixture {
 protected:
  // The order matters: the recording user interface and pending faults go first, so that they
  // can't affect the release of the documents. The documents go before the scene documents they
  // were created on, which they got as raw pointers.
  void TearDown() override {
    ui_.Uninstall();
    QzControl::ResetFaults();
    documents_.clear();
    scenes_.clear();
    PerItemsFixture::TearDown();
  }

  // The scene document has its representation, as the document manager makes it (its kind is what
  // the reorder handler and the document type tests read).
  Tree MakeTree(int type) {
    Tree tree;
    UFRxRep* rep = UFRxRep::Create(type);
    scenes_.push_back(type == kPart ? std::make_unique<PMxPartDoc>(rep) : std::make_unique<FWxSceneDoc>(rep));
    // Gives up the creator's reference, which is no longer needed once the scene document has been
    // constructed with the representation.
    rep->Release();
    tree.scene = scenes_.back().get();
    CComPtr<Document> document;
    EXPECT_EQ(S_OK, CQzApiDocument::Create(tree.scene, &document, type));
    // Holds a second reference, because the local CComPtr releases its own on return and
    // tree.document is a bare pointer.
    documents_.push_back(document);
    tree.document = document;
    tree.model = FBxModel::Of(tree.scene->GetRSeDb());
    tree.top = Manager(tree)->GetPathTranslator()->Top();
    tree.aObject = tree.model->AddObject(RDxObjectKind::Node, L"A");
    tree.bObject = tree.model->AddObject(RDxObjectKind::Node, L"B");
    tree.b1Object = tree.model->AddObject(RDxObjectKind::Node, L"B1");
    // The order of these calls fixes the sibling order A, B, C that the tests compare with. B must
    // come before B1, which hangs below it.
    tree.a = Show(tree, tree.aObject, tree.top, L"A");
    tree.b = Show(tree, tree.bObject, tree.top, L"B");
    tree.b1 = Show(tree, tree.b1Object, tree.b, L"B1");
    tree.c = Show(tree, nullptr, tree.top, L"C");
    return tree;
  }
  static BRxDocManager* Manager(const Tree& tree) { return tree.scene->GetBRxDocManager(); }
  // Makes the entry in the tree's own document manager and appends it: with a null sibling it
  // lands after the children already there. A null shown object leaves the entry without a model
  // reference, as for C.
  static BRxEntry* Show(const Tree& tree, const RSeObject* shown, BRxEntry* parent, const wchar_t* name) {
    BRxEntry* entry = Manager(tree)->NewEntry(name);
    if (shown) entry->SetModelRef(RSeFatTransactedRefBase(shown));
    parent->AddChild(entry, nullptr, true);
    return entry;
  }
  static CComPtr<BrowserPanes> Panes(const Tree& tree) {
    CComPtr<BrowserPanes> panes;
    EXPECT_EQ(S_OK, tree.document->get_BrowserPanes(&panes));
    return panes;
  }
  // The pane of the path translator ("Model").
  static CComPtr<BrowserPaneObject> Pane(const Tree& tree) {
    CComPtr<BrowserPaneObject> pane;
    // Item 1 is this pane as long as the test is headless. With a user interface that has a
    // control pane installed, the same index gives the control pane, so tests fetch the pane
    // before they install one.
    EXPECT_EQ(S_OK, Panes(tree)->get_Item(CComVariant(1L), &pane));
    return pane;
  }
  // The node of the pane for the entries from the top down.
  static CComPtr<IDispatch> Node(BrowserPaneObject* pane, std::vector<BRxEntry*> entries) {
    // The key lists the reference of each entry on the way, the top included: B1 needs {top, b,
    // b1}. The node is created if the pane has none for that path yet.
    QzBrowserPathKey key;
    for (BRxEntry* entry : entries) key.push_back(entry->SelfRef());
    CComPtr<IDispatch> node;
    EXPECT_EQ(S_OK, CQzBrowserPane::FromUnknown(pane)->GetOrCreateBrowserNode(key, IID_IDispatch,
                                                                              reinterpret_cast<void**>(&node)));
    return node;
  }
  // The pointers are borrowed for the call. Temporary nodes in the caller's argument list live
  // until the end of the full expression, which is long enough for Add. The returned variant takes
  // its own reference, so the collection outlives the local pointer.
  static CComVariant Collection(std::vector<IDispatch*> objects) {
    CComPtr<ObjectCollection> collection;
    EXPECT_EQ(S_OK, CQzObjectCollection::Create(&collection));
    for (IDispatch* object : objects) EXPECT_EQ(S_OK, collection->Add(object));
    return CComVariant(static_cast<IDispatch*>(collection));
  }
  // Names of the direct children in order. What a folder has taken in no longer appears at this
  // level: a folder F around A and B turns A, B, C into F, C.
  static std::vector<std::wstring> Children(BRxEntry* entry) {
    std::vector<std::wstring> names;
    for (BRxEntry* child : entry->Children(BRxContext())) names.push_back(child->Name());
    return names;
  }
  // An object that is no browser node gives an empty string, so a wrong result shows up as a
  // failed comparison and not as a null access.
  static std::wstring FullPath(IDispatch* object) {
    CComQIPtr<BrowserNode> node(object);
    CComBSTR path;
    if (node) node->get_FullPath(&path);
    return Text(path);
  }
  static std::wstring FolderName(IDispatch* object) {
    CComQIPtr<BrowserFolder> folder(object);
    CComBSTR name;
    if (folder) folder->get_Name(&name);
    return Text(name);
  }
  // Goes from the interface back to the implementing class, whose setters let a test decide what
  // the document's browser service answers.
  static CQzApiDocument* Stand(const Tree& tree) {
    return dynamic_cast<CQzApiDocument*>(XUnknown::FromInterface(tree.document));
  }
  // Undoes the last completed transaction, whatever it was, so it must directly follow the
  // operation under test. A failed assertion leaves only this function; the calling test goes on.
  static void Undo() { ASSERT_TRUE(RSeTxnMgr::UndoTxn(RSeTxnMgr::kLastCompletedTxn).IsSuccess()); }

  RecordingUIPvtFactory ui_;
  // Declared before documents_, so that member destruction, which runs in reverse, also drops the
  // documents first.
  std::vector<std::unique_ptr<FWxSceneDoc>> scenes_;
  std::vector<CComPtr<Document>> documents_;
};

// Outside parts every node needs the document's reorder handler.
TEST_F(PaneOperationsTest, AddFolderOutsidePartsNeedsAReorderHandler) {
  Tree tree = MakeTree(kAssembly);
  CComPtr<BrowserPaneObject> pane = Pane(tree);
  CComPtr<IDispatch> b1 = Node(pane, {tree.top, tree.b, tree.b1});
  // Armed only after the pane and the node exist, so that the lookup made by AddBrowserFolder is
  // the one that fails.
  QzControl::FailNext("UCxReorderUtil::GetReorderHandler", 1, 0);
  CComPtr<IDispatch> folder;
  EXPECT_EQ(E_FAIL, pane->AddBrowserFolder(CComBSTR(L"F"), Collection({b1}), &folder));
  // The refusal comes before any change: no folder F is left behind under the top.
  EXPECT_EQ((std::vector<std::wstring>{L"A", L"B", L"C"}), Children(tree.top));
}

// The node that shows an object.
TEST_F(PaneOperationsTest, NodeOfAnObject) {
  Tree tree = MakeTree(kAssembly);
  RSeDatabase subDatabase;
  FBxModel* sub = FBxModel::Of(&subDatabase);
  // The number 3 ties the parts together: the occurrence, the component instance shown for it and
  // the paths {3} below must use the same one, or the lookups would not meet.
  ASSERT_TRUE(tree.model->AddOccurrence(3, L"Sub:1", sub));
  BRxEntry* occurrence = Show(tree, tree.model->AddComponentInstance(3, L"Sub:1"), tree.top, L"Sub:1");
  // The hole belongs to the sub model, but its entry hangs below the occurrence in the assembly's
  // tree. Finding its node therefore takes both the object and the occurrence path.
  RDxObject* hole = sub->AddObject(RDxObjectKind::Node, L"Hole1");
  Show(tree, hole, occurrence, L"Hole1");
  RDxObject* unshown = tree.model->AddObject(RDxObjectKind::Node, L"Unshown");
  CComPtr<BrowserPaneObject> pane = Pane(tree);

  CComPtr<_IQzTalmarisDocumentSupport> support;
  ASSERT_EQ(S_OK, tree.document->QueryInterface(IID__IQzTalmarisDocumentSupport, reinterpret_cast<void**>(&support)));
  // Turns a model object with its occurrence path into the automation object that a client would
  // hold, by way of the document's support interface.
  auto objectOf = [&](const FBxPathedObject& pathed) {
    CComPtr<IDispatch> object;
    EXPECT_EQ(S_OK, support->GetObjectInstance(pathed, IID_IDispatch, reinterpret_cast<void**>(&object)));
    return object;
  };
  CComPtr<IDispatch> proxy = objectOf(FBxPathedObject(RDxFBxObject(hole), FBxPath(tree.scene->GetRSeDb(), {3})));
  // Makes sure that the row for an object inside an occurrence really tests a proxy and not the
  // plain object.
  ASSERT_TRUE(CComQIPtr<OccurrenceProxy>(proxy));
  CComPtr<IDispatch> component = objectOf(FBxPathedObject(FBxOccurrenceObject(tree.scene->GetRSeDb(), 3),
                                                          FBxPath(tree.scene->GetRSeDb(), {3})));
  const std::wstring top = tree.top->Name();
  struct Row {
    const char* what;
    CComPtr<IDispatch> object;
    HRESULT hr;
    std::wstring fullPath;
  };
  // The refused objects differ from the good ones in one point. The excluded one stands for A,
  // which an entry does show, so only the extra interface can cause the refusal; Unshown has no
  // such interface, only no entry. The name Sub:1 has a colon of its own, so the path of the hole
  // reads top:Sub:1:Hole1.
  const std::vector<Row> rows = {
      {"a model object", TestModelObject::Make(FBxPathedObject(), {}, tree.b1Object), S_OK, top + L":B:B1"},
      {"an occurrence", component, S_OK, top + L":Sub:1"},
      {"an object seen inside an occurrence", proxy, S_OK, top + L":Sub:1:Hole1"},
      {"an excluded object", TestModelObject::Make(FBxPathedObject(), {IID_BrowserExcludedObject}, tree.aObject),
       E_FAIL, L""},
      {"an object no entry shows", TestModelObject::Make(FBxPathedObject(), {}, unshown), E_FAIL, L""},
      {"no object", nullptr, E_FAIL, L""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // A non-null start value proves that a failing call sets the result to null itself. It is
    // never released, because the failure branch leaves before the pointer is attached.
    IDispatch* node = reinterpret_cast<IDispatch*>(0x1);
    EXPECT_EQ(row.hr, pane->GetBrowserNodeFromObject(row.object, &node));
    if (row.hr != S_OK) {
      EXPECT_EQ(nullptr, node);
      continue;
    }
    CComPtr<IDispatch> held;
    // Takes over the reference that the call returned; an assignment would add another one and
    // leak the first.
    held.Attach(node);
    EXPECT_EQ(row.fullPath, FullPath(held));
  }
  // The object is one that was found above, so only the null result pointer can be the reason.
  EXPECT_EQ(E_INVALIDARG, pane->GetBrowserNodeFromObject(proxy, nullptr));
}

// Reorder: the document's browser service decides (done, the pane's own move, or a failure), and
// the pane's own move goes to the service's moves with the flag inverted.
TEST_F(PaneOperationsTest, ReorderThroughTheServiceOrThePanesOwnMove) {
  QzControl::Capture("documents");
  struct Row {
    const char* what;
    int type;
    std::optional<HRESULT> service;  // none: the document's own answer
    // Passed on with the service's answer and relevant only for S_OK: it tells whether the pane
    // has to ask for a refresh.
    bool moved;
    bool cBeforeA;  // C before A (else the run A to B after C)
    HRESULT hr;
    std::vector<std::wstring> topAfter;  // empty: unchanged
    const char* log;                     // how the last "documents" entry starts, or null
  };
  // A set answer replaces the document's own move, so an unchanged order after S_OK shows that the
  // pane did not move the nodes as well. With S_FALSE the pane moves them itself. Both directions
  // end in C, A, B: the run A to B after C, or C before A.
  const std::vector<Row> rows = {
      {"the document moved them and asks for a refresh", kAssembly, S_OK, true, false, S_OK, {}, nullptr},
      {"the document moved them", kAssembly, S_OK, false, false, S_OK, {}, nullptr},
      {"the service fails", kAssembly, E_ACCESSDENIED, false, false, E_ACCESSDENIED, {}, nullptr},
      {"an assembly moves them itself", kAssembly, std::nullopt, false, false, S_OK, {L"C", L"A", L"B"},
       "ReorderNodes"},
      {"an assembly leaves it to the pane: after is 1", kAssembly, S_FALSE, false, false, S_OK, {L"C", L"A", L"B"},
       "MoveAssemblyNodes C 1 A B"},
      {"a part: after is 1", kPart, std::nullopt, false, false, S_OK, {L"C", L"A", L"B"}, "MovePartNodes C 1 A B"},
      {"a part: before is 0", kPart, std::nullopt, false, true, S_OK, {L"C", L"A", L"B"}, "MovePartNodes A 0 C C"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // The previous row left the user interface installed; the pane of this row has to be made
    // without it.
    ui_.Uninstall();
    Tree tree = MakeTree(row.type);
    // The pane's own move works on the entries' model nodes: C shows one too.
    tree.c->SetModelRef(RSeFatTransactedRefBase(tree.model->AddObject(RDxObjectKind::Node, L"C")));
    CComPtr<BrowserPaneObject> pane = Pane(tree);
    // The pane was made headless (no handle); the user interface is there for position 91.
    ui_.ClearCalls();
    ui_.Install();
    // Without a set answer the document decides by itself: the assembly makes the move, the part
    // leaves it to the pane.
    if (row.service) Stand(tree)->SetReorderNodesAnswer(*row.service, row.moved);
    const std::vector<std::wstring> before = Children(tree.top);
    CComPtr<IDispatch> a = Node(pane, {tree.top, tree.a});
    CComPtr<IDispatch> b = Node(pane, {tree.top, tree.b});
    CComPtr<IDispatch> c = Node(pane, {tree.top, tree.c});
    // Cleared after the nodes are made, so that the log holds only what Reorder causes.
    QzControl::ClearLog("documents");
    // The log shows the inverted flag: VARIANT_TRUE (before) arrives as 0 in "A 0 C C",
    // VARIANT_FALSE as 1 in "C 1 A B". An omitted last node makes the first one also the last,
    // hence C twice.
    if (row.cBeforeA)
      EXPECT_EQ(row.hr, pane->Reorder(a, VARIANT_TRUE, c, Missing()));
    else
      EXPECT_EQ(row.hr, pane->Reorder(c, VARIANT_FALSE, a, CComVariant(b)));
    EXPECT_EQ(row.topAfter.empty() ? before : row.topAfter, Children(tree.top));
    bool refreshed = false;
    // A call's text starts with its position number; the space after 91 keeps longer numbers such
    // as 910 from matching.
    for (const auto& text : ui_.CallTexts()) refreshed |= text.rfind("91 ", 0) == 0;
    // The assembly's own move comes back with the flag set.
    const bool documentMoved = row.service ? *row.service == S_OK && row.moved : row.type == kAssembly;
    EXPECT_EQ(documentMoved, refreshed) << "position 91 after a move the document made";
    const std::vector<std::string> log = QzControl::LogEntries("documents");
    // The last entry counts, because the request to the service can be logged before the pane's
    // move. For the assembly that moves by itself, a last entry ReorderNodes also shows that no
    // pane move followed.
    if (row.log) {
      ASSERT_FALSE(log.empty());
      EXPECT_EQ(0u, log.back().rfind(row.log, 0)) << log.back();
    }
  }
}

TEST_F(PaneOperationsTest, ThePanesOwnMoveRefusesWhatItCannotMove) {
  Tree part = MakeTree(kPart);
  CComPtr<BrowserPaneObject> pane = Pane(part);
  CComPtr<IDispatch> a = Node(pane, {part.top, part.a});
  CComPtr<IDispatch> b = Node(pane, {part.top, part.b});
  CComPtr<IDispatch> b1 = Node(pane, {part.top, part.b, part.b1});
  CComPtr<IDispatch> c = Node(pane, {part.top, part.c});
  // An entry of another document shown under the same top.
  Tree other = MakeTree(kPart);
  // Made by the other document's manager and showing that document's object, but hung under this
  // top. The parents are therefore equal, and the row reaches the check for different documents
  // instead of failing on the parents.
  BRxEntry* foreign = Manager(other)->NewEntry(L"Foreign");
  foreign->SetModelRef(RSeFatTransactedRefBase(other.model->AddObject(RDxObjectKind::Node, L"Foreign")));
  part.top->AddChild(foreign, nullptr, true);
  CComPtr<IDispatch> foreignNode = Node(pane, {part.top, foreign});
  // Stands for the object that A shows but is not a browser node, so it must be refused both as
  // target and as last node.
  CComPtr<IDispatch> model = TestModelObject::Make(FBxPathedObject(), {}, part.aObject);
  struct Row {
    const char* what;
    IDispatch* target;
    IDispatch* first;
    CComVariant last;
    HRESULT hr;
  };
  // Each row breaks one condition. Null arguments and mixed documents give E_INVALIDARG; wrong
  // objects, different parents and an entry without a model object give E_FAIL. C is left without
  // a model node here for the last of these.
  const std::vector<Row> rows = {
      {"no target", nullptr, a, Missing(), E_INVALIDARG},
      {"no first node", b, nullptr, Missing(), E_INVALIDARG},
      {"a last node that is no node", b, a, CComVariant(model), E_FAIL},
      {"a target that is no node of ours", model, a, Missing(), E_FAIL},
      {"different parents", b1, a, Missing(), E_FAIL},
      {"nodes of different documents", foreignNode, a, Missing(), E_INVALIDARG},
      {"a target that shows no model object", c, a, Missing(), E_FAIL},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(row.hr, pane->Reorder(row.target, VARIANT_TRUE, row.first, row.last));
  }
  // One check after the loop is enough: no refused call may have moved anything, and Foreign stays
  // last, where it was added.
  EXPECT_EQ((std::vector<std::wstring>{L"A", L"B", L"C", L"Foreign"}), Children(part.top));

  // An ActiveX pane is no tree pane.
  ui_.Install();
  ui_.AddControlPane({0x51, nullptr, L"Control", L"ControlInternal"});
  CComPtr<BrowserPaneObject> control;
  // With the control pane registered, item 1 is now that pane. The nodes a and b are valid, so the
  // refusals below come from the kind of pane.
  ASSERT_EQ(S_OK, Panes(part)->get_Item(CComVariant(1L), &control));
  EXPECT_EQ(E_FAIL, control->Reorder(b, VARIANT_TRUE, a, Missing()));
  EXPECT_EQ(E_FAIL, control->DocumentBrowserOperation());
}

// A drawing's own move: the drawing's request, the user interface's classification check first.
TEST_F(PaneOperationsTest, ADrawingMovesThroughItsReorderRequest) {
  Tree drawing = MakeTree(kDrawing);
  CComPtr<BrowserPaneObject> pane = Pane(drawing);
  CComPtr<IDispatch> a = Node(pane, {drawing.top, drawing.a});
  CComPtr<IDispatch> b = Node(pane, {drawing.top, drawing.b});
  CComPtr<IDispatch> c = Node(pane, {drawing.top, drawing.c});
  const std::vector<std::wstring> before = Children(drawing.top);
  struct Row {
    const char* what;
    IDispatch* target;
    IDispatch* first;
    VARIANT_BOOL flag;
    // Run just before the call, to arm a fault or a refusal for that row alone.
    std::function<void()> arm;
    HRESULT hr;
    std::vector<std::wstring> after;  // empty: unchanged
  };
  // C shows no model object, yet the drawing moves it, unlike the pane's own move in a part. A
  // before B is already in place, so that row succeeds without a change. The refusal
  // E_ACCESSDENIED from the user interface comes out as E_FAIL.
  const std::vector<Row> rows = {
      {"before a sibling", a, c, VARIANT_TRUE, nullptr, S_OK, {L"C", L"A", L"B"}},
      {"relative to itself", a, a, VARIANT_TRUE, nullptr, E_INVALIDARG, {}},
      {"nothing to move: S_OK, nothing done", b, a, VARIANT_TRUE, nullptr, S_OK, {}},
      {"no request made", a, c, VARIANT_TRUE, [] { QzControl::FailNext("IFxDrawOpen::MakeReorderRequest", 1, 0); },
       E_OUTOFMEMORY, {}},
      {"the user interface refuses the classification", a, c, VARIANT_TRUE, [this] { ui_.SetResult(53, E_ACCESSDENIED); },
       E_FAIL, {}},
  };
  ui_.Install();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // A result that was set stays set, so a row that armed a refusal would otherwise spoil the
    // ones after it.
    ui_.SetResult(53, S_OK);
    if (row.arm) row.arm();
    EXPECT_EQ(row.hr, pane->Reorder(row.target, row.flag, row.first, Missing()));
    EXPECT_EQ(row.after.empty() ? before : row.after, Children(drawing.top));
    // The rows share one drawing and one expected start order, so a successful move is taken back.
    // Rows that changed nothing must not undo, as they would hit an older transaction.
    if (!row.after.empty()) Undo();
  }
}

TEST_F(PaneOperationsTest, DocumentBrowserOperationAnswersWhatTheServiceAnswers) {
  QzControl::Capture("documents");
  Tree tree = MakeTree(kPart);
  CComPtr<BrowserPaneObject> pane = Pane(tree);
  // Drops what making the pane may have logged, so that the two entries compared below belong to
  // the two calls.
  QzControl::ClearLog("documents");
  EXPECT_EQ(S_OK, pane->DocumentBrowserOperation());
  Stand(tree)->SetBrowserOperationAnswer(E_ABORT);
  EXPECT_EQ(E_ABORT, pane->DocumentBrowserOperation());
  // The call that failed is logged as well: the result comes from the service on both calls and is
  // not decided by the pane beforehand.
  EXPECT_EQ((std::vector<std::string>{"RunBrowserOperation 0", "RunBrowserOperation 0"}),
            QzControl::LogEntries("documents"));
}

// Add folder: where the folder goes (the top node's path, or in parts and drawings the first
// node's parent; after the last child without nodes), what is refused, and that undo takes it away.
TEST_F(PaneOperationsTest, AddFolderByDocumentKindAndNodes) {
  struct Row {
    const char* what;
    int type;
    // The nodes given: none (not given), or paths of the tree, or the document (no node).
    enum { kNone, kEmpty, kB1, kAandB, kNoNode } nodes;
    // Passes a null result pointer. The folder is made before the pointer is checked, so such a
    // row expects E_INVALIDARG together with a changed tree.
    bool nullOut;
    HRESULT hr;
    std::vector<std::wstring> topAfter;  // empty: unchanged
    std::vector<std::wstring> bAfter;    // empty: unchanged
  };
  // The two B1 cases show the difference in placement. In a part or drawing the folder goes below
  // B and takes B1 in, so B has the child F. In an assembly it goes below the top and B1 leaves B,
  // which ends up without children.
  const std::vector<Row> rows = {
      {"part, no nodes: after the last child", kPart, Row::kNone, false, S_OK, {L"A", L"B", L"C", L"F"}, {}},
      {"part, an empty collection: the same", kPart, Row::kEmpty, false, S_OK, {L"A", L"B", L"C", L"F"}, {}},
      {"part, A and B: around them", kPart, Row::kAandB, false, S_OK, {L"F", L"C"}, {}},
      {"part, B1: under its parent", kPart, Row::kB1, false, S_OK, {}, {L"F"}},
      {"part, no node in the collection", kPart, Row::kNoNode, false, E_INVALIDARG, {}, {}},
      {"part, null out: made, then refused", kPart, Row::kNone, true, E_INVALIDARG, {L"A", L"B", L"C", L"F"}, {}},
      {"assembly, no nodes", kAssembly, Row::kNone, false, S_OK, {L"A", L"B", L"C", L"F"}, {}},
      {"assembly, B1: under the top node", kAssembly, Row::kB1, false, S_OK, {L"A", L"B", L"C", L"F"}, {L"(none)"}},
      {"assembly, no node in the collection", kAssembly, Row::kNoNode, false, E_INVALIDARG, {}, {}},
      {"drawing, no nodes: refused", kDrawing, Row::kNone, false, E_FAIL, {}, {}},
      {"drawing, an empty collection: refused", kDrawing, Row::kEmpty, false, E_FAIL, {}, {}},
      {"drawing, B1: under its parent", kDrawing, Row::kB1, false, S_OK, {}, {L"F"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Tree tree = MakeTree(row.type);
    CComPtr<BrowserPaneObject> pane = Pane(tree);
    CComVariant nodes = Missing();
    CComPtr<IDispatch> a = Node(pane, {tree.top, tree.a});
    CComPtr<IDispatch> b = Node(pane, {tree.top, tree.b});
    CComPtr<IDispatch> b1 = Node(pane, {tree.top, tree.b, tree.b1});
    switch (row.nodes) {
      case Row::kNone: break;
      case Row::kEmpty: nodes = Collection({}); break;
      case Row::kB1: nodes = Collection({b1}); break;
      case Row::kAandB: nodes = Collection({a, b}); break;
      // A valid node comes first, so the row shows that one wrong member is enough to refuse the
      // whole collection.
      case Row::kNoNode: nodes = Collection({a, tree.document}); break;
    }
    const std::vector<std::wstring> topBefore = Children(tree.top);
    const std::vector<std::wstring> bBefore = Children(tree.b);
    CComPtr<IDispatch> folder;
    EXPECT_EQ(row.hr, pane->AddBrowserFolder(CComBSTR(L"F"), nodes, row.nullOut ? nullptr : &folder));
    EXPECT_EQ(row.topAfter.empty() ? topBefore : row.topAfter, Children(tree.top));
    std::vector<std::wstring> bAfter = row.bAfter.empty() ? bBefore : row.bAfter;
    // An empty list in the table already means unchanged, so the marker (none) is needed to expect
    // that B has lost its children.
    if (bAfter == std::vector<std::wstring>{L"(none)"}) bAfter.clear();
    EXPECT_EQ(bAfter, Children(tree.b));
    if (row.hr != S_OK) {
      EXPECT_FALSE(folder);
      continue;
    }
    ASSERT_TRUE(folder);
    EXPECT_EQ(L"F", FolderName(folder));
    // Follows the successful call directly. One undo has to remove the folder and also bring the
    // nodes it took in back to their old parents and order.
    Undo();
    EXPECT_EQ(topBefore, Children(tree.top)) << "undo takes the folder away";
    EXPECT_EQ(bBefore, Children(tree.b));
  }
}

// The options of add folder with options.
TEST_F(PaneOperationsTest, AddFolderWithOptions) {
  QzControl::Capture("requests");
  struct Row {
    const char* what;
    int type;
    // A function and not a value, because the options can hold nodes or the document of a tree
    // that is made only when the row runs.
    std::function<CComVariant(const Tree&, BrowserPaneObject*)> options;
    HRESULT hr;
    bool feature;
    std::vector<std::wstring> topAfter;  // empty: unchanged
  };
  // Builds a name-value map and returns it in a variant, as a client passes options. The variant
  // keeps its own reference after the local pointer is gone.
  auto map = [](std::vector<std::pair<const wchar_t*, CComVariant>> values) {
    CComPtr<NameValueMap> options;
    EXPECT_EQ(S_OK, QzUtil::GetNameValueMap(&options));
    for (auto& value : values) EXPECT_EQ(S_OK, options->Add(CComBSTR(value.first), value.second));
    return CComVariant(static_cast<IDispatch*>(options));
  };
  const std::vector<Row> rows = {
      {"no options: a plain folder", kPart, [](const Tree&, BrowserPaneObject*) { return Missing(); }, S_OK, false,
       {L"A", L"B", L"C", L"F"}},
      {"no known key: a plain folder", kPart,
       [&](const Tree&, BrowserPaneObject*) { return map({{L"Other", CComVariant(true)}}); }, S_OK, false,
       {L"A", L"B", L"C", L"F"}},
      {"options that are no map", kPart, [](const Tree& t, BrowserPaneObject*) { return CComVariant(t.document); },
       E_INVALIDARG, false, {}},
      {"BrowserNodes that is no collection", kPart,
       [&](const Tree& t, BrowserPaneObject*) { return map({{L"BrowserNodes", CComVariant(t.document)}}); },
       E_INVALIDARG, false, {}},
      {"BrowserNodes: around them", kPart,
       [&](const Tree& t, BrowserPaneObject* p) {
         return map({{L"BrowserNodes", Collection({Node(p, {t.top, t.a})})}});
       },
       S_OK, false, {L"F", L"B", L"C"}},
      {"a feature folder in an assembly", kAssembly,
       [&](const Tree&, BrowserPaneObject*) { return map({{L"PartFeatureFolder", CComVariant(true)}}); }, E_FAIL,
       false, {}},
      {"a feature folder of a part", kPart,
       [&](const Tree&, BrowserPaneObject*) { return map({{L"PartFeatureFolder", CComVariant(true)}}); }, S_OK, true,
       {L"A", L"B", L"C", L"F"}},
      {"a feature folder around nodes", kPart,
       [&](const Tree& t, BrowserPaneObject* p) {
         // B is given before A on purpose: the order in the collection doesn't matter, and the
         // folder still takes the place of both, leaving F, C.
         return map({{L"PartFeatureFolder", CComVariant(true)},
                     {L"BrowserNodes", Collection({Node(p, {t.top, t.b}), Node(p, {t.top, t.a})})}});
       },
       S_OK, true, {L"F", L"C"}},
      {"a feature folder around a node that shows nothing", kPart,
       [&](const Tree& t, BrowserPaneObject* p) {
         // C has no model object, which a plain folder can do without but a feature folder can't;
         // the call is refused and the tree stays as it was.
         return map({{L"PartFeatureFolder", CComVariant(true)}, {L"BrowserNodes", Collection({Node(p, {t.top, t.c})})}});
       },
       E_INVALIDARG, false, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Tree tree = MakeTree(row.type);
    CComPtr<BrowserPaneObject> pane = Pane(tree);
    // Built before the call and kept in a local, so that the map and the nodes in it stay alive
    // through it.
    const CComVariant options = row.options(tree, pane);
    const std::vector<std::wstring> before = Children(tree.top);
    CComPtr<IDispatch> folder;
    EXPECT_EQ(row.hr, pane->AddBrowserFolderWithOptions(CComBSTR(L"F"), options, &folder));
    EXPECT_EQ(row.topAfter.empty() ? before : row.topAfter, Children(tree.top));
    if (row.hr != S_OK) continue;
    CComQIPtr<BrowserFolder> made(folder);
    ASSERT_TRUE(made);
    VARIANT_BOOL feature = VARIANT_FALSE;
    // The name and position are alike for both kinds of folder; this property is what tells a
    // feature folder from a plain one.
    EXPECT_EQ(S_OK, made->get_IsPartFeatureFolder(&feature));
    EXPECT_EQ(row.feature ? VARIANT_TRUE : VARIANT_FALSE, feature);
    EXPECT_EQ(L"F", FolderName(folder));
  }
  // The feature folder without nodes is made in the flat pattern's representation while the part
  // shows its flat pattern.
  QzControl::ClearLog("requests");
  for (bool flat : {false, true}) {
    Tree tree = MakeTree(kPart);
    // Set before the folder is made, since the request takes its representation from this state:
    // rep=0 for the folded part, rep=1 while the flat pattern is active.
    IFxFlatPatternUtil::Get()->SetFlatPatternActive(tree.scene, flat);
    CComPtr<IDispatch> folder;
    EXPECT_EQ(S_OK, Pane(tree)->AddBrowserFolderWithOptions(CComBSTR(L"Flat"), map({{L"PartFeatureFolder", CComVariant(true)}}),
                                                           &folder));
    // The state is kept outside the tree, in the utility reached through Get, so it is put back
    // before the next tree is made.
    IFxFlatPatternUtil::Get()->SetFlatPatternActive(tree.scene, false);
  }
  EXPECT_EQ((std::vector<std::string>{"PMxCreateUserFolderRequest Flat rep=0", "PMxCreateUserFolderRequest Flat rep=1"}),
            QzControl::LogEntries("requests"));
}

// A folder's Add and Place in a part (no reorder handler) go through the pane's Reorder.
TEST_F(PaneOperationsTest, FolderMembersWithoutAReorderHandlerGoThroughReorder) {
  QzControl::Capture("documents");
  Tree tree = MakeTree(kPart);
  // The pane's own move refuses a target without a model object, and C is the target of the Place
  // below.
  tree.c->SetModelRef(RSeFatTransactedRefBase(tree.model->AddObject(RDxObjectKind::Node, L"C")));
  CComPtr<BrowserPaneObject> pane = Pane(tree);
  CComPtr<IDispatch> made;
  // With the folder around B the top now holds A, F, C.
  ASSERT_EQ(S_OK, pane->AddBrowserFolder(CComBSTR(L"F"), Collection({Node(pane, {tree.top, tree.b})}), &made));
  CComQIPtr<BrowserFolder> folder(made);
  ASSERT_TRUE(folder);
  CComQIPtr<BrowserNode> a(Node(pane, {tree.top, tree.a}));
  CComPtr<IDispatch> c = Node(pane, {tree.top, tree.c});
  QzControl::ClearLog("documents");
  // Puts A before C. From A, F, C this gives F, A, C, so A passes the folder without entering it.
  EXPECT_EQ(S_OK, folder->Place(a, CComVariant(c), VARIANT_TRUE));
  EXPECT_EQ((std::vector<std::wstring>{L"F", L"A", L"C"}), Children(tree.top));
  const std::vector<std::string> log = QzControl::LogEntries("documents");
  // Two entries in a fixed order: the document is asked first, and as a part it leaves the move to
  // the pane. In the second, C is the target, 0 is the inverted before flag, and A is both first
  // and last.
  ASSERT_EQ(2u, log.size());
  EXPECT_EQ(0u, log[0].rfind("ReorderNodes", 0)) << log[0];
  EXPECT_EQ("MovePartNodes C 0 A A", log[1]);
}

// The operations by name, as scripts reach them.
TEST_F(PaneOperationsTest, OperationsLateBoundByName) {
  Tree tree = MakeTree(kPart);
  tree.c->SetModelRef(RSeFatTransactedRefBase(tree.model->AddObject(RDxObjectKind::Node, L"C")));
  CComPtr<BrowserPaneObject> pane = Pane(tree);
  CComVariant folder;
  // Only the name is passed. The omitted nodes argument must act like Missing() in the direct
  // calls, so the folder goes after the last child.
  ASSERT_EQ(S_OK, ByName(pane, L"AddBrowserFolder", DISPATCH_METHOD, {CComVariant(L"ByName")}, &folder));
  EXPECT_EQ(L"ByName", FolderName(folder.pdispVal));
  CComPtr<NameValueMap> options;
  ASSERT_EQ(S_OK, QzUtil::GetNameValueMap(&options));
  ASSERT_EQ(S_OK, options->Add(CComBSTR(L"PartFeatureFolder"), CComVariant(true)));
  CComVariant feature;
  // The arguments are listed in the order in which the method declares them, here the name and
  // then the options.
  ASSERT_EQ(S_OK, ByName(pane, L"AddBrowserFolderWithOptions", DISPATCH_METHOD,
                         {CComVariant(L"Feature"), CComVariant(static_cast<IDispatch*>(options))}, &feature));
  EXPECT_EQ(L"Feature", FolderName(feature.pdispVal));
  CComVariant node;
  ASSERT_EQ(S_OK, ByName(pane, L"GetBrowserNodeFromObject", DISPATCH_METHOD,
                         {CComVariant(TestModelObject::Make(FBxPathedObject(), {}, tree.b1Object))}, &node));
  EXPECT_EQ(tree.top->Name() + L":B:B1", FullPath(node.pdispVal));
  CComPtr<IDispatch> a = Node(pane, {tree.top, tree.a});
  CComPtr<IDispatch> c = Node(pane, {tree.top, tree.c});
  // Target C, not before, first node A, last node omitted: A alone moves behind C. From A, B, C,
  // ByName, Feature this gives B, C, A, ByName, Feature.
  ASSERT_EQ(S_OK, ByName(pane, L"Reorder", DISPATCH_METHOD, {CComVariant(c), CComVariant(false), CComVariant(a)}));
  EXPECT_EQ((std::vector<std::wstring>{L"B", L"C", L"A", L"ByName", L"Feature"}), Children(tree.top));
  EXPECT_EQ(S_OK, ByName(pane, L"DocumentBrowserOperation", DISPATCH_METHOD, {}));
}

// A folder object gives its own node.
TEST_F(PaneOperationsTest, NodeOfAFolderIsItsOwnNode) {
  Tree tree = MakeTree(kPart);
  CComPtr<BrowserPaneObject> pane = Pane(tree);
  CComPtr<IDispatch> folder;
  ASSERT_EQ(S_OK, pane->AddBrowserFolder(CComBSTR(L"Folder"), Missing(), &folder));
  CComPtr<IDispatch> node;
  // The folder is passed as the object to look up; no model object is involved, since the folder
  // was made without nodes.
  ASSERT_EQ(S_OK, pane->GetBrowserNodeFromObject(folder, &node));
  EXPECT_EQ(tree.top->Name() + L":Folder", FullPath(node));
  CComQIPtr<BrowserFolder> asFolder(folder);
  CComPtr<BrowserNode> own;
  ASSERT_EQ(S_OK, asFolder->get_BrowserNode(&own));
  // Compares COM identity through IUnknown. The two pointers have different interface types, so
  // comparing them directly would prove nothing.
  EXPECT_TRUE(own.IsEqualObject(node));
}

}  // namespace

// Browser nodes: one object per path of a pane while held, their validity, names, visibility,
// adjustor precedence, native objects, child nodes and the screen's side, headless and with a
// recording user interface.
#include <gtest/gtest.h>

#include <atlcomcli.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "brxdocmanager.h"
#include "fbxmodel.h"
#include "fbxpathedobject.h"
#include "fwxscenedoc.h"
#include "pmxpartdoc.h"
#include "qzapidocument.h"
#include "qzbrowsernode.h"
#include "qzbrowserpane.h"
#include "qzbrowserpanes.h"
#include "qzcontrol.h"
#include "qzformat.h"
#include "qzpartrepid.h"
#include "qztest_byname.h"
#include "qztest_modelobject.h"
#include "qztest_peritems.h"
#include "qztest_uipvtfactory.h"
#include "qztext.h"
#include "rsedatabase.h"
#include "ucxbrowserentries.h"
#include "ufrxrep.h"
#include "xliveobjects.h"

namespace {

using ATL::CComBSTR;
using ATL::CComPtr;
using ATL::CComQIPtr;
using ATL::CComVariant;
using QzTest::RecordingUIPvtFactory;

// Model (built in) over Part1: Origin (with its addition), the client Note (NoteChild and Shared
// below it), two entries named Twin (the first with Shared too) and the client Leaf. Notes (made
// through the API) over the client Top with Note and Leaf again.
const char* const kTree = R"json({
  "entries": [
    {"id": 1, "kind": "entry", "name": "Part1", "children": [2, 3, 9, 10, 8]},
    {"id": 2, "kind": "entry", "name": "Origin", "addition": " (Locked)"},
    {"id": 3, "kind": "client", "name": "Note", "identifier": "AddIn:3", "typeName": "T", "children": [5, 11]},
    {"id": 4, "kind": "client", "name": "Top", "identifier": "AddIn:1", "typeName": "T", "children": [3, 8]},
    {"id": 5, "kind": "client", "name": "NoteChild", "identifier": "AddIn:5", "typeName": "T"},
    {"id": 8, "kind": "client", "name": "Leaf", "identifier": "AddIn:8", "typeName": "T"},
    {"id": 9, "kind": "entry", "name": "Twin", "children": [11]},
    {"id": 10, "kind": "entry", "name": "Twin"},
    {"id": 11, "kind": "client", "name": "Shared", "identifier": "AddIn:11", "typeName": "T"}],
  "arrangements": [
    {"internalName": "Model", "visibleName": "Model", "top": 1},
    {"internalName": "Notes", "visibleName": "My notes", "top": 4, "apiMade": true}],
  "default": 0})json";

// A null BSTR reads as empty text, so a comparison with L"" cannot tell a null answer from an
// empty one. The length comes from the BSTR's own prefix, not from a search for a terminator.
std::wstring Text(BSTR text) { return text ? std::wstring(text, SysStringLen(text)) : std::wstring(); }

// Counts node objects rather than references, and over the whole process. A test that expects 0 or
// 1 must first let go of its earlier nodes; a node held by a temporary counts until the end of its
// full expression.
size_t LiveNodes() { return QzLiveObjects<CQzBrowserNode>::All().size(); }

// A running counter shared by the whole process, so a test compares it with a value it read
// earlier and not with a fixed number.
int64_t LiveApiObjects() { return QzControl::Counter("api.objects").load(); }

// COM promises a stable pointer only for IUnknown, so both sides are asked for it before the
// comparison; two other interface pointers of one object may differ. Two nulls count as different,
// so a true result also proves that both objects exist.
bool SameObject(IUnknown* a, IUnknown* b) {
  CComPtr<IUnknown> first, second;
  if (a) a->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&first));
  if (b) b->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&second));
  return first && first == second;
}

// Each test gets a part document, an API document over it and the tree of kTree, without a user
// interface until it installs ui_. The helpers name nodes by their entries, and a helper that
// fails records the failure and usually hands back null, so the test goes on to its next line.
class BrowserNodesTest : public QzPerItemsTest::PerItemsFixture {
 public:
  // A part over a representation of its own (so it has a sub type), with the tree above.
  void SetUp() override {
    PerItemsFixture::SetUp();
    // Create hands over one reference, which is dropped once the part document has been built over
    // the representation. Tests reach the representation later through Scene()->GetUFRxRep().
    UFRxRep* rep = UFRxRep::Create(1);
    scene_ = std::make_unique<PMxPartDoc>(rep);
    rep->Release();
    ASSERT_EQ(S_OK, CQzApiDocument::Create(scene_.get(), &doc_));
    ASSERT_EQ(S_OK, Manager()->Load(kTree));
  }
  // Undoes SetUp in reverse. The API document was made over the raw pointer scene_.get(), so doc_
  // goes before scene_. Faults are reset because a test may arm far more failures than it uses up,
  // and the rest would hit the next test. Some tests call TearDown and SetUp themselves to get a
  // fresh tree, so the pair must work repeatedly.
  void TearDown() override {
    ui_.Uninstall();
    doc_.Release();
    scene_.reset();
    QzControl::ResetFaults();
    PerItemsFixture::TearDown();
  }

  // A borrowed pointer: the fixture keeps the reference. It is null after ReleaseDocuments, and
  // Panes() must not be used from then on.
  Document* Doc() const { return doc_; }
  FWxSceneDoc* Scene() const { return scene_.get(); }
  // Drops the fixture's API reference alone; the part document in scene_ stays alive until
  // TearDown.
  void ReleaseDocuments() { doc_.Release(); }

  BRxDocManager* Manager() { return Scene()->GetBRxDocManager(); }
  // Counts from 0, while Pane() counts from 1: Arrangement(0) and Pane(1) are both Model,
  // Arrangement(1) and Pane(2) both Notes.
  BRxArrangement* Arrangement(size_t index) { return Manager()->Arrangements()[index]; }
  CComPtr<BrowserPanes> Panes() {
    CComPtr<BrowserPanes> panes;
    EXPECT_EQ(S_OK, Doc()->get_BrowserPanes(&panes));
    return panes;
  }
  CQzBrowserPanes* Collection() { return CQzBrowserPanes::FromUnknown(Panes()); }
  CComPtr<BrowserPaneObject> Pane(LONG index) {
    CComPtr<BrowserPaneObject> pane;
    EXPECT_EQ(S_OK, Panes()->get_Item(CComVariant(index), &pane));
    return pane;
  }
  // The short circuit lets skip count down on matching names alone. Entry(L"Twin", 1) meets the
  // first Twin with skip 1, which fails the test and leaves 0, and returns the second one. Null
  // when too few entries have the name.
  BRxEntry* Entry(const std::wstring& name, size_t skip = 0) {
    for (BRxEntry* entry : Manager()->Entries())
      if (entry->Name() == name && skip-- == 0) return entry;
    return nullptr;
  }
  // The node of a path of an arrangement (0 Model, 1 Notes), by entries.
  CComPtr<BrowserNode> Node(size_t arrangement, std::vector<BRxEntry*> entries) {
    // The path starts with the arrangement's top entry and ends with the entry of the node itself.
    // Every call asks the collection anew, so two calls return one object as long as the first
    // result is still held.
    CComPtr<BrowserNode> node;
    EXPECT_EQ(S_OK, Collection()->GetBrowserNodeForPath(BRxAbsPath(Arrangement(arrangement), std::move(entries)),
                                                        IID_BrowserNode, reinterpret_cast<void**>(&node)));
    return node;
  }
  CComPtr<BrowserNode> Top() { return Node(0, {Entry(L"Part1")}); }
  // Three levels down in Model, so that tests can change the parent Note and watch the effect on a
  // node below it.
  CComPtr<BrowserNode> Deep() { return Node(0, {Entry(L"Part1"), Entry(L"Note"), Entry(L"NoteChild")}); }
  // Looks up by client and number, the two halves of an identifier in kTree: Client(L"AddIn", 8)
  // finds "AddIn:8", the entry Leaf. The result is null if the object found has no client
  // definition interface.
  CComPtr<ClientBrowserNodeDefinitionObject> Client(const wchar_t* clientId, LONG id) {
    CComPtr<IDispatch> found;
    EXPECT_EQ(S_OK, Panes()->FindClientNodeDefinition(CComBSTR(clientId), id, &found));
    CComQIPtr<ClientBrowserNodeDefinitionObject> client(found);
    return client;
  }
  // A new client definition of the add-in "AddIn", over a resource of its own id.
  CComPtr<ClientBrowserNodeDefinitionObject> NewClient(const wchar_t* label, LONG id) {
    // The resource has to exist before the definition that refers to it. The same id serves for
    // both, so callers pass numbers that kTree does not use, such as 40 or 60.
    CComPtr<IDispatch> resources;
    EXPECT_EQ(S_OK, Panes()->get_ClientNodeResources(&resources));
    CComQIPtr<ClientNodeResources> typed(resources);
    CComPtr<ClientNodeResource> resource;
    if (typed) EXPECT_EQ(S_OK, typed->Add(CComBSTR(L"AddIn"), id, nullptr, &resource));
    CComPtr<IDispatch> made;
    EXPECT_EQ(S_OK, Panes()->CreateClientNodeDefinition(CComBSTR(label), id, resource, CComVariant(), CComVariant(),
                                                        CComVariant(), CComVariant(), &made));
    CComQIPtr<ClientBrowserNodeDefinitionObject> client(made);
    return client;
  }
  // Lets the free function PathOfItem, which has no fixture object at hand, read a path.
  static std::wstring FullPathOf(BrowserNode* node) { return FullPath(node); }
  // The getter hands over a BSTR that the local CComBSTR frees. A failing getter records a test
  // failure here and gives empty text, so a test that expects an error calls get_FullPath
  // directly.
  static std::wstring FullPath(BrowserNode* node) {
    CComBSTR path;
    EXPECT_EQ(S_OK, node->get_FullPath(&path));
    return Text(path);
  }
  // Steps from the interface to the implementing class, for the marks that the Document interface
  // does not offer. The pointer is borrowed from doc_.
  CQzApiDocument* Api() { return dynamic_cast<CQzApiDocument*>(XUnknown::FromInterface(Doc())); }

  // Not installed by SetUp, so a test is headless until it calls Install; TearDown uninstalls it
  // in either case.
  RecordingUIPvtFactory ui_;
  // Declared before doc_, so that even plain member destruction, which runs backwards, releases
  // the API document before the part document it was made over.
  std::unique_ptr<PMxPartDoc> scene_;
  CComPtr<Document> doc_;
};

TEST_F(BrowserNodesTest, OneNodePerPathWhileHeldAndANodeAloneKeepsItsPaneCollectionAndDocument) {
  // Read while the fixture still holds its document, so the count at the end can fall below it
  // once the last API reference is gone.
  const int64_t before = LiveApiObjects();
  CComPtr<IDispatch> topDispatch;
  ASSERT_EQ(S_OK, Pane(1)->get_TopNode(&topDispatch));
  CComPtr<BrowserNode> top = Top();
  EXPECT_TRUE(SameObject(topDispatch, top)) << "the pane's TopNode and the collection's path are one node";
  // From here on the variable top is the one holder of the node, which the rest of the test
  // depends on.
  topDispatch.Release();
  EXPECT_EQ(1u, LiveNodes());

  // Only the node left: the pane, the collection and the document stay while it is held.
  ReleaseDocuments();
  CComPtr<IDispatch> pane;
  ASSERT_EQ(S_OK, top->get_Parent(&pane));
  CComQIPtr<BrowserPaneObject> typed(pane);
  ASSERT_TRUE(typed);
  CComPtr<IDispatch> document;
  EXPECT_EQ(S_OK, typed->get_Parent(&document)) << "the document is still there";
  CComBSTR name;
  EXPECT_EQ(S_OK, typed->get_Name(&name));
  EXPECT_EQ(L"Model", Text(name));
  // Document, pane and node are let go step by step, with the path read in between: the node has
  // to answer when no caller holds its pane or document any longer.
  document.Release();
  typed.Release();
  pane.Release();
  EXPECT_EQ(L"Part1", FullPath(top));
  top.Release();
  EXPECT_EQ(0u, LiveNodes());
  // The part document in scene_ is still alive here, so the drop comes from API objects alone.
  EXPECT_LT(LiveApiObjects(), before) << "releasing the node released pane, collection and document";
}

TEST_F(BrowserNodesTest, TheSamePathGivesTheSameObjectWhileHeldAndANewOneAfter) {
  CComPtr<BrowserNode> first = Deep();
  CComPtr<BrowserNode> second = Deep();
  // Both are pointers to the same interface, so comparing them directly is enough here.
  EXPECT_EQ(first.p, second.p);
  EXPECT_EQ(1u, LiveNodes());
  second.Release();
  // The count falls to 0 with the last outside reference, which shows that the pane's cache does
  // not keep a node alive by itself.
  first.Release();
  EXPECT_EQ(0u, LiveNodes());
  // Checked by the count and not by comparing with the old address, since a new object may be
  // placed where the released one was.
  CComPtr<BrowserNode> again = Deep();
  EXPECT_EQ(1u, LiveNodes()) << "made anew";
  // A path through another arrangement is another node of the same entry.
  CComPtr<BrowserNode> other = Node(1, {Entry(L"Top"), Entry(L"Note")});
  EXPECT_NE(static_cast<IUnknown*>(again), static_cast<IUnknown*>(other));
}

TEST_F(BrowserNodesTest, PaneCacheRefusesBadRequestsAndLeavesNothingBehind) {
  CComPtr<BrowserPaneObject> pane = Pane(1);
  // The implementing object is borrowed from pane, which must outlive it. Its method takes the
  // path as entry references without an arrangement, because the pane already stands for one.
  CQzBrowserPane* object = CQzBrowserPane::FromUnknown(pane);
  void* out = nullptr;
  EXPECT_EQ(E_INVALIDARG, object->GetOrCreateBrowserNode({}, IID_BrowserNode, &out));
  EXPECT_EQ(E_INVALIDARG, object->GetOrCreateBrowserNode({Entry(L"Part1")->SelfRef()}, IID_BrowserNode, nullptr));
  // The path is good and only the interface is wrong, so this request gets further than the two
  // before it. Whatever was built for it must be gone again, as the out pointer and the live count
  // show.
  EXPECT_EQ(E_NOINTERFACE, object->GetOrCreateBrowserNode({Entry(L"Part1")->SelfRef()}, IID_BrowserPanes, &out));
  EXPECT_EQ(nullptr, out);
  EXPECT_EQ(0u, LiveNodes()) << "a refused interface leaves no node in the cache";
  CComPtr<IDispatch> node;
  EXPECT_EQ(E_INVALIDARG, pane->get_TopNode(nullptr));
  EXPECT_EQ(S_OK, pane->get_TopNode(&node));
}

TEST_F(BrowserNodesTest, ParentTypeAndDefinition) {
  CComPtr<BrowserNode> deep = Deep();
  CComPtr<IDispatch> parent;
  ASSERT_EQ(S_OK, deep->get_Parent(&parent));
  // The node in the comparison is asked for while parent is still held, so the cache has to hand
  // out the very object that get_Parent returned.
  EXPECT_TRUE(SameObject(parent, Node(0, {Entry(L"Part1"), Entry(L"Note")})));
  CComPtr<IDispatch> pane;
  // A path of one entry has no parent node to give, so the answer changes from a node to the pane.
  ASSERT_EQ(S_OK, Top()->get_Parent(&pane));
  EXPECT_TRUE(SameObject(pane, Pane(1))) << "the top node's parent is its pane";
  ObjectTypeEnum type{};
  EXPECT_EQ(S_OK, deep->get_Type(&type));
  EXPECT_EQ(0x0300CE00, static_cast<LONG>(type));
  EXPECT_EQ(E_INVALIDARG, deep->get_Type(nullptr));

  CComPtr<BrowserNodeDefinition> client, native;
  ASSERT_EQ(S_OK, deep->get_BrowserNodeDefinition(&client));
  // The temporary smart pointer asks for the interface and is null without it, so this tests the
  // kind of definition: client for NoteChild here, native for Origin below.
  EXPECT_TRUE(CComQIPtr<ClientBrowserNodeDefinitionObject>(client));
  ASSERT_EQ(S_OK, Node(0, {Entry(L"Part1"), Entry(L"Origin")})->get_BrowserNodeDefinition(&native));
  EXPECT_TRUE(CComQIPtr<NativeBrowserNodeDefinitionObject>(native));
  CComPtr<BrowserNodeDefinition> again;
  // The same entry NoteChild, reached through Notes by another path and so through another node;
  // the definition belongs to the entry and not to the node.
  ASSERT_EQ(S_OK, Node(1, {Entry(L"Top"), Entry(L"Note"), Entry(L"NoteChild")})->get_BrowserNodeDefinition(&again));
  EXPECT_TRUE(SameObject(client, again)) << "one definition for the entry, whichever pane shows it";
  EXPECT_EQ(E_INVALIDARG, deep->get_BrowserNodeDefinition(nullptr));
}

TEST_F(BrowserNodesTest, FullPathJoinsTheNamesWithTheirAdditions) {
  EXPECT_EQ(L"Part1:Note:NoteChild", FullPath(Deep()));
  // Origin carries the addition " (Locked)" with its own leading blank, so the path adds nothing
  // but the colon: "Part1" + ":" + "Origin" + " (Locked)".
  EXPECT_EQ(L"Part1:Origin (Locked)", FullPath(Node(0, {Entry(L"Part1"), Entry(L"Origin")})));
  EXPECT_EQ(L"Part1", FullPath(Top()));
  EXPECT_EQ(L"Top:Note:NoteChild", FullPath(Node(1, {Entry(L"Top"), Entry(L"Note"), Entry(L"NoteChild")})));
  EXPECT_EQ(E_INVALIDARG, Top()->get_FullPath(nullptr));
}

// The nodes are fetched before anything is hidden, and the same objects then give new answers, so
// visibility is worked out from the path at each read and not stored in the node.
TEST_F(BrowserNodesTest, VisibilityFollowsAncestorsAndStaysInItsPane) {
  CComPtr<BrowserNode> note = Node(0, {Entry(L"Part1"), Entry(L"Note")});
  CComPtr<BrowserNode> deep = Deep();
  CComPtr<BrowserNode> otherPane = Node(1, {Entry(L"Top"), Entry(L"Note")});
  VARIANT_BOOL visible = VARIANT_FALSE;
  EXPECT_EQ(S_OK, deep->get_Visible(&visible));
  EXPECT_EQ(VARIANT_TRUE, visible);
  EXPECT_EQ(E_FAIL, Top()->put_Visible(VARIANT_FALSE)) << "the top node";

  // A baseline, since making the fixture may already have updated the views; the put must add
  // exactly one update and mark the arrangement for a full rebuild.
  const int redraws = Scene()->UpdateViewsCount();
  EXPECT_FALSE(Arrangement(0)->IsFullRebuild());
  ASSERT_EQ(S_OK, note->put_Visible(VARIANT_FALSE));
  EXPECT_TRUE(Arrangement(0)->IsFullRebuild());
  EXPECT_EQ(redraws + 1, Scene()->UpdateViewsCount());
  EXPECT_EQ(S_OK, note->get_Visible(&visible));
  EXPECT_EQ(VARIANT_FALSE, visible);
  // Set to the opposite of the expected answer, so that a getter that returns S_OK without writing
  // would be noticed.
  visible = VARIANT_TRUE;
  EXPECT_EQ(S_OK, deep->get_Visible(&visible));
  EXPECT_EQ(VARIANT_FALSE, visible) << "a hidden ancestor hides the node, whatever its own entry says";
  EXPECT_EQ(S_OK, otherPane->get_Visible(&visible));
  EXPECT_EQ(VARIANT_TRUE, visible) << "the other pane's node of the same entry";
  // An empty context asks the entry itself, apart from any pane. It is still visible, so hiding
  // Note wrote nothing to its child.
  EXPECT_TRUE(Entry(L"NoteChild")->GetVisibility(BRxContext())) << "the child's own entry is untouched";

  // Showing Note again is enough to bring the node below back, because the child never had a value
  // of its own to undo.
  ASSERT_EQ(S_OK, note->put_Visible(VARIANT_TRUE));
  EXPECT_EQ(S_OK, deep->get_Visible(&visible));
  EXPECT_EQ(VARIANT_TRUE, visible);
  EXPECT_EQ(E_INVALIDARG, deep->get_Visible(nullptr));
}

TEST_F(BrowserNodesTest, AdjustorPrecedenceSetsTheNodeAndItsSubtreeInThisPaneOnly) {
  CComPtr<BrowserNode> note = Node(0, {Entry(L"Part1"), Entry(L"Note")});
  CComPtr<BrowserNode> shared = Node(0, {Entry(L"Part1"), Entry(L"Note"), Entry(L"Shared")});
  CComPtr<BrowserNode> otherPane = Node(1, {Entry(L"Top"), Entry(L"Note")});
  VARIANT_BOOL on = VARIANT_TRUE;
  EXPECT_EQ(S_OK, note->get_AdjustorPrecedenceOverride(&on));
  EXPECT_EQ(VARIANT_FALSE, on);
  // One put on Note must reach its whole subtree. The node shared was fetched before it and deep
  // is fetched after it, so the loop covers nodes that existed at the time and nodes made later.
  ASSERT_EQ(S_OK, note->put_AdjustorPrecedenceOverride(VARIANT_TRUE));
  CComPtr<BrowserNode> deep = Deep();
  for (BrowserNode* node : {note.p, deep.p, shared.p}) {
    EXPECT_EQ(S_OK, node->get_AdjustorPrecedenceOverride(&on));
    EXPECT_EQ(VARIANT_TRUE, on) << FullPath(node);
  }
  EXPECT_EQ(S_OK, otherPane->get_AdjustorPrecedenceOverride(&on));
  EXPECT_EQ(VARIANT_FALSE, on) << "another pane's context";
  // Other bits of the mask are kept.
  BRxAbsPath context(Arrangement(0), {Entry(L"Part1")});
  // The context is the path above the entry, here Part1 in Model, under which the node's put
  // stored its value. Bit 1 is added to that mask by hand; when the override is cleared the mask
  // reads exactly 1, so the put removes its own bit and keeps this one.
  Entry(L"Note")->SetAdjustorPrecedence(BRxContext(context), Entry(L"Note")->GetAdjustorPrecedence(BRxContext(context)) | 1);
  ASSERT_EQ(S_OK, note->put_AdjustorPrecedenceOverride(VARIANT_FALSE));
  EXPECT_EQ(1, Entry(L"Note")->GetAdjustorPrecedence(BRxContext(context)));
  EXPECT_EQ(S_OK, shared->get_AdjustorPrecedenceOverride(&on));
  EXPECT_EQ(VARIANT_FALSE, on);
  EXPECT_EQ(E_INVALIDARG, note->get_AdjustorPrecedenceOverride(nullptr));
}

// An entry that is one pane's top and a child in another: the top node's put leaves the other
// pane's own value.
TEST_F(BrowserNodesTest, AdjustorPrecedenceOfATopNodeKeepsTheEntrysValueInAnotherPane) {
  // Leaf now has two places: top of Notes, with nothing above it, and child of Part1 in Model. The
  // two puts therefore concern one entry under two contexts.
  Arrangement(1)->SetTop(Entry(L"Leaf"));
  CComPtr<BrowserNode> below = Node(0, {Entry(L"Part1"), Entry(L"Leaf")});
  CComPtr<BrowserNode> top = Node(1, {Entry(L"Leaf")});
  // The order matters: the Model value is written first, so a put through the top node that
  // cleared the entry everywhere would show up in the last check.
  ASSERT_EQ(S_OK, below->put_AdjustorPrecedenceOverride(VARIANT_TRUE));
  ASSERT_EQ(S_OK, top->put_AdjustorPrecedenceOverride(VARIANT_FALSE));
  VARIANT_BOOL on = VARIANT_TRUE;
  EXPECT_EQ(S_OK, top->get_AdjustorPrecedenceOverride(&on));
  EXPECT_EQ(VARIANT_FALSE, on);
  EXPECT_EQ(S_OK, below->get_AdjustorPrecedenceOverride(&on));
  EXPECT_EQ(VARIANT_TRUE, on) << "the Model pane's value of the entry";
}

// Delete takes the entry out of its parent and the node out of its pane: afterwards only
// Application and Type answer, and the pane the node held is let go.
TEST_F(BrowserNodesTest, DeleteRefusesTheTopAndBuiltInPanesAndLeavesOnlyApplicationAndType) {
  EXPECT_EQ(E_FAIL, Top()->Delete()) << "the top node";
  ui_.Install();
  // The pane is registered with its last field true, which the screen test further down leaves
  // out; Delete on one of its nodes must then be refused although the node is not a top.
  ui_.AddTreePane({0x71, Arrangement(0), L"Model", L"Model", L"", true});
  EXPECT_EQ(E_FAIL, Deep()->Delete()) << "a node of a built-in pane";
  // Back to headless, so that the rest runs on a node of Notes with no screen pane involved.
  ui_.Uninstall();

  CComPtr<BrowserNode> node = Node(1, {Entry(L"Top"), Entry(L"Leaf")});
  CComPtr<BrowserPaneObject> notes = Pane(2);
  // Reads the reference count, as Release returns the number left after the extra AddRef is taken
  // back.
  auto refs = [](IUnknown* object) {
    object->AddRef();
    return object->Release();
  };
  // Read while the node still holds its pane, so letting the pane go must show as exactly one
  // reference less.
  const ULONG paneRefs = refs(notes);
  ASSERT_EQ(S_OK, node->Delete());
  EXPECT_EQ(paneRefs - 1, refs(notes)) << "the node let its pane go";
  EXPECT_FALSE(Entry(L"Top")->AlreadyChild(Entry(L"Leaf")));
  // Leaf is a child of both Part1 and Top; the deleted node's path went through Top, so that link
  // alone is cut and the entry itself lives on.
  EXPECT_TRUE(Entry(L"Part1")->AlreadyChild(Entry(L"Leaf"))) << "only this parent lost it";
  EXPECT_EQ(nullptr, CQzBrowserNode::FromUnknown(node)->Pane());

  CComPtr<IDispatch> application, paneApplication;
  // Compares the two results instead of fixing a value: whatever the pane answers for the
  // application, the deleted node has to answer too.
  EXPECT_EQ(Pane(1)->get_Application(&paneApplication), node->get_Application(&application))
      << "the shared getter, deleted or not";
  ObjectTypeEnum type{};
  EXPECT_EQ(S_OK, node->get_Type(&type));
  CComPtr<IDispatch> parent;
  EXPECT_EQ(E_FAIL, node->get_Parent(&parent));
  CComPtr<BrowserNodeDefinition> definition;
  EXPECT_EQ(E_FAIL, node->get_BrowserNodeDefinition(&definition));
  CComPtr<BrowserNodesEnumerator> children;
  EXPECT_EQ(E_FAIL, node->get_BrowserNodes(&children));
  CComBSTR path;
  EXPECT_EQ(E_FAIL, node->get_FullPath(&path));
  VARIANT_BOOL flag = VARIANT_FALSE;
  EXPECT_EQ(E_FAIL, node->get_Visible(&flag));
  EXPECT_EQ(E_FAIL, node->Delete());
  CComPtr<BrowserNode> child;
  // AddChild reports the lost pane as a bad argument, unlike the getters above, which answer
  // E_FAIL.
  EXPECT_EQ(E_INVALIDARG, node->AddChild(Client(L"AddIn", 8), &child)) << "without a pane";
  // Asked for while the deleted node is still held, so the cache must have forgotten that one. The
  // path is accepted although Leaf is no longer a child of Top.
  CComPtr<BrowserNode> again = Node(1, {Entry(L"Top"), Entry(L"Leaf")});
  EXPECT_NE(static_cast<IUnknown*>(node), static_cast<IUnknown*>(again)) << "a new request makes a new node";
  again.Release();
  node.Release();
  EXPECT_EQ(0u, LiveNodes());
}

// The screen's side: headless E_FAIL; on the screen without a handle nothing is done; with one the
// user interface is asked about the node's path.
TEST_F(BrowserNodesTest, ScreenOperationsGoToTheUserInterfaceWithThePath) {
  CComPtr<BrowserNode> deep = Deep();
  // Brings the methods to one signature so that the same table can run in three situations.
  // Methods without an answer ignore the second parameter.
  struct Row {
    const char* name;
    std::function<HRESULT(BrowserNode*, VARIANT_BOOL*)> call;
    int position;
    const char* tail;  // what follows the path in the record
  };
  // The position is the number under which the recorder files each call. Expanded put is the one
  // row with more arguments after the path.
  const std::vector<Row> rows = {
      {"DoSelect", [](BrowserNode* n, VARIANT_BOOL*) { return n->DoSelect(); }, 98, ""},
      {"Expanded get", [](BrowserNode* n, VARIANT_BOOL* v) { return n->get_Expanded(v); }, 99, ""},
      {"Expanded put", [](BrowserNode* n, VARIANT_BOOL*) { return n->put_Expanded(VARIANT_TRUE); }, 100,
       ", true, true"},
      {"EnsureVisible", [](BrowserNode* n, VARIANT_BOOL*) { return n->EnsureVisible(); }, 96, ""},
      {"DoPreselect", [](BrowserNode* n, VARIANT_BOOL*) { return n->DoPreselect(); }, 97, ""},
      {"Selected", [](BrowserNode* n, VARIANT_BOOL* v) { return n->get_Selected(v); }, 101, ""},
      {"DoHighlight", [](BrowserNode* n, VARIANT_BOOL*) { return n->DoHighlight(); }, 108, ""},
  };
  for (const Row& row : rows) {
    VARIANT_BOOL answer = VARIANT_TRUE;
    EXPECT_EQ(E_FAIL, row.call(deep, &answer)) << row.name << " headless";
  }
  ui_.Install();
  for (const Row& row : rows) {
    VARIANT_BOOL answer = VARIANT_TRUE;
    // Remembers where this row's records begin. The node may make other calls, for instance to
    // look for its pane, but none with the operation's own position.
    const size_t calls = ui_.Calls().size();
    EXPECT_EQ(S_OK, row.call(deep, &answer)) << row.name << " without a handle";
    // The answer started as true, so false proves that the getter wrote it. Nothing can be
    // expanded or selected in a pane that is not on the screen.
    if (row.position == 99 || row.position == 101) EXPECT_EQ(VARIANT_FALSE, answer) << row.name;
    for (size_t at = calls; at < ui_.Calls().size(); ++at) EXPECT_NE(row.position, ui_.Calls()[at].position);
  }
  // Ties the handle 0x71 to Model's arrangement; from here on the operations have a pane on the
  // screen to go to.
  ui_.AddTreePane({0x71, Arrangement(0), L"Model", L"Model"});
  CComPtr<BrowserNode> shown = Deep();
  // Both recorded answers are now true while each row starts with false, so a true result must
  // have come from the user interface.
  ui_.SetNodeAnswers(true, true);
  for (const Row& row : rows) {
    VARIANT_BOOL answer = VARIANT_FALSE;
    EXPECT_EQ(S_OK, row.call(shown, &answer)) << row.name;
    const RecordingUIPvtFactory::Call& call = ui_.Calls().back();
    EXPECT_EQ(row.position, call.position) << row.name;
    // Looks for handle, path and tail in one piece, for example "0x71, Part1/Note/NoteChild, true,
    // true" for Expanded put. Paths in the record are joined by slashes, unlike FullPath with its
    // colons.
    EXPECT_NE(std::string::npos, call.arguments.find("0x71, Part1/Note/NoteChild" + std::string(row.tail)))
        << row.name << ": " << call.arguments;
    if (row.position == 99 || row.position == 101) EXPECT_EQ(VARIANT_TRUE, answer) << row.name;
  }
  // An error from the user interface has to come back unchanged and not be turned into E_FAIL.
  ui_.SetResult(98, E_ACCESSDENIED);
  EXPECT_EQ(E_ACCESSDENIED, shown->DoSelect()) << "the user interface's answer";
  EXPECT_EQ(E_INVALIDARG, shown->get_Expanded(nullptr));
  EXPECT_EQ(E_INVALIDARG, shown->get_Selected(nullptr));
}

// The native object: a folder entry's folder, then the document (71), its browser service (10) and
// the native definition; a client entry or an entry without model object answer Nothing.
TEST_F(BrowserNodesTest, NativeObjectAsksTheDocumentThenItsServiceThenTheDefinition) {
  FBxModel* model = FBxModel::Of(Scene()->GetRSeDb());
  // Twin and Leaf both get this model object, though one is a native and the other a client entry.
  // Leaf must still answer Nothing, which shows that the kind of entry decides and not the missing
  // object.
  RDxObject* object = model->AddObject(RDxObjectKind::Node, L"Feature", 0x05001000);
  Entry(L"Twin")->SetModelRef(RSeFatTransactedRefBase(object));
  Entry(L"Leaf")->SetModelRef(RSeFatTransactedRefBase(object));
  CComPtr<BrowserNode> twin = Node(0, {Entry(L"Part1"), Entry(L"Twin")});
  CComPtr<IDispatch> document = QzTest::TestModelObject::Make(FBxPathedObject());
  CComPtr<IDispatch> service = QzTest::TestModelObject::Make(FBxPathedObject());

  CComPtr<IDispatch> answer;
  // Document and service are marked at the same time with different objects, so the answer tells
  // which was asked first. Taking the marks away one by one then opens the next step.
  Api()->MarkBrowserEntry(Entry(L"Twin"), document);
  Api()->MarkServiceEntry(Entry(L"Twin"), service);
  ASSERT_EQ(S_OK, twin->get_NativeObject(&answer));
  EXPECT_EQ(document.p, answer.p) << "the document first";
  // The pointer has to be empty before its address is passed again, since an out parameter
  // overwrites it without releasing.
  answer.Release();
  Api()->MarkBrowserEntry(Entry(L"Twin"), nullptr);
  ASSERT_EQ(S_OK, twin->get_NativeObject(&answer));
  EXPECT_EQ(service.p, answer.p) << "then the browser service";
  answer.Release();
  Api()->MarkServiceEntry(Entry(L"Twin"), nullptr);
  // Then the native definition, which makes the model object's API object.
  CComPtr<NativeBrowserNodeDefinitionObject> definition;
  {
    CComPtr<BrowserNodeDefinition> shared;
    ASSERT_EQ(S_OK, twin->get_BrowserNodeDefinition(&shared));
    shared->QueryInterface(IID_NativeBrowserNodeDefinitionObject, reinterpret_cast<void**>(&definition));
  }
  ASSERT_TRUE(definition);
  CComPtr<IDispatch> fromDefinition;
  // The definition's own result is the measure: the node must pass on the same HRESULT and the
  // same object. SameObject is false for two nulls, so the definition really has to give an object
  // here.
  const HRESULT expected = definition->get_NativeObject(&fromDefinition);
  EXPECT_EQ(expected, twin->get_NativeObject(&answer));
  EXPECT_TRUE(SameObject(answer, fromDefinition));
  answer.Release();

  // A client entry, and an entry that shows no model object: Nothing.
  ASSERT_EQ(S_OK, Node(0, {Entry(L"Part1"), Entry(L"Leaf")})->get_NativeObject(&answer));
  EXPECT_EQ(nullptr, answer.p);
  // Origin has no model reference at all, and that is an ordinary empty answer with S_OK, not an
  // error.
  ASSERT_EQ(S_OK, Node(0, {Entry(L"Part1"), Entry(L"Origin")})->get_NativeObject(&answer));
  EXPECT_EQ(nullptr, answer.p);
  EXPECT_EQ(E_INVALIDARG, twin->get_NativeObject(nullptr));
  // A model object that cannot be read: the node's target is not alive.
  QzControl::FailNext("RSeRef::Resolve", 100, E_FAIL);
  EXPECT_EQ(E_FAIL, twin->get_NativeObject(&answer));
  CComBSTR path;
  EXPECT_EQ(E_FAIL, twin->get_FullPath(&path));
  QzControl::ResetFaults();
}

TEST_F(BrowserNodesTest, AddChildPlacesAClientDefinitionUnderAClientNode) {
  CComPtr<BrowserNode> note = Node(0, {Entry(L"Part1"), Entry(L"Note")});
  CComPtr<ClientBrowserNodeDefinitionObject> fresh = NewClient(L"Fresh", 40);
  ASSERT_TRUE(fresh);
  CComPtr<BrowserNode> child;
  ASSERT_EQ(S_OK, note->AddChild(fresh, &child));
  EXPECT_EQ(L"Part1:Note:Fresh", FullPath(child));
  CComPtr<BrowserNodeDefinition> definition;
  ASSERT_EQ(S_OK, child->get_BrowserNodeDefinition(&definition));
  // The child's definition is the one that was passed in: the entry is placed and not copied.
  EXPECT_TRUE(SameObject(definition, fresh));
  CComPtr<BrowserNode> twice;
  EXPECT_EQ(E_FAIL, note->AddChild(fresh, &twice)) << "an entry already a child";

  // Before a node: a node of this library that is a child of the parent.
  CComPtr<ClientBrowserNodeDefinitionObject> first = NewClient(L"First", 41);
  CComPtr<BrowserNode> inserted;
  // NoteChild is Note's first child, so going before it means index 0 in the list read next.
  ASSERT_EQ(S_OK, note->InsertChild(first, Deep(), VARIANT_TRUE, &inserted));
  const std::vector<BRxEntry*>& children = Entry(L"Note")->Children(BRxContext());
  ASSERT_GE(children.size(), 2u);
  EXPECT_EQ(L"First", children[0]->Name()) << "before NoteChild";
  // An object of another library (only its identity is asked for).
  CComPtr<IDispatch> foreign = QzTest::TestModelObject::Make(FBxPathedObject(), {IID_BrowserNode});
  CComPtr<BrowserNode> none;
  EXPECT_EQ(E_FAIL, note->InsertChild(NewClient(L"Other", 42), reinterpret_cast<BrowserNode*>(foreign.p), VARIANT_TRUE,
                                      &none))
      << "a reference node of another library";
  // Top is a genuine node of this library, so it passes the test the foreign one failed, and is
  // then refused with another code because it is not below Note.
  EXPECT_EQ(E_INVALIDARG, note->InsertChild(NewClient(L"Other2", 43), Top(), VARIANT_TRUE, &none))
      << "a reference node that is no child";
}

// InsertChild's flag: the new child goes before the reference node or after it.
TEST_F(BrowserNodesTest, InsertChildPlacesBeforeOrAfterTheReferenceNode) {
  struct Row {
    VARIANT_BOOL insertBefore;
    std::vector<std::wstring> children;  // Note's children afterwards
  };
  const std::vector<Row> rows = {
      {VARIANT_TRUE, {L"Placed", L"NoteChild", L"Shared"}},
      {VARIANT_FALSE, {L"NoteChild", L"Placed", L"Shared"}},
  };
  for (const Row& row : rows) {
    // Every row needs the original tree, as the child placed by the row before would still be
    // there. The node pointers are declared inside the loop, so they are gone before the next
    // TearDown.
    TearDown();
    SetUp();
    CComPtr<BrowserNode> note = Node(0, {Entry(L"Part1"), Entry(L"Note")});
    CComPtr<BrowserNode> placed;
    ASSERT_EQ(S_OK, note->InsertChild(NewClient(L"Placed", 44), Deep(), row.insertBefore, &placed));
    std::vector<std::wstring> names;
    // Reads the whole list and not just the new child's place, so the order of the existing
    // children is checked as well.
    for (BRxEntry* child : Entry(L"Note")->Children(BRxContext())) names.push_back(child->Name());
    EXPECT_EQ(row.children, names) << "InsertBefore " << row.insertBefore;
  }
}

TEST_F(BrowserNodesTest, AddChildRefusals) {
  CComPtr<BrowserNode> note = Node(0, {Entry(L"Part1"), Entry(L"Note")});
  CComPtr<BrowserNode> child;
  struct Row {
    const char* what;
    std::function<HRESULT()> call;
    HRESULT expected;
  };
  CComPtr<IDispatch> notADefinition;
  // The document is a valid object with IDispatch that is no node definition, so the refusal has
  // to come from asking for the right interface and not from a null check.
  Doc()->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&notADefinition));
  CComPtr<BrowserNodeDefinition> own;
  ASSERT_EQ(S_OK, note->get_BrowserNodeDefinition(&own));
  // A native definition whose entry went meanwhile.
  CComPtr<BrowserNodeDefinition> gone;
  // The definition must be fetched while its entry is still there; the delete notice then leaves
  // the test holding a definition without an entry.
  ASSERT_EQ(S_OK, Node(0, {Entry(L"Part1"), Entry(L"Twin", 1)})->get_BrowserNodeDefinition(&gone));
  RSe::NotifyOfDelete(Entry(L"Twin", 1));
  // Taken after the preparation, when note is the node still held; any refusal that left a node
  // behind would raise the count.
  const size_t nodes = LiveNodes();
  // The rows run against the same note and the same child pointer, which works because each one
  // must be refused and leave child null. Wrong arguments give E_INVALIDARG; good arguments that
  // the tree cannot accept give E_FAIL, such as Note below itself, which would make a loop.
  const std::vector<Row> rows = {
      {"null definition", [&] { return note->AddChild(nullptr, &child); }, E_INVALIDARG},
      {"null out", [&] { return note->AddChild(Client(L"AddIn", 8), nullptr); }, E_INVALIDARG},
      {"insert, null reference", [&] { return note->InsertChild(Client(L"AddIn", 8), nullptr, VARIANT_TRUE, &child); },
       E_INVALIDARG},
      {"under a native node", [&] { return Top()->AddChild(NewClient(L"Native", 50), &child); }, E_FAIL},
      {"its own definition", [&] { return note->AddChild(own, &child); }, E_FAIL},
      {"no node definition", [&] { return note->AddChild(notADefinition, &child); }, E_INVALIDARG},
      {"a native definition whose entry is gone", [&] { return note->AddChild(gone, &child); }, E_FAIL},
  };
  for (const Row& row : rows) EXPECT_EQ(row.expected, row.call()) << row.what;
  EXPECT_EQ(nullptr, child.p);
  EXPECT_EQ(nodes, LiveNodes()) << "no node made";
}

// A definition whose entry lives only in transient panes becomes persistent with its subtree when
// added under a persistent pane's node; one a persistent pane shows stays persistent in a
// transient pane.
TEST_F(BrowserNodesTest, AddChildKeepsTransienceWithThePanes) {
  CComPtr<ClientBrowserNodeDefinitionObject> top = NewClient(L"TransientTop", 60);
  CComPtr<BrowserPaneObject> transient;
  ASSERT_EQ(S_OK, Panes()->AddTransientTreePane(CComBSTR(L"Scratch"), CComBSTR(L"Scratch"), top, &transient));
  CComPtr<IDispatch> topNode;
  ASSERT_EQ(S_OK, transient->get_TopNode(&topNode));
  CComQIPtr<BrowserNode> transientTop(topNode);
  CComPtr<BrowserNode> below;
  ASSERT_EQ(S_OK, transientTop->AddChild(NewClient(L"Below", 61), &below));
  // The pane was added last, so its arrangement is at the end of the list and its top is the entry
  // of TransientTop.
  BRxEntry* topEntry = Manager()->Arrangements().back()->Top();
  ASSERT_TRUE(topEntry->IsTransient());
  CComPtr<BrowserNode> placed;
  // The entry is now shown in two places, as top of the transient pane and below Note in Model,
  // and the persistent place decides for it and for what hangs below it.
  ASSERT_EQ(S_OK, Node(0, {Entry(L"Part1"), Entry(L"Note")})->AddChild(top, &placed));
  EXPECT_FALSE(topEntry->IsTransient()) << "made persistent under a persistent pane";
  EXPECT_FALSE(Entry(L"Below")->IsTransient()) << "with its subtree";

  CComPtr<BrowserNode> shown;
  // The opposite direction: Leaf is already shown by Model and Notes, and placing it in a
  // transient pane must not take its persistence away.
  ASSERT_EQ(S_OK, transientTop->AddChild(Client(L"AddIn", 8), &shown));
  EXPECT_FALSE(Entry(L"Leaf")->IsTransient()) << "a persistent pane shows it";
}

TEST_F(BrowserNodesTest, ANodeOverTheFlatPatternOfASheetMetalPartRecordsItsRepresentation) {
  Scene()->GetUFRxRep()->Record().sheetMetal = true;
  FBxModel* model = FBxModel::Of(Scene()->GetRSeDb());
  RDxPart* flat = model->AddPart(RDxPart::kFlatPatternKind, L"Flat Pattern");
  RDxPart* folded = model->AddPart(RDxPart::kPartKind, L"Folded");
  // The references are set before the nodes are requested, because a node records its
  // representation when it is made.
  Entry(L"Twin")->SetModelRef(RSeFatTransactedRefBase(flat));
  Entry(L"Twin", 1)->SetModelRef(RSeFatTransactedRefBase(folded));
  CComPtr<BrowserNode> overFlat = Node(0, {Entry(L"Part1"), Entry(L"Twin")});
  CComPtr<BrowserNode> overFolded = Node(0, {Entry(L"Part1"), Entry(L"Twin", 1)});
  EXPECT_EQ(1, CQzBrowserNode::FromUnknown(overFlat)->PartRepID());
  EXPECT_EQ(0, CQzBrowserNode::FromUnknown(overFolded)->PartRepID());
  // The current representation is state outside the node. Making a node may switch it for a while,
  // and it must read 0 again afterwards or later work would run under the wrong one.
  EXPECT_EQ(0, QzPartRepID::Current()) << "the representation is put back";

  Scene()->GetUFRxRep()->Record().sheetMetal = false;
  // Without this release the next request would get the held node back, with the 1 it recorded
  // while the part still counted as sheet metal.
  overFlat.Release();
  EXPECT_EQ(0, CQzBrowserNode::FromUnknown(Node(0, {Entry(L"Part1"), Entry(L"Twin")}))->PartRepID())
      << "not a sheet-metal part";
  Scene()->GetUFRxRep()->Record().sheetMetal = true;
  // No node for Origin is held, so the request has to build one while model references cannot be
  // resolved. TearDown clears the failures that remain.
  QzControl::FailNext("RSeRef::Resolve", 100, E_FAIL);
  CComPtr<BrowserNode> failed;
  EXPECT_EQ(E_FAIL, Collection()->GetBrowserNodeForPath(BRxAbsPath(Arrangement(0), {Entry(L"Part1"), Entry(L"Origin")}),
                                                        IID_BrowserNode, reinterpret_cast<void**>(&failed)))
      << "an entry that cannot be read";
  EXPECT_EQ(nullptr, failed.p);
}

// Position 65: the node of a model object, through the entry its document shows it with.
TEST_F(BrowserNodesTest, PrivateFactoryGivesTheNodeOfAModelObject) {
  FBxModel* model = FBxModel::Of(Scene()->GetRSeDb());
  RDxObject* shown = model->AddObject(RDxObjectKind::Node, L"Shown", 0x05001000);
  RDxObject* hidden = model->AddObject(RDxObjectKind::Node, L"Hidden", 0x05001000);
  Entry(L"Origin")->SetModelRef(RSeFatTransactedRefBase(shown));
  CComPtr<BrowserNode> node;
  // The caller names just the model object. The factory has to find the entry that refers to it,
  // here Origin, and from there the path down from the arrangement's top.
  ASSERT_EQ(S_OK, factory_->GetBrowserNodeForEntry(FBxPathedObject(RDxFBxObject(shown)), IID_BrowserNode,
                                                   reinterpret_cast<void**>(&node)));
  EXPECT_EQ(L"Part1:Origin (Locked)", FullPath(node));
  CComPtr<IUnknown> none;
  EXPECT_EQ(E_INVALIDARG, factory_->GetBrowserNodeForEntry(FBxPathedObject(RDxFBxObject(shown)), IID_BrowserNode,
                                                           nullptr));
  EXPECT_EQ(E_FAIL, factory_->GetBrowserNodeForEntry(FBxPathedObject(RDxFBxObject(hidden)), IID_IUnknown,
                                                     reinterpret_cast<void**>(&none)))
      << "no entry shows it";
  EXPECT_EQ(E_FAIL, factory_->GetBrowserNodeForEntry(FBxPathedObject(), IID_IUnknown, reinterpret_cast<void**>(&none)))
      << "no document";
  // An entry outside every arrangement has no path.
  Entry(L"Origin")->SetModelRef(RSeFatTransactedRefBase());
  // Leaf loses both of its parents, Part1 and Top, and Origin has given up its reference. The
  // object is thus shown by one entry, which exists but cannot be reached from any top.
  Entry(L"Part1")->RemoveChild(Entry(L"Leaf"));
  Entry(L"Top")->RemoveChild(Entry(L"Leaf"));
  Entry(L"Leaf")->SetModelRef(RSeFatTransactedRefBase(shown));
  EXPECT_EQ(E_FAIL, factory_->GetBrowserNodeForEntry(FBxPathedObject(RDxFBxObject(shown)), IID_IUnknown,
                                                     reinterpret_cast<void**>(&none)));
  EXPECT_EQ(nullptr, none.p);
}

}  // namespace

namespace {

// A part document's component is its model's part, made once; others hand out their
// representation's.
TEST_F(BrowserNodesTest, APartDocumentsComponentIsItsModelsPart) {
  CComPtr<_IQzTalmarisDocumentSupport> support;
  ASSERT_EQ(S_OK, Doc()->QueryInterface(IID__IQzTalmarisDocumentSupport, reinterpret_cast<void**>(&support)));
  RDxComponent* first = nullptr;
  RDxComponent* second = nullptr;
  ASSERT_EQ(S_OK, support->GetComponent(&first));
  // Asked twice because the first call may create the part; the second must find that one and not
  // add another.
  ASSERT_EQ(S_OK, support->GetComponent(&second));
  EXPECT_EQ(first, second);
  auto* part = dynamic_cast<RDxPart*>(first);
  ASSERT_NE(nullptr, part);
  EXPECT_EQ(RDxPart::kPartKind, part->KindCode());
  EXPECT_EQ(Scene()->GetUFRxRep(), part->Rep());
  // The part is not private to the document: a search of the model by kind finds the same object.
  EXPECT_EQ(part, FBxModel::Of(Scene()->GetRSeDb())->FindPart(RDxPart::kPartKind));
  EXPECT_EQ(E_INVALIDARG, support->GetComponent(nullptr));

  UFRxRep* rep = UFRxRep::Create(2);
  // Declared before the API document made over it, so that the document is released first when the
  // test ends.
  FWxSceneDoc assemblyScene(rep);
  rep->Release();
  CComPtr<Document> assembly;
  ASSERT_EQ(S_OK, CQzApiDocument::Create(&assemblyScene, &assembly, 2));
  CComPtr<_IQzTalmarisDocumentSupport> assemblySupport;
  ASSERT_EQ(S_OK, assembly->QueryInterface(IID__IQzTalmarisDocumentSupport, reinterpret_cast<void**>(&assemblySupport)));
  RDxComponent* component = nullptr;
  ASSERT_EQ(S_OK, assemblySupport->GetComponent(&component));
  // For the document of type 2 the component comes from its representation, and the cast below
  // confirms that it is no part.
  EXPECT_EQ(assemblyScene.GetUFRxRep()->Component(), component);
  EXPECT_EQ(nullptr, dynamic_cast<RDxPart*>(component));
}

}  // namespace

namespace {

// Walks the enumerator as For Each does. An item that is no node adds an empty path and is not
// skipped, so the length of the result still equals the number of items.
std::vector<std::wstring> PathsOfNewEnum(BrowserNodesEnumerator* nodes) {
  std::vector<std::wstring> paths;
  CComPtr<IUnknown> unknown;
  EXPECT_EQ(S_OK, nodes->get__NewEnum(&unknown));
  CComQIPtr<IEnumVARIANT> items(unknown);
  CComVariant item;
  ULONG fetched = 0;
  // Next returns S_OK while it delivers the one item asked for and another success code at the
  // end, so the test is for S_OK itself and not for success in general.
  while (items && items->Next(1, &item, &fetched) == S_OK) {
    CComQIPtr<BrowserNode> node(item.pdispVal);
    CComBSTR path;
    if (node) node->get_FullPath(&path);
    paths.push_back(Text(path));
    // Next overwrites the variant without releasing what it held, so it has to be emptied before
    // the next round.
    item.Clear();
  }
  return paths;
}

// Walks the collection object itself through IEnumUnknown instead of asking it for a separate
// enumerator, so the order seen here can differ from PathsOfNewEnum.
std::vector<std::wstring> PathsOfEnumUnknown(IUnknown* nodes) {
  std::vector<std::wstring> paths;
  CComQIPtr<IEnumUnknown> items(nodes);
  IUnknown* item = nullptr;
  ULONG fetched = 0;
  while (items && items->Next(1, &item, &fetched) == S_OK) {
    CComQIPtr<BrowserNode> node(item);
    // Next handed over a reference; it can go at once because the query in the line above took one
    // of its own.
    item->Release();
    CComBSTR path;
    if (node) node->get_FullPath(&path);
    paths.push_back(Text(path));
  }
  return paths;
}

// Gives path and result together, so a table row can check both. A refused index gives an empty
// path without recording a failure, since many rows expect one.
std::wstring PathOfItem(BrowserNodesEnumerator* nodes, const CComVariant& index, HRESULT* hr) {
  CComPtr<BrowserNode> node;
  *hr = nodes->get_Item(index, &node);
  return node ? BrowserNodesTest::FullPathOf(node) : std::wstring();
}

}  // namespace

namespace {

// The children of Part1: Origin, Note, Twin, Twin, Leaf, in that order.
TEST_F(BrowserNodesTest, ChildrenInChildOrderByPositionNameAndNumber) {
  CComPtr<BrowserNodesEnumerator> children;
  ASSERT_EQ(S_OK, Top()->get_BrowserNodes(&children));
  LONG count = 0;
  EXPECT_EQ(S_OK, children->get_Count(&count));
  EXPECT_EQ(5, count) << "both children named Twin are listed";
  const std::vector<std::wstring> order = {L"Part1:Origin (Locked)", L"Part1:Note", L"Part1:Twin", L"Part1:Twin",
                                           L"Part1:Leaf"};
  EXPECT_EQ(order, PathsOfNewEnum(children));

  // Both Twins have the path "Part1:Twin", so text cannot tell them apart. Holding the first one's
  // node allows a comparison by object.
  CComPtr<BrowserNode> firstTwin = Node(0, {Entry(L"Part1"), Entry(L"Twin")});
  struct Row {
    const char* what;
    CComVariant index;
    HRESULT expected;
    const wchar_t* path;
  };
  // Positions run from 1 to 5, and those outside are bad arguments, while a name that finds
  // nothing is E_FAIL. Names are compared exactly and without the addition, so "Origin" is found
  // and "Origin (Locked)" is not, although the path shows it.
  const std::vector<Row> rows = {
      {"1", CComVariant(1L), S_OK, L"Part1:Origin (Locked)"},
      {"5", CComVariant(5L), S_OK, L"Part1:Leaf"},
      {"0", CComVariant(0L), E_INVALIDARG, L""},
      {"-1", CComVariant(-1L), E_INVALIDARG, L""},
      {"Count + 1", CComVariant(6L), E_INVALIDARG, L""},
      {"name without additions", CComVariant(L"Origin"), S_OK, L"Part1:Origin (Locked)"},
      {"name with additions", CComVariant(L"Origin (Locked)"), E_FAIL, L""},
      {"another letter case", CComVariant(L"note"), E_FAIL, L""},
      {"empty name", CComVariant(L""), E_FAIL, L""},
  };
  for (const Row& row : rows) {
    HRESULT hr = S_OK;
    EXPECT_EQ(row.path, PathOfItem(children, row.index, &hr)) << row.what;
    EXPECT_EQ(row.expected, hr) << row.what;
  }
  CComPtr<BrowserNode> twin;
  ASSERT_EQ(S_OK, children->get_Item(CComVariant(L"Twin"), &twin));
  EXPECT_EQ(firstTwin.p, twin.p) << "a name gives the first child of that name";

  CComPtr<BrowserNode> byNumber;
  // The number is the part after the colon in a client child's identifier: 8 from "AddIn:8".
  // NoteChild's 5 is not found below because it belongs to the next level.
  ASSERT_EQ(S_OK, children->ItemById(8, &byNumber));
  EXPECT_EQ(L"Part1:Leaf", FullPath(byNumber));
  byNumber.Release();
  EXPECT_EQ(E_FAIL, children->ItemById(99, &byNumber));
  EXPECT_EQ(E_FAIL, children->ItemById(5, &byNumber)) << "a grandchild's number";
  EXPECT_EQ(E_INVALIDARG, children->ItemById(8, nullptr));

  // IEnumUnknown walks key order ("name:address"): Leaf, Note, Origin, then the Twins by address.
  const std::vector<std::wstring> keyOrder = PathsOfEnumUnknown(children);
  // The last two places are not compared, since the Twins are sorted by address and read the same
  // as paths.
  ASSERT_EQ(5u, keyOrder.size());
  EXPECT_EQ(L"Part1:Leaf", keyOrder[0]);
  EXPECT_EQ(L"Part1:Note", keyOrder[1]);
  EXPECT_EQ(L"Part1:Origin (Locked)", keyOrder[2]);
  // A clone is a plain enumerator over the keys: no item list, no names, no numbers.
  CComQIPtr<IEnumUnknown> enumeration(children);
  CComPtr<IEnumUnknown> clone;
  ASSERT_EQ(S_OK, enumeration->Clone(&clone));
  CComQIPtr<BrowserNodesEnumerator> plain(clone);
  ASSERT_TRUE(plain);
  HRESULT hr = S_OK;
  EXPECT_EQ(L"", PathOfItem(plain, CComVariant(L"Twin"), &hr));
  EXPECT_TRUE(FAILED(hr)) << "only full keys are names there";
  // Builds a key as the table holds it: the entry's name without its addition, a colon and the
  // entry's address as text. The address differs from run to run, so it cannot be a literal.
  const std::wstring key = L"Origin:" + QzFormat::PointerText(Entry(L"Origin"));
  EXPECT_EQ(L"Part1:Origin (Locked)", PathOfItem(plain, CComVariant(key.c_str()), &hr));
  EXPECT_EQ(S_OK, hr);
  EXPECT_EQ(keyOrder, PathsOfNewEnum(plain)) << "its For Each covers the key table";
  CComPtr<BrowserNode> none;
  EXPECT_EQ(E_FAIL, plain->ItemById(8, &none));
}

// A client child's identifier names its number: "client:number", the first node of a number kept;
// one without a colon or without text after it fails the whole request.
TEST_F(BrowserNodesTest, ClientChildIdentifiersTable) {
  // The identifier can be set on an external entry, which is what a client entry of the tree must
  // be; the cast confirms it.
  auto* leaf = dynamic_cast<BRxExternalEntry*>(Entry(L"Leaf"));
  ASSERT_NE(nullptr, leaf);
  struct Row {
    const wchar_t* identifier;
    HRESULT expected;
    LONG number;
    const wchar_t* path;  // the node that number gives
  };
  // The number is read from the text after the colon: a leading blank or sign is accepted and
  // "+12x" gives 12. In the first row Leaf and Note both have 3, and Note is found because it
  // comes earlier among Part1's children.
  const std::vector<Row> rows = {
      {L"AddIn:3", S_OK, 3, L"Part1:Note"},   // Note came first with 3
      {L"AddIn:+12x", S_OK, 12, L"Part1:Leaf"},  // a sign, reading stops at the first non-digit
      {L"AddIn: 7", S_OK, 7, L"Part1:Leaf"},
      {L"AddIn", E_FAIL, 0, nullptr},
      {L"AddIn:", E_FAIL, 0, nullptr},
      {L"", E_FAIL, 0, nullptr},
  };
  for (const Row& row : rows) {
    // The tree is kept between the rows, because replacing the identifier undoes the row before.
    // Top()->get_BrowserNodes is asked again each time, so the list is built from the new text.
    leaf->SetIdentifier(row.identifier);
    CComPtr<BrowserNodesEnumerator> children;
    EXPECT_EQ(row.expected, Top()->get_BrowserNodes(&children)) << QzText::ToUtf8(row.identifier);
    if (FAILED(row.expected)) {
      EXPECT_EQ(nullptr, children.p);
      continue;
    }
    CComPtr<BrowserNode> node;
    ASSERT_EQ(S_OK, children->ItemById(row.number, &node)) << QzText::ToUtf8(row.identifier);
    EXPECT_EQ(row.path, FullPath(node));
  }
}

// The nodes below a node that show one definition's entry: one per path, in this pane only.
TEST_F(BrowserNodesTest, AllReferencedNodesOfADefinition) {
  CComPtr<ClientBrowserNodeDefinitionObject> shared = Client(L"AddIn", 11);
  ASSERT_TRUE(shared);
  CComPtr<BrowserNodesEnumerator> nodes;
  ASSERT_EQ(S_OK, Top()->get_AllReferencedNodes(shared, &nodes));
  LONG count = 0;
  EXPECT_EQ(S_OK, nodes->get_Count(&count));
  EXPECT_EQ(2, count) << "under Note and under the first Twin, not the other pane's";
  // The order of the two paths is left open. The later checks take paths[0] as the first node,
  // whichever it is, and demand that label, position and number agree with it.
  const std::vector<std::wstring> paths = PathsOfNewEnum(nodes);
  ASSERT_EQ(2u, paths.size());
  EXPECT_NE(paths[0], paths[1]);
  for (const std::wstring& path : paths)
    EXPECT_TRUE(path == L"Part1:Note:Shared" || path == L"Part1:Twin:Shared") << QzText::ToUtf8(path);
  HRESULT hr = S_OK;
  EXPECT_EQ(paths[0], PathOfItem(nodes, CComVariant(L"Shared"), &hr)) << "the label gives the first node";
  EXPECT_EQ(S_OK, hr);
  EXPECT_EQ(L"", PathOfItem(nodes, CComVariant(L"Other"), &hr));
  // In this collection an unknown name is a bad argument, whereas the child collection answers
  // E_FAIL.
  EXPECT_EQ(E_INVALIDARG, hr);
  EXPECT_EQ(paths[1], PathOfItem(nodes, CComVariant(2L), &hr));
  CComPtr<BrowserNode> byNumber;
  // Both nodes show the entry with number 11, so one number stands for two nodes and the first is
  // given.
  ASSERT_EQ(S_OK, nodes->ItemById(11, &byNumber));
  EXPECT_EQ(paths[0], FullPath(byNumber));

  nodes.Release();
  ASSERT_EQ(S_OK, Node(0, {Entry(L"Part1"), Entry(L"Note")})->get_AllReferencedNodes(shared, &nodes));
  EXPECT_EQ(S_OK, nodes->get_Count(&count));
  EXPECT_EQ(1, count) << "only the paths below the node";
  nodes.Release();
  ASSERT_EQ(S_OK, Node(0, {Entry(L"Part1"), Entry(L"Note"), Entry(L"Shared")})->get_AllReferencedNodes(shared, &nodes));
  EXPECT_EQ(S_OK, nodes->get_Count(&count));
  EXPECT_EQ(0, count) << "a node is no proper beginning of its own path";
  // The condition runs PathOfItem first, which writes hr. With the expected empty path the
  // expression gives that hr; a path that was found gives S_OK and fails the comparison.
  EXPECT_EQ(E_INVALIDARG, PathOfItem(nodes, CComVariant(L"Shared"), &hr).size() ? S_OK : hr)
      << "a name with no nodes";

  CComPtr<IDispatch> notADefinition;
  Doc()->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&notADefinition));
  nodes.Release();
  EXPECT_EQ(E_INVALIDARG, Top()->get_AllReferencedNodes(notADefinition, &nodes));
  EXPECT_EQ(E_INVALIDARG, Top()->get_AllReferencedNodes(nullptr, &nodes));
  EXPECT_EQ(E_INVALIDARG, Top()->get_AllReferencedNodes(shared, nullptr));
}

TEST_F(BrowserNodesTest, ANodeWithoutUserFoldersHasAnEmptyFolderList) {
  CComPtr<BrowserFoldersEnumerator> folders;
  ASSERT_EQ(S_OK, Top()->get_BrowserFolders(&folders));
  // Starts at -1, so that the 0 checked below must have been written by the getter.
  LONG count = -1;
  EXPECT_EQ(S_OK, folders->get_Count(&count));
  EXPECT_EQ(0, count) << "entries of other kinds are no folders";
  EXPECT_EQ(E_INVALIDARG, Top()->get_BrowserFolders(nullptr));
}

// Which slots answer for nodes in each state: the Part's checks slot by slot.
TEST_F(BrowserNodesTest, ValidityMatrix) {
  // The values index the columns of Slot::expected and drive the loop below, so a new state needs
  // its place in both and a result in every row.
  enum Kind { kTop, kDeep, kDeleted, kDetachedPane, kEntryGone };
  struct Slot {
    const char* name;
    std::function<HRESULT(BrowserNode*)> call;
    HRESULT expected[5];  // by Kind
  };
  // The application's result is taken from a live pane, so the matrix asks for the same answer in
  // every state without fixing which one it is.
  CComPtr<IDispatch> paneApplication;
  const HRESULT application = Pane(1)->get_Application(&paneApplication);
  // Columns are top, deep, deleted, detached pane and entry gone. Parent still answers with the
  // entry gone, as it needs just the pane and the path above. Putting Visible fails for the top
  // node, which cannot be hidden or shown. AddChild checks its argument before the state, so a
  // null gives E_INVALIDARG throughout.
  const std::vector<Slot> slots = {
      {"Application", [](BrowserNode* n) { CComPtr<IDispatch> o; return n->get_Application(&o); },
       {application, application, application, application, application}},
      {"Type", [](BrowserNode* n) { ObjectTypeEnum t{}; return n->get_Type(&t); }, {S_OK, S_OK, S_OK, S_OK, S_OK}},
      {"Parent", [](BrowserNode* n) { CComPtr<IDispatch> o; return n->get_Parent(&o); },
       {S_OK, S_OK, E_FAIL, E_FAIL, S_OK}},
      {"BrowserNodeDefinition", [](BrowserNode* n) { CComPtr<BrowserNodeDefinition> o; return n->get_BrowserNodeDefinition(&o); },
       {S_OK, S_OK, E_FAIL, E_FAIL, E_FAIL}},
      {"BrowserNodes", [](BrowserNode* n) { CComPtr<BrowserNodesEnumerator> o; return n->get_BrowserNodes(&o); },
       {S_OK, S_OK, E_FAIL, E_FAIL, E_FAIL}},
      {"Visible", [](BrowserNode* n) { VARIANT_BOOL v; return n->get_Visible(&v); }, {S_OK, S_OK, E_FAIL, E_FAIL, E_FAIL}},
      {"FullPath", [](BrowserNode* n) { CComBSTR o; return n->get_FullPath(&o); }, {S_OK, S_OK, E_FAIL, E_FAIL, E_FAIL}},
      {"AdjustorPrecedenceOverride",
       [](BrowserNode* n) { VARIANT_BOOL v; return n->get_AdjustorPrecedenceOverride(&v); },
       {S_OK, S_OK, E_FAIL, S_OK, E_FAIL}},  // only the target and the path are checked
      {"NativeObject", [](BrowserNode* n) { CComPtr<IDispatch> o; return n->get_NativeObject(&o); },
       {S_OK, S_OK, E_FAIL, E_FAIL, E_FAIL}},
      {"BrowserFolders", [](BrowserNode* n) { CComPtr<BrowserFoldersEnumerator> o; return n->get_BrowserFolders(&o); },
       {S_OK, S_OK, E_FAIL, E_FAIL, E_FAIL}},
      {"Selected (headless)", [](BrowserNode* n) { VARIANT_BOOL v; return n->get_Selected(&v); },
       {E_FAIL, E_FAIL, E_FAIL, E_FAIL, E_FAIL}},
      {"Visible put", [](BrowserNode* n) { return n->put_Visible(VARIANT_TRUE); }, {E_FAIL, S_OK, E_FAIL, E_FAIL, E_FAIL}},
      {"AddChild of nothing", [](BrowserNode* n) { CComPtr<BrowserNode> o; return n->AddChild(nullptr, &o); },
       {E_INVALIDARG, E_INVALIDARG, E_INVALIDARG, E_INVALIDARG, E_INVALIDARG}},
  };
  // One fixture state per kind; each is made fresh, as a delete, a detach or an entry gone
  // cannot be undone.
  for (int kind = kTop; kind <= kEntryGone; ++kind) {
    // The node is declared inside the loop, so the one from the previous state has been released
    // before its documents are taken down.
    TearDown();
    SetUp();
    CComPtr<BrowserNode> node;
    switch (kind) {
      case kTop: node = Top(); break;
      case kDeep: node = Deep(); break;
      case kDeleted:
        // Taken from Notes, with a path of two entries, because Delete refuses the top node.
        node = Node(1, {Entry(L"Top"), Entry(L"Leaf")});
        ASSERT_EQ(S_OK, node->Delete());
        break;
      case kDetachedPane: {
        // The node is made first and its pane detached afterwards, so a node already in a caller's
        // hands is what gets tested.
        node = Node(0, {Entry(L"Part1"), Entry(L"Note")});
        CComPtr<BrowserPaneObject> pane = Pane(1);
        ASSERT_EQ(S_OK, factory_->DetachBrowserPane(pane));
        break;
      }
      case kEntryGone:
        node = Deep();
        // The node stays alive and keeps its path, but the entry at the end of that path is gone.
        RSe::NotifyOfDelete(Entry(L"NoteChild"));
        break;
    }
    for (const Slot& slot : slots) EXPECT_EQ(slot.expected[kind], slot.call(node)) << slot.name << " of kind " << kind;
  }
}

}  // namespace

namespace {

// A script's road: from the pane's TopNode by name down to a child and its full path, a put of
// Visible, and AllReferencedNodes with its argument.
TEST_F(BrowserNodesTest, LateBoundByName) {
  using QzTest::ByName;
  // Each variant owns the object it received, so the whole chain from the top node to the list
  // stays alive until the test ends.
  CComVariant top, children, child, path, nodes, count;
  ASSERT_EQ(S_OK, ByName(Pane(1), L"TopNode", DISPATCH_PROPERTYGET, {}, &top));
  ASSERT_EQ(S_OK, ByName(top.pdispVal, L"BrowserNodes", DISPATCH_PROPERTYGET, {}, &children));
  // The name goes through the general Item property, as a script would write it, and picks the
  // child out of the late-bound collection.
  ASSERT_EQ(S_OK, ByName(children.pdispVal, L"Item", DISPATCH_PROPERTYGET, {CComVariant(L"Note")}, &child));
  ASSERT_EQ(S_OK, ByName(child.pdispVal, L"FullPath", DISPATCH_PROPERTYGET, {}, &path));
  EXPECT_EQ(L"Part1:Note", Text(path.bstrVal));
  EXPECT_EQ(S_OK, ByName(child.pdispVal, L"Visible", DISPATCH_PROPERTYPUT, {CComVariant(false)}));
  CComVariant visible;
  ASSERT_EQ(S_OK, ByName(child.pdispVal, L"Visible", DISPATCH_PROPERTYGET, {}, &visible));
  EXPECT_EQ(VARIANT_FALSE, visible.boolVal);
  CComVariant definition;
  ASSERT_EQ(S_OK, ByName(child.pdispVal, L"BrowserNodeDefinition", DISPATCH_PROPERTYGET, {}, &definition));
  // The definition travels inside a variant, as a script passes it, and must be recognised again
  // on the other side.
  ASSERT_EQ(S_OK, ByName(top.pdispVal, L"AllReferencedNodes", DISPATCH_PROPERTYGET, {definition}, &nodes));
  ASSERT_EQ(S_OK, ByName(nodes.pdispVal, L"Count", DISPATCH_PROPERTYGET, {}, &count));
  // Part1:Note is the one path in this pane that shows the definition. Note was hidden a few lines
  // earlier and is counted all the same, so hidden nodes are still listed.
  EXPECT_EQ(1, count.lVal);
  CComVariant type;
  ASSERT_EQ(S_OK, ByName(child.pdispVal, L"Type", DISPATCH_PROPERTYGET, {}, &type));
  EXPECT_EQ(0x0300CE00, type.lVal);
}

}  // namespace

namespace {

// User folders below a node: listed in child order, the first of a name found by it; a folder
// entry's node answers its folder as its native object, and so does the native definition of the
// folder entry (through the node of its path).
TEST_F(BrowserNodesTest, UserFoldersBelowANodeAndTheirNativeObject) {
  BRxEntry* top = Entry(L"Part1");
  // Two folders get the same name on purpose: the list has to keep both, while a lookup by name
  // has to settle on the first.
  auto* first = Manager()->NewEntryOf<UCxUserFolderFixedEntry>(L"Folder");
  auto* second = Manager()->NewEntryOf<UCxUserFolderFixedEntry>(L"Folder");
  auto* other = Manager()->NewEntryOf<UCxUserFolderFixedEntry>(L"Other");
  // The casts bring the pointers to one type, which a braced list in a range loop needs.
  for (BRxEntry* folder : {static_cast<BRxEntry*>(first), static_cast<BRxEntry*>(second), static_cast<BRxEntry*>(other)})
    ASSERT_TRUE(top->AddChild(folder, nullptr, true));
  CComPtr<BrowserFoldersEnumerator> folders;
  ASSERT_EQ(S_OK, Top()->get_BrowserFolders(&folders));
  LONG count = 0;
  EXPECT_EQ(S_OK, folders->get_Count(&count));
  EXPECT_EQ(3, count) << "both folders of one name";
  CComPtr<BrowserFolder> byName, byPosition;
  ASSERT_EQ(S_OK, folders->get_Item(CComVariant(L"Folder"), &byName));
  ASSERT_EQ(S_OK, folders->get_Item(CComVariant(1L), &byPosition));
  EXPECT_TRUE(SameObject(byName, byPosition)) << "the first folder of the name";

  // The path ends in the first of the two equal folders, the same one that the lookup by name must
  // have returned.
  CComPtr<BrowserNode> folderNode = Node(0, {top, first});
  CComPtr<IDispatch> native;
  ASSERT_EQ(S_OK, folderNode->get_NativeObject(&native));
  EXPECT_TRUE(SameObject(native, byName)) << "a folder entry's native object is its folder";

  CComPtr<BrowserNodeDefinition> definition;
  ASSERT_EQ(S_OK, folderNode->get_BrowserNodeDefinition(&definition));
  CComQIPtr<NativeBrowserNodeDefinitionObject> nativeDefinition(definition);
  ASSERT_TRUE(nativeDefinition);
  CComPtr<IDispatch> fromDefinition;
  // The definition belongs to the entry and knows no path of its own, so it goes through a node to
  // reach the folder; both ways must end at one object.
  ASSERT_EQ(S_OK, nativeDefinition->get_NativeObject(&fromDefinition));
  EXPECT_TRUE(SameObject(fromDefinition, byName)) << "the definition answers what the node of its path answers";
}

}  // namespace

// Browser folders: the pane's folder cache and its holding rule, the ordinary folders' members and
// their requests (each one undoable step), read-only folders, moving nodes through the reorder
// handler, a part's feature user folders, reference keys and the private factory's folder of a path.
#include <gtest/gtest.h>

#include <atlcomcli.h>

#include <string>
#include <vector>

#include "brxdocmanager.h"
#include "brxfolderentry.h"
#include "fbxmodel.h"
#include "fwxscenedoc.h"
#include "qzbrowserfolder.h"
#include "qzbrowserpane.h"
#include "qzbrowserpanes.h"
#include "qzcontrol.h"
#include "qzpandelipvtfactory.h"
#include "qzpartrepid.h"
#include "qzprivateinterfaces.h"
#include "qzrefkey.h"
#include "qztest_peritems.h"
#include "qztest_vtable.h"
#include "rsedatabase.h"
#include "rsetxnmgr.h"
#include "ufrxrep.h"
#include "xliveobjects.h"
#include "ucxbrowserentries.h"

namespace {

using ATL::CComBSTR;
using ATL::CComPtr;
using ATL::CComVariant;

// Assembly1 (the top) with Origin, the user folders Alpha (holding Inside), Beta and a second
// "Alpha", the read-only folder Locked, and the leaves Bolt and Nut.
const char* const kTree = R"json({
  "entries": [
    {"id": 1, "kind": "entry", "name": "Assembly1", "children": [2, 5, 6]},
    {"id": 2, "kind": "entry", "name": "Origin"},
    {"id": 5, "kind": "entry", "name": "Bolt"},
    {"id": 6, "kind": "entry", "name": "Nut"},
    {"id": 7, "kind": "entry", "name": "Inside"}],
  "arrangements": [{"internalName": "Model", "visibleName": "Model", "top": 1}],
  "default": 0})json";

// AddRef and Release both return the count they leave, so the pair yields the present count
// without changing it. With two holders, AddRef goes to 3 and Release answers 2. The object must
// be alive when it is passed in.
ULONG Refs(IUnknown* object) {
  object->AddRef();
  return object->Release();
}

// A null BSTR is a valid empty string, so it reads as empty and not as an error. The length comes
// from the BSTR's own prefix, so an embedded null character would not cut the text short.
std::wstring Text(BSTR text) { return text ? std::wstring(text, SysStringLen(text)) : std::wstring(); }

// Automation marks an omitted optional argument as VT_ERROR with DISP_E_PARAMNOTFOUND. A default
// CComVariant would be VT_EMPTY, which is a different value, so both fields have to be set by
// hand.
CComVariant Missing() {
  CComVariant missing;
  missing.vt = VT_ERROR;
  missing.scode = DISP_E_PARAMNOTFOUND;
  return missing;
}

// What the reorder handler was asked at its slot 5: "target=<path> position=<n>".
std::vector<std::string> MoveRequests() {
  // Reading also empties the log, so each call returns what was asked since the call before it.
  // Tests rely on this to discard requests from their own preparation before the move they want to
  // look at.
  std::vector<std::string> asked;
  for (const std::string& line : QzControl::LogEntries("usercommands.reorder")) {
    if (line.rfind("5 ", 0) != 0) continue;
    const size_t target = line.find("target=");
    const size_t dragging = line.find(" dragging=");
    // The cut runs from "target=" up to the blank before "dragging=", so the target path and the
    // position stay and the dragged nodes are dropped. The line must hold "target=": substr throws
    // when its start is npos.
    asked.push_back(line.substr(target, dragging - target));
  }
  QzControl::ClearLog("usercommands.reorder");
  return asked;
}

// Fixture for folders of one or more documents. NewTree appends a document and returns its index.
// The helpers take that index, with 0 as default, and turn entry names into paths, and paths into
// the folder and node objects a client would hold.
class BrowserFoldersTest : public QzPerItemsTest::PerItemsFixture {
 protected:
  // The base fixture comes up first. Capturing the reorder log here is what gives MoveRequests
  // something to read.
  void SetUp() override {
    PerItemsFixture::SetUp();
    QzControl::Capture("usercommands.reorder");
  }
  // Faults are cleared before the base fixture tears down, so a FailNext that a test armed but did
  // not reach cannot strike during the clean-up or in the next test.
  void TearDown() override {
    QzControl::ResetFaults();
    PerItemsFixture::TearDown();
  }

  // A document of the type with the tree and its folders; index is the fixture's document.
  size_t NewTree(int documentType) {
    // The tests use type 2 for assemblies and type 1 for parts. The new document goes to the end
    // of the fixture's list, which is why its index is Size() - 1 after the call.
    NewDocument(documentType, true);
    const size_t index = Size() - 1;
    BRxDocManager* manager = Manager(index);
    EXPECT_EQ(S_OK, manager->Load(kTree));
    BRxEntry* top = Entry(L"Assembly1", index);
    // The JSON describes plain entries, so the typed folders are made in code. The Alpha that gets
    // Inside is made before its namesake, and lookup by name returns the first match, so
    // Folder(L"Alpha") means this one.
    auto* alpha = manager->NewEntryOf<UCxUserFolderFixedEntry>(L"Alpha");
    auto* beta = manager->NewEntryOf<UCxUserFolderFixedEntry>(L"Beta");
    auto* second = manager->NewEntryOf<UCxUserFolderFixedEntry>(L"Alpha");
    auto* locked = manager->NewEntryOf<CMxDarnholtFolderEntry>(L"Locked");
    BRxEntry* bolt = Entry(L"Bolt", index);
    // Each folder is inserted directly before Bolt, so the four keep the order of the list:
    // Origin, Alpha, Beta, Alpha, Locked, Bolt, Nut. The element type is spelled out because the
    // pointers have different folder types.
    for (BRxEntry* folder : std::vector<BRxEntry*>{alpha, beta, second, locked}) top->AddChild(folder, bolt, true);
    // Inside is in the JSON but no entry there lists it as a child, so it hangs nowhere until this
    // call. With no sibling given it simply becomes Alpha's one member.
    alpha->AddChild(Entry(L"Inside", index), nullptr, true);
    return index;
  }

  BRxDocManager* Manager(size_t index = 0) { return Scene(index)->GetBRxDocManager(); }
  BRxArrangement* Arrangement(size_t index = 0) { return Manager(index)->Arrangements()[0]; }
  // Returns the first entry with the name anywhere in the document, whatever its parent, or null
  // when there is none. The second Alpha cannot be reached this way; tests find it among the top's
  // children and use PathTo.
  BRxEntry* Entry(const std::wstring& name, size_t index = 0) {
    for (BRxEntry* entry : Manager(index)->Entries())
      if (entry->Name() == name) return entry;
    return nullptr;
  }
  template <class T = UCxUserFolderFixedEntry>
  T* Folder(const std::wstring& name, size_t index = 0) {
    // Null when the entry is missing or has another type, since dynamic_cast passes a null pointer
    // through. Locked therefore needs the template argument CMxDarnholtFolderEntry, because the
    // default type is the ordinary user folder.
    return dynamic_cast<T*>(Entry(name, index));
  }
  // The path from the top through the entries named.
  BRxAbsPath Path(std::initializer_list<const wchar_t*> names, size_t index = 0) {
    // The names are looked up one by one and pushed in the order given; nothing here checks that
    // each is a child of the one before. An empty list gives the path of the top entry alone.
    BRxAbsPath path(Arrangement(index));
    path.Push(Entry(L"Assembly1", index));
    for (const wchar_t* name : names) path.Push(Entry(name, index));
    return path;
  }
  BRxAbsPath PathTo(BRxEntry* entry, size_t index = 0) {
    // Takes the entry itself, so it also works for names that occur twice. It fits direct children
    // of the top; for a deeper entry the caller pushes the remaining steps onto the result.
    BRxAbsPath path(Arrangement(index));
    path.Push(Entry(L"Assembly1", index));
    path.Push(entry);
    return path;
  }
  CComPtr<BrowserFolder> FolderAt(const BRxAbsPath& path, size_t index = 0) {
    // The factory hands over a counted reference, which the returned pointer owns. A failure is
    // recorded here but does not stop the test, so callers that go on to use the folder check it
    // for null themselves.
    CComPtr<BrowserFolder> folder;
    EXPECT_EQ(S_OK, factory_->GetBrowserFolderForPath(Doc(index), path, IID_BrowserFolder,
                                                      reinterpret_cast<void**>(&folder)));
    return folder;
  }
  CComPtr<BrowserFolder> FolderNamed(const wchar_t* name, size_t index = 0) {
    return FolderAt(Path({name}, index), index);
  }
  CComPtr<BrowserNode> NodeAt(const BRxAbsPath& path, size_t index = 0) {
    // Goes through the document's pane collection, not the private factory, so a node obtained
    // here is an independent check on the node that a folder reports. The reference to the
    // collection is dropped on return.
    CComPtr<BrowserPanes> panes;
    EXPECT_EQ(S_OK, Doc(index)->get_BrowserPanes(&panes));
    CComPtr<BrowserNode> node;
    EXPECT_EQ(S_OK, CQzBrowserPanes::FromUnknown(panes)->GetBrowserNodeForPath(path, IID_BrowserNode,
                                                                               reinterpret_cast<void**>(&node)));
    return node;
  }
  // Lists direct children in their order under a default context. Order and duplicates count in
  // the comparisons, so a node that lands one place off, or twice, makes a test fail.
  std::vector<std::wstring> ChildNames(BRxEntry* entry) {
    std::vector<std::wstring> names;
    for (BRxEntry* child : entry->Children(BRxContext())) names.push_back(child->Name());
    return names;
  }
  static std::wstring Name(BrowserFolder* folder) {
    CComBSTR name;
    EXPECT_EQ(S_OK, folder->get_Name(&name));
    return Text(name);
  }
};

// One object per path while held; the folder holds its pane, the pane its collection and
// document, and the last release unwinds them all.
TEST_F(BrowserFoldersTest, OneFolderPerPathWhileHeldAndTheHolderKeepsItsPane) {
  NewTree(2);
  CComPtr<BrowserFolder> folder = FolderNamed(L"Alpha");
  ASSERT_TRUE(folder);
  CComPtr<BrowserFolder> again = FolderNamed(L"Alpha");
  EXPECT_EQ(folder.p, again.p);
  // The second reference has to go before the counts below are read, so that one folder object
  // with one outside holder is what is being measured.
  again.Release();
  CQzBrowserFolderBase* object = CQzBrowserFolderBase::FromUnknown(folder);
  ASSERT_NE(nullptr, object);
  CQzBrowserPane* pane = object->Pane();
  ASSERT_NE(nullptr, pane);
  EXPECT_EQ(2u, Refs(pane->ControllingUnknown())) << "the collection's cache and the folder";
  CComPtr<BrowserFolder> other = FolderNamed(L"Beta");
  EXPECT_NE(folder.p, other.p);
  EXPECT_EQ(3u, Refs(pane->ControllingUnknown())) << "each held folder holds its pane";
  other.Release();
  EXPECT_EQ(2u, Refs(pane->ControllingUnknown()));

  // The document's own references gone, the folder alone keeps pane, collection and document.
  CComPtr<BrowserPanes> panes;
  ASSERT_EQ(S_OK, Doc()->get_BrowserPanes(&panes));
  // The raw pointer is kept for the identity check further down and owns nothing. Releasing the
  // local reference right after it matters: otherwise this test, and not the folder, would keep
  // the collection alive.
  CQzBrowserPanes* collection = CQzBrowserPanes::FromUnknown(panes);
  panes.Release();
  ReleaseDocuments();
  EXPECT_EQ(collection, pane->Owner());
  ObjectTypeEnum type{};
  EXPECT_EQ(S_OK, folder->get_Type(&type));
  EXPECT_EQ(0x03017600, type);
  EXPECT_EQ(L"Alpha", Name(folder));
  CComPtr<IDispatch> parent;
  EXPECT_EQ(S_OK, folder->get_Parent(&parent));
  parent.Release();
  // The count is taken after the parent node has been released, because a node still held here
  // could keep objects alive and hide what the folder's last release sets free.
  const int64_t live = QzControl::Counter("api.objects").load();
  folder.Release();
  EXPECT_GT(live, QzControl::Counter("api.objects").load()) << "the folder, its pane, the collection and the document go";
}

// The cache must not keep a folder alive by itself. The old and new addresses are not compared,
// because the allocator may hand out the same address again; the test instead checks that the path
// still yields a working folder with the right name.
TEST_F(BrowserFoldersTest, TheSamePathGivesANewObjectOnceReleased) {
  NewTree(2);
  CQzBrowserFolderBase* before = nullptr;
  {
    CComPtr<BrowserFolder> folder = FolderNamed(L"Beta");
    before = CQzBrowserFolderBase::FromUnknown(folder);
    ASSERT_NE(nullptr, before);
  }
  EXPECT_EQ(nullptr, CQzBrowserFolderBase::FromUnknown(nullptr));
  CComPtr<BrowserFolder> again = FolderNamed(L"Beta");
  ASSERT_TRUE(again);
  EXPECT_EQ(L"Beta", Name(again));
}

// The members a folder shares with its node, and what a client can read.
TEST_F(BrowserFoldersTest, NodeParentDescriptionAndObjectSupport) {
  NewTree(2);
  Folder(L"Alpha")->SetDescription(L"Purchased parts");
  CComPtr<BrowserFolder> folder = FolderNamed(L"Alpha");
  ASSERT_TRUE(folder);
  CComPtr<BrowserNode> node;
  ASSERT_EQ(S_OK, folder->get_BrowserNode(&node));
  EXPECT_EQ(NodeAt(Path({L"Alpha"})).p, node.p) << "the node of the folder's path";
  CComPtr<IDispatch> parent;
  ASSERT_EQ(S_OK, folder->get_Parent(&parent));
  // COM guarantees a stable pointer per object for IUnknown alone, so both sides are queried for
  // it before comparing. Comparing the IDispatch pointer with the node's pointer directly could
  // differ for one and the same object.
  CComQIPtr<IUnknown> parentIdentity(parent);
  CComQIPtr<IUnknown> topIdentity(NodeAt(Path({})));
  EXPECT_EQ(topIdentity.p, parentIdentity.p) << "the node's parent: the top node";
  CComBSTR text;
  ASSERT_EQ(S_OK, folder->get_Description(&text));
  EXPECT_EQ(L"Purchased parts", Text(text));
  // The variable starts with the opposite of the expected answer, so a getter that returned S_OK
  // without writing would be noticed. Other getters in these tests are checked the same way.
  VARIANT_BOOL feature = VARIANT_TRUE;
  ASSERT_EQ(S_OK, folder->get_IsPartFeatureFolder(&feature));
  EXPECT_EQ(VARIANT_FALSE, feature);
  EXPECT_EQ(S_OK, folder->put_PartFolderFlag(VARIANT_TRUE)) << "nothing for an ordinary folder";

  CComQIPtr<_IQzObjectSupport> support(folder);
  ASSERT_TRUE(support);
  void* native = nullptr;
  ASSERT_EQ(S_OK, support->GetNativeObject(&native));
  // The void pointer is cast back to BRxEntry, the type the support interface hands out, and the
  // folder pointer converts to that base for the comparison. Casting the void pointer straight to
  // the derived type would skip any base offset.
  EXPECT_EQ(Folder(L"Alpha"), static_cast<BRxEntry*>(native));
  CComPtr<IUnknown> document;
  ASSERT_EQ(S_OK, support->GetParentDocument(&document)) << "through the folder's pathed object";
  CComQIPtr<IUnknown> documentIdentity(Doc());
  CComQIPtr<IUnknown> answered(document);
  EXPECT_EQ(documentIdentity.p, answered.p);

  // Null out-pointers first.
  EXPECT_EQ(E_INVALIDARG, folder->get_BrowserNode(nullptr));
  EXPECT_EQ(E_INVALIDARG, folder->get_Parent(nullptr));
  EXPECT_EQ(E_INVALIDARG, folder->get_Name(nullptr));
  EXPECT_EQ(E_INVALIDARG, folder->get_Description(nullptr));
  EXPECT_EQ(E_INVALIDARG, folder->get_DisplayContext(nullptr));
  EXPECT_EQ(E_INVALIDARG, folder->get_FolderProperty1(nullptr));
  EXPECT_EQ(E_INVALIDARG, folder->get_Type(nullptr));
  EXPECT_EQ(E_INVALIDARG, support->GetNativeObject(nullptr));
}

// Every change of an ordinary folder is one step of the document's undo.
TEST_F(BrowserFoldersTest, RenameDeleteAndPropertyChangesAreEachOneUndoableStep) {
  NewTree(2);
  CComPtr<BrowserFolder> alpha = FolderNamed(L"Alpha");
  CComPtr<BrowserFolder> beta = FolderNamed(L"Beta");
  ASSERT_TRUE(alpha && beta);
  BRxEntry* top = Entry(L"Assembly1");
  // Takes back the last completed transaction. ASSERT_TRUE needs a function that returns void,
  // which the lambda does; if it fails, it leaves the lambda and not the test.
  auto undo = [] { ASSERT_TRUE(RSeTxnMgr::UndoTxn(RSeTxnMgr::kLastCompletedTxn).IsSuccess()); };

  EXPECT_EQ(E_INVALIDARG, alpha->put_Name(nullptr));
  EXPECT_EQ(E_INVALIDARG, alpha->put_Name(CComBSTR(L"")));
  ASSERT_EQ(S_OK, alpha->put_Name(CComBSTR(L"Fasteners")));
  EXPECT_EQ(L"Fasteners", Name(alpha));
  undo();
  EXPECT_EQ(L"Alpha", Name(alpha));

  VARIANT_BOOL value = VARIANT_TRUE;
  ASSERT_EQ(S_OK, beta->get_FolderProperty2(&value));
  EXPECT_EQ(VARIANT_FALSE, value);
  ASSERT_EQ(S_OK, beta->put_FolderProperty2(VARIANT_TRUE));
  ASSERT_EQ(S_OK, beta->get_FolderProperty2(&value));
  EXPECT_EQ(VARIANT_TRUE, value);
  // Property 3 is read after property 2 was set, to show that the setters do not share one flag or
  // write to a neighbour.
  ASSERT_EQ(S_OK, beta->get_FolderProperty3(&value));
  EXPECT_EQ(VARIANT_FALSE, value) << "one property at a time";
  undo();
  ASSERT_EQ(S_OK, beta->get_FolderProperty2(&value));
  EXPECT_EQ(VARIANT_FALSE, value);

  // Deleting a folder puts its children in its place.
  ASSERT_EQ(S_OK, alpha->Delete());
  // Alpha's single member Inside moves up to where Alpha stood, between Origin and Beta. The Alpha
  // still in the list is the second folder of that name: the delete goes by the path's entry, not
  // by its name.
  EXPECT_EQ((std::vector<std::wstring>{L"Origin", L"Inside", L"Beta", L"Alpha", L"Locked", L"Bolt", L"Nut"}),
            ChildNames(top));
  // Not marked: the folder object stays and fails where its entry is gone.
  CComBSTR gone;
  EXPECT_EQ(E_FAIL, alpha->get_Description(&gone));
  EXPECT_EQ(E_FAIL, alpha->put_FolderProperty1(VARIANT_TRUE));
  // The refused change just above must not count as a completed step, since this undo has to take
  // back the delete. Afterwards the same held folder object reads its name again, without being
  // fetched anew.
  undo();
  EXPECT_EQ((std::vector<std::wstring>{L"Origin", L"Alpha", L"Beta", L"Alpha", L"Locked", L"Bolt", L"Nut"}),
            ChildNames(top));
  EXPECT_EQ(L"Alpha", Name(alpha));
}

// The model's own folders refuse every change but their display context.
TEST_F(BrowserFoldersTest, ReadOnlyFoldersRefuseChangesAndReadFalse) {
  NewTree(2);
  // The entry really has property 1 set. This lets the test tell a fixed answer of false from the
  // entry's own value, and lets the later check on the entry show that the refused put changed
  // nothing.
  Folder<CMxDarnholtFolderEntry>(L"Locked")->SetFolderProperty1(true);
  CComPtr<BrowserFolder> locked = FolderNamed(L"Locked");
  ASSERT_TRUE(locked);
  CComPtr<BrowserNode> bolt = NodeAt(Path({L"Bolt"}));
  // The calls are stored as lambdas so that each runs inside its own trace below, which names the
  // member that failed to refuse.
  struct Row {
    const char* what;
    std::function<HRESULT()> call;
  };
  const std::vector<Row> refused = {
      {"Delete", [&] { return locked->Delete(); }},
      {"Name", [&] { return locked->put_Name(CComBSTR(L"Mine")); }},
      {"FolderProperty1", [&] { return locked->put_FolderProperty1(VARIANT_FALSE); }},
      {"FolderProperty2", [&] { return locked->put_FolderProperty2(VARIANT_TRUE); }},
      {"FolderProperty3", [&] { return locked->put_FolderProperty3(VARIANT_TRUE); }},
      {"FolderProperty4", [&] { return locked->put_FolderProperty4(VARIANT_TRUE); }},
      {"Add", [&] { return locked->Add(bolt, Missing(), VARIANT_TRUE); }},
      {"Place", [&] { return locked->Place(bolt, Missing(), VARIANT_TRUE); }},
  };
  for (const Row& row : refused) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(E_ACCESSDENIED, row.call());
  }
  EXPECT_EQ(L"Locked", Name(locked));
  EXPECT_TRUE(Folder<CMxDarnholtFolderEntry>(L"Locked")->GetFolderProperty1());
  // An empty list shows that Add and Place were turned down before the reorder handler was asked
  // to move anything, not refused by the handler itself.
  EXPECT_TRUE(MoveRequests().empty()) << "no move was asked for";
  // Pointers to the interface's members let one loop run the four getters with the same check. The
  // calling convention is part of the pointer type and must match the interface's declaration.
  HRESULT (STDMETHODCALLTYPE BrowserFolder::*gets[])(VARIANT_BOOL*) = {
      &BrowserFolder::get_FolderProperty1, &BrowserFolder::get_FolderProperty2, &BrowserFolder::get_FolderProperty3,
      &BrowserFolder::get_FolderProperty4};
  for (auto get : gets) {
    VARIANT_BOOL value = VARIANT_TRUE;
    EXPECT_EQ(S_OK, (locked.p->*get)(&value));
    EXPECT_EQ(VARIANT_FALSE, value) << "property 1 is set, and still reads false";
  }
  // The display context is no protected change.
  ASSERT_EQ(S_OK, locked->put_DisplayContext(kDisplayInTopDocumentOnly));
  BrowserFolderDisplayContextEnum context{};
  ASSERT_EQ(S_OK, locked->get_DisplayContext(&context));
  EXPECT_EQ(kDisplayInTopDocumentOnly, context);

  // A read-only folder's node cannot be moved into another folder either.
  CComPtr<BrowserFolder> beta = FolderNamed(L"Beta");
  // Beta itself accepts members, so the refusal here comes from the node being moved and not from
  // the folder that would receive it.
  EXPECT_EQ(E_ACCESSDENIED, beta->Add(NodeAt(Path({L"Locked"})), Missing(), VARIANT_TRUE));
}

// Slots 27 and 28: the three contexts as folder properties 7, 5 and 6; the active edit context
// wins when the entry says both.
TEST_F(BrowserFoldersTest, DisplayContextPutAndGet) {
  NewTree(2);
  CComPtr<BrowserFolder> beta = FolderNamed(L"Beta");
  auto context = [&] {
    BrowserFolderDisplayContextEnum value{};
    EXPECT_EQ(S_OK, beta->get_DisplayContext(&value));
    return static_cast<LONG>(value);
  };
  EXPECT_EQ(0x1DF01, context());
  // The starting value 0x1DF01 comes last on purpose of coverage: putting it first would change
  // nothing, while here it must clear the flag that 0x1DF03 left behind.
  for (LONG wanted : {0x1DF02L, 0x1DF03L, 0x1DF01L}) {
    SCOPED_TRACE(wanted);
    ASSERT_EQ(S_OK, beta->put_DisplayContext(static_cast<BrowserFolderDisplayContextEnum>(wanted)));
    EXPECT_EQ(wanted, context());
  }
  // 0x1DF00 and 0x1DF04 lie directly outside the accepted range 0x1DF01 to 0x1DF03, so they pin
  // both ends; 0 and -1 cover values far from it.
  for (LONG refused : {0L, 0x1DF00L, 0x1DF04L, -1L}) {
    SCOPED_TRACE(refused);
    EXPECT_EQ(E_INVALIDARG, beta->put_DisplayContext(static_cast<BrowserFolderDisplayContextEnum>(refused)));
  }
  // Both flags are set on the entry directly, because a put through the interface selects a single
  // context and would not leave this combination. The getter then has to choose, and answers
  // 0x1DF02.
  Folder(L"Beta")->SetDisplayInActiveEditContextOnly(true);
  Folder(L"Beta")->SetDisplayInTopDocumentOnly(true);
  EXPECT_EQ(0x1DF02, context());
  ASSERT_TRUE(RSeTxnMgr::UndoTxn(RSeTxnMgr::kLastCompletedTxn).IsSuccess());
}

// Add and Place through the reorder handler: where the node goes and with which position code,
// read from what the handler was asked and from the tree afterwards.
TEST_F(BrowserFoldersTest, AddAndPlacePositionCodesThroughTheReorderHandler) {
  // One move and its expected outcome. The target, when there is one, is Inside, the member Alpha
  // starts with; "asked" is the text MoveRequests should return, and the two lists are the
  // children of Alpha and of the top afterwards.
  struct Row {
    const char* what;
    bool add;
    bool withTarget;
    VARIANT_BOOL before;
    const char* asked;
    std::vector<std::wstring> alphaChildren;
    std::vector<std::wstring> topChildren;
  };
  // Position 1 means before the target path, 2 into it and 3 after it. Without a target, Add goes
  // into the folder and ignores the before flag, while Place puts the node beside the folder
  // itself. With a target, both act alike and go beside that member.
  const std::vector<Row> rows = {
      {"Add, no target, before", true, false, VARIANT_TRUE, "target=Assembly1:Alpha position=2",
       {L"Inside", L"Bolt"}, {L"Origin", L"Alpha", L"Beta", L"Alpha", L"Locked", L"Nut"}},
      {"Add, no target, after", true, false, VARIANT_FALSE, "target=Assembly1:Alpha position=2",
       {L"Inside", L"Bolt"}, {L"Origin", L"Alpha", L"Beta", L"Alpha", L"Locked", L"Nut"}},
      {"Place, no target, before", false, false, VARIANT_TRUE, "target=Assembly1:Alpha position=1",
       {L"Inside"}, {L"Origin", L"Bolt", L"Alpha", L"Beta", L"Alpha", L"Locked", L"Nut"}},
      {"Place, no target, after", false, false, VARIANT_FALSE, "target=Assembly1:Alpha position=3",
       {L"Inside"}, {L"Origin", L"Alpha", L"Bolt", L"Beta", L"Alpha", L"Locked", L"Nut"}},
      {"Add, target, before", true, true, VARIANT_TRUE, "target=Assembly1:Alpha:Inside position=1",
       {L"Bolt", L"Inside"}, {L"Origin", L"Alpha", L"Beta", L"Alpha", L"Locked", L"Nut"}},
      {"Add, target, after", true, true, VARIANT_FALSE, "target=Assembly1:Alpha:Inside position=3",
       {L"Inside", L"Bolt"}, {L"Origin", L"Alpha", L"Beta", L"Alpha", L"Locked", L"Nut"}},
      {"Place, target, before", false, true, VARIANT_TRUE, "target=Assembly1:Alpha:Inside position=1",
       {L"Bolt", L"Inside"}, {L"Origin", L"Alpha", L"Beta", L"Alpha", L"Locked", L"Nut"}},
      {"Place, target, after", false, true, VARIANT_FALSE, "target=Assembly1:Alpha:Inside position=3",
       {L"Inside", L"Bolt"}, {L"Origin", L"Alpha", L"Beta", L"Alpha", L"Locked", L"Nut"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // Each row gets a document of its own, so the index grows from 0 to 7 and no row sees the
    // result of another one.
    const size_t index = NewTree(2);
    CComPtr<BrowserFolder> alpha = FolderAt(PathTo(Folder(L"Alpha", index), index), index);
    ASSERT_TRUE(alpha);
    CComPtr<BrowserNode> bolt = NodeAt(Path({L"Bolt"}, index), index);
    CComVariant target = Missing();
    if (row.withTarget) {
      // Inside sits two levels below the top, so its path is Alpha's path plus one more step. The
      // node for that path is then wrapped in a variant, as a client would pass it.
      BRxAbsPath inside = PathTo(Folder(L"Alpha", index), index);
      inside.Push(Entry(L"Inside", index));
      target = CComVariant(NodeAt(inside, index));
    }
    // Drops whatever the preparation may have logged, so the comparison below demands exactly one
    // request from the single move.
    MoveRequests();
    const HRESULT hr = row.add ? alpha->Add(bolt, target, row.before) : alpha->Place(bolt, target, row.before);
    ASSERT_EQ(S_OK, hr);
    EXPECT_EQ(std::vector<std::string>{row.asked}, MoveRequests());
    EXPECT_EQ(row.alphaChildren, ChildNames(Folder(L"Alpha", index)));
    EXPECT_EQ(row.topChildren, ChildNames(Entry(L"Assembly1", index)));
    ASSERT_TRUE(RSeTxnMgr::UndoTxn(RSeTxnMgr::kLastCompletedTxn).IsSuccess());
    // One undo must bring Alpha back to Inside alone. If the move were split into several steps,
    // Bolt could still be listed here after the first.
    EXPECT_EQ(std::vector<std::wstring>{L"Inside"}, ChildNames(Folder(L"Alpha", index))) << "one undoable move";
  }
}

TEST_F(BrowserFoldersTest, MovesTheHandlerOrTheArgumentsRefuse) {
  NewTree(2);
  CComPtr<BrowserFolder> beta = FolderNamed(L"Beta");
  CComPtr<BrowserNode> bolt = NodeAt(Path({L"Bolt"}));
  EXPECT_EQ(E_INVALIDARG, beta->Add(nullptr, Missing(), VARIANT_TRUE));
  // First establishes that a folder does not answer for the node interface. That makes the folder
  // a fitting wrong target below: it is a proper object, yet not a node.
  CComPtr<BrowserNode> notANode;
  beta->QueryInterface(IID_BrowserNode, reinterpret_cast<void**>(&notANode));
  EXPECT_EQ(nullptr, notANode.p);
  // A target that is no node, or a string that cannot become an object.
  EXPECT_EQ(E_FAIL, beta->Place(bolt, CComVariant(beta.p), VARIANT_TRUE));
  // A string has no conversion to an object, so the call must fail; the exact code is left open
  // here, unlike in the neighbouring checks.
  EXPECT_NE(S_OK, beta->Place(bolt, CComVariant(L"Nut"), VARIANT_TRUE));
  // The target at the top: nothing before or after it (handler slot 4).
  EXPECT_EQ(E_FAIL, beta->Place(bolt, CComVariant(NodeAt(Path({}))), VARIANT_TRUE));
  // Each pass makes one of the handler's steps fail once and expects the move to end with E_FAIL.
  // It also shows that the step is reached at all: were it skipped, the Add would succeed and the
  // check would fail.
  for (const char* point : {"UCxReorderHandler.CanReorderInDocument", "UCxReorderHandler.ArePathsMovable",
                            "UCxReorderHandler.IsValidTarget", "UCxReorderHandler.GetProcessChangeRequestInfo"}) {
    SCOPED_TRACE(point);
    QzControl::FailNext(point, 1, 0);
    EXPECT_EQ(E_FAIL, beta->Add(bolt, Missing(), VARIANT_TRUE));
  }
  EXPECT_EQ((std::vector<std::wstring>{L"Origin", L"Alpha", L"Beta", L"Alpha", L"Locked", L"Bolt", L"Nut"}),
            ChildNames(Entry(L"Assembly1")))
      << "nothing moved";
}

// A moved folder may go while the handler asks (its property 4 set for the question) and has its
// own value back afterwards, whatever the handler answered.
TEST_F(BrowserFoldersTest, AMovedFolderGetsItsProperty4Back) {
  NewTree(2);
  // The last entry serves as a starting value that is not null. The loop then replaces it with the
  // top's child that is named Alpha but is not the one a lookup by name finds.
  auto* second = Manager()->Entries().back();  // Locked is last: take the second Alpha by position
  for (BRxEntry* entry : Entry(L"Assembly1")->Children(BRxContext()))
    if (entry->Name() == L"Alpha" && entry != Folder(L"Alpha")) second = entry;
  auto* moved = dynamic_cast<UCxUserFolderFixedEntry*>(second);
  ASSERT_NE(nullptr, moved);
  ASSERT_FALSE(moved->GetFolderProperty4());
  CComPtr<BrowserFolder> beta = FolderNamed(L"Beta");
  // The path is built from the entry pointer, since a path by name would lead to the first Alpha.
  CComPtr<BrowserNode> node = NodeAt(PathTo(moved));

  // The fault strikes once, so the first Add is refused and the same call further down goes
  // through. Property 4 is read after each, because the temporary value has to be undone on both
  // ways out.
  QzControl::FailNext("UCxReorderHandler.CanMoveFolders", 1, 0);
  EXPECT_EQ(E_FAIL, beta->Add(node, Missing(), VARIANT_TRUE));
  EXPECT_FALSE(moved->GetFolderProperty4()) << "restored after a refusal";
  EXPECT_TRUE(ChildNames(Folder(L"Beta")).empty());

  ASSERT_EQ(S_OK, beta->Add(node, Missing(), VARIANT_TRUE)) << "property 4 false does not stop the API's move";
  EXPECT_FALSE(moved->GetFolderProperty4()) << "restored after the move";
  EXPECT_EQ(std::vector<std::wstring>{L"Alpha"}, ChildNames(Folder(L"Beta")));
}

// Reference keys: the entry's key bytes through QzRefKey, refused where the segment holds no
// editable model; the transient key is the entry's address.
TEST_F(BrowserFoldersTest, ReferenceKeys) {
  NewTree(2);
  CComPtr<BrowserFolder> alpha = FolderNamed(L"Alpha");
  SAFEARRAY* key = nullptr;
  EXPECT_EQ(E_INVALIDARG, alpha->GetReferenceKey(nullptr, 0));
  ASSERT_EQ(S_OK, alpha->GetReferenceKey(&key, 0));
  ASSERT_NE(nullptr, key);
  EXPECT_LT(0u, key->rgsabound[0].cElements);
  SAFEARRAY* second = nullptr;
  ASSERT_EQ(S_OK, FolderNamed(L"Beta")->GetReferenceKey(&second, 7));
  // The lengths are compared first, so memcmp runs only when both arrays have the same number of
  // bytes and cannot read past the shorter one. Keys of different length already count as
  // different.
  EXPECT_FALSE(key->rgsabound[0].cElements == second->rgsabound[0].cElements &&
               memcmp(key->pvData, second->pvData, key->rgsabound[0].cElements) == 0)
      << "two folders, two keys";
  SafeArrayDestroy(second);
  // The variable still holds the first array when it is passed in again. The call puts a new one
  // in its place, so the caller has a single array to destroy afterwards.
  ASSERT_EQ(S_OK, alpha->GetReferenceKey(&key, 0)) << "an array already there is replaced";
  SafeArrayDestroy(key);
  key = nullptr;

  CComPtr<IQzReferenceKey> face;
  ASSERT_EQ(S_OK, alpha->QueryInterface(IID_IQzReferenceKey, reinterpret_cast<void**>(&face)));
  GUID type{};
  ASSERT_EQ(S_OK, face->get_ObjectType(&type));
  EXPECT_EQ(IID_IDispatch, type) << "the framework's dispatch id";
  ULONG transient = 0;
  ASSERT_EQ(S_OK, face->get_TransientKey(&transient));
  // The transient key is a 32-bit value, so only the low half of a 64-bit address survives: an
  // entry at 0x000001A2B3C4D5E6 would give 0xB3C4D5E6. It identifies the entry only while that
  // entry exists at this address.
  EXPECT_EQ(static_cast<ULONG>(reinterpret_cast<uintptr_t>(Folder(L"Alpha")) & 0xFFFFFFFFu), transient);
  ULONG revision = 0;
  EXPECT_EQ(E_NOTIMPL, face->get_RevisionId(&revision));
  EXPECT_EQ(E_INVALIDARG, face->get_TransientKey(nullptr));
  ULONG size = 0;
  EXPECT_EQ(E_INVALIDARG, face->get_Key(0, &size, nullptr));

  // A positive and a negative answer from MakeKey must both count as failure. A test for negative
  // values alone would let the 1 pass as success.
  for (int32_t made : {1, -5}) {
    SCOPED_TRACE(made);
    QzControl::FailNext("QzRSe::MakeKey", 1, made);
    EXPECT_EQ(E_FAIL, alpha->GetReferenceKey(&key, 0));
    EXPECT_EQ(nullptr, key);
  }
  RSeSegment* segment = Scene()->GetRSeDb()->Segment();
  // This refusal has its own code, E_UNEXPECTED, apart from the E_FAIL of a key that could not be
  // made. The mark sits on the document's segment, not on the folder, so it is taken off again
  // right after the call.
  segment->MarkOutsideEditableModel(true);
  EXPECT_EQ(E_UNEXPECTED, alpha->GetReferenceKey(&key, 0));
  segment->MarkOutsideEditableModel(false);
  EXPECT_EQ(nullptr, key);
}

// The companion the document's attributes factory makes for a folder's pathed object.
TEST_F(BrowserFoldersTest, AttributeObjectFromTheDocumentsFactory) {
  NewTree(2);
  CComPtr<BrowserFolder> alpha = FolderNamed(L"Alpha");
  CQzBrowserFolderBase* object = CQzBrowserFolderBase::FromUnknown(alpha);
  EXPECT_EQ(E_INVALIDARG, object->GetAttributeObject(nullptr));
  CComPtr<IDispatch> companion;
  ASSERT_EQ(S_OK, object->GetAttributeObject(&companion));
  EXPECT_NE(nullptr, companion.p);
  // The pointer must be empty before its address is passed again, as CComPtr expects. It also
  // makes the later null check tell something about the failed call.
  companion.Release();
  // The factory's own error code does not come through: running out of memory inside it reaches
  // the caller as E_FAIL.
  QzControl::FailNext("CQzApiDocument.CreateCompanion", 1, E_OUTOFMEMORY);
  EXPECT_EQ(E_FAIL, object->GetAttributeObject(&companion));
  EXPECT_EQ(nullptr, companion.p);
}

// A pane the user interface detached leaves its folders without a document to run requests.
TEST_F(BrowserFoldersTest, AFolderOfADetachedPaneRefusesChanges) {
  NewTree(2);
  CComPtr<BrowserFolder> beta = FolderNamed(L"Beta");
  CComPtr<BrowserNode> bolt = NodeAt(Path({L"Bolt"}));
  // The raw pane pointer stays valid because beta holds its pane. Beta and Bolt's node are both
  // fetched before the pane is detached, so the refusals below concern objects the client already
  // had.
  CQzBrowserPane* pane = CQzBrowserFolderBase::FromUnknown(beta)->Pane();
  ASSERT_EQ(S_OK, factory_->DetachBrowserPane(static_cast<BrowserPaneObject*>(pane)));
  EXPECT_EQ(E_FAIL, beta->put_Name(CComBSTR(L"New")));
  EXPECT_EQ(E_FAIL, beta->Delete());
  EXPECT_EQ(E_FAIL, beta->put_FolderProperty3(VARIANT_TRUE));
  EXPECT_EQ(E_FAIL, beta->put_DisplayContext(kDisplayInTopDocumentOnly));
  EXPECT_EQ(E_FAIL, beta->Add(bolt, Missing(), VARIANT_TRUE));
  EXPECT_EQ(L"Beta", Name(beta)) << "reading needs no document";
  EXPECT_EQ((std::vector<std::wstring>{L"Origin", L"Alpha", L"Beta", L"Alpha", L"Locked", L"Bolt", L"Nut"}),
            ChildNames(Entry(L"Assembly1")));
}

// Position 66: the folder of a document's browser path.
TEST_F(BrowserFoldersTest, PrivateFactoryFolderOfAPath) {
  NewTree(2);
  NewDocument(2, true);
  const BRxAbsPath path = Path({L"Beta"});
  // Starts as a non-null value, so that the null found after a failed call shows that the factory
  // cleared the pointer.
  void* out = reinterpret_cast<void*>(0x1);
  EXPECT_EQ(E_INVALIDARG, factory_->GetBrowserFolderForPath(nullptr, path, IID_BrowserFolder, &out));
  EXPECT_EQ(E_INVALIDARG, factory_->GetBrowserFolderForPath(Doc(), path, IID_BrowserFolder, nullptr));
  // Same entries as the good path but no arrangement, which gives E_FAIL. The opposite case
  // further down, an arrangement without entries, is treated as a bad argument and gives
  // E_INVALIDARG.
  BRxAbsPath noArrangement(nullptr, path.Entries());
  EXPECT_EQ(E_FAIL, factory_->GetBrowserFolderForPath(Doc(), noArrangement, IID_BrowserFolder, &out));
  EXPECT_EQ(nullptr, out);
  // An object that is no document, and an arrangement of another document's panes.
  CComPtr<BrowserFolder> folder = FolderAt(path);
  EXPECT_EQ(E_NOINTERFACE, factory_->GetBrowserFolderForPath(folder, path, IID_BrowserFolder, &out));
  EXPECT_EQ(E_INVALIDARG, factory_->GetBrowserFolderForPath(Doc(), BRxAbsPath(Arrangement()), IID_BrowserFolder, &out))
      << "an empty path";
  CComPtr<IUnknown> unknown;
  // Asking for IUnknown while the folder is held must lead to the same object, so its identity
  // pointer is compared with the held folder's.
  ASSERT_EQ(S_OK, factory_->GetBrowserFolderForPath(Doc(), path, IID_IUnknown, reinterpret_cast<void**>(&unknown)));
  CComQIPtr<IUnknown> identity(folder);
  EXPECT_EQ(identity.p, unknown.p);
  EXPECT_EQ(E_NOINTERFACE, factory_->GetBrowserFolderForPath(Doc(), Path({L"Alpha"}), IID_BrowserPanes, &out));
  EXPECT_EQ(nullptr, out);
}

// Nothing at the end of the path, or nowhere to run: E_FAIL, never a crash.
TEST_F(BrowserFoldersTest, AFolderWhoseEntryWentFailsEverywhere) {
  NewTree(2);
  CComPtr<BrowserFolder> beta = FolderNamed(L"Beta");
  ASSERT_TRUE(beta);
  // The entry is destroyed through the manager, behind the folder's back, while the client still
  // holds the folder. The object has to survive this and find out at each call that its path no
  // longer ends at an entry.
  ASSERT_TRUE(Manager()->DestroyEntry(Folder(L"Beta")));
  CComBSTR text;
  VARIANT_BOOL value = VARIANT_TRUE;
  BrowserFolderDisplayContextEnum context{};
  EXPECT_EQ(S_OK, beta->get_Name(&text)) << "a name that is none reads empty";
  EXPECT_EQ(L"", Text(text));
  CComBSTR description;
  EXPECT_EQ(E_FAIL, beta->get_Description(&description));
  EXPECT_EQ(E_FAIL, beta->get_FolderProperty1(&value));
  // The getter failed, yet it replaced the initial VARIANT_TRUE, so a caller that ignores the
  // result still reads a defined value.
  EXPECT_EQ(VARIANT_FALSE, value);
  EXPECT_EQ(E_FAIL, beta->put_FolderProperty1(VARIANT_TRUE));
  EXPECT_EQ(E_FAIL, beta->get_DisplayContext(&context));
  EXPECT_EQ(E_FAIL, beta->put_DisplayContext(kDisplayEverywhere));
  EXPECT_EQ(E_FAIL, beta->put_Name(CComBSTR(L"New")));
  EXPECT_EQ(E_FAIL, beta->Delete());
  SAFEARRAY* key = nullptr;
  EXPECT_EQ(E_FAIL, beta->GetReferenceKey(&key, 0));
  CComQIPtr<_IQzObjectSupport> support(beta);
  void* native = nullptr;
  EXPECT_EQ(E_FAIL, support->GetNativeObject(&native));
}

// A part's feature user folder: members through the browser service, the part-modeling requests,
// the part service's flag, and fixed answers for the rest.
class FeatureFoldersTest : public BrowserFoldersTest {
 protected:
  void SetUp() override {
    BrowserFoldersTest::SetUp();
    NewTree(1);
    model_ = FBxModel::Of(Scene()->GetRSeDb());
    ASSERT_NE(nullptr, model_);
    // The model folder and its browser entry carry the same name but are separate objects.
    // SetModelRef links them, giving a request made through the browser folder a model object to
    // work on.
    RDxUserFolder* modelFolder = model_->AddUserFolder(L"Holes");
    entry_ = Manager()->NewEntryOf<PMxUserFolderEntry>(L"Holes");
    entry_->SetModelRef(RSeFatTransactedRefBase(modelFolder));
    for (const wchar_t* name : {L"Hole1", L"Hole2"}) {
      RDxObject* hole = model_->AddObject(RDxObjectKind::Node, name, 0x05005E00);
      BRxEntry* shown = Manager()->NewEntry(name);
      shown->SetModelRef(RSeFatTransactedRefBase(hole));
      entry_->AddChild(shown, nullptr, true);
    }
    RDxObject* fillet = model_->AddObject(RDxObjectKind::Node, L"Fillet", 0x05005E00);
    // Bolt now stands for the model object Fillet but keeps its browser name, which is why the
    // expected lists say Bolt. Nut gets no model object on purpose of contrast: a test uses it as
    // a node that cannot be added.
    Entry(L"Bolt")->SetModelRef(RSeFatTransactedRefBase(fillet));
    // Inserted before Bolt, the folder lands between Locked and Bolt. The expected list after a
    // delete depends on this place.
    Entry(L"Assembly1")->AddChild(entry_, Entry(L"Bolt"), true);
    folder_ = FolderAt(PathTo(entry_));
    // A fatal failure in SetUp keeps the test body from running, so the tests can use the folder
    // without checking it again.
    ASSERT_TRUE(folder_);
  }

  BRxAbsPath HolePath(const wchar_t* name) {
    BRxAbsPath path = PathTo(entry_);
    path.Push(Entry(name));
    return path;
  }

  // The model and the entry are plain pointers that own nothing. The folder is a counted reference
  // and, unless a test releases it, lasts until the fixture object is destroyed, which is after
  // TearDown.
  FBxModel* model_ = nullptr;
  PMxUserFolderEntry* entry_ = nullptr;
  CComPtr<BrowserFolder> folder_;
};

TEST_F(FeatureFoldersTest, FixedAnswersOfAFeatureFolder) {
  // The class shows that the factory picked the feature folder for this entry type, rather than
  // the ordinary one whose answers differ in nearly each check below.
  EXPECT_NE(nullptr, dynamic_cast<CQzBrowserFeatureUserFolder*>(CQzBrowserFolderBase::FromUnknown(folder_)));
  HRESULT (STDMETHODCALLTYPE BrowserFolder::*gets[])(VARIANT_BOOL*) = {
      &BrowserFolder::get_FolderProperty1, &BrowserFolder::get_FolderProperty2, &BrowserFolder::get_FolderProperty3,
      &BrowserFolder::get_FolderProperty4, &BrowserFolder::get_IsPartFeatureFolder};
  for (auto get : gets) {
    VARIANT_BOOL value = VARIANT_FALSE;
    EXPECT_EQ(S_OK, (folder_.p->*get)(&value));
    EXPECT_EQ(VARIANT_TRUE, value);
    EXPECT_EQ(E_INVALIDARG, (folder_.p->*get)(nullptr));
  }
  HRESULT (STDMETHODCALLTYPE BrowserFolder::*puts[])(VARIANT_BOOL) = {
      &BrowserFolder::put_FolderProperty1, &BrowserFolder::put_FolderProperty2, &BrowserFolder::put_FolderProperty3,
      &BrowserFolder::put_FolderProperty4};
  for (auto put : puts) EXPECT_EQ(E_NOTIMPL, (folder_.p->*put)(VARIANT_TRUE));
  EXPECT_EQ(E_NOTIMPL, folder_->put_DisplayContext(kDisplayEverywhere));
  BrowserFolderDisplayContextEnum context{};
  EXPECT_EQ(E_NOTIMPL, folder_->get_DisplayContext(&context));
  CComBSTR text;
  ASSERT_EQ(S_OK, folder_->get_Description(&text));
  EXPECT_EQ(L"", Text(text));
  EXPECT_EQ(L"Holes", Name(folder_));
  EXPECT_EQ(0, CQzBrowserFolderBase::FromUnknown(folder_)->PartRepID()) << "no sheet metal here";
}

// The feature folder keeps the cache's rule: one object per path while held, holding its pane.
TEST_F(FeatureFoldersTest, OneFeatureFolderPerPathWhileHeld) {
  CQzBrowserFolderBase* object = CQzBrowserFolderBase::FromUnknown(folder_);
  ASSERT_NE(nullptr, object);
  CQzBrowserPane* pane = object->Pane();
  ASSERT_NE(nullptr, pane);
  EXPECT_EQ(2u, Refs(pane->ControllingUnknown())) << "the collection's cache and the folder";
  // The temporary returned here holds a reference until the end of the statement, then lets go.
  // The release further down is therefore again the last one.
  EXPECT_EQ(folder_.p, FolderAt(PathTo(entry_)).p);
  const size_t live = QzLiveObjects<CQzBrowserFolderBase>::All().size();
  folder_.Release();
  EXPECT_EQ(live - 1, QzLiveObjects<CQzBrowserFolderBase>::All().size()) << "gone with its last holder, and its pane";
  CComPtr<BrowserFolder> again = FolderAt(PathTo(entry_));
  ASSERT_TRUE(again);
  EXPECT_NE(nullptr, dynamic_cast<CQzBrowserFeatureUserFolder*>(CQzBrowserFolderBase::FromUnknown(again)));
  EXPECT_EQ(L"Holes", Name(again));
}

TEST_F(FeatureFoldersTest, RenameAndDeleteThroughThePartModelingRequests) {
  EXPECT_EQ(E_INVALIDARG, folder_->put_Name(nullptr));
  // Unlike an ordinary folder, which answers E_INVALIDARG itself, this one hands the empty name to
  // the request. The check asks only for a failure, plus an unchanged name.
  EXPECT_NE(S_OK, folder_->put_Name(CComBSTR(L""))) << "an empty name is passed on, and refused there";
  EXPECT_EQ(L"Holes", Name(folder_));
  ASSERT_EQ(S_OK, folder_->put_Name(CComBSTR(L"Drillings")));
  EXPECT_EQ(L"Drillings", Name(folder_));
  ASSERT_TRUE(RSeTxnMgr::UndoTxn(RSeTxnMgr::kLastCompletedTxn).IsSuccess());
  EXPECT_EQ(L"Holes", Name(folder_));

  BRxEntry* top = Entry(L"Assembly1");
  ASSERT_EQ(S_OK, folder_->Delete());
  // Hole1 and Hole2 take the place of Holes between Locked and Bolt, in their old order.
  EXPECT_EQ((std::vector<std::wstring>{L"Origin", L"Alpha", L"Beta", L"Alpha", L"Locked", L"Hole1", L"Hole2", L"Bolt",
                                       L"Nut"}),
            ChildNames(top));
  ASSERT_TRUE(RSeTxnMgr::UndoTxn(RSeTxnMgr::kLastCompletedTxn).IsSuccess());
  EXPECT_EQ(L"Holes", Name(folder_));
}

// Members move through the browser service's slot 6: codes 3 into the folder, 0 before and 1
// after; a target must be one of the folder's own members.
TEST_F(FeatureFoldersTest, MembersThroughTheBrowserService) {
  CComPtr<BrowserNode> fillet = NodeAt(Path({L"Bolt"}));
  ASSERT_EQ(S_OK, folder_->Add(fillet, Missing(), VARIANT_TRUE));
  EXPECT_EQ((std::vector<std::wstring>{L"Hole1", L"Hole2", L"Bolt"}), ChildNames(entry_));
  // Each successful move is undone before the next, so every expected list starts from Hole1,
  // Hole2.
  ASSERT_TRUE(RSeTxnMgr::UndoTxn(RSeTxnMgr::kLastCompletedTxn).IsSuccess());
  ASSERT_EQ(S_OK, folder_->Place(fillet, CComVariant(NodeAt(HolePath(L"Hole2"))), VARIANT_TRUE));
  EXPECT_EQ((std::vector<std::wstring>{L"Hole1", L"Bolt", L"Hole2"}), ChildNames(entry_));
  ASSERT_TRUE(RSeTxnMgr::UndoTxn(RSeTxnMgr::kLastCompletedTxn).IsSuccess());
  // After Hole1 is the same place as before Hole2, so the result equals that of the Place above
  // although it is reached with the other code and the other member.
  ASSERT_EQ(S_OK, folder_->Add(fillet, CComVariant(NodeAt(HolePath(L"Hole1"))), VARIANT_FALSE));
  EXPECT_EQ((std::vector<std::wstring>{L"Hole1", L"Bolt", L"Hole2"}), ChildNames(entry_));
  ASSERT_TRUE(RSeTxnMgr::UndoTxn(RSeTxnMgr::kLastCompletedTxn).IsSuccess());

  EXPECT_EQ(E_INVALIDARG, folder_->Add(nullptr, Missing(), VARIANT_TRUE));
  EXPECT_EQ(E_INVALIDARG, folder_->Add(NodeAt(Path({L"Nut"})), Missing(), VARIANT_TRUE)) << "no model object";
  // Fillet's node is given as its own target. It lies outside the folder at this moment, so the
  // rule that a target must be a member rejects it.
  EXPECT_EQ(E_INVALIDARG, folder_->Place(fillet, CComVariant(fillet.p), VARIANT_TRUE)) << "not a member";
  EXPECT_EQ(E_INVALIDARG, folder_->Place(fillet, CComVariant(L"Hole1"), VARIANT_TRUE));
  EXPECT_EQ((std::vector<std::wstring>{L"Hole1", L"Hole2"}), ChildNames(entry_));
}

TEST_F(FeatureFoldersTest, PartFolderFlagThroughThePartService) {
  QzControl::Capture("documents");
  // The log may hold lines from setting up the document, so it is emptied before the two calls
  // whose order is checked.
  QzControl::ClearLog("documents");
  ASSERT_EQ(S_OK, folder_->put_PartFolderFlag(VARIANT_TRUE));
  ASSERT_EQ(S_OK, folder_->put_PartFolderFlag(VARIANT_FALSE));
  std::vector<std::string> flags;
  for (const std::string& line : QzControl::LogEntries("documents"))
    if (line.rfind("SetUserFolderFlag", 0) == 0) flags.push_back(line);
  // VARIANT_TRUE is -1, while the log shows 1, so the service receives a plain truth value and not
  // the raw variant number.
  EXPECT_EQ((std::vector<std::string>{"SetUserFolderFlag Holes 1", "SetUserFolderFlag Holes 0"}), flags);
  QzControl::FailNext("CQzApiDocument.SetUserFolderFlag", 1, E_ACCESSDENIED);
  EXPECT_EQ(E_ACCESSDENIED, folder_->put_PartFolderFlag(VARIANT_TRUE)) << "the service's answer";
  // An assembly has no part service.
  NewTree(2);
  RDxUserFolder* other = FBxModel::Of(Scene(1)->GetRSeDb())->AddUserFolder(L"Loose");
  auto* entry = Manager(1)->NewEntryOf<PMxUserFolderEntry>(L"Loose");
  entry->SetModelRef(RSeFatTransactedRefBase(other));
  Entry(L"Assembly1", 1)->AddChild(entry, nullptr, true);
  CComPtr<BrowserFolder> loose = FolderAt(PathTo(entry, 1), 1);
  EXPECT_EQ(E_FAIL, loose->put_PartFolderFlag(VARIANT_TRUE));
}

// In a sheet-metal part, a feature folder below the part's own entry in the flat pattern state
// runs its calls in the flat pattern's representation.
TEST_F(FeatureFoldersTest, SheetMetalPartRepresentation) {
  auto* partEntry = Manager()->NewEntryOf<PMxPartEntry>(L"Part1");
  Entry(L"Assembly1")->AddChild(partEntry, nullptr, true);
  auto* folderEntry = Manager()->NewEntryOf<PMxUserFolderEntry>(L"Bends");
  folderEntry->SetModelRef(RSeFatTransactedRefBase(model_->AddUserFolder(L"Bends")));
  partEntry->AddChild(folderEntry, nullptr, true);
  // The second document supplies a foreign scene for the row in which the part entry belongs to
  // another document. The entries under test stay in document 0.
  NewTree(1);
  struct Row {
    const char* what;
    bool sheetMetal;
    ULONG state;
    bool ownDocument;
    LONG partRep;
  };
  // The answer is 1 when the part is sheet metal, the entry belongs to its own document, bit 0x200
  // is set and bit 0x400 is clear. So 0x1200 still gives 1, as the extra 0x1000 is ignored, while
  // 0x600 has both bits and gives 0.
  const std::vector<Row> rows = {
      {"flat pattern state", true, 0x200, true, 1},
      {"other state bits kept", true, 0x1200, true, 1},
      {"both bits", true, 0x600, true, 0},
      {"folded state", true, 0x400, true, 0},
      {"another document's part", true, 0x200, false, 0},
      {"not sheet metal", false, 0x200, true, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Scene()->GetUFRxRep()->Record().sheetMetal = row.sheetMetal;
    partEntry->SetStateWord(row.state);
    partEntry->SetOwnDocument(row.ownDocument ? Scene() : Scene(1));
    BRxAbsPath path = PathTo(partEntry);
    path.Push(folderEntry);
    // The folder is released at the end of each pass, so the next row gets an object made under
    // its own settings and not one left over from the row before.
    CComPtr<BrowserFolder> folder = FolderAt(path);
    ASSERT_TRUE(folder);
    EXPECT_EQ(row.partRep, CQzBrowserFolderBase::FromUnknown(folder)->PartRepID());
  }
  Scene()->GetUFRxRep()->Record().sheetMetal = false;
}

}  // namespace

// Browser node definitions: the collection's definition cache and its holding rule, the native
// and client definitions' members, reference keys, and the search for an object's definition.
#include <gtest/gtest.h>

#include <atlcomcli.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <fstream>
#include <string>
#include <vector>

#include "brxdocmanager.h"
#include "brxexternaladjustor.h"
#include "fbxmodel.h"
#include "fbxstridobject.h"
#include "fbxpathedobject.h"
#include "fwxscenedoc.h"
#include "qzbrowsernodedefinition.h"
#include "qzbrowserpane.h"
#include "qzbrowserpanes.h"
#include "qzcontrol.h"
#include "qznamevaluemap.h"
#include "qzmodelfactories.h"
#include "qzpandelipvtfactory.h"
#include "qzprivateinterfaces.h"
#include "qzrefkey.h"
#include "qztest_byname.h"
#include "qztest_pictures.h"
#include "qztest_modelobject.h"
#include "qztest_peritems.h"
#include "qztest_uipvtfactory.h"
#include "qztest_vtable.h"
#include "qzutil.h"
#include "qzapidocument.h"
#include "pmxpartdoc.h"
#include "rdxplanarsketch.h"
#include "ufrxrep.h"
#include "ucxbrowserentries.h"
#include "rsedatabase.h"
#include "rsetxnmgr.h"
#include "qzbrowserservice.h"
#include "xliveobjects.h"

namespace {

using ATL::CComBSTR;
using ATL::CComPtr;
using ATL::CComVariant;
using QzTest::TestModelObject;

// Model (the path translator) over Part1, with Origin, the client Note (with a child) and the
// leaf client Leaf; Notes (API-made) over the client Top with Note and Leaf again.
const char* const kTree = R"json({
  "entries": [
    {"id": 1, "kind": "entry", "name": "Part1", "children": [2, 3, 8]},
    {"id": 2, "kind": "entry", "name": "Origin", "addition": " (Locked)"},
    {"id": 3, "kind": "client", "name": "Note", "identifier": "AddIn:3", "typeName": "T", "children": [5]},
    {"id": 4, "kind": "client", "name": "Top", "identifier": "AddIn:1", "typeName": "T", "children": [3, 8]},
    {"id": 5, "kind": "client", "name": "NoteChild", "identifier": "AddIn:5", "typeName": "T"},
    {"id": 8, "kind": "client", "name": "Leaf", "identifier": "AddIn:8", "typeName": "T"}],
  "arrangements": [
    {"internalName": "Model", "visibleName": "Model", "top": 1},
    {"internalName": "Notes", "visibleName": "My notes", "top": 4, "apiMade": true}],
  "default": 0})json";

// An object of the object model over a native object (any database object), answering the marker
// interfaces given.
CComPtr<IDispatch> Model(void* native, std::initializer_list<IID> extra = {}) {
  // The pathed object is empty, so the object can be recognised by its native pointer alone. With
  // null for native it offers neither, and the tests use it that way as a stranger: no document,
  // no resource, no definition. The marker interfaces in extra change how the search treats the
  // same native object, as the excluded row of the search test shows.
  return TestModelObject::Make(FBxPathedObject(), extra, native);
}

// Release returns the count left after it, so the pair reports the count without the probe's own
// reference: a count of 3 goes to 4 and back, and 3 is returned. COM promises this number for
// diagnostics alone, so the tests compare it with an earlier reading of the same object instead of
// expecting a fixed value.
ULONG Refs(IUnknown* object) {
  object->AddRef();
  return object->Release();
}

// SysStringLen reads the stored length, so text after an embedded NUL is kept. A null BSTR becomes
// an empty string, which means a label that was not delivered and an empty label look the same
// here; the tests therefore check the HRESULT as well.
std::wstring Text(BSTR text) { return text ? std::wstring(text, SysStringLen(text)) : std::wstring(); }


// Shared base of the definition tests: one open document at index 0, loaded with kTree, and short
// ways to reach its manager, pane collection, entries and definitions. Tests that need a second
// document call NewDocument again and address it as index 1, so closing index 0 leaves the second
// one usable.
class NodeDefinitionsTest : public QzPerItemsTest::PerItemsFixture {
 protected:
  void SetUp() override {
    PerItemsFixture::SetUp();
    NewDocument(1);
    // The manager is reached through the scene document, so the document has to exist before the
    // tree is loaded. A failed load ends the set-up as a fatal failure, since later lookups by
    // entry name would give null pointers.
    ASSERT_EQ(S_OK, Manager()->Load(kTree));
  }
  void TearDown() override {
    // A test that stops at a fatal assertion can leave a fault armed. Clearing the faults before
    // the base class closes the documents keeps such a fault from firing during the close or in
    // the next test.
    QzControl::ResetFaults();
    PerItemsFixture::TearDown();
  }

  BRxDocManager* Manager() { return Scene()->GetBRxDocManager(); }
  // EXPECT is used instead of ASSERT because the fatal form of the GoogleTest macros returns
  // without a value and cannot be used in a function that returns one. On failure the caller gets
  // a null pointer.
  CComPtr<BrowserPanes> Panes() {
    CComPtr<BrowserPanes> panes;
    EXPECT_EQ(S_OK, Doc()->get_BrowserPanes(&panes));
    return panes;
  }
  // The temporary from Panes gives up its reference when this returns, so the raw pointer carries
  // no ownership. It is good for as long as something else holds the collection; tests that
  // compare reference counts keep a CComPtr of their own beside it.
  CQzBrowserPanes* Collection() { return CQzBrowserPanes::FromUnknown(Panes()); }
  // Takes the first entry of that name in the manager's list, or null. The result is a plain
  // pointer into the manager: once the entry is deleted or destroyed it dangles, so tests look the
  // name up again to see whether the entry is still there.
  BRxEntry* Entry(const std::wstring& name) {
    for (BRxEntry* entry : Manager()->Entries())
      if (entry->Name() == name) return entry;
    return nullptr;
  }
  // Looks up by client id and number, so AddIn and 8 reach the entry whose identifier is AddIn:8,
  // which is Leaf. Finding nothing is a success with a null object, hence the test of found before
  // the query; callers that need a definition must check the result themselves.
  CComPtr<ClientBrowserNodeDefinitionObject> Client(const wchar_t* clientId, LONG id) {
    CComPtr<IDispatch> found;
    EXPECT_EQ(S_OK, Panes()->FindClientNodeDefinition(CComBSTR(clientId), id, &found));
    CComPtr<ClientBrowserNodeDefinitionObject> client;
    if (found) found->QueryInterface(IID_ClientBrowserNodeDefinitionObject, reinterpret_cast<void**>(&client));
    return client;
  }
  // Passing the document itself as the object gives the definition of the tree's top entry, Part1.
  // It is the shortest way to a native definition, because it needs no model object and no model
  // reference on an entry.
  CComPtr<NativeBrowserNodeDefinitionObject> NativeOfDocument() {
    CComPtr<IDispatch> found;
    EXPECT_EQ(S_OK, Panes()->GetObjectNodeDefinition(Doc(), &found));
    CComPtr<NativeBrowserNodeDefinitionObject> native;
    if (found) found->QueryInterface(IID_NativeBrowserNodeDefinitionObject, reinterpret_cast<void**>(&native));
    return native;
  }
};

TEST_F(NodeDefinitionsTest, OneDefinitionPerEntryWhileHeldAndTheCollectionHeldOnce) {
  CComPtr<BrowserPanes> panes = Panes();
  CQzBrowserPanes* collection = CQzBrowserPanes::FromUnknown(panes);
  // The baseline already counts the local panes pointer, so the later readings differ from it just
  // by what the definitions hold. It is taken before the first definition is made; read later, it
  // would include the very reference being measured.
  const ULONG before = Refs(panes);
  {
    CComPtr<NativeBrowserNodeDefinitionObject> first = NativeOfDocument();
    ASSERT_TRUE(first);
    EXPECT_EQ(1u, collection->CachedDefinitions());
    EXPECT_EQ(before + 1, Refs(panes)) << "the definition holds its collection once";
    CComPtr<NativeBrowserNodeDefinitionObject> second = NativeOfDocument();
    EXPECT_EQ(first.p, second.p);
    EXPECT_EQ(before + 1, Refs(panes)) << "a second holder changes nothing";
    // The same entry asked for as a client definition gives the cached native one.
    CComPtr<IDispatch> asClient;
    // The factory makes a client definition for an entry that has none yet, but it looks in the
    // cache first. Part1 is cached as a native definition here, so that object comes back,
    // although this path would otherwise have made the other kind.
    ASSERT_EQ(S_OK, factory_->GetBrowserNodeDefinition(Doc(), Entry(L"Part1"), IID_IDispatch,
                                                       reinterpret_cast<void**>(&asClient)));
    // COM guarantees one stable pointer per object for IUnknown alone. Two other interface
    // pointers may differ for the same object, so both sides are brought to IUnknown before they
    // are compared.
    CComPtr<IUnknown> a, b;
    asClient->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&a));
    first->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&b));
    EXPECT_EQ(a.p, b.p);
  }
  // The inner block exists for this line: first, second, asClient and the two identity pointers
  // all have to be released before the cache can be empty. Moving one of them out of the block
  // would keep the definition cached and its collection held.
  EXPECT_EQ(0u, collection->CachedDefinitions()) << "the last holder takes it out of the cache";
  EXPECT_EQ(before, Refs(panes));
  // And the other way: a client definition first, then the native search finds the same object.
  CComPtr<ClientBrowserNodeDefinitionObject> client = Client(L"AddIn", 8);
  ASSERT_TRUE(client);
  EXPECT_EQ(before + 1, Refs(panes));
  CComPtr<IDispatch> again;
  ASSERT_EQ(S_OK, factory_->GetBrowserNodeDefinition(Doc(), Entry(L"Leaf"), IID_IDispatch,
                                                     reinterpret_cast<void**>(&again)));
  CComPtr<ClientBrowserNodeDefinitionObject> same;
  ASSERT_EQ(S_OK, again->QueryInterface(IID_ClientBrowserNodeDefinitionObject, reinterpret_cast<void**>(&same)));
  EXPECT_EQ(client.p, same.p);
}

TEST_F(NodeDefinitionsTest, ADefinitionKeepsItsDocumentAndAClosedOneFails) {
  CComPtr<NativeBrowserNodeDefinitionObject> native = NativeOfDocument();
  ASSERT_TRUE(native);
  CComPtr<IDispatch> parent;
  // The parent is compared with the document by COM identity, as the two may be different
  // interfaces of one object.
  ASSERT_EQ(S_OK, native->get_Parent(&parent));
  CComPtr<IUnknown> a, b;
  parent->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&a));
  Doc()->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&b));
  EXPECT_EQ(a.p, b.p);
  ObjectTypeEnum type{};
  EXPECT_EQ(S_OK, native->get_Type(&type));
  EXPECT_EQ(0x0300DA00, static_cast<LONG>(type));
  // A scene document whose object answers no Document has no parent to give.
  IUnknown* own = Scene()->GetControllingUnknown();
  CComPtr<IDispatch> stranger = Model(nullptr);
  Scene()->SetControllingUnknown(stranger);
  // ATL's CComPtr asserts in debug builds when its address is taken while it still holds a
  // pointer, so the earlier result is released before the variable is used again. The same
  // releases before reuse appear throughout these tests.
  parent.Release();
  EXPECT_EQ(E_FAIL, native->get_Parent(&parent));
  EXPECT_FALSE(parent);
  Scene()->SetControllingUnknown(own);
  // The definition outlives the scene here. It must notice that its document is gone and answer
  // E_FAIL for label and parent, since client programs may keep a definition for longer than the
  // document is open.
  DestroyScene(0);
  CComBSTR label;
  EXPECT_EQ(E_FAIL, native->get_Label(&label));
  parent.Release();
  EXPECT_EQ(E_FAIL, native->get_Parent(&parent));
}

TEST_F(NodeDefinitionsTest, PropertiesOfNativeClientAndDeletedDefinitions) {
  // One row gives the results expected of one definition through the shared BrowserNodeDefinition
  // interface. A null text goes with a label call that fails, so the text comparison is left out
  // for that row.
  struct Row {
    const char* what;
    CComPtr<BrowserNodeDefinition> definition;
    HRESULT label;
    const wchar_t* text;
    VARIANT_BOOL native;
    VARIANT_BOOL transient;
    HRESULT visible;
  };
  CComPtr<IDispatch> origin;
  BRxEntry* originEntry = Entry(L"Origin");
  // Origin is made to show itself: its model reference points at its own entry. A holder whose
  // native pointer is that entry is then found at Origin, so the test gets a native definition for
  // an ordinary entry without building a real model object.
  originEntry->SetModelRef(RSeFatTransactedRefBase(Entry(L"Origin")));
  CComPtr<IDispatch> holder = Model(originEntry);
  ASSERT_EQ(S_OK, Panes()->GetObjectNodeDefinition(holder, &origin));
  CComPtr<ClientBrowserNodeDefinitionObject> deleted = Client(L"AddIn", 8);
  // Deleting through the definition leaves the object alive but without its entry. The last row
  // relies on that: label and visibility fail, while IsNative and IsTransient still succeed, the
  // latter now being true.
  ASSERT_EQ(S_OK, deleted->Delete());
  std::vector<Row> rows;
  // The row queries its own reference to the definition, so a temporary passed as object, as in
  // the row over Note, may go away when the call ends. The fatal assertion inside leaves just the
  // lambda; a row whose query failed is not added.
  auto add = [&](const char* what, IUnknown* object, HRESULT label, const wchar_t* text, VARIANT_BOOL native,
                 VARIANT_BOOL transient, HRESULT visible) {
    Row row{what, nullptr, label, text, native, transient, visible};
    ASSERT_EQ(S_OK, object->QueryInterface(IID_BrowserNodeDefinition, reinterpret_cast<void**>(&row.definition)));
    rows.push_back(row);
  };
  add("native, additions stripped", origin, S_OK, L"Origin", VARIANT_TRUE, VARIANT_FALSE, S_OK);
  add("client over an entry", Client(L"AddIn", 3), S_OK, L"Note", VARIANT_FALSE, VARIANT_FALSE, S_OK);
  add("client deleted", deleted, E_FAIL, nullptr, VARIANT_FALSE, VARIANT_TRUE, E_FAIL);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    CComBSTR label;
    EXPECT_EQ(row.label, row.definition->get_Label(&label));
    if (row.text) {
      EXPECT_EQ(row.text, Text(label));
    }
    // 7 is neither VARIANT_TRUE, which is -1, nor VARIANT_FALSE, which is 0. A call that returned
    // S_OK without writing its result would therefore fail the comparison instead of passing by
    // chance.
    VARIANT_BOOL flag = 7;
    EXPECT_EQ(S_OK, row.definition->get_IsNative(&flag));
    EXPECT_EQ(row.native, flag);
    EXPECT_EQ(S_OK, row.definition->get_IsTransient(&flag));
    EXPECT_EQ(row.transient, flag);
    EXPECT_EQ(row.visible, row.definition->get_Visible(&flag));
    EXPECT_EQ(E_INVALIDARG, row.definition->get_Label(nullptr));
    EXPECT_EQ(E_INVALIDARG, row.definition->get_Visible(nullptr));
    CComPtr<IUnknown> reserved;
    EXPECT_EQ(E_NOTIMPL, row.definition->_Reserved1(&reserved));
  }
}

TEST_F(NodeDefinitionsTest, IdIsTheNumberAfterTheFirstColon) {
  struct Row {
    const wchar_t* identifier;
    HRESULT hr;
    LONG id;
  };
  // The text after the first colon is read as a number, and there must be such text. A:B:3 leaves
  // B:3, which starts with no digit and gives 0 with success, whereas AddIn: leaves nothing and
  // fails. 4294967308 is 2 to the power 32 plus 12, so a result cut to its low bits would be 12;
  // the expected value is the largest LONG. The least LONG is written as a subtraction because its
  // positive counterpart does not fit the type.
  const Row rows[] = {{L"AddIn:12", S_OK, 12}, {L"AddIn:", E_FAIL, 0},    {L"AddIn", E_FAIL, 0},
                      {L":7", S_OK, 7},        {L"A:B:3", S_OK, 0},       {L"AddIn: -5", S_OK, -5},
                      // Beyond 32 bits the nearest end, as wcstol gives it; never the low bits.
                      {L"AddIn:4294967308", S_OK, 2147483647}, {L"AddIn:-4294967308", S_OK, -2147483647 - 1}};
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::PrintToString(std::wstring(row.identifier)));
    BRxExternalEntry* entry = Manager()->NewExternalEntry(L"Made", row.identifier);
    CComPtr<IDispatch> definition;
    // The entry is handed over directly. A lookup by client id and number could not name rows such
    // as AddIn without a colon, so the factory is the way to a definition for them.
    ASSERT_EQ(S_OK, factory_->GetBrowserNodeDefinition(Doc(), entry, IID_IDispatch,
                                                       reinterpret_cast<void**>(&definition)));
    CComPtr<ClientBrowserNodeDefinitionObject> client;
    ASSERT_EQ(S_OK, definition->QueryInterface(IID_ClientBrowserNodeDefinitionObject,
                                               reinterpret_cast<void**>(&client)));
    // The starting value 99 is expected by no row, so the row with id 0 passes only if the call
    // really wrote the zero. For failing rows the value is left unchecked.
    LONG id = 99;
    EXPECT_EQ(row.hr, client->get_Id(&id));
    if (SUCCEEDED(row.hr)) {
      EXPECT_EQ(row.id, id);
    }
  }
}

TEST_F(NodeDefinitionsTest, VisibleChangesOnlyLeavesAndRebuildsEveryArrangement) {
  CComPtr<ClientBrowserNodeDefinitionObject> leaf = Client(L"AddIn", 8);
  CComPtr<ClientBrowserNodeDefinitionObject> note = Client(L"AddIn", 3);
  // The number of view updates is read first because the test is about differences: putting a
  // value that is already set must add none, and a real change must add exactly one, although two
  // arrangements are rebuilt.
  const int views = Scene()->UpdateViewsCount();
  EXPECT_EQ(S_OK, leaf->put_Visible(VARIANT_TRUE)) << "already visible";
  // The unchanged case has to come before the real change, while no arrangement is marked for a
  // full rebuild yet. Afterwards the marks set by the change would hide whether a put without
  // effect had set them too.
  for (BRxArrangement* arrangement : Manager()->Arrangements()) EXPECT_FALSE(arrangement->IsFullRebuild());
  EXPECT_EQ(views, Scene()->UpdateViewsCount());
  // Note has NoteChild below it, and hiding is limited to entries without children. The refusal
  // must leave the visibility as it was, which the next read confirms.
  EXPECT_EQ(E_FAIL, note->put_Visible(VARIANT_FALSE)) << "an entry with children";
  VARIANT_BOOL visible = VARIANT_FALSE;
  EXPECT_EQ(S_OK, note->get_Visible(&visible));
  EXPECT_EQ(VARIANT_TRUE, visible);
  EXPECT_EQ(S_OK, leaf->put_Visible(VARIANT_FALSE));
  EXPECT_EQ(S_OK, leaf->get_Visible(&visible));
  EXPECT_EQ(VARIANT_FALSE, visible);
  // Leaf is a child of both Part1 and Top, the tops of the two arrangements in kTree. Rebuilding
  // just the arrangement that shows first would leave a stale node in the other pane.
  for (BRxArrangement* arrangement : Manager()->Arrangements())
    EXPECT_TRUE(arrangement->IsFullRebuild()) << "Leaf shows in both panes";
  EXPECT_EQ(views + 1, Scene()->UpdateViewsCount());
  EXPECT_EQ(S_OK, leaf->put_Visible(2)) << "any non-zero value is true";
  EXPECT_EQ(S_OK, leaf->get_Visible(&visible));
  EXPECT_EQ(VARIANT_TRUE, visible);
}

TEST_F(NodeDefinitionsTest, DeleteRefusesParentsAndAfterwardsTheDefinitionIsInvalid) {
  CComPtr<ClientBrowserNodeDefinitionObject> note = Client(L"AddIn", 3);
  EXPECT_EQ(E_FAIL, note->Delete()) << "Note has a child";
  // Note hangs under Part1 and Top. Both links must survive the refused Delete; an implementation
  // that unlinked the entry before checking for children would show fewer parents here.
  EXPECT_EQ(2u, Entry(L"Note")->Parents().size());
  CComPtr<ClientBrowserNodeDefinitionObject> leaf = Client(L"AddIn", 8);
  VARIANT_BOOL inUse = VARIANT_FALSE;
  EXPECT_EQ(S_OK, leaf->get_IsInUse(&inUse));
  EXPECT_EQ(VARIANT_TRUE, inUse);
  // Top is looked up before the deletion and stays valid, since just Leaf is removed. Top starts
  // with Note and Leaf and must be left with one child, so the deletion has to unlink the entry
  // from its parents as well as from the manager's list.
  BRxEntry* top = Entry(L"Top");
  ASSERT_EQ(S_OK, leaf->Delete());
  EXPECT_EQ(nullptr, Entry(L"Leaf"));
  EXPECT_EQ(1u, top->Children(BRxContext()).size());
  CComBSTR label;
  EXPECT_EQ(E_FAIL, leaf->get_Label(&label));
  EXPECT_EQ(E_FAIL, leaf->get_IsInUse(&inUse));
  EXPECT_EQ(E_FAIL, leaf->Delete());
  CComPtr<IDispatch> found;
  EXPECT_EQ(S_OK, Panes()->FindClientNodeDefinition(CComBSTR(L"AddIn"), 8, &found));
  EXPECT_FALSE(found) << "no entry has the identifier any more";
  // An entry without an entry type is no add-in's to delete.
  Manager()->NewExternalEntry(L"Untyped", L"AddIn:40");
  // This entry has no children, so the rule about parents cannot be what refuses it. The client
  // entries loaded from kTree carry a type name, which is why Leaf could be deleted above while
  // this one cannot.
  EXPECT_EQ(E_FAIL, Client(L"AddIn", 40)->Delete());
}

// A client definition's label put with an entry is a rename through the document: one step of
// its undo, saved with the tree; refused renames change nothing.
TEST_F(NodeDefinitionsTest, PutLabelRenamesTheEntryAsOneUndoableStep) {
  CComPtr<ClientBrowserNodeDefinitionObject> note = Client(L"AddIn", 3);
  BRxEntry* entry = Entry(L"Note");
  ASSERT_TRUE(note && entry);
  // The label is read afresh through the definition each time. After an undo or redo this shows
  // that the definition follows the entry's present name and does not answer from text it kept.
  auto label = [&]() {
    CComBSTR text;
    EXPECT_EQ(S_OK, note->get_Label(&text));
    return Text(text);
  };
  EXPECT_EQ(E_INVALIDARG, note->put_Label(nullptr));
  ASSERT_EQ(S_OK, note->put_Label(CComBSTR(L"First")));
  EXPECT_EQ(L"First", label());
  EXPECT_EQ(L"First", entry->DisplayName(BRxContext()));
  EXPECT_NE(std::string::npos, Manager()->SaveText().find("\"First\"")) << "the renamed tree is what is saved";
  ASSERT_EQ(S_OK, note->put_Label(CComBSTR(L"Second")));
  // The names run Note, First, Second. One undo gives First, the next gives Note, and one redo
  // gives First again. If the two renames shared a transaction, the first undo would already
  // return to Note.
  ASSERT_TRUE(RSeTxnMgr::UndoTxn(RSeTxnMgr::kLastCompletedTxn).IsSuccess());
  EXPECT_EQ(L"First", label()) << "each rename is its own step";
  ASSERT_TRUE(RSeTxnMgr::UndoTxn(RSeTxnMgr::kLastCompletedTxn).IsSuccess());
  EXPECT_EQ(L"Note", label());
  ASSERT_TRUE(RSeTxnMgr::RedoTxn(RSeTxnMgr::kAllOpenTxns).IsSuccess());
  EXPECT_EQ(L"First", label());

  // The document's service refuses what is not its own to rename.
  NewDocument(1);
  // The foreign entry belongs to the document at index 1, while the service asked below is that of
  // index 0. Its identifier AddIn:9 does not occur in kTree, so the refusal cannot be put down to
  // a clash of identifiers.
  BRxExternalEntry* foreign = Scene(1)->GetBRxDocManager()->NewExternalEntry(L"Foreign", L"AddIn:9");
  CComPtr<_IQzTalmarisDocumentSupport> document;
  ASSERT_EQ(S_OK, Doc()->QueryInterface(IID__IQzTalmarisDocumentSupport, reinterpret_cast<void**>(&document)));
  CComPtr<_IQzBrowserService> service;
  ASSERT_EQ(S_OK, document->GetBrowserService(&service));
  // The downcast holds because Note has the kind client in kTree, and client entries are external
  // entries. The same cast on an entry of the plain kind, such as Origin, would be undefined.
  auto* external = static_cast<BRxExternalEntry*>(entry);
  struct Refusal {
    const char* what;
    BRxExternalEntry* entry;
    const char* fault;
    HRESULT hr;
  };
  const Refusal refusals[] = {
      {"no entry", nullptr, nullptr, E_INVALIDARG},
      {"an entry of another document", foreign, nullptr, E_INVALIDARG},
      {"the request refused", external, "UCxRenameBrowserEntryReq.ValidateInputs", E_FAIL},
  };
  for (const Refusal& row : refusals) {
    SCOPED_TRACE(row.what);
    // The fault is armed for a single call and injects E_ACCESSDENIED, yet E_FAIL is expected: the
    // service reports a refused request with its own general failure and does not hand the
    // request's code through. Neither entry may have changed its name afterwards.
    if (row.fault) QzControl::FailNext(row.fault, 1, E_ACCESSDENIED);
    EXPECT_EQ(row.hr, service->RenameExternalEntry(row.entry, L"Refused"));
    EXPECT_EQ(L"First", label());
    EXPECT_EQ(L"Foreign", foreign->Name());
  }
  // Once the document is closed there is nothing to rename in.
  DestroyScene(0);
  // The service is still held though its document is closed, so it must answer and not reach into
  // the destroyed scene. The foreign entry is used because it lives in the document that is still
  // open; Note's entry pointer is no longer usable at this point.
  EXPECT_EQ(E_FAIL, service->RenameExternalEntry(foreign, L"Closed"));
}

// Mend: a cached client definition whose entry went some other way than Delete still leaves the
// cache and lets its collection go.
TEST_F(NodeDefinitionsTest, AClientDefinitionWhoseEntryWentStillLeavesTheCache) {
  CComPtr<BrowserPanes> panes = Panes();
  CQzBrowserPanes* collection = CQzBrowserPanes::FromUnknown(panes);
  const ULONG before = Refs(panes);
  CComPtr<ClientBrowserNodeDefinitionObject> leaf = Client(L"AddIn", 8);
  BRxEntry* entry = Entry(L"Leaf");
  // The parents are copied first because RemoveChild changes the list being walked. The entry is
  // then unlinked, its deletion announced and its memory given up, in that order, so nothing still
  // refers to it when it is destroyed.
  for (BRxEntry* parent : std::vector<BRxEntry*>(entry->Parents())) parent->RemoveChild(entry);
  RSe::NotifyOfDelete(entry);
  Manager()->DestroyEntry(entry);
  // The definition is released after its entry is gone. Leaving the cache must therefore work
  // without asking the entry anything; otherwise the cache would keep a dead item and the
  // collection would keep one reference too many.
  leaf.Release();
  EXPECT_EQ(0u, collection->CachedDefinitions());
  EXPECT_EQ(before, Refs(panes));
}

// Mend: a definition that enters the cache while several hold it holds its collection once as
// well, and gives it back once, when the last of them leaves.
TEST_F(NodeDefinitionsTest, ADefinitionEnteringTheCacheHoldsItsCollectionOnceWhateverItsHolders) {
  CComPtr<BrowserPanes> panes = Panes();
  CQzBrowserPanes* collection = CQzBrowserPanes::FromUnknown(panes);
  const ULONG before = Refs(panes);
  for (size_t holders : {1u, 2u, 3u}) {
    SCOPED_TRACE(holders);
    // The passes use the numbers 31, 32 and 33. Distinct identifiers give each pass an entry and a
    // definition of its own, so what an earlier pass left in the tree cannot be found in place of
    // the new one.
    const ULONG number = 30 + static_cast<ULONG>(holders);
    BRxExternalEntry* entry = Manager()->NewExternalEntry(L"Placed", L"AddIn:" + std::to_wstring(number));
    // The definition is made directly, without the collection's checks, to control how many
    // holders it has before it is cached. The raw pointer owns nothing: it may be used while held
    // has an element, and is not touched after the clear below.
    auto* made = new CQzClientBrowserNodeDefinition(collection, L"Placed", L"AddIn", number, L"AddIn:icon",
                                                    L"NoOverrideIcon", L"NoOverrideIcon", L"NoTooltip", L"NoTooltip");
    std::vector<CComPtr<IDispatch>> held(holders);
    for (CComPtr<IDispatch>& holder : held)
      ASSERT_EQ(S_OK, made->ExternalQueryInterface(IID_IDispatch, reinterpret_cast<void**>(&holder)));
    EXPECT_EQ(before, Refs(panes)) << "unplaced, it holds nothing";
    // As a placement binds it: the entry (in the tree, where its texts are named), then the cache.
    ASSERT_TRUE(Entry(L"Part1")->AddChild(entry, nullptr, true));
    // Binding gives the definition its entry, and the cache is keyed by that entry's reference, so
    // it has to come before the definition is added to the cache.
    ASSERT_EQ(S_OK, made->AttachEntry(entry));
    ASSERT_TRUE(made->HasEntry());
    // With three holders at this moment the collection's count must still rise by one and not by
    // three. The hold belongs to the definition being cached, not to the references on it.
    ASSERT_EQ(S_OK, collection->AddDefinitionToCache(entry->SelfRef(), made));
    EXPECT_EQ(before + 1, Refs(panes));
    // Holders leave one at a time until one is left. For three holders the loop runs twice, for
    // one it does not run; nothing may change in it, because the cache and the collection's
    // reference go with the last holder, which the clear after the loop releases.
    while (held.size() > 1) {
      held.pop_back();
      EXPECT_EQ(before + 1, Refs(panes));
      EXPECT_EQ(1u, collection->CachedDefinitions());
    }
    held.clear();
    EXPECT_EQ(0u, collection->CachedDefinitions()) << "the last holder takes it out of the cache";
    EXPECT_EQ(before, Refs(panes));
  }
}

TEST_F(NodeDefinitionsTest, ReferenceKeys) {
  CComPtr<ClientBrowserNodeDefinitionObject> leaf = Client(L"AddIn", 8);
  CComPtr<IQzReferenceKey> key;
  ASSERT_EQ(S_OK, leaf->QueryInterface(IID_IQzReferenceKey, reinterpret_cast<void**>(&key)));
  GUID type{};
  EXPECT_EQ(S_OK, key->get_ObjectType(&type));
  EXPECT_TRUE(type == IID_ClientBrowserNodeDefinitionObject);
  EXPECT_EQ(E_FAIL, key->get_ObjectType(nullptr));
  ULONG size = 0;
  BYTE* bytes = nullptr;
  ASSERT_EQ(S_OK, key->get_Key(0, &size, &bytes));
  // The bytes are copied because size and bytes are reused by later calls. The copy is what the
  // SAFEARRAY form and another entry's key are compared with.
  const std::vector<BYTE> direct(bytes, bytes + size);
  EXPECT_GT(size, 1u);
  SAFEARRAY* array = nullptr;
  ASSERT_EQ(S_OK, leaf->GetReferenceKey(&array, 0));
  ASSERT_TRUE(array);
  void* data = nullptr;
  ASSERT_EQ(S_OK, SafeArrayAccessData(array, &data));
  // The array has one dimension, so its first bound gives the length. The two forms must deliver
  // identical bytes, so a key taken through one interface can be used with the other.
  EXPECT_EQ(direct, std::vector<BYTE>(static_cast<BYTE*>(data), static_cast<BYTE*>(data) + array->rgsabound[0].cElements));
  SafeArrayUnaccessData(array);
  ASSERT_EQ(S_OK, leaf->GetReferenceKey(&array, 0)) << "an array already there is replaced";
  SafeArrayDestroy(array);
  // The array was just destroyed and the variable is passed once more below. Since an array
  // already there is replaced, a stale pointer would be taken for a live array; null says there is
  // none.
  array = nullptr;
  // Another entry's key differs; the same entry's transient key is stable.
  CComPtr<IQzReferenceKey> other;
  ASSERT_EQ(S_OK, Client(L"AddIn", 3)->QueryInterface(IID_IQzReferenceKey, reinterpret_cast<void**>(&other)));
  ASSERT_EQ(S_OK, other->get_Key(0, &size, &bytes));
  EXPECT_NE(direct, std::vector<BYTE>(bytes, bytes + size));
  ULONG first = 0, second = 0;
  EXPECT_EQ(S_OK, key->get_TransientKey(&first));
  EXPECT_EQ(S_OK, key->get_TransientKey(&second));
  EXPECT_EQ(first, second);
  EXPECT_EQ(E_NOTIMPL, key->get_RevisionId(&first));
  EXPECT_EQ(E_INVALIDARG, key->get_Key(0, nullptr, &bytes));
  // A key maker answering 1, or a negative value, is a failure.
  for (int32_t code : {1, -3}) {
    // The result of the key maker is not read like an HRESULT, where 1 would count as success.
    // Both a positive and a negative answer have to become E_FAIL.
    QzControl::FailNext("QzRSe::MakeKey", 1, code);
    EXPECT_EQ(E_FAIL, key->get_Key(0, &size, &bytes)) << code;
  }
  // While the segment is marked as outside the editable model no key may be made, and both forms
  // answer E_UNEXPECTED, distinct from the E_FAIL of a failed key maker. The mark is taken off
  // again so that the document is closed in its normal state.
  Scene()->GetRSeDb()->Segment()->MarkOutsideEditableModel(true);
  EXPECT_EQ(E_UNEXPECTED, key->get_Key(0, &size, &bytes));
  EXPECT_EQ(E_UNEXPECTED, leaf->GetReferenceKey(&array, 0));
  Scene()->GetRSeDb()->Segment()->MarkOutsideEditableModel(false);
}

TEST_F(NodeDefinitionsTest, ClientDefinitionsAsTheirOwnObjects) {
  CComPtr<ClientBrowserNodeDefinitionObject> leaf = Client(L"AddIn", 8);
  ObjectTypeEnum type{};
  EXPECT_EQ(S_OK, leaf->get_Type(&type));
  EXPECT_EQ(0x0300D100, static_cast<LONG>(type));
  CComPtr<_IQzObjectSupport> support;
  ASSERT_EQ(S_OK, leaf->QueryInterface(IID__IQzObjectSupport, reinterpret_cast<void**>(&support)));
  void* native = nullptr;
  EXPECT_EQ(S_OK, support->GetNativeObject(&native));
  // For a client definition the native object is the browser entry itself, not something the entry
  // shows. Code that takes the native pointer from such an object must expect an entry.
  EXPECT_EQ(static_cast<void*>(Entry(L"Leaf")), native);
  FBxPathedObject pathed;
  EXPECT_EQ(S_OK, support->GetPathedObject(pathed));
  EXPECT_FALSE(pathed.IsEmpty());
  EXPECT_TRUE(*support->GetDispatchIID() == IID_ClientBrowserNodeDefinitionObject);
  EXPECT_EQ(E_INVALIDARG, leaf->put_IconResource(nullptr));
  CComPtr<IDispatch> companion, again;
  EXPECT_EQ(S_OK, leaf->get_DocumentCompanion(&companion));
  EXPECT_NE(nullptr, companion.p);
  EXPECT_EQ(S_OK, leaf->get_DocumentCompanion(&again));
  EXPECT_EQ(companion.p, again.p) << "the document keeps one companion per object";
  again.Release();
  // A companion already exists when the fault is armed, and the failure still comes through.
  // Asking for the companion therefore goes by way of the document again each time; the definition
  // does not answer from a pointer it kept.
  QzControl::FailNext("CQzApiDocument.CreateCompanion", 1, E_ACCESSDENIED);
  EXPECT_EQ(E_ACCESSDENIED, leaf->get_DocumentCompanion(&again)) << "a failure without an object is returned";
  EXPECT_EQ(nullptr, again.p);
  QzControl::ResetFaults();
  CComPtr<IConnectionPointContainer> container;
  EXPECT_EQ(S_OK, leaf->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container)));
  CComPtr<IConnectionPoint> point;
  EXPECT_EQ(S_OK, container->FindConnectionPoint(DIID_ClientBrowserNodeDefinitionSink, &point));
}

TEST_F(NodeDefinitionsTest, FindClientNodeDefinitionRefusalsAndNothingFound) {
  CComPtr<IDispatch> found;
  EXPECT_EQ(E_INVALIDARG, Panes()->FindClientNodeDefinition(nullptr, 3, &found));
  EXPECT_EQ(E_INVALIDARG, Panes()->FindClientNodeDefinition(CComBSTR(L"AddIn"), 3, nullptr));
  // Not finding a definition is S_OK with a null result, while null arguments are errors. A caller
  // has to check the pointer as well as the HRESULT before using it.
  EXPECT_EQ(S_OK, Panes()->FindClientNodeDefinition(CComBSTR(L"AddIn"), 99, &found));
  EXPECT_FALSE(found);
  EXPECT_EQ(S_OK, Panes()->FindClientNodeDefinition(CComBSTR(L"addin"), 3, &found)) << "ids are exact";
  EXPECT_FALSE(found);
}

// The search: Part1 has Origin (whose child Inner shows X) and then Shown (which shows X too).
// Depth-first finds Inner; level by level finds Shown first.
TEST_F(NodeDefinitionsTest, SearchDepthFirstOrLevelByLevel) {
  // Below Part1 the order is Origin, Note, Leaf, Shown, with Inner under Origin. Depth-first
  // visits Origin and then Inner, the first match. Level by level passes Origin, Note and Leaf and
  // meets Shown before it goes down to Inner. Two entries showing one object are needed to tell
  // the walks apart.
  BRxEntry* model = Manager()->NewEntry(L"X model object");
  const RSeFatTransactedRefBase x(model);
  BRxEntry* inner = Manager()->NewEntry(L"Inner");
  inner->SetModelRef(x);
  Entry(L"Origin")->AddChild(inner, nullptr, true);
  BRxEntry* shown = Manager()->NewEntry(L"Shown");
  shown->SetModelRef(x);
  Entry(L"Part1")->AddChild(shown, nullptr, true);
  CComPtr<IDispatch> holder = Model(model);
  // The object has the same native pointer as holder but also answers the excluded marker. It must
  // not be found by that pointer, and as its pathed object is empty there is no other way to find
  // it.
  CComPtr<IDispatch> excluded = Model(model, {IID_BrowserExcludedObject});
  CComPtr<IDispatch> nowhere = Model(Manager()->NewEntry(L"Unshown"));
  CComPtr<IDispatch> notAMap = Model(model);

  auto options = [](std::vector<std::pair<std::wstring, CComVariant>> values) {
    CComPtr<NameValueMap> map;
    EXPECT_EQ(S_OK, QzUtil::GetNameValueMap(&map));
    // The name is passed with its length, so a NUL inside it reaches the map intact. Built from
    // the bare pointer, the text would end at the NUL and the row that depends on it would test
    // plain DepthFirst.
    for (auto& [name, value] : values)
      EXPECT_EQ(S_OK, map->Add(CComBSTR(static_cast<int>(name.size()), name.data()), value));
    return CComVariant(static_cast<IDispatch*>(map));
  };
  // An error variant with DISP_E_PARAMNOTFOUND is how Automation passes an optional argument that
  // the caller left out. It must act like the default, which is the depth-first walk.
  CComVariant missing;
  missing.vt = VT_ERROR;
  missing.scode = DISP_E_PARAMNOTFOUND;
  struct Row {
    const char* what;
    IDispatch* object;
    CComVariant options;
    HRESULT hr;
    const wchar_t* label;
  };
  // The key is compared without regard to case but over its whole length. DepthFirst has ten
  // characters; the row with the NUL has twelve, so a comparison that stops at the NUL would take
  // its false and answer Shown instead of Inner. The integer 0 counts as false, and an object that
  // is no map is refused and not ignored.
  const std::vector<Row> rows = {
      {"the document", Doc(), missing, S_OK, L"Part1"},
      {"absent: depth-first", holder, missing, S_OK, L"Inner"},
      {"DepthFirst true", holder, options({{L"DepthFirst", CComVariant(true)}}), S_OK, L"Inner"},
      {"DepthFirst false", holder, options({{L"DepthFirst", CComVariant(false)}}), S_OK, L"Shown"},
      {"any letter case", holder, options({{L"DEPTHFIRST", CComVariant(0)}}), S_OK, L"Shown"},
      {"unknown keys ignored", holder, options({{L"Other", CComVariant(false)}}), S_OK, L"Inner"},
      {"a longer name with a NUL inside", holder, options({{std::wstring(L"DepthFirst\0x", 12), CComVariant(false)}}),
       S_OK, L"Inner"},
      {"an object that is no map", holder, CComVariant(notAMap), E_INVALIDARG, nullptr},
      {"a null object as options", holder, CComVariant(static_cast<IDispatch*>(nullptr)), S_OK, L"Inner"},
      {"excluded: its native object is not used", excluded, missing, E_FAIL, nullptr},
      {"shown nowhere", nowhere, missing, E_FAIL, nullptr},
      {"no object", nullptr, missing, E_INVALIDARG, nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    CComPtr<IDispatch> found;
    // A wrong result is fatal because the rows that succeed go on to use found. Rows without a
    // label end after this check.
    ASSERT_EQ(row.hr, Panes()->GetObjectNodeDefinitionEx(row.object, row.options, &found));
    if (!row.label) continue;
    CComPtr<BrowserNodeDefinition> definition;
    ASSERT_EQ(S_OK, found->QueryInterface(IID_BrowserNodeDefinition, reinterpret_cast<void**>(&definition)));
    CComBSTR label;
    EXPECT_EQ(S_OK, definition->get_Label(&label));
    EXPECT_EQ(row.label, Text(label));
  }
  // The record form collects the path from the root down.
  std::vector<RSeFatTransactedRefBase> path;
  CComPtr<IDispatch> found;
  // The flag has the opposite sense of the DepthFirst option: true asks for the walk level by
  // level. The path is therefore Part1 and Shown, two steps; the depth-first walk would have given
  // three, Part1, Origin and Inner.
  ASSERT_EQ(S_OK, Collection()->GetNativeDefinitionForObject(holder, true, path, &found));
  ASSERT_EQ(2u, path.size());
  EXPECT_TRUE(path[0] == Entry(L"Part1")->SelfRef());
  EXPECT_TRUE(path[1] == shown->SelfRef());
  EXPECT_EQ(E_INVALIDARG, Panes()->GetObjectNodeDefinition(holder, nullptr));
}

TEST_F(NodeDefinitionsTest, PrivateFactoryPosition64) {
  CComPtr<IDispatch> definition;
  EXPECT_EQ(E_INVALIDARG, factory_->GetBrowserNodeDefinition(nullptr, Entry(L"Note"), IID_IDispatch,
                                                             reinterpret_cast<void**>(&definition)));
  EXPECT_EQ(E_INVALIDARG, factory_->GetBrowserNodeDefinition(Doc(), nullptr, IID_IDispatch,
                                                             reinterpret_cast<void**>(&definition)));
  EXPECT_EQ(E_INVALIDARG, factory_->GetBrowserNodeDefinition(Doc(), Entry(L"Note"), IID_IDispatch, nullptr));
  CComPtr<IDispatch> notADocument = Model(nullptr);
  // The three earlier calls fail as invalid arguments because something is null. An object that is
  // there but is not a document gives E_FAIL instead, so the two cases can be told apart by the
  // code.
  EXPECT_EQ(E_FAIL, factory_->GetBrowserNodeDefinition(notADocument, Entry(L"Note"), IID_IDispatch,
                                                       reinterpret_cast<void**>(&definition)));
  // Always a client definition for an uncached entry, even one the application made.
  ASSERT_EQ(S_OK, factory_->GetBrowserNodeDefinition(Doc(), Entry(L"Origin"), IID_ClientBrowserNodeDefinitionObject,
                                                     reinterpret_cast<void**>(&definition)));
}

TEST_F(NodeDefinitionsTest, LateBoundByName) {
  using QzTest::ByName;
  CComVariant panes, definition, label, native, found;
  // Everything in this test goes through IDispatch with names, as a scripting client would do it.
  // It covers the dispatch names and the conversion of arguments and results, which the direct
  // interface calls of the other tests pass by.
  ASSERT_EQ(S_OK, ByName(Doc(), L"BrowserPanes", DISPATCH_PROPERTYGET, {}, &panes));
  ASSERT_EQ(S_OK, ByName(panes.pdispVal, L"GetObjectNodeDefinition", DISPATCH_METHOD, {CComVariant(Doc())},
                         &definition));
  ASSERT_EQ(S_OK, ByName(definition.pdispVal, L"Label", DISPATCH_PROPERTYGET, {}, &label));
  // CComVariant's comparison requires equal types before it looks at the values. These checks
  // therefore also fix the type each property returns: a BSTR for the label, a VT_BOOL for
  // IsNative and a VT_I4 for the id.
  EXPECT_EQ(CComVariant(L"Part1"), label);
  ASSERT_EQ(S_OK, ByName(definition.pdispVal, L"IsNative", DISPATCH_PROPERTYGET, {}, &native));
  EXPECT_EQ(CComVariant(true), native);
  // The optional options argument is simply left out here. The dispatch layer has to supply it,
  // and the call must succeed as it does with an explicit omitted-argument variant.
  ASSERT_EQ(S_OK, ByName(panes.pdispVal, L"GetObjectNodeDefinitionEx", DISPATCH_METHOD, {CComVariant(Doc())},
                         &definition));
  ASSERT_EQ(S_OK, ByName(panes.pdispVal, L"FindClientNodeDefinition", DISPATCH_METHOD,
                         {CComVariant(L"AddIn"), CComVariant(3)}, &found));
  // The type is checked before pdispVal is read from the variant's union. When nothing is found
  // the call still succeeds, so the HRESULT alone would not show that there is an object to use.
  ASSERT_EQ(VT_DISPATCH, found.vt);
  CComVariant id;
  ASSERT_EQ(S_OK, ByName(found.pdispVal, L"Id", DISPATCH_PROPERTYGET, {}, &id));
  EXPECT_EQ(CComVariant(3), id);
  ASSERT_EQ(S_OK, ByName(found.pdispVal, L"Label", DISPATCH_PROPERTYGET, {}, &label));
  EXPECT_EQ(CComVariant(L"Note"), label);
}

// The assembly factory's occurrence positions, as the sibling libraries reach them.
TEST_F(NodeDefinitionsTest, AssemblyFactoryPositions) {
  using QzTest::CallAtPosition;
  CComPtr<_IQzTalmarisDocumentSupport> document;
  ASSERT_EQ(S_OK, Doc()->QueryInterface(IID__IQzTalmarisDocumentSupport, reinterpret_cast<void**>(&document)));
  CComPtr<_IQzAsmPvtFactory> factory;
  ASSERT_EQ(S_OK, document->GetAsmPvtFactory(&factory));
  const std::vector<ULONG> none;
  const std::vector<ULONG> unknown = {4711};
  FBxPathedObject occurrence;
  void* object = nullptr;
  // Calls are made by position in the interface's table, so a method moved to another slot breaks
  // this test even if its name is unchanged. An empty occurrence path is an invalid argument,
  // while a path with an id the document does not know is a plain failure.
  EXPECT_EQ(E_INVALIDARG, (CallAtPosition<HRESULT, _IQzAsmPvtFactory, const std::vector<ULONG>&, REFIID, void**>(
                              factory, 7, none, IID_IDispatch, &object)));
  EXPECT_EQ(E_FAIL, (CallAtPosition<HRESULT, _IQzAsmPvtFactory, const std::vector<ULONG>&, REFIID, void**>(
                        factory, 7, unknown, IID_IDispatch, &object)));
  EXPECT_EQ(E_INVALIDARG, (CallAtPosition<HRESULT, _IQzAsmPvtFactory, const std::vector<ULONG>&, FBxPathedObject&>(
                              factory, 22, none, occurrence)));
  EXPECT_EQ(E_INVALIDARG,
            (CallAtPosition<HRESULT, _IQzAsmPvtFactory, IUnknown*, void**>(factory, 25, nullptr, &object)));
  CComPtr<IDispatch> foreign = Model(Entry(L"Origin"));
  EXPECT_EQ(E_FAIL, (CallAtPosition<HRESULT, _IQzAsmPvtFactory, IUnknown*, void**>(factory, 25, foreign, &object)))
      << "no occurrence of this document";
  // Reserved methods keep their places in the table. Dropping one would move the later methods up
  // by one, and callers built against the positions would reach the wrong function.
  for (int reserved : {3, 8, 21, 23, 24})
    EXPECT_EQ(E_NOTIMPL, (CallAtPosition<HRESULT, _IQzAsmPvtFactory>(factory, reserved))) << reserved;
}

// Adding panes and placing definitions (the screen modelled by the recording user interface).
class AddingPanesTest : public NodeDefinitionsTest {
 protected:
  void TearDown() override {
    // The recording user interface is taken out before the documents are closed, so nothing done
    // during the close is recorded or answered by it.
    ui_.Uninstall();
    NodeDefinitionsTest::TearDown();
  }
  // Counts the client definitions alive at the moment. Comparing it before and after a refused
  // call shows whether a definition was made and left behind, which the null result alone would
  // not reveal.
  size_t LiveClientDefinitions() { return QzLiveObjects<CQzClientBrowserNodeDefinition>::All().size(); }
  // Adds one for each recorded call whose position matches; the comparison itself is the 0 or 1
  // that is added. The count runs from the last ClearCalls, not from the last action.
  int Calls(int position) {
    int n = 0;
    for (const auto& call : ui_.Calls()) n += call.position == position;
    return n;
  }
  // Having the object is not enough: until Install is called the tests run headless, without a
  // user interface. Tests use this to compare both situations within one case.
  QzTest::RecordingUIPvtFactory ui_;
};

TEST_F(AddingPanesTest, ActiveXPanesThroughTheUserInterface) {
  CComPtr<BrowserPaneObject> pane;
  EXPECT_EQ(E_FAIL, Panes()->AddActiveXPane(CComBSTR(L"Name"), CComBSTR(L"Prog.Id"), &pane)) << "headless";
  ui_.Install();
  EXPECT_EQ(E_INVALIDARG, Panes()->AddActiveXPane(CComBSTR(L"Name"), CComBSTR(L"Prog.Id"), nullptr));
  EXPECT_EQ(E_FAIL, Panes()->AddActiveXPane(CComBSTR(L"Name"), CComBSTR(L"Prog.Id"), &pane)) << "a zero identity";
  // Three calls were made so far and one reached the user interface. The headless one had nobody
  // to ask, and the one without a result pointer was refused beforehand; the one that got through
  // failed because the new pane's identity was zero.
  ASSERT_EQ(1, Calls(82));
  const std::string& arguments = ui_.Calls().back().arguments;
  EXPECT_LT(arguments.find("Prog.Id"), arguments.find("Name")) << "the second string first: " << arguments;
  ui_.SetResult(82, E_ACCESSDENIED);
  EXPECT_EQ(E_ACCESSDENIED, Panes()->AddActiveXPane(CComBSTR(L"Name"), CComBSTR(L"Prog.Id"), &pane));
  ui_.SetResult(82, S_OK);
  // With an identity other than zero the pane can be wrapped. The wrapper is kept by that identity
  // and not by name: the second call uses the name Other, gets the identity 0x61 again and must
  // return the first wrapper.
  ui_.SetNewPaneIdentity(0x61);
  ASSERT_EQ(S_OK, Panes()->AddActiveXPane(CComBSTR(L"Name"), CComBSTR(L"Prog.Id"), &pane));
  CComPtr<BrowserPaneObject> again;
  ASSERT_EQ(S_OK, Panes()->AddActiveXPane(CComBSTR(L"Other"), CComBSTR(L"Prog.Id"), &again));
  EXPECT_EQ(pane.p, again.p) << "one wrapper per identity";
  EXPECT_EQ(1u, Collection()->CachedActiveXPanes());
  EXPECT_FALSE(ui_.ContextActiveAt82());
}

TEST_F(AddingPanesTest, ActiveXPanesInsideTheManifestsContext) {
  ui_.Install();
  ui_.SetNewPaneIdentity(0x62);
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "qz_nodedefs_manifest";
  std::filesystem::create_directories(folder);
  const std::filesystem::path good = folder / "control.manifest";
  const std::filesystem::path bad = folder / "notamanifest.manifest";
  // The stream is a temporary that is destroyed, and so closed, at the end of the statement. The
  // manifest is therefore completely on disk before a row tries to read it.
  std::ofstream(good) << R"(<?xml version="1.0"?><assembly xmlns="urn:schemas-microsoft-com:asm.v1" manifestVersion="1.0">)"
                      << R"(<assemblyIdentity name="Test.Control" version="1.0.0.0"/></assembly>)";
  std::ofstream(bad) << "<html></html>";
  struct Row {
    const char* what;
    std::wstring manifest;
    HRESULT hr;
    bool called;
  };
  const Row rows[] = {
      {"empty", L"", E_FAIL, false},
      {"missing file", (folder / "none.manifest").wstring(), E_FAIL, false},
      {"no assembly manifest", bad.wstring(), E_FAIL, false},
      {"a manifest", good.wstring(), S_OK, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // Recorded calls are cleared per row so that the expected count is 0 or 1 for that row alone.
    // The three unusable manifests must be refused before the user interface is asked for a pane.
    ui_.ClearCalls();
    CComPtr<BrowserPaneObject> pane;
    EXPECT_EQ(row.hr, Panes()->AddActiveXPaneWithManifest(CComBSTR(L"Name"), CComBSTR(L"Prog.Id"),
                                                          CComBSTR(row.manifest.c_str()), &pane));
    EXPECT_EQ(row.called ? 1 : 0, Calls(82));
    if (row.called) {
      EXPECT_TRUE(ui_.ContextActiveAt82()) << "the context is active during the call";
    }
    HANDLE current = nullptr;
    // GetCurrentActCtx gives null when no context is active on the thread. The check runs for the
    // failing rows too, since a context left active would change which assemblies later code on
    // this thread loads.
    ASSERT_TRUE(GetCurrentActCtx(&current));
    EXPECT_EQ(nullptr, current) << "and deactivated after it";
  }
  std::filesystem::remove_all(folder);
}

TEST_F(AddingPanesTest, CreateClientNodeDefinitionRefusesBeforeMakingAnything) {
  CComPtr<IDispatch> notAResource = Model(nullptr);
  CComVariant missing;
  missing.vt = VT_ERROR;
  missing.scode = DISP_E_PARAMNOTFOUND;
  const size_t before = LiveClientDefinitions();
  struct Row {
    const char* what;
    BSTR label;
    IDispatch* icon;
    CComVariant openIcon, stateIcon;
    HRESULT hr;
  };
  CComBSTR label(L"Label");
  // Display states run from 46849 to 46869; the values just outside, 46848 and 46870, are refused.
  // The icon used in these rows is no resource and by itself gives E_FAIL, so an E_INVALIDARG
  // shows that the state was judged first. The string is refused although its number lies in the
  // range, and 1.5e300, which fits no LONG, counts as a state not given.
  const std::vector<Row> rows = {
      {"null label", nullptr, notAResource, missing, missing, E_INVALIDARG},
      {"null icon", label, nullptr, missing, missing, E_INVALIDARG},
      {"an icon that is no resource", label, notAResource, missing, missing, E_FAIL},
      {"an open icon that is no resource", label, notAResource, CComVariant(notAResource), missing, E_FAIL},
      {"state 46870", label, notAResource, missing, CComVariant(46870), E_INVALIDARG},
      {"state 46848", label, notAResource, missing, CComVariant(46848), E_INVALIDARG},
      {"a state string", label, notAResource, missing, CComVariant(L"46850"), E_INVALIDARG},
      {"a state object that is no resource", label, notAResource, missing, CComVariant(notAResource), E_FAIL},
      // A display state passes its check; the icon is refused after it.
      {"state 46869", label, notAResource, missing, CComVariant(46869), E_FAIL},
      {"an unreadable state is missing", label, notAResource, missing, CComVariant(1.5e300), E_FAIL},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    CComPtr<IDispatch> made;
    EXPECT_EQ(row.hr, Panes()->CreateClientNodeDefinition(row.label, 3, row.icon, missing, row.openIcon,
                                                           row.stateIcon, missing, &made));
    EXPECT_FALSE(made);
    EXPECT_EQ(before, LiveClientDefinitions()) << "nothing made";
  }
  EXPECT_EQ(E_INVALIDARG,
            Panes()->CreateClientNodeDefinition(label, 3, notAResource, missing, missing, missing, missing, nullptr));
}

TEST_F(AddingPanesTest, TreePaneRefusalsMakeNothing) {
  CComPtr<BrowserPanes> panes = Panes();
  CComPtr<NativeBrowserNodeDefinitionObject> native = NativeOfDocument();
  CComPtr<ClientBrowserNodeDefinitionObject> placed = Client(L"AddIn", 8);
  CComPtr<IDispatch> notADefinition = Model(nullptr);
  // The counts and the reference reading are taken once, after both definitions exist. No row may
  // change them, so one baseline serves them all and a leftover from an earlier row would show in
  // the later ones as well.
  const size_t arrangements = Manager()->Arrangements().size();
  const size_t entries = Manager()->Entries().size();
  const ULONG refs = Refs(panes);
  CComBSTR name(L"New"), internal(L"NewPane"), taken(L"Model");
  struct Row {
    const char* what;
    BSTR name, internal;
    IDispatch* top;
    bool transient;
    HRESULT hr;
  };
  // The rows for a placed definition use Leaf's, which is cached under its entry. The error code
  // tells the checks apart: null arguments and a native top are invalid arguments, while a taken
  // name, a stranger as top and a placed top are plain failures.
  const std::vector<Row> rows = {
      {"null name", nullptr, internal, placed, false, E_INVALIDARG},
      {"null internal name", name, nullptr, placed, true, E_INVALIDARG},
      {"no top", name, internal, nullptr, false, E_INVALIDARG},
      {"a native top", name, internal, native, false, E_INVALIDARG},
      {"an internal name taken", name, taken, placed, false, E_FAIL},
      {"a top that is no definition", name, internal, notADefinition, false, E_FAIL},
      // A definition that has its entry gets no second one as a new pane's top (it would stay
      // cached under its first entry too); refused before an entry is made.
      {"a placed definition", name, internal, placed, false, E_FAIL},
      {"transient too", name, internal, placed, true, E_FAIL},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    CComPtr<BrowserPaneObject> pane;
    const HRESULT hr = row.transient ? panes->AddTransientTreePane(row.name, row.internal, row.top, &pane)
                                     : panes->AddTreePane(row.name, row.internal, row.top, &pane);
    EXPECT_EQ(row.hr, hr);
    EXPECT_FALSE(pane);
    EXPECT_EQ(arrangements, Manager()->Arrangements().size());
    EXPECT_EQ(entries, Manager()->Entries().size());
  }
  CComPtr<BrowserPaneObject> pane;
  EXPECT_EQ(E_INVALIDARG, panes->AddTreePane(name, internal, placed, nullptr));
  // The making of a new object in the segment is made to fail once. That the result is
  // E_OUTOFMEMORY and not the E_FAIL of a placed top shows that the arrangement is made before the
  // top definition is judged.
  QzControl::FailNext("RSeSegment::New", 1, 0);
  EXPECT_EQ(E_OUTOFMEMORY, panes->AddTreePane(name, internal, placed, &pane)) << "the arrangement not made";
  EXPECT_EQ(arrangements, Manager()->Arrangements().size());
  // The user interface decides the uniqueness when it is there.
  ui_.Install();
  // With a user interface present the internal name is put to it through position 84, and its
  // refusal ends the call. Free does not occur among the document's arrangements, so the
  // document's own check would have let it pass. Position 83 must not be reached.
  ui_.RefuseInternalName(L"Free");
  EXPECT_EQ(E_FAIL, panes->AddTreePane(name, CComBSTR(L"Free"), placed, &pane));
  EXPECT_EQ(1, Calls(84));
  EXPECT_EQ(0, Calls(83));
  EXPECT_EQ(arrangements, Manager()->Arrangements().size());
  // The placed definition is as it was.
  CComBSTR label;
  EXPECT_EQ(S_OK, placed->get_Label(&label));
  EXPECT_EQ(L"Leaf", Text(label));
  // The baseline was read with the definitions of Part1 and Leaf both cached. It must be unchanged
  // now: a refused placement may neither take an extra hold on the collection nor drop an existing
  // one.
  EXPECT_EQ(refs, Refs(panes)) << "the definitions still hold it once each";
  EXPECT_EQ(2u, Collection()->CachedDefinitions());
}

// Mend: a placement that fails once its entry is made gives everything back, in order: the
// definition unplaced and out of the cache, the entry gone, then the arrangement.
TEST_F(AddingPanesTest, AFailedPlacementGivesEverythingBack) {
  CComPtr<BrowserPanes> panes = Panes();
  CQzBrowserPanes* collection = CQzBrowserPanes::FromUnknown(panes);
  // The icon name refers to a resource that was not added, so the definition passes the early
  // checks but cannot be bound. Building it directly is what makes this late failure reachable.
  auto* made = new CQzClientBrowserNodeDefinition(collection, L"Fresh", L"AddIn", 20, L"AddIn:icon",
                                                  L"NoOverrideIcon", L"NoOverrideIcon", L"NoTooltip", L"NoTooltip");
  CComPtr<IDispatch> fresh;
  ASSERT_EQ(S_OK, made->ExternalQueryInterface(IID_IDispatch, reinterpret_cast<void**>(&fresh)));
  const size_t arrangements = Manager()->Arrangements().size();
  const size_t entries = Manager()->Entries().size();
  const ULONG refs = Refs(panes);
  CComPtr<BrowserPaneObject> pane;
  // The icon resource it names has no adjustor: refused once the entry was made.
  EXPECT_EQ(E_FAIL, panes->AddTreePane(CComBSTR(L"Fresh pane"), CComBSTR(L"FreshPane"), fresh, &pane));
  EXPECT_FALSE(pane);
  EXPECT_EQ(arrangements, Manager()->Arrangements().size());
  EXPECT_EQ(entries, Manager()->Entries().size());
  EXPECT_EQ(0u, collection->CachedDefinitions());
  EXPECT_EQ(refs, Refs(panes));
  // The raw pointer is still good because fresh holds the object. HasEntry being false matters for
  // what follows: a definition that kept its dead entry would be refused as placed at a second
  // attempt.
  EXPECT_FALSE(made->HasEntry());
  EXPECT_EQ(nullptr, BRxExternalEntry::FromIdentifier(L"AddIn:20", Scene()->GetRSeDb()));
  EXPECT_TRUE(BRxExternalEntryType::FromName(L"****API created custom entry type****"))
      << "the API entry type is made once and stays";
  // Unplaced, it still answers from its own fields, and lets go of the collection's link when
  // the collection goes.
  CComPtr<ClientBrowserNodeDefinitionObject> client;
  ASSERT_EQ(S_OK, fresh->QueryInterface(IID_ClientBrowserNodeDefinitionObject, reinterpret_cast<void**>(&client)));
  CComBSTR label;
  EXPECT_EQ(S_OK, client->get_Label(&label));
  EXPECT_EQ(L"Fresh", Text(label));
  LONG id = 0;
  // Without an entry there is no identifier text to take the number from, so 20 comes from the
  // value given to the constructor. The label behaves the same way, and putting one changes the
  // definition's own field.
  EXPECT_EQ(S_OK, client->get_Id(&id));
  EXPECT_EQ(20, id);
  VARIANT_BOOL flag = VARIANT_FALSE;
  EXPECT_EQ(S_OK, client->get_IsTransient(&flag));
  EXPECT_EQ(VARIANT_TRUE, flag);
  EXPECT_EQ(S_OK, client->get_IsInUse(&flag));
  EXPECT_EQ(VARIANT_FALSE, flag);
  EXPECT_EQ(S_OK, client->put_Label(CComBSTR(L"Renamed")));
  // CComBSTR expects to be empty when its address is taken for a new result; the text it still
  // held would otherwise be lost without being freed.
  label.Empty();
  EXPECT_EQ(S_OK, client->get_Label(&label));
  EXPECT_EQ(L"Renamed", Text(label));
  panes.Release();
  // The documents and the local collection pointer are let go before the scene is destroyed, so
  // that the collection really ends while the definition lives on. The definition must then answer
  // E_FAIL and not follow its link to the collection.
  ReleaseDocuments();
  DestroyScene(0);
  label.Empty();
  EXPECT_EQ(E_FAIL, client->get_Label(&label)) << "its document closed";
}

TEST_F(AddingPanesTest, AddChildNodeRefusesNullArguments) {
  CComPtr<BrowserPaneObject> pane;
  ASSERT_EQ(S_OK, Panes()->get_Item(CComVariant(1), &pane));
  CQzBrowserPane* object = CQzBrowserPane::FromUnknown(pane);
  CComPtr<ClientBrowserNodeDefinitionObject> leaf = Client(L"AddIn", 8);
  CComPtr<BrowserNode> node;
  // One argument is null in each of these four calls while the others are usable, so each refusal
  // belongs to the argument left out. The optional target, the fourth argument, is null throughout
  // and is not what is refused.
  EXPECT_EQ(E_INVALIDARG, Collection()->AddChildNode(nullptr, leaf, leaf, nullptr, true, &node));
  EXPECT_EQ(E_INVALIDARG, Collection()->AddChildNode(object, nullptr, leaf, nullptr, true, &node));
  EXPECT_EQ(E_INVALIDARG, Collection()->AddChildNode(object, leaf, nullptr, nullptr, true, &node));
  EXPECT_EQ(E_INVALIDARG, Collection()->AddChildNode(object, leaf, leaf, nullptr, true, nullptr));
  BRxEntry* entry = nullptr;
  CComPtr<IDispatch> other = Model(nullptr);
  // The object is neither a native nor a client definition. Both kinds are acceptable for a child
  // node, so the kind has to be determined before an entry is made.
  EXPECT_EQ(E_INVALIDARG, Collection()->AddNodeForDefinition(nullptr, other, nullptr, nullptr, true, &entry))
      << "neither kind of definition";
}

// The entry kinds of the sibling libraries: positional variation overrides are never an object's
// entry, part-modeling entries know a renamed label, the document answers for entries it handles
// and finds the entries of objects known by their pathed object.
TEST_F(NodeDefinitionsTest, EntryKindsAndTheDocumentsOwnAnswers) {
  BRxEntry* model = Manager()->NewEntry(L"X model object");
  auto* override = Manager()->NewEntryOf<AMxPositionalVariationOverrideEntry>(L"Override");
  override->SetModelRef(RSeFatTransactedRefBase(model));
  Entry(L"Part1")->AddChild(override, Entry(L"Origin"), true);
  auto* renamed = Manager()->NewEntryOf<PMxEntryBase>(L"Renamed");
  renamed->SetModelRef(RSeFatTransactedRefBase(model));
  // The override and this entry show the same model object, and the override was added first.
  // Finding Renamed therefore proves that the override was passed over and not merely reached
  // later.
  renamed->SetLabelModified(true);
  Entry(L"Part1")->AddChild(renamed, nullptr, true);
  CComPtr<IDispatch> found;
  ASSERT_EQ(S_OK, Panes()->GetObjectNodeDefinition(Model(model), &found));
  CComPtr<NativeBrowserNodeDefinitionObject> native;
  ASSERT_EQ(S_OK, found->QueryInterface(IID_NativeBrowserNodeDefinitionObject, reinterpret_cast<void**>(&native)));
  CComBSTR label;
  EXPECT_EQ(S_OK, native->get_Label(&label));
  EXPECT_EQ(L"Renamed", Text(label)) << "the override before it is skipped";
  VARIANT_BOOL modified = VARIANT_FALSE;
  EXPECT_EQ(S_OK, native->get_IsLabelModified(&modified));
  EXPECT_EQ(VARIANT_TRUE, modified);
  EXPECT_EQ(S_OK, NativeOfDocument()->get_IsLabelModified(&modified));
  EXPECT_EQ(VARIANT_FALSE, modified) << "not a part-modeling entry";

  // Position 72: an object without a native object, known by its pathed object.
  BRxEntry* shown = Manager()->NewEntry(L"Shown by id");
  BRxEntry* target = Manager()->NewEntry(L"Target");
  shown->SetModelRef(RSeFatTransactedRefBase(target));
  Entry(L"Origin")->AddChild(shown, nullptr, true);
  CComPtr<IUnknown> document;
  Doc()->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&document));
  // The object is identified by database and object id, and no native pointer is given. The search
  // cannot compare pointers and has to ask the document to find the entry that shows Target.
  const FBxPathedObject byId(FBxIDedObject(Scene()->GetRSeDb(), target->SelfRef().ObjID()));
  found.Release();
  ASSERT_EQ(S_OK, Panes()->GetObjectNodeDefinition(TestModelObject::Make(byId, {}, nullptr, document), &found));
  CComPtr<BrowserNodeDefinition> definition;
  ASSERT_EQ(S_OK, found->QueryInterface(IID_BrowserNodeDefinition, reinterpret_cast<void**>(&definition)));
  label.Empty();
  EXPECT_EQ(S_OK, definition->get_Label(&label));
  EXPECT_EQ(L"Shown by id", Text(label));
  found.Release();
  EXPECT_EQ(E_FAIL, Panes()->GetObjectNodeDefinition(TestModelObject::Make(FBxPathedObject(), {}, nullptr, document),
                                                     &found))
      << "the document finds no entry";

  // Position 71: the document's own answer comes first.
  auto* api = dynamic_cast<CQzApiDocument*>(XUnknown::FromInterface(Doc()));
  ASSERT_TRUE(api);
  CComPtr<IDispatch> answer = Model(nullptr);
  // The document is told to answer for this entry itself. Its answer must come back unchanged, the
  // very same pointer, before the definition tries to make an object from what the entry shows.
  api->MarkBrowserEntry(renamed, answer);
  CComPtr<IDispatch> object;
  EXPECT_EQ(S_OK, native->get_NativeObject(&object));
  EXPECT_EQ(answer.p, object.p);
  api->MarkBrowserEntry(renamed, nullptr);
  object.Release();
  EXPECT_EQ(E_INVALIDARG, native->get_NativeObject(nullptr));
  // Without a model object there is nothing to make.
  EXPECT_EQ(E_FAIL, NativeOfDocument()->get_NativeObject(&object));
  // A user folder answers through the node of its path, which the browser nodes make.
  auto* folder = Manager()->NewEntryOf<UCxUserFolderFixedEntry>(L"Folder");
  Entry(L"Part1")->AddChild(folder, nullptr, true);
  EXPECT_TRUE(IsUserFolderEntry(folder->SelfRef()));
  EXPECT_TRUE(IsUserFolderEntry(Manager()->NewEntryOf<PMxUserFolderEntry>(L"Part folder")->SelfRef()));
  EXPECT_FALSE(IsUserFolderEntry(renamed->SelfRef()));
  EXPECT_FALSE(IsUserFolderEntry(RSeFatTransactedRefBase()));
  CComPtr<NativeBrowserNodeDefinitionObject> folderDefinition;
  // The second argument asks for a native definition when the entry has none cached. The native
  // interface is requested together with it, since a client definition would not offer the native
  // object asked for next.
  ASSERT_EQ(S_OK, Collection()->QueryNodeDefinition(folder, true, IID_NativeBrowserNodeDefinitionObject,
                                                    reinterpret_cast<void**>(&folderDefinition)));
  object.Release();
  ASSERT_EQ(S_OK, folderDefinition->get_NativeObject(&object));
  CComQIPtr<BrowserFolder> answered(object);
  ASSERT_TRUE(answered) << "the folder of the entry's path";
  CComBSTR name;
  ASSERT_EQ(S_OK, answered->get_Name(&name));
  EXPECT_EQ(L"Folder", Text(name));
}

}  // namespace

// Definitions over real resources: what CreateClientNodeDefinition accepts and copies, and the
// tree panes they become the top of.
class PlacingTest : public AddingPanesTest {
 protected:
  void SetUp() override {
    AddingPanesTest::SetUp();
    // Without a user interface, AddTreePane and its transient form decide by the document's own
    // data, so these tests see the effect on the tree alone.
    ui_.Uninstall();  // headless: the panes need no screen
    CComPtr<IDispatch> resources;
    ASSERT_EQ(S_OK, Panes()->get_ClientNodeResources(&resources));
    ASSERT_EQ(S_OK, resources->QueryInterface(IID_ClientNodeResources, reinterpret_cast<void**>(&resources_)));
  }
  void TearDown() override {
    // The collection of resources belongs to the document and is released before the base class
    // closes it; held longer, it would outlive what it was obtained from.
    resources_.Release();
    AddingPanesTest::TearDown();
  }
  CComPtr<ClientNodeResource> Resource(const wchar_t* clientId, LONG id, bool picture = true) {
    CComPtr<ClientNodeResource> resource;
    CComPtr<IPictureDisp> icon = picture ? QzResourcesTest::Picture(QzResourcesTest::kRed) : nullptr;
    EXPECT_EQ(S_OK, resources_->Add(CComBSTR(clientId), id, icon.p, &resource));
    return resource;
  }
  // The optional arguments these tests do not use are passed as omitted. The client id comes from
  // the icon: an icon added as AddIn with 200 and the id 21 here make a definition whose entry is
  // later found as AddIn:21.
  HRESULT Create(IDispatch* icon, LONG id, const VARIANT& openIcon, const VARIANT& stateIcon, IDispatch** made) {
    CComVariant missing;
    missing.vt = VT_ERROR;
    missing.scode = DISP_E_PARAMNOTFOUND;
    return Panes()->CreateClientNodeDefinition(CComBSTR(L"Placed"), id, icon, missing, openIcon, stateIcon, missing,
                                               made);
  }
  static CComVariant Missing() {
    CComVariant missing;
    missing.vt = VT_ERROR;
    missing.scode = DISP_E_PARAMNOTFOUND;
    return missing;
  }
  CComPtr<ClientNodeResources> resources_;
};

TEST_F(PlacingTest, CreateClientNodeDefinitionTakesResourcesAndStatesAndCopiesTheOpenIconOnlyOnSuccess) {
  CComPtr<ClientNodeResource> icon = Resource(L"AddIn", 100);
  CComPtr<ClientNodeResource> open = Resource(L"AddIn", 101);
  CComPtr<ClientNodeResource> state = Resource(L"AddIn", 102);
  BRxExternalAdjustor* openAdjustor = BRxExternalAdjustor::FromName(L"AddIn:101");
  BRxExternalAdjustor* stateAdjustor = BRxExternalAdjustor::FromName(L"AddIn:102");
  ASSERT_TRUE(openAdjustor && stateAdjustor);
  ASSERT_EQ(kBRxNoImage, openAdjustor->GetOpenIconIndex());
  // A later refusal (a state out of range) leaves the open icon's adjustor as it was.
  CComPtr<IDispatch> made;
  // The open icon is a proper resource and the state is one above the range. The copy into the
  // adjustor has to wait until all arguments have passed, or a refused call would still change how
  // that resource looks elsewhere.
  EXPECT_EQ(E_INVALIDARG, Create(icon, 50, CComVariant(static_cast<IDispatch*>(open.p)), CComVariant(46870), &made));
  EXPECT_EQ(kBRxNoImage, openAdjustor->GetOpenIconIndex()) << "nothing copied on a refusal";
  struct {
    const char* what;
    CComVariant state;
    HRESULT hr;
  } rows[] = {
      {"state 46869", CComVariant(46869), S_OK},
      {"state 46849", CComVariant(46849), S_OK},
      {"no state", Missing(), S_OK},
      {"Empty, as not given", CComVariant(), S_OK},
      {"a resource", CComVariant(static_cast<IDispatch*>(state.p)), S_OK},
      {"46848", CComVariant(46848), E_INVALIDARG},
      {"a string", CComVariant(L"46849"), E_INVALIDARG},
  };
  // The id goes up with each row, from 60 to 66, so every row asks for a pair that is still unused
  // and its result depends on the state alone.
  LONG id = 60;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    made.Release();
    EXPECT_EQ(row.hr, Create(icon, id++, Missing(), row.state, &made));
    EXPECT_EQ(SUCCEEDED(row.hr), made != nullptr);
  }
  EXPECT_EQ(openAdjustor->GetOpenIconIndex(), kBRxNoImage) << "no open icon given yet";
  // A resource given as state has its ordinary icon entered as its state icon too, so both indexes
  // are equal. Open icons are handled in the same manner further down.
  EXPECT_EQ(stateAdjustor->GetIconIndex(), stateAdjustor->GetStateIconIndex()) << "the state resource's icon shared";
  made.Release();
  ASSERT_EQ(S_OK, Create(icon, 70, CComVariant(static_cast<IDispatch*>(open.p)), Missing(), &made));
  EXPECT_EQ(openAdjustor->GetIconIndex(), openAdjustor->GetOpenIconIndex()) << "copied on success";
  // The same pair twice while unplaced: two definitions; once one is placed, a third is refused.
  CComPtr<IDispatch> twin;
  // Uniqueness is judged by placed entries, not by definitions in existence. Two unplaced
  // definitions for 70 may live side by side; once made is placed, creating a third and placing
  // the twin are both refused, because AddIn:70 now names an entry.
  ASSERT_EQ(S_OK, Create(icon, 70, Missing(), Missing(), &twin));
  EXPECT_NE(made.p, twin.p);
  CComPtr<BrowserPaneObject> pane;
  ASSERT_EQ(S_OK, Panes()->AddTransientTreePane(CComBSTR(L"Seventy"), CComBSTR(L"Seventy"), made, &pane));
  CComPtr<IDispatch> third;
  EXPECT_EQ(E_FAIL, Create(icon, 70, Missing(), Missing(), &third)) << "the pair is placed";
  CComPtr<BrowserPaneObject> second;
  EXPECT_EQ(E_FAIL, Panes()->AddTreePane(CComBSTR(L"Twin"), CComBSTR(L"Twin"), twin, &second))
      << "a second definition of a placed pair";
  EXPECT_FALSE(second);
}

TEST_F(PlacingTest, TreePanesOverADefinitionPersistentOrTransient) {
  CComPtr<ClientNodeResource> icon = Resource(L"AddIn", 200);
  const size_t arrangements = Manager()->Arrangements().size();
  CComPtr<IDispatch> kept, passing;
  ASSERT_EQ(S_OK, Create(icon, 21, Missing(), Missing(), &kept));
  ASSERT_EQ(S_OK, Create(icon, 22, Missing(), Missing(), &passing));
  CComPtr<BrowserPaneObject> persistent, transient;
  ASSERT_EQ(S_OK, Panes()->AddTreePane(CComBSTR(L"Kept pane"), CComBSTR(L"KeptPane"), kept, &persistent));
  ASSERT_EQ(S_OK, Panes()->AddTransientTreePane(CComBSTR(L"Passing pane"), CComBSTR(L"PassingPane"), passing,
                                                &transient));
  EXPECT_EQ(arrangements + 2, Manager()->Arrangements().size());
  // Found by their internal names; the top entries show the resource's icon.
  for (const wchar_t* internal : {L"KeptPane", L"PassingPane"}) {
    CComPtr<BrowserPaneObject> found;
    ASSERT_EQ(S_OK, Panes()->get_Item(CComVariant(internal), &found));
  }
  // Entries are looked up by the identifier built from client id and number. Both must be there
  // now, as the transient one is an ordinary entry while the document is open and differs when the
  // tree is saved.
  BRxExternalEntry* keptEntry = BRxExternalEntry::FromIdentifier(L"AddIn:21", Scene()->GetRSeDb());
  BRxExternalEntry* passingEntry = BRxExternalEntry::FromIdentifier(L"AddIn:22", Scene()->GetRSeDb());
  ASSERT_TRUE(keptEntry && passingEntry);
  EXPECT_FALSE(keptEntry->IsTransient());
  EXPECT_TRUE(passingEntry->IsTransient());
  const ULONG iconIndex = BRxExternalAdjustor::FromName(L"AddIn:200")->GetIconIndex();
  EXPECT_EQ(iconIndex, keptEntry->GetIcon(BRxContext()));
  EXPECT_EQ(L"AddIn:200", keptEntry->GetIconAdjustor());
  // Saved and read again: the persistent pane is there, the transient one is not.
  BRxDocManager reopened(nullptr);
  // A second manager reads the saved text, which stands for closing and reopening. The transient
  // pane must already be left out of the text itself, since the reader has nothing else to judge
  // by.
  ASSERT_EQ(S_OK, reopened.Load(Manager()->SaveText()));
  bool keptThere = false, passingThere = false;
  for (BRxArrangement* arrangement : reopened.Arrangements()) {
    keptThere = keptThere || arrangement->InternalName() == L"KeptPane";
    passingThere = passingThere || arrangement->InternalName() == L"PassingPane";
  }
  EXPECT_TRUE(keptThere);
  EXPECT_FALSE(passingThere);
  // The entry type is made once for the process: a second document's pane finds it.
  const BRxExternalEntryType* type = BRxExternalEntryType::FromName(L"****API created custom entry type****");
  ASSERT_TRUE(type);
  NewDocument(1);
  ASSERT_EQ(S_OK, Scene(1)->GetBRxDocManager()->Load(kTree));
  CComPtr<BrowserPanes> otherPanes;
  ASSERT_EQ(S_OK, Doc(1)->get_BrowserPanes(&otherPanes));
  CComPtr<IDispatch> otherResources;
  ASSERT_EQ(S_OK, otherPanes->get_ClientNodeResources(&otherResources));
  CComPtr<ClientNodeResources> other;
  ASSERT_EQ(S_OK, otherResources->QueryInterface(IID_ClientNodeResources, reinterpret_cast<void**>(&other)));
  CComPtr<ClientNodeResource> otherIcon;
  ASSERT_EQ(S_OK, other->Add(CComBSTR(L"AddIn"), 201, nullptr, &otherIcon));
  CComPtr<IDispatch> otherDefinition;
  CComVariant missing = Missing();
  ASSERT_EQ(S_OK, otherPanes->CreateClientNodeDefinition(CComBSTR(L"Other"), 23, otherIcon, missing, missing, missing,
                                                         missing, &otherDefinition));
  CComPtr<BrowserPaneObject> otherPane;
  ASSERT_EQ(S_OK, otherPanes->AddTreePane(CComBSTR(L"Other pane"), CComBSTR(L"OtherPane"), otherDefinition, &otherPane));
  EXPECT_EQ(type, BRxExternalEntryType::FromName(L"****API created custom entry type****"));
}
namespace {

// A part whose scene document has its representation (table rows are known in it), with the
// browser tree Part1 over what a test adds, and the document's model.
class NativeObjectTest : public QzPerItemsTest::PerItemsFixture {
 protected:
  void SetUp() override {
    PerItemsFixture::SetUp();
    UFRxRep* rep = UFRxRep::Create(1);
    scene_ = std::make_unique<PMxPartDoc>(rep);
    // Create hands out a reference of its own, and the part document is given the representation
    // before that reference is released. From here on the document alone keeps it.
    rep->Release();
    ASSERT_EQ(S_OK, CQzApiDocument::Create(scene_.get(), &doc_));
    ASSERT_EQ(S_OK, Manager()->Load(R"json({"entries": [{"id": 1, "kind": "entry", "name": "Part1"}],
                                            "arrangements": [{"internalName": "Model", "top": 1}]})json"));
    model_ = FBxModel::Of(scene_->GetRSeDb());
  }
  void TearDown() override {
    // The API document was created over the raw scene pointer, so it is released first and the
    // scene destroyed afterwards. The faults are cleared before the base class does its own
    // closing.
    doc_.Release();
    scene_.reset();
    QzControl::ResetFaults();
    PerItemsFixture::TearDown();
  }
  BRxDocManager* Manager() { return scene_->GetBRxDocManager(); }
  BRxEntry* Top() { return Manager()->GetPathTranslator()->Top(); }
  CComPtr<BrowserPanes> Panes() {
    CComPtr<BrowserPanes> panes;
    EXPECT_EQ(S_OK, doc_->get_BrowserPanes(&panes));
    return panes;
  }
  // An entry of the kind under parent (the top without one), showing the model object.
  template <class Kind = BRxEntry, class... A>
  Kind* Show(const RSeObject* shown, BRxEntry* parent, A&&... args) {
    // Further arguments go straight to the constructor of the entry kind, so a table row passes
    // its row data here. A null shown leaves the entry without a model reference, which is how the
    // row with nothing shown is built.
    Kind* entry = Manager()->NewEntryOf<Kind>(std::forward<A>(args)...);
    if (shown) entry->SetModelRef(RSeFatTransactedRefBase(shown));
    (parent ? parent : Top())->AddChild(entry, nullptr, true);
    return entry;
  }
  HRESULT NativeObjectOf(BRxEntry* entry, CComPtr<IDispatch>& object) {
    CComPtr<NativeBrowserNodeDefinitionObject> definition;
    HRESULT hr = CQzBrowserPanes::FromUnknown(Panes())->QueryNodeDefinition(
        entry, true, IID_NativeBrowserNodeDefinitionObject, reinterpret_cast<void**>(&definition));
    if (FAILED(hr)) return hr;
    // The caller's object is released just before it is filled, after the definition was obtained.
    // If obtaining it fails, the caller keeps the old object; if it succeeds, an answer of S_OK
    // that delivers nothing shows up as null.
    object.Release();
    return definition->get_NativeObject(&object);
  }
  static FBxPathedObject PathedOf(IDispatch* object) {
    CComPtr<_IQzObjectSupport> support;
    // Starts empty and stays so for a null object or one without the support interface. Callers
    // can compare the result directly; an empty path equals none of the expected ones.
    FBxPathedObject pathed;
    if (object && SUCCEEDED(object->QueryInterface(IID__IQzObjectSupport, reinterpret_cast<void**>(&support))))
      support->GetPathedObject(pathed);
    return pathed;
  }
  static LONG TypeOf(IDispatch* object) {
    CComPtr<ModelObject> model;
    // -1 marks an object that is null or no ModelObject. It cannot be confused with the types the
    // tests expect, which are positive.
    LONG type = -1;
    if (object && SUCCEEDED(object->QueryInterface(IID_ModelObject, reinterpret_cast<void**>(&model))))
      model->get_Type(&type);
    return type;
  }
  static std::wstring NameOf(IDispatch* object) {
    CComPtr<ModelObject> model;
    CComBSTR name;
    if (object && SUCCEEDED(object->QueryInterface(IID_ModelObject, reinterpret_cast<void**>(&model))))
      model->get_Name(&name);
    return Text(name);
  }

  std::unique_ptr<PMxPartDoc> scene_;
  CComPtr<Document> doc_;
  // Borrowed from the scene's database and usable as long as scene_ lives. It is not reset when
  // the scene is destroyed, so it must not be used in a tear-down after that.
  FBxModel* model_ = nullptr;
};

// The native object of an entry by the kind of model object it shows; the document answers first.
TEST_F(NativeObjectTest, NativeObjectByTheKindOfModelObject) {
  RSeDatabase subDatabase;
  FBxModel* sub = FBxModel::Of(&subDatabase);
  ASSERT_TRUE(model_->AddOccurrence(3, L"Sub:1", sub));
  RDxComponentInstance* instance = model_->AddComponentInstance(3, L"Sub:1", 0x05005200);
  RDxPlanarSketch* plain = model_->AddPlanarSketch(0);
  RDxPlanarSketch* own = model_->AddPlanarSketch(RDxPlanarSketch::kStartsOccurrencePath);
  auto* outer = static_cast<RDxRigidSetInstance2*>(model_->AddObject(RDxObjectKind::RigidSetInstance, L"Outer"));
  auto* inner = static_cast<RDxRigidSetInstance2*>(model_->AddObject(RDxObjectKind::RigidSetInstance, L"Inner"));
  auto* restart = static_cast<RDxRigidSetInstance2*>(model_->AddObject(RDxObjectKind::RigidSetInstance, L"Restart"));
  // Outer and Inner share the plain sketch, while Restart uses the one flagged as starting an
  // occurrence path. The entries are nested in that order, so the ids collected upwards are Outer
  // alone, then Outer and Inner, but for Restart just its own, because the walk ends at the
  // flagged sketch.
  ASSERT_TRUE(model_->SetPlanarSketch(outer, plain) && model_->SetPlanarSketch(inner, plain) &&
              model_->SetPlanarSketch(restart, own));
  RDxObject* table = model_->AddObject(RDxObjectKind::DeselTableNode, L"Table", 0x0500C100);
  RDxObject* node = model_->AddObject(RDxObjectKind::Node, L"Extrusion1", 0x05005E00);
  RDxObject* data = model_->AddObject(RDxObjectKind::Object, L"Param", 0x05002A00);
  RDxObject* element = model_->AddObject(RDxObjectKind::ComponentPatternElement, L"Element:2", 0x06008500);
  RDxObject* folder = model_->AddObject(RDxObjectKind::BrowserFolder, L"Folder");
  RDxObject* definitions = model_->AddObject(RDxObjectKind::SketchRigidSetDefsFolder, L"Blocks");

  BRxEntry* outerEntry = Show(outer, nullptr, L"Outer");
  BRxEntry* innerEntry = Show(inner, outerEntry, L"Inner");
  BRxEntry* restartEntry = Show(restart, innerEntry, L"Restart");
  // This entry shows the same model data as the row Param further down. The document's answer wins
  // here while the other row gets an object of the data's own type, so the difference lies in the
  // mark alone.
  BRxEntry* handled = Show(data, nullptr, L"Handled");
  CComPtr<IDispatch> answer = Model(nullptr);
  dynamic_cast<CQzApiDocument*>(XUnknown::FromInterface(doc_))->MarkBrowserEntry(handled, answer);
  BRxEntry* other = Manager()->NewEntry(L"Another entry");  // a database object, but no model data

  // An object without a sketch path gives a list holding 0 and not an empty one, so it cannot
  // match an expected path by accident. The pathed object is kept in a local because the sketch
  // pointer refers into it.
  auto blocks = [](IDispatch* object) {
    FBxPathedObject pathed = PathedOf(object);
    const auto* sketch = dynamic_cast<const RDxFBxSketchOccPathObject*>(pathed.Object());
    return sketch ? sketch->SketchOccPathIds() : std::vector<ULONG>{0};
  };
  struct Row {
    const char* what;
    BRxEntry* entry;
    HRESULT hr;
    std::function<void(IDispatch*)> check;
  };
  // Folders and block definitions succeed with no object, which is not the same as failing. Table
  // rows depend on the entry kind and not just on the shown table: the same table node under a
  // plain entry is invalid, and a part table entry is a row with the last value 2 but is refused
  // with 1.
  const std::vector<Row> rows = {
      {"the document handles it", handled, S_OK, [&](IDispatch* o) { EXPECT_EQ(answer.p, o); }},
      {"a browser folder", Show(folder, nullptr, L"Folder"), S_OK, [](IDispatch* o) { EXPECT_FALSE(o); }},
      {"a sketch's block definitions", Show(definitions, nullptr, L"Blocks"), S_OK,
       [](IDispatch* o) { EXPECT_FALSE(o); }},
      {"a component instance: its occurrence", Show(instance, nullptr, L"Sub:1"), S_OK,
       [](IDispatch* o) {
         EXPECT_EQ((std::vector<ULONG>{3}), PathedOf(o).OccurrencePath());
         EXPECT_TRUE(CComQIPtr<ComponentOccurrence>(o));
       }},
      {"a rigid-set instance", outerEntry, S_OK,
       [&](IDispatch* o) { EXPECT_EQ((std::vector<ULONG>{outer->RefId()}), blocks(o)); }},
      {"one nested in another: both, outermost first", innerEntry, S_OK,
       [&](IDispatch* o) {
         EXPECT_EQ((std::vector<ULONG>{outer->RefId(), inner->RefId()}), blocks(o));
         EXPECT_TRUE(CComQIPtr<SketchEntity>(o));
       }},
      {"one whose sketch has bit 24 starts its own path", restartEntry, S_OK,
       [&](IDispatch* o) { EXPECT_EQ((std::vector<ULONG>{restart->RefId()}), blocks(o)); }},
      {"an assembly table's row", Show<AMxDeselTableEntry>(table, nullptr, L"Row A", 1u, L"A-7", 0), S_OK,
       [](IDispatch* o) {
         EXPECT_EQ(0x06004400, TypeOf(o));
         EXPECT_EQ(L"A-7", NameOf(o));
         EXPECT_TRUE(CComQIPtr<AssemblyTableRow>(o));
         EXPECT_FALSE(CComQIPtr<PartTableRow>(o));
       }},
      {"a part table's row", Show<PMxDeselTableEntry>(table, nullptr, L"Row P", 1u, L"P-2", 2), S_OK,
       [](IDispatch* o) {
         EXPECT_EQ(0x0500C200, TypeOf(o));
         EXPECT_TRUE(CComQIPtr<PartTableRow>(o));
       }},
      {"a part table entry of another kind", Show<PMxDeselTableEntry>(table, nullptr, L"Row X", 1u, L"X", 1),
       E_INVALIDARG, nullptr},
      {"a table's node under another entry", Show(table, nullptr, L"Plain"), E_INVALIDARG, nullptr},
      {"another node", Show(node, nullptr, L"Extrusion1"), S_OK,
       [](IDispatch* o) {
         EXPECT_EQ(0x05005E00, TypeOf(o));
         EXPECT_EQ(L"Extrusion1", NameOf(o));
       }},
      {"model data that is no node", Show(data, nullptr, L"Param"), S_OK,
       [](IDispatch* o) { EXPECT_EQ(0x05002A00, TypeOf(o)); }},
      {"a pattern element, by id with its type", Show(element, nullptr, L"Element:2"), S_OK,
       [](IDispatch* o) {
         EXPECT_EQ(0x06008500, TypeOf(o));
         EXPECT_EQ(L"Element:2", NameOf(o));
         EXPECT_TRUE(dynamic_cast<const FBxIDedObject*>(PathedOf(o).Object()));
       }},
      {"a database object of no model", Show(other, nullptr, L"Shows an entry"), E_FAIL, nullptr},
      {"nothing shown", Show(nullptr, nullptr, L"Empty"), E_FAIL, nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // The variable starts with an unrelated object. The folder rows, which expect null, would fail
    // if the call left the old pointer in place.
    CComPtr<IDispatch> object = Model(nullptr);
    EXPECT_EQ(row.hr, NativeObjectOf(row.entry, object));
    if (row.check) row.check(object);
  }
  // The mark made above is taken back, which lets go of the answer object before the document is
  // closed.
  dynamic_cast<CQzApiDocument*>(XUnknown::FromInterface(doc_))->MarkBrowserEntry(handled, nullptr);

  // An entry whose database belongs to no scene document.
  RSeDatabase loose;
  BRxDocManager elsewhere(&loose);
  BRxEntry* stray = elsewhere.NewEntry(L"Stray");
  // The entry shows itself, so it does have a model reference. What is wrong is that its database
  // has no scene document, and that is reported as an invalid argument, unlike the E_FAIL of an
  // entry that shows nothing.
  stray->SetModelRef(RSeFatTransactedRefBase(stray));
  CComPtr<NativeBrowserNodeDefinitionObject> definition;
  ASSERT_EQ(S_OK, CQzBrowserPanes::FromUnknown(Panes())->QueryNodeDefinition(
                      stray, true, IID_NativeBrowserNodeDefinitionObject, reinterpret_cast<void**>(&definition)));
  CComPtr<IDispatch> object;
  EXPECT_EQ(E_INVALIDARG, definition->get_NativeObject(&object));
}

// What the native objects are found back by: a table row by its id among the rows (inside
// representation folders and row folders), an occurrence by its component instance.
TEST_F(NativeObjectTest, ObjectsFoundBackFromTheirNativeObjects) {
  RDxObject* table = model_->AddObject(RDxObjectKind::DeselTableNode, L"Table");
  auto* representations = Show<UCxRepresentationFolderEntry>(nullptr, nullptr, L"Representations");
  auto* rows = Show<AMxDeselTableEntry>(table, representations, L"Rows", 0u, L"", 0);
  auto* group = Show<AMxDeselTableEntry>(table, rows, L"Group", 1u, L"G", 0);
  auto* deep = Show<AMxDeselTableEntry>(table, group, L"Deep row", 1u, L"A-7", 0);
  // A-9 is used for this row alone, and it sits outside the representations folder. The search for
  // A-9 must fail although such a row exists, which shows that rows are looked for under that
  // folder and not in the whole tree.
  auto* sameIdOutside = Show<AMxDeselTableEntry>(table, nullptr, L"Outside", 1u, L"A-9", 0);
  auto* partRow = Show<PMxDeselTableEntry>(table, rows, L"Part row", 1u, L"P-2", 2);
  RSeDatabase subDatabase;
  ASSERT_TRUE(model_->AddOccurrence(3, L"Sub:1", FBxModel::Of(&subDatabase)));
  BRxEntry* occurrenceEntry = Show(model_->AddComponentInstance(3, L"Sub:1"), nullptr, L"Sub:1");

  const BODY* kernelBody = model_->AddKernelBody(model_->AddBody(L"Solid1"), 6, 12, 8);
  CComPtr<_IQzTalmarisDocumentSupport> support;
  ASSERT_EQ(S_OK, doc_->QueryInterface(IID__IQzTalmarisDocumentSupport, reinterpret_cast<void**>(&support)));
  CComPtr<_IQzBRepPvtFactory> brep;
  ASSERT_EQ(S_OK, support->GetBRepPvtFactory(&brep));
  CComPtr<IDispatch> face;
  // A face taken from a kernel body has a native pointer that is no database object. The search
  // must not treat that pointer as an entry's model object, and has to end in an ordinary failure.
  ASSERT_EQ(S_OK, brep->GetEntityObject(kernelBody->Parts().front(), IID_IDispatch, reinterpret_cast<void**>(&face)));

  auto labelOf = [&](IDispatch* object, const wchar_t* options) {
    CComVariant map;
    // Just the presence of options counts, not its text: with a non-null pointer the map asks for
    // the walk level by level, otherwise the variant stays empty and the default walk applies.
    if (options) {
      CComPtr<NameValueMap> values;
      EXPECT_EQ(S_OK, QzUtil::GetNameValueMap(&values));
      EXPECT_EQ(S_OK, values->Add(CComBSTR(L"DepthFirst"), CComVariant(false)));
      map = static_cast<IDispatch*>(values);
    }
    CComPtr<IDispatch> found;
    HRESULT hr = Panes()->GetObjectNodeDefinitionEx(object, map, &found);
    CComPtr<BrowserNodeDefinition> definition;
    CComBSTR label;
    if (SUCCEEDED(hr) && found &&
        SUCCEEDED(found->QueryInterface(IID_BrowserNodeDefinition, reinterpret_cast<void**>(&definition))))
      definition->get_Label(&label);
    // A failed search returns a word of its own, so it cannot be mistaken for a definition whose
    // label is empty.
    return SUCCEEDED(hr) ? Text(label) : std::wstring(L"failed");
  };
  auto nativeOf = [&](BRxEntry* entry) {
    CComPtr<IDispatch> object;
    EXPECT_EQ(S_OK, NativeObjectOf(entry, object));
    return object;
  };
  struct Row {
    const char* what;
    CComPtr<IDispatch> object;
    const wchar_t* label;
  };
  // No row has the id A-404. The object is a well-formed table row otherwise, with the same type
  // and representation as a real one, so the search fails because of the id.
  const FBxPathedObject missingRow(FBxStrIDObject(L"A-404", scene_->GetUFRxRep(), 0x06004400));
  const Row table_rows[] = {
      {"a row inside a folder of rows in the representations", nativeOf(deep), L"Deep row"},
      {"a part table's row", nativeOf(partRow), L"Part row"},
      {"the representations folder is the only place searched",
       TestModelObject::Make(FBxPathedObject(FBxStrIDObject(L"A-9", scene_->GetUFRxRep(), 0x06004400)),
                             {IID_AssemblyTableRow, IID_BrowserExcludedObject}),
       L"failed"},
      {"an id no row has", TestModelObject::Make(missingRow, {IID_TableRowProxy, IID_BrowserExcludedObject}), L"failed"},
      {"an occurrence: its component instance's entry", nativeOf(occurrenceEntry), L"Sub:1"},
      {"a kernel face: its native object is no database object", face, L"failed"},
  };
  (void)sameIdOutside;
  // Each object is searched for with both walks and must give the same label. Rows and occurrences
  // are shown in one place, so the order of the walk may not matter for them.
  for (const Row& row : table_rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(row.label, labelOf(row.object, nullptr));
    EXPECT_EQ(row.label, labelOf(row.object, L"level by level"));
  }
  // The record form collects the row's whole path from the root down.
  std::vector<RSeFatTransactedRefBase> path;
  CComPtr<IDispatch> found;
  // The deep row lies four levels below the top. The path must name every entry on the way,
  // including the representations folder and both row folders, or a node could not be reached from
  // it.
  ASSERT_EQ(S_OK, CQzBrowserPanes::FromUnknown(Panes())->GetNativeDefinitionForObject(nativeOf(deep), true, path, &found));
  const std::vector<BRxEntry*> expected = {Top(), representations, rows, group, deep};
  ASSERT_EQ(expected.size(), path.size());
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_TRUE(path[i] == expected[i]->SelfRef()) << i;
  // Only string-id objects are table rows.
  BRxAbsPath start(Manager()->GetPathTranslator());
  ASSERT_TRUE(Manager()->GetRoot(Manager()->GetPathTranslator(), start).IsSuccess());
  BRxAbsPath out;
  // The object wraps the table itself and has no string id, so there is no row id to compare. The
  // call answers false and leaves the output path empty, where a partial path could be taken for a
  // result.
  EXPECT_FALSE(CQzBrowserPanes::FindTableEntryPath(start, out, FBxPathedObject(RDxFBxObject(table))));
  EXPECT_TRUE(out.IsEmpty());
}

}  // namespace

// The entry's binding fails on the state tool tip (its adjustor cannot be made): the failure comes
// back and the pane, the entry and the placement are all gone.
TEST_F(PlacingTest, ABindingThatFailsOnTheStateToolTipLeavesTheDefinitionUnplaced) {
  CComPtr<ClientNodeResource> icon = Resource(L"AddIn", 300);
  CComPtr<IDispatch> made;
  CComVariant missing = Missing();
  ASSERT_EQ(S_OK, Panes()->CreateClientNodeDefinition(CComBSTR(L"Busy"), 31, icon, missing, missing, missing,
                                                      CComVariant(L"Working"), &made));
  const size_t arrangements = Manager()->Arrangements().size();
  const size_t entries = Manager()->Entries().size();
  // The fault hits the next adjustor made. The icon's adjustor already exists from adding the
  // resource, so the one needed for the state tool tip is refused, at a point where the
  // arrangement and the entry have been made and must be taken back.
  QzControl::FailNext("BRxExternalAdjustor.Create", 1, E_OUTOFMEMORY);
  CComPtr<BrowserPaneObject> pane;
  EXPECT_EQ(E_OUTOFMEMORY, Panes()->AddTreePane(CComBSTR(L"Busy pane"), CComBSTR(L"BusyPane"), made, &pane));
  EXPECT_FALSE(pane);
  EXPECT_EQ(arrangements, Manager()->Arrangements().size()) << "no arrangement";
  EXPECT_EQ(entries, Manager()->Entries().size()) << "no entry";
  EXPECT_EQ(nullptr, BRxExternalEntry::FromIdentifier(L"AddIn:31", Scene()->GetRSeDb()));
  EXPECT_FALSE(CQzBrowserNodeDefinition::FromUnknown(made)->HasEntry()) << "unplaced";
  CComQIPtr<ClientBrowserNodeDefinitionObject> client(made);
  ASSERT_TRUE(client);
  CComBSTR tip;
  EXPECT_EQ(S_OK, client->get_StateToolTip(&tip));
  EXPECT_EQ(L"Working", Text(tip)) << "its field kept";
  // Placed again once the adjustor can be made.
  EXPECT_EQ(S_OK, Panes()->AddTreePane(CComBSTR(L"Busy pane"), CComBSTR(L"BusyPane"), made, &pane));
}

// A document's browser panes: the collection, its panes and their events, headless and with a
// recording user interface that models the browser on the screen.
#include <gtest/gtest.h>

#include <atlcomcli.h>

#include <functional>
#include <string>
#include <vector>

#include "brxdocmanager.h"
#include "fwxscenedoc.h"
#include "qzbrowserpane.h"
#include "qzbrowserpanes.h"
#include "qzcontrol.h"
#include "qztest_advise.h"
#include "qztest_byname.h"
#include "qztest_events.h"
#include "qztest_peritems.h"
#include "qztest_uipvtfactory.h"
#include "qztext.h"

namespace {

using ATL::CComPtr;
using ATL::CComVariant;
using QzTest::RecordingUIPvtFactory;

// Three arrangements: "Model" (built in) over Part1 with Origin and the shared Note; "Notes" (made
// through the API, shown as "My notes") over the client entry Top with Note and Private below it.
const char* const kTree = R"json({
  "entries": [
    {"id": 1, "kind": "entry", "name": "Part1", "children": [2, 3]},
    {"id": 2, "kind": "entry", "name": "Origin"},
    {"id": 3, "kind": "client", "name": "Note", "identifier": "{A}:3", "children": [5]},
    {"id": 4, "kind": "client", "name": "Top", "identifier": "{A}:1", "children": [3, 6]},
    {"id": 5, "kind": "client", "name": "NoteChild", "identifier": "{A}:5"},
    {"id": 6, "kind": "client", "name": "Private", "identifier": "{A}:6"},
    {"id": 7, "kind": "client", "name": "Spare", "identifier": "{A}:7"}],
  "arrangements": [
    {"internalName": "Model", "visibleName": "Model", "top": 1},
    {"internalName": "Notes", "visibleName": "My notes", "top": 4, "apiMade": true},
    {"internalName": "Scratch", "visibleName": "Scratch", "top": 7, "apiMade": true}],
  "default": 0})json";

// The dispatch ids a sink sees for two of the three pane events. The tests compare recorded calls
// with them, and script a sink's answer under the id of event 3.
constexpr DISPID kPaneEvent1 = 0x03007901;
constexpr DISPID kPaneEvent3 = 0x03007903;

// Tests read this counter before and after a step and compare the two values, so objects already
// alive at the first reading do not matter.
int64_t LiveApiObjects() { return QzControl::Counter("api.objects").load(); }

// Reads a COM object's count by taking one reference and giving it back: a count of 3 goes to 4,
// and Release returns 3. The object must be non-null and alive.
ULONG Refs(IUnknown* object) {
  object->AddRef();
  return object->Release();
}

// Takes the length from the BSTR and not from a terminator, so a NUL inside the text survives the
// copy. A null BSTR comes back as an empty string, so the two cannot be told apart afterwards.
std::wstring Text(BSTR text) { return text ? std::wstring(text, SysStringLen(text)) : std::wstring(); }

// Each test starts headless on a document loaded with kTree and calls ShowScreen when it needs the
// user interface. Doc, Scene and the helpers are public because the KeepAliveRuleByClass table
// calls them through a BrowserPanesTest reference, where protected access from the derived test
// class would not compile.
class BrowserPanesTest : public QzPerItemsTest::PerItemsFixture {
 public:
  using PerItemsFixture::Doc;
  using PerItemsFixture::Scene;

 protected:
  // The base fixture must be up before a document can be made, and the tree can only be loaded
  // into an existing document. A failed load is fatal here, so gtest skips the test body instead
  // of running it on an empty tree.
  void SetUp() override {
    PerItemsFixture::SetUp();
    NewDocument(1);
    ASSERT_EQ(S_OK, Manager()->Load(kTree));
  }
  // Takes the recorder out before the base fixture tears down its own state. This runs after
  // headless tests too, so Uninstall is also called when Install was not.
  void TearDown() override {
    ui_.Uninstall();
    PerItemsFixture::TearDown();
  }

 public:
  BRxDocManager* Manager() { return Scene()->GetBRxDocManager(); }
  // The index follows the order in kTree: 0 is Model, 1 is Notes, 2 is Scratch. There is no range
  // check here.
  BRxArrangement* Arrangement(size_t index) { return Manager()->Arrangements()[index]; }
  // Asks the document on each call and returns an owning pointer. A caller that does not store it
  // drops that reference at the end of its statement, which the reference-count tests depend on.
  // EXPECT is used because the fatal ASSERT macros need a function returning void.
  CComPtr<BrowserPanes> Panes() {
    CComPtr<BrowserPanes> panes;
    EXPECT_EQ(S_OK, Doc()->get_BrowserPanes(&panes));
    return panes;
  }
  // The collection used for the lookup is a temporary, released before this returns, so the caller
  // holds the pane alone. A failed lookup is reported and yields a null pointer.
  CComPtr<BrowserPaneObject> Pane(const CComVariant& index) {
    CComPtr<BrowserPaneObject> pane;
    EXPECT_EQ(S_OK, Panes()->get_Item(index, &pane));
    return pane;
  }
  static std::wstring InternalName(BrowserPaneObject* pane) {
    CComBSTR name;
    EXPECT_EQ(S_OK, pane->get_InternalName(&name));
    return Text(name);
  }
  // Returns the first entry with this name; the names in kTree are unique. An unknown name gives
  // nullptr, and callers use the result without a check, so a renamed entry in kTree has to be
  // renamed in the tests as well.
  BRxEntry* Entry(const std::wstring& name) {
    for (BRxEntry* entry : Manager()->Entries())
      if (entry->Name() == name) return entry;
    return nullptr;
  }
  // The screen: a control pane 0x51, a position no pane answers, Model (built in, suffix "E") at
  // 0x71 and Notes at 0x72.
  void ShowScreen() {
    // The order of the Add calls gives the positions the tests expect: control pane 1, zero
    // identity 2, Model 3, Notes 4. Scratch is left out, so a test can tell the screen's list from
    // the document's.
    ui_.Install();
    ui_.AddControlPane({0x51, nullptr, L"Control", L"ControlInternal"});
    ui_.AddControlPane({0, nullptr});
    // The visible name differs from the arrangement's own "Model", which lets a test see whether a
    // name came from the user interface or from the document.
    RecordingUIPvtFactory::ScreenPane model{0x71, Arrangement(0), L"Model view", L"Model", L"E", true};
    ui_.AddTreePane(model);
    ui_.AddTreePane({0x72, Arrangement(1), L"My notes", L"Notes"});
  }

  RecordingUIPvtFactory ui_;
};

TEST_F(BrowserPanesTest, ItemByPositionOrNameAsOneTable) {
  // One lookup with its result in both modes. A null name marks a lookup that must fail and clear
  // its out pointer.
  struct Row {
    const char* what;
    CComVariant index;
    HRESULT headless;
    const wchar_t* headlessName;
    HRESULT shown;
    const wchar_t* shownName;
  };
  // Built by hand to get a VT_BSTR whose pointer is null, a different case from the allocated
  // empty string in the "empty name" row.
  CComVariant nullName;
  nullName.vt = VT_BSTR;
  nullName.bstrVal = nullptr;
  // A 16-bit integer must work as a position just like a 32-bit one: position 3 is Scratch
  // headless and Model on the screen.
  CComVariant small;
  small.vt = VT_I2;
  small.iVal = 3;
  CComBSTR notes(L"Notes");
  // The explicit length of 7 covers the five letters, the NUL and the x. Code that stopped at the
  // NUL would see "Model" and wrongly find a pane. The variant owns the string and frees it.
  CComVariant withNul;
  withNul.vt = VT_BSTR;
  withNul.bstrVal = SysAllocStringLen(L"Model\0x", 7);
  // Copying a by-reference variant copies only the pointer, so the table row still points into
  // notes, which therefore has to outlive the rows.
  CComVariant byRef;
  byRef.vt = VT_BYREF | VT_BSTR;
  byRef.pbstrVal = &notes.m_str;
  // Positions count from 1, and 5 lies past both the three headless panes and the four on the
  // screen. The same index can name different panes in the two modes: 2 is Notes headless but the
  // zero identity on the screen. A string of digits is looked up as a name and is not converted to
  // a position.
  const std::vector<Row> rows = {
      {"0", CComVariant(0L), E_INVALIDARG, nullptr, E_INVALIDARG, nullptr},
      {"-1", CComVariant(-1L), E_INVALIDARG, nullptr, E_INVALIDARG, nullptr},
      {"Count + 1", CComVariant(5L), E_INVALIDARG, nullptr, E_INVALIDARG, nullptr},
      {"first", CComVariant(1L), S_OK, L"Model", S_OK, L"ControlInternal"},
      {"a zero identity's position", CComVariant(2L), S_OK, L"Notes", E_INVALIDARG, nullptr},
      {"VT_I2 3", small, S_OK, L"Scratch", S_OK, L"Model:E"},
      {"empty name", CComVariant(L""), E_INVALIDARG, nullptr, E_INVALIDARG, nullptr},
      {"null BSTR", nullName, E_INVALIDARG, nullptr, E_INVALIDARG, nullptr},
      {"digits are a name", CComVariant(L"2"), E_INVALIDARG, nullptr, E_INVALIDARG, nullptr},
      {"by reference", byRef, S_OK, L"Notes", S_OK, L"Notes"},
      {"internal name", CComVariant(L"Model"), S_OK, L"Model", S_OK, L"Model:E"},
      {"visible name", CComVariant(L"My notes"), S_OK, L"Notes", S_OK, L"Notes"},
      {"exact case", CComVariant(L"model"), E_INVALIDARG, nullptr, E_INVALIDARG, nullptr},
      {"a NUL inside the name", withNul, E_INVALIDARG, nullptr, E_INVALIDARG, nullptr},
      {"M:E", CComVariant(L"Model:E"), E_INVALIDARG, nullptr, S_OK, L"Model:E"},
      {"M: alone", CComVariant(L"Model:"), E_INVALIDARG, nullptr, E_INVALIDARG, nullptr},
      {"slot 85's first string", CComVariant(L"Model view"), E_INVALIDARG, nullptr, S_OK, L"Model:E"},
      {"a control pane's name", CComVariant(L"Control"), E_INVALIDARG, nullptr, S_OK, L"ControlInternal"},
  };
  // Headless has to come first, because the screen stays installed until TearDown once it has been
  // shown.
  for (bool shown : {false, true}) {
    if (shown) ShowScreen();
    CComPtr<BrowserPanes> panes = Panes();
    for (const Row& row : rows) {
      SCOPED_TRACE(std::string(row.what) + (shown ? " (shown)" : " (headless)"));
      // Starts from a non-null dummy so that a failing get_Item is seen to write null. A raw
      // pointer is used because the address operator of CComPtr expects an empty pointer.
      BrowserPaneObject* raw = reinterpret_cast<BrowserPaneObject*>(0x1);
      const HRESULT hr = panes->get_Item(row.index, &raw);
      EXPECT_EQ(shown ? row.shown : row.headless, hr);
      const wchar_t* name = shown ? row.shownName : row.headlessName;
      if (!name) {
        EXPECT_EQ(nullptr, raw) << "cleared";
        continue;
      }
      CComPtr<BrowserPaneObject> pane;
      // Takes over the reference get_Item handed out without adding another, so it is released
      // once at the end of the row.
      pane.Attach(raw);
      ASSERT_NE(nullptr, pane.p);
      EXPECT_EQ(name, InternalName(pane));
    }
  }
}

// Checks that filled and empty items together add up to Count: 3 + 0 headless, 3 + 1 on the
// screen.
TEST_F(BrowserPanesTest, CountAndForEachAgreeActiveXPanesFirst) {
  for (bool shown : {false, true}) {
    SCOPED_TRACE(shown ? "shown" : "headless");
    if (shown) ShowScreen();
    CComPtr<BrowserPanes> panes = Panes();
    LONG count = 0;
    ASSERT_EQ(S_OK, panes->get_Count(&count));
    EXPECT_EQ(shown ? 4 : 3, count);
    CComPtr<IUnknown> unknown;
    ASSERT_EQ(S_OK, panes->get__NewEnum(&unknown));
    CComQIPtr<IEnumVARIANT> items(unknown);
    ASSERT_TRUE(items);
    std::vector<std::wstring> names;
    size_t empty = 0;
    for (;;) {
      // Declared inside the loop so that each item starts empty and is freed before the next one.
      // Next overwrites its target without clearing it, so a reused variant would leak a
      // reference.
      CComVariant item;
      ULONG fetched = 0;
      // Any result but S_OK ends the loop, including the S_FALSE an enumerator returns when it
      // runs out.
      if (items->Next(1, &item, &fetched) != S_OK) break;
      // An empty item is a position without a pane. It is counted, but kept out of the name list,
      // as there is no object to ask.
      if (item.vt == VT_EMPTY) {
        ++empty;
        continue;
      }
      ASSERT_EQ(VT_DISPATCH, item.vt);
      CComQIPtr<BrowserPaneObject> pane(item.pdispVal);
      names.push_back(InternalName(pane));
    }
    // The position no pane answers leaves an empty item at the end: Count and For Each stay in step.
    const std::vector<std::wstring> expected =
        shown ? std::vector<std::wstring>{L"ControlInternal", L"Model:E", L"Notes"}
              : std::vector<std::wstring>{L"Model", L"Notes", L"Scratch"};
    EXPECT_EQ(expected, names);
    EXPECT_EQ(shown ? 1u : 0u, empty);
    ObjectTypeEnum type{};
    ASSERT_EQ(S_OK, panes->get_Type(&type));
    EXPECT_EQ(0x03007A00, type);
  }
}

TEST_F(BrowserPanesTest, ActivePaneNeedsTheUserInterface) {
  CComPtr<BrowserPaneObject> pane;
  EXPECT_EQ(E_FAIL, Panes()->get_ActivePane(&pane));
  ShowScreen();
  // The active pane is set by its visible name, while the check below reads the internal name, so
  // the lookup has to map "My notes" to the Notes arrangement.
  ui_.SetActivePaneName(L"My notes");
  ASSERT_EQ(S_OK, Panes()->get_ActivePane(&pane));
  EXPECT_EQ(L"Notes", InternalName(pane));
  ui_.SetResult(86, E_ACCESSDENIED);
  // Emptied before its address is passed again; otherwise the reference from the successful call
  // could be overwritten and lost.
  pane.Release();
  EXPECT_EQ(E_ACCESSDENIED, Panes()->get_ActivePane(&pane)) << "the user interface's failure";
}

// The reference rule, one row per class: a holder besides the owner adds one owner reference, the
// last outside holder takes it back, a cache hit gives the same object and a release a new one.
// Later browser classes add their rows.
TEST_F(BrowserPanesTest, KeepAliveRuleByClass) {
  // The acquire function returns a new owning reference, while owner returns a borrowed pointer.
  // Something else must keep the owner alive through the row: the fixture for the document, held
  // for the collection.
  struct Row {
    const char* what;
    bool shown;
    std::function<CComPtr<IUnknown>(BrowserPanesTest&)> acquire;
    std::function<IUnknown*(BrowserPanesTest&)> owner;
  };
  CComPtr<BrowserPanes> held;  // keeps the collection for the pane rows
  // The collection row must run while held is still empty. Had held been filled before the loop,
  // the collection would already have an outside holder and the extra reference on the document
  // would not show. The lambdas fill it when the first pane row asks for its owner.
  const std::vector<Row> rows = {
      {"collection over its document", false,
       [](BrowserPanesTest& t) { return CComPtr<IUnknown>(t.Panes().p); },
       [](BrowserPanesTest& t) -> IUnknown* { return t.Doc(); }},
      {"tree pane over the collection", false,
       [](BrowserPanesTest& t) { return CComPtr<IUnknown>(t.Pane(CComVariant(L"Notes")).p); },
       [&held](BrowserPanesTest& t) -> IUnknown* {
         if (!held) held = t.Panes();
         return held;
       }},
      {"ActiveX pane over the collection", true,
       [](BrowserPanesTest& t) { return CComPtr<IUnknown>(t.Pane(CComVariant(L"Control")).p); },
       [&held](BrowserPanesTest& t) -> IUnknown* {
         if (!held) held = t.Panes();
         return held;
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // The screen stays installed for the rows that follow, so headless rows belong before the
    // shown ones.
    if (row.shown) ShowScreen();
    // Must come before the baseline is read: this call may fill held, whose reference would
    // otherwise show up as a change in the count.
    IUnknown* owner = row.owner(*this);
    // If the owner stands at 4 here, the first holder makes it 5, a second leaves it at 5, and
    // releasing both brings it back to 4.
    const ULONG before = Refs(owner);
    const int64_t objects = LiveApiObjects();
    CComPtr<IUnknown> first = row.acquire(*this);
    ASSERT_TRUE(first);
    EXPECT_EQ(before + 1, Refs(owner)) << "a holder besides the owner holds the owner once";
    {
      // The inner scope drops this holder before first is released, which makes first the last
      // outside holder.
      CComPtr<IUnknown> second = row.acquire(*this);
      EXPECT_EQ(first.p, second.p) << "a cache hit";
      EXPECT_EQ(before + 1, Refs(owner)) << "a second holder adds nothing on the owner";
    }
    first.Release();
    EXPECT_EQ(before, Refs(owner)) << "the last outside holder gave it back";
    // The collection is exempt because its document keeps it after the last outside holder leaves,
    // so the number of live objects need not fall back.
    if (std::string(row.what) != "collection over its document") {
      EXPECT_EQ(objects, LiveApiObjects()) << "the wrapper left the cache and went";
    }
    // Only the owner's count is checked here. Comparing addresses would prove nothing, since a new
    // object may be placed where the released one was.
    CComPtr<IUnknown> again = row.acquire(*this);
    EXPECT_EQ(before + 1, Refs(owner)) << "a new wrapper after the release";
  }
}

TEST_F(BrowserPanesTest, APaneAloneKeepsItsCollectionAndDocument) {
  // Counted while the document is alive and before this test asks for its collection. If only the
  // pane and the collection went at the end, the count would equal this value; the strict
  // comparison below needs the document gone too.
  const int64_t before = LiveApiObjects();
  CComPtr<BrowserPaneObject> pane = Pane(CComVariant(L"Notes"));
  ReleaseDocuments();  // the fixture's document reference; the pane's chain is the only one left
  // The parent of a pane is the document and not the collection, as the query for Document below
  // confirms.
  CComPtr<IDispatch> parent;
  ASSERT_EQ(S_OK, pane->get_Parent(&parent)) << "the document lives on through the pane";
  CComQIPtr<Document> document(parent);
  EXPECT_TRUE(document);
  // These two pointers hold the document as well, so they must go before the pane for its release
  // to end the whole chain.
  document.Release();
  parent.Release();
  pane.Release();
  EXPECT_LT(LiveApiObjects(), before) << "the pane, its collection and the document all went";
}

TEST_F(BrowserPanesTest, PanePropertiesHeadless) {
  struct Row {
    const wchar_t* pane;
    const wchar_t* name;
    VARIANT_BOOL builtIn;
    bool transient;
  };
  // Set directly on the arrangement, so the Scratch row shows that the pane's getter reports the
  // arrangement's state.
  Arrangement(2)->SetTransient(true);
  for (const Row& row : {Row{L"Model", L"Model", VARIANT_TRUE, false}, Row{L"Notes", L"My notes", VARIANT_FALSE, false},
                         Row{L"Scratch", L"Scratch", VARIANT_FALSE, true}}) {
    SCOPED_TRACE(QzText::ToUtf8(row.pane));
    CComPtr<BrowserPaneObject> pane = Pane(CComVariant(row.pane));
    CComBSTR name;
    ASSERT_EQ(S_OK, pane->get_Name(&name));
    EXPECT_EQ(row.name, Text(name));
    EXPECT_EQ(row.pane, InternalName(pane)) << "no suffix without the user interface";
    // 7 is neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0), so a getter that returned S_OK without
    // writing would be noticed.
    VARIANT_BOOL flag = 7;
    ASSERT_EQ(S_OK, pane->get_BuiltIn(&flag));
    EXPECT_EQ(row.builtIn, flag);
    ASSERT_EQ(S_OK, pane->get_TreeBrowser(&flag));
    EXPECT_EQ(VARIANT_TRUE, flag);
    ASSERT_EQ(S_OK, pane->get_Visible(&flag));
    EXPECT_EQ(VARIANT_FALSE, flag) << "no handle reads invisible";
    ASSERT_EQ(S_OK, pane->get_Transient(&flag));
    EXPECT_EQ(row.transient ? VARIANT_TRUE : VARIANT_FALSE, flag);
    // A tree pane has no control here, which is reported as success with a null object and not as
    // an error.
    CComPtr<IDispatch> control;
    EXPECT_EQ(S_OK, pane->get_Control(&control));
    EXPECT_EQ(nullptr, control.p);
    EXPECT_EQ(E_FAIL, pane->Activate());
    EXPECT_EQ(E_FAIL, pane->Deactivate());
    EXPECT_EQ(E_FAIL, pane->Update()) << "no user interface";
    // Both start at 1 so that the zeros checked below prove the failing call clears its outputs.
    LONG value = 1;
    LONGLONG data = 1;
    EXPECT_EQ(E_FAIL, pane->GetUserInterfaceState(&value, &data));
    EXPECT_EQ(0, value);
    EXPECT_EQ(0, data);
    EXPECT_EQ(E_FAIL, pane->SetUserInterfaceState(1, 2));
    // A missing out pointer is reported ahead of the missing user interface: E_INVALIDARG, where
    // the valid call above gave E_FAIL.
    EXPECT_EQ(E_INVALIDARG, pane->GetUserInterfaceState(nullptr, &data));
    ObjectTypeEnum type{};
    ASSERT_EQ(S_OK, pane->get_Type(&type));
    EXPECT_EQ(0x03007B00, type);
  }
}

TEST_F(BrowserPanesTest, PanePropertiesOnTheScreen) {
  ShowScreen();
  CComPtr<BrowserPaneObject> model = Pane(CComVariant(L"Model"));
  CComBSTR name;
  ASSERT_EQ(S_OK, model->get_Name(&name));
  EXPECT_EQ(L"Model view", Text(name)) << "the user interface's name";
  EXPECT_EQ(L"Model:E", InternalName(model)) << "a built-in pane's suffix";
  // Changed after the pane was acquired, so the next read shows that the suffix is asked for at
  // each call and not kept in the pane. The hidden flag below works the same way.
  ui_.PaneOf(0x71)->suffix.clear();
  EXPECT_EQ(L"Model", InternalName(model)) << "an empty suffix adds nothing";
  ui_.PaneOf(0x71)->hidden = true;
  VARIANT_BOOL visible = 7;
  ASSERT_EQ(S_OK, model->get_Visible(&visible));
  EXPECT_EQ(VARIANT_FALSE, visible);
  // Drops the calls made by the lookups and getters above, so that the recorded list holds just
  // the four calls that follow.
  ui_.ClearCalls();
  EXPECT_EQ(S_OK, model->Activate());
  EXPECT_EQ(S_OK, model->Update());
  ASSERT_EQ(S_OK, model->SetUserInterfaceState(5, 0x1234));
  LONG value = 0;
  LONGLONG data = 0;
  ASSERT_EQ(S_OK, model->GetUserInterfaceState(&value, &data));
  EXPECT_EQ(5, value);
  EXPECT_EQ(0x1234, data);
  // Shows which slot each method reaches, in calling order: Activate 89, Update 95,
  // SetUserInterfaceState 88, GetUserInterfaceState 87.
  std::vector<int> positions;
  for (const auto& call : ui_.Calls()) positions.push_back(call.position);
  EXPECT_EQ((std::vector<int>{89, 95, 88, 87}), positions);
  // A failure of the user interface is the call's.
  ui_.SetResult(89, E_ACCESSDENIED);
  EXPECT_EQ(E_ACCESSDENIED, model->Activate());
  // A tree pane the user interface lists with handle 0 asks it each time (slot 81) and stores nothing.
  ui_.AddTreePane({0, Arrangement(2), L"Scratch", L"Scratch"});
  CComPtr<BrowserPaneObject> scratch = Pane(CComVariant(L"Scratch"));
  EXPECT_EQ(E_FAIL, scratch->Activate()) << "no handle";
  EXPECT_EQ(S_OK, scratch->Update()) << "nothing to do without a handle";
}

TEST_F(BrowserPanesTest, DeleteHeadlessRemovesTheArrangementAndTheSavedTree) {
  // A built-in pane refuses deletion, a new name and a change of its transient state, each with
  // E_FAIL.
  CComPtr<BrowserPaneObject> model = Pane(CComVariant(L"Model"));
  EXPECT_EQ(E_FAIL, model->Delete()) << "built in";
  EXPECT_EQ(E_FAIL, model->put_Name(CComBSTR(L"x"))) << "built in";
  EXPECT_EQ(E_FAIL, model->put_Transient(VARIANT_TRUE)) << "built in";
  // Cleared first so that the flag checked after Delete can only have been set after this point.
  Scene()->SetModifiedFlag(false);
  CComPtr<BrowserPaneObject> notes = Pane(CComVariant(L"Notes"));
  ASSERT_EQ(S_OK, notes->Delete());
  EXPECT_TRUE(Scene()->IsModified());
  LONG count = 0;
  ASSERT_EQ(S_OK, Panes()->get_Count(&count));
  EXPECT_EQ(2, count);
  VARIANT_BOOL flag = 0;
  // The client's pointer keeps the pane object alive after the deletion, but its arrangement is
  // gone, so later calls must fail cleanly instead of reaching a removed arrangement.
  EXPECT_EQ(E_FAIL, notes->get_Default(&flag)) << "detached";
  EXPECT_EQ(E_FAIL, notes->Delete());
  // A separate manager without a scene loads the saved text, which shows that the deletion reached
  // what is saved and not just the arrangements in memory.
  BRxDocManager reopened(nullptr);
  ASSERT_EQ(S_OK, reopened.Load(Manager()->SaveText()));
  for (BRxArrangement* arrangement : reopened.Arrangements()) EXPECT_NE(L"Notes", arrangement->InternalName());
}

TEST_F(BrowserPanesTest, DefaultVisibleAndTransientStates) {
  CComPtr<BrowserPaneObject> notes = Pane(CComVariant(L"Notes"));
  VARIANT_BOOL flag = 7;
  ASSERT_EQ(S_OK, notes->get_Default(&flag));
  EXPECT_EQ(VARIANT_FALSE, flag);
  Scene()->SetModifiedFlag(false);
  // Passing false does not take the default away; another pane has to be made the default for
  // that. The document must stay unmodified, and the same holds for setting a default that is
  // already set.
  EXPECT_EQ(S_OK, notes->put_Default(VARIANT_FALSE)) << "false changes nothing";
  EXPECT_FALSE(Scene()->IsModified());
  ASSERT_EQ(S_OK, notes->put_Default(VARIANT_TRUE));
  EXPECT_EQ(Arrangement(1), Manager()->DefaultArrangement());
  EXPECT_TRUE(Scene()->IsModified());
  Scene()->SetModifiedFlag(false);
  EXPECT_EQ(S_OK, notes->put_Default(VARIANT_TRUE)) << "already the default";
  EXPECT_FALSE(Scene()->IsModified());
  BRxDocManager reopened(nullptr);
  ASSERT_EQ(S_OK, reopened.Load(Manager()->SaveText()));
  EXPECT_EQ(L"Notes", reopened.DefaultArrangement()->InternalName()) << "the new default is saved";
  // Visibility needs a handle and the user interface.
  EXPECT_EQ(E_FAIL, notes->put_Visible(VARIANT_TRUE));

  // Transient: Top and Private go transient; Note (and its subtree) stays, as Model shows it.
  ASSERT_EQ(S_OK, notes->put_Transient(VARIANT_TRUE));
  EXPECT_TRUE(Arrangement(1)->IsTransient());
  // Notes starts at entry 4 (Top), whose children are 3 (Note) and 6 (Private). Entry 3 is also a
  // child of Part1, the top of Model, so it and its child 5 keep their state while 4 and 6 change.
  EXPECT_TRUE(Entry(L"Top")->IsTransient());
  EXPECT_TRUE(Entry(L"Private")->IsTransient());
  EXPECT_FALSE(Entry(L"Note")->IsTransient());
  EXPECT_FALSE(Entry(L"NoteChild")->IsTransient());
  EXPECT_FALSE(Entry(L"Part1")->IsTransient()) << "other kinds are left alone";
  EXPECT_EQ(S_OK, notes->put_Transient(VARIANT_TRUE)) << "already transient";
  ASSERT_EQ(S_OK, notes->put_Transient(VARIANT_FALSE));
  EXPECT_FALSE(Entry(L"Top")->IsTransient());
  EXPECT_FALSE(Entry(L"Private")->IsTransient());
}

TEST_F(BrowserPanesTest, DeleteOnTheScreenInTheUserInterfacesOrderThenDetach) {
  ShowScreen();
  CComPtr<BrowserPanes> panes = Panes();
  // Taken when the collection already exists and the pane does not, so equality at the end means
  // the pane went and nothing else was added or lost.
  const int64_t before = LiveApiObjects();
  CComPtr<BrowserPaneObject> notes = Pane(CComVariant(L"Notes"));
  // A borrowed pointer, used to look at the cache. It outlives the release of panes below because
  // the collection is still held elsewhere, by the pane and by its document.
  CQzBrowserPanes* collection = CQzBrowserPanes::FromUnknown(panes);
  ASSERT_NE(nullptr, collection);
  panes.Release();
  ui_.ClearCalls();
  ASSERT_EQ(S_OK, notes->Delete());
  std::vector<std::string> calls;
  // Keeps only slots 90 and above, leaving out the lower-numbered calls so that the order of the
  // deletion stands alone.
  for (const auto& call : ui_.Calls())
    if (call.position >= 90) calls.push_back(std::to_string(call.position) + " " + call.name);
  EXPECT_EQ((std::vector<std::string>{"105 BeginPaneDelete", "90 DeactivatePane", "107 RemoveTreePane",
                                      "106 EndPaneDelete"}),
            calls);
  EXPECT_EQ(1u, collection->CachedTreePanes()) << "attached until the user interface detaches it";
  // The recorder does not detach the pane by itself, so the test plays that part of the user
  // interface here. Until then the deleted pane stays in the collection's cache.
  ASSERT_EQ(S_OK, factory_->DetachBrowserPane(notes));
  EXPECT_EQ(0u, collection->CachedTreePanes());
  VARIANT_BOOL flag = 0;
  EXPECT_EQ(E_FAIL, notes->get_Transient(&flag)) << "no owner";
  EXPECT_EQ(S_OK, factory_->DetachBrowserPane(notes)) << "a second detach does nothing";
  notes.Release();
  EXPECT_EQ(before, LiveApiObjects()) << "nothing left behind by the detach";
}

TEST_F(BrowserPanesTest, DetachWhileAClientHoldsThePaneLeavesNoLeak) {
  Panes();  // the document holds its collection from now on
  const int64_t before = LiveApiObjects();
  // Read while nobody outside holds the collection. Acquiring the pane below makes the collection
  // hold its document, and the detach must give that reference back although the client still has
  // the pane.
  const ULONG documentRefs = Refs(Doc());
  CComPtr<BrowserPaneObject> pane = Pane(CComVariant(L"Model"));
  ASSERT_EQ(S_OK, factory_->DetachBrowserPane(pane));
  EXPECT_EQ(documentRefs, Refs(Doc())) << "the collection's hold on its document was given back";
  // The detached pane is still alive here, so its address cannot have been reused and the
  // comparison really tells two objects apart.
  CComPtr<BrowserPaneObject> again = Pane(CComVariant(L"Model"));
  EXPECT_NE(pane.p, again.p) << "the collection no longer finds the detached pane";
  again.Release();
  pane.Release();
  EXPECT_EQ(before, LiveApiObjects());
}

TEST_F(BrowserPanesTest, PaneEventsThroughThePrivateFactory) {
  CComPtr<BrowserPaneObject> pane = Pane(CComVariant(L"Notes"));
  // Starts true so that the false checked below, with no sink connected, must have been written by
  // the call.
  bool answered = true;
  EXPECT_EQ(S_OK, factory_->FireBrowserPaneEvent1(pane));
  EXPECT_EQ(S_OK, factory_->FireBrowserPaneEvent2(pane));
  EXPECT_EQ(S_OK, factory_->FireBrowserPaneEvent3(pane, &answered));
  EXPECT_FALSE(answered) << "no sink";

  // The sinks live on the stack and are declared before the Advised objects, so those are
  // destroyed first, while the sinks still exist.
  QzTest::RecordingSink first("first", DIID_BrowserPaneSink), second("second", DIID_BrowserPaneSink);
  // The sinks answer differently, 513 first and 515 second, and the event still counts as
  // answered: a later 515 does not undo the 513. The second sink must also see 514 on entry and
  // not the 513 left by the first.
  first.AnswerCode(kPaneEvent3, 513);
  second.AnswerCode(kPaneEvent3, 515);
  QzTest::Advised a(pane, DIID_BrowserPaneSink, &first), b(pane, DIID_BrowserPaneSink, &second);
  ASSERT_EQ(S_OK, a.Result());
  ASSERT_EQ(S_OK, b.Result());
  ASSERT_EQ(S_OK, factory_->FireBrowserPaneEvent3(pane, &answered));
  EXPECT_TRUE(answered);
  ASSERT_EQ(1u, second.Calls().size());
  EXPECT_EQ(514, second.Calls()[0].codeSeen) << "every sink starts from 514";
  EXPECT_EQ(4097, second.Calls()[0].args[2].lVal);
  ASSERT_EQ(S_OK, factory_->FireBrowserPaneEvent1(pane));
  EXPECT_EQ(kPaneEvent1, first.Calls().back().dispid);
  EXPECT_EQ(kPaneEvent1, second.Calls().back().dispid);
  // Remembered so that the rejected call below can be shown to reach no sink at all.
  const size_t calls = first.Calls().size();
  EXPECT_EQ(E_INVALIDARG, factory_->FireBrowserPaneEvent3(pane, nullptr)) << "no out flag";
  EXPECT_EQ(calls, first.Calls().size()) << "nothing fired";

  // A non-pane object.
  QzTest::RecordingSink stranger;
  answered = true;
  // A live COM object that is not a pane, passed under a pane's type. The factory must find that
  // out before using it as one, and gives E_FAIL, the same as for a null pane.
  EXPECT_EQ(E_FAIL, factory_->FireBrowserPaneEvent1(reinterpret_cast<BrowserPaneObject*>(&stranger)));
  EXPECT_EQ(E_FAIL, factory_->FireBrowserPaneEvent2(reinterpret_cast<BrowserPaneObject*>(&stranger)));
  EXPECT_EQ(E_FAIL, factory_->FireBrowserPaneEvent3(reinterpret_cast<BrowserPaneObject*>(&stranger), &answered));
  EXPECT_FALSE(answered);
  EXPECT_EQ(E_FAIL, factory_->FireBrowserPaneEvent1(nullptr));
}

TEST_F(BrowserPanesTest, ASinkThatUnadvisesItselfDuringTheFire) {
  CComPtr<BrowserPaneObject> pane = Pane(CComVariant(L"Notes"));
  QzTest::RecordingSink leaving("leaving", DIID_BrowserPaneSink), staying("staying", DIID_BrowserPaneSink);
  DWORD cookie = 0;
  ASSERT_EQ(S_OK, QzTest::Advise(pane, DIID_BrowserPaneSink, &leaving, &cookie));
  QzTest::Advised kept(pane, DIID_BrowserPaneSink, &staying);
  // Removes the sink from inside its own Invoke, while the pane is still working through its
  // sinks. The cookie is captured by reference and was filled in by Advise above. This sink is
  // advised by hand because it ends its own connection.
  leaving.OnInvoke([&](QzTest::RecordingSink&) { QzTest::Unadvise(pane, DIID_BrowserPaneSink, cookie); });
  staying.AnswerCode(kPaneEvent3, 513);
  bool answered = false;
  ASSERT_EQ(S_OK, factory_->FireBrowserPaneEvent3(pane, &answered));
  // Only the staying sink answers 513, so a true flag shows that the fire went on to it after the
  // other one had left.
  EXPECT_TRUE(answered);
  EXPECT_EQ(1u, leaving.Calls().size());
  EXPECT_EQ(1u, staying.Calls().size());
  ASSERT_EQ(S_OK, factory_->FireBrowserPaneEvent1(pane));
  EXPECT_EQ(1u, leaving.Calls().size()) << "gone";
}

TEST_F(BrowserPanesTest, PaneInfoAndTheUserInterfacesObjects) {
  CComPtr<BrowserPaneObject> notes = Pane(CComVariant(L"Notes"));
  // Starts non-zero so that the 0 checked below proves the failing call wrote it. The same failing
  // call still fills in the tree flag and the scene.
  ULONGLONG handle = 9;
  bool tree = false;
  FWxSceneDoc* scene = nullptr;
  EXPECT_EQ(E_FAIL, factory_->GetBrowserPaneInfo(notes, &handle, &tree, &scene)) << "no handle";
  EXPECT_EQ(0u, handle);
  EXPECT_TRUE(tree);
  EXPECT_EQ(Scene(), scene);
  EXPECT_EQ(E_FAIL, factory_->GetBrowserPaneInfo(nullptr, &handle, nullptr, nullptr));
  EXPECT_EQ(E_INVALIDARG, factory_->GetBrowserPaneInfo(notes, nullptr, &tree, &scene)) << "no out handle";
  // Dropped before the screen appears, so that the next lookup makes a new pane that picks up its
  // handle and companion from the user interface.
  notes.Release();

  ShowScreen();
  QzTest::FakeObject<IUnknown> companion({IID_IUnknown});
  // Must be set before the pane is acquired, as the reference is already expected right after the
  // lookup.
  ui_.PaneOf(0x72)->companion = &companion;
  const ULONG companionRefs = companion.Refs();
  notes = Pane(CComVariant(L"Notes"));
  EXPECT_EQ(companionRefs + 1, companion.Refs()) << "the pane holds the companion the user interface attached";
  ASSERT_EQ(S_OK, factory_->GetBrowserPaneInfo(notes, &handle, &tree, nullptr));
  EXPECT_EQ(0x72u, handle);
  CComPtr<IUnknown> handed;
  ASSERT_EQ(S_OK, notes->get_UserInterfaceCompanion(&handed));
  EXPECT_EQ(&companion, handed.p);
  handed.Release();
  EXPECT_EQ(S_OK, factory_->ClearPaneUIObject(notes));
  EXPECT_EQ(S_OK, factory_->ReleasePaneControl(notes, nullptr));
  notes.Release();
  EXPECT_EQ(companionRefs + 1, companion.Refs()) << "cleared without a release: slot 103 is not called for it";
  // Gives back the reference the pane took. With a starting count of n, the pane makes it n + 1,
  // handed makes n + 2 and its release n + 1; clearing the pane's pointer and dropping the pane
  // leave it there, so the test has to release it itself.
  companion.Release();
}

TEST_F(BrowserPanesTest, LateBoundByName) {
  using QzTest::ByName;
  // These results arrive as variants, with the names resolved at run time as a scripting client
  // would do it, so this covers the dispatch names and argument conversion that the typed calls
  // elsewhere bypass.
  CComVariant panes, count, pane, name, tree;
  ASSERT_EQ(S_OK, ByName(Doc(), L"BrowserPanes", DISPATCH_PROPERTYGET, {}, &panes));
  ASSERT_EQ(S_OK, ByName(panes.pdispVal, L"Count", DISPATCH_PROPERTYGET, {}, &count));
  EXPECT_EQ(3, count.lVal);
  ASSERT_EQ(S_OK, ByName(panes.pdispVal, L"Item", DISPATCH_PROPERTYGET, {CComVariant(2L)}, &pane));
  ASSERT_EQ(S_OK, ByName(pane.pdispVal, L"Name", DISPATCH_PROPERTYGET, {}, &name));
  EXPECT_EQ(CComVariant(L"My notes"), name);
  ASSERT_EQ(S_OK, ByName(panes.pdispVal, L"Item", DISPATCH_PROPERTYGET, {CComVariant(L"Model")}, &pane));
  ASSERT_EQ(S_OK, ByName(pane.pdispVal, L"TreeBrowser", DISPATCH_PROPERTYGET, {}, &tree));
  EXPECT_EQ(CComVariant(true), tree);
  // A built-in pane may become the default, although it refuses a new name on the next line.
  EXPECT_EQ(S_OK, ByName(pane.pdispVal, L"Default", DISPATCH_PROPERTYPUT, {CComVariant(true)}));
  EXPECT_EQ(E_FAIL, ByName(pane.pdispVal, L"Name", DISPATCH_PROPERTYPUT, {CComVariant(L"x")})) << "built in";
}

TEST(BrowserCacheKeys, DatabaseThenObjectIdAndAPrefixFirst) {
  RSeDatabase first, second;
  BRxEntry a(&first), b(&first), c(&second);
  const RSeFatTransactedRefBase ra(&a), rb(&b), rc(&c);
  // The entry is compared before the number: {rb, 1} follows {ra, 0xFFFFFFFFFFFFFFFF} despite its
  // smaller number. That largest value also shows that the numbers compare as unsigned; as signed
  // it would be -1 and sort ahead of 0.
  const std::vector<QzTreePaneKey> ordered = {{ra, 0}, {ra, 5}, {ra, 0xFFFFFFFFFFFFFFFFull}, {rb, 1}, {rc, 0}};
  // Each neighbouring pair is checked in both directions, since an ordering that called both sides
  // smaller would break a sorted container. Writing i + 1 < size avoids the wrap-around that size
  // - 1 would give for an empty list.
  for (size_t i = 0; i + 1 < ordered.size(); ++i) {
    EXPECT_TRUE(ordered[i] < ordered[i + 1]) << i;
    EXPECT_FALSE(ordered[i + 1] < ordered[i]) << i;
  }
  // Paths compare element by element from the front: {ra} precedes {ra, rb} because it is a
  // prefix, and {ra, rc} precedes {rb} because the first elements already decide, whatever
  // follows.
  const std::vector<QzBrowserPathKey> paths = {{ra}, {ra, rb}, {ra, rc}, {rb}, {rc, ra}};
  for (size_t i = 0; i + 1 < paths.size(); ++i) EXPECT_TRUE(paths[i] < paths[i + 1]) << i;
}

}  // namespace

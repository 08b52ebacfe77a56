// Node definitions' appearance: the adjustors they name and make for tool tips, colours and font
// style, icon pictures, and the display states with their state icons and looks.
#include <gtest/gtest.h>

#include <atlcomcli.h>
#include <olectl.h>

#include <cstdint>
#include <cwchar>
#include <string>
#include <vector>

#include "brxdocmanager.h"
#include "brxexternaladjustor.h"
#include "fwxscenedoc.h"
#include "qzbrowsernodedefinition.h"
#include "qzbrowserpanes.h"
#include "qzcontrol.h"
#include "qzdisplaystates.h"
#include "qznodeappearance.h"
#include "qzprivateinterfaces.h"
#include "qztest_modelobject.h"
#include "qztest_peritems.h"
#include "rsedatabase.h"
#include "ucxbrowserutil.h"

namespace {

using ATL::CComBSTR;
using ATL::CComPtr;
using ATL::CComVariant;
using QzTest::TestModelObject;

// Model (the path translator) over Part1 with Origin (number 4) and the leaf client Leaf; Notes
// (API-made) over the client Top with Note (with a child) and Leaf. The fixture adds Flag, an
// add-in's entry, under Part1 and under Top between Note and Leaf.
const char* const kTree = R"json({
  "entries": [
    {"id": 1, "kind": "entry", "name": "Part1", "children": [2, 8]},
    {"id": 2, "kind": "entry", "name": "Origin", "addition": " (Locked)", "number": 4},
    {"id": 3, "kind": "client", "name": "Note", "identifier": "AddIn:3", "typeName": "T", "children": [5]},
    {"id": 4, "kind": "client", "name": "Top", "identifier": "AddIn:1", "typeName": "T", "children": [3, 8]},
    {"id": 5, "kind": "client", "name": "NoteChild", "identifier": "AddIn:5", "typeName": "T"},
    {"id": 8, "kind": "client", "name": "Leaf", "identifier": "AddIn:8", "typeName": "T"}],
  "arrangements": [
    {"internalName": "Model", "visibleName": "Model", "top": 1},
    {"internalName": "Notes", "visibleName": "My notes", "top": 4, "apiMade": true}],
  "default": 0})json";

// The length is taken from the BSTR itself, so text after an embedded null is kept; a null BSTR
// gives an empty string.
std::wstring Text(BSTR text) { return text ? std::wstring(text, SysStringLen(text)) : std::wstring(); }

// "0x" and lower-case hex, on every target.
std::wstring Address(const void* pointer) {
  // Room for "0x", at most 16 digits of a 64-bit address and the terminator, 19 characters in all.
  // The cast to unsigned long long lets one format serve 32-bit and 64-bit targets.
  wchar_t text[32];
  std::swprintf(text, 32, L"0x%llx", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(pointer)));
  return text;
}

// Each test starts with a fresh part whose browser holds the tree above. An entry can have more
// than one parent: Leaf and Flag are each a single object shown under both Part1 and Top, so a
// look given to them through one arrangement is also what the other shows.
class AppearanceTest : public QzPerItemsTest::PerItemsFixture {
 protected:
  void SetUp() override {
    PerItemsFixture::SetUp();
    NewDocument(1);
    // The tree is loaded before entries are looked up by name below; Entry would find none of them
    // earlier.
    ASSERT_EQ(S_OK, Manager()->Load(kTree));
    ASSERT_EQ(S_OK, Doc()->get_BrowserPanes(&panes_));
    flag_ = Manager()->NewQzExternalEntry(L"Flag", L"T", Entry(L"Part1"), Scene()->GetRSeDb(), nullptr, true);
    ASSERT_TRUE(flag_);
    // Client(9) finds the entry by this identifier.
    flag_->SetIdentifier(L"AddIn:9");
    // Places the same entry a second time, before Leaf, so the children of Top are Note, Flag and
    // Leaf in that order. The emphasis test depends on this order.
    ASSERT_TRUE(Entry(L"Top")->AddChild(flag_, Entry(L"Leaf"), true));
  }
  void TearDown() override {
    QzControl::ResetFaults();
    // The collection is given back before the base fixture takes the document down.
    panes_.Release();
    PerItemsFixture::TearDown();
  }

  BRxDocManager* Manager() { return Scene()->GetBRxDocManager(); }
  // Matches the plain name without its addition, so Origin is found as "Origin" and not as "Origin
  // (Locked)". An unknown name gives null, which most callers use without a check.
  BRxEntry* Entry(const std::wstring& name) {
    for (BRxEntry* entry : Manager()->Entries())
      if (entry->Name() == name) return entry;
    return nullptr;
  }
  // The id is the number after "AddIn:" in the entry's identifier. When nothing is found the
  // result is empty and the test has already failed at the EXPECT.
  CComPtr<BrowserNodeDefinition> Client(LONG id) {
    CComPtr<IDispatch> found;
    EXPECT_EQ(S_OK, panes_->FindClientNodeDefinition(CComBSTR(L"AddIn"), id, &found));
    CComPtr<BrowserNodeDefinition> definition;
    if (found) found->QueryInterface(IID_BrowserNodeDefinition, reinterpret_cast<void**>(&definition));
    return definition;
  }
  CComPtr<NativeBrowserNodeDefinitionObject> Native(const std::wstring& name) {
    BRxEntry* entry = Entry(name);
    // The entry is made to refer to itself as its model object, and the holder below is built over
    // the same entry. Asking the panes for the node of that holder then leads back to this entry.
    entry->SetModelRef(RSeFatTransactedRefBase(entry));
    CComPtr<IDispatch> holder = TestModelObject::Make(FBxPathedObject(), {}, entry);
    CComPtr<IDispatch> found;
    EXPECT_EQ(S_OK, panes_->GetObjectNodeDefinition(holder, &found));
    CComPtr<NativeBrowserNodeDefinitionObject> native;
    if (found) found->QueryInterface(IID_NativeBrowserNodeDefinitionObject, reinterpret_cast<void**>(&native));
    return native;
  }
  // The name a definition gives the entry's adjustor of a kind.
  std::wstring NameOf(BRxEntry* entry, const std::wstring& suffix) {
    // Put together here on its own rather than read from the definition, so the tests check the
    // naming as well. The database address keeps equally named entries of two documents apart,
    // since adjustors are found by name alone.
    return Address(Scene()->GetRSeDb()) + L":" + entry->Name() + entry->NameAddition() + L":" +
           std::to_wstring(entry->Number()) + L":" + suffix;
  }
  BRxExternalAdjustor* AdjustorOf(BRxEntry* entry, const std::wstring& suffix) {
    const std::wstring name = NameOf(entry, suffix);
    // An adjustor can be attached in the entry's list or named by one of its two state icon slots.
    // One that merely exists under the name, without being attached to this entry, gives null.
    return entry->GetExternalAdjustor(name) || entry->GetStateIconAdjustor() == name ||
                   entry->GetSecondStateIconAdjustor() == name
               ? BRxExternalAdjustor::FromName(name)
               : nullptr;
  }
  // What the entry shows of a look: the value of its adjustor of that kind, or the default.
  COLORREF Background(BRxEntry* entry) {
    BRxExternalAdjustor* a = AdjustorOf(entry, kQzBackgroundAdjustor);
    // An entry without adjustor and one whose adjustor was reset give the same result. A test that
    // needs the difference asks AdjustorOf.
    return a ? a->GetBackgroundColor() : QzDefaultAdjustorColor();
  }
  COLORREF Foreground(BRxEntry* entry) {
    BRxExternalAdjustor* a = AdjustorOf(entry, kQzForegroundAdjustor);
    return a ? a->GetForegroundColor() : QzDefaultAdjustorColor();
  }
  ULONG FontStyle(BRxEntry* entry) {
    BRxExternalAdjustor* a = AdjustorOf(entry, kQzFontStyleAdjustor);
    return a ? a->GetFontStyle() : 0;
  }
  ULONG StateIcon(BRxEntry* entry) { return entry->GetStateIcon(BRxContext()); }
  // Gets the implementing object behind the interface, for calls that the interface does not
  // offer.
  CQzBrowserNodeDefinition* Inner(IUnknown* definition) { return CQzBrowserNodeDefinition::FromUnknown(definition); }

  CComPtr<BrowserPanes> panes_;
  // A plain pointer into the tree, filled by SetUp; the fixture does not delete it.
  QzExternalEntry* flag_ = nullptr;
};

TEST_F(AppearanceTest, ToolTipsLiveInAdjustorsNamedForTheEntryAndAreReused) {
  CComPtr<NativeBrowserNodeDefinitionObject> origin = Native(L"Origin");
  ASSERT_TRUE(origin);
  BRxEntry* entry = Entry(L"Origin");
  struct Row {
    // The pointers name members of the base interface. The calls through them are virtual, so the
    // definition's own implementation runs.
    HRESULT (STDMETHODCALLTYPE BrowserNodeDefinition::*put)(BSTR);
    HRESULT (STDMETHODCALLTYPE BrowserNodeDefinition::*get)(BSTR*);
    const wchar_t* suffix;
  };
  const Row rows[] = {
      {&BrowserNodeDefinition::put_ToolTip, &BrowserNodeDefinition::get_ToolTip, kQzToolTipAdjustor},
      {&BrowserNodeDefinition::put_StateToolTip, &BrowserNodeDefinition::get_StateToolTip, kQzStateToolTipAdjustor},
      {&BrowserNodeDefinition::put_SecondStateToolTip, &BrowserNodeDefinition::get_SecondStateToolTip,
       kQzSecondStateToolTipAdjustor},
  };
  // CComPtr has no ->* operator, so the calls by member pointer need the plain pointer.
  BrowserNodeDefinition* definition = origin;
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::PrintToString(std::wstring(row.suffix)));
    CComBSTR tip;
    EXPECT_EQ(S_OK, (definition->*row.get)(&tip));
    EXPECT_EQ(L"", Text(tip)) << "none yet";
    ASSERT_EQ(S_OK, (definition->*row.put)(CComBSTR(L"first")));
    // Counted after the first text was set: this adjustor is already included, and the second text
    // must not raise the number.
    const size_t attached = entry->ExternalAdjustors().size();
    BRxExternalAdjustor* made = AdjustorOf(entry, row.suffix);
    ASSERT_TRUE(made) << "named " << ::testing::PrintToString(NameOf(entry, row.suffix));
    EXPECT_EQ(made->GetDocument(), Scene()->GetRSeDb());
    EXPECT_EQ(S_OK, (definition->*row.put)(CComBSTR(L"second")));
    EXPECT_EQ(attached, entry->ExternalAdjustors().size()) << "the second call makes nothing";
    // Emptied first because the getter writes a new string into the variable without freeing the
    // old one.
    tip.Empty();
    EXPECT_EQ(S_OK, (definition->*row.get)(&tip));
    EXPECT_EQ(L"second", Text(tip));
    // The text itself is accepted, but the getter turns it into an empty string, so a caller
    // cannot tell it from a tip that was never set.
    EXPECT_EQ(S_OK, (definition->*row.put)(CComBSTR(L"NoTooltip")));
    tip.Empty();
    EXPECT_EQ(S_OK, (definition->*row.get)(&tip));
    EXPECT_EQ(L"", Text(tip)) << "the text that means none";
    EXPECT_EQ(E_INVALIDARG, (definition->*row.get)(nullptr));
  }
  // The name: database address as "%p", display text with its additions, number, suffix.
  EXPECT_EQ(Address(Scene()->GetRSeDb()) + L":Origin (Locked):4:******Tool tip adjustor******",
            NameOf(entry, kQzToolTipAdjustor));
}

// A definition exists before it is placed in a pane. Until then there is no entry to carry
// adjustors, so texts and the first state are kept in the definition's own fields.
TEST_F(AppearanceTest, AClientDefinitionWithoutEntryKeepsItsTextsAndFirstState) {
  CQzBrowserPanes* collection = CQzBrowserPanes::FromUnknown(panes_);
  // The tool tip is the text that means none, so the getter gives an empty string below, while the
  // state tool tip is an ordinary text and comes back as it is.
  auto* made = new CQzClientBrowserNodeDefinition(collection, L"Fresh", L"AddIn", 20, L"AddIn:icon",
                                                  kQzNoOverrideIconName, kQzNoOverrideIconName, kQzNoTooltipText,
                                                  L"state tip");
  CComPtr<ClientBrowserNodeDefinitionObject> fresh;
  ASSERT_EQ(S_OK, made->ExternalQueryInterface(IID_ClientBrowserNodeDefinitionObject,
                                               reinterpret_cast<void**>(&fresh)));
  CComBSTR tip;
  EXPECT_EQ(S_OK, fresh->get_ToolTip(&tip));
  EXPECT_EQ(L"", Text(tip));
  tip.Empty();
  EXPECT_EQ(S_OK, fresh->get_StateToolTip(&tip));
  EXPECT_EQ(L"state tip", Text(tip));
  EXPECT_EQ(S_OK, fresh->put_ToolTip(CComBSTR(L"mine")));
  tip.Empty();
  EXPECT_EQ(S_OK, fresh->get_ToolTip(&tip));
  EXPECT_EQ(L"mine", Text(tip));
  LONG state = 0;
  EXPECT_EQ(S_OK, fresh->get_DisplayState(&state));
  // 46849 is the normal state, which a new definition starts in. The accepted values run from
  // there to 46869, 21 in all, so 46870 is the first one refused.
  EXPECT_EQ(46849, state);
  EXPECT_EQ(E_INVALIDARG, fresh->put_DisplayState(46870));
  EXPECT_EQ(S_OK, fresh->put_DisplayState(46852));
  EXPECT_EQ(S_OK, fresh->get_DisplayState(&state));
  EXPECT_EQ(46852, state);
  // Unlike the first state, the second has no field to wait in, so both its setter and its getter
  // fail.
  EXPECT_EQ(E_FAIL, fresh->put_SecondDisplayState(46852)) << "the second state needs the entry";
  EXPECT_EQ(E_FAIL, fresh->get_SecondDisplayState(&state));
  CComPtr<IDispatch> resource;
  EXPECT_EQ(E_INVALIDARG, fresh->put_IconResource(nullptr));
}

// Works on the implementation's own call, which the state setters have no way to show by
// themselves: a null value resets a look, but only where an adjustor for it already exists.
TEST_F(AppearanceTest, ALookWithoutValueResetsAnAdjustorAndMakesNone) {
  CComPtr<BrowserNodeDefinition> leaf = Client(8);
  CQzBrowserNodeDefinition* definition = Inner(leaf);
  BRxEntry* entry = Entry(L"Leaf");
  const size_t attached = entry->ExternalAdjustors().size();
  EXPECT_EQ(S_OK, definition->ApplyEntryAppearance(entry, 1 | 4, nullptr, nullptr, nullptr));
  EXPECT_EQ(attached, entry->ExternalAdjustors().size()) << "nothing to reset: nothing made";
  const COLORREF blue = RGB(0, 0, 200), red = RGB(200, 0, 0);
  const ULONG bold = 1;
  // Mind the order of the arguments: the foreground comes first and the background second,
  // although mask bit 1 stands for the background. With 7 all three kinds are taken, so red ends
  // up as the foreground and blue as the background.
  ASSERT_EQ(S_OK, definition->ApplyEntryAppearance(entry, 7, &red, &blue, &bold));
  EXPECT_EQ(attached + 3, entry->ExternalAdjustors().size()) << "background, foreground, font style";
  EXPECT_EQ(blue, Background(entry));
  EXPECT_EQ(red, Foreground(entry));
  EXPECT_EQ(1u, FontStyle(entry));
  // Read after the looks were set, so a higher number later can only come from the reset.
  const unsigned modified = entry->ModifiedCount();
  EXPECT_EQ(S_OK, definition->ApplyEntryAppearance(entry, 1, nullptr, nullptr, nullptr));
  // The reset leaves the adjustor attached and puts a default value into it; AdjustorOf would give
  // null if it had been taken off.
  EXPECT_EQ(GetSysColor(0xF000), AdjustorOf(entry, kQzBackgroundAdjustor)->GetBackgroundColor());
  EXPECT_EQ(red, Foreground(entry)) << "only the masked kinds";
  EXPECT_LT(modified, entry->ModifiedCount()) << "the entry is redrawn";
  EXPECT_EQ(E_INVALIDARG, definition->ApplyEntryAppearance(nullptr, 1, nullptr, nullptr, nullptr));
}

// A slot without an icon is no error: the getter returns S_OK and an empty pointer. Only a null
// out pointer fails.
TEST_F(AppearanceTest, IconPicturesOfTheEntrysIndexes) {
  CComPtr<NativeBrowserNodeDefinitionObject> origin = Native(L"Origin");
  CComPtr<IDispatch> picture;
  EXPECT_EQ(E_FAIL, origin->get_Icon(nullptr)) << "a null out";
  EXPECT_EQ(S_OK, origin->get_Icon(&picture));
  EXPECT_FALSE(picture) << "no icon: Nothing";
  // 46852 is the warning state. It gives the state icon slot an image and leaves the other slots
  // empty.
  EXPECT_EQ(S_OK, origin->put_DisplayState(46852));
  ASSERT_EQ(S_OK, origin->get_StateIcon(&picture));
  ASSERT_TRUE(picture) << "the warning icon of the global list";
  CComPtr<IPicture> icon;
  // The property hands out an IDispatch, so the picture's type is read through IPicture.
  ASSERT_EQ(S_OK, picture->QueryInterface(IID_IPicture, reinterpret_cast<void**>(&icon)));
  SHORT type = 0;
  EXPECT_EQ(S_OK, icon->get_Type(&type));
  EXPECT_EQ(PICTYPE_ICON, type);
  // Released so that the check after the next call sees what that call wrote and not the old
  // picture.
  picture.Release();
  EXPECT_EQ(S_OK, origin->get_OpenIcon(&picture));
  EXPECT_FALSE(picture);
}

// The 21 states on a client and on a native definition: accepted or refused, the state icon shown,
// the look, and everything gone again on the way back to normal.
TEST_F(AppearanceTest, EveryDisplayStateShowsItsLookAndLeavesNothingBehind) {
  // Taken once and used for each look that has no colour of its own.
  const COLORREF byDefault = QzDefaultAdjustorColor();
  struct Look {
    COLORREF foreground;
    ULONG font;
  };
  // Lists only the states that change text colour or font style: one with red text, one with the
  // system's grey text and font style 8, and two with font style 1. The rest show the default
  // colour and style 0, whatever their icon.
  auto lookOf = [&](LONG state) -> Look {
    switch (state) {
      case 46853:
        return {RGB(192, 0, 0), 0};
      case 46854:
        return {GetSysColor(17), 8};
      case 46851:
      case 46868:
        return {byDefault, 1};
      default:
        return {byDefault, 0};
    }
  };
  // The client definition belongs to Flag, which SetUp added, so its effects can be compared with
  // those on the native entry Origin.
  CComPtr<BrowserNodeDefinition> client = Client(9);
  CComPtr<NativeBrowserNodeDefinitionObject> native = Native(L"Origin");
  ASSERT_TRUE(client);
  ASSERT_TRUE(native);
  const struct {
    const char* what;
    BrowserNodeDefinition* definition;
    BRxEntry* entry;
    bool native;
  } kinds[] = {{"client", client, flag_, false}, {"native", native, Entry(L"Origin"), true}};
  // A state added to the table makes this fail first, as a reminder that lookOf needs a decision
  // about it.
  ASSERT_EQ(21u, std::size(QzDisplayStates()));
  for (const auto& kind : kinds) {
    for (const QzDisplayStateRow& row : QzDisplayStates()) {
      SCOPED_TRACE(::testing::Message() << kind.what << " " << row.state);
      // The refusal applies to native definitions only; a client definition accepts each row of
      // the table.
      const bool refused = kind.native && row.nativeRefuses;
      EXPECT_EQ(refused ? E_FAIL : S_OK, kind.definition->put_DisplayState(row.state));
      LONG state = 0;
      EXPECT_EQ(S_OK, kind.definition->get_DisplayState(&state));
      // Each accepted round ends at the normal state, so after a refusal 46849 must still be read.
      EXPECT_EQ(refused ? 46849 : row.state, state);
      if (refused) continue;
      // A row without an icon function shows no image at all, which is kBRxNoImage and not index
      // 0.
      EXPECT_EQ(row.stateIcon ? static_cast<ULONG>(row.stateIcon()) : kBRxNoImage, StateIcon(kind.entry));
      // The table and the function answer the same question and must agree for each state.
      EXPECT_EQ(QzShowsStateIcon(row.state), row.stateIcon != nullptr);
      EXPECT_EQ(lookOf(row.state).foreground, Foreground(kind.entry));
      EXPECT_EQ(lookOf(row.state).font, FontStyle(kind.entry));
      // An ASSERT, because the next row starts from the normal state and its results would mean
      // nothing otherwise.
      ASSERT_EQ(S_OK, kind.definition->put_DisplayState(46849));
      EXPECT_EQ(kBRxNoImage, StateIcon(kind.entry));
      EXPECT_EQ(byDefault, Foreground(kind.entry));
      EXPECT_EQ(0u, FontStyle(kind.entry));
      // Top is not the entry under test. It is looked at because a state can also colour other
      // entries, and going back must undo that too.
      EXPECT_EQ(byDefault, Background(Entry(L"Top")));
    }
  }
}

// An entry has two state slots with icons of their own. The states 46853 and 46854 cannot stand in
// both at once, while 46852 may accompany the first of them.
TEST_F(AppearanceTest, TheTwoStatesOfAClientEntryShareNoExclusiveState) {
  CComPtr<BrowserNodeDefinition> client = Client(9);
  ASSERT_EQ(S_OK, client->put_DisplayState(46853));
  EXPECT_EQ(E_INVALIDARG, client->put_SecondDisplayState(46854));
  // The refused value has left the second slot at normal.
  EXPECT_EQ(46849, flag_->SecondDisplayState());
  EXPECT_EQ(S_OK, client->put_SecondDisplayState(46852));
  EXPECT_EQ(static_cast<ULONG>(UCxBrowserUtil::WarningIcon()), flag_->GetSecondStateIcon(BRxContext()));
  EXPECT_EQ(static_cast<ULONG>(UCxBrowserUtil::ErrorIcon()), StateIcon(flag_)) << "the first stays";
  LONG state = 0;
  EXPECT_EQ(S_OK, client->get_SecondDisplayState(&state));
  EXPECT_EQ(46852, state);
  // Clearing the second slot takes its icon away through the same setter, with the normal state as
  // the value.
  EXPECT_EQ(S_OK, client->put_SecondDisplayState(46849));
  EXPECT_EQ(kBRxNoImage, flag_->GetSecondStateIcon(BRxContext()));
  // A native entry's second state is its second-state-icon adjustor's type.
  CComPtr<NativeBrowserNodeDefinitionObject> native = Native(L"Origin");
  EXPECT_EQ(S_OK, native->put_SecondDisplayState(46869));
  EXPECT_EQ(S_OK, native->get_SecondDisplayState(&state));
  EXPECT_EQ(46869, state);
}

// This state changes the surroundings and not the entry: the others get another background so that
// Flag stands out. Returning to normal has to reach the same entries again.
TEST_F(AppearanceTest, GreyedOutMarksEveryOtherEntryOfTheArrangementsAndBackResetsThem) {
  CComPtr<BrowserNodeDefinition> client = Client(9);
  const COLORREF workspace = GetSysColor(12);
  ASSERT_EQ(S_OK, client->put_DisplayState(46850));
  // The path translator (Model) is not walked for this state.
  for (const wchar_t* name : {L"Top", L"Note", L"NoteChild", L"Leaf"}) EXPECT_EQ(workspace, Background(Entry(name))) << name;
  // Asks for the adjustor and not the colour, since Background would give the default in either
  // case. Part1 and Origin appear only in Model.
  for (const wchar_t* name : {L"Part1", L"Origin"}) EXPECT_EQ(nullptr, AdjustorOf(Entry(name), kQzBackgroundAdjustor));
  EXPECT_EQ(nullptr, AdjustorOf(flag_, kQzBackgroundAdjustor)) << "the entry itself";
  ASSERT_EQ(S_OK, client->put_DisplayState(46849));
  // The adjustors may remain attached; what counts is that they are back at the default colour.
  for (const wchar_t* name : {L"Top", L"Note", L"NoteChild", L"Leaf"})
    EXPECT_EQ(QzDefaultAdjustorColor(), Background(Entry(name))) << name;
}

// Among the children of Top, only Leaf comes after Flag. Note stands before it and NoteChild is a
// level deeper, so neither is given a foreground adjustor.
TEST_F(AppearanceTest, EmphasisGreysTheFollowingSiblingsOfATopsChild) {
  CComPtr<BrowserNodeDefinition> client = Client(9);
  ASSERT_EQ(S_OK, client->put_DisplayState(46851));
  EXPECT_EQ(1u, FontStyle(flag_));
  EXPECT_EQ(GetSysColor(17), Foreground(Entry(L"Leaf"))) << "after Flag under Top";
  EXPECT_EQ(nullptr, AdjustorOf(Entry(L"Note"), kQzForegroundAdjustor)) << "before it";
  EXPECT_EQ(nullptr, AdjustorOf(Entry(L"NoteChild"), kQzForegroundAdjustor));
  ASSERT_EQ(S_OK, client->put_DisplayState(46849));
  EXPECT_EQ(QzDefaultAdjustorColor(), Foreground(Entry(L"Leaf")));
  EXPECT_EQ(0u, FontStyle(flag_));
}

// Mend: a value the setter refuses leaves the state and its look as they were.
TEST_F(AppearanceTest, ARefusedStateChangesNothing) {
  CComPtr<BrowserNodeDefinition> client = Client(9);
  CComPtr<NativeBrowserNodeDefinitionObject> native = Native(L"Origin");
  BrowserNodeDefinition* nativeDefinition = native;
  const ULONG warning = static_cast<ULONG>(UCxBrowserUtil::WarningIcon());
  struct Row {
    const char* what;
    BrowserNodeDefinition* definition;
    BRxEntry* entry;
    LONG value;
    HRESULT hr;
  };
  // Two kinds of refusal have different codes. A value outside 46849 to 46869 is an invalid
  // argument for both kinds of definition, while 46850, 46851 and 46854 are valid states that a
  // native definition does not take, hence E_FAIL.
  const Row rows[] = {
      {"client above the range", client, flag_, 46870, E_INVALIDARG},
      {"client below the range", client, flag_, 46848, E_INVALIDARG},
      {"native above the range", nativeDefinition, Entry(L"Origin"), 46870, E_INVALIDARG},
      {"native 46850", nativeDefinition, Entry(L"Origin"), 46850, E_FAIL},
      {"native 46851", nativeDefinition, Entry(L"Origin"), 46851, E_FAIL},
      {"native 46854", nativeDefinition, Entry(L"Origin"), 46854, E_FAIL},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ASSERT_EQ(S_OK, row.definition->put_DisplayState(46852));
    EXPECT_EQ(row.hr, row.definition->put_DisplayState(row.value));
    LONG state = 0;
    EXPECT_EQ(S_OK, row.definition->get_DisplayState(&state));
    EXPECT_EQ(46852, state);
    EXPECT_EQ(warning, StateIcon(row.entry)) << "the old look stays";
    // Setting the state again after a refusal still works and shows the same icon.
    EXPECT_EQ(S_OK, row.definition->put_DisplayState(46852));
    EXPECT_EQ(warning, StateIcon(row.entry));
  }
  // The same state again on a client entry changes nothing at all.
  const unsigned modified = flag_->ModifiedCount();
  EXPECT_EQ(S_OK, client->put_DisplayState(46852));
  EXPECT_EQ(modified, flag_->ModifiedCount());
}

// A native entry has no stored state number. The getter works it out from what the entry shows:
// its state icon, or a font style where the state has no icon.
TEST_F(AppearanceTest, ANativeEntryReadsItsStatesBackFromAdjustors) {
  CComPtr<NativeBrowserNodeDefinitionObject> native = Native(L"Origin");
  BRxEntry* entry = Entry(L"Origin");
  LONG state = 0;
  // Set as the entry's own image and not through the definition, to show that an icon put there by
  // the program itself is also translated into a state.
  entry->SetOwnImage(BRxEntry::Slot::StateIcon, static_cast<ULONG>(UCxBrowserUtil::UnresolvedIcon()));
  EXPECT_EQ(S_OK, native->get_DisplayState(&state));
  EXPECT_EQ(46856, state) << "the unresolved icon of the entry's own";
  // The own image has to go first; otherwise the state set next would be read while the old icon
  // is still there.
  entry->SetOwnImage(BRxEntry::Slot::StateIcon, kBRxNoImage);
  // This state has no icon, only font style 1, so reading it back depends on the font style
  // adjustor.
  ASSERT_EQ(S_OK, native->put_DisplayState(46868));
  EXPECT_EQ(S_OK, native->get_DisplayState(&state));
  EXPECT_EQ(46868, state) << "a font-style-only adjustor";
  EXPECT_EQ(E_INVALIDARG, native->get_DisplayState(nullptr));
  ASSERT_EQ(S_OK, native->put_DisplayState(46865));
  EXPECT_EQ(S_OK, native->get_DisplayState(&state));
  EXPECT_EQ(46865, state);
  // If the font style stayed, two states would show at once and the getter could no longer tell
  // them apart.
  EXPECT_EQ(0u, FontStyle(entry)) << "leaving 46868 reset the font style";
  // The state icon adjustor's name is the numbered one.
  EXPECT_EQ(NameOf(entry, kQzStateIconAdjustor), entry->GetStateIconAdjustor());
}

// A picture of one colour (the caller releases it; it owns its bitmap).
CComPtr<IDispatch> BitmapPicture(COLORREF color) {
  // CreateBitmap with null bits leaves the pixels undefined; the fill below sets each of them.
  HBITMAP bitmap = CreateBitmap(16, 16, 1, 32, nullptr);
  HDC dc = CreateCompatibleDC(nullptr);
  // The previous object is kept so that the bitmap can be taken out of the device context again.
  HGDIOBJ old = SelectObject(dc, bitmap);
  HBRUSH brush = CreateSolidBrush(color);
  const RECT all = {0, 0, 16, 16};
  FillRect(dc, &all, brush);
  DeleteObject(brush);
  // Must come before the bitmap is handed on: a bitmap still selected into a device context cannot
  // be used freely or deleted.
  SelectObject(dc, old);
  DeleteDC(dc);
  PICTDESC description{};
  description.cbSizeofstruct = sizeof description;
  description.picType = PICTYPE_BITMAP;
  description.bmp.hbitmap = bitmap;
  CComPtr<IDispatch> picture;
  // TRUE passes the bitmap to the picture, which then deletes it. If no picture was made, the
  // bitmap is still ours and is deleted here; the caller gets an empty pointer.
  if (FAILED(OleCreatePictureIndirect(&description, IID_IDispatch, TRUE, reinterpret_cast<void**>(&picture))))
    DeleteObject(bitmap);
  return picture;
}

// A client resource stands for a named adjustor, and setting a resource on a definition writes
// that name into a slot of the entry. The rows run the three slots through the same steps with one
// resource.
TEST_F(AppearanceTest, IconResourcesBecomeTheEntrysSlotAdjustors) {
  CComPtr<IDispatch> collection;
  ASSERT_EQ(S_OK, panes_->get_ClientNodeResources(&collection));
  CComPtr<ClientNodeResources> resources;
  ASSERT_EQ(S_OK, collection->QueryInterface(IID_ClientNodeResources, reinterpret_cast<void**>(&resources)));
  CComPtr<ClientNodeResource> resource;
  ASSERT_EQ(S_OK, resources->Add(CComBSTR(L"AddIn"), 1, BitmapPicture(RGB(255, 0, 0)), &resource));
  // The adjustor's name is the client id and the resource number joined by a colon.
  BRxExternalAdjustor* adjustor = BRxExternalAdjustor::FromName(L"AddIn:1");
  ASSERT_TRUE(adjustor);
  // The equalities after the loop would prove nothing if the icon index itself were the no-image
  // value.
  ASSERT_NE(kBRxNoImage, adjustor->GetIconIndex());
  CComPtr<NativeBrowserNodeDefinitionObject> origin = Native(L"Origin");
  BRxEntry* entry = Entry(L"Origin");
  struct Row {
    const char* what;
    HRESULT (STDMETHODCALLTYPE NativeBrowserNodeDefinitionObject::*put)(IDispatch*);
    HRESULT (STDMETHODCALLTYPE NativeBrowserNodeDefinitionObject::*get)(IDispatch**);
    HRESULT (STDMETHODCALLTYPE NativeBrowserNodeDefinitionObject::*picture)(IDispatch**);
    BRxEntry::Slot slot;
  };
  const Row rows[] = {
      {"icon", &NativeBrowserNodeDefinitionObject::put_IconResource, &NativeBrowserNodeDefinitionObject::get_IconResource,
       &NativeBrowserNodeDefinitionObject::get_Icon, BRxEntry::Slot::Icon},
      {"open icon", &NativeBrowserNodeDefinitionObject::put_OpenIconResource,
       &NativeBrowserNodeDefinitionObject::get_OpenIconResource, &NativeBrowserNodeDefinitionObject::get_OpenIcon,
       BRxEntry::Slot::OpenIcon},
      {"state icon", &NativeBrowserNodeDefinitionObject::put_StateIconResource,
       &NativeBrowserNodeDefinitionObject::get_StateIconResource, &NativeBrowserNodeDefinitionObject::get_StateIcon,
       BRxEntry::Slot::StateIcon},
  };
  NativeBrowserNodeDefinitionObject* native = origin;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // Read anew for each row, so that each setter has to account for exactly one redraw.
    const int views = Scene()->UpdateViewsCount();
    ASSERT_EQ(S_OK, (native->*row.put)(resource));
    EXPECT_EQ(views + 1, Scene()->UpdateViewsCount()) << "redrawn";
    EXPECT_EQ(L"AddIn:1", entry->GetAdjustor(row.slot));
    CComPtr<IDispatch> back;
    ASSERT_EQ(S_OK, (native->*row.get)(&back));
    CComPtr<IUnknown> a, b;
    // COM identity is only defined on IUnknown, so both objects are asked for it; the interface
    // pointers themselves may differ.
    back->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&a));
    resource->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&b));
    EXPECT_EQ(a.p, b.p) << "the resource held";
    CComPtr<IDispatch> picture;
    EXPECT_EQ(S_OK, (native->*row.picture)(&picture));
    EXPECT_TRUE(picture) << "the resource's icon shows in the slot";
  }
  // Setting the resource as open icon or state icon fills that index of the adjustor from its
  // plain icon, if it had none. This is why pictures came back in the rows above although only one
  // was given.
  EXPECT_EQ(adjustor->GetIconIndex(), adjustor->GetOpenIconIndex()) << "the icon copied where none was";
  EXPECT_EQ(adjustor->GetIconIndex(), adjustor->GetStateIconIndex());
  // A resource whose adjustor has a state icon of its own keeps it.
  adjustor->SetStateIconIndex(3);
  ASSERT_EQ(S_OK, origin->put_StateIconResource(resource));
  EXPECT_EQ(3u, adjustor->GetStateIconIndex());
  // Nothing removes the slot; an object that is no resource is refused and clears the name.
  ASSERT_EQ(S_OK, origin->put_IconResource(nullptr));
  EXPECT_EQ(L"", entry->GetIconAdjustor());
  CComPtr<IDispatch> none;
  EXPECT_EQ(S_OK, origin->get_IconResource(&none));
  EXPECT_FALSE(none);
  EXPECT_EQ(E_FAIL, origin->put_OpenIconResource(panes_)) << "the panes collection is no resource";
  EXPECT_EQ(E_INVALIDARG, origin->get_OpenIconResource(nullptr));
  // A client definition refuses Nothing as its icon, and reads the entry's icon adjustor first.
  CComPtr<BrowserNodeDefinition> flag = Client(9);
  CComPtr<ClientBrowserNodeDefinitionObject> client;
  ASSERT_EQ(S_OK, flag->QueryInterface(IID_ClientBrowserNodeDefinitionObject, reinterpret_cast<void**>(&client)));
  EXPECT_EQ(E_INVALIDARG, client->put_IconResource(nullptr));
  // Set on the entry directly, past the definition, so the getter can only have found it by
  // looking at the entry.
  flag_->SetIconAdjustor(adjustor, true);
  CComPtr<IDispatch> icon;
  ASSERT_EQ(S_OK, client->get_IconResource(&icon));
  EXPECT_TRUE(icon);
}

// An add-in's road: a resource, a definition with a tool tip and a state, a transient pane over
// it; the new top entry shows the resource's icon, the tool tip and the state icon.
TEST_F(AppearanceTest, ADefinitionPlacedAsAPaneTopShowsItsResourceToolTipAndState) {
  CComPtr<IDispatch> collection;
  ASSERT_EQ(S_OK, panes_->get_ClientNodeResources(&collection));
  CComPtr<ClientNodeResources> resources;
  ASSERT_EQ(S_OK, collection->QueryInterface(IID_ClientNodeResources, reinterpret_cast<void**>(&resources)));
  CComPtr<ClientNodeResource> resource;
  ASSERT_EQ(S_OK, resources->Add(CComBSTR(L"AddIn"), 1, BitmapPicture(RGB(0, 0, 255)), &resource));
  CComVariant missing;
  // The usual COM form of an optional argument that was left out: an error variant with
  // DISP_E_PARAMNOTFOUND.
  missing.vt = VT_ERROR;
  missing.scode = DISP_E_PARAMNOTFOUND;
  CComPtr<IDispatch> made;
  // The optional arguments after the resource are the tool tip, the open icon resource, the state
  // and the state tool tip. The third of them takes either a state number, as here, or a resource
  // for the state icon.
  ASSERT_EQ(S_OK, panes_->CreateClientNodeDefinition(CComBSTR(L"Mine"), 50, resource, CComVariant(L"my tip"), missing,
                                                     CComVariant(46869), missing, &made));
  CComPtr<ClientBrowserNodeDefinitionObject> definition;
  ASSERT_EQ(S_OK, made->QueryInterface(IID_ClientBrowserNodeDefinitionObject, reinterpret_cast<void**>(&definition)));
  LONG state = 0;
  EXPECT_EQ(S_OK, definition->get_DisplayState(&state));
  EXPECT_EQ(46869, state) << "kept until placed";
  CComPtr<BrowserPaneObject> pane;
  ASSERT_EQ(S_OK, panes_->AddTransientTreePane(CComBSTR(L"Mine"), CComBSTR(L"MinePane"), made, &pane));
  // Placing the definition has created an entry whose identifier joins the client id and the
  // number 50. The cast is needed for FirstDisplayState.
  auto* entry = static_cast<QzExternalEntry*>(BRxExternalEntry::FromIdentifier(L"AddIn:50", Scene()->GetRSeDb()));
  ASSERT_TRUE(entry);
  const BRxContext context;
  EXPECT_EQ(L"AddIn:1", entry->GetIconAdjustor());
  EXPECT_EQ(BRxExternalAdjustor::FromName(L"AddIn:1")->GetIconIndex(), entry->GetIcon(context));
  // The state that waited in the definition was passed to the entry when it was placed.
  EXPECT_EQ(static_cast<ULONG>(UCxBrowserUtil::GreenCheckIcon()), StateIcon(entry));
  EXPECT_EQ(46869, entry->FirstDisplayState());
  CComBSTR tip;
  EXPECT_EQ(S_OK, definition->get_ToolTip(&tip));
  EXPECT_EQ(L"my tip", Text(tip));
  EXPECT_EQ(L"my tip", entry->GetIconTooltip(context)) << "in the entry's adjustor now";
  CComPtr<IDispatch> icon;
  ASSERT_EQ(S_OK, definition->get_IconResource(&icon));
  EXPECT_TRUE(icon);
  // Now that there is an entry, the setter acts on it at once and its icon disappears.
  ASSERT_EQ(S_OK, definition->put_DisplayState(46849));
  EXPECT_EQ(kBRxNoImage, StateIcon(entry));
}

// A binding whose state tool tip cannot be given to the entry reports that failure, and the
// placement gives everything back: no entry, no pane, the definition unplaced.
TEST_F(AppearanceTest, APlacementWhoseStateToolTipFailsLeavesTheDefinitionUnplaced) {
  CComPtr<IDispatch> collection;
  ASSERT_EQ(S_OK, panes_->get_ClientNodeResources(&collection));
  CComPtr<ClientNodeResources> resources;
  ASSERT_EQ(S_OK, collection->QueryInterface(IID_ClientNodeResources, reinterpret_cast<void**>(&resources)));
  CComPtr<ClientNodeResource> resource;
  // No picture is needed; the resource is there only because a client definition must have one.
  ASSERT_EQ(S_OK, resources->Add(CComBSTR(L"AddIn"), 2, nullptr, &resource));
  CComVariant missing;
  missing.vt = VT_ERROR;
  missing.scode = DISP_E_PARAMNOTFOUND;
  CComPtr<IDispatch> made;
  // Only the state tool tip is given, so that it is the text the placement has to find an adjustor
  // for.
  ASSERT_EQ(S_OK, panes_->CreateClientNodeDefinition(CComBSTR(L"Mine"), 51, resource, missing, missing, missing,
                                                     CComVariant(L"state tip"), &made));
  // Remembered to show below that the arrangement started for the pane was taken back.
  const size_t arrangements = Manager()->Arrangements().size();
  // Armed as late as possible: an adjustor made by the calls above would otherwise have used up
  // the fault.
  QzControl::FailNext("BRxExternalAdjustor.Create", 1, 0);
  CComPtr<BrowserPaneObject> pane;
  // The code of the failed step is passed on as it is and not turned into a general failure.
  EXPECT_EQ(E_OUTOFMEMORY, panes_->AddTransientTreePane(CComBSTR(L"Mine"), CComBSTR(L"MinePane"), made, &pane));
  EXPECT_FALSE(pane);
  EXPECT_EQ(arrangements, Manager()->Arrangements().size());
  EXPECT_EQ(nullptr, BRxExternalEntry::FromIdentifier(L"AddIn:51", Scene()->GetRSeDb()));
  CComPtr<ClientBrowserNodeDefinitionObject> definition;
  ASSERT_EQ(S_OK, made->QueryInterface(IID_ClientBrowserNodeDefinitionObject, reinterpret_cast<void**>(&definition)));
  // Starts as true so that a getter that wrote nothing would be noticed.
  VARIANT_BOOL inUse = VARIANT_TRUE;
  EXPECT_EQ(S_OK, definition->get_IsInUse(&inUse));
  EXPECT_EQ(VARIANT_FALSE, inUse);
  CComBSTR tip;
  EXPECT_EQ(S_OK, definition->get_StateToolTip(&tip));
  EXPECT_EQ(L"state tip", Text(tip)) << "its own field again";
  // Without the fault the same definition is placed.
  EXPECT_EQ(S_OK, panes_->AddTransientTreePane(CComBSTR(L"Mine"), CComBSTR(L"MinePane"), made, &pane));
}

// The open and state resources share their icon only once the definition is made.
TEST_F(AppearanceTest, ResourcesShareTheirIconOnlyWhenTheDefinitionIsMade) {
  CComPtr<IDispatch> collection;
  ASSERT_EQ(S_OK, panes_->get_ClientNodeResources(&collection));
  CComPtr<ClientNodeResources> resources;
  ASSERT_EQ(S_OK, collection->QueryInterface(IID_ClientNodeResources, reinterpret_cast<void**>(&resources)));
  CComPtr<ClientNodeResource> icon, open, state;
  // Three resources with different numbers, so that each has its own adjustor and a change to one
  // cannot be mistaken for a change to another.
  ASSERT_EQ(S_OK, resources->Add(CComBSTR(L"AddIn"), 1, BitmapPicture(RGB(0, 0, 255)), &icon));
  ASSERT_EQ(S_OK, resources->Add(CComBSTR(L"AddIn"), 2, BitmapPicture(RGB(255, 0, 0)), &open));
  ASSERT_EQ(S_OK, resources->Add(CComBSTR(L"AddIn"), 3, BitmapPicture(RGB(0, 255, 0)), &state));
  BRxExternalAdjustor* openAdjustor = BRxExternalAdjustor::FromName(L"AddIn:2");
  BRxExternalAdjustor* stateAdjustor = BRxExternalAdjustor::FromName(L"AddIn:3");
  CComVariant missing;
  missing.vt = VT_ERROR;
  missing.scode = DISP_E_PARAMNOTFOUND;
  CComPtr<IDispatch> made;
  // The open and state arguments are valid here and only the icon is wrong, so the call could have
  // changed both adjustors before it noticed.
  EXPECT_EQ(E_FAIL, panes_->CreateClientNodeDefinition(CComBSTR(L"Mine"), 52, panes_, missing, CComVariant(open),
                                                       CComVariant(state), missing, &made))
      << "the icon is no resource";
  EXPECT_EQ(kBRxNoImage, openAdjustor->GetOpenIconIndex()) << "a refusal changes no resource";
  EXPECT_EQ(kBRxNoImage, stateAdjustor->GetStateIconIndex());
  ASSERT_EQ(S_OK, panes_->CreateClientNodeDefinition(CComBSTR(L"Mine"), 52, icon, missing, CComVariant(open),
                                                     CComVariant(state), missing, &made));
  // Each resource gets its own icon copied into the index it serves: number 2 into its open icon,
  // number 3 into its state icon.
  EXPECT_EQ(openAdjustor->GetIconIndex(), openAdjustor->GetOpenIconIndex());
  EXPECT_EQ(stateAdjustor->GetIconIndex(), stateAdjustor->GetStateIconIndex());
}

}  // namespace

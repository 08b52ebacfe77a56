// ColorSchemes and ColorScheme through the server Application, late-bound by name: the hidden first
// scheme, Item's rules, the wrapper cache and its lifetime, Activate, the settings and their
// requests, the thumbnail background, texture paths, recolours, the user interface's notice, what
// a restart keeps, and the exported functions.
#include <gtest/gtest.h>

#include <cwctype>
#include <functional>
#include <limits>
#include <utility>
#include <string>
#include <vector>

#include <fwxcolorschemes.h>
#include <fwxpreferences.h>
#include <qzcolor.h>
#include <qzobjectcollection.h>

#include "options_fixture.h"
#include "qzcolorschemes.h"
#include "qztest_colorschemeui.h"

namespace {

using namespace QzOptionsTest;

// Gives the live preferences, not a copy. The tests write its fields directly to set up a state
// without sending a request, and read them back to see what a request did.
FWxPreferences& Store() { return FWxPreferences::Store(); }
FWxColorSchemePreferences& Schemes() { return Store().GetColorSchemePreferences(); }
// The reference is to the framework's own list, so it follows AddColorScheme and SetColorSchemes.
// Index 0 here is the hidden scheme, which makes Item(n) of the collection the same scheme as
// Full()[n].
const std::vector<FWxColorScheme*>& Full() { return Schemes().GetColorSchemes(); }

// The opacity of 0.25 is deliberate: the Recolors test expects 1.0 in the stored entry, so an
// opacity carried over by mistake would show.
CComPtr<IDispatch> NewColor(BYTE r, BYTE g, BYTE b) {
  CComPtr<Color> color;
  EXPECT_EQ(S_OK, CQzColor::Create(r, g, b, 0.25, &color));
  return CComPtr<IDispatch>(color.p);
}

// A client's own Color whose opacity cannot be read.
class NoOpacityColor : public CQzColor {
 public:
  using CQzColor::CQzColor;
  // A setter that read the opacity and checked the result would fail on this object, so a
  // successful Recolors write proves that the opacity isn't needed.
  HRESULT STDMETHODCALLTYPE get_Opacity(double*) override { return E_NOTIMPL; }
};

// A client's collection whose enumerator hands out a null item.
class HoleyCollection : public CQzObjectCollection {
 public:
  // Diverts just the request for IEnumUnknown. The other interfaces come from the base class, so
  // Add works as usual and the null appears only when a reader enumerates.
  HRESULT InternalQueryInterface(REFIID riid, void** ppv) override {
    if (!IsEqualIID(riid, IID_IEnumUnknown)) return CQzObjectCollection::InternalQueryInterface(riid, ppv);
    // The caller receives a counted pointer, as COM requires. The count taken is the owner's,
    // since Holes forwards AddRef.
    holes_.AddRef();
    *ppv = static_cast<IEnumUnknown*>(&holes_);
    return S_OK;
  }

 private:
  // An enumerator embedded in its collection. It has no count of its own: identity and lifetime
  // are the owner's, so a client holding the enumerator keeps the whole collection alive.
  class Holes : public IEnumUnknown {
   public:
    explicit Holes(HoleyCollection* owner) : owner_(owner) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
      // Goes to the owner's outer QueryInterface, so a client can get from the enumerator back to
      // the collection, as COM identity demands.
      return owner_->ExternalQueryInterface(riid, ppv);
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return owner_->ExternalAddRef(); }
    ULONG STDMETHODCALLTYPE Release() override { return owner_->ExternalRelease(); }
    // Hands out one null item with S_OK and then reports the end. A request for more than one item
    // at a time gets S_FALSE at once, with nothing written.
    HRESULT STDMETHODCALLTYPE Next(ULONG celt, IUnknown** items, ULONG* fetched) override {
      if (celt != 1 || handed_) return S_FALSE;
      handed_ = true;
      *items = nullptr;
      // COM lets the caller pass null for the fetched count when it asks for a single item, hence
      // the test.
      if (fetched) *fetched = 1;
      return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Skip(ULONG) override { return S_FALSE; }
    HRESULT STDMETHODCALLTYPE Reset() override {
      handed_ = false;
      return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Clone(IEnumUnknown**) override { return E_NOTIMPL; }

   private:
    // A plain pointer, not a counted one. The owner contains this object, so a counted reference
    // back would keep the owner alive for ever.
    HoleyCollection* owner_;
    bool handed_ = false;
  };
  // Passing this during construction is fine here because the constructor just stores the pointer
  // and calls nothing on it.
  Holes holes_{this};
};

// Fixture that holds the ColorSchemes collection for each test and reaches it by name, the way a
// script would. The helpers check the HRESULT themselves, so a test states an expected failure as
// an argument.
class ColorSchemesTest : public OptionsSession {
 protected:
  void SetUp() override {
    // The base class goes first because the next line needs app_. A failed ASSERT here keeps the
    // test body from running with a null collection.
    OptionsSession::SetUp();
    schemes_ = Object(app_, L"ColorSchemes");
    ASSERT_TRUE(schemes_);
  }
  void TearDown() override {
    // Our reference goes before the base class ends the session, the reverse of the order in
    // SetUp. A test may have released it already; releasing an empty CComPtr does nothing.
    schemes_.Release();
    OptionsSession::TearDown();
  }
  // Counts the logged requests since the log was last cleared. Tests that loop over rows clear the
  // logs for each row, so the number belongs to one write.
  int Sent() { return Entries("framework", "ProcessNoTxnRequest "); }
  // Gets one scheme and checks the result code. On a failure the variant holds no object and the
  // return is null, so callers that expect success must test it before use.
  CComPtr<IDispatch> Item(const CComVariant& index, HRESULT expected = S_OK) {
    CComVariant value;
    EXPECT_EQ(expected, QzTest::ByName(schemes_, L"Item", DISPATCH_PROPERTYGET, {index}, &value));
    // The returned CComPtr takes its own reference, needed because the variant releases its one
    // when the function ends.
    return value.vt == VT_DISPATCH ? CComPtr<IDispatch>(value.pdispVal) : nullptr;
  }
  // The text is copied into the wstring before the temporary variant frees its BSTR. The scheme
  // must not be null and must have a non-null name.
  std::wstring NameOf(IDispatch* scheme) { return Read(scheme, L"Name").bstrVal; }
  HRESULT Call(IDispatch* object, const wchar_t* name, std::vector<CComVariant> args = {}) {
    return QzTest::ByName(object, name, DISPATCH_METHOD, std::move(args));
  }
  CComPtr<IDispatch> schemes_;
};

TEST_F(ColorSchemesTest, TheFirstSchemeIsHiddenYetCanBeActive) {
  // The test uses Full()[2] below, so the framework must offer at least three schemes.
  ASSERT_GE(Full().size(), 3u);
  EXPECT_EQ(static_cast<LONG>(Full().size() - 1), Read(schemes_, L"Count").lVal);
  EXPECT_EQ(kColorSchemesObject, Read(schemes_, L"Type").lVal);
  // For Each walks the list without the first scheme, in order.
  CComVariant enumerator;
  // DISPID_NEWENUM is the member that For Each asks for in automation languages, so this takes the
  // same path as a script's loop.
  ASSERT_EQ(S_OK, QzTest::ById(schemes_, DISPID_NEWENUM, DISPATCH_PROPERTYGET, {}, &enumerator));
  CComQIPtr<IEnumVARIANT> items(enumerator.punkVal);
  ASSERT_TRUE(items);
  std::vector<std::wstring> names;
  CComVariant item;
  while (items->Next(1, &item, nullptr) == S_OK) {
    names.push_back(NameOf(item.pdispVal));
    // Next overwrites the variant without releasing what it held, so it must be cleared on each
    // pass or a reference leaks.
    item.Clear();
  }
  std::vector<std::wstring> expected;
  for (size_t i = 1; i < Full().size(); ++i) expected.push_back(Full()[i]->GetSchemeName());
  EXPECT_EQ(expected, names);
  const std::wstring first = Full()[0]->GetSchemeName();
  // Looking up the hidden scheme by its name fails just like an unknown name, although
  // ActiveColorScheme below can return it.
  Item(CComVariant(first.c_str()), E_INVALIDARG);

  // The active scheme may be the first one.
  Schemes().currentSchemeIndex = 0;
  CComPtr<IDispatch> active = Object(app_, L"ActiveColorScheme");
  ASSERT_TRUE(active);
  EXPECT_EQ(first, NameOf(active));
  // The index counts the full list, hidden scheme included, so 2 means Full()[2], which is Item(2)
  // of the collection.
  Schemes().currentSchemeIndex = 2;
  EXPECT_EQ(Full()[2]->GetSchemeName(), NameOf(Object(app_, L"ActiveColorScheme")));
  // No current scheme: E_FAIL.
  Schemes().currentSchemeIndex = 99;
  CComVariant none;
  EXPECT_EQ(E_FAIL, ByName(app_, L"ActiveColorScheme", DISPATCH_PROPERTYGET, {}, &none));

  // A framework list of one scheme or none gives an empty collection.
  Schemes().SetColorSchemes({Full()[0]});
  // Count is the full size less one, but it must stop at zero: on the empty list below, an
  // unsigned 0 - 1 would wrap to a huge number.
  EXPECT_EQ(0, Read(schemes_, L"Count").lVal);
  Schemes().SetColorSchemes({});
  EXPECT_EQ(0, Read(schemes_, L"Count").lVal);
  Item(CComVariant(1L), E_INVALIDARG);
}

TEST_F(ColorSchemesTest, ItemIndexes) {
  const LONG count = Read(schemes_, L"Count").lVal;
  const std::wstring second = Full()[1]->GetSchemeName();
  std::wstring upper = second;
  for (wchar_t& c : upper) c = static_cast<wchar_t>(towupper(c));
  // Guards the row for another letter case. If the name had no small letters, the two texts would
  // be equal and the row would test the exact name instead.
  ASSERT_NE(upper, second);
  CComBSTR byRefText(second.c_str());
  // Built by hand as a by-reference string, the form in which script engines often pass a
  // variable. The variant holds just the address of byRefText's pointer, and copying it copies
  // that address, so byRefText must outlive the rows.
  VARIANT byRef;
  VariantInit(&byRef);
  byRef.vt = VT_BYREF | VT_BSTR;
  byRef.pbstrVal = &byRefText.m_str;
  struct Row {
    const char* what;
    CComVariant index;
    HRESULT result;
    std::wstring name;
  };
  // Numbers are positions from 1 to Count, and a double such as 1.0 works as one. Text is matched
  // as an exact name and isn't turned into a number, which is why "2" is refused.
  const Row rows[] = {
      {"0", CComVariant(0L), E_INVALIDARG, L""},
      {"Count + 1", CComVariant(count + 1), E_INVALIDARG, L""},
      {"1", CComVariant(1L), S_OK, second},
      {"Count", CComVariant(count), S_OK, Full().back()->GetSchemeName()},
      {"1.0", CComVariant(1.0), S_OK, second},
      {"the exact name", CComVariant(second.c_str()), S_OK, second},
      {"the name by reference", CComVariant(byRef), S_OK, second},
      {"another letter case", CComVariant(upper.c_str()), E_INVALIDARG, L""},
      {"an empty name", CComVariant(L""), E_INVALIDARG, L""},
      {"an unknown name", CComVariant(L"No such scheme"), E_INVALIDARG, L""},
      {"a text that is no number", CComVariant(L"2"), E_INVALIDARG, L""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    CComPtr<IDispatch> scheme = Item(row.index, row.result);
    if (row.result == S_OK) {
      // Stops before NameOf, which would otherwise call through a null pointer.
      ASSERT_TRUE(scheme);
      EXPECT_EQ(row.name, NameOf(scheme));
    }
  }
}

TEST_F(ColorSchemesTest, AHeldWrapperIsTheSameObjectAndANewOneComesAfterItGoes) {
  // The baseline is taken with the collection already alive, so the differences below come from
  // scheme wrappers alone.
  const int64_t before = QzControl::Live("api.objects");
  CComPtr<IDispatch> a = Item(CComVariant(1L));
  CComPtr<IDispatch> b = Item(CComVariant(Full()[1]->GetSchemeName().c_str()));
  // One lookup is by position and the other by name, yet both must reach the same cached wrapper.
  // The live count therefore rises by one, not two.
  EXPECT_TRUE(a.IsEqualObject(b));
  EXPECT_EQ(before + 1, QzControl::Live("api.objects"));
  // The native object is the wrapped scheme.
  CComQIPtr<_IQzObjectSupport> support(a);
  ASSERT_TRUE(support);
  void* native = nullptr;
  EXPECT_EQ(S_OK, support->GetNativeObject(&native));
  // The pointer is the framework's own scheme, the same address as in the full list, not a copy.
  EXPECT_EQ(Full()[1], native);
  EXPECT_EQ(E_INVALIDARG, support->GetNativeObject(nullptr));
  // This pointer also holds a reference to the wrapper. Unless it's released too, the wrapper
  // stays alive and the count below can't return to the baseline.
  support.Release();
  a.Release();
  b.Release();
  // Shows that the cache doesn't keep a wrapper alive by itself; once the clients let go, the
  // object is gone.
  EXPECT_EQ(before, QzControl::Live("api.objects"));
  CComPtr<IDispatch> c = Item(CComVariant(1L));
  EXPECT_EQ(before + 1, QzControl::Live("api.objects"));
  EXPECT_EQ(Full()[1]->GetSchemeName(), NameOf(c));
}

TEST_F(ColorSchemesTest, HoldingOnlyASchemeKeepsTheCollection) {
  // Taken while the test still holds the application and the collection but no scheme wrapper.
  const int64_t before = QzControl::Live("api.objects");
  CComPtr<IDispatch> scheme = Item(CComVariant(2L));
  ASSERT_TRUE(scheme);
  schemes_.Release();
  ReleaseApplication();
  // The scheme still reads, activates and sets through the collection it keeps.
  EXPECT_EQ(Full()[2]->GetSchemeName(), NameOf(scheme));
  ASSERT_EQ(S_OK, Call(scheme, L"Activate"));
  EXPECT_EQ(2u, Schemes().currentSchemeIndex);
  // These two flags together stand for the image background, the one state in which a scheme
  // accepts a BackgroundTexturePath. They are set directly because the collection pointer has been
  // released.
  Schemes().useGradient = false;
  Schemes().useBackgroundTexturePath = true;
  EXPECT_EQ(S_OK, Write(scheme, L"BackgroundTexturePath", CComVariant(L"C:\\textures\\sky.png")));
  EXPECT_EQ(L"C:\\textures\\sky.png", Full()[2]->GetBackgroundTexturePath());
  scheme.Release();
  // The count must fall below the baseline, not just back to it: what lived through the scheme's
  // reference has to go when the scheme does.
  EXPECT_LT(QzControl::Live("api.objects"), before);
}

TEST_F(ColorSchemesTest, ColoursAreNewObjectsOfTheSchemesColours) {
  CComPtr<IDispatch> scheme = Item(CComVariant(1L));
  // The expected colours are read from the framework's scheme itself, so the table stays right if
  // the default colours change.
  const FWxColorScheme& s = *Full()[1];
  struct Row {
    const wchar_t* property;
    GRxColor color;
  };
  const Row rows[] = {
      {L"HighlightColor", s.GetHighlightColor()},         {L"PrimarySelectColor", s.GetPrimarySelectColor()},
      {L"SecondarySelectColor", s.GetSecondarySelectColor()}, {L"TertiarySelectColor", s.GetTertiarySelectColor()},
      {L"AddPreviewColor", s.GetAddPreviewColor()},       {L"CutPreviewColor", s.GetCutPreviewColor()},
      {L"IntersectPreviewColor", s.GetIntersectPreviewColor()}, {L"DOFFixedColor", s.GetDOFFixedColor()},
      {L"DOFFreeColor", s.GetDOFFreeColor()},             {L"ScreenColor", s.GetScreenColor()},
      {L"TopScreenColor", s.GetTopScreenColor()},         {L"BottomScreenColor", s.GetBottomScreenColor()},
      {L"HighlightColor2D", s.Get2DHighlightColor()},     {L"PrimarySelectColor2D", s.Get2DPrimarySelectColor()},
      {L"ScreenColor2D", s.Get2DScreenColor()},           {L"TopScreenColor2D", s.Get2DTopScreenColor()},
      {L"BottomScreenColor2D", s.Get2DBottomScreenColor()}, {L"DimensionColor", s.GetDimensionColor()},
      {L"GripHighlightingColor", s.GetGripHighlightingColor()},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(Narrow(row.property));
    CComVariant a = Read(scheme, row.property);
    CComVariant b = Read(scheme, row.property);
    ASSERT_EQ(VT_DISPATCH, a.vt);
    // Unlike scheme wrappers, colour objects aren't cached: two reads of one property must give
    // two distinct objects.
    EXPECT_FALSE(CComPtr<IDispatch>(a.pdispVal).IsEqualObject(b.pdispVal));
    // The scheme stores channels as floats from 0 to 1 and the object gives bytes. A channel of
    // 0.5 becomes 127.5 and then 128.
    EXPECT_EQ(QzColorChannelToByte(row.color.red * 255.0), Read(a.pdispVal, L"Red").bVal);
    EXPECT_EQ(QzColorChannelToByte(row.color.green * 255.0), Read(a.pdispVal, L"Green").bVal);
    EXPECT_EQ(QzColorChannelToByte(row.color.blue * 255.0), Read(a.pdispVal, L"Blue").bVal);
  }
  EXPECT_EQ(kColorSchemeObject, Read(scheme, L"Type").lVal);
}

TEST_F(ColorSchemesTest, ActivateSendsOnlyAChange) {
  QzTest::RecordingColorSchemeUI ui;
  const LONG count = Read(schemes_, L"Count").lVal;
  // Among several of one name, the first in the full list is the one made current.
  FWxColorScheme* twin = Schemes().AddColorScheme(Full()[2]->GetSchemeName());
  ASSERT_EQ(count + 1, Read(schemes_, L"Count").lVal);
  Schemes().currentSchemeIndex = 1;
  CComPtr<IDispatch> current = Item(CComVariant(1L));
  // The save count runs on through the session, so the test compares against a baseline.
  const unsigned saves = FWxPreferences::SaveCount();
  // Item(1) is already current. The call succeeds, but there is no request, no save and no notice.
  EXPECT_EQ(S_OK, Call(current, L"Activate"));
  EXPECT_EQ(0, Sent());
  EXPECT_EQ(0, ui.Notices());
  CComPtr<IDispatch> last = Item(CComVariant(count + 1));
  // The name can't tell the twin from its namesake, so the native pointer is compared to prove
  // that the wrapper really is for the last scheme.
  ASSERT_EQ(twin, [&] {
    CComQIPtr<_IQzObjectSupport> support(last);
    void* native = nullptr;
    support->GetNativeObject(&native);
    return static_cast<FWxColorScheme*>(native);
  }());
  EXPECT_EQ(S_OK, Call(last, L"Activate"));
  EXPECT_EQ(1, Sent());
  // The index is 2, the original's place, and not the twin's, because Activate finds its scheme by
  // name and stops at the first match.
  EXPECT_EQ(2u, Schemes().currentSchemeIndex);
  EXPECT_EQ(saves + 1, FWxPreferences::SaveCount());
  EXPECT_EQ(1, ui.Notices());
  // No current scheme: E_FAIL, nothing sent.
  Schemes().currentSchemeIndex = 99;
  // Item(1) was activated without trouble above. What fails now is finding the current scheme to
  // compare it with, so the call ends before a request is made.
  EXPECT_EQ(E_FAIL, Call(current, L"Activate"));
  EXPECT_EQ(1, Sent());
}

TEST_F(ColorSchemesTest, SettingsAndTheirRequests) {
  QzTest::RecordingColorSchemeUI ui;
  // One write and its effects: before prepares the state, sent is the number of requests expected,
  // and after checks the stored state.
  struct Row {
    const char* what;
    std::function<void()> before;
    const wchar_t* property;
    CComVariant value;
    HRESULT result;
    int sent;
    std::function<bool()> after;
  };
  auto& s = Schemes();
  auto& ribbon = Store().ribbon;
  auto& selection = Store().selection;
  // For rows where the result code and the request count say enough.
  auto same = [] { return true; };
  // The rows run in order on shared state, and an empty before means that the row starts from what
  // the last one left, so moving a row can break its neighbours. Two flags hold the background:
  // 52738 sets useGradient, 52739 sets useBackgroundTexturePath, 52737 clears both. Two rules are
  // less obvious: alternate icons under the dark frame return S_OK but change nothing, and hidden
  // faces can be turned on only with enhanced highlighting, yet turned off without it.
  const Row rows[] = {
      {"background unchanged", [&] { s.useGradient = true; }, L"BackgroundType", CComVariant(52738L), S_OK, 0, same},
      {"background one colour", [&] { s.useGradient = true; }, L"BackgroundType", CComVariant(52737L), S_OK, 1,
       [&] { return !s.useGradient && !s.useBackgroundTexturePath; }},
      {"background image", [&] {}, L"BackgroundType", CComVariant(52739L), S_OK, 1,
       [&] { return !s.useGradient && s.useBackgroundTexturePath; }},
      {"background gradient", [&] {}, L"BackgroundType", CComVariant(52738L), S_OK, 1,
       [&] { return s.useGradient && !s.useBackgroundTexturePath; }},
      {"background unknown", [&] {}, L"BackgroundType", CComVariant(52740L), E_FAIL, 0, [&] { return s.useGradient; }},
      {"frame dark", [&] { s.appColorTheme = 1; }, L"ApplicationFrameColor", CComVariant(87042L), S_OK, 1,
       [&] { return s.appColorTheme == 0; }},
      {"frame unchanged", [&] {}, L"ApplicationFrameColor", CComVariant(87042L), S_OK, 0, same},
      {"frame unknown", [&] {}, L"ApplicationFrameColor", CComVariant(87043L), E_FAIL, 0,
       [&] { return s.appColorTheme == 0; }},
      {"icons alternate while dark", [&] { s.appColorTheme = 0; }, L"IconColorTheme", CComVariant(87554L), S_OK, 0,
       [&] { return ribbon.iconColorTheme == 0; }},
      {"icons alternate while light", [&] { s.appColorTheme = 1; }, L"IconColorTheme", CComVariant(87554L), S_OK, 1,
       [&] { return ribbon.iconColorTheme == 1; }},
      {"icons default", [&] {}, L"IconColorTheme", CComVariant(87553L), S_OK, 1,
       [&] { return ribbon.iconColorTheme == 0; }},
      {"icons unknown", [&] {}, L"IconColorTheme", CComVariant(87555L), E_FAIL, 0,
       [&] { return ribbon.iconColorTheme == 0; }},
      {"constant theme", [&] {}, L"ConstantThemeSetting", CComVariant(87809L), S_OK, 0, same},
      {"constant theme other", [&] {}, L"ConstantThemeSetting", CComVariant(87810L), E_FAIL, 0, same},
      {"hidden faces with enhanced off", [&] { selection.enableEnhancedHighlighting = false; },
       L"HighlightHiddenFaces", CComVariant(true), E_FAIL, 0, [&] { return !selection.highlightHiddenFaces; }},
      {"hidden faces off with enhanced off", [&] { selection.highlightHiddenFaces = true; }, L"HighlightHiddenFaces",
       CComVariant(false), S_OK, 1, [&] { return !selection.highlightHiddenFaces; }},
      {"enhanced on", [&] {}, L"EnableEnhancedHighlighting", CComVariant(true), S_OK, 1,
       [&] { return selection.enableEnhancedHighlighting; }},
      {"enhanced unchanged", [&] {}, L"EnableEnhancedHighlighting", CComVariant(true), S_OK, 0, same},
      {"hidden faces on", [&] {}, L"HighlightHiddenFaces", CComVariant(true), S_OK, 1,
       [&] { return selection.highlightHiddenFaces; }},
      {"prehighlight off", [&] { selection.enablePrehighlight = true; }, L"EnablePrehighlight", CComVariant(false),
       S_OK, 1, [&] { return !selection.enablePrehighlight; }},
      {"prehighlight unchanged", [&] {}, L"EnablePrehighlight", CComVariant(false), S_OK, 0, same},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    row.before();
    // Comes after before, so the log holds just what the write itself causes.
    QzControl::ClearAllLogs();
    // The notice count keeps growing from row to row, so each row compares with its own starting
    // value.
    const int notices = ui.Notices();
    EXPECT_EQ(row.result, Write(schemes_, row.property, row.value));
    EXPECT_EQ(row.sent, Sent());
    EXPECT_TRUE(row.after());
    // The colours requests tell the user interface; the highlighting requests carry their one flag
    // and tell nobody.
    const bool colours = std::wstring(row.property).find(L"ighlight") == std::wstring::npos;
    EXPECT_EQ(notices + (colours ? row.sent : 0), ui.Notices());
    if (!row.sent) continue;
    // Must be an ASSERT, since the next line reads element 0.
    ASSERT_EQ(1u, RequestFields().size());
    const std::string entry = RequestFields()[0];
    if (colours) {
      EXPECT_EQ(0u, entry.find("FWxColorsOptionsRequest currentSchemeIndex=")) << entry;
    } else {
      EXPECT_EQ(0u, entry.find("FWxGeneralOptionsRequest ")) << entry;
      // The sizeof includes the terminating zero, so for the 25-character prefix the search starts
      // at 26, just inside the first field. Finding no further space means that the request
      // carries one field.
      EXPECT_EQ(std::string::npos, entry.find(' ', sizeof "FWxGeneralOptionsRequest ")) << entry;
    }
  }
  // Read back.
  s.useGradient = false;
  s.useBackgroundTexturePath = true;
  EXPECT_EQ(52739, Read(schemes_, L"BackgroundType").lVal);
  // A stored theme of 7 matches no known frame and reads as the dark one.
  s.appColorTheme = 7;
  EXPECT_EQ(87042, Read(schemes_, L"ApplicationFrameColor").lVal);
  // A stored 3 reads as the alternate icons rather than as a failure.
  ribbon.iconColorTheme = 3;
  EXPECT_EQ(87554, Read(schemes_, L"IconColorTheme").lVal);
  EXPECT_EQ(87809, Read(schemes_, L"ConstantThemeSetting").lVal);
}

TEST_F(ColorSchemesTest, TheApplicationGone) {
  // The collection stays alive in schemes_, but the application it belongs to is gone. Setters
  // that need the owner must notice this and fail.
  ReleaseApplication();
  EXPECT_EQ(E_FAIL, Write(schemes_, L"BackgroundType", CComVariant(52737L)));
  EXPECT_EQ(E_FAIL, Write(schemes_, L"EnablePrehighlight", CComVariant(false)));
  EXPECT_EQ(E_FAIL, Call(schemes_, L"SetThumbnailBackground", {CComVariant(false)}));
  // Of the two constant theme writes, just the accepted value succeeds. It has nothing to store or
  // send, so it needs no application.
  EXPECT_EQ(E_FAIL, Write(schemes_, L"ConstantThemeSetting", CComVariant(87810L)));
  EXPECT_EQ(S_OK, Write(schemes_, L"ConstantThemeSetting", CComVariant(87809L)));
  // The frame colour has no owner test.
  EXPECT_EQ(S_OK, Write(schemes_, L"ApplicationFrameColor", CComVariant(87042L)));
  CComVariant parent;
  EXPECT_EQ(E_FAIL, ByName(schemes_, L"Application", DISPATCH_PROPERTYGET, {}, &parent));
  // The single request comes from the frame colour, the one write above that both succeeded and
  // changed something.
  EXPECT_EQ(1, Sent());
}

TEST_F(ColorSchemesTest, TheStoreAbsent) {
  // The count of 1000 is far more than the test needs, so each lookup of the preferences below
  // fails, not just the first.
  QzControl::FailNext("SVxUtil::GetPreferences", 1000, 0);
  Read(schemes_, L"BackgroundType", E_FAIL);
  Read(schemes_, L"IconColorTheme", E_FAIL);
  Read(schemes_, L"EnableEnhancedHighlighting", E_FAIL);
  Read(schemes_, L"HighlightHiddenFaces", E_FAIL);
  Read(schemes_, L"ApplicationFrameColor", E_FAIL);
  EXPECT_EQ(E_FAIL, Write(schemes_, L"EnableEnhancedHighlighting", CComVariant(false)));
  // Count differs from the settings above: with no store it succeeds and reports an empty
  // collection.
  EXPECT_EQ(0, Read(schemes_, L"Count").lVal);
  // Faults left armed would reach into what runs next, so they're cleared before the test ends.
  QzControl::ResetFaults();
  EXPECT_EQ(0, Sent());
}

TEST_F(ColorSchemesTest, ThumbnailBackground) {
  const std::wstring first = Full()[0]->GetSchemeName();
  const std::wstring third = Full()[2]->GetSchemeName();
  std::wstring upper = third;
  for (wchar_t& c : upper) c = static_cast<wchar_t>(towupper(c));
  // This is how automation passes an optional argument that the caller left out. It differs from
  // an empty variant, which has its own row below.
  const CComVariant missing(DISP_E_PARAMNOTFOUND, VT_ERROR);
  struct Row {
    const char* what;
    CComVariant fixed;
    CComVariant scheme;
    CComVariant type;
    HRESULT result;
    bool fixedAfter;
    uint32_t schemeAfter;
    uint32_t typeAfter;
  };
  // Rows build on each other's stored values. The scheme is stored as an index into the full list
  // and the type as 0, 1 or 2 for 52737, 52738 and 52739. A refused call must store nothing: the
  // row with the unknown type passes true, yet the fixed flag stays false. An omitted or skipped
  // argument leaves its old value in place.
  const Row rows[] = {
      {"fixed with scheme and type", CComVariant(true), CComVariant(third.c_str()), CComVariant(52739L), S_OK, true, 2,
       2},
      {"the first scheme counts here", CComVariant(true), CComVariant(first.c_str()), CComVariant(52738L), S_OK,
       true, 0, 1},
      {"not fixed ignores both", CComVariant(false), CComVariant(L"No such"), CComVariant(52740L), S_OK, false, 0,
       1},
      {"unknown type", CComVariant(true), missing, CComVariant(52740L), E_INVALIDARG, false, 0, 1},
      {"unknown name", CComVariant(true), CComVariant(L"No such"), missing, E_INVALIDARG, false, 0, 1},
      {"another letter case", CComVariant(true), CComVariant(upper.c_str()), missing, E_INVALIDARG, false, 0, 1},
      {"both omitted", CComVariant(true), missing, missing, S_OK, true, 0, 1},
      {"empty arguments are skipped", CComVariant(true), CComVariant(), CComVariant(), S_OK, true, 0, 1},
      {"a type that does not convert is skipped", CComVariant(true), missing, CComVariant(L"gradient"), S_OK, true,
       0, 1},
      {"a number as the type", CComVariant(true), missing, CComVariant(52737.0), S_OK, true, 0, 0},
      {"the scheme again", CComVariant(true), CComVariant(third.c_str()), missing, S_OK, true, 2, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    QzControl::ClearAllLogs();
    EXPECT_EQ(row.result, Call(schemes_, L"SetThumbnailBackground", {row.fixed, row.scheme, row.type}));
    // Each accepted call sends a request, even when nothing changes, as in the row with empty
    // arguments. The settings on the collection stay silent in that case.
    EXPECT_EQ(row.result == S_OK ? 1 : 0, Sent());
    EXPECT_EQ(row.fixedAfter, Schemes().thumbnailFixedBackground);
    EXPECT_EQ(row.schemeAfter, Schemes().thumbnailBackgroundScheme);
    EXPECT_EQ(row.typeAfter, Schemes().thumbnailBackgroundType);
  }
  // Read back, through the interface itself (the out arguments).
  CComQIPtr<ColorSchemes> early(schemes_);
  ASSERT_TRUE(early);
  // The flag and the type start with values other than the expected ones, so an output that was
  // never written shows up.
  VARIANT_BOOL fixed = VARIANT_FALSE;
  CComBSTR name;
  BackgroundTypeEnum type = kImageBackgroundType;
  ASSERT_EQ(S_OK, early->GetThumbnailBackground(&fixed, &name, &type));
  EXPECT_EQ(VARIANT_TRUE, fixed);
  EXPECT_EQ(third, std::wstring(name));
  EXPECT_EQ(kOneColorBackgroundType, type);
  // The call writes a new BSTR straight into the holder. Without emptying it first, the old string
  // would leak, and debug builds of ATL assert.
  name.Empty();
  // No scheme has index 99 and no type has number 7. Reading still succeeds, with an empty name
  // and the one-colour type in their place.
  Schemes().thumbnailBackgroundScheme = 99;
  Schemes().thumbnailBackgroundType = 7;
  ASSERT_EQ(S_OK, early->GetThumbnailBackground(&fixed, &name, &type));
  // A null BSTR counts as an empty string, but std::wstring can't be built from a null pointer.
  EXPECT_EQ(L"", std::wstring(name ? name.m_str : L""));
  EXPECT_EQ(kOneColorBackgroundType, type);
  EXPECT_EQ(E_INVALIDARG, early->GetThumbnailBackground(&fixed, nullptr, &type));
}

TEST_F(ColorSchemesTest, TexturePaths) {
  QzTest::RecordingColorSchemeUI ui;
  CComPtr<IDispatch> scheme = Item(CComVariant(1L));
  FWxColorScheme& s = *Full()[1];
  // The image type comes last, so the two refused writes can be seen to leave the path empty.
  const std::pair<LONG, HRESULT> backgrounds[] = {{52737, E_FAIL}, {52738, E_FAIL}, {52739, S_OK}};
  for (auto [type, result] : backgrounds) {
    SCOPED_TRACE(type);
    ASSERT_EQ(S_OK, Write(schemes_, L"BackgroundType", CComVariant(type)));
    // Read after the change of background, which may give a notice of its own, so the difference
    // below belongs to the path alone.
    const int notices = ui.Notices();
    EXPECT_EQ(result, Write(scheme, L"BackgroundTexturePath", CComVariant(L"D:\\sky.png")));
    EXPECT_EQ(result == S_OK ? L"D:\\sky.png" : L"", s.GetBackgroundTexturePath());
    EXPECT_EQ(notices + (result == S_OK ? 1 : 0), ui.Notices());
  }
  EXPECT_EQ(L"D:\\sky.png", std::wstring(Read(scheme, L"BackgroundTexturePath").bstrVal));
  // A null text is the empty one.
  EXPECT_EQ(S_OK, Write(scheme, L"BackgroundTexturePath", CComVariant(static_cast<BSTR>(nullptr))));
  EXPECT_EQ(L"", s.GetBackgroundTexturePath());

  // The environment: the cube map's path while it is in use.
  QzControl::ClearAllLogs();
  EXPECT_EQ(S_OK, Write(scheme, L"EnvironmentTexturePath", CComVariant(L"plain.hdr")));
  // One property serves two stored paths, and this flag picks which one is read or written. The
  // write of cube.dds must therefore leave plain.hdr untouched, ready to reappear when the flag
  // goes off.
  Schemes().useCubeMapEnvironment = true;
  EXPECT_EQ(S_OK, Write(scheme, L"EnvironmentTexturePath", CComVariant(L"cube.dds")));
  EXPECT_EQ(L"plain.hdr", s.GetEnvironmentTexturePath());
  EXPECT_EQ(L"cube.dds", s.GetEnvironmentCubeTexturePath());
  EXPECT_EQ(L"cube.dds", std::wstring(Read(scheme, L"EnvironmentTexturePath").bstrVal));
  Schemes().useCubeMapEnvironment = false;
  EXPECT_EQ(L"plain.hdr", std::wstring(Read(scheme, L"EnvironmentTexturePath").bstrVal));
  // Straight into the scheme: no request.
  EXPECT_EQ(0, Sent());
}

TEST_F(ColorSchemesTest, Recolors) {
  CComPtr<IDispatch> scheme = Item(CComVariant(1L));
  FWxColorScheme& s = *Full()[1];
  CComVariant read = Read(scheme, L"Recolors");
  ASSERT_EQ(VT_DISPATCH, read.vt);
  EXPECT_EQ(32, Read(read.pdispVal, L"Count").lVal);
  // Read and put back (as a script's Set): unchanged.
  const FWxColorScheme::RecolorTable before = s.GetRecolors();
  // The id is looked up by hand because a script's Set uses a by-reference put, a different call
  // from the plain put that Write makes elsewhere.
  DISPID id = DISPID_UNKNOWN;
  LPOLESTR names[] = {const_cast<LPOLESTR>(L"Recolors")};
  ASSERT_EQ(S_OK, scheme->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id));
  EXPECT_EQ(S_OK, QzTest::ById(scheme, id, DISPATCH_PROPERTYPUTREF, {read}));
  EXPECT_TRUE(before == s.GetRecolors());

  // Makes a collection of n colours in which item i has red i, green 2 and blue 3, so an entry
  // stored in the wrong place is noticed. The object in failing replaces item failAt; the default
  // of -1 replaces none.
  auto collectionOf = [](int n, IDispatch* failing = nullptr, int failAt = -1) {
    CComPtr<ObjectCollection> c;
    EXPECT_EQ(S_OK, CQzObjectCollection::Create(&c));
    for (int i = 0; i < n; ++i)
      EXPECT_EQ(S_OK, c->Add(i == failAt ? failing : NewColor(static_cast<BYTE>(i), 2, 3).p));
    // The variant takes its own reference, so the collection outlives the local pointer.
    return CComVariant(static_cast<IDispatch*>(c.p));
  };
  // Empty: nothing changes.
  EXPECT_EQ(S_OK, Write(scheme, L"Recolors", collectionOf(0)));
  EXPECT_TRUE(before == s.GetRecolors());
  // 40: the first 32 are stored, each opaque.
  EXPECT_EQ(S_OK, Write(scheme, L"Recolors", collectionOf(40)));
  // Entry 31, for example, must be 31/255, 2/255, 3/255 and 1.0. The last value can't come from
  // the items, whose opacity is 0.25.
  for (int i = 0; i < 32; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ((GRxColor{static_cast<float>(i / 255.0), static_cast<float>(2 / 255.0), static_cast<float>(3 / 255.0),
                        1.0f}),
              s.GetRecolorByIndex(i));
  }
  // An item that is no colour: E_FAIL, what came before it stays.
  s.SetRecolors(before);
  // A collection is a valid object to add, but it isn't a Color, so the failure comes when the
  // recolours are read and not when the list is built.
  CComPtr<ObjectCollection> notAColour;
  ASSERT_EQ(S_OK, CQzObjectCollection::Create(&notAColour));
  // Items 0 to 2 are stored, item 3 fails and item 4 isn't reached. The write isn't undone, so a
  // caller that gets E_FAIL may find the table partly changed.
  EXPECT_EQ(E_FAIL, Write(scheme, L"Recolors", collectionOf(5, notAColour, 3)));
  EXPECT_EQ((GRxColor{static_cast<float>(2 / 255.0), static_cast<float>(2 / 255.0), static_cast<float>(3 / 255.0),
                      1.0f}),
            s.GetRecolorByIndex(2));
  EXPECT_EQ(before[3], s.GetRecolorByIndex(3));
  EXPECT_EQ(before[4], s.GetRecolorByIndex(4));
  // Only the three channels are read: a colour without a readable opacity is stored opaque.
  CComPtr<Color> own;
  ASSERT_EQ(S_OK, (new NoOpacityColor(9, 8, 7))->QueryInterface(IID_Color, reinterpret_cast<void**>(&own)));
  CComPtr<ObjectCollection> owns;
  ASSERT_EQ(S_OK, CQzObjectCollection::Create(&owns));
  ASSERT_EQ(S_OK, owns->Add(own));
  EXPECT_EQ(S_OK, Write(scheme, L"Recolors", CComVariant(static_cast<IDispatch*>(owns.p))));
  EXPECT_EQ((GRxColor{static_cast<float>(9 / 255.0), static_cast<float>(8 / 255.0), static_cast<float>(7 / 255.0),
                      1.0f}),
            s.GetRecolorByIndex(0));
  // A client's enumerator that hands out a null item: E_FAIL, no crash.
  CComPtr<ObjectCollection> holey;
  ASSERT_EQ(S_OK, (new HoleyCollection)->QueryInterface(IID_ObjectCollection, reinterpret_cast<void**>(&holey)));
  // A real colour makes the collection non-empty. An empty one is accepted without a change, which
  // would hide the null item.
  ASSERT_EQ(S_OK, holey->Add(NewColor(1, 1, 1)));
  EXPECT_EQ(E_FAIL, Write(scheme, L"Recolors", CComVariant(static_cast<IDispatch*>(holey.p))));
  // Null: E_INVALIDARG.
  EXPECT_EQ(E_INVALIDARG, Write(scheme, L"Recolors", CComVariant(static_cast<IDispatch*>(nullptr))));
  EXPECT_EQ(0, Sent());
}

TEST_F(ColorSchemesTest, ChangesSurviveARestart) {
  // Needs at least four schemes in the full list, since Item(3) is Full()[3].
  CComPtr<IDispatch> scheme = Item(CComVariant(3L));
  ASSERT_EQ(S_OK, Call(scheme, L"Activate"));
  // Must come before the path, which is accepted only with an image background. It's also the last
  // step that saves, so the path and the recolours set after it exist in memory only.
  ASSERT_EQ(S_OK, Write(schemes_, L"BackgroundType", CComVariant(52739L)));
  ASSERT_EQ(S_OK, Write(scheme, L"BackgroundTexturePath", CComVariant(L"E:\\photo.jpg")));
  ASSERT_EQ(S_OK, Write(scheme, L"Recolors", [] {
              CComPtr<ObjectCollection> c;
              CQzObjectCollection::Create(&c);
              c->Add(NewColor(9, 8, 7));
              return CComVariant(static_cast<IDispatch*>(c.p));
            }()));
  // Kept by value, because the reload below replaces what the scheme holds.
  const GRxColor recolor = Full()[3]->GetRecolorByIndex(0);
  // The texture path and recolours are not saved on their own.
  Store().Reset();
  Store().LoadFromRegistry();
  EXPECT_EQ(3u, Schemes().currentSchemeIndex);
  EXPECT_EQ(52739, Read(schemes_, L"BackgroundType").lVal);
  EXPECT_EQ(L"", Full()[3]->GetBackgroundTexturePath());
  EXPECT_NE(recolor, Full()[3]->GetRecolorByIndex(0));
  // Once another option is saved, they are.
  ASSERT_EQ(S_OK, Write(scheme, L"BackgroundTexturePath", CComVariant(L"E:\\photo.jpg")));
  Full()[3]->SetRecolorByIndex(0, recolor);
  // The write has to change the flag, since an unchanged value sends no request and so saves
  // nothing. The save it causes also takes the path and recolours along.
  ASSERT_EQ(S_OK, Write(schemes_, L"EnablePrehighlight", CComVariant(false)));
  Store().Reset();
  Store().LoadFromRegistry();
  EXPECT_EQ(L"E:\\photo.jpg", Full()[3]->GetBackgroundTexturePath());
  EXPECT_EQ(recolor, Full()[3]->GetRecolorByIndex(0));
}

TEST_F(ColorSchemesTest, ADamagedSavedTableKeepsTheDefault) {
  HKEY key = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Talmaris\\Framework\\ColorSchemes", 0,
                                           nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr));
  // Each scheme's table is a value of its own, with the scheme's name in the value's name.
  const std::wstring name = L"Recolors:" + Full()[1]->GetSchemeName();
  // The size is right, 32 recolours of four floats each, so only the contents can cause the
  // rejection.
  std::vector<float> channels(32 * 4, 0.5f);
  channels[17] = 2.0f;  // out of range
  RegSetValueExW(key, name.c_str(), 0, REG_BINARY, reinterpret_cast<const BYTE*>(channels.data()),
                 static_cast<DWORD>(channels.size() * sizeof(float)));
  // A good value beside the damaged one, to show that the rest is still loaded.
  const DWORD index = 3;
  RegSetValueExW(key, L"CurrentScheme", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&index), sizeof index);
  RegCloseKey(key);
  Store().LoadFromRegistry();
  // One bad number discards the whole table, including the 127 values of 0.5 that are in range.
  EXPECT_TRUE(Full()[1]->GetRecolors() == Full()[1]->DefaultRecolors());
  EXPECT_EQ(3u, Schemes().currentSchemeIndex);
}

TEST_F(ColorSchemesTest, TheExportedFunctions) {
  EXPECT_FALSE(CQzColorSchemes::GetApplicationFrameColor(nullptr));
  ApplicationFrameColorTypeEnum frame = kLightApplicationFrameColor;
  Schemes().appColorTheme = 1;
  EXPECT_TRUE(CQzColorSchemes::GetApplicationFrameColor(&frame));
  EXPECT_EQ(kLightApplicationFrameColor, frame);
  // No store: false, with the dark frame written.
  QzControl::FailNext("SVxUtil::GetPreferences", 1000, 0);
  // Set to light again so that the dark value written by the failing call can be seen.
  frame = kLightApplicationFrameColor;
  EXPECT_FALSE(CQzColorSchemes::GetApplicationFrameColor(&frame));
  EXPECT_EQ(kDarkApplicationFrameColor, frame);
  EXPECT_FALSE(CQzColorSchemes::SetApplicationFrameColor(kDarkApplicationFrameColor));
  QzControl::ResetFaults();
  // The same value: true, nothing sent; an unknown one: false, nothing sent.
  EXPECT_TRUE(CQzColorSchemes::SetApplicationFrameColor(kLightApplicationFrameColor));
  EXPECT_FALSE(CQzColorSchemes::SetApplicationFrameColor(static_cast<ApplicationFrameColorTypeEnum>(87043)));
  EXPECT_EQ(0, Sent());
  EXPECT_TRUE(CQzColorSchemes::SetApplicationFrameColor(kDarkApplicationFrameColor));
  EXPECT_EQ(1, Sent());
  EXPECT_EQ(0u, Schemes().appColorTheme);

  CComPtr<Color> color;
  // Here the opacity is kept, unlike in stored recolours. The channels round to bytes: 0.5 gives
  // 127.5 and then 128.
  EXPECT_EQ(S_OK, CQzColorScheme::GetColor(GRxColor{1.0f, 0.0f, 0.5f, 0.25f}, &color));
  BYTE red = 0, blue = 0;
  double opacity = 0;
  color->get_Red(&red);
  color->get_Blue(&blue);
  color->get_Opacity(&opacity);
  EXPECT_EQ(255, red);
  EXPECT_EQ(128, blue);
  EXPECT_EQ(0.25, opacity);
  EXPECT_EQ(E_INVALIDARG, CQzColorScheme::GetColor(GRxColor{}, nullptr));
  // A channel outside 0 to 1 from an outside caller gives the nearer end, not a wrapped byte.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // Without the limits, 2.0 would give 510, which wraps to 254 in a byte. NaN fails every ordered
  // comparison, so it needs care to end up as 0.
  const std::pair<float, BYTE> channels[] = {{2.0f, 255}, {-0.5f, 0},   {nan, 0},    {inf, 255},
                                              {-inf, 0},    {1.0f, 255}, {0.5f, 128}, {0.0f, 0}};
  for (auto [channel, expected] : channels) {
    SCOPED_TRACE(channel);
    CComPtr<Color> c;
    ASSERT_EQ(S_OK, CQzColorScheme::GetColor(GRxColor{channel, 0.0f, 0.0f, 1.0f}, &c));
    // Starts at 1, a value no row expects, so a getter that wrote nothing would fail the test.
    BYTE r = 1;
    c->get_Red(&r);
    EXPECT_EQ(expected, r);
  }
}

TEST_F(ColorSchemesTest, RefusedRequestsTellNobody) {
  QzTest::RecordingColorSchemeUI ui;
  // Fails one creation, so the request object never exists and the setter reports lack of memory.
  QzControl::FailNext("FWxColorsOptionsRequest.Create", 1, 0);
  EXPECT_EQ(E_OUTOFMEMORY, Write(schemes_, L"BackgroundType", CComVariant(52737L)));
  // This time the request is created but the application refuses it, which gives a different error
  // code.
  QzControl::FailNext("SVxApp::ProcessNoTxnRequest", 1, 0);
  const HRESULT refused = Write(schemes_, L"BackgroundType", CComVariant(52737L));
  // Faults are cleared before the checks, so none stays armed for the final write.
  QzControl::ResetFaults();
  EXPECT_EQ(E_FAIL, refused);
  EXPECT_EQ(0, ui.Notices());
  // The same value as in the two refused attempts. It's still sent and noticed, which shows that
  // neither attempt changed the stored background; otherwise it would count as unchanged.
  EXPECT_EQ(S_OK, Write(schemes_, L"BackgroundType", CComVariant(52737L)));
  EXPECT_EQ(1, ui.Notices());
}

}  // namespace

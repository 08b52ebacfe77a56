// Application.Preferences: a new General and Graphics pair on every call, changing the framework at
// once and writing nothing to the registry.
#include <gtest/gtest.h>

#include <grxpreferences.h>
#include <smxdisplaypreferences.h>
#include <utxproject.h>

#include "options_fixture.h"

namespace {

using namespace QzOptionsTest;

class PreferencesTest : public OptionsSession {
 protected:
  // Asks the Application again on each call, so two calls give two separate collections.
  CComPtr<IDispatch> Preferences() { return Object(app_, L"Preferences"); }
  // Fetches one item and checks the result code on the way, so refused indexes go through the same
  // helper. The returned pointer holds its own reference, because the local variant releases its
  // one on return. Anything but an object gives null.
  static CComPtr<IDispatch> Item(IDispatch* preferences, const CComVariant& index, HRESULT expected = S_OK) {
    CComVariant item;
    EXPECT_EQ(expected, ByName(preferences, L"Item", DISPATCH_PROPERTYGET, {index}, &item));
    return item.vt == VT_DISPATCH ? CComPtr<IDispatch>(item.pdispVal) : nullptr;
  }
  // Asks for the interface rather than comparing pointers, as one object may hand out several. A
  // null object answers false, so a failed Item call shows up as a failed expectation and not a
  // crash.
  static bool Is(IDispatch* object, REFIID iid) {
    CComPtr<IUnknown> face;
    return object && SUCCEEDED(object->QueryInterface(iid, reinterpret_cast<void**>(&face)));
  }
};

TEST_F(PreferencesTest, ItemsByNumberAndExactNameAndForEach) {
  CComPtr<IDispatch> preferences = Preferences();
  ASSERT_TRUE(preferences);
  EXPECT_EQ(2, Read(preferences, L"Count").lVal);
  EXPECT_TRUE(Is(Item(preferences, CComVariant(1L)), IID_GeneralPreferences));
  EXPECT_TRUE(Is(Item(preferences, CComVariant(2L)), IID_GraphicsPreferences));
  EXPECT_TRUE(Is(Item(preferences, CComVariant(L"Graphics")), IID_GraphicsPreferences));
  // Numbers run from 1 to Count, so 3 is the first one past the end.
  Item(preferences, CComVariant(3L), E_INVALIDARG);
  // Names are compared with case: "General" is found elsewhere in these tests, "general" is
  // refused.
  Item(preferences, CComVariant(L"general"), E_INVALIDARG);

  CComVariant walker;
  // DISPID_NEWENUM is the member a script's For Each asks for, and callers may ask for it as a
  // property or as a method, hence both flags.
  ASSERT_EQ(S_OK, QzTest::ById(preferences, DISPID_NEWENUM, DISPATCH_PROPERTYGET | DISPATCH_METHOD, {}, &walker));
  CComPtr<IEnumVARIANT> items;
  ASSERT_EQ(S_OK, walker.punkVal->QueryInterface(IID_IEnumVARIANT, reinterpret_cast<void**>(&items)));
  CComVariant first, second, third;
  ASSERT_EQ(S_OK, items->Next(1, &first, nullptr));
  ASSERT_EQ(S_OK, items->Next(1, &second, nullptr));
  // S_FALSE is the enumerator's way of saying that it gave fewer items than asked for, here none.
  EXPECT_EQ(S_FALSE, items->Next(1, &third, nullptr));
  EXPECT_TRUE(Is(first.pdispVal, IID_GeneralPreferences));
  EXPECT_TRUE(Is(second.pdispVal, IID_GraphicsPreferences));
}

TEST_F(PreferencesTest, TwoCallsGiveDistinctObjectsOverTheSameFramework) {
  CComPtr<IDispatch> one = Item(Preferences(), CComVariant(L"General"));
  CComPtr<IDispatch> two = Item(Preferences(), CComVariant(L"General"));
  ASSERT_TRUE(one && two);
  // IsEqualObject compares the IUnknown identity, so this holds only for two separate objects.
  EXPECT_FALSE(one.IsEqualObject(two));
  EXPECT_EQ(S_OK, Write(one, L"FileFlagE", CComVariant(true)));
  // Written through one object and read through the other: the value lives in the framework's
  // store and not in the pair.
  EXPECT_EQ(VARIANT_TRUE, Read(two, L"FileFlagE").boolVal);
  EXPECT_TRUE(File().fileFlagE);
}

TEST_F(PreferencesTest, TemplateDirTakesEffectAtOnceAndWritesNoRegistryKey) {
  CComPtr<IDispatch> general = Item(Preferences(), CComVariant(L"General"));
  // Taken before the put and compared after it, since the counter also holds earlier saves.
  const unsigned saves = FWxPreferences::SaveCount();
  EXPECT_EQ(S_OK, Write(general, L"TemplateDir", CComVariant(L"/work/Templates")));
  EXPECT_EQ(L"/work/Templates", File().GetTemplateDir());
  EXPECT_EQ(std::wstring(L"/work/Templates"), Read(general, L"TemplateDir").bstrVal);
  EXPECT_EQ(saves, FWxPreferences::SaveCount());
  HKEY key = nullptr;
  // The key is still missing, which shows that neither the put nor the getters created it.
  EXPECT_NE(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CURRENT_USER, kFileKey, 0, KEY_QUERY_VALUE, &key));
  CComPtr<GeneralPreferences> early;
  ASSERT_EQ(S_OK, general->QueryInterface(IID_GeneralPreferences, reinterpret_cast<void**>(&early)));
  // Called through the interface itself so that a null string reaches the put directly.
  EXPECT_EQ(E_INVALIDARG, early->put_TemplateDir(nullptr));
}

TEST_F(PreferencesTest, MultiUserModeMapsTheFiveModesAndRefusesTheRest) {
  CComPtr<IDispatch> general = Item(Preferences(), CComVariant(L"General"));
  // Each constant stands for one bit, 1 shifted left by its distance from 0x8E01: 0x8E04 is 3 away
  // and gives 8.
  const std::pair<LONG, ULONG> modes[] = {{0x8E01, 1}, {0x8E02, 2}, {0x8E03, 4}, {0x8E04, 8}, {0x8E05, 16}};
  for (const auto& [value, mode] : modes) {
    SCOPED_TRACE(value);
    // The log is emptied for each mode, so the count of 1 means one call to the database for this
    // put.
    QzControl::ClearAllLogs();
    EXPECT_EQ(S_OK, Write(general, L"MultiUserMode", CComVariant(value)));
    EXPECT_EQ(1, Entries("objectdb", "SetMultiUserMode " + std::to_string(mode)));
    EXPECT_EQ(mode, UTx::GetMultiUserCapability());
    EXPECT_EQ(value, Read(general, L"MultiUserMode").lVal);
  }
  // Both neighbours of the valid range and plain zero are refused, and so is 16: it is a framework
  // mode, but the interface takes only its own constants.
  for (LONG bad : {0L, 0x8E00L, 0x8E06L, 16L}) {
    SCOPED_TRACE(bad);
    QzControl::ClearAllLogs();
    EXPECT_EQ(E_INVALIDARG, Write(general, L"MultiUserMode", CComVariant(bad)));
    // The check comes before the database call, so a bad value never gets there.
    EXPECT_EQ(0, Entries("objectdb", "SetMultiUserMode"));
  }
  QzControl::FailNext("RSe::SetMultiUserMode", 1, 0);
  EXPECT_EQ(E_FAIL, Write(general, L"MultiUserMode", CComVariant(0x8E02L)));
  // The loop above ended with mode 16, and the refused change leaves it in force.
  EXPECT_EQ(16u, UTx::GetMultiUserCapability());
}

TEST_F(PreferencesTest, MultiUserSwitchesAndTheStubs) {
  CComPtr<IDispatch> general = Item(Preferences(), CComVariant(L"General"));
  EXPECT_EQ(S_OK, Write(general, L"MultiUser", CComVariant(true)));
  EXPECT_EQ(VARIANT_TRUE, Read(general, L"MultiUser").boolVal);
  EXPECT_EQ(S_OK, Write(general, L"MultiUser", CComVariant(false)));
  EXPECT_EQ(VARIANT_FALSE, Read(general, L"MultiUser").boolVal);

  EXPECT_EQ(S_OK, Write(general, L"PDMControlledMultiUser", CComVariant(true)));
  EXPECT_EQ(VARIANT_TRUE, Read(general, L"PDMControlledMultiUser").boolVal);
  // Refused by the database: still S_OK, and nothing changed.
  QzControl::FailNext("RSe::DisableRSeMultiUser", 1, 0);
  EXPECT_EQ(S_OK, Write(general, L"PDMControlledMultiUser", CComVariant(false)));
  EXPECT_EQ(VARIANT_TRUE, Read(general, L"PDMControlledMultiUser").boolVal);
  // The fault lasted for one call only, so the same put now goes to the database without it.
  EXPECT_EQ(S_OK, Write(general, L"PDMControlledMultiUser", CComVariant(false)));

  // The stubs differ in their answers: one action succeeds, the value is a fixed 1, and the
  // unsupported action reports E_NOTIMPL.
  EXPECT_EQ(S_OK, ByName(general, L"InactivePreferenceAction", DISPATCH_METHOD, {}));
  EXPECT_EQ(1, Read(general, L"InactivePreferenceValue").lVal);
  EXPECT_EQ(E_NOTIMPL, ByName(general, L"UnsupportedPreferenceAction", DISPATCH_METHOD, {}));
}

TEST_F(PreferencesTest, GraphicsConstantsAndTheActiveDisplayStyle) {
  CComPtr<IDispatch> graphics = Item(Preferences(), CComVariant(L"Graphics"));
  EXPECT_EQ(0, Read(graphics, L"ConstantValueA").lVal);
  EXPECT_EQ(S_OK, Write(graphics, L"ConstantValueA", CComVariant(9L)));
  // The put of 9 answers S_OK, yet the value stays 0.
  EXPECT_EQ(0, Read(graphics, L"ConstantValueA").lVal);
  EXPECT_EQ(0, Read(graphics, L"ConstantValueB").lVal);
  EXPECT_EQ(VARIANT_FALSE, Read(graphics, L"ConstantFlag").boolVal);

  SMxDisplayPreferences& display = FWxPreferences::Store().GetDisplayPreferences();
  // Bit 0 stands for the other display styles and must come through both puts unchanged.
  display.activeDisplayStyles = 0x1;
  EXPECT_EQ(VARIANT_FALSE, Read(graphics, L"ActiveDisplayStyleOn").boolVal);
  EXPECT_EQ(S_OK, Write(graphics, L"ActiveDisplayStyleOn", CComVariant(true)));
  // The property is the single bit 0x20000: 0x1 becomes 0x20001 when it is switched on and 0x1
  // again when it is switched off.
  EXPECT_EQ(0x20001u, display.activeDisplayStyles);
  EXPECT_EQ(VARIANT_TRUE, Read(graphics, L"ActiveDisplayStyleOn").boolVal);
  EXPECT_EQ(S_OK, Write(graphics, L"ActiveDisplayStyleOn", CComVariant(false)));
  EXPECT_EQ(0x1u, display.activeDisplayStyles);
  // The display area absent, and the whole store absent: E_FAIL and nothing changed.
  for (const char* point : {"SMxDisplayPreferences::GetDisplayPreferences", "SVxUtil::GetPreferences"}) {
    SCOPED_TRACE(point);
    // Two failures, one for the read and one for the write below.
    QzControl::FailNext(point, 2, 0);
    Read(graphics, L"ActiveDisplayStyleOn", E_FAIL);
    EXPECT_EQ(E_FAIL, Write(graphics, L"ActiveDisplayStyleOn", CComVariant(true)));
    // The reference was taken before the faults were set, so this check does not go through the
    // failing lookups.
    EXPECT_EQ(0x1u, display.activeDisplayStyles);
  }
}

TEST_F(PreferencesTest, WithoutTheGraphicsBlockEveryGraphicsMemberFails) {
  // The fault is spent while the pair is being made. Every member still fails afterwards, so the
  // objects hold on to what they found at creation and do not look again.
  QzControl::FailNext("GRxPreferences::GetDisplayPreferences", 1, 0);
  CComPtr<IDispatch> graphics = Item(Preferences(), CComVariant(L"Graphics"));
  ASSERT_TRUE(graphics);
  for (const wchar_t* name : {L"ConstantValueA", L"ConstantValueB", L"ConstantFlag", L"ActiveDisplayStyleOn"}) {
    SCOPED_TRACE(Narrow(name));
    Read(graphics, name, E_FAIL);
    // The constants refuse a put here too, although with the block present a put to ConstantValueA
    // answers S_OK.
    EXPECT_EQ(E_FAIL, Write(graphics, name, CComVariant(1L)));
  }
  CComPtr<GraphicsPreferences> early;
  ASSERT_EQ(S_OK, graphics->QueryInterface(IID_GraphicsPreferences, reinterpret_cast<void**>(&early)));
  // The null pointer is noticed before the missing block, so the answer is E_INVALIDARG and not
  // E_FAIL.
  EXPECT_EQ(E_INVALIDARG, early->get_ConstantValueA(nullptr));
}

TEST_F(PreferencesTest, APairMadeWhileTheStoreIsAbsentFailsItsFileMembers) {
  // A single failure, used up while the pair is made. The store is there again for the calls
  // below, and the file members fail all the same.
  QzControl::FailNext("SVxUtil::GetPreferences", 1, 0);
  CComPtr<IDispatch> general = Item(Preferences(), CComVariant(L"General"));
  ASSERT_TRUE(general);
  Read(general, L"TemplateDir", E_FAIL);
  EXPECT_EQ(E_FAIL, Write(general, L"TemplateDir", CComVariant(L"/x")));
  Read(general, L"FileFlagE", E_FAIL);
  EXPECT_EQ(E_FAIL, Write(general, L"FileFlagE", CComVariant(true)));
  // Read from the store directly: the failed put did not reach it.
  EXPECT_EQ(L"", File().templateDir);
  // MultiUser does not depend on the file preferences, so it still answers.
  Read(general, L"MultiUser");
}

}  // namespace

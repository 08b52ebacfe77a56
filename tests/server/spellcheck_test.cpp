// The spell-check options, custom dictionaries and thread table query of the server Application,
// late-bound by name from its GeneralOptions as a client reaches them.
#include <gtest/gtest.h>

#include <fwxpreferences.h>

#include "qztest_dictionaries.h"
#include "server_fixture.h"

namespace {

using ATL::CComPtr;
using ATL::CComVariant;
using QzServerTest::ByName;
using QzServerTest::ServerProcess;

// Asks with the property and method flags together, so one helper serves both plain properties and
// calls with arguments such as Add and Item. The result has its own reference, and is null when
// the member gives no object.
CComPtr<IDispatch> Get(IDispatch* object, const wchar_t* name, std::vector<CComVariant> args = {}) {
  CComVariant value;
  EXPECT_EQ(S_OK, ByName(object, name, DISPATCH_PROPERTYGET | DISPATCH_METHOD, std::move(args), &value));
  return value.vt == VT_DISPATCH ? CComPtr<IDispatch>(value.pdispVal) : nullptr;
}

LONG Type(IDispatch* object) {
  CComVariant type;
  EXPECT_EQ(S_OK, ByName(object, L"Type", DISPATCH_PROPERTYGET, {}, &type));
  return type.lVal;
}

TEST_F(ServerProcess, SpellCheckChainByName) {
  CComPtr<IDispatch> app = NewServer();
  ASSERT_TRUE(app);
  QzTest::DictionaryFolder folder;
  // Applied before the options are first asked for, so that the whole chain runs with this folder
  // in place.
  folder.Apply();
  CComPtr<IDispatch> general = Get(app, L"GeneralOptions");
  ASSERT_TRUE(general);
  CComPtr<IDispatch> spell = Get(general, L"SpellCheckOptions");
  ASSERT_TRUE(spell);
  EXPECT_TRUE(spell.IsEqualObject(Get(general, L"SpellCheckOptions")));
  EXPECT_EQ(0x03020500, Type(spell));
  CComPtr<IDispatch> dictionaries = Get(spell, L"CustomDictionaries");
  ASSERT_TRUE(dictionaries);
  EXPECT_EQ(0x03020400, Type(dictionaries));
  CComPtr<IDispatch> made = Get(dictionaries, L"Add", {CComVariant(L"Server")});
  ASSERT_TRUE(made);
  // Names are matched without regard to case: what was added as Server is found as SERVER, and it
  // must be the same object, not a second one.
  CComPtr<IDispatch> found = Get(dictionaries, L"Item", {CComVariant(L"SERVER")});
  EXPECT_TRUE(made.IsEqualObject(found));
  EXPECT_EQ(0x03020300, Type(found));
  CComPtr<IDispatch> query = Get(general, L"ThreadTableQuery");
  ASSERT_TRUE(query);
  EXPECT_EQ(0x03013800, Type(query));
  // The preference store outlives the test, so the folder is cleared to keep later tests from
  // seeing it.
  FWxPreferences::Store().GetSpellCheckPreferences().dictionaryFolder.clear();
}

}  // namespace

// The asset libraries as a script reaches them: every member by name through IDispatch.
#include <filesystem>

#include "assets_fixture.h"
#include "qztest_byname.h"
#include "qztest_fakes.h"

namespace {

using ATL::CComPtr;
using ATL::CComVariant;
using QzTest::AssetLibrariesFixture;
using QzTest::ByName;

constexpr WORD kGet = DISPATCH_PROPERTYGET;
constexpr WORD kPut = DISPATCH_PROPERTYPUT;
constexpr WORD kCall = DISPATCH_METHOD;

// The helpers go through IDispatch alone, as a late-bound client does. They check the variant's
// type as well as the HRESULT, since a script sees both.
class AssetLibrariesByName : public AssetLibrariesFixture {
 protected:
  // For calls whose error details matter. It passes one positional argument, and the caller must
  // free the strings that come back in info.
  static HRESULT CallWithInfo(IDispatch* on, const wchar_t* name, CComVariant argument, EXCEPINFO* info) {
    DISPID id = DISPID_UNKNOWN;
    LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
    const HRESULT found = on->GetIDsOfNames(IID_NULL, names, 1, 0, &id);
    if (FAILED(found)) return found;
    DISPPARAMS params = {&argument, nullptr, 1, 0};
    CComVariant result;
    return on->Invoke(id, IID_NULL, 0, kCall, &params, &result, info, nullptr);
  }
  // Asks for property get and method together, as script engines do when the syntax doesn't tell
  // them apart, so it serves "Parent" as well as "Add". The returned pointer holds its own
  // reference, which outlasts the variant.
  CComPtr<IDispatch> Object(IDispatch* on, const wchar_t* name, std::vector<CComVariant> args = {}) {
    CComVariant result;
    EXPECT_EQ(S_OK, ByName(on, name, kGet | kCall, std::move(args), &result));
    EXPECT_EQ(VT_DISPATCH, result.vt);
    return result.vt == VT_DISPATCH ? CComPtr<IDispatch>(result.pdispVal) : CComPtr<IDispatch>();
  }
  std::wstring Text(IDispatch* on, const wchar_t* name) {
    CComVariant result;
    EXPECT_EQ(S_OK, ByName(on, name, kGet, {}, &result));
    // "?" marks a result that is not a string, so it can't be mistaken for an empty one; Number
    // uses -1 in the same way.
    return result.vt == VT_BSTR ? std::wstring(result.bstrVal, SysStringLen(result.bstrVal)) : L"?";
  }
  LONG Number(IDispatch* on, const wchar_t* name) {
    CComVariant result;
    EXPECT_EQ(S_OK, ByName(on, name, kGet, {}, &result));
    return result.vt == VT_I4 ? result.lVal : -1;
  }
};

TEST_F(AssetLibrariesByName, AScriptAddsOpensFindsWalksAndUnloadsLibraries) {
  CComPtr<IDispatch> app(server_);
  CComPtr<IDispatch> libraries = Object(app, L"AssetLibraries");
  ASSERT_TRUE(libraries);
  EXPECT_EQ(0x0301C500, Number(libraries, L"Type"));
  // Lower case on purpose, as names are matched in any case. The one library present at the start
  // is Favorites, which the walk below lists first.
  EXPECT_EQ(1, Number(libraries, L"count"));

  const std::wstring added = scope_.Path(L"Added.qrvllib");
  CComPtr<IDispatch> library = Object(libraries, L"Add", {CComVariant(added.c_str())});
  ASSERT_TRUE(library);
  EXPECT_EQ(L"Added", Text(library, L"DisplayName"));
  EXPECT_EQ(0x0301C600, Number(library, L"Type"));
  CComVariant readOnly;
  ASSERT_EQ(S_OK, ByName(library, L"IsReadOnly", kGet, {}, &readOnly));
  EXPECT_EQ(VT_BOOL, readOnly.vt);
  EXPECT_EQ(VARIANT_FALSE, readOnly.boolVal);
  EXPECT_EQ(38u, Text(library, L"InternalName").size());
  CComPtr<IDispatch> parent = Object(library, L"Parent");
  EXPECT_TRUE(Same(parent, app));

  // Add of an existing path: E_INVALIDARG with a description, as a script sees it.
  EXCEPINFO info = {};
  // Invoke itself reports only DISP_E_EXCEPTION; the method's own HRESULT travels in scode. The
  // three strings then belong to the caller, who frees them.
  EXPECT_EQ(DISP_E_EXCEPTION, CallWithInfo(libraries, L"Add", CComVariant(added.c_str()), &info));
  EXPECT_EQ(E_INVALIDARG, info.scode);
  EXPECT_NE(nullptr, info.bstrDescription);
  SysFreeString(info.bstrDescription);
  SysFreeString(info.bstrSource);
  SysFreeString(info.bstrHelpFile);

  const std::wstring fixture = Fixture(L"fixture.qrvllib", L"Fixture Paints");
  CComPtr<IDispatch> opened = Object(libraries, L"Open", {CComVariant(fixture.c_str())});
  // Item finds a library by its display name, again in any case.
  CComPtr<IDispatch> found = Object(libraries, L"Item", {CComVariant(L"fixture paints")});
  EXPECT_TRUE(Same(opened, found));
  // Favorites, Added and Fixture Paints: the refused second Add left no entry behind.
  EXPECT_EQ(3, Number(libraries, L"Count"));

  // For Each, as a script engine walks it.
  CComVariant enumerator;
  // The enumerator is fetched by its reserved id, not by a name, and arrives as an IUnknown that
  // still has to be asked for IEnumVARIANT.
  ASSERT_EQ(S_OK, QzTest::ById(libraries, DISPID_NEWENUM, kGet | kCall, {}, &enumerator));
  CComPtr<IEnumVARIANT> walk;
  ASSERT_EQ(S_OK, enumerator.punkVal->QueryInterface(IID_IEnumVARIANT, reinterpret_cast<void**>(&walk)));
  std::vector<std::wstring> names;
  CComVariant item;
  while (walk->Next(1, &item, nullptr) == S_OK) {
    names.push_back(Text(item.pdispVal, L"DisplayName"));
    // Next overwrites the variant without releasing what it held, so each item has to be cleared
    // before the following call or its reference would leak.
    item.Clear();
  }
  EXPECT_EQ((std::vector<std::wstring>{L"Favorites", L"Added", L"Fixture Paints"}), names);

  // The active material library, set and read back by name.
  ASSERT_EQ(S_OK, ByName(app, L"ActiveMaterialLibrary", kPut, {CComVariant(opened.p)}));
  CComPtr<IDispatch> active = Object(app, L"ActiveMaterialLibrary");
  EXPECT_TRUE(Same(active, opened));
  // VBScript's "Set app.ActiveAppearanceLibrary = lib": a reference put of a property declared
  // with a put only.
  ASSERT_EQ(S_OK, ByName(app, L"ActiveAppearanceLibrary", DISPATCH_PROPERTYPUTREF, {CComVariant(opened.p)}));
  EXPECT_TRUE(Same(Object(app, L"ActiveAppearanceLibrary"), opened));
  // A reference put is accepted for an object only; with a number the member counts as not found.
  EXPECT_EQ(DISP_E_MEMBERNOTFOUND, ByName(app, L"ActiveAppearanceLibrary", DISPATCH_PROPERTYPUTREF, {CComVariant(1)}));
  // opened is now the active library for both materials and appearances, and its unload is
  // refused. library is active for neither, so it goes and the count drops from 3 to 2.
  EXPECT_EQ(E_FAIL, ByName(opened, L"Unload", kCall, {}));
  ASSERT_EQ(S_OK, ByName(library, L"Unload", kCall, {}));
  EXPECT_EQ(2, Number(libraries, L"Count"));
  // An unloaded library's object still answers with its path.
  EXPECT_EQ(added, Text(library, L"LibraryPath"));
}

TEST_F(AssetLibrariesByName, ApplicationMembersAnswerByName) {
  CComPtr<IDispatch> app(server_);
  // A foreign object that answers AssetLibrary is not one of ours.
  QzTest::FakeDispatch foreign;
  foreign.Answer(IID_AssetLibrary);
  // Answering the interface id is not enough: the put is refused and the property stays unset, so
  // the get after it fails too.
  EXPECT_EQ(E_FAIL, ByName(app, L"ActiveAppearanceLibrary", kPut, {CComVariant(&foreign)}));
  CComVariant result;
  EXPECT_EQ(E_FAIL, ByName(app, L"ActiveAppearanceLibrary", kGet, {}, &result));

  ASSERT_EQ(S_OK, ByName(app, L"MaterialDisplayUnits", kPut, {CComVariant(2)}));
  EXPECT_EQ(2, Number(app, L"MaterialDisplayUnits"));
  // A value out of range is refused and must not disturb the setting, which still reads 2.
  EXPECT_EQ(E_FAIL, ByName(app, L"MaterialDisplayUnits", kPut, {CComVariant(3)}));
  EXPECT_EQ(2, Number(app, L"MaterialDisplayUnits"));
  ASSERT_EQ(S_OK, ByName(app, L"MaterialDisplayUnits", kPut, {CComVariant(1)}));
  EXPECT_EQ(1, Number(app, L"MaterialDisplayUnits"));
  // Only the test's own reference is left, so the refused put kept none.
  EXPECT_EQ(1u, foreign.Refs());

  DISPID id = DISPID_UNKNOWN;
  LPOLESTR names[] = {const_cast<LPOLESTR>(L"AssetLibraries")};
  ASSERT_EQ(S_OK, app->GetIDsOfNames(IID_NULL, names, 1, 0, &id));
  // Clients that bind early store this id instead of looking the name up, so it has to stay the
  // same.
  EXPECT_EQ(0x03000157, id);
}

}  // namespace

// ZorbicOptions through the server Application: the list arguments a put takes and refuses, the
// folder rules, the lists handed out, the two settings' tables, the unchanged shortcut of every
// setter, the Application gone, and what a restart keeps.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <fwxpreferences.h>

#include "options_fixture.h"

namespace {

using namespace QzOptionsTest;

// Puts values through ZorbicOptions, both late-bound and through its own interface, and then looks
// at three places: the result, the preferences in the store, and the requests the framework
// logged. An accepted put that changes a value sends one request, while one that repeats the
// stored value succeeds without sending any. Folder lists are checked against the disk, so the
// fixture makes real folders and a file under a temporary root. Small helpers build string arrays
// for the puts and read back those the getters return.
FWxPreferences& Store() { return FWxPreferences::Store(); }

// An array of strings, from 0.
SAFEARRAY* Strings(const std::vector<const wchar_t*>& texts) {
  SAFEARRAY* array = SafeArrayCreateVector(VT_BSTR, 0, static_cast<ULONG>(texts.size()));
  for (LONG i = 0; i < static_cast<LONG>(texts.size()); ++i) {
    // A null entry stays a null BSTR, which the rule folder table needs for its null element.
    BSTR text = texts[static_cast<size_t>(i)] ? SysAllocString(texts[static_cast<size_t>(i)]) : nullptr;
    // SafeArrayPutElement stores its own copy of the string, so the local one is still ours to
    // free.
    SafeArrayPutElement(array, &i, text);
    SysFreeString(text);
  }
  return array;
}
// The variant owns the array and destroys it when it goes out of scope. Code that only refers to
// the array must not outlive it.
CComVariant List(const std::vector<const wchar_t*>& texts) {
  CComVariant value;
  value.vt = VT_ARRAY | VT_BSTR;
  value.parray = Strings(texts);
  return value;
}
std::vector<std::wstring> Texts(const VARIANT& value) {
  std::vector<std::wstring> texts;
  EXPECT_EQ(VT_ARRAY | VT_BSTR, value.vt);
  // The expectation above does not stop the function, and reading parray from a variant of another
  // type would be invalid, so it returns early.
  if (value.vt != (VT_ARRAY | VT_BSTR)) return texts;
  LONG lower = -1, upper = -1;
  EXPECT_EQ(S_OK, SafeArrayGetLBound(value.parray, 1, &lower));
  EXPECT_EQ(S_OK, SafeArrayGetUBound(value.parray, 1, &upper));
  EXPECT_EQ(0, lower);
  // An array without elements has the bounds 0 and -1, so nothing is read.
  for (LONG i = lower; i <= upper; ++i) {
    BSTR text = nullptr;
    // SafeArrayGetElement hands out a copy of the string, which the caller frees.
    EXPECT_EQ(S_OK, SafeArrayGetElement(value.parray, &i, &text));
    texts.emplace_back(text ? text : L"");
    SysFreeString(text);
  }
  return texts;
}

// Holds one object through two pointers: options_ for late-bound calls by name, and early_ for
// direct calls, which can pass null pointers and exact VARIANTs.
class ZorbicOptionsTest : public OptionsSession {
 protected:
  void SetUp() override {
    OptionsSession::SetUp();
    options_ = Object(app_, L"ZorbicOptions");
    ASSERT_TRUE(options_);
    early_ = options_;
    ASSERT_TRUE(early_);
    // The process id in the name keeps test processes that run at the same time out of each
    // other's folders.
    root_ = std::filesystem::temp_directory_path() / ("qz_zorbic_" + std::to_string(::getpid()));
    for (const char* folder : {"a", "b", ".hidden"}) std::filesystem::create_directories(root_ / folder);
    FILE* file = std::fopen((root_ / "file.txt").c_str(), "w");
    if (file) std::fclose(file);
  }
  void TearDown() override {
    early_.Release();
    options_.Release();
    std::error_code ec;
    // The overload with an error code does not throw, so a failed clean-up cannot keep the base
    // TearDown from running.
    std::filesystem::remove_all(root_, ec);
    OptionsSession::TearDown();
  }
  std::wstring Path(const char* name) const { return (root_ / name).wstring(); }
  // Counts the requests logged since the logs were last cleared. In a test that does not clear
  // them, the number is a running total.
  int Sent() { return Entries("framework", "ProcessNoTxnRequest FWxZorbicOptionsRequest"); }

  CComPtr<IDispatch> options_;
  CComQIPtr<ZorbicOptions> early_;
  std::filesystem::path root_;
};

TEST_F(ZorbicOptionsTest, FacesAndParent) {
  ExpectFaces({options_, &IID_ZorbicOptions, false, kZorbicOptionsObject});
  EXPECT_TRUE(Object(options_, L"Parent").IsEqualObject(app_));
}

TEST_F(ZorbicOptionsTest, RuleFolderArguments) {
  const std::wstring a = Path("a"), b = Path("b"), hidden = Path(".hidden"), file = Path("file.txt"),
                     missing = Path("missing");
  // Written straight into the store, so this starting list sends no request.
  Store().externalRuleDirectories = {a, b};
  CComVariant stored = List({a.c_str(), b.c_str()});
  CComVariant single(a.c_str());
  CComVariant omitted;
  // This is how COM passes an optional argument that the caller left out.
  omitted.vt = VT_ERROR;
  omitted.scode = DISP_E_PARAMNOTFOUND;
  CComVariant variants;
  variants.vt = VT_ARRAY | VT_VARIANT;
  variants.parray = SafeArrayCreateVector(VT_VARIANT, 0, 1);
  // A script variable: a reference to the VARIANT holding the array, and a reference to the array.
  CComVariant reordered = List({b.c_str(), a.c_str()});
  // The two references below borrow their arrays: reordered and onlyA keep ownership and must live
  // until the table has run.
  VARIANT byVariant;
  byVariant.vt = VT_BYREF | VT_VARIANT;
  byVariant.pvarVal = &reordered;
  CComVariant onlyA = List({a.c_str()});
  VARIANT byArray;
  byArray.vt = VT_BYREF | VT_ARRAY | VT_BSTR;
  byArray.pparray = &onlyA.parray;
  CComVariant none;
  none.vt = VT_ARRAY | VT_BSTR;
  // An array with no elements is a real list and clears the setting; an empty VARIANT is not a
  // list and is refused.
  none.parray = SafeArrayCreateVector(VT_BSTR, 0, 0);
  CComVariant nullEntry = List({a.c_str(), nullptr});
  CComVariant empty, dotNamed = List({a.c_str(), hidden.c_str()}), aFile = List({file.c_str()}),
                     aMissing = List({missing.c_str()}), emptyEntry = List({a.c_str(), L""});
  VARIANT null;
  null.vt = VT_NULL;
  // The rows share one store and run in order, so each "after" is the next row's starting point.
  // From {a, b}, the stored list sends nothing, the reordered one sends one request and leaves {b,
  // a}, and the array by reference leaves {a}. The empty list then sends one request the first
  // time and none the second. Moving a row changes what the later ones expect.
  struct Row {
    const char* what;
    const VARIANT* value;
    HRESULT result;
    int sent;
    std::vector<std::wstring> after;
  };
  const std::vector<std::wstring> ab = {a, b}, ba = {b, a}, justA = {a};
  const Row rows[] = {
      {"omitted", &omitted, E_INVALIDARG, 0, ab},
      {"empty", &empty, E_INVALIDARG, 0, ab},
      {"null", &null, E_INVALIDARG, 0, ab},
      {"a single text", &single, E_INVALIDARG, 0, ab},
      {"an array of VARIANTs", &variants, E_INVALIDARG, 0, ab},
      {"a dot-named folder", &dotNamed, E_INVALIDARG, 0, ab},
      {"a file", &aFile, E_INVALIDARG, 0, ab},
      {"a missing folder", &aMissing, E_INVALIDARG, 0, ab},
      {"an empty element", &emptyEntry, E_INVALIDARG, 0, ab},
      {"a null element", &nullEntry, E_INVALIDARG, 0, ab},
      {"the stored list", &stored, S_OK, 0, ab},
      {"the same folders reordered, by reference", &byVariant, S_OK, 1, ba},
      {"an array by reference", &byArray, S_OK, 1, justA},
      {"no elements", &none, S_OK, 1, {}},
      {"no elements again", &none, S_OK, 0, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    QzControl::ClearAllLogs();
    const unsigned saves = FWxPreferences::SaveCount();
    EXPECT_EQ(row.result, early_->put_ExternalRuleDirectories(*row.value));
    EXPECT_EQ(row.sent, Sent());
    // Saving goes with sending: a refused or unchanged put must not save, and a changed one saves
    // exactly once.
    EXPECT_EQ(saves + static_cast<unsigned>(row.sent), FWxPreferences::SaveCount());
    EXPECT_EQ(row.after, Store().externalRuleDirectories);
  }
}

TEST_F(ZorbicOptionsTest, ListsReadAndPutBack) {
  // A list without entries is read as a string array with no elements, not as an empty VARIANT;
  // Texts checks the type.
  CComVariant empty = Read(options_, L"ExternalRuleDirectories");
  EXPECT_TRUE(Texts(empty).empty());
  // The empty list the getter hands out goes back unchanged.
  EXPECT_EQ(S_OK, Write(options_, L"ExternalRuleDirectories", empty));
  EXPECT_EQ(0, Sent());
  // File names only need to be texts: missing files are taken.
  const std::wstring missing = Path("missing.zrb");
  ASSERT_EQ(S_OK, Write(options_, L"ExternalRuleFilenames", List({L"rule one.zrb", missing.c_str()})));
  EXPECT_EQ(1, Sent());
  EXPECT_EQ((std::vector<std::wstring>{L"rule one.zrb", missing}), Store().externalRuleFilenames);
  CComVariant names = Read(options_, L"ExternalRuleFilenames");
  EXPECT_EQ(Store().externalRuleFilenames, Texts(names));
  // What the getter returns equals what is stored, so putting it back leaves the count at 1.
  EXPECT_EQ(S_OK, Write(options_, L"ExternalRuleFilenames", names));
  EXPECT_EQ(1, Sent());
  // Letter case counts.
  EXPECT_EQ(S_OK, Write(options_, L"ExternalRuleFilenames", List({L"RULE ONE.zrb", missing.c_str()})));
  EXPECT_EQ(2, Sent());
  // One empty element refuses the whole list, even beside a valid one.
  EXPECT_EQ(E_INVALIDARG, Write(options_, L"ExternalRuleFilenames", List({L"x", L""})));
  EXPECT_EQ(E_INVALIDARG, early_->get_ExternalRuleFilenames(nullptr));
  // A list that cannot be made frees what was made.
  QzControl::FailNth("SafeArrayCreate", 1, 0);
  // Not initialised on purpose of the check: the getter itself has to set VT_EMPTY when it fails,
  // so that the caller can clear the variant.
  VARIANT out;
  EXPECT_EQ(E_OUTOFMEMORY, early_->get_ExternalRuleFilenames(&out));
  EXPECT_EQ(VT_EMPTY, out.vt);
}

TEST_F(ZorbicOptionsTest, TextsAndSettings) {
  EXPECT_EQ(E_INVALIDARG, early_->put_ExternalRuleDefaultExtension(nullptr));
  EXPECT_EQ(E_INVALIDARG, early_->put_CustomAddinDirectory(nullptr));
  CComBSTR cut(L"Q:\\addins");
  // Adds a null character and an x inside the counted length. Read as a plain C string, the text
  // would end after "addins"; the setters have to look at the whole BSTR to refuse it.
  cut.Append(L"\0x", 2);
  EXPECT_EQ(E_INVALIDARG, early_->put_CustomAddinDirectory(cut));
  EXPECT_EQ(E_INVALIDARG, early_->put_ExternalRuleDefaultExtension(cut));
  EXPECT_EQ(S_OK, Write(options_, L"ExternalRuleDefaultExtension", CComVariant(L"")));
  EXPECT_EQ(L"", Store().externalRuleDefaultExtension);
  // The add-in directory need not exist, unlike the folders in ExternalRuleDirectories.
  EXPECT_EQ(S_OK, Write(options_, L"CustomAddinDirectory", CComVariant(L"Q:\\not there")));
  EXPECT_EQ(L"Q:\\not there", std::wstring(Read(options_, L"CustomAddinDirectory").bstrVal));
  EXPECT_EQ(2, Sent());
  EXPECT_EQ(S_OK, Write(options_, L"CustomAddinDirectory", CComVariant(L"Q:\\not there")));
  EXPECT_EQ(2, Sent());

  // The pointer to member lets one loop check either setting. "value" is the constant a caller
  // passes and "after" is the small index the store keeps for it.
  struct Row {
    const wchar_t* property;
    uint32_t FWxPreferences::*field;
    LONG value;
    HRESULT result;
    uint32_t after;
  };
  // State3 is stored as 2 and State2 as 1. The refused rows after them keep that 1. Passing the
  // stored index 2 itself is refused, and so is a constant of setting A given to setting B.
  const Row rows[] = {
      {L"ZorbicSettingA", &FWxPreferences::zorbicSettingA, kZorbicSettingAState3, S_OK, 2},
      {L"ZorbicSettingA", &FWxPreferences::zorbicSettingA, kZorbicSettingAState2, S_OK, 1},
      {L"ZorbicSettingA", &FWxPreferences::zorbicSettingA, 0x1D404, E_INVALIDARG, 1},
      {L"ZorbicSettingA", &FWxPreferences::zorbicSettingA, 2, E_INVALIDARG, 1},
      {L"ZorbicSettingB", &FWxPreferences::zorbicSettingB, kZorbicSettingBState2, S_OK, 1},
      {L"ZorbicSettingB", &FWxPreferences::zorbicSettingB, kZorbicSettingAState1, E_INVALIDARG, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(Narrow(row.property) + " " + std::to_string(row.value));
    EXPECT_EQ(row.result, Write(options_, row.property, CComVariant(row.value)));
    EXPECT_EQ(row.after, Store().*row.field);
    // Only an accepted value can be read back as the same constant.
    if (SUCCEEDED(row.result)) EXPECT_EQ(row.value, Read(options_, row.property).lVal);
  }
  // A stored value outside the table answers the first state, failing.
  Store().zorbicSettingA = 7;
  // Starts at another state, so that finding the first one afterwards shows the getter wrote it.
  ZorbicSettingAEnum a = kZorbicSettingAState3;
  EXPECT_EQ(E_FAIL, early_->get_ZorbicSettingA(&a));
  EXPECT_EQ(kZorbicSettingAState1, a);
  // 2 is a valid index for setting A, where it means State3, but it lies outside setting B's
  // table.
  Store().zorbicSettingB = 2;
  ZorbicSettingBEnum b = kZorbicSettingBState2;
  EXPECT_EQ(E_FAIL, early_->get_ZorbicSettingB(&b));
  EXPECT_EQ(kZorbicSettingBState1, b);
  // Validation comes before the store.
  QzControl::FailNext("SVxUtil::GetPreferences", 100, 0);
  // The store cannot be reached from here on, yet a bad value still gives E_INVALIDARG; only a
  // valid one gets as far as the store and gives E_FAIL. The list setter below keeps the same
  // order.
  EXPECT_EQ(E_INVALIDARG, early_->put_ZorbicSettingA(static_cast<ZorbicSettingAEnum>(0x1D400)));
  EXPECT_EQ(E_FAIL, early_->put_ZorbicSettingA(kZorbicSettingAState1));
  EXPECT_EQ(E_FAIL, Write(options_, L"ExternalRuleFilenames", List({L"x"})));
  EXPECT_EQ(E_INVALIDARG, Write(options_, L"ExternalRuleFilenames", List({L""})));
  VARIANT out;
  EXPECT_EQ(E_FAIL, early_->get_ExternalRuleDirectories(&out));
  EXPECT_EQ(VT_EMPTY, out.vt);
}

TEST_F(ZorbicOptionsTest, FlagAndARefusedRequest) {
  EXPECT_EQ(S_OK, Write(options_, L"ZorbicFlag", CComVariant(true)));
  EXPECT_EQ(VARIANT_TRUE, Read(options_, L"ZorbicFlag").boolVal);
  // Any non-zero VARIANT_BOOL counts as true. The 5 therefore equals the stored flag, and the
  // request count stays at 1.
  EXPECT_EQ(S_OK, early_->put_ZorbicFlag(5));
  EXPECT_EQ(1, Sent());
  const unsigned saves = FWxPreferences::SaveCount();
  // The refusal code 5 does not reach the caller, who gets E_FAIL. The flag must still be true and
  // nothing saved.
  QzControl::FailNext("SVxApp::ProcessNoTxnRequest", 1, 5);
  EXPECT_EQ(E_FAIL, Write(options_, L"ZorbicFlag", CComVariant(false)));
  EXPECT_TRUE(Store().zorbicFlag);
  EXPECT_EQ(saves, FWxPreferences::SaveCount());
}

TEST_F(ZorbicOptionsTest, TheApplicationGoneAndARestart) {
  const std::wstring a = Path("a");
  // Only Parent needs the Application. The setters below work through the store and the framework,
  // so they still succeed.
  ReleaseApplication();
  Read(options_, L"Parent", E_FAIL);
  ASSERT_EQ(S_OK, Write(options_, L"ExternalRuleDirectories", List({a.c_str()})));
  ASSERT_EQ(S_OK, Write(options_, L"ExternalRuleFilenames", List({L"one", L"two"})));
  ASSERT_EQ(S_OK, Write(options_, L"ZorbicSettingB", CComVariant(static_cast<LONG>(kZorbicSettingBState2))));
  ASSERT_EQ(S_OK, Write(options_, L"ExternalRuleDefaultExtension", CComVariant(L".rule")));
  // Reset clears only the values in memory. What LoadFromRegistry brings back must therefore have
  // been saved by the puts above, with the lists in their order.
  Store().Reset();
  EXPECT_TRUE(Store().externalRuleFilenames.empty());
  Store().LoadFromRegistry();
  EXPECT_EQ(std::vector<std::wstring>{a}, Store().externalRuleDirectories);
  EXPECT_EQ((std::vector<std::wstring>{L"one", L"two"}), Store().externalRuleFilenames);
  EXPECT_EQ(1u, Store().zorbicSettingB);
  EXPECT_EQ(L".rule", Store().externalRuleDefaultExtension);
}

}  // namespace

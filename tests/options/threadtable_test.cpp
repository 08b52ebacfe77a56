// The thread table query over the framework's thread database, and its items.
#include <string>
#include <vector>

#include <ifxthreaddatabase.h>

#include "options_fixture.h"
#include "qztest_dictionaries.h"

namespace {

using namespace QzOptionsTest;

// Drives the thread table query that GeneralOptions hands out: thread data is put in place first,
// then the session starts, and the query is asked for lists, names and items. Lists come back as
// SAFEARRAYs, which are copied into vectors so that a whole answer is compared at once; a null
// array reads as an empty vector, the expected list of a refused call. Derived fixtures swap the
// sample data for an empty or malformed text, and the last test calls the parser directly, without
// a session.
std::vector<std::wstring> Strings(SAFEARRAY* array) {
  std::vector<std::wstring> list;
  if (!array) return list;
  // With these starting values the loop below runs zero times if the bounds cannot be read.
  LONG lower = 0, upper = -1;
  SafeArrayGetLBound(array, 1, &lower);
  SafeArrayGetUBound(array, 1, &upper);
  BSTR* data = nullptr;
  SafeArrayAccessData(array, reinterpret_cast<void**>(&data));
  // The data pointer counts from 0 whatever the lower bound is: bounds 1 to 3 read data[0] to
  // data[2]. A null BSTR is a valid empty string, so it becomes an empty text.
  for (LONG i = 0; i <= upper - lower; ++i) list.push_back(data[i] ? data[i] : L"");
  SafeArrayUnaccessData(array);
  return list;
}

class ThreadTableTest : public OptionsSession {
 protected:
  // The data is taken in the constructor because it must be in place before SetUp starts the
  // session; a derived fixture passes its own JSON here.
  explicit ThreadTableTest(const char* data = QzTest::ThreadDataFile::kSample) : data_(data) {}
  void SetUp() override {
    OptionsSession::SetUp();
    general_ = Object(app_, L"GeneralOptions");
    CComPtr<IDispatch> query = Object(general_, L"ThreadTableQuery");
    ASSERT_TRUE(query);
    ASSERT_EQ(S_OK, query->QueryInterface(IID_ThreadTableQuery, reinterpret_cast<void**>(&query_)));
  }
  // The fixture's own references go first, so that none is left when the base class ends the
  // session.
  void TearDown() override {
    query_.Release();
    general_.Release();
    OptionsSession::TearDown();
  }

  QzTest::ThreadDataFile data_;
  // Outlives the Application, whose destructor releases a recording factory.
  QzTest::Record record_;
  CComPtr<IDispatch> general_;
  CComPtr<ThreadTableQuery> query_;
};

TEST_F(ThreadTableTest, Lists) {
  enum Method { kForName, kForNameAndKey, kSecond };
  // One call and its answer. The key is not used by kForName. Both S_OK and S_FALSE are successes:
  // in these rows S_OK comes with exactly one entry and S_FALSE with several, so the code is
  // compared exactly and not through SUCCEEDED. For M10x1.5, ListForName with false gives 6H, 5H
  // and 6g, while the second list with true leaves out 6g.
  struct Row {
    Method method;
    bool flag;
    const wchar_t* name;
    const wchar_t* key;
    HRESULT hr;
    std::vector<std::wstring> list;
  } rows[] = {
      // A family (kind 0): sizes with true, refused with false; by display name too.
      {kForName, true, L"ISO_METRIC", nullptr, S_FALSE, {L"M10", L"M12"}},
      {kForName, true, L"ISO Metric profile", nullptr, S_FALSE, {L"M10", L"M12"}},
      {kForName, false, L"ISO_METRIC", nullptr, E_INVALIDARG, {}},
      // A designation (kind 1): classes with false, refused with true.
      {kForName, false, L"M10 x 1.5", nullptr, S_FALSE, {L"6H", L"5H", L"6g"}},
      {kForName, true, L"M10x1.5", nullptr, E_INVALIDARG, {}},
      // Anything else (kind 2) passes with either flag; an unresolved name is used unchanged.
      {kForName, true, L"M12", nullptr, S_OK, {L"M12x1.75"}},
      {kForName, false, L"M12", nullptr, S_FALSE, {L"6H", L"6g"}},
      {kForName, true, L"unknown", nullptr, E_INVALIDARG, {}},
      {kForName, true, nullptr, nullptr, E_INVALIDARG, {}},
      {kForNameAndKey, true, L"ISO_METRIC", L"M10", S_FALSE, {L"M10 x 1.5", L"M10 x 1.25"}},
      {kForNameAndKey, true, L"ANSI_UNIFIED", L"1/4", S_OK, {L"1/4-20 UNC"}},
      {kForNameAndKey, true, L"ISO_METRIC", L"M99", E_INVALIDARG, {}},
      {kSecond, true, L"ISO_METRIC", L"M10x1.25", S_OK, {L"6H"}},
      {kSecond, true, L"ISO_METRIC", L"M10x1.5", S_FALSE, {L"6H", L"5H"}},
      {kSecond, true, L"ANSI_UNIFIED", L"M10x1.5", E_INVALIDARG, {}},
  };
  for (const Row& row : rows) {
    // A null row text makes a null BSTR, which is how the null name reaches the query.
    CComBSTR name(row.name), key(row.key);
    SAFEARRAY* list = nullptr;
    const VARIANT_BOOL flag = row.flag ? VARIANT_TRUE : VARIANT_FALSE;
    // No row expects this value, so a method missing from the switch would fail the comparison.
    HRESULT hr = E_UNEXPECTED;
    switch (row.method) {
      case kForName: hr = query_->ListForName(flag, name, &list); break;
      case kForNameAndKey: hr = query_->ListForNameAndKey(flag, name, key, &list); break;
      case kSecond: hr = query_->SecondListForNameAndKey(flag, name, key, &list); break;
    }
    const std::string what = QzText::ToUtf8(row.name ? row.name : L"(null)");
    EXPECT_EQ(row.hr, hr) << what;
    EXPECT_EQ(row.list, Strings(list)) << what;
    // The caller owns a returned array; refused calls leave the pointer null.
    if (list) SafeArrayDestroy(list);
  }
  SAFEARRAY* names = nullptr;
  EXPECT_EQ(S_FALSE, query_->get_TopLevelNames(&names));
  EXPECT_EQ((std::vector<std::wstring>{L"ISO_METRIC", L"ANSI_UNIFIED"}), Strings(names));
  SafeArrayDestroy(names);
  EXPECT_EQ(E_INVALIDARG, query_->get_TopLevelNames(nullptr));
}

// ResolveName goes from a display name to the stored one, and ResolveNameReverse goes back.
TEST_F(ThreadTableTest, Names) {
  CComBSTR answer;
  EXPECT_EQ(S_OK, query_->ResolveName(CComBSTR(L"10 mm"), &answer));
  EXPECT_STREQ(L"M10", answer);
  // Taking the address of a CComBSTR does not free its text, so it has to be emptied before it
  // receives another one.
  answer.Empty();
  EXPECT_EQ(S_OK, query_->ResolveNameReverse(CComBSTR(L"ISO_METRIC"), &answer));
  EXPECT_STREQ(L"ISO Metric profile", answer);
  answer.Empty();
  EXPECT_EQ(E_INVALIDARG, query_->ResolveName(nullptr, &answer));
  EXPECT_EQ(E_INVALIDARG, query_->ResolveName(CComBSTR(L""), &answer));
  EXPECT_EQ(E_INVALIDARG, query_->ResolveNameReverse(CComBSTR(L"x"), nullptr));
  // An unknown name is a failure here, whereas ListForName carries on with the name as given.
  EXPECT_EQ(E_FAIL, query_->ResolveName(CComBSTR(L"unknown"), &answer));
  // The answer was emptied before the refused calls, so null shows that none of them left a text
  // behind.
  EXPECT_EQ(nullptr, answer.m_str);
}

// Puts a recording factory in the Application, so the test decides what the factory answers and
// sees which arguments reach it.
TEST_F(ThreadTableTest, CreateItem) {
  auto* factory = new QzTest::RecordingDesignCommonPvtFactory(record_);
  QzTest::TestApplication* application = QzTest::TestApplication::From(server_);
  ASSERT_EQ(S_OK, application->FillDesignCommonPvtFactory(factory));
  CComBSTR three(L"three"), four(L"four");
  CComPtr<IDispatch> item;
  EXPECT_EQ(E_INVALIDARG, query_->CreateItem(1, 2, nullptr, four, CComVariant(5), &item));
  EXPECT_EQ(E_INVALIDARG, query_->CreateItem(1, 2, three, four, CComVariant(5), nullptr));
  // The factory's own error comes back unchanged, not turned into E_FAIL.
  factory->threadItemResult = E_ACCESSDENIED;
  EXPECT_EQ(E_ACCESSDENIED, query_->CreateItem(1, 2, three, four, CComVariant(5), &item));
  factory->threadItemResult = S_OK;
  // Any object can play the item; using one the test already holds lets it check that the same
  // object comes back.
  factory->threadItem = general_;
  EXPECT_EQ(S_OK, query_->CreateItem(-1, 7, three, four, CComVariant(L"five"), &item));
  EXPECT_TRUE(item.IsEqualObject(general_));
  EXPECT_EQ("design-common private factory CreateThreadTableItem(-1, 7, three, four, five)", record_.back());
  // The factory stays with the Application, so its reference to the options object is dropped here
  // and does not last into teardown.
  factory->threadItem.Release();
  item.Release();
}

TEST_F(ThreadTableTest, ComponentFactoryAnswersTheValues) {
  // The component's own factory (the Application makes it by class id): a map of the five values.
  CComBSTR three(L"three"), four(L"four");
  CComPtr<IDispatch> item;
  ASSERT_EQ(S_OK, query_->CreateItem(3, 4, three, four, CComVariant(5.5), &item));
  CComQIPtr<NameValueMap> map(item);
  ASSERT_TRUE(map);
  LONG count = 0;
  EXPECT_EQ(S_OK, map->get_Count(&count));
  EXPECT_EQ(5, count);
  const wchar_t* expected[] = {L"3", L"4", L"three", L"four", L"5.5"};
  for (int i = 0; i < 5; ++i) {
    CComBSTR name;
    // The map counts from 1: i = 0 asks for name 1 and expects "Value1".
    EXPECT_EQ(S_OK, map->get_Name(i + 1, &name));
    EXPECT_EQ(L"Value" + std::to_wstring(i + 1), std::wstring(name));
    CComVariant value;
    EXPECT_EQ(S_OK, map->get_Value(name, &value));
    // The values differ in type, so each is turned into text to fit one table; the double 5.5
    // becomes "5.5".
    EXPECT_EQ(S_OK, value.ChangeType(VT_BSTR));
    EXPECT_STREQ(expected[i], value.bstrVal);
  }
  QzControl::FailNext("DesignCommonPvtFactory.CreateThreadTableItem", 1, 0);
  // A CComPtr must be empty before its address is passed again, or the old reference would be
  // lost.
  item.Release();
  EXPECT_EQ(E_FAIL, query_->CreateItem(3, 4, three, four, CComVariant(5), &item));
}

// The query outlives both the options object and the Application. Creating an item needs the
// Application and fails without it; reading names does not.
TEST_F(ThreadTableTest, HeldAloneAfterTheApplication) {
  general_.Release();
  ReleaseApplication();
  CComBSTR three(L"three"), four(L"four");
  CComPtr<IDispatch> item;
  EXPECT_EQ(E_FAIL, query_->CreateItem(1, 2, three, four, CComVariant(5), &item));
  // The database still answers.
  SAFEARRAY* names = nullptr;
  EXPECT_EQ(S_FALSE, query_->get_TopLevelNames(&names));
  SafeArrayDestroy(names);
}

class EmptyThreadTableTest : public ThreadTableTest {
 protected:
  EmptyThreadTableTest() : ThreadTableTest(R"({"families": []})") {}
};

// Having no families gives E_FAIL and a null array, not a success with an empty one.
TEST_F(EmptyThreadTableTest, NoFamiliesIsAFailure) {
  SAFEARRAY* names = nullptr;
  EXPECT_EQ(E_FAIL, query_->get_TopLevelNames(&names));
  EXPECT_EQ(nullptr, names);
}

// The only family has a name but neither a display name nor sizes.
class DamagedThreadTableTest : public ThreadTableTest {
 protected:
  DamagedThreadTableTest() : ThreadTableTest(R"({"families": [{"name": "x"}]})") {}
};

TEST_F(DamagedThreadTableTest, NoDatabase) {
  // The malformed family leaves no database at all, yet SetUp still got a query object; its
  // methods have to cope with the null.
  EXPECT_EQ(nullptr, IFxThreadDatabase::Get());
  SAFEARRAY* list = nullptr;
  EXPECT_EQ(E_FAIL, query_->get_TopLevelNames(&list));
  // E_FAIL tells a missing database from an unknown name, which gives E_INVALIDARG with the sample
  // data.
  EXPECT_EQ(E_FAIL, query_->ListForName(VARIANT_TRUE, CComBSTR(L"x"), &list));
  CComBSTR answer;
  EXPECT_EQ(E_FAIL, query_->ResolveName(CComBSTR(L"x"), &answer));
}

// The texts go from the outside in: nothing to parse, a wrong top level, families missing or not
// an array, an empty family name, then a number where a size name or a class should be text. Each
// must be refused with a fault message.
TEST(ThreadData, DamagedFiles) {
  for (const char* text : {"", "[]", "{}", R"({"families": {}})", R"({"families": [{"name": "", "display": "d", "sizes": []}]})",
                           R"({"families": [{"name": "a", "display": "d", "sizes": [{"name": 1, "display": "x", "designations": []}]}]})",
                           R"({"families": [{"name": "a", "display": "d", "sizes": [{"name": "s", "display": "x", "designations": [{"name": "n", "display": "n", "internal": [2], "external": []}]}]}]})"}) {
    std::string fault;
    EXPECT_FALSE(FWxThreadDatabase::Parse(text, &fault)) << text;
    EXPECT_FALSE(fault.empty());
  }
  // The fault pointer is optional: null is accepted.
  EXPECT_TRUE(FWxThreadDatabase::Parse(QzTest::ThreadDataFile::kSample, nullptr));
}

}  // namespace

// The name-value map's copy, emptiness, name-containment and removal helpers.
#include <gtest/gtest.h>

#include <atlcomcli.h>

#include <string>
#include <vector>

#include "qznamevaluemap.h"

namespace {

// Adds the pairs in the order given, which the index order checked by Pairs relies on. The checks
// are EXPECT because ASSERT cannot be used in a function that returns a value.
ATL::CComPtr<NameValueMap> Map(std::vector<std::pair<const wchar_t*, ATL::CComVariant>> pairs) {
  ATL::CComPtr<NameValueMap> map;
  EXPECT_EQ(S_OK, CQzNameValueMap::Create(&map));
  for (auto& [name, value] : pairs) EXPECT_EQ(S_OK, map->Add(ATL::CComBSTR(name), value));
  return map;
}

// Flattens a map to "name=value" strings in index order, so one vector comparison checks names,
// values and order. Names are read by one-based index, and each value is then looked up by its
// name.
std::vector<std::wstring> Pairs(NameValueMap* map) {
  std::vector<std::wstring> out;
  LONG count = 0;
  map->get_Count(&count);
  for (LONG i = 1; i <= count; ++i) {
    ATL::CComBSTR name;
    map->get_Name(i, &name);
    ATL::CComVariant value;
    map->get_Value(name, &value);
    // Brings numbers and strings to one form: a VT_I4 of 3 becomes "3".
    value.ChangeType(VT_BSTR);
    out.push_back(std::wstring(name) + L"=" + std::wstring(value.bstrVal));
  }
  return out;
}

}  // namespace

TEST(NameValueMapHelpers, CopyAddsNewNamesAndTakesTheSourcesValues) {
  ATL::CComPtr<NameValueMap> source = Map({{L"A", ATL::CComVariant(1)}, {L"B", ATL::CComVariant(L"new")}});
  ATL::CComPtr<NameValueMap> target = Map({{L"B", ATL::CComVariant(L"old")}, {L"C", ATL::CComVariant(3)}});
  EXPECT_EQ(S_OK, CQzNameValueMap::CopyNameValuePairs(source, target));
  // B keeps its first place and only its value changes, C is untouched because the source lacks
  // it, and A is appended as a new name.
  EXPECT_EQ((std::vector<std::wstring>{L"B=new", L"C=3", L"A=1"}), Pairs(target));
  EXPECT_EQ(E_INVALIDARG, CQzNameValueMap::CopyNameValuePairs(nullptr, target));
  EXPECT_EQ(E_INVALIDARG, CQzNameValueMap::CopyNameValuePairs(source, nullptr));
}

TEST(NameValueMapHelpers, EmptinessContainmentAndRemoval) {
  ATL::CComPtr<NameValueMap> empty = Map({});
  ATL::CComPtr<NameValueMap> ab = Map({{L"A", ATL::CComVariant(1)}, {L"B", ATL::CComVariant(2)}});
  ATL::CComPtr<NameValueMap> a = Map({{L"A", ATL::CComVariant(9)}});
  EXPECT_TRUE(CQzNameValueMap::IsEmpty(nullptr));
  EXPECT_TRUE(CQzNameValueMap::IsEmpty(empty));
  EXPECT_FALSE(CQzNameValueMap::IsEmpty(a));
  // Only names count: A is 1 in one map and 9 in the other. The first argument is the map
  // searched.
  EXPECT_TRUE(CQzNameValueMap::ContainsAllNamesIn(ab, a));
  EXPECT_FALSE(CQzNameValueMap::ContainsAllNamesIn(a, ab));
  // A null map acts as an empty one, so it contains the names of an empty map but not A.
  EXPECT_TRUE(CQzNameValueMap::ContainsAllNamesIn(nullptr, empty));
  EXPECT_FALSE(CQzNameValueMap::ContainsAllNamesIn(nullptr, a));
  EXPECT_EQ(S_OK, CQzNameValueMap::Remove(ab, ATL::CComBSTR(L"A")));
  // Removing an absent name is no error, but S_FALSE tells it from a real removal.
  EXPECT_EQ(S_FALSE, CQzNameValueMap::Remove(ab, ATL::CComBSTR(L"A")));
  EXPECT_EQ((std::vector<std::wstring>{L"B=2"}), Pairs(ab));
  EXPECT_EQ(E_INVALIDARG, CQzNameValueMap::Remove(nullptr, ATL::CComBSTR(L"A")));
}

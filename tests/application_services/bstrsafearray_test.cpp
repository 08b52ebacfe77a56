// BstrSafeArray: its results and ownership rules, under the BSTR and SAFEARRAY leak check.
#include <gtest/gtest.h>

#include <objbase.h>
#include <oleauto.h>

#include <optional>
#include <string>
#include <vector>

#include "bstrsafearray.h"
#include "qzcontrol.h"

namespace {

using Strings = std::vector<std::optional<std::wstring>>;  // nullopt: a null BSTR

// A caller's one-dimensional BSTR array with the given lower bound and contents.
SAFEARRAY* MakeArray(LONG lower, const Strings& contents) {
  // The element count comes first, then the lower bound: three strings with lower bound 5 give the
  // indexes 5 to 7.
  SAFEARRAYBOUND bound{static_cast<ULONG>(contents.size()), lower};
  SAFEARRAY* array = SafeArrayCreate(VT_BSTR, 1, &bound);
  BSTR* data = nullptr;
  SafeArrayAccessData(array, reinterpret_cast<void**>(&data));
  // The array takes over these strings, and SafeArrayDestroy frees them with it. A null element
  // stays null and is not turned into an empty string.
  for (size_t i = 0; i < contents.size(); ++i) data[i] = contents[i] ? SysAllocString(contents[i]->c_str()) : nullptr;
  SafeArrayUnaccessData(array);
  return array;
}

struct Read {
  LONG lower = 0;
  Strings contents;
};

// Copies the contents out, so the result stays valid after the array is changed or destroyed.
Read ReadArray(SAFEARRAY* array) {
  Read r;
  LONG upper = 0;
  EXPECT_EQ(SafeArrayGetDim(array), 1u);
  SafeArrayGetLBound(array, 1, &r.lower);
  SafeArrayGetUBound(array, 1, &upper);
  BSTR* data = nullptr;
  SafeArrayAccessData(array, reinterpret_cast<void**>(&data));
  // The upper bound is inclusive and the data pointer starts at the first element whatever the
  // lower bound is. With bounds 1 and 4, i runs from 0 to 3.
  for (LONG i = 0; i <= upper - r.lower; ++i)
    r.contents.push_back(data[i] ? std::optional<std::wstring>(data[i]) : std::nullopt);
  SafeArrayUnaccessData(array);
  // This function has undone its own lock by now, so a remaining count comes from the code under
  // test. SafeArrayDestroy refuses a locked array.
  EXPECT_EQ(array->cLocks, 0u) << "the wrapper left the array locked";
  return r;
}

// The caller owns the strings until an array accepts them; if it does not, they have to go to
// FreeStrings.
std::vector<BSTR> NewStrings(const std::vector<std::wstring>& texts) {
  std::vector<BSTR> out;
  for (const std::wstring& t : texts) out.push_back(SysAllocString(t.c_str()));
  return out;
}

void FreeStrings(std::vector<BSTR>& strings) {
  for (BSTR s : strings) SysFreeString(s);
  // Emptied so that the freed pointers cannot be used or freed a second time.
  strings.clear();
}

}  // namespace

// Assign over a caller's array (or none), as the hand-out recipe runs it. On success the strings
// belong to the array; on failure they are still the test's, which frees them.
TEST(BstrSafeArray, AssignCases) {
  // S_FALSE marks a success that had to enlarge the array. With no caller array, Get creates one
  // element: one string fits and gives S_OK, while three strings force a growth to three and give
  // S_FALSE.
  struct Case {
    const char* what;
    std::optional<Read> caller;  // none: no array from the caller
    std::vector<std::wstring> strings;
    bool allowGrow;
    const char* fault;  // a fault point armed for the next calls
    HRESULT expected;
    std::optional<Read> after;  // the array afterwards (the created one when the caller gave none)
    // How many calls in a row the fault hits. One is enough unless the code tries again, as it
    // does when the creation is refused.
    int faultCalls = 1;
  } cases[] = {
      {"none, n = 0: one null element", std::nullopt, {}, true, nullptr, S_OK, Read{0, {std::nullopt}}},
      {"none, n = 1", std::nullopt, {L"a"}, true, nullptr, S_OK, Read{0, {L"a"}}},
      {"none, n = 3: created with one, grown", std::nullopt, {L"a", L"b", L"c"}, true, nullptr, S_FALSE,
       Read{0, {L"a", L"b", L"c"}}},
      {"lower bound 1, two elements, n = 4", Read{1, {L"x", L"y"}}, {L"a", L"b", L"c", L"d"}, true, nullptr, S_FALSE,
       Read{1, {L"a", L"b", L"c", L"d"}}},
      {"five elements, n = 2: the rest unchanged", Read{0, {L"1", L"2", L"3", L"4", L"5"}}, {L"a", L"b"}, true,
       nullptr, S_OK, Read{0, {L"a", L"b", L"3", L"4", L"5"}}},
      {"too small without growing", Read{0, {L"x"}}, {L"a", L"b"}, false, nullptr, E_INVALIDARG, Read{0, {L"x"}}},
      {"growth refused by SafeArrayRedim", Read{0, {L"x"}}, {L"a", L"b"}, true, "SafeArrayRedim", E_OUTOFMEMORY,
       Read{0, {L"x"}}},
      {"data access refused: its failure, nothing copied", Read{0, {L"x", L"y"}}, {L"a"}, true, "SafeArrayAccessData",
       E_UNEXPECTED, Read{0, {L"x", L"y"}}},
      // Get and then Assign's own GetCount both try to create it.
      {"creation refused", std::nullopt, {L"a"}, true, "SafeArrayCreate", E_FAIL, std::nullopt, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int64_t arraysBefore = QzControl::Live("win.safearray");
    SAFEARRAY* array = c.caller ? MakeArray(c.caller->lower, c.caller->contents) : nullptr;
    std::vector<BSTR> strings = NewStrings(c.strings);
    // Armed only after the test has built its own array and strings, since those use the same
    // system functions and would consume the fault.
    if (c.fault) QzControl::FailNext(c.fault, c.faultCalls, 0);
    HRESULT hr;
    {
      // The inner scope ends the wrapper before the checks, so they also cover what its destructor
      // does to the array.
      BstrSafeArray wrapper(array);
      if (!array) {
        array = wrapper.Get();
        // The wrapper owns an array it created and would destroy it at the end of the scope.
        // Giving up ownership makes it the test's, just like a caller's array.
        wrapper.SetOwns(false);
      }
      hr = wrapper.Assign(static_cast<LONG>(strings.size()), strings.data(), c.allowGrow);
    }
    // A fault left armed could hit the test's own calls, such as SafeArrayAccessData in ReadArray.
    QzControl::ResetFaults();
    EXPECT_EQ(hr, c.expected);
    if (FAILED(hr)) FreeStrings(strings);
    if (c.after) {
      ASSERT_NE(array, nullptr);
      const Read r = ReadArray(array);
      EXPECT_EQ(r.lower, c.after->lower);
      EXPECT_EQ(r.contents, c.after->contents);
    } else {
      EXPECT_EQ(array, nullptr);
    }
    if (array) {
      EXPECT_EQ(SafeArrayDestroy(array), S_OK);  // the caller's: the wrapper left it alive
    }
    // Back to the starting count, so a failed row has not left a half-made array behind either.
    EXPECT_EQ(QzControl::Live("win.safearray"), arraysBefore);
  }
}

TEST(BstrSafeArray, OverwrittenStringsAreFreedButNotTheOneStoredAgain) {
  SAFEARRAY* array = MakeArray(0, {L"old0", L"old1"});
  BSTR* data = nullptr;
  SafeArrayAccessData(array, reinterpret_cast<void**>(&data));
  // This is the pointer itself, not a copy. It is passed in again as the new element 1, so freeing
  // the old element first would leave the array holding a freed string.
  BSTR kept = data[1];
  SafeArrayUnaccessData(array);
  // Counted while the array holds old0 and old1 and before new0 exists.
  const int64_t before = QzControl::Live("win.bstr");
  BSTR strings[] = {SysAllocString(L"new0"), kept};
  {
    BstrSafeArray wrapper(array);
    EXPECT_EQ(wrapper.Assign(2, strings, false), S_OK);
  }
  EXPECT_EQ(QzControl::Live("win.bstr"), before + 1 - 1);  // new0 in, old0 freed, old1 stored again
  EXPECT_EQ(ReadArray(array).contents, (Strings{L"new0", L"old1"}));
  SafeArrayDestroy(array);
}

TEST(BstrSafeArray, ArraysOfOtherElementTypesAreRefused) {
  // A BSTR written into these arrays would be wrong in size or in how it is released: VT_I4
  // elements have 4 bytes, and a VT_DISPATCH element is released as an interface.
  for (VARTYPE vt : {VT_VARIANT, VT_I4, VT_DISPATCH}) {
    SAFEARRAYBOUND bound{3, 0};
    SAFEARRAY* array = SafeArrayCreate(vt, 1, &bound);
    BSTR s = SysAllocString(L"a");
    {
      BstrSafeArray wrapper(array);
      // Starts at a value other than 0 to show that the count is cleared when the call fails.
      LONG count = 7;
      EXPECT_EQ(wrapper.GetCount(&count), E_INVALIDARG) << vt;
      EXPECT_EQ(count, 0);
      EXPECT_EQ(wrapper.Assign(1, &s, true), E_INVALIDARG) << vt;
    }
    // The refused Assign did not take the string, so it is still the test's to free.
    SysFreeString(s);
    SafeArrayDestroy(array);
  }
}

TEST(BstrSafeArray, ATooSmallArrayOfTwoDimensionsIsRefused) {
  // One by one gives room for a single element, so two strings would need growth. Growing is
  // allowed here, and the array is refused all the same.
  SAFEARRAYBOUND bounds[] = {{1, 0}, {1, 0}};
  SAFEARRAY* array = SafeArrayCreate(VT_BSTR, 2, bounds);
  BSTR strings[] = {SysAllocString(L"a"), SysAllocString(L"b")};
  {
    BstrSafeArray wrapper(array);
    EXPECT_EQ(wrapper.Assign(2, strings, true), E_INVALIDARG);
  }
  SysFreeString(strings[0]);
  SysFreeString(strings[1]);
  SafeArrayDestroy(array);
}

TEST(BstrSafeArray, ReadingANullArrayGivesOneNullElementInAnOwnedArray) {
  const int64_t before = QzControl::Live("win.safearray");
  {
    // Nothing is created yet; the first reading call makes the array.
    BstrSafeArray wrapper(nullptr);
    LONG count = 0;
    EXPECT_EQ(wrapper.GetCount(&count), S_OK);
    EXPECT_EQ(count, 1);
    ASSERT_NE(wrapper.Data(), nullptr);
    EXPECT_EQ(wrapper.Data()[0], nullptr);
    EXPECT_TRUE(wrapper.Owns());
    EXPECT_EQ(QzControl::Live("win.safearray"), before + 1);
  }
  EXPECT_EQ(QzControl::Live("win.safearray"), before);
  // A null result pointer is refused even though the wrapper could have created its array.
  EXPECT_EQ(BstrSafeArray(nullptr).GetCount(nullptr), E_INVALIDARG);

  // One creation fails. The wrapper does not remember that, so GetCount below tries again and gets
  // its single element.
  QzControl::FailNext("SafeArrayCreate", 1, 0);
  BstrSafeArray failed(nullptr);
  LONG count = 5;
  EXPECT_EQ(failed.Get(), nullptr);
  EXPECT_EQ(failed.GetCount(&count), S_OK);  // the next creation succeeds
  EXPECT_EQ(count, 1);
}

TEST(BstrSafeArray, ReadingACallersArrayFromItsFirstElement) {
  // The caller's indexes run from 5 to 7, yet Data is read from 0: data[0] is the element that the
  // caller knows as 5.
  SAFEARRAY* array = MakeArray(5, {L"p", std::nullopt, L"r"});
  {
    BstrSafeArray wrapper(array);
    LONG count = 0;
    EXPECT_EQ(wrapper.GetCount(&count), S_OK);
    EXPECT_EQ(count, 3);
    BSTR* data = wrapper.Data();
    ASSERT_NE(data, nullptr);
    EXPECT_STREQ(data[0], L"p");
    EXPECT_EQ(data[1], nullptr);
    EXPECT_STREQ(data[2], L"r");
    EXPECT_FALSE(wrapper.Owns());
  }
  // Checked after the wrapper is gone, so a lock taken for reading must have been released by
  // then.
  EXPECT_EQ(array->cLocks, 0u);
  SafeArrayDestroy(array);
}

TEST(BstrSafeArray, HandOutRecipe) {
  struct Case {
    const char* what;
    bool callerArray;
    const char* fault;
    HRESULT expected;
    // No value means that the caller's pointer has to remain null. A value after a failure is the
    // caller's original content, untouched.
    std::optional<Strings> after;
  } cases[] = {
      {"into a new array", false, nullptr, S_FALSE, Strings{L"a", L"b", L"c"}},
      {"into the caller's", true, nullptr, S_FALSE, Strings{L"a", L"b", L"c"}},
      {"task memory refused", true, "CoTaskMemAlloc", E_OUTOFMEMORY, Strings{L"x"}},
      {"a string refused", false, "SysAllocString", E_OUTOFMEMORY, std::nullopt},
      {"growth refused: the new strings are freed", true, "SafeArrayRedim", E_OUTOFMEMORY, Strings{L"x"}},
      {"creation refused", false, "SafeArrayCreate", E_FAIL, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SAFEARRAY* array = c.callerArray ? MakeArray(0, {L"x"}) : nullptr;
    // Armed after MakeArray, which itself creates an array and a string.
    if (c.fault) QzControl::FailNext(c.fault, 1, 0);
    // Three texts do not fit the single element of either a new array or the caller's, so both
    // successful rows grow and return S_FALSE.
    EXPECT_EQ(BstrSafeArray::HandOut({L"a", L"b", L"c"}, &array), c.expected);
    QzControl::ResetFaults();
    if (c.after) {
      ASSERT_NE(array, nullptr);
      EXPECT_EQ(ReadArray(array).contents, *c.after);
    } else {
      EXPECT_EQ(array, nullptr);
    }
    SafeArrayDestroy(array);
  }
  EXPECT_EQ(BstrSafeArray::HandOut({}, nullptr), E_INVALIDARG);
  SAFEARRAY* empty = nullptr;
  // An empty list is not an error: the caller gets an array with one null element, the same as
  // from Assign with n = 0.
  EXPECT_EQ(BstrSafeArray::HandOut({}, &empty), S_OK);
  EXPECT_EQ(ReadArray(empty).contents, (Strings{std::nullopt}));
  SafeArrayDestroy(empty);
}

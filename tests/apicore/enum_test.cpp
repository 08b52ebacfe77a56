// Snapshot enumerators: Next, Skip, Reset and Clone as one table over CQzEnumVariant; what a
// snapshot holds; failures while filling and while copying out.
#include <gtest/gtest.h>

#include <atlcomcli.h>
#include <oleauto.h>

#include <string>
#include <vector>

#include "qzcontrol.h"
#include "qzenum.h"
#include "qztest_fakes.h"

namespace {

using ATL::CComPtr;

// Element i holds the number i + 1, so after p items have been passed the next value is p + 1. The
// expected lists in the table rest on this.
std::vector<VARIANT> Numbers(ULONG count) {
  std::vector<VARIANT> items(count);
  for (ULONG i = 0; i < count; ++i) {
    items[i].vt = VT_I4;
    items[i].lVal = static_cast<LONG>(i + 1);
  }
  return items;
}

// A VARIANT has no destructor, so the vector alone would leak strings and references. The elements
// stay in place, as VT_EMPTY.
void Clear(std::vector<VARIANT>& items) {
  for (VARIANT& v : items) VariantClear(&v);
}

// The vector arrives as a bitwise copy of its VARIANTs, and Clear frees what they own. A caller
// that passes a named vector holding strings or objects must therefore not clear it again; numbers
// own nothing.
CComPtr<IEnumVARIANT> MakeEnum(std::vector<VARIANT> items) {
  CComPtr<IEnumVARIANT> e;
  // items is an lvalue here, so the copying form is called and the values stay ours to clear.
  // EXPECT is used because ASSERT cannot return from a function with a result; the caller tests
  // the pointer.
  EXPECT_EQ(S_OK, NewEnumVariant(items, IID_IEnumVARIANT, reinterpret_cast<void**>(&e)));
  Clear(items);
  return e;
}

// Everything left from the current position, as numbers.
std::vector<LONG> Rest(IEnumVARIANT* e) {
  // Reading uses up the enumerator: afterwards it stands at its end, so a second call gives an
  // empty list.
  std::vector<LONG> values;
  VARIANT item;
  ULONG fetched = 0;
  while (e->Next(1, &item, &fetched) == S_OK && fetched == 1) {
    // Numbers starts at 1, so -1 cannot be mistaken for a real item.
    values.push_back(item.vt == VT_I4 ? item.lVal : -1);
    VariantClear(&item);
  }
  return values;
}

// Both ends are included: Range(6, 10) gives five values. With first above last the list is empty.
std::vector<LONG> Range(LONG first, LONG last) {
  std::vector<LONG> values;
  for (LONG v = first; v <= last; ++v) values.push_back(v);
  return values;
}

// Larger than the item counts used here, so finding it after a call shows that the count was not
// written.
constexpr ULONG kUntouched = 0xDEADu;

enum class Call { Next, Skip, Reset, Clone };

struct Row {
  const char* name;
  ULONG items;
  ULONG position;  // reached by Skip from the start
  Call call;
  // Passed to Next and Skip; Reset and Clone do not read it.
  ULONG celt;
  // This and nullArray are read for Next only.
  bool fetchedGiven;
  bool nullArray;
  HRESULT result;
  ULONG fetched;  // Next only; kUntouched: not written
  // Next: what it wrote to the array; Skip and Reset: what a Next from there gives; Clone: what
  // the clone gives.
  std::vector<LONG> returned;
};

TEST(CQzEnumVariant, NextSkipResetCloneTable) {
  // Next accepts a null count pointer only with celt 1; 0 and 2 both give E_POINTER.
  // Skip(0xFFFFFFFF) starts at position 2 because a 32-bit sum would wrap to 1 and look like a
  // valid position; the row wants S_FALSE and nothing left. In "Skip within", 2 + 3 passes five
  // items, so 6 to 10 remain.
  const std::vector<Row> rows = {
      {"Next(1, arr, null)", 3, 0, Call::Next, 1, false, false, S_OK, kUntouched, {1}},
      {"Next(2, arr, null)", 3, 0, Call::Next, 2, false, false, E_POINTER, kUntouched, {}},
      {"Next(0, arr, null)", 3, 0, Call::Next, 0, false, false, E_POINTER, kUntouched, {}},
      {"null array", 3, 0, Call::Next, 1, true, true, E_POINTER, kUntouched, {}},
      {"celt 5 over 3 items", 3, 0, Call::Next, 5, true, false, S_FALSE, 3, {1, 2, 3}},
      {"celt 0", 3, 0, Call::Next, 0, true, false, S_OK, 0, {}},
      {"from the middle", 3, 1, Call::Next, 2, true, false, S_OK, 2, {2, 3}},
      {"at the end", 3, 3, Call::Next, 1, true, false, S_FALSE, 0, {}},
      {"empty", 0, 0, Call::Next, 1, true, false, S_FALSE, 0, {}},
      {"Skip past the end, then Next", 3, 0, Call::Skip, 5, false, false, S_FALSE, kUntouched, {}},
      {"Skip exactly to the end", 3, 0, Call::Skip, 3, false, false, S_OK, kUntouched, {}},
      {"Skip(0xFFFFFFFF)", 3, 2, Call::Skip, 0xFFFFFFFFu, false, false, S_FALSE, kUntouched, {}},
      {"Skip(0)", 3, 1, Call::Skip, 0, false, false, S_OK, kUntouched, {2, 3}},
      {"Skip within", 10, 2, Call::Skip, 3, false, false, S_OK, kUntouched, Range(6, 10)},
      {"Reset", 3, 2, Call::Reset, 0, false, false, S_OK, kUntouched, {1, 2, 3}},
      {"clone of 10 taken after the 4th", 10, 4, Call::Clone, 0, false, false, S_OK, kUntouched, Range(5, 10)},
      {"clone of an exhausted one", 3, 3, Call::Clone, 0, false, false, S_OK, kUntouched, {}},
      {"clone of an empty one", 0, 0, Call::Clone, 0, false, false, S_OK, kUntouched, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    CComPtr<IEnumVARIANT> e = MakeEnum(Numbers(row.items));
    ASSERT_TRUE(e);
    // The position must lie within the items, since Skip has to answer S_OK here.
    if (row.position) {
      ASSERT_EQ(S_OK, e->Skip(row.position));
    }

    switch (row.call) {
      case Call::Next: {
        // A row whose celt and item count both exceed 8 would write beyond this array.
        VARIANT array[8];
        // Elements that Next leaves alone must read as VT_EMPTY, and VariantClear needs a valid
        // type in each.
        for (VARIANT& v : array) VariantInit(&v);
        ULONG fetched = kUntouched;
        EXPECT_EQ(row.result, e->Next(row.celt, row.nullArray ? nullptr : array, row.fetchedGiven ? &fetched : nullptr));
        EXPECT_EQ(row.fetched, fetched);
        std::vector<LONG> written;
        // All eight elements are looked at, not just the fetched ones, so a value written beyond
        // the reported count shows up as a difference.
        for (VARIANT& v : array) {
          if (v.vt == VT_I4) written.push_back(v.lVal);
          VariantClear(&v);
        }
        EXPECT_EQ(row.returned, written);
        break;
      }
      case Call::Skip:
        EXPECT_EQ(row.result, e->Skip(row.celt));
        // The position cannot be read directly; what is left to enumerate reveals it.
        EXPECT_EQ(row.returned, Rest(e));
        break;
      case Call::Reset:
        EXPECT_EQ(row.result, e->Reset());
        EXPECT_EQ(row.returned, Rest(e));
        break;
      case Call::Clone: {
        CComPtr<IEnumVARIANT> clone;
        EXPECT_EQ(row.result, e->Clone(&clone));
        ASSERT_TRUE(clone);
        EXPECT_NE(e.p, clone.p);
        EXPECT_EQ(row.returned, Rest(clone));
        break;
      }
    }
  }
}

TEST(CQzEnumVariant, CloneMovesOnItsOwn) {
  CComPtr<IEnumVARIANT> e = MakeEnum(Numbers(5));
  ASSERT_EQ(S_OK, e->Skip(2));
  CComPtr<IEnumVARIANT> clone;
  ASSERT_EQ(S_OK, e->Clone(&clone));
  VARIANT two[2];
  ULONG fetched = 0;
  // The clone starts at position 2 and takes 3 and 4. The original must still give 3, 4, 5, while
  // the clone has only 5 left.
  ASSERT_EQ(S_OK, clone->Next(2, two, &fetched));
  EXPECT_EQ(4, two[1].lVal);
  EXPECT_EQ(std::vector<LONG>({3, 4, 5}), Rest(e));
  EXPECT_EQ(std::vector<LONG>({5}), Rest(clone));
  EXPECT_EQ(E_POINTER, e->Clone(nullptr));
}

TEST(CQzEnumVariant, SnapshotHoldsDeepCopiesAndOneReferencePerObject) {
  QzTest::FakeDispatch object;
  std::vector<VARIANT> items(2);
  items[0].vt = VT_BSTR;
  items[0].bstrVal = SysAllocString(L"General");
  items[1].vt = VT_DISPATCH;
  items[1].pdispVal = &object;  // borrowed: the vector holds no reference

  CComPtr<IEnumVARIANT> e;
  ASSERT_EQ(S_OK, NewEnumVariant(items, IID_IEnumVARIANT, reinterpret_cast<void**>(&e)));
  // One reference is the test's own, the other belongs to the snapshot.
  EXPECT_EQ(2u, object.Refs());
  // The string is changed and then freed, so a snapshot that had kept the pointer instead of a
  // copy could not give back "General". VT_EMPTY then keeps the vector from naming freed memory.
  const BSTR source = items[0].bstrVal;
  items[0].bstrVal[0] = L'X';  // the collection changes afterwards
  SysFreeString(source);
  items[0].vt = VT_EMPTY;

  CComPtr<IEnumVARIANT> clone;
  ASSERT_EQ(S_OK, e->Clone(&clone));
  EXPECT_EQ(3u, object.Refs());

  VARIANT first[2];
  VARIANT second[2];
  ULONG fetched = 0;
  ASSERT_EQ(S_OK, e->Next(2, first, &fetched));
  ASSERT_EQ(S_OK, e->Reset());
  ASSERT_EQ(S_OK, e->Next(2, second, &fetched));
  ASSERT_EQ(VT_BSTR, first[0].vt);
  EXPECT_EQ(std::wstring(L"General"), first[0].bstrVal);
  EXPECT_NE(first[0].bstrVal, second[0].bstrVal) << "each Next hands out its own copy";
  EXPECT_EQ(VT_DISPATCH, first[1].vt);
  EXPECT_EQ(static_cast<IDispatch*>(&object), first[1].pdispVal);
  // The test, the snapshot, the clone and the two fetched arrays hold one each. Clearing the
  // arrays brings the count to 3, releasing the clone to 2 and releasing the enumerator to 1.
  EXPECT_EQ(5u, object.Refs());
  for (VARIANT* v : {&first[0], &first[1], &second[0], &second[1]}) VariantClear(v);

  clone.Release();
  EXPECT_EQ(2u, object.Refs());
  e.Release();
  EXPECT_EQ(1u, object.Refs());
}

// The taking form: the values move in with their references (none added, none lost) and the
// vector ends empty; when the enumerator cannot be handed out, what the values held is released.
TEST(CQzEnumVariant, TakenValuesMoveInWithTheirReferences) {
  QzTest::FakeDispatch object;
  // Later counts are compared with this one rather than with zero, so strings alive elsewhere do
  // not matter.
  const int64_t bstrs = QzControl::Live("win.bstr");
  auto values = [&object] {
    std::vector<VARIANT> items(2);
    items[0].vt = VT_BSTR;
    items[0].bstrVal = SysAllocString(L"General");
    items[1].vt = VT_DISPATCH;
    items[1].pdispVal = &object;
    object.AddRef();  // the value's own reference
    return items;
  };
  std::vector<VARIANT> items = values();
  CComPtr<IEnumVARIANT> e;
  // std::move selects the taking form; a plain items would be copied and would stay full.
  ASSERT_EQ(S_OK, NewEnumVariant(std::move(items), IID_IEnumVARIANT, reinterpret_cast<void**>(&e)));
  EXPECT_TRUE(items.empty());
  EXPECT_EQ(2u, object.Refs()) << "the caller's and the moved value's";
  VARIANT got[2];
  ULONG fetched = 0;
  ASSERT_EQ(S_OK, e->Next(2, got, &fetched));
  EXPECT_EQ(std::wstring(L"General"), got[0].bstrVal);
  EXPECT_EQ(3u, object.Refs());
  for (VARIANT& v : got) VariantClear(&v);
  e.Release();
  EXPECT_EQ(1u, object.Refs());
  EXPECT_EQ(bstrs, QzControl::Live("win.bstr"));

  for (const IID* iid : {&IID_IDispatch, &IID_NULL}) {
    // The previous call left the vector empty. Assigning over values still held would lose their
    // string and reference.
    items = values();
    // Starts non-null so that the reset to null can be seen.
    void* none = reinterpret_cast<void*>(1);
    EXPECT_EQ(E_NOINTERFACE, NewEnumVariant(std::move(items), *iid, &none));
    EXPECT_EQ(nullptr, none);
    EXPECT_TRUE(items.empty());
    EXPECT_EQ(1u, object.Refs());
  }
  items = values();
  // Even without a place for the result the values are taken and released, so the caller has
  // nothing to clean up.
  EXPECT_EQ(E_INVALIDARG, NewEnumVariant(std::move(items), IID_IEnumVARIANT, nullptr));
  EXPECT_EQ(1u, object.Refs());
  EXPECT_EQ(bstrs, QzControl::Live("win.bstr"));
}

TEST(CQzEnumVariant, InvalidTypeFailsTheFillAndFreesTheCopies) {
  QzTest::FakeDispatch object;
  // The bad type comes last, so a string and an object reference have already been copied when the
  // fill fails and must be undone.
  std::vector<VARIANT> items(3);
  items[0].vt = VT_BSTR;
  items[0].bstrVal = SysAllocString(L"Graphics");
  items[1].vt = VT_DISPATCH;
  items[1].pdispVal = &object;
  items[2].vt = 0x7FFF;  // no such type
  // Counted after the source string was allocated, so it is part of the figure and must still be
  // alive after the failure.
  const int64_t bstrs = QzControl::Live("win.bstr");
  const int64_t objects = QzControl::Live("api.objects");

  // Only a non-null start value for the check below; it is not called through.
  IUnknown* out = reinterpret_cast<IUnknown*>(&object);
  EXPECT_EQ(DISP_E_BADVARTYPE, NewEnumVariant(items, IID_IUnknown, reinterpret_cast<void**>(&out)));
  EXPECT_EQ(nullptr, out);
  EXPECT_EQ(1u, object.Refs());
  EXPECT_EQ(bstrs, QzControl::Live("win.bstr"));
  EXPECT_EQ(objects, QzControl::Live("api.objects"));
  // The copying form leaves the source with the test. items[1] is borrowed, so only the string is
  // freed.
  SysFreeString(items[0].bstrVal);
}

TEST(CQzEnumVariant, AnswersOnlyTheInterfaceItWasFilledFor) {
  CComPtr<IUnknown> identity;
  ASSERT_EQ(S_OK, NewEnumVariant(Numbers(1), IID_IUnknown, reinterpret_cast<void**>(&identity)));
  CComPtr<IEnumVARIANT> e;
  EXPECT_EQ(S_OK, identity->QueryInterface(IID_IEnumVARIANT, reinterpret_cast<void**>(&e)));
  for (const IID* iid : {&IID_IDispatch, &IID_IEnumUnknown, &IID_IEnumConnections}) {
    // A borrowed pointer, there to show that a refusal writes null over it.
    void* other = identity.p;
    EXPECT_EQ(E_NOINTERFACE, identity->QueryInterface(*iid, &other));
    EXPECT_EQ(nullptr, other);
  }
  EXPECT_EQ(E_INVALIDARG, NewEnumVariant(Numbers(1), IID_IEnumVARIANT, nullptr));
  void* none = identity.p;
  EXPECT_EQ(E_NOINTERFACE, NewEnumVariant(Numbers(1), IID_IDispatch, &none));
  EXPECT_EQ(nullptr, none);
}

TEST(CQzEnumVariant, NeverFilledAnswersEFail) {
  // Created directly and without Init. No reference is handed out, so it ends with delete and not
  // Release.
  auto* e = new CQzEnumVariant;
  VARIANT item;
  ULONG fetched = kUntouched;
  EXPECT_EQ(E_FAIL, e->Next(1, &item, &fetched));
  // An unfilled enumerator leaves the count alone, whereas a copy that fails during Next sets it
  // to 0.
  EXPECT_EQ(kUntouched, fetched);
  IEnumVARIANT* clone = nullptr;
  EXPECT_EQ(E_FAIL, e->Clone(&clone));
  void* face = nullptr;
  EXPECT_EQ(E_NOINTERFACE, e->ExternalQueryInterface(IID_IEnumVARIANT, &face));
  delete e;
}

// A copy policy whose copies start failing after a number of successes, to reach the failure
// paths that VariantCopy gives only when memory runs out.
struct FailingCopy {
  // Shared by all enumerators with this policy, so it is set anew before each step that copies.
  static inline int successesLeft = 0;
  static void Init(VARIANT* item) { VariantInit(item); }
  static HRESULT Copy(VARIANT* to, const VARIANT* from) {
    // Tested before it is lowered: with 1, the first copy succeeds and leaves 0, the second fails
    // and leaves -1, and later ones go on failing until it is set again.
    if (successesLeft-- <= 0) return E_OUTOFMEMORY;
    return VariantCopy(to, from);
  }
  static void Destroy(VARIANT* item) { VariantClear(item); }
};
using FailingEnum = CQzEnum<IEnumVARIANT, VARIANT, FailingCopy>;

TEST(CQzEnum, FailedCopyDuringNextGivesBackNothing) {
  VARIANT source[3];
  for (int i = 0; i < 3; ++i) {
    source[i].vt = VT_BSTR;
    source[i].bstrVal = SysAllocString(i == 0 ? L"a" : i == 1 ? L"b" : L"c");
  }
  auto* e = new FailingEnum;
  // Just enough for the three copies that Init makes.
  FailingCopy::successesLeft = 3;
  ASSERT_EQ(S_OK, e->Init(source, 3, IID_IEnumVARIANT));
  // Includes the three source strings and the snapshot's three copies.
  const int64_t bstrs = QzControl::Live("win.bstr");

  FailingCopy::successesLeft = 1;  // the second copy of this Next fails
  VARIANT out[3];
  for (VARIANT& v : out) VariantInit(&v);
  ULONG fetched = kUntouched;
  EXPECT_EQ(E_OUTOFMEMORY, e->Next(3, out, &fetched));
  EXPECT_EQ(0u, fetched);
  for (VARIANT& v : out) EXPECT_EQ(VT_EMPTY, v.vt);
  EXPECT_EQ(bstrs, QzControl::Live("win.bstr")) << "the copy already written was freed";

  // The position stays after the item copied before the failure.
  FailingCopy::successesLeft = 1;
  // The failed Next had passed "a" before it stopped at "b", so "b" comes now and "a" is not
  // offered again.
  ASSERT_EQ(S_OK, e->Next(1, out, nullptr));
  EXPECT_EQ(std::wstring(L"b"), out[0].bstrVal);
  VariantClear(&out[0]);

  // A fill that fails half way keeps nothing.
  FailingCopy::successesLeft = 2;
  // Two copies succeed and the third fails. The earlier snapshot is gone as well, so Next answers
  // as if never filled.
  EXPECT_EQ(E_OUTOFMEMORY, e->Init(source, 3, IID_IEnumVARIANT));
  EXPECT_EQ(E_FAIL, e->Next(1, out, nullptr));
  delete e;
  // The snapshot's copies are freed and the source strings remain, so the count is below the one
  // taken after the first fill.
  EXPECT_LT(QzControl::Live("win.bstr"), bstrs);
  for (VARIANT& v : source) VariantClear(&v);
}

}  // namespace

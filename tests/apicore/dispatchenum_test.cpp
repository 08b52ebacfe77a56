// Dispatch enumerators: IEnumUnknown of the map and vector forms as one table, Item by number and
// by name, _NewEnum, and ObjectsEnumeratorByVariant driven late-bound as a script drives it.
#include <gtest/gtest.h>

#include <QzTalmaris.h>
#include <QzTest.h>
#include <atlcomcli.h>
#include <oleauto.h>

#include <memory>
#include <string>
#include <vector>

#include "qzcontrol.h"
#include "qzdispatchenum.h"
#include "qztest_fakes.h"

namespace {

using ATL::CComBSTR;
using ATL::CComPtr;
using ATL::CComVariant;
using QzTest::FakeDispatch;

// The template argument of CQzTestEnum below; ItemByNumber expects get_Type to return this same
// value.
constexpr LONG kTestEnumType = 0x03004700;
// The vector form over the test library's collection interface (its Item takes a VARIANT).
using CQzTestEnum = CQzNewEnumT<IQzTestCollection, IQzTestItem, kTestEnumType>;

// Counting objects, numbered from 1; each answers IQzTestItem so the vector form's Item finds it.
class Objects {
 public:
  // Each fake sits behind its own unique_ptr, so its address stays fixed while the vector grows.
  // Enumerators and NumberOf rely on that address. The object must outlive the enumerators made
  // from it.
  explicit Objects(size_t count) {
    for (size_t i = 0; i < count; ++i) all_.push_back(std::make_unique<FakeDispatch>(std::initializer_list<IID>{IID_IQzTestItem}));
  }
  // Numbers start at 1, as in Item. Number 0 wraps to the largest size_t, so at() throws for it
  // just as it does for a number past the count.
  FakeDispatch& operator[](size_t number) { return *all_.at(number - 1); }
  size_t size() const { return all_.size(); }

  // The object's number, 0 for null, -1 for a pointer that is none of them.
  int NumberOf(IUnknown* p) const {
    // Null is told apart from an unknown pointer, so a table can expect 0 for a null element while
    // a stray pointer shows up as -1. The search compares pointer values without QueryInterface
    // and leaves the reference counts as they are.
    if (!p) return 0;
    for (size_t i = 0; i < all_.size(); ++i)
      if (all_[i]->Unknown() == p) return static_cast<int>(i + 1);
    return -1;
  }
  // References each object holds beyond the test's own.
  std::vector<ULONG> ExtraRefs() const {
    // The fake counts the test's own reference as 1, so 0 here means that nobody else holds the
    // object. A count that dropped to 0 would wrap to 0xFFFFFFFF and fail the comparison instead
    // of passing as 0.
    std::vector<ULONG> refs;
    for (const auto& o : all_) refs.push_back(o->Refs() - 1);
    return refs;
  }

 private:
  std::vector<std::unique_ptr<FakeDispatch>> all_;
};

// "Item01", "Item02", ...: map order is number order.
std::wstring NameOf(size_t number) {
  wchar_t text[16];
  // The zero padding keeps text order equal to number order up to 99. Without it, Item10 would
  // sort before Item2 and the ten-object rows would come out in the wrong order.
  swprintf(text, 16, L"Item%02zu", number);
  return text;
}

// CComPtr takes a reference, so the returned map holds one on each of the first count objects
// until the map is emptied or an enumerator takes it over.
QzVariantEnumMap MapOf(Objects& objects, size_t count) {
  QzVariantEnumMap map;
  for (size_t n = 1; n <= count; ++n) map.emplace(CComBSTR(NameOf(n).c_str()), CComPtr<IDispatch>(&objects[n]));
  return map;
}

// These are bare pointers without references. Whatever ExtraRefs shows after a vector enumerator
// was built from them is therefore the enumerator's own.
std::vector<IUnknown*> VectorOf(Objects& objects, size_t count) {
  std::vector<IUnknown*> items;
  for (size_t n = 1; n <= count; ++n) items.push_back(objects[n].Unknown());
  return items;
}

// Q selects the interface that is asked for. EXPECT is used because gtest's ASSERT macros cannot
// stand in a function that returns a value; after a failure out can be null, which is why callers
// check the result.
template <class Q = IEnumUnknown>
CComPtr<Q> NewVectorEnum(const std::vector<IUnknown*>& items, LONG start = 0) {
  CComPtr<Q> out;
  EXPECT_EQ(S_OK, QzHandOutNewObject(new CQzTestEnum(items, start), QZ_IID_OF(Q), reinterpret_cast<void**>(&out)));
  return out;
}

// The map comes in by value because the creator empties the map it is given. Callers that are
// finished with theirs move it in.
template <class Q = IEnumUnknown>
CComPtr<Q> NewMapEnum(QzVariantEnumMap map, bool exactNames = true, LONG start = 0) {
  CComPtr<Q> out;
  if (start == 0) {
    EXPECT_EQ(S_OK, CreateObjectsEnumeratorByVariant(map, QZ_IID_OF(Q), reinterpret_cast<void**>(&out), exactNames));
  } else {
    // The creator function has no start parameter, so any start other than 0 has to go through the
    // class's constructor.
    EXPECT_EQ(S_OK, QzHandOutNewObject(new CQzObjectsEnumeratorByVariant(map, start, exactNames), QZ_IID_OF(Q),
                                       reinterpret_cast<void**>(&out)));
  }
  return out;
}

enum class Form { Map, Vector };
const char* FormName(Form form) { return form == Form::Map ? "map form" : "vector form"; }

// Both forms are built from the same objects in the same order, so one list of expected numbers
// serves for both.
CComPtr<IEnumUnknown> NewEnum(Form form, Objects& objects, size_t count, LONG start = 0) {
  return form == Form::Map ? NewMapEnum(MapOf(objects, count), true, start) : NewVectorEnum(VectorOf(objects, count), start);
}

// The numbers of everything Next(1) gives from the current position.
std::vector<int> Rest(IEnumUnknown* e, const Objects& objects) {
  // Null elements are recorded as 0 and do not end the walk; the first result other than S_OK
  // does, a failure included. The enumerator is left where that happened. Each reference received
  // is released, so a later ExtraRefs shows what the enumerators hold.
  std::vector<int> numbers;
  IUnknown* item = nullptr;
  ULONG fetched = 0;
  while (e->Next(1, &item, &fetched) == S_OK && fetched == 1) {
    numbers.push_back(objects.NumberOf(item));
    if (item) item->Release();
  }
  return numbers;
}

// A last below first gives an empty list: Range(1, 0) is what the clone check expects for a row
// without items.
std::vector<int> Range(int first, int last) {
  std::vector<int> numbers;
  for (int n = first; n <= last; ++n) numbers.push_back(n);
  return numbers;
}

// Put into the fetched count before a call. It is larger than any count in the tests, so finding
// it afterwards shows that the call did not write there.
constexpr ULONG kUntouched = 0xDEADu;

enum class Call { Next, Skip, Reset, Clone };

// One call on an enumerator of items objects, made after moving to position. fetchedGiven and
// nullArray are read for Next alone.
struct EnumRow {
  const char* name;
  size_t items;
  ULONG position;  // reached by Skip from the start
  Call call;
  ULONG celt;
  bool fetchedGiven;
  bool nullArray;
  // There are two expected results because the forms answer differently when Skip ends exactly at
  // the end.
  HRESULT mapResult;
  HRESULT vectorResult;
  ULONG fetched;  // Next only; kUntouched: not written
  // Next: what it wrote to the array (0 a null element); Skip and Reset: what Next gives from
  // there; Clone: what the clone gives.
  std::vector<int> returned;
};

TEST(DispatchEnumerators, NextSkipResetCloneTable) {
  const HRESULT F = S_FALSE, E = E_INVALIDARG;
  // In these rows the map form's Skip gives S_FALSE whenever it ends at the end, even for Skip(0),
  // while the vector form does so only when fewer than celt items were left. The two huge counts
  // guard the position arithmetic: 2 + 0xFFFFFFFF wraps to 1 in 32 bits, which would wrongly leave
  // items 2 and 3, and 1 + 0x7FFFFFFF overflows a signed LONG. Next at the end writes one null and
  // leaves the other slots alone, even for celt 2.
  const std::vector<EnumRow> rows = {
      {"Next(1, arr, null)", 3, 0, Call::Next, 1, false, false, S_OK, S_OK, kUntouched, {1}},
      {"Next(2, arr, null)", 3, 0, Call::Next, 2, false, false, E, E, kUntouched, {}},
      {"null array", 3, 0, Call::Next, 1, true, true, E, E, kUntouched, {}},
      {"celt 5 over 3 items", 3, 0, Call::Next, 5, true, false, F, F, 3, {1, 2, 3}},
      {"celt 0 writes nothing", 3, 0, Call::Next, 0, true, false, S_OK, S_OK, 0, {}},
      {"celt 0 on an empty one", 0, 0, Call::Next, 0, true, false, S_OK, S_OK, 0, {}},
      {"from the middle", 3, 1, Call::Next, 2, true, false, S_OK, S_OK, 2, {2, 3}},
      {"at the end: a null first element", 3, 3, Call::Next, 1, true, false, F, F, 0, {0}},
      {"empty", 0, 0, Call::Next, 2, true, false, F, F, 0, {0}},
      {"Skip past the end, then Next", 3, 0, Call::Skip, 5, false, false, F, F, kUntouched, {}},
      {"Skip exactly to the end", 3, 0, Call::Skip, 3, false, false, F, S_OK, kUntouched, {}},
      {"Skip(0xFFFFFFFF) from the 3rd", 3, 2, Call::Skip, 0xFFFFFFFFu, false, false, F, F, kUntouched, {}},
      {"Skip(0x7FFFFFFF) from the 2nd", 3, 1, Call::Skip, 0x7FFFFFFFu, false, false, F, F, kUntouched, {}},
      {"Skip(0) in the middle", 3, 1, Call::Skip, 0, false, false, S_OK, S_OK, kUntouched, {2, 3}},
      {"Skip(0) at the end", 3, 3, Call::Skip, 0, false, false, F, S_OK, kUntouched, {}},
      {"Skip within", 10, 2, Call::Skip, 3, false, false, S_OK, S_OK, kUntouched, Range(6, 10)},
      {"Reset", 3, 2, Call::Reset, 0, false, false, S_OK, S_OK, kUntouched, {1, 2, 3}},
      {"clone of 10 taken after the 4th", 10, 4, Call::Clone, 0, false, false, S_OK, S_OK, kUntouched, Range(5, 10)},
      {"clone of an exhausted one", 3, 3, Call::Clone, 0, false, false, S_OK, S_OK, kUntouched, {}},
      {"clone of an empty one", 0, 0, Call::Clone, 0, false, false, S_OK, S_OK, kUntouched, {}},
  };
  for (Form form : {Form::Map, Form::Vector}) {
    for (const EnumRow& row : rows) {
      SCOPED_TRACE(std::string(FormName(form)) + ": " + row.name);
      // Taken before the enumerator exists and compared after it and its clone are gone, so an
      // enumerator that stays alive shows up in the row that caused it.
      const int64_t liveBefore = QzControl::Live("api.objects");
      Objects objects(row.items);
      {
        CComPtr<IEnumUnknown> e = NewEnum(form, objects, row.items);
        ASSERT_TRUE(e);
        // SUCCEEDED rather than S_OK, because the map form answers S_FALSE when this Skip lands on
        // the end, as with position 3 of 3 items.
        if (row.position) {
          ASSERT_TRUE(SUCCEEDED(e->Skip(row.position)));
        }
        const HRESULT expected = form == Form::Map ? row.mapResult : row.vectorResult;
        switch (row.call) {
          case Call::Next: {
            // Its pointer fills the array before Next, so an untouched slot can be told from one
            // set to null. The slots borrow the pointer without taking a reference.
            FakeDispatch sentinel;
            IUnknown* array[8];
            for (IUnknown*& p : array) p = sentinel.Unknown();
            ULONG fetched = kUntouched;
            EXPECT_EQ(expected, e->Next(row.celt, row.nullArray ? nullptr : array, row.fetchedGiven ? &fetched : nullptr));
            EXPECT_EQ(row.fetched, fetched);
            // The written part ends at the first slot that still holds the sentinel. With celt 5
            // over 3 items, slots 0 to 2 give {1, 2, 3} and slot 3 stops the loop. Each object
            // pointer carries a reference that must be given back here, or the count after the
            // switch would be 2 instead of 1.
            std::vector<int> written;
            for (IUnknown* p : array) {
              if (p == sentinel.Unknown()) break;
              written.push_back(objects.NumberOf(p));
              if (p) p->Release();
            }
            EXPECT_EQ(row.returned, written);
            // Next must treat the array as pure output. Releasing the old content of a slot would
            // change this count.
            EXPECT_EQ(1u, sentinel.Refs());
            break;
          }
          case Call::Skip:
            EXPECT_EQ(expected, e->Skip(row.celt));
            // Skip does not report where it ended, so the items that remain show it: Skip(3) from
            // position 2 of 10 leaves 6 to 10.
            EXPECT_EQ(row.returned, Rest(e, objects));
            break;
          case Call::Reset:
            EXPECT_EQ(expected, e->Reset());
            EXPECT_EQ(row.returned, Rest(e, objects));
            break;
          case Call::Clone: {
            // Scoped to this case, so the clone's references are gone before the count after the
            // switch expects one per object again.
            CComPtr<IEnumUnknown> clone;
            EXPECT_EQ(expected, e->Clone(&clone));
            ASSERT_TRUE(clone);
            EXPECT_NE(e.p, clone.p);
            // Checked before the clone is walked: one reference held by the original and one by
            // the clone.
            EXPECT_EQ(std::vector<ULONG>(row.items, 2), objects.ExtraRefs()) << "one reference per enumerator";
            EXPECT_EQ(row.returned, Rest(clone, objects));
            // The clone begins at the original's position. After Reset it must also give the items
            // before that position, so a clone holding just the remaining items would fail here.
            EXPECT_EQ(S_OK, clone->Reset());
            EXPECT_EQ(Range(1, static_cast<int>(row.items)), Rest(clone, objects)) << "the clone has every item";
            break;
          }
        }
        EXPECT_EQ(std::vector<ULONG>(row.items, 1), objects.ExtraRefs()) << "the enumerator's own reference";
      }
      // The enumerator went out of scope with the inner block, so nothing but the test may hold
      // the objects now.
      EXPECT_EQ(std::vector<ULONG>(row.items, 0), objects.ExtraRefs());
      EXPECT_EQ(liveBefore, QzControl::Live("api.objects"));
    }
  }
}

// Skip(2) puts both enumerators before object 3. The clone then takes 3 and 4, the original still
// gives 3, 4, 5, and the clone has 5 left. A shared position would make the original give 5 alone.
TEST(DispatchEnumerators, CloneMovesOnItsOwn) {
  for (Form form : {Form::Map, Form::Vector}) {
    SCOPED_TRACE(FormName(form));
    Objects objects(5);
    CComPtr<IEnumUnknown> e = NewEnum(form, objects, 5);
    ASSERT_EQ(S_OK, e->Skip(2));
    CComPtr<IEnumUnknown> clone;
    EXPECT_EQ(E_INVALIDARG, e->Clone(nullptr));
    ASSERT_EQ(S_OK, e->Clone(&clone));
    IUnknown* two[2] = {};
    ULONG fetched = 0;
    ASSERT_EQ(S_OK, clone->Next(2, two, &fetched));
    EXPECT_EQ(3, objects.NumberOf(two[0]));
    EXPECT_EQ(4, objects.NumberOf(two[1]));
    // Next handed out these references and the caller must return them.
    two[0]->Release();
    two[1]->Release();
    EXPECT_EQ(std::vector<int>({3, 4, 5}), Rest(e, objects));
    EXPECT_EQ(std::vector<int>({5}), Rest(clone, objects));
  }
}

TEST(DispatchEnumerators, StartPositionIsClamped) {
  struct Row {
    size_t items;
    LONG start;
    std::vector<int> rest;
  };
  // With items, the start is limited to the range from 0 to count - 1, not to count: for 3 items,
  // -2 becomes 0, while 3 and 70 both become 2, so object 3 is still given. An enumerator with
  // items thus never starts at its end.
  const std::vector<Row> rows = {
      {3, -2, {1, 2, 3}}, {3, 1, {2, 3}}, {3, 3, {3}}, {3, 70, {3}}, {0, 5, {}}, {0, -1, {}},
  };
  for (Form form : {Form::Map, Form::Vector}) {
    for (const Row& row : rows) {
      SCOPED_TRACE(std::string(FormName(form)) + ", start " + std::to_string(row.start) + " of " +
                   std::to_string(row.items));
      Objects objects(row.items);
      CComPtr<IEnumUnknown> e = NewEnum(form, objects, row.items, row.start);
      ASSERT_TRUE(e);
      if (row.items == 0) {
        // An empty collection is at its end, whatever the start.
        EXPECT_EQ(form == Form::Map ? S_FALSE : S_OK, e->Skip(0));
      }
      EXPECT_EQ(row.rest, Rest(e, objects));
    }
  }
}

// An entry without object is a null element; a failing QueryInterface gives nothing and leaves the
// position at the failing entry.
TEST(DispatchEnumerators, NullEntriesAndFailingObjectsInNext) {
  for (Form form : {Form::Map, Form::Vector}) {
    SCOPED_TRACE(FormName(form));
    Objects objects(3);
    CComPtr<IEnumUnknown> e;
    if (form == Form::Map) {
      QzVariantEnumMap map = MapOf(objects, 3);
      map.emplace(CComBSTR(L"Item00"), nullptr);  // first in map order
      e = NewMapEnum(std::move(map));
    } else {
      std::vector<IUnknown*> items = VectorOf(objects, 3);
      // Puts the null entry first here too, so both forms hold null, 1, 2, 3 and share the checks
      // below.
      items.insert(items.begin(), nullptr);
      e = NewVectorEnum(items);
    }
    IUnknown* array[4] = {};
    ULONG fetched = kUntouched;
    // The null entry counts as a fetched element: fetched is 2 although one object was given, so
    // callers must test each pointer before using it.
    ASSERT_EQ(S_OK, e->Next(2, array, &fetched));
    EXPECT_EQ(2u, fetched);
    EXPECT_EQ(nullptr, array[0]);
    EXPECT_EQ(1, objects.NumberOf(array[1]));
    array[1]->Release();

    // The next call collects object 2 and then fails on object 3. Object 2's reference has to be
    // given back, which the ExtraRefs check below confirms with 1 for each object.
    objects[3].FailQueryInterface(E_UNEXPECTED);
    // Clears the pointers of the first call, one of which was already released, so they cannot be
    // mistaken for results of the second.
    for (IUnknown*& p : array) p = nullptr;
    fetched = kUntouched;
    EXPECT_EQ(E_UNEXPECTED, e->Next(2, array, &fetched));
    EXPECT_EQ(0u, fetched);
    EXPECT_EQ(nullptr, array[0]) << "what was collected is released, not handed out";
    EXPECT_EQ(nullptr, array[1]);
    EXPECT_EQ(std::vector<ULONG>({1, 1, 1}), objects.ExtraRefs());

    // Object 3 answers again. The walk gives 3 and not 2: the position moved past object 2
    // although the failed call did not hand it out.
    objects[3].FailQueryInterface(S_OK);
    EXPECT_EQ(std::vector<int>({3}), Rest(e, objects)) << "the failing entry comes next";
  }
}

// The Item table of the map form over {"General", "Graphics", "Unset" without object}.
TEST(ObjectsEnumeratorByVariant, ItemByNumberAndByName) {
  // The values serve both as numbers in Objects and as the expected NumberOf results. They also
  // match the places in the collection, since General sorts before Graphics.
  enum Expect { General = 1, Graphics = 2, NoObject = 3 };
  struct Row {
    const char* name;
    CComVariant index;
    HRESULT exactResult;
    int exactObject;  // 1 General, 2 Graphics, 0 none
    HRESULT looseResult;
    int looseObject;
  };
  // byRef points at this variant and copying a by-reference VARIANT copies just the pointer, so it
  // must live as long as the rows are in use.
  CComVariant two(2);
  VARIANT byRef;
  byRef.vt = VT_BYREF | VT_VARIANT;
  byRef.pvarVal = &two;
  FakeDispatch other;
  VARIANT object;
  object.vt = VT_DISPATCH;
  object.pdispVal = &other;  // borrowed: CComVariant below takes its own reference
  const HRESULT E = E_INVALIDARG;
  // S_FALSE means that the entry exists but has no object; E_INVALIDARG means that there is no
  // such entry. A string is looked up as a name and is never turned into a number, so "2" finds
  // nothing while the double 1.0 finds entry 1. 1e12 does not fit a 32-bit LONG, hence the
  // overflow result.
  const std::vector<Row> rows = {
      {"1", CComVariant(1), S_OK, General, S_OK, General},
      {"2", CComVariant(2), S_OK, Graphics, S_OK, Graphics},
      {"3: the entry without object", CComVariant(3), S_FALSE, 0, S_FALSE, 0},
      {"0", CComVariant(0), E, 0, E, 0},
      {"count + 1", CComVariant(4), E, 0, E, 0},
      {"-1", CComVariant(-1), E, 0, E, 0},
      {"\"general\"", CComVariant(L"general"), E, 0, S_OK, General},
      {"\"Graphics\"", CComVariant(L"Graphics"), S_OK, Graphics, S_OK, Graphics},
      {"\"GRAPHICS\"", CComVariant(L"GRAPHICS"), E, 0, S_OK, Graphics},
      {"\"Unset\"", CComVariant(L"Unset"), S_FALSE, 0, S_FALSE, 0},
      {"\"unset\"", CComVariant(L"unset"), E, 0, S_FALSE, 0},
      {"a missing name", CComVariant(L"Colors"), E, 0, E, 0},
      {"\"2\" is a name", CComVariant(L"2"), E, 0, E, 0},
      {"VT_BYREF|VT_VARIANT holding 2", CComVariant(byRef), S_OK, Graphics, S_OK, Graphics},
      {"VT_R8 1.0", CComVariant(1.0), S_OK, General, S_OK, General},
      {"VT_R8 1e12", CComVariant(1e12), DISP_E_OVERFLOW, 0, DISP_E_OVERFLOW, 0},
      {"VT_DISPATCH", CComVariant(object), DISP_E_TYPEMISMATCH, 0, DISP_E_TYPEMISMATCH, 0},
      {"VT_EMPTY", CComVariant(), DISP_E_TYPEMISMATCH, 0, DISP_E_TYPEMISMATCH, 0},
  };
  Objects objects(2);
  for (bool exact : {true, false}) {
    QzVariantEnumMap map;
    // Inserted out of order on purpose: number 1 must be General by map order, not Graphics by
    // order of insertion.
    map.emplace(CComBSTR(L"Graphics"), CComPtr<IDispatch>(&objects[Graphics]));
    map.emplace(CComBSTR(L"Unset"), nullptr);
    map.emplace(CComBSTR(L"General"), CComPtr<IDispatch>(&objects[General]));
    CComPtr<ObjectsEnumeratorByVariant> e = NewMapEnum<ObjectsEnumeratorByVariant>(std::move(map), exact);
    ASSERT_TRUE(e);
    for (const Row& row : rows) {
      SCOPED_TRACE(std::string(exact ? "exact names, " : "any case, ") + row.name);
      // Starts as a pointer that is not null and not in Objects. If get_Item failed without
      // clearing it, NumberOf would give -1 instead of the expected 0.
      IDispatch* out = reinterpret_cast<IDispatch*>(&other);
      EXPECT_EQ(exact ? row.exactResult : row.looseResult, e->get_Item(row.index, &out));
      EXPECT_EQ(exact ? row.exactObject : row.looseObject, objects.NumberOf(out));
      if (out) out->Release();
      // Checked after each row, so an index that costs or loses a reference is reported under its
      // own name.
      EXPECT_EQ(std::vector<ULONG>({1, 1}), objects.ExtraRefs());
    }
    EXPECT_EQ(E_INVALIDARG, e->get_Item(CComVariant(1), nullptr));
    LONG count = 0;
    EXPECT_EQ(S_OK, e->get_Count(&count));
    EXPECT_EQ(3, count);
    ObjectTypeEnum type{};
    EXPECT_EQ(S_OK, e->get_Type(&type));
    EXPECT_EQ(kObjectsEnumeratorByVariantObject, type);
    EXPECT_EQ(E_INVALIDARG, e->get_Count(nullptr));
    EXPECT_EQ(E_INVALIDARG, e->get_Type(nullptr));
  }
  EXPECT_EQ(std::vector<ULONG>({0, 0}), objects.ExtraRefs());
}

// Names that differ only in letter case are different keys; without exact names the first of
// them in map order answers.
TEST(ObjectsEnumeratorByVariant, AnyCaseLookupTakesTheFirstKeyInMapOrder) {
  Objects objects(2);
  for (bool exact : {true, false}) {
    QzVariantEnumMap map;
    map.emplace(CComBSTR(L"Graphics"), CComPtr<IDispatch>(&objects[1]));
    map.emplace(CComBSTR(L"graphics"), CComPtr<IDispatch>(&objects[2]));
    ASSERT_EQ(2u, map.size());
    // Which spelling sorts first is up to the map's comparison, so the test asks the map instead
    // of assuming an order. This has to be read before the map is moved away below.
    const bool lowerFirst = objects.NumberOf(map.begin()->second) == 2;
    CComPtr<ObjectsEnumeratorByVariant> e = NewMapEnum<ObjectsEnumeratorByVariant>(std::move(map), exact);
    for (const wchar_t* name : {L"Graphics", L"graphics", L"GRAPHICS"}) {
      SCOPED_TRACE(::testing::Message() << (exact ? "exact: " : "any case: ") << name);
      CComPtr<IDispatch> found;
      const HRESULT hr = e->get_Item(CComVariant(name), &found);
      int expected;
      if (exact) {
        // GRAPHICS is the one spelling with a capital R and matches neither key exactly; the first
        // letter tells the other two apart.
        expected = name[1] == L'R' ? 0 : (name[0] == L'G' ? 1 : 2);
      } else {
        // The same object is expected for the three spellings, even for one that equals the other
        // key exactly: with the lower-case key first, "Graphics" also gives object 2.
        expected = lowerFirst ? 2 : 1;
      }
      EXPECT_EQ(expected ? S_OK : E_INVALIDARG, hr);
      EXPECT_EQ(expected, objects.NumberOf(found));
    }
  }
}

TEST(ObjectsEnumeratorByVariant, CreatorTakesTheMapOver) {
  Objects objects(2);
  QzVariantEnumMap map = MapOf(objects, 2);
  // Set to something other than null, so the check below shows that a failed creation clears the
  // out pointer.
  void* out = &objects;
  EXPECT_EQ(E_INVALIDARG, CreateObjectsEnumeratorByVariant(map, IID_IDispatch, nullptr, true));
  EXPECT_EQ(2u, map.size()) << "a refused call takes nothing";

  const int64_t liveBefore = QzControl::Live("api.objects");
  // The collection does not offer IEnumVARIANT itself; get__NewEnum returns a separate object for
  // that. Unlike a call with a null out pointer, this failure comes after the map was taken, so
  // the caller's map is empty and its references are gone.
  EXPECT_EQ(E_NOINTERFACE, CreateObjectsEnumeratorByVariant(map, IID_IEnumVARIANT, &out, true));
  EXPECT_EQ(nullptr, out);
  EXPECT_TRUE(map.empty());
  EXPECT_EQ(std::vector<ULONG>({0, 0}), objects.ExtraRefs()) << "the failed enumerator released its objects";
  EXPECT_EQ(liveBefore, QzControl::Live("api.objects"));

  // The failed call emptied the map, so it is filled again for the successful one.
  map = MapOf(objects, 2);
  CComPtr<ObjectsEnumeratorByVariant> e;
  ASSERT_EQ(S_OK, CreateObjectsEnumeratorByVariant(map, IID_ObjectsEnumeratorByVariant, reinterpret_cast<void**>(&e), true));
  EXPECT_TRUE(map.empty());
  EXPECT_EQ(std::vector<ULONG>({1, 1}), objects.ExtraRefs()) << "moved, not copied";

  // One object, three faces.
  CComPtr<IEnumUnknown> enumerator;
  CComPtr<IDispatch> dispatch;
  ASSERT_EQ(S_OK, e->QueryInterface(IID_IEnumUnknown, reinterpret_cast<void**>(&enumerator)));
  ASSERT_EQ(S_OK, enumerator->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch)));
  EXPECT_EQ(static_cast<IDispatch*>(e.p), dispatch.p);
  // COM identity: a query for IUnknown must give the same pointer whichever interface of the
  // object is asked.
  CComPtr<IUnknown> id1, id2;
  ASSERT_EQ(S_OK, e->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&id1)));
  ASSERT_EQ(S_OK, enumerator->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&id2)));
  EXPECT_EQ(id1.p, id2.p);
}

// The vector form's Item: a 1-based number; the test interface passes it as a VARIANT.
TEST(CQzNewEnumT, ItemByNumber) {
  Objects objects(2);
  QzTest::FakeUnknown plain;
  std::vector<IUnknown*> items = VectorOf(objects, 2);
  // Item 3 is null and item 4 is an object without IQzTestItem, so an empty entry (S_FALSE) and an
  // unsuitable one (E_NOINTERFACE) can be told apart.
  items.push_back(nullptr);
  items.push_back(plain.Unknown());
  CComPtr<IQzTestCollection> e = NewVectorEnum<IQzTestCollection>(items);
  ASSERT_TRUE(e);
  struct Row {
    const char* name;
    CComVariant index;
    HRESULT result;
    int object;
  };
  // The double 2.0 is accepted as number 2, but the string "1" is refused rather than converted,
  // because this form has no names to look up.
  const std::vector<Row> rows = {
      {"1", CComVariant(1), S_OK, 1},
      {"2", CComVariant(2.0), S_OK, 2},
      {"a null item", CComVariant(3), S_FALSE, 0},
      {"an item without the item interface", CComVariant(4), E_NOINTERFACE, 0},
      {"0", CComVariant(0), E_INVALIDARG, 0},
      {"count + 1", CComVariant(5), E_INVALIDARG, 0},
      {"a name", CComVariant(L"1"), E_INVALIDARG, 0},
      {"VT_EMPTY", CComVariant(), DISP_E_TYPEMISMATCH, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    IQzTestItem* out = nullptr;
    EXPECT_EQ(row.result, e->get_Item(row.index, &out));
    EXPECT_EQ(row.object, objects.NumberOf(out));
    if (out) out->Release();
  }
  EXPECT_EQ(E_INVALIDARG, e->get_Item(CComVariant(1), nullptr));
  LONG count = 0;
  EXPECT_EQ(S_OK, e->get_Count(&count));
  EXPECT_EQ(4, count);
  ObjectTypeEnum type{};
  // get_Type is called on the class, so the interface pointer is cast down; this holds because
  // NewVectorEnum created exactly this class.
  EXPECT_EQ(S_OK, static_cast<CQzTestEnum*>(e.p)->get_Type(&type));
  EXPECT_EQ(kTestEnumType, static_cast<LONG>(type));
  EXPECT_EQ(std::vector<ULONG>({1, 1}), objects.ExtraRefs());
  // One reference is the test's and one the enumerator's. The failed query for item 4 must not
  // have left another.
  EXPECT_EQ(2u, plain.Refs());
  e.Release();
  EXPECT_EQ(std::vector<ULONG>({0, 0}), objects.ExtraRefs());
  EXPECT_EQ(1u, plain.Refs());
}

// _NewEnum: a snapshot, one reference per object while it lives.
struct Walked {
  // The variant type is kept beside the object because a null entry comes as VT_DISPATCH from the
  // map form and as VT_UNKNOWN from the vector form.
  VARTYPE vt;
  int object;
};

std::vector<Walked> WalkNewEnum(IUnknown* newEnum, const Objects& objects, const IUnknown* plain) {
  std::vector<Walked> walked;
  CComPtr<IEnumVARIANT> e;
  EXPECT_EQ(S_OK, newEnum->QueryInterface(IID_IEnumVARIANT, reinterpret_cast<void**>(&e)));
  if (!e) return walked;
  VARIANT v;
  ULONG fetched = 0;
  while (e->Next(1, &v, &fetched) == S_OK) {
    IUnknown* p = v.vt == VT_DISPATCH ? v.pdispVal : (v.vt == VT_UNKNOWN ? v.punkVal : nullptr);
    // The object without IDispatch gets 99, a number that no object in these tests has; a null
    // pointer gives 0 and an unknown one -1.
    walked.push_back({v.vt, p && p == plain ? 99 : objects.NumberOf(p)});
    // Returns the reference that came with the element; otherwise the final counts of the calling
    // test would stay too high.
    VariantClear(&v);
  }
  return walked;
}

// Comparing two vectors with EXPECT_EQ needs this operator, and it is found because it shares a
// namespace with Walked.
bool operator==(const Walked& a, const Walked& b) { return a.vt == b.vt && a.object == b.object; }

TEST(DispatchEnumerators, NewEnumGivesDispatchWhereItCan) {
  Objects objects(2);
  QzTest::FakeUnknown plain;
  {
    QzVariantEnumMap map = MapOf(objects, 2);
    map.emplace(CComBSTR(L"Item00"), nullptr);
    CComPtr<ObjectsEnumeratorByVariant> e = NewMapEnum<ObjectsEnumeratorByVariant>(std::move(map));
    CComPtr<IUnknown> snapshot;
    EXPECT_EQ(E_INVALIDARG, e->get__NewEnum(nullptr));
    ASSERT_EQ(S_OK, e->get__NewEnum(&snapshot));
    // One reference from the collection and one from the snapshot. After the collection is
    // released, the snapshot's own must remain.
    EXPECT_EQ(std::vector<ULONG>({2, 2}), objects.ExtraRefs());
    e.Release();
    EXPECT_EQ(std::vector<ULONG>({1, 1}), objects.ExtraRefs()) << "the snapshot outlives the collection";
    EXPECT_EQ((std::vector<Walked>{{VT_DISPATCH, 0}, {VT_DISPATCH, 1}, {VT_DISPATCH, 2}}),
              WalkNewEnum(snapshot, objects, plain.Unknown()));
  }
  {
    std::vector<IUnknown*> items = VectorOf(objects, 2);
    // The order becomes 1, plain, 2, null, so the expected walk shows that an object without
    // IDispatch is passed on as VT_UNKNOWN in its place and not dropped.
    items.insert(items.begin() + 1, plain.Unknown());
    items.push_back(nullptr);
    CComPtr<IQzTestCollection> e = NewVectorEnum<IQzTestCollection>(items);
    CComPtr<IUnknown> snapshot;
    ASSERT_EQ(S_OK, e->get__NewEnum(&snapshot));
    e.Release();
    EXPECT_EQ(std::vector<ULONG>({1, 1}), objects.ExtraRefs());
    EXPECT_EQ(2u, plain.Refs());
    EXPECT_EQ((std::vector<Walked>{{VT_DISPATCH, 1}, {VT_UNKNOWN, 99}, {VT_DISPATCH, 2}, {VT_UNKNOWN, 0}}),
              WalkNewEnum(snapshot, objects, plain.Unknown()));
  }
  EXPECT_EQ(std::vector<ULONG>({0, 0}), objects.ExtraRefs());
  EXPECT_EQ(1u, plain.Refs());
}

// What a script engine does with Application.Preferences: names looked up in any letter case,
// For Each through DISPID_NEWENUM, and the default member with a number or a name.
class LateBound : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each object gets its own default value, so a test can recognise it through IDispatch alone,
    // without comparing pointers.
    objects_[1].SetValue(CComVariant(L"general preferences"));
    objects_[2].SetValue(CComVariant(L"graphics preferences"));
    QzVariantEnumMap map;
    map.emplace(CComBSTR(L"Graphics"), CComPtr<IDispatch>(&objects_[2]));
    map.emplace(CComBSTR(L"General"), CComPtr<IDispatch>(&objects_[1]));
    // The tests get nothing but IDispatch, as a script does. Exact names are on, so member names
    // match in any letter case while the entry name "general" is refused.
    ASSERT_EQ(S_OK, CreateObjectsEnumeratorByVariant(map, IID_IDispatch, reinterpret_cast<void**>(&coll_), true));
  }
  void TearDown() override {
    // Released here so that the counts can be checked while objects_ still exists. Variants local
    // to a test body are already destroyed by this point.
    coll_.Release();
    EXPECT_EQ(std::vector<ULONG>({0, 0}), objects_.ExtraRefs());
  }

  DISPID IdOf(IDispatch* d, const wchar_t* name) {
    DISPID id = DISPID_UNKNOWN;
    LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
    EXPECT_EQ(S_OK, d->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id)) << name;
    return id;
  }
  // A call or read as a script makes it: arguments in reverse order.
  HRESULT Call(IDispatch* d, DISPID id, std::vector<VARIANT> args, VARIANT* result, EXCEPINFO* excep = nullptr) {
    // The elements of args are plain copies that own nothing. A string passed as a CComVariant
    // temporary stays valid because the temporary lives until the caller's whole expression ends.
    DISPPARAMS params{args.empty() ? nullptr : args.data(), nullptr, static_cast<UINT>(args.size()), 0};
    // Sets the result to empty without freeing earlier content, so callers must pass a variant
    // that holds nothing.
    VariantInit(result);
    UINT argErr = 0;
    // Both flags are set because coll.Item(i) reads the same in a script whether Item is a method
    // or a property with an argument.
    return d->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD | DISPATCH_PROPERTYGET, &params, result,
                     excep, &argErr);
  }
  // The default member of an item, as Print item would read it.
  std::wstring ValueOf(IDispatch* item) {
    CComVariant value;
    EXPECT_EQ(S_OK, Call(item, DISPID_VALUE, {}, &value));
    // Any other type gives "?", which matches no expected text, instead of reading the union as a
    // string.
    return value.vt == VT_BSTR ? std::wstring(value.bstrVal) : L"?";
  }

  // Declared before coll_ and so destroyed after it: the collection must not outlive the objects
  // it refers to.
  Objects objects_{2};
  CComPtr<IDispatch> coll_;
};

TEST_F(LateBound, ForEachWalksEveryObject) {
  CComVariant newEnum;
  ASSERT_EQ(S_OK, Call(coll_, DISPID_NEWENUM, {}, &newEnum));
  ASSERT_TRUE(newEnum.vt == VT_UNKNOWN || newEnum.vt == VT_DISPATCH);
  CComPtr<IEnumVARIANT> e;
  // Works for both accepted types, since punkVal and pdispVal share storage and IDispatch derives
  // from IUnknown.
  ASSERT_EQ(S_OK, newEnum.punkVal->QueryInterface(IID_IEnumVARIANT, reinterpret_cast<void**>(&e)));
  std::vector<std::wstring> seen;
  VARIANT item;
  ULONG fetched = 0;
  while (e->Next(1, &item, &fetched) == S_OK) {
    EXPECT_EQ(1u, fetched);
    ASSERT_EQ(VT_DISPATCH, item.vt);
    seen.push_back(ValueOf(item.pdispVal));
    VariantClear(&item);
  }
  EXPECT_EQ(0u, fetched);
  // General comes first although SetUp inserted Graphics first, because the walk follows map
  // order.
  EXPECT_EQ((std::vector<std::wstring>{L"general preferences", L"graphics preferences"}), seen);
}

TEST_F(LateBound, DefaultMemberByNameAndNumber) {
  // Item has the default member's id, so coll("Graphics") and coll.Item("Graphics") end in the
  // same call.
  EXPECT_EQ(DISPID_VALUE, IdOf(coll_, L"item"));
  EXPECT_EQ(IdOf(coll_, L"Count"), IdOf(coll_, L"COUNT"));
  EXPECT_EQ(IdOf(coll_, L"type"), IdOf(coll_, L"Type"));
  EXPECT_EQ(DISPID_NEWENUM, IdOf(coll_, L"_newenum"));

  CComVariant graphics;
  ASSERT_EQ(S_OK, Call(coll_, DISPID_VALUE, {CComVariant(L"Graphics")}, &graphics));  // coll("Graphics")
  ASSERT_EQ(VT_DISPATCH, graphics.vt);
  EXPECT_EQ(L"graphics preferences", ValueOf(graphics.pdispVal));

  CComVariant two(2);
  VARIANT variable;
  // Stands for a script variable passed by reference, such as a loop counter; Item must look
  // through the reference to find the 2.
  variable.vt = VT_BYREF | VT_VARIANT;
  variable.pvarVal = &two;
  CComVariant second;
  ASSERT_EQ(S_OK, Call(coll_, IdOf(coll_, L"ITEM"), {variable}, &second));  // coll.Item(i)
  ASSERT_EQ(VT_DISPATCH, second.vt);
  // Number 2 and the name "Graphics" must lead to the same object, as Graphics is second in map
  // order.
  EXPECT_EQ(graphics.pdispVal, second.pdispVal);

  CComVariant count, type;
  ASSERT_EQ(S_OK, Call(coll_, IdOf(coll_, L"count"), {}, &count));
  ASSERT_EQ(S_OK, Call(coll_, IdOf(coll_, L"TYPE"), {}, &type));
  // Converted first so that lVal can be read whichever integer type Invoke returned.
  ASSERT_EQ(S_OK, count.ChangeType(VT_I4));
  ASSERT_EQ(S_OK, type.ChangeType(VT_I4));
  EXPECT_EQ(2, count.lVal);
  EXPECT_EQ(0x7F000013, type.lVal);

  // coll("general") with exact names: the script sees the error.
  CComVariant none;
  EXCEPINFO excep{};
  // With an EXCEPINFO given, Invoke returns DISP_E_EXCEPTION and puts the real error into scode.
  // The call without one further down returns E_INVALIDARG directly.
  EXPECT_EQ(DISP_E_EXCEPTION, Call(coll_, DISPID_VALUE, {CComVariant(L"general")}, &none, &excep));
  EXPECT_EQ(E_INVALIDARG, excep.scode);
  // The caller owns the strings in EXCEPINFO; SysFreeString accepts null for those that were not
  // set.
  SysFreeString(excep.bstrSource);
  SysFreeString(excep.bstrDescription);
  SysFreeString(excep.bstrHelpFile);
  // 3 is one more than the count. Reusing none relies on the failed call before having left it
  // empty, because Call does not clear it.
  EXPECT_EQ(E_INVALIDARG, Call(coll_, DISPID_VALUE, {CComVariant(3)}, &none));
}

TEST(ObjectsEnumeratorByVariantLateBound, EmptyCollectionEnumeratesNothing) {
  QzVariantEnumMap map;
  CComPtr<IDispatch> coll;
  // An empty map is a valid collection: creation succeeds and _NewEnum still returns an
  // enumerator, so For Each runs zero times instead of raising an error.
  ASSERT_EQ(S_OK, CreateObjectsEnumeratorByVariant(map, IID_IDispatch, reinterpret_cast<void**>(&coll), false));
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  CComVariant newEnum;
  ASSERT_EQ(S_OK, coll->Invoke(DISPID_NEWENUM, IID_NULL, 0, DISPATCH_METHOD | DISPATCH_PROPERTYGET, &none, &newEnum,
                               nullptr, nullptr));
  ASSERT_EQ(VT_UNKNOWN, newEnum.vt);
  CComPtr<IEnumVARIANT> e;
  ASSERT_EQ(S_OK, newEnum.punkVal->QueryInterface(IID_IEnumVARIANT, reinterpret_cast<void**>(&e)));
  VARIANT item;
  // Gives the variant a defined type before the call, so the last check can tell that Next left it
  // empty.
  VariantInit(&item);
  ULONG fetched = kUntouched;
  EXPECT_EQ(S_FALSE, e->Next(1, &item, &fetched));
  EXPECT_EQ(0u, fetched);
  EXPECT_EQ(VT_EMPTY, item.vt);
}

}  // namespace

// The two registries, the manager's collections by client id and a collection's definitions by
// internal name: adding, Item by name or position with its conversions, the UTF-16 order of Item
// and _NewEnum, and names taken up to their first NUL. Each table runs over both registries.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "definitions_fixture.h"

namespace {

using namespace QzDefsTest;

// One registry seen the same way whichever it is.
struct Registry {
  const char* label;
  // The created object is held by a smart pointer inside the lambda and released on return, so a
  // test gets only the HRESULT and must find the entry again through the registry.
  std::function<HRESULT(BSTR name)> add;
  // Item; on success the found entry's name.
  std::function<HRESULT(const VARIANT& index, std::wstring* name)> item;
  std::function<LONG()> count;
  std::function<HRESULT(IUnknown** enumerator)> newEnum;
  // The name of an entry as the enumerator hands it out.
  std::function<std::wstring(IDispatch* entry)> nameOf;
};

// SetUp's one client plays two parts: it supplies the definition collection under test, and it is
// itself an entry of the manager. So the collection starts with 0 entries and the manager with 1,
// which is why tests count relative to a start value or add registry.client to what they expect of
// the manager.
class Registries : public DefinitionsTest {
 protected:
  void SetUp() override {
    DefinitionsTest::SetUp();
    m_definitions = AddClient(L"registry.client");
  }
  void TearDown() override {
    // Released before the base class takes down its part, so this reference does not outlive the
    // environment it came from.
    m_definitions.Release();
    DefinitionsTest::TearDown();
  }

  // Index 0 is the manager and index 1 the collection; PositionsFollowDeletesAndAdds relies on
  // that order. The lambdas capture raw pointers without a reference of their own, so a Registry
  // may be used only while the fixture still holds m_manager and m_definitions.
  std::vector<Registry> Both() {
    ChangeManager* manager = m_manager;
    ChangeDefinitions* definitions = m_definitions;
    Registry clients{
        "manager",
        [manager](BSTR name) {
          CComPtr<ChangeDefinitions> added;
          return manager->Add(name, &added);
        },
        [manager](const VARIANT& index, std::wstring* name) {
          CComPtr<ChangeDefinitions> found;
          HRESULT hr = manager->get_Item(index, &found);
          // The name is written only when the lookup succeeds, so a failed one leaves the caller's
          // text as it was. A failure of the property getter replaces the result and is reported
          // as the result of Item.
          if (SUCCEEDED(hr)) {
            CComBSTR id;
            hr = found->get_ClientId(&id);
            *name = Text(id);
          }
          return hr;
        },
        [manager]() {
          // Starting from -1 keeps a getter that writes nothing from looking like an empty
          // registry.
          LONG count = -1;
          EXPECT_EQ(S_OK, manager->get_Count(&count));
          return count;
        },
        [manager](IUnknown** out) { return manager->get__NewEnum(out); },
        [](IDispatch* entry) {
          CComBSTR id;
          EXPECT_EQ(S_OK, CComQIPtr<ChangeDefinitions>(entry)->get_ClientId(&id));
          return Text(id);
        }};
    Registry commands{
        "collection",
        [definitions](BSTR name) {
          CComPtr<ChangeDefinitionObject> added;
          // One display name serves every entry: Add refuses a null one, but the lookups here go
          // by internal name only.
          CComBSTR display(L"Shown");
          return definitions->Add(name, display, &added);
        },
        [definitions](const VARIANT& index, std::wstring* name) {
          CComPtr<ChangeDefinitionObject> found;
          HRESULT hr = definitions->get_Item(index, &found);
          if (SUCCEEDED(hr)) {
            CComBSTR internalName;
            hr = found->get_InternalName(&internalName);
            *name = Text(internalName);
          }
          return hr;
        },
        [definitions]() {
          LONG count = -1;
          EXPECT_EQ(S_OK, definitions->get_Count(&count));
          return count;
        },
        [definitions](IUnknown** out) { return definitions->get__NewEnum(out); },
        [](IDispatch* entry) {
          CComBSTR name;
          EXPECT_EQ(S_OK, CComQIPtr<ChangeDefinitionObject>(entry)->get_InternalName(&name));
          return Text(name);
        }};
    return {clients, commands};
  }

  CComPtr<ChangeDefinitions> m_definitions;
};

// Registered in this order; UTF-16 code units sort them as kSorted. A plain comparison of 32-bit
// wchar_t would put U+FF01 before U+1F600.
const wchar_t* const kAdded[] = {L"beta", L"\U0001F600 grin", L"alpha", L"\uFF01 bang", L"Alpha", L""};
// In UTF-16, U+1F600 is the pair D83D DE00, and D83D is below FF01, so the grin entry comes before
// the bang entry. Likewise "Alpha" (0x41) comes before "alpha" (0x61), and the empty name before
// everything.
const wchar_t* const kSorted[] = {L"", L"Alpha", L"alpha", L"beta", L"\U0001F600 grin", L"\uFF01 bang"};

// Each Add must succeed, so call this once per registry and before any of these names has been
// added to it.
void AddAll(const Registry& registry) {
  for (const wchar_t* name : kAdded) {
    SCOPED_TRACE(std::string(registry.label));
    CComBSTR b(name);
    // Add refuses a null BSTR, so the empty name has to arrive as an allocated string of length
    // zero, even if the wrapper keeps an empty text as null.
    if (!b) b.Attach(SysAllocString(L""));  // the empty name as a real empty BSTR
    EXPECT_EQ(S_OK, registry.add(b));
  }
}

}  // namespace

TEST_F(Registries, AddRefusesARepeatedNameButTakesOtherLetterCase) {
  for (const Registry& r : Both()) {
    SCOPED_TRACE(r.label);
    // The start value differs, 1 for the manager and 0 for the collection, so the totals below are
    // relative: 3 and 2 after the two accepted names.
    const LONG before = r.count();
    CComBSTR name(L"Tool"), same(L"Tool"), lower(L"tool");
    EXPECT_EQ(S_OK, r.add(name));
    // A separate BSTR with equal text shows that names are compared by content and not by pointer.
    EXPECT_EQ(E_INVALIDARG, r.add(same));
    EXPECT_EQ(S_OK, r.add(lower));
    EXPECT_EQ(before + 2, r.count());
    EXPECT_EQ(E_INVALIDARG, r.add(nullptr));
    EXPECT_EQ(before + 2, r.count());
  }
}

TEST_F(Registries, NullArgumentsOfAddAreRefusedBeforeAnythingChanges) {
  CComBSTR name(L"n"), display(L"d");
  // The value is only a non-null marker and is never dereferenced; it makes the clearing visible.
  // A raw pointer is used because a smart pointer would try to release it.
  ChangeDefinitionObject* definition = reinterpret_cast<ChangeDefinitionObject*>(0x10);
  EXPECT_EQ(E_INVALIDARG, m_definitions->Add(nullptr, display, &definition));
  EXPECT_EQ(nullptr, definition) << "the out pointer is cleared first";
  EXPECT_EQ(E_INVALIDARG, m_definitions->Add(name, nullptr, &definition));
  EXPECT_EQ(E_INVALIDARG, m_definitions->Add(name, display, nullptr));
  EXPECT_EQ(E_INVALIDARG, m_manager->Add(name, nullptr));
  LONG count = -1;
  ASSERT_EQ(S_OK, m_definitions->get_Count(&count));
  EXPECT_EQ(0, count);
  ASSERT_EQ(S_OK, m_manager->get_Count(&count));
  // The one entry is the client from SetUp; neither registry kept anything from the four refused
  // calls.
  EXPECT_EQ(1, count);
}

TEST_F(Registries, ItemTakesANameOrAPositionAndHandsConversionFailuresOn) {
  // Both fakes live on the stack and are declared ahead of the loop, so they outlive the variants
  // that hold references to them in each pass.
  QzTest::FakeDispatch noDefault;  // its default property fails as a member that is not there
  noDefault.FailInvoke(DISP_E_MEMBERNOTFOUND);
  QzTest::FakeDispatch three;
  three.SetValue(CComVariant(static_cast<LONG>(3)));

  for (const Registry& r : Both()) {
    SCOPED_TRACE(r.label);
    // The collection of the fixture is the manager's first entry: the manager gets one more.
    const bool manager = std::string(r.label) == "manager";
    AddAll(r);
    // The manager also lists registry.client, which falls after "beta" ('r' is above 'b') and
    // before the surrogate D83D. That makes seven entries against the collection's six.
    const std::vector<std::wstring> sorted = manager
        ? std::vector<std::wstring>{L"", L"Alpha", L"alpha", L"beta", L"registry.client", L"\U0001F600 grin",
                                    L"\uFF01 bang"}
        : std::vector<std::wstring>(std::begin(kSorted), std::end(kSorted));
    // Fatal on a mismatch, since the position rows below take their expected names from this list.
    ASSERT_EQ(static_cast<LONG>(sorted.size()), r.count());

    CComBSTR byRefName(L"alpha");
    SAFEARRAY* names = SafeArrayCreateVector(VT_BSTR, 0, 1);
    CComVariant array;
    // The variant takes over the array and destroys it at the end of the pass, so names needs no
    // separate destroy call.
    array.vt = VT_ARRAY | VT_BSTR;
    array.parray = names;

    struct Case {
      const char* what;
      CComVariant index;
      HRESULT expected;
      std::wstring name;
    };
    CComVariant byRef;
    byRef.vt = VT_BYREF | VT_BSTR;
    // The variant only points at the string pointer inside byRefName. That object keeps ownership
    // and must stay alive as long as any copy of the variant is used.
    byRef.pbstrVal = &byRefName.m_str;
    CComVariant nullObject;
    nullObject.vt = VT_DISPATCH;
    nullObject.pdispVal = nullptr;
    CComVariant objectWithoutDefault(static_cast<IDispatch*>(&noDefault));
    CComVariant conversion;
    // The expected code comes from the same conversion run here rather than from a constant, so
    // the row checks that Item passes the failure on unchanged. The assertion after it makes sure
    // the conversion really fails.
    const HRESULT noDefaultResult = VariantChangeType(&conversion, &objectWithoutDefault, 0, VT_I4);
    ASSERT_TRUE(FAILED(noDefaultResult));
    const HRESULT arrayResult = VariantChangeType(&conversion, &array, 0, VT_I4);
    ASSERT_TRUE(FAILED(arrayResult));

    const LONG last = static_cast<LONG>(sorted.size());
    // A string index is always a name, so L"2" fails although position 2 exists. Other types are
    // converted to a position counted from 1: 2.0 becomes 2 and gives sorted[1], "Alpha", while
    // the object whose value is 3 gives sorted[2], "alpha".
    const Case cases[] = {
        {"a name", CComVariant(L"beta"), S_OK, L"beta"},
        {"a name in other letter case", CComVariant(L"BETA"), E_INVALIDARG, L""},
        {"the empty name, though an entry has it", CComVariant(L""), E_INVALIDARG, L""},
        {"a name not there", CComVariant(L"gamma"), E_INVALIDARG, L""},
        {"a name that reads as a number", CComVariant(L"2"), E_INVALIDARG, L""},
        {"a name by reference", byRef, S_OK, L"alpha"},
        {"position 1: the empty name sorts first", CComVariant(static_cast<LONG>(1)), S_OK, L""},
        {"the last position", CComVariant(last), S_OK, sorted.back()},
        {"position 0", CComVariant(static_cast<LONG>(0)), E_INVALIDARG, L""},
        {"count + 1", CComVariant(last + 1), E_INVALIDARG, L""},
        {"a negative short", CComVariant(static_cast<short>(-1)), E_INVALIDARG, L""},
        {"VT_R8 2.0", CComVariant(2.0), S_OK, sorted[1]},
        {"an object whose default property is 3", CComVariant(static_cast<IDispatch*>(&three)), S_OK, sorted[2]},
        {"a null object", nullObject, DISP_E_TYPEMISMATCH, L""},
        {"an object without a default property", objectWithoutDefault, noDefaultResult, L""},
        {"an array of names", array, arrayResult, L""},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      // The placeholder matches no expected name, not even the empty one, so a lookup that
      // succeeds without writing a name is caught.
      std::wstring found = L"(none)";
      EXPECT_EQ(c.expected, r.item(c.index, &found));
      if (SUCCEEDED(c.expected)) {
        EXPECT_EQ(c.name, found);
      }
    }
  }
}

TEST_F(Registries, ItemPositionsAndNewEnumFollowUtf16CodeUnits) {
  for (const Registry& r : Both()) {
    SCOPED_TRACE(r.label);
    AddAll(r);
    std::vector<std::wstring> byPosition;
    // Positions run from 1 to the count inclusive.
    for (LONG i = 1; i <= r.count(); ++i) {
      std::wstring name;
      ASSERT_EQ(S_OK, r.item(CComVariant(i), &name));
      byPosition.push_back(name);
    }
    CComPtr<IUnknown> unknown;
    ASSERT_EQ(S_OK, r.newEnum(&unknown));
    CComQIPtr<IEnumVARIANT> each(unknown);
    ASSERT_TRUE(each);
    std::vector<std::wstring> enumerated;
    CComVariant entry;
    ULONG fetched = 0;
    while (each->Next(1, &entry, &fetched) == S_OK) {
      ASSERT_EQ(VT_DISPATCH, entry.vt);
      enumerated.push_back(r.nameOf(entry.pdispVal));
      // Next writes over the variant without freeing what it holds, so each entry's reference must
      // be given up before the next call.
      entry.Clear();
    }
    // This compares the two ways of walking with each other; the check against the fixed list
    // below would otherwise not cover the enumerator.
    EXPECT_EQ(byPosition, enumerated);
    std::vector<std::wstring> expected(std::begin(kSorted), std::end(kSorted));
    // Offset 4 is the place after "", "Alpha", "alpha" and "beta".
    if (std::string(r.label) == "manager") expected.insert(expected.begin() + 4, L"registry.client");
    EXPECT_EQ(expected, byPosition);
  }
}

TEST_F(Registries, NamesEndAtTheirFirstNul) {
  for (const Registry& r : Both()) {
    SCOPED_TRACE(r.label);
    // The length must be given, because a view made from the bare literal would stop at the NUL: 3
    // letters, the NUL and 4 more make 8.
    CComBSTR cut = Counted(std::wstring_view(L"cut\0tail", 8));
    ASSERT_EQ(S_OK, r.add(cut));
    std::wstring name;
    ASSERT_EQ(S_OK, r.item(CComVariant(L"cut"), &name));
    EXPECT_EQ(L"cut", name);
    CComBSTR again = Counted(std::wstring_view(L"cut\0other", 9));
    EXPECT_EQ(E_INVALIDARG, r.add(again)) << "the same name up to the NUL";
    CComVariant lookup;
    lookup.vt = VT_BSTR;
    // Detach hands the string to the variant, which frees it; without that both owners would free
    // it. The variant is filled by hand because building it from a literal would lose everything
    // after the NUL.
    lookup.bstrVal = Counted(std::wstring_view(L"cut\0x", 5)).Detach();
    EXPECT_EQ(S_OK, r.item(lookup, &name));
  }
}

TEST_F(Registries, TheSameInternalNameUnderTwoClientsIsTwoDefinitions) {
  CComPtr<ChangeDefinitions> other = AddClient(L"other.client");
  CComPtr<ChangeDefinitionObject> mine = AddDefinition(m_definitions, L"Shared", L"Mine");
  CComPtr<ChangeDefinitionObject> theirs = AddDefinition(other, L"Shared", L"Theirs");
  // IsEqualObject compares COM identity, so this shows two separate objects and not just two
  // pointers.
  EXPECT_FALSE(mine.IsEqualObject(theirs));
  ASSERT_EQ(S_OK, mine->put_CommandType(kQueryOnlyCmdType));
  LONG type = 0;
  ASSERT_EQ(S_OK, theirs->get_CommandType(&type));
  // The change made through mine must not show here: the other definition keeps the type it had
  // after being added.
  EXPECT_EQ(kShapeEditCmdType, type);
  ASSERT_EQ(S_OK, mine->Delete());
  CComPtr<ChangeDefinitionObject> found;
  // Deleting one client's definition leaves the other client's entry of that name in place, and it
  // is still the same object.
  EXPECT_EQ(S_OK, other->get_Item(CComVariant(L"Shared"), &found));
  EXPECT_TRUE(found.IsEqualObject(theirs));
}

TEST_F(Registries, AnEmptyClientIdIsANullBstrAndReachableByPositionOnly) {
  CComPtr<ChangeDefinitions> unnamed;
  CComBSTR empty;
  empty.Attach(SysAllocString(L""));
  ASSERT_EQ(S_OK, m_manager->Add(empty, &unnamed));
  // The non-null marker proves that the getter itself writes the null.
  BSTR id = reinterpret_cast<BSTR>(0x10);
  EXPECT_EQ(S_OK, unnamed->get_ClientId(&id));
  EXPECT_EQ(nullptr, id);
  CComPtr<ChangeDefinitions> found;
  // The refused lookup leaves found null, so the same smart pointer can take the next result.
  EXPECT_EQ(E_INVALIDARG, m_manager->get_Item(CComVariant(L""), &found));
  // The empty id sorts before registry.client, so it holds position 1.
  ASSERT_EQ(S_OK, m_manager->get_Item(CComVariant(static_cast<LONG>(1)), &found));
  EXPECT_TRUE(found.IsEqualObject(unnamed));
}

// Item by position follows every change: a walk after a delete and after an add gives the map
// order of that moment (the order kept for positions is remade after each change).
TEST_F(Registries, PositionsFollowDeletesAndAdds) {
  // The entry is copied out of the temporary vector, which is gone after this statement.
  const Registry commands = Both()[1];
  AddAll(commands);
  // The lambda returns a value, so it uses EXPECT throughout: the fatal ASSERT forms return
  // without one and would not compile here.
  auto walk = [&] {
    std::vector<std::wstring> names;
    for (LONG i = 1; i <= commands.count(); ++i) {
      std::wstring name;
      EXPECT_EQ(S_OK, commands.item(CComVariant(i), &name)) << i;
      names.push_back(name);
    }
    std::wstring none;
    // One past the end must fail as well, which catches an order that still holds a deleted entry.
    EXPECT_EQ(E_INVALIDARG, commands.item(CComVariant(commands.count() + 1), &none));
    return names;
  };
  std::vector<std::wstring> expected(std::begin(kSorted), std::end(kSorted));
  EXPECT_EQ(expected, walk());
  CComPtr<ChangeDefinitionObject> beta;
  ASSERT_EQ(S_OK, m_definitions->get_Item(CComVariant(L"beta"), &beta));
  // The delete goes through the definition and not through the collection, so the collection has
  // to learn of it to keep its positions right.
  ASSERT_EQ(S_OK, beta->Delete());
  // "beta" stood at offset 3, and "gamma" later takes the same place, after "alpha" and before the
  // surrogate pair. The count goes from 6 to 5 and back to 6.
  expected.erase(expected.begin() + 3);
  EXPECT_EQ(expected, walk());
  CComBSTR gamma(L"gamma");
  ASSERT_EQ(S_OK, commands.add(gamma));
  expected.insert(expected.begin() + 3, L"gamma");
  EXPECT_EQ(expected, walk());
}

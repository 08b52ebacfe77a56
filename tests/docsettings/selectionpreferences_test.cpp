// SelectionPreferences: an ordered list kept by the object itself, handed whole to the user
// interface with its owner's native object after every change; its owner held while clients hold
// it.
#include <gtest/gtest.h>

#include <atlcomcli.h>

#include <string>
#include <vector>

#include "docsettings_fixture.h"
#include "qzobjectsupport.h"
#include "qztest_byname.h"
#include "qztest_fakes.h"

namespace {

using ATL::CComPtr;
using ATL::CComVariant;
using QzDocSettingsTest::SettingsFixture;
using QzTest::ByName;
using QzTest::FakeObjectSupport;

using List = std::vector<ULONG>;

// Drives the preferences object against a fake user interface that records each list it is sent,
// so a test can compare what the object answers with what went out. Tests take the number of sends
// before a step and compare it afterwards. Most use the object of the fixture's document; those
// about ownership and the native object create their own through the factory, on a fake owner
// whose references and calls can be counted. Positions are one-based throughout.
class Selection : public SettingsFixture {
 protected:
  void SetUp() override {
    SettingsFixture::SetUp();
    ASSERT_EQ(S_OK, Doc()->get_SelectionPreferences(&prefs_));
  }
  void TearDown() override {
    // Let go before the fixture tears down its documents, because a client's reference to this
    // object keeps the document alive. Releasing an already empty pointer does nothing, so a test
    // may release it earlier.
    prefs_.Release();
    SettingsFixture::TearDown();
  }
  // The list as the object answers it.
  static List ListOf(SelectionPreferences* prefs) {
    // Starting at -1 means a failed count leaves the loop with nothing to do, and the list comes
    // back empty beside the reported failure.
    LONG count = -1;
    EXPECT_EQ(S_OK, prefs->get_Count(&count));
    List list;
    for (LONG i = 1; i <= count; ++i) {
      ULONG value = 0;
      EXPECT_EQ(S_OK, prefs->get_Item(i, &value));
      list.push_back(value);
    }
    return list;
  }
  size_t Sent() const { return ui_.AppliedSelectionLists().size(); }
  // An error variant with DISP_E_PARAMNOTFOUND is how Automation passes an optional argument that
  // was left out; with another code it is simply a bad argument.
  static CComVariant Error(SCODE code) {
    CComVariant v;
    v.vt = VT_ERROR;
    v.scode = code;
    return v;
  }

  CComPtr<SelectionPreferences> prefs_;
};

TEST_F(Selection, AddPositionsByTable) {
  // The by-reference variants store only addresses, and copying them into the table copies the
  // address, so this value and the variant below must outlive the rows.
  LONG two = 2;
  VARIANT byRef;
  byRef.vt = VT_BYREF | VT_I4;
  byRef.plVal = &two;
  CComVariant front(LONG(1));
  VARIANT variable;  // a script's Variant variable holding 1
  variable.vt = VT_BYREF | VT_VARIANT;
  variable.pvarVal = &front;
  struct Row {
    const char* name;
    CComVariant position;
    HRESULT result;
    List after;
  };
  const List appended{10, 20, 99}, unchanged{10, 20};
  // A position names the place the new value takes: 2 puts 99 before 20 and gives 10, 99, 20.
  // Integers outside the list, whether 0, negative or past the end, append instead of failing.
  // Strings and doubles are refused even where they could be converted to a valid position.
  const Row rows[] = {
      {"omitted", Error(DISP_E_PARAMNOTFOUND), S_OK, appended},
      {"VT_EMPTY", CComVariant(), S_OK, appended},
      {"VT_NULL", [] { CComVariant v; v.vt = VT_NULL; return v; }(), S_OK, appended},
      {"another VT_ERROR", Error(E_FAIL), E_INVALIDARG, unchanged},
      {"VT_I2 1", CComVariant(static_cast<short>(1)), S_OK, {99, 10, 20}},
      {"VT_I4 2", CComVariant(LONG(2)), S_OK, {10, 99, 20}},
      {"VT_I4 count + 1", CComVariant(LONG(3)), S_OK, appended},
      {"VT_I4 count + 2", CComVariant(LONG(4)), S_OK, appended},
      {"0", CComVariant(LONG(0)), S_OK, appended},
      {"-5", CComVariant(LONG(-5)), S_OK, appended},
      {"VT_I2 -1", CComVariant(static_cast<short>(-1)), S_OK, appended},
      {"VT_BSTR", CComVariant(L"1"), E_INVALIDARG, unchanged},
      {"VT_R8", CComVariant(1.0), E_INVALIDARG, unchanged},
      {"VT_BYREF|VT_I4 2", CComVariant(byRef), S_OK, {10, 99, 20}},
      {"a Variant variable holding 1", CComVariant(variable), S_OK, {99, 10, 20}},
  };
  for (const Row& row : rows) {
    ASSERT_EQ(S_OK, prefs_->Clear());
    ASSERT_EQ(S_OK, prefs_->Add(10, Error(DISP_E_PARAMNOTFOUND)));
    ASSERT_EQ(S_OK, prefs_->Add(20, CComVariant()));
    // Taken after the list is rebuilt, since Clear and both Adds send lists of their own.
    const size_t sent = Sent();
    EXPECT_EQ(row.result, prefs_->Add(99, row.position)) << row.name;
    EXPECT_EQ(row.after, ListOf(prefs_)) << row.name;
    ASSERT_EQ(sent + (SUCCEEDED(row.result) ? 1 : 0), Sent()) << row.name << ": one send per change";
    if (SUCCEEDED(row.result)) {
      EXPECT_EQ(row.after, ui_.AppliedSelectionLists().back().list) << row.name << ": the whole list goes";
      EXPECT_EQ(static_cast<void*>(Scene()), ui_.AppliedSelectionLists().back().nativeObject) << row.name;
    }
  }
  // Late-bound, as a script calls it: the position left out, then given as a variable.
  ASSERT_EQ(S_OK, prefs_->Clear());
  ASSERT_EQ(S_OK, ByName(prefs_, L"Add", DISPATCH_METHOD, {CComVariant(LONG(7))}));
  // Position 1 puts 8 in front of 7, which is why item 2 below is 7.
  ASSERT_EQ(S_OK, ByName(prefs_, L"Add", DISPATCH_METHOD, {CComVariant(LONG(8)), CComVariant(LONG(1))}));
  CComVariant count, item;
  ASSERT_EQ(S_OK, ByName(prefs_, L"Count", DISPATCH_PROPERTYGET, {}, &count));
  EXPECT_EQ(2, count.lVal);
  ASSERT_EQ(S_OK, ByName(prefs_, L"Item", DISPATCH_PROPERTYGET, {CComVariant(LONG(2))}, &item));
  EXPECT_EQ(VT_UI4, item.vt);
  EXPECT_EQ(7u, item.ulVal);
}

TEST_F(Selection, ItemRemoveAndClearBounds) {
  // The 5 is a marker: a refused get_Item must leave the caller's variable alone.
  ULONG value = 5;
  EXPECT_EQ(E_INVALIDARG, prefs_->get_Item(1, &value)) << "a new object is empty";
  EXPECT_EQ(5u, value);
  EXPECT_EQ(E_INVALIDARG, prefs_->get_Item(1, nullptr));
  EXPECT_EQ(E_INVALIDARG, prefs_->get_Count(nullptr));
  for (ULONG v : {1u, 2u, 2u}) ASSERT_EQ(S_OK, prefs_->Add(v, CComVariant()));
  EXPECT_EQ(E_INVALIDARG, prefs_->get_Item(0, &value));
  EXPECT_EQ(E_INVALIDARG, prefs_->get_Item(4, &value));
  const size_t sent = Sent();
  EXPECT_EQ(E_INVALIDARG, prefs_->Remove(0));
  EXPECT_EQ(E_INVALIDARG, prefs_->Remove(4));
  EXPECT_EQ(sent, Sent()) << "a refused Remove sends nothing";
  // Removes by position, not by value: from 1, 2, 2 only the middle entry goes and the other 2
  // stays.
  EXPECT_EQ(S_OK, prefs_->Remove(2));
  EXPECT_EQ((List{1, 2}), ListOf(prefs_)) << "duplicates are kept apart";
  EXPECT_EQ((List{1, 2}), ui_.AppliedSelectionLists().back().list);
  EXPECT_EQ(S_OK, prefs_->Clear());
  EXPECT_EQ(S_OK, prefs_->Clear());
  // Three sends are one Remove and two Clears; the second Clear sends although the list was
  // already empty.
  EXPECT_EQ(sent + 3, Sent()) << "Clear sends an empty list too";
  EXPECT_TRUE(ui_.AppliedSelectionLists().back().list.empty());
}

TEST_F(Selection, ChangesStayWhateverTheUserInterfaceDoes) {
  // The user interface refuses: the caller still sees success.
  ui_.SetResult(30, E_ACCESSDENIED);
  // The result of the send is not passed on, so the refusal set above stays hidden from the
  // caller.
  EXPECT_EQ(S_OK, prefs_->Add(1, CComVariant()));
  EXPECT_EQ((List{1}), ListOf(prefs_));
  // No user interface: every change is kept and answered E_NOTIMPL.
  ui_.Uninstall();
  const size_t sent = Sent();
  EXPECT_EQ(E_NOTIMPL, prefs_->Add(2, CComVariant()));
  // The insert at position 1 still takes effect, giving 3, 1, 2, so E_NOTIMPL here does not mean
  // that the list is unchanged.
  EXPECT_EQ(E_NOTIMPL, prefs_->Add(3, CComVariant(LONG(1))));
  EXPECT_EQ((List{3, 1, 2}), ListOf(prefs_));
  EXPECT_EQ(E_NOTIMPL, prefs_->Remove(1));
  EXPECT_EQ((List{1, 2}), ListOf(prefs_));
  EXPECT_EQ(E_NOTIMPL, prefs_->Clear());
  EXPECT_EQ(List{}, ListOf(prefs_));
  EXPECT_EQ(sent, Sent());
  // Puts the fake back so that teardown finds it installed, as the other tests leave it.
  ui_.Install();
}

TEST_F(Selection, WithoutANativeObjectOnlyAddChanges) {
  // This owner starts without a native object, and until it has one every call below answers
  // E_FAIL.
  FakeObjectSupport owner;
  CComPtr<SelectionPreferences> prefs;
  ASSERT_EQ(S_OK, factory_->CreateSelectionPreferences(owner.Unknown(), &prefs));
  EXPECT_EQ(1u, owner.Refs()) << "the factory gave its reference on the owner back";
  LONG count = -1;
  ULONG value = 0;
  CComPtr<IUnknown> enumerator;
  EXPECT_EQ(E_FAIL, prefs->get_Count(&count));
  EXPECT_EQ(E_FAIL, prefs->Add(7, CComVariant())) << "kept, but not sent";
  EXPECT_EQ(E_FAIL, prefs->get_Item(1, &value));
  EXPECT_EQ(E_FAIL, prefs->Remove(1));
  EXPECT_EQ(E_FAIL, prefs->Clear());
  EXPECT_EQ(E_FAIL, prefs->get__NewEnum(&enumerator));
  EXPECT_FALSE(enumerator);
  EXPECT_EQ(0u, Sent());
  // The native object is asked on every call, and the owner's answer code is not looked at.
  int marker = 0;
  // Supplies a pointer together with a failure code; the calls below succeed, so the pointer alone
  // decides.
  owner.SetNativeObject(&marker, E_FAIL);
  const int asked = owner.NativeObjectCalls();
  EXPECT_EQ((List{7}), ListOf(prefs)) << "the Add kept its value, Remove and Clear changed nothing";
  // Two calls are one for get_Count and one for get_Item, as the list holds a single value.
  EXPECT_EQ(asked + 2, owner.NativeObjectCalls());
  ASSERT_EQ(S_OK, prefs->Add(8, CComVariant()));
  EXPECT_EQ(static_cast<void*>(&marker), ui_.AppliedSelectionLists().back().nativeObject);
  EXPECT_EQ((List{7, 8}), ui_.AppliedSelectionLists().back().list);

  // A second object of the same owner has a list of its own.
  CComPtr<SelectionPreferences> other;
  ASSERT_EQ(S_OK, factory_->CreateSelectionPreferences(owner.Unknown(), &other));
  EXPECT_EQ(List{}, ListOf(other));
  ASSERT_EQ(S_OK, other->Add(1, CComVariant()));
  EXPECT_EQ((List{7, 8}), ListOf(prefs));
  other.Release();
  prefs.Release();
  EXPECT_EQ(1u, owner.Refs());
}

TEST_F(Selection, OwnerHeldOnceWhileClientsHoldTheObject) {
  FakeObjectSupport owner;
  // A raw pointer, so that the test controls each reference itself.
  SelectionPreferences* prefs = nullptr;
  ASSERT_EQ(S_OK, factory_->CreateSelectionPreferences(owner.Unknown(), &prefs));
  ASSERT_EQ(1u, owner.Refs());
  // {AddRef?, owner's references after it}
  const std::pair<bool, ULONG> steps[] = {{true, 2}, {true, 2}, {false, 2}, {false, 1}, {true, 2}, {false, 1}};
  // The owner is held only while the object has more than its first reference. Going from one to
  // two takes one reference on the owner, a third adds none, and falling back to one gives it up;
  // the last two steps show that this can repeat.
  for (const auto& [addRef, refs] : steps) {
    addRef ? prefs->AddRef() : prefs->Release();
    EXPECT_EQ(refs, owner.Refs());
  }
  prefs->Release();  // the first reference: the object goes, the owner untouched
  EXPECT_EQ(1u, owner.Refs());

  // The document's own object: a client holding only it holds the document.
  const auto alive = QzControl::Counter("api.objects").load();
  // From here the test's pointer is all that keeps the document, and the count must still succeed
  // through it.
  ReleaseDocuments();
  LONG count = -1;
  EXPECT_EQ(S_OK, prefs_->get_Count(&count));
  prefs_.Release();
  EXPECT_EQ(alive - 2, QzControl::Counter("api.objects").load()) << "the preferences and the document, once each";
}

TEST_F(Selection, EnumeratorIsASnapshotOfTheBits) {
  for (ULONG v : {0xFFFFFFFFu, 5u}) ASSERT_EQ(S_OK, prefs_->Add(v, CComVariant()));
  CComPtr<IUnknown> unknown;
  ASSERT_EQ(S_OK, prefs_->get__NewEnum(&unknown));
  CComQIPtr<IEnumVARIANT> items(unknown);
  ASSERT_TRUE(items);
  // Both changes come after the enumerator was made. The live list is now 5, 6, yet the enumerator
  // must still yield the two values it started with.
  ASSERT_EQ(S_OK, prefs_->Add(6, CComVariant()));
  ASSERT_EQ(S_OK, prefs_->Remove(1));
  std::vector<LONG> seen;
  CComVariant item;
  ULONG fetched = 0;
  while (items->Next(1, &item, &fetched) == S_OK) {
    EXPECT_EQ(VT_I4, item.vt);
    seen.push_back(item.lVal);
    item.Clear();
  }
  // Values come out as signed VT_I4 with the same 32 bits, so 0xFFFFFFFF reads as -1, whereas the
  // Item property gives VT_UI4.
  EXPECT_EQ((std::vector<LONG>{-1, 5}), seen);
  EXPECT_EQ(E_INVALIDARG, prefs_->get__NewEnum(nullptr));

  ObjectTypeEnum type{};
  ASSERT_EQ(S_OK, prefs_->get_Type(&type));
  EXPECT_EQ(0x0301DE00, type);
  CComPtr<_IQzObjectSupport> support;
  EXPECT_EQ(S_OK, prefs_->QueryInterface(IID__IQzObjectSupport, reinterpret_cast<void**>(&support)));
}

}  // namespace

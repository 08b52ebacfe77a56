// Highlight sets over open documents: names and lifetime through both creation routes, the colour
// rules, which objects AddItem takes, the all-or-nothing multi-add, Remove's argument forms.
#include <gtest/gtest.h>

#include <bit>
#include <string>

#include "fwxselectionsetmgr.h"
#include "ifxflatpatternutil.h"
#include "qzcolor.h"
#include "qzcontrol.h"
#include "qzhighlightset.h"
#include "qzobjectcollection.h"
#include "qzpartrepid.h"
#include "qztest_byname.h"
#include "qzpandelipvtfactory.h"
#include "qztest_fakes.h"
#include "selection_fixture.h"

namespace QzSelectionTest {
namespace {

// Tests work on both sides of a set: the API object a client holds, and the framework's selection
// set, which is found by name in the scene's manager. The helpers lead from one side to the other.
class HighlightSetTest : public SelectionFixture {
 protected:
  // The collection pointer is dropped on return. The set can be used on its own because it keeps
  // the collection alive, and through it the document. Without an argument the set is made in the
  // part.
  CComPtr<HighlightSet> NewSet(FWxSceneDoc* scene = nullptr) {
    CComPtr<HighlightSets> sets;
    EXPECT_EQ(S_OK, DocumentOf(scene ? scene : part_)->get_HighlightSets(&sets));
    CComPtr<HighlightSet> set;
    EXPECT_EQ(S_OK, sets->Add(&set));
    return set;
  }
  static std::wstring NameOf(HighlightSet* set) {
    return reinterpret_cast<CQzHighlightSet*>(XUnknown::FromInterface(set))->Name();
  }
  // Gives null when the scene has no set of that name, which is how tests see that the framework
  // set went away with its API object.
  FWxSelectionSet* Framework(FWxSceneDoc* scene, const std::wstring& name) {
    return scene->GetSelectionSetMgr()->FindHighlightSet(name);
  }
  // Starts at -1, a count that can't occur, so a getter that writes nothing doesn't pass for an
  // empty set.
  static LONG Count(HighlightSet* set) {
    LONG count = -1;
    EXPECT_EQ(S_OK, set->get_Count(&count));
    return count;
  }
};

// Gets from the client's interface pointer to the implementing class, for reading what the
// interface doesn't offer, such as the name.
CQzHighlightSet* Class(HighlightSet* set) { return dynamic_cast<CQzHighlightSet*>(XUnknown::FromInterface(set)); }

TEST_F(HighlightSetTest, NamesAreConsecutiveOverBothRoutesAndTheFrameworkSetLivesWithTheObject) {
  CComPtr<HighlightSets> sets;
  ASSERT_EQ(S_OK, DocumentOf(part_)->get_HighlightSets(&sets));
  // Peeking doesn't use up a number. The counter is shared by both ways of creating a set and by
  // both documents: if it stands at 5, the three sets are numbered 5, 6 and 7.
  const ULONG first = QzHighlight::PeekNameCounter();
  CComPtr<HighlightSet> added;
  ASSERT_EQ(S_OK, sets->Add(&added));
  CComPtr<HighlightSet> standAlone;
  ASSERT_EQ(S_OK, DocumentOf(other_)->CreateHighlightSet(&standAlone));
  CComPtr<HighlightSet> third;
  ASSERT_EQ(S_OK, sets->Add(&third));
  EXPECT_EQ(L"HighlightSet" + std::to_wstring(first), Class(added)->Name());
  EXPECT_EQ(L"HighlightSet" + std::to_wstring(first + 1), Class(standAlone)->Name());
  EXPECT_EQ(L"HighlightSet" + std::to_wstring(first + 2), Class(third)->Name());
  // The names are copied while the objects exist, because they are needed for lookups after the
  // objects have been released.
  const std::wstring addedName = Class(added)->Name();
  const std::wstring standAloneName = Class(standAlone)->Name();
  EXPECT_NE(nullptr, Framework(part_, addedName));
  EXPECT_NE(nullptr, Framework(other_, standAloneName));

  LONG count = 0;
  ASSERT_EQ(S_OK, sets->get_Count(&count));
  // Three sets exist, but the stand-alone one was made directly on the other document and doesn't
  // count in this collection.
  EXPECT_EQ(2, count);
  added.Release();  // the last client reference: the set leaves the collection and the document
  ASSERT_EQ(S_OK, sets->get_Count(&count));
  EXPECT_EQ(1, count);
  EXPECT_EQ(nullptr, Framework(part_, addedName));
  CComPtr<HighlightSet> item;
  // The collection counts from 1 and closes the gap: with the first set gone the third moves to
  // index 1, and index 2 is out of range.
  ASSERT_EQ(S_OK, sets->get_Item(1, &item));
  EXPECT_EQ(third.p, item.p);
  item.Release();
  EXPECT_EQ(E_INVALIDARG, sets->get_Item(2, &item));

  standAlone.Release();
  EXPECT_EQ(nullptr, Framework(other_, standAloneName));
}

TEST_F(HighlightSetTest, DeleteLeavesTheCollectionAndTheObjectAnswersFailAfterwards) {
  CComPtr<HighlightSets> sets;
  ASSERT_EQ(S_OK, DocumentOf(part_)->get_HighlightSets(&sets));
  CComPtr<HighlightSet> set;
  ASSERT_EQ(S_OK, sets->Add(&set));
  const std::wstring name = Class(set)->Name();
  // The view count is taken before the delete, so the check below shows exactly one redraw for it,
  // whatever the count was before.
  const int redraws = part_->UpdateViewsCount();
  EXPECT_EQ(S_OK, set->Delete());
  EXPECT_EQ(redraws + 1, part_->UpdateViewsCount());
  EXPECT_EQ(nullptr, Framework(part_, name));
  // The client still holds the object after Delete, so its calls must fail cleanly instead of
  // reaching the framework set that is gone. The 7 shows whether a failing call writes to its out
  // value.
  LONG count = 7;
  EXPECT_EQ(E_FAIL, set->get_Count(&count));
  EXPECT_EQ(7, count);  // written only on success
  // Deleting twice is allowed and reports success, unlike the other calls on a deleted set.
  EXPECT_EQ(S_OK, set->Delete());
  ASSERT_EQ(S_OK, sets->get_Count(&count));
  EXPECT_EQ(0, count);
  EXPECT_EQ(E_FAIL, set->AddItem(PartObject(L"Param")));
}

TEST_F(HighlightSetTest, ClientsHoldingTheCollectionOrASetKeepTheDocumentObjectAlive) {
  CComPtr<HighlightSets> sets;
  ASSERT_EQ(S_OK, DocumentOf(part_)->get_HighlightSets(&sets));
  CComPtr<HighlightSet> set;
  ASSERT_EQ(S_OK, sets->Add(&set));
  IUnknown* document = part_->GetControllingUnknown();
  // AddRef returns the count after adding, so one less is the count before the call, and the
  // Release on the next line undoes the probe. The counts are compared with each other and not
  // with fixed numbers.
  const ULONG held = document->AddRef() - 1;
  document->Release();
  sets.Release();
  // The set still holds the collection, which holds the document.
  const ULONG afterCollection = document->AddRef() - 1;
  document->Release();
  // Releasing the collection pointer changes nothing for the document, because the set still
  // refers to the collection. Once the set goes as well, the chain falls away and the count drops.
  EXPECT_EQ(held, afterCollection);
  set.Release();
  const ULONG afterAll = document->AddRef() - 1;
  document->Release();
  EXPECT_LT(afterAll, held);
}

TEST_F(HighlightSetTest, ColourRules) {
  CComPtr<HighlightSet> set = NewSet();
  FWxSelectionSet* framework = Framework(part_, NameOf(set));
  ASSERT_NE(nullptr, framework);
  // The channels start at -1, outside the range 0 to 255, so one that isn't written shows up in
  // the comparison.
  LONG r = -1, g = -1, b = -1;
  ASSERT_EQ(S_OK, set->GetColor(&r, &g, &b));
  EXPECT_EQ((std::vector<LONG>{0, 240, 240}), (std::vector<LONG>{r, g, b}));
  // The bits are compared because the last one depends on how the channel is scaled. 240 times the
  // float nearest to 1/255 gives 0x3F70F0F2, while dividing 240 by 255 would round to 0x3F70F0F1.
  EXPECT_EQ(0x3F70F0F2u, std::bit_cast<uint32_t>(framework->GetColor().green));

  ASSERT_EQ(S_OK, set->SetColor(10, 20, 30));
  // Each triple has one channel outside 0 to 255: red too large, green negative, blue too large.
  // The read below still gives 10, 20, 30, so a refused call changes none of the channels.
  for (auto [red, green, blue] : {std::tuple{256, 0, 0}, {0, -1, 0}, {0, 0, 1000}}) {
    EXPECT_EQ(E_INVALIDARG, set->SetColor(red, green, blue)) << red << " " << green << " " << blue;
  }
  ASSERT_EQ(S_OK, set->GetColor(&r, &g, &b));
  EXPECT_EQ((std::vector<LONG>{10, 20, 30}), (std::vector<LONG>{r, g, b}));

  // A change made in the framework gives way to the stored colour at the next call.
  framework->SetColor(FWxColor{1.0f, 1.0f, 1.0f, 1.0f});
  ASSERT_EQ(S_OK, set->GetColor(&r, &g, &b));
  EXPECT_EQ((std::vector<LONG>{10, 20, 30}), (std::vector<LONG>{r, g, b}));

  CComPtr<Color> half;
  ASSERT_EQ(S_OK, CQzColor::Create(1, 2, 3, 0.5, &half));
  ASSERT_EQ(S_OK, set->put_Color(half));
  CComPtr<Color> read;
  ASSERT_EQ(S_OK, set->get_Color(&read));
  double opacity = 0;
  BYTE blue = 0;
  ASSERT_EQ(S_OK, read->get_Opacity(&opacity));
  ASSERT_EQ(S_OK, read->get_Blue(&blue));
  // 0.5 has an exact floating-point form, so it can be compared with plain equality after passing
  // through the set.
  EXPECT_EQ(0.5, opacity);
  EXPECT_EQ(3, blue);
  // SetColor has no opacity argument and makes the colour opaque again, which replaces the 0.5 set
  // through the Color object.
  ASSERT_EQ(S_OK, set->SetColor(1, 2, 3));
  EXPECT_EQ(1.0f, framework->GetColor().alpha);
}

// Positions 21, 22 and 33 over an object that is not an API document: the query's failure, and
// no name is taken.
TEST_F(HighlightSetTest, FactoryCreatorsReturnTheObjectSupportQueryFailure) {
  CComQIPtr<_IQzPandeliPvtFactory> factory(factory_);
  ASSERT_TRUE(factory);
  QzTest::FakeObject<IUnknown> notDocument;
  notDocument.FailQueryInterface(E_ACCESSDENIED);
  // The counter is noted before the failing calls. A name taken before the document is queried
  // would leave a gap in the numbering.
  const ULONG names = QzHighlight::PeekNameCounter();
  HighlightSets* sets = nullptr;
  HighlightSet* set = nullptr;
  SelectSet* select = nullptr;
  EXPECT_EQ(E_ACCESSDENIED, factory->CreateHighlightSets(&notDocument, &sets));
  EXPECT_EQ(E_ACCESSDENIED, factory->CreateHighlightSet(&notDocument, &set));
  EXPECT_EQ(E_ACCESSDENIED, factory->CreateSelectSet(&notDocument, &select));
  EXPECT_EQ(nullptr, sets);
  EXPECT_EQ(nullptr, set);
  EXPECT_EQ(nullptr, select);
  EXPECT_EQ(names, QzHighlight::PeekNameCounter());
  EXPECT_EQ(E_INVALIDARG, factory->CreateHighlightSet(part_->GetControllingUnknown(), nullptr));
}

TEST(ColorChannelToByte, RoundsHalfUp) {
  // 127.5 and 254.5 go up to 128 and 255, where rounding half to even would give 254 for the
  // second. 127.49 and 240.00001 lie on either side of a whole number and go to the nearest one.
  for (auto [value, expected] : {std::pair{127.5, 128}, {127.49, 127}, {0.0, 0}, {254.5, 255}, {240.00001, 240}})
    EXPECT_EQ(expected, QzColorChannelToByte(value)) << value;
}

// Which objects AddItem takes, seen in the part and in the assembly.
TEST_F(HighlightSetTest, AddItemObjectsTable) {
  QzTest::FakeDispatch notApi;
  const FBxPathedObject param(RDxFBxObject(Named(model_, L"Param")));
  struct Case {
    const char* what;
    FWxSceneDoc* document;
    // A function instead of a ready object, so that the object is made when its case runs, in the
    // state the case sets up for it.
    std::function<CComPtr<IDispatch>()> object;
    HRESULT expected;
  };
  // An occurrence path belongs to the assembly it was made in, so it is taken there and refused in
  // the part. In the flat pattern cases the switcher lasts just as long as the lambda: the object
  // is made under part representation 1, but AddItem runs after the switch is undone and sees the
  // mismatch. A client node definition is exempt from that check.
  const std::vector<Case> cases = {
      {"same document", part_, [&] { return PartObject(L"Param"); }, S_OK},
      {"another document", part_, [&] { return OtherObject(L"Foreign"); }, E_INVALIDARG},
      {"through an occurrence, in the assembly", top_, [&] { return ThroughOccurrence(L"Param"); }, S_OK},
      {"through an occurrence, in the part", part_, [&] { return ThroughOccurrence(L"Param"); }, E_INVALIDARG},
      {"not an API object", part_, [&] { return CComPtr<IDispatch>(&notApi); }, E_FAIL},
      {"null", part_, [] { return CComPtr<IDispatch>(); }, E_INVALIDARG},
      {"made in the flat pattern", part_,
       [&] {
         QzPartRepID::PartRepIDSwitcher flat(1);
         return TestModelObject::Make(param);
       },
       E_FAIL},
      {"made in the flat pattern, a client node definition", part_,
       [&] {
         QzPartRepID::PartRepIDSwitcher flat(1);
         return TestModelObject::Make(param, {IID_ClientBrowserNodeDefinitionObject});
       },
       S_OK},
      {"a family object of the folded model", part_, [&] { return TestModelObject::Make(param); }, S_OK},
      {"an identified object (no framework selection)", part_,
       [&] { return TestModelObject::Make(FBxPathedObject(FBxIDedObject(part_->GetRSeDb(), 5))); }, E_FAIL},
  };
  for (const Case& c : cases) {
    CComPtr<HighlightSet> set = NewSet(c.document);
    EXPECT_EQ(c.expected, set->AddItem(c.object())) << c.what;
    // A refused object must leave the set empty, so a failure can't hide behind an object that was
    // added all the same.
    EXPECT_EQ(c.expected == S_OK ? 1 : 0, Count(set)) << c.what;
  }
}

TEST_F(HighlightSetTest, AddItemInTheFlatPatternAndWithoutTheFlatPatternUtility) {
  CComPtr<HighlightSet> set = NewSet();
  IFxFlatPatternUtil::Get()->SetFlatPatternActive(part_, true);
  EXPECT_EQ(E_FAIL, set->AddItem(PartObject(L"Param")));  // made in the folded model
  {
    // Here the switcher covers making the object as well as adding it, so both agree with the
    // active flat pattern and the add succeeds.
    QzPartRepID::PartRepIDSwitcher flat(1);
    EXPECT_EQ(S_OK, set->AddItem(PartObject(L"Param")));
  }
  IFxFlatPatternUtil::Get()->SetFlatPatternActive(part_, false);
  // With the flat pattern switched off again this add would succeed. The failed interface lookup
  // makes it fail, and the count stays at the one object added before.
  QzControl::FailNext("RSe::StaticInterfaceSet.Find", 1, E_FAIL);
  EXPECT_EQ(E_FAIL, set->AddItem(PartObject(L"Plane1")));
  EXPECT_EQ(1, Count(set));
}

TEST_F(HighlightSetTest, ItemsComeBackAsApiObjectsInOrderAndAddingTwiceKeepsOne) {
  CComPtr<HighlightSet> set = NewSet();
  const int redraws = part_->UpdateAllViewsCount();
  ASSERT_EQ(S_OK, set->AddItem(PartObject(L"Plane1")));
  ASSERT_EQ(S_OK, set->AddItem(PartObject(L"Param")));
  ASSERT_EQ(S_OK, set->AddItem(PartObject(L"Plane1")));
  // The third add brings nothing new, as the count of 2 shows, but it succeeds and redraws like
  // the others.
  EXPECT_EQ(redraws + 3, part_->UpdateAllViewsCount());
  ASSERT_EQ(2, Count(set));
  CComPtr<IDispatch> item;
  ASSERT_EQ(S_OK, set->get_Item(2, &item));
  // The items are compared by the path they stand for, because the object read back need not be
  // the same instance as the one added.
  EXPECT_TRUE(PathedOf(item) == PathedOf(PartObject(L"Param")));
  item.Release();
  EXPECT_EQ(E_INVALIDARG, set->get_Item(0, &item));
  EXPECT_EQ(E_INVALIDARG, set->get_Item(3, &item));

  // By name, walking with For Each.
  CComQIPtr<IDispatch> late(set);
  CComVariant result;
  ASSERT_EQ(S_OK, QzTest::ByName(late, L"Count", DISPATCH_PROPERTYGET, {}, &result));
  EXPECT_EQ(2, result.lVal);
  CComPtr<IUnknown> enumUnknown;
  ASSERT_EQ(S_OK, set->get__NewEnum(&enumUnknown));
  CComQIPtr<IEnumVARIANT> walk(enumUnknown);
  ASSERT_TRUE(walk);
  VARIANT v[3];
  ULONG fetched = 0;
  // Three items are asked for and two exist, so the enumerator answers S_FALSE and reports 2. Only
  // those two variants were filled and have to be cleared, as the array is not initialised.
  EXPECT_EQ(S_FALSE, walk->Next(3, v, &fetched));
  EXPECT_EQ(2u, fetched);
  for (ULONG i = 0; i < fetched; ++i) VariantClear(&v[i]);

  ASSERT_EQ(S_OK, set->Clear());
  EXPECT_EQ(0, Count(set));
  // An empty set answers any index with E_FAIL, while an index outside a filled set gives
  // E_INVALIDARG.
  EXPECT_EQ(E_FAIL, set->get_Item(1, &item));
  EXPECT_EQ(redraws + 3, part_->UpdateAllViewsCount());  // Remove and Clear do not redraw
}

TEST_F(HighlightSetTest, AddMultipleItemsIsAllOrNothing) {
  CComPtr<HighlightSet> set = NewSet();
  CComPtr<ObjectCollection> objects;
  ASSERT_EQ(S_OK, CQzObjectCollection::Create(&objects));
  const int redraws = part_->UpdateAllViewsCount();
  // An empty collection is a success without effect, so it doesn't redraw the views either.
  EXPECT_EQ(S_OK, set->AddMultipleItems(objects));
  EXPECT_EQ(redraws, part_->UpdateAllViewsCount());
  ASSERT_EQ(S_OK, objects->Add(PartObject(L"Param")));
  ASSERT_EQ(S_OK, objects->Add(PartObject(L"Plane1")));
  // The foreign object comes last, behind two that would be accepted. A count of 0 after the
  // failure shows that nothing is added until the whole collection has been checked.
  ASSERT_EQ(S_OK, objects->Add(OtherObject(L"Foreign")));
  EXPECT_EQ(E_INVALIDARG, set->AddMultipleItems(objects));
  EXPECT_EQ(0, Count(set));
  ASSERT_EQ(S_OK, objects->Remove(3));
  EXPECT_EQ(S_OK, set->AddMultipleItems(objects));
  EXPECT_EQ(2, Count(set));
  // One redraw covers the whole batch, where two AddItem calls would cause two.
  EXPECT_EQ(redraws + 1, part_->UpdateAllViewsCount());
  EXPECT_EQ(E_INVALIDARG, set->AddMultipleItems(nullptr));
}

// Remove's argument forms against a set holding Param and Plane1 (in that order).
TEST_F(HighlightSetTest, RemoveTable) {
  QzTest::FakeDispatch notApi;
  struct Case {
    const char* what;
    std::function<CComVariant()> argument;
    HRESULT expected;
    LONG countAfter;
  };
  // Declared outside the lambdas because the by-reference variants point at this pointer itself,
  // so it has to outlive the call to Remove. Clearing such a variant doesn't release the object
  // behind it.
  CComPtr<IDispatch> plane;
  // The set holds two objects, so a count of 1 means one was removed and 2 means the call changed
  // nothing. Numbers and numeric text are taken as positions from 1. An object the set doesn't
  // hold is no error, but one that is null or foreign to the API is. The last case empties the
  // shared pointer first, so the reference itself is valid and leads to null.
  const std::vector<Case> cases = {
      {"object by value", [&] { return CComVariant(PartObject(L"Plane1")); }, S_OK, 1},
      {"object by reference",
       [&] {
         plane = PartObject(L"Plane1");
         CComVariant v;
         v.vt = VT_BYREF | VT_DISPATCH;
         v.ppdispVal = &plane.p;
         return v;
       },
       S_OK, 1},
      {"VT_I2 1", [] { return CComVariant(static_cast<short>(1)); }, S_OK, 1},
      {"VT_I4 2", [] { return CComVariant(static_cast<LONG>(2)); }, S_OK, 1},
      {"VT_BSTR \"2\"", [] { return CComVariant(L"2"); }, S_OK, 1},
      {"index 0", [] { return CComVariant(static_cast<LONG>(0)); }, E_INVALIDARG, 2},
      {"count + 1", [] { return CComVariant(static_cast<LONG>(3)); }, E_INVALIDARG, 2},
      {"absent object", [&] { return CComVariant(PartObject(L"Sketch1")); }, S_OK, 2},
      {"not an API object", [&] { return CComVariant(static_cast<IDispatch*>(&notApi)); }, E_FAIL, 2},
      {"null object", [] { return CComVariant(static_cast<IDispatch*>(nullptr)); }, E_FAIL, 2},
      {"null behind a reference",
       [&] {
         plane.Release();
         CComVariant v;
         v.vt = VT_BYREF | VT_DISPATCH;
         v.ppdispVal = &plane.p;
         return v;
       },
       E_FAIL, 2},
  };
  for (const Case& c : cases) {
    // A new set for each case keeps a removal from shifting the positions the next case relies on.
    CComPtr<HighlightSet> set = NewSet();
    ASSERT_EQ(S_OK, set->AddItem(PartObject(L"Param")));
    ASSERT_EQ(S_OK, set->AddItem(PartObject(L"Plane1")));
    CComVariant argument = c.argument();
    EXPECT_EQ(c.expected, set->Remove(argument)) << c.what;
    EXPECT_EQ(c.countAfter, Count(set)) << c.what;
  }
  LONG byRef = 1;
  CComVariant reference;
  reference.vt = VT_BYREF | VT_I4;
  reference.plVal = &byRef;
  CComPtr<HighlightSet> empty = NewSet();
  // Index 1 on an empty set is E_FAIL and not E_INVALIDARG, the same distinction get_Item makes.
  EXPECT_EQ(E_FAIL, empty->Remove(CComVariant(static_cast<LONG>(1))));
  ASSERT_EQ(S_OK, empty->AddItem(PartObject(L"Param")));
  EXPECT_EQ(S_OK, empty->Remove(reference));  // converted, unlike the select set's
  EXPECT_EQ(0, Count(empty));
}

}  // namespace
}  // namespace QzSelectionTest

// External adjustors: the library-wide table, their images in the global list, and what an entry
// shows from the adjustors it carries.
#include <gtest/gtest.h>

#include <commctrl.h>

#include <memory>
#include <string>

#include "../win/gdi_fixture.h"
#include "brxdocmanager.h"
#include "brxexternaladjustor.h"
#include "brxglobalmanager.h"
#include "rsedatabase.h"

namespace {

using QzGdiTest::Quadrants;

// A marker for "no tool tip", which lookups pass over; an entry that finds nothing else shows an
// empty string.
const std::wstring kNone = BRxExternalAdjustor::s_strNoTooltip;

// Enters the adjustor in the library-wide table, or resets the one already there under that name.
// The result has no document yet, so tests normally wrap the call in Bound.
BRxExternalAdjustor* Make(const std::wstring& name, BRxExternalAdjustor::Bitmaps bitmaps = {},
                          const std::wstring& tip = kNone, const std::wstring& stateTip = kNone) {
  return BRxExternalAdjustor::CreateExternalAdjustor(name, bitmaps, L"AddIn", tip, stateTip, kNone, 0, 0, 0);
}

// With one color in all four quadrants, the pixel that ShownColor reads at (8, 8), where they
// meet, doesn't depend on which quadrant it falls in.
SharedBitmapHandle Solid(COLORREF color) { return SharedBitmapHandle(Quadrants(16, color, color, color, color)); }

// The colour of the middle pixel of an image of the global list for a theme; CLR_INVALID for none.
COLORREF ShownColor(ULONG index, bool light) {
  HICON icon = BRxGlobalManager::Singleton().GetThemeIcon(static_cast<int>(index), light);
  if (!icon) return CLR_INVALID;
  ICONINFO info{};
  COLORREF color = CLR_INVALID;
  // GetIconInfo creates two new bitmaps that the caller has to delete, apart from the icon. A
  // monochrome icon has no color bitmap, and the result then stays CLR_INVALID.
  if (GetIconInfo(icon, &info)) {
    if (info.hbmColor) color = QzGdiTest::Pixels(info.hbmColor)[8][8];
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
  }
  DestroyIcon(icon);
  return color;
}

// The wide limits leave room for small color changes on the way through an icon. CLR_INVALID has
// 255 in all three color bytes, so a missing image is neither reddish nor bluish.
bool Reddish(COLORREF c) { return GetRValue(c) > 128 && GetGValue(c) < 64 && GetBValue(c) < 64; }
bool Bluish(COLORREF c) { return GetBValue(c) > 128 && GetRValue(c) < 64 && GetGValue(c) < 64; }

// Every adjustor a test makes is bound to this fixture's database, and goes with its manager.
class AdjustorTest : public QzGdiTest::GdiTest {
 protected:
  // The order matters: destroying the manager removes the adjustors of its document, the table is
  // checked next, and the base class finishes once their images are gone.
  void TearDown() override {
    manager_.reset();
    for (const auto& [name, adjustor] : BRxExternalAdjustor::GetMap())
      EXPECT_NE(adjustor->GetDocument(), &database_) << "an adjustor outlived its document's browser";
    QzGdiTest::GdiTest::TearDown();
  }
  // Returns its argument so that it can wrap a Make call.
  BRxExternalAdjustor* Bound(BRxExternalAdjustor* adjustor) {
    adjustor->SetDocument(&database_);
    return adjustor;
  }

  // Declared before manager_, so it is destroyed after it and the pointer the manager was given
  // stays valid.
  RSeDatabase database_;
  std::unique_ptr<BRxDocManager> manager_ = std::make_unique<BRxDocManager>(&database_);
};

TEST_F(AdjustorTest, TableIsOrderedByNameAndRecreationUpdatesInPlace) {
  BRxExternalAdjustor* b = Bound(Make(L"t:b", {}, L"tip b"));
  BRxExternalAdjustor* a = Bound(Make(L"t:a"));
  EXPECT_EQ(b, BRxExternalAdjustor::FromName(L"t:b"));
  EXPECT_EQ(nullptr, BRxExternalAdjustor::FromName(L"t:B")) << "names compare exactly";
  std::wstring previous;
  for (const auto& [name, adjustor] : BRxExternalAdjustor::GetMap()) {
    // Strictly less at each step proves both the order and that no name occurs twice.
    EXPECT_LT(previous, name);
    EXPECT_EQ(name, adjustor->Name());
    previous = name;
  }
  EXPECT_EQ(kNone, a->GetTooltip());
  EXPECT_EQ(0xB701u, a->GetStateType());

  // Gives the adjustor values that differ from a new one's, so the reset below has something to
  // clear.
  b->SetFontStyle(8);
  b->SetStateIconIndex(3);
  BRxExternalAdjustor* again = Make(L"t:b", {}, L"tip 2");
  EXPECT_EQ(b, again) << "the same adjustor, so entries carrying it keep a live one";
  EXPECT_EQ(L"tip 2", again->GetTooltip());
  EXPECT_EQ(0u, again->GetFontStyle());
  EXPECT_EQ(kBRxNoImage, again->GetStateIconIndex()) << "re-made as new";
  EXPECT_EQ(nullptr, again->GetDocument()) << "its binding is the maker's to give";
  // Making it again dropped the document, so it is bound once more to go with this fixture's
  // manager.
  Bound(again);
}

TEST_F(AdjustorTest, ImagesGoToTheGlobalListAndKeepTheirIndexes) {
  BRxExternalAdjustor::Bitmaps bitmaps;
  bitmaps[0] = Solid(RGB(255, 0, 0));  // icon
  bitmaps[1] = Solid(RGB(0, 0, 255));  // open icon
  BRxExternalAdjustor* adjustor = Bound(Make(L"t:images", bitmaps));
  // Drops the test's own handles. From here the images live on what the adjustor and the global
  // list keep.
  bitmaps = {};
  const ULONG icon = adjustor->GetIconIndex();
  ASSERT_NE(kBRxNoImage, icon);
  EXPECT_NE(kBRxNoImage, adjustor->GetOpenIconIndex());
  EXPECT_EQ(kBRxNoImage, adjustor->GetStateIconIndex());
  EXPECT_EQ(kBRxNoImage, adjustor->GetInvisibleIcon());
  EXPECT_TRUE(Reddish(ShownColor(icon, true)));
  EXPECT_TRUE(Reddish(ShownColor(icon, false))) << "a new image serves both themes";
  EXPECT_FALSE(adjustor->IconHandle().IsEmpty()) << "the icon keeps the bitmap it was made of";

  // A replaced image keeps its index and changes only the theme shown.
  const bool light = BRxGlobalManager::IsLightTheme();
  // Replacing affects the theme in use, whichever it is on this machine: that one turns blue while
  // the other stays red under the same index.
  EXPECT_TRUE(adjustor->SetIcon(Solid(RGB(0, 0, 255)), {}, true));
  EXPECT_EQ(icon, adjustor->GetIconIndex());
  EXPECT_TRUE(Bluish(ShownColor(icon, light)));
  EXPECT_TRUE(Reddish(ShownColor(icon, !light)));
  // The other theme's image, through the adjustor, only of an index of its own.
  EXPECT_TRUE(adjustor->ReplaceThemeIcon(icon, Solid(RGB(0, 0, 255)), {}, !light));
  EXPECT_TRUE(Bluish(ShownColor(icon, !light)));
  // An index that isn't one of this adjustor's is refused, so it can't change another's image.
  EXPECT_FALSE(adjustor->ReplaceThemeIcon(icon + 1000, Solid(RGB(0, 0, 255)), {}, !light));
  EXPECT_FALSE(adjustor->SetIcon({}, {}, true)) << "no bitmap";

  // Without replace a kind's image takes a new index; each kind has its own index and id.
  EXPECT_TRUE(adjustor->SetGroundedIcon(Solid(RGB(255, 0, 0)), {}, false));
  adjustor->SetGroundedIconID(L"g1");
  EXPECT_NE(kBRxNoImage, adjustor->GetGroundedIcon());
  EXPECT_NE(icon, adjustor->GetGroundedIcon());
  EXPECT_EQ(L"g1", adjustor->GetImageId(BRxIconKind::Grounded));
  EXPECT_EQ(L"", adjustor->GetIconID());

  // Made again with an icon: the index stays, the other kinds are cleared.
  bitmaps[0] = Solid(RGB(0, 0, 255));
  // The same adjustor comes back. The global index survives because entries may already refer to
  // it, while grounded and open images aren't in the new set and are cleared.
  BRxExternalAdjustor* again = Bound(Make(L"t:images", bitmaps));
  bitmaps = {};
  EXPECT_EQ(icon, again->GetIconIndex());
  EXPECT_EQ(kBRxNoImage, again->GetGroundedIcon());
  EXPECT_EQ(kBRxNoImage, again->GetOpenIconIndex());
}

TEST_F(AdjustorTest, AdjustorsGoWithTheirDocumentsBrowser) {
  Bound(Make(L"t:bound", {Solid(RGB(255, 0, 0))}));
  // Clearing the document doesn't make the adjustor permanent: it still goes with the manager of
  // the document it was last bound to.
  Bound(Make(L"t:unbound", {Solid(RGB(255, 0, 0))}))->ClearDocument();  // a deleted resource's
  BRxExternalAdjustor* loose = Make(L"t:loose");
  RSeDatabase other;
  // Bound to a different document, so it must survive the reset of manager_.
  Make(L"t:other")->SetDocument(&other);
  manager_.reset();
  EXPECT_EQ(nullptr, BRxExternalAdjustor::FromName(L"t:bound")) << "its bitmaps went with it (GDI balance)";
  EXPECT_EQ(nullptr, BRxExternalAdjustor::FromName(L"t:unbound")) << "last bound there";
  EXPECT_EQ(loose, BRxExternalAdjustor::FromName(L"t:loose"));
  // Declared after other, so it is destroyed first, while its document still exists.
  BRxDocManager otherManager(&other);
  EXPECT_NE(nullptr, BRxExternalAdjustor::FromName(L"t:other"));
}

TEST_F(AdjustorTest, PositionsWalkTheAttachedAdjustorsThatExist) {
  BRxEntry* entry = manager_->NewEntry(L"Note");
  BRxExternalAdjustor* first = Bound(Make(L"t:1"));
  BRxExternalAdjustor* third = Bound(Make(L"t:3"));
  // Position 0 means that there is no adjustor, and it also ends the walks below.
  EXPECT_EQ(0u, entry->GetFirstAdjustorPosition());
  EXPECT_EQ(0u, entry->GetLastAdjustorPosition());
  EXPECT_TRUE(entry->AddExternalAdjustor(first));
  EXPECT_TRUE(entry->AddExternalAdjustor(L"t:gone"));  // a name no adjustor bears (a reopened file)
  EXPECT_TRUE(entry->AddExternalAdjustor(third));
  EXPECT_FALSE(entry->AddExternalAdjustor(first)) << "a name once";
  EXPECT_FALSE(entry->AddExternalAdjustor(static_cast<const BRxExternalAdjustor*>(nullptr)));
  EXPECT_EQ(2u, entry->ModifiedCount()) << "each attachment redraws";

  std::vector<BRxExternalAdjustor*> forward, backward;
  // GetNextAdjustor moves the position on itself, so the loop has no step of its own. The name
  // without an adjustor is skipped in both directions.
  for (auto at = entry->GetFirstAdjustorPosition(); at;) forward.push_back(entry->GetNextAdjustor(at));
  for (auto at = entry->GetLastAdjustorPosition(); at;) backward.push_back(entry->GetPreviousAdjustor(at));
  EXPECT_EQ((std::vector<BRxExternalAdjustor*>{first, third}), forward);
  EXPECT_EQ((std::vector<BRxExternalAdjustor*>{third, first}), backward);
}

TEST_F(AdjustorTest, AnEntryShowsItsSlotAdjustorThenTheLastAttachedThatHoldsAValue) {
  BRxEntry* entry = manager_->NewEntry(L"Note");
  const BRxContext context;
  EXPECT_EQ(kBRxNoImage, entry->GetIcon(context));
  EXPECT_EQ(L"", entry->GetIconTooltip(context)) << "no tool tip: empty";
  // The entry's own image is the last resort, used when neither a slot adjustor nor an attached
  // one holds a value.
  entry->SetOwnImage(BRxEntry::Slot::StateIcon, 7);
  EXPECT_EQ(7u, entry->GetStateIcon(context)) << "the entry's own, without adjustors";

  BRxExternalAdjustor* early = Bound(Make(L"t:early", {}, L"early tip"));
  early->SetStateIconIndex(11);
  BRxExternalAdjustor* late = Bound(Make(L"t:late"));  // holds no value
  BRxExternalAdjustor* slot = Bound(Make(L"t:slot", {}, kNone, L"slot state tip"));
  // slot gets an icon and a state tool tip but no state icon, so the lookups below must treat each
  // value separately.
  slot->SetIconIndex(5);
  entry->AddExternalAdjustor(early);
  entry->AddExternalAdjustor(late);
  // late was attached after early but has no tool tip, so the search goes back to early. In the
  // same way the state icon is early's 11 and not the entry's own 7.
  EXPECT_EQ(L"early tip", entry->GetIconTooltip(context)) << "the last attached one holding a tool tip";
  EXPECT_EQ(11u, entry->GetStateIcon(context)) << "over the entry's own";
  late->SetTooltip(L"late tip");
  EXPECT_EQ(L"late tip", entry->GetIconTooltip(context));

  entry->SetIconAdjustor(slot, true);
  entry->SetStateIconAdjustor(slot, false);
  EXPECT_EQ(L"t:slot", entry->GetIconAdjustor());
  EXPECT_EQ(5u, entry->GetIcon(context));
  EXPECT_EQ(L"slot state tip", entry->GetStateIconTooltip(context));
  EXPECT_EQ(11u, entry->GetStateIcon(context)) << "the slot adjustor holds no state icon";
  // slot is now the icon adjustor but carries no icon tool tip, so the attached ones are still
  // asked and late answers.
  EXPECT_EQ(L"late tip", entry->GetIconTooltip(context));
  EXPECT_EQ(L"", entry->GetSecondStateIconTooltip(context));

  slot->SetOpenIcon(6, false);
  // The image is already 6, and without replace a second one is ignored, not stored.
  slot->SetOpenIcon(9, false);
  EXPECT_EQ(6u, slot->GetOpenIconIndex()) << "without replace only where none is";
  entry->SetOpenIconAdjustor(slot, true);
  EXPECT_EQ(6u, entry->GetOpenIcon(context));
  slot->SetSecondStateIcon(4);
  entry->SetSecondStateIconAdjustor(slot, true);
  EXPECT_EQ(4u, entry->GetSecondStateIcon(context));
  // With the slot emptied, neither the attached adjustors nor the entry itself hold an icon, so
  // the result is back to no image.
  entry->SetIconAdjustor(nullptr, true);
  EXPECT_EQ(L"", entry->GetIconAdjustor());
  EXPECT_EQ(kBRxNoImage, entry->GetIcon(context));
}

}  // namespace

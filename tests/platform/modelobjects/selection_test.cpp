// Selections generated from pathed objects, and the intrusive pointer that holds them.
#include <gtest/gtest.h>

#include <fbxpathedobject.h>
#include <qzcontrol.h>
#include <rsedatabase.h>
#include <smartptr.h>
#include <utxselection.h>

#include <utility>

namespace {

// Makes selections from pathed objects and follows their reference counts, by hand in the first
// test and through smart pointers in the second. Generate hands out one reference that its caller
// must give back. The live count read here is shared by the tests, so one that kept a selection
// would upset the exact counts of the next.
int64_t LiveSelections() { return QzControl::Live("modelobjects.selections"); }

TEST(UTxSelection, GenerateChoosesTheKindFromTheObject) {
  RSeDatabase database;
  struct Case {
    const char* name;
    FBxPathedObject object;
    bool made;
    bool framework;
  };
  const Case cases[] = {
      {"empty", FBxPathedObject(), false, false},
      {"empty with a path", FBxPathedObject(nullptr, 4, {1, 2}), false, false},
      {"model object", FBxPathedObject(&database, 17, {3, 5}), true, true},
      {"identified object", FBxPathedObject(&database, 9, {}, FBxObjectKind::IdentifiedObject), true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UTxSelection* selection = UTxSelection::Generate(c.object);
    ASSERT_EQ(c.made, selection != nullptr);
    if (!selection) continue;
    EXPECT_EQ(1u, selection->RefCount());
    EXPECT_EQ(c.object, selection->Target());  // a copy of the whole pathed object
    EXPECT_EQ(c.framework, FWxSelection::Cast(selection) != nullptr);
    if (c.framework) {
      // The cast must lead back to the same object, not to a new one with its own count.
      EXPECT_EQ(selection, static_cast<UTxSelection*>(FWxSelection::Cast(selection)));
    }
    EXPECT_EQ(1, LiveSelections());
    EXPECT_EQ(0u, selection->Release());
    EXPECT_EQ(0, LiveSelections());
  }
  EXPECT_EQ(nullptr, FWxSelection::Cast(nullptr));
}

TEST(SmartPtr, CountsEveryHolderAndReleasesWhenTheLastGoes) {
  RSeDatabase database;
  UTxSelection* generated = UTxSelection::Generate(FBxPathedObject(&database, 1));
  ASSERT_NE(nullptr, generated);
  {
    SmartPtr<FWxSelection> held;
    EXPECT_FALSE(held);
    held = FWxSelection::Cast(generated);  // adds its own reference
    EXPECT_EQ(2u, generated->RefCount());
    generated->Release();  // the generated reference goes; the pointer keeps the object
    EXPECT_EQ(1u, held->RefCount());

    SmartPtr<FWxSelection> copy = held;
    EXPECT_EQ(2u, held->RefCount());
    held = held.Get();  // assigning what it holds changes nothing
    EXPECT_EQ(2u, held->RefCount());
    // The move hands over the reference, so the count stays at 2 and the source is left empty.
    SmartPtr<FWxSelection> moved = std::move(copy);
    EXPECT_FALSE(copy);
    EXPECT_EQ(2u, held->RefCount());
    moved.Reset();
    EXPECT_EQ(1u, held->RefCount());

    // Replacing releases what was held before.
    SmartPtr<UTxSelection> other =
        SmartPtr<UTxSelection>::Adopt(UTxSelection::Generate(FBxPathedObject(&database, 2)));
    // Adopt takes over the reference from Generate without adding one; an added one would make
    // this 2 and leak the selection.
    EXPECT_EQ(1u, other->RefCount());
    EXPECT_EQ(2, LiveSelections());
    // The second selection loses its last reference and dies, while the first goes from 1 to 2.
    other = held.Get();
    EXPECT_EQ(1, LiveSelections());
    EXPECT_EQ(2u, held->RefCount());
  }
  EXPECT_EQ(0, LiveSelections());
}

}  // namespace

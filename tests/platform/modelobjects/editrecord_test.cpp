// An edit record's value read as each kind, as one table.
#include <gtest/gtest.h>

#include "fbxobjecteditrecord.h"

namespace {

// One value and the reading expected from each accessor, so a new row checks its value against
// every kind at once.
struct Row {
  const char* name;
  FBxObjectEditRecord::Value value;
  std::wstring text;
  // Text reads as true here for a nonzero number or TRUE; "12 mm" is neither and reads false.
  bool flag;
  int64_t integer;
  // A number that does not fit the type asked for reads as 0 and does not wrap: -7 gives 0 here,
  // and the largest uint64_t gives 0 in the integer column.
  uint64_t whole;
  BvGePoint3d point;
};

}  // namespace

TEST(EditRecord, EachValueReadsAsEveryKind) {
  const Row rows[] = {
      {"text number", std::wstring(L"42"), L"42", true, 42, 42, {}},
      {"text negative", std::wstring(L"-3"), L"-3", true, -3, 0, {}},
      {"text word", std::wstring(L"TRUE"), L"TRUE", true, 0, 0, {}},
      {"text false", std::wstring(L"false"), L"false", false, 0, 0, {}},
      {"text not a number", std::wstring(L"12 mm"), L"12 mm", false, 0, 0, {}},
      {"true", true, L"True", true, 1, 1, {}},
      {"false", false, L"False", false, 0, 0, {}},
      {"integer", int64_t{-7}, L"-7", true, -7, 0, {}},
      {"unsigned beyond the signed range", uint64_t{0xFFFFFFFFFFFFFFFFull}, L"18446744073709551615", true, 0,
       0xFFFFFFFFFFFFFFFFull, {}},
      {"point", BvGePoint3d{1, 2.5, -0.125}, L"1, 2.5, -0.125", true, 0, 0, {1, 2.5, -0.125}},
      {"vector", BvGeVector3d{0, 0, 0}, L"0, 0, 0", false, 0, 0, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const FBxObjectEditRecord record(L"Name", row.value);
    EXPECT_EQ(L"Name", record.Name());
    EXPECT_EQ(row.text, record.AsString());
    EXPECT_EQ(row.flag, record.AsBool());
    EXPECT_EQ(row.integer, record.AsInteger());
    EXPECT_EQ(row.whole, record.AsUnsigned());
    EXPECT_EQ(row.point, record.AsPoint());
    // The vector has no column of its own: it must carry the point's coordinates, so points and
    // vectors read as each other.
    EXPECT_EQ((BvGeVector3d{row.point.x, row.point.y, row.point.z}), record.AsVector());
  }
}

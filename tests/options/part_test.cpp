// Part options: the record over the part area and the sketch values part modeling uses, the
// choices, the gated flag, and the three part-file open preferences.
#include <string>
#include <vector>

#include <fwxpartpreferences.h>
#include <fwxsketchpreferences.h>

#include "options_fixture.h"

namespace {

using namespace QzOptionsTest;

// References into the store, so a test can place values there that no put would accept and then
// see how the getters answer.
FWxPartPreferences& Part() { return FWxPreferences::Store().GetPartPreferences(); }
FWxSketchPreferences& Sketch() { return FWxPreferences::Store().GetSketchPreferences(); }

// Matches a whole "name=value" member. The run is padded with a space so that its last member
// matches too, and the space after the member keeps "carriedSketchFlag=1" from being found in
// "carriedSketchFlag=10".
bool Has(const std::string& run, const std::string& member) { return (run + " ").find(" " + member + " ") != std::string::npos; }

class PartTest : public OptionsSession {
 protected:
  void SetUp() override {
    OptionsSession::SetUp();
    part_ = Object(app_, L"PartOptions");
    ASSERT_TRUE(part_);
    // Cleared once more after the fetch, so a test starts with empty logs whatever fetching the
    // object wrote.
    QzControl::ClearAllLogs();
  }
  void TearDown() override {
    // The object goes before the base stops the server session.
    part_.Release();
    OptionsSession::TearDown();
  }
  CComPtr<IDispatch> part_;
};

TEST_F(PartTest, GettersAndFaces) {
  EXPECT_TRUE(Object(app_, L"PartOptions").IsEqualObject(part_));
  CComPtr<PartOptions> early;
  ASSERT_EQ(S_OK, server_->get_PartOptions(&early));
  EXPECT_TRUE(early.IsEqualObject(part_));
  // The part options must offer the object-support interface as well as their own, IDispatch and
  // IUnknown.
  ExpectFaces({part_, &IID_PartOptions, true, 0x03012100});
  EXPECT_TRUE(Object(part_, L"Parent").IsEqualObject(app_));
}

// Every record Boolean: a changed value sends the whole record (15 members, the carried sketch
// flag among them unchanged) and saves; an unchanged one sends only where there is no equality test.
TEST_F(PartTest, RecordBooleans) {
  struct Row {
    const wchar_t* name;
    bool FWxPartPreferences::*field;
    // True where the put compares with the stored value first and sends nothing when they are
    // equal.
    bool compared;
  } rows[] = {
      {L"PartOption1", &FWxPartPreferences::partOption1, false},
      {L"PartOption2", &FWxPartPreferences::partOption2, false},
      {L"PartOption3", &FWxPartPreferences::partOption3, true},
      {L"PartOption4", &FWxPartPreferences::partOption4, true},
      {L"PartOption6", &FWxPartPreferences::partOption6, true},
      {L"PartOption7", &FWxPartPreferences::partOption7, false},
      {L"PartOption8", &FWxPartPreferences::partOption8, false},
      {L"PartOption9", &FWxPartPreferences::partOption8, false},
      {L"PartOption10", &FWxPartPreferences::partOption10, false},
  };
  // Both sketch values are seeded non-zero, so a put that cleared them instead of carrying them
  // along would show at the end of each pass.
  Sketch().carriedFlag = true;
  Sketch().partChoiceWord = 0x4;
  for (const Row& row : rows) {
    SCOPED_TRACE(Narrow(row.name));
    const bool before = Part().*row.field;
    // A copy, not a reference: it has to keep the state from before the puts, as the expected
    // record is built from it below.
    const FWxPartPreferences others = Part();
    // Unchanged.
    QzControl::ClearAllLogs();
    unsigned saves = FWxPreferences::SaveCount();
    EXPECT_EQ(S_OK, Write(part_, row.name, CComVariant(before)));
    // Writing back the stored value tells the two kinds apart: a compared property logs no run and
    // no save, the others one of each.
    EXPECT_EQ(row.compared ? 0u : 1u, RunsOf("PMxPartOptionsRequest").size());
    EXPECT_EQ(saves + (row.compared ? 0 : 1), FWxPreferences::SaveCount());
    // Changed.
    QzControl::ClearAllLogs();
    saves = FWxPreferences::SaveCount();
    EXPECT_EQ(S_OK, Write(part_, row.name, CComVariant(!before)));
    const std::vector<std::string> runs = RunsOf("PMxPartOptionsRequest");
    ASSERT_EQ(1u, runs.size());
    // Members are counted by their equals signs, so this fails when a member is added to the
    // request or dropped from it.
    EXPECT_EQ(15, MemberCount(runs[0])) << runs[0];
    EXPECT_TRUE(Has(runs[0], "carriedSketchFlag=1")) << runs[0];
    EXPECT_EQ(saves + 1, FWxPreferences::SaveCount());
    EXPECT_EQ(!before, Part().*row.field);
    EXPECT_EQ(CComVariant(!before), Read(part_, row.name));
    // The expected record is the earlier copy with this one field flipped, so a put that also
    // disturbs a neighbouring field is caught.
    FWxPartPreferences expected = others;
    expected.*row.field = !before;
// FWX_PART_PREFERENCES applies the macro to each field it lists. Only the field argument is used,
// and its name is printed when the values differ.
#define EXPECT_SAME(type, field, initial, name) EXPECT_EQ(expected.field, Part().field) << #field;
    FWX_PART_PREFERENCES(EXPECT_SAME)
#undef EXPECT_SAME
    EXPECT_TRUE(Sketch().carriedFlag);
    EXPECT_EQ(0x4u, Sketch().partChoiceWord);
  }
  // The ninth is the eighth.
  EXPECT_EQ(S_OK, Write(part_, L"PartOption9", CComVariant(true)));
  EXPECT_EQ(VARIANT_TRUE, Read(part_, L"PartOption8").boolVal);
  EXPECT_EQ(S_OK, Write(part_, L"PartOption8", CComVariant(false)));
  EXPECT_EQ(VARIANT_FALSE, Read(part_, L"PartOption9").boolVal);
}

// PartChoice1 over the three bits of the sketch area's word: A first, then C, then B; a put sets
// one or none and keeps the word's other bits.
TEST_F(PartTest, PartChoice1) {
  // Bit 0x1 answers 0xD702, 0x4 answers 0xD703 and 0x2 answers 0xD704, tested in that order. So
  // 0x5 gives 0xD702 and 0x6 gives 0xD703, while 0x8 alone has none of the three and gives 0xD701.
  struct Get {
    uint32_t word;
    LONG value;
  } gets[] = {{0x0, 0xD701}, {0x1, 0xD702}, {0x5, 0xD702}, {0x7, 0xD702}, {0x4, 0xD703},
              {0x6, 0xD703}, {0x2, 0xD704}, {0x8, 0xD701}};
  for (const Get& g : gets) {
    Sketch().partChoiceWord = g.word;
    EXPECT_EQ(g.value, Read(part_, L"PartChoice1").lVal) << g.word;
  }
  struct Put {
    LONG value;
    uint32_t bits;
  } puts[] = {{0xD701, 0x0}, {0xD702, 0x1}, {0xD703, 0x4}, {0xD704, 0x2}};
  for (const Put& p : puts) {
    // Starts with all three choice bits and one foreign bit set, so a put must clear as well as
    // set: 0xD703 turns 0xF into 0xC, keeping 0x8.
    Sketch().partChoiceWord = 0x8 | 0x7;
    EXPECT_EQ(S_OK, Write(part_, L"PartChoice1", CComVariant(p.value))) << p.value;
    EXPECT_EQ(0x8u | p.bits, Sketch().partChoiceWord) << p.value;
    EXPECT_EQ(p.value, Read(part_, L"PartChoice1").lVal);
  }
  QzControl::ClearAllLogs();
  // The values just outside the range on both sides, and zero, are refused before anything is
  // sent.
  for (LONG bad : {0xD700, 0xD705, 0}) EXPECT_EQ(E_INVALIDARG, Write(part_, L"PartChoice1", CComVariant(bad)));
  EXPECT_TRUE(RunsOf("PMx").empty());
}

TEST_F(PartTest, PartChoices2And3) {
  struct Row {
    const wchar_t* name;
    uint32_t FWxPartPreferences::*field;
    // The stored number is an offset from the first constant: PartChoice2 maps 0 to 3 onto 0xE301
    // to 0xE304, PartChoice3 maps 0 to 2 onto 0xE401 to 0xE403.
    LONG first;
    uint32_t count;
  } rows[] = {{L"PartChoice2", &FWxPartPreferences::partChoice2, 0xE301, 4},
              {L"PartChoice3", &FWxPartPreferences::partChoice3, 0xE401, 3}};
  for (const Row& row : rows) {
    SCOPED_TRACE(Narrow(row.name));
    for (uint32_t stored = 0; stored < row.count; ++stored) {
      Part().*row.field = stored;
      EXPECT_EQ(row.first + LONG(stored), Read(part_, row.name).lVal);
      // Zeroed so that the put below has to write the number itself rather than find it there from
      // the getter check.
      Part().*row.field = 0;
      // The cast keeps the sum a LONG; adding the unsigned number directly would give the variant
      // an unsigned type.
      EXPECT_EQ(S_OK, Write(part_, row.name, CComVariant(row.first + LONG(stored))));
      EXPECT_EQ(stored, Part().*row.field);
    }
    // One past the last valid number, which no put can store: the getter must fail rather than
    // answer a constant outside the range.
    Part().*row.field = row.count;
    Read(part_, row.name, E_FAIL);
    QzControl::ClearAllLogs();
    EXPECT_EQ(E_INVALIDARG, Write(part_, row.name, CComVariant(row.first + LONG(row.count))));
    EXPECT_EQ(E_INVALIDARG, Write(part_, row.name, CComVariant(row.first - 1)));
    EXPECT_TRUE(RunsOf("PMx").empty());
    // The refused puts leave even this out-of-range number alone.
    EXPECT_EQ(row.count, Part().*row.field);
  }
}

// PartOption5 answers only while PartOption4 is set, both ways; then it has the equality test.
TEST_F(PartTest, PartOption5FollowsPartOption4) {
  // The gate is closed over a stored true, so the failures below come from PartOption4 and not
  // from the value itself.
  Part().partOption4 = false;
  Part().partOption5 = true;
  Read(part_, L"PartOption5", E_FAIL);
  QzControl::ClearAllLogs();
  EXPECT_EQ(E_FAIL, Write(part_, L"PartOption5", CComVariant(false)));
  EXPECT_TRUE(RunsOf("PMx").empty());
  EXPECT_TRUE(Part().partOption5);
  EXPECT_EQ(S_OK, Write(part_, L"PartOption4", CComVariant(true)));
  // Opening the gate brings back the true stored earlier; neither the closed gate nor the refused
  // put has changed it.
  EXPECT_EQ(VARIANT_TRUE, Read(part_, L"PartOption5").boolVal);
  QzControl::ClearAllLogs();
  EXPECT_EQ(S_OK, Write(part_, L"PartOption5", CComVariant(true)));
  EXPECT_TRUE(RunsOf("PMx").empty());
  EXPECT_EQ(S_OK, Write(part_, L"PartOption5", CComVariant(false)));
  EXPECT_EQ(1u, RunsOf("PMxPartOptionsRequest").size());
  EXPECT_FALSE(Part().partOption5);
}

// The open preferences: PartOpenFlag always sends (the file open options' own put compares),
// PartDesignView compares, then validates; PartOpenFlag2 is the file open options' body.
TEST_F(PartTest, OpenPreferences) {
  // A second object over the same stored preferences, used to check that a put through the part
  // options is seen there as well.
  CComPtr<IDispatch> open = Object(Object(app_, L"FileOptions"), L"FileOpenOptions");
  ASSERT_TRUE(open);
  const unsigned saves = FWxPreferences::SaveCount();
  EXPECT_EQ(S_OK, Write(part_, L"PartOpenFlag", CComVariant(false)));
  EXPECT_EQ(S_OK, Write(part_, L"PartOpenFlag", CComVariant(true)));
  // Comparing the full entries shows that each request carries this one member, not a whole
  // record, and that they ran in order. The outer parentheses keep the commas inside the braces
  // from splitting the macro's arguments.
  EXPECT_EQ((std::vector<std::string>{"FWxFileOptionsRequest partOpenFlag1=0", "FWxFileOptionsRequest partOpenFlag1=1"}),
            RunsOf("FWx"));
  EXPECT_EQ(saves + 2, FWxPreferences::SaveCount());
  EXPECT_EQ(VARIANT_TRUE, Read(open, L"PartOpenFlag").boolVal);

  QzControl::ClearAllLogs();
  EXPECT_EQ(0xE007, Read(part_, L"PartDesignView").lVal);
  EXPECT_EQ(S_OK, Write(part_, L"PartDesignView", CComVariant(LONG(0xE007))));
  EXPECT_TRUE(RunsOf("FWx").empty());
  // Differs from the current view, so it gets past the comparison and is then refused by the
  // validation, with nothing sent.
  EXPECT_EQ(E_INVALIDARG, Write(part_, L"PartDesignView", CComVariant(LONG(0xE005))));
  EXPECT_TRUE(RunsOf("FWx").empty());
  EXPECT_EQ(S_OK, Write(part_, L"PartDesignView", CComVariant(LONG(0xE001))));
  EXPECT_EQ(0xE001, Read(part_, L"PartDesignView").lVal);
  EXPECT_EQ(0xE001, Read(open, L"PartDesignView").lVal);
  EXPECT_FALSE(File().defaultDesignViewName.empty());
  // A stored text the getter does not know is its failure, and the put's.
  File().defaultDesignViewName = L"Somebody's view";
  Read(part_, L"PartDesignView", E_FAIL);
  EXPECT_EQ(E_FAIL, Write(part_, L"PartDesignView", CComVariant(LONG(0xE007))));

  EXPECT_EQ(S_OK, Write(part_, L"PartOpenFlag2", CComVariant(true)));
  EXPECT_TRUE(File().partOpenFlag2);
  EXPECT_EQ(VARIANT_TRUE, Read(open, L"PartOpenFlag2").boolVal);

  QzControl::FailNext("SVxUtil::GetPreferences", 1000, 0);
  Read(part_, L"PartOpenFlag", E_FAIL);
  QzControl::ResetFaults();

  // InactivePartFlag accepts a put but keeps reading false. The empty prefix in RunsOf matches any
  // request class, so no request of any kind may have been sent.
  QzControl::ClearAllLogs();
  EXPECT_EQ(VARIANT_FALSE, Read(part_, L"InactivePartFlag").boolVal);
  EXPECT_EQ(S_OK, Write(part_, L"InactivePartFlag", CComVariant(true)));
  EXPECT_EQ(VARIANT_FALSE, Read(part_, L"InactivePartFlag").boolVal);
  EXPECT_TRUE(RunsOf("").empty());
}

// The Application gone: Parent fails, the record and the open preferences still work.
TEST_F(PartTest, WithoutTheApplication) {
  // The test's own reference keeps part_ alive; only its way back to the Application is gone.
  ReleaseApplication();
  Read(part_, L"Parent", E_FAIL);
  EXPECT_EQ(S_OK, Write(part_, L"PartOption1", CComVariant(false)));
  EXPECT_FALSE(Part().partOption1);
  EXPECT_EQ(S_OK, Write(part_, L"PartOpenFlag", CComVariant(true)));
  EXPECT_EQ(VARIANT_TRUE, Read(part_, L"PartOpenFlag").boolVal);
}

TEST_F(PartTest, SavedOptionsAreLoadedAgain) {
  // The two choices live in different areas, partChoice3 in the part record and PartChoice1 in the
  // sketch word, so both areas have to be saved and loaded. 0xE403 is stored as 2 and 0xD704 as
  // bit 0x2.
  EXPECT_EQ(S_OK, Write(part_, L"PartChoice3", CComVariant(LONG(0xE403))));
  EXPECT_EQ(S_OK, Write(part_, L"PartChoice1", CComVariant(LONG(0xD704))));
  FWxPreferences::Store().Reset();
  // Shows that the reset took effect, so the 0xE403 read below must come from the registry.
  EXPECT_EQ(0u, Part().partChoice3);
  FWxPreferences::Store().LoadFromRegistry();
  EXPECT_EQ(0xE403, Read(part_, L"PartChoice3").lVal);
  EXPECT_EQ(0xD704, Read(part_, L"PartChoice1").lVal);
}

}  // namespace

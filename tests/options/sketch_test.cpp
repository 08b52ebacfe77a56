// Sketch, heads-up display and 3D sketch options and the sketch constraint settings.
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <fwxsketchpreferences.h>
#include <rdxplanarsketch.h>
#include <smxdisplaypreferences.h>

#include "options_fixture.h"
#include "qzsketchoptions.h"

namespace {

using namespace QzOptionsTest;

// A reference to the live store. Assigning through it skips the requests and the save, which is
// how the tests plant values the interface would not accept. A test that needs the earlier state
// must take a copy.
FWxSketchPreferences& Sketch() { return FWxPreferences::Store().GetSketchPreferences(); }
SMxDisplayPreferences& Display() { return FWxPreferences::Store().GetDisplayPreferences(); }

// The runs of the sketch, constraint and relax-mode requests (and any framework option request),
// in order: what was sent.
std::vector<std::string> AllRuns() {
  std::vector<std::string> runs;
  for (const std::string& e : QzControl::LogEntries("framework.preferences"))
    if ((e.rfind("PMx", 0) == 0 || e.rfind("SCx", 0) == 0 || e.rfind("FWx", 0) == 0) &&
        e.find(" refused") == std::string::npos)
      runs.push_back(e);
  return runs;
}
// The name has to be followed by a space or be the whole entry, so a request whose name merely
// starts the same way is not counted.
std::vector<std::string> Runs(const std::string& request) {
  std::vector<std::string> runs;
  for (const std::string& run : AllRuns())
    if (run.rfind(request + " ", 0) == 0 || run == request) runs.push_back(run);
  return runs;
}
// Entries are written as name=value pairs, so the number of equals signs is the number of members:
// "SCxRelaxModeReq relax=1" has one.
int Members(const std::string& run) {
  int n = 0;
  for (char c : run) n += c == '=';
  return n;
}

// Holds the four option objects under test. The heads-up display and constraint objects are
// reached through the sketch options, which are their creator and their Parent, so SetUp has to
// fetch the sketch options first.
class SketchTest : public OptionsSession {
 protected:
  void SetUp() override {
    OptionsSession::SetUp();
    sketch_ = Object(app_, L"SketchOptions");
    sketch3d_ = Object(app_, L"Sketch3DOptions");
    ASSERT_TRUE(sketch_ && sketch3d_);
    hud_ = Object(sketch_, L"HeadsUpDisplayOptions");
    constraints_ = Object(sketch_, L"SketchConstraintSettings");
    ASSERT_TRUE(hud_ && constraints_);
    // Cleared last, so that nothing logged while the objects were made is counted by a test.
    QzControl::ClearAllLogs();
  }
  void TearDown() override {
    hud_.Release();
    constraints_.Release();
    sketch_.Release();
    sketch3d_.Release();
    OptionsSession::TearDown();
  }
  enum Which { kSketch, kSketch3D, kHud, kConstraints };
  // Lends the pointer without adding a reference, so the caller must not release it. It is null
  // once the member has been released.
  IDispatch* Of(Which which) {
    switch (which) {
      case kSketch: return sketch_;
      case kSketch3D: return sketch3d_;
      case kHud: return hud_;
      case kConstraints: return constraints_;
    }
    // Reached only for a value outside the enumeration.
    return nullptr;
  }
  CComPtr<IDispatch> sketch_, sketch3d_, hud_, constraints_;
};

TEST_F(SketchTest, GettersAndFaces) {
  // Asking again gives the same object and not a second one over the same options.
  EXPECT_TRUE(Object(app_, L"SketchOptions").IsEqualObject(sketch_));
  EXPECT_TRUE(Object(app_, L"Sketch3DOptions").IsEqualObject(sketch3d_));
  EXPECT_TRUE(Object(sketch_, L"HeadsUpDisplayOptions").IsEqualObject(hud_));
  EXPECT_TRUE(Object(sketch_, L"SketchConstraintSettings").IsEqualObject(constraints_));
  CComPtr<SketchOptions> early;
  // The typed getter has to lead to the same object as the lookup by name.
  ASSERT_EQ(S_OK, server_->get_SketchOptions(&early));
  EXPECT_TRUE(early.IsEqualObject(sketch_));
  const FacesRow rows[] = {{sketch_, &IID_SketchOptions, true, 0x03010B00},
              {sketch3d_, &IID_Sketch3DOptions, true, 0x03012200},
              {hud_, &IID_HeadsUpDisplayOptions, false, 0x03019600},
              {constraints_, &IID_SketchConstraintSettings, false, 0x0301DD00}};
  for (const FacesRow& row : rows) {
    ExpectFaces(row);
  }
  // The two children name the sketch options as their parent, not the Application.
  EXPECT_TRUE(Object(hud_, L"Parent").IsEqualObject(sketch_));
  EXPECT_TRUE(Object(constraints_, L"Parent").IsEqualObject(sketch_));
  EXPECT_TRUE(Object(sketch_, L"Parent").IsEqualObject(app_));
}

// Every record Boolean of the sketch and heads-up display options: a changed value sends the whole
// record (29 members) and saves; the store holds it and a get reads it.
TEST_F(SketchTest, EveryRecordBooleanSendsTheWholeRecord) {
  // Pairs each property with its field in the store, so a property wired to the wrong field is
  // caught. SketchOption12 is not listed because it is a bit of flagWord, which EdgeCases checks.
  struct Row {
    Which object;
    const wchar_t* name;
    bool FWxSketchPreferences::*field;
  } rows[] = {
      {kSketch, L"SketchOption1", &FWxSketchPreferences::sketchOption1},
      {kSketch, L"SketchOption2", &FWxSketchPreferences::sketchOption2},
      {kSketch, L"SketchOption3", &FWxSketchPreferences::sketchOption3},
      {kSketch, L"SketchOption4", &FWxSketchPreferences::sketchOption4},
      {kSketch, L"SketchOption5", &FWxSketchPreferences::sketchOption5},
      {kSketch, L"SketchOption6", &FWxSketchPreferences::sketchOption6},
      {kSketch, L"SketchOption7", &FWxSketchPreferences::sketchOption7},
      {kSketch, L"SketchOption8", &FWxSketchPreferences::sketchOption8},
      {kSketch, L"SketchOption9", &FWxSketchPreferences::sketchOption9},
      {kSketch, L"SketchOption10", &FWxSketchPreferences::sketchOption10},
      {kSketch, L"SketchOption11", &FWxSketchPreferences::sketchOption11},
      {kSketch, L"SketchOption13", &FWxSketchPreferences::sketchOption13},
      {kSketch, L"SketchOption14", &FWxSketchPreferences::sketchOption14},
      {kSketch, L"SketchOption15", &FWxSketchPreferences::sketchOption15},
      {kSketch3D, L"SketchOption16", &FWxSketchPreferences::sketchOption16},
      {kHud, L"HeadsUpDisplayOption1", &FWxSketchPreferences::hudOption1},
      {kHud, L"HeadsUpDisplayOption2", &FWxSketchPreferences::hudOption2},
      {kHud, L"HeadsUpDisplayOption3", &FWxSketchPreferences::hudOption3},
      {kHud, L"HeadsUpDisplayOption4", &FWxSketchPreferences::hudOption4},
      {kHud, L"HeadsUpDisplayOption5", &FWxSketchPreferences::hudOption5},
      {kHud, L"HeadsUpDisplayOption6", &FWxSketchPreferences::hudOption6},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(Narrow(row.name));
    IDispatch* object = Of(row.object);
    // The put uses the opposite of the current value, so it is a real change whatever the default
    // is.
    const bool before = Sketch().*row.field;
    // A copy of the whole record from before the put, the base for what is expected after it.
    const FWxSketchPreferences others = Sketch();
    QzControl::ClearAllLogs();
    const unsigned saves = FWxPreferences::SaveCount();
    EXPECT_EQ(S_OK, Write(object, row.name, CComVariant(!before)));
    const std::vector<std::string> runs = Runs("PMxSketchOptionsRequest");
    ASSERT_EQ(1u, runs.size());
    // One changed Boolean still sends all 29 members, so the values of the others travel with it
    // and have to arrive unchanged.
    EXPECT_EQ(29, Members(runs[0])) << runs[0];
    EXPECT_EQ(saves + 1, FWxPreferences::SaveCount());
    EXPECT_EQ(!before, Sketch().*row.field);
    // Compares the type as well as the value, so a number in place of a Boolean would fail.
    EXPECT_EQ(CComVariant(!before), Read(object, row.name));
    // Nothing else moved.
    FWxSketchPreferences expected = others;
    // Applies the one expected change to the copy. The flag word, the choice byte and the opacity
    // are then compared as samples of the members that must not move.
    expected.*row.field = !before;
    EXPECT_EQ(expected.flagWord, Sketch().flagWord);
    EXPECT_EQ(expected.choice2Byte, Sketch().choice2Byte);
    EXPECT_EQ(expected.sketchOpacity, Sketch().sketchOpacity);
  }
  // SketchOption16 is one value for both objects.
  EXPECT_EQ(Read(sketch_, L"SketchOption16"), Read(sketch3d_, L"SketchOption16"));
  // Changed through the sketch object and read through the 3D object, which shows one shared field
  // and not two that happen to start equal.
  EXPECT_EQ(S_OK, Write(sketch_, L"SketchOption16", CComVariant(!Sketch().sketchOption16)));
  EXPECT_EQ(Read(sketch_, L"SketchOption16"), Read(sketch3d_, L"SketchOption16"));
}

TEST_F(SketchTest, EdgeCases) {
  // The base for the count further down: exactly three of the puts until then may save.
  const unsigned saves = FWxPreferences::SaveCount();
  // Scale: the range, NaN, and an unchanged value that sends nothing.
  for (double refused : {0.19, 5.01, std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::infinity()})
    EXPECT_EQ(E_INVALIDARG, Write(sketch_, L"ScreenSpaceScale", CComVariant(refused))) << refused;
  EXPECT_TRUE(AllRuns().empty());
  for (double taken : {0.2, 5.0}) {
    EXPECT_EQ(S_OK, Write(sketch_, L"ScreenSpaceScale", CComVariant(taken)));
    // Both ends of the range are accepted, while 0.19 and 5.01 just outside it are refused.
    EXPECT_EQ(taken, Display().GetScreenSpaceScale(1));
  }
  QzControl::ClearAllLogs();
  // Unlike the record Booleans, the scale is compared first, and an equal value is dropped.
  EXPECT_EQ(S_OK, Write(sketch_, L"ScreenSpaceScale", CComVariant(5.0)));
  EXPECT_TRUE(AllRuns().empty());
  // The scale for the whole application is a separate value and stays at 1.0.
  EXPECT_EQ(1.0, Display().GetAppOptionScreenSpaceScale());
  // An unchanged record Boolean still sends and saves.
  EXPECT_EQ(S_OK, Write(sketch_, L"SketchOption3", Read(sketch_, L"SketchOption3")));
  EXPECT_EQ(1u, Runs("PMxSketchOptionsRequest").size());
  // The three are the scales 0.2 and 5.0 and the Boolean above. The refused scales and the
  // repeated 5.0 add nothing.
  EXPECT_EQ(saves + 3, FWxPreferences::SaveCount());
  // Choices.
  EXPECT_EQ(S_OK, Write(sketch_, L"SketchChoice2", CComVariant(LONG(12345))));
  // This choice accepts any number: only 0xC602 is shown to store 0, while the unknown 12345 is
  // stored as 1 and reads back as 0xC601.
  EXPECT_EQ(0xC601, Read(sketch_, L"SketchChoice2").lVal);
  EXPECT_EQ(1, Sketch().choice2Byte);
  EXPECT_EQ(S_OK, Write(sketch_, L"SketchChoice2", CComVariant(LONG(0xC602))));
  EXPECT_EQ(0, Sketch().choice2Byte);
  QzControl::ClearAllLogs();
  // The other two choices refuse an unknown constant with E_FAIL, whereas a number out of range
  // gives E_INVALIDARG. None of the four puts gets as far as a request.
  EXPECT_EQ(E_FAIL, Write(sketch_, L"SketchChoice1", CComVariant(LONG(0))));
  EXPECT_EQ(E_FAIL, Write(sketch_, L"SketchChoice3", CComVariant(LONG(0x6704))));
  EXPECT_EQ(E_INVALIDARG, Write(sketch_, L"SketchPercent", CComVariant(LONG(-1))));
  EXPECT_EQ(E_INVALIDARG, Write(sketch_, L"SketchOpacity", CComVariant(LONG(101))));
  EXPECT_TRUE(AllRuns().empty());
  EXPECT_EQ(S_OK, Write(sketch_, L"SketchChoice1", CComVariant(LONG(0xC502))));
  // SketchChoice1 has no field of its own. It is bit 25 of the flag word, clear for 0xC502 and set
  // for 0xC501.
  EXPECT_EQ(0u, Sketch().flagWord & (1u << 25));
  EXPECT_EQ(S_OK, Write(sketch_, L"SketchChoice1", CComVariant(LONG(0xC501))));
  EXPECT_NE(0u, Sketch().flagWord & (1u << 25));
  EXPECT_EQ(0xC501, Read(sketch_, L"SketchChoice1").lVal);
  EXPECT_EQ(S_OK, Write(sketch_, L"SketchOption12", CComVariant(true)));
  // SketchOption12 is bit 29 of the same word.
  EXPECT_NE(0u, Sketch().flagWord & (1u << 29));
  EXPECT_EQ(S_OK, Write(sketch_, L"SketchPercent", CComVariant(LONG(100))));
  EXPECT_EQ(100u, Sketch().sketchPercent);
  // Opacity: the stored fraction as a truncated percent.
  Sketch().sketchOpacity = 0.505f;
  // 0.505 times 100 is 50.5, and the half is dropped rather than rounded up.
  EXPECT_EQ(50, Read(sketch_, L"SketchOpacity").lVal);
  EXPECT_EQ(S_OK, Write(sketch_, L"SketchOpacity", CComVariant(LONG(25))));
  EXPECT_FLOAT_EQ(0.25f, Sketch().sketchOpacity);
  // Every percent reads back as put (53 / 100 as a float times 100 is 52.99...), and another put
  // keeps it.
  for (LONG percent : {LONG(0), LONG(29), LONG(53), LONG(59), LONG(100)}) {
    EXPECT_EQ(S_OK, Write(sketch_, L"SketchOpacity", CComVariant(percent)));
    EXPECT_EQ(percent, Read(sketch_, L"SketchOpacity").lVal);
    // Putting an unrelated Boolean sends the whole record, opacity included. If that trip lost a
    // little each time, 53 would turn into 52 without anyone touching it.
    EXPECT_EQ(S_OK, Write(sketch_, L"SketchOption1", Read(sketch_, L"SketchOption1")));
    EXPECT_EQ(percent, Read(sketch_, L"SketchOpacity").lVal);
  }
  // A stored choice 7 reads as 0x6702, which writes 2.
  Sketch().choice3Value = 7;
  EXPECT_EQ(0x6702, Read(sketch_, L"SketchChoice3").lVal);
  EXPECT_EQ(S_OK, Write(sketch_, L"SketchChoice3", CComVariant(LONG(0x6702))));
  // Putting back the very constant that was read replaces the 7 with 2, so reading and writing
  // this choice is not neutral.
  EXPECT_EQ(2u, Sketch().choice3Value);
  EXPECT_EQ(S_OK, Write(sketch_, L"SketchChoice3", CComVariant(LONG(0x6703))));
  // The constants do not follow the stored numbers: 0x6702 is 2 and 0x6703 is 1.
  EXPECT_EQ(1u, Sketch().choice3Value);
  EXPECT_EQ(S_OK, Write(sketch_, L"CoincidentDotVisible", CComVariant(false)));
  EXPECT_FALSE(Display().GetCoincidentDotVis());
  // SolveNoOp: the solver's switch, no request and no save.
  QzControl::ClearAllLogs();
  const unsigned before = FWxPreferences::SaveCount();
  EXPECT_EQ(S_OK, Write(sketch_, L"SolveNoOp", CComVariant(true)));
  EXPECT_TRUE(RDxPlanarSketch::IsSolveNoOp());
  EXPECT_EQ(VARIANT_TRUE, Read(sketch_, L"SolveNoOp").boolVal);
  // The switch is asked for without an object and so outlives this test; it is put back for the
  // tests that follow.
  EXPECT_EQ(S_OK, Write(sketch_, L"SolveNoOp", CComVariant(false)));
  EXPECT_TRUE(AllRuns().empty());
  EXPECT_EQ(before, FWxPreferences::SaveCount());
  // The inactive setting does nothing either way.
  EXPECT_EQ(S_OK, Write(sketch_, L"InactiveSketchSetting", CComVariant(true)));
  CComPtr<SketchOptions> early;
  ASSERT_EQ(S_OK, sketch_->QueryInterface(IID_SketchOptions, reinterpret_cast<void**>(&early)));
  // 7 is not a valid VARIANT_BOOL, so it proves that the getter answers S_OK without writing
  // anything.
  VARIANT_BOOL untouched = 7;
  EXPECT_EQ(S_OK, early->get_InactiveSketchSetting(&untouched));
  EXPECT_EQ(7, untouched);
}

// One put per class under each failure: nothing saved, the store as it was.
TEST_F(SketchTest, FailuresSendAndSaveNothing) {
  enum class Failure { NoStore, NoDisplay, NoFramework, Refused, NoRequest };
  struct Put {
    Which object;
    const wchar_t* name;
    const char* request;
    // Whether the row takes part in the NoDisplay failure. The constraint settings do not.
    bool display;
  } puts[] = {{kSketch, L"SketchOption1", "PMxSketchOptionsRequest", true},
              {kSketch3D, L"SketchOption16", "PMxSketchOptionsRequest", true},
              {kHud, L"HeadsUpDisplayOption1", "PMxSketchOptionsRequest", true},
              {kConstraints, L"SketchConstraintOption1", "SCxConstraintOptionsReq", false}};
  struct Row {
    Failure failure;
    HRESULT hr;
  } rows[] = {{Failure::NoStore, E_FAIL}, {Failure::NoDisplay, E_FAIL}, {Failure::NoFramework, E_FAIL},
              {Failure::Refused, E_FAIL}, {Failure::NoRequest, E_OUTOFMEMORY}};
  // Every failure is tried with each put. Only the request that cannot be made gives
  // E_OUTOFMEMORY; the other four give E_FAIL.
  for (const Row& row : rows) {
    for (const Put& put : puts) {
      if (row.failure == Failure::NoDisplay && !put.display) continue;
      SCOPED_TRACE(Narrow(put.name) + " failure " + std::to_string(static_cast<int>(row.failure)));
      // The NoFramework rounds shut the server down, so it is started again before the next put.
      if (!SVxApp::Get()) ASSERT_NE(nullptr, SVxApp::InitializeAsServer());
      // A copy, since Sketch() refers to the live record that a wrongly accepted put would change.
      const FWxSketchPreferences stored = Sketch();
      const unsigned saves = FWxPreferences::SaveCount();
      switch (row.failure) {
        // 1000 is more lookups than one put makes, so the store stays absent however often the
        // setter asks. The refusal and the failed creation concern a single call and are armed
        // once.
        case Failure::NoStore: QzControl::FailNext("SVxUtil::GetPreferences", 1000, 0); break;
        case Failure::NoDisplay: QzControl::FailNext("SMxDisplayPreferences::GetDisplayPreferences", 1000, 0); break;
        case Failure::NoFramework: SVxApp::TerminateServer(); break;
        case Failure::Refused: QzControl::FailNext("SVxApp::ProcessNoTxnRequest", 1, static_cast<int32_t>(E_FAIL)); break;
        case Failure::NoRequest: QzControl::FailNext(std::string(put.request) + ".Create", 1, 0); break;
      }
      EXPECT_EQ(row.hr, Write(Of(put.object), put.name, CComVariant(true)));
      // Cleared before the checks, or what is left of the 1000 failures would run into the next
      // round.
      QzControl::ResetFaults();
      EXPECT_EQ(saves, FWxPreferences::SaveCount());
      // One field for each of the four puts, all checked every time, so a put that lands in
      // another object's field shows as well.
      EXPECT_EQ(stored.sketchOption1, Sketch().sketchOption1);
      EXPECT_EQ(stored.sketchOption16, Sketch().sketchOption16);
      EXPECT_EQ(stored.hudOption1, Sketch().hudOption1);
      EXPECT_EQ(stored.constraintBoolB, Sketch().constraintBoolB);
    }
  }
  // With the rows in this order the server is already running here. The check matters if
  // NoFramework is ever moved to the end, as the session is then torn down without a server.
  if (!SVxApp::Get()) ASSERT_NE(nullptr, SVxApp::InitializeAsServer());
}

// The two bit tables, both ways, with the unmapped framework bits kept.
TEST_F(SketchTest, ConstraintBitTables) {
  // One row for each mapped bit: the set, the bit in the interface and the bit in the framework.
  // The two orders have nothing to do with each other, and the same interface bit means different
  // framework bits in the two sets: 0x001 is 0x4000 in set 1 and 0x0001 in set 2.
  struct Bit {
    int set;
    uint32_t api, framework;
  } bits[] = {{1, 0x001, 0x4000}, {1, 0x002, 0x0001}, {1, 0x004, 0x1000}, {1, 0x008, 0x0040}, {1, 0x010, 0x0200},
              {1, 0x020, 0x0004}, {1, 0x040, 0x0008}, {1, 0x080, 0x0010}, {1, 0x100, 0x0002}, {2, 0x001, 0x0001},
              {2, 0x002, 0x0004}, {2, 0x004, 0x0200}, {2, 0x008, 0x2000}, {2, 0x010, 0x1000}, {2, 0x020, 0x0400},
              {2, 0x040, 0x0080}, {2, 0x080, 0x0010}, {2, 0x100, 0x0040}, {2, 0x200, 0x4000}, {2, 0x400, 0x0020},
              {2, 0x800, 0x0800}};
  for (const Bit& b : bits) {
    SCOPED_TRACE(std::to_string(b.set) + ":" + std::to_string(b.api));
    // Both sets start empty, so the stored word has to equal the one mapped bit with nothing
    // added.
    Sketch().constraintSet1 = 0;
    Sketch().constraintSet2 = 0;
    const wchar_t* property = b.set == 1 ? L"SketchConstraintFlags1" : L"SketchConstraintFlags2";
    EXPECT_EQ(S_OK, Write(constraints_, property, CComVariant(LONG(b.api))));
    EXPECT_EQ(b.framework, b.set == 1 ? Sketch().constraintSet1 : Sketch().constraintSet2);
    EXPECT_EQ(LONG(b.api), Read(constraints_, property).lVal);
  }
  // Every API bit at once: only the table's reach the framework and read back.
  EXPECT_EQ(S_OK, Write(constraints_, L"SketchConstraintFlags1", CComVariant(LONG(-1))));
  // Nine rows belong to set 1, so their interface bits together make 0x1FF. The twelve of set 2
  // make 0xFFF.
  EXPECT_EQ(0x1FF, Read(constraints_, L"SketchConstraintFlags1").lVal);
  EXPECT_EQ(S_OK, Write(constraints_, L"SketchConstraintFlags2", CComVariant(LONG(0xFFFF))));
  EXPECT_EQ(0xFFF, Read(constraints_, L"SketchConstraintFlags2").lVal);
  // 0x2204 is 0x2000, 0x0200 and 0x0004, which the table turns into 0x008, 0x004 and 0x002,
  // together 0x00E.
  Sketch().constraintSet2 = 0x2204;
  EXPECT_EQ(0x00E, Read(constraints_, L"SketchConstraintFlags2").lVal);
  // Put 0x001 over a store without unmapped bits: set 1 is 0x4000 in the request.
  Sketch().constraintSet1 = 0;
  QzControl::ClearAllLogs();
  EXPECT_EQ(S_OK, Write(constraints_, L"SketchConstraintFlags1", CComVariant(LONG(1))));
  ASSERT_EQ(1u, Runs("SCxConstraintOptionsReq").size());
  // The spaces on both sides make the match cover the whole member, so neither a longer name nor a
  // longer number passes.
  EXPECT_NE(std::string::npos, Runs("SCxConstraintOptionsReq")[0].find(" set1=0x4000 ")) << Runs("SCxConstraintOptionsReq")[0];
  // Stored unmapped bits survive a put of another property.
  Sketch().constraintSet1 = 0x4000 | 0x0020 | 0x2000;
  Sketch().constraintSet2 = 0x0001 | 0x0008;
  // The request carries both sets along with the option, so they must be sent as stored and not
  // rebuilt from the interface bits, which would lose the unmapped ones.
  EXPECT_EQ(S_OK, Write(constraints_, L"SketchConstraintOption1", CComVariant(true)));
  EXPECT_EQ(0x4000u | 0x0020u | 0x2000u, Sketch().constraintSet1);
  EXPECT_EQ(0x0001u | 0x0008u, Sketch().constraintSet2);
  EXPECT_EQ(1u, Sketch().constraintBoolB);
  // And a flags put keeps them while replacing the mapped ones.
  EXPECT_EQ(S_OK, Write(constraints_, L"SketchConstraintFlags1", CComVariant(LONG(2))));
  // Interface bit 0x002 is 0x0001 in the framework. The mapped 0x4000 is gone because the put did
  // not name it, and the two unmapped bits stay, giving 0x2021.
  EXPECT_EQ(0x0001u | 0x0020u | 0x2000u, Sketch().constraintSet1);
}

TEST_F(SketchTest, ConstraintValues) {
  // The option numbers and the field letters run in different orders: option 2 is field A and
  // option 1 is field B. Fields D and G are missing here because they hold the two choices tested
  // below.
  struct Row {
    const wchar_t* name;
    uint32_t FWxSketchPreferences::*field;
  } rows[] = {{L"SketchConstraintOption2", &FWxSketchPreferences::constraintBoolA},
              {L"SketchConstraintOption1", &FWxSketchPreferences::constraintBoolB},
              {L"SketchConstraintOption3", &FWxSketchPreferences::constraintBoolC},
              {L"SketchConstraintOption6", &FWxSketchPreferences::constraintBoolE},
              {L"SketchConstraintOption7", &FWxSketchPreferences::constraintBoolF},
              {L"SketchConstraintOption4", &FWxSketchPreferences::constraintBoolH},
              {L"SketchConstraintOption5", &FWxSketchPreferences::constraintBoolI},
              {L"SketchConstraintOption8", &FWxSketchPreferences::constraintBoolJ}};
  for (const Row& row : rows) {
    SCOPED_TRACE(Narrow(row.name));
    Sketch().*row.field = 5;  // non-zero reads true
    EXPECT_EQ(VARIANT_TRUE, Read(constraints_, row.name).boolVal);
    const unsigned saves = FWxPreferences::SaveCount();
    // The current value still sends and saves.
    EXPECT_EQ(S_OK, Write(constraints_, row.name, CComVariant(true)));
    // Putting true writes 1 and does not keep the 5, so the stored value is normalised even though
    // the property read true already.
    EXPECT_EQ(1u, Sketch().*row.field);
    EXPECT_EQ(saves + 1, FWxPreferences::SaveCount());
    EXPECT_EQ(S_OK, Write(constraints_, row.name, CComVariant(false)));
    EXPECT_EQ(0u, Sketch().*row.field);
  }
  EXPECT_EQ(S_OK, Write(constraints_, L"SketchConstraintChoice1", CComVariant(LONG(7))));
  // An unknown constant is accepted and reads as 0xC601.
  EXPECT_EQ(0xC601, Read(constraints_, L"SketchConstraintChoice1").lVal);
  EXPECT_EQ(S_OK, Write(constraints_, L"SketchConstraintChoice1", CComVariant(LONG(0xC602))));
  // The same two constants as in SketchChoice2, but stored the other way round: 0xC602 is 1 here
  // and 0 there.
  EXPECT_EQ(1u, Sketch().constraintBoolG);
  QzControl::ClearAllLogs();
  // This choice, unlike the one above, refuses an unknown constant and sends nothing.
  EXPECT_EQ(E_FAIL, Write(constraints_, L"SketchConstraintChoice2", CComVariant(LONG(7))));
  EXPECT_TRUE(AllRuns().empty());
  EXPECT_EQ(S_OK, Write(constraints_, L"SketchConstraintChoice2", CComVariant(LONG(0x19A02))));
  EXPECT_EQ(1u, Sketch().constraintBoolD);
  EXPECT_EQ(0x19A02, Read(constraints_, L"SketchConstraintChoice2").lVal);
  // RelaxMode: its own request, no save.
  QzControl::ClearAllLogs();
  const unsigned saves = FWxPreferences::SaveCount();
  EXPECT_EQ(S_OK, Write(constraints_, L"RelaxMode", CComVariant(true)));
  // The full list is compared, so no constraint request may come along with it.
  EXPECT_EQ((std::vector<std::string>{"SCxRelaxModeReq relax=1"}), AllRuns());
  EXPECT_EQ(saves, FWxPreferences::SaveCount());
  EXPECT_EQ(VARIANT_TRUE, Read(constraints_, L"RelaxMode").boolVal);
  // RelaxMode is not saved, but reading it needs the store just as the saved options do.
  QzControl::FailNext("SVxUtil::GetPreferences", 1000, 0);
  Read(constraints_, L"RelaxMode", E_FAIL);
  Read(constraints_, L"SketchConstraintOption1", E_FAIL);
  QzControl::ResetFaults();
}

TEST_F(SketchTest, ChildrenKeepTheirCreatorAfterTheApplication) {
  // The fixture's own references have to go first. After this only the two children can be keeping
  // the sketch options alive.
  sketch_.Release();
  sketch3d_.Release();
  ReleaseApplication();
  // The Application gone: Parent of the sketch options fails, everything else works.
  CComPtr<IDispatch> parent = Object(hud_, L"Parent");
  // The child still reaches its creator, so it must hold a reference to it.
  ASSERT_TRUE(parent);
  // The creator in turn does not keep the Application alive, and its own Parent fails once that is
  // gone.
  Read(parent, L"Parent", E_FAIL);
  // Unlike the changed save flags, this put works without the Application.
  EXPECT_EQ(S_OK, Write(hud_, L"HeadsUpDisplayOption2", CComVariant(true)));
  EXPECT_TRUE(Object(constraints_, L"Parent").IsEqualObject(parent));
  EXPECT_TRUE(Object(parent, L"HeadsUpDisplayOptions").IsEqualObject(hud_));
  // Dropped so that the children are once more the only holders and their last release is the one
  // that counts.
  parent.Release();
  // The last releases free the children and their creator once: the live check sees nothing left.
  hud_.Release();
  // The second child goes on working after the first is freed, so the creator must not go away
  // with the first one.
  EXPECT_EQ(S_OK, Write(constraints_, L"SketchConstraintOption3", CComVariant(true)));
  constraints_.Release();
}

TEST_F(SketchTest, SavedOptionsAreLoadedAgain) {
  EXPECT_EQ(S_OK, Write(sketch_, L"SketchPercent", CComVariant(LONG(42))));
  EXPECT_EQ(S_OK, Write(constraints_, L"SketchConstraintFlags2", CComVariant(LONG(0x800))));
  // Memory goes back to the defaults, where the percent is 50. Only the registry can then bring
  // back the 42.
  FWxPreferences::Store().Reset();
  EXPECT_EQ(50u, Sketch().sketchPercent);
  FWxPreferences::Store().LoadFromRegistry();
  EXPECT_EQ(42u, Sketch().sketchPercent);
  // The bits are saved in the framework's form and translated on reading, so this covers both the
  // saved word and the table.
  EXPECT_EQ(0x800, Read(constraints_, L"SketchConstraintFlags2").lVal);
}

}  // namespace

// DisplayOptions through the server Application, late-bound by name: the enumeration tables both
// ways, the ranges, the fill that carries the whole visual style, the edge colours, the enhanced
// resolution a refused request leaves as it was, and the object once the Application is gone.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include <fwxdisplayrequests.h>
#include <fwxpreferences.h>
#include <qzcolor.h>
#include <svxutil.h>

#include "options_fixture.h"

namespace {

using namespace QzOptionsTest;

// Returns the live record, not a copy. Tests assign through it to set a starting state without a
// request, and a test that needs a snapshot has to copy it into a value of its own.
SMxDisplayPreferences& Display() { return FWxPreferences::Store().GetDisplayPreferences(); }
// The style is a member of the display record, so copying that record copies the style too.
SMxVisualStyle& Style() { return Display().style; }

// The variant takes its own reference to the colour, so the object outlives the local smart
// pointer that is released on return.
CComVariant ColorVariant(BYTE r, BYTE g, BYTE b, double opacity = 1.0) {
  CComPtr<Color> color;
  EXPECT_EQ(S_OK, CQzColor::Create(r, g, b, opacity, &color));
  CComVariant v(static_cast<IDispatch*>(color.p));
  return v;
}

// Works through IDispatch alone, so each test covers name lookup and variant conversion along with
// the property itself. The object is released before the base class ends the session.
class DisplayOptionsTest : public OptionsSession {
 protected:
  void SetUp() override {
    OptionsSession::SetUp();
    display_ = Object(app_, L"DisplayOptions");
    ASSERT_TRUE(display_);
  }
  void TearDown() override {
    display_.Release();
    OptionsSession::TearDown();
  }
  // Counts the requests logged since the logs were last cleared. In a test that doesn't clear them
  // between steps the number is a running total.
  int Sent() { return Entries("framework", "ProcessNoTxnRequest "); }
  // A colour put the way a script's Set makes it.
  HRESULT PutRef(const wchar_t* name, const CComVariant& value) {
    DISPID id = DISPID_UNKNOWN;
    LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
    EXPECT_EQ(S_OK, display_->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id));
    // The flag is the point of this helper: an object assigned by reference arrives as
    // PROPERTYPUTREF, not as the plain put used for numbers and booleans.
    return QzTest::ById(display_, id, DISPATCH_PROPERTYPUTREF, {value});
  }
  CComPtr<IDispatch> display_;
};

TEST_F(DisplayOptionsTest, EnumerationsMapBothWays) {
  struct Row {
    const wchar_t* property;
    LONG publicValue;
    std::function<void()> setFramework;  // the framework value the public value stands for
    std::function<bool()> isFramework;
  };
  std::vector<Row> rows;
  // The position is the framework value, and the public values don't follow its order: framework 1
  // is 0x2204, 2 is 0x2203 and 3 is 0x2208. Adding an offset would therefore give wrong modes.
  const LONG modes[] = {0x2202, 0x2204, 0x2203, 0x2208, 0x2207, 0x2205, 0x2206, 0x2209, 0x220A, 0x220B, 0x220C};
  for (uint32_t m = 0; m < 11; ++m)
    rows.push_back({L"RenderingMode", modes[m], [m] { Style().renderingMode = m; },
                    [m] { return Style().renderingMode == m; }});
  for (uint32_t p = 0; p < 3; ++p)
    rows.push_back({L"ProjectionType", static_cast<LONG>(0x15101 + p), [p] { Style().projectionType = p; },
                    [p] { return Style().projectionType == p; }});
  // Reading yields the block that starts at 0x17604; the puts of the lower block have a test of
  // their own.
  for (uint32_t q = 0; q < 3; ++q)
    rows.push_back({L"LumivexQuality", static_cast<LONG>(0x17604 + q), [q] { Style().lumivexQuality = q; },
                    [q] { return Style().lumivexQuality == q; }});
  rows.push_back({L"ConstrainedOrbit", 0x15001, [] { Display().constrainedOrbit = false; },
                  [] { return !Display().constrainedOrbit; }});
  rows.push_back({L"ConstrainedOrbit", 0x15002, [] { Display().constrainedOrbit = true; },
                  [] { return Display().constrainedOrbit; }});
  // This property spans two stored fields, so both are set together. One half pixel is 0xE601
  // without enhanced resolution and 0xE604 with it; the deviation alone can't tell them apart.
  auto chordal = [](uint32_t halfPixels, bool enhanced) {
    return [=] {
      Display().chordalDeviationInHalfPixels = halfPixels;
      Display().enhancedResolution = enhanced;
    };
  };
  auto isChordal = [](uint32_t halfPixels, bool enhanced) {
    return [=] { return Display().chordalDeviationInHalfPixels == halfPixels && Display().enhancedResolution == enhanced; };
  };
  rows.push_back({L"ChordalDeviation", 0xE601, chordal(1, false), isChordal(1, false)});
  rows.push_back({L"ChordalDeviation", 0xE604, chordal(1, true), isChordal(1, true)});
  rows.push_back({L"ChordalDeviation", 0xE602, chordal(2, false), isChordal(2, false)});
  rows.push_back({L"ChordalDeviation", 0xE603, chordal(4, false), isChordal(4, false)});

  for (const Row& row : rows) {
    SCOPED_TRACE(Narrow(row.property) + " " + std::to_string(row.publicValue));
    // Starting from the defaults keeps a value left by an earlier row from passing for this one's.
    FWxPreferences::Store().Reset();
    row.setFramework();
    const CComVariant read = Read(display_, row.property);
    ASSERT_EQ(VT_I4, read.vt);
    EXPECT_EQ(row.publicValue, read.lVal);
    // The other way: from any other value of the table, the put lands on this one.
    FWxPreferences::Store().Reset();
    // Moves the store to the first other value of the same property, so the put is a real change.
    // For ConstrainedOrbit 0x15001 that is the row of 0x15002, which stores true, and the put must
    // bring it back to false.
    for (const Row& other : rows)
      if (std::wstring(other.property) == row.property && other.publicValue != row.publicValue) {
        other.setFramework();
        break;
      }
    EXPECT_EQ(S_OK, Write(display_, row.property, CComVariant(row.publicValue)));
    EXPECT_TRUE(row.isFramework());
  }
}

TEST_F(DisplayOptionsTest, FrameworkValuesOutsideTheTablesAreFail) {
  // The modes run from 0 to 10, so 11 is the first value with no public counterpart. The getter
  // has to fail rather than hand out a number outside its enumeration.
  Style().renderingMode = 11;
  Read(display_, L"RenderingMode", E_FAIL);
  Style().projectionType = 3;
  Read(display_, L"ProjectionType", E_FAIL);
  Style().lumivexQuality = 3;
  Read(display_, L"LumivexQuality", E_FAIL);
  // 3 lies between the known steps 2 and 4, so it must not be rounded to a neighbour.
  Display().chordalDeviationInHalfPixels = 3;
  Read(display_, L"ChordalDeviation", E_FAIL);
}

TEST_F(DisplayOptionsTest, LumivexQualityPutsOfBothBlocks) {
  // Two blocks of public values lead to the same three stored ones. 0x17602 and 0x17605 both store
  // 1, and either way the property reads back as 0x17605.
  const std::pair<LONG, uint32_t> puts[] = {{0x17601, 0}, {0x17602, 1}, {0x17603, 2},
                                            {0x17604, 0}, {0x17605, 1}, {0x17606, 2}};
  for (auto [value, stored] : puts) {
    SCOPED_TRACE(value);
    // Starts from a value other than the expected one, since a put that did nothing would
    // otherwise pass: 2 when 0 is expected, 0 for the rest.
    Style().lumivexQuality = stored == 0 ? 2 : 0;
    EXPECT_EQ(S_OK, Write(display_, L"LumivexQuality", CComVariant(value)));
    EXPECT_EQ(stored, Style().lumivexQuality);
    EXPECT_EQ(0x17604 + static_cast<LONG>(stored), Read(display_, L"LumivexQuality").lVal);
  }
  EXPECT_EQ(E_INVALIDARG, Write(display_, L"LumivexQuality", CComVariant(0x17607L)));
}

TEST_F(DisplayOptionsTest, Ranges) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Row {
    const wchar_t* property;
    CComVariant value;
    HRESULT result;
  };
  // The bounds differ by property. Both opacity percentages accept -1, while the dimming refuses
  // it. The frame rate's upper bound of 20 has a small tolerance, wide enough for 20.000001 but
  // not for 20.00001. The NaN rows are there because a NaN compares false with both bounds, so a
  // check that only asks whether the value is too small or too large would let it through.
  const Row rows[] = {
      {L"HiddenEdgeDimmingPercent", CComVariant(100L), S_OK},
      {L"HiddenEdgeDimmingPercent", CComVariant(101L), E_INVALIDARG},
      {L"HiddenEdgeDimmingPercent", CComVariant(-1L), E_INVALIDARG},
      {L"InactiveComponentShadedOpqPercent", CComVariant(100L), S_OK},
      {L"InactiveComponentShadedOpqPercent", CComVariant(101L), E_INVALIDARG},
      {L"InactiveComponentShadedOpqPercent", CComVariant(-1L), S_OK},
      {L"TransComponentShadedOpqPercent", CComVariant(101L), E_INVALIDARG},
      {L"TransComponentShadedOpqPercent", CComVariant(-1L), S_OK},
      {L"MinShowPartsFrameRate", CComVariant(0.0), S_OK},
      {L"MinShowPartsFrameRate", CComVariant(20.000001), S_OK},
      {L"MinShowPartsFrameRate", CComVariant(20.00001), E_INVALIDARG},
      {L"MinShowPartsFrameRate", CComVariant(-0.001), E_INVALIDARG},
      {L"MinShowPartsFrameRate", CComVariant(nan), E_INVALIDARG},
      {L"CameraTransitionTime", CComVariant(3.0), S_OK},
      {L"CameraTransitionTime", CComVariant(3.0001), E_INVALIDARG},
      {L"CameraTransitionTime", CComVariant(5.0), E_INVALIDARG},
      {L"CameraTransitionTime", CComVariant(nan), E_INVALIDARG},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(Narrow(row.property));
    // Each row starts from the defaults. An accepted value has to differ from its default, because
    // an unchanged one would send nothing and the count of 1 below would not hold.
    FWxPreferences::Store().Reset();
    QzControl::ClearAllLogs();
    EXPECT_EQ(row.result, Write(display_, row.property, row.value));
    EXPECT_EQ(row.result == S_OK ? 1 : 0, Sent());
    if (row.result == S_OK) {
      const CComVariant back = Read(display_, row.property);
      CComVariant expected = row.value;
      // The getter may return another variant type than the one that was put, so the expected
      // value is converted to it before the two are compared.
      EXPECT_EQ(S_OK, expected.ChangeType(back.vt));
      EXPECT_TRUE(back == expected);
    }
  }
}

TEST_F(DisplayOptionsTest, InvalidEnumerationsReleaseTheirRequestUnsent) {
  const std::pair<const wchar_t*, LONG> rows[] = {{L"ChordalDeviation", 0xE605},
                                                  {L"ChordalDeviation", 0xE600},
                                                  {L"ConstrainedOrbit", 0x15003},
                                                  {L"RenderingMode", 0x2201},
                                                  {L"ProjectionType", 0x15104}};
  // Turns capturing on for the call counts read in the loop; it is switched off again after it.
  QzControl::CaptureAll(true);
  for (auto [property, value] : rows) {
    SCOPED_TRACE(Narrow(property));
    QzControl::ResetFaults();
    QzControl::ClearAllLogs();
    const unsigned saves = FWxPreferences::SaveCount();
    // The request exists before the value is refused, as the Create count of 1 shows. Comparing
    // the number of live requests before and after proves that the refusal path frees it.
    const int64_t live = QzControl::Live("framework.requests");
    EXPECT_EQ(E_INVALIDARG, Write(display_, property, CComVariant(value)));
    EXPECT_EQ(1, QzControl::CallCount("FWxDisplayOptionsRequest.Create"));
    EXPECT_EQ(0, Sent());
    EXPECT_EQ(live, QzControl::Live("framework.requests"));
    EXPECT_EQ(saves, FWxPreferences::SaveCount());
  }
  QzControl::CaptureAll(false);
  // A refused chordal deviation must not have touched the enhanced switch on its way out.
  EXPECT_FALSE(Display().enhancedResolution);
}

TEST_F(DisplayOptionsTest, UnchangedValuesSendNothing) {
  // One half pixel with enhanced resolution is 0xE604, the first value put below. Most other rows
  // repeat a default, so changing a default means changing its row.
  Display().chordalDeviationInHalfPixels = 1;
  Display().enhancedResolution = true;
  // Adding 1e-17 to 1.0 is lost in a double, whose spacing there is about 2.2e-16, so that row
  // puts exactly 1.0. The last row uses the lower Lumivex block: 0x17601 stands for stored 0 and
  // has to count as unchanged although the property reads as 0x17604.
  const std::pair<const wchar_t*, CComVariant> rows[] = {
      {L"ChordalDeviation", CComVariant(0xE604L)},
      {L"RenderingMode", CComVariant(0x2202L)},
      {L"ZoomToCursor", CComVariant(true)},
      {L"CameraTransitionTime", CComVariant(1.0 + 1e-17)},
      {L"HiddenEdgeDimmingPercent", CComVariant(30L)},
      {L"ShadowTypeBit4", CComVariant(false)},
      {L"HiddenLinePatternSolid", CComVariant(true)},
      {L"Show3DIndicator", CComVariant(true)},
      {L"MMBUseOptimizedOrbit", CComVariant(true)},
      {L"TrackSelection", CComVariant(true)},
      {L"LumivexQuality", CComVariant(0x17601L)},
  };
  const unsigned saves = FWxPreferences::SaveCount();
  for (const auto& [property, value] : rows) {
    SCOPED_TRACE(Narrow(property));
    EXPECT_EQ(S_OK, Write(display_, property, value));
  }
  EXPECT_EQ(0, Sent());
  EXPECT_EQ(saves, FWxPreferences::SaveCount());
}

TEST_F(DisplayOptionsTest, FillCarriesTheWholeStyleSoOnePutChangesOneValue) {
  // A style and alias record far from the defaults.
  SMxVisualStyle& s = Style();
  // These values are meant to be unlike the defaults. A request that carries the whole style but
  // misses a field would put that field back to something else, which shows only if the field
  // wasn't at its default.
  s.hiddenEdgeDimmingPercent = 64;
  s.edgeColor = FWxDisplayAppearanceData::Unpack(0x123456);
  s.usePartColorForEdge = true;
  s.shadowType = 1 | 8 | 0x40;
  s.projectionType = 2;
  s.groundPlane = true;
  s.hiddenLinePattern = 1023;
  s.depthDimming = true;
  s.groundReflection = true;
  s.silhouettes = true;
  s.lumivex = true;
  s.lumivexQuality = 2;
  s.textures = false;
  FWxPreferences::Store().GetAliasPreferences() = SMxAliasPreferences{7, false};
  Display().cameraTransitionTime = 2.5;
  // Both snapshots are copies taken after the last assignment. References would follow the put and
  // compare the store with itself.
  SMxVisualStyle expected = s;
  const SMxDisplayPreferences before = Display();

  ASSERT_EQ(S_OK, Write(display_, L"RenderingMode", CComVariant(0x2208L)));
  // 0x2208 is framework mode 3, the one field that may differ from the snapshot.
  expected.renderingMode = 3;
// The field list expands this macro once per field, so a field added to the list is compared
// without touching the test. The macro uses the local name expected, which must keep that name
// wherever the list is expanded.
#define QZ_EXPECT_STYLE(type, field, initial, name) EXPECT_TRUE(expected.field == Style().field) << #field;
  SMX_VISUAL_STYLE(QZ_EXPECT_STYLE)
#define QZ_EXPECT_DISPLAY(type, field, initial, name) EXPECT_TRUE(before.field == Display().field) << #field;
  SMX_DISPLAY_PREFERENCES(QZ_EXPECT_DISPLAY)
  EXPECT_EQ((SMxAliasPreferences{7, false}), FWxPreferences::Store().GetAliasPreferences());

  // A shadow bit changes only its bit.
  ASSERT_EQ(S_OK, Write(display_, L"ShadowTypeBit4", CComVariant(true)));
  // The stored bits were 1, 8 and 0x40, which is 73. Setting bit 4 gives 77, and clearing bit 8
  // then leaves 69.
  EXPECT_EQ(1u | 4u | 8u | 0x40u, Style().shadowType);
  ASSERT_EQ(S_OK, Write(display_, L"ShadowTypeBit8", CComVariant(false)));
  EXPECT_EQ(1u | 4u | 0x40u, Style().shadowType);

  // A request without fill carries no block: the style stays as it was.
  expected = Style();
  QzControl::ClearAllLogs();
  ASSERT_EQ(S_OK, Write(display_, L"MMBUseOptimizedOrbit", CComVariant(false)));
  const std::vector<std::string> runs = RequestFields();
  ASSERT_EQ(1u, runs.size());
  // The record names a single field. Had the request carried the style as well, its fields would
  // be listed here too.
  EXPECT_EQ("FWxDisplayOptionsRequest mmbUseOptimizedOrbit=0", runs[0]);
  SMX_VISUAL_STYLE(QZ_EXPECT_STYLE)
#undef QZ_EXPECT_STYLE
#undef QZ_EXPECT_DISPLAY
}

TEST_F(DisplayOptionsTest, StyleFlagsAndTheirDepartures) {
  // The hidden-line put writes the negation: solid is pattern 0xFFFF.
  ASSERT_EQ(S_OK, Write(display_, L"HiddenLinePatternSolid", CComVariant(false)));
  // Switching solid off writes the pattern 1023, and switching it on writes 0xFFFF.
  EXPECT_EQ(1023u, Style().hiddenLinePattern);
  EXPECT_EQ(VARIANT_FALSE, Read(display_, L"HiddenLinePatternSolid").boolVal);
  ASSERT_EQ(S_OK, Write(display_, L"HiddenLinePatternSolid", CComVariant(true)));
  EXPECT_EQ(0xFFFFu, Style().hiddenLinePattern);

  // Unshaded inactive components show their edges; follow needs the edges shown.
  Display().inactiveComponentEdges = false;
  // With the edges hidden, reading fails as well as writing. The order of the next steps matters:
  // turning the shading off also turns the edges on, and that is what lets the same follow put
  // succeed afterwards.
  Read(display_, L"EnableInactiveFollowComponent", E_FAIL);
  EXPECT_EQ(E_FAIL, Write(display_, L"EnableInactiveFollowComponent", CComVariant(true)));
  ASSERT_EQ(S_OK, Write(display_, L"EnableInactiveComponentShaded", CComVariant(false)));
  EXPECT_FALSE(Display().inactiveComponentShaded);
  EXPECT_TRUE(Display().inactiveComponentEdges);
  EXPECT_EQ(S_OK, Write(display_, L"EnableInactiveFollowComponent", CComVariant(true)));
  EXPECT_TRUE(Display().inactiveFollowComponent);

  // The transparent components keep the same rule with fields of their own.
  Display().transComponentEdges = false;
  EXPECT_EQ(E_FAIL, Write(display_, L"EnableTransFollowComponent", CComVariant(true)));
  ASSERT_EQ(S_OK, Write(display_, L"EnableTransComponentShaded", CComVariant(false)));
  EXPECT_TRUE(Display().transComponentEdges);

  ASSERT_EQ(S_OK, Write(display_, L"UseLumivex", CComVariant(true)));
  EXPECT_TRUE(Style().lumivex);
  ASSERT_EQ(S_OK, Write(display_, L"Show3DIndicatorLabels", CComVariant(false)));
  EXPECT_FALSE(Display().show3DIndicatorLabels);
  // The labels are a display property but travel in the general options request, so the entry is
  // looked for under that name.
  EXPECT_EQ(1, Entries("framework.preferences", "FWxGeneralOptionsRequest show3DIndicatorLabels=0"));
}

TEST_F(DisplayOptionsTest, EdgeColorSequences) {
  // Null while the part colour is in use: nothing sent.
  Style().usePartColorForEdge = true;
  // The packed form keeps red in the low byte, so 0x0000FF is pure red. The getter still returns
  // null, because the part colour takes precedence over the stored one.
  Style().edgeColor = FWxDisplayAppearanceData::Unpack(0x0000FF);
  CComVariant read = Read(display_, L"EdgeColor");
  EXPECT_TRUE(read.vt == VT_DISPATCH && read.pdispVal == nullptr);
  EXPECT_EQ(S_OK, PutRef(L"EdgeColor", CComVariant(static_cast<IDispatch*>(nullptr))));
  EXPECT_EQ(0, Sent());

  // The current colour while the part colour is in use: a request switches it off.
  EXPECT_EQ(S_OK, PutRef(L"EdgeColor", ColorVariant(255, 0, 0)));
  // Red is already the stored colour, so this request is due to the part colour switch alone.
  // Comparing just the colours would miss the change.
  EXPECT_EQ(1, Sent());
  EXPECT_FALSE(Style().usePartColorForEdge);

  // A colour read back and put again: nothing sent.
  read = Read(display_, L"EdgeColor");
  ASSERT_EQ(VT_DISPATCH, read.vt);
  ASSERT_NE(nullptr, read.pdispVal);
  EXPECT_EQ(S_OK, PutRef(L"EdgeColor", read));
  // The log hasn't been cleared, so a total still at 1 means that this put added nothing.
  EXPECT_EQ(1, Sent());

  // A new colour, opacity dropped by the packed form.
  EXPECT_EQ(S_OK, PutRef(L"EdgeColor", ColorVariant(10, 20, 30, 0.5)));
  // Red counts once, green by 256 and blue by 65536: 10 + 5120 + 1966080 = 1971210. There is no
  // place for opacity, so the 0.5 put here reads back as 1.0.
  EXPECT_EQ(FWxDisplayAppearanceData::Unpack(10 + 256 * 20 + 65536 * 30), Style().edgeColor);
  read = Read(display_, L"EdgeColor");
  EXPECT_EQ(1.0, Read(read.pdispVal, L"Opacity").dblVal);
  EXPECT_EQ(20, Read(read.pdispVal, L"Green").bVal);

  // Null: the part colour again.
  EXPECT_EQ(S_OK, PutRef(L"EdgeColor", CComVariant(static_cast<IDispatch*>(nullptr))));
  EXPECT_TRUE(Style().usePartColorForEdge);

  // A null component colour while its edges are hidden: S_OK, nothing sent.
  Display().inactiveComponentEdges = false;
  QzControl::ClearAllLogs();
  EXPECT_EQ(S_OK, PutRef(L"InactiveComponentEdgeColor", CComVariant(static_cast<IDispatch*>(nullptr))));
  EXPECT_EQ(0, Sent());
  read = Read(display_, L"InactiveComponentEdgeColor");
  EXPECT_EQ(nullptr, read.pdispVal);

  // A colour turns the override on; the colour keeps its opacity.
  EXPECT_EQ(S_OK, PutRef(L"TransComponentEdgeColor", ColorVariant(0, 255, 0, 0.25)));
  EXPECT_TRUE(Display().transOverrideColor);
  // The component colours are stored as four floats, opacity included, which is why 0.25 survives
  // here while the packed edge colour loses it.
  EXPECT_EQ((GRxColor{0.0f, 1.0f, 0.0f, 0.25f}), Display().transComponentEdgeColor);
  read = Read(display_, L"TransComponentEdgeColor");
  ASSERT_NE(nullptr, read.pdispVal);
  EXPECT_EQ(0.25, Read(read.pdispVal, L"Opacity").dblVal);
  // Null switches the override off, and the property no longer supplies a colour of its own.
  EXPECT_EQ(S_OK, PutRef(L"TransComponentEdgeColor", CComVariant(static_cast<IDispatch*>(nullptr))));
  EXPECT_FALSE(Display().transOverrideColor);
}

TEST_F(DisplayOptionsTest, BuiltInComponentColoursPutBackSendNothing) {
  // With the overrides on, the getters return a colour object; the null case is covered above.
  Display().inactiveOverrideColor = true;
  Display().transOverrideColor = true;
  for (const wchar_t* property : {L"InactiveComponentEdgeColor", L"TransComponentEdgeColor"}) {
    SCOPED_TRACE(Narrow(property));
    const CComVariant read = Read(display_, property);
    ASSERT_EQ(VT_DISPATCH, read.vt);
    ASSERT_NE(nullptr, read.pdispVal);
    QzControl::ClearAllLogs();
    // The colour leaves as byte channels and comes back to float fields, so the comparison with
    // the stored value has to treat the round trip as unchanged.
    EXPECT_EQ(S_OK, PutRef(property, read));
    EXPECT_EQ(0, Sent());
  }
}

TEST_F(DisplayOptionsTest, ARefusedChordalDeviationLeavesEnhancedResolutionAsItWas) {
  // Starts at 0xE602 with enhanced resolution off. Both values tried below need one half pixel,
  // the first with the switch on and the second with it off, so a refusal must leave both fields
  // alone.
  Display().chordalDeviationInHalfPixels = 2;
  for (LONG value : {0xE604L, 0xE601L}) {
    SCOPED_TRACE(value);
    // The fault is good for one request, so it is armed again in each pass and before the put that
    // follows the loop.
    QzControl::FailNext("SVxApp::ProcessNoTxnRequest", 1, static_cast<int32_t>(E_FAIL));
    EXPECT_EQ(E_FAIL, Write(display_, L"ChordalDeviation", CComVariant(value)));
    EXPECT_EQ(0xE602, Read(display_, L"ChordalDeviation").lVal);
    EXPECT_FALSE(Display().enhancedResolution);
  }
  // The opposite start: with the switch on, a refused 0xE601 must not turn it off. Otherwise the
  // property would read 0xE601 although the request failed.
  Display().chordalDeviationInHalfPixels = 1;
  Display().enhancedResolution = true;
  QzControl::FailNext("SVxApp::ProcessNoTxnRequest", 1, static_cast<int32_t>(E_FAIL));
  EXPECT_EQ(E_FAIL, Write(display_, L"ChordalDeviation", CComVariant(0xE601L)));
  EXPECT_EQ(0xE604, Read(display_, L"ChordalDeviation").lVal);
  // Accepted: the switch follows.
  EXPECT_EQ(S_OK, Write(display_, L"ChordalDeviation", CComVariant(0xE601L)));
  EXPECT_FALSE(Display().enhancedResolution);
}

TEST_F(DisplayOptionsTest, ChildrenAndTheApplicationGone) {
  CComPtr<IDispatch> shaded = Object(display_, L"ShadedDisplayOptions");
  ASSERT_TRUE(shaded);
  // Asking twice must give the same COM object, not a second one with equal contents.
  EXPECT_TRUE(shaded.IsEqualObject(Object(display_, L"ShadedDisplayOptions")));
  CComPtr<IDispatch> wireframe = Object(display_, L"WireframeDisplayOptions");
  ASSERT_TRUE(wireframe);
  // A child's parent is the Application, not the display object it was reached through.
  EXPECT_TRUE(Object(wireframe, L"Parent").IsEqualObject(app_));
  EXPECT_TRUE(Object(display_, L"Parent").IsEqualObject(app_));
  EXPECT_EQ(0x03013F00, Read(display_, L"Type").lVal);

  ReleaseApplication();
  CComVariant none;
  EXPECT_EQ(E_FAIL, QzTest::ByName(display_, L"ShadedDisplayOptions", DISPATCH_PROPERTYGET, {}, &none));
  EXPECT_EQ(E_FAIL, QzTest::ByName(wireframe, L"Parent", DISPATCH_PROPERTYGET, {}, &none));
  EXPECT_EQ(E_FAIL, QzTest::ByName(display_, L"Parent", DISPATCH_PROPERTYGET, {}, &none));
  // The getters still read; owner-first setters fail even unchanged; the departures work.
  EXPECT_EQ(VARIANT_TRUE, Read(display_, L"ZoomToCursor").boolVal);
  // True is the current value, as the line above shows, and the put still fails: this setter needs
  // its owner before it compares.
  EXPECT_EQ(E_FAIL, Write(display_, L"ZoomToCursor", CComVariant(true)));
  EXPECT_EQ(S_OK, Write(display_, L"TrackSelection", CComVariant(false)));
  EXPECT_FALSE(Display().trackSelection);
  EXPECT_EQ(S_OK, Write(display_, L"LumivexQuality", CComVariant(0x17605L)));
  EXPECT_EQ(1u, Style().lumivexQuality);
  // Here the comparison comes first. Repeating the current value succeeds without the Application,
  // while a real change needs it and fails. SmoothSketchLine below behaves alike.
  EXPECT_EQ(S_OK, Write(display_, L"Show3DIndicator", CComVariant(true)));
  EXPECT_EQ(E_FAIL, Write(display_, L"Show3DIndicator", CComVariant(false)));
  EXPECT_EQ(S_OK, Write(display_, L"SmoothSketchLine", CComVariant(true)));
  EXPECT_EQ(E_FAIL, Write(display_, L"SmoothSketchLine", CComVariant(false)));
}

TEST_F(DisplayOptionsTest, StoreAbsent) {
  // The first fault takes away the display preferences alone; the second, further down, takes away
  // the whole store. Each has to end in E_FAIL.
  QzControl::FailNext("SMxDisplayPreferences::GetDisplayPreferences", 1000, 0);
  EXPECT_EQ(E_FAIL, Write(display_, L"TrackSelection", CComVariant(false)));
  EXPECT_EQ(E_FAIL, Write(display_, L"LumivexQuality", CComVariant(0x17605L)));
  EXPECT_EQ(E_FAIL, PutRef(L"EdgeColor", ColorVariant(1, 2, 3)));
  QzControl::ResetFaults();
  QzControl::FailNext("SVxUtil::GetPreferences", 1000, 0);
  Read(display_, L"RenderingMode", E_FAIL);
  EXPECT_EQ(E_FAIL, Write(display_, L"RenderingMode", CComVariant(0x2204L)));
  // The store setters too: the live value stays and nothing is saved.
  const unsigned saves = FWxPreferences::SaveCount();
  EXPECT_EQ(E_FAIL, Write(display_, L"TrackSelection", CComVariant(false)));
  EXPECT_EQ(E_FAIL, Write(display_, L"LumivexQuality", CComVariant(0x17605L)));
  QzControl::ResetFaults();
  EXPECT_TRUE(Display().trackSelection);
  EXPECT_EQ(0u, Style().lumivexQuality);
  EXPECT_EQ(saves, FWxPreferences::SaveCount());
}

TEST_F(DisplayOptionsTest, ChangesSurviveAReload) {
  ASSERT_EQ(S_OK, Write(display_, L"RenderingMode", CComVariant(0x220CL)));
  ASSERT_EQ(S_OK, Write(display_, L"CameraTransitionTime", CComVariant(2.25)));
  // -1 has to come back as -1 and not as a large unsigned number.
  ASSERT_EQ(S_OK, Write(display_, L"InactiveComponentShadedOpqPercent", CComVariant(-1L)));
  // The channels are chosen to give short fractions: 51/255 is 0.2, 102/255 is 0.4 and 153/255 is
  // 0.6.
  ASSERT_EQ(S_OK, PutRef(L"InactiveComponentEdgeColor", ColorVariant(51, 102, 153, 0.5)));
  ASSERT_EQ(S_OK, Write(display_, L"TrackSelection", CComVariant(false)));
  // Without the reset the reads below could be answered from memory. TrackSelection is written
  // straight to the store and the others go through requests, so both ways of changing a value are
  // shown to reach the registry.
  FWxPreferences::Store().Reset();
  FWxPreferences::Store().LoadFromRegistry();
  EXPECT_EQ(0x220C, Read(display_, L"RenderingMode").lVal);
  EXPECT_EQ(2.25, Read(display_, L"CameraTransitionTime").dblVal);
  EXPECT_EQ(-1, Read(display_, L"InactiveComponentShadedOpqPercent").lVal);
  EXPECT_EQ((GRxColor{0.2f, 0.4f, 0.6f, 0.5f}), Display().inactiveComponentEdgeColor);
  EXPECT_EQ(VARIANT_FALSE, Read(display_, L"TrackSelection").boolVal);
}

}  // namespace

// DrawingOptions through the server Application: one object kept by the Application, the
// enumerations' tables both ways with the request member each put sends and its save, the
// switches' unchanged shortcut, the line weights with their checks, the file flag through the
// file request, a refused request, and what the open options and a restart read.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <dlxoptions.h>
#include <fwxopenfileoptions.h>
#include <fwxpreferences.h>
#include <qznamevaluemap.h>

#include "options_fixture.h"
#include "qzopenoptions.h"

namespace {

using namespace QzOptionsTest;

// Drives the drawing options object by property name and through its typed interface, and compares
// the result with the preference structure that Drawing() returns by reference. The enumeration
// and switch tables follow one cycle: set a stored field directly, clear the logs, write through
// the API, then look at Sent() for the request and Saves() for the save. The logs accumulate until
// cleared, so counts refer to the last clear and not to the last call. Puts really reach the
// registry, which is why the fixture deletes the drawing key before and after a test, and why the
// last test can imitate a restart with Reset() followed by LoadFromRegistry().
FWxDrawingPreferences& Drawing() { return FWxPreferences::Store().drawing; }

// Holds one object through two interfaces, so a test can choose late binding, with VARIANT
// conversion, or a direct typed call.
class DrawingOptionsTest : public OptionsSession {
 protected:
  void SetUp() override {
    // Runs before the base set-up, so values left by an interrupted run are gone before the
    // session starts.
    RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\Talmaris\\Framework\\Drawing");
    OptionsSession::SetUp();
    options_ = Object(app_, L"DrawingOptions");
    ASSERT_TRUE(options_);
    // Assigning to a CComQIPtr performs QueryInterface and leaves null when the interface is not
    // supported, hence the second assertion.
    early_ = options_;
    ASSERT_TRUE(early_);
  }
  void TearDown() override {
    // Both references are dropped before the base tear-down. Left to the member destructors, they
    // would be released only after the session had been taken down.
    early_.Release();
    options_.Release();
    OptionsSession::TearDown();
    RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\Talmaris\\Framework\\Drawing");
  }
  // The drawing requests run since the logs were cleared, with their members.
  std::vector<std::string> Sent() { return EntriesOf("framework.preferences", "DLxDrawingOptionsRequest"); }
  // Counts the saves made by the drawing requests. The file flag is saved by another route and
  // does not show here, so its test uses FWxPreferences::SaveCount() instead.
  int Saves() { return Entries("framework.preferences", "DLxOptionsPreference::WritePreferences"); }

  CComPtr<IDispatch> options_;
  CComQIPtr<DrawingOptions> early_;
};

TEST_F(DrawingOptionsTest, OneObjectAndItsFaces) {
  ExpectFaces({options_, &IID_DrawingOptions, false, kDrawingOptionsObject});
  CComPtr<DrawingOptions> first, second;
  ASSERT_EQ(S_OK, server_->get_DrawingOptions(&first));
  ASSERT_EQ(S_OK, server_->get_DrawingOptions(&second));
  // Equal interface pointers from two separate calls show that the getter hands out the kept
  // object and does not build a new one.
  EXPECT_EQ(first.p, second.p);
  EXPECT_TRUE(Object(options_, L"Application").IsEqualObject(app_));
  // Starts as true so that the getter's write of VARIANT_FALSE is visible; S_FALSE alone would not
  // prove that the output was set.
  VARIANT_BOOL flag = VARIANT_TRUE;
  EXPECT_EQ(S_FALSE, early_->get_InactiveDrawingFlag(&flag));
  EXPECT_EQ(VARIANT_FALSE, flag);
  EXPECT_EQ(S_FALSE, early_->put_InactiveDrawingFlag(VARIANT_TRUE));
  EXPECT_EQ(E_INVALIDARG, early_->get_InactiveDrawingFlag(nullptr));
}

// Each row: the framework value set, the API value read (or the read's failure), then a put and
// the request it sends (empty: none) with its result.
TEST_F(DrawingOptionsTest, EnumerationsBothWays) {
  // The pointer to member lets one loop set whichever field a row concerns, while the property
  // name selects the API side.
  struct Row {
    const wchar_t* property;
    uint32_t FWxDrawingPreferences::*field;
    uint32_t stored;
    LONG read;  // 0: the read fails
    HRESULT readResult;
    LONG put;
    HRESULT putResult;
    const char* sent;  // the request's entry, nullptr for none
  };
  using D = FWxDrawingPreferences;
  // The two sides are not a fixed offset apart, so the pairs must be checked singly:
  // TitleBlockAlignment 0x10502 sends 3, 0x10503 sends 2, and a stored 9 reads as 0x10504. Unknown
  // stored numbers also differ by property: ArcDimType 7 reads as the first value 0x10001, while
  // SectionStandardPartsDefault 3 fails with E_FAIL. A stored DrawingViewPreviewType of 1 makes
  // both the read and the put return E_INVALIDARG, even for 0x11401, which is accepted elsewhere.
  const Row rows[] = {
      {L"ArcDimType", &D::arcDimType, 0, 0x10001, S_OK, 0x10001, S_OK, "DLxDrawingOptionsRequest arcDimType=0"},
      {L"ArcDimType", &D::arcDimType, 7, 0x10001, S_OK, 0x10005, S_OK, "DLxDrawingOptionsRequest arcDimType=4"},
      {L"ArcDimType", &D::arcDimType, 2, 0x10003, S_OK, 0x10006, E_INVALIDARG, nullptr},
      {L"CircularDimType", &D::circularDimType, 1, 0x10102, S_OK, 0x10101, S_OK,
       "DLxDrawingOptionsRequest circularDimType=0"},
      {L"LinearDimType", &D::linearDimType, 5, 0x10301, S_OK, 0x10303, S_OK, "DLxDrawingOptionsRequest linearDimType=2"},
      {L"SectionStandardPartsDefault", &D::sectionStandardPartsDefault, 2, 0x10403, S_OK, 0x10400, E_INVALIDARG,
       nullptr},
      {L"SectionStandardPartsDefault", &D::sectionStandardPartsDefault, 3, 0, E_FAIL, 0x10402, S_OK,
       "DLxDrawingOptionsRequest sectionStandardPartsDefault=1"},
      {L"TitleBlockAlignment", &D::titleBlockAlignment, 9, 0x10504, S_OK, 0x10503, S_OK,
       "DLxDrawingOptionsRequest titleBlockAlignment=2"},
      {L"TitleBlockAlignment", &D::titleBlockAlignment, 4, 0, E_FAIL, 0x10502, S_OK,
       "DLxDrawingOptionsRequest titleBlockAlignment=3"},
      {L"ViewJustification", &D::viewJustification, 2, 0, E_FAIL, 0x10602, S_OK,
       "DLxDrawingOptionsRequest viewJustification=1"},
      {L"GzdFileVersion", &D::gzdFileVersion, 0, 0x15206, S_OK, 0x15201, S_OK, "DLxDrawingOptionsRequest gzdFileVersion=5"},
      {L"GzdFileVersion", &D::gzdFileVersion, 6, 0x15206, S_OK, 0x15206, S_OK, nullptr},
      {L"GzdFileVersion", &D::gzdFileVersion, 3, 0x15203, S_OK, 0x15207, E_INVALIDARG, nullptr},
      {L"DrawingViewPreviewType", &D::drawingViewPreviewType, 2, 0x11401, S_OK, 0x11403, S_OK,
       "DLxDrawingOptionsRequest drawingViewPreviewType=0"},
      // The middle state sends the framework's value as it is.
      {L"DrawingViewPreviewType", &D::drawingViewPreviewType, 0, 0x11403, S_OK, 0x11402, S_OK,
       "DLxDrawingOptionsRequest drawingViewPreviewType=0"},
      {L"DrawingViewPreviewType", &D::drawingViewPreviewType, 0, 0x11403, S_OK, 0x11403, S_OK, nullptr},
      {L"DrawingViewPreviewType", &D::drawingViewPreviewType, 1, 0, E_INVALIDARG, 0x11401, E_INVALIDARG, nullptr},
      {L"DrawingViewPreviewType", &D::drawingViewPreviewType, 2, 0x11401, S_OK, 0x11404, E_INVALIDARG, nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(Narrow(row.property) + " stored " + std::to_string(row.stored) + " put " + std::to_string(row.put));
    // The field is set behind the API's back and the logs are cleared afterwards, so what is
    // logged comes from the read and the put below.
    Drawing().*row.field = row.stored;
    QzControl::ClearAllLogs();
    CComVariant read;
    EXPECT_EQ(row.readResult, ByName(options_, row.property, DISPATCH_PROPERTYGET, {}, &read));
    // The value is compared only after a successful read, because a failing row has no meaningful
    // number to compare.
    if (SUCCEEDED(row.readResult)) EXPECT_EQ(row.read, read.lVal);
    EXPECT_EQ(row.putResult, Write(options_, row.property, CComVariant(row.put)));
    const std::vector<std::string> sent = Sent();
    if (row.sent) {
      // Comparing whole vectors demands exactly one request carrying exactly this member; a second
      // request or an extra member fails the row.
      EXPECT_EQ(std::vector<std::string>{row.sent}, sent);
      EXPECT_EQ(1, Saves());
    } else {
      EXPECT_TRUE(sent.empty()) << (sent.empty() ? "" : sent[0]);
      EXPECT_EQ(0, Saves());
    }
  }
}

TEST_F(DrawingOptionsTest, SwitchesAndTheirStates) {
  // The value to put is a VARIANT here because some properties take a boolean and others an
  // enumeration number, although the stored field is a bool in each row.
  struct Row {
    const wchar_t* property;
    bool FWxDrawingPreferences::*field;
    bool stored;
    CComVariant put;
    HRESULT result;
    const char* sent;
  };
  using D = FWxDrawingPreferences;
  // Which number means true differs by property: 0x11201 sends openGzdFileByDefault=1, but 0x11101
  // sends rememberLastLayerStyle=0. With false stored, ViewBlockInsPointViewCenter 0x15302 sends
  // nothing, yet 0 sends a request carrying the same false, so the unchanged test does not look at
  // the resulting flag alone.
  const Row rows[] = {
      // Unchanged: nothing sent; an unchanged ArcDimType above still sends.
      {L"ShowLineWeights", &D::showLineWeights, true, CComVariant(true), S_OK, nullptr},
      {L"ShowLineWeights", &D::showLineWeights, true, CComVariant(false), S_OK,
       "DLxDrawingOptionsRequest showLineWeights=0"},
      {L"NoCutPreview", &D::noCutPreview, false, CComVariant(true), S_OK, "DLxDrawingOptionsRequest noCutPreview=1"},
      {L"EnablePartModification", &D::enablePartModification, false, CComVariant(true), S_OK,
       "DLxDrawingOptionsRequest enablePartModification=1"},
      {L"EditDimensionOnCreate", &D::editDimensionOnCreate, false, CComVariant(true), S_OK,
       "DLxDrawingOptionsRequest editDimensionOnCreate=1"},
      {L"DefaultFileType", &D::defaultFileTypeIsZdf, false, CComVariant(0x11002L), S_OK,
       "DLxDrawingOptionsRequest defaultFileTypeIsZdf=1"},
      {L"DefaultFileType", &D::defaultFileTypeIsZdf, true, CComVariant(0x11002L), S_OK, nullptr},
      {L"DefaultFileType", &D::defaultFileTypeIsZdf, true, CComVariant(0x11003L), E_INVALIDARG, nullptr},
      {L"OpenGzdFileByDefault", &D::openGzdFileByDefault, false, CComVariant(0x11201L), S_OK,
       "DLxDrawingOptionsRequest openGzdFileByDefault=1"},
      {L"RememberLastObjectStyle", &D::rememberLastObjectStyle, false, CComVariant(0x11302L), S_OK,
       "DLxDrawingOptionsRequest rememberLastObjectStyle=1"},
      {L"RememberLastLayerStyle", &D::rememberLastLayerStyle, true, CComVariant(0x11101L), S_OK,
       "DLxDrawingOptionsRequest rememberLastLayerStyle=0"},
      // Any value other than the first state is the second.
      {L"ViewBlockInsPointViewCenter", &D::viewBlockInsPointViewCenter, false, CComVariant(0L), S_OK,
       "DLxDrawingOptionsRequest viewBlockInsPointViewCenter=0"},
      {L"ViewBlockInsPointViewCenter", &D::viewBlockInsPointViewCenter, false, CComVariant(0x15302L), S_OK, nullptr},
      {L"ViewBlockInsPointViewCenter", &D::viewBlockInsPointViewCenter, false, CComVariant(0x15301L), S_OK,
       "DLxDrawingOptionsRequest viewBlockInsPointViewCenter=1"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(Narrow(row.property));
    Drawing().*row.field = row.stored;
    QzControl::ClearAllLogs();
    EXPECT_EQ(row.result, Write(options_, row.property, row.put));
    const std::vector<std::string> sent = Sent();
    // A row without an expected request must leave the list empty, which covers both the unchanged
    // puts and the refused one.
    EXPECT_EQ(row.sent ? std::vector<std::string>{row.sent} : std::vector<std::string>{}, sent);
    EXPECT_EQ(row.sent ? 1 : 0, Saves());
  }
  // These two switches were last put to true by the table and no later row touches them, so the
  // reads show that the requests changed the stored values.
  EXPECT_EQ(0x11302, Read(options_, L"RememberLastObjectStyle").lVal);
  EXPECT_EQ(0x11201, Read(options_, L"OpenGzdFileByDefault").lVal);

  // Shown as displayed: both flags, and only while line weights are shown.
  Drawing().showLineWeights = true;
  // Cleared once for the whole block, so the count of 1 after the two refused puts proves that
  // neither of them sent anything.
  QzControl::ClearAllLogs();
  ASSERT_EQ(S_OK, Write(options_, L"ShowLineWeightsWYSIWYG", CComVariant(0x10201L)));
  // One put sets both flags in a single request, so they cannot be left on together between two
  // requests.
  EXPECT_EQ(std::vector<std::string>{"DLxDrawingOptionsRequest lineWeightsAsDisplayed=1 lineWeightsAsPrinted=0"}, Sent());
  EXPECT_EQ(0x10201, Read(options_, L"ShowLineWeightsWYSIWYG").lVal);
  EXPECT_EQ(E_INVALIDARG, Write(options_, L"ShowLineWeightsWYSIWYG", CComVariant(0x10203L)));
  Drawing().showLineWeights = false;
  // The same bad value gave E_INVALIDARG while line weights were shown. E_FAIL here shows that the
  // visibility check comes before the range check.
  EXPECT_EQ(E_FAIL, Write(options_, L"ShowLineWeightsWYSIWYG", CComVariant(0x10203L)));
  EXPECT_EQ(1u, Sent().size());

  // A refused request: E_FAIL, nothing saved.
  QzControl::ClearAllLogs();
  // ArcDimType is used because its put has no unchanged shortcut, so the write is certain to reach
  // the request that is made to fail.
  QzControl::FailNext("SVxApp::ProcessNoTxnRequest", 1, 5);
  EXPECT_EQ(E_FAIL, Write(options_, L"ArcDimType", CComVariant(0x10002L)));
  EXPECT_EQ(0, Saves());
  QzControl::FailNext("DLxDrawingOptionsRequest.Create", 1, 0);
  // The table left this switch true, so false is a real change and the write must get as far as
  // creating the request. A failed creation is reported differently from a refused run.
  EXPECT_EQ(E_OUTOFMEMORY, Write(options_, L"EditDimensionOnCreate", CComVariant(false)));
}

TEST_F(DrawingOptionsTest, LineWeights) {
  // The weights sit at the odd indexes 1, 3 and 5, and the API value is ten times the stored one:
  // 0.025 at index 1 reads as 0.25.
  Drawing().lineWeightMapping = {0, 0.025, 0, 0.05, 0, 0.1};
  Drawing().showLineWeights = true;
  Drawing().lineWeightsAsDisplayed = false;
  EXPECT_DOUBLE_EQ(0.25, Read(options_, L"LineWeight1").dblVal);
  EXPECT_DOUBLE_EQ(0.5, Read(options_, L"LineWeight2").dblVal);
  EXPECT_DOUBLE_EQ(1.0, Read(options_, L"LineWeight3").dblVal);
  struct Row {
    const wchar_t* property;
    double value;
    HRESULT result;
  };
  // NaN compares false with every number, so ordering tests alone could let it through; it needs
  // its own row.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The starting weights are 0.25, 0.5 and 1.0, and a put must keep them in ascending order. The
  // third weight has no upper neighbour, so 100000 can be refused only by a limit on the value
  // itself.
  const Row refused[] = {
      {L"LineWeight2", 1.5, E_FAIL},      // above the third after the change
      {L"LineWeight2", 0.1, E_FAIL},      // below the first
      {L"LineWeight1", 0.6, E_FAIL},      // above the second
      {L"LineWeight3", 0.4, E_FAIL},      // below the second
      {L"LineWeight3", -1, E_FAIL},       {L"LineWeight3", 100000, E_FAIL},
      {L"LineWeight1", nan, E_FAIL},
  };
  QzControl::ClearAllLogs();
  for (const Row& row : refused) {
    SCOPED_TRACE(Narrow(row.property) + " " + std::to_string(row.value));
    EXPECT_EQ(row.result, Write(options_, row.property, CComVariant(row.value)));
  }
  // Checked once after the loop: a request from any refused row would still be in the log.
  EXPECT_TRUE(Sent().empty());
  // 0.75 lies between the neighbours 0.25 and 1.0, so it is accepted.
  ASSERT_EQ(S_OK, early_->put_LineWeight2(0.75));
  // The request carries the whole mapping, not just the changed entry, with 17 significant digits.
  // A conversion that rounded to a neighbouring double would change this text, though the looser
  // comparison below would accept it.
  EXPECT_EQ(std::vector<std::string>{"DLxDrawingOptionsRequest lineWeightMapping=(0,0.025000000000000001,0,"
                                     "0.074999999999999997,0,0.10000000000000001)"},
            Sent());
  EXPECT_DOUBLE_EQ(0.075, Drawing().lineWeightMapping[3]);
  // No equality test: the same weight is sent again.
  ASSERT_EQ(S_OK, early_->put_LineWeight2(0.75));
  // Both counts run from the clear before the refused rows, so they cover the two accepted puts.
  EXPECT_EQ(2u, Sent().size());
  EXPECT_EQ(2, Saves());

  // Not shown, or shown as displayed: refused.
  Drawing().lineWeightsAsDisplayed = true;
  // 0.1 would be in order below the second weight, so the refusal comes from the display mode. The
  // two conditions are switched one at a time to give each failure a single cause.
  EXPECT_EQ(E_FAIL, early_->put_LineWeight1(0.1));
  Drawing().lineWeightsAsDisplayed = false;
  Drawing().showLineWeights = false;
  EXPECT_EQ(E_FAIL, early_->put_LineWeight1(0.1));
  Drawing().showLineWeights = true;
  // A mapping too short for the three weights.
  Drawing().lineWeightMapping = {0, 0.025, 0, 0.05, 0};
  double weight = 0;
  // Five entries end at index 4, and the third weight needs index 5.
  EXPECT_EQ(E_FAIL, early_->get_LineWeight3(&weight));
  // The first weight's own entry still exists, but a put needs the complete mapping and fails as
  // well.
  EXPECT_EQ(E_FAIL, early_->put_LineWeight1(0.1));
  EXPECT_EQ(E_INVALIDARG, early_->get_LineWeight1(nullptr));
  EXPECT_EQ(2u, Sent().size());
}

TEST_F(DrawingOptionsTest, TheFileFlagGoesThroughTheFileRequest) {
  // The save counter is not reset here, so the expectations are relative to this starting value.
  const unsigned saves = FWxPreferences::SaveCount();
  ASSERT_EQ(S_OK, Write(options_, L"DrawingOpenFlag", CComVariant(true)));
  EXPECT_TRUE(File().drawingOpenFlag);
  EXPECT_EQ(saves + 1, FWxPreferences::SaveCount());
  // Zero here together with the raised total shows that the save did not pass through the drawing
  // options' own save routine.
  EXPECT_EQ(0, Saves());
  EXPECT_TRUE(Sent().empty());
  // No equality test either.
  ASSERT_EQ(S_OK, Write(options_, L"DrawingOpenFlag", CComVariant(true)));
  EXPECT_EQ(saves + 2, FWxPreferences::SaveCount());
  EXPECT_EQ(VARIANT_TRUE, Read(options_, L"DrawingOpenFlag").boolVal);
  QzControl::FailNext("SVxUtil::GetPreferences", 100, 0);
  Read(options_, L"DrawingOpenFlag", E_FAIL);
}

TEST_F(DrawingOptionsTest, OpensAndARestartReadWhatWasPut) {
  // A foreign 2D-format file opened without the import key is imported.
  for (LONG preference : {0x11202L, 0x11201L}) {
    // The order of the two values matters: 0x11201 comes last and leaves the flag true for the
    // check after the restart.
    ASSERT_EQ(S_OK, Write(options_, L"OpenGzdFileByDefault", CComVariant(preference)));
    NameValueMap* map = nullptr;
    // The map stays empty, so the parser finds no import key and has to fall back on the
    // preference. The reference from Create belongs to this test and is released after parsing.
    ASSERT_EQ(S_OK, CQzNameValueMap::Create(&map));
    CComBSTR name(L"/nowhere/flat.gzd");
    OpenOptionsContext context;
    context.filePath = L"/nowhere/flat.gzd";
    context.readPath = context.filePath;
    context.fullName = name;
    context.options = map;
    ASSERT_EQ(S_OK, ParseOpenOptionsForFile(context));
    map->Release();
    // The cast gives null if the parser chose another kind of options for this extension, so the
    // type is checked along with the flag.
    auto* drawing = dynamic_cast<FWxDrawingFileOptions*>(context.parsed.get());
    ASSERT_NE(nullptr, drawing);
    EXPECT_EQ(preference == 0x11202L, drawing->GetImportFile());
  }
  Drawing().showLineWeights = true;
  // Stored as 0.2 at index 5. Line weights were switched on just before because the put is refused
  // while they are hidden.
  ASSERT_EQ(S_OK, early_->put_LineWeight3(2.0));
  ASSERT_EQ(S_OK, Write(options_, L"TitleBlockAlignment", CComVariant(0x10504L)));
  FWxPreferences::Store().Reset();
  // Seeing the default 1 proves that the memory copy was really cleared, so the 9 read after
  // loading can only have come from the registry.
  EXPECT_EQ(1u, Drawing().titleBlockAlignment);
  FWxPreferences::Store().LoadFromRegistry();
  EXPECT_EQ(9u, Drawing().titleBlockAlignment);
  EXPECT_TRUE(Drawing().openGzdFileByDefault);
  // Uses at(), which throws for a mapping that came back too short, where plain indexing would
  // read past its end.
  EXPECT_DOUBLE_EQ(0.2, Drawing().lineWeightMapping.at(5));
}

}  // namespace

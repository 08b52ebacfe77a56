// DisplaySettings: one object per document, made by the private factory and held by the document;
// its reference forwarding to the document; every read afresh from the document's scene options
// and every change handed whole to the user interface.
#include <gtest/gtest.h>

#include <atlcomcli.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "docsettings_fixture.h"
#include "qzcolor.h"
#include "qzobjectsupport.h"
#include "qztest_byname.h"
#include "smxraytracingutil.h"

namespace {

using ATL::CComPtr;
using ATL::CComVariant;
using QzDocSettingsTest::SettingsFixture;

// Each test starts after SettingsFixture::SetUp has initialised COM, installed the recording user
// interface and made a document, so the bodies only arrange scene options and count what happens
// to them.
class Display : public SettingsFixture {};

// One step of reference traffic on the settings object, and the document's count after it.
struct RefStep {
  bool addRef;
  // An absolute count, base included, not the change made by the step.
  ULONG documentRefs;
};

// Raw pointers keep the reference traffic exact, since a smart pointer held here would add steps
// of its own to the counts. The support pointer passed to the factory is a temporary that is gone
// by the end of its statement, so it does not disturb the comparison with base.
TEST_F(Display, FirstReferenceHoldsNothingAndClientsCostTheDocumentOne) {
  Document* document = Doc();
  const ULONG base = RefsOf(document);
  void* made = nullptr;
  ASSERT_EQ(S_OK, factory_->CreateDisplaySettings(SupportOf(document), IID_DisplaySettings, &made));
  // The cast from void* is right only because IID_DisplaySettings was the interface asked for.
  auto* settings = static_cast<DisplaySettings*>(made);
  EXPECT_EQ(base, RefsOf(document)) << "the factory's query gives the first reference without forwarding";
  // The settings object's own count starts at 1 and runs 2, 3, 4, 3, 2, 1, 2, 1. The document's
  // count rises only on the way from 1 to 2 and falls only on the way from 2 to 1, so however many
  // clients there are, they cost it one reference.
  const std::vector<RefStep> steps = {
      {true, base + 1}, {true, base + 1}, {true, base + 1},    // three client references: one on the document
      {false, base + 1}, {false, base + 1}, {false, base},     // back to the first: released once
      {true, base + 1}, {false, base},                         // and again
  };
  for (size_t i = 0; i < steps.size(); ++i) {
    steps[i].addRef ? settings->AddRef() : settings->Release();
    EXPECT_EQ(steps[i].documentRefs, RefsOf(document)) << "step " << i;
  }
  settings->Release();  // the first reference: the object goes, the document is not touched
  EXPECT_EQ(base, RefsOf(document));
}

// Two reads of the property must give the same pointer, because the document holds a single
// settings object. The rest of the test then drops references one by one until that object is the
// client's only link to the document.
TEST_F(Display, HeldByTheDocumentAndKeepingItAlive) {
  CComPtr<Document> document = Doc();
  CComPtr<DisplaySettings> settings = SettingsOf(document);
  CComPtr<DisplaySettings> again = SettingsOf(document);
  EXPECT_EQ(settings.p, again.p);
  again.Release();
  CComPtr<IDispatch> parent;
  ASSERT_EQ(S_OK, settings->get_Parent(&parent));
  // COM promises a stable pointer only for IUnknown, so both sides are queried for it before they
  // are compared; the Document and IDispatch pointers themselves need not match.
  EXPECT_EQ(static_cast<IUnknown*>(CComQIPtr<IUnknown>(document).p), CComQIPtr<IUnknown>(parent).p);
  parent.Release();
  ObjectTypeEnum type{};
  ASSERT_EQ(S_OK, settings->get_Type(&type));
  EXPECT_EQ(0x03019700, type);

  // Only the settings object is left to the client: the document stays; releasing it is the end
  // of both, the document's destructor releasing its reference while the forward runs.
  const auto alive = QzControl::Counter("api.objects").load();
  // The live count was taken just above while document and settings both exist, which is why the
  // end of the test expects exactly two fewer.
  document.Release();
  ReleaseDocuments();
  VARIANT_BOOL value = 7;
  EXPECT_EQ(S_OK, settings->get_TexturesOnOff(&value));
  // The parent must still be reachable through the settings object alone. The reference it returns
  // has to be released again at once, or it would keep the document alive past the final release
  // below.
  ASSERT_EQ(S_OK, settings->get_Parent(&parent));
  parent.Release();
  // This last client reference takes the settings count from 2 to 1, which releases the document.
  // The document's destructor then drops the first reference, so the settings object is destroyed
  // while its own Release is still on the stack; that Release must not touch members after
  // forwarding.
  settings.Release();
  EXPECT_EQ(alive - 2, QzControl::Counter("api.objects").load()) << "one destruction each";
}

TEST_F(Display, FacesAnswerOneObjectAndNoObjectSupport) {
  CComPtr<DisplaySettings> settings = SettingsOf(Doc());
  CComPtr<IUnknown> unknown;
  CComPtr<IDispatch> dispatch;
  CComPtr<DisplaySettings> dual;
  ASSERT_EQ(S_OK, settings->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)));
  ASSERT_EQ(S_OK, settings->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch)));
  ASSERT_EQ(S_OK, settings->QueryInterface(IID_DisplaySettings, reinterpret_cast<void**>(&dual)));
  // Whichever interface the query starts from, the IUnknown answer must be the same pointer; that
  // is COM's identity rule.
  EXPECT_EQ(unknown.p, CComQIPtr<IUnknown>(dispatch).p);
  EXPECT_EQ(unknown.p, CComQIPtr<IUnknown>(dual).p);
  // DisplaySettings is a dual interface derived from IDispatch, so one pointer serves as both.
  EXPECT_EQ(static_cast<IDispatch*>(dual.p), dispatch.p);
  for (const IID* refused : {&IID__IQzObjectSupport, &IID_GroundPlaneSettings, &IID_DisplayOptions}) {
    // The out pointer starts as a non-null marker, so finding null afterwards proves that the
    // refused query cleared it.
    void* out = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(E_NOINTERFACE, settings->QueryInterface(*refused, &out));
    EXPECT_EQ(nullptr, out);
  }
}

TEST_F(Display, FactoryRow) {
  CComPtr<_IQzTalmarisDocumentSupport> support = SupportOf(Doc());
  // Counted once the document exists, so each row compares settings objects only. A row that fails
  // after constructing its object must destroy it to get back to this number.
  const auto alive = QzControl::Counter("api.objects").load();
  struct Row {
    const char* name;
    _IQzTalmarisDocumentSupport* document;
    const IID* iid;
    // False passes a null out pointer to the factory instead of the address of made.
    bool withOut;
    HRESULT result;
  };
  const Row rows[] = {
      {"null document", nullptr, &IID_DisplaySettings, true, E_INVALIDARG},
      {"null out", support, &IID_DisplaySettings, false, E_INVALIDARG},
      {"unknown interface", support, &IID_ObjectVisibility, true, E_NOINTERFACE},
      {"IDispatch", support, &IID_IDispatch, true, S_OK},
      {"DisplaySettings", support, &IID_DisplaySettings, true, S_OK},
  };
  for (const Row& row : rows) {
    void* made = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(row.result, factory_->CreateDisplaySettings(row.document, *row.iid, row.withOut ? &made : nullptr))
        << row.name;
    // Only a refused interface is required to clear the out pointer; for the invalid argument rows
    // its content is not checked.
    if (row.result == E_NOINTERFACE) {
      EXPECT_EQ(nullptr, made) << row.name;
    }
    if (SUCCEEDED(row.result)) {
      CComPtr<DisplaySettings> settings;
      // made holds either an IDispatch or a DisplaySettings pointer depending on the row. Both
      // begin with the IUnknown methods, so it can be treated as IUnknown and queried for the
      // interface the test needs.
      ASSERT_EQ(S_OK, static_cast<IUnknown*>(made)->QueryInterface(IID_DisplaySettings,
                                                                    reinterpret_cast<void**>(&settings)));
      // Gives back the factory's reference. The smart pointer's reference then ends with this
      // block, before the live count is compared.
      static_cast<IUnknown*>(made)->Release();
      LONG mode = 0;
      EXPECT_EQ(S_OK, settings->get_RenderingMode(&mode)) << row.name;
    }
    EXPECT_EQ(alive, QzControl::Counter("api.objects").load()) << row.name << ": nothing left alive";
  }
}

// A property's get and put, by the scene option each row reads.
struct Case {
  const char* name;
  // Changes a default-constructed set of options, which is then stored before the call.
  std::function<void(FBxSceneOptions&)> stored;
  std::function<HRESULT(DisplaySettings*)> call;
  HRESULT result;
  // Expected number of GetSceneOptions log entries during the call. It pins down where a put
  // stops: 0 means the argument was refused before the document was read.
  int reads;
  size_t applies;
  // Left null where a row has nothing to check in the stored options.
  std::function<bool(const FBxSceneOptions&)> after;  // on the stored options after the call
};

HRESULT PutLong(DisplaySettings* s, HRESULT (STDMETHODCALLTYPE DisplaySettings::*put)(LONG), LONG v) {
  return (s->*put)(v);
}

// Each row stores its options, makes one call and checks four things: the result, the number of
// reads, the number of applies and the options left behind. Rows that use none start from the
// constructor's defaults, among them hidden line pattern 65535 and dimming 30.
TEST_F(Display, PropertiesByTable) {
  const auto none = [](FBxSceneOptions&) {};
  // The value is captured by copy because the returned lambda outlives this call.
  const auto mode = [](uint32_t m) { return [m](FBxSceneOptions& o) { o.SetRenderingMode(m); }; };
  const auto modeIs = [](uint32_t m) { return [m](const FBxSceneOptions& o) { return o.GetRenderingMode() == m; }; };
  const auto putMode = [](LONG v) { return [v](DisplaySettings* s) { return PutLong(s, &DisplaySettings::put_RenderingMode, v); }; };
  const auto getMode = [](LONG want) {
    return [want](DisplaySettings* s) {
      LONG v = 0;
      const HRESULT hr = s->get_RenderingMode(&v);
      // A successful call with the wrong value is turned into E_UNEXPECTED, so the row's result
      // check catches it. A failure passes through unchanged, which is why the mode 11 row can
      // give any wanted value.
      return SUCCEEDED(hr) && v != want ? E_UNEXPECTED : hr;
    };
  };
  const uint32_t rayWord = 0xA0F0u;  // quality 0 with bits of other settings around it
  std::vector<Case> cases;
  // The rendering-mode table both ways.
  const std::pair<LONG, uint32_t> modes[] = {{0x2202, 0}, {0x2204, 1}, {0x2203, 2}, {0x2208, 3}, {0x2207, 4}, {0x2205, 5},
                                             {0x2206, 6}, {0x2209, 7}, {0x220A, 8}, {0x220B, 9}, {0x220C, 10}};
  // The public values do not follow the framework's order: 0x2204 is 1 while 0x2203 is 2. A
  // conversion by subtraction would therefore go wrong, and each pair is tested in both
  // directions.
  for (const auto& [publicValue, framework] : modes) {
    cases.push_back({"mode get", mode(framework), getMode(publicValue), S_OK, 1, 0, modeIs(framework)});
    // The starting mode must differ from the target, or the put would count as unchanged and apply
    // nothing. Target 0 starts from 1, and the others start from 0.
    cases.push_back({"mode put", mode(framework == 0 ? 1 : 0), putMode(publicValue), S_OK, 2, 1, modeIs(framework)});
  }
  // A mode put reads once to compare with the current value and a second time only when the value
  // differs, so an unchanged put costs 1 read and an invalid one 2. Over stored mode 11, which has
  // no public value, it fails at the first read. Solid hidden lines is true for pattern 65535;
  // turning it off stores 1023, but a pattern such as 7 already counts as not solid and is kept.
  cases.insert(cases.end(), {
      {"mode 11 get", mode(11), getMode(0), E_FAIL, 1, 0, modeIs(11)},
      {"mode put over 11", mode(11), putMode(0x2202), E_FAIL, 1, 0, modeIs(11)},
      {"mode invalid", mode(2), putMode(0x2201), E_INVALIDARG, 2, 0, modeIs(2)},
      {"mode unchanged, one read", mode(2), putMode(0x2203), S_OK, 1, 0, modeIs(2)},
      {"projection put", none, [](DisplaySettings* s) { return s->put_ProjectionType(0x15103); }, S_OK, 2, 1,
       [](const FBxSceneOptions& o) { return o.GetProjectionType() == 2; }},
      {"projection invalid", none, [](DisplaySettings* s) { return s->put_ProjectionType(0x15104); }, E_INVALIDARG, 2, 0,
       [](const FBxSceneOptions& o) { return o.GetProjectionType() == 0; }},
      {"ray tracing 0x17601 over 0", [&](FBxSceneOptions& o) { o.UseLumivex(rayWord); },
       [](DisplaySettings* s) { return s->put_RayTracingQuality(0x17601); }, S_OK, 1, 0,
       [&](const FBxSceneOptions& o) { return o.UseLumivex() == rayWord; }},
      {"ray tracing 0x17603 keeps the other bits", [&](FBxSceneOptions& o) { o.UseLumivex(rayWord); },
       [](DisplaySettings* s) { return s->put_RayTracingQuality(0x17603); }, S_OK, 1, 1,
       [&](const FBxSceneOptions& o) { return o.UseLumivex() == (rayWord | 2u); }},
      {"ray tracing invalid", none, [](DisplaySettings* s) { return s->put_RayTracingQuality(0x17607); }, E_INVALIDARG, 1,
       0, [](const FBxSceneOptions& o) { return o.UseLumivex() == 0; }},
      {"ray tracing get answers the second block", [](FBxSceneOptions& o) { o.UseLumivex(0x102u); },
       [](DisplaySettings* s) {
         LONG v = 0;
         const HRESULT hr = s->get_RayTracingQuality(&v);
         // The stored word 0x102 has the same low bits as quality 2, whose public value is
         // 0x17603, yet the answer must be 0x17606: bit 0x100 selects the other block.
         return v == 0x17606 ? hr : E_UNEXPECTED;
       },
       S_OK, 1, 0, nullptr},
      {"ray tracing quality 3", [](FBxSceneOptions& o) { o.UseLumivex(3u); },
       [](DisplaySettings* s) {
         LONG v = 0;
         return s->get_RayTracingQuality(&v);
       },
       E_FAIL, 1, 0, nullptr},
      {"realistic keeps the quality", [](FBxSceneOptions& o) { o.UseLumivex(2u); },
       [](DisplaySettings* s) { return s->put_UseLumivexForRealistic(VARIANT_TRUE); }, S_OK, 1, 1,
       [](const FBxSceneOptions& o) { return o.UseLumivex() == (2u | SMxRayTracingUtil::kRealisticBit); }},
      {"solid over 65535", none, [](DisplaySettings* s) { return s->put_SolidHiddenLines(VARIANT_FALSE); }, S_OK, 2, 1,
       [](const FBxSceneOptions& o) { return o.GetHiddenLinePattern() == 1023; }},
      {"solid true over 1023", [](FBxSceneOptions& o) { o.SetHiddenLinePattern(1023); },
       [](DisplaySettings* s) { return s->put_SolidHiddenLines(VARIANT_TRUE); }, S_OK, 2, 1,
       [](const FBxSceneOptions& o) { return o.GetHiddenLinePattern() == 65535; }},
      {"solid false over 7 keeps it", [](FBxSceneOptions& o) { o.SetHiddenLinePattern(7); },
       [](DisplaySettings* s) { return s->put_SolidHiddenLines(VARIANT_FALSE); }, S_OK, 1, 0,
       [](const FBxSceneOptions& o) { return o.GetHiddenLinePattern() == 7; }},
      {"dimming 100", none, [](DisplaySettings* s) { return s->put_HiddenEdgeDimmingPercent(100); }, S_OK, 1, 1,
       [](const FBxSceneOptions& o) { return o.GetHiddenEdgeDimmingPercent() == 100; }},
      {"dimming 101", none, [](DisplaySettings* s) { return s->put_HiddenEdgeDimmingPercent(101); }, E_INVALIDARG, 0, 0,
       [](const FBxSceneOptions& o) { return o.GetHiddenEdgeDimmingPercent() == 30; }},
      {"dimming -1", none, [](DisplaySettings* s) { return s->put_HiddenEdgeDimmingPercent(-1); }, E_INVALIDARG, 0, 0,
       nullptr},
      {"depth dimming any nonzero is true", none, [](DisplaySettings* s) { return s->put_EnabledDepthDimming(2); }, S_OK, 1,
       1, [](const FBxSceneOptions& o) { return o.EnabledDepthDimming(); }},
      {"textures unchanged", none, [](DisplaySettings* s) { return s->put_TexturesOnOff(VARIANT_TRUE); }, S_OK, 1, 0,
       nullptr},
  });
  // Each shadow bit alone, the others kept.
  for (const ULONG bit : {1u, 4u, 8u}) {
    // The three properties share one stored word, so the member pointer is picked to match the bit
    // and the same two rows serve all of them.
    const auto put = bit == 1 ? &DisplaySettings::put_ShadowTypeBit1
                     : bit == 4 ? &DisplaySettings::put_ShadowTypeBit4
                                : &DisplaySettings::put_ShadowTypeBit8;
    // 0x30 lies outside the three bits and must survive: for bit 4 the result is 0x34.
    cases.push_back({"shadow bit on", [](FBxSceneOptions& o) { o.ShadowType(0x30u); },
                     [put](DisplaySettings* s) { return (s->*put)(VARIANT_TRUE); }, S_OK, 1, 1,
                     [bit](const FBxSceneOptions& o) { return o.ShadowType() == (0x30u | bit); }});
    // 0x3D is 0x30 with bits 1, 4 and 8 all set, so clearing bit 4 must leave 0x39.
    cases.push_back({"shadow bit off", [](FBxSceneOptions& o) { o.ShadowType(0x3Du); },
                     [put](DisplaySettings* s) { return (s->*put)(VARIANT_FALSE); }, S_OK, 1, 1,
                     [bit](const FBxSceneOptions& o) { return o.ShadowType() == (0x3Du & ~bit); }});
  }

  // One settings object serves all the rows, so a value remembered from an earlier row instead of
  // read afresh would show up as a wrong answer or a wrong read count.
  CComPtr<DisplaySettings> settings = SettingsOf(Doc());
  for (const Case& c : cases) {
    FBxSceneOptions options;
    c.stored(options);
    // Store also clears the read log, so the count below starts from zero for this call.
    Store(options);
    ui_.ClearCalls();
    const size_t appliesBefore = Applies();
    EXPECT_EQ(c.result, c.call(settings)) << c.name;
    // Must come before Stored() is used, because Stored() clears the same log and the reads would
    // be lost.
    EXPECT_EQ(c.reads, TakeReads()) << c.name;
    EXPECT_EQ(c.applies, Applies() - appliesBefore) << c.name;
    if (c.after) {
      EXPECT_TRUE(c.after(Stored())) << c.name;
    }
  }
}

TEST_F(Display, EdgeColor) {
  CComPtr<DisplaySettings> settings = SettingsOf(Doc());
  CComPtr<Color> color;
  EXPECT_EQ(S_OK, settings->get_EdgeColor(&color));
  EXPECT_EQ(nullptr, color.p) << "the part colour is used";
  // Null stands for the part colour, which is already in use, so this is an unchanged put and
  // applies nothing.
  EXPECT_EQ(S_OK, settings->put_EdgeColor(nullptr));
  EXPECT_EQ(0u, Applies());

  // The stored colour put while the part colour is used: one apply, two fields.
  FBxSceneOptions before = Stored();
  CComPtr<Color> black;
  ASSERT_EQ(S_OK, CQzColor::Create(0, 0, 0, 1.0, &black));
  ASSERT_EQ(S_OK, settings->put_EdgeColor(black));
  ASSERT_EQ(1u, Applies());
  FBxSceneOptions expected = before;
  // Opaque black is already the stored edge colour, so the flag is the only difference expected.
  // Comparing the whole options also shows that no other setting changed on the way.
  expected.UsePartColorForEdge(false);
  EXPECT_EQ(expected, ui_.AppliedSceneOptions().back());
  EXPECT_EQ(S_OK, settings->put_EdgeColor(black));
  EXPECT_EQ(1u, Applies()) << "unchanged";

  for (const BYTE b : {0, 1, 127, 128, 254, 255}) {
    CComPtr<Color> put;
    // Green runs opposite to the other channels, for example 1, 254, 1, so mixing it up with red
    // or blue would show. The values cover both ends of the range and the middle, where rounding
    // in a conversion would be noticed.
    ASSERT_EQ(S_OK, CQzColor::Create(b, static_cast<BYTE>(255 - b), b, 0.25, &put));
    ASSERT_EQ(S_OK, settings->put_EdgeColor(put)) << int(b);
    CComPtr<Color> read;
    ASSERT_EQ(S_OK, settings->get_EdgeColor(&read));
    ASSERT_NE(nullptr, read.p);
    BYTE red = 0, green = 0, blue = 0;
    double opacity = 0;
    read->get_Red(&red);
    read->get_Green(&green);
    read->get_Blue(&blue);
    read->get_Opacity(&opacity);
    EXPECT_EQ(b, red);
    EXPECT_EQ(255 - b, green);
    EXPECT_EQ(b, blue);
    EXPECT_DOUBLE_EQ(0.25, opacity);
    const size_t applies = Applies();
    // Reading and putting back must reproduce the stored colour exactly; the smallest conversion
    // error would count as a change and cause an apply.
    EXPECT_EQ(S_OK, settings->put_EdgeColor(read)) << "the colour read, put back";
    EXPECT_EQ(applies, Applies()) << int(b);
  }
  // An opacity outside 0 to 1, as a client's own Color may answer: refused, nothing stored (the
  // options would no longer read, nor the saved file open).
  for (const double opacity : {1.5, -0.1, std::numeric_limits<double>::quiet_NaN()}) {
    CComPtr<Color> odd;
    // Create accepts such an opacity, so the refusal has to come from put_EdgeColor itself.
    ASSERT_EQ(S_OK, CQzColor::Create(10, 20, 30, opacity, &odd));
    const FBxSceneOptions kept = Stored();
    const size_t applies = Applies();
    // NaN compares false with both limits, so a test for below 0 or above 1 alone would let it
    // through.
    EXPECT_EQ(E_INVALIDARG, settings->put_EdgeColor(odd)) << opacity;
    EXPECT_EQ(applies, Applies()) << opacity;
    EXPECT_EQ(kept, Stored()) << opacity;
  }
  // Null: back to the part colour.
  ASSERT_EQ(S_OK, settings->putref_EdgeColor(nullptr));
  EXPECT_TRUE(Stored().UsePartColorForEdge());
  color.Release();
  EXPECT_EQ(S_OK, settings->get_EdgeColor(&color));
  EXPECT_EQ(nullptr, color.p);

  // Without a user interface, even an unchanged put is refused; a get still answers.
  ui_.Uninstall();
  EXPECT_EQ(E_FAIL, settings->put_EdgeColor(nullptr));
  EXPECT_EQ(S_OK, settings->get_EdgeColor(&color));
}

// Unlike put_EdgeColor, these puts compare with the stored value before they need the user
// interface, so putting the current value succeeds without one.
TEST_F(Display, WithoutUserInterfaceReadsWorkAndOnlyChangesFail) {
  CComPtr<DisplaySettings> settings = SettingsOf(Doc());
  ui_.Uninstall();
  LONG mode = 0;
  EXPECT_EQ(S_OK, settings->get_RenderingMode(&mode));
  EXPECT_EQ(0x2202, mode);
  EXPECT_EQ(S_OK, settings->put_RenderingMode(0x2202));
  EXPECT_EQ(E_FAIL, settings->put_RenderingMode(0x2203));
  EXPECT_EQ(S_OK, settings->put_TexturesOnOff(VARIANT_TRUE));
  EXPECT_EQ(E_FAIL, settings->put_TexturesOnOff(VARIANT_FALSE));
  EXPECT_EQ(0u, Applies());
}

TEST_F(Display, FailuresChangeNothing) {
  CComPtr<DisplaySettings> settings = SettingsOf(Doc());
  // Compared after every row to show that a put that fails part of the way releases whatever it
  // took on the document.
  const ULONG documentRefs = RefsOf(Doc());
  struct Row {
    const char* name;
    // Sets up one failure just before the put. It must be used up by that put, because the get
    // that follows is expected to succeed.
    std::function<void()> arm;
    HRESULT result;
  };
  const Row rows[] = {
      {"GetSceneDoc with a code", [] { QzControl::FailNext("CQzApiDocument.GetSceneDoc", 1, E_ACCESSDENIED); },
       E_ACCESSDENIED},
      {"GetSceneDoc without one", [] { QzControl::FailNext("CQzApiDocument.GetSceneDoc", 1, 0); }, E_FAIL},
      {"no styles manager", [] { QzControl::FailNext("FWxSceneDoc.GetLocalStylesManager", 1, 0); }, E_FAIL},
      {"the user interface refuses", [this] { ui_.SetResult(28, E_ABORT); }, E_ABORT},
  };
  for (const Row& row : rows) {
    row.arm();
    EXPECT_EQ(row.result, settings->put_EnabledSilhouettes(VARIANT_TRUE)) << row.name;
    // Restores the user interface's answer so the refusal does not carry over into later rows.
    ui_.SetResult(28, S_OK);
    // 7 is neither VARIANT_TRUE nor VARIANT_FALSE, so the check below also proves that the get
    // wrote its result.
    VARIANT_BOOL value = 7;
    EXPECT_EQ(S_OK, settings->get_EnabledSilhouettes(&value)) << row.name;
    EXPECT_EQ(VARIANT_FALSE, value) << row.name << ": the old value";
    EXPECT_EQ(documentRefs, RefsOf(Doc())) << row.name;
  }
  // A get passes the failure on too; a document whose scene is gone has nothing to read.
  QzControl::FailNext("CQzApiDocument.GetSceneDoc", 1, E_ACCESSDENIED);
  LONG mode = 0;
  EXPECT_EQ(E_ACCESSDENIED, settings->get_RenderingMode(&mode));
  EXPECT_EQ(E_INVALIDARG, settings->get_RenderingMode(nullptr));
  // Kept for the end, since no scene options can be read from this document afterwards. The put
  // fails as well, because it has to read the current mode first.
  DestroyScene(0);
  EXPECT_EQ(E_FAIL, settings->get_RenderingMode(&mode));
  EXPECT_EQ(E_FAIL, settings->put_RenderingMode(0x2203));
}

TEST_F(Display, DrawingsHaveNoSceneOptions) {
  Document* drawing = NewDocument(4);
  // A drawing still hands out its settings object; only reading a property from it fails.
  CComPtr<DisplaySettings> settings = SettingsOf(drawing);
  VARIANT_BOOL value = 7;
  EXPECT_EQ(E_FAIL, settings->get_TexturesOnOff(&value));
}

TEST_F(Display, LateBoundAsScriptsCall) {
  CComPtr<IDispatch> document(Doc());
  CComVariant settings;
  ASSERT_EQ(S_OK, QzTest::ByName(document, L"DisplaySettings", DISPATCH_PROPERTYGET, {}, &settings));
  // Asserted rather than expected because pdispVal is used from here on and is valid only for this
  // variant type.
  ASSERT_EQ(VT_DISPATCH, settings.vt);
  CComPtr<ITypeInfo> info;
  ASSERT_EQ(S_OK, settings.pdispVal->GetTypeInfo(0, 0, &info));
  ATL::CComBSTR name;
  // MEMBERID_NIL asks for the name of the type itself rather than of one of its members.
  ASSERT_EQ(S_OK, info->GetDocumentation(MEMBERID_NIL, &name, nullptr, nullptr, nullptr));
  EXPECT_STREQ(L"DisplaySettings", name);
  // A script passes a small enumeration value as VT_I2.
  CComVariant mode;
  const CComVariant shortMode(static_cast<short>(0x2203));
  ASSERT_EQ(VT_I2, shortMode.vt);
  // The property takes a LONG, so the call works only if the VT_I2 argument is converted on the
  // way in.
  ASSERT_EQ(S_OK, QzTest::ByName(settings.pdispVal, L"RenderingMode", DISPATCH_PROPERTYPUT, {shortMode}));
  ASSERT_EQ(S_OK, QzTest::ByName(settings.pdispVal, L"RenderingMode", DISPATCH_PROPERTYGET, {}, &mode));
  EXPECT_EQ(0x2203, mode.lVal);
  CComVariant shortDimming(static_cast<short>(45));
  ASSERT_EQ(S_OK, QzTest::ByName(settings.pdispVal, L"HiddenEdgeDimmingPercent", DISPATCH_PROPERTYPUT, {shortDimming}));
  EXPECT_EQ(45, Stored().GetHiddenEdgeDimmingPercent());
  // Set ds.EdgeColor = Nothing.
  CComPtr<Color> red;
  ASSERT_EQ(S_OK, CQzColor::Create(255, 0, 0, 1.0, &red));
  ASSERT_EQ(S_OK, QzTest::ByName(settings.pdispVal, L"EdgeColor", DISPATCH_PROPERTYPUTREF, {CComVariant(red)}));
  EXPECT_FALSE(Stored().UsePartColorForEdge());
  // The cast makes a VT_DISPATCH variant holding a null pointer, which is how Nothing arrives; a
  // default variant would be VT_EMPTY.
  CComVariant nothing(static_cast<IDispatch*>(nullptr));
  ASSERT_EQ(S_OK, QzTest::ByName(settings.pdispVal, L"EdgeColor", DISPATCH_PROPERTYPUTREF, {nothing}));
  EXPECT_TRUE(Stored().UsePartColorForEdge());
  CComVariant type;
  ASSERT_EQ(S_OK, QzTest::ByName(settings.pdispVal, L"Type", DISPATCH_PROPERTYGET, {}, &type));
  EXPECT_EQ(0x03019700, type.lVal);
  // The method's own error code must reach a late-bound caller unchanged.
  EXPECT_EQ(E_INVALIDARG,
            QzTest::ByName(settings.pdispVal, L"RenderingMode", DISPATCH_PROPERTYPUT, {CComVariant(0x1234L)}));
}

}  // namespace

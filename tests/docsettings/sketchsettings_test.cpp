// SketchSettings and Sketch3DSettings: one accessor call of the document's modeling-settings
// interface per read or write, the numbers kept within 1 to 512 before the document is asked, and
// the choice and the three values gated by the switch and the locking choice.
#include <gtest/gtest.h>

#include <atlcomcli.h>

#include <cfloat>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "docsettings_fixture.h"
#include "fwxdocmanager.h"
#include "svxutil.h"
#include "fbxmodelingsettings.h"
#include "qzobjectsupport.h"
#include "qzsketchsettings.h"
#include "qztest_byname.h"

namespace {

using ATL::CComBSTR;
using ATL::CComPtr;
using ATL::CComVariant;
using QzDocSettingsTest::SettingsFixture;

// Holds both settings objects of one document for each test. Stored and Store go around them to
// the settings record in the scene's database, so a test can prepare values and check results
// without relying on the properties under test.
class Sketch : public SettingsFixture {
 protected:
  void SetUp() override {
    SettingsFixture::SetUp();
    ASSERT_EQ(S_OK, Doc()->get_SketchSettings(&sketch_));
    ASSERT_EQ(S_OK, Doc()->get_Sketch3DSettings(&sketch3D_));
    // Drops what the base setup and the two getters logged, so a test's first count starts at
    // zero.
    Take();
  }
  void TearDown() override {
    // The objects go before the base fixture tears down, because a held settings object can keep
    // its document alive.
    sketch_.Release();
    sketch3D_.Release();
    // Clears faults armed with FailNext that no call used up, so they cannot hit the teardown or
    // the next test.
    QzControl::ResetFaults();
    SettingsFixture::TearDown();
  }
  // Reads the record afresh on each call. Take the counts before calling this where they matter,
  // so that the check's own read cannot be counted with the tested call.
  FBxModelingSettings Stored() const { return FBxModelingSettings::Read(Scene()->GetRSeDb()); }
  // Returns void because ASSERT_EQ needs a function without a result. A failure ends this helper
  // only, and the calling test goes on.
  void Store(const FBxModelingSettings& settings) {
    ASSERT_EQ(S_OK, FBxModelingSettings::Store(Scene()->GetRSeDb(), settings));
  }
  // The accessor reads and writes, and the interface fetches, since the last call.
  struct Traffic {
    int reads = 0, writes = 0, fetches = 0;
  };
  // Counts the entries of both logs and then clears them, so each call covers just the span since
  // the one before. After put_SketchFlag(5) on a switch that is off it gives one read, one write
  // and two fetches.
  Traffic Take() {
    Traffic t;
    for (const std::string& e : QzControl::LogEntries("modelingsettings")) {
      // A match of rfind at position 0 is a prefix test, and its bool adds 0 or 1 to the count.
      t.reads += e.rfind("Read ", 0) == 0;
      t.writes += e.rfind("Write ", 0) == 0;
    }
    // The whole entry must match, so other entries in this log are not counted as fetches.
    for (const std::string& e : QzControl::LogEntries("documents.writefactory")) t.fetches += e == "GetPrivateInterface";
    QzControl::ClearLog("modelingsettings");
    QzControl::ClearLog("documents.writefactory");
    return t;
  }

  CComPtr<SketchSettings> sketch_;
  CComPtr<Sketch3DSettings> sketch3D_;
};

// One case of the table: stored edits a default record, call runs one property, and the rest is
// what must come out. A null after means that the stored values are not checked.
struct Row {
  const char* name;
  std::function<void(FBxModelingSettings&)> stored;
  std::function<HRESULT(SketchSettings*)> call;
  HRESULT result;
  // Expected accessor calls. Their sum is also the expected number of interface fetches, so a row
  // does not state that separately.
  int reads, writes;
  std::function<bool(const FBxModelingSettings&)> after;  // on the stored values after the call
};

TEST_F(Sketch, PropertiesByTable) {
  // Leaves the default record, which the rows take to have the switch off, the choice at 0x10202
  // and the three values at 1.0.
  const auto none = [](FBxModelingSettings&) {};
  const auto enabled = [](FBxModelingSettings& s) { s.sketchFlag = true; };
  // The switch is on here, so a refusal can come only from the choice 0x10201.
  const auto locked = [](FBxModelingSettings& s) {
    s.sketchFlag = true;
    s.sketchChoice = 0x10201;
  };
  const FBxModelingSettings defaults;
  // Looks at sketchNumber1 alone, so a row about another member needs its own check.
  const auto unchanged = [defaults](const FBxModelingSettings& s) { return s.sketchNumber1 == defaults.sketchNumber1; };
  // The read count tells how far a put got. For a value, 1 means it stopped at the switch, 2 at
  // the choice, and 3 that the current value was read too. Adding DBL_EPSILON / 2 to 1.0 rounds
  // back to 1.0, hence three reads and no write, while adding DBL_EPSILON gives the next double
  // and one write. The NaN row counts a write although it fails, since the refusal comes from the
  // accessor itself.
  const Row rows[] = {
      // The numbers: 1 to 512, a refused one never reaches the document.
      {"SketchNumber1 = 0", none, [](SketchSettings* s) { return s->put_SketchNumber1(0); }, E_INVALIDARG, 0, 0, unchanged},
      {"SketchNumber1 = 1", none, [](SketchSettings* s) { return s->put_SketchNumber1(1); }, S_OK, 0, 1,
       [](const FBxModelingSettings& s) { return s.sketchNumber1 == 1; }},
      {"SketchNumber1 = 512", none, [](SketchSettings* s) { return s->put_SketchNumber1(512); }, S_OK, 0, 1,
       [](const FBxModelingSettings& s) { return s.sketchNumber1 == 512; }},
      {"SketchNumber1 = 513", none, [](SketchSettings* s) { return s->put_SketchNumber1(513); }, E_INVALIDARG, 0, 0,
       unchanged},
      {"SketchNumber2 = 513", none, [](SketchSettings* s) { return s->put_SketchNumber2(513); }, E_INVALIDARG, 0, 0,
       [](const FBxModelingSettings& s) { return s.sketchNumber2 == FBxModelingSettings().sketchNumber2; }},
      {"SketchNumber2 read", [](FBxModelingSettings& s) { s.sketchNumber2 = 700; },
       [](SketchSettings* s) {
         LONG v = 0;
         const HRESULT hr = s->get_SketchNumber2(&v);
         // A wrong value becomes E_UNEXPECTED, so the row's comparison of results covers it as
         // well. The stored 700 lies outside 1 to 512 and still comes back, because the range
         // applies to puts and not to reads.
         return SUCCEEDED(hr) && v != 700 ? E_UNEXPECTED : hr;
       },
       S_OK, 1, 0, nullptr},
      {"SketchText2 = null is the empty text", [](FBxModelingSettings& s) { s.sketchText2 = L"x"; },
       [](SketchSettings* s) { return s->put_SketchText2(nullptr); }, S_OK, 0, 1,
       [](const FBxModelingSettings& s) { return s.sketchText2.empty(); }},
      // The switch: an unchanged value is one read and no write.
      {"SketchFlag = False, unchanged", none, [](SketchSettings* s) { return s->put_SketchFlag(VARIANT_FALSE); }, S_OK, 1,
       0, [](const FBxModelingSettings& s) { return !s.sketchFlag; }},
      {"SketchFlag = 5", none, [](SketchSettings* s) { return s->put_SketchFlag(5); }, S_OK, 1, 1,
       [](const FBxModelingSettings& s) { return s.sketchFlag; }},
      // The choice: refused while the switch is off, even unchanged; no range test.
      {"SketchChoice while off", none,
       [](SketchSettings* s) { return s->put_SketchChoice(static_cast<SketchChoiceEnum>(0x10202)); }, E_FAIL, 1, 0,
       nullptr},
      {"SketchChoice unchanged", enabled,
       [](SketchSettings* s) { return s->put_SketchChoice(static_cast<SketchChoiceEnum>(0x10202)); }, S_OK, 2, 0, nullptr},
      {"SketchChoice = any value", enabled,
       [](SketchSettings* s) { return s->put_SketchChoice(static_cast<SketchChoiceEnum>(0xFFFFFFFF)); }, S_OK, 2, 1,
       [](const FBxModelingSettings& s) { return s.sketchChoice == 0xFFFFFFFFu; }},
      // The values: the switch, then the locking choice, then a change of at least DBL_EPSILON.
      {"SketchValue1 while off", none, [](SketchSettings* s) { return s->put_SketchValue1(2.0); }, E_FAIL, 1, 0,
       [](const FBxModelingSettings& s) { return s.sketchValue1 == 1.0; }},
      {"SketchValue2 while off, unchanged", none, [](SketchSettings* s) { return s->put_SketchValue2(1.0); }, E_FAIL, 1, 0,
       nullptr},
      {"SketchValue3 under 0x10201", locked, [](SketchSettings* s) { return s->put_SketchValue3(2.0); }, E_FAIL, 2, 0,
       [](const FBxModelingSettings& s) { return s.sketchValue3 == 1.0; }},
      {"SketchValue2 below DBL_EPSILON", enabled,
       [](SketchSettings* s) { return s->put_SketchValue2(1.0 + DBL_EPSILON / 2); }, S_OK, 3, 0,
       [](const FBxModelingSettings& s) { return s.sketchValue2 == 1.0; }},
      {"SketchValue2 by DBL_EPSILON", enabled, [](SketchSettings* s) { return s->put_SketchValue2(1.0 + DBL_EPSILON); },
       S_OK, 3, 1, [](const FBxModelingSettings& s) { return s.sketchValue2 == 1.0 + DBL_EPSILON; }},
      // The accessor decides what it takes.
      {"SketchValue1 = NaN", enabled, [](SketchSettings* s) { return s->put_SketchValue1(std::nan("")); }, E_INVALIDARG,
       3, 1, [](const FBxModelingSettings& s) { return s.sketchValue1 == 1.0; }},
  };
  for (const Row& row : rows) {
    // Each row starts from a fresh default record, so rows can be added or moved without one
    // affecting another.
    FBxModelingSettings start;
    row.stored(start);
    Store(start);
    // Drops whatever Store logged, leaving only the tested call to be counted.
    Take();
    EXPECT_EQ(row.result, row.call(sketch_)) << row.name;
    const Traffic t = Take();
    EXPECT_EQ(row.reads, t.reads) << row.name;
    EXPECT_EQ(row.writes, t.writes) << row.name;
    // The interface is not kept between accessor calls: a value put that reads three times and
    // writes once must fetch it four times.
    EXPECT_EQ(row.reads + row.writes, t.fetches) << row.name << ": one fetch per accessor call";
    // Runs for refused calls too, where it shows that the stored value stayed as it was.
    if (row.after) EXPECT_TRUE(row.after(Stored())) << row.name;
  }
}

// Over no document (the factory refuses to make one): the numbers, the texts and Parent answer
// E_INVALIDARG, the rest E_FAIL; nothing reaches a document.
TEST_F(Sketch, WithoutADocument) {
  CComPtr<SketchSettings> sketch;
  CComPtr<Sketch3DSettings> sketch3D;
  // The query gives the smart pointer the reference by which the test holds the object. The raw
  // pointer is not used again.
  auto* orphan = new CQzSketchSettings(nullptr);
  ASSERT_EQ(S_OK, orphan->ExternalQueryInterface(IID_SketchSettings, reinterpret_cast<void**>(&sketch)));
  auto* orphan3D = new CQzSketch3DSettings(nullptr);
  ASSERT_EQ(S_OK, orphan3D->ExternalQueryInterface(IID_Sketch3DSettings, reinterpret_cast<void**>(&sketch3D)));
  LONG number = 0;
  CComBSTR text;
  VARIANT_BOOL flag = 0;
  SketchChoiceEnum choice{};
  double value = 0;
  // A braced list is evaluated in the order written, so all twelve calls have run before the first
  // comparison. The number 5 lies within 1 to 512, so the E_INVALIDARG expected for it comes from
  // the absent document and not from the range.
  const std::pair<const char*, HRESULT> codes[] = {
      {"SketchNumber1 get", sketch->get_SketchNumber1(&number)},
      {"SketchNumber2 put", sketch->put_SketchNumber2(5)},
      {"SketchText1 get", sketch->get_SketchText1(&text)},
      {"SketchText2 put", sketch->put_SketchText2(CComBSTR(L"a"))},
      {"SketchFlag get", sketch->get_SketchFlag(&flag)},
      {"SketchFlag put", sketch->put_SketchFlag(VARIANT_TRUE)},
      {"SketchChoice get", sketch->get_SketchChoice(&choice)},
      {"SketchChoice put", sketch->put_SketchChoice(choice)},
      {"SketchValue1 get", sketch->get_SketchValue1(&value)},
      {"SketchValue3 put", sketch->put_SketchValue3(2.0)},
      {"Sketch3DText get", sketch3D->get_Sketch3DText(&text)},
      {"Sketch3DText put", sketch3D->put_Sketch3DText(CComBSTR(L"a"))},
  };
  // Must keep the order of codes, because the loop pairs the two arrays by index and does not
  // compare the names. The 3D text answers E_FAIL, unlike the two texts of the sketch settings.
  const std::pair<const char*, HRESULT> expected[] = {
      {"SketchNumber1 get", E_INVALIDARG}, {"SketchNumber2 put", E_INVALIDARG}, {"SketchText1 get", E_INVALIDARG},
      {"SketchText2 put", E_INVALIDARG},   {"SketchFlag get", E_FAIL},          {"SketchFlag put", E_FAIL},
      {"SketchChoice get", E_FAIL},        {"SketchChoice put", E_FAIL},        {"SketchValue1 get", E_FAIL},
      {"SketchValue3 put", E_FAIL},        {"Sketch3DText get", E_FAIL},        {"Sketch3DText put", E_FAIL},
  };
  for (size_t i = 0; i < std::size(codes); ++i) EXPECT_EQ(expected[i].second, codes[i].second) << codes[i].first;
  // A marker that is never dereferenced. Finding it unchanged shows that the failing getters wrote
  // nothing, not even null. It is a raw pointer because a smart pointer would try to release it.
  Document* parent = reinterpret_cast<Document*>(0x1);
  EXPECT_EQ(E_INVALIDARG, sketch->get_Parent(&parent));
  EXPECT_EQ(E_INVALIDARG, sketch3D->get_Parent(&parent));
  EXPECT_EQ(reinterpret_cast<Document*>(0x1), parent) << "form S leaves the out value";
  // The type is answered without a document, so these calls succeed where the others fail.
  ObjectTypeEnum type{};
  EXPECT_EQ(S_OK, sketch->get_Type(&type));
  EXPECT_EQ(0x0300CA00, type);
  EXPECT_EQ(S_OK, sketch3D->get_Type(&type));
  EXPECT_EQ(0x0300CB00, type);
  // The last Take was in SetUp, so this covers every call of the test, the successful ones
  // included.
  const Traffic t = Take();
  EXPECT_EQ(0, t.reads + t.writes + t.fetches);
}

TEST_F(Sketch, ReadsAnswerTheStoredValuesAndFailuresPassOn) {
  FBxModelingSettings stored;
  stored.sketchNumber1 = 77;
  stored.sketchText1 = L"Gr\u00fc\u00dfe";
  stored.sketch3DText = L"3D";
  stored.sketchFlag = true;
  stored.sketchChoice = 0x10201;
  // The choice above refuses a put of this value, yet the getter must still answer it: the gates
  // apply to writes only.
  stored.sketchValue3 = -0.5;
  Store(stored);
  LONG number = 0;
  ASSERT_EQ(S_OK, sketch_->get_SketchNumber1(&number));
  EXPECT_EQ(77, number);
  CComBSTR text;
  ASSERT_EQ(S_OK, sketch_->get_SketchText1(&text));
  EXPECT_EQ(std::wstring(L"Gr\u00fc\u00dfe"), std::wstring(text));
  // Frees the first string before the address is handed out again, since the address operator of
  // CComBSTR does not free it and the string would leak.
  text.Empty();
  ASSERT_EQ(S_OK, sketch3D_->get_Sketch3DText(&text));
  EXPECT_EQ(std::wstring(L"3D"), std::wstring(text));
  VARIANT_BOOL flag = 0;
  ASSERT_EQ(S_OK, sketch_->get_SketchFlag(&flag));
  // The stored bool must come out as VARIANT_TRUE, which is -1, and not as 1.
  EXPECT_EQ(VARIANT_TRUE, flag);
  SketchChoiceEnum choice{};
  ASSERT_EQ(S_OK, sketch_->get_SketchChoice(&choice));
  EXPECT_EQ(0x10201u, static_cast<ULONG>(choice));
  EXPECT_EQ(kSketchChoice1, choice);
  double value = 0;
  ASSERT_EQ(S_OK, sketch_->get_SketchValue3(&value));
  EXPECT_EQ(-0.5, value);
  ASSERT_EQ(S_OK, sketch3D_->put_Sketch3DText(CComBSTR(L"edited")));
  EXPECT_EQ(L"edited", Stored().sketch3DText);

  // An accessor's failure is the answer; a text read leaves its out value.
  QzControl::FailNext("ModelingSettingsPvt.SketchText2", 1, E_ACCESSDENIED);
  // A raw BSTR, because CComBSTR would try to free the marker when it goes out of scope.
  BSTR out = reinterpret_cast<BSTR>(0x1);
  EXPECT_EQ(E_ACCESSDENIED, sketch_->get_SketchText2(&out));
  EXPECT_EQ(reinterpret_cast<BSTR>(0x1), out);
  QzControl::FailNext("CQzApiDocument.GetSceneDoc", 1, E_ACCESSDENIED);
  EXPECT_EQ(E_ACCESSDENIED, sketch_->get_SketchNumber2(&number)) << "GetSceneDoc's code passes on";
  QzControl::FailNext("ModelingSettingsPvt.SketchFlag", 1, E_ACCESSDENIED);
  EXPECT_EQ(E_FAIL, sketch_->put_SketchValue1(4.0)) << "a failing switch read refuses the value";
  // Each fault is armed for one call. The put above used up the switch's fault, so this one reads
  // the stored switch, finds it on and gets as far as the choice.
  QzControl::FailNext("ModelingSettingsPvt.SketchChoice", 1, E_ACCESSDENIED);
  EXPECT_EQ(E_ACCESSDENIED, sketch_->put_SketchValue1(4.0)) << "a failing choice read passes on";
  // Late-bound, as scripts call them.
  CComVariant read;
  // The same limits must hold through IDispatch: 512 is stored and read back, and 513 gets the
  // same code as in the direct call.
  ASSERT_EQ(S_OK, QzTest::ByName(sketch_, L"SketchNumber1", DISPATCH_PROPERTYPUT, {CComVariant(LONG(512))}));
  ASSERT_EQ(S_OK, QzTest::ByName(sketch_, L"SketchNumber1", DISPATCH_PROPERTYGET, {}, &read));
  EXPECT_EQ(512, read.lVal);
  EXPECT_EQ(E_INVALIDARG, QzTest::ByName(sketch_, L"SketchNumber1", DISPATCH_PROPERTYPUT, {CComVariant(LONG(513))}));
  // Answers the text put earlier through the direct interface. The variant held a LONG until now,
  // so overwriting it leaks nothing.
  ASSERT_EQ(S_OK, QzTest::ByName(sketch3D_, L"Sketch3DText", DISPATCH_PROPERTYGET, {}, &read));
  EXPECT_EQ(std::wstring(L"edited"), std::wstring(read.bstrVal));
}

TEST_F(Sketch, FacesAndTheDocumentKeptAlive) {
  for (IUnknown* object : {static_cast<IUnknown*>(sketch_.p), static_cast<IUnknown*>(sketch3D_.p)}) {
    CComPtr<_IQzObjectSupport> support;
    EXPECT_EQ(S_OK, object->QueryInterface(IID__IQzObjectSupport, reinterpret_cast<void**>(&support)));
  }
  CComPtr<SketchSettings> again;
  ASSERT_EQ(S_OK, Doc()->get_SketchSettings(&again));
  // Asking the document again gives the object already held, not a second one.
  EXPECT_EQ(sketch_.p, again.p);
  // This extra reference would keep the object alive past the release of sketch_ and spoil the
  // count at the end.
  again.Release();
  CComPtr<Document> parent;
  ASSERT_EQ(S_OK, sketch3D_->get_Parent(&parent));
  // COM identity is defined on IUnknown, so both sides are queried for it before the pointers are
  // compared.
  EXPECT_EQ(CComQIPtr<IUnknown>(Doc()).p, CComQIPtr<IUnknown>(parent).p);
  parent.Release();
  // Taken while both settings objects and the document are alive and no extra reference is left,
  // so the final count can be exactly three lower.
  const auto alive = QzControl::Counter("api.objects").load();
  sketch_.Release();
  // Drops the fixture's hold on the document. With sketch_ gone too, the read below works only if
  // the 3D settings hold the document themselves.
  ReleaseDocuments();
  CComBSTR text;
  EXPECT_EQ(S_OK, sketch3D_->get_Sketch3DText(&text)) << "the 3D settings alone keep the document";
  sketch3D_.Release();
  EXPECT_EQ(alive - 3, QzControl::Counter("api.objects").load()) << "both settings and the document, once each";
}

// A fixture of its own, because this test opens, saves and closes part files.
class SketchPersistence : public QzDocSettingsTest::PersistenceFixture {};

TEST_F(SketchPersistence, WrittenValuesSurviveASaveAndAReopen) {
  WritePart("plain.zpf", "");
  FWxSceneDoc* scene = Open("plain.zpf");
  ASSERT_NE(nullptr, scene);
  CComQIPtr<Document> document(scene->GetControllingUnknown());
  CComPtr<SketchSettings> sketch;
  CComPtr<Sketch3DSettings> sketch3D;
  ASSERT_EQ(S_OK, document->get_SketchSettings(&sketch));
  ASSERT_EQ(S_OK, document->get_Sketch3DSettings(&sketch3D));
  ASSERT_EQ(S_OK, sketch->put_SketchNumber1(512));
  ASSERT_EQ(S_OK, sketch->put_SketchText2(CComBSTR(L"kept")));
  // Must come before the value: with the switch off, put_SketchValue2 answers E_FAIL.
  ASSERT_EQ(S_OK, sketch->put_SketchFlag(VARIANT_TRUE));
  ASSERT_EQ(S_OK, sketch->put_SketchValue2(2.5));
  ASSERT_EQ(S_OK, sketch3D->put_Sketch3DText(CComBSTR(L"3D")));
  ASSERT_EQ(S_OK, SVxUtil::GetDocManager()->SaveDocument(scene, Path("saved.zpf")));
  // The references are given up before the close, so that none keeps the closed document alive. It
  // also leaves the pointers null, as they must be when their addresses are passed to the getters
  // again after the reopen.
  sketch.Release();
  sketch3D.Release();
  document.Release();
  ASSERT_EQ(S_OK, SVxUtil::GetDocManager()->CloseDocument(scene));

  scene = Open("saved.zpf");
  ASSERT_NE(nullptr, scene);
  // Assigning an IUnknown makes CComQIPtr query it for Document.
  document = scene->GetControllingUnknown();
  ASSERT_EQ(S_OK, document->get_SketchSettings(&sketch));
  ASSERT_EQ(S_OK, document->get_Sketch3DSettings(&sketch3D));
  // The out variables start at values other than those expected, so a getter that wrote nothing
  // would be noticed.
  LONG number = 0;
  ASSERT_EQ(S_OK, sketch->get_SketchNumber1(&number));
  EXPECT_EQ(512, number);
  CComBSTR text;
  ASSERT_EQ(S_OK, sketch->get_SketchText2(&text));
  EXPECT_EQ(std::wstring(L"kept"), std::wstring(text));
  VARIANT_BOOL flag = 0;
  ASSERT_EQ(S_OK, sketch->get_SketchFlag(&flag));
  EXPECT_EQ(VARIANT_TRUE, flag);
  double value = 0;
  ASSERT_EQ(S_OK, sketch->get_SketchValue2(&value));
  // An exact comparison is possible because 2.5 has an exact binary form.
  EXPECT_EQ(2.5, value);
  text.Empty();
  ASSERT_EQ(S_OK, sketch3D->get_Sketch3DText(&text));
  EXPECT_EQ(std::wstring(L"3D"), std::wstring(text));
  sketch.Release();
  sketch3D.Release();
  document.Release();
  ASSERT_EQ(S_OK, SVxUtil::GetDocManager()->CloseDocument(scene));
}

}  // namespace

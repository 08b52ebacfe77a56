// A document's modeling-settings interface (the write factory's answer): every accessor reads and
// writes its own member of the document's "modelingSettings" value and no other, refuses what lies
// outside its kind, and the value is read from the document file and saved back; the access route
// of the settings objects releases what it took on every path.
#include <gtest/gtest.h>

#include <atlcomcli.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <string>

#include <QzTalmaris.h>

#include "docsettings_fixture.h"
#include "fbxmodelingsettings.h"
#include "fwxdocmanager.h"
#include "fwxscenedoc.h"
#include "pandelimodule.h"
#include "qzcontrol.h"
#include "qzdocsettings.h"
#include "rsedocumentfile.h"
#include "svxapp.h"
#include "svxutil.h"
#include "ucssettings.h"

namespace {

using ATL::CComPtr;
using Pvt = _IQzModelingSettingsPvt;

// The text layer keeps whatever fits the C++ type and leaves the meaning to the accessors: plane 3
// survives here, although UserCoordinateSystem refuses to write it. Text outside ASCII, the
// largest unsigned 32-bit value and a huge negative double are there so that a loss in formatting
// or parsing shows in the comparison.
TEST(ModelingSettingsText, RoundTripsEveryValueAndTakesMissingMembers) {
  FBxModelingSettings settings;
  settings.modelingFlag1 = false;
  settings.modelingText2 = L"Gr\u00fc\u00dfe";
  settings.modelingChoice = 7;  // kept: the readers above decide what it means
  settings.assemblyChoice2 = 2;
  settings.userCoordinateSystem.SetPrefix(L"Frame");
  settings.userCoordinateSystem.SetVisibilityYZ(true);
  settings.userCoordinateSystem.SetDefaultPlane(static_cast<UCSSettings::EPlane>(3));
  settings.modelingValue2 = -1e300;
  settings.sketchNumber2 = -4;
  settings.sketchChoice = 0xFFFFFFFFu;
  settings.sketch3DText = L"3D";
  settings.sketchValue3 = 0.125;
  FBxModelingSettings read;
  std::string reason;
  ASSERT_TRUE(FBxModelingSettings::FromJson(settings.ToJson(), read, reason)) << reason;
  EXPECT_EQ(settings, read);
  // `read` still holds the values of the first round trip, so equality with a default object
  // proves that parsing starts from the defaults and does not merge into what the target held.
  ASSERT_TRUE(FBxModelingSettings::FromJson("{}", read, reason));
  EXPECT_EQ(FBxModelingSettings(), read);
  // Members missing from the nested record take their defaults too, here the prefix UCS, while the
  // unknown member `later` is passed over instead of failing the text.
  ASSERT_TRUE(FBxModelingSettings::FromJson(R"({"userCoordinateSystem": {"x": true}, "later": 1})", read, reason));
  EXPECT_TRUE(read.userCoordinateSystem.GetVisibilityX());
  EXPECT_EQ(L"UCS", read.userCoordinateSystem.GetPrefix());
}

TEST(ModelingSettingsText, RefusesWhatDoesNotFitAndKeepsTheValue) {
  // The entries cover a root that is not an object, text that does not parse, members of the wrong
  // JSON type, and numbers just past their type: 2147483648 is one above the largest LONG,
  // 4294967296 one above the largest ULONG, and 1e400 overflows a double.
  const char* refused[] = {
      "[]",
      "nothing",
      R"({"modelingFlag1": 1})",
      R"({"modelingText1": 5})",
      R"({"modelingChoice": 2147483648})",
      R"({"modelingChoice": 1.5})",
      R"({"sketchChoice": -1})",
      R"({"sketchChoice": 4294967296})",
      R"({"modelingValue1": "1"})",
      R"({"sketchValue2": 1e400})",
      R"({"userCoordinateSystem": []})",
      R"({"userCoordinateSystem": {"prefix": null}})",
      R"({"userCoordinateSystem": {"defaultPlane": -2147483649}})",
  };
  FBxModelingSettings kept;
  kept.sketchNumber1 = 99;
  for (const char* text : refused) {
    FBxModelingSettings read = kept;
    std::string reason;
    EXPECT_FALSE(FBxModelingSettings::FromJson(text, read, reason)) << text;
    EXPECT_FALSE(reason.empty()) << text;
    EXPECT_EQ(kept, read) << text;
  }
}

// The interface of a fixture document, reached as the settings objects reach it.
class ModelingPvt : public QzDocSettingsTest::SettingsFixture {
 protected:
  // The base class goes first because it provides the documents used here. Index 0 is the part and
  // index 1 the assembly in each array; the 0 given to SceneOfKind picks the assembly just created
  // and is not its kind, which is 2.
  void SetUp() override {
    SettingsFixture::SetUp();
    Document* documents[2] = {Doc(0), NewDocumentOfKind(2)};  // a part, an assembly
    scenes_[0] = Scene(0);
    scenes_[1] = SceneOfKind(0);
    for (size_t i = 0; i < 2; ++i) {
      support_[i] = SupportOf(documents[i]);
      ASSERT_EQ(S_OK, QzDocSettings::GetModelingSettingsInterface(support_[i], &pvt_[i]));
      ASSERT_TRUE(pvt_[i]);
    }
  }
  // Members are destroyed only after TearDown has finished, so without these releases the smart
  // pointers would still hold the documents' interfaces while the base class tears down.
  void TearDown() override {
    for (auto& p : pvt_) p.Release();
    for (auto& s : support_) s.Release();
    SettingsFixture::TearDown();
  }
  // Reads straight from the scene's database and past the interface, so a wrong accessor cannot
  // hide its own mistake. It adds no entry to the accessor log, which the row test relies on.
  FBxModelingSettings StoredSettings(size_t index = 0) const { return FBxModelingSettings::Read(scenes_[index]->GetRSeDb()); }

  FWxSceneDoc* scenes_[2] = {};
  CComPtr<_IQzTalmarisDocumentSupport> support_[2];
  CComPtr<Pvt> pvt_[2];
};

// One accessor: writes `written` through the interface and checks that exactly the member moved.
struct AccessorRow {
  const char* name;
  std::function<HRESULT(Pvt*, FWxSceneDoc*)> write;
  std::function<void(FBxModelingSettings&)> expected;
  std::function<HRESULT(Pvt*, FWxSceneDoc*)> readBack;  // S_OK when it reads what was written
};

// The last argument of an accessor sets the direction: 0 writes from the pointer, 1 reads into it.
// The pointer is not const, so the lambda hands over a fresh copy on each call.
template <class T>
std::function<HRESULT(Pvt*, FWxSceneDoc*)> Writes(HRESULT (STDMETHODCALLTYPE Pvt::*accessor)(FWxSceneDoc*, T*, int), T value) {
  return [=](Pvt* pvt, FWxSceneDoc* scene) {
    T copy = value;
    return (pvt->*accessor)(scene, &copy, 0);
  };
}
// Tells three outcomes apart: the accessor's own failure code, S_OK for the expected value, and
// S_FALSE for a successful call with another value. S_FALSE passes SUCCEEDED, so callers have to
// compare with S_OK.
template <class T>
std::function<HRESULT(Pvt*, FWxSceneDoc*)> ReadsBack(HRESULT (STDMETHODCALLTYPE Pvt::*accessor)(FWxSceneDoc*, T*, int), T value) {
  return [=](Pvt* pvt, FWxSceneDoc* scene) {
    T read{};
    const HRESULT hr = (pvt->*accessor)(scene, &read, 1);
    return FAILED(hr) ? hr : (read == value ? S_OK : S_FALSE);
  };
}

// The accessor name becomes the row's label, both method pointers and, in the test below, the text
// expected in the log. `value` is expanded three times, so it must give an equal result each time;
// a comma inside it works only within parentheses, as in the ModelingText4 row.
#define QZ_ROW(Accessor, Type, value, member) \
  {#Accessor, Writes<Type>(&Pvt::Accessor, value), [](FBxModelingSettings& s) { s.member = value; }, ReadsBack<Type>(&Pvt::Accessor, value)}

UCSSettings SampleRecord() {
  UCSSettings record;
  record.SetPrefix(L"Axis");
  record.SetVisibilityTriad(false);
  record.SetVisibilityXZ(true);
  record.SetDefaultPlane(UCSSettings::kYZPlane);
  return record;
}

// The rows run on one assembly without a reset, so values pile up and each later row also checks
// that the earlier ones stay. An assembly is needed because the two assembly choices fail on a
// part.
TEST_F(ModelingPvt, EveryAccessorWritesItsOwnMemberAndReadsItBack) {
  const AccessorRow rows[] = {
      QZ_ROW(ModelingFlag1, bool, false, modelingFlag1),
      QZ_ROW(ModelingFlag2, bool, true, modelingFlag2),
      QZ_ROW(ModelingText1, std::wstring, L"one", modelingText1),
      QZ_ROW(ModelingText2, std::wstring, L"two", modelingText2),
      QZ_ROW(ModelingChoice, LONG, 3, modelingChoice),
      QZ_ROW(ModelingFlag3, bool, true, modelingFlag3),
      QZ_ROW(ModelingFlag4, bool, true, modelingFlag4),
      QZ_ROW(ModelingFlag5, bool, true, modelingFlag5),
      QZ_ROW(ModelingFlag6, bool, true, modelingFlag6),
      QZ_ROW(AssemblyChoice1, LONG, 2, assemblyChoice1),
      QZ_ROW(AssemblyChoice2, LONG, 1, assemblyChoice2),
      QZ_ROW(ModelingFlag7, bool, true, modelingFlag7),
      QZ_ROW(ModelingText3, std::wstring, L"three", modelingText3),
      QZ_ROW(ModelingText4, std::wstring, std::wstring(L"n\0l", 3), modelingText4),
      QZ_ROW(UserCoordinateSystem, UCSSettings, SampleRecord(), userCoordinateSystem),
      QZ_ROW(ModelingValue1, double, -2.5, modelingValue1),
      QZ_ROW(ModelingValue2, double, 1e-300, modelingValue2),
      QZ_ROW(ModelingFlag8, bool, true, modelingFlag8),
      QZ_ROW(SketchNumber1, LONG, 512, sketchNumber1),
      QZ_ROW(SketchNumber2, LONG, -7, sketchNumber2),
      QZ_ROW(SketchText1, std::wstring, L"s1", sketchText1),
      QZ_ROW(SketchText2, std::wstring, L"", sketchText2),
      QZ_ROW(Sketch3DText, std::wstring, L"3d", sketch3DText),
      QZ_ROW(SketchFlag, bool, true, sketchFlag),
      QZ_ROW(SketchChoice, ULONG, 0xFFFFFFFFu, sketchChoice),
      QZ_ROW(SketchValue1, double, 0.5, sketchValue1),
      QZ_ROW(SketchValue2, double, 1e10, sketchValue2),
      QZ_ROW(SketchValue3, double, -0.0, sketchValue3),
  };
  for (const AccessorRow& row : rows) {
    SCOPED_TRACE(row.name);
    // Taken before the write: in the second row it already holds modelingFlag1 = false from the
    // first, and the row adds modelingFlag2 = true.
    FBxModelingSettings expected = StoredSettings(1);
    row.expected(expected);
    QzControl::ClearLog("modelingsettings");
    ASSERT_EQ(S_OK, row.write(pvt_[1], scenes_[1]));
    EXPECT_EQ(expected, StoredSettings(1));
    EXPECT_EQ(S_OK, row.readBack(pvt_[1], scenes_[1]));
    // One write and one read, in this order, must be logged under the accessor's own name; a call
    // served by a neighbouring accessor would leave another name here.
    const std::vector<std::string> log = QzControl::LogEntries("modelingsettings");
    EXPECT_EQ((std::vector<std::string>{std::string("Write ") + row.name, std::string("Read ") + row.name}), log);
    // The other document is untouched.
    EXPECT_EQ(FBxModelingSettings(), StoredSettings(0));
  }
}

// ModelingChoice takes 0 to 3, so 4 and -1 fail; 3 is one too many for AssemblyChoice1, plane 3 is
// refused as well, and doubles must be finite.
TEST_F(ModelingPvt, RefusesValuesOutsideTheirKindAndWritesNothing) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double infinity = std::numeric_limits<double>::infinity();
  UCSSettings plane3;
  plane3.SetDefaultPlane(static_cast<UCSSettings::EPlane>(3));
  const std::function<HRESULT(Pvt*, FWxSceneDoc*)> refused[] = {
      Writes<LONG>(&Pvt::ModelingChoice, 4),       Writes<LONG>(&Pvt::ModelingChoice, -1),
      Writes<LONG>(&Pvt::AssemblyChoice1, 3),      Writes<LONG>(&Pvt::AssemblyChoice2, -1),
      Writes<UCSSettings>(&Pvt::UserCoordinateSystem, plane3),
      Writes<double>(&Pvt::ModelingValue1, nan),   Writes<double>(&Pvt::ModelingValue2, infinity),
      Writes<double>(&Pvt::SketchValue1, -infinity), Writes<double>(&Pvt::SketchValue3, nan),
  };
  for (const auto& write : refused) {
    EXPECT_EQ(E_INVALIDARG, write(pvt_[1], scenes_[1]));
    EXPECT_EQ(FBxModelingSettings(), StoredSettings(1));
  }
  // A null document or value, or another flag.
  bool flag = true;
  EXPECT_EQ(E_INVALIDARG, pvt_[0]->ModelingFlag2(nullptr, &flag, 1));
  EXPECT_EQ(E_INVALIDARG, pvt_[0]->ModelingFlag2(scenes_[0], nullptr, 1));
  EXPECT_EQ(E_INVALIDARG, pvt_[0]->ModelingFlag2(scenes_[0], &flag, 2));
  EXPECT_EQ(FBxModelingSettings(), StoredSettings(0));
}

TEST_F(ModelingPvt, AssemblyChoicesAnswerOnlyOnAssemblies) {
  LONG value = 2;
  // `value` starts at 2, a choice that an assembly accepts, so the refusal comes from the
  // document's kind. The 2 still there afterwards shows that the failed read left the out value
  // alone.
  EXPECT_EQ(E_FAIL, pvt_[0]->AssemblyChoice1(scenes_[0], &value, 1));
  EXPECT_EQ(E_FAIL, pvt_[0]->AssemblyChoice2(scenes_[0], &value, 0));
  EXPECT_EQ(2, value);
  EXPECT_EQ(FBxModelingSettings(), StoredSettings(0));
  ASSERT_EQ(S_OK, pvt_[1]->AssemblyChoice1(scenes_[1], &value, 1));
  EXPECT_EQ(FBxModelingSettings().assemblyChoice1, value);
}

TEST_F(ModelingPvt, StoredValuesOutsideTheirKindReadAsStored) {
  FBxModelingSettings stored;
  stored.modelingChoice = 9;
  stored.userCoordinateSystem.SetDefaultPlane(static_cast<UCSSettings::EPlane>(3));
  // Store does not apply the accessors' range checks, which is how choice 9 gets in. Reading hands
  // it out as it is; the ModelingSettings object is where an unknown stored choice turns into a
  // failure.
  ASSERT_EQ(S_OK, FBxModelingSettings::Store(scenes_[0]->GetRSeDb(), stored));
  LONG choice = 0;
  ASSERT_EQ(S_OK, pvt_[0]->ModelingChoice(scenes_[0], &choice, 1));
  EXPECT_EQ(9, choice);
  UCSSettings record;
  ASSERT_EQ(S_OK, pvt_[0]->UserCoordinateSystem(scenes_[0], &record, 1));
  EXPECT_EQ(3, record.GetDefaultPlane());
}

TEST_F(ModelingPvt, TheWriteFactoryServesItAndTheDocumentSwitchOnly) {
  const int64_t before = QzControl::Live("documents.writeFactory");
  CComPtr<_IQzDesignCommonWritePvtFactory> factory;
  ASSERT_EQ(S_OK, support_[0]->GetDesignCommonWritePvtFactory(&factory));
  EXPECT_EQ(before + 1, QzControl::Live("documents.writeFactory"));
  CComPtr<IUnknown> other;
  EXPECT_EQ(E_NOINTERFACE, factory->GetPrivateInterface(IID_IDispatch, reinterpret_cast<void**>(&other)));
  EXPECT_FALSE(other);
  EXPECT_EQ(E_INVALIDARG, factory->GetPrivateInterface(IID__IQzModelingSettingsPvt, nullptr));
  // `other` keeps the switch interface while the factory is released, and the count still returns
  // to its start, so an interface handed out does not hold the factory.
  EXPECT_EQ(S_OK, factory->GetPrivateInterface(IID__IQzDocumentSwitch, reinterpret_cast<void**>(&other)));
  factory.Release();
  EXPECT_EQ(before, QzControl::Live("documents.writeFactory"));
}

// The route of every settings call: after each one, whatever failed, the write factory's and the
// interface's references are back where they were and the failure is the answer.
TEST_F(ModelingPvt, TheRouteReleasesWhatItTookOnEveryPath) {
  // The part's interface is dropped before counting while the assembly's is still held, so the
  // checks compare with this starting point and not with zero.
  pvt_[0].Release();
  const int64_t factories = QzControl::Live("documents.writeFactory");
  const int64_t interfaces = QzControl::Live("documents.modelingSettingsPvt");
  // Each row breaks one step of the route with a code of its own, so a failure replaced by some
  // general code on the way up would be caught. The null point is the run without a fault.
  const struct {
    const char* point;
    HRESULT code;
  } rows[] = {
      {nullptr, S_OK},
      {"CQzApiDocument.GetDesignCommonWritePvtFactory", E_ACCESSDENIED},
      {"CQzApiDocument.GetPrivateInterface", E_NOINTERFACE},
      {"CQzApiDocument.GetSceneDoc", static_cast<HRESULT>(0x80040201)},
      {"ModelingSettingsPvt.ModelingFlag2", E_UNEXPECTED},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.point ? row.point : "none");
    if (row.point) QzControl::FailNext(row.point, 1, row.code);
    // 7 is neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0), so it shows whether the out value was
    // touched.
    VARIANT_BOOL read = 7;
    EXPECT_EQ(row.code, QzDocSettings::ReadModelingFlag(support_[0], &Pvt::ModelingFlag2, &read));
    EXPECT_EQ(row.point ? 7 : VARIANT_FALSE, read);  // written only on success
    EXPECT_EQ(factories, QzControl::Live("documents.writeFactory"));
    EXPECT_EQ(interfaces, QzControl::Live("documents.modelingSettingsPvt"));
    // The fault was armed for one hit and the read has used it up, so it is armed again for the
    // write.
    if (row.point) QzControl::FailNext(row.point, 1, row.code);
    EXPECT_EQ(row.code, QzDocSettings::WriteModelingFlag(support_[0], &Pvt::ModelingFlag2, 5));
    EXPECT_EQ(!row.point, StoredSettings(0).modelingFlag2);
    EXPECT_EQ(factories, QzControl::Live("documents.writeFactory"));
    EXPECT_EQ(interfaces, QzControl::Live("documents.modelingSettingsPvt"));
    // The run without a fault leaves the flag on, and the following rows expect it off.
    ASSERT_EQ(S_OK, FBxModelingSettings::Store(scenes_[0]->GetRSeDb(), FBxModelingSettings()));
  }
  // No document at all.
  VARIANT_BOOL read = 7;
  EXPECT_EQ(E_FAIL, QzDocSettings::ReadModelingFlag(nullptr, &Pvt::ModelingFlag2, &read));
  EXPECT_EQ(7, read);
}

TEST_F(ModelingPvt, TextsConvertBothWays) {
  BSTR text = nullptr;
  ASSERT_EQ(S_OK, QzDocSettings::WriteModelingText(support_[0], &Pvt::SketchText1, nullptr));
  EXPECT_EQ(L"", StoredSettings(0).sketchText1);
  CComBSTR written;
  // The length is passed because a conversion from the literal would stop at the inner null.
  // Attach takes the new string over without copying it, so CComBSTR frees it.
  written.Attach(SysAllocStringLen(L"a\0b", 3));
  ASSERT_EQ(S_OK, QzDocSettings::WriteModelingText(support_[0], &Pvt::SketchText1, written));
  EXPECT_EQ(std::wstring(L"a\0b", 3), StoredSettings(0).sketchText1);
  ASSERT_EQ(S_OK, QzDocSettings::ReadModelingText(support_[0], &Pvt::SketchText1, &text));
  EXPECT_EQ(3u, SysStringLen(text));
  SysFreeString(text);
}

// Documents opened, saved and reopened by the framework's document manager.
class ModelingPersistence : public QzDocSettingsTest::PersistenceFixture {
 protected:
  // Empty `settings` leaves the member out of the file altogether, which is not the same as an
  // empty object.
  void WritePart(const char* name, const std::string& settings) {
    PersistenceFixture::WritePart(name, settings.empty() ? "" : R"("modelingSettings": )" + settings);
  }
  static CComPtr<_IQzTalmarisDocumentSupport> SupportOf(FWxSceneDoc* scene) {
    CComQIPtr<_IQzTalmarisDocumentSupport> support(scene ? scene->GetControllingUnknown() : nullptr);
    return CComPtr<_IQzTalmarisDocumentSupport>(support);
  }
};

TEST_F(ModelingPersistence, TheKeyIsReadAndASaveWritesTheLiveSettingsBack) {
  WritePart("m.zpf", R"({"modelingChoice": 2, "userCoordinateSystem": {"prefix": "Base"}})");
  FWxSceneDoc* scene = Open("m.zpf");
  ASSERT_NE(nullptr, scene);
  CComPtr<_IQzTalmarisDocumentSupport> support = SupportOf(scene);
  ASSERT_TRUE(support);
  LONG choice = 0;
  ASSERT_EQ(S_OK, QzDocSettings::ReadModelingValue(support.p, &Pvt::ModelingChoice, &choice));
  EXPECT_EQ(2, choice);
  ASSERT_EQ(S_OK, QzDocSettings::WriteModelingValue<LONG>(support, &Pvt::SketchNumber1, 512));
  // Saved under a second name, so what is found in n.zpf can only come from the live document: 512
  // was set after opening, the prefix Base and choice 2 were loaded from m.zpf.
  ASSERT_EQ(S_OK, SVxUtil::GetDocManager()->SaveDocument(scene, Path("n.zpf")));
  support.Release();
  ASSERT_EQ(S_OK, SVxUtil::GetDocManager()->CloseDocument(scene));

  RSeDocumentRecord record;
  // Reads the file without opening a document, so a failure in saving is told apart from one in
  // loading.
  ASSERT_EQ(S_OK, RSeDocumentFile::Read(Path("n.zpf"), record));
  FBxModelingSettings saved;
  std::string reason;
  ASSERT_TRUE(FBxModelingSettings::FromJson(record.modelingSettings, saved, reason)) << reason;
  EXPECT_EQ(512, saved.sketchNumber1);
  EXPECT_EQ(L"Base", saved.userCoordinateSystem.GetPrefix());

  scene = Open("n.zpf");
  ASSERT_NE(nullptr, scene);
  support = SupportOf(scene);
  LONG number = 0;
  ASSERT_EQ(S_OK, QzDocSettings::ReadModelingValue(support.p, &Pvt::SketchNumber1, &number));
  EXPECT_EQ(512, number);
  ASSERT_EQ(S_OK, QzDocSettings::ReadModelingValue(support.p, &Pvt::ModelingChoice, &choice));
  EXPECT_EQ(2, choice);
  support.Release();
  ASSERT_EQ(S_OK, SVxUtil::GetDocManager()->CloseDocument(scene));
}

TEST_F(ModelingPersistence, WithoutTheKeyTheDefaultsAndADamagedKeyRefusesTheFile) {
  WritePart("plain.zpf", "");
  FWxSceneDoc* scene = Open("plain.zpf");
  ASSERT_NE(nullptr, scene);
  EXPECT_EQ(FBxModelingSettings(), FBxModelingSettings::Read(scene->GetRSeDb()));
  ASSERT_EQ(S_OK, SVxUtil::GetDocManager()->CloseDocument(scene));

  // sketchFlag holds text where a bool is required. The whole read fails as corrupt instead of
  // falling back to the defaults, which are for a file without the key.
  WritePart("damaged.zpf", R"({"sketchFlag": "yes"})");
  RSeDocumentRecord record;
  EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_FILE_CORRUPT), RSeDocumentFile::Read(Path("damaged.zpf"), record));
}

}  // namespace

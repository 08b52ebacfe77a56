// A document's modeling settings and their user-coordinate-system child: one object per document,
// made by the private factory and held by the document; every property one accessor call of the
// document's modeling-settings interface, with the reads and writes each one makes; the assembly
// choices; the coordinate-system record changed one field at a time; references and persistence.
#include <gtest/gtest.h>

#include <atlcomcli.h>

#include <functional>
#include <string>
#include <vector>

#include <QzTalmaris.h>

#include "docsettings_fixture.h"
#include "fbxmodelingsettings.h"
#include "qzcontrol.h"
#include "qzmodelingsettings.h"
#include "qztest_byname.h"
#include "rsedocumentfile.h"
#include "ucssettings.h"

namespace {

using ATL::CComBSTR;
using ATL::CComPtr;
using ATL::CComQIPtr;
using ATL::CComVariant;

// Sets up one part and one assembly, because the assembly choices behave differently on the two.
// Tests prepare the stored value through the database, act through the COM objects, and then
// compare the database and the number of logged accessor calls.
class Modeling : public QzDocSettingsTest::SettingsFixture {
 protected:
  void SetUp() override {
    SettingsFixture::SetUp();
    NewDocumentOfKind(2);
  }
  // Document 0 a part, 1 an assembly.
  Document* DocOf(int kind) { return kind == 2 ? ownDocuments_[0].p : Doc(0); }
  FWxSceneDoc* SceneOf(int kind) { return kind == 2 ? SceneOfKind(0) : Scene(0); }
  // EXPECT is used because gtest's ASSERT macros need a function returning void. If the call
  // fails, the caller gets an empty pointer along with the recorded failure.
  CComPtr<ModelingSettings> ModelingOf(Document* document) {
    CComPtr<ModelingSettings> settings;
    EXPECT_EQ(S_OK, document->get_ModelingSettings(&settings));
    return settings;
  }
  CComPtr<UserCoordinateSystemSettings> CoordinatesOf(ModelingSettings* settings) {
    CComPtr<UserCoordinateSystemSettings> child;
    EXPECT_EQ(S_OK, settings->get_UserCoordinateSystemSettings(&child));
    return child;
  }
  FBxModelingSettings Stored(int kind) { return FBxModelingSettings::Read(SceneOf(kind)->GetRSeDb()); }
  // Goes past the accessors, so values they would refuse can be planted. The log is cleared so
  // that the accessor counts start from here.
  void Store(int kind, const FBxModelingSettings& settings) {
    ASSERT_EQ(S_OK, FBxModelingSettings::Store(SceneOf(kind)->GetRSeDb(), settings));
    QzControl::ClearLog("modelingsettings");
  }
  // The accessor reads and writes since the last call.
  std::pair<int, int> TakeAccesses() {
    // rfind with position 0 matches only at the start of the entry, which makes it a prefix test;
    // its bool result adds 0 or 1.
    int reads = 0, writes = 0;
    for (const std::string& entry : QzControl::LogEntries("modelingsettings")) {
      reads += entry.rfind("Read ", 0) == 0;
      writes += entry.rfind("Write ", 0) == 0;
    }
    QzControl::ClearLog("modelingsettings");
    return {reads, writes};
  }
};

// One call on the modeling settings of a part (1) or an assembly (2) over a stored value.
struct Row {
  std::string name;
  int kind;
  std::function<void(FBxModelingSettings&)> stored;
  std::function<HRESULT(ModelingSettings*)> call;
  HRESULT result;
  // Expected accessor calls, not property calls: a put that compares first counts as one read even
  // when it writes nothing.
  int reads;
  int writes;
  std::function<void(FBxModelingSettings&)> after;  // the stored value's change, from stored
};

// Stands for the untouched defaults when used as `stored`, and for no change when used as `after`.
void Nothing(FBxModelingSettings&) {}

// The comparison is skipped on failure, so rows that expect an error pass {} as a filler. The
// HRESULT goes back to the row loop, which checks it against the row's result.
template <class T>
std::function<HRESULT(ModelingSettings*)> Gets(HRESULT (STDMETHODCALLTYPE ModelingSettings::*get)(T*), T expected,
                                               std::string name) {
  return [=](ModelingSettings* settings) {
    T value{};
    const HRESULT hr = (settings->*get)(&value);
    if (SUCCEEDED(hr)) EXPECT_EQ(expected, value) << name;
    return hr;
  };
}
// The text is built with the BSTR's own length, so characters after an inner null would count in
// the comparison too.
std::function<HRESULT(ModelingSettings*)> GetsText(HRESULT (STDMETHODCALLTYPE ModelingSettings::*get)(BSTR*),
                                                   const wchar_t* expected, std::string name) {
  return [=](ModelingSettings* settings) {
    CComBSTR value;
    const HRESULT hr = (settings->*get)(&value);
    if (SUCCEEDED(hr)) EXPECT_EQ(std::wstring(expected), std::wstring(value.m_str, value.Length())) << name;
    return hr;
  };
}
// A real BSTR (its length is read), or null.
std::function<HRESULT(ModelingSettings*)> PutsText(HRESULT (STDMETHODCALLTYPE ModelingSettings::*put)(BSTR),
                                                   const wchar_t* value) {
  // The temporary CComBSTR lives until the end of the return expression, hence past the put. The
  // string is freed right after, so the object must have taken its own copy by then.
  return [=](ModelingSettings* settings) { return (settings->*put)(value ? CComBSTR(value).m_str : nullptr); };
}
template <class T>
std::function<HRESULT(ModelingSettings*)> Puts(HRESULT (STDMETHODCALLTYPE ModelingSettings::*put)(T), T value) {
  return [=](ModelingSettings* settings) { return (settings->*put)(value); };
}

// A get costs one read and a put one write. The put does not look at the stored value: setting a
// flag that is already on still writes, unlike the assembly choices, which compare first. The 7
// shows that a nonzero VARIANT_BOOL is stored as true.
#define QZ_FLAG_ROWS(P, member)                                                                                    \
  Row{#P " get", 1, [](FBxModelingSettings& s) { s.member = true; }, Gets<VARIANT_BOOL>(&ModelingSettings::get_##P, VARIANT_TRUE, #P), S_OK, 1, 0, Nothing}, \
  Row{#P " put nonzero", 1, Nothing, Puts<VARIANT_BOOL>(&ModelingSettings::put_##P, 7), S_OK, 0, 1,                \
      [](FBxModelingSettings& s) { s.member = true; }},                                                          \
  Row{#P " put unchanged writes", 1, [](FBxModelingSettings& s) { s.member = true; },                             \
      Puts<VARIANT_BOOL>(&ModelingSettings::put_##P, VARIANT_TRUE), S_OK, 0, 1, Nothing}
// The null row starts from `x`, so the empty result must come from the put itself and not from a
// default.
#define QZ_TEXT_ROWS(P, member)                                                                                     \
  Row{#P " get", 1, [](FBxModelingSettings& s) { s.member = L"stored"; }, GetsText(&ModelingSettings::get_##P, L"stored", #P), S_OK, 1, 0, Nothing}, \
  Row{#P " put", 1, Nothing, PutsText(&ModelingSettings::put_##P, L"new"), S_OK, 0, 1,       \
      [](FBxModelingSettings& s) { s.member = L"new"; }},                                                        \
  Row{#P " put null is empty", 1, [](FBxModelingSettings& s) { s.member = L"x"; },                                \
      PutsText(&ModelingSettings::put_##P, nullptr), S_OK, 0, 1, [](FBxModelingSettings& s) { s.member = L""; }}
// The get runs on the part and the put on the assembly, so both kinds of document are covered
// without doubling the rows.
#define QZ_VALUE_ROWS(P, member)                                                                                    \
  Row{#P " get", 1, [](FBxModelingSettings& s) { s.member = 2.5; }, Gets<double>(&ModelingSettings::get_##P, 2.5, #P), S_OK, 1, 0, Nothing}, \
  Row{#P " put", 2, Nothing, Puts<double>(&ModelingSettings::put_##P, -1e-9), S_OK, 0, 1,                        \
      [](FBxModelingSettings& s) { s.member = -1e-9; }}

// Assembly choices are compared before they are written. Over the defaults, putting State3 into
// AssemblyChoice1 reads once, finds State1 and writes 0; putting State1 stops after the read.
// AssemblyChoice2 first reads AssemblyChoice1 and then its own value, which gives two reads. If
// AssemblyChoice1 is stored as 0, that put fails after the first read, even when the value would
// not change. An unknown enum value fails after the same reads as a valid one.
std::vector<Row> Rows() {
  // ModelingFlag1 can be switched off through the property but not on: a put of true fails before
  // touching the interface, while false writes even if the flag is already off. ModelingChoice
  // also refuses an unknown enum value without an access, but a stored 4 fails only after the read
  // that finds it. On a part the assembly choices answer E_NOTIMPL with no access, where the
  // interface beneath them would answer E_FAIL.
  std::vector<Row> rows = {
      QZ_FLAG_ROWS(ModelingFlag2, modelingFlag2), QZ_FLAG_ROWS(ModelingFlag3, modelingFlag3),
      QZ_FLAG_ROWS(ModelingFlag4, modelingFlag4), QZ_FLAG_ROWS(ModelingFlag5, modelingFlag5),
      QZ_FLAG_ROWS(ModelingFlag6, modelingFlag6), QZ_FLAG_ROWS(ModelingFlag7, modelingFlag7),
      QZ_FLAG_ROWS(ModelingFlag8, modelingFlag8),
      QZ_TEXT_ROWS(ModelingText1, modelingText1), QZ_TEXT_ROWS(ModelingText2, modelingText2),
      QZ_TEXT_ROWS(ModelingText3, modelingText3), QZ_TEXT_ROWS(ModelingText4, modelingText4),
      QZ_VALUE_ROWS(ModelingValue1, modelingValue1), QZ_VALUE_ROWS(ModelingValue2, modelingValue2),
      // Switched off, never on.
      {"ModelingFlag1 get", 1, Nothing, Gets<VARIANT_BOOL>(&ModelingSettings::get_ModelingFlag1, VARIANT_TRUE, "f1"),
       S_OK, 1, 0, Nothing},
      {"ModelingFlag1 put true", 1, Nothing, Puts<VARIANT_BOOL>(&ModelingSettings::put_ModelingFlag1, VARIANT_TRUE),
       E_FAIL, 0, 0, Nothing},
      {"ModelingFlag1 put false", 1, Nothing, Puts<VARIANT_BOOL>(&ModelingSettings::put_ModelingFlag1, VARIANT_FALSE),
       S_OK, 0, 1, [](FBxModelingSettings& s) { s.modelingFlag1 = false; }},
      {"ModelingFlag1 put false when off", 1, [](FBxModelingSettings& s) { s.modelingFlag1 = false; },
       Puts<VARIANT_BOOL>(&ModelingSettings::put_ModelingFlag1, VARIANT_FALSE), S_OK, 0, 1, Nothing},
      {"ModelingChoice put outside", 1, Nothing,
       Puts<ModelingChoiceEnum>(&ModelingSettings::put_ModelingChoice, static_cast<ModelingChoiceEnum>(0x5505)), E_FAIL,
       0, 0, Nothing},
      {"ModelingChoice put invalid argument kind", 1, Nothing,
       Puts<ModelingChoiceEnum>(&ModelingSettings::put_ModelingChoice, static_cast<ModelingChoiceEnum>(2)), E_FAIL, 0,
       0, Nothing},
      {"ModelingChoice stored outside", 1, [](FBxModelingSettings& s) { s.modelingChoice = 4; },
       Gets<ModelingChoiceEnum>(&ModelingSettings::get_ModelingChoice, {}, "mc"), E_FAIL, 1, 0, Nothing},
      // Assemblies only: nothing is read on a part.
      {"AssemblyChoice1 get on a part", 1, Nothing,
       Gets<AssemblyChoice1Enum>(&ModelingSettings::get_AssemblyChoice1, {}, "a1"), E_NOTIMPL, 0, 0, Nothing},
      {"AssemblyChoice1 put on a part", 1, Nothing,
       Puts<AssemblyChoice1Enum>(&ModelingSettings::put_AssemblyChoice1, kAssemblyChoice1State1), E_NOTIMPL, 0, 0,
       Nothing},
      {"AssemblyChoice2 get on a part", 1, Nothing,
       Gets<AssemblyChoice2Enum>(&ModelingSettings::get_AssemblyChoice2, {}, "a2"), E_NOTIMPL, 0, 0, Nothing},
      {"AssemblyChoice2 put on a part", 1, Nothing,
       Puts<AssemblyChoice2Enum>(&ModelingSettings::put_AssemblyChoice2, kAssemblyChoice2State1), E_NOTIMPL, 0, 0,
       Nothing},
      {"AssemblyChoice1 0 reads 0xFD03", 2, [](FBxModelingSettings& s) { s.assemblyChoice1 = 0; },
       Gets<AssemblyChoice1Enum>(&ModelingSettings::get_AssemblyChoice1, kAssemblyChoice1State3, "a1"), S_OK, 1, 0,
       Nothing},
      {"AssemblyChoice1 stored outside", 2, [](FBxModelingSettings& s) { s.assemblyChoice1 = 3; },
       Gets<AssemblyChoice1Enum>(&ModelingSettings::get_AssemblyChoice1, {}, "a1"), E_FAIL, 1, 0, Nothing},
      {"AssemblyChoice1 put", 2, Nothing,
       Puts<AssemblyChoice1Enum>(&ModelingSettings::put_AssemblyChoice1, kAssemblyChoice1State3), S_OK, 1, 1,
       [](FBxModelingSettings& s) { s.assemblyChoice1 = 0; }},
      {"AssemblyChoice1 put unchanged", 2, Nothing,
       Puts<AssemblyChoice1Enum>(&ModelingSettings::put_AssemblyChoice1, kAssemblyChoice1State1), S_OK, 1, 0,
       Nothing},
      {"AssemblyChoice1 put outside", 2, Nothing,
       Puts<AssemblyChoice1Enum>(&ModelingSettings::put_AssemblyChoice1, static_cast<AssemblyChoice1Enum>(0xFD04)),
       E_FAIL, 1, 0, Nothing},
      {"AssemblyChoice2 get", 2, [](FBxModelingSettings& s) { s.assemblyChoice2 = 2; },
       Gets<AssemblyChoice2Enum>(&ModelingSettings::get_AssemblyChoice2, kAssemblyChoice2State3, "a2"), S_OK, 1, 0,
       Nothing},
      {"AssemblyChoice2 put", 2, Nothing,
       Puts<AssemblyChoice2Enum>(&ModelingSettings::put_AssemblyChoice2, kAssemblyChoice2State2), S_OK, 2, 1,
       [](FBxModelingSettings& s) { s.assemblyChoice2 = 1; }},
      {"AssemblyChoice2 put unchanged", 2, Nothing,
       Puts<AssemblyChoice2Enum>(&ModelingSettings::put_AssemblyChoice2, kAssemblyChoice2State1), S_OK, 2, 0,
       Nothing},
      {"AssemblyChoice2 put outside", 2, Nothing,
       Puts<AssemblyChoice2Enum>(&ModelingSettings::put_AssemblyChoice2, static_cast<AssemblyChoice2Enum>(3)), E_FAIL,
       2, 0, Nothing},
      {"AssemblyChoice2 locked by 0xFD03", 2, [](FBxModelingSettings& s) { s.assemblyChoice1 = 0; },
       Puts<AssemblyChoice2Enum>(&ModelingSettings::put_AssemblyChoice2, kAssemblyChoice2State3), E_FAIL, 1, 0,
       Nothing},
      {"AssemblyChoice2 locked even unchanged", 2, [](FBxModelingSettings& s) { s.assemblyChoice1 = 0; },
       Puts<AssemblyChoice2Enum>(&ModelingSettings::put_AssemblyChoice2, kAssemblyChoice2State1), E_FAIL, 1, 0,
       Nothing},
  };
  // The choice table both ways: it is not in order.
  const std::pair<LONG, LONG> choices[] = {{0x5501, 2}, {0x5502, 0}, {0x5503, 1}, {0x5504, 3}};
  // Stored 2 stands for 0x5501 and stored 0 for 0x5502, so a conversion that merely adds an offset
  // would fail on these rows.
  for (const auto& [value, stored] : choices) {
    const auto choice = static_cast<ModelingChoiceEnum>(value);
    // The init capture `stored = stored` is needed because C++17 does not let a lambda capture a
    // structured binding directly.
    rows.push_back({"ModelingChoice get " + std::to_string(stored), 1,
                    [stored = stored](FBxModelingSettings& s) { s.modelingChoice = stored; },
                    Gets<ModelingChoiceEnum>(&ModelingSettings::get_ModelingChoice, choice, "mc"), S_OK, 1, 0, Nothing});
    rows.push_back({"ModelingChoice put " + std::to_string(stored), 2, Nothing,
                    Puts<ModelingChoiceEnum>(&ModelingSettings::put_ModelingChoice, choice), S_OK, 0, 1,
                    [stored = stored](FBxModelingSettings& s) { s.modelingChoice = stored; }});
  }
  return rows;
}

// The document holds its ModelingSettings object across the rows, yet a successful get logs a read
// and returns the value that was replaced underneath it. The object must therefore not cache
// values.
TEST_F(Modeling, EveryPropertyReadsAndWritesThroughItsAccessor) {
  for (const Row& row : Rows()) {
    SCOPED_TRACE(row.name);
    FBxModelingSettings stored;
    row.stored(stored);
    // Each row starts from the defaults plus its own change, so the rows do not depend on their
    // order.
    Store(row.kind, stored);
    CComPtr<ModelingSettings> settings = ModelingOf(DocOf(row.kind));
    TakeAccesses();
    EXPECT_EQ(row.result, row.call(settings));
    const auto [reads, writes] = TakeAccesses();
    EXPECT_EQ(row.reads, reads);
    EXPECT_EQ(row.writes, writes);
    // For failing rows `after` changes nothing, so this also checks that a refused put left the
    // stored value alone.
    FBxModelingSettings expected = stored;
    row.after(expected);
    EXPECT_EQ(expected, Stored(row.kind));
  }
}

// The null check comes first: AssemblyChoice1 on a part answers E_INVALIDARG here and not
// E_NOTIMPL, and the counts of 0 and 0 show that no accessor was reached.
TEST_F(Modeling, NullOutsAndTheTypeTouchNothing) {
  CComPtr<ModelingSettings> settings = ModelingOf(Doc());
  TakeAccesses();
  EXPECT_EQ(E_INVALIDARG, settings->get_ModelingFlag2(nullptr));
  EXPECT_EQ(E_INVALIDARG, settings->get_ModelingText1(nullptr));
  EXPECT_EQ(E_INVALIDARG, settings->get_ModelingChoice(nullptr));
  EXPECT_EQ(E_INVALIDARG, settings->get_AssemblyChoice1(nullptr));
  EXPECT_EQ(E_INVALIDARG, settings->get_ModelingValue1(nullptr));
  EXPECT_EQ(E_INVALIDARG, settings->get_Type(nullptr));
  EXPECT_EQ(E_INVALIDARG, settings->get_UserCoordinateSystemSettings(nullptr));
  EXPECT_EQ(std::make_pair(0, 0), TakeAccesses());
  ObjectTypeEnum type{};
  ASSERT_EQ(S_OK, settings->get_Type(&type));
  EXPECT_EQ(0x0300CC00, type);
}

// The factory refuses a null document, so an object made over none shows the missing-document codes.
TEST_F(Modeling, WithoutADocumentEveryPropertyButTheTypeAndTheChildFails) {
  // The missing document is noticed before its kind matters: the assembly choices answer E_FAIL
  // here, not the E_NOTIMPL they give on a part.
  CComPtr<ModelingSettings> settings(new CQzModelingSettings(nullptr));
  VARIANT_BOOL flag = 7;
  EXPECT_EQ(E_FAIL, settings->get_ModelingFlag1(&flag));
  EXPECT_EQ(E_FAIL, settings->put_ModelingFlag1(VARIANT_FALSE));
  EXPECT_EQ(E_FAIL, settings->put_ModelingText1(nullptr));
  EXPECT_EQ(E_FAIL, settings->put_ModelingChoice(kModelingChoice1));
  EXPECT_EQ(E_FAIL, settings->put_AssemblyChoice2(kAssemblyChoice2State1));
  AssemblyChoice1Enum choice{};
  EXPECT_EQ(E_FAIL, settings->get_AssemblyChoice1(&choice));
  EXPECT_EQ(7, flag);
  // The address 1 is a marker and is not dereferenced. get_Parent clears its out pointer on
  // failure, whereas the flag above keeps its 7.
  Document* parent = reinterpret_cast<Document*>(0x1);
  EXPECT_EQ(E_FAIL, settings->get_Parent(&parent));
  EXPECT_EQ(nullptr, parent);
  // The child is made from the parent object alone and needs no document; its properties fail
  // later, when they have to reach one.
  CComPtr<UserCoordinateSystemSettings> child = CoordinatesOf(settings);
  ASSERT_TRUE(child);
  EXPECT_EQ(E_FAIL, child->get_VisibilityX(&flag));
  EXPECT_EQ(E_FAIL, child->put_Prefix(nullptr));
  EXPECT_EQ(E_FAIL, child->put_DefaultPlane(kDefaultPlane1));
  ObjectTypeEnum type{};
  EXPECT_EQ(S_OK, child->get_Type(&type));
  EXPECT_EQ(0x03018500, type);
}

TEST_F(Modeling, HeldByTheDocumentAndKeepingItAlive) {
  CComPtr<Document> document = Doc();
  CComPtr<ModelingSettings> settings = ModelingOf(document);
  EXPECT_EQ(settings.p, ModelingOf(document).p);
  CComPtr<Document> parent;
  ASSERT_EQ(S_OK, settings->get_Parent(&parent));
  // COM identity is defined on IUnknown: two interface pointers of one object may differ, so both
  // sides are queried for IUnknown before they are compared.
  EXPECT_EQ(CComQIPtr<IUnknown>(document).p, CComQIPtr<IUnknown>(parent).p);
  parent.Release();
  EXPECT_EQ(E_INVALIDARG, settings->get_Parent(nullptr));

  // A client holding only the coordinate-system settings keeps the modeling settings and the
  // document; letting it go ends all three, each once.
  CComPtr<UserCoordinateSystemSettings> child = CoordinatesOf(settings);
  EXPECT_EQ(child.p, CoordinatesOf(settings).p);
  // load() takes a plain copy of the count while all three objects exist, so the check at the end
  // compares with the state before the releases.
  const auto alive = QzControl::Counter("api.objects").load();
  settings.Release();
  document.Release();
  // After this the child's references keep the chain up, from child to modeling settings to
  // document. The read that follows needs the whole chain, and VARIANT_TRUE is the triad's
  // default.
  ReleaseDocuments();
  VARIANT_BOOL value = 7;
  EXPECT_EQ(S_OK, child->get_VisibilityTriad(&value));
  EXPECT_EQ(VARIANT_TRUE, value);
  child.Release();
  EXPECT_EQ(alive - 3, QzControl::Counter("api.objects").load()) << "one destruction each";
}

TEST_F(Modeling, TheChildHoldsItsParentWithOneReferenceAndLeavesTheCache) {
  CComPtr<ModelingSettings> settings = ModelingOf(Doc());
  const ULONG base = RefsOf(settings);
  // A raw pointer, so the test controls each reference itself: the get brings 1, two AddRefs make
  // 3, and three Releases end at 0.
  UserCoordinateSystemSettings* child = nullptr;
  ASSERT_EQ(S_OK, settings->get_UserCoordinateSystemSettings(&child));
  EXPECT_EQ(base + 1, RefsOf(settings));
  child->AddRef();
  child->AddRef();
  EXPECT_EQ(base + 1, RefsOf(settings)) << "one extra reference however many the client takes";
  child->Release();
  child->Release();
  // With no client reference left, the child gives back its reference on the parent but stays
  // owned by it, which is why the next request finds the same address. Were the reference kept,
  // parent and child would hold each other for good.
  child->Release();
  EXPECT_EQ(base, RefsOf(settings)) << "released once, back to the cache's reference";
  CComPtr<UserCoordinateSystemSettings> again = CoordinatesOf(settings);
  EXPECT_EQ(child, again.p) << "the same child for the life of the parent";
}

TEST_F(Modeling, OnlyTheModelingSettingsAnswerTheObjectSupportFace) {
  CComPtr<ModelingSettings> settings = ModelingOf(Doc());
  CComPtr<_IQzObjectSupport> support;
  ASSERT_EQ(S_OK, settings->QueryInterface(IID__IQzObjectSupport, reinterpret_cast<void**>(&support)));
  void* native = reinterpret_cast<void*>(0x1);
  EXPECT_EQ(S_OK, support->GetNativeObject(&native));
  EXPECT_EQ(nullptr, native);
  // Compares addresses, so the method has to return a pointer to IID_IDispatch itself and not to
  // an equal copy.
  EXPECT_EQ(&IID_IDispatch, support->GetDispatchIID());
  EXPECT_EQ(CComQIPtr<IUnknown>(settings).p, CComQIPtr<IUnknown>(support).p);
  CComPtr<UserCoordinateSystemSettings> child = CoordinatesOf(settings);
  // The child is an object of its own: it does not answer for its parent's interface, and it
  // clears the out pointer along with E_NOINTERFACE, as COM requires.
  for (const IID* refused : {&IID__IQzObjectSupport, &IID_ModelingSettings, &IID_DisplaySettings}) {
    void* out = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(E_NOINTERFACE, child->QueryInterface(*refused, &out));
    EXPECT_EQ(nullptr, out);
  }
  CComPtr<IDispatch> dispatch;
  EXPECT_EQ(S_OK, child->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch)));
}

// After every call, whatever failed, the write factory's and the interface's references are back
// at their start and the failure is the answer.
TEST_F(Modeling, ReferenceDisciplineOnEveryPath) {
  CComPtr<ModelingSettings> part = ModelingOf(DocOf(1));
  CComPtr<ModelingSettings> assembly = ModelingOf(DocOf(2));
  CComPtr<UserCoordinateSystemSettings> child = CoordinatesOf(part);
  // The calls are chosen for their different shapes: a plain read, plain writes, an assembly put
  // that reads and compares first, and a record put that reads, changes and writes back. For the
  // last two the single fault hits their first access, the read.
  const struct {
    const char* name;
    std::function<HRESULT()> call;
    const char* accessor;
  } calls[] = {
      {"flag get", [&] { VARIANT_BOOL v; return part->get_ModelingFlag2(&v); }, "ModelingFlag2"},
      {"text put", [&] { return part->put_ModelingText3(CComBSTR(L"t")); }, "ModelingText3"},
      {"flag1 put", [&] { return part->put_ModelingFlag1(VARIANT_FALSE); }, "ModelingFlag1"},
      {"choice put", [&] { return part->put_ModelingChoice(kModelingChoice4); }, "ModelingChoice"},
      {"assembly put", [&] { return assembly->put_AssemblyChoice1(kAssemblyChoice1State2); }, "AssemblyChoice1"},
      {"record put", [&] { return child->put_VisibilityZ(VARIANT_TRUE); }, "UserCoordinateSystem"},
  };
  const int64_t factories = QzControl::Live("documents.writeFactory");
  const int64_t interfaces = QzControl::Live("documents.modelingSettingsPvt");
  for (const auto& call : calls) {
    // The last entry is not a fault point by itself; it is replaced below by the point of the
    // accessor that the call uses, such as ModelingSettingsPvt.ModelingFlag2.
    for (const char* point : {"CQzApiDocument.GetDesignCommonWritePvtFactory", "CQzApiDocument.GetPrivateInterface",
                              "CQzApiDocument.GetSceneDoc", "accessor"}) {
      SCOPED_TRACE(std::string(call.name) + " through " + point);
      const std::string armed = std::string(point) == "accessor" ? std::string("ModelingSettingsPvt.") + call.accessor
                                                                 : std::string(point);
      // No other test here expects this code from these objects, so getting it back shows that it
      // was passed on unchanged.
      const HRESULT code = static_cast<HRESULT>(0x80040299);
      QzControl::FailNext(armed, 1, code);
      EXPECT_EQ(code, call.call());
      // A fault that the call did not reach would otherwise stay armed and hit a later one.
      QzControl::ResetFaults();
      EXPECT_EQ(factories, QzControl::Live("documents.writeFactory"));
      EXPECT_EQ(interfaces, QzControl::Live("documents.modelingSettingsPvt"));
    }
    EXPECT_EQ(S_OK, call.call()) << call.name;
    EXPECT_EQ(factories, QzControl::Live("documents.writeFactory"));
    EXPECT_EQ(interfaces, QzControl::Live("documents.modelingSettingsPvt"));
  }
}

// The coordinate-system record: one field changed at a time, the rest as they were.
TEST_F(Modeling, CoordinateSystemChangesOneFieldAndKeepsTheOthers) {
  FBxModelingSettings stored;
  // A reference into `stored`, so each change to `record` below moves the expected value. The
  // database is not affected by it; the two agree only if the object made the same change.
  UCSSettings& record = stored.userCoordinateSystem;
  record.SetPrefix(L"Datum");
  record.SetVisibilityTriad(false);
  record.SetVisibilityYZ(true);
  record.SetDefaultPlane(UCSSettings::kXZPlane);
  Store(1, stored);
  CComPtr<UserCoordinateSystemSettings> child = CoordinatesOf(ModelingOf(Doc()));
  ASSERT_EQ(S_OK, child->put_VisibilityX(VARIANT_TRUE));
  EXPECT_EQ(std::make_pair(1, 1), TakeAccesses()) << "the record read, then written in one call";
  record.SetVisibilityX(true);
  EXPECT_EQ(stored, Stored(1));

  // A second modeling settings object of the same document, through the factory: two objects
  // change different fields one after the other and both changes survive.
  void* made = nullptr;
  // The factory makes a new object instead of returning the one the document holds. Attach takes
  // over the reference that came with it; a plain assignment would add a second one and leak the
  // object.
  ASSERT_EQ(S_OK, factory_->CreateModelingSettings(SupportOf(Doc()), IID_ModelingSettings, &made));
  CComPtr<ModelingSettings> other;
  other.Attach(static_cast<ModelingSettings*>(made));
  CComPtr<UserCoordinateSystemSettings> otherChild = CoordinatesOf(other);
  ASSERT_NE(child.p, otherChild.p);
  ASSERT_EQ(S_OK, otherChild->put_Prefix(CComBSTR(L"Grid")));
  // `child` has already written once while the prefix was Datum. If it kept its record from then,
  // this put would bring Datum back over Grid; Grid survives because each put reads the current
  // record and changes one field.
  ASSERT_EQ(S_OK, child->put_DefaultPlane(kDefaultPlane3));
  record.SetPrefix(L"Grid");
  record.SetDefaultPlane(UCSSettings::kYZPlane);
  EXPECT_EQ(stored, Stored(1));
  CComBSTR prefix;
  ASSERT_EQ(S_OK, child->get_Prefix(&prefix));
  EXPECT_EQ(std::wstring(L"Grid"), std::wstring(prefix.m_str));
  DefaultPlaneEnum plane{};
  ASSERT_EQ(S_OK, otherChild->get_DefaultPlane(&plane));
  EXPECT_EQ(kDefaultPlane3, plane);
  TakeAccesses();

  // An invalid plane reads the record and writes nothing; a stored plane 3 reads as E_INVALIDARG.
  EXPECT_EQ(E_INVALIDARG, child->put_DefaultPlane(static_cast<DefaultPlaneEnum>(0x15504)));
  EXPECT_EQ(std::make_pair(1, 0), TakeAccesses());
  EXPECT_EQ(stored, Stored(1));
  record.SetDefaultPlane(static_cast<UCSSettings::EPlane>(3));
  Store(1, stored);
  EXPECT_EQ(E_INVALIDARG, child->get_DefaultPlane(&plane));
  EXPECT_EQ(kDefaultPlane3, plane) << "the out value is not written";
  // Every switch reads its own field.
  const struct {
    HRESULT (STDMETHODCALLTYPE UserCoordinateSystemSettings::*get)(VARIANT_BOOL*);
    VARIANT_BOOL expected;
  } switches[] = {{&UserCoordinateSystemSettings::get_VisibilityTriad, VARIANT_FALSE},
                  {&UserCoordinateSystemSettings::get_VisibilityPoint, VARIANT_FALSE},
                  {&UserCoordinateSystemSettings::get_VisibilityX, VARIANT_TRUE},
                  {&UserCoordinateSystemSettings::get_VisibilityY, VARIANT_FALSE},
                  {&UserCoordinateSystemSettings::get_VisibilityZ, VARIANT_FALSE},
                  {&UserCoordinateSystemSettings::get_VisibilityXY, VARIANT_FALSE},
                  {&UserCoordinateSystemSettings::get_VisibilityXZ, VARIANT_FALSE},
                  {&UserCoordinateSystemSettings::get_VisibilityYZ, VARIANT_TRUE}};
  for (const auto& s : switches) {
    VARIANT_BOOL value = 7;
    ASSERT_EQ(S_OK, (child.p->*s.get)(&value));
    EXPECT_EQ(s.expected, value);
  }
  // And every switch put changes only its own (over a valid plane: a record with plane 3 is not
  // written back).
  record.SetDefaultPlane(UCSSettings::kXYPlane);
  Store(1, stored);
  // VisibilityX is left out because it is already on and was covered by the first put. The rows
  // build on each other: `record` gains one switch per round, and the whole stored value must
  // match it.
  const struct {
    HRESULT (STDMETHODCALLTYPE UserCoordinateSystemSettings::*put)(VARIANT_BOOL);
    void (UCSSettings::*set)(bool);
  } puts[] = {{&UserCoordinateSystemSettings::put_VisibilityTriad, &UCSSettings::SetVisibilityTriad},
              {&UserCoordinateSystemSettings::put_VisibilityPoint, &UCSSettings::SetVisibilityPoint},
              {&UserCoordinateSystemSettings::put_VisibilityY, &UCSSettings::SetVisibilityY},
              {&UserCoordinateSystemSettings::put_VisibilityZ, &UCSSettings::SetVisibilityZ},
              {&UserCoordinateSystemSettings::put_VisibilityXY, &UCSSettings::SetVisibilityXY},
              {&UserCoordinateSystemSettings::put_VisibilityXZ, &UCSSettings::SetVisibilityXZ},
              {&UserCoordinateSystemSettings::put_VisibilityYZ, &UCSSettings::SetVisibilityYZ}};
  for (const auto& p : puts) {
    ASSERT_EQ(S_OK, (child.p->*p.put)(5));
    (record.*p.set)(true);
    EXPECT_EQ(stored, Stored(1));
  }
}

// Covers the path through IDispatch, where a client has names and VARIANTs instead of method
// pointers: the properties of the modeling settings and of their child are found by name, starting
// from the document.
TEST_F(Modeling, LateBoundByName) {
  CComVariant settings, child, value;
  ASSERT_EQ(S_OK, QzTest::ByName(DocOf(2), L"ModelingSettings", DISPATCH_PROPERTYGET, {}, &settings));
  ASSERT_EQ(VT_DISPATCH, settings.vt);
  ASSERT_EQ(S_OK, QzTest::ByName(settings.pdispVal, L"AssemblyChoice1", DISPATCH_PROPERTYPUT,
                                 {CComVariant(static_cast<LONG>(0xFD02))}));
  ASSERT_EQ(S_OK, QzTest::ByName(settings.pdispVal, L"AssemblyChoice1", DISPATCH_PROPERTYGET, {}, &value));
  EXPECT_EQ(CComVariant(static_cast<LONG>(0xFD02)), value);
  // The refusal to switch ModelingFlag1 on reaches a late-bound client as the same E_FAIL that a
  // direct call gets.
  EXPECT_EQ(E_FAIL, QzTest::ByName(settings.pdispVal, L"ModelingFlag1", DISPATCH_PROPERTYPUT,
                                             {CComVariant(true)}));
  ASSERT_EQ(S_OK, QzTest::ByName(settings.pdispVal, L"UserCoordinateSystemSettings", DISPATCH_PROPERTYGET, {}, &child));
  ASSERT_EQ(S_OK, QzTest::ByName(child.pdispVal, L"Prefix", DISPATCH_PROPERTYPUT, {CComVariant(L"Late")}));
  ASSERT_EQ(S_OK, QzTest::ByName(child.pdispVal, L"Prefix", DISPATCH_PROPERTYGET, {}, &value));
  EXPECT_EQ(CComVariant(L"Late"), value);
  ASSERT_EQ(S_OK, QzTest::ByName(child.pdispVal, L"Type", DISPATCH_PROPERTYGET, {}, &value));
  EXPECT_EQ(CComVariant(static_cast<LONG>(0x03018500)), value);
}

// Values written through the objects, the document saved, closed, reopened and read back.
class ModelingSaved : public QzDocSettingsTest::PersistenceFixture {};

// Saves over the file that was opened, with values set through both objects: flag, choice, text
// and number on the parent, a switch and the plane on the child.
TEST_F(ModelingSaved, ModelingAndCoordinateSystemValuesSurviveAReopen) {
  WritePart("s.zpf", "");
  FWxSceneDoc* scene = Open("s.zpf");
  ASSERT_NE(nullptr, scene);
  {
    // The inner block ends the smart pointers before the document is saved and closed, so the test
    // holds no client reference to it by then.
    CComQIPtr<Document> document(scene->GetControllingUnknown());
    CComPtr<ModelingSettings> settings;
    ASSERT_EQ(S_OK, document->get_ModelingSettings(&settings));
    ASSERT_EQ(S_OK, settings->put_ModelingFlag2(VARIANT_TRUE));
    ASSERT_EQ(S_OK, settings->put_ModelingChoice(kModelingChoice3));
    ASSERT_EQ(S_OK, settings->put_ModelingText4(CComBSTR(L"kept")));
    ASSERT_EQ(S_OK, settings->put_ModelingValue2(0.75));
    CComPtr<UserCoordinateSystemSettings> child;
    ASSERT_EQ(S_OK, settings->get_UserCoordinateSystemSettings(&child));
    ASSERT_EQ(S_OK, child->put_VisibilityPoint(VARIANT_TRUE));
    ASSERT_EQ(S_OK, child->put_DefaultPlane(kDefaultPlane2));
  }
  // The puts changed the live document; the save carries them into the file, so it has to come
  // before the close.
  ASSERT_EQ(S_OK, SVxUtil::GetDocManager()->SaveDocument(scene, Path("s.zpf")));
  ASSERT_EQ(S_OK, SVxUtil::GetDocManager()->CloseDocument(scene));
  scene = Open("s.zpf");
  ASSERT_NE(nullptr, scene);
  {
    // The document was opened anew, so the settings objects are new as well, and what they return
    // has to come from the file.
    CComQIPtr<Document> document(scene->GetControllingUnknown());
    CComPtr<ModelingSettings> settings;
    ASSERT_EQ(S_OK, document->get_ModelingSettings(&settings));
    VARIANT_BOOL flag = VARIANT_FALSE;
    ASSERT_EQ(S_OK, settings->get_ModelingFlag2(&flag));
    EXPECT_EQ(VARIANT_TRUE, flag);
    ModelingChoiceEnum choice{};
    ASSERT_EQ(S_OK, settings->get_ModelingChoice(&choice));
    EXPECT_EQ(kModelingChoice3, choice);
    CComBSTR text;
    ASSERT_EQ(S_OK, settings->get_ModelingText4(&text));
    EXPECT_EQ(std::wstring(L"kept"), std::wstring(text.m_str));
    double value = 0;
    ASSERT_EQ(S_OK, settings->get_ModelingValue2(&value));
    EXPECT_EQ(0.75, value);
    CComPtr<UserCoordinateSystemSettings> child;
    ASSERT_EQ(S_OK, settings->get_UserCoordinateSystemSettings(&child));
    ASSERT_EQ(S_OK, child->get_VisibilityPoint(&flag));
    EXPECT_EQ(VARIANT_TRUE, flag);
    DefaultPlaneEnum plane{};
    ASSERT_EQ(S_OK, child->get_DefaultPlane(&plane));
    EXPECT_EQ(kDefaultPlane2, plane);
  }
  ASSERT_EQ(S_OK, SVxUtil::GetDocManager()->CloseDocument(scene));
}

}  // namespace

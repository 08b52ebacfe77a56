/*
 * Checks the application object's general services: names derived from text, command type maps,
 * graphics detail levels, object creation by class or program id, template files and the start of
 * the Gzd kit. Most tests go through a fixture that holds one server object and call the
 * application behind it, and some repeat the call by name as a script would. The object creation
 * tests add a class factory and registry entries, set up after COM is initialised and taken down
 * before it is closed. Several services find their helper in a process-wide registration, so tests
 * that register a local helper must take it out again before it goes out of scope. Armed faults
 * drive the failure paths.
 */
#include <gtest/gtest.h>

#include <atlcomcli.h>

#include <cfenv>
#include <cwctype>
#include <string>
#include <vector>

#include <QzTalmaris.h>

#include "qzapplicationevents.h"
#include "qztest_byname.h"
#include "ifxactivexutil.h"
#include "pandelipvtfactory.h"
#include "qzstate.h"
#include "qzapplicationservices.h"
#include "qzcontrol.h"
#include "qzfilerefutil.h"
#include "rsestaticinterfaces.h"
#include "qztest_application.h"
#include "smxdebugpreferences.h"
#include "utxguid.h"
#include "utxversioninfo.h"

namespace {

using QzTest::TestApplication;

// Holds one reference to a fresh server object for each test. App() is only valid between SetUp
// and TearDown, because the application lives behind that reference.
class ApplicationServices : public ::testing::Test {
 protected:
  void SetUp() override { server_ = TestApplication::Create(); }
  void TearDown() override { server_->Release(); }
  CQzApplicationBase& App() { return *TestApplication::From(server_); }

  TalmarisServerObject* server_ = nullptr;
};

// Takes the length from the BSTR itself, so embedded zero characters are kept. Null becomes an
// empty string.
std::wstring Str(BSTR b) { return b ? std::wstring(b, SysStringLen(b)) : std::wstring(); }

// Accepts the 36-character form without braces: groups of 8, 4, 4, 4 and 12 hex digits, which puts
// the hyphens at positions 8, 13, 18 and 23.
bool IsGuidText(const std::wstring& s) {
  if (s.size() != 36) return false;
  for (size_t i = 0; i < s.size(); ++i) {
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (s[i] != L'-') return false;
    } else if (!std::iswxdigit(s[i])) {
      return false;
    }
  }
  return true;
}

// A null argument is passed on as a null BSTR and not as an empty string, so that the callers can
// compare the two cases. The status is checked here, and a failed call shows up again as an empty
// name.
std::wstring InternalName(CQzApplicationBase& app, const wchar_t* a, const wchar_t* b, const wchar_t* c) {
  CComBSTR ba(a), bb(b), bc(c);
  CComBSTR out;
  EXPECT_EQ(S_OK, app.CreateInternalName(a ? ba.m_str : nullptr, b ? bb.m_str : nullptr, c ? bc.m_str : nullptr,
                                         &out));
  return Str(out);
}

// The rows split the same text in different ways: ab+c, a+bc and abc all join to abc and must give
// one id, while abd must give another. Because only the joined text counts, callers cannot rely on
// the three parts being kept apart.
TEST_F(ApplicationServices, InternalNamesDependOnTheConcatenationOnly) {
  struct Case {
    const wchar_t *a, *b, *c;
  };
  const Case cases[] = {{nullptr, nullptr, nullptr}, {L"", L"", L""}, {L"ab", L"c", nullptr},
                        {L"a", nullptr, L"bc"},      {L"abc", L"", L""}, {L"abd", nullptr, nullptr}};
  std::vector<std::wstring> names;
  for (const Case& c : cases) {
    names.push_back(InternalName(App(), c.a, c.b, c.c));
    EXPECT_TRUE(IsGuidText(names.back())) << names.size();
  }
  EXPECT_EQ(names[0], names[1]);  // null counts as empty
  EXPECT_EQ(names[2], names[3]);
  EXPECT_EQ(names[2], names[4]);
  EXPECT_NE(names[0], names[2]);
  EXPECT_NE(names[2], names[5]);
  // The derivation never changes unnoticed: a version 5 id of the text.
  EXPECT_EQ(L'5', names[2][14]);
  EXPECT_EQ(InternalName(App(), L"Talmaris", nullptr, nullptr), InternalName(App(), L"Talmaris", L"", nullptr));
  // StringFromGUID2 writes 38 characters with braces plus the terminating zero, hence 39. Taking
  // 36 characters from position 1 strips the braces to match what CreateInternalName returns.
  OLECHAR braced[39];
  ASSERT_EQ(39, StringFromGUID2(UTxGUID(std::wstring_view(L"abc")), braced, 39));
  EXPECT_EQ(std::wstring(braced).substr(1, 36), names[2]);
  // A fixed expected id catches a change of derivation that the comparisons above would miss,
  // since there both sides would change together.
  EXPECT_EQ(L"B53AFC82-5463-5AF5-A231-E8160F9D2407", InternalName(App(), L"Talmaris", nullptr, nullptr));
}

TEST_F(ApplicationServices, InternalNameRefusesANullOut) {
  EXPECT_EQ(E_INVALIDARG, App().CreateInternalName(nullptr, nullptr, nullptr, nullptr));
}

// The internal name depends on the name alone, so it is the same for all three calls. The revision
// depends on the suffix and the build, and a null suffix counts as an empty one.
TEST_F(ApplicationServices, RevisionIdsComeFromTheBuildAndTheSuffix) {
  CComBSTR name(L"Part1"), suffix(L"rev");
  CComBSTR internal1, revision1, internal2, revision2, internal3, revision3;
  ASSERT_EQ(S_OK, App().ConstructInternalNameAndRevisionId(name, nullptr, &internal1, &revision1));
  ASSERT_EQ(S_OK, App().ConstructInternalNameAndRevisionId(name, CComBSTR(L""), &internal2, &revision2));
  ASSERT_EQ(S_OK, App().ConstructInternalNameAndRevisionId(name, suffix, &internal3, &revision3));
  // These ids carry their braces, 38 characters in all, unlike the 36-character text from
  // CreateInternalName.
  EXPECT_EQ(38u, internal1.Length());
  EXPECT_EQ(L'{', internal1[0]);
  EXPECT_EQ(L'}', revision1[37]);
  EXPECT_EQ(Str(internal1), Str(internal2));
  EXPECT_EQ(Str(internal1), Str(internal3));
  EXPECT_EQ(Str(revision1), Str(revision2));
  EXPECT_NE(Str(revision1), Str(revision3));
  // The revision is the id of suffix + the decimal build number.
  const std::wstring build = std::to_wstring(UTxVersionInfo::Software(false).UniqueBuildIdentifier());
  OLECHAR braced[39];
  // The suffix comes before the build number: with build 123 the hashed text would be rev123.
  // Swapping the order would change the revision.
  StringFromGUID2(UTxGUID(std::wstring_view(L"rev" + build)), braced, 39);
  EXPECT_EQ(std::wstring(braced), Str(revision3));
  StringFromGUID2(UTxGUID(std::wstring_view(L"Part1")), braced, 39);
  EXPECT_EQ(std::wstring(braced), Str(internal1));
}

TEST_F(ApplicationServices, RevisionIdsRefuseNullOutsAndReportAFailedAllocation) {
  // The outs start as non-null junk, so the null checks at the end prove that the failed call
  // cleared both of them.
  BSTR internal = reinterpret_cast<BSTR>(1), revision = reinterpret_cast<BSTR>(1);
  EXPECT_EQ(E_INVALIDARG, App().ConstructInternalNameAndRevisionId(nullptr, nullptr, nullptr, &revision));
  EXPECT_EQ(E_INVALIDARG, App().ConstructInternalNameAndRevisionId(nullptr, nullptr, &internal, nullptr));
  // The first allocation fails: nothing is handed out and nothing leaks (the leak check).
  CComBSTR x(L"x");
  // The argument string is built before the fault is armed. Built afterwards, it would use up the
  // failure itself and the method's own allocation would succeed.
  QzControl::FailNext("SysAllocString", 1, 0);
  EXPECT_EQ(E_OUTOFMEMORY, App().ConstructInternalNameAndRevisionId(x, nullptr, &internal, &revision));
  EXPECT_EQ(nullptr, internal);
  EXPECT_EQ(nullptr, revision);
}

// Each type bit adds its own set of classification bits and the sets are joined with OR. For 0x3
// that is 0x800201 | 0x3400002 = 0x3C00203. Bits without an entry, such as 0x40 and 0x800, add
// nothing, so 0x41 gives the same answer as 0x1.
TEST(ApplicationCommandMaps, TypeToClassification) {
  struct Case {
    ULONG type, classification;
  };
  const Case cases[] = {{0x1, 0x800201},          {0x2, 0x3400002},  {0x4, 0x20004},     {0x8, 0x8},
                        {0x10, 0x4C810},          {0x20, 0x2000E0},  {0x40, 0},          {0x80, 0x82000},
                        {0x100, 0x8000000},       {0x200, 0x1000000}, {0x400, 0x400000}, {0x800, 0},
                        {0x80000000, 0},          {0x3, 0x3C00203},  {0x41, 0x800201},
                        {0xFFFFFFFF, 0x800201 | 0x3400002 | 0x20004 | 0x8 | 0x4C810 | 0x2000E0 | 0x82000 | 0x8000000 |
                                         0x1000000 | 0x400000}};
  // Create returns the server with a reference and From finds the application behind it. There is
  // no fixture here, so the test gives the reference back itself through Server().
  TestApplication* app = TestApplication::From(TestApplication::Create());
  for (const Case& c : cases) {
    // The junk start value shows that a type with no classification really writes 0.
    ULONG out = 0xDEAD;
    EXPECT_EQ(S_OK, app->MapCmdTypeToCmdClass(static_cast<CommandTypesEnum>(c.type), &out));
    EXPECT_EQ(c.classification, out) << std::hex << c.type;
  }
  EXPECT_EQ(E_INVALIDARG, app->MapCmdTypeToCmdClass(kShapeEditCmdType, nullptr));
  app->Server()->Release();
}

// The opposite direction has its own table, in which several classifications lead to one type and
// one classification may set two: 0x400000 gives 0x402, which is 0x400 | 0x2. With all bits set
// the result is 0x7BF, which lacks 0x40 because no classification leads to it.
TEST(ApplicationCommandMaps, ClassificationToType) {
  struct Case {
    ULONG classification, type;
  };
  const Case cases[] = {{0x100, 0x1},       {0x1, 0x1},         {0x200, 0x1},     {0x800000, 0x1},
                        {0x2, 0x2},         {0x400000, 0x402},  {0x1000000, 0x202}, {0x2000000, 0x2},
                        {0x20000, 0x4},     {0x8, 0x8},         {0x800, 0x10},    {0x40, 0x20},
                        {0x2000, 0x80},     {0x8000000, 0x100}, {0x10000000, 0},  {0x10, 0x10},
                        {0x0, 0},           {0xFFFFFFFF, 0x7BF}};
  TestApplication* app = TestApplication::From(TestApplication::Create());
  for (const Case& c : cases) {
    CommandTypesEnum out = static_cast<CommandTypesEnum>(0xDEAD);
    EXPECT_EQ(S_OK, app->MapCmdClassToCmdType(c.classification, &out));
    EXPECT_EQ(c.type, static_cast<ULONG>(out)) << std::hex << c.classification;
  }
  EXPECT_EQ(E_INVALIDARG, app->MapCmdClassToCmdType(1, static_cast<CommandTypesEnum*>(nullptr)));
  // No round trip: classification 0x100 gives type 0x1, which does not give it back.
  EXPECT_EQ(0u, QzAppServices::MapTypeToClassification(QzAppServices::MapClassificationToType(0x100)) & 0x100);
  app->Server()->Release();
}

// The first argument says how many values to take, from 1 to 4. The array holds five so that a
// count of 5 is refused for its range and not for want of data.
TEST_F(ApplicationServices, GraphicsLevelsOfDetail) {
  const double values[5] = {1.5, 2.5, 3.5, 4.5, 5.5};
  SMxDebugPreferences::SetOverrideSavedLODs(9, 9, 9, 9);
  EXPECT_EQ(E_FAIL, App().SetGraphicsLOD(2, nullptr));
  EXPECT_EQ(E_FAIL, App().SetGraphicsLOD(0, values));
  EXPECT_EQ(E_FAIL, App().SetGraphicsLOD(5, values));
  // The nines set at the start are still in place, so none of the three refused calls stored
  // anything.
  EXPECT_EQ((std::array<double, 4>{9, 9, 9, 9}), SMxDebugPreferences::OverrideSavedLODs());
  EXPECT_EQ(S_OK, App().SetGraphicsLOD(1, values));
  // A count of 1 sets the first level and zeroes the other three; it does not leave their old
  // values behind.
  EXPECT_EQ((std::array<double, 4>{1.5, 0, 0, 0}), SMxDebugPreferences::OverrideSavedLODs());
  EXPECT_EQ(S_OK, App().SetGraphicsLOD(4, values));
  EXPECT_EQ((std::array<double, 4>{1.5, 2.5, 3.5, 4.5}), SMxDebugPreferences::OverrideSavedLODs());
}

// The hooks are called with a null argument and must cope with it. Afterwards the events object
// exists, but having been made by a hook does not turn observation on.
TEST_F(ApplicationServices, UndoAndRedoHooksMakeTheApplicationEventsAndLeaveThemUnobserving) {
  App().OnPreUndo(nullptr);
  App().OnPostUndo(nullptr);
  App().OnPreRedo(nullptr);
  App().OnPostRedo(nullptr);
  CQzApplicationEvents* events = App().GetAppEvents();
  ASSERT_NE(nullptr, events);
  EXPECT_FALSE(events->IsObserving());
}

TEST_F(ApplicationServices, MaterialXNeedsThisLibrarysAsset) {
  CComBSTR text;
  VARIANT none;
  VariantInit(&none);
  EXPECT_EQ(E_INVALIDARG, App().GetMaterialXFromAsset(nullptr, none, &text));
  EXPECT_EQ(E_INVALIDARG, App().GetMaterialXFromAsset(server_, none, nullptr));
  // The server is a valid object but not an asset, so it is refused in the same way as a null one.
  EXPECT_EQ(E_INVALIDARG, App().GetMaterialXFromAsset(server_, none, &text));
  EXPECT_EQ(nullptr, text.m_str);
}

// A class served in this process; its creation changes the rounding mode.
// {8F0F7A52-36B1-4E0C-9D0B-7C5E3A1B2C44}
constexpr CLSID kTestClass = {0x8F0F7A52, 0x36B1, 0x4E0C, {0x9D, 0x0B, 0x7C, 0x5E, 0x3A, 0x1B, 0x2C, 0x44}};
// {8F0F7A52-36B1-4E0C-9D0B-7C5E3A1B2C45}: registered as a local server only.
constexpr CLSID kLocalOnlyClass = {0x8F0F7A52, 0x36B1, 0x4E0C, {0x9D, 0x0B, 0x7C, 0x5E, 0x3A, 0x1B, 0x2C, 0x45}};

// A minimal COM object that starts with one reference, owned by whoever created it, and deletes
// itself when the count reaches zero. The static live counter lets the fixture find references
// that were not given back.
class TestObject : public IUnknown {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (riid != IID_IUnknown) return E_NOINTERFACE;
    *ppv = this;
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    ULONG r = --refs_;
    if (r == 0) delete this;
    return r;
  }
  virtual ~TestObject() { --live; }
  TestObject() { ++live; }
  static inline int live = 0;

 private:
  ULONG refs_ = 1;
};

// Release does not delete, because the factory is a member of the fixture and its lifetime is the
// fixture's. It counts creations so that tests can tell whether activation really got here.
class TestFactory : public IClassFactory {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (riid != IID_IUnknown && riid != IID_IClassFactory) return E_NOINTERFACE;
    *ppv = this;
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override { return --refs_; }
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
    if (outer) return CLASS_E_NOAGGREGATION;
    // Leaves the thread's rounding mode changed on purpose, so that the caller under test has
    // something to put back.
    std::fesetround(FE_UPWARD);
    ++created;
    auto* object = new TestObject;
    HRESULT hr = object->QueryInterface(riid, ppv);
    // Drops the creator's reference. If QueryInterface succeeded, the caller's reference is the
    // one that remains; if it failed, the object is destroyed here and does not leak.
    object->Release();
    return hr;
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }
  int created = 0;

 private:
  ULONG refs_ = 1;
};

// Writes a key's default value under the current user's Software\Classes, which COM reads together
// with the machine-wide classes.
void SetClassesDefault(const std::wstring& key, const std::wstring& value) {
  HKEY k = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, (L"Software\\Classes\\" + key).c_str(), 0, nullptr, 0,
                                           KEY_WRITE, nullptr, &k, nullptr));
  // The null value name selects the key's default value. The size is in bytes and includes the
  // terminating zero, so a text of n characters takes (n + 1) * sizeof(wchar_t).
  ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(k, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                          static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))));
  RegCloseKey(k);
}

std::wstring GuidText(REFGUID guid) {
  OLECHAR text[39];
  StringFromGUID2(guid, text, 39);
  return text;
}

// Adds to the base fixture a class served by this process and a second one known only as a local
// server. The program ids are registry entries, while the first class itself is registered at run
// time and disappears when it is revoked.
class InterfaceObjects : public ApplicationServices {
 protected:
  void SetUp() override {
    // COM has to be initialised on this thread before a class object can be registered, so this
    // comes first and CoUninitialize comes last.
    ASSERT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
    ApplicationServices::SetUp();
    ASSERT_EQ(S_OK, CoRegisterClassObject(kTestClass, &factory_, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie_));
    SetClassesDefault(L"Qz.ServicesTest\\CLSID", GuidText(kTestClass));
    SetClassesDefault(L"Qz.LocalOnly\\CLSID", GuidText(kLocalOnlyClass));
    SetClassesDefault(L"CLSID\\" + GuidText(kLocalOnlyClass) + L"\\LocalServer32", L"C:\\LocalOnly.exe");
  }
  void TearDown() override {
    CoRevokeClassObject(cookie_);
    ApplicationServices::TearDown();
    // By now the class is revoked and the server released, so an object still alive means that a
    // test or the application kept a reference.
    EXPECT_EQ(0, TestObject::live);
    CoUninitialize();
  }

  TestFactory factory_;
  DWORD cookie_ = 0;
};

TEST_F(InterfaceObjects, ByClassIdAndByProgIdInsideTheFloatingPointScope) {
  // The two texts name the same class, once as a braced class id and once as a program id that
  // must first be looked up in the registry.
  for (const std::wstring& text : {GuidText(kTestClass), std::wstring(L"Qz.ServicesTest")}) {
    ASSERT_EQ(0, std::fesetround(FE_TONEAREST));
    CComPtr<IUnknown> object;
    EXPECT_EQ(S_OK, App().GetInterfaceObject(CComBSTR(text.c_str()), &object));
    EXPECT_NE(nullptr, object.p);
    EXPECT_EQ(FE_TONEAREST, std::fegetround()) << "the caller's rounding mode is put back";
  }
  // Two creations prove that the factory ran, and changed the rounding mode, for both texts.
  // Without this, the rounding check could pass with nothing to restore.
  EXPECT_EQ(2, factory_.created);
}

TEST_F(InterfaceObjects, FailuresAreTheActivationsOwn) {
  IUnknown* object = reinterpret_cast<IUnknown*>(1);
  EXPECT_EQ(E_INVALIDARG, App().GetInterfaceObject(CComBSTR(L"Qz.ServicesTest"), nullptr));
  CLSID ignored;
  // The expected code is taken from the lookup itself, so the test asks for that same error to be
  // passed on and does not fix its value.
  const HRESULT unknownProgId = CLSIDFromProgID(L"Qz.NoSuchClass", &ignored);
  ASSERT_TRUE(FAILED(unknownProgId));
  EXPECT_EQ(unknownProgId, App().GetInterfaceObject(CComBSTR(L"Qz.NoSuchClass"), &object));
  EXPECT_EQ(nullptr, object);
  object = reinterpret_cast<IUnknown*>(1);
  // This program id does resolve to a class id, but the class has only a LocalServer32 entry. An
  // in-process activation therefore finds nothing to load.
  EXPECT_EQ(REGDB_E_CLASSNOTREG, App().GetInterfaceObject(CComBSTR(L"Qz.LocalOnly"), &object));
  EXPECT_EQ(nullptr, object);
  EXPECT_EQ(0, factory_.created);
}

// A design application that creates objects its own way.
class OverridingApplication : public TestApplication {
 public:
  // Records the text and then lets the base class do the work, so the call still yields a real
  // object while the test can see that it came through here.
  HRESULT STDMETHODCALLTYPE GetInterfaceObject(BSTR text, IUnknown** out) override {
    calls.push_back(Str(text));
    return CQzApplicationBase::GetInterfaceObject(text, out);
  }
  std::vector<std::wstring> calls;
};

// With no host available, GetInterfaceObject32 must go through the virtual GetInterfaceObject, so
// that an application that overrides it keeps control of creation.
TEST_F(InterfaceObjects, InterfaceObject32WithoutTheHostCallsTheOverride) {
  OverridingApplication* app = nullptr;
  TalmarisServerObject* server = nullptr;
  ASSERT_EQ(S_OK, QzCreateApiObject<OverridingApplication>(&server));
  // The downcast is valid because the server was created with OverridingApplication as its
  // application type on the line before.
  app = static_cast<OverridingApplication*>(TestApplication::From(server));
  CComPtr<IUnknown> object;
  EXPECT_EQ(S_OK, app->GetInterfaceObject32(CComBSTR(L"Qz.ServicesTest"), &object));
  EXPECT_NE(nullptr, object.p);
  EXPECT_EQ(std::vector<std::wstring>{L"Qz.ServicesTest"}, app->calls);
  object.Release();
  server->Release();
}

TEST_F(InterfaceObjects, InterfaceObject32InTheHost) {
  QzControl::SetSetting("IFxActiveXUtil.HostAvailable", "1");
  FWxActiveXUtil& host = FWxActiveXUtil::Instance();
  ASSERT_EQ(static_cast<IFxActiveXUtil*>(&host), IFxActiveXUtil::Get());
  // The host instance is shared by the whole process and its count may not start at zero, so the
  // test compares with the value before the call.
  const int before = host.CreationCount();
  CComPtr<IUnknown> object;
  EXPECT_EQ(S_OK, App().GetInterfaceObject32(CComBSTR(L"Qz.ServicesTest"), &object));
  EXPECT_NE(nullptr, object.p);
  EXPECT_EQ(before + 1, host.CreationCount());
  EXPECT_EQ(L"XLayerGetInterfaceObject32", host.LastCreation().clientName);
  EXPECT_TRUE(IsEqualGUID(kTestClass, host.LastCreation().clsid));
  EXPECT_EQ(6, host.LastCreation().flags);
  object.Release();

  // An active add-in's name replaces the default one.
  const GUID addIn = {0x11111111, 0x2222, 0x3333, {0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55}};
  QzState::ActiveClient::SetActiveClientName(addIn, L"My Add-In");
  {
    // The active client lasts as long as this object. The inner block ends it right after the
    // call, so the later calls run without an active add-in.
    QzState::ActiveClient active(addIn);
    EXPECT_EQ(S_OK, App().GetInterfaceObject32(CComBSTR(GuidText(kTestClass).c_str()), &object));
  }
  EXPECT_EQ(L"My Add-In", host.LastCreation().clientName);
  object.Release();
  QzState::ActiveClient::SetActiveClientName(addIn, L"");

  // Failures: the class id lookup's, then the host's own.
  IUnknown* none = reinterpret_cast<IUnknown*>(1);
  CLSID ignored;
  EXPECT_EQ(CLSIDFromProgID(L"Qz.NoSuchClass", &ignored), App().GetInterfaceObject32(CComBSTR(L"Qz.NoSuchClass"), &none));
  EXPECT_EQ(nullptr, none);
  // The host's error code must reach the caller unchanged; it is not turned into a general
  // failure.
  QzControl::FailNext("IFxActiveXUtil.CreateInHost", 1, static_cast<int32_t>(E_ACCESSDENIED));
  EXPECT_EQ(E_ACCESSDENIED, App().GetInterfaceObject32(CComBSTR(L"Qz.ServicesTest"), &none));
  QzControl::ClearSetting("IFxActiveXUtil.HostAvailable");
}

// A host that answers success without an object.
class EmptyHost : public IFxActiveXUtil {
 public:
  HRESULT CreateInHost(const std::wstring&, REFCLSID, LONG, IUnknown** object) override {
    *object = nullptr;
    return S_OK;
  }
  bool IsHostAvailable() override { return true; }
};

TEST_F(InterfaceObjects, InterfaceObject32SuccessWithoutAnObjectIsAFailure) {
  EmptyHost empty;
  // Registering under the same id puts this host in place of the usual one, so the call below
  // reaches the stub.
  RSeStaticInterfaceSet::Register(UTxGuidForIFxActiveXUtil, static_cast<IFxStaticInterface*>(&empty));
  IUnknown* object = reinterpret_cast<IUnknown*>(1);
  // Success with a null object would make callers dereference null, so the application turns that
  // answer into E_FAIL.
  EXPECT_EQ(E_FAIL, App().GetInterfaceObject32(CComBSTR(L"Qz.ServicesTest"), &object));
  EXPECT_EQ(nullptr, object);
  // The stub is a local variable. The shared host has to be registered again before the function
  // returns, or the registration would point at a dead object.
  RSeStaticInterfaceSet::Register(UTxGuidForIFxActiveXUtil,
                                  static_cast<IFxStaticInterface*>(&FWxActiveXUtil::Instance()));
}

TEST_F(InterfaceObjects, LateBoundByNameAsAScriptCalls) {
  CComVariant name;
  // The arguments are listed in declaration order. The result must equal the id of abc, which it
  // would not if the helper passed them on reversed.
  ASSERT_EQ(S_OK, QzTest::ByName(server_, L"CreateInternalName", DISPATCH_METHOD,
                                     {CComVariant(L"ab"), CComVariant(L"c"), CComVariant(L"")}, &name));
  ASSERT_EQ(VT_BSTR, name.vt);
  EXPECT_EQ(InternalName(App(), L"abc", nullptr, nullptr), Str(name.bstrVal));

  CComVariant object;
  ASSERT_EQ(S_OK, QzTest::ByName(server_, L"GetInterfaceObject", DISPATCH_METHOD,
                                     {CComVariant(L"Qz.ServicesTest")}, &object));
  EXPECT_EQ(VT_UNKNOWN, object.vt);
  EXPECT_NE(nullptr, object.punkVal);
  // Clearing the variant releases the object it holds, which the live count in TearDown depends
  // on.
  object.Clear();
  EXPECT_EQ(1, factory_.created);

  CComVariant revision;
  VARIANT internal, rev;
  VariantInit(&internal);
  VariantInit(&rev);
  // [out] arguments come as references to the script's variables.
  VARIANT refs[2];
  // Invoke expects its arguments last one first: refs[0] is the revision, refs[1] the internal
  // name, then the suffix, with the name at the end of the array.
  refs[0].vt = VT_BSTR | VT_BYREF;
  refs[0].pbstrVal = &rev.bstrVal;
  refs[1].vt = VT_BSTR | VT_BYREF;
  refs[1].pbstrVal = &internal.bstrVal;
  // The two variants only lend their bstrVal fields as storage and their type stays VT_EMPTY.
  // VariantClear would therefore free nothing, which is why the strings are released with
  // SysFreeString below.
  internal.bstrVal = nullptr;
  rev.bstrVal = nullptr;
  CComVariant nameArg(L"Part1"), suffixArg(L"");
  VARIANT args[4] = {refs[0], refs[1], suffixArg, nameArg};
  DISPID id = DISPID_UNKNOWN;
  LPOLESTR names[] = {const_cast<LPOLESTR>(L"ConstructInternalNameAndRevisionId")};
  ASSERT_EQ(S_OK, server_->GetIDsOfNames(IID_NULL, names, 1, 0, &id));
  EXPECT_EQ(0x0300012E, id);
  DISPPARAMS params{args, nullptr, 4, 0};
  ASSERT_EQ(S_OK, server_->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr));
  EXPECT_EQ(38u, SysStringLen(internal.bstrVal));
  EXPECT_EQ(38u, SysStringLen(rev.bstrVal));
  SysFreeString(internal.bstrVal);
  SysFreeString(rev.bstrVal);
}

TEST_F(ApplicationServices, TemplateFileThroughTheRegisteredPrivateFactory) {
  // The first half of the test needs no private factory to be registered, so this is asserted
  // before the failure is checked.
  ASSERT_EQ(nullptr, QzFileRefUtil::PandeliPvtFactory());
  CComBSTR path;
  VARIANT subType;
  VariantInit(&subType);
  EXPECT_EQ(E_FAIL, App().GetTemplateFile(kPartDocumentObject, kDefaultSystemOfMeasure, kDefault_DraftingStandard,
                                          subType, &path));
  CComVariant result;
  // Without an EXCEPINFO the caller gets the method's own failure.
  EXPECT_EQ(E_FAIL, QzTest::ByName(server_, L"GetTemplateFile", DISPATCH_METHOD,
                                                 {CComVariant(static_cast<LONG>(kPartDocumentObject))}, &result));

  _IQzPandeliPvtFactory* factory = nullptr;
  ASSERT_EQ(S_OK, CPandeliPvtFactory::Create(IID__IQzPandeliPvtFactory, reinterpret_cast<void**>(&factory)));
  // What the factory itself answers for the same arguments with a missing options argument.
  VARIANT missing;
  VariantInit(&missing);
  // VT_ERROR with DISP_E_PARAMNOTFOUND is how Automation marks an optional argument that was left
  // out. An empty variant would count as a value that was given.
  missing.vt = VT_ERROR;
  missing.scode = DISP_E_PARAMNOTFOUND;
  CComBSTR direct;
  // Asking the factory directly gives the expected answer, so the test holds whether or not a
  // template file exists on the machine that runs it.
  const HRESULT expected = factory->GetTemplateFile(kPartDocumentObject, kMetricSystemOfMeasure,
                                                    kDefault_DraftingStandard, &subType, &missing, &direct);
  EXPECT_EQ(expected, App().GetTemplateFile(kPartDocumentObject, kMetricSystemOfMeasure, kDefault_DraftingStandard,
                                            subType, &path));
  EXPECT_EQ(Str(direct), Str(path));
  result.Clear();
  // Only the first two arguments are passed; the others are left out, and the result must still
  // match the direct call.
  const HRESULT byName = QzTest::ByName(server_, L"GetTemplateFile", DISPATCH_METHOD,
                                            {CComVariant(static_cast<LONG>(kPartDocumentObject)),
                                             CComVariant(static_cast<LONG>(kMetricSystemOfMeasure))},
                                            &result);
  // By name, any success code is expected as S_OK, while a failure code has to come through as it
  // is.
  EXPECT_EQ(SUCCEEDED(expected) ? S_OK : expected, byName);
  if (SUCCEEDED(expected) && direct) {
    EXPECT_EQ(Str(direct), Str(result.bstrVal));
  }
  factory->Release();
}

// Scripts and clients may have stored these numbers when they were built, so a member that moves
// to another id would break them even though its name still resolves.
TEST(ApplicationServicesDispIds, MembersSitAtTheirPlaces) {
  TalmarisServerObject* server = TestApplication::Create();
  struct Case {
    const wchar_t* name;
    DISPID id;
  };
  const Case cases[] = {{L"GetTemplateFile", 0x03000103},      {L"CreateInternalName", 0x03000114},
                        {L"GetInterfaceObject", 0x0300011E},   {L"GetInterfaceObject32", 0x0300011F},
                        {L"ConstructInternalNameAndRevisionId", 0x0300012E},
                        {L"LoadGzdRealKitInfrastructure", 0x03000171}};
  for (const Case& c : cases) {
    DISPID id = DISPID_UNKNOWN;
    LPOLESTR names[] = {const_cast<LPOLESTR>(c.name)};
    EXPECT_EQ(S_OK, server->GetIDsOfNames(IID_NULL, names, 1, 0, &id));
    EXPECT_EQ(c.id, id);
  }
  // The services of the private face are not reachable by name.
  DISPID id;
  LPOLESTR hidden[] = {const_cast<LPOLESTR>(L"MapCmdTypeToCmdClass")};
  EXPECT_EQ(DISP_E_UNKNOWNNAME, server->GetIDsOfNames(IID_NULL, hidden, 1, 0, &id));
  server->Release();
}

}  // namespace

namespace {

// Counts the starts and then calls the base class, which lets the armed StartRealKit fault take
// effect.
class KitProvider : public IFxBvIOxUtilities {
 public:
  bool IsNativeGzdFile(std::wstring_view) override { return true; }
  bool CheckPassword(const std::wstring&, const std::wstring&) override { return false; }
  HRESULT StartRealKit() override {
    ++starts;
    return IFxBvIOxUtilities::StartRealKit();
  }
  int starts = 0;
};

TEST_F(ApplicationServices, GzdRealKitStartsThroughTheRegisteredSupport) {
  KitProvider provider;
  RSeStaticInterfaceSet::Register(UTxGuidForIFxBvIOxUtilities, &provider);
  EXPECT_EQ(S_OK, App().LoadGzdRealKitInfrastructure());
  QzControl::FailNext("IFxBvIOxUtilities.StartRealKit", 1, static_cast<int32_t>(E_ACCESSDENIED));
  EXPECT_EQ(E_ACCESSDENIED, App().LoadGzdRealKitInfrastructure());
  // The refused start counts as well: the call reached the provider and its error was passed on.
  // The call by name comes after this check.
  EXPECT_EQ(2, provider.starts);
  CComVariant none;
  EXPECT_EQ(S_OK, QzTest::ByName(server_, L"LoadGzdRealKitInfrastructure", DISPATCH_METHOD, {}, &none));
  // The provider is a local variable, so it has to be unregistered before the function returns.
  RSeStaticInterfaceSet::Unregister(UTxGuidForIFxBvIOxUtilities, &provider);
}

TEST_F(ApplicationServices, GzdRealKitLoadsItsMissingSupport) {
  // An earlier run in this process loaded the support library: unloading it unregisters it.
  if (HMODULE earlier = GetModuleHandleW(L"Brevio.dll")) {
    // Each FreeLibrary drops a single reference, and earlier loads may have left several. The loop
    // runs until the module is gone, with a limit of 64 so that a module that stays loaded cannot
    // hang the test.
    for (int i = 0; i < 64 && GetModuleHandleW(L"Brevio.dll"); ++i) FreeLibrary(earlier);
  }
  // Not registered yet: the support library beside this one is loaded, registers, and starts the kit.
  ASSERT_EQ(nullptr, IFxBvIOxUtilities::Get());
  EXPECT_EQ(S_OK, App().LoadGzdRealKitInfrastructure());
  IFxBvIOxUtilities* loaded = IFxBvIOxUtilities::Get();
  ASSERT_NE(nullptr, loaded);
  // The kit's own failure is the answer; the support stays the one loaded.
  QzControl::FailNext("IFxBvIOxUtilities.StartRealKit", 1, static_cast<int32_t>(E_OUTOFMEMORY));
  EXPECT_EQ(E_OUTOFMEMORY, App().LoadGzdRealKitInfrastructure());
  // The same pointer as before shows that a failed start does not unregister or replace the
  // support.
  EXPECT_EQ(loaded, IFxBvIOxUtilities::Get());
}

// At most one load and one more lookup: a support that cannot be loaded, or is still not found
// after the load, is E_FAIL.
TEST_F(ApplicationServices, GzdRealKitFailsWhenItsSupportStaysMissing) {
  // Each row names the function to fail, how many calls of it fail, and how many lookups are
  // expected. A failed load ends the attempt after one lookup, while a load that succeeds is
  // followed by a second one.
  struct Row {
    const char* name;
    const char* fault;
    int armed;
    int lookups;
  } rows[] = {{"the load fails", "UTxUtil::EnsureBvIOAvailable", 1, 1},
              {"still missing after the load", "IFxBvIOxUtilities::Get", 2, 2}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    QzControl::ResetFaults();
    // The first lookup misses whatever is registered, so the load is always tried.
    QzControl::FailNext("IFxBvIOxUtilities::Get", 1, 0);
    // In the second row this names the same lookup that was armed just above. With two misses
    // armed, the lookup after the load fails too, even if the support did register.
    QzControl::FailNext(row.fault, row.armed, 0);
    EXPECT_EQ(E_FAIL, App().LoadGzdRealKitInfrastructure());
    EXPECT_EQ(row.lookups, QzControl::CallCount("IFxBvIOxUtilities::Get"));
    // A single load in both rows shows that the method gives up after the second miss and does not
    // keep trying.
    EXPECT_EQ(1, QzControl::CallCount("UTxUtil::EnsureBvIOAvailable"));
  }
}

}  // namespace

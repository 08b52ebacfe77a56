// The server interface by name: every member of its list, in order, and late-bound calls that
// reach the Application's base class.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "qzapplicationbase.h"
#include "qztext.h"
#include "server_fixture.h"

namespace {

using ATL::CComPtr;
using ATL::CComVariant;
using QzServerTest::ByName;
using QzServerTest::ServerProcess;

// The members of the server interface in their order; a property's get and put share one name.
const std::vector<std::wstring>& MemberNames() {
  // Built on the first call and shared by reference afterwards. The order is part of the check: a
  // member added to the interface must be entered here at the same position, and a property once,
  // where its first accessor stands.
  static const std::vector<std::wstring> names = {
      L"Type", L"Documents", L"GetTemplateFile", L"SoftwareVersion", L"ApplicationEvents", L"ModelingEvents",
      L"SketchEvents", L"StyleEvents", L"RepresentationEvents", L"AssemblyEvents", L"_PublicationEvents",
      L"FileAccessEvents", L"ModelStateEvents", L"Preferences", L"ApplicationAddIns", L"FileLocations",
      L"TransactionManager", L"ChangeManager", L"_ConstructInternalNameAndFileVersion", L"CreateInternalName",
      L"Locale", L"LanguageName", L"TransientGeometry", L"TransientObjects", L"UserName", L"VBE", L"VBAProjects",
      L"FileManager", L"GetInterfaceObject", L"GetInterfaceObject32", L"AssemblyOptions", L"GeneralOptions",
      L"SketchOptions", L"PartOptions", L"Sketch3DOptions", L"DrawingOptions", L"SaveOptions", L"FileOptions",
      L"HardwareOptions", L"ContentCenter", L"PlexonOptions", L"NotebookOptions", L"DisplayOptions",
      L"MeasureTools", L"ConstructInternalNameAndRevisionId", L"InstallPath", L"CurrentUserAppDataPath",
      L"AllUsersAppDataPath", L"LanguageTools", L"Ready", L"UnitsOfMeasure", L"TransientBRep",
      L"SupportsFileManagement", L"ErrorManager", L"ContentCenterOptions", L"StylesManager", L"_IsRegistryEntry",
      L"_RegistryEntry", L"_SetRegistryEntry", L"_DeleteRegistryEntry", L"_CanReplayTranscript",
      L"_ReplayTranscript", L"_TranscriptAPIChanges", L"_DebugInstrumentation", L"_TestIO",
      L"_AppPerformanceMonitor", L"_ForceMigrationOnOpen", L"_UpdateAnnotationsOnSheetActivate",
      L"_HarvestStylesOnOpen", L"_MigrateStylesLibrary", L"_PurgeStylesOnOpen", L"_LogExceptionDump",
      L"TestManager", L"DesignProjectManager", L"PresentationOptions", L"ActiveAppearanceLibrary",
      L"ActiveMaterialLibrary", L"AssetLibraries", L"FavoriteAssets", L"MaterialDisplayUnits", L"ActiveColorScheme",
      L"ColorSchemes", L"ClientOperationEvents", L"ZorbicOptions", L"_GetTorvaneVersion", L"_SuppressFileDirtyEvents",
      L"_TranscriptFileName", L"ReferenceKeyEvents", L"_DefaultPrinter3DName", L"_IsFileVersionSupported",
      L"_IsReplayingTranscript", L"_IsTalmarisFile", L"_DefaultDocType", L"_IsTranscriptingOn",
      L"_CanMigrateCustomSettings", L"_MigrateCustomSettings", L"_CustomDataEvents", L"_LibraryDocumentModifiable",
      L"LoadGzdRealKitInfrastructure", L"ClientResourceMaps",
  };
  return names;
}

// Adds nothing to the fixture; it gives these tests a suite name of their own.
class ServerInterface : public ServerProcess {};

// Checks the list in two ways. The lookup by name shows that each member can be called late-bound
// but says nothing about order or extra members; the walk through the type information covers both
// of these.
TEST_F(ServerInterface, EveryMemberIsFoundByNameAndTheTypeInformationListsThemInOrder) {
  CComPtr<IDispatch> app = NewServer();
  ASSERT_TRUE(app);
  for (const std::wstring& name : MemberNames()) {
    DISPID id = 0;
    // GetIDsOfNames takes an array of non-const strings although it just reads them, hence the
    // cast.
    LPOLESTR names[] = {const_cast<LPOLESTR>(name.c_str())};
    // EXPECT rather than ASSERT, so that one unknown name does not hide the others; the name is
    // printed with the failure.
    EXPECT_EQ(S_OK, app->GetIDsOfNames(IID_NULL, names, 1, 0, &id)) << QzText::ToUtf8(name);
  }
  CComPtr<ITypeInfo> info;
  ASSERT_EQ(S_OK, app->GetTypeInfo(0, 0, &info));
  TYPEATTR* attributes = nullptr;
  // The attributes belong to the type information and must go back through ReleaseTypeAttr. That
  // happens after the loop, because the loop condition reads cFuncs in every round.
  ASSERT_EQ(S_OK, info->GetTypeAttr(&attributes));
  std::vector<std::wstring> listed;
  // cFuncs counts accessors, not names: a property with a get and a put takes two entries, so the
  // list is built by name below.
  for (UINT i = 0; i < attributes->cFuncs; ++i) {
    FUNCDESC* function = nullptr;
    ASSERT_EQ(S_OK, info->GetFuncDesc(i, &function));
    BSTR name = nullptr;
    // The name is a BSTR owned by the caller, so it is copied into text and then freed. It stays
    // null if no name is found, which gives an empty text that fails the comparison by position.
    info->GetDocumentation(function->memid, &name, nullptr, nullptr, nullptr);
    info->ReleaseFuncDesc(function);
    std::wstring text = name ? name : L"";
    SysFreeString(name);
    // Type information may list the functions of IUnknown and IDispatch along with the interface's
    // own. They are left out so that position 0 is Type in either case.
    static const std::vector<std::wstring> inherited = {L"QueryInterface", L"AddRef", L"Release", L"GetTypeInfoCount",
                                                          L"GetTypeInfo", L"GetIDsOfNames", L"Invoke"};
    if (std::find(inherited.begin(), inherited.end(), text) != inherited.end()) continue;
    // A property's get and put are one name, listed at its first place.
    if (std::find(listed.begin(), listed.end(), text) == listed.end()) listed.push_back(text);
  }
  info->ReleaseTypeAttr(attributes);
  // Position by position, so that a member out of its place is named.
  for (size_t i = 0; i < std::max(MemberNames().size(), listed.size()); ++i) {
    // The loop runs to the longer of the two lists, and "(none)" fills in for the shorter one. If
    // the last member were missing from the type information, its name would be compared with
    // "(none)" instead of reading past the end.
    const std::wstring expected = i < MemberNames().size() ? MemberNames()[i] : L"(none)";
    const std::wstring found = i < listed.size() ? listed[i] : L"(none)";
    EXPECT_EQ(QzText::ToUtf8(expected), QzText::ToUtf8(found)) << "position " << i;
  }
}

TEST_F(ServerInterface, LateBoundCallsReachTheBaseAndTheNamesOffTheInterfaceAreUnknown) {
  CComPtr<IDispatch> app = NewServer();
  ASSERT_TRUE(app);
  struct Case {
    const char* name;
    const wchar_t* member;
    WORD flags;
    std::vector<CComVariant> args;
    // A success code other than S_OK counts as well: GetTemplateFile is expected to return S_FALSE
    // and still hand back a BSTR.
    HRESULT expected;
    // VT_EMPTY means that the call left the result as it was constructed, which is expected of the
    // property puts and of the calls that fail.
    VARTYPE resultType;
  };
  // The order of the rows matters for UserName: the put comes before the read back. The read back
  // checks the type of the result, not its text.
  const std::vector<Case> cases = {
      {"object property", L"Documents", DISPATCH_PROPERTYGET, {}, S_OK, VT_DISPATCH},
      {"service with text", L"CreateInternalName", DISPATCH_METHOD,
       {CComVariant(L"Bracket"), CComVariant(L"12"), CComVariant(L"")}, S_OK, VT_BSTR},
      {"VARIANT by value", L"GetTemplateFile", DISPATCH_METHOD,
       {CComVariant(LONG{12290}), CComVariant(LONG{8707}), CComVariant(LONG{9729}), CComVariant()}, S_FALSE,
       VT_BSTR},
      {"property put", L"UserName", DISPATCH_PROPERTYPUT, {CComVariant(L"Headless")}, S_OK, VT_EMPTY},
      {"property read back", L"UserName", DISPATCH_PROPERTYGET, {}, S_OK, VT_BSTR},
      {"transcript replay, empty path", L"_ReplayTranscript", DISPATCH_METHOD, {CComVariant(L"")}, E_INVALIDARG,
       VT_EMPTY},
      {"not supported", L"MeasureTools", DISPATCH_PROPERTYGET, {}, E_NOTIMPL, VT_EMPTY},
      {"not supported put", L"_UpdateAnnotationsOnSheetActivate", DISPATCH_PROPERTYPUT, {CComVariant(true)},
       E_NOTIMPL, VT_EMPTY},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh result for each case, so that a type left by an earlier call cannot satisfy the
    // check.
    CComVariant result;
    HRESULT hr = ByName(app, c.member, c.flags, c.args, &result);
    // A failing member surfaces through Invoke as DISP_E_EXCEPTION only with an EXCEPINFO.
    EXPECT_EQ(c.expected, hr);
    EXPECT_EQ(c.resultType, result.vt);
  }
  // A name can exist on the base and still be off the interface: DrawingEvents is refused here,
  // while get_DrawingEvents is called with success further down.
  for (const wchar_t* off : {L"Application", L"DrawingEvents", L"GetMaterialXFromAsset"}) {
    DISPID id = 0;
    LPOLESTR names[] = {const_cast<LPOLESTR>(off)};
    EXPECT_EQ(DISP_E_UNKNOWNNAME, app->GetIDsOfNames(IID_NULL, names, 1, 0, &id)) << QzText::ToUtf8(off);
  }
  // The base's own slots stay reachable through the private face.
  CComPtr<_IQzApplicationSupport> support;
  ASSERT_EQ(S_OK, app->QueryInterface(IID__IQzApplicationSupport, reinterpret_cast<void**>(&support)));
  // The downcast holds only if the interface pointer belongs to a CQzApplicationBase object in
  // this process; a proxy or another implementation of the interface would make it invalid.
  auto* base = static_cast<CQzApplicationBase*>(support.p);
  DrawingEventsObject* drawing = nullptr;
  EXPECT_EQ(S_OK, base->get_DrawingEvents(&drawing));
  ASSERT_NE(nullptr, drawing);
  // The getter hands out a reference, and drawing is a raw pointer, so the reference has to be
  // given back by hand.
  drawing->Release();
}

}  // namespace

// The private factory's template file lookup over a temporary folder: type x measure x standard,
// the folder types, the language and unit subfolders, sub types, and both tie-breaks.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atlcomcli.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <QzTalmaris.h>

#include "fwxdocmanager.h"
#include "fwxpreferences.h"
#include "pandelimodule.h"
#include "pandelipvtfactory.h"
#include "qzcontrol.h"
#include "qznamevaluemap.h"
#include "qztest_application.h"
#include "qztext.h"
#include "rsedocumentfile.h"
#include "svxapp.h"
#include "svxutil.h"

namespace {

// Builds three template roots, one for each folder type, and starts the server over them. Each
// test asks the private factory for a template through Lookup and compares only the file name, so
// the temporary path does not matter.
class TemplateLookup : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = std::filesystem::temp_directory_path() / ("qz_templates_" + std::to_string(getpid()));
    for (const char* sub : {"project/Metric", "application", "global/en"})
      std::filesystem::create_directories(root_ / sub);
    // The names differ in one respect at a time: exact title, a standard's token, a longer title
    // without a token, another prefix, another extension. The two jis files differ only in the
    // letter and the JIS token.
    for (const char* name : {"Standard.zpf", "Standard ISO.zpf", "StandardX.zpf", "Sheet Metal.zpf", "Standard.zng",
                             "jis A.zdf", "jis B JIS.zdf", "Other.zpf"})
      Touch(root_ / "project" / name);
    Touch(root_ / "project" / "Metric" / "Standard (mm).zpf");
    Touch(root_ / "global" / "en" / "Standard.zaf");
    Touch(root_ / "global" / "Standard top.zaf");
    std::filesystem::create_directories(root_ / "project" / "Standard Folder.zpf");  // a folder: skipped
    // StandardB is created before StandardA, so the expected StandardA cannot come from creation
    // order.
    Touch(root_ / "application" / "StandardB.zpf");
    Touch(root_ / "application" / "StandardA.zpf");
    ASSERT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
    ASSERT_EQ(S_OK, DllRegisterServer());
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_PandeliApiServer, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                     reinterpret_cast<void**>(&client_)));
    ASSERT_NE(nullptr, SVxApp::InitializeAsServer());
    // A plain pointer that the fixture does not release. It is used only between here and
    // TerminateServer.
    factory_ = SVxApp::Get()->GetPvtFactory();
    server_.Attach(QzTest::TestApplication::Create());
    // The three roots are set in three different places: the file preferences, the folder
    // preferences and a setting. The project folder is the one searched when a lookup passes no
    // options.
    FWxPreferences::GetFilePreferences()->templateDir = Wide(root_ / "project");
    UTxFolderPreferences::GetFolderPreferences()->templateFolder = Wide(root_ / "application");
    QzControl::SetSetting("UTxUtil.TemplatesPath", (root_ / "global").string());
  }
  void TearDown() override {
    // The application object goes before the server is terminated, and the client reference goes
    // before CoUninitialize, since no COM pointer may be released after that.
    server_.Release();
    SVxApp::TerminateServer();
    client_.Release();
    DllUnregisterServer();
    CoUninitialize();
    // The preferences are fetched again and tested for null, because the server has been
    // terminated by now.
    if (FWxPreferences* p = SVxUtil::GetPreferences()) p->Reset();
    UTxFolderPreferences::GetFolderPreferences()->templateFolder.clear();
    std::filesystem::remove_all(root_);
  }
  static std::wstring Wide(const std::filesystem::path& p) { return QzText::FromUtf8(p.string()); }
  static void Touch(const std::filesystem::path& p) { std::ofstream(p) << "{}"; }

  // A null result becomes "<null>", which no file in the tree is called, so rows can expect it
  // like any other name. The BSTR belongs to the caller and is freed here.
  HRESULT Lookup(LONG type, LONG measure, LONG standard, VARIANT* subType, VARIANT* options, std::wstring& name) {
    BSTR result = nullptr;
    HRESULT hr = factory_->GetTemplateFile(static_cast<DocumentTypeEnum>(type), measure, standard, subType, options,
                                           &result);
    name = L"<null>";
    if (result) {
      std::wstring full = result;
      size_t slash = full.find_last_of(L"\\/");
      // Without a slash, find_last_of gives npos, and npos + 1 wraps to 0, so the whole string is
      // kept.
      name = full.substr(slash + 1);
      SysFreeString(result);
    }
    return hr;
  }
  // Detach hands the map's only local reference to the VARIANT. The caller has to release it with
  // VariantClear.
  VARIANT Options(const wchar_t* pathType) {
    CComPtr<NameValueMap> map;
    EXPECT_EQ(S_OK, CQzNameValueMap::Create(&map));
    EXPECT_EQ(S_OK, map->Add(CComBSTR(L"TemplatePathType"), CComVariant(pathType)));
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_DISPATCH;
    v.pdispVal = map.Detach();
    return v;
  }

  std::filesystem::path root_;
  CComPtr<IUnknown> client_;
  _IQzPandeliPvtFactory* factory_ = nullptr;
  CComPtr<TalmarisServerObject> server_;
};

TEST_F(TemplateLookup, TypeMeasureAndStandard) {
  // A lookup that finds no file still succeeds with a null name, while a refused argument returns
  // an error. 0x2602 shows that the type matters: a part accepts it and gets Standard.zpf, a
  // drawing refuses it with E_INVALIDARG.
  struct Row {
    const char* name;
    LONG type, measure, standard;
    HRESULT expected;
    const wchar_t* chosen;
  } rows[] = {
      {"part, exact title wins over longer ones", 12290, 0x2301, 0x2601, S_OK, L"Standard.zpf"},
      {"part, ISO token", 12290, 0x2301, 0x2607, S_OK, L"Standard ISO.zpf"},
      {"part, metric subfolder and its token", 12290, 0x2303, 0x2601, S_OK, L"Standard (mm).zpf"},
      {"part, 0x2602 names no standard", 12290, 0x2301, 0x2602, S_OK, L"Standard.zpf"},
      {"drawing, JIS: prefix ignores case, token does not", 12292, 0x2301, 0x2608, S_OK, L"jis B JIS.zdf"},
      {"drawing with 0x2602", 12292, 0x2301, 0x2602, E_INVALIDARG, L"<null>"},
      {"drawing, standard out of range", 12292, 0x2301, 0x2610, E_INVALIDARG, L"<null>"},
      {"assembly: none in the project folder", 12291, 0x2301, 0x2601, S_OK, L"<null>"},
      {"nesting document: .zng", 12298, 0x2301, 0x2601, S_OK, L"Standard.zng"},
      {"presentation: no file", 12293, 0x2301, 0x2601, S_OK, L"<null>"},
      {"unknown type", 12289, 0x2301, 0x2601, E_UNEXPECTED, L"<null>"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::wstring chosen;
    EXPECT_EQ(row.expected, Lookup(row.type, row.measure, row.standard, nullptr, nullptr, chosen));
    EXPECT_EQ(row.chosen, chosen);
  }
}

TEST_F(TemplateLookup, LanguageSubfolderExceptInServerAndDevelopmentMode) {
  // A null setting stands for the interactive case, which finds the file in the en subfolder. With
  // either setting on, the lookup stays in the global folder itself and finds "Standard top.zaf".
  struct {
    const char* setting;
    const wchar_t* chosen;
  } rows[] = {{nullptr, L"Standard.zaf"}, {"UTxUtil.Server", L"Standard top.zaf"}, {"UTxUtil.Development", L"Standard top.zaf"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.setting ? row.setting : "interactive");
    if (row.setting) QzControl::SetSetting(row.setting, "1");
    VARIANT global = Options(L"global");  // in lower case
    std::wstring chosen;
    EXPECT_EQ(S_OK, Lookup(12291, 0x2301, 0x2601, nullptr, &global, chosen));
    EXPECT_EQ(row.chosen, chosen);
    VariantClear(&global);
    // Cleared before the next row, so that each mode is tried alone.
    if (row.setting) QzControl::ClearSetting(row.setting);
  }
}

TEST_F(TemplateLookup, FolderTypesSubTypesAndRefusals) {
  std::wstring chosen;
  // The type is compared without regard to case but not trimmed: "global" is accepted above, and
  // the trailing blank here makes it unknown.
  VARIANT blank = Options(L"GLOBAL ");
  EXPECT_EQ(E_INVALIDARG, Lookup(12291, 0x2301, 0x2601, nullptr, &blank, chosen));
  VariantClear(&blank);
  // Both titles add to the default name: the ordinal first one.
  VARIANT application = Options(L"Application");
  EXPECT_EQ(S_OK, Lookup(12290, 0x2301, 0x2601, nullptr, &application, chosen));
  EXPECT_EQ(L"StandardA.zpf", chosen);
  VariantClear(&application);
  VARIANT text;
  VariantInit(&text);
  text.vt = VT_BSTR;
  // The options have to be an object. A plain string is refused even when it spells a folder type.
  text.bstrVal = SysAllocString(L"PROJECT");
  EXPECT_EQ(E_INVALIDARG, Lookup(12290, 0x2301, 0x2601, nullptr, &text, chosen));
  VariantClear(&text);
  // The sheet-metal sub type has its own default name.
  WCHAR id[39] = {};
  // A class id in braces has 38 characters, and the terminator makes 39. A smaller buffer would
  // make StringFromGUID2 return 0 and leave no usable text.
  StringFromGUID2(FWxDocManager::kSheetMetalSubType, id, 39);
  VARIANT subType;
  VariantInit(&subType);
  subType.vt = VT_BSTR;
  subType.bstrVal = SysAllocString(id);
  EXPECT_EQ(S_OK, Lookup(12290, 0x2301, 0x2601, &subType, nullptr, chosen));
  EXPECT_EQ(L"Sheet Metal.zpf", chosen);
  VariantClear(&subType);
  subType.vt = VT_BSTR;
  subType.bstrVal = SysAllocString(L"not a class id");
  // Only failure is asked for, not a particular code.
  EXPECT_TRUE(FAILED(Lookup(12290, 0x2301, 0x2601, &subType, nullptr, chosen)));
  VariantClear(&subType);
  // An empty folder answers before the standard is looked at.
  FWxPreferences::GetFilePreferences()->templateDir.clear();
  // The same drawing and standard gave E_INVALIDARG in the table above. S_FALSE here shows that
  // the folder is checked first.
  EXPECT_EQ(S_FALSE, Lookup(12292, 0x2301, 0x2602, nullptr, nullptr, chosen));
  EXPECT_EQ(L"<null>", chosen);
  BSTR* none = nullptr;
  // Calls the factory directly, because Lookup always passes a valid address for the result.
  EXPECT_EQ(E_INVALIDARG, factory_->GetTemplateFile(kPartDocumentObject, 0, 0, nullptr, nullptr, none));
}

}  // namespace

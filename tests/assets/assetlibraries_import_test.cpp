// AssetLibraries.Import: the checks in their order, then the user-interface factory's import with
// the completed arguments.
#include <winreg.h>

#include <filesystem>
#include <string>

#include "assets_fixture.h"
#include "qztest_uipvtfactory.h"

namespace {

using ATL::CComBSTR;
using QzTest::AssetLibrariesFixture;
using Engine = FBxVelumAPIUtils;

// An empty path deletes the value instead of storing an empty text. The function returns void
// because ASSERT_EQ leaves by a plain return, and that return ends this helper, not its caller.
void SetSystemPhysicalLibrary(const std::wstring& path) {
  HKEY key = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Talmaris\\Assets", 0, nullptr, 0,
                                           KEY_SET_VALUE, nullptr, &key, nullptr));
  if (path.empty()) {
    RegDeleteValueW(key, L"SystemPhysicalLibrary");
  } else {
    // REG_SZ data is sized in bytes and includes the terminating null: where wchar_t has two
    // bytes, a path of 10 characters gives (10 + 1) * 2 = 22.
    RegSetValueExW(key, L"SystemPhysicalLibrary", 0, REG_SZ, reinterpret_cast<const BYTE*>(path.c_str()),
                   static_cast<DWORD>((path.size() + 1) * sizeof(wchar_t)));
  }
  RegCloseKey(key);
}

class AssetLibrariesImport : public AssetLibrariesFixture {
 protected:
  // The physical library is both named in the registry and loaded in the engine, since Import
  // answers E_FAIL once it is no longer loaded. With the favourites that makes two libraries
  // before a test begins.
  void SetUp() override {
    AssetLibrariesFixture::SetUp();
    styles_ = Folder(L"styles", true, true);
    physical_ = Fixture(L"physical.qrvllib", L"Physical");
    SetSystemPhysicalLibrary(physical_);
    ASSERT_TRUE(Engine::OpenVelumLibrary(physical_));
    ui_.Install();
  }
  // The registry value lies outside the scratch folder, so it would outlast the test if it were
  // not removed here. The factory goes first, while the Application still exists.
  void TearDown() override {
    ui_.Uninstall();
    SetSystemPhysicalLibrary(L"");
    AssetLibrariesFixture::TearDown();
  }

  // A folder of the scratch folder with the exported definition files asked for.
  std::wstring Folder(const std::wstring& name, bool rendering, bool material) {
    const std::wstring folder = scope_.Path(name);
    std::filesystem::create_directories(QzText::ToUtf8(folder));
    if (rendering) QzTest::WriteBytes(folder + L"/RenderingStyles.xml", "<styles/>");
    if (material) QzTest::WriteBytes(folder + L"/MaterialStyles.xml", "<styles/>");
    return folder;
  }
  HRESULT Import(const std::wstring& folder, VARIANT_BOOL withMaterials, const std::wstring& target) {
    return libraries_->Import(CComBSTR(folder.c_str()), withMaterials, CComBSTR(target.c_str()));
  }
  static std::string Quoted(const std::wstring& text) { return "\"" + QzText::ToUtf8(text) + "\""; }

  std::wstring styles_;
  std::wstring physical_;
  QzTest::RecordingUIPvtFactory ui_;
};

TEST_F(AssetLibrariesImport, EachCheckRefusesBeforeTheFactoryIsCalled) {
  const std::wstring renderingOnly = Folder(L"rendering", true, false);
  const std::wstring empty = Folder(L"empty", false, false);
  QzTest::WriteBytes(scope_.Path(L"file.txt"), "x");
  struct Case {
    const char* name;
    std::wstring folder;
    VARIANT_BOOL withMaterials;
    std::wstring target;
    HRESULT expected;
    std::wstring recordedTarget;  // when the factory is called
  };
  // Refused rows leave recordedTarget empty. A bare name is joined to the folder, and the
  // extension is appended, not exchanged: x.abc becomes x.abc.qrvllib. Out.QRVLLIB stays as it is,
  // because letter case does not matter in the extension.
  const Case cases[] = {
      {"an empty folder text", L"", VARIANT_FALSE, L"x", E_INVALIDARG, L""},
      {"a missing folder", scope_.Path(L"missing"), VARIANT_FALSE, L"x", E_INVALIDARG, L""},
      {"a file for the folder", scope_.Path(L"file.txt"), VARIANT_FALSE, L"x", E_INVALIDARG, L""},
      {"no rendering styles", empty, VARIANT_FALSE, L"x", E_INVALIDARG, L""},
      {"materials without material styles", renderingOnly, VARIANT_TRUE, L"x", E_INVALIDARG, L""},
      {"an existing folder as target", styles_, VARIANT_FALSE, empty, E_INVALIDARG, L""},
      {"an empty target", styles_, VARIANT_FALSE, L"", E_INVALIDARG, L""},
      {"a missing target folder", styles_, VARIANT_FALSE, scope_.Path(L"missing/x.qrvllib"), E_INVALIDARG, L""},
      {"rendering styles alone", renderingOnly, VARIANT_FALSE, L"Imported", S_OK, renderingOnly + L"/Imported.qrvllib"},
      {"a bare name", styles_, VARIANT_TRUE, L"Imported", S_OK, styles_ + L"/Imported.qrvllib"},
      {"another extension", styles_, VARIANT_TRUE, L"x.abc", S_OK, styles_ + L"/x.abc.qrvllib"},
      {"a full path in upper case", styles_, VARIANT_FALSE, scope_.Path(L"Out.QRVLLIB"), S_OK,
       scope_.Path(L"Out.QRVLLIB")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ui_.ClearCalls();
    EXPECT_EQ(c.expected, Import(c.folder, c.withMaterials, c.target));
    if (c.expected != S_OK) {
      EXPECT_TRUE(ui_.Calls().empty());
      continue;
    }
    ASSERT_EQ(1u, ui_.Calls().size());
    EXPECT_EQ(64, ui_.Calls()[0].position);
    // The factory gets the folder with a separator added, and the flag as its number: VARIANT_TRUE
    // prints as -1, VARIANT_FALSE as 0.
    EXPECT_EQ(Quoted(c.folder + L"/") + ", " + std::to_string(c.withMaterials) + ", " + Quoted(c.recordedTarget),
              ui_.Calls()[0].arguments);
  }
  // Nothing is cached for the target: the client opens it when it needs it.
  EXPECT_EQ(2, Count());
}

TEST_F(AssetLibrariesImport, PathsOf260CharactersOrMoreAreRefusedNeverCut) {
  const std::wstring base = scope_.Folder() + L"/";
  // Pads the name with f until the whole path has the asked length. That length must exceed
  // base.size(), as the unsigned subtraction would wrap.
  auto folderOf = [&](size_t length) { return Folder(std::wstring(length - base.size(), L'f'), true, false); };
  // The folder with its separator must fit in 259 characters.
  EXPECT_EQ(E_INVALIDARG, Import(folderOf(259), VARIANT_FALSE, scope_.Path(L"x.qrvllib")));
  EXPECT_TRUE(ui_.Calls().empty());
  // 258 characters and the separator make 259, the longest accepted; 259 and the separator made
  // 260.
  ASSERT_EQ(S_OK, Import(folderOf(258), VARIANT_FALSE, scope_.Path(L"x.qrvllib")));
  // So must the completed target: the extension is added first.
  const std::wstring long259 = base + std::wstring(259 - base.size() - 8, L't') + L".qrvllib";
  // The extension has 8 characters, so 251 + 8 = 259 just fits, and one more t gives 260.
  const std::wstring long251 = base + std::wstring(251 - base.size(), L't');
  ui_.ClearCalls();
  ASSERT_EQ(S_OK, Import(styles_, VARIANT_FALSE, long259));
  ASSERT_EQ(S_OK, Import(styles_, VARIANT_FALSE, long251));
  ASSERT_EQ(2u, ui_.Calls().size());
  // The closing quote right after the extension shows that the end of the path was not cut.
  EXPECT_NE(std::string::npos, ui_.Calls()[1].arguments.find(QzText::ToUtf8(long251) + ".qrvllib\""));
  ui_.ClearCalls();
  EXPECT_EQ(E_INVALIDARG, Import(styles_, VARIANT_FALSE, long259 + L"x"));
  EXPECT_EQ(E_INVALIDARG, Import(styles_, VARIANT_FALSE, long251 + L"t"));
  // A bare name joined to the folder counts as well.
  EXPECT_EQ(E_INVALIDARG, Import(styles_, VARIANT_FALSE, std::wstring(260 - styles_.size() - 1, L'n')));
  // In the bare-name case styles_, the separator and the name already make 260 characters before
  // the extension is added.
  EXPECT_TRUE(ui_.Calls().empty());
}

TEST_F(AssetLibrariesImport, TheSystemPhysicalLibraryAndTheFactoryMustBeThereAndTheFactoryAnswers) {
  // The factory's own failure code has to come back unchanged, not as E_FAIL.
  ui_.SetResult(64, static_cast<HRESULT>(0x80041234));
  EXPECT_EQ(static_cast<HRESULT>(0x80041234), Import(styles_, VARIANT_TRUE, L"Imported"));
  // The factory may make the library; the client opens it.
  const std::wstring made = styles_ + L"/Made.qrvllib";
  ui_.SetResult(64, S_OK);
  ui_.SetAction(64, [&] { QzTest::LibraryBuilder(L"Made").WriteTo(made); });
  ASSERT_EQ(S_OK, Import(styles_, VARIANT_TRUE, L"Made"));
  ATL::CComPtr<AssetLibrary> library = Open(made);
  EXPECT_EQ(L"Made", Text(&AssetLibrary::get_DisplayName, library));

  ui_.ClearCalls();
  // The registry still names the library, but the engine no longer has it loaded.
  ASSERT_TRUE(Engine::RemoveLibrary(physical_));
  EXPECT_EQ(E_FAIL, Import(styles_, VARIANT_TRUE, L"Imported"));
  ASSERT_TRUE(Engine::OpenVelumLibrary(physical_));
  // With the physical library loaded again, the absent factory is the one cause left for E_FAIL.
  // TearDown calls Uninstall a second time.
  ui_.Uninstall();
  EXPECT_EQ(E_FAIL, Import(styles_, VARIANT_TRUE, L"Imported"));
  EXPECT_TRUE(ui_.Calls().empty());
}

}  // namespace

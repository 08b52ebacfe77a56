// The AssetLibraries collection and its libraries, early-bound: creating, opening and finding
// libraries, walking them, unloading one, and who answers once the owners are gone.
#include <algorithm>
#include <filesystem>
#include <vector>

#include "assets_fixture.h"
#include "qztest_fakes.h"

namespace {

using ATL::CComBSTR;
using ATL::CComPtr;
using ATL::CComVariant;
using QzTest::AssetLibrariesFixture;
using Engine = FBxVelumAPIUtils;

class AssetLibrariesTest : public AssetLibrariesFixture {};

// Count follows the engine's list, not the objects the collection has handed out: one direct
// engine load takes it from 1 to 2.
TEST_F(AssetLibrariesTest, TheCollectionAnswersItsTypeParentAndEveryLoadedLibrary) {
  ObjectTypeEnum type{};
  ASSERT_EQ(S_OK, libraries_->get_Type(&type));
  EXPECT_EQ(0x0301C500, type);
  EXPECT_EQ(E_INVALIDARG, libraries_->get_Type(nullptr));
  CComPtr<IDispatch> parent;
  ASSERT_EQ(S_OK, libraries_->get_Parent(&parent));
  EXPECT_TRUE(Same(parent, server_));
  EXPECT_EQ(E_INVALIDARG, libraries_->get_Count(nullptr));
  // The favourites library, and one the engine loaded without the collection.
  EXPECT_EQ(1, Count());
  ASSERT_TRUE(Engine::OpenVelumLibrary(Fixture(L"direct.qrvllib")));
  EXPECT_EQ(2, Count());
}

TEST_F(AssetLibrariesTest, AddMakesANewLibraryFileOnly) {
  const std::wstring existing = Fixture(L"existing.qrvllib");
  QzTest::WriteBytes(scope_.Path(L"notes.txt"), "notes");
  struct Case {
    const char* name;
    std::wstring path;
    HRESULT expected;
  };
  const Case cases[] = {
      {"an existing library", existing, E_INVALIDARG},
      {"an existing file of another kind", scope_.Path(L"notes.txt"), E_INVALIDARG},
      {"another extension", scope_.Path(L"new.txt"), E_INVALIDARG},
      {"no extension", scope_.Path(L"new"), E_INVALIDARG},
      {"an empty path", L"", E_INVALIDARG},
      {"a missing folder", scope_.Path(L"missing/new.qrvllib"), E_FAIL},
      {"the extension in upper case", scope_.Path(L"Upper.QRVLLIB"), S_OK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const LONG before = Count();
    // A non-null start value shows that Add itself writes null on failure, and does not merely
    // leave the pointer alone.
    AssetLibrary* library = reinterpret_cast<AssetLibrary*>(0x10);
    EXPECT_EQ(c.expected, libraries_->Add(CComBSTR(c.path.c_str()), &library));
    // A refused Add must not leave a library loaded in the engine.
    EXPECT_EQ(before + (c.expected == S_OK ? 1 : 0), Count());
    if (c.expected != S_OK) {
      EXPECT_EQ(nullptr, library);
      continue;
    }
    ASSERT_NE(nullptr, library);
    // S_OK stands in one row, whose file name without its extension becomes the display name.
    EXPECT_EQ(L"Upper", Text(&AssetLibrary::get_DisplayName, library));
    EXPECT_EQ(Engine::FindCaseSensitiveLibPath(c.path), Text(&AssetLibrary::get_LibraryPath, library));
    // Add returns its object with a reference that belongs to the caller.
    library->Release();
  }
  // The null out-pointer is refused before a file is made, which the next line checks on disk.
  EXPECT_EQ(E_INVALIDARG, libraries_->Add(CComBSTR(scope_.Path(L"x.qrvllib").c_str()), nullptr));
  EXPECT_FALSE(std::filesystem::exists(QzText::ToUtf8(scope_.Path(L"x.qrvllib"))));
}

TEST_F(AssetLibrariesTest, OpenLoadsALibraryFileOnceAndGivesItsObject) {
  const std::wstring path = Fixture(L"shared.qrvllib", L"Shared Paints");
  // The JSON text breaks off after its first key, so the file exists but cannot be loaded: E_FAIL,
  // where a missing file gives E_INVALIDARG.
  QzTest::WriteBytes(scope_.Path(L"damaged.qrvllib"), "{\"format\": ");
  AssetLibrary* none = reinterpret_cast<AssetLibrary*>(0x10);
  EXPECT_EQ(E_INVALIDARG, libraries_->Open(CComBSTR(scope_.Path(L"missing.qrvllib").c_str()), &none));
  EXPECT_EQ(nullptr, none);
  EXPECT_EQ(E_FAIL, libraries_->Open(CComBSTR(scope_.Path(L"damaged.qrvllib").c_str()), &none));
  EXPECT_EQ(E_INVALIDARG, libraries_->Open(nullptr, &none));
  EXPECT_EQ(E_INVALIDARG, libraries_->Open(CComBSTR(path.c_str()), nullptr));
  // Still the favourites alone, so none of the failed calls left a library loaded.
  EXPECT_EQ(1, Count());

  CComPtr<AssetLibrary> first = Open(path);
  ASSERT_TRUE(first);
  EXPECT_EQ(L"Shared Paints", Text(&AssetLibrary::get_DisplayName, first));
  EXPECT_EQ(L"{6D1C2B3A-0000-4000-8000-00000000F1A7}", Text(&AssetLibrary::get_InternalName, first));
  VARIANT_BOOL readOnly = VARIANT_TRUE;
  ASSERT_EQ(S_OK, first->get_IsReadOnly(&readOnly));
  EXPECT_EQ(VARIANT_FALSE, readOnly);
  // The two spellings differ in their separators alone and must lead to one object, or one file
  // would be loaded twice.
  std::wstring backslashed = path;
  std::replace(backslashed.begin(), backslashed.end(), L'/', L'\\');
  CComPtr<AssetLibrary> again = Open(backslashed);
  EXPECT_EQ(first, again);
  EXPECT_EQ(2, Count());

#if !defined(_WIN32)
  // A name that differs only in letter case is another file, so another library.
  const std::wstring upper = Fixture(L"SHARED.qrvllib", L"Upper");
  // Comparing paths without regard to case here would give back the object of shared.qrvllib.
  CComPtr<AssetLibrary> other = Open(upper);
  ASSERT_TRUE(other);
  EXPECT_NE(first, other);
  EXPECT_EQ(L"Upper", Text(&AssetLibrary::get_DisplayName, other));
  EXPECT_EQ(3, Count());
#endif
}

TEST_F(AssetLibrariesTest, ItemTakesANumberOrAPathNameOrDisplayName) {
  const std::wstring path = Fixture(L"brushed.qrvllib", L"Brushed Metals");
  CComPtr<AssetLibrary> opened = Open(path);
  ASSERT_TRUE(opened);
  const std::wstring loaded = Engine::FindCaseSensitiveLibPath(path);
  // The copy in the table keeps the VT_BYREF pointer, so two has to live until the loop is done.
  VARIANT byRef;
  VariantInit(&byRef);
  CComVariant two(2);
  byRef.vt = VT_BYREF | VT_VARIANT;
  byRef.pvarVal = &two;
  struct Case {
    const char* name;
    CComVariant index;
    HRESULT expected;
  };
  std::wstring upperDisplay = L"BRUSHED metals";
  // The favourites are number 1 and brushed.qrvllib is number 2, so Count is 2 and 3 is out of
  // range. A number or text that finds nothing gives E_INVALIDARG; a Boolean, being neither, gives
  // DISP_E_TYPEMISMATCH.
  const Case cases[] = {
      {"0", CComVariant(0), E_INVALIDARG},
      {"Count + 1", CComVariant(3), E_INVALIDARG},
      {"2", CComVariant(2), S_OK},
      {"2.0 as a double", CComVariant(2.0), S_OK},
      {"a reference to 2", CComVariant(byRef), S_OK},
      {"the path", CComVariant(loaded.c_str()), S_OK},
      {"the name", CComVariant(L"brushed"), S_OK},
      {"the display name in another case", CComVariant(upperDisplay.c_str()), S_OK},
      {"an unknown name", CComVariant(L"cast"), E_INVALIDARG},
      {"a Boolean", CComVariant(true), DISP_E_TYPEMISMATCH},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AssetLibrary* library = reinterpret_cast<AssetLibrary*>(0x10);
    EXPECT_EQ(c.expected, libraries_->get_Item(c.index, &library));
    if (c.expected != S_OK) {
      EXPECT_EQ(nullptr, library);
      continue;
    }
    // Each way of asking must reach the object Open gave, not a second one for the same library.
    EXPECT_EQ(opened.p, library);
    library->Release();
  }
  EXPECT_EQ(E_INVALIDARG, libraries_->get_Item(CComVariant(1), nullptr));
}

TEST_F(AssetLibrariesTest, ForEachWalksTheLibrariesInTheEnginesOrder) {
  // The returned pointer is dropped at the end of the statement; the library stays loaded and is
  // still walked.
  Open(Fixture(L"b.qrvllib", L"Bravo"));
  ASSERT_TRUE(Engine::OpenVelumLibrary(Fixture(L"a.qrvllib", L"Alpha")));  // never cached
  CComPtr<IUnknown> unknown;
  ASSERT_EQ(S_OK, libraries_->get__NewEnum(&unknown));
  CComPtr<IEnumVARIANT> walk;
  ASSERT_EQ(S_OK, unknown->QueryInterface(IID_IEnumVARIANT, reinterpret_cast<void**>(&walk)));
  std::vector<std::wstring> names;
  for (;;) {
    // A new variant each round, as Next writes over its target without freeing it, and the
    // destructor then releases the item.
    CComVariant item;
    ULONG fetched = 0;
    if (walk->Next(1, &item, &fetched) != S_OK) break;
    ASSERT_EQ(VT_DISPATCH, item.vt);
    CComPtr<AssetLibrary> library;
    ASSERT_EQ(S_OK, item.pdispVal->QueryInterface(IID_AssetLibrary, reinterpret_cast<void**>(&library)));
    names.push_back(Text(&AssetLibrary::get_DisplayName, library));
  }
  // Bravo before Alpha is the order of loading; sorting by name would turn them round.
  EXPECT_EQ((std::vector<std::wstring>{L"Favorites", L"Bravo", L"Alpha"}), names);
  EXPECT_EQ(E_INVALIDARG, libraries_->get__NewEnum(nullptr));
}

TEST_F(AssetLibrariesTest, TheActiveLibrariesRefuseToUnloadAndAnotherGoesWithoutItsOwner) {
  CComPtr<AssetLibrary> appearances = Open(Fixture(L"appearances.qrvllib", L"Appearances"));
  CComPtr<AssetLibrary> materials = Open(Fixture(L"materials.qrvllib", L"Materials"));
  CComPtr<AssetLibrary> other = Open(Fixture(L"other.qrvllib", L"Other"));
  ASSERT_EQ(S_OK, server_->put_ActiveAppearanceLibrary(appearances));
  ASSERT_EQ(S_OK, server_->put_ActiveMaterialLibrary(materials));
  // Being active blocks the unload before anything is taken apart: the count stays 4 and the
  // parent is still answered.
  EXPECT_EQ(E_FAIL, appearances->Unload());
  EXPECT_EQ(E_FAIL, materials->Unload());
  EXPECT_EQ(4, Count());
  CComPtr<IDispatch> parent;
  EXPECT_EQ(S_OK, materials->get_Parent(&parent));
  CComPtr<AssetLibrary> active;
  ASSERT_EQ(S_OK, server_->get_ActiveMaterialLibrary(&active));
  EXPECT_EQ(materials, active);

  const std::wstring path = Text(&AssetLibrary::get_LibraryPath, other);
  const std::wstring id = Text(&AssetLibrary::get_InternalName, other);  // cached from here on
  ASSERT_EQ(S_OK, other->Unload());
  EXPECT_EQ(3, Count());
  // CComPtr wants to be empty before its address is taken as an out-parameter.
  parent.Release();
  EXPECT_EQ(E_FAIL, other->get_Parent(&parent));
  EXPECT_EQ(nullptr, parent.p);
  AssetsEnumerator* assets = reinterpret_cast<AssetsEnumerator*>(0x10);
  EXPECT_EQ(E_FAIL, other->get_AppearanceAssets(&assets));
  EXPECT_EQ(nullptr, assets);
  // Path and id are answered from the object, so they outlive the unload.
  EXPECT_EQ(path, Text(&AssetLibrary::get_LibraryPath, other));
  EXPECT_EQ(id, Text(&AssetLibrary::get_InternalName, other));
  EXPECT_FALSE(id.empty());
  EXPECT_TRUE(Text(&AssetLibrary::get_DisplayName, other).empty());  // asked of the engine
  EXPECT_EQ(E_FAIL, other->Unload());
  EXPECT_EQ(E_FAIL, server_->put_ActiveAppearanceLibrary(other));  // not loaded

  CComPtr<AssetLibrary> reopened = Open(path);
  ASSERT_TRUE(reopened);
  // A fresh object stands for the reopened file; the old one is not revived, and its Unload must
  // not touch the new one.
  EXPECT_NE(other, reopened);
  EXPECT_EQ(E_FAIL, other->Unload());  // the path is the new object's now
  EXPECT_EQ(4, Count());
}

TEST_F(AssetLibrariesTest, TheCategoryGettersHandOutOneCollectionOfEachKind) {
  CComPtr<AssetLibrary> library = Open(Fixture(L"lib.qrvllib"));
  CComPtr<AssetCategories> appearances;
  CComPtr<AssetCategories> materials;
  ASSERT_EQ(S_OK, library->get_AppearanceAssetCategories(&appearances));
  ASSERT_EQ(S_OK, library->get_MaterialAssetCategories(&materials));
  EXPECT_NE(appearances, materials);
  CComPtr<AssetCategories> again;
  ASSERT_EQ(S_OK, library->get_MaterialAssetCategories(&again));
  EXPECT_EQ(materials, again);
  EXPECT_EQ(E_INVALIDARG, library->get_MaterialAssetCategories(nullptr));
  EXPECT_EQ(E_INVALIDARG, library->get_PhysicalAssets(nullptr));
  EXPECT_EQ(E_FAIL, library->InactiveLibraryMember());
  ObjectTypeEnum type{};
  ASSERT_EQ(S_OK, library->get_Type(&type));
  EXPECT_EQ(0x0301C600, type);
}

TEST_F(AssetLibrariesTest, ALibraryHeldAfterTheCollectionDiedAnswersAsUnloaded) {
  CComPtr<AssetLibrary> library = Open(Fixture(L"kept.qrvllib"));
  // Keeps the collection alive after the fixture's own pointer is gone, so that the Application
  // and then the collection can go one at a time.
  CComPtr<AssetLibraries> collection = libraries_;
  libraries_.Release();
  server_->Release();
  // Cleared so that TearDown does not release the Application a second time.
  server_ = nullptr;
  // The collection outlived its Application.
  CComPtr<IDispatch> parent;
  EXPECT_EQ(E_FAIL, collection->get_Parent(&parent));
  EXPECT_EQ(E_FAIL, library->get_Parent(&parent));
  // Unload needs the collection, not the Application, so it still works here and fails once the
  // collection is released below.
  EXPECT_EQ(S_OK, library->Unload());
  EXPECT_EQ(1, Count(collection));  // the favourites
  ATL::CComPtr<AssetLibrary> later;
  // Goes to the collection directly because the fixture's Open uses libraries_, which is null by
  // now.
  ASSERT_EQ(S_OK, collection->Open(CComBSTR(scope_.Path(L"kept.qrvllib").c_str()), &later));
  library = later;
  collection.Release();
  // And the library its collection.
  EXPECT_EQ(E_FAIL, library->get_Parent(&parent));
  EXPECT_EQ(E_FAIL, library->Unload());
  // The path is kept in the object, and the display name still comes from the engine, where the
  // library stayed loaded because its Unload failed.
  EXPECT_FALSE(Text(&AssetLibrary::get_LibraryPath, library).empty());
  EXPECT_EQ(L"Fixture", Text(&AssetLibrary::get_DisplayName, library));
}

TEST_F(AssetLibrariesTest, OnlyThisLibrarysOwnObjectsCanBecomeActive) {
  // The fake answers the interface query for AssetLibrary, so the refusal has to rest on the
  // object not being one of this program's own libraries.
  QzTest::FakeDispatch foreign;
  foreign.Answer(IID_AssetLibrary);
  EXPECT_EQ(E_FAIL, server_->put_ActiveMaterialLibrary(reinterpret_cast<AssetLibrary*>(&foreign)));
  EXPECT_EQ(E_FAIL, server_->put_ActiveAppearanceLibrary(nullptr));
  AssetLibrary* active = reinterpret_cast<AssetLibrary*>(0x10);
  EXPECT_EQ(E_FAIL, server_->get_ActiveAppearanceLibrary(&active));  // none set in this engine
  EXPECT_EQ(nullptr, active);
  EXPECT_EQ(E_INVALIDARG, server_->get_ActiveAppearanceLibrary(nullptr));
  // One reference as at the start: any that the refused call took was given back.
  EXPECT_EQ(1u, foreign.Refs());
}

TEST_F(AssetLibrariesTest, TheFavouritesLibraryIsMadeOnceAndOpenedInALaterProcess) {
  const std::wstring favorites = scope_.Path(L"Favorites.qrvllib");
  EXPECT_TRUE(std::filesystem::exists(QzText::ToUtf8(favorites)));
  CComPtr<AssetLibraries> again;
  ASSERT_EQ(S_OK, server_->get_AssetLibraries(&again));
  EXPECT_EQ(libraries_, again);
  const auto log = QzControl::LogEntries("assets");
  // Asked for twice, by SetUp and just above, yet created once.
  EXPECT_EQ(1, std::count(log.begin(), log.end(), "create " + QzText::ToUtf8(favorites)));

  // After Restart the engine has to load the file again. The collection is the same object, still
  // held by libraries_, and the next request through the server brings the library back: the
  // emptied log then shows one load and no create.
  scope_.Restart();
  QzControl::ClearLog("assets");
  again.Release();
  ASSERT_EQ(S_OK, server_->get_AssetLibraries(&again));
  EXPECT_EQ((std::vector<std::string>{"load " + QzText::ToUtf8(favorites)}), QzControl::LogEntries("assets"));
  CQzAssetLibrary* library = nullptr;
  ASSERT_EQ(S_OK, Collection().GetFavoritesLibrary(&library));
  EXPECT_EQ(Engine::FindCaseSensitiveLibPath(favorites), library->Path());
}

}  // namespace

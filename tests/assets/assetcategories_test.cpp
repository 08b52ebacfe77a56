// A library's asset categories: the listing, Add and AddAsset, a category's lifetime in its
// collection's cache, Delete and rename, and an asset's Category.
#include <functional>
#include <string>
#include <vector>

#include "assets_fixture.h"
#include "qzasset.h"
#include "qzassetcategories.h"
#include "qzassets.h"
#include "qztest_byname.h"
#include "qztest_fakes.h"
#include "xliveobjects.h"

namespace {

using ATL::CComBSTR;
using ATL::CComPtr;
using ATL::CComVariant;
using Engine = FBxVelumAPIUtils;
using QzTest::ByName;
using QzTest::FileBytes;
using QzTest::LibraryBuilder;

// Fixture over a freshly written example library, with its material and appearance categories at
// hand. Among the materials, oak is in Wood, iron and steel are in Metal/Steel, and glass has no
// category. Paths come in two forms: the engine separates levels with a slash, as in Metal/Steel,
// while a category's Name shows Metal: Steel.
class AssetCategoriesTest : public QzTest::AssetLibrariesFixture {
 protected:
  void SetUp() override {
    AssetLibrariesFixture::SetUp();
    path_ = scope_.Path(L"example.qrvllib");
    ASSERT_TRUE(LibraryBuilder(L"Example").CategoryExample().WriteTo(path_));
    library_ = Open(path_);
    ASSERT_TRUE(library_);
    ASSERT_EQ(S_OK, library_->get_MaterialAssetCategories(&materials_));
    ASSERT_EQ(S_OK, library_->get_AppearanceAssetCategories(&appearances_));
  }
  // The API references go before the base fixture is torn down; left to their destructors they
  // would outlive it.
  void TearDown() override {
    materials_.Release();
    appearances_.Release();
    library_.Release();
    AssetLibrariesFixture::TearDown();
  }

  CComPtr<Asset> Material(const wchar_t* id, AssetLibrary* library = nullptr) { return Item(library, id, false); }
  CComPtr<Asset> Appearance(const wchar_t* id, AssetLibrary* library = nullptr) { return Item(library, id, true); }
  // Looks an asset up by id in the given library, or in the fixture's own when library is null.
  // The flag chooses between the appearance and the material list.
  CComPtr<Asset> Item(AssetLibrary* library, const wchar_t* id, bool appearance) {
    CComPtr<AssetsEnumerator> list;
    library = library ? library : library_.p;
    EXPECT_EQ(S_OK, appearance ? library->get_AppearanceAssets(&list) : library->get_MaterialAssets(&list));
    CComPtr<Asset> asset;
    EXPECT_EQ(S_OK, list->get_Item(CComVariant(id), &asset));
    return asset;
  }
  static std::wstring Name(AssetCategory* category) {
    CComBSTR name;
    EXPECT_EQ(S_OK, category->get_Name(&name));
    // An empty name may arrive as a null BSTR, so both forms become an empty string.
    return name ? std::wstring(name, name.Length()) : std::wstring();
  }
  static std::vector<std::wstring> Names(AssetCategories* categories) {
    std::vector<std::wstring> names;
    LONG count = 0;
    EXPECT_EQ(S_OK, categories->get_Count(&count));
    // The collections count from 1. An item that fails is reported and left out, so the comparison
    // of the lists fails as well.
    for (LONG i = 1; i <= count; ++i) {
      CComPtr<AssetCategory> category;
      EXPECT_EQ(S_OK, categories->get_Item(CComVariant(i), &category));
      if (category) names.push_back(Name(category));
    }
    return names;
  }
  // The path is expected in the engine's slash form, in any case. A failed lookup is reported and
  // yields a null pointer.
  CComPtr<AssetCategory> Category(AssetCategories* categories, const wchar_t* path) {
    CComPtr<AssetCategory> category;
    EXPECT_EQ(S_OK, categories->get_Item(CComVariant(path), &category));
    return category;
  }
  // Asks the engine instead of the API objects, which makes it an independent check of what an API
  // call changed. An asset in no category gives an empty path.
  std::wstring EngineCategory(const wchar_t* id) const {
    std::wstring path;
    EXPECT_TRUE(Engine::GetAssetCategory(path_, id, path));
    return path;
  }
  static std::vector<std::wstring> Ids(AssetsEnumerator* list) {
    std::vector<std::wstring> ids;
    LONG count = 0;
    EXPECT_EQ(S_OK, list->get_Count(&count));
    for (LONG i = 1; i <= count; ++i) {
      CComPtr<Asset> asset;
      CComBSTR id;
      EXPECT_EQ(S_OK, list->get_Item(CComVariant(i), &asset));
      // An asset's get_Name answers the id it is looked up by, not a display name.
      if (asset && SUCCEEDED(asset->get_Name(&id))) ids.emplace_back(id, id.Length());
    }
    return ids;
  }

  // Used both to open the library and to compare the file's bytes before and after a refused call.
  std::wstring path_;
  CComPtr<AssetLibrary> library_;
  CComPtr<AssetCategories> materials_;
  CComPtr<AssetCategories> appearances_;
};

TEST_F(AssetCategoriesTest, TheDistinctPathsInOrdinalOrderFoundByEngineFormInAnyCase) {
  // Iron and steel share a path, yet it is listed once.
  EXPECT_EQ((std::vector<std::wstring>{L"Metal: Steel", L"Wood"}), Names(materials_));
  EXPECT_EQ((std::vector<std::wstring>{L"Paint"}), Names(appearances_));
  ObjectTypeEnum type{};
  ASSERT_EQ(S_OK, materials_->get_Type(&type));
  EXPECT_EQ(0x0301CB00, type);

  CComPtr<AssetCategory> steel = Category(materials_, L"metal/STEEL");
  ASSERT_TRUE(steel);
  EXPECT_EQ(L"Metal: Steel", Name(steel));
  ASSERT_EQ(S_OK, steel->get_Type(&type));
  EXPECT_EQ(0x0301CC00, type);
  CComPtr<AssetsEnumerator> assets;
  ASSERT_EQ(S_OK, steel->get_CategoryAssets(&assets));
  EXPECT_EQ((std::vector<std::wstring>{L"iron", L"steel"}), Ids(assets));
  CComPtr<AssetLibrary> parent;
  ASSERT_EQ(S_OK, steel->get_Parent(&parent));
  EXPECT_TRUE(Same(parent, library_));

  // The displayed form is no key, although it is what Name returns. With two categories, 0 and 3
  // lie just outside the valid positions, and an empty path finds nothing.
  for (const CComVariant& index : {CComVariant(L"Metal: Steel"), CComVariant(0), CComVariant(3), CComVariant(L"")}) {
    CComPtr<AssetCategory> none;
    EXPECT_EQ(E_INVALIDARG, materials_->get_Item(index, &none));
    EXPECT_EQ(nullptr, none);
  }
  // For Each: the same objects the cache holds while a client holds them.
  CComPtr<IUnknown> enumerator;
  ASSERT_EQ(S_OK, materials_->get__NewEnum(&enumerator));
  CComPtr<IEnumVARIANT> walk;
  ASSERT_EQ(S_OK, enumerator->QueryInterface(IID_IEnumVARIANT, reinterpret_cast<void**>(&walk)));
  CComVariant first;
  ASSERT_EQ(S_OK, walk->Next(1, &first, nullptr));
  // Metal: Steel comes first in the order, so the walk has to return the very object that is held
  // in steel.
  EXPECT_TRUE(Same(first.pdispVal, steel));
}

TEST_F(AssetCategoriesTest, AddMovesItsFirstAssetIntoTheNewPath) {
  CComPtr<AssetCategory> stone;
  // The name is given in the displayed form and stored in the engine's form; glass had no category
  // before.
  ASSERT_EQ(S_OK, materials_->Add(CComBSTR(L"Stone: Granite"), Material(L"glass"), &stone));
  EXPECT_EQ(L"Stone: Granite", Name(stone));
  EXPECT_EQ(L"Stone/Granite", EngineCategory(L"glass"));
  EXPECT_TRUE(Same(stone, Category(materials_, L"Stone/Granite")));
  // An asset already in a category moves.
  CComPtr<AssetCategory> fir;
  ASSERT_EQ(S_OK, materials_->Add(CComBSTR(L"Fir"), Material(L"oak"), &fir));
  EXPECT_EQ(L"Fir", EngineCategory(L"oak"));
  // Wood is gone because oak was its only asset: a path is listed only while some asset has it.
  EXPECT_EQ((std::vector<std::wstring>{L"Fir", L"Metal: Steel", L"Stone: Granite"}), Names(materials_));

  // Taken after the two successful calls, so any difference later on comes from a refused one.
  const std::string bytes = FileBytes(path_);
  struct Case {
    const wchar_t* name;
    bool withAsset;
    HRESULT expected;
  };
  const Case cases[] = {
      {L"FIR", true, E_INVALIDARG},          // an existing path in other case
      {L"metal: steel", true, E_INVALIDARG},  // in ": " form
      {L"", true, E_INVALIDARG},
      {L"New", false, E_INVALIDARG},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(QzText::ToUtf8(c.name));
    CComPtr<AssetCategory> none;
    // The temporary asset lives until the end of the whole expression, so its raw pointer stays
    // valid during the call.
    EXPECT_EQ(c.expected, materials_->Add(CComBSTR(c.name), c.withAsset ? Material(L"iron").p : nullptr, &none));
    EXPECT_EQ(nullptr, none);
  }
  // A first asset the category refuses (an appearance among the materials): E_FAIL, and the new
  // category leaves the cache with the release.
  CComPtr<AssetCategory> refused;
  EXPECT_EQ(E_FAIL, materials_->Add(CComBSTR(L"Lacquer"), Appearance(L"blue"), &refused));
  EXPECT_EQ(nullptr, refused);
  EXPECT_EQ(bytes, FileBytes(path_));
  // Still the three paths from above, so the refused Lacquer left no trace in the listing.
  EXPECT_EQ(3u, Names(materials_).size());
}

TEST_F(AssetCategoriesTest, AddAssetRefusesWhatItCannotMoveAndLeavesTheFileAlone) {
  const std::wstring otherPath = scope_.Path(L"other.qrvllib");
  // Both extra libraries get the same contents as the fixture's, so glass exists in each of them
  // and only the owning library or its read-only state can cause the refusal.
  ASSERT_TRUE(LibraryBuilder(L"Other").CategoryExample().WriteTo(otherPath));
  CComPtr<AssetLibrary> other = Open(otherPath);
  const std::wstring lockedPath = scope_.Path(L"locked.qrvllib");
  ASSERT_TRUE(LibraryBuilder(L"Locked").ReadOnly().CategoryExample().WriteTo(lockedPath));
  CComPtr<AssetLibrary> locked = Open(lockedPath);
  CComPtr<AssetCategories> lockedMaterials;
  ASSERT_EQ(S_OK, locked->get_MaterialAssetCategories(&lockedMaterials));
  // A dispatch object that is no asset at all. The casts below merely satisfy the parameter type,
  // so AddAsset has to recognise the object before using it as one.
  QzTest::FakeDispatch foreign;

  CComPtr<AssetCategory> paint = Category(appearances_, L"Paint");
  CComPtr<AssetCategory> wood = Category(materials_, L"Wood");
  // The rows own references to their objects, which keeps them alive while the loop runs and
  // accounts for the table's share in the count checked below.
  struct Case {
    const char* what;
    CComPtr<AssetCategory> category;
    CComPtr<Asset> asset;
    HRESULT expected;
  };
  // A missing asset or one already in the category is an invalid argument; a wrong kind, a wrong
  // library or a read-only library is a failure.
  const Case cases[] = {
      {"a material into an appearance category", paint, Material(L"glass"), E_FAIL},
      {"an asset of another library", wood, Material(L"glass", other), E_FAIL},
      {"an asset already there", wood, Material(L"oak"), E_INVALIDARG},
      {"a read-only library", Category(lockedMaterials, L"Wood"), Material(L"glass", locked), E_FAIL},
      {"a client's own object", wood, reinterpret_cast<Asset*>(static_cast<IDispatch*>(&foreign)), E_FAIL},
      {"no asset", wood, nullptr, E_INVALIDARG},
  };
  // All three files are compared after every row, since a wrong move could write to the asset's
  // library as well as to the category's.
  const std::string bytes = FileBytes(path_);
  const std::string lockedBytes = FileBytes(lockedPath);
  const std::string otherBytes = FileBytes(otherPath);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.expected, c.category->AddAsset(c.asset));
    EXPECT_EQ(bytes, FileBytes(path_));
    EXPECT_EQ(lockedBytes, FileBytes(lockedPath));
    EXPECT_EQ(otherBytes, FileBytes(otherPath));
  }
  EXPECT_EQ(2u, foreign.Refs());  // the test's own and the table's: the category kept none
  // One asset without a category and one from Metal/Steel: AddAsset files the first and moves the
  // second.
  ASSERT_EQ(S_OK, wood->AddAsset(Material(L"glass")));
  EXPECT_EQ(L"Wood", EngineCategory(L"glass"));
  ASSERT_EQ(S_OK, wood->AddAsset(Material(L"iron")));
  EXPECT_EQ(L"Wood", EngineCategory(L"iron"));
}

TEST_F(AssetCategoriesTest, ACategoryIsCachedOnlyWhileAClientHoldsIt) {
  CComPtr<AssetCategory> held = Category(materials_, L"Wood");
  EXPECT_TRUE(Same(held, Category(materials_, L"wood")));
  // Counted with Wood already held, so the category fetched in the block accounts for exactly one
  // more object, and leaving the block takes it away again.
  const size_t before = QzLiveObjects<CQzAssetCategory>::All().size();
  {
    CComPtr<AssetCategory> passing = Category(materials_, L"Metal/Steel");
    EXPECT_EQ(before + 1, QzLiveObjects<CQzAssetCategory>::All().size());
  }
  EXPECT_EQ(before, QzLiveObjects<CQzAssetCategory>::All().size());
  // A held category keeps its collection, and stays its cached object.
  materials_.Release();
  CComPtr<AssetCategories> again;
  // A fresh request for the collection must lead to the same category object, although the fixture
  // dropped its own reference to the collection.
  ASSERT_EQ(S_OK, library_->get_MaterialAssetCategories(&again));
  EXPECT_TRUE(Same(held, Category(again, L"Wood")));
}

TEST_F(AssetCategoriesTest, DeleteRemovesTheAssetsUnlessOneIsShared) {
  CComPtr<AssetCategory> steel = Category(materials_, L"Metal/Steel");
  // One of its assets connected by another asset of the library: shared, nothing goes.
  {
    // Links oak, which is in Wood, to iron, which is in Metal/Steel. The reference comes from
    // outside the category to be deleted, and that makes iron shared.
    FBxVelumAssetPtr oak = Engine::GetAssetInstanceInLib(path_, L"oak");
    FBxVelumAssetPtr iron = Engine::GetAssetInstanceInLib(path_, L"iron");
    quorvel::platform::assets::AssetProperty link;
    link.name = L"link";
    link.valueType = quorvel::platform::assets::kReferenceValue;
    link.connected = {iron.Shared()};
    oak->properties.push_back(link);
    ASSERT_TRUE(Engine::CommitChangeToLibrary(path_, oak));
  }
  // Read after the link was committed, so the comparison covers the effect of Delete alone.
  const std::string bytes = FileBytes(path_);
  EXPECT_EQ(E_FAIL, steel->Delete());
  EXPECT_EQ(bytes, FileBytes(path_));
  // Steel is not linked to anything, yet it stays too: one shared asset blocks the whole deletion.
  EXPECT_EQ(L"Metal/Steel", EngineCategory(L"steel"));

  CComPtr<AssetCategory> wood = Category(materials_, L"Wood");
  // The shared-asset property set on the category's asset.
  {
    FBxVelumAssetPtr oak = Engine::GetAssetInstanceInLib(path_, L"oak");
    quorvel::platform::assets::AssetProperty shared;
    shared.name = Engine::PropertyNameForSharedAsset();
    shared.valueType = quorvel::platform::assets::kIntegerValue;
    // A value of 1 marks the asset as shared with no link needed; writing 0 further down takes the
    // mark back.
    shared.values = {int32_t{1}};
    oak->properties.push_back(shared);
    ASSERT_TRUE(Engine::CommitChangeToLibrary(path_, oak));
  }
  EXPECT_EQ(E_FAIL, wood->Delete());
  EXPECT_TRUE(Engine::GetAssetInstanceInLib(path_, L"oak").IsNotNull());
  {
    // Clears the mark and the link in one commit, which frees iron so that its category can be
    // deleted.
    FBxVelumAssetPtr oak = Engine::GetAssetInstanceInLib(path_, L"oak");
    ASSERT_TRUE(Engine::SetIntegerValue(oak, Engine::PropertyNameForSharedAsset(), {0}, true));
    std::erase_if(oak->properties, [](const auto& p) { return p.name == L"link"; });  // iron not connected
    ASSERT_TRUE(Engine::CommitChangeToLibrary(path_, oak));
  }

  ASSERT_EQ(S_OK, steel->Delete());
  // The library is opened anew after the restart, before the engine is asked which assets are
  // left.
  scope_.Restart();
  ASSERT_TRUE(Engine::OpenVelumLibrary(path_));
  EXPECT_TRUE(Engine::GetAssetInstanceInLib(path_, L"iron").IsNull());
  EXPECT_TRUE(Engine::GetAssetInstanceInLib(path_, L"steel").IsNull());
  // Oak belongs to Wood and no longer points at iron, so deleting Metal/Steel must not touch it.
  EXPECT_TRUE(Engine::GetAssetInstanceInLib(path_, L"oak").IsNotNull());
  // Detached for good: the name answers, nothing else.
  EXPECT_EQ(L"Metal: Steel", Name(steel));
  CComPtr<AssetsEnumerator> assets;
  // From here on even a second Delete fails, so a stale object cannot act on a category created
  // later under the same path.
  EXPECT_EQ(E_FAIL, steel->get_CategoryAssets(&assets));
  EXPECT_EQ(E_FAIL, steel->Delete());
  CComPtr<AssetLibrary> parent;
  EXPECT_EQ(E_FAIL, steel->get_Parent(&parent));
  ObjectTypeEnum type{};
  EXPECT_EQ(S_OK, steel->get_Type(&type));
}

TEST_F(AssetCategoriesTest, ARenameMovesEveryAssetAndTheCacheEntry) {
  CComPtr<AssetCategory> steel = Category(materials_, L"Metal/Steel");
  // A rename may change the depth: two levels become three, and each ": " turns into a slash in
  // the engine.
  ASSERT_EQ(S_OK, steel->put_Name(CComBSTR(L"Metal: Alloy: Steel")));
  EXPECT_EQ(L"Metal/Alloy/Steel", EngineCategory(L"iron"));
  EXPECT_EQ(L"Metal/Alloy/Steel", EngineCategory(L"steel"));
  EXPECT_EQ(L"Metal: Alloy: Steel", Name(steel));
  // The lookup under the new path returns the same object, so the cache entry moved along and no
  // second object was made.
  EXPECT_TRUE(Same(steel, Category(materials_, L"Metal/Alloy/Steel")));
  CComPtr<AssetsEnumerator> assets;
  ASSERT_EQ(S_OK, steel->get_CategoryAssets(&assets));
  EXPECT_EQ(2u, Ids(assets).size());

  // Renamed to nothing: the assets leave every category and the object detaches, so that its
  // Delete can never take every material of the library with it.
  ASSERT_EQ(S_OK, steel->put_Name(CComBSTR(L"")));
  EXPECT_EQ(L"", EngineCategory(L"iron"));
  EXPECT_EQ(L"", EngineCategory(L"steel"));
  EXPECT_EQ((std::vector<std::wstring>{L"Wood"}), Names(materials_));
  const std::string bytes = FileBytes(path_);
  EXPECT_EQ(E_FAIL, steel->Delete());
  // Emptied first because the address operator of CComPtr expects a pointer that holds nothing.
  assets.Release();
  EXPECT_EQ(E_FAIL, steel->get_CategoryAssets(&assets));
  EXPECT_EQ(bytes, FileBytes(path_));
  // Glass never had a category, so it is what a deletion by empty path would have taken along.
  EXPECT_TRUE(Engine::GetAssetInstanceInLib(path_, L"glass").IsNotNull());
  // The library-level steps refuse no path as well.
  CQzAssets* owner = QzLiveObjects<CQzAssetLibrary>::FromUnknown(library_)->GetAssets();
  // Called on the owner directly, below the category objects, so the refusal does not depend on
  // the object having detached.
  EXPECT_EQ(E_INVALIDARG, owner->DeleteCategoryAssets(false, L""));
  EXPECT_EQ(E_INVALIDARG, owner->RenameCategory(false, L"", L"Any"));
  EXPECT_EQ(bytes, FileBytes(path_));
}

// Tries rename, delete, add and the asset's own Category setter, because each is a separate way to
// reach the file.
TEST_F(AssetCategoriesTest, AReadOnlyLibrarysCategoriesRefuseEveryChange) {
  const std::wstring lockedPath = scope_.Path(L"locked.qrvllib");
  ASSERT_TRUE(LibraryBuilder(L"Locked").ReadOnly().CategoryExample().WriteTo(lockedPath));
  CComPtr<AssetLibrary> locked = Open(lockedPath);
  CComPtr<AssetCategories> categories;
  ASSERT_EQ(S_OK, locked->get_MaterialAssetCategories(&categories));
  CComPtr<AssetCategory> wood = Category(categories, L"Wood");
  const std::string bytes = FileBytes(lockedPath);
  EXPECT_EQ(E_FAIL, wood->put_Name(CComBSTR(L"Fir")));
  EXPECT_EQ(E_FAIL, wood->Delete());
  CComPtr<AssetCategory> none;
  EXPECT_EQ(E_FAIL, categories->Add(CComBSTR(L"New"), Material(L"glass", locked), &none));
  EXPECT_EQ(E_FAIL, Material(L"glass", locked)->put_Category(wood));
  EXPECT_EQ(bytes, FileBytes(lockedPath));
  // The refused rename must not leave the new name in the object either, or it would disagree with
  // the file.
  EXPECT_EQ(L"Wood", Name(wood));
}

TEST_F(AssetCategoriesTest, AnAssetsCategory) {
  CComPtr<Asset> oak = Material(L"oak");
  CComPtr<AssetCategory> wood;
  ASSERT_EQ(S_OK, oak->get_Category(&wood));
  // The asset hands out the cached object that the collection returns too, not a copy of its own.
  EXPECT_TRUE(Same(wood, Category(materials_, L"Wood")));
  CComPtr<AssetCategory> none;
  EXPECT_EQ(E_FAIL, Material(L"glass")->get_Category(&none));  // in no category
  EXPECT_EQ(nullptr, none);

  // A sub-asset has none of its own.
  CComPtr<MaterialAsset> material;
  // The sub-asset is reached through the material interface of oak and belongs to oak, so it has
  // no place in the library's categories.
  ASSERT_EQ(S_OK, oak->QueryInterface(IID_MaterialAsset, reinterpret_cast<void**>(&material)));
  CComPtr<Asset> sub;
  ASSERT_EQ(S_OK, material->get_AppearanceAsset(&sub));
  EXPECT_EQ(E_NOTIMPL, sub->get_Category(&none));
  EXPECT_EQ(E_NOTIMPL, sub->put_Category(wood));

  QzTest::FakeDispatch foreign;
  CComPtr<AssetCategory> paint = Category(appearances_, L"Paint");
  // The codes differ from those of AddAsset: here the wrong kind of category is an invalid
  // argument and a null one is a failure, while AddAsset answers the other way round.
  EXPECT_EQ(E_INVALIDARG, oak->put_Category(paint));
  EXPECT_EQ(E_FAIL, oak->put_Category(reinterpret_cast<AssetCategory*>(static_cast<IDispatch*>(&foreign))));
  EXPECT_EQ(E_FAIL, oak->put_Category(nullptr));
  EXPECT_EQ(L"Wood", EngineCategory(L"oak"));

  CComPtr<AssetCategory> steel = Category(materials_, L"Metal/Steel");
  // Covers both starting points, glass without a category and oak leaving Wood.
  ASSERT_EQ(S_OK, Material(L"glass")->put_Category(steel));
  EXPECT_EQ(L"Metal/Steel", EngineCategory(L"glass"));
  ASSERT_EQ(S_OK, oak->put_Category(steel));
  EXPECT_EQ(L"Metal/Steel", EngineCategory(L"oak"));

  // Another library's category lends its name; the asset's own library changes.
  const std::wstring otherPath = scope_.Path(L"other.qrvllib");
  LibraryBuilder other(L"Other");
  // Conifer does not exist in the fixture's library, so the assignment below also shows that the
  // path need not be there beforehand.
  other.Asset(L"pine", L"material", L"Pine", {L"Conifer"});
  ASSERT_TRUE(other.WriteTo(otherPath));
  CComPtr<AssetLibrary> otherLibrary = Open(otherPath);
  CComPtr<AssetCategories> otherMaterials;
  ASSERT_EQ(S_OK, otherLibrary->get_MaterialAssetCategories(&otherMaterials));
  const std::string otherBytes = FileBytes(otherPath);
  ASSERT_EQ(S_OK, oak->put_Category(Category(otherMaterials, L"Conifer")));
  EXPECT_EQ(L"Conifer", EngineCategory(L"oak"));
  // The library that lent the name stays untouched, byte for byte.
  EXPECT_EQ(otherBytes, FileBytes(otherPath));
}

TEST_F(AssetCategoriesTest, AFailedEngineReadOfTheCategoryIsAFailure) {
  // Both objects are fetched before a fault is set, so that the fault strikes the call under test
  // and not the preparation.
  CComPtr<Asset> oak = Material(L"oak");
  CComPtr<AssetCategory> steel = Category(materials_, L"Metal/Steel");
  const std::string bytes = FileBytes(path_);
  struct Case {
    const char* what;
    std::function<HRESULT()> call;
  };
  const Case cases[] = {
      {"Category get", [&] { CComPtr<AssetCategory> got; return oak->get_Category(&got); }},
      {"Category put", [&] { return oak->put_Category(steel); }},
      {"CategoryName", [&] { CComBSTR name; return oak->get_CategoryName(&name); }},
  };
  for (const Case& c : cases) {
    // The engine function answers true on success, so the injected failure is a 0 and not an error
    // HRESULT.
    QzControl::FailNext("FBxVelumAPIUtils.GetAssetCategory", 1, 0);
    EXPECT_EQ(E_FAIL, c.call()) << c.what;
    // Cleared at once, so that an unused fault cannot reach the next case or the engine read at
    // the end.
    QzControl::ResetFaults();
    EXPECT_EQ(bytes, FileBytes(path_)) << c.what;
  }
  // The setter had to read the present category first; when that read failed it stopped, and oak
  // is still in Wood.
  EXPECT_EQ(L"Wood", EngineCategory(L"oak"));
}

TEST_F(AssetCategoriesTest, CollectionsHeldAfterTheirLibraryWentAnswerEFail) {
  CComPtr<AssetCategory> wood = Category(materials_, L"Wood");
  // A second reference keeps the collection alive after the fixture's own members are released.
  CComPtr<AssetCategories> kept = materials_;
  ASSERT_EQ(S_OK, library_->Unload());
  library_.Release();
  materials_.Release();
  appearances_.Release();
  LONG count = -1;
  EXPECT_EQ(E_FAIL, kept->get_Count(&count));
  CComPtr<AssetCategory> none;
  EXPECT_EQ(E_FAIL, kept->get_Item(CComVariant(1), &none));
  CComPtr<IUnknown> enumerator;
  EXPECT_EQ(E_FAIL, kept->get__NewEnum(&enumerator));
  QzTest::FakeDispatch foreign;
  // With the library gone no real asset can be fetched, so a fake fills the argument.
  EXPECT_EQ(E_FAIL, kept->Add(CComBSTR(L"New"), reinterpret_cast<Asset*>(static_cast<IDispatch*>(&foreign)), &none));
  // The name still answers because it needs no library, whereas the calls below do.
  EXPECT_EQ(L"Wood", Name(wood));
  CComPtr<AssetsEnumerator> assets;
  EXPECT_EQ(E_FAIL, wood->get_CategoryAssets(&assets));
  EXPECT_EQ(E_FAIL, wood->put_Name(CComBSTR(L"Fir")));
  CComPtr<IDispatch> application;
  EXPECT_EQ(E_FAIL, wood->get_Application(&application));
}

// Takes the route of a late-bound client: members are called by name through IDispatch, and
// objects come back inside variants.
TEST_F(AssetCategoriesTest, AScriptWalksAddsRenamesAndDeletesCategoriesByName) {
  CComPtr<IDispatch> library(library_);
  CComVariant categories;
  ASSERT_EQ(S_OK, ByName(library, L"MaterialAssetCategories", DISPATCH_PROPERTYGET, {}, &categories));
  CComVariant enumerator;
  // The enumerator is asked for by its reserved id, and with both flags, as script engines do for
  // a For Each loop.
  ASSERT_EQ(S_OK, QzTest::ById(categories.pdispVal, DISPID_NEWENUM, DISPATCH_PROPERTYGET | DISPATCH_METHOD, {},
                               &enumerator));
  CComPtr<IEnumVARIANT> walk;
  ASSERT_EQ(S_OK, enumerator.punkVal->QueryInterface(IID_IEnumVARIANT, reinterpret_cast<void**>(&walk)));
  std::wstring names;
  CComVariant item;
  // Next returns something other than S_OK at the end of the walk. The item is cleared in each
  // round because Next writes over the variant without freeing what it held.
  while (walk->Next(1, &item, nullptr) == S_OK) {
    CComVariant name;
    ASSERT_EQ(S_OK, ByName(item.pdispVal, L"Name", DISPATCH_PROPERTYGET, {}, &name));
    names += L"|" + std::wstring(name.bstrVal);
    item.Clear();
  }
  EXPECT_EQ(L"|Metal: Steel|Wood", names);
  CComPtr<IDispatch> glass(Material(L"glass"));
  CComVariant added;
  ASSERT_EQ(S_OK, ByName(categories.pdispVal, L"Add", DISPATCH_METHOD, {CComVariant(L"Stone"), CComVariant(glass)},
                         &added));
  // Renames the object that Add returned; glass follows to the new path although it is not
  // mentioned in the call.
  ASSERT_EQ(S_OK, ByName(added.pdispVal, L"Name", DISPATCH_PROPERTYPUT, {CComVariant(L"Rock: Granite")}));
  EXPECT_EQ(L"Rock/Granite", EngineCategory(L"glass"));
  CComVariant category;
  ASSERT_EQ(S_OK, ByName(glass, L"Category", DISPATCH_PROPERTYGET, {}, &category));
  EXPECT_TRUE(Same(category.pdispVal, added.pdispVal));
  ASSERT_EQ(S_OK, ByName(added.pdispVal, L"Delete", DISPATCH_METHOD, {}));
  // Deleting a category removes its assets from the library rather than just taking them out of
  // the category.
  EXPECT_TRUE(Engine::GetAssetInstanceInLib(path_, L"glass").IsNull());
  CComVariant count;
  ASSERT_EQ(S_OK, ByName(categories.pdispVal, L"Count", DISPATCH_PROPERTYGET, {}, &count));
  // Metal: Steel and Wood remain; the added path vanished together with glass, its only asset.
  EXPECT_EQ(2, count.lVal);
}

}  // namespace

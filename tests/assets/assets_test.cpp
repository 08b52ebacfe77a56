// The assets of a library: its typed lists, the enumerator they come in, the asset objects and
// their identity, and the identity layer under them.
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "assets_fixture.h"
#include "qzasset.h"
#include "qzassetidentity.h"
#include "qzassets.h"
#include "qztest_byname.h"
#include "qztest_fakes.h"
#include "qztest_xml.h"
#include "xliveobjects.h"

namespace {

using ATL::CComBSTR;
using ATL::CComPtr;
using ATL::CComVariant;
using Engine = FBxVelumAPIUtils;
using QzTest::ByName;
using QzTest::LibraryBuilder;
namespace A = quorvel::platform::assets;

// Makes a property with exactly one value. Properties that hold connected assets instead have
// their values cleared afterwards, as PropertyInformation does.
A::AssetProperty Valued(const wchar_t* name, int32_t type, A::AssetValue value) {
  A::AssetProperty p;
  p.name = name;
  p.valueType = type;
  p.values = {std::move(value)};
  return p;
}

A::AssetProperty FloatProperty(const wchar_t* name, double value) { return Valued(name, A::kFloatValue, value); }

// Tests here work at two levels: through the client interfaces, by the getters wrapped in List,
// Item and Text, and directly on the engine by path_ or on a CQzAssets by identity. Changing the
// engine behind an object's back is how they show what the object keeps and what it asks anew.
class AssetsTest : public QzTest::AssetLibrariesFixture {
 protected:
  // Materials "m3", "m1" (under two categories), "m2"; appearances "a2", "a1"; the template material
  // (with its appearance and physical sub-assets) and one physical asset.
  CComPtr<AssetLibrary> OpenPaints(bool readOnly = false) {
    LibraryBuilder builder(L"Paints");
    builder.ReadOnly(readOnly);
    // m3 comes before m1 and a2 before a1: a list in the order of adding would differ from one
    // sorted by id.
    builder.Asset(L"m3", L"material", L"Copper", {L"Metal/Red"});
    builder.Asset(L"m1", L"material", L"Steel", {L"Metal/Grey", L"Metal/Steel"});
    builder.Asset(L"m2", L"material", L"Oak", {L"Wood"});
    // Asset returns the instance just added, so the property goes straight into it.
    builder.Asset(L"a2", L"appearance", L"Red Paint", {L"Paint"}).properties.push_back(FloatProperty(L"gloss", 0.5));
    builder.Asset(L"a1", L"appearance", L"Blue Paint", {L"Paint/Blue"});
    builder.Asset(L"p1", L"physical", L"Granite", {L"Stone"});
    // Kept in template_ because the tests look up its id and its sub-assets afterwards.
    template_ = Engine::GetTemplatePhysicalMaterial();
    builder.Add(template_);
    path_ = scope_.Path(L"paints.qrvllib");
    EXPECT_TRUE(builder.WriteTo(path_));
    return Open(path_);
  }

  // Takes the getter as a member pointer, so one helper serves the material, appearance and
  // physical lists. A failed get is reported and gives a null list.
  static CComPtr<AssetsEnumerator> List(AssetLibrary* library, HRESULT (STDMETHODCALLTYPE AssetLibrary::*get)(AssetsEnumerator**)) {
    CComPtr<AssetsEnumerator> list;
    EXPECT_EQ(S_OK, (library->*get)(&list));
    return list;
  }
  static std::wstring Text(Asset* asset, HRESULT (STDMETHODCALLTYPE Asset::*get)(BSTR*)) {
    CComBSTR text;
    EXPECT_EQ(S_OK, (asset->*get)(&text));
    return text ? std::wstring(text, text.Length()) : std::wstring();
  }
  static std::vector<std::wstring> Names(AssetsEnumerator* list) {
    std::vector<std::wstring> names;
    LONG count = 0;
    EXPECT_EQ(S_OK, list->get_Count(&count));
    // Item numbers run from 1 to Count. An item that fails is reported and left out, so the names
    // come out shorter than expected.
    for (LONG i = 1; i <= count; ++i) {
      CComPtr<Asset> asset;
      EXPECT_EQ(S_OK, list->get_Item(CComVariant(i), &asset));
      if (asset) names.push_back(Text(asset, &Asset::get_Name));
    }
    return names;
  }
  CComPtr<Asset> Item(AssetsEnumerator* list, const CComVariant& index) {
    CComPtr<Asset> asset;
    EXPECT_EQ(S_OK, list->get_Item(index, &asset));
    return asset;
  }

  // path_ is the key under which the tests reach the open library in the engine.
  std::wstring path_;
  FBxVelumAssetPtr template_;
};

TEST_F(AssetsTest, ALibrarysListsAreSortedByIdWithEachAssetOnce) {
  CComPtr<AssetLibrary> library = OpenPaints();
  CComPtr<AssetsEnumerator> materials = List(library, &AssetLibrary::get_MaterialAssets);
  // The template's id is not written down here, so the expectation is sorted too instead of
  // assuming where it falls.
  std::vector<std::wstring> expected = {L"m1", L"m2", L"m3", template_->id};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(expected, Names(materials));
  EXPECT_EQ((std::vector<std::wstring>{L"a1", L"a2"}), Names(List(library, &AssetLibrary::get_AppearanceAssets)));
  EXPECT_EQ((std::vector<std::wstring>{L"p1"}), Names(List(library, &AssetLibrary::get_PhysicalAssets)));
  ObjectTypeEnum type{};
  ASSERT_EQ(S_OK, materials->get_Type(&type));
  EXPECT_EQ(0x0301C800, type);

  // A category filter is exact and case-sensitive; an asset under two paths counts under its first.
  CQzAssets* assets = QzLiveObjects<CQzAssetLibrary>::FromUnknown(library)->GetAssets();
  ASSERT_NE(nullptr, assets);
  struct Case {
    AssetTypeEnum type;
    const wchar_t* filter;
    std::vector<std::wstring> names;
  };
  // m1 lies under Metal/Grey and Metal/Steel and is found by the first alone. Metal does not take
  // in Metal/Red, nor Paint the a1 under Paint/Blue, since a filter matches the whole path and not
  // its beginning.
  const Case cases[] = {
      {kMaterialAssetType, L"Metal/Grey", {L"m1"}},
      {kMaterialAssetType, L"Metal/Steel", {}},
      {kMaterialAssetType, L"metal/red", {}},
      {kMaterialAssetType, L"Metal", {}},
      {kAppearanceAssetType, L"Paint", {L"a2"}},
      {kPhysicalAssetType, L"nothing like it", {L"p1"}},  // physical lists take no filter
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(QzText::ToUtf8(c.filter));
    CComPtr<AssetsEnumerator> list;
    ASSERT_EQ(S_OK, assets->CreateAssetsCollectionByType(c.type, c.filter, &list));
    EXPECT_EQ(c.names, Names(list));
  }
  AssetsEnumerator* none = reinterpret_cast<AssetsEnumerator*>(0x10);
  // A type outside the known ones is refused, and the out-pointer is set to null even so.
  EXPECT_EQ(E_INVALIDARG, assets->CreateAssetsCollectionByType(static_cast<AssetTypeEnum>(99076), L"", &none));
  EXPECT_EQ(nullptr, none);
  // The library's own collection is no client's list.
  LONG count = 0;
  EXPECT_EQ(E_NOTIMPL, assets->get_Count(&count));
}

TEST_F(AssetsTest, TheEnumeratorFindsByNumberNameOrDisplayNameAndWalksInOrder) {
  CComPtr<AssetLibrary> library = OpenPaints();
  CComPtr<AssetsEnumerator> list = List(library, &AssetLibrary::get_AppearanceAssets);
  struct Case {
    const char* name;
    CComVariant index;
    HRESULT expected;
    const wchar_t* found;
  };
  // The list is sorted by id, so 1 is a1 and 2 is a2. Text is compared with names and display
  // names; the display name matches in other letter case. Empty text is an error like an unknown
  // name.
  const Case cases[] = {
      {"1", CComVariant(1), S_OK, L"a1"},
      {"Count", CComVariant(2), S_OK, L"a2"},
      {"0", CComVariant(0), E_INVALIDARG, nullptr},
      {"Count + 1", CComVariant(3), E_INVALIDARG, nullptr},
      {"the name", CComVariant(L"a2"), S_OK, L"a2"},
      {"the display name in other case", CComVariant(L"BLUE paint"), S_OK, L"a1"},
      {"an empty text", CComVariant(L""), E_INVALIDARG, nullptr},
      {"an unknown name", CComVariant(L"Green Paint"), E_INVALIDARG, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Asset* asset = reinterpret_cast<Asset*>(0x10);
    EXPECT_EQ(c.expected, list->get_Item(c.index, &asset));
    if (!c.found) {
      EXPECT_EQ(nullptr, asset);
      continue;
    }
    ASSERT_NE(nullptr, asset);
    EXPECT_EQ(c.found, Text(asset, &Asset::get_Name));
    asset->Release();
  }
  // The list's own objects: the same one each time.
  EXPECT_EQ(Item(list, CComVariant(1)), Item(list, CComVariant(L"a1")));

  // The names were read once: a rename is not seen by this list, but by a new one.
  ASSERT_TRUE(Engine::RenameAsset(path_, L"a1", L"Navy Paint"));
  // This list still knows a1 as Blue Paint, so the new text finds nothing there.
  Asset* missing = nullptr;
  EXPECT_EQ(E_INVALIDARG, list->get_Item(CComVariant(L"Navy Paint"), &missing));
  // A list made after the rename finds it: navy paint matches Navy Paint without regard to case,
  // and the asset answers the new display name.
  EXPECT_EQ(L"Navy Paint", Text(Item(List(library, &AssetLibrary::get_AppearanceAssets), CComVariant(L"navy paint")),
                                 &Asset::get_DisplayName));

  CComPtr<IUnknown> unknown;
  ASSERT_EQ(S_OK, list->get__NewEnum(&unknown));
  CComPtr<IEnumVARIANT> walk;
  ASSERT_EQ(S_OK, unknown->QueryInterface(IID_IEnumVARIANT, reinterpret_cast<void**>(&walk)));
  std::vector<std::wstring> names;
  CComVariant item;
  // A null fetched count is allowed when one item is asked for. The same variant serves each
  // round, so it is cleared before Next writes into it again.
  while (walk->Next(1, &item, nullptr) == S_OK) {
    CComPtr<Asset> asset;
    ASSERT_EQ(S_OK, item.pdispVal->QueryInterface(IID_Asset, reinterpret_cast<void**>(&asset)));
    names.push_back(Text(asset, &Asset::get_Name));
    item.Clear();
  }
  EXPECT_EQ((std::vector<std::wstring>{L"a1", L"a2"}), names);
  EXPECT_EQ(E_INVALIDARG, list->get__NewEnum(nullptr));
  EXPECT_EQ(E_INVALIDARG, list->get_Item(CComVariant(1), nullptr));
}

TEST_F(AssetsTest, AssetsAnswerTheirIdentity) {
  CComPtr<AssetLibrary> library = OpenPaints();
  CComPtr<Asset> steel = Item(List(library, &AssetLibrary::get_MaterialAssets), CComVariant(L"Steel"));
  CComPtr<Asset> red = Item(List(library, &AssetLibrary::get_AppearanceAssets), CComVariant(L"a2"));
  CComPtr<Asset> granite = Item(List(library, &AssetLibrary::get_PhysicalAssets), CComVariant(1));
  ASSERT_TRUE(steel && red && granite);
  struct Case {
    const char* name;
    Asset* asset;
    ObjectTypeEnum type;
    AssetTypeEnum assetType;
    const wchar_t* id;
    const wchar_t* displayName;
  };
  // A material has an object type of its own; appearance and physical assets share kAssetObject
  // and differ in their asset type.
  const Case cases[] = {
      {"a material", steel, kMaterialAssetObject, kMaterialAssetType, L"m1", L"Steel"},
      {"an appearance", red, kAssetObject, kAppearanceAssetType, L"a2", L"Red Paint"},
      {"a physical asset", granite, kAssetObject, kPhysicalAssetType, L"p1", L"Granite"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ObjectTypeEnum type{};
    ASSERT_EQ(S_OK, c.asset->get_Type(&type));
    EXPECT_EQ(c.type, type);
    AssetTypeEnum assetType{};
    ASSERT_EQ(S_OK, c.asset->get_AssetType(&assetType));
    EXPECT_EQ(c.assetType, assetType);
    EXPECT_EQ(c.id, Text(c.asset, &Asset::get_Name));
    EXPECT_EQ(c.displayName, Text(c.asset, &Asset::get_DisplayName));
    CComPtr<IDispatch> parent;
    // The parent is the library, not the list the asset was taken from.
    ASSERT_EQ(S_OK, c.asset->get_Parent(&parent));
    EXPECT_TRUE(Same(parent, library));
    // Starts as the opposite of the expected answer, so a getter that writes nothing is noticed.
    VARIANT_BOOL readOnly = VARIANT_TRUE;
    ASSERT_EQ(S_OK, c.asset->get_IsReadOnly(&readOnly));
    EXPECT_EQ(VARIANT_FALSE, readOnly);
    CComPtr<IDispatch> app;
    ASSERT_EQ(S_OK, c.asset->get_Application(&app));
    EXPECT_TRUE(Same(app, server_));
    EXPECT_EQ(E_INVALIDARG, c.asset->get_Name(nullptr));
  }

  // The template material's sub-assets, named by their own ids and UI names.
  CComPtr<MaterialAsset> material;
  // The list is a temporary; the material keeps working after it is gone.
  ASSERT_EQ(S_OK, Item(List(library, &AssetLibrary::get_MaterialAssets), CComVariant(template_->id.c_str()))
                      ->QueryInterface(IID_MaterialAsset, reinterpret_cast<void**>(&material)));
  // One property of the material holds both sub-assets, and the asset type tells which of the two
  // is meant.
  const std::wstring aspects = Engine::PropertyNameForPhysicalAspects();
  FBxVelumAssetPtr look = Engine::GetConnectedAsset(template_, aspects, L"appearance");
  FBxVelumAssetPtr physics = Engine::GetConnectedAsset(template_, aspects, L"physical");
  CComPtr<Asset> appearance;
  CComPtr<Asset> physical;
  ASSERT_EQ(S_OK, material->get_AppearanceAsset(&appearance));
  ASSERT_EQ(S_OK, material->get_PhysicalAsset(&physical));
  EXPECT_EQ(look->id, Text(appearance, &Asset::get_Name));
  EXPECT_EQ(look->uiName, Text(appearance, &Asset::get_DisplayName));
  EXPECT_EQ(physics->id, Text(physical, &Asset::get_Name));
  AssetTypeEnum assetType{};
  ASSERT_EQ(S_OK, physical->get_AssetType(&assetType));
  EXPECT_EQ(kPhysicalAssetType, assetType);
  // A material without sub-assets still gives the object, which finds nothing on use.
  CComPtr<MaterialAsset> copper;
  ASSERT_EQ(S_OK, Item(List(library, &AssetLibrary::get_MaterialAssets), CComVariant(L"m3"))
                      ->QueryInterface(IID_MaterialAsset, reinterpret_cast<void**>(&copper)));
  CComPtr<Asset> none;
  // Success here does not mean that a sub-asset exists. The name then comes back empty, while the
  // display name, which has to be read from the asset, fails.
  ASSERT_EQ(S_OK, copper->get_AppearanceAsset(&none));
  CComBSTR text;
  EXPECT_EQ(S_OK, none->get_Name(&text));  // the root exists: valid, but nothing resolves
  EXPECT_EQ(0u, text.Length());
  // Frees the text before its address is passed again, as an out-parameter is overwritten without
  // being freed.
  text.Empty();
  EXPECT_EQ(E_FAIL, none->get_DisplayName(&text));
}

TEST_F(AssetsTest, AnAssetWhoseAssetWentAnswersEFailForGood) {
  CComPtr<AssetLibrary> library = OpenPaints();
  // The lambda writes the file and gives its path, so the builder is gone by the time Open loads
  // it.
  CComPtr<AssetLibrary> readOnly = Open([&] {
    LibraryBuilder builder(L"System");
    builder.ReadOnly().Asset(L"s1", L"appearance", L"Chrome");
    const std::wstring path = scope_.Path(L"system.qrvllib");
    EXPECT_TRUE(builder.WriteTo(path));
    return path;
  }());
  CComPtr<Asset> chrome = Item(List(readOnly, &AssetLibrary::get_AppearanceAssets), CComVariant(1));
  VARIANT_BOOL flag = VARIANT_FALSE;
  ASSERT_EQ(S_OK, chrome->get_IsReadOnly(&flag));
  EXPECT_EQ(VARIANT_TRUE, flag);

  // Taken while m2 exists; the delete then goes straight to the engine, and the object learns of
  // it by asking.
  CComPtr<Asset> oak = Item(List(library, &AssetLibrary::get_MaterialAssets), CComVariant(L"Oak"));
  ASSERT_TRUE(Engine::DeleteAssets(path_, {L"m2"}));
  CComBSTR text;
  CComPtr<IDispatch> parent;
  // These getters test first whether the asset is still in the library, so they fail, while the
  // asset type below is answered without the library.
  EXPECT_EQ(E_FAIL, oak->get_Name(&text));
  EXPECT_EQ(E_FAIL, oak->get_DisplayName(&text));
  EXPECT_EQ(E_FAIL, oak->get_Parent(&parent));
  EXPECT_EQ(E_FAIL, oak->get_IsReadOnly(&flag));
  AssetTypeEnum type{};
  EXPECT_EQ(S_OK, oak->get_AssetType(&type));  // no validity test
  // An asset of that id comes back: the object stays detached.
  FBxVelumAssetPtr again = Engine::CloneAssetInstance(Engine::GetTemplatePhysicalMaterial());
  again->id = L"m2";
  // m2 is back under the same id, but the object was asked while it was missing and does not take
  // up the new asset.
  ASSERT_TRUE(Engine::AddAssetToLibrary(path_, again));
  EXPECT_EQ(E_FAIL, oak->get_Name(&text));

  // Unloaded with its library.
  CComPtr<Asset> copper = Item(List(library, &AssetLibrary::get_MaterialAssets), CComVariant(L"m3"));
  // Unloading takes the library from the engine, not the client's pointers: both objects can still
  // be called and answer E_FAIL.
  ASSERT_EQ(S_OK, library->Unload());
  EXPECT_EQ(E_FAIL, copper->get_Name(&text));
  AssetsEnumerator* list = reinterpret_cast<AssetsEnumerator*>(0x10);
  EXPECT_EQ(E_FAIL, library->get_MaterialAssets(&list));
  EXPECT_EQ(nullptr, list);
}

TEST_F(AssetsTest, ALibraryAssetIsThereWhileItsRootIdOfItsRootTypeIs) {
  CComPtr<AssetLibrary> library = OpenPaints();
  CQzAssets* assets = QzLiveObjects<CQzAssetLibrary>::FromUnknown(library)->GetAssets();
  struct Case {
    const char* name;
    const wchar_t* id;
    AssetTypeEnum type;
    bool exists;
  };
  // An identity is a root id together with a root type, and both must fit: m1 exists as a material
  // but not as an appearance. Steel is m1's UI name and finds nothing, as the id alone is
  // compared.
  const Case cases[] = {
      {"a material", L"m1", kMaterialAssetType, true},
      {"a physical asset", L"p1", kPhysicalAssetType, true},
      {"a material's id under another type", L"m1", kAppearanceAssetType, false},
      {"a physical asset's id as a material", L"p1", kMaterialAssetType, false},
      {"a UI name in place of the id", L"Steel", kMaterialAssetType, false},
      {"an id not in the library", L"m9", kMaterialAssetType, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AssetIdentity identity;
    MakeAssetIdentity(identity, c.id, c.type);
    EXPECT_EQ(c.exists, AssetIdentityExists(identity, assets));
  }

  // An asset gone while another one's UI name reads as its id: gone all the same, and for good.
  CComPtr<Asset> oak = Item(List(library, &AssetLibrary::get_MaterialAssets), CComVariant(L"Oak"));
  ASSERT_TRUE(Engine::DeleteAssets(path_, {L"m2"}));
  // m1 now carries m2 as its UI name. A check that accepted UI names would take m1 for the deleted
  // Oak and call it present.
  ASSERT_TRUE(Engine::RenameAsset(path_, L"m1", L"m2"));
  CComBSTR text;
  EXPECT_EQ(E_FAIL, oak->get_Name(&text));
  VARIANT_BOOL flag = VARIANT_TRUE;
  EXPECT_EQ(E_FAIL, oak->get_IsReadOnly(&flag));
}

TEST_F(AssetsTest, EachClassAnswersItsOwnInterfaces) {
  CComPtr<AssetLibrary> library = OpenPaints();
  CComPtr<Asset> appearance = Item(List(library, &AssetLibrary::get_AppearanceAssets), CComVariant(1));
  CComPtr<Asset> material = Item(List(library, &AssetLibrary::get_MaterialAssets), CComVariant(1));
  CComPtr<AssetTexture> texture;
  CQzAsset* own = QzLiveObjects<CQzAsset>::FromUnknown(appearance);
  ASSERT_NE(nullptr, own);
  // No texture is connected under gloss, yet the object is made; what is tested below is the
  // interfaces it answers, not its content.
  ASSERT_EQ(S_OK, CreateAssetTextureDispatch(own->Owner(), own->Identity(), L"gloss", &texture));
  struct Case {
    const char* name;
    IUnknown* object;
    const IID* iid;
    HRESULT expected;
  };
  // A material answers both Asset and MaterialAsset, while an appearance refuses MaterialAsset. A
  // texture is not an Asset at all, so clients cannot query it for one.
  const Case cases[] = {
      {"appearance as Asset", appearance, &IID_Asset, S_OK},
      {"appearance as IDispatch", appearance, &IID_IDispatch, S_OK},
      {"appearance as MaterialAsset", appearance, &IID_MaterialAsset, E_NOINTERFACE},
      {"appearance as AssetTexture", appearance, &IID_AssetTexture, E_NOINTERFACE},
      {"material as MaterialAsset", material, &IID_MaterialAsset, S_OK},
      {"material as Asset", material, &IID_Asset, S_OK},
      {"material as IDispatch", material, &IID_IDispatch, S_OK},
      {"texture as AssetTexture", texture, &IID_AssetTexture, S_OK},
      {"texture as IDispatch", texture, &IID_IDispatch, S_OK},
      {"texture as Asset", texture, &IID_Asset, E_NOINTERFACE},
      {"texture as MaterialAsset", texture, &IID_MaterialAsset, E_NOINTERFACE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    void* face = reinterpret_cast<void*>(0x10);
    // COM requires a refused QueryInterface to null the out-pointer, which the 0x10 start value
    // makes visible.
    EXPECT_EQ(c.expected, c.object->QueryInterface(*c.iid, &face));
    if (c.expected != S_OK) {
      EXPECT_EQ(nullptr, face);
      continue;
    }
    static_cast<IUnknown*>(face)->Release();
  }
  // A material's three answers are one face.
  void* asMaterial = nullptr;
  void* asAsset = nullptr;
  void* asDispatch = nullptr;
  material->QueryInterface(IID_MaterialAsset, &asMaterial);
  material->QueryInterface(IID_Asset, &asAsset);
  material->QueryInterface(IID_IDispatch, &asDispatch);
  // Equal pointers mean one vtable serves the three interfaces, so a client may treat a
  // MaterialAsset pointer as an Asset or IDispatch.
  EXPECT_EQ(asMaterial, asAsset);
  EXPECT_EQ(asMaterial, asDispatch);
  // Each successful query added a reference, three in all.
  for (void* p : {asMaterial, asAsset, asDispatch}) static_cast<IUnknown*>(p)->Release();
  ObjectTypeEnum type{};
  ASSERT_EQ(S_OK, texture->get_Type(&type));
  EXPECT_EQ(0x0301D800, type);
}

TEST_F(AssetsTest, FavouriteAssetsAreTheFavouritesMaterialsThenAppearances) {
  CQzAssetLibrary* favorites = nullptr;
  ASSERT_EQ(S_OK, Collection().GetFavoritesLibrary(&favorites));
  const std::wstring path = favorites->Path();
  FBxVelumAssetPtr look = Engine::GetTemplateAppearance(L"Glass");
  // The appearance is added first and the material second, so the order expected below comes from
  // the list and not from the order of adding.
  ASSERT_TRUE(Engine::AddAssetToLibrary(path, look));
  FBxVelumAssetPtr material = Engine::CloneAssetInstance(Engine::GetTemplatePhysicalMaterial());
  ASSERT_TRUE(Engine::AddAssetToLibrary(path, material));
  CComPtr<AssetsEnumerator> list;
  ASSERT_EQ(S_OK, server_->get_FavoriteAssets(&list));
  EXPECT_EQ((std::vector<std::wstring>{material->id, look->id}), Names(list));
  EXPECT_EQ(E_INVALIDARG, server_->get_FavoriteAssets(nullptr));
}

TEST_F(AssetsTest, MaterialXOfALibraryAssetNamesIt) {
  CComPtr<AssetLibrary> library = OpenPaints();
  CComPtr<Asset> red = Item(List(library, &AssetLibrary::get_AppearanceAssets), CComVariant(L"a2"));
  CComBSTR text;
  VARIANT none;
  VariantInit(&none);
  ASSERT_EQ(S_OK, QzTest::TestApplication::From(server_)->GetMaterialXFromAsset(red, none, &text));
  // The BSTR's own length sets the end of the view, so no search for a terminating null is needed.
  const QzTest::XmlReadResult xml = QzTest::ReadXml(std::wstring_view(text, text.Length()));
  ASSERT_TRUE(xml.ok) << xml.error;
  EXPECT_EQ(L"materialx", xml.root.name);
  ASSERT_FALSE(xml.root.children.empty());
  ASSERT_NE(nullptr, xml.root.children[0].Attribute(L"name"));
  EXPECT_EQ(L"Red Paint", *xml.root.children[0].Attribute(L"name"));
  // Gone from its library: E_FAIL; a foreign object that answers Asset: E_INVALIDARG.
  ASSERT_TRUE(Engine::DeleteAssets(path_, {L"a2"}));
  text.Empty();
  EXPECT_EQ(E_FAIL, QzTest::TestApplication::From(server_)->GetMaterialXFromAsset(red, none, &text));
  QzTest::FakeDispatch foreign;
  foreign.Answer(IID_Asset);
  EXPECT_EQ(E_INVALIDARG, QzTest::TestApplication::From(server_)->GetMaterialXFromAsset(&foreign, none, &text));
}

TEST_F(AssetsTest, TheIdentityLayerResolvesReadsAndCommitsInTheLibrary) {
  CComPtr<AssetLibrary> library = OpenPaints();
  CQzAssets* assets = QzLiveObjects<CQzAssetLibrary>::FromUnknown(library)->GetAssets();
  const std::wstring aspects = Engine::PropertyNameForPhysicalAspects();
  AssetIdentity root;
  // The enum value is turned into the engine's type text, which is what the identity stores.
  MakeAssetIdentity(root, template_->id, kMaterialAssetType);
  EXPECT_EQ(L"material", root.AssetType);
  AssetIdentity physical;
  // A connected identity is the root's identity with one more step, the property and the type of
  // the asset under it. Cutting the last step off gives the root back, and a root has nothing to
  // cut.
  MakeConnectedAssetIdentity(root, aspects, L"physical", physical);
  EXPECT_EQ(L"physical", NamedAssetType(physical));
  EXPECT_EQ(aspects, LastPathProperty(physical));
  AssetIdentity parent;
  ASSERT_TRUE(ParentAssetIdentity(physical, parent));
  EXPECT_EQ(root, parent);
  EXPECT_FALSE(ParentAssetIdentity(root, parent));

  FBxVelumAssetPtr resolved;
  ASSERT_TRUE(ResolveAssetPtr(root, assets, resolved));
  // Equal pointers: resolving gives the library's own instance and not a copy, which is why an
  // edit through it reaches the library.
  EXPECT_EQ(Engine::GetAssetInstanceInLib(path_, template_->id), resolved);
  ASSERT_TRUE(ResolveAssetPtr(physical, assets, resolved));
  EXPECT_EQ(L"physical", resolved->type);
  AssetIdentity deeper;
  MakeConnectedAssetIdentity(physical, aspects, L"physical", deeper);
  // The physical asset has no physical asset under it in turn, so a path one step too long does
  // not resolve.
  EXPECT_FALSE(ResolveAssetPtr(deeper, assets, resolved));
  EXPECT_FALSE(ResolveAssetPtr(root, nullptr, resolved));

  std::vector<double> values;
  // Two causes, one result: first the identity does not resolve, then it does but lacks the
  // property.
  EXPECT_EQ(E_FAIL, ReadFloatValues(deeper, assets, L"structural_density", values));
  EXPECT_EQ(E_FAIL, ReadFloatValues(physical, assets, L"missing", values));
  // The template's density of 7850 is the value that the commit below changes to 2700.
  ASSERT_EQ(S_OK, ReadFloatValues(physical, assets, L"structural_density", values));
  EXPECT_EQ(std::vector<double>{7850.0}, values);

  // A sub-asset's value changes in the library's own instance and is written.
  ASSERT_EQ(S_OK, CommitAssetValueEdit(physical, assets, L"structural_density", AssetValueData(std::vector<double>{2700.0}, true)));
  EXPECT_EQ(E_FAIL, CommitAssetValueEdit(physical, assets, L"missing", AssetValueData(std::vector<double>{1.0}, true)));
  // A root rename renames the asset in the library.
  ASSERT_EQ(S_OK, CommitAssetValueEdit(root, assets, L"", AssetValueData(std::wstring(L"Aluminium"))));
  // The restarted engine knows just what the file holds, so the values read from here on prove
  // that both commits were written. The identity and assets still work, since each read resolves
  // anew by path and id.
  scope_.Restart();
  ASSERT_TRUE(Engine::OpenVelumLibrary(path_));
  EXPECT_EQ(L"Aluminium", Engine::GetAssetUIName(path_, template_->id));
  ASSERT_EQ(S_OK, ReadFloatValues(physical, assets, L"structural_density", values));
  EXPECT_EQ(std::vector<double>{2700.0}, values);
}

TEST_F(AssetsTest, EachReaderResolvesFirstThenAsksTheEngine) {
  // A two-level path: the material's appearance sub-asset, whose colour has a texture connected.
  LibraryBuilder builder(L"Deep");
  // The builder's instance is filled by reference, so this has to be done before WriteTo.
  A::IAssetInstance& material = builder.Asset(L"m4", L"material", L"Deep");
  auto look = std::make_shared<A::IAssetInstance>();
  look->id = L"look";
  look->type = L"appearance";
  look->uiName = L"Look";
  A::AssetProperty diffuse = Valued(L"diffuse", A::kColorValue, GRxColor{0.1f, 0.2f, 0.3f, 1.0f});
  auto bitmap = std::make_shared<A::IAssetInstance>();
  bitmap->id = L"bitmap";
  bitmap->type = Engine::AssetTypeStringForTexture();
  diffuse.connected = {bitmap};
  // tint has no texture connected, in contrast to diffuse, and the rest give one property to each
  // reader.
  look->properties = {diffuse, Valued(L"tint", A::kColorValue, GRxColor{1.0f, 1.0f, 1.0f, 1.0f}),
                      Valued(L"metal", A::kBooleanValue, true), Valued(L"layers", A::kIntegerValue, int32_t{3}),
                      Valued(L"description", A::kStringValue, std::wstring(L"deep blue"))};
  A::AssetProperty aspects;
  aspects.name = Engine::PropertyNameForPhysicalAspects();
  aspects.valueType = A::kReferenceValue;
  aspects.connected = {look};
  material.properties.push_back(aspects);
  const std::wstring path = scope_.Path(L"deep.qrvllib");
  ASSERT_TRUE(builder.WriteTo(path));
  CComPtr<AssetLibrary> library = Open(path);
  CQzAssets* assets = QzLiveObjects<CQzAssetLibrary>::FromUnknown(library)->GetAssets();

  AssetIdentity root;
  MakeAssetIdentity(root, L"m4", kMaterialAssetType);
  AssetIdentity appearance;
  // The chain runs from m4 to its appearance look, then to the texture under diffuse. Each step
  // names a property and a type, not an id: look and bitmap do not appear in the identities.
  MakeConnectedAssetIdentity(root, Engine::PropertyNameForPhysicalAspects(), L"appearance", appearance);
  AssetIdentity texture;
  MakeConnectedAssetIdentity(appearance, L"diffuse", Engine::AssetTypeStringForTexture(), texture);
  AssetIdentity physical;  // the material has none
  MakeConnectedAssetIdentity(root, Engine::PropertyNameForPhysicalAspects(), L"physical", physical);
  FBxVelumAssetPtr resolved;
  ASSERT_TRUE(ResolveAssetPtr(texture, assets, resolved));
  EXPECT_EQ(L"bitmap", Engine::GetAssetIdentifier(resolved));

  struct Case {
    const char* name;
    const AssetIdentity* identity;
    const wchar_t* property;
    HRESULT expected;
  };
  const Case reads[] = {
      {"a value of the sub-asset", &appearance, nullptr, S_OK},
      {"a property it lacks", &appearance, L"missing", E_FAIL},
      {"an identity that does not resolve", &physical, nullptr, E_FAIL},
  };
  for (const Case& c : reads) {
    SCOPED_TRACE(c.name);
    // A row without a property lets each reader ask for its own, such as metal for the Boolean; a
    // row with one makes them all ask for that name.
    auto name = [&](const wchar_t* own) { return std::wstring(c.property ? c.property : own); };
    bool flag = false;
    std::vector<int32_t> integers;
    std::vector<std::wstring> strings;
    std::vector<GRxColor> colors;
    EXPECT_EQ(c.expected, ReadBooleanValue(*c.identity, assets, name(L"metal"), flag));
    EXPECT_EQ(c.expected, ReadIntegerValues(*c.identity, assets, name(L"layers"), integers));
    EXPECT_EQ(c.expected, ReadStringValues(*c.identity, assets, name(L"description"), strings));
    EXPECT_EQ(c.expected, ReadColorValues(*c.identity, assets, name(L"tint"), colors));
    if (c.expected != S_OK) continue;
    EXPECT_TRUE(flag);
    EXPECT_EQ(std::vector<int32_t>{3}, integers);
    EXPECT_EQ(std::vector<std::wstring>{L"deep blue"}, strings);
    ASSERT_EQ(1u, colors.size());
    EXPECT_EQ(1.0f, colors[0].red);
  }

  // Whether a texture hangs under the property: only an unresolved identity fails.
  struct TextureCase {
    const char* name;
    const AssetIdentity* identity;
    const wchar_t* property;
    HRESULT expected;
    bool hasTexture;
  };
  // A missing property is no error for this reader: it answers S_OK and false, where the value
  // readers above fail.
  const TextureCase textures[] = {
      {"a colour with a texture", &appearance, L"diffuse", S_OK, true},
      {"a colour without", &appearance, L"tint", S_OK, false},
      {"a property it lacks", &appearance, L"missing", S_OK, false},
      {"an identity that does not resolve", &physical, L"diffuse", E_FAIL, false},
  };
  for (const TextureCase& c : textures) {
    SCOPED_TRACE(c.name);
    // Starts as the opposite, so S_OK without a written answer fails the row. After a failure the
    // flag is not looked at.
    bool hasTexture = !c.hasTexture;
    EXPECT_EQ(c.expected, ReadHasTexture(*c.identity, assets, c.property, hasTexture));
    if (c.expected == S_OK) EXPECT_EQ(c.hasTexture, hasTexture);
  }
}

// One library asset whose properties carry every kind of property information the readers ask for.
class PropertyInformation : public AssetsTest {
 protected:
  // Runs after the base has made the Application, and loads a second library besides the
  // favourites. template_ stays null here, as OpenPaints is not called.
  void SetUp() override {
    AssetsTest::SetUp();
    LibraryBuilder builder(L"Info");
    A::IAssetInstance& look = builder.Asset(L"look", L"appearance", L"Look");
    // The stored value is a choice's integer, not its position: 20 means gloss.
    A::AssetProperty finish = Valued(L"finish", A::kChoiceValue, int32_t{20});
    finish.choices = {{L"matte", L"Matte", 10}, {L"gloss", L"Gloss", 20}};
    finish.label = L"Finish";
    A::AssetProperty scale = Valued(L"scale", A::kFloatValue, 50.0);
    // The lower limit keeps its default for inclusive, the upper one is exclusive, so the range is
    // 0 <= value < 100.
    scale.hasLimits = true;
    scale.minimum = 0.0;
    scale.maximum = 100.0;
    scale.maximumInclusive = false;
    scale.percentage = true;
    scale.units = L"mm";
    scale.readOnly = true;
    A::AssetProperty layers = Valued(L"layers", A::kReferenceValue, std::wstring());
    // A reference keeps its assets in connected, so the text value that Valued put in is removed.
    layers.values.clear();
    layers.allowsMultiple = true;
    for (const wchar_t* id : {L"under", L"over"}) {
      auto connected = std::make_shared<A::IAssetInstance>();
      connected->id = id;
      // The id is compared as a std::wstring, because == on two plain pointers compares addresses.
      // The two types let an identity by property and type tell the assets apart.
      connected->type = id == std::wstring(L"under") ? L"appearance" : L"physical";
      layers.connected.push_back(connected);
    }
    A::AssetProperty empty = Valued(L"empty", A::kReferenceValue, std::wstring());
    empty.values.clear();
    look.properties = {finish, scale, layers, empty, Valued(L"plain", A::kColorValue, GRxColor{1, 1, 1, 1})};
    path_ = scope_.Path(L"info.qrvllib");
    ASSERT_TRUE(builder.WriteTo(path_));
    library_ = Open(path_);
    // A bare pointer obtained from library_, which the fixture holds as long as the test runs.
    assets_ = QzLiveObjects<CQzAssetLibrary>::FromUnknown(library_)->GetAssets();
    MakeAssetIdentity(look_, L"look", kAppearanceAssetType);
    // gone_ is well formed but names an id this library does not have.
    MakeAssetIdentity(gone_, L"nothing", kAppearanceAssetType);
  }
  CComPtr<AssetLibrary> library_;
  CQzAssets* assets_ = nullptr;
  AssetIdentity look_;
  AssetIdentity gone_;
};

TEST_F(PropertyInformation, FlagsAndTextsOfAProperty) {
  struct Case {
    const char* name;
    const wchar_t* property;
    bool hasLimits, percentage, readOnly, allowsMultiple;
    const wchar_t* units;
    const wchar_t* label;
  };
  // scale and layers have no label set, so the name is given in place of one; finish answers its
  // own.
  const Case cases[] = {
      {"every flag set", L"scale", true, true, true, false, L"mm", L"scale"},
      {"none set, a label of its own", L"finish", false, false, false, false, L"", L"Finish"},
      {"several values allowed", L"layers", false, false, false, true, L"", L"layers"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each flag starts wrong, and units with x, so a reader that returns S_OK without writing
    // cannot pass.
    bool hasLimits = !c.hasLimits, percentage = !c.percentage, readOnly = !c.readOnly, multiple = !c.allowsMultiple;
    std::wstring units = L"x", label;
    ASSERT_EQ(S_OK, ReadHasLimits(look_, assets_, c.property, hasLimits));
    ASSERT_EQ(S_OK, ReadIsPercentage(look_, assets_, c.property, percentage));
    ASSERT_EQ(S_OK, ReadIsPropertyReadOnly(look_, assets_, c.property, readOnly));
    ASSERT_EQ(S_OK, ReadAllowsMultipleValues(look_, assets_, c.property, multiple));
    ASSERT_EQ(S_OK, ReadUnits(look_, assets_, c.property, units));
    ASSERT_EQ(S_OK, ReadPropertyLabel(look_, assets_, c.property, label));
    EXPECT_EQ(c.hasLimits, hasLimits);
    EXPECT_EQ(c.percentage, percentage);
    EXPECT_EQ(c.readOnly, readOnly);
    EXPECT_EQ(c.allowsMultiple, multiple);
    EXPECT_EQ(c.units, units);
    EXPECT_EQ(c.label, label);
  }
  // A missing property, and an identity that does not resolve, fail every reader.
  for (const AssetIdentity* identity : {&look_, &gone_}) {
    // look_ resolves but lacks the property; gone_ is asked for a name that look does have, so the
    // failure comes from the identity alone.
    const wchar_t* property = identity == &look_ ? L"missing" : L"scale";
    bool flag = false;
    std::wstring text;
    FBxAssetLimit first, second;
    EXPECT_EQ(E_FAIL, ReadHasLimits(*identity, assets_, property, flag));
    EXPECT_EQ(E_FAIL, ReadIsPercentage(*identity, assets_, property, flag));
    EXPECT_EQ(E_FAIL, ReadIsPropertyReadOnly(*identity, assets_, property, flag));
    EXPECT_EQ(E_FAIL, ReadAllowsMultipleValues(*identity, assets_, property, flag));
    EXPECT_EQ(E_FAIL, ReadUnits(*identity, assets_, property, text));
    EXPECT_EQ(E_FAIL, ReadPropertyLabel(*identity, assets_, property, text));
    EXPECT_EQ(E_FAIL, ReadLimits(*identity, assets_, property, first, second));
  }
}

TEST_F(PropertyInformation, LimitsChoicesAndReferences) {
  FBxAssetLimit first, second;
  ASSERT_EQ(S_OK, ReadLimits(look_, assets_, L"scale", first, second));
  EXPECT_TRUE(first.isSet && first.isInclusive);
  EXPECT_EQ(0.0, first.value);
  EXPECT_TRUE(second.isSet);
  EXPECT_FALSE(second.isInclusive);
  EXPECT_EQ(100.0, second.value);
  ASSERT_EQ(S_OK, ReadLimits(look_, assets_, L"plain", first, second));
  // Having no limits is a success with both unset. The variables still held scale's limits, so
  // ReadLimits has to reset them.
  EXPECT_FALSE(first.isSet || second.isSet);

  std::vector<std::wstring> names, texts;
  std::vector<int32_t> values;
  // The three lists run in parallel: the first entries are matte, Matte and 10, the second gloss,
  // Gloss and 20.
  ASSERT_EQ(S_OK, ReadChoices(look_, assets_, L"finish", names, texts, values));
  EXPECT_EQ((std::vector<std::wstring>{L"matte", L"gloss"}), names);
  EXPECT_EQ((std::vector<std::wstring>{L"Matte", L"Gloss"}), texts);
  EXPECT_EQ((std::vector<int32_t>{10, 20}), values);
  EXPECT_EQ(E_FAIL, ReadChoices(look_, assets_, L"scale", names, texts, values));  // not a choice
  EXPECT_EQ(E_FAIL, ReadChoices(gone_, assets_, L"finish", names, texts, values));
  // A choice holds its choice's integer.
  std::vector<int32_t> held;
  ASSERT_EQ(S_OK, ReadIntegerValues(look_, assets_, L"finish", held));
  EXPECT_EQ(std::vector<int32_t>{20}, held);
  // 15 belongs to no choice and is refused; 10 is matte and is accepted.
  EXPECT_EQ(E_FAIL, CommitAssetValueEdit(look_, assets_, L"finish", AssetValueData(std::vector<int32_t>{15}, true)));
  EXPECT_EQ(S_OK, CommitAssetValueEdit(look_, assets_, L"finish", AssetValueData(std::vector<int32_t>{10}, true)));

  // References in order, each an identity connected under the property.
  std::vector<AssetIdentity> referenced;
  ASSERT_EQ(S_OK, ReadReferenceValues(look_, assets_, L"layers", referenced));
  ASSERT_EQ(2u, referenced.size());
  EXPECT_EQ(L"appearance", NamedAssetType(referenced[0]));
  EXPECT_EQ(L"physical", NamedAssetType(referenced[1]));
  EXPECT_EQ(L"layers", LastPathProperty(referenced[1]));
  FBxVelumAssetPtr resolved;
  // The second identity says physical under layers, and over is the physical one, so the type
  // leads to the right asset.
  ASSERT_TRUE(ResolveAssetPtr(referenced[1], assets_, resolved));
  EXPECT_EQ(L"over", Engine::GetAssetIdentifier(resolved));
  // Emptied first, so that the last check proves the failed reads added nothing.
  referenced.clear();
  EXPECT_EQ(E_FAIL, ReadReferenceValues(look_, assets_, L"empty", referenced));  // references nothing
  EXPECT_EQ(E_FAIL, ReadReferenceValues(look_, assets_, L"plain", referenced));
  EXPECT_EQ(E_FAIL, ReadReferenceValues(gone_, assets_, L"layers", referenced));
  EXPECT_TRUE(referenced.empty());
}

TEST_F(PropertyInformation, ConnectionWritersChangeTheLibraryAndItsFile) {
  // Drops the entries of the setup, so the first one left belongs to this connection.
  QzControl::ClearLog("assets");
  ASSERT_EQ(S_OK, SetTextureConnection(look_, assets_, L"plain", true));
  const auto log = QzControl::LogEntries("assets");
  ASSERT_FALSE(log.empty());
  // 99588 is 0x18504 in the hexadecimal form used for the texture types below. The texture is made
  // before it is connected, so its entry comes first.
  EXPECT_EQ("CreateTexture(99588, \"\")", log.front());
  bool hasTexture = false;
  ASSERT_EQ(S_OK, ReadHasTexture(look_, assets_, L"plain", hasTexture));
  EXPECT_TRUE(hasTexture);

  // The texture gives way to one of another type; its identity now names the new one.
  AssetIdentity texture;
  // The identity names what hangs under plain by property and type, without an id, so it survives
  // the exchange of the texture itself.
  MakeConnectedAssetIdentity(look_, L"plain", Engine::AssetTypeStringForTexture(), texture);
  ASSERT_EQ(S_OK, ReplaceTexture(texture, assets_, 0x18501, L"checks.png"));
  EXPECT_EQ(E_FAIL, ReplaceTexture(texture, assets_, 0x18600, L""));  // no texture type
  EXPECT_EQ(E_FAIL, ReplaceTexture(look_, assets_, 0x18501, L""));   // a root has no parent to hang under
  EXPECT_EQ(E_FAIL, ReplaceTexture(texture, nullptr, 0x18501, L""));

  // Connected in order: the property allows several, so both are appended.
  FBxVelumAssetPtr first = Engine::GetTemplateAppearance(L"Metal");
  FBxVelumAssetPtr second = Engine::GetTemplateAppearance(L"Glass");
  // The property already holds under and over, so the result is four assets, with Metal before
  // Glass.
  ASSERT_EQ(S_OK, SetConnectedAssets(look_, assets_, L"layers", {first, second}));
  EXPECT_EQ(E_FAIL, SetConnectedAssets(look_, assets_, L"missing", {first}));
  EXPECT_EQ(E_FAIL, SetConnectedAssets(gone_, assets_, L"layers", {first}));

  // A fresh load of the file holds every change.
  scope_.Restart();
  ASSERT_TRUE(Engine::OpenVelumLibrary(path_));
  FBxVelumAssetPtr resolved;
  ASSERT_TRUE(ResolveAssetPtr(texture, assets_, resolved));
  // Refused replacements came after the accepted one, and the type is still 0x18501.
  EXPECT_EQ(0x18501, Engine::GetTextureType(resolved));
  std::vector<std::wstring> source;
  // The text given to ReplaceTexture ends up in the new texture's texture_source property.
  ASSERT_TRUE(Engine::GetStringValue(resolved, L"texture_source", source));
  EXPECT_EQ(std::vector<std::wstring>{L"checks.png"}, source);
  std::vector<FBxVelumAssetPtr> layers;
  ASSERT_TRUE(Engine::GetReferenceValue(Engine::GetAssetInstanceInLib(path_, L"look"), L"layers", layers));
  std::vector<std::wstring> ids;
  for (const FBxVelumAssetPtr& each : layers) ids.push_back(Engine::GetAssetIdentifier(each));
  EXPECT_EQ((std::vector<std::wstring>{L"under", L"over", L"Template-Appearance-Metal", L"Template-Appearance-Glass"}),
            ids);

  // Disconnecting takes the texture away; a second disconnect finds none to take.
  ASSERT_EQ(S_OK, SetTextureConnection(look_, assets_, L"plain", false));
  ASSERT_EQ(S_OK, ReadHasTexture(look_, assets_, L"plain", hasTexture));
  EXPECT_FALSE(hasTexture);
  EXPECT_EQ(E_FAIL, SetTextureConnection(look_, assets_, L"plain", false));
}

TEST_F(AssetsTest, ConnectionWritersOnAReadOnlyLibraryChangeNothing) {
  CComPtr<AssetLibrary> library = OpenPaints(true);
  CQzAssets* assets = QzLiveObjects<CQzAssetLibrary>::FromUnknown(library)->GetAssets();
  AssetIdentity red;
  MakeAssetIdentity(red, L"a2", kAppearanceAssetType);
  // The file is compared byte by byte at the end; the flag in between covers the instance in
  // memory.
  const std::string before = QzTest::FileBytes(path_);
  EXPECT_EQ(E_FAIL, SetTextureConnection(red, assets, L"gloss", true));
  bool hasTexture = true;
  ASSERT_EQ(S_OK, ReadHasTexture(red, assets, L"gloss", hasTexture));
  EXPECT_FALSE(hasTexture);  // the refused commit put the instance back
  EXPECT_EQ(before, QzTest::FileBytes(path_));
}

TEST_F(AssetsTest, NamesDescriptionAndCategoryOfALibraryAsset) {
  LibraryBuilder builder(L"Paints");
  // a1 has two categories and a local name the engine maps to a type; a2 has no category, no
  // description and a local name without such a type.
  A::IAssetInstance& red = builder.Asset(L"a1", L"appearance", L"Red", {L"Paint/Gloss/Red", L"Other"});
  red.localName = L"Metal";
  red.properties.push_back(Valued(L"description", A::kStringValue, std::wstring(L"a deep red")));
  builder.Asset(L"a2", L"appearance", L"Plain").localName = L"Velvet";
  path_ = scope_.Path(L"paints.qrvllib");
  ASSERT_TRUE(builder.WriteTo(path_));
  CComPtr<AssetLibrary> library = Open(path_);
  CComPtr<Asset> asset = Item(List(library, &AssetLibrary::get_AppearanceAssets), CComVariant(L"a1"));
  CComPtr<Asset> plain = Item(List(library, &AssetLibrary::get_AppearanceAssets), CComVariant(L"a2"));
  ASSERT_TRUE(asset && plain);

  // Each slash of the first path is shown as a colon and a blank; Other is not mentioned.
  EXPECT_EQ(L"Paint: Gloss: Red", Text(asset, &Asset::get_CategoryName));  // its first category
  EXPECT_EQ(L"", Text(plain, &Asset::get_CategoryName));
  EXPECT_EQ(L"a deep red", Text(asset, &Asset::get_Description));
  CComBSTR none;
  EXPECT_EQ(E_FAIL, plain->get_Description(&none));  // no description property
  // Writing does not create the missing property.
  EXPECT_EQ(E_FAIL, plain->put_Description(CComBSTR(L"x")));
  AssetLocalTypeEnum localType{};
  ASSERT_EQ(S_OK, asset->get_LocalType(&localType));
  EXPECT_EQ(kMetalLocalType, localType);
  EXPECT_EQ(E_FAIL, plain->get_LocalType(&localType));  // no local name the engine knows
  VARIANT_BOOL used = VARIANT_TRUE;
  ASSERT_EQ(S_OK, asset->get_IsUsed(&used));
  EXPECT_EQ(VARIANT_FALSE, used);

  // The same text in other case changes nothing: the file stays as it was.
  const std::string before = QzTest::FileBytes(path_);
  // Compared without case, RED equals Red, so nothing is committed, and S_OK is returned all the
  // same.
  EXPECT_EQ(S_OK, asset->put_DisplayName(CComBSTR(L"RED")));
  EXPECT_EQ(S_OK, asset->put_Description(CComBSTR(L"A DEEP RED")));
  EXPECT_EQ(before, QzTest::FileBytes(path_));
  ASSERT_EQ(S_OK, asset->put_DisplayName(CComBSTR(L"Scarlet")));
  ASSERT_EQ(S_OK, asset->put_Description(CComBSTR(L"brighter")));
  scope_.Restart();
  ASSERT_TRUE(Engine::OpenVelumLibrary(path_));
  // The object made before the restart answers with the new texts: it finds its asset in the newly
  // loaded library.
  EXPECT_EQ(L"Scarlet", Text(asset, &Asset::get_DisplayName));
  EXPECT_EQ(L"brighter", Text(asset, &Asset::get_Description));
  LONG count = 0;
  ASSERT_EQ(S_OK, asset->get_Count(&count));
  // a1 was built with the description as its one property, and rewriting its text added none.
  EXPECT_EQ(1, count);
}

TEST_F(AssetsTest, AReadOnlyLibrarysAssetsRefuseEveryChange) {
  CComPtr<AssetLibrary> library = OpenPaints(true);
  CComPtr<Asset> red = Item(List(library, &AssetLibrary::get_AppearanceAssets), CComVariant(L"a2"));
  CComPtr<MaterialAsset> material;
  ASSERT_EQ(S_OK, Item(List(library, &AssetLibrary::get_MaterialAssets), CComVariant(template_->id.c_str()))
                      ->QueryInterface(IID_MaterialAsset, reinterpret_cast<void**>(&material)));
  const std::string before = QzTest::FileBytes(path_);
  EXPECT_EQ(E_FAIL, red->put_DisplayName(CComBSTR(L"Other")));
  EXPECT_EQ(E_FAIL, red->put_Description(CComBSTR(L"Other")));
  // The red asset is of the right type for put_AppearanceAsset, so the read-only library is what
  // refuses it.
  EXPECT_EQ(E_FAIL, material->put_AppearanceAsset(red));
  EXPECT_EQ(before, QzTest::FileBytes(path_));
}

TEST_F(AssetsTest, AMaterialsSubAssetsAreReplacedByAssetsOfTheirType) {
  CComPtr<AssetLibrary> library = OpenPaints();
  CComPtr<MaterialAsset> material;
  ASSERT_EQ(S_OK, Item(List(library, &AssetLibrary::get_MaterialAssets), CComVariant(template_->id.c_str()))
                      ->QueryInterface(IID_MaterialAsset, reinterpret_cast<void**>(&material)));
  CComPtr<Asset> red = Item(List(library, &AssetLibrary::get_AppearanceAssets), CComVariant(L"a2"));
  CComPtr<Asset> granite = Item(List(library, &AssetLibrary::get_PhysicalAssets), CComVariant(1));
  CComPtr<Asset> steel = Item(List(library, &AssetLibrary::get_MaterialAssets), CComVariant(L"m1"));
  // Of the wrong type, or no asset of this system.
  EXPECT_EQ(E_INVALIDARG, material->put_AppearanceAsset(granite));
  EXPECT_EQ(E_INVALIDARG, material->put_PhysicalAsset(red));
  EXPECT_EQ(E_INVALIDARG, material->put_AppearanceAsset(steel));
  EXPECT_EQ(E_INVALIDARG, material->put_AppearanceAsset(nullptr));
  QzTest::FakeDispatch foreign;
  // Not told to answer IID_Asset, so it is refused as a stranger. The cast to IDispatch first
  // picks the base whose vtable begins like that of Asset.
  EXPECT_EQ(E_INVALIDARG, material->put_AppearanceAsset(reinterpret_cast<Asset*>(static_cast<IDispatch*>(&foreign))));

  ASSERT_EQ(S_OK, material->put_AppearanceAsset(red));
  ASSERT_EQ(S_OK, material->put_PhysicalAsset(granite));
  // Both sub-assets are read back from the file, through the material object made before the
  // restart.
  scope_.Restart();
  ASSERT_TRUE(Engine::OpenVelumLibrary(path_));
  CComPtr<Asset> appearance;
  CComPtr<Asset> physical;
  ASSERT_EQ(S_OK, material->get_AppearanceAsset(&appearance));
  ASSERT_EQ(S_OK, material->get_PhysicalAsset(&physical));
  EXPECT_EQ(L"Red Paint", Text(appearance, &Asset::get_DisplayName));
  EXPECT_EQ(L"Granite", Text(physical, &Asset::get_DisplayName));
  // An asset whose own asset went cannot be connected.
  CComPtr<Asset> oak = Item(List(library, &AssetLibrary::get_AppearanceAssets), CComVariant(L"a1"));
  ASSERT_TRUE(Engine::DeleteAssets(path_, {L"a1"}));
  // Blue Paint has the right type, so the answer is E_FAIL for a vanished asset and not the
  // E_INVALIDARG of a wrong argument.
  EXPECT_EQ(E_FAIL, material->put_AppearanceAsset(oak));
}

TEST_F(AssetsTest, TexturesOfAnAppearance) {
  CComPtr<AssetLibrary> library = OpenPaints();
  CComPtr<Asset> red = Item(List(library, &AssetLibrary::get_AppearanceAssets), CComVariant(L"a2"));
  CComPtr<Asset> steel = Item(List(library, &AssetLibrary::get_MaterialAssets), CComVariant(L"m1"));
  VARIANT_BOOL hasTexture = VARIANT_TRUE;
  // No texture is an answer and not an error, for an appearance and for a material alike.
  ASSERT_EQ(S_OK, red->get_HasTexture(&hasTexture));
  EXPECT_EQ(VARIANT_FALSE, hasTexture);
  ASSERT_EQ(S_OK, steel->get_HasTexture(&hasTexture));
  EXPECT_EQ(VARIANT_FALSE, hasTexture);
  AssetLocalTypeEnum localType{};
  EXPECT_EQ(E_FAIL, steel->get_LocalType(&localType));

  CQzAssets* assets = QzLiveObjects<CQzAssetLibrary>::FromUnknown(library)->GetAssets();
  AssetIdentity identity;
  MakeAssetIdentity(identity, L"a2", kAppearanceAssetType);
  ASSERT_EQ(S_OK, SetTextureConnection(identity, assets, L"gloss", true));
  // The object taken before the connection sees it, since it asks the library when it is called.
  ASSERT_EQ(S_OK, red->get_HasTexture(&hasTexture));
  EXPECT_EQ(VARIANT_TRUE, hasTexture);

  CComPtr<AssetTexture> texture;
  ASSERT_EQ(S_OK, CreateAssetTextureDispatch(assets, identity, L"gloss", &texture));
  AssetTextureTypeEnum type{};
  ASSERT_EQ(S_OK, texture->get_TextureType(&type));
  // A texture made by a plain connection is a bitmap until it is exchanged.
  EXPECT_EQ(kBitmapTexture, type);
  EXPECT_EQ(E_FAIL, texture->ChangeTextureType(static_cast<AssetTextureTypeEnum>(0x18600), CComVariant()));
  ASSERT_EQ(S_OK, texture->ChangeTextureType(kWoodTexture, CComVariant(L"oak.png")));
  ASSERT_EQ(S_OK, texture->get_TextureType(&type));
  EXPECT_EQ(kWoodTexture, type);  // the same object names the new texture
  LONG count = 0;
  ASSERT_EQ(S_OK, texture->get_Count(&count));
  EXPECT_EQ(3, count);
  CComPtr<Asset> asAsset;
  EXPECT_EQ(E_NOINTERFACE, texture->QueryInterface(IID_Asset, reinterpret_cast<void**>(&asAsset)));
}

TEST(AssetValueData, EachConstructorMakesItsKind) {
  CComBSTR bstr(L"Brass");
  struct Case {
    const char* name;
    AssetValueData data;
    uint32_t kind;
    bool single;
    const wchar_t* newName;
  };
  // The vectors are told whether one value is meant; a Boolean and a new name are single. The
  // literal needs a constructor for const wchar_t*: a pointer converts to bool by a standard
  // conversion, which overload resolution prefers to making a std::wstring, so the kind would
  // silently be Boolean. A null text becomes an empty new name.
  const Case cases[] = {
      {"a boolean", AssetValueData(true), kAssetValueBoolean, true, L""},
      {"integers", AssetValueData(std::vector<int32_t>{1, 2}, false), kAssetValueIntegers, false, L""},
      {"doubles", AssetValueData(std::vector<double>{0.5}, true), kAssetValueDoubles, true, L""},
      {"strings", AssetValueData(std::vector<std::wstring>{L"a"}, true), kAssetValueStrings, true, L""},
      {"colours", AssetValueData(std::vector<GRxColor>{}, false), kAssetValueColors, false, L""},
      {"a new name", AssetValueData(std::wstring(L"Oak")), kAssetValueNewName, true, L"Oak"},
      {"a new name as a literal", AssetValueData(L"Oak"), kAssetValueNewName, true, L"Oak"},
      {"a new name as a BSTR", AssetValueData(static_cast<BSTR>(bstr)), kAssetValueNewName, true, L"Brass"},
      {"a null text", AssetValueData(static_cast<const wchar_t*>(nullptr)), kAssetValueNewName, true, L""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.kind, c.data.Kind);
    EXPECT_EQ(c.single, c.data.SingleValue);
    EXPECT_EQ(c.newName, c.data.NewName);
  }
}

TEST(AssetCategoryPaths, GoBetweenTheEngineAndTheDisplayForm) {
  struct Case {
    const wchar_t* engine;
    const wchar_t* display;
  };
  // Each slash becomes a colon and a blank, also at the ends, so /a/ starts and ends with that
  // pair.
  const Case cases[] = {
      {L"a/b/c", L"a: b: c"},
      {L"Metal", L"Metal"},
      {L"", L""},
      {L"/a/", L": a: "},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.display, CategoryPathForDisplay(c.engine));
    EXPECT_EQ(c.engine, CategoryPathForEngine(c.display));
  }
  EXPECT_EQ(L"a:b", CategoryPathForEngine(L"a:b"));  // no blank: left alone
  // The first colon is followed by a colon and stays; the second has the blank and becomes the
  // slash.
  EXPECT_EQ(L"a:/b", CategoryPathForEngine(L"a:: b"));
}

TEST(MakeUniqueAssetName, PrefixesTheBaseThenNumbersIt) {
  std::set<std::wstring> names;
  std::vector<std::wstring> made;
  for (int i = 0; i < 3; ++i) {
    // Each name goes into the set before the next round, so the base is free first, then taken,
    // then taken together with (1).
    made.push_back(MakeUniqueAssetName(names, L"New Material"));
    names.insert(made.back());
  }
  EXPECT_EQ((std::vector<std::wstring>{L"Custom New Material", L"Custom New Material(1)", L"Custom New Material(2)"}),
            made);
  // Exact comparison: a name in other case is another name.
  EXPECT_EQ(L"Custom Glass", MakeUniqueAssetName({L"custom glass"}, L"Glass"));
  // Counts on from 1 until a number is free: (1) is taken, (2) is not.
  EXPECT_EQ(L"Custom Glass(2)", MakeUniqueAssetName({L"Custom Glass", L"Custom Glass(1)"}, L"Glass"));
}

TEST_F(AssetsTest, AScriptWalksALibrarysAssetsByName) {
  CComPtr<AssetLibrary> library = OpenPaints();
  CComPtr<IDispatch> lib(library);
  CComVariant list;
  // Late binding: members are found by their text name through IDispatch, as a script engine does,
  // so a wrong name or result type would show here and not in the early-bound tests.
  ASSERT_EQ(S_OK, ByName(lib, L"MaterialAssets", DISPATCH_PROPERTYGET, {}, &list));
  ASSERT_EQ(VT_DISPATCH, list.vt);
  CComVariant count;
  ASSERT_EQ(S_OK, ByName(list.pdispVal, L"Count", DISPATCH_PROPERTYGET, {}, &count));
  // m1, m2, m3 and the template.
  EXPECT_EQ(4, count.lVal);
  CComVariant enumerator;
  // For Each in a script asks for this DISPID with both flags set, so the call must not insist on
  // one of them.
  ASSERT_EQ(S_OK, QzTest::ById(list.pdispVal, DISPID_NEWENUM, DISPATCH_PROPERTYGET | DISPATCH_METHOD, {}, &enumerator));
  CComPtr<IEnumVARIANT> walk;
  ASSERT_EQ(S_OK, enumerator.punkVal->QueryInterface(IID_IEnumVARIANT, reinterpret_cast<void**>(&walk)));
  std::vector<std::wstring> displayNames;
  CComVariant item;
  while (walk->Next(1, &item, nullptr) == S_OK) {
    CComVariant name;
    CComVariant displayName;
    EXPECT_EQ(S_OK, ByName(item.pdispVal, L"Name", DISPATCH_PROPERTYGET, {}, &name));
    ASSERT_EQ(S_OK, ByName(item.pdispVal, L"DisplayName", DISPATCH_PROPERTYGET, {}, &displayName));
    displayNames.push_back(displayName.bstrVal);
    item.Clear();
  }
  EXPECT_EQ(4u, displayNames.size());
  CComVariant steel;
  // A script's list("steel") calls the default member; the text matches the display name Steel in
  // other case.
  ASSERT_EQ(S_OK, QzTest::ById(list.pdispVal, DISPID_VALUE, DISPATCH_PROPERTYGET, {CComVariant(L"steel")}, &steel));
  CComVariant type;
  ASSERT_EQ(S_OK, ByName(steel.pdispVal, L"Type", DISPATCH_PROPERTYGET, {}, &type));
  EXPECT_EQ(0x0301CA00, type.lVal);
  CComVariant sub;
  // Steel has no appearance under it; the getter hands out an object all the same.
  ASSERT_EQ(S_OK, ByName(steel.pdispVal, L"AppearanceAsset", DISPATCH_PROPERTYGET, {}, &sub));
  CComVariant favorites;
  ASSERT_EQ(S_OK, ByName(CComPtr<IDispatch>(server_), L"FavoriteAssets", DISPATCH_PROPERTYGET, {}, &favorites));
  ASSERT_EQ(S_OK, ByName(favorites.pdispVal, L"Count", DISPATCH_PROPERTYGET, {}, &count));
  // The favourites library was just created and has no assets.
  EXPECT_EQ(0, count.lVal);
}

TEST_F(AssetsTest, NothingStaysAliveOnceReleased) {
  {
    // The inner block lets the smart pointers release before the check; a CQzAsset still alive
    // would point to a reference that is never given back.
    CComPtr<AssetLibrary> library = OpenPaints();
    // The list is a temporary and goes at the end of this statement, before the unload.
    CComPtr<Asset> kept = Item(List(library, &AssetLibrary::get_MaterialAssets), CComVariant(1));
    // The asset outlives its list and its library's unload.
    ASSERT_EQ(S_OK, library->Unload());
  }
  EXPECT_TRUE(QzLiveObjects<CQzAsset>::All().empty());
}

}  // namespace

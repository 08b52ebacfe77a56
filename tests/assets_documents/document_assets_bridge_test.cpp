// A part's active material and appearance through the private factory and the part document's
// ActiveMaterial and ActiveAppearance, and the factory's translations between framework styles and
// asset objects.
#include <functional>

#include "document_assets_fixture.h"
#include "fbxvelumapiutils.h"
#include "pmxpartdoc.h"
#include "qztest_fakes.h"
#include "qzassetlibraries.h"
#include "ucxstylerequests.h"

namespace {

// The fixture's namespace brings ATL's pointers and Engine (FBxVelumAPIUtils) too.
using namespace QzDocumentAssetsTest;

// These tests put a material or an appearance on a part through the factory, read it back, and
// check which requests were run and which styles the part then holds. SetUp gives the part its
// styles, writes and opens a library beside it, and makes Bronze the active material, so the tests
// start with an appearance that follows Bronze. Library fetches what is to be set, Active reads
// the result back, and Styles shows whether anything was copied in. The request log is drained
// before a step whose requests are compared, because SetUp and earlier steps log there too.
class DocumentAssetsBridge : public DocumentAssets {
 protected:
  void SetUp() override {
    DocumentAssets::SetUp();
    part_ = Fixture();  // appearances a1 "Red", a2 "Shared"; materials m1 "Shared", m2 "Steel", m3 "Oak"
    path_ = scope_.Path(L"paints.qrvllib");
    QzTest::LibraryBuilder builder(L"Paints");
    // Chrome is a name the part lacks, while Red is also the name of its a1. The ids become
    // lib-Chrome and lib-Red, which match no internal name in the part, so Red can be matched to
    // a1 only by its display name.
    for (const wchar_t* name : {L"Chrome", L"Red"}) {
      FBxVelumAssetPtr look = Engine::GetTemplateAppearance(L"Metal");
      look->id = std::wstring(L"lib-") + name;
      Engine::SetAssetUIName(look, name);
      builder.Add(look);
    }
    builder.Asset(L"lib-wood", L"material", L"Wood");
    // The order matters: the file has to exist before the engine can open it, and the library is
    // asked for below by the path the engine knows it under.
    ASSERT_TRUE(builder.WriteTo(path_));
    ASSERT_TRUE(Engine::OpenVelumLibrary(path_));
    libraries_ = new CQzAssetLibraries(nullptr);
    // This reference is given back by ExternalRelease in TearDown. The fixture holds none on
    // library_, so library_ is for use only while libraries_ is held.
    libraries_->ExternalAddRef();
    ASSERT_EQ(S_OK, libraries_->FindOrCreateLibrary(Engine::FindCaseSensitiveLibPath(path_), &library_));
    // The part's material: Steel, whose own appearance a material's create made.
    assets_ = AssetsOf(part_);
    document_ = QzLiveObjects<CQzAssets>::FromUnknown(assets_)->Document();
    // Bronze is made through the collection because the tests need a material with a rendering
    // style. Oak, which comes from the loaded styles, has none.
    ASSERT_EQ(S_OK, assets_->Add(kMaterialAssetType, CComBSTR(L""), CComVariant(), CComVariant(L"Bronze"), &bronze_));
    ASSERT_EQ(S_OK, factory_->SetPartActiveAsset(part_, false, bronze_));
  }
  void TearDown() override {
    // The smart pointers are emptied by hand because members are destroyed only after TearDown has
    // returned, when the libraries and the base fixture's documents would already be gone.
    bronze_.Release();
    assets_.Release();
    libraries_->ExternalRelease();
    DocumentAssets::TearDown();
  }
  CComPtr<Asset> Library(const wchar_t* name, bool appearance = true) {
    CComPtr<AssetsEnumerator> list;
    EXPECT_EQ(S_OK, appearance ? library_->get_AppearanceAssets(&list) : library_->get_MaterialAssets(&list));
    CComPtr<Asset> asset;
    EXPECT_EQ(S_OK, list->get_Item(CComVariant(name), &asset));
    return asset;
  }
  CComPtr<Asset> Active(bool appearance, bool* follows = nullptr) {
    CComPtr<Asset> asset;
    // For an appearance this starts as false, so a true handed to the caller can only have been
    // written by the factory.
    bool followsMaterial = !appearance;
    EXPECT_EQ(S_OK, factory_->GetPartActiveAsset(part_, appearance, &asset, &followsMaterial));
    if (follows) *follows = followsMaterial;
    return asset;
  }
  // The flag runs the other way from the one in Active and Library: true counts materials here,
  // but selects appearances there.
  size_t Styles(bool material) {
    FWxStyles all;
    Collection(0, material)->GetAllStyles(all, 0);
    return all.size();
  }

  Document* part_ = nullptr;
  std::wstring path_;
  CQzAssetLibraries* libraries_ = nullptr;
  CQzAssetLibrary* library_ = nullptr;
  CComPtr<Assets> assets_;
  _IQzTalmarisDocumentSupport* document_ = nullptr;
  CComPtr<Asset> bronze_;
};

TEST_F(DocumentAssetsBridge, TheActiveAppearanceFollowsTheMaterialUntilOneIsSet) {
  EXPECT_EQ(L"Bronze", DisplayNameOf(Active(false)));
  bool follows = false;
  CComPtr<Asset> look = Active(true, &follows);
  EXPECT_TRUE(follows);
  auto* material = static_cast<FWxMaterialStyle*>(Collection(0, true)->GetStyleByName(L"Bronze", 0));
  ASSERT_NE(nullptr, material->GetRenderingStyle());
  // While the appearance follows the material, the asset handed out is the one for Bronze's own
  // rendering style, so both carry the same internal name.
  EXPECT_EQ(material->GetRenderingStyle()->GetInternalName(), NameOf(look));

  // A library appearance: copied in once, then the same style again.
  const size_t before = Styles(false);
  TakeRequestLog();
  ASSERT_EQ(S_OK, factory_->SetPartActiveAsset(part_, true, Library(L"Chrome")));
  // The copy has to come first, since the part can only be given a style that its document already
  // holds.
  EXPECT_EQ((std::vector<std::string>{"CreateVelumStyle RenderingStyles Chrome", "ColorChange Chrome"}),
            TakeRequestLog());
  EXPECT_EQ(before + 1, Styles(false));
  EXPECT_EQ(L"Chrome", DisplayNameOf(Active(true, &follows)));
  EXPECT_FALSE(follows);
  // The library asset is fetched afresh, yet the Chrome style made above is found again, so the
  // colour change is the only request.
  ASSERT_EQ(S_OK, factory_->SetPartActiveAsset(part_, true, Library(L"Chrome")));
  EXPECT_EQ((std::vector<std::string>{"ColorChange Chrome"}), TakeRequestLog());
  // A library appearance whose name a style of the part has: that style, nothing copied.
  ASSERT_EQ(S_OK, factory_->SetPartActiveAsset(part_, true, Library(L"Red")));
  EXPECT_EQ((std::vector<std::string>{"ColorChange Red"}), TakeRequestLog());
  // The active appearance is the part's own a1 and not a copy of lib-Red, which is also why the
  // count below stays at one more than before.
  EXPECT_EQ(L"a1", NameOf(Active(true)));
  EXPECT_EQ(before + 1, Styles(false));
  // Undone: Chrome again.
  ASSERT_TRUE(RSeTxnMgr::UndoTxn(RSeTxnMgr::kLastCompletedTxn).IsSuccess());
  // The last completed transaction is the change to Red, so one undo goes back to Chrome and no
  // further.
  EXPECT_EQ(L"Chrome", DisplayNameOf(Active(true)));
  // Nothing: the material's own again.
  ASSERT_EQ(S_OK, factory_->SetPartActiveAsset(part_, true, nullptr));
  // A null appearance is a valid request that removes the part's own choice. A null material is
  // refused, as the next test shows.
  EXPECT_EQ((std::vector<std::string>{"ColorChange reset"}), TakeRequestLog());
  Active(true, &follows);
  EXPECT_TRUE(follows);
  // A document appearance, by its internal name.
  CComPtr<Asset> shared;
  ASSERT_EQ(S_OK, assets_->get_Item(CComVariant(L"a2"), &shared));
  ASSERT_EQ(S_OK, factory_->SetPartActiveAsset(part_, true, shared));
  EXPECT_EQ(L"a2", NameOf(Active(true)));
}

TEST_F(DocumentAssetsBridge, RefusalsChangeNothing) {
  // The fixture's part is document 0, so this assembly is Doc(1).
  NewDocument(2);
  QzTest::FakeDispatch foreign;
  // The stored styles are compared as a whole at the end, which would also show a change that ran
  // without a logged request.
  const std::optional<std::wstring> before = Scene(0)->GetRSeDb()->GetValue(kFWxStylesDatabaseKey);
  TakeRequestLog();
  struct Case {
    const char* what;
    Document* document;
    bool appearance;
    CComPtr<Asset> asset;
    HRESULT expected;
  };
  // A wrong kind of document or asset gives E_INVALIDARG, while an object that is not one of the
  // server's assets, or no document at all, gives E_FAIL. The last row passes a null asset for the
  // appearance, which is valid on a part, so the failure there comes from the document alone.
  const Case cases[] = {
      {"an assembly", Doc(1), false, bronze_, E_INVALIDARG},
      {"a material for the appearance", part_, true, bronze_, E_INVALIDARG},
      {"an appearance for the material", part_, false, Library(L"Chrome"), E_INVALIDARG},
      {"no material", part_, false, nullptr, E_INVALIDARG},
      {"a client's own object", part_, true, reinterpret_cast<Asset*>(static_cast<IDispatch*>(&foreign)), E_FAIL},
      {"no document", nullptr, true, nullptr, E_FAIL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.expected, factory_->SetPartActiveAsset(c.document, c.appearance, c.asset));
  }
  EXPECT_TRUE(TakeRequestLog().empty());
  EXPECT_EQ(before, Scene(0)->GetRSeDb()->GetValue(kFWxStylesDatabaseKey));
  CComPtr<Asset> none;
  // Starts as true so that the check for false proves the refusal wrote to it.
  bool follows = true;
  EXPECT_EQ(E_INVALIDARG, factory_->GetPartActiveAsset(Doc(1), true, &none, &follows));
  EXPECT_FALSE(follows);
  EXPECT_EQ(E_FAIL, factory_->GetPartActiveAsset(nullptr, true, &none, &follows));
  // A part without a material.
  Document* bare = NewDocument(1);
  // A new part has no active material, and that is reported as a failure and not as success with a
  // null asset.
  EXPECT_EQ(E_FAIL, factory_->GetPartActiveAsset(bare, false, &none, &follows));
  EXPECT_EQ(nullptr, none);
}

TEST_F(DocumentAssetsBridge, StylesAndAssetsTranslateBothWays) {
  FWxRenderingStyle* red = AsRenderingStyle(Collection(0, false)->GetStyleByInternalName(L"a1", 0));
  FWxMaterialStyle* oak = AsMaterialStyle(Collection(0, true)->GetStyleByInternalName(L"m3", 0));
  ASSERT_TRUE(red && oak);
  CComPtr<Asset> redAsset;
  ASSERT_EQ(S_OK, factory_->GetRenderingStyleAsset(part_, red, &redAsset));
  EXPECT_EQ(L"Red", DisplayNameOf(redAsset));
  CComPtr<Asset> oakAsset;
  ASSERT_EQ(S_OK, factory_->GetMaterialStyleAsset(part_, oak, &oakAsset));
  EXPECT_EQ(L"Oak", DisplayNameOf(oakAsset));
  // And back: the same framework objects.
  FWxRenderingStyle* rendering = nullptr;
  ASSERT_EQ(S_OK, factory_->GetAssetRenderingStyle(part_, redAsset, &rendering));
  EXPECT_EQ(red, rendering);
  // An address that belongs to no object: if the call succeeded without writing its result, the
  // comparison with oak would fail. It must not be dereferenced.
  FWxMaterialStyle* material = reinterpret_cast<FWxMaterialStyle*>(0x10);
  ASSERT_EQ(S_OK, factory_->GetAssetMaterialStyle(part_, oakAsset, &material));
  EXPECT_EQ(oak, material);
  // Another kind, or a library asset (its id names no style): E_INVALIDARG; the collection leaves
  // the material's out value as it was, the factory has cleared it before.
  rendering = red;
  EXPECT_EQ(E_INVALIDARG, factory_->GetAssetRenderingStyle(part_, oakAsset, &rendering));
  EXPECT_EQ(nullptr, rendering);
  material = oak;
  // This call goes straight to the collection, past the factory. Together with the same call
  // through the factory below it shows which of the two layers clears the result: oak survives
  // here and becomes null there.
  EXPECT_EQ(E_INVALIDARG, QzLiveObjects<CQzAssets>::FromUnknown(assets_)->GetAssetMaterialStyle(
                              Library(L"Wood", false), &material));
  EXPECT_EQ(oak, material);
  EXPECT_EQ(E_INVALIDARG, factory_->GetAssetMaterialStyle(part_, Library(L"Wood", false), &material));
  EXPECT_EQ(nullptr, material);
  CComPtr<Asset> noAsset;
  EXPECT_EQ(E_INVALIDARG, factory_->GetRenderingStyleAsset(part_, nullptr, &noAsset));
  EXPECT_EQ(E_INVALIDARG, factory_->GetAssetRenderingStyle(part_, nullptr, &rendering));

  CComPtr<Asset> byName;
  ASSERT_EQ(S_OK, factory_->GetAppearanceAssetByName(part_, L"Red", &byName));
  EXPECT_EQ(L"a1", NameOf(byName));
  CComPtr<Asset> none;
  EXPECT_EQ(E_FAIL, factory_->GetAppearanceAssetByName(part_, L"red", &none));  // exact
  EXPECT_EQ(E_FAIL, factory_->GetAppearanceAssetByName(nullptr, L"Red", &none));
}

// Every row: missing arguments are refused before the lookup, and a document without assets
// (a drawing) answers E_FAIL with the out values cleared.
TEST_F(DocumentAssetsBridge, TheFactoryRowsRefuseMissingArgumentsAndClearTheirOuts) {
  Document* drawing = NewDocument(4);
  FWxRenderingStyle* red = AsRenderingStyle(Collection(0, false)->GetStyleByInternalName(L"a1", 0));
  FWxMaterialStyle* oak = AsMaterialStyle(Collection(0, true)->GetStyleByInternalName(L"m3", 0));
  ASSERT_TRUE(red && oak);
  CComPtr<Asset> redAsset;
  // The assets are looked up by internal name here, and Item takes a display name such as Oak as
  // well.
  ASSERT_EQ(S_OK, assets_->get_Item(CComVariant(L"a1"), &redAsset));
  CComPtr<Asset> oakAsset;
  ASSERT_EQ(S_OK, assets_->get_Item(CComVariant(L"m3"), &oakAsset));
  // A value that is neither null nor a real asset, so a result that was cleared can be told from
  // one that was never touched.
  Asset* const stale = reinterpret_cast<Asset*>(0x10);
  // An asset handed out is the caller's to release.
  auto drop = [&](HRESULT hr, Asset* out) {
    // The sentinel has to be excluded as well as null, because calling Release through it would
    // crash. Row 45 leaves it in place whenever it passes no out pointer.
    if (SUCCEEDED(hr) && out && out != stale) out->Release();
    return hr;
  };
  // Each call is given the document and whether its outs (and required inputs) are there; it
  // answers whether the outs it was given were cleared.
  struct Row {
    const char* what;
    std::function<HRESULT(Document*, bool given, bool& cleared)> call;
  };
  const Row rows[] = {
      {"43", [&](Document* d, bool given, bool& cleared) {
         Asset* out = stale;
         bool follows = true;
         // This call has no input besides the document, so the argument left out is the second out
         // pointer. The asset pointer is always passed and is judged in both cases.
         const HRESULT hr = factory_->GetPartActiveAsset(d, true, &out, given ? &follows : nullptr);
         cleared = !out && (!given || !follows);
         return drop(hr, out);
       }},
      {"45", [&](Document* d, bool given, bool& cleared) {
         Asset* out = stale;
         const HRESULT hr = factory_->GetAppearanceAssetByName(d, L"Red", given ? &out : nullptr);
         // Without an out pointer there is nothing to clear, so the answer is true by definition.
         cleared = !given || !out;
         return drop(hr, out);
       }},
      {"46", [&](Document* d, bool given, bool& cleared) {
         Asset* out = stale;
         // From here on the argument left out is the input, and the out pointer is always passed,
         // so clearing can be judged in both cases.
         const HRESULT hr = factory_->GetRenderingStyleAsset(d, given ? red : nullptr, &out);
         cleared = !out;
         return drop(hr, out);
       }},
      {"47", [&](Document* d, bool given, bool& cleared) {
         Asset* out = stale;
         const HRESULT hr = factory_->GetMaterialStyleAsset(d, given ? oak : nullptr, &out);
         cleared = !out;
         return drop(hr, out);
       }},
      {"48", [&](Document* d, bool given, bool& cleared) {
         // Starts at a real style, so a null afterwards must have been written by the call.
         FWxRenderingStyle* out = red;
         const HRESULT hr = factory_->GetAssetRenderingStyle(d, given ? redAsset.p : nullptr, &out);
         cleared = !out;
         return hr;
       }},
      {"49", [&](Document* d, bool given, bool& cleared) {
         FWxMaterialStyle* out = oak;
         const HRESULT hr = factory_->GetAssetMaterialStyle(d, given ? oakAsset.p : nullptr, &out);
         cleared = !out;
         return hr;
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    bool cleared = false;
    EXPECT_EQ(E_FAIL, row.call(drawing, true, cleared));
    EXPECT_TRUE(cleared);
    // The drawing would give E_FAIL if it were looked up first, as the call above shows.
    // E_INVALIDARG here therefore proves that the arguments are checked before the document's
    // assets.
    EXPECT_EQ(E_INVALIDARG, row.call(drawing, false, cleared));
    EXPECT_EQ(E_INVALIDARG, row.call(part_, false, cleared));
    // The same call with nothing missing succeeds on the part, so the refusals above are due to
    // the drawing or the missing argument and not to the row itself.
    EXPECT_EQ(S_OK, row.call(part_, true, cleared));
  }
}

TEST_F(DocumentAssetsBridge, ThePartsActiveMembersByNameAsAScriptWould) {
  using QzTest::ByName;
  CComVariant material;
  ASSERT_EQ(S_OK, ByName(part_, L"ActiveMaterial", DISPATCH_PROPERTYGET, {}, &material));
  ASSERT_EQ(VT_DISPATCH, material.vt);
  CComVariant name;
  ASSERT_EQ(S_OK, ByName(material.pdispVal, L"DisplayName", DISPATCH_PROPERTYGET, {}, &name));
  EXPECT_EQ(CComVariant(L"Bronze"), name);
  CComPtr<Asset> oak;
  ASSERT_EQ(S_OK, assets_->get_Item(CComVariant(L"Oak"), &oak));
  ASSERT_EQ(S_OK, ByName(part_, L"ActiveMaterial", DISPATCH_PROPERTYPUTREF, {CComVariant(CComPtr<IDispatch>(oak))}));
  material.Clear();
  ASSERT_EQ(S_OK, ByName(part_, L"ActiveMaterial", DISPATCH_PROPERTYGET, {}, &material));
  ASSERT_EQ(S_OK, ByName(material.pdispVal, L"Name", DISPATCH_PROPERTYGET, {}, &name));
  // Name gives the internal name m3, although the asset was looked up by its display name, Oak.
  EXPECT_EQ(CComVariant(L"m3"), name);
  // Oak has no rendering style of its own, so no appearance can be read (the material's own is
  // what an appearance is told apart from): back to Bronze.
  CComVariant none;
  EXPECT_EQ(E_FAIL, ByName(part_, L"ActiveAppearance", DISPATCH_PROPERTYGET, {}, &none));
  ASSERT_EQ(S_OK, ByName(part_, L"ActiveMaterial", DISPATCH_PROPERTYPUTREF, {CComVariant(CComPtr<IDispatch>(bronze_))}));
  CComPtr<IDispatch> chrome(Library(L"Chrome"));
  ASSERT_EQ(S_OK, ByName(part_, L"ActiveAppearance", DISPATCH_PROPERTYPUTREF, {CComVariant(chrome)}));
  CComVariant look;
  ASSERT_EQ(S_OK, ByName(part_, L"ActiveAppearance", DISPATCH_PROPERTYGET, {}, &look));
  ASSERT_EQ(S_OK, ByName(look.pdispVal, L"DisplayName", DISPATCH_PROPERTYGET, {}, &name));
  EXPECT_EQ(CComVariant(L"Chrome"), name);
  // Nothing puts back the material's own.
  CComVariant nothing(static_cast<IDispatch*>(nullptr));
  // The variant is of type VT_DISPATCH with a null pointer, which is how a script passes Nothing.
  // It is not the same as an empty variant.
  ASSERT_EQ(S_OK, ByName(part_, L"ActiveAppearance", DISPATCH_PROPERTYPUTREF, {nothing}));
  bool follows = false;
  Active(true, &follows);
  EXPECT_TRUE(follows);
  // The material takes no Nothing, in line with the factory's refusal of a null material.
  EXPECT_EQ(E_INVALIDARG, ByName(part_, L"ActiveMaterial", DISPATCH_PROPERTYPUTREF, {nothing}));
}

}  // namespace

// An asset copied into a document (a new style, or an existing one brought up to date from its
// library), a document style deleted, and a document asset duplicated under a new name: each one
// document request that the transaction manager undoes.
#include <set>

#include "document_assets_fixture.h"
#include "fbxvelumapiutils.h"
#include "qzassetlibraries.h"
#include "qztest_application.h"

namespace {

// The fixture's namespace brings ATL's pointers and Engine (FBxVelumAPIUtils) too.
using namespace QzDocumentAssetsTest;
namespace A = quorvel::platform::assets;

// These tests call CopyTo, Delete and Duplicate on assets from a small library and from open
// documents, and check the outcome in the returned asset, in the request log and in the document's
// style collection. SetUp writes the library file, opens it and gets library_ from libraries_,
// whose reference is held until TearDown. The log is drained before a step whose requests are
// compared, so that preparation is not counted. An undo takes back the last completed transaction,
// so it has to come after the change it is meant for, with no other change between them.
class DocumentAssetsCopy : public DocumentAssets {
 protected:
  void SetUp() override {
    DocumentAssets::SetUp();
    path_ = scope_.Path(L"paints.qrvllib");
    QzTest::LibraryBuilder builder(L"Paints");
    // The lambda is called on the spot, so the asset has its name before the builder gets it. Red
    // uses the Generic template because its generic_glossiness is read and changed later.
    builder.Add([] {
      FBxVelumAssetPtr look = Engine::GetTemplateAppearance(L"Generic");
      Engine::SetAssetUIName(look, L"Red");
      return look;
    }());
    builder.Add([] {
      FBxVelumAssetPtr look = Engine::GetTemplateAppearance(L"Metal");
      Engine::SetAssetUIName(look, L"Chrome");
      return look;
    }());
    ASSERT_TRUE(builder.WriteTo(path_));
    ASSERT_TRUE(Engine::OpenVelumLibrary(path_));
    libraries_ = new CQzAssetLibraries(nullptr);
    libraries_->ExternalAddRef();
    ASSERT_EQ(S_OK, libraries_->FindOrCreateLibrary(Engine::FindCaseSensitiveLibPath(path_), &library_));
  }
  void TearDown() override {
    libraries_->ExternalRelease();
    DocumentAssets::TearDown();
  }
  CComPtr<Asset> LibraryAppearance(const wchar_t* name) {
    CComPtr<AssetsEnumerator> list;
    EXPECT_EQ(S_OK, library_->get_AppearanceAssets(&list));
    CComPtr<Asset> asset;
    EXPECT_EQ(S_OK, list->get_Item(CComVariant(name), &asset));
    return asset;
  }
  // The variant takes a reference of its own, so the local pointer may let go of its reference on
  // return.
  static CComVariant Object(IUnknown* object) {
    CComPtr<IDispatch> dispatch;
    object->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch));
    return CComVariant(dispatch.p);
  }
  // VT_ERROR with DISP_E_PARAMNOTFOUND is how Automation marks an optional argument that was left
  // out. An empty variant would be a different input.
  static CComVariant Missing() {
    CComVariant missing;
    missing.vt = VT_ERROR;
    missing.scode = DISP_E_PARAMNOTFOUND;
    return missing;
  }
  double Gloss(Asset* asset) {
    CComPtr<AssetValue> value;
    EXPECT_EQ(S_OK, asset->get_Item(CComVariant(L"generic_glossiness"), &value));
    CComPtr<FloatAssetValue> gloss;
    if (value) value->QueryInterface(IID_FloatAssetValue, reinterpret_cast<void**>(&gloss));
    // Stays at -1 if the value is missing or is not a float, so a failed read cannot pass for the
    // glossiness a test expects.
    double read = -1;
    if (gloss) EXPECT_EQ(S_OK, gloss->get_Value(&read));
    return read;
  }

  std::wstring path_;
  CQzAssetLibraries* libraries_ = nullptr;
  CQzAssetLibrary* library_ = nullptr;
};

TEST_F(DocumentAssetsCopy, CopyToADocumentWithoutTheNameMakesAStyleAnsweredFromItsList) {
  // Three kinds of document at indexes 0 to 2, because the copy should work the same way in each
  // of them.
  NewDocument(1);
  NewDocument(2);
  NewDocument(8);
  CComPtr<Asset> chrome = LibraryAppearance(L"Chrome");
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    TakeRequestLog();
    CComPtr<Asset> copy;
    ASSERT_EQ(S_OK, chrome->CopyTo(Object(Doc(i)), Missing(), &copy));
    ASSERT_TRUE(copy);
    EXPECT_EQ(L"Chrome", DisplayNameOf(copy));
    CComPtr<IDispatch> parent;
    ASSERT_EQ(S_OK, copy->get_Parent(&parent));
    // The copy belongs to the target document and not to the library it came from. IsEqualObject
    // compares COM identity, so it holds even if the two pointers are to different interfaces.
    EXPECT_TRUE(parent.IsEqualObject(Doc(i)));
    EXPECT_EQ((std::vector<std::string>{"CreateVelumStyle RenderingStyles Chrome"}), TakeRequestLog());
    ASSERT_NE(nullptr, Collection(i, false)->GetStyleByName(L"Chrome", 0));
  }
  // A document asset into its own document: refused; into another document: copied.
  CComPtr<Assets> assets = AssetsOf(Doc(0));
  CComPtr<Asset> inPart;
  ASSERT_EQ(S_OK, assets->get_Item(CComVariant(L"Chrome"), &inPart));
  CComPtr<Asset> none;
  EXPECT_EQ(E_INVALIDARG, inPart->CopyTo(Object(Doc(0)), Missing(), &none));
  // The fourth document made in this test, so its styles are Collection(3) below. It has no Chrome
  // yet, which lets the copy go ahead without a replace argument.
  Document* other = NewDocument(1);
  CComPtr<Asset> copy;
  ASSERT_EQ(S_OK, inPart->CopyTo(Object(other), Missing(), &copy));
  // Undone with its transaction.
  ASSERT_TRUE(RSeTxnMgr::UndoTxn(RSeTxnMgr::kLastCompletedTxn).IsSuccess());
  EXPECT_EQ(nullptr, Collection(3, false)->GetStyleByName(L"Chrome", 0));
}

TEST_F(DocumentAssetsCopy, AnExistingStyleIsUpdatedOnlyWithReplaceAndWhenOutOfDate) {
  NewDocument(1);
  CComPtr<Asset> red = LibraryAppearance(L"Red");
  CComPtr<Asset> copy;
  ASSERT_EQ(S_OK, red->CopyTo(Object(Doc(0)), Missing(), &copy));
  // The pointer must be empty before its address is passed again further down, because CComPtr
  // asserts on that and would otherwise lose the reference it holds.
  copy.Release();
  // The variant below only points at this variable, so it has to live as long as byRefTrue is in
  // use.
  VARIANT_BOOL yes = VARIANT_TRUE;
  CComVariant byRefTrue;
  byRefTrue.vt = VT_BYREF | VT_BOOL;
  byRefTrue.pboolVal = &yes;
  CComVariant byRefNull;
  byRefNull.vt = VT_BYREF | VT_BOOL;
  byRefNull.pboolVal = nullptr;
  // Up to date: nothing to do, whichever true replace.
  struct Case {
    const char* what;
    CComVariant replace;
    HRESULT expected;
  };
  // The style Red already exists, so without a true replace the copy is refused. The integer 1
  // does not count as true; only a boolean does, given directly or by reference. With a true
  // replace the answer is S_FALSE, because the style still equals the library's asset.
  const Case cases[] = {
      {"no replace", Missing(), E_INVALIDARG},
      {"false", CComVariant(false), E_INVALIDARG},
      {"VT_I4 1", CComVariant(1), E_INVALIDARG},
      {"a reference without storage", byRefNull, DISP_E_TYPEMISMATCH},
      {"true", CComVariant(true), S_FALSE},
      {"VT_BYREF | VT_BOOL true", byRefTrue, S_FALSE},
  };
  TakeRequestLog();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CComPtr<Asset> none;
    // S_FALSE passes a SUCCEEDED test but comes with no asset, so a caller has to look at the
    // pointer before using it.
    EXPECT_EQ(c.expected, red->CopyTo(Object(Doc(0)), c.replace, &none));
    EXPECT_EQ(nullptr, none);
  }
  EXPECT_TRUE(TakeRequestLog().empty());

  // The library's asset changes (a new version): one update request brings the style up to date.
  CComPtr<AssetValue> value;
  ASSERT_EQ(S_OK, red->get_Item(CComVariant(L"generic_glossiness"), &value));
  CComPtr<FloatAssetValue> gloss;
  ASSERT_EQ(S_OK, value->QueryInterface(IID_FloatAssetValue, reinterpret_cast<void**>(&gloss)));
  // This edits the library's own asset, which leaves the document's style behind it. 0.875 is 7/8
  // and exact in binary, so it can be compared for equality after the copy.
  ASSERT_EQ(S_OK, gloss->put_Value(0.875));
  // Drops the runs recorded so far, so that the count of one below covers the update alone.
  TakeRequestRuns();
  ASSERT_EQ(S_OK, red->CopyTo(Object(Doc(0)), byRefTrue, &copy));
  ASSERT_TRUE(copy);
  // The existing style is updated in place, since no CreateVelumStyle request appears.
  EXPECT_EQ((std::vector<std::string>{"UpdateStyle Red"}), TakeRequestLog());
  EXPECT_EQ(1u, TakeRequestRuns().size());
  EXPECT_EQ(0.875, Gloss(copy));
  EXPECT_EQ(L"Red", DisplayNameOf(copy));
  CComPtr<Asset> again;
  EXPECT_EQ(S_FALSE, red->CopyTo(Object(Doc(0)), CComVariant(true), &again));  // up to date now
  // A document asset over an existing style: no library to update from.
  Document* other = NewDocument(1);
  CComPtr<Asset> there;
  ASSERT_EQ(S_OK, red->CopyTo(Object(other), Missing(), &there));
  // The other document already has a style named Red, and here even a true replace does not help,
  // because the source is a document's asset.
  EXPECT_EQ(E_FAIL, copy->CopyTo(Object(other), CComVariant(true), &again));
  ASSERT_TRUE(RSeTxnMgr::UndoTxn(RSeTxnMgr::kLastCompletedTxn).IsSuccess());
}

TEST_F(DocumentAssetsCopy, DeleteNeedsADeletableStyle) {
  NewDocument(1);
  // One appearance without a use, one with a use, and a material that has none until it is made
  // active below.
  const std::string text = StylesText()
                               .Appearance(L"a1", L"Unused")
                               .Appearance(L"a2", L"Used", "[1, 0]")
                               .Material(L"m1", L"Steel")
                               .Text();
  ASSERT_EQ(S_OK, FWxStylesFile::Load(Scene(0)->GetRSeDb(), text));
  CComPtr<Assets> assets = AssetsOf(Doc(0));
  CComPtr<Asset> used;
  ASSERT_EQ(S_OK, assets->get_Item(CComVariant(L"Used"), &used));
  EXPECT_EQ(E_FAIL, used->Delete());
  // The part's active material counts as a use.
  CComPtr<Asset> steel;
  ASSERT_EQ(S_OK, assets->get_Item(CComVariant(L"Steel"), &steel));
  _IQzTalmarisDocumentSupport* document = QzLiveObjects<CQzAssets>::FromUnknown(assets)->Document();
  // Makes Steel the part's active material. Without this step the refusal that follows would not
  // show that being active blocks a delete.
  ASSERT_EQ(S_OK, MakeActiveStyleRequest(false, document, Collection(0, true)->GetStyleByInternalName(L"m1", 0), false));
  EXPECT_EQ(E_FAIL, steel->Delete());
  CComPtr<MaterialAsset> material;
  ASSERT_EQ(S_OK, steel->QueryInterface(IID_MaterialAsset, reinterpret_cast<void**>(&material)));
  CComPtr<Asset> sub;
  ASSERT_EQ(S_OK, material->get_PhysicalAsset(&sub));
  EXPECT_EQ(E_FAIL, sub->Delete());  // a sub-asset
  // Clears the request that made Steel active, so the log compared below holds only the delete.
  TakeRequestLog();

  CComPtr<Asset> unused;
  ASSERT_EQ(S_OK, assets->get_Item(CComVariant(L"Unused"), &unused));
  ASSERT_EQ(S_OK, unused->Delete());
  EXPECT_EQ((std::vector<std::string>{"StyleDelete Unused"}), TakeRequestLog());
  CComBSTR name;
  // The object the caller still holds no longer answers once its style is gone.
  EXPECT_EQ(E_FAIL, unused->get_Name(&name));
  EXPECT_EQ(nullptr, Collection(0, false)->GetStyleByInternalName(L"a1", 0));
  ASSERT_TRUE(RSeTxnMgr::UndoTxn(RSeTxnMgr::kLastCompletedTxn).IsSuccess());
  EXPECT_NE(nullptr, Collection(0, false)->GetStyleByInternalName(L"a1", 0));
  // The undo brings back the style but does not reconnect the old object, so a caller has to fetch
  // the asset from the collection again.
  EXPECT_EQ(E_FAIL, unused->get_Name(&name));  // detached for good
}

TEST_F(DocumentAssetsCopy, DuplicateGivesANewNumberedNameAndRenewsAMaterialsSubAssets) {
  NewDocument(1);
  FBxVelumAssetPtr material = Engine::GetTemplatePhysicalMaterial();
  // Sub-assets that carry the shared-asset property, so the duplicate can set it.
  for (const wchar_t* type : {L"appearance", L"physical"}) {
    FBxVelumAssetPtr sub = Engine::GetConnectedAsset(material, Engine::PropertyNameForPhysicalAspects(), type);
    A::AssetProperty shared;
    shared.name = Engine::PropertyNameForSharedAsset();
    // The property starts at 0, so the 1 read from the duplicate below must have been written
    // while duplicating.
    shared.valueType = A::kIntegerValue;
    shared.values = {int32_t{0}};
    sub->properties.push_back(shared);
    Engine::SetAssetUIName(sub, type == std::wstring(L"physical") ? L"Bronze Physical" : L"Bronze Look");
  }
  Engine::SetAssetUIName(material, L"Bronze(3)");
  // Kept from before the material is handed over, to show later that the duplicate has a version
  // of its own.
  const std::wstring materialVersion = material->versionGuid;
  _IQzTalmarisDocumentSupport* document = nullptr;
  {
    CComPtr<Assets> assets = AssetsOf(Doc(0));
    document = QzLiveObjects<CQzAssets>::FromUnknown(assets)->Document();
    ASSERT_EQ(S_OK, MakeCreateStyleRequest(kMaterialAssetType, document, material));
    FBxVelumAssetPtr other = Engine::GetTemplatePhysicalMaterial();
    // Takes the number that would follow Bronze(3), so the duplicate has to skip it.
    Engine::SetAssetUIName(other, L"Bronze(4)");
    ASSERT_EQ(S_OK, MakeCreateStyleRequest(kMaterialAssetType, document, other));
  }
  CComPtr<Assets> assets = AssetsOf(Doc(0));
  CComPtr<Asset> bronze;
  ASSERT_EQ(S_OK, assets->get_Item(CComVariant(L"Bronze(3)"), &bronze));
  CComPtr<Asset> taken;
  // A name the caller chooses is not adjusted when it is taken; the call is refused instead.
  EXPECT_EQ(E_INVALIDARG, bronze->Duplicate(CComVariant(L"Bronze(4)"), &taken));
  TakeRequestLog();
  CComPtr<Asset> copy;
  ASSERT_EQ(S_OK, bronze->Duplicate(Missing(), &copy));
  // With no name given, the number at the end of Bronze(3) is counted up instead of a second one
  // being added: 4 is taken, so 5 is used.
  EXPECT_EQ(L"Bronze(5)", DisplayNameOf(copy));
  EXPECT_EQ((std::vector<std::string>{"CloneVelumStyle MaterialStyles Bronze(5)"}), TakeRequestLog());
  auto* style = dynamic_cast<FWxMaterialStyle*>(Collection(0, true)->GetStyleByName(L"Bronze(5)", 0));
  ASSERT_NE(nullptr, style);
  const FBxVelumAssetPtr made = style->GetAssetInstance(true);
  EXPECT_NE(materialVersion, made->versionGuid);
  for (const wchar_t* type : {L"appearance", L"physical"}) {
    SCOPED_TRACE(QzText::ToUtf8(type));
    FBxVelumAssetPtr sub = Engine::GetConnectedAsset(made, Engine::PropertyNameForPhysicalAspects(), type);
    ASSERT_TRUE(sub.IsNotNull());
    std::vector<int32_t> shared;
    ASSERT_TRUE(Engine::GetIntegerValue(sub, Engine::PropertyNameForSharedAsset(), shared));
    EXPECT_EQ((std::vector<int32_t>{1}), shared);
  }
  // The sub-assets' names are unique among the document's: "(1)" after each.
  EXPECT_EQ(L"Bronze Look(1)",
            Engine::GetAssetInstanceUIName(Engine::GetConnectedAsset(made, Engine::PropertyNameForPhysicalAspects(), L"appearance")));
  EXPECT_EQ(L"Bronze Physical(1)",
            Engine::GetAssetInstanceUIName(Engine::GetConnectedAsset(made, Engine::PropertyNameForPhysicalAspects(), L"physical")));
  // The copy's appearance has a rendering style of its own.
  ASSERT_NE(nullptr, style->GetRenderingStyle());
  // The rendering style is named after the copied appearance and not after the material, so it
  // does not share the original's Bronze Look.
  EXPECT_EQ(L"Bronze Look(1)", style->GetRenderingStyle()->GetStyleName());
  // An appearance under a name of the caller's.
  CComPtr<Asset> look;
  // The appearance inside the first material is also listed as an asset of the document, under its
  // own name.
  ASSERT_EQ(S_OK, assets->get_Item(CComVariant(L"Bronze Look"), &look));
  CComPtr<Asset> named;
  ASSERT_EQ(S_OK, look->Duplicate(CComVariant(L"Patina"), &named));
  EXPECT_EQ(L"Patina", DisplayNameOf(named));
  ASSERT_TRUE(RSeTxnMgr::UndoTxn(RSeTxnMgr::kLastCompletedTxn).IsSuccess());
  EXPECT_EQ(nullptr, Collection(0, false)->GetStyleByName(L"Patina", 0));
}

}  // namespace

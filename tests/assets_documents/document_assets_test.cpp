// A document's assets collection over its styles: Count, Item, For Each and Add (a real document
// change: undone, redone, refused), the typed lists of the private factory, the asset objects'
// identity over document styles, document value edits through one style edit request, and the
// collection keeping its document alive while a client holds it.
#include "document_assets_fixture.h"

namespace {

// The fixture's namespace brings ATL's pointers and Engine (FBxVelumAPIUtils) too.
using namespace QzDocumentAssetsTest;

// Positions count from one over the appearances and then the materials, in stored order: a1, a2,
// m1, m2, m3. The style a0 has no asset and takes no position, which makes the count five and not
// six.
TEST_F(DocumentAssets, CountItemAndForEach) {
  CComPtr<Assets> assets = AssetsOf(Fixture());
  ASSERT_TRUE(assets);
  EXPECT_EQ(5, CountOf(assets));
  struct Case {
    CComVariant index;
    HRESULT expected;
    const wchar_t* name;
    AssetTypeEnum type;
  };
  // Index 3 is m1 because a1 and a2 fill the first two positions; 0 and 6 lie just outside 1 to 5.
  // A text index matches either the display name or the internal name without regard to case:
  // "sTEEL" finds m2 by its display name, "M3" finds m3 by its internal name.
  const Case cases[] = {
      {CComVariant(1), S_OK, L"a1", kAppearanceAssetType},
      {CComVariant(3), S_OK, L"m1", kMaterialAssetType},
      {CComVariant(5), S_OK, L"m3", kMaterialAssetType},
      {CComVariant(0), E_INVALIDARG, nullptr, kAppearanceAssetType},
      {CComVariant(6), E_INVALIDARG, nullptr, kAppearanceAssetType},
      {CComVariant(L"sTEEL"), S_OK, L"m2", kMaterialAssetType},
      {CComVariant(L"M3"), S_OK, L"m3", kMaterialAssetType},
      {CComVariant(L"Shared"), S_OK, L"a2", kAppearanceAssetType},  // the appearance wins
      {CComVariant(L"Empty"), E_INVALIDARG, nullptr, kAppearanceAssetType},  // no asset: not listed
      {CComVariant(L"Nothing"), E_INVALIDARG, nullptr, kAppearanceAssetType},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.index.vt << " " << (c.name ? QzText::ToUtf8(c.name) : ""));
    CComPtr<Asset> asset;
    ASSERT_EQ(c.expected, assets->get_Item(c.index, &asset));
    // A refused index must also leave the out pointer empty; there is no asset to look at further.
    if (FAILED(c.expected)) {
      EXPECT_FALSE(asset);
      continue;
    }
    // The left side is a plain character pointer and the right a std::wstring, so this compares
    // the text and not addresses.
    EXPECT_EQ(c.name, NameOf(asset));
    AssetTypeEnum type{};
    EXPECT_EQ(S_OK, asset->get_AssetType(&type));
    EXPECT_EQ(c.type, type);
    CComPtr<IDispatch> parent;
    ASSERT_EQ(S_OK, asset->get_Parent(&parent));
    // IsEqualObject compares the IUnknown identities, so this holds even if the two interface
    // pointers differ.
    EXPECT_TRUE(parent.IsEqualObject(Doc()));
  }
  CComPtr<Asset> first;
  CComPtr<Asset> again;
  ASSERT_EQ(S_OK, assets->get_Item(CComVariant(1), &first));
  ASSERT_EQ(S_OK, assets->get_Item(CComVariant(1), &again));
  EXPECT_NE(first.p, again.p);  // a new object per call
  EXPECT_EQ(L"Red", DisplayNameOf(first));

  CComPtr<IUnknown> unknown;
  ASSERT_EQ(S_OK, assets->get__NewEnum(&unknown));
  CComQIPtr<IEnumVARIANT> items(unknown);
  ASSERT_TRUE(items);
  std::vector<std::wstring> names;
  // The variant is cleared after each round because Next writes over it without releasing what it
  // held. The null third argument is allowed since one item is asked for at a time.
  for (CComVariant item; items->Next(1, &item, nullptr) == S_OK; item.Clear()) {
    CComQIPtr<Asset> asset(item.pdispVal);
    ASSERT_TRUE(asset);
    names.push_back(DisplayNameOf(asset));
  }
  // The enumeration follows the order of Item. "Shared" comes twice, first as the appearance a2
  // and then as the material m1; a lookup by name would reach only the first of them.
  EXPECT_EQ((std::vector<std::wstring>{L"Red", L"Shared", L"Shared", L"Steel", L"Oak"}), names);
}

// Follows one document through successful, refused, undone and redone calls of Add. The counts
// build on each other, so a step put in between changes the numbers expected further down.
TEST_F(DocumentAssets, AddCreatesAStyleThatUndoAndRedoFollow) {
  Document* document = NewDocument(1);
  CComPtr<Assets> assets = AssetsOf(document);
  CComPtr<Asset> asset;
  // Two refusals that come before any request: a physical asset cannot be added on its own, and
  // "Velvet" is no template name.
  EXPECT_EQ(E_INVALIDARG, assets->Add(kPhysicalAssetType, CComBSTR(L"Generic"), CComVariant(), CComVariant(), &asset));
  EXPECT_EQ(E_INVALIDARG,
            assets->Add(kAppearanceAssetType, CComBSTR(L"Velvet"), CComVariant(), CComVariant(), &asset));
  EXPECT_TRUE(TakeRequestRuns().empty());  // nothing created
  EXPECT_EQ(0, CountOf(assets));

  std::vector<std::wstring> names;
  // The template name is ignored for a material, and without a display name a default is used. The
  // second and third round show how a taken default is made free, by adding (1) and (2).
  for (int i = 0; i < 3; ++i) {
    // ATL's operator& expects an empty pointer; passing a filled one would lose the reference it
    // holds.
    asset.Release();
    ASSERT_EQ(S_OK, assets->Add(kMaterialAssetType, CComBSTR(L"ignored"), CComVariant(), CComVariant(), &asset));
    names.push_back(DisplayNameOf(asset));
    // Ties the COM object to the engine's style: the style found by display name has the internal
    // name that the asset returns as its Name.
    EXPECT_EQ(Collection(0, true)->GetStyleByName(names.back(), 0)->GetInternalName(), NameOf(asset));
  }
  EXPECT_EQ((std::vector<std::wstring>{L"Custom New Material", L"Custom New Material(1)", L"Custom New Material(2)"}),
            names);
  // A material's create brings the rendering style of its appearance, counted with the appearances.
  EXPECT_EQ(4, CountOf(assets));
  asset.Release();
  ASSERT_EQ(S_OK, assets->Add(kAppearanceAssetType, CComBSTR(L"Metal"), CComVariant(), CComVariant(L"Brushed"), &asset));
  EXPECT_EQ(L"Brushed", DisplayNameOf(asset));
  // A pointer of its own, because asset must go on holding the "Brushed" appearance for the undo
  // check below.
  CComPtr<Asset> taken;
  // The display name is taken by the appearance just made. The refusal leaves the count at 5.
  EXPECT_EQ(E_INVALIDARG,
            assets->Add(kAppearanceAssetType, CComBSTR(L"Metal"), CComVariant(), CComVariant(L"Brushed"), &taken));
  EXPECT_EQ(5, CountOf(assets));

  // The last completed transaction is still the successful Add of "Brushed", since the refused one
  // after it completed none. The count goes from 5 to 4, and the redo brings it back to 5.
  ASSERT_TRUE(RSeTxnMgr::UndoTxn(RSeTxnMgr::kLastCompletedTxn).IsSuccess());
  EXPECT_EQ(4, CountOf(assets));
  CComBSTR gone;
  EXPECT_EQ(E_FAIL, asset->get_DisplayName(&gone));  // its style was undone
  ASSERT_TRUE(RSeTxnMgr::RedoTxn(RSeTxnMgr::kAllOpenTxns).IsSuccess());
  EXPECT_EQ(5, CountOf(assets));

  // Refused through its fault point: the document stays as it was.
  const std::optional<std::wstring> before = Scene()->GetRSeDb()->GetValue(kFWxStylesDatabaseKey);
  QzControl::FailNext("UCxCreateVelumStyleReq.ValidateInputs", 1, 0);
  CComPtr<Asset> refused;
  // Only failure is asserted, not a certain code.
  EXPECT_TRUE(FAILED(assets->Add(kAppearanceAssetType, CComBSTR(L"Glass"), CComVariant(), CComVariant(), &refused)));
  EXPECT_FALSE(refused);
  EXPECT_EQ(before, Scene()->GetRSeDb()->GetValue(kFWxStylesDatabaseKey));
  EXPECT_EQ(5, CountOf(assets));
}

// An asset object is bound to the style it was made for, not to the style's name. Once that style
// is deleted the object is detached, and an undo that restores the style does not attach it again;
// a client has to fetch a new object.
TEST_F(DocumentAssets, AssetsOfADeletedStyleFailForGood) {
  CComPtr<Assets> assets = AssetsOf(Fixture());
  CComPtr<Asset> red;
  ASSERT_EQ(S_OK, assets->get_Item(CComVariant(L"Red"), &red));
  FWxStylesCollection* rendering = Collection(0, false);
  RSeTxnMgr::EId id{};
  // The engine call is wrapped in a transaction of its own, so that the single undo further down
  // takes back exactly this deletion.
  ASSERT_TRUE(RSeTxnMgr::StartTxn(Scene()->GetRSeDb(), L"delete", &id).IsSuccess());
  ASSERT_TRUE(rendering->DeleteStyle(rendering->GetStyleByInternalName(L"a1", 0)).IsSuccess());
  ASSERT_TRUE(RSeTxnMgr::EndTxn(id).IsSuccess());
  CComBSTR text;
  VARIANT_BOOL flag = VARIANT_FALSE;
  CComPtr<IDispatch> parent;
  EXPECT_EQ(E_FAIL, red->get_DisplayName(&text));
  EXPECT_EQ(E_FAIL, red->get_Name(&text));
  EXPECT_EQ(E_FAIL, red->get_IsReadOnly(&flag));
  EXPECT_EQ(E_FAIL, red->get_Parent(&parent));
  // The style comes back: the object stays detached.
  ASSERT_TRUE(RSeTxnMgr::UndoTxn(RSeTxnMgr::kLastCompletedTxn).IsSuccess());
  // The style is found again and counted again, which shows that the failure after it comes from
  // the old object and not from a style that is still gone.
  ASSERT_NE(nullptr, rendering->GetStyleByInternalName(L"a1", 0));
  EXPECT_EQ(E_FAIL, red->get_DisplayName(&text));
  EXPECT_EQ(5, CountOf(assets));
}

// Works below the COM objects, with identities that name an asset by its style and a path. The
// functions look the asset up in the collection with each call, so one identity can be used before
// and after an edit or an undo.
TEST_F(DocumentAssets, DocumentEditsGoThroughOneStyleEditRequest) {
  CComPtr<Assets> assets = AssetsOf(Fixture());
  // The raw pointer is good only as long as assets holds the collection.
  auto* collection = QzLiveObjects<CQzAssets>::FromUnknown(assets);
  ASSERT_NE(nullptr, collection);
  AssetIdentity red;
  MakeAssetIdentity(red, L"a1", kAppearanceAssetType);
  // Both records are emptied by taking them, so what is read after the edit belongs to the edit
  // alone.
  TakeRequestRuns();
  TakeRequestLog();
  // Red, green, blue and alpha: the third number is the one read back below as blue.
  ASSERT_EQ(S_OK, CommitAssetValueEdit(red, collection, L"generic_diffuse",
                                        AssetValueData(std::vector<GRxColor>{{0.0f, 0.0f, 1.0f, 1.0f}}, true)));
  // The log names the kind of edit and the style's display name; the run count beside it shows
  // that the single entry was also a single run.
  EXPECT_EQ((std::vector<std::string>{"EditRendStyle Red"}), TakeRequestLog());
  EXPECT_EQ(1u, TakeRequestRuns().size());
  std::vector<GRxColor> colors;
  ASSERT_EQ(S_OK, ReadColorValues(red, collection, L"generic_diffuse", colors));
  ASSERT_EQ(1u, colors.size());
  EXPECT_EQ(1.0f, colors[0].blue);
  // Rename of the root: to a free name through the request, to a taken one refused before it.
  EXPECT_EQ(E_FAIL, CommitAssetValueEdit(red, collection, L"", AssetValueData(std::wstring(L"Shared"))));
  EXPECT_TRUE(TakeRequestLog().empty());
  ASSERT_EQ(S_OK, CommitAssetValueEdit(red, collection, L"", AssetValueData(std::wstring(L"Scarlet"))));
  EXPECT_NE(nullptr, Collection(0, false)->GetStyleByName(L"Scarlet", 0));
  // Takes back the rename alone; the colour edit was an earlier transaction.
  ASSERT_TRUE(RSeTxnMgr::UndoTxn(RSeTxnMgr::kLastCompletedTxn).IsSuccess());
  EXPECT_NE(nullptr, Collection(0, false)->GetStyleByName(L"Red", 0));
  // A document identity of a physical root never resolves; a sub-asset path does.
  AssetIdentity physical;
  MakeAssetIdentity(physical, L"m1", kPhysicalAssetType);
  double density = 0;
  std::vector<double> values;
  // The identity carries the same style name m1 that works below, but with the physical type at
  // its root, and a document style is only an appearance or a material.
  EXPECT_EQ(E_FAIL, ReadFloatValues(physical, collection, L"structural_density", values));
  AssetIdentity material;
  MakeAssetIdentity(material, L"m1", kMaterialAssetType);
  AssetIdentity sub;
  // The path goes from the material through its physical aspects property to a connected asset of
  // the physical type. This is the way to reach a physical asset of a document.
  MakeConnectedAssetIdentity(material, Engine::PropertyNameForPhysicalAspects(),
                             Engine::AssetTypeEnumToString(kPhysicalAssetType), sub);
  ASSERT_EQ(S_OK, ReadFloatValues(sub, collection, L"structural_density", values));
  ASSERT_EQ(1u, values.size());
  density = values[0];
  // The value comes from the template physical material, which the fixture stores with nothing
  // changed but its name.
  EXPECT_EQ(7850.0, density);
}

// Covers the edits that connect, replace or disconnect assets, where the style's asset tree
// changes and not just a value in it.
TEST_F(DocumentAssets, ConnectionEditsOfADocumentAssetAreOneEditRequestEach) {
  CComPtr<Assets> assets = AssetsOf(Fixture());
  auto* collection = QzLiveObjects<CQzAssets>::FromUnknown(assets);
  ASSERT_NE(nullptr, collection);
  AssetIdentity red;
  MakeAssetIdentity(red, L"a1", kAppearanceAssetType);
  TakeRequestLog();
  // The last argument says whether a texture is wanted: true connects one here, false is used at
  // the end to take it away.
  ASSERT_EQ(S_OK, SetTextureConnection(red, collection, L"generic_diffuse", true));
  EXPECT_EQ((std::vector<std::string>{"EditRendStyle Red"}), TakeRequestLog());
  bool hasTexture = false;
  ASSERT_EQ(S_OK, ReadHasTexture(red, collection, L"generic_diffuse", hasTexture));
  EXPECT_TRUE(hasTexture);
  AssetIdentity texture;
  // The identity is a path and not a pointer. It goes on naming whatever texture is connected to
  // generic_diffuse, which is why it still resolves after the replacement and after the undo.
  MakeConnectedAssetIdentity(red, L"generic_diffuse", Engine::AssetTypeStringForTexture(), texture);
  ASSERT_EQ(S_OK, ReplaceTexture(texture, collection, 0x18507, L"oak.png"));
  // One entry only, although the log was written to earlier as well: taking the log above had
  // emptied it.
  EXPECT_EQ((std::vector<std::string>{"EditRendStyle Red"}), TakeRequestLog());
  FBxVelumAssetPtr resolved;
  ASSERT_TRUE(ResolveAssetPtr(texture, collection, resolved));
  EXPECT_EQ(0x18507, Engine::GetTextureType(resolved));
  ASSERT_TRUE(RSeTxnMgr::UndoTxn(RSeTxnMgr::kLastCompletedTxn).IsSuccess());
  ASSERT_TRUE(ResolveAssetPtr(texture, collection, resolved));
  // The undo reverts the replacement but not the connection made before it, so a texture is still
  // there, with the type it had at first.
  EXPECT_EQ(Engine::kTextureType, Engine::GetTextureType(resolved));

  // A new appearance connected to a material: the edit says so, and the material style is linked
  // to a rendering style of that appearance. A physical asset alone leaves the link as it was.
  AssetIdentity steel;
  MakeAssetIdentity(steel, L"m2", kMaterialAssetType);
  FWxStylesCollection* materials = Collection(0, true);
  // Copied as text before the edits, so that it can be compared with the link afterwards.
  const std::wstring linked = static_cast<FWxMaterialStyle*>(materials->GetStyleByInternalName(L"m2", 0))
                                  ->GetRenderingStyleName();
  FBxVelumAssetPtr physical = Engine::GetConnectedAsset(Engine::GetTemplatePhysicalMaterial(),
                                                        Engine::PropertyNameForPhysicalAspects(), L"physical");
  ASSERT_EQ(S_OK, SetConnectedAssets(steel, collection, Engine::PropertyNameForPhysicalAspects(), {physical}));
  EXPECT_EQ(linked, static_cast<FWxMaterialStyle*>(materials->GetStyleByInternalName(L"m2", 0))->GetRenderingStyleName());
  FBxVelumAssetPtr velvet = Engine::GetTemplateAppearance(L"Plastic");
  // The connected appearance needs a name of its own: the rendering style made for it is looked up
  // by this name below. The fixture has no style called "Velvet", so finding one proves that the
  // edit made it.
  Engine::SetAssetUIName(velvet, L"Velvet");
  ASSERT_EQ(S_OK, SetConnectedAssets(steel, collection, Engine::PropertyNameForPhysicalAspects(), {velvet}));
  FWxStyle* rendering = Collection(0, false)->GetStyleByName(L"Velvet", 0);
  ASSERT_NE(nullptr, rendering);
  // The link holds the rendering style's internal name and not the display name.
  EXPECT_EQ(rendering->GetInternalName(),
            static_cast<FWxMaterialStyle*>(materials->GetStyleByInternalName(L"m2", 0))->GetRenderingStyleName());
  // The second edit also made a rendering style, yet it logs no request beyond the material edit.
  EXPECT_EQ((std::vector<std::string>{"EditMaterialStyle Steel", "EditMaterialStyle Steel"}), TakeRequestLog());

  // Refused through its fault point: nothing changes.
  const std::optional<std::wstring> before = Scene()->GetRSeDb()->GetValue(kFWxStylesDatabaseKey);
  QzControl::FailNext("UCxEditRendStyleReq.ValidateInputs", 1, 0);
  EXPECT_TRUE(FAILED(SetTextureConnection(red, collection, L"generic_diffuse", false)));
  // Compares the complete stored styles, which covers the texture connection without resolving it
  // again.
  EXPECT_EQ(before, Scene()->GetRSeDb()->GetValue(kFWxStylesDatabaseKey));
}

// The first argument of MakeActiveStyleRequest chooses the appearance (true) or the material
// (false), and the last one asks for a reset. The steps depend on each other: the active material
// decides which appearance is shown when none is set on the part.
TEST_F(DocumentAssets, APartsActiveStylesChangeThroughTheirRequests) {
  Document* part = Fixture();
  CComPtr<Assets> assets = AssetsOf(part);
  _IQzTalmarisDocumentSupport* document = QzLiveObjects<CQzAssets>::FromUnknown(assets)->Document();
  IFxStyles* styles = FWx::InterfaceSet(Scene(0), UTxGuidForIFxStyles);
  // A new material brings its own rendering style.
  CComPtr<Asset> made;
  // A material made by Add is used instead of a fixture one, because it has a linked rendering
  // style, which the checks of the followed appearance need.
  ASSERT_EQ(S_OK, assets->Add(kMaterialAssetType, CComBSTR(L""), CComVariant(), CComVariant(L"Steel2"), &made));
  FWxStyle* steel = Collection(0, true)->GetStyleByInternalName(NameOf(made), 0);
  FWxStyle* red = Collection(0, false)->GetStyleByInternalName(L"a1", 0);
  ASSERT_TRUE(steel && red);
  // Drops the records of the Add above, so that the three requests counted later are those of the
  // active styles.
  TakeRequestLog();
  TakeRequestRuns();
  // A style of the other kind runs nothing.
  EXPECT_EQ(E_FAIL, MakeActiveStyleRequest(true, document, steel, false));
  EXPECT_EQ(E_FAIL, MakeActiveStyleRequest(false, document, red, false));
  EXPECT_EQ(E_FAIL, MakeActiveStyleRequest(false, document, nullptr, false));
  EXPECT_TRUE(TakeRequestRuns().empty());

  ASSERT_EQ(S_OK, MakeActiveStyleRequest(false, document, steel, false));
  ASSERT_NE(nullptr, styles->GetActiveMaterialStyle());
  EXPECT_EQ(steel->GetInternalName(), styles->GetActiveMaterialStyle()->GetInternalName());
  // The appearance follows the material's own until one of its own is set, then again on reset.
  const std::wstring own = static_cast<FWxMaterialStyle*>(steel)->GetRenderingStyleName();
  ASSERT_FALSE(own.empty());
  ASSERT_NE(nullptr, styles->GetActiveRenderingStyle());
  EXPECT_EQ(own, styles->GetActiveRenderingStyle()->GetInternalName());
  ASSERT_EQ(S_OK, MakeActiveStyleRequest(true, document, red, false));
  EXPECT_EQ(L"a1", styles->GetActiveRenderingStyle()->GetInternalName());
  // With the reset flag the style passed does not become active: the log says "ColorChange reset",
  // and the appearance falls back to the material's own.
  ASSERT_EQ(S_OK, MakeActiveStyleRequest(true, document, red, true));
  EXPECT_EQ(own, styles->GetActiveRenderingStyle()->GetInternalName());
  EXPECT_EQ((std::vector<std::string>{"UpdateActiveMatStyle Steel2", "ColorChange Red", "ColorChange reset"}),
            TakeRequestLog());
  EXPECT_EQ(3u, TakeRequestRuns().size());
  // Document content: undone with its transaction.
  ASSERT_TRUE(RSeTxnMgr::UndoTxn(RSeTxnMgr::kLastCompletedTxn).IsSuccess());
  // Undoing the reset makes a1 active again, and not the material's appearance, because each
  // request was a transaction of its own.
  EXPECT_EQ(L"a1", styles->GetActiveRenderingStyle()->GetInternalName());

  // Refused through its fault point: nothing changes.
  QzControl::FailNext("PMxUpdateActiveMatStyleReq.ValidateInputs", 1, 0);
  EXPECT_TRUE(FAILED(MakeActiveStyleRequest(false, document, Collection(0, true)->GetStyleByInternalName(L"m3", 0), false)));
  // The material set earlier is still active; m3 has not replaced it.
  EXPECT_EQ(steel->GetInternalName(), styles->GetActiveMaterialStyle()->GetInternalName());

  // An assembly has no active material.
  Document* assembly = NewDocument(2);
  CComPtr<Assets> assemblyAssets = AssetsOf(assembly);
  _IQzTalmarisDocumentSupport* other = QzLiveObjects<CQzAssets>::FromUnknown(assemblyAssets)->Document();
  EXPECT_TRUE(FAILED(MakeActiveStyleRequest(false, other, steel, false)));
}

// The document is built here and not by Fixture(), because the styles need "uses" pairs.
TEST_F(DocumentAssets, UsesNamesAndDescriptionsOfDocumentAssets) {
  NewDocument(1);
  // A style counts as used when either number of its pair is above zero: "[1, 0]" and "[0, 2]"
  // both do. A style without the pair is unused.
  const std::string text = StylesText()
                               .Appearance(L"a1", L"Unused")
                               .Appearance(L"a2", L"Once", "[1, 0]")
                               .Appearance(L"a3", L"Secondary", "[0, 2]")
                               .Text();
  ASSERT_EQ(S_OK, FWxStylesFile::Load(Scene(0)->GetRSeDb(), text));
  CComPtr<Assets> assets = AssetsOf(Doc(0));
  struct Case {
    const wchar_t* name;
    VARIANT_BOOL used;
  };
  for (const Case& c : {Case{L"Unused", VARIANT_FALSE}, Case{L"Once", VARIANT_TRUE}, Case{L"Secondary", VARIANT_TRUE}}) {
    CComPtr<Asset> asset;
    ASSERT_EQ(S_OK, assets->get_Item(CComVariant(c.name), &asset));
    // Starts as the opposite of what is expected, so a getter that returned S_OK without writing
    // would be noticed.
    VARIANT_BOOL used = c.used ? VARIANT_FALSE : VARIANT_TRUE;
    ASSERT_EQ(S_OK, asset->get_IsUsed(&used));
    EXPECT_EQ(c.used, used) << QzText::ToUtf8(c.name);
  }
  CComPtr<Asset> once;
  ASSERT_EQ(S_OK, assets->get_Item(CComVariant(L"Once"), &once));
  TakeRequestLog();
  // Changing only the case is accepted but does nothing: no request is logged, and the next edit
  // still carries the name "Once" and not "ONCE".
  EXPECT_EQ(S_OK, once->put_DisplayName(CComBSTR(L"ONCE")));  // the same text in other case
  EXPECT_EQ(E_FAIL, once->put_DisplayName(CComBSTR(L"Unused")));  // a style of the kind has it
  EXPECT_TRUE(TakeRequestLog().empty());
  ASSERT_EQ(S_OK, once->put_DisplayName(CComBSTR(L"Twice")));
  // The request is logged under the name the style had before the edit.
  EXPECT_EQ((std::vector<std::string>{"EditRendStyle Once"}), TakeRequestLog());
  EXPECT_EQ(L"Twice", DisplayNameOf(once));
  CComBSTR category;
  ASSERT_EQ(S_OK, once->get_CategoryName(&category));
  EXPECT_EQ(0u, category.Length());
  ASSERT_TRUE(RSeTxnMgr::UndoTxn(RSeTxnMgr::kLastCompletedTxn).IsSuccess());
  // The object was not fetched again: it reads the name from the style at each call, so it follows
  // the undo.
  EXPECT_EQ(L"Once", DisplayNameOf(once));
}

// The same edits as a client makes them, through value objects. The objects are kept over the edit
// and the undo and must show the current value each time.
TEST_F(DocumentAssets, AValueOfADocumentAssetChangesThroughOneEditRequest) {
  CComPtr<Assets> assets = AssetsOf(Fixture());
  CComPtr<Asset> red;
  ASSERT_EQ(S_OK, assets->get_Item(CComVariant(L"Red"), &red));
  CComPtr<AssetValue> value;
  ASSERT_EQ(S_OK, red->get_Item(CComVariant(L"generic_glossiness"), &value));
  CComPtr<FloatAssetValue> gloss;
  ASSERT_EQ(S_OK, value->QueryInterface(IID_FloatAssetValue, reinterpret_cast<void**>(&gloss)));
  double before = 0;
  ASSERT_EQ(S_OK, gloss->get_Value(&before));
  TakeRequestLog();
  ASSERT_EQ(S_OK, gloss->put_Value(0.9));
  EXPECT_EQ((std::vector<std::string>{"EditRendStyle Red"}), TakeRequestLog());
  double after = 0;
  ASSERT_EQ(S_OK, gloss->get_Value(&after));
  // Exact equality is meant here: 0.9 passed through single precision would come back as about
  // 0.89999998 and fail.
  EXPECT_EQ(0.9, after);
  ASSERT_TRUE(RSeTxnMgr::UndoTxn(RSeTxnMgr::kLastCompletedTxn).IsSuccess());
  ASSERT_EQ(S_OK, gloss->get_Value(&after));
  EXPECT_EQ(before, after);
  // A document asset is never read-only; its material's physical values are reached too.
  CComPtr<Asset> steel;
  ASSERT_EQ(S_OK, assets->get_Item(CComVariant(L"Steel"), &steel));
  CComPtr<MaterialAsset> material;
  // From the material one goes to its physical asset and from there to the density. The interface
  // is asked for because get_PhysicalAsset is called on MaterialAsset.
  ASSERT_EQ(S_OK, steel->QueryInterface(IID_MaterialAsset, reinterpret_cast<void**>(&material)));
  CComPtr<Asset> physical;
  ASSERT_EQ(S_OK, material->get_PhysicalAsset(&physical));
  CComPtr<AssetValue> density;
  ASSERT_EQ(S_OK, physical->get_Item(CComVariant(L"structural_density"), &density));
  CComBSTR units;
  CComPtr<FloatAssetValue> densityValue;
  ASSERT_EQ(S_OK, density->QueryInterface(IID_FloatAssetValue, reinterpret_cast<void**>(&densityValue)));
  ASSERT_EQ(S_OK, densityValue->get_Units(&units));
  EXPECT_EQ(std::wstring(L"kg/m^3"), std::wstring(units));
  ASSERT_EQ(S_OK, densityValue->put_Value(2700.0));
  // A change in the physical asset is an edit of the material style that holds it, so the log
  // names "Steel".
  EXPECT_EQ((std::vector<std::string>{"EditMaterialStyle Steel"}), TakeRequestLog());
}

// Asks the factory's three lists for each kind of document, and then the calls that a document's
// collection or the factory has to refuse.
TEST_F(DocumentAssets, PrivateFactoryRows) {
  Document* part = Fixture();
  NewDocument(2);
  NewDocument(8);
  Document* drawing = NewDocument(4);
  struct Case {
    Document* document;
    HRESULT expected;
    LONG appearances, materials, physicals;
  };
  // The part has two appearances with an asset and three materials, each with one physical asset.
  // The two empty documents give empty lists and S_OK, while the drawing gives no list at all.
  const Case cases[] = {{part, S_OK, 2, 3, 3}, {Doc(1), S_OK, 0, 0, 0}, {Doc(2), S_OK, 0, 0, 0},
                        {drawing, E_FAIL, 0, 0, 0}};
  for (const Case& c : cases) {
    CComPtr<AssetsEnumerator> list;
    LONG count = -1;
    ASSERT_EQ(c.expected, factory_->GetDocumentAppearanceAssets(c.document, &list));
    if (FAILED(c.expected)) {
      // The list pointer is still empty after the failed first call, so it can be passed on to the
      // other two.
      EXPECT_EQ(E_FAIL, factory_->GetDocumentMaterialAssets(c.document, &list));
      EXPECT_EQ(E_FAIL, factory_->GetDocumentPhysicalAssets(c.document, &list));
      continue;
    }
    EXPECT_EQ(S_OK, list->get_Count(&count));
    EXPECT_EQ(c.appearances, count);
    // Emptied before the next call stores another list in it.
    list.Release();
    ASSERT_EQ(S_OK, factory_->GetDocumentMaterialAssets(c.document, &list));
    EXPECT_EQ(S_OK, list->get_Count(&count));
    EXPECT_EQ(c.materials, count);
    list.Release();
    ASSERT_EQ(S_OK, factory_->GetDocumentPhysicalAssets(c.document, &list));
    EXPECT_EQ(S_OK, list->get_Count(&count));
    EXPECT_EQ(c.physicals, count);
  }
  // Only a library lists all its assets at once.
  CComPtr<Assets> assets = AssetsOf(part);
  auto* collection = QzLiveObjects<CQzAssets>::FromUnknown(assets);
  ASSERT_NE(nullptr, collection);
  CComPtr<AssetsEnumerator> all;
  EXPECT_EQ(E_UNEXPECTED, collection->GetAllLibraryAssets(&all));
  EXPECT_FALSE(all);
  CComPtr<_IQzTalmarisDocumentSupport> support;
  ASSERT_EQ(S_OK, drawing->QueryInterface(IID__IQzTalmarisDocumentSupport, reinterpret_cast<void**>(&support)));
  CComPtr<Assets> none;
  // CreateAssets answers E_INVALIDARG both for a drawing and for null, whereas the list calls
  // answer E_FAIL in the same two cases.
  EXPECT_EQ(E_INVALIDARG, factory_->CreateAssets(support, IID_Assets, reinterpret_cast<void**>(&none)));
  EXPECT_EQ(E_INVALIDARG, factory_->CreateAssets(nullptr, IID_Assets, reinterpret_cast<void**>(&none)));
  CComPtr<AssetsEnumerator> list;
  EXPECT_EQ(E_FAIL, factory_->GetDocumentAppearanceAssets(nullptr, &list));
}

// Two stages are told apart. When the client lets go of the document, the collection's own hold
// keeps it working; when the scene is destroyed, the objects still exist but must report failure.
TEST_F(DocumentAssets, TheCollectionKeepsItsDocumentAlive) {
  CComPtr<Assets> assets = AssetsOf(Fixture());
  CComPtr<Asset> steel;
  ASSERT_EQ(S_OK, assets->get_Item(CComVariant(L"Steel"), &steel));
  ReleaseDocuments();  // the client lets go of the document
  EXPECT_EQ(5, CountOf(assets));
  EXPECT_EQ(L"Steel", DisplayNameOf(steel));
  DestroyScene(0);  // closed
  // Zero and not -1, because only the returned code counts here.
  LONG count = 0;
  EXPECT_TRUE(FAILED(assets->get_Count(&count)));
  CComBSTR text;
  EXPECT_EQ(E_FAIL, steel->get_DisplayName(&text));
  steel.Release();
  assets.Release();  // everything goes (the leak check of the run sees it)
}

// A client may take any of these pointers for the document, so the tests compare raw addresses and
// not just the success of the query.
TEST_F(DocumentAssets, PartsAndAssembliesAnswerTheirInterfaceAsTheirDispatchFace) {
  NewDocument(1);
  NewDocument(2);
  NewDocument(8);
  struct Case {
    Document* document;
    const IID* own;
  };
  // The third document has no interface of its own among the two asked for, so both queries on it
  // end in E_NOINTERFACE.
  const Case cases[] = {{Doc(0), &IID_PartDocument}, {Doc(1), &IID_AssemblyDocument}, {Doc(2), nullptr}};
  for (const Case& c : cases) {
    CComPtr<IUnknown> document;
    CComPtr<IUnknown> dispatch;
    ASSERT_EQ(S_OK, c.document->QueryInterface(IID_Document, reinterpret_cast<void**>(&document)));
    ASSERT_EQ(S_OK, c.document->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch)));
    EXPECT_EQ(document.p, dispatch.p);
    EXPECT_EQ(document.p, static_cast<IUnknown*>(c.document));
    // Each document is asked for both interfaces, so an assembly that also answered as a part
    // would be caught.
    for (const IID* iid : {&IID_PartDocument, &IID_AssemblyDocument}) {
      CComPtr<IUnknown> face;
      const HRESULT hr = c.document->QueryInterface(*iid, reinterpret_cast<void**>(&face));
      // The ids are compared by address, which works because both sides point to the same two
      // constants.
      EXPECT_EQ(iid == c.own ? S_OK : E_NOINTERFACE, hr);
      if (iid == c.own) EXPECT_EQ(document.p, face.p);  // one face
    }
  }
}

// Repeats the main paths by member name through IDispatch, as a late-bound caller does, so the
// names, the argument passing and the result types are covered too.
TEST_F(DocumentAssets, ByNameAsAScriptWould) {
  Document* part = Fixture();
  using QzTest::ByName;
  CComVariant assets;
  ASSERT_EQ(S_OK, ByName(part, L"Assets", DISPATCH_PROPERTYGET, {}, &assets));
  ASSERT_EQ(VT_DISPATCH, assets.vt);
  CComVariant value;
  ASSERT_EQ(S_OK, ByName(assets.pdispVal, L"Count", DISPATCH_PROPERTYGET, {}, &value));
  // Comparing variants compares their type first, so this also requires a 32-bit integer result.
  EXPECT_EQ(CComVariant(5), value);
  CComVariant item;
  ASSERT_EQ(S_OK, ByName(assets.pdispVal, L"Item", DISPATCH_PROPERTYGET, {CComVariant(L"oak")}, &item));
  ASSERT_EQ(S_OK, ByName(item.pdispVal, L"DisplayName", DISPATCH_PROPERTYGET, {}, &value));
  EXPECT_EQ(CComVariant(L"Oak"), value);
  ASSERT_EQ(S_OK, ByName(item.pdispVal, L"AssetType", DISPATCH_PROPERTYGET, {}, &value));
  EXPECT_EQ(CComVariant(static_cast<LONG>(kMaterialAssetType)), value);
  CComVariant made;
  // The two optional arguments are left out altogether. The display name is then made from the
  // template's name: "Glass" becomes "Custom Glass".
  ASSERT_EQ(S_OK, ByName(assets.pdispVal, L"Add", DISPATCH_METHOD,
                         {CComVariant(static_cast<LONG>(kAppearanceAssetType)), CComVariant(L"Glass")}, &made));
  ASSERT_EQ(S_OK, ByName(made.pdispVal, L"DisplayName", DISPATCH_PROPERTYGET, {}, &value));
  EXPECT_EQ(CComVariant(L"Custom Glass"), value);
  CComVariant list;
  ASSERT_EQ(S_OK, ByName(part, L"MaterialAssets", DISPATCH_PROPERTYGET, {}, &list));
  ASSERT_EQ(S_OK, ByName(list.pdispVal, L"Count", DISPATCH_PROPERTYGET, {}, &value));
  EXPECT_EQ(CComVariant(3), value);
  // The typed lists also find an item by name without regard to case, as the collection does.
  ASSERT_EQ(S_OK, ByName(list.pdispVal, L"Item", DISPATCH_PROPERTYGET, {CComVariant(L"steel")}, &item));
  ASSERT_EQ(S_OK, ByName(part, L"PhysicalAssets", DISPATCH_PROPERTYGET, {}, &list));
  ASSERT_EQ(S_OK, ByName(list.pdispVal, L"Count", DISPATCH_PROPERTYGET, {}, &value));
  EXPECT_EQ(CComVariant(3), value);
  // The Document members answer through the part's face too.
  ASSERT_EQ(S_OK, ByName(part, L"DocumentType", DISPATCH_PROPERTYGET, {}, &value));
  EXPECT_EQ(CComVariant(static_cast<LONG>(kPartDocumentObject)), value);
}

}  // namespace

// A document's styles: the style requests over the database (undone and redone with their
// transactions, refused through their fault points), the document file's "styles" key, and a
// database value that cannot be read.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include <fbxvelumapiutils.h>
#include <fwx.h>
#include <fwxscenedoc.h>
#include <fwxstylesfile.h>
#include <ifxstyles.h>
#include <qzcontrol.h>
#include <qztext.h>
#include <rsedatabase.h>
#include <rsedocumentfile.h>
#include <rsetxnmgr.h>
#include <ucxstylerequests.h>
#include <ufrxrep.h>

namespace {

// Runs style requests through a scene document and compares the style names and the stored
// database value afterwards, which tells success, refusal, undo and redo apart. Requests go
// through Run, and the collections are fetched anew through Rendering and Materials whenever a
// test looks at them. Fault points, the request log and the transaction chain outlive a fixture,
// so SetUp and TearDown put them back. A derived fixture adds a temporary document file and checks
// the same styles on their way through it.
class Styles : public ::testing::Test {
 protected:
  void SetUp() override {
    scene_ = std::make_unique<FWxSceneDoc>();
    QzControl::ClearLog("requests");
  }
  void TearDown() override {
    // A fault that a test armed but never reached would otherwise fail some call in a later test.
    QzControl::ResetFaults();
    scene_.reset();
    // A test that stopped at a failed assertion may leave a transaction open. The chain is emptied
    // afterwards, so that an undo in the next test cannot reach a step of this one.
    if (RSeTxnMgr::IsTxnAbortable(RSeTxnMgr::kAllOpenTxns)) RSeTxnMgr::AbortTxns(RSeTxnMgr::kAllOpenTxns);
    RSeTxnMgr::ClearTxnChain();
  }
  // The answer is null for a drawing or under an injected fault. Rendering and Materials use it
  // unchecked, so they suit only a document that has styles.
  IFxStyles* StylesOf(FWxSceneDoc* scene) { return FWx::InterfaceSet(scene, UTxGuidForIFxStyles); }
  FWxStylesCollection* Rendering() {
    return StylesOf(scene_.get())->GetStylesCollection(FBxStylesManager::c_RenderingCollection, true);
  }
  FWxStylesCollection* Materials() {
    return StylesOf(scene_.get())->GetStylesCollection(FBxStylesManager::c_MaterialCollection, true);
  }
  // Releases the request once it is processed, so callers pass one fresh from new and must not
  // touch the pointer again.
  HRESULT Run(FWxChangeRequest* request) {
    const HRESULT hr = scene_->ProcessChangeRequest(*request, true, false, false, false, nullptr);
    request->Release();
    return hr;
  }
  // The UI name matters: a request made with an empty style name yields a style with this name.
  static FBxVelumAssetPtr Appearance(const std::wstring& name) {
    FBxVelumAssetPtr asset = FBxVelumAPIUtils::GetTemplateAppearance(L"Generic");
    FBxVelumAPIUtils::SetAssetUIName(asset, name);
    return asset;
  }
  // The name set here becomes that of the material style. The rendering style made along with it
  // is called "Generic", whatever name is passed.
  static FBxVelumAssetPtr Material(const std::wstring& name) {
    FBxVelumAssetPtr asset = FBxVelumAPIUtils::GetTemplatePhysicalMaterial();
    FBxVelumAPIUtils::SetAssetUIName(asset, name);
    return asset;
  }
  // Names come in collection order, so comparing them with a List checks the order as well as the
  // content.
  static std::vector<std::wstring> NamesOf(FWxStylesCollection* collection) {
    FWxStyles all;
    collection->GetAllStyles(all, 0);
    std::vector<std::wstring> names;
    for (FWxStyle* style : all) names.push_back(style->GetStyleName());
    return names;
  }
  std::unique_ptr<FWxSceneDoc> scene_;
};

using List = std::vector<std::wstring>;

TEST_F(Styles, EachRequestIsUndoneAndRedone) {
  ASSERT_EQ(S_OK, Run(new UCxCreateVelumStyleReq(FBxStylesManager::c_RenderingCollection, L"", Appearance(L"Red"))));
  FWxStyle* red = Rendering()->GetStyleByName(L"Red", 0);
  ASSERT_NE(nullptr, red);
  // Kept as the style's identity, because the edit step below changes the display name from Red to
  // Crimson.
  const std::wstring redId = red->GetInternalName();
  EXPECT_FALSE(redId.empty());
  EXPECT_TRUE(FWxRenderingStyle::_GetMeta()->IsMetaBaseOf(red->GetMeta()));
  EXPECT_FALSE(FWxMaterialStyle::_GetMeta()->IsMetaBaseOf(red->GetMeta()));

  struct Step {
    const char* name;
    // Built when the step runs, not when the table is: Run uses the request up, and the delete
    // step has to look up its style in the collection as it is then.
    std::function<FWxChangeRequest*()> request;
    List rendering, materials;
  };
  // The lists give the whole content after a step, not the difference. Each step starts from Red
  // alone, so the material step expects Red followed by the new Generic, and the clone step Red
  // followed by Blue.
  const Step steps[] = {
      {"material create makes its rendering style",
       [] { return new UCxCreateVelumStyleReq(FBxStylesManager::c_MaterialCollection, L"", Material(L"Steel")); },
       {L"Red", L"Generic"}, {L"Steel"}},
      {"clone", [&] { return new UCxCloneVelumStyleReq(L"Blue", Appearance(L"Red"), FBxStylesManager::c_RenderingCollection); },
       {L"Red", L"Blue"}, {}},
      {"edit renames", [&] {
         UCxVelumStyleData data;
         // The new asset's UI name is what renames the style; the request itself still finds it by
         // the old name, Red.
         data.NewDataSet.asset = Appearance(L"Crimson");
         return new UCxEditRendStyleReq(L"Red", data, nullptr);
       },
       {L"Crimson"}, {}},
      {"delete", [&] { return new UCxStyleDeleteReq({Rendering()->GetStyleByInternalName(redId, 0)}, false); }, {}, {}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    ASSERT_EQ(S_OK, Run(step.request()));
    EXPECT_EQ(step.rendering, NamesOf(Rendering()));
    EXPECT_EQ(step.materials, NamesOf(Materials()));
    // One undo must take back the whole step. For the material step that means both Steel and
    // Generic, so the two have to be made in a single transaction.
    ASSERT_TRUE(RSeTxnMgr::UndoTxn(RSeTxnMgr::kLastCompletedTxn).IsSuccess());
    EXPECT_EQ(List{L"Red"}, NamesOf(Rendering()));
    EXPECT_EQ(List{}, NamesOf(Materials()));
    // The internal name is kept across the change and its undo.
    ASSERT_NE(nullptr, Rendering()->GetStyleByInternalName(redId, 0));
    ASSERT_TRUE(RSeTxnMgr::RedoTxn(RSeTxnMgr::kAllOpenTxns).IsSuccess());
    EXPECT_EQ(step.rendering, NamesOf(Rendering()));
    // Leaves Red alone again, which is where the next step's expected lists start.
    ASSERT_TRUE(RSeTxnMgr::UndoTxn(RSeTxnMgr::kLastCompletedTxn).IsSuccess());
  }
}

TEST_F(Styles, MaterialLinksToItsRenderingStyleAndEditsReplaceTheAsset) {
  ASSERT_EQ(S_OK, Run(new UCxCreateVelumStyleReq(FBxStylesManager::c_MaterialCollection, L"", Material(L"Steel"))));
  auto* steel = dynamic_cast<FWxMaterialStyle*>(Materials()->GetStyleByName(L"Steel", 0));
  ASSERT_NE(nullptr, steel);
  FWxStyle* generic = Rendering()->GetStyleByName(L"Generic", 0);
  ASSERT_NE(nullptr, generic);
  // The link holds the internal name of the rendering style, not the display name "Generic".
  EXPECT_EQ(generic->GetInternalName(), steel->GetRenderingStyleName());
  // A second material of the same appearance finds that rendering style.
  ASSERT_EQ(S_OK, Run(new UCxCreateVelumStyleReq(FBxStylesManager::c_MaterialCollection, L"", Material(L"Iron"))));
  EXPECT_EQ(List{L"Generic"}, NamesOf(Rendering()));

  // The edit is prepared on a clone. Changing the style's own asset could make the final check
  // pass even if the request did nothing.
  FBxVelumAssetPtr changed = FBxVelumAPIUtils::CloneAssetInstance(steel->GetAssetInstance(true));
  ASSERT_TRUE(FBxVelumAPIUtils::SetIntegerValue(changed, FBxVelumAPIUtils::PropertyNameForSharedAsset(), {1}, true));
  UCxVelumStyleData data;
  data.NewDataSet.asset = changed;
  ASSERT_EQ(S_OK, Run(new UCxEditMaterialStyleReq(L"Steel", data, nullptr)));
  std::vector<int32_t> values;
  // The style is looked up again, so the value comes from what the collection holds after the
  // edit. If it is missing, a null asset goes in and the assertion fails instead of a null pointer
  // being followed.
  ASSERT_TRUE(FBxVelumAPIUtils::GetIntegerValue(Materials()->GetStyleByName(L"Steel", 0) ? 
      dynamic_cast<FWxVelumStyleBase*>(Materials()->GetStyleByName(L"Steel", 0))->GetAssetInstance(true) : FBxVelumAssetPtr(),
      FBxVelumAPIUtils::PropertyNameForSharedAsset(), values));
  EXPECT_EQ(std::vector<int32_t>{1}, values);
  // The rendering style made along with Steel has no entry of its own: two creates and one edit
  // give three entries.
  EXPECT_EQ((std::vector<std::string>{"CreateVelumStyle MaterialStyles Steel", "CreateVelumStyle MaterialStyles Iron",
                                      "EditMaterialStyle Steel"}),
            QzControl::LogEntries("requests"));
}

TEST_F(Styles, RefusedRequestsChangeNothing) {
  // Red has to exist for the delete and edit cases, which must fail at their fault point and not
  // for want of a style.
  ASSERT_EQ(S_OK, Run(new UCxCreateVelumStyleReq(FBxStylesManager::c_RenderingCollection, L"", Appearance(L"Red"))));
  QzControl::ClearLog("requests");
  FWxStyle* red = Rendering()->GetStyleByName(L"Red", 0);
  UCxVelumStyleData data;
  data.NewDataSet.asset = Appearance(L"Crimson");
  struct Case {
    const char* point;
    std::function<FWxChangeRequest*()> request;
  };
  const Case cases[] = {
      {"UCxCreateVelumStyleReq.ValidateInputs",
       [] { return new UCxCreateVelumStyleReq(FBxStylesManager::c_RenderingCollection, L"", Appearance(L"Blue")); }},
      {"UCxCloneVelumStyleReq.ValidateInputs",
       [] { return new UCxCloneVelumStyleReq(L"Blue", Appearance(L"Red"), FBxStylesManager::c_RenderingCollection); }},
      {"UCxStyleDeleteReq.ValidateInputs", [&] { return new UCxStyleDeleteReq({red}, false); }},
      {"UCxEditRendStyleReq.ValidateInputs", [&] { return new UCxEditRendStyleReq(L"Red", data, nullptr); }},
      {"RSeDatabase.SetValue",
       [] { return new UCxCreateVelumStyleReq(FBxStylesManager::c_RenderingCollection, L"", Appearance(L"Blue")); }},
  };
  // The stored text shows changes that the list of names would miss, such as a different internal
  // name or use count.
  const std::optional<std::wstring> before = scene_->GetRSeDb()->GetValue(kFWxStylesDatabaseKey);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.point);
    QzControl::FailNext(c.point, 1, 0);
    EXPECT_TRUE(FAILED(Run(c.request())));
    // Reset after each run, so that a point the request did not reach cannot fail the next case
    // instead.
    QzControl::ResetFaults();
    EXPECT_EQ(before, scene_->GetRSeDb()->GetValue(kFWxStylesDatabaseKey));
    EXPECT_EQ(List{L"Red"}, NamesOf(Rendering()));
  }
  // Wrong kinds of asset and a name in use are refused by the collection itself.
  EXPECT_TRUE(FAILED(Run(new UCxCreateVelumStyleReq(FBxStylesManager::c_RenderingCollection, L"", Material(L"M")))));
  EXPECT_TRUE(FAILED(Run(new UCxCloneVelumStyleReq(L"Red", Appearance(L"Red"), FBxStylesManager::c_RenderingCollection))));
  EXPECT_EQ(before, scene_->GetRSeDb()->GetValue(kFWxStylesDatabaseKey));
}

TEST_F(Styles, AnUnreadableValueIsKeptAndRefusesChanges) {
  // The text parses as JSON, but has a number where the list of styles belongs. It is loaded
  // straight into the database, because no request would store it.
  scene_->GetRSeDb()->LoadValue(kFWxStylesDatabaseKey, L"{\"RenderingStyles\": 3}");
  EXPECT_EQ(List{}, NamesOf(Rendering()));
  // The collection reads as empty, yet adding to it must fail: storing a list with just Red would
  // overwrite text that nobody could read.
  EXPECT_TRUE(FAILED(Run(new UCxCreateVelumStyleReq(FBxStylesManager::c_RenderingCollection, L"", Appearance(L"Red")))));
  EXPECT_EQ(L"{\"RenderingStyles\": 3}", scene_->GetRSeDb()->GetValue(kFWxStylesDatabaseKey).value_or(L""));
}

TEST_F(Styles, DrawingsHaveNone) {
  UFRxRep* rep = UFRxRep::Create(4);
  FWxSceneDoc drawing(rep);
  // The test gives up its own reference here, so the drawing has to keep the rep alive for the
  // lookup below.
  rep->Release();
  EXPECT_EQ(nullptr, StylesOf(&drawing));
  EXPECT_NE(nullptr, StylesOf(scene_.get()));
  QzControl::FailNext("FWx::InterfaceSet", 1, 0);
  // The same call on the same document succeeded just before, so null does not prove that a
  // document has no styles.
  EXPECT_EQ(nullptr, StylesOf(scene_.get()));
}

class StylesFile : public Styles {
 protected:
  void SetUp() override {
    Styles::SetUp();
    // The process id keeps test processes that run side by side from sharing a file.
    path_ = std::filesystem::temp_directory_path() / ("qz_styles_" + std::to_string(getpid()) + ".zpf");
  }
  void TearDown() override {
    // Removing a file that does not exist is no error, so a test that wrote none can end here too.
    std::filesystem::remove(path_);
    Styles::TearDown();
  }
  std::wstring Path() const { return QzText::FromUtf8(path_.string()); }
  void WriteText(const std::string& styles) {
    // The styles text goes in unquoted and unchecked, so a test can put any JSON value or damage
    // there while the other keys stay the same. The stream is a temporary that closes at the end
    // of the statement, so the file is complete when the function returns.
    std::ofstream(path_, std::ios::binary)
        << R"({"format": "talmaris-document", "formatVersion": 1, "documentType": 1, "savedBy": 1,)"
        << R"("identity": "{11111111-2222-3333-4444-555555555555}",)"
        << R"("applicationClassIds": ["{11111111-2222-3333-4444-555555555555}", "{11111111-2222-3333-4444-555555555555}"],)"
        << R"("styles": )" << styles << "}";
  }
  std::string FileText() const {
    std::ifstream in(path_, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::filesystem::path path_;
};

TEST_F(StylesFile, WrittenStylesReadBack) {
  // One request fills both collections, Steel in the materials and Generic in the rendering
  // styles, so the round trip covers both.
  ASSERT_EQ(S_OK, Run(new UCxCreateVelumStyleReq(FBxStylesManager::c_MaterialCollection, L"", Material(L"Steel"))));
  const std::wstring steelId = Materials()->GetStyleByName(L"Steel", 0)->GetInternalName();
  RSeDocumentRecord record;
  record.documentType = 1;
  record.styles = QzText::ToUtf8(scene_->GetRSeDb()->GetValue(kFWxStylesDatabaseKey).value());
  ASSERT_EQ(S_OK, RSeDocumentFile::Write(Path(), record));
  RSeDocumentRecord read;
  ASSERT_EQ(S_OK, RSeDocumentFile::Read(Path(), read));

  FWxSceneDoc reopened;
  ASSERT_EQ(S_OK, FWxStylesFile::Load(reopened.GetRSeDb(), read.styles));
  // Loading must not count as an edit, or a document would be modified as soon as it was opened.
  EXPECT_FALSE(reopened.GetRSeDb()->IsModified());
  // Loading the same text again answers S_FALSE. That is a success code too, so SUCCEEDED cannot
  // tell the two answers apart.
  EXPECT_EQ(S_FALSE, FWxStylesFile::Load(reopened.GetRSeDb(), read.styles));
  IFxStyles* styles = StylesOf(&reopened);
  FWxStylesCollection* materials = styles->GetStylesCollection(FBxStylesManager::c_MaterialCollection, true);
  FWxStyle* steel = materials->GetStyleByInternalName(steelId, 0);
  ASSERT_NE(nullptr, steel);
  EXPECT_EQ(L"Steel", steel->GetStyleName());
  EXPECT_EQ(List{L"Generic"}, NamesOf(styles->GetStylesCollection(FBxStylesManager::c_RenderingCollection, true)));
}

TEST_F(StylesFile, DamagedValuesAreRefusedAndTheFileKept) {
  // Used twice below: refused in a material style, accepted in a rendering style. The refusal is
  // therefore about the kind of asset and not about its text.
  const char* appearance =
      R"({"id": "a", "type": "appearance", "uiName": "A", "localName": "", "categories": [], "versionGuid": "",)"
      R"( "textureType": 0, "properties": []})";
  // Each text breaks a rule of its own: a collection is a list under a known key, an internal name
  // is present, not empty and unique, and "uses" holds two numbers. 65536 is refused as one more
  // than 16 bits can hold. A rendering style cannot name a rendering style, and an asset must be
  // complete and of the right kind.
  const std::string cases[] = {
      "3",
      R"({"RenderingStyles": {}})",
      R"({"Unknown": []})",
      R"({"RenderingStyles": [{"name": "A"}]})",
      R"({"RenderingStyles": [{"internalName": "", "name": "A"}]})",
      R"({"RenderingStyles": [{"internalName": "x", "name": "A"}, {"internalName": "x", "name": "B"}]})",
      R"({"RenderingStyles": [{"internalName": "x", "name": "A", "uses": [1]}]})",
      R"({"RenderingStyles": [{"internalName": "x", "name": "A", "uses": [1, 65536]}]})",
      R"({"RenderingStyles": [{"internalName": "x", "name": "A", "renderingStyle": "y"}]})",
      R"({"RenderingStyles": [{"internalName": "x", "name": "A", "asset": {"id": "a"}}]})",
      std::string(R"({"MaterialStyles": [{"internalName": "x", "name": "A", "asset": )") + appearance + "}]}",
  };
  for (const std::string& styles : cases) {
    SCOPED_TRACE(styles);
    WriteText(styles);
    const std::string before = FileText();
    RSeDocumentRecord record;
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_FILE_CORRUPT), RSeDocumentFile::Read(Path(), record));
    EXPECT_EQ(before, FileText());
    // Load checks the text itself and does not count on Read having done so. The codes differ: a
    // corrupt file there, an invalid argument here.
    EXPECT_EQ(E_INVALIDARG, FWxStylesFile::Load(scene_->GetRSeDb(), styles));
  }
  WriteText(std::string(R"({"RenderingStyles": [{"internalName": "x", "name": "A", "uses": [4, 2], "asset": )") +
            appearance + "}, {\"internalName\": \"y\", \"name\": \"Bare\"}]}");
  RSeDocumentRecord record;
  ASSERT_EQ(S_OK, RSeDocumentFile::Read(Path(), record));
  ASSERT_EQ(S_OK, FWxStylesFile::Load(scene_->GetRSeDb(), record.styles));
  FWxStyle* a = Rendering()->GetStyleByInternalName(L"x", 0);
  ASSERT_NE(nullptr, a);
  // The pair [4, 2] is read in order, the use count first and the secondary count second.
  EXPECT_EQ(4u, a->GetUseCount());
  EXPECT_EQ(2u, a->GetSecondaryUseCount());
  auto* bare = dynamic_cast<FWxVelumStyleBase*>(Rendering()->GetStyleByName(L"Bare", 0));
  ASSERT_NE(nullptr, bare);
  // A style may come without an asset, so callers of GetAssetInstance have to expect a null one.
  EXPECT_TRUE(bare->GetAssetInstance(true).IsNull());
}

}  // namespace

// The asset engine stand-in: libraries in their files, the changes that write them, the refusals
// that leave them alone, and the settings kept in the registry.
#include <gtest/gtest.h>

#include <fbxvelumapiutils.h>
#include <fbxvelumlibraryfile.h>
#include <qzcontrol.h>
#include <qztext.h>
#include <winreg.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "qztest_assets.h"

namespace {

using Engine = FBxVelumAPIUtils;
using QzTest::AssetScope;
using QzTest::FileBytes;
using QzTest::LibraryBuilder;
namespace A = quorvel::platform::assets;

std::vector<std::string> Log() { return QzControl::LogEntries("assets"); }

// The category of an asset the library holds.
std::wstring CategoryOf(const std::wstring& library, const std::wstring& id) {
  std::wstring path;
  // The check sits inside the helper because a missing asset would otherwise give an empty path,
  // which looks just like an asset without a category.
  EXPECT_TRUE(FBxVelumAPIUtils::GetAssetCategory(library, id, path));
  return path;
}

int LogCount(const std::string& prefix) {
  const auto log = Log();
  // Searching backwards from position 0 can match only at the start of the entry, so this counts
  // entries that begin with the prefix.
  return static_cast<int>(
      std::count_if(log.begin(), log.end(), [&](const std::string& e) { return e.rfind(prefix, 0) == 0; }));
}

double FloatOf(const FBxVelumAssetPtr& asset, const std::wstring& name) {
  std::vector<double> values;
  EXPECT_TRUE(Engine::GetFloatValue(asset, name, values));
  // A failed read or an empty list gives -1.0, which no test here stores, so it cannot pass for a
  // real value.
  return values.empty() ? -1.0 : values.front();
}

A::AssetProperty FloatProperty(const wchar_t* name, double value) {
  // Filled in by hand for the library builder, so no engine setter and none of its checks are
  // involved.
  A::AssetProperty p;
  p.name = name;
  p.valueType = A::kFloatValue;
  p.values = {value};
  return p;
}

class AssetEngine : public ::testing::Test {
 protected:
  // A library of one appearance "a1" with the float "gloss" 0.25, opened; the library's own instance.
  FBxVelumAssetPtr OpenGlossLibrary(const std::wstring& path, LibraryBuilder builder) {
    // Asset returns the entry it has just added, so the property goes straight into the library's
    // text before it is written.
    builder.Asset(L"a1", L"appearance", L"Red").properties.push_back(FloatProperty(L"gloss", 0.25));
    EXPECT_TRUE(builder.WriteTo(path));
    EXPECT_TRUE(Engine::OpenVelumLibrary(path));
    // This is the object the loaded library holds, not a copy. Setting a value on it changes the
    // library in memory at once, and only a commit brings the change to the file.
    return Engine::GetAssetInstanceInLib(path, L"a1");
  }

  // Supplies each test's file paths. Its Restart empties the engine, so whatever is read
  // afterwards comes from the files or the registry.
  AssetScope scope_;
};

TEST_F(AssetEngine, ALibraryFilledThroughTheEngineReadsBackAfterAFreshLoad) {
  const std::wstring path = scope_.Path(L"Steel.qrvllib");
  ASSERT_TRUE(Engine::CreateVelumLibrary(path));
  // The engine's own spelling of the path, empty if the library is not loaded. The calls that
  // follow use it as the library's key.
  const std::wstring loaded = Engine::FindCaseSensitiveLibPath(path);
  ASSERT_FALSE(loaded.empty());
  EXPECT_EQ(L"Steel", Engine::GetLibUIName(loaded));
  const std::wstring id = Engine::GetLibId(loaded);
  EXPECT_EQ(38u, id.size());

  FBxVelumAssetPtr material = Engine::GetTemplatePhysicalMaterial();
  ASSERT_TRUE(material.IsNotNull());
  const std::wstring aspects = Engine::PropertyNameForPhysicalAspects();
  // One property of the material holds several connected assets, and the type string picks one of
  // them.
  FBxVelumAssetPtr physical = Engine::GetConnectedAsset(material, aspects, L"physical");
  ASSERT_TRUE(physical.IsNotNull());
  // Changed before the material joins the library, so the connected asset is written along with it
  // and needs no commit of its own.
  ASSERT_TRUE(Engine::SetFloatValue(physical, L"structural_density", {7900.0}, true));
  ASSERT_TRUE(Engine::SetIntegerValue(material, Engine::PropertyNameForSharedAsset(), {1}, true));
  // The comma and the quotes must come through the file's text format unharmed.
  ASSERT_TRUE(Engine::SetAssetUIName(material, L"Steel, \"mild\""));
  ASSERT_TRUE(Engine::AddAssetToLibrary(loaded, material));
  FBxVelumAssetPtr appearance = Engine::GetTemplateAppearance(L"Metal");
  ASSERT_TRUE(Engine::AddAssetToLibrary(loaded, appearance));
  // An empty old path stands for an asset that has no category yet; the change then gives it its
  // first one.
  ASSERT_TRUE(Engine::ChangeAssetsCategory(loaded, {material->id}, L"", L"Metal/Steel"));
  // The appearance is already in the library, so this changes memory only. The commit on the next
  // line writes it.
  ASSERT_TRUE(Engine::SetColorValue(appearance, L"metal_color", {GRxColor{0.1f, 0.2f, 0.3f, 0.5f}}, true));
  ASSERT_TRUE(Engine::CommitChangeToLibrary(loaded, appearance));
  // Copied before the restart, because the id is what finds the same asset again in the fresh
  // load.
  const std::wstring materialId = material->id;

  scope_.Restart();
  ASSERT_EQ(0, Engine::GetLibsCount());
  ASSERT_TRUE(Engine::OpenVelumLibrary(path));
  EXPECT_EQ(id, Engine::GetLibId(path));
  FBxVelumAssetPtr read = Engine::GetAssetInstanceInLib(path, materialId);
  ASSERT_TRUE(read.IsNotNull());
  // A different object shows that the asset was built anew from the file, and not handed back from
  // the instance still held here.
  EXPECT_NE(material, read);
  EXPECT_EQ(L"Steel, \"mild\"", Engine::GetAssetInstanceUIName(read));
  EXPECT_EQ(Engine::kMaterialAssetType, Engine::GetAssetTypeEnum(read));
  EXPECT_EQ(L"Metal/Steel", CategoryOf(path, materialId));
  // Starts with text in it to show that a failed lookup clears the out argument and does not leave
  // an old value behind.
  std::wstring none = L"stale";
  EXPECT_FALSE(Engine::GetAssetCategory(path, L"no such id", none));  // not a category-less asset
  EXPECT_TRUE(none.empty());
  EXPECT_TRUE(Engine::ContainSharedAsset(read));
  FBxVelumAssetPtr readPhysical = Engine::GetConnectedAsset(read, aspects, L"physical");
  ASSERT_TRUE(readPhysical.IsNotNull());
  // The template's own density is 7850, so reading 7900 proves that the changed value was written.
  EXPECT_EQ(7900.0, FloatOf(readPhysical, L"structural_density"));
  EXPECT_TRUE(Engine::GetConnectedAsset(read, aspects, L"appearance").IsNotNull());

  std::vector<std::wstring> ids;
  std::vector<std::wstring> categories;
  ASSERT_TRUE(Engine::GetAssetsOnType(path, Engine::kAppearanceAssetType, ids, categories));
  ASSERT_EQ(1u, ids.size());
  std::vector<GRxColor> colors;
  ASSERT_TRUE(Engine::GetColorValue(Engine::GetAssetInstanceInLib(path, ids[0]), L"metal_color", colors));
  // Compared exactly: a float channel must come back from the file's text as the very same float,
  // not merely a close one.
  EXPECT_EQ((std::vector<GRxColor>{{0.1f, 0.2f, 0.3f, 0.5f}}), colors);
  // A choice holds its choice's integer, and its three lists read back.
  FBxVelumAssetPtr metal = Engine::GetAssetInstanceInLib(path, ids[0]);
  std::vector<int32_t> finish;
  ASSERT_TRUE(Engine::GetIntegerValue(metal, L"metal_finish", finish));
  EXPECT_EQ(std::vector<int32_t>{0}, finish);
  std::vector<std::wstring> choiceNames, choiceTexts;
  std::vector<int32_t> choiceValues;
  ASSERT_TRUE(Engine::GetChoices(metal, L"metal_finish", choiceNames, choiceTexts, choiceValues));
  EXPECT_EQ((std::vector<std::wstring>{L"polished", L"satin", L"brushed"}), choiceNames);
  EXPECT_EQ((std::vector<std::wstring>{L"Polished", L"Satin", L"Brushed"}), choiceTexts);
  // The three lists run in parallel. The stored 0 is the value of the first choice, so the finish
  // is "polished".
  EXPECT_EQ((std::vector<int32_t>{0, 1, 2}), choiceValues);
  std::vector<std::wstring> asText;
  // A choice is stored as an integer, so the getter for text refuses it even though its choices
  // have names.
  EXPECT_FALSE(Engine::GetStringValue(metal, L"metal_finish", asText));

  std::vector<std::wstring> names;
  std::vector<int32_t> types;
  ASSERT_TRUE(Engine::GetAllProperties(read, names, types));
  EXPECT_EQ((std::vector<std::wstring>{Engine::PropertyNameForSharedAsset(), aspects}), names);
}

TEST_F(AssetEngine, AnAssetListedUnderTwoCategoriesIsListedTwice) {
  LibraryBuilder builder;
  builder.Asset(L"a1", L"appearance", L"Red", {L"Paint/Red", L"Favourites"});
  builder.Asset(L"a2", L"appearance", L"Plain");
  builder.Asset(L"m1", L"material", L"Oak", {L"Wood"});
  const std::wstring path = scope_.Path(L"paint.qrvllib");
  ASSERT_TRUE(builder.WriteTo(path));
  ASSERT_TRUE(Engine::OpenVelumLibrary(path));
  std::vector<std::wstring> ids;
  std::vector<std::wstring> categories;
  ASSERT_TRUE(Engine::GetAssetsOnType(path, Engine::kAppearanceAssetType, ids, categories));
  // The two lists run in parallel with one row per category: "a1" fills two rows, and "a2", which
  // has none, still gets a row with an empty path. The material is left out by its type.
  EXPECT_EQ((std::vector<std::wstring>{L"a1", L"a1", L"a2"}), ids);
  EXPECT_EQ((std::vector<std::wstring>{L"Paint/Red", L"Favourites", L""}), categories);
  // The getter for a single category returns the first path only, so a caller that needs them all
  // has to read the rows above.
  EXPECT_EQ(L"Paint/Red", CategoryOf(path, L"a1"));
  EXPECT_FALSE(Engine::GetAssetsOnType(path, 12345, ids, categories));
}

TEST_F(AssetEngine, CategoryChangesReplaceTheOldPathOfEveryAssetInOneWrite) {
  LibraryBuilder builder;
  builder.Asset(L"a1", L"appearance", L"Red", {L"Paint/Red", L"Favourites"});
  builder.Asset(L"a2", L"appearance", L"Plain");
  builder.Asset(L"a3", L"appearance", L"Rust", {L"Paint/Red"});
  const std::wstring path = scope_.Path(L"paint.qrvllib");
  ASSERT_TRUE(builder.WriteTo(path));
  ASSERT_TRUE(Engine::OpenVelumLibrary(path));
  // Looks the instance up again on each call, so the checks see what the library holds now and not
  // an earlier copy.
  auto categories = [&](const wchar_t* id) { return Engine::GetAssetInstanceInLib(path, id)->categories; };
  using Paths = std::vector<std::wstring>;
  // Emptied so that the count below covers the next change alone. Two assets changed together must
  // give one entry, not two.
  QzControl::ClearLog("assets");
  ASSERT_TRUE(Engine::ChangeAssetsCategory(path, {L"a1", L"a3"}, L"Paint/Red", L"Paint/Crimson"));
  EXPECT_EQ((Paths{L"Paint/Crimson", L"Favourites"}), categories(L"a1"));  // in its place
  EXPECT_EQ((Paths{L"Paint/Crimson"}), categories(L"a3"));
  EXPECT_EQ(1, LogCount("category "));
  ASSERT_TRUE(Engine::ChangeAssetsCategory(path, {L"a2"}, L"", L"Plain"));  // no category: gets one
  EXPECT_EQ((Paths{L"Plain"}), categories(L"a2"));
  ASSERT_TRUE(Engine::ChangeAssetsCategory(path, {L"a1"}, L"Favourites", L""));  // removed
  EXPECT_EQ((Paths{L"Paint/Crimson"}), categories(L"a1"));
  // One asset that does not carry the old path, or a missing id: nothing changes.
  const std::string bytes = FileBytes(path);
  // "a3" carries the old path but "a2" does not. The list is checked as a whole, so "a3" must keep
  // its path too, even though it comes first.
  EXPECT_FALSE(Engine::ChangeAssetsCategory(path, {L"a3", L"a2"}, L"Paint/Crimson", L"X"));
  // An empty old path fits only an asset without a category, and "a1" has one by now.
  EXPECT_FALSE(Engine::ChangeAssetsCategory(path, {L"a1"}, L"", L"X"));
  EXPECT_FALSE(Engine::ChangeAssetsCategory(path, {L"gone"}, L"Plain", L"X"));
  EXPECT_EQ(bytes, FileBytes(path));
  EXPECT_EQ((Paths{L"Paint/Crimson"}), categories(L"a3"));
}

TEST_F(AssetEngine, SharedAssetsTypedDeletesAndCopiesIntoALibrary) {
  LibraryBuilder builder;
  builder.Asset(L"m1", L"material", L"Oak");
  builder.Asset(L"m2", L"material", L"Iron").properties.push_back(
      [] { A::AssetProperty p; p.name = L"shared_asset"; p.valueType = A::kIntegerValue; p.values = {int32_t{1}};
           return p; }());
  builder.Asset(L"a1", L"appearance", L"Oak Look");
  const std::wstring path = scope_.Path(L"lib.qrvllib");
  ASSERT_TRUE(builder.WriteTo(path));
  ASSERT_TRUE(Engine::OpenVelumLibrary(path));
  // "m1" has neither the shared flag nor an asset that connects to it. One shared asset in the
  // list, as on the next line, is enough to turn the answer to true.
  EXPECT_FALSE(Engine::ContainSharedAsset(path, Engine::kMaterialAssetType, {L"m1"}));
  EXPECT_TRUE(Engine::ContainSharedAsset(path, Engine::kMaterialAssetType, {L"m1", L"m2"}));
  EXPECT_FALSE(Engine::ContainSharedAsset(path, Engine::kAppearanceAssetType, {L"m2"}));  // another type
  // Connected by another asset of the library: shared too.
  FBxVelumAssetPtr m1 = Engine::GetAssetInstanceInLib(path, L"m1");
  A::AssetProperty link;
  link.name = L"link";
  link.valueType = A::kReferenceValue;
  link.connected = {Engine::GetAssetInstanceInLib(path, L"a1").Shared()};
  // Put straight into the loaded instance and never committed, so the check that follows has to
  // look at memory and not at the file.
  m1->properties.push_back(link);
  EXPECT_TRUE(Engine::ContainSharedAsset(path, Engine::kAppearanceAssetType, {L"a1"}));

  // The type is part of the request: the id exists but names a material, so nothing is deleted.
  EXPECT_FALSE(Engine::DeleteAssets(path, Engine::kAppearanceAssetType, {L"m1"}));  // not an appearance
  EXPECT_TRUE(Engine::GetAssetInstanceInLib(path, L"m1").IsNotNull());
  EXPECT_TRUE(Engine::DeleteAssets(path, Engine::kMaterialAssetType, {}));  // nothing to delete
  ASSERT_TRUE(Engine::DeleteAssets(path, Engine::kMaterialAssetType, {L"m2"}));
  EXPECT_TRUE(Engine::GetAssetInstanceInLib(path, L"m2").IsNull());

  // A copy joins under the instance's id while it is free, else under a new one; replace overwrites.
  const std::wstring otherPath = scope_.Path(L"other.qrvllib");
  ASSERT_TRUE(LibraryBuilder().WriteTo(otherPath));
  ASSERT_TRUE(Engine::OpenVelumLibrary(otherPath));
  FBxVelumAssetPtr oak = Engine::GetAssetInstanceInLib(path, L"m1");
  std::wstring id;
  // "m1" is free in the other library, so the copy keeps it. The second call finds it taken and
  // makes a new id, and the third, with replace set, overwrites "m1". Three copies thus leave two
  // assets, as counted at the end.
  ASSERT_TRUE(Engine::AddAssetToLibrary(oak, otherPath, Engine::kMaterialAssetType, id, false));
  EXPECT_EQ(L"m1", id);
  EXPECT_NE(oak, Engine::GetAssetInstanceInLib(otherPath, L"m1"));  // a copy
  ASSERT_TRUE(Engine::AddAssetToLibrary(oak, otherPath, Engine::kMaterialAssetType, id, false));
  EXPECT_NE(L"m1", id);
  EXPECT_EQ(L"Oak", Engine::GetAssetUIName(otherPath, id));
  ASSERT_TRUE(Engine::SetAssetUIName(oak, L"Oak, oiled"));
  ASSERT_TRUE(Engine::AddAssetToLibrary(oak, otherPath, Engine::kMaterialAssetType, id, true));
  EXPECT_EQ(L"m1", id);
  EXPECT_EQ(L"Oak, oiled", Engine::GetAssetUIName(otherPath, L"m1"));
  EXPECT_FALSE(Engine::AddAssetToLibrary(oak, otherPath, Engine::kAppearanceAssetType, id, false));  // its type
  // The id argument still held "m1" from the call before. A refusal empties it, so a caller cannot
  // take the old id for a result.
  EXPECT_TRUE(id.empty());
  scope_.Restart();
  ASSERT_TRUE(Engine::OpenVelumLibrary(otherPath));
  std::vector<std::wstring> ids;
  std::vector<std::wstring> categories;
  ASSERT_TRUE(Engine::GetAssetsOnType(otherPath, Engine::kMaterialAssetType, ids, categories));
  EXPECT_EQ(2u, ids.size());
}

TEST_F(AssetEngine, ACommitGivesTheChangedAssetANewVersion) {
  const std::wstring path = scope_.Path(L"lib.qrvllib");
  FBxVelumAssetPtr asset = OpenGlossLibrary(path, LibraryBuilder());
  // Copied as text, because the commit changes this same object and a later look would show only
  // the new version.
  const std::wstring before = asset->versionGuid;
  ASSERT_TRUE(Engine::SetFloatValue(asset, L"gloss", {0.5}, true));
  ASSERT_TRUE(Engine::CommitChangeToLibrary(path, asset));
  EXPECT_NE(before, asset->versionGuid);
  const std::wstring committed = asset->versionGuid;
  scope_.Restart();
  ASSERT_TRUE(Engine::OpenVelumLibrary(path));
  // The new version is stored in the file as well, so a fresh load gives the committed one and not
  // another new one.
  EXPECT_EQ(committed, Engine::GetAssetInstanceInLib(path, L"a1")->versionGuid);
}

TEST_F(AssetEngine, AnIdOrUINameInUseIsLookedForAmongAssetsOfTheType) {
  LibraryBuilder builder;
  builder.Asset(L"a1", L"appearance", L"Red");
  builder.Asset(L"m1", L"material", L"Oak");
  const std::wstring path = scope_.Path(L"names.qrvllib");
  ASSERT_TRUE(builder.WriteTo(path));
  ASSERT_TRUE(Engine::OpenVelumLibrary(path));
  // The uiName flag widens the search from ids to UI names as well, and used is the expected
  // answer. Either way the type must fit, and the text must agree in letter case.
  struct Case {
    const char* name;
    int32_t type;
    const wchar_t* text;
    bool uiName;
    bool used;
  };
  const Case cases[] = {
      {"an id", Engine::kAppearanceAssetType, L"a1", false, true},
      {"an id of another type", Engine::kMaterialAssetType, L"a1", false, false},
      {"a UI name, ids only", Engine::kAppearanceAssetType, L"Red", false, false},
      {"a UI name", Engine::kAppearanceAssetType, L"Red", true, true},
      {"a UI name of another type", Engine::kAppearanceAssetType, L"Oak", true, false},
      {"a UI name in other case", Engine::kMaterialAssetType, L"oak", true, false},
      {"no type", 0, L"m1", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.used, Engine::IsAssetIdOrUINameUsedInLibrary(path, c.type, c.text, c.uiName));
  }
  // A library that is not loaded has nothing in use, so the answer is false.
  EXPECT_FALSE(Engine::IsAssetIdOrUINameUsedInLibrary(scope_.Path(L"none.qrvllib"), Engine::kMaterialAssetType,
                                                       L"m1", false));
}

TEST_F(AssetEngine, FilesThatAreNotLibrariesOfThisFormatAreRefusedAndLeftAsTheyWere) {
  LibraryBuilder good;
  good.Asset(L"a1", L"appearance", L"Red");
  const std::string valid = good.Text();
  // Makes one change to the valid text. The searched piece must occur in it, as find would
  // otherwise return npos and replace would throw, so a change of the written format shows up
  // here.
  auto replaced = [&](const std::string& from, const std::string& to) {
    std::string text = valid;
    text.replace(text.find(from), from.size(), to);
    return text;
  };
  // The reason is the text expected after ": " in the one log entry of the refusal.
  struct Case {
    const char* name;
    std::string bytes;
    const char* reason;
  };
  // Each row breaks one thing in a text that is otherwise valid, so the logged reason has to come
  // from that very fault. The added asset repeats the id "a1", and the byte 0xFF can occur nowhere
  // in UTF-8.
  const Case cases[] = {
      {"damaged JSON", valid.substr(0, valid.size() / 2), "not JSON"},
      {"unknown version", replaced("\"formatVersion\": 1", "\"formatVersion\": 2"), "unknown format version"},
      {"unknown format", replaced("talmaris-asset-library", "talmaris-document"), "unknown format"},
      {"two assets of one id", replaced("\"assets\": [", "\"assets\": [{\"id\": \"a1\", \"type\": \"appearance\", "
                                                          "\"uiName\": \"x\", \"localName\": \"x\", \"categories\": [], "
                                                          "\"versionGuid\": \"\", \"textureType\": 0, \"properties\": []},"),
       "two assets of id \"a1\""},
      {"a colour of three numbers",
       replaced("\"properties\": []", "\"properties\": [{\"name\": \"c\", \"valueType\": 99335, \"values\": [[1, 2, 3]]}]"),
       "a colour value is not four numbers"},
      // A float channel beyond a float's range would be written back as no number at all.
      {"a colour channel beyond a float",
       replaced("\"properties\": []",
                "\"properties\": [{\"name\": \"c\", \"valueType\": 99335, \"values\": [[1, 2, 1e300, 1]]}]"),
       "a colour channel is out of range"},
      {"bad UTF-8", replaced("\"Red\"", "\"R\xff\""), "not JSON"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Emptied for each case, because the check below asks for exactly one entry.
    QzControl::ClearLog("assets");
    const std::wstring path = scope_.Path(QzText::FromUtf8(c.name) + L".qrvllib");
    QzTest::WriteBytes(path, c.bytes);
    EXPECT_FALSE(Engine::OpenVelumLibrary(path));
    // A refused file must not remain as a half-loaded library.
    EXPECT_EQ(0, Engine::GetLibsCount());
    // Opening must not repair or rewrite a file it refuses, or the user's data would be lost with
    // it.
    EXPECT_EQ(c.bytes, FileBytes(path));
    const auto log = Log();
    ASSERT_EQ(1u, log.size());
    EXPECT_NE(std::string::npos, log[0].find(std::string(": ") + c.reason)) << log[0];
    EXPECT_EQ(0u, log[0].rfind("refused ", 0));
  }
  EXPECT_FALSE(Engine::OpenVelumLibrary(scope_.Path(L"missing.qrvllib")));
}

TEST_F(AssetEngine, AFailedWriteLeavesFileAndMemoryAtTheLastCommittedState) {
  const std::wstring path = scope_.Path(L"gloss.qrvllib");
  FBxVelumAssetPtr asset = OpenGlossLibrary(path, LibraryBuilder());
  ASSERT_TRUE(Engine::SetFloatValue(asset, L"gloss", {0.5}, true));
  ASSERT_TRUE(Engine::CommitChangeToLibrary(path, asset));
  // The file with gloss at 0.5. Both the file and the instance have to return to this state when
  // the next write fails.
  const std::string committed = FileBytes(path);

  // The file write fails.
  QzControl::FailNext("FBxVelumAPIUtils.WriteLibraryFile", 1, 0);
  // Only memory holds 0.75 at this point; the armed fault strikes during the commit on the next
  // line.
  ASSERT_TRUE(Engine::SetFloatValue(asset, L"gloss", {0.75}, true));
  EXPECT_FALSE(Engine::CommitChangeToLibrary(path, asset));
  EXPECT_EQ(committed, FileBytes(path));
  EXPECT_EQ(0.5, FloatOf(asset, L"gloss"));  // the held instance itself is put back
  // The rollback restores the values inside the same object, so pointers that callers hold stay
  // valid and still belong to the library.
  EXPECT_EQ(asset, Engine::GetAssetInstanceInLib(path, L"a1"));

  // The second commit of a sequence fails: the first one's state stays.
  QzControl::FailNth("FBxVelumAPIUtils.CommitChangeToLibrary", 2, 0);
  ASSERT_TRUE(Engine::SetFloatValue(asset, L"gloss", {0.625}, true));
  // The fault is set for the second commit from here. This first one succeeds with 0.625, and
  // that, not 0.5, is the state the next failure has to fall back to.
  ASSERT_TRUE(Engine::CommitChangeToLibrary(path, asset));
  const std::string first = FileBytes(path);
  ASSERT_TRUE(Engine::SetFloatValue(asset, L"gloss", {0.75}, true));
  EXPECT_FALSE(Engine::CommitChangeToLibrary(path, asset));
  EXPECT_EQ(first, FileBytes(path));
  EXPECT_EQ(0.625, FloatOf(asset, L"gloss"));
  // A failed commit leaves no temporary file beside the library.
  EXPECT_FALSE(std::filesystem::exists(QzText::ToUtf8(path) + ".tmp"));
  scope_.Restart();
  ASSERT_TRUE(Engine::OpenVelumLibrary(path));
  // Read from the file after a restart, so the last good commit is shown to be on disk and not
  // just in memory.
  EXPECT_EQ(0.625, FloatOf(Engine::GetAssetInstanceInLib(path, L"a1"), L"gloss"));
}

TEST_F(AssetEngine, AReadOnlyLibraryRefusesEveryChange) {
  const std::wstring path = scope_.Path(L"system.qrvllib");
  FBxVelumAssetPtr asset = OpenGlossLibrary(path, std::move(LibraryBuilder().ReadOnly()));
  const std::string bytes = FileBytes(path);
  EXPECT_TRUE(Engine::IsLibReadOnly(path));
  // The setter works on memory and does not ask whether the library is read-only. The refusal
  // comes with the commit, which also puts 0.25 back.
  ASSERT_TRUE(Engine::SetFloatValue(asset, L"gloss", {0.9}, true));
  EXPECT_FALSE(Engine::CommitChangeToLibrary(path, asset));
  EXPECT_EQ(0.25, FloatOf(asset, L"gloss"));
  EXPECT_FALSE(Engine::AddAssetToLibrary(path, Engine::GetTemplateAppearance(L"Glass")));
  EXPECT_FALSE(Engine::DeleteAssets(path, {L"a1"}));
  EXPECT_FALSE(Engine::RenameAsset(path, L"a1", L"Blue"));
  EXPECT_FALSE(Engine::ChangeAssetsCategory(path, {L"a1"}, L"", L"Other"));
  EXPECT_EQ(L"Red", Engine::GetAssetUIName(path, L"a1"));
  EXPECT_TRUE(CategoryOf(path, L"a1").empty());
  EXPECT_EQ(bytes, FileBytes(path));
  // One entry for each of the commit, the add, the delete, the rename and the category change. The
  // setter above was not refused and adds none.
  EXPECT_EQ(5, LogCount("refused "));
}

TEST_F(AssetEngine, ChangesThatDoNotApplyAreRefused) {
  const std::wstring path = scope_.Path(L"lib.qrvllib");
  FBxVelumAssetPtr asset = OpenGlossLibrary(path, LibraryBuilder());
  // The instance passed in is the library's own, so its id is already taken there.
  EXPECT_FALSE(Engine::AddAssetToLibrary(path, asset));                   // already there
  // A missing id stops the whole deletion, and "a1" must survive although it was listed first.
  EXPECT_FALSE(Engine::DeleteAssets(path, {L"a1", L"missing"}));          // all or nothing
  EXPECT_TRUE(Engine::GetAssetInstanceInLib(path, L"a1").IsNotNull());
  // The property holds a single value, so a list of two is refused and so is an empty one. A
  // setter of another type does not convert the value but fails.
  EXPECT_FALSE(Engine::SetFloatValue(asset, L"gloss", {0.1, 0.2}, false));  // one value only
  EXPECT_FALSE(Engine::SetFloatValue(asset, L"gloss", {}, true));
  EXPECT_FALSE(Engine::SetIntegerValue(asset, L"gloss", {1}, true));      // another type
  EXPECT_FALSE(Engine::SetFloatValue(asset, L"missing", {1.0}, true));
  std::vector<bool> flags;
  EXPECT_FALSE(Engine::GetBooleanValue(asset, L"gloss", flags));
  // A connection that closes a cycle could never be written.
  FBxVelumAssetPtr material = Engine::GetTemplatePhysicalMaterial();
  FBxVelumAssetPtr physical = Engine::GetConnectedAsset(material, Engine::PropertyNameForPhysicalAspects(), L"physical");
  // Connecting the material to itself is the shortest cycle there is.
  EXPECT_FALSE(Engine::SetConnectedAsset(material, Engine::PropertyNameForPhysicalAspects(), material));
  EXPECT_TRUE(Engine::RemoveConnectedAsset(material, Engine::PropertyNameForPhysicalAspects(), L"physical"));
  EXPECT_TRUE(Engine::GetConnectedAsset(material, Engine::PropertyNameForPhysicalAspects(), L"physical").IsNull());
  EXPECT_TRUE(Engine::SetConnectedAsset(material, Engine::PropertyNameForPhysicalAspects(), physical));
  // The same pointer comes back, so a connection holds the instance itself and not a copy. A
  // change made through either one is seen by both.
  EXPECT_EQ(physical, Engine::GetConnectedAsset(material, Engine::PropertyNameForPhysicalAspects(), L"physical"));
}

TEST_F(AssetEngine, AConnectionReplacesItsTypeUnlessThePropertyTakesSeveral) {
  FBxVelumAssetPtr material = Engine::GetTemplatePhysicalMaterial();
  const std::wstring aspects = Engine::PropertyNameForPhysicalAspects();
  // Reads the connections anew each time, since every call in this test may change them.
  auto list = [&] {
    std::vector<FBxVelumAssetPtr> connected;
    EXPECT_TRUE(Engine::GetReferenceValue(material, aspects, connected));
    return connected;
  };
  FBxVelumAssetPtr look = Engine::GetTemplateAppearance(L"Glass");
  ASSERT_TRUE(Engine::SetConnectedAsset(material, aspects, look));
  // The template starts with an appearance and a physical asset. The glass replaces the appearance
  // because it has the same type, so the count stays at 2.
  ASSERT_EQ(2u, list().size());
  EXPECT_EQ(look, list()[0]);  // in the place of the one it replaced
  // Set directly on the property. From here on an asset of a type already present is added beside
  // the others and replaces none.
  material->Find(aspects)->allowsMultiple = true;  // a reference property
  FBxVelumAssetPtr second = Engine::GetTemplateAppearance(L"Metal");
  ASSERT_TRUE(Engine::SetConnectedAsset(material, aspects, second));
  // Connecting the same instance again succeeds but adds nothing, so the list goes from 2 to 3 and
  // not to 4.
  ASSERT_TRUE(Engine::SetConnectedAsset(material, aspects, second));  // there already
  ASSERT_EQ(3u, list().size());
  EXPECT_EQ(second, list()[2]);
  std::vector<FBxVelumAssetPtr> none;
  EXPECT_FALSE(Engine::GetReferenceValue(material, Engine::PropertyNameForSharedAsset(), none));
}

TEST_F(AssetEngine, TexturesAreMadeOfAKnownTypeWithTheirSource) {
  // Emptied so that the complete log can be compared with the single call below.
  QzControl::ClearLog("assets");
  FBxVelumAssetPtr texture = Engine::CreateTexture(Engine::kTextureType, L"wood.png");
  ASSERT_TRUE(texture.IsNotNull());
  EXPECT_EQ(Engine::AssetTypeStringForTexture(), Engine::GetAssetTypeString(texture));
  EXPECT_EQ(Engine::kTextureType, Engine::GetTextureType(texture));
  std::vector<std::wstring> source;
  ASSERT_TRUE(Engine::GetStringValue(texture, L"texture_source", source));
  EXPECT_EQ(std::vector<std::wstring>{L"wood.png"}, source);
  EXPECT_EQ((std::vector<std::string>{"CreateTexture(99588, \"wood.png\")"}), Log());
  // Zero and the two numbers just outside the range. The refusal is a null asset, which callers
  // have to test for.
  for (int32_t type : {0, Engine::kFirstTextureType - 1, Engine::kLastTextureType + 1})
    EXPECT_TRUE(Engine::CreateTexture(type, L"").IsNull()) << type;
  // An asset that is no texture has texture type 0, a number CreateTexture refuses, so the two
  // cannot be confused.
  EXPECT_EQ(0, Engine::GetTextureType(Engine::GetTemplateAppearance(L"Generic")));
}

TEST_F(AssetEngine, ACommitThatWouldWriteAFileTheReaderRefusesIsRefused) {
  const std::wstring path = scope_.Path(L"deep.qrvllib");
  FBxVelumAssetPtr asset = OpenGlossLibrary(path, LibraryBuilder());
  const std::string bytes = FileBytes(path);
  // A chain of connected instances one deeper than the reader takes.
  A::AssetProperty under;
  under.name = L"under";
  under.valueType = A::kReferenceValue;
  FBxVelumAssetPtr link = asset;
  // The condition is <=, so the loop runs once more than kMaxNesting and makes the chain one level
  // too deep. The second loop uses < and stops exactly at the limit.
  for (int depth = 0; depth <= FBxVelumLibraryFile::kMaxNesting; ++depth) {
    // Each level gets its own copy of the empty property, and the next asset is connected through
    // it.
    link->properties.push_back(under);
    FBxVelumAssetPtr next = Engine::GetTemplateAppearance(L"Generic");
    ASSERT_TRUE(Engine::SetConnectedAsset(link, L"under", next));
    link = next;
  }
  // The depth must be caught before anything is written; otherwise the library would be saved in a
  // form that could never be opened again.
  EXPECT_FALSE(Engine::CommitChangeToLibrary(path, asset));
  EXPECT_EQ(bytes, FileBytes(path));
  // The property was added after the last committed state, so the rollback takes it away along
  // with the whole chain. The second loop can then start from a clean asset.
  EXPECT_EQ(nullptr, asset->Find(L"under"));  // the instance is put back too
  EXPECT_EQ(1, LogCount("refused commit"));
  // As deep as the reader takes is written and reads back.
  link = asset;
  for (int depth = 0; depth < FBxVelumLibraryFile::kMaxNesting; ++depth) {
    link->properties.push_back(under);
    FBxVelumAssetPtr next = Engine::GetTemplateAppearance(L"Generic");
    ASSERT_TRUE(Engine::SetConnectedAsset(link, L"under", next));
    link = next;
  }
  ASSERT_TRUE(Engine::CommitChangeToLibrary(path, asset));
  scope_.Restart();
  // Opening the file proves that writer and reader agree on the limit.
  EXPECT_TRUE(Engine::OpenVelumLibrary(path));
}

TEST_F(AssetEngine, ACloneIsDeepWithNewIds) {
  FBxVelumAssetPtr material = Engine::GetTemplatePhysicalMaterial();
  FBxVelumAssetPtr clone = Engine::CloneAssetInstance(material);
  ASSERT_TRUE(clone.IsNotNull());
  EXPECT_NE(material->id, clone->id);
  EXPECT_EQ(material->uiName, clone->uiName);
  const std::wstring aspects = Engine::PropertyNameForPhysicalAspects();
  FBxVelumAssetPtr original = Engine::GetConnectedAsset(material, aspects, L"physical");
  FBxVelumAssetPtr copied = Engine::GetConnectedAsset(clone, aspects, L"physical");
  ASSERT_TRUE(copied.IsNotNull());
  EXPECT_NE(original, copied);
  // Connected assets get new ids as well, not only the outermost one, so no id is shared between
  // the original and its clone.
  EXPECT_NE(original->id, copied->id);
  ASSERT_TRUE(Engine::SetFloatValue(copied, L"structural_density", {1.0}, true));
  // The value was changed in the clone's connected asset only. With a shallow copy this would read
  // 1.0 here.
  EXPECT_EQ(7850.0, FloatOf(original, L"structural_density"));
}

TEST_F(AssetEngine, OpeningALoadedLibraryLoadsItOnceUnderEitherSeparator) {
  const std::wstring path = scope_.Path(L"once.qrvllib");
  ASSERT_TRUE(LibraryBuilder().WriteTo(path));
  ASSERT_TRUE(Engine::OpenVelumLibrary(path));
  std::wstring backslashed = path;
  // Only the separators change; the letters stay the same, so both spellings name one library.
  std::replace(backslashed.begin(), backslashed.end(), L'/', L'\\');
  EXPECT_TRUE(Engine::OpenVelumLibrary(backslashed));
  EXPECT_EQ(1, Engine::GetLibsCount());
  // The second open succeeds without reading the file again, so edits not yet committed are not
  // thrown away by it.
  EXPECT_EQ(1, LogCount("load "));
  EXPECT_EQ(Engine::FindCaseSensitiveLibPath(path), Engine::FindCaseSensitiveLibPath(backslashed));
  std::vector<std::wstring> paths;
  std::vector<std::wstring> names;
  ASSERT_TRUE(Engine::GetLibsNames(paths, names));
  EXPECT_EQ(std::vector<std::wstring>{L"once"}, names);
#if !defined(_WIN32)
  // Names that differ in letter case are two files here.
  EXPECT_TRUE(Engine::FindCaseSensitiveLibPath(scope_.Path(L"ONCE.qrvllib")).empty());
#endif
  EXPECT_FALSE(Engine::CreateVelumLibrary(path));  // the file exists
  EXPECT_FALSE(Engine::CreateVelumLibrary(scope_.Path(L"no/such/folder.qrvllib")));
  // Removing under the other spelling takes out the same library, so the next call finds nothing
  // left to remove. It only unloads: the file is still there at the end.
  EXPECT_TRUE(Engine::RemoveLibrary(backslashed));
  EXPECT_FALSE(Engine::RemoveLibrary(path));
  EXPECT_TRUE(std::filesystem::exists(QzText::ToUtf8(path)));
}

TEST_F(AssetEngine, ActiveLibrariesDisplayUnitsAndStartLibrariesPersistInTheRegistry) {
  const std::wstring appearance = scope_.Path(L"appearances.qrvllib");
  const std::wstring material = scope_.Path(L"materials.qrvllib");
  ASSERT_TRUE(Engine::CreateVelumLibrary(appearance));
  ASSERT_TRUE(Engine::CreateVelumLibrary(material));
  // Only a loaded library can be made active, whatever name is given with it.
  EXPECT_FALSE(Engine::SetActiveLibrary(true, scope_.Path(L"missing.qrvllib"), L"x"));
  ASSERT_TRUE(Engine::SetActiveLibrary(true, appearance, L"appearances"));
  ASSERT_TRUE(Engine::SetActiveLibrary(false, material, L"materials"));
  ASSERT_TRUE(Engine::SetMaterialDisplayUnits(2));
  // The units 1 and 2 are accepted in this test, while 3 and 0 on either side are refused and
  // leave the stored 2 alone.
  EXPECT_FALSE(Engine::SetMaterialDisplayUnits(3));
  EXPECT_FALSE(Engine::SetMaterialDisplayUnits(0));

  // The libraries the next process starts with.
  HKEY key = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Talmaris\\Assets", 0, nullptr, 0,
                                           KEY_SET_VALUE, nullptr, &key, nullptr));
  // Each path in a REG_MULTI_SZ value ends with its own null character, and one more null ends the
  // list. The first two are put into the string here, which keeps them as part of its size.
  std::wstring list = appearance + L'\0' + material + L'\0';
  // The size plus one takes in the terminator that c_str adds, and this becomes the closing null.
  // Paths "a" and "b" give four characters in the string and five written, counted in bytes.
  ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(key, L"StartupLibraries", 0, REG_MULTI_SZ,
                                          reinterpret_cast<const BYTE*>(list.c_str()),
                                          static_cast<DWORD>((list.size() + 1) * sizeof(wchar_t))));
  RegCloseKey(key);

  scope_.Restart();
  // No test code opened anything after the restart, so both libraries were loaded from the
  // registry list.
  EXPECT_EQ(2, Engine::GetLibsCount());
  EXPECT_EQ(Engine::FindCaseSensitiveLibPath(appearance), Engine::GetActiveLibPath(true));
  EXPECT_EQ(Engine::FindCaseSensitiveLibPath(material), Engine::GetActiveLibPath(false));
  int32_t units = 0;
  ASSERT_TRUE(Engine::GetMaterialDisplayUnits(units));
  EXPECT_EQ(2, units);
  ASSERT_TRUE(Engine::SetMaterialDisplayUnits(1));
  // An active library that is not loaded is none.
  ASSERT_TRUE(Engine::RemoveLibrary(appearance));
  // The setting was made for a library that is now unloaded, so the getter gives an empty path and
  // not one that could not be used.
  EXPECT_TRUE(Engine::GetActiveLibPath(true).empty());

  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Talmaris\\Assets", 0, KEY_SET_VALUE, &key));
  // Takes the list out again, so that a later start with this registry does not look for files of
  // this test.
  RegDeleteValueW(key, L"StartupLibraries");
  RegCloseKey(key);
}

TEST_F(AssetEngine, TheExportedFormsEscapeAndDelimitTheInstance) {
  FBxVelumAssetPtr asset = Engine::GetTemplateAppearance(L"Generic");
  // The name contains each of the characters that need escaping in an XML attribute; left as they
  // are, the quote would end the attribute early.
  ASSERT_TRUE(Engine::SetAssetUIName(asset, L"A<&\"b'"));
  const std::string xml = QzText::ToUtf8(Engine::GetMaterialXFromAsset(asset));
  EXPECT_NE(std::string::npos, xml.find("name=\"A&lt;&amp;&quot;b&apos;\" type=\"surfaceshader\""));
  // The channel is a float, and 0.8 has no exact float. Nine digits give 0.800000012, enough to
  // read the same float back, while 0.5 is exact and stays short.
  EXPECT_NE(std::string::npos, xml.find("<input name=\"generic_diffuse\" type=\"color3\" value=\"0.800000012, "));
  EXPECT_NE(std::string::npos, xml.find("<input name=\"generic_glossiness\" type=\"float\" value=\"0.5\" />"));
  EXPECT_EQ(std::string::npos, xml.find("generic_is_metal"));  // neither a colour nor a float

  std::vector<uint8_t> bytes;
  std::wstring id;
  ASSERT_TRUE(Engine::ConvertAssetInstanceToBinary(asset, bytes, id));
  EXPECT_EQ(asset->id, id);
  ASSERT_GT(bytes.size(), 4u);
  // The first four bytes hold the length of the text after them, lowest byte first: 16, 2, 0, 0
  // would mean 16 + 2 * 256 = 528. The top byte is cast before the shift, since a value of 128 or
  // more would not fit a signed int.
  const uint32_t length = bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<uint32_t>(bytes[3]) << 24;
  EXPECT_EQ(bytes.size() - 4, length);
  // The text behind the length is one braced object, with no terminator after the closing brace.
  EXPECT_EQ('{', bytes[4]);
  EXPECT_EQ('}', bytes.back());
  EXPECT_TRUE(Engine::GetMaterialXFromAsset(FBxVelumAssetPtr()).empty());
}

TEST_F(AssetEngine, EveryCallIsAFaultPoint) {
  const std::wstring path = scope_.Path(L"faults.qrvllib");
  // Makes only the next call of this name fail. The call must return before it creates the file,
  // so the same path can be used right afterwards.
  QzControl::FailNext("FBxVelumAPIUtils.CreateVelumLibrary", 1, 0);
  EXPECT_FALSE(Engine::CreateVelumLibrary(path));
  EXPECT_FALSE(std::filesystem::exists(QzText::ToUtf8(path)));
  ASSERT_TRUE(Engine::CreateVelumLibrary(path));
  QzControl::FailNext("FBxVelumAPIUtils.GetLibsCount", 1, 0);
  // The failed call gives 0 although one library is loaded. The next call gives 1, so the fault
  // was used up and the library was not touched.
  EXPECT_EQ(0, Engine::GetLibsCount());
  EXPECT_EQ(1, Engine::GetLibsCount());
  QzControl::FailNext("FBxVelumAPIUtils.GetLibUIName", 1, 0);
  EXPECT_TRUE(Engine::GetLibUIName(path).empty());
  QzControl::FailNext("FBxVelumAPIUtils.SetMaterialDisplayUnits", 1, 0);
  EXPECT_FALSE(Engine::SetMaterialDisplayUnits(1));
  // The type conversions too, while the engine's own calls that convert keep working.
  QzControl::FailNext("FBxVelumAPIUtils.AssetTypeEnumToString", 1, 0);
  EXPECT_TRUE(Engine::AssetTypeEnumToString(Engine::kMaterialAssetType).empty());
  EXPECT_EQ(L"material", Engine::AssetTypeEnumToString(Engine::kMaterialAssetType));
  QzControl::FailNext("FBxVelumAPIUtils.AssetTypeStringToEnum", 1, 0);
  EXPECT_EQ(0, Engine::AssetTypeStringToEnum(L"appearance"));
  // Armed again, but the call below does not use it up: the engine converts the type internally
  // without passing this fault point.
  QzControl::FailNext("FBxVelumAPIUtils.AssetTypeStringToEnum", 1, 0);
  EXPECT_EQ(Engine::kAppearanceAssetType, Engine::GetAssetTypeEnum(Engine::GetTemplateAppearance(L"Glass")));
  // The last fault is still armed because nothing consumed it, and it would otherwise strike the
  // next conversion made in this process.
  QzControl::ResetFaults();
}

}  // namespace

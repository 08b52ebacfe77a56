// A document's scene options as its file and its database keep them: the "sceneOptions" key read
// and checked, defaults without it, and a save that writes the live options back.
#include <gtest/gtest.h>

#include <atlcomcli.h>

#include <string>

#include <QzTalmaris.h>

#include "docsettings_fixture.h"
#include "fbxlocalstylesmanager.h"
#include "fbxsceneoptions.h"
#include "fwxdocmanager.h"
#include "fwxscenedoc.h"
#include "rsedocumentfile.h"
#include "svxutil.h"

namespace {

using ATL::CComPtr;

// Checks that scene options survive the trip through JSON text, then through a saved and reopened
// document. The first two tests work on the text alone: what is written reads back equal, and
// refused text gives a reason and leaves the target as it was. The remaining tests write a part
// file with or without the key, open it through the document manager and compare the live options,
// or read the file's record directly. API pointers are released before their document is closed.
TEST(SceneOptionsText, RoundTripsEveryValue) {
  FBxSceneOptions options;
  options.EnabledSilhouettes(true);
  options.EdgeColor(GRxColor{0.25f, 0.5f, 1.0f, 0.75f});
  options.UsePartColorForEdge(false);
  options.SetHiddenEdgeDimmingPercent(55);
  options.SetRenderingMode(11);  // kept even where no public value names it
  options.ShadowType(0xFFFFFFFFu);
  options.UseLumivex(0x1234u);
  FBxSceneOptions::GroundPlane plane;
  plane.majorGridSize = 512;
  plane.opacity = 0.3f;
  plane.origin = {1.5, -2.0, 1e300};
  plane.reflectivity = 0.29;
  options.SetGroundPlane(plane);
  FBxSceneOptions read;
  std::string reason;
  ASSERT_TRUE(FBxSceneOptions::FromJson(options.ToJson(), read, reason)) << reason;
  EXPECT_EQ(options, read);
  // Every member is optional.
  ASSERT_TRUE(FBxSceneOptions::FromJson("{}", read, reason));
  // The target still holds the values of the round trip above, so equality with a fresh object
  // shows that reading replaces the whole value: absent members return to their defaults instead
  // of keeping what was there.
  EXPECT_EQ(FBxSceneOptions(), read);
  // An unknown member is skipped, not refused.
  ASSERT_TRUE(FBxSceneOptions::FromJson(R"({"renderingMode": 3, "future": [1]})", read, reason));
  EXPECT_EQ(3u, read.GetRenderingMode());
}

TEST(SceneOptionsText, RefusesWhatDoesNotFitAndKeepsTheValue) {
  // The numeric rows sit just outside their ranges: 4294967296 is one more than 32 unsigned bits
  // hold, and 2147483648 one more than a signed 32-bit value holds. The others have a wrong type,
  // a wrong element count or a colour or opacity above 1.
  const char* refused[] = {
      "[]",
      "not json",
      R"({"depthDimming": 1})",
      R"({"renderingMode": -1})",
      R"({"renderingMode": 4294967296})",
      R"({"hiddenEdgeDimmingPercent": 2147483648})",
      R"({"hiddenEdgeDimmingPercent": 1.5})",
      R"({"edgeColor": [0, 0, 1.01, 1]})",
      R"({"edgeColor": [0, 0, 0]})",
      R"({"edgeColor": [0, 0, "0", 1]})",
      R"({"groundPlaneSettings": 3})",
      R"({"groundPlaneSettings": {"opacity": 2}})",
      R"({"groundPlaneSettings": {"origin": [0, 0]}})",
      R"({"groundPlaneSettings": {"offset": "1"}})",
      R"({"groundPlaneSettings": {"majorGridSize": 1e400}})",
  };
  FBxSceneOptions kept;
  kept.SetRenderingMode(7);
  for (const char* text : refused) {
    // Starts from a copy with mode 7, so a reader that stored some members before it met the bad
    // one would fail the comparison below.
    FBxSceneOptions read = kept;
    std::string reason;
    EXPECT_FALSE(FBxSceneOptions::FromJson(text, read, reason)) << text;
    EXPECT_FALSE(reason.empty()) << text;
    EXPECT_EQ(kept, read) << text;
  }
}

class ScenePersistence : public QzDocSettingsTest::PersistenceFixture {
 protected:
  static CComPtr<DisplaySettings> SettingsOf(FWxSceneDoc* scene) {
    // A null scene document or a failed query leaves this null, and the caller then gets a null
    // pointer to assert on.
    CComQIPtr<Document> document = DocumentOf(scene);
    CComPtr<DisplaySettings> settings;
    if (document) {
      EXPECT_EQ(S_OK, document->get_DisplaySettings(&settings));
    }
    return settings;
  }
  void WritePart(const char* name, const std::string& sceneOptions) {
    // Empty text writes no key at all, which is how a test asks for defaults. The base class must
    // be named, since this overload hides its method and an unqualified call would come back here.
    PersistenceFixture::WritePart(name, sceneOptions.empty() ? "" : R"("sceneOptions": )" + sceneOptions);
  }
};

TEST_F(ScenePersistence, TheKeyIsReadAndASaveWritesTheLiveOptionsBack) {
  WritePart("a.zpf", R"({"renderingMode": 2, "shadowType": 8, "groundPlaneSettings": {"majorGridSize": 64}})");
  FWxSceneDoc* scene = Open("a.zpf");
  ASSERT_NE(nullptr, scene);
  CComPtr<DisplaySettings> settings = SettingsOf(scene);
  ASSERT_TRUE(settings);
  LONG mode = 0;
  ASSERT_EQ(S_OK, settings->get_RenderingMode(&mode));
  // The API answers its own constant, not the stored number: 2 in the file reads as 0x2203 here.
  EXPECT_EQ(0x2203, mode);
  VARIANT_BOOL bit = VARIANT_FALSE;
  ASSERT_EQ(S_OK, settings->get_ShadowTypeBit8(&bit));
  EXPECT_EQ(VARIANT_TRUE, bit);
  ASSERT_EQ(S_OK, settings->put_ProjectionType(0x15102));
  // Saving under a second name means the checks below read what the save wrote, not the text
  // prepared above.
  ASSERT_EQ(S_OK, SVxUtil::GetDocManager()->SaveDocument(scene, Path("b.zpf")));
  settings.Release();
  ASSERT_EQ(S_OK, SVxUtil::GetDocManager()->CloseDocument(scene));

  RSeDocumentRecord record;
  // Reads the record without opening a document, so the stored form is seen directly: 0x15102 set
  // through the API is kept as 1, while the grid size of 64 was never touched and must come
  // through from the first file.
  ASSERT_EQ(S_OK, RSeDocumentFile::Read(Path("b.zpf"), record));
  FBxSceneOptions saved;
  std::string reason;
  ASSERT_TRUE(FBxSceneOptions::FromJson(record.sceneOptions, saved, reason)) << reason;
  EXPECT_EQ(1u, saved.GetProjectionType());
  EXPECT_EQ(64, saved.GetGroundPlaneMajor());

  scene = Open("b.zpf");
  ASSERT_NE(nullptr, scene);
  settings = SettingsOf(scene);
  ASSERT_EQ(S_OK, settings->get_ProjectionType(&mode));
  EXPECT_EQ(0x15102, mode);
  ASSERT_EQ(S_OK, settings->get_RenderingMode(&mode));
  EXPECT_EQ(0x2203, mode);
  settings.Release();
  ASSERT_EQ(S_OK, SVxUtil::GetDocManager()->CloseDocument(scene));
}

TEST_F(ScenePersistence, WithoutTheKeyTheDefaultsAndADamagedKeyRefusesTheFile) {
  WritePart("plain.zpf", "");
  FWxSceneDoc* scene = Open("plain.zpf");
  ASSERT_NE(nullptr, scene);
  EXPECT_EQ(FBxSceneOptions(), scene->GetLocalStylesManager().GetTarget()->GetSceneOptions());
  ASSERT_EQ(S_OK, SVxUtil::GetDocManager()->CloseDocument(scene));

  // A string where a number belongs makes the read of the whole file fail; it does not fall back
  // to defaults.
  WritePart("damaged.zpf", R"({"renderingMode": "shaded"})");
  RSeDocumentRecord record;
  EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_FILE_CORRUPT), RSeDocumentFile::Read(Path("damaged.zpf"), record));
}

}  // namespace

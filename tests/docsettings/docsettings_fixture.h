// What the document settings tests share: per-item documents with a recording user interface
// installed, direct access to a document's stored scene options, and counts of the reads and of
// what the user interface was handed.
#pragma once

#include <gtest/gtest.h>

#include <atlcomcli.h>
#include <objbase.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <QzTalmaris.h>

#include "fbxlocalstylesmanager.h"
#include "fbxsceneoptions.h"
#include "fwxdocmanager.h"
#include "fwxscenedoc.h"
#include "pandelimodule.h"
#include "qzapidocument.h"
#include "qzcontrol.h"
#include "qzprivateinterfaces.h"
#include "qztest_peritems.h"
#include "qztest_uipvtfactory.h"
#include "svxapp.h"
#include "svxutil.h"
#include "ufrxrep.h"

namespace QzDocSettingsTest {

class SettingsFixture : public QzPerItemsTest::PerItemsFixture {
 protected:
  // COM for the geometry objects made by class id.
  void SetUp() override {
    ASSERT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
    PerItemsFixture::SetUp();
    ui_.Install();
    NewDocument();
  }
  void TearDown() override {
    ownDocuments_.clear();
    ownScenes_.clear();
    ui_.Uninstall();
    PerItemsFixture::TearDown();
    CoUninitialize();
  }

  FBxLocalStylesManager* Manager(size_t index = 0) const { return Scene(index)->GetLocalStylesManager().GetTarget(); }
  // What the document's scene options are now (not counted as a read of the object under test).
  FBxSceneOptions Stored(size_t index = 0) {
    FBxSceneOptions options = Manager(index)->GetSceneOptions();
    QzControl::ClearLog("sceneoptions");
    return options;
  }
  void Store(const FBxSceneOptions& options, size_t index = 0) {
    ASSERT_EQ(S_OK, Manager(index)->SetSceneOptions(options));
    QzControl::ClearLog("sceneoptions");
  }
  // The scene options reads since the last call.
  int TakeReads() {
    int reads = 0;
    for (const std::string& entry : QzControl::LogEntries("sceneoptions")) reads += entry == "GetSceneOptions";
    QzControl::ClearLog("sceneoptions");
    return reads;
  }
  size_t Applies() const { return ui_.AppliedSceneOptions().size(); }

  ATL::CComPtr<DisplaySettings> SettingsOf(Document* document) {
    ATL::CComPtr<DisplaySettings> settings;
    EXPECT_EQ(S_OK, document->get_DisplaySettings(&settings));
    return settings;
  }
  ATL::CComPtr<_IQzTalmarisDocumentSupport> SupportOf(Document* document) {
    ATL::CComPtr<_IQzTalmarisDocumentSupport> support;
    EXPECT_EQ(S_OK,
              document->QueryInterface(IID__IQzTalmarisDocumentSupport, reinterpret_cast<void**>(&support)));
    return support;
  }
  // An object's reference count, read without changing it.
  static ULONG RefsOf(IUnknown* object) {
    object->AddRef();
    return object->Release();
  }

  // A document over a scene document of its own representation of the type, so the scene document
  // knows its kind (GetDocumentType 2 for an assembly); the fixture keeps both until TearDown.
  Document* NewDocumentOfKind(int documentType) {
    UFRxRep* rep = UFRxRep::Create(documentType);
    ownScenes_.push_back(std::make_unique<FWxSceneDoc>(rep));
    rep->Release();
    ATL::CComPtr<Document> document;
    EXPECT_EQ(S_OK, CQzApiDocument::Create(ownScenes_.back().get(), &document, documentType));
    ownDocuments_.push_back(document);
    return document;
  }
  FWxSceneDoc* SceneOfKind(size_t index = 0) const { return ownScenes_[index].get(); }

  QzTest::RecordingUIPvtFactory ui_;
  std::vector<std::unique_ptr<FWxSceneDoc>> ownScenes_;
  std::vector<ATL::CComPtr<Document>> ownDocuments_;
};

// Documents opened, saved and reopened by the framework's document manager, in a folder of the
// test's own, with a recording user interface installed.
class PersistenceFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = std::filesystem::temp_directory_path() / ("qz_docsettings_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder_);
    ASSERT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
    ASSERT_EQ(S_OK, DllRegisterServer());
    ASSERT_NE(nullptr, SVxApp::InitializeAsServer());
    ASSERT_NE(nullptr, SVxUtil::GetDocManager());
    ui_.Install();
  }
  void TearDown() override {
    ui_.Uninstall();
    SVxApp::TerminateServer();
    DllUnregisterServer();
    CoUninitialize();
    std::filesystem::remove_all(folder_);
  }
  std::wstring Path(const char* name) const { return (folder_ / name).wstring(); }
  // A part file with the keys given (members of the document's object, without a leading comma).
  void WritePart(const char* name, const std::string& keys) {
    std::ofstream out(folder_ / name, std::ios::binary);
    out << R"({"format": "talmaris-document", "formatVersion": 1, "documentType": 1,
      "identity": "{5E4B6D0A-1C2B-4F3D-9E8A-7B6C5D4E3F21}", "savedBy": 1,
      "applicationClassIds": ["{00000000-0000-0000-0000-000000000000}",
                              "{00000000-0000-0000-0000-000000000000}"], "references": [])";
    if (!keys.empty()) out << ", " << keys;
    out << "}";
  }
  FWxSceneDoc* Open(const char* name) {
    FWxSceneDoc* scene = nullptr;
    EXPECT_EQ(S_OK, SVxUtil::GetDocManager()->OpenDocument(Path(name), &scene));
    return scene;
  }
  // The Document of an open scene document; null for none.
  static ATL::CComQIPtr<Document> DocumentOf(FWxSceneDoc* scene) {
    return ATL::CComQIPtr<Document>(scene ? scene->GetControllingUnknown() : nullptr);
  }

  std::filesystem::path folder_;
  QzTest::RecordingUIPvtFactory ui_;
};

}  // namespace QzDocSettingsTest

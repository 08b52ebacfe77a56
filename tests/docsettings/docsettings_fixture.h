// What the document settings tests share: per-item documents with a recording user interface
// installed, direct access to a document's stored scene options, and counts of the reads and of
// what the user interface was handed.
#pragma once

#include <gtest/gtest.h>

#include <atlcomcli.h>
#include <objbase.h>

#include <QzTalmaris.h>

#include "fbxlocalstylesmanager.h"
#include "fbxsceneoptions.h"
#include "fwxscenedoc.h"
#include "qzcontrol.h"
#include "qzprivateinterfaces.h"
#include "qztest_peritems.h"
#include "qztest_uipvtfactory.h"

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

  QzTest::RecordingUIPvtFactory ui_;
};

}  // namespace QzDocSettingsTest

// A FileLocations object over a project of the test's own.
#pragma once

#include "apiobject.h"
#include "atlbase.h"
#include "fwxscenedoc.h"
#include "project_fixture.h"
#include "qzaccess.h"
#include "qzfilelocations.h"
#include "qzinstrumentation.h"
#include "svxapp.h"

#include <memory>

namespace QzProjectTest {

// The two interface pointers refer to one object and each holds a reference of its own, so both
// must be released.
class FileLocationsFixture : public ProjectFixture {
 protected:
  void SetUp() override {
    ProjectFixture::SetUp();
    SVxApp::Create();
    ASSERT_EQ(QzCreateApiObject<CQzFileLocations>(&dual), S_OK);
    ASSERT_EQ(dual->QueryInterface(IID_IQzFileLocations, reinterpret_cast<void**>(&internal)), S_OK);
  }
  // This also runs when an assertion in SetUp failed, hence the null checks. The document and the
  // object go before the application they were made under, and the process-wide switches are put
  // back for the next test.
  void TearDown() override {
    document.reset();
    if (internal) internal->Release();
    if (dual) dual->Release();
    SVxApp::Destroy();
    QzInstrumentation::sInstrumentationEnabled = false;
    QzAccess::QzInvokeSetting::SetReadPermitted(true);
    QzAccess::QzInvokeSetting::SetWritePermitted(true);
    ProjectFixture::TearDown();
  }

  // A project with a workspace, two workgroups and one library, active.
  std::filesystem::path StandardProject() {
    UTxProjectData data;
    data.workspace = Wide(Folder("ws"));
    data.workgroups = {{L"alpha", Wide(Folder("wg1")), 1}, {L"beta", Wide(Folder("wg2")), 2}};
    data.libraries = {{L"std", Wide(Folder("lib")), 0, L""}};
    return ActiveProject(data);
  }
  // The object's mere existence counts as an open document; resetting the pointer closes it.
  void OpenDocument() { document = std::make_unique<FWxSceneDoc>(); }

  FileLocations* dual = nullptr;
  IQzFileLocations* internal = nullptr;
  std::unique_ptr<FWxSceneDoc> document;
};

}  // namespace QzProjectTest

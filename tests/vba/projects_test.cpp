// The application's VBA projects through the framework's services: added, opened from project
// files, renamed, saved, closed, and their components.
#include <gtest/gtest.h>

#include <atlcomcli.h>

#include <fstream>

#include "fwxdocmanager.h"
#include "fwxpreferences.h"
#include "fwxvbautil.h"
#include "qzcontrol.h"
#include "qzvbahost.h"
#include "svxutil.h"
#include "vba_fixture.h"

namespace {

using ATL::CComBSTR;
using ATL::CComPtr;
using ATL::CComVariant;
using QzVbaTest::ComponentRow;
using QzVbaTest::ProjectText;

// Works one layer below the object model: the tests call the FWxVBAUtil services directly and get
// the host's own interface pointers, with no wrappers between. That is why projects can be
// compared by pointer and cast to the host's classes.
class VbaProjects : public QzVbaTest::VbaDocumentsFixture {
 protected:
  void SetUp() override {
    VbaDocumentsFixture::SetUp();
    ASSERT_EQ(S_OK, FWxVBAUtil::GetApplicationProjects(&projects_));
  }
  void TearDown() override {
    // The host's list is process-wide: what a test opened or added is closed again.
    for (QzVba::Project* project : QzVba::Host::Projects())
      if (!project->Document()) QzVba::Host::CloseProject(project);
    projects_.Release();
    // The preference is shared by the whole process. Left set, it would make InitializeVBAProjects
    // open an application project in a later test.
    FWxPreferences::Store().GetVBAPreferences().defaultVBAProject.clear();
    VbaDocumentsFixture::TearDown();
  }
  void WriteProject(const std::string& name, const std::string& text) {
    std::ofstream(folder_ / name, std::ios::binary) << text;
  }
  LONG Count() {
    LONG count = -1;
    EXPECT_EQ(S_OK, FWxVBAUtil::GetProjectsCount(projects_, &count));
    return count;
  }
  // The call is expected to succeed for an index out of range too and to leave the pointer null,
  // so callers have to check the result. The object model turns the same case into E_INVALIDARG.
  CComPtr<_VBProject> Item(LONG index) {
    CComPtr<_VBProject> project;
    EXPECT_EQ(S_OK, FWxVBAUtil::GetProjectsItem(projects_, CComVariant(index), &project));
    return project;
  }
  static std::wstring Name(_VBProject* project) {
    CComBSTR name;
    EXPECT_EQ(S_OK, FWxVBAUtil::get_ProjectName(project, &name));
    return name ? std::wstring(name, name.Length()) : std::wstring();
  }
  static bool Saved(_VBProject* project) {
    bool saved = false;
    EXPECT_EQ(S_OK, FWxVBAUtil::IsProjectSaved(project, &saved));
    return saved;
  }

  CComPtr<_VBProjects> projects_;
  // The numbers are the component type and the procedure kind: a standard module with a function
  // and a sub, and a class module without procedures.
  const std::vector<ComponentRow> tools_ = {{"Module1", 1, {{"Sum", 4, "sum"}, {"Note", 5, "record"}}},
                                            {"Class1", 2, {}}};
};

TEST_F(VbaProjects, AddGivesUnsavedProjectsWithTheNextFreeNames) {
  CComPtr<_VBProject> first, second;
  ASSERT_EQ(S_OK, FWxVBAUtil::Add(projects_, &first));
  ASSERT_EQ(S_OK, FWxVBAUtil::Add(projects_, &second));
  EXPECT_EQ(L"Project1", Name(first));
  EXPECT_EQ(L"Project2", Name(second));
  EXPECT_FALSE(Saved(first));
  EXPECT_EQ(2, Count());
  EXPECT_EQ(first, Item(1));
  EXPECT_EQ(second, Item(2));
  EXPECT_EQ(nullptr, Item(0));
  EXPECT_EQ(nullptr, Item(3));
  // A name freed is taken again.
  ASSERT_EQ(S_OK, FWxVBAUtil::Close(first, true, L""));
  // Project2 is still open at this point, so the new project fills the gap at Project1 instead of
  // counting on to Project3.
  CComPtr<_VBProject> third;
  ASSERT_EQ(S_OK, FWxVBAUtil::Add(projects_, &third));
  EXPECT_EQ(L"Project1", Name(third));
  LONG type = -1;
  EXPECT_EQ(S_OK, FWxVBAUtil::GetProjectType(third, &type));
  EXPECT_EQ(0, type);
}

TEST_F(VbaProjects, OpenReadsAProjectFileOnceAndRefusesWhatDoesNotRead) {
  WriteProject("tools.tvp", ProjectText("Tools", tools_));
  WriteProject("damaged.tvp", "{\"format\": ");
  CComPtr<_VBProject> opened, again;
  ASSERT_EQ(S_OK, FWxVBAUtil::Open(projects_, Path("tools.tvp"), &opened));
  EXPECT_EQ(L"Tools", Name(opened));
  EXPECT_TRUE(Saved(opened));
  ASSERT_EQ(S_OK, FWxVBAUtil::Open(projects_, Path("tools.tvp"), &again));
  EXPECT_EQ(opened, again);
  // Opening the same path a second time gave the same project and added no second entry.
  EXPECT_EQ(1, Count());
  struct Row {
    std::wstring path;
    HRESULT expected;
  } rows[] = {{L"", E_INVALIDARG},
              {Path("damaged.tvp"), HRESULT_FROM_WIN32(ERROR_FILE_CORRUPT)},
              {Path("missing.tvp"), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)}};
  for (const Row& row : rows) {
    CComPtr<_VBProject> refused;
    EXPECT_EQ(row.expected, FWxVBAUtil::Open(projects_, row.path, &refused));
    EXPECT_EQ(nullptr, refused);
  }
  // None of the three refused paths left a partly read project in the list.
  EXPECT_EQ(1, Count());
}

TEST_F(VbaProjects, RenameSaveAsAndSaveAndAFreshOpenReadsTheSame) {
  WriteProject("tools.tvp", ProjectText("Tools", tools_));
  CComPtr<_VBProject> project;
  ASSERT_EQ(S_OK, FWxVBAUtil::Open(projects_, Path("tools.tvp"), &project));
  EXPECT_EQ(E_INVALIDARG, FWxVBAUtil::put_Name(project, L""));
  EXPECT_TRUE(Saved(project));
  ASSERT_EQ(S_OK, FWxVBAUtil::put_Name(project, L"Renamed"));
  EXPECT_FALSE(Saved(project));
  ASSERT_EQ(S_OK, FWxVBAUtil::SaveAs(project, Path("copy.tvp")));
  EXPECT_TRUE(Saved(project));
  ASSERT_EQ(S_OK, FWxVBAUtil::Close(project, true, L""));
  EXPECT_EQ(0, Count());
  // A closed project answers the host's error.
  CComBSTR name;
  // The test still holds a reference, so the object outlives its closing and has to answer with an
  // error.
  EXPECT_EQ(E_FAIL, FWxVBAUtil::get_ProjectName(project, &name));
  EXPECT_EQ(E_FAIL, FWxVBAUtil::Save(project));

  CComPtr<_VBProject> reopened;
  ASSERT_EQ(S_OK, FWxVBAUtil::Open(projects_, Path("copy.tvp"), &reopened));
  EXPECT_NE(project, reopened);
  EXPECT_EQ(L"Renamed", Name(reopened));
  // The cast is valid because the pointer is the host's own object, not a wrapper or proxy. It
  // gives access to the procedure bodies, which the services used in this test don't return.
  const QzVba::Project& read = *static_cast<QzVba::Project*>(reopened.p);
  ASSERT_EQ(2u, read.ComponentCount());
  EXPECT_EQ(L"sum", read.ComponentAt(0)->Procedures()[0].body);
  EXPECT_EQ(2, read.ComponentAt(1)->Type());

  // Save of a project without a file is an error; with one it writes it.
  CComPtr<_VBProject> added;
  ASSERT_EQ(S_OK, FWxVBAUtil::Add(projects_, &added));
  // An added project has no file yet, so Save has no path to write to. A project opened from a
  // file can be saved straight away, as shown by reopened below.
  EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_BAD_PATHNAME), FWxVBAUtil::Save(added));
  EXPECT_EQ(E_INVALIDARG, FWxVBAUtil::SaveAs(added, L""));
  ASSERT_EQ(S_OK, FWxVBAUtil::put_Name(reopened, L"Again"));
  ASSERT_EQ(S_OK, FWxVBAUtil::Save(reopened));
  std::ifstream in(folder_ / "copy.tvp");
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // reopened came from copy.tvp, so Save has to write there. The search includes the quotation
  // marks, so it matches the complete name as a JSON string.
  EXPECT_NE(std::string::npos, text.find("\"Again\""));
}

TEST_F(VbaProjects, ADocumentsProjectIsListedAndClosesOnlyWithItsDocument) {
  WriteDocument("p.zpf", 1, ProjectText("DocProject", tools_));
  FWxSceneDoc* scene = Open("p.zpf");
  ASSERT_NE(nullptr, scene);
  ASSERT_EQ(S_OK, FWxVBAUtil::InitializeVBAProjects());
  ASSERT_EQ(1, Count());
  CComPtr<_VBProject> project = Item(1);
  EXPECT_EQ(L"DocProject", Name(project));
  LONG type = -1;
  EXPECT_EQ(S_OK, FWxVBAUtil::GetProjectType(project, &type));
  EXPECT_EQ(2, type);
  // The refusal has to leave the project listed, which the count after it confirms.
  EXPECT_EQ(E_FAIL, FWxVBAUtil::Close(project, true, L""));
  EXPECT_EQ(1, Count());
  ASSERT_EQ(S_OK, SVxUtil::GetDocManager()->CloseDocument(scene));
  // The test still holds a reference to the project, so leaving the list depends on the document
  // closing and not on the last release.
  EXPECT_EQ(0, Count());
}

TEST_F(VbaProjects, TheApplicationProjectIsThePreferencesFile) {
  WriteProject("app.tvp", ProjectText("Application", tools_));
  FWxPreferences::Store().GetVBAPreferences().defaultVBAProject = Path("app.tvp");
  ASSERT_EQ(S_OK, FWxVBAUtil::InitializeVBAProjects());
  // The second call has to find the application project already loaded; a second copy would make
  // the count 2.
  ASSERT_EQ(S_OK, FWxVBAUtil::InitializeVBAProjects());
  ASSERT_EQ(1, Count());
  LONG type = -1;
  EXPECT_EQ(S_OK, FWxVBAUtil::GetProjectType(Item(1), &type));
  EXPECT_EQ(1, type);
  FWxPreferences::Store().GetVBAPreferences().defaultVBAProject = Path("missing.tvp");
  // A preference that names a missing file makes the initialisation fail with the file error
  // instead of being passed over.
  EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), FWxVBAUtil::InitializeVBAProjects());
}

TEST_F(VbaProjects, ComponentsAddRenameProceduresAndArguments) {
  CComPtr<_VBProject> project;
  ASSERT_EQ(S_OK, FWxVBAUtil::Add(projects_, &project));
  CComPtr<_VBComponents> components;
  ASSERT_EQ(S_OK, FWxVBAUtil::GetProjectComponents(project, &components));
  CComPtr<_VBComponent> module, taken;
  ASSERT_EQ(S_OK, FWxVBAUtil::Add(components, 1, L"Module2", &module));
  // Names are compared without regard to case, so "module2" collides with Module2.
  EXPECT_EQ(E_FAIL, FWxVBAUtil::Add(components, 1, L"module2", &taken));
  EXPECT_EQ(E_INVALIDARG, FWxVBAUtil::Add(components, 1, L"", &taken));
  LONG type = 0;
  EXPECT_EQ(S_OK, FWxVBAUtil::GetComponentType(module, &type));
  EXPECT_EQ(1, type);
  CComPtr<_VBComponents> collection;
  ASSERT_EQ(S_OK, FWxVBAUtil::GetComponentCollection(module, &collection));
  EXPECT_EQ(components, collection);
  CComPtr<_VBProject> parent;
  ASSERT_EQ(S_OK, FWxVBAUtil::GetComponentsParent(components, &parent));
  EXPECT_EQ(project, parent);
  ASSERT_EQ(S_OK, FWxVBAUtil::put_Name(module, L"Renamed"));
  EXPECT_EQ(E_INVALIDARG, FWxVBAUtil::put_Name(module, L""));
  CComPtr<_VBComponent> byName;
  ASSERT_EQ(S_OK, FWxVBAUtil::GetComponentsItem(components, CComVariant(L"RENAMED"), &byName));
  EXPECT_EQ(module, byName);

  QzVba::Component& component = *static_cast<QzVba::Component*>(module.p);
  // The snapshot carries the component's new name, as it was renamed above, and puts one function
  // with two arguments into it.
  QzVba::SnapshotData snapshot{L"Renamed", 0,
                               {{L"Sum", 4, {{L"a", L"Double", 5}, {L"b", L"Variant", 12}}, L"sum"}}};
  ASSERT_EQ(S_OK, static_cast<QzVba::Project*>(project.p)->InstallSnapshot(snapshot));
  LONG kind = 0;
  // The lookup ignores case: "sum" finds the procedure declared as Sum.
  EXPECT_EQ(S_OK, FWxVBAUtil::GetProcedureType(module, L"sum", &kind));
  EXPECT_EQ(4, kind);
  EXPECT_EQ(DISP_E_UNKNOWNNAME, FWxVBAUtil::GetProcedureType(module, L"None", &kind));
  // A failed lookup overwrites the 4 from the call before with -1, so an old kind can't be
  // mistaken for an answer.
  EXPECT_EQ(-1, kind);
  std::vector<std::wstring> names, types;
  ASSERT_EQ(S_OK, FWxVBAUtil::GetArguments(module, L"Sum", names, types));
  // Names and types keep their declared spelling here. The lower-casing that clients of the object
  // model see happens above this layer.
  EXPECT_EQ((std::vector<std::wstring>{L"a", L"b"}), names);
  EXPECT_EQ((std::vector<std::wstring>{L"Double", L"Variant"}), types);
  // component was taken before the snapshot was installed. Seeing the procedure through it shows
  // that the existing component was filled in place and not replaced, so references held by
  // clients stay usable.
  EXPECT_EQ(1u, component.Procedures().size());
}

}  // namespace

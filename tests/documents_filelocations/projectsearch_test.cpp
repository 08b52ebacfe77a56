// FileLocations: the two searches, the data-management settings, the standard folders and the
// project file list.
#include <gtest/gtest.h>

#include <functional>

#include "filelocations_fixture.h"
#include "utxpath.h"

using namespace QzProjectTest;

namespace {
// Makes a null BSTR distinguishable from an empty one, which the tests below treat as different
// results.
std::wstring Str(BSTR b) { return b ? std::wstring(b) : L"<null>"; }
}  // namespace

// Sets up one workspace, one workgroup and two libraries, each with files under "parts". c.ipt is
// in both libraries, so the tests can tell which of them answered.
class ProjectSearch : public FileLocationsFixture {
 protected:
  void SetUp() override {
    // Has to run first, because the folders and the active project below are created under the
    // root it provides.
    FileLocationsFixture::SetUp();
    UTxProjectData data;
    data.workspace = Wide(Folder("ws"));
    data.workgroups = {{L"wg", Wide(Folder("wg")), 0}};
    data.libraries = {{L"first", Wide(Folder("lib1")), 0, L""}, {L"second", Wide(Folder("lib2")), 0, L""}};
    ActiveProject(data);
    File(root / "ws" / "parts" / "a.ipt");
    File(root / "wg" / "parts" / "b.ipt");
    File(root / "lib1" / "parts" / "c.ipt");
    File(root / "lib2" / "parts" / "c.ipt");
    File(root / "lib2" / "parts" / "d.ipt");
    // Exists but lies in no location. The "../" rows of FindLogicalInLocations thus fail because
    // they leave their location, not because there is no file.
    File(root / "outside.ipt");
  }
};

// Turns a relative name into a full path. Without a library name, null or empty, the workspace,
// workgroups and libraries are searched. With one, that library alone is searched: parts/a.ipt is
// not found in "second" although the workspace has it. The library name matches in any case.
TEST_F(ProjectSearch, FindLogicalInLocations) {
  struct Case {
    const wchar_t* relative;
    const wchar_t* library;  // null: none
    HRESULT hr;
    std::filesystem::path found;
    LocationTypeEnum type;
    // Whether the call registers the resolver for its duration. It does so in each search without
    // a library name, even when the workspace already has the file, but not when the name cannot
    // be split.
    bool resolverRegistered;
  } cases[] = {
      {L"parts/a.ipt", nullptr, S_OK, root / "ws" / "parts" / "a.ipt", kWorkspaceLocation, true},
      {L"parts/b.ipt", L"", S_OK, root / "wg" / "parts" / "b.ipt", kWorkgroupLocation, true},
      {L"parts/c.ipt", nullptr, S_OK, root / "lib1" / "parts" / "c.ipt", kLibraryLocation, true},  // through the resolver
      {L"parts/c.ipt", L"SECOND", S_OK, root / "lib2" / "parts" / "c.ipt", kLibraryLocation, false},
      {L"parts/a.ipt", L"second", HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), "", kUnknownLocation, false},
      {L"parts/none.ipt", nullptr, HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), "", kUnknownLocation, true},
      {L"../outside.ipt", nullptr, HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), "", kUnknownLocation, true},
      {L"parts/../../outside.ipt", L"first", HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), "", kUnknownLocation, false},
      {L"parts/", nullptr, E_FAIL, "", kUnknownLocation, false},  // no file name to split off
  };
  for (const Case& c : cases) {
    const std::string label = QzText::ToUtf8(c.relative) + " in " + (c.library ? QzText::ToUtf8(c.library) : "(none)");
    // Keeps the registrations of one row out of the check for the next.
    QzControl::ClearAllLogs();
    CComBSTR relative(c.relative);
    CComBSTR library(c.library);
    // The outputs start with values the call must replace: a failure has to give a null path and
    // kUnknownLocation. If the pointer were left alone, Str would read from address 1.
    BSTR found = reinterpret_cast<BSTR>(1);
    LocationTypeEnum type = kLocalLocation;
    EXPECT_EQ(dual->FindLogicalInLocations(relative, library, &found, &type), c.hr) << label;
    EXPECT_EQ(Str(found), c.found.empty() ? L"<null>" : Wide(c.found)) << label;
    EXPECT_EQ(type, c.type) << label;
    const std::vector<std::string> registrations =
        c.resolverRegistered ? std::vector<std::string>{"Register", "Unregister"} : std::vector<std::string>{};
    EXPECT_EQ(QzControl::LogEntries("UTxExternalFileResolver"), registrations) << label;
    // The registration must not outlast the call, whatever its result.
    EXPECT_EQ(UTxExternalFileResolver::Registered(), nullptr) << label;
    SysFreeString(found);
  }
}

// The opposite direction: a full path becomes a location and the name below it. x.ipt is not
// created in the workgroup folder, so the file need not exist.
TEST_F(ProjectSearch, FindInLocations) {
  struct Case {
    std::filesystem::path path;
    HRESULT hr;
    const wchar_t* name;
    LocationTypeEnum type;
  } cases[] = {
      {root / "ws" / "parts" / "a.ipt", S_OK, L"parts/a.ipt", kWorkspaceLocation},
      {root / "wg" / "x.ipt", S_OK, L"x.ipt", kWorkgroupLocation},
      {root / "lib2" / "parts" / "d.ipt", S_OK, L"parts/d.ipt", kLibraryLocation},
      {root / "outside.ipt", HRESULT_FROM_WIN32(ERROR_NOT_FOUND), nullptr, kUnknownLocation},
      {"relative.ipt", HRESULT_FROM_WIN32(ERROR_BAD_PATHNAME), nullptr, kUnknownLocation},
  };
  for (const Case& c : cases) {
    CComBSTR path(Wide(c.path).c_str());
    BSTR name = reinterpret_cast<BSTR>(1);
    LocationTypeEnum type = kLocalLocation;
    EXPECT_EQ(internal->FindInLocations(path, &name, &type), c.hr) << c.path;
    EXPECT_EQ(Str(name), c.name ? c.name : L"<null>") << c.path;
    EXPECT_EQ(type, c.type) << c.path;
    SysFreeString(name);
  }
  // A null path is refused before the outputs are touched, so the type keeps its old value. A
  // search that fails, as in the table, sets it to kUnknownLocation.
  BSTR name = nullptr;
  LocationTypeEnum type = kLocalLocation;
  EXPECT_EQ(dual->FindInLocations(nullptr, &name, &type), E_INVALIDARG);
  EXPECT_EQ(type, kLocalLocation);
}

using DataManagement = FileLocationsFixture;

// Runs the same four calls against a project with and without the multi-user flag. Without it each
// one fails with E_FAIL and the project keeps its stored values.
TEST_F(DataManagement, EveryOperationNeedsAMultiUserProject) {
  CComBSTR library(L"std"), value(L"v1"), text(L"t");
  for (bool multiUser : {false, true}) {
    UTxProjectData data;
    data.multiUser = multiUser;
    data.libraries = {{L"std", L"C:\\std", 0, L"stored"}};
    ActiveProject(data);
    EXPECT_EQ(UTx::GetMultiUserCapability(), multiUser ? 16u : 0u);
    const HRESULT expected = multiUser ? S_OK : E_FAIL;
    CComBSTR out;
    EXPECT_EQ(dual->get_LibraryDovrin(library, &out), expected) << multiUser;
    EXPECT_EQ(Str(out), multiUser ? L"stored" : L"<null>");
    EXPECT_EQ(dual->put_LibraryDovrin(library, value), expected) << multiUser;
    // On success all four outputs are non-null even though this project has no such values: an
    // empty value arrives as an empty string, and null is left for failure.
    BSTR s[4] = {};
    EXPECT_EQ(dual->GetDovrinData(&s[0], &s[1], &s[2], &s[3]), expected) << multiUser;
    for (BSTR& b : s) {
      EXPECT_EQ(b != nullptr, multiUser);
      SysFreeString(b);
    }
    QzControl::ClearAllLogs();
    // A null second text is accepted and dovrin[1] is empty afterwards.
    EXPECT_EQ(dual->PutDovrinData(text, nullptr, text, text), expected) << multiUser;
    // One event before the change and one after it. Without the capability there are none, so that
    // check comes ahead of the first event.
    EXPECT_EQ(Events().size(), multiUser ? 2u : 0u);
    EXPECT_EQ(ActiveData().libraries[0].dovrin, multiUser ? L"v1" : L"stored");
    EXPECT_EQ(ActiveData().dovrin[1], L"");
    EXPECT_EQ(ActiveData().dovrin[0], multiUser ? L"t" : L"");
  }
  // The pointers come first, the capability after them.
  UTxProject::SetActiveFile(L"");
  CComBSTR out;
  EXPECT_EQ(dual->get_LibraryDovrin(nullptr, &out), E_INVALIDARG);
  EXPECT_EQ(dual->put_LibraryDovrin(library, nullptr), E_INVALIDARG);
  BSTR s = nullptr;
  EXPECT_EQ(dual->GetDovrinData(&s, &s, nullptr, &s), E_INVALIDARG);
  EXPECT_EQ(dual->get_LibraryDovrin(library, &out), E_FAIL);
}

// The display name "Content Center Files" stands for the library stored as "ContentCenterFiles".
TEST_F(DataManagement, ContentCenterNameIsSubstitutedOnlyWhenExact) {
  UTxProjectData data;
  data.multiUser = true;
  data.libraries = {{L"ContentCenterFiles", L"C:\\cc", 0, L"cc value"}};
  ActiveProject(data);
  // The replacement needs the exact text. With other capitals or a trailing space the name is
  // looked up as it is, and since no library is called that, the call fails.
  struct Case {
    const wchar_t* name;
    HRESULT hr;
  } cases[] = {{L"Content Center Files", S_OK}, {L"ContentCenterFiles", S_OK}, {L"content center files", E_FAIL},
               {L"Content Center Files ", E_FAIL}};
  for (const Case& c : cases) {
    CComBSTR name(c.name);
    CComBSTR out;
    EXPECT_EQ(dual->get_LibraryDovrin(name, &out), c.hr) << QzText::ToUtf8(c.name);
    EXPECT_EQ(Str(out), c.hr == S_OK ? L"cc value" : L"<null>") << QzText::ToUtf8(c.name);
  }
  CComBSTR display(L"Content Center Files"), value(L"new");
  // Writing goes through the same replacement as reading, so the value lands in the one stored
  // library.
  EXPECT_EQ(dual->put_LibraryDovrin(display, value), S_OK);
  EXPECT_EQ(ActiveData().libraries[0].dovrin, L"new");
}

// GetDovrinData must give all four strings or none, so that a caller has nothing to free after a
// failure.
TEST_F(DataManagement, FailedCopyLeavesNoOutHolding) {
  UTxProjectData data;
  data.multiUser = true;
  data.dovrin[0] = L"s";
  data.dovrin[1] = L"v";
  ActiveProject(data);
  // The first output starts as an invalid pointer to prove that it is reset and not just left
  // alone.
  BSTR s[4] = {reinterpret_cast<BSTR>(1), nullptr, nullptr, nullptr};
  QzControl::FailNext("SysAllocString", 1, 0);
  EXPECT_EQ(dual->GetDovrinData(&s[0], &s[1], &s[2], &s[3]), E_FAIL);  // the first copy fails
  for (BSTR b : s) EXPECT_EQ(b, nullptr);
  // The injected failure was used up by the first call, so the same call now succeeds.
  EXPECT_EQ(dual->GetDovrinData(&s[0], &s[1], &s[2], &s[3]), S_OK);
  EXPECT_EQ(Str(s[0]), L"s");
  // dovrin[2] was not set and comes back as an empty string, not as null.
  EXPECT_EQ(Str(s[2]), L"");
  for (BSTR b : s) SysFreeString(b);
}

// The four folder properties follow the same rules, so one loop runs them all through pointers to
// members.
TEST_F(DataManagement, StandardFolders) {
  using Get = HRESULT (STDMETHODCALLTYPE FileLocations::*)(BSTR*);
  using Put = HRESULT (STDMETHODCALLTYPE FileLocations::*)(BSTR);
  struct Pair {
    const char* name;
    Get get;
    Put put;
    // The field of the stored project that the pair must read and write. Checking it catches a
    // property wired to another folder's field.
    std::wstring UTxProjectData::*field;
  } pairs[] = {
      {"ContentCenter", &FileLocations::get_ContentCenterFolder, &FileLocations::put_ContentCenterFolder,
       &UTxProjectData::contentCenterFolder},
      {"Templates", &FileLocations::get_TemplatesFolder, &FileLocations::put_TemplatesFolder,
       &UTxProjectData::templatesFolder},
      {"DesignData", &FileLocations::get_DesignDataFolder, &FileLocations::put_DesignDataFolder,
       &UTxProjectData::designDataFolder},
      {"Presets", &FileLocations::get_PresetsFolder, &FileLocations::put_PresetsFolder, &UTxProjectData::presetsFolder},
  };
  const std::wstring project = Wide(ActiveProject({}));
  CComBSTR absolute(Wide(root / "folder").c_str()), relative(L"relative"), empty(L"");
  for (const Pair& p : pairs) {
    QzControl::ClearAllLogs();
    CComBSTR out;
    EXPECT_EQ((dual->*p.get)(&out), S_OK) << p.name;
    // A folder that was not set reads as success with a null string. That also leaves the variable
    // empty, so its address can be passed again below without losing a string.
    EXPECT_EQ(out.m_str, nullptr) << p.name;
    EXPECT_EQ((dual->*p.put)(absolute), S_OK) << p.name;
    EXPECT_EQ(ActiveData().*p.field, Wide(root / "folder")) << p.name;
    EXPECT_EQ((dual->*p.get)(&out), S_OK) << p.name;
    EXPECT_EQ(Str(out), Wide(root / "folder")) << p.name;
    EXPECT_EQ(Events(), (std::vector<std::string>{Event(2, project, false, true), Event(2, project, false, false)}));

    // A refused value is announced with the failure flag; an empty one is refused before anything.
    QzControl::ClearAllLogs();
    // A relative folder is refused after the first event has been raised, so the second event
    // still follows and carries failed=1.
    EXPECT_EQ((dual->*p.put)(relative), E_FAIL) << p.name;
    EXPECT_EQ(Events(), (std::vector<std::string>{Event(2, project, false, true), Event(2, project, true, false)}));
    QzControl::ClearAllLogs();
    EXPECT_EQ((dual->*p.put)(empty), E_INVALIDARG) << p.name;
    EXPECT_EQ((dual->*p.put)(nullptr), E_INVALIDARG) << p.name;
    EXPECT_TRUE(Events().empty()) << p.name;
    // Neither the relative, the empty nor the null value has replaced the folder stored earlier.
    EXPECT_EQ(ActiveData().*p.field, Wide(root / "folder")) << p.name;
  }
  // With nothing to read the getter still succeeds, with a null path rather than an old one.
  UTxProject::SetActiveFile(L"");
  CComBSTR out;
  // Unlike the library values above, which give E_FAIL without a project, the folder getter still
  // returns S_OK.
  EXPECT_EQ(dual->get_TemplatesFolder(&out), S_OK);
  EXPECT_EQ(out.m_str, nullptr);
  EXPECT_EQ(dual->get_TemplatesFolder(nullptr), E_INVALIDARG);
}

using ProjectFiles = FileLocationsFixture;

// Lists the files with the project extension in the configured folder as full paths.
TEST_F(ProjectFiles, ListOfTheFolderOfProjectFiles) {
  LONG count = -1;
  SAFEARRAY* array = nullptr;
  EXPECT_EQ(dual->ProjectFileList(&count, &array), E_FAIL);  // no folder set
  EXPECT_EQ(dual->ProjectFileList(nullptr, &array), E_INVALIDARG);
  EXPECT_EQ(dual->ProjectFileList(&count, nullptr), E_INVALIDARG);

  std::filesystem::path folder = Folder("projects");
  CComBSTR dir(Wide(folder).c_str());
  ASSERT_EQ(dual->put_FileLocationsFilesDir(dir), S_OK);
  File(folder / "notes.txt");
  // An array of the test's own, with a single null element. When there is nothing to list, the
  // call has to leave it in place, and the caller still has to destroy it.
  SAFEARRAY* untouched = SafeArrayCreateVector(VT_BSTR, 0, 1);
  array = untouched;
  EXPECT_EQ(dual->ProjectFileList(&count, &array), S_FALSE);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(array, untouched);
  EXPECT_EQ(Elements(array), (std::vector<std::wstring>{L"<null>"}));
  SafeArrayDestroy(untouched);

  File(folder / "b.zjf");
  File(folder / "A.ZJF");
  File(folder / "c.zjf");
  Folder("projects/d.zjf");  // a folder is not a project file
  // The old array has been destroyed, so its pointer must not be used again.
  array = nullptr;
  // The result is S_FALSE with three files too, so a caller has to look at the count and not at
  // the code to learn whether there are files.
  EXPECT_EQ(dual->ProjectFileList(&count, &array), S_FALSE);
  EXPECT_EQ(count, 3);
  // The extension matches in any case, and the list is ordered by name although b.zjf was created
  // first.
  EXPECT_EQ(Elements(array),
            (std::vector<std::wstring>{Wide(folder / "A.ZJF"), Wide(folder / "b.zjf"), Wide(folder / "c.zjf")}));
  SafeArrayDestroy(array);
}

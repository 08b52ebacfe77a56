// FileLocations: refusal and announcement of changes, the guard, the list rule on both faces,
// activation, the workspace and the current directory, and the late-bound face.
#include <gtest/gtest.h>

#include <functional>

#include "fbxglobalstylesmanager.h"
#include "filelocations_fixture.h"
#include "qztest_application.h"
#include "qztest_byname.h"

using namespace QzProjectTest;

namespace {

// Keeps a null string apart from an empty one, and avoids building a std::wstring from a null
// pointer, which is undefined.
std::wstring Str(BSTR b) { return b ? std::wstring(b) : L"<null>"; }

// Names the guard recorded on entry, in order.
std::vector<std::string> GuardedNames() {
  std::vector<std::string> names;
  // The name runs from index 6, just past "enter ", to the next space. For "enter put_Workspace
  // ..." that space is at 19, so 13 characters are taken. Without a further space the length
  // becomes huge and substr stops at the end of the entry.
  for (const std::string& entry : QzControl::LogEntries("instrumentation"))
    if (entry.rfind("enter ", 0) == 0) names.push_back(entry.substr(6, entry.find(' ', 6) - 6));
  return names;
}

}  // namespace

using FileLocationsChanges = FileLocationsFixture;

// Every row runs first without and then with an open document. The row says whether the document
// blocks the call, which pair of events a call that runs must raise, and what it returns when
// nothing blocks it.
TEST_F(FileLocationsChanges, RefusedAndAnnouncedByMethodWithAndWithoutADocument) {
  std::filesystem::path other = root / "other.zjf";
  // The target must exist as a readable project, because activating a missing file fails.
  ASSERT_EQ(UTxProject::Save(Wide(other), UTxProjectData()), S_OK);
  CComBSTR ws2(Wide(Folder("ws2")).c_str()), gamma(L"gamma"), alpha(L"alpha"), stdLib(L"std"), extra(L"extra"),
      path(Wide(Folder("extra")).c_str()), dir(Wide(Folder("projects")).c_str()), otherFile(Wide(other).c_str());
  enum Announce { None, Change, Activation };
  struct Row {
    const char* name;  // what the guard records; null for the unguarded slots
    std::function<HRESULT(FileLocations*)> call;
    // True when an open document makes the call fail with E_FAIL. Of these rows only AddLibrary is
    // let through.
    bool refused;
    Announce announce;
    HRESULT closed;  // the result without a document
  } rows[] = {
      {"put_Workspace", [&](FileLocations* f) { return f->put_Workspace(ws2); }, true, Change, S_OK},
      {"AddWorkgroup", [&](FileLocations* f) { return f->AddWorkgroup(gamma, path, 5); }, true, Change, S_OK},
      {"RemoveWorkgroup", [&](FileLocations* f) { return f->RemoveWorkgroup(alpha); }, true, Change, S_OK},
      {"RemoveLibrary", [&](FileLocations* f) { return f->RemoveLibrary(stdLib); }, true, Change, S_OK},
      {"AddLibrary", [&](FileLocations* f) { return f->AddLibrary(extra, path); }, false, Change, S_OK},
      {"put_FileLocationsFilesDir", [&](FileLocations* f) { return f->put_FileLocationsFilesDir(dir); }, true, None, S_OK},
      {"put_FileLocationsFile", [&](FileLocations* f) { return f->put_FileLocationsFile(otherFile); }, true, Activation, S_OK},
      {"_ApplyCurrentSettings", [&](FileLocations* f) { return f->_ApplyCurrentSettings(); }, true, None, S_OK},
      {nullptr, [&](FileLocations* f) { return f->AddLocal(extra, path); }, true, None, E_NOTIMPL},
      {nullptr, [&](FileLocations* f) { return f->RemoveLocal(extra); }, true, None, E_NOTIMPL},
  };
  QzInstrumentation::sInstrumentationEnabled = true;
  for (bool open : {false, true}) {
    for (const Row& row : rows) {
      std::string label = std::string(row.name ? row.name : "local") + (open ? " open" : " closed");
      // Set up anew for every row, since the calls remove "alpha" and "std", replace the workspace
      // or activate another file.
      const std::wstring project = Wide(StandardProject());
      if (open) OpenDocument();
      // Cleared last, so that only events and guard entries of the call itself are compared.
      QzControl::ClearAllLogs();
      const bool runs = !(open && row.refused);
      EXPECT_EQ(row.call(dual), runs ? row.closed : E_FAIL) << label;
      std::vector<std::string> expected;
      // A change raises a pair of events that name the active project: one before it and one after
      // it, with the failure flag false in both.
      if (runs && row.announce == Change)
        expected = {Event(2, project, false, true), Event(2, project, false, false)};
      // An activation names the file about to become active, not the one being left, even in the
      // event sent before the switch.
      if (runs && row.announce == Activation)
        expected = {Event(0, Wide(other), false, true), Event(0, Wide(other), false, false)};
      EXPECT_EQ(Events(), expected) << label;
      // The guard's entry is expected for refused calls too, so a guarded method enters the guard
      // before it looks for an open document.
      EXPECT_EQ(GuardedNames(), row.name ? std::vector<std::string>{row.name} : std::vector<std::string>{}) << label;
      // Closed here so that the next row's project is set up with no document open.
      document.reset();
    }
  }
}

TEST_F(FileLocationsChanges, FailedChangeIsStillAnnouncedWithTheFailureFlag) {
  const std::wstring project = Wide(StandardProject());
  // The standard project has "alpha". The add fails although the case differs, so workgroup names
  // are compared without regard to case.
  CComBSTR name(L"ALPHA"), path(L"C:\\x");
  EXPECT_EQ(dual->AddWorkgroup(name, path, 9), HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS));
  EXPECT_EQ(Events(), (std::vector<std::string>{Event(2, project, false, true), Event(2, project, true, false)}));
  // Without an active project there is no file name to announce.
  UTxProject::SetActiveFile(L"");
  QzControl::ClearAllLogs();
  // With no project active the pair of events is still raised, carrying an empty file name, and
  // the second one reports the failure.
  EXPECT_EQ(internal->RemoveLibrary(name), UTxProject::NoActiveProject());
  EXPECT_EQ(Events(), (std::vector<std::string>{Event(2, L"", false, true), Event(2, L"", true, false)}));
}

TEST_F(FileLocationsChanges, NullArgumentsChangeNothingAndAnnounceNothing) {
  StandardProject();
  const UTxProjectData before = ActiveData();
  CComBSTR text(L"x");
  LONG count = 0;
  BSTR* strings = nullptr;
  SAFEARRAY* array = nullptr;
  // One null at a time, on setters, getters and both list faces. AddLocal and RemoveLocal answer
  // E_INVALIDARG here and not E_NOTIMPL, so their argument check comes first.
  // put_FileLocationsFile is not in the table because it announces a null name as a failed change.
  std::function<HRESULT()> calls[] = {
      [&] { return dual->put_Workspace(nullptr); },
      [&] { return dual->AddWorkgroup(nullptr, text, 0); },
      [&] { return dual->AddWorkgroup(text, nullptr, 0); },
      [&] { return dual->RemoveWorkgroup(nullptr); },
      [&] { return dual->AddLibrary(text, nullptr); },
      [&] { return dual->RemoveLibrary(nullptr); },
      [&] { return dual->put_FileLocationsFilesDir(nullptr); },
      [&] { return dual->AddLocal(nullptr, text); },
      [&] { return dual->RemoveLocal(nullptr); },
      [&] { return dual->get_Workspace(nullptr); },
      [&] { return dual->get__Dirty(nullptr); },
      [&] { return dual->Workgroups(nullptr, &array, &array); },
      [&] { return dual->Libraries(&count, nullptr, &array); },
      [&] { return dual->Locals(&count, &array, nullptr); },
      [&] { return internal->Workgroups(&count, &strings, nullptr); },
      [&] { return internal->Locals(nullptr, &strings, &strings); },
      [&] { return internal->get__CurrentSettingsDirty(nullptr); },
  };
  // The index is printed on failure, as the table's entries have no names.
  for (size_t i = 0; i < std::size(calls); ++i) EXPECT_EQ(calls[i](), E_INVALIDARG) << i;
  EXPECT_TRUE(Events().empty());
  EXPECT_EQ(ActiveData(), before);
}

TEST_F(FileLocationsChanges, GuardPermissions) {
  StandardProject();
  CComBSTR ws(L"elsewhere");
  CComBSTR out;
  // The permission is process-wide and stays off until the fixture's TearDown turns it on again.
  QzAccess::QzInvokeSetting::SetWritePermitted(false);
  EXPECT_EQ(dual->put_Workspace(ws), E_FAIL);
  EXPECT_EQ(dual->get_Workspace(&out), S_OK);
  // AddLocal is not guarded, so it gives its usual answer even with writing refused.
  EXPECT_EQ(dual->AddLocal(ws, ws), E_NOTIMPL);
  // The refused put_Workspace raised no events, so the guard stands before the announcement.
  EXPECT_TRUE(Events().empty());
  QzAccess::QzInvokeSetting::SetReadPermitted(false);
  EXPECT_EQ(internal->Locals(nullptr, nullptr, nullptr), E_FAIL);  // refused before the argument checks
  LONG count = 7;
  SAFEARRAY* a = nullptr;
  SAFEARRAY* b = nullptr;
  EXPECT_EQ(dual->Locals(&count, &a, &b), S_FALSE);  // its own body, not guarded
  EXPECT_EQ(ActiveData().workspace, Wide(root / "ws"));
}

using FileLocationsLists = FileLocationsFixture;

// This face returns two parallel arrays in task memory, and the caller owns them. Each string is
// freed with SysFreeString, then each array with CoTaskMemFree; freeing the arrays first would
// lose the strings.
TEST_F(FileLocationsLists, TaskMemoryFace) {
  UTxProjectData data;
  data.workgroups = {{L"a", L"C:\\a", 0}, {L"b", L"C:\\b", 0}, {L"c", L"C:\\c", 0}};
  ActiveProject(data);
  LONG count = -1;
  BSTR* names = nullptr;
  BSTR* paths = nullptr;
  ASSERT_EQ(internal->Workgroups(&count, &names, &paths), S_OK);
  ASSERT_EQ(count, 3);
  for (LONG i = 0; i < count; ++i) {
    EXPECT_EQ(Str(names[i]), data.workgroups[i].name);
    EXPECT_EQ(Str(paths[i]), data.workgroups[i].path);
    SysFreeString(names[i]);
    SysFreeString(paths[i]);
  }
  CoTaskMemFree(names);
  CoTaskMemFree(paths);

  // An empty list: two zero-length allocations and count 0.
  count = -1;
  ASSERT_EQ(internal->Libraries(&count, &names, &paths), S_OK);
  EXPECT_EQ(count, 0);
  EXPECT_NE(names, nullptr);
  EXPECT_NE(paths, nullptr);
  CoTaskMemFree(names);
  CoTaskMemFree(paths);

  // An allocation that fails leaves nothing with the caller and no count.
  for (const char* point : {"CoTaskMemAlloc", "SysAllocString"}) {
    count = -1;
    // Deliberately invalid pointers. The call must overwrite both with null when it fails, while
    // count keeps its -1.
    names = reinterpret_cast<BSTR*>(1);
    paths = reinterpret_cast<BSTR*>(1);
    QzControl::FailNext(point, 1, 0);
    EXPECT_EQ(internal->Workgroups(&count, &names, &paths), E_OUTOFMEMORY) << point;
    EXPECT_EQ(count, -1) << point;
    EXPECT_EQ(names, nullptr) << point;
    EXPECT_EQ(paths, nullptr) << point;
  }
  // A failing project read is passed on.
  UTxProject::SetActiveFile(L"");
  EXPECT_EQ(internal->Workgroups(&count, &names, &paths), UTxProject::NoActiveProject());
}

// The result tells whether an array had to grow. Three names do not fit the single element made
// for a null array, so the answer is S_FALSE; two names fit a caller's five, so it is S_OK.
TEST_F(FileLocationsLists, SafeArrayFace) {
  UTxProjectData data;
  data.workgroups = {{L"a", L"C:\\a", 0}, {L"b", L"C:\\b", 0}, {L"c", L"C:\\c", 0}};
  data.libraries = {{L"l1", L"C:\\l1", 0, L""}, {L"l2", L"C:\\l2", 0, L""}};
  ActiveProject(data);

  // No caller arrays, three entries: made with one element and grown.
  LONG count = 0;
  SAFEARRAY* names = nullptr;
  SAFEARRAY* paths = nullptr;
  EXPECT_EQ(dual->Workgroups(&count, &names, &paths), S_FALSE);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(Elements(names), (std::vector<std::wstring>{L"a", L"b", L"c"}));
  EXPECT_EQ(Elements(paths), (std::vector<std::wstring>{L"C:\\a", L"C:\\b", L"C:\\c"}));
  SafeArrayDestroy(names);
  SafeArrayDestroy(paths);

  // Five-element caller arrays, two entries: the rest keep their values.
  auto five = [] {
    SAFEARRAY* a = SafeArrayCreateVector(VT_BSTR, 0, 5);
    for (LONG i = 0; i < 5; ++i) {
      BSTR s = SysAllocString((L"old" + std::to_wstring(i)).c_str());
      // SafeArrayPutElement stores its own copy of the string, so the local one is freed straight
      // after.
      SafeArrayPutElement(a, &i, s);
      SysFreeString(s);
    }
    return a;
  };
  names = five();
  paths = five();
  EXPECT_EQ(dual->Libraries(&count, &names, &paths), S_OK);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(Elements(names), (std::vector<std::wstring>{L"l1", L"l2", L"old2", L"old3", L"old4"}));
  EXPECT_EQ(Elements(paths), (std::vector<std::wstring>{L"C:\\l1", L"C:\\l2", L"old2", L"old3", L"old4"}));
  SafeArrayDestroy(names);
  SafeArrayDestroy(paths);

  // An empty list: a one-element array holding a null string.
  ActiveProject({});
  names = nullptr;
  paths = nullptr;
  count = -1;
  // S_OK and not S_FALSE: one element is enough for an empty list, so nothing grows. The caller
  // has to go by count, because the array's length is 1 even with no entries.
  EXPECT_EQ(dual->Workgroups(&count, &names, &paths), S_OK);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(Elements(names), (std::vector<std::wstring>{L"<null>"}));
  EXPECT_EQ(Elements(paths), (std::vector<std::wstring>{L"<null>"}));
  SafeArrayDestroy(names);
  SafeArrayDestroy(paths);

  // The list cannot be made: the failure, and the caller's arrays as they were.
  ActiveProject(data);
  names = nullptr;
  paths = nullptr;
  QzControl::FailNext("CoTaskMemAlloc", 1, 0);
  EXPECT_EQ(dual->Workgroups(&count, &names, &paths), E_OUTOFMEMORY);
  EXPECT_EQ(names, nullptr);
  EXPECT_EQ(paths, nullptr);

  // A caller's array of another element type is refused and the strings are not leaked.
  SAFEARRAY* variants = SafeArrayCreateVector(VT_VARIANT, 0, 1);
  names = variants;
  paths = nullptr;
  EXPECT_EQ(dual->Workgroups(&count, &names, &paths), E_INVALIDARG);
  // The refused array is still the caller's, and no paths array was made, so destroying this one
  // array is the whole cleanup.
  EXPECT_EQ(names, variants);
  EXPECT_EQ(paths, nullptr);
  SafeArrayDestroy(variants);
}

TEST_F(FileLocationsLists, LocalsAreAlwaysEmpty) {
  StandardProject();
  QzInstrumentation::sInstrumentationEnabled = true;
  LONG count = 5;
  // These must only be overwritten. An attempt to read or free the incoming values would fault on
  // them.
  BSTR* names = reinterpret_cast<BSTR*>(1);
  BSTR* paths = reinterpret_cast<BSTR*>(1);
  EXPECT_EQ(internal->Locals(&count, &names, &paths), S_FALSE);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(names, nullptr);
  EXPECT_EQ(paths, nullptr);
  count = 5;
  // A live array goes in and null comes out. The call takes over its release, so the test must not
  // destroy it again.
  SAFEARRAY* a = SafeArrayCreateVector(VT_BSTR, 0, 2);
  SAFEARRAY* b = nullptr;
  EXPECT_EQ(dual->Locals(&count, &a, &b), S_FALSE);  // the caller's array is given up, not leaked
  EXPECT_EQ(count, 0);
  EXPECT_EQ(a, nullptr);
  EXPECT_EQ(b, nullptr);
  // Guarded on the internal face only.
  EXPECT_EQ(GuardedNames(), std::vector<std::string>{"Locals"});
}

TEST_F(FileLocationsLists, BooleanPropertiesAndSettingsState) {
  // Seven is neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0), so the check below passes only if
  // the getter really writes.
  VARIANT_BOOL value = 7;
  EXPECT_EQ(dual->get__WorkspaceActive(&value), S_OK);
  EXPECT_EQ(value, VARIANT_TRUE);
  EXPECT_EQ(dual->get__LocalsActive(&value), S_OK);
  EXPECT_EQ(value, VARIANT_TRUE);
  EXPECT_EQ(dual->get__WorkgroupsActive(&value), S_OK);
  EXPECT_EQ(value, VARIANT_TRUE);
  // The setter accepts the value and drops it: the property still reads true afterwards.
  EXPECT_EQ(dual->put__WorkgroupsActive(VARIANT_FALSE), S_OK);
  EXPECT_EQ(dual->get__WorkgroupsActive(&value), S_OK);
  EXPECT_EQ(value, VARIANT_TRUE);
  // Nothing is ever unsaved: both dirty flags are written false, on both faces.
  bool dirty = true;
  EXPECT_EQ(internal->get__Dirty(&dirty), S_OK);
  EXPECT_FALSE(dirty);
  dirty = true;
  EXPECT_EQ(internal->get__CurrentSettingsDirty(&dirty), S_OK);
  EXPECT_FALSE(dirty);
  value = 7;
  EXPECT_EQ(dual->get__CurrentSettingsDirty(&value), S_OK);
  EXPECT_EQ(value, VARIANT_FALSE);
  CComBSTR ignored(L"x");
  EXPECT_EQ(dual->_Save(), S_OK);
  EXPECT_EQ(dual->_SaveAs(ignored), S_OK);
}

// With no project active the two getters differ: the workspace is an error, while the file name is
// a success with a null string. An active project with an empty workspace also gives S_OK and
// null, so the result code tells these cases apart.
TEST_F(FileLocationsLists, GetterRule) {
  CComBSTR out;
  EXPECT_EQ(dual->get_Workspace(&out), UTxProject::NoActiveProject());
  EXPECT_EQ(out.m_str, nullptr);
  EXPECT_EQ(dual->get_FileLocationsFile(&out), S_OK);  // none active: an empty name
  EXPECT_EQ(out.m_str, nullptr);
  std::filesystem::path file = ActiveProject({});
  EXPECT_EQ(dual->get_Workspace(&out), S_OK);
  EXPECT_EQ(out.m_str, nullptr);
  EXPECT_EQ(dual->get_FileLocationsFile(&out), S_OK);
  EXPECT_EQ(Str(out), Wide(file));
  // Taking the address of a CComBSTR hands out its raw pointer. The getter would write over the
  // string and leak it if it were not freed first.
  out.Empty();
  QzControl::FailNext("SysAllocString", 1, 0);
  EXPECT_EQ(dual->get_FileLocationsFile(&out), E_OUTOFMEMORY);
  EXPECT_EQ(out.m_str, nullptr);
}

using FileLocationsActivation = FileLocationsFixture;

TEST_F(FileLocationsActivation, AnnouncedAsKindZeroAndUnloadsTheStyles) {
  const std::wstring before = Wide(StandardProject());
  std::filesystem::path next = root / "next.zjf";
  UTxProjectData nextData;
  nextData.workspace = L"C:\\next";
  ASSERT_EQ(UTxProject::Save(Wide(next), nextData), S_OK);
  CComBSTR file(Wide(next).c_str());
  // The counter is shared by the process, so the tests compare against its value before the call
  // and not against a fixed number.
  const int unloads = FBxGlobalStylesManager::UnloadCount();
  EXPECT_EQ(dual->put_FileLocationsFile(file), S_OK);
  EXPECT_EQ(Events(), (std::vector<std::string>{Event(0, Wide(next), false, true), Event(0, Wide(next), false, false)}));
  EXPECT_EQ(FBxGlobalStylesManager::UnloadCount(), unloads + 1);
  CComBSTR ws;
  // The workspace now comes from the newly activated file, so the switch reached the data and not
  // only the active file's name.
  EXPECT_EQ(dual->get_Workspace(&ws), S_OK);
  EXPECT_EQ(Str(ws), L"C:\\next");
  (void)before;
}

TEST_F(FileLocationsActivation, MissingPreferencesFailAfterTheChange) {
  StandardProject();
  std::filesystem::path next = root / "next.zjf";
  ASSERT_EQ(UTxProject::Save(Wide(next), UTxProjectData()), S_OK);
  CComBSTR file(Wide(next).c_str());
  const int unloads = FBxGlobalStylesManager::UnloadCount();
  // The preferences are fetched only after the new file has become active. The caller therefore
  // gets E_FAIL although the switch has happened, both events have been sent, and the styles have
  // not been unloaded.
  QzControl::FailNext("SVxUtil::GetPreferences", 1, 0);
  EXPECT_EQ(dual->put_FileLocationsFile(file), E_FAIL);
  std::wstring active;
  UTxProject::GetActiveFile(active);
  EXPECT_EQ(active, Wide(next));
  EXPECT_EQ(Events().size(), 2u);
  EXPECT_EQ(FBxGlobalStylesManager::UnloadCount(), unloads);
}

TEST_F(FileLocationsActivation, DamagedOrMissingProjectIsRefusedAndTheOldOneStays) {
  const std::wstring old = Wide(StandardProject());
  // The header line is good but the library entry is not, so the damage shows only when the file
  // is read.
  std::filesystem::path damaged = File(root / "damaged.zjf", "TalmarisProject 1\nLibrary=x\n");
  CComBSTR file(Wide(damaged).c_str());
  const int unloads = FBxGlobalStylesManager::UnloadCount();
  EXPECT_EQ(dual->put_FileLocationsFile(file), UTxProject::Damaged());
  // The first event goes out before the file is read and already names it. The damage is then
  // reported through the failure flag of the second.
  EXPECT_EQ(Events(), (std::vector<std::string>{Event(0, Wide(damaged), false, true), Event(0, Wide(damaged), true, false)}));
  EXPECT_EQ(FBxGlobalStylesManager::UnloadCount(), unloads);
  CComBSTR active;
  EXPECT_EQ(dual->get_FileLocationsFile(&active), S_OK);
  EXPECT_EQ(Str(active), old);
  // A refused activation must not rewrite the damaged file, so its bytes are compared as well.
  EXPECT_EQ(ReadBytes(damaged), "TalmarisProject 1\nLibrary=x\n");

  // No file name: the events name the active project, the change is refused.
  QzControl::ClearAllLogs();
  EXPECT_EQ(dual->put_FileLocationsFile(nullptr), E_INVALIDARG);
  EXPECT_EQ(Events(), (std::vector<std::string>{Event(0, old, false, true), Event(0, old, true, false)}));
  QzControl::ClearAllLogs();
  CComBSTR missing(Wide(root / "missing.zjf").c_str());
  // A missing file is refused with another code, but it too is announced before and after.
  EXPECT_EQ(dual->put_FileLocationsFile(missing), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(Events().size(), 2u);
}

using FileLocationsWorkspace = FileLocationsFixture;

// Setting the workspace also moves the process's current directory, provided the folder exists. A
// folder that is missing is stored all the same and the call still returns S_OK.
TEST_F(FileLocationsWorkspace, BecomesTheCurrentDirectory) {
  Folder("start");
  Folder("start/sub");
  struct Case {
    std::wstring path;
    bool openDocument;
    HRESULT hr;
    std::wstring stored;     // the project's workspace afterwards
    std::wstring directory;  // the current directory afterwards
    size_t events;
  };
  const std::wstring start = Wide(root / "start");
  const std::wstring absolute = Wide(Folder("abs"));
  // The rows are absolute, relative, empty, missing and refused. "sub" is stored as written but
  // resolved against the current directory, so the process ends in start/sub. In the last row the
  // open document blocks the call: the workspace stays "ws", the directory stays at start, and no
  // event is raised.
  Case cases[] = {
      {absolute, false, S_OK, absolute, absolute, 2},
      {L"sub", false, S_OK, L"sub", Wide(root / "start" / "sub"), 2},
      {L"", false, S_OK, L"", start, 2},
      {Wide(root / "missing"), false, S_OK, Wide(root / "missing"), start, 2},
      {absolute, true, E_FAIL, Wide(root / "ws"), start, 0},
  };
  for (const Case& c : cases) {
    StandardProject();
    // A previous row may have moved the current directory, and the relative row depends on
    // starting from here.
    ASSERT_TRUE(SetCurrentDirectoryW(start.c_str()));
    if (c.openDocument) OpenDocument();
    QzControl::ClearAllLogs();
    BSTR path = SysAllocString(c.path.c_str());  // "" stays a string, not null
    EXPECT_EQ(dual->put_Workspace(path), c.hr) << QzText::ToUtf8(c.path);
    SysFreeString(path);
    EXPECT_EQ(ActiveData().workspace, c.stored) << QzText::ToUtf8(c.path);
    EXPECT_EQ(CurrentDirectory(), c.directory) << QzText::ToUtf8(c.path);
    EXPECT_EQ(Events().size(), c.events) << QzText::ToUtf8(c.path);
    document.reset();
  }
}

using FileLocationsLateBound = FileLocationsFixture;

namespace {

// A name that is not found fails the check but does not stop the test; the function then returns
// DISPID_UNKNOWN.
DISPID IdOf(IDispatch* d, const wchar_t* name) {
  DISPID id = DISPID_UNKNOWN;
  LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
  EXPECT_EQ(d->GetIDsOfNames(IID_NULL, names, 1, 0, &id), S_OK) << QzText::ToUtf8(name);
  return id;
}

// Arguments in the order declared; the caller keeps its own values and gets the result to clear.
HRESULT Call(IDispatch* d, const wchar_t* name, WORD flags, const std::vector<VARIANT>& args, VARIANT* result) {
  // The arguments are copied into CComVariants, so strings are duplicated and the caller's own
  // stay valid. By-reference arguments copy only the pointer, so results still reach the caller's
  // variables.
  CComVariant out;
  const HRESULT hr =
      QzTest::ByName(d, name, flags, std::vector<CComVariant>(args.begin(), args.end()), result ? &out : nullptr);
  // Detach clears the target before moving the value into it, so the caller must pass an
  // initialised VARIANT and must clear it afterwards.
  if (result) out.Detach(result);
  return hr;
}

// The VARIANT borrows the string. It must not be cleared, because the owner of the string frees it
// too.
VARIANT BstrArg(BSTR b) {
  VARIANT v;
  v.vt = VT_BSTR;
  v.bstrVal = b;
  return v;
}

// The compiler does not check vt against T, so the two must be kept in step by hand: VT_I4 with a
// LONG, VT_ARRAY | VT_BSTR with a SAFEARRAY*.
template <class T>
VARIANT RefArg(VARTYPE vt, T* place) {
  VARIANT v;
  v.vt = VT_BYREF | vt;
  v.byref = place;
  return v;
}

}  // namespace

TEST_F(FileLocationsLateBound, CalledByName) {
  StandardProject();
  CComBSTR ws(Wide(Folder("late")).c_str());
  VARIANT result;
  VariantInit(&result);
  EXPECT_EQ(Call(dual, L"Workspace", DISPATCH_PROPERTYPUT, {BstrArg(ws)}, nullptr), S_OK);
  // The lower-case spelling is intended: late-bound names are found without regard to case.
  EXPECT_EQ(Call(dual, L"workspace", DISPATCH_PROPERTYGET, {}, &result), S_OK);
  ASSERT_EQ(result.vt, VT_BSTR);
  EXPECT_EQ(Str(result.bstrVal), Wide(root / "late"));
  VariantClear(&result);

  EXPECT_EQ(Call(dual, L"_WorkspaceActive", DISPATCH_PROPERTYGET, {}, &result), S_OK);
  EXPECT_EQ(result.vt, VT_BOOL);
  EXPECT_EQ(result.boolVal, VARIANT_TRUE);

  LONG count = 0;
  SAFEARRAY* names = nullptr;
  SAFEARRAY* paths = nullptr;
  // The standard project's two workgroups do not fit the single element made for a null array, so
  // the grown-array answer S_FALSE comes through the late-bound call as well.
  EXPECT_EQ(Call(dual, L"Workgroups", DISPATCH_METHOD,
                 {RefArg(VT_I4, &count), RefArg(VT_ARRAY | VT_BSTR, &names), RefArg(VT_ARRAY | VT_BSTR, &paths)}, nullptr),
            S_FALSE);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(Elements(names), (std::vector<std::wstring>{L"alpha", L"beta"}));
  SafeArrayDestroy(names);
  SafeArrayDestroy(paths);

  CComBSTR name(L"gamma"), path(L"C:\\g");
  VARIANT value;
  value.vt = VT_I4;
  value.lVal = 12;
  EXPECT_EQ(Call(dual, L"AddWorkgroup", DISPATCH_METHOD, {BstrArg(name), BstrArg(path), value}, nullptr), S_OK);
  EXPECT_EQ(ActiveData().workgroups.back(), (UTxProjectWorkgroup{L"gamma", L"C:\\g", 12}));

  // The file exists under the first workgroup only, so both the path found and the location type
  // are determined.
  File(root / "wg1" / "p" / "q.ipt");
  CComBSTR relative(L"p/q.ipt");
  BSTR found = nullptr;
  LONG type = 0;
  // A null string in the library position: the search is made with no library named.
  VARIANT noLibrary;
  noLibrary.vt = VT_BSTR;
  noLibrary.bstrVal = nullptr;
  EXPECT_EQ(Call(dual, L"FindLogicalInLocations", DISPATCH_METHOD,
                 {BstrArg(relative), noLibrary, RefArg(VT_BSTR, &found), RefArg(VT_I4, &type)}, nullptr),
            S_OK);
  EXPECT_EQ(Str(found), Wide(root / "wg1" / "p" / "q.ipt"));
  EXPECT_EQ(type, kWorkgroupLocation);
  SysFreeString(found);

  CComBSTR dir(Wide(Folder("projects")).c_str());
  ASSERT_EQ(dual->put_FileLocationsFilesDir(dir), S_OK);
  // Created after the directory was set, so the list below has to come from the folder's content
  // at the time of the call.
  File(root / "projects" / "one.zjf");
  SAFEARRAY* files = nullptr;
  EXPECT_EQ(Call(dual, L"ProjectFileList", DISPATCH_METHOD, {RefArg(VT_I4, &count), RefArg(VT_ARRAY | VT_BSTR, &files)},
                 nullptr),
            S_OK);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(Elements(files), (std::vector<std::wstring>{Wide(root / "projects" / "one.zjf")}));
  SafeArrayDestroy(files);
}

TEST(ApplicationFileLocations, OneObjectHandedOutEarlyAndLateBound) {
  TalmarisServerObject* server = QzTest::TestApplication::Create();
  ASSERT_NE(server, nullptr);
  FileLocations* first = nullptr;
  FileLocations* again = nullptr;
  ASSERT_EQ(server->get_FileLocations(&first), S_OK);
  ASSERT_EQ(server->get_FileLocations(&again), S_OK);
  // Both calls give the same pointer but each adds a reference, so first and again are released
  // separately.
  EXPECT_EQ(first, again);
  IQzFileLocations* internal = nullptr;
  EXPECT_EQ(first->QueryInterface(IID_IQzFileLocations, reinterpret_cast<void**>(&internal)), S_OK);
  bool active = false;
  EXPECT_EQ(internal->get__WorkspaceActive(&active), S_OK);
  EXPECT_TRUE(active);
  internal->Release();
  again->Release();

  VARIANT result;
  VariantInit(&result);
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  ASSERT_EQ(server->Invoke(IdOf(server, L"FileLocations"), IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &result, nullptr,
                           nullptr),
            S_OK);
  ASSERT_EQ(result.vt, VT_DISPATCH);
  // first is still held here, which keeps the comparison meaningful: its address cannot have been
  // reused by a newer object.
  EXPECT_EQ(result.pdispVal, static_cast<IDispatch*>(first));
  // Releases the reference that the property get put into the result.
  VariantClear(&result);
  first->Release();
  // Zero shows that nothing still holds the server once the references taken above have been given
  // back.
  EXPECT_EQ(server->Release(), 0u);
}

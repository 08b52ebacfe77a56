// The project stand-ins: the project file format, the active project in the registry, CLocationMgr's
// rules, the external resolver, and the framework pieces the file locations use.
#include <gtest/gtest.h>

#include "clocationmgr.h"
#include "fbxglobalstylesmanager.h"
#include "fwxdociterator.h"
#include "fwxscenedoc.h"
#include "project_fixture.h"
#include "svxutil.h"
#include "utxpath.h"
#include "utxproject.h"

using namespace QzProjectTest;

namespace {

// Builds a project whose strings are hard to store: the format's own "=", ";", "|" and "%",
// control characters, accented and Chinese text, an emoji and a lone surrogate. The round trip
// below needs all of them. The failed-save test reuses it so that the file it must preserve is not
// an empty project.
UTxProjectData Awkward() {
  UTxProjectData data;
  data.workspace = L"C:\\work=space;1|2%3";
  data.multiUser = true;
  // The second workgroup pairs an empty path with the largest 32-bit value, 4294967295. One more,
  // 4294967296, is refused in DamagedTextIsRefused, so the two tests hold both sides of that
  // limit.
  data.workgroups = {{L"wg=a;b|c", L"\\\\server\\share\\\u00e9t\u00e9", 7}, {L"tab\tand\nline\r", L"", 0xFFFFFFFF}};
  data.libraries = {{L"lib \u4e2d\u6587 \U0001F600", L"D:/libs/%41", 0, L"dv|1"}};
  data.templatesFolder = L"=;|";
  // 0xD800 is the first half of a surrogate pair with no second half after it, so it has no valid
  // UTF-8 form and has to be written as an escape.
  data.presetsFolder = std::wstring(L"lone ") + static_cast<wchar_t>(0xD800) + L" half";
  data.dovrin[0] = L"server";
  data.dovrin[3] = std::wstring(1, static_cast<wchar_t>(0x7F)) + L"%";
  // Where wchar_t is 32 bits and signed, a unit past 0x7FFFFFFF is negative.
  if constexpr (sizeof(wchar_t) == 4)
    data.libraries[0].path += std::wstring(1, static_cast<wchar_t>(static_cast<int32_t>(0xD8011111u)));
  return data;
}

}  // namespace

using ProjectFormat = ProjectFixture;

TEST_F(ProjectFormat, EveryStringReadsBackExactly) {
  const UTxProjectData data = Awkward();
  std::wstring file = Wide(root / "p.zjf");
  ASSERT_EQ(UTxProject::Save(file, data), S_OK);
  UTxProjectData read;
  ASSERT_EQ(UTxProject::Load(file, read), S_OK);
  // Comparing the whole structure also covers the entries left at their defaults, such as
  // dovrin[1] and dovrin[2] between the filled ones.
  EXPECT_EQ(read, data);
  // Text, one entry a line, non-ASCII as UTF-8; nothing of the temporary file is left.
  std::string bytes = ReadBytes(root / "p.zjf");
  // rfind with position 0 can match at the very start alone, so this is a "starts with" check on
  // the header line.
  EXPECT_EQ(bytes.rfind("TalmarisProject 1\n", 0), 0u);
  // "|" separates fields and "%" starts an escape, so both are escaped inside a value: 1|2%3 is
  // stored as 1%7C2%253. The "=" and ";" in the same value stay as they are.
  EXPECT_NE(bytes.find("Workspace=C:\\work=space;1%7C2%253\n"), std::string::npos);
  EXPECT_NE(bytes.find("\xe4\xb8\xad\xe6\x96\x87"), std::string::npos);
  // The lone surrogate is written as %u with eight hex digits, which also leaves room for the unit
  // above 0x7FFFFFFF that Awkward adds where wchar_t is 32 bits.
  EXPECT_NE(bytes.find("%u0000D800"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(root / "p.zjf.tmp"));
}

// Each text breaks one rule of the format. Parse has to answer Damaged() for it and leave the
// caller's structure as it was.
TEST_F(ProjectFormat, DamagedTextIsRefused) {
  const std::string header = "TalmarisProject 1\n";
  const char* cases[] = {
      "",                                                 // no header
      "TalmarisProject 2\nWorkspace=a\n",                 // unknown version
      "Workspace=a\n",                                    // header missing
      "TalmarisProject 1\nWorkspace\n",                   // no "="
      "TalmarisProject 1\nColour=red\n",                  // unknown entry
      "TalmarisProject 1\nWorkspace=a\nWorkspace=b\n",    // a single entry twice
      "TalmarisProject 1\nWorkspace=a|b\n",               // too many fields
      "TalmarisProject 1\nWorkgroup=w|p\n",               // too few fields
      "TalmarisProject 1\nWorkgroup=w|p|x\n",             // value not a number
      "TalmarisProject 1\nWorkgroup=w|p|4294967296\n",    // value too large
      "TalmarisProject 1\nWorkgroup=W|p|1\nWorkgroup=w|q|2\n",  // a name twice, any case
      "TalmarisProject 1\nLibrary=|p|0|\n",               // no name
      "TalmarisProject 1\nWorkspace=%4\n",                // short escape
      "TalmarisProject 1\nWorkspace=%G0\n",               // bad escape
      "TalmarisProject 1\nWorkspace=%u12\n",              // short wide escape
      "TalmarisProject 1\nWorkspace=\xff\xfe\n",          // not UTF-8
      "TalmarisProject 1\nMultiUser=yes\n",
  };
  for (const char* text : cases) {
    UTxProjectData data;
    // The preset value shows that Parse hands over nothing from a text it refuses. In the row with
    // two Workspace lines the first line is valid by itself, yet its "a" must not reach the
    // caller.
    data.workspace = L"kept";
    EXPECT_EQ(UTxProject::Parse(text, data), UTxProject::Damaged()) << text;
    EXPECT_EQ(data.workspace, L"kept") << text;
  }
  UTxProjectData data;
  // A blank line and Windows line ends are accepted. The carriage return is not part of the value,
  // or the workspace would read back as "a" followed by "\r".
  EXPECT_EQ(UTxProject::Parse(header + "\r\nWorkspace=a\r\n", data), S_OK);
  EXPECT_EQ(data.workspace, L"a");
}

// A save that fails must not touch the existing file, so its bytes are compared before and after.
TEST_F(ProjectFormat, FailedSaveLeavesTheFileAsItWas) {
  std::wstring file = Wide(root / "p.zjf");
  ASSERT_EQ(UTxProject::Save(file, Awkward()), S_OK);
  std::string before = ReadBytes(root / "p.zjf");
  // Makes the next Save fail with the given code, for one call. The later save into a folder that
  // does not exist therefore reports its own error.
  QzControl::FailNext("UTxProject.Save", 1, HRESULT_FROM_WIN32(ERROR_WRITE_FAULT));
  EXPECT_EQ(UTxProject::Save(file, UTxProjectData()), HRESULT_FROM_WIN32(ERROR_WRITE_FAULT));
  EXPECT_EQ(ReadBytes(root / "p.zjf"), before);
  // A folder that does not exist cannot take the temporary file.
  EXPECT_EQ(UTxProject::Save(Wide(root / "missing" / "p.zjf"), UTxProjectData()), HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND));
}

using LocationMgr = ProjectFixture;

// What one CLocationMgr sets has to be visible to another one created later: the project file and
// the folder through the registry, the workspace through the project file.
TEST_F(LocationMgr, ActiveProjectAndFolderPersistInTheRegistry) {
  std::filesystem::path file = root / "a.zjf";
  {
    CLocationMgr mgr;
    // The file does not exist yet, and false as the second argument allows that. With true,
    // DamagedProjectIsRefusedAndKept gets ERROR_FILE_NOT_FOUND for such a path.
    ASSERT_EQ(mgr.SetLocationPathFile(Wide(file), false), S_OK);  // started as an empty project
    ASSERT_EQ(mgr.SetProjectDir(Wide(Folder("projects"))), S_OK);
    ASSERT_EQ(mgr.SetWorkspace(L"ws"), S_OK);
  }
  // The first manager has already been destroyed here, so the answers cannot come from its
  // members.
  CLocationMgr other;
  std::wstring text;
  EXPECT_EQ(other.GetLocationPathFile(text), S_OK);
  EXPECT_EQ(text, Wide(file));
  EXPECT_EQ(other.GetProjectDir(text), S_OK);
  EXPECT_EQ(text, Wide(root / "projects"));
  EXPECT_EQ(other.GetWorkspace(text), S_OK);
  EXPECT_EQ(text, L"ws");
  EXPECT_NE(ReadBytes(file).find("Workspace=ws\n"), std::string::npos);
}

// Goes from no active project, where changes, list reads and ApplyCurrentSettings give the same
// error, to the name rules of the workgroup and library lists.
TEST_F(LocationMgr, ChangesAndTheirRefusals) {
  CLocationMgr mgr;
  std::vector<mapele> list;
  const HRESULT none = UTxProject::NoActiveProject();
  EXPECT_EQ(mgr.SetWorkspace(L"w"), none);
  EXPECT_EQ(mgr.AddToWorkgroups(L"g", L"p", 0), none);
  EXPECT_EQ(mgr.GetWorkgroups(list), none);
  EXPECT_EQ(mgr.ApplyCurrentSettings(), none);

  // An empty project is enough to make the calls work; the lists then fill from nothing.
  ActiveProject({});
  EXPECT_EQ(mgr.AddToWorkgroups(L"Group", L"C:\\g", 3), S_OK);
  // Names are compared without regard to case, so "GROUP" collides with "Group" even though its
  // path and value differ. RemoveWorkgroup below finds the entry as "group" by the same rule.
  EXPECT_EQ(mgr.AddToWorkgroups(L"GROUP", L"C:\\h", 4), HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS));
  EXPECT_EQ(mgr.AddToWorkgroups(L"", L"C:\\h", 4), HRESULT_FROM_WIN32(ERROR_INVALID_NAME));
  EXPECT_EQ(mgr.AddToLibraries(L"Group", L"C:\\lib", 0), S_OK);  // lists are separate
  EXPECT_EQ(mgr.RemoveWorkgroup(L"nobody"), HRESULT_FROM_WIN32(ERROR_NOT_FOUND));
  EXPECT_EQ(mgr.RemoveLibrary(L"nobody"), HRESULT_FROM_WIN32(ERROR_NOT_FOUND));
  // Reads the project file again to show that the two refused additions left no entry and that the
  // accepted one kept its spelling.
  EXPECT_EQ(ActiveData().workgroups, (std::vector<UTxProjectWorkgroup>{{L"Group", L"C:\\g", 3}}));
  EXPECT_EQ(mgr.RemoveWorkgroup(L"group"), S_OK);
  EXPECT_EQ(mgr.GetWorkgroups(list), S_OK);
  EXPECT_TRUE(list.empty());
  EXPECT_EQ(mgr.GetLibraries(list), S_OK);
  EXPECT_EQ(list, (std::vector<mapele>{{L"Group", L"C:\\lib"}}));

  // The project folder must be an absolute path to a folder that exists; each condition has its
  // own error code.
  EXPECT_EQ(mgr.SetProjectDir(L"relative"), HRESULT_FROM_WIN32(ERROR_BAD_PATHNAME));
  EXPECT_EQ(mgr.SetProjectDir(Wide(root / "missing")), HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND));
}

// An attempt to switch to a project that cannot be used must leave both the active project and the
// refused file unchanged.
TEST_F(LocationMgr, DamagedProjectIsRefusedAndKept) {
  std::filesystem::path good = ActiveProject({});
  std::filesystem::path bad = File(root / "bad.zjf", "TalmarisProject 1\nWorkspace=%zz\n");
  CLocationMgr mgr;
  EXPECT_EQ(mgr.SetLocationPathFile(Wide(bad), true), UTxProject::Damaged());
  EXPECT_EQ(mgr.SetLocationPathFile(Wide(root / "none.zjf"), true), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
  // A relative path is refused even with false, the value that lets an absent file be started as a
  // new project.
  EXPECT_EQ(mgr.SetLocationPathFile(L"rel.zjf", false), HRESULT_FROM_WIN32(ERROR_BAD_PATHNAME));
  std::wstring active;
  EXPECT_EQ(mgr.GetLocationPathFile(active), S_OK);
  EXPECT_EQ(active, Wide(good));
  EXPECT_EQ(ReadBytes(bad), "TalmarisProject 1\nWorkspace=%zz\n");

  // Damaged after it became active: re-reading fails, changes fail, and the file stays as it is.
  WriteBytes(good, "garbage");
  EXPECT_EQ(mgr.ApplyCurrentSettings(), UTxProject::Damaged());
  EXPECT_EQ(mgr.AddToLibraries(L"l", L"C:\\l", 0), UTxProject::Damaged());
  EXPECT_EQ(ReadBytes(good), "garbage");
}

// Locations are tried as workspace, then workgroups, then libraries, and the name returned is the
// rest of the path below the one that matched, with forward slashes. No folder or file of the
// table is created, so the answer comes from the path text.
TEST_F(LocationMgr, BackResolveTakesTheFirstLocationThatHoldsThePath) {
  UTxProjectData data;
  data.workspace = Wide(root / "ws");
  // "shared" lies inside the workspace, so two locations hold its files and the order decides.
  // "rel" has a relative path, which is taken from the folder of main.zjf and becomes root/groups.
  data.workgroups = {{L"shared", Wide(root / "ws" / "shared"), 0}, {L"rel", L"groups", 0}};
  data.libraries = {{L"std", Wide(root / "lib"), 0, L""}};
  ActiveProject(data);
  // Paths are normalised before they are compared: lib/x/../e.ipt counts as lib/e.ipt, and
  // ws/../lib2/f.ipt leaves the workspace. The latter is not in "lib" either, because whole folder
  // names must match, not leading characters. The workspace folder itself has no remaining name
  // and is not found.
  struct Case {
    std::filesystem::path path;
    HRESULT hr;
    std::wstring name;
    int type;
  } cases[] = {
      {root / "ws" / "a" / "b.ipt", S_OK, L"a/b.ipt", UTxProject::kWorkspaceLocation},
      {root / "ws" / "shared" / "c.ipt", S_OK, L"shared/c.ipt", UTxProject::kWorkspaceLocation},  // workspace first
      {root / "groups" / "d.ipt", S_OK, L"d.ipt", UTxProject::kWorkgroupLocation},  // relative to the project file
      {root / "lib" / "x" / ".." / "e.ipt", S_OK, L"e.ipt", UTxProject::kLibraryLocation},
      {root / "ws" / ".." / "lib2" / "f.ipt", HRESULT_FROM_WIN32(ERROR_NOT_FOUND), L"", -1},
      {root / "ws", HRESULT_FROM_WIN32(ERROR_NOT_FOUND), L"", -1},
      {"relative.ipt", HRESULT_FROM_WIN32(ERROR_BAD_PATHNAME), L"", -1},
  };
  CLocationMgr mgr;
  for (const Case& c : cases) {
    // Starts as "stale" so that the failing rows prove the name is emptied.
    std::wstring name = L"stale";
    int type = -1;
    EXPECT_EQ(mgr.BackResolve(UTxPathLocation(Wide(c.path)), UTxPathLocation::EmptyPathLoc(), name, type), c.hr)
        << c.path;
    EXPECT_EQ(name, c.name) << c.path;
    EXPECT_EQ(type, c.type) << c.path;
  }
}

TEST_F(LocationMgr, LibrariesResolverUnregistersItself) {
  UTxProjectData data;
  data.libraries = {{L"one", Wide(Folder("one")), 0, L""}, {L"two", Wide(Folder("two")), 0, L""}};
  ActiveProject(data);
  File(root / "two" / "part.ipt");
  {
    // With true, a library counts when the file exists in it. "one" comes first but has no
    // part.ipt, so the search goes on to "two".
    CLibrariesResolver existing(true);
    EXPECT_EQ(UTxExternalFileResolver::Register(&existing), S_OK);
    EXPECT_EQ(UTxExternalFileResolver::Registered(), &existing);
    std::wstring path;
    int type = 0;
    EXPECT_TRUE(existing.ResolveFile(L"part.ipt", path, type));
    EXPECT_EQ(path, Wide(root / "two" / "part.ipt"));
    EXPECT_EQ(type, UTxProject::kLibraryLocation);
    // From library "one" this path leads to the existing two/part.ipt, but a name that climbs out
    // of its library is refused.
    EXPECT_FALSE(existing.ResolveFile(L"../two/part.ipt", path, type));
    // With false the first library answers without a look at the disk: one/part.ipt does not
    // exist. Being declared last, this resolver is also destroyed first, while "existing" is still
    // registered.
    CLibrariesResolver any(false);
    EXPECT_TRUE(any.ResolveFile(L"part.ipt", path, type));
    EXPECT_EQ(path, Wide(root / "one" / "part.ipt"));
  }  // "any" was never registered: its end leaves the registration alone, "existing" clears it
  EXPECT_EQ(UTxExternalFileResolver::Registered(), nullptr);
  EXPECT_EQ(QzControl::LogEntries("UTxExternalFileResolver"), (std::vector<std::string>{"Register", "Unregister"}));
}

// The split is at the last separator, of either kind. A bare file name succeeds with an empty
// folder; an empty path, a trailing separator or a final ".." fails.
TEST(ProjectServices, SplitPath) {
  struct Case {
    const wchar_t* path;
    bool ok;
    const wchar_t* folder;
    const wchar_t* file;
  } cases[] = {
      {L"a\\b\\c.ipt", true, L"a\\b", L"c.ipt"}, {L"c.ipt", true, L"", L"c.ipt"}, {L"a/c.ipt", true, L"a", L"c.ipt"},
      {L"", false, L"", L""},         {L"a\\", false, L"", L""},      {L"a\\..", false, L"", L""},
  };
  for (const Case& c : cases) {
    // Both outputs start filled so that the failing rows show them being cleared.
    std::wstring folder = L"x";
    std::wstring file = L"y";
    EXPECT_EQ(UTx::SplitPath(c.path, folder, file), c.ok) << c.path;
    EXPECT_EQ(folder, c.folder) << c.path;
    EXPECT_EQ(file, c.file) << c.path;
  }
}

TEST(FrameworkStandIns, DocumentIteratorsPreferencesAndStyles) {
  {
    FWxDocTemplateIterator templates;
    FWxDocIterator documents(templates);
    EXPECT_EQ(documents.Next(), nullptr);
  }
  // Constructing a document is enough for the iterator to find it, and documents come back in
  // order of construction.
  FWxSceneDoc a;
  FWxSceneDoc b;
  FWxDocTemplateIterator templates;
  FWxDocIterator documents(templates);
  EXPECT_EQ(documents.Next(), &a);
  EXPECT_EQ(documents.Next(), &b);
  EXPECT_EQ(documents.Next(), nullptr);

  EXPECT_NE(SVxUtil::GetPreferences(), nullptr);
  // One call returns null and the next one works again, so the injected failure does not stick.
  QzControl::FailNext("SVxUtil::GetPreferences", 1, 0);
  EXPECT_EQ(SVxUtil::GetPreferences(), nullptr);
  EXPECT_NE(SVxUtil::GetPreferences(), nullptr);

  // The result is ignored because the styles may or may not be loaded already. From here they are,
  // so the test can count loads relative to this point.
  FBxGlobalStylesManager::EnsureLoaded();
  const int loads = FBxGlobalStylesManager::LoadCount();
  // EnsureLoaded returns true when it did the loading itself and false when there was nothing to
  // do; after Unload it loads again and the count rises by one.
  EXPECT_FALSE(FBxGlobalStylesManager::EnsureLoaded());
  FBxGlobalStylesManager::Unload();
  EXPECT_FALSE(FBxGlobalStylesManager::IsLoaded());
  EXPECT_TRUE(FBxGlobalStylesManager::EnsureLoaded());
  EXPECT_EQ(FBxGlobalStylesManager::LoadCount(), loads + 1);
}

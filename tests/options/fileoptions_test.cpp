// FileOptions through the test Application: the getter and the faces of the four file option
// classes, the string setters as one table, the confirmed pair as one table, the template folder
// that the "APPLICATION" lookup reads, and a second process reading what the first saved.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <fwxpreferences.h>
#include <pandelipvtfactory.h>
#include <qznamevaluemap.h>
#include <qztext.h>
#include <svxapp.h>
#include <svxutil.h>
#include <ufrx.h>

#include "options_fixture.h"
#include "qzfilenamingoptions.h"
#include "qzfileopenoptions.h"
#include "qzfileoptions.h"
#include "qztest_clientcontext.h"

#if !defined(_WIN32)
#include <sys/wait.h>
#endif

namespace {

using namespace QzOptionsTest;
using ATL::CComBSTR;

// Goes through UTF-8 so that the wide text is the one to compare with what the setters store. On
// systems where paths are bytes there is no wide form to take directly.
std::wstring Wide(const std::filesystem::path& p) { return QzText::FromUtf8(p.string()); }

// The runs of "ProcessNoTxnRequest" (refused ones too).
int Submitted() { return Entries("framework", "ProcessNoTxnRequest "); }

// Gives each test a real folder tree, since the folder and Python setters look at the file system.
// The options object is held late-bound in file_, and most puts go through it by name.
class FileOptionsTest : public OptionsSession {
 protected:
  void SetUp() override {
    OptionsSession::SetUp();
    // The process id keeps test runs that go on at the same time out of each other's folders.
    root_ = std::filesystem::temp_directory_path() / ("qz_fileoptions_" + std::to_string(getpid()));
    std::filesystem::create_directories(root_ / "folder");
    std::filesystem::create_directories(root_ / "templates");
    // A regular file serves two ends: it is an acceptable PythonExecutable, and it is an existing
    // path that the folder setters must still refuse.
    std::ofstream(root_ / "python") << "#!";
    // The template lookup test expects to find this file by its name, so it stays the only one in
    // the folder.
    std::ofstream(root_ / "templates" / "Standard.zpf") << "{}";
    file_ = Object(app_, L"FileOptions");
    ASSERT_TRUE(file_);
  }
  // The object goes before the session, and the folders go last, when nothing of the session can
  // still use them.
  void TearDown() override {
    file_.Release();
    OptionsSession::TearDown();
    std::filesystem::remove_all(root_);
  }
  // "{folder}", "{python}" and "{templates}" stand for the fixture's paths.
  std::wstring Expand(const std::wstring& text) const {
    // Only a text that is a tag as a whole is replaced. "templateFolder={templates}" would come
    // back unchanged, so the table test cuts off the part before the brace itself.
    for (const wchar_t* name : {L"folder", L"python", L"templates"}) {
      const std::wstring tag = L"{" + std::wstring(name) + L"}";
      if (text == tag) return Wide(root_ / name);
    }
    // The same folder with each "/" turned into "\". The rows expect the setter to accept it and
    // to store it as it was given, not in the system's own form.
    if (text == L"{backslashes}") {
      std::wstring path = Wide(root_ / "folder");
      for (wchar_t& c : path)
        if (c == L'/') c = L'\\';
      return path;
    }
    return text;
  }

  std::filesystem::path root_;
  // Also keeps the parent alive for tests that use its children through plain pointers.
  CComPtr<IDispatch> file_;
};

// Getter and faces.

TEST_F(FileOptionsTest, TheGetterGivesOneObjectEarlyAndLateBound) {
  // An early-bound pointer and the late-bound file_ may differ as pointers and still be one
  // object. By COM's identity rule only their IUnknown pointers can be compared, hence the two
  // queries.
  FileOptions* early = nullptr;
  EXPECT_EQ(E_INVALIDARG, server_->get_FileOptions(nullptr));
  ASSERT_EQ(S_OK, server_->get_FileOptions(&early));
  CComPtr<IUnknown> a, b;
  early->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&a));
  file_->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&b));
  EXPECT_EQ(a, b);
  // A plain pointer from a getter carries a reference of its own, which the caller must give back.
  // The CComPtr members do this by themselves.
  early->Release();
  CComPtr<IDispatch> again = Object(app_, L"FileOptions");
  // The Application answers with the object it gave before, so a client that compares pointers
  // sees no change between two requests.
  EXPECT_EQ(file_, again);
  EXPECT_EQ(0x03010900L, Read(file_, L"Type").lVal);
  EXPECT_EQ(VT_DISPATCH, Read(file_, L"Application").vt);

  // The children: one each, the same on every request, and the frame generator under the naming.
  CComPtr<IDispatch> open = Object(file_, L"FileOpenOptions");
  CComPtr<IDispatch> naming = Object(file_, L"FileNamingDefaultsOptions");
  ASSERT_TRUE(open && naming);
  EXPECT_EQ(open, Object(file_, L"FileOpenOptions"));
  EXPECT_EQ(naming, Object(file_, L"FileNamingDefaultsOptions"));
  CComPtr<IDispatch> frame = Object(naming, L"FrameGeneratorFileNamingOptions");
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame, Object(naming, L"FrameGeneratorFileNamingOptions"));
  EXPECT_EQ(0x03022100L, Read(naming, L"Type").lVal);
  EXPECT_EQ(0x03022200L, Read(frame, L"Type").lVal);
  DISPID id = 0;
  LPOLESTR type[] = {const_cast<LPOLESTR>(L"Type")};
  // FileOpenOptions has no Type, unlike its parent and the two naming classes, so the name is
  // already unknown when it is looked up.
  EXPECT_EQ(DISP_E_UNKNOWNNAME, open->GetIDsOfNames(IID_NULL, type, 1, LOCALE_USER_DEFAULT, &id));

  // Early-bound child getters: null out, and the out value cleared first.
  FileOptions* options = nullptr;
  ASSERT_EQ(S_OK, file_->QueryInterface(IID_FileOptions, reinterpret_cast<void**>(&options)));
  EXPECT_EQ(E_INVALIDARG, options->get_FileOpenOptions(nullptr));
  EXPECT_EQ(E_INVALIDARG, options->get_FileNamingDefaultsOptions(nullptr));
  options->Release();

  // No owner: every reference works on after the Application is gone.
  ReleaseApplication();
  // Changed directly in the store after the Application is gone. The getter sees it, so the object
  // reads the store on each call and keeps no copy.
  File().partOpenFlag2 = true;
  EXPECT_EQ(VARIANT_TRUE, Read(open, L"PartOpenFlag2").boolVal);
  // The put must reach the file name preferences, a different set from the one behind
  // PartOpenFlag2. This shows that a grandchild still writes without the Application.
  EXPECT_EQ(S_OK, Write(frame, L"FrameNamingFlag1", CComVariant(true)));
  EXPECT_TRUE(UTxFileNamePreferences::GetFileNamePreferences()->frameNamingFlag1);
  // The parent's cache of its children does not hang on the Application either.
  EXPECT_EQ(open, Object(file_, L"FileOpenOptions"));
}

// Asks each of the four objects for the interfaces it must have and for two that it must not have.
// A wrong entry in a class's interface map shows up here under the row's name.
TEST_F(FileOptionsTest, EachClassAnswersItsInterfaceAndIDispatchOnly) {
  CComPtr<IDispatch> naming = Object(file_, L"FileNamingDefaultsOptions");
  // Plain pointers: the parents' caches keep the children.
  struct Row {
    const char* name;
    IDispatch* object;
    const IID* own;
  } rows[] = {{"FileOptions", file_, &IID_FileOptions},
              {"FileOpenOptions", Object(file_, L"FileOpenOptions"), &IID_FileOpenOptions},
              {"FileNamingDefaultsOptions", naming, &IID_FileNamingDefaultsOptions},
              {"FrameGeneratorFileNamingOptions", Object(naming, L"FrameGeneratorFileNamingOptions"),
               &IID_FrameGeneratorFileNamingOptions}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ASSERT_TRUE(row.object);
    for (const IID* iid : {row.own, &IID_IDispatch, &IID_IUnknown}) {
      CComPtr<IUnknown> face;
      EXPECT_EQ(S_OK, row.object->QueryInterface(*iid, reinterpret_cast<void**>(&face)));
      EXPECT_TRUE(face);
    }
    for (const IID* iid : {&IID__IQzObjectSupport, &IID_SaveOptions}) {
      // A value that is neither null nor a real object. A failing QueryInterface must set the
      // pointer to null, and starting from null would hide one that leaves it alone.
      void* face = reinterpret_cast<void*>(0x10);
      EXPECT_EQ(E_NOINTERFACE, row.object->QueryInterface(*iid, &face));
      EXPECT_EQ(nullptr, face);
    }
  }
}

// Follows the count of one child: 2 after the first get (the cache and the client), 3 after the
// second, 2 after second->Release(), and 1 after the last one. That 1 is the parent's.
TEST_F(FileOptionsTest, AChildOutlivesItsClientsWhileItsParentLives) {
  FileOptions* options = nullptr;
  ASSERT_EQ(S_OK, file_->QueryInterface(IID_FileOptions, reinterpret_cast<void**>(&options)));
  // Nonzero at the start, so that a getter that succeeds without setting the pointer cannot pass
  // as one that returned an object.
  FileOpenOptions* open = reinterpret_cast<FileOpenOptions*>(0x10);
  ASSERT_EQ(S_OK, options->get_FileOpenOptions(&open));
  ASSERT_NE(nullptr, open);
  FileOpenOptions* second = nullptr;
  ASSERT_EQ(S_OK, options->get_FileOpenOptions(&second));
  EXPECT_EQ(open, second);
  second->Release();
  // The cache's own reference keeps it after the client lets go.
  EXPECT_EQ(1u, open->Release());
  options->Release();
}

// Strings.

enum class Fault { None, Refused, NoFramework, NoMemory, NoStore };

// One put of a text with the state before and after it. The paths are written as tags because the
// table is built outside the fixture and does not know its folder.
struct StringRow {
  const wchar_t* property;
  const wchar_t* stored;  // put in place before the put (nullptr: the default)
  const wchar_t* value;   // nullptr: a null BSTR
  Fault fault;
  HRESULT result;
  // True when a request reached the framework, even if it was refused there. With Refused the row
  // therefore has sent true, no fields and saved false.
  bool sent;
  const char* fields;     // the run that wrote ("" for none), with the fixture's paths as tags
  bool saved;
  // Null means that the getter itself must fail with E_FAIL. An empty text means that it succeeds
  // and answers an empty string.
  const wchar_t* after;   // read back through the getter
};

// The store's field behind each string property, to put a stored value in place.
std::wstring* StoredText(const std::wstring& p) {
  // The texts live in several places: three parts of this store, and the folder preferences for
  // the rest. A new string property needs its line here, or its rows stop at the null check in the
  // table test.
  FWxPreferences& s = FWxPreferences::Store();
  UTxFolderPreferences& f = *UTxFolderPreferences::GetFolderPreferences();
  if (p == L"ProjectDir") return &s.file.projectDir;
  if (p == L"TeamWebPage") return &s.file.teamWebPage;
  if (p == L"ScratchDir") return &s.txn.scratchDir;
  if (p == L"DefaultVBAProject") return &s.vba.defaultVBAProject;
  if (p == L"TemplatesDir") return &f.templateFolder;
  if (p == L"DesignDataDir") return &f.designDataFolder;
  if (p == L"ContentCenterDir") return &f.contentCenterFolder;
  if (p == L"SymbolLibDir") return &f.symbolLibraryFolder;
  if (p == L"TextureDir") return &f.appTextureFolder;
  if (p == L"PresetsDir") return &f.presetsFolder;
  if (p == L"EnvironmentDir") return &f.iblEnvironmentFolder;
  if (p == L"PythonExecutable") return &f.pythonExecutable;
  return nullptr;
}

constexpr auto FN = Fault::None;

// The rows with "kept" show that a failed put leaves the old text alone. The ones without it
// expect the default, which for EnvironmentDir and PythonExecutable is empty. DefaultVBAProject
// takes an empty text while TemplatesDir refuses it, because only the checked folders must exist.
std::vector<StringRow> StringRows() {
  return {
      {L"ProjectDir", nullptr, L"C:\\Work", FN, S_OK, true, "projectDir=C:\\Work", true, L"C:\\Work"},
      // No shortcut for an unchanged text: sent and saved.
      {L"ProjectDir", L"C:\\Work", L"C:\\Work", FN, S_OK, true, "projectDir=C:\\Work", true, L"C:\\Work"},
      {L"ProjectDir", L"kept", nullptr, FN, E_INVALIDARG, false, "", false, L"kept"},
      {L"TeamWebPage", nullptr, L"https://example.invalid/team", FN, S_OK, true,
       "teamWebPage=https://example.invalid/team", true, L"https://example.invalid/team"},
      // The four unchecked texts take anything, a relative folder too.
      {L"ScratchDir", nullptr, L"scratch", FN, S_OK, true, "scratchDir=scratch", true, L"scratch"},
      {L"DefaultVBAProject", L"old.ivb", L"", FN, S_OK, true, "defaultVBAProject=", true, L""},
      // The checked folders: an existing absolute folder, with "/" or "\".
      {L"TemplatesDir", nullptr, L"{templates}", FN, S_OK, true, "templateFolder={templates}", true, L"{templates}"},
      {L"TemplatesDir", nullptr, L"{backslashes}", FN, S_OK, true, "templateFolder={backslashes}", true,
       L"{backslashes}"},
      {L"TemplatesDir", L"kept", L"templates", FN, E_INVALIDARG, false, "", false, L"kept"},
      {L"TemplatesDir", L"kept", L"/no/such/folder", FN, E_INVALIDARG, false, "", false, L"kept"},
      {L"TemplatesDir", L"kept", L"{python}", FN, E_INVALIDARG, false, "", false, L"kept"},
      {L"TemplatesDir", L"kept", L"", FN, E_INVALIDARG, false, "", false, L"kept"},
      {L"TemplatesDir", L"kept", nullptr, FN, E_INVALIDARG, false, "", false, L"kept"},
      {L"DesignDataDir", nullptr, L"{folder}", FN, S_OK, true, "designDataFolder={folder}", true, L"{folder}"},
      {L"ContentCenterDir", nullptr, L"{folder}", FN, S_OK, true, "contentCenterFolder={folder}", true, L"{folder}"},
      {L"SymbolLibDir", nullptr, L"{folder}", FN, S_OK, true, "symbolLibraryFolder={folder}", true, L"{folder}"},
      {L"TextureDir", nullptr, L"{folder}", FN, S_OK, true, "appTextureFolder={folder}", true, L"{folder}"},
      {L"PresetsDir", nullptr, L"{folder}", FN, S_OK, true, "presetsFolder={folder}", true, L"{folder}"},
      {L"EnvironmentDir", nullptr, L"{folder}", FN, S_OK, true, "iblEnvironmentFolder={folder}", true, L"{folder}"},
      {L"EnvironmentDir", nullptr, L"{python}", FN, E_INVALIDARG, false, "", false, L""},
      // The Python executable: an existing regular file.
      {L"PythonExecutable", nullptr, L"{python}", FN, S_OK, true, "pythonExecutable={python}", true, L"{python}"},
      {L"PythonExecutable", nullptr, L"{folder}", FN, E_INVALIDARG, false, "", false, L""},
      {L"PythonExecutable", nullptr, L"python", FN, E_INVALIDARG, false, "", false, L""},
      // What the framework does about a request.
      {L"ProjectDir", L"kept", L"new", Fault::Refused, E_FAIL, true, "", false, L"kept"},
      {L"TemplatesDir", L"kept", L"{templates}", Fault::Refused, E_FAIL, true, "", false, L"kept"},
      {L"ProjectDir", L"kept", L"new", Fault::NoFramework, E_FAIL, false, "", false, L"kept"},
      {L"PresetsDir", L"kept", L"{folder}", Fault::NoFramework, E_FAIL, false, "", false, L"kept"},
      {L"ProjectDir", L"kept", L"new", Fault::NoMemory, E_OUTOFMEMORY, false, "", false, L"kept"},
      {L"TemplatesDir", L"kept", L"{templates}", Fault::NoMemory, E_OUTOFMEMORY, false, "", false, L"kept"},
      // The store absent: the getter E_FAIL; the folders' setter reads nothing of it, and the framework
      // refuses the request.
      {L"ProjectDir", nullptr, L"new", Fault::NoStore, E_FAIL, true, "", false, nullptr},
      {L"TemplatesDir", L"kept", L"{templates}", Fault::NoStore, E_FAIL, true, "", false, L"kept"},
  };
}

TEST_F(FileOptionsTest, StringSettersAsOneTable) {
  // Many rows share a property, so the number is what tells a failing row from its neighbours.
  int index = 0;
  for (const StringRow& row : StringRows()) {
    SCOPED_TRACE("row " + std::to_string(index++) + " " + Narrow(row.property));
    // A NoFramework row ends the server and does not start it again; the next row does so here.
    if (!SVxApp::Get()) ASSERT_NE(nullptr, SVxApp::InitializeAsServer());
    FWxPreferences::Store().Reset();
    std::wstring* stored = StoredText(row.property);
    ASSERT_NE(nullptr, stored);
    // Written straight into the field, so the old text need not pass the setter's checks. "kept"
    // is not an absolute folder and could never be put.
    if (row.stored) *stored = row.stored;
    switch (row.fault) {
      case Fault::Refused:
        QzControl::FailNext("SVxApp::ProcessNoTxnRequest", 1, static_cast<int32_t>(E_FAIL));
        break;
      case Fault::NoFramework:
        SVxApp::TerminateServer();
        // With no framework application the put fails before any request is counted. The store
        // does not go with it, so the getter can still show "kept" afterwards.
        break;
      case Fault::NoMemory:
        QzControl::FailNext("FWxFileOptionsRequest.Create", 1, 0);
        break;
      case Fault::NoStore:
        // Stays in force until the end of the row and so covers the read back too. ProjectDir's
        // getter then fails, while the getter of TemplatesDir still answers "kept" because its
        // text comes from the folder preferences.
        QzControl::FailNext("SVxUtil::GetPreferences", 1000, 0);
        break;
      case Fault::None:
        break;
    }
    QzControl::ClearAllLogs();
    const unsigned saves = FWxPreferences::SaveCount();
    // A null BSTR and an empty one are different inputs: ProjectDir refuses null, and
    // DefaultVBAProject accepts the empty text. The row's nullptr must therefore not turn into
    // L"".
    const CComVariant value = row.value ? CComVariant(Expand(row.value).c_str()) : CComVariant(static_cast<BSTR>(nullptr));
    EXPECT_EQ(row.result, Write(file_, row.property, value));

    EXPECT_EQ(row.sent ? 1 : 0, Submitted());
    const std::vector<std::string> runs = RequestFields();
    if (*row.fields) {
      ASSERT_EQ(1u, runs.size());
      std::string fields = row.fields;
      // "templateFolder={templates}" is split at the brace: "templateFolder=" stays and
      // "{templates}" becomes the real path, in UTF-8 like the log. Fields without a brace are
      // compared as they stand.
      const size_t brace = fields.find('{');
      if (brace != std::string::npos)
        fields = fields.substr(0, brace) + QzText::ToUtf8(Expand(QzText::FromUtf8(fields.substr(brace))));
      EXPECT_EQ("FWxFileOptionsRequest " + fields, runs[0]);
    } else {
      EXPECT_TRUE(runs.empty());
    }
    EXPECT_EQ(row.saved ? saves + 1 : saves, FWxPreferences::SaveCount());
    // Read checks the result code, so for a row without an after text this line is the whole
    // check.
    const CComVariant after = Read(file_, row.property, row.after ? S_OK : E_FAIL);
    if (row.after) {
      ASSERT_EQ(VT_BSTR, after.vt);
      // A null BSTR stands for an empty string in COM, so a getter may answer either for an empty
      // text.
      EXPECT_EQ(Expand(row.after), std::wstring(after.bstrVal ? after.bstrVal : L""));
    }
    // Only here, after the read back, since the store fault has to last that long. It must still
    // come before the next row, whose server start and put have to run without faults.
    QzControl::ResetFaults();
  }
}

// Texts that name an existing folder or file only by accident: "C:x" names a place below that
// drive's current folder (here such a folder and file exist below the current directory), and a
// text with a NUL names, to the file system, only what stands before the NUL.
TEST_F(FileOptionsTest, FolderTextsThatAreNotAbsoluteNamesAreRefused) {
  // The current directory belongs to the whole process, so it is kept to be put back at the end.
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::create_directories(root_ / "C:rel");
  std::ofstream(root_ / "C:py") << "#!";
  // From here "C:rel" and "C:py" do exist as relative names on a system where the colon is an
  // ordinary character. A setter that only asked whether the path exists would accept them, so the
  // refusal must come from the form of the text.
  std::filesystem::current_path(root_);
  const std::wstring nul(1, L'\0');
  struct Row {
    const wchar_t* property;
    std::wstring value;
  } rows[] = {{L"TemplatesDir", L"C:rel"},
              {L"PresetsDir", L"C:rel"},
              {L"PythonExecutable", L"C:py"},
              {L"DesignDataDir", Expand(L"{folder}") + nul + L"x"},
              {L"PythonExecutable", Expand(L"{python}") + nul}};
  for (const Row& row : rows) {
    SCOPED_TRACE(Narrow(row.property));
    QzControl::ClearAllLogs();
    CComVariant value;
    value.vt = VT_BSTR;
    // The length is given because the other ways to build the variant stop at the first NUL. The
    // setter would then get just the good path before it and accept it. The variant owns the
    // string and frees it.
    value.bstrVal = SysAllocStringLen(row.value.data(), static_cast<UINT>(row.value.size()));
    EXPECT_EQ(E_INVALIDARG, Write(file_, row.property, value));
    // The text is refused before a request is made, so the framework never sees it.
    EXPECT_EQ(0, Submitted());
  }
  // Must happen before TearDown removes root_, which would otherwise be the current directory of
  // the process.
  std::filesystem::current_path(before);
}

TEST_F(FileOptionsTest, StringGettersClearTheOutValueFirst) {
  FileOptions* options = nullptr;
  ASSERT_EQ(S_OK, file_->QueryInterface(IID_FileOptions, reinterpret_cast<void**>(&options)));
  // A value that is not null, so that the check below can tell a cleared pointer from one that was
  // left alone. A caller that frees the string after a failure depends on the clearing.
  BSTR text = reinterpret_cast<BSTR>(0x10);
  EXPECT_EQ(E_INVALIDARG, options->get_ProjectDir(nullptr));
  QzControl::FailNext("SVxUtil::GetPreferences", 1, 0);
  EXPECT_EQ(E_FAIL, options->get_ProjectDir(&text));
  EXPECT_EQ(nullptr, text);
  text = reinterpret_cast<BSTR>(0x10);
  // InactiveText has nothing behind it: the getter succeeds with a null string, and a put is
  // accepted and dropped. Only a null argument is still an error.
  EXPECT_EQ(S_OK, options->get_InactiveText(&text));
  EXPECT_EQ(nullptr, text);
  EXPECT_EQ(E_INVALIDARG, options->put_InactiveText(nullptr));
  EXPECT_EQ(S_OK, options->put_InactiveText(CComBSTR(L"dropped")));
  // These flags behave in the same way: putting true succeeds, and the getter goes on answering
  // false.
  for (const wchar_t* flag : {L"InactiveFlag1", L"InactiveFlag2"}) {
    SCOPED_TRACE(Narrow(flag));
    EXPECT_EQ(S_OK, Write(file_, flag, CComVariant(true)));
    EXPECT_EQ(VARIANT_FALSE, Read(file_, flag).boolVal);
  }
  EXPECT_EQ(0, Submitted());
  options->Release();
}

// Confirmed settings.

enum class Context { Absent, Accepts, Refuses };
// FirstRefused arms a single failure. The first run of the request fails and the second one, which
// puts the old value back, goes through.
enum class Runs { Succeed, FirstRefused };

// One put of a setting that the client may turn down. The row gives the client's answer, the fate
// of the first run, and the trace both leave in the framework, the context and the store.
struct ConfirmedRow {
  const char* name;
  const wchar_t* property;
  uint32_t stored;      // clientConfirmedFlag (0 or 1) or clientConfirmedChoice
  CComVariant value;
  Runs runs;
  Context context;
  bool framework;
  HRESULT result;
  // Counts the runs that failed as well, so it can be larger than the number of fields entries.
  // With a failed first run it is 2, and only the run that put the value back wrote.
  int submitted;
  std::vector<std::string> fields;  // the runs that wrote
  std::vector<std::string> asked;   // what the context was asked
  bool saved;
  // The stored number, read from the field and not through the getter. It can thus be checked for
  // a stored 9 too, which the getter has no value for.
  uint32_t after;
};

// The setter first runs the request with the new value, then asks the client, and saves only if it
// agrees. With 2 stored and 0x2606 put, it writes 3, asks about 3, is refused, writes 2 again and
// returns E_FAIL without a save. If the first run fails, the old value is put back and the client
// is not asked.
std::vector<ConfirmedRow> ConfirmedRows() {
  const auto A = Context::Accepts;
  const auto R = Context::Refuses;
  const auto S = Runs::Succeed;
  // A choice leaves the flag unset in the question, and a flag leaves the choice unset, so the
  // client can tell which of the two is about to change.
  const std::string choiceAsked = "AcceptFileOptionsChange flag=unset choice=";
  return {
      // The flag reads true while stored false, and travels negated.
      {"flag put off, accepted", L"ClientConfirmedFlag", 0, CComVariant(false), S, A, true, S_OK, 1,
       {"clientConfirmedFlag=1"}, {"AcceptFileOptionsChange flag=1 choice=unset"}, true, 1},
      {"flag put on, accepted", L"ClientConfirmedFlag", 1, CComVariant(true), S, A, true, S_OK, 1,
       {"clientConfirmedFlag=0"}, {"AcceptFileOptionsChange flag=0 choice=unset"}, true, 0},
      {"flag refused: the same request again with the old value", L"ClientConfirmedFlag", 0, CComVariant(false), S, R,
       true, E_FAIL, 2, {"clientConfirmedFlag=1", "clientConfirmedFlag=0"},
       {"AcceptFileOptionsChange flag=1 choice=unset"}, false, 0},
      {"flag, failed run: put back, nobody asked", L"ClientConfirmedFlag", 0, CComVariant(false), Runs::FirstRefused,
       A, true, E_FAIL, 2, {"clientConfirmedFlag=0"}, {}, false, 0},
      {"flag without a client context: accepted", L"ClientConfirmedFlag", 0, CComVariant(false), S, Context::Absent,
       true, S_OK, 1, {"clientConfirmedFlag=1"}, {}, true, 1},
      {"flag unchanged", L"ClientConfirmedFlag", 0, CComVariant(true), S, A, true, S_OK, 0, {}, {}, false, 0},
      {"flag, no framework application", L"ClientConfirmedFlag", 0, CComVariant(false), S, A, false, E_FAIL, 0, {}, {},
       false, 0},
      // The choice.
      {"0x2609 stores 4", L"ClientConfirmedChoice", 0, CComVariant(LONG(0x2609)), S, A, true, S_OK, 1,
       {"clientConfirmedChoice=4"}, {choiceAsked + "4"}, true, 4},
      {"0x2607 stores 5", L"ClientConfirmedChoice", 0, CComVariant(LONG(0x2607)), S, A, true, S_OK, 1,
       {"clientConfirmedChoice=5"}, {choiceAsked + "5"}, true, 5},
      {"0x2608 stores 6", L"ClientConfirmedChoice", 0, CComVariant(LONG(0x2608)), S, A, true, S_OK, 1,
       {"clientConfirmedChoice=6"}, {choiceAsked + "6"}, true, 6},
      {"0x2606 stores 3", L"ClientConfirmedChoice", 6, CComVariant(LONG(0x2606)), S, A, true, S_OK, 1,
       {"clientConfirmedChoice=3"}, {choiceAsked + "3"}, true, 3},
      {"0x2602 refused", L"ClientConfirmedChoice", 0, CComVariant(LONG(0x2602)), S, A, true, E_INVALIDARG, 0, {}, {}, false,
       0},
      {"0x260A refused", L"ClientConfirmedChoice", 0, CComVariant(LONG(0x260A)), S, A, true, E_INVALIDARG, 0, {}, {}, false,
       0},
      {"choice unchanged", L"ClientConfirmedChoice", 2, CComVariant(LONG(0x2605)), S, A, true, S_OK, 0, {}, {}, false, 2},
      {"choice refused: the old stored value again", L"ClientConfirmedChoice", 2, CComVariant(LONG(0x2606)), S, R, true,
       E_FAIL, 2, {"clientConfirmedChoice=3", "clientConfirmedChoice=2"}, {choiceAsked + "3"}, false, 2},
      {"choice, failed run", L"ClientConfirmedChoice", 1, CComVariant(LONG(0x2603)), Runs::FirstRefused, A, true, E_FAIL, 2,
       {"clientConfirmedChoice=1"}, {}, false, 1},
      {"a stored choice outside 0..6 blocks the setter", L"ClientConfirmedChoice", 9, CComVariant(LONG(0x2603)), S, A, true,
       E_FAIL, 0, {}, {}, false, 9},
  };
}

// Both properties go through one loop. They differ only in the field that is filled before the put
// and checked after it.
TEST_F(FileOptionsTest, ConfirmedSettersAsOneTable) {
  for (const ConfirmedRow& row : ConfirmedRows()) {
    SCOPED_TRACE(row.name);
    // The row without a framework application ended the server, and the rows after it need one.
    if (!SVxApp::Get()) ASSERT_NE(nullptr, SVxApp::InitializeAsServer());
    FWxPreferences::Store().Reset();
    const bool flag = std::wstring(row.property) == L"ClientConfirmedFlag";
    if (flag)
      File().clientConfirmedFlag = row.stored != 0;
    else
      File().clientConfirmedChoice = row.stored;
    // Nothing hands the context to the options object: its existence is enough for it to be asked.
    // It lives for one row, so a row with Absent does not meet the context of the row before.
    std::unique_ptr<QzTest::RecordingClientContext> context;
    if (row.context != Context::Absent) {
      context = std::make_unique<QzTest::RecordingClientContext>();
      context->accept = row.context == Context::Accepts;
    }
    // Ended only after the fields are filled, so that the row differs from the others in this one
    // point.
    if (!row.framework) SVxApp::TerminateServer();
    if (row.runs == Runs::FirstRefused)
      QzControl::FailNext("SVxApp::ProcessNoTxnRequest", 1, static_cast<int32_t>(E_FAIL));
    QzControl::ClearAllLogs();
    const unsigned saves = FWxPreferences::SaveCount();

    EXPECT_EQ(row.result, Write(file_, row.property, row.value));
    // Some puts return before they reach the framework, and a fault left over would then hit the
    // next row.
    QzControl::ResetFaults();

    EXPECT_EQ(row.submitted, Submitted());
    std::vector<std::string> expected;
    for (const std::string& f : row.fields) expected.push_back("FWxFileOptionsRequest " + f);
    EXPECT_EQ(expected, RequestFields());
    // Without a context there is nobody to record a question, so the list the row expects must be
    // empty.
    EXPECT_EQ(row.asked, context ? context->calls : std::vector<std::string>{});
    EXPECT_EQ(row.saved ? saves + 1 : saves, FWxPreferences::SaveCount());
    EXPECT_EQ(row.after, flag ? static_cast<uint32_t>(File().clientConfirmedFlag) : File().clientConfirmedChoice);
  }
}

TEST_F(FileOptionsTest, ConfirmedGettersMapTheStoredValues) {
  // The index is the stored value. The order is not that of the numbers: 4, 5 and 6 stand for
  // 0x2609, 0x2607 and 0x2608, so the value cannot be computed by adding to 0x2603.
  const LONG api[] = {0x2603, 0x2604, 0x2605, 0x2606, 0x2609, 0x2607, 0x2608};
  for (uint32_t stored = 0; stored < 7; ++stored) {
    SCOPED_TRACE(stored);
    File().clientConfirmedChoice = stored;
    EXPECT_EQ(api[stored], Read(file_, L"ClientConfirmedChoice").lVal);
  }
  // The first value past the table. The getter must fail here and not read beyond the known
  // choices.
  File().clientConfirmedChoice = 7;
  Read(file_, L"ClientConfirmedChoice", E_FAIL);
  File().clientConfirmedFlag = false;
  EXPECT_EQ(VARIANT_TRUE, Read(file_, L"ClientConfirmedFlag").boolVal);
  File().clientConfirmedFlag = true;
  EXPECT_EQ(VARIANT_FALSE, Read(file_, L"ClientConfirmedFlag").boolVal);
  // The count is high enough for the getter and the put after it. The put fails while reading the
  // old value, before it has a request to send, which the zero below confirms.
  QzControl::FailNext("SVxUtil::GetPreferences", 1000, 0);
  Read(file_, L"ClientConfirmedFlag", E_FAIL);
  EXPECT_EQ(E_FAIL, Write(file_, L"ClientConfirmedFlag", CComVariant(true)));
  EXPECT_EQ(0, Submitted());
}

// End to end.

TEST_F(FileOptionsTest, TheTemplateFolderIsWhereTheApplicationLookupFindsTemplates) {
  // Starts from the put and not from the field, so the test covers the whole way from the property
  // to the lookup that uses the folder.
  ASSERT_EQ(S_OK, Write(file_, L"TemplatesDir", CComVariant(Wide(root_ / "templates").c_str())));
  _IQzPandeliPvtFactory* factory = SVxApp::Get()->GetPvtFactory();
  ASSERT_NE(nullptr, factory);
  CComPtr<NameValueMap> map;
  ASSERT_EQ(S_OK, CQzNameValueMap::Create(&map));
  ASSERT_EQ(S_OK, map->Add(CComBSTR(L"TemplatePathType"), CComVariant(L"APPLICATION")));
  // The map travels as an IDispatch inside a variant, the form in which GetTemplateFile takes its
  // options.
  CComVariant options(static_cast<IDispatch*>(map));
  BSTR result = nullptr;
  ASSERT_EQ(S_OK, factory->GetTemplateFile(kPartDocumentObject, 0x2301, 0x2601, nullptr, &options, &result));
  ASSERT_NE(nullptr, result);
  // Copied first, because the returned string belongs to the caller and is freed on the next line.
  const std::wstring found = result;
  SysFreeString(result);
  // Cuts after the last separator of either kind, so ".../templates/Standard.zpf" leaves
  // "Standard.zpf". The folder itself is checked on the next line.
  EXPECT_EQ(L"Standard.zpf", found.substr(found.find_last_of(L"\\/") + 1));
  EXPECT_EQ(Wide(root_ / "templates"), UTxFolderPreferences::GetFolderPreferences()->GetTemplateFolder());
}

#if !defined(_WIN32)
// Reads what ASecondProcessReadsTheSavedFileOptions saved; runs only as that test's child.
TEST(FileOptionsSecondProcess, Reader) {
  // The variable has two uses: it tells the child from an ordinary run of all tests, where this
  // one is skipped, and it carries the template folder, whose name depends on the parent's process
  // id.
  if (!std::getenv("QZ_FILE_OPTIONS_READER")) GTEST_SKIP() << "runs as a child process only";
  const FWxPreferences& store = FWxPreferences::Store();
  EXPECT_EQ(L"C:\\Projects", store.file.GetProjectDir());
  EXPECT_EQ(L"D:\\Scratch", store.txn.GetScratchDir());
  EXPECT_EQ(QzText::FromUtf8(std::getenv("QZ_FILE_OPTIONS_READER")),
            UTxFolderPreferences::GetFolder(UTx::kTemplatesFolder));
  // The stored side of what the parent put in API values: 0x1CD04 for the second representation
  // and 0xDB09 for the default one both end as -1. In the same way the marker 0xA202 below is
  // stored as 2.
  EXPECT_EQ(-1, store.file.secondRepresentationId);
  EXPECT_EQ(-1, UFRx::GetDefaultRepID(0));
  EXPECT_EQ(2u, store.contentCenter.GetFilenameDecimalMarker());
  EXPECT_EQ(L"<WORKSPACE>\\Frames", UTxFileNamePreferences::GetFileNamePreferences()->framePath);
}

// Puts values through all four classes and then has a new process read them. That process shares
// no memory with this one, so a value it finds must have been saved.
TEST_F(FileOptionsTest, ASecondProcessReadsTheSavedFileOptions) {
  const std::wstring templates = Wide(root_ / "templates");
  ASSERT_EQ(S_OK, Write(file_, L"ProjectDir", CComVariant(L"C:\\Projects")));
  ASSERT_EQ(S_OK, Write(file_, L"ScratchDir", CComVariant(L"D:\\Scratch")));
  ASSERT_EQ(S_OK, Write(file_, L"TemplatesDir", CComVariant(templates.c_str())));
  CComPtr<IDispatch> open = Object(file_, L"FileOpenOptions");
  ASSERT_EQ(S_OK, Write(open, L"OpenRepresentation2", CComVariant(LONG(0x1CD04))));
  ASSERT_EQ(S_OK, Write(open, L"DefaultRepresentation", CComVariant(LONG(0xDB09))));
  CComPtr<IDispatch> naming = Object(file_, L"FileNamingDefaultsOptions");
  ASSERT_EQ(S_OK, Write(naming, L"FilenameDecimalMarker", CComVariant(LONG(0xA202))));
  ASSERT_EQ(S_OK, Write(Object(naming, L"FrameGeneratorFileNamingOptions"), L"FramePath",
                        CComVariant(L"<WORKSPACE>\\Frames")));
  // The fork alone would copy the store with all its values and prove nothing. The child therefore
  // starts the program afresh, which leaves it only the saved settings.
  const pid_t child = fork();
  ASSERT_NE(-1, child);
  if (child == 0) {
    setenv("QZ_FILE_OPTIONS_READER", QzText::ToUtf8(templates).c_str(), 1);
    // Runs this same test binary again, limited to the reader. The parent goes on to wait and
    // still has its fixture, so the template folder exists while the child runs.
    execl("/proc/self/exe", "options_tests", "--gtest_filter=FileOptionsSecondProcess.Reader",
          static_cast<char*>(nullptr));
    // Reached only if execl fails. _exit leaves at once without the exit handlers copied from the
    // parent, and 127 makes the status check below fail.
    _exit(127);
  }
  int status = 0;
  ASSERT_EQ(child, waitpid(child, &status, 0));
  // The exit status means something only if the child ended by itself; one killed by a signal
  // stops the test here. Zero then says that the reader's checks passed.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(0, WEXITSTATUS(status));
}
#endif

}  // namespace

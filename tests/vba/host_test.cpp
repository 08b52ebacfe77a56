// The VBA host stand-in: its texts, its objects and the running of bodies.
#include <gtest/gtest.h>

#include <atlcomcli.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "qzcontrol.h"
#include "qztest_byname.h"
#include "qzvbahost.h"

namespace {

using ATL::CComPtr;
using ATL::CComVariant;
using QzVba::Host;
using QzVba::Project;

// The tests reach into this by position, so the order matters: component 0 is Module1 with Sum as
// its first procedure, component 1 is Sheet without procedures. An added component therefore lands
// at index 2.
const char* const kProject = R"({"format": "talmaris-vba-project", "formatVersion": 1, "name": "Tools", "type": 0,
  "components": [{"name": "Module1", "type": 1, "procedures": [
      {"name": "Sum", "kind": 4, "body": "sum", "arguments": [{"name": "a", "type": "Double", "value": 5},
                                                             {"name": "b", "type": "Double", "value": 5}]},
      {"name": "Note", "kind": 5, "body": "record"}]},
    {"name": "Sheet", "type": 2, "procedures": []}]})";

// Checks with EXPECT because ASSERT cannot be used in a function that returns a value. Attach
// takes over the reference that Create hands out; an assignment would add a second one, and the
// project would never be released.
CComPtr<_VBProject> Made(const char* text = kProject) {
  QzVba::ProjectData data;
  EXPECT_EQ(S_OK, QzVba::ParseProject(text, data));
  CComPtr<_VBProject> project;
  project.Attach(Project::Create(std::move(data)));
  return project;
}

// Valid only for projects of this host, such as those from Made; an interface from elsewhere must
// not be passed.
Project& Of(_VBProject* project) { return *static_cast<Project*>(project); }

SAFEARRAY* Arguments(std::vector<CComVariant> values) {
  SAFEARRAY* array = SafeArrayCreateVector(VT_VARIANT, 0, static_cast<ULONG>(values.size()));
  // SafeArrayPutElement copies each variant, so the array stays usable after the vector is gone.
  // The caller owns the array and has to destroy it.
  for (LONG i = 0; i < static_cast<LONG>(values.size()); ++i) SafeArrayPutElement(array, &i, &values[i]);
  return array;
}

TEST(VbaHostText, AProjectReadsBackAsItWasWritten) {
  QzVba::ProjectData data;
  ASSERT_EQ(S_OK, QzVba::ParseProject(kProject, data));
  ASSERT_EQ(2u, data.components.size());
  EXPECT_EQ(L"Tools", data.name);
  const QzVba::ProcedureData& sum = data.components[0].procedures[0];
  EXPECT_EQ(4, sum.kind);
  EXPECT_EQ(L"sum", sum.body);
  ASSERT_EQ(2u, sum.arguments.size());
  EXPECT_EQ(L"Double", sum.arguments[1].typeText);
  EXPECT_EQ(5, sum.arguments[1].value);
  EXPECT_EQ(2, data.components[1].type);

  QzVba::ProjectData again;
  ASSERT_EQ(S_OK, QzVba::ParseProject(QzVba::FormatProject(data), again));
  // Compares texts, which covers every field that is written: formatting, parsing and formatting
  // again must give the same text.
  EXPECT_EQ(QzVba::FormatProject(data), QzVba::FormatProject(again));
}

TEST(VbaHostText, RefusedTextsAnswerTheDocumentFilesResults) {
  // Two kinds of refusal. Text that is no JSON object, or has a member of the wrong type or range,
  // is corrupt; a sound object with another or no format name or version is a bad format. In the
  // range rows, 4294967296 is 2^32 and does not fit 32 bits, and 40000 lies above 32767.
  const HRESULT corrupt = HRESULT_FROM_WIN32(ERROR_FILE_CORRUPT);
  const HRESULT format = HRESULT_FROM_WIN32(ERROR_BAD_FORMAT);
  struct Row {
    const char* text;
    HRESULT expected;
  } rows[] = {
      {"", corrupt},
      {"{", corrupt},
      {"[]", corrupt},
      {R"({"format": "talmaris-document", "formatVersion": 1})", format},
      {R"({"format": "talmaris-vba-project", "formatVersion": 2})", format},
      {R"({"format": "talmaris-vba-project"})", format},
      {R"({"format": "talmaris-vba-project", "formatVersion": 1, "name": 7})", corrupt},
      {R"({"format": "talmaris-vba-project", "formatVersion": 1, "components": {}})", corrupt},
      {R"({"format": "talmaris-vba-project", "formatVersion": 1, "components": [{"type": 4294967296}]})", corrupt},
      {R"({"format": "talmaris-vba-project", "formatVersion": 1, "components": [{"procedures": [3]}]})", corrupt},
      {R"({"format": "talmaris-vba-project", "formatVersion": 1, "components": [{"procedures": [
         {"arguments": [{"value": 40000}]}]}]})", corrupt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    QzVba::ProjectData data;
    // A mark that must survive: a refused text leaves the caller's data untouched, and only the
    // reason is filled in.
    data.name = L"kept";
    std::wstring why;
    EXPECT_EQ(row.expected, QzVba::ParseProject(row.text, data, &why));
    EXPECT_EQ(L"kept", data.name);
    EXPECT_FALSE(why.empty());
  }
  QzVba::SnapshotData snapshot;
  // A sound project is still no snapshot, as the format name differs. The next line shows that the
  // module and its functions may be left out altogether.
  EXPECT_EQ(format, QzVba::ParseSnapshot(kProject, snapshot));
  EXPECT_EQ(S_OK, QzVba::ParseSnapshot(R"({"format": "talmaris-vba-functions", "formatVersion": 1})", snapshot));
}

// Each built-in behaviour, and the bodies that are none.
TEST(VbaHostRun, BodiesTable) {
  ASSERT_TRUE(Host::RegisterCallable(L"twice", [](SAFEARRAY* arguments, VARIANT* result) {
    LONG index = 0;
    CComVariant value;
    // Gets a copy of the argument, which is then converted in place without touching the caller's
    // array: 4.0 becomes 8.0.
    SafeArrayGetElement(arguments, &index, &value);
    value.ChangeType(VT_R8);
    result->vt = VT_R8;
    result->dblVal = 2 * value.dblVal;
    return S_OK;
  }));
  CComPtr<_VBProject> project = Made(R"({"format": "talmaris-vba-project", "formatVersion": 1,
    "components": [{"name": "M", "type": 1, "procedures": [
      {"name": "S", "body": "sum"}, {"name": "E", "body": "echo"}, {"name": "F", "body": "fail"},
      {"name": "R", "body": "record"}, {"name": "T", "body": "twice"}, {"name": "N", "body": "nothing here"},
      {"name": "C", "body": "closeDocument"}]}]})");
  struct Row {
    const wchar_t* procedure;
    std::vector<CComVariant> arguments;
    HRESULT expected;
    CComVariant result;
  } rows[] = {
      {L"S", {CComVariant(2.0), CComVariant(L"3")}, S_OK, CComVariant(5.0)},
      {L"S", {CComVariant(L"x")}, DISP_E_TYPEMISMATCH, CComVariant()},
      {L"E", {CComVariant(L"back"), CComVariant(static_cast<LONG>(1))}, S_OK, CComVariant(L"back")},
      {L"E", {}, S_OK, CComVariant()},
      {L"F", {}, E_FAIL, CComVariant()},
      {L"R", {CComVariant(static_cast<LONG>(1)), CComVariant(L"two")}, S_OK, CComVariant()},
      {L"t", {CComVariant(4.0)}, S_OK, CComVariant(8.0)},
      {L"N", {}, E_FAIL, CComVariant()},
      {L"C", {}, E_FAIL, CComVariant()},  // no document runs it
      {L"Missing", {}, DISP_E_UNKNOWNNAME, CComVariant()},
  };
  for (Row& row : rows) {
    SCOPED_TRACE(testing::Message() << std::string(row.procedure, row.procedure + wcslen(row.procedure)));
    // A call without arguments passes a null array and not an empty one, so the rows with {} also
    // cover null.
    SAFEARRAY* arguments = row.arguments.empty() ? nullptr : Arguments(row.arguments);
    CComVariant result;
    // The module is named M and one row asks for "t" instead of T: both lookups ignore case. The
    // array remains the caller's and is destroyed below.
    EXPECT_EQ(row.expected, Host::Run(Of(project), L"m", row.procedure, arguments, &result));
    // A failed run must leave the result empty, as the CComVariant() in those rows demands.
    EXPECT_TRUE(result == row.result);
    if (arguments) SafeArrayDestroy(arguments);
  }
  EXPECT_EQ(DISP_E_UNKNOWNNAME, Host::Run(Of(project), L"Other", L"S", nullptr, nullptr));
  // Of all these bodies only "record" writes to the log. The entry has the module's name as
  // declared, M, although it was called as "m", with the arguments joined as text.
  EXPECT_EQ(std::vector<std::string>{"M.R(1, two)"}, QzControl::LogEntries("vba.run"));
}

TEST(VbaHostRun, BuiltInNamesCannotBeRegisteredAndAnUnregisteredNameRunsNothing) {
  bool ran = false;
  auto callable = [&](SAFEARRAY*, VARIANT*) {
    ran = true;
    return S_OK;
  };
  for (const wchar_t* name : {L"record", L"sum", L"echo", L"fail", L"closeDocument", L""})
    EXPECT_FALSE(Host::RegisterCallable(name, callable));
  ASSERT_TRUE(Host::RegisterCallable(L"mine", callable));
  CComPtr<_VBProject> project = Made(R"({"format": "talmaris-vba-project", "formatVersion": 1,
    "components": [{"name": "M", "procedures": [{"name": "P", "body": "mine"}]}]})");
  EXPECT_EQ(S_OK, Host::Run(Of(project), L"M", L"P", nullptr, nullptr));
  EXPECT_TRUE(ran);
  // Reset so that a second run would show. Unregistering also matters for lifetime, since the
  // callable refers to this local variable.
  ran = false;
  Host::UnregisterCallable(L"mine");
  // A body whose name is no longer registered fails like the "nothing here" row above, although
  // the procedure itself is found.
  EXPECT_EQ(E_FAIL, Host::Run(Of(project), L"M", L"P", nullptr, nullptr));
  EXPECT_FALSE(ran);
}

TEST(VbaHostRun, TheRunLogIsAppendedToTheFileTheVariableNames) {
  // The process id keeps test programs that run at the same time out of each other's file.
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("qz_vba_runlog_" + std::to_string(getpid()));
  std::filesystem::remove(file);
  { std::ofstream(file) << "earlier\n"; }
  setenv("TALMARIS_VBA_RUN_LOG", file.c_str(), 1);
  Host::LogRun(L"M.A()");
  Host::LogRun(L"M.B(1)");
  // The variable is looked at on each call, so M.C() no longer reaches the file. The "earlier"
  // line written beforehand shows that the log appends and does not truncate.
  unsetenv("TALMARIS_VBA_RUN_LOG");
  Host::LogRun(L"M.C()");
  std::ifstream in(file);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ("earlier\nM.A()\nM.B(1)\n", text);
  std::filesystem::remove(file);
}

TEST(VbaHostObjects, OneObjectPerComponentAndTheCollectionWhileItLives) {
  CComPtr<_VBProject> project = Made();
  CComPtr<_VBComponents> first, second;
  ASSERT_EQ(S_OK, Of(project).GetComponents(&first));
  ASSERT_EQ(S_OK, Of(project).GetComponents(&second));
  EXPECT_EQ(first.p, second.p);
  EXPECT_EQ(Of(project).FindComponent(L"module1"), Of(project).ComponentAt(0));
  // The project has two components, so index 2 is one past the end and gives null.
  EXPECT_EQ(nullptr, Of(project).ComponentAt(2));
  // The collection keeps its project: released last through it.
  CComPtr<_VBComponent> component(Of(project).ComponentAt(0));
  const int64_t live = QzControl::Live("vba.objects");
  // Drops only the test's own reference. The collection still holds the project, so the number of
  // live objects stays the same and the component still has its owner.
  project.Release();
  EXPECT_EQ(live, QzControl::Live("vba.objects"));
  EXPECT_NE(nullptr, static_cast<QzVba::Component*>(component.p)->Owner());
  // Both pointers refer to the same collection and each holds a reference, so the project goes
  // only after the second release.
  first.Release();
  second.Release();
  // The project went; the component the client holds stays, ownerless.
  EXPECT_EQ(nullptr, static_cast<QzVba::Component*>(component.p)->Owner());
}

TEST(VbaHostObjects, AddComponentRefusesAnEmptyOrTakenName) {
  CComPtr<_VBProject> project = Made();
  EXPECT_EQ(E_INVALIDARG, Of(project).AddComponent({L"", 1, {}}));
  // Module1 is taken, and the comparison ignores case. The code differs from that for an empty
  // name, so a caller can tell the two apart.
  EXPECT_EQ(E_FAIL, Of(project).AddComponent({L"MODULE1", 1, {}}));
  QzVba::Component* added = nullptr;
  EXPECT_EQ(S_OK, Of(project).AddComponent({L"Module2", 1, {}}, &added));
  EXPECT_EQ(added, Of(project).ComponentAt(2));
  // Adding a component marks the project as changed.
  EXPECT_FALSE(Of(project).IsSaved());
}

TEST(VbaHostObjects, NameAndTypeLateBoundByName) {
  CComPtr<_VBProject> project = Made();
  CComPtr<_VBComponents> components;
  ASSERT_EQ(S_OK, Of(project).GetComponents(&components));
  CComPtr<IDispatch> component;
  ASSERT_EQ(S_OK, Of(project).ComponentAt(1)->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&component)));
  struct Row {
    // A plain pointer without a reference; the smart pointers above keep the objects alive for as
    // long as the table is used.
    IDispatch* object;
    const wchar_t* member;
    CComVariant expected;
  } rows[] = {
      {project, L"name", CComVariant(L"Tools")},
      {project, L"Type", CComVariant(static_cast<LONG>(0))},
      {component, L"Name", CComVariant(L"Sheet")},
      {component, L"TYPE", CComVariant(static_cast<LONG>(2))},
      {components, L"Count", CComVariant(static_cast<LONG>(2))},
  };
  for (Row& row : rows) {
    CComVariant value;
    EXPECT_EQ(S_OK, QzTest::ByName(row.object, row.member, DISPATCH_PROPERTYGET, {}, &value));
    EXPECT_TRUE(value == row.expected);
  }
  CComVariant value;
  // Count belongs to the collection, not to the project, so the name is not found. The next call
  // goes by id, past the name lookup, and fails because the member cannot be written.
  EXPECT_EQ(DISP_E_UNKNOWNNAME, QzTest::ByName(project, L"Count", DISPATCH_PROPERTYGET, {}, &value));
  EXPECT_EQ(DISP_E_MEMBERNOTFOUND, QzTest::ById(project, 1, DISPATCH_PROPERTYPUT, {CComVariant(L"x")}));
  for (const IID* iid : {&IID_IUnknown, &IID_IDispatch, &IID__VBProject}) {
    // Declared inside the loop, so the reference from each QueryInterface is released before the
    // next one.
    CComPtr<IUnknown> face;
    EXPECT_EQ(S_OK, project->QueryInterface(*iid, reinterpret_cast<void**>(&face)));
  }
  CComPtr<IUnknown> other;
  EXPECT_EQ(E_NOINTERFACE, project->QueryInterface(IID__VBComponent, reinterpret_cast<void**>(&other)));
}

}  // namespace

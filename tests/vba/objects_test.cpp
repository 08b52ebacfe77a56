// The VBA object model as clients see it: the Application's VBAProjects, projects, components,
// members and arguments, early-bound and late-bound by name.
#include <gtest/gtest.h>

#include <atlcomcli.h>

#include <fstream>
#include <string>
#include <vector>

#include "fwxvbautil.h"
#include "qzcontrol.h"
#include "qzprivateinterfaces.h"
#include "qztest_application.h"
#include "svxutil.h"
#include "fwxdocmanager.h"
#include "qztest_byname.h"
#include "qzvbahost.h"
#include "vba_fixture.h"

namespace {

using ATL::CComBSTR;
using ATL::CComPtr;
using ATL::CComQIPtr;
using ATL::CComVariant;
using QzTest::ByName;

// One standard module with procedures of every kind, a class module, and a second module.
constexpr const char* kTools = R"({"format": "talmaris-vba-project", "formatVersion": 1, "name": "Tools",
  "components": [
    {"name": "Module1", "type": 1, "procedures": [
      {"name": "Sum", "kind": 4, "body": "sum",
       "arguments": [{"name": "First", "type": "Double"}, {"name": "b", "type": "Variant"}]},
      {"name": "Note", "kind": 5, "body": "record"},
      {"name": "Capture", "kind": 5, "body": "capture",
       "arguments": [{"name": "x", "type": "Long"}, {"name": "y", "type": "String"}]},
      {"name": "Echo", "kind": 4, "body": "echo", "arguments": [{"name": "v", "type": "Variant"}]},
      {"name": "Fails", "kind": 5, "body": "fail"},
      {"name": "Text", "kind": 4, "body": "text"},
      {"name": "Nothing", "kind": 4, "body": "nothing"},
      {"name": "PropGet", "kind": 0}, {"name": "PropLet", "kind": 1}, {"name": "PropSet", "kind": 2},
      {"name": "OnEvent", "kind": 3}, {"name": "Odd", "kind": 6}, {"name": "Unset", "kind": -1}]},
    {"name": "Class1", "type": 2},
    {"name": "Helpers", "type": 1, "procedures": [{"name": "Help", "kind": 5, "body": "record"}]}]})";

// The length comes from SysStringLen, so characters after an embedded null are kept. A null BSTR
// becomes an empty string, which means a comparison through Text can't tell null from empty; tests
// that care look at the pointer itself.
std::wstring Text(BSTR text) { return text ? std::wstring(text, SysStringLen(text)) : std::wstring(); }

// Gives a test a server, its project collection and a tools.tvp that is written but not yet
// opened; the helpers below open it on demand. Smart pointers local to a test body are gone before
// TearDown runs, which the leak check there depends on. A pointer kept in a new fixture member
// would have to be released in TearDown by hand.
class VbaObjects : public QzVbaTest::VbaDocumentsFixture {
 protected:
  void SetUp() override {
    VbaDocumentsFixture::SetUp();
    // Read before the server exists, so whatever the server and its collection create counts as
    // above the baseline. Taken after Create, the comparison in TearDown would no longer match.
    baseline_ = QzControl::Live("api.objects");
    server_ = QzTest::TestApplication::Create();
    ASSERT_EQ(S_OK, server_->get_VBAProjects(&projects_));
    Write("tools.tvp", kTools);
    // The callables record what they were given.
    QzVba::Host::RegisterCallable(L"capture", [this](SAFEARRAY* arguments, VARIANT*) {
      // Cleared at the start of a call, so the vector holds the values of the latest run alone.
      // That lets a test execute twice and expect two values both times, not four.
      captured_.clear();
      sawNull_ = arguments == nullptr;
      if (arguments) {
        // If the bound can't be read, upper stays -1 and the loop is skipped. The loop counts from
        // 0, so it relies on a zero lower bound: two arguments give an upper bound of 1 and the
        // indices 0 and 1.
        LONG upper = -1;
        SafeArrayGetUBound(arguments, 1, &upper);
        for (LONG i = 0; i <= upper; ++i) {
          // A new variant per pass, because SafeArrayGetElement writes a copy into it and its
          // destructor has to free that copy.
          CComVariant value;
          SafeArrayGetElement(arguments, &i, &value);
          captured_.push_back(value);
        }
      }
      return S_OK;
    });
    // The string is allocated here and passes to the caller, who has to free it. Its content
    // matters too: "seven" can't be converted to a number, and the type mismatch check on Execute
    // rests on that.
    QzVba::Host::RegisterCallable(L"text", [](SAFEARRAY*, VARIANT* result) {
      result->vt = VT_BSTR;
      result->bstrVal = SysAllocString(L"seven");
      return S_OK;
    });
    // Succeeds without writing to the result, which is how a test gets a procedure that returns an
    // empty value.
    QzVba::Host::RegisterCallable(L"nothing", [](SAFEARRAY*, VARIANT*) { return S_OK; });
  }
  // The order matters: wrappers go first, then the host's projects are closed, then the callables
  // and the server go, and the live count is read last. Releasing a CComPtr that is already empty
  // does nothing, so tests may release tools_ or projects_ early.
  void TearDown() override {
    tools_.Release();
    projects_.Release();
    for (QzVba::Project* project : QzVba::Host::Projects())
      if (!project->Document()) QzVba::Host::CloseProject(project);
    // The capture callable holds this fixture's address, so it has to be unregistered before the
    // fixture is destroyed.
    QzVba::Host::UnregisterCallable(L"capture");
    QzVba::Host::UnregisterCallable(L"text");
    QzVba::Host::UnregisterCallable(L"nothing");
    // Release returns the references that remain. Zero means that the fixture held the last one
    // and that no client object still holds the server.
    EXPECT_EQ(0u, server_->Release());
    // Nothing the clients let go of stays alive.
    EXPECT_EQ(baseline_, QzControl::Live("api.objects"));
    VbaDocumentsFixture::TearDown();
  }
  // The stream is a temporary, so the file is flushed and closed when the statement ends and can
  // be opened right after. Binary mode keeps line ends exactly as they are in the string.
  void Write(const std::string& name, const std::string& text) {
    std::ofstream(folder_ / name, std::ios::binary) << text;
  }
  // Starts at -1 so that a failed call yields a number no comparison with a real count accepts.
  LONG Count() {
    LONG count = -1;
    EXPECT_EQ(S_OK, projects_->get_Count(&count));
    return count;
  }
  // The tools project, opened and fetched as the last item.
  CComPtr<TalmarisVBAProject> OpenTools() {
    CComBSTR path(Path("tools.tvp").c_str());
    EXPECT_EQ(S_OK, projects_->Open(path));
    CComPtr<TalmarisVBAProject> project;
    // Items are numbered from 1, so the count is also the index of the last one. With another
    // project open before it, Count() is 2 and item 2 is Tools. This holds as long as the open
    // really appended a project.
    EXPECT_EQ(S_OK, projects_->get_Item(Count(), &project));
    return project;
  }
  // Opens the tools project on first use and keeps it in tools_, so repeated calls in a test work
  // on the same project. The checks are EXPECTs because gtest's fatal assertions need a function
  // that returns void; after a failure the result is null, and callers should test it.
  CComPtr<TalmarisVBAComponent> Component(const wchar_t* name) {
    if (!tools_) tools_ = OpenTools();
    CComPtr<TalmarisVBAComponents> components;
    EXPECT_EQ(S_OK, tools_->get_Components(&components));
    CComPtr<TalmarisVBAComponent> component;
    if (components) EXPECT_EQ(S_OK, components->get_Item(CComVariant(name), &component));
    return component;
  }
  // The component and the member collection are released on return, so the caller holds nothing
  // but the member. Tests that go on to read its arguments or execute it depend on the member
  // working without them.
  CComPtr<TalmarisVBAMember> Member(const wchar_t* name, const wchar_t* module = L"Module1") {
    CComPtr<TalmarisVBAMembers> members;
    CComPtr<TalmarisVBAComponent> component = Component(module);
    if (component) EXPECT_EQ(S_OK, component->get_Members(&members));
    CComPtr<TalmarisVBAMember> member;
    if (members) EXPECT_EQ(S_OK, members->get_Item(CComVariant(name), &member));
    return member;
  }
  // The index may be a number counted from 1 or an argument name. The argument collection is
  // released on return, and the argument outlives it.
  static CComPtr<TalmarisVBAArgument> Argument(TalmarisVBAMember* member, const VARIANT& index) {
    CComPtr<TalmarisVBAArguments> arguments;
    EXPECT_EQ(S_OK, member->get_Arguments(&arguments));
    CComPtr<TalmarisVBAArgument> argument;
    if (arguments) EXPECT_EQ(S_OK, arguments->get_Item(index, &argument));
    return argument;
  }
  // Reaches behind the wrapper to the host's own object, so that a test can set states the object
  // model gives no access to. The reference taken here is dropped on return: the pointer is
  // borrowed and is good only while something else keeps the project. It is null if the object is
  // of another class.
  static QzVba::Project* HostProject(TalmarisVBAProject* project) {
    CComPtr<IDispatch> vba;
    project->get_VBProject(&vba);
    return dynamic_cast<QzVba::Project*>(QzVba::VbaObject::FromInterface(vba));
  }

  int64_t baseline_ = 0;
  // A raw pointer that owns the one reference from Create; TearDown gives it back and checks the
  // count it returns.
  TalmarisServerObject* server_ = nullptr;
  CComPtr<TalmarisVBAProjects> projects_;
  CComPtr<TalmarisVBAProject> tools_;
  std::vector<CComVariant> captured_;
  // Tells a null argument array from an empty one, since captured_ is empty in both cases.
  bool sawNull_ = false;
};

TEST_F(VbaObjects, ProjectsCountItemAddOpenAndForEach) {
  // Preset to 7 so that the check below proves the failed call wrote 0 itself.
  LONG count = 7;
  // The forced failure shows that get_Count goes through the initialisation step and hands its
  // error on unchanged. The later Count() succeeds, so the failure has been used up by then.
  QzControl::FailNext("FWxVBAUtil.InitializeVBAProjects", 1, E_ACCESSDENIED);
  EXPECT_EQ(E_ACCESSDENIED, projects_->get_Count(&count));
  EXPECT_EQ(0, count);
  EXPECT_EQ(E_INVALIDARG, projects_->get_Count(nullptr));
  EXPECT_EQ(0, Count());

  CComPtr<TalmarisVBAProject> added;
  ASSERT_EQ(S_OK, projects_->Add(&added));
  EXPECT_EQ(E_INVALIDARG, projects_->Add(nullptr));
  Write("damaged.tvp", "{\"format\": ");
  struct OpenRow {
    std::wstring path;
    HRESULT expected;
  } opens[] = {
      {L"", E_INVALIDARG}, {Path("damaged.tvp"), HRESULT_FROM_WIN32(ERROR_FILE_CORRUPT)}, {Path("tools.tvp"), S_OK}};
  for (const OpenRow& row : opens) {
    CComBSTR path(row.path.c_str());
    // The row with the empty path is passed as a null BSTR, not as an empty string.
    EXPECT_EQ(row.expected, projects_->Open(row.path.empty() ? nullptr : path.m_str));
  }
  // One added project and one opened file; the two refused opens left nothing in the collection.
  ASSERT_EQ(2, Count());

  struct ItemRow {
    LONG index;
    HRESULT expected;
  } items[] = {{0, E_INVALIDARG}, {1, S_OK}, {2, S_OK}, {3, E_INVALIDARG}};
  for (const ItemRow& row : items) {
    // An invalid address stands in the output beforehand, so a failing get_Item has to overwrite
    // it with null to pass. A CComPtr would start as null and hide a missing write. As the pointer
    // is raw, the successful rows release it by hand.
    TalmarisVBAProject* project = reinterpret_cast<TalmarisVBAProject*>(0x10);
    EXPECT_EQ(row.expected, projects_->get_Item(row.index, &project));
    if (SUCCEEDED(row.expected)) {
      ASSERT_NE(nullptr, project);
      project->Release();
    } else {
      EXPECT_EQ(nullptr, project);
    }
  }
  // One wrapper while it is held; the added project is the first.
  CComPtr<TalmarisVBAProject> first, again;
  ASSERT_EQ(S_OK, projects_->get_Item(1, &first));
  ASSERT_EQ(S_OK, projects_->get_Item(1, &again));
  EXPECT_EQ(first, again);
  EXPECT_EQ(added, first);

  CComPtr<IUnknown> enumerator;
  ASSERT_EQ(S_OK, projects_->get__NewEnum(&enumerator));
  // CComQIPtr runs QueryInterface and stays null if the object doesn't offer IEnumVARIANT, hence
  // the check before the loop.
  CComQIPtr<IEnumVARIANT> walk(enumerator);
  ASSERT_NE(nullptr, walk);
  std::vector<std::wstring> names;
  CComVariant item;
  // Next returns S_FALSE once the items run out, and that ends the loop.
  while (walk->Next(1, &item, nullptr) == S_OK) {
    CComQIPtr<TalmarisVBAProject> project(item.pdispVal);
    CComBSTR name;
    EXPECT_EQ(S_OK, project->get_Name(&name));
    names.push_back(Text(name));
    // Next writes over the variant without freeing what it held, so the project's reference has to
    // be dropped before the next pass.
    item.Clear();
  }
  EXPECT_EQ((std::vector<std::wstring>{L"Project1", L"Tools"}), names);
  // A failing walk makes no enumerator.
  QzControl::FailNth("FWxVBAUtil.GetProjectsItem", 2, E_ACCESSDENIED);
  // With two projects listed, the failure hits the second item, after the first has already been
  // fetched. If that first wrapper were not released, the live count in TearDown would show it.
  IUnknown* none = reinterpret_cast<IUnknown*>(0x10);
  EXPECT_EQ(E_ACCESSDENIED, projects_->get__NewEnum(&none));
  EXPECT_EQ(nullptr, none);
}

TEST_F(VbaObjects, AReleasedWrapperLeavesTheCacheAndANewOneIsMade) {
  tools_ = OpenTools();
  // The count includes the project wrapper. It drops by one when the wrapper is released and
  // returns to the same value when item 1 is fetched again. Addresses are not compared, since a
  // new object may be placed where the old one was.
  const int64_t held = QzControl::Live("api.objects");
  tools_.Release();
  EXPECT_EQ(held - 1, QzControl::Live("api.objects"));
  CComPtr<TalmarisVBAProject> fresh;
  ASSERT_EQ(S_OK, projects_->get_Item(1, &fresh));
  EXPECT_EQ(held, QzControl::Live("api.objects"));
}

TEST_F(VbaObjects, ProjectMembers) {
  Write("empty.tvp", R"({"format": "talmaris-vba-project", "formatVersion": 1, "name": ""})");
  CComBSTR emptyPath(Path("empty.tvp").c_str());
  ASSERT_EQ(S_OK, projects_->Open(emptyPath));
  CComPtr<TalmarisVBAProject> unnamed;
  ASSERT_EQ(S_OK, projects_->get_Item(1, &unnamed));
  // A failed Name leaves nothing for the caller to free.
  BSTR name = reinterpret_cast<BSTR>(0x10);
  EXPECT_EQ(E_FAIL, unnamed->get_Name(&name));
  EXPECT_EQ(nullptr, name);
  EXPECT_EQ(E_INVALIDARG, unnamed->get_Name(nullptr));

  // The unnamed project is already open as item 1, so this one is fetched as item 2.
  tools_ = OpenTools();
  VARIANT_BOOL saved = VARIANT_FALSE;
  ASSERT_EQ(S_OK, tools_->get_Saved(&saved));
  EXPECT_EQ(VARIANT_TRUE, saved);
  EXPECT_EQ(E_INVALIDARG, tools_->put_Name(nullptr));
  CComBSTR renamed(L"Renamed");
  // Renaming marks the project unsaved, and the SaveAs below turns the flag back. Between the two,
  // the refused SaveAs with a null path comes after the flag has been read.
  ASSERT_EQ(S_OK, tools_->put_Name(renamed));
  ASSERT_EQ(S_OK, tools_->get_Saved(&saved));
  EXPECT_EQ(VARIANT_FALSE, saved);
  EXPECT_EQ(E_INVALIDARG, tools_->SaveAs(nullptr));
  CComBSTR copy(Path("copy.tvp").c_str());
  ASSERT_EQ(S_OK, tools_->SaveAs(copy));
  ASSERT_EQ(S_OK, tools_->get_Saved(&saved));
  EXPECT_EQ(VARIANT_TRUE, saved);
  ASSERT_EQ(S_OK, tools_->Save());

  struct TypeRow {
    LONG host;
    HRESULT expected;
    // The last row expects 99, the value set before the call: on failure get_ProjectType leaves
    // its output as it was, unlike the getters that return objects or strings and set theirs to
    // null.
    VBAProjectTypeEnum type;
  } types[] = {{0, S_OK, kUserVBAProject},
               {1, S_OK, kApplicationVBAProject},
               {2, S_OK, kDocumentVBAProject},
               {3, E_FAIL, static_cast<VBAProjectTypeEnum>(99)}};
  for (const TypeRow& row : types) {
    HostProject(tools_)->SetType(row.host);
    VBAProjectTypeEnum type = static_cast<VBAProjectTypeEnum>(99);
    EXPECT_EQ(row.expected, tools_->get_ProjectType(&type));
    EXPECT_EQ(row.type, type);
  }
  // The loop ends with the host on type 3, for which get_ProjectType fails. Type 0 makes it a user
  // project again for the rest of the test.
  HostProject(tools_)->SetType(0);

  CComPtr<IDispatch> vba;
  ASSERT_EQ(S_OK, tools_->get_VBProject(&vba));
  EXPECT_NE(nullptr, HostProject(tools_));
  CComPtr<IDispatch> parent;
  ASSERT_EQ(S_OK, tools_->get_Parent(&parent));
  // Two interface pointers to one COM object may differ, so identity is decided on the IUnknown
  // that QueryInterface returns for both sides.
  CComPtr<IUnknown> parentIdentity, application;
  parent->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&parentIdentity));
  server_->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&application));
  EXPECT_EQ(application, parentIdentity);
  ObjectTypeEnum type = kApplicationObject;
  ASSERT_EQ(S_OK, tools_->get_Type(&type));
  EXPECT_EQ(kVBAProjectObject, type);

  // Closed, the wrapper answers the host's error; a fresh open of the saved file reads the same.
  ASSERT_EQ(S_OK, tools_->Close());
  CComBSTR gone;
  // tools_ still holds a reference, so the wrapper itself is alive after Close. It is the host's
  // project behind it that is gone, and the calls have to report that as an error.
  EXPECT_EQ(E_FAIL, tools_->get_Name(&gone));
  EXPECT_EQ(E_FAIL, tools_->Save());
  ASSERT_EQ(S_OK, projects_->Open(copy));
  CComPtr<TalmarisVBAProject> reopened;
  ASSERT_EQ(S_OK, projects_->get_Item(Count(), &reopened));
  EXPECT_NE(tools_, reopened);
  CComPtr<TalmarisVBAComponents> components;
  ASSERT_EQ(S_OK, reopened->get_Components(&components));
  LONG count = 0;
  ASSERT_EQ(S_OK, components->get_Count(&count));
  // Module1, Class1 and Helpers: the three components came through SaveAs, Close and a new Open.
  EXPECT_EQ(3, count);
}

TEST_F(VbaObjects, ComponentsItemAddParentAndForEach) {
  tools_ = OpenTools();
  CComPtr<TalmarisVBAComponents> components, again;
  QzControl::FailNext("FWxVBAUtil.GetProjectComponents", 1, E_ACCESSDENIED);
  // The failing call has to leave components null, because the same pointer is passed again on the
  // next line. Taking the address of a CComPtr that still holds something asserts in ATL debug
  // builds and would lose the reference.
  EXPECT_EQ(E_ACCESSDENIED, tools_->get_Components(&components));
  ASSERT_EQ(S_OK, tools_->get_Components(&components));
  ASSERT_EQ(S_OK, tools_->get_Components(&again));
  EXPECT_EQ(components, again);

  struct ItemRow {
    CComVariant index;
    HRESULT expected;
    // A null name marks a row that has to fail. Numbers count from 1 and names ignore case. A
    // missing name and a number out of range both give E_INVALIDARG here, whereas the member
    // collection answers E_FAIL to a missing name.
    const wchar_t* name;
  } items[] = {{CComVariant(2), S_OK, L"Class1"},
               {CComVariant(L"module1"), S_OK, L"Module1"},
               {CComVariant(L"Missing"), E_INVALIDARG, nullptr},
               {CComVariant(9), E_INVALIDARG, nullptr}};
  for (ItemRow& row : items) {
    CComPtr<TalmarisVBAComponent> component;
    EXPECT_EQ(row.expected, components->get_Item(row.index, &component));
    if (!row.name) {
      EXPECT_EQ(nullptr, component);
      continue;
    }
    ASSERT_NE(nullptr, component);
    CComBSTR name;
    EXPECT_EQ(S_OK, component->get_Name(&name));
    EXPECT_EQ(row.name, Text(name));
  }

  CComPtr<TalmarisVBAComponent> added;
  EXPECT_EQ(E_INVALIDARG, components->Add(nullptr, &added));
  // "MODULE1" differs from the existing Module1 in case alone and still counts as taken.
  CComBSTR taken(L"MODULE1"), fresh(L"Module2");
  EXPECT_EQ(E_FAIL, components->Add(taken, &added));
  ASSERT_EQ(S_OK, components->Add(fresh, &added));
  CComPtr<IDispatch> vba;
  ASSERT_EQ(S_OK, added->get_VBComponent(&vba));
  CComVariant type;
  // The type is read from the host's object by name. Add takes nothing but a name, and the new
  // component comes out as type 1, the same as Module1 and Helpers in the project file.
  ASSERT_EQ(S_OK, ByName(vba, L"Type", DISPATCH_PROPERTYGET, {}, &type));
  EXPECT_EQ(CComVariant(1), type);

  CComPtr<IDispatch> parent;
  ASSERT_EQ(S_OK, added->get_Parent(&parent));
  // Comparing the pointers works because the project's wrapper is still held in tools_, so the
  // parent has to be that same wrapper and not a second one for the same project.
  EXPECT_EQ(CComQIPtr<TalmarisVBAProject>(parent), tools_);
  CComPtr<TalmarisVBAProject> owner;
  ASSERT_EQ(S_OK, components->get_Parent(&owner));
  EXPECT_EQ(owner, tools_);

  CComPtr<IUnknown> enumerator;
  ASSERT_EQ(S_OK, components->get__NewEnum(&enumerator));
  CComQIPtr<IEnumVARIANT> walk(enumerator);
  std::vector<std::wstring> names;
  CComVariant item;
  while (walk->Next(1, &item, nullptr) == S_OK) {
    CComBSTR name;
    CComQIPtr<TalmarisVBAComponent>(item.pdispVal)->get_Name(&name);
    names.push_back(Text(name));
    item.Clear();
  }
  // Enumeration follows the order in the file, with the added component at the end. That makes
  // Module2 number 4 for the lookup below.
  EXPECT_EQ((std::vector<std::wstring>{L"Module1", L"Class1", L"Helpers", L"Module2"}), names);
  // The same component by number and by name is one wrapper.
  CComPtr<TalmarisVBAComponent> byNumber, byName;
  ASSERT_EQ(S_OK, components->get_Item(CComVariant(4), &byNumber));
  ASSERT_EQ(S_OK, components->get_Item(CComVariant(L"module2"), &byName));
  EXPECT_EQ(byNumber, byName);
  EXPECT_EQ(added, byName);
  CComBSTR empty;
  // A default CComBSTR holds a null BSTR, so this is the case of a missing name.
  EXPECT_EQ(E_INVALIDARG, added->put_Name(empty));
}

TEST_F(VbaObjects, AHeldComponentKeepsItsCollectionAndProjectAndEverythingGoesAfterwards) {
  CComPtr<TalmarisVBAComponent> component = Component(L"Helpers");
  ASSERT_NE(nullptr, component);
  // From here the component is the test's one way to the rest. Reaching the project through
  // get_Parent proves that the component keeps its owners alive after the client has let them go.
  tools_.Release();
  projects_.Release();
  CComPtr<IDispatch> parent;
  ASSERT_EQ(S_OK, component->get_Parent(&parent));
  CComQIPtr<TalmarisVBAProject> project(parent);
  ASSERT_NE(nullptr, project);
  parent.Release();
  CComBSTR name;
  ASSERT_EQ(S_OK, project->get_Name(&name));
  EXPECT_EQ(L"Tools", Text(name));
  project.Release();
  CComPtr<TalmarisVBAMembers> members;
  ASSERT_EQ(S_OK, component->get_Members(&members));
  LONG count = 0;
  ASSERT_EQ(S_OK, members->get_Count(&count));
  EXPECT_EQ(1, count);
  // Released before the live count is read, as is the project above, so the difference measured
  // below comes from the component's release alone.
  members.Release();
  // Only the component is held: it, its collection, its project (the Application keeps the
  // project collection).
  const int64_t live = QzControl::Live("api.objects");
  component.Release();
  EXPECT_EQ(live - 4, QzControl::Live("api.objects"));
}

TEST_F(VbaObjects, MembersAndArgumentsItem) {
  CComPtr<TalmarisVBAComponent> component = Component(L"Module1");
  CComPtr<TalmarisVBAMembers> members;
  ASSERT_EQ(S_OK, component->get_Members(&members));
  LONG count = 0;
  ASSERT_EQ(S_OK, members->get_Count(&count));
  // An ASSERT, because the rows below rely on it: 14 has to be the first number out of range.
  ASSERT_EQ(13, count);
  CComBSTR byReference(L"SUM");
  CComVariant reference;
  // A by-reference variant owns nothing, so clearing it or its copy in the table frees no text.
  // byReference keeps the string and is declared first, so it outlives both.
  reference.vt = VT_BYREF | VT_BSTR;
  reference.pbstrVal = &byReference.m_str;
  struct Row {
    CComVariant index;
    HRESULT expected;
    // The name expected is the spelling that was asked for, not the declared one: "sUm" and "SUM"
    // both find Sum and give back their own spelling. Looked up by number, the member has its
    // declared name, as with 2.0, which is accepted as an index and finds Note.
    const wchar_t* name;
  } rows[] = {{CComVariant(L"sUm"), S_OK, L"sUm"},       {reference, S_OK, L"SUM"},
              {CComVariant(2.0), S_OK, L"Note"},         {CComVariant(L"Missing"), E_FAIL, nullptr},
              {CComVariant(L""), E_INVALIDARG, nullptr}, {CComVariant(0), E_INVALIDARG, nullptr},
              {CComVariant(14), E_INVALIDARG, nullptr}};
  for (Row& row : rows) {
    CComPtr<TalmarisVBAMember> member;
    EXPECT_EQ(row.expected, members->get_Item(row.index, &member));
    if (!row.name) {
      EXPECT_EQ(nullptr, member);
      continue;
    }
    ASSERT_NE(nullptr, member);
    CComBSTR name;
    ASSERT_EQ(S_OK, member->get_Name(&name));
    EXPECT_EQ(row.name, Text(name));
  }
  // Two spellings, two members; the same spelling, one.
  CComPtr<TalmarisVBAMember> lower, upper, lowerAgain;
  ASSERT_EQ(S_OK, members->get_Item(CComVariant(L"sum"), &lower));
  ASSERT_EQ(S_OK, members->get_Item(CComVariant(L"SUM"), &upper));
  ASSERT_EQ(S_OK, members->get_Item(CComVariant(L"sum"), &lowerAgain));
  // Wrappers are kept by exact spelling, although the lookup of the procedure ignores case. Values
  // set on the arguments of one spelling should therefore not be expected on the other.
  EXPECT_NE(lower, upper);
  EXPECT_EQ(lower, lowerAgain);

  // Arguments: names and type texts lower-cased; by name in another case, by number.
  CComPtr<TalmarisVBAArguments> arguments;
  ASSERT_EQ(S_OK, lower->get_Arguments(&arguments));
  ASSERT_EQ(S_OK, arguments->get_Count(&count));
  EXPECT_EQ(2, count);
  struct ArgumentRow {
    CComVariant index;
    HRESULT expected;
    const wchar_t* name;
    const wchar_t* type;
  } argumentRows[] = {{CComVariant(L"FIRST"), S_OK, L"first", L"double"},
                      {CComVariant(2), S_OK, L"b", L"variant"},
                      {CComVariant(L"c"), E_FAIL, nullptr, nullptr},
                      {CComVariant(L""), E_INVALIDARG, nullptr, nullptr},
                      {CComVariant(3), E_INVALIDARG, nullptr, nullptr},
                      // Neither text nor a number: the conversion's failure.
                      {CComVariant(static_cast<IUnknown*>(nullptr)), DISP_E_TYPEMISMATCH, nullptr, nullptr}};
  for (ArgumentRow& row : argumentRows) {
    CComPtr<TalmarisVBAArgument> argument;
    // The result is kept, not compared at once, because the last row is checked more loosely: the
    // variant that is neither text nor number has to fail, but which code it fails with is left
    // open.
    const HRESULT hr = arguments->get_Item(row.index, &argument);
    if (row.name) {
      ASSERT_EQ(S_OK, hr);
      CComBSTR name, type;
      ASSERT_EQ(S_OK, argument->get_Name(&name));
      ASSERT_EQ(S_OK, argument->get_TypeName(&type));
      EXPECT_EQ(row.name, Text(name));
      EXPECT_EQ(row.type, Text(type));
    } else {
      EXPECT_TRUE(FAILED(hr));
      if (row.expected != DISP_E_TYPEMISMATCH) EXPECT_EQ(row.expected, hr);
      EXPECT_EQ(nullptr, argument);
    }
  }
  CComPtr<TalmarisVBAArgument> byName, byNumber;
  ASSERT_EQ(S_OK, arguments->get_Item(CComVariant(L"First"), &byName));
  ASSERT_EQ(S_OK, arguments->get_Item(CComVariant(1), &byNumber));
  // Unlike members, an argument found by name and by number is one wrapper, even when the name is
  // given in another case than the lower-cased one it reports.
  EXPECT_EQ(byName, byNumber);

  // Parents up the chain.
  CComPtr<IDispatch> parent;
  ASSERT_EQ(S_OK, byName->get_Parent(&parent));
  // The parent is the member with the spelling "sum", through which the arguments were fetched.
  // Compared with upper, the check would fail, though both stand for the same procedure.
  EXPECT_EQ(CComQIPtr<TalmarisVBAMember>(parent), lower);
  // The pointer has to be empty before its address is passed again, or the first parent's
  // reference would be lost.
  parent.Release();
  ASSERT_EQ(S_OK, lower->get_Parent(&parent));
  EXPECT_EQ(CComQIPtr<TalmarisVBAComponent>(parent), component);
}

TEST_F(VbaObjects, ArgumentListsOfDifferentLengthsMakeNoArgument) {
  CComPtr<TalmarisVBAMember> member = Member(L"Sum");
  ASSERT_NE(nullptr, member);
  // The lists are read when the argument collection is made; the host then answers one type less.
  QzVba::Component* host = nullptr;
  {
    CComPtr<TalmarisVBAComponent> component = Component(L"Module1");
    CComPtr<IDispatch> vba;
    component->get_VBComponent(&vba);
    host = dynamic_cast<QzVba::Component*>(QzVba::VbaObject::FromInterface(vba));
  }
  ASSERT_NE(nullptr, host);
  // Edits the host's own procedure data in place, which is why the const is cast away and the
  // original arguments are copied first. The lookup result is used without a check, as the tools
  // project declares Sum.
  auto& procedure = const_cast<QzVba::ProcedureData&>(*host->FindProcedure(L"Sum"));
  const auto kept = procedure.arguments;
  procedure.arguments.push_back({L"extra", L"", 0});
  CComPtr<TalmarisVBAArguments> arguments;
  // The collection is made while the host lists three arguments. The host is then set back to two,
  // and the count of 3 below shows that the collection works on what it read at this point.
  ASSERT_EQ(S_OK, member->get_Arguments(&arguments));
  procedure.arguments = kept;
  LONG count = 0;
  ASSERT_EQ(S_OK, arguments->get_Count(&count));
  EXPECT_EQ(3, count);
  // The extra argument's type text is empty.
  CComPtr<TalmarisVBAArgument> extra;
  ASSERT_EQ(S_OK, arguments->get_Item(CComVariant(3), &extra));
  CComBSTR type;
  // An empty type text is answered with E_FAIL and a null output, the same way an empty project
  // name is.
  EXPECT_EQ(E_FAIL, extra->get_TypeName(&type));
  EXPECT_EQ(nullptr, type.m_str);
}

TEST_F(VbaObjects, MemberTypeByKind) {
  struct Row {
    const wchar_t* name;
    HRESULT expected;
    // Kinds 0, 1 and 2 all map to property, 3 to event, 4 to function and 5 to sub. Unset has kind
    // -1 and Odd has 6, one step outside the range at either end, and both are refused.
    VBAMemberTypeEnum type;
  } rows[] = {{L"PropGet", S_OK, kPropertyVBAMember},
              {L"PropLet", S_OK, kPropertyVBAMember},
              {L"PropSet", S_OK, kPropertyVBAMember},
              {L"OnEvent", S_OK, kEventVBAMember},
              {L"Sum", S_OK, kFunctionVBAMember},
              {L"Note", S_OK, kSubVBAMember},
              {L"Unset", E_INVALIDARG, static_cast<VBAMemberTypeEnum>(7)},
              {L"Odd", E_INVALIDARG, static_cast<VBAMemberTypeEnum>(7)}};
  for (const Row& row : rows) {
    CComPtr<TalmarisVBAMember> member = Member(row.name);
    ASSERT_NE(nullptr, member);
    // Preset to 7, the value the two refused rows expect back: a failing call leaves the output
    // untouched.
    VBAMemberTypeEnum type = static_cast<VBAMemberTypeEnum>(7);
    EXPECT_EQ(row.expected, member->get_MemberType(&type)) << row.name;
    EXPECT_EQ(row.type, type) << row.name;
  }
  CComPtr<TalmarisVBAMember> member = Member(L"Note");
  EXPECT_EQ(E_NOTIMPL, member->InactiveMemberAction());
  EXPECT_EQ(E_INVALIDARG, member->get_MemberType(nullptr));
}

TEST_F(VbaObjects, ExecuteArgumentsAndResults) {
  // No arguments: a null array.
  CComPtr<TalmarisVBAMember> capture = Member(L"Capture");
  CComPtr<TalmarisVBAMember> note = Member(L"Note");
  ASSERT_EQ(S_OK, note->Execute(nullptr));

  // Two values in declaration order, kept for the next run.
  CComPtr<TalmarisVBAArgument> y = Argument(capture, CComVariant(L"y"));
  CComPtr<TalmarisVBAArgument> x = Argument(capture, CComVariant(1));
  ASSERT_EQ(S_OK, y->put_Value(CComVariant(L"why")));
  ASSERT_EQ(S_OK, x->put_Value(CComVariant(4)));
  // Empty and null variants are refused, and the value 4 set before stays, as the runs below
  // confirm.
  EXPECT_EQ(E_INVALIDARG, x->put_Value(CComVariant()));
  CComVariant null;
  null.vt = VT_NULL;
  EXPECT_EQ(E_INVALIDARG, x->put_Value(null));
  // The second run proves that Execute leaves the stored values in place and doesn't use them up.
  for (int run = 0; run < 2; ++run) {
    ASSERT_EQ(S_OK, capture->Execute(nullptr));
    EXPECT_FALSE(sawNull_);
    ASSERT_EQ(2u, captured_.size());
    EXPECT_EQ(CComVariant(4), captured_[0]);
    EXPECT_EQ(CComVariant(L"why"), captured_[1]);
  }
  CComVariant value;
  ASSERT_EQ(S_OK, x->get_Value(&value));
  EXPECT_EQ(CComVariant(4), value);

  // A value given by reference is kept as the value.
  LONG referenced = 9;
  VARIANT byReference;
  byReference.vt = VT_BYREF | VT_I4;
  byReference.plVal = &referenced;
  ASSERT_EQ(S_OK, x->put_Value(byReference));
  // The variable changes after put_Value, and 9 still comes back, so the argument had read through
  // the pointer at once. Nothing later depends on the variable's lifetime.
  referenced = 10;
  ASSERT_EQ(S_OK, x->get_Value(&value));
  EXPECT_EQ(CComVariant(9), value);

  // A member made anew has no values.
  x.Release();
  y.Release();
  capture.Release();
  capture = Member(L"Capture");
  ASSERT_EQ(S_OK, capture->Execute(nullptr));
  ASSERT_EQ(2u, captured_.size());
  // Arguments without a value are still passed: the array keeps its length of 2, with an empty
  // variant in the open place.
  EXPECT_EQ(VT_EMPTY, captured_[0].vt);

  // Results.
  CComPtr<TalmarisVBAMember> sum = Member(L"Sum");
  // The argument wrapper is a temporary and goes at the end of the statement. The value has to
  // survive that, since sum is what Execute runs on: 2.0 and 3 give 5.0.
  ASSERT_EQ(S_OK, Argument(sum, CComVariant(1))->put_Value(CComVariant(2.0)));
  ASSERT_EQ(S_OK, Argument(sum, CComVariant(2))->put_Value(CComVariant(3)));
  CComVariant plain;
  ASSERT_EQ(S_OK, sum->Execute(&plain));
  EXPECT_EQ(CComVariant(5.0), plain);
  CComVariant text(L"freed");
  ASSERT_EQ(S_OK, sum->Execute(&text));  // the old text is freed (the leak check)
  EXPECT_EQ(CComVariant(5.0), text);
  CComVariant inner;
  // Plain VARIANTs are used for the references because they point at variables owned elsewhere,
  // and no destructor should act on them. Execute follows the pointer and writes the result into
  // inner.
  VARIANT variantReference;
  variantReference.vt = VT_BYREF | VT_VARIANT;
  variantReference.pvarVal = &inner;
  ASSERT_EQ(S_OK, sum->Execute(&variantReference));
  EXPECT_EQ(CComVariant(5.0), inner);
  LONG number = 0;
  VARIANT numberReference;
  numberReference.vt = VT_BYREF | VT_I4;
  numberReference.plVal = &number;
  ASSERT_EQ(S_OK, sum->Execute(&numberReference));
  // The result is converted to the type of the variable behind the reference: the Double 5.0
  // arrives as the Long 5.
  EXPECT_EQ(5, number);
  number = 3;
  EXPECT_EQ(DISP_E_TYPEMISMATCH, Member(L"Text")->Execute(&numberReference));
  // "seven" has no numeric form, so the conversion fails, and the 3 set before the call shows that
  // the variable was not touched.
  EXPECT_EQ(3, number);
  CComBSTR held(L"old");
  VARIANT textReference;
  textReference.vt = VT_BYREF | VT_BSTR;
  textReference.pbstrVal = &held.m_str;
  ASSERT_EQ(S_OK, sum->Execute(&textReference));
  // The number is converted to text, so the old string in held is replaced by "5". held owns the
  // new string and frees it.
  EXPECT_EQ(L"5", Text(held));
  // An empty result leaves a reference alone; a failing procedure's result is returned.
  ASSERT_EQ(S_OK, Member(L"Nothing")->Execute(&numberReference));
  EXPECT_EQ(3, number);
  EXPECT_EQ(E_FAIL, Member(L"Fails")->Execute(&plain));
  // The 5.0 from the earlier run is still there, so a failing procedure doesn't clear the caller's
  // result.
  EXPECT_EQ(CComVariant(5.0), plain);
}

TEST_F(VbaObjects, LateBoundWalkAsAScriptMakesIt) {
  CComVariant projects;
  ASSERT_EQ(S_OK, ByName(server_, L"VBAProjects", DISPATCH_PROPERTYGET, {}, &projects));
  ASSERT_EQ(VT_DISPATCH, projects.vt);
  ASSERT_EQ(S_OK, ByName(projects.pdispVal, L"Open", DISPATCH_METHOD, {CComVariant(Path("tools.tvp").c_str())}));
  CComVariant count, project, components, component, members, member, arguments, argument, result;
  ASSERT_EQ(S_OK, ByName(projects.pdispVal, L"Count", DISPATCH_PROPERTYGET, {}, &count));
  // Both flags are passed because a script engine can't tell an indexed property from a method
  // call by its syntax. The count goes in as the index, which picks the last project, the one just
  // opened.
  ASSERT_EQ(S_OK, ByName(projects.pdispVal, L"Item", DISPATCH_PROPERTYGET | DISPATCH_METHOD, {count}, &project));
  ASSERT_EQ(S_OK, ByName(project.pdispVal, L"Components", DISPATCH_PROPERTYGET, {}, &components));
  ASSERT_EQ(S_OK, ByName(components.pdispVal, L"Item", DISPATCH_PROPERTYGET | DISPATCH_METHOD,
                         {CComVariant(L"Module1")}, &component));
  ASSERT_EQ(S_OK, ByName(component.pdispVal, L"Members", DISPATCH_PROPERTYGET, {}, &members));
  ASSERT_EQ(S_OK,
            ByName(members.pdispVal, L"Item", DISPATCH_PROPERTYGET | DISPATCH_METHOD, {CComVariant(L"Sum")}, &member));
  ASSERT_EQ(S_OK, ByName(member.pdispVal, L"Arguments", DISPATCH_PROPERTYGET, {}, &arguments));
  for (LONG i = 1; i <= 2; ++i) {
    CComVariant one;
    ASSERT_EQ(S_OK,
              ByName(arguments.pdispVal, L"Item", DISPATCH_PROPERTYGET | DISPATCH_METHOD, {CComVariant(i)}, &one));
    // Argument 1 gets 2.5 and argument 2 gets 3.5, which gives the 6.0 expected below. The wrapper
    // in one is released after each pass; the values stay because member is held.
    ASSERT_EQ(S_OK, ByName(one.pdispVal, L"Value", DISPATCH_PROPERTYPUT, {CComVariant(i + 1.5)}));
  }
  // Execute r: the script's variable by reference.
  CComVariant r;
  CComVariant byReference;
  byReference.vt = VT_BYREF | VT_VARIANT;
  byReference.pvarVal = &r;
  ASSERT_EQ(S_OK, ByName(member.pdispVal, L"Execute", DISPATCH_METHOD, {byReference}));
  byReference.vt = VT_EMPTY;  // not the holder's to free
  EXPECT_EQ(CComVariant(6.0), r);
  CComVariant type, memberType;
  ASSERT_EQ(S_OK, ByName(member.pdispVal, L"MemberType", DISPATCH_PROPERTYGET, {}, &memberType));
  // Enumeration values arrive as VT_I4. The cast to LONG gives the expected variant the same type,
  // as a CComVariant comparison takes the type into account.
  EXPECT_EQ(CComVariant(static_cast<LONG>(kFunctionVBAMember)), memberType);
  ASSERT_EQ(S_OK, ByName(member.pdispVal, L"Type", DISPATCH_PROPERTYGET, {}, &type));
  EXPECT_EQ(CComVariant(static_cast<LONG>(kVBAMemberObject)), type);
  CComVariant wrong;
  // The method's own error code comes back through the late-bound call unchanged, not wrapped in a
  // general one.
  EXPECT_EQ(E_INVALIDARG,
            ByName(projects.pdispVal, L"Item", DISPATCH_PROPERTYGET | DISPATCH_METHOD, {CComVariant(0)}, &wrong));
  // The host's own objects answer by name as well.
  CComVariant vba, name;
  ASSERT_EQ(S_OK, ByName(component.pdispVal, L"VBComponent", DISPATCH_PROPERTYGET, {}, &vba));
  ASSERT_EQ(S_OK, ByName(vba.pdispVal, L"Name", DISPATCH_PROPERTYGET, {}, &name));
  EXPECT_EQ(CComVariant(L"Module1"), name);
}

TEST_F(VbaObjects, ADocumentsProjectThroughTheSupportInterface) {
  WriteDocument("p.zpf", 1, QzVbaTest::ProjectText("DocProject", {{"Module1", 1, {{"Help", 5, "record"}}}}));
  // The empty project text makes a document without a VBA project, for which the support interface
  // has to answer E_FAIL.
  WriteDocument("q.zpf", 1, "");
  FWxSceneDoc* scene = Open("p.zpf");
  FWxSceneDoc* bare = Open("q.zpf");
  ASSERT_NE(nullptr, scene);
  // The support interface is reached by QueryInterface from the project collection, not from the
  // server.
  CComQIPtr<_IQzVBASupport> support(projects_);
  ASSERT_NE(nullptr, support);
  CComPtr<TalmarisVBAProject> project, again, none;
  EXPECT_EQ(E_INVALIDARG, support->GetDocumentProject(nullptr, &project));
  EXPECT_EQ(E_INVALIDARG, support->GetDocumentProject(scene, nullptr));
  EXPECT_EQ(E_FAIL, support->GetDocumentProject(bare, &none));
  ASSERT_EQ(S_OK, support->GetDocumentProject(scene, &project));
  ASSERT_EQ(S_OK, support->GetDocumentProject(scene, &again));
  EXPECT_EQ(project, again);
  VBAProjectTypeEnum type = kUserVBAProject;
  ASSERT_EQ(S_OK, project->get_ProjectType(&type));
  EXPECT_EQ(kDocumentVBAProject, type);
  // A document's project closes only with its document.
  EXPECT_EQ(E_FAIL, project->Close());
  // Both wrappers are let go before the document closes. The documents are closed here because the
  // clean-up loop in TearDown skips projects that belong to one.
  project.Release();
  again.Release();
  ASSERT_EQ(S_OK, SVxUtil::GetDocManager()->CloseDocument(scene));
  ASSERT_EQ(S_OK, SVxUtil::GetDocManager()->CloseDocument(bare));
}

}  // namespace

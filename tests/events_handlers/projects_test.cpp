// The handlers of projects, of objects the user interface wraps, of the Application's object and
// of its named items.
#include <gtest/gtest.h>

#include <atlcomcli.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "fwxappevent.h"
#include "handlers_fixture.h"
#include "qzcomponentobjects.h"
#include "qzcontrol.h"
#include "qzdeferredevents.h"
#include "qzfilelocations.h"
#include "qzfilerefutil.h"
#include "qzpandelipvtfactory.h"
#include "qztest_fakes.h"
#include "qztest_uipvtfactory.h"
#include "qztest_vtable.h"
#include "qztext.h"
#include "rsenotifier.h"
#include "svxapp.h"
#include "utxidle.h"
#include "utxproject.h"

using namespace QzEventsTest;
using ATL::CComPtr;

namespace {

// These are the numbers the tests read back in a fired call's timing argument. The notifier itself
// takes only the masks kBefore and kAfter, so RaiseProject and RaiseObject translate: kAbortTiming
// is sent as kAfter on an event marked failed. The private factory's Notify calls take the numbers
// as they are.
constexpr LONG kBeforeTiming = 4097, kAfterTiming = 4098, kAbortTiming = 4099;

// An API object from outside the library: its Parent, read by name, is the object given (none: the
// read fails).
class ChildObject : public QzTest::FakeObject<IDispatch> {
 public:
  // The CComPtr takes its own reference, so a child keeps its parent's interface alive until the
  // child is destroyed.
  explicit ChildObject(IDispatch* parent) : parent_(parent) {}
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    *count = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  // Answers for one name per call, matched with its exact letter case. The id 7 has no meaning
  // beyond this class; it only has to agree with the check in Invoke.
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
    if (count != 1 || std::wstring(names[0]) != L"Parent") return DISP_E_UNKNOWNNAME;
    ids[0] = 7;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS*, VARIANT* result, EXCEPINFO*,
                                   UINT*) override {
    // The call flags are not looked at, so a property read and a method call get the same answer.
    // Without a result to fill there is nowhere to put the parent, and the call is refused.
    if (id != 7 || !result) return DISP_E_MEMBERNOTFOUND;
    // A child built with nullptr knows the name Parent but fails when it is read. The tests use
    // this as the broken chain, as opposed to a chain that ends in a document of no API kind.
    if (!parent_) return E_FAIL;
    VariantInit(result);
    result->vt = VT_DISPATCH;
    result->pdispVal = parent_;
    // The result carries a reference of its own that the caller drops when clearing the variant.
    // Without this AddRef that clearing would take away the one parent_ holds.
    parent_->AddRef();
    return S_OK;
  }

 private:
  CComPtr<IDispatch> parent_;
};

// Gives each test its own factory, recording user interface and temporary directory. Project files
// are really written to disk by ProjectFile, events are sent by RaiseProject, and the recorded
// sink calls are then read with Value and Text.
class Projects : public HandlersFixture {
 protected:
  void SetUp() override {
    HandlersFixture::SetUp();
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_QzFileRefPvtFactory, nullptr, CLSCTX_INPROC_SERVER,
                                     IID__IQzFileRefPvtFactory, reinterpret_cast<void**>(&m_fileRef)));
    m_ui.Install();
    std::string pattern = (std::filesystem::temp_directory_path() / "qz-appevents-XXXXXX").string();
    // mkdtemp replaces the six X characters inside the string's own buffer, so the path may be
    // copied to m_root only after this call. A failed ASSERT here ends SetUp and skips the test
    // body, but TearDown still runs.
    ASSERT_NE(nullptr, mkdtemp(pattern.data()));
    m_root = pattern;
    QzControl::Capture("UTxProject");
    QzControl::Capture("modelobjects");
  }
  void TearDown() override {
    m_ui.Uninstall();
    m_fileRef.Release();
    std::error_code ignored;
    // The overload with an error code does not throw on a file system error, so a directory that
    // cannot be removed does not fail the test.
    std::filesystem::remove_all(m_root, ignored);
    HandlersFixture::TearDown();
  }

  // A null server or vault leaves its entry as UTxProjectData made it, while an empty string is
  // stored as an empty entry. The display name test depends on the difference: L"" for the vault
  // gives "novault+", no entries at all give "site".
  std::wstring ProjectFile(const std::string& name, const wchar_t* server = nullptr, const wchar_t* vault = nullptr) {
    const std::wstring file = QzText::FromUtf8((m_root / name).string());
    UTxProjectData data;
    if (server) data.dovrin[0] = server;
    if (vault) data.dovrin[1] = vault;
    EXPECT_EQ(S_OK, UTxProject::Save(file, data));
    return file;
  }
  CComPtr<IDispatch> ProjectFor(const std::wstring& file) {
    CComPtr<IDispatch> project;
    EXPECT_EQ(S_OK, m_fileRef->GetProject(file.c_str(), &project));
    return project;
  }
  // An abort is an after notification whose event is already marked failed when it is sent. The
  // old name is set only when it is not empty, and the result is the event's failed state once the
  // handlers have run.
  bool RaiseProject(int number, int kind, const std::wstring& file, LONG timing, const std::wstring& old = L"") {
    FWxAppEvent event(SVxApp::Get(), number, nullptr);
    event.SetKind(kind);
    event.SetFileName(file);
    if (!old.empty()) event.SetOldFileName(old);
    if (timing == kAbortTiming) event.SetFailed(true);
    RSeNotifier::NotifyOf(event, timing == kBeforeTiming ? kBefore : kAfter);
    return event.Failed();
  }
  // The context is the second argument of a fired call. A call without one gives VT_EMPTY, the
  // same as a key that holds nothing, so a test that expects VT_EMPTY needs ContextNames as well
  // to show that the key is there.
  static ATL::CComVariant Value(const QzTest::SinkCall& call, const wchar_t* key) {
    ATL::CComVariant value;
    CComPtr<NameValueMap> context;
    if (call.args.size() > 1 && call.args[1].pdispVal)
      call.args[1].pdispVal->QueryInterface(IID_NameValueMap, reinterpret_cast<void**>(&context));
    if (context) context->get_Value(ATL::CComBSTR(key), &value);
    return value;
  }
  // Anything but a string comes back as "?", so a missing or wrongly typed value shows up as a
  // failed comparison instead of a read through a pointer that is not a string.
  static std::wstring Text(const QzTest::SinkCall& call, const wchar_t* key) {
    ATL::CComVariant value = Value(call, key);
    return value.vt == VT_BSTR ? std::wstring(value.bstrVal) : L"?";
  }
  // Counts entries equal to the whole text; an entry that merely contains it is not counted.
  static size_t Count(const std::string& channel, const std::string& entry) {
    size_t n = 0;
    for (const std::string& e : QzControl::LogEntries(channel)) n += e == entry;
    return n;
  }

  CComPtr<_IQzFileRefPvtFactory> m_fileRef;
  QzTest::RecordingUIPvtFactory m_ui;
  std::filesystem::path m_root;
};

// The event number picks the dispatch id and the set of keys, the kind picks the reason. Kinds 1
// and 7 have no reason text, yet the event fires and the Reason key is present. For example 0x628
// with kind 5 before gives 3000639, 4097 and "ProjectRenamed".
TEST_F(Projects, EachKindAndTimingFiresWithItsReasonAndTheProjectObject) {
  const std::wstring file = ProjectFile("site.tpj");
  struct Case {
    int number;
    int kind;
    LONG timing;
    const char* fired;
    const wchar_t* reason;  // null: the key holds VT_EMPTY
    std::vector<std::string> keys;
  } cases[] = {
      {0x60C, 0, kBeforeTiming, "300061D 4097 object", L"ProjectActivated", {"Reason", "FileName"}},
      {0x60C, 2, kAfterTiming, "300061D 4098 object", L"ProjectSaved", {"Reason", "FileName"}},
      {0x60C, 3, kAbortTiming, "300061D 4099 object", L"ProjectModified", {"Reason", "FileName"}},
      {0x60C, 1, kAfterTiming, "300061D 4098 object", nullptr, {"Reason", "FileName"}},
      {0x627, 4, kAfterTiming, "3000638 4098 object", L"ProjectDeleted", {"Reason", "FileName"}},
      {0x628, 5, kBeforeTiming, "3000639 4097 object", L"ProjectRenamed", {"Reason", "FileName", "OldFileName"}},
      {0x628, 7, kAfterTiming, "3000639 4098 object", nullptr, {"Reason", "FileName", "OldFileName"}},
  };
  // Held for the whole loop, so that the pointer each event passes can be compared with one that
  // is still alive.
  CComPtr<IDispatch> project = ProjectFor(file);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fired);
    ClearAll();
    QzControl::ClearLog("UTxProject");
    // Every case is given an old name, though only 0x628 may show it: the key lists for 0x60C and
    // 0x627 would fail if OldFileName turned up there.
    RaiseProject(c.number, c.kind, file, c.timing, L"C:\\old.tpj");
    ASSERT_EQ((std::vector<std::string>{c.fired}), Fired());
    const QzTest::SinkCall& call = m_sink->Calls()[0];
    EXPECT_EQ(project.p, call.args.back().pdispVal) << "one project object per file";
    EXPECT_EQ(c.keys, ContextNames(call));
    if (c.reason) {
      EXPECT_EQ(c.reason, Text(call, L"Reason"));
    } else {
      EXPECT_EQ(VT_EMPTY, Value(call, L"Reason").vt);
    }
    EXPECT_EQ(file, Text(call, L"FileName"));
    if (c.number == 0x628) EXPECT_EQ(L"C:\\old.tpj", Text(call, L"OldFileName"));
    // The refresh depends on the timing alone. It is expected once for each plain after, also for
    // kind 1 and kind 7 that have no reason, and not at all for a before or an abort.
    EXPECT_EQ(c.timing == kAfterTiming ? 1u : 0u, Count("UTxProject", "RefreshCurrentProjectInfo"));
  }
}

// Three ways to end up without a project: an empty file name, a factory call that fails, and no
// factory. The sink is checked once at the end, so a call from any of the three events fails the
// test.
TEST_F(Projects, WithoutAProjectObjectNothingFires) {
  RaiseProject(0x60C, 0, L"", kAfterTiming);  // no file: no project
  QzControl::FailNext("FileRefPvtFactory.GetProject", 1, E_OUTOFMEMORY);
  RaiseProject(0x627, 4, ProjectFile("gone.tpj"), kAfterTiming);
  // CComPtr::Release also sets the pointer to null, so the second Release in TearDown does
  // nothing.
  m_fileRef.Release();  // the factory gone
  RaiseProject(0x628, 5, ProjectFile("renamed.tpj"), kBeforeTiming);
  EXPECT_TRUE(Fired().empty());
}

// Raises the same events by two other routes, first the private factory's Notify methods and then
// a change of the file locations file. Both must give the calls that RaiseProject gives for the
// same kind and timing.
TEST_F(Projects, ThePrivateFactorysNotificationsAndTheFileLocations) {
  _IQzPandeliPvtFactory* factory = QzFileRefUtil::PandeliPvtFactory();
  ASSERT_NE(nullptr, factory);
  const std::wstring file = ProjectFile("notified.tpj");
  EXPECT_EQ(S_OK, factory->NotifyProjectEvent(file.c_str(), 1, kBeforeTiming));
  EXPECT_EQ(S_OK, factory->NotifyProjectEvent(file.c_str(), 2, kAbortTiming));
  EXPECT_EQ(S_OK, factory->NotifyProjectDeleted(file.c_str(), 4, kAfterTiming));
  // The old name comes first and the new one second, the reverse of the order in RaiseProject. The
  // check of OldFileName on the fourth call would catch a swap.
  EXPECT_EQ(S_OK, factory->NotifyProjectRenamed(L"C:\\was.tpj", file.c_str(), 5, kAfterTiming));
  EXPECT_EQ(S_OK, factory->NotifyAppEvent1574(file.c_str(), 0, kAfterTiming));  // not an application event
  ASSERT_EQ((std::vector<std::string>{"300061D 4097 object", "300061D 4099 object", "3000638 4098 object",
                                      "3000639 4098 object"}),
            Fired());
  EXPECT_EQ(VT_EMPTY, Value(m_sink->Calls()[0], L"Reason").vt);
  EXPECT_EQ(L"ProjectSaved", Text(m_sink->Calls()[1], L"Reason"));
  EXPECT_EQ(L"C:\\was.tpj", Text(m_sink->Calls()[3], L"OldFileName"));

  // Activating a project through the file locations: before and after; a project that cannot be
  // made active reports its after as aborted.
  ClearAll();
  const char* previous = std::getenv("TALMARIS_REGISTRY_FILE");
  // The text is copied before setenv, which may invalidate what getenv returned. From then on
  // previous is only tested for null, to tell a variable that was unset from one that was empty.
  const std::string saved = previous ? previous : "";
  setenv("TALMARIS_REGISTRY_FILE", (m_root / "registry.reg").c_str(), 1);
  {
    // The inner scope releases the file locations object before the environment variable gets its
    // old value back, so the object works with the test's own registry file for its whole life.
    CComPtr<FileLocations> locations;
    ASSERT_EQ(S_OK, QzCreateApiObject<CQzFileLocations>(&locations.p));
    EXPECT_EQ(S_OK, locations->put_FileLocationsFile(ATL::CComBSTR(file.c_str())));
    const std::wstring missing = QzText::FromUtf8((m_root / "missing.tpj").string());
    EXPECT_TRUE(FAILED(locations->put_FileLocationsFile(ATL::CComBSTR(missing.c_str()))));
  }
  if (previous) setenv("TALMARIS_REGISTRY_FILE", saved.c_str(), 1);
  else unsetenv("TALMARIS_REGISTRY_FILE");
  // The first pair comes from the file that exists, the second from the missing one. The failed
  // put still has its before event, because that goes out ahead of the attempt.
  ASSERT_EQ((std::vector<std::string>{"300061D 4097 object", "300061D 4098 object", "300061D 4097 object",
                                      "300061D 4099 object"}),
            Fired());
  EXPECT_EQ(L"ProjectActivated", Text(m_sink->Calls()[1], L"Reason"));
  EXPECT_EQ(file, Text(m_sink->Calls()[1], L"FileName"));
}

// The user interface is asked whether it wants the name on every 0x60C event, whatever the timing
// or kind. It is given one only on a plain after of kind 0 or 3 when it said yes. The name is the
// file's stem, followed by "+" and the vault if the project has a vault entry, even an empty one.
TEST_F(Projects, TheUserInterfaceShowsTheActivatedOrModifiedProjectsName) {
  const std::wstring plain = ProjectFile("site.tpj");
  const std::wstring vaulted = ProjectFile("vaulted.tpj", L"pdm.example", L"Vault");
  const std::wstring noVault = ProjectFile("novault.tpj", L"pdm.example", L"");
  struct Case {
    const char* what;
    LONG timing;
    bool wants;
    int kind;
    std::wstring file;
    const char* shown;  // null: no name passed
  } cases[] = {
      {"activated, a vault", kAfterTiming, true, 0, vaulted, "\"vaulted+Vault\""},
      {"modified, an empty vault", kAfterTiming, true, 3, noVault, "\"novault+\""},
      {"activated, no vault", kAfterTiming, true, 0, plain, "\"site\""},
      {"saved", kAfterTiming, true, 2, vaulted, nullptr},
      {"not asked for", kAfterTiming, false, 0, vaulted, nullptr},
      {"before", kBeforeTiming, true, 0, vaulted, nullptr},
      {"aborted", kAbortTiming, true, 0, vaulted, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    m_ui.ClearCalls();
    m_ui.SetWantsProjectName(c.wants);
    QzControl::ClearLog("modelobjects");
    RaiseProject(0x60C, c.kind, c.file, c.timing);
    std::vector<std::string> calls;
    // Keeps only the calls at positions 40 and 41 and cuts each at its parenthesis, so that "41
    // SetProjectName(...)" compares equal to the bare name. The argument is checked separately
    // below.
    for (const std::string& text : m_ui.CallTexts())
      if (text.rfind("40 ", 0) == 0 || text.rfind("41 ", 0) == 0) calls.push_back(text.substr(0, text.find('(')));
    std::vector<std::string> expected = {"40 WantsProjectName"};
    if (c.shown) expected.push_back("41 SetProjectName");
    EXPECT_EQ(expected, calls);
    // Relies on the name being the last thing the user interface is told for this event.
    if (c.shown) EXPECT_EQ(c.shown, m_ui.Calls().back().arguments);
    EXPECT_EQ(c.shown ? 1u : 0u, Count("modelobjects", "ResetVelumLibManagerAllLoaded"));
  }
  // A user interface that refuses the name: the libraries are not reset.
  m_ui.SetWantsProjectName(true);
  // With position 41 made to fail, the name is offered but not taken. The reset of the libraries
  // therefore hangs on the success of that call, not merely on its having been made.
  m_ui.SetResult(41, E_FAIL);
  QzControl::ClearLog("modelobjects");
  RaiseProject(0x60C, 0, vaulted, kAfterTiming);
  EXPECT_EQ(0u, Count("modelobjects", "ResetVelumLibManagerAllLoaded"));
}

// Calls the interfaces by their place in the method table, so a method that is moved, added or
// removed in the declaration shows up here even if every caller by name still compiles.
TEST_F(Projects, TheFileReferenceFactorysProjectsByPosition) {
  const std::wstring file = ProjectFile("pos.tpj", L"pdm", L"Main");
  // Plain pointers receive the results of these calls, so each one that succeeds has to be
  // released by hand: again right after the comparison, project at the end.
  IDispatch* project = nullptr;
  ASSERT_EQ(S_OK, QzTest::CallAtPosition(m_fileRef.p, 20, file.c_str(), &project));
  IDispatch* again = nullptr;
  std::wstring upper = file;
  // The whole path is raised to upper case, directories included, so the same object can come back
  // only if the lookup itself ignores letter case.
  for (wchar_t& c : upper) c = static_cast<wchar_t>(std::towupper(c));
  ASSERT_EQ(S_OK, QzTest::CallAtPosition(m_fileRef.p, 20, upper.c_str(), &again));
  EXPECT_EQ(project, again) << "letter case does not make another project";
  again->Release();
  EXPECT_EQ(E_INVALIDARG, QzTest::CallAtPosition(m_fileRef.p, 20, L"", &again));
  // The variable still held the old pointer from the call before, so null here shows that the
  // refused call cleared its output.
  EXPECT_EQ(nullptr, again);
  // Called without any arguments, so each of these positions has to answer before it touches one.
  for (int position = 6; position < 20; ++position)
    EXPECT_EQ(E_NOTIMPL, QzTest::CallAtPosition(m_fileRef.p, position));

  CComPtr<_IQzProject> face;
  ASSERT_EQ(S_OK, project->QueryInterface(IID__IQzProject, reinterpret_cast<void**>(&face)));
  _IQzProjectNameSource* source = nullptr;
  ASSERT_EQ(S_OK, QzTest::CallAtPosition(face.p, 10, &source));
  BSTR first = nullptr, second = nullptr;
  EXPECT_EQ(S_OK, QzTest::CallAtPosition(source, 10, &first));
  EXPECT_EQ(S_OK, QzTest::CallAtPosition(source, 12, &second));
  EXPECT_EQ(L"pos", std::wstring(first));
  EXPECT_EQ(L"Main", std::wstring(second));
  // Both strings belong to the caller, who has to free them.
  SysFreeString(first);
  SysFreeString(second);
  // The file gone (a deleted project): its name still, no vault.
  std::filesystem::remove(m_root / "pos.tpj");
  // Starts from a value that is neither null nor a real string, so the null check below proves
  // that the method wrote its output. It must not be passed to SysFreeString.
  second = reinterpret_cast<BSTR>(1);
  // The same source gave "Main" while the file existed, so the vault is looked up again on each
  // request and not remembered. S_FALSE is a success code: having no second name is not an error.
  EXPECT_EQ(S_FALSE, source->GetSecondaryName(&second));
  EXPECT_EQ(nullptr, second);
  source->Release();
  project->Release();
}

// The objects of the user interface and the Application, and named items.
class Objects : public Projects {
 protected:
  // Prepares one address per situation: a child in a part, a child in a document of no API kind, a
  // child whose parent cannot be read, and an address that is accepted but has no API object.
  // m_frameworkUnknown is deliberately left out, so the user interface does not accept it.
  void SetUp() override {
    Projects::SetUp();
    RepDocument& part = NewRepDocument("wrapped.zpf");
    RepDocument& plain = NewRepDocument("plain.zpf", 16);  // a document of no API kind
    CComPtr<IDispatch> partFace, plainFace;
    part.api->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&partFace));
    plain.api->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&plainFace));
    m_children.push_back(std::make_unique<ChildObject>(partFace));
    m_children.push_back(std::make_unique<ChildObject>(plainFace));
    m_children.push_back(std::make_unique<ChildObject>(nullptr));
    // These pointers do not own; they are valid until m_children is cleared.
    m_inPart = m_children[0].get();
    m_inPlain = m_children[1].get();
    m_orphan = m_children[2].get();
    m_ui.AcceptObject(&m_frameworkInPart, m_inPart);
    m_ui.AcceptObject(&m_frameworkInPlain, m_inPlain);
    m_ui.AcceptObject(&m_frameworkOrphan, m_orphan);
    m_ui.AcceptObject(&m_frameworkUnwrapped, nullptr);
  }
  // The children are deleted by their unique_ptr whatever references remain, so each place that
  // may still point to one is emptied first: the recorded calls, the Application's object and the
  // user interface.
  void TearDown() override {
    ClearAll();  // the records hold the item and the children
    App().activeApplicationObject.Release();
    App().applicationItems.clear();
    m_ui.Uninstall();
    m_children.clear();  // they hold the documents' faces
    Projects::TearDown();
  }
  // The event has no fields of its own for a named item, so the item's name travels as the file
  // name and the name of its value as the old file name. A null value leaves the event's value
  // unset.
  void RaiseObject(int number, LONG timing, void* second, const std::wstring& name = L"",
                   const std::wstring& valueName = L"", const VARIANT* value = nullptr) {
    FWxAppEvent event(SVxApp::Get(), number, nullptr);
    event.SetSecondObject(second);
    event.SetFileName(name);
    event.SetOldFileName(valueName);
    if (value) event.SetValue(*value);
    if (timing == kAbortTiming) event.SetFailed(true);
    RSeNotifier::NotifyOf(event, timing == kBeforeTiming ? kBefore : kAfter);
  }
  // "<dispid> <timing> <inPart|inPlain|orphan|application|item|null>" per call.
  std::vector<std::string> Named() {
    std::vector<std::string> described;
    for (const QzTest::SinkCall& call : m_sink->Calls()) {
      IDispatch* object = call.args.back().vt == VT_DISPATCH ? call.args.back().pdispVal : nullptr;
      // The Application's object has to be compared before the children, because the tests use one
      // of the children for it. With m_inPart in that role, a later check would label the call
      // "inPart" and hide which source the object came from.
      std::string label = object == nullptr                                     ? "null"
                          : object == App().activeApplicationObject.p           ? "application"
                          : object == static_cast<IDispatch*>(m_inPart)         ? "inPart"
                          : object == static_cast<IDispatch*>(m_inPlain)        ? "inPlain"
                          : object == static_cast<IDispatch*>(m_orphan)         ? "orphan"
                                                                                : "item";
      char head[32];
      std::snprintf(head, sizeof head, "%lX %ld ", static_cast<unsigned long>(call.dispid),
                    static_cast<long>(call.args[2].lVal));
      described.push_back(head + label);
    }
    return described;
  }

  std::vector<std::unique_ptr<ChildObject>> m_children;
  QzTest::FakeDispatch m_item;
  ChildObject* m_inPart = nullptr;
  ChildObject* m_inPlain = nullptr;
  ChildObject* m_orphan = nullptr;
  // Only the addresses of these integers matter. They are passed as the framework's object
  // pointers, and their values are not used.
  int m_frameworkInPart = 0, m_frameworkInPlain = 0, m_frameworkOrphan = 0, m_frameworkUnwrapped = 0,
      m_frameworkUnknown = 0;
};

// Each event is raised and checked twice, at once and after an idle run. Only 0x60D waits, and its
// abort is told as a plain 4098. An event can also be dropped for its object: 0x60E before fires
// for a child in a part but not for one in a document of no API kind, while 0x611 fires for both.
TEST_F(Objects, WrappedObjectsByTimingAcceptanceAndDocument) {
  struct Case {
    int number;
    LONG timing;
    void* second;
    std::vector<std::string> atOnce;
    std::vector<std::string> atDrain;
  } cases[] = {
      // 0x60D: before at once with no object; after and abort wait, for a complete chain only.
      {0x60D, kBeforeTiming, &m_frameworkInPart, {"300061F 4097 null"}, {}},
      {0x60D, kAfterTiming, &m_frameworkInPart, {}, {"300061F 4098 inPart"}},
      {0x60D, kAbortTiming, &m_frameworkInPart, {}, {"300061F 4098 inPart"}},
      {0x60D, kAfterTiming, &m_frameworkOrphan, {}, {}},
      {0x60D, kAfterTiming, &m_frameworkInPlain, {}, {}},
      {0x60D, kAfterTiming, &m_frameworkUnwrapped, {}, {}},
      {0x60D, kAfterTiming, &m_frameworkUnknown, {}, {}},
      // 0x60E: after with no object, 4098; before and abort with it, a broken chain too.
      {0x60E, kAfterTiming, &m_frameworkInPart, {"3000622 4098 null"}, {}},
      {0x60E, kBeforeTiming, &m_frameworkInPart, {"3000622 4097 inPart"}, {}},
      {0x60E, kAbortTiming, &m_frameworkOrphan, {"3000622 4099 orphan"}, {}},
      {0x60E, kBeforeTiming, &m_frameworkInPlain, {}, {}},
      {0x60E, kBeforeTiming, &m_frameworkUnknown, {}, {}},
      // 0x611, 0x612: every timing, the wrapped object whatever its document.
      {0x611, kBeforeTiming, &m_frameworkInPlain, {"3000635 4097 inPlain"}, {}},
      {0x611, kAbortTiming, &m_frameworkOrphan, {"3000635 4099 orphan"}, {}},
      {0x612, kAfterTiming, &m_frameworkInPart, {"3000636 4098 inPart"}, {}},
      {0x612, kAfterTiming, &m_frameworkUnwrapped, {}, {}},
      {0x612, kAfterTiming, nullptr, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << std::hex << c.number << " " << std::dec << c.timing);
    ClearAll();
    RaiseObject(c.number, c.timing, c.second);
    EXPECT_EQ(c.atOnce, Named());
    ClearAll();
    // ClearAll empties the records but not the queue, so the count still stands here. It must
    // equal the number of calls expected later, which shows that an event with an unsuitable
    // object is dropped when it is raised and not when the queue is drained.
    EXPECT_EQ(c.atDrain.size(), CQzDeferedPandeliEvent::QueuedCount());
    UTxIdle::RunIdle();
    EXPECT_EQ(c.atDrain, Named());
  }
}

// The object fired is the Application's own, not the one in the event. For 0x60F the event's
// object only has to be accepted by the user interface: the address without an API object still
// fires, the unknown one does not. Without an Application object none of the three events fires.
TEST_F(Objects, TheApplicationsObject) {
  struct Case {
    int number;
    LONG timing;
    void* second;
    ChildObject* application;
    std::vector<std::string> fired;
  } cases[] = {
      {0x60F, kAfterTiming, &m_frameworkInPart, m_inPart, {"3000623 4098 application"}},
      {0x60F, kAbortTiming, &m_frameworkUnwrapped, m_inPart, {"3000623 4099 application"}},
      {0x60F, kAfterTiming, &m_frameworkUnknown, m_inPart, {}},
      {0x60F, kBeforeTiming, &m_frameworkInPart, m_inPart, {}},
      {0x60F, kAfterTiming, &m_frameworkInPart, nullptr, {}},
      {0x610, kBeforeTiming, nullptr, m_inPart, {"3000624 4097 application"}},
      {0x610, kAbortTiming, nullptr, m_inPart, {"3000624 4099 application"}},
      {0x610, kAfterTiming, nullptr, m_inPart, {}},
      {0x610, kBeforeTiming, nullptr, nullptr, {}},
      // 0x613: the document of the object itself; a document of no API kind drops it, a broken
      // chain does not.
      {0x613, kAfterTiming, nullptr, m_inPart, {"3000620 4098 application"}},
      {0x613, kBeforeTiming, nullptr, m_orphan, {"3000620 4097 application"}},
      {0x613, kAfterTiming, nullptr, m_inPlain, {}},
      {0x613, kAfterTiming, nullptr, nullptr, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << std::hex << c.number << " " << std::dec << c.timing);
    ClearAll();
    // Must be set before the event is raised, and stay set until Named has run, which compares the
    // fired object with it.
    App().activeApplicationObject = c.application;
    RaiseObject(c.number, c.timing, c.second);
    EXPECT_EQ(c.fired, Named());
  }
}

// The item is passed only at the timings where it should exist: 0x614 has none before, 0x615 has
// none after. 0x616 and 0x617 fire only at some timings and skip the rest. A name that is not
// found does not stop 0x615, which fires with a null object.
TEST_F(Objects, NamedItemsByTheirTimingTable) {
  App().applicationItems = {{L"Left", &m_item}};
  struct Case {
    int number;
    LONG timing;
    const wchar_t* name;
    std::vector<std::string> fired;
  } cases[] = {
      {0x614, kBeforeTiming, L"Left", {"3000631 4097 null"}},
      {0x614, kAfterTiming, L"Left", {"3000631 4098 item"}},
      {0x614, kAbortTiming, L"Left", {"3000631 4099 item"}},
      {0x615, kBeforeTiming, L"Left", {"3000630 4097 item"}},
      {0x615, kAfterTiming, L"Left", {"3000630 4098 null"}},
      {0x615, kAbortTiming, L"Missing", {"3000630 4099 null"}},  // not found: fired without it
      {0x616, kBeforeTiming, L"Left", {}},
      {0x616, kAfterTiming, L"Left", {"300062E 4098 item"}},
      {0x616, kAfterTiming, L"", {}},
      {0x617, kBeforeTiming, L"Left", {"300062F 4097 item"}},
      {0x617, kAfterTiming, L"Left", {}},
      {0x617, kAbortTiming, L"Left", {"300062F 4099 item"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << std::hex << c.number << " " << std::dec << c.timing);
    ClearAll();
    RaiseObject(c.number, c.timing, nullptr, c.name);
    EXPECT_EQ(c.fired, Named());
  }
}

// The event depends on the item, the context on the value. An item that is found fires 0x618 even
// when there is no value to tell, and then the context has no key; a value without an item fires
// nothing.
TEST_F(Objects, ANamedValueAddsOnlyAValueThatIsThere) {
  App().applicationItems = {{L"Left", &m_item}};
  auto make = [](VARTYPE vt) {
    ATL::CComVariant v;
    v.vt = vt;
    return v;
  };
  ATL::CComVariant omitted = make(VT_ERROR);
  // VT_ERROR with this code is how COM marks an optional argument that was left out. The same type
  // with another code, as in failure below, is a real value and must reach the context, so testing
  // the type alone is not enough.
  omitted.scode = DISP_E_PARAMNOTFOUND;
  ATL::CComVariant failure = make(VT_ERROR);
  failure.scode = E_OUTOFMEMORY;
  struct Case {
    const char* what;
    const wchar_t* name;
    ATL::CComVariant value;
    std::vector<std::string> fired;
    bool added;
  } cases[] = {
      {"a number", L"Left", ATL::CComVariant(5L), {"3000632 4098 item"}, true},
      {"a text", L"Left", ATL::CComVariant(L"on"), {"3000632 4098 item"}, true},
      {"an error that is no omission", L"Left", failure, {"3000632 4098 item"}, true},
      {"empty", L"Left", make(VT_EMPTY), {"3000632 4098 item"}, false},
      {"null", L"Left", make(VT_NULL), {"3000632 4098 item"}, false},
      {"omitted", L"Left", omitted, {"3000632 4098 item"}, false},
      {"an item not found", L"Missing", ATL::CComVariant(5L), {}, false},
      {"no name", L"", ATL::CComVariant(5L), {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ClearAll();
    RaiseObject(0x618, kAfterTiming, nullptr, c.name, L"Setting", &c.value);
    ASSERT_EQ(c.fired, Named());
    // Nothing was recorded for these cases, so there is no first call to read.
    if (c.fired.empty()) continue;
    const QzTest::SinkCall& call = m_sink->Calls()[0];
    // The value's name is an argument in its own right and is passed even when the value is not
    // added to the context.
    EXPECT_EQ(L"Setting", std::wstring(call.args[3].bstrVal));
    EXPECT_EQ(c.added ? std::vector<std::string>{"Setting"} : std::vector<std::string>{}, ContextNames(call));
    if (c.added) EXPECT_EQ(c.value, Value(call, L"Setting"));
  }
}

}  // namespace

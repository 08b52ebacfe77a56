// The file-access events: subscription from the first sink to the last, the external resolver's
// questions to the sinks, the resolution and dirtiness contexts, FireResolution by name, and
// reference resolution of an opened document through the sinks.
#include <gtest/gtest.h>

#include <atlcomcli.h>

#include <QzTalmaris.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

#include "events_fixture.h"
#include "fwxdocchangecontext.h"
#include "fwxfileaccesseventsmgr.h"
#include "fwxpreferences.h"
#include "fwxscenedoc.h"
#include "pandelipvtfactory.h"
#include "qzappeventroutines.h"
#include "qzcontrol.h"
#include "qzfileaccessevents.h"
#include "qzprivateinterfaces.h"
#include "qztest_advise.h"
#include "qztest_byname.h"
#include "qztest_events.h"
#include "qztest_uipvtfactory.h"
#include "qztext.h"
#include "rsedocumentfile.h"
#include "svxapp.h"
#include "ufrxrep.h"
#include "utxpath.h"

namespace {

using ATL::CComBSTR;
using ATL::CComPtr;
using ATL::CComVariant;
using QzTest::RecordingSink;

constexpr DISPID kOnFileResolution = 0x03000FB1;
constexpr DISPID kOnFileDirty = 0x03000FB2;

// How a dispatch sink answers a resolution: the code, and the full file name it writes (none: leaves
// it as it came).
struct Answer {
  // Row titles further down use numbers for the codes: 513 is kEventHandled, 514 kEventNotHandled
  // and 515 kEventCanceled. The default makes a sink that watches without answering.
  LONG code = kEventNotHandled;
  // Absent and empty differ: without a value the sink leaves the name as it came, while an empty
  // string is written over it.
  std::optional<std::wstring> name;
  bool failFire = false;  // the sink's result is a failure code (the fire fails)
};

// The names and text values of a recorded call's context.
std::vector<std::string> ContextOf(const QzTest::SinkCall& call, size_t contextArg) {
  // contextArg counts in the reversed order of DISPPARAMS: 2 for a resolution, which has seven
  // arguments, and 1 for a dirty report, which has eight.
  std::vector<std::string> entries;
  ATL::CComQIPtr<NameValueMap> map(call.args[contextArg].pdispVal);
  if (!map) return entries;
  LONG count = 0;
  map->get_Count(&count);
  for (LONG i = 1; i <= count; ++i) {
    CComBSTR name;
    map->get_Name(i, &name);
    CComVariant value;
    map->get_Value(name, &value);
    CComVariant text;
    std::string shown;
    if (value.vt == (VT_ARRAY | VT_BSTR)) {
      LONG upper = -1;
      // upper stays -1 for an array without a readable bound, and the loop is then skipped. The
      // bound is inclusive: two files have upper 1 and are joined as "a|b".
      SafeArrayGetUBound(value.parray, 1, &upper);
      for (LONG k = 0; k <= upper; ++k) {
        BSTR element = nullptr;
        // SafeArrayGetElement returns a copy of the string, which belongs to the caller and is
        // freed below.
        SafeArrayGetElement(value.parray, &k, &element);
        shown += (k ? "|" : "") + QzText::ToUtf8(element ? element : L"");
        SysFreeString(element);
      }
    } else if (value.vt == VT_BOOL) {
      // Compared with both exact values, so a boolean holding 1 instead of VARIANT_TRUE (-1) shows
      // as "?" and fails the comparison.
      shown = value.boolVal == VARIANT_TRUE ? "True" : value.boolVal == VARIANT_FALSE ? "False" : "?";
    } else if (SUCCEEDED(text.ChangeType(VT_BSTR, &value))) {
      shown = QzText::ToUtf8(text.bstrVal ? text.bstrVal : L"");
    }
    entries.push_back(QzText::ToUtf8(std::wstring(name.m_str ? name.m_str : L"")) + "=" + shown);
  }
  return entries;
}

// Sinks connect to one events object in two ways, by dispatch and by vtable, and both kinds leave
// their cookies in one list. TearDown uses that list to disconnect them and then checks that no
// reference is left.
class FileAccessFixture : public QzEventsTest::EventsFixture {
 protected:
  void SetUp() override {
    EventsFixture::SetUp();
    ASSERT_EQ(S_OK, Server()->get_FileAccessEvents(&face_));
    events_ = static_cast<CQzFileAccessEvents*>(App().GetFileAccessEvents());
    ASSERT_NE(nullptr, events_);
  }
  void TearDown() override {
    for (auto& [iid, cookie] : cookies_) QzTest::Unadvise(face_, iid, cookie);
    cookies_.clear();
    face_.Release();
    // These switches are static, so a value left by one test would still be in force in the next.
    QzAppEventRoutines::SetFilesOpenedFlag(false);
    UFRxRep::Struct_DisableResolverAPIEvents(false);
    if (FWxFilePreferences* preferences = FWxPreferences::GetFilePreferences()) preferences->saveFlag1 = false;
    EventsFixture::TearDown();
    EXPECT_EQ(nullptr, CQzFileAccessEvents::Current());
    // The one reference left is the test's own; a higher count means the sink is still held
    // somewhere after everything has been taken down.
    for (auto& sink : sinks_) EXPECT_EQ(1u, sink->Refs()) << sink->Name();
  }

  // A dispatch sink that answers resolutions as told.
  RecordingSink& ConnectSink(const std::string& name, Answer answer = {}) {
    sinks_.push_back(std::make_unique<RecordingSink>(name, DIID_FileAccessEventsSink));
    RecordingSink& sink = *sinks_.back();
    Answer(sink, answer);
    DWORD cookie = 0;
    EXPECT_EQ(S_OK, QzTest::Advise(face_, DIID_FileAccessEventsSink, &sink, &cookie));
    cookies_.emplace_back(DIID_FileAccessEventsSink, cookie);
    return sink;
  }
  // May be called again to give a connected sink another answer. The struct is written ::Answer
  // because this method's name hides it inside the class.
  static void Answer(RecordingSink& sink, const ::Answer& answer) {
    sink.AnswerCode(kOnFileResolution, answer.code);
    sink.AnswerCode(kOnFileDirty, answer.code);
    // The failure result is set but not taken back when failFire is false, so a test that reuses a
    // sink after a failing row must set the result itself.
    if (answer.failFire) sink.AnswerResult(kOnFileResolution, CComVariant(static_cast<LONG>(E_FAIL)));
    const std::optional<std::wstring> name = answer.name;
    sink.OnArguments([name](DISPID dispid, DISPPARAMS& params) {
      if (dispid != kOnFileResolution || !name || params.cArgs != 7) return;
      VARIANT& full = params.rgvarg[1];
      if (full.vt != (VT_BYREF | VT_BSTR)) return;
      // The old string is freed before the pointer is replaced, the rule for a BSTR passed by
      // reference. SysAllocStringLen turns an empty name into an empty string rather than null, so
      // the two cases stay apart.
      SysFreeString(*full.pbstrVal);
      *full.pbstrVal = SysAllocStringLen(name->data(), static_cast<UINT>(name->size()));
    });
  }
  QzTest::RecordingFileAccessSink& ConnectVtableSink(LONG code = kEventNotHandled) {
    vtableSinks_.push_back(std::make_unique<QzTest::RecordingFileAccessSink>());
    QzTest::RecordingFileAccessSink& sink = *vtableSinks_.back();
    sink.code = code;
    DWORD cookie = 0;
    EXPECT_EQ(S_OK, QzTest::Advise(face_, IID_IQzFileAccessEvents, &sink, &cookie));
    // A cookie belongs to the connection point that issued it, so the interface id is kept with
    // it; Unadvise needs both.
    cookies_.emplace_back(IID_IQzFileAccessEvents, cookie);
    return sink;
  }
  void DisconnectAll() {
    for (auto& [iid, cookie] : cookies_) QzTest::Unadvise(face_, iid, cookie);
    cookies_.clear();
  }

  // A reference location of an opened document: the referencing folder's "parts\bolt.zpf".
  static UTxPathLocation Reference(const std::wstring& relative = L"parts\\bolt.zpf") {
    // The folder has 7 characters, so the part relative to it starts at index 7 and reads
    // "parts\bolt.zpf". The same-library mark goes with the library of Referencing(), which is why
    // the sinks see "AsmLib" for this reference.
    const std::wstring folder = L"C:\\asm\\";
    UTxPath path(folder + relative);
    path.SetResolverRelativeStart(folder.size());
    UTxPathLocation location(path);
    location.SetResolverRelative(true);
    location.SetInSameLibAsSource(true);
    return location;
  }
  static UTxPathLocation Referencing() {
    UTxPathLocation location(std::wstring(L"C:\\asm\\top.zaf"));
    location.SetLibrary(L"AsmLib");
    return location;
  }
  // Returns 0 when the sinks did not resolve the reference, and then out is untouched, or 16
  // (kResolved) with the answered file in out. after tells the sinks whether the normal lookup has
  // already been tried.
  int Resolve(const UTxPathLocation& location, bool after, UTxPathLocation& out,
              const UTxResolverData* data = nullptr) {
    return UTxExternalFileResolver::ResolveReference(location, Referencing(), data, after, out);
  }

  CComPtr<FileAccessEventsObject> face_;
  CQzFileAccessEvents* events_ = nullptr;
  std::vector<std::unique_ptr<RecordingSink>> sinks_;
  std::vector<std::unique_ptr<QzTest::RecordingFileAccessSink>> vtableSinks_;
  std::vector<std::pair<IID, DWORD>> cookies_;
};

}  // namespace

TEST_F(FileAccessFixture, TheFirstSinkSubscribesAndTheLastOneLeavingUndoesAllButTheUserInterface) {
  QzTest::RecordingUIPvtFactory ui;
  ui.Install();
  EXPECT_EQ(nullptr, CQzFileAccessEvents::Current());
  EXPECT_FALSE(events_->HasResolver());
  ConnectSink("first");
  ConnectVtableSink();
  EXPECT_EQ(events_, CQzFileAccessEvents::Current());
  EXPECT_TRUE(events_->HasResolver());
  EXPECT_EQ(events_->SupportFace(), SVxApp::GetFileAccessEventsMgr()->Client());
  size_t told = 0;
  for (const auto& call : ui.Calls()) told += call.position == 46 ? 1 : 0;
  EXPECT_EQ(1u, told);
  // The client face is the framework's, never handed out.
  CComPtr<IUnknown> support;
  EXPECT_EQ(E_NOINTERFACE, face_->QueryInterface(IID__IQzFileAccessEventsSupport, reinterpret_cast<void**>(&support)));

  DisconnectAll();
  EXPECT_EQ(nullptr, CQzFileAccessEvents::Current());
  EXPECT_FALSE(events_->HasResolver());
  EXPECT_EQ(nullptr, SVxApp::GetFileAccessEventsMgr()->Client());
  // The log is emptied first, so that an entry found after Resolve could only come from that call.
  // With no sink left there must be none.
  QzControl::ClearLog("UTxExternalFileResolver");
  UTxPathLocation out;
  EXPECT_EQ(0, Resolve(Reference(), false, out));
  EXPECT_TRUE(QzControl::LogEntries("UTxExternalFileResolver").empty());
  // Counted afresh over the whole record: still one, so leaving neither takes back nor repeats the
  // notice to the user interface.
  told = 0;
  for (const auto& call : ui.Calls()) told += call.position == 46 ? 1 : 0;
  EXPECT_EQ(1u, told);
  ui.Uninstall();
}

TEST_F(FileAccessFixture, ASinkLeavingDuringItsResolutionAndTheObjectGoingWhileSubscribed) {
  // The last sink leaves inside the resolver's question: the resolver is deleted under its own call.
  RecordingSink& sink = ConnectSink("leaving", {kEventHandled, L"C:\\moved\\bolt.zpf"});
  // ConnectSink has just added this sink, so the last entry holds its cookie. It is copied because
  // the callback empties the list.
  const DWORD cookie = cookies_.back().second;
  // The handler closes the connection that is delivering the call. Clearing cookies_ keeps
  // TearDown from closing it a second time.
  sink.OnInvoke([this, cookie](RecordingSink&) {
    QzTest::Unadvise(face_, DIID_FileAccessEventsSink, cookie);
    cookies_.clear();
  });
  Answer(sink, {kEventHandled, L"C:\\moved\\bolt.zpf"});
  UTxPathLocation out;
  // The answer still arrives although the subscription ended in the middle of the call.
  EXPECT_EQ(UTxExternalFileResolver::kResolved, Resolve(Reference(), false, out));
  EXPECT_EQ(L"C:\\moved\\bolt.zpf", out.FilePath());
  EXPECT_EQ(nullptr, CQzFileAccessEvents::Current());

  // Subscribed when the Application lets it go.
  sink.OnInvoke(nullptr);
  ConnectSink("staying");
  // The face and the cookies are dropped without Unadvise, so the connection is still open when
  // the Application goes. The release alone must end the subscription.
  face_.Release();
  cookies_.clear();
  ReleaseApplication();
  EXPECT_EQ(nullptr, CQzFileAccessEvents::Current());
  EXPECT_EQ(nullptr, SVxApp::GetFileAccessEventsMgr()->Client());
  EXPECT_EQ(0, Resolve(Reference(), false, out));
}

namespace {

enum class Loc { Plain, ResolverRelative, LibraryRelative, LibraryRelativeOwnEmpty, OtherPathType };

// One question and its expected outcome. A row whose relative is null ends after the check that
// the dispatch sink was not called; its library is not looked at.
struct ResolveRow {
  const char* name;
  Loc location;
  ::Answer answer;
  bool after;
  int status;
  const wchar_t* out;           // the resolved file, when status is 16
  const char* relative;         // what the sink saw; null: no sink called
  const char* library;          // null: a null BSTR
  // True where the dispatch sink was asked and left the code at kEventNotHandled; another code
  // keeps the vtable sinks from being asked.
  bool vtableAsked;
};

UTxPathLocation Make(Loc kind) {
  UTxPathLocation location;
  switch (kind) {
    case Loc::Plain:
      location = UTxPathLocation(std::wstring(L"C:\\lib\\bolt.zpf"));
      break;
    case Loc::ResolverRelative: {
      UTxPath path(L"C:\\asm\\parts\\bolt.zpf");
      path.SetResolverRelativeStart(7);
      location = UTxPathLocation(path);
      location.SetResolverRelative(true);
      location.SetInSameLibAsSource(true);
      break;
    }
    case Loc::LibraryRelative:
    case Loc::LibraryRelativeOwnEmpty: {
      UTxPath path(L"Std\\bolts\\m8.zpf");
      // "Std\" takes 4 characters, so the sink sees "bolts\m8.zpf" and gets the library as a
      // separate argument.
      path.SetResolverRelativeStart(4);
      location = UTxPathLocation(path);
      location.SetKind(UTxPathLocation::kLibraryRelative);
      // Without a library of its own the location makes the sink receive an empty string: not the
      // null of a plain location, and not the referencing file's "AsmLib".
      if (kind == Loc::LibraryRelative) location.SetLibrary(L"Std");
      break;
    }
    case Loc::OtherPathType:
      location = UTxPathLocation(UTxPath(L"C:\\lib\\frame.zaf<Large>", UTxPath::kInputName));
      break;
  }
  return location;
}

}  // namespace

TEST_F(FileAccessFixture, ResolveAsksTheSinksAndTakesOnlyAnAnsweredName) {
  // For a location that reaches the sinks, the status depends on code and name together: a name
  // counts unless the code is 514 or 515, and 513 with an empty name resolves nothing. Code 7
  // shows that another value is accepted like 513.
  const ResolveRow rows[] = {
      {"no answer", Loc::ResolverRelative, {}, false, 0, nullptr, "parts\\bolt.zpf", "AsmLib", true},
      {"513 with a name", Loc::ResolverRelative, {kEventHandled, L"D:\\moved\\bolt.zpf"}, false, 16,
       L"D:\\moved\\bolt.zpf", "parts\\bolt.zpf", "AsmLib", false},
      {"513 after the lookup", Loc::ResolverRelative, {kEventHandled, L"D:\\moved\\bolt.zpf"}, true, 16,
       L"D:\\moved\\bolt.zpf", "parts\\bolt.zpf", "AsmLib", false},
      {"513 with an empty name", Loc::ResolverRelative, {kEventHandled, L""}, false, 0, nullptr, "parts\\bolt.zpf",
       "AsmLib", false},
      {"515 refuses the name", Loc::ResolverRelative, {kEventCanceled, L"D:\\moved\\bolt.zpf"}, false, 0, nullptr,
       "parts\\bolt.zpf", "AsmLib", false},
      {"514 with a name", Loc::ResolverRelative, {kEventNotHandled, L"D:\\moved\\bolt.zpf"}, false, 0, nullptr,
       "parts\\bolt.zpf", "AsmLib", true},
      {"any other code with a name", Loc::ResolverRelative, {7, L"D:\\moved\\bolt.zpf"}, false, 16,
       L"D:\\moved\\bolt.zpf", "parts\\bolt.zpf", "AsmLib", false},
      // A failed fire goes to the vtable sinks, which are not asked once the code is 513; their
      // walk's S_OK is the fire's result.
      {"a failing fire that answered", Loc::ResolverRelative, {kEventHandled, L"D:\\moved\\bolt.zpf", true}, false,
       16, L"D:\\moved\\bolt.zpf", "parts\\bolt.zpf", "AsmLib", false},
      {"a plain location: its document path, no library", Loc::Plain, {kEventHandled, L"D:\\x.zpf"}, false, 16,
       L"D:\\x.zpf", "C:\\lib\\bolt.zpf", nullptr, false},
      {"kind 3 with its own library", Loc::LibraryRelative, {}, false, 0, nullptr, "bolts\\m8.zpf", "Std", true},
      {"kind 3, own library empty, another library", Loc::LibraryRelativeOwnEmpty, {}, false, 0, nullptr,
       "bolts\\m8.zpf", "", true},
      {"a location of another path type", Loc::OtherPathType, {kEventHandled, L"D:\\x.zpf"}, false, 0, nullptr,
       nullptr, nullptr, false},
  };
  RecordingSink& sink = ConnectSink("sink");
  QzTest::RecordingFileAccessSink& vtable = ConnectVtableSink();
  for (const ResolveRow& row : rows) {
    SCOPED_TRACE(row.name);
    // The same two sinks serve all rows, so their records are emptied before each one. Otherwise
    // the count of one call below would fail from the second row on.
    ClearCalls(sink);
    vtable.calls.clear();
    Answer(sink, row.answer);
    // Set in both cases, because Answer does not take back the failure result of an earlier row.
    // CComVariant(0) is S_OK.
    sink.AnswerResult(kOnFileResolution, row.answer.failFire ? CComVariant(static_cast<LONG>(E_FAIL)) : CComVariant(0));
    // The name and the id 77 mark an output that was not written. On success both change, the id
    // to 0, so the location is replaced as a whole rather than given a new path.
    UTxPathLocation out(std::wstring(L"untouched"));
    out.SetResolvedId(77);
    EXPECT_EQ(row.status, Resolve(Make(row.location), row.after, out));
    EXPECT_EQ(row.status ? std::wstring(row.out) : std::wstring(L"untouched"), out.FilePath());
    EXPECT_EQ(row.status ? 0u : 77u, out.ResolvedId());
    EXPECT_EQ(row.vtableAsked, !vtable.calls.empty());
    if (!row.relative) {
      EXPECT_TRUE(sink.Calls().empty());
      continue;
    }
    ASSERT_EQ(1u, sink.Calls().size());
    const QzTest::SinkCall& call = sink.Calls()[0];
    EXPECT_EQ(kOnFileResolution, call.dispid);
    EXPECT_EQ((std::vector<VARTYPE>{VT_BSTR, VT_BSTR, VT_BYREF | VT_ARRAY | VT_UI1, VT_I4, VT_DISPATCH,
                                    VT_BYREF | VT_BSTR, VT_BYREF | VT_I4}),
              call.Types());
    // Index 6 is the first parameter, the name, and 5 the library, as the recorded arguments run
    // in reverse. "?" stands for a null string, so a null cannot pass for an empty one.
    EXPECT_EQ(row.relative, QzText::ToUtf8(call.args[6].bstrVal ? call.args[6].bstrVal : L"?"));
    if (row.library)
      EXPECT_EQ(row.library, QzText::ToUtf8(call.args[5].bstrVal ? call.args[5].bstrVal : L"?"));
    else
      EXPECT_EQ(nullptr, call.args[5].bstrVal);
    EXPECT_EQ(row.after ? kEventTimingAfter : kEventTimingBefore, call.args[3].lVal);
    // The code is set to kEventNotHandled before the sinks are asked, so a sink that does nothing
    // counts as not having handled the question.
    EXPECT_EQ(kEventNotHandled, call.codeSeen);
  }
}

TEST_F(FileAccessFixture, TheSwitchAndTheCustomFieldDecideWhetherAnyoneIsAsked) {
  RecordingSink& sink = ConnectSink("sink", {kEventHandled, L"D:\\moved\\bolt.zpf"});
  std::vector<unsigned char> seen;
  sink.OnArguments([&seen](DISPID, DISPPARAMS& params) {
    // The custom logical name, read while the call lasts; then the answer.
    SAFEARRAY* bytes = *params.rgvarg[4].pparray;
    LONG upper = -1;
    SafeArrayGetUBound(bytes, 1, &upper);
    for (LONG i = 0; i <= upper; ++i) {
      unsigned char byte = 0;
      SafeArrayGetElement(bytes, &i, &byte);
      seen.push_back(byte);
    }
    *params.rgvarg[1].pbstrVal = SysAllocString(L"D:\\moved\\bolt.zpf");
  });
  UTxPathLocation location = Reference();
  location.SetCustomField({1, 2, 250});
  UTxPathLocation out;
  ASSERT_EQ(UTxExternalFileResolver::kResolved, Resolve(location, false, out));
  ASSERT_EQ(1u, sink.Calls().size());
  EXPECT_EQ((std::vector<unsigned char>{1, 2, 250}), seen);

  // While the switch is on the resolver gives 0 without asking. It is turned off again so that the
  // next zero can be put down to the failed array alone.
  UFRxRep::Struct_DisableResolverAPIEvents(true);
  EXPECT_EQ(0, Resolve(location, false, out));
  UFRxRep::Struct_DisableResolverAPIEvents(false);
  QzControl::FailNext("QzSafeArray::SafeArrayFromUCharVec", 1, E_OUTOFMEMORY);
  EXPECT_EQ(0, Resolve(location, false, out));
  EXPECT_EQ(1u, sink.Calls().size());
}

TEST_F(FileAccessFixture, TheResolutionContextCarriesTheReferencesIdentity) {
  RecordingSink& sink = ConnectSink("sink");
  const GUID target = {0x0A1B2C3D, 0x1111, 0x2222, {0x33, 0x33, 0x44, 0x44, 0x55, 0x55, 0x66, 0x66}};
  const GUID revision = {0x0B1B2C3D, 0x1111, 0x2222, {0x33, 0x33, 0x44, 0x44, 0x55, 0x55, 0x66, 0x77}};
  // Zero ids are left out of the context, whereas the index 0 and the foreign flag False are still
  // written. Without resolver data there are just the two file names.
  struct Row {
    const char* name;
    std::optional<UTxResolverData> data;
    std::vector<std::string> context;
  } rows[] = {
      {"non-zero ids",
       UTxResolverData(target, revision, 3, true),
       {"TopLevelFilename=C:\\asm\\top.zaf", "DirectReferencingFileName=C:\\asm\\top.zaf",
        "InternalName={0A1B2C3D-1111-2222-3333-444455556666}",
        "DatabaseRevisionId={0B1B2C3D-1111-2222-3333-444455556677}", "RedirectionStreamIndex=3",
        "IsForeignFile=True"}},
      {"zero ids",
       UTxResolverData(UTxGUID(), UTxGUID(), 0, false),
       {"TopLevelFilename=C:\\asm\\top.zaf", "DirectReferencingFileName=C:\\asm\\top.zaf",
        "RedirectionStreamIndex=0", "IsForeignFile=False"}},
      {"no resolver data",
       std::nullopt,
       {"TopLevelFilename=C:\\asm\\top.zaf", "DirectReferencingFileName=C:\\asm\\top.zaf"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ClearCalls(sink);
    UTxPathLocation out;
    Resolve(Reference(), false, out, row.data ? &*row.data : nullptr);
    ASSERT_EQ(1u, sink.Calls().size());
    EXPECT_EQ(row.context, ContextOf(sink.Calls()[0], 2));
  }

  // While a document opens, the top level is the document being opened.
  RepDocument& opening = NewRepDocument("opening.zaf", 2);
  SVxApp::GetFileAccessEventsMgr()->SetOpeningDocument(opening.scene.get());
  ClearCalls(sink);
  UTxPathLocation out;
  Resolve(Reference(), false, out);
  // Reset here, as the manager would otherwise go on naming this document as the top level for
  // later questions.
  SVxApp::GetFileAccessEventsMgr()->SetOpeningDocument(nullptr);
  EXPECT_EQ("TopLevelFilename=C:\\docs\\opening.zaf", ContextOf(sink.Calls()[0], 2)[0]);
}

TEST_F(FileAccessFixture, SupportSlotThreeBeforeAnyResolveAndTheFailingAdds) {
  RecordingSink& sink = ConnectSink("sink");
  CComBSTR relative(L"bolt.zpf"), full;
  SAFEARRAY* custom = nullptr;
  // Starts as handled on purpose: codeSeen below then shows that this slot sets kEventNotHandled
  // itself before it fires.
  HandlingCodeEnum code = kEventHandled;
  // Goes to the support interface directly, with no Resolve before it, so there is no referencing
  // file. Both names are still in the context, as empty strings, and the timing is "before".
  EXPECT_EQ(S_OK, events_->SupportFace()->OnFileResolution(relative, nullptr, &custom, &full, &code));
  ASSERT_EQ(1u, sink.Calls().size());
  EXPECT_EQ(kEventTimingBefore, sink.Calls()[0].args[3].lVal);
  EXPECT_EQ((std::vector<std::string>{"TopLevelFilename=", "DirectReferencingFileName="}), ContextOf(sink.Calls()[0], 2));
  EXPECT_EQ(kEventNotHandled, sink.Calls()[0].codeSeen);

  // Each add of the context in turn: the two names and the two ids give E_FAIL, the index and the
  // foreign flag their own failure; nothing is fired.
  const UTxResolverData data(UTxGUID(L"target"), UTxGUID(L"revision"), 1, false);
  const HRESULT expected[] = {E_FAIL, E_FAIL, E_FAIL, E_FAIL, E_OUTOFMEMORY, E_OUTOFMEMORY};
  for (int n = 1; n <= 6; ++n) {
    SCOPED_TRACE(n);
    ClearCalls(sink);
    // n counts the adds in the order of the context. With n = 3 the two file names go in, the
    // InternalName add fails, and expected[2] is E_FAIL.
    QzControl::FailNth("NameValueMap.Add", n, E_OUTOFMEMORY);
    BSTR name = nullptr;
    EXPECT_EQ(expected[n - 1], events_->FireOnFileResolution(relative, nullptr, &custom, &name, &data, &code));
    QzControl::ResetFaults();
    EXPECT_TRUE(sink.Calls().empty());
  }
  QzControl::FailNext("QzUtil::GetNameValueMap", 1, E_OUTOFMEMORY);
  EXPECT_EQ(E_FAIL, events_->FireOnFileResolution(relative, nullptr, &custom, &full, &data, &code));
}

TEST_F(FileAccessFixture, FireResolutionByNameAsAScriptPassesItsArguments) {
  RecordingSink& sink = ConnectSink("sink", {kEventHandled, L"D:\\answer.zpf"});
  // 5 is a success code because its high bit is clear, yet it differs from S_OK, so it can be
  // recognised when it comes back from FireResolution.
  sink.AnswerResult(kOnFileResolution, CComVariant(5));
  QzTest::RecordingFileAccessSink& vtable = ConnectVtableSink(kEventHandled);
  SAFEARRAY* custom = nullptr;
  CComBSTR full;
  CComVariant code(static_cast<LONG>(kEventNotHandled));
  // The three by-reference arguments point at custom, full and code outside the lambda, so what a
  // sink writes can be read after the call and is carried into the next one.
  auto fire = [&]() {
    VARIANT customArg, fullArg, codeArg;
    customArg.vt = VT_BYREF | VT_ARRAY | VT_UI1;
    customArg.pparray = &custom;
    fullArg.vt = VT_BYREF | VT_BSTR;
    fullArg.pbstrVal = &full.m_str;
    codeArg.vt = VT_BYREF | VT_I4;
    codeArg.plVal = &code.lVal;
    return QzTest::ByName(face_, L"FireResolution", DISPATCH_METHOD,
                          {CComVariant(L"bolt.zpf"), CComVariant(L"Lib"), CComVariant(customArg), CComVariant(4098),
                           CComVariant(static_cast<IDispatch*>(nullptr)), CComVariant(fullArg), CComVariant(codeArg)});
  };
  // Handled: the dispatch sinks' result, the vtable sinks not asked.
  EXPECT_EQ(static_cast<HRESULT>(5), fire());
  EXPECT_EQ(CComBSTR(L"D:\\answer.zpf"), full);
  EXPECT_EQ(static_cast<LONG>(kEventHandled), code.lVal);
  EXPECT_TRUE(vtable.calls.empty());
  ASSERT_EQ(1u, sink.Calls().size());
  EXPECT_EQ(4098, sink.Calls()[0].args[3].lVal);
  EXPECT_EQ(kEventNotHandled, sink.Calls()[0].codeSeen);  // no preset: the caller's code

  // Not handled: the vtable sinks, then S_OK.
  Answer(sink, {});
  // The first fire left kEventHandled here and this method sets no value of its own, so without
  // the reset the vtable sink would not be asked.
  code.lVal = kEventNotHandled;
  // The dispatch sink still returns 5, but once the vtable sinks have been walked their S_OK is
  // the result.
  EXPECT_EQ(S_OK, fire());
  EXPECT_EQ(1u, vtable.calls.size());
  EXPECT_EQ(static_cast<LONG>(kEventHandled), code.lVal);

  // The null pointers, early-bound.
  BSTR out = nullptr;
  HandlingCodeEnum handling = kEventNotHandled;
  // The three pointers that a sink may write through are left out one after another: custom data,
  // full name, code. The library and the context may be null, as the next test shows with calls
  // that succeed.
  EXPECT_EQ(E_INVALIDARG, face_->FireResolution(nullptr, nullptr, nullptr, kEventTimingBefore, nullptr, &out, &handling));
  EXPECT_EQ(E_INVALIDARG, face_->FireResolution(nullptr, nullptr, &custom, kEventTimingBefore, nullptr, nullptr, &handling));
  EXPECT_EQ(E_INVALIDARG, face_->FireResolution(nullptr, nullptr, &custom, kEventTimingBefore, nullptr, &out, nullptr));
  EXPECT_EQ(2u, sink.Calls().size());
}

TEST_F(FileAccessFixture, TheDispatchResultIsTheValueASinkMostRecentlySet) {
  struct Row {
    const char* name;
    CComVariant first, second;  // each sink answers 513 and this result (empty: none)
    HRESULT hr;
    // Lets a call fail before the sink has done anything, so its prepared 7 must not replace the
    // first sink's 5.
    HRESULT secondCallFails = S_OK;  // the second sink's call answers this, touching nothing
  } rows[] = {
      {"the second sink's value", CComVariant(5), CComVariant(7), static_cast<HRESULT>(7)},
      {"a second sink that sets none keeps the first one's", CComVariant(5), CComVariant(), static_cast<HRESULT>(5)},
      {"no sink sets one", CComVariant(), CComVariant(), S_OK},
      // A sink's failing call is no result of the fire.
      {"a second sink whose call fails", CComVariant(5), CComVariant(7), static_cast<HRESULT>(5), E_INVALIDARG},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Sinks left over from earlier rows would set results too: in the third row, where no sink
    // sets one, 5 would come back instead of S_OK.
    DisconnectAll();
    ::Answer handled;
    // Handled keeps the fire from going on to the vtable sinks, whose S_OK would take the place of
    // the value under test.
    handled.code = kEventHandled;
    ConnectSink("first", handled).AnswerResult(kOnFileResolution, row.first);
    RecordingSink& second = ConnectSink("second", handled);
    second.AnswerResult(kOnFileResolution, row.second);
    second.FailInvoke(row.secondCallFails);
    SAFEARRAY* custom = nullptr;
    CComBSTR full;
    HandlingCodeEnum code = kEventNotHandled;
    EXPECT_EQ(row.hr, face_->FireResolution(CComBSTR(L"bolt.zpf"), nullptr, &custom, kEventTimingBefore, nullptr,
                                            &full, &code));
    EXPECT_EQ(kEventHandled, code);
  }
}

TEST_F(FileAccessFixture, FacesByName) {
  CComVariant type;
  EXPECT_EQ(S_OK, QzTest::ByName(face_, L"Type", DISPATCH_PROPERTYGET, {}, &type));
  EXPECT_EQ(static_cast<LONG>(kFileAccessEventsObject), type.lVal);
  for (const wchar_t* name : {L"Application", L"Parent"}) {
    CComVariant application;
    EXPECT_EQ(S_OK, QzTest::ByName(face_, name, DISPATCH_PROPERTYGET, {}, &application));
    ASSERT_EQ(VT_DISPATCH, application.vt);
  }
  CComVariant same;
  EXPECT_EQ(S_OK, QzTest::ByName(Server(), L"FileAccessEvents", DISPATCH_PROPERTYGET, {}, &same));
  CComPtr<IUnknown> a, b;
  // COM guarantees one IUnknown pointer per object, so these are compared; pointers to other
  // interfaces of the same object may differ.
  same.pdispVal->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&a));
  face_->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&b));
  EXPECT_EQ(a, b);
}

namespace {

struct DirtyRow {
  const char* name;
  bool document;          // the document argument: a part document
  bool sceneDocFails;     // its GetSceneDoc fails
  // 0x10 is reported to the sink as 16, but 0x2010 as 144, which is 16 + 128, so the sink does not
  // see the raw bits. A document with 0 here is reported as 16 too, though not as a recompute.
  ULONG reasons;          // the change context's classification (0: no change context)
  bool informational;
  bool filesOpened;
  int affected;           // documents listed
  bool saveFlag1;
  bool dirtyFlag;
  HRESULT hr;
  std::vector<std::string> context;  // empty: nothing fired
};

}  // namespace

TEST_F(FileAccessFixture, FileDirtyContextsAndWhenTheyAreFired) {
  const DirtyRow rows[] = {
      {"no document", false, false, 0, false, false, 0, false, true, S_OK, {"DirtyByRecompute=False"}},
      {"a document without reasons", true, false, 0, false, false, 0, false, true, S_OK,
       {"ReasonsForChange=16", "DirtyByRecompute=False"}},
      {"a document with reasons", true, false, 0x10, false, false, 0, false, true, S_OK,
       {"ReasonsForChange=16", "DirtyByRecompute=True"}},
      {"save flag 1 excuses a recompute", true, false, 0x2010, false, false, 0, true, true, S_OK,
       {"ReasonsForChange=144", "DirtyByRecompute=False"}},
      {"save flag 1 off", true, false, 0x2010, false, false, 0, false, true, S_OK,
       {"ReasonsForChange=144", "DirtyByRecompute=True"}},
      {"GetSceneDoc failing", true, true, 0x10, false, false, 0, false, true, E_ACCESSDENIED, {}},
      {"informational after an open", false, false, 0, true, true, 2, false, true, S_OK,
       {"Reason=FilesOpened", "AffectedFiles=C:\\docs\\a.zpf|C:\\docs\\b.zpf", "DirtyByRecompute=False"}},
      {"informational update", false, false, 0, true, false, 0, false, true, S_OK,
       {"Reason=Update", "DirtyByRecompute=False"}},
      {"the dirty flag off", true, false, 0x10, false, false, 2, false, false, S_OK, {}},
  };
  RecordingSink& sink = ConnectSink("sink");
  RepDocument& a = NewRepDocument("a.zpf");
  RepDocument& b = NewRepDocument("b.zpf");
  FWxSceneDoc* scene = nullptr;
  CComPtr<Document> part(NewPart(&scene));
  for (const DirtyRow& row : rows) {
    SCOPED_TRACE(row.name);
    ClearCalls(sink);
    // The flags are written for each row, both on and off, so that no row inherits a setting from
    // the one before.
    FWxPreferences::GetFilePreferences()->saveFlag1 = row.saveFlag1;
    SVxApp::GetFileAccessEventsMgr()->SetFileDirtyEventsFlag(row.dirtyFlag);
    QzAppEventRoutines::SetFilesOpenedFlag(row.filesOpened);
    std::vector<FWxSceneDoc*> affected;
    if (row.affected) affected = {a.scene.get(), b.scene.get()};
    QzEventsTest::LambdaRequest request(nullptr, true, row.reasons);
    std::optional<FWxDocChangeContext> change;
    // The change context is not handed to the call below. It is in force from its construction to
    // the end of this pass, so it has to be made before the report is sent.
    if (row.reasons) change.emplace(request, scene);
    if (row.sceneDocFails) QzControl::FailNext("CQzApiDocument.GetSceneDoc", 1, E_ACCESSDENIED);
    HandlingCodeEnum code = kEventHandled;
    HRESULT hr = S_OK;
    if (row.informational) {
      EXPECT_EQ(kEventNotHandled, SVxApp::GetFileAccessEventsMgr()->OnFileDirtyInformational(affected, 0));
    } else {
      CComQIPtr<IDispatch> document(part);
      SAFEARRAY* custom = nullptr;
      hr = events_->SupportFace()->OnFilesDirty(nullptr, nullptr, &custom, nullptr, row.document ? document.p : nullptr,
                                               affected, &code);
    }
    QzControl::ResetFaults();
    EXPECT_EQ(row.hr, hr);
    // An empty context is the mark for "no sink called": with GetSceneDoc failing the error comes
    // back, with the dirty flag off the result is still S_OK.
    if (row.context.empty()) {
      EXPECT_TRUE(sink.Calls().empty());
      continue;
    }
    ASSERT_EQ(1u, sink.Calls().size());
    const QzTest::SinkCall& call = sink.Calls()[0];
    EXPECT_EQ(kOnFileDirty, call.dispid);
    EXPECT_EQ((std::vector<VARTYPE>{VT_BSTR, VT_BSTR, VT_BYREF | VT_ARRAY | VT_UI1, VT_BSTR, VT_DISPATCH, VT_I4,
                                    VT_DISPATCH, VT_BYREF | VT_I4}),
              call.Types());
    EXPECT_EQ(kEventTimingBefore, call.args[2].lVal);
    EXPECT_EQ(kEventNotHandled, call.codeSeen);
    EXPECT_EQ(row.context, ContextOf(call, 1));
  }
}

TEST_F(FileAccessFixture, TheVtableSinksAreAskedOnlyWhileNobodyHandled) {
  RecordingSink& sink = ConnectSink("sink");
  // Both vtable sinks are set to handle the event, so the silence of the second one shows that the
  // walk ended at the first.
  QzTest::RecordingFileAccessSink& first = ConnectVtableSink(kEventHandled);
  QzTest::RecordingFileAccessSink& second = ConnectVtableSink(kEventHandled);
  SAFEARRAY* custom = nullptr;
  HandlingCodeEnum code = kEventNotHandled;
  // The first vtable sink that changes the code ends the walk.
  EXPECT_EQ(S_OK, events_->SupportFace()->OnFileDirty(nullptr, nullptr, &custom, nullptr, nullptr, &code));
  EXPECT_EQ(1u, first.calls.size());
  EXPECT_TRUE(second.calls.empty());
  EXPECT_EQ(kEventHandled, code);
  // A first one that leaves 514 passes the walk on.
  first.code = kEventNotHandled;
  // code still holds kEventHandled from the call before. The walk starts all the same, because the
  // slot sets the code back to kEventNotHandled when it begins.
  EXPECT_EQ(S_OK, events_->SupportFace()->OnFileDirty(nullptr, nullptr, &custom, nullptr, nullptr, &code));
  EXPECT_EQ(2u, first.calls.size());
  EXPECT_EQ(1u, second.calls.size());
  // A dispatch sink that answers 513 keeps them all out.
  sink.AnswerCode(kOnFileDirty, kEventHandled);
  EXPECT_EQ(S_OK, events_->SupportFace()->OnFileDirty(nullptr, nullptr, &custom, nullptr, nullptr, &code));
  EXPECT_EQ(2u, first.calls.size());
  EXPECT_EQ(1u, second.calls.size());
}

TEST_F(FileAccessFixture, DirtyReportsOfTheFrameworkReachTheSinks) {
  RecordingSink& sink = ConnectSink("sink");
  // Position 58 of the private factory: an informational report of one document.
  CComPtr<_IQzPandeliPvtFactory> factory;
  ASSERT_EQ(S_OK, CPandeliPvtFactory::Create(IID__IQzPandeliPvtFactory, reinterpret_cast<void**>(&factory)));
  RepDocument& document = NewRepDocument("p.zpf");
  FWxSceneDoc* scene = document.scene.get();
  CComQIPtr<_IQzTalmarisDocumentSupport> support(document.api);
  ASSERT_TRUE(support);
  EXPECT_EQ(S_OK, factory->NotifyFileDirtyInformational(support, 0x12));
  ASSERT_EQ(1u, sink.Calls().size());
  EXPECT_EQ((std::vector<std::string>{"Reason=Update", "AffectedFiles=C:\\docs\\p.zpf", "DirtyByRecompute=False"}),
            ContextOf(sink.Calls()[0], 1));

  // A change request that makes the saved document dirty: that document, with the request's reasons.
  ClearCalls(sink);
  // The report comes with the change from saved to modified, so the document has to count as saved
  // first.
  scene->SetModifiedFlag(false);
  QzEventsTest::LambdaRequest request(nullptr, true, 0x10);
  ASSERT_EQ(S_OK, scene->ProcessChangeRequest(request, true, false, false, false, nullptr));
  ASSERT_EQ(1u, sink.Calls().size());
  EXPECT_NE(nullptr, sink.Calls()[0].args[3].pdispVal);
  EXPECT_EQ((std::vector<std::string>{"ReasonsForChange=16", "AffectedFiles=C:\\docs\\p.zpf", "DirtyByRecompute=True"}),
            ContextOf(sink.Calls()[0], 1));
  // Already dirty: nothing more.
  ClearCalls(sink);
  // The first request left the document modified, so the same request again changes nothing about
  // that state.
  ASSERT_EQ(S_OK, scene->ProcessChangeRequest(request, true, false, false, false, nullptr));
  EXPECT_TRUE(sink.Calls().empty());

  // _SuppressFileDirtyEvents silences them.
  CComVariant on(true);
  EXPECT_EQ(S_OK, QzTest::ByName(Server(), L"_SuppressFileDirtyEvents", DISPATCH_PROPERTYPUT, {on}));
  EXPECT_EQ(S_OK, factory->NotifyFileDirtyInformational(support, 0x12));
  EXPECT_TRUE(sink.Calls().empty());
}

namespace {

// A folder of its own for the files of one test.
class TempFolder {
 public:
  // mkdtemp writes the folder's real name over the six X characters, so the pattern has to be an
  // array that can be changed, not a pointer to a literal.
  TempFolder() {
    char pattern[] = "/tmp/qz_fileaccess_XXXXXX";
    m_path = mkdtemp(pattern);
  }
  ~TempFolder() {
    // With an error code remove_all reports a file it cannot delete instead of throwing; an
    // exception leaving a destructor would end the test program.
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
  }
  std::wstring File(const std::string& name) const { return QzText::FromUtf8(m_path + "/" + name); }
  const std::string& Path() const { return m_path; }

 private:
  std::string m_path;
};

}  // namespace

TEST_F(FileAccessFixture, AnOpenedAssemblysMovedPartIsFoundWhereASinkAnswers) {
  TempFolder folder;
  // The part is written to "moved", while the assembly refers to "parts/bolt.zpf", which is not
  // created. The ordinary lookup therefore fails and the sink's answer decides.
  std::filesystem::create_directories(folder.Path() + "/moved");
  RSeDocumentRecord part;
  part.documentType = 1;
  part.identity = UTxGUID(L"bolt");
  ASSERT_EQ(S_OK, RSeDocumentFile::Write(folder.File("moved/bolt.zpf"), part));
  RSeDocumentRecord assembly;
  assembly.documentType = 2;
  assembly.identity = UTxGUID(L"frame");
  RSeDocumentReference ref;
  ref.path = L"parts/bolt.zpf";
  ref.identity = part.identity;
  ref.customField = {9, 8, 7};
  assembly.references.push_back(ref);
  ASSERT_EQ(S_OK, RSeDocumentFile::Write(folder.File("frame.zaf"), assembly));

  // The record keeps the reference's bytes; a file written without them reads them as empty.
  RSeDocumentRecord read;
  ASSERT_EQ(S_OK, RSeDocumentFile::Read(folder.File("frame.zaf"), read));
  ASSERT_EQ(1u, read.references.size());
  EXPECT_EQ((std::vector<unsigned char>{9, 8, 7}), read.references[0].customField);
  EXPECT_TRUE(read.references[0].revision.IsNil());

  // Opens the assembly anew and returns the paths of the references that were resolved. An
  // unresolved part gives no entry, so an empty list means that it was not found.
  auto open = [&]() -> std::vector<std::wstring> {
    UFRxRep* rep = nullptr;
    EXPECT_EQ(S_OK, UFRxRep::OpenForContainer(UTxPathLocation(folder.File("frame.zaf")), 4, &rep));
    std::vector<std::wstring> paths;
    if (!rep) return paths;
    for (UFRxRep* child : rep->DirectReferences()) paths.push_back(child->FilePath());
    rep->Release();
    return paths;
  };
  // No sink: the part is not where the reference says.
  EXPECT_TRUE(open().empty());

  RecordingSink& sink = ConnectSink("sink", {kEventHandled, folder.File("moved/bolt.zpf")});
  EXPECT_EQ(std::vector<std::wstring>{folder.File("moved/bolt.zpf")}, open());
  // One call: an answer before the lookup is enough, and the sink is not asked again after it.
  ASSERT_EQ(1u, sink.Calls().size());
  EXPECT_EQ(L"parts/bolt.zpf", std::wstring(sink.Calls()[0].args[6].bstrVal));
  EXPECT_EQ("IsForeignFile=False", ContextOf(sink.Calls()[0], 2).back());

  // Refused: the part stays unresolved; the sink was asked before and after the lookup.
  ClearCalls(sink);
  Answer(sink, {kEventCanceled, folder.File("moved/bolt.zpf")});
  EXPECT_TRUE(open().empty());
  // The cancelled answer carries the right path but its name is not taken, so the lookup runs,
  // fails as it did without a sink, and leads to the second question.
  ASSERT_EQ(2u, sink.Calls().size());
  EXPECT_EQ(kEventTimingBefore, sink.Calls()[0].args[3].lVal);
  EXPECT_EQ(kEventTimingAfter, sink.Calls()[1].args[3].lVal);
}

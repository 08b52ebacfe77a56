// The document lifecycle handlers: new, close, save, document changes, references and migration,
// reached by raising the framework's events on an observing events object.
#include <gtest/gtest.h>

#include <atlcomcli.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "handlers_fixture.h"
#include "fwxapiopenscopes.h"
#include "fwxappevent.h"
#include "fwxchangerequest.h"
#include "fwxdocchangecontext.h"
#include "fwxfileaccesseventsmgr.h"
#include "fwxscenedoc.h"
#include "ifxflatpatternutil.h"
#include "qzappeventroutines.h"
#include "qzapplicationbase.h"
#include "qzcontrol.h"
#include "qzdeferredevents.h"
#include "qztest_uipvtfactory.h"
#include "rsedatabase.h"
#include "qztest_advise.h"
#include "rseevents.h"
#include "rsenotifier.h"
#include "svxapp.h"
#include "svxdocutil.h"
#include "ufrxrep.h"
#include "utxidle.h"

using namespace QzEventsTest;
using ATL::CComPtr;

namespace {

// Fixture for the document lifecycle tests. A test sets the framework's global state (pre-open
// path, file access manager, active document), raises an event by number and phase, then compares
// what the two recording sinks heard. The vtable sink is called during the raise. The dispatch
// sink hears before events during the raise too, but the after of a new, close or open waits in
// the deferred queue until UTxIdle::RunIdle drains it. Tests therefore check around the drain, and
// clear the recorders between steps so that calls are not counted twice.
class Lifecycle : public HandlersFixture {
 protected:
  void TearDown() override {
    // These settings live outside the fixture and would carry over into the next test. The
    // document pointers are cleared before the base class tears down, and one test points the
    // opening document at a local of its own, so nothing may read that pointer before this reset.
    SVxDocUtil::SetPreOpenNotifyPathName(L"");
    SVxApp::GetFileAccessEventsMgr()->SetNewDocumentName(L"");
    SVxApp::GetFileAccessEventsMgr()->SetSavingDocument(nullptr);
    SVxApp::GetFileAccessEventsMgr()->SetOpeningDocument(nullptr);
    // The change table switches this off for one row; an ASSERT failing in that row leaves the
    // test early with the flag still off.
    SVxApp::GetFileAccessEventsMgr()->SetFileDirtyEventsFlag(true);
    SVxDocUtil::SetActiveDocument(nullptr);
    HandlersFixture::TearDown();
  }
  // Reads a string from the context, which the sink records as argument 1. A missing argument, a
  // missing context, a failed lookup and a value that is not a string all give "?", so a test
  // expects "?" where the key should be absent.
  std::wstring Text(const QzTest::SinkCall& call, const wchar_t* key) {
    ATL::CComVariant value;
    CComPtr<NameValueMap> context;
    if (call.args.size() > 1 && call.args[1].pdispVal)
      call.args[1].pdispVal->QueryInterface(IID_NameValueMap, reinterpret_cast<void**>(&context));
    if (!context || FAILED(context->get_Value(ATL::CComBSTR(key), &value)) || value.vt != VT_BSTR) return L"?";
    return value.bstrVal;
  }
};

// The before needs no document and takes both names from the global state set here; the after is
// dropped without a document. With one, the vtable sink hears it at once and the dispatch sink at
// the drain.
TEST_F(Lifecycle, ANewDocumentBeforeAtOnceAfterAtTheDrainAndAnActiveOneActivatedTwice) {
  RepDocument& doc = NewRepDocument("new.zpf");
  SVxDocUtil::SetPreOpenNotifyPathName(L"C:/templates/Standard.zpf");
  SVxApp::GetFileAccessEventsMgr()->SetNewDocumentName(L"Part1");
  Raise(0x602, nullptr, kBefore);
  // Described calls read as dispatch id in hex, phase in decimal, document name. The phases are
  // 4097 for before, 4098 for after and 4099 for abort, so this is the before of 0x03000610 with
  // no document.
  EXPECT_EQ((std::vector<std::string>{"3000610 4097 null"}), Fired());
  EXPECT_EQ((std::vector<std::string>{"TemplateFileName", "NewFileName"}), ContextNames(m_sink->Calls()[0]));
  EXPECT_EQ(L"C:/templates/Standard.zpf", Text(m_sink->Calls()[0], L"TemplateFileName"));
  EXPECT_EQ(L"Part1", Text(m_sink->Calls()[0], L"NewFileName"));
  ClearAll();
  Raise(0x602, nullptr, kAfter);  // after without a document: nothing
  EXPECT_TRUE(Fired().empty());

  Raise(0x602, doc.scene.get(), kAfter);
  EXPECT_TRUE(Fired().empty());
  EXPECT_EQ((std::vector<std::string>{"New"}), Vtable());
  EXPECT_EQ(1u, CQzDeferedPandeliEvent::QueuedCount());
  UTxIdle::RunIdle();
  EXPECT_EQ((std::vector<std::string>{"3000610 4098 new.zpf"}), Fired());

  ClearAll();
  // When the new document is also the active one, the same raise announces its activation: the
  // before at once, the after queued behind the after of the new document.
  SVxDocUtil::SetActiveDocument(doc.scene.get());
  Raise(0x602, doc.scene.get(), kAfter);
  EXPECT_EQ((std::vector<std::string>{"3000614 4097 new.zpf"}), Fired());
  EXPECT_EQ((std::vector<std::string>{"New", "Activate"}), Vtable());
  // Cleared between raise and drain, so the next check sees the drained calls alone and proves
  // their order.
  ClearAll();
  UTxIdle::RunIdle();
  EXPECT_EQ((std::vector<std::string>{"3000610 4098 new.zpf", "3000614 4098 new.zpf"}), Fired());
}

// Follows one document through a complete close and then a vetoed one. The observer remembers a
// closing document, which is why a second before in a row stays silent, and both the finished and
// the aborted close must make it audible again.
TEST_F(Lifecycle, ACloseBeforeOnceAfterAtTheDrainAndAVeto) {
  RepDocument& doc = NewRepDocument("closing.zpf");
  Raise(0x604, doc.scene.get(), kBefore);
  Raise(0x604, doc.scene.get(), kBefore);  // repeated: nothing
  EXPECT_EQ((std::vector<std::string>{"3000613 4097 closing.zpf"}), Fired());
  EXPECT_EQ((std::vector<std::string>{"Close"}), Vtable());
  ATL::CComVariant health;
  CComPtr<NameValueMap> context;
  m_sink->Calls()[0].args[1].pdispVal->QueryInterface(IID_NameValueMap, reinterpret_cast<void**>(&context));
  ASSERT_EQ(S_OK, context->get_Value(ATL::CComBSTR(L"HealthStatusEnum"), &health));
  EXPECT_EQ(VT_I4, health.vt);
  EXPECT_EQ(11778, health.lVal);
  EXPECT_EQ(L"C:\\docs\\closing.zpf", std::wstring(m_sink->Calls()[0].args[3].bstrVal));
  const std::vector<std::string> log = QzControl::LogEntries("framework");
  // Counted rather than searched for: two before raises must still drop the live references
  // exactly once.
  EXPECT_EQ(1, std::count(log.begin(), log.end(), "RemoveLiveReferencesToDocument set 0 true"));
  ClearAll();
  Raise(0x604, doc.scene.get(), kAfter);
  EXPECT_TRUE(Fired().empty());
  EXPECT_EQ((std::vector<std::string>{"Close"}), Vtable());
  // Vtable() cuts a call down to its name, so the phase has to be looked up in the full call text.
  EXPECT_NE(std::string::npos, m_vtable->calls[0].find(" 4098"));
  UTxIdle::RunIdle();
  EXPECT_EQ((std::vector<std::string>{"3000613 4098 closing.zpf"}), Fired());

  // Vetoed: no vtable sink, the close aborted; the next before-close is heard again.
  ClearAll();
  // The log still holds the entry of the first close, which would make the check for no
  // RemoveLiveReferencesToDocument entry fail.
  QzControl::ClearLog("framework");
  m_sink->AnswerCode(0x03000613, kEventCanceled);
  // The cancelling answer comes back to the raiser as the event's failed flag, which Raise
  // returns.
  EXPECT_TRUE(Raise(0x604, doc.scene.get(), kBefore));
  EXPECT_TRUE(Vtable().empty());
  for (const std::string& entry : QzControl::LogEntries("framework"))
    EXPECT_EQ(std::string::npos, entry.find("RemoveLiveReferencesToDocument"));
  // Built by hand because Raise has no way to mark the event failed beforehand. An after of 0x604
  // that is already failed is how an aborted close is announced.
  FWxAppEvent abort(SVxApp::Get(), 0x604, doc.scene.get());
  abort.SetFailed(true);
  RSeNotifier::NotifyOf(abort, kAfter);
  EXPECT_EQ((std::vector<std::string>{"Close"}), Vtable());
  EXPECT_EQ(1u, m_sink->Calls().size()) << "an abort reaches the vtable sinks only";
  m_sink->AnswerCode(0x03000613, kEventNotHandled);
  EXPECT_FALSE(Raise(0x604, doc.scene.get(), kBefore));
  // One call from the vetoed before and one from this new before; the abort in between added none.
  EXPECT_EQ(2u, m_sink->Calls().size());
}

// The observer keeps plain document pointers in several places, and each must be dropped once the
// document closes or is released, or it would point at a document that has gone.
TEST_F(Lifecycle, ClosingOrReleasingTheDocumentLeftDropsIt) {
  RepDocument& doc = NewRepDocument("left.zpf");
  for (int number : {0x604, 0x605}) {
    Events().Observer().SetPendingDeactivatedDocument(doc.scene.get());
    Raise(number, doc.scene.get(), kAfter);
    EXPECT_EQ(nullptr, Events().Observer().PendingDeactivatedDocument()) << number;
  }
  // A released document leaves the closing and reference-changed lists as well, whatever they
  // still waited for.
  RSeNotifier::NotifyOf(RSeDbRefChangedEvent(0x1004, doc.scene->GetRSeDb()), kAfter);
  Raise(0x604, doc.scene.get(), kBefore);
  // These two assertions prove that the lists were filled, so finding them empty after the release
  // means something.
  ASSERT_EQ(1u, Events().Observer().ReferenceChangedDocuments().size());
  ASSERT_EQ(1u, Events().Observer().ClosingDocuments().size());
  Raise(0x605, doc.scene.get(), kAfter);
  EXPECT_TRUE(Events().Observer().ReferenceChangedDocuments().empty());
  EXPECT_TRUE(Events().Observer().ClosingDocuments().empty());
}

// One row of the save table: how the event is raised, what the sink answers, and what both sinks
// and the raiser should then see.
struct SaveCase {
  const char* name;
  uint64_t mask;
  int saveKind;
  bool topLevel;
  // The answer the dispatch sink gives. A cancel counts in the before phase alone; the last row
  // gives the same answer to an after and expects no veto.
  LONG code;
  std::vector<std::string> keys;
  // Expected file name: the document's current path before the save, its last saved path after it.
  // The name set as D:/out/saved.zpf is expected with backslashes, as D:\out\saved.zpf.
  std::wstring path;
  bool vetoed;
  // Empty for the vetoed row, since a veto by the dispatch sink keeps the event from the vtable
  // sinks.
  std::vector<std::string> vtable;
};

TEST_F(Lifecycle, TheSaveTable) {
  const SaveCase cases[] = {
      {"before", kBefore, 0, false, kEventNotHandled, {"SaveFileName"}, L"C:\\docs\\saved.zpf", false, {"Save"}},
      {"after", kAfter, 0, false, kEventNotHandled, {"SaveFileName"}, L"D:\\out\\saved.zpf", false, {"Save"}},
      {"save copy as", kAfter, 3, false, kEventNotHandled, {"SaveCopyAsFileName"}, L"D:\\out\\saved.zpf", false,
       {"Save"}},
      {"inside a top-level save", kBefore, 0, true, kEventNotHandled, {"SaveFileName", "TopLevelSaveFileName"},
       L"C:\\docs\\saved.zpf", false, {"Save"}},
      {"vetoed", kBefore, 0, false, kEventCanceled, {"SaveFileName"}, L"C:\\docs\\saved.zpf", true, {}},
      {"515 after vetoes nothing", kAfter, 0, false, kEventCanceled, {"SaveFileName"}, L"D:\\out\\saved.zpf", false,
       {"Save"}},
  };
  RepDocument& doc = NewRepDocument("saved.zpf");
  RepDocument& top = NewRepDocument("top.zasm", 2);
  doc.scene->SetLastSavedPathName(L"D:/out/saved.zpf");
  for (const SaveCase& c : cases) {
    SCOPED_TRACE(c.name);
    ClearAll();
    m_sink->AnswerCode(0x03000612, c.code);
    // The saving document stands for an enclosing save. With top.zasm set while saved.zpf is
    // raised, the context gains TopLevelSaveFileName; the null in the other rows takes the
    // previous row's setting away.
    SVxApp::GetFileAccessEventsMgr()->SetSavingDocument(c.topLevel ? top.scene.get() : nullptr);
    EXPECT_EQ(c.vetoed, Raise(0x606, doc.scene.get(), c.mask, c.saveKind));
    ASSERT_EQ(1u, m_sink->Calls().size());
    EXPECT_EQ(0x03000612, m_sink->Calls()[0].dispid);
    EXPECT_EQ(c.keys, ContextNames(m_sink->Calls()[0]));
    // Save kind 3 carries the path under SaveCopyAsFileName in place of SaveFileName.
    EXPECT_EQ(c.path, Text(m_sink->Calls()[0], c.saveKind == 3 ? L"SaveCopyAsFileName" : L"SaveFileName"));
    if (c.topLevel) {
      EXPECT_EQ(L"C:\\docs\\top.zasm", Text(m_sink->Calls()[0], L"TopLevelSaveFileName"));
    }
    EXPECT_EQ(c.vtable, Vtable());
  }
  // An aborted save: 4099 whatever its phase; 0x625 fires its own event.
  ClearAll();
  m_sink->AnswerCode(0x03000612, kEventNotHandled);
  Raise(0x607, doc.scene.get(), kBefore);
  Raise(0x625, doc.scene.get(), kAfter);
  EXPECT_EQ((std::vector<std::string>{"3000612 4099 saved.zpf", "3000637 4098 saved.zpf"}), Fired());
  // Two raises but one vtable call: 0x625 reaches the dispatch sink alone.
  EXPECT_EQ((std::vector<std::string>{"Save"}), Vtable());
}

// A document request of a classification, running a lambda.
class ClassifiedRequest : public FWxChangeRequest {
 public:
  // Gives a raise the surroundings of a running change request. The classification travels with
  // the request and not with the event, so a test that wants certain reasons reported must raise
  // from inside the lambda.
  ClassifiedRequest(RSeDBCommandClassificationStates classification, std::function<void()> execute)
      : FWxChangeRequest(classification), m_execute(std::move(execute)) {}
  std::wstring GetRequestIdentityString() const override { return L"Change"; }
  UTxResult _Execute(FWxSceneDoc*) override {
    m_execute();
    return UTxResult::Success();
  }
  bool RespectInnerRequest(FWxChangeRequest*) const override { return true; }

 private:
  // The lambdas capture the test's locals by reference, so the request must not outlive them, and
  // the results are read once ProcessChangeRequest has returned.
  std::function<void()> m_execute;
};

// One row of the change table: the state of the request and the file access manager, then the
// expected call, if there is one.
struct ChangeCase {
  const char* name;
  bool documentCheck;
  bool dirtyEvents;
  RSeDBCommandClassificationStates reasons;
  bool referenceChanged;
  uint64_t mask;
  bool fired;
  bool withDocument;
  // Whether 0x40 is expected among the reported reasons. A recorded reference change adds it to
  // the after; the before does not show it.
  bool referenceBit;
  // An unclassified request still fires, but with an empty context.
  std::vector<std::string> keys;
};

TEST_F(Lifecycle, TheDocumentChangeTable) {
  const ChangeCase cases[] = {
      {"before with the document", true, true, 0x41, false, kBefore, true, true, false,
       {"DisplayName", "InternalName", "ConsideredDirty"}},
      {"after: the descriptor", true, true, 0x41, false, kAfter, true, true, false,
       {"DisplayName", "InternalName", "ConsideredDirty", "DebugChangeInfo"}},
      {"after a reference change", true, true, 0x41, true, kAfter, true, true, true,
       {"DisplayName", "InternalName", "ConsideredDirty", "DebugChangeInfo"}},
      {"before keeps the reference change", true, true, 0x41, true, kBefore, true, true, false,
       {"DisplayName", "InternalName", "ConsideredDirty"}},
      {"no document check: no document", false, true, 0x41, false, kBefore, true, false, false,
       {"DisplayName", "InternalName", "ConsideredDirty"}},
      {"file-dirty events off", true, false, 0x41, false, kBefore, false, true, false, {}},
      {"an unclassified request", true, true, 0, false, kBefore, true, true, false, {}},
  };
  RepDocument& doc = NewRepDocument("changed.zpf");
  for (const ChangeCase& c : cases) {
    SCOPED_TRACE(c.name);
    ClearAll();
    SVxApp::GetFileAccessEventsMgr()->SetFileDirtyEventsFlag(c.dirtyEvents);
    // Recorded before the request starts, so the observer already lists the document when the
    // raise inside the request comes.
    if (c.referenceChanged) RSeNotifier::NotifyOf(RSeDbRefChangedEvent(0x1004, doc.scene->GetRSeDb()), kAfter);
    // Marks the calls that the inner raise produced. ProcessChangeRequest raises events of its own
    // around the lambda, and those would otherwise be counted too.
    size_t from = 0, to = 0;
    ClassifiedRequest request(c.reasons, [&] {
      // Set inside the request, directly before the raise that depends on it. With the check off,
      // the event still fires but its document argument is null.
      SVxApp::GetFileAccessEventsMgr()->GetChangeContext()->SetDocumentCheck(c.documentCheck);
      from = m_sink->Calls().size();
      Raise(0x608, doc.scene.get(), c.mask);
      to = m_sink->Calls().size();
    });
    doc.scene->ProcessChangeRequest(request, true, false, false, false, nullptr);
    // What the framework's own raise around the request fired is not this row's.
    std::vector<QzTest::SinkCall> mine;
    for (size_t i = from; i < to; ++i)
      if (m_sink->Calls()[i].dispid == 0x0300061E) mine.push_back(m_sink->Calls()[i]);
    ASSERT_EQ(c.fired ? 1u : 0u, mine.size());
    if (!c.fired) continue;
    CommandTypesEnum mapped{};
    ASSERT_EQ(S_OK, App().MapCmdClassToCmdType(c.reasons, &mapped));
    // The expected reasons are the application's own mapping of the classification, plus 0x40
    // after a reference change. If that leaves zero, 0x10 is expected, so a change is not reported
    // without a reason.
    ULONG expected = static_cast<ULONG>(mapped) | (c.referenceBit ? 0x40u : 0u);
    if (expected == 0) expected = 0x10;
    EXPECT_EQ(static_cast<LONG>(expected), mine[0].args[2].lVal);
    EXPECT_EQ(c.withDocument, mine[0].args[4].pdispVal != nullptr);
    EXPECT_EQ(c.keys, ContextNames(mine[0]));
    // Keeps a reference change recorded for one row from adding 0x40 to a later one.
    Events().Observer().ReferenceChangedDocuments().clear();
  }
  // A sink answering 515 to the before vetoes the change: the framework's own raise before the
  // request keeps it from running; raised by hand, the veto reaches the raiser.
  m_sink->AnswerCode(0x0300061E, kEventCanceled);
  bool ran = false;
  ClassifiedRequest request(0x41, [&] { ran = true; });
  ULONG status = 0;
  doc.scene->ProcessChangeRequest(request, true, false, false, false, &status);
  EXPECT_FALSE(ran);
  EXPECT_EQ(1u, status);
  // No request is running here, so nothing but the event's failed flag can carry the veto.
  EXPECT_TRUE(Raise(0x608, doc.scene.get(), kBefore));
}

// The event names a database and no document, so the observer has to find the document from it.
// The after fires at once, without a drain.
TEST_F(Lifecycle, AMigrationFiresForItsDocument) {
  RepDocument& doc = NewRepDocument("old.zpf");
  RSeNotifier::NotifyOf(RSeExplicitMigrateEvent(nullptr, nullptr, doc.scene->GetRSeDb()), kAfter);
  EXPECT_EQ((std::vector<std::string>{"300062B 4098 old.zpf"}), Fired());
}

}  // namespace

// A client holds the events object past its Application and lets it go inside a sink: the handler
// that fired must not reach through the freed object for what it does next.
TEST_F(Lifecycle, AnEventsObjectASinkEndsMidwayIsNotUsedByTheHandlerAfterwards) {
  struct Case {
    const char* name;
    int number;
    uint64_t mask;
  };
  const Case cases[] = {
      {"a before-close: the vtable sinks next", 0x604, kBefore},
      {"a before-save: the vtable sinks next", 0x606, kBefore},
      {"an aborted save", 0x607, kAfter},
      {"a before-activation: the vtable sinks and the edit object next", 0x60A, kBefore},
      {"a deactivation", 0x60B, kAfter},
      {"0x609: the vtable walk next", 0x609, kAfter},
  };
  RepDocument& doc = NewRepDocument("released.zpf");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QzTest::RecordingSink sink("own", DIID_ApplicationEventsSink);
    // A separate events object with its own sink, so that ending it leaves the fixture's pair
    // untouched.
    auto* events = NewClientHeldEvents(sink);
    sink.OnInvoke([&](QzTest::RecordingSink&) {
      // Clearing the pointer after the release keeps a second call from releasing again, and lets
      // the test confirm below that the release happened during the raise.
      if (events) events->ExternalRelease();
      events = nullptr;
    });
    Raise(c.number, doc.scene.get(), c.mask);
    EXPECT_EQ(nullptr, events);
    EXPECT_EQ(1u, sink.Calls().size());
    sink.OnInvoke(nullptr);
    // The ended object must have given up its hold on the sink, leaving the one reference the sink
    // starts with.
    EXPECT_EQ(1u, sink.Refs());
    const_cast<std::vector<QzTest::SinkCall>&>(sink.Calls()).clear();
  }
}

namespace {

using Open = Lifecycle;

// The framework log also holds other entries, so the dirty reports are picked out by prefix. The
// log keeps growing, and a caller clears it before the step it wants to measure.
std::vector<std::string> DirtyReports() {
  std::vector<std::string> reports;
  for (const std::string& entry : QzControl::LogEntries("framework"))
    if (entry.rfind("OnFileDirtyInformational", 0) == 0) reports.push_back(entry);
  return reports;
}

// Open is a second name for the Lifecycle fixture, so these tests share its reset of the global
// state. This one checks where the top-level name comes from: the enclosing top-level open wins
// over the name in the open context, and with neither there is no key.
TEST_F(Open, BeforeAtOnceWithTheTopLevelNameAfterAtTheDrainWithItsOpenString) {
  RepDocument& doc = NewRepDocument("frame.zaf", 2);
  SVxDocUtil::SetPreOpenNotifyPathName(L"C:\\docs\\frame.zaf");
  {
    // Both objects count while they are in scope, so the raise has to happen inside the block.
    FWxFileOpenTopDoc top(L"C:\\docs\\top.zaf");
    UFRxDocOpenContextBuilder builder(L"C:\\docs\\asked.zaf", 0);
    Raise(0x603, nullptr, kBefore);
  }
  ASSERT_EQ((std::vector<std::string>{"3000611 4097 null"}), Fired());
  EXPECT_EQ(L"C:\\docs\\frame.zaf", std::wstring(m_sink->Calls()[0].args[3].bstrVal));
  EXPECT_EQ(L"C:\\docs\\top.zaf", Text(m_sink->Calls()[0], L"TopLevelFilename"));
  ClearAll();
  {
    UFRxDocOpenContextBuilder builder(L"C:\\docs\\asked.zaf", 0);  // no top-level open: the asked name
    Raise(0x603, doc.scene.get(), kAfter);
  }
  EXPECT_TRUE(Fired().empty());
  EXPECT_EQ((std::vector<std::string>{"Open"}), Vtable());
  EXPECT_EQ(1u, CQzDeferedPandeliEvent::QueuedCount());
  UTxIdle::RunIdle();
  ASSERT_EQ((std::vector<std::string>{"3000611 4098 frame.zaf"}), Fired());
  EXPECT_EQ(L"C:\\docs\\frame.zaf", std::wstring(m_sink->Calls()[0].args[3].bstrVal));
  // The open context had ended before the drain, yet its name arrives: it is taken at the raise
  // and kept with the queued event.
  EXPECT_EQ(L"C:\\docs\\asked.zaf", Text(m_sink->Calls()[0], L"TopLevelFilename"));

  // Without a top-level name or open context, no key at all.
  ClearAll();
  Raise(0x603, nullptr, kBefore);
  ASSERT_EQ(1u, m_sink->Calls().size());
  EXPECT_TRUE(ContextNames(m_sink->Calls()[0]).empty());
}

// An after without a document means the open failed. It is reported as an abort during the raise,
// with nothing for the vtable sink and nothing queued.
TEST_F(Open, AnAfterWithoutDocumentFiresAbortAtOnceAndATemplateOpenNothing) {
  Raise(0x603, nullptr, kAfter);
  EXPECT_EQ((std::vector<std::string>{"3000611 4099 null"}), Fired());
  EXPECT_TRUE(Vtable().empty());
  EXPECT_EQ(0u, CQzDeferedPandeliEvent::QueuedCount());
  ClearAll();
  SVxApp::Get()->SetOpeningTemplate(true);
  Raise(0x603, nullptr, kBefore);
  // Switched back before the check, since TearDown does not reset this flag.
  SVxApp::Get()->SetOpeningTemplate(false);
  EXPECT_TRUE(Fired().empty());
}

// Covers the fallbacks when neither a top-level open nor an open context gives a name: the top
// level of the active document, then the document being opened, then the event's own name. With no
// document being opened the key is left out.
TEST_F(Open, TheDocumentBeingOpenedNamesTheTopLevelWhenNothingElseDoes) {
  RepDocument& top = NewRepDocument("top.zaf", 2);
  RepDocument& part = NewRepDocument("bolt.zpf");
  // Having a parent makes bolt.zpf a referenced document whose top level is top.zaf. The third row
  // relies on this, and so does the last check, where its open is not queued.
  part.scene->SetParentDocument(top.scene.get());
  RepDocument& opened = NewRepDocument("opened.zaf", 2);
  SVxDocUtil::SetPreOpenNotifyPathName(L"C:\\docs\\event-name.zaf");
  struct Case {
    FWxSceneDoc* active;
    FWxSceneDoc* opening;
    const wchar_t* topLevel;
  } cases[] = {
      {nullptr, nullptr, L"?"},                            // nothing being opened: no key
      {nullptr, opened.scene.get(), L"C:\\docs\\opened.zaf"},  // no active document: the one opening
      {part.scene.get(), opened.scene.get(), L"C:\\docs\\top.zaf"},  // the active one's top level
  };
  for (const Case& c : cases) {
    ClearAll();
    SVxDocUtil::SetActiveDocument(c.active);
    SVxApp::GetFileAccessEventsMgr()->SetOpeningDocument(c.opening);
    Raise(0x603, opened.scene.get(), kAfter);
    UTxIdle::RunIdle();
    ASSERT_EQ(1u, m_sink->Calls().size());
    EXPECT_EQ(c.topLevel, Text(m_sink->Calls()[0], L"TopLevelFilename"));
  }
  // An opening document that was never saved gives the event's name.
  ClearAll();
  FWxSceneDoc untitled(UFRxRep::Create(1));
  // Gives back the reference from Create, leaving the representation to the document.
  untitled.GetUFRxRep()->Release();
  SVxDocUtil::SetActiveDocument(nullptr);
  SVxApp::GetFileAccessEventsMgr()->SetOpeningDocument(&untitled);
  Raise(0x603, opened.scene.get(), kAfter);
  UTxIdle::RunIdle();
  ASSERT_EQ(1u, m_sink->Calls().size());
  EXPECT_EQ(L"C:\\docs\\event-name.zaf", Text(m_sink->Calls()[0], L"TopLevelFilename"));
  // A referenced document is not top-level: the vtable sinks hear it, nothing waits.
  ClearAll();
  Raise(0x603, part.scene.get(), kAfter);
  EXPECT_EQ((std::vector<std::string>{"Open"}), Vtable());
  EXPECT_EQ(0u, CQzDeferedPandeliEvent::QueuedCount());
}

// An opened document is reported dirty if it was modified, if an older release saved it, or if its
// flat pattern is not up to date and differs from the state of an outer open. For the last reason
// an outer open must exist: the row with -1 reports nothing.
TEST_F(Open, ADocumentChangedByItsOpenIsReportedWithItsClassification) {
  struct Case {
    const char* what;
    bool modified;
    int savedBy;          // relative to the running release
    bool deferredFlat;    // a sheet-metal part whose flat pattern waits: not up to date
    int outerFlat;        // -1 no outer open, else its flat-pattern state
    bool documentFlat;
    bool reported;
  } cases[] = {
      {"clean", false, 0, false, -1, false, false},
      {"modified", true, 0, false, -1, false, true},
      {"saved by an older release", false, -1, false, -1, false, true},
      {"up to date, outer differs", false, 0, false, 1, false, false},
      {"not up to date, no outer open", false, 0, true, -1, false, false},
      {"not up to date, outer agrees", false, 0, true, 1, true, false},
      {"not up to date, outer differs", false, 0, true, 1, false, true},
  };
  IFxFlatPatternUtil* flat = IFxFlatPatternUtil::Get();
  ASSERT_NE(nullptr, flat);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RepDocument& doc = NewRepDocument(std::string("sheet-") + c.what + ".zpf");
    doc.rep->Record().savedBy = RSeDocumentFile::RunningRelease() + c.savedBy;
    // One column sets both fields, because the flat pattern counts as waiting on a sheet-metal
    // part whose update is deferred.
    doc.rep->Record().sheetMetal = c.deferredFlat;
    doc.rep->Record().deferFlatPatternUpdate = c.deferredFlat;
    // The classification given here returns in the report as flags=0x8; a document reported for
    // another reason shows flags=0x0.
    if (c.modified) doc.scene->GetRSeDb()->DirtyFor(0x8);
    else doc.scene->GetRSeDb()->SetModified(false);
    flat->SetFlatPatternActive(doc.scene.get(), c.documentFlat);
    QzControl::ClearLog("framework");
    {
      std::optional<FWxFileOpenContext> outer;
      // Must be created before the document's own context, so that it is the outer of the two.
      if (c.outerFlat >= 0) outer.emplace(c.outerFlat == 1);
      FWxFileOpenContext own;
      Raise(0x603, doc.scene.get(), kAfter);
    }
    const std::vector<std::string> reports = DirtyReports();
    if (c.reported) {
      EXPECT_EQ((std::vector<std::string>{c.modified ? "OnFileDirtyInformational documents=1 flags=0x8"
                                                     : "OnFileDirtyInformational documents=1 flags=0x0"}),
                reports);
    } else {
      EXPECT_TRUE(reports.empty());
    }
    EXPECT_FALSE(QzAppEventRoutines::FilesOpenedFlag());
    flat->SetFlatPatternActive(doc.scene.get(), false);
    // Drains the after-open queued by this row, so it does not pile up for the next one.
    UTxIdle::RunIdle();
  }
}

// The queued event carries the open string of the representation that was opened. For a
// representation other than the master, the physical path replaces the part before the angle
// bracket: lib:table.zaf<Heavy> fires as C:\docs\table.zaf<Heavy>.
TEST_F(Open, TheDeferredNameIsTheOpenedRepresentationsOpenString) {
  RepDocument& doc = NewRepDocument("table.zaf", 2);
  doc.rep->Record().modelStates = {L"Large"};
  UFRxRep* member = UFRxRep::CreateLODMember(doc.rep, L"Large");
  member->SetOpenString(L"lib:table.zaf<Large>");
  struct Case {
    const char* what;
    std::wstring openString;
    bool explicitMember;
    std::wstring fired;
  } cases[] = {
      {"the master", L"lib:table.zaf", false, L"lib:table.zaf"},
      {"an alternate representation: over its physical file", L"lib:table.zaf<Heavy>", false,
       L"C:\\docs\\table.zaf<Heavy>"},
      {"the member the open asked for", L"lib:table.zaf", true, L"C:\\docs\\table.zaf<Large>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ClearAll();
    doc.rep->SetOpenString(c.openString);
    {
      UFRxDocOpenContextBuilder builder(L"asked", 0);
      // The member named by the open context wins over the document's own representation, so
      // <Large> is reported although the document's open string names no representation.
      if (c.explicitMember) builder.GetContext()->memberRep = member;
      Raise(0x603, doc.scene.get(), kAfter);
    }
    UTxIdle::RunIdle();
    ASSERT_EQ(1u, m_sink->Calls().size());
    EXPECT_EQ(c.fired, std::wstring(m_sink->Calls()[0].args[3].bstrVal));
  }
  // The test holds the member's reference from CreateLODMember and gives it back after the last
  // row has used it.
  member->Release();
}

// A document built without a representation cannot be handled by the observer. The event is then
// forwarded to the user interface and the dispatch sink hears nothing.
TEST_F(Open, AnEventTheObserverCannotReadGoesToTheUserInterface) {
  QzTest::RecordingUIPvtFactory ui;
  ui.Install();
  FWxSceneDoc plain;
  // Built here and not through Raise, because the check compares the event's address to prove that
  // the same object was forwarded.
  FWxAppEvent event(SVxApp::Get(), 0x603, &plain);
  RSeNotifier::NotifyOf(event, kAfter);
  EXPECT_EQ((std::vector<std::string>{"39 ForwardApplicationEvent(" + QzTest::PointerText(&event) + ")"}),
            ui.CallTexts());
  EXPECT_TRUE(Fired().empty());
  // The factory is a local, so it has to be uninstalled before it goes out of scope; the checks
  // above are EXPECTs, so a failure still reaches this line.
  ui.Uninstall();
}

}  // namespace

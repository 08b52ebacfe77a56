// The activation, edit-object and application-state handlers, reached by raising the framework's
// application events on an observing events object.
#include <gtest/gtest.h>

#include <atlcomcli.h>

#include <string>
#include <vector>

#include "handlers_fixture.h"
#include "fbxmodel.h"
#include "fwxappevent.h"
#include "fwxappeventslock.h"
#include "fwxscenedoc.h"
#include "ifxsubstituteutil.h"
#include "qzcontrol.h"
#include "apiobject.h"
#include "qzdocuments.h"
#include "qztext.h"
#include "rsedocumentfile.h"
#include "qzdeferredevents.h"
#include "qztest_byname.h"
#include "qztest_uipvtfactory.h"
#include "qztest_vtable.h"
#include "rsenotifier.h"
#include "rsetxnmgr.h"
#include "svxapp.h"
#include "svxdocutil.h"
#include "ucxchangeeditobjectevent.h"
#include "ufrxmultidoccloser.h"
#include "ufrxrep.h"
#include "utxidle.h"
#include "rsetxnobserver.h"
#include <functional>
#include <optional>
#include <filesystem>
#include <unistd.h>

using namespace QzEventsTest;
using ATL::CComPtr;

namespace {

using Handlers = HandlersFixture;

// One row of the activation table: the state to set up, the phase to raise, and what the two kinds
// of sink and the queue must show afterwards. The loop creates and closes a document for each row,
// so no row builds on the document of another.
struct ActivationCase {
  const char* name;
  uint64_t mask;
  int type;
  bool substitute;
  bool editsSketch;
  bool templateFlag;
  // Each entry is the dispatch id in hex without its leading zero, then the timing, then the
  // subject: "3000614 4097 doc" is event 0x03000614, before, about a document. A timing of 4098 is
  // an after and 4099 an abort.
  std::vector<std::string> fired;
  std::vector<std::string> vtable;
  // Events still waiting right after the raise, before any drain. The before rows expect 0 because
  // they are delivered at once. The after row expects 2, as many as the before row with the same
  // edited sketch fires directly.
  size_t queued;
  // Names in the context of the first dispatch call. The loop compares them only when there was a
  // call, so the value has no effect in the after row, which fires nothing before its drain.
  std::vector<std::string> firstContext;
};

TEST_F(Handlers, TheActivationTable) {
  const ActivationCase cases[] = {
      {"before, the part edits itself", kBefore, 1, false, false, false, {"3000614 4097 doc"}, {"Activate"}, 0, {}},
      {"before, the part edits a sketch", kBefore, 1, false, true, false, {"3000614 4097 doc", "300061B 4097 object"},
       {"Activate"}, 0, {}},
      {"before, a template's edit object", kBefore, 1, false, false, true, {"3000614 4097 doc", "300061B 4097 doc"},
       {"Activate"}, 0, {}},
      {"before, an assembly entering a substitute", kBefore, 2, true, false, false, {"3000614 4097 doc"},
       {"Activate"}, 0, {"EnterSubstitute"}},
      {"before, a part ignores the substitute", kBefore, 1, true, false, false, {"3000614 4097 doc"}, {"Activate"}, 0,
       {}},
      {"after: deferred, no vtable sink", kAfter, 1, false, true, false, {}, {}, 2, {}},
  };
  UFRxSubstituteUtil substitutes;
  // The record takes the address of the object above it. Being declared second it is destroyed
  // first, so it never outlives what it points to; keep the two in this order and outside the
  // loop.
  const RSeStaticInterface record(&substitutes);
  for (const ActivationCase& c : cases) {
    SCOPED_TRACE(c.name);
    RepDocument& doc = NewRepDocument("doc", c.type);
    if (c.substitute) substitutes.SetPending(1, L"Simplified");
    if (c.editsSketch) {
      RDxObject* sketch = NewObject(doc.scene.get(), L"Sketch1");
      ASSERT_TRUE(doc.scene->SetEditObject(FBxPathedObject(RDxFBxObject(sketch))).IsSuccess());
    }
    CQzDeferedPandeliEvent::SetTemplateOpenEditObjectFlag(c.templateFlag);
    // Setting up the document and its edit object may raise events too. Clearing after the set-up
    // and just before the raise leaves only what the activation itself causes.
    ClearAll();
    Raise(0x60A, doc.scene.get(), c.mask);
    EXPECT_EQ(c.fired, Fired());
    EXPECT_EQ(c.vtable, Vtable());
    EXPECT_EQ(c.queued, CQzDeferedPandeliEvent::QueuedCount());
    // The after row records no call at this point, and indexing the first one would then read past
    // the end of an empty list.
    if (!m_sink->Calls().empty()) {
      EXPECT_EQ(c.firstContext, ContextNames(m_sink->Calls()[0]));
    }
    EXPECT_EQ(c.templateFlag, CQzDeferedPandeliEvent::TemplateOpenEditObjectFlag()) << "kept by the activation";
    // The flag and the pending substitute live outside the document, so closing it would not reset
    // them for the next row. The drain comes before the close so that the after row's two queued
    // events are gone while their document is still open.
    CQzDeferedPandeliEvent::SetTemplateOpenEditObjectFlag(false);
    substitutes.ClearPending();
    CQzDeferedPandeliEvent::DrainDeferredEvents();
    CloseRepDocument(doc);
  }
}

// Follows one switch from a to b twice, first with a view on both documents and then with a view
// on only one. The number of documents with views decides whether the deactivated document is
// remembered and reported a second time with the next activation.
TEST_F(Handlers, AnAfterActivationArrivesAtTheDrainWithItsDeactivationPair) {
  RepDocument& a = NewRepDocument("a.zpf");
  RepDocument& b = NewRepDocument("b.zpf");
  a.rep->AddViewRef();
  b.rep->AddViewRef();
  // Two documents with a view: the one left stays pending.
  Raise(0x60B, a.scene.get(), kAfter);
  // This after is delivered at once, whereas the activation's after raised below stays silent
  // until the idle run drains the queue.
  EXPECT_EQ((std::vector<std::string>{"3000615 4098 a.zpf"}), Fired());
  EXPECT_EQ((std::vector<std::string>{"Deactivate"}), Vtable());
  EXPECT_EQ(a.scene.get(), Events().Observer().PendingDeactivatedDocument());
  ClearAll();
  Raise(0x60A, b.scene.get(), kAfter);
  EXPECT_TRUE(Fired().empty());
  UTxIdle::RunIdle();
  // The drain reports b's activation first and then a's deactivation again, so a client hears
  // 3000615 for a twice in this switch. Delivering the pair also uses up the pending document,
  // which is null from here on.
  EXPECT_EQ((std::vector<std::string>{"3000614 4098 b.zpf", "3000615 4098 a.zpf"}), Fired());
  EXPECT_EQ(nullptr, Events().Observer().PendingDeactivatedDocument());

  // One document with a view left: nothing pending, no second deactivation.
  ClearAll();
  // Only a still has a view after this. The same two raises now give one 3000615 at once and one
  // 3000614 at the drain, where two views gave an extra 3000615 behind the activation.
  b.rep->ReleaseViewRef();
  Raise(0x60B, a.scene.get(), kAfter);
  EXPECT_EQ(nullptr, Events().Observer().PendingDeactivatedDocument());
  Raise(0x60A, b.scene.get(), kAfter);
  UTxIdle::RunIdle();
  EXPECT_EQ((std::vector<std::string>{"3000615 4098 a.zpf", "3000614 4098 b.zpf"}), Fired());
  a.rep->ReleaseViewRef();
}

TEST_F(Handlers, ActivationDuringAnUndoRunsInsideTheUserInterfaceNotification) {
  QzTest::RecordingUIPvtFactory ui;
  ui.Install();
  RepDocument& doc = NewRepDocument("doc");
  RSeTxnMgr::EId id = 0;
  ASSERT_TRUE(RSeTxnMgr::StartTxn(doc.scene->GetRSeDb(), L"step", &id).IsSuccess());
  // The object is created between the start and the end of the transaction, so the completed step
  // has a change in it for the undo below to take back.
  NewObject(doc.scene.get(), L"Sketch1");
  ASSERT_TRUE(RSeTxnMgr::EndTxn(id).IsSuccess());
  // A transaction observer sees the undo under way and raises the activation there.
  struct Raiser : RSeTxnObserver {
    // A local class cannot use the enclosing test's variables or its this pointer, so both are
    // handed over as plain pointers. They have no initial value and must be set before the undo
    // calls the hook.
    Handlers* test;
    FWxSceneDoc* document;
    void OnPostUndo(RSeTxn*) override { test->Raise(0x60A, document, kBefore); }
  } raiser;
  raiser.test = this;
  raiser.document = doc.scene.get();
  // Drops what the set-up and the forward transaction told the user interface, so the expected
  // texts cover the undo alone.
  ui.ClearCalls();
  ASSERT_TRUE(RSeTxnMgr::UndoTxn(RSeTxnMgr::kLastCompletedTxn).IsSuccess());
  // The Application's transaction observer tells the user interface of the undo first, and its
  // after-hook reports that nothing is edited.
  EXPECT_EQ((std::vector<std::string>{"24 OnTransactionNotification()", "42 NotifyAfterEvents(true)",
                                      "42 NotifyAfterEvents(false)"}),
            ui.CallTexts());
  // The null edit object comes from the undo's own after-hook and precedes the activation raised
  // by the observer above. The activation is a before and is delivered immediately, between the
  // true and the false notification.
  EXPECT_EQ((std::vector<std::string>{"300061B 4098 null", "3000614 4097 doc"}), Fired());
  ui.Uninstall();
}

TEST_F(Handlers, NoActivationWhileATemplateOpensOrAllDocumentsClose) {
  RepDocument& doc = NewRepDocument("doc");
  SVxApp::Get()->SetOpeningTemplate(true);
  Raise(0x60A, doc.scene.get(), kBefore);
  SVxApp::Get()->SetOpeningTemplate(false);
  {
    // The closer works by its lifetime: all documents count as closing until the inner block ends.
    // Without that block the last raise of the test would be silent as well.
    UFRxMultiDocCloserAllDbs closing;
    Raise(0x60A, doc.scene.get(), kBefore);
  }
  EXPECT_TRUE(Fired().empty());
  // The same raise with neither condition in force does fire, which shows that the silence above
  // came from the two guards and not from the document or the sink.
  Raise(0x60A, doc.scene.get(), kBefore);
  EXPECT_EQ(1u, Fired().size());
}

enum class State { Plain, Saving, Closing, Template };

// One row of the edit-object table: which event number is raised, in which document or application
// state, in which phase, and whether from inside a change request.
struct EditCase {
  const char* name;
  int number;
  State state;
  uint64_t mask;
  bool inRequest;
  std::vector<std::string> fired;
  // Tells the request whether to commit and matters only with inRequest set. A pending after ends
  // as 4098 with the active edit object when the request commits, and as 4099 with null when it
  // does not.
  bool commits = true;
};

TEST_F(Handlers, TheEditObjectTable) {
  const EditCase cases[] = {
      {"0x630 before", 0x630, State::Plain, kBefore, false, {"300061B 4097 doc"}},
      {"0x636 after", 0x636, State::Plain, kAfter, false, {"300061B 4098 doc"}},
      {"0x630 while saving", 0x630, State::Saving, kBefore, false, {}},
      {"0x631 while closing", 0x631, State::Closing, kBefore, false, {}},
      {"0x632 while a template opens", 0x632, State::Template, kBefore, false, {}},
      {"0x633 before", 0x633, State::Plain, kBefore, false, {"300061B 4097 object"}},
      {"0x633 while a template opens sets the flag", 0x633, State::Template, kAfter, false, {}},
      {"0x634 after", 0x634, State::Plain, kAfter, false, {"300061B 4098 object"}},
      {"0x635 after in a request: pending", 0x635, State::Plain, kAfter, true, {"300061B 4098 doc"}},
      {"0x634 after in a request not committed", 0x634, State::Plain, kAfter, true, {"300061B 4099 null"}, false},
      {"0x635 before in a request", 0x635, State::Plain, kBefore, true, {"300061B 4097 object"}},
      {"0x62E after", 0x62E, State::Plain, kAfter, false, {"300061B 4098 object"}},
      {"0x62F while closing", 0x62F, State::Closing, kAfter, false, {}},
  };
  // The document changes the requests themselves raise are not these rows'.
  auto edits = [this] {
    std::vector<std::string> fired = Fired();
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // The space after the id keeps a longer id with the same digits from matching.
    std::erase_if(fired, [](const std::string& f) { return f.rfind("300061E ", 0) == 0; });
    return fired;
  };
  RepDocument& doc = NewRepDocument("doc");
  // The sketch belongs to the document made active here, so the rows that name an object can
  // resolve it. The scene's own edit object is never set, which is why the committed pending row
  // reports "doc" and not "object".
  SVxDocUtil::SetActiveDocument(doc.scene.get());
  RDxObject* sketch = NewObject(doc.scene.get(), L"Sketch1");
  const FBxPathedObject pathed{RDxFBxObject(sketch)};
  for (const EditCase& c : cases) {
    SCOPED_TRACE(c.name);
    ClearAll();
    // All three states are written for every row, including the false ones, so a Saving or Closing
    // row cannot leak into the row after it.
    doc.scene->SetSaving(c.state == State::Saving);
    doc.scene->SetClosing(c.state == State::Closing);
    SVxApp::Get()->SetOpeningTemplate(c.state == State::Template);
    if (c.inRequest) {
      // The event is raised from the request's body, so it arrives while the request is still
      // running. The request and the references it captures live only until the end of this block,
      // after processing has returned.
      LambdaRequest request([&](FWxSceneDoc*) { RaiseEdit(c.number, doc.scene.get(), c.mask, pathed); }, c.commits);
      doc.scene->ProcessChangeRequest(request, true, false, false, false, nullptr);
    } else {
      RaiseEdit(c.number, doc.scene.get(), c.mask, pathed);
    }
    SVxApp::Get()->SetOpeningTemplate(false);
    if (c.inRequest && c.mask == kAfter) {
      // Nothing at once: the flush after the request reports it, committed through the
      // Application's ActiveEditObject, else with no object.
      EXPECT_FALSE(Events().IsEditObjectEventPending());
    }
    EXPECT_EQ(c.fired, edits());
    // Only the two events about the document itself are checked for their context, and only in
    // rows that fire. Both carry the active document together with the active edit object.
    if ((c.number == 0x630 || c.number == 0x636) && !m_sink->Calls().empty()) {
      EXPECT_EQ((std::vector<std::string>{"ActiveDocument", "ActiveEditObject"}), ContextNames(m_sink->Calls()[0]));
    }
  }
  doc.scene->SetSaving(false);
  doc.scene->SetClosing(false);
  // The loop never resets this flag, so the value set by the 0x633 row under an opening template
  // is still there after the rows that follow it. It is shared by all tests and has to be put
  // back.
  EXPECT_TRUE(CQzDeferedPandeliEvent::TemplateOpenEditObjectFlag());
  CQzDeferedPandeliEvent::SetTemplateOpenEditObjectFlag(false);
  SVxDocUtil::SetActiveDocument(nullptr);
}

TEST_F(Handlers, ABeforeEditObjectChangeIsVetoedBy515) {
  RepDocument& doc = NewRepDocument("doc");
  m_sink->AnswerCode(0x0300061B, kEventCanceled);
  // RaiseEdit returns true when a sink canceled the event. The sink goes on answering
  // kEventCanceled for the second raise, so the false there comes from the phase and not from a
  // changed answer.
  EXPECT_TRUE(RaiseEdit(0x630, doc.scene.get(), kBefore));
  EXPECT_FALSE(RaiseEdit(0x630, doc.scene.get(), kAfter)) << "only a before is vetoed";
}

TEST_F(Handlers, TheInPlaceEditFallsBackToTheEditingDocumentAfterButNotBefore) {
  RepDocument& top = NewRepDocument("top.zasm", 2);
  RepDocument& inner = NewRepDocument("inner.zpf");
  SVxDocUtil::SetActiveDocument(top.scene.get());
  RDxObject* face = NewObject(inner.scene.get(), L"Face1");
  const FBxPathedObject pathed{RDxFBxObject(face)};
  // The active editing document (the assembly) cannot make the inner part's object.
  RaiseEdit(0x62E, top.scene.get(), kBefore, pathed);
  // With the assembly as the editing document the inner part's face cannot be resolved. The event
  // is still raised, with null in place of the object.
  EXPECT_EQ((std::vector<std::string>{"300061B 4097 null"}), Fired());
  ASSERT_TRUE(SVxDocUtil::EnterInPlaceEdit(inner.scene.get()));
  SVxDocUtil::SetActiveDocument(top.scene.get());
  ClearAll();  // the in-place edit's own change
  RaiseEdit(0x62E, top.scene.get(), kAfter, pathed);
  EXPECT_EQ((std::vector<std::string>{"300061B 4098 object"}), Fired());
  SVxDocUtil::ExitInPlaceEdit();
  SVxDocUtil::SetActiveDocument(nullptr);
}

TEST_F(Handlers, ApplicationStateEvents) {
  // 0x609: the timing event, then the vtable walk (operation 18 for a sink whose 13 throws).
  m_vtable->Throw609(true);
  Raise(0x609, nullptr, kAfter);
  EXPECT_EQ((std::vector<std::string>{"300061A 4098 -"}), Fired());
  EXPECT_EQ((std::vector<std::string>{"609", "609Failed"}), Vtable());
  // 0x619: the Application is ready first.
  ClearAll();
  App().SetReady(false);
  bool readyAtFire = false;
  // The sink looks at the ready state while the event is being delivered. A check after Raise
  // could not tell whether the Application became ready before or after its clients were told.
  m_sink->OnInvoke([&](QzTest::RecordingSink&) { readyAtFire = App().IsReady(); });
  Raise(0x619, nullptr, kAfter);
  EXPECT_TRUE(readyAtFire);
  // The callback refers to a local variable of this test, so it is removed as soon as it has done
  // its work.
  m_sink->OnInvoke(nullptr);
  EXPECT_EQ((std::vector<std::string>{"3000621 4098 -"}), Fired());
  // 0x61C: the before once until the flush.
  ClearAll();
  Raise(0x61C, nullptr, kBefore);
  Raise(0x61C, nullptr, kBefore);
  Raise(0x61C, nullptr, kAfter);
  // Three raises give one call: the second before is swallowed because the first is still pending,
  // and the after only waits. The flush below ends that state so it does not reach the next step.
  EXPECT_EQ((std::vector<std::string>{"300062D 4097 -"}), Fired());
  EXPECT_TRUE(Events().Is061CEventPending());
  Events().FlushPendingEvents(true);
  // 0x61F and 0x620 carry the Application's Application face.
  ClearAll();
  Raise(0x61F, nullptr, kBefore);
  Raise(0x620, nullptr, kAfter);
  EXPECT_EQ((std::vector<std::string>{"3000633 4097 object", "3000634 4098 object"}), Fired());
  CComPtr<Application> face;
  Server()->QueryInterface(IID_Application, reinterpret_cast<void**>(&face));
  // Compares pointers and not just object identity, since one COM object may have several dispatch
  // interfaces. The sink must receive exactly the Application interface.
  EXPECT_EQ(static_cast<IDispatch*>(face.p), m_sink->Calls()[0].args[3].pdispVal);
}

struct DrainGuardCase {
  const char* name;
  bool aborted;
  bool locked;
  bool busy;
  uint64_t mask;
  bool drains;
};

// Each row queues one event, raises 0x61D under one guard and looks at whether the queue was
// emptied. A mask of 0 carries neither phase and must not drain either.
TEST_F(Handlers, TheExplicitDrainAndItsGuards) {
  const DrainGuardCase cases[] = {
      {"before", false, false, false, kBefore, true},
      {"after", false, false, false, kAfter, true},
      {"aborted", true, false, false, kAfter, false},
      {"the events lock held", false, true, false, kAfter, false},
      {"the user interface busy", false, false, true, kAfter, false},
      {"no phase", false, false, false, 0, false},
  };
  QzTest::RecordingUIPvtFactory ui;
  ui.Install();
  RepDocument& doc = NewRepDocument("doc");
  for (const DrainGuardCase& c : cases) {
    SCOPED_TRACE(c.name);
    Queue(0x602, doc);
    ui.SetBusy(c.busy);
    {
      // The optional makes the lock conditional without a second branch. The inner block releases
      // it before the count is read and before the clean-up drain.
      std::optional<FWxAppEventsLock> lock;
      if (c.locked) lock.emplace();
      // The event is built by hand here because the aborted row has to mark it as failed before it
      // is sent.
      FWxAppEvent event(SVxApp::Get(), 0x61D, nullptr);
      event.SetFailed(c.aborted);
      RSeNotifier::NotifyOf(event, c.mask);
    }
    EXPECT_EQ(c.drains ? 0u : 1u, CQzDeferedPandeliEvent::QueuedCount());
    ui.SetBusy(false);
    // Removes the event that a guarded row left behind, so each row starts from an empty queue and
    // a count of 1 means its own event.
    CQzDeferedPandeliEvent::DrainDeferredEvents();
  }
  // The explicit drain runs inside a request and inside a drain.
  Queue(0x602, doc);
  LambdaRequest request([&](FWxSceneDoc*) { Raise(0x61D, nullptr, kAfter); });
  doc.scene->ProcessChangeRequest(request, true, false, false, false, nullptr);
  EXPECT_EQ(0u, CQzDeferedPandeliEvent::QueuedCount());
  // Position 74 of the interface has to tolerate a null bool pointer and still answer S_OK.
  EXPECT_EQ(S_OK, QzTest::CallAtPosition(static_cast<_IQzPandeliUIPvtFactory*>(&ui), 74, static_cast<bool*>(nullptr)));
  ui.Uninstall();
}

// An explicit drain raised while Documents.Open has the document manager at work (a message that
// the open dispatches) drains nothing; the open's own drain at its end does.
struct OpenProbe {
  std::function<void()> inside;
};
// A window procedure is a plain function and cannot capture, so the test passes its callback
// through this global.
OpenProbe g_openProbe;

LRESULT CALLBACK OpenProbeProc(HWND, UINT message, WPARAM, LPARAM) {
  // Only WM_APP runs the callback, and only while one is set; the messages that come with creating
  // and destroying the window leave it alone.
  if (message == WM_APP && g_openProbe.inside) g_openProbe.inside();
  return 0;
}

TEST_F(Handlers, TheExplicitDrainDuringAnApiOpenDrainsNothing) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("qz_handlers_open_" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  RSeDocumentRecord record;
  record.documentType = 1;
  const std::wstring file = QzText::FromUtf8((folder / "probe.zpf").string());
  ASSERT_EQ(S_OK, RSeDocumentFile::Write(file, record));
  RepDocument& doc = NewRepDocument("queued.zpf");
  // The starting values make the test fail if the message is never dispatched: a depth of 0 is not
  // 1, 0 queued is less than 1, and 0 does not equal 99.
  size_t queuedBeforeDrain = 0;
  size_t queuedAfterDrain = 99;
  ULONG depth = 0;
  g_openProbe.inside = [&] {
    depth = CQzDocuments::ApiOpenDepth();
    Queue(0x602, doc);
    // The open may have queued events of its own by now: the drain must leave every one.
    queuedBeforeDrain = CQzDeferedPandeliEvent::QueuedCount();
    Raise(0x61D, nullptr, kAfter);
    queuedAfterDrain = CQzDeferedPandeliEvent::QueuedCount();
  };
  WNDCLASSW wc{};
  wc.lpfnWndProc = OpenProbeProc;
  wc.lpszClassName = L"QzHandlersOpenProbe";
  ASSERT_NE(0, RegisterClassW(&wc));
  HWND probe = CreateWindowExW(0, L"QzHandlersOpenProbe", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  ASSERT_NE(nullptr, probe);
  // The message is posted, not sent, so it waits in the thread's queue until the open dispatches
  // messages. That is what gets the callback to run in the middle of Open.
  ASSERT_TRUE(PostMessageW(probe, WM_APP, 0, 0));
  CComPtr<Documents> documents;
  ASSERT_EQ(S_OK, QzCreateApiObject<CQzDocuments>(&documents));
  CComPtr<Document> opened;
  EXPECT_EQ(S_OK, documents->Open(ATL::CComBSTR(file.c_str()), VARIANT_TRUE, &opened));
  EXPECT_EQ(1u, depth) << "the message ran inside the open";
  EXPECT_LE(1u, queuedBeforeDrain);
  EXPECT_EQ(queuedBeforeDrain, queuedAfterDrain);
  // The open's own drain takes everything, including the 0x602 event that the callback queued for
  // the other document.
  EXPECT_EQ(0u, CQzDeferedPandeliEvent::QueuedCount()) << "the open's own drain after it";
  // The callback holds references to locals of this test and must not be reachable once they are
  // gone.
  g_openProbe.inside = nullptr;
  if (opened) opened->Close(VARIANT_TRUE);
  opened.Release();
  documents.Release();
  // The window goes before its class, because Windows does not unregister a class that still has
  // windows.
  DestroyWindow(probe);
  UnregisterClassW(L"QzHandlersOpenProbe", nullptr);
  std::filesystem::remove_all(folder);
}

}  // namespace

namespace {

// Document.ActiveEditObject by name, as a script reads it: S_FALSE with nothing while the document
// edits only itself, the model object it edits otherwise; a missing out-pointer is refused.
TEST_F(Handlers, TheDocumentsActiveEditObjectByName) {
  RepDocument& doc = NewRepDocument("edited.zpf");
  ATL::CComVariant edited;
  EXPECT_EQ(S_FALSE, QzTest::ByName(doc.api, L"ActiveEditObject", DISPATCH_PROPERTYGET, {}, &edited));
  // Nothing edited is still a typed answer: the variant is an object variant holding a null
  // pointer, not an empty one.
  EXPECT_EQ(VT_DISPATCH, edited.vt);
  EXPECT_EQ(nullptr, edited.pdispVal);
  RDxObject* sketch = NewObject(doc.scene.get(), L"Sketch1");
  ASSERT_TRUE(doc.scene->SetEditObject(FBxPathedObject(RDxFBxObject(sketch))).IsSuccess());
  EXPECT_EQ(S_OK, QzTest::ByName(doc.api, L"ActiveEditObject", DISPATCH_PROPERTYGET, {}, &edited));
  ASSERT_EQ(VT_DISPATCH, edited.vt);
  EXPECT_NE(nullptr, edited.pdispVal);
  CComPtr<Document> itself;
  // Shows that the property gave out the sketch's object and not the document itself, which would
  // have answered for IID_Document.
  EXPECT_EQ(E_NOINTERFACE, edited.pdispVal->QueryInterface(IID_Document, reinterpret_cast<void**>(&itself)));
  EXPECT_EQ(E_INVALIDARG, doc.api->get_ActiveEditObject(nullptr));
}

}  // namespace

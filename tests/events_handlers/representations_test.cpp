// The handlers of model-state representations, translations and unpredicted document changes.
#include <gtest/gtest.h>

#include <atlcomcli.h>

#include <string>
#include <vector>

#include "fwxchangerequest.h"
#include "fwxtranslationevent.h"
#include "handlers_fixture.h"
#include "qzcontrol.h"
#include "qzdeferredevents.h"
#include "qztest_uipvtfactory.h"
#include "rdxunpredictedmodelchangeevent.h"
#include "rseevents.h"
#include "svxdocutil.h"
#include "ufrxrep.h"
#include "utxidle.h"

using namespace QzEventsTest;
using ATL::CComPtr;

namespace {

using Representations = HandlersFixture;

// "<dispid hex> <timing>" per call: the wrapper of a representation is the library's own object.
std::vector<std::string> Heads(const std::vector<std::string>& described) {
  // Cuts each text at its last space, so "3000629 4098 object" becomes "3000629 4098".
  std::vector<std::string> heads;
  for (const std::string& d : described) heads.push_back(d.substr(0, d.rfind(' ')));
  return heads;
}

// Follows one member through 0x1111 and 0x1113. Their before events fire at once; their after
// events wait for the idle run unless they are raised while the queue is already being drained.
TEST_F(Representations, AModelStateOpenedAndClosed) {
  RepDocument& doc = NewRepDocument("table.zpf");
  UFRxRep* member = UFRxRep::CreateLODMember(doc.rep, L"Large");
  RSeNotifier::NotifyOf(RSeLODRepChangeEvent(0x1111, member, member->RepID()), kBefore);
  EXPECT_EQ((std::vector<std::string>{"3000629 4097 null"}), Fired());
  EXPECT_EQ(L"C:\\docs\\table.zpf", std::wstring(m_sink->Calls()[0].args[3].bstrVal));
  ClearAll();
  // After: deferred outside a drain (fired 4098 whatever happens), at once inside one.
  RSeNotifier::NotifyOf(RSeLODRepChangeEvent(0x1111, member, member->RepID()), kAfter);
  EXPECT_TRUE(Fired().empty());
  EXPECT_EQ(1u, CQzDeferedPandeliEvent::QueuedCount());
  UTxIdle::RunIdle();
  EXPECT_EQ((std::vector<std::string>{"3000629 4098"}), Heads(Fired()));
  ClearAll();
  Queue(0x602, doc);
  // A value the queue would not reach here, so a callback that never got to the notification fails
  // the check for 0 instead of passing by accident.
  size_t queuedInside = 99;
  m_sink->OnInvoke([&](QzTest::RecordingSink&) {
    // The sink calls back for the nested event too. Raising only on the first recorded call keeps
    // the callback from setting itself off again without end.
    if (m_sink->Calls().size() != 1) return;
    RSeNotifier::NotifyOf(RSeLODRepChangeEvent(0x1111, member, member->RepID()), kAfter);
    queuedInside = CQzDeferedPandeliEvent::QueuedCount();
  });
  UTxIdle::RunIdle();
  // The callback holds references to local variables and would otherwise also run for the events
  // raised below.
  m_sink->OnInvoke(nullptr);
  EXPECT_EQ(0u, queuedInside);
  EXPECT_EQ((std::vector<std::string>{"3000610 4098", "3000629 4098"}), Heads(Fired()));

  // Closed: before at once with the document, after deferred without one; no name for a file
  // that is not on disk.
  ClearAll();
  RSeNotifier::NotifyOf(RSeLODRepChangeEvent(0x1113, member, member->RepID()), kBefore);
  RSeNotifier::NotifyOf(RSeLODRepChangeEvent(0x1113, member, member->RepID()), kAfter);
  EXPECT_EQ((std::vector<std::string>{"300062A 4097"}), Heads(Fired()));
  // SysStringLen gives 0 for a null string as well as for an empty one, so either form passes.
  EXPECT_EQ(0u, SysStringLen(m_sink->Calls()[0].args[3].bstrVal));
  UTxIdle::RunIdle();
  EXPECT_EQ((std::vector<std::string>{"300062A 4097 object", "300062A 4098 null"}), Fired());

  // Switched off: nothing.
  ClearAll();
  UFRxRep::Struct_DisableActivateAPIEvents(true);
  RSeNotifier::NotifyOf(RSeLODRepChangeEvent(0x1111, member, member->RepID()), kBefore);
  // The switch is static and not tied to this document, so it has to be turned back before
  // anything else raises such an event.
  UFRxRep::Struct_DisableActivateAPIEvents(false);
  EXPECT_TRUE(Fired().empty());
  member->Release();
}

// The flag 0x20000 makes the difference between the two directions: with it the data is under
// TargetData and translatingIn is 0, without it under SourceData and -1. A case with no fired call
// ends before its keys and translatingIn are compared.
struct TranslationCase {
  const char* name;
  bool document;
  ULONG flags;
  uint64_t mask;
  bool templateOpening;
  std::vector<std::string> fired;
  std::vector<std::string> keys;
  SHORT translatingIn;
};

// The timing follows the document as well as the mask: an after with a null document is told as
// 4099. The name comes from the path set beforehand, not from the document, which is called
// imported.zpf.
TEST_F(Representations, TheTranslationTable) {
  const TranslationCase cases[] = {
      {"an import before", true, 0, kBefore, false, {"300061C 4097"}, {"TranslationContext", "Options", "SourceData"}, -1},
      {"an export after", true, 0x20000, kAfter, false, {"300061C 4098"}, {"TranslationContext", "Options", "TargetData"}, 0},
      {"after without a document", false, 0, kAfter, false, {"300061C 4099"}, {"TranslationContext", "Options", "SourceData"}, -1},
      {"after while a template opens", true, 0, kAfter, true, {}, {}, 0},
  };
  RepDocument& doc = NewRepDocument("imported.zpf");
  QzTest::RecordingSink context("context", IID_IDispatch), options("options", IID_IDispatch), data("data", IID_IDispatch);
  SVxDocUtil::SetPreOpenNotifyPathName(L"C:\\in\\model.step");
  for (const TranslationCase& c : cases) {
    SCOPED_TRACE(c.name);
    ClearAll();
    SVxApp::Get()->SetOpeningTemplate(c.templateOpening);
    FWxTranslationEvent event(SVxApp::Get(), 0x62B, c.document ? doc.scene.get() : nullptr, &context, &options, &data);
    event.SetFlags(c.flags);
    RSeNotifier::NotifyOf(event, c.mask);
    SVxApp::Get()->SetOpeningTemplate(false);
    // The translation event's arguments: the flag, the document, the name, then the timing.
    std::vector<std::string> fired;
    for (const QzTest::SinkCall& call : m_sink->Calls()) {
      char head[32];
      std::snprintf(head, sizeof head, "%lX %ld", static_cast<unsigned long>(call.dispid),
                    static_cast<long>(call.args[2].lVal));
      fired.push_back(head);
    }
    EXPECT_EQ(c.fired, fired);
    if (m_sink->Calls().empty()) continue;
    const QzTest::SinkCall& call = m_sink->Calls()[0];
    EXPECT_EQ(c.keys, ContextNames(call));
    EXPECT_EQ(L"C:\\in\\model.step", std::wstring(call.args[3].bstrVal));
    EXPECT_EQ(c.translatingIn, call.args.back().iVal);
    EXPECT_EQ(VT_I2, call.args.back().vt);
  }
  SVxDocUtil::SetPreOpenNotifyPathName(L"");
  // The recorded calls may still refer to the three local objects passed in the context, so the
  // records are dropped before those go out of scope.
  ClearAll();
}

TEST_F(Representations, AnEventTheObserverCannotReadGoesToTheUserInterface) {
  QzTest::RecordingUIPvtFactory ui;
  ui.Install();
  FWxSceneDoc plain;  // a document of no API kind: no application event for the handlers
  FWxAppEvent event(SVxApp::Get(), 0x62B, &plain);
  RSeNotifier::NotifyOf(event, kBefore);
  // Comparing the pointer text shows that the user interface gets this very event and not a copy.
  EXPECT_EQ((std::vector<std::string>{"39 ForwardApplicationEvent(" + QzTest::PointerText(&event) + ")"}),
            ui.CallTexts());
  EXPECT_TRUE(Fired().empty());
  ui.Uninstall();
}

// A change request that runs the given function while it is being executed. This lets a test raise
// a notification from inside a request of a chosen classification.
class Classified : public FWxChangeRequest {
 public:
  Classified(RSeDBCommandClassificationStates classification, std::function<void()> execute)
      : FWxChangeRequest(classification), m_execute(std::move(execute)) {}
  std::wstring GetRequestIdentityString() const override { return L"Classified"; }
  UTxResult _Execute(FWxSceneDoc*) override {
    m_execute();
    return UTxResult::Success();
  }

 private:
  std::function<void()> m_execute;
};

// Outside a request each number has its own flags: 0x40000 for 0x1012 and 0x1 for 0x1013. Inside
// one, both report the request's classification, here 0x21, unless the event is flagged, which
// brings 0x1012 back to 0x40000. 0x1014 reports 0x0 even inside a request.
TEST_F(Representations, UnpredictedChangesAreToldWithTheirFlags) {
  struct Case {
    int number;
    bool inRequest;
    bool flag;
    const char* logged;
  };
  const Case cases[] = {
      {0x1012, false, false, "flags=0x40000"}, {0x1012, true, false, "flags=0x21"}, {0x1012, true, true, "flags=0x40000"},
      {0x1013, false, false, "flags=0x1"},     {0x1013, true, false, "flags=0x21"}, {0x1014, true, false, "flags=0x0"},
  };
  RepDocument& doc = NewRepDocument("changed.zpf");
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.number) + (c.inRequest ? " in a request" : "") + (c.flag ? " flagged" : ""));
    QzControl::ClearLog("framework");
    // Captures the case and the document by reference, so it has to run within this pass of the
    // loop, directly or through the request.
    auto raise = [&] { RSeNotifier::NotifyOf(RDxUnpredictedModelChangeEvent(c.number, doc.scene->GetRSeDb(), c.flag), kAfter); };
    if (c.inRequest) {
      Classified request(0x21, raise);
      doc.scene->ProcessChangeRequest(request, true, false, false, false, nullptr);
    } else {
      raise();
    }
    bool found = false;
    // Searches the log for one matching entry instead of comparing all of it, so other entries on
    // the channel do not matter.
    for (const std::string& entry : QzControl::LogEntries("framework"))
      found = found || entry == std::string("OnUnpredictedDocumentChange ") + c.logged;
    EXPECT_TRUE(found);
  }
}

}  // namespace

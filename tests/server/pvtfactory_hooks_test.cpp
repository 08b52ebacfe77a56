// The private factory's change-request hooks, called directly and by the framework's request
// routines around every request.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "fwxchangerequest.h"
#include "fwxscenedoc.h"
#include "pandelipvtfactory.h"
#include "qzcontrol.h"
#include "qzevents.h"
#include "qzfilerefutil.h"
#include "qzprivateinterfaces.h"
#include "server_fixture.h"
#include "svxapp.h"

namespace {

// A request of either routine whose change runs a callback.
template <typename Base>
class CallbackRequest : public Base {
 public:
  // The classification goes straight to the base; the tests control a request through the two
  // public members below.
  explicit CallbackRequest(RSeDBCommandClassificationStates classification) : Base(classification) {}
  std::function<void()> onExecute;
  // Answers whether a request started inside this one may run. Set to false, it makes this request
  // refuse the inner one.
  bool respectInner = true;
  // The change itself succeeds whatever the callback does, so the tests see the effect of the
  // hooks and the nesting alone.
  UTxResult _Execute(FWxSceneDoc*) override {
    if (onExecute) onExecute();
    return UTxResult::Success();
  }
  bool RespectInnerRequest(FWxChangeRequest*) const override { return respectInner; }
};
using DocRequest = CallbackRequest<FWxChangeRequest>;
using AppRequest = CallbackRequest<FWxNoTxnRequest>;

class PvtFactoryHooks : public QzServerTest::ServerProcess {
 protected:
  void SetUp() override {
    ServerProcess::SetUp();
    ASSERT_EQ(S_OK, CPandeliPvtFactory::Create(IID__IQzPandeliPvtFactory, reinterpret_cast<void**>(&factory_)));
    // The framework's routines are not handed factory_ by the tests, so a factory must be
    // reachable through QzFileRefUtil before they run.
    ASSERT_NE(nullptr, QzFileRefUtil::PandeliPvtFactory());
    // Drops what the set-up has logged, so each test compares against a log that starts empty.
    QzControl::ClearLog("events.requests");
  }
  void TearDown() override {
    // The flags are shared state that a test may have changed; default values keep them from
    // reaching the next test.
    FWxPostProcessFlags::Current() = FWxPostProcessFlags();
    if (factory_) factory_->Release();
    ServerProcess::TearDown();
  }
  // In this log "active 0" means that no request is active. The other numbers are not the
  // classification: the application request is built with 2 and still appears as 1 when it runs
  // alone.
  static std::vector<std::string> Requests() { return QzControl::LogEntries("events.requests"); }
  _IQzPandeliPvtFactory* factory_ = nullptr;
};

// The active requests behave like a stack: a pre hook puts its request on top, and the matching
// post hook takes it off and makes the one below active again.
TEST_F(PvtFactoryHooks, DirectCallsSetTheRequestUntilThePostHookEndsIt) {
  DocRequest outer(1);
  DocRequest inner(1);
  EXPECT_EQ(S_OK, factory_->OnPreProcessChangeRequest(&outer));
  EXPECT_EQ(&outer, QzEvents::GetActiveChangeRequest());
  EXPECT_EQ(S_OK, factory_->OnPreProcessChangeRequest(&inner));
  EXPECT_EQ(&inner, QzEvents::GetActiveChangeRequest());
  // The three flags appear in the log as digits in the order they are passed: true, false, true
  // gives "post 2 101".
  EXPECT_EQ(S_OK, factory_->OnPostProcessChangeRequest(&inner, true, false, true));
  EXPECT_EQ(&outer, QzEvents::GetActiveChangeRequest()) << "ending the inner request makes the outer active again";
  // A post hook with no pre hook before it sets and ends its own request: the outer stays.
  EXPECT_EQ(S_OK, factory_->OnPostProcessChangeRequest(&inner, false, false, false));
  EXPECT_EQ(&outer, QzEvents::GetActiveChangeRequest());
  EXPECT_EQ(S_OK, factory_->OnPostProcessChangeRequest(&outer, false, true, false));
  EXPECT_EQ(nullptr, QzEvents::GetActiveChangeRequest());
  EXPECT_EQ((std::vector<std::string>{"active 1", "pre 1", "active 2", "pre 2",  // the two pre hooks
                                      "active 2", "post 2 101", "active 1",      // inner ends
                                      "active 2", "post 2 000", "active 1",      // a lone post hook
                                      "active 1", "post 1 010", "active 0"}),    // outer ends
            Requests());
}

TEST_F(PvtFactoryHooks, BothRoutinesCallTheHooksInOrderAroundEveryRequest) {
  struct Case {
    const char* what;
    bool application;
    // Put in place as the current flags before the request runs; the routine must pass them to the
    // post hook in field order, so {false, true, true} ends as "post 1 011".
    FWxPostProcessFlags flags;
    const char* post;
  };
  const Case cases[] = {
      {"document request", false, {}, "post 1 000"},
      {"application request", true, {}, "post 1 000"},
      {"document request, flags set", false, {true, false, true}, "post 1 101"},
      {"application request, flags set", true, {false, true, true}, "post 1 011"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QzControl::ClearLog("events.requests");
    FWxPostProcessFlags::Current() = c.flags;
    FWxSceneDoc document;
    DocRequest doc(1);
    AppRequest app(2);
    // The two requests have different types, so one arm is cast to the common base to give the
    // conditional a single type.
    FWxChangeRequest* request = c.application ? static_cast<FWxChangeRequest*>(&app) : &doc;
    FWxChangeRequest* seen = nullptr;
    std::vector<std::string> before;
    // Runs inside the request's change. The active request and the log so far must be captured
    // there, because the request is no longer active once the routine has returned.
    auto record = [&] {
      seen = QzEvents::GetActiveChangeRequest();
      before = Requests();
    };
    doc.onExecute = record;
    app.onExecute = record;
    // Each routine reports success in its own way, one with a UTxResult and the other with an
    // HRESULT, so the calls cannot share a check.
    if (c.application)
      EXPECT_TRUE(SVxApp::ProcessNoTxnRequest(app, nullptr).IsSuccess());
    else
      EXPECT_EQ(S_OK, document.ProcessChangeRequest(doc, false, false, false, false, nullptr));
    EXPECT_EQ(request, seen) << "the request is active while it runs";
    EXPECT_EQ((std::vector<std::string>{"active 1", "pre 1"}), before) << "the pre hook runs before the change";
    // The second "active 1" belongs to the post hook, which sets the request once more before it
    // ends it, as in the direct calls above.
    EXPECT_EQ((std::vector<std::string>{"active 1", "pre 1", "active 1", c.post, "active 0"}), Requests());
    EXPECT_EQ(nullptr, QzEvents::GetActiveChangeRequest());
  }
}

TEST_F(PvtFactoryHooks, ANestedRequestHandsTheOuterOneBackAndARefusedOneCallsNoHook) {
  for (bool respect : {true, false}) {
    SCOPED_TRACE(respect ? "nested" : "refused");
    QzControl::ClearLog("events.requests");
    FWxSceneDoc document;
    DocRequest outer(1);
    AppRequest inner(2);
    outer.respectInner = respect;
    FWxChangeRequest* afterInner = nullptr;
    std::vector<std::string> innerLog;
    // The inner request starts while the outer one is active. Clearing the log first removes the
    // outer's own pre entries, so innerLog holds what the inner request caused and nothing else.
    outer.onExecute = [&] {
      QzControl::ClearLog("events.requests");
      SVxApp::ProcessNoTxnRequest(inner, nullptr);
      afterInner = QzEvents::GetActiveChangeRequest();
      innerLog = Requests();
    };
    EXPECT_EQ(S_OK, document.ProcessChangeRequest(outer, false, false, false, false, nullptr));
    // Holds in both rounds for different reasons: a nested request gives the outer one back when
    // it ends, while a refused one has not replaced it.
    EXPECT_EQ(&outer, afterInner);
    const std::vector<std::string> nested = {"active 2", "pre 2", "active 2", "post 2 000", "active 1"};
    // A refused request must leave no entry at all, not even a pre hook without its post hook.
    EXPECT_EQ(respect ? nested : std::vector<std::string>(), innerLog);
    EXPECT_EQ(nullptr, QzEvents::GetActiveChangeRequest());
  }
}

}  // namespace

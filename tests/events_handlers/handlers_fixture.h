// What the handler tests share: an observing events object with a recording dispatch sink and a
// vtable sink, and the framework's application events raised with a phase.
#pragma once

#include <string>
#include <vector>

#include "events_fixture.h"
#include "fbxpathedobject.h"
#include "fwxappevent.h"
#include "rsenotifier.h"
#include "svxapp.h"
#include "ucxchangeeditobjectevent.h"

namespace QzEventsTest {

inline constexpr uint64_t kBefore = RSeNotifier::kBeforeMask, kAfter = RSeNotifier::kAfterMask;

class HandlersFixture : public EventsFixture {
 protected:
  void SetUp() override {
    EventsFixture::SetUp();
    m_sink = Connect("sink");
    m_vtable = ConnectVtable();
  }

 public:
  // Raises the framework's application event with the phase; answers whether it was vetoed.
  bool Raise(int number, FWxSceneDoc* document, uint64_t mask, int saveKind = 0) {
    FWxAppEvent event(SVxApp::Get(), number, document);
    event.SetSaveKind(saveKind);
    RSeNotifier::NotifyOf(event, mask);
    return event.Failed();
  }
  bool RaiseEdit(int number, FWxSceneDoc* document, uint64_t mask, FBxPathedObject edited = FBxPathedObject()) {
    UCxChangeEditObjectEvent event(SVxApp::Get(), number, document, std::move(edited));
    RSeNotifier::NotifyOf(event, mask);
    return event.Failed();
  }

 protected:
  std::vector<std::string> Fired() { return Describe(*m_sink); }
  // The vtable sink's calls, their names alone.
  std::vector<std::string> Vtable() {
    std::vector<std::string> names;
    for (const std::string& call : m_vtable->calls) names.push_back(call.substr(0, call.find(' ')));
    return names;
  }
  void ClearAll() {
    ClearCalls(*m_sink);
    m_vtable->calls.clear();
  }

  QzTest::RecordingSink* m_sink = nullptr;
  QzTest::RecordingAppEventsSink* m_vtable = nullptr;
};

}  // namespace QzEventsTest

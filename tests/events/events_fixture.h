// What the application-events tests share: the framework in server mode with the library's private
// factory (so framework requests end through it), the test Application and its events object, part
// documents over scene documents of their own, and recording sinks connected to the two points.
#pragma once

#include <gtest/gtest.h>

#include <atlcomcli.h>

#include <QzTalmaris.h>

#include <memory>
#include <string>
#include <vector>

#include "fwxchangerequest.h"
#include "fwxscenedoc.h"
#include "qzcontrol.h"
#include "qzapplicationevents.h"
#include "qztest_application.h"
#include "qztest_events.h"

class FWxSceneDoc;
class RDxObject;
class UFRxRep;

namespace QzEventsTest {

// A document request whose _Execute runs a lambda; commits unless told not to.
class LambdaRequest : public FWxChangeRequest {
 public:
  explicit LambdaRequest(std::function<void(FWxSceneDoc*)> execute, bool commit = true,
                         RSeDBCommandClassificationStates classification = 1)
      : FWxChangeRequest(classification), m_execute(std::move(execute)), m_commit(commit) {}
  std::wstring GetRequestIdentityString() const override { return L"Lambda"; }
  UTxResult _Execute(FWxSceneDoc* document) override {
    if (m_execute) m_execute(document);
    return UTxResult::Success();
  }
  bool RespectInnerRequest(FWxChangeRequest*) const override { return true; }
  bool CommitTxn(FWxSceneDoc*) override { return m_commit; }

 private:
  std::function<void(FWxSceneDoc*)> m_execute;
  bool m_commit;
};

class EventsFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  QzTest::TestApplication& App() { return *QzTest::TestApplication::From(m_server); }
  TalmarisServerObject* Server() { return m_server; }
  CQzApplicationEvents& Events() { return *App().GetAppEvents(); }
  ApplicationEventsObject* EventsFace();

  // A part document over a new scene document (kept until TearDown).
  Document* NewPart(FWxSceneDoc** scene = nullptr);
  // A model-data object of the document's model.
  RDxObject* NewObject(FWxSceneDoc* scene, const wchar_t* name);

  // A document over a representation of its own (file "C:\\docs\\<name>", type 1 part, 2 assembly),
  // with its API object; kept until TearDown.
  struct RepDocument {
    std::string name;
    UFRxRep* rep = nullptr;
    std::unique_ptr<FWxSceneDoc> scene;
    ATL::CComPtr<Document> api;
  };
  RepDocument& NewRepDocument(const std::string& name, int type = 1);
  // Closed: its scene document and API object go; the representation stays (held until TearDown)
  // with its database no longer loaded.
  void CloseRepDocument(RepDocument& document);
  // A deferred event of the number for the document, queued with it.
  void Queue(int number, RepDocument& document);
  // "<dispid hex> <timing> <first argument>" per call: a RepDocument's name, "object" for another
  // object, "null", or "-" when the first argument is no object.
  std::vector<std::string> Describe(const QzTest::RecordingSink& sink) const;
  // The names of the call's context (its second-last argument), in order.
  static std::vector<std::string> ContextNames(const QzTest::SinkCall& call);
  // The sink records for the whole test; a table row starts afresh.
  static void ClearCalls(QzTest::RecordingSink& sink);

  // A recording dispatch sink connected to the events (kept until TearDown); its cookie.
  QzTest::RecordingSink* Connect(const std::string& name = "sink", DWORD* cookie = nullptr);
  QzTest::RecordingAppEventsSink* ConnectVtable(DWORD* cookie = nullptr);
  void Disconnect(REFIID point, DWORD cookie);
  // A recording dispatch sink advised on another event source's point (a family's), kept and
  // unadvised in TearDown.
  QzTest::RecordingSink& AdviseSink(IUnknown* source, const IID& sinkIid, const std::string& name);
  // The sinks' calls in order as "<sink> <dispid hex>".
  std::vector<std::string> CallOrder() const;

  // Ends the Application (the events go with it when nobody else holds them).
  void ReleaseApplication();
  // An events object without Application that a client holds (the one reference is the caller's
  // to release), with the sink advised on its dispatch point.
  static CQzApplicationEvents* NewClientHeldEvents(QzTest::RecordingSink& sink);

  std::vector<std::unique_ptr<QzTest::RecordingSink>> m_sinks;
  std::vector<std::unique_ptr<QzTest::RecordingAppEventsSink>> m_vtableSinks;

 private:
  struct Part {
    std::unique_ptr<FWxSceneDoc> scene;
    ATL::CComPtr<Document> document;
  };
  TalmarisServerObject* m_server = nullptr;
  ATL::CComPtr<ApplicationEventsObject> m_face;
  std::vector<Part> m_parts;
  std::vector<std::unique_ptr<RepDocument>> m_repDocuments;
  std::vector<UFRxRep*> m_heldReps;
  std::vector<std::pair<IID, DWORD>> m_cookies;
  std::vector<std::pair<std::pair<IUnknown*, IID>, DWORD>> m_sourceCookies;
  bool m_registered = false;
};

// The recorded calls' DISPIDs.
std::vector<DISPID> Dispids(const QzTest::RecordingSink& sink);

}  // namespace QzEventsTest

/*
 * Builds and takes apart the world each application-events test runs in: a COM apartment, the
 * registered server, an application object and its events face. Helpers create sinks and documents
 * and keep them in the fixture's vectors, so the bare pointers they hand out stay good after the
 * call. Connect, ConnectVtable and AdviseSink record a cookie per connection, and TearDown uses
 * these records to disconnect while the sources are still alive. TearDown finishes by checking
 * that each sink is down to one reference.
 */
#include "events_fixture.h"

#include <objbase.h>

#include <cstdio>

#include "fbxmodel.h"
#include "fwxscenedoc.h"
#include "pandelimodule.h"
#include "qzdeferredevents.h"
#include "qzutil.h"
#include "ufrxrep.h"
#include "qzapidocument.h"
#include "qztest_advise.h"
#include "rsetxnmgr.h"
#include "fwxfileaccesseventsmgr.h"
#include "svxapp.h"
#include "svxdocutil.h"

namespace QzEventsTest {

namespace {
// Runs at both ends of a test, so that transactions left open by one test do not reach the next.
void ResetObjectDatabase() {
  if (RSeTxnMgr::IsTxnAbortable(RSeTxnMgr::kAllOpenTxns)) RSeTxnMgr::AbortTxns(RSeTxnMgr::kAllOpenTxns);
  RSeTxnMgr::ClearTxnChain();
}
}  // namespace

void EventsFixture::SetUp() {
  ResetObjectDatabase();
  // S_FALSE would mean the thread is already in an apartment, so insisting on S_OK also catches an
  // earlier test that left COM initialized.
  ASSERT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
  ASSERT_EQ(S_OK, DllRegisterServer());
  // Set only once registration has succeeded: gtest runs TearDown even after a fatal failure in
  // SetUp, and TearDown unregisters on this flag.
  m_registered = true;
  ASSERT_NE(nullptr, SVxApp::InitializeAsServer());
  m_server = QzTest::TestApplication::Create();
  ASSERT_NE(nullptr, App().GetAppEvents());
}

void EventsFixture::TearDown() {
  // First of all, because queued events carry the observer of the current events object and a
  // document, both of which go away below.
  CQzDeferedPandeliEvent::DrainDeferredEvents();
  // The sources are stored as bare pointers without a reference, so they must still be alive here,
  // before the documents are cleared.
  for (auto& [source, cookie] : m_sourceCookies) QzTest::Unadvise(source.first, source.second, cookie);
  m_sourceCookies.clear();
  m_repDocuments.clear();
  for (UFRxRep* rep : m_heldReps) rep->Release();
  m_heldReps.clear();
  // After ReleaseApplication there is no server and EventsFace() would dereference null; that
  // method has emptied the list as well.
  for (auto& [iid, cookie] : m_cookies)
    if (m_server) QzTest::Unadvise(EventsFace(), iid, cookie);
  m_cookies.clear();
  m_face.Release();
  SVxDocUtil::ExitInPlaceEdit();
  SVxDocUtil::SetActiveDocument(nullptr);
  SVxApp::GetFileAccessEventsMgr()->SetFileDirtyEventsFlag(true);  // a test may have turned it off
  ReleaseApplication();
  m_parts.clear();
  SVxApp::TerminateServer();
  ResetObjectDatabase();
  if (m_registered) DllUnregisterServer();
  CoUninitialize();
  // Checked last, when everything that could hold a sink has been released; a count above one
  // means a connection or a caller leaked a reference.
  for (auto& sink : m_sinks) EXPECT_EQ(1u, sink->Refs()) << sink->Name();
  for (auto& sink : m_vtableSinks) EXPECT_EQ(1u, sink->Refs());
}

// Safe to call twice, which happens when a test calls it before TearDown does. The cookies are
// dropped without unadvising, since no face can be fetched once m_server is null.
void EventsFixture::ReleaseApplication() {
  m_face.Release();
  m_cookies.clear();
  if (m_server) m_server->Release();
  m_server = nullptr;
}

// The cookie is not handed out, so the sink stays connected until the events object ends and has
// to outlive it.
CQzApplicationEvents* EventsFixture::NewClientHeldEvents(QzTest::RecordingSink& sink) {
  auto* events = new CQzApplicationEvents(nullptr);
  events->ExternalAddRef();
  ATL::CComPtr<IConnectionPointContainer> container;
  events->ExternalQueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container));
  DWORD cookie = 0;
  EXPECT_EQ(S_OK, QzTest::Advise(container, DIID_ApplicationEventsSink, &sink, &cookie));
  return events;
}

// Fetched on first use and cached. The caller gets no reference of its own and must take one to
// keep the object beyond ReleaseApplication.
ApplicationEventsObject* EventsFixture::EventsFace() {
  if (!m_face) {
    EXPECT_EQ(S_OK, m_server->get_ApplicationEvents(&m_face));
  }
  return m_face;
}

Document* EventsFixture::NewPart(FWxSceneDoc** scene) {
  Part part;
  part.scene = std::make_unique<FWxSceneDoc>();
  EXPECT_EQ(S_OK, CQzApiDocument::Create(part.scene.get(), &part.document));
  if (scene) *scene = part.scene.get();
  // Moving the Part leaves the scene at its heap address, so the pointer given through the out
  // parameter survives growth of the vector.
  m_parts.push_back(std::move(part));
  return m_parts.back().document;
}

RDxObject* EventsFixture::NewObject(FWxSceneDoc* scene, const wchar_t* name) {
  return FBxModel::Of(scene->GetRSeDb())->AddObject(RDxObjectKind::Object, name);
}

QzTest::RecordingSink* EventsFixture::Connect(const std::string& name, DWORD* cookie) {
  // Each sink is allocated separately, so connecting more of them, even during a fire, does not
  // move those already handed out.
  m_sinks.push_back(std::make_unique<QzTest::RecordingSink>(name, DIID_ApplicationEventsSink));
  DWORD made = 0;
  EXPECT_EQ(S_OK, QzTest::Advise(EventsFace(), DIID_ApplicationEventsSink, m_sinks.back().get(), &made));
  m_cookies.emplace_back(DIID_ApplicationEventsSink, made);
  if (cookie) *cookie = made;
  return m_sinks.back().get();
}

QzTest::RecordingAppEventsSink* EventsFixture::ConnectVtable(DWORD* cookie) {
  m_vtableSinks.push_back(std::make_unique<QzTest::RecordingAppEventsSink>());
  DWORD made = 0;
  EXPECT_EQ(S_OK, QzTest::Advise(EventsFace(), IID_IQzApplicationEvents, m_vtableSinks.back().get(), &made));
  m_cookies.emplace_back(IID_IQzApplicationEvents, made);
  if (cookie) *cookie = made;
  return m_vtableSinks.back().get();
}

QzTest::RecordingSink& EventsFixture::AdviseSink(IUnknown* source, const IID& sinkIid, const std::string& name) {
  m_sinks.push_back(std::make_unique<QzTest::RecordingSink>(name, sinkIid));
  DWORD cookie = 0;
  EXPECT_EQ(S_OK, QzTest::Advise(source, sinkIid, m_sinks.back().get(), &cookie));
  m_sourceCookies.push_back({{source, sinkIid}, cookie});
  return *m_sinks.back();
}

void EventsFixture::Disconnect(REFIID point, DWORD cookie) {
  EXPECT_EQ(S_OK, QzTest::Unadvise(EventsFace(), point, cookie));
  // Forgets the connection so that TearDown does not unadvise it again. Both parts are compared
  // because each point numbers its own cookies.
  std::erase_if(m_cookies, [&](const auto& entry) { return entry.first == point && entry.second == cookie; });
}

std::vector<std::string> EventsFixture::CallOrder() const {
  std::vector<std::string> order;
  for (const std::string& entry : QzControl::LogEntries("testsink.calls")) order.push_back(entry);
  return order;
}

EventsFixture::RepDocument& EventsFixture::NewRepDocument(const std::string& name, int type) {
  auto document = std::make_unique<RepDocument>();
  document->name = name;
  // The name is widened character by character, which suits plain ASCII names only: "a.zpf"
  // becomes C:\docs\a.zpf.
  document->rep = UFRxRep::Create(type, L"C:\\docs\\" + std::wstring(name.begin(), name.end()));
  document->scene = std::make_unique<FWxSceneDoc>(document->rep);
  document->rep->Release();  // the scene document keeps it
  EXPECT_EQ(S_OK, CQzApiDocument::Create(document->scene.get(), &document->api, type == 2 ? 2 : 1));
  m_repDocuments.push_back(std::move(document));
  return *m_repDocuments.back();
}

void EventsFixture::CloseRepDocument(RepDocument& document) {
  // Taken before the scene goes, because the scene held the only reference kept since creation.
  // The entry itself stays in m_repDocuments with a null API pointer, which Describe skips.
  document.rep->AddRef();
  m_heldReps.push_back(document.rep);
  document.api.Release();
  document.scene.reset();
}

void EventsFixture::Queue(int number, RepDocument& document) {
  ATL::CComPtr<NameValueMap> context;
  EXPECT_EQ(S_OK, QzUtil::GetNameValueMap(&context));
  auto event = std::make_unique<CQzDeferedPandeliEvent>(&Events().Observer(), number, document.api, context);
  EXPECT_EQ(S_OK, CQzDeferedPandeliEvent::QueueDeferredEvent(event, document.scene.get()));
}

// The recorded arguments run last to first: code, context, timing, then the rest, with the first
// argument at the back. A 0x03000613 call with timing 4098 for document a.zpf gives "3000613 4098
// a.zpf"; a timing-only event has its timing at the back and ends in "-".
std::vector<std::string> EventsFixture::Describe(const QzTest::RecordingSink& sink) const {
  std::vector<std::string> described;
  for (const QzTest::SinkCall& call : sink.Calls()) {
    char head[32];
    std::snprintf(head, sizeof head, "%lX %ld ", static_cast<unsigned long>(call.dispid),
                  call.args.size() > 2 ? static_cast<long>(call.args[2].lVal) : -1L);
    std::string label = "-";
    if (!call.args.empty() && call.args.back().vt == VT_DISPATCH) {
      IDispatch* object = call.args.back().pdispVal;
      label = object ? "object" : "null";
      for (const auto& document : m_repDocuments) {
        ATL::CComPtr<IDispatch> face;
        if (object && document->api) document->api->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&face));
        if (face && face.p == object) label = document->name;
      }
    }
    described.push_back(head + label);
  }
  return described;
}

std::vector<std::string> EventsFixture::ContextNames(const QzTest::SinkCall& call) {
  std::vector<std::string> names;
  if (call.args.size() < 2 || call.args[1].vt != VT_DISPATCH || !call.args[1].pdispVal) return names;
  ATL::CComPtr<NameValueMap> context;
  call.args[1].pdispVal->QueryInterface(IID_NameValueMap, reinterpret_cast<void**>(&context));
  LONG count = 0;
  if (context) context->get_Count(&count);
  // The map counts its items from 1.
  for (LONG i = 1; i <= count; ++i) {
    ATL::CComBSTR name;
    context->get_Name(i, &name);
    names.emplace_back(name.m_str, name.m_str + name.Length());
  }
  return names;
}

void EventsFixture::ClearCalls(QzTest::RecordingSink& sink) {
  const_cast<std::vector<QzTest::SinkCall>&>(sink.Calls()).clear();
}

std::vector<DISPID> Dispids(const QzTest::RecordingSink& sink) {
  std::vector<DISPID> ids;
  for (const QzTest::SinkCall& call : sink.Calls()) ids.push_back(call.dispid);
  return ids;
}

}  // namespace QzEventsTest

#include "events_fixture.h"

#include <objbase.h>

#include <cstdio>

#include "fbxmodel.h"
#include "fwxscenedoc.h"
#include "pandelimodule.h"
#include "qzapidocument.h"
#include "qztest_advise.h"
#include "rsetxnmgr.h"
#include "svxapp.h"
#include "svxdocutil.h"

namespace QzEventsTest {

namespace {
void ResetObjectDatabase() {
  if (RSeTxnMgr::IsTxnAbortable(RSeTxnMgr::kAllOpenTxns)) RSeTxnMgr::AbortTxns(RSeTxnMgr::kAllOpenTxns);
  RSeTxnMgr::ClearTxnChain();
}
}  // namespace

void EventsFixture::SetUp() {
  ResetObjectDatabase();
  ASSERT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
  ASSERT_EQ(S_OK, DllRegisterServer());
  m_registered = true;
  ASSERT_NE(nullptr, SVxApp::InitializeAsServer());
  m_server = QzTest::TestApplication::Create();
  ASSERT_NE(nullptr, App().GetAppEvents());
}

void EventsFixture::TearDown() {
  for (auto& [iid, cookie] : m_cookies)
    if (m_server) QzTest::Unadvise(EventsFace(), iid, cookie);
  m_cookies.clear();
  m_face.Release();
  SVxDocUtil::ExitInPlaceEdit();
  SVxDocUtil::SetActiveDocument(nullptr);
  ReleaseApplication();
  m_parts.clear();
  SVxApp::TerminateServer();
  ResetObjectDatabase();
  if (m_registered) DllUnregisterServer();
  CoUninitialize();
  for (auto& sink : m_sinks) EXPECT_EQ(1u, sink->Refs()) << sink->Name();
  for (auto& sink : m_vtableSinks) EXPECT_EQ(1u, sink->Refs());
}

void EventsFixture::ReleaseApplication() {
  m_face.Release();
  m_cookies.clear();
  if (m_server) m_server->Release();
  m_server = nullptr;
}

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
  m_parts.push_back(std::move(part));
  return m_parts.back().document;
}

RDxObject* EventsFixture::NewObject(FWxSceneDoc* scene, const wchar_t* name) {
  return FBxModel::Of(scene->GetRSeDb())->AddObject(RDxObjectKind::Object, name);
}

QzTest::RecordingSink* EventsFixture::Connect(const std::string& name, DWORD* cookie) {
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

void EventsFixture::Disconnect(REFIID point, DWORD cookie) {
  EXPECT_EQ(S_OK, QzTest::Unadvise(EventsFace(), point, cookie));
  std::erase_if(m_cookies, [&](const auto& entry) { return entry.first == point && entry.second == cookie; });
}

std::vector<std::string> EventsFixture::CallOrder() const {
  std::vector<std::string> order;
  for (const std::string& entry : QzControl::LogEntries("testsink.calls")) order.push_back(entry);
  return order;
}

std::vector<DISPID> Dispids(const QzTest::RecordingSink& sink) {
  std::vector<DISPID> ids;
  for (const QzTest::SinkCall& call : sink.Calls()) ids.push_back(call.dispid);
  return ids;
}

}  // namespace QzEventsTest

/*
 * Holds the process's one application object behind a file-level pointer that creation sets and
 * destruction clears. The object's constructor and destructor pair the thread database
 * registration with its removal, and the live count up with the count down.
 */
#include "svxapp.h"

#include <cstdio>

#include "fwxtranscriptmgr.h"
#include "ifxthreaddatabase.h"
#include "qzcontrol.h"
#include "svxutil.h"
#include "qzpandelipvtfactory.h"

namespace {
SVxApp* g_app = nullptr;
}

SVxApp* SVxApp::Get() { return g_app; }

SVxApp* SVxApp::Create() {
  // An existing object gives null here, not a second reference to it.
  if (g_app) return nullptr;
  g_app = new SVxApp;
  return g_app;
}

void SVxApp::Destroy() {
  delete g_app;
  g_app = nullptr;
}

SVxApp::SVxApp() {
  FWxThreadDatabase::Register();
  QzControl::CountUp("framework.app");
  QzControl::Log("framework", "SVxApp created");
}

SVxApp::~SVxApp() {
  // TerminateServer clears this member before it destroys the object, so the factory is not
  // released twice.
  if (m_pvtFactory) m_pvtFactory->Release();
  FWxThreadDatabase::Unregister();
  QzControl::CountDown("framework.app");
  QzControl::Log("framework", "SVxApp destroyed");
}

void SVxApp::SetTranscriptingOn(bool on) {
  m_transcripting = on;
  if (!on) SVxUtil::GetTranscriptMgr()->CloseFile();
}

void SVxApp::SetGlobalTransactionId(ULONG id) {
  m_globalTransactionId = id;
  char text[48];
  std::snprintf(text, sizeof text, "SetGlobalTransactionId 0x%08lX", static_cast<unsigned long>(id));
  QzControl::Log("framework", text);
}

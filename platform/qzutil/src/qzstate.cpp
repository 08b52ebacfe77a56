#include "qzstate.h"

namespace {
// Every entry arrives on the application's main thread, so plain process-wide values suffice.
bool g_inApiCall = false;
GUID g_activeClient = {};
}  // namespace

QzState::PFN_GetThreadState QzState::pfnGetThreadState = nullptr;
QzState::PFN_SetModuleState QzState::pfnSetTalmarisModuleState = nullptr;

bool QzState::SetInAPICall(bool inCall) {
  bool previous = g_inApiCall;
  g_inApiCall = inCall;
  return previous;
}

bool QzState::IsInAPICall() { return g_inApiCall; }

GUID QzState::GetActiveClient() { return g_activeClient; }

QzState::ActiveClient::ActiveClient(const GUID& client) : m_previous(g_activeClient) { g_activeClient = client; }

QzState::ActiveClient::~ActiveClient() { g_activeClient = m_previous; }

QzState::FPStateRestorer::FPStateRestorer() : m_env{}, m_saved(std::fegetenv(&m_env) == 0) {}

QzState::FPStateRestorer::~FPStateRestorer() {
  if (m_saved) std::fesetenv(&m_env);
}

#include "qzstate.h"

namespace {
// Every entry arrives on the application's main thread, so plain process-wide values suffice.
bool g_inApiCall = false;
GUID g_activeClient = {};
IUnknown* g_addInsEnumerator = nullptr;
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

void QzState::ActiveClient::SetAddInsEnumerator(IUnknown* enumerator) {
  if (enumerator) enumerator->AddRef();
  IUnknown* previous = g_addInsEnumerator;
  g_addInsEnumerator = enumerator;
  // Released last: its destructor may look at the enumerator again.
  if (previous) previous->Release();
}

IUnknown* QzState::ActiveClient::AddInsEnumerator() { return g_addInsEnumerator; }

QzState::FPStateRestorer::FPStateRestorer() : m_env{}, m_saved(std::fegetenv(&m_env) == 0) {}

QzState::FPStateRestorer::~FPStateRestorer() {
  if (m_saved) std::fesetenv(&m_env);
}

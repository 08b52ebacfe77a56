#include "qzstate.h"

#include <cstring>
#include <map>

#if defined(__x86_64__) && defined(__GLIBC__)
#include <xmmintrin.h>
#endif

namespace {
// Every entry arrives on the application's main thread, so plain process-wide values suffice.
bool g_inApiCall = false;
GUID g_activeClient = {};
IUnknown* g_addInsEnumerator = nullptr;

struct ClientLess {
  bool operator()(const GUID& a, const GUID& b) const { return std::memcmp(&a, &b, sizeof(GUID)) < 0; }
};
std::map<GUID, std::wstring, ClientLess>& ClientNames() {
  static std::map<GUID, std::wstring, ClientLess> names;
  return names;
}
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

std::wstring QzState::ActiveClient::GetActiveClientName() {
  if (g_activeClient == GUID{}) return {};
  auto it = ClientNames().find(g_activeClient);
  return it == ClientNames().end() ? std::wstring() : it->second;
}

void QzState::ActiveClient::SetActiveClientName(const GUID& client, const std::wstring& name) {
  if (name.empty())
    ClientNames().erase(client);
  else
    ClientNames()[client] = name;
}

#if defined(__x86_64__) && defined(__GLIBC__)

QzState::FPStateRestorer::FPStateRestorer() {
  __asm__ __volatile__("fnstcw %0\n\tfnstsw %1" : "=m"(m_control), "=m"(m_status));
  m_mxcsr = _mm_getcsr();
}

QzState::FPStateRestorer::~FPStateRestorer() {
  unsigned short control;
  unsigned short status;
  __asm__ __volatile__("fnstcw %0\n\tfnstsw %1" : "=m"(control), "=m"(status));
  if (control == m_control && status == m_status && _mm_getcsr() == m_mxcsr) return;
  // The rest of the environment (tags, last instruction) is the current one.
  std::fenv_t env;
  std::fegetenv(&env);
  env.__control_word = m_control;
  env.__status_word = m_status;
  env.__mxcsr = m_mxcsr;
  std::fesetenv(&env);
}

#else

QzState::FPStateRestorer::FPStateRestorer() : m_env{}, m_saved(std::fegetenv(&m_env) == 0) {}

QzState::FPStateRestorer::~FPStateRestorer() {
  if (m_saved) std::fesetenv(&m_env);
}

#endif

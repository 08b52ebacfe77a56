/*
 * Keeps state shared by the whole module: the add-ins enumerator, client names by GUID, the active
 * client and two function pointers. It also reinstates a saved floating-point state, with one
 * version for x86-64 GNU compilers and one built on the standard environment.
 */
#include "qzstate.h"

#include <cstring>
#include <map>


namespace {
IUnknown* g_addInsEnumerator = nullptr;

// The map needs only a consistent order, so comparing raw bytes is enough.
struct ClientLess {
  bool operator()(const GUID& a, const GUID& b) const { return std::memcmp(&a, &b, sizeof(GUID)) < 0; }
};
// Built on first use, so it is ready even for callers that run during static initialisation.
std::map<GUID, std::wstring, ClientLess>& ClientNames() {
  static std::map<GUID, std::wstring, ClientLess> names;
  return names;
}
}  // namespace

QzState::PFN_GetThreadState QzState::pfnGetThreadState = nullptr;
QzState::PFN_SetModuleState QzState::pfnSetTalmarisModuleState = nullptr;

bool QzState::s_inApiCall = false;
GUID QzState::s_activeClient = {};

void QzState::ActiveClient::SetAddInsEnumerator(IUnknown* enumerator) {
  // Taken before the old reference is dropped, so setting the same enumerator again can't destroy
  // it.
  if (enumerator) enumerator->AddRef();
  IUnknown* previous = g_addInsEnumerator;
  g_addInsEnumerator = enumerator;
  // Released last: its destructor may look at the enumerator again.
  if (previous) previous->Release();
}

// The pointer is borrowed: no reference is added for the caller.
IUnknown* QzState::ActiveClient::AddInsEnumerator() { return g_addInsEnumerator; }

std::wstring QzState::ActiveClient::GetActiveClientName() {
  if (s_activeClient == GUID{}) return {};
  auto it = ClientNames().find(s_activeClient);
  return it == ClientNames().end() ? std::wstring() : it->second;
}

void QzState::ActiveClient::SetActiveClientName(const GUID& client, const std::wstring& name) {
  if (name.empty())
    ClientNames().erase(client);
  else
    ClientNames()[client] = name;
}

#if defined(__x86_64__) && defined(__GNUC__)

void QzState::FPState::Restore() const noexcept {
  // The x87 environment as fnstenv stores it: control word at byte 0, status word at byte 4; the
  // tags and last-instruction fields stay the current ones.
  unsigned char env[28];
  __asm__ __volatile__("fnstenv %0" : "=m"(env));
  std::memcpy(env, &control, sizeof control);
  std::memcpy(env + 4, &status, sizeof status);
  // fldenv replaces the whole environment, which is why the current one was read first and only
  // two words patched.
  __asm__ __volatile__("fldenv %0" : : "m"(env));
  // SSE arithmetic has its own control and status register, which fldenv does not touch.
  __asm__ __volatile__("ldmxcsr %0" : : "m"(mxcsr));
}

#else

void QzState::FPState::Restore() const noexcept {
  if (saved) std::fesetenv(&env);
}

#endif

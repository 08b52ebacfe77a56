/*
 * Keeps process-wide read and write permission flags that scoped objects override and later put
 * back, a nestable count that mutes change messages, and the before and after lines of an event
 * trace. Each QzInvokeSetting saves the flags it found and joins a list in order of construction,
 * so its destructor can repair the chain when objects die out of order. All of this state is plain
 * statics without locking.
 */
#include "qzaccess.h"

#include <cstdio>
#include <algorithm>
#include <string>
#include <vector>

#include "qzcontrol.h"
#include "qztext.h"

namespace QzAccess {
namespace {
int g_changeMessagesSuppressed = 0;
LONG g_lastTraceNumber = 0;

// Falls back to "?" for a null info or a type without a name, so a trace line can be built in
// either case.
std::string InterfaceName(ITypeInfo* info) {
  if (!info) return "?";
  BSTR name = nullptr;
  std::string text = "?";
  if (SUCCEEDED(info->GetDocumentation(MEMBERID_NIL, &name, nullptr, nullptr, nullptr)) && name)
    text = QzText::ToUtf8(name);
  SysFreeString(name);
  return text;
}

std::vector<QzInvokeSetting*>& OpenSettings() {
  static std::vector<QzInvokeSetting*> open;
  return open;
}
}  // namespace

QzInvokeSetting::QzInvokeSetting(bool readPermitted, bool writePermitted)
    : m_savedRead(s_readPermitted), m_savedWrite(s_writePermitted) {
  OpenSettings().push_back(this);
  s_readPermitted = readPermitted;
  s_writePermitted = writePermitted;
}

// The newest setting writes the flags back; an older one that dies first hands its saved pair to
// its successor. If A saved true and set false, B saved false: deleting A first gives B the true,
// so B's end restores true.
QzInvokeSetting::~QzInvokeSetting() {
  std::vector<QzInvokeSetting*>& open = OpenSettings();
  const auto self = std::find(open.begin(), open.end(), this);
  if (self == open.end()) return;
  if (self + 1 == open.end()) {
    s_readPermitted = m_savedRead;
    s_writePermitted = m_savedWrite;
  } else {
    (*(self + 1))->m_savedRead = m_savedRead;
    (*(self + 1))->m_savedWrite = m_savedWrite;
  }
  open.erase(self);
}

bool QzInvokeSetting::s_readPermitted = true;
bool QzInvokeSetting::s_writePermitted = true;
bool QzInvokeSetting::s_traceOn = false;

SuppressChangeMessages::SuppressChangeMessages(bool suppress) : m_suppress(suppress) {
  if (m_suppress) ++g_changeMessagesSuppressed;
}
SuppressChangeMessages::~SuppressChangeMessages() {
  if (m_suppress) --g_changeMessagesSuppressed;
}
bool SuppressChangeMessages::IsSuppressed() { return g_changeMessagesSuppressed > 0; }

LONG QzInvokeSetting::GetNextAvailableEventTraceMasterNum() { return ++g_lastTraceNumber; }

void QzInvokeSetting::WriteTraceBeforeEvent(ITypeInfo* info, DISPID dispid, LONG traceNumber, HRESULT typeInfoResult) {
  char fields[96];
  std::snprintf(fields, sizeof fields, " dispid=%d trace=%d typeinfo=0x%08X", static_cast<int>(dispid),
                static_cast<int>(traceNumber), static_cast<unsigned>(typeInfoResult));
  QzControl::Log("eventtrace", "before " + InterfaceName(info) + fields);
}

void QzInvokeSetting::WriteTraceAfterEvent(ITypeInfo* info, DISPID dispid, LONG traceNumber, clock_t start,
                                           clock_t end, HRESULT result) {
  // Widened before the subtraction and the multiplication by 1000, which could overflow a 32-bit
  // clock_t. With CLOCKS_PER_SEC at 1000, 250 ticks are logged as ms=250.
  const long long ticks = static_cast<long long>(end) - static_cast<long long>(start);
  char fields[160];
  std::snprintf(fields, sizeof fields, " dispid=%d trace=%d start=%lld end=%lld ms=%lld hr=0x%08X",
                static_cast<int>(dispid), static_cast<int>(traceNumber), static_cast<long long>(start),
                static_cast<long long>(end), ticks * 1000 / static_cast<long long>(CLOCKS_PER_SEC),
                static_cast<unsigned>(result));
  QzControl::Log("eventtrace", "after " + InterfaceName(info) + fields);
}

}  // namespace QzAccess

/*
 * Builds results from an error or a warning, puts the severity into the top two bits of the code,
 * and logs the result from the constructor. The log step reads two process-wide counters that the
 * guard types raise while they live, so a guard must exist before the result is constructed.
 */
#include "utxresult.h"

#include <cstdio>
#include <utility>

#include "qzcontrol.h"
#include "qztext.h"

namespace {

// Counts rather than flags, so guards can nest: with two alive, destroying one leaves 1 and
// messages stay off.
int g_suspended = 0;
int g_accumulating = 0;

constexpr uint32_t kSeverityMask = 0xC0000000u;

// Replaces the top two bits and keeps the other 30: 0x80004005 with severity 3 becomes 0xC0004005.
uint32_t WithSeverity(uint32_t code, uint32_t severity) { return (code & ~kSeverityMask) | (severity << 30); }

}  // namespace

UTxResult::UTxResult(const UTxError& error, std::wstring parameter)
    : m_code(WithSeverity(error.code, kErrorSeverity)),
      m_source(error.source),
      m_line(error.line),
      m_parameter(std::move(parameter)) {
  Show();
}

UTxResult::UTxResult(const UTxWarning& warning, std::wstring parameter)
    : m_code(WithSeverity(warning.code, kWarningSeverity)),
      m_source(warning.source),
      m_line(warning.line),
      m_parameter(std::move(parameter)) {
  Show();
}

bool UTxResult::UserMessagesSuspended() { return g_suspended > 0 || g_accumulating > 0; }

void UTxResult::Show() const {
  if (UserMessagesSuspended()) return;
  char code[16];
  std::snprintf(code, sizeof code, "0x%08X", m_code);
  QzControl::Log("user-messages", std::string(IsError() ? "error " : "warning ") + QzText::ToUtf8(m_source) + ":" +
                                      std::to_string(m_line) + " " + code);
}

UTxResultSuspendUserMessages::UTxResultSuspendUserMessages() { ++g_suspended; }
UTxResultSuspendUserMessages::~UTxResultSuspendUserMessages() { --g_suspended; }

UTxAccumulateMessages::UTxAccumulateMessages() { ++g_accumulating; }
UTxAccumulateMessages::~UTxAccumulateMessages() { --g_accumulating; }

// The result record of the utilities, the object database and the framework: {code, source, line,
// parameter}.
//
// A code of 0 is success, anything else a refusal or an error. The top two bits of the code are
// its severity: 3 an error, 2 a warning (a failed HRESULT, whose top bit alone is set, reads as a
// warning). Source and line name where the result was made; the parameter is the text that a
// message made from the result puts in place of "%1".
//
// A result built from a UTxError or UTxWarning record is shown to the user: it is written to the
// "user-messages" log ("error|warning <source>:<line> 0x<code>"), unless a
// UTxResultSuspendUserMessages or UTxAccumulateMessages scope is open. Main thread only.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

// Where an error or a warning comes from. The record's severity is forced into the code's top
// two bits, so an error record always makes an error result.
struct UTxError {
  std::wstring source;
  uint32_t code = 0;
  int32_t line = 0;
};

struct UTxWarning {
  std::wstring source;
  uint32_t code = 0;
  int32_t line = 0;
};

class UTxResult {
 public:
  enum Severity : uint32_t { kSuccessSeverity = 0, kInformationSeverity = 1, kWarningSeverity = 2, kErrorSeverity = 3 };

  UTxResult() = default;
  // A bare code (an HRESULT or a refusal code) without source or line; shows nothing.
  explicit UTxResult(int32_t status) : m_code(static_cast<uint32_t>(status)) {}
  // From a record: shown to the user unless a suspending scope is open.
  explicit UTxResult(const UTxError& error, std::wstring parameter = {});
  explicit UTxResult(const UTxWarning& warning, std::wstring parameter = {});

  static UTxResult Success() { return UTxResult(); }
  // The result for an HRESULT: success for S_OK and the other success codes, else the code itself.
  static UTxResult PostHResult(HRESULT hr) { return UTxResult(FAILED(hr) ? static_cast<int32_t>(hr) : 0); }

  bool IsSuccess() const { return m_code == 0; }
  bool IsFailure() const { return m_code != 0; }
  uint32_t GetSeverity() const { return m_code >> 30; }
  bool IsError() const { return GetSeverity() == kErrorSeverity; }
  bool IsWarning() const { return GetSeverity() == kWarningSeverity; }

  int32_t Status() const { return static_cast<int32_t>(m_code); }
  uint32_t Code() const { return m_code; }
  const std::wstring& Source() const { return m_source; }
  int32_t Line() const { return m_line; }
  const std::wstring& Parameter() const { return m_parameter; }

  friend bool operator==(const UTxResult& a, const UTxResult& b) {
    return a.m_code == b.m_code && a.m_line == b.m_line && a.m_source == b.m_source && a.m_parameter == b.m_parameter;
  }

  // Whether results built from records are kept out of the user-message log now.
  static bool UserMessagesSuspended();

 private:
  void Show() const;

  uint32_t m_code = 0;
  std::wstring m_source;
  int32_t m_line = 0;
  std::wstring m_parameter;
};

// While one lives, results built from records are not shown to the user. Scopes nest.
class UTxResultSuspendUserMessages {
 public:
  UTxResultSuspendUserMessages();
  ~UTxResultSuspendUserMessages();
  UTxResultSuspendUserMessages(const UTxResultSuspendUserMessages&) = delete;
  UTxResultSuspendUserMessages& operator=(const UTxResultSuspendUserMessages&) = delete;
};

// While one lives, results built from records are held back from the user instead of being shown
// (they are not added to the pending message list either). Scopes nest.
class UTxAccumulateMessages {
 public:
  UTxAccumulateMessages();
  ~UTxAccumulateMessages();
  UTxAccumulateMessages(const UTxAccumulateMessages&) = delete;
  UTxAccumulateMessages& operator=(const UTxAccumulateMessages&) = delete;
};

// The result record of object-database and framework operations.
//
// Its first 32-bit field is the status: 0 is success, anything else a refusal or an error. Callers
// test IsSuccess() (or the field itself); the status of a failed HRESULT is that HRESULT.
#pragma once

#include <windows.h>

#include <cstdint>

class UTxResult {
 public:
  UTxResult() = default;
  explicit UTxResult(int32_t status) : m_status(status) {}

  static UTxResult Success() { return UTxResult(); }
  // The result for an HRESULT: success for S_OK and the other success codes, else the code itself.
  static UTxResult PostHResult(HRESULT hr) { return UTxResult(FAILED(hr) ? static_cast<int32_t>(hr) : 0); }

  bool IsSuccess() const { return m_status == 0; }
  bool IsError() const { return m_status != 0; }
  int32_t Status() const { return m_status; }

  friend bool operator==(const UTxResult& a, const UTxResult& b) { return a.m_status == b.m_status; }

 private:
  int32_t m_status = 0;
};

static_assert(sizeof(UTxResult) >= sizeof(int32_t));

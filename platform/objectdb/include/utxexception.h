// The exception the object database throws when a document cannot be opened: its result code names
// the fault. Being an RSeException, API boundaries turn it into E_FAIL like any database exception;
// the open routes read its code first.
#pragma once

#include <windows.h>

#include <string>

#include "rseexception.h"

class UTxException : public RSeException {
 public:
  // The file is no readable document (damaged JSON, missing or ill-typed keys).
  static constexpr HRESULT kUnreadableDocument = static_cast<HRESULT>(0xE04BA376);
  // Another format, a format version this release does not read, or a document type that
  // contradicts the extension.
  static constexpr HRESULT kRefusedFormat = static_cast<HRESULT>(0xE04BA377);

  UTxException(HRESULT code, std::string message) : RSeException(code, std::move(message)) {}
  HRESULT GetResult() const { return Code(); }
  // The catcher has dealt with it (reported, or turned into a result).
  void SetHandled() { m_handled = true; }
  bool IsHandled() const { return m_handled; }

 private:
  bool m_handled = false;
};

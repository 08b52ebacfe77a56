// The object database's own exception and the filter that recognises it at API boundaries.
#pragma once

#include <windows.h>

#include <exception>
#include <string>
#include <utility>

class RSeException : public std::exception {
 public:
  RSeException(HRESULT code, std::string message) : m_code(code), m_message(std::move(message)) {}
  const char* what() const noexcept override { return m_message.c_str(); }
  HRESULT Code() const { return m_code; }

 private:
  HRESULT m_code;
  std::string m_message;
};

class RSe {
 public:
  // True for the database's own exceptions (RSeException and what derives from it), which callers
  // turn into E_FAIL; false for every other exception, which the caller passes on.
  static bool HandleException(const std::exception_ptr& exception);

  // File types by extension, without regard to case: part ".zpf", assembly ".zaf" (drawing ".zdf",
  // presentation ".zxf" and the 2D format ".gzd" are neither).
  static bool IsPartFile(const std::wstring& path);
  static bool IsAssemblyFile(const std::wstring& path);
};

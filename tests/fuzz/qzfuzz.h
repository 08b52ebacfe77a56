// What the fuzz targets share: a private scratch folder and registry for the process, input
// decoding, and the server Application made once per process (through the library's class
// object, as COM would make it).
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace QzFuzz {

// A fresh private folder (removed at exit) with TALMARIS_REGISTRY_FILE and XDG_STATE_HOME inside
// it, made by the first call.
const std::filesystem::path& Scratch();
std::wstring Wide(const std::filesystem::path& path);
bool WriteFile(const std::filesystem::path& path, const uint8_t* data, size_t size);
std::string ReadFile(const std::filesystem::path& path);

// The input taken piece by piece; past its end every piece is zero or empty.
class Input {
 public:
  Input(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
  uint8_t Byte();
  uint32_t U32();
  // Up to max UTF-16 code units, two bytes each (lone surrogates and NULs included), length
  // from one byte.
  std::wstring Text(size_t max = 64);
  // What is left, as bytes.
  std::string Rest();
  bool Empty() const { return m_pos >= m_size; }

 private:
  const uint8_t* m_data;
  size_t m_size;
  size_t m_pos = 0;
};

// An argument decoded from the input: a VARIANT that owns what it holds, with the storage that a
// VT_BYREF argument points at.
class Argument {
 public:
  Argument();
  ~Argument();
  Argument(const Argument&) = delete;
  Argument& operator=(const Argument&) = delete;
  void Decode(Input& in);
  VARIANT& Passed() { return m_passed; }

 private:
  VARIANT m_passed;
  VARIANT m_backing;
  SAFEARRAY* m_array = nullptr;
};

// The process's server Application (framework started in server mode), made on first use and
// kept for the process.
IDispatch* Application();
// The Application's _ReplayTranscript of the file (a transcript, ".jtc" journal or ".uic" command
// file by its name), as a script asks for it.
HRESULT Replay(const std::filesystem::path& file);
// A member called by name, arguments first to last; S_OK and the result, or the failure.
HRESULT CallByName(IDispatch* object, const wchar_t* name, WORD flags, std::vector<VARIANT> args, VARIANT* result);

}  // namespace QzFuzz

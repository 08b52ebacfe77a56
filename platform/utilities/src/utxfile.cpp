/*
 * Reads whole files, writes them by replacement through UTxAtomicFile, and puts failures into
 * words. NativePath and WideName convert between the program's wide names and the system's paths;
 * ReadAll expects a path already converted. ReportFault leaves its text in the thread's COM error
 * object, and ReadFault and Position produce wording that fits into it.
 */
#include "utxfile.h"

#include "utxatomicfile.h"

#include <oleauto.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <system_error>

#include "qztext.h"

namespace UTxFile {

std::filesystem::path NativePath(const std::wstring& path) {
#ifdef _WIN32
  return std::filesystem::path(path);
#else
  // Every backslash becomes a separator, "dir\a.txt" giving "dir/a.txt", so a file whose name
  // really holds a backslash cannot be named this way.
  std::string bytes = QzText::ToUtf8(path);
  std::replace(bytes.begin(), bytes.end(), '\\', '/');
  return std::filesystem::path(bytes);
#endif
}

std::wstring WideName(const std::filesystem::path& path) {
#ifdef _WIN32
  return path.wstring();
#else
  return QzText::FromUtf8(path.string());
#endif
}

HRESULT ReadAll(const std::filesystem::path& path, std::string& bytes) {
  // The system would read the name only up to the NUL: another file than the one asked for.
  if (path.native().find(std::filesystem::path::value_type(0)) != std::filesystem::path::string_type::npos)
    return HRESULT_FROM_WIN32(ERROR_INVALID_NAME);
  std::error_code ec;
  // Something that exists but is no regular file, such as a folder, counts as access denied, which
  // ReadFault words differently from a missing file.
  if (!std::filesystem::is_regular_file(path, ec))
    return HRESULT_FROM_WIN32(std::filesystem::exists(path, ec) ? ERROR_ACCESS_DENIED : ERROR_FILE_NOT_FOUND);
#if defined(_WIN32)
  FILE* file = _wfopen(path.c_str(), L"rb");
#else
  FILE* file = std::fopen(path.c_str(), "rb");
#endif
  if (!file) return HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED);
  // Collected apart from bytes, so the caller's string keeps its old content when a read fails
  // midway.
  std::string read;
  char chunk[65536];
  size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) read.append(chunk, got);
  // fread returns 0 at the end and on an error alike; the stream's error flag tells them apart and
  // has to be read before the close.
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed) return HRESULT_FROM_WIN32(ERROR_READ_FAULT);
  bytes = std::move(read);
  return S_OK;
}

HRESULT WriteReplacing(const std::wstring& file, const std::string& text, const std::string& point) {
  if (file.empty()) return HRESULT_FROM_WIN32(ERROR_BAD_PATHNAME);
  return UTxAtomicFile::Write(NativePath(file), text, point);
}

// Returns hr unchanged, so a caller can report and return in one statement; if the error object
// cannot be made, only the text is lost.
HRESULT ReportFault(HRESULT hr, const std::wstring& file, const std::wstring& fault) {
  ICreateErrorInfo* create = nullptr;
  if (FAILED(CreateErrorInfo(&create)) || !create) return hr;
  const std::wstring description = file + L": " + fault;
  create->SetSource(const_cast<LPOLESTR>(L"Talmaris"));
  create->SetDescription(const_cast<LPOLESTR>(description.c_str()));
  IErrorInfo* info = nullptr;
  if (SUCCEEDED(create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&info))) && info) {
    // SetErrorInfo takes its own reference, so the two held here are released.
    SetErrorInfo(0, info);
    info->Release();
  }
  create->Release();
  return hr;
}

std::wstring ReadFault(HRESULT hr) {
  if (hr == HRESULT_FROM_WIN32(ERROR_INVALID_NAME)) return L"the name holds a NUL character";
  if (hr == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)) return L"no such file";
  if (hr == HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED)) return L"not a file that can be read (a folder, or access is denied)";
  return L"the file cannot be read";
}

std::wstring Position(const std::string& text, size_t offset) {
  offset = std::min(offset, text.size());
  size_t line = 1, column = 1;
  for (size_t i = 0; i < offset; ++i) {
    if (text[i] == '\n') {
      ++line;
      column = 1;
    } else if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
      ++column;
    }
  }
  return L"line " + std::to_wstring(line) + L", column " + std::to_wstring(column);
}

}  // namespace UTxFile

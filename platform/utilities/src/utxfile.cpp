#include "utxfile.h"

#include <cstdio>
#include <system_error>

namespace UTxFile {

HRESULT ReadAll(const std::filesystem::path& path, std::string& bytes) {
  // The system would read the name only up to the NUL: another file than the one asked for.
  if (path.native().find(std::filesystem::path::value_type(0)) != std::filesystem::path::string_type::npos)
    return HRESULT_FROM_WIN32(ERROR_INVALID_NAME);
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec))
    return HRESULT_FROM_WIN32(std::filesystem::exists(path, ec) ? ERROR_ACCESS_DENIED : ERROR_FILE_NOT_FOUND);
#if defined(_WIN32)
  FILE* file = _wfopen(path.c_str(), L"rb");
#else
  FILE* file = std::fopen(path.c_str(), "rb");
#endif
  if (!file) return HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED);
  std::string read;
  char chunk[65536];
  size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) read.append(chunk, got);
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed) return HRESULT_FROM_WIN32(ERROR_READ_FAULT);
  bytes = std::move(read);
  return S_OK;
}

}  // namespace UTxFile

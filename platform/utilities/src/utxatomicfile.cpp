#include "utxatomicfile.h"

#include <cstdio>
#include <system_error>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include "qzcontrol.h"

namespace UTxAtomicFile {
namespace {

bool Injected(const std::string& point, const char* step, HRESULT fallback, HRESULT* hr) {
  if (!QzControl::FaultsWatched()) return false;
  int32_t code = 0;
  if (!QzControl::ShouldFail(point + step, &code)) return false;
  *hr = code ? static_cast<HRESULT>(code) : fallback;
  return true;
}

}  // namespace

HRESULT Write(const std::filesystem::path& path, std::string_view bytes, const std::string& point) {
  const HRESULT notFound = HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
  const HRESULT writeFault = HRESULT_FROM_WIN32(ERROR_WRITE_FAULT);
  std::filesystem::path temporary = path;
  temporary += ".tmp";
  HRESULT hr = S_OK;
  if (Injected(point, ".Create", notFound, &hr)) return hr;
#ifdef _WIN32
  FILE* file = _wfopen(temporary.c_str(), L"wb");
#else
  FILE* file = std::fopen(temporary.c_str(), "wb");
#endif
  if (!file) return notFound;
  bool ok = true;
  if (Injected(point, ".Write", writeFault, &hr) ||
      std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) {
    ok = false;
  } else if (Injected(point, ".Flush", writeFault, &hr) || std::fflush(file) != 0) {
    ok = false;
  } else {
#ifdef _WIN32
    ok = _commit(_fileno(file)) == 0;
#else
    ok = fsync(fileno(file)) == 0;
#endif
  }
  if (std::fclose(file) != 0) ok = false;
  if (ok && Injected(point, ".Rename", writeFault, &hr)) ok = false;
  if (ok) {
#ifdef _WIN32
    ok = MoveFileExW(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
#else
    // The file keeps its permission bits: the rename puts a new file in its place.
    std::error_code ec;
    const std::filesystem::file_status old = std::filesystem::status(path, ec);
    if (!ec && std::filesystem::exists(old))
      std::filesystem::permissions(temporary, old.permissions(), std::filesystem::perm_options::replace, ec);
    ec.clear();
    std::filesystem::rename(temporary, path, ec);
    ok = !ec;
#endif
    if (ok) return S_OK;
  }
  std::error_code ignored;
  std::filesystem::remove(temporary, ignored);
  return FAILED(hr) ? hr : writeFault;
}

}  // namespace UTxAtomicFile

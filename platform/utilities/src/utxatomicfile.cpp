/*
 * Replaces a file's content without touching the target until the new content is complete: the
 * bytes go to a temporary file beside it, are forced to the device, and the temporary file is then
 * renamed over the target. A step that fails removes the temporary file and leaves the old target
 * in place. Each stage has a fault point, named by the caller's point plus a suffix such as
 * ".Write".
 */
#include "utxatomicfile.h"

#include <cstdio>
#include <system_error>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include "qzcontrol.h"

namespace UTxAtomicFile {
namespace {

// Sets hr only when the fault fires; an armed code of 0 stands for the step's fallback.
bool Injected(const std::string& point, const char* step, HRESULT fallback, HRESULT* hr) {
  if (!QzControl::FaultsWatched()) return false;
  int32_t code = 0;
  if (!QzControl::ShouldFail(point + step, &code)) return false;
  *hr = code ? static_cast<HRESULT>(code) : fallback;
  return true;
}

// A temporary file of our own, made exclusively: a file or link already at a name (a stale
// temporary file, or a link planted there to have the write land elsewhere) is never opened, so the
// next name is tried.
constexpr int kTemporaryNames = 16;

// For "a.txt" the names tried are "a.txt.tmp", then "a.txt.1.tmp" up to "a.txt.15.tmp". They share
// the target's folder, which the later rename relies on to replace the file in one step. The name
// in temporary belongs to the caller only when a stream is returned.
FILE* CreateTemporary(const std::filesystem::path& path, std::filesystem::path& temporary) {
  for (int n = 0; n < kTemporaryNames; ++n) {
    temporary = path;
    temporary += n == 0 ? std::string(".tmp") : "." + std::to_string(n) + ".tmp";
#ifdef _WIN32
    const int fd = _wopen(temporary.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
    if (fd >= 0) {
      if (FILE* file = _fdopen(fd, "wb")) return file;
      _close(fd);
      // The file was created just above, so it would stay behind empty if it were not removed
      // here.
      std::error_code ignored;
      std::filesystem::remove(temporary, ignored);
      return nullptr;
    }
#else
    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0) {
      if (FILE* file = fdopen(fd, "wb")) return file;
      close(fd);
      std::error_code ignored;
      std::filesystem::remove(temporary, ignored);
      return nullptr;
    }
#endif
    // Only a taken name is worth another try; a missing folder or denied access would defeat the
    // next name too.
    if (errno != EEXIST) return nullptr;
  }
  return nullptr;
}

}  // namespace

HRESULT Write(const std::filesystem::path& path, std::string_view bytes, const std::string& point) {
  const HRESULT notFound = HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
  const HRESULT writeFault = HRESULT_FROM_WIN32(ERROR_WRITE_FAULT);
  std::filesystem::path temporary;
  HRESULT hr = S_OK;
  if (Injected(point, ".Create", notFound, &hr)) return hr;
  FILE* file = CreateTemporary(path, temporary);
  if (!file) return notFound;
  bool ok = true;
  // The chain stops at the first failure. A real failure leaves hr at S_OK, an injected one puts
  // its code there.
  if (Injected(point, ".Write", writeFault, &hr) ||
      std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) {
    ok = false;
  } else if (Injected(point, ".Flush", writeFault, &hr) || std::fflush(file) != 0) {
    ok = false;
  } else {
#ifdef _WIN32
    ok = _commit(_fileno(file)) == 0;
#else
    // fflush only hands the bytes to the system; without this step the rename could reach the disk
    // before the data does.
    ok = fsync(fileno(file)) == 0;
#endif
  }
  // Closed on success and failure alike, and before the rename, since a close can still report a
  // write error and Windows would refuse to move the open file.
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
    // Permissions that cannot be copied do not stop the write; only the rename decides the result.
    ec.clear();
    std::filesystem::rename(temporary, path, ec);
    ok = !ec;
#endif
    if (ok) return S_OK;
  }
  std::error_code ignored;
  std::filesystem::remove(temporary, ignored);
  // An injected failure code is passed on; a real failure, with hr still S_OK, becomes the write
  // fault.
  return FAILED(hr) ? hr : writeFault;
}

}  // namespace UTxAtomicFile

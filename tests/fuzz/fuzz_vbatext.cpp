// The VBA host's texts: any bytes as a project text and as a module snapshot are refused with the
// texts' results or read; what reads writes back into a text that reads the same, and a snapshot
// that reads runs its first function without a crash.
#include <windows.h>

#include <cstdlib>
#include <string>
#include <string_view>

#include "qzvbahost.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const HRESULT corrupt = HRESULT_FROM_WIN32(ERROR_FILE_CORRUPT);
  const HRESULT format = HRESULT_FROM_WIN32(ERROR_BAD_FORMAT);

  QzVba::ProjectData project;
  HRESULT hr = QzVba::ParseProject(text, project);
  if (FAILED(hr) && hr != corrupt && hr != format) std::abort();
  if (SUCCEEDED(hr)) {
    const std::string written = QzVba::FormatProject(project);
    QzVba::ProjectData again;
    if (FAILED(QzVba::ParseProject(written, again)) || QzVba::FormatProject(again) != written) std::abort();
  }

  QzVba::SnapshotData snapshot;
  hr = QzVba::ParseSnapshot(text, snapshot);
  if (FAILED(hr) && hr != corrupt && hr != format) std::abort();
  if (SUCCEEDED(hr)) {
    const std::string written = QzVba::FormatSnapshot(snapshot);
    QzVba::SnapshotData again;
    if (FAILED(QzVba::ParseSnapshot(written, again)) || QzVba::FormatSnapshot(again) != written) std::abort();
    // Running reads no code: only built-in behaviours answer, "closeDocument" finds no document.
    if (!snapshot.procedures.empty()) {
      SAFEARRAY* arguments = SafeArrayCreateVector(VT_VARIANT, 0, 2);
      VARIANT result;
      VariantInit(&result);
      QzVba::Host::Run(snapshot, snapshot.procedures.front().name, arguments, &result);
      VariantClear(&result);
      SafeArrayDestroy(arguments);
    }
  }
  return 0;
}

// The transcript reader: any file replayed through the Application (which reads, decodes and
// refuses it record by record), the record decoder and field reader on their own, and
// ParsePassivePath over any reference text.
#include <windows.h>
#include <oleauto.h>

#include <cstdlib>
#include <string>

#include "fwxtranscriptmgr.h"
#include "qzfuzz.h"
#include "qztranscriptref.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::wstring line;
  if (FWxTranscriptMgr::DecodeLine(text, line)) {
    // A decoded record encodes to a line that decodes to it again.
    std::wstring back;
    if (!FWxTranscriptMgr::DecodeLine(FWxTranscriptMgr::EncodeLine(line), back) || back != line) std::abort();
    for (const wchar_t* key : {L"Request", L"ClientId", L"CommandInternalName", L"ClientInputs", L""}) {
      std::wstring value;
      FWxTranscriptMgr::GetString(line, key, value);
      FWxTranscriptMgr::ArgumentExists(line, key);
    }
    QzTranscriptRef::ParsePassivePath(line);
  }
  std::wstring wide;
  for (size_t i = 0; i + 1 < size; i += 2) wide.push_back(static_cast<wchar_t>(data[i] | (data[i + 1] << 8)));
  QzTranscriptRef::ParsePassivePath(wide);
  QzTranscriptRef::ParseLong32(wide);

  const std::filesystem::path file = QzFuzz::Scratch() / "replay.txt";
  if (!QzFuzz::WriteFile(file, data, size)) return 0;
  QzFuzz::Replay(file);
  return 0;
}

// The asset library file reader: any bytes either are refused (and the engine refuses the file and
// leaves it exactly as it was) or read as a library that writes and reads back the same, opens in
// the engine and, unless it is read-only, takes a change that a fresh load reads back.
#include <windows.h>

#include <cstdlib>
#include <string>
#include <string_view>

#include "fbxvelumapiutils.h"
#include "fbxvelumlibraryfile.h"
#include "qzfuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::filesystem::path file = QzFuzz::Scratch() / "fuzz.qrvllib";
  const std::wstring path = QzFuzz::Wide(file);
  FBxVelumAPIUtils::ResetForTesting();
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  FBxVelumLibraryContent content;
  std::string reason;
  const bool parsed = FBxVelumLibraryFile::Parse(text, content, reason);
  if (parsed != reason.empty()) std::abort();  // a refusal always says why
  if (!QzFuzz::WriteFile(file, data, size)) return 0;
  if (!parsed) {
    if (FBxVelumAPIUtils::OpenVelumLibrary(path) || FBxVelumAPIUtils::GetLibsCount() != 0) std::abort();
    if (QzFuzz::ReadFile(file) != text) std::abort();
    return 0;
  }
  // What is read writes back into a text that reads as the same library.
  const std::string written = FBxVelumLibraryFile::Serialize(content);
  FBxVelumLibraryContent again;
  if (!FBxVelumLibraryFile::Parse(written, again, reason) || FBxVelumLibraryFile::Serialize(again) != written ||
      again.assets.size() != content.assets.size())
    std::abort();

  if (!FBxVelumAPIUtils::OpenVelumLibrary(path) || FBxVelumAPIUtils::GetLibsCount() != 1) std::abort();
  if (FBxVelumAPIUtils::GetLibUIName(path) != content.displayName || FBxVelumAPIUtils::GetLibId(path) != content.id)
    std::abort();
  if (FBxVelumAPIUtils::IsLibReadOnly(path)) {
    if (FBxVelumAPIUtils::AddAssetToLibrary(path, FBxVelumAPIUtils::GetTemplatePhysicalMaterial()) ||
        QzFuzz::ReadFile(file) != text)
      std::abort();
    return 0;
  }
  FBxVelumAssetPtr added = FBxVelumAPIUtils::GetTemplatePhysicalMaterial();
  if (!FBxVelumAPIUtils::AddAssetToLibrary(path, added)) std::abort();
  if (!content.assets.empty() &&
      !FBxVelumAPIUtils::RenameAsset(path, content.assets.front()->id, L"Fuzz \"renamed\" <&>"))
    std::abort();
  FBxVelumAPIUtils::ResetForTesting();
  if (!FBxVelumAPIUtils::OpenVelumLibrary(path) ||
      FBxVelumAPIUtils::GetAssetInstanceInLib(path, added->id).IsNull())
    std::abort();
  if (!content.assets.empty() &&
      FBxVelumAPIUtils::GetAssetUIName(path, content.assets.front()->id) != L"Fuzz \"renamed\" <&>")
    std::abort();
  return 0;
}

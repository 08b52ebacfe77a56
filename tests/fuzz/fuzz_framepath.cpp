// The frame generator's folder pattern check over any text: it answers, "/" and "\" are one
// separator to it, and what it accepts holds none of the refused characters, no blank before a
// separator and no doubled separator after the first character.
#include <cstdlib>
#include <string>

#include "qzfilenamingoptions.h"
#include "qztext.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::wstring pattern = QzText::FromUtf8(std::string(reinterpret_cast<const char*>(data), size));
  const bool valid = CQzFrameGeneratorFileNamingOptions::ValidateFrameGeneratorPath(pattern);
  std::wstring normal = pattern;
  for (wchar_t& c : normal)
    if (c == L'/') c = L'\\';
  if (valid != CQzFrameGeneratorFileNamingOptions::ValidateFrameGeneratorPath(normal)) std::abort();
  if (!valid) return 0;
  if (normal.find_first_of(L"|\"?*") != std::wstring::npos) std::abort();
  if (normal.find(L'\\') != std::wstring::npos &&
      (normal.find(L" \\") != std::wstring::npos || normal.find(L"\\\\", 1) != std::wstring::npos))
    std::abort();
  return 0;
}

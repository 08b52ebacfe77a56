// The ".cus" reader over any bytes: it answers; what it reads is sorted, and written out and read
// again it gives the same words.
#include <cstdlib>
#include <string>
#include <vector>

#include "qzdictionaryfile.h"
#include "qzutf16order.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::wstring> words;
  if (!QzOptions::ParseDictionaryBytes(std::string(reinterpret_cast<const char*>(data), size), words)) return 0;
  for (size_t i = 1; i < words.size(); ++i)
    if (QzUtf16Less()(words[i], words[i - 1])) std::abort();
  std::vector<std::wstring> again;
  if (!QzOptions::ParseDictionaryBytes(QzOptions::DictionaryBytes(words), again) || again != words) std::abort();
  return 0;
}

// The document file's "modelingSettings" key over any bytes: the reader answers; settings it
// takes, written out and read again, are the same settings and the same text; a refused text
// leaves the caller's settings as they were.
#include <cstdlib>
#include <string>

#include "fbxmodelingsettings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  FBxModelingSettings marked;
  marked.sketchNumber1 = 0xDEAD;
  FBxModelingSettings read = marked;
  std::string reason;
  if (!FBxModelingSettings::FromJson(text, read, reason)) {
    if (!(read == marked) || reason.empty()) std::abort();
    return 0;
  }
  const std::string saved = read.ToJson();
  FBxModelingSettings again;
  if (!FBxModelingSettings::FromJson(saved, again, reason) || !(again == read) || again.ToJson() != saved) std::abort();
  return 0;
}

// The document file's "sceneOptions" key over any bytes: the reader answers; options it takes,
// written out and read again, are the same options and the same text; a refused text leaves the
// caller's options as they were.
#include <cstdlib>
#include <string>

#include "fbxsceneoptions.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  FBxSceneOptions marked;
  marked.SetRenderingMode(0xDEADu);
  FBxSceneOptions read = marked;
  std::string reason;
  if (!FBxSceneOptions::FromJson(text, read, reason)) {
    if (!(read == marked) || reason.empty()) std::abort();
    return 0;
  }
  const std::string saved = read.ToJson();
  FBxSceneOptions again;
  if (!FBxSceneOptions::FromJson(saved, again, reason) || !(again == read) || again.ToJson() != saved) std::abort();
  return 0;
}

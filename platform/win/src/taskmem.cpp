// COM task memory: what one module allocates another frees, so it is the C heap of the process.
// CoTaskMemAlloc is the fault point of its own name (an armed call answers null).
#include <windows.h>

#include <qzcontrol.h>

#include <cstdlib>
#include <string>

extern "C" {

LPVOID CoTaskMemAlloc(SIZE_T cb) {
  static const std::string kPoint = "CoTaskMemAlloc";
  if (QzControl::ShouldFail(kPoint)) return nullptr;
  return std::malloc(cb ? cb : 1);
}

LPVOID CoTaskMemRealloc(LPVOID pv, SIZE_T cb) {
  if (pv && cb == 0) {
    std::free(pv);
    return nullptr;
  }
  return std::realloc(pv, cb ? cb : 1);
}

void CoTaskMemFree(LPVOID pv) { std::free(pv); }

}  // extern "C"

#include "qzcounters.h"

#include "qzcontrol.h"

namespace {

std::atomic<int64_t>& Objects() {
  static std::atomic<int64_t>& counter = QzControl::Counter("xlayer.objects");
  return counter;
}

std::atomic<int64_t>& Locks() {
  static std::atomic<int64_t>& counter = QzControl::Counter("xlayer.locks");
  return counter;
}

// An unbalanced decrement (LockServer(FALSE) without TRUE) must not leave the layer unable to
// unload for the rest of the process, so counts stop at zero.
void DecrementToZero(std::atomic<int64_t>& counter) {
  int64_t value = counter.load();
  while (value > 0 && !counter.compare_exchange_weak(value, value - 1)) {
  }
}

}  // namespace

std::atomic<int64_t>& QzXLayerApiObjects() {
  static std::atomic<int64_t>& counter = QzControl::Counter("api.objects");
  return counter;
}

void IncrementXLayerObjectCount() { ++Objects(); }
void DecrementXLayerObjectCount() { DecrementToZero(Objects()); }
void IncrementXLayerModuleLocks() { ++Locks(); }
void DecrementXLayerModuleLocks() { DecrementToZero(Locks()); }

bool CanXLayerModulesUnload() { return Objects().load() == 0 && Locks().load() == 0 && QzXLayerApiObjects().load() == 0; }

LONG XLayerObjectCount() { return static_cast<LONG>(Objects().load()); }
LONG XLayerModuleLocks() { return static_cast<LONG>(Locks().load()); }
LONG XLayerApiObjectCount() { return static_cast<LONG>(QzXLayerApiObjects().load()); }

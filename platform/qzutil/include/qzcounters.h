// Object and lock counts of the whole automation layer, which every library's DllCanUnloadNow asks.
// They are live counters of the control surface ("xlayer.objects", "xlayer.locks", "api.objects"),
// so the test-wide leak check sees a class object, a lock or an API object left behind.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>

// One per live class object.
void IncrementXLayerObjectCount();
void DecrementXLayerObjectCount();
// One per outstanding IClassFactory::LockServer(TRUE).
void IncrementXLayerModuleLocks();
void DecrementXLayerModuleLocks();
// True when no class object, no lock and no API object (XUnknown) of the layer is alive.
bool CanXLayerModulesUnload();

LONG XLayerObjectCount();
LONG XLayerModuleLocks();
LONG XLayerApiObjectCount();

// The live XUnknown count; XUnknown keeps it.
std::atomic<int64_t>& QzXLayerApiObjects();

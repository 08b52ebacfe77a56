/*
 * Holds the process-wide table from interface id to registered instances, in which the latest
 * registration wins. Unregistering it brings the previous one back.
 */
#include "rsestaticinterfaces.h"

#include "qzcontrol.h"

#include <map>
#include <vector>

#include <cstring>

namespace {

struct GuidLess {
  // Byte order has no meaning of its own; the map just needs a consistent ordering.
  bool operator()(const GUID& a, const GUID& b) const { return memcmp(&a, &b, sizeof(GUID)) < 0; }
};

// Per id the registered instances, the latest last. Never destroyed: providers unregister from
// static destructors of their own modules.
std::map<GUID, std::vector<void*>, GuidLess>& Set() {
  static auto* set = new std::map<GUID, std::vector<void*>, GuidLess>;  // main thread only
  return *set;
}

}  // namespace

void RSeStaticInterfaceSet::Register(const GUID& id, void* instance) {
  if (!instance) return;
  std::vector<void*>& instances = Set()[id];
  // Registering again moves the instance to the end instead of listing it twice.
  std::erase(instances, instance);
  instances.push_back(instance);
}

void RSeStaticInterfaceSet::Unregister(const GUID& id, void* instance) {
  auto it = Set().find(id);
  if (it == Set().end()) return;
  std::erase(it->second, instance);
  // Empty lists are removed because Find calls back() without a check.
  if (it->second.empty()) Set().erase(it);
}

void* RSeStaticInterfaceSet::Find(const GUID& id) {
  auto it = Set().find(id);
  return it == Set().end() ? nullptr : it->second.back();
}

HRESULT IFxBvIOxUtilities::StartRealKit() {
  int32_t code = 0;
  if (QzControl::ShouldFail("IFxBvIOxUtilities.StartRealKit", &code)) return code ? code : E_FAIL;
  return S_OK;
}

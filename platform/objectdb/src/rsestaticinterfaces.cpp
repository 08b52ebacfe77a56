#include "rsestaticinterfaces.h"

#include "qzcontrol.h"

#include <map>

#include <cstring>

namespace {

struct GuidLess {
  bool operator()(const GUID& a, const GUID& b) const { return memcmp(&a, &b, sizeof(GUID)) < 0; }
};

std::map<GUID, void*, GuidLess>& Set() {
  static std::map<GUID, void*, GuidLess> set;  // main thread only
  return set;
}

}  // namespace

void RSeStaticInterfaceSet::Register(const GUID& id, void* instance) {
  Set()[id] = instance;
}

void RSeStaticInterfaceSet::Unregister(const GUID& id, void* instance) {
  auto it = Set().find(id);
  if (it == Set().end() || it->second != instance) return;
  Set().erase(it);
}

void* RSeStaticInterfaceSet::Find(const GUID& id) {
  auto it = Set().find(id);
  return it == Set().end() ? nullptr : it->second;
}

HRESULT IFxBvIOxUtilities::StartRealKit() {
  int32_t code = 0;
  if (QzControl::ShouldFail("IFxBvIOxUtilities.StartRealKit", &code)) return code ? code : E_FAIL;
  return S_OK;
}

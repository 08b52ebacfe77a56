/*
 * One map owns the managers, keyed by document address; pointers from Of and Create stay valid
 * until Remove.
 */
#include "duxstandardmanager.h"

#include <map>
#include <memory>

namespace {
std::map<const FWxSceneDoc*, std::unique_ptr<DUxStandardManager>>& Managers() {
  // Never freed, so the map stays usable during static destruction.
  static auto* managers = new std::map<const FWxSceneDoc*, std::unique_ptr<DUxStandardManager>>;
  return *managers;
}
}  // namespace

DUxStandardManager* DUxStandardManager::Of(const FWxSceneDoc* document) {
  auto found = Managers().find(document);
  return found == Managers().end() ? nullptr : found->second.get();
}

DUxStandardManager* DUxStandardManager::Create(const FWxSceneDoc* document) {
  if (!document) return nullptr;
  // A new document gets a null slot here, filled below; a repeated call keeps the existing manager
  // and its style.
  std::unique_ptr<DUxStandardManager>& slot = Managers()[document];
  if (!slot) slot = std::make_unique<DUxStandardManager>();
  return slot.get();
}

void DUxStandardManager::Remove(const FWxSceneDoc* document) { Managers().erase(document); }

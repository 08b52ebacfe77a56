#include "qzaddinutil.h"

#include <map>

#include <qzcontrol.h>
#include <qzfilerefutil.h>
#include <qzpandelipvtfactory.h>
#include <qzservices.h>

namespace {

// The add-in lookup flags of the add-in manager, passed as the framework defines them.
constexpr ULONG kAddInLookupFlags = 0x704;

std::map<UTxGUID, bool>& Outcomes() {
  static std::map<UTxGUID, bool> outcomes;
  return outcomes;
}

// A new process remembers nothing; a test program starts each test as one does.
const bool g_outcomesReset = [] {
  QzControl::AddStateReset([] { Outcomes().clear(); });
  return true;
}();

}  // namespace

CIFxAddInUtil& CIFxAddInUtil::Instance() {
  static CIFxAddInUtil instance;
  return instance;
}

void CIFxAddInUtil::EnsureAddIn(const UTxGUID& addInClassId) {
  std::map<UTxGUID, bool>& outcomes = Outcomes();
  if (outcomes.count(addInClassId)) return;
  _IQzPandeliPvtFactory* factory = QzFileRefUtil::PandeliPvtFactory();
  if (!factory) return;
  IUnknown* service = nullptr;
  if (FAILED(factory->GetAddInManager(&service)) || !service) return;
  // The add-in service is handed out as its manager interface.
  auto* manager = static_cast<IQzAddInManager*>(service);
  bool activated = false;
  IQzAddIn* addIn = nullptr;
  if (SUCCEEDED(manager->FindAddIn(addInClassId, kAddInLookupFlags, &addIn)) && addIn) {
    activated = SUCCEEDED(addIn->Activate());
    addIn->Release();
  }
  outcomes.emplace(addInClassId, activated);
  manager->Release();
}

bool CIFxAddInUtil::Recorded(const UTxGUID& addInClassId, bool* activated) {
  auto it = Outcomes().find(addInClassId);
  if (it == Outcomes().end()) return false;
  if (activated) *activated = it->second;
  return true;
}

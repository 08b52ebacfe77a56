#include "grxdriversettings.h"

#include <string>

#include "qzcontrol.h"

namespace {
int g_featureLevel = 1;
int g_murlSupport = 0;
}  // namespace

int GRxDriverSettings::GetFeatureLevel() { return g_featureLevel; }

void GRxDriverSettings::SetFeatureLevel(int level) {
  g_featureLevel = level;
  QzControl::Log("graphics", "SetFeatureLevel " + std::to_string(level));
}

int GRxDriverSettings::GetMurlSupport() { return g_murlSupport; }

void GRxDriverSettings::SetMurlSupport(int level) {
  g_murlSupport = level;
  QzControl::Log("graphics", "SetMurlSupport " + std::to_string(level));
}

bool InitializeGzdRealKit() {
  if (QzControl::ShouldFail("InitializeGzdRealKit")) {
    QzControl::Log("graphics", "InitializeGzdRealKit failed");
    return false;
  }
  QzControl::Log("graphics", "InitializeGzdRealKit");
  return true;
}

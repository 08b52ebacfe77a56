/*
 * Logs and applies the multi-user switches, handing them to UTx unless a check or fault point
 * refuses.
 */
#include <cstdio>

#include "qzcontrol.h"
#include "rseexception.h"
#include "utxproject.h"

bool RSe::SetMultiUserMode(ULONG mode) {
  char entry[48];
  std::snprintf(entry, sizeof entry, "SetMultiUserMode %lu", static_cast<unsigned long>(mode));
  QzControl::Log("objectdb", entry);
  // Exactly one of these bits must be set: 4 passes, while 0 and the combination 3 are refused.
  if (mode != 1 && mode != 2 && mode != 4 && mode != 8 && mode != 16) return false;
  if (QzControl::ShouldFail("RSe::SetMultiUserMode")) return false;
  UTx::SetMultiUserCapability(mode);
  return true;
}

bool RSe::DisableRSeMultiUser(bool on) {
  QzControl::Log("objectdb", on ? "DisableRSeMultiUser 1" : "DisableRSeMultiUser 0");
  if (QzControl::ShouldFail("RSe::DisableRSeMultiUser")) return false;
  UTx::SetPDMControlledMultiUser(on);
  return true;
}

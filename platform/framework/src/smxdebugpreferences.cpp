/*
 * Keeps four process-wide numbers, zero at first, that are replaced together and returned by
 * value.
 */
#include "smxdebugpreferences.h"

namespace {
std::array<double, 4> g_lods{};
}

void SMxDebugPreferences::SetOverrideSavedLODs(double a, double b, double c, double d) { g_lods = {a, b, c, d}; }
std::array<double, 4> SMxDebugPreferences::OverrideSavedLODs() { return g_lods; }

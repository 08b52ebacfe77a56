/*
 * Holds one process-wide flag for application shutdown and logs each time it is set.
 */
#include "qzcontrol.h"
#include "rseexception.h"

namespace {
bool g_exiting = false;
}

void RSe::AppExiting(bool exiting) {
  g_exiting = exiting;
  QzControl::Log("lifecycle", exiting ? "RSe::AppExiting(true)" : "RSe::AppExiting(false)");
}

bool RSe::IsAppExiting() { return g_exiting; }

/*
 * Counts the live scopes in one shared integer, raised on construction and lowered on destruction,
 * and logs the depth after each change.
 */
#include "duxdelaydimcleanup.h"

#include "qzcontrol.h"

namespace {
int g_depth = 0;
}

DUxDelayDimCleanup::DUxDelayDimCleanup() {
  ++g_depth;
  QzControl::Log("drawingutils", "DUxDelayDimCleanup enter " + std::to_string(g_depth));
}

DUxDelayDimCleanup::~DUxDelayDimCleanup() {
  --g_depth;
  QzControl::Log("drawingutils", "DUxDelayDimCleanup exit " + std::to_string(g_depth));
}

int DUxDelayDimCleanup::Depth() { return g_depth; }

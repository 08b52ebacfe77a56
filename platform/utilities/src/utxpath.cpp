#include "utxpath.h"

#include "qzcontrol.h"

namespace {
UTxExternalFileResolver* g_resolver = nullptr;  // main thread only
}

const UTxPathLocation& UTxPathLocation::EmptyPathLoc() {
  static const UTxPathLocation empty;
  return empty;
}

HRESULT UTxExternalFileResolver::Register(UTxExternalFileResolver* resolver) {
  g_resolver = resolver;
  QzControl::Log("UTxExternalFileResolver", resolver ? "Register" : "Unregister");
  return S_OK;
}

void UTxExternalFileResolver::Unregister(UTxExternalFileResolver* resolver) {
  if (!resolver || g_resolver != resolver) return;
  g_resolver = nullptr;
  QzControl::Log("UTxExternalFileResolver", "Unregister");
}

UTxExternalFileResolver* UTxExternalFileResolver::Registered() { return g_resolver; }

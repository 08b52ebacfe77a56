// The assembly preferences: the light assembly open and its minimum count of referenced documents.
#pragma once

class FWxAssemblyPreferences {
 public:
  // The "false" argument of the real store (do not read the registry again) is taken and ignored.
  bool GetEnableAssemblyLite(bool) const { return enableAssemblyLite; }
  unsigned GetAssemblyLiteMinimumDocCount(bool) const { return assemblyLiteMinimumDocCount; }

  bool enableAssemblyLite = false;
  unsigned assemblyLiteMinimumDocCount = 500;
};

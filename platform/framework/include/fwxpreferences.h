// The framework's preference store (the option areas grow it).
#pragma once

class FWxPreferences {
 public:
  FWxPreferences() = default;
  FWxPreferences(const FWxPreferences&) = delete;
  FWxPreferences& operator=(const FWxPreferences&) = delete;
};

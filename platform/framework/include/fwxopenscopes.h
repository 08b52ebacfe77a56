// Scopes of the framework's file opening. Each logs "<name> enter" and "<name> exit" to "framework".
#pragma once

#include <string>

// The prompter the framework asks, while it is installed, whether to go on with a file whose
// identity differs from the one referenced (a refreshed file saved as another document). The newest
// one alive is the installed one; without one the answer is no.
class FWxPathResolverPrompter {
 public:
  FWxPathResolverPrompter();
  virtual ~FWxPathResolverPrompter();
  FWxPathResolverPrompter(const FWxPathResolverPrompter&) = delete;
  FWxPathResolverPrompter& operator=(const FWxPathResolverPrompter&) = delete;

  virtual bool ContinueWithDifferentIdentity(const std::wstring& path);
  static FWxPathResolverPrompter* Installed();

 private:
  FWxPathResolverPrompter* m_previous;
};

// While it lives, opens go ahead without the interactive file-open handling.
class FWxFileOpenOverride {
 public:
  FWxFileOpenOverride();
  ~FWxFileOpenOverride();
  FWxFileOpenOverride(const FWxFileOpenOverride&) = delete;
  FWxFileOpenOverride& operator=(const FWxFileOpenOverride&) = delete;
  static bool Active();
};

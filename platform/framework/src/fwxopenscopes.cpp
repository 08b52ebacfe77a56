/*
 * Provides two scope objects for opening files: a prompter asked whether to continue with a file
 * of different identity, and an override that is active while at least one exists. Prompters link
 * to the one before them, so they have to be destroyed in reverse order of construction. The
 * answer is no both from the base prompter and when none is installed.
 */
#include "fwxopenscopes.h"

#include "qzcontrol.h"
#include "qztext.h"
#include "ufrx.h"

namespace {

FWxPathResolverPrompter* g_prompter = nullptr;
int g_overrides = 0;

bool AskInstalledPrompter(const std::wstring& path) {
  FWxPathResolverPrompter* prompter = FWxPathResolverPrompter::Installed();
  return prompter && prompter->ContinueWithDifferentIdentity(path);
}

// The object database asks the framework's prompter from the moment the framework is loaded.
const bool g_promptInstalled = (UFRx::SetIdentityPrompt(&AskInstalledPrompter), true);

}  // namespace

FWxPathResolverPrompter::FWxPathResolverPrompter() : m_previous(g_prompter) {
  g_prompter = this;
  QzControl::Log("framework", "FWxPathResolverPrompter enter");
}

FWxPathResolverPrompter::~FWxPathResolverPrompter() {
  if (g_prompter == this) g_prompter = m_previous;
  QzControl::Log("framework", "FWxPathResolverPrompter exit");
}

bool FWxPathResolverPrompter::ContinueWithDifferentIdentity(const std::wstring& path) {
  QzControl::Log("framework", "prompt " + QzText::ToUtf8(path) + " -> no");
  return false;
}

FWxPathResolverPrompter* FWxPathResolverPrompter::Installed() { return g_prompter; }

FWxFileOpenOverride::FWxFileOpenOverride() {
  // A count rather than a flag, so the end of an inner scope leaves the outer override active.
  ++g_overrides;
  QzControl::Log("framework", "FWxFileOpenOverride enter");
}

FWxFileOpenOverride::~FWxFileOpenOverride() {
  --g_overrides;
  QzControl::Log("framework", "FWxFileOpenOverride exit");
}

bool FWxFileOpenOverride::Active() { return g_overrides > 0; }

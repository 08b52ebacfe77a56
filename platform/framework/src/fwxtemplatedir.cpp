/*
 * Picks the template folder: the preference's own, else the active project's, else an empty
 * string.
 */
#include "fwxpreferences.h"
#include "utxproject.h"

std::wstring FWxFilePreferences::GetTemplateDir() const {
  if (!templateDir.empty()) return templateDir;
  std::wstring folder;
  if (UTx::GetTemplatesFolder(folder, UTx::kActiveProjectScope).IsSuccess()) return folder;
  return std::wstring();
}

#include "fwxpreferences.h"

#include "svxutil.h"

FWxFilePreferences* FWxPreferences::GetFilePreferences() {
  FWxPreferences* preferences = SVxUtil::GetPreferences();
  return preferences ? &preferences->file : nullptr;
}

bool DLxOptionsUtil::GetOpenGzdFileByDefault() {
  FWxPreferences* preferences = SVxUtil::GetPreferences();
  return preferences && preferences->drawing.openGzdFileByDefault;
}

UTxFolderPreferences* UTxFolderPreferences::GetFolderPreferences() {
  static UTxFolderPreferences* folders = new UTxFolderPreferences;  // lives as long as the process
  return folders;
}

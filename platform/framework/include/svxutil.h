// Framework utilities: the framework's library loader and its preference store.
#pragma once

#include <windows.h>

#include <string>

class FWxDocManager;
class FWxDocTemplate;
class FWxPreferences;
class FWxTranscriptMgr;

class SVxUtil {
 public:
  // Loads a library for the framework and remembers it for AfxFreeLibraries. Null on failure.
  static HMODULE AfxLoadLibrary(LPCWSTR path);
  // Frees every library AfxLoadLibrary brought in, latest first, logging "free <path>" to
  // "framework.libraries".
  static void AfxFreeLibraries();

  // The process's preference store. Null while the fault point "SVxUtil::GetPreferences" is armed
  // (tests make the preferences absent that way).
  static FWxPreferences* GetPreferences();
  // The display area's enhanced-resolution switch (saved with the display area); false and no
  // change without a store. The set is logged to "framework".
  static bool CheckEnhancedResolutionPreference();
  static void SetEnhancedResolutionPreference(bool on);
  // A path's folder, file stem and extension (from the last dot of the file name, dot included;
  // empty without one), over UTx::SplitPath. False where that finds no file name.
  static bool SplitPath(const std::wstring& path, std::wstring& folder, std::wstring& stem, std::wstring& extension);

  // The process's transcript manager (never null; made on first use, so that static initialisers
  // can register requests with it).
  static FWxTranscriptMgr* GetTranscriptMgr();

  // The document manager; null until the framework runs as a server (SVxApp::InitializeAsServer).
  static FWxDocManager* GetDocManager();
  // The document manager's template of a class id; null without one or the manager.
  static FWxDocTemplate* GetDocTemplate(const GUID& classId, bool create);
};

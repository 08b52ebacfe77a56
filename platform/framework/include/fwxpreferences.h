// The framework's preference store (the option areas grow it). Held in memory, one per process.
#pragma once

#include <string>

#include "fwxassemblypreferences.h"

// File preferences: what opening and creating documents take when the caller says nothing.
class FWxFilePreferences {
 public:
  // The design view a part opens with when none is asked for ("" for none in particular).
  std::wstring defaultDesignViewName;
  // The project template folder, when the host set one.
  std::wstring templateDir;
  // The skip-open-warnings flag the framework keeps for opens.
  bool skipOpenWarnings = false;

  // templateDir when set, else the active project's templates folder (empty when neither is).
  std::wstring GetTemplateDir() const;
};

// The drawing options.
class FWxDrawingPreferences {
 public:
  // Open 2D-format files of other products by default (rather than import them).
  bool openGzdFileByDefault = false;
};

// Transcript settings.
class FWxTranscriptPreferences {
 public:
  // The transcript file; empty for the per-user default (FWxTranscriptMgr::DefaultTranscriptPath).
  std::wstring path;
};

class FWxPreferences {
 public:
  FWxPreferences() = default;
  FWxPreferences(const FWxPreferences&) = delete;
  FWxPreferences& operator=(const FWxPreferences&) = delete;

  // The file preferences of the process's store (SVxUtil::GetPreferences); null without one.
  static FWxFilePreferences* GetFilePreferences();
  void Reset() {
    file = FWxFilePreferences();
    drawing = FWxDrawingPreferences();
    assembly = FWxAssemblyPreferences();
    transcript = FWxTranscriptPreferences();
  }
  FWxAssemblyPreferences* GetAssemblyPreferences() { return &assembly; }

  FWxFilePreferences file;
  FWxDrawingPreferences drawing;
  FWxAssemblyPreferences assembly;
  FWxTranscriptPreferences transcript;
};

// The application options' folders (held in memory, one store per process).
class UTxFolderPreferences {
 public:
  static UTxFolderPreferences* GetFolderPreferences();
  const std::wstring& GetTemplateFolder() const { return templateFolder; }
  std::wstring templateFolder;
};

class DLxOptionsUtil {
 public:
  // False without a preference store.
  static bool GetOpenGzdFileByDefault();
};

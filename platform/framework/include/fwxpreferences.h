// The framework's preference store (the option areas grow it). Held in memory, one per process.
#pragma once

#include <cstdint>
#include <string>

#include "smxdisplaypreferences.h"

#include "fwxassemblypreferences.h"

// The persisted values of the file area, each declared once: X(type, field, default, registry
// value). The list gives the store's fields (in this order), the requests' optional fields, the
// step that applies a request's field, and the value's load and save. The seventeen save flags lie
// in field order 1-6, 16, 17, 7-15.
#define FWX_FILE_PREFERENCES(X)                                  \
  X(std::wstring, templateDir, L"", L"TemplateDir")              \
  X(bool, saveFlag1, false, L"SaveFlag1")                        \
  X(bool, saveFlag2, false, L"SaveFlag2")                        \
  X(bool, saveFlag3, false, L"SaveFlag3")                        \
  X(bool, saveFlag4, false, L"SaveFlag4")                        \
  X(bool, saveFlag5, false, L"SaveFlag5")                        \
  X(bool, saveFlag6, false, L"SaveFlag6")                        \
  X(bool, saveFlag16, false, L"SaveFlag16")                      \
  X(bool, saveFlag17, false, L"SaveFlag17")                      \
  X(bool, saveFlag7, false, L"SaveFlag7")                        \
  X(bool, saveFlag8, false, L"SaveFlag8")                        \
  X(bool, saveFlag9, false, L"SaveFlag9")                        \
  X(bool, saveFlag10, false, L"SaveFlag10")                      \
  X(bool, saveFlag11, false, L"SaveFlag11")                      \
  X(bool, saveFlag12, false, L"SaveFlag12")                      \
  X(bool, saveFlag13, false, L"SaveFlag13")                      \
  X(bool, saveFlag14, false, L"SaveFlag14")                      \
  X(bool, saveFlag15, false, L"SaveFlag15")                      \
  X(uint32_t, saveNumber, 5u, L"SaveNumber")                     \
  X(uint8_t, saveNumberEnabled, 1, L"SaveNumberEnabled")         \
  X(uint32_t, saveChoice, 1u, L"SaveChoice")                     \
  X(bool, presentationFileFlag, false, L"PresentationFileFlag")  \
  X(bool, fileFlagE, false, L"FileFlagE")

// File preferences: what opening, creating and saving documents take when the caller says nothing.
class FWxFilePreferences {
 public:
  // The design view a part opens with when none is asked for ("" for none in particular).
  std::wstring defaultDesignViewName;
  // The skip-open-warnings flag the framework keeps for opens.
  bool skipOpenWarnings = false;

  // templateDir (the project template folder, when set) below.
#define FWX_PREFERENCE_FIELD(type, field, initial, name) type field = initial;
  FWX_FILE_PREFERENCES(FWX_PREFERENCE_FIELD)

  // templateDir when set, else the active project's templates folder (empty when neither is).
  std::wstring GetTemplateDir() const;
  // Changes the folder at once, without a save. Logged to "framework" as "SetTemplateDir <dir>".
  void SetTemplateDir(const std::wstring& folder);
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

// The store: loaded from the registry (HKEY_CURRENT_USER\Software\Talmaris\Framework, one key per
// area) on first use and again by SVxApp::InitializeAsServer. Never freed: a reload rewrites the
// declared values in place, so callers may keep pointers to the areas.
class FWxPreferences {
 public:
  FWxPreferences(const FWxPreferences&) = delete;
  FWxPreferences& operator=(const FWxPreferences&) = delete;

  // The process's store, loaded on first use; no fault point (SVxUtil::GetPreferences has it).
  static FWxPreferences& Store();
  // The file preferences of the process's store (SVxUtil::GetPreferences); null without one.
  static FWxFilePreferences* GetFilePreferences();

  // Every declared value from the registry: a value that is missing, of the wrong type or out of
  // range takes its default, and each such value is logged to "framework.preferences".
  void LoadFromRegistry();
  // Writes every declared value of every area, one key per area. False when the registry refuses a
  // write. Each call is counted (SaveCount) and logged to "framework.preferences".
  static bool WriteApplicationOptionsToRegistry();
  static unsigned SaveCount();

  // Every area back to its defaults, in memory only.
  void Reset() {
    file = FWxFilePreferences();
    drawing = FWxDrawingPreferences();
    assembly = FWxAssemblyPreferences();
    transcript = FWxTranscriptPreferences();
    display.Reset();
  }
  FWxAssemblyPreferences* GetAssemblyPreferences() { return &assembly; }
  SMxDisplayPreferences& GetDisplayPreferences() { return display; }

  FWxFilePreferences file;
  FWxDrawingPreferences drawing;
  FWxAssemblyPreferences assembly;
  FWxTranscriptPreferences transcript;
  // The scene data's block (SMxDisplayPreferences::GetDisplayPreferences reaches the same one).
  SMxDisplayPreferences& display = SMxDisplayPreferences::Block();

 private:
  FWxPreferences() = default;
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

// The framework's preference store (the option areas grow it). Held in memory, one per process.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "smxdisplaypreferences.h"

#include "dlxoptions.h"

#include "fwxassemblypreferences.h"
#include "fwxcatalogpreferences.h"
#include "fwxcolorschemes.h"
#include "fwxgeneralpreferences.h"
#include "fwxpartpreferences.h"
#include "fwxsketchpreferences.h"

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
  X(bool, fileFlagE, false, L"FileFlagE")                        \
  X(std::wstring, defaultDesignViewName, L"", L"PartDesignView") \
  X(bool, skipOpenWarnings, false, L"SkipOpenWarnings")          \
  X(std::wstring, assemblyDesignViewName, L"", L"AssemblyDesignView") \
  X(int32_t, defaultRepresentationId, 2, L"OpenRepresentation1") \
  X(int32_t, secondRepresentationId, 2, L"OpenRepresentation2")  \
  X(bool, assemblyOpenFlag, false, L"AssemblyOpenFlag")          \
  X(bool, partOpenFlag1, false, L"PartOpenFlag1")                \
  X(bool, partOpenFlag2, false, L"PartOpenFlag2")                \
  X(bool, drawingOpenFlag, false, L"DrawingOpenFlag")            \
  X(bool, assemblyOption3, false, L"AssemblyOption3")            \
  X(bool, clientConfirmedFlag, false, L"ClientConfirmedFlag")    \
  X(uint32_t, clientConfirmedChoice, 0u, L"ClientConfirmedChoice") \
  X(std::wstring, projectDir, L"", L"ProjectDir")                \
  X(std::wstring, teamWebPage, L"", L"TeamWebPage")

// The transaction area: X(type, field, default, registry value), as the file area's list.
#define FWX_TXN_PREFERENCES(X) \
  X(std::wstring, scratchDir, L"", L"ScratchDir") X(uint32_t, undoMMFSize, 512u, L"UndoMMFSize")

// The VBA area.
#define FWX_VBA_PREFERENCES(X) X(std::wstring, defaultVBAProject, L"", L"DefaultVBAProject")

// The content-center area. The file-name decimal marker is stored 0 to 2; the access option is 0
// (a local folder, dcLocationFolder) or 1 (the shared library).
#define FWX_CONTENT_CENTER_PREFERENCES(X)                                    \
  X(uint32_t, filenameDecimalMarker, 0u, L"FilenameDecimalMarker")          \
  X(uint32_t, accessOption, 1u, L"AccessOption")                            \
  X(std::wstring, dcLocationFolder, L"", L"DCLocationFolder")               \
  X(bool, overwriteOutOfDateParts, false, L"OverwriteOutOfDateParts")       \
  X(bool, customFamilyAsStandard, false, L"CustomFamilyAsStandard")         \
  X(bool, checkFamiliesUpdates, true, L"CheckFamiliesUpdates")              \
  X(bool, saveAsmToSharedFolder, false, L"SaveAsmToSharedFolder")

// The rules feature's values, plain members of the store (saved with the application options
// under "Zorbic"): the external rule folders and file names in order, their default extension, the
// add-in folder, two settings (0 to 2, 0 or 1) and a flag.
#define FWX_ZORBIC_PREFERENCES(X)                                                                \
  X(std::vector<std::wstring>, externalRuleDirectories, std::vector<std::wstring>(), L"ExternalRuleDirectories") \
  X(std::vector<std::wstring>, externalRuleFilenames, std::vector<std::wstring>(), L"ExternalRuleFilenames") \
  X(std::wstring, externalRuleDefaultExtension, L".zrb", L"ExternalRuleDefaultExtension")        \
  X(std::wstring, customAddinDirectory, L"", L"CustomAddinDirectory")                             \
  X(uint32_t, zorbicSettingA, 0u, L"ZorbicSettingA")                                              \
  X(uint32_t, zorbicSettingB, 0u, L"ZorbicSettingB")                                              \
  X(bool, zorbicFlag, false, L"ZorbicFlag")

// The application's folders (UTxFolderPreferences). templateFolder is the "APPLICATION" template
// folder (folder kind 3); the other kinds of UTxFolderPreferences::GetFolder have theirs here.
#define UTX_FOLDER_PREFERENCES(X)                                    \
  X(std::wstring, designDataFolder, L"", L"DesignDataFolder")        \
  X(std::wstring, templateFolder, L"", L"TemplateFolder")            \
  X(std::wstring, contentCenterFolder, L"", L"ContentCenterFolder")  \
  X(std::wstring, symbolLibraryFolder, L"", L"SymbolLibraryFolder")  \
  X(std::wstring, presetsFolder, L"", L"PresetsFolder")              \
  X(std::wstring, appTextureFolder, L"", L"TextureFolder")           \
  X(std::wstring, iblEnvironmentFolder, L"", L"EnvironmentFolder")   \
  X(std::wstring, pythonExecutable, L"", L"PythonExecutable")

// The default names of the documents the frame generator makes (UTxFileNamePreferences). Each
// text starts as its default (UTxFileNamePreferences::GetDefault...).
#define UTX_FILE_NAME_PREFERENCES(X)                                                                  \
  X(std::wstring, frameAssemblyDisplayName, UTxFileNamePreferences::GetDefaultFrameAssemblyDisplayName(), \
    L"FrameAssemblyDisplayName")                                                                      \
  X(std::wstring, frameAssemblyFileName, UTxFileNamePreferences::GetDefaultFrameAssemblyFileName(),   \
    L"FrameAssemblyFileName")                                                                         \
  X(std::wstring, framePath, UTxFileNamePreferences::GetDefaultFramePath(), L"FramePath")             \
  X(std::wstring, frameSkeletonDisplayName, UTxFileNamePreferences::GetDefaultFrameSkeletonDisplayName(), \
    L"FrameSkeletonDisplayName")                                                                      \
  X(std::wstring, frameSkeletonFileName, UTxFileNamePreferences::GetDefaultFrameSkeletonFileName(),   \
    L"FrameSkeletonFileName")                                                                         \
  X(std::wstring, frameEndCapDisplayName, UTxFileNamePreferences::GetDefaultFrameEndCapDisplayName(), \
    L"FrameEndCapDisplayName")                                                                        \
  X(std::wstring, frameEndCapFileName, UTxFileNamePreferences::GetDefaultFrameEndCapFileName(),       \
    L"FrameEndCapFileName")                                                                           \
  X(std::wstring, frameMemberDisplayName, UTxFileNamePreferences::GetDefaultFrameMemberDisplayName(), \
    L"FrameMemberDisplayName")                                                                        \
  X(std::wstring, frameMemberFileName, UTxFileNamePreferences::GetDefaultFrameMemberFileName(),       \
    L"FrameMemberFileName")                                                                           \
  X(uint32_t, frameNamingChoice, 0u, L"FrameNamingChoice")                                            \
  X(bool, frameNamingFlag1, false, L"FrameNamingFlag1")                                               \
  X(bool, frameNamingFlag2, false, L"FrameNamingFlag2")                                               \
  X(bool, displayNamesLocked, false, L"DisplayNamesLocked")

// File preferences: what opening, creating and saving documents take when the caller says nothing.
// defaultDesignViewName is the design view a part opens with when none is asked for ("" for none in
// particular); skipOpenWarnings the flag the framework keeps for opens; defaultRepresentationId and
// secondRepresentationId are 2 or -1 (the first is the object database's default representation as
// well, UFRx::GetDefaultRepID).
class FWxFilePreferences {
 public:
#define FWX_PREFERENCE_FIELD(type, field, initial, name) type field = initial;
  FWX_FILE_PREFERENCES(FWX_PREFERENCE_FIELD)
  FWX_FILE_GENERAL_PREFERENCES(FWX_PREFERENCE_FIELD)

  const std::wstring& GetProjectDir() const { return projectDir; }
  const std::wstring& GetTeamWebPage() const { return teamWebPage; }

  // templateDir when set, else the active project's templates folder (empty when neither is).
  std::wstring GetTemplateDir() const;
  // Changes the folder at once, without a save. Logged to "framework" as "SetTemplateDir <dir>".
  void SetTemplateDir(const std::wstring& folder);
};


class FWxTxnPreferences {
 public:
  FWX_TXN_PREFERENCES(FWX_PREFERENCE_FIELD)
  const std::wstring& GetScratchDir() const { return scratchDir; }
  uint32_t GetUndoMMFSize() const { return undoMMFSize; }
};

class FWxVBAPreferences {
 public:
  FWX_VBA_PREFERENCES(FWX_PREFERENCE_FIELD)
  const std::wstring& GetDefaultVBAProject() const { return defaultVBAProject; }
};

class FWxContentCenterPreferences {
 public:
  FWX_CONTENT_CENTER_PREFERENCES(FWX_PREFERENCE_FIELD)
  uint32_t GetFilenameDecimalMarker() const { return filenameDecimalMarker; }
  uint32_t GetAccessOptions() const { return accessOption; }
  const std::wstring& GetDCLocationFolder() const { return dcLocationFolder; }
  bool GetOverwriteOutOfDateParts() const { return overwriteOutOfDateParts; }
  bool GetCustomFamilyAsStandard() const { return customFamilyAsStandard; }
  bool GetCheckFamiliesUpdates() const { return checkFamiliesUpdates; }
  bool GetSaveAsmToSharedFolder() const { return saveAsmToSharedFolder; }
  // In memory at once; the caller saves.
  void SetOverwriteOutOfDateParts(bool on) { overwriteOutOfDateParts = on; }
  void SetCustomFamilyAsStandard(bool on) { customFamilyAsStandard = on; }
  void SetCheckFamiliesUpdates(bool on) { checkFamiliesUpdates = on; }
  void SetSaveAsmToSharedFolder(bool on) { saveAsmToSharedFolder = on; }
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

  // Every area back to its defaults, in memory only (the folder and file-name preferences too).
  void Reset();
  FWxAssemblyPreferences* GetAssemblyPreferences() { return &assembly; }
  SMxDisplayPreferences& GetDisplayPreferences() { return display; }
  FWxTxnPreferences& GetTxnPreferences() { return txn; }
  FWxVBAPreferences& GetVBAPreferences() { return vba; }
  FWxContentCenterPreferences& GetContentCenterPreferences() { return contentCenter; }
  SMxAliasPreferences& GetAliasPreferences() { return alias; }
  FWxSelectionPreferences& GetSelectionPreferences() { return selection; }
  FWxHUDPreferences& GetHUDPreferences() { return hud; }
  FWxReportPreferences& GetReportPreferences() { return report; }
  FWxRibbonPreferences& GetUIPreferences() { return ribbon; }
  FWxGripSnapPreferences& GetGripSnapPreferences() { return gripSnap; }
  FWxSpellCheckPreferences& GetSpellCheckPreferences() { return spellCheck; }
  FWxSketchPreferences& GetSketchPreferences() { return sketch; }
  FWxPartPreferences& GetPartPreferences() { return part; }
  FWxColorSchemePreferences& GetColorSchemePreferences() { return colorSchemes; }
  FWxCatalogPreferences& GetCatalogPreferences() { return catalog; }

  FWxFilePreferences file;
  FWxTxnPreferences txn;
  FWxVBAPreferences vba;
  FWxContentCenterPreferences contentCenter;
  FWxDrawingPreferences drawing;
  FWxAssemblyPreferences assembly;
  FWxTranscriptPreferences transcript;
  SMxAliasPreferences alias;
  FWxSelectionPreferences selection;
  FWxHUDPreferences hud;
  FWxReportPreferences report;
  FWxRibbonPreferences ribbon;
  FWxGripSnapPreferences gripSnap;
  FWxSpellCheckPreferences spellCheck;
  FWxSketchPreferences sketch;
  FWxPartPreferences part;
  // Saved under "ColorSchemes", with each scheme's texture paths and recolours beside the area's
  // values ("<value>:<scheme name>").
  FWxColorSchemePreferences colorSchemes;
  FWxCatalogPreferences catalog;
  FWX_ZORBIC_PREFERENCES(FWX_PREFERENCE_FIELD)
  // The scene data's block (SMxDisplayPreferences::GetDisplayPreferences reaches the same one).
  SMxDisplayPreferences& display = SMxDisplayPreferences::Block();

 private:
  FWxPreferences() = default;
};

namespace UTx {
// The folder kinds of UTxFolderPreferences::GetFolder.
enum EFolderType : int {
  kDesignDataFolder = 2,
  kTemplatesFolder = 3,
  kContentCenterFolder = 4,
  kSymbolLibraryFolder = 8,
  kPresetsFolder = 9,
};
}  // namespace UTx

// The application options' folders: one per process, saved and loaded with the application options
// (key "Folders"). Not the project's own folders (utilities/utxproject.h).
class UTxFolderPreferences {
 public:
  static UTxFolderPreferences* GetFolderPreferences();
  // The folder of a kind; empty for a kind that has none.
  static std::wstring GetFolder(UTx::EFolderType kind);
  const std::wstring& GetTemplateFolder() const { return templateFolder; }
  const std::wstring& GetAppTextureFolder() const { return appTextureFolder; }
  const std::wstring& GetIBLEnvironmentFolder() const { return iblEnvironmentFolder; }
  const std::wstring& GetPythonExecutable() const { return pythonExecutable; }

  UTX_FOLDER_PREFERENCES(FWX_PREFERENCE_FIELD)
};

// The file names the application gives on its own: one per process, saved and loaded with the
// application options (key "FileNames"). frameNamingChoice is 0 to 4.
class UTxFileNamePreferences {
 public:
  static UTxFileNamePreferences* GetFileNamePreferences();
  static std::wstring GetDefaultFrameAssemblyDisplayName();
  static std::wstring GetDefaultFrameAssemblyFileName();
  // Passes the frame generator's folder pattern check.
  static std::wstring GetDefaultFramePath();
  static std::wstring GetDefaultFrameSkeletonDisplayName();
  static std::wstring GetDefaultFrameSkeletonFileName();
  static std::wstring GetDefaultFrameEndCapDisplayName();
  static std::wstring GetDefaultFrameEndCapFileName();
  static std::wstring GetDefaultFrameMemberDisplayName();
  static std::wstring GetDefaultFrameMemberFileName();

  UTX_FILE_NAME_PREFERENCES(FWX_PREFERENCE_FIELD)
};


// The option-area requests: no-transaction requests that carry an optional value for each
// preference of their area. Running one writes the values that are set into the store (and nothing
// else); it is refused while the store is absent. Each run is logged to "framework.preferences"
// with the request's type and the fields it carried.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "fwxchangerequest.h"
#include "fwxpreferences.h"

// The area each request field is applied to: a store area, or the process's folder and file-name
// preferences.
namespace FWxRequestAreas {
inline FWxFilePreferences& File(FWxPreferences& store) { return store.file; }
inline FWxTxnPreferences& Txn(FWxPreferences& store) { return store.txn; }
inline FWxVBAPreferences& VBA(FWxPreferences& store) { return store.vba; }
inline FWxContentCenterPreferences& ContentCenter(FWxPreferences& store) { return store.contentCenter; }
inline UTxFolderPreferences& Folders(FWxPreferences&) { return *UTxFolderPreferences::GetFolderPreferences(); }
inline UTxFileNamePreferences& FileNames(FWxPreferences&) { return *UTxFileNamePreferences::GetFileNamePreferences(); }
}  // namespace FWxRequestAreas

// The preferences each request carries, by the store's declaration (the type comes from there),
// in the order of the interface that sends them: X(field) for the file area, X(area, field)
// elsewhere.
#define FWX_DEFAULT_SAVE_OPTIONS_REQUEST(X) \
  X(saveFlag1) X(saveFlag2) X(saveFlag3) X(saveFlag4) X(saveFlag5) X(saveFlag6) X(saveFlag7) X(saveFlag8) \
  X(saveFlag9) X(saveFlag10) X(saveFlag11) X(saveFlag12) X(saveFlag13) X(saveFlag14) X(saveFlag15)        \
  X(saveFlag16) X(saveFlag17) X(saveNumber) X(saveNumberEnabled) X(saveChoice)
// defaultRepresentationId is the object database's default representation too. The folder fields
// are filled through the request's checking setters.
#define FWX_FILE_OPTIONS_REQUEST(X)                                                                   \
  X(File, presentationFileFlag)                                                                       \
  X(File, defaultRepresentationId) X(File, assemblyDesignViewName) X(File, assemblyOpenFlag)          \
  X(File, skipOpenWarnings) X(File, partOpenFlag1) X(File, drawingOpenFlag) X(File, partOpenFlag2)    \
  X(File, defaultDesignViewName) X(File, secondRepresentationId)                                      \
  X(VBA, defaultVBAProject) X(File, projectDir) X(File, teamWebPage) X(Folders, templateFolder)       \
  X(Txn, scratchDir) X(Folders, designDataFolder) X(Folders, contentCenterFolder)                     \
  X(File, clientConfirmedFlag) X(File, clientConfirmedChoice) X(Folders, symbolLibraryFolder)         \
  X(Folders, appTextureFolder) X(Folders, presetsFolder) X(Folders, iblEnvironmentFolder)             \
  X(Folders, pythonExecutable)                                                                        \
  X(FileNames, displayNamesLocked) X(FileNames, frameAssemblyDisplayName)                             \
  X(FileNames, frameAssemblyFileName) X(FileNames, frameNamingChoice) X(FileNames, framePath)         \
  X(FileNames, frameSkeletonDisplayName) X(FileNames, frameSkeletonFileName)                          \
  X(FileNames, frameEndCapDisplayName) X(FileNames, frameEndCapFileName)                              \
  X(FileNames, frameMemberDisplayName) X(FileNames, frameMemberFileName) X(FileNames, frameNamingFlag1) \
  X(FileNames, frameNamingFlag2)
#define FWX_CONTENT_CENTER_OPTIONS_REQUEST(X) \
  X(ContentCenter, filenameDecimalMarker) X(ContentCenter, accessOption) X(ContentCenter, dcLocationFolder)

#define FWX_AREA_REQUEST_FIELD(area, field) \
  std::optional<decltype(FWxRequestAreas::area(std::declval<FWxPreferences&>()).field)> field;
#define FWX_REQUEST_FIELD(field) FWX_AREA_REQUEST_FIELD(File, field)

class FWxDefaultSaveOptionsRequest : public FWxNoTxnRequest {
 public:
  // A new request (its first reference), or null when none can be made; fault point
  // "FWxDefaultSaveOptionsRequest.Create".
  static FWxDefaultSaveOptionsRequest* Create();
  CRuntimeClass* GetRuntimeClass() const override;
  UTxResult _Execute(FWxSceneDoc* document) override;
  static CRuntimeClass* GetThisClass();

  FWX_DEFAULT_SAVE_OPTIONS_REQUEST(FWX_REQUEST_FIELD)

 private:
  FWxDefaultSaveOptionsRequest() : FWxNoTxnRequest(2) {}
};

class FWxFileOptionsRequest : public FWxNoTxnRequest {
 public:
  // Fault point "FWxFileOptionsRequest.Create".
  static FWxFileOptionsRequest* Create();
  CRuntimeClass* GetRuntimeClass() const override;
  UTxResult _Execute(FWxSceneDoc* document) override;
  static CRuntimeClass* GetThisClass();

  FWX_FILE_OPTIONS_REQUEST(FWX_AREA_REQUEST_FIELD)

  // The checking setters of the folder fields: false, with the field left as it was, for a text
  // that is not the absolute path of an existing folder ("\" and "/" both separate), or for
  // SetPythonExecutable of an existing regular file. A text with a NUL inside is refused (the file
  // system would read another name).
  bool SetTemplatesDir(const std::wstring& folder);
  bool SetDesignDataDir(const std::wstring& folder);
  bool SetContentCenterDir(const std::wstring& folder);
  bool SetSymbolLibDir(const std::wstring& folder);
  bool SetTextureDir(const std::wstring& folder);
  bool SetPresetsDir(const std::wstring& folder);
  bool SetEnvironmentDir(const std::wstring& folder);
  bool SetPythonExecutable(const std::wstring& file);

 private:
  FWxFileOptionsRequest() : FWxNoTxnRequest(2) {}
};

class FWxContentCenterOptionsRequest : public FWxNoTxnRequest {
 public:
  // Fault point "FWxContentCenterOptionsRequest.Create".
  static FWxContentCenterOptionsRequest* Create();
  CRuntimeClass* GetRuntimeClass() const override;
  UTxResult _Execute(FWxSceneDoc* document) override;
  static CRuntimeClass* GetThisClass();

  FWX_CONTENT_CENTER_OPTIONS_REQUEST(FWX_AREA_REQUEST_FIELD)

 private:
  FWxContentCenterOptionsRequest() : FWxNoTxnRequest(2) {}
};

#undef FWX_REQUEST_FIELD
#undef FWX_AREA_REQUEST_FIELD

// The rules feature's request, made on the caller's stack (its one reference is the caller's):
// the values set through the setters or the public fields are written into the store.
class FWxZorbicOptionsRequest : public FWxNoTxnRequest {
 public:
  FWxZorbicOptionsRequest() : FWxNoTxnRequest(2) {}
  CRuntimeClass* GetRuntimeClass() const override;
  UTxResult _Execute(FWxSceneDoc* document) override;
  static CRuntimeClass* GetThisClass();

  void SetExternalRuleDirectories(const std::vector<std::wstring>& folders) { m_externalRuleDirectories = folders; }
  void SetExternalRuleFilenames(const std::vector<std::wstring>& names) { m_externalRuleFilenames = names; }
  void SetExternalRuleDefaultExtension(const std::wstring& extension) { m_externalRuleDefaultExtension = extension; }
  void SetCustomAddinDirectory(const std::wstring& folder) { m_customAddinDirectory = folder; }

  std::optional<uint32_t> zorbicSettingA;
  std::optional<uint32_t> zorbicSettingB;
  std::optional<bool> zorbicFlag;

 private:
  std::optional<std::vector<std::wstring>> m_externalRuleDirectories;
  std::optional<std::vector<std::wstring>> m_externalRuleFilenames;
  std::optional<std::wstring> m_externalRuleDefaultExtension;
  std::optional<std::wstring> m_customAddinDirectory;
};

// The result code of a request run while the store is absent (a bare code: it shows nothing).
namespace FWxPreferenceErrors {
constexpr uint32_t kNoStore = 0xE04F2101;
}

// Projects: the project file format, the active project and the folder of project files, and the
// project services (UTx) that read and change the active project.
//
// A project file is UTF-8 text, one entry a line:
//   TalmarisProject 1                      the first line, exactly
//   Workspace=<path>
//   MultiUser=<0|1>
//   Workgroup=<name>|<path>|<value>        one line per workgroup, in order
//   Library=<name>|<path>|<value>|<dovrin value>   one line per library, in order
//   ContentCenterFolder=<path>  TemplatesFolder=<path>  DesignDataFolder=<path>  PresetsFolder=<path>
//   Dovrin=<server>|<vault>|<folder>|<user>
// Fields escape "%" as %25, "|" as %7C and characters below U+0020 and U+007F as %XX; a character
// UTF-8 cannot hold (a lone surrogate) is %uXXXXXXXX with its code unit. Everything else, "=" and
// ";" and non-ASCII included, is written as it is, so every string reads back exactly. A file that
// breaks these rules (unknown entry, a repeated single entry, a repeated name, a bad escape, bad
// UTF-8) is damaged: it is refused and never rewritten.
//
// The active project file and the folder of project files are the values "ActiveProjectFile" and
// "ProjectFilesFolder" of HKEY_CURRENT_USER\Software\Talmaris\Projects.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>
#include <vector>

#include "utxresult.h"

struct UTxProjectWorkgroup {
  std::wstring name;
  std::wstring path;
  ULONG value = 0;
  friend bool operator==(const UTxProjectWorkgroup&, const UTxProjectWorkgroup&) = default;
};

struct UTxProjectLibrary {
  std::wstring name;
  std::wstring path;
  ULONG value = 0;
  std::wstring dovrin;
  friend bool operator==(const UTxProjectLibrary&, const UTxProjectLibrary&) = default;
};

struct UTxProjectData {
  std::wstring workspace;
  bool multiUser = false;
  std::vector<UTxProjectWorkgroup> workgroups;
  std::vector<UTxProjectLibrary> libraries;
  std::wstring contentCenterFolder;
  std::wstring templatesFolder;
  std::wstring designDataFolder;
  std::wstring presetsFolder;
  std::wstring dovrin[4];
  friend bool operator==(const UTxProjectData&, const UTxProjectData&) = default;
};

class UTxProject {
 public:
  enum EProjectPathSectionType { kWorkspaceSection = 1, kWorkgroupSection = 2, kLibrarySection = 3 };
  // Where a file was found.
  enum ELocationType {
    kWorkspaceLocation = 45057,
    kLocalLocation = 45058,
    kWorkgroupLocation = 45059,
    kLibraryLocation = 45060,
    kUnknownLocation = 45061,
  };

  static constexpr const wchar_t* kExtension = L".zjf";
  static constexpr const wchar_t* kRegistryKey = L"Software\\Talmaris\\Projects";
  static constexpr const wchar_t* kActiveFileValue = L"ActiveProjectFile";
  static constexpr const wchar_t* kProjectDirValue = L"ProjectFilesFolder";

  // Results beside the file system's and the registry's own.
  static HRESULT NoActiveProject() { return HRESULT_FROM_WIN32(ERROR_NOT_READY); }
  static HRESULT Damaged() { return HRESULT_FROM_WIN32(ERROR_FILE_CORRUPT); }

  static std::string Format(const UTxProjectData& data);
  // Damaged() for text that breaks the format; data is left as it was then.
  static HRESULT Parse(std::string_view text, UTxProjectData& data);

  // A missing file is HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND).
  static HRESULT Load(const std::wstring& file, UTxProjectData& data);
  // Written to "<file>.tmp" and renamed over the file, so a reader sees the old or the new file
  // whole. Fault point "UTxProject.Save" (its code is the result); logged to "UTxProject".
  static HRESULT Save(const std::wstring& file, const UTxProjectData& data);

  // "" when none is set.
  static HRESULT GetActiveFile(std::wstring& file);
  static HRESULT SetActiveFile(const std::wstring& file);  // "" clears
  static HRESULT GetProjectDir(std::wstring& folder);
  static HRESULT SetProjectDir(const std::wstring& folder);  // "" clears

  // The active project read afresh; NoActiveProject() when none is set.
  static HRESULT LoadActive(UTxProjectData& data, std::wstring* file = nullptr);
  // Reads the active project, applies change (an HRESULT (UTxProjectData&) callable) and writes
  // the project back when change succeeds. A failure anywhere leaves the file as it was.
  template <class F>
  static HRESULT ChangeActive(F&& change) {
    UTxProjectData data;
    std::wstring file;
    HRESULT hr = LoadActive(data, &file);
    if (FAILED(hr)) return hr;
    hr = change(data);
    if (FAILED(hr)) return hr;
    return Save(file, data);
  }

  // Case-insensitive name comparison, as names in a project are compared.
  static bool SameName(const std::wstring& a, const std::wstring& b);
  // base joined with name by one separator ("\" unless base is written with "/" only).
  static std::wstring JoinPath(const std::wstring& base, const std::wstring& name);
  // The folder of a file path ("" when it has none).
  static std::wstring FolderOf(const std::wstring& file);
};

// Project services over the active project. Result codes are UTxResult statuses: 0 success, else
// the HRESULT of the failure.
namespace UTx {

inline constexpr ULONG kMultiUserCapability = 16;
// The scope argument of the folder services: getters read the active project (1), setters write
// the active project's file (8); any other scope is refused.
inline constexpr int kActiveProjectScope = 1;
inline constexpr int kProjectFileScope = 8;

// The project's data-management settings.
struct DovrinData {
  bool loaded = false;
  std::wstring server;
  std::wstring vault;
  std::wstring folder;
  std::wstring user;
};

struct ProjectFilePath {
  std::wstring path;  // the project file
  std::wstring name;  // its file name without the extension
};

// The mode the database was set to (RSe::SetMultiUserMode) for the rest of the process; until one
// is set, 16 when the active project is a multi-user project, else 0 (also with no or a damaged
// project).
ULONG GetMultiUserCapability();
// What RSe::SetMultiUserMode records (a mode of 1, 2, 4, 8 or 16).
void SetMultiUserCapability(ULONG mode);
// Whether the data-management system controls multi-user work (off at start; RSe::DisableRSeMultiUser
// sets it).
bool GetPDMControlledMultiUser();
void SetPDMControlledMultiUser(bool on);
// The content-center library's name: "Content Center Files" (true) or "ContentCenterFiles" (false).
std::wstring GetContentCenterName(bool withBlanks);

// The data-management value of one library of the active project (ERROR_NOT_FOUND for none).
UTxResult GetLibraryDovrin(const std::wstring& library, std::wstring& value);
UTxResult SetLibraryDovrin(const std::wstring& library, const std::wstring& value);
UTxResult GetDovrinData(DovrinData& data);
UTxResult PutDovrinData(const DovrinData& data);

// The active project changed: what the application caches of it is read again at its next use.
// Logged to "UTxProject" as "RefreshCurrentProjectInfo".
void RefreshCurrentProjectInfo();

// The project files (extension .zjf, any case) of the folder of project files, sorted by path
// without regard to case. False when no folder is set or it cannot be read.
bool GetProjectFileList(std::vector<ProjectFilePath>& list);

// The standard folders of the active project. A setter refuses a relative or empty folder with
// HRESULT_FROM_WIN32(ERROR_BAD_PATHNAME).
UTxResult GetContentCenterFolder(std::wstring& path, int scope);
UTxResult PutContentCenterFolder(const std::wstring& path, int scope);
UTxResult GetTemplatesFolder(std::wstring& path, int scope);
UTxResult PutTemplatesFolder(const std::wstring& path, int scope);
UTxResult GetDesignDataFolder(std::wstring& path, int scope);
UTxResult PutDesignDataFolder(const std::wstring& path, int scope);
UTxResult GetPresetsFolder(std::wstring& path, int scope);
UTxResult PutPresetsFolder(const std::wstring& path, int scope);

// Splits a path into its folder (possibly "") and file name; false when there is no file name
// (empty, ending in a separator, or ending in "." or "..").
bool SplitPath(const std::wstring& path, std::wstring& folder, std::wstring& file);

// The lower-case form of a text, whatever the process locale: "\u00C4" gives "\u00E4" (the one
// case table of platform/text, not the C runtime's ASCII folding).
std::wstring MakeLowerString(const std::wstring& text);

}  // namespace UTx

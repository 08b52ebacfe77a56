// The active project's file locations (workspace, workgroups, libraries, the project file and the
// folder of project files) and the search over them.
//
// Every call reads the active project afresh and every change writes its file at once (see
// utxproject.h for the format and where the active project is kept), so there is no unsaved state.
// A change without an active project fails with UTxProject::NoActiveProject(); a repeated name
// (compared without regard to case) with HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS); an unknown name
// with HRESULT_FROM_WIN32(ERROR_NOT_FOUND).
//
// Location paths may be relative: they are taken relative to the folder of the project file.
#pragma once

#include <windows.h>

#include <string>
#include <utility>
#include <vector>

#include "utxpath.h"

// One workgroup or library: (name, path).
using mapele = std::pair<std::wstring, std::wstring>;

class CLocationMgr {
 public:
  CLocationMgr() = default;
  CLocationMgr(const CLocationMgr&) = delete;
  CLocationMgr& operator=(const CLocationMgr&) = delete;

  HRESULT GetWorkspace(std::wstring& path);
  // Any path, "" included, is stored as given.
  HRESULT SetWorkspace(const std::wstring& path);

  HRESULT GetWorkgroups(std::vector<mapele>& list);
  HRESULT AddToWorkgroups(const std::wstring& name, const std::wstring& path, ULONG value);
  HRESULT RemoveWorkgroup(const std::wstring& name);

  HRESULT GetLibraries(std::vector<mapele>& list);
  HRESULT AddToLibraries(const std::wstring& name, const std::wstring& path, ULONG value);
  HRESULT RemoveLibrary(const std::wstring& name);

  // The folder of project files: "" clears it; otherwise an existing absolute folder.
  HRESULT GetProjectDir(std::wstring& folder);
  HRESULT SetProjectDir(const std::wstring& folder);

  // The active project file ("" when none).
  HRESULT GetLocationPathFile(std::wstring& file);
  // Makes an absolute project file the active one. A missing file is refused when mustExist is set
  // and otherwise started as an empty project. A damaged file is refused and left as it is, and the
  // project active before stays active.
  HRESULT SetLocationPathFile(const std::wstring& file, bool mustExist);
  // Reads the active project's file again: its failure when it is missing or damaged.
  HRESULT ApplyCurrentSettings();

  // The first location (workspace, workgroups, libraries, in order) containing the absolute path
  // of location gives the path relative to it and its UTxProject::ELocationType.
  // HRESULT_FROM_WIN32(ERROR_NOT_FOUND) when none does; a relative path is refused with
  // HRESULT_FROM_WIN32(ERROR_BAD_PATHNAME) (base is not used).
  HRESULT BackResolve(const UTxPathLocation& location, const UTxPathLocation& base, std::wstring& name, int& type);
  // The first existing file for the relative name of location (UTxPath::ResolverRelativeName):
  // under the workspace, the workgroups in order, then the registered external resolver. With a
  // section, that section only (or first, with fall-back). A name leading outside its location
  // ("..") or an absolute one is not found: HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND).
  HRESULT Resolve(const UTxPathLocation& location, const UTxPathLocation& base, std::wstring& name, int& type);
};

// An external resolver over the active project's libraries, in order. With existingOnly a name is
// found only where the file exists; without, the first library gives its path for the name.
// Unregisters itself when destroyed.
class CLibrariesResolver : public UTxExternalFileResolver {
 public:
  explicit CLibrariesResolver(bool existingOnly) : m_existingOnly(existingOnly) {}
  ~CLibrariesResolver() override;

  bool ResolveFile(const std::wstring& relativeName, std::wstring& fullPath, int& locationType) override;

 private:
  bool m_existingOnly;
};

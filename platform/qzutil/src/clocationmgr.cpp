/*
 * Keeps the location lists of the active project (workspace, workgroups, libraries) and translates
 * between relative names and full paths through them. Lookups load the project data anew through
 * UTxProject on each call, and edits of the lists run as callbacks inside
 * UTxProject::ChangeActive. Resolve turns a relative name into an existing file and BackResolve
 * goes the other way; both walk the list that Roots builds, so its order decides which location
 * wins. Libraries take part in Resolve only for a library section or through the registered
 * external resolver, a role CLibrariesResolver can fill.
 */
#include "clocationmgr.h"

#include <shlwapi.h>

#include "qzcontrol.h"
#include "qztext.h"
#include "utxproject.h"

namespace {

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// A forward slash only when the path has one and no backslash; a mixed path, or one without
// separators, gets a backslash.
wchar_t SeparatorOf(const std::wstring& path) {
  return path.find(L'/') != std::wstring::npos && path.find(L'\\') == std::wstring::npos ? L'/' : L'\\';
}

// An absolute path as root ("C:", "" for a leading separator) and its components, "." and ".."
// resolved (".." stops at the root).
struct AbsolutePath {
  std::wstring root;
  std::vector<std::wstring> parts;
};

AbsolutePath Split(const std::wstring& path) {
  AbsolutePath out;
  size_t pos = 0;
  if (path.size() >= 2 && path[1] == L':') {
    out.root = path.substr(0, 2);
    pos = 2;
  }
  while (pos < path.size()) {
    size_t end = pos;
    while (end < path.size() && !IsSeparator(path[end])) ++end;
    std::wstring part = path.substr(pos, end - pos);
    if (part == L"..") {
      if (!out.parts.empty()) out.parts.pop_back();
    } else if (!part.empty() && part != L".") {
      out.parts.push_back(part);
    }
    pos = end + 1;
  }
  return out;
}

// The components of a relative name; false when ".." leaves the name's own location.
bool SplitRelative(const std::wstring& name, std::vector<std::wstring>& parts) {
  parts.clear();
  size_t pos = 0;
  // The bound includes name.size(), so an empty name or a trailing separator yields one more empty
  // part, which is skipped. "a\..\b" gives b; "..\a" fails at once, and "a\.." fails at the end
  // because no part remains.
  while (pos <= name.size()) {
    size_t end = pos;
    while (end < name.size() && !IsSeparator(name[end])) ++end;
    std::wstring part = name.substr(pos, end - pos);
    if (part == L"..") {
      if (parts.empty()) return false;
      parts.pop_back();
    } else if (!part.empty() && part != L".") {
      parts.push_back(part);
    }
    pos = end + 1;
  }
  return !parts.empty();
}

// Joins the parts from index from onwards; the result is empty when from is at or past the end.
std::wstring Joined(const std::vector<std::wstring>& parts, size_t from, wchar_t separator) {
  std::wstring out;
  for (size_t i = from; i < parts.size(); ++i) {
    if (i > from) out += separator;
    out += parts[i];
  }
  return out;
}

// A location's path made absolute against the project file's folder.
std::wstring LocationRoot(const std::wstring& location, const std::wstring& projectFile) {
  // An empty location stays empty instead of becoming the project folder, which lets Candidate and
  // BackResolve skip it.
  if (location.empty() || !PathIsRelativeW(location.c_str())) return location;
  return UTxProject::JoinPath(UTxProject::FolderOf(projectFile), location);
}

bool IsFile(const std::wstring& path) {
  DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The file for a relative name under one location, when it exists (or, without mustExist, always).
bool Candidate(const std::wstring& root, const std::vector<std::wstring>& parts, bool mustExist, std::wstring& found) {
  // found is written only on success, so callers can try one root after another with the same
  // output.
  if (root.empty()) return false;
  std::wstring path = UTxProject::JoinPath(root, Joined(parts, 0, SeparatorOf(root)));
  if (mustExist && !IsFile(path)) return false;
  found = path;
  return true;
}

// A searchable location; type is one of UTxProject's location kinds, and name is empty for the
// workspace.
struct Root {
  std::wstring name;
  std::wstring path;
  int type;
};

// Workspace, workgroups, libraries, in order, made absolute.
std::vector<Root> Roots(const UTxProjectData& data, const std::wstring& file, bool libraries) {
  // Callers take the first match, so this order is the precedence: workspace, then workgroups and
  // libraries as the project lists them.
  std::vector<Root> roots;
  if (!data.workspace.empty())
    roots.push_back({L"", LocationRoot(data.workspace, file), UTxProject::kWorkspaceLocation});
  for (const UTxProjectWorkgroup& w : data.workgroups)
    roots.push_back({w.name, LocationRoot(w.path, file), UTxProject::kWorkgroupLocation});
  if (libraries)
    for (const UTxProjectLibrary& l : data.libraries)
      roots.push_back({l.name, LocationRoot(l.path, file), UTxProject::kLibraryLocation});
  return roots;
}

HRESULT NotFound() { return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND); }

template <class List>
HRESULT AddEntry(List& list, const std::wstring& name, const std::wstring& path, ULONG value) {
  // All checks come before the list is touched, so a refused entry leaves it as it was. Names must
  // be unique under UTxProject::SameName, because sections and removals find entries by name.
  if (name.empty()) return HRESULT_FROM_WIN32(ERROR_INVALID_NAME);
  if (path.empty()) return HRESULT_FROM_WIN32(ERROR_BAD_PATHNAME);
  for (const auto& entry : list)
    if (UTxProject::SameName(entry.name, name)) return HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS);
  typename List::value_type entry;
  entry.name = name;
  entry.path = path;
  entry.value = value;
  list.push_back(std::move(entry));
  return S_OK;
}

template <class List>
HRESULT RemoveEntry(List& list, const std::wstring& name) {
  for (auto it = list.begin(); it != list.end(); ++it) {
    if (UTxProject::SameName(it->name, name)) {
      // Erasing invalidates the iterator, so the loop must end here; only the first match goes.
      list.erase(it);
      return S_OK;
    }
  }
  return HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
}

template <class List>
void ListOf(const List& list, std::vector<mapele>& out) {
  out.clear();
  // Only name and path are handed out, the path as stored rather than made absolute; the entry's
  // value is left out.
  for (const auto& entry : list) out.emplace_back(entry.name, entry.path);
}

}  // namespace

HRESULT CLocationMgr::GetWorkspace(std::wstring& path) {
  path.clear();
  UTxProjectData data;
  HRESULT hr = UTxProject::LoadActive(data);
  if (SUCCEEDED(hr)) path = data.workspace;
  return hr;
}

HRESULT CLocationMgr::SetWorkspace(const std::wstring& path) {
  return UTxProject::ChangeActive([&](UTxProjectData& data) {
    // The path is stored unchecked. An empty one removes the workspace from the search, since
    // Roots then leaves it out.
    data.workspace = path;
    return S_OK;
  });
}

HRESULT CLocationMgr::GetWorkgroups(std::vector<mapele>& list) {
  list.clear();
  UTxProjectData data;
  HRESULT hr = UTxProject::LoadActive(data);
  if (SUCCEEDED(hr)) ListOf(data.workgroups, list);
  return hr;
}

HRESULT CLocationMgr::AddToWorkgroups(const std::wstring& name, const std::wstring& path, ULONG value) {
  return UTxProject::ChangeActive([&](UTxProjectData& data) { return AddEntry(data.workgroups, name, path, value); });
}

HRESULT CLocationMgr::RemoveWorkgroup(const std::wstring& name) {
  return UTxProject::ChangeActive([&](UTxProjectData& data) { return RemoveEntry(data.workgroups, name); });
}

HRESULT CLocationMgr::GetLibraries(std::vector<mapele>& list) {
  list.clear();
  UTxProjectData data;
  HRESULT hr = UTxProject::LoadActive(data);
  if (SUCCEEDED(hr)) ListOf(data.libraries, list);
  return hr;
}

HRESULT CLocationMgr::AddToLibraries(const std::wstring& name, const std::wstring& path, ULONG value) {
  return UTxProject::ChangeActive([&](UTxProjectData& data) { return AddEntry(data.libraries, name, path, value); });
}

HRESULT CLocationMgr::RemoveLibrary(const std::wstring& name) {
  return UTxProject::ChangeActive([&](UTxProjectData& data) { return RemoveEntry(data.libraries, name); });
}

HRESULT CLocationMgr::GetProjectDir(std::wstring& folder) { return UTxProject::GetProjectDir(folder); }

HRESULT CLocationMgr::SetProjectDir(const std::wstring& folder) {
  // An empty folder skips both checks and is passed on; any other must be absolute and exist as a
  // directory.
  if (!folder.empty()) {
    if (PathIsRelativeW(folder.c_str())) return HRESULT_FROM_WIN32(ERROR_BAD_PATHNAME);
    if (!PathIsDirectoryW(folder.c_str())) return HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
  }
  return UTxProject::SetProjectDir(folder);
}

HRESULT CLocationMgr::GetLocationPathFile(std::wstring& file) { return UTxProject::GetActiveFile(file); }

HRESULT CLocationMgr::SetLocationPathFile(const std::wstring& file, bool mustExist) {
  if (file.empty()) return E_INVALIDARG;
  if (PathIsRelativeW(file.c_str())) return HRESULT_FROM_WIN32(ERROR_BAD_PATHNAME);
  UTxProjectData data;
  HRESULT hr = UTxProject::Load(file, data);
  // Only a missing file is replaced by a new empty project, and only when mustExist is false.
  // Other load failures are returned, so a file that exists but cannot be read is not overwritten
  // and the active file stays the same.
  if (hr == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) && !mustExist) hr = UTxProject::Save(file, UTxProjectData());
  if (FAILED(hr)) return hr;
  hr = UTxProject::SetActiveFile(file);
  if (SUCCEEDED(hr)) QzControl::Log("CLocationMgr", "activate " + QzText::ToUtf8(file));
  return hr;
}

HRESULT CLocationMgr::ApplyCurrentSettings() {
  UTxProjectData data;
  // The loaded data is dropped; the caller learns only whether the active project can be loaded.
  return UTxProject::LoadActive(data);
}

// The first root in Roots order that contains the path wins, even if a later one lies deeper. With
// a root C:\Work, C:\Work\Sub\a.txt gives the name Sub\a.txt. On failure name is empty and type is
// unchanged.
HRESULT CLocationMgr::BackResolve(const UTxPathLocation& location, const UTxPathLocation&, std::wstring& name,
                                  int& type) {
  name.clear();
  const std::wstring& path = location.Path().Path();
  if (path.empty() || PathIsRelativeW(path.c_str())) return HRESULT_FROM_WIN32(ERROR_BAD_PATHNAME);
  UTxProjectData data;
  std::wstring file;
  HRESULT hr = UTxProject::LoadActive(data, &file);
  if (FAILED(hr)) return hr;
  AbsolutePath target = Split(path);
  for (const Root& root : Roots(data, file, true)) {
    if (root.path.empty() || PathIsRelativeW(root.path.c_str())) continue;
    AbsolutePath base = Split(root.path);
    // The target needs at least one part more than the root, or no name would remain; this also
    // keeps the index into target.parts below in range.
    if (!UTxProject::SameName(base.root, target.root) || target.parts.size() <= base.parts.size()) continue;
    bool inside = true;
    // Comparing whole components keeps a root C:\Work from claiming C:\Workshop\a.txt, as a plain
    // prefix test would.
    for (size_t i = 0; inside && i < base.parts.size(); ++i) inside = UTxProject::SameName(base.parts[i], target.parts[i]);
    if (!inside) continue;
    name = Joined(target.parts, base.parts.size(), SeparatorOf(path));
    type = root.type;
    return S_OK;
  }
  return HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
}

HRESULT CLocationMgr::Resolve(const UTxPathLocation& location, const UTxPathLocation&, std::wstring& name, int& type) {
  name.clear();
  std::wstring relative = location.Path().ResolverRelativeName();
  std::vector<std::wstring> parts;
  // Absolute names, and names whose ".." climbs above their start, count as not found before the
  // project is loaded.
  if (relative.empty() || !PathIsRelativeW(relative.c_str()) || !SplitRelative(relative, parts)) return NotFound();
  UTxProjectData data;
  std::wstring file;
  HRESULT hr = UTxProject::LoadActive(data, &file);
  if (FAILED(hr)) return hr;
  std::vector<Root> roots = Roots(data, file, true);

  if (location.HasSection()) {
    // Any section type other than library or workgroup searches the workspace.
    const int wanted = location.SectionType() == UTxProject::kLibrarySection     ? UTxProject::kLibraryLocation
                       : location.SectionType() == UTxProject::kWorkgroupSection ? UTxProject::kWorkgroupLocation
                                                                                 : UTxProject::kWorkspaceLocation;
    for (const Root& root : roots) {
      if (root.type != wanted) continue;
      // The workspace entry has no name, so a section name is compared only for workgroups and
      // libraries.
      if (wanted != UTxProject::kWorkspaceLocation && !UTxProject::SameName(root.name, location.SectionName())) continue;
      if (Candidate(root.path, parts, true, name)) {
        type = root.type;
        return S_OK;
      }
    }
    // Without fallback a section is binding; with it, the general search below starts over from
    // the workspace.
    if (!location.SectionFallBack()) return NotFound();
  }
  for (const Root& root : roots) {
    if (root.type == UTxProject::kLibraryLocation) continue;  // libraries only through a resolver or a section
    if (Candidate(root.path, parts, true, name)) {
      type = root.type;
      return S_OK;
    }
  }
  if (UTxExternalFileResolver* resolver = UTxExternalFileResolver::Registered()) {
    // The resolver writes to locals, so a failed attempt cannot leave a partial answer in name or
    // type.
    std::wstring found;
    int foundType = UTxProject::kUnknownLocation;
    // The resolver gets the cleaned name, so ".\a\b" arrives as "a\b". Its answer is taken without
    // a check here that the file exists.
    if (resolver->ResolveFile(Joined(parts, 0, SeparatorOf(relative)), found, foundType)) {
      name = found;
      type = foundType;
      return S_OK;
    }
  }
  return NotFound();
}

// Unregisters itself so that Resolve is not handed a destroyed object by Registered().
CLibrariesResolver::~CLibrariesResolver() { UTxExternalFileResolver::Unregister(this); }

bool CLibrariesResolver::ResolveFile(const std::wstring& relativeName, std::wstring& fullPath, int& locationType) {
  std::vector<std::wstring> parts;
  if (relativeName.empty() || !PathIsRelativeW(relativeName.c_str()) || !SplitRelative(relativeName, parts)) return false;
  UTxProjectData data;
  std::wstring file;
  if (FAILED(UTxProject::LoadActive(data, &file))) return false;
  for (const UTxProjectLibrary& library : data.libraries) {
    // With m_existingOnly false, the first library with a non-empty path answers, whether or not
    // the file is there, and later libraries are not tried.
    if (Candidate(LocationRoot(library.path, file), parts, m_existingOnly, fullPath)) {
      locationType = UTxProject::kLibraryLocation;
      return true;
    }
  }
  return false;
}

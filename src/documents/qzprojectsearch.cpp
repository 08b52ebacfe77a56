// CQzFileLocations: the search in the project's locations, the standard folders, the
// data-management settings and the project file list.
#include <windows.h>
#include <oleauto.h>

#include "apiresult.h"
#include "bstrsafearray.h"
#include "clocationmgr.h"
#include "qzfilelocations.h"
#include "utxpath.h"
#include "utxproject.h"

namespace {

// The document type of the paths the logical search resolves.
constexpr int kSearchDocumentType = 64;

// A null BSTR becomes empty text. The length comes from SysStringLen, so a null character inside
// the string does not cut it short.
std::wstring Text(BSTR text) { return text ? std::wstring(text, SysStringLen(text)) : std::wstring(); }

// The four Dovrin methods below return E_FAIL unless this holds, before they call the Dovrin
// functions of UTx.
bool MultiUser() { return UTx::GetMultiUserCapability() == UTx::kMultiUserCapability; }

// The content-center library is asked for by its display name; the project knows it by the other
// form. Only an exact match is replaced.
std::wstring LibraryName(BSTR name) {
  std::wstring library = Text(name);
  if (library == UTx::GetContentCenterName(true)) library = UTx::GetContentCenterName(false);
  return library;
}

// Pairs the getter and setter of one standard folder, so that GetFolder and PutFolder share a
// single switch. The int argument is the scope to read from or write to.
struct FolderServices {
  UTxResult (*get)(std::wstring&, int);
  UTxResult (*put)(const std::wstring&, int);
};

FolderServices ServicesOf(CQzFileLocations::Folder folder) {
  switch (folder) {
    case CQzFileLocations::Folder::ContentCenter:
      return {&UTx::GetContentCenterFolder, &UTx::PutContentCenterFolder};
    case CQzFileLocations::Folder::Templates:
      return {&UTx::GetTemplatesFolder, &UTx::PutTemplatesFolder};
    case CQzFileLocations::Folder::DesignData:
      return {&UTx::GetDesignDataFolder, &UTx::PutDesignDataFolder};
    // Presets leaves the switch on purpose: the return after it also serves a value outside the
    // enumeration, so every path gives a usable pair of functions.
    case CQzFileLocations::Folder::Presets:
      break;
  }
  return {&UTx::GetPresetsFolder, &UTx::PutPresetsFolder};
}

}  // namespace

// The search runs on a local string and int, and the BSTR is made only after it succeeds. A failed
// search therefore leaves a null name, while locationType still takes whatever type BackResolve
// left.
HRESULT CQzFileLocations::FindInLocationsImpl(BSTR fullFileName, BSTR* backResolvedName,
                                              LocationTypeEnum* locationType) {
  if (!fullFileName || !backResolvedName || !locationType) return E_INVALIDARG;
  *backResolvedName = nullptr;
  *locationType = kUnknownLocation;
  UTxPathLocation location(Text(fullFileName));
  std::wstring name;
  int type = *locationType;
  HRESULT hr = m_locations->BackResolve(location, UTxPathLocation::EmptyPathLoc(), name, type);
  *locationType = static_cast<LocationTypeEnum>(type);
  if (FAILED(hr)) return hr;
  return CopyOut(name, backResolvedName);
}

// Searches one library when libraryName has text, and every location when it is null or empty. The
// outputs are reset before the name is examined, so an early failure gives a null name and
// kUnknownLocation.
HRESULT CQzFileLocations::FindLogicalInLocationsImpl(BSTR relativeFileName, BSTR libraryName, BSTR* resolvedFileName,
                                                     LocationTypeEnum* locationType) {
  if (!relativeFileName || !resolvedFileName || !locationType) return E_INVALIDARG;
  *resolvedFileName = nullptr;
  *locationType = kUnknownLocation;
  const std::wstring relative = Text(relativeFileName);
  std::wstring folder;
  std::wstring file;
  // The split serves as a test of the name: its two parts are not used further, and a name that
  // cannot be split fails before any location is searched.
  if (!UTx::SplitPath(relative, folder, file)) return E_FAIL;

  UTxPath path(relative, kSearchDocumentType);
  path.SetResolverRelativeStart(0);
  UTxPathLocation location(path);
  // Registered only for a search over every location; it unregisters itself at the end of the call.
  CLibrariesResolver libraries(true);
  // The resolver object is declared outside this branch because its registered pointer has to stay
  // good until Resolve has returned.
  if (libraryName && SysStringLen(libraryName) > 0)
    location.SetSection(Text(libraryName), UTxProject::kLibrarySection, false);
  else
    UTxExternalFileResolver::Register(&libraries);

  std::wstring name;
  int type = *locationType;
  HRESULT hr = m_locations->Resolve(location, UTxPathLocation::EmptyPathLoc(), name, type);
  *locationType = static_cast<LocationTypeEnum>(type);
  if (FAILED(hr)) return hr;
  return CopyOut(name, resolvedFileName);
}

HRESULT CQzFileLocations::GetLibraryDovrin(BSTR libraryName, BSTR* value) {
  if (!libraryName || !value) return E_INVALIDARG;
  *value = nullptr;
  // The output is already null here, so each failure from this point on hands back no string.
  if (!MultiUser()) return E_FAIL;
  std::wstring text;
  if (!UTx::GetLibraryDovrin(LibraryName(libraryName), text).IsSuccess()) return E_FAIL;
  return CopyOut(text, value);
}

// A null value is refused, but an empty one is passed on as empty text.
HRESULT CQzFileLocations::PutLibraryDovrin(BSTR libraryName, BSTR value) {
  if (!libraryName || !value) return E_INVALIDARG;
  if (!MultiUser()) return E_FAIL;
  return UTx::SetLibraryDovrin(LibraryName(libraryName), Text(value)).IsSuccess() ? S_OK : E_FAIL;
}

HRESULT CQzFileLocations::GetDovrinDataBody(BSTR* server, BSTR* vault, BSTR* folder, BSTR* user) {
  if (!server || !vault || !folder || !user) return E_INVALIDARG;
  // All four pointers are checked before the first is written, then all are set to null, so that
  // the clean-up below can rely on the entries not yet reached being null.
  BSTR* outs[] = {server, vault, folder, user};
  for (BSTR* out : outs) *out = nullptr;
  if (!MultiUser()) return E_FAIL;
  UTx::DovrinData data;
  data.loaded = false;
  UTx::GetDovrinData(data);
  const std::wstring* texts[] = {&data.server, &data.vault, &data.folder, &data.user};
  for (size_t i = 0; i < 4; ++i) {
    *outs[i] = SysAllocString(texts[i]->c_str());
    // If the third copy fails (i = 2), server and vault are freed and set to null again, while
    // folder and user are null already.
    if (!*outs[i]) {
      // All four or none: the copies made so far go.
      for (size_t k = 0; k < i; ++k) {
        SysFreeString(*outs[k]);
        *outs[k] = nullptr;
      }
      return E_FAIL;
    }
  }
  return S_OK;
}

// Null arguments are not refused: Text turns them into empty text, so null and an empty string
// store the same. The capability is checked before Announced is entered.
HRESULT CQzFileLocations::PutDovrinDataBody(BSTR server, BSTR vault, BSTR folder, BSTR user) {
  if (!MultiUser()) return E_FAIL;
  UTx::DovrinData data;
  data.loaded = false;
  data.server = Text(server);
  data.vault = Text(vault);
  data.folder = Text(folder);
  data.user = Text(user);
  return Announced([&] { return UTx::PutDovrinData(data).IsSuccess() ? S_OK : E_FAIL; });
}

HRESULT CQzFileLocations::GetProjectFileList(LONG* count, SAFEARRAY** projectFiles) {
  if (!count || !projectFiles) return E_INVALIDARG;
  std::vector<UTx::ProjectFilePath> list;
  if (!UTx::GetProjectFileList(list)) return E_FAIL;
  *count = static_cast<LONG>(list.size());
  // An empty project is not an error: the caller gets S_FALSE and a count of 0, and no array is
  // made.
  if (list.empty()) return S_FALSE;
  std::vector<std::wstring> paths;
  paths.reserve(list.size());
  for (const UTx::ProjectFilePath& entry : list) paths.push_back(entry.path);
  return BstrSafeArray::HandOut(paths, projectFiles);
}

// The getter's own result is not looked at: it leaves the path empty when it read nothing.
HRESULT CQzFileLocations::GetFolder(Folder folder, BSTR* path) {
  QZ_CHECK_OUT(path);
  std::wstring text;
  // Reads use the active project's scope, whereas PutFolder writes with the project file's scope.
  ServicesOf(folder).get(text, UTx::kActiveProjectScope);
  return CopyOut(text, path);
}

HRESULT CQzFileLocations::PutFolder(Folder folder, BSTR path) {
  // Null and empty paths are both refused, so a folder setting cannot be blanked through this
  // method.
  if (!path || SysStringLen(path) == 0) return E_INVALIDARG;
  const std::wstring text = Text(path);
  return Announced([&] { return ServicesOf(folder).put(text, UTx::kProjectFileScope).IsSuccess() ? S_OK : E_FAIL; });
}

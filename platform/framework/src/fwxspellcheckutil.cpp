// The spell-check service's dictionary records and the active dictionary's full path.
#include "fwxspellcheckutil.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "fwxpreferences.h"
#include "qzcontrol.h"
#include "svxutil.h"
#include "utxfile.h"
#include "utxproject.h"
#include "utxutil.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kChannel = "framework.spellcheck";

// Tells a path from a bare dictionary name: a separator, a colon or the ending ".cus" in any
// letter case makes it a path. So "medical" is a name and "Medical.CUS" a path. The length test
// keeps the subtraction from wrapping on shorter text.
bool IsPathText(const std::wstring& text) {
  if (text.find_first_of(L"\\/:") != std::wstring::npos) return true;
  return text.size() >= 4 && UTx::MakeLowerString(text.substr(text.size() - 4)) == L".cus";
}

// A full path: absolute and without "." or ".." parts; links stay as they are.
std::wstring FullPath(const std::wstring& text) {
  std::error_code ec;
  fs::path full = fs::absolute(UTxFile::NativePath(text), ec);
  // If no absolute form can be made, the text is normalised as it was given.
  if (ec) full = UTxFile::NativePath(text);
  return UTxFile::WideName(full.lexically_normal());
}

// The place a path stands for once links are followed (what exists of it).
fs::path Resolved(const fs::path& path) {
  std::error_code ec;
  fs::path resolved = fs::weakly_canonical(path, ec);
  // On an error the comparison falls back to the path's text, with links not followed.
  return ec ? path.lexically_normal() : resolved;
}

// The name is the file name without its extension, so "/w/medical.cus" gives "medical". A file
// outside the dictionary folder counts as added.
FWxSpellCheckUtil::CustomDictionaryStruct RecordOfPath(const std::wstring& text) {
  FWxSpellCheckUtil::CustomDictionaryStruct record;
  record.path = FullPath(text);
  record.name = UTxFile::WideName(UTxFile::NativePath(record.path).stem());
  record.added = !FWxSpellCheckUtil::IsInDictionaryFolder(record.path);
  return record;
}

// The folder set in the preferences wins; otherwise it is "Dictionaries" in the roaming data
// folder. An empty result means there is no folder, and callers have to test for it.
std::wstring FolderOf(const FWxSpellCheckPreferences& preferences) {
  if (!preferences.dictionaryFolder.empty()) return FullPath(preferences.dictionaryFolder);
  const std::wstring roaming = UTxUtil::GetAppDataPathRoaming(false);
  if (roaming.empty()) return L"";
  return UTxFile::WideName(UTxFile::NativePath(roaming) / "Dictionaries");
}

}  // namespace

std::wstring FWxSpellCheckUtil::GetDictionaryFolder() {
  FWxPreferences* preferences = SVxUtil::GetPreferences();
  return preferences ? FolderOf(preferences->GetSpellCheckPreferences()) : L"";
}

// Both sides are resolved, so a folder reached through a link still matches. Only files directly
// in the folder count, not those in subfolders.
bool FWxSpellCheckUtil::IsInDictionaryFolder(const std::wstring& path) {
  const std::wstring folder = GetDictionaryFolder();
  if (folder.empty() || path.empty()) return false;
  const fs::path file = Resolved(UTxFile::NativePath(FullPath(path)));
  return file.has_filename() && file.parent_path() == Resolved(UTxFile::NativePath(folder));
}

// A bare name is placed in the dictionary folder with ".cus" added, without checking that the file
// exists. With no folder the path stays empty.
FWxSpellCheckUtil::CustomDictionaryStruct FWxSpellCheckUtil::GetCustomDictionary(const std::wstring& nameOrPath) {
  if (IsPathText(nameOrPath)) return RecordOfPath(nameOrPath);
  CustomDictionaryStruct record;
  const std::wstring folder = GetDictionaryFolder();
  record.name = nameOrPath;
  record.path = folder.empty() ? std::wstring() : UTxFile::WideName(UTxFile::NativePath(folder) / UTxFile::NativePath(nameOrPath + L".cus"));
  record.added = false;
  return record;
}

std::vector<FWxSpellCheckUtil::CustomDictionaryStruct> FWxSpellCheckUtil::GetCustomDictionaries() {
  std::vector<CustomDictionaryStruct> list;
  if (QzControl::ShouldFail("FWxSpellCheckUtil::GetCustomDictionaries")) return list;
  const std::wstring folder = GetDictionaryFolder();
  if (!folder.empty()) {
    std::vector<fs::path> files;
    std::error_code ec;
    // The error code versions do not throw: a missing folder sets ec and the loop does not start.
    for (fs::directory_iterator it(UTxFile::NativePath(folder), ec), end; !ec && it != end; it.increment(ec)) {
      // Kept apart from ec, so an entry whose type cannot be read is skipped without ending the
      // listing.
      std::error_code typeError;
      if (!it->is_regular_file(typeError)) continue;
      const std::wstring extension = UTxFile::WideName(it->path().extension());
      if (UTx::MakeLowerString(extension) == L".cus") files.push_back(it->path());
    }
    // Directory order is unspecified; sorting gives the same list each time. The added
    // dictionaries follow in the order the preferences give them.
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files) list.push_back(RecordOfPath(UTxFile::WideName(file)));
  }
  if (FWxPreferences* preferences = SVxUtil::GetPreferences())
    for (const std::wstring& added : preferences->GetSpellCheckPreferences().GetAddedCustomDictionaries())
      list.push_back(RecordOfPath(added));
  if (QzControl::Logging()) QzControl::Log(kChannel, "GetCustomDictionaries " + std::to_string(list.size()));
  return list;
}

// A bare name is joined to the folder as it stands, without adding an extension, unlike in
// GetCustomDictionary. The folder comes from this preferences object, not from the application's
// current one.
std::wstring FWxSpellCheckPreferences::GetSpellCheckCustomDictionaryPath() const {
  if (customDictionary.empty()) return L"";
  if (customDictionary.find_first_of(L"\\/:") != std::wstring::npos) return FullPath(customDictionary);
  const std::wstring folder = FolderOf(*this);
  if (folder.empty()) return L"";
  return UTxFile::WideName(UTxFile::NativePath(folder) / UTxFile::NativePath(customDictionary));
}

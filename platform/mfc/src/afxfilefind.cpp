/*
 * Searches one folder for names that match a wildcard pattern. FindFile reads the matches into
 * m_entries in one go and sorts them, so later changes in the folder do not show. FindNextFile
 * then only moves m_index through that list; it has to run once before the first entry, since the
 * index starts out in front of it.
 */
#include "afxfilefind.h"

#include <algorithm>
#include <cwctype>
#include <filesystem>
#include <system_error>

#include "qztext.h"

namespace {

// UTF-8 on Linux, as the file system names are; wide on Windows.
std::filesystem::path Native(const std::wstring& path) {
#ifdef _WIN32
  return std::filesystem::path(path);
#else
  std::wstring copy = path;
  for (wchar_t& c : copy)
    if (c == L'\\') c = L'/';
  return std::filesystem::path(QzText::ToUtf8(copy));
#endif
}

std::wstring NameOf(const std::filesystem::path& path) {
#ifdef _WIN32
  return path.filename().wstring();
#else
  return QzText::FromUtf8(path.filename().string());
#endif
}

wchar_t Fold(wchar_t c) { return static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c))); }

// "*" any run, "?" one character, the rest compared ignoring case. Greedy with one back-track
// point, so no pattern takes more than name length times pattern length steps.
bool Matches(const std::wstring& pattern, const std::wstring& name) {
  size_t p = 0, n = 0, star = std::wstring::npos, resume = 0;
  while (n < name.size()) {
    // The pattern's star is kept out of the plain comparison because a name on Linux may itself
    // contain one, which would use up the wildcard as an ordinary character.
    if (p < pattern.size() && (pattern[p] == L'?' || (pattern[p] != L'*' && Fold(pattern[p]) == Fold(name[n])))) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == L'*') {
      star = p++;
      resume = n;
    } else if (star != std::wstring::npos) {
      // Lets the last star swallow one more character and retries. For "*.gzd" against "a.b.gzd",
      // the first dot matches but b is not g, so resume moves on until the second dot fits.
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == L'*') ++p;
  return p == pattern.size();
}

}  // namespace

BOOL CFileFind::FindFile(LPCWSTR name, DWORD) {
  Close();
  const std::wstring wanted = name ? name : L"*";
  const size_t slash = wanted.find_last_of(L"\\/");
  m_folder = slash == std::wstring::npos ? std::wstring() : wanted.substr(0, slash + 1);
  const std::wstring pattern = slash == std::wstring::npos ? wanted : wanted.substr(slash + 1);
  if (pattern.empty()) return FALSE;
  std::error_code ec;
  const std::filesystem::path folder = m_folder.empty() ? std::filesystem::path(".") : Native(m_folder);
  for (auto it = std::filesystem::directory_iterator(folder, ec); !ec && it != std::filesystem::directory_iterator();
       it.increment(ec)) {
    const std::wstring entry = NameOf(it->path());
    if (Matches(pattern, entry)) m_entries.push_back({entry, it->is_directory(ec)});
  }
  // directory_iterator skips the two dot entries, so they are added by hand.
  for (const wchar_t* dots : {L".", L".."})
    if (Matches(pattern, dots) && std::filesystem::is_directory(folder, ec)) m_entries.push_back({dots, true});
  std::sort(m_entries.begin(), m_entries.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
  return m_entries.empty() ? FALSE : TRUE;
}

BOOL CFileFind::FindNextFile() {
  if (m_entries.empty()) return FALSE;
  if (m_index == static_cast<size_t>(-1))
    m_index = 0;
  else if (m_index + 1 < m_entries.size())
    ++m_index;
  // Answers whether more entries follow, not whether this one is valid: three matches give TRUE,
  // TRUE, FALSE, and the third is still to be read.
  return m_index + 1 < m_entries.size() ? TRUE : FALSE;
}

void CFileFind::Close() {
  m_entries.clear();
  m_folder.clear();
  m_index = static_cast<size_t>(-1);
}

std::wstring CFileFind::GetFileName() const { return Current() ? Current()->name : std::wstring(); }

std::wstring CFileFind::GetFilePath() const { return Current() ? m_folder + Current()->name : std::wstring(); }

std::wstring CFileFind::GetFileTitle() const {
  const std::wstring name = GetFileName();
  // A leading dot does not start an extension: ".profile" stays whole, while "a.b.gzd" becomes
  // "a.b".
  const size_t dot = name.find_last_of(L'.');
  return dot == std::wstring::npos || dot == 0 ? name : name.substr(0, dot);
}

BOOL CFileFind::IsDirectory() const { return Current() && Current()->directory ? TRUE : FALSE; }

BOOL CFileFind::IsDots() const {
  return Current() && (Current()->name == L"." || Current()->name == L"..") ? TRUE : FALSE;
}

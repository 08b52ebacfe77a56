// CFileFind: the entries of a folder that match a name pattern ("*" and "?", letter case
// ignored), in ordinal name order so that every machine walks them alike. "\" and "/" both
// separate. Used as MFC's is:
//
//   CFileFind finder;
//   for (BOOL more = finder.FindFile(L"/t/*.zpt"); more;) {
//     more = finder.FindNextFile();
//     ... finder.GetFileName() ...
//   }
#pragma once

#include <windows.h>

#include <string>
#include <vector>

class CFileFind {
 public:
  CFileFind() = default;
  virtual ~CFileFind() = default;
  CFileFind(const CFileFind&) = delete;
  CFileFind& operator=(const CFileFind&) = delete;

  // Starts a search (null: "*" in the current folder); FALSE when nothing matches or the folder
  // cannot be read. The folder's "." and ".." are listed too, as Windows does.
  virtual BOOL FindFile(LPCWSTR name = nullptr, DWORD unused = 0);
  // Moves to the next entry; FALSE when the entry moved to is the last one (it can still be read).
  virtual BOOL FindNextFile();
  void Close();

  // The current entry; empty before the first FindNextFile.
  std::wstring GetFileName() const;
  std::wstring GetFilePath() const;
  // The name without its extension.
  std::wstring GetFileTitle() const;
  BOOL IsDirectory() const;
  BOOL IsDots() const;

 private:
  struct Entry {
    std::wstring name;
    bool directory = false;
  };
  const Entry* Current() const { return m_index < m_entries.size() ? &m_entries[m_index] : nullptr; }

  std::wstring m_folder;  // with its trailing separator
  std::vector<Entry> m_entries;
  size_t m_index = static_cast<size_t>(-1);
};

// Reading and writing whole files of the stand-ins' own formats (documents, models, transcripts,
// project files, asset libraries), without exceptions: a path with a NUL inside, a folder, a
// missing file and a failing read each answer their own HRESULT. A path takes "\" and "/" as
// separators on Linux as on Windows.
#pragma once

#include <windows.h>

#include <filesystem>
#include <string>

namespace UTxFile {

// The path as the file system takes it, and back.
std::filesystem::path NativePath(const std::wstring& path);
std::wstring WideName(const std::filesystem::path& path);

// S_OK with the file's bytes; HRESULT_FROM_WIN32 of ERROR_INVALID_NAME (a NUL inside the path),
// ERROR_ACCESS_DENIED (not a file, such as a folder, or it cannot be opened), ERROR_FILE_NOT_FOUND
// or ERROR_READ_FAULT. bytes is left as it was on failure.
HRESULT ReadAll(const std::filesystem::path& path, std::string& bytes);

// UTxAtomicFile::Write of a file named as the API names it (its steps are the fault points
// "<point>.Create", ...); ERROR_BAD_PATHNAME for an empty name.
HRESULT WriteReplacing(const std::wstring& file, const std::string& text, const std::string& point);

// What a reader found wrong with a file, as the thread's error information (source "Talmaris",
// description "<file>: <fault>"), so that a client's IErrorInfo or a script's Err.Description
// names the file and the fault; returns hr, the failure the reader answers.
HRESULT ReportFault(HRESULT hr, const std::wstring& file, const std::wstring& fault);
// The fault text of a failure of ReadAll.
std::wstring ReadFault(HRESULT hr);
// "line L, column C" of a byte offset into a text (both from 1).
std::wstring Position(const std::string& text, size_t offset);

}  // namespace UTxFile

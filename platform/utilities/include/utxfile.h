// Reading a whole file for the readers of the stand-ins' own formats (documents, models,
// transcripts, project files), without exceptions: a path with a NUL inside, a folder, a missing
// file and a failing read each answer their own HRESULT.
#pragma once

#include <windows.h>

#include <filesystem>
#include <string>

namespace UTxFile {

// S_OK with the file's bytes; HRESULT_FROM_WIN32 of ERROR_INVALID_NAME (a NUL inside the path),
// ERROR_ACCESS_DENIED (not a file, such as a folder, or it cannot be opened), ERROR_FILE_NOT_FOUND
// or ERROR_READ_FAULT. bytes is left as it was on failure.
HRESULT ReadAll(const std::filesystem::path& path, std::string& bytes);

}  // namespace UTxFile

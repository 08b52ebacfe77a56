// Whole-file writes that a reader sees complete or not at all: the text goes to a temporary file in
// the same folder ("<file>.tmp", else "<file>.<n>.tmp", made exclusively: whatever is already at a
// name, a planted link too, is left alone), is flushed to the disk and closed, and the temporary
// file is renamed over the file (one step on both targets). A failed step removes the temporary
// file and leaves the old file as it was; a file that existed keeps its permission bits. Each step
// is a fault point of its own, "<point>.Create", "<point>.Write", "<point>.Flush" and
// "<point>.Rename", so a fault sweep reaches every one.
#pragma once

#include <windows.h>

#include <filesystem>
#include <string>
#include <string_view>

namespace UTxAtomicFile {

// S_OK, or HRESULT_FROM_WIN32 of ERROR_PATH_NOT_FOUND (the temporary file cannot be made) or
// ERROR_WRITE_FAULT (any later step); an armed fault point answers its own code when it has one.
HRESULT Write(const std::filesystem::path& path, std::string_view bytes, const std::string& point);

}  // namespace UTxAtomicFile

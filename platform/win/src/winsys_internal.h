// Helpers shared by the system-service sources of platform/win (registry, loader, activation,
// process and path functions). Not part of the Windows surface.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace QzWin {

// A Windows-style path as the Linux file system takes it: UTF-8, "\" turned into "/".
std::string NativePath(std::wstring_view path);
std::string NativePath(const wchar_t* path);

// Case folding of the registry (all of Unicode, locale independent) and of the C runtime's
// "C" locale (ASCII only).
wchar_t FoldUpper(wchar_t c);
std::wstring FoldUpper(std::wstring_view text);
wchar_t AsciiLower(wchar_t c);

// An environment variable as GetEnvironmentVariableW sees it (exact name first, then ignoring
// case, as names are case-insensitive on Windows). False when it is not defined.
bool LookupEnvironment(std::wstring_view name, std::wstring* value);
// %NAME% references replaced by their values; undefined names stay as written.
std::wstring ExpandEnvironment(std::wstring_view text);

// The string value `valueName` (null: the default value) of `root`\`subKey`, REG_EXPAND_SZ
// expanded. For COM's own lookups: no fault points, no access checks.
LSTATUS ReadRegistryString(HKEY root, std::wstring_view subKey, const wchar_t* valueName, std::wstring* out);

// GUIDs in registry form "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" (upper case out, either case in).
std::wstring GuidText(REFGUID guid);
bool ParseGuid(std::wstring_view text, GUID* guid);

// Copies `text` into a caller buffer of `size` characters the way the Win32 string getters do:
// the number of characters written (without the terminator), or, when it does not fit, the size
// needed including the terminator.
DWORD CopyOut(std::wstring_view text, LPWSTR buffer, DWORD size);

}  // namespace QzWin

namespace QzWin {

// What the calling thread's active activation context declares (actctx.cpp): the class of a
// ProgID (letter case ignored) and the server file of a class. False when no context is active or
// it does not declare the name.
bool ActiveContextProgId(std::wstring_view progId, CLSID* clsid);
bool ActiveContextServer(REFCLSID clsid, std::wstring* path);

}  // namespace QzWin

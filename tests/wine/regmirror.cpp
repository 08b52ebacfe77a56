// The Wine phase's registration mirror. Wine looks classes up machine-wide only, so this copies the
// keys DllRegisterServer wrote per user to HKLM\Software\Classes, and registers the server class
// from the DLL's manifest (resource 2), which the registration table leaves out.
//   regmirror.exe <dll> <root>...      copy HKCU\Software\Classes\<root> trees, register the manifest's class
//   regmirror.exe /u <dll> <root>...   remove both again
// Prints what failed; the exit code is the number of failures.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Works in two passes over the registry: first each root named on the command line, then the one
// server class described by the DLL's embedded manifest. wmain reads the manifest before touching
// any key, because both mirroring and undoing need the CLSID and ProgID to build key names.
// CopyTree and DeleteTree recurse over whole keys and hand back the first error they return, while
// wmain reports it through Fail and carries on with the next root or row. The shared failure
// counter therefore gathers problems from both passes and decides the final message and exit code.
const wchar_t kClasses[] = L"Software\\Classes\\";
int g_failures = 0;

void Fail(const std::wstring& what, LONG rc) {
  std::printf("FAIL: %ls (error %ld)\n", what.c_str(), static_cast<long>(rc));
  ++g_failures;
}

// Copies every value and subkey of from into to (created when missing).
LONG CopyTree(HKEY from, HKEY to) {
  // Values already in the target but absent from the source stay, since this merges and never
  // clears.
  for (DWORD i = 0;; ++i) {
    wchar_t name[16384];
    DWORD nameLength = ARRAYSIZE(name);
    DWORD type = 0;
    // The first call passes no buffer and only learns the data size; the second fetches the bytes.
    DWORD size = 0;
    LONG rc = RegEnumValueW(from, i, name, &nameLength, nullptr, &type, nullptr, &size);
    if (rc == ERROR_NO_MORE_ITEMS) break;
    if (rc != ERROR_SUCCESS) return rc;
    // The two spare bytes keep the vector non-empty for a value without data; size still carries
    // the true length, so they are never written to the target.
    std::vector<BYTE> data(size + 2);
    // The first call replaced the capacity with the name's length without its terminator. For a
    // 14-character name that leaves 14 where 15 are needed, so the second call would fail without
    // this reset.
    nameLength = ARRAYSIZE(name);
    rc = RegEnumValueW(from, i, name, &nameLength, nullptr, &type, data.data(), &size);
    if (rc != ERROR_SUCCESS) return rc;
    // The key's default value enumerates with an empty name, which is written back as null. Type
    // and raw bytes pass through unchanged.
    rc = RegSetValueExW(to, nameLength ? name : nullptr, 0, type, data.data(), size);
    if (rc != ERROR_SUCCESS) return rc;
  }
  for (DWORD i = 0;; ++i) {
    // A registry key name has at most 255 characters, plus the terminator.
    wchar_t name[256];
    DWORD nameLength = ARRAYSIZE(name);
    LONG rc = RegEnumKeyExW(from, i, name, &nameLength, nullptr, nullptr, nullptr, nullptr);
    if (rc == ERROR_NO_MORE_ITEMS) break;
    if (rc != ERROR_SUCCESS) return rc;
    HKEY childFrom = nullptr;
    HKEY childTo = nullptr;
    rc = RegOpenKeyExW(from, name, 0, KEY_READ, &childFrom);
    // Each step runs only if the one before succeeded, so control always reaches the two closes
    // below and no handle leaks on failure.
    if (rc == ERROR_SUCCESS) rc = RegCreateKeyExW(to, name, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &childTo, nullptr);
    if (rc == ERROR_SUCCESS) rc = CopyTree(childFrom, childTo);
    if (childFrom) RegCloseKey(childFrom);
    if (childTo) RegCloseKey(childTo);
    if (rc != ERROR_SUCCESS) return rc;
  }
  return ERROR_SUCCESS;
}

// Deletes a key with everything under it; a missing key is not an error.
LONG DeleteTree(HKEY root, const std::wstring& path) {
  HKEY key = nullptr;
  LONG rc = RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &key);
  if (rc == ERROR_FILE_NOT_FOUND) return ERROR_SUCCESS;
  if (rc != ERROR_SUCCESS) return rc;
  // Names are collected before anything is deleted, because removing a subkey during enumeration
  // would shift the indexes and skip siblings.
  std::vector<std::wstring> children;
  for (DWORD i = 0;; ++i) {
    wchar_t name[256];
    DWORD nameLength = ARRAYSIZE(name);
    rc = RegEnumKeyExW(key, i, name, &nameLength, nullptr, nullptr, nullptr, nullptr);
    if (rc != ERROR_SUCCESS) break;
    children.emplace_back(name);
  }
  RegCloseKey(key);
  for (const std::wstring& child : children) {
    rc = DeleteTree(root, path + L"\\" + child);
    if (rc != ERROR_SUCCESS) return rc;
  }
  // RegDeleteKeyW refuses a key that still has subkeys, so the children have to be gone by now.
  return RegDeleteKeyW(root, path.c_str());
}

// Creates the key along with any missing parents, then sets its unnamed value. The size is in
// bytes and includes the terminator: a 38-character CLSID gives (38 + 1) * 2 = 78.
LONG WriteDefault(const std::wstring& path, const std::wstring& data) {
  HKEY key = nullptr;
  LONG rc = RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
  if (rc != ERROR_SUCCESS) return rc;
  rc = RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                      static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(key);
  return rc;
}

// The value of attribute name in the element that starts at the given offset of the text.
std::string Attribute(const std::string& text, size_t element, const std::string& name) {
  size_t end = text.find('>', element);
  // The leading separator stops a search for id from matching the tail of clsid. The second try
  // below covers an attribute that begins its line.
  std::string key = " " + name + "=\"";
  size_t at = text.find(key, element);
  if (at == std::string::npos || at > end) {
    key = "\n" + name + "=\"";
    at = text.find(key, element);
  }
  // A hit beyond the closing bracket belongs to a later element, so it counts as absent. Absent
  // and empty attributes both come back as an empty string.
  if (at == std::string::npos || at > end) return {};
  at += key.size();
  size_t close = text.find('"', at);
  // For <typelib version="1.0"> the key matches at offset 8 and is 10 long, so the value starts at
  // 18, the quote is found at 21, and three characters are returned.
  return close == std::string::npos || close > end ? std::string() : text.substr(at, close - at);
}

// Filled by ReadManifest and meaningful only when that returns true. The threading model alone may
// then be empty; clsid keeps its braces because it is used directly as a key name.
struct ServerClass {
  std::wstring clsid;
  std::wstring progid;
  std::wstring description;
  std::wstring threadingModel;
};

// Turns each byte into one wide character without decoding, so only ASCII text keeps its meaning.
std::wstring Widen(const std::string& text) { return std::wstring(text.begin(), text.end()); }

// The comClass entry of the DLL's own file element and the type library's file entry.
bool ReadManifest(const std::wstring& dll, ServerClass& server) {
  // Loading as a data file maps the DLL without running its entry point or resolving its imports.
  HMODULE module = LoadLibraryExW(dll.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (!module) return Fail(L"load " + dll + L" as data", static_cast<LONG>(GetLastError())), false;
  HRSRC resource = FindResourceW(module, MAKEINTRESOURCEW(2), MAKEINTRESOURCEW(24));
  HGLOBAL loaded = resource ? LoadResource(module, resource) : nullptr;
  const char* bytes = loaded ? static_cast<const char*>(LockResource(loaded)) : nullptr;
  // The text is copied because the resource bytes live in the mapped module and vanish with
  // FreeLibrary.
  std::string text = bytes ? std::string(bytes, SizeofResource(module, resource)) : std::string();
  FreeLibrary(module);
  if (text.empty()) return Fail(L"manifest resource 2", ERROR_RESOURCE_NAME_NOT_FOUND), false;

  size_t file = text.find("<file name=\"Pandeli.dll\"");
  size_t fileEnd = text.find("</file>", file);
  size_t comClass = file == std::string::npos ? file : text.find("<comClass", file);
  // The end of the file element bounds the search, so a comClass under a later file entry is not
  // taken by mistake.
  if (comClass == std::string::npos || comClass > fileEnd)
    return Fail(L"manifest: no comClass in the file entry of Pandeli.dll", ERROR_INVALID_DATA), false;
  server.clsid = Widen(Attribute(text, comClass, "clsid"));
  server.progid = Widen(Attribute(text, comClass, "progid"));
  server.description = Widen(Attribute(text, comClass, "description"));
  server.threadingModel = Widen(Attribute(text, comClass, "threadingModel"));
  // A braced GUID has 32 digits, 4 hyphens and 2 braces, 38 characters in all.
  if (server.clsid.size() != 38 || server.progid.empty() || server.description.empty())
    return Fail(L"manifest: comClass needs clsid, progid and description", ERROR_INVALID_DATA), false;

  size_t typelibFile = text.find("<file name=\"QzTalmaris.tlb\"");
  size_t typelib = typelibFile == std::string::npos ? typelibFile : text.find("<typelib", typelibFile);
  // The type library entry is only checked; nothing from it is stored.
  if (typelib == std::string::npos || Attribute(text, typelib, "version") != "1.0")
    return Fail(L"manifest: typelib entry of QzTalmaris.tlb, version 1.0", ERROR_INVALID_DATA), false;
  return true;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  bool undo = argc > 1 && std::wstring(argv[1]) == L"/u";
  int first = undo ? 2 : 1;
  // At least one root is required: with /u the DLL is argument 2, so argc must be 4 or more.
  if (argc < first + 2) {
    std::printf("usage: regmirror.exe [/u] <dll> <root>...\n");
    return 100;
  }
  const std::wstring dll = argv[first];
  ServerClass server;
  // A failure here is already counted, and the roots are still processed; only the server class is
  // skipped.
  bool manifest = ReadManifest(dll, server);

  for (int i = first + 1; i < argc; ++i) {
    const std::wstring path = kClasses + std::wstring(argv[i]);
    if (undo) {
      LONG rc = DeleteTree(HKEY_LOCAL_MACHINE, path);
      if (rc != ERROR_SUCCESS) Fail(L"delete HKLM\\" + path, rc);
      continue;
    }
    HKEY from = nullptr;
    HKEY to = nullptr;
    // Unlike a delete, a root missing under HKCU is reported as a failure here.
    LONG rc = RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &from);
    if (rc == ERROR_SUCCESS)
      rc = RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &to, nullptr);
    if (rc == ERROR_SUCCESS) rc = CopyTree(from, to);
    if (from) RegCloseKey(from);
    if (to) RegCloseKey(to);
    if (rc != ERROR_SUCCESS) Fail(L"mirror HKCU\\" + path, rc);
  }

  if (manifest) {
    const std::wstring classKey = kClasses + std::wstring(L"CLSID\\") + server.clsid;
    const std::wstring progidKey = kClasses + server.progid;
    if (undo) {
      // Deleting these two trees also removes the InprocServer32, ProgID and CLSID subkeys written
      // in the other branch.
      for (const std::wstring& path : {classKey, progidKey}) {
        LONG rc = DeleteTree(HKEY_LOCAL_MACHINE, path);
        if (rc != ERROR_SUCCESS) Fail(L"delete HKLM\\" + path, rc);
      }
    } else {
      // The rows link both ways: the class names its ProgID, and the ProgID key leads back to the
      // CLSID. The DLL path is stored exactly as given on the command line.
      const std::pair<std::wstring, std::wstring> rows[] = {
          {classKey, server.description},
          {classKey + L"\\InprocServer32", dll},
          {classKey + L"\\ProgID", server.progid},
          {progidKey, server.description},
          {progidKey + L"\\CLSID", server.clsid},
      };
      for (const auto& [path, data] : rows) {
        LONG rc = WriteDefault(path, data);
        if (rc != ERROR_SUCCESS) Fail(L"write HKLM\\" + path, rc);
      }
      // The threading model only as the manifest declares it.
      if (!server.threadingModel.empty()) {
        HKEY key = nullptr;
        const std::wstring inproc = classKey + L"\\InprocServer32";
        // This opens without creating, so it relies on the rows above having made InprocServer32
        // first.
        LONG rc = RegOpenKeyExW(HKEY_LOCAL_MACHINE, inproc.c_str(), 0, KEY_SET_VALUE, &key);
        if (rc == ERROR_SUCCESS) {
          rc = RegSetValueExW(key, L"ThreadingModel", 0, REG_SZ, reinterpret_cast<const BYTE*>(server.threadingModel.c_str()),
                              static_cast<DWORD>((server.threadingModel.size() + 1) * sizeof(wchar_t)));
          RegCloseKey(key);
        }
        if (rc != ERROR_SUCCESS) Fail(L"write ThreadingModel", rc);
      }
    }
  }
  if (g_failures == 0) std::printf("REGMIRROR-OK\n");
  return g_failures;
}

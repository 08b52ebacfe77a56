// The main job: an automation client of the hello sample. It registers the in-process server
// through the server's own DllRegisterServer, creates the object by its ProgID, calls it, and
// unregisters the server again. On Linux it uses a registry file of its own for the run unless
// TALMARIS_REGISTRY_FILE names one; on Windows it uses the user's registry (HKEY_CURRENT_USER).
#include <windows.h>
#include <objbase.h>
#include <oleauto.h>

#include <cstdio>
#include <string>

#include "hello.h"
#include "qztext.h"

#ifndef _WIN32
#include <cstdlib>
#include <filesystem>
#include <system_error>
#endif

namespace {

#ifndef _WIN32
// A registry file for this run only, removed at the end.
class ScratchRegistry {
 public:
  ScratchRegistry() {
    const char* chosen = std::getenv("TALMARIS_REGISTRY_FILE");
    if (chosen && *chosen) return;
    std::error_code ec;
    std::filesystem::path base = std::filesystem::temp_directory_path(ec);
    std::string pattern = ((ec ? std::filesystem::path("/tmp") : base) / "talmaris-main-job-XXXXXX").string();
    if (!mkdtemp(pattern.data())) return;
    folder_ = pattern;
    setenv("TALMARIS_REGISTRY_FILE", (folder_ + "/registry.reg").c_str(), 1);
  }
  ~ScratchRegistry() {
    if (folder_.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

 private:
  std::string folder_;
};
#endif

#ifdef _WIN32
constexpr const wchar_t* kServerFile = L"hello_server.dll";
#else
constexpr const wchar_t* kServerFile = L"hello_server.so";
#endif

// The server sits next to this program.
std::wstring ServerPath() {
  wchar_t exe[MAX_PATH];
  DWORD n = GetModuleFileNameW(nullptr, exe, MAX_PATH);
  std::wstring path(exe, n < MAX_PATH ? n : 0);
  size_t sep = path.find_last_of(L"\\/");
  return (sep == std::wstring::npos ? std::wstring() : path.substr(0, sep + 1)) + kServerFile;
}

int Failed(const char* step, HRESULT hr) {
  std::fprintf(stderr, "main job: %s failed (0x%08X)\n", step, static_cast<unsigned>(hr));
  return 1;
}

using EntryPoint = HRESULT(STDAPICALLTYPE*)();

EntryPoint Entry(HMODULE module, const char* name) {
  return reinterpret_cast<EntryPoint>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

int Greet() {
  CLSID clsid;
  HRESULT hr = CLSIDFromProgID(HELLO_PROGID, &clsid);
  if (FAILED(hr)) return Failed("CLSIDFromProgID", hr);
  IHello* hello = nullptr;
  hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, QZ_IID_OF(IHello), reinterpret_cast<void**>(&hello));
  if (FAILED(hr)) return Failed("CoCreateInstance", hr);
  BSTR name = SysAllocString(L"world");
  BSTR greeting = nullptr;
  hr = hello->Greet(name, &greeting);
  hello->Release();
  SysFreeString(name);
  if (FAILED(hr)) return Failed("IHello::Greet", hr);
  std::printf("%s\n", QzText::ToUtf8(std::wstring(greeting, SysStringLen(greeting))).c_str());
  SysFreeString(greeting);
  return 0;
}

int Run() {
  const std::wstring path = ServerPath();
  HMODULE server = LoadLibraryW(path.c_str());
  if (!server) {
    std::fprintf(stderr, "main job: cannot load %s (error %u)\n", QzText::ToUtf8(path).c_str(),
                 static_cast<unsigned>(GetLastError()));
    return 1;
  }
  EntryPoint registerServer = Entry(server, "DllRegisterServer");
  EntryPoint unregisterServer = Entry(server, "DllUnregisterServer");
  int rc = 1;
  if (!registerServer || !unregisterServer) {
    std::fprintf(stderr, "main job: %s is no self-registering server\n", QzText::ToUtf8(path).c_str());
  } else if (HRESULT hr = registerServer(); FAILED(hr)) {
    rc = Failed("DllRegisterServer", hr);
  } else {
    std::printf("registered %s\n", QzText::ToUtf8(HELLO_PROGID).c_str());
    rc = Greet();
    CoFreeUnusedLibraries();
    hr = unregisterServer();
    CLSID gone;
    if (hr != S_OK) rc = Failed("DllUnregisterServer", hr);
    else if (SUCCEEDED(CLSIDFromProgID(HELLO_PROGID, &gone))) rc = Failed("unregistering", E_FAIL);
    else std::printf("unregistered %s\n", QzText::ToUtf8(HELLO_PROGID).c_str());
  }
  FreeLibrary(server);
  return rc;
}

}  // namespace

int main() {
#ifndef _WIN32
  ScratchRegistry scratch;
#endif
  HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  if (FAILED(hr)) return Failed("CoInitializeEx", hr);
  int rc = Run();
  CoUninitialize();
  return rc;
}

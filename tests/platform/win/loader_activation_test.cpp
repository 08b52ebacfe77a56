/*
 * Exercises the Windows module calls on shared libraries and, built on them, COM activation from a
 * ProgID or class ID to a live object. Activation follows a chain: ProgID, class ID,
 * InprocServer32 path, library, DllGetClassObject, class factory, object; the table of failures
 * breaks it at different links. The activation fixture initialises COM and lets the test server
 * register itself in a temporary registry, so the registry has to exist before that happens. COM
 * state belongs to the thread and the tests share one, so each test has to balance its
 * CoInitializeEx calls or the next one starts with the wrong count.
 */
#include <gtest/gtest.h>
#include <windows.h>
#include <oleauto.h>
#include "qztest_fakes.h"

#include <climits>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <cstdlib>
#include <string>
#include <thread>

#include "qztext.h"
#include "test_server.h"
#include "winsys_fixture.h"

using QzWinTest::TempRegistry;

namespace {

// Resolves links and relative parts, so that the result compares equal to the path the loader
// reports. If realpath fails, the path is used as given.
std::wstring RealPath(const char* path) {
  char buf[PATH_MAX];
  return QzText::FromUtf8(realpath(path, buf) ? buf : path);
}

// Resolved on the first call and kept for the life of the program, so the returned reference stays
// valid.
const std::wstring& ServerPath() {
  static const std::wstring p = RealPath(QZ_TEST_SERVER_PATH);
  return p;
}

// A library that loads but has no DllGetClassObject of its own. It serves the export test and the
// activation case where the server cannot hand out a class.
const std::wstring& NoClassPath() {
  static const std::wstring p = RealPath(QZ_TEST_NOCLASS_PATH);
  return p;
}

// The call returns 0 on failure and the buffer size when the name was cut, so n == MAX_PATH counts
// as a failure too. On success n leaves out the terminator.
std::wstring ModuleName(HMODULE m) {
  wchar_t buf[MAX_PATH];
  DWORD n = GetModuleFileNameW(m, buf, MAX_PATH);
  return n && n < MAX_PATH ? std::wstring(buf, n) : L"<none>";
}

// The cast goes through void (*)() as a neutral function type on the way to F. A missing export
// stays null, so the caller tests the result before calling it, and F has to match the export's
// real signature.
template <class F>
F Entry(HMODULE m, const char* name) {
  return reinterpret_cast<F>(reinterpret_cast<void (*)()>(GetProcAddress(m, name)));
}

// What the test needs is its address, which lies inside the executable.
int FunctionOfThisProgram() { return 7; }

TEST(Loader, LoadsWithEitherSeparatorAndKnowsTheFile) {
  std::wstring backslashed = ServerPath();
  for (wchar_t& c : backslashed)
    if (c == L'/') c = L'\\';
  HMODULE m = LoadLibraryW(backslashed.c_str());
  ASSERT_NE(m, nullptr) << GetLastError();
  // The name comes back with forward slashes although the library was loaded with backslashes.
  EXPECT_EQ(ModuleName(m), ServerPath());
  FARPROC get = GetProcAddress(m, "DllGetClassObject");
  EXPECT_NE(get, nullptr);
  // Cleared first, so that an error left by an earlier call cannot pass for this one.
  SetLastError(0);
  EXPECT_EQ(GetProcAddress(m, "NoSuchExport"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
  // Loading again gives the same module; so does a lookup by name or by an address inside it.
  HMODULE again = LoadLibraryExW(ServerPath().c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  EXPECT_EQ(again, m);
  EXPECT_EQ(GetModuleHandleW(ServerPath().c_str()), m);
  HMODULE byAddress = nullptr;
  // With the unchanged-refcount flag this lookup takes no reference, and neither does
  // GetModuleHandleW. Two loads were made, so two FreeLibrary calls balance them.
  ASSERT_TRUE(GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                 reinterpret_cast<LPCWSTR>(get), &byAddress));
  EXPECT_EQ(byAddress, m);
  EXPECT_TRUE(FreeLibrary(again));
  EXPECT_TRUE(FreeLibrary(m));
}

TEST(Loader, TheNullModuleIsTheExecutable) {
  char exe[PATH_MAX];
  // readlink does not terminate its result, so one byte is kept back for the terminator written at
  // exe[n].
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  ASSERT_GT(n, 0);
  exe[n] = '\0';
  EXPECT_EQ(ModuleName(nullptr), QzText::FromUtf8(exe));
  HMODULE self = GetModuleHandleW(nullptr);
  ASSERT_NE(self, nullptr);
  EXPECT_EQ(ModuleName(self), QzText::FromUtf8(exe));
  HMODULE byAddress = nullptr;
  ASSERT_TRUE(GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                                 reinterpret_cast<LPCWSTR>(&FunctionOfThisProgram), &byAddress));
  EXPECT_EQ(byAddress, self);
  // A library linked in by the dynamic linker is found by address too.
  HMODULE platform = nullptr;
  // The address of a platform function stands for the library that holds it. The module was not
  // opened with LoadLibraryW, so the loader has to know modules it did not load itself.
  ASSERT_TRUE(GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                 reinterpret_cast<LPCWSTR>(&RegCloseKey), &platform));
  std::wstring name = ModuleName(platform);
  EXPECT_EQ(name.substr(name.rfind(L'/') + 1), L"libqz_win.so");
  EXPECT_EQ(GetModuleHandleW(L"libqz_win.so"), platform);

  // Too small a buffer: truncated, terminated, the size returned.
  wchar_t small[5];
  SetLastError(0);
  // Five places hold four characters and the terminator: a path /usr/bin/x would give "/usr". The
  // return value is the buffer size, 5, and not the number of characters written.
  EXPECT_EQ(GetModuleFileNameW(nullptr, small, 5), 5u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(std::wstring(small), QzText::FromUtf8(exe).substr(0, 4));
}

TEST(Loader, FailuresGetWindowsCodes) {
  TempRegistry reg;
  // The registry's file is reused as a file that exists but holds plain text, which separates a
  // bad format from a missing file.
  reg.Write("not a shared object\n");
  const std::wstring notLibrary = QzText::FromUtf8(reg.file());
  // The loads are stored as functions and not as results, so that each can run right after the
  // last error is cleared and be checked before another call changes it.
  struct {
    const char* what;
    std::function<HMODULE()> load;
    DWORD error;
  } loads[] = {
      {"missing file", [] { return LoadLibraryW(L"/nonexistent/dir/libnothing.so"); }, ERROR_MOD_NOT_FOUND},
      {"missing bare name", [] { return LoadLibraryW(L"libqz_no_such_library.so"); }, ERROR_MOD_NOT_FOUND},
      {"not a library", [&] { return LoadLibraryW(notLibrary.c_str()); }, ERROR_BAD_EXE_FORMAT},
      {"null name", [] { return LoadLibraryW(nullptr); }, ERROR_INVALID_PARAMETER},
      {"empty name", [] { return LoadLibraryW(L""); }, ERROR_MOD_NOT_FOUND},
      {"file handle", [] { return LoadLibraryExW(ServerPath().c_str(), reinterpret_cast<HANDLE>(1), 0); },
       ERROR_INVALID_PARAMETER},
      {"as data file", [] { return LoadLibraryExW(ServerPath().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE); },
       ERROR_NOT_SUPPORTED},
  };
  for (const auto& c : loads) {
    SetLastError(0);
    EXPECT_EQ(c.load(), nullptr) << c.what;
    EXPECT_EQ(GetLastError(), c.error) << c.what;
  }

  // A made-up handle that belongs to no module. The calls have to look it up and refuse it, not
  // follow it as a pointer.
  HMODULE garbage = reinterpret_cast<HMODULE>(static_cast<uintptr_t>(0x5000));
  EXPECT_EQ(GetProcAddress(garbage, "DllGetClassObject"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_FALSE(FreeLibrary(garbage));
  EXPECT_FALSE(FreeLibrary(nullptr));
  wchar_t buf[MAX_PATH];
  EXPECT_EQ(GetModuleFileNameW(garbage, buf, MAX_PATH), 0u);
  EXPECT_EQ(GetModuleFileNameW(nullptr, nullptr, MAX_PATH), 0u);
  // On Windows a name pointer with a value this small is an ordinal, so it must not be read as a
  // string.
  EXPECT_EQ(GetProcAddress(nullptr, reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(3))), nullptr);  // an ordinal
  EXPECT_EQ(GetProcAddress(nullptr, nullptr), nullptr);
  // Starts non-null, so the null check after the failing call shows that the output was cleared.
  // Pinning a module and leaving its count unchanged contradict each other, hence the failure.
  HMODULE out = garbage;
  EXPECT_FALSE(GetModuleHandleExW(0, nullptr, nullptr));
  EXPECT_FALSE(GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_PIN | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                  nullptr, &out));
  EXPECT_EQ(out, nullptr);
  // Address 16 lies in no module.
  EXPECT_FALSE(GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCWSTR>(16), &out));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
  EXPECT_EQ(GetModuleHandleW(L"libqz_not_loaded.so"), nullptr);
}

TEST(Loader, GetProcAddressSeesOnlyTheModulesOwnExports) {
  HMODULE m = LoadLibraryW(NoClassPath().c_str());
  ASSERT_NE(m, nullptr) << GetLastError();
  // The library depends on the test server, which exports DllGetClassObject; this one does not.
  EXPECT_EQ(GetProcAddress(m, "DllGetClassObject"), nullptr);
  // This export is found, so the null above comes from the missing export and not from a lookup
  // that fails altogether. A plain dlsym on the handle would search the dependencies as well and
  // find the server's function.
  EXPECT_NE(GetProcAddress(m, "DllCanUnloadNow"), nullptr);
  EXPECT_TRUE(FreeLibrary(m));
}

TEST(ComInit, CountsPerThreadAndKeepsTheMode) {
  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
  // Asking for the same mode again returns S_FALSE but still counts, so it needs its own
  // CoUninitialize. The refused change of mode does not count: three calls here, two to undo.
  EXPECT_EQ(CoInitialize(nullptr), S_FALSE);
  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), RPC_E_CHANGED_MODE);
  std::thread other([] {
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    // The extra flag is not part of the threading mode, so this is a repeat and not a change of
    // mode.
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED | COINIT_DISABLE_OLE1DDE), S_FALSE);
    CoUninitialize();
    CoUninitialize();
  });
  other.join();
  CoUninitialize();
  CoUninitialize();
  // Fully uninitialised: a new mode is accepted.
  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
  CoUninitialize();
  CoUninitialize();  // one too many is harmless

  // The reserved argument must be null, and flag bits outside the known set are refused. Neither
  // call counts as an initialisation.
  int reserved = 0;
  EXPECT_EQ(CoInitializeEx(&reserved, COINIT_APARTMENTTHREADED), E_INVALIDARG);
  EXPECT_EQ(CoInitializeEx(nullptr, 0x100), E_INVALIDARG);
}

TEST(ComInit, ActivationNeedsInitialisationOrTheProcessMta) {
  TempRegistry reg;
  // Starts non-null, so the check below shows that a failed activation clears the output.
  void* p = reinterpret_cast<void*>(1);
  EXPECT_EQ(CoCreateInstance(CLSID_QzTestServer, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &p), CO_E_NOTINITIALIZED);
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(CoGetClassObject(CLSID_QzTestServer, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory, &p),
            CO_E_NOTINITIALIZED);
  // While another thread keeps the multithreaded apartment, this thread is implicitly in it.
  std::mutex m;
  std::condition_variable cv;
  bool ready = false, done = false;
  // Keeps the multithreaded apartment alive until done is set. The flag ready is raised after
  // CoInitializeEx, so whoever sees it knows that the apartment exists.
  std::thread mta([&] {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    std::unique_lock<std::mutex> lock(m);
    ready = true;
    cv.notify_all();
    cv.wait(lock, [&] { return done; });
    CoUninitialize();
  });
  {
    std::unique_lock<std::mutex> lock(m);
    // The predicate covers the case where the other thread raised ready and notified before this
    // wait began.
    cv.wait(lock, [&] { return ready; });
  }
  // The registry is empty, so a class that is not registered is the expected answer. It shows that
  // the call got past the initialisation check which stopped it above.
  EXPECT_EQ(CoCreateInstance(CLSID_QzTestServer, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &p),
            REGDB_E_CLASSNOTREG);
  {
    std::lock_guard<std::mutex> lock(m);
    // Changed under the mutex, so the waiting thread cannot miss it between testing the flag and
    // going to sleep.
    done = true;
  }
  cv.notify_all();
  mta.join();
}

// A registry of the test's own, COM initialised, the test server registered by its own code.
class Activation : public ::testing::Test {
 protected:
  // reg_ is constructed before this runs, so the server's own registration code writes to the
  // temporary registry. S_OK, and not S_FALSE, also shows that the previous test left COM
  // uninitialised on this thread.
  void SetUp() override {
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
    ASSERT_EQ(CallServer("DllRegisterServer"), S_OK);
  }
  // Unused servers are let go while COM is still initialised. The second call balances the one in
  // SetUp.
  void TearDown() override {
    CoFreeUnusedLibraries();
    CoUninitialize();
  }

  // Loads the server just for this call; a missing library or export gives E_FAIL. Giving the
  // reference back matters to the unloading test, which expects the module to be gone once COM
  // lets go of it.
  static HRESULT CallServer(const char* entry) {
    HMODULE m = LoadLibraryW(ServerPath().c_str());
    if (!m) return E_FAIL;
    auto fn = Entry<HRESULT (*)()>(m, entry);
    HRESULT hr = fn ? fn() : E_FAIL;
    FreeLibrary(m);
    return hr;
  }

  // Writes the default value of a key below the user's Software\Classes, creating the key if
  // needed. The length is in bytes and includes the terminator: two characters are stored as three
  // units of wchar_t. A failed ASSERT leaves this helper but not the test that called it.
  static void SetDefault(const std::wstring& key, const std::wstring& value, DWORD type = REG_SZ) {
    HKEY k = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, (L"Software\\Classes\\" + key).c_str(), 0, nullptr, 0, KEY_WRITE,
                              nullptr, &k, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(k, nullptr, 0, type, reinterpret_cast<const BYTE*>(value.c_str()),
                             static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
    RegCloseKey(k);
  }

  // Builds the key name with the braced form of the ID, relative to Software\Classes as SetDefault
  // expects it.
  static std::wstring ClassKey(REFCLSID clsid) {
    wchar_t text[CHARS_IN_GUID];
    StringFromGUID2(clsid, text, CHARS_IN_GUID);
    return std::wstring(L"CLSID\\") + text;
  }

  // As a member it outlives TearDown, so the registry is still there while COM shuts down.
  TempRegistry reg_;
};

TEST_F(Activation, CreatesByProgIdAndByClassId) {
  CLSID clsid{};
  // Both ProgIDs lead to the same class, but the way back from the class gives one answer,
  // QZ_TEST_SERVER_PROGID_1.
  ASSERT_EQ(CLSIDFromProgID(QZ_TEST_SERVER_PROGID, &clsid), S_OK);
  EXPECT_TRUE(clsid == CLSID_QzTestServer);
  ASSERT_EQ(CLSIDFromProgID(QZ_TEST_SERVER_PROGID_1, &clsid), S_OK);
  EXPECT_TRUE(clsid == CLSID_QzTestServer);
  LPOLESTR progId = nullptr;
  ASSERT_EQ(ProgIDFromCLSID(CLSID_QzTestServer, &progId), S_OK);
  EXPECT_STREQ(progId, QZ_TEST_SERVER_PROGID_1);
  CoTaskMemFree(progId);

  IQzTestServer* server = nullptr;
  ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IQzTestServer, reinterpret_cast<void**>(&server)),
            S_OK);
  LONG sum = 0;
  EXPECT_EQ(server->Add(40, 2, &sum), S_OK);
  EXPECT_EQ(sum, 42);
  // The server found its own file to register itself; it finds the same file when asked.
  BSTR path = nullptr;
  // The string belongs to the caller and comes from the BSTR allocator, so SysFreeString and not
  // CoTaskMemFree releases it.
  ASSERT_EQ(server->ModulePath(&path), S_OK);
  EXPECT_EQ(std::wstring(path), ServerPath());
  SysFreeString(path);
  server->Release();

  IClassFactory* factory = nullptr;
  // CLSCTX_ALL includes the in-process context, so the same server answers. Making the object
  // through the factory is the long form of CoCreateInstance.
  ASSERT_EQ(CoGetClassObject(CLSID_QzTestServer, CLSCTX_ALL, nullptr, IID_IClassFactory,
                             reinterpret_cast<void**>(&factory)),
            S_OK);
  IUnknown* object = nullptr;
  EXPECT_EQ(factory->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(&object)), S_OK);
  object->Release();
  factory->Release();

  // A class string names the class the same way.
  EXPECT_EQ(CLSIDFromString(QZ_TEST_SERVER_PROGID, &clsid), S_OK);
  EXPECT_TRUE(clsid == CLSID_QzTestServer);
}

TEST_F(Activation, ProgIdsFollowTheirCurrentVersion) {
  // The ProgID's own class differs from the test server's, so the result tells which of the two
  // entries was followed: CurVer wins.
  SetDefault(L"Qz.Versioned\\CLSID", L"{00000000-0000-0000-0000-0000000000AB}");
  SetDefault(L"Qz.Versioned\\CurVer", QZ_TEST_SERVER_PROGID_1);
  CLSID clsid{};
  ASSERT_EQ(CLSIDFromProgID(L"Qz.Versioned", &clsid), S_OK);
  EXPECT_TRUE(clsid == CLSID_QzTestServer);
  // A current version that names nothing falls back to the ProgID's own class.
  SetDefault(L"Qz.Stale\\CLSID", L"{00000000-0000-0000-0000-0000000000AB}");
  SetDefault(L"Qz.Stale\\CurVer", L"Qz.Missing.2");
  ASSERT_EQ(CLSIDFromProgID(L"Qz.Stale", &clsid), S_OK);
  // Data4[7] holds the last two hex digits of the text form, AB here.
  EXPECT_EQ(clsid.Data4[7], 0xAB);
  // A loop of current versions ends.
  SetDefault(L"Qz.LoopA\\CurVer", L"Qz.LoopB");
  SetDefault(L"Qz.LoopB\\CurVer", L"Qz.LoopA");
  // The path goes from LoopA to LoopB and back, and neither has a class. The lookup has to stop,
  // fail and clear the output.
  EXPECT_EQ(CLSIDFromProgID(L"Qz.LoopA", &clsid), CO_E_CLASSSTRING);
  EXPECT_TRUE(clsid == GUID_NULL);
  SetDefault(L"Qz.BadClass\\CLSID", L"not a class id");
  EXPECT_EQ(CLSIDFromProgID(L"Qz.BadClass", &clsid), CO_E_CLASSSTRING);
}

TEST_F(Activation, FailuresAreHresultsNotCrashes) {
  // The IDs differ in their last byte, and each stands for one broken state of the registry. The
  // one named unknown is not written at all.
  const CLSID missingFile = {0x11111111, 0, 0, {0, 0, 0, 0, 0, 0, 0, 1}};
  const CLSID noClassObject = {0x11111111, 0, 0, {0, 0, 0, 0, 0, 0, 0, 2}};
  const CLSID notLibrary = {0x11111111, 0, 0, {0, 0, 0, 0, 0, 0, 0, 3}};
  const CLSID noServerKey = {0x11111111, 0, 0, {0, 0, 0, 0, 0, 0, 0, 4}};
  const CLSID unknown = {0x11111111, 0, 0, {0, 0, 0, 0, 0, 0, 0, 5}};
  const CLSID expandable = {0x11111111, 0, 0, {0, 0, 0, 0, 0, 0, 0, 6}};
  SetDefault(ClassKey(missingFile) + L"\\InprocServer32", L"/nonexistent/libgone.so");
  SetDefault(ClassKey(noClassObject) + L"\\InprocServer32", NoClassPath());
  // The registry's own file serves as a file that exists but is no library.
  SetDefault(ClassKey(notLibrary) + L"\\InprocServer32", QzText::FromUtf8(reg_.file()));
  SetDefault(ClassKey(noServerKey), L"a class without a server");
  // InprocServer32 may be REG_EXPAND_SZ and quoted; this one is the test server under another id.
  setenv("QZ_TEST_SERVER_DIR", QzText::ToUtf8(ServerPath().substr(0, ServerPath().rfind(L'/'))).c_str(), 1);
  // For a server at /a/b/libx.so the variable holds /a/b and the stored value is
  // "%QZ_TEST_SERVER_DIR%/libx.so" with the quotes included. Both the quotes and the variable have
  // to be resolved before the library can load. CLASS_E_CLASSNOTAVAILABLE in the table shows that
  // it did, because that answer comes from a server that was asked for a class it lacks.
  SetDefault(ClassKey(expandable) + L"\\InprocServer32",
             L"\"%QZ_TEST_SERVER_DIR%" + ServerPath().substr(ServerPath().rfind(L'/')) + L"\"", REG_EXPAND_SZ);

  void* p = nullptr;
  CLSID someClass{};
  // The calls run while this array is being built, from top to bottom, and the loop merely
  // compares stored results. The registry entries and the environment variable therefore have to
  // be in place before this point. The calls share p and someClass, whose contents are not checked
  // here.
  struct {
    const char* what;
    HRESULT got, want;
  } cases[] = {
      {"unknown class", CoCreateInstance(unknown, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &p), REGDB_E_CLASSNOTREG},
      {"class without server", CoCreateInstance(noServerKey, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &p),
       REGDB_E_CLASSNOTREG},
      {"library missing", CoCreateInstance(missingFile, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &p),
       CO_E_DLLNOTFOUND},
      {"no DllGetClassObject", CoCreateInstance(noClassObject, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &p),
       CO_E_ERRORINDLL},
      {"not a library", CoCreateInstance(notLibrary, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &p), CO_E_ERRORINDLL},
      {"class the server lacks", CoCreateInstance(expandable, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &p),
       CLASS_E_CLASSNOTAVAILABLE},
      {"interface the object lacks",
       CoCreateInstance(CLSID_QzTestServer, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, &p), E_NOINTERFACE},
      {"out of process only", CoCreateInstance(CLSID_QzTestServer, nullptr, CLSCTX_LOCAL_SERVER, IID_IUnknown, &p),
       REGDB_E_CLASSNOTREG},
      {"aggregation refused",
       CoCreateInstance(CLSID_QzTestServer, reinterpret_cast<IUnknown*>(&p), CLSCTX_INPROC_SERVER, IID_IUnknown, &p),
       CLASS_E_NOAGGREGATION},
      {"no out pointer", CoCreateInstance(CLSID_QzTestServer, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, nullptr),
       E_POINTER},
      {"class object no out pointer",
       CoGetClassObject(CLSID_QzTestServer, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory, nullptr), E_INVALIDARG},
      {"unknown ProgID", CLSIDFromProgID(L"Qz.NoSuchProgId", &someClass), CO_E_CLASSSTRING},
      {"ProgID with a path", CLSIDFromProgID(L"Talmaris.TestServer\\CLSID", &someClass),
       CO_E_CLASSSTRING},
      {"null ProgID", CLSIDFromProgID(nullptr, &someClass), E_INVALIDARG},
      {"ProgID without out pointer", ProgIDFromCLSID(unknown, nullptr), E_INVALIDARG},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
  // Starts non-null to show that the failing call resets it.
  LPOLESTR progId = reinterpret_cast<LPOLESTR>(1);
  EXPECT_EQ(ProgIDFromCLSID(unknown, &progId), REGDB_E_CLASSNOTREG);
  EXPECT_EQ(progId, nullptr);
  // The environment belongs to the whole process, so the variable is taken out again for the tests
  // that follow.
  unsetenv("QZ_TEST_SERVER_DIR");
}

TEST_F(Activation, ADamagedRegistryIsAReadError) {
  // The file is replaced after SetUp has registered the server, so both calls have to notice the
  // new contents and not answer from what was read earlier. An unreadable registry gets its own
  // code, distinct from a class that is not there.
  reg_.Write("REGEDIT4\n[HKEY_NOWHERE]\n");
  void* p = nullptr;
  EXPECT_EQ(CoCreateInstance(CLSID_QzTestServer, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &p), REGDB_E_READREGDB);
  CLSID clsid;
  EXPECT_EQ(CLSIDFromProgID(QZ_TEST_SERVER_PROGID, &clsid), REGDB_E_READREGDB);
}

TEST_F(Activation, UnregisteringRemovesTheClass) {
  ASSERT_EQ(CallServer("DllUnregisterServer"), S_OK);
  CLSID clsid;
  EXPECT_EQ(CLSIDFromProgID(QZ_TEST_SERVER_PROGID, &clsid), CO_E_CLASSSTRING);
  void* p = nullptr;
  EXPECT_EQ(CoCreateInstance(CLSID_QzTestServer, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &p), REGDB_E_CLASSNOTREG);
  HKEY k = nullptr;
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Classes\\CLSID", 0, KEY_READ, &k), ERROR_SUCCESS);
  wchar_t name[64];
  DWORD chars = 64;
  // The CLSID key itself remains but is empty: asking for the first subkey already reports the
  // end.
  EXPECT_EQ(RegEnumKeyExW(k, 0, name, &chars, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
  RegCloseKey(k);
}

TEST_F(Activation, UnusedServersAreUnloadedWhenTheyAgree) {
  IUnknown* object = nullptr;
  ASSERT_EQ(CoCreateInstance(CLSID_QzTestServer, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                             reinterpret_cast<void**>(&object)),
            S_OK);
  // This lookup takes no reference, so the test does not itself keep the library loaded.
  HMODULE loaded = GetModuleHandleW(ServerPath().c_str());
  ASSERT_NE(loaded, nullptr);
  auto live = Entry<QzTestServerLiveFn>(loaded, "QzTestServerLive");
  ASSERT_NE(live, nullptr);
  // One object is held, and the count is one: the activation leaves nothing else behind that would
  // keep the server in use.
  EXPECT_EQ(live(), 1);
  CoFreeUnusedLibraries();
  EXPECT_EQ(GetModuleHandleW(ServerPath().c_str()), loaded);  // an object is alive: it stays
  object->Release();
  // Once this has unloaded the library, loaded and live are stale and must not be used.
  CoFreeUnusedLibraries();
  EXPECT_EQ(GetModuleHandleW(ServerPath().c_str()), nullptr);
  // And it comes back when needed.
  ASSERT_EQ(CoCreateInstance(CLSID_QzTestServer, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                             reinterpret_cast<void**>(&object)),
            S_OK);
  // Released before TearDown, so the server can agree to be unloaded there.
  object->Release();
}

}  // namespace

// A class object registered by the process is found before the registry and released at revoke.
namespace {
// Stands in for a class factory where its identity and its reference count matter, not the objects
// it makes. Creation therefore fails, with the output cleared if there is one.
class FakeFactory : public QzTest::FakeObject<IClassFactory> {
 public:
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown*, REFIID, void** ppv) override {
    if (ppv) *ppv = nullptr;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }
};
}  // namespace

TEST_F(Activation, RegisteredClassObjectsComeBeforeTheRegistry) {
  FakeFactory factory;
  DWORD cookie = 0;
  // A null object is refused even though the other arguments are good.
  EXPECT_EQ(CoRegisterClassObject(CLSID_QzTestServer, nullptr, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie),
            E_INVALIDARG);
  ASSERT_EQ(CoRegisterClassObject(CLSID_QzTestServer, &factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie),
            S_OK);
  EXPECT_NE(cookie, 0u);
  DWORD second = 0;
  // The class already has a registration, so a second one is refused. The refusal must not keep a
  // reference, which the count after the revoke would show.
  EXPECT_EQ(CoRegisterClassObject(CLSID_QzTestServer, &factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &second),
            CO_E_OBJISREG);

  IClassFactory* found = nullptr;
  ASSERT_EQ(CoGetClassObject(CLSID_QzTestServer, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                             reinterpret_cast<void**>(&found)),
            S_OK);
  // The test server is registered for the same class, so the pointer itself has to be compared to
  // tell which source answered.
  EXPECT_EQ(found, &factory);
  found->Release();

  EXPECT_EQ(CoRevokeClassObject(cookie), S_OK);
  // A cookie is good for one revoke.
  EXPECT_EQ(CoRevokeClassObject(cookie), CO_E_OBJNOTREG);
  // Back to the single reference the factory started with: the registration, the refused one and
  // the lookup have given theirs back. The factory lives on the stack, so a reference kept beyond
  // this test would dangle.
  EXPECT_EQ(factory.Refs(), 1u);
  // Revoked: the registered server answers again.
  ASSERT_EQ(CoGetClassObject(CLSID_QzTestServer, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                             reinterpret_cast<void**>(&found)),
            S_OK);
  EXPECT_NE(found, &factory);
  found->Release();
}

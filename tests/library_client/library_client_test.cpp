// The server Application as a client that loads only the library sees it: registered, activated
// from the library's manifest, and driven late-bound by name. The objects the library makes through
// the platform's components, the print component and the DOM must all answer.
#include <gtest/gtest.h>

#include <windows.h>
#include <objbase.h>
#include <oleauto.h>

#include <atlcomcli.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

namespace {

std::string Hex(HRESULT hr) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(hr));
  return text;
}

// A return value of MAX_PATH means the name was cut short. The folder is then empty rather than
// wrong, and a file name appended to it becomes a relative path.
std::filesystem::path ProgramFolder() {
  wchar_t exe[MAX_PATH];
  const DWORD n = GetModuleFileNameW(nullptr, exe, MAX_PATH);
  return std::filesystem::path(std::wstring(exe, n < MAX_PATH ? n : 0)).parent_path();
}

std::wstring Wide(const std::filesystem::path& path) { return path.wstring(); }

// A member called by name; a failure's EXCEPINFO code replaces DISP_E_EXCEPTION.
HRESULT Call(IDispatch* object, const wchar_t* name, WORD flags, std::vector<ATL::CComVariant> args,
             ATL::CComVariant* result = nullptr) {
  // A null object answers with a failure code, so a lookup that found nothing shows up as a failed
  // expectation instead of a crash.
  if (!object) return E_POINTER;
  DISPID id = 0;
  LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
  HRESULT hr = object->GetIDsOfNames(IID_NULL, names, 1, 0, &id);
  if (FAILED(hr)) return hr;
  // Invoke wants the arguments last to first. These are plain VARIANT copies that share strings
  // and objects with args, which stays the owner and clears them on return; clearing the copies as
  // well would free them twice.
  std::vector<VARIANT> reversed;
  for (auto it = args.rbegin(); it != args.rend(); ++it) reversed.push_back(*it);
  DISPID put = DISPID_PROPERTYPUT;
  DISPPARAMS params = {reversed.empty() ? nullptr : reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
  const bool isPut = (flags & DISPATCH_PROPERTYPUT) != 0;
  // A property put must name its new value with DISPID_PROPERTYPUT. Without that named argument,
  // IDispatch implementations commonly refuse the call.
  if (isPut) {
    params.rgdispidNamedArgs = &put;
    params.cNamedArgs = 1;
  }
  ATL::CComVariant out;
  EXCEPINFO info = {};
  hr = object->Invoke(id, IID_NULL, 0, flags, &params, isPut ? nullptr : &out, &info, nullptr);
  if (hr == DISP_E_EXCEPTION && info.scode) hr = info.scode;
  // The caller of Invoke owns the EXCEPINFO strings. The structure starts zeroed and SysFreeString
  // accepts null, so this also holds for calls that filled in nothing.
  SysFreeString(info.bstrSource);
  SysFreeString(info.bstrDescription);
  SysFreeString(info.bstrHelpFile);
  if (result) *result = out;
  return hr;
}

// Reads a property that should hold an object. A successful read that yields another type or a
// null pointer is turned into E_POINTER, so S_OK in hr means the returned pointer is set. The
// returned pointer has its own reference and outlives the local value.
ATL::CComPtr<IDispatch> Object(IDispatch* object, const wchar_t* name, HRESULT* hr,
                               std::vector<ATL::CComVariant> args = {}) {
  ATL::CComVariant value;
  *hr = Call(object, name, DISPATCH_PROPERTYGET, std::move(args), &value);
  ATL::CComPtr<IDispatch> found;
  if (SUCCEEDED(*hr) && value.vt == VT_DISPATCH && value.pdispVal) found = value.pdispVal;
  else if (SUCCEEDED(*hr)) *hr = E_POINTER;
  return found;
}

using EntryPoint = HRESULT(STDAPICALLTYPE*)();

// The library loaded and registered, the server Application made from the library's manifest; all
// undone at the end. Registry and files live in a private folder.
class LibraryClient : public ::testing::Test {
 protected:
  // The registry variable is set once, before the first SetUp registers the library, so
  // registration writes to the private file.
  static void SetUpTestSuite() {
    std::string pattern = (std::filesystem::temp_directory_path() / "talmaris-library-client-XXXXXX").string();
    ASSERT_NE(nullptr, mkdtemp(pattern.data()));
    folder_ = new std::filesystem::path(pattern);
    setenv("TALMARIS_REGISTRY_FILE", (*folder_ / "registry.reg").c_str(), 1);
  }
  static void TearDownTestSuite() {
    std::error_code ignored;
    std::filesystem::remove_all(*folder_, ignored);
    delete folder_;
    folder_ = nullptr;
  }

  // The order matters: COM first, then the library, its registration and its activation context,
  // and last the object. A fatal assertion skips the test body but not TearDown, which is why each
  // member starts at a value that TearDown can recognise as not acquired.
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    library_ = Wide(ProgramFolder() / "libPandeli.so");
    module_ = LoadLibraryW(library_.c_str());
    ASSERT_NE(nullptr, module_) << "cannot load " << (ProgramFolder() / "libPandeli.so").string();
    auto entry = [&](const char* name) {
      return reinterpret_cast<EntryPoint>(reinterpret_cast<void (*)()>(GetProcAddress(module_, name)));
    };
    // Looked up before registration, so that TearDown can undo the registration even when a later
    // step of SetUp fails.
    unregister_ = entry("DllUnregisterServer");
    EntryPoint registerServer = entry("DllRegisterServer");
    ASSERT_TRUE(registerServer && unregister_);
    ASSERT_EQ(S_OK, registerServer());

    ACTCTXW request = {};
    request.cbSize = sizeof request;
    // The flag makes lpResourceName count: the manifest is read from resource 2 inside the
    // library, not from a separate file.
    request.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
    request.lpSource = library_.c_str();
    request.lpResourceName = MAKEINTRESOURCEW(2);
    context_ = CreateActCtxW(&request);
    ASSERT_NE(INVALID_HANDLE_VALUE, context_);
    // The context has to be active before the next two calls, since the ProgID and the class are
    // to be resolved through the manifest.
    ASSERT_TRUE(ActivateActCtx(context_, &cookie_));
    CLSID clsid = {};
    ASSERT_EQ(S_OK, CLSIDFromProgID(L"Talmaris.TalmarisServer", &clsid));
    ASSERT_EQ(S_OK, CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, reinterpret_cast<void**>(&app_)));
  }

  // Runs SetUp backwards. The object goes first because its Release runs code inside the library,
  // and unregister_ also points there, so both come before FreeLibrary. CoFreeUnusedLibraries lets
  // COM drop libraries it loaded itself, and CoUninitialize balances the initialisation at the
  // end.
  void TearDown() override {
    app_.Release();
    if (cookie_) DeactivateActCtx(0, cookie_);
    if (context_ != INVALID_HANDLE_VALUE) ReleaseActCtx(context_);
    CoFreeUnusedLibraries();
    if (unregister_) {
      EXPECT_EQ(S_OK, unregister_());
    }
    if (module_) FreeLibrary(module_);
    CoUninitialize();
  }

  static std::filesystem::path* folder_;
  std::wstring library_;
  HMODULE module_ = nullptr;
  EntryPoint unregister_ = nullptr;
  HANDLE context_ = INVALID_HANDLE_VALUE;
  ULONG_PTR cookie_ = 0;
  ATL::CComPtr<IDispatch> app_;
};

std::filesystem::path* LibraryClient::folder_ = nullptr;

TEST_F(LibraryClient, ObjectsMadeByTheComponentsAnswer) {
  for (const wchar_t* name : {L"TransientGeometry", L"ContentCenter", L"UnitsOfMeasure", L"TransientBRep",
                              L"StylesManager", L"TransientObjects"}) {
    SCOPED_TRACE(std::string(name, name + wcslen(name)));
    HRESULT hr = S_OK;
    ATL::CComPtr<IDispatch> object = Object(app_, name, &hr);
    EXPECT_EQ(S_OK, hr) << Hex(hr);
    EXPECT_NE(nullptr, object.p);
    // The same object on the next read: the Application keeps what it made.
    ATL::CComPtr<IDispatch> again = Object(app_, name, &hr);
    // The first reference is still held here, so equal addresses mean the same object and not a
    // new one at a reused address.
    EXPECT_EQ(object.p, again.p);
  }
}

TEST_F(LibraryClient, ADocumentsPrintManagerKeepsItsSettings) {
  HRESULT hr = S_OK;
  ATL::CComPtr<IDispatch> documents = Object(app_, L"Documents", &hr);
  ASSERT_TRUE(documents) << Hex(hr);
  const std::filesystem::path part = *folder_ / "print.zpf";
  {
    // The inner block closes the stream, so the whole document is on disk before Open reads it.
    std::ofstream file(part, std::ios::binary);
    file << "{\"format\": \"talmaris-document\", \"formatVersion\": 1, \"documentType\": 1, "
            "\"identity\": \"{3D1C5B7E-8A24-4F69-B0D3-6E2A9C4F7B16}\", \"savedBy\": 1, "
            "\"applicationClassIds\": [\"{00000000-0000-0000-0000-000000000000}\", "
            "\"{00000000-0000-0000-0000-000000000000}\"], \"references\": []}\n";
  }
  ATL::CComVariant opened;
  ASSERT_EQ(S_OK, Call(documents, L"Open", DISPATCH_METHOD, {ATL::CComVariant(Wide(part).c_str())}, &opened));
  ASSERT_EQ(VT_DISPATCH, opened.vt);
  ATL::CComPtr<IDispatch> print = Object(opened.pdispVal, L"PrintManager", &hr);
  ASSERT_TRUE(print) << Hex(hr);
  EXPECT_EQ(S_OK, Call(print, L"NumberOfCopies", DISPATCH_PROPERTYPUT, {ATL::CComVariant(static_cast<LONG>(3))}));
  ATL::CComVariant copies;
  EXPECT_EQ(S_OK, Call(print, L"NumberOfCopies", DISPATCH_PROPERTYGET, {}, &copies));
  EXPECT_EQ(VT_I4, copies.vt);
  EXPECT_EQ(3, copies.lVal);
  // The print manager is let go before its document closes; opened keeps the document itself alive
  // through the Close call.
  print.Release();
  EXPECT_EQ(S_OK, Call(opened.pdispVal, L"Close", DISPATCH_METHOD, {ATL::CComVariant(true)}));
}

// A journal is read with the DOM: a well-formed one reaches the search for its add-in, which no
// add-in here answers (without the DOM the replay stops at "Class not registered").
TEST_F(LibraryClient, AJournalReplayReadsTheJournal) {
  const std::filesystem::path journal = *folder_ / "replay.jtc";
  {
    std::ofstream file(journal, std::ios::binary);
    file << "<Journal><AddIn Id=\"{0A1B2C3D-1111-4A4A-8B8B-0000000000FF}\"><Step/></AddIn></Journal>\n";
  }
  ATL::CComVariant can;
  ASSERT_EQ(S_OK, Call(app_, L"_CanReplayTranscript", DISPATCH_PROPERTYGET, {}, &can));
  // E_FAIL is the result of the add-in search finding nothing, so it shows that parsing succeeded.
  EXPECT_EQ(E_FAIL, Call(app_, L"_ReplayTranscript", DISPATCH_METHOD, {ATL::CComVariant(Wide(journal).c_str())}));
  // A damaged journal fails with the DOM's own parse error.
  {
    std::ofstream file(journal, std::ios::binary | std::ios::trunc);
    file << "<Journal><AddIn";
  }
  const HRESULT damaged = Call(app_, L"_ReplayTranscript", DISPATCH_METHOD, {ATL::CComVariant(Wide(journal).c_str())});
  // Three checks together place the failure: it failed, the DOM class was there to be made, and
  // the replay did not get as far as the add-in search, which would give E_FAIL.
  EXPECT_TRUE(FAILED(damaged));
  EXPECT_NE(REGDB_E_CLASSNOTREG, damaged) << Hex(damaged);
  EXPECT_NE(E_FAIL, damaged) << Hex(damaged);
}

}  // namespace

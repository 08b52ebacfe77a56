// An add-in command from start to end, as an in-process add-in writes it: the server Application
// opens a part, the add-in registers a command with the change manager, runs it through a change
// processor whose execute event makes the change, then undoes and redoes it through the
// TransactionManager. Prints one line per step; exits 0 when every step did what it should.
//
// The change itself is written through the document library's private document support, the way
// a sibling library of the same process changes model data.
#include <windows.h>
#include <objbase.h>
#include <oleauto.h>

#include <atlcomcli.h>

#include <QzTalmaris.h>
#include <qzprivateinterfaces.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "qztext.h"
#include "rsedatabase.h"
#include "rsedocumentfile.h"
#include "run_registration.h"

namespace {

#ifdef _WIN32
constexpr const wchar_t* kLibraryFile = L"Pandeli.dll";
#else
constexpr const wchar_t* kLibraryFile = L"libPandeli.so";
#endif
// The one dispatch id NoteCommand acts on; its Invoke answers every other id with S_OK and does
// nothing.
constexpr DISPID kOnExecute = 0x0300E2B1;

// Raised only by Report and read at the end of main, where zero gives exit code 0.
int g_failures = 0;

void Report(const std::string& step, bool ok, const std::string& outcome) {
  std::printf("%s: %s%s\n", step.c_str(), outcome.c_str(), ok ? "" : " (FAILED)");
  if (!ok) ++g_failures;
}

// The ten characters and their terminator fit the buffer, and the unsigned cast keeps the bit
// pattern, so E_POINTER prints as 0x80004003.
std::string Hex(HRESULT hr) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(hr));
  return text;
}

// A late-bound call by name; a property put takes its value last.
HRESULT Invoke(IDispatch* object, const wchar_t* name, WORD flags, std::vector<ATL::CComVariant> args,
               ATL::CComVariant* result = nullptr) {
  DISPID id = 0;
  LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
  // A null object becomes an ordinary failure here, so callers can hand on whatever Property
  // returned without testing it first.
  if (!object) return E_POINTER;
  HRESULT hr = object->GetIDsOfNames(IID_NULL, names, 1, 0, &id);
  if (FAILED(hr)) return hr;
  // DISPPARAMS takes arguments last to first, so {a, b} becomes rgvarg[0] = b and rgvarg[1] = a.
  // The copies are shallow: args still owns the strings and references and has to outlive the
  // call.
  std::vector<VARIANT> reversed(args.rbegin(), args.rend());
  // Automation requires the new value of a property put to be a named argument with this id.
  // Because the value is last in args, reversing puts it in rgvarg[0], the slot the single named
  // argument describes.
  DISPID put = DISPID_PROPERTYPUT;
  const bool isPut = flags == DISPATCH_PROPERTYPUT;
  DISPPARAMS params = {reversed.data(), isPut ? &put : nullptr, static_cast<UINT>(reversed.size()), isPut ? 1u : 0u};
  ATL::CComVariant out;
  hr = object->Invoke(id, IID_NULL, 0, flags, &params, isPut ? nullptr : &out, nullptr, nullptr);
  if (result) *result = out;
  return hr;
}

// Gives null when the call fails or yields something other than an object. The HRESULT is dropped;
// a later Invoke on the null pointer then fails with E_POINTER.
ATL::CComPtr<IDispatch> Property(IDispatch* object, const wchar_t* name, std::vector<ATL::CComVariant> args = {}) {
  ATL::CComVariant value;
  ATL::CComPtr<IDispatch> found;
  if (SUCCEEDED(Invoke(object, name, DISPATCH_PROPERTYGET, std::move(args), &value)) && value.vt == VT_DISPATCH)
    found = value.pdispVal;
  return found;
}

// The note the command writes; empty when the document has none.
std::wstring Note(IDispatch* document) {
  ATL::CComQIPtr<_IQzTalmarisDocumentSupport> support(document);
  RSeDatabase* database = nullptr;
  // The question mark keeps a document that cannot be read apart from one without a note, so the
  // undo step, which expects empty text, does not pass merely because reading failed.
  if (!support || FAILED(support->GetDatabase(&database)) || !database) return L"?";
  return database->GetValue(L"note").value_or(L"");
}

// The add-in's command sink: its execute event writes the note into the document it is given.
class NoteCommand : public ChangeProcessorSink {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    // All three ids lead to the same pointer, because the event interface is called through
    // IDispatch::Invoke and adds no methods of its own.
    if (riid != IID_IUnknown && riid != IID_IDispatch && riid != DIID_ChangeProcessorSink) return E_NOINTERFACE;
    *ppv = static_cast<IDispatch*>(this);
    AddRef();
    return S_OK;
  }
  // The count never deletes the object: RunTheCommand keeps the sink on its stack, and the initial
  // 1 stands for that owner.
  ULONG STDMETHODCALLTYPE AddRef() override { return ++m_refs; }
  ULONG STDMETHODCALLTYPE Release() override { return --m_refs; }
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    *count = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  // OnExecute(Document, Context, Succeeded): the arguments arrive last first.
  HRESULT STDMETHODCALLTYPE Invoke(DISPID dispid, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*,
                                   UINT*) override {
    if (dispid != kOnExecute) return S_OK;
    // With three arguments reversed, rgvarg[2] is the Document, rgvarg[1] the Context and
    // rgvarg[0] the Succeeded flag.
    ATL::CComQIPtr<_IQzTalmarisDocumentSupport> support(params->rgvarg[2].pdispVal);
    RSeDatabase* database = nullptr;
    // The tests run left to right, so SetValue is reached only with a database in hand; a failure
    // at any point leaves written false.
    const bool written = support && SUCCEEDED(support->GetDatabase(&database)) && database &&
                         database->SetValue(L"note", L"checked by the add-in").IsSuccess();
    // Succeeded is passed by reference and is the way a failed change is told to the caller, since
    // the method itself returns S_OK either way. On success the flag is left as it came.
    if (!written) *params->rgvarg[0].pboolVal = VARIANT_FALSE;
    return S_OK;
  }

 private:
  ULONG m_refs = 1;
};

// A failure to open or to define the command ends the function, as later steps need both objects.
// Run, undo and redo are each reported even when the one before failed.
void RunTheCommand(IDispatch* app, const std::filesystem::path& part) {
  ATL::CComPtr<IDispatch> documents = Property(app, L"Documents");
  ATL::CComVariant opened;
  HRESULT hr = Invoke(documents, L"Open", DISPATCH_METHOD, {ATL::CComVariant(QzText::FromUtf8(part.string()).c_str())},
                      &opened);
  Report("open", SUCCEEDED(hr) && opened.vt == VT_DISPATCH, SUCCEEDED(hr) ? part.filename().string() : Hex(hr));
  if (FAILED(hr) || opened.vt != VT_DISPATCH) return;
  IDispatch* document = opened.pdispVal;

  // The add-in's commands live under its client id.
  ATL::CComPtr<IDispatch> manager = Property(app, L"ChangeManager");
  ATL::CComVariant definitions, definition, processor;
  // Each call feeds the next: the client id gives a definitions collection, the collection gives
  // the definition, and the definition gives the processor. The first failure skips the rest and
  // its code is what gets reported.
  hr = Invoke(manager, L"Add", DISPATCH_METHOD, {ATL::CComVariant(L"{6B0E52A4-91C3-4D7E-A1F0-3C2B7E9D5A10}")},
              &definitions);
  if (SUCCEEDED(hr))
    hr = Invoke(definitions.pdispVal, L"Add", DISPATCH_METHOD,
                {ATL::CComVariant(L"AddNote"), ATL::CComVariant(L"Add a note")}, &definition);
  if (SUCCEEDED(hr)) hr = Invoke(definition.pdispVal, L"CreateChangeProcessor", DISPATCH_METHOD, {}, &processor);
  Report("define", SUCCEEDED(hr) && processor.vt == VT_DISPATCH, SUCCEEDED(hr) ? "AddNote" : Hex(hr));
  if (FAILED(hr) || processor.vt != VT_DISPATCH) return;

  // Declared before the connection point pointers, so it is destroyed after them.
  NoteCommand sink;
  ATL::CComQIPtr<IConnectionPointContainer> container(processor.pdispVal);
  ATL::CComPtr<IConnectionPoint> point;
  DWORD cookie = 0;
  hr = container ? container->FindConnectionPoint(DIID_ChangeProcessorSink, &point) : E_NOINTERFACE;
  // The sink has to be connected before Execute, because the note is written only in its event
  // handler.
  if (SUCCEEDED(hr)) hr = point->Advise(static_cast<IDispatch*>(&sink), &cookie);
  if (SUCCEEDED(hr)) hr = Invoke(processor.pdispVal, L"Execute", DISPATCH_METHOD, {opened});
  // Kept for the redo step, which must bring back exactly this text.
  const std::wstring afterRun = Note(document);
  Report("run", SUCCEEDED(hr) && !afterRun.empty(), SUCCEEDED(hr) ? QzText::ToUtf8(afterRun) : Hex(hr));

  ATL::CComPtr<IDispatch> transactions = Property(app, L"TransactionManager");
  // Undo goes through the application's transaction manager and not through the command, so it
  // also shows that the change was recorded as a transaction.
  hr = Invoke(transactions, L"UndoTransaction", DISPATCH_METHOD, {});
  const std::wstring afterUndo = Note(document);
  Report("undo", SUCCEEDED(hr) && afterUndo.empty(), SUCCEEDED(hr) ? "note gone" : Hex(hr));
  hr = Invoke(transactions, L"RedoTransaction", DISPATCH_METHOD, {});
  const std::wstring afterRedo = Note(document);
  Report("redo", SUCCEEDED(hr) && afterRedo == afterRun, SUCCEEDED(hr) ? QzText::ToUtf8(afterRedo) : Hex(hr));

  // Ends the connection while the sink still exists; the sink is a local object, and an event sent
  // after this function returns would reach a dead one.
  if (point) point->Unadvise(cookie);
  Invoke(definitions.pdispVal, L"Delete", DISPATCH_METHOD, {});
  Invoke(documents, L"CloseAll", DISPATCH_METHOD, {});
}

using EntryPoint = HRESULT(STDAPICALLTYPE*)();

EntryPoint Entry(HMODULE module, const char* name) {
  // The detour through a plain void function pointer avoids the compiler warning about casting
  // between unlike function types. A missing module gives null, just as a missing export does.
  return module ? reinterpret_cast<EntryPoint>(reinterpret_cast<void (*)()>(GetProcAddress(module, name))) : nullptr;
}

std::wstring BesideThisProgram(const wchar_t* file) {
  wchar_t exe[MAX_PATH];
  const DWORD n = GetModuleFileNameW(nullptr, exe, MAX_PATH);
  // A full buffer means the path was cut short, so it is treated as empty and the bare file name
  // is returned. Otherwise the program name is replaced: "/opt/x/app" and "lib.so" give
  // "/opt/x/lib.so".
  std::wstring path(exe, n < MAX_PATH ? n : 0);
  const size_t sep = path.find_last_of(L"\\/");
  return (sep == std::wstring::npos ? std::wstring() : path.substr(0, sep + 1)) + file;
}

// The library's manifest (resource 2), which declares the server class, active for the scope.
class ManifestScope {
 public:
  explicit ManifestScope(const std::wstring& library) {
    ACTCTXW request = {};
    request.cbSize = sizeof request;
    // Without this flag the resource name set below would be ignored.
    request.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
    request.lpSource = library.c_str();
    request.lpResourceName = MAKEINTRESOURCEW(2);
    m_context = CreateActCtxW(&request);
    // Activation is tried only on a valid context, and m_cookie has a meaning only when m_active
    // is true.
    m_active = m_context != INVALID_HANDLE_VALUE && ActivateActCtx(m_context, &m_cookie);
  }
  // Undoes the constructor in reverse: the context leaves the thread's activation stack before its
  // handle is released.
  ~ManifestScope() {
    if (m_active) DeactivateActCtx(0, m_cookie);
    if (m_context != INVALID_HANDLE_VALUE) ReleaseActCtx(m_context);
  }
  // A copy would deactivate the same cookie and release the same handle a second time.
  ManifestScope(const ManifestScope&) = delete;
  ManifestScope& operator=(const ManifestScope&) = delete;
  bool Active() const { return m_active; }

 private:
  HANDLE m_context = INVALID_HANDLE_VALUE;
  ULONG_PTR m_cookie = 0;
  bool m_active = false;
};

}  // namespace

int main() {
  // A fresh folder of this run, made with owner-only access under a name nobody can take first.
  std::error_code ec;
  const std::filesystem::path base = std::filesystem::temp_directory_path(ec);
  std::string pattern = ((ec ? std::filesystem::path("/tmp") : base) / "talmaris-change-command-XXXXXX").string();
  // mkdtemp overwrites the six X characters in place, so pattern holds the real folder name
  // afterwards and is used as the path below.
  if (!mkdtemp(pattern.data())) {
    Report("folder", false, pattern);
    return 1;
  }
  const std::filesystem::path folder = pattern;
#ifndef _WIN32
  // A registry file of this run only, unless the caller names one.
  if (!std::getenv("TALMARIS_REGISTRY_FILE")) setenv("TALMARIS_REGISTRY_FILE", (folder / "registry.reg").c_str(), 1);
#endif
  RSeDocumentRecord record;
  record.documentType = 1;
  const std::filesystem::path part = folder / "plate.zpf";
  Report("part file", SUCCEEDED(RSeDocumentFile::Write(QzText::FromUtf8(part.string()), record)), part.string());

  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  const std::wstring library = BesideThisProgram(kLibraryFile);
  HMODULE module = LoadLibraryW(library.c_str());
  EntryPoint registerServer = Entry(module, "DllRegisterServer");
  EntryPoint unregisterServer = Entry(module, "DllUnregisterServer");
  // Registration gets a null entry unless both exports were found, so nothing is registered
  // through a library that has no export to take it back.
  const QzExample::RunRegistration registration =
      QzExample::RegisterForRun(registerServer && unregisterServer ? registerServer : nullptr, library);
  HRESULT hr = registration.result;
  Report("register", SUCCEEDED(hr), SUCCEEDED(hr) ? (registration.written ? "done" : "already registered") : Hex(hr));
  if (SUCCEEDED(hr)) {
    // The manifest stays active for the whole if statement. The app pointer is declared inside it
    // and is therefore released first, while the context still stands.
    if (ManifestScope manifest(library); manifest.Active()) {
      CLSID clsid = {};
      ATL::CComPtr<IDispatch> app;
      hr = CLSIDFromProgID(L"Talmaris.TalmarisServer", &clsid);
      if (SUCCEEDED(hr))
        hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, reinterpret_cast<void**>(&app));
      Report("server", SUCCEEDED(hr), SUCCEEDED(hr) ? "started" : Hex(hr));
      if (app) RunTheCommand(app, part);
    } else {
      Report("activation context", false, std::to_string(GetLastError()));
    }
    CoFreeUnusedLibraries();
    // Only what this run registered goes.
    QzExample::UndoRunRegistration(unregisterServer, registration);
  }
  // Comes after the unregistering, because unregisterServer points into this module.
  if (module) FreeLibrary(module);
  CoUninitialize();
  std::filesystem::remove_all(folder, ec);
  return g_failures == 0 ? 0 : 1;
}

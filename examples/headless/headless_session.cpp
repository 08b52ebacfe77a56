/*
 * Runs a scripted client session against the COM server and reports each step as a line of text.
 * RunHeadlessSession writes template, document and project files, loads and registers the library,
 * activates its manifest, creates the Application and hands it to UseTheServer, then takes these
 * down in reverse. Calls on the server's objects go by name through Call, with thin readers on top
 * that turn failures into null, empty text or -1. A Session object carries the reporter and the
 * failure count through the steps, and that count is the return value.
 */
#include "headless_session.h"

#include <windows.h>
#include <objbase.h>
#include <oleauto.h>

#include <atlcomcli.h>

#include <QzTalmaris.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <new>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include "qztext.h"
#include "rsedocumentfile.h"
#include "run_registration.h"

namespace {

constexpr const wchar_t* kProgId = L"Talmaris.TalmarisServer";
constexpr LONG kPartDocument = kPartDocumentObject;
constexpr LONG kAssemblyDocument = kAssemblyDocumentObject;

// A document type as the type library names it, with its number: "12290 (kPartDocumentObject)".
std::string DocumentTypeText(LONG type) {
  // A number outside the table is printed bare, so the -1 that Number gives for an unreadable
  // property shows as "-1".
  static const struct {
    LONG type;
    const char* name;
  } names[] = {
      {kPartDocumentObject, "kPartDocumentObject"},
      {kAssemblyDocumentObject, "kAssemblyDocumentObject"},
      {kDrawingDocumentObject, "kDrawingDocumentObject"},
      {kPresentationDocumentObject, "kPresentationDocumentObject"},
      {kNestingDocumentObject, "kNestingDocumentObject"},
      {kUnknownDocumentObject, "kUnknownDocumentObject"},
  };
  for (const auto& n : names)
    if (n.type == type) return std::to_string(type) + " (" + n.name + ")";
  return std::to_string(type);
}

#ifdef _WIN32
constexpr const wchar_t* kLibraryFile = L"Pandeli.dll";
#else
constexpr const wchar_t* kLibraryFile = L"libPandeli.so";
#endif

std::string Hex(HRESULT hr) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(hr));
  return text;
}

// Takes the three states of the visibility reader in UseTheServer: 1, 0, and -1 for a value that
// could not be read.
const char* Shown(int visible) { return visible == 1 ? "visible" : visible == 0 ? "hidden" : "unknown"; }

std::string Utf8(const std::wstring& text) { return QzText::ToUtf8(text); }

std::wstring Wide(const std::filesystem::path& path) { return QzText::FromUtf8(path.string()); }

std::wstring BesideThisProgram(const wchar_t* file) {
  wchar_t exe[MAX_PATH];
  // A return value of MAX_PATH means a truncated path, which is dropped; the result is then the
  // bare file name, left to the loader's own search.
  const DWORD n = GetModuleFileNameW(nullptr, exe, MAX_PATH);
  std::wstring path(exe, n < MAX_PATH ? n : 0);
  const size_t sep = path.find_last_of(L"\\/");
  return (sep == std::wstring::npos ? std::wstring() : path.substr(0, sep + 1)) + file;
}

// A member called by name, as a script calls it: arguments first to last; a property put takes
// its value last.
HRESULT Call(IDispatch* object, const wchar_t* name, WORD flags, std::vector<ATL::CComVariant> args,
             ATL::CComVariant* result = nullptr) {
  if (!object) return E_POINTER;
  DISPID id = 0;
  LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
  HRESULT hr = object->GetIDsOfNames(IID_NULL, names, 1, 0, &id);
  if (FAILED(hr)) return hr;
  std::vector<VARIANT> reversed;
  // Automation takes arguments last to first: {type, template} is sent as template, type. The
  // entries are shallow copies whose strings and references still belong to args, so reversed must
  // not clear them.
  for (auto it = args.rbegin(); it != args.rend(); ++it) reversed.push_back(*it);
  DISPID put = DISPID_PROPERTYPUT;
  DISPPARAMS params = {reversed.empty() ? nullptr : reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
  // The value of a property put has to be a named argument; it was last in args, so after
  // reversing it is rgvarg[0], which the one named id describes.
  if (flags & DISPATCH_PROPERTYPUT) {
    params.rgdispidNamedArgs = &put;
    params.cNamedArgs = 1;
  }
  VARIANT out;
  VariantInit(&out);
  hr = object->Invoke(id, IID_NULL, 0, flags, &params, (flags & DISPATCH_PROPERTYPUT) ? nullptr : &out, nullptr,
                      nullptr);
  // Attach moves the value into result without copying it, so out must not be cleared on that
  // path. With no result to take it, out is cleared here, or a returned string or object would
  // leak.
  if (result) {
    result->Clear();
    result->Attach(&out);
  } else {
    VariantClear(&out);
  }
  return hr;
}

HRESULT Get(IDispatch* object, const wchar_t* name, ATL::CComVariant* result, std::vector<ATL::CComVariant> args = {}) {
  return Call(object, name, DISPATCH_PROPERTYGET, std::move(args), result);
}

// An object property read by name.
ATL::CComPtr<IDispatch> Object(IDispatch* object, const wchar_t* name, HRESULT* hr) {
  // A null return always comes with a failing *hr: a call that succeeds but yields no object is
  // turned into E_FAIL, so callers can test the pointer alone and still report a code.
  ATL::CComVariant value;
  *hr = Get(object, name, &value);
  ATL::CComPtr<IDispatch> found;
  if (SUCCEEDED(*hr) && value.vt == VT_DISPATCH && value.pdispVal) found = value.pdispVal;
  else if (SUCCEEDED(*hr)) *hr = E_FAIL;
  return found;
}

std::wstring Text(const ATL::CComVariant& value) {
  // The length comes from the BSTR itself, so embedded null characters survive. Any other variant
  // type, including the empty one left by a failed call, reads as empty text.
  return value.vt == VT_BSTR && value.bstrVal ? std::wstring(value.bstrVal, SysStringLen(value.bstrVal)) : L"";
}

LONG Number(IDispatch* object, const wchar_t* name) {
  ATL::CComVariant value;
  // Accepts whatever converts to a 32-bit integer. The -1 for failure matches neither document
  // type asked for and fails the locale test, so callers need no separate check.
  if (FAILED(Get(object, name, &value)) || FAILED(value.ChangeType(VT_I4))) return -1;
  return value.lVal;
}

// The session's folder: templates, a file to open and the project that names them.
struct Fixture {
  std::filesystem::path root;
  std::filesystem::path templates;
  std::filesystem::path files;
  std::filesystem::path bracket;
  std::filesystem::path project;
  // Set only when MakeFixture chose the folder itself; it decides whether the folder is deleted at
  // the end, so a folder named by the caller is kept.
  bool temporary = false;
};

std::string ProjectField(const std::filesystem::path& path) {
  std::string text;
  for (char c : path.string()) {
    // Escapes the percent sign, the bar and control characters as a percent sign and two hex
    // digits: "a%b|c" becomes "a%25b%7Cc". The cast matters where char is signed, since the bytes
    // of a UTF-8 letter would otherwise be negative and count as control characters.
    if (c == '%' || c == '|' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
      char escaped[4];
      std::snprintf(escaped, sizeof escaped, "%%%02X", static_cast<unsigned char>(c));
      text += escaped;
    } else {
      text += c;
    }
  }
  return text;
}

// Fills in the paths first, then creates the folders, the documents and the project file. The
// first document that cannot be written stops the rest, and its code is returned.
HRESULT MakeFixture(const std::wstring& chosen, Fixture* fixture) {
  std::error_code ec;
  if (chosen.empty()) {
    std::random_device random;
    const std::filesystem::path base = std::filesystem::temp_directory_path(ec);
    if (ec) return E_FAIL;
    fixture->root = base / ("talmaris-headless-" + std::to_string(random()));
    fixture->temporary = true;
  } else {
    fixture->root = std::filesystem::path(Utf8(chosen));
  }
  fixture->templates = fixture->root / "templates";
  fixture->files = fixture->root / "files";
  fixture->bracket = fixture->files / "bracket.zpf";
  fixture->project = fixture->root / "headless.zjf";
  std::filesystem::create_directories(fixture->templates, ec);
  std::filesystem::create_directories(fixture->files, ec);
  if (ec) return E_FAIL;
  RSeDocumentRecord part;
  part.documentType = 1;
  RSeDocumentRecord assembly;
  assembly.documentType = 2;
  RSeDocumentRecord bracket;
  bracket.documentType = 1;
  // UseTheServer later asks for this state by name and expects it in the document's full name, so
  // the two spellings must agree.
  bracket.modelStates = {L"Large"};
  HRESULT hr = RSeDocumentFile::Write(Wide(fixture->templates / "Standard.zpf"), part);
  if (SUCCEEDED(hr)) hr = RSeDocumentFile::Write(Wide(fixture->templates / "Standard.zaf"), assembly);
  if (SUCCEEDED(hr)) hr = RSeDocumentFile::Write(Wide(fixture->bracket), bracket);
  if (FAILED(hr)) return hr;
  // Binary mode keeps the line ends as written on every platform. The stream closes when the
  // function returns, before the server is told to read the file.
  std::ofstream project(fixture->project, std::ios::binary);
  project << "TalmarisProject 1\n"
          << "Workspace=" << ProjectField(fixture->files) << "\n"
          << "TemplatesFolder=" << ProjectField(fixture->templates) << "\n";
  return project.good() ? S_OK : E_FAIL;
}

using EntryPoint = HRESULT(STDAPICALLTYPE*)();

EntryPoint Entry(HMODULE module, const char* name) {
  // Expects a loaded module, which callers check first; an export that is not found comes back as
  // null.
  return reinterpret_cast<EntryPoint>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

class Session {
 public:
  // Keeps only a reference to the reporter, so the function passed in has to outlive the Session.
  Session(const std::function<void(const std::string&)>& report) : m_report(report) {}

  void Step(const std::string& step, bool ok, const std::string& outcome) {
    // A failed registration with E_NOINTERFACE, for example, reads "register: error 0x80004002
    // (FAILED)".
    m_report(step + ": " + outcome + (ok ? "" : " (FAILED)"));
    if (!ok) ++m_failures;
  }
  void Failed(const std::string& step, HRESULT hr) { Step(step, false, "error " + Hex(hr)); }
  int Failures() const { return m_failures; }

 private:
  const std::function<void(const std::string&)>& m_report;
  int m_failures = 0;
};

// Everything done through the Application, by name; every reference is released on the way out.
void UseTheServer(Session& s, IDispatch* app, const Fixture& fixture) {
  // Reused from step to step, so each block has to set it before testing it. Only the project, the
  // document collection and the enumerator end the function when missing; other failures are
  // counted and the next step runs.
  HRESULT hr = S_OK;
  ATL::CComPtr<IDispatch> locations = Object(app, L"FileLocations", &hr);
  if (!locations) return s.Failed("project", hr);
  // Making the project current should change the workspace. Reading Workspace back and comparing
  // it with the fixture's folder shows that the file was parsed and its escaped paths decoded.
  hr = Call(locations, L"FileLocationsFile", DISPATCH_PROPERTYPUT, {ATL::CComVariant(Wide(fixture.project).c_str())});
  ATL::CComVariant workspace;
  if (SUCCEEDED(hr)) hr = Get(locations, L"Workspace", &workspace);
  if (FAILED(hr)) return s.Failed("project", hr);
  s.Step("project", Text(workspace) == Wide(fixture.files), "workspace " + Utf8(Text(workspace)));

  ATL::CComPtr<IDispatch> documents = Object(app, L"Documents", &hr);
  if (!documents) return s.Failed("documents", hr);

  struct NewDocument {
    const char* step;
    LONG type;
  };
  ATL::CComPtr<IDispatch> part;
  for (const NewDocument& d : {NewDocument{"new part", kPartDocument}, NewDocument{"new assembly", kAssemblyDocument}}) {
    ATL::CComVariant templateFile;
    hr = Call(app, L"GetTemplateFile", DISPATCH_METHOD, {ATL::CComVariant(d.type)}, &templateFile);
    // A call that succeeds but names no template counts as a failure too, reported as E_FAIL. The
    // loop goes on, so a failed part does not keep the assembly from being tried.
    if (FAILED(hr) || Text(templateFile).empty()) {
      s.Failed(d.step, FAILED(hr) ? hr : E_FAIL);
      continue;
    }
    ATL::CComVariant added;
    hr = Call(documents, L"Add", DISPATCH_METHOD, {ATL::CComVariant(d.type), templateFile}, &added);
    if (FAILED(hr) || added.vt != VT_DISPATCH || !added.pdispVal) {
      s.Failed(d.step, FAILED(hr) ? hr : E_FAIL);
      continue;
    }
    const LONG type = Number(added.pdispVal, L"DocumentType");
    const std::wstring used = Text(templateFile);
    const size_t sep = used.find_last_of(L"\\/");
    s.Step(d.step, type == d.type,
           "type " + DocumentTypeText(type) + " from " + Utf8(sep == std::wstring::npos ? used : used.substr(sep + 1)));
    // Takes a reference of its own, because added releases its reference at the end of this pass.
    // If the part could not be made, this stays null and the transaction step fails.
    if (d.type == kPartDocument) part = added.pdispVal;
  }

  // Open with options: a model state of the file, in a name-value map made by the Application.
  {
    ATL::CComPtr<IDispatch> transients = Object(app, L"TransientObjects", &hr);
    ATL::CComVariant map;
    // When the TransientObjects property fails, hr already holds that error; the calls below are
    // then skipped and it is the code reported.
    if (transients) hr = Call(transients, L"CreateNameValueMap", DISPATCH_METHOD, {}, &map);
    if (SUCCEEDED(hr) && map.vt == VT_DISPATCH && map.pdispVal)
      hr = Call(map.pdispVal, L"Add", DISPATCH_METHOD, {ATL::CComVariant(L"ModelState"), ATL::CComVariant(L"Large")});
    ATL::CComVariant opened;
    if (SUCCEEDED(hr) && map.vt == VT_DISPATCH && map.pdispVal)
      hr = Call(documents, L"OpenWithOptions", DISPATCH_METHOD, {ATL::CComVariant(Wide(fixture.bracket).c_str()), map},
                &opened);
    if (FAILED(hr) || opened.vt != VT_DISPATCH || !opened.pdispVal) {
      s.Failed("open with options", FAILED(hr) ? hr : E_FAIL);
    } else {
      ATL::CComVariant name;
      Get(opened.pdispVal, L"FullDocumentName", &name);
      // A document opened in a model state is expected to add the state in angle brackets to its
      // path, as in "bracket.zpf<Large>".
      const std::wstring expected = Wide(fixture.bracket) + L"<Large>";
      s.Step("open with options", Text(name) == expected, Utf8(Text(name)));
    }
  }

  // One change inside a transaction of the part: a work-feature visibility, ended, then undone.
  if (part) {
    ATL::CComPtr<IDispatch> manager = Object(app, L"TransactionManager", &hr);
    // Without a manager this stays null while hr keeps the manager's error, so the calls that
    // follow are skipped and the step reports that code.
    ATL::CComPtr<IDispatch> visibility = manager ? Object(part, L"ObjectVisibility", &hr) : nullptr;
    // Gives 1 or 0 for a readable flag and -1 otherwise, so a failed read cannot be taken for
    // "hidden".
    auto visible = [&]() {
      ATL::CComVariant value;
      return SUCCEEDED(Get(visibility, L"WorkFeatureType1", &value)) && value.vt == VT_BOOL ? (value.boolVal ? 1 : 0)
                                                                                          : -1;
    };
    const int before = visibility ? visible() : -1;
    ATL::CComVariant transaction;
    if (visibility)
      hr = Call(manager, L"StartTransaction", DISPATCH_METHOD, {ATL::CComVariant(part.p), ATL::CComVariant(L"Hide work planes")},
                &transaction);
    // Writes the opposite of the current state, so the change is visible whichever way the part
    // starts: 1 writes false, 0 writes true.
    if (SUCCEEDED(hr) && visibility)
      hr = Call(visibility, L"WorkFeatureType1", DISPATCH_PROPERTYPUT, {ATL::CComVariant(before != 1)});
    // Stays false when the change or End itself fails, which is what sends the transaction to
    // Abort below.
    bool ended = false;
    if (SUCCEEDED(hr) && transaction.vt == VT_DISPATCH) {
      hr = Call(transaction.pdispVal, L"End", DISPATCH_METHOD, {});
      ended = SUCCEEDED(hr);
    }
    // A transaction left open would stay open in the process after its document closes, and no
    // later undo could run: a failed change aborts it.
    if (!ended && transaction.vt == VT_DISPATCH && transaction.pdispVal)
      Call(transaction.pdispVal, L"Abort", DISPATCH_METHOD, {});
    const int changed = SUCCEEDED(hr) && visibility ? visible() : -1;
    // Runs only after a successful End; otherwise it might undo some other transaction, not the
    // one started here.
    if (SUCCEEDED(hr) && manager) hr = Call(manager, L"UndoTransaction", DISPATCH_METHOD, {});
    const int undone = SUCCEEDED(hr) && visibility ? visible() : -1;
    if (FAILED(hr)) {
      s.Failed("transaction", hr);
    } else {
      // With before = 1 the step needs changed = 0 and undone = 1. The test on before matters,
      // because -1 means the starting state was never read.
      s.Step("transaction", before >= 0 && changed == 1 - before && undone == before,
             std::string("work planes ") + Shown(before) + ", " + Shown(changed) + " in the transaction, " + Shown(undone) +
                 " after undo");
    }
  } else {
    s.Step("transaction", false, "no part to change");
  }

  // Options and settings that stand now.
  {
    const LONG locale = Number(app, L"Locale");
    ATL::CComVariant language;
    ATL::CComVariant version;
    HRESULT languageHr = Get(app, L"LanguageName", &language);
    ATL::CComPtr<IDispatch> software = Object(app, L"SoftwareVersion", &hr);
    if (software) hr = Get(software, L"DisplayVersion", &version);
    ATL::CComVariant space;
    Get(locations, L"Workspace", &space);
    // The workspace is compared again here, now that documents have been created and opened, to
    // show that the project setting still holds.
    const bool ok = locale > 0 && SUCCEEDED(languageHr) && !Text(language).empty() && SUCCEEDED(hr) &&
                    !Text(version).empty() && Text(space) == Wide(fixture.files);
    // The preference pair by name, and a save option read from the preference store.
    HRESULT optionsHr = S_OK;
    ATL::CComPtr<IDispatch> preferences = Object(app, L"Preferences", &optionsHr);
    // Collects the names that the collection resolves to objects. Both must be found, in this
    // order, to give the text "General and Graphics" that the step compares with.
    std::string listed;
    for (const wchar_t* name : {L"General", L"Graphics"}) {
      ATL::CComVariant item;
      if (preferences && SUCCEEDED(Get(preferences, L"Item", &item, {ATL::CComVariant(name)})) && item.vt == VT_DISPATCH)
        listed += (listed.empty() ? "" : " and ") + Utf8(name);
    }
    ATL::CComPtr<IDispatch> save = Object(app, L"SaveOptions", &optionsHr);
    ATL::CComVariant flag;
    // Only the reading is checked: either value passes, as the setting belongs to the user. The
    // same goes for the user name, which may be empty.
    const bool flagRead = save && SUCCEEDED(Get(save, L"SaveFlag1", &flag)) && flag.vt == VT_BOOL;
    // The user name through the general options, by name.
    ATL::CComPtr<IDispatch> general = Object(app, L"GeneralOptions", &optionsHr);
    ATL::CComVariant user;
    const bool userRead = general && SUCCEEDED(Get(general, L"UserName", &user)) && user.vt == VT_BSTR;
    s.Step("options", ok && listed == "General and Graphics" && flagRead && userRead,
           "locale " + std::to_string(locale) + ", language " + Utf8(Text(language)) + ", version " +
               Utf8(Text(version)) + ", workspace " + Utf8(Text(space)) + ", preferences " + listed +
               ", SaveFlag1 " + (flagRead ? (flag.boolVal ? "on" : "off") : "unread") +
               ", user " + (userRead ? Utf8(Text(user)) : "unread"));
  }

  // For Each over the documents.
  {
    ATL::CComVariant walk;
    hr = Get(documents, L"_NewEnum", &walk);
    // An enumerator may arrive as either interface type. Reading punkVal is right for both, since
    // IDispatch derives from IUnknown and the two share the variant's storage.
    ATL::CComQIPtr<IEnumVARIANT> each(SUCCEEDED(hr) && (walk.vt == VT_UNKNOWN || walk.vt == VT_DISPATCH) ? walk.punkVal
                                                                                                      : nullptr);
    if (!each) return s.Failed("for each", FAILED(hr) ? hr : E_NOINTERFACE);
    std::string names;
    int count = 0;
    VARIANT item;
    VariantInit(&item);
    // Next returns S_FALSE once no document is left, which ends the loop, as does an error.
    while (each->Next(1, &item, nullptr) == S_OK) {
      ATL::CComVariant name;
      LONG type = -1;
      if (item.vt == VT_DISPATCH) {
        Get(item.pdispVal, L"FullDocumentName", &name);
        type = Number(item.pdispVal, L"DocumentType");
      }
      // Releases the document before the next pass, because Next writes over item without clearing
      // it. The name and type have already been read out.
      VariantClear(&item);
      const std::wstring shown = Text(name);
      const size_t sep = shown.find_last_of(L"\\/");
      // A new document has no file yet: it shows as its type.
      const std::string label = shown.empty() ? "new document of type " + DocumentTypeText(type)
                                              : Utf8(sep == std::wstring::npos ? shown : shown.substr(sep + 1));
      // The count is still 0 for the first document, so no separator goes before it.
      names += (count++ ? ", " : "") + label;
    }
    // Three are expected: the new part, the new assembly and the bracket. The last two are no
    // longer referenced by this function, so the collection has to be keeping them open.
    s.Step("for each", count == 3, std::to_string(count) + " documents: " + names);
  }
}

}  // namespace

int RunHeadlessSession(const HeadlessSessionSetup& setup, const std::function<void(const std::string&)>& report) {
  Session s(report);
  Fixture fixture;
  HRESULT hr = MakeFixture(setup.folder, &fixture);
  s.Step("folder", SUCCEEDED(hr), SUCCEEDED(hr) ? fixture.root.string() : "error " + Hex(hr));
  if (FAILED(hr)) return s.Failures();

  const std::wstring library = setup.library.empty() ? BesideThisProgram(kLibraryFile) : setup.library;
  HMODULE module = LoadLibraryW(library.c_str());
  EntryPoint registerServer = module ? Entry(module, "DllRegisterServer") : nullptr;
  EntryPoint unregisterServer = module ? Entry(module, "DllUnregisterServer") : nullptr;
  QzExample::RunRegistration registration;
  // Needs both exports, so that what is registered can also be taken back. Otherwise registration
  // keeps its initial state and the error comes from the choice below.
  if (module && registerServer && unregisterServer) registration = QzExample::RegisterForRun(registerServer, library);
  // Picks the most basic cause: the loader's error when the library did not load, E_NOINTERFACE
  // when an export is absent, else the outcome of the registration.
  hr = !module ? HRESULT_FROM_WIN32(GetLastError()) : !registerServer || !unregisterServer ? E_NOINTERFACE
                                                                                          : registration.result;
  if (FAILED(hr)) s.Failed("register", hr);
  else if (!registration.written) s.Step("register", true, "already registered: " + Utf8(library));
  else if (!registration.before.empty()) s.Step("register", true, Utf8(library) + ", in place of " + Utf8(registration.before));
  else s.Step("register", true, Utf8(library));

  if (SUCCEEDED(hr)) {
    // The server class is declared by the library's manifest (resource 2), not in the registry.
    ACTCTXW request = {};
    request.cbSize = sizeof request;
    // The resource name is ignored unless this flag marks it as set.
    request.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
    request.lpSource = library.c_str();
    request.lpResourceName = MAKEINTRESOURCEW(2);
    HANDLE context = CreateActCtxW(&request);
    ULONG_PTR cookie = 0;
    // An invalid context is never activated, and the cookie may be used only when active is true.
    const bool active = context != INVALID_HANDLE_VALUE && ActivateActCtx(context, &cookie);
    s.Step("activation context", active, active ? "the library's manifest" : "error " + std::to_string(GetLastError()));
    if (active) {
      CLSID clsid = {};
      hr = CLSIDFromProgID(kProgId, &clsid);
      s.Step("ProgID", SUCCEEDED(hr), SUCCEEDED(hr) ? "Talmaris.TalmarisServer" : "error " + Hex(hr));
      ATL::CComPtr<IDispatch> app;
      // Creation is skipped when the ProgID does not resolve, as clsid would still be all zeros;
      // app then stays null and the work with the server is passed over.
      if (SUCCEEDED(hr)) {
        hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, reinterpret_cast<void**>(&app));
        s.Step("server", SUCCEEDED(hr) && app, SUCCEEDED(hr) ? "started" : "error " + Hex(hr));
      }
      if (app) {
        // CComVariant and CComBSTR throw when a string cannot be allocated: that ends the work
        // with the server as a failed step, and the shut-down below still runs.
        try {
          UseTheServer(s, app, fixture);
        } catch (const std::bad_alloc&) {
          s.Failed("out of memory", E_OUTOFMEMORY);
        }
        // The last reference: the server closes its documents and ends.
        app.Release();
        s.Step("shut down", true, "released");
      }
      // Follows the release of app, so the manifest is in force for the whole life of the server
      // object. The context handle is released only after it has left the activation stack.
      DeactivateActCtx(0, cookie);
    }
    if (context != INVALID_HANDLE_VALUE) ReleaseActCtx(context);
    // Comes after the last server reference is gone, since COM unloads only libraries that report
    // no objects in use.
    CoFreeUnusedLibraries();
    // Only what this run registered goes; a registration the user had before stays.
    hr = QzExample::UndoRunRegistration(unregisterServer, registration);
    // Taking the registration back can succeed without removing anything: S_OK is reported as
    // done, another success code as a kept earlier registration.
    if (FAILED(hr)) s.Failed("unregister", hr);
    else s.Step("unregister", true, hr == S_OK ? "done" : "kept the registration made before the run");
  }
  // Must stay behind the unregistering, which calls an export of this module.
  if (module) FreeLibrary(module);
  if (fixture.temporary) {
    std::error_code ignored;
    std::filesystem::remove_all(fixture.root, ignored);
  }
  return s.Failures();
}

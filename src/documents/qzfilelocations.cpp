// CQzFileLocations: both faces, and the locations, project file and settings operations.
#include "qzfilelocations.h"

#include <objbase.h>
#include <oleauto.h>

#include "apicallguard.h"
#include "apiids.h"
#include "apiobject.h"
#include "bstrsafearray.h"
#include "clocationmgr.h"
#include "fbxglobalstylesmanager.h"
#include "fwxappevent.h"
#include "fwxdociterator.h"
#include "rsenotifier.h"
#include "svxapp.h"
#include "svxutil.h"

namespace {

// The length comes from the BSTR's own prefix, so embedded null characters survive the copy; a
// null BSTR reads as the empty string, its usual COM meaning.
std::wstring Text(BSTR text) { return text ? std::wstring(text, SysStringLen(text)) : std::wstring(); }

// The getter rule: the out cleared first, a failure passed on with the out null.
template <class Get>
HRESULT Getter(BSTR* out, Get&& get) {
  QZ_CHECK_OUT(out);
  std::wstring text;
  HRESULT hr = get(text);
  if (FAILED(hr)) return hr;
  // CopyOut turns an empty text into a null BSTR with S_OK, so a null out alone does not mean that
  // get failed.
  return CQzFileLocations::CopyOut(text, out);
}

// Folds every success code into S_OK: an S_FALSE would reach the client as S_OK, while a failure
// such as E_FAIL passes through unchanged.
HRESULT ChangeResult(HRESULT hr) { return FAILED(hr) ? hr : S_OK; }

// Frees the strings but not the array that holds them; callers release that with CoTaskMemFree.
// Null entries, which stand for empty texts, are fine because SysFreeString ignores null.
void FreeStrings(BSTR* strings, LONG count) {
  if (!strings) return;
  for (LONG i = 0; i < count; ++i) SysFreeString(strings[i]);
}

}  // namespace

// -------------------------------------------------------------------------------------------------
// The object.

CQzFileLocations::CQzFileLocations() : XUnknown(nullptr), m_locations(std::make_unique<CLocationMgr>()) {}

// Defaulted here rather than in the header because unique_ptr needs the complete CLocationMgr to
// delete it, and the header only declares that class.
CQzFileLocations::~CQzFileLocations() = default;

HRESULT CQzFileLocations::InternalQueryInterface(REFIID riid, void** ppv) {
  // The pointers are converted to each interface first, because the two faces are separate base
  // subobjects at different addresses. IDispatch is answered with the dual face, since
  // FileLocations derives from it, so a late-bound client gets the SAFEARRAY signatures.
  IQzFileLocations* internal = this;
  FileLocations* dual = this;
  return QzFindFace(riid, ppv, {{&IID_IQzFileLocations, internal}, {&IID_FileLocations, dual}, {&IID_IDispatch, dual}});
}

ULONG CQzFileLocations::TypeInfoId() { return ApiTypeInfoId(IID_FileLocations, s_typeInfoId); }

bool CQzFileLocations::AnyDocumentOpen() {
  FWxDocTemplateIterator templates;
  FWxDocIterator documents(templates);
  return documents.Next() != nullptr;
}

std::wstring CQzFileLocations::ProjectFileForEvents() {
  std::wstring file;
  // A failed read must not leave partial text in the event, so the name is cleared; the failure
  // itself does not stop the change being announced.
  if (FAILED(m_locations->GetLocationPathFile(file))) file.clear();
  return file;
}

// Builds the event on the stack and hands it to the notifier with a mask that tells the phase,
// before or after. Both callers pass failed as false in the before phase, when the outcome is not
// yet known.
void CQzFileLocations::RaiseProjectEvent(int kind, const std::wstring& file, bool failed, uint64_t mask) {
  FWxAppEvent event(SVxApp::Get(), kProjectEvent, nullptr);
  event.SetKind(kind);
  event.SetFileName(file);
  event.SetFailed(failed);
  RSeNotifier::NotifyOf(event, mask);
}

HRESULT CQzFileLocations::CopyOut(const std::wstring& text, BSTR* out) {
  *out = nullptr;
  // A null BSTR already means the empty string, so nothing is allocated. This leaves a null from
  // SysAllocString below with one meaning, out of memory.
  if (text.empty()) return S_OK;
  *out = SysAllocString(text.c_str());
  return *out ? S_OK : E_OUTOFMEMORY;
}

// The file name is read again for the second event, so listeners get the name in force after the
// change. The change runs synchronously between the two events, which is why callers may capture
// their locals by reference.
HRESULT CQzFileLocations::Announced(const std::function<HRESULT()>& change) {
  RaiseProjectEvent(kChangeKind, ProjectFileForEvents(), false, RSeNotifier::kBeforeMask);
  HRESULT hr = change();
  RaiseProjectEvent(kChangeKind, ProjectFileForEvents(), FAILED(hr), RSeNotifier::kAfterMask);
  return hr;
}

// Shared by the workgroup and library lists; get picks the CLocationMgr method. On success the
// caller owns both arrays and each string in them: strings go back through SysFreeString, arrays
// through CoTaskMemFree. After a failure past the argument check both array pointers are null and
// *count is as the caller left it.
HRESULT CQzFileLocations::ListOut(HRESULT (CLocationMgr::*get)(std::vector<mapele>&), LONG* count, BSTR** names,
                                  BSTR** paths) {
  if (!count || !names || !paths) return E_INVALIDARG;
  *names = nullptr;
  *paths = nullptr;
  std::vector<mapele> list;
  // unique_ptr has no ->* operator, hence the raw pointer for the member call.
  HRESULT hr = (m_locations.get()->*get)(list);
  if (FAILED(hr)) return hr;
  const LONG n = static_cast<LONG>(list.size());
  BSTR* nameArray = static_cast<BSTR*>(CoTaskMemAlloc(list.size() * sizeof(BSTR)));
  // The second array is tried only when the first exists. If either is missing, the loop is
  // skipped with made at 0 and the cleanup below frees whichever was allocated.
  BSTR* pathArray = nameArray ? static_cast<BSTR*>(CoTaskMemAlloc(list.size() * sizeof(BSTR))) : nullptr;
  LONG made = 0;  // entries whose two strings exist
  hr = nameArray && pathArray ? S_OK : E_OUTOFMEMORY;
  for (; SUCCEEDED(hr) && made < n; ++made) {
    nameArray[made] = list[made].first.empty() ? nullptr : SysAllocString(list[made].first.c_str());
    pathArray[made] = list[made].second.empty() ? nullptr : SysAllocString(list[made].second.c_str());
    // A null entry is an error only where the source text was not empty. The pair ("Parts", "")
    // gives one string and one null and counts as made; a null path for ("Parts", "Lib") means
    // that the allocation failed.
    if ((!list[made].first.empty() && !nameArray[made]) || (!list[made].second.empty() && !pathArray[made])) {
      // made has not been advanced for this entry, so the cleanup after the loop will not reach
      // it; whichever of its two strings was created is freed here.
      SysFreeString(nameArray[made]);
      SysFreeString(pathArray[made]);
      hr = E_OUTOFMEMORY;
      break;
    }
  }
  // made bounds the cleanup, since the later slots are uninitialised memory. If the third pair
  // fails, made is 2: the loop has freed entry 2 itself, and entries 0 and 1 are freed here.
  if (FAILED(hr)) {
    // Nothing half-made is left with the caller.
    FreeStrings(nameArray, made);
    FreeStrings(pathArray, made);
    CoTaskMemFree(nameArray);
    CoTaskMemFree(pathArray);
    return hr;
  }
  *names = nameArray;
  *paths = pathArray;
  *count = n;
  return S_OK;
}

// -------------------------------------------------------------------------------------------------
// Implementations of the IQzFileLocations slots.

HRESULT CQzFileLocations::get_WorkspaceImpl(BSTR* path) {
  return Getter(path, [&](std::wstring& text) { return m_locations->GetWorkspace(text); });
}

HRESULT CQzFileLocations::put_WorkspaceImpl(BSTR path) {
  if (!path) return E_INVALIDARG;
  // Refused before Announced is entered, so a call turned down because of open documents raises no
  // events.
  if (AnyDocumentOpen()) return E_FAIL;
  const std::wstring workspace = Text(path);
  return ChangeResult(Announced([&] {
    HRESULT hr = m_locations->SetWorkspace(workspace);
    // The workspace is also where the process works; a folder that is not there changes nothing.
    if (SUCCEEDED(hr) && !workspace.empty()) SetCurrentDirectoryW(workspace.c_str());
    return hr;
  }));
}

// Constant answer, shared by the local and workgroup flags: the matching setters accept a value
// and store nothing, so after putting false the flag still reads true.
HRESULT CQzFileLocations::get__WorkspaceActiveImpl(bool* active) {
  if (!active) return E_INVALIDARG;
  *active = true;
  return S_OK;
}

HRESULT CQzFileLocations::put__WorkspaceActiveImpl(bool) { return S_OK; }

// There are no locals to list: the outs are cleared and S_FALSE, a success code, marks the empty
// result. With null arrays the caller has nothing to free.
HRESULT CQzFileLocations::LocalsImpl(LONG* count, BSTR** names, BSTR** paths) {
  if (!count || !names || !paths) return E_INVALIDARG;
  *count = 0;
  *names = nullptr;
  *paths = nullptr;
  return S_FALSE;
}

// Never succeeds. The order of the checks decides the code: a null name gives E_INVALIDARG, an
// open document E_FAIL, and a well-formed call E_NOTIMPL.
HRESULT CQzFileLocations::RemoveLocalImpl(BSTR name) {
  if (!name) return E_INVALIDARG;
  if (AnyDocumentOpen()) return E_FAIL;
  return E_NOTIMPL;
}

HRESULT CQzFileLocations::AddLocalImpl(BSTR name, BSTR path) {
  if (!name || !path) return E_INVALIDARG;
  if (AnyDocumentOpen()) return E_FAIL;
  return E_NOTIMPL;
}

HRESULT CQzFileLocations::get__LocalsActiveImpl(bool* active) { return get__WorkspaceActiveImpl(active); }
HRESULT CQzFileLocations::put__LocalsActiveImpl(bool) { return S_OK; }

HRESULT CQzFileLocations::WorkgroupsImpl(LONG* count, BSTR** names, BSTR** paths) {
  return ListOut(&CLocationMgr::GetWorkgroups, count, names, paths);
}

HRESULT CQzFileLocations::RemoveWorkgroupImpl(BSTR name) {
  if (!name) return E_INVALIDARG;
  if (AnyDocumentOpen()) return E_FAIL;
  return ChangeResult(Announced([&] { return m_locations->RemoveWorkgroup(Text(name)); }));
}

HRESULT CQzFileLocations::AddWorkgroupImpl(BSTR name, BSTR path, ULONG value) {
  if (!name || !path) return E_INVALIDARG;
  if (AnyDocumentOpen()) return E_FAIL;
  // value goes to the location manager untouched; AddLibraryImpl passes 0 in its place.
  return ChangeResult(Announced([&] { return m_locations->AddToWorkgroups(Text(name), Text(path), value); }));
}

HRESULT CQzFileLocations::get__WorkgroupsActiveImpl(bool* active) { return get__WorkspaceActiveImpl(active); }
HRESULT CQzFileLocations::put__WorkgroupsActiveImpl(bool) { return S_OK; }

HRESULT CQzFileLocations::LibrariesImpl(LONG* count, BSTR** names, BSTR** paths) {
  return ListOut(&CLocationMgr::GetLibraries, count, names, paths);
}

HRESULT CQzFileLocations::RemoveLibraryImpl(BSTR name) {
  if (!name) return E_INVALIDARG;
  if (AnyDocumentOpen()) return E_FAIL;
  return ChangeResult(Announced([&] { return m_locations->RemoveLibrary(Text(name)); }));
}

// Adding a library is announced but allowed while documents are open.
HRESULT CQzFileLocations::AddLibraryImpl(BSTR name, BSTR path) {
  if (!name || !path) return E_INVALIDARG;
  return ChangeResult(Announced([&] { return m_locations->AddToLibraries(Text(name), Text(path), 0); }));
}

HRESULT CQzFileLocations::get_FileLocationsFilesDirImpl(BSTR* folder) {
  return Getter(folder, [&](std::wstring& text) { return m_locations->GetProjectDir(text); });
}

// Refused while documents are open, but not announced.
HRESULT CQzFileLocations::put_FileLocationsFilesDirImpl(BSTR folder) {
  if (!folder) return E_INVALIDARG;
  if (AnyDocumentOpen()) return E_FAIL;
  return ChangeResult(m_locations->SetProjectDir(Text(folder)));
}

HRESULT CQzFileLocations::get_FileLocationsFileImpl(BSTR* file) {
  return Getter(file, [&](std::wstring& text) { return m_locations->GetLocationPathFile(text); });
}

HRESULT CQzFileLocations::put_FileLocationsFileImpl(BSTR file) {
  if (AnyDocumentOpen()) return E_FAIL;
  // A null file is accepted here, unlike in put_WorkspaceImpl: the manager then receives "" while
  // the events carry the name of the project active now. The name is fixed before the switch and
  // used in both events, whereas Announced reads it again for the second.
  const std::wstring name = file ? Text(file) : ProjectFileForEvents();
  RaiseProjectEvent(kActivationKind, name, false, RSeNotifier::kBeforeMask);
  HRESULT hr = m_locations->SetLocationPathFile(Text(file), true);
  RaiseProjectEvent(kActivationKind, name, FAILED(hr), RSeNotifier::kAfterMask);
  if (FAILED(hr)) return hr;
  // Reached only after a successful switch, with both events already raised. Without preferences
  // the call ends before the styles are unloaded.
  if (!SVxUtil::GetPreferences()) return E_FAIL;
  // The global styles come from the project: the next use reads them from the new one.
  FBxGlobalStylesManager::Unload();
  return hr;
}

// Every change is written at once, so nothing is ever unsaved.
HRESULT CQzFileLocations::get__CurrentSettingsDirtyImpl(bool* dirty) {
  if (!dirty) return E_INVALIDARG;
  *dirty = false;
  return S_OK;
}

// Needs all documents closed, but raises no project events and hands back the manager's code as it
// is.
HRESULT CQzFileLocations::_ApplyCurrentSettingsImpl() {
  if (AnyDocumentOpen()) return E_FAIL;
  return m_locations->ApplyCurrentSettings();
}

// Asks the virtual get__CurrentSettingsDirtyImpl, so an override of that one answers for both
// flags.
HRESULT CQzFileLocations::get__DirtyImpl(bool* dirty) { return get__CurrentSettingsDirtyImpl(dirty); }
HRESULT CQzFileLocations::_SaveImpl() { return S_OK; }
// The file name is ignored and nothing is written; success agrees with the dirty flag, which reads
// false.
HRESULT CQzFileLocations::_SaveAsImpl(BSTR) { return S_OK; }

// -------------------------------------------------------------------------------------------------
// The IQzFileLocations face: every slot in the guard under its own name.

CQzFileLocations* XQzFileLocationsFace::Owner() { return static_cast<CQzFileLocations*>(this); }

// IUnknown calls on this face go to the object behind it, so the face keeps no reference count of
// its own and answers QueryInterface as the whole object does.
HRESULT XQzFileLocationsFace::QueryInterface(REFIID riid, void** ppv) { return Owner()->ExternalQueryInterface(riid, ppv); }
ULONG XQzFileLocationsFace::AddRef() { return Owner()->ExternalAddRef(); }
ULONG XQzFileLocationsFace::Release() { return Owner()->ExternalRelease(); }

// Each slot body is this one statement: it returns from within the macro, so code placed after it
// would not run. kind is pasted behind GuardKind::, and call is a member call on the owner, so it
// dispatches virtually to the Impl method.
#define QZ_GUARDED(name, kind, call)                                                  \
  do {                                                                                \
    CQzFileLocations* o = Owner();                                                    \
    return ApiCallGuard::Run(o, name, GuardKind::kind, [&] { return o->call; });      \
  } while (0)

HRESULT XQzFileLocationsFace::get_Workspace(BSTR* path) { QZ_GUARDED("get_Workspace", Reads, get_WorkspaceImpl(path)); }
HRESULT XQzFileLocationsFace::put_Workspace(BSTR path) { QZ_GUARDED("put_Workspace", Changes, put_WorkspaceImpl(path)); }
HRESULT XQzFileLocationsFace::get__WorkspaceActive(bool* active) {
  QZ_GUARDED("get__WorkspaceActive", Reads, get__WorkspaceActiveImpl(active));
}
// Runs as Reads although it is a setter, because its implementation changes nothing. The same goes
// for the other active flags, the local slots, _Save and _SaveAs; a slot that begins to change
// something needs Changes.
HRESULT XQzFileLocationsFace::put__WorkspaceActive(bool active) {
  QZ_GUARDED("put__WorkspaceActive", Reads, put__WorkspaceActiveImpl(active));
}
HRESULT XQzFileLocationsFace::Locals(LONG* count, BSTR** names, BSTR** paths) {
  QZ_GUARDED("Locals", Reads, LocalsImpl(count, names, paths));
}
HRESULT XQzFileLocationsFace::RemoveLocal(BSTR name) { QZ_GUARDED("RemoveLocal", Reads, RemoveLocalImpl(name)); }
HRESULT XQzFileLocationsFace::AddLocal(BSTR name, BSTR path) { QZ_GUARDED("AddLocal", Reads, AddLocalImpl(name, path)); }
HRESULT XQzFileLocationsFace::get__LocalsActive(bool* active) {
  QZ_GUARDED("get__LocalsActive", Reads, get__LocalsActiveImpl(active));
}
HRESULT XQzFileLocationsFace::put__LocalsActive(bool active) {
  QZ_GUARDED("put__LocalsActive", Reads, put__LocalsActiveImpl(active));
}
HRESULT XQzFileLocationsFace::Workgroups(LONG* count, BSTR** names, BSTR** paths) {
  QZ_GUARDED("Workgroups", Reads, WorkgroupsImpl(count, names, paths));
}
HRESULT XQzFileLocationsFace::RemoveWorkgroup(BSTR name) {
  QZ_GUARDED("RemoveWorkgroup", Changes, RemoveWorkgroupImpl(name));
}
HRESULT XQzFileLocationsFace::AddWorkgroup(BSTR name, BSTR path, ULONG value) {
  QZ_GUARDED("AddWorkgroup", Changes, AddWorkgroupImpl(name, path, value));
}
HRESULT XQzFileLocationsFace::get__WorkgroupsActive(bool* active) {
  QZ_GUARDED("get__WorkgroupsActive", Reads, get__WorkgroupsActiveImpl(active));
}
HRESULT XQzFileLocationsFace::put__WorkgroupsActive(bool active) {
  QZ_GUARDED("put__WorkgroupsActive", Reads, put__WorkgroupsActiveImpl(active));
}
HRESULT XQzFileLocationsFace::Libraries(LONG* count, BSTR** names, BSTR** paths) {
  QZ_GUARDED("Libraries", Reads, LibrariesImpl(count, names, paths));
}
HRESULT XQzFileLocationsFace::RemoveLibrary(BSTR name) { QZ_GUARDED("RemoveLibrary", Changes, RemoveLibraryImpl(name)); }
HRESULT XQzFileLocationsFace::AddLibrary(BSTR name, BSTR path) {
  QZ_GUARDED("AddLibrary", Changes, AddLibraryImpl(name, path));
}
HRESULT XQzFileLocationsFace::get_FileLocationsFilesDir(BSTR* folder) {
  QZ_GUARDED("get_FileLocationsFilesDir", Reads, get_FileLocationsFilesDirImpl(folder));
}
HRESULT XQzFileLocationsFace::put_FileLocationsFilesDir(BSTR folder) {
  QZ_GUARDED("put_FileLocationsFilesDir", Changes, put_FileLocationsFilesDirImpl(folder));
}
HRESULT XQzFileLocationsFace::get_FileLocationsFile(BSTR* file) {
  QZ_GUARDED("get_FileLocationsFile", Reads, get_FileLocationsFileImpl(file));
}
HRESULT XQzFileLocationsFace::put_FileLocationsFile(BSTR file) {
  QZ_GUARDED("put_FileLocationsFile", Changes, put_FileLocationsFileImpl(file));
}
HRESULT XQzFileLocationsFace::get__CurrentSettingsDirty(bool* dirty) {
  QZ_GUARDED("get__CurrentSettingsDirty", Reads, get__CurrentSettingsDirtyImpl(dirty));
}
HRESULT XQzFileLocationsFace::_ApplyCurrentSettings() {
  QZ_GUARDED("_ApplyCurrentSettings", Changes, _ApplyCurrentSettingsImpl());
}
HRESULT XQzFileLocationsFace::get__Dirty(bool* dirty) { QZ_GUARDED("get__Dirty", Reads, get__DirtyImpl(dirty)); }
HRESULT XQzFileLocationsFace::_Save() { QZ_GUARDED("_Save", Reads, _SaveImpl()); }
HRESULT XQzFileLocationsFace::_SaveAs(BSTR file) { QZ_GUARDED("_SaveAs", Reads, _SaveAsImpl(file)); }
HRESULT XQzFileLocationsFace::FindInLocations(BSTR fullFileName, BSTR* backResolvedName,
                                              LocationTypeEnum* locationType) {
  QZ_GUARDED("FindInLocations", Reads, FindInLocationsImpl(fullFileName, backResolvedName, locationType));
}
HRESULT XQzFileLocationsFace::FindLogicalInLocations(BSTR relativeFileName, BSTR libraryName, BSTR* resolvedFileName,
                                                     LocationTypeEnum* locationType) {
  QZ_GUARDED("FindLogicalInLocations", Reads,
             FindLogicalInLocationsImpl(relativeFileName, libraryName, resolvedFileName, locationType));
}

#undef QZ_GUARDED

// -------------------------------------------------------------------------------------------------
// The FileLocations face.

CQzFileLocations* XQzFileLocationsDualFace::Owner() { return static_cast<CQzFileLocations*>(this); }
// The two faces are sibling bases, so the cast goes down to the object and up to the other face.
// Calls made through the result enter the guarded slots, not the Impl methods directly.
IQzFileLocations* XQzFileLocationsDualFace::Internal() { return static_cast<IQzFileLocations*>(Owner()); }

// Automation's true is -1, not 1, so the bool is mapped explicitly: true gives VARIANT_TRUE (-1)
// and false VARIANT_FALSE (0). On failure *result keeps the caller's value.
HRESULT XQzFileLocationsDualFace::BoolToVariantBool(HRESULT (STDMETHODCALLTYPE IQzFileLocations::*get)(bool*),
                                                     VARIANT_BOOL* result) {
  if (!result) return E_INVALIDARG;
  bool value = false;
  HRESULT hr = (Internal()->*get)(&value);
  if (FAILED(hr)) return hr;
  *result = value ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

// Fetches the lists through the guarded face, then moves the BSTRs into the caller's SAFEARRAYs. A
// string belongs to the SAFEARRAY once Assign succeeds and is freed here otherwise. With 2
// entries, 4 strings change owner and the 2 task-memory arrays that held their pointers are
// released.
HRESULT XQzFileLocationsDualFace::ListToSafeArrays(
    HRESULT (STDMETHODCALLTYPE IQzFileLocations::*list)(LONG*, BSTR**, BSTR**), LONG* count, SAFEARRAY** names,
    SAFEARRAY** paths) {
  if (!count || !names || !paths) return E_INVALIDARG;
  return ApiBody("SafeArrayConversion", [&]() -> HRESULT {
    LONG n = 0;
    BSTR* nameStrings = nullptr;
    BSTR* pathStrings = nullptr;
    HRESULT hr = (Internal()->*list)(&n, &nameStrings, &pathStrings);
    // A failed list call leaves nothing to free, because ListOut releases its partial work and has
    // nulled the outs.
    if (FAILED(hr)) return hr;
    *count = n;
    // Moves one list into the caller's array (made for the caller when it passed none).
    auto move = [&](SAFEARRAY** target, BSTR* strings) {
      BstrSafeArray array(*target);
      if (!*target) *target = array.Get();
      // Ownership stays with the caller: the array must outlive the wrapper, which goes out of
      // scope when move returns.
      array.SetOwns(false);
      return array.Assign(n, strings, true);
    };
    hr = move(names, nameStrings);
    if (FAILED(hr)) FreeStrings(nameStrings, n);
    CoTaskMemFree(nameStrings);
    // The path list is moved only if the names went well. hr keeps the first failure, so after a
    // failed names move the next line still frees the path strings that were never moved.
    if (SUCCEEDED(hr)) hr = move(paths, pathStrings);
    if (FAILED(hr)) FreeStrings(pathStrings, n);
    CoTaskMemFree(pathStrings);
    return hr;
  });
}

HRESULT XQzFileLocationsDualFace::get_Workspace(BSTR* result) { return Internal()->get_Workspace(result); }
HRESULT XQzFileLocationsDualFace::put_Workspace(BSTR path) { return Internal()->put_Workspace(path); }
HRESULT XQzFileLocationsDualFace::get__WorkspaceActive(VARIANT_BOOL* result) {
  return BoolToVariantBool(&IQzFileLocations::get__WorkspaceActive, result);
}
HRESULT XQzFileLocationsDualFace::put__WorkspaceActive(VARIANT_BOOL active) {
  // Any nonzero value counts as true, so a client passing 1 is treated like one passing
  // VARIANT_TRUE (-1).
  return Internal()->put__WorkspaceActive(active != VARIANT_FALSE);
}

// Own body, unguarded. The arrays the caller passed in are its to give up: an [in, out] array the
// callee replaces is the callee's to free.
HRESULT XQzFileLocationsDualFace::Locals(LONG* count, SAFEARRAY** names, SAFEARRAY** paths) {
  // All three pointers are checked before either array is destroyed, so an invalid call leaves the
  // caller's arrays intact.
  if (!count || !names || !paths) return E_INVALIDARG;
  *count = 0;
  if (*names) SafeArrayDestroy(*names);
  if (*paths) SafeArrayDestroy(*paths);
  *names = nullptr;
  *paths = nullptr;
  return S_FALSE;
}

// Calls the implementation directly, so the guard of the first face is not entered; the result is
// one of the refusals from RemoveLocalImpl.
HRESULT XQzFileLocationsDualFace::RemoveLocal(BSTR name) {
  return ApiBody("RemoveLocal", [&] { return Owner()->RemoveLocalImpl(name); });
}
HRESULT XQzFileLocationsDualFace::AddLocal(BSTR name, BSTR path) {
  return ApiBody("AddLocal", [&] { return Owner()->AddLocalImpl(name, path); });
}
HRESULT XQzFileLocationsDualFace::get__LocalsActive(VARIANT_BOOL* result) {
  return BoolToVariantBool(&IQzFileLocations::get__LocalsActive, result);
}
HRESULT XQzFileLocationsDualFace::put__LocalsActive(VARIANT_BOOL active) {
  return Internal()->put__LocalsActive(active != VARIANT_FALSE);
}
HRESULT XQzFileLocationsDualFace::Workgroups(LONG* count, SAFEARRAY** names, SAFEARRAY** paths) {
  return ListToSafeArrays(&IQzFileLocations::Workgroups, count, names, paths);
}
HRESULT XQzFileLocationsDualFace::RemoveWorkgroup(BSTR name) { return Internal()->RemoveWorkgroup(name); }
HRESULT XQzFileLocationsDualFace::AddWorkgroup(BSTR name, BSTR path, ULONG value) {
  return Internal()->AddWorkgroup(name, path, value);
}
HRESULT XQzFileLocationsDualFace::get__WorkgroupsActive(VARIANT_BOOL* result) {
  return BoolToVariantBool(&IQzFileLocations::get__WorkgroupsActive, result);
}
HRESULT XQzFileLocationsDualFace::put__WorkgroupsActive(VARIANT_BOOL active) {
  return Internal()->put__WorkgroupsActive(active != VARIANT_FALSE);
}
HRESULT XQzFileLocationsDualFace::Libraries(LONG* count, SAFEARRAY** names, SAFEARRAY** paths) {
  return ListToSafeArrays(&IQzFileLocations::Libraries, count, names, paths);
}
HRESULT XQzFileLocationsDualFace::RemoveLibrary(BSTR name) { return Internal()->RemoveLibrary(name); }
HRESULT XQzFileLocationsDualFace::AddLibrary(BSTR name, BSTR path) { return Internal()->AddLibrary(name, path); }
HRESULT XQzFileLocationsDualFace::get_FileLocationsFilesDir(BSTR* result) {
  return Internal()->get_FileLocationsFilesDir(result);
}
HRESULT XQzFileLocationsDualFace::put_FileLocationsFilesDir(BSTR folder) {
  return Internal()->put_FileLocationsFilesDir(folder);
}
HRESULT XQzFileLocationsDualFace::get_FileLocationsFile(BSTR* result) { return Internal()->get_FileLocationsFile(result); }
HRESULT XQzFileLocationsDualFace::put_FileLocationsFile(BSTR projectFile) {
  return Internal()->put_FileLocationsFile(projectFile);
}
HRESULT XQzFileLocationsDualFace::get__CurrentSettingsDirty(VARIANT_BOOL* result) {
  return BoolToVariantBool(&IQzFileLocations::get__CurrentSettingsDirty, result);
}
HRESULT XQzFileLocationsDualFace::_ApplyCurrentSettings() { return Internal()->_ApplyCurrentSettings(); }
HRESULT XQzFileLocationsDualFace::get__Dirty(VARIANT_BOOL* result) {
  return BoolToVariantBool(&IQzFileLocations::get__Dirty, result);
}
HRESULT XQzFileLocationsDualFace::_Save() { return Internal()->_Save(); }
HRESULT XQzFileLocationsDualFace::_SaveAs(BSTR fileName) { return Internal()->_SaveAs(fileName); }
HRESULT XQzFileLocationsDualFace::FindInLocations(BSTR fullFileName, BSTR* backResolvedName,
                                                  LocationTypeEnum* locationType) {
  return Internal()->FindInLocations(fullFileName, backResolvedName, locationType);
}
HRESULT XQzFileLocationsDualFace::FindLogicalInLocations(BSTR relativeFileName, BSTR libraryName,
                                                         BSTR* resolvedFileName, LocationTypeEnum* locationType) {
  return Internal()->FindLogicalInLocations(relativeFileName, libraryName, resolvedFileName, locationType);
}

// This property, ProjectFileList, the Dovrin data and the folder pairs exist on this face alone,
// so they go to the object under ApiBody instead of forwarding to a guarded slot.
HRESULT XQzFileLocationsDualFace::get_LibraryDovrin(BSTR libraryName, BSTR* result) {
  return ApiBody("get_LibraryDovrin", [&] { return Owner()->GetLibraryDovrin(libraryName, result); });
}
HRESULT XQzFileLocationsDualFace::put_LibraryDovrin(BSTR libraryName, BSTR value) {
  return ApiBody("put_LibraryDovrin", [&] { return Owner()->PutLibraryDovrin(libraryName, value); });
}
HRESULT XQzFileLocationsDualFace::ProjectFileList(LONG* count, SAFEARRAY** projectFiles) {
  return ApiBody("ProjectFileList", [&] { return Owner()->GetProjectFileList(count, projectFiles); });
}
HRESULT XQzFileLocationsDualFace::GetDovrinData(BSTR* server, BSTR* vault, BSTR* folder, BSTR* user) {
  return ApiBody("GetDovrinData", [&] { return Owner()->GetDovrinDataBody(server, vault, folder, user); });
}
HRESULT XQzFileLocationsDualFace::PutDovrinData(BSTR server, BSTR vault, BSTR folder, BSTR user) {
  return ApiBody("PutDovrinData", [&] { return Owner()->PutDovrinDataBody(server, vault, folder, user); });
}

// Name is used three ways: in the method names, in the label given to ApiBody and as the
// enumerator of Folder. QZ_FOLDER_PAIR(Templates) defines get_TemplatesFolder and
// put_TemplatesFolder, both with Folder::Templates. A new pair therefore needs an enumerator and
// two declared slots with the same spelling.
#define QZ_FOLDER_PAIR(Name)                                                                             \
  HRESULT XQzFileLocationsDualFace::get_##Name##Folder(BSTR* result) {                                   \
    return ApiBody("get_" #Name "Folder", [&] { return Owner()->GetFolder(CQzFileLocations::Folder::Name, result); }); \
  }                                                                                                      \
  HRESULT XQzFileLocationsDualFace::put_##Name##Folder(BSTR folder) {                                    \
    return ApiBody("put_" #Name "Folder", [&] { return Owner()->PutFolder(CQzFileLocations::Folder::Name, folder); }); \
  }
QZ_FOLDER_PAIR(ContentCenter)
QZ_FOLDER_PAIR(Templates)
QZ_FOLDER_PAIR(DesignData)
QZ_FOLDER_PAIR(Presets)
#undef QZ_FOLDER_PAIR

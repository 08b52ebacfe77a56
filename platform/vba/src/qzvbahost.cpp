/*
 * Keeps the host's VBA projects and runs their procedures without interpreting Basic: a
 * procedure's body is a word that picks a built-in action or a registered callable. Host::Run
 * finds the procedure by module and name, holds what the run needs and passes it to RunBody.
 * Projects live in two lists in one process-wide state, one for the application and one keyed by
 * document, and the lists own a reference to each. Automation callers reach the objects through
 * VbaObject, which turns member names into ids and ids into GetMember calls. A change to a
 * document's project is passed to the registered change handler.
 */
#include "qzvbahost.h"

#include <algorithm>
#include <cwctype>
#include <fstream>
#include <mutex>

#include "qzcontrol.h"
#include "qztext.h"

namespace QzVba {
namespace {

// {8E21D6F4-0B3A-4C59-A7E8-5F1C2D3B4A60}: answered only by the host's own objects.
constexpr IID kIIDVbaObject = {0x8E21D6F4, 0x0B3A, 0x4C59, {0xA7, 0xE8, 0x5F, 0x1C, 0x2D, 0x3B, 0x4A, 0x60}};

// Ignores case one character at a time through towlower, so \"Sum\" matches \"SUM\", while letters
// outside ASCII depend on the C locale. Texts of different length never match.
bool SameName(std::wstring_view a, std::wstring_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::towlower(a[i]) != std::towlower(b[i])) return false;
  return true;
}

// Both project lists own a reference to each entry; the collection pointer does not, and
// ProjectsCollection's destructor clears it. Callables are keyed by the exact text of a body, case
// included.
struct HostState {
  std::map<std::wstring, Callable> callables;
  // In the order they were read.
  std::vector<std::pair<const void*, ATL::CComPtr<_VBProject>>> documents;
  std::vector<ATL::CComPtr<_VBProject>> application;
  ProjectsCollection* projects = nullptr;  // while it lives
  Host::ChangeHandler changed = nullptr;
  Host::DocumentCloser closer = nullptr;
};

// Never deleted, so that objects released during process exit can still reach it from their
// destructors.
HostState& State() {
  static auto* state = new HostState;
  return *state;
}

void ResetHost() {
  HostState& state = State();
  // The change handler, the document closer and the collection pointer are kept; only callables
  // and projects go.
  state.callables.clear();
  // Released outside the lists: a project's last release must not find them half changed.
  std::vector<ATL::CComPtr<_VBProject>> application;
  application.swap(state.application);
  std::vector<std::pair<const void*, ATL::CComPtr<_VBProject>>> documents;
  documents.swap(state.documents);
}

const bool g_resetRegistered = (QzControl::AddStateReset(&ResetHost), true);

// These words are reserved: RunBody tests for them before it looks at the callables, so
// RegisterCallable refuses them. The comparison is exact, which leaves \"Sum\" free to be
// registered.
const wchar_t* const kBuiltIns[] = {L"record", L"sum", L"echo", L"fail", L"closeDocument"};

// The arguments as the run log writes them: each converted to text, ", " between.
std::wstring ArgumentText(SAFEARRAY* arguments) {
  std::wstring text;
  if (!arguments || SafeArrayGetDim(arguments) != 1) return text;
  // Preset to an empty range, so the loop does not run if the bounds cannot be read. An array
  // without elements has the same form, with an upper bound one below the lower.
  LONG lower = 0, upper = -1;
  SafeArrayGetLBound(arguments, 1, &lower);
  SafeArrayGetUBound(arguments, 1, &upper);
  for (LONG i = lower; i <= upper; ++i) {
    ATL::CComVariant element;
    if (FAILED(SafeArrayGetElement(arguments, &i, &element))) continue;
    if (i > lower) text += L", ";
    // An element that has no text form leaves its place empty but keeps its separator, so the
    // later arguments stay in position. Converting changes only the local copy, not the caller's
    // array.
    if (SUCCEEDED(element.ChangeType(VT_BSTR)) && element.bstrVal) text.append(element.bstrVal, SysStringLen(element.bstrVal));
  }
  return text;
}

// The elements of a one-dimensional VARIANT array; E_INVALIDARG for another shape.
HRESULT Elements(SAFEARRAY* arguments, std::vector<ATL::CComVariant>& out) {
  // No array at all means a call without arguments, which is valid.
  if (!arguments) return S_OK;
  VARTYPE type = VT_EMPTY;
  if (SafeArrayGetDim(arguments) != 1 || FAILED(SafeArrayGetVartype(arguments, &type)) || type != VT_VARIANT)
    return E_INVALIDARG;
  LONG lower = 0, upper = -1;
  SafeArrayGetLBound(arguments, 1, &lower);
  SafeArrayGetUBound(arguments, 1, &upper);
  for (LONG i = lower; i <= upper; ++i) {
    ATL::CComVariant element;
    const HRESULT hr = SafeArrayGetElement(arguments, &i, &element);
    // Elements read before the failure stay in the output; RunBody gives up on the whole list in
    // that case.
    if (FAILED(hr)) return hr;
    out.push_back(std::move(element));
  }
  return S_OK;
}

// The document is null for a snapshot or an application project, and the result may be null if the
// caller wants no answer. Built-in words are tried first, then the callables; a body found in
// neither fails with E_FAIL. \"record\" and \"closeDocument\" leave the result untouched.
HRESULT RunBody(const std::wstring& module, const ProcedureData& procedure, const void* document,
                SAFEARRAY* arguments, VARIANT* result) {
  const std::wstring& body = procedure.body;
  if (body == L"record") {
    Host::LogRun(module + L"." + procedure.name + L"(" + ArgumentText(arguments) + L")");
    return S_OK;
  }
  if (body == L"fail") return E_FAIL;
  if (body == L"closeDocument") {
    HostState& state = State();
    if (!document || !state.closer) return E_FAIL;
    // The closer may lead to ForgetDocument and drop the list's reference to the running project.
    // Host::Run holds the project and a copy of the procedure for this reason.
    return state.closer(document);
  }
  if (body == L"sum" || body == L"echo") {
    std::vector<ATL::CComVariant> values;
    HRESULT hr = Elements(arguments, values);
    if (FAILED(hr)) return hr;
    ATL::CComVariant answer;
    if (body == L"echo") {
      // Without arguments the answer stays an empty VARIANT and the run still succeeds.
      if (!values.empty()) answer = values.front();
    } else {
      double total = 0.0;
      for (ATL::CComVariant& value : values) {
        // Converted in the vector's copy, so the caller's array keeps its types. The values 1, 2.5
        // and \"3\" add up to 6.5, no arguments give 0, and one value that is not a number fails
        // the whole sum.
        hr = value.ChangeType(VT_R8);
        if (FAILED(hr)) return hr;
        total += value.dblVal;
      }
      answer = total;
    }
    // Detach hands the answer's text or object reference to the caller; without a result the
    // local's destructor frees it.
    return result ? answer.Detach(result) : S_OK;
  }
  // A copy: the callable may unregister itself or others while it runs.
  Callable callable;
  {
    HostState& state = State();
    auto found = state.callables.find(body);
    if (found == state.callables.end()) return E_FAIL;
    callable = found->second;
  }
  return callable(arguments, result);
}

}  // namespace

// --- objects

VbaObject::VbaObject() { QzControl::CountUp("vba.objects"); }
VbaObject::~VbaObject() { QzControl::CountDown("vba.objects"); }

// The count is copied out first, because after the delete m_refs can no longer be read.
ULONG VbaObject::ReleaseObject() {
  const ULONG left = --m_refs;
  if (left == 0) delete this;
  return left;
}

// Tells the host's own objects from foreign ones by asking for the private interface id. The
// pointer it returns carries no reference, so it is good only while someone else holds the object.
VbaObject* VbaObject::FromInterface(IUnknown* object) {
  if (!object) return nullptr;
  void* found = nullptr;
  if (FAILED(object->QueryInterface(kIIDVbaObject, &found)) || !found) return nullptr;
  VbaObject* host = static_cast<VbaObject*>(found);
  host->ReleaseObject();  // the host or the caller still holds it
  return host;
}

// The casts matter because the pointer leaves as void*: VbaObject and the COM interface can sit at
// different addresses within one object. IUnknown is answered through the same cast as IDispatch,
// so the object shows one identity however it is asked.
template <class I>
HRESULT STDMETHODCALLTYPE VbaDispatch<I>::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (riid == kIIDVbaObject) {
    *ppv = static_cast<VbaObject*>(this);
  } else if (riid == IID_IUnknown || riid == IID_IDispatch || riid == QZ_IID_OF(I)) {
    *ppv = static_cast<I*>(this);
  } else {
    return E_NOINTERFACE;
  }
  AddRefObject();
  return S_OK;
}

// QueryInterface's body stands only in this source, so the classes defined elsewhere link against
// these instantiations. A new automation interface needs its own line here.
template class VbaDispatch<_VBProjects>;
template class VbaDispatch<_VBProject>;
template class VbaDispatch<_VBComponents>;
template class VbaDispatch<_VBComponent>;
template class VbaDispatch<VBE>;
template class VbaDispatch<VBARuntime>;

// An id is the member's place in MemberNames plus one, so {Name, Type} gives 1 and 2, and \"type\"
// finds 2 as well. Reordering such a list changes the ids that GetMember has to answer. Names
// after the first are argument names and make the call fail, though ids[0] is still filled in if
// the member is known.
HRESULT VbaObject::IdsOfNames(LPOLESTR* names, UINT count, DISPID* ids) {
  if (!names || !ids || count == 0) return E_INVALIDARG;
  const std::vector<const wchar_t*>& members = MemberNames();
  HRESULT hr = S_OK;
  for (UINT i = 0; i < count; ++i) {
    ids[i] = DISPID_UNKNOWN;
    if (i > 0) {  // named arguments: none here
      hr = DISP_E_UNKNOWNNAME;
      continue;
    }
    for (size_t m = 0; m < members.size(); ++m)
      if (names[0] && SameName(names[0], members[m])) ids[0] = static_cast<DISPID>(m + 1);
    if (ids[0] == DISPID_UNKNOWN) hr = DISP_E_UNKNOWNNAME;
  }
  return hr;
}

// The range check here is what lets each GetMember take its id as valid without testing it.
// Members are read-only and take no arguments, so a property put or any argument is refused.
HRESULT VbaObject::InvokeMember(DISPID id, WORD flags, DISPPARAMS* params, VARIANT* result) {
  if (id < 1 || static_cast<size_t>(id) > MemberNames().size()) return DISP_E_MEMBERNOTFOUND;
  if (!(flags & (DISPATCH_PROPERTYGET | DISPATCH_METHOD))) return DISP_E_MEMBERNOTFOUND;
  if (params && params->cArgs != 0) return DISP_E_BADPARAMCOUNT;
  VARIANT value;
  VariantInit(&value);
  // Read into a local first, so a failing member leaves the caller's result as it was.
  const HRESULT hr = GetMember(id, &value);
  if (FAILED(hr)) return hr;
  if (result) {
    // Frees what the caller's VARIANT held before it is overwritten, so it has to be an
    // initialised one.
    VariantClear(result);
    *result = value;
  } else {
    // The value may own a string or an object reference, which would leak if nobody takes it.
    VariantClear(&value);
  }
  return S_OK;
}

namespace {
// Id 1 is the name and any other id the type, matching the order in NameTypeMembers; the two have
// to change together.
HRESULT NameAndType(DISPID id, const std::wstring& name, LONG type, VARIANT* result) {
  if (id == 1) {
    result->vt = VT_BSTR;
    result->bstrVal = SysAllocStringLen(name.data(), static_cast<UINT>(name.size()));
    if (!result->bstrVal) {
      // Set back to empty so that nobody reads or frees a string that was not allocated.
      result->vt = VT_EMPTY;
      return E_OUTOFMEMORY;
    }
    return S_OK;
  }
  result->vt = VT_I4;
  result->lVal = type;
  return S_OK;
}

const std::vector<const wchar_t*>& NameTypeMembers() {
  static const std::vector<const wchar_t*> members = {L"Name", L"Type"};
  return members;
}
}  // namespace

const std::vector<const wchar_t*>& Component::MemberNames() const { return NameTypeMembers(); }
HRESULT Component::GetMember(DISPID id, VARIANT* result) { return NameAndType(id, m_data.name, m_data.type, result); }

// The pointer leads into the component's own list, which LoadSnapshot replaces, so it must not be
// kept across a run. Of two procedures with the same name the first is found.
const ProcedureData* Component::FindProcedure(std::wstring_view name) const {
  for (const ProcedureData& procedure : m_data.procedures)
    if (SameName(procedure.name, name)) return &procedure;
  return nullptr;
}

// Replaces all the procedures but keeps the component's name and type. The revision is taken as
// given, without comparing it to the present one, and the owner is told by InstallSnapshot, not
// here.
void Component::LoadSnapshot(const SnapshotData& snapshot) {
  m_data.procedures = snapshot.procedures;
  m_snapshotModule = snapshot.module;
  m_revision = snapshot.revision;
}

Components::Components(Project* project) : m_hold(project), m_project(project) {}
Components::~Components() {
  // Without this the project would hand out a dead collection at the next GetComponents.
  if (m_project) m_project->m_componentsObject = nullptr;
}

const std::vector<const wchar_t*>& Components::MemberNames() const {
  static const std::vector<const wchar_t*> members = {L"Count"};
  return members;
}

HRESULT Components::GetMember(DISPID, VARIANT* result) {
  result->vt = VT_I4;
  result->lVal = static_cast<LONG>(m_project->ComponentCount());
  return S_OK;
}

Project* Project::Create(ProjectData data) { return new Project(std::move(data)); }

// Attach takes over the reference each component is born with; assigning the pointer would add a
// second one that nobody releases. The components get a plain pointer back to the project, since a
// counted one would form a cycle.
Project::Project(ProjectData data) : m_name(std::move(data.name)), m_type(data.type) {
  for (ComponentData& component : data.components)
    m_components.emplace_back().Attach(new Component(this, std::move(component)));
}

Project::~Project() {
  // A component can outlive its project when a caller holds it. Clearing the owner makes
  // Component::SetName skip the duplicate check and the change notice instead of using a dead
  // project.
  for (ATL::CComPtr<_VBComponent>& component : m_components) static_cast<Component*>(component.p)->m_owner = nullptr;
}

const std::vector<const wchar_t*>& Project::MemberNames() const { return NameTypeMembers(); }
HRESULT Project::GetMember(DISPID id, VARIANT* result) { return NameAndType(id, m_name, m_type, result); }

Component* Project::ComponentAt(size_t index) const {
  return index < m_components.size() ? static_cast<Component*>(m_components[index].p) : nullptr;
}

Component* Project::FindComponent(std::wstring_view name) const {
  for (const ATL::CComPtr<_VBComponent>& component : m_components) {
    Component* c = static_cast<Component*>(component.p);
    if (SameName(c->Name(), name)) return c;
  }
  return nullptr;
}

// The component handed back is owned by the project; the caller gets no reference of its own.
// Names are unique regardless of case, so \"MODULE1\" is refused next to \"Module1\".
HRESULT Project::AddComponent(ComponentData data, Component** added) {
  if (added) *added = nullptr;
  if (data.name.empty()) return E_INVALIDARG;
  if (FindComponent(data.name)) return E_FAIL;
  Component* component = new Component(this, std::move(data));
  m_components.emplace_back().Attach(component);
  if (added) *added = component;
  Changed();
  return S_OK;
}

HRESULT Project::GetComponents(_VBComponents** out) {
  if (!out) return E_POINTER;
  if (m_componentsObject) {
    m_componentsObject->AddRef();
  } else {
    // The project keeps only a plain pointer, and the collection's first reference belongs to the
    // caller. Later calls share the same object until its last holder lets go.
    m_componentsObject = new Components(this);
  }
  *out = m_componentsObject;
  return S_OK;
}

// Puts a snapshot's procedures into the module of that name, adding a standard module if there is
// none. An existing component is reused whatever its type. Either way the project counts as
// changed, even if the procedures are the same.
HRESULT Project::InstallSnapshot(const SnapshotData& snapshot) {
  if (snapshot.module.empty()) return E_INVALIDARG;
  Component* component = FindComponent(snapshot.module);
  if (!component) {
    component = new Component(this, ComponentData{snapshot.module, vbext_ct_StdModule, {}});
    m_components.emplace_back().Attach(component);
  }
  component->LoadSnapshot(snapshot);
  Changed();
  return S_OK;
}

ProjectData Project::Data() const {
  ProjectData data{m_name, m_type, {}};
  for (const ATL::CComPtr<_VBComponent>& component : m_components)
    data.components.push_back(static_cast<Component*>(component.p)->Data());
  return data;
}

// The flag is cleared before the handler is called, so the handler already sees an unsaved
// project.
void Project::Changed() {
  m_saved = false;
  Host::NotifyChanged(*this);
}

// --- host

bool Host::IsBuiltIn(std::wstring_view name) {
  for (const wchar_t* builtIn : kBuiltIns)
    if (name == builtIn) return true;
  return false;
}

// A second registration under the same name replaces the first. An empty function is refused here,
// so RunBody can call what it finds without a test.
bool Host::RegisterCallable(const std::wstring& name, Callable callable) {
  if (name.empty() || IsBuiltIn(name) || !callable) return false;
  State().callables[name] = std::move(callable);
  return true;
}

void Host::UnregisterCallable(const std::wstring& name) { State().callables.erase(name); }

// Module and procedure names match regardless of case, and a miss of either gives
// DISP_E_UNKNOWNNAME before anything runs. The log gets the names as they are stored, not as the
// caller spelled them.
HRESULT Host::Run(Project& project, std::wstring_view module, std::wstring_view procedure, SAFEARRAY* arguments,
                  VARIANT* result) {
  // Held for the run: a body may close the document that holds the project.
  ATL::CComPtr<_VBProject> hold(&project);
  Component* component = project.FindComponent(module);
  if (!component) return DISP_E_UNKNOWNNAME;
  // Keeps the component alive through the run even if the body makes the project drop it.
  ATL::CComPtr<_VBComponent> holdComponent(component);
  const ProcedureData* found = component->FindProcedure(procedure);
  if (!found) return DISP_E_UNKNOWNNAME;
  const ProcedureData copy = *found;  // the body may change the module
  return RunBody(component->Name(), copy, project.Document(), arguments, result);
}

// Runs straight from a snapshot, with no project behind it: the document is null, so
// \"closeDocument\" fails. The procedure is not copied, so the snapshot has to stay unchanged
// until the run returns.
HRESULT Host::Run(const SnapshotData& snapshot, std::wstring_view procedure, SAFEARRAY* arguments, VARIANT* result) {
  for (const ProcedureData& candidate : snapshot.procedures)
    if (SameName(candidate.name, procedure)) return RunBody(snapshot.module, candidate, nullptr, arguments, result);
  return DISP_E_UNKNOWNNAME;
}

namespace {
// Documents are compared by address only. The iterator is good until the list next changes.
auto FindDocument(HostState& state, const void* document) {
  return std::find_if(state.documents.begin(), state.documents.end(),
                      [document](const auto& entry) { return entry.first == document; });
}
}  // namespace

Project* Host::DocumentProject(const void* document) {
  HostState& state = State();
  auto found = FindDocument(state, document);
  return found == state.documents.end() ? nullptr : static_cast<Project*>(found->second.p);
}

// Binds a project to a document in place of the one bound before; a null project only removes the
// binding. A replaced project is not marked closed, unlike in ForgetDocument.
void Host::SetDocumentProject(const void* document, Project* project) {
  if (!document) return;
  HostState& state = State();
  ATL::CComPtr<_VBProject> old;
  auto found = FindDocument(state, document);
  if (found != state.documents.end()) {
    // Keeps the old project alive until the function returns, when the list is whole again. It
    // also covers binding the same project once more: its m_document is cleared here and set again
    // below, and the entry moves to the end of the list.
    old = found->second;
    state.documents.erase(found);
    static_cast<Project*>(old.p)->m_document = nullptr;
  }
  if (!project) return;
  project->m_document = document;
  project->m_type = kDocumentProject;
  state.documents.emplace_back(document, project);
}

// For a document that is going away: its project loses the binding and is marked closed, but lives
// on while others hold it. An unknown document is ignored.
void Host::ForgetDocument(const void* document) {
  HostState& state = State();
  auto found = FindDocument(state, document);
  if (found == state.documents.end()) return;
  ATL::CComPtr<_VBProject> old = found->second;
  state.documents.erase(found);
  Project* project = static_cast<Project*>(old.p);
  project->m_document = nullptr;
  project->m_closed = true;
}

// Application projects come first, then the documents' in the order of their list. The pointers
// carry no reference, so they are good only while the lists keep those projects.
std::vector<Project*> Host::Projects() {
  HostState& state = State();
  std::vector<Project*> all;
  for (const ATL::CComPtr<_VBProject>& project : state.application) all.push_back(static_cast<Project*>(project.p));
  for (const auto& entry : state.documents) all.push_back(static_cast<Project*>(entry.second.p));
  return all;
}

HRESULT Host::GetProjects(_VBProjects** out) {
  if (!out) return E_POINTER;
  HostState& state = State();
  if (state.projects) {
    state.projects->AddRef();
  } else {
    state.projects = new ProjectsCollection;
  }
  *out = state.projects;
  return S_OK;
}

ProjectsCollection::~ProjectsCollection() {
  if (State().projects == this) State().projects = nullptr;
}

// Finds the project by identity, not by name, and answers false if the list does not have it, for
// example at a second close. If the list held the last reference, the project dies on return.
bool Host::RemoveApplicationProject(Project* project) {
  HostState& state = State();
  for (auto it = state.application.begin(); it != state.application.end(); ++it) {
    if (it->p != static_cast<_VBProject*>(project)) continue;
    ATL::CComPtr<_VBProject> hold = *it;  // released after the list is whole again
    state.application.erase(it);
    project->m_closed = true;
    return true;
  }
  return false;
}

void Host::SetChangeHandler(ChangeHandler handler) { State().changed = handler; }
void Host::SetDocumentCloser(DocumentCloser closer) { State().closer = closer; }

// Changes to application projects are not reported; they show only in the saved flag.
void Host::NotifyChanged(Project& project) {
  if (project.Document() && State().changed) State().changed(project);
}

const std::vector<ATL::CComPtr<_VBProject>>& Host::ApplicationProjects() { return State().application; }

// The list takes a reference of its own, so the caller keeps the one it has. Nothing here looks
// for duplicates.
void Host::AddApplicationProject(Project* project) {
  if (project) State().application.emplace_back(project);
}

void Host::LogRun(const std::wstring& line) {
  const std::string text = QzText::ToUtf8(line);
  QzControl::Log("vba.run", text);
  // Read anew for each line, so the log file can be switched on or changed while the process runs.
  const char* file = std::getenv("TALMARIS_VBA_RUN_LOG");
  if (!file || !*file) return;
  static std::mutex lock;
  // Lets one thread at a time append, so lines do not mix. The file is opened and closed for every
  // line, which puts each on disk before the next run, and binary mode keeps the line end a single
  // \"\\n\" on every platform.
  std::lock_guard<std::mutex> guard(lock);
  std::ofstream out(file, std::ios::binary | std::ios::app);
  out << text << "\n";
}

}  // namespace QzVba

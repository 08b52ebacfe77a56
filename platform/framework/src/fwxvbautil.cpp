/*
 * Carries out the VBA services by turning the caller's COM pointers back into the host's own
 * objects and passing the work to them. A document's project is parsed from the text in its record
 * on first need, then kept by the host; a change handler formats it back into the record. Function
 * macros can also run from a snapshot, a text copy of one module, without any document. Callbacks
 * installed at load time tie the host to the documents, and a document's destruction clears its
 * hooks and its project.
 */
#include "fwxvbautil.h"

#include <QzTalmaris.h>

#include <atlcomcli.h>

#include <cwctype>
#include <map>

#include "fwxdociterator.h"
#include "fwxexternalfunctionmgr.h"
#include "fwxpreferences.h"
#include "fwxscenedoc.h"
#include "qzcontrol.h"
#include "qztypelib.h"
#include "qztext.h"
#include "qzvbahost.h"
#include "rsedocumentfile.h"
#include "ufrxrep.h"

namespace {

using QzVba::Component;
using QzVba::Host;
using QzVba::Project;

// Every call's entry: its log line and fault point.
HRESULT Enter(const char* call) {
  QzControl::Log("vba", call);
  // A forced failure that carries code 0 is reported as E_FAIL, so it cannot pass for S_OK.
  int32_t code = E_FAIL;
  if (QzControl::ShouldFail(std::string("FWxVBAUtil.") + call, &code)) return code ? code : E_FAIL;
  return S_OK;
}

// Returns from the calling function on failure, before that function has touched its out
// parameters. It fits only functions that return HRESULT; IsExpressionModule returns bool and so
// calls Enter itself. The do-while makes the macro one statement that takes a semicolon.
#define QZ_VBA_ENTER(call)                  \
  do {                                      \
    const HRESULT qz_enter_ = Enter(call);  \
    if (FAILED(qz_enter_)) return qz_enter_; \
  } while (0)

// The casts here give null for an object of another kind, which callers report as an invalid
// argument. They add no reference, so a caller that hands the object out must call AddRef first.
Project* ProjectOf(IUnknown* object) { return dynamic_cast<Project*>(QzVba::VbaObject::FromInterface(object)); }
Component* ComponentOf(IUnknown* object) {
  return dynamic_cast<Component*>(QzVba::VbaObject::FromInterface(object));
}
QzVba::Components* ComponentsOf(IUnknown* object) {
  return dynamic_cast<QzVba::Components*>(QzVba::VbaObject::FromInterface(object));
}
QzVba::ProjectsCollection* ProjectsOf(IUnknown* object) {
  return dynamic_cast<QzVba::ProjectsCollection*>(QzVba::VbaObject::FromInterface(object));
}
// A project still listed (not closed).
Project* OpenProjectOf(IUnknown* object) {
  Project* project = ProjectOf(object);
  // A caller may still hold a reference to a closed project, so a valid pointer alone does not
  // mean the project is usable.
  return project && !project->IsClosed() ? project : nullptr;
}

bool SameName(const std::wstring& a, const std::wstring& b) {
  // Comparing lengths first keeps the index valid for both strings in the loop.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::towlower(a[i]) != std::towlower(b[i])) return false;
  return true;
}

// A name as a new BSTR for the caller.
HRESULT NameOut(const std::wstring& text, BSTR* name) {
  *name = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
  // Empty text still gives a non-null BSTR, so null here can only mean that the allocation failed.
  return *name ? S_OK : E_OUTOFMEMORY;
}

// The project of a document as the host has it, read from the document's file on first need.
HRESULT DocumentProjectOf(FWxSceneDoc* document, Project** project) {
  *project = Host::DocumentProject(document);
  if (*project) return S_OK;
  const UFRxRep* rep = document->GetUFRxRep();
  // S_FALSE means the document has no project, and *project is null. It passes a FAILED check, so
  // callers must test for S_OK or look at the pointer before using it.
  if (!rep || rep->Record().vbaProject.empty()) return S_FALSE;
  QzVba::ProjectData data;
  const HRESULT hr = QzVba::ParseProject(rep->Record().vbaProject, data);
  if (FAILED(hr)) return hr;
  // The document decides the type, whatever the parsed text says.
  data.type = QzVba::kDocumentProject;
  ATL::CComPtr<_VBProject> made;
  // Attach takes over the reference from Create without adding one. It is released when this
  // function returns, so the pointer given back is borrowed from the host.
  made.Attach(Project::Create(std::move(data)));
  Project* created = static_cast<Project*>(made.p);
  Host::SetDocumentProject(document, created);
  // Reading a project from its file is not an edit, so it starts out as saved.
  created->SetSaved(true);
  *project = created;
  return S_OK;
}

// A changed document project goes back into its document's record, which saving writes.
void WriteBack(Project& project) {
  // The host keeps the document as an untyped pointer. The cast holds only because
  // SetDocumentProject is given an FWxSceneDoc pointer in this code.
  auto* document = static_cast<FWxSceneDoc*>(const_cast<void*>(project.Document()));
  UFRxRep* rep = document->GetUFRxRep();
  if (rep) rep->Record().vbaProject = QzVba::FormatProject(project.Data());
  // The record is only in memory at this point; the modified flag tells the document that it has
  // something to save.
  document->SetModifiedFlag(true);
}

// "closeDocument": what a macro's ThisDocument.Close(True) does.
HRESULT CloseDocument(const void* document) {
  auto* scene = static_cast<FWxSceneDoc*>(const_cast<void*>(document));
  // The smart pointer holds a reference to the automation object for the length of the Close call.
  ATL::CComQIPtr<IDispatch> automation(scene->GetControllingUnknown());
  if (!automation) return E_FAIL;
  LPOLESTR name = const_cast<LPOLESTR>(L"Close");
  // The id is looked up by name at run time, so this code does not depend on the number the
  // document gives to Close.
  DISPID id = DISPID_UNKNOWN;
  HRESULT hr = automation->GetIDsOfNames(IID_NULL, &name, 1, LOCALE_USER_DEFAULT, &id);
  if (FAILED(hr)) return hr;
  // Only the type and the value are set. A VT_BOOL owns no memory, so nothing has to be cleared
  // afterwards.
  VARIANT skipSave;
  skipSave.vt = VT_BOOL;
  skipSave.boolVal = VARIANT_TRUE;
  DISPPARAMS params = {&skipSave, nullptr, 1, 0};
  return automation->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr);
}

HRESULT CheckProjectText(const std::string& text) {
  // The parsed data is thrown away; only the result code matters to the check.
  QzVba::ProjectData data;
  // The object alone lacks nothing: the document holds the project file's object.
  return QzVba::ParseProject(text, data);
}

// The events hook of a document's project: its cookie object.
class EventsCookie : public IDispatch {
 public:
  // The constructor and destructor keep a count of living cookies, so one that is not released
  // shows up in vba.cookies.
  EventsCookie() { QzControl::CountUp("vba.cookies"); }
  virtual ~EventsCookie() { QzControl::CountDown("vba.cookies"); }
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (riid != IID_IUnknown && riid != IID_IDispatch) return E_NOINTERFACE;
    *ppv = static_cast<IDispatch*>(this);
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++m_refs; }
  ULONG STDMETHODCALLTYPE Release() override {
    // The count is copied first because m_refs no longer exists after delete this.
    const ULONG left = --m_refs;
    if (!left) delete this;
    return left;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    if (!count) return E_INVALIDARG;
    *count = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** info) override {
    if (info) *info = nullptr;
    return DISP_E_BADINDEX;
  }
  // The cookie answers to no names and no ids. It is an object to hold and release, not one to
  // call.
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return DISP_E_UNKNOWNNAME; }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return DISP_E_MEMBERNOTFOUND;
  }

 private:
  // Starts at 1 for the creator, so HookProjectEvents can hand the new object over without calling
  // AddRef.
  ULONG m_refs = 1;
};

// Keyed by document, with the number of times it was hooked. The map is not destroyed, so a
// document that goes away during shutdown can still be erased from it.
std::map<const FWxSceneDoc*, int>& Hooks() {
  static auto* hooks = new std::map<const FWxSceneDoc*, int>;
  return *hooks;
}

// A closing document's evaluators end first: they unhook the project's events.
void ForgetDocument(FWxSceneDoc* document) {
  FWxExternalFunctions::ForgetDocument(document);
  Hooks().erase(document);
  Host::ForgetDocument(document);
}

// The variable exists so that its initializer runs at load time and installs the four callbacks.
// Without them, project edits would not reach the document's record, a macro could not close its
// document, and destroyed documents would leave stale pointers in the hooks map.
const bool g_installed = [] {
  Host::SetChangeHandler(&WriteBack);
  Host::SetDocumentCloser(&CloseDocument);
  RSeDocumentFile::SetVBAProjectCheck(&CheckProjectText);
  FWxSceneDoc::AddDestroyHandler(&ForgetDocument);
  return true;
}();

// The arguments as a VARIANT array of VT_R8.
HRESULT DoubleArray(const std::vector<double>& arguments, SAFEARRAY** out) {
  *out = nullptr;
  // No arguments gives S_OK with a null array, so the code that runs the procedure must accept
  // null.
  if (arguments.empty()) return S_OK;
  SAFEARRAY* array = SafeArrayCreateVector(VT_VARIANT, 0, static_cast<ULONG>(arguments.size()));
  if (!array) return E_OUTOFMEMORY;
  // The index is a LONG because SafeArrayPutElement takes its address in that type.
  for (LONG i = 0; i < static_cast<LONG>(arguments.size()); ++i) {
    VARIANT value;
    value.vt = VT_R8;
    value.dblVal = arguments[static_cast<size_t>(i)];
    // The array stores a copy of the value, so the local variant can be reused on the next round.
    const HRESULT hr = SafeArrayPutElement(array, &i, &value);
    if (FAILED(hr)) {
      // Frees the partly filled array, since the caller gets no pointer to it on failure.
      SafeArrayDestroy(array);
      return hr;
    }
  }
  *out = array;
  return S_OK;
}

// Runs with the doubles and turns the result into a double.
template <class Run>
HRESULT RunWithDoubles(const std::vector<double>& arguments, double& result, Run&& run) {
  SAFEARRAY* array = nullptr;
  HRESULT hr = DoubleArray(arguments, &array);
  if (FAILED(hr)) return hr;
  ATL::CComVariant value;
  hr = run(array, &value);
  // Freed before the result is checked, so a failed run does not leak the arguments.
  if (array) SafeArrayDestroy(array);
  if (FAILED(hr)) return hr;
  // Accepts whatever converts to a number: True becomes -1 and an empty result becomes 0. Text
  // that is not a number fails, and the caller's result keeps its old value.
  hr = value.ChangeType(VT_R8);
  if (FAILED(hr)) return hr;
  result = value.dblVal;
  return S_OK;
}

}  // namespace

// --- scene documents' projects

HRESULT FWxSceneDoc::GetApcProject(_VBProject** project) {
  if (!project) return E_POINTER;
  *project = nullptr;
  int32_t code = E_FAIL;
  if (QzControl::ShouldFail("FWxSceneDoc::GetApcProject", &code)) return code ? code : E_FAIL;
  Project* found = nullptr;
  const HRESULT hr = DocumentProjectOf(this, &found);
  // Passes S_FALSE on for a document without a project, so success alone does not promise a
  // pointer.
  if (hr != S_OK) return hr;
  // DocumentProjectOf lends its pointer, so the caller's reference is added here.
  found->AddRef();
  *project = found;
  return S_OK;
}

HRESULT FWxSceneDoc::AddVBAProject(const std::wstring& name) {
  int32_t code = E_FAIL;
  if (QzControl::ShouldFail("FWxSceneDoc::AddVBAProject", &code)) return code ? code : E_FAIL;
  Project* existing = nullptr;
  // A document holds at most one project, so a second one is refused. The lookup also reads a
  // project that is still only text in the record.
  if (SUCCEEDED(DocumentProjectOf(this, &existing)) && existing) return E_FAIL;
  ATL::CComPtr<_VBProject> made;
  // An empty name falls back to Project, and the new project has no components.
  made.Attach(Project::Create(QzVba::ProjectData{name.empty() ? L"Project" : name, QzVba::kDocumentProject, {}}));
  Project* created = static_cast<Project*>(made.p);
  Host::SetDocumentProject(this, created);
  // Must come after SetDocumentProject, because WriteBack gets the document from the project. A
  // new project counts as changed, unlike one just read from the file.
  created->Changed();
  QzControl::Log("vba", "AddVBAProject");
  return S_OK;
}

// --- the services

HRESULT FWxVBAUtil::GetFunctionSnapshot(FWxSceneDoc* document, const std::wstring& module, bool functionsOnly,
                                        std::wstring& snapshot) {
  QZ_VBA_ENTER("GetFunctionSnapshot");
  if (!document) return E_INVALIDARG;
  Project* project = nullptr;
  HRESULT hr = DocumentProjectOf(document, &project);
  if (FAILED(hr)) return hr;
  // DocumentProjectOf returned S_FALSE: without a project there is nothing to copy, which is an
  // error here.
  if (!project) return E_FAIL;
  const Component* component = project->FindComponent(module);
  if (!component) return DISP_E_UNKNOWNNAME;
  // The revision travels with the procedures, so a snapshot can be matched to the state of the
  // module it was taken from.
  QzVba::SnapshotData data{component->Name(), component->Revision(), {}};
  // With functionsOnly set, only procedures of kind 4 go in; otherwise all of them do.
  for (const QzVba::ProcedureData& procedure : component->Procedures())
    if (!functionsOnly || procedure.kind == 4) data.procedures.push_back(procedure);
  snapshot = QzText::FromUtf8(QzVba::FormatSnapshot(data));
  return S_OK;
}

HRESULT FWxVBAUtil::LoadFunctionSnapshot(_VBProject* project, const std::wstring& snapshot) {
  QZ_VBA_ENTER("LoadFunctionSnapshot");
  Project* target = ProjectOf(project);
  if (!target) return E_INVALIDARG;
  QzVba::SnapshotData data;
  // The text is parsed in full before the project is touched, so a malformed snapshot changes
  // nothing.
  const HRESULT hr = QzVba::ParseSnapshot(QzText::ToUtf8(snapshot), data);
  if (FAILED(hr)) return hr;
  return target->InstallSnapshot(data);
}

bool FWxVBAUtil::IsExpressionModule(FWxSceneDoc* document, const std::wstring& module, const std::wstring& name,
                                    LONG& value) {
  if (FAILED(Enter("IsExpressionModule")) || !document) return false;
  Project* project = nullptr;
  // Testing for S_OK rather than success also stops on S_FALSE, where project is null and the next
  // line would crash.
  if (DocumentProjectOf(document, &project) != S_OK) return false;
  const Component* component = project->FindComponent(module);
  // Only a component that records the module of a snapshot qualifies, and that module must match
  // name, ignoring case. A module written by hand has no such record and gives false.
  if (!component || component->SnapshotModule().empty() || !SameName(component->SnapshotModule(), name)) return false;
  // Written only when the answer is true, so callers must not read value after false.
  value = component->Revision();
  return true;
}

HRESULT FWxVBAUtil::EvaluateFunctionMacro(const std::wstring& snapshot, const std::wstring& module,
                                          const std::wstring& function, const std::vector<double>& arguments,
                                          double& result) {
  QZ_VBA_ENTER("EvaluateFunctionMacro");
  QzVba::SnapshotData data;
  const HRESULT hr = QzVba::ParseSnapshot(QzText::ToUtf8(snapshot), data);
  if (FAILED(hr)) return hr;
  // A snapshot holds a single module, so asking for another one is an unknown name rather than a
  // search elsewhere.
  if (!SameName(data.module, module)) return DISP_E_UNKNOWNNAME;
  // Runs on the snapshot's data alone, so no document or project has to be open.
  return RunWithDoubles(arguments, result,
                        [&](SAFEARRAY* array, VARIANT* value) { return Host::Run(data, function, array, value); });
}

HRESULT FWxVBAUtil::ExecuteProcedure(FWxSceneDoc* document, const std::wstring& module, const std::wstring& procedure,
                                     const std::vector<double>& arguments, double& result) {
  QZ_VBA_ENTER("ExecuteProcedure");
  if (!document) return E_INVALIDARG;
  Project* project = nullptr;
  const HRESULT hr = DocumentProjectOf(document, &project);
  if (FAILED(hr)) return hr;
  if (!project) return E_FAIL;
  // A macro can close its own document, which makes the host forget the project. This reference
  // keeps the project alive until Run has returned.
  ATL::CComPtr<_VBProject> hold(project);
  return RunWithDoubles(arguments, result, [&](SAFEARRAY* array, VARIANT* value) {
    return Host::Run(*project, module, procedure, array, value);
  });
}

HRESULT FWxVBAUtil::ExecuteProcedure(_VBProject* project, const std::wstring& module, const std::wstring& procedure,
                                     SAFEARRAY* arguments, VARIANT* result) {
  QZ_VBA_ENTER("ExecuteProcedure");
  Project* target = ProjectOf(project);
  if (!target) return E_INVALIDARG;
  // Arguments and result stay in their variant form here, without the conversion to double that
  // the document overload makes.
  return Host::Run(*target, module, procedure, arguments, result);
}

HRESULT FWxVBAUtil::HookProjectEvents(FWxSceneDoc* document, IDispatch* documentObject, IDispatch** cookie) {
  QZ_VBA_ENTER("HookProjectEvents");
  if (!document || !documentObject || !cookie) return E_INVALIDARG;
  // The pointer is read as well as written, so it must be null or a live cookie on entry; an
  // uninitialized one would be released.
  if (*cookie) (*cookie)->Release();  // a hook again replaces the cookie it was given
  *cookie = new EventsCookie;
  ++Hooks()[document];
  return S_OK;
}

HRESULT FWxVBAUtil::UnHookProjectEvents(FWxSceneDoc* document) {
  QZ_VBA_ENTER("UnHookProjectEvents");
  // A null document is never in the map, because HookProjectEvents refuses it, so it ends in
  // S_FALSE like any document without a hook.
  auto found = Hooks().find(document);
  if (found == Hooks().end()) return S_FALSE;
  // Removes the whole entry whatever its count, so one call ends all hooks of the document. The
  // cookies belong to the callers, who still have to release them.
  Hooks().erase(found);
  return S_OK;
}

HRESULT FWxVBAUtil::GetDocumentProject(FWxSceneDoc* document, _VBProject** project) {
  QZ_VBA_ENTER("GetDocumentProject");
  if (!project) return E_POINTER;
  *project = nullptr;
  if (!document) return E_INVALIDARG;
  // Gives S_FALSE and a null project when the document has none.
  return document->GetApcProject(project);
}

HRESULT FWxVBAUtil::GetProjectComponents(_VBProject* project, _VBComponents** components) {
  QZ_VBA_ENTER("GetProjectComponents");
  if (!components) return E_POINTER;
  *components = nullptr;
  Project* target = ProjectOf(project);
  if (!target) return E_INVALIDARG;
  return target->GetComponents(components);
}

HRESULT FWxVBAUtil::GetComponentsCount(_VBComponents* components, LONG* count) {
  QZ_VBA_ENTER("GetComponentsCount");
  if (!count) return E_POINTER;
  QzVba::Components* collection = ComponentsOf(components);
  if (!collection) return E_INVALIDARG;
  *count = static_cast<LONG>(collection->Owner()->ComponentCount());
  return S_OK;
}

HRESULT FWxVBAUtil::GetComponentsItem(_VBComponents* components, const VARIANT& index, _VBComponent** component) {
  QZ_VBA_ENTER("GetComponentsItem");
  if (!component) return E_POINTER;
  *component = nullptr;
  QzVba::Components* collection = ComponentsOf(components);
  if (!collection) return E_INVALIDARG;
  // Scripting callers may pass a variant that points to another variant, so the chain is followed
  // to the real value.
  const VARIANT* value = &index;
  while (value->vt == (VT_BYREF | VT_VARIANT) && value->pvarVal) value = value->pvarVal;
  Component* found = nullptr;
  // Text is looked up as a name and not converted: the string 2 finds a component named 2, not the
  // second one.
  if (value->vt == VT_BSTR || value->vt == (VT_BYREF | VT_BSTR)) {
    const BSTR name = value->vt == VT_BSTR ? value->bstrVal : (value->pbstrVal ? *value->pbstrVal : nullptr);
    // A null BSTR is a valid empty string with length 0, so it is searched for as an empty name.
    found = collection->Owner()->FindComponent(std::wstring(name ? name : L"", SysStringLen(name)));
  } else {
    ATL::CComVariant number;
    // Converts into a separate variant, which leaves the caller's index unchanged.
    const HRESULT hr = VariantChangeType(&number, const_cast<VARIANT*>(value), 0, VT_I4);
    if (FAILED(hr)) return hr;
    // Indexes count from 1, so 1 asks for position 0. The test comes before the cast, since 0 or a
    // negative number would turn into a huge unsigned position.
    if (number.lVal >= 1) found = collection->Owner()->ComponentAt(static_cast<size_t>(number.lVal) - 1);
  }
  // A component that is not found is no error: the result is S_OK with a null pointer, which
  // callers must check.
  if (!found) return S_OK;
  found->AddRef();
  *component = found;
  return S_OK;
}

HRESULT FWxVBAUtil::GetProcedureNames(_VBComponent* component, std::vector<std::wstring>& names) {
  QZ_VBA_ENTER("GetProcedureNames");
  const Component* target = ComponentOf(component);
  if (!target) return E_INVALIDARG;
  // Filled on the side and moved at the end, so names is replaced as a whole.
  std::vector<std::wstring> read;
  for (const QzVba::ProcedureData& procedure : target->Procedures()) read.push_back(procedure.name);
  names = std::move(read);
  return S_OK;
}

HRESULT FWxVBAUtil::GetComponentName(_VBComponent* component, BSTR* name) {
  QZ_VBA_ENTER("GetComponentName");
  if (!name) return E_POINTER;
  *name = nullptr;
  const Component* target = ComponentOf(component);
  if (!target) return E_INVALIDARG;
  return NameOut(target->Name(), name);
}

HRESULT FWxVBAUtil::GetComponentType(_VBComponent* component, LONG* type) {
  QZ_VBA_ENTER("GetComponentType");
  if (!type) return E_POINTER;
  const Component* target = ComponentOf(component);
  if (!target) return E_INVALIDARG;
  *type = target->Type();
  return S_OK;
}

// --- the application's projects

HRESULT FWxVBAUtil::InitializeVBAProjects() {
  QZ_VBA_ENTER("InitializeVBAProjects");
  // The application project, when the preference names one, and every open document's project.
  const std::wstring application = FWxPreferences::Store().GetVBAPreferences().GetDefaultVBAProject();
  if (!application.empty()) {
    ATL::CComPtr<_VBProject> opened;
    Project* project = nullptr;
    const HRESULT hr = Host::OpenProject(application, QzVba::kApplicationProject, &project);
    // A failure to open the application project ends the call before any document's project is
    // read.
    if (FAILED(hr)) return hr;
    // Takes over the reference from OpenProject and releases it at the end of the block; otherwise
    // it would leak.
    opened.Attach(project);
  }
  for (FWxSceneDoc* document : FWxDocTemplate().OpenDocuments()) {
    Project* project = nullptr;
    // Called for its side effect: a project that parses is registered with the host. The borrowed
    // pointer is not needed.
    DocumentProjectOf(document, &project);  // a project that does not read stays out of the list
  }
  return S_OK;
}

HRESULT FWxVBAUtil::GetApplicationProjects(_VBProjects** projects) {
  QZ_VBA_ENTER("GetApplicationProjects");
  if (!projects) return E_POINTER;
  return Host::GetProjects(projects);
}

HRESULT FWxVBAUtil::GetProjectsCount(_VBProjects* projects, LONG* count) {
  QZ_VBA_ENTER("GetProjectsCount");
  if (!count) return E_POINTER;
  // The collection only has to be of the right kind; the count itself comes from the host's
  // current list.
  if (!ProjectsOf(projects)) return E_INVALIDARG;
  *count = static_cast<LONG>(Host::Projects().size());
  return S_OK;
}

HRESULT FWxVBAUtil::GetProjectsItem(_VBProjects* projects, const VARIANT& index, _VBProject** project) {
  QZ_VBA_ENTER("GetProjectsItem");
  if (!project) return E_POINTER;
  *project = nullptr;
  if (!ProjectsOf(projects)) return E_INVALIDARG;
  ATL::CComVariant number;
  // Projects are found by number only. Text that reads as a number is converted, while a project's
  // name fails here, unlike in GetComponentsItem.
  const HRESULT hr = VariantChangeType(&number, const_cast<VARIANT*>(&index), 0, VT_I4);
  if (FAILED(hr)) return hr;
  const std::vector<Project*> all = Host::Projects();
  // With three projects, index 3 gives all[2], while 0 and 4 give S_OK and a null project.
  if (number.lVal < 1 || static_cast<size_t>(number.lVal) > all.size()) return S_OK;
  Project* found = all[static_cast<size_t>(number.lVal) - 1];
  found->AddRef();
  *project = found;
  return S_OK;
}

HRESULT FWxVBAUtil::Add(_VBProjects* projects, _VBProject** added) {
  QZ_VBA_ENTER("Add");
  if (!added) return E_POINTER;
  *added = nullptr;
  if (!ProjectsOf(projects)) return E_INVALIDARG;
  Project* project = nullptr;
  // The host hands over a reference with the new project, so none is added here.
  const HRESULT hr = Host::AddProject(&project);
  *added = project;
  return hr;
}

HRESULT FWxVBAUtil::Add(_VBComponents* components, LONG type, const std::wstring& name, _VBComponent** added) {
  QZ_VBA_ENTER("Add");
  if (!added) return E_POINTER;
  *added = nullptr;
  QzVba::Components* collection = ComponentsOf(components);
  if (!collection) return E_INVALIDARG;
  Component* component = nullptr;
  const HRESULT hr = collection->Owner()->AddComponent(QzVba::ComponentData{name, type, {}}, &component);
  if (FAILED(hr)) return hr;
  // AddComponent only lends the component, so the caller needs a reference of its own.
  component->AddRef();
  *added = component;
  return S_OK;
}

HRESULT FWxVBAUtil::Open(_VBProjects* projects, const std::wstring& path, _VBProject** opened) {
  QZ_VBA_ENTER("Open");
  if (!opened) return E_POINTER;
  *opened = nullptr;
  if (!ProjectsOf(projects)) return E_INVALIDARG;
  Project* project = nullptr;
  // Opened as a project file, where InitializeVBAProjects opens its project as the application's.
  // The reference goes straight to the caller.
  const HRESULT hr = Host::OpenProject(path, QzVba::kProjectFileProject, &project);
  *opened = project;
  return hr;
}

HRESULT FWxVBAUtil::get_ProjectName(_VBProject* project, BSTR* name) {
  QZ_VBA_ENTER("get_ProjectName");
  if (!name) return E_POINTER;
  *name = nullptr;
  const Project* target = OpenProjectOf(project);
  // A closed project and an object that is not a project both end here, with the same E_FAIL.
  if (!target) return E_FAIL;
  return NameOut(target->Name(), name);
}

HRESULT FWxVBAUtil::put_Name(_VBProject* project, const std::wstring& name) {
  QZ_VBA_ENTER("put_Name");
  Project* target = OpenProjectOf(project);
  return target ? target->SetName(name) : E_FAIL;
}

HRESULT FWxVBAUtil::put_Name(_VBComponent* component, const std::wstring& name) {
  QZ_VBA_ENTER("put_Name");
  Component* target = ComponentOf(component);
  // A component is not checked for a closed project, so the only refusal here is an object of the
  // wrong kind.
  return target ? target->SetName(name) : E_INVALIDARG;
}

HRESULT FWxVBAUtil::SaveAs(_VBProject* project, const std::wstring& path) {
  QZ_VBA_ENTER("SaveAs");
  Project* target = OpenProjectOf(project);
  return target ? target->SaveAs(path) : E_FAIL;
}

HRESULT FWxVBAUtil::Save(_VBProject* project) {
  QZ_VBA_ENTER("Save");
  Project* target = OpenProjectOf(project);
  return target ? target->Save() : E_FAIL;
}

HRESULT FWxVBAUtil::IsProjectSaved(_VBProject* project, bool* saved) {
  QZ_VBA_ENTER("IsProjectSaved");
  if (!saved) return E_POINTER;
  const Project* target = OpenProjectOf(project);
  if (!target) return E_FAIL;
  *saved = target->IsSaved();
  return S_OK;
}

HRESULT FWxVBAUtil::Close(_VBProject* project, bool, const std::wstring&) {
  QZ_VBA_ENTER("Close");
  Project* target = OpenProjectOf(project);
  // A project that is already closed does not pass OpenProjectOf, so closing it again gives
  // E_FAIL.
  return target ? Host::CloseProject(target) : E_FAIL;
}

HRESULT FWxVBAUtil::GetProjectType(_VBProject* project, LONG* type) {
  QZ_VBA_ENTER("GetProjectType");
  if (!type) return E_POINTER;
  const Project* target = OpenProjectOf(project);
  if (!target) return E_FAIL;
  *type = target->Type();
  return S_OK;
}

HRESULT FWxVBAUtil::GetProcedureType(_VBComponent* component, const std::wstring& procedure, LONG* kind) {
  QZ_VBA_ENTER("GetProcedureType");
  if (!kind) return E_POINTER;
  *kind = -1;
  const Component* target = ComponentOf(component);
  if (!target) return E_INVALIDARG;
  const QzVba::ProcedureData* found = target->FindProcedure(procedure);
  // The kind stays at -1 for an unknown procedure, so it cannot be mistaken for a real one.
  if (!found) return DISP_E_UNKNOWNNAME;
  *kind = found->kind;
  return S_OK;
}

HRESULT FWxVBAUtil::GetArguments(_VBComponent* component, const std::wstring& procedure,
                                 std::vector<std::wstring>& names, std::vector<std::wstring>& types) {
  QZ_VBA_ENTER("GetArguments");
  const Component* target = ComponentOf(component);
  if (!target) return E_INVALIDARG;
  const QzVba::ProcedureData* found = target->FindProcedure(procedure);
  if (!found) return DISP_E_UNKNOWNNAME;
  std::vector<std::wstring> readNames, readTypes;
  // Both lists are filled in step, so names[i] and types[i] describe the same argument. They
  // replace the caller's lists only after the procedure is found.
  for (const QzVba::ArgumentData& argument : found->arguments) {
    readNames.push_back(argument.name);
    readTypes.push_back(argument.typeText);
  }
  names = std::move(readNames);
  types = std::move(readTypes);
  return S_OK;
}

HRESULT FWxVBAUtil::GetComponentCollection(_VBComponent* component, _VBComponents** components) {
  QZ_VBA_ENTER("GetComponentCollection");
  if (!components) return E_POINTER;
  *components = nullptr;
  const Component* target = ComponentOf(component);
  if (!target) return E_INVALIDARG;
  // A component can be held without belonging to a project, and then it has no collection to give.
  if (!target->Owner()) return E_FAIL;
  return target->Owner()->GetComponents(components);
}

HRESULT FWxVBAUtil::GetComponentsParent(_VBComponents* components, _VBProject** project) {
  QZ_VBA_ENTER("GetComponentsParent");
  if (!project) return E_POINTER;
  *project = nullptr;
  QzVba::Components* collection = ComponentsOf(components);
  if (!collection) return E_INVALIDARG;
  // The owner is borrowed from the collection, so the caller's reference is added before it is
  // handed out.
  collection->Owner()->AddRef();
  *project = collection->Owner();
  return S_OK;
}

// --- the editor, the VBA application's type information and the runtime

HRESULT FWxVBAUtil::GetVBEAutomation(IDispatch** editor) {
  QZ_VBA_ENTER("GetVBEAutomation");
  if (!editor) return E_POINTER;
  *editor = nullptr;
  // The host fills a VBE pointer, which then converts to IDispatch; the address of editor has the
  // wrong type to be passed directly.
  VBE* shared = nullptr;
  const HRESULT hr = Host::GetEditor(&shared);
  *editor = shared;
  return hr;
}

HRESULT FWxVBAUtil::GetTalmarisVBAAppTypeInfo(ITypeInfo** info, WORD major, WORD minor) {
  QZ_VBA_ENTER("GetTalmarisVBAAppTypeInfo");
  if (!info) return E_POINTER;
  *info = nullptr;
  // True means the host has settled this version, even if it gave no type information, which is
  // reported as S_FALSE. Only on false is the type library tried.
  if (Host::AppTypeInfo(major, minor, info)) return *info ? S_OK : S_FALSE;
  // The library lookup below is for version 1.0 alone, so 1.1 or 2.0 stops here.
  if (major != 1 || minor != 0) return TYPE_E_LIBNOTREGISTERED;
  return QzTypeLib::GetTypeInfo(LIBID_Talmaris, IID_VbaApplication, info, 1, 0);
}

VBAxApp* VBAxApp::Get() {
  QzControl::Log("vba", "VBAxApp::Get");
  int32_t code = 0;
  // There is no result code to return, so a forced failure shows as null and callers must check
  // for it.
  if (QzControl::ShouldFail("VBAxApp::Get", &code)) return nullptr;
  // One shared object, built on the first call that gets this far. Callers must not delete it.
  static VBAxApp application;
  return &application;
}

HRESULT VBAxApp::GetVBARuntime(IUnknown** runtime) {
  QzControl::Log("vba", "VBAxApp::GetVBARuntime");
  int32_t code = 0;
  // Comes before the pointer check, so a forced failure leaves *runtime as it was.
  if (QzControl::ShouldFail("VBAxApp::GetVBARuntime", &code)) return code ? code : E_FAIL;
  if (!runtime) return E_POINTER;
  *runtime = nullptr;
  VBARuntime* shared = nullptr;
  const HRESULT hr = Host::GetRuntime(&shared);
  *runtime = shared;
  return hr;
}

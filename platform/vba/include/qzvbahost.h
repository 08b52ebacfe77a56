// The VBA host stand-in: the projects VBA holds (application projects and one per document that
// has one), their components and procedures, and the running of a procedure.
//
// A procedure's body is never code: it names a native callable that a test or an example
// registered (RegisterCallable), or one of the built-in behaviours below, which scripts that
// cannot register callables use. A body that names neither loads, and running it answers E_FAIL
// and runs nothing. Nothing read from a file is ever run.
//   "record"        appends "<module>.<procedure>(<arguments>)" to the run log; S_OK, no result
//   "sum"           the arguments converted to VT_R8 and added; result VT_R8
//   "echo"          the first argument back (VT_EMPTY without one)
//   "fail"          E_FAIL, nothing else
//   "closeDocument" closes the document whose project runs it (E_FAIL outside a document project)
//
// The run log goes to the log channel "vba.run" and, when the environment variable
// TALMARIS_VBA_RUN_LOG names a file, is appended to that file, one UTF-8 line per entry.
//
// The objects are COM objects with stable identity: one object per project or component while it
// exists. Each counts in the live counter "vba.objects". Process-wide state (the application
// projects, the callables, the hooks' defaults) is reset between tests.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <atlcomcli.h>

#include "vbaextensibility.h"

namespace QzVba {

// Project types.
enum : LONG { kProjectFileProject = 0, kApplicationProject = 1, kDocumentProject = 2 };

struct ArgumentData {
  std::wstring name;
  std::wstring typeText;  // as VBA writes it ("Double")
  SHORT value = 0;        // the framework's 16-bit value of the argument's type
};

struct ProcedureData {
  std::wstring name;
  LONG kind = 0;  // 0 to 2 property get, let, set; 3 event; 4 function; 5 sub
  std::vector<ArgumentData> arguments;
  std::wstring body;  // the name of the callable or built-in behaviour that runs it
};

struct ComponentData {
  std::wstring name;
  LONG type = vbext_ct_StdModule;
  std::vector<ProcedureData> procedures;
};

struct ProjectData {
  std::wstring name;
  LONG type = kProjectFileProject;
  std::vector<ComponentData> components;
};

// A module snapshot: the text form of one module's functions, which a document-less evaluator
// runs from.
struct SnapshotData {
  std::wstring module;
  LONG revision = 0;
  std::vector<ProcedureData> procedures;
};

// Readers of outside text: S_OK with the data, else HRESULT_FROM_WIN32(ERROR_FILE_CORRUPT) for
// damaged text or ERROR_BAD_FORMAT for another format or version, with why saying what (data
// untouched). Never throw.
HRESULT ParseProject(std::string_view text, ProjectData& data, std::wstring* why = nullptr);
HRESULT ParseSnapshot(std::string_view text, SnapshotData& data, std::wstring* why = nullptr);
std::string FormatProject(const ProjectData& data);
std::string FormatSnapshot(const SnapshotData& data);

class Project;
class Component;

// The base of the four object kinds: reference count, identity and the late-bound members.
class VbaObject {
 public:
  virtual ~VbaObject();
  VbaObject(const VbaObject&) = delete;
  VbaObject& operator=(const VbaObject&) = delete;
  // The host's object behind an interface one of its objects handed out; null for any other.
  static VbaObject* FromInterface(IUnknown* object);

 protected:
  VbaObject();
  ULONG AddRefObject() { return ++m_refs; }
  ULONG ReleaseObject();
  // The late-bound members: DISPIDs from 1 in the order of names; Get answers one.
  virtual const std::vector<const wchar_t*>& MemberNames() const = 0;
  virtual HRESULT GetMember(DISPID id, VARIANT* result) = 0;
  HRESULT IdsOfNames(LPOLESTR* names, UINT count, DISPID* ids);
  HRESULT InvokeMember(DISPID id, WORD flags, DISPPARAMS* params, VARIANT* result);

 private:
  ULONG m_refs = 1;
};

// One interface I of VBA's over VbaObject.
template <class I>
class VbaDispatch : public I, public VbaObject {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
  ULONG STDMETHODCALLTYPE AddRef() override { return AddRefObject(); }
  ULONG STDMETHODCALLTYPE Release() override { return ReleaseObject(); }
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    if (!count) return E_INVALIDARG;
    *count = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** info) override {
    if (info) *info = nullptr;
    return DISP_E_BADINDEX;
  }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
    return IdsOfNames(names, count, ids);
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                                   EXCEPINFO*, UINT*) override {
    return InvokeMember(id, flags, params, result);
  }
};

class Component : public VbaDispatch<_VBComponent> {
 public:
  const std::wstring& Name() const { return m_data.name; }
  LONG Type() const { return m_data.type; }
  const std::vector<ProcedureData>& Procedures() const { return m_data.procedures; }
  const ComponentData& Data() const { return m_data; }
  // Null once it left its project.
  Project* Owner() const { return m_owner; }
  // The procedure of that name, case ignored; null for none.
  const ProcedureData* FindProcedure(std::wstring_view name) const;
  // E_INVALIDARG for an empty name, E_FAIL for a name another component of the project has.
  HRESULT SetName(const std::wstring& name);
  // The module a snapshot installed (its module name; empty when none did) and its revision.
  const std::wstring& SnapshotModule() const { return m_snapshotModule; }
  LONG Revision() const { return m_revision; }
  void LoadSnapshot(const SnapshotData& snapshot);

 private:
  friend class Project;
  Component(Project* owner, ComponentData data) : m_owner(owner), m_data(std::move(data)) {}
  const std::vector<const wchar_t*>& MemberNames() const override;
  HRESULT GetMember(DISPID id, VARIANT* result) override;

  Project* m_owner;
  ComponentData m_data;
  std::wstring m_snapshotModule;
  LONG m_revision = 0;
};

class Components : public VbaDispatch<_VBComponents> {
 public:
  Project* Owner() const { return m_project; }

 private:
  friend class Project;
  explicit Components(Project* project);
  ~Components() override;
  const std::vector<const wchar_t*>& MemberNames() const override;
  HRESULT GetMember(DISPID id, VARIANT* result) override;
  ATL::CComPtr<_VBProject> m_hold;  // the collection keeps its project alive
  Project* m_project;
};

class Project : public VbaDispatch<_VBProject> {
 public:
  // A new project (one reference, the caller's).
  static Project* Create(ProjectData data);

  const std::wstring& Name() const { return m_name; }
  LONG Type() const { return m_type; }
  void SetType(LONG type) { m_type = type; }
  bool IsSaved() const { return m_saved; }
  void SetSaved(bool saved) { m_saved = saved; }
  const std::wstring& FilePath() const { return m_filePath; }
  void SetFilePath(std::wstring path) { m_filePath = std::move(path); }
  // The document whose project it is; null for others.
  const void* Document() const { return m_document; }
  // Taken out of the host's list by Close: the object answers errors from then on.
  bool IsClosed() const { return m_closed; }
  // E_INVALIDARG for an empty name.
  HRESULT SetName(const std::wstring& name);
  // Writes the project file (fault points "QzVba.ProjectFile.Create", ...) and marks the project
  // saved with that file; Save writes the file it has (ERROR_BAD_PATHNAME without one).
  HRESULT SaveAs(const std::wstring& path);
  HRESULT Save();

  size_t ComponentCount() const { return m_components.size(); }
  // 0-based; null past the end.
  Component* ComponentAt(size_t index) const;
  // By name, case ignored; null for none.
  Component* FindComponent(std::wstring_view name) const;
  // A new component at the end; E_INVALIDARG for an empty name, E_FAIL for a name taken.
  HRESULT AddComponent(ComponentData data, Component** added = nullptr);
  // The collection of its components (one object while it lives), with a reference for the caller.
  HRESULT GetComponents(_VBComponents** out);

  // Installs the snapshot's module: its procedures replace those of the component of that name,
  // or a new standard module holds them.
  HRESULT InstallSnapshot(const SnapshotData& snapshot);

  ProjectData Data() const;
  // Marks the project unsaved and tells the host (a document project is written back into its
  // document).
  void Changed();

 private:
  friend class Host;
  friend class Components;
  explicit Project(ProjectData data);
  ~Project() override;
  const std::vector<const wchar_t*>& MemberNames() const override;
  HRESULT GetMember(DISPID id, VARIANT* result) override;

  std::wstring m_name;
  LONG m_type;
  bool m_saved = false;
  std::wstring m_filePath;
  const void* m_document = nullptr;
  bool m_closed = false;
  std::vector<ATL::CComPtr<_VBComponent>> m_components;
  Components* m_componentsObject = nullptr;  // while it lives
};

// The collection of every project the host lists (one object while it lives).
class ProjectsCollection : public VbaDispatch<_VBProjects> {
 private:
  friend class Host;
  ProjectsCollection();
  ~ProjectsCollection() override;
  const std::vector<const wchar_t*>& MemberNames() const override;
  HRESULT GetMember(DISPID id, VARIANT* result) override;
};

// The editor's automation object (late-bound VBProjects: the host's projects collection) and VBA's
// runtime object (late-bound VBE: the editor). One object each while it lives.
class Editor : public VbaDispatch<VBE> {
 private:
  friend class Host;
  Editor();
  ~Editor() override;
  const std::vector<const wchar_t*>& MemberNames() const override;
  HRESULT GetMember(DISPID id, VARIANT* result) override;
};

class Runtime : public VbaDispatch<VBARuntime> {
 private:
  friend class Host;
  Runtime();
  ~Runtime() override;
  const std::vector<const wchar_t*>& MemberNames() const override;
  HRESULT GetMember(DISPID id, VARIANT* result) override;
};

// A procedure's native body: the arguments (null when there are none) and the result.
using Callable = std::function<HRESULT(SAFEARRAY* arguments, VARIANT* result)>;

class Host {
 public:
  // Callables by body name. False (nothing registered) for an empty name or a built-in one.
  static bool RegisterCallable(const std::wstring& name, Callable callable);
  static void UnregisterCallable(const std::wstring& name);
  static bool IsBuiltIn(std::wstring_view name);

  // Runs a procedure of a project's module: DISP_E_UNKNOWNNAME when the module or the procedure is
  // not there, else the body's result. arguments may be null; result may be null.
  static HRESULT Run(Project& project, std::wstring_view module, std::wstring_view procedure, SAFEARRAY* arguments,
                     VARIANT* result);
  // Runs a procedure of a snapshot (no project, no document).
  static HRESULT Run(const SnapshotData& snapshot, std::wstring_view procedure, SAFEARRAY* arguments,
                     VARIANT* result);

  // Document projects, by the framework's document.
  static Project* DocumentProject(const void* document);
  // Takes a reference; a project already there for the document is replaced.
  static void SetDocumentProject(const void* document, Project* project);
  static void ForgetDocument(const void* document);

  // What the framework provides: writing a changed document project back into its document, and
  // closing a document (the "closeDocument" behaviour). Null: nothing is written; nothing closes
  // (E_FAIL).
  using ChangeHandler = void (*)(Project& project);
  using DocumentCloser = HRESULT (*)(const void* document);
  static void SetChangeHandler(ChangeHandler handler);
  static void SetDocumentCloser(DocumentCloser closer);

  // The application-level projects in the host's order (not the documents' ones).
  static const std::vector<ATL::CComPtr<_VBProject>>& ApplicationProjects();
  static void AddApplicationProject(Project* project);
  // Every listed project: the application's in their order, then the documents' in the order
  // they were read.
  static std::vector<Project*> Projects();
  // The collection over them, with a reference for the caller.
  static HRESULT GetProjects(_VBProjects** out);
  // A new unsaved project file project named "Project<n>" with the lowest free n; a reference
  // for the caller.
  static HRESULT AddProject(Project** added);
  // The project of a project file (one listed already from that path is handed out again); the
  // file's failure (the document file's results) otherwise, with the thread's error information.
  static HRESULT OpenProject(const std::wstring& path, LONG type, Project** opened);
  // Takes an application project out of the list (E_FAIL for a document's project, which closes
  // with its document; E_INVALIDARG for one not listed).
  static HRESULT CloseProject(Project* project);

  // The editor's object, with a reference for the caller.
  static HRESULT GetEditor(VBE** out);
  // VBA's runtime object with a reference for the caller; S_FALSE with null while the host has none
  // (a test takes it away; it is there again after the state reset).
  static HRESULT GetRuntime(VBARuntime** out);
  static void SetRuntimeAvailable(bool available);
  // The VBA application's type information a test registered for a version (null: none at all);
  // false when no test did, and the framework answers its default.
  static void SetAppTypeInfo(WORD major, WORD minor, ITypeInfo* info);
  static bool AppTypeInfo(WORD major, WORD minor, ITypeInfo** info);

  // Appends one line to the run log.
  static void LogRun(const std::wstring& line);

 private:
  friend class Project;
  friend class ProjectsCollection;
  static void NotifyChanged(Project& project);
  static bool RemoveApplicationProject(Project* project);
};

}  // namespace QzVba

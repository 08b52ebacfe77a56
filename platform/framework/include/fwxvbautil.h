// The framework's VBA services over the VBA host (platform/vba): documents' projects, their
// components and procedures, module snapshots, running procedures and the projects' events hook.
// Every call is the fault point "FWxVBAUtil.<call>" (an armed call answers its code, E_FAIL by
// default, and changes nothing) and is logged to "vba" as "<call>".
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <string>
#include <vector>

#include "vbaextensibility.h"

class FWxSceneDoc;

class FWxVBAUtil {
 public:
  // The snapshot text of the document project's module (functionsOnly: only its functions, kind
  // 4). E_FAIL without a project, DISP_E_UNKNOWNNAME without the module.
  static HRESULT GetFunctionSnapshot(FWxSceneDoc* document, const std::wstring& module, bool functionsOnly,
                                     std::wstring& snapshot);
  // Installs the snapshot's module into the project (the snapshot text's failure for a text that
  // does not read).
  static HRESULT LoadFunctionSnapshot(_VBProject* project, const std::wstring& snapshot);
  // True when the document's project holds the module, loaded from the snapshot of the module
  // name (case ignored); value receives its revision. False for a null document.
  static bool IsExpressionModule(FWxSceneDoc* document, const std::wstring& module, const std::wstring& name,
                                 LONG& value);
  // Reads the snapshot and runs its function with the doubles as VT_R8; the result converted to
  // double. DISP_E_UNKNOWNNAME for another module or a function it does not hold.
  static HRESULT EvaluateFunctionMacro(const std::wstring& snapshot, const std::wstring& module,
                                       const std::wstring& function, const std::vector<double>& arguments,
                                       double& result);
  // Runs a procedure of the document's project with the doubles (E_FAIL without a project).
  static HRESULT ExecuteProcedure(FWxSceneDoc* document, const std::wstring& module, const std::wstring& procedure,
                                  const std::vector<double>& arguments, double& result);
  // Runs a procedure of a project; arguments may be null (none), result may be null.
  static HRESULT ExecuteProcedure(_VBProject* project, const std::wstring& module, const std::wstring& procedure,
                                  SAFEARRAY* arguments, VARIANT* result);
  // Hooks the document project's events for its automation document: a new counted cookie
  // (live counter "vba.cookies") the caller releases. Unhooking forgets the hook (S_FALSE when
  // there was none).
  static HRESULT HookProjectEvents(FWxSceneDoc* document, IDispatch* documentObject, IDispatch** cookie);
  static HRESULT UnHookProjectEvents(FWxSceneDoc* document);
  // S_OK with the document's project (a reference for the caller), S_FALSE with null for none.
  static HRESULT GetDocumentProject(FWxSceneDoc* document, _VBProject** project);
  static HRESULT GetProjectComponents(_VBProject* project, _VBComponents** components);
  static HRESULT GetComponentsCount(_VBComponents* components, LONG* count);
  // By 1-based number or by name (case ignored); S_OK with null for one that names none.
  static HRESULT GetComponentsItem(_VBComponents* components, const VARIANT& index, _VBComponent** component);
  static HRESULT GetProcedureNames(_VBComponent* component, std::vector<std::wstring>& names);
  static HRESULT GetComponentName(_VBComponent* component, BSTR* name);
  static HRESULT GetComponentType(_VBComponent* component, LONG* type);

  // The application's projects: the application project (the file the VBA preferences'
  // DefaultVBAProject names, type 1; its failure returned) and every open document's project read
  // into the list; then the collection of every listed project (projects added or opened, the
  // application project, the documents' projects), by 1-based number (S_OK with null for a number
  // outside the list).
  static HRESULT InitializeVBAProjects();
  static HRESULT GetApplicationProjects(_VBProjects** projects);
  static HRESULT GetProjectsCount(_VBProjects* projects, LONG* count);
  static HRESULT GetProjectsItem(_VBProjects* projects, const VARIANT& index, _VBProject** project);
  // A new unsaved project "Project<n>"; a new component of the type (E_INVALIDARG for an empty
  // name, E_FAIL for a name taken).
  static HRESULT Add(_VBProjects* projects, _VBProject** added);
  static HRESULT Add(_VBComponents* components, LONG type, const std::wstring& name, _VBComponent** added);
  // A project file's project (one open already is not read again).
  static HRESULT Open(_VBProjects* projects, const std::wstring& path, _VBProject** opened);
  // A closed project answers E_FAIL to these. Any change marks the project unsaved; SaveAs and
  // Save write its file and mark it saved (Save without a file: ERROR_BAD_PATHNAME).
  static HRESULT get_ProjectName(_VBProject* project, BSTR* name);
  static HRESULT put_Name(_VBProject* project, const std::wstring& name);
  static HRESULT put_Name(_VBComponent* component, const std::wstring& name);
  static HRESULT SaveAs(_VBProject* project, const std::wstring& path);
  static HRESULT Save(_VBProject* project);
  static HRESULT IsProjectSaved(_VBProject* project, bool* saved);
  // Takes the project out of the list; a document's project closes only with its document (E_FAIL).
  static HRESULT Close(_VBProject* project, bool prompt, const std::wstring& text);
  static HRESULT GetProjectType(_VBProject* project, LONG* type);
  // The procedure's kind (-1 and DISP_E_UNKNOWNNAME for a procedure the component lacks) and its
  // arguments' names and type texts.
  static HRESULT GetProcedureType(_VBComponent* component, const std::wstring& procedure, LONG* kind);
  static HRESULT GetArguments(_VBComponent* component, const std::wstring& procedure,
                              std::vector<std::wstring>& names, std::vector<std::wstring>& types);
  static HRESULT GetComponentCollection(_VBComponent* component, _VBComponents** components);
  static HRESULT GetComponentsParent(_VBComponents* components, _VBProject** project);

  // The VBA editor's automation object (late-bound VBProjects), a reference for the caller.
  static HRESULT GetVBEAutomation(IDispatch** editor);
  // The type information VBA code sees for its application object, by version: what a test
  // registered with the host, else for 1.0 the product's VbaApplication; S_FALSE with null for
  // none, TYPE_E_LIBNOTREGISTERED for another version.
  static HRESULT GetTalmarisVBAAppTypeInfo(ITypeInfo** info, WORD major, WORD minor);
};

// The framework's VBA application object: it hands out VBA's runtime object.
class VBAxApp {
 public:
  // The process's one object; null where the fault point "VBAxApp::Get" is armed. Logged to "vba".
  static VBAxApp* Get();
  // The runtime object, a reference for the caller; S_FALSE with null while VBA has none. Fault
  // point "VBAxApp::GetVBARuntime"; logged to "vba".
  HRESULT GetVBARuntime(IUnknown** runtime);
};

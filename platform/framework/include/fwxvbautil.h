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
};

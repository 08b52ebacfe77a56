/*
 * Evaluates VBA functions for parameter expressions, either in a document's VBA project or from a
 * module snapshot kept in memory. The document pointer given at construction settles which, and
 * the snapshot and evaluation methods branch on it. SetKeys supplies the module name used by
 * evaluation and by the expression-module test. Evaluate consults the process-wide switches, then
 * sets up a guarded scope, records usage and hands the call to FWxVBAUtil. The static evaluator
 * needs LoadFunctionSnapshot before Evaluate, because the snapshot is its only source.
 */
#include "qzvbafunctionevaluator.h"

#include <QzTalmaris.h>
#include <atlcomcli.h>

#include <fwxscenedoc.h>
#include <fwxvbautil.h>
#include <qzaccess.h>
#include <qzstate.h>
#include <qzutil.h>
#include <utxutil.h>

#include "apiresult.h"

namespace {

// The library's static evaluator, registered with the object database from load to unload.
CQzVBAStaticFunctionEvaluator g_staticEvaluator;

const std::wstring& FunctionsModule() {
  static const std::wstring name = L"Functions";
  return name;
}

// Parameter macros: the switches as the first call found them, for the life of the process.
bool ParameterMacrosRefused() {
  // Disabling wins: with both variables set the macros stay refused, and an enable value of "0"
  // counts as not enabled.
  static const bool disabled = UTxUtil::IsEnvVarDefined(L"TalmarisDisableAutoMacros");
  static const bool enabled = UTxUtil::EnvVarExistsAndEquals(L"TalmarisEnableParameterMacros", L"1");
  static const bool refused = disabled || !enabled;
  return refused;
}

// One usage record to the running Application, when it answers its Application interface.
HRESULT RecordUsage() {
  ATL::CComPtr<IDispatch> server;
  // No reachable Application counts as success, because EvaluateInScope abandons the evaluation
  // when this function fails.
  if (FAILED(QzUtil::GetApplication(&server)) || !server) return S_OK;
  ATL::CComPtr<Application> application;
  if (FAILED(server->QueryInterface(IID_Application, reinterpret_cast<void**>(&application))) || !application)
    return S_OK;
  BSTR record = SysAllocString(L"<UsageRecord type=\"WExternalVBAFunctionEvaluatorInvoked\"/>");
  if (!record) return E_OUTOFMEMORY;
  application->_RecordUsage(record);
  SysFreeString(record);
  return S_OK;
}

}  // namespace

CQzVBAFunctionEvaluator::CQzVBAFunctionEvaluator(FWxSceneDoc* document)
    : m_keys(RSeSegmentAllocator<std::wstring>(RSe::SegmentOf(this))),
      m_document(document),
      m_static(document == nullptr) {}

CQzVBAFunctionEvaluator::~CQzVBAFunctionEvaluator() {
  // HookProjectEvents fills the cookie. Destroy unhooks the events before it deletes the
  // evaluator, so this release comes after the unhooking.
  if (m_cookie) m_cookie->Release();
  m_cookie = nullptr;
}

LONG CQzVBAFunctionEvaluator::SetKeys(const std::vector<std::wstring>& keys) {
  // The two vectors differ in allocator type, so their addresses are compared as void pointers.
  // Assigning a vector from its own range is undefined, hence the test.
  if (static_cast<const void*>(&keys) != static_cast<const void*>(&m_keys)) m_keys.assign(keys.begin(), keys.end());
  return 0;
}

LONG CQzVBAFunctionEvaluator::GetKeys(std::vector<std::wstring>& keys) {
  if (static_cast<const void*>(&keys) != static_cast<const void*>(&m_keys)) keys.assign(m_keys.begin(), m_keys.end());
  return 0;
}

const std::wstring& CQzVBAFunctionEvaluator::ModuleName() const {
  // Keys {"A", "Geometry"} give "Geometry"; {"A"} or no keys give "Functions". The reference may
  // point into m_keys, so it must not be kept across a SetKeys call.
  return m_keys.size() > 1 ? m_keys[1] : FunctionsModule();
}

HRESULT CQzVBAFunctionEvaluator::GetFunctionSnapshot(const std::wstring& name, bool functionsOnly,
                                                     std::wstring& snapshot) {
  return ApiBody("CQzVBAFunctionEvaluator::GetFunctionSnapshot", [&]() -> HRESULT {
    // The static evaluator holds a single snapshot, so name and functionsOnly play no part here.
    if (m_static) {
      snapshot = m_snapshot;
      return S_OK;
    }
    return FWxVBAUtil::GetFunctionSnapshot(m_document, name, functionsOnly, snapshot);
  });
}

HRESULT CQzVBAFunctionEvaluator::LoadFunctionSnapshot(const std::wstring& name, const std::wstring& snapshot) {
  return ApiBody("CQzVBAFunctionEvaluator::LoadFunctionSnapshot", [&]() -> HRESULT {
    if (m_static) {
      m_snapshot = snapshot;
      return S_OK;
    }
    LONG value = 0;
    // An answer of 0 means yes: the name already passes the expression-module test, so loading
    // ends with success and the project stays as it is.
    if (IsExpressionModule(name, value) == 0) return S_OK;
    ATL::CComPtr<_VBProject> project;
    HRESULT hr = m_document->GetApcProject(&project);
    if (FAILED(hr)) return hr;
    // AddVBAProject does not hand back the project it makes, so it is fetched a second time once
    // the events are hooked. The last null test keeps a null project from reaching the load below.
    if (!project) {
      hr = m_document->AddVBAProject(L"");
      if (FAILED(hr)) return hr;
      hr = HookProjectEvents();
      if (FAILED(hr)) return hr;
      hr = m_document->GetApcProject(&project);
      if (FAILED(hr)) return hr;
      if (!project) return E_FAIL;
    }
    return FWxVBAUtil::LoadFunctionSnapshot(project, snapshot);
  });
}

LONG CQzVBAFunctionEvaluator::IsExpressionModule(const std::wstring& name, LONG& value) {
  // The answer runs against the usual truth value: 0 is yes, 1 is no. ApiBody's own result is
  // dropped, so a body that ends before the assignment reads as no.
  LONG answer = 1;
  ApiBody("CQzVBAFunctionEvaluator::IsExpressionModule", [&]() -> HRESULT {
    answer = FWxVBAUtil::IsExpressionModule(m_document, ModuleName(), name, value) ? 0 : 1;
    return S_OK;
  });
  return answer;
}

HRESULT CQzVBAFunctionEvaluator::Evaluate(const std::wstring& function, const std::vector<double>& arguments,
                                          const void*, LONG, double& result) {
  result = 1.0;
  return ApiBody("CQzVBAFunctionEvaluator::Evaluate", [&]() -> HRESULT {
    if (ParameterMacrosRefused()) return E_NOTIMPL;
    return EvaluateInScope(function, arguments, result);
  });
}

HRESULT CQzVBAFunctionEvaluator::EvaluateInScope(const std::wstring& function, const std::vector<double>& arguments,
                                                 double& result) {
  // Neither reads nor writes of the API while user code runs; the caller's FP state comes back.
  QzAccess::QzInvokeSetting access(false, false);
  QzState::FPStateRestorer floatingPoint;
  const HRESULT recorded = RecordUsage();
  if (FAILED(recorded)) return recorded;
  if (m_static) return FWxVBAUtil::EvaluateFunctionMacro(m_snapshot, ModuleName(), function, arguments, result);
  return FWxVBAUtil::ExecuteProcedure(m_document, ModuleName(), function, arguments, result);
}

LONG CQzVBAFunctionEvaluator::Destroy() {
  // Unhooking needs m_document, so it precedes the delete. The evaluator must have been made with
  // new; the static manager's embedded one is a plain member and therefore overrides Destroy.
  FWxVBAUtil::UnHookProjectEvents(m_document);
  delete this;
  return 0;
}

HRESULT CQzVBAFunctionEvaluator::HookProjectEvents() {
  return ApiBody("CQzVBAFunctionEvaluator::HookProjectEvents", [&]() -> HRESULT {
    IUnknown* outer = m_document ? m_document->GetControllingUnknown() : nullptr;
    if (!outer) return E_NOINTERFACE;
    ATL::CComPtr<IDispatch> dispatch;
    const HRESULT hr = outer->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch));
    if (FAILED(hr) || !dispatch) return FAILED(hr) ? hr : E_NOINTERFACE;
    ATL::CComPtr<Document> document;
    // Here hr is the successful IDispatch result, so LoadFunctionSnapshot carries on without
    // events instead of failing.
    if (FAILED(dispatch->QueryInterface(IID_Document, reinterpret_cast<void**>(&document))) || !document) return hr;
    return FWxVBAUtil::HookProjectEvents(m_document, document, &m_cookie);
  });
}

CQzVBAStaticFunctionEvaluator::CQzVBAStaticFunctionEvaluator()
    : RSeStaticInterface(this, UTxGUID(UTxGuidForIFxStaticExternalFunctionMgr)) {}

CQzVBAStaticFunctionEvaluator& CQzVBAStaticFunctionEvaluator::Instance() { return g_staticEvaluator; }

/*
 * Connects a scene document to its VBA project in two ways: an evaluator registered under the key
 * "VBA", and auto macros run by name. The macro run goes from the document to its project, then
 * through the components in index order to their procedures. Having nothing to work on, such as no
 * project or no function manager, counts as success. The outcome of a macro is dropped; only the
 * probe after it decides whether the run goes on.
 */
#include "qzvbadocumenthelper.h"

#include <QzTalmaris.h>
#include <atlcomcli.h>

#include <cwctype>
#include <memory>
#include <string>
#include <vector>

#include <fwx.h>
#include <fwxscenedoc.h>
#include <fwxvbautil.h>
#include <ifxexternalfunctions.h>
#include <utxutil.h>

#include "apiresult.h"
#include "qzvbafunctionevaluator.h"

namespace {

std::wstring Lower(std::wstring text) {
  for (wchar_t& c : text) c = static_cast<wchar_t>(std::towlower(c));
  return text;
}

// Document macros run only where the host enabled them with "1" and did not disable them; both
// variables are read once, on the first call that gets past the read-only test.
bool AutoMacrosEnabled() {
  static const bool enabled = UTxUtil::EnvVarExistsAndEquals(L"TalmarisEnableAutoMacros", L"1");
  static const bool disabled = UTxUtil::IsEnvVarDefined(L"TalmarisDisableAutoMacros");
  // Disabling wins: with the first variable at "1" and the second defined, the result is false.
  return enabled && !disabled;
}

}  // namespace

void CQzVBADocumentHelper::RegisterDocumentFunctionEvaluator() {
  ApiBody("CQzVBADocumentHelper::RegisterDocumentFunctionEvaluator", [&]() -> HRESULT {
    if (UTxUtil::IsVBADisabled() || !m_document) return S_OK;
    const int type = m_document->GetTypeCode();
    if (type != 12290 && type != 12291) return S_OK;
    IFxExternalFunctionMgr* manager = FWx::InterfaceSet(m_document, UTxGuidForIFxExternalFunctionMgr);
    if (!manager) return S_OK;
    const std::vector<std::wstring> keys = {L"VBA"};
    // An evaluator already present makes a repeated call harmless: no second one is registered and
    // no events are hooked twice.
    if (manager->FindEvaluator(keys)) return S_OK;
    auto evaluator = std::make_unique<CQzVBAFunctionEvaluator>(m_document);
    CQzVBAFunctionEvaluator* registered = evaluator.get();
    const HRESULT hr = manager->RegisterEvaluator(keys, registered);
    // The unique_ptr still owns the evaluator here, so a refused registration deletes it, before
    // any project events were hooked.
    if (FAILED(hr)) return hr;
    evaluator.release();  // the manager owns it now
    registered->HookProjectEvents();
    return S_OK;
  });
}

HRESULT CQzVBADocumentHelper::RunAutoMacro(const wchar_t* macroName, bool* documentLost) {
  return ApiBody("CQzVBADocumentHelper::RunAutoMacro", [&]() -> HRESULT {
    if (UTxUtil::IsTalmarisRO()) return S_OK;
    if (!AutoMacrosEnabled()) return S_OK;
    if (!m_document) return E_FAIL;
    if (documentLost) *documentLost = false;
    if (!macroName) return E_INVALIDARG;
    // The Document reference taken here is held to the end of the run, so the probe can still be
    // called after a macro has closed the document.
    IUnknown* outer = m_document->GetControllingUnknown();
    ATL::CComPtr<Document> document;
    if (!outer || FAILED(outer->QueryInterface(IID_Document, reinterpret_cast<void**>(&document))) || !document)
      return E_FAIL;
    ATL::CComPtr<_VBProject> project;
    FWxVBAUtil::GetDocumentProject(m_document, &project);
    if (!project) return S_OK;
    ATL::CComPtr<_VBComponents> components;
    HRESULT hr = FWxVBAUtil::GetProjectComponents(project, &components);
    if (FAILED(hr) || !components) return hr;
    LONG count = 0;
    hr = FWxVBAUtil::GetComponentsCount(components, &count);
    if (FAILED(hr) || count < 1) return hr;
    // Lowered once for all comparisons. An empty name is found at position 0 of every procedure
    // and so matches them all.
    const std::wstring macro = Lower(macroName);
    // Component indexes start at 1: a count of 3 visits 1, 2 and 3. The count is read before any
    // macro runs, and an index that yields no component is skipped.
    for (LONG i = 1; i <= count; ++i) {
      VARIANT index;
      index.vt = VT_I4;
      index.lVal = i;
      ATL::CComPtr<_VBComponent> component;
      hr = FWxVBAUtil::GetComponentsItem(components, index, &component);
      if (FAILED(hr) || !component) continue;
      std::vector<std::wstring> procedures;
      hr = FWxVBAUtil::GetProcedureNames(component, procedures);
      ATL::CComBSTR name;
      hr = FWxVBAUtil::GetComponentName(component, &name);
      if (FAILED(hr)) continue;
      LONG type = 0;
      hr = FWxVBAUtil::GetComponentType(component, &type);
      // Procedures of other kinds, such as class modules, need an object instance and cannot be
      // run by module name alone.
      if (FAILED(hr) || (type != vbext_ct_StdModule && type != vbext_ct_Document)) continue;
      const std::wstring module(name ? static_cast<const wchar_t*>(name) : L"", name.Length());
      for (const std::wstring& procedure : procedures) {
        // A name that holds the macro's anywhere runs ("AutoOpen_Setup" as "AutoOpen").
        if (Lower(procedure).find(macro) == std::wstring::npos) continue;
        ATL::CComVariant ignored;
        // The result is ignored, so one failing macro does not keep the later ones from running.
        FWxVBAUtil::ExecuteProcedure(project, module, procedure, nullptr, &ignored);
        // A macro may have closed its own document: then nothing of it may be touched again.
        ATL::CComPtr<IDispatch> probe;
        if (FAILED(document->get_ModelObjects(&probe)) || !probe) {
          if (documentLost) *documentLost = true;
          // Ends the whole run, not just this module; the loss is reported through the flag, not
          // the result.
          return S_OK;
        }
      }
    }
    return hr;
  });
}

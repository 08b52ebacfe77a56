#include "qzappeventroutines.h"

#include <atlcomcli.h>
#include <oleauto.h>

#include <cstring>

#include <fwxappevent.h>
#include <fwxdocchangecontext.h>
#include <fwxfileaccesseventsmgr.h>
#include <fwxscenedoc.h>
#include <svxapp.h>

#include "qzapplicationeventsobserver.h"

namespace QzAppEventRoutines {

namespace {

HRESULT AddValue(NameValueMap* context, const wchar_t* key, const VARIANT& value) {
  ATL::CComBSTR name(key);
  if (!name) return E_OUTOFMEMORY;
  return context->Add(name, value);
}

}  // namespace

const FWxAppEvent* AppEventOf(const CQzApplicationEventsObserver* observer, const RSeEvent& event,
                              FWxSceneDoc** document, bool documentRequired) {
  if (document) *document = nullptr;
  if (!observer || !observer->Owner()) return nullptr;
  const auto* application = dynamic_cast<const FWxAppEvent*>(&event);
  if (!application) return nullptr;
  FWxSceneDoc* own = application->Document();
  if (document) *document = own;
  if (documentRequired && !own) return nullptr;
  if (own && own->GetTypeCode() == 12289) return nullptr;
  return application;
}

HRESULT EventTimingOf(const CQzApplicationEventsObserver* observer, const RSeEvent& event, EventTimingEnum* timing) {
  if (event.IsPre()) {
    *timing = kEventTimingBefore;
    return S_OK;
  }
  if (const FWxAppEvent* application = AppEventOf(observer, event, nullptr, false); application && application->Failed()) {
    *timing = kEventTimingAbort;
    return S_OK;
  }
  if (event.IsPost()) {
    *timing = kEventTimingAfter;
    return S_OK;
  }
  *timing = kEventTimingAbort;
  return E_FAIL;
}

bool IsOpeningTemplateFromDatabase() {
  SVxApp* app = SVxApp::Get();
  return app && app->IsOpeningTemplate() && !app->IsOpeningFromNonRSeSource();
}

HRESULT DocumentInterfaceOf(FWxSceneDoc* document, Document** result) {
  *result = nullptr;
  IUnknown* outer = document ? document->GetControllingUnknown() : nullptr;
  if (!outer) return E_NOINTERFACE;
  return outer->QueryInterface(IID_Document, reinterpret_cast<void**>(result));
}

HRESULT FillDocumentChangeContext(NameValueMap* context, RSeDBCommandClassificationStates& reasons) {
  FWxDocChangeContext* change = SVxApp::GetFileAccessEventsMgr()->GetChangeContext();
  if (!change || !change->GetReasonsForChange(reasons)) return S_OK;
  if (!context) return E_INVALIDARG;
  ATL::CComVariant display(change->GetRequestDisplayName().c_str());
  HRESULT hr = AddValue(context, L"DisplayName", display);
  if (FAILED(hr)) return hr;
  std::vector<std::wstring> names;
  ATL::CComVariant internal(change->GetRequestInternalName(names).c_str());
  hr = AddValue(context, L"InternalName", internal);
  if (FAILED(hr)) return hr;
  if (!names.empty()) {
    SAFEARRAY* list = SafeArrayCreateVector(VT_BSTR, 0, static_cast<ULONG>(names.size()));
    if (!list) return E_OUTOFMEMORY;
    for (LONG i = 0; i < static_cast<LONG>(names.size()); ++i) {
      BSTR name = SysAllocStringLen(names[i].data(), static_cast<UINT>(names[i].size()));
      if (!name || FAILED(hr = SafeArrayPutElement(list, &i, name))) {
        SysFreeString(name);
        SafeArrayDestroy(list);
        return name ? hr : E_OUTOFMEMORY;
      }
      SysFreeString(name);  // the array keeps its own copy
    }
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_ARRAY | VT_BSTR;
    value.parray = list;
    hr = AddValue(context, L"InternalNamesList", value);
    VariantClear(&value);
    if (FAILED(hr)) return hr;
  }
  if (RSe::IsConsideredDirty(reasons)) {
    VARIANT dirty;
    VariantInit(&dirty);
    dirty.vt = VT_UI4;
    dirty.ulVal = 1;
    hr = AddValue(context, L"ConsideredDirty", dirty);
  }
  return hr;
}

HRESULT AddDocumentToContext(NameValueMap* context, const wchar_t* key, FWxSceneDoc* document, Document** result) {
  if (!result) return E_INVALIDARG;
  *result = nullptr;
  if (!document) return S_OK;
  DocumentInterfaceOf(document, result);
  if (!context) return S_OK;
  VARIANT value;
  VariantInit(&value);
  value.vt = VT_DISPATCH;
  value.pdispVal = *result;
  return AddValue(context, key, value);
}

LONG StyleLibraryObjectType(const char* libraryName) {
  struct Library {
    const char* name;
    LONG type;
  };
  static constexpr Library kLibraries[] = {
      {"Materials", 0x03007800}, {"Colors", 0x03006C00},         {"Lighting", 0x03011300},
      {"Dimension", 0x07003000}, {"Text", 0x07001D00},           {"ObjectDefaults", 0x07003600},
      {"Styles Standard", 0x07003500},
  };
  if (!libraryName) return 0;
  for (const Library& library : kLibraries)
    if (std::strcmp(library.name, libraryName) == 0) return library.type;
  return 0;
}

void StringsFromBstrArray(const VARIANT& value, std::vector<std::wstring>& strings) {
  if (value.vt != (VT_ARRAY | VT_BSTR) || !value.parray || SafeArrayGetDim(value.parray) != 1) return;
  LONG lower = 0, upper = -1;
  if (FAILED(SafeArrayGetLBound(value.parray, 1, &lower)) || FAILED(SafeArrayGetUBound(value.parray, 1, &upper))) return;
  std::vector<std::wstring> copied;
  for (LONG i = lower; i <= upper; ++i) {
    BSTR item = nullptr;
    if (FAILED(SafeArrayGetElement(value.parray, &i, &item))) return;
    copied.emplace_back(item ? item : L"", item ? SysStringLen(item) : 0);
    SysFreeString(item);
  }
  strings = std::move(copied);
}

}  // namespace QzAppEventRoutines

// Documents.Add and AddWithOptions: the document-type table, the template-name marker, the
// application event around the creation and the options of a new drawing or presentation.
#include <memory>
#include <optional>

#include "apiresult.h"
#include "fwxapiopenscopes.h"
#include "fwxappevent.h"
#include "fwxdocmanager.h"
#include "fwxscenedoc.h"
#include "qzdocuments.h"
#include "qzmisc.h"
#include "qzutil.h"
#include "rsenotifier.h"
#include "svxapp.h"
#include "svxutil.h"
#include "ufrxrep.h"
#include "ufrxrepinfo.h"
#include "utxexception.h"
#include "utxutil.h"

namespace {

// Creates new documents for API callers. Add maps the document type to a framework template, has
// the document manager create the scene document and returns its Document interface.
// AddWithOptions reads a name-value map, sets up sheet format options for a drawing, calls Add for
// the creation itself and afterwards passes a scene model to a new presentation. Scope objects
// carry the temporary state, so their order of declaration decides the order in which it is
// undone.
constexpr wchar_t kTemplateMarker[] = L"<2b606f3c-19f0-4f9d-8a5e-c643346887bd>";

// Raises the before notification when made and the after one when destroyed, from the same event
// object, so an early return or a failed creation still gets its pair.
class CreateEventBracket {
 public:
  CreateEventBracket() : m_event(SVxApp::Get(), 1565, nullptr) { RSeNotifier::NotifyOf(m_event, RSeNotifier::kBeforeMask); }
  ~CreateEventBracket() { RSeNotifier::NotifyOf(m_event, RSeNotifier::kAfterMask); }
  CreateEventBracket(const CreateEventBracket&) = delete;
  CreateEventBracket& operator=(const CreateEventBracket&) = delete;

 private:
  FWxAppEvent m_event;
};

}  // namespace

// Nesting documents share the assembly template. An unknown type returns false and leaves classId
// unchanged; GetDocTemplateForDocumentType turns that into null, which Add reports as
// E_UNEXPECTED.
bool CQzDocuments::GetDocTemplateClassId(GUID& classId, LONG type) {
  switch (type) {
    case kPartDocumentObject: classId = FWxDocManager::kPartTemplate; return true;
    case kAssemblyDocumentObject:
    case kNestingDocumentObject: classId = FWxDocManager::kAssemblyTemplate; return true;
    case kDrawingDocumentObject: classId = FWxDocManager::kDrawingTemplate; return true;
    case kPresentationDocumentObject: classId = FWxDocManager::kPresentationTemplate; return true;
    default: return false;
  }
}

FWxDocTemplate* CQzDocuments::GetDocTemplateForDocumentType(LONG type) {
  GUID classId{};
  return GetDocTemplateClassId(classId, type) ? SVxUtil::GetDocTemplate(classId, true) : nullptr;
}

// The marker counts only at the very end of the name. It is 38 characters long, so in a
// 50-character name it must start at 12; the first 12 characters are returned and scope receives
// an object the caller must keep while the creation runs. A marker elsewhere stays part of the
// name, and scope is left as it was.
std::wstring CQzDocuments::ParseTemplateFileName(BSTR name, std::unique_ptr<UFRx::SkipAltRepOnLoad>& scope) {
  if (!name) return std::wstring();
  std::wstring copy(name, SysStringLen(name));
  const std::wstring marker = kTemplateMarker;
  const size_t at = copy.rfind(marker);
  if (at != std::wstring::npos && at + marker.size() == copy.size()) {
    scope = std::make_unique<UFRx::SkipAltRepOnLoad>();
    copy.erase(at);
  }
  return copy;
}

HRESULT CQzDocuments::Add(DocumentTypeEnum type, BSTR templateFile, VARIANT_BOOL createVisible, Document** out) {
  if (!out) return E_INVALIDARG;
  if (UFRxSceneDocAndDbOpenPreventer::PreventOpen()) return E_FAIL;
  *out = nullptr;
  return ApiBody("CQzDocuments::Add", [&]() -> HRESULT {
    // In a server process the document stays invisible whatever the caller asks.
    const bool visible = !UTxUtil::IsServer() && createVisible != VARIANT_FALSE;
    std::unique_ptr<UFRx::SkipAltRepOnLoad> skipAltReps;
    const std::wstring name = ParseTemplateFileName(templateFile, skipAltReps);
    if (UTxUtil::IsServer() && templateFile && UTxUtil::IsBrevaneExtension(name)) UTxUtil::EnsureBvIOAvailable();
    // Locals end in reverse order, so the transcript scope ends before the after notification goes
    // out, and skipAltReps lasts beyond both.
    CreateEventBracket event;
    FWxSuspendTranscripting transcript(!QzMisc::TranscriptAPI(), false);
    if (FWxSVxClientContext* client = FWxSVxClientContext::Get()) client->BeforeApiDocumentOpen();
    FWxDocManager* manager = SVxUtil::GetDocManager();
    if (!manager) return E_INVALIDARG;
    FWxDocTemplate* documentTemplate = GetDocTemplateForDocumentType(type);
    if (!documentTemplate) return E_UNEXPECTED;
    FWxSceneDoc* scene = nullptr;
    if (FAILED(manager->CreateDocumentForAPI(documentTemplate, name, visible, &scene)) || !scene) return E_INVALIDARG;
    if (!visible) {
      // With no view to hold an invisible document open, the API takes a reference on its
      // representation.
      if (UFRxRep* rep = scene->GetUFRxRep()) rep->AddApiRef();
    } else {
      PumpPendingMessages();
    }
    IUnknown* outer = scene->GetControllingUnknown();
    if (!outer) return E_FAIL;
    return outer->QueryInterface(IID_Document, reinterpret_cast<void**>(out));
  });
}

HRESULT CQzDocuments::AddWithOptions(DocumentTypeEnum type, VARIANT options, Document** out) {
  if (UFRxSceneDocAndDbOpenPreventer::PreventOpen()) return E_FAIL;
  // An omitted optional argument arrives as VT_ERROR with DISP_E_PARAMNOTFOUND; like an empty or
  // null one it means a plain Add with no template name, visible.
  if (options.vt == VT_EMPTY || options.vt == VT_NULL ||
      (options.vt == VT_ERROR && options.scode == DISP_E_PARAMNOTFOUND))
    return Add(type, nullptr, VARIANT_TRUE, out);
  return ApiBody("CQzDocuments::AddWithOptions", [&]() -> HRESULT {
    // The argument may arrive wrapped in references to other VARIANTs, possibly nested; these are
    // followed to the innermost one before the object is read from it, by value or by reference.
    const VARIANT* value = &options;
    while ((value->vt & VT_BYREF) && (value->vt & 0xFFF) == VT_VARIANT && value->pvarVal) value = value->pvarVal;
    IDispatch* object = nullptr;
    if ((value->vt & 0xFFF) != VT_DISPATCH) return E_INVALIDARG;
    object = (value->vt & VT_BYREF) ? (value->ppdispVal ? *value->ppdispVal : nullptr) : value->pdispVal;
    ATL::CComPtr<NameValueMap> map;
    if (!object || FAILED(object->QueryInterface(IID_NameValueMap, reinterpret_cast<void**>(&map)))) return E_FAIL;

    // Values of another type than the key's are left alone, like keys nobody reads.
    auto read = [&](const wchar_t* key, VARTYPE vt, ATL::CComVariant& into) {
      ATL::CComVariant v;
      if (SUCCEEDED(map->get_Value(ATL::CComBSTR(key), &v)) && v.vt == vt) into = v;
    };
    ATL::CComVariant templateName, visible(true), sceneModel, sheetFormat, sheetModel;
    visible.vt = VT_BOOL;
    visible.boolVal = VARIANT_TRUE;
    read(L"TemplateFileName", VT_BSTR, templateName);
    read(L"CreateVisible", VT_BOOL, visible);
    read(L"PresentationSceneModelFileName", VT_BSTR, sceneModel);
    read(L"SheetFormat", VT_BSTR, sheetFormat);
    read(L"SheetFormatModelFileName", VT_BSTR, sheetModel);
    auto text = [](const ATL::CComVariant& v) {
      return v.vt == VT_BSTR && v.bstrVal ? std::wstring(v.bstrVal, SysStringLen(v.bstrVal)) : std::wstring();
    };

    auto templateOptions = std::make_unique<FWxDrawingTemplateFileOptions>();
    std::optional<FWxTemplateFileOptionsState> state;
    // For other document types both sheet keys are ignored, and the sheet model is not opened.
    if (!text(sheetFormat).empty() && type == kDrawingDocumentObject) {
      templateOptions->SetSheetFormatName(text(sheetFormat));
      if (!text(sheetModel).empty()) {
        FWxDocManager* manager = SVxUtil::GetDocManager();
        if (!manager) return E_INVALIDARG;
        FWxSceneDoc* model = nullptr;
        // Stays E_FAIL when the open throws, so a handled exception ends in the same E_INVALIDARG
        // as an ordinary failure.
        HRESULT opened = E_FAIL;
        try {
          opened = manager->OpenDocumentInteractive(text(sheetModel), &model);
        } catch (UTxException& e) {
          e.SetHandled();
        }
        if (FAILED(opened) || !model) return E_INVALIDARG;
        templateOptions->AddComponentName(text(sheetModel));
      }
      // Declared after templateOptions, so it is destroyed first and the pointer it was given
      // stays valid throughout.
      state.emplace(templateOptions.get());
    }
    // Add raises the creation event itself, and the sheet options state is still in place while it
    // runs. templateName keeps ownership of the string passed.
    HRESULT hr = Add(type, templateName.vt == VT_BSTR ? templateName.bstrVal : nullptr, visible.boolVal, out);
    // The scene model goes to the new presentation; a failure leaves the presentation created.
    if (SUCCEEDED(hr) && !text(sceneModel).empty() && type == kPresentationDocumentObject) {
      ATL::CComPtr<PresentationDocument> presentation;
      if (FAILED((*out)->QueryInterface(IID_PresentationDocument, reinterpret_cast<void**>(&presentation))) ||
          !presentation)
        return E_FAIL;
      ATL::CComPtr<NameValueMap> setup;
      hr = presentation->get_NewSceneSetup(&setup);
      if (FAILED(hr)) return hr;
      // A null setup skips the scene model and the call still succeeds.
      if (setup) hr = presentation->SetSceneModel(setup, sceneModel.bstrVal);
    }
    return hr;
  });
}

#include "qztest_uipvtfactory.h"

#include <qzfilerefutil.h>
#include <qztext.h>

#include <cstdio>
#include <utility>

namespace QzTest {

std::string PointerText(const void* pointer) {
  if (!pointer) return "null";
  char text[32];
  std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(pointer)));
  return text;
}

namespace {
std::string Hex(LONG_PTR value) {
  char text[32];
  std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(value));
  return text;
}
}  // namespace

RecordingUIPvtFactory::~RecordingUIPvtFactory() { Uninstall(); }

void RecordingUIPvtFactory::Install() { QzFileRefUtil::SetPandeliUIPvtFactory(this); }

void RecordingUIPvtFactory::Uninstall() {
  if (QzFileRefUtil::PandeliUIPvtFactory() == this) QzFileRefUtil::SetPandeliUIPvtFactory(nullptr);
}

LONG RecordingUIPvtFactory::StoredDocumentValue(FWxSceneDoc* document) const {
  auto it = values_.find(document);
  return it == values_.end() ? 0 : it->second;
}

std::vector<std::string> RecordingUIPvtFactory::CallTexts() const {
  std::vector<std::string> texts;
  for (const Call& c : calls_) texts.push_back(std::to_string(c.position) + " " + c.name + "(" + c.arguments + ")");
  return texts;
}

HRESULT RecordingUIPvtFactory::Record(int position, const char* name, std::string arguments) {
  calls_.push_back({position, name, std::move(arguments)});
  if (auto action = actions_.find(position); action != actions_.end() && action->second) action->second();
  auto it = results_.find(position);
  return it == results_.end() ? S_OK : it->second;
}

HRESULT RecordingUIPvtFactory::GetDocumentEventObject(void* eventObject, IDispatch** object) {
  HRESULT hr = Record(11, "GetDocumentEventObject", PointerText(eventObject) + ", " + PointerText(object));
  if (!object) return hr;
  *object = nullptr;
  if (FAILED(hr)) return hr;
  auto it = eventObjects_.find(eventObject);
  if (it != eventObjects_.end() && it->second) {
    *object = it->second;
    (*object)->AddRef();
  }
  return hr;
}

HRESULT RecordingUIPvtFactory::OnTransactionNotification() { return Record(24, "OnTransactionNotification", ""); }

HRESULT RecordingUIPvtFactory::OnFileAccessEventsSubscribed() { return Record(46, "OnFileAccessEventsSubscribed", ""); }

HRESULT RecordingUIPvtFactory::OnTranscriptReplayEnd() { return Record(15, "OnTranscriptReplayEnd", ""); }

HRESULT RecordingUIPvtFactory::PreTransactionOperation(LONG_PTR* token) {
  HRESULT hr = Record(26, "PreTransactionOperation", token ? Hex(*token) : "null");
  if (token && token_) *token = token_;
  return hr;
}

HRESULT RecordingUIPvtFactory::PostTransactionOperation(LONG_PTR token) {
  return Record(27, "PostTransactionOperation", Hex(token));
}

HRESULT RecordingUIPvtFactory::NotifyAfterEvents(bool entering) {
  return Record(42, "NotifyAfterEvents", entering ? "true" : "false");
}

HRESULT RecordingUIPvtFactory::Undo() { return Record(43, "Undo", ""); }

HRESULT RecordingUIPvtFactory::Redo() { return Record(44, "Redo", ""); }

HRESULT RecordingUIPvtFactory::DelegateToUserInterface(LONG_PTR first, SHORT second, SHORT third, LONG_PTR fourth) {
  return Record(47, "DelegateToUserInterface",
                Hex(first) + ", " + std::to_string(second) + ", " + std::to_string(third) + ", " + Hex(fourth));
}

HRESULT RecordingUIPvtFactory::ImportAssetLibrary(BSTR folder, VARIANT_BOOL withMaterials, BSTR target) {
  auto shown = [](BSTR text) {
    return text ? "\"" + QzText::ToUtf8(std::wstring(text, SysStringLen(text))) + "\"" : std::string("null");
  };
  return Record(64, "ImportAssetLibrary",
                shown(folder) + ", " + std::to_string(withMaterials) + ", " + shown(target));
}

HRESULT RecordingUIPvtFactory::RunDocumentOperationWithText(FWxSceneDoc* document, BSTR text) {
  // Appended piece by piece: g++ 12 at -O3 reports a false -Wrestrict for "literal" + string&&.
  std::string shown = "null";
  if (text) {
    shown = "\"";
    shown += QzText::ToUtf8(std::wstring(text, SysStringLen(text)));
    shown += "\"";
  }
  return Record(50, "RunDocumentOperationWithText", PointerText(document) + ", " + shown);
}

HRESULT RecordingUIPvtFactory::RunDocumentOperation(FWxSceneDoc* document) {
  return Record(61, "RunDocumentOperation", PointerText(document));
}

HRESULT RecordingUIPvtFactory::GetDocumentValue(FWxSceneDoc* document, LONG* value) {
  HRESULT hr = Record(62, "GetDocumentValue", PointerText(document) + ", " + PointerText(value));
  if (SUCCEEDED(hr) && value) *value = StoredDocumentValue(document);
  return hr;
}

HRESULT RecordingUIPvtFactory::SetDocumentValue(FWxSceneDoc* document, LONG value) {
  HRESULT hr = Record(63, "SetDocumentValue", PointerText(document) + ", " + std::to_string(value));
  if (SUCCEEDED(hr)) values_[document] = value;
  return hr;
}

HRESULT RecordingUIPvtFactory::BuildDeleteRequests(FWxSceneDoc* document, UCxCompositeDeleteRequest* composite,
                                                   FWxSelectionSet* selections) {
  return Record(71, "BuildDeleteRequests",
                PointerText(document) + ", " + PointerText(composite) + ", " + PointerText(selections));
}

HRESULT RecordingUIPvtFactory::WrapFrameworkObject(void* frameworkObject, IDispatch** apiObject) {
  HRESULT hr = Record(12, "WrapFrameworkObject", PointerText(frameworkObject) + ", " + PointerText(apiObject));
  if (!apiObject) return hr;
  *apiObject = nullptr;
  if (FAILED(hr)) return hr;
  auto it = wrapped_.find(frameworkObject);
  if (it == wrapped_.end() || !it->second) return E_FAIL;
  *apiObject = it->second;
  (*apiObject)->AddRef();
  return hr;
}

HRESULT RecordingUIPvtFactory::AcceptsFrameworkObject(void* frameworkObject, bool* accepts) {
  HRESULT hr = Record(13, "AcceptsFrameworkObject", PointerText(frameworkObject) + ", " + PointerText(accepts));
  if (accepts && SUCCEEDED(hr)) *accepts = wrapped_.count(frameworkObject) != 0;
  return hr;
}

HRESULT RecordingUIPvtFactory::WantsProjectName(bool* wants) {
  HRESULT hr = Record(40, "WantsProjectName", PointerText(wants));
  if (wants && SUCCEEDED(hr)) *wants = wantsProjectName_;
  return hr;
}

HRESULT RecordingUIPvtFactory::SetProjectName(BSTR name) {
  std::string text = "null";
  if (name) {
    text = "\"";
    for (const wchar_t* c = name; *c; ++c) text += *c < 0x80 ? static_cast<char>(*c) : '?';
    text += "\"";
  }
  return Record(41, "SetProjectName", text);
}

HRESULT RecordingUIPvtFactory::ForwardApplicationEvent(const RSeEvent* event) {
  return Record(39, "ForwardApplicationEvent", PointerText(event));
}

HRESULT RecordingUIPvtFactory::IsBusy(bool* busy) {
  HRESULT hr = Record(74, "IsBusy", PointerText(busy));
  if (busy && SUCCEEDED(hr)) *busy = busy_;
  return hr;
}

HRESULT RecordingUIPvtFactory::GetUIFactoryFlag(VARIANT_BOOL* flag) {
  HRESULT hr = Record(72, "GetUIFactoryFlag", PointerText(flag));
  if (SUCCEEDED(hr) && flag) *flag = flag_ ? VARIANT_TRUE : VARIANT_FALSE;
  return hr;
}

HRESULT RecordingUIPvtFactory::SetUIFactoryFlag(bool flag) {
  HRESULT hr = Record(73, "SetUIFactoryFlag", flag ? "true" : "false");
  if (SUCCEEDED(hr)) flag_ = flag;
  return hr;
}

HRESULT RecordingUIPvtFactory::OnApplicationFontChanged() { return Record(75, "OnApplicationFontChanged", ""); }
HRESULT RecordingUIPvtFactory::OnAssemblyOptionsChanged() { return Record(78, "OnAssemblyOptionsChanged", ""); }

HRESULT RecordingUIPvtFactory::RestoreEnvironment(UFRxRep* rep, IUnknown* environment, Document* document) {
  return Record(76, "RestoreEnvironment",
                PointerText(rep) + ", " + PointerText(environment) + ", " + PointerText(document));
}

HRESULT RecordingUIPvtFactory::GetEnvironmentObject(FWxSceneDoc* document, IUnknown** environment) {
  HRESULT hr = Record(77, "GetEnvironmentObject", PointerText(document) + ", " + PointerText(environment));
  if (!environment) return hr;
  *environment = nullptr;
  if (FAILED(hr)) return hr;
  auto it = environments_.find(document);
  if (it != environments_.end() && it->second) {
    *environment = it->second;
    (*environment)->AddRef();
  }
  return hr;
}

}  // namespace QzTest

// Node definition events: the entry observer that turns the entry's events 5 and 6 into the
// label event of the definition's sinks, and the two client-node events of private factory 69
// and 70, fired to the client definition's sinks and then to the panes events.
#include "qzdefinitionevents.h"

#include <atlcomcli.h>
#include <oleauto.h>

#include <new>

#include "apiobject.h"
#include "apiresult.h"
#include "brxabspath.h"
#include "brxentry.h"
#include "brxentryevents.h"
#include "qzbrowserpanes.h"
#include "qzbrowserpanesevents.h"
#include "qzfilerefutil.h"
#include "qzprivateinterfaces.h"
#include "qzutil.h"
#include "rsedatabase.h"

namespace {

// The entry's events 5 (after) and 6 (before).
constexpr RSeEventSet kEntryEventSet = 0x1800ull;

}  // namespace

CQzEntryEventsObserver_BN::CQzEntryEventsObserver_BN(CQzBrowserNodeDefinition* owner, BRxEntry* entry)
    : RSeTxdSubjNonTxdObserver(entry, kEntryEventSet, 1, RSe::SegmentOf(entry)), m_owner(owner) {}

CQzEntryEventsObserver_BN::~CQzEntryEventsObserver_BN() {
  if (m_owner) m_owner->ForgetEntryObserver(this);
}

bool CQzEntryEventsObserver_BN::OnEvent(const RSeEvent& event) {
  if (!m_owner) return false;
  if (event.Event() != 5 && event.Event() != 6) return false;
  m_owner->OnEntryEvent(&event);
  return false;
}

void CQzBrowserNodeDefinition::AttachEntryObserver() {
  BRxEntry* entry = IsDefinitionValid() ? Entry() : nullptr;
  if (!entry) return;
  DetachEntryObserver();
  m_entryObserver = new (std::nothrow) CQzEntryEventsObserver_BN(this, entry);
}

void CQzBrowserNodeDefinition::DetachEntryObserver() {
  CQzEntryEventsObserver_BN* observer = m_entryObserver;
  if (!observer) return;
  m_entryObserver = nullptr;
  observer->ClearOwner();
  observer->Erase(true);
}

template <class Fire>
HRESULT CQzBrowserNodeDefinition::EntryEventBody(const RSeEvent* event, bool needsValid, Fire&& fire) {
  if ((needsValid && !IsDefinitionValid()) || !Entry()) return E_FAIL;
  ATL::CComPtr<BrowserNodeDefinition> face;
  QZ_RETURN_IF_FAILED(ControllingUnknown()->QueryInterface(IID_BrowserNodeDefinition, reinterpret_cast<void**>(&face)));
  ATL::CComBSTR label;
  QZ_RETURN_IF_FAILED(face->get_Label(&label));
  ATL::CComPtr<NameValueMap> context;
  QZ_RETURN_IF_FAILED(QzUtil::GetNameValueMap(&context));
  QZ_RETURN_IF_NULL(context, E_FAIL);
  const LONG timing = event && event->IsPost() ? kEventTimingAfter : kEventTimingBefore;
  LONG code = kEventNotHandled;
  fire(label.m_str, timing, context.p, &code);
  if (code != kEventCanceled) return S_OK;
  const auto* rename = dynamic_cast<const BRxEntryPreRenameEvent*>(event);
  if (!rename) return E_FAIL;
  rename->SetPermitted(false);
  return S_OK;
}

namespace {

// The label events end at the first sink that returned S_OK and left the code at 515.
auto EndsAtCancel(const LONG* code) {
  return [code](HRESULT hr) { return !(hr == S_OK && *code == kEventCanceled); };
}

}  // namespace

HRESULT CQzNativeBrowserNodeDefinition::OnEntryEvent(const RSeEvent* event) {
  return EntryEventBody(event, false, [this](BSTR label, LONG timing, NameValueMap* context, LONG* code) {
    Fire_NativeDefinitionEvent1(label, timing, context, code, EndsAtCancel(code));
  });
}

HRESULT CQzClientBrowserNodeDefinition::OnEntryEvent(const RSeEvent* event) {
  return EntryEventBody(event, true, [this](BSTR label, LONG timing, NameValueMap* context, LONG* code) {
    Fire_ClientDefinitionEvent3(label, timing, context, code, EndsAtCancel(code));
  });
}

// The two client-node events.

namespace {

// The context of a client-node event: "Browser Node", the API node of the path. False (nothing is
// fired) when any step fails.
bool NodeContext(CQzBrowserPanes* panes, const BRxAbsPath& path, ATL::CComPtr<NameValueMap>& context) {
  if (FAILED(QzUtil::GetNameValueMap(&context)) || !context || !panes) return false;
  ATL::CComPtr<IDispatch> node;
  if (FAILED(panes->GetBrowserNodeForPath(path, IID_IDispatch, reinterpret_cast<void**>(&node))) || !node)
    return false;
  ATL::CComVariant value(node.p);
  return SUCCEEDED(context->Add(ATL::CComBSTR(L"Browser Node"), value));
}

}  // namespace

void CQzClientBrowserNodeDefinition::FireNodeDefinitionEvent1(const BRxAbsPath& path) {
  ATL::CComPtr<NameValueMap> context;
  if (!NodeContext(m_panes, path, context)) return;
  CQzBrowserPanesEvents* events = m_panes->GetPanesEventsObject();
  if (!events) return;
  Fire_ClientDefinitionEvent1(context);
  LONG code = kEventNotHandled;
  IDispatch* self = static_cast<ClientBrowserNodeDefinitionObject*>(this);
  FirePanesEvent1ForDefinition(events, self, context, &code);
}

void CQzClientBrowserNodeDefinition::FireNodeDefinitionEvent2(const BRxAbsPath& path, LONG value) {
  if (value == 0) return;
  ATL::CComPtr<NameValueMap> context;
  if (!NodeContext(m_panes, path, context)) return;
  CQzBrowserPanesEvents* events = m_panes->GetPanesEventsObject();
  if (!events) return;
  ATL::CComPtr<IDispatch> result;
  Fire_ClientDefinitionEvent2(context, &result);
  LONG code = kEventNotHandled;
  ATL::CComPtr<IDispatch> second;
  IDispatch* self = static_cast<ClientBrowserNodeDefinitionObject*>(this);
  if (FAILED(FirePanesEvent2ForDefinition(events, self, &second, context, &code))) return;
  if (second && second != result) result = second;
  if (!result || code != kEventHandled) return;
  if (_IQzPandeliUIPvtFactory* ui = QzFileRefUtil::PandeliUIPvtFactory()) ui->ApplyNodeDefinitionResult(result, value);
}

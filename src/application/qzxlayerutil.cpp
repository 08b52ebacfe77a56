#include "qzxlayerutil.h"

#include "qzmodelingevents.h"

#include <atlcomcli.h>
#include <brxentry.h>
#include <fwxdocevent.h>
#include <fwxscenedoc.h>
#include <qzmodelfactories.h>
#include <qzprivateinterfaces.h>
#include <qzutil.h>
#include <rdxnode.h>
#include <rdxunits.h>
#include <rseacisentitywrapper.h>
#include <svxdocutil.h>

#include <limits>
#include <new>
#include <utility>

#include "apiresult.h"
#include "qzapplicationbase.h"
#include "qzcustomdataevents.h"
#include "qzdisplaystates.h"

namespace {

// The library's one instance and its record, made in this order at load and destroyed in the
// reverse order at unload: the record registers the instance for the whole time between.
QzIFxXlayerUtil g_xLayerUtil;
RSeStaticInterface g_xLayerUtilRecord(&g_xLayerUtil);

constexpr uint64_t kBeforeMask = 0x1555555555555555ull;

// The custom-data maps as the events take them. A name or value that cannot be copied throws
// (bad_alloc), which the callers keep from the lower layer.
CQzCustomDataEvents::Map ToEventsMap(const FxCustomDataMap& map) {
  CQzCustomDataEvents::Map converted;
  for (const auto& [name, value] : map) {
    ATL::CComVariant copy;
    if (FAILED(copy.Copy(&value))) throw std::bad_alloc();
    converted.emplace(ATL::CComBSTR(static_cast<int>(name.size()), name.c_str()), std::move(copy));
  }
  return converted;
}

void ClearAnswers(std::vector<FxCustomDataMap>& answers) {
  for (FxCustomDataMap& answer : answers)
    for (auto& entry : answer) VariantClear(&entry.second);
  answers.clear();
}

}  // namespace

void QzIFxXlayerUtil::NotifyDocEvent13(BRxEntry* entry, uint64_t mask, bool* answer) {
  FWxSceneDoc* document = SVxDocUtil::DocumentOf(RSe::DatabaseOf(entry));
  if (!document) return;
  FWxDocEvent event(document, 13, nullptr, entry);
  RSeNotifier::NotifyOf(event, mask);
  if (answer) *answer = event.SecondResult();
}

void QzIFxXlayerUtil::QueryDocEvent14(BRxEntry* entry, uint64_t mask, bool* allowed) {
  FWxSceneDoc* document = SVxDocUtil::DocumentOf(RSe::DatabaseOf(entry));
  if (!document) return;
  FWxDocEvent event(document, 14, nullptr, entry);
  if (mask == kBeforeMask) event.SetFirstResult(true);
  RSeNotifier::NotifyOf(event, mask);
  if (allowed) *allowed = !event.FirstResult();
}

LONG QzIFxXlayerUtil::GetBrowserStateIcon(LONG value) {
  const QzDisplayStateRow* row = QzFindDisplayState(value);
  // Lower layers test for this number in place of an icon id.
  if (!row || !row->stateIcon) return static_cast<LONG>(E_INVALIDARG);
  return row->stateIcon();
}

// Only a node whose client-feature interface says so, and only to a ModelingEvents member already
// made (none is made here); the fire's result is not looked at.
void QzIFxXlayerUtil::FireClientFeatureSolveEvent(RDxNode* node, bool rebuild, bool dependencyDeleted,
                                                  int64_t mask, LONG* code) {
  if (!node) return;
  auto* feature = static_cast<IFxClientFeature*>(node->FindInterface(UTxGuidForIFxClientFeature));
  if (!feature || !feature->IsClientFeature(node->Reference())) return;
  CQzApplicationBase* application = QzRunningApplicationBase();
  CQzModelingEvents* events = application ? application->GetModelingEvents() : nullptr;
  if (!events) return;
  // The mask is the framework's bit pattern, whatever its signedness here.
  events->FireClientFeatureSolveEvent(node, rebuild, dependencyDeleted, static_cast<uint64_t>(mask),
                                      reinterpret_cast<HandlingCodeEnum*>(code));
}

// Silent on every missing link; the references taken are released.
void QzIFxXlayerUtil::ForwardBodyToDocument(RSeAcisEntityWrapper* body) {
  if (!body) return;
  FWxSceneDoc* document = SVxDocUtil::DocumentOf(body->Database());
  IUnknown* outer = document ? document->GetControllingUnknown() : nullptr;
  if (!outer) return;
  ATL::CComPtr<_IQzDocumentSupport> support;
  if (FAILED(outer->QueryInterface(IID__IQzDocumentSupport, reinterpret_cast<void**>(&support))) || !support) return;
  ATL::CComPtr<_IQzBRepPvtFactory> factory;
  if (FAILED(support->GetBRepPvtFactory(&factory)) || !factory) return;
  factory->AddBody(MIxBODY(body->GetEntity()));
}

double QzIFxXlayerUtil::GetTenUnitsInDocumentLength(FWxSceneDoc* document) {
  if (!document) return 10.0;
  RDxUnitManager* units = document->GetUnitManager();
  if (!units) return std::numeric_limits<double>::quiet_NaN();
  const RDxLengthUnit& length = units->System().Current().Length();
  RDxUnitContext context(*units);
  return length.ConvertFromDatabase(context, 10.0);
}

void QzIFxXlayerUtil::QueryCustomData(const FxCustomDataMap& query, std::vector<FxCustomDataMap>* answers) {
  if (!answers || !CQzCustomDataEvents::FindAppCustomDataEvents()) return;
  ApiBody("QueryCustomData", [&]() -> HRESULT {
    std::vector<CQzCustomDataEvents::Map> replies;
    if (!CQzCustomDataEvents::QueryCustomData(ToEventsMap(query), replies)) return S_FALSE;
    std::vector<FxCustomDataMap> converted(replies.size());
    // Filled completely before the caller's answers are replaced, so a failure leaves them whole.
    struct Guard {
      std::vector<FxCustomDataMap>& maps;
      ~Guard() { ClearAnswers(maps); }
    } guard{converted};
    for (size_t i = 0; i < replies.size(); ++i) {
      for (const auto& [name, value] : replies[i]) {
        VARIANT copy;
        VariantInit(&copy);
        if (FAILED(VariantCopy(&copy, const_cast<VARIANT*>(static_cast<const VARIANT*>(&value))))) return E_OUTOFMEMORY;
        auto [it, inserted] = converted[i].emplace(std::wstring(name.m_str, name.Length()), copy);
        if (!inserted) VariantClear(&copy);
      }
    }
    ClearAnswers(*answers);
    answers->swap(converted);
    return S_OK;
  });
}

void QzIFxXlayerUtil::NotifyCustomData(const FxCustomDataMap& first, const FxCustomDataMap& second) {
  if (!CQzCustomDataEvents::FindAppCustomDataEvents()) return;
  ApiBody("NotifyCustomData", [&]() -> HRESULT {
    CQzCustomDataEvents::NotifyCustomData(ToEventsMap(first), ToEventsMap(second));
    return S_OK;
  });
}

TalmarisServerObject* QzIFxXlayerUtil::GetServerApplication() {
  IDispatch* application = nullptr;
  if (FAILED(QzUtil::GetApplication(&application)) || !application) return nullptr;
  TalmarisServerObject* server = nullptr;
  if (FAILED(application->QueryInterface(IID_TalmarisServerObject, reinterpret_cast<void**>(&server)))) server = nullptr;
  application->Release();
  return server;
}

IDispatch* QzIFxXlayerUtil::GetApplication() {
  IDispatch* application = nullptr;
  if (FAILED(QzUtil::GetApplication(&application)) || !application) return nullptr;
  IDispatch* result = nullptr;
  if (FAILED(application->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&result)))) result = nullptr;
  application->Release();
  return result;
}

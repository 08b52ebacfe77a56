// The observer's handlers of model-state representations, translations and unpredicted changes.
#include <atlcomcli.h>

#include <fwxappevent.h>
#include <fwxchangerequest.h>
#include <fwxfileaccesseventsmgr.h>
#include <fwxscenedoc.h>
#include <fwxtranslationevent.h>
#include <qzfilerefutil.h>
#include <qzpandelipvtfactory.h>
#include <qzprivateinterfaces.h>
#include <rdxunpredictedmodelchangeevent.h>
#include <rseevents.h>
#include <svxapp.h>
#include <svxdocutil.h>
#include <ufrxrep.h>

#include "apiids.h"
#include "qzappeventroutines.h"
#include "qzapplicationevents.h"
#include "qzapplicationeventsobserver.h"
#include "qzdeferredevents.h"

using ATL::CComPtr;
using namespace QzAppEventRoutines;

namespace {

// The representation's API document through the private factory.
CComPtr<Document> WrapperOf(UFRxRep* rep) {
  // Null covers a missing factory, a null representation and a failed wrap alike; callers drop the
  // event then.
  CComPtr<Document> document;
  _IQzPandeliPvtFactory* factory = QzFileRefUtil::PandeliPvtFactory();
  if (!factory || !rep || FAILED(factory->CreateDocumentWrapper(rep, IID_Document, reinterpret_cast<void**>(&document))))
    document.Release();
  return document;
}

// Dereferences the representation without a test, so callers check Rep() first.
std::wstring RepName(const UFRxRep* rep) { return SVxDocUtil::GetUserFriendlyFilePath(nullptr, rep->PathLocation().DocPath(), true); }

}  // namespace

// Before the event clients get the name alone, without a document. Otherwise the wrapper is
// required, and the event is either queued or fired at once.
bool CQzApplicationEventsObserver::OnAppEvent1111(const RSeEvent& event) {
  const auto* change = dynamic_cast<const RSeLODRepChangeEvent*>(&event);
  if (UFRxRep::Struct_ActivateAPIEventsDisabled() || !change || !change->Rep() || !Owner()) return false;
  CComPtr<NameValueMap> context = NewContext();
  if (!context) return false;
  const std::wstring name = RepName(change->Rep());
  ATL::CComBSTR shown(name.c_str());
  HandlingCodeEnum code = kEventNotHandled;
  if (event.IsPre()) {
    Owner()->FireDocumentNameEvent(0x03000629, nullptr, shown, kEventTimingBefore, context, &code);
    return false;
  }
  CComPtr<Document> document = WrapperOf(change->Rep());
  if (!document) return false;
  // An event raised while the queue is being drained, at depth 1 or more, is fired directly; at
  // depth 0 it is queued.
  if (CQzDeferedPandeliEvent::DrainDepth() < 1) {
    // The name is handed over as a std::wstring, because the BSTR made from it above is freed when
    // this handler returns.
    auto deferred = std::make_unique<CQzDeferedPandeliEvent>(this, 0x603, document, context, nullptr, name);
    CQzDeferedPandeliEvent::QueueDeferredEventFlagged(deferred, true);
  } else {
    Owner()->FireDocumentNameEvent(0x03000629, document, shown, kEventTimingAfter, context, &code);
  }
  return false;
}

// The reverse of 0x1111: the document goes out before the event, and the event afterwards is
// queued with the name only.
bool CQzApplicationEventsObserver::OnAppEvent1113(const RSeEvent& event) {
  const auto* change = dynamic_cast<const RSeLODRepChangeEvent*>(&event);
  if (UFRxRep::Struct_ActivateAPIEventsDisabled() || !change || !change->Rep() || !Owner()) return false;
  CComPtr<NameValueMap> context = NewContext();
  if (!context) return false;
  // A representation that is not on disk is reported with an empty name.
  const std::wstring name = change->Rep()->IsOnDisk() ? RepName(change->Rep()) : std::wstring();
  if (event.IsPost()) {
    auto deferred = std::make_unique<CQzDeferedPandeliEvent>(this, 0x604, nullptr, context, nullptr, name);
    CQzDeferedPandeliEvent::QueueDeferredEventFlagged(deferred, true);
    return false;
  }
  CComPtr<Document> document = WrapperOf(change->Rep());
  if (!document) return false;
  ATL::CComBSTR shown(name.c_str());
  HandlingCodeEnum code = kEventNotHandled;
  Owner()->FireDocumentNameEvent(0x0300062A, document, shown, kEventTimingBefore, context, &code);
  return false;
}

bool CQzApplicationEventsObserver::OnAppEvent062B(const RSeEvent& event) {
  FWxSceneDoc* scene = nullptr;
  const FWxAppEvent* application = AppEventOf(this, event, &scene, false);
  if (!application) {
    // An event AppEventOf does not yield is offered to the user interface instead, as for 0x60C.
    if (_IQzPandeliUIPvtFactory* ui = QzFileRefUtil::PandeliUIPvtFactory()) ui->ForwardApplicationEvent(&event);
    return false;
  }
  EventTimingEnum timing;
  if (FAILED(EventTimingOf(this, event, &timing))) return false;
  CComPtr<NameValueMap> context = NewContext();
  if (!context) return false;
  const std::wstring name = SVxDocUtil::GetPreOpenNotifyPathName();
  // This one flag decides two things below: the key the data is stored under and the direction
  // passed to the fire.
  const bool writesOut = (application->Flags() & 0x20000) != 0;
  CComPtr<Document> document;
  // A missing scene document is allowed and fires with a null document, but one whose API document
  // cannot be had ends the handler.
  if (scene) {
    DocumentInterfaceOf(scene, &document);
    if (!document) return false;
  }
  if (timing == kEventTimingAfter) {
    if (IsOpeningTemplateFromDatabase()) return false;
    // An after event without a scene document is reported as an abort. This must follow the
    // template test, which depends on the original after timing.
    if (!scene) timing = kEventTimingAbort;
  }
  if (const auto* translation = dynamic_cast<const FWxTranslationEvent*>(&event)) {
    // Only a translation event adds these keys; another application event fires with an empty
    // context. With the 0x20000 flag set the third key is "TargetData", otherwise "SourceData".
    const std::pair<const wchar_t*, IDispatch*> keys[] = {
        {L"TranslationContext", translation->TranslationContext()},
        {L"Options", translation->Options()},
        {writesOut ? L"TargetData" : L"SourceData", translation->Data()},
    };
    for (const auto& [key, object] : keys) {
      ATL::CComVariant value(object);
      // One key that cannot be added drops the whole event, so clients do not see a partial set.
      if (FAILED(context->Add(ATL::CComBSTR(key), value))) return false;
    }
  }
  ATL::CComBSTR shown(name.c_str());
  HandlingCodeEnum code = kEventNotHandled;
  Owner()->FireTranslationEvent(!writesOut, document, shown, timing, context, &code);
  return false;
}

bool CQzApplicationEventsObserver::OnAppEvent1012(const RSeEvent& event) {
  const auto* change = dynamic_cast<const RDxUnpredictedModelChangeEvent*>(&event);
  // A scene is found only through a non-null change, so the test on the scene also covers the use
  // of change further down.
  FWxSceneDoc* scene = change && change->Database() ? SVxDocUtil::DocumentOf(change->Database()) : nullptr;
  if (!scene) return false;
  const FWxChangeRequest* request = SVxApp::GetExecutingRequest();
  const ULONG classification = request ? request->Classification() : 0;
  // With no request running, or with the event's flag set, the request's classification is not
  // used and a fixed value stands in for it.
  const bool unexplained = !request || change->Flag();
  ULONG flags = 0;
  // A request classified 5 with the flag clear gives 5 for both events. Without a request, 0x1012
  // gives 0x40000 and 0x1013 gives 1. Any other event number leaves 0.
  if (event.Event() == 0x1012) flags = unexplained ? 0x40000 : classification;
  if (event.Event() == 0x1013) flags = unexplained ? 1 : classification;
  SVxApp::GetFileAccessEventsMgr()->OnUnpredictedDocumentChange(scene, flags);
  return false;
}

// The observer's activation, edit-object and application-state handlers.
#include <atlcomcli.h>

#include <fwxappevent.h>
#include <fwxappeventslock.h>
#include <fwxdociterator.h>
#include <fwxscenedoc.h>
#include <ifxflatpatternutil.h>
#include <qzfilerefutil.h>
#include <qzpartrepid.h>
#include <qzprivateinterfaces.h>
#include <qzutil.h>
#include <rsetxnmgr.h>
#include <svxapp.h>
#include <svxdocutil.h>
#include <ucxchangeeditobjectevent.h>
#include <ufrxmultidoccloser.h>

#include "apiids.h"
#include "apiroutines.h"
#include "qzappeventroutines.h"
#include "qzapplicationbase.h"
#include "qzapplicationevents.h"
#include "qzapplicationeventsobserver.h"
#include "qzdeferredevents.h"
#include "qzdocuments.h"
#include "qzvbadocumenthelper.h"

using ATL::CComPtr;
using namespace QzAppEventRoutines;

namespace {


// An edit object that is the document itself reports no edit-object event of its own, unless a
// template's edit object is pending.
bool EditsOnlyItsDocument(IDispatch* editObject) {
  if (!editObject) return false;
  CComPtr<Document> document;
  // The test is by interface and not by identity: whatever answers Document counts as a document,
  // and it is not compared with the scene.
  return SUCCEEDED(editObject->QueryInterface(IID_Document, reinterpret_cast<void**>(&document))) && document;
}

// A null document counts as not busy, which lets handlers with an optional document call this
// directly.
bool IsBusyOrClosing(const FWxSceneDoc* document) { return document && (document->IsSaving() || document->IsClosing()); }

// The frame of the application-state handlers: the application event, its timing, a new context.
bool StateFrame(const CQzApplicationEventsObserver* observer, const RSeEvent& event, EventTimingEnum& timing,
                CComPtr<NameValueMap>& context) {
  // Passing AppEventOf also proves that the observer has an owner, so handlers may use Owner()
  // unchecked after a true result. An aborted event passes as well, with abort as its timing.
  if (!AppEventOf(observer, event, nullptr, false) || FAILED(EventTimingOf(observer, event, &timing))) return false;
  context = NewContext();
  return context != nullptr;
}

// The edit-object event with a new empty context.
void FireEditObject(CQzApplicationEvents* events, IDispatch* editObject, EventTimingEnum timing) {
  CComPtr<NameValueMap> context = NewContext();
  if (!context) return;
  // The handler's answer is not read back, so a listener cannot cancel through events sent by this
  // helper.
  HandlingCodeEnum code = kEventNotHandled;
  events->FireEditObjectEvent(editObject, timing, context, &code);
}

}  // namespace

// Reports an activation in one of three ways. Before timing fires at once; any other timing first
// runs the automatic edit, and then either fires at once if the document was lost or queues two
// deferred events. It returns false on each path, as do the notification handlers below, even when
// a listener cancels.
bool CQzApplicationEventsObserver::ActivateDocumentEvents(FWxSceneDoc* scene, EventTimingEnum timing) {
  CQzApplicationEvents* events = Owner();
  CComPtr<Document> document;
  DocumentInterfaceOf(scene, &document);
  if (!events || !document) return false;
  // The document event and the edit-object event each get their own context, so the substitute
  // reason added to the first does not show up in the second.
  CComPtr<NameValueMap> activationContext = NewContext(), editContext = NewContext();
  if (!activationContext || !editContext) return false;
  CComPtr<IDispatch> editObject;
  const HRESULT edited = document->get_ActiveEditObject(&editObject);
  if (FAILED(edited)) return false;
  // When nothing is being edited, the document itself stands in as the edit object.
  // EditsOnlyItsDocument recognises that case below and normally suppresses the second event.
  if (!editObject && FAILED(document->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&editObject))))
    return false;
  HandlingCodeEnum code = kEventNotHandled;

  if (timing == kEventTimingBefore) {
    // The result is ignored because the reason is optional: the activation goes out with or
    // without it.
    if (scene->GetTypeCode() == 12291) AddSubstituteReason(this, activationContext);
    events->FireDocumentEvent(0x03000614, document, kEventTimingBefore, activationContext, &code);
    events->FireVtableActivateDocument(document);
    // OnAppEvent0633 raises this flag while a template is being opened. It lets the edit-object
    // event through even when the edit object is just the document.
    if (!EditsOnlyItsDocument(editObject) || CQzDeferedPandeliEvent::TemplateOpenEditObjectFlag())
      events->FireEditObjectEvent(editObject, kEventTimingBefore, editContext, &code);
    return false;
  }

  // Both after and abort timings get here, since only before timing has returned.
  CQzVBADocumentHelper helper(scene);
  bool lost = false;
  helper.RunAutoEdit(&lost);
  // Once the document is reported lost, the evaluator is not registered and nothing is queued
  // against the scene. The events go out immediately, using the interface pointers already held.
  if (lost) {
    events->FireDocumentEvent(0x03000614, document, timing, activationContext, &code);
    events->FireEditObjectEvent(editObject, timing, editContext, &code);
    return false;
  }
  helper.RegisterDocumentFunctionEvaluator();
  // This is the document OnAppEvent060B remembered at the last deactivation; it may be null.
  FWxSceneDoc* previous = PendingDeactivatedDocument();
  std::unique_ptr<CQzDeferedPandeliEvent> activation = std::make_unique<CQzDeferedActivateDocumentEvent>(
      this, 0x60A, document, activationContext, previous, editObject, editContext);
  CQzDeferedPandeliEvent::QueueDeferredEvent(activation, scene);
  // Queued second, after the activation, and sharing its previous document and edit context; keep
  // the two in this order.
  std::unique_ptr<CQzDeferedPandeliEvent> environment =
      std::make_unique<CQzDeferedEnterEnvironmentEvent>(this, 0x60A, previous, editContext);
  CQzDeferedPandeliEvent::QueueDeferredEvent(environment, scene);
  return false;
}

// Unlike activation, this queues nothing: the dispatch event and then the vtable call go out
// directly, with whatever timing the caller determined.
bool CQzApplicationEventsObserver::DeactivateDocumentEvents(FWxSceneDoc* scene, EventTimingEnum timing) {
  CQzApplicationEvents* events = Owner();
  CComPtr<Document> document;
  DocumentInterfaceOf(scene, &document);
  CComPtr<NameValueMap> context = NewContext();
  if (!events || !document || !context) return false;
  HandlingCodeEnum code = kEventNotHandled;
  events->FireDocumentEvent(0x03000615, document, timing, context, &code);
  events->FireVtableDeactivateDocument(document);
  return false;
}

bool CQzApplicationEventsObserver::OnAppEvent060A(const RSeEvent& event) {
  FWxSceneDoc* scene = nullptr;
  if (!AppEventOf(this, event, &scene, true)) return false;
  EventTimingEnum timing;
  if (FAILED(EventTimingOf(this, event, &timing))) return false;
  // Activations caused by opening a template or by closing all databases are side effects of a
  // larger operation and are not reported.
  if (IsOpeningTemplateFromDatabase() || UFRxMultiDocCloserAllDbs::ClosingAllOpenDbs()) return false;
  RSeTxnMgr::EId first = 0, last = 0;
  // Only the existence of an undo/redo range matters; its ends are not used. When there is one,
  // the scope object must stay alive until the activation events have been handled, hence the call
  // inside the block.
  if (RSeTxnMgr::GetUndoRedoRange(&first, &last)) {
    NotifyUIPvtFactory scope;
    return ActivateDocumentEvents(scene, timing);
  }
  return ActivateDocumentEvents(scene, timing);
}

bool CQzApplicationEventsObserver::OnAppEvent060B(const RSeEvent& event) {
  FWxSceneDoc* scene = nullptr;
  if (!AppEventOf(this, event, &scene, true)) return false;
  EventTimingEnum timing;
  if (FAILED(EventTimingOf(this, event, &timing))) return false;
  int withView = 0;
  FWxDocTemplateIterator templates;
  FWxDocIterator documents(templates);
  while (FWxSceneDoc* open = documents.Next())
    if (open->HasView()) ++withView;
  // The document is remembered unless exactly one open document has a view. With two such
  // documents the scene is kept for the next activation to report as its previous document; with
  // one, null is stored and any older value is dropped. This happens before the deactivation
  // events fire.
  SetPendingDeactivatedDocument(withView != 1 ? scene : nullptr);
  return DeactivateDocumentEvents(scene, timing);
}

bool CQzApplicationEventsObserver::OnAppEvent0630(const RSeEvent& event) {
  if (IsOpeningTemplateFromDatabase()) return false;
  const auto* change = dynamic_cast<const UCxChangeEditObjectEvent*>(&event);
  FWxSceneDoc* scene = nullptr;
  // The order matters: AppEventOf fills the scene that IsBusyOrClosing then examines.
  if (!change || !AppEventOf(this, event, &scene, false) || IsBusyOrClosing(scene)) return false;
  EventTimingEnum timing;
  if (FAILED(EventTimingOf(this, event, &timing))) return false;
  CComPtr<NameValueMap> context = NewContext();
  if (!context) return false;
  CComPtr<IDispatch> editObject;
  // The edit object travels only inside the context, as "ActiveEditObject"; the object reported
  // with the event itself is the document. If the context cannot be filled, nothing is fired.
  if (FAILED(BuildEditObjectContext(context, change, &editObject))) return false;
  CComPtr<Document> document;
  DocumentInterfaceOf(scene, &document);
  CComPtr<IDispatch> documentObject;
  // The scene was optional up to here, but without one there is no Document, and the handler ends.
  if (!document || FAILED(document->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&documentObject))))
    return false;
  // The automatic edit and the evaluator registration come before the event is fired, so they are
  // already done when listeners run.
  if (timing == kEventTimingAfter) {
    CQzVBADocumentHelper helper(scene);
    bool lost = false;
    helper.RunAutoEdit(&lost);
    if (!lost) helper.RegisterDocumentFunctionEvaluator();
  }
  HandlingCodeEnum code = kEventNotHandled;
  Owner()->FireEditObjectEvent(documentObject, timing, context, &code);
  // Cancelling counts only before the change, where the framework event can still be marked as
  // failed; later answers are ignored.
  if (timing == kEventTimingBefore && code == kEventCanceled) change->SetFailed(true);
  return false;
}

bool CQzApplicationEventsObserver::OnAppEvent0633(const RSeEvent& event) {
  if (IsOpeningTemplateFromDatabase()) {
    // No event is sent now. The flag makes a later before-activation report the edit object, even
    // if that is only the document.
    CQzDeferedPandeliEvent::SetTemplateOpenEditObjectFlag(true);
    return false;
  }
  const auto* change = dynamic_cast<const UCxChangeEditObjectEvent*>(&event);
  FWxSceneDoc* scene = nullptr;
  if (!change || !AppEventOf(this, event, &scene, true) || IsBusyOrClosing(scene)) return false;
  EventTimingEnum timing;
  if (FAILED(EventTimingOf(this, event, &timing))) return false;
  CComPtr<IDispatch> editObject;
  // The edit object is resolved through the event's own document, not the active editing document
  // as in OnAppEvent0630.
  if (!change->EditObject() || FAILED(ApiObjectOf(scene, *change->EditObject(), &editObject))) return false;
  if (timing == kEventTimingBefore) {
    CComPtr<Document> document;
    DocumentInterfaceOf(scene, &document);
    CComPtr<IDispatch> current;
    // Only a gate: before timing requires that the document can answer for its current edit
    // object, but the object returned is not used.
    if (!document || FAILED(document->get_ActiveEditObject(&current))) return false;
  }
  FireEditObject(Owner(), editObject, timing);
  return false;
}

// Shared by OnAppEvent0634 and OnAppEvent0635. It does not go through AppEventOf, so the owner has
// to be checked here before it is used.
bool CQzApplicationEventsObserver::EditObjectChanged(const RSeEvent& event) {
  const auto* change = dynamic_cast<const UCxChangeEditObjectEvent*>(&event);
  if (!change || !Owner() || !SVxApp::Get()) return false;
  EventTimingEnum timing;
  if (FAILED(EventTimingOf(this, event, &timing))) return false;
  // While a request is active, an after event is only marked as pending on the owner; the edit
  // object is not resolved or stored. Before and abort events are still sent at once.
  if (timing == kEventTimingAfter && SVxApp::IsRequestActive()) {
    Owner()->SetPendingEditObjectEvent();
    return false;
  }
  CComPtr<IDispatch> editObject;
  if (!change->Document() || !change->EditObject() ||
      FAILED(ApiObjectOf(change->Document(), *change->EditObject(), &editObject)))
    return false;
  FireEditObject(Owner(), editObject, timing);
  return false;
}

bool CQzApplicationEventsObserver::OnAppEvent0634(const RSeEvent& event) { return EditObjectChanged(event); }

bool CQzApplicationEventsObserver::OnAppEvent0635(const RSeEvent& event) { return EditObjectChanged(event); }

bool CQzApplicationEventsObserver::OnAppEvent062E(const RSeEvent& event) {
  if (IsOpeningTemplateFromDatabase()) return false;
  const auto* change = dynamic_cast<const UCxChangeEditObjectEvent*>(&event);
  FWxSceneDoc* scene = nullptr;
  if (!change || !AppEventOf(this, event, &scene, false)) return false;
  EventTimingEnum timing;
  if (FAILED(EventTimingOf(this, event, &timing)) || IsBusyOrClosing(scene)) return false;
  // Declared outside the condition so that a switch stays in force for the object lookups and the
  // event below, until the handler returns.
  QzPartRepID::PartRepIDSwitcher partRep;
  if (const IFxFlatPatternUtil* flat = IFxFlatPatternUtil::Get(); flat && scene && flat->IsFlatPatternActive(scene))
    partRep.Switch(1);
  CComPtr<IDispatch> editObject;
  // An event without an edit object skips the lookup and is still fired, with a null object.
  if (const FBxPathedObject* pathed = change->EditObject()) {
    FWxSceneDoc* editing = SVxDocUtil::GetActiveEditingDocument();
    if (!editing || !HasDocumentSupport(editing)) return false;
    if (FAILED(ApiObjectOf(editing, *pathed, &editObject))) {
      // The pointer must be empty before it is passed by address again for the fallback lookup.
      editObject.Release();
      // Before timing tolerates a failed lookup and reports a null object. Other timings try the
      // editing document of the event's scene, and send nothing if that fails too.
      if (timing != kEventTimingBefore) {
        FWxSceneDoc* fallback = scene ? SVxDocUtil::GetEditingDocument(scene) : nullptr;
        if (!fallback || !HasDocumentSupport(fallback) || FAILED(ApiObjectOf(fallback, *pathed, &editObject)))
          return false;
      }
    }
  }
  FireEditObject(Owner(), editObject, timing);
  return false;
}

bool CQzApplicationEventsObserver::OnAppEvent0609(const RSeEvent& event) {
  EventTimingEnum timing;
  CComPtr<NameValueMap> context;
  if (!StateFrame(this, event, timing, context)) return false;
  HandlingCodeEnum code = kEventNotHandled;
  Owner()->FireTimingEvent(0x0300061A, timing, context, &code);
  // The vtable call follows the dispatch event and carries neither timing nor context, so it is
  // made for each timing alike.
  Owner()->FireVtable609();
  return false;
}

bool CQzApplicationEventsObserver::OnAppEvent0619(const RSeEvent& event) {
  EventTimingEnum timing;
  CComPtr<NameValueMap> context;
  if (!StateFrame(this, event, timing, context)) return false;
  // The events object can outlive its Application: then only the event goes out.
  if (CQzApplicationBase* application = Owner()->ApplicationBase()) application->SetReady(true);
  HandlingCodeEnum code = kEventNotHandled;
  Owner()->FireTimingEvent(0x03000621, timing, context, &code);
  return false;
}

bool CQzApplicationEventsObserver::OnAppEvent061C(const RSeEvent& event) {
  if (!AppEventOf(this, event, nullptr, false)) return false;
  EventTimingEnum timing;
  if (FAILED(EventTimingOf(this, event, &timing))) return false;
  if (timing != kEventTimingBefore || Owner()->Is061CEventPending()) return false;
  // Marked as pending before firing, so that another such notification raised while listeners run
  // stops at the test above instead of firing again.
  Owner()->SetPending061CEvent();
  HandlingCodeEnum code = kEventNotHandled;
  // This event is sent without a context; the null is intended for listeners to accept.
  Owner()->FireTimingEvent(0x0300062D, kEventTimingBefore, nullptr, &code);
  return false;
}

bool CQzApplicationEventsObserver::OnAppEvent061D(const RSeEvent& event) {
  const FWxAppEvent* application = AppEventOf(this, event, nullptr, false);
  if (!application || application->Failed()) return false;
  // Deferred events, such as those queued by ActivateDocumentEvents, stay queued during an API
  // open or while application events are locked. A later notification that passes these tests
  // drains them.
  if (CQzDocuments::ApiOpenDepth() >= 1 || FWxAppEventsLock::IsLocked()) return false;
  if (_IQzPandeliUIPvtFactory* ui = QzFileRefUtil::PandeliUIPvtFactory()) {
    // Starts as busy, and a failed query also counts as busy, so the queue is drained only on a
    // clear "not busy". Without a UI factory this test is skipped.
    bool busy = true;
    if (FAILED(ui->IsBusy(&busy)) || busy) return false;
  }
  EventTimingEnum timing;
  if (FAILED(EventTimingOf(this, event, &timing)) || timing == kEventTimingAbort) return false;
  CQzDeferedPandeliEvent::DrainDeferredEvents();
  return false;
}

// Shared by OnAppEvent061F and OnAppEvent0620, which differ only in the dispatch id they pass. The
// application itself is the object reported.
bool CQzApplicationEventsObserver::ApplicationObjectEvent(const RSeEvent& event, DISPID dispid) {
  EventTimingEnum timing;
  CComPtr<NameValueMap> context;
  if (!StateFrame(this, event, timing, context)) return false;
  CComPtr<IDispatch> server;
  CComPtr<::Application> application;
  // Headless there is no Application face: nothing to report.
  if (FAILED(QzUtil::GetApplication(&server)) || !server ||
      FAILED(server->QueryInterface(IID_Application, reinterpret_cast<void**>(&application))) || !application)
    return false;
  HandlingCodeEnum code = kEventNotHandled;
  Owner()->FireApplicationObjectEvent(dispid, application, timing, context, &code);
  return false;
}

bool CQzApplicationEventsObserver::OnAppEvent061F(const RSeEvent& event) { return ApplicationObjectEvent(event, 0x03000633); }

bool CQzApplicationEventsObserver::OnAppEvent0620(const RSeEvent& event) { return ApplicationObjectEvent(event, 0x03000634); }

/*
 * Turns the notifications of one document into events for the connected sinks. The first advise
 * registers the observers; the last unadvise, the destructor or the document's own end takes them
 * back through UnsubscribeDocumentEvents. Three flags steer this: m_subscribed records a complete
 * subscription, m_busy stops calls that come back while one is being made or undone, and
 * m_closingAll suspends both directions. The scene document and the selection set are looked up
 * through m_document each time, so unsubscribing has to happen while that pointer is still set.
 * The fire methods hand their arguments straight to the dispatch connection point.
 */
#include "qzdocumentevents.h"

#include <atlcomcli.h>

#include <qzprivateinterfaces.h>
#include <qzutil.h>

#include "apiids.h"
#include "apiobject.h"
#include "apiresult.h"
#include "fwxscenedoc.h"
#include "rdxentityevent.h"
#include "rsedatabase.h"
#include "ufrxmultidoccloser.h"
#include "ufrxrep.h"
#include "xkeepalive.h"

namespace {

// Busy for the scope's life, cleared on every way out.
class BusyScope {
 public:
  // The old value is not kept, so a scope may be opened only after the flag was found clear, as
  // both users check.
  explicit BusyScope(bool& busy) : m_busy(busy) { m_busy = true; }
  ~BusyScope() { m_busy = false; }
  BusyScope(const BusyScope&) = delete;
  BusyScope& operator=(const BusyScope&) = delete;

 private:
  bool& m_busy;
};

}  // namespace

CQzDocumentEvents::CQzDocumentEvents(_IQzTalmarisDocumentSupport* document)
    : XUnknown(nullptr), m_document(document), m_documentObserver(this), m_selectionObserver(this) {
  AttachConnectionPoints();
}

CQzDocumentEvents::~CQzDocumentEvents() {
  // Always, closing-all or not: the entity observer sits on the process-wide subject and would
  // write into this object when it goes.
  if (m_subscribed) {
    // A remembered closing-all state would make the unsubscribe below return at once.
    m_closingAll = false;
    UnsubscribeDocumentEvents(false);
  }
}

HRESULT CQzDocumentEvents::InternalQueryInterface(REFIID riid, void** ppv) {
  DocumentEventsObject* dispatch = this;
  IConnectionPointContainer* container = this;
  IProvideClassInfo* classInfo = this;
  return QzFindFace(riid, ppv,
                    {{&IID_DocumentEventsObject, dispatch},
                     {&IID_IDispatch, dispatch},
                     {&IID_IConnectionPointContainer, container},
                     {&IID_IProvideClassInfo, classInfo}});
}

ULONG CQzDocumentEvents::TypeInfoId() {
  static ULONG cache = 0xFFFFFFFFu;
  return ApiTypeInfoId(IID_DocumentEventsObject, cache);
}

void CQzDocumentEvents::_DoRef(bool adding) {
  // A change that QzIsOwnerRefChange does not report leaves the document's count alone, as does
  // every change after DocumentGone has cleared the link.
  if (!m_document || !QzIsOwnerRefChange(*this, adding)) return;
  QzDoRefInProgress<CQzDocumentEvents> running(this);
  if (!running.Entered()) {
    // Releasing the document let it go, and it is letting go of this object as it dies: what
    // needs the document is done now, while it is still whole.
    if (!adding) DocumentGone();
    return;
  }
  if (adding)
    m_document->AddRef();
  else
    m_document->Release();
}

void CQzDocumentEvents::DocumentGone() {
  if (m_subscribed) {
    m_closingAll = false;
    UnsubscribeDocumentEvents(false);
  }
  // Cleared last, because unsubscribing still reaches the scene document and the selection set
  // through it.
  m_document = nullptr;
}

HRESULT CQzDocumentEvents::get_Type(ObjectTypeEnum* type) {
  QZ_RETURN_IF_NULL(type, E_INVALIDARG);
  *type = kDocumentEventsObject;
  return S_OK;
}

HRESULT CQzDocumentEvents::get_Parent(IDispatch** parent) { return QzGetApplication(parent); }

HRESULT CQzDocumentEvents::get_Application(IDispatch** application) { return QzGetApplication(application); }

FWxSceneDoc* CQzDocumentEvents::GetEventsSceneDoc() const {
  if (!m_document) return nullptr;
  UFRxRep* rep = nullptr;
  if (FAILED(m_document->GetRep(&rep)) || !rep) return nullptr;
  return rep->SceneDoc(0);
}

FWxSelectionSetPtr CQzDocumentEvents::GetDocumentPreSelectionSet() const {
  FWxSceneDoc* scene = GetEventsSceneDoc();
  if (!scene || !scene->GetSelectionSetMgr()) return FWxSelectionSetPtr();
  return FWxSelectionSetPtr(scene->GetPreSelectionSet());
}

void CQzDocumentEvents::OnFirstAdvise(REFIID) {
  // Read anew at each first advise and then remembered: while true, nothing is subscribed and an
  // unsubscribe returns early unless the flag is cleared first.
  m_closingAll = UFRxMultiDocCloserAllDbs::ClosingAllOpenDbs();
  if (m_closingAll || m_subscribed || m_busy) return;
  BusyScope busy(m_busy);
  FWxSceneDoc* scene = GetEventsSceneDoc();
  if (!scene) return;
  if (!RSeNotifier::NotifyOnEventTo(scene, kDocumentSet, &m_documentObserver, 1, 2, nullptr)) return;
  RSeDatabase* database = scene->GetRSeDb();
  if (!database) {
    // Counted as unsubscribed, so nothing else would take the registration back: it goes now (busy
    // keeps the Erased that follows from unsubscribing); the next first advise tries again.
    RSeNotifier::EraseObserverOf(scene, &m_documentObserver, nullptr);
    return;
  }
  // A new observer for each subscription, since the previous one was deleted when it was erased.
  m_entityObserver = new CQzEntityEventsObserver(this);
  RSeNotifier::NotifyOnEventTo(RDxEntityEvent::GetSubject(), kEntitySet, m_entityObserver, 1, 2, nullptr);
  m_dbRefObserver = new CQzDbRefEventsObserver(this, database);
  if (FWxSelectionSetPtr set = GetDocumentPreSelectionSet())
    FWxSelectionSet::AddObserver(set.Get(), &m_selectionObserver);
  // Set last, so each early return above leaves the object unsubscribed and a later first advise
  // starts from the beginning.
  m_subscribed = true;
}

void CQzDocumentEvents::OnLastUnadvise(REFIID) { UnsubscribeDocumentEvents(false); }

void CQzDocumentEvents::UnsubscribeDocumentEvents(bool erase) {
  if (m_closingAll || !m_subscribed || m_busy) return;
  // Erasing the document observer can call its Erased, which comes back through OnLastUnadvise;
  // the busy flag ends that second round at once.
  BusyScope busy(m_busy);
  if (FWxSceneDoc* scene = GetEventsSceneDoc()) RSeNotifier::EraseObserverOf(scene, &m_documentObserver, nullptr);
  FWxSelectionSetPtr set = GetDocumentPreSelectionSet();
  if (set) FWxSelectionSet::RemoveObserver(set.Get(), &m_selectionObserver);
  // Held in a local because the member can be cleared during the erase. The delete below runs only
  // if the notifier reports failure and the member still points to the observer, which prevents a
  // double delete.
  if (CQzEntityEventsObserver* entity = m_entityObserver) {
    // Its Erased deletes it; its destructor clears the pointer here.
    if (!RSeNotifier::EraseObserverOf(RDxEntityEvent::GetSubject(), entity, nullptr) && m_entityObserver == entity)
      delete entity;
    m_entityObserver = nullptr;
  }
  if (CQzDbRefEventsObserver* references = m_dbRefObserver) {
    // Detached and cut off from its owner before Erase, so that nothing it does while going
    // reaches back into this object.
    references->SetDetached(true);
    references->ClearOwner();
    references->Erase(erase);
    m_dbRefObserver = nullptr;
  }
  m_subscribed = false;
}

HRESULT CQzDocumentEvents::FireTimingEvent(DISPID dispid, EventTimingEnum timing, NameValueMap* context,
                                           HandlingCodeEnum* code) {
  QZ_RETURN_IF_NULL(code, E_INVALIDARG);
  DispatchPoint& point = Dispatch();
  // Example: 0x0300070D reaches Fire_OnClose, while 0x03000710 matches no case, so nothing fires
  // and the answer is still S_OK.
  switch (dispid) {
    case 0x0300070C: point.Fire_OnSave(timing, context, code); break;
    case 0x0300070D: point.Fire_OnClose(timing, context, code); break;
    case 0x0300070E: point.Fire_OnDocumentEvent4(timing, context, code); break;
    case 0x0300070F: point.Fire_OnDocumentEvent5(timing, context, code); break;
    case 0x03000714: point.Fire_OnChangeSelection(timing, context, code); break;
    default: break;
  }
  return S_OK;
}

// Kept apart from FireTimingEvent because this event also carries an object; as there, only a null
// code is refused.
HRESULT CQzDocumentEvents::FireDeleteEvent(IDispatch* object, EventTimingEnum timing, NameValueMap* context,
                                           HandlingCodeEnum* code) {
  QZ_RETURN_IF_NULL(code, E_INVALIDARG);
  Dispatch().Fire_OnDelete(object, timing, context, code);
  return S_OK;
}

HRESULT CQzDocumentEvents::FireChangeEvent(ULONG reasons, EventTimingEnum timing, NameValueMap* context,
                                           HandlingCodeEnum* code) {
  QZ_RETURN_IF_NULL(code, E_INVALIDARG);
  Dispatch().Fire_OnChange(reasons, timing, context, code);
  return S_OK;
}

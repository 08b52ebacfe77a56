/*
 * Ties the event families to the shared fine-grained observer and fires several of their events to
 * the sinks. A subscription takes at most one use of the observer and gives it back when it stops
 * or its Application goes. The client-feature fires first gather document, feature object and a
 * new context from a model node, then go to the sinks; the other fires get their arguments
 * ready-made. Most fires differ in how the sinks' handling codes reach the caller: QzSharedCode
 * combines them, QzPassedCode leaves them as the sinks wrote them.
 */
#include "qzmodelingevents.h"

#include <qzutil.h>

#include <utility>

#include "fbxmodel.h"
#include "fwxscenedoc.h"
#include "rdxnode.h"
#include "svxdocutil.h"

void CQzModelingEventsSubscription::StartObserving() {
  // A family whose Application is gone takes nothing: the observer would read its members.
  if (m_observing || !m_application) return;
  // When the observer can't be registered no use is taken and m_observing stays false, so a later
  // call tries again.
  m_observing = AcquireFineGrainedEventsObserver(m_application);
}

void CQzModelingEventsSubscription::StopObserving() {
  if (!m_observing) return;
  // Cleared before the release, so a second call finds nothing to give back and the process-wide
  // count stays right.
  m_observing = false;
  ReleaseFineGrainedEventsObserver();
}

void CQzModelingEventsSubscription::ApplicationUnlinked() {
  CQzApplicationBase* application = std::exchange(m_madeFor, nullptr);
  // Cleared before StopObserving, so from here on StartObserving refuses to take a new use.
  m_application = nullptr;
  StopObserving();
  // Another Application's family may still hold the observer: it reads this one no more.
  ForgetFineGrainedEventsApplication(application);
}

// Collects what both client-feature fires need. A null node or code gives E_INVALIDARG; a node of
// another kind, or one whose document can't be found, gives E_FAIL. The three pointers must come
// in empty and may be partly filled on failure; the callers' smart pointers release them.
HRESULT CQzModelingEvents::ClientFeatureArguments(const RDxNode* node, HandlingCodeEnum* code,
                                                  ATL::CComPtr<Document>& document, ATL::CComPtr<IDispatch>& feature,
                                                  ATL::CComPtr<NameValueMap>& context) {
  if (!node || !code) return E_INVALIDARG;
  if (node->Kind() != RDxNode::kClientFeatureKind) return E_FAIL;
  const RDxObject* object = node->ModelObject();
  FWxSceneDoc* scene = object ? SVxDocUtil::DocumentOf(object->Database()) : nullptr;
  IUnknown* outer = scene ? scene->GetControllingUnknown() : nullptr;
  ATL::CComPtr<_IQzDocumentSupport> support;
  if (!outer || FAILED(outer->QueryInterface(kQzDocumentIid, reinterpret_cast<void**>(&document))) || !document ||
      FAILED(outer->QueryInterface(IID__IQzDocumentSupport, reinterpret_cast<void**>(&support))) || !support)
    return E_FAIL;
  QZ_RETURN_IF_FAILED(QzFamilyChecks::ApiObjectOf(document, FBxPathedObject(RDxFBxObject(object)), feature));
  // A new map for each fire, separate from the one a family builds from its edit records.
  QZ_RETURN_IF_FAILED(QzUtil::GetNameValueMap(&context));
  return context ? S_OK : E_FAIL;
}

HRESULT CQzModelingEvents::FireClientFeatureDoubleClickEvent(const RDxNode* node, HandlingCodeEnum* code) {
  ATL::CComPtr<Document> document;
  ATL::CComPtr<IDispatch> feature;
  ATL::CComPtr<NameValueMap> context;
  QZ_RETURN_IF_FAILED(ClientFeatureArguments(node, code, document, feature, context));
  // The sinks' answer travels in code; the HRESULT says only whether the arguments could be
  // gathered.
  FireClientFeatureEventToSinks(0x03012D1C, document, feature, context, code);
  return S_OK;
}

HRESULT CQzModelingEvents::FireClientFeatureSolveEvent(const RDxNode* node, bool rebuild, bool dependencyDeleted,
                                                       uint64_t mask, HandlingCodeEnum* code) {
  ATL::CComPtr<Document> document;
  ATL::CComPtr<IDispatch> feature;
  ATL::CComPtr<NameValueMap> context;
  QZ_RETURN_IF_FAILED(ClientFeatureArguments(node, code, document, feature, context));
  VARIANT flag;
  flag.vt = VT_BOOL;
  flag.boolVal = rebuild ? VARIANT_TRUE : VARIANT_FALSE;
  // "Rebuild" is present with either value, while "DependencyDeleted" appears only when true. With
  // rebuild false and dependencyDeleted true, a sink finds "Rebuild" false and "DependencyDeleted"
  // true. A failed Add returns before any sink is called.
  QZ_RETURN_IF_FAILED(context->Add(ATL::CComBSTR(L"Rebuild"), flag));
  if (dependencyDeleted) {
    // The variant is used again: its type is still VT_BOOL, so only the value is set.
    flag.boolVal = VARIANT_TRUE;
    QZ_RETURN_IF_FAILED(context->Add(ATL::CComBSTR(L"DependencyDeleted"), flag));
  }
  // The mask is compared as a whole: only a value equal to kAfterNotificationMask gives the after
  // timing, any other gives before.
  const EventTimingEnum timing = mask == kAfterNotificationMask ? kEventTimingAfter : kEventTimingBefore;
  FireModelingEventToSinks(0x03012D1D, document, feature, timing, context, code, true);
  return S_OK;
}

HRESULT CQzModelingEvents::FireClientFeatureEventToSinks(DISPID dispid, Document* document, IDispatch* feature,
                                                         NameValueMap* context, HandlingCodeEnum* code) {
  if (dispid != 0x03012D1C) return E_INVALIDARG;
  HandlingCodeEnum local = kEventNotHandled;
  // QzSharedCode writes through the pointer when made and after each cancel, so a caller without
  // interest in the answer gets a local to stand behind it.
  if (!code) code = &local;
  QzHeldObject hold(this);
  // Made after hold and so destroyed before it: the destructor still reads the Cancelled() flag
  // and writes the final code. If one sink answers 515 and the next 513, the flag keeps the cancel
  // and the caller reads 515. Without the stop argument, a 513 doesn't end the walk.
  QzSharedCode rule(code, Cancelled());
  Dispatch().Fire_OnClientFeatureDoubleClick(document, feature, context, code, rule);
  return S_OK;
}

HRESULT CQzModelingEvents::FireGeneratedMemberEvent(DISPID dispid, Document* document, BSTR memberName,
                                                    EventTimingEnum timing, NameValueMap* context,
                                                    HandlingCodeEnum* code) {
  // Both events take the same arguments, so one function serves them; any other DISPID is refused
  // before code is touched.
  if (!code || (dispid != 0x03012D1E && dispid != 0x03012D23)) return E_INVALIDARG;
  QzHeldObject hold(this);
  QzSharedCode rule(code, Cancelled());
  if (dispid == 0x03012D1E)
    Dispatch().Fire_OnGenerateMember(document, memberName, timing, context, code, rule);
  else
    Dispatch().Fire_OnModelingEventD23(document, memberName, timing, context, code, rule);
  return S_OK;
}

// The caller's code is preset to 514 by the rule, so what it held before the call has no effect.
HRESULT CQzModelingEvents::FireModelingDocumentEvent(Document* document, EventTimingEnum timing,
                                                     NameValueMap* context, HandlingCodeEnum* code) {
  QZ_RETURN_IF_NULL(code, E_INVALIDARG);
  QzHeldObject hold(this);
  QzSharedCode rule(code, Cancelled());
  Dispatch().Fire_OnModelingDocumentChange(document, timing, context, code, rule);
  return S_OK;
}

HRESULT CQzModelingEvents::FireMemberGeneratedEvent(Document* document, BSTR memberName, NameValueMap* context,
                                                    HandlingCodeEnum* code) {
  QZ_RETURN_IF_NULL(code, E_INVALIDARG);
  QzHeldObject hold(this);
  QzSharedCode rule(code, Cancelled());
  Dispatch().Fire_OnMemberGenerated(document, memberName, context, code, rule);
  return S_OK;
}

// QzPassedCode presets nothing: the first sink sees the value the caller left in code, and a later
// sink can overwrite an earlier 515. The caller must set code before the call.
HRESULT CQzAssemblyEvents::FireLWGDocEventToSinks(Document* document, LONG kind, EventTimingEnum timing,
                                                  NameValueMap* context, HandlingCodeEnum* code) {
  QZ_RETURN_IF_NULL(code, E_INVALIDARG);
  QzHeldObject hold(this);
  Dispatch().Fire_OnLightweightDocument(document, kind, timing, context, code, QzPassedCode{});
  return S_OK;
}

// Takes no handling code, so a sink has no way to cancel the solve through this event.
HRESULT CQzAssemblyEvents::FireAssemblySolverEventToSinks(IDispatch* solver, EventTimingEnum timing,
                                                          NameValueMap* context) {
  QzHeldObject hold(this);
  Dispatch().Fire_OnAssemblySolve(solver, timing, context, QzNoSinkResult{});
  return S_OK;
}

// Presets 514 itself because QzPassedCode doesn't. Nothing combines the answers, so the caller
// reads what the last sink to write the code left there.
HRESULT CQzStyleEvents::FireStyleMigrationEvent(BSTR libraryPath, EventTimingEnum timing, NameValueMap* context,
                                                HandlingCodeEnum* code) {
  QZ_RETURN_IF_NULL(code, E_INVALIDARG);
  *code = kEventNotHandled;
  QzHeldObject hold(this);
  Dispatch().Fire_OnStyleMigration(libraryPath, timing, context, code, QzPassedCode{});
  return S_OK;
}

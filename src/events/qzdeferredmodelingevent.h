// The after half of a modeling family's event, queued on the document's change context and fired
// when the change ends (4098) or is abandoned (4099); repeats of the same event in one change merge
// into one, which carries the union of their context entries. One class per family
// (CQzDeferredModelingEvent<CQzModelingEvents> ...), and the family operations that make them.
// Included by qzmodelingevents.h.
#pragma once

#include <windows.h>

#include <atlcomcli.h>
#include <qznamevaluemap.h>
#include <qzobjectsupport.h>
#include <qzpartrepid.h>
#include <qzprivateinterfaces.h>

#include "fbxmodel.h"
#include "fwxdocchangecontext.h"
#include "fwxscenedoc.h"
#include "ifxflatpatternutil.h"
#include "rseref.h"

// The pathed form keeps a path and looks the API object up when the change ends; the API-object
// form keeps the object and only tests then that it still resolves. Fire tells them apart by
// m_api, so a pathed event whose object the constructor already found is treated like the second
// form. Document and family are plain pointers and have to outlive the queued event.
template <class FamilyClass>
class CQzDeferredModelingEvent : public FWxDeferredEvent {
 public:
  using Constants = typename FamilyClass::Constants;

  // The pathed form (QueueAfterEvent): the object's reference kept to tell at the end whether it
  // still exists; an object of another document (a part behind an occurrence) is looked up now,
  // while it can still be found.
  CQzDeferredModelingEvent(FWxSceneDoc* document, FamilyClass* family, DISPID dispid, const FBxPathedObject& object,
                           NameValueMap* context)
      : m_document(document), m_context(context), m_pathed(object), m_dispid(dispid), m_family(family) {
    // An empty path leaves the reference, the API object and m_modelData unset, so Fire skips
    // every lookup and reports the event with a null object.
    if (object.IsEmpty()) return;
    if (const FBxIDedObject* identified = FBxObject::FBxIDedObj(object)) m_reference = identified->IDedObjectRef();
    // A failed lookup is no error here: m_api stays null and Fire tries the path again when the
    // change ends.
    if (document && FBxObject::Database(object) != document->GetRSeDb()) {
      ATL::CComPtr<Document> face;
      IUnknown* outer = document->GetControllingUnknown();
      if (outer && SUCCEEDED(outer->QueryInterface(kQzDocumentIid, reinterpret_cast<void**>(&face))) && face &&
          FAILED(QzFamilyChecks::ApiObjectOf(face, object, m_api)))
        m_api.Release();
    }
    // Model data is followed through its target, which replaces the reference taken above. Without
    // a target the reference is empty and Alive answers false, so unless m_api was found above the
    // object is reported as gone.
    if (const auto* data = dynamic_cast<const RDxFBxObject*>(FBxObject::RDxObj(object))) {
      const RDxObject* target = data->Object();
      m_reference = target ? RSeFatTransactedRefBase(target) : RSeFatTransactedRefBase();
      m_modelData = true;
    }
  }
  // The API-object form (FireAndQueueEvent).
  CQzDeferredModelingEvent(FWxSceneDoc* document, FamilyClass* family, DISPID dispid, IDispatch* api,
                           NameValueMap* context)
      : m_document(document), m_context(context), m_api(api), m_dispid(dispid), m_family(family) {}

  FWxSceneDoc* SceneDocument() const { return m_document; }
  FamilyClass* Family() const { return m_family; }
  DISPID Dispid() const { return m_dispid; }
  IDispatch* ApiObject() const { return m_api; }
  const FBxPathedObject& Pathed() const { return m_pathed; }
  NameValueMap* Context() const { return m_context; }

  // The same family's event for the same document and DISPID: by pathed object when other has no
  // API object, else by API-object pointer.
  bool IsSameEvent(const FWxDeferredEvent& other) const override {
    const auto* same = dynamic_cast<const CQzDeferredModelingEvent*>(&other);
    if (!same || same->m_document != m_document || same->m_family != m_family || same->m_dispid != m_dispid)
      return false;
    // The choice depends on the other event alone: without an API object its path decides, even if
    // this event has an object; with one, the raw pointers decide. A queued event with only path P
    // thus does not match a new one holding object A.
    if (!same->m_api) return same->m_pathed == m_pathed;
    return same->m_api == m_api;
  }

  // other's pairs copied in, the newest value of a name kept.
  void MergeContext(const FWxDeferredEvent& other) override {
    const auto* same = dynamic_cast<const CQzDeferredModelingEvent*>(&other);
    if (!same || !same->m_context) return;
    // With no map of its own the event shares the other's map instead of copying it, so a later
    // merge writes into that shared map.
    if (!m_context) {
      m_context = same->m_context;
      return;
    }
    CQzNameValueMap::CopyNameValuePairs(same->m_context, m_context);
  }

  // Settles the timing, tells the family's sinks, then the assembly document, and clears the edit
  // records last. False means nothing was fired and the records were left as they were; the sinks'
  // answers in code do not affect the result.
  bool Fire(FWxDocChangeContext& context, bool aborted) override {
    EventTimingEnum timing = aborted ? kEventTimingAbort : kEventTimingAfter;
    HandlingCodeEnum code = kEventNotHandled;
    ATL::CComPtr<Document> document;
    // The Document is fetched only when DocumentCheck asks for it, and then a failure ends the
    // fire. Otherwise document stays null and the fire goes on without it.
    if (context.DocumentCheck()) {
      IUnknown* outer = m_document ? m_document->GetControllingUnknown() : nullptr;
      if (!outer || FAILED(outer->QueryInterface(kQzDocumentIid, reinterpret_cast<void**>(&document))) || !document)
        return false;
    }
    // An abandoned change needs no lookup: the timing is already the abort one and the sinks get
    // m_api as it stands, possibly null.
    if (!aborted) {
      // Example: the change completed and the event has path P but no API object. If ApiObjectOf
      // fails, timing turns from kEventTimingAfter to kEventTimingAbort, so the sinks learn that
      // the object is gone although the change itself went through.
      if (!m_api && !m_pathed.IsEmpty()) {
        if (!document) {
          // Without the Document nothing can look the object up: reported as gone.
          timing = kEventTimingAbort;
        } else if (m_modelData && !Alive()) {
          timing = kEventTimingAbort;
        } else {
          IFxFlatPatternUtil* flat = IFxFlatPatternUtil::Get();
          if (!flat) return false;
          // Has to be in scope around the lookup, and switched before it when the flat pattern is
          // active; FireAndQueueEvent does the same for its modeling families.
          QzPartRepID::PartRepIDSwitcher partRep;
          if (flat->IsFlatPatternActive(m_document)) partRep.Switch(1);
          if (FAILED(QzFamilyChecks::ApiObjectOf(document, m_pathed, m_api))) timing = kEventTimingAbort;
        }
      } else if (m_api && m_dispid != Constants::kExemptDispid && !StillResolves()) {
        // The object was known beforehand but no longer resolves. The family's exempt DISPID skips
        // this test and keeps the after timing.
        timing = kEventTimingAbort;
      }
    }
    m_family->FireModelingEventToSinks(m_dispid, document, m_api, timing, m_context, &code, false);
    FamilyClass::ForwardToAssemblyDocument(m_dispid, document, m_api, timing, m_context, &code);
    m_family->ClearEditRecords();
    return true;
  }

 private:
  // The model-data object is still there: the reference set, not marked erased, with a target.
  bool Alive() const {
    // The mask drops bits 0 to 2 and 4 to 11 before the comparison, so a state of 0x00B is
    // compared as 0x008.
    const RSeIRef* inner = m_reference.IRef();
    return inner && (m_reference.State() & ~0xFF7u) != RSeFatTransactedRefBase::kErased && inner->GetTarget();
  }
  bool StillResolves() const {
    ATL::CComPtr<_IQzObjectSupport> support;
    if (FAILED(m_api->QueryInterface(IID__IQzObjectSupport, reinterpret_cast<void**>(&support))) || !support)
      return false;
    // For a family with kObjectSupportOnly, offering the interface is enough; otherwise the object
    // must also still give its path, which is then thrown away.
    if constexpr (Constants::kObjectSupportOnly) {
      return true;
    } else {
      FBxPathedObject pathed;
      return SUCCEEDED(support->GetPathedObject(pathed));
    }
  }

  FWxSceneDoc* m_document;
  ATL::CComPtr<NameValueMap> m_context;
  ATL::CComPtr<IDispatch> m_api;
  FBxPathedObject m_pathed;
  RSeFatTransactedRefBase m_reference;
  bool m_modelData = false;
  DISPID m_dispid;
  FamilyClass* m_family;
};

// The family operations.

template <class Derived, class Family>
HRESULT CQzModelingEventsFamily<Derived, Family>::ContextFor(FWxSceneDoc* document, DISPID dispid,
                                                               ATL::CComPtr<NameValueMap>& context) {
  // Cleared first, so the early S_OK below hands back a null context, which callers have to
  // accept.
  context.Release();
  if constexpr (Family::kContext == QzContextRule::Representation) {
    // Only the section-view and the two representation edits carry a context; the records of
    // every other event stay as they came.
    if (dispid != 0x03013718 && dispid != 0x03013719 && dispid != 0x0301371A) return S_OK;
  }
  BuildEditContext(document, dispid);
  return QueryEventContext(context);
}

// The rule picks one builder at compile time; a rule without its own branch gets the base context.
template <class Derived, class Family>
void CQzModelingEventsFamily<Derived, Family>::BuildEditContext(FWxSceneDoc* document, LONG dispid) {
  if constexpr (Family::kContext == QzContextRule::Modeling) {
    BuildModelingContext();
  } else if constexpr (Family::kContext == QzContextRule::Assembly) {
    BuildAssemblyContext(document, dispid);
  } else if constexpr (Family::kContext == QzContextRule::Sketch) {
    BuildSketchContext(document, dispid);
  } else if constexpr (Family::kContext == QzContextRule::Representation) {
    BuildRepresentationContext(document, dispid);
  } else {
    BuildBaseContext();
  }
}

template <class Derived, class Family>
HRESULT CQzModelingEventsFamily<Derived, Family>::FireBeforeEvent(const void*, LONG objectType,
                                                                  FWxDocChangeContext* context, HandlingCodeEnum* code) {
  // Such a family answers S_OK before any argument is tested, so even a null context or code
  // passes.
  if constexpr (Family::kQueue == QzQueueRule::Nothing) {
    return S_OK;
  } else {
    ATL::CComPtr<Document> document;
    QZ_RETURN_IF_FAILED(QzFamilyChecks::RequireDocument(context, document));
    if (!code) return E_INVALIDARG;
    const DISPID dispid = Family::BeforeDispid(objectType);
    if (!dispid) return E_INVALIDARG;
    ATL::CComPtr<NameValueMap> eventContext;
    QZ_RETURN_IF_FAILED(ContextFor(context->Document(), dispid, eventContext));
    FireModelingEventToSinks(dispid, document, nullptr, kEventTimingBefore, eventContext, code, false);
    if constexpr (Family::kContext == QzContextRule::Assembly)
      ForwardToAssemblyDocument(dispid, document, nullptr, kEventTimingBefore, eventContext, code);
    // For 0x03013718 in a document of type 12291 a second event, 0x03013711, follows with the same
    // context and code. If the type cannot be read, the extra event is left out and the call still
    // succeeds.
    if constexpr (Family::kContext == QzContextRule::Representation) {
      ATL::CComPtr<_IQzDocumentSupport> support;
      int type = 0;
      if (dispid == 0x03013718 &&
          SUCCEEDED(document->QueryInterface(IID__IQzDocumentSupport, reinterpret_cast<void**>(&support))) &&
          support && SUCCEEDED(support->GetDocType(&type)) && type == 12291)
        FireModelingEventToSinks(0x03013711, document, nullptr, kEventTimingBefore, eventContext, code, false);
    }
    return S_OK;
  }
}

// Queues the after half and fires nothing. code is never written, only tested for null, and under
// the ChangeContext rule not even that.
template <class Derived, class Family>
HRESULT CQzModelingEventsFamily<Derived, Family>::QueueAfterEvent(LONG dispid, FWxDocChangeContext* context,
                                                                  const FBxPathedObject& object,
                                                                  HandlingCodeEnum* code) {
  if constexpr (Family::kQueue == QzQueueRule::Nothing) {
    return S_OK;
  } else if constexpr (Family::kQueue == QzQueueRule::ChangeContext) {
    if (!context) return E_INVALIDARG;
    context->AddEvent(new Deferred(context->Document(), static_cast<Derived*>(this), dispid, object, nullptr));
    return S_OK;
  } else {
    ATL::CComPtr<Document> document;
    QZ_RETURN_IF_FAILED(QzFamilyChecks::RequireDocument(context, document));
    if (!code) return E_INVALIDARG;
    if constexpr (Family::kQueue == QzQueueRule::ApiObject) {
      ATL::CComPtr<IDispatch> api;
      // Only a gate: an object that cannot be found now is refused, but the result is dropped and
      // the queued event keeps the path.
      QZ_RETURN_IF_FAILED(QzFamilyChecks::ApiObjectOf(document, object, api));
    }
    ATL::CComPtr<NameValueMap> eventContext;
    QZ_RETURN_IF_FAILED(ContextFor(context->Document(), dispid, eventContext));
    context->AddEvent(new Deferred(context->Document(), static_cast<Derived*>(this), dispid, object, eventContext));
    return S_OK;
  }
}

// Fires the before half at once and queues the after half with the API object. The queue has to be
// searched before the new event is added, or the first event would look like a repeat. code is not
// read after the fires, so the event is queued whatever the sinks answer.
template <class Derived, class Family>
HRESULT CQzModelingEventsFamily<Derived, Family>::FireAndQueueEvent(LONG dispid, FWxDocChangeContext* context,
                                                                    const FBxPathedObject& object,
                                                                    HandlingCodeEnum* code) {
  ATL::CComPtr<Document> document;
  QZ_RETURN_IF_FAILED(QzFamilyChecks::RequireDocument(context, document));
  if (!code) return E_INVALIDARG;
  ATL::CComPtr<IDispatch> api;
  {
    // The inner block ends the switcher's life right after the lookup, before the context is built
    // and the sinks run.
    QzPartRepID::PartRepIDSwitcher partRep;
    if constexpr (Family::kContext == QzContextRule::Modeling) {
      IFxFlatPatternUtil* flat = IFxFlatPatternUtil::Get();
      if (!flat) return E_FAIL;
      if (flat->IsFlatPatternActive(context->Document())) partRep.Switch(1);
    }
    QZ_RETURN_IF_FAILED(QzFamilyChecks::ApiObjectOf(document, object, api));
  }
  ATL::CComPtr<NameValueMap> eventContext;
  QZ_RETURN_IF_FAILED(ContextFor(context->Document(), dispid, eventContext));
  if constexpr (Family::kContext == QzContextRule::Assembly) {
    // The assembly family works on a copy: the context queued must not change with the next edit.
    ATL::CComPtr<NameValueMap> copy;
    QZ_RETURN_IF_FAILED(QzUtil::GetNameValueMap(&copy));
    if (!copy) return E_FAIL;
    // Without a source the copy stays an empty map, so put_Value further down still has a map to
    // write to.
    if (eventContext) QZ_RETURN_IF_FAILED(CQzNameValueMap::CopyNameValuePairs(eventContext, copy));
    eventContext = copy;
  }
  Deferred* queued = FindQueuedModelingEvent(context, dispid, api, object);
  // Nothing equal waiting makes this the first such event of the change. For a repeat the family's
  // rule decides; a rule without a branch below only queues.
  if (!queued) {
    FireModelingEventToSinks(dispid, document, api, kEventTimingBefore, eventContext, code, false);
    if constexpr (Family::kContext == QzContextRule::Assembly)
      ForwardToAssemblyDocument(dispid, document, api, kEventTimingBefore, eventContext, code);
  } else if constexpr (Family::kContext == QzContextRule::Modeling) {
    // A modeling repeat is announced again only if its context has entries and ContainsAllNamesIn
    // does not find their names covered by the queued event.
    if (!CQzNameValueMap::IsEmpty(eventContext) &&
        !CQzNameValueMap::ContainsAllNamesIn(queued->Context(), eventContext))
      FireModelingEventToSinks(dispid, document, api, kEventTimingBefore, eventContext, code, false);
  } else if constexpr (Family::kContext == QzContextRule::Assembly) {
    if (dispid == 0x06001005) {
      ATL::CComBSTR additional(L"AdditionalChange");
      VARIANT yes;
      yes.vt = VT_BOOL;
      yes.boolVal = VARIANT_TRUE;
      QZ_RETURN_IF_FAILED(eventContext->put_Value(additional, yes));
      FireModelingEventToSinks(dispid, document, api, kEventTimingBefore, eventContext, code, false);
      ForwardToAssemblyDocument(dispid, document, api, kEventTimingBefore, eventContext, code);
      // The mark belongs to the repeated before fires alone. It has to go before the map is
      // queued, or the after event would carry it too.
      CQzNameValueMap::Remove(eventContext, additional);
    }
  }
  return QueueModelingEventForObject(context, dispid, api, eventContext);
}

// Applies the tests of IsSameEvent before an event exists: document, family and DISPID, then the
// API pointer if the caller has one, else the path. The result still belongs to the change
// context.
template <class Derived, class Family>
typename CQzModelingEventsFamily<Derived, Family>::Deferred*
CQzModelingEventsFamily<Derived, Family>::FindQueuedModelingEvent(FWxDocChangeContext* context, DISPID dispid,
                                                                  IDispatch* api, const FBxPathedObject& object) {
  if (!context) return nullptr;
  for (FWxDeferredEvent* event : context->QueuedEventList()) {
    auto* same = dynamic_cast<Deferred*>(event);
    if (!same || same->SceneDocument() != context->Document() || same->Family() != this || same->Dispid() != dispid)
      continue;
    if (api ? same->ApiObject() == api : same->Pathed() == object) return same;
  }
  return nullptr;
}

template <class Derived, class Family>
HRESULT CQzModelingEventsFamily<Derived, Family>::QueueModelingEventForObject(FWxDocChangeContext* context,
                                                                              DISPID dispid, IDispatch* api,
                                                                              NameValueMap* eventContext) {
  if (!context) return E_INVALIDARG;
  context->AddEvent(new Deferred(context->Document(), static_cast<Derived*>(this), dispid, api, eventContext));
  return S_OK;
}

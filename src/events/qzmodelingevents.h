// The seven modeling event families (assembly, drawing, model state, modeling, representation,
// sketch, style): one Application member each, one dispatch connection point each. They differ
// only in a constants record (QzModelingFamilies::*); everything else is CQzModelingEventsFamily.
//
// The families share one CQzFineGrainedEventsObserver: a family takes one use of it while it has
// a sink (its observing flag), and gives it back when the last sink leaves, when the Application
// lets go of it (the observer reads the Application's members) or when it is destroyed.
#pragma once

#include <windows.h>
#include <oaidl.h>
#include <ocidl.h>

#include <QzTalmaris.h>
#include <QzTalmaris_proxies.h>

#include "apiids.h"
#include "apiobject.h"
#include "apiresult.h"
#include "qzapplicationbase.h"
#include "qzfinegrainedeventsobserver.h"
#include "qzfireobjectevent.h"
#include "qzhandlingcode.h"
#include "qzmodelingeventcodes.h"
#include "xconnectionpoint.h"
#include "xdispatch.h"
#include "xprovideclassinfo.h"
#include "xunknown.h"

class CQzApplicationBase;
class RDxNode;

// How a family turns its collected records into the event context, and what its after half
// needs before it is queued.
enum class QzContextRule { Base, Modeling, Assembly, Sketch, Representation };
enum class QzQueueRule {
  ChangeContext,   // the change context only; queued without context
  ApiObject,       // the handling code and the API object; queued with the built context
  Document,        // the handling code and the Document; queued with the built context
  Representation,  // the same with the representation context rule
  Nothing,         // slots 6 and 7 do nothing (S_OK)
};

// One event of a family's sink with the common arguments (Document, object, timing, context,
// code), by DISPID: the generated fire of the point P under the Shared rule.
template <class P>
struct QzFamilyFire {
  DISPID dispid;
  HRESULT (P::*fire)(Document*, IDispatch*, EventTimingEnum, NameValueMap*, HandlingCodeEnum*, QzSharedCode&);
};

// The constants records: the family's interface and point, Type, whether Parent is the
// Application (else E_NOTIMPL), the one DISPID whose object need not resolve any more when its
// queued after-event fires (and whether a known object need only answer _IQzObjectSupport), the
// context and queue rules, the object type to DISPID map of the before half and the fires by
// DISPID.
namespace QzModelingFamilies {

struct Assembly {
  using Interface = AssemblyEventsObject;
  template <class T>
  using Point = CProxyAssemblyEventsSink<T>;
  static constexpr ObjectTypeEnum kType = kAssemblyEventsObject;
  static constexpr const CLSID* kClass = &CLSID_AssemblyEvents;
  static constexpr bool kHasParent = true;
  static constexpr DISPID kExemptDispid = 0x06001008;
  static constexpr bool kObjectSupportOnly = false;
  static constexpr QzContextRule kContext = QzContextRule::Assembly;
  static constexpr QzQueueRule kQueue = QzQueueRule::ApiObject;
  static DISPID BeforeDispid(LONG type) { return QzModelingEventCodes::MapAssemblyEventCode(type); }
  template <class P>
  static constexpr QzFamilyFire<P> kFires[] = {
      {0x06001004, &P::template Fire_OnAssemblyEvent004<QzSharedCode&>},
      {0x06001005, &P::template Fire_OnOccurrenceChange<QzSharedCode&>},
      {0x06001008, &P::template Fire_OnDelete<QzSharedCode&>},
      {0x06001010, &P::template Fire_OnAssemblyEvent010<QzSharedCode&>},
  };
};
struct Drawing {
  using Interface = DrawingEventsObject;
  template <class T>
  using Point = CProxyDrawingEventsSink<T>;
  static constexpr ObjectTypeEnum kType = kDrawingEventsObject;
  static constexpr const CLSID* kClass = &CLSID_DrawingEvents;
  static constexpr bool kHasParent = false;
  static constexpr DISPID kExemptDispid = 0x07006102;
  static constexpr bool kObjectSupportOnly = false;
  static constexpr QzContextRule kContext = QzContextRule::Base;
  static constexpr QzQueueRule kQueue = QzQueueRule::Nothing;
  static DISPID BeforeDispid(LONG) { return 0; }
  template <class P>
  static constexpr QzFamilyFire<P> kFires[] = {
      {0x06001005, &P::template Fire_OnOccurrenceChange<QzSharedCode&>},
  };
};
struct ModelState {
  using Interface = ModelStateEventsObject;
  template <class T>
  using Point = CProxyModelStateEventsSink<T>;
  static constexpr ObjectTypeEnum kType = kModelStateEventsObject;
  static constexpr const CLSID* kClass = &CLSID_ModelStateEvents;
  static constexpr bool kHasParent = true;
  static constexpr DISPID kExemptDispid = 0x03021101;
  static constexpr bool kObjectSupportOnly = false;
  static constexpr QzContextRule kContext = QzContextRule::Base;
  static constexpr QzQueueRule kQueue = QzQueueRule::Document;
  static DISPID BeforeDispid(LONG) { return 0x03021102; }
  template <class P>
  static constexpr QzFamilyFire<P> kFires[] = {
      {0x03021101, &P::template Fire_OnDelete<QzSharedCode&>},
      {0x03021102, &P::template Fire_OnModelStateEvent102<QzSharedCode&>},
      {0x03021103, &P::template Fire_OnModelStateEvent103<QzSharedCode&>},
  };
};
struct Modeling {
  using Interface = ModelingEventsObject;
  template <class T>
  using Point = CProxyModelingEventsSink<T>;
  static constexpr ObjectTypeEnum kType = kModelingEventsObject;
  static constexpr const CLSID* kClass = &CLSID_ModelingEvents;
  static constexpr bool kHasParent = true;
  static constexpr DISPID kExemptDispid = 0x03012D11;
  static constexpr bool kObjectSupportOnly = false;
  static constexpr QzContextRule kContext = QzContextRule::Modeling;
  static constexpr QzQueueRule kQueue = QzQueueRule::ChangeContext;
  static DISPID BeforeDispid(LONG type) { return QzModelingEventCodes::MapPartEventCode(type); }
  template <class P>
  static constexpr QzFamilyFire<P> kFires[] = {
      {0x03012D11, &P::template Fire_OnDelete<QzSharedCode&>},
      {0x03012D12, &P::template Fire_OnModelingEventD12<QzSharedCode&>},
      {0x03012D13, &P::template Fire_OnModelingEventD13<QzSharedCode&>},
      {0x03012D14, &P::template Fire_OnModelingEventD14<QzSharedCode&>},
      {0x03012D15, &P::template Fire_OnModelingEventD15<QzSharedCode&>},
      {0x03012D1D, &P::template Fire_OnClientFeatureSolve<QzSharedCode&>},
      {0x03012D1F, &P::template Fire_OnModelingEventD1F<QzSharedCode&>},
      {0x03012D20, &P::template Fire_OnModelingEventD20<QzSharedCode&>},
  };
};
struct Representation {
  using Interface = RepresentationEventsObject;
  template <class T>
  using Point = CProxyRepresentationEventsSink<T>;
  static constexpr ObjectTypeEnum kType = kRepresentationEventsObject;
  static constexpr const CLSID* kClass = &CLSID_RepresentationEvents;
  static constexpr bool kHasParent = true;
  static constexpr DISPID kExemptDispid = 0x03013717;
  static constexpr bool kObjectSupportOnly = false;
  static constexpr QzContextRule kContext = QzContextRule::Representation;
  static constexpr QzQueueRule kQueue = QzQueueRule::Representation;
  static DISPID BeforeDispid(LONG type) { return QzModelingEventCodes::MapRepresentationEventCode(type); }
  template <class P>
  static constexpr QzFamilyFire<P> kFires[] = {
      {0x03013711, &P::template Fire_OnRepresentationEvent711<QzSharedCode&>},
      {0x03013712, &P::template Fire_OnRepresentationEvent712<QzSharedCode&>},
      {0x03013713, &P::template Fire_OnRepresentationEvent713<QzSharedCode&>},
      {0x03013714, &P::template Fire_OnRepresentationEvent714<QzSharedCode&>},
      {0x03013715, &P::template Fire_OnRepresentationEvent715<QzSharedCode&>},
      {0x03013716, &P::template Fire_OnRepresentationEvent716<QzSharedCode&>},
      {0x03013717, &P::template Fire_OnDelete<QzSharedCode&>},
      {0x03013718, &P::template Fire_OnRepresentationEvent718<QzSharedCode&>},
      {0x03013719, &P::template Fire_OnRepresentationEvent719<QzSharedCode&>},
      {0x0301371A, &P::template Fire_OnRepresentationEvent71A<QzSharedCode&>},
  };
};
struct Sketch {
  using Interface = SketchEventsObject;
  template <class T>
  using Point = CProxySketchEventsSink<T>;
  static constexpr ObjectTypeEnum kType = kSketchEventsObject;
  static constexpr const CLSID* kClass = &CLSID_SketchEvents;
  static constexpr bool kHasParent = true;
  static constexpr DISPID kExemptDispid = 0x03012D1B;
  static constexpr bool kObjectSupportOnly = false;
  static constexpr QzContextRule kContext = QzContextRule::Sketch;
  static constexpr QzQueueRule kQueue = QzQueueRule::ChangeContext;
  static DISPID BeforeDispid(LONG type) { return QzModelingEventCodes::MapSketchEventCode(type); }
  template <class P>
  static constexpr QzFamilyFire<P> kFires[] = {
      {0x03012D16, &P::template Fire_OnSketchEventD16<QzSharedCode&>},
      {0x03012D17, &P::template Fire_OnSketchEventD17<QzSharedCode&>},
      {0x03012D18, &P::template Fire_OnSketchEventD18<QzSharedCode&>},
      {0x03012D19, &P::template Fire_OnSketchEventD19<QzSharedCode&>},
      {0x03012D1A, &P::template Fire_OnSketchEventD1A<QzSharedCode&>},
      {0x03012D1B, &P::template Fire_OnDelete<QzSharedCode&>},
  };
};
struct Style {
  using Interface = StyleEventsObject;
  template <class T>
  using Point = CProxyStyleEventsSink<T>;
  static constexpr ObjectTypeEnum kType = kStyleEventsObject;
  static constexpr const CLSID* kClass = &CLSID_StyleEvents;
  static constexpr bool kHasParent = true;
  static constexpr DISPID kExemptDispid = 0x03014313;
  static constexpr bool kObjectSupportOnly = true;
  static constexpr QzContextRule kContext = QzContextRule::Base;
  static constexpr QzQueueRule kQueue = QzQueueRule::ChangeContext;
  static DISPID BeforeDispid(LONG) { return 0x03014311; }
  template <class P>
  static constexpr QzFamilyFire<P> kFires[] = {
      {0x03014311, &P::template Fire_OnStyleEvent311<QzSharedCode&>},
      {0x03014312, &P::template Fire_OnStyleEvent312<QzSharedCode&>},
      {0x03014313, &P::template Fire_OnDelete<QzSharedCode&>},
      {0x03014314, &P::template Fire_OnStyleEvent314<QzSharedCode&>},
  };
};

}  // namespace QzModelingFamilies

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

// The observing flag and the family's Application, shared by the seven instantiations.
class CQzModelingEventsSubscription {
 public:
  CQzModelingEventsSubscription(const CQzModelingEventsSubscription&) = delete;
  CQzModelingEventsSubscription& operator=(const CQzModelingEventsSubscription&) = delete;

  CQzApplicationBase** ApplicationLink() { return &m_application; }
  CQzApplicationBase* ApplicationBase() const { return m_application; }
  bool IsObserving() const { return m_observing; }

  // One use of the shared observer, only when this family holds none (a refreshed subscription
  // takes no second use) and has an Application.
  void StartObserving();
  // The use given back, only when this family holds one.
  void StopObserving();
  // The Application cleared its link: the use goes with it.
  void ApplicationUnlinked();

 protected:
  explicit CQzModelingEventsSubscription(CQzApplicationBase* application)
      : m_application(application), m_madeFor(application) {}
  ~CQzModelingEventsSubscription() { StopObserving(); }

 private:
  CQzApplicationBase* m_application;
  // The Application writes null through the link before it calls the unlink hook: which one it
  // was is kept here, so the shared observer can be told.
  CQzApplicationBase* m_madeFor;
  bool m_observing = false;
};

// A fire holds its family: a sink may let go of the last reference a client had.
class QzHeldObject {
 public:
  explicit QzHeldObject(XUnknown* object) : m_object(object) { m_object->ExternalAddRef(); }
  ~QzHeldObject() { m_object->ExternalRelease(); }
  QzHeldObject(const QzHeldObject&) = delete;
  QzHeldObject& operator=(const QzHeldObject&) = delete;

 private:
  XUnknown* m_object;
};

template <class FamilyClass>
class CQzDeferredModelingEvent;

// One family: Derived is the family class, Family its constants record.
template <class Derived, class Family>
class CQzModelingEventsFamily : public XUnknown,
                                public XConnectionPointContainerImpl<Derived>,
                                public XDispatchT3<typename Family::Interface>,
                                public Family::template Point<Derived>,
                                public XProvideClassInfo<Derived>,
                                public CQzFireObjectEvent,
                                public CQzModelingEventsSubscription {
 public:
  using Constants = Family;
  using DispatchPoint = typename Family::template Point<Derived>;
  using ConnectionMap = XConnectionMap<DispatchPoint>;
  using Deferred = CQzDeferredModelingEvent<Derived>;

  HRESULT InternalQueryInterface(REFIID riid, void** ppv) override {
    typename Family::Interface* dispatch = this;
    IConnectionPointContainer* container = this;
    IProvideClassInfo* classInfo = this;
    return QzFindFace(riid, ppv,
                      {{&QZ_IID_OF(typename Family::Interface), dispatch},
                       {&IID_IDispatch, dispatch},
                       {&IID_IConnectionPointContainer, container},
                       {&IID_IProvideClassInfo, classInfo}});
  }
  const IID& PrimaryType() override { return *Family::kClass; }
  ULONG TypeInfoId() override {
    static ULONG cache = 0xFFFFFFFFu;
    return ApiTypeInfoId(QZ_IID_OF(typename Family::Interface), cache);
  }
  XUnknown* GetXUnknown() override { return this; }

  HRESULT STDMETHODCALLTYPE get_Type(ObjectTypeEnum* type) override {
    QZ_RETURN_IF_NULL(type, E_INVALIDARG);
    *type = Family::kType;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Parent(IDispatch** parent) override {
    if constexpr (Family::kHasParent) {
      return get_Application(parent);
    } else {
      // Not implemented, whatever the out pointer.
      if (parent) *parent = nullptr;
      return E_NOTIMPL;
    }
  }
  HRESULT STDMETHODCALLTYPE get_Application(IDispatch** application) override {
    return QzGetApplication(application);
  }

  void OnFirstAdvise(REFIID) override { StartObserving(); }
  void OnLastUnadvise(REFIID) override { StopObserving(); }

  DispatchPoint& Dispatch() { return *this; }
  // The cancelled flag of the Shared rule: cleared by each fire, set when a sink answered 515.
  bool& Cancelled() { return m_cancelled; }

  // The Application's unlink hook (QzAppMake takes it from the class).
  static void OnApplicationUnlinked(void* object) { static_cast<Derived*>(object)->ApplicationUnlinked(); }

  // The common fire: (Document, object, timing, context, code) to every sink under the Shared
  // rule, by DISPID; with stop the first sink leaving 513 ends the walk. A null code travels as a
  // local one. E_INVALIDARG (nothing called) for a DISPID the family has no such event for.
  HRESULT FireModelingEventToSinks(DISPID dispid, Document* document, IDispatch* object, EventTimingEnum timing,
                                   NameValueMap* context, HandlingCodeEnum* code, bool stop) {
    HandlingCodeEnum local = kEventNotHandled;
    if (!code) code = &local;
    for (const QzFamilyFire<DispatchPoint>& row : Family::template kFires<DispatchPoint>) {
      if (row.dispid != dispid) continue;
      QzHeldObject hold(this);
      QzSharedCode rule(code, m_cancelled, stop);
      (Dispatch().*row.fire)(document, object, timing, context, code, rule);
      return S_OK;
    }
    return E_INVALIDARG;
  }

  // The assembly document's own event source hears the event too (nothing for another
  // document); a 515 the family's sinks gave survives it. Always S_OK.
  static HRESULT ForwardToAssemblyDocument(DISPID dispid, Document* document, IDispatch* object,
                                           EventTimingEnum timing, NameValueMap* context, HandlingCodeEnum* code) {
    return QzForwardToAssemblyDocument(dispid, document, object, timing, context, code);
  }

  // _IQzFireObjectEvent's slots 5 to 7 and 9, by the family's rules.
  HRESULT FireBeforeEvent(const void*, LONG objectType, FWxDocChangeContext* context,
                          HandlingCodeEnum* code) override;
  HRESULT QueueAfterEvent(LONG dispid, FWxDocChangeContext* context, const FBxPathedObject& object,
                          HandlingCodeEnum* code) override;
  HRESULT FireAndQueueEvent(LONG dispid, FWxDocChangeContext* context, const FBxPathedObject& object,
                            HandlingCodeEnum* code) override;
  void BuildEditContext(FWxSceneDoc* document, LONG dispid) override;

  // The after-event of this family already queued on context for the same document, DISPID and
  // object (the same API object when one is given, else an equal pathed object); the first in
  // queue order, null when none.
  Deferred* FindQueuedModelingEvent(FWxDocChangeContext* context, DISPID dispid, IDispatch* api,
                                    const FBxPathedObject& object);
  // The API-object form queued on context (which owns it): E_INVALIDARG without context.
  HRESULT QueueModelingEventForObject(FWxDocChangeContext* context, DISPID dispid, IDispatch* api,
                                      NameValueMap* eventContext);

 protected:
  // The family class calls AttachConnectionPoints() once it is whole.
  explicit CQzModelingEventsFamily(CQzApplicationBase* application)
      : XUnknown(nullptr), CQzModelingEventsSubscription(application) {}
  ~CQzModelingEventsFamily() override = default;

 private:
  // The context of slots 5 to 7: the family's rule, then the event context as a NameValueMap.
  HRESULT ContextFor(FWxSceneDoc* document, DISPID dispid, ATL::CComPtr<NameValueMap>& context);

  bool m_cancelled = false;
};

#define QZ_MODELING_EVENTS_FAMILY(Class, Family)                                                \
  class Class final : public CQzModelingEventsFamily<Class, QzModelingFamilies::Family> {       \
   public:                                                                                      \
    explicit Class(CQzApplicationBase* application) : CQzModelingEventsFamily(application) {  \
      AttachConnectionPoints();                                                                 \
    }                                                                                           \
  }

QZ_MODELING_EVENTS_FAMILY(CQzDrawingEvents, Drawing);
QZ_MODELING_EVENTS_FAMILY(CQzModelStateEvents, ModelState);
QZ_MODELING_EVENTS_FAMILY(CQzRepresentationEvents, Representation);
QZ_MODELING_EVENTS_FAMILY(CQzSketchEvents, Sketch);

#undef QZ_MODELING_EVENTS_FAMILY

// The modeling family also carries the client-feature events the sibling libraries raise and the
// application handlers' generated-member and document events.
class CQzModelingEvents final : public CQzModelingEventsFamily<CQzModelingEvents, QzModelingFamilies::Modeling> {
 public:
  explicit CQzModelingEvents(CQzApplicationBase* application) : CQzModelingEventsFamily(application) {
    AttachConnectionPoints();
  }

  // 0x03012D1C to the sinks for a client feature's node: E_INVALIDARG for a null argument, E_FAIL
  // for a node of another kind or one whose document lacks the Document or support face; the
  // failures of the object's lookup and of the context. Nothing fires on failure.
  QZ_PANDELI_EXPORT HRESULT FireClientFeatureDoubleClickEvent(const RDxNode* node, HandlingCodeEnum* code);
  // 0x03012D1D with "Rebuild" (and "DependencyDeleted" when set): after (4098) exactly for the
  // framework's after mask, else before; the first sink answering 513 ends the walk.
  QZ_PANDELI_EXPORT HRESULT FireClientFeatureSolveEvent(const RDxNode* node, bool rebuild, bool dependencyDeleted,
                                                        uint64_t mask, HandlingCodeEnum* code);
  static constexpr uint64_t kAfterNotificationMask = 0x2AAAAAAAAAAAAAAAull;

  // (Document, client feature, context, code) under the Shared rule, no stop.
  HRESULT FireClientFeatureEventToSinks(DISPID dispid, Document* document, IDispatch* feature, NameValueMap* context,
                                        HandlingCodeEnum* code);
  // The application handlers' fires, each under the Shared rule: 0x03012D1E and 0x03012D23
  // (E_INVALIDARG for another DISPID), 0x03012D21 and 0x03012D22.
  HRESULT FireGeneratedMemberEvent(DISPID dispid, Document* document, BSTR memberName, EventTimingEnum timing,
                                   NameValueMap* context, HandlingCodeEnum* code);
  HRESULT FireModelingDocumentEvent(Document* document, EventTimingEnum timing, NameValueMap* context,
                                    HandlingCodeEnum* code);
  HRESULT FireMemberGeneratedEvent(Document* document, BSTR memberName, NameValueMap* context, HandlingCodeEnum* code);

 private:
  // Steps 1 to 5 of both client-feature events: the Document, the feature's API object, a new
  // context.
  HRESULT ClientFeatureArguments(const RDxNode* node, HandlingCodeEnum* code, ATL::CComPtr<Document>& document,
                                 ATL::CComPtr<IDispatch>& feature, ATL::CComPtr<NameValueMap>& context);
};

class CQzAssemblyEvents final : public CQzModelingEventsFamily<CQzAssemblyEvents, QzModelingFamilies::Assembly> {
 public:
  explicit CQzAssemblyEvents(CQzApplicationBase* application) : CQzModelingEventsFamily(application) {
    AttachConnectionPoints();
  }
  // 0x06001009 (Document, kind, timing, context, code): the code passes through the sinks as they
  // leave it. E_INVALIDARG for a null code.
  HRESULT FireLWGDocEventToSinks(Document* document, LONG kind, EventTimingEnum timing, NameValueMap* context,
                                 HandlingCodeEnum* code);
  // 0x06001002 (solver, timing, context); no handling code.
  HRESULT FireAssemblySolverEventToSinks(IDispatch* solver, EventTimingEnum timing, NameValueMap* context);
};

class CQzStyleEvents final : public CQzModelingEventsFamily<CQzStyleEvents, QzModelingFamilies::Style> {
 public:
  explicit CQzStyleEvents(CQzApplicationBase* application) : CQzModelingEventsFamily(application) {
    AttachConnectionPoints();
  }
  // 0x03014315 (library path, timing, context, code): the code preset to 514 once, then passed
  // through the sinks. E_INVALIDARG for a null code.
  HRESULT FireStyleMigrationEvent(BSTR libraryPath, EventTimingEnum timing, NameValueMap* context,
                                  HandlingCodeEnum* code);
};

#pragma GCC diagnostic pop

#include "qzdeferredmodelingevent.h"

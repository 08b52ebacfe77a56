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
#include "qzfinegrainedeventsobserver.h"
#include "xconnectionpoint.h"
#include "xdispatch.h"
#include "xprovideclassinfo.h"
#include "xunknown.h"

class CQzApplicationBase;

// The constants records: the family's interface and point, Type, whether Parent is the
// Application (else E_NOTIMPL) and the one DISPID whose object need not resolve any more when its
// queued after-event fires.
namespace QzModelingFamilies {

struct Assembly {
  using Interface = AssemblyEventsObject;
  template <class T>
  using Point = CProxyAssemblyEventsSink<T>;
  static constexpr ObjectTypeEnum kType = kAssemblyEventsObject;
  static constexpr const CLSID* kClass = &CLSID_AssemblyEvents;
  static constexpr bool kHasParent = true;
  static constexpr DISPID kExemptDispid = 0x06001008;
};
struct Drawing {
  using Interface = DrawingEventsObject;
  template <class T>
  using Point = CProxyDrawingEventsSink<T>;
  static constexpr ObjectTypeEnum kType = kDrawingEventsObject;
  static constexpr const CLSID* kClass = &CLSID_DrawingEvents;
  static constexpr bool kHasParent = false;
  static constexpr DISPID kExemptDispid = 0x07006102;
};
struct ModelState {
  using Interface = ModelStateEventsObject;
  template <class T>
  using Point = CProxyModelStateEventsSink<T>;
  static constexpr ObjectTypeEnum kType = kModelStateEventsObject;
  static constexpr const CLSID* kClass = &CLSID_ModelStateEvents;
  static constexpr bool kHasParent = true;
  static constexpr DISPID kExemptDispid = 0x03021101;
};
struct Modeling {
  using Interface = ModelingEventsObject;
  template <class T>
  using Point = CProxyModelingEventsSink<T>;
  static constexpr ObjectTypeEnum kType = kModelingEventsObject;
  static constexpr const CLSID* kClass = &CLSID_ModelingEvents;
  static constexpr bool kHasParent = true;
  static constexpr DISPID kExemptDispid = 0x03012D11;
};
struct Representation {
  using Interface = RepresentationEventsObject;
  template <class T>
  using Point = CProxyRepresentationEventsSink<T>;
  static constexpr ObjectTypeEnum kType = kRepresentationEventsObject;
  static constexpr const CLSID* kClass = &CLSID_RepresentationEvents;
  static constexpr bool kHasParent = true;
  static constexpr DISPID kExemptDispid = 0x03013717;
};
struct Sketch {
  using Interface = SketchEventsObject;
  template <class T>
  using Point = CProxySketchEventsSink<T>;
  static constexpr ObjectTypeEnum kType = kSketchEventsObject;
  static constexpr const CLSID* kClass = &CLSID_SketchEvents;
  static constexpr bool kHasParent = true;
  static constexpr DISPID kExemptDispid = 0x03012D1B;
};
struct Style {
  using Interface = StyleEventsObject;
  template <class T>
  using Point = CProxyStyleEventsSink<T>;
  static constexpr ObjectTypeEnum kType = kStyleEventsObject;
  static constexpr const CLSID* kClass = &CLSID_StyleEvents;
  static constexpr bool kHasParent = true;
  static constexpr DISPID kExemptDispid = 0x03014313;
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
  explicit CQzModelingEventsSubscription(CQzApplicationBase* application) : m_application(application) {}
  ~CQzModelingEventsSubscription() { StopObserving(); }

 private:
  CQzApplicationBase* m_application;
  bool m_observing = false;
};

// One family: Derived is the family class, Family its constants record.
template <class Derived, class Family>
class CQzModelingEventsFamily : public XUnknown,
                                public XConnectionPointContainerImpl<Derived>,
                                public XDispatchT3<typename Family::Interface>,
                                public Family::template Point<Derived>,
                                public XProvideClassInfo<Derived>,
                                public CQzModelingEventsSubscription {
 public:
  using Constants = Family;
  using DispatchPoint = typename Family::template Point<Derived>;
  using ConnectionMap = XConnectionMap<DispatchPoint>;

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
      QZ_CHECK_OUT(parent);
      return E_NOTIMPL;
    }
  }
  HRESULT STDMETHODCALLTYPE get_Application(IDispatch** application) override {
    return QzGetApplication(application);
  }

  void OnFirstAdvise(REFIID) override { StartObserving(); }
  void OnLastUnadvise(REFIID) override { StopObserving(); }

  DispatchPoint& Dispatch() { return *this; }
  // The cancelled flag of the Shared rule: set by a fire when a sink answered 515.
  bool& Cancelled() { return m_cancelled; }

  // The Application's unlink hook (QzAppMake takes it from the class).
  static void OnApplicationUnlinked(void* object) { static_cast<Derived*>(object)->ApplicationUnlinked(); }

 protected:
  // The family class calls AttachConnectionPoints() once it is whole.
  explicit CQzModelingEventsFamily(CQzApplicationBase* application)
      : XUnknown(nullptr), CQzModelingEventsSubscription(application) {}
  ~CQzModelingEventsFamily() override = default;

 private:
  bool m_cancelled = false;
};

#define QZ_MODELING_EVENTS_FAMILY(Class, Family)                                                \
  class Class final : public CQzModelingEventsFamily<Class, QzModelingFamilies::Family> {       \
   public:                                                                                      \
    explicit Class(CQzApplicationBase* application) : CQzModelingEventsFamily(application) {  \
      AttachConnectionPoints();                                                                 \
    }                                                                                           \
  }

QZ_MODELING_EVENTS_FAMILY(CQzAssemblyEvents, Assembly);
QZ_MODELING_EVENTS_FAMILY(CQzDrawingEvents, Drawing);
QZ_MODELING_EVENTS_FAMILY(CQzModelStateEvents, ModelState);
QZ_MODELING_EVENTS_FAMILY(CQzRepresentationEvents, Representation);
QZ_MODELING_EVENTS_FAMILY(CQzSketchEvents, Sketch);
QZ_MODELING_EVENTS_FAMILY(CQzStyleEvents, Style);

// The modeling family also carries the client-feature events the sibling libraries raise.
class CQzModelingEvents final : public CQzModelingEventsFamily<CQzModelingEvents, QzModelingFamilies::Modeling> {
 public:
  explicit CQzModelingEvents(CQzApplicationBase* application) : CQzModelingEventsFamily(application) {
    AttachConnectionPoints();
  }
};

#undef QZ_MODELING_EVENTS_FAMILY

#pragma GCC diagnostic pop

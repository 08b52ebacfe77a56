// CQzFineGrainedEventsObserver: the one object-database observer behind the seven modeling event
// families. It exists while any family has a sink: the first family to get one acquires it (made
// and subscribed on the entity-event subject, which also becomes the occurrence-event subject) and
// the last use given back unsubscribes and deletes it. The uses are counted process-wide.
#pragma once

#include <windows.h>

#include "rsenotifier.h"

class CQzApplicationBase;
class CQzAssemblyEvents;
class FWxDocChangeContext;
class RDxEntityEvent;
class RSeObject;
class RSeSegment;
class _IQzFireObjectEvent;

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

class CQzFineGrainedEventsObserver : public RSeObjectObserverM {
 public:
  // The entity events it hears: 0 to 3, 5 to 8 (before and after each), the lightweight-document
  // and occurrence-change events.
  static constexpr RSeEventSet kObservedSet = 0x300000000002B9DFull;

  // application: where the families are found (no reference).
  explicit CQzFineGrainedEventsObserver(CQzApplicationBase* application) : m_application(application) {}
  const RSeEventMap* GetEventMap() const override;

  CQzApplicationBase* Application() const { return m_application; }
  // The Application is going: nothing is routed from now on.
  void ClearApplication() { m_application = nullptr; }

  // The handlers of the event map; each answers false (the event stays unhandled for others).
  bool OnEntityEvent0(const RSeEvent& event);
  bool OnEntityEvent1(const RSeEvent& event);
  bool OnEntityEvent2(const RSeEvent& event);
  bool OnEntityEvent3(const RSeEvent& event);
  bool OnEntityEvent4(const RSeEvent& event);
  bool OnEntityEvent5(const RSeEvent& event);
  bool OnComponentComputeEvent(const RSeEvent& event);
  bool OnEntityEvent7(const RSeEvent& event);
  bool OnEntityEvent8(const RSeEvent& event);
  bool OnLWGDocEvent(const RSeEvent& event);
  bool OnOccurrenceChangeEvent(const RSeEvent& event);

  // The routing of entity events 0 and 1: the before half by the event's object type, the after
  // half by the target's; always false.
  bool RouteEntityEvent(const RSeEvent& event, bool pre);
  // The family that hears the entity's document: part the modeling events, assembly the assembly
  // events, drawing the drawing events; null for another document or a family never made.
  _IQzFireObjectEvent* FindEventsObjectForEntity(const RSeObject* entity) const;
  // The event's records handed to the family (which owns them from now on) and its paths copied.
  static void TransferEditRecords(const RDxEntityEvent& event, _IQzFireObjectEvent* family);
  // A type the modeling events hear in the segment's document: the modeling list (and a few more)
  // in parts and assemblies, only 0x03004400 in drawings; false for a segment without editable model.
  static bool IsModelingEventCode(RSeSegment* segment, LONG type);
  static bool IsSketchEventCode(LONG type);
  // 0x06001002 with the assembly solver of the solve context: E_INVALIDARG without change context,
  // E_FAIL for a document that is no assembly; the solver is given back after every fire but the
  // before one.
  static HRESULT FireAssemblySolveEvent(CQzAssemblyEvents* assembly, FWxDocChangeContext* context, ULONG solveContext,
                                        LONG timing);

 private:
  // The entity event with an entity (null for anything else).
  static const RDxEntityEvent* EntityEventOf(const RSeEvent& event);
  // Events 2, 3, 5, 7 and 8: the family and DISPID, records moved when asked, FireAndQueueEvent.
  void FireAndQueueTo(_IQzFireObjectEvent* family, LONG dispid, const RDxEntityEvent& event, bool transfer);
  // Events 7 and 8: the modeling events only, for modeling types.
  bool FireModelingOnly(const RSeEvent& event, LONG dispid);


  CQzApplicationBase* m_application;
};

#pragma GCC diagnostic pop

// Subscribes the observer on the entity-event subject and makes that subject the occurrence-event
// subject; false (nothing changed) when the subscription is refused.
bool RegisterFineGrainedEventsObserver(CQzFineGrainedEventsObserver* observer);
// Takes both back.
void UnregisterFineGrainedEventsObserver(CQzFineGrainedEventsObserver* observer);

// One use of the shared observer, made and registered by the first; false when it could not be
// registered (no use taken).
bool AcquireFineGrainedEventsObserver(CQzApplicationBase* application);
// Gives one use back; the last one unregisters and deletes the observer.
void ReleaseFineGrainedEventsObserver();
// The Application is going: the shared observer, when it routes to it, routes to nothing more.
void ForgetFineGrainedEventsApplication(CQzApplicationBase* application);
// The shared observer (null when none) and its uses, for tests.
CQzFineGrainedEventsObserver* SharedFineGrainedEventsObserver();
long FineGrainedEventsObserverUses();

// The observer's handlers that speak through the modeling event families rather than the
// application events: generated members, the document-level modeling change, representations,
// levels of detail and model states, and styles. A family is used
// only when the Application made it; these handlers never make one.
#include <atlcomcli.h>

#include <duxstandardmanager.h>
#include <fbxintidobject.h>
#include <fbxstyleevent.h>
#include <fwxappevent.h>
#include <fwxdocchangecontext.h>
#include <fwxfileaccesseventsmgr.h>
#include <fwxscenedoc.h>
#include <rsedatabase.h>
#include <rseevents.h>
#include <svxapp.h>
#include <svxdocutil.h>
#include <ucxrepevent.h>
#include <ufrxrep.h>

#include "qzappeventroutines.h"
#include "qzapplicationbase.h"
#include "qzapplicationevents.h"
#include "qzapplicationeventsobserver.h"
#include "qzdeferredevents.h"
#include "qzmodelingevents.h"

using ATL::CComPtr;
using namespace QzAppEventRoutines;

namespace {

// The modeling events as the Application has them now (null when never made).
CQzModelingEvents* ModelingOf(const CQzApplicationEventsObserver* observer) {
  // Either missing link, the Owner or its ApplicationBase, comes out as null, so callers have one
  // pointer to test. The family is looked up for each event and not kept, because the Application
  // may be gone by the next one.
  CQzApplicationBase* application = observer->Owner() ? observer->Owner()->ApplicationBase() : nullptr;
  return application ? application->GetModelingEvents() : nullptr;
}

// "Create", "Update", "Regenerate" by the event's kind; any other kind an empty value.
const wchar_t* GenerateMemberReason(int kind) {
  // An unknown kind, say 7, gives an empty string and not a null pointer, so FireGeneratedMember
  // can pass the result straight to AddStringToContext without a test.
  switch (kind) {
    case 0: return L"Create";
    case 1: return L"Update";
    case 2: return L"Regenerate";
    default: return L"";
  }
}

}  // namespace

namespace {

// What the generated-member handlers share: the application event with its document (required or
// not), the member's name and context; false when any is missing.
struct GeneratedMember {
  // Plain pointer that this struct does not own. The handlers keep the struct on the stack for one
  // event, and use this pointer to report a cancel back through SetFailed.
  const FWxAppEvent* application = nullptr;
  CComPtr<Document> document;
  ATL::CComBSTR member;
  CComPtr<NameValueMap> context;

  // Has to return true before the fields are used. The answer rests on the application event and
  // the member context; document is not part of it and may still be null on success, as can happen
  // for 0x624, which does not require one.
  bool Read(const CQzApplicationEventsObserver* observer, const RSeEvent& event, bool documentRequired) {
    FWxSceneDoc* scene = nullptr;
    application = AppEventOf(observer, event, &scene, documentRequired);
    if (!application) return false;
    DocumentInterfaceOf(scene, &document);
    return BuildGeneratedMemberContext(application, &member, &context);
  }
};

// 0x61B (document required) and 0x624: the member to generate, before and after.
bool FireGeneratedMember(const CQzApplicationEventsObserver* observer, const RSeEvent& event, DISPID dispid,
                         bool documentRequired) {
  // Gathers everything that can fail first (member, timing, reason, family) and fires last, so a
  // handler that gives up has not called a sink halfway.
  GeneratedMember generated;
  if (!generated.Read(observer, event, documentRequired)) return false;
  EventTimingEnum timing;
  if (FAILED(EventTimingOf(observer, event, &timing))) return false;
  // The reason joins the context that Read built, so it must be added before the event is fired
  // for the sinks to see it. Kind 1, for example, arrives as "Update".
  if (FAILED(AddStringToContext(generated.context, L"GenerateMemberReason",
                                GenerateMemberReason(generated.application->Kind()))))
    return false;
  CQzModelingEvents* modeling = ModelingOf(observer);
  if (!modeling) return false;
  // The call needs somewhere to put a handling code, but the value is not read afterwards; the
  // cancel is taken from the family's Cancelled() instead.
  HandlingCodeEnum code = kEventNotHandled;
  modeling->FireGeneratedMemberEvent(dispid, generated.document, generated.member, timing, generated.context, &code);
  // Must follow the fire call directly, since it asks the family about the event just raised. The
  // timing is not consulted, so a cancel marks the application event as failed before and after
  // alike.
  if (modeling->Cancelled()) generated.application->SetFailed(true);
  // The same false as on the early exits: the return value does not tell the caller whether an
  // event was fired. The other handlers here do the same.
  return false;
}

}  // namespace

bool CQzApplicationEventsObserver::OnAppEvent061B(const RSeEvent& event) {
  // True makes the document a condition: AppEventOf is asked for an event with a document, and a
  // null result ends the handling.
  return FireGeneratedMember(this, event, 0x03012D1E, true);
}

bool CQzApplicationEventsObserver::OnAppEvent0624(const RSeEvent& event) {
  // Shares the whole path of 0x61B, with its own dispatch id and without insisting on a document.
  return FireGeneratedMember(this, event, 0x03012D23, false);
}

// Reports a member that has been generated. It reads the same member data as FireGeneratedMember
// but neither timing nor reason, as this event carries neither.
bool CQzApplicationEventsObserver::OnAppEvent0623(const RSeEvent& event) {
  GeneratedMember generated;
  if (!generated.Read(this, event, true)) return false;
  CQzModelingEvents* modeling = ModelingOf(this);
  if (!modeling) return false;
  HandlingCodeEnum code = kEventNotHandled;
  modeling->FireMemberGeneratedEvent(generated.document, generated.member, generated.context, &code);
  if (modeling->Cancelled()) generated.application->SetFailed(true);
  return false;
}

bool CQzApplicationEventsObserver::OnAppEvent0622(const RSeEvent& event) {
  FWxSceneDoc* scene = nullptr;
  const FWxAppEvent* application = AppEventOf(this, event, &scene, true);
  // The manager is asked for only when there is an application event and SVxApp::Get() gives an
  // application; otherwise it stays null and the next test covers all three cases.
  FWxFileAccessEventsMgr* manager = application && SVxApp::Get() ? SVxApp::GetFileAccessEventsMgr() : nullptr;
  // The modeling event goes out only while the document has a change context. The context itself
  // is not used further; its presence is the condition.
  if (!manager || !manager->GetDocChangeCtxt(scene, 0)) return false;
  CComPtr<Document> document;
  // Stricter than the generated-member handlers: a failed call and a null document both end the
  // handling, because the document is the subject of this event.
  if (FAILED(DocumentInterfaceOf(scene, &document)) || !document) return false;
  EventTimingEnum timing;
  if (FAILED(EventTimingOf(this, event, &timing))) return false;
  CQzModelingEvents* modeling = ModelingOf(this);
  if (!modeling) return false;
  HandlingCodeEnum code = kEventNotHandled;
  // This handler builds no context of its own, so null goes in the place before the handling code.
  modeling->FireModelingDocumentEvent(document, timing, nullptr, &code);
  if (modeling->Cancelled()) application->SetFailed(true);
  return false;
}

namespace {

// Same lookup as ModelingOf, for the style events: null when the owner, its Application or the
// family is missing.
CQzStyleEvents* StylesOf(const CQzApplicationEventsObserver* observer) {
  CQzApplicationBase* application = observer->Owner() ? observer->Owner()->ApplicationBase() : nullptr;
  return application ? application->GetStyleEvents() : nullptr;
}

// What the style handlers 0x2001 to 0x2005 need: the style event with its style's database object,
// the style events and the change context of that object; false when any is missing.
struct StyleChange {
  const FBxStyleEvent* event = nullptr;
  CQzStyleEvents* family = nullptr;
  FWxDocChangeContext* context = nullptr;

  // Fills the fields in order of dependence: the event gives the style, the style its database,
  // the database its document, and the document's representation the change context. After false
  // the fields may be partly set and must not be used.
  bool Read(const CQzApplicationEventsObserver* observer, const RSeEvent& raised) {
    event = dynamic_cast<const FBxStyleEvent*>(&raised);
    if (!event) return false;
    const FBxStyleObject& style = event->StyleObject();
    RSeDatabase* database = style.Database();
    // Having a database is not enough: the style's id must also be found in it. Otherwise there is
    // no object to report and the event is passed over.
    if (!database || !database->ObjectById(style.Id())) return false;
    family = StylesOf(observer);
    if (!family) return false;
    FWxSceneDoc* document = SVxDocUtil::DocumentOf(database);
    // No result is checked here. The context starts as null, so a lookup that sets nothing shows
    // up as false in the return below. A missing document is handed on as a null representation.
    GetChangeContextOfRep(document ? document->GetUFRxRep() : nullptr, &context);
    return context != nullptr;
  }
};

}  // namespace

// The two timings take different routes: before the change the event is fired at once with the
// style's type and name as edit records, after it the event is queued with the style's object.
bool CQzApplicationEventsObserver::OnAppEvent2001(const RSeEvent& raised) {
  StyleChange change;
  if (!change.Read(this, raised)) return false;
  HandlingCodeEnum code = kEventNotHandled;
  if (raised.IsPre()) {
    const FBxStyleObject& style = change.event->StyleObject();
    // The type is derived from the library name and serves twice, as the "Type" record and as the
    // object type of the before-event, so both agree.
    const LONG type = StyleLibraryObjectType(style.GetLibraryName().c_str());
    // The records are written between Begin and End and are complete before FireBeforeEvent runs;
    // firing earlier would leave the sinks without type and name.
    change.family->BeginEditRecords(true);
    change.family->SetContextLong(L"Type", type);
    change.family->SetContextString(L"Name", style.GetName());
    change.family->EndEditRecords();
    change.family->FireBeforeEvent(nullptr, type, change.context, &code);
  } else {
    // Queued, not fired here, and code is not looked at: at this point the change has already been
    // made.
    change.family->QueueAfterEvent(0x03014311, change.context, StylePathedObject(*change.event), &code);
  }
  return false;
}

bool CQzApplicationEventsObserver::OnAppEvent2003(const RSeEvent& raised) {
  StyleChange change;
  // The order matters: context is known to be non-null only once Read has returned true, so the
  // Document() test has to stand on its right.
  if (!change.Read(this, raised) || !change.context->Document()) return false;
  const FBxStyleObject& style = change.event->StyleObject();
  // A standards style gets an extra test, the others go straight on. Without a standard manager
  // for the document the current standard cannot be known, so nothing is reported.
  if (dynamic_cast<const FBxStylesStandard*>(&style)) {
    const DUxStandardManager* standards = DUxStandardManager::Of(change.context->Document());
    if (!standards) return false;
    const FBxStyleObject& current = standards->GetCurrentStandardStyle();
    // Only the current standard counts. If the current one is A, an event for B stops here and one
    // for A passes; if the current standard has no target, there is nothing to compare and the
    // event passes too.
    if (current.HasTarget() && !current.IsSameStyle(style)) return false;
  }
  // Stands before the number test on purpose of effect: the edit records reach the family even
  // when raised carries a number other than 0x2003 and no event is fired for it.
  MoveStyleEditRecords(*change.event, change.family);
  if (raised.Event() != 0x2003) return false;
  HandlingCodeEnum code = kEventNotHandled;
  change.family->FireAndQueueEvent(0x03014312, change.context, StylePathedObject(*change.event), &code);
  return false;
}

bool CQzApplicationEventsObserver::OnAppEvent2004(const RSeEvent& raised) {
  StyleChange change;
  // The timing is tested first, so an after-event ends before any database or context lookup is
  // made.
  if (!raised.IsPre() || !change.Read(this, raised)) return false;
  HandlingCodeEnum code = kEventNotHandled;
  change.family->FireAndQueueEvent(0x03014313, change.context, StylePathedObject(*change.event), &code);
  return false;
}

bool CQzApplicationEventsObserver::OnAppEvent2005(const RSeEvent& raised) {
  StyleChange change;
  if (!change.Read(this, raised)) return false;
  // Moves the records from the event to the family before firing, so that the sinks can see them
  // during the call.
  MoveStyleEditRecords(*change.event, change.family);
  HandlingCodeEnum code = kEventNotHandled;
  change.family->FireAndQueueEvent(0x03014314, change.context, StylePathedObject(*change.event), &code);
  // Unlike 0x2001, 0x2003 and 0x2004, this handler reads the handling code: a cancel from the
  // sinks is written back to the style event itself.
  if (code == kEventCanceled) change.event->SetCancel(true);
  return false;
}

// Reports a style migration. It does without StyleChange because it needs only the event and the
// family, not a style in a database or a change context.
bool CQzApplicationEventsObserver::OnAppEvent2008(const RSeEvent& raised) {
  const auto* event = dynamic_cast<const FBxStyleEvent*>(&raised);
  CQzStyleEvents* family = event ? StylesOf(this) : nullptr;
  if (!family) return false;
  // Stays a null BSTR when the event has no library path, so the sinks get no path rather than one
  // built from an empty string.
  ATL::CComBSTR path;
  if (!event->GetLibraryPath().empty()) path = event->GetLibraryPath().c_str();
  CComPtr<NameValueMap> context = NewContext();
  if (!context) return false;
  HandlingCodeEnum code = kEventNotHandled;
  // Fired directly for both timings. If it fails, the context is not read back and the event's
  // lists stay as they were.
  if (FAILED(family->FireStyleMigrationEvent(path, raised.IsPre() ? kEventTimingBefore : kEventTimingAfter, context,
                                             &code)))
    return false;
  // The sinks answer by storing string arrays in the context; any other value leaves the list.
  for (const auto& [key, list] : {std::pair{L"MigratedStyles", &FBxStyleEvent::MigratedStyles},
                                  std::pair{L"Result", &FBxStyleEvent::Results}}) {
    // Declared inside the loop so each key starts with an empty variant and "Result" cannot pick
    // up what was read for "MigratedStyles".
    ATL::CComVariant value;
    // A key that cannot be read is skipped by itself; the other one is still tried.
    if (FAILED(context->get_Value(ATL::CComBSTR(key), &value))) continue;
    // The member pointer selects the event's accessor, and the strings go into the list it
    // returns. That is how the sinks' answer gets back to whoever raised the event.
    StringsFromBstrArray(value, (event->*list)());
  }
  return false;
}

namespace {

// What the representation handlers need: the representation event with its representation, the
// RepresentationEvents and the representation's change context; false when any is missing.
struct RepChange {
  const UCxRepEvent* event = nullptr;
  CQzRepresentationEvents* family = nullptr;
  FWxDocChangeContext* context = nullptr;

  // The other methods use event, family and context without testing them, so they may be called
  // only after this has returned true.
  bool Read(const CQzApplicationEventsObserver* observer, const RSeEvent& raised) {
    event = dynamic_cast<const UCxRepEvent*>(&raised);
    if (!event || !event->Rep()) return false;
    CQzApplicationBase* application = observer->Owner() ? observer->Owner()->ApplicationBase() : nullptr;
    family = application ? application->GetRepresentationEvents() : nullptr;
    if (!family) return false;
    GetDocChangeContextOfRep(event->Rep(), &context);
    return context != nullptr;
  }
  // 0x638 and 0x63C use this to decide whether a second event follows the first for the same
  // representation.
  bool PathOfKindTwo() const { return event->Rep()->Path().Kind() == 2; }
  // The three senders below each drop the handling code, so a cancel by a sink has no effect on
  // the representation event through this struct.
  void Queue(DISPID dispid) {
    HandlingCodeEnum code = kEventNotHandled;
    family->QueueAfterEvent(dispid, context, event->PathedObject(), &code);
  }
  void FireAndQueue(DISPID dispid) {
    HandlingCodeEnum code = kEventNotHandled;
    family->FireAndQueueEvent(dispid, context, event->PathedObject(), &code);
  }
  void Before(LONG objectType) {
    HandlingCodeEnum code = kEventNotHandled;
    family->FireBeforeEvent(nullptr, objectType, context, &code);
  }
};

// The section type as the families' section-view type.
LONG SectionViewType(int sectionType) {
  // A table, not an offset: type 1 maps to 110850 but type 2 to 110849. Anything outside 1 to 3,
  // such as 0, becomes 110852.
  switch (sectionType) {
    case 1: return 110850;
    case 2: return 110849;
    case 3: return 110851;
    default: return 110852;
  }
}

}  // namespace

bool CQzApplicationEventsObserver::OnAppEvent0637(const RSeEvent& raised) {
  RepChange change;
  if (!change.Read(this, raised)) return false;
  // One event per timing: the before-event names only the object type, the queued after-event
  // carries the representation's object.
  if (raised.IsPre())
    change.Before(0x06003D00);
  else
    change.Queue(0x03013713);
  return false;
}

bool CQzApplicationEventsObserver::OnAppEvent0638(const RSeEvent& raised) {
  RepChange change;
  if (!change.Read(this, raised)) return false;
  // Before the change a single event goes out whatever the path kind; the split into one or two
  // events applies only afterwards.
  if (raised.IsPre()) {
    change.Before(0x06003F00);
    return false;
  }
  change.Queue(0x03013718);
  // An addition, not a replacement: a path of kind two yields 0x03013718 and then 0x03013711, any
  // other kind just the first.
  if (change.PathOfKindTwo()) change.Queue(0x03013711);
  return false;
}

bool CQzApplicationEventsObserver::OnAppEvent063B(const RSeEvent& raised) {
  RepChange change;
  // Only the exact number passes, and it is tested before Read so that other events cost no
  // lookups. IsPre is not consulted.
  if (raised.Event() != 0x63B || !change.Read(this, raised)) return false;
  change.FireAndQueue(0x03013714);
  return false;
}

bool CQzApplicationEventsObserver::OnAppEvent063C(const RSeEvent& raised) {
  RepChange change;
  if (raised.Event() != 0x63C || !change.Read(this, raised)) return false;
  change.FireAndQueue(0x03013719);
  // Mirrors the pair in 0x638: the general event comes first, the one for a path of kind two
  // second.
  if (change.PathOfKindTwo()) change.FireAndQueue(0x03013712);
  return false;
}

bool CQzApplicationEventsObserver::OnAppEvent063D(const RSeEvent& raised) {
  RepChange change;
  // Handled before the change only. OnAppEvent1118 sends the same dispatch id for levels of
  // detail.
  if (!raised.IsPre() || !change.Read(this, raised)) return false;
  change.FireAndQueue(0x03013717);
  return false;
}

bool CQzApplicationEventsObserver::OnAppEvent063F(const RSeEvent& raised) {
  RepChange change;
  // The raised event is looked at through two types: the section-view event supplies the planes
  // and the type, while RepChange supplies family and context.
  const auto* section = dynamic_cast<const UCxSectionViewEvent*>(&raised);
  if (raised.Event() != 0x63F || !section || !change.Read(this, raised)) return false;
  using Record = FBxObjectEditRecord;
  // The records must be complete before the event is queued below, since they describe it: two
  // planes, each as root point and normal, and the section type.
  change.family->BeginEditRecords(true);
  change.family->AddEditRecord(new Record(L"Plane1RootPoint", section->FirstPlane().pointOnPlane()));
  change.family->AddEditRecord(new Record(L"Plane1Normal", section->FirstPlane().normal()));
  change.family->AddEditRecord(new Record(L"Plane2RootPoint", section->SecondPlane().pointOnPlane()));
  change.family->AddEditRecord(new Record(L"Plane2Normal", section->SecondPlane().normal()));
  // The type is translated first, so section type 2 is recorded as 110849, widened to 64 bits for
  // the record.
  change.family->AddEditRecord(new Record(L"Type", int64_t{SectionViewType(section->SectionType())}));
  change.family->EndEditRecords();
  change.Queue(0x0301371A);
  return false;
}

namespace {

constexpr ULONG kLevelOfDetailType = 0x06004100, kModelStateType = 0x0600B200;

// What the level-of-detail handlers need: the change event with its representation, the
// RepresentationEvents and ModelStateEvents as they are (at least one) and the change context.
struct LevelChange {
  const RSeLODRepChangeEvent* event = nullptr;
  CQzRepresentationEvents* representations = nullptr;
  CQzModelStateEvents* modelStates = nullptr;
  FWxDocChangeContext* context = nullptr;

  // familyRequired: false for an activation, whose environment change is queued without a family.
  bool Read(const CQzApplicationEventsObserver* observer, const RSeEvent& raised, bool familyRequired = true) {
    event = dynamic_cast<const RSeLODRepChangeEvent*>(&raised);
    if (!event || !event->Rep()) return false;
    CQzApplicationBase* application = observer->Owner() ? observer->Owner()->ApplicationBase() : nullptr;
    representations = application ? application->GetRepresentationEvents() : nullptr;
    modelStates = application ? application->GetModelStateEvents() : nullptr;
    // One family is enough, so the handlers must test each pointer before use. With familyRequired
    // false both may be null and Read can still succeed.
    if (familyRequired && !representations && !modelStates) return false;
    GetDocChangeContextOfRep(event->Rep(), &context);
    return context != nullptr;
  }
  // The level-of-detail object of both families: the representation id within a representation.
  static FBxPathedObject Level(ULONG repId, UFRxRep* rep, ULONG type) {
    // The same id and representation give two different objects depending on type, which is how
    // both families can report one level.
    return FBxPathedObject(FBxIntIDObject(repId, rep, type));
  }
};

}  // namespace

bool CQzApplicationEventsObserver::OnAppEvent1112(const RSeEvent& raised) {
  // The static switch is checked before anything else; while it is set, no event of this kind goes
  // out.
  if (UFRxRep::Struct_ActivateAPIEventsDisabled()) return false;
  const auto* event = dynamic_cast<const RSeLODRepChangeEvent*>(&raised);
  // Here the parent of the level is the document's factory representation, not the document
  // representation that 0x1117 and 0x1118 use. It is found before Read because LevelChange does
  // not hold it.
  UFRxRep* factory = event && event->Rep() ? event->Rep()->Document()->LODFactoryRep() : nullptr;
  LevelChange change;
  if (!factory || !change.Read(this, raised) || raised.Event() != 0x1112) return false;
  HandlingCodeEnum code = kEventNotHandled;
  if (change.representations)
    change.representations->FireAndQueueEvent(0x03013716, change.context,
                                              LevelChange::Level(event->RepId(), factory, kLevelOfDetailType), &code);
  // Independent of the representation event: its result is not checked, so model states are told
  // even if the first call failed.
  if (change.modelStates)
    change.modelStates->FireAndQueueEvent(0x03021103, change.context,
                                          LevelChange::Level(event->RepId(), factory, kModelStateType), &code);
  return false;
}

bool CQzApplicationEventsObserver::OnAppEvent1117(const RSeEvent& raised) {
  LevelChange change;
  // False lets Read succeed with neither family present, because the environment event below must
  // still be queued. Both pointers therefore need a test in each branch.
  if (!change.Read(this, raised, false)) return false;
  HandlingCodeEnum code = kEventNotHandled;
  // Before the activation, model states are reached either directly, when there are no
  // representation events, or only after the representation event has succeeded. A failure there
  // keeps the model-state event back.
  if (raised.IsPre()) {
    if (!change.representations) {
      if (change.modelStates) change.modelStates->FireBeforeEvent(nullptr, kModelStateType, change.context, &code);
    } else if (SUCCEEDED(change.representations->FireBeforeEvent(nullptr, kLevelOfDetailType, change.context, &code)) &&
               change.modelStates) {
      change.modelStates->FireBeforeEvent(nullptr, kModelStateType, change.context, &code);
    }
    return false;
  }
  FWxSceneDoc* document = change.context->Document();
  UFRxRep* documentRep = document ? document->GetUFRxRep() : nullptr;
  if (!documentRep) return false;
  // Held as a pointer to the base class because that is the type the queue call takes. It gets a
  // fresh context and is queued against the activated representation.
  std::unique_ptr<CQzDeferedPandeliEvent> environment =
      std::make_unique<CQzDeferedEnterEnvironmentEvent>(this, 0x60A, document, NewContext());
  // The after-events only once the environment change is queued.
  if (FAILED(CQzDeferedPandeliEvent::QueueDeferredEvent(environment, change.event->Rep()))) return false;
  // Identifies the level by the representation's own id within the document's representation; both
  // families get the same id and differ only in type.
  const ULONG repId = change.event->Rep()->RepID();
  if (change.representations)
    change.representations->QueueAfterEvent(0x03013715, change.context,
                                            LevelChange::Level(repId, documentRep, kLevelOfDetailType), &code);
  if (change.modelStates)
    change.modelStates->QueueAfterEvent(0x03021102, change.context,
                                        LevelChange::Level(repId, documentRep, kModelStateType), &code);
  return false;
}

bool CQzApplicationEventsObserver::OnAppEvent1118(const RSeEvent& raised) {
  LevelChange change;
  // Reported before the change only, while the representation and its id can still be read from
  // the event.
  if (!raised.IsPre() || !change.Read(this, raised)) return false;
  FWxSceneDoc* document = change.context->Document();
  UFRxRep* documentRep = document ? document->GetUFRxRep() : nullptr;
  if (!documentRep) return false;
  const ULONG repId = change.event->Rep()->RepID();
  HandlingCodeEnum code = kEventNotHandled;
  // A failed representation event ends the handling.
  if (change.representations &&
      FAILED(change.representations->FireAndQueueEvent(
          0x03013717, change.context, LevelChange::Level(repId, documentRep, kLevelOfDetailType), &code)))
    return false;
  // Reached when the representation event succeeded or when there are no representation events at
  // all.
  if (change.modelStates)
    change.modelStates->FireAndQueueEvent(0x03021101, change.context,
                                          LevelChange::Level(repId, documentRep, kModelStateType), &code);
  return false;
}

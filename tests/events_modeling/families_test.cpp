// The seven families as objects: their properties and faces, early- and late-bound, the one
// connection point each, and the shared fine-grained observer they subscribe while anyone listens.
#include <gtest/gtest.h>

#include <atlcomcli.h>

#include <functional>
#include <string>

#include "events_fixture.h"
#include "qzapplicationbase.h"
#include "qzfinegrainedeventsobserver.h"
#include "qzmodelingevents.h"
#include "qztest_advise.h"
#include "qztest_byname.h"
#include "qzcontrol.h"
#include "rdxentityevent.h"
#include "rseevents.h"

namespace {

using QzEventsTest::EventsFixture;

// One expected-value row per family, so that the tests below loop over the same seven objects. The
// identifiers are held as pointers to the library's constants, so a row copies no GUID. The getter
// is stored as a std::function because each family's getter has a different out-parameter type and
// plain member pointers could not share one field.
struct FamilyRow {
  const char* name;
  const wchar_t* property;  // null: not on the server interface
  ObjectTypeEnum type;
  const IID* interfaceIid;
  const IID* sinkIid;
  const CLSID* classId;
  bool hasParent;
  std::function<HRESULT(CQzApplicationBase&, IDispatch**)> get;
};

template <class I>
std::function<HRESULT(CQzApplicationBase&, IDispatch**)> Getter(HRESULT (STDMETHODCALLTYPE CQzApplicationBase::*get)(I**)) {
  // The member pointer is captured by value, so the returned function stays valid after Getter has
  // returned.
  return [get](CQzApplicationBase& app, IDispatch** out) {
    // Starts at null, so a getter that fails without writing gives the caller null and not an
    // indeterminate pointer.
    I* face = nullptr;
    const HRESULT hr = (app.*get)(&face);
    *out = face;
    return hr;
  };
}

// The drawing row differs from the other six: it has no property name, and hasParent is false
// because its Parent answers E_NOTIMPL. Tests branch on those two fields, not on the family's
// name, so a new family needs only a row with the right values.
const FamilyRow kFamilies[] = {
    {"modeling", L"ModelingEvents", kModelingEventsObject, &IID_ModelingEventsObject, &DIID_ModelingEventsSink,
     &CLSID_ModelingEvents, true, Getter(&CQzApplicationBase::get_ModelingEvents)},
    {"sketch", L"SketchEvents", kSketchEventsObject, &IID_SketchEventsObject, &DIID_SketchEventsSink,
     &CLSID_SketchEvents, true, Getter(&CQzApplicationBase::get_SketchEvents)},
    {"style", L"StyleEvents", kStyleEventsObject, &IID_StyleEventsObject, &DIID_StyleEventsSink, &CLSID_StyleEvents,
     true, Getter(&CQzApplicationBase::get_StyleEvents)},
    {"representation", L"RepresentationEvents", kRepresentationEventsObject, &IID_RepresentationEventsObject,
     &DIID_RepresentationEventsSink, &CLSID_RepresentationEvents, true,
     Getter(&CQzApplicationBase::get_RepresentationEvents)},
    {"model state", L"ModelStateEvents", kModelStateEventsObject, &IID_ModelStateEventsObject,
     &DIID_ModelStateEventsSink, &CLSID_ModelStateEvents, true, Getter(&CQzApplicationBase::get_ModelStateEvents)},
    {"assembly", L"AssemblyEvents", kAssemblyEventsObject, &IID_AssemblyEventsObject, &DIID_AssemblyEventsSink,
     &CLSID_AssemblyEvents, true, Getter(&CQzApplicationBase::get_AssemblyEvents)},
    {"drawing", nullptr, kDrawingEventsObject, &IID_DrawingEventsObject, &DIID_DrawingEventsSink,
     &CLSID_DrawingEvents, false, Getter(&CQzApplicationBase::get_DrawingEvents)},
};

// Adds to the shared fixture the lookup of a family by row and a single check for the observer's
// subscription.
class Families : public EventsFixture {
 protected:
  // Calls the row's getter on the live Application and returns an owning pointer. It uses EXPECT
  // because the ASSERT macros need a void function, so after a failure the caller gets null and
  // must check it itself where it matters.
  ATL::CComPtr<IDispatch> Family(const FamilyRow& row) {
    ATL::CComPtr<IDispatch> family;
    EXPECT_EQ(S_OK, row.get(App(), &family));
    return family;
  }
  // Finds a row by its display name. A misspelt name throws and so fails the test, since a
  // function returning a reference has no empty result to give.
  const FamilyRow& Row(const char* name) {
    for (const FamilyRow& row : kFamilies)
      if (std::string(row.name) == name) return row;
    throw std::runtime_error(name);
  }
  // Needs both halves: an observer object exists, and the notifier lists it for the entity event's
  // subject. The null test comes first so that a missing observer is never passed on to the
  // notifier.
  static bool Subscribed() {
    CQzFineGrainedEventsObserver* observer = SharedFineGrainedEventsObserver();
    return observer && RSeNotifier::IsSubscribed(observer, RDxEntityEvent::GetSubject());
  }
};

}  // namespace

// Walks the table and checks each object in turn: identity, Type, Application, Parent, the
// interfaces it answers to, its class information and its connection point. An ASSERT that fails
// ends the whole test, so later rows are then not checked.
TEST_F(Families, EachFamilyIsOneObjectWithItsTypeParentApplicationAndFaces) {
  for (const FamilyRow& row : kFamilies) {
    SCOPED_TRACE(row.name);
    ATL::CComPtr<IDispatch> family = Family(row);
    ASSERT_TRUE(family);
    // A second call must give the same pointer. A getter that built a new object per call would
    // pass the other checks but lose the sinks advised on the earlier one.
    ATL::CComPtr<IDispatch> again = Family(row);
    EXPECT_EQ(family, again);

    ATL::CComVariant type;
    ASSERT_EQ(S_OK, QzTest::ByName(family, L"Type", DISPATCH_PROPERTYGET, {}, &type));
    EXPECT_EQ(VT_I4, type.vt);
    EXPECT_EQ(static_cast<LONG>(row.type), type.lVal);

    ATL::CComPtr<IDispatch> application;
    ASSERT_EQ(S_OK, Server()->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&application)));
    ATL::CComVariant app;
    ASSERT_EQ(S_OK, QzTest::ByName(family, L"Application", DISPATCH_PROPERTYGET, {}, &app));
    ASSERT_EQ(VT_DISPATCH, app.vt);
    // COM guarantees a stable pointer for IUnknown alone, so two references are compared for
    // identity only after both have been queried for it.
    ATL::CComPtr<IUnknown> appUnknown, expected;
    app.pdispVal->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&appUnknown));
    Server()->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&expected));
    EXPECT_EQ(expected, appUnknown);
    ATL::CComVariant parent;
    if (row.hasParent) {
      ASSERT_EQ(S_OK, QzTest::ByName(family, L"Parent", DISPATCH_PROPERTYGET, {}, &parent));
      ATL::CComPtr<IUnknown> parentUnknown;
      ASSERT_EQ(VT_DISPATCH, parent.vt);
      parent.pdispVal->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&parentUnknown));
      EXPECT_EQ(expected, parentUnknown);
    } else {
      EXPECT_EQ(E_NOTIMPL, QzTest::ByName(family, L"Parent", DISPATCH_PROPERTYGET, {}, &parent));
      // The failed call must also leave the result variant empty, so that a late-bound caller has
      // nothing to release.
      EXPECT_EQ(VT_EMPTY, parent.vt);
      // Early-bound too, and without an out pointer (Parent is the interface's second own slot).
      using ParentGetter = HRESULT(STDMETHODCALLTYPE*)(IDispatch*, IDispatch**);
      // Slots count from zero: IUnknown takes 0 to 2 and IDispatch 3 to 6, so the interface's own
      // methods begin at 7 and the second is 8. Reordering the interface's methods would make this
      // call a different function.
      ParentGetter get = reinterpret_cast<ParentGetter>((*reinterpret_cast<void***>(family.p))[8]);
      // A non-null start value proves that the getter itself wrote null, since an untouched
      // pointer would still hold 1.
      IDispatch* none = reinterpret_cast<IDispatch*>(1);
      EXPECT_EQ(E_NOTIMPL, get(family, &none));
      EXPECT_EQ(nullptr, none);
      EXPECT_EQ(E_NOTIMPL, get(family, nullptr));
    }

    // Faces: its interface, IDispatch, the container and the class information; no other.
    for (const IID* iid : {row.interfaceIid, &IID_IDispatch, &IID_IConnectionPointContainer, &IID_IProvideClassInfo}) {
      ATL::CComPtr<IUnknown> face;
      EXPECT_EQ(S_OK, family->QueryInterface(*iid, reinterpret_cast<void**>(&face)));
    }
    // Interfaces that must be refused. The connection point is reached through the container and
    // is not a face of the family, and the application's events interface belongs to another
    // object.
    for (const IID* iid : {&IID_IConnectionPoint, &IID_ApplicationEventsObject, &IID_IEnumVARIANT}) {
      // Starts non-null again, because QueryInterface has to clear the out pointer when it
      // refuses.
      void* face = reinterpret_cast<void*>(1);
      EXPECT_EQ(E_NOINTERFACE, family->QueryInterface(*iid, &face));
      EXPECT_EQ(nullptr, face);
    }

    ATL::CComQIPtr<IProvideClassInfo> classInfo(family);
    ASSERT_TRUE(classInfo);
    EXPECT_EQ(E_INVALIDARG, classInfo->GetClassInfo(nullptr));
    ATL::CComPtr<ITypeInfo> info;
    ASSERT_EQ(S_OK, classInfo->GetClassInfo(&info));
    TYPEATTR* attributes = nullptr;
    ASSERT_EQ(S_OK, info->GetTypeAttr(&attributes));
    // The type information must describe the coclass, so the GUID is compared with the class
    // identifier and not with the interface's.
    EXPECT_EQ(*row.classId, attributes->guid);
    EXPECT_EQ(TKIND_COCLASS, attributes->typekind);
    // The attributes belong to the type information and must go back through the same ITypeInfo
    // while it is still held.
    info->ReleaseTypeAttr(attributes);

    // One connection point: the family's sink interface.
    ATL::CComQIPtr<IConnectionPointContainer> container(family);
    ATL::CComPtr<IEnumConnectionPoints> points;
    ASSERT_EQ(S_OK, container->EnumConnectionPoints(&points));
    // Room for two although one is expected: asking for a single point would give a count of 1
    // even if the family had more.
    IConnectionPoint* found[2] = {};
    ULONG fetched = 0;
    points->Next(2, found, &fetched);
    EXPECT_EQ(1u, fetched);
    // A known start value makes an empty enumeration show up as a mismatch below, not as a
    // comparison with indeterminate bytes.
    IID sinkIid = GUID_NULL;
    if (fetched >= 1) found[0]->GetConnectionInterface(&sinkIid);
    // Next hands out one reference per fetched pointer, and these are raw pointers, so each is
    // released by hand.
    for (ULONG i = 0; i < fetched; ++i) found[i]->Release();
    EXPECT_EQ(*row.sinkIid, sinkIid);
    ATL::CComPtr<IConnectionPoint> point;
    EXPECT_EQ(CONNECT_E_NOCONNECTION, container->FindConnectionPoint(DIID_ApplicationEventsSink, &point));
  }
}

// Reads each family through the server's IDispatch and compares it with the early-bound result.
// The row without a property name must fail at name lookup, before any invocation is possible.
TEST_F(Families, SixFamiliesAreReachedByNameAndTheDrawingFamilyOnlyThroughTheBaseClass) {
  for (const FamilyRow& row : kFamilies) {
    SCOPED_TRACE(row.name);
    ATL::CComVariant family;
    if (!row.property) {
      DISPID id = 7;
      // GetIDsOfNames takes non-const strings, hence the cast on the literal.
      LPOLESTR names[] = {const_cast<LPOLESTR>(L"DrawingEvents")};
      EXPECT_EQ(DISP_E_UNKNOWNNAME, Server()->GetIDsOfNames(IID_NULL, names, 1, 0, &id));
      continue;
    }
    ASSERT_EQ(S_OK, QzTest::ByName(Server(), row.property, DISPATCH_PROPERTYGET, {}, &family));
    ASSERT_EQ(VT_DISPATCH, family.vt);
    ATL::CComVariant type;
    ASSERT_EQ(S_OK, QzTest::ByName(family.pdispVal, L"Type", DISPATCH_PROPERTYGET, {}, &type));
    EXPECT_EQ(static_cast<LONG>(row.type), type.lVal);
    // The early-bound getter hands out the same object.
    ATL::CComPtr<IDispatch> early = Family(row);
    // The two references may be different interface pointers on one object, so they are compared
    // as IUnknown.
    ATL::CComPtr<IUnknown> a, b;
    early->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&a));
    family.pdispVal->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&b));
    EXPECT_EQ(a, b);
  }
}

// Calls Type through the vtable, because a late-bound call supplies its own result storage and
// could not pass null.
TEST_F(Families, TypeRefusesANullOutPointer) {
  for (const FamilyRow& row : kFamilies) {
    SCOPED_TRACE(row.name);
    ATL::CComPtr<IDispatch> family = Family(row);
    // The dispatch interface's Type is its first own slot.
    using TypeGetter = HRESULT(STDMETHODCALLTYPE*)(IDispatch*, ObjectTypeEnum*);
    // Index 7 follows the three IUnknown and four IDispatch slots, which occupy 0 to 6.
    TypeGetter get = reinterpret_cast<TypeGetter>((*reinterpret_cast<void***>(family.p))[7]);
    EXPECT_EQ(E_INVALIDARG, get(family, nullptr));
  }
}

// Follows the use count through three sinks on two families. A use belongs to a family with
// listeners, not to a sink: two modeling sinks and one assembly sink make 2, and the count drops
// only when a family loses its last sink.
TEST_F(Families, TheSharedObserverLivesFromTheFirstSinkOfAnyFamilyToTheLastOfAll) {
  ATL::CComPtr<IDispatch> modeling = Family(Row("modeling"));
  ATL::CComPtr<IDispatch> assembly = Family(Row("assembly"));
  // Fetching the families creates no observer; the first Advise does.
  EXPECT_EQ(nullptr, SharedFineGrainedEventsObserver());
  QzTest::RecordingSink modelingSink("modeling", DIID_ModelingEventsSink);
  QzTest::RecordingSink assemblySink("assembly", DIID_AssemblyEventsSink);
  QzTest::RecordingSink second("second", DIID_ModelingEventsSink);
  DWORD m = 0, a = 0, s = 0;
  ASSERT_EQ(S_OK, QzTest::Advise(modeling, DIID_ModelingEventsSink, &modelingSink, &m));
  ASSERT_TRUE(Subscribed());
  EXPECT_EQ(CQzFineGrainedEventsObserver::kObservedSet,
            RSeNotifier::SubscribedSet(SharedFineGrainedEventsObserver(), RDxEntityEvent::GetSubject()));
  EXPECT_EQ(RDxEntityEvent::GetSubject(), RSeOccurrenceChangeEvent::OccEventsSubject());
  // Kept to show that later Advises share the same object. It is compared again only while sinks
  // remain, because the observer goes with the last one.
  CQzFineGrainedEventsObserver* observer = SharedFineGrainedEventsObserver();
  EXPECT_EQ(static_cast<CQzApplicationBase*>(&App()), observer->Application());
  ASSERT_EQ(S_OK, QzTest::Advise(assembly, DIID_AssemblyEventsSink, &assemblySink, &a));
  ASSERT_EQ(S_OK, QzTest::Advise(modeling, DIID_ModelingEventsSink, &second, &s));
  EXPECT_EQ(observer, SharedFineGrainedEventsObserver());
  EXPECT_EQ(2, FineGrainedEventsObserverUses());

  // A refreshed subscription takes no second use.
  App().GetModelingEvents()->RefreshSubscription(DIID_ModelingEventsSink);
  App().GetAssemblyEvents()->RefreshSubscription(DIID_AssemblyEventsSink);
  EXPECT_EQ(2, FineGrainedEventsObserverUses());

  ASSERT_EQ(S_OK, QzTest::Unadvise(modeling, DIID_ModelingEventsSink, m));
  // The second modeling sink is still connected, so the family keeps observing after the first
  // cookie is withdrawn.
  EXPECT_TRUE(App().GetModelingEvents()->IsObserving());
  ASSERT_EQ(S_OK, QzTest::Unadvise(modeling, DIID_ModelingEventsSink, s));
  EXPECT_FALSE(App().GetModelingEvents()->IsObserving());
  // Modeling has given up its use, but assembly still holds the other, so the count is 1 and the
  // subscription stands.
  EXPECT_TRUE(Subscribed());
  EXPECT_EQ(1, FineGrainedEventsObserverUses());
  ASSERT_EQ(S_OK, QzTest::Unadvise(assembly, DIID_AssemblyEventsSink, a));
  EXPECT_EQ(nullptr, SharedFineGrainedEventsObserver());
  EXPECT_EQ(0, FineGrainedEventsObserverUses());
  EXPECT_EQ(nullptr, RSeOccurrenceChangeEvent::OccEventsSubject());

  // And again from the start.
  ASSERT_EQ(S_OK, QzTest::Advise(assembly, DIID_AssemblyEventsSink, &assemblySink, &a));
  EXPECT_TRUE(Subscribed());
  ASSERT_EQ(S_OK, QzTest::Unadvise(assembly, DIID_AssemblyEventsSink, a));
  EXPECT_EQ(nullptr, SharedFineGrainedEventsObserver());
}

// Shows that a failed subscription neither fails the Advise nor counts as a use. The retry is
// driven here by calling RefreshSubscription directly while the sink is still connected.
TEST_F(Families, ARefusedSubscriptionTakesNoUseAndTheNextAdviseTriesAgain) {
  ATL::CComPtr<IDispatch> sketch = Family(Row("sketch"));
  QzTest::RecordingSink sink("sketch", DIID_SketchEventsSink);
  DWORD cookie = 0;
  // Armed before the Advise, since the subscription is attempted during that call. It fails one
  // call, so the later refresh gets through.
  QzControl::FailNext("RSeNotifier::NotifyOnEventTo", 1, E_FAIL);
  ASSERT_EQ(S_OK, QzTest::Advise(sketch, DIID_SketchEventsSink, &sink, &cookie));
  EXPECT_EQ(nullptr, SharedFineGrainedEventsObserver());
  EXPECT_FALSE(App().GetSketchEvents()->IsObserving());
  App().GetSketchEvents()->RefreshSubscription(DIID_SketchEventsSink);
  EXPECT_TRUE(Subscribed());
  // Exactly one use: had the refused attempt been counted, this would be 2 and the Unadvise below
  // would leave the observer alive.
  EXPECT_EQ(1, FineGrainedEventsObserverUses());
  ASSERT_EQ(S_OK, QzTest::Unadvise(sketch, DIID_SketchEventsSink, cookie));
  EXPECT_EQ(nullptr, SharedFineGrainedEventsObserver());
}

// A client keeps a family with a sink past its Application: the family's use goes with the
// Application, and a later entity event reaches nothing; the next Application's families
// subscribe afresh.
TEST_F(Families, AFamilyHeldPastItsApplicationGivesUpTheObserverWithIt) {
  ATL::CComPtr<IDispatch> style = Family(Row("style"));
  QzTest::RecordingSink sink("style", DIID_StyleEventsSink);
  DWORD cookie = 0;
  ASSERT_EQ(S_OK, QzTest::Advise(style, DIID_StyleEventsSink, &sink, &cookie));
  ASSERT_TRUE(Subscribed());
  ReleaseApplication();
  EXPECT_EQ(nullptr, SharedFineGrainedEventsObserver());
  EXPECT_EQ(nullptr, RSeOccurrenceChangeEvent::OccEventsSubject());
  RDxEntityEvent deleted(RDxEntityEvent::kDeleted, nullptr, nullptr, FBxPathedObject());
  // The sink is still connected at this point, so an empty call list shows that the missing
  // observer, and not a missing connection, keeps the event away.
  RSeNotifier::NotifyOf(deleted, 0xC);
  EXPECT_TRUE(sink.Calls().empty());
  // Without its Application the family takes no use again.
  ASSERT_EQ(S_OK, QzTest::Unadvise(style, DIID_StyleEventsSink, cookie));
  // The connection point still accepts sinks on its own. The cookie is overwritten here, and this
  // second connection is the one withdrawn at the end.
  ASSERT_EQ(S_OK, QzTest::Advise(style, DIID_StyleEventsSink, &sink, &cookie));
  EXPECT_EQ(nullptr, SharedFineGrainedEventsObserver());

  TalmarisServerObject* next = QzTest::TestApplication::Create();
  {
    // The inner scope releases this family before the Application's own count is checked; a
    // reference still held here could keep that count from reaching 0.
    ATL::CComPtr<ModelStateEventsObject> modelState;
    ASSERT_EQ(S_OK, next->get_ModelStateEvents(&modelState));
    QzTest::RecordingSink fresh("model state", DIID_ModelStateEventsSink);
    DWORD freshCookie = 0;
    ASSERT_EQ(S_OK, QzTest::Advise(modelState, DIID_ModelStateEventsSink, &fresh, &freshCookie));
    ASSERT_TRUE(Subscribed());
    EXPECT_EQ(static_cast<CQzApplicationBase*>(QzTest::TestApplication::From(next)),
              SharedFineGrainedEventsObserver()->Application());
    ASSERT_EQ(S_OK, QzTest::Unadvise(modelState, DIID_ModelStateEventsSink, freshCookie));
  }
  EXPECT_EQ(0u, next->Release());
  ASSERT_EQ(S_OK, QzTest::Unadvise(style, DIID_StyleEventsSink, cookie));
  EXPECT_EQ(nullptr, SharedFineGrainedEventsObserver());
  style.Release();
  // One reference means that the family has let go of the sink, which lives on this function's
  // stack and must not be used after it.
  EXPECT_EQ(1u, sink.Refs());
}

// Two Applications' families share the observer. When the Application whose family made it goes,
// the observer that the other still holds reads it no more, whether or not that family was still
// observing when its Application went.
TEST_F(Families, TheObserverLetsGoOfAnApplicationThatGoesWhileAnotherHoldsIt) {
  // Both orders are tried because the creator's use ends at different moments: with its sink still
  // connected it ends with the Application, otherwise already at the Unadvise.
  for (bool creatorStillObserving : {true, false}) {
    SCOPED_TRACE(creatorStillObserving ? "creator observing" : "creator's sink gone first");
    TalmarisServerObject* first = QzTest::TestApplication::Create();
    TalmarisServerObject* next = QzTest::TestApplication::Create();
    ATL::CComPtr<ModelingEventsObject> modeling;
    ATL::CComPtr<SketchEventsObject> sketch;
    ASSERT_EQ(S_OK, first->get_ModelingEvents(&modeling));
    ASSERT_EQ(S_OK, next->get_SketchEvents(&sketch));
    QzTest::RecordingSink sink("modeling", DIID_ModelingEventsSink);
    QzTest::RecordingSink other("sketch", DIID_SketchEventsSink);
    DWORD cookie = 0, otherCookie = 0;
    ASSERT_EQ(S_OK, QzTest::Advise(modeling, DIID_ModelingEventsSink, &sink, &cookie));
    ASSERT_EQ(static_cast<CQzApplicationBase*>(QzTest::TestApplication::From(first)),
              SharedFineGrainedEventsObserver()->Application());
    ASSERT_EQ(S_OK, QzTest::Advise(sketch, DIID_SketchEventsSink, &other, &otherCookie));
    EXPECT_EQ(2, FineGrainedEventsObserverUses());
    if (!creatorStillObserving) ASSERT_EQ(S_OK, QzTest::Unadvise(modeling, DIID_ModelingEventsSink, cookie));

    // The client keeps the first Application's family.
    first->Release();
    ASSERT_NE(nullptr, SharedFineGrainedEventsObserver());
    // One use in both passes. With the creator observing, the count falls from 2 to 1 as its
    // Application goes; in the other pass the Unadvise has already brought it to 1 and the release
    // must not take a second one.
    EXPECT_EQ(1, FineGrainedEventsObserverUses());
    // The observer outlives the Application that it was made with, so its back pointer has to be
    // null by now or it would dangle.
    EXPECT_EQ(nullptr, SharedFineGrainedEventsObserver()->Application());

    ASSERT_EQ(S_OK, QzTest::Unadvise(sketch, DIID_SketchEventsSink, otherCookie));
    EXPECT_EQ(nullptr, SharedFineGrainedEventsObserver());
    // The connection survives the Application, so its cookie must still be accepted. In the other
    // pass it was withdrawn earlier.
    if (creatorStillObserving) ASSERT_EQ(S_OK, QzTest::Unadvise(modeling, DIID_ModelingEventsSink, cookie));
    sketch.Release();
    EXPECT_EQ(0u, next->Release());
    modeling.Release();
    EXPECT_EQ(1u, sink.Refs());
    EXPECT_EQ(1u, other.Refs());
  }
}

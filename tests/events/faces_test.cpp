// The application events object's faces: identity, Type/Parent/Application, class information,
// its two connection points.
#include <gtest/gtest.h>

#include <atlcomcli.h>
#include <ocidl.h>
#include <olectl.h>

#include "events_fixture.h"
#include "qzcontrol.h"
#include "qztest_advise.h"
#include "qztest_byname.h"

using namespace QzEventsTest;
using ATL::CComPtr;
using ATL::CComVariant;

namespace {

struct FaceCase {
  const char* name;
  const IID* iid;
  HRESULT expected;
};

// A granted face must lead back to the same IUnknown, which is COM's test of identity; a refused
// one must leave null behind.
TEST_F(EventsFixture, QueryInterfaceAnswersItsFourFacesAndNothingElse) {
  const FaceCase cases[] = {
      {"ApplicationEventsObject", &IID_ApplicationEventsObject, S_OK},
      {"IDispatch", &IID_IDispatch, S_OK},
      {"IUnknown", &IID_IUnknown, S_OK},
      {"IConnectionPointContainer", &IID_IConnectionPointContainer, S_OK},
      {"IProvideClassInfo", &IID_IProvideClassInfo, S_OK},
      {"IConnectionPoint", &IID_IConnectionPoint, E_NOINTERFACE},
      {"the vtable sink", &IID_IQzApplicationEvents, E_NOINTERFACE},
      {"the dispatch sink", &DIID_ApplicationEventsSink, E_NOINTERFACE},
      {"TransactionEventsObject", &IID_TransactionEventsObject, E_NOINTERFACE},
  };
  CComPtr<IUnknown> identity;
  ASSERT_EQ(S_OK, EventsFace()->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)));
  for (const FaceCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A junk value that is not null, so the null check below passes only if the refused query
    // really wrote to the pointer. It is never dereferenced, because only granted queries use the
    // face.
    IUnknown* face = reinterpret_cast<IUnknown*>(0x10);
    EXPECT_EQ(c.expected, EventsFace()->QueryInterface(*c.iid, reinterpret_cast<void**>(&face)));
    if (SUCCEEDED(c.expected)) {
      CComPtr<IUnknown> back;
      face->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&back));
      EXPECT_EQ(identity, back);
      // Gives back the reference the successful query added; the raw pointer is used here because
      // a smart pointer could not start out as junk.
      face->Release();
    } else {
      EXPECT_EQ(nullptr, face);
    }
  }
  EXPECT_EQ(E_INVALIDARG, EventsFace()->QueryInterface(IID_IDispatch, nullptr));
}

// Reads the same properties directly and by name, since script clients reach them only through
// IDispatch.
TEST_F(EventsFixture, TypeParentAndApplicationByName) {
  ObjectTypeEnum type{};
  EXPECT_EQ(E_INVALIDARG, EventsFace()->get_Type(nullptr));
  EXPECT_EQ(S_OK, EventsFace()->get_Type(&type));
  EXPECT_EQ(0x03000600, type);

  CComVariant byName;
  ASSERT_EQ(S_OK, QzTest::ByName(EventsFace(), L"Type", DISPATCH_PROPERTYGET, {}, &byName));
  // An enum has no variant type of its own and arrives as a 32-bit integer.
  EXPECT_EQ(VT_I4, byName.vt);
  EXPECT_EQ(0x03000600, byName.lVal);

  // Objects are compared through IUnknown, because two interface pointers to one object may differ
  // in value.
  CComPtr<IUnknown> application;
  Server()->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&application));
  // The lower-case spelling checks that names are looked up without regard to case.
  for (const wchar_t* name : {L"Parent", L"Application", L"application"}) {
    SCOPED_TRACE(testing::Message() << name);
    CComVariant value;
    ASSERT_EQ(S_OK, QzTest::ByName(EventsFace(), name, DISPATCH_PROPERTYGET, {}, &value));
    ASSERT_EQ(VT_DISPATCH, value.vt);
    CComPtr<IUnknown> identity;
    value.pdispVal->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity));
    EXPECT_EQ(application, identity);
  }
  // The application events reached by name from the Application.
  CComVariant events;
  ASSERT_EQ(S_OK, QzTest::ByName(Server(), L"ApplicationEvents", DISPATCH_PROPERTYGET, {}, &events));
  ASSERT_EQ(VT_DISPATCH, events.vt);
  // Asking the Application by name has to give the very object the fixture holds, not a second
  // events object.
  CComPtr<IUnknown> a, b;
  events.pdispVal->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&a));
  EventsFace()->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&b));
  EXPECT_EQ(a, b);
}

TEST_F(EventsFixture, ClassInfoIsTheCoclassLoadedOnceWithItsTwoSources) {
  CComPtr<IProvideClassInfo> provider;
  ASSERT_EQ(S_OK, EventsFace()->QueryInterface(IID_IProvideClassInfo, reinterpret_cast<void**>(&provider)));
  EXPECT_EQ(E_INVALIDARG, provider->GetClassInfo(nullptr));
  // Read beforehand so that loads made earlier do not matter: the two GetClassInfo calls below may
  // raise it by one in total.
  const int before = QzControl::CallCount("QzTypeLib::GetTypeInfo");
  CComPtr<ITypeInfo> info, again;
  ASSERT_EQ(S_OK, provider->GetClassInfo(&info));
  // Kept: a failure armed now is never reached.
  QzControl::FailNext("QzTypeLib::GetTypeInfo", 1, E_OUTOFMEMORY);
  ASSERT_EQ(S_OK, provider->GetClassInfo(&again));
  EXPECT_EQ(info, again);
  EXPECT_EQ(before + 1, QzControl::CallCount("QzTypeLib::GetTypeInfo"));
  // The armed failure was never used up and would otherwise hit the next load of type information.
  QzControl::ResetFaults();

  TYPEATTR* attr = nullptr;
  ASSERT_EQ(S_OK, info->GetTypeAttr(&attr));
  EXPECT_EQ(CLSID_ApplicationEvents, attr->guid);
  EXPECT_EQ(TKIND_COCLASS, attr->typekind);
  // Three entries: the object's own interface and the two sinks it calls.
  EXPECT_EQ(3, attr->cImplTypes);
  info->ReleaseTypeAttr(attr);
  // The default source is the dispatch sink; the vtable sink is the other source.
  struct Impl {
    IID iid;
    INT flags;
  };
  // Listed in the order of the coclass, since the loop index is used for both. The first entry has
  // no FSOURCE flag because clients call it, while the other two are called by the object.
  const Impl expected[] = {{IID_ApplicationEventsObject, IMPLTYPEFLAG_FDEFAULT},
                           {DIID_ApplicationEventsSink, IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE},
                           {IID_IQzApplicationEvents, IMPLTYPEFLAG_FSOURCE}};
  for (UINT i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    INT flags = 0;
    EXPECT_EQ(S_OK, info->GetImplTypeFlags(i, &flags));
    EXPECT_EQ(expected[i].flags, flags);
    // The index yields only a handle, which GetRefTypeInfo turns into the type information of the
    // referenced interface.
    HREFTYPE ref = 0;
    ASSERT_EQ(S_OK, info->GetRefTypeOfImplType(i, &ref));
    CComPtr<ITypeInfo> source;
    ASSERT_EQ(S_OK, info->GetRefTypeInfo(ref, &source));
    TYPEATTR* sourceAttr = nullptr;
    ASSERT_EQ(S_OK, source->GetTypeAttr(&sourceAttr));
    EXPECT_EQ(expected[i].iid, sourceAttr->guid);
    // The attributes belong to the type information that gave them out and go back to that same
    // object.
    source->ReleaseTypeAttr(sourceAttr);
  }
}

// Only the first load is made to fail. The second call succeeds only if the failure was not
// remembered as the answer.
TEST_F(EventsFixture, ClassInfoThatCannotBeLoadedIsAFailureTriedAgainNextTime) {
  CComPtr<IProvideClassInfo> provider;
  ASSERT_EQ(S_OK, EventsFace()->QueryInterface(IID_IProvideClassInfo, reinterpret_cast<void**>(&provider)));
  QzControl::FailNext("QzTypeLib::GetTypeInfo", 1, E_OUTOFMEMORY);
  ITypeInfo* info = reinterpret_cast<ITypeInfo*>(0x10);
  // The loader's E_OUTOFMEMORY is not passed on; the caller sees a plain E_FAIL and a null pointer
  // in place of the junk one.
  EXPECT_EQ(E_FAIL, provider->GetClassInfo(&info));
  EXPECT_EQ(nullptr, info);
  CComPtr<ITypeInfo> loaded;
  EXPECT_EQ(S_OK, provider->GetClassInfo(&loaded));
  EXPECT_NE(nullptr, loaded);
}

TEST_F(EventsFixture, TheTwoPointsInOrderWithTheirSinkInterfaces) {
  CComPtr<IConnectionPointContainer> container;
  ASSERT_EQ(S_OK, EventsFace()->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container)));
  CComPtr<IEnumConnectionPoints> points;
  ASSERT_EQ(S_OK, container->EnumConnectionPoints(&points));
  IConnectionPoint* got[3] = {};
  ULONG fetched = 0;
  // Asking for three where two exist gives S_FALSE with two fetched, which proves there is no
  // third point.
  EXPECT_EQ(S_FALSE, points->Next(3, got, &fetched));
  ASSERT_EQ(2u, fetched);
  const IID expected[] = {DIID_ApplicationEventsSink, IID_IQzApplicationEvents};
  for (ULONG i = 0; i < fetched; ++i) {
    IID iid{};
    EXPECT_EQ(S_OK, got[i]->GetConnectionInterface(&iid));
    EXPECT_EQ(expected[i], iid);
    // Next hands out each point with a reference that the caller has to release.
    got[i]->Release();
  }
  CComPtr<IConnectionPoint> none;
  EXPECT_EQ(CONNECT_E_NOCONNECTION, container->FindConnectionPoint(IID_IDispatch, &none));

  // A sink of the wrong kind, the same sink twice, a cookie that names nothing.
  QzTest::RecordingSink wrong("wrong");
  // This sink was built without the events' sink interface, so the point cannot get from it what
  // it needs to make calls.
  DWORD cookie = 0;
  EXPECT_EQ(CONNECT_E_CANNOTCONNECT, QzTest::Advise(EventsFace(), DIID_ApplicationEventsSink, &wrong, &cookie));
  QzTest::RecordingSink* sink = Connect("right", &cookie);
  DWORD second = 0;
  // A second connection of the same sink is refused too, so no sink can be called twice for one
  // event.
  EXPECT_EQ(CONNECT_E_CANNOTCONNECT, QzTest::Advise(EventsFace(), DIID_ApplicationEventsSink, sink, &second));
  // Only one connection exists on this point, so the cookie after it names none.
  EXPECT_EQ(CONNECT_E_NOCONNECTION, QzTest::Unadvise(EventsFace(), DIID_ApplicationEventsSink, cookie + 1));
  // The refused connection must not have kept a reference to the sink.
  EXPECT_EQ(1u, wrong.Refs());
}

TEST_F(EventsFixture, HeldAfterTheApplicationDiedItStillAnswersType) {
  // A reference of the test's own, because ReleaseApplication drops the fixture's and the events
  // object would otherwise end there.
  CComPtr<ApplicationEventsObject> held(EventsFace());
  ReleaseApplication();
  ObjectTypeEnum type{};
  EXPECT_EQ(S_OK, held->get_Type(&type));
  EXPECT_EQ(0x03000600, type);
  CComPtr<IDispatch> application;
  // No Application is registered any more.
  EXPECT_TRUE(FAILED(held->get_Application(&application)) || !application);
  HandlingCodeEnum code{};
  auto* events = static_cast<CQzApplicationEvents*>(held.p);
  EXPECT_EQ(nullptr, events->ApplicationBase());
  // The undo side and the flush cope with the cleared link.
  EXPECT_EQ(E_FAIL, events->OnPreUndoRedo(nullptr));
  // The flush has to clear the pending mark even though there is no Application left to ask. The
  // fire after it still succeeds, with no sink to call.
  events->SetPendingEditObjectEvent();
  events->FlushPendingEvents(true);
  EXPECT_FALSE(events->IsEditObjectEventPending());
  EXPECT_EQ(S_OK, events->FireEditObjectEvent(nullptr, kEventTimingAfter, nullptr, &code));
}

}  // namespace

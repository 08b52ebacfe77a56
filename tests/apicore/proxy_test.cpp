// Generated fire proxies: arguments packed last first with their types, in/out arguments as the
// caller's own variables, each sink's answer handed to the caller, throwing sinks contained, and
// the connection point's snapshot walk kept through both kinds of proxy.
#include <gtest/gtest.h>

#include <atlcomcli.h>
#include <oleauto.h>

#include <cfenv>
#include <deque>
#include <functional>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <ProxyTest_proxies.h>
#include <QzTest_proxies.h>

#include "qzcontrol.h"
#include "qzstate.h"
#include "qztest_events.h"
#include "qztest_fakes.h"

namespace {

using ATL::CComBSTR;
using ATL::CComPtr;
using ATL::CComVariant;

// The GUIDs differ only in Data1, so Client(1) starts with C1000001 and Client(9) with C1000009.
// That is enough to tell which client was active during a call.
GUID Client(int n) {
  GUID id = {0xC1000000u, 0x1111, 0x2222, {4, 4, 4, 4, 4, 4, 4, 4}};
  id.Data1 += static_cast<unsigned>(n);
  return id;
}

// An event source made of the generated proxies: both sink interfaces of both test libraries.
class ProxySource final : public XUnknown,
                          public XConnectionPointContainerImpl<ProxySource>,
                          public CProxyDQzTestEvents<ProxySource>,
                          public CProxyIQzTestSink<ProxySource>,
                          public CProxyDQzProxyEvents<ProxySource>,
                          public CProxyIQzProxySink<ProxySource> {
 public:
  using ConnectionMap = XConnectionMap<CProxyDQzTestEvents<ProxySource>, CProxyIQzTestSink<ProxySource>,
                                       CProxyDQzProxyEvents<ProxySource>, CProxyIQzProxySink<ProxySource>>;

  // The constructor and destructor are private, so a source is made only here, on the heap. The
  // caller owns the one reference taken and ends the source with ExternalRelease.
  static ProxySource* Create() {
    auto* source = new ProxySource;
    source->ExternalAddRef();
    return source;
  }

  // Connection points are reached through the container, so that is the only interface answered
  // here; the output is null for the rest.
  HRESULT InternalQueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_INVALIDARG;
    *ppv = nullptr;
    if (riid != IID_IConnectionPointContainer) return E_NOINTERFACE;
    IConnectionPointContainer* face = this;
    face->AddRef();
    *ppv = face;
    return S_OK;
  }
  const IID& PrimaryType() override { return IID_IConnectionPointContainer; }
  ULONG TypeInfoId() override { return 0; }
  IConnectionPointContainer* Container() { return this; }

 private:
  // The points are attached during construction, so they are in place before Create hands the
  // source to a test.
  ProxySource() : XUnknown(nullptr) { AttachConnectionPoints(); }
  ~ProxySource() override = default;
};

// A copy of what one Invoke received, since the DISPPARAMS belong to the proxy and may be gone
// once the call returns.
struct DispatchCall {
  DISPID dispid = DISPID_UNKNOWN;
  IID riid = GUID_NULL;
  LCID lcid = 0;
  WORD flags = 0;
  UINT namedArgs = 0;
  std::vector<CComVariant> args;  // as passed: the last argument first
  bool resultEmpty = false;
  GUID client = GUID_NULL;
};

// A dispatch sink of one dispinterface: records each Invoke, logs its name to the shared order,
// then runs body (which may write by-reference arguments, answer, throw or advise).
class EventSink : public QzTest::FakeObject<IDispatch> {
 public:
  EventSink(const IID& events, std::string name, std::vector<std::string>* order)
      : FakeObject<IDispatch>({events}), name(std::move(name)), order(order) {}

  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID dispid, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params,
                                   VARIANT* result, EXCEPINFO*, UINT*) override {
    DispatchCall call;
    call.dispid = dispid;
    call.riid = riid;
    call.lcid = lcid;
    call.flags = flags;
    call.namedArgs = params->cNamedArgs;
    // Copying a by-value argument duplicates its string or array and adds a reference to its
    // object. Copying a by-reference argument keeps only the pointer, so a test can compare it
    // with the address of its own variable.
    for (UINT i = 0; i < params->cArgs; ++i) call.args.emplace_back(params->rgvarg[i]);
    // Taken before body runs, because body may write the result itself.
    call.resultEmpty = result && result->vt == VT_EMPTY;
    call.client = QzState::GetActiveClient();
    // The call and the name are stored before body runs, so a sink that throws still shows up in
    // both records.
    calls.push_back(std::move(call));
    order->push_back(name);
    return body ? body(*params, result) : S_OK;
  }

  std::string name;
  std::vector<std::string>* order;
  // Left empty, the sink just answers S_OK.
  std::function<HRESULT(DISPPARAMS&, VARIANT*)> body;
  std::vector<DispatchCall> calls;
};

// A vtable sink of IQzTestSink: records what it was called with and under which client.
class TestVtableSink : public QzTest::FakeObject<IQzTestSink> {
 public:
  TestVtableSink(std::string name, std::vector<std::string>* order) : name(std::move(name)), order(order) {}

  HRESULT STDMETHODCALLTYPE OnChange(LONG what) override {
    // Recorded before onChange, which may throw or change the connections.
    changes.push_back(what);
    clients.push_back(QzState::GetActiveClient());
    order->push_back(name);
    return onChange ? onChange(what) : S_OK;
  }
  HRESULT STDMETHODCALLTYPE OnQuery(BSTR question, VARIANT_BOOL* answer) override {
    // The text is copied because the BSTR stays the caller's; a null question must not be passed,
    // as a wstring cannot be built from null.
    questions.emplace_back(question);
    order->push_back(name);
    return onQuery ? onQuery(answer) : S_OK;
  }

  std::string name;
  std::vector<std::string>* order;
  std::function<HRESULT(LONG)> onChange;
  std::function<HRESULT(VARIANT_BOOL*)> onQuery;
  std::vector<LONG> changes;
  std::vector<GUID> clients;
  std::vector<std::wstring> questions;
};

// A vtable sink of IQzProxySink (whose base IQzProxySinkBase is also in the library).
class ProxyVtableSink : public QzTest::FakeObject<IQzProxySink> {
 public:
  HRESULT STDMETHODCALLTYPE OnBase(LONG n) override {
    bases.push_back(n);
    return S_OK;
  }
  // Answers with the question twice; what it was given is kept.
  HRESULT STDMETHODCALLTYPE OnText(BSTR text, BSTR* reply) override {
    texts.emplace_back(text);
    // A null reply counts as empty text. The answer is built from this copy, so the old string can
    // be freed before the new one is stored.
    replies.emplace_back(*reply ? *reply : L"");
    std::wstring answer = replies.back() + replies.back();
    // For an [in, out] BSTR the callee frees the string it replaces, and the caller later frees
    // whatever was left there.
    SysFreeString(*reply);
    *reply = SysAllocString(answer.c_str());
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE OnIdle() override { return S_FALSE; }

  std::vector<LONG> bases;
  std::vector<std::wstring> texts;
  std::vector<std::wstring> replies;
};

// The fires only pass this object along and the tests compare its address, so the dispatch methods
// just refuse.
class ProxyItem : public QzTest::FakeObject<IQzProxyItem> {
 public:
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE get_Name(BSTR* name) override {
    *name = SysAllocString(L"item");
    return S_OK;
  }
};

class FireProxyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Log entries from an earlier test would otherwise be counted among this one's exceptions.
    QzControl::ClearAllLogs();
    source = ProxySource::Create();
  }
  void TearDown() override { source->ExternalRelease(); }

  // Advises through FindConnectionPoint, with client active.
  DWORD Advise(IUnknown* sink, REFIID iid, GUID client = GUID_NULL, ProxySource* on = nullptr) {
    CComPtr<IConnectionPoint> point;
    // EXPECT and not ASSERT, because a gtest ASSERT returns without a value and cannot be used in
    // a function that returns a cookie.
    EXPECT_EQ(S_OK, (on ? on : source)->Container()->FindConnectionPoint(iid, &point));
    // The client needs to be active only while Advise runs: the connection remembers it, and later
    // fires call the sink under it. The scope puts the earlier client back on return.
    QzState::ActiveClient scope(client);
    DWORD cookie = 0;
    EXPECT_EQ(S_OK, point->Advise(sink, &cookie));
    return cookie;
  }
  void Unadvise(REFIID iid, DWORD cookie, ProxySource* on = nullptr) {
    CComPtr<IConnectionPoint> point;
    // A failing ASSERT leaves only this helper, not the test that called it; it keeps a null point
    // from being used below.
    ASSERT_EQ(S_OK, (on ? on : source)->Container()->FindConnectionPoint(iid, &point));
    EXPECT_EQ(S_OK, point->Unadvise(cookie));
  }

  // Sinks outlive the source, which releases its connections in TearDown.
  EventSink& NewSink(const IID& events, std::string name) { return sinks.emplace_back(events, std::move(name), &order); }
  TestVtableSink& NewVtableSink(std::string name) { return vtableSinks.emplace_back(std::move(name), &order); }

  // Objects passed as arguments outlive the sinks' recorded copies of them.
  QzTest::FakeDispatch object;
  QzTest::FakeUnknown unknown;
  ProxyItem item;
  std::vector<std::string> order;
  // Deques, because emplace_back leaves references to earlier elements valid. Tests hold such
  // references, and the connections hold pointers to the sinks.
  std::deque<EventSink> sinks;
  std::deque<TestVtableSink> vtableSinks;
  std::deque<ProxyVtableSink> proxySinks;
  ProxySource* source = nullptr;
};

TEST_F(FireProxyTest, ArgumentsArriveLastFirstWithTheirTypes) {
  EventSink& sink = NewSink(DIID_DQzProxyEvents, "S");
  Advise(&sink, DIID_DQzProxyEvents);
  CComBSTR text(L"text");
  CComVariant any(L"any");
  CY money;
  money.int64 = 123456789012LL;
  SAFEARRAY* numbers = SafeArrayCreateVector(VT_I4, 0, 3);

  // The unsigned values do not fit the signed type of the same width: 200 is above 127, 60000
  // above 32767, and 4000000000 above 2147483647. A conversion through the wrong type on the way
  // would be noticed.
  EXPECT_EQ(S_OK, source->Fire_OnValues(-2, 70000, 1.5f, 2.25, money, 45000.5, text, &object, VARIANT_TRUE, any,
                                        unknown.Unknown(), 200, 60000, 4000000000u, -5000000000LL,
                                        18000000000000000000ull, -7, 4000000001u, kQzShadeDark, &item, numbers));
  // The array can go at once, because the sink's recorded variant holds its own copy, which is
  // read below.
  SafeArrayDestroy(numbers);
  ASSERT_EQ(1u, sink.calls.size());
  const DispatchCall& call = sink.calls[0];
  EXPECT_EQ(1, call.dispid);
  EXPECT_EQ(IID_NULL, call.riid);
  EXPECT_EQ(0x0400u, call.lcid);
  EXPECT_EQ(DISPATCH_METHOD, call.flags);
  EXPECT_EQ(0u, call.namedArgs);
  EXPECT_TRUE(call.resultEmpty);
  ASSERT_EQ(21u, call.args.size());

  struct Case {
    const char* parameter;
    VARTYPE vt;
    std::function<bool(const VARIANT&)> holds;
  };
  // Rows stand in parameter order. Three types are not what the parameter suggests: Any arrives
  // with the type of its content and not wrapped in another VARIANT, the enum Shade travels as
  // VT_I4, and Item travels as its IDispatch.
  const Case cases[] = {
      {"I2", VT_I2, [](const VARIANT& v) { return v.iVal == -2; }},
      {"I4", VT_I4, [](const VARIANT& v) { return v.lVal == 70000; }},
      {"R4", VT_R4, [](const VARIANT& v) { return v.fltVal == 1.5f; }},
      {"R8", VT_R8, [](const VARIANT& v) { return v.dblVal == 2.25; }},
      {"Money", VT_CY, [](const VARIANT& v) { return v.cyVal.int64 == 123456789012LL; }},
      {"When", VT_DATE, [](const VARIANT& v) { return v.date == 45000.5; }},
      {"Text", VT_BSTR, [](const VARIANT& v) { return std::wstring(v.bstrVal) == L"text"; }},
      {"Object", VT_DISPATCH, [&](const VARIANT& v) { return v.pdispVal == &object; }},
      {"Flag", VT_BOOL, [](const VARIANT& v) { return v.boolVal == VARIANT_TRUE; }},
      {"Any", VT_BSTR, [](const VARIANT& v) { return std::wstring(v.bstrVal) == L"any"; }},
      {"Unknown", VT_UNKNOWN, [&](const VARIANT& v) { return v.punkVal == unknown.Unknown(); }},
      {"U1", VT_UI1, [](const VARIANT& v) { return v.bVal == 200; }},
      {"U2", VT_UI2, [](const VARIANT& v) { return v.uiVal == 60000; }},
      {"U4", VT_UI4, [](const VARIANT& v) { return v.ulVal == 4000000000u; }},
      {"I8", VT_I8, [](const VARIANT& v) { return v.llVal == -5000000000LL; }},
      {"U8", VT_UI8, [](const VARIANT& v) { return v.ullVal == 18000000000000000000ull; }},
      {"Int", VT_INT, [](const VARIANT& v) { return v.intVal == -7; }},
      {"Uint", VT_UINT, [](const VARIANT& v) { return v.uintVal == 4000000001u; }},
      {"Shade", VT_I4, [](const VARIANT& v) { return v.lVal == static_cast<LONG>(kQzShadeDark); }},
      {"Item", VT_DISPATCH, [&](const VARIANT& v) { return v.pdispVal == static_cast<IDispatch*>(&item); }},
      {"Numbers", VT_ARRAY | VT_I4, [](const VARIANT& v) { return v.parray && v.parray->rgsabound[0].cElements == 3; }},
  };
  // The loop below indexes by the table's size, so a different count must end the test here.
  ASSERT_EQ(std::size(cases), call.args.size());
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].parameter);
    // Undoes the reversed packing: with 21 arguments, row 0 reads args[20] and row 20 reads
    // args[0].
    const VARIANT& arg = call.args[std::size(cases) - 1 - i];
    EXPECT_EQ(cases[i].vt, arg.vt);
    // The union member is read only when the type is right; otherwise a check such as Text could
    // follow a number as if it were a pointer.
    if (arg.vt == cases[i].vt) {
      EXPECT_TRUE(cases[i].holds(arg));
    }
  }
  // The recorded copies hold references to item and object. They have to go first, so that a count
  // of one below speaks for the fire alone.
  sink.calls.clear();
  EXPECT_EQ(1u, item.Refs()) << "the fire holds no reference of its own after it";
  EXPECT_EQ(1u, object.Refs());

  // The test library's own events: OnRename(OldName, NewName) and OnClose(Context, [out] HandlingCode).
  EventSink& recorder = NewSink(DIID_DQzTestEvents, "R");
  Advise(&recorder, DIID_DQzTestEvents);
  LONG code = 514;
  EXPECT_EQ(S_OK, source->Fire_OnRename(CComBSTR(L"old"), CComBSTR(L"new")));
  EXPECT_EQ(S_OK, source->Fire_OnClose(&object, &code));
  ASSERT_EQ(2u, recorder.calls.size());
  EXPECT_EQ(QzTest::kDispidOnRename, recorder.calls[0].dispid);
  ASSERT_EQ(2u, recorder.calls[0].args.size());
  EXPECT_EQ(std::wstring(L"new"), recorder.calls[0].args[0].bstrVal);
  EXPECT_EQ(std::wstring(L"old"), recorder.calls[0].args[1].bstrVal);
  EXPECT_EQ(QzTest::kDispidOnClose, recorder.calls[1].dispid);
  ASSERT_EQ(2u, recorder.calls[1].args.size());
  EXPECT_EQ(VT_BYREF | VT_I4, recorder.calls[1].args[0].vt);
  // Same address as the test's variable: the sink was given the variable itself and not a
  // temporary.
  EXPECT_EQ(&code, recorder.calls[1].args[0].plVal);
  EXPECT_EQ(VT_DISPATCH, recorder.calls[1].args[1].vt);
  EXPECT_EQ(&object, recorder.calls[1].args[1].pdispVal);
}

TEST_F(FireProxyTest, InOutArgumentsAreTheCallersVariablesAndEachSinkSeesThePreviousAnswer) {
  EventSink& first = NewSink(DIID_DQzProxyEvents, "A");
  EventSink& second = NewSink(DIID_DQzProxyEvents, "B");
  Advise(&first, DIID_DQzProxyEvents);
  Advise(&second, DIID_DQzProxyEvents);
  ProxyItem answerItem;
  QzTest::FakeDispatch answerObject;
  // The first sink answers through every reference, freeing what it replaces as an [in, out]
  // callee does; the second only reads.
  first.body = [&](DISPPARAMS& params, VARIANT*) {
    // Of the ten references, parameter i sits at a[9 - i]: the code, parameter 0, is a[9], and the
    // item, parameter 9, is a[0].
    VARIANT* a = params.rgvarg;  // the last argument first
    *a[9].plVal = 515;
    SysFreeString(*a[8].pbstrVal);
    *a[8].pbstrVal = SysAllocString(L"answered");
    // Clears before writing, so that whatever the caller's VARIANT held is released and not
    // overwritten.
    VariantClear(a[7].pvarVal);
    a[7].pvarVal->vt = VT_I4;
    a[7].pvarVal->lVal = 42;
    *a[6].pboolVal = VARIANT_FALSE;
    *a[5].pdblVal = 0.125;
    *a[4].plVal = kQzShadeLight;
    // The pointer may be null, as it is for the item below. The replaced object loses the caller's
    // reference, and the new one gains a reference that the caller will own.
    if (*a[3].ppdispVal) (*a[3].ppdispVal)->Release();
    answerObject.AddRef();
    *a[3].ppdispVal = &answerObject;
    *a[2].plVal = 99;
    SafeArrayDestroy(*a[1].pparray);
    *a[1].pparray = SafeArrayCreateVector(VT_BSTR, 0, 2);
    if (*a[0].ppdispVal) (*a[0].ppdispVal)->Release();
    answerItem.AddRef();
    *a[0].ppdispVal = &answerItem;
    return S_OK;
  };
  // The values are copied during the call, because the arguments only point at the caller's
  // variables, which are freed at the end of the test.
  struct Seen {
    LONG code;
    std::wstring text;
  };
  std::vector<Seen> seenBySecond;
  second.body = [&](DISPPARAMS& params, VARIANT*) {
    seenBySecond.push_back({*params.rgvarg[9].plVal, *params.rgvarg[8].pbstrVal});
    return S_OK;
  };

  LONG code = 514;
  BSTR text = SysAllocString(L"question");
  VARIANT any;
  VariantInit(&any);
  VARIANT_BOOL flag = VARIANT_TRUE;
  double real = 1.0;
  QzProxyShade shade = kQzShadeDark;
  QzTest::FakeDispatch given;
  // This extra reference belongs to the variable object below. The count goes from 1 to 2 here and
  // back to 1 when the first sink replaces the object.
  given.AddRef();
  IDispatch* object = &given;
  LONG out = 0;
  SAFEARRAY* names = SafeArrayCreateVector(VT_BSTR, 0, 1);
  IQzProxyItem* item = nullptr;
  // Filled by the callback, which reads the caller's variable after each sink. The first entry is
  // already 515, so the write lands during the fire and is not copied back when it ends.
  std::vector<LONG> codeAfterEachSink;
  const HRESULT hr = source->Fire_OnReferences(&code, &text, &any, &flag, &real, &shade, &object, &out, &names, &item,
                                               [&](HRESULT, VARIANT&) { codeAfterEachSink.push_back(code); });
  EXPECT_EQ(S_OK, hr);
  EXPECT_EQ(std::vector<LONG>({515, 515}), codeAfterEachSink);
  ASSERT_EQ(1u, seenBySecond.size());
  EXPECT_EQ(515, seenBySecond[0].code);
  EXPECT_EQ(L"answered", seenBySecond[0].text);

  // Only the types are checked on the recorded arguments. Their pointers lead to locals of this
  // test, and the values behind them have changed since the call.
  const DispatchCall& call = first.calls[0];
  // In parameter order. The enum is passed by reference as a 32-bit integer, and the item as a
  // reference to an IDispatch pointer.
  const VARTYPE expected[] = {VT_BYREF | VT_I4,   VT_BYREF | VT_BSTR, VT_BYREF | VT_VARIANT, VT_BYREF | VT_BOOL,
                              VT_BYREF | VT_R8,   VT_BYREF | VT_I4,   VT_BYREF | VT_DISPATCH, VT_BYREF | VT_I4,
                              VT_BYREF | VT_ARRAY | VT_BSTR,          VT_BYREF | VT_DISPATCH};
  ASSERT_EQ(10u, call.args.size());
  for (size_t i = 0; i < 10; ++i) EXPECT_EQ(expected[i], call.args[9 - i].vt) << "parameter " << i;

  EXPECT_EQ(515, code);
  EXPECT_EQ(std::wstring(L"answered"), text);
  EXPECT_EQ(VT_I4, any.vt);
  EXPECT_EQ(42, any.lVal);
  EXPECT_EQ(VARIANT_FALSE, flag);
  EXPECT_EQ(0.125, real);
  EXPECT_EQ(kQzShadeLight, shade);
  EXPECT_EQ(&answerObject, object);
  EXPECT_EQ(1u, given.Refs()) << "the sink released the object it replaced";
  EXPECT_EQ(99, out);
  // The array is read on the next line, so a null pointer has to stop the test here.
  ASSERT_NE(nullptr, names);
  EXPECT_EQ(2u, names->rgsabound[0].cElements);
  // The sink stored an IDispatch pointer in a variable typed IQzProxyItem. That works because the
  // item interface derives from IDispatch, so both pointers have the same value.
  EXPECT_EQ(static_cast<IQzProxyItem*>(&answerItem), item);

  // The caller owns what the sinks left behind, so the replacements are freed here and not the
  // values first passed in.
  SysFreeString(text);
  VariantClear(&any);
  object->Release();
  SafeArrayDestroy(names);
  item->Release();
}

TEST_F(FireProxyTest, ANullReferenceCallsNoSink) {
  EventSink& recorder = NewSink(DIID_DQzTestEvents, "R");
  TestVtableSink& vtable = NewVtableSink("V");
  Advise(&recorder, DIID_DQzTestEvents);
  Advise(&vtable, IID_IQzTestSink);
  int results = 0;
  // Both kinds of sink are connected, so an empty order means that the fire refused before calling
  // them, not that nobody listened. With no sink connected the answer would be E_FAIL, not
  // E_INVALIDARG.
  EXPECT_EQ(E_INVALIDARG, source->Fire_OnClose(nullptr, nullptr, [&](HRESULT, VARIANT&) { ++results; }));
  EXPECT_EQ(E_INVALIDARG, source->Fire_OnQuery(CComBSTR(L"q"), nullptr, [&](HRESULT) { ++results; }));
  EXPECT_EQ(0, results);
  EXPECT_TRUE(order.empty());
}

TEST_F(FireProxyTest, EachSinksAnswerReachesTheCaller) {
  // No sink: nothing is reported and the fire answers E_FAIL.
  int reported = 0;
  EXPECT_EQ(E_FAIL, source->Fire_OnAsk(1, [&](HRESULT, VARIANT&) { ++reported; }));
  EXPECT_EQ(E_FAIL, source->Fire_OnChange(1, [&](HRESULT) { ++reported; }));
  EXPECT_EQ(0, reported);

  struct Answer {
    HRESULT hr;
    LONG value;  // 0: no result written
  };
  // The failure stands in the middle on purpose: it shows that the walk goes on past it, and that
  // the fire returns the last answer and not the first failure.
  const Answer answers[] = {{S_OK, 10}, {E_ACCESSDENIED, 0}, {S_FALSE, 30}};
  for (const Answer& answer : answers) {
    EventSink& sink = NewSink(DIID_DQzProxyEvents, "S");
    // The answer is captured by value, because the sink lives on in the fixture after this table
    // is gone.
    sink.body = [answer](DISPPARAMS&, VARIANT* result) {
      // The sink with value 0 leaves the result untouched. If the VARIANT were not cleared in
      // between, the callback would see the 10 left by the first sink.
      if (answer.value) {
        result->vt = VT_I4;
        result->lVal = answer.value;
      }
      return answer.hr;
    };
    Advise(&sink, DIID_DQzProxyEvents);
    TestVtableSink& vtable = NewVtableSink("V");
    vtable.onQuery = [answer](VARIANT_BOOL* reply) {
      *reply = answer.value ? VARIANT_TRUE : VARIANT_FALSE;
      return answer.hr;
    };
    Advise(&vtable, IID_IQzTestSink);
  }

  struct Got {
    HRESULT hr;
    VARTYPE vt;
    LONG value;
    // Needed so that two vectors of Got can be compared as a whole.
    bool operator==(const Got&) const = default;
  };
  std::vector<Got> got;
  EXPECT_EQ(S_FALSE, source->Fire_OnAsk(7, [&](HRESULT hr, VARIANT& result) {
    got.push_back({hr, result.vt, result.vt == VT_I4 ? result.lVal : 0});
  })) << "the last sink's answer";
  EXPECT_EQ(std::vector<Got>({{S_OK, VT_I4, 10}, {E_ACCESSDENIED, VT_EMPTY, 0}, {S_FALSE, VT_I4, 30}}), got);
  for (const EventSink& sink : sinks) {
    ASSERT_EQ(1u, sink.calls.size());
    EXPECT_TRUE(sink.calls[0].resultEmpty) << "the result VARIANT is cleared before each sink";
    EXPECT_EQ(0x0300E2B1, sink.calls[0].dispid);
  }

  // The callback reads reply before the next sink overwrites it, which gives TRUE, FALSE, TRUE
  // from a single variable.
  std::vector<std::pair<HRESULT, VARIANT_BOOL>> replies;
  VARIANT_BOOL reply = VARIANT_FALSE;
  EXPECT_EQ(S_FALSE, source->Fire_OnQuery(CComBSTR(L"why"), &reply, [&](HRESULT hr) { replies.push_back({hr, reply}); }));
  EXPECT_EQ((std::vector<std::pair<HRESULT, VARIANT_BOOL>>{
                {S_OK, VARIANT_TRUE}, {E_ACCESSDENIED, VARIANT_FALSE}, {S_FALSE, VARIANT_TRUE}}),
            replies);
  for (const TestVtableSink& vtable : vtableSinks) EXPECT_EQ(std::vector<std::wstring>{L"why"}, vtable.questions);
}

TEST_F(FireProxyTest, AThrowingSinkIsContainedAndTheFireGoesOn) {
  // The sinks are advised through a function, because each row replaces source first and they must
  // be connected to the new one.
  struct Case {
    const char* kind;
    std::function<void()> adviseThrowerThenNext;
    std::function<HRESULT(std::vector<HRESULT>&)> fire;
    std::vector<HRESULT> results;
    std::vector<std::string> called;
    std::string report;
  };
  const Case cases[] = {
      {"dispatch",
       [&] {
         EventSink& thrower = NewSink(DIID_DQzProxyEvents, "T");
         thrower.body = [](DISPPARAMS&, VARIANT*) -> HRESULT { throw std::runtime_error("T failed"); };
         Advise(&thrower, DIID_DQzProxyEvents, Client(1));
         Advise(&NewSink(DIID_DQzProxyEvents, "N"), DIID_DQzProxyEvents, Client(2));
       },
       [&](std::vector<HRESULT>& results) {
         return source->Fire_OnNothing([&](HRESULT hr, VARIANT&) { results.push_back(hr); });
       },
       {E_UNEXPECTED, S_OK},
       {"T", "N"},
       "_FireEventImp: T failed"},
      {"vtable",
       [&] {
         // T is connected first, so N is called only if the walk survives the exception.
         TestVtableSink& thrower = NewVtableSink("T");
         thrower.onChange = [](LONG) -> HRESULT { throw std::runtime_error("T failed"); };
         Advise(&thrower, IID_IQzTestSink, Client(1));
         Advise(&NewVtableSink("N"), IID_IQzTestSink, Client(2));
       },
       [&](std::vector<HRESULT>& results) {
         return source->Fire_OnChange(5, [&](HRESULT hr) { results.push_back(hr); });
       },
       {E_UNEXPECTED, S_OK},
       {"T", "N"},
       "_FireEventImp: T failed"},
      {"vtable, not a std::exception",
       [&] {
         TestVtableSink& thrower = NewVtableSink("T");
         thrower.onQuery = [](VARIANT_BOOL*) -> HRESULT { throw 7; };
         // There is no second sink here, so the thrower's E_UNEXPECTED is also what the fire
         // returns. In the other rows N follows and its S_OK is returned.
         Advise(&thrower, IID_IQzTestSink, Client(1));
       },
       [&](std::vector<HRESULT>& results) {
         VARIANT_BOOL reply = VARIANT_FALSE;
         return source->Fire_OnQuery(CComBSTR(L"q"), &reply, [&](HRESULT hr) { results.push_back(hr); });
       },
       {E_UNEXPECTED},
       {"T"},
       "_FireEventImp: unknown exception"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    // A fresh source for each row, since the sinks of the row before are still connected to the
    // old one and would be called again.
    source->ExternalRelease();
    source = ProxySource::Create();
    QzControl::ClearAllLogs();
    order.clear();
    c.adviseThrowerThenNext();
    // Set after the sinks are advised under clients 1 and 2. Client 9 must be active again after
    // the fire, even though a sink threw while its own client was active.
    QzState::ActiveClient outer(Client(9));
    std::vector<HRESULT> results;
    EXPECT_EQ(c.results.back(), c.fire(results));
    EXPECT_EQ(c.results, results);
    EXPECT_EQ(c.called, order);
    // Exactly one entry is expected: the throw is logged once, and the sink that follows adds
    // nothing.
    EXPECT_EQ(std::vector<std::string>{c.report}, QzControl::LogEntries("exceptions"));
    EXPECT_EQ(Client(9), QzState::GetActiveClient());
  }
}

TEST_F(FireProxyTest, VtableSinksRunUnderTheirOwnClientAndLeaveTheCallersFloatingPointAlone) {
  TestVtableSink& a = NewVtableSink("A");
  TestVtableSink& b = NewVtableSink("B");
  // No rounding mode is negative, so -1 would show that B was not called.
  int roundingInB = -1;
  // Changes the rounding mode and leaves it changed; putting it back is the proxy's work.
  a.onChange = [](LONG) {
    std::fesetround(FE_UPWARD);
    return S_OK;
  };
  b.onChange = [&](LONG) {
    roundingInB = std::fegetround();
    return S_OK;
  };
  Advise(&a, IID_IQzTestSink, Client(1));
  Advise(&b, IID_IQzTestSink, Client(2));
  QzState::ActiveClient outer(Client(9));
  // Taken just before the fire, so a difference afterwards can come only from the sinks or the
  // proxy.
  const QzTest::FloatingPointState before = QzTest::FloatingPointState::Now();
  EXPECT_EQ(S_OK, source->Fire_OnChange(3));
  EXPECT_EQ(before, QzTest::FloatingPointState::Now());
  // Relies on the test thread starting in the default mode, round to nearest.
  EXPECT_EQ(FE_TONEAREST, roundingInB) << "each sink's changes are undone before the next";
  EXPECT_EQ(std::vector<LONG>{3}, a.changes);
  EXPECT_EQ(std::vector<GUID>{Client(1)}, a.clients);
  EXPECT_EQ(std::vector<GUID>{Client(2)}, b.clients);
  EXPECT_EQ(Client(9), QzState::GetActiveClient());
}

TEST_F(FireProxyTest, SinksComingAndGoingDuringAFireFollowTheSnapshot) {
  struct Case {
    const char* what;
    std::string actor;
    std::string unadvise;  // empty: none
    bool adviseD;
    std::vector<std::string> firstFire;
    std::vector<std::string> secondFire;
  };
  // The rows show the rule of the walk: a sink removed before its turn is skipped, removing one
  // already called changes only the next fire, and a sink added during a fire waits for the next
  // one.
  const Case cases[] = {
      {"A unadvises itself", "A", "A", false, {"A", "B", "C"}, {"B", "C"}},
      {"A unadvises B", "A", "B", false, {"A", "C"}, {"A", "C"}},
      {"B unadvises A", "B", "A", false, {"A", "B", "C"}, {"B", "C"}},
      {"A advises D", "A", "", true, {"A", "B", "C"}, {"A", "B", "C", "D"}},
  };
  for (const bool vtable : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(vtable ? "vtable proxy: " : "dispatch proxy: ") + c.what);
      // The interface picks the connection point, and so which of the two proxies is tested.
      const IID& iid = vtable ? IID_IQzTestSink : DIID_DQzTestEvents;
      // These locals stand in for the fixture's lists, so every combination starts with its own
      // sinks and an empty record.
      std::vector<std::string> calls;
      std::deque<EventSink> dispatchSinks;
      std::deque<TestVtableSink> vtableSinks;
      std::map<std::string, IUnknown*> sink;
      std::map<std::string, DWORD> cookie;
      // Lets the actor act once. The second fire calls it again in most rows, and without this
      // flag it would unadvise a used cookie or connect D twice.
      bool acted = false;
      ProxySource* local = ProxySource::Create();
      // Captures by reference, so it sees the cookies and sinks that are filled in further down,
      // before the first fire.
      auto act = [&](const std::string& name) {
        if (name != c.actor || acted) return;
        acted = true;
        if (!c.unadvise.empty()) Unadvise(iid, cookie[c.unadvise], local);
        if (c.adviseD) cookie["D"] = Advise(sink["D"], iid, GUID_NULL, local);
      };
      for (const std::string name : {"A", "B", "C", "D"}) {
        if (vtable) {
          TestVtableSink& s = vtableSinks.emplace_back(name, &calls);
          // The name is copied because the loop variable is gone by the time the sink is called;
          // act lives until the end of the row.
          s.onChange = [&act, name](LONG) {
            act(name);
            return S_OK;
          };
          sink[name] = &s;
        } else {
          EventSink& s = dispatchSinks.emplace_back(iid, name, &calls);
          s.body = [&act, name](DISPPARAMS&, VARIANT*) {
            act(name);
            return S_OK;
          };
          sink[name] = &s;
        }
      }
      // D is built but left unconnected, so that only the actor can add it. The order of these
      // calls is the order in which the sinks are expected to be called.
      for (const char* name : {"A", "B", "C"}) cookie[name] = Advise(sink[name], iid, GUID_NULL, local);
      auto fire = [&] {
        if (vtable)
          local->Fire_OnChange(1);
        else
          local->Fire_OnRename(CComBSTR(L"old"), CComBSTR(L"new"));
      };
      fire();
      EXPECT_EQ(c.firstFire, calls);
      // The record is emptied so that the second fire is judged alone: it shows the connections as
      // the first one left them.
      calls.clear();
      fire();
      EXPECT_EQ(c.secondFire, calls);
      // The source goes while the sinks it is connected to are still in scope.
      local->ExternalRelease();
    }
  }
}

TEST_F(FireProxyTest, VtableProxyReachesInheritedMethodsAndPassesReferencesOn) {
  ProxyVtableSink& a = proxySinks.emplace_back();
  ProxyVtableSink& b = proxySinks.emplace_back();
  Advise(&a, IID_IQzProxySink);
  Advise(&b, IID_IQzProxySink);
  // OnBase is declared in the base interface, yet it is fired through the same proxy and reaches
  // the same sinks.
  EXPECT_EQ(S_OK, source->Fire_OnBase(8));
  EXPECT_EQ(std::vector<LONG>{8}, a.bases);
  EXPECT_EQ(std::vector<LONG>{8}, b.bases);

  // Each sink doubles the text it is given: the first turns ab into abab, and the second turns
  // abab into abababab, which is left in the caller's variable.
  BSTR reply = SysAllocString(L"ab");
  EXPECT_EQ(S_OK, source->Fire_OnText(CComBSTR(L"t"), &reply));
  EXPECT_EQ(std::vector<std::wstring>{L"t"}, b.texts);
  EXPECT_EQ(std::vector<std::wstring>{L"ab"}, a.replies);
  EXPECT_EQ(std::vector<std::wstring>{L"abab"}, b.replies) << "the second sink sees the first one's answer";
  EXPECT_EQ(std::wstring(L"abababab"), reply);
  // The string passed in was freed by the first sink, so this frees the second sink's answer.
  SysFreeString(reply);
  // S_FALSE comes back as it is and is not turned into S_OK: the fire returns the last sink's own
  // answer.
  EXPECT_EQ(S_FALSE, source->Fire_OnIdle());
}

}  // namespace

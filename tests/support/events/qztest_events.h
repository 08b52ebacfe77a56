// Event-source fixtures: a test event source with two connection points built on the library's
// container and point templates, a recording dispatch sink that can misbehave on purpose, and a
// tiny counting sink for tests and benchmarks that need thousands of sinks.
#pragma once

#include <atlcomcli.h>
#include <oaidl.h>
#include <ocidl.h>
#include <qziid.h>
#include <windows.h>

#include <QzTest.h>

#include <cfenv>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "qztest_fakes.h"
#include "xconnectionpoint.h"
#include "xunknown.h"

namespace QzTest {

// DISPIDs of the test type library's DQzTestEvents.
inline constexpr DISPID kDispidOnClose = 2;
inline constexpr DISPID kDispidOnRename = 3;

}  // namespace QzTest

namespace QzTest {

// An event source: XUnknown, the connection-point container, a point for the dispatch sink
// interface DQzTestEvents and one for the vtable sink interface IQzTestSink. Its hooks record each call with the sink interface id, and log the hook's
// name to "testsource.hooks" (readable after the source is gone).
class TestEventSource final : public XUnknown,
                              public XConnectionPointContainerImpl<TestEventSource>,
                              public XConnectionPointImpl<TestEventSource, &DIID_DQzTestEvents>,
                              public XConnectionPointImpl<TestEventSource, &IID_IQzTestSink> {
 public:
  using EventsPoint = XConnectionPointImpl<TestEventSource, &DIID_DQzTestEvents>;
  using VtablePoint = XConnectionPointImpl<TestEventSource, &IID_IQzTestSink>;
  using ConnectionMap = XConnectionMap<EventsPoint, VtablePoint>;

  struct Hook {
    std::string name;
    IID sinkIid;
  };

  // A new source holding one reference (the caller's); joinRegistry joins QzEvents as some event
  // classes do at construction.
  static TestEventSource* Create(bool joinRegistry = false);

  HRESULT InternalQueryInterface(REFIID riid, void** ppv) override;
  const IID& PrimaryType() override { return IID_IConnectionPointContainer; }
  ULONG TypeInfoId() override { return 0; }

  void OnFirstAdvise(REFIID sinkIid) override;
  void OnLastUnadvise(REFIID sinkIid) override;

  EventsPoint& Events() { return *this; }
  VtablePoint& Vtable() { return *this; }
  IConnectionPointContainer* ContainerFace() { return this; }

  // OnClose(Context, HandlingCode) is not needed; OnRename(OldName, NewName) packs its two BSTR
  // arguments in reverse order. results receives each sink's HRESULT. Returns the sinks called.
  ULONG FireRename(const wchar_t* oldName, const wchar_t* newName, std::vector<HRESULT>* results = nullptr);
  // The vtable fire: each sink's OnChange directly, over the same snapshot walk.
  ULONG FireChange(LONG what);

  const std::vector<Hook>& Hooks() const { return m_hooks; }
  // The next OnFirstAdvise calls (count of them) throw std::runtime_error after recording.
  void ThrowInFirstAdvise(int count) { m_throwsLeft = count; }

 private:
  explicit TestEventSource(bool joinRegistry);
  ~TestEventSource() override = default;

  std::vector<Hook> m_hooks;
  int m_throwsLeft = 0;
};

// The floating-point environment as a test can compare it.
struct FloatingPointState {
  unsigned short x87Control = 0;
  unsigned int mxcsr = 0;
  int rounding = 0;
  int flags = 0;
  static FloatingPointState Now();
  friend bool operator==(const FloatingPointState&, const FloatingPointState&) = default;
};

// One recorded sink call.
struct SinkCall {
  DISPID dispid = DISPID_UNKNOWN;
  IID riid = GUID_NULL;
  LCID lcid = 0;
  WORD flags = 0;
  std::vector<ATL::CComVariant> args;  // as passed: the last argument first
  bool resultGiven = false;
  bool resultEmpty = false;  // the result VARIANT was VT_EMPTY when the call arrived
  GUID activeClient = GUID_NULL;
};

// A dispatch sink answering DIID_DQzTestEvents (and IDispatch). Each Invoke is recorded and its name
// appended to the "testsink.calls" log; then, in order, the action set with OnInvoke runs, the
// floating-point environment is changed when asked, and the call throws, fails or succeeds.
class RecordingSink : public FakeObject<IDispatch> {
 public:
  enum class Throw { Nothing, RuntimeError, BadAlloc, Integer };

  explicit RecordingSink(std::string name = "sink") : FakeObject<IDispatch>({DIID_DQzTestEvents}), m_name(std::move(name)) {}

  const std::string& Name() const { return m_name; }
  const std::vector<SinkCall>& Calls() const { return m_calls; }

  void OnInvoke(std::function<void(RecordingSink&)> action) { m_action = std::move(action); }
  void ThrowOnInvoke(Throw what) { m_throw = what; }
  void FailInvoke(HRESULT hr) { m_failure = hr; }
  // Unmasks every exception, rounds upward, sets flush-to-zero and raises the SSE inexact flag.
  void ChangeFloatingPoint(bool change) { m_changeFloatingPoint = change; }
  // Writes VT_I4 value into the result VARIANT when one is given.
  void Answer(LONG value) { m_answer = value; }
  // What GetTypeInfo hands out (referenced); without one it answers DISP_E_BADINDEX.
  void SetTypeInfo(ITypeInfo* info);
  ~RecordingSink() override { SetTypeInfo(nullptr); }

  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override;
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) override;
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID lcid, DISPID* ids) override;
  HRESULT STDMETHODCALLTYPE Invoke(DISPID dispid, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params,
                                   VARIANT* result, EXCEPINFO* excepInfo, UINT* argErr) override;

 private:
  std::string m_name;
  std::vector<SinkCall> m_calls;
  std::function<void(RecordingSink&)> m_action;
  Throw m_throw = Throw::Nothing;
  HRESULT m_failure = S_OK;
  bool m_changeFloatingPoint = false;
  LONG m_answer = 0;
  ITypeInfo* m_typeInfo = nullptr;
};

// A vtable sink of IQzTestSink recording what OnChange received.
class RecordingVtableSink : public FakeObject<IQzTestSink> {
 public:
  HRESULT STDMETHODCALLTYPE OnChange(LONG what) override {
    changes.push_back(what);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE OnQuery(BSTR, VARIANT_BOOL* answer) override {
    if (answer) *answer = VARIANT_FALSE;
    return S_OK;
  }
  std::vector<LONG> changes;
};

// The smallest dispatch sink: 16 bytes, it answers DIID_DQzTestEvents and counts its Invoke calls.
// Thousands fit in a vector, so tests can pick sinks by address (cookie values) and benchmarks can
// fan out to many. It is never deleted by Release.
class CountingSink final : public IDispatch {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
  ULONG STDMETHODCALLTYPE AddRef() override { return ++m_refs; }
  ULONG STDMETHODCALLTYPE Release() override { return --m_refs; }
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override;
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** info) override;
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    ++m_invokes;
    return S_OK;
  }

  // References besides the owner's (0 when nobody else holds it).
  ULONG Refs() const { return m_refs; }
  ULONG Invokes() const { return m_invokes; }

 private:
  ULONG m_refs = 0;
  ULONG m_invokes = 0;
};

}  // namespace QzTest

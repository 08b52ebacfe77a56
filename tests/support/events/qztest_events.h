// Event-source fixtures: a test event source with two connection points built on the library's
// container and point templates, a recording dispatch sink that can misbehave on purpose, and a
// tiny counting sink for tests and benchmarks that need thousands of sinks.
#pragma once

#include <atlcomcli.h>
#include <oaidl.h>
#include <ocidl.h>
#include <qziid.h>
#include <windows.h>

#include <QzTalmaris.h>
#include <QzTest.h>

#include <cfenv>
#include <functional>
#include <map>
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
  LONG codeSeen = -1;  // what the by-reference handling code (VT_BYREF|VT_I4) held on arrival; -1: none
  // The argument types in the order the sink declares them (args reversed).
  std::vector<VARTYPE> Types() const;
};

// A dispatch sink answering its sink interface (DIID_DQzTestEvents unless given) and IDispatch. Each
// Invoke is recorded and its name appended to the "testsink.calls" log; then, in order, the action
// set with OnInvoke runs, the floating-point environment is changed when asked, and the call
// throws, fails or succeeds; on success it writes the handling code and the result set for the
// DISPID (the code into the VT_BYREF|VT_I4 argument; without a result set, VT_I4 Answer's value).
class RecordingSink : public FakeObject<IDispatch> {
 public:
  enum class Throw { Nothing, RuntimeError, BadAlloc, Integer };

  explicit RecordingSink(std::string name = "sink", const IID& sinkIid = DIID_DQzTestEvents)
      : FakeObject<IDispatch>({sinkIid}), m_name(std::move(name)) {}

  // The handling code this sink answers for a DISPID (left as it came without one).
  void AnswerCode(DISPID dispid, LONG code) { m_codes[dispid] = code; }
  // The result this sink writes for a DISPID (VT_EMPTY: leaves the result empty).
  void AnswerResult(DISPID dispid, const VARIANT& result) { m_results[dispid] = result; }

  const std::string& Name() const { return m_name; }
  const std::vector<SinkCall>& Calls() const { return m_calls; }

  void OnInvoke(std::function<void(RecordingSink&)> action) { m_action = std::move(action); }
  // Runs after the action with the call's arguments (the last first), where a sink writes its
  // by-reference answers: a full file name, pairs into a reply map, a replaced reply.
  void OnArguments(std::function<void(DISPID, DISPPARAMS&)> action) { m_arguments = std::move(action); }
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
  std::function<void(DISPID, DISPPARAMS&)> m_arguments;
  Throw m_throw = Throw::Nothing;
  HRESULT m_failure = S_OK;
  bool m_changeFloatingPoint = false;
  LONG m_answer = 0;
  ITypeInfo* m_typeInfo = nullptr;
  std::map<DISPID, LONG> m_codes;
  std::map<DISPID, ATL::CComVariant> m_results;
};

// A vtable sink of IQzApplicationEvents recording each call as "<method> <argument...>" (documents
// by pointer, timings as numbers); operation 13 throws when asked.
class RecordingAppEventsSink : public FakeObject<IQzApplicationEvents> {
 public:
  RecordingAppEventsSink() : FakeObject<IQzApplicationEvents>({IID_IQzApplicationEvents}) {}
  HRESULT STDMETHODCALLTYPE OnNewDocument(Document* document) override { return Note("New", document, 0); }
  HRESULT STDMETHODCALLTYPE OnOpenDocument(Document* document) override { return Note("Open", document, 0); }
  HRESULT STDMETHODCALLTYPE OnSaveDocument(Document* document, EventTimingEnum timing) override {
    return Note("Save", document, timing);
  }
  HRESULT STDMETHODCALLTYPE OnCloseDocument(Document* document, EventTimingEnum timing) override {
    return Note("Close", document, timing);
  }
  HRESULT STDMETHODCALLTYPE OnActivateDocument(Document* document) override { return Note("Activate", document, 0); }
  HRESULT STDMETHODCALLTYPE OnDeactivateDocument(Document* document) override {
    return Note("Deactivate", document, 0);
  }
  HRESULT STDMETHODCALLTYPE Reserved9() override { return Note("Reserved", nullptr, 0); }
  HRESULT STDMETHODCALLTYPE Reserved10() override { return Note("Reserved", nullptr, 0); }
  HRESULT STDMETHODCALLTYPE Reserved11() override { return Note("Reserved", nullptr, 0); }
  HRESULT STDMETHODCALLTYPE Reserved12() override { return Note("Reserved", nullptr, 0); }
  HRESULT STDMETHODCALLTYPE OnApplicationEvent609() override;
  HRESULT STDMETHODCALLTYPE Reserved14() override { return Note("Reserved", nullptr, 0); }
  HRESULT STDMETHODCALLTYPE Reserved15() override { return Note("Reserved", nullptr, 0); }
  HRESULT STDMETHODCALLTYPE Reserved16() override { return Note("Reserved", nullptr, 0); }
  HRESULT STDMETHODCALLTYPE Reserved17() override { return Note("Reserved", nullptr, 0); }
  HRESULT STDMETHODCALLTYPE OnApplicationEvent609Failed() override { return Note("609Failed", nullptr, 0); }

  void Throw609(bool throws) { m_throw609 = throws; }
  // Runs inside every call, after it is recorded.
  void OnCall(std::function<void()> action) { m_action = std::move(action); }
  std::vector<std::string> calls;

 private:
  HRESULT Note(const char* what, Document* document, LONG timing);
  bool m_throw609 = false;
  std::function<void()> m_action;
};

// A vtable sink of IQzTransactionEvents recording each call as "<method> <transaction id> <timing>"
// and, for end, undo and redo, " <code on arrival>" ("null" without a transaction). It answers the
// handling code set for a method (end, undo and redo only; left as it came without one).
class RecordingTxnEventsSink : public FakeObject<IQzTransactionEvents> {
 public:
  RecordingTxnEventsSink() : FakeObject<IQzTransactionEvents>({IID_IQzTransactionEvents}) {}
  HRESULT STDMETHODCALLTYPE OnCommit(Transaction* transaction, EventTimingEnum timing, HandlingCodeEnum* code) override {
    return Note("Commit", transaction, timing, code);
  }
  HRESULT STDMETHODCALLTYPE OnUndo(Transaction* transaction, EventTimingEnum timing, HandlingCodeEnum* code) override {
    return Note("Undo", transaction, timing, code);
  }
  HRESULT STDMETHODCALLTYPE OnRedo(Transaction* transaction, EventTimingEnum timing, HandlingCodeEnum* code) override {
    return Note("Redo", transaction, timing, code);
  }
  HRESULT STDMETHODCALLTYPE OnAbort(Transaction* transaction, EventTimingEnum timing) override {
    return Note("Abort", transaction, timing, nullptr);
  }
  HRESULT STDMETHODCALLTYPE OnQueuedNotification(Transaction* transaction, EventTimingEnum timing) override {
    return Note("Queued", transaction, timing, nullptr);
  }

  void AnswerCode(const std::string& method, HandlingCodeEnum code) { m_codes[method] = code; }
  std::vector<std::string> calls;

 private:
  HRESULT Note(const char* what, Transaction* transaction, EventTimingEnum timing, HandlingCodeEnum* code);
  std::map<std::string, HandlingCodeEnum> m_codes;
};

// A vtable sink of IQzDocumentEvents recording each call as "<method>" with " <timing>" for save
// and close, and " object" or " null" for the object of events 6 to 9.
class RecordingDocEventsSink : public FakeObject<IQzDocumentEvents> {
 public:
  RecordingDocEventsSink() : FakeObject<IQzDocumentEvents>({IID_IQzDocumentEvents}) {}
  HRESULT STDMETHODCALLTYPE OnSave(EventTimingEnum timing) override { return Note("Save " + std::to_string(timing)); }
  HRESULT STDMETHODCALLTYPE OnClose(EventTimingEnum timing) override { return Note("Close " + std::to_string(timing)); }
  HRESULT STDMETHODCALLTYPE OnDocumentEvent4() override { return Note("Event4"); }
  HRESULT STDMETHODCALLTYPE OnDocumentEvent5() override { return Note("Event5"); }
  HRESULT STDMETHODCALLTYPE OnDocumentEvent6(IDispatch* object) override { return Note("Event6", object); }
  HRESULT STDMETHODCALLTYPE OnDocumentEvent7(IDispatch* object) override { return Note("Event7", object); }
  HRESULT STDMETHODCALLTYPE OnDocumentEvent8(IDispatch* object) override { return Note("Event8", object); }
  HRESULT STDMETHODCALLTYPE OnDocumentEvent9(IDispatch* object) override { return Note("Event9", object); }
  std::vector<std::string> calls;

 private:
  HRESULT Note(std::string entry) {
    calls.push_back(std::move(entry));
    return S_OK;
  }
  HRESULT Note(const char* what, IDispatch* object) { return Note(std::string(what) + (object ? " object" : " null")); }
};

// A vtable sink of IQzFileAccessEvents recording each call as "Resolution <relative name>" or
// "Dirty <full file name>" and answering code (left as it came while code is 514) and, for a
// resolution, name when it is set.
class RecordingFileAccessSink : public FakeObject<IQzFileAccessEvents> {
 public:
  RecordingFileAccessSink() : FakeObject<IQzFileAccessEvents>({IID_IQzFileAccessEvents}) {}
  HRESULT STDMETHODCALLTYPE OnFileResolution(BSTR relative, BSTR, SAFEARRAY**, BSTR* full,
                                             HandlingCodeEnum* handling) override {
    calls.push_back("Resolution " + Text(relative));
    if (full && !name.empty()) {
      SysFreeString(*full);
      *full = SysAllocString(name.c_str());
    }
    if (handling && code != kEventNotHandled) *handling = static_cast<HandlingCodeEnum>(code);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE OnFileDirty(BSTR, BSTR, SAFEARRAY**, BSTR full, IDispatch*,
                                        HandlingCodeEnum* handling) override {
    calls.push_back("Dirty " + Text(full));
    if (handling && code != kEventNotHandled) *handling = static_cast<HandlingCodeEnum>(code);
    return S_OK;
  }
  LONG code = kEventNotHandled;
  std::wstring name;
  std::vector<std::string> calls;

 private:
  static std::string Text(BSTR text) {
    std::string narrow;
    for (UINT i = 0; i < SysStringLen(text); ++i) narrow += static_cast<char>(text[i] < 128 ? text[i] : '?');
    return narrow;
  }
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

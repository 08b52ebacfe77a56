/*
 * Plays both ends of COM event delivery: a source that fires to its connected sinks, and sinks
 * that record what reaches them. The source fires either through Invoke with packed arguments or
 * straight through a vtable interface. The recording sinks note a call before acting on it, so
 * calls that go on to throw or fail still show up. The dispatch sink can also disturb the
 * floating-point environment, which a test compares through snapshots taken before and after.
 */
#include "qztest_events.h"

#include <oleauto.h>

#include <new>
#include <stdexcept>

#include "qzcontrol.h"
#include "qzevents.h"
#include "qzstate.h"

#if defined(__x86_64__)
#include <xmmintrin.h>
#endif

namespace QzTest {

// ---- TestEventSource

TestEventSource* TestEventSource::Create(bool joinRegistry) {
  auto* source = new TestEventSource(joinRegistry);
  // The reference added here is the one the caller receives and must release.
  source->ExternalAddRef();
  return source;
}

TestEventSource::TestEventSource(bool joinRegistry) : XUnknown(nullptr) {
  AttachConnectionPoints();
  // Joining comes after the points are attached, so the registry is not handed a source without
  // them.
  if (joinRegistry) QzEvents::RegisterEventImpl(this, true, false, true);
}

HRESULT TestEventSource::InternalQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_INVALIDARG;
  *ppv = nullptr;
  if (riid != IID_IConnectionPointContainer) return E_NOINTERFACE;
  IConnectionPointContainer* face = this;
  face->AddRef();
  *ppv = face;
  return S_OK;
}

void TestEventSource::OnFirstAdvise(REFIID sinkIid) {
  m_hooks.push_back({"OnFirstAdvise", sinkIid});
  QzControl::Log("testsource.hooks", "OnFirstAdvise");
  // The hook is already recorded, so failed attempts count too. With a count of 2, the first two
  // calls throw and the third returns normally.
  if (m_throwsLeft > 0) {
    --m_throwsLeft;
    throw std::runtime_error("subscription failed");
  }
}

void TestEventSource::OnLastUnadvise(REFIID sinkIid) {
  m_hooks.push_back({"OnLastUnadvise", sinkIid});
  QzControl::Log("testsource.hooks", "OnLastUnadvise");
}

ULONG TestEventSource::FireRename(const wchar_t* oldName, const wchar_t* newName, std::vector<HRESULT>* results) {
  VARIANT args[2];
  args[0].vt = VT_BSTR;  // the last argument first
  args[0].bstrVal = SysAllocString(newName);
  args[1].vt = VT_BSTR;
  args[1].bstrVal = SysAllocString(oldName);
  DISPPARAMS params = {args, nullptr, 2, 0};
  const ULONG called = Events().FireToAll(kDispidOnRename, params, [&](HRESULT hr, VARIANT&) {
    if (results) results->push_back(hr);
  });
  // The strings live until every sink has been called. A sink that wants one later needs its own
  // copy.
  VariantClear(&args[0]);
  VariantClear(&args[1]);
  return called;
}

ULONG TestEventSource::FireChange(LONG what) {
  // The cast does no query; it relies on the point holding each sink as the interface it was
  // advised for.
  return Vtable().WalkConnections(
      [&](size_t, IUnknown* sink) { static_cast<IQzTestSink*>(sink)->OnChange(what); });
}

// ---- FloatingPointState

FloatingPointState FloatingPointState::Now() {
  // Off x86-64 the two register fields stay 0, so comparisons there rest on rounding mode and
  // exception flags alone.
  FloatingPointState state;
#if defined(__x86_64__)
  __asm__ __volatile__("fnstcw %0" : "=m"(state.x87Control));
  state.mxcsr = _mm_getcsr();
#endif
  state.rounding = std::fegetround();
  state.flags = std::fetestexcept(FE_ALL_EXCEPT);
  return state;
}

// ---- RecordingSink

HRESULT RecordingSink::GetTypeInfoCount(UINT* count) {
  if (!count) return E_POINTER;
  *count = 0;
  return S_OK;
}

void RecordingSink::SetTypeInfo(ITypeInfo* info) {
  // Taking the new reference before dropping the old one keeps the object alive when the same
  // pointer is set again.
  if (info) info->AddRef();
  if (m_typeInfo) m_typeInfo->Release();
  m_typeInfo = info;
}

HRESULT RecordingSink::GetTypeInfo(UINT index, LCID, ITypeInfo** info) {
  if (!info) return E_POINTER;
  *info = nullptr;
  if (!m_typeInfo || index != 0) return DISP_E_BADINDEX;
  m_typeInfo->AddRef();
  *info = m_typeInfo;
  return S_OK;
}

HRESULT RecordingSink::GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID* ids) {
  if (ids) *ids = DISPID_UNKNOWN;
  return DISP_E_UNKNOWNNAME;
}

HRESULT RecordingSink::Invoke(DISPID dispid, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                              EXCEPINFO*, UINT*) {
  SinkCall call;
  call.dispid = dispid;
  call.riid = riid;
  call.lcid = lcid;
  call.flags = flags;
  call.resultGiven = result != nullptr;
  call.resultEmpty = result && result->vt == VT_EMPTY;
  call.activeClient = QzState::GetActiveClient();
  VARIANT* code = nullptr;
  if (params && params->rgvarg)
    for (UINT i = 0; i < params->cArgs; ++i) {
      call.args.emplace_back(params->rgvarg[i]);
      // If several arguments match, the last one found wins. Arguments arrive in reverse, so that
      // is the earliest declared.
      if (params->rgvarg[i].vt == (VT_BYREF | VT_I4) && params->rgvarg[i].plVal) code = &params->rgvarg[i];
    }
  // Copying a by-reference variant copies only its pointer, so the value on arrival is saved
  // before anything below can change it.
  if (code) call.codeSeen = *code->plVal;
  // Stored before the action runs, so the action already finds this call in Calls().
  m_calls.push_back(std::move(call));
  QzControl::Log("testsink.calls", m_name);

  if (m_action) m_action(*this);
  if (m_arguments && params) m_arguments(dispid, *params);
  if (m_changeFloatingPoint) {
    std::fesetround(FE_UPWARD);
#if defined(__x86_64__)
    // x87 status flags are cleared before unmasking, or the next x87 instruction would trap; SSE
    // has no pending exceptions, so its inexact flag may stay raised while unmasked.
    unsigned short control;
    __asm__ __volatile__("fnclex\n\tfnstcw %0" : "=m"(control));
    // The low six bits mask the x87 exceptions, and clearing them unmasks all six. A control word
    // of 0x0B7F becomes 0x0B40, with upward rounding kept.
    control = static_cast<unsigned short>(control & ~0x003F);
    __asm__ __volatile__("fldcw %0" : : "m"(control));
    // Clears the six SSE mask bits, then sets flush-to-zero (0x8000) and the inexact flag
    // (0x0020). From 0x5F80, the default with upward rounding, this gives 0xC020.
    _mm_setcsr((_mm_getcsr() & ~0x1F80u) | 0x8000u | 0x0020u);
#endif
  }
  // Throwing comes after the floating-point change, so the caller has to cope with both at once.
  switch (m_throw) {
    case Throw::RuntimeError:
      throw std::runtime_error(m_name + " failed");
    case Throw::BadAlloc:
      throw std::bad_alloc();
    case Throw::Integer:
      // An int is not derived from std::exception, so only a handler for int or a catch-all
      // receives it.
      throw 42;
    case Throw::Nothing:
      break;
  }
  // A failing sink leaves the handling code and result unwritten here. A success code such as
  // S_FALSE is ignored and the call goes on to return S_OK.
  if (FAILED(m_failure)) return m_failure;
  if (auto answer = m_codes.find(dispid); answer != m_codes.end() && code) *code->plVal = answer->second;
  if (result) {
    VariantClear(result);
    // A stored VT_EMPTY counts as an answer and leaves the result empty; only a DISPID with no
    // entry falls back to the VT_I4 default.
    if (auto given = m_results.find(dispid); given != m_results.end()) {
      VariantCopy(result, &given->second);
    } else {
      result->vt = VT_I4;
      result->lVal = m_answer;
    }
  }
  return S_OK;
}

std::vector<VARTYPE> SinkCall::Types() const {
  std::vector<VARTYPE> types;
  for (auto it = args.rbegin(); it != args.rend(); ++it) types.push_back(it->vt);
  return types;
}

// ---- RecordingAppEventsSink

HRESULT RecordingAppEventsSink::Note(const char* what, Document* document, LONG timing) {
  std::string entry = what;
  // Appended piece by piece: g++ 12 at -O3 reports a false -Wrestrict for "literal" + string&&.
  if (document) {
    entry += ' ';
    entry += std::to_string(reinterpret_cast<uintptr_t>(document));
  }
  // A timing of 0 is left out, so "Save 4096 1" carries a timing and "Save 4096" means it was 0.
  if (timing) {
    entry += ' ';
    entry += std::to_string(timing);
  }
  calls.push_back(entry);
  if (m_action) m_action();
  return S_OK;
}

HRESULT RecordingTxnEventsSink::Note(const char* what, Transaction* transaction, EventTimingEnum timing,
                                     HandlingCodeEnum* code) {
  std::string entry = what;
  entry += ' ';
  LONG id = 0;
  if (!transaction)
    entry += "null";
  else if (SUCCEEDED(transaction->get_Id(&id)))
    entry += std::to_string(id);
  else
    entry += '?';
  entry += ' ';
  entry += std::to_string(static_cast<LONG>(timing));
  // The arriving code is written down before any answer replaces it: id 3, timing 2 and code 514
  // give "Undo 3 2 514". Abort and queued notifications pass no code and end at the timing.
  if (code) {
    entry += ' ';
    entry += std::to_string(static_cast<LONG>(*code));
    if (auto it = m_codes.find(what); it != m_codes.end()) *code = it->second;
  }
  calls.push_back(entry);
  return S_OK;
}

HRESULT RecordingAppEventsSink::OnApplicationEvent609() {
  // Noted before the throw, so the failed call is still listed, and any OnCall action has run by
  // then.
  Note("609", nullptr, 0);
  if (m_throw609) throw std::runtime_error("609 failed");
  return S_OK;
}

// ---- CountingSink

HRESULT CountingSink::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  // A dispinterface is called through IDispatch, so one pointer serves all three ids.
  if (riid != IID_IUnknown && riid != IID_IDispatch && riid != DIID_DQzTestEvents) return E_NOINTERFACE;
  *ppv = static_cast<IDispatch*>(this);
  AddRef();
  return S_OK;
}

HRESULT CountingSink::GetTypeInfoCount(UINT* count) {
  if (!count) return E_POINTER;
  *count = 0;
  return S_OK;
}

HRESULT CountingSink::GetTypeInfo(UINT, LCID, ITypeInfo** info) {
  if (!info) return E_POINTER;
  *info = nullptr;
  return DISP_E_BADINDEX;
}

}  // namespace QzTest

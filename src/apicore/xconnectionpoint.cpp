/*
 * Keeps the event sinks that clients connect to an object and makes the calls into them. AddSink
 * and RemoveSink maintain three structures that must agree: the connection list in advise order,
 * the set of sink pointers and the bitmap of held cookies. A point tells its container when it
 * gains its first sink or loses its last, and the container counts these reports to run its own
 * hooks. Walk hands the connections to a callback one by one, while InvokeSinkFrom wraps a single
 * sink call in client, floating-point and trace handling. Sinks may call back or throw, which
 * decides the order of many steps here.
 */
#include "xconnectionpoint.h"

#include <oleauto.h>
#if defined(_WIN32)
#include <olectl.h>  // CONNECT_E_ codes (winerror.h on Linux)
#endif

#include <algorithm>
#include <bit>
#include <ctime>
#include <new>

#include "apicallguard.h"
#include "qzaccess.h"
#include "qzenum.h"
#include "qzevents.h"
#include "qzstate.h"

namespace {

constexpr DWORD kMaxCookie = 0xFFFF;
// One bit for each value from 0 to 0xFFFF: 65536 / 64 = 1024 words.
constexpr size_t kCookieWords = (kMaxCookie + 1) / 64;

// Trace durations are elapsed time, in CLOCKS_PER_SEC units as the C runtime's clock counts them;
// on Linux clock() counts processor time, so the monotonic clock stands in for it there.
clock_t EventTraceClock() {
#if defined(_WIN32)
  return std::clock();
#else
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  // With the CLOCKS_PER_SEC of 1000000 that POSIX requires, 2 s and 500000000 ns give 2500000.
  // Multiplying before dividing keeps the fraction of a second.
  return static_cast<clock_t>(static_cast<long long>(now.tv_sec) * CLOCKS_PER_SEC +
                              static_cast<long long>(now.tv_nsec) * CLOCKS_PER_SEC / 1000000000LL);
#endif
}

// An exception thrown by the sink becomes an HRESULT, and info is nulled so that the caller does
// not release a leftover pointer.
HRESULT SinkTypeInfo(IDispatch* sink, LCID lcid, ITypeInfo** info) {
  try {
    return sink->GetTypeInfo(0, lcid, info);
  } catch (...) {
    *info = nullptr;
    return ApiExceptionResult(ApiBoundary::Sink, "_FireEventImp");
  }
}

}  // namespace

// ---- container

namespace {
// The registry calls back through this: it knows containers only by address.
void FlushContainer(XConnectionPointContainerImplBase* container, bool committed) {
  container->FlushPendingEvents(committed);
}
// Registered while the library is loaded.
struct FlushHandlerRegistration {
  FlushHandlerRegistration() { QzEvents::SetFlushHandler(&FlushContainer); }
  ~FlushHandlerRegistration() { QzEvents::SetFlushHandler(nullptr); }
} g_flushHandlerRegistration;
}  // namespace

XConnectionPointContainerImplBase::~XConnectionPointContainerImplBase() {
  QzEvents::RegisterEventImpl(this, false, false, true);
}

// Repeats the first-advise hook without changing the count; with no point in use it does nothing.
void XConnectionPointContainerImplBase::RefreshSubscription(REFIID sinkIid) {
  if (m_adviseCount != 0) OnFirstAdvise(sinkIid);
}

// A point calls this only when it gets its first sink, so the count is of points in use, not of
// sinks. The hook runs on the step from 0 to 1 alone.
void XConnectionPointContainerImplBase::OnAdvise(REFIID sinkIid) {
  if (++m_adviseCount != 1) return;
  // If the hook throws, the count goes back to 0, so the next advise reaches 1 again and retries
  // it.
  struct Undo {
    LONG& count;
    bool keep = false;
    ~Undo() {
      if (!keep) --count;
    }
  } undo{m_adviseCount};
  OnFirstAdvise(sinkIid);
  undo.keep = true;
}

// The counterpart of OnAdvise, for a point that has lost its last sink. It must not follow an
// OnAdvise that threw, since that one has already taken its count back.
void XConnectionPointContainerImplBase::OnUnadvise(REFIID sinkIid) {
  if (--m_adviseCount == 0) OnLastUnadvise(sinkIid);
}

HRESULT XConnectionPointContainerImplBase::EnumPoints(_XCPLocator* const* points, size_t count,
                                                      IEnumConnectionPoints** out) {
  QZ_CHECK_OUT(out);
  IConnectionPoint* faces[16];
  std::vector<IConnectionPoint*> many;
  IConnectionPoint** list = faces;
  if (count > 16) {
    many.resize(count);
    list = many.data();
  }
  // The pointers are converted one at a time because an upcast may change the address, so the
  // array cannot be reinterpreted as a whole.
  for (size_t i = 0; i < count; ++i) list[i] = points[i];
  CQzEnumConnectionPoints* enumerator = new (std::nothrow) CQzEnumConnectionPoints;
  if (!enumerator) return E_OUTOFMEMORY;
  // Init takes a reference to each point, so the local list may go away on return.
  HRESULT hr = enumerator->Init(list, count, IID_IEnumConnectionPoints);
  if (SUCCEEDED(hr)) hr = enumerator->ExternalQueryInterface(IID_IEnumConnectionPoints, reinterpret_cast<void**>(out));
  if (FAILED(hr)) delete enumerator;
  return hr;
}

HRESULT XConnectionPointContainerImplBase::FindPoint(_XCPLocator* const* points, size_t count, REFIID riid,
                                                     IConnectionPoint** out) {
  QZ_CHECK_OUT(out);
  for (size_t i = 0; i < count; ++i) {
    IID iid;
    if (SUCCEEDED(points[i]->GetConnectionInterface(&iid)) && iid == riid) {
      points[i]->AddRef();
      *out = points[i];
      return S_OK;
    }
  }
  return CONNECT_E_NOCONNECTION;
}

// ---- connection point

_XCPLocator::~_XCPLocator() {
  // While this is null, AddSink and RemoveSink skip the container's hooks, should a sink released
  // below call back.
  m_container = nullptr;
  // A sink's Release may call back (Unadvise from its destructor): it finds nothing left.
  std::vector<Connection> connections;
  connections.swap(m_connections);
  m_sinks.clear();
  for (Connection& connection : connections) connection.sink->Release();
}

HRESULT _XCPLocator::QueryInterface(REFIID riid, void** ppv) {
  // The interface is checked before ppv: with a null ppv an unsupported one gives E_NOINTERFACE
  // and a supported one E_INVALIDARG.
  if (riid != IID_IConnectionPoint && riid != IID_IUnknown) {
    if (ppv) *ppv = nullptr;
    return E_NOINTERFACE;
  }
  if (!ppv) return E_INVALIDARG;
  IConnectionPoint* self = this;
  self->AddRef();
  *ppv = self;
  return S_OK;
}

HRESULT _XCPLocator::GetConnectionInterface(IID* iid) {
  if (!iid) return E_INVALIDARG;
  *iid = m_sinkIid;
  return S_OK;
}

HRESULT _XCPLocator::GetConnectionPointContainer(IConnectionPointContainer** container) {
  return OwnerUnknown()->ExternalQueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(container));
}

HRESULT _XCPLocator::EnumConnections(IEnumConnections** connections) {
  QZ_CHECK_OUT(connections);
  std::vector<CONNECTDATA> records;
  records.reserve(m_connections.size());
  for (const Connection& connection : m_connections) records.push_back(CONNECTDATA{connection.sink, connection.cookie});
  CQzEnumConnections* enumerator = new (std::nothrow) CQzEnumConnections;
  if (!enumerator) return E_OUTOFMEMORY;
  // The records only borrow the sinks. Init adds a reference to each, so the enumerator stays
  // valid after a later unadvise.
  HRESULT hr = enumerator->Init(records.data(), records.size(), IID_IEnumConnections);
  if (SUCCEEDED(hr))
    hr = enumerator->ExternalQueryInterface(IID_IEnumConnections, reinterpret_cast<void**>(connections));
  if (FAILED(hr)) delete enumerator;
  return hr;
}

HRESULT _XCPLocator::AdviseImp(IUnknown* sink, DWORD* cookie) {
  return ApiCallGuard::Run(OwnerUnknown(), "AdviseImp", GuardKind::Reads, [&] { return AddSink(sink, cookie); });
}

HRESULT _XCPLocator::UnadviseImp(DWORD cookie) {
  return ApiCallGuard::Run(OwnerUnknown(), "UnadviseImp", GuardKind::Reads, [&] { return RemoveSink(cookie); });
}

// Connects a sink in a fixed order: prepare memory, query the sink, refuse a duplicate, choose a
// cookie, record the connection, then tell the container. Duplicates are recognised by the pointer
// that the query returns, not by the one passed in.
HRESULT _XCPLocator::AddSink(IUnknown* sink, DWORD* cookie) {
  if (!sink || !cookie) return E_INVALIDARG;
  *cookie = 0;
  // What can run out of memory comes first, so that a connection is either whole or not there.
  if (!m_cookiesHeld) {
    // The empty parentheses zero the words, so all cookies start out free.
    m_cookiesHeld.reset(new uint64_t[kCookieWords]());
    m_cookiesHeld[0] = 1;  // cookie 0
  }
  // Capacity grows 4, 8, 16 and so on ahead of time, so that the push_back below normally finds
  // room once the sink is already in m_sinks.
  if (m_connections.size() == m_connections.capacity()) m_connections.reserve(std::max<size_t>(4, 2 * m_connections.size()));

  IUnknown* queried = nullptr;
  const HRESULT hr = sink->QueryInterface(m_sinkIid, reinterpret_cast<void**>(&queried));
  if (hr == E_NOINTERFACE) return CONNECT_E_CANNOTCONNECT;
  if (FAILED(hr)) return hr;
  if (!queried) return CONNECT_E_CANNOTCONNECT;
  // Owns the queried reference until the connection takes it, so the duplicate, limit and
  // exception exits below all release it.
  struct Reference {
    IUnknown* sink;
    ~Reference() {
      if (sink) sink->Release();
    }
  } reference{queried};
  if (m_sinks.count(queried)) return CONNECT_E_CANNOTCONNECT;
  // FormulaCookie only proposes a value; if that one is held, FreeCookie moves on to another.
  const DWORD value = FreeCookie(FormulaCookie(queried));
  if (!value) return CONNECT_E_ADVISELIMIT;
  m_sinks.insert(queried);
  // Unlike a cookie, this number is not used again after an unadvise. Walk relies on that to tell
  // an old connection from a new one.
  const uint64_t adviseNumber = ++m_lastAdviseNumber;
  m_connections.push_back(Connection{queried, value, UTxGUID(QzState::GetActiveClient()), adviseNumber});
  reference.sink = nullptr;  // the connection holds it now
  MarkCookie(value, true);
  *cookie = value;

  // Testing the size means that a point which was emptied and gets a sink again reports again,
  // matching the OnUnadvise in RemoveSink.
  if (m_container && m_connections.size() == 1) {
    // A throwing first-advise hook leaves no connection: the one just added goes again (its sink
    // released, without OnLastUnadvise) and the client sees cookie 0.
    struct Undo {
      _XCPLocator& point;
      uint64_t adviseNumber;
      DWORD* cookie;
      bool keep = false;
      ~Undo() {
        if (keep) return;
        *cookie = 0;
        // Looked up by number, as the hook may have moved or removed the connection before it
        // threw.
        const size_t index = point.FindByAdviseNumber(adviseNumber, 0);
        if (index != kNotFound) point.Drop(index);
      }
    } undo{*this, adviseNumber, cookie};
    m_container->OnAdvise(m_sinkIid);
    undo.keep = true;
  }
  return S_OK;
}

HRESULT _XCPLocator::RemoveSink(DWORD cookie) {
  // Without a bitmap no sink was ever added, so no cookie can match.
  if (cookie == 0 || cookie > kMaxCookie || !m_cookiesHeld) return CONNECT_E_NOCONNECTION;
  for (size_t i = 0; i < m_connections.size(); ++i) {
    if (m_connections[i].cookie != cookie) continue;
    Drop(i);
    if (m_container && m_connections.empty()) m_container->OnUnadvise(m_sinkIid);
    return S_OK;
  }
  return CONNECT_E_NOCONNECTION;
}

// Removes a connection from the bitmap, the list and the set, but does not tell the container;
// that is left to RemoveSink. The sink pointer is copied first because erase destroys the entry
// holding it.
void _XCPLocator::Drop(size_t index) {
  IUnknown* sink = m_connections[index].sink;
  MarkCookie(m_connections[index].cookie, false);
  m_connections.erase(m_connections.begin() + static_cast<std::ptrdiff_t>(index));
  m_sinks.erase(sink);
  // Last: the sink's Release may call back into this point.
  sink->Release();
}

// Finds the first free cookie from candidate upward, wrapping at the end, or returns 0 when all
// 65535 are held. The candidate must not exceed kMaxCookie, as it indexes the bitmap unchecked.
DWORD _XCPLocator::FreeCookie(DWORD candidate) {
  if (m_connections.size() >= kMaxCookie) return 0;
  // Bit 0 is always held, so the probe never yields 0 and, with one value free, always ends.
  DWORD value = candidate;
  for (;;) {
    // Set bits are the free cookies of this word from value upward. For 70 that is word 1 with
    // bits 0 to 5 masked off; if 70 and 71 are held, the lowest set bit is 8 and the result is 64
    // + 8 = 72.
    const uint64_t free = ~m_cookiesHeld[value >> 6] & (~uint64_t{0} << (value & 63));
    if (free) return (value & ~DWORD{63}) + static_cast<DWORD>(std::countr_zero(free));
    // Goes to the start of the next word, from 70 to 128. After the wrap the candidate's own word
    // is searched again in full, which covers the cookies below it.
    value = ((value >> 6) + 1) << 6;
    if (value > kMaxCookie) value = 0;
  }
}

void _XCPLocator::MarkCookie(DWORD cookie, bool used) {
  const uint64_t bit = uint64_t{1} << (cookie & 63);
  if (used)
    m_cookiesHeld[cookie >> 6] |= bit;
  else
    m_cookiesHeld[cookie >> 6] &= ~bit;
}

// The expected index is only a hint that saves the binary search when it is right; a wrong or
// out-of-range one does no harm.
size_t _XCPLocator::FindByAdviseNumber(uint64_t adviseNumber, size_t expected) const {
  if (expected < m_connections.size() && m_connections[expected].adviseNumber == adviseNumber) return expected;
  // Connections stay in advise order, so their numbers are sorted.
  auto it = std::lower_bound(m_connections.begin(), m_connections.end(), adviseNumber,
                             [](const Connection& c, uint64_t n) { return c.adviseNumber < n; });
  if (it == m_connections.end() || it->adviseNumber != adviseNumber) return kNotFound;
  return static_cast<size_t>(it - m_connections.begin());
}

// Calls back for each connection that existed at the start, in advise order. The callback may
// change the list: sinks added meanwhile are not called and removed ones are skipped. Returns the
// number of calls made, including one that stopped the walk.
ULONG _XCPLocator::Walk(WalkCall call, void* context) {
  struct Entry {
    uint64_t adviseNumber;
    DWORD cookie;
  };
  const size_t count = m_connections.size();
  Entry local[16];
  std::vector<Entry> many;
  Entry* snapshot = local;
  if (count > 16) {
    many.resize(count);
    snapshot = many.data();
  }
  for (size_t i = 0; i < count; ++i) snapshot[i] = Entry{m_connections[i].adviseNumber, m_connections[i].cookie};

  ULONG called = 0;
  size_t expected = 0;
  for (size_t k = 0; k < count; ++k) {
    // Nothing left since the snapshot: the connection is where it was.
    const size_t index = expected < m_connections.size() && m_connections[expected].adviseNumber == snapshot[k].adviseNumber
                             ? expected
                             : FindByAdviseNumber(snapshot[k].adviseNumber, expected);
    if (index == kNotFound || m_connections[index].cookie != snapshot[k].cookie) continue;
    // If sinks 1, 2 and 3 are connected and 1 removes itself during its call, expected is 1 but 2
    // has moved to index 0. The number at index 1 then differs, and the search finds 2.
    expected = index + 1;
    IUnknown* sink = m_connections[index].sink;
    // Keeps the sink alive if the callback disconnects it.
    sink->AddRef();
    const bool goOn = call(context, index, sink);
    sink->Release();
    ++called;
    if (!goOn) break;
  }
  return called;
}

// ---- sink call

HRESULT InvokeSink(_XCPLocator* point, int index, IDispatch* sink, DISPID dispid, REFIID riid, LCID lcid, WORD flags,
                   DISPPARAMS* params, VARIANT* result, EXCEPINFO* excepInfo, UINT* argErr) {
  // For callers that hold no saved floating-point state: the current one serves as the entry
  // state.
  return InvokeSinkFrom(QzState::FPState::Current(), point, index, sink, dispid, riid, lcid, flags, params, result,
                        excepInfo, argErr);
}

namespace {
// The body of _FireEventImp, which the sink-call step runs directly: every sink of a fire passes
// here.
inline HRESULT CallSink(IDispatch* sink, DISPID dispid, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params,
                        VARIANT* result, EXCEPINFO* excepInfo, UINT* argErr) {
  try {
    return sink->Invoke(dispid, riid, lcid, flags, params, result, excepInfo, argErr);
  } catch (...) {
    return ApiExceptionResult(ApiBoundary::Sink, "_FireEventImp");
  }
}

// Carries the trace data across the sink call. The type info is a reference that InvokeSinkFrom
// releases.
struct SinkTrace {
  ITypeInfo* info = nullptr;
  LONG number = 0;
  clock_t start = 0;
};

[[gnu::noinline]] void TraceBefore(SinkTrace& trace, IDispatch* sink, DISPID dispid, LCID lcid) {
  using QzAccess::QzInvokeSetting;
  const HRESULT infoResult = SinkTypeInfo(sink, lcid, &trace.info);
  trace.number = QzInvokeSetting::GetNextAvailableEventTraceMasterNum();
  QzInvokeSetting::WriteTraceBeforeEvent(trace.info, dispid, trace.number, infoResult);
  // Read last, so that fetching the type info and writing the first trace record do not count
  // towards the duration.
  trace.start = EventTraceClock();
}
}  // namespace

HRESULT InvokeSinkFrom(const QzState::FPState& entry, _XCPLocator* point, int index, IDispatch* sink, DISPID dispid,
                       REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO* excepInfo,
                       UINT* argErr) {
  // Declared first and so destroyed last, after the client scope below has ended.
  QzState::FPStateRestorer floatingPoint(entry);
  // The index must be valid at the time of the call, because ClientAt is read with it next.
  if (!point || !sink || index < 0 || static_cast<size_t>(index) >= point->ConnectionCount()) return E_INVALIDARG;
  QzState::ActiveClient client(point->ClientAt(static_cast<size_t>(index)));

  using QzAccess::QzInvokeSetting;
  SinkTrace trace;
  if (QzInvokeSetting::IsTraceOn()) [[unlikely]]
    TraceBefore(trace, sink, dispid, lcid);
  const HRESULT hr = CallSink(sink, dispid, riid, lcid, flags, params, result, excepInfo, argErr);
  if (QzInvokeSetting::IsTraceOn()) [[unlikely]]
    QzInvokeSetting::WriteTraceAfterEvent(trace.info, dispid, trace.number, trace.start, EventTraceClock(), hr);
  // Tested by pointer and not by the trace setting, which may have been switched off during the
  // call.
  if (trace.info) trace.info->Release();
  return hr;
}

// The bare call: point and index are ignored, and there is no client, floating-point or trace
// handling as in InvokeSinkFrom.
HRESULT _FireEventImp(_XCPLocator*, int, IDispatch* sink, DISPID dispid, REFIID riid, LCID lcid, WORD flags,
                      DISPPARAMS* params, VARIANT* result, EXCEPINFO* excepInfo, UINT* argErr) {
  return CallSink(sink, dispid, riid, lcid, flags, params, result, excepInfo, argErr);
}

// Connection points of event sources and the sink-call step every fire goes through.
//
// An event object derives from XUnknown, XConnectionPointContainerImpl<T> and one connection point
// per sink interface (XConnectionPointImpl<T, &iid>, usually through a generated CProxy... fire
// proxy). It lists its points once, as a type:
//
//   using ConnectionMap = XConnectionMap<CProxyDQzEvents<CQzEvents>, CProxyIQzSink<CQzEvents>>;
//
// and calls AttachConnectionPoints() in its constructor so that advising counts on the container.
//
// Cookies: the first candidate is the high 16 bits of the wrapping product of the sink pointer and
// 0x9FB21C651E98DF25; when a live connection of the point holds it, the next free value in 1..65535
// (wrapping, 0 skipped: 0 means "not connected" to a client). No two live connections of a point
// share a cookie; 65535 live connections refuse the next Advise with CONNECT_E_ADVISELIMIT.
//
// Fires walk a snapshot: each connection's advise number (stamped from a per-point counter) taken
// at the start; at its turn a connection is looked up by that number (expected index first), and
// skipped when it has gone. Every sink connected at the start and still connected at its turn is
// called once; sinks advised during the fire are not called by it.
#pragma once

#include <windows.h>
#include <oaidl.h>
#include <ocidl.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <unordered_set>
#include <vector>

#include "apiresult.h"
#include "qzstate.h"
#include "utxguid.h"
#include "xunknown.h"

class _XCPLocator;

// The container side every event object shares: how many of its connection points have a sink,
// and the hooks that the first sink and the last one leaving call.
class XConnectionPointContainerImplBase {
 public:
  XConnectionPointContainerImplBase() = default;
  XConnectionPointContainerImplBase(const XConnectionPointContainerImplBase&) = delete;
  XConnectionPointContainerImplBase& operator=(const XConnectionPointContainerImplBase&) = delete;
  // Leaves the registry of event sources (QzEvents).
  virtual ~XConnectionPointContainerImplBase();

  virtual void EmptyHook() {}
  // Event classes with queued events override it.
  virtual void FlushPendingEvents(bool) {}
  // Subscribes again (OnFirstAdvise) while anyone listens.
  virtual void RefreshSubscription(REFIID sinkIid);
  // A point got its first sink: count + 1, OnFirstAdvise when it became 1. A throwing hook leaves
  // the count as it was before.
  virtual void OnAdvise(REFIID sinkIid);
  // A point lost its last sink: count - 1, OnLastUnadvise when it became 0.
  virtual void OnUnadvise(REFIID sinkIid);
  virtual void OnFirstAdvise(REFIID) {}
  virtual void OnLastUnadvise(REFIID) {}

  // Connection points of this object that have at least one sink.
  LONG AdviseCount() const { return m_adviseCount; }

 protected:
  // The points of the class in map order, for EnumConnectionPoints and FindConnectionPoint.
  static HRESULT EnumPoints(_XCPLocator* const* points, size_t count, IEnumConnectionPoints** out);
  static HRESULT FindPoint(_XCPLocator* const* points, size_t count, REFIID riid, IConnectionPoint** out);

 private:
  LONG m_adviseCount = 0;
};

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

// What every connection point shares: its sink interface id and its connections, in connection
// order. Slots after IConnectionPoint's: AdviseImp, AddSink, UnadviseImp, RemoveSink.
class _XCPLocator : public IConnectionPoint {
 public:
  explicit _XCPLocator(const IID& sinkIid) : m_sinkIid(sinkIid) {}
  _XCPLocator(const _XCPLocator&) = delete;
  _XCPLocator& operator=(const _XCPLocator&) = delete;

  // IConnectionPoint and IUnknown answer themselves; AddRef and Release count on the owner.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
  ULONG STDMETHODCALLTYPE AddRef() override { return OwnerUnknown()->ExternalAddRef(); }
  ULONG STDMETHODCALLTYPE Release() override { return OwnerUnknown()->ExternalRelease(); }
  HRESULT STDMETHODCALLTYPE GetConnectionInterface(IID* iid) override;
  HRESULT STDMETHODCALLTYPE GetConnectionPointContainer(IConnectionPointContainer** container) override;
  HRESULT STDMETHODCALLTYPE Advise(IUnknown* sink, DWORD* cookie) override { return AdviseImp(sink, cookie); }
  HRESULT STDMETHODCALLTYPE Unadvise(DWORD cookie) override { return UnadviseImp(cookie); }
  // A snapshot of the connections (sink and cookie, each sink referenced), in connection order.
  HRESULT STDMETHODCALLTYPE EnumConnections(IEnumConnections** connections) override;

  // AddSink and RemoveSink inside the API-call guard, read test only: listening changes nothing.
  virtual HRESULT AdviseImp(IUnknown* sink, DWORD* cookie);
  // Queries the sink for the sink interface (E_NOINTERFACE: CONNECT_E_CANNOTCONNECT), refuses a
  // sink already connected (CONNECT_E_CANNOTCONNECT), keeps the client active now with the
  // connection. *cookie is 0 unless the sink stays connected.
  virtual HRESULT AddSink(IUnknown* sink, DWORD* cookie);
  virtual HRESULT UnadviseImp(DWORD cookie);
  // Removes exactly the connection whose Advise returned cookie (CONNECT_E_NOCONNECTION: none).
  virtual HRESULT RemoveSink(DWORD cookie);

  const IID& SinkIid() const { return m_sinkIid; }
  // null: no advise counting.
  void SetContainer(XConnectionPointContainerImplBase* container) { m_container = container; }
  XConnectionPointContainerImplBase* Container() const { return m_container; }

  size_t ConnectionCount() const { return m_connections.size(); }
  // The sink as its QueryInterface for the sink interface gave it.
  IUnknown* SinkAt(size_t index) const { return m_connections[index].sink; }
  DWORD CookieAt(size_t index) const { return m_connections[index].cookie; }
  const UTxGUID& ClientAt(size_t index) const { return m_connections[index].client; }

  // The first cookie candidate of a sink pointer.
  static DWORD FormulaCookie(const void* sink) {
    return static_cast<DWORD>((reinterpret_cast<uintptr_t>(sink) * 0x9FB21C651E98DF25ull) >> 48);
  }

  // Calls call(index, sink) for each connection of the snapshot taken now that is still connected
  // at its turn (sink referenced for the call). A call that returns bool answers whether the walk
  // goes on: false stops it after that sink. Returns how many were called. The caller keeps the
  // owning object alive for the walk.
  template <class F>
  ULONG WalkConnections(F&& call) {
    using Call = std::remove_reference_t<F>;
    return Walk(
        [](void* context, size_t index, IUnknown* sink) -> bool {
          Call& f = *static_cast<Call*>(context);
          if constexpr (std::is_same_v<std::invoke_result_t<Call&, size_t, IUnknown*>, bool>) {
            return f(index, sink);
          } else {
            f(index, sink);
            return true;
          }
        },
        &call);
  }

  // The fire of a dispatch sink interface: each sink is invoked through InvokeSink with IID_NULL,
  // locale 0x0400, DISPATCH_METHOD, params (arguments already in reverse order) and a result
  // VARIANT cleared before each call; onResult(hr, result) sees each sink's answer (in/out
  // arguments are read back from params there). A failing sink does not stop the fire.
  template <class F>
  ULONG FireToAll(DISPID dispid, DISPPARAMS& params, F&& onResult);
  ULONG FireToAll(DISPID dispid, DISPPARAMS& params) {
    return FireToAll(dispid, params, [](HRESULT, VARIANT&) {});
  }
  // The same with no result VARIANT (pVarResult null); onResult(hr) sees each sink's answer.
  template <class F>
  ULONG FireToAllWithoutResult(DISPID dispid, DISPPARAMS& params, F&& onResult);

 protected:
  // The owning object, on which the point counts references and which the guard reports.
  virtual XUnknown* OwnerUnknown() = 0;
  // Releases the remaining sinks; no hook runs (the owner is being destroyed).
  ~_XCPLocator();

 private:
  struct Connection {
    IUnknown* sink;
    DWORD cookie;
    UTxGUID client;
    uint64_t adviseNumber;
  };
  static constexpr size_t kNotFound = ~size_t{0};

  // Answers whether the walk goes on.
  using WalkCall = bool (*)(void* context, size_t index, IUnknown* sink);
  ULONG Walk(WalkCall call, void* context);
  size_t FindByAdviseNumber(uint64_t adviseNumber, size_t expected) const;
  // 0 when all 65535 are held.
  DWORD FreeCookie(DWORD candidate);
  void MarkCookie(DWORD cookie, bool used);
  // Removes the connection at index and releases its sink.
  void Drop(size_t index);

  const IID& m_sinkIid;
  XConnectionPointContainerImplBase* m_container = nullptr;
  std::vector<Connection> m_connections;
  // Cookies held by live connections (bit 0 always set: 0 is never handed out); made at the first Advise.
  std::unique_ptr<uint64_t[]> m_cookiesHeld;
  std::unordered_set<IUnknown*> m_sinks;
  uint64_t m_lastAdviseNumber = 0;
};

// One connection point of the owning class T for the sink interface *piid. T derives from it
// (directly or through a fire proxy) and from XUnknown.
template <class T, const IID* piid>
class XConnectionPointImpl : public _XCPLocator {
 public:
  XConnectionPointImpl() : _XCPLocator(*piid) {}

 protected:
  XUnknown* OwnerUnknown() override { return static_cast<T*>(this); }
  ~XConnectionPointImpl() = default;
};

// The class-wide connection map: the class's connection points as types, in map order. Each entry
// is an accessor from the owner to the point, a constant table made once per class.
template <class T>
using XConnectionPointAccessor = _XCPLocator* (*)(T* owner);

template <class T, class Point>
_XCPLocator* XConnectionPointOf(T* owner) {
  return static_cast<Point*>(owner);
}

template <class... Points>
struct XConnectionMap {
  static_assert(sizeof...(Points) > 0, "an event source has at least one connection point");
  static constexpr size_t kSize = sizeof...(Points);
  template <class T>
  static const XConnectionPointAccessor<T>* Accessors() {
    static constexpr XConnectionPointAccessor<T> accessors[] = {&XConnectionPointOf<T, Points>...};
    return accessors;
  }
};

// IConnectionPointContainer over T::ConnectionMap.
template <class T>
class XConnectionPointContainerImpl : public XConnectionPointContainerImplBase, public IConnectionPointContainer {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    return Owner()->ExternalQueryInterface(riid, ppv);
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return Owner()->ExternalAddRef(); }
  ULONG STDMETHODCALLTYPE Release() override { return Owner()->ExternalRelease(); }

  HRESULT STDMETHODCALLTYPE EnumConnectionPoints(IEnumConnectionPoints** out) override {
    _XCPLocator* points[T::ConnectionMap::kSize];
    Collect(points);
    return EnumPoints(points, T::ConnectionMap::kSize, out);
  }
  // CONNECT_E_NOCONNECTION for an interface the object does not source.
  HRESULT STDMETHODCALLTYPE FindConnectionPoint(REFIID riid, IConnectionPoint** out) override {
    _XCPLocator* points[T::ConnectionMap::kSize];
    Collect(points);
    return FindPoint(points, T::ConnectionMap::kSize, riid, out);
  }

 protected:
  // Called by T's constructor: advising on any of its points counts on this container.
  void AttachConnectionPoints() {
    _XCPLocator* points[T::ConnectionMap::kSize];
    Collect(points);
    for (_XCPLocator* point : points) point->SetContainer(this);
  }

 private:
  T* Owner() { return static_cast<T*>(this); }
  void Collect(_XCPLocator** points) {
    const XConnectionPointAccessor<T>* accessors = T::ConnectionMap::template Accessors<T>();
    for (size_t i = 0; i < T::ConnectionMap::kSize; ++i) points[i] = accessors[i](Owner());
  }
};

#pragma GCC diagnostic pop

// The sink-call step of every fire: saves the floating-point state, refuses an index that names
// no connection (E_INVALIDARG, nothing called), makes the connection's client the active one,
// traces when tracing is on, calls the sink through _FireEventImp, and restores both.
HRESULT InvokeSink(_XCPLocator* point, int index, IDispatch* sink, DISPID dispid, REFIID riid, LCID lcid, WORD flags,
                   DISPPARAMS* params, VARIANT* result, EXCEPINFO* excepInfo, UINT* argErr);
// The same step for a caller that has just read the floating-point words (a fire reads them once
// for all its sinks: each sink's scope puts them back before the next sink runs).
HRESULT InvokeSinkFrom(const QzState::FPState& entry, _XCPLocator* point, int index, IDispatch* sink, DISPID dispid,
                       REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO* excepInfo,
                       UINT* argErr);
// The sink's IDispatch::Invoke behind its exception boundary: an exception from the sink is
// reported as "_FireEventImp" and gives E_UNEXPECTED.
HRESULT _FireEventImp(_XCPLocator* point, int index, IDispatch* sink, DISPID dispid, REFIID riid, LCID lcid,
                      WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO* excepInfo, UINT* argErr);

template <class F>
ULONG _XCPLocator::FireToAll(DISPID dispid, DISPPARAMS& params, F&& onResult) {
  VARIANT result;
  VariantInit(&result);
  const QzState::FPState entry = QzState::FPState::Current();
  const ULONG called = WalkConnections([&](size_t index, IUnknown* sink) {
    if (result.vt != VT_EMPTY) VariantClear(&result);
    // The sink pointer came from QueryInterface for a dispatch interface: it is an IDispatch.
    const HRESULT hr = InvokeSinkFrom(entry, this, static_cast<int>(index), static_cast<IDispatch*>(sink), dispid,
                                      IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, &result, nullptr, nullptr);
    onResult(hr, result);
  });
  VariantClear(&result);
  return called;
}

template <class F>
ULONG _XCPLocator::FireToAllWithoutResult(DISPID dispid, DISPPARAMS& params, F&& onResult) {
  const QzState::FPState entry = QzState::FPState::Current();
  return WalkConnections([&](size_t index, IUnknown* sink) {
    onResult(InvokeSinkFrom(entry, this, static_cast<int>(index), static_cast<IDispatch*>(sink), dispid, IID_NULL,
                            LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr));
  });
}

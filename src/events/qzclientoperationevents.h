// CQzClientOperationEvents: how one add-in announces an operation of its own to everyone else, the
// framework's client-operation handlers (FWxClientOperationEvent) first, then the dispatch sinks
// (ClientOperationEventsSink). Made and kept by the Application (ClientOperationEvents); it has no
// framework subscription and fires only when called. Also reached by the framework through the
// private factory, which passes the framework's own id.
#pragma once

#include <windows.h>
#include <oaidl.h>
#include <ocidl.h>

#include <QzTalmaris.h>
#include <QzTalmaris_proxies.h>

#include "xconnectionpoint.h"
#include "xdispatch.h"
#include "xprovideclassinfo.h"
#include "xunknown.h"

class CQzApplicationBase;

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

class CQzClientOperationEvents final : public XUnknown,
                                       public XConnectionPointContainerImpl<CQzClientOperationEvents>,
                                       public XDispatchT3<ClientOperationEventsObject>,
                                       public CProxyClientOperationEventsSink<CQzClientOperationEvents>,
                                       public XProvideClassInfo<CQzClientOperationEvents> {
 public:
  using DispatchPoint = CProxyClientOperationEventsSink<CQzClientOperationEvents>;
  using ConnectionMap = XConnectionMap<DispatchPoint>;

  // application: the creating Application (no reference; it clears the link before it releases
  // this object).
  explicit CQzClientOperationEvents(CQzApplicationBase* application);
  ~CQzClientOperationEvents() override = default;

  CQzApplicationBase** ApplicationLink() { return &m_application; }
  // The object behind an interface of it; null for anything else.
  static CQzClientOperationEvents* FromInterface(IUnknown* object);
  // Whether a fire is calling the sinks now (process-wide).
  static bool IsFiring();

  HRESULT InternalQueryInterface(REFIID riid, void** ppv) override;
  const IID& PrimaryType() override { return CLSID_ClientOperationEvents; }
  ULONG TypeInfoId() override;
  XUnknown* GetXUnknown() override { return this; }

  HRESULT STDMETHODCALLTYPE get_Application(IDispatch** application) override;
  // While an add-in is the active client, a client id that does not name it (as a class id; text
  // that is no class id names nobody) is refused with E_ACCESSDENIED before anything is told. A
  // null code pointer is E_INVALIDARG, nothing told. Otherwise Fire.
  HRESULT STDMETHODCALLTYPE FireClientOperationEvent(BSTR clientId, BSTR operation, EventTimingEnum timing,
                                                     NameValueMap* context, HandlingCodeEnum* code) override;
  HRESULT STDMETHODCALLTYPE get_Parent(IDispatch** parent) override;
  HRESULT STDMETHODCALLTYPE get_Type(ObjectTypeEnum* type) override;

  // The fire without the sender check (the framework's route): the framework's handlers with the
  // context's named entries (skipped for a null id or operation), then, unless a fire is running
  // already (E_UNEXPECTED), every sink with the code passed on from sink to sink. The result is
  // the 32-bit integer a sink most recently returned (0 when none did).
  HRESULT Fire(BSTR clientId, BSTR operation, EventTimingEnum timing, NameValueMap* context, HandlingCodeEnum* code);

  DispatchPoint& Dispatch() { return *this; }

 private:
  void NotifyClientOperationHandlers(BSTR clientId, BSTR operation, NameValueMap* context);
  HRESULT FireClientOperationSinks(BSTR clientId, BSTR operation, EventTimingEnum timing, NameValueMap* context,
                                   HandlingCodeEnum* code);

  CQzApplicationBase* m_application;
};

#pragma GCC diagnostic pop

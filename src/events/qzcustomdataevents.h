// CQzCustomDataEvents: how lower layers ask automation clients for custom data and tell them about
// it (the cross-layer utility's custom-data operations come here). A query hands every sink the
// context and an empty reply map made for it, and collects one map per sink; a notification hands
// every sink two maps. Made and kept by the Application (_CustomDataEvents); without it, or
// without sinks, queries collect nothing and notifications reach nobody.
#pragma once

#include <windows.h>
#include <oaidl.h>
#include <ocidl.h>

#include <QzTalmaris.h>
#include <QzTalmaris_proxies.h>

#include <vector>

#include <qznamevaluemap.h>

#include "xconnectionpoint.h"
#include "xdispatch.h"
#include "xobjectsupport.h"
#include "xunknown.h"

class CQzApplicationBase;

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

class CQzCustomDataEvents final : public XUnknown,
                                  public XObjectSupport,
                                  public XDispatchT3<CustomDataEventsObject>,
                                  public XConnectionPointContainerImpl<CQzCustomDataEvents>,
                                  public CProxyCustomDataEventsSink<CQzCustomDataEvents> {
 public:
  using DispatchPoint = CProxyCustomDataEventsSink<CQzCustomDataEvents>;
  using ConnectionMap = XConnectionMap<DispatchPoint>;
  using Map = CQzNameValueMap::BSTRVariantMap;

  // application: the creating Application (no reference; it clears the link before it releases
  // this object).
  explicit CQzCustomDataEvents(CQzApplicationBase* application);
  ~CQzCustomDataEvents() override = default;

  CQzApplicationBase** ApplicationLink() { return &m_application; }

  HRESULT InternalQueryInterface(REFIID riid, void** ppv) override;
  const IID& PrimaryType() override { return CLSID_CustomDataEvents; }
  ULONG TypeInfoId() override;
  XUnknown* GetXUnknown() override { return this; }

  HRESULT STDMETHODCALLTYPE get_Type(ObjectTypeEnum* type) override;
  HRESULT STDMETHODCALLTYPE get_Application(IDispatch** application) override;
  HRESULT STDMETHODCALLTYPE get_Parent(IDispatch** parent) override;

  // The running Application's object; null when it was never made (this never makes it).
  static CQzCustomDataEvents* FindAppCustomDataEvents();
  // A new NameValueMap holding map's pairs in key order. E_POINTER for a null out; E_FAIL when no
  // map is made; a failing set releases the new map and is returned.
  static HRESULT MakeNameValueMapFromMap(const Map& map, NameValueMap** out);

  // The cross-layer operations: false, with out as it was, when there is no object or the input
  // cannot be converted; otherwise out holds one map per sink and true.
  static bool QueryCustomData(const Map& query, std::vector<Map>& out);
  static bool NotifyCustomData(const Map& first, const Map& second);

  // out is emptied and sized to the sinks; entry i is what sink i (connection order) wrote into the
  // reply map made for it: empty when it wrote nothing, replaced the reply or the reply is not the
  // product's map. E_OUTOFMEMORY when a reply map cannot be made (no further sink is called).
  HRESULT FireCustomDataSinks(NameValueMap* context, std::vector<Map>& out);
  HRESULT FireCustomDataNotifySinks(NameValueMap* first, NameValueMap* second);

  DispatchPoint& Dispatch() { return *this; }

 private:
  CQzApplicationBase* m_application;
};

#pragma GCC diagnostic pop

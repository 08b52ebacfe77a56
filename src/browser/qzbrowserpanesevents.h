// A document's panes events (BrowserPanesEventsObject): one connection point, BrowserPanesSink.
//
// Events 1 and 2 mirror the client node definitions' two client-node events (private factory 69
// and 70); 3, 4 and 5 come from the framework's document events 13, 14 and 15, which the panes
// collection observes on its scene document from the first sink to the last. The sinks' answers
// go back into the framework's event (its flags A and B), through which they cancel a rename,
// allow an action or mark one.
//
// The collection makes the object on first request (in the transient segment) and holds the only
// owning reference; the object keeps a plain pointer back. While anyone else holds it, it holds the
// collection once (_DoRef), so a client holding only the events keeps collection and document.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <QzTalmaris.h>
#include <QzTalmaris_proxies.h>

#include "xconnectionpoint.h"
#include "xdispatch.h"
#include "xfireproxy.h"
#include "xobjectsupport.h"
#include "xunknown.h"

class CQzBrowserPanes;

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

class CQzBrowserPanesEvents final : public XUnknown,
                                    public XObjectSupport,
                                    public XDispatchT3<BrowserPanesEventsObject>,
                                    public XConnectionPointContainerImpl<CQzBrowserPanesEvents>,
                                    public CProxyBrowserPanesSink<CQzBrowserPanesEvents> {
 public:
  using SinkPoint = CProxyBrowserPanesSink<CQzBrowserPanesEvents>;
  using ConnectionMap = XConnectionMap<SinkPoint>;

  explicit CQzBrowserPanesEvents(CQzBrowserPanes* panes);
  ~CQzBrowserPanesEvents() override;

  // The live events object behind an object; null for anything else.
  static CQzBrowserPanesEvents* FromUnknown(IUnknown* object);

  HRESULT InternalQueryInterface(REFIID riid, void** ppv) override;
  const IID& PrimaryType() override { return IID_BrowserPanesEventsObject; }
  ULONG TypeInfoId() override;
  XUnknown* GetXUnknown() override { return this; }
  void _DoRef(bool adding) override;

  void OnFirstAdvise(REFIID) override;
  void OnLastUnadvise(REFIID) override;

  CQzBrowserPanes* Panes() const { return m_panes; }
  size_t SinkCount() const { return ConnectionCount(); }

  // The five events, each to every sink connected at the start until a sink that returned S_OK
  // leaves the code at the event's end: 1 and 5 any code but 514, 2 only 513, 3 and 4 only 515.
  // Each answers S_OK whatever the sinks did.
  HRESULT FirePanesEvent1(BrowserNodeDefinition* definition, NameValueMap* context, LONG* code);
  HRESULT FirePanesEvent2(BrowserNodeDefinition* definition, IDispatch** object, NameValueMap* context, LONG* code);
  HRESULT FirePanesEvent3(BrowserNodeDefinition* definition, BSTR label, LONG timing, NameValueMap* context,
                          LONG* code);
  HRESULT FirePanesEvent4(BrowserNodeDefinition* definition, LONG timing, NameValueMap* context, LONG* code);
  HRESULT FirePanesEvent5(BrowserPaneObject* pane, BrowserNodesEnumerator* nodes, BrowserNode* node, LONG kind,
                          LONG timing, NameValueMap* context, LONG* code);

 private:
  CQzBrowserPanes* m_panes;
};

#pragma GCC diagnostic pop

// Events 1 and 2 for any object: null arguments and an object that is no BrowserNodeDefinition
// are E_INVALIDARG.
HRESULT FirePanesEvent1ForDefinition(CQzBrowserPanesEvents* events, IDispatch* definition, NameValueMap* context,
                                     LONG* code);
HRESULT FirePanesEvent2ForDefinition(CQzBrowserPanesEvents* events, IDispatch* definition, IDispatch** object,
                                     NameValueMap* context, LONG* code);

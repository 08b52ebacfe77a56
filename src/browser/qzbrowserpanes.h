// A document's browser panes (BrowserPanes): the collection through which every browser wrapper of
// the document is found or made.
//
// The document API object holds the collection for the document's life. The collection caches the
// pane wrappers it hands out (tree panes by (arrangement, user-interface handle), ActiveX panes by
// their user-interface identity), holding one reference on each; a wrapper anyone else holds holds
// one reference on the collection, and the collection holds one on its document only while anyone
// besides the document holds it (_DoRef). So there is no cycle: the last client release unwinds
// the wrappers, the collection and the document's extra reference.
//
// The screen side (control panes, the order of panes, the active pane) belongs to the user
// interface's private factory, which is absent headless; every operation has a path without it.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <QzTalmaris.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "rsenotifier.h"
#include "rseref.h"
#include "xdispatch.h"
#include "xobjectsupport.h"
#include "xunknown.h"

class BRxAbsPath;
class BRxArrangement;
class BRxEntry;
class CQzActiveXBrowserPane;
class CQzBrowserPane;
struct QzDefinitionPlacement;
class CQzBrowserNodeDefinition;
class CQzBrowserPanesEvents;
class CQzClientBrowserNodeDefinition;
class CQzClientNodeResources;
class CQzTreeBrowserPane;
class FBxPathedObject;
class FWxSceneDoc;
class _IQzBrowserService;
class _IQzPandeliUIPvtFactory;
class _IQzTalmarisDocumentSupport;

// A tree pane's cache key: the arrangement, then the user-interface handle (0 for none), in the
// database's order of references and then the handle as an unsigned number.
struct QzTreePaneKey {
  RSeFatTransactedRefBase arrangement;
  ULONGLONG handle = 0;
  bool operator<(const QzTreePaneKey& other) const {
    if (arrangement < other.arrangement) return true;
    if (other.arrangement < arrangement) return false;
    return handle < other.handle;
  }
};

// The panes the user interface (or, headless, the browser manager) lists, in display order.
struct QzPaneList {
  std::vector<ULONGLONG> identities;
  std::vector<std::pair<RSeFatTransactedRefBase, ULONGLONG>> trees;
  LONG count = 0;
};

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

class CQzBrowserPanes final : public XUnknown,
                              public XObjectSupport,
                              public XDispatchT3<BrowserPanes>,
                              public RSeObjectObserverM {
 public:
  static constexpr LONG kObjectType = 0x03007A00;

  // Made only by the private factory, over the document's private interface (not referenced: see
  // the reference rule).
  explicit CQzBrowserPanes(_IQzTalmarisDocumentSupport* document);
  ~CQzBrowserPanes() override;

  // The live collection behind an object; null for anything else.
  static CQzBrowserPanes* FromUnknown(IUnknown* object);

  HRESULT InternalQueryInterface(REFIID riid, void** ppv) override;
  const IID& PrimaryType() override { return IID_BrowserPanes; }
  ULONG TypeInfoId() override;
  XUnknown* GetXUnknown() override { return this; }
  void _DoRef(bool adding) override;

  // _IQzObjectSupport: the document's private interface (no reference added).
  HRESULT STDMETHODCALLTYPE GetNativeObject(void** native) override;

  // Internal operations of the browser objects.
  _IQzTalmarisDocumentSupport* Document() const { return m_document; }
  // Null without a document or when it has no scene document.
  FWxSceneDoc* GetSceneDoc() const;
  // The document's client node resources (no reference for the caller), made on first use.
  HRESULT GetClientNodeResources(CQzClientNodeResources** resources);
  HRESULT GetDocumentBrowserSupport(_IQzBrowserService** service);
  HRESULT GetOrCreateTreePane(BRxArrangement* arrangement, ULONGLONG handle, REFIID riid, void** ppv);
  HRESULT GetOrCreateActiveXPane(ULONGLONG identity, REFIID riid, void** ppv);
  void RemoveTreePane(const QzTreePaneKey& key);
  void RemoveActiveXPane(ULONGLONG identity);
  HRESULT GetBrowserNodeForPath(const BRxAbsPath& path, REFIID riid, void** ppv);
  HRESULT ListPanes(QzPaneList& list);
  HRESULT FindPane(const std::wstring& name, size_t position, bool byName, REFIID riid, void** ppv);
  // What makes a transient arrangement's API-made entries transient too (the pane's Transient).
  HRESULT SetEntryTransience(BRxArrangement* arrangement, BRxEntry* entry, bool transient);
  HRESULT MayBecomeTransient(BRxArrangement* arrangement, BRxEntry* entry, bool* may);
  HRESULT FindPersistentOccurrence(BRxEntry* entry, BRxEntry* node, bool* answer);

  // Node definitions (qzbrowserpanesdefinitions.cpp). The cache holds every definition with an
  // entry, by the entry's reference, with one reference; a cached one answers whatever kind is
  // asked. The out value of GetOrCreateNodeDefinition carries no reference.
  HRESULT GetOrCreateNodeDefinition(BRxEntry* entry, bool native, CQzBrowserNodeDefinition** definition);
  HRESULT QueryNodeDefinition(BRxEntry* entry, bool native, REFIID riid, void** ppv);
  // Enters a client definition that has just got its entry, with the cache's reference; the
  // collection is then held once on the definition's behalf, however many hold it.
  HRESULT AddDefinitionToCache(const RSeFatTransactedRefBase& entry, CQzBrowserNodeDefinition* definition);
  // Releases the cache's reference, then erases the entry.
  void RemoveNodeDefinition(RSeFatTransactedRefBase entry);
  // The client definitions made without an entry, whose link the collection clears when it goes.
  void AddUnplacedDefinition(CQzClientBrowserNodeDefinition* definition);
  void RemoveUnplacedDefinition(CQzClientBrowserNodeDefinition* definition);
  void ForgetUnplacedDefinitions();
  // The native definition of the entry that shows an API object; with record the path from below
  // the root down to the entry is collected.
  HRESULT GetNativeDefinitionForObject(IDispatch* object, bool record, std::vector<RSeFatTransactedRefBase>& path,
                                       IDispatch** definition);
  HRESULT FindEntryForNativeObject(BRxEntry* entry, const RSeFatTransactedRefBase& native, bool record,
                                   std::vector<RSeFatTransactedRefBase>& path, BRxEntry** found);
  // The path of the table row entry below start whose id is the string id of the pathed object
  // (rows are found by id, inside representation folders and folders of rows); false for none.
  static bool FindTableEntryPath(const BRxAbsPath& start, BRxAbsPath& found, const FBxPathedObject& object);
  size_t CachedDefinitions() const { return m_definitions.size(); }

  // Placing definitions (qzbrowserpanesadding.cpp). The entry of a definition goes under a parent
  // node (before a before node) or, without parent, to the top of the arrangement; out: the entry.
  HRESULT AddNodeForDefinition(IDispatch* parent, IDispatch* definition, BRxArrangement* arrangement,
                               IDispatch* before, bool flag, BRxEntry** entry);
  HRESULT AddClientNodeEntry(IDispatch* parent, CQzClientBrowserNodeDefinition* definition,
                             BRxArrangement* arrangement, IDispatch* before, bool flag, BRxEntry** entry);
  HRESULT AddNativeNodeEntry(IDispatch* parent, CQzBrowserNodeDefinition* definition, IDispatch* before, bool flag,
                             BRxEntry** entry);
  // A definition's entry as a new child node of a pane's node.
  HRESULT AddChildNode(CQzBrowserPane* pane, IDispatch* parent, IDispatch* definition, IDispatch* before, bool flag,
                       BrowserNode** node);

  // Panes events (qzbrowserpanesevents.cpp). From the first sink of the events object to the last
  // the collection observes its scene document's events 13, 14 and 15 (no scene document, or the
  // notifier refusing: not subscribed); the result is the notifier's.
  bool SubscribePanesEvents(bool subscribe);
  bool IsSubscribed() const { return m_subscribed; }
  // The events object as it is (null until first requested), and made on request (slot 17).
  CQzBrowserPanesEvents* EventsObject() const { return m_eventsObject; }
  CQzBrowserPanesEvents* GetPanesEventsObject();
  const RSeEventMap* GetEventMap() const override;
  // The handlers; each answers false.
  bool OnDocEvent13(const RSeEvent& event);
  bool OnDocEvent14(const RSeEvent& event);
  bool OnDocEvent15(const RSeEvent& event);

  // The cached wrappers now (tests and the leak checks).
  size_t CachedTreePanes() const { return m_treePanes.size(); }
  size_t CachedActiveXPanes() const { return m_activeXPanes.size(); }

  // BrowserPanes.
  HRESULT STDMETHODCALLTYPE get_Application(IDispatch** application) override;
  HRESULT STDMETHODCALLTYPE get_Type(ObjectTypeEnum* type) override;
  HRESULT STDMETHODCALLTYPE get_Count(LONG* count) override;
  HRESULT STDMETHODCALLTYPE get_Item(VARIANT index, BrowserPaneObject** pane) override;
  HRESULT STDMETHODCALLTYPE get__NewEnum(IUnknown** enumerator) override;
  HRESULT STDMETHODCALLTYPE get_ActivePane(BrowserPaneObject** pane) override;
  HRESULT STDMETHODCALLTYPE AddActiveXPane(BSTR name, BSTR progId, BrowserPaneObject** pane) override;
  HRESULT STDMETHODCALLTYPE AddTreePane(BSTR name, BSTR internalName, IDispatch* top,
                                        BrowserPaneObject** pane) override;
  HRESULT STDMETHODCALLTYPE get_ClientNodeResources(IDispatch** resources) override;
  HRESULT STDMETHODCALLTYPE CreateClientNodeDefinition(BSTR label, LONG id, IDispatch* icon, VARIANT toolTip,
                                                       VARIANT openIcon, VARIANT stateIcon, VARIANT stateToolTip,
                                                       IDispatch** definition) override;
  HRESULT STDMETHODCALLTYPE get_PanesEvents(BrowserPanesEventsObject** events) override;
  HRESULT STDMETHODCALLTYPE AddTransientTreePane(BSTR name, BSTR internalName, IDispatch* top,
                                                 BrowserPaneObject** pane) override;
  HRESULT STDMETHODCALLTYPE GetObjectNodeDefinition(IDispatch* object, IDispatch** definition) override;
  HRESULT STDMETHODCALLTYPE FindClientNodeDefinition(BSTR clientId, LONG id, IDispatch** definition) override;
  HRESULT STDMETHODCALLTYPE AddActiveXPaneWithManifest(BSTR name, BSTR progId, BSTR manifest,
                                                       BrowserPaneObject** pane) override;
  HRESULT STDMETHODCALLTYPE GetObjectNodeDefinitionEx(IDispatch* object, VARIANT options,
                                                      IDispatch** definition) override;

 private:
  HRESULT AddTreePaneImpl(BSTR name, BSTR internalName, IDispatch* top, BrowserPaneObject** pane, bool transient);
  // A placement that failed: the definition back as it was (out of the cache under made), then the
  // entry made for it announced deleted and destroyed.
  void UndoPlacement(CQzBrowserNodeDefinition* definition, const QzDefinitionPlacement& before, BRxEntry* made);

  // Slots 9 to 18: E_FAIL without a document, then the out pointer checked and cleared.
  template <class T>
  HRESULT Guarded(T* out);

  std::map<ULONGLONG, CQzActiveXBrowserPane*> m_activeXPanes;
  std::map<QzTreePaneKey, CQzTreeBrowserPane*> m_treePanes;
  std::map<RSeFatTransactedRefBase, CQzBrowserNodeDefinition*> m_definitions;
  std::vector<CQzClientBrowserNodeDefinition*> m_unplaced;
  IUnknown* m_clientNodeResources = nullptr;  // its ClientNodeResources face, with the collection's reference
  CQzClientNodeResources* m_clientNodeResourcesObject = nullptr;
  IUnknown* m_events = nullptr;  // its BrowserPanesEventsObject face, with the collection's reference
  CQzBrowserPanesEvents* m_eventsObject = nullptr;
  _IQzTalmarisDocumentSupport* m_document;
  bool m_subscribed = false;
};

#pragma GCC diagnostic pop

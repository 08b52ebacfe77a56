// Browser panes (BrowserPaneObject): a tree pane over one arrangement of the document's browser,
// or an ActiveX pane hosting a control the user interface made.
//
// Panes are made only by their collection, which caches them. While anyone besides the cache holds
// a pane, the pane holds one reference on the collection; the release that leaves only the cache's
// clears the owner, takes the pane out of the cache and releases the collection (_DoRef). Detach
// (the user interface's, or a deleted pane's) does the same at once: the pane leaves the cache and
// gives back the reference it held on the collection, and from then on every operation that needs
// its collection answers E_FAIL.
//
// Much of a pane is on the screen: the user interface's private factory knows each pane by a native
// handle (0: none). Without the factory or the handle a tree pane answers from its arrangement.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <atlcomcli.h>

#include <QzTalmaris.h>
#include <QzTalmaris_proxies.h>

#include <map>
#include <string>
#include <vector>

#include "rseref.h"
#include "xconnectionpoint.h"
#include "xdispatch.h"
#include "xfireproxy.h"
#include "xobjectsupport.h"
#include "xunknown.h"

class BRxArrangement;
class BRxEntry;
class CQzBrowserPanes;
class RDxNode;

// A browser path as a cache key: the references of its entries from the arrangement's top down,
// compared entry by entry (database, then object id); a proper prefix sorts first.
using QzBrowserPathKey = std::vector<RSeFatTransactedRefBase>;

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

class CQzBrowserPane : public XUnknown,
                       public XObjectSupport,
                       public XDispatchT3<BrowserPaneObject>,
                       public XConnectionPointContainerImpl<CQzBrowserPane>,
                       public CProxyBrowserPaneSink<CQzBrowserPane> {
 public:
  using SinkPoint = CProxyBrowserPaneSink<CQzBrowserPane>;
  using ConnectionMap = XConnectionMap<SinkPoint>;
  static constexpr LONG kObjectType = 0x03007B00;

  ~CQzBrowserPane() override;

  // The live pane behind an object; null for anything else.
  static CQzBrowserPane* FromUnknown(IUnknown* object);

  HRESULT InternalQueryInterface(REFIID riid, void** ppv) override;
  const IID& PrimaryType() override { return IID_BrowserPaneObject; }
  ULONG TypeInfoId() override;
  XUnknown* GetXUnknown() override { return this; }

  // _IQzObjectSupport: the stored native handle (0: E_FAIL with 0 written).
  HRESULT STDMETHODCALLTYPE GetNativeObject(void** native) override;

  CQzBrowserPanes* Owner() const { return m_owner; }
  ULONGLONG StoredHandle() const { return m_handle; }

  // The pane's own operations (tree panes fall back on their arrangement).
  virtual ULONGLONG GetNativePane();
  virtual HRESULT GetArrangement(RSeFatTransactedRefBase* arrangement);
  // Leaves the collection: owner and handle cleared, the cache entry dropped, and the reference the
  // pane held on the collection given back (once).
  virtual void Detach();
  virtual HRESULT GetVisibleName(std::wstring* name);
  virtual HRESULT IsBuiltIn(bool* builtIn);
  virtual HRESULT IsTreeBrowser(bool* tree);
  virtual HRESULT GetInternalName(std::wstring* name);
  virtual HRESULT IsHidden(bool* hidden);
  virtual HRESULT GetDefaultArrangement(RSeFatTransactedRefBase* arrangement);

  // The node and folder caches: the one object of a path while anyone holds it, made on the first
  // request. Empty path or null out E_INVALIDARG; E_FAIL for a node of a pane without collection
  // or scene document. A node over a sheet-metal part's flat pattern is made in the flat
  // pattern's representation.
  HRESULT GetOrCreateBrowserNode(const QzBrowserPathKey& path, REFIID riid, void** ppv);
  HRESULT GetOrCreateBrowserFolder(const QzBrowserPathKey& path, REFIID riid, void** ppv);
  // A new child node of a node of this pane (the collection places the definition's entry).
  HRESULT AddChildNode(IDispatch* parent, IDispatch* definition, IDispatch* before, bool flag, BrowserNode** node);
  // The cache's reference is released before the entry is erased.
  void RemoveCachedNode(const QzBrowserPathKey& path);
  void RemoveCachedFolder(const QzBrowserPathKey& path);

  // Node lookups of the folder and node operations: a node of this library (else E_FAIL; null
  // E_INVALIDARG) and its entry, or the model node the entry shows (E_FAIL for none).
  HRESULT GetNodeEntry(IUnknown* node, BRxEntry** entry);
  HRESULT GetNodeModelObject(IUnknown* node, RDxNode** model);

  // Private factory positions 68 and 75.
  void ReleasePaneControl(IUnknown* control);
  void ClearPaneUIObject() { m_companion = nullptr; }
  IUnknown* Companion() const { return m_companion; }

  // Events (private factory positions 71, 72, 74): the 32-bit value of the last sink's result, 0
  // when no sink was called.
  LONG FireBrowserPaneEvent1();
  LONG FireBrowserPaneEvent2();
  HRESULT FireBrowserPaneEvent3(bool* answered);

  // BrowserPaneObject.
  HRESULT STDMETHODCALLTYPE get_Application(IDispatch** application) override;
  HRESULT STDMETHODCALLTYPE get_Parent(IDispatch** document) override;
  HRESULT STDMETHODCALLTYPE get_Type(ObjectTypeEnum* type) override;
  HRESULT STDMETHODCALLTYPE get_Name(BSTR* name) override;
  HRESULT STDMETHODCALLTYPE put_Name(BSTR name) override;
  HRESULT STDMETHODCALLTYPE get_BuiltIn(VARIANT_BOOL* builtIn) override;
  HRESULT STDMETHODCALLTYPE get_TreeBrowser(VARIANT_BOOL* tree) override;
  HRESULT STDMETHODCALLTYPE Activate() override;
  HRESULT STDMETHODCALLTYPE Deactivate() override;
  HRESULT STDMETHODCALLTYPE Delete() override;
  HRESULT STDMETHODCALLTYPE get_InternalName(BSTR* name) override;
  HRESULT STDMETHODCALLTYPE get_Control(IDispatch** control) override;
  HRESULT STDMETHODCALLTYPE get_TopNode(IDispatch** node) override;
  HRESULT STDMETHODCALLTYPE get_Visible(VARIANT_BOOL* visible) override;
  HRESULT STDMETHODCALLTYPE put_Visible(VARIANT_BOOL visible) override;
  HRESULT STDMETHODCALLTYPE get_Default(VARIANT_BOOL* isDefault) override;
  HRESULT STDMETHODCALLTYPE put_Default(VARIANT_BOOL makeDefault) override;
  HRESULT STDMETHODCALLTYPE get_Transient(VARIANT_BOOL* transient) override;
  HRESULT STDMETHODCALLTYPE put_Transient(VARIANT_BOOL transient) override;
  HRESULT STDMETHODCALLTYPE Reorder(IDispatch* target, VARIANT_BOOL before, IDispatch* first, VARIANT last) override;
  HRESULT STDMETHODCALLTYPE DocumentBrowserOperation() override;
  HRESULT STDMETHODCALLTYPE Refresh() override;
  HRESULT STDMETHODCALLTYPE AddBrowserFolder(BSTR name, VARIANT nodes, IDispatch** folder) override;
  HRESULT STDMETHODCALLTYPE GetBrowserNodeFromObject(IUnknown* object, IDispatch** node) override;
  HRESULT STDMETHODCALLTYPE Update() override;
  HRESULT STDMETHODCALLTYPE get_UserInterfaceCompanion(IUnknown** companion) override;
  HRESULT STDMETHODCALLTYPE GetUserInterfaceState(LONG* value, LONGLONG* data) override;
  HRESULT STDMETHODCALLTYPE SetUserInterfaceState(LONG value, LONGLONG data) override;
  HRESULT STDMETHODCALLTYPE AddBrowserFolderWithOptions(BSTR name, VARIANT options, IDispatch** folder) override;

 protected:
  CQzBrowserPane(ULONGLONG handle, CQzBrowserPanes* owner);
  // The user interface's companion of a pane shown on the screen (kind 0 ActiveX, 1 tree).
  void AttachToUserInterface(LONG kind);
  // The collection's cache removal for this kind of pane.
  virtual void LeaveCache(CQzBrowserPanes* owner) = 0;
  // The reference rule both kinds share.
  void DoRefBody(bool adding);
  // The folder and node operations' steps (qzbrowserpaneops.cpp).
  HRESULT AddPartFeatureFolder(BSTR name, const VARIANT& nodes, IDispatch** folder);
  HRESULT PathOfObjectInOccurrence(IUnknown* object, std::vector<RSeFatTransactedRefBase>& path);
  HRESULT ReorderArguments(IDispatch* target, IDispatch* first, const VARIANT& last, ATL::CComPtr<IDispatch>& lastNode);
  HRESULT MoveNodes(IDispatch* target, VARIANT_BOOL before, IDispatch* first, const VARIANT& last);

  ULONGLONG m_handle;
  CQzBrowserPanes* m_owner;
  std::map<QzBrowserPathKey, IUnknown*> m_nodes;
  std::map<QzBrowserPathKey, IUnknown*> m_folders;
  IUnknown* m_companion = nullptr;
  IUnknown* m_heldControl = nullptr;
  bool m_answered = false;
};

class CQzTreeBrowserPane final : public CQzBrowserPane {
 public:
  CQzTreeBrowserPane(BRxArrangement* arrangement, ULONGLONG handle, CQzBrowserPanes* owner);
  ~CQzTreeBrowserPane() override;

  static CQzTreeBrowserPane* FromUnknown(IUnknown* object);

  void _DoRef(bool adding) override { DoRefBody(adding); }
  ULONGLONG GetNativePane() override;
  HRESULT GetArrangement(RSeFatTransactedRefBase* arrangement) override;
  HRESULT GetVisibleName(std::wstring* name) override;
  HRESULT IsBuiltIn(bool* builtIn) override;
  HRESULT IsTreeBrowser(bool* tree) override;
  HRESULT GetInternalName(std::wstring* name) override;
  HRESULT GetDefaultArrangement(RSeFatTransactedRefBase* arrangement) override;

  // The arrangement now; null once it is gone.
  BRxArrangement* Arrangement() const;

 private:
  void LeaveCache(CQzBrowserPanes* owner) override;

  RSeFatTransactedRefBase m_arrangement;
};

class CQzActiveXBrowserPane final : public CQzBrowserPane {
 public:
  CQzActiveXBrowserPane(ULONGLONG identity, CQzBrowserPanes* owner);
  void _DoRef(bool adding) override { DoRefBody(adding); }

 private:
  void LeaveCache(CQzBrowserPanes* owner) override;
};

#pragma GCC diagnostic pop

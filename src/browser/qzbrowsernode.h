// Browser nodes (BrowserNode): one node of a pane's tree, that is one browser path (the entries from
// the pane's top entry down to the node's own), read through the browser-tree library.
//
// Nodes are made only by their pane's node cache (CQzBrowserPane::GetOrCreateBrowserNode), which
// holds each with one reference, so one path of one pane is one object while anyone holds it.
// While anyone besides the cache holds a node, the node holds its pane once; the release that
// leaves only the cache's takes it out of the cache, which destroys it (_DoRef). A deleted node
// leaves the cache at once and from then on answers E_FAIL to everything but Application and Type.
//
// A node below the top is valid only while every ancestor is: its parent node must give its
// definition, which asks the parent's own validity in turn.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <QzTalmaris.h>

#include "qzbrowserpane.h"
#include "rseref.h"
#include "xdispatch.h"
#include "xobjectsupport.h"
#include "xunknown.h"

class BRxAbsPath;
class BRxEntry;

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

class CQzBrowserNode final : public XUnknown, public XObjectSupport, public XDispatchT3<BrowserNode> {
 public:
  static constexpr LONG kObjectType = 0x0300CE00;

  // Only the pane's node cache makes nodes.
  CQzBrowserNode(const QzBrowserPathKey& path, CQzBrowserPane* pane);
  ~CQzBrowserNode() override;

  // The live node behind an object; null for anything else.
  static CQzBrowserNode* FromUnknown(IUnknown* object);

  HRESULT InternalQueryInterface(REFIID riid, void** ppv) override;
  const IID& PrimaryType() override { return IID_BrowserNode; }
  ULONG TypeInfoId() override;
  XUnknown* GetXUnknown() override { return this; }
  void _DoRef(bool adding) override;

  // The path's references, top first (never empty); the pane (null once deleted or out of the
  // cache); whether the node was deleted.
  const QzBrowserPathKey& PathEntries() const { return m_path; }
  CQzBrowserPane* Pane() const { return m_pane; }
  bool IsDeleted() const { return m_deleted; }
  bool IsTopNode() const { return m_path.size() < 2; }

  // BrowserNode.
  HRESULT STDMETHODCALLTYPE get_Application(IDispatch** application) override;
  HRESULT STDMETHODCALLTYPE get_Parent(IDispatch** parent) override;
  HRESULT STDMETHODCALLTYPE get_Type(ObjectTypeEnum* type) override;
  HRESULT STDMETHODCALLTYPE get_BrowserNodeDefinition(BrowserNodeDefinition** definition) override;
  HRESULT STDMETHODCALLTYPE get_BrowserNodes(BrowserNodesEnumerator** nodes) override;
  HRESULT STDMETHODCALLTYPE AddChild(IDispatch* definition, BrowserNode** node) override;
  HRESULT STDMETHODCALLTYPE DoSelect() override;
  HRESULT STDMETHODCALLTYPE get_Expanded(VARIANT_BOOL* expanded) override;
  HRESULT STDMETHODCALLTYPE put_Expanded(VARIANT_BOOL expanded) override;
  HRESULT STDMETHODCALLTYPE EnsureVisible() override;
  HRESULT STDMETHODCALLTYPE DoPreselect() override;
  HRESULT STDMETHODCALLTYPE get_Selected(VARIANT_BOOL* selected) override;
  HRESULT STDMETHODCALLTYPE get_Visible(VARIANT_BOOL* visible) override;
  HRESULT STDMETHODCALLTYPE put_Visible(VARIANT_BOOL visible) override;
  HRESULT STDMETHODCALLTYPE get_FullPath(BSTR* path) override;
  HRESULT STDMETHODCALLTYPE Delete() override;
  HRESULT STDMETHODCALLTYPE get_AllReferencedNodes(IDispatch* definition, BrowserNodesEnumerator** nodes) override;
  HRESULT STDMETHODCALLTYPE get_AdjustorPrecedenceOverride(VARIANT_BOOL* override_) override;
  HRESULT STDMETHODCALLTYPE put_AdjustorPrecedenceOverride(VARIANT_BOOL override_) override;
  HRESULT STDMETHODCALLTYPE get_NativeObject(IDispatch** object) override;
  HRESULT STDMETHODCALLTYPE get_BrowserFolders(BrowserFoldersEnumerator** folders) override;
  HRESULT STDMETHODCALLTYPE InsertChild(IDispatch* definition, BrowserNode* reference, VARIANT_BOOL before,
                                        BrowserNode** node) override;
  HRESULT STDMETHODCALLTYPE DoHighlight() override;

 private:
  // The screen's side of a node: the user interface's positions 96 to 101 and 108.
  enum class ScreenCall { Select, GetExpanded, SetExpanded, EnsureVisible, Preselect, GetSelected, Highlight };
  HRESULT ScreenOperation(ScreenCall call, bool needsPane, VARIANT_BOOL* answer, bool value);
  HRESULT AddChildImpl(IDispatch* definition, IDispatch* before, bool flag, BrowserNode** node);
  void LeaveCache(CQzBrowserPane* pane);

  bool m_deleted = false;
  QzBrowserPathKey m_path;
  CQzBrowserPane* m_pane;
};

#pragma GCC diagnostic pop

// The node's own entry: the path's last reference resolved. E_INVALIDARG for a null out (else
// cleared); E_FAIL when the reference is null or its entry gone.
HRESULT GetNodeTarget(const CQzBrowserNode* node, BRxEntry** entry);
// The node's path: its pane's arrangement (none for a control pane) and every entry resolved.
// E_FAIL without a pane or when an entry is gone; the pane's failure as it came.
HRESULT GetNodePath(const CQzBrowserNode* node, BRxAbsPath* path);
// The node's entry resolves and so does its model object (a model object that cannot be loaded
// makes it false; none at all is alive).
bool IsNodeTargetAlive(const CQzBrowserNode* node);
// Not deleted, every ancestor gives its definition, and every entry of the path resolves.
bool IsNodeValid(CQzBrowserNode* node);

// Browser node definitions: the API object of one browser entry (not of one node of a pane), whose
// label, visibility and appearance every node showing the entry shares.
//
// A native definition stands for an entry the application made. A client definition stands for an
// add-in's entry (a QzExternalEntry of the common API entry type, identified by "client id:number")
// and may exist before its entry: CreateClientNodeDefinition makes it with its texts held in the
// definition, and placing it in the browser makes the entry and binds it (AttachEntry).
//
// Definitions with an entry live in their collection's definition cache (one reference). While
// anyone besides the cache holds one, the definition holds its collection once; the release that
// leaves only the cache's takes it out of the cache, which destroys it (_DoRef). A client
// definition without an entry neither holds its collection nor is cached: the collection lists it
// and clears its link when the collection goes, after which it answers E_FAIL.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <QzTalmaris.h>
#include <QzTalmaris_proxies.h>

#include <string>
#include <vector>

#include "brxentry.h"
#include "qzrefkey.h"
#include "rseref.h"
#include "xconnectionpoint.h"
#include "xdispatch.h"
#include "xfireproxy.h"
#include "xobjectsupport.h"
#include "apiids.h"
#include "xunknown.h"

class BRxAbsPath;
class BRxEntry;
class BRxExternalAdjustor;
class BRxExternalEntry;
class CQzBrowserPanes;
class CQzClientNodeResources;
class CQzEntryEventsObserver_BN;
class FWxSceneDoc;
class RSeEvent;
class _IQzTalmarisDocumentSupport;

// The display state of a definition at construction (normal), and the range of display states.
inline constexpr LONG kQzNormalDisplayState = 46849;
inline constexpr LONG kQzLastDisplayState = 46869;
// A definition's texts and icon names that mean none.
inline constexpr const wchar_t* kQzNoTooltipText = L"NoTooltip";
inline constexpr const wchar_t* kQzNoOverrideIconName = L"NoOverrideIcon";

// What placing a definition changes, so that a placement that fails can give it back.
struct QzDefinitionPlacement {
  RSeFatTransactedRefBase entry;
  bool hasEntry = false;
  std::wstring icon, stateIcon, openIcon;
};

// Whether an entry is a user folder (of the user-command or part-modeling library, or derived).
bool IsUserFolderEntry(const RSeFatTransactedRefBase& entry);
// The number of a client entry's identifier ("client id:number"): E_FAIL unless the identifier
// has a colon with text after it; the text after the first colon read as a base-10 number.
HRESULT ClientEntryNumber(const BRxExternalEntry* entry, LONG* number);
// The reference key of a browser entry, kept in store (valid until the next key made into it):
// E_UNEXPECTED where the entry's segment holds no editable model, E_FAIL when no key can be made.
HRESULT QzEntryReferenceKey(const BRxEntry* entry, std::vector<BYTE>& store, ULONG* size, BYTE** key);
// The companion the document's attributes factory makes for an API object (its pathed object, its
// object support and type): a factory that fails without one gives its failure, or E_FAIL with
// refusalIsFail.
HRESULT QzDocumentCompanion(_IQzTalmarisDocumentSupport* document, _IQzObjectSupport* object, LONG type,
                            bool refusalIsFail, IDispatch** companion);

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

class CQzBrowserNodeDefinition : public XUnknown, public XObjectSupport {
 public:
  ~CQzBrowserNodeDefinition() override;

  // The live definition behind an object; null for anything else.
  static CQzBrowserNodeDefinition* FromUnknown(IUnknown* object);

  void _DoRef(bool adding) override;

  // _IQzObjectSupport: the entry (E_FAIL when it does not resolve).
  HRESULT STDMETHODCALLTYPE GetNativeObject(void** native) override;

  virtual bool IsNative() const = 0;
  CQzBrowserPanes* Panes() const { return m_panes; }
  void SetPanes(CQzBrowserPanes* panes) { m_panes = panes; }
  // The collection is going: the link is cleared (an unplaced client definition outlives it).
  void ForgetPanes() { m_panes = nullptr; }
  const RSeFatTransactedRefBase& EntryRef() const { return m_entry; }
  // The entry when the reference resolves; else null.
  BRxEntry* Entry() const;
  bool HasEntry() const { return m_hasEntry; }

  // Valid: the collection and its scene document exist and, with an entry, the entry resolves;
  // without one, the definition was not deleted.
  bool IsDefinitionValid() const;
  // The path whose context reads and names the entry's properties: the first path of the entry
  // in the path translator without its last entry, else the translator with the entry.
  HRESULT GetEntryContextPath(BRxEntry* entry, BRxAbsPath* path) const;
  // Binds the entry: the reference, the has-entry flag and the adjustor names the entry has.
  virtual HRESULT AttachEntry(BRxEntry* entry);
  // The adjustor of a definition's name: the entry's slot adjustor of that name, else the global
  // one, else one the entry carries; without an entry the global one while the document's client
  // node resources count the name active. Null for none or an invalid definition.
  BRxExternalAdjustor* FindAdjustorByName(const std::wstring& name) const;
  // Whether an entry shows in a context (false for none).
  static bool EntryShouldDisplay(BRxEntry* entry, const BRxAbsPath& context);

  QzDefinitionPlacement SavePlacement() const;
  void RestorePlacement(const QzDefinitionPlacement& placement);

  // Events of the entry (qzdefinitionevents.cpp). While a sink is connected the definition keeps
  // an observer on its entry; the entry's events 5 and 6 (after and before a rename) reach the
  // sinks through OnEntryEvent, and a sink answering 515 to the before-rename refuses it.
  void AttachEntryObserver();
  void DetachEntryObserver();
  // The observer is going (its destructor).
  void ForgetEntryObserver(const CQzEntryEventsObserver_BN* observer) {
    if (m_entryObserver == observer) m_entryObserver = nullptr;
  }
  bool HasEntryObserver() const { return m_entryObserver != nullptr; }
  virtual HRESULT OnEntryEvent(const RSeEvent* event) = 0;
  // The container's refresh hook: observes the entry again while sinks are connected (a
  // definition placed while sinks listen starts observing its new entry).
  virtual void RefreshEntrySubscription() = 0;

  const std::wstring& IconName() const { return m_iconName; }
  const std::wstring& StateIconName() const { return m_stateIconName; }
  const std::wstring& OpenIconName() const { return m_openIconName; }

  // Appearance (qznodeappearance.cpp). Adjustor names: "<database>:<display text>:" for an entry,
  // then its number and ":" (the prefix without the number finds adjustors made before a renumber).
  HRESULT BuildAdjustorNamePrefix(BRxEntry* entry, std::wstring* prefix) const;
  HRESULT BuildAdjustorName(BRxEntry* entry, std::wstring* name) const;
  // The first adjustor the entry carries whose name contains the text; none: S_OK and null.
  static HRESULT FindAdjustorContaining(BRxEntry* entry, const std::wstring& text, BRxExternalAdjustor** adjustor);
  // The document's client node resources (no reference added).
  HRESULT GetOwnerClientNodeResources(CQzClientNodeResources** resources) const;
  // Mask bits: 1 background colour, 2 foreground colour, 4 font style; a null value resets that
  // kind to the default (and makes no adjustor where the entry has none).
  HRESULT ApplyEntryAppearance(BRxEntry* entry, ULONG mask, const COLORREF* foreground, const COLORREF* background,
                               const ULONG* fontStyle);
  enum class IconSlot { Icon, StateIcon, OpenIcon };
  // A resource (null: none) as the entry's icon, state icon or open icon; name is the definition's
  // adjustor name of that slot.
  HRESULT SetIconResource(std::wstring& name, IconSlot slot, IDispatch* resource);
  HRESULT GetIconResourceByName(const std::wstring& name, IDispatch** resource);
  std::wstring& IconNameField(IconSlot slot);

  // Display states (qzdisplaystates.cpp).
  HRESULT DisplayStateToStateIcon(LONG state, ULONG* icon);
  // The state icon of an icon state as the first (second: the second) state icon.
  HRESULT SetStateIconOfState(LONG state, bool second);
  HRESULT SetStateIconOverride(ULONG icon, ULONG stateType, bool second);
  HRESULT ClearStateIconOfDisplayState(LONG state, bool second);
  HRESULT ApplyAppearanceToTree(BRxEntry* entry, ULONG mask, LONG state, const COLORREF* foreground,
                                const COLORREF* background, const ULONG* fontStyle);
  HRESULT ApplyAppearanceToSubtree(BRxEntry* node, BRxEntry* target, ULONG mask, LONG state, bool found,
                                   const COLORREF* foreground, const COLORREF* background, const ULONG* fontStyle);

 protected:
  // Takes no reference on the collection (the reference rule does).
  CQzBrowserNodeDefinition(CQzBrowserPanes* panes, BRxEntry* entry, std::wstring icon, std::wstring stateIcon,
                           std::wstring openIcon);

  // The bodies of the common members.
  HRESULT ApplicationBody(IDispatch** application);
  HRESULT ParentBody(IDispatch** document);
  HRESULT IsTransientBody(VARIANT_BOOL* transient);
  HRESULT VisibleBody(VARIANT_BOOL* visible);
  HRESULT PutVisibleBody(VARIANT_BOOL visible);
  // Tool tips of the entry: 0 the tool tip, 1 the state tool tip, 2 the second-state tool tip.
  HRESULT ToolTipBody(int kind, BSTR* tip);
  HRESULT PutToolTipBody(int kind, BSTR tip);
  // The entry's icon, open icon or state icon as a picture.
  HRESULT IconPictureBody(BRxEntry::Slot slot, IDispatch** picture);
  HRESULT IconResourceBody(IconSlot slot, IDispatch** resource) {
    return GetIconResourceByName(IconNameField(slot), resource);
  }
  HRESULT PutIconResourceBody(IconSlot slot, IDispatch* resource) {
    return SetIconResource(IconNameField(slot), slot, resource);
  }
  // The native definition's display states, read back from the entry's adjustors.
  HRESULT NativeDisplayState(bool second, LONG* state);
  HRESULT SetNativeDisplayState(LONG state, bool second);
  // The scene document of a valid definition; null otherwise.
  FWxSceneDoc* SceneDoc() const;
  // OnEntryEvent of both kinds: fire(label, timing, context, code) is the kind's label event.
  template <class Fire>
  HRESULT EntryEventBody(const RSeEvent* event, bool needsValid, Fire&& fire);

  CQzBrowserPanes* m_panes;
  RSeFatTransactedRefBase m_entry;
  std::wstring m_iconName;
  std::wstring m_stateIconName;
  std::wstring m_openIconName;
  bool m_deleted = false;
  bool m_hasEntry = false;
  CQzEntryEventsObserver_BN* m_entryObserver = nullptr;
};

// A kind: the common members over its dispatch interface.
template <class Kind, const IID& KindIid, LONG TypeCode>
class CQzBrowserNodeDefinitionBase : public CQzBrowserNodeDefinition, public XDispatchT3<Kind> {
 public:
  using CQzBrowserNodeDefinition::CQzBrowserNodeDefinition;

  const IID& PrimaryType() override { return KindIid; }
  ULONG TypeInfoId() override {
    static ULONG cache = 0xFFFFFFFFu;
    return ApiTypeInfoId(KindIid, cache);
  }
  XUnknown* GetXUnknown() override { return this; }
  const IID* STDMETHODCALLTYPE GetDispatchIID() override { return &KindIid; }

  HRESULT STDMETHODCALLTYPE get_Application(IDispatch** application) override { return ApplicationBody(application); }
  HRESULT STDMETHODCALLTYPE get_Parent(IDispatch** document) override { return ParentBody(document); }
  HRESULT STDMETHODCALLTYPE get_Type(ObjectTypeEnum* type) override {
    if (!type) return E_INVALIDARG;
    *type = static_cast<ObjectTypeEnum>(TypeCode);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_IsNative(VARIANT_BOOL* native) override {
    if (!native) return E_INVALIDARG;
    *native = IsNative() ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_IsTransient(VARIANT_BOOL* transient) override { return IsTransientBody(transient); }
  HRESULT STDMETHODCALLTYPE _Reserved1(IUnknown** out) override { return out ? E_NOTIMPL : E_INVALIDARG; }
  HRESULT STDMETHODCALLTYPE get_Visible(VARIANT_BOOL* visible) override { return VisibleBody(visible); }
  HRESULT STDMETHODCALLTYPE put_Visible(VARIANT_BOOL visible) override { return PutVisibleBody(visible); }

  // Appearance: the entry's bodies; each kind overrides what differs.
  HRESULT STDMETHODCALLTYPE get_StateToolTip(BSTR* tip) override { return ToolTipBody(1, tip); }
  HRESULT STDMETHODCALLTYPE put_StateToolTip(BSTR tip) override { return PutToolTipBody(1, tip); }
  HRESULT STDMETHODCALLTYPE get_ToolTip(BSTR* tip) override { return ToolTipBody(0, tip); }
  HRESULT STDMETHODCALLTYPE put_ToolTip(BSTR tip) override { return PutToolTipBody(0, tip); }
  HRESULT STDMETHODCALLTYPE get_SecondStateToolTip(BSTR* tip) override { return ToolTipBody(2, tip); }
  HRESULT STDMETHODCALLTYPE put_SecondStateToolTip(BSTR tip) override { return PutToolTipBody(2, tip); }
  HRESULT STDMETHODCALLTYPE get_OpenIconResource(IDispatch** resource) override {
    return IconResourceBody(IconSlot::OpenIcon, resource);
  }
  HRESULT STDMETHODCALLTYPE put_OpenIconResource(IDispatch* resource) override {
    return PutIconResourceBody(IconSlot::OpenIcon, resource);
  }
  HRESULT STDMETHODCALLTYPE get_StateIconResource(IDispatch** resource) override {
    return IconResourceBody(IconSlot::StateIcon, resource);
  }
  HRESULT STDMETHODCALLTYPE put_StateIconResource(IDispatch* resource) override {
    return PutIconResourceBody(IconSlot::StateIcon, resource);
  }
  HRESULT STDMETHODCALLTYPE get_IconResource(IDispatch** resource) override {
    return IconResourceBody(IconSlot::Icon, resource);
  }
  HRESULT STDMETHODCALLTYPE put_IconResource(IDispatch* resource) override {
    return PutIconResourceBody(IconSlot::Icon, resource);
  }

 protected:
  template <class T>
  static HRESULT OutNotImpl(T* out) {
    if (!out) return E_INVALIDARG;
    *out = T();
    return E_NOTIMPL;
  }
};

class CQzNativeBrowserNodeDefinition final
    : public CQzBrowserNodeDefinitionBase<NativeBrowserNodeDefinitionObject, IID_NativeBrowserNodeDefinitionObject,
                                          kNativeBrowserNodeDefinitionObject>,
      public XConnectionPointContainerImpl<CQzNativeBrowserNodeDefinition>,
      public CProxyBrowserNodeDefinitionSink<CQzNativeBrowserNodeDefinition> {
 public:
  using SinkPoint = CProxyBrowserNodeDefinitionSink<CQzNativeBrowserNodeDefinition>;
  using ConnectionMap = XConnectionMap<SinkPoint>;

  CQzNativeBrowserNodeDefinition(CQzBrowserPanes* panes, BRxEntry* entry, std::wstring icon = {},
                                 std::wstring stateIcon = {}, std::wstring openIcon = {});
  ~CQzNativeBrowserNodeDefinition() override;

  HRESULT InternalQueryInterface(REFIID riid, void** ppv) override;
  bool IsNative() const override { return true; }
  void OnFirstAdvise(REFIID) override { AttachEntryObserver(); }
  void OnLastUnadvise(REFIID) override { DetachEntryObserver(); }
  HRESULT OnEntryEvent(const RSeEvent* event) override;
  void RefreshEntrySubscription() override { RefreshSubscription(DIID_BrowserNodeDefinitionSink); }

  HRESULT STDMETHODCALLTYPE get_Label(BSTR* label) override;
  HRESULT STDMETHODCALLTYPE get_OpenIcon(IDispatch** icon) override {
    return IconPictureBody(BRxEntry::Slot::OpenIcon, icon);
  }
  HRESULT STDMETHODCALLTYPE get_Icon(IDispatch** icon) override { return IconPictureBody(BRxEntry::Slot::Icon, icon); }
  HRESULT STDMETHODCALLTYPE get_StateIcon(IDispatch** icon) override {
    return IconPictureBody(BRxEntry::Slot::StateIcon, icon);
  }
  HRESULT STDMETHODCALLTYPE get_DisplayState(LONG* state) override { return NativeDisplayState(false, state); }
  HRESULT STDMETHODCALLTYPE put_DisplayState(LONG state) override { return SetNativeDisplayState(state, false); }
  HRESULT STDMETHODCALLTYPE get_SecondDisplayState(LONG* state) override { return NativeDisplayState(true, state); }
  HRESULT STDMETHODCALLTYPE put_SecondDisplayState(LONG state) override { return SetNativeDisplayState(state, true); }
  HRESULT STDMETHODCALLTYPE get_NativeObject(IDispatch** object) override;
  HRESULT STDMETHODCALLTYPE get_IsLabelModified(VARIANT_BOOL* modified) override;
};

class CQzClientBrowserNodeDefinition final
    : public CQzBrowserNodeDefinitionBase<ClientBrowserNodeDefinitionObject, IID_ClientBrowserNodeDefinitionObject,
                                          kClientBrowserNodeDefinitionObject>,
      public IQzReferenceKey,
      public XConnectionPointContainerImpl<CQzClientBrowserNodeDefinition>,
      public CProxyClientBrowserNodeDefinitionSink<CQzClientBrowserNodeDefinition> {
 public:
  using SinkPoint = CProxyClientBrowserNodeDefinitionSink<CQzClientBrowserNodeDefinition>;
  using ConnectionMap = XConnectionMap<SinkPoint>;

  // A new definition without an entry (CreateClientNodeDefinition).
  CQzClientBrowserNodeDefinition(CQzBrowserPanes* panes, std::wstring label, std::wstring clientId, ULONG id,
                                 std::wstring icon, std::wstring stateIcon, std::wstring openIcon,
                                 std::wstring toolTip, std::wstring stateToolTip);
  // The definition of an existing entry (the cache).
  CQzClientBrowserNodeDefinition(CQzBrowserPanes* panes, BRxEntry* entry, std::wstring icon = {},
                                 std::wstring stateIcon = {}, std::wstring openIcon = {}, std::wstring toolTip = {},
                                 std::wstring stateToolTip = {});
  ~CQzClientBrowserNodeDefinition() override;

  // The live client definition behind an object; null for anything else.
  static CQzClientBrowserNodeDefinition* FromUnknown(IUnknown* object);

  HRESULT InternalQueryInterface(REFIID riid, void** ppv) override;
  bool IsNative() const override { return false; }
  void OnFirstAdvise(REFIID) override { AttachEntryObserver(); }
  void OnLastUnadvise(REFIID) override { DetachEntryObserver(); }
  HRESULT OnEntryEvent(const RSeEvent* event) override;
  void RefreshEntrySubscription() override { RefreshSubscription(DIID_ClientBrowserNodeDefinitionSink); }
  // The two client-node events the framework and the user interface raise through the private
  // factory, for a path of the entry: to this definition's sinks, then to the panes events.
  void FireNodeDefinitionEvent1(const BRxAbsPath& path);
  void FireNodeDefinitionEvent2(const BRxAbsPath& path, LONG value);
  void _DoRef(bool adding) override;
  HRESULT AttachEntry(BRxEntry* entry) override;

  // _IQzObjectSupport: the entry by its database id with the client type.
  HRESULT STDMETHODCALLTYPE GetPathedObject(FBxPathedObject& object) override;

  const std::wstring& ClientId() const { return m_clientId; }
  ULONG StoredId() const { return m_id; }
  LONG GetStoredDisplayState() const { return m_displayState; }
  void SetStoredDisplayState(LONG state) { m_displayState = state; }

  // ClientBrowserNodeDefinitionObject.
  HRESULT STDMETHODCALLTYPE get_Label(BSTR* label) override;
  HRESULT STDMETHODCALLTYPE put_Label(BSTR label) override;
  HRESULT STDMETHODCALLTYPE get_Id(LONG* id) override;
  HRESULT STDMETHODCALLTYPE Delete() override;
  HRESULT STDMETHODCALLTYPE GetReferenceKey(SAFEARRAY** key, LONG keyContext) override;
  HRESULT STDMETHODCALLTYPE get_DocumentCompanion(IDispatch** companion) override;
  HRESULT STDMETHODCALLTYPE get_IsInUse(VARIANT_BOOL* inUse) override;
  HRESULT STDMETHODCALLTYPE put_IconResource(IDispatch* resource) override;
  HRESULT STDMETHODCALLTYPE get_IconResource(IDispatch** resource) override;
  // Without an entry the texts and the first display state are the definition's own.
  HRESULT STDMETHODCALLTYPE get_StateToolTip(BSTR* tip) override { return ClientToolTip(1, tip); }
  HRESULT STDMETHODCALLTYPE put_StateToolTip(BSTR tip) override { return PutClientToolTip(1, tip); }
  HRESULT STDMETHODCALLTYPE get_ToolTip(BSTR* tip) override { return ClientToolTip(0, tip); }
  HRESULT STDMETHODCALLTYPE put_ToolTip(BSTR tip) override { return PutClientToolTip(0, tip); }
  HRESULT STDMETHODCALLTYPE get_SecondStateToolTip(BSTR* tip) override { return ClientToolTip(2, tip); }
  HRESULT STDMETHODCALLTYPE put_SecondStateToolTip(BSTR tip) override { return PutClientToolTip(2, tip); }
  HRESULT STDMETHODCALLTYPE get_DisplayState(LONG* state) override;
  HRESULT STDMETHODCALLTYPE put_DisplayState(LONG state) override;
  HRESULT STDMETHODCALLTYPE get_SecondDisplayState(LONG* state) override;
  HRESULT STDMETHODCALLTYPE put_SecondDisplayState(LONG state) override;

  // IQzReferenceKey.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    return ExternalQueryInterface(riid, ppv);
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ExternalAddRef(); }
  ULONG STDMETHODCALLTYPE Release() override { return ExternalRelease(); }
  HRESULT STDMETHODCALLTYPE get_ObjectType(GUID* type) override;
  HRESULT STDMETHODCALLTYPE get_Key(LONG context, ULONG* size, BYTE** key) override;
  HRESULT STDMETHODCALLTYPE get_TransientKey(ULONG* key) override;
  HRESULT STDMETHODCALLTYPE get_RevisionId(ULONG* revision) override;

 private:
  BRxExternalEntry* ExternalEntry() const;
  std::wstring& StoredToolTip(int kind);
  HRESULT ClientToolTip(int kind, BSTR* tip);
  HRESULT PutClientToolTip(int kind, BSTR tip);
  HRESULT SetClientDisplayState(LONG state, bool second);

  std::wstring m_label;
  std::wstring m_clientId;
  ULONG m_id = 0;
  std::wstring m_toolTip;
  std::wstring m_stateToolTip;
  std::wstring m_secondStateToolTip;
  LONG m_displayState = kQzNormalDisplayState;
  // The bytes of the last get_Key.
  std::vector<BYTE> m_key;
};

#pragma GCC diagnostic pop

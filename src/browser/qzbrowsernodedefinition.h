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
class BRxExternalEntry;
class CQzBrowserPanes;
class FWxSceneDoc;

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
  // The adjustor of a definition's name: the entry's own, else the global or external one of
  // that name; without an entry the client node resources decide (none until they exist).
  bool FindAdjustorByName(const std::wstring& name) const;
  // Whether an entry shows in a context (false for none).
  static bool EntryShouldDisplay(BRxEntry* entry, const BRxAbsPath& context);

  QzDefinitionPlacement SavePlacement() const;
  void RestorePlacement(const QzDefinitionPlacement& placement);

  const std::wstring& IconName() const { return m_iconName; }
  const std::wstring& StateIconName() const { return m_stateIconName; }
  const std::wstring& OpenIconName() const { return m_openIconName; }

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
  // The scene document of a valid definition; null otherwise.
  FWxSceneDoc* SceneDoc() const;

  CQzBrowserPanes* m_panes;
  RSeFatTransactedRefBase m_entry;
  std::wstring m_iconName;
  std::wstring m_stateIconName;
  std::wstring m_openIconName;
  bool m_deleted = false;
  bool m_hasEntry = false;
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

  // Appearance: tool tips and display states come with the definitions' appearance.
  HRESULT STDMETHODCALLTYPE get_StateToolTip(BSTR* tip) override { return OutNotImpl(tip); }
  HRESULT STDMETHODCALLTYPE put_StateToolTip(BSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_ToolTip(BSTR* tip) override { return OutNotImpl(tip); }
  HRESULT STDMETHODCALLTYPE put_ToolTip(BSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_DisplayState(LONG* state) override { return OutNotImpl(state); }
  HRESULT STDMETHODCALLTYPE put_DisplayState(LONG) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_SecondDisplayState(LONG* state) override { return OutNotImpl(state); }
  HRESULT STDMETHODCALLTYPE put_SecondDisplayState(LONG) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_SecondStateToolTip(BSTR* tip) override { return OutNotImpl(tip); }
  HRESULT STDMETHODCALLTYPE put_SecondStateToolTip(BSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_OpenIconResource(IDispatch** resource) override { return OutNotImpl(resource); }
  HRESULT STDMETHODCALLTYPE put_OpenIconResource(IDispatch*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_StateIconResource(IDispatch** resource) override { return OutNotImpl(resource); }
  HRESULT STDMETHODCALLTYPE put_StateIconResource(IDispatch*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_IconResource(IDispatch** resource) override { return OutNotImpl(resource); }
  HRESULT STDMETHODCALLTYPE put_IconResource(IDispatch*) override { return E_NOTIMPL; }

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

  HRESULT STDMETHODCALLTYPE get_Label(BSTR* label) override;
  HRESULT STDMETHODCALLTYPE get_OpenIcon(IDispatch** icon) override { return OutNotImpl(icon); }
  HRESULT STDMETHODCALLTYPE get_Icon(IDispatch** icon) override { return OutNotImpl(icon); }
  HRESULT STDMETHODCALLTYPE get_StateIcon(IDispatch** icon) override { return OutNotImpl(icon); }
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
  HRESULT STDMETHODCALLTYPE put_IconResource(IDispatch* resource) override {
    return resource ? E_NOTIMPL : E_INVALIDARG;
  }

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

// A document's ClientNodeResources: the add-ins' icon resources of its browser. A resource is a
// named external adjustor of the browser library ("client id:resource id"); the members are the
// adjustors of the library's table (in name order) that belong to this document. The collection
// adds the names it saw deleted and the resource objects it handed out, and makes the adjustors
// of the resources and of the node definitions' own appearance (CreateClientExternalAdjustor).
#pragma once

#include <windows.h>
#include <unknwn.h>

#include <array>
#include <map>
#include <string>

#include <QzTalmaris.h>

#include "xdispatch.h"
#include "xobjectsupport.h"
#include "xunknown.h"

class BRxEntry;
class BRxExternalAdjustor;
class CQzBrowserPanes;
class CQzClientNodeResource;
class RSeDatabase;

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

class CQzClientNodeResources final : public XUnknown,
                                     public XObjectSupport,
                                     public XDispatchT3<ClientNodeResources> {
 public:
  explicit CQzClientNodeResources(CQzBrowserPanes* panes);
  ~CQzClientNodeResources() override;

  // The resource key: the client id, a colon and the resource id in decimal.
  static std::wstring ResourceKey(BSTR clientId, LONG resourceId);

  // The cached or a new resource object (no reference for the caller): E_INVALIDARG when no
  // adjustor bears the name, E_FAIL for a name marked deleted.
  HRESULT GetOrCreateNodeResource(const std::wstring& name, CQzClientNodeResource** resource);
  HRESULT QueryNodeResource(const std::wstring& name, REFIID riid, void** out);
  // True for a name not marked deleted.
  bool IsResourceNameActive(const std::wstring& name) const;
  void SetResourceNameActive(const std::wstring& name, bool active);
  // A resource object leaving the cache (its last client went): the cache's reference goes.
  void DropNodeResource(const std::wstring& name);
  // Whether the adjustor belongs to this document: bound to its database, or carried by an entry
  // of its database in one of its arrangements (carried: by any entry found on the way).
  HRESULT FindAdjustorUse(const BRxExternalAdjustor* adjustor, bool* belongs, bool* carried);
  // A named adjustor made from pictures (each one that is given becomes a bitmap first; the first
  // failure makes nothing) and texts (null: none), bound to this document's database.
  HRESULT CreateClientExternalAdjustor(const std::wstring& name, BRxExternalAdjustor** adjustor,
                                       const std::wstring& clientId, const std::array<IUnknown*, 6>& pictures,
                                       const std::wstring* toolTip, const std::wstring* stateToolTip,
                                       const std::wstring* secondStateToolTip);

  CQzBrowserPanes* Panes() const { return m_panes; }
  size_t CachedResources() const { return m_cache.size(); }

  HRESULT InternalQueryInterface(REFIID riid, void** ppv) override;
  const IID& PrimaryType() override { return IID_ClientNodeResources; }
  ULONG TypeInfoId() override;
  void _DoRef(bool adding) override;
  XUnknown* GetXUnknown() override { return this; }

  HRESULT STDMETHODCALLTYPE get_Application(IDispatch** Result) override;
  HRESULT STDMETHODCALLTYPE get_Type(ObjectTypeEnum* Result) override;
  HRESULT STDMETHODCALLTYPE get_Count(LONG* Result) override;
  // Outside 1 to Count: E_INVALIDARG.
  HRESULT STDMETHODCALLTYPE get_Item(LONG Index, ClientNodeResource** Result) override;
  HRESULT STDMETHODCALLTYPE get_ItemById(BSTR ClientId, LONG ResourceId, ClientNodeResource** Result) override;
  HRESULT STDMETHODCALLTYPE get__NewEnum(IUnknown** Result) override;
  HRESULT STDMETHODCALLTYPE Add(BSTR ClientId, LONG ResourceId, IDispatch* Icon, ClientNodeResource** Result) override;
  HRESULT STDMETHODCALLTYPE AddFromResourceMap(BSTR ClientId, LONG ResourceId, BSTR ImageId,
                                               ClientNodeResource** Result) override;

 private:
  // Calls visit(name) for every member in name order; visit answers false to stop. A failure of
  // the walk is returned.
  template <class Visit>
  HRESULT ForEachMember(Visit&& visit);
  HRESULT IsAdjustorNameInUse(const BRxExternalAdjustor* adjustor, BRxEntry* entry, RSeDatabase* database,
                              bool lightweight, int depth, bool* belongs, bool* carried);
  // Add's test of an existing adjustor: E_INVALIDARG when it belongs here; a deleted name active again.
  HRESULT PrepareNewResource(const std::wstring& key);

  std::map<std::wstring, bool> m_names;
  std::map<std::wstring, CQzClientNodeResource*> m_cache;
  CQzBrowserPanes* m_panes;
};

#pragma GCC diagnostic pop

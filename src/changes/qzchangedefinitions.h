// CQzChangeDefinitions: one add-in's change definitions, by internal name in UTF-16 code-unit
// order (exact, case-sensitive). The change manager makes it for a client id and holds it with one
// reference; while anyone else holds it, it holds one reference on the manager. Deleting its last
// definition drops it from the manager. A dropped collection still answers its own methods, but
// what it holds is no longer reachable through the manager.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <QzTalmaris.h>

#include <string>

#include "qzchangedefinitionregistry.h"
#include "xdispatch.h"
#include "xunknown.h"

class CQzChangeDefinition;
class CQzChangeManager;

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

class CQzChangeDefinitions final : public XUnknown, public XDispatchT3<ChangeDefinitions> {
 public:
  // No definitions, no reference yet.
  CQzChangeDefinitions(std::wstring clientId, CQzChangeManager* manager);

  const std::wstring& ClientId() const { return m_clientId; }
  // Null once the manager has dropped the collection.
  CQzChangeManager* Manager() const { return m_manager.Get(); }
  // The definition registered under the name (exact), without a reference; null when none.
  CQzChangeDefinition* Find(const std::wstring& internalName) const;

  // The manager drops the collection: link cleared, the reference held on the manager given back.
  void LeaveManager();
  // The definition leaves the map (its link cleared, its reference released); when the map is then
  // empty and the manager still holds the collection, the manager drops it.
  void RemoveDefinition(CQzChangeDefinition* definition);

  HRESULT InternalQueryInterface(REFIID riid, void** ppv) override;
  // No coclass: the interface.
  const IID& PrimaryType() override { return IID_ChangeDefinitions; }
  ULONG TypeInfoId() override;
  void _DoRef(bool adding) override;
  XUnknown* GetXUnknown() override { return this; }

  HRESULT STDMETHODCALLTYPE get_Application(IDispatch** application) override;
  HRESULT STDMETHODCALLTYPE get_Type(ObjectTypeEnum* type) override;
  HRESULT STDMETHODCALLTYPE get_ClientId(BSTR* clientId) override;
  HRESULT STDMETHODCALLTYPE Add(BSTR internalName, BSTR displayName, ChangeDefinitionObject** definition) override;
  HRESULT STDMETHODCALLTYPE get_Item(VARIANT index, ChangeDefinitionObject** definition) override;
  HRESULT STDMETHODCALLTYPE get_Count(LONG* count) override;
  HRESULT STDMETHODCALLTYPE get__NewEnum(IUnknown** enumerator) override;
  HRESULT STDMETHODCALLTYPE Delete() override;

 private:
  ~CQzChangeDefinitions() override;
  // Every definition leaves and is released; the map ends empty.
  void DropAll();

  const std::wstring m_clientId;
  QzOwnerLink<CQzChangeDefinitions, CQzChangeManager> m_manager;
  QzRegistryMap<CQzChangeDefinition> m_definitions;
};

#pragma GCC diagnostic pop

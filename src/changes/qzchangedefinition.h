// CQzChangeDefinition: one add-in command of a ChangeDefinitions collection, under its internal
// name. It makes the command's change processors and fires ChangeDefinitionSink when a recorded
// run is replayed, so that the add-in makes a fresh processor.
//
// Lifetime: the collection holds the definition with one reference. While anyone else holds it (a
// client, a processor) the definition holds one reference on its collection. Releasing it never
// unregisters it: only Delete, the collection's Delete or the collection's end drops it, and a
// dropped definition answers E_FAIL where it needs the collection.
#pragma once

#include <windows.h>
#include <oaidl.h>
#include <ocidl.h>

#include <QzTalmaris.h>
#include <QzTalmaris_proxies.h>

#include <string>
#include <vector>

#include "qzchangedefinitionregistry.h"
#include "xconnectionpoint.h"
#include "xdispatch.h"
#include "xobjectsupport.h"
#include "xprovideclassinfo.h"
#include "xunknown.h"

class CQzChangeDefinitions;
class CQzChangeProcessor;

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

class CQzChangeDefinition final : public XUnknown,
                                  public XObjectSupport,
                                  public XDispatchT3<ChangeDefinitionObject>,
                                  public XConnectionPointContainerImpl<CQzChangeDefinition>,
                                  public CProxyChangeDefinitionSink<CQzChangeDefinition>,
                                  public XProvideClassInfo<CQzChangeDefinition> {
 public:
  using SinkPoint = CProxyChangeDefinitionSink<CQzChangeDefinition>;
  using ConnectionMap = XConnectionMap<SinkPoint>;

  // Command type 1, no processors, no reference yet.
  CQzChangeDefinition(std::wstring internalName, std::wstring displayName, CQzChangeDefinitions* collection);

  const std::wstring& InternalName() const { return m_internalName; }
  const std::wstring& DisplayName() const { return m_displayName; }
  LONG CommandType() const { return m_commandType; }
  // Null once the collection has dropped the definition.
  CQzChangeDefinitions* Collection() const { return m_collection.Get(); }
  // The collection's client id; null once dropped.
  const std::wstring* ClientId() const;
  size_t ProcessorCount() const { return m_processors.size(); }

  // The collection drops the definition: the link is cleared, then the reference the definition
  // held on the collection (if any) is given back. The collection releases its own afterwards.
  void LeaveCollection();

  // Fires OnCreateChangeProcessor(context, processor) to every sink in connection order; the add-in
  // stores the new processor through *processor. Null processor E_INVALIDARG; no sink E_FAIL with
  // *processor untouched; else the last sink's HRESULT.
  HRESULT FireDefinitionEvent(IDispatch* context, IDispatch** processor);
  // A processor leaves the list (its reference released); one not listed changes nothing.
  void RemoveProcessor(CQzChangeProcessor* processor);

  HRESULT InternalQueryInterface(REFIID riid, void** ppv) override;
  const IID& PrimaryType() override { return CLSID_ChangeDefinition; }
  ULONG TypeInfoId() override;
  void _DoRef(bool adding) override;
  XUnknown* GetXUnknown() override { return this; }

  HRESULT STDMETHODCALLTYPE get_Application(IDispatch** application) override;
  HRESULT STDMETHODCALLTYPE get_Parent(ChangeManager** manager) override;
  HRESULT STDMETHODCALLTYPE get_Type(ObjectTypeEnum* type) override;
  HRESULT STDMETHODCALLTYPE get_InternalName(BSTR* name) override;
  HRESULT STDMETHODCALLTYPE get_DisplayName(BSTR* name) override;
  HRESULT STDMETHODCALLTYPE get_ClientId(BSTR* clientId) override;
  HRESULT STDMETHODCALLTYPE Delete() override;
  HRESULT STDMETHODCALLTYPE CreateChangeProcessor(IDispatch** processor) override;
  HRESULT STDMETHODCALLTYPE get_CommandType(LONG* commandType) override;
  HRESULT STDMETHODCALLTYPE put_CommandType(LONG commandType) override;

 private:
  ~CQzChangeDefinition() override;

  const std::wstring m_internalName;
  const std::wstring m_displayName;
  QzOwnerLink<CQzChangeDefinition, CQzChangeDefinitions> m_collection;
  LONG m_commandType = 1;
  // The processors this definition made that someone else still holds; one reference each.
  std::vector<CQzChangeProcessor*> m_processors;
};

#pragma GCC diagnostic pop

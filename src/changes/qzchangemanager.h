// CQzChangeManager: the Application's ChangeManager (made by its getter, held with one reference):
// one ChangeDefinitions collection per add-in client id, in UTF-16 code-unit order (exact,
// case-sensitive). It keeps nothing alive itself; clients holding its collections or definitions
// keep it alive through them.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <QzTalmaris.h>

#include <string>

#include "qzchangedefinitionregistry.h"
#include "xdispatch.h"
#include "xunknown.h"

class CQzChangeDefinition;
class CQzChangeDefinitions;

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

class CQzChangeManager final : public XUnknown, public XDispatchT3<ChangeManager> {
 public:
  CQzChangeManager();
  // Drops every collection.
  ~CQzChangeManager() override;

  // The collection registered under that collection's client id leaves: its link cleared, the
  // map's reference released, the entry erased. An id not registered changes nothing.
  void RemoveCollection(CQzChangeDefinitions* collection);

  // The definition of an add-in's command, as Item finds it by client id and then by internal name
  // (empty or unknown names E_INVALIDARG); one reference for the caller.
  HRESULT FindDefinition(const std::wstring& clientId, const std::wstring& internalName,
                         CQzChangeDefinition** definition);
  // The same on the process Application's manager, made on first use; E_FAIL without one.
  static HRESULT FindApplicationDefinition(const std::wstring& clientId, const std::wstring& internalName,
                                           CQzChangeDefinition** definition);
  // The manager behind an object handed out by this library; null for anything else.
  static CQzChangeManager* FromUnknown(IUnknown* object);

  HRESULT InternalQueryInterface(REFIID riid, void** ppv) override;
  const IID& PrimaryType() override { return IID_ChangeManager; }
  ULONG TypeInfoId() override;
  XUnknown* GetXUnknown() override { return this; }

  HRESULT STDMETHODCALLTYPE get_Application(IDispatch** application) override;
  HRESULT STDMETHODCALLTYPE get_Parent(IDispatch** parent) override;
  HRESULT STDMETHODCALLTYPE get_Type(ObjectTypeEnum* type) override;
  HRESULT STDMETHODCALLTYPE get_Count(LONG* count) override;
  HRESULT STDMETHODCALLTYPE get_Item(VARIANT index, ChangeDefinitions** collection) override;
  HRESULT STDMETHODCALLTYPE get__NewEnum(IUnknown** enumerator) override;
  HRESULT STDMETHODCALLTYPE Add(BSTR clientId, ChangeDefinitions** collection) override;
  HRESULT STDMETHODCALLTYPE TranscriptReferenceToObject(BSTR reference, IDispatch** object) override;
  HRESULT STDMETHODCALLTYPE ObjectToTranscriptReference(IDispatch* object, BSTR* reference) override;

 private:
  QzRegistryMap<CQzChangeDefinitions> m_collections;
};

#pragma GCC diagnostic pop

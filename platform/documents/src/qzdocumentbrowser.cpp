// The document object's browser service (document support position 59).
#include <new>

#include "brxentry.h"
#include "fwxscenedoc.h"
#include "qzapidocument.h"
#include "ucxbrowserrequests.h"

HRESULT CQzApiDocument::DocumentSupport::GetBrowserService(_IQzBrowserService** service) {
  if (!service) return E_INVALIDARG;
  *service = &m_owner->m_browserService;
  (*service)->AddRef();
  return S_OK;
}

HRESULT CQzApiDocument::BrowserService::QueryInterface(REFIID riid, void** ppv) {
  return m_owner->ExternalQueryInterface(riid, ppv);
}
ULONG CQzApiDocument::BrowserService::AddRef() { return m_owner->ExternalAddRef(); }
ULONG CQzApiDocument::BrowserService::Release() { return m_owner->ExternalRelease(); }

// A request of the scene document, so the rename is one step of its undo.
HRESULT CQzApiDocument::BrowserService::RenameExternalEntry(BRxExternalEntry* entry, const std::wstring& label) {
  if (!entry) return E_INVALIDARG;
  FWxSceneDoc* scene = m_owner->m_scene;
  if (!scene) return E_FAIL;
  if (entry->Database() != scene->GetRSeDb()) return E_INVALIDARG;
  UCxRenameBrowserEntryReq* request = new (std::nothrow) UCxRenameBrowserEntryReq(entry, label);
  if (!request) return E_OUTOFMEMORY;
  const HRESULT hr = scene->ProcessChangeRequest(*request, true, false, false, false, nullptr);
  request->Release();
  return hr;
}

HRESULT CQzApiDocument::BrowserService::GetEntryNativeObject(BRxEntry* entry, const BRxAbsPath&, IDispatch** object) {
  if (!entry || !object) return E_INVALIDARG;
  *object = nullptr;
  auto it = m_owner->m_serviceObjects.find(entry);
  if (it == m_owner->m_serviceObjects.end()) return E_NOTIMPL;
  *object = it->second;
  (*object)->AddRef();
  return S_OK;
}

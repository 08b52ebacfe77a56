// The services of the Application that reach other libraries: the 32-bit host, the 2D-format kit,
// the application events and the open documents.
#include <windows.h>
#include <oleauto.h>

#include <atlcomcli.h>
#include <fbxpathedobject.h>
#include <fwxdocmanager.h>
#include <fwxscenedoc.h>
#include <qzprivateinterfaces.h>
#include <svxdocutil.h>
#include <ifxactivexutil.h>
#include <qzstate.h>
#include <rsestaticinterfaces.h>
#include <svxutil.h>
#include <utxutil.h>

#include "apiresult.h"
#include "qzapplicationbase.h"
#include "qzapplicationevents.h"
#include "qzapplicationservices.h"


namespace QzAppServices {

HRESULT InterfaceObjectInHost(CQzApplicationBase& application, BSTR progIdOrClsid, IUnknown** result) {
  IFxActiveXUtil* host = IFxActiveXUtil::Get();
  if (!host || !host->IsHostAvailable()) return application.GetInterfaceObject(progIdOrClsid, result);
  CLSID clsid{};
  const wchar_t* text = progIdOrClsid ? progIdOrClsid : L"";
  if (FAILED(CLSIDFromString(text, &clsid))) {
    const HRESULT hr = CLSIDFromProgID(text, &clsid);
    if (FAILED(hr)) return hr;
  }
  std::wstring client = QzState::ActiveClient::GetActiveClientName();
  if (client.empty()) client = L"XLayerGetInterfaceObject32";
  IUnknown* object = nullptr;
  // The host's own flags, passed as they are.
  const HRESULT hr = host->CreateInHost(client, clsid, 6, &object);
  if (FAILED(hr)) return hr;
  if (!object) return E_FAIL;
  const HRESULT query = object->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(result));
  object->Release();
  return query;
}

HRESULT StartGzdRealKit() {
  IFxBvIOxUtilities* bvio = IFxBvIOxUtilities::Get();
  if (!bvio) {
    // Loading the support registers its interface; one load and one more lookup at most.
    if (!UTxUtil::EnsureBvIOAvailable()) return E_FAIL;
    bvio = IFxBvIOxUtilities::Get();
    if (!bvio) return E_FAIL;
  }
  return bvio->StartRealKit();
}

// Only while the application events observe; what they answer is theirs.
void PreUndoRedo(CQzApplicationEvents* events, RSeTxn* transaction) {
  if (events && events->IsObserving()) events->OnPreUndoRedo(transaction);
}
void PostUndoRedo(CQzApplicationEvents* events, RSeTxn* transaction) {
  if (events && events->IsObserving()) events->OnPostUndoRedo(transaction);
}

HRESULT CloseAllForTesting(CQzApplicationBase& application) {
  Documents* documents = nullptr;
  HRESULT hr = application.get_Documents(&documents);
  if (FAILED(hr)) return hr;
  LONG count = 0;
  hr = documents->get_Count(&count);
  // Each close shifts the later positions, so the walk goes from the last position down; a close
  // that took others with it leaves positions beyond the current count, which are skipped.
  for (LONG index = count; SUCCEEDED(hr) && index >= 1; --index) {
    LONG now = 0;
    if (FAILED(documents->get_Count(&now)) || index > now) continue;
    Document* document = nullptr;
    if (FAILED(documents->get_Item(index, &document)) || !document) continue;
    hr = document->Close(VARIANT_TRUE);
    document->Release();
  }
  documents->Release();
  if (FAILED(hr)) return hr;
  if (FWxDocManager* manager = SVxUtil::GetDocManager()) manager->ResetUntitledDocCount();
  return S_OK;
}

}  // namespace QzAppServices

HRESULT CQzApplicationBase::get_ActiveEditObject(IDispatch** Result) {
  QZ_CHECK_OUT(Result);
  FWxSceneDoc* document = SVxDocUtil::GetActiveEditingDocument();
  if (!document) return S_OK;
  IUnknown* api = document->GetControllingUnknown();
  if (!api) return E_FAIL;
  const FBxPathedObject edited = document->GetEditObject();
  if (edited.IsEmpty()) return api->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(Result));
  ATL::CComPtr<_IQzDocumentSupport> support;
  if (FAILED(api->QueryInterface(IID__IQzDocumentSupport, reinterpret_cast<void**>(&support))) || !support)
    return E_FAIL;
  return support->GetObjectInstance(edited, IID_IDispatch, reinterpret_cast<void**>(Result));
}

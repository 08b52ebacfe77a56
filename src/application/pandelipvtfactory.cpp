/*
 * Creates and registers the private factory and answers its slots for application-wide matters:
 * the server object, open documents, change requests, template files, browser nodes and client
 * events. Live factories sit on one process-wide list, and the constructor and destructor keep
 * QzFileRefUtil pointed at its last entry. The two change-request slots work as a pair around one
 * change and share the active request that QzEvents holds. Slots with longer work pass it as a
 * lambda to ApiBody under their own name, and results travel through out pointers beside the
 * HRESULT.
 */
#include "pandelipvtfactory.h"

#include <algorithm>
#include <new>
#include <vector>

#include <QzTalmaris.h>
#include <atlcomcli.h>

#include "apiids.h"
#include "apiobject.h"
#include "apiresult.h"
#include "fwxdociterator.h"
#include "qzbrowserpanes.h"
#include "qzchangeprocessor.h"
#include "qzclientoperationevents.h"
#include "qzevents.h"
#include "qzfilerefutil.h"
#include "qznamevaluemap.h"
#include "qzutil.h"
#include "qzvbaapplication.h"
#include "serverapplicationentry.h"
#include "svxapp.h"
#include "utxutil.h"

namespace {

// Live factories in creation order; main thread only.
std::vector<CPandeliPvtFactory*>& LiveFactories() {
  // Allocated once and not deleted, so a factory destroyed during static destruction can still
  // take itself off the list.
  static std::vector<CPandeliPvtFactory*>* live = new std::vector<CPandeliPvtFactory*>;
  return *live;
}

// Empties the field before the Release, so code that the release runs finds null there and cannot
// release the service a second time. A null field is left alone.
void ReleaseService(IUnknown*& service) {
  if (IUnknown* held = service) {
    service = nullptr;
    held->Release();
  }
}

}  // namespace

CPandeliPvtFactory::CPandeliPvtFactory() : XUnknown(nullptr) {
  LiveFactories().push_back(this);
  QzFileRefUtil::SetPandeliPvtFactory(this);
}

CPandeliPvtFactory::~CPandeliPvtFactory() {
  std::vector<CPandeliPvtFactory*>& live = LiveFactories();
  // Leaving the list comes first, or back() could pick this very object. With A and B live,
  // destroying B registers A again; destroying A instead registers B once more, which changes
  // nothing.
  std::erase(live, this);
  QzFileRefUtil::SetPandeliPvtFactory(live.empty() ? nullptr : live.back());
  // The services go after the hand-over, so code run by their release finds a surviving factory or
  // null, not this one.
  ReleaseService(m_alternativeHostService);
  ReleaseService(m_addInService);
  ReleaseService(m_factoryBoundService);
}

HRESULT CPandeliPvtFactory::Create(REFIID riid, void** ppv) {
  if (!ppv) return E_INVALIDARG;
  *ppv = nullptr;
  CPandeliPvtFactory* factory = new (std::nothrow) CPandeliPvtFactory;
  if (!factory) return E_OUTOFMEMORY;
  // The query takes the caller's reference. Create holds none of its own, so success leaves
  // nothing to release and failure deletes the object directly.
  HRESULT hr = factory->ExternalQueryInterface(riid, ppv);
  if (FAILED(hr)) {
    *ppv = nullptr;
    delete factory;
  }
  return hr;
}

HRESULT CPandeliPvtFactory::InternalQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_INVALIDARG;
  *ppv = nullptr;
  if (riid != IID__IQzPandeliPvtFactory) return E_NOINTERFACE;
  // With two base classes the interface part has its own address, so the cast must come before the
  // pointer is stored in a void*. AddRef through it reaches the same count as any other face.
  _IQzPandeliPvtFactory* face = this;
  face->AddRef();
  *ppv = face;
  return S_OK;
}

ULONG CPandeliPvtFactory::TypeInfoId() {
  // A function static, so all factories share one cached value.
  static ULONG cache = 0xFFFFFFFFu;
  return ApiTypeInfoId(IID__IQzPandeliPvtFactory, cache);
}

HRESULT CPandeliPvtFactory::GetServerApplication(IUnknown** application) {
  return ApiBody("GetServerApplication", [&]() -> HRESULT {
    QZ_CHECK_OUT(application);
    if (UTxUtil::IsTalmarisX()) return E_FAIL;
    // InitializeAsServer runs only when there is no application yet; an existing one is used as it
    // is.
    if (!SVxApp::Get() && !SVxApp::InitializeAsServer()) return E_FAIL;
    return CreateServerApplication(reinterpret_cast<TalmarisServerObject**>(application));
  });
}

HRESULT CPandeliPvtFactory::HasOpenDocuments(VARIANT_BOOL* result) {
  return ApiBody("HasOpenDocuments", [&]() -> HRESULT {
    if (!result) return E_INVALIDARG;
    FWxDocTemplateIterator templates;
    // One Next is enough: the answer depends on whether there is a first document, not on how
    // many.
    FWxDocIterator documents(templates);
    *result = documents.Next() ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  });
}

// The methods of the creators, notifications, services and template lookup follow with their own
// issues; until then they answer E_NOTIMPL and touch nothing, not even their out pointers.
// The request stays active from here until OnPostProcessChangeRequest ends it.
HRESULT CPandeliPvtFactory::OnPreProcessChangeRequest(FWxChangeRequest* request) {
  // Set before the notification, so that code it runs already finds the request active.
  QzEvents::SetActiveChangeRequest(request);
  QzEvents::OnPreProcessChangeRequest(request);
  return S_OK;
}
// The request is active while the post-process notifications run; afterwards the one active before.
HRESULT CPandeliPvtFactory::OnPostProcessChangeRequest(FWxChangeRequest* request, bool first, bool second,
                                                       bool third) {
  QzEvents::SetActiveChangeRequest(request);
  QzEvents::OnPostProcessChangeRequest(request, first, second, third);
  // Runs after the notifications but while the request is still active, and receives only the
  // first of the three flags.
  CQzChangeProcessor::PostProcessChangeRequestHook(first);
  QzEvents::SetActiveChangeRequest(nullptr);
  return S_OK;
}
HRESULT CPandeliPvtFactory::GetTemplateFile(DocumentTypeEnum documentType, LONG systemOfMeasure,
                                            LONG draftingStandard, VARIANT* subType, VARIANT* options, BSTR* result) {
  return QzGetTemplateFile(documentType, systemOfMeasure, draftingStandard, subType, options, result);
}
// A client definition unless the entry already has a cached one (which answers whatever kind).
HRESULT CPandeliPvtFactory::GetBrowserNodeDefinition(IUnknown* document, BRxEntry* entry, REFIID riid, void** ppv) {
  if (!document || !entry || !ppv) return E_INVALIDARG;
  *ppv = nullptr;
  ATL::CComPtr<Document> api;
  if (FAILED(document->QueryInterface(IID_Document, reinterpret_cast<void**>(&api))) || !api) return E_FAIL;
  ATL::CComPtr<BrowserPanes> panes;
  QZ_RETURN_IF_FAILED(api->get_BrowserPanes(&panes));
  // A borrowed pointer: panes must stay in scope until the query below is done.
  CQzBrowserPanes* collection = CQzBrowserPanes::FromUnknown(panes);
  QZ_RETURN_IF_NULL(collection, E_FAIL);
  return collection->QueryNodeDefinition(entry, false, riid, ppv);
}
// The framework's own route: its id is passed on unchecked. A name that cannot become a BSTR is
// E_OUTOFMEMORY (no exception leaves this call).
HRESULT CPandeliPvtFactory::FireClientOperationEvent(const wchar_t* clientId, const wchar_t* operation,
                                                     const std::map<std::wstring, VARIANT>& map, VARIANT_BOOL* out) {
  if (!clientId || !operation || !out) return E_INVALIDARG;
  *out = VARIANT_FALSE;
  return ApiBody("FireClientOperationEvent", [&]() -> HRESULT {
    ATL::CComPtr<IDispatch> application;
    QZ_RETURN_IF_FAILED(QzUtil::GetApplication(&application));
    QZ_RETURN_IF_NULL(application, E_FAIL);
    ATL::CComPtr<TalmarisServerObject> server;
    QZ_RETURN_IF_FAILED(application->QueryInterface(IID_TalmarisServerObject, reinterpret_cast<void**>(&server)));
    QZ_RETURN_IF_NULL(server, E_FAIL);
    ATL::CComPtr<ClientOperationEventsObject> face;
    QZ_RETURN_IF_FAILED(server->get_ClientOperationEvents(&face));
    CQzClientOperationEvents* events = CQzClientOperationEvents::FromInterface(face);
    QZ_RETURN_IF_NULL(events, E_FAIL);
    ATL::CComPtr<NameValueMap> context;
    QZ_RETURN_IF_FAILED(CQzNameValueMap::Create(&context));
    for (const auto& [key, value] : map) {
      // The explicit length carries the whole key over, embedded null characters included.
      BSTR name = SysAllocStringLen(key.data(), static_cast<UINT>(key.size()));
      QZ_RETURN_IF_NULL(name, E_OUTOFMEMORY);
      const HRESULT added = context->Add(name, value);
      SysFreeString(name);
      if (FAILED(added)) return E_FAIL;
    }
    BSTR id = SysAllocString(clientId);
    BSTR name = id ? SysAllocString(operation) : nullptr;
    // Covers both allocations: without id the second is not tried and name is null too.
    // SysFreeString accepts null.
    if (!name) {
      SysFreeString(id);
      return E_OUTOFMEMORY;
    }
    HandlingCodeEnum code = kEventNotHandled;
    // The handling code is not looked at afterwards: out becomes true once Fire succeeds, whatever
    // the handlers answered.
    const HRESULT hr = events->Fire(id, name, kEventTimingBefore, context, &code);
    SysFreeString(id);
    SysFreeString(name);
    QZ_RETURN_IF_FAILED(hr);
    *out = VARIANT_TRUE;
    return S_OK;
  });
}

HRESULT CPandeliPvtFactory::CreateVbaApplication(IUnknown** out) {
  return ApiBody("CreateVbaApplication", [&]() -> HRESULT {
    return QzCreateApiObject<CQzVbaApplication>(out, LIBID_Talmaris, IID_VbaApplication, WORD{1}, WORD{0});
  });
}

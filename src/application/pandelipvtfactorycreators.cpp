// The private factory's creators that need no class of the later subsystems, the alternative-host
// forwarders, the cached services, the application events raised for the framework, the
// file-dirty notice and the module-state switch.
#include <windows.h>

#include <vector>

#include <QzTalmaris.h>
#include <fwxappevent.h>
#include <fwxfileaccesseventsmgr.h>
#include <qzprivateinterfaces.h>
#include <qzservices.h>
#include <qzstate.h>
#include <qzutil.h>
#include <rsenotifier.h>
#include <svxapp.h>
#include <utxutil.h>

#include "apiobject.h"
#include "apiresult.h"
#include "pandelipvtfactory.h"
#include "qzdocuments.h"
#include "qzsoftwareversion.h"

namespace {

// In-process server or handler.
constexpr DWORD kServiceContext = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER;

// RaiseAppEvent tells just these two timings apart. 4097 selects the before-mask; 4099 sets the
// failed flag and goes out under the after-mask; another value, such as 4098, goes out under the
// after-mask without the flag.
constexpr LONG kTimingBefore = 4097;
constexpr LONG kTimingAborted = 4099;

// A service made by class id on first use and kept in its slot; the caller gets one reference.
HRESULT CachedService(IUnknown*& slot, REFCLSID clsid, REFIID iid, IUnknown** out) {
  *out = nullptr;
  // The slot is filled only after a successful creation, so a failed attempt leaves it null and
  // the next call tries again.
  if (!slot) {
    IUnknown* made = nullptr;
    // The pointer stored is the one obtained for iid, although the slot is typed IUnknown. Callers
    // cast it back statically, so a slot must be used with the same interface id on each call;
    // once the slot is filled, iid is no longer looked at.
    const HRESULT hr = QzUtil::CoCreateInstance(clsid, nullptr, kServiceContext, iid, reinterpret_cast<void**>(&made));
    if (FAILED(hr)) return hr;
    if (!made) return E_FAIL;
    slot = made;
  }
  // The creation reference stays with the slot. Without this extra one, the caller's Release would
  // destroy the object while the slot still pointed to it.
  slot->AddRef();
  *out = slot;
  return S_OK;
}

// An application event of the framework: the names and the code stored, the abort flag for an
// aborted timing, raised under the before-mask only for the before-timing.
HRESULT RaiseAppEvent(int type, const wchar_t* name, const wchar_t* secondName, LONG code, LONG timing) {
  SVxApp* app = SVxApp::Get();
  // S_FALSE is a success code, so a caller testing with FAILED sees no error when there is no
  // application to raise the event for.
  if (!app) return S_FALSE;
  FWxAppEvent event(app, type, nullptr);
  event.SetFileName(name);
  if (secondName) event.SetOldFileName(secondName);
  event.SetKind(code);
  // The flag has to be set before NotifyOf, because the event is delivered from that call.
  if (timing == kTimingAborted) event.SetFailed(true);
  RSeNotifier::NotifyOf(event, timing == kTimingBefore ? RSeNotifier::kBeforeMask : RSeNotifier::kAfterMask);
  return S_OK;
}

}  // namespace

HRESULT CPandeliPvtFactory::CreateSoftwareVersion(const UTxVersionInfo* version, bool creatorAvailable, bool creator,
                                                  SoftwareVersion** out) {
  return ApiBody("CreateSoftwareVersion", [&]() -> HRESULT {
    if (!version || !out) return E_INVALIDARG;
    *out = nullptr;
    return QzCreateApiObject<CQzSoftwareVersion, SoftwareVersion>(out, version, creatorAvailable, creator);
  });
}

HRESULT CPandeliPvtFactory::CreateDocumentEnum(IUnknown** documents, ULONG count, DocumentsEnumerator** out) {
  return ApiBody("CreateDocumentEnum", [&]() -> HRESULT {
    // A null array is accepted only with a count of zero, which gives an empty enumerator. A null
    // array with a count of 2 is rejected before the copy would read through it.
    if (!out || (count > 0 && !documents)) return E_INVALIDARG;
    *out = nullptr;
    // The enumerator takes its own references from this temporary copy, freed on the way out.
    const std::vector<IUnknown*> copy(documents, documents + count);
    return QzCreateApiObject<CQzDocumentEnum, DocumentsEnumerator>(out, copy);
  });
}

HRESULT CPandeliPvtFactory::GetXVariantObject(IUnknown** object) {
  if (!object) return E_INVALIDARG;
  *object = nullptr;
  // The product test comes before CachedService, so the service is never created by this call
  // where the test is false.
  if (!UTxUtil::IsTalmarisX()) return E_FAIL;
  IUnknown* service = nullptr;
  HRESULT hr = CachedService(m_alternativeHostService, CLSID_QzAlternativeHostService, IID_IQzAlternativeHostService,
                             &service);
  if (FAILED(hr)) return hr;
  hr = static_cast<IQzAlternativeHostService*>(service)->GetXVariantObject(object);
  // This gives back only the reference CachedService added for the call; the slot keeps its own,
  // so the service survives for the next call.
  service->Release();
  return hr;
}

HRESULT CPandeliPvtFactory::XVariantCall(int position, IUnknown* first, IUnknown* second, IUnknown** out) {
  // Position 10 alone may have a null first argument: XVariantCall10(nullptr, second, out) goes
  // on, while XVariantCall7 with the same arguments returns E_INVALIDARG.
  if ((!first && position != 10) || !second || !out) return E_INVALIDARG;
  *out = nullptr;
  if (!UTxUtil::IsTalmarisX()) return E_FAIL;
  IUnknown* held = nullptr;
  HRESULT hr = CachedService(m_alternativeHostService, CLSID_QzAlternativeHostService, IID_IQzAlternativeHostService,
                             &held);
  if (FAILED(hr)) return hr;
  auto* service = static_cast<IQzAlternativeHostService*>(held);
  switch (position) {
    case 7: hr = service->Call7(first, second, out); break;
    case 8: hr = service->Call8(first, second, out); break;
    case 9: hr = service->Call9(first, second, out); break;
    // The wrappers below pass 7 to 10, so the default branch serves 10. A new position needs its
    // own case, or it would end up in Call10.
    default: hr = service->Call10(first, second, out); break;
  }
  held->Release();
  return hr;
}

HRESULT CPandeliPvtFactory::XVariantCall7(IUnknown* first, IUnknown* second, IUnknown** out) {
  return XVariantCall(7, first, second, out);
}
HRESULT CPandeliPvtFactory::XVariantCall8(IUnknown* first, IUnknown* second, IUnknown** out) {
  return XVariantCall(8, first, second, out);
}
HRESULT CPandeliPvtFactory::XVariantCall9(IUnknown* first, IUnknown* second, IUnknown** out) {
  return XVariantCall(9, first, second, out);
}
HRESULT CPandeliPvtFactory::XVariantCall10(IUnknown* first, IUnknown* second, IUnknown** out) {
  return XVariantCall(10, first, second, out);
}

// A failed initialisation is returned once; the service made stays cached and is handed out
// from then on.
HRESULT CPandeliPvtFactory::GetFactoryBoundService(IUnknown** service) {
  if (!service) return E_INVALIDARG;
  *service = nullptr;
  // A filled slot means Initialize has already been attempted, so this path hands the service out
  // without calling it again.
  if (m_factoryBoundService) return CachedService(m_factoryBoundService, CLSID_QzFactoryBoundService,
                                                  IID_IQzFactoryBoundService, service);
  IUnknown* made = nullptr;
  // The reference received in made is the caller's. It is either moved to the out pointer without
  // another AddRef or released when Initialize fails, never both.
  HRESULT hr = CachedService(m_factoryBoundService, CLSID_QzFactoryBoundService, IID_IQzFactoryBoundService, &made);
  if (FAILED(hr)) return hr;
  hr = static_cast<IQzFactoryBoundService*>(made)->Initialize(1, static_cast<_IQzPandeliPvtFactory*>(this));
  if (FAILED(hr)) {
    made->Release();
    return hr;
  }
  *service = made;
  return S_OK;
}

HRESULT CPandeliPvtFactory::GetAddInManager(IUnknown** manager) {
  if (!manager) return E_INVALIDARG;
  // The out pointer is cleared inside CachedService, and this service has no initialisation step,
  // so first and later calls take the same route.
  return CachedService(m_addInService, CLSID_QzAddInService, IID_IQzAddInManager, manager);
}

HRESULT CPandeliPvtFactory::NotifyProjectEvent(const wchar_t* fileName, LONG code, LONG timing) {
  if (!fileName) return E_INVALIDARG;
  return RaiseAppEvent(1548, fileName, nullptr, code, timing);
}

HRESULT CPandeliPvtFactory::NotifyAppEvent1574(const wchar_t* value, LONG code, LONG timing) {
  if (!value) return E_INVALIDARG;
  return RaiseAppEvent(1574, value, nullptr, code, timing);
}

HRESULT CPandeliPvtFactory::NotifyProjectDeleted(const wchar_t* fileName, LONG code, LONG timing) {
  if (!fileName) return E_INVALIDARG;
  return RaiseAppEvent(1575, fileName, nullptr, code, timing);
}

HRESULT CPandeliPvtFactory::NotifyProjectRenamed(const wchar_t* oldFileName, const wchar_t* newFileName, LONG code,
                                                 LONG timing) {
  if (!oldFileName || !newFileName) return E_INVALIDARG;
  // The arguments swap places: the new name becomes the event's file name and the old one its old
  // file name. Renaming A to B therefore raises an event with file name B and old file name A.
  return RaiseAppEvent(1576, newFileName, oldFileName, code, timing);
}

HRESULT CPandeliPvtFactory::NotifyFileDirtyInformational(_IQzTalmarisDocumentSupport* document, ULONG flags) {
  if (!document) return E_INVALIDARG;
  SVxApp* app = SVxApp::Get();
  if (!app) return S_FALSE;
  FWxSceneDoc* sceneDoc = nullptr;
  // A support without a scene document is not treated as an error: there is nothing to notify, and
  // S_FALSE says so.
  if (FAILED(document->GetSceneDoc(&sceneDoc)) || !sceneDoc) return S_FALSE;
  // The events manager takes a list, so the single document is wrapped in a vector of one.
  const std::vector<FWxSceneDoc*> documents{sceneDoc};
  // The handling code it answers is the framework's affair.
  (void)GetFileAccessEventsMgr()->OnFileDirtyInformational(documents, flags);
  return S_OK;
}

HRESULT CPandeliPvtFactory::SetModuleState(AFX_MODULE_STATE* newState, bool useOwnState, AFX_MODULE_STATE** previous) {
  if (!previous) return E_INVALIDARG;
  *previous = nullptr;
  // Both entry points are function pointers that may be unset, so they are tested before either is
  // called; on failure previous stays null.
  if (!QzState::pfnGetThreadState || !QzState::pfnSetTalmarisModuleState) return E_FAIL;
  _AFX_THREAD_STATE* thread = QzState::pfnGetThreadState();
  if (!thread) return E_FAIL;
  *previous = QzState::pfnSetTalmarisModuleState(thread, newState, useOwnState);
  return S_OK;
}

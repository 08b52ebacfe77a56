// The private factory's document and file methods: wrappers and their attachment, the forwards to
// the document support, refresh, templates and the file questions.
#include "pandelipvtfactory.h"

#include "apiresult.h"
#include "fwxdocmanager.h"
#include "fwxscenedoc.h"
#include "qzapidocument.h"
#include "rseexception.h"
#include "svxutil.h"
#include "ufrxrep.h"

namespace {

// Forwards 8 to 11: the outer object's document support answers for the document.
template <class Call>
HRESULT ForwardToDocumentSupport(FWxSceneDoc* document, Call&& call) {
  if (!document) return E_INVALIDARG;
  IUnknown* outer = document->GetOuterUnknown();
  if (!outer) return E_INVALIDARG;
  _IQzTalmarisDocumentSupport* support = nullptr;
  if (FAILED(outer->QueryInterface(IID__IQzTalmarisDocumentSupport, reinterpret_cast<void**>(&support))) || !support)
    return E_FAIL;
  HRESULT hr = call(support);
  support->Release();
  return hr;
}

}  // namespace

HRESULT CPandeliPvtFactory::DetachSceneDoc(FWxSceneDoc* document) {
  return ApiBody("DetachSceneDoc", [&] {
    return ForwardToDocumentSupport(document, [&](_IQzTalmarisDocumentSupport* s) { return s->DetachSceneDoc(document); });
  });
}

HRESULT CPandeliPvtFactory::DetachSceneDocPreTxn(FWxSceneDoc* document) {
  return ApiBody("DetachSceneDocPreTxn", [&] {
    return ForwardToDocumentSupport(document,
                                    [&](_IQzTalmarisDocumentSupport* s) { return s->DetachSceneDocPreTxn(document); });
  });
}

HRESULT CPandeliPvtFactory::ReattachSceneDoc(FWxSceneDoc* document, UFRxRep* rep) {
  return ApiBody("ReattachSceneDoc", [&] {
    return ForwardToDocumentSupport(document,
                                    [&](_IQzTalmarisDocumentSupport* s) { return s->ReattachSceneDoc(document, rep); });
  });
}

HRESULT CPandeliPvtFactory::ReattachSceneDocPostTxn(FWxSceneDoc* document) {
  return ApiBody("ReattachSceneDocPostTxn", [&] {
    return ForwardToDocumentSupport(
        document, [&](_IQzTalmarisDocumentSupport* s) { return s->ReattachSceneDocPostTxn(document); });
  });
}

HRESULT CPandeliPvtFactory::CreateDocumentWrapper(UFRxRep* rep, REFIID riid, void** ppv) {
  return ApiBody("CreateDocumentWrapper", [&]() -> HRESULT {
    if (!ppv) return E_INVALIDARG;
    *ppv = nullptr;
    if (!rep) return E_INVALIDARG;
    if (rep->DocumentType() == 0x8000 || !rep->Component()) return E_INVALIDARG;
    if (IUnknown* existing = rep->GetContainer()) return existing->QueryInterface(riid, ppv);
    const int type = rep->DocumentType();
    if (type != 1 && type != 2 && type != 4 && type != 8) return E_FAIL;
    CQzApiDocument* object = CQzApiDocument::New(rep);
    if (!object) return E_OUTOFMEMORY;
    // The support face holds the object during the query, so a failed query destroys it.
    _IQzTalmarisDocumentSupport* hold = nullptr;
    if (FAILED(object->ExternalQueryInterface(IID__IQzTalmarisDocumentSupport, reinterpret_cast<void**>(&hold))) ||
        !hold) {
      delete static_cast<XUnknown*>(object);
      return E_FAIL;
    }
    HRESULT hr = hold->QueryInterface(riid, ppv);
    if (FAILED(hr)) *ppv = nullptr;
    hold->Release();
    return FAILED(hr) ? hr : S_OK;
  });
}

HRESULT CPandeliPvtFactory::AttachDocumentWrapper(FWxSceneDoc* document, bool attach) {
  return ApiBody("AttachDocumentWrapper", [&]() -> HRESULT {
    if (!document) return E_INVALIDARG;
    return attach ? Attach(document) : Detach(document);
  });
}

HRESULT CPandeliPvtFactory::Attach(FWxSceneDoc* document) {
  if (document->GetOuterUnknown()) return E_INVALIDARG;
  UFRxRep* rep = document->GetUFRxRep();
  if (!rep) return E_FAIL;
  IUnknown* wrapper = nullptr;
  // Through the interface, so that a derived factory's wrapper is the one made.
  _IQzPandeliPvtFactory* self = this;
  HRESULT hr = self->CreateDocumentWrapper(rep, IID_IUnknown, reinterpret_cast<void**>(&wrapper));
  if (FAILED(hr)) return hr;
  if (!wrapper) return E_FAIL;
  _IQzTalmarisDocumentSupport* support = nullptr;
  if (FAILED(wrapper->QueryInterface(IID__IQzTalmarisDocumentSupport, reinterpret_cast<void**>(&support))) ||
      !support) {
    wrapper->Release();
    return E_FAIL;
  }
  hr = support->SetSceneDoc(document);
  if (FAILED(hr)) {
    support->Release();
    wrapper->Release();
    return hr;
  }
  document->SetOuterUnknown(wrapper);  // the wrapper's reference passes to the document
  support->Release();
  return S_OK;
}

HRESULT CPandeliPvtFactory::Detach(FWxSceneDoc* document) {
  IUnknown* outer = document->GetOuterUnknown();
  if (!outer) {
    document->ExternalRelease();
    return S_OK;
  }
  _IQzTalmarisDocumentSupport* support = nullptr;
  if (SUCCEEDED(outer->QueryInterface(IID__IQzTalmarisDocumentSupport, reinterpret_cast<void**>(&support))) &&
      support) {
    FWxSceneDoc* bound = nullptr;
    if (SUCCEEDED(support->GetSceneDoc(&bound)) && bound && bound != document) {
      support->Release();
      return S_OK;  // the wrapper belongs to another document now: all stays as it was
    }
    if (support->SetSceneDoc(nullptr) == E_INVALIDARG) {
      document->SetOuterUnknown(nullptr);
      document->ExternalRelease();
    }
  }
  // The document's reference on its outer object goes; a pointer still naming it is cleared
  // first so that the document never keeps a released object.
  if (document->GetOuterUnknown() == outer) document->SetOuterUnknown(nullptr);
  outer->Release();
  if (support) support->Release();
  return S_OK;
}

HRESULT CPandeliPvtFactory::RefreshToNewerDocuments() { return E_NOTIMPL; }

HRESULT CPandeliPvtFactory::FindDocTemplate(const std::wstring& name) {
  return ApiBody("FindDocTemplate", [&]() -> HRESULT {
    FWxDocManager* manager = SVxUtil::GetDocManager();
    if (!manager) return E_UNEXPECTED;
    return manager->FindDocTemplate(name, true) ? S_OK : E_FAIL;
  });
}
HRESULT CPandeliPvtFactory::CountReferencedDocuments(const std::wstring&, int*) { return E_NOTIMPL; }
HRESULT CPandeliPvtFactory::CanOpenAsAssemblyLite(const std::wstring&, VARIANT_BOOL*) { return E_NOTIMPL; }
HRESULT CPandeliPvtFactory::IsForeignGzdFile(const std::wstring&, VARIANT_BOOL*) { return E_NOTIMPL; }
HRESULT CPandeliPvtFactory::IsPartOrAssemblyFile(const std::wstring& path, VARIANT_BOOL* result) {
  return ApiBody("IsPartOrAssemblyFile", [&]() -> HRESULT {
    if (path.empty() || !result) return E_INVALIDARG;
    *result = RSe::IsPartFile(path) || RSe::IsAssemblyFile(path) ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  });
}
HRESULT CPandeliPvtFactory::IsFutureVersionFile(const std::wstring&, VARIANT_BOOL*) { return E_NOTIMPL; }
HRESULT CPandeliPvtFactory::ConvertFutureVersionFile(const std::wstring&, const std::wstring&) { return E_NOTIMPL; }
HRESULT CPandeliPvtFactory::GetBvInteropStrings(bool, std::vector<std::wstring>&) { return E_NOTIMPL; }

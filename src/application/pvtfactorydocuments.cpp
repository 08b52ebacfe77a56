// The private factory's document and file methods: wrappers and their attachment, the forwards to
// the document support, refresh, templates and the file questions.
#include "pandelipvtfactory.h"

#include "apiresult.h"
#include "fwxscenedoc.h"

namespace {

// Forwards 8 to 11: the outer object's document support answers for the document.
template <class Call>
HRESULT ForwardToDocumentSupport(FWxSceneDoc* document, Call&& call) {
  if (!document) return E_INVALIDARG;
  IUnknown* outer = document->GetControllingUnknown();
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

HRESULT CPandeliPvtFactory::CreateDocumentWrapper(UFRxRep*, REFIID, void**) { return E_NOTIMPL; }
HRESULT CPandeliPvtFactory::AttachDocumentWrapper(FWxSceneDoc*, bool) { return E_NOTIMPL; }
HRESULT CPandeliPvtFactory::RefreshToNewerDocuments() { return E_NOTIMPL; }
HRESULT CPandeliPvtFactory::FindDocTemplate(const std::wstring&) { return E_NOTIMPL; }
HRESULT CPandeliPvtFactory::CountReferencedDocuments(const std::wstring&, int*) { return E_NOTIMPL; }
HRESULT CPandeliPvtFactory::CanOpenAsAssemblyLite(const std::wstring&, VARIANT_BOOL*) { return E_NOTIMPL; }
HRESULT CPandeliPvtFactory::IsForeignGzdFile(const std::wstring&, VARIANT_BOOL*) { return E_NOTIMPL; }
HRESULT CPandeliPvtFactory::IsPartOrAssemblyFile(const std::wstring&, VARIANT_BOOL*) { return E_NOTIMPL; }
HRESULT CPandeliPvtFactory::IsFutureVersionFile(const std::wstring&, VARIANT_BOOL*) { return E_NOTIMPL; }
HRESULT CPandeliPvtFactory::ConvertFutureVersionFile(const std::wstring&, const std::wstring&) { return E_NOTIMPL; }
HRESULT CPandeliPvtFactory::GetBvInteropStrings(bool, std::vector<std::wstring>&) { return E_NOTIMPL; }

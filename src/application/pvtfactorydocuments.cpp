// The private factory's document and file methods: wrappers and their attachment, the forwards to
// the document support, refresh, templates and the file questions.
#include "pandelipvtfactory.h"

#include "apiresult.h"
#include "fwxdocmanager.h"
#include "fwxpreferences.h"
#include "fwxopenscopes.h"
#include "fwxscenedoc.h"
#include "fwxtranslators.h"
#include "rdxgzdunderlayutil.h"
#include "ifxstaticutils.h"
#include "rsedatabase.h"
#include "rsestaticinterface.h"
#include "ufrx.h"
#include "utxmessage.h"
#include "utxpath.h"
#include "utxstaticinterfaceids.h"
#include "utxutil.h"
#include "qzapidocument.h"
#include "rseexception.h"
#include "svxutil.h"
#include "ufrxrep.h"

namespace {

// Forwards 8 to 11: the outer object's document support answers for the document.
template <class Call>
HRESULT ForwardToDocumentSupport(FWxSceneDoc* document, Call&& call) {
  // A null document and a document without an outer object both answer E_INVALIDARG; an outer
  // object that lacks the support interface answers E_FAIL.
  if (!document) return E_INVALIDARG;
  IUnknown* outer = document->GetOuterUnknown();
  if (!outer) return E_INVALIDARG;
  _IQzTalmarisDocumentSupport* support = nullptr;
  if (FAILED(outer->QueryInterface(IID__IQzTalmarisDocumentSupport, reinterpret_cast<void**>(&support))) || !support)
    return E_FAIL;
  HRESULT hr = call(support);
  // The support is released whatever the call answered, and the call's own result is what the
  // caller sees.
  support->Release();
  return hr;
}

}  // namespace

HRESULT CPandeliPvtFactory::DetachSceneDoc(FWxSceneDoc* document) {
  return ApiBody("DetachSceneDoc", [&] {
    // The document serves twice: it locates the support and is also the argument, so the support
    // learns which document is being detached.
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
    // The representation is handed on unchecked; only the document is validated on this side.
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
    // These representations are refused before the container is looked at, so they get
    // E_INVALIDARG even if one already has a container.
    if (rep->DocumentType() == 0x8000 || !rep->Component()) return E_INVALIDARG;
    // An existing container is reused, so a second request for the same representation returns the
    // same wrapper with one more reference instead of building another.
    if (IUnknown* existing = rep->GetContainer()) return existing->QueryInterface(riid, ppv);
    const int type = rep->DocumentType();
    // Only the types 1, 2, 4 and 8 get a wrapper. A type of 3 or 16 ends in E_FAIL before anything
    // is constructed.
    if (type != 1 && type != 2 && type != 4 && type != 8) return E_FAIL;
    CQzApiDocument* object = CQzApiDocument::New(rep);
    if (!object) return E_OUTOFMEMORY;
    // The support face holds the object during the query, so a failed query destroys it.
    _IQzTalmarisDocumentSupport* hold = nullptr;
    if (FAILED(object->ExternalQueryInterface(IID__IQzTalmarisDocumentSupport, reinterpret_cast<void**>(&hold))) ||
        !hold) {
      // No reference has been obtained at this point, so there is nothing to release and the
      // object is deleted directly.
      delete static_cast<XUnknown*>(object);
      return E_FAIL;
    }
    HRESULT hr = hold->QueryInterface(riid, ppv);
    if (FAILED(hr)) *ppv = nullptr;
    // After a successful query the count goes from two to one and the caller's reference remains;
    // after a failed one it goes from one to zero.
    hold->Release();
    // Any success code of the query is flattened to S_OK; failures pass through unchanged.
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
  // A document that already has an outer object is refused, so attaching twice cannot overwrite
  // the reference it holds.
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
  // From here until SetOuterUnknown this method owns the wrapper's reference, so each early return
  // has to release it.
  if (FAILED(wrapper->QueryInterface(IID__IQzTalmarisDocumentSupport, reinterpret_cast<void**>(&support))) ||
      !support) {
    wrapper->Release();
    return E_FAIL;
  }
  // The wrapper is bound to the document before the document is pointed at the wrapper. If the
  // binding fails, the document is left without an outer object and both references are given
  // back.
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
  // The pointer is kept in a local because the document's own copy may be cleared below before the
  // final release.
  IUnknown* outer = document->GetOuterUnknown();
  if (!outer) {
    // Without a wrapper there is nothing to unbind; the document's external reference is dropped
    // and the call succeeds.
    document->ExternalRelease();
    return S_OK;
  }
  _IQzTalmarisDocumentSupport* support = nullptr;
  if (SUCCEEDED(outer->QueryInterface(IID__IQzTalmarisDocumentSupport, reinterpret_cast<void**>(&support))) &&
      support) {
    FWxSceneDoc* bound = nullptr;
    // A wrapper bound to nothing, or to this very document, goes on to be detached; only one bound
    // to a different document stops here.
    if (SUCCEEDED(support->GetSceneDoc(&bound)) && bound && bound != document) {
      support->Release();
      return S_OK;  // the wrapper belongs to another document now: all stays as it was
    }
    // Only the answer E_INVALIDARG leads to the clearing and external release here; success and
    // any other failure go straight on to the common end.
    if (support->SetSceneDoc(nullptr) == E_INVALIDARG) {
      document->SetOuterUnknown(nullptr);
      document->ExternalRelease();
    }
  }
  // The document's reference on its outer object goes; a pointer still naming it is cleared
  // first so that the document never keeps a released object.
  if (document->GetOuterUnknown() == outer) document->SetOuterUnknown(nullptr);
  // Two references end here: the one Attach passed to the document and the one from the query
  // above. The second keeps the wrapper alive until the last release.
  outer->Release();
  if (support) support->Release();
  return S_OK;
}

namespace {

// Automation cannot answer prompts: a refreshed file saved as another document is taken.
class CContinueOpenWithDifferentGuidPrompter : public FWxPathResolverPrompter {
 public:
  bool ContinueWithDifferentIdentity(const std::wstring&) override { return true; }
};

}  // namespace

HRESULT CPandeliPvtFactory::RefreshToNewerDocuments() {
  // S_OK whatever happened, as callers expect; ApiBody keeps an exception from leaving.
  ApiBody("RefreshToNewerDocuments", []() -> HRESULT {
    // Nothing refers to these three objects again, so whatever they do happens through
    // construction and destruction. They must be declared before the refresh and live until it is
    // over.
    CContinueOpenWithDifferentGuidPrompter prompter;
    UTxResultMessageParent messages;
    FWxFileOpenOverride openOverride;
    std::vector<UFRxRep*> newer = UFRx::FindNewerDocuments();
    if (!newer.empty()) UFRx::RefreshToNewerDocuments(newer);
    // Each representation in the list carries a reference, which is given back only after the
    // refresh has finished with it.
    for (UFRxRep* rep : newer) rep->Release();
    return S_OK;
  });
  return S_OK;
}

HRESULT CPandeliPvtFactory::FindDocTemplate(const std::wstring& name) {
  return ApiBody("FindDocTemplate", [&]() -> HRESULT {
    FWxDocManager* manager = SVxUtil::GetDocManager();
    if (!manager) return E_UNEXPECTED;
    return manager->FindDocTemplate(name, true) ? S_OK : E_FAIL;
  });
}
namespace {

// A static interface by id; on a miss its provider is loaded once and the set asked once more.
IFxStaticInterface* FindWithProvider(const UTxGUID& id, bool frameworkProvider) {
  // When the interface is already registered, no library is loaded at all.
  if (IFxStaticInterface* found = RSeStaticInterface::Find(id)) return found;
  if (frameworkProvider)
    UTxUtil::LoadLibraryExW(UTxUtil::GetThisUTxDirectoryName() + L"\\haldun.dll", nullptr,
                            LOAD_WITH_ALTERED_SEARCH_PATH, true);
  else
    UTxUtil::LoadLibraryW(L"Tovash.dll", true);
  // This second lookup succeeds only if loading the library registered the interface. Otherwise
  // null is returned, and the callers test for it.
  return RSeStaticInterface::Find(id);
}

IFxCachedSceneUtil* CachedSceneUtil() {
  // The cast has no runtime check, so the id and the target type must be changed together.
  return static_cast<IFxCachedSceneUtil*>(FindWithProvider(UTxGuidForIFxCachedSceneUtil, false));
}

IFxFileUtil* FileUtil() { return static_cast<IFxFileUtil*>(FindWithProvider(UTxGuidForIFxFileUtil, true)); }

// Saves and puts back a switch of the representations for the length of a count.
class ActivateEventsOff {
 public:
  // The member keeps what the switch call answered, and the destructor turns the switch off only
  // when that answer was true.
  ActivateEventsOff() : m_changed(UFRxRep::Struct_DisableActivateAPIEvents(true)) {}
  ~ActivateEventsOff() {
    if (m_changed) UFRxRep::Struct_DisableActivateAPIEvents(false);
  }
  // Copying is barred because each copy would run the destructor and turn the switch off, the
  // first of them too early.
  ActivateEventsOff(const ActivateEventsOff&) = delete;
  ActivateEventsOff& operator=(const ActivateEventsOff&) = delete;

 private:
  bool m_changed;
};

// Excluded from the light assembly open: files whose second application class id is this one.
// {AF79B879-5CBF-4A9D-ABAD-B599302DB0F6}
constexpr GUID kLightOpenExcludedClassId = {0xAF79B879, 0x5CBF, 0x4A9D, {0xAB, 0xAD, 0xB5, 0x99, 0x30, 0x2D, 0xB0, 0xF6}};

}  // namespace

HRESULT CPandeliPvtFactory::CountReferencedDocuments(const std::wstring& path, int* count) {
  return ApiBody("CountReferencedDocuments", [&]() -> HRESULT {
    if (path.empty() || !count) return E_INVALIDARG;
    *count = 0;
    if (!UTxPath(path, UTxPath::kInputName).FileExists()) return E_INVALIDARG;
    IFxCachedSceneUtil* cache = CachedSceneUtil();
    if (!cache) return E_FAIL;
    *count = cache->GetReferencedDocumentCount(path);
    // A positive count from the cache is final: an answer of 5 returns 5 without opening the file.
    // A count of zero is not, and the file is opened to count its references directly.
    if (*count > 0) return S_OK;
    {
      // The enclosing braces set how long activation events stay off: from before the open until
      // after the unreferenced documents are closed.
      ActivateEventsOff activateEvents;
      UFRxRep* rep = nullptr;
      // If the open fails, the count stays at zero and the method still returns S_OK, so zero does
      // not prove that the file was readable.
      if (SUCCEEDED(UFRxRep::OpenForContainer(UTxPathLocation(UTxPath(path, UTxPath::kInputName)), 4, &rep)) && rep) {
        // The previous setting is remembered and put back afterwards, so prompts a caller had
        // already disabled stay disabled.
        const bool promptsDisabled = UFRxRep::Struct_ResolverPromptsDisabled();
        UFRxRep::Struct_DisableResolverPrompts(true);
        rep->Struct_Activate(nullptr);
        std::vector<UFRxRep*> refs;
        rep->RefdReps(true, true, false, refs);
        *count = static_cast<int>(refs.size());
        // The size is taken before this loop; each listed representation then gives back its
        // reference.
        for (UFRxRep* r : refs) r->Release();
        UFRxRep::Struct_DisableResolverPrompts(promptsDisabled);
        rep->Release();
      }
      // This runs after the references on the opened file and its listed documents are released,
      // since documents still held would not count as unreferenced.
      UFRx::CloseUnreferencedDocuments();
    }
    return S_OK;
  });
}

HRESULT CPandeliPvtFactory::CanOpenAsAssemblyLite(const std::wstring& path, VARIANT_BOOL* result) {
  return ApiBody("CanOpenAsAssemblyLite", [&]() -> HRESULT {
    // For an empty path or a file that is not an assembly, the result is not written at all.
    if (path.empty() || !result || !RSe::IsAssemblyFile(path)) return E_INVALIDARG;
    *result = VARIANT_FALSE;
    FWxPreferences* preferences = SVxUtil::GetPreferences();
    FWxAssemblyPreferences* assembly = preferences ? preferences->GetAssemblyPreferences() : nullptr;
    // The preference comes first, so the cache library is not loaded while the light open is off.
    if (!assembly || !assembly->GetEnableAssemblyLite(false)) return S_OK;
    IFxCachedSceneUtil* cache = CachedSceneUtil();
    // No cache utility, or a file it cannot open lightly, is a plain no: S_OK with the result
    // still false.
    if (!cache || !cache->CanOpenLightweight(path)) return S_OK;
    // The minimum is inclusive: with a minimum of 500, an assembly with 500 referenced documents
    // qualifies and one with 499 does not.
    const unsigned minimum = assembly->GetAssemblyLiteMinimumDocCount(false);
    const unsigned count = static_cast<unsigned>(cache->GetReferencedDocumentCount(path));
    GUID first{};
    GUID second{};
    // Only the second id is used below; the first is fetched because the call requires a place for
    // it.
    RSeDatabase::GetApplicationClsId(path, first, &second);
    *result = second != kLightOpenExcludedClassId && count >= minimum ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  });
}
HRESULT CPandeliPvtFactory::IsForeignGzdFile(const std::wstring& path, VARIANT_BOOL* result) {
  return ApiBody("IsForeignGzdFile", [&]() -> HRESULT {
    if (path.empty() || !result) return E_INVALIDARG;
    *result = VARIANT_FALSE;
    // The permission lasts as long as this object, so it has to stand before the translator lookup
    // and cover the file test.
    FWxOpenFutureCADSupport::FWxAllowFutureFiles allow(true);
    // Once a translator is found, its test alone decides. If the test says no, the result is false
    // and the extension check below is not tried.
    if (FWxTranslator* translator = FWxTransUtilsSupport::Find(path)) {
      *result = translator->TestFile(path) ? VARIANT_TRUE : VARIANT_FALSE;
      return S_OK;
    }
    *result = RDxGzdUnderlayUtil::IsBrevaneExtension(path) && !RDxGzdUnderlayUtil::IsTalmarisGzdFile(path)
                  ? VARIANT_TRUE
                  : VARIANT_FALSE;
    return S_OK;
  });
}
HRESULT CPandeliPvtFactory::IsPartOrAssemblyFile(const std::wstring& path, VARIANT_BOOL* result) {
  return ApiBody("IsPartOrAssemblyFile", [&]() -> HRESULT {
    // Unlike IsFutureVersionFile, this method does not check that the file exists before asking
    // about its kind.
    if (path.empty() || !result) return E_INVALIDARG;
    *result = RSe::IsPartFile(path) || RSe::IsAssemblyFile(path) ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  });
}
HRESULT CPandeliPvtFactory::IsFutureVersionFile(const std::wstring& path, VARIANT_BOOL* result) {
  return ApiBody("IsFutureVersionFile", [&]() -> HRESULT {
    if (path.empty() || !result) return E_INVALIDARG;  // the out value is not cleared
    if (!UTxPath(path, UTxPath::kInputName).FileExists()) return E_INVALIDARG;
    IFxFileUtil* files = FileUtil();
    if (!files) return E_FAIL;
    bool newer = false;
    // A file whose version information cannot be obtained gives E_INVALIDARG, which keeps it apart
    // from a file that is not newer, answered by S_OK with a false result.
    if (!files->GetNewerVersionInfo(path, newer)) return E_INVALIDARG;
    *result = newer ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  });
}
HRESULT CPandeliPvtFactory::ConvertFutureVersionFile(const std::wstring& source, const std::wstring& target) {
  return ApiBody("ConvertFutureVersionFile", [&]() -> HRESULT {
    if (source.empty() || target.empty() || !UTxPath(source, UTxPath::kInputName).FileExists()) return E_INVALIDARG;
    // IsFutureVersionFile writes this value only when it succeeds, and a failure returns before it
    // is read.
    VARIANT_BOOL future = VARIANT_TRUE;
    _IQzPandeliPvtFactory* self = this;  // through the interface, so that an override is honoured
    HRESULT hr = self->IsFutureVersionFile(source, &future);
    if (FAILED(hr)) return hr;
    // Only files of a newer version are converted; a current one is refused as an invalid argument
    // and no target is written.
    if (!future) return E_INVALIDARG;
    // The version check runs before the permission below is in force; that permission then spans
    // the translator lookup, the reader's creation and the save.
    if (!FWxOpenFutureCADSupport(source).IsVersionSupported(source, false, false)) return E_FAIL;
    FWxOpenFutureCADSupport::FWxAllowFutureFiles allow(true);
    FWxTranslator* translator = FWxTransUtilsSupport::Find(source);
    if (!translator) return E_FAIL;
    FWxTranslatorReader* reader = translator->CreateReader(source, 0);
    if (!reader) return E_FAIL;
    // This reference holds the reader through the save and is paired with the Release that follows
    // it.
    reader->AddRef();
    // The outcome is stored first so that the reader is released on success and failure alike.
    const bool saved = reader->Save(target, true);
    reader->Release();
    return saved ? S_OK : E_FAIL;
  });
}

HRESULT CPandeliPvtFactory::GetBvInteropStrings(bool second, std::vector<std::wstring>& strings) {
  return ApiBody("GetBvInteropStrings", [&]() -> HRESULT {
    // The list is emptied before the first step that can fail, so a failure never leaves the
    // caller's earlier strings in place.
    strings.clear();
    IFxFWBvInterop* interop = RDxGzdUnderlayUtil::GetIFxFWBvInterop();
    if (!interop) return E_FAIL;
    IFxBvInteropObject* object = interop->CreateInterop();
    if (!object) return E_FAIL;
    std::vector<std::wstring> first;
    std::vector<std::wstring> last;
    // Both lists are fetched in one call; the second argument of the choice below only decides
    // which is moved out, and the other is discarded.
    object->GetStrings(first, last);
    strings = second ? std::move(last) : std::move(first);
    delete object;
    return S_OK;
  });
}

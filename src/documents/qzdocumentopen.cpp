// Documents.Open and Documents.OpenWithOptions: the name checks, the application event around the
// open, the framework's scopes and current file options, the two routes and the steps after.
//
// Every end step is a scope object, so that no return skips one: once the before-notification of
// event 1565 is raised the after-notification follows exactly once, and ApiOpenDepth falls on
// every path it rose on.
#include <windows.h>
#include <oleauto.h>
#include <shlwapi.h>

#include <cwctype>
#include <memory>
#include <optional>

#include "apiresult.h"
#include "fwxappevent.h"
#include "fwxdocmanager.h"
#include "fwxopenfileoptions.h"
#include "fwxapiopenscopes.h"
#include "fwxopenscopes.h"
#include "fwxtranslators.h"
#include "fwxpreferences.h"
#include "fwxscenedoc.h"
#include "pmxpartdoc.h"
#include "qzassemblyservice.h"
#include "qzprivateinterfaces.h"
#include "ifxstaticutils.h"
#include "qzassemblyutil.h"
#include "qzdocuments.h"
#include "qzmisc.h"
#include "qzfilerefutil.h"
#include "qzmodelstateutil.h"
#include "qzopenoptions.h"
#include "qzpandelipvtfactory.h"
#include "qzutil.h"
#include "rsedocumentfile.h"
#include "rsenotifier.h"
#include "rsestaticinterface.h"
#include "rsestaticinterfaces.h"
#include "svxapp.h"
#include "svxutil.h"
#include "ufrx.h"
#include "ufrxrep.h"
#include "utxexception.h"
#include "utxpath.h"
#include "utxstaticinterfaceids.h"
#include "utxutil.h"

namespace {

ULONG g_apiOpenDepth = 0;  // main thread only

constexpr int kDocumentOpenEvent = 1565;

// The application event of one open: before when made, after when it ends.
class OpenEventBracket {
 public:
  OpenEventBracket() : m_event(SVxApp::Get(), kDocumentOpenEvent, nullptr) {
    RSeNotifier::NotifyOf(m_event, RSeNotifier::kBeforeMask);
  }
  ~OpenEventBracket() { RSeNotifier::NotifyOf(m_event, RSeNotifier::kAfterMask); }
  OpenEventBracket(const OpenEventBracket&) = delete;
  OpenEventBracket& operator=(const OpenEventBracket&) = delete;

 private:
  FWxAppEvent m_event;
};

// ApiOpenDepth raised for the document manager's open.
class OpenDepth {
 public:
  OpenDepth() { ++g_apiOpenDepth; }
  ~OpenDepth() { --g_apiOpenDepth; }
  OpenDepth(const OpenDepth&) = delete;
  OpenDepth& operator=(const OpenDepth&) = delete;
};

// Open's options: the ones current before the call are handed back at its end.
class RestoreCurrentFileOptions {
 public:
  RestoreCurrentFileOptions() = default;
  ~RestoreCurrentFileOptions() {
    if (SVxApp* app = SVxApp::Get()) app->SetCurrentFileOptions(m_saved);
  }
  void Install(std::shared_ptr<FWxOpenFileOptions> options) {
    SVxApp* app = SVxApp::Get();
    m_saved = app->GetCurrentFileOptions();
    app->SetCurrentFileOptions(std::move(options));
  }
  RestoreCurrentFileOptions(const RestoreCurrentFileOptions&) = delete;
  RestoreCurrentFileOptions& operator=(const RestoreCurrentFileOptions&) = delete;

 private:
  std::shared_ptr<FWxOpenFileOptions> m_saved;
};

// OpenWithOptions leaves the current file options empty whatever happens after they are set.
class ClearCurrentFileOptions {
 public:
  ~ClearCurrentFileOptions() {
    if (SVxApp* app = SVxApp::Get()) app->SetCurrentFileOptions(nullptr);
  }
};

std::wstring Lower(std::wstring text) {
  for (wchar_t& c : text) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
  return text;
}

std::wstring WithoutBlanks(const std::wstring& text) {
  size_t begin = text.find_first_not_of(L" \t");
  if (begin == std::wstring::npos) return std::wstring();
  size_t end = text.find_last_not_of(L" \t");
  return text.substr(begin, end - begin + 1);
}

// The checks before anything happens: the file path must be a full path of an existing file.
// On success the working name (quotes and blanks removed, representation part kept).
// The readers leave what they found wrong with a file as the thread's error information; an open
// that succeeds (a reference that could not be read does not stop it) leaves none behind.
HRESULT OnlyFaultsOfThisOpen(HRESULT hr) {
  if (SUCCEEDED(hr)) SetErrorInfo(0, nullptr);
  return hr;
}

HRESULT CheckName(BSTR fullName, std::wstring& filePath, std::wstring& working) {
  // The system would see the name only up to the NUL, another file than the one named.
  if (!QzUtil::IsWholeText(fullName)) return E_INVALIDARG;
  filePath = UTxPath::SplitInputPath(std::wstring(fullName, SysStringLen(fullName)));
  if (filePath.empty() || PathIsFileSpecW(filePath.c_str()) || PathIsRelativeW(filePath.c_str()) ||
      !PathFileExistsW(filePath.c_str()))
    return E_INVALIDARG;
  std::wstring copy = WithoutBlanks(std::wstring(fullName, SysStringLen(fullName)));
  std::vector<wchar_t> buffer(copy.begin(), copy.end());
  buffer.push_back(L'\0');
  PathUnquoteSpacesW(buffer.data());
  working = WithoutBlanks(buffer.data());
  return working.empty() ? E_FAIL : S_OK;
}

IFxBvIOxUtilities* BvIO() {
  IFxBvIOxUtilities* bvio = IFxBvIOxUtilities::Get();
  if (!bvio) {
    UTxUtil::EnsureBvIOAvailable();
    bvio = IFxBvIOxUtilities::Get();
  }
  return bvio;
}

// The scene document's API object as Document, its auto-delete kept off while asked: the outer
// object's counting during the query must not let the document close itself.
HRESULT DocumentOf(FWxSceneDoc* scene, Document** out) {
  const bool autoDelete = scene->GetAutoDelete();
  scene->SetAutoDelete(false);
  IUnknown* outer = scene->GetControllingUnknown();
  const HRESULT hr = outer ? outer->QueryInterface(IID_Document, reinterpret_cast<void**>(out)) : E_FAIL;
  scene->SetAutoDelete(autoDelete);
  return hr;
}

FWxSceneDoc* OpenDocumentThroughTemplate(const std::wstring& working, bool visible, FWxDocManager* manager,
                                         UFRxDocOpenContextBuilder& builder) {
  FWxSceneDoc* scene = nullptr;
  HRESULT hr = E_FAIL;
  if (visible) {
    try {
      hr = manager->OpenDocumentInteractive(working, &scene);
    } catch (UTxException& e) {
      e.SetHandled();
      builder.GetContext()->memberRep = nullptr;
      return nullptr;
    }
  } else {
    hr = manager->OpenDocument(working, &scene);
  }
  return SUCCEEDED(hr) ? scene : nullptr;
}

void NoDocument(UFRxDocOpenContextBuilder& builder) { builder.GetContext()->flags |= UFRxDocOpenContextBuilder::kNoDocument; }

bool FileHas(const std::wstring& fullName, const std::wstring& name, UFRx::RepInfoKind kind) {
  return FileHasRepresentationState(fullName, name, kind);
}

HRESULT ValidateRepresentationOptions(FWxOpenFileOptions* options, const std::wstring& fullName) {
  auto* pa = dynamic_cast<FWxPartAssemblyFileOptions*>(options);
  if (!pa) return E_FAIL;
  std::wstring view = pa->GetDesignView();
  UTxUtil::UpdateMasterNameIfNeeded(view, true);
  if (!view.empty() && view != UTxUtil::LoadUTxMessage(UTxMessages::kMasterDesignView) &&
      !QzAssemblyUtil::IsDVConvertedFromSystemLOD(view) && !FileHas(fullName, view, UFRx::DesignView))
    return E_INVALIDARG;
  std::wstring positional = pa->GetPositionalVariation();
  if (!positional.empty()) {
    UTxUtil::UpdateMasterNameIfNeeded(positional, true);
    if (!FileHas(fullName, positional, UFRx::PosRep)) return E_INVALIDARG;
  }
  std::wstring modelState = pa->GetAlternateRep();
  if (!modelState.empty()) {
    UTxUtil::UpdateMasterNameIfNeeded(modelState, false);
    if (!FileHasModelState(fullName, modelState) ||
        !QzAssemblyUtil::IsValidRepresentationSetting(fullName, modelState, view, positional))
      return E_INVALIDARG;
  }
  // Light-weight mode needs the scene cache to hold the file as it is now.
  if (pa->GetOpenInLWMode()) {
    auto* cache = static_cast<IFxCachedSceneUtil*>(RSeStaticInterface::Find(UTxGuidForIFxCachedSceneUtil));
    if (!cache) {
      UTxUtil::LoadLibraryW(L"Tovash.dll", true);
      cache = static_cast<IFxCachedSceneUtil*>(RSeStaticInterface::Find(UTxGuidForIFxCachedSceneUtil));
    }
    if (!cache || !cache->CanOpenLightweight(fullName)) return E_INVALIDARG;
  }
  return S_OK;
}

bool ApplyModelStateToPath(FWxOpenFileOptions* options, UTxPath& path) {
  auto* pa = dynamic_cast<FWxPartAssemblyFileOptions*>(options);
  if (!pa || pa->GetAlternateRep().empty() ||
      pa->GetAlternateRep() == UTxUtil::LoadUTxMessage(UTxMessages::kMasterRepresentation))
    return false;
  path.SetRep(pa->GetAlternateRep());
  return true;
}

// With prompting off, a reference whose file has another identity is opened all the same.
class AlwaysContinuePrompter : public FWxPathResolverPrompter {
 public:
  bool ContinueWithDifferentIdentity(const std::wstring&) override { return true; }
};

std::unique_ptr<FWxPathResolverPrompter> PrompterIfNeeded() {
  return UTxUtil::IsPromptingEnabled() ? nullptr : std::make_unique<AlwaysContinuePrompter>();
}

void AddApiRef(FWxSceneDoc* scene) {
  if (UFRxRep* rep = scene->GetUFRxRep()) rep->AddApiRef();
}

// The document stays open for the API, and an assembly's service learns its scene document.
void FinishInvisibleOpen(FWxSceneDoc* scene) {
  AddApiRef(scene);
  IUnknown* outer = scene->GetControllingUnknown();
  if (!outer) return;
  ATL::CComPtr<_IQzTalmarisDocumentSupport> support;
  if (FAILED(outer->QueryInterface(IID__IQzTalmarisDocumentSupport, reinterpret_cast<void**>(&support))) || !support)
    return;
  ATL::CComPtr<_IQzAssemblyService> service;
  if (SUCCEEDED(support->GetAssemblyService(&service)) && service) service->AttachSceneDocument(scene);
}

// A part opened without a design view gets the master one, the file preferences' default kept.
HRESULT EnsurePartDesignView(FWxSceneDoc* scene) {
  auto* part = dynamic_cast<PMxPartDoc*>(scene);
  if (!part) return S_OK;
  try {
    FWxDesignViewManager* views = part->GetDesignViewManagerRef();
    if (!views) return E_FAIL;
    if (!views->HasActiveDesignView()) {
      FWxFilePreferences* prefs = FWxPreferences::GetFilePreferences();
      const std::wstring remembered = prefs ? prefs->defaultDesignViewName : std::wstring();
      if (prefs) prefs->defaultDesignViewName = UTxUtil::LoadUTxMessage(UTxMessages::kMasterDesignView);
      part->ApplyDesignView();
      if (prefs) prefs->defaultDesignViewName = remembered;
    }
  } catch (UTxException& e) {
    e.SetHandled();
    return E_FAIL;
  }
  return S_OK;
}

}  // namespace

HRESULT CQzDocuments::OpenThroughDatabase(const std::wstring& working, const UTxPath& path,
                                          UFRxDocOpenContextBuilder& builder, Document** out) {
  _IQzPandeliPvtFactory* factory = SVxApp::Get() ? SVxApp::Get()->GetPvtFactory() : nullptr;
  if (!factory) return E_FAIL;
  UFRxRep* rep = nullptr;
  // A model-state member opened here goes on through its factory; the open context names the
  // member until the route lets it go.
  struct MemberHold {
    UFRxDocOpenContextBuilder& builder;
    UFRxRep* rep = nullptr;
    ~MemberHold() {
      if (!rep) return;
      if (builder.GetContext()->memberRep == rep) builder.GetContext()->memberRep = nullptr;
      rep->Release();
    }
  } member{builder};
  try {
    const UTxPathLocation location(path);
    if (auto* supported = IFxUFRxSupportedFiles::Get()) {
      supported->AddLocation(location);
      supported->Refresh();
    }
    HRESULT hr = factory->FindDocTemplate(working);
    if (FAILED(hr)) return hr;
    ULONG flags = 0;
    rep = UFRxRep::Open(location, 1, &flags);
    if (!rep || (flags & 0x10000)) {
      if (rep) rep->Release();
      return E_FAIL;
    }
    rep->Document()->SetLastActiveRepID(rep->RepID());
    if (UFRxRep* lodFactory = QzModelStateUtil::GetOpenFromFactory(rep, path)) {
      QzModelStateUtil::SetFactoryModelState(lodFactory, rep);
      builder.GetContext()->memberRep = rep;
      member.rep = rep;
      rep = lodFactory;
    }
    rep->Struct_Activate(nullptr);
    if (rep->IsDefunct()) {
      // Nothing holds the document yet, so the sweep closes what the failed activation left.
      rep->Release();
      UFRx::CloseUnreferencedDocuments();
      return E_FAIL;
    }
  } catch (const UTxException& e) {
    builder.GetContext()->memberRep = nullptr;
    UFRx::CloseUnreferencedDocuments();
    if (rep) rep->Release();
    CloseAll(VARIANT_TRUE);
    return e.GetResult() == UTxException::kUnreadableDocument ? E_FAIL : E_UNEXPECTED;
  }
  HRESULT hr = factory->CreateDocumentWrapper(rep, IID_Document, reinterpret_cast<void**>(out));
  if (SUCCEEDED(hr)) rep->AddApiRef();
  rep->Release();
  return FAILED(hr) ? hr : S_OK;
}

ULONG CQzDocuments::ApiOpenDepth() { return g_apiOpenDepth; }

HRESULT CQzDocuments::Open(BSTR fullName, VARIANT_BOOL openVisible, Document** out) {
  LocalDocRootStoragesCacheEnabler cache(true);
  if (!fullName || !out) return E_INVALIDARG;
  if (UFRxSceneDocAndDbOpenPreventer::PreventOpen()) {
    HRESULT hr = get_ItemByName(fullName, out);
    return SUCCEEDED(hr) ? hr : E_FAIL;
  }
  *out = nullptr;
  SetErrorInfo(0, nullptr);
  return OnlyFaultsOfThisOpen(ApiBody("CQzDocuments::Open", [&]() -> HRESULT {
    bool visible = !UTxUtil::IsServer() && openVisible != VARIANT_FALSE;
    FWxFileOpenInvisible invisible(!visible);
    std::wstring filePath, working;
    HRESULT hr = CheckName(fullName, filePath, working);
    if (FAILED(hr)) return hr;

    OpenEventBracket event;
    std::unique_ptr<FWxPathResolverPrompter> prompter = PrompterIfNeeded();
    FWxSuspendTranscripting transcript(!QzMisc::TranscriptAPI(), false);
    if (visible)
      if (FWxSVxClientContext* client = FWxSVxClientContext::Get()) client->BeforeApiDocumentOpen();
    RestoreCurrentFileOptions restore;
    const std::wstring lower = Lower(filePath);
    if (RSeDocumentFile::TypeOfExtension(lower) == 2) {
      auto options = std::make_shared<FWxPartAssemblyFileOptions>();
      options->SetDesignView(UTxUtil::LoadUTxMessage(UTxMessages::kMasterDesignView));
      options->SetPositionalVariation(UTxUtil::LoadUTxMessage(UTxMessages::kMasterRepresentation));
      options->SetAlternateRep(UTxUtil::LoadUTxMessage(UTxMessages::kMasterRepresentation));
      options->OpenVersionOption = FWxOpenFileOptions::kVersionLatest;
      if (FWxFilePreferences* prefs = FWxPreferences::GetFilePreferences())
        options->SetSkipOpenWarnings(prefs->skipOpenWarnings);
      std::wstring view;
      if (QzAssemblyUtil::ConvertSystemLODToDV(UTxPath(working, UTxPath::kInputName).RepName(), view)) {
        options->SetDesignView(view);
        working = filePath;
      }
      if (!SVxApp::Get()) return E_FAIL;
      restore.Install(std::move(options));
    }
    UTxPath path(working, UTxPath::kInputName);
    UFRxDocOpenContextBuilder builder(path.PhysicalDocPath(), 2);

    if (!visible && path.PathType() != UTxPath::kRepresentationEmbedded && UTxPath::FileNameIsTalmarisDocument(filePath)) {
      // The database route: the representation opened for the API alone, no view, no pump.
      return OpenThroughDatabase(working, path, builder, out);
    }

    // The document manager route.
    FWxDocManager* manager = SVxUtil::GetDocManager();
    if (!manager) return E_UNEXPECTED;
    if (UTxUtil::IsBrevaneExtension(filePath)) {
      IFxBvIOxUtilities* bvio = BvIO();
      if (!bvio) return E_INVALIDARG;
      if (!bvio->IsNativeGzdFile(filePath)) visible = true;
    }
    FWxOpenFutureCADSupport::FWxAllowFutureFiles future(true);
    OpenDepth depth;
    FWxSceneDoc* scene = OpenDocumentThroughTemplate(working, visible, manager, builder);
    if (!scene) {
      NoDocument(builder);
      return E_FAIL;
    }
    hr = DocumentOf(scene, out);
    if (SUCCEEDED(hr) && !visible) {
      AddApiRef(scene);
      if (path.PathType() == UTxPath::kRepresentationEmbedded) return hr;
    }
    PumpPendingMessages();
    return hr;
  }));
}

HRESULT CQzDocuments::OpenWithOptions(BSTR fullName, NameValueMap* options, VARIANT_BOOL openVisible, Document** out) {
  if (!fullName || !options || !out) return E_INVALIDARG;
  if (UFRxSceneDocAndDbOpenPreventer::PreventOpen()) return E_FAIL;
  *out = nullptr;
  SetErrorInfo(0, nullptr);
  return OnlyFaultsOfThisOpen(ApiBody("CQzDocuments::OpenWithOptions", [&]() -> HRESULT {
    bool visible = openVisible != VARIANT_FALSE;
    std::wstring filePath, working;
    HRESULT hr = CheckName(fullName, filePath, working);
    if (FAILED(hr)) return hr;

    OpenEventBracket event;
    // The framework application and its document manager first: the template is theirs to find.
    SVxApp* app = SVxApp::Get();
    FWxDocManager* manager = SVxUtil::GetDocManager();
    if (!app || !manager) return E_FAIL;
    UTxPath path(working, UTxPath::kInputName);
    FWxSceneDoc* alreadyOpen = nullptr;
    if (!manager->FindDocTemplate(path.PhysicalDocPath(), true, &alreadyOpen)) return E_FAIL;
    if (!path.FileExists()) return E_INVALIDARG;
    FWxFileOpenInvisible invisible(openVisible == VARIANT_FALSE);

    OpenOptionsContext context;
    context.filePath = Lower(path.PhysicalDocPath());
    context.readPath = path.PhysicalDocPath();
    context.fullName = fullName;
    context.options = options;
    hr = ParseOpenOptionsForFile(context);
    if (FAILED(hr)) return hr;

    const int type = RSeDocumentFile::TypeOfExtension(context.filePath);
    const std::wstring full(fullName, SysStringLen(fullName));
    if (UTxUtil::IsBrevaneExtension(context.filePath)) {
      IFxBvIOxUtilities* bvio = BvIO();
      if (!bvio) return E_INVALIDARG;
      if (!bvio->IsNativeGzdFile(path.PhysicalDocPath())) visible = true;
    } else if (type == 1 || type == 2) {
      const bool future =
          type == 2 && UFRxDocument::IsFutureVersion(UTxPathLocation(UTxPath(full, UTxPath::kInputName)));
      if (!future) {
        hr = ValidateRepresentationOptions(context.parsed.get(), full);
        if (FAILED(hr)) return hr;
      }
      if (ApplyModelStateToPath(context.parsed.get(), path)) working = path.Path();
    }

    ClearCurrentFileOptions clear;
    app->SetCurrentFileOptions(context.parsed);
    FWxSuspendTranscripting transcript(!QzMisc::TranscriptAPI(), false);
    if (visible)
      if (FWxSVxClientContext* client = FWxSVxClientContext::Get()) client->BeforeApiDocumentOpen();
    std::unique_ptr<FWxPathResolverPrompter> prompter = PrompterIfNeeded();
    FWxOpenFutureCADSupport::FWxAllowFutureFiles future(true);
    UFRxDocOpenContextBuilder builder(path.PhysicalDocPath(), 2);
    OpenDepth depth;

    FWxSceneDoc* scene = OpenDocumentThroughTemplate(working, visible, manager, builder);
    if (!scene) {
      NoDocument(builder);
      return E_FAIL;
    }
    if (context.loadAllReferences && scene->GetUFRxRep()) {
      // Every referenced representation, loaded or not; each loads its database now.
      std::vector<UFRxRep*> refs;
      scene->GetUFRxRep()->RefdReps(true, true, false, refs);
      for (UFRxRep* r : refs) {
        r->Database(1);
        r->Release();
      }
    }
    app->SetCurrentFileOptions(nullptr);
    hr = DocumentOf(scene, out);
    if (SUCCEEDED(hr) && !visible) FinishInvisibleOpen(scene);
    QzModelStateUtil::SetFactoryModelState(scene->GetUFRxRep(), path.Path());
    if (visible) {
      PumpPendingMessages();
    } else {
      const HRESULT view = EnsurePartDesignView(scene);
      if (SUCCEEDED(hr)) hr = view;
    }
    return hr;
  }));
}

void CQzDocuments::PumpPendingMessages() {
  // Every waiting message runs here, API calls included, with the client context told.
  FWxSVxClientContext* client = FWxSVxClientContext::Get();
  const bool was = client && client->IsPumpingMessages();
  if (client) client->SetPumpingMessages(true);
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  if (client) client->SetPumpingMessages(was);
}

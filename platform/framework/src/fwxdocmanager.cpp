#include "fwxdocmanager.h"

#include "fbxmodelingsettings.h"
#include "fbxsceneoptions.h"

#include "brxdocmanager.h"

#include "fwxdocevent.h"

#include "ifxflatpatternutil.h"
#include "ifxstyles.h"
#include "rsedatabase.h"

#include <algorithm>
#include <cwctype>

#include <qzpandelipvtfactory.h>

#include "fwxapiopenscopes.h"
#include "fwxappevent.h"
#include "fwxfileaccesseventsmgr.h"
#include "fwxpreferences.h"
#include "fwxscenedoc.h"
#include "fwxtranslators.h"
#include "pmxpartdoc.h"
#include "ifxstaticutils.h"
#include "qzcontrol.h"
#include "qztext.h"
#include "rsedocumentfile.h"
#include "rsestaticinterfaces.h"
#include "svxapp.h"
#include "svxdocutil.h"
#include "svxutil.h"
#include "ufrx.h"
#include "ufrxmultidoccloser.h"
#include "rsetxn.h"
#include "rsetxnmgr.h"
#include "ufrxrep.h"
#include "ufrxrepinfo.h"
#include "utxexception.h"
#include "utxpath.h"
#include "utxutil.h"

namespace {

FWxDocManager* g_manager = nullptr;

bool SameText(const std::wstring& a, const std::wstring& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::towlower(static_cast<wint_t>(a[i])) != std::towlower(static_cast<wint_t>(b[i]))) return false;
  return true;
}

std::wstring Extension(const std::wstring& path) {
  size_t dot = path.find_last_of(L'.');
  size_t slash = path.find_last_of(L"\\/");
  if (dot == std::wstring::npos || (slash != std::wstring::npos && dot < slash)) return std::wstring();
  return path.substr(dot);
}

// Parts get their design views.
FWxSceneDoc* MakeSceneDoc(UFRxRep* rep) {
  if (rep->DocumentType() == 1) return new PMxPartDoc(rep);
  return new FWxSceneDoc(rep);
}

// What the application events read during one open or creation: the pre-open path, and the
// open's top-level file; both restored afterwards.
class OpenNotification {
 public:
  explicit OpenNotification(const std::wstring& path)
      : m_previousPath(SVxDocUtil::GetPreOpenNotifyPathName()),
        m_previousOpening(GetFileAccessEventsMgr()->OpeningDocument()),
        m_top(FWxFileOpenTopDoc::TopOpeningDoc().empty() ? path : FWxFileOpenTopDoc::TopOpeningDoc()) {
    SVxDocUtil::SetPreOpenNotifyPathName(path);
  }
  ~OpenNotification() {
    SVxDocUtil::SetPreOpenNotifyPathName(m_previousPath);
    GetFileAccessEventsMgr()->SetOpeningDocument(m_previousOpening);
  }
  OpenNotification(const OpenNotification&) = delete;
  OpenNotification& operator=(const OpenNotification&) = delete;

 private:
  std::wstring m_previousPath;
  FWxSceneDoc* m_previousOpening;
  FWxFileOpenTopDoc m_top;
  FWxFileOpenContext m_context;
};

// Opens raise their events only for the document asked for, not for those its open brings in.
int g_openDepth = 0;

// The database route's opener: the document manager opens the file, without a view.
UFRxRep* OpenForDatabase(const std::wstring& path) {
  FWxSceneDoc* scene = nullptr;
  if (!g_manager || FAILED(g_manager->OpenDocument(path, &scene)) || !scene || !scene->GetUFRxRep()) return nullptr;
  scene->GetUFRxRep()->AddRef();
  return scene->GetUFRxRep();
}

}  // namespace

FWxDocManager* SVxUtil::GetDocManager() { return g_manager; }

static void CloseUnreferencedForDatabase() {
  if (g_manager) g_manager->CloseDocumentsForApi(true);
}

static void CloseOnFinalRelease(FWxSceneDoc* document) {
  if (g_manager) g_manager->CloseDocument(document);
}

void FWxDocManager::StartServer() {
  if (!g_manager) g_manager = new FWxDocManager;
  UFRxRep::SetOpener(OpenForDatabase);
  UFRx::SetUnreferencedCloser(CloseUnreferencedForDatabase);
  FWxSceneDoc::SetFinalReleaseCloser(CloseOnFinalRelease);
}

void FWxDocManager::StopServer() {
  FWxSceneDoc::SetFinalReleaseCloser(nullptr);
  UFRx::SetUnreferencedCloser(nullptr);
  UFRxRep::SetOpener(nullptr);
  delete g_manager;
  g_manager = nullptr;
}

const GUID FWxDocManager::kPartTemplate = {0x7465deab, 0x0a6d, 0x4c11, {0x85, 0x7c, 0xc6, 0xca, 0x05, 0x4e, 0x1b, 0x39}};
const GUID FWxDocManager::kAssemblyTemplate = {0x72ef37d2, 0x8d92, 0x473f, {0x83, 0x87, 0xcc, 0x01, 0x9c, 0xdb, 0xba, 0x34}};
const GUID FWxDocManager::kDrawingTemplate = {0xca2894e5, 0x59f2, 0x4343, {0x80, 0x98, 0xa0, 0x98, 0xfe, 0xcb, 0x87, 0xea}};
const GUID FWxDocManager::kPresentationTemplate = {0xb0843334, 0xeac9, 0x4ddd, {0x9e, 0xe7, 0x0d, 0x32, 0x68, 0x08, 0xe5, 0xed}};
const GUID FWxDocManager::kSheetMetalSubType = {0x1c7a42e0, 0xcc7e, 0x4148, {0x87, 0x73, 0xf8, 0xe0, 0x20, 0x90, 0x8b, 0x38}};

FWxDocManager::FWxDocManager() {
  m_templates.push_back(std::make_unique<FWxDocTemplate>(L"Part", L".zpf", 1, kPartTemplate));
  m_templates.push_back(std::make_unique<FWxDocTemplate>(L"Assembly", L".zaf", 2, kAssemblyTemplate));
  m_templates.push_back(std::make_unique<FWxDocTemplate>(L"Drawing", L".zdf", 4, kDrawingTemplate));
  m_templates.push_back(std::make_unique<FWxDocTemplate>(L"Presentation", L".zxf", 8, kPresentationTemplate));
}

FWxDocTemplate* SVxUtil::GetDocTemplate(const GUID& classId, bool) {
  FWxDocManager* manager = SVxUtil::GetDocManager();
  return manager ? manager->GetTemplateByClassId(classId) : nullptr;
}

FWxDocTemplate* FWxDocManager::GetTemplateByClassId(const GUID& classId) const {
  for (auto& t : m_templates)
    if (IsEqualGUID(t->ClassId(), classId)) return t.get();
  return nullptr;
}

std::wstring FWxDocManager::GetDefaultTemplateNameFromTemplateFile(const GUID& classId,
                                                                   FWxDocTemplate* documentTemplate) const {
  if (IsEqualGUID(classId, kSheetMetalSubType)) return documentTemplate && documentTemplate->DocumentType() == 1 ? L"Sheet Metal" : L"";
  return GetTemplateByClassId(classId) ? L"Standard" : L"";
}

bool FWxDocTemplate::GetDefaultTemplatePath(const std::wstring& folder, const std::wstring& name,
                                            std::wstring& path) const {
  std::wstring candidate = folder;
  if (!candidate.empty() && candidate.back() != L'\\' && candidate.back() != L'/') candidate += L'\\';
  candidate += name + m_extension;
  if (!UTxPath(candidate, UTxPath::kInputName).FileExists()) return false;
  path = candidate;
  return true;
}

HRESULT FWxDocManager::CreateDocumentForAPI(FWxDocTemplate* documentTemplate, const std::wstring& templateFile,
                                            bool visible, FWxSceneDoc** document) {
  if (!document) return E_INVALIDARG;
  *document = nullptr;
  if (!documentTemplate) return E_INVALIDARG;
  std::wstring file = templateFile;
  if (file.empty()) {
    FWxFilePreferences* prefs = FWxPreferences::GetFilePreferences();
    if (!prefs || !documentTemplate->GetDefaultTemplatePath(prefs->GetTemplateDir(), L"Standard", file)) return E_FAIL;
  }
  // The new document's events: before without a document, after with it (aborted when none came).
  OpenNotification notification(file);
  FWxFileAccessEventsMgr* access = GetFileAccessEventsMgr();
  const std::wstring previousName = access->NewDocumentName();
  access->SetNewDocumentName(PeekUntitledName(*documentTemplate));
  FWxAppEvent::Raise(0x602, nullptr, true);
  const HRESULT hr = CreateFromTemplate(documentTemplate, file, visible, document);
  FWxAppEvent::Raise(0x602, SUCCEEDED(hr) ? *document : nullptr, false, FAILED(hr));
  access->SetNewDocumentName(previousName);
  return hr;
}

HRESULT FWxDocManager::CreateFromTemplate(FWxDocTemplate* documentTemplate, const std::wstring& file, bool visible,
                                          FWxSceneDoc** document) {  // The application knows a template is being opened while it is read and attached.
  class OpeningTemplate {
   public:
    explicit OpeningTemplate(const std::wstring& path) {
      if (SVxApp* app = SVxApp::Get()) {
        app->SetOpeningTemplate(true);
        app->SetOpeningFromNonRSeSource(!UTxPath::FileNameIsTalmarisDocument(path));
      }
    }
    ~OpeningTemplate() {
      if (SVxApp* app = SVxApp::Get()) {
        app->SetOpeningTemplate(false);
        app->SetOpeningFromNonRSeSource(false);
      }
    }
    OpeningTemplate(const OpeningTemplate&) = delete;
    OpeningTemplate& operator=(const OpeningTemplate&) = delete;
  } opening(file);
  RSeDocumentRecord record;
  HRESULT hr = RSeDocumentFile::Read(UTxPath(file, UTxPath::kInputName).PhysicalDocPath(), record);
  if (FAILED(hr)) return E_FAIL;
  // A template of another type makes the template's type (a ".zng" is an assembly file).
  const int type = documentTemplate->DocumentType();
  UFRxRep* rep = UFRxRep::Create(type);
  record.documentType = type;
  record.references.clear();
  GUID identity{};
  CoCreateGuid(&identity);
  record.identity = UTxGUID(identity);
  record.savedBy = RSeDocumentFile::RunningRelease();
  rep->Record() = record;
  FWxSceneDoc* scene = MakeSceneDoc(rep);
  rep->Release();
  // A sheet-metal template's deferred flat-pattern update is the new document's, as an open's.
  LoadDeferFPUpdate(scene);
  hr = Attach(scene, true);
  if (FAILED(hr)) {
    delete scene;
    return hr;
  }
  scene->SetUntitledName(NextUntitledName(*documentTemplate));
  if (visible) rep->AddViewRef();
  m_documents.push_back(scene);
  Track(scene);
  QzControl::Log("framework", "new from " + QzText::ToUtf8(file));
  *document = scene;
  return S_OK;
}

// The server stops: what is still open goes without events (nobody may veto it any more).
FWxDocManager::~FWxDocManager() {
  while (!m_documents.empty()) Destroy(m_documents.back());
}

FWxDocTemplate* FWxDocManager::FindDocTemplate(const std::wstring& nameOrPath, bool byPath,
                                               FWxSceneDoc** openDocument) {
  if (openDocument) *openDocument = nullptr;
  FWxDocTemplate* found = nullptr;
  for (auto& t : m_templates)
    if (SameText(t->Name(), nameOrPath)) found = t.get();
  if (!found && byPath) {
    const std::wstring ext = Extension(nameOrPath);
    // Nesting-document templates are assembly files under their own extension; 2D-format files
    // open as drawings.
    if (SameText(ext, L".zng")) found = GetTemplateForType(2);
    if (SameText(ext, L".gzd")) found = GetTemplateForType(4);
    for (auto& t : m_templates)
      if (!ext.empty() && SameText(t->Extension(), ext)) found = t.get();
  }
  if (found && openDocument) {
    for (FWxSceneDoc* document : m_documents)
      if (document->GetUFRxRep() && SameText(document->GetUFRxRep()->FilePath(), nameOrPath)) *openDocument = document;
  }
  return found;
}

FWxDocTemplate* FWxDocManager::GetTemplateForType(int documentType) {
  for (auto& t : m_templates)
    if (t->DocumentType() == documentType) return t.get();
  return nullptr;
}

HRESULT FWxDocManager::Attach(FWxSceneDoc* document, bool attach) {
  SVxApp* app = SVxApp::Get();
  _IQzPandeliPvtFactory* factory = app ? app->GetPvtFactory() : nullptr;
  if (!factory) return E_UNEXPECTED;
  return factory->AttachDocumentWrapper(document, attach);
}

HRESULT FWxDocManager::OpenDocument(const std::wstring& name, FWxSceneDoc** document) {
  if (!document) return E_INVALIDARG;
  *document = nullptr;
  if (name.empty()) return E_INVALIDARG;
  FWxSceneDoc* open = nullptr;
  const std::wstring path = UTxPath(name, UTxPath::kInputName).PhysicalDocPath();
  if (FindDocTemplate(path, true, &open) && open) {
    *document = open;  // handed out again: nothing opens
    return S_OK;
  }
  if (g_openDepth > 0) return OpenFile(name, document);
  struct Depth {
    Depth() { ++g_openDepth; }
    ~Depth() { --g_openDepth; }
  } depth;
  // Before without a document; after with the document opened, or without one when it failed.
  OpenNotification notification(name);
  FWxAppEvent::Raise(0x603, nullptr, true);
  const HRESULT hr = OpenFile(name, document);
  if (SUCCEEDED(hr)) GetFileAccessEventsMgr()->SetOpeningDocument(*document);
  FWxAppEvent::Raise(0x603, SUCCEEDED(hr) ? *document : nullptr, false);
  // What handles the open (a document's AutoOpen macro) may have closed the document again.
  if (SUCCEEDED(hr) && std::find(m_documents.begin(), m_documents.end(), *document) == m_documents.end()) {
    *document = nullptr;
    return E_ABORT;
  }
  return hr;
}

HRESULT FWxDocManager::OpenFile(const std::wstring& name, FWxSceneDoc** document) {
  const UTxPath input(name, UTxPath::kInputName);
  const std::wstring path = input.PhysicalDocPath();
  std::wstring modelState = input.RepName();
  SVxApp* app = SVxApp::Get();
  std::shared_ptr<FWxOpenFileOptions> options = app ? app->GetCurrentFileOptions() : nullptr;
  const std::wstring master = UTxUtil::LoadUTxMessage(UTxMessages::kMasterRepresentation);
  if (auto* pa = dynamic_cast<FWxPartAssemblyFileOptions*>(options.get()); pa && modelState.empty())
    modelState = pa->GetAlternateRep();
  if (SameText(modelState, master)) modelState.clear();
  FWxSceneDoc* open = nullptr;
  if (!FindDocTemplate(path, true, &open)) return HRESULT_FROM_WIN32(ERROR_BAD_FORMAT);
  if (open) {
    *document = open;
    return S_OK;
  }
  UFRxRep* rep = nullptr;
  HRESULT hr = UFRxRep::OpenForContainer(UTxPathLocation(UTxPath(path, 64)), 4, &rep);
  if (FAILED(hr)) return hr;
  // A newer release's file opens only where the caller allows future files, and only as far ahead
  // as this release reads.
  if (rep->Record().savedBy > RSeDocumentFile::RunningRelease() &&
      (!FWxOpenFutureCADSupport::FWxAllowFutureFiles::Allowed() ||
       !FWxOpenFutureCADSupport(path).IsVersionSupported(path, false, false))) {
    rep->Release();
    return HRESULT_FROM_WIN32(ERROR_BAD_FORMAT);
  }
  // A protected 2D-format file opens once per accepted password.
  if (rep->Record().passwordVerifier.IsProtected()) {
    IFxBvIOxUtilities* bvio = IFxBvIOxUtilities::Get();
    if (!bvio || !bvio->ConsumeAcceptedPassword(path)) {
      rep->Release();
      return E_ACCESSDENIED;
    }
  }
  if (!modelState.empty()) {
    const auto& states = rep->Record().modelStates;
    auto listed = std::find_if(states.begin(), states.end(), [&](const std::wstring& s) { return SameText(s, modelState); });
    if (listed == states.end()) {
      rep->Release();
      return E_INVALIDARG;
    }
    modelState = *listed;
  }
  rep->SetOpenString(name);
  FWxSceneDoc* scene = MakeSceneDoc(rep);
  rep->Release();
  if (options) scene->SetOpenedWith(options->Clone());
  LoadDeferFPUpdate(scene);
  scene->SetModelState(modelState);
  // A part opens in the design view its options name (none when they name none).
  if (auto* pa = dynamic_cast<FWxPartAssemblyFileOptions*>(options.get());
      pa && !pa->GetDesignView().empty() && scene->GetDesignViewManagerRef())
    scene->GetDesignViewManagerRef()->Activate(pa->GetDesignView());
  hr = Attach(scene, true);
  if (FAILED(hr)) {
    delete scene;
    return hr;
  }
  m_documents.push_back(scene);
  Track(scene);
  UFRx::AddOpenDocument(scene->GetUFRxRep());
  QzControl::Log("framework", "open " + QzText::ToUtf8(name));
  RecordInCache(scene);
  *document = scene;
  return S_OK;
}

HRESULT FWxDocManager::OpenDocumentInteractive(const std::wstring& name, FWxSceneDoc** document) {
  HRESULT hr = OpenDocument(name, document);
  // The interactive open reports a file it cannot take as the database's exception.
  if (hr == HRESULT_FROM_WIN32(ERROR_FILE_CORRUPT))
    throw UTxException(UTxException::kUnreadableDocument, "damaged document file " + QzText::ToUtf8(name));
  if (hr == HRESULT_FROM_WIN32(ERROR_BAD_FORMAT))
    throw UTxException(UTxException::kRefusedFormat, "refused document file " + QzText::ToUtf8(name));
  if (SUCCEEDED(hr) && (*document)->GetUFRxRep() && (*document)->GetUFRxRep()->ViewRefCount() == 0)
    (*document)->GetUFRxRep()->AddViewRef();
  return hr;
}

HRESULT FWxDocManager::NewDocument(int documentType, FWxSceneDoc** document) {
  if (!document) return E_INVALIDARG;
  *document = nullptr;
  FWxDocTemplate* documentTemplate = GetTemplateForType(documentType);
  if (!documentTemplate) return E_INVALIDARG;
  UFRxRep* rep = UFRxRep::Create(documentType);
  GUID identity{};
  CoCreateGuid(&identity);
  rep->Record().identity = UTxGUID(identity);
  rep->Record().savedBy = RSeDocumentFile::RunningRelease();
  FWxSceneDoc* scene = MakeSceneDoc(rep);
  rep->Release();
  HRESULT hr = Attach(scene, true);
  if (FAILED(hr)) {
    delete scene;
    return hr;
  }
  scene->SetUntitledName(NextUntitledName(*documentTemplate));
  m_documents.push_back(scene);
  Track(scene);
  *document = scene;
  return S_OK;
}

std::wstring FWxDocManager::PeekUntitledName(const FWxDocTemplate& documentTemplate) const {
  auto it = std::find_if(m_untitled.begin(), m_untitled.end(), [&](const auto& e) { return e.first == &documentTemplate; });
  return documentTemplate.Name() + std::to_wstring((it == m_untitled.end() ? 0 : it->second) + 1);
}

std::wstring FWxDocManager::NextUntitledName(const FWxDocTemplate& documentTemplate) {
  auto it = std::find_if(m_untitled.begin(), m_untitled.end(), [&](const auto& e) { return e.first == &documentTemplate; });
  if (it == m_untitled.end()) it = m_untitled.insert(m_untitled.end(), {&documentTemplate, 0});
  return documentTemplate.Name() + std::to_wstring(++it->second);
}

void FWxDocManager::ResetUntitledDocCount() {
  m_untitled.clear();
  QzControl::Log("framework", "ResetUntitledDocCount");
}

HRESULT FWxDocManager::SaveDocument(FWxSceneDoc* document, const std::wstring& path, int saveKind) {
  if (!document || path.empty() || std::find(m_documents.begin(), m_documents.end(), document) == m_documents.end())
    return E_INVALIDARG;
  UFRxRep* rep = document->GetUFRxRep();
  if (!rep) return E_FAIL;
  // The save's events: before (an observer may veto), then after, or the aborted save's event.
  // Inside them the document's own: a cancelled before writes nothing; a save that does not
  // happen raises its aborted save (1) instead of the after.
  FWxFileAccessEventsMgr* access = GetFileAccessEventsMgr();
  FWxSceneDoc* previousSaving = access->SavingDocument();
  const bool wasSaving = document->IsSaving();
  document->SetSaving(true);
  if (!previousSaving && document->IsTopLevel()) access->SetSavingDocument(document);
  const FWxDocEvent save(document, 0, nullptr, nullptr);
  HRESULT hr = S_OK;
  if (FWxAppEvent::Raise(0x606, document, true, false, saveKind) || save.RaiseBefore()) {
    hr = E_ABORT;
  } else {
    hr = WriteDocument(document, path, saveKind == 3);
  }
  if (SUCCEEDED(hr)) document->SetLastSavedPathName(path);
  if (SUCCEEDED(hr)) {
    save.RaiseAfter();
    FWxAppEvent::Raise(0x606, document, false, false, saveKind);
  } else {
    FWxDocEvent(document, 1, nullptr, nullptr).RaiseAfter();
    FWxAppEvent::Raise(0x607, document, false, true, saveKind);
  }
  document->SetSaving(wasSaving);
  access->SetSavingDocument(previousSaving);
  return hr;
}

HRESULT FWxDocManager::WriteDocument(FWxSceneDoc* document, const std::wstring& path, bool copy) {
  UFRxRep* rep = document->GetUFRxRep();
  RSeDocumentRecord record = rep->Record();
  record.savedBy = RSeDocumentFile::RunningRelease();
  // The styles are the database's content; a document whose database never held any keeps the file's.
  if (RSeDatabase* database = document->GetRSeDb())
    if (const std::optional<std::wstring> styles = database->GetValue(kFWxStylesDatabaseKey))
      record.styles = QzText::ToUtf8(*styles);
  // So are the scene options.
  if (RSeDatabase* database = document->GetRSeDb())
    if (const std::optional<std::wstring> options = database->GetValue(kFBxSceneOptionsDatabaseKey))
      record.sceneOptions = QzText::ToUtf8(*options);
  // So is a sheet-metal part's deferred flat-pattern update.
  if (RSeDatabase* database = document->GetRSeDb(); database && record.sheetMetal)
    if (const std::optional<std::wstring> defer = database->GetValue(kFWxDeferFPUpdateDatabaseKey))
      record.deferFlatPatternUpdate = *defer == L"1";
  // And the modeling settings.
  if (RSeDatabase* database = document->GetRSeDb())
    if (const std::optional<std::wstring> settings = database->GetValue(kFBxModelingSettingsDatabaseKey))
      record.modelingSettings = QzText::ToUtf8(*settings);
  // The browser tree is the live one (its persistent part).
  if (const BRxDocManager* browser = document->GetBRxDocManager()) record.browser = browser->SaveText();
  // Under a new name the model and the other keys come from the document's own file.
  HRESULT hr = RSeDocumentFile::Write(path, record, rep->FilePath());
  if (FAILED(hr)) return hr;
  if (copy) return S_OK;  // a copy leaves the document on its own file
  rep->Record() = record;
  rep->SetFilePath(path);
  rep->SetLoadedWriteTime(UFRxRep::FileWriteTime(path));
  UFRx::AddOpenDocument(rep);
  RecordInCache(document);
  return S_OK;
}

void FWxDocManager::RecordInCache(FWxSceneDoc* document) {
  UFRxRep* rep = document->GetUFRxRep();
  if (!rep || rep->DocumentType() != 2 || rep->FilePath().empty()) return;
  std::vector<UFRxRep*> refs;
  rep->RefdReps(true, true, false, refs);
  FWxSceneCache::Record(rep->FilePath(), rep->LoadedWriteTime(), static_cast<int>(refs.size()));
  for (UFRxRep* r : refs) r->Release();
}

HRESULT FWxDocManager::CloseDocument(FWxSceneDoc* document) {
  if (!document || std::find(m_documents.begin(), m_documents.end(), document) == m_documents.end())
    return E_INVALIDARG;
  // The close's events: before (an observer may veto: the close is aborted), after while the
  // document is still attached but its database is gone.
  const bool wasClosing = document->IsClosing();
  document->SetClosing(true);
  if (FWxAppEvent::Raise(0x604, document, true)) {
    FWxAppEvent::Raise(0x604, document, false, true);
    document->SetClosing(wasClosing);
    return E_ABORT;
  }
  // The document's own close event, before and after, while it is whole. A cancelled before is
  // recorded on the event; the close goes ahead (the application events' veto is the refusal).
  const FWxDocEvent close(document, 2, nullptr, nullptr);
  close.RaiseBefore();
  close.RaiseAfter();
  if (std::find(m_documents.begin(), m_documents.end(), document) == m_documents.end()) return S_OK;
  document->ReleaseDatabase();
  FWxAppEvent::Raise(0x604, document, false);
  return Destroy(document);
}

HRESULT FWxDocManager::Destroy(FWxSceneDoc* document) {
  auto it = std::find(m_documents.begin(), m_documents.end(), document);
  if (it == m_documents.end()) return E_INVALIDARG;  // an observer closed it meanwhile
  document->SetAutoDelete(false);  // detaching releases its count: it must not close itself again
  m_documents.erase(it);
  std::erase_if(m_openedInTxn, [&](const auto& e) { return e.first == document; });
  UFRx::RemoveOpenDocument(document->GetUFRxRep());
  // A closed document is no longer the API's, though its Document object may live on (a client,
  // or the close's after-event waiting for the drain, holds it): Documents no longer lists it.
  if (UFRxRep* rep = document->GetUFRxRep())
    while (rep->ApiRefCount()) rep->ReleaseApiRef();
  Attach(document, false);
  QzControl::Log("framework", "close " + QzText::ToUtf8(document->GetUFRxRep() ? document->GetUFRxRep()->FilePath()
                                                                                 : std::wstring()));
  delete document;
  return S_OK;
}

void FWxDocManager::Track(FWxSceneDoc* document) {
  RSeTxn* current = RSeTxnMgr::GetTxn(RSeTxnMgr::kCurrentTxn);
  m_openedInTxn.push_back({document, current ? current->Id() : 0});
}

void FWxDocManager::CloseDocumentsForApi(bool unreferencedOnly) {
  const ULONG onlyTxn = UFRxCloseDocsOnlyInThisTxn::TxnId();
  auto spared = [&](const FWxSceneDoc* document) {
    if (!onlyTxn) return false;
    auto it = std::find_if(m_openedInTxn.begin(), m_openedInTxn.end(), [&](const auto& e) { return e.first == document; });
    return it == m_openedInTxn.end() || it->second != onlyTxn;
  };
  auto referenced = [&](const FWxSceneDoc* document) {
    const UFRxRep* rep = document->GetUFRxRep();
    if (!rep || rep->ViewRefCount() > 0 || rep->ApiRefCount() > 0) return true;
    for (const FWxSceneDoc* other : m_documents) {
      if (other == document || !other->GetUFRxRep()) continue;
      std::vector<UFRxRep*> refs;
      other->GetUFRxRep()->RefdReps(true, true, false, refs);
      bool found = false;
      for (UFRxRep* r : refs) {
        found = found || r == rep || (!r->FilePath().empty() && SameText(r->FilePath(), rep->FilePath()));
        r->Release();
      }
      if (found) return true;
    }
    return false;
  };
  // Closing one can leave others unreferenced, so the unreferenced pass repeats until none closes.
  for (bool closed = true; closed;) {
    closed = false;
    for (FWxSceneDoc* document : std::vector<FWxSceneDoc*>(m_documents)) {
      if (spared(document) || (unreferencedOnly && referenced(document))) continue;
      // A vetoed close leaves the document, and must not start the pass again.
      closed = SUCCEEDED(CloseDocument(document)) && unreferencedOnly;
    }
  }
}

void FWxDocManager::CloseAllDocuments() {
  UFRxMultiDocCloserAllDbs closingAll;
  // Newest first; a vetoed close leaves its document open.
  std::vector<FWxSceneDoc*> documents(m_documents);
  for (auto it = documents.rbegin(); it != documents.rend(); ++it) CloseDocument(*it);
}

std::vector<FWxSceneDoc*> FWxDocManager::OpenDocuments() const { return m_documents; }
int FWxDocManager::GetOpenDocumentCount() const { return static_cast<int>(OpenDocuments().size()); }

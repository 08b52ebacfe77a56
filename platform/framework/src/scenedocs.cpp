// Scene documents and the document services over them.
#include <algorithm>
#include <string>
#include <vector>

#include "brxdocmanager.h"
#include "fwx.h"
#include "fwxappevent.h"
#include "fwxdociterator.h"
#include "fwxscenedoc.h"
#include "qzcontrol.h"
#include "qzprivateinterfaces.h"
#include "rsedatabase.h"
#include "svxdocutil.h"
#include "ufrxrep.h"

namespace {

// Main thread only, as the framework's documents are.
struct Documents {
  // Filled by the constructor and emptied by the destructor. The pointers are not owned; the list
  // is what tells a living document from a stale pointer.
  std::vector<FWxSceneDoc*> live;
  FWxSceneDoc* active = nullptr;
  FWxSceneDoc* inPlace = nullptr;
  bool closeUnreferenced = true;
  // Called in the order they were added, from the destructor of each document.
  std::vector<void (*)(FWxSceneDoc*)> destroyHandlers;
};

Documents& Docs() {
  static Documents* documents = new Documents;  // documents may outlive static destruction order
  return *documents;
}

}  // namespace

namespace {
// Grows with each document and is not reused after one closes, which keeps default untitled names
// distinct.
ULONG g_nextDocumentSerial = 1;
}

// The browser manager is given the database pointer, so the class must declare m_database before
// m_browser: members are initialised in order of declaration.
FWxSceneDoc::FWxSceneDoc()
    : m_database(std::make_unique<RSeDatabase>()),
      m_browser(std::make_unique<BRxDocManager>(m_database.get())),
      m_serial(g_nextDocumentSerial++) {
  Docs().live.push_back(this);
  QzControl::CountUp("framework.documents");
}

// The delegated constructor has already put the document in the live list. The reference added to
// the rep is given back by the destructor, and the rep gets pointers back to this document and its
// database.
FWxSceneDoc::FWxSceneDoc(UFRxRep* rep) : FWxSceneDoc() {
  m_rep = rep;
  if (m_rep) {
    m_rep->AddRef();
    m_rep->SetSceneDoc(this);
    m_rep->SetDatabase(m_database.get());
  }
}

// The order matters. Observers and destroy handlers run while the document is still in the live
// list and has its rep and database; after that the links from other places are cut, and only then
// are the outer object and the rep released.
FWxSceneDoc::~FWxSceneDoc() {
  // Observers hear of it while it is still whole; then its own observers go.
  FWxAppEvent::Raise(0x605, this, false);
  LetObserversGo();
  Documents& docs = Docs();
  // An outer object still owned is released last, once nothing can reach this document.
  IUnknown* owned = m_ownsOuter ? m_controlling : nullptr;
  // Runs over a copy, so a handler that adds another handler does not upset the loop.
  for (auto handler : std::vector<void (*)(FWxSceneDoc*)>(docs.destroyHandlers)) handler(this);
  std::erase(docs.live, this);
  // Children outlive their parent here; they just lose the pointer to it.
  for (FWxSceneDoc* other : docs.live)
    if (other->m_parent == this) other->m_parent = nullptr;
  if (docs.active == this) docs.active = nullptr;
  if (docs.inPlace == this) docs.inPlace = nullptr;
  m_controlling = nullptr;
  if (m_database) m_database->SetDocumentIUnknown(nullptr);
  if (owned) owned->Release();
  if (m_rep) {
    // The rep may by now belong to another document, whose links must stay. The reference taken in
    // the constructor is released in either case.
    if (m_rep->SceneDoc(0) == this) {
      m_rep->SetSceneDoc(nullptr);
      m_rep->SetDatabase(nullptr);
    }
    m_rep->Release();
  }
  QzControl::CountDown("framework.documents");
}

std::wstring FWxSceneDoc::GetPathName() const { return m_rep ? m_rep->FilePath() : std::wstring(); }

// A set name wins; otherwise the serial is used, so the third document made is Untitled#3.
std::wstring FWxSceneDoc::UntitledIdName() const {
  return m_untitledName.empty() ? L"Untitled#" + std::to_wstring(m_serial) : m_untitledName;
}

// A second call does nothing. Afterwards IsModified answers false and SetModifiedFlag only logs.
void FWxSceneDoc::ReleaseDatabase() {
  if (!m_database) return;
  // Nothing finds the database through the document from here on, also while it is torn down.
  std::unique_ptr<RSeDatabase> database = std::move(m_database);
  database->SetDocumentIUnknown(nullptr);
  if (m_rep && m_rep->SceneDoc(0) == this) m_rep->SetDatabase(nullptr);
  database.reset();
  QzControl::Log("framework", "ReleaseDatabase");
}

bool FWxSceneDoc::IsModified() const { return m_database && m_database->IsModified(); }

// With withFileVersion, a file last saved by an earlier release counts as dirty even if nothing in
// it was changed.
bool FWxSceneDoc::IsDirty(bool withFileVersion) const {
  if (IsModified()) return true;
  return withFileVersion && m_rep && m_rep->Record().savedBy < RSeDocumentFile::RunningRelease();
}

// False only for a sheet metal document whose flat pattern update is deferred; without a rep the
// answer is true.
bool FWxSceneDoc::IsUpToDateOnOpen() const {
  return !(m_rep && m_rep->Record().sheetMetal && m_rep->Record().deferFlatPatternUpdate);
}

void FWxSceneDoc::SetBrowserArrangementsChanged(bool changed) {
  QzControl::Log("framework", std::string("SetBrowserArrangementsChanged ") + (changed ? "1" : "0"));
  // False is only logged. It does not clear a modified state that other changes have set.
  if (changed) m_database->SetModified(true);
}

RSeSegment* FWxSceneDoc::GetBrowserSegment() const { return m_database->Segment(); }

void FWxSceneDoc::SetModifiedFlag(bool modified) {
  if (m_database) m_database->SetModified(modified);
  QzControl::Log("framework", std::string("SetModifiedFlag ") + (modified ? "1" : "0"));
}

// The controlling object is only pointed to: the destructor will not release it, unlike one given
// to SetOuterUnknown.
void FWxSceneDoc::SetControllingUnknown(IUnknown* controlling) {
  m_controlling = controlling;
  m_ownsOuter = false;
  if (m_database) m_database->SetDocumentIUnknown(controlling);
}

// Hands over one reference: no AddRef is made here, and the destructor does the matching Release.
// A null outer leaves nothing to release.
void FWxSceneDoc::SetOuterUnknown(IUnknown* outer) {
  m_controlling = outer;
  m_ownsOuter = outer != nullptr;
  if (m_database) m_database->SetDocumentIUnknown(outer);
}

ULONG FWxSceneDoc::ExternalAddRef() {
  ++m_externalRefs;
  QzControl::Log("framework", "ExternalAddRef " + std::to_string(m_externalRefs));
  return m_externalRefs;
}

namespace {
void (*g_finalReleaseCloser)(FWxSceneDoc*) = nullptr;
}

void FWxSceneDoc::SetFinalReleaseCloser(void (*closer)(FWxSceneDoc* document)) { g_finalReleaseCloser = closer; }

// The count stops at zero instead of wrapping round. When it is zero and the document is marked
// for automatic deletion, the closer is called.
ULONG FWxSceneDoc::ExternalRelease() {
  if (m_externalRefs > 0) --m_externalRefs;
  QzControl::Log("framework", "ExternalRelease " + std::to_string(m_externalRefs));
  if (m_externalRefs == 0 && m_autoDelete && g_finalReleaseCloser) {
    // Cleared before the call, so a release made while closing does not start the closer a second
    // time.
    m_autoDelete = false;
    g_finalReleaseCloser(this);  // may delete this
    // A literal zero, because m_externalRefs may no longer exist after the closer.
    return 0;
  }
  return m_externalRefs;
}

void FWxSceneDoc::UpdateViews() {
  ++m_updateViews;
  QzControl::Log("framework", "UpdateViews");
}

// Null is ignored. A handler added twice runs twice, so callers should register once, as a static
// initialiser does.
void FWxSceneDoc::AddDestroyHandler(void (*handler)(FWxSceneDoc* document)) {
  if (handler) Docs().destroyHandlers.push_back(handler);
}

FWxSceneDoc* SVxDocUtil::GetActiveDocument() { return Docs().active; }

// Returns false if the document is not live, at the start or after the observers have run. Setting
// the document that is already active succeeds without events.
bool SVxDocUtil::SetActiveDocument(FWxSceneDoc* document) {
  Documents& docs = Docs();
  if (document && !IsLiveDocument(document)) return false;
  FWxSceneDoc* previous = docs.active;
  if (previous == document) return true;
  // A change between documents with a view is a deactivation of the one left and an activation
  // of the one arriving, each before and after. An observer may end the one left meanwhile.
  auto alive = [](FWxSceneDoc* d) { return IsLiveDocument(d); };
  if (previous && previous->HasView()) {
    FWxAppEvent::Raise(0x60B, previous, true);
    if (alive(previous)) FWxAppEvent::Raise(0x60B, previous, false);
  }
  // The deactivation observers may have ended the new document as well. Nothing has been assigned
  // yet, so it is simply not made active.
  if (document && !alive(document)) return false;
  // Set between the two pairs of events: observers of the deactivation still see the old document
  // as active, those of the activation see the new one.
  docs.active = document;
  if (document && document->HasView()) {
    FWxAppEvent::Raise(0x60A, document, true);
    if (alive(document)) FWxAppEvent::Raise(0x60A, document, false);
  }
  return true;
}

namespace {
std::wstring& PreOpenNotifyPath() {
  static std::wstring path;  // main thread only
  return path;
}
}  // namespace

const std::wstring& SVxDocUtil::GetPreOpenNotifyPathName() { return PreOpenNotifyPath(); }

void SVxDocUtil::SetPreOpenNotifyPathName(std::wstring path) { PreOpenNotifyPath() = std::move(path); }

// Only the separators change, so parts/bolt is shown with a backslash. The document and the last
// argument play no part.
std::wstring SVxDocUtil::GetUserFriendlyFilePath(const FWxSceneDoc*, const std::wstring& path, bool) {
  std::wstring shown = path;
  for (wchar_t& c : shown)
    if (c == L'/') c = L'\\';
  return shown;
}

bool SVxDocUtil::IsAbandonedSceneDoc(const FWxSceneDoc* document) {
  const UFRxRep* rep = document ? document->GetUFRxRep() : nullptr;
  return rep && rep->IsDefunct();
}

// Falls back to the rep's current path until a saved path has been recorded.
std::wstring FWxSceneDoc::GetLastSavedPathName() const { return m_lastSaved.empty() ? GetPathName() : m_lastSaved; }

bool FWxSceneDoc::HasView() const { return m_rep && m_rep->ViewRefCount() > 0; }

// Only the active document is swapped for the one being edited in place. With an assembly active
// and a part edited in it, asking for the assembly gives the part, while a third document is
// returned as it is.
FWxSceneDoc* SVxDocUtil::GetEditingDocument(FWxSceneDoc* document) {
  Documents& docs = Docs();
  if (!document) return nullptr;
  return document == docs.active && docs.inPlace ? docs.inPlace : document;
}

// The rep's kind comes first: 4 gives 12292 at once. Only when it is 0 is the controlling object
// asked, and its answer counts only from 12290 to 12293; otherwise the result is the general code
// 12289.
int FWxSceneDoc::GetTypeCode() const {
  int kind = m_rep ? m_rep->DocumentType() : 0;
  if (!kind && m_controlling) {
    _IQzDocumentSupport* support = nullptr;
    int type = 0;
    if (SUCCEEDED(m_controlling->QueryInterface(IID__IQzDocumentSupport, reinterpret_cast<void**>(&support))) &&
        support) {
      if (FAILED(support->GetDocType(&type))) type = 0;
      // Balances the reference that a successful QueryInterface has added.
      support->Release();
    }
    if (type >= 12290 && type <= 12293) return type;
  }
  switch (kind) {
    case 1: return 12290;
    case 2: return 12291;
    case 4: return 12292;
    case 8: return 12293;
    default: return 12289;
  }
}

FWxSceneDoc* SVxDocUtil::GetActiveEditingDocument() {
  Documents& docs = Docs();
  return docs.inPlace ? docs.inPlace : docs.active;
}

FWxSceneDoc* SVxDocUtil::GetInPlaceEditDocument() { return Docs().inPlace; }

// Compares addresses and never looks into the document, so it may be asked about one that has
// already been deleted.
bool SVxDocUtil::IsLiveDocument(const FWxSceneDoc* document) {
  const Documents& docs = Docs();
  return document && std::find(docs.live.begin(), docs.live.end(), document) != docs.live.end();
}

// Null ends in-place editing. A document that is not live is ignored without a log entry, and the
// current one stays.
void SVxDocUtil::SetInPlaceEditDocument(FWxSceneDoc* document) {
  if (document && !IsLiveDocument(document)) return;
  Docs().inPlace = document;
  QzControl::Log("framework", document ? "EnterInPlaceEdit" : "ExitInPlaceEdit");
}

FWxSceneDoc* SVxDocUtil::DocumentOf(const RSeDatabase* database) {
  // Without this test a null would match the first document whose GetRSeDb gives null.
  if (!database) return nullptr;
  for (FWxSceneDoc* document : Docs().live)
    if (document->GetRSeDb() == database) return document;
  return nullptr;
}

bool SVxDocUtil::IsCloseUnreferencedDocumentsEnabled() { return Docs().closeUnreferenced; }

void SVxDocUtil::EnableCloseUnreferencedDocuments() {
  Docs().closeUnreferenced = true;
  QzControl::Log("framework", "EnableCloseUnreferencedDocuments");
}

void SVxDocUtil::DisableCloseUnreferencedDocuments() {
  Docs().closeUnreferenced = false;
  QzControl::Log("framework", "DisableCloseUnreferencedDocuments");
}

// Type 0 stands for no filter and includes documents without a rep, which a specific type leaves
// out. The result is a copy, so later openings and closings do not change it.
std::vector<FWxSceneDoc*> FWxDocTemplate::OpenDocuments() const {
  if (m_type == 0) return Docs().live;
  std::vector<FWxSceneDoc*> documents;
  for (FWxSceneDoc* document : Docs().live)
    if (document->GetUFRxRep() && document->GetUFRxRep()->DocumentType() == m_type) documents.push_back(document);
  return documents;
}

FWxDocTemplateIterator::FWxDocTemplateIterator() {
  static FWxDocTemplate* all = new FWxDocTemplate;  // the one template, never destroyed
  m_templates.push_back(all);
}

FWxDocTemplate* FWxDocTemplateIterator::Next() {
  return m_next < m_templates.size() ? m_templates[m_next++] : nullptr;
}

FWxDocIterator::FWxDocIterator(FWxDocTemplateIterator& templates) : m_templates(templates) {}

// The loop passes over templates without open documents, and null means the last template is used
// up. Each template's documents are collected when it is reached, so the caller must not delete
// one that is still to come.
FWxSceneDoc* FWxDocIterator::Next() {
  while (m_next >= m_documents.size()) {
    FWxDocTemplate* next = m_templates.Next();
    if (!next) return nullptr;
    m_documents = next->OpenDocuments();
    m_next = 0;
  }
  return m_documents[m_next++];
}

void FWx::DeferredPostRedo() { QzControl::Log("framework", "DeferredPostRedo"); }

BRxEntry* FWxSceneDoc::GetBrowserEntryOf(const RSeFatTransactedRefBase& object) const {
  // An empty reference is turned away here and empty entries are skipped below, so two empty
  // references never count as a match.
  if (!m_browser || !object.IRef()) return nullptr;
  for (BRxEntry* entry : m_browser->Entries())
    if (entry->ModelRef().IRef() && entry->ModelRef() == object) return entry;
  return nullptr;
}

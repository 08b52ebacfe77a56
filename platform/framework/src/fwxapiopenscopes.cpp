/*
 * Tracks what is in force while documents are being opened, as scopes whose constructors change
 * process-wide state and whose destructors put it back. On-off conditions are counters, so they
 * can nest; contexts are pointers to the current object, and each scope remembers the one it
 * replaced. Scopes must therefore end in the reverse of the order they began, or an older pointer
 * would be restored too early. The client context is different: it is simply set and stays until
 * it is set again.
 */
#include "fwxapiopenscopes.h"

#include "qzcontrol.h"
#include "ufrxrep.h"
#include "qztext.h"

namespace {

// Main thread only.
int g_invisible = 0;
// A count and not a flag, so an inner scope's end does not cancel the outer one: two suspending
// scopes make 2, and after the inner ends 1 is left and IsSuspended still holds.
int g_suspended = 0;
int g_preventers = 0;
UFRxDocOpenContextBuilder* g_builder = nullptr;
FWxFileOpenTopDoc* g_topDoc = nullptr;
FWxFileOpenContext* g_openContext = nullptr;
// Outlives the builder it came from, so the flags can be read once the open is over.
unsigned g_lastFlags = 0;
FWxSVxClientContext* g_clientContext = nullptr;
const FWxDrawingTemplateFileOptions* g_templateOptions = nullptr;

void Log(const std::string& entry) { QzControl::Log("framework.open", entry); }

}  // namespace

FWxFileOpenInvisible::FWxFileOpenInvisible(bool invisible) : m_invisible(invisible) {
  // A scope made with false adds nothing, but it does not switch off an active scope around it
  // either.
  if (m_invisible) ++g_invisible;
  Log(std::string("FWxFileOpenInvisible enter ") + (invisible ? "1" : "0"));
}

FWxFileOpenInvisible::~FWxFileOpenInvisible() {
  // Uses the stored choice, so the destructor takes away exactly what the constructor added.
  if (m_invisible) --g_invisible;
  Log("FWxFileOpenInvisible exit");
}

bool FWxFileOpenInvisible::IsActive() { return g_invisible > 0; }

FWxSuspendTranscripting::FWxSuspendTranscripting(bool suspend, bool) : m_suspend(suspend) {
  if (m_suspend) ++g_suspended;
  Log(std::string("FWxSuspendTranscripting enter ") + (suspend ? "1" : "0"));
}

FWxSuspendTranscripting::~FWxSuspendTranscripting() {
  if (m_suspend) --g_suspended;
  Log("FWxSuspendTranscripting exit");
}

bool FWxSuspendTranscripting::IsSuspended() { return g_suspended > 0; }

UFRxDocOpenContextBuilder::UFRxDocOpenContextBuilder(std::wstring path, int kind)
    : m_path(std::move(path)), m_previous(g_builder) {
  // The previous builder was saved in the initialiser list, which has to happen before this line
  // overwrites it. The argument has been moved from by now, so the log reads m_path.
  g_builder = this;
  Log("UFRxDocOpenContextBuilder enter " + std::to_string(kind) + " " + QzText::ToUtf8(m_path));
}

UFRxDocOpenContextBuilder::~UFRxDocOpenContextBuilder() {
  g_builder = m_previous;
  // With nested builders the outer one ends last, so its flags are the ones left for LastFlags.
  g_lastFlags = m_context.flags;
  Log("UFRxDocOpenContextBuilder exit");
}

UFRxDocOpenContextBuilder* UFRxDocOpenContextBuilder::Current() { return g_builder; }

UFRxRep* UFRxDocOpenContextBuilder::GetExplicitOpenRepForFactory(const UFRxRep* factory) const {
  auto* member = static_cast<UFRxRep*>(m_context.memberRep);
  // A representation counts only if it is a level-of-detail member distinct from the factory. The
  // next line then demands that the member's own document name this same factory, so a member
  // belonging to another factory gives null.
  if (!factory || !member || member == factory || !member->IsLODMemberRep()) return nullptr;
  return member->Document()->LODFactoryRep() == factory ? member : nullptr;
}

FWxFileOpenTopDoc::FWxFileOpenTopDoc(std::wstring path) : m_path(std::move(path)), m_previous(g_topDoc) {
  g_topDoc = this;
}

FWxFileOpenTopDoc::~FWxFileOpenTopDoc() { g_topDoc = m_previous; }

// Answers with the innermost live scope: while a scope for "b" is open inside one for "a" the
// result is "b", then "a" again, and empty when none is left.
std::wstring FWxFileOpenTopDoc::TopOpeningDoc() { return g_topDoc ? g_topDoc->m_path : std::wstring(); }

FWxFileOpenContext::FWxFileOpenContext(bool flatPatternActive) : m_flatPattern(flatPatternActive), m_outer(g_openContext) {
  g_openContext = this;
}

FWxFileOpenContext::~FWxFileOpenContext() { g_openContext = m_outer; }

FWxFileOpenContext* FWxFileOpenContext::Current() { return g_openContext; }

unsigned UFRxDocOpenContextBuilder::LastFlags() { return g_lastFlags; }

LocalDocRootStoragesCacheEnabler::LocalDocRootStoragesCacheEnabler(bool) { Log("LocalDocRootStoragesCacheEnabler enter"); }

LocalDocRootStoragesCacheEnabler::~LocalDocRootStoragesCacheEnabler() { Log("LocalDocRootStoragesCacheEnabler exit"); }

UFRxSceneDocAndDbOpenPreventer::UFRxSceneDocAndDbOpenPreventer() { ++g_preventers; }

UFRxSceneDocAndDbOpenPreventer::~UFRxSceneDocAndDbOpenPreventer() { --g_preventers; }

bool UFRxSceneDocAndDbOpenPreventer::PreventOpen() { return g_preventers > 0; }

FWxSVxClientContext* FWxSVxClientContext::Get() { return g_clientContext; }

// Takes no ownership and saves no earlier value, so whoever sets a context must clear it before
// the context dies.
void FWxSVxClientContext::Set(FWxSVxClientContext* context) { g_clientContext = context; }

FWxTemplateFileOptionsState::FWxTemplateFileOptionsState(const FWxDrawingTemplateFileOptions* options)
    : m_previous(g_templateOptions) {
  // Passing null hides the options of an outer scope until this one ends.
  g_templateOptions = options;
  Log("FWxTemplateFileOptionsState enter");
}

FWxTemplateFileOptionsState::~FWxTemplateFileOptionsState() {
  g_templateOptions = m_previous;
  Log("FWxTemplateFileOptionsState exit");
}

const FWxDrawingTemplateFileOptions* FWxTemplateFileOptionsState::Current() { return g_templateOptions; }

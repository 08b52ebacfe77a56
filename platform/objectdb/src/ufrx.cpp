/*
 * Tracks the open documents by pointer, finds those whose file on disk has a later write time than
 * the one they were loaded with, and rereads their records in place. The result of
 * FindNewerDocuments can go straight to RefreshToNewerDocuments; the caller still releases each
 * entry, since the search adds a count and the refresh drops none. The rest measures how deep
 * references nest and keeps process-wide hooks and a default id.
 */
#include "ufrx.h"

#include <algorithm>

#include "qzcontrol.h"
#include "qztext.h"
#include "ufrxrep.h"

namespace {
UFRx::Closer g_closer = nullptr;
UFRx::IdentityPrompt g_prompt = nullptr;
int32_t g_defaultRepId = 2;

std::vector<UFRxRep*>& Open() {
  static auto* open = new std::vector<UFRxRep*>;
  return *open;
}
}  // namespace

void UFRx::CloseUnreferencedDocuments() {
  QzControl::Log("objectdb", "CloseUnreferencedDocuments");
  if (g_closer) g_closer();
}

void UFRx::SetUnreferencedCloser(Closer closer) { g_closer = closer; }

// Stored without a count, so a representation has to leave the list before it is destroyed.
void UFRx::AddOpenDocument(UFRxRep* rep) {
  if (rep && std::find(Open().begin(), Open().end(), rep) == Open().end()) Open().push_back(rep);
}

void UFRx::RemoveOpenDocument(UFRxRep* rep) { std::erase(Open(), rep); }

std::vector<UFRxRep*> UFRx::FindNewerDocuments() {
  std::vector<UFRxRep*> newer;
  if (QzControl::ShouldFail("UFRx::FindNewerDocuments")) return newer;
  for (UFRxRep* rep : Open()) {
    if (rep->FilePath().empty()) continue;
    const ULONGLONG now = UFRxRep::FileWriteTime(rep->FilePath());
    // A file time that cannot be read comes back as 0 and must not count as newer.
    if (now != 0 && now > rep->LoadedWriteTime()) {
      rep->AddRef();
      newer.push_back(rep);
    }
  }
  return newer;
}

void UFRx::RefreshToNewerDocuments(const std::vector<UFRxRep*>& reps) {
  for (UFRxRep* rep : reps) {
    if (!rep) continue;
    RSeDocumentRecord record;
    const std::string path = QzText::ToUtf8(rep->FilePath());
    if (FAILED(RSeDocumentFile::Read(rep->FilePath(), record)) || record.documentType != rep->DocumentType()) {
      QzControl::Log("objectdb", "refresh refused " + path);
      continue;
    }
    // A changed identity needs a yes from the prompt; with no prompt installed the refresh is
    // refused.
    if (record.identity != rep->Record().identity && !(g_prompt && g_prompt(rep->FilePath()))) {
      QzControl::Log("objectdb", "refresh refused " + path);
      continue;
    }
    rep->Record() = record;
    rep->SetLoadedWriteTime(UFRxRep::FileWriteTime(rep->FilePath()));
    QzControl::Log("objectdb", "refresh " + path);
  }
}

void UFRx::SetIdentityPrompt(IdentityPrompt prompt) { g_prompt = prompt; }

namespace {

// Counted references never close a loop; the path guard keeps a damaged table from recursing forever.
int LevelOf(const UFRxRep* rep, std::vector<const UFRxRep*>& path) {
  if (std::find(path.begin(), path.end(), rep) != path.end()) return 0;
  path.push_back(rep);
  int level = 0;
  // With A referencing B and B referencing C, C gives 0, B 1 and A 2; the longest branch decides.
  for (const UFRxRep* ref : rep->CountedReferences()) level = std::max(level, 1 + LevelOf(ref, path));
  path.pop_back();
  return level;
}

}  // namespace

int UFRx::ReferenceLevel(const UFRxRep* rep) {
  if (!rep) return 0;
  std::vector<const UFRxRep*> path;
  return LevelOf(rep, path);
}

// Strict, so equal levels give false both ways.
bool UFRx::HigherLevel(const UFRxRep* x, const UFRxRep* y) { return ReferenceLevel(x) > ReferenceLevel(y); }

int32_t UFRx::GetDefaultRepID(int kind, int32_t* id) {
  const int32_t answer = kind == 0 ? g_defaultRepId : 0;
  if (id) *id = answer;
  return answer;
}

void UFRx::SetDefaultRepID(int32_t id) { g_defaultRepId = id; }

/*
 * Counts, per id, how many suppressions of change notifications are in force, in two independent
 * maps served by the same helpers. A true call adds one and a false call takes one away, so nested
 * callers each release only their own. An id whose count reaches zero loses its entry, and Read
 * reports a missing entry as 0.
 */
#include "fwxfileaccesseventsmgr.h"

#include <cstdio>
#include <string>

#include "qzcontrol.h"

namespace {

// An unmatched release is logged and ignored: it must not undo another caller's suppression.
void Apply(std::map<ULONG, int>& counts, const char* operation, ULONG id, bool suppress) {
  int count = 0;
  auto it = counts.find(id);
  // For one id, the calls true, true, false log 1, 2, 1; the next false logs 0 and erases the
  // entry, and one more finds nothing and logs 0 again.
  if (suppress) {
    count = ++counts[id];
  } else if (it != counts.end()) {
    count = --it->second;
    if (count == 0) counts.erase(it);
  }
  char entry[96];
  std::snprintf(entry, sizeof entry, "%s 0x%08X %s -> %d", operation, static_cast<unsigned>(id),
                suppress ? "true" : "false", count);
  QzControl::Log("framework", entry);
}

int Read(const std::map<ULONG, int>& counts, ULONG id) {
  auto it = counts.find(id);
  return it == counts.end() ? 0 : it->second;
}

}  // namespace

void FWxFileAccessEventsMgr::SuppressAppDocumentChangeNotifications(ULONG id, bool suppress) {
  Apply(m_app, "SuppressAppDocumentChangeNotifications", id, suppress);
}

void FWxFileAccessEventsMgr::SuppressDocumentChangeNotifications(ULONG id, bool suppress) {
  Apply(m_document, "SuppressDocumentChangeNotifications", id, suppress);
}

int FWxFileAccessEventsMgr::AppDocumentChangeSuppression(ULONG id) const { return Read(m_app, id); }

int FWxFileAccessEventsMgr::DocumentChangeSuppression(ULONG id) const { return Read(m_document, id); }

void FWxFileAccessEventsMgr::Clear() {
  m_app.clear();
  m_document.clear();
}

void FWxFileAccessEventsMgr::SetFileDirtyEventsFlag(bool on) {
  m_fileDirtyEvents = on;
  QzControl::Log("framework", on ? "SetFileDirtyEventsFlag true" : "SetFileDirtyEventsFlag false");
}

FWxFileAccessEventsMgr* GetFileAccessEventsMgr() {
  static FWxFileAccessEventsMgr* manager = new FWxFileAccessEventsMgr;  // used from exit processing too
  return manager;
}

/*
 * Keeps the set of documents whose refresh is suspended; it is changed and queried per document.
 */
#include "ucxcachedgraphicsutil.h"

#include <set>

#include "fwxscenedoc.h"
#include "qzcontrol.h"

namespace {

// The documents whose refresh is suspended; a destroyed document leaves (main thread only).
std::set<const FWxSceneDoc*>& Suspended() {
  // Set up on first use, handler included, and never deleted, so a document destroyed late in
  // shutdown still finds it.
  static std::set<const FWxSceneDoc*>* suspended = [] {
    FWxSceneDoc::AddDestroyHandler([](FWxSceneDoc* document) { Suspended().erase(document); });
    return new std::set<const FWxSceneDoc*>;
  }();
  return *suspended;
}

}  // namespace

// Calls are not counted: one false undoes any number of trues.
void UCxCachedGraphicsUtil::SetSuspendRefresh(bool suspend, FWxSceneDoc* document) {
  if (!document) return;
  if (suspend)
    Suspended().insert(document);
  else
    Suspended().erase(document);
  QzControl::Log("usercommands", suspend ? "SetSuspendRefresh true" : "SetSuspendRefresh false");
}

bool UCxCachedGraphicsUtil::IsRefreshSuspended(const FWxSceneDoc* document) {
  return Suspended().count(document) != 0;
}

/*
 * Raises browser events for a document and takes the listeners' answer from the event's
 * first-result flag.
 */
#include "fwxdocevent.h"

bool FWxDocEvent::RaiseActionQuery(FWxSceneDoc* document, BRxEntry* entry) {
  FWxDocEvent event(document, 14, nullptr, entry);
  // The flag starts true and is inverted below, so if no listener clears it the answer is false.
  // It is read before the after-pass, which cannot change it.
  event.SetFirstResult(true);
  RSeNotifier::NotifyOf(event, RSeNotifier::kBeforeMask);
  const bool allowed = !event.FirstResult();
  RSeNotifier::NotifyOf(event, RSeNotifier::kAfterMask);
  return allowed;
}

bool FWxDocEvent::RaiseSelectionChange(FWxSceneDoc* document, std::vector<BRxAbsPath> paths, BRxAbsPath path,
                                       LONG kind, uint64_t mask, bool marked) {
  FWxDocEvent event(document, 15, nullptr, nullptr);
  event.SetPaths(std::move(paths));
  event.SetPath(std::move(path));
  event.SetKind(kind);
  event.SetFirstResult(marked);
  RSeNotifier::NotifyOf(event, mask);
  return event.FirstResult();
}

/*
 * Wraps a rename callback in notifications. Listeners can refuse it twice beforehand, through the
 * document event's second result and then the entry event's permission; a refusal returns E_ABORT
 * without running the callback. The post-rename event goes out only on success, the closing
 * document event on every path past the argument check.
 */
#include "fwxentryrename.h"

#include <winerror.h>

#include "brxentry.h"
#include "brxentryevents.h"
#include "fwxdocevent.h"
#include "fwxscenedoc.h"

UTxResult FWxEntryRename::Run(FWxSceneDoc* document, BRxEntry* entry, const std::wstring& name,
                              const std::function<UTxResult()>& rename) {
  if (!document || !entry || !rename) return UTxResult(E_INVALIDARG);
  FWxDocEvent before(document, 13, nullptr, entry);
  before.SetSecondResult(true);
  RSeNotifier::NotifyOf(before, RSeNotifier::kBeforeMask);
  UTxResult result(E_ABORT);
  if (before.SecondResult()) {
    BRxEntryPreRenameEvent asked(entry, name);
    RSeNotifier::NotifyOf(asked, RSeNotifier::kBeforeMask);
    if (asked.IsPermitted()) result = rename();
    if (result.IsSuccess()) RSeNotifier::NotifyOf(BRxEntryPostRenameEvent(entry), RSeNotifier::kAfterMask);
  }

  FWxDocEvent after(document, 13, nullptr, entry);
  after.SetFirstResult(result.IsFailure());
  RSeNotifier::NotifyOf(after, RSeNotifier::kAfterMask);
  return result;
}

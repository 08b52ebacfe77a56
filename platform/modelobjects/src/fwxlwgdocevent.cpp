/*
 * Raises one of two numbered document events to the observers in two passes, before and after.
 * Between them Run asks whether the event was cancelled; if so, the after pass is left out and the
 * answer is false. A number other than kFirst or kSecond is refused before anything is raised.
 */
#include "fwxlwgdocevent.h"

#include "qzcontrol.h"
#include "rdxentityevent.h"

FWxLWGDocEvent::FWxLWGDocEvent(LONG number, FWxSceneDoc* document, RSeDatabase* reference)
    : RSeEvent(number, RDxEntityEvent::GetSubject(), RSeNotifier::kApplicationSetIndex),
      m_document(document),
      m_reference(reference) {}

std::string FWxLWGDocEvent::Describe() const {
  return "FWxLWGDocEvent " + std::to_string(Event()) + (m_document ? " document" : " no document");
}

bool FWxLWGDocEvent::Run(LONG number, FWxSceneDoc* document, RSeDatabase* reference) {
  if (number != kFirst && number != kSecond) return false;
  const FWxLWGDocEvent event(number, document, reference);
  RSeNotifier::NotifyOf(event, RSeNotifier::kBeforeMask);
  if (event.IsCancelled()) {
    QzControl::Log("framework", "LWGDocEvent " + std::to_string(number) + " cancelled");
    return false;
  }
  QzControl::Log("framework", "LWGDocEvent " + std::to_string(number));
  RSeNotifier::NotifyOf(event, RSeNotifier::kAfterMask);
  return true;
}

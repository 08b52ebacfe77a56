/*
 * Builds application events on the stack and sends them to the notifier, reporting back whether a
 * listener marked the operation as failed. Listeners must not keep the event after the call.
 */
#include "fwxappevent.h"

#include "qztext.h"
#include "svxapp.h"

FWxAppEvent::FWxAppEvent(SVxApp* application, int eventType, FWxSceneDoc* document)
    : RSeEvent(eventType, application, RSeNotifier::kApplicationSetIndex),
      m_application(application),
      m_type(eventType),
      m_document(document) {}

bool FWxAppEvent::Raise(int eventType, FWxSceneDoc* document, bool before, bool failed, int saveKind) {
  SVxApp* app = SVxApp::Get();
  if (!app) return false;
  FWxAppEvent event(app, eventType, document);
  event.SetSaveKind(saveKind);
  if (failed) event.SetFailed(true);
  RSeNotifier::NotifyOf(event, before ? RSeNotifier::kBeforeMask : RSeNotifier::kAfterMask);
  // Only a before-event can stop an operation; after it, the failure mark no longer affects the
  // result and false is returned.
  return before && event.Failed();
}

std::string FWxAppEvent::Describe() const {
  return "FWxAppEvent type=" + std::to_string(m_type) + " kind=" + std::to_string(m_kind) +
         " failed=" + (Failed() ? "1" : "0") + " doc=" + (m_document ? "set" : "none") + " file=\"" +
         QzText::ToUtf8(m_fileName) + "\"" + (m_oldFileName.empty() ? "" : " old=\"" + QzText::ToUtf8(m_oldFileName) + "\"");
}

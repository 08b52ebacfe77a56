// The observer's handlers that speak through the modeling event families rather than the
// application events: generated members and the document-level modeling change. A family is used
// only when the Application made it; these handlers never make one.
#include <atlcomcli.h>

#include <fwxappevent.h>
#include <fwxfileaccesseventsmgr.h>
#include <fwxscenedoc.h>
#include <svxapp.h>

#include "qzappeventroutines.h"
#include "qzapplicationbase.h"
#include "qzapplicationevents.h"
#include "qzapplicationeventsobserver.h"
#include "qzmodelingevents.h"

using ATL::CComPtr;
using namespace QzAppEventRoutines;

namespace {

// The modeling events as the Application has them now (null when never made).
CQzModelingEvents* ModelingOf(const CQzApplicationEventsObserver* observer) {
  CQzApplicationBase* application = observer->Owner() ? observer->Owner()->ApplicationBase() : nullptr;
  return application ? application->GetModelingEvents() : nullptr;
}

// "Create", "Update", "Regenerate" by the event's kind; any other kind an empty value.
const wchar_t* GenerateMemberReason(int kind) {
  switch (kind) {
    case 0: return L"Create";
    case 1: return L"Update";
    case 2: return L"Regenerate";
    default: return L"";
  }
}

}  // namespace

namespace {

// What the generated-member handlers share: the application event with its document (required or
// not), the member's name and context; false when any is missing.
struct GeneratedMember {
  const FWxAppEvent* application = nullptr;
  CComPtr<Document> document;
  ATL::CComBSTR member;
  CComPtr<NameValueMap> context;

  bool Read(const CQzApplicationEventsObserver* observer, const RSeEvent& event, bool documentRequired) {
    FWxSceneDoc* scene = nullptr;
    application = AppEventOf(observer, event, &scene, documentRequired);
    if (!application) return false;
    DocumentInterfaceOf(scene, &document);
    return BuildGeneratedMemberContext(application, &member, &context);
  }
};

// 0x61B (document required) and 0x624: the member to generate, before and after.
bool FireGeneratedMember(const CQzApplicationEventsObserver* observer, const RSeEvent& event, DISPID dispid,
                         bool documentRequired) {
  GeneratedMember generated;
  if (!generated.Read(observer, event, documentRequired)) return false;
  EventTimingEnum timing;
  if (FAILED(EventTimingOf(observer, event, &timing))) return false;
  if (FAILED(AddStringToContext(generated.context, L"GenerateMemberReason",
                                GenerateMemberReason(generated.application->Kind()))))
    return false;
  CQzModelingEvents* modeling = ModelingOf(observer);
  if (!modeling) return false;
  HandlingCodeEnum code = kEventNotHandled;
  modeling->FireGeneratedMemberEvent(dispid, generated.document, generated.member, timing, generated.context, &code);
  if (modeling->Cancelled()) generated.application->SetFailed(true);
  return false;
}

}  // namespace

bool CQzApplicationEventsObserver::OnAppEvent061B(const RSeEvent& event) {
  return FireGeneratedMember(this, event, 0x03012D1E, true);
}

bool CQzApplicationEventsObserver::OnAppEvent0624(const RSeEvent& event) {
  return FireGeneratedMember(this, event, 0x03012D23, false);
}

bool CQzApplicationEventsObserver::OnAppEvent0623(const RSeEvent& event) {
  GeneratedMember generated;
  if (!generated.Read(this, event, true)) return false;
  CQzModelingEvents* modeling = ModelingOf(this);
  if (!modeling) return false;
  HandlingCodeEnum code = kEventNotHandled;
  modeling->FireMemberGeneratedEvent(generated.document, generated.member, generated.context, &code);
  if (modeling->Cancelled()) generated.application->SetFailed(true);
  return false;
}

bool CQzApplicationEventsObserver::OnAppEvent0622(const RSeEvent& event) {
  FWxSceneDoc* scene = nullptr;
  const FWxAppEvent* application = AppEventOf(this, event, &scene, true);
  FWxFileAccessEventsMgr* manager = application && SVxApp::Get() ? SVxApp::GetFileAccessEventsMgr() : nullptr;
  if (!manager || !manager->GetDocChangeCtxt(scene, 0)) return false;
  CComPtr<Document> document;
  if (FAILED(DocumentInterfaceOf(scene, &document)) || !document) return false;
  EventTimingEnum timing;
  if (FAILED(EventTimingOf(this, event, &timing))) return false;
  CQzModelingEvents* modeling = ModelingOf(this);
  if (!modeling) return false;
  HandlingCodeEnum code = kEventNotHandled;
  modeling->FireModelingDocumentEvent(document, timing, nullptr, &code);
  if (modeling->Cancelled()) application->SetFailed(true);
  return false;
}

// The model objects' event classes and their subjects.
#include <cstdio>

#include "fbxstyleevent.h"
#include "rdxunpredictedmodelchangeevent.h"

namespace {

// Built on the first call, so code that runs during the static initialization of another file
// already finds a usable slot. The setter and getter below both go through it.
RSeEventSubjectSlot& DbChangeSlot() {
  static RSeEventSubjectSlot slot;
  return slot;
}
RSeEventSubjectSlot& StyleSlot() {
  static RSeEventSubjectSlot slot;
  return slot;
}

// Writes the number in upper-case hex without leading zeros, so 26 with the name X gives "X 0x1A".
// Text beyond 63 characters is cut off.
std::string Number(const char* name, LONG number) {
  char text[64];
  std::snprintf(text, sizeof text, "%s 0x%lX", name, static_cast<unsigned long>(number));
  return text;
}

}  // namespace

// The subject is read from the slot while the event is being built, so one that is set later is
// not what the base was given.
RDxUnpredictedModelChangeEvent::RDxUnpredictedModelChangeEvent(LONG number, RSeDatabase* database, bool flag)
    : RSeEvent(number, DbChangeEventsSubject(), RSeNotifier::kApplicationSetIndex), m_database(database), m_flag(flag) {}
std::string RDxUnpredictedModelChangeEvent::Describe() const {
  return Number("RDxUnpredictedModelChangeEvent", Event()) + (m_flag ? " flag=1" : " flag=0");
}
void RDxUnpredictedModelChangeEvent::SetDbChangeEventsSubject(RSeSubject* subject) { DbChangeSlot().Set(subject); }
RSeSubject* RDxUnpredictedModelChangeEvent::DbChangeEventsSubject() { return DbChangeSlot().Get(); }

FBxStyleEvent::FBxStyleEvent(LONG number)
    : RSeEvent(number, StyleEventsSubject(), RSeNotifier::kApplicationSetIndex) {}
// The event owns its edit records and frees them here.
FBxStyleEvent::~FBxStyleEvent() {
  for (FBxObjectEditRecord* record : m_records) delete record;
}
std::string FBxStyleEvent::Describe() const { return Number("FBxStyleEvent", Event()); }
void FBxStyleEvent::SetStyleEventsSubject(RSeSubject* subject) { StyleSlot().Set(subject); }
RSeSubject* FBxStyleEvent::StyleEventsSubject() { return StyleSlot().Get(); }

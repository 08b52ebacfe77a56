// Style events of the model objects (styles added, changed, migrated). The fields come with the
// events that read them; the subject setter is here now. Raised on that subject in the
// application set index 30 (no subject: nobody hears it).
#pragma once

#include <windows.h>

#include <string>

#include "rsenotifier.h"

class FBxStyleEvent : public RSeEvent {
 public:
  explicit FBxStyleEvent(LONG number);
  std::string Describe() const override;

  static void SetStyleEventsSubject(RSeSubject* subject);
  static RSeSubject* StyleEventsSubject();
};

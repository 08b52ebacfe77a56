// The document kernel's unpredicted model change: a change of a database's model that no request
// announced (0x1012 to 0x1014), with the database and a flag of its own. Raised on the subject set
// with SetDbChangeEventsSubject (null: nobody hears it), in the application set index 30.
#pragma once

#include <windows.h>

#include <string>

#include "rsenotifier.h"

class RSeDatabase;

class RDxUnpredictedModelChangeEvent : public RSeEvent {
 public:
  static constexpr LONG kFirst = 0x1012;
  static constexpr LONG kLast = 0x1014;

  RDxUnpredictedModelChangeEvent(LONG number, RSeDatabase* database, bool flag);
  RSeDatabase* Database() const { return m_database; }
  bool Flag() const { return m_flag; }
  std::string Describe() const override;

  static void SetDbChangeEventsSubject(RSeSubject* subject);
  static RSeSubject* DbChangeEventsSubject();

 private:
  RSeDatabase* m_database;
  bool m_flag;
};

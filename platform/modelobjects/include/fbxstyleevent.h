// Style events of the model objects (styles added, changed, migrated). The fields come with the
// events that read them; the subject setter is here now. Raised on that subject in the
// application set index 30 (no subject: nobody hears it).
#pragma once

#include <windows.h>

#include <string>

#include "rsenotifier.h"

class RSeDatabase;

// The style an event is about: its id reference (the database and id of the style) and the name of
// the style library it belongs to ("Materials", "Colors", ...).
class FBxStyleObject {
 public:
  FBxStyleObject() = default;
  FBxStyleObject(RSeDatabase* database, ULONG id, std::string libraryName)
      : m_database(database), m_id(id), m_library(std::move(libraryName)) {}
  RSeDatabase* Database() const { return m_database; }
  ULONG Id() const { return m_id; }
  const std::string& GetLibraryName() const { return m_library; }

 private:
  RSeDatabase* m_database = nullptr;
  ULONG m_id = 0;
  std::string m_library;
};

class FBxStyleEvent : public RSeEvent {
 public:
  explicit FBxStyleEvent(LONG number);
  std::string Describe() const override;

  const FBxStyleObject& StyleObject() const { return m_style; }
  void SetStyleObject(FBxStyleObject style) { m_style = std::move(style); }

  static void SetStyleEventsSubject(RSeSubject* subject);
  static RSeSubject* StyleEventsSubject();

 private:
  FBxStyleObject m_style;
};

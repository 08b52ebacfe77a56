// Style events of the model objects (styles added, changed, migrated). The fields come with the
// events that read them; the subject setter is here now. Raised on that subject in the
// application set index 30 (no subject: nobody hears it).
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "fbxobjecteditrecord.h"

#include "rsenotifier.h"

class RSeDatabase;

// The style an event is about: its id reference (the database and id of the style), the name of
// the style library it belongs to ("Materials", "Colors", ...) and its own name.
class FBxStyleObject {
 public:
  FBxStyleObject() = default;
  FBxStyleObject(RSeDatabase* database, ULONG id, std::string libraryName, std::wstring name = {})
      : m_database(database), m_id(id), m_library(std::move(libraryName)), m_name(std::move(name)) {}
  virtual ~FBxStyleObject() = default;
  FBxStyleObject(const FBxStyleObject&) = default;
  FBxStyleObject& operator=(const FBxStyleObject&) = default;
  RSeDatabase* Database() const { return m_database; }
  ULONG Id() const { return m_id; }
  const std::string& GetLibraryName() const { return m_library; }
  const std::wstring& GetName() const { return m_name; }
  // Whether the reference names a style at all.
  bool HasTarget() const { return m_database && m_id; }
  bool IsSameStyle(const FBxStyleObject& other) const { return m_database == other.m_database && m_id == other.m_id; }
  virtual std::unique_ptr<FBxStyleObject> Clone() const { return std::make_unique<FBxStyleObject>(*this); }

 private:
  RSeDatabase* m_database = nullptr;
  ULONG m_id = 0;
  std::string m_library;
  std::wstring m_name;
};

// A dimension standard's style ("Styles Standard").
class FBxStylesStandard : public FBxStyleObject {
 public:
  FBxStylesStandard(RSeDatabase* database, ULONG id, std::wstring name = {})
      : FBxStyleObject(database, id, "Styles Standard", std::move(name)) {}
  std::unique_ptr<FBxStyleObject> Clone() const override { return std::make_unique<FBxStylesStandard>(*this); }
};

// A style event: 0x2001 to 0x2005 about a style (with the edit records of its change, which the
// event owns until a listener takes them), 0x2008 a migration of the library at a path, whose
// listeners answer the migrated styles and a result; a listener may set the cancel flag.
class FBxStyleEvent : public RSeEvent {
 public:
  explicit FBxStyleEvent(LONG number);
  ~FBxStyleEvent() override;
  FBxStyleEvent(const FBxStyleEvent&) = delete;
  FBxStyleEvent& operator=(const FBxStyleEvent&) = delete;
  std::string Describe() const override;

  const FBxStyleObject& StyleObject() const { return *m_style; }
  void SetStyleObject(const FBxStyleObject& style) { m_style = style.Clone(); }

  std::vector<FBxObjectEditRecord*>& EditRecords() const { return m_records; }
  void AddEditRecord(std::unique_ptr<FBxObjectEditRecord> record) { m_records.push_back(record.release()); }

  const std::wstring& GetLibraryPath() const { return m_libraryPath; }
  void SetLibraryPath(std::wstring path) { m_libraryPath = std::move(path); }
  // The listeners' answers: theirs to write even on the const event.
  std::vector<std::wstring>& MigratedStyles() const { return m_migrated; }
  void SetMigratedStyles(std::vector<std::wstring> styles) const { m_migrated = std::move(styles); }
  std::vector<std::wstring>& Results() const { return m_results; }
  void SetResults(std::vector<std::wstring> results) const { m_results = std::move(results); }
  bool IsCancelled() const { return m_cancel; }
  void SetCancel(bool cancel) const { m_cancel = cancel; }

  static void SetStyleEventsSubject(RSeSubject* subject);
  static RSeSubject* StyleEventsSubject();

 private:
  std::unique_ptr<FBxStyleObject> m_style = std::make_unique<FBxStyleObject>();
  mutable std::vector<FBxObjectEditRecord*> m_records;
  std::wstring m_libraryPath;
  mutable std::vector<std::wstring> m_migrated;
  mutable std::vector<std::wstring> m_results;
  mutable bool m_cancel = false;
};

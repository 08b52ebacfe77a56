// QzTypeLib: the type libraries of the process, served from the tables that tools/idlc generates.
// A generated library registers its tables by LIBID when the module that holds them starts
// (QzTypeLibRegistration) and leaves when it unloads; ITypeLib / ITypeInfo objects over the
// tables are made on first use and live until then.
#pragma once

#include <windows.h>
#include <ole2.h>
#include <oaidl.h>

#include <qztypedata.h>

class QzTypeLib {
 public:
  // The type information of the type iid in the registered library libid whose major version is
  // major and whose minor version is at least minor. One reference in *out.
  // Null out: E_INVALIDARG. No such library: TYPE_E_LIBNOTREGISTERED; no such type:
  // TYPE_E_ELEMENTNOTFOUND; *out is null on failure.
  // Fault point "QzTypeLib::GetTypeInfo" (the armed code, nothing handed out).
  static HRESULT GetTypeInfo(REFGUID libid, REFIID iid, ITypeInfo** out, WORD major, WORD minor);
  // The library itself, with the same version rule.
  static HRESULT GetTypeLib(REFGUID libid, WORD major, WORD minor, ITypeLib** out);

  // A library already registered under the same LIBID and version stays; the later one is ignored.
  static void Register(const QzTypeData::Library& tables);
  // Forgets the tables and destroys the objects made over them.
  static void Unregister(const QzTypeData::Library& tables);
};

// Registers generated tables for the lifetime of the module that holds them.
class QzTypeLibRegistration {
 public:
  explicit QzTypeLibRegistration(const QzTypeData::Library& tables) : m_tables(tables) { QzTypeLib::Register(tables); }
  ~QzTypeLibRegistration() { QzTypeLib::Unregister(m_tables); }
  QzTypeLibRegistration(const QzTypeLibRegistration&) = delete;
  QzTypeLibRegistration& operator=(const QzTypeLibRegistration&) = delete;

 private:
  const QzTypeData::Library& m_tables;
};

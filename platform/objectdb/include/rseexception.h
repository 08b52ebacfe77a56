// The object database's own exception and the filter that recognises it at API boundaries.
#pragma once

#include <windows.h>

#include <cstddef>
#include <exception>
#include <string>
#include <utility>

class RSeDatabase;
class BRxEntry;
class RSeObject;
class RSeSegment;
class RSeInterfaceSet;

// What a framework request's change is, as a set of bits. Command type 4's classifications
// (0x20004 and its parts) do not dirty a document; every other bit does.
using RSeDBCommandClassificationStates = ULONG;

class RSeException : public std::exception {
 public:
  RSeException(HRESULT code, std::string message) : m_code(code), m_message(std::move(message)) {}
  const char* what() const noexcept override { return m_message.c_str(); }
  HRESULT Code() const { return m_code; }

 private:
  HRESULT m_code;
  std::string m_message;
};

class RSe {
 public:
  // True for the database's own exceptions (RSeException and what derives from it), which callers
  // turn into E_FAIL; false for every other exception, which the caller passes on.
  static bool HandleException(const std::exception_ptr& exception);

  // File types by extension, without regard to case: part ".zpf", assembly ".zaf" (drawing ".zdf",
  // presentation ".zxf" and the 2D format ".gzd" are neither).
  static bool IsPartFile(const std::wstring& path);
  static bool IsAssemblyFile(const std::wstring& path);

  // The application tells the database it is exiting (the server's shut-down). Logged to
  // "lifecycle" as "RSe::AppExiting(<true|false>)".
  static void AppExiting(bool exiting);
  // What AppExiting last said (false until then).
  static bool IsAppExiting();

  // False exactly when the classification has no bit outside 0x20004.
  static bool IsConsideredDirty(RSeDBCommandClassificationStates classification);
  // The segment whose storage holds the address (a database's or the transient one); null for an
  // address in no segment (the ordinary heap, the stack, static storage).
  static RSeSegment* SegmentOf(const void* object);
  // The process's transient segment (what lives only while the process runs), made on first use;
  // one segment whatever the kind asked for.
  static RSeSegment* TransientSegment(int kind);
  // The database of an object; null for none.
  static RSeDatabase* DatabaseOf(const RSeObject* object);
  // The database a browser entry belongs to; null for none (defined with BRxEntry, brxentry.h).
  static RSeDatabase* DatabaseOf(const BRxEntry* entry);
  // An object about to be destroyed is announced as deleted: from now on references to it read
  // gone, though the object still lives.
  static void NotifyOfDelete(RSeObject* object);
  // The static interfaces of the process, and those a database offers (the same set here; null
  // for a null database). Defined with the static-interface records (rsestaticinterface.h).
  static const RSeInterfaceSet* StaticInterfaceSet();
  static const RSeInterfaceSet* InterfaceSet(const RSeDatabase* database);

  // Multi-user work. SetMultiUserMode takes 1, 2, 4, 8 or 16, which UTx::GetMultiUserCapability then
  // reports; any other mode, or a refusal (fault point "RSe::SetMultiUserMode"), answers false and
  // changes nothing. DisableRSeMultiUser sets the data-management flag
  // (UTx::GetPDMControlledMultiUser); a refusal (fault point "RSe::DisableRSeMultiUser") answers
  // false and changes nothing. Both log to "objectdb".
  static bool SetMultiUserMode(ULONG mode);
  static bool DisableRSeMultiUser(bool on);
};

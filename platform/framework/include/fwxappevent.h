// The framework's application event: raised around application-wide work (opening documents,
// changing the active project) through RSeNotifier::NotifyOf, which records it. It is an event of
// number = its type on the framework application's subject, in the application set index 30; its
// failed flag is the raise's aborted flag (observers may set it, the raiser reads it).
//
// Described as: FWxAppEvent type=<n> kind=<n> failed=<0|1> doc=<none|set> file="<name, UTF-8>"
#pragma once

#include <windows.h>

#include <atlcomcli.h>

#include <string>

#include "rsenotifier.h"

class FWxSceneDoc;
class SVxApp;
class UFRxFactoryRow;

class FWxAppEvent : public RSeEvent {
 public:
  FWxAppEvent(SVxApp* application, int eventType, FWxSceneDoc* document);

  SVxApp* Application() const { return m_application; }
  int EventType() const { return m_type; }
  FWxSceneDoc* Document() const { return m_document; }

  int Kind() const { return m_kind; }
  void SetKind(int kind) { m_kind = kind; }
  const std::wstring& FileName() const { return m_fileName; }
  void SetFileName(std::wstring fileName) { m_fileName = std::move(fileName); }
  // The second name field (the old name of a rename); described as old="..." when set.
  const std::wstring& OldFileName() const { return m_oldFileName; }
  void SetOldFileName(std::wstring oldFileName) { m_oldFileName = std::move(oldFileName); }
  bool Failed() const { return IsAborted(); }
  void SetFailed(bool failed) const { SetAborted(failed); }
  // A second framework object, passed on to the user-interface factory.
  void* SecondObject() const { return m_second; }
  void SetSecondObject(void* second) { m_second = second; }
  // How a save saves (3: save copy as).
  int SaveKind() const { return m_saveKind; }
  void SetSaveKind(int kind) { m_saveKind = kind; }
  // Flags of the operation (0x20000: a translation that writes data out).
  ULONG Flags() const { return m_flags; }
  void SetFlags(ULONG flags) { m_flags = flags; }
  // The value of a named-item event.
  const VARIANT& Value() const { return m_value; }
  void SetValue(const VARIANT& value) { m_value = value; }
  // The factory row and member file of a generated-member event (no row: null).
  const UFRxFactoryRow* FactoryRow() const { return m_factoryRow; }
  void SetFactoryRow(const UFRxFactoryRow* row) { m_factoryRow = row; }
  const std::wstring& MemberFileName() const { return m_memberFileName; }
  void SetMemberFileName(std::wstring name) { m_memberFileName = std::move(name); }

  std::string Describe() const override;

  // Raises a document operation's event of the number on the running framework application's
  // subject (nothing without one): before or after, aborted when failed, with the save kind.
  // Answers whether an observer vetoed a before (set its failed flag).
  static bool Raise(int eventType, FWxSceneDoc* document, bool before, bool failed = false, int saveKind = 0);

 private:
  SVxApp* m_application;
  int m_type;
  FWxSceneDoc* m_document;
  int m_kind = 0;
  std::wstring m_fileName;
  std::wstring m_oldFileName;
  void* m_second = nullptr;
  int m_saveKind = 0;
  ULONG m_flags = 0;
  ATL::CComVariant m_value;
  const UFRxFactoryRow* m_factoryRow = nullptr;
  std::wstring m_memberFileName;
};

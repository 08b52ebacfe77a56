// The framework's application event: raised around application-wide work (opening documents,
// changing the active project) through RSeNotifier::NotifyOf, which records it. It is an event of
// number = its type on the framework application's subject, in the application set index 30; its
// failed flag is the raise's aborted flag (observers may set it, the raiser reads it).
//
// Described as: FWxAppEvent type=<n> kind=<n> failed=<0|1> doc=<none|set> file="<name, UTF-8>"
#pragma once

#include <windows.h>

#include <string>

#include "rsenotifier.h"

class FWxSceneDoc;
class SVxApp;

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

  std::string Describe() const override;

 private:
  SVxApp* m_application;
  int m_type;
  FWxSceneDoc* m_document;
  int m_kind = 0;
  std::wstring m_fileName;
  std::wstring m_oldFileName;
};

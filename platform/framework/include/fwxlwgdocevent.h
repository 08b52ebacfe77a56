// The framework's lightweight-document events: 0x400 and 0x401 about a document (or, without one,
// about an object of a document's database), raised before and after the framework's operation on
// the entity-event subject in the application set (index 30). A before listener cancels the
// operation by setting the cancelled flag. Defined with the entity events (platform/modelobjects),
// whose subject they are raised on.
#pragma once

#include <windows.h>

#include <string>

#include "rsenotifier.h"

class FWxSceneDoc;
class RSeDatabase;

class FWxLWGDocEvent : public RSeEvent {
 public:
  static constexpr LONG kFirst = 0x400;
  static constexpr LONG kSecond = 0x401;

  // document may be null; reference: the database the event is about (its subject reference).
  FWxLWGDocEvent(LONG number, FWxSceneDoc* document, RSeDatabase* reference);

  FWxSceneDoc* GetDocument() const { return m_document; }
  // The database the event is about (it is heard on the entity-event subject alone).
  RSeDatabase* GetSubjectReference() const { return m_reference; }
  bool IsCancelled() const { return m_cancelled; }
  void SetCancelled(bool cancelled) const { m_cancelled = cancelled; }
  std::string Describe() const override;

  // The framework's operation: the event before; when no listener cancelled it, the operation is
  // done and the event after. False (logged "cancelled" to "framework") when cancelled or when
  // the number is neither 0x400 nor 0x401 (nothing raised then).
  static bool Run(LONG number, FWxSceneDoc* document, RSeDatabase* reference);

 private:
  FWxSceneDoc* m_document;
  RSeDatabase* m_reference;
  mutable bool m_cancelled = false;
};

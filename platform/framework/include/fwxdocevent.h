// A framework document event: raised through RSeNotifier for a document, with its type, a second
// object and a browser entry. Observers answer through the two result flags (false at
// construction), which is why they can be written on the const event they are given.
#pragma once

#include <rsenotifier.h>

#include <string>

class BRxEntry;
class FWxSceneDoc;

class FWxDocEvent : public RSeEvent {
 public:
  FWxDocEvent(FWxSceneDoc* document, int type, void* second, BRxEntry* entry)
      : m_document(document), m_type(type), m_second(second), m_entry(entry) {}

  FWxSceneDoc* Document() const { return m_document; }
  int Type() const { return m_type; }
  void* Second() const { return m_second; }
  BRxEntry* Entry() const { return m_entry; }

  bool FirstResult() const { return m_first; }
  bool SecondResult() const { return m_secondResult; }
  void SetFirstResult(bool value) const { m_first = value; }
  void SetSecondResult(bool value) const { m_secondResult = value; }

  std::string Describe() const override { return "FWxDocEvent " + std::to_string(m_type); }

 private:
  FWxSceneDoc* m_document;
  int m_type;
  void* m_second;
  BRxEntry* m_entry;
  mutable bool m_first = false;
  mutable bool m_secondResult = false;
};

// The observer a node definition keeps on its entry while a sink is connected: the entry's
// database reference is the subject, the set its events 5 and 6 (after and before a rename), in
// the entry's segment. It lives until the last Unadvise, Delete or the definition's destruction,
// whichever comes first; the definition erases it (detached flag set first).
#pragma once

#include "qzbrowsernodedefinition.h"
#include "rsenotifier.h"

class BRxEntry;

class CQzEntryEventsObserver_BN final : public RSeTxdSubjNonTxdObserver {
 public:
  CQzEntryEventsObserver_BN(CQzBrowserNodeDefinition* owner, BRxEntry* entry);
  // Events 5 and 6 go to the owner's OnEntryEvent; every answer is false.
  bool OnEvent(const RSeEvent& event) override;
  void ClearOwner() { m_owner = nullptr; }
  CQzBrowserNodeDefinition* Owner() const { return m_owner; }

 protected:
  ~CQzEntryEventsObserver_BN() override;

 private:
  CQzBrowserNodeDefinition* m_owner;
};

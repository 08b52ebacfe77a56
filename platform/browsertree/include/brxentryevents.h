// The events of one browser entry, raised on the entry itself (its own subject, in its segment):
// 6 before a rename, whose permission flag an observer clears to refuse it, and 5 after it. The set
// index of each is its number, so an observer of the set 0x1800 hears exactly these two halves.
#pragma once

#include <string>
#include <utility>

#include "brxentry.h"
#include "rsenotifier.h"

class BRxEntryEvent : public RSeEvent {
 public:
  BRxEntryEvent(LONG number, BRxEntry* entry) : RSeEvent(number, entry, number), m_entry(entry) {
    SetSegment(RSe::SegmentOf(entry));
  }
  BRxEntry* Entry() const { return m_entry; }
  std::string Describe() const override { return "BRxEntryEvent " + std::to_string(Event()); }

 private:
  BRxEntry* m_entry;
};

// Event 6, before the entry takes the new name.
class BRxEntryPreRenameEvent : public BRxEntryEvent {
 public:
  static constexpr LONG kNumber = 6;
  BRxEntryPreRenameEvent(BRxEntry* entry, std::wstring name) : BRxEntryEvent(kNumber, entry), m_name(std::move(name)) {}
  const std::wstring& NewName() const { return m_name; }
  // True until an observer refuses the rename.
  bool IsPermitted() const { return m_permitted; }
  void SetPermitted(bool permitted) const { m_permitted = permitted; }
  std::string Describe() const override { return "BRxEntryPreRenameEvent"; }

 private:
  std::wstring m_name;
  mutable bool m_permitted = true;
};

// Event 5, after the rename.
class BRxEntryPostRenameEvent : public BRxEntryEvent {
 public:
  static constexpr LONG kNumber = 5;
  explicit BRxEntryPostRenameEvent(BRxEntry* entry) : BRxEntryEvent(kNumber, entry) {}
  std::string Describe() const override { return "BRxEntryPostRenameEvent"; }
};

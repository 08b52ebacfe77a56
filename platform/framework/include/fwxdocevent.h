// A framework document event: raised through RSeNotifier on its document (the subject; the set
// index is the event's type), with its type, an object pointer and a browser entry. Observers
// answer through the two result flags and the cancelled flag (false at construction), which is why
// they can be written on the const event they are given.
//
// Types the framework raises (fwxdocmanager.cpp, fwxrequestroutines.cpp): 0 before and after a
// save, 1 after a save that was refused or failed, 2 before and after a close, 3 before and after
// every change request on the document (with its classification). 4 to 9 are raised only by
// tests; 6 to 9 carry an object pointer. The browser's events: 13 before and after a rename of an
// entry (FWxEntryRename; flag B, the second result, is set before it is raised, and an observer
// that clears it cancels the rename; flag A, the first result, set on the after-notification means
// the rename did not go ahead), 14 a query whether a browser action may go ahead (the cross-layer
// utility's QueryDocEvent14: flag A set before, cleared by an observer that allows it), 15 a change
// of the browser's selection, raised by tests with its paths, its one further path and its kind.
#pragma once

#include <rsenotifier.h>

#include <string>
#include <utility>
#include <vector>

#include "brxabspath.h"

#include "fwxscenedoc.h"
#include "rseexception.h"

class BRxEntry;

class FWxDocEvent : public RSeEvent {
 public:
  FWxDocEvent(FWxSceneDoc* document, int type, void* second, BRxEntry* entry,
              RSeDBCommandClassificationStates classification = 0)
      : RSeEvent(type, document, type),
        m_document(document),
        m_type(type),
        m_second(second),
        m_entry(entry),
        m_classification(classification) {}

  FWxSceneDoc* Document() const { return m_document; }
  int Type() const { return m_type; }
  // The object pointer of the event (what it is depends on the type).
  void* Second() const { return m_second; }
  BRxEntry* Entry() const { return m_entry; }
  // The change request's classification (type 3); 0 for the others.
  RSeDBCommandClassificationStates CommandClassification() const { return m_classification; }

  // The browser paths the event is about, one further path and a kind (events 13 to 15).
  const std::vector<BRxAbsPath>& Paths() const { return m_paths; }
  void SetPaths(std::vector<BRxAbsPath> paths) { m_paths = std::move(paths); }
  const BRxAbsPath& Path() const { return m_path; }
  void SetPath(BRxAbsPath path) { m_path = std::move(path); }
  LONG Kind() const { return m_kind; }
  void SetKind(LONG kind) { m_kind = kind; }

  bool FirstResult() const { return m_first; }
  bool SecondResult() const { return m_secondResult; }
  void SetFirstResult(bool value) const { m_first = value; }
  void SetSecondResult(bool value) const { m_secondResult = value; }
  // Set by an observer whose client cancelled the before-notification; the framework reads it.
  bool IsCancelled() const { return m_cancelled; }
  void SetCancelled(bool cancelled) const { m_cancelled = cancelled; }

  // The before-notification (mask 0x1555555555555555); true when an observer cancelled it.
  bool RaiseBefore() const {
    RSeNotifier::NotifyOf(*this, RSeNotifier::kBeforeMask);
    return m_cancelled;
  }
  // The after-notification (mask 0x2AAAAAAAAAAAAAAA), the cancelled flag as the before left it.
  void RaiseAfter() const { RSeNotifier::NotifyOf(*this, RSeNotifier::kAfterMask); }

  // The browser's own raises (fwxbrowserevents.cpp), as the design application makes them. 14: may
  // an action on the entry go ahead? Flag A is set before the before-notification and read after
  // it (cleared by an observer: allowed); the after-notification follows with flag A as it came
  // back. 15: the browser's selection changed (its paths, the further path, the kind), raised
  // with the mask given and flag A as given; the answer is flag A afterwards (set: marked).
  static bool RaiseActionQuery(FWxSceneDoc* document, BRxEntry* entry);
  static bool RaiseSelectionChange(FWxSceneDoc* document, std::vector<BRxAbsPath> paths, BRxAbsPath path, LONG kind,
                                   uint64_t mask, bool marked = false);

  std::string Describe() const override { return "FWxDocEvent " + std::to_string(m_type); }

 private:
  FWxSceneDoc* m_document;
  int m_type;
  void* m_second;
  BRxEntry* m_entry;
  RSeDBCommandClassificationStates m_classification;
  std::vector<BRxAbsPath> m_paths;
  BRxAbsPath m_path;
  LONG m_kind = 0;
  mutable bool m_first = false;
  mutable bool m_secondResult = false;
  mutable bool m_cancelled = false;
};

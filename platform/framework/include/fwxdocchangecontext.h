// The change context of a document change request: current (FWxFileAccessEventsMgr::GetChangeContext)
// while the document request routine runs the request, innermost first when requests nest.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <windows.h>

#include <string>
#include <vector>

#include "rseexception.h"

class FWxChangeRequest;
class FWxDocChangeContext;
class FWxSceneDoc;

// An event queued on a change context, fired when the change ends. Owned by the context once
// queued.
class FWxDeferredEvent {
 public:
  FWxDeferredEvent() = default;
  FWxDeferredEvent(const FWxDeferredEvent&) = delete;
  FWxDeferredEvent& operator=(const FWxDeferredEvent&) = delete;
  virtual ~FWxDeferredEvent() = default;
  // Whether other (queued later) is this event again, to be merged into this one.
  virtual bool IsSameEvent(const FWxDeferredEvent& other) const = 0;
  // The change ended (aborted: it did not commit); the answer is the event's own.
  virtual bool Fire(FWxDocChangeContext& context, bool aborted) = 0;
  // What merging other into this keeps of it: nothing here.
  virtual void MergeContext(const FWxDeferredEvent& other) { (void)other; }
};

class FWxDocChangeContext {
 public:
  // Made current by the routine for the request's run (it pushes and pops it); document: the
  // document the request runs on (null for none).
  explicit FWxDocChangeContext(const FWxChangeRequest& request, FWxSceneDoc* document = nullptr);
  // Deletes what is still queued, unfired.
  ~FWxDocChangeContext();

  FWxSceneDoc* Document() const { return m_document; }
  // Takes ownership. An event that IsSameEvent of a queued one is merged into it (MergeContext)
  // and deleted; else it joins the end of the queue. A null event is ignored.
  void AddEvent(FWxDeferredEvent* event);
  size_t QueuedEvents() const { return m_events.size(); }
  // The queue in order (owned by the context).
  const std::vector<FWxDeferredEvent*>& QueuedEventList() const { return m_events; }
  // The change ended: each queued event fired once, in order, with the aborted flag, then deleted.
  // Events queued while the queue fires are fired in the same run.
  void FireEvents(bool aborted);
  FWxDocChangeContext(const FWxDocChangeContext&) = delete;
  FWxDocChangeContext& operator=(const FWxDocChangeContext&) = delete;

  // The request's classification; false, reasons unchanged, when it has none (0).
  bool GetReasonsForChange(RSeDBCommandClassificationStates& reasons) const;
  std::wstring GetRequestDisplayName() const;
  // The request's internal name, and the list of the internal names it stands for.
  std::wstring GetRequestInternalName(std::vector<std::wstring>& names) const;
  // A small object describing the change: a NameValueMap of "RequestName" (the display name) and
  // "Classification" (VT_UI4), one reference in *descriptor.
  HRESULT GetChangeDescriptor(IDispatch** descriptor) const;
  // Set for every document change request; tests clear it.
  bool DocumentCheck() const { return m_documentCheck; }
  void SetDocumentCheck(bool check) { m_documentCheck = check; }

 private:
  const FWxChangeRequest& m_request;
  FWxSceneDoc* m_document;
  std::vector<FWxDeferredEvent*> m_events;
  bool m_documentCheck = true;
};

// The explicit environment's sub-groups and their visibility request. A document's sub-group of a
// kind (1, 2, 4, 32, ...) is a list of collectors; each collector is shown or hidden, which is a
// value of the document's database (a new collector is shown), so requests undo with their
// transaction. The collectors themselves are document content (EExContent).
#pragma once

#include <windows.h>

#include <vector>

#include "fwxchangerequest.h"

class FWxSceneDoc;

class EExCollector {
 public:
  EExCollector(FWxSceneDoc* document, int kind, ULONG id) : m_document(document), m_kind(kind), m_id(id) {}
  FWxSceneDoc* Document() const { return m_document; }
  int Kind() const { return m_kind; }
  // Counts up from 1 over the process.
  ULONG Id() const { return m_id; }
  bool IsHidden() const;

 private:
  FWxSceneDoc* m_document;
  int m_kind;
  ULONG m_id;
};

// The sub-group content of scene documents; dropped with the document.
namespace EExContent {
// A new collector of the document's sub-group of that kind (shown), owned by the content.
EExCollector* AddCollector(FWxSceneDoc* document, int kind);
std::vector<EExCollector*> Collectors(const FWxSceneDoc* document, int kind);
}  // namespace EExContent

class RQxEESubGroupVisRequest : public FWxChangeRequest {
 public:
  RQxEESubGroupVisRequest(EExCollector* collector, int kind, bool visible);

  // The state of the document's sub-group of that kind: 0 every collector shown (also for none),
  // 1 every one hidden, 2 some of each. collectors receives the sub-group's collectors in order.
  // Fault point "RQxEESubGroupVisRequest.GetVisibilityState": the armed code is the state given.
  static int GetVisibilityState(int kind, std::vector<EExCollector*>& collectors, const FWxSceneDoc* document);

  CRuntimeClass* GetRuntimeClass() const override;
  std::wstring GetRequestIdentityString() const override;
  // Fault point "RQxEESubGroupVisRequest.ValidateInputs" refuses the request.
  UTxResult ValidateInputs(FWxSceneDoc* document) override;
  // Logged to "requests" as "SubGroupVis <kind> <collector id> show|hide".
  UTxResult _Execute(FWxSceneDoc* document) override;
  static CRuntimeClass* GetThisClass();

 private:
  EExCollector* m_collector;
  int m_kind;
  bool m_visible;
};

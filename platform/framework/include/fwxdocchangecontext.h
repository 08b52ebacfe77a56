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

class FWxDocChangeContext {
 public:
  // Made current by the routine for the request's run (it pushes and pops it).
  explicit FWxDocChangeContext(const FWxChangeRequest& request);
  ~FWxDocChangeContext();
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
  bool m_documentCheck = true;
};

// What a browser drag-and-drop hands back to its caller: the request that does the move and the
// document that is to run it. ProcessChangeRequest runs it as one transaction of that document.
#pragma once

#include "fwxchangerequest.h"
#include "smartptr.h"
#include "utxresult.h"

class FWxSceneDoc;

class FWxProcessChangeRequestInfo {
 public:
  FWxProcessChangeRequestInfo() = default;
  // The request (one reference of its own) and the document; the document must outlive the info.
  void Set(FWxSceneDoc* document, const SmartPtr<FWxChangeRequest>& request) {
    m_document = document;
    m_request = request;
  }
  FWxSceneDoc* Document() const { return m_document; }
  FWxChangeRequest* Request() const { return m_request.Get(); }
  bool IsEmpty() const { return !m_document || !m_request.Get(); }

  // Runs the request through the document (flags true, false, false, false): success when it
  // committed, E_FAIL when aborted or refused, E_UNEXPECTED for an empty info. Logged to
  // "framework" by the document routine.
  UTxResult ProcessChangeRequest();

 private:
  FWxSceneDoc* m_document = nullptr;
  SmartPtr<FWxChangeRequest> m_request;
};

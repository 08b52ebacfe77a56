/*
 * Logs a request's name and then runs it on the document, unless an armed fault point returns a
 * failure code first.
 */
#include "svxapp.h"
#include "svxnotxnrequest.h"

#include "qzcontrol.h"

UTxResult SVxApp::ProcessNoTxnRequest(SVxNoTxnRequest& request, FWxSceneDoc* document) {
  QzControl::Log("framework", "ProcessNoTxnRequest " + request.Name());
  int32_t code = static_cast<int32_t>(E_FAIL);
  if (QzControl::ShouldFail("SVxApp::ProcessNoTxnRequest", &code)) return UTxResult(code ? code : static_cast<int32_t>(E_FAIL));
  return request._Execute(document);
}

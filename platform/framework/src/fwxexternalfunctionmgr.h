// The per-document expression-function managers, kept beside the documents' other framework
// interfaces (ifxdocument.cpp).
#pragma once

class FWxSceneDoc;
class IFxExternalFunctionMgr;

namespace FWxExternalFunctions {
// The manager of a part or an assembly, made on first request; null for other documents.
IFxExternalFunctionMgr* ManagerOf(FWxSceneDoc* document);
// Ends every evaluator of the document's manager and the manager (the document is going).
void ForgetDocument(FWxSceneDoc* document);
}  // namespace FWxExternalFunctions

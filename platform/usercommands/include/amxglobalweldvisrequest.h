// An assembly's global weld visibility (weld types 1 and 2) and its request, and the assembly
// library's composite request. Weld visibility is a value of the document's database (visible
// until set), so the request undoes with its transaction.
#pragma once

#include <windows.h>

#include "fwxcompositchangerequest.h"

class FWxSceneDoc;

class AMxGlobalWeldVisRequest : public FWxChangeRequest {
 public:
  AMxGlobalWeldVisRequest(int weldType, bool visible);

  // False without a document or database.
  static bool IsVisible(int weldType, const FWxSceneDoc* document);

  CRuntimeClass* GetRuntimeClass() const override;
  std::wstring GetRequestIdentityString() const override;
  // Fault point "AMxGlobalWeldVisRequest.ValidateInputs" refuses the request.
  UTxResult ValidateInputs(FWxSceneDoc* document) override;
  // Logged to "requests" as "GlobalWeldVis <type> show|hide".
  UTxResult _Execute(FWxSceneDoc* document) override;
  static CRuntimeClass* GetThisClass();

 private:
  int m_weldType;
  bool m_visible;
};

class AGxCompositeReq : public FWxCompositChangeRequest {
 public:
  AGxCompositeReq();
  CRuntimeClass* GetRuntimeClass() const override;
  static CRuntimeClass* GetThisClass();
};

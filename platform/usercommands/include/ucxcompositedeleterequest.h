// The request that deletes several objects in one change: the selections' own delete requests (and
// those the user-interface counterpart builds for the others), run in the order added inside one
// transaction, so one undo brings every object back.
#pragma once

#include "fwxcompositchangerequest.h"

class UCxCompositeDeleteRequest : public FWxCompositChangeRequest {
 public:
  UCxCompositeDeleteRequest();
  std::wstring GetRequestIdentityString() const override { return L"Delete"; }
  CRuntimeClass* GetRuntimeClass() const override;
  static CRuntimeClass* GetThisClass();
};

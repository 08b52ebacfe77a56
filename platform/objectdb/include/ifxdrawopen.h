// The drawing library's open utility (registered with the static-interface set while that library
// is loaded): the request that moves a drawing's browser entry among its siblings.
#pragma once

#include <windows.h>

#include "rsestaticinterface.h"
#include "utxstaticinterfaceids.h"

class FWxChangeRequest;
class RSeFatTransactedRefBase;
template <class T>
class SmartPtr;

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

class IFxDrawOpen : public IFxStaticInterface {
 public:
  UTxGUID GetInterfaceGuid() const override { return UTxGuidForIFxDrawOpen; }
  virtual void Reserved4() {}
  virtual void Reserved5() {}
  virtual void Reserved6() {}
  virtual void Reserved7() {}
  virtual void Reserved8() {}
  virtual void Reserved9() {}
  virtual void Reserved10() {}
  virtual void Reserved11() {}
  virtual void Reserved12() {}
  // 13: a new request (its one reference into request) that moves the first entry before (or
  // after) the target, a sibling under their one parent. The status: 0 made; kNothingToMove when
  // the first entry already stands there (no request); kNotSiblings when the two are not children
  // of one parent entry or either is gone (no request). Fault point "IFxDrawOpen::MakeReorderRequest"
  // gives status 0 and no request.
  static constexpr LONG kNothingToMove = 1;
  static constexpr LONG kNotSiblings = 2;
  virtual LONG MakeReorderRequest(const RSeFatTransactedRefBase& first, const RSeFatTransactedRefBase& target,
                                  bool before, SmartPtr<FWxChangeRequest>& request) = 0;

  static IFxDrawOpen* Get() { return static_cast<IFxDrawOpen*>(RSeStaticInterface::Find(UTxGuidForIFxDrawOpen)); }
};

#pragma GCC diagnostic pop

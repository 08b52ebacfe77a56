// Client node resources: an add-in's named icons in a document, which client node definitions take
// as their icon, open icon and state icon. Only this library's resource objects count, found through
// their live list (never by run-time type or a cast of a foreign pointer); until the document's
// resources collection makes them, no object is one.
#pragma once

#include <windows.h>
#include <unknwn.h>

#include <string>

#include "xliveobjects.h"
#include "xunknown.h"

class BRxExternalAdjustor;

// What a definition asks of a resource: its name ("client id:resource id") and its adjustor (the
// global adjustor of that name; none E_FAIL), and the adjustor's icon shared as its open or state
// icon where it has none of its own.
class CQzClientNodeResourceBase {
 public:
  virtual const std::wstring& ResourceName() const = 0;
  virtual HRESULT GetResourceAdjustor(BRxExternalAdjustor** adjustor) = 0;
  virtual HRESULT ShareIconAsOpenIcon() = 0;
  virtual HRESULT ShareIconAsStateIcon() = 0;

 protected:
  ~CQzClientNodeResourceBase() = default;
};

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

class CQzClientNodeResource : public XUnknown, public CQzClientNodeResourceBase {
 public:
  // The live resource behind an object; null for anything else.
  static CQzClientNodeResource* FromUnknown(IUnknown* object) { return Live::FromUnknown(object); }

 protected:
  CQzClientNodeResource() : XUnknown(nullptr) { Live::Add(this); }
  ~CQzClientNodeResource() override { Live::Remove(this); }

 private:
  using Live = QzLiveObjects<CQzClientNodeResource>;
};

#pragma GCC diagnostic pop

// The explicit environment of a scene document (an environment the user entered to edit one kind
// of content), one of the framework interfaces of a document's interface set.
#pragma once

#include <windows.h>

#include "rsestaticinterface.h"
#include "utxguid.h"

class FWxSceneDoc;

inline const UTxGUID UTxGuidForIFxExplicitEnvr =
    GUID{0x4F3E9A62, 0x8C1D, 0x4B75, {0xA0, 0x6E, 0x93, 0x2B, 0x5D, 0x17, 0xC8, 0x40}};

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

class IFxExplicitEnvr : public IFxInterface {
 public:
  // 4: whether the document is being edited in an explicit environment (false when made).
  virtual bool IsInExplicitEnvironment() const = 0;
  // Entering and leaving the environment.
  virtual void SetInExplicitEnvironment(bool in) = 0;

  // The document's interface of that id in its framework interface set (FWx::InterfaceSet); null
  // for another id, a null document or a document without a set.
  static IFxExplicitEnvr* Find(FWxSceneDoc* document, const GUID& iid);
};

#pragma GCC diagnostic pop

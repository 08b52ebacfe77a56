// The sheet-metal library's flat-pattern utility (registered with the static-interface set while
// the framework is loaded): whether a document currently shows its flat pattern.
#pragma once

#include "rsestaticinterface.h"
#include "utxguid.h"

class FWxSceneDoc;

inline const UTxGUID UTxGuidForIFxFlatPatternUtil =
    GUID{0x4E7A90C3, 0x1D25, 0x4B8F, {0xA6, 0x3C, 0x92, 0x0E, 0x5B, 0x17, 0xD4, 0x68}};

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

class IFxFlatPatternUtil : public IFxStaticInterface {
 public:
  // 4: whether the document shows its flat pattern (false for null and for documents never set).
  virtual bool IsFlatPatternActive(const FWxSceneDoc* document) const = 0;
  // 5: shows the flat pattern (true) or the folded model (false); what a sheet-metal part does
  // when its user switches between them.
  virtual void SetFlatPatternActive(const FWxSceneDoc* document, bool active) = 0;

  static IFxFlatPatternUtil* Get() {
    return static_cast<IFxFlatPatternUtil*>(RSeStaticInterface::Find(UTxGuidForIFxFlatPatternUtil));
  }
};

#pragma GCC diagnostic pop

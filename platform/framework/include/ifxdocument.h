// The framework's document interface of a scene document, found through FWx::InterfaceSet under
// UTxGuidForIFxDocument.
#pragma once

#include <windows.h>

#include "utxguid.h"

class FWxSceneDoc;

inline const UTxGUID UTxGuidForIFxDocument =
    GUID{0x7D2C4E91, 0x3A5B, 0x4F06, {0x8E, 0x1D, 0x52, 0xA9, 0xC0, 0x37, 0x6B, 0xE4}};

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

class IFxDocument {
 public:
  // What the document is: 1 part, 2 assembly, 4 drawing, 8 presentation (its representation's
  // type); 0 for a document without representation.
  virtual int GetDocumentKind() const = 0;
};

#pragma GCC diagnostic pop

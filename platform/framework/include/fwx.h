// Framework-wide operations.
#pragma once

#include <windows.h>

class FWxSceneDoc;
class IFxDocument;

class FWx {
 public:
  // Runs the work the framework holds back after a redo. Logged to "framework".
  static void DeferredPostRedo();
  // The document's framework interface of that id (ifxdocument.h: UTxGuidForIFxDocument); null for
  // another id or a null document. Fault point "FWx::InterfaceSet" (null).
  static IFxDocument* InterfaceSet(FWxSceneDoc* document, REFGUID iid);
};

// Framework-wide operations.
#pragma once

#include <windows.h>

class FWxSceneDoc;
class IFxDocument;
class IFxExternalFunctionMgr;
class IFxStyles;

// One interface of a document's framework interface set. It converts to the pointer of the
// interface it holds and to null for every other one, so a caller cannot take it for another.
class FWxInterfaceEntry {
 public:
  FWxInterfaceEntry() = default;
  FWxInterfaceEntry(IFxDocument* document) : m_document(document) {}
  FWxInterfaceEntry(IFxExternalFunctionMgr* functions) : m_functions(functions) {}
  FWxInterfaceEntry(IFxStyles* styles) : m_styles(styles) {}
  operator IFxDocument*() const { return m_document; }
  operator IFxExternalFunctionMgr*() const { return m_functions; }
  operator IFxStyles*() const { return m_styles; }
  explicit operator bool() const { return m_document || m_functions || m_styles; }

 private:
  IFxDocument* m_document = nullptr;
  IFxExternalFunctionMgr* m_functions = nullptr;
  IFxStyles* m_styles = nullptr;
};

class FWx {
 public:
  // Runs the work the framework holds back after a redo. Logged to "framework".
  static void DeferredPostRedo();
  // The document's framework interface of that id: UTxGuidForIFxDocument (ifxdocument.h) for
  // every document, UTxGuidForIFxExternalFunctionMgr (ifxexternalfunctions.h) for parts and
  // assemblies; empty for another id or a null document. Fault point "FWx::InterfaceSet" (empty).
  // UTxGuidForIFxStyles (ifxstyles.h) answers the provider the model-objects library registers
  // (part, assembly and presentation documents; empty without one).
  static FWxInterfaceEntry InterfaceSet(FWxSceneDoc* document, REFGUID iid);
  // The provider of every document's styles (ifxstyles.h), registered by the library that
  // implements them; a second registration replaces the first.
  using StylesProvider = IFxStyles* (*)(FWxSceneDoc* document);
  static void RegisterStyles(StylesProvider provider);
};

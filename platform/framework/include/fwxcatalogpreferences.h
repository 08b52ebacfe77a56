// The reusable-feature catalog's area of the preference store (saved with the application options
// under "Catalog"), and the request that changes it as one record.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "fwxchangerequest.h"

// X(type, field, default, registry value).
#define FWX_CATALOG_PREFERENCES(X)                                     \
  X(std::wstring, catalogViewer, L"", L"CatalogViewer")                \
  X(std::wstring, catalogViewerArgString, L"", L"CatalogViewerArgString") \
  X(std::wstring, catalogRoot, L"", L"CatalogRoot")                    \
  X(std::wstring, catalogUserRoot, L"", L"CatalogUserRoot")            \
  X(std::wstring, punchRoot, L"", L"PunchRoot")                        \
  X(uint8_t, catalogFlag, 0, L"CatalogFlag")

class FWxCatalogPreferences {
 public:
#define FWX_CATALOG_FIELD(type, field, initial, name) type field = initial;
  FWX_CATALOG_PREFERENCES(FWX_CATALOG_FIELD)
#undef FWX_CATALOG_FIELD
  const std::wstring& GetCatalogViewer() const { return catalogViewer; }
  const std::wstring& GetCatalogViewerArgString() const { return catalogViewerArgString; }
  const std::wstring& GetCatalogRoot() const { return catalogRoot; }
  const std::wstring& GetCatalogUserRoot() const { return catalogUserRoot; }
  const std::wstring& GetPunchRoot() const { return punchRoot; }
};

// The design-elements request: the catalog's six values, each optional (the ones set are written).
class PMxDesignElementsOptionsRequest : public FWxNoTxnRequest {
 public:
  // Fault point "PMxDesignElementsOptionsRequest.Create".
  static PMxDesignElementsOptionsRequest* Create();
  CRuntimeClass* GetRuntimeClass() const override;
  UTxResult _Execute(FWxSceneDoc* document) override;
  static CRuntimeClass* GetThisClass();

  std::optional<std::wstring> catalogViewer;
  std::optional<std::wstring> catalogViewerArgString;
  std::optional<std::wstring> catalogRoot;
  std::optional<std::wstring> catalogUserRoot;
  std::optional<std::wstring> punchRoot;
  std::optional<uint8_t> catalogFlag;

 private:
  PMxDesignElementsOptionsRequest() : FWxNoTxnRequest(2) {}
};

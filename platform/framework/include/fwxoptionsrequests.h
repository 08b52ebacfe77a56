// The option-area requests: no-transaction requests that carry an optional value for each
// preference of their area. Running one writes the values that are set into the store (and nothing
// else); it is refused while the store is absent. Each run is logged to "framework.preferences"
// with the request's type and the fields it carried.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "fwxchangerequest.h"
#include "fwxpreferences.h"

// The preferences each request carries, by the store's declaration (the type comes from there),
// in the order of the interface that sends them.
#define FWX_DEFAULT_SAVE_OPTIONS_REQUEST(X) \
  X(saveFlag1) X(saveFlag2) X(saveFlag3) X(saveFlag4) X(saveFlag5) X(saveFlag6) X(saveFlag7) X(saveFlag8) \
  X(saveFlag9) X(saveFlag10) X(saveFlag11) X(saveFlag12) X(saveFlag13) X(saveFlag14) X(saveFlag15)        \
  X(saveFlag16) X(saveFlag17) X(saveNumber) X(saveNumberEnabled) X(saveChoice)
#define FWX_FILE_OPTIONS_REQUEST(X) X(presentationFileFlag)

#define FWX_REQUEST_FIELD(field) std::optional<decltype(FWxFilePreferences::field)> field;

class FWxDefaultSaveOptionsRequest : public FWxNoTxnRequest {
 public:
  // A new request (its first reference), or null when none can be made; fault point
  // "FWxDefaultSaveOptionsRequest.Create".
  static FWxDefaultSaveOptionsRequest* Create();
  CRuntimeClass* GetRuntimeClass() const override;
  UTxResult _Execute(FWxSceneDoc* document) override;
  static CRuntimeClass* GetThisClass();

  FWX_DEFAULT_SAVE_OPTIONS_REQUEST(FWX_REQUEST_FIELD)

 private:
  FWxDefaultSaveOptionsRequest() : FWxNoTxnRequest(2) {}
};

class FWxFileOptionsRequest : public FWxNoTxnRequest {
 public:
  // Fault point "FWxFileOptionsRequest.Create".
  static FWxFileOptionsRequest* Create();
  CRuntimeClass* GetRuntimeClass() const override;
  UTxResult _Execute(FWxSceneDoc* document) override;
  static CRuntimeClass* GetThisClass();

  FWX_FILE_OPTIONS_REQUEST(FWX_REQUEST_FIELD)

 private:
  FWxFileOptionsRequest() : FWxNoTxnRequest(2) {}
};

#undef FWX_REQUEST_FIELD

// The result code of a request run while the store is absent (a bare code: it shows nothing).
namespace FWxPreferenceErrors {
constexpr uint32_t kNoStore = 0xE04F2101;
}

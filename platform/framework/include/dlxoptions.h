// The drawing library's options: the drawing area of the preference store as the library reads
// it (DLxOptionsUtil), the request that changes it (DLxDrawingOptionsRequest) and its own saver
// (DLxOptionsPreference, key "Drawing" below the store's; the store's load reads it too).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "fwxchangerequest.h"

// The drawing area, in the order the request declares its members: X(type, field, default,
// registry value). The enumerations keep the drawing library's own small numbers; the line-weight
// mapping holds the three weights in its elements 1, 3 and 5.
#define DLX_DRAWING_PREFERENCES(X)                                                                        \
  X(bool, showDimsOnPlacement, true, L"ShowDimsOnPlacement")                                           \
  X(bool, showLineWeights, true, L"ShowLineWeights")                                                   \
  X(bool, lineWeightsAsDisplayed, false, L"LineWeightsAsDisplayed")                                    \
  X(bool, lineWeightsAsPrinted, true, L"LineWeightsAsPrinted")                                         \
  X(uint32_t, sectionStandardPartsDefault, 0u, L"SectionStandardPartsDefault")                         \
  X(uint32_t, gzdFileVersion, 0u, L"GzdFileVersion")                                                   \
  X(uint32_t, viewJustification, 0u, L"ViewJustification")                                             \
  X(uint32_t, titleBlockAlignment, 1u, L"TitleBlockAlignment")                                         \
  X(uint32_t, linearDimType, 0u, L"LinearDimType")                                                     \
  X(uint32_t, circularDimType, 0u, L"CircularDimType")                                                 \
  X(uint32_t, arcDimType, 0u, L"ArcDimType")                                                           \
  X(bool, centerDimensionText, true, L"CenterDimensionText")                                           \
  X(bool, enablePartModification, false, L"EnablePartModification")                                    \
  X(bool, ordinateDimSelectGeometry, false, L"OrdinateDimSelectGeometry")                              \
  X(uint32_t, drawingViewPreviewType, 0u, L"DrawingViewPreviewType")                                   \
  X(bool, noCutPreview, false, L"NoCutPreview")                                                        \
  X(bool, enableBackgroundUpdates, true, L"EnableBackgroundUpdates")                                   \
  X(std::vector<double>, lineWeightMapping, DLxDefaultLineWeightMapping(), L"LineWeightMapping")       \
  X(bool, rememberLastObjectStyle, false, L"RememberLastObjectStyle")                                  \
  X(bool, rememberLastLayerStyle, false, L"RememberLastLayerStyle")                                    \
  X(bool, defaultFileTypeIsZdf, false, L"DefaultFileTypeIsZdf")                                        \
  X(bool, openGzdFileByDefault, false, L"OpenGzdFileByDefault")                                        \
  X(bool, viewBlockInsPointViewCenter, true, L"ViewBlockInsPointViewCenter")                           \
  X(bool, editDimensionOnCreate, false, L"EditDimensionOnCreate")

// Six elements: (0, 0.025, 0, 0.05, 0, 0.1).
std::vector<double> DLxDefaultLineWeightMapping();

// The drawing options (the store's drawing area).
class FWxDrawingPreferences {
 public:
#define DLX_DRAWING_FIELD(type, field, initial, name) type field = initial;
  DLX_DRAWING_PREFERENCES(DLX_DRAWING_FIELD)
#undef DLX_DRAWING_FIELD
};

// The drawing area read through the drawing library; without a preference store each answers its
// default.
class DLxOptionsUtil {
 public:
  static bool GetShowLineWeights();
  static bool GetCenterDimensionText();
  static uint32_t GetArcDimType();
  static uint32_t GetCircularDimType();
  static bool GetShowLineWeightsWYSIWYG();
  static bool GetShowDimsOnPlacement();
  static uint32_t GetLinearDimType();
  static uint32_t GetSectionStandardPartsDefault();
  static uint32_t GetTitleBlockAlignment();
  static std::vector<double> GetLineWeightMapping();
  static uint32_t GetViewJustification();
  static bool GetDefaultFileTypeIsZdf();
  static bool GetRememberLastLayerStyle();
  // Open 2D-format files of other products by default (rather than import them).
  static bool GetOpenGzdFileByDefault();
  static bool GetRememberLastObjectStyle();
  static bool GetNoCutPreview();
  static uint32_t GetDrawingViewPreviewType();
  static bool GetOrdinateDimSelectGeometry();
  static bool GetEditDimensionOnCreate();
  static uint32_t GetGzdFileVersion();
  static bool GetViewBlockInsPointViewCenter();
  static bool GetEnableBackgroundUpdates();
  static bool GetEnablePartModification();
};

// The drawing saver: writes the drawing area under its own key; false when the registry refuses.
// Counted (SaveCount) and logged to "framework.preferences".
class DLxOptionsPreference {
 public:
  static bool WritePreferences();
  static unsigned SaveCount();
  // The drawing area from the registry again (a missing or damaged value takes its default).
  static void LoadPreferences();
};

// The drawing request: the members set are written into the drawing area (refused without a
// store). Logged to "framework.preferences" with the members it carried.
class DLxDrawingOptionsRequest : public FWxNoTxnRequest {
 public:
  // Fault point "DLxDrawingOptionsRequest.Create" for both.
  static DLxDrawingOptionsRequest* Create();
  // The request of the edit-dimension switch: that member set to the value.
  static DLxDrawingOptionsRequest* Create(bool editDimensionOnCreate);
  CRuntimeClass* GetRuntimeClass() const override;
  UTxResult _Execute(FWxSceneDoc* document) override;
  static CRuntimeClass* GetThisClass();

#define DLX_DRAWING_REQUEST_FIELD(type, field, initial, name) std::optional<type> field;
  DLX_DRAWING_PREFERENCES(DLX_DRAWING_REQUEST_FIELD)
#undef DLX_DRAWING_REQUEST_FIELD

 private:
  DLxDrawingOptionsRequest() : FWxNoTxnRequest(2) {}
};

// The display and general option requests: no-transaction requests carrying an optional value per
// preference of their areas. Running one writes the values that are set into the store (nothing
// else) and logs "<class> field=value ..." to "framework.preferences"; it is refused while the
// store is absent.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "fwxchangerequest.h"
#include "fwxpreferences.h"

// The display area's values a display request carries (types from the area's declaration).
#define FWX_DISPLAY_OPTIONS_REQUEST(X)                                                                 \
  X(chordalDeviationInHalfPixels) X(minShowPartsFrameRate) X(cameraTransitionTime) X(reverseZoomDirection) \
  X(zoomToCursor) X(constrainedOrbit) X(visualStyleFromDoc) X(inactiveComponentShaded)                 \
  X(inactiveComponentShadedOpqPercent) X(inactiveComponentEdgeColor) X(inactiveComponentEdges)         \
  X(inactiveFollowComponent) X(inactiveOverrideColor) X(transComponentShaded)                          \
  X(transComponentShadedOpqPercent) X(transComponentEdgeColor) X(transComponentEdges)                  \
  X(transFollowComponent) X(transOverrideColor) X(mmbUseOptimizedOrbit) X(autoUpdateRefingDocGraphics) \
  X(smoothSketchLine)

// The general request's values, by the area that holds them (types from the areas' declarations).
#define FWX_GENERAL_DISPLAY_REQUEST(X) \
  X(show3DIndicator) X(show3DIndicatorLabels) X(applicationFont) X(applicationFontSize) X(appOptionScreenSpaceScale)
#define FWX_GENERAL_SELECTION_REQUEST(X)                                                                     \
  X(hoverTimeMilliSeconds) X(selectionTolerance) X(optimizedSelection) X(enablePrehighlight) \
  X(enableEnhancedHighlighting) X(highlightHiddenFaces)
#define FWX_GENERAL_HUD_REQUEST(X) \
  X(hudShowPrompting) X(hudShowCommandAliasInputDialog) X(hudShowPointerInput) X(hudShowLabels) X(hudShowAutocomplete)
#define FWX_GENERAL_TXN_REQUEST(X) X(undoMMFSize)
#define FWX_GENERAL_REPORT_REQUEST(X) X(posIntConvention)
#define FWX_GENERAL_RIBBON_REQUEST(X) \
  X(showDocTabTooltips) X(show2ndLevelTooltips) X(showTooltips) X(secondLevelTooltipDelay) X(tooltipDelay)
#define FWX_GENERAL_FILE_REQUEST(X)                                                                   \
  X(numVersions) X(fileFlagC) X(startupModeOn) X(startupMode) X(fileFlagA) X(startupTemplate) X(startupProject) \
  X(fileValueD) X(fileStateOn) X(fileStateSecond) X(showHomeBaseOnStartup) X(fileFlagB)
#define FWX_GENERAL_GRIP_SNAP_REQUEST(X) \
  X(showStaticReferenceGeom) X(selectGrounded) X(hudShowDOF) X(useFreeDragDefault) X(stackTransientConstraints)
#define FWX_GENERAL_SPELL_CHECK_REQUEST(X)                                                        \
  X(spellCheckEnabled) X(ignoreCapitalizedWords) X(ignoreWordsWithMixedCase) X(ignoreUppercaseWords) \
  X(ignoreWordsWithNumbers) X(ignoreWordsWithPunctuation) X(spellCheckDictionary) X(customDictionary) \
  X(addedCustomDictionaries)

// The visual style as a display request carries it: applying it writes the whole current style.
struct FWxDisplayAppearanceData {
  uint32_t hiddenEdgeDimmingPercent = 0;
  // red + 256 * green + 65536 * blue (no opacity: the style's edge colour is opaque).
  uint32_t edgeColor = 0;
  uint32_t renderingMode = 0;
  uint32_t shadowType = 0;
  uint32_t projectionType = 0;
  bool groundPlane = false;
  // Hidden lines dashed (pattern 1023) rather than solid (0xFFFF).
  bool hiddenLine = false;
  bool depthDimming = false;
  bool groundReflection = false;
  bool silhouettes = false;
  bool usePartColorForEdge = false;
  bool lumivex = false;
  uint32_t lumivexQuality = 0;
  bool textures = false;

  void InitFromVisualStyle(const SMxVisualStyle& style);
  void ApplyTo(SMxVisualStyle& style) const;
  // Each channel to the nearest byte.
  static uint32_t Pack(const GRxColor& color);
  // Each byte / 255.0, alpha 1.0.
  static GRxColor Unpack(uint32_t packed);
};

class FWxDisplayOptionsRequest : public FWxNoTxnRequest {
 public:
  // A new request (its first reference), or null; fault point "FWxDisplayOptionsRequest.Create".
  static FWxDisplayOptionsRequest* Create();
  CRuntimeClass* GetRuntimeClass() const override;
  UTxResult _Execute(FWxSceneDoc* document) override;
  static CRuntimeClass* GetThisClass();

#define FWX_DISPLAY_REQUEST_FIELD(field) std::optional<decltype(SMxDisplayPreferences::field)> field;
  FWX_DISPLAY_OPTIONS_REQUEST(FWX_DISPLAY_REQUEST_FIELD)
  std::optional<FWxDisplayAppearanceData> appearance;
  std::optional<SMxAliasPreferences> alias;

 private:
  FWxDisplayOptionsRequest() : FWxNoTxnRequest(2) {}
};

class FWxGeneralOptionsRequest : public FWxNoTxnRequest {
 public:
  // Fault point "FWxGeneralOptionsRequest.Create".
  static FWxGeneralOptionsRequest* Create();
  CRuntimeClass* GetRuntimeClass() const override;
  UTxResult _Execute(FWxSceneDoc* document) override;
  static CRuntimeClass* GetThisClass();

  FWX_GENERAL_DISPLAY_REQUEST(FWX_DISPLAY_REQUEST_FIELD)
#define FWX_GENERAL_FIELD(Area, field) std::optional<decltype(Area::field)> field;
#define FWX_SELECTION_FIELD(field) FWX_GENERAL_FIELD(FWxSelectionPreferences, field)
#define FWX_HUD_FIELD(field) FWX_GENERAL_FIELD(FWxHUDPreferences, field)
#define FWX_TXN_FIELD(field) FWX_GENERAL_FIELD(FWxTxnPreferences, field)
#define FWX_REPORT_FIELD(field) FWX_GENERAL_FIELD(FWxReportPreferences, field)
#define FWX_RIBBON_FIELD(field) FWX_GENERAL_FIELD(FWxRibbonPreferences, field)
#define FWX_FILE_FIELD(field) FWX_GENERAL_FIELD(FWxFilePreferences, field)
#define FWX_GRIP_SNAP_FIELD(field) FWX_GENERAL_FIELD(FWxGripSnapPreferences, field)
#define FWX_SPELL_CHECK_FIELD(field) FWX_GENERAL_FIELD(FWxSpellCheckPreferences, field)
  FWX_GENERAL_SELECTION_REQUEST(FWX_SELECTION_FIELD)
  FWX_GENERAL_HUD_REQUEST(FWX_HUD_FIELD)
  FWX_GENERAL_TXN_REQUEST(FWX_TXN_FIELD)
  FWX_GENERAL_REPORT_REQUEST(FWX_REPORT_FIELD)
  FWX_GENERAL_RIBBON_REQUEST(FWX_RIBBON_FIELD)
  FWX_GENERAL_FILE_REQUEST(FWX_FILE_FIELD)
  FWX_GENERAL_GRIP_SNAP_REQUEST(FWX_GRIP_SNAP_FIELD)
  FWX_GENERAL_SPELL_CHECK_REQUEST(FWX_SPELL_CHECK_FIELD)
#undef FWX_SELECTION_FIELD
#undef FWX_HUD_FIELD
#undef FWX_TXN_FIELD
#undef FWX_REPORT_FIELD
#undef FWX_RIBBON_FIELD
#undef FWX_FILE_FIELD
#undef FWX_GRIP_SNAP_FIELD
#undef FWX_SPELL_CHECK_FIELD
#undef FWX_GENERAL_FIELD
  // The user's name (UTxUtil::SetUserName, where Application.UserName reads it).
  std::optional<std::wstring> userName;

 private:
  FWxGeneralOptionsRequest() : FWxNoTxnRequest(2) {}
};

#undef FWX_DISPLAY_REQUEST_FIELD

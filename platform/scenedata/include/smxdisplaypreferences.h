// The display preferences: the display area of the framework's preference store. One block per
// process, never freed; the store reloads and saves its declared values in place.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "grxcolor.h"

// A built-in colour holds bytes / 255.0, as a client's Color put forms it, so that a colour read
// back and put again compares equal.
inline constexpr float kSMxGrey128 = static_cast<float>(128 / 255.0);

// The persisted values of the area, each declared once: X(type, field, default, registry value).
// The store makes the fields, their registry values and their load and save from this list; the
// option requests name the fields they carry.
#define SMX_DISPLAY_PREFERENCES(X)                                                          \
  X(uint32_t, activeDisplayStyles, 0u, L"ActiveDisplayStyles")                              \
  X(uint32_t, chordalDeviationInHalfPixels, 2u, L"ChordalDeviation")                        \
  X(bool, enhancedResolution, false, L"EnhancedResolution")                                 \
  X(double, minShowPartsFrameRate, 10.0, L"MinShowPartsFrameRate")                          \
  X(double, cameraTransitionTime, 1.0, L"CameraTransitionTime")                             \
  X(bool, reverseZoomDirection, false, L"ReverseZoomDirection")                             \
  X(bool, zoomToCursor, true, L"ZoomToCursor")                                              \
  X(bool, constrainedOrbit, false, L"ConstrainedOrbit")                                     \
  X(bool, visualStyleFromDoc, false, L"VisualStyleFromDoc")                                 \
  X(bool, inactiveComponentShaded, true, L"InactiveComponentShaded")                        \
  X(int32_t, inactiveComponentShadedOpqPercent, 25, L"InactiveComponentShadedOpacity")      \
  X(GRxColor, inactiveComponentEdgeColor, (GRxColor{kSMxGrey128, kSMxGrey128, kSMxGrey128, 1.0f}), L"InactiveComponentEdgeColor") \
  X(bool, inactiveComponentEdges, true, L"InactiveComponentEdges")                          \
  X(bool, inactiveFollowComponent, false, L"InactiveFollowComponent")                       \
  X(bool, inactiveOverrideColor, false, L"InactiveOverrideColor")                           \
  X(bool, transComponentShaded, true, L"TransComponentShaded")                              \
  X(int32_t, transComponentShadedOpqPercent, 50, L"TransComponentShadedOpacity")            \
  X(GRxColor, transComponentEdgeColor, (GRxColor{0.2f, 0.2f, 0.2f, 1.0f}), L"TransComponentEdgeColor") \
  X(bool, transComponentEdges, true, L"TransComponentEdges")                                \
  X(bool, transFollowComponent, false, L"TransFollowComponent")                             \
  X(bool, transOverrideColor, false, L"TransOverrideColor")                                 \
  X(bool, mmbUseOptimizedOrbit, true, L"MMBUseOptimizedOrbit")                              \
  X(bool, autoUpdateRefingDocGraphics, true, L"AutoUpdateRefingDocGraphics")                \
  X(bool, smoothSketchLine, true, L"SmoothSketchLine")                                      \
  X(bool, show3DIndicator, true, L"Show3DIndicator")                                        \
  X(bool, show3DIndicatorLabels, true, L"Show3DIndicatorLabels")                            \
  X(bool, trackSelection, true, L"TrackSelection")                                          \
  X(std::wstring, applicationFont, L"Tahoma", L"ApplicationFont")                           \
  X(uint32_t, applicationFontSize, 8u, L"ApplicationFontSize")                              \
  X(double, appOptionScreenSpaceScale, 1.0, L"AppOptionScreenSpaceScale")                  \
  X(double, sketchScreenSpaceScale, 1.0, L"SketchScreenSpaceScale")                        \
  X(bool, coincidentDotVis, true, L"CoincidentDotVisible")

// The current visual style's persisted values, kept in the display area's key.
#define SMX_VISUAL_STYLE(X)                                                                 \
  X(uint32_t, hiddenEdgeDimmingPercent, 30u, L"StyleHiddenEdgeDimming")                     \
  X(GRxColor, edgeColor, (GRxColor{0.0f, 0.0f, 0.0f, 1.0f}), L"StyleEdgeColor")             \
  X(bool, usePartColorForEdge, false, L"StylePartColorForEdge")                             \
  X(uint32_t, renderingMode, 0u, L"StyleRenderingMode")                                     \
  X(uint32_t, shadowType, 0u, L"StyleShadowType")                                           \
  X(uint32_t, projectionType, 0u, L"StyleProjectionType")                                   \
  X(bool, groundPlane, false, L"StyleGroundPlane")                                          \
  X(uint32_t, hiddenLinePattern, 0xFFFFu, L"StyleHiddenLinePattern")                        \
  X(bool, depthDimming, false, L"StyleDepthDimming")                                        \
  X(bool, groundReflection, false, L"StyleGroundReflection")                                \
  X(bool, silhouettes, false, L"StyleSilhouettes")                                          \
  X(bool, lumivex, false, L"StyleRayTracing")                                               \
  X(uint32_t, lumivexQuality, 0u, L"StyleRayTracingQuality")                                \
  X(bool, textures, true, L"StyleTextures")

// A visual style: how shaded views draw (copyable; the display area holds the current one).
class SMxVisualStyle {
 public:
#define SMX_STYLE_FIELD(type, field, initial, name) type field = initial;
  SMX_VISUAL_STYLE(SMX_STYLE_FIELD)
#undef SMX_STYLE_FIELD

  uint32_t GetHiddenEdgeDimmingPercent() const { return hiddenEdgeDimmingPercent; }
  uint32_t GetHiddenLinePattern() const { return hiddenLinePattern; }
  uint32_t GetRenderingMode() const { return renderingMode; }
  uint32_t GetProjectionType() const { return projectionType; }
  uint32_t ShadowType() const { return shadowType; }
  bool EnabledDepthDimming() const { return depthDimming; }
  bool EnabledSilhouettes() const { return silhouettes; }
  bool EnabledGroundPlane() const { return groundPlane; }
  bool EnabledGroundReflection() const { return groundReflection; }
  bool UsePartColorForEdge() const { return usePartColorForEdge; }
  const GRxColor& EdgeColor() const { return edgeColor; }
  // Ray tracing for a kind of view; kind 5 is the shaded views the options describe, the only
  // kind the style keeps a switch for (any other kind is off).
  bool UseLumivex(int kind) const { return kind == 5 && lumivex; }
  uint32_t GetLumivexQuality() const { return lumivexQuality; }
  bool TexturesOnOff() const { return textures; }
};

class SMxDisplayPreferences {
 public:
  // The process's block; null while the fault point "SMxDisplayPreferences::GetDisplayPreferences"
  // is armed (tests make it absent that way).
  static SMxDisplayPreferences* GetDisplayPreferences();
  // The block itself, for the store that holds it (no fault point).
  static SMxDisplayPreferences& Block();

  // Display styles are bits: a style is on when all of its bits are; 0 is never on.
  bool IsActiveDisplayStyleOn(uint32_t style) const { return style != 0 && (activeDisplayStyles & style) == style; }
  // Logged to "scenedata" as "SetActiveDisplayStyle <style hex> <0|1>".
  void SetActiveDisplayStyle(uint32_t style, bool on);

  // The current visual style (a copy is what requests start from).
  const SMxVisualStyle& GetVisualStyle() const { return style; }
  // The style's dimming, as the graphics use it.
  uint32_t GetActiveHiddenEdgeDimming() const { return style.hiddenEdgeDimmingPercent; }

  uint32_t GetChordalDeviationInHalfPixels() const { return chordalDeviationInHalfPixels; }
  double GetMinShowPartsFrameRate() const { return minShowPartsFrameRate; }
  double GetCameraTransitionTime() const { return cameraTransitionTime; }
  bool GetReverseZoomDirection() const { return reverseZoomDirection; }
  bool GetZoomToCursor() const { return zoomToCursor; }
  bool GetConstrainedOrbit() const { return constrainedOrbit; }
  bool IsVisualStyleFromDoc() const { return visualStyleFromDoc; }
  bool EnableInactiveComponentShaded() const { return inactiveComponentShaded; }
  int32_t GetInactiveComponentShadedOpqPercent() const { return inactiveComponentShadedOpqPercent; }
  const GRxColor& GetInactiveComponentEdgeColor() const { return inactiveComponentEdgeColor; }
  bool EnableInactiveComponentEdges() const { return inactiveComponentEdges; }
  bool EnableInactiveFollowComponent() const { return inactiveFollowComponent; }
  bool EnableInactiveOverrideColor() const { return inactiveOverrideColor; }
  bool EnableTransComponentShaded() const { return transComponentShaded; }
  int32_t GetTransComponentShadedOpqPercent() const { return transComponentShadedOpqPercent; }
  const GRxColor& GetTransComponentEdgeColor() const { return transComponentEdgeColor; }
  bool EnableTransComponentEdges() const { return transComponentEdges; }
  bool EnableTransFollowComponent() const { return transFollowComponent; }
  bool EnableTransOverrideColor() const { return transOverrideColor; }
  bool GetMMBUseOptimizedOrbit() const { return mmbUseOptimizedOrbit; }
  bool GetAutoUpdateRefingDocGraphics() const { return autoUpdateRefingDocGraphics; }
  bool GetSmoothSketchLine() const { return smoothSketchLine; }
  bool GetShow3DIndicator() const { return show3DIndicator; }
  bool GetShow3DIndicatorLabels() const { return show3DIndicatorLabels; }
  bool GetTrackSelection() const { return trackSelection; }
  const std::wstring& GetApplicationFont() const { return applicationFont; }
  uint32_t GetApplicationFontSize() const { return applicationFontSize; }
  double GetAppOptionScreenSpaceScale() const { return appOptionScreenSpaceScale; }
  // One value per use: 1 the sketches', any other the application options' (the general options).
  double GetScreenSpaceScale(int use) const { return use == 1 ? sketchScreenSpaceScale : appOptionScreenSpaceScale; }
  bool GetCoincidentDotVis() const { return coincidentDotVis; }

  // Changes the live value at once (no request); logged to "scenedata" as "SetTrackSelection <0|1>".
  void SetTrackSelection(bool on);

  // The fonts the application can show, sorted (the installed fonts of the real product; a
  // settable list here, with a few defaults). The set holds exactly these afterwards.
  void GetValidApplicationFonts(std::set<std::wstring>& fonts) const;
  static void SetValidApplicationFonts(const std::vector<std::wstring>& fonts);

  void Reset() { *this = SMxDisplayPreferences(); }

#define SMX_DISPLAY_FIELD(type, field, initial, name) type field = initial;
  SMX_DISPLAY_PREFERENCES(SMX_DISPLAY_FIELD)
#undef SMX_DISPLAY_FIELD
  SMxVisualStyle style;
};

// The anti-aliasing settings of the views, copied whole into display requests.
struct SMxAliasPreferences {
  uint32_t level = 2;
  bool smoothLines = true;
  bool operator==(const SMxAliasPreferences&) const = default;
};

// A document's scene options: how its views draw (the document's own visual style) and its
// ground plane. A plain copyable value; the document's local styles manager keeps the current one
// as the database value "sceneOptions" (so transactions, undo and redo move it), read from and
// written to the document file's key of the same name:
//
//   "sceneOptions": {
//     "depthDimming": false, "silhouettes": false,
//     "edgeColor": [0.0, 0.0, 0.0, 1.0],          (red, green, blue, opacity; each 0 to 1)
//     "partColorForEdges": true,
//     "hiddenEdgeDimmingPercent": 30, "renderingMode": 0, "projectionType": 0,
//     "groundPlane": false, "groundReflection": false,
//     "hiddenLinePattern": 65535, "shadowType": 0,
//     "rayTracing": 0,                            (the packed ray-tracing word: SMxRayTracingUtil)
//     "textures": true,
//     "groundPlaneSettings": {
//       "resizeType": 1, "useColor": false, "color": [0.5, 0.5, 0.5, 1.0], "displayGrid": true,
//       "offset": 0.0, "minorGridSize": 1.0, "majorGridSize": 10, "opacity": 0.5,
//       "origin": [0, 0, 0], "reflectionBlur": 20, "reflectionBlurFallOff": 0.5,
//       "reflectivity": 0.3,
//       "lowerLeft": [-10, -10, 0], "upperRight": [10, 10, 0],   (in the plane's own coordinates)
//       "frontDirection": [0, -1, 0], "upDirection": [0, 0, 1]
//     }
//   }
//
// Every member is optional (absent: the default below); unknown members are ignored. A member of
// the wrong kind, a number outside its field, a colour channel outside 0 to 1 or a coordinate that
// is not finite makes the whole value unreadable.
#pragma once

#include <cstdint>
#include <string>

#include "bvgegeometry.h"
#include "grxcolor.h"

// The database value (and file key) that holds a document's scene options.
inline constexpr wchar_t kFBxSceneOptionsDatabaseKey[] = L"sceneOptions";

class FBxSceneOptions {
 public:
  // The display values: each a const getter and a setter of the same name, or Get/Set.
  bool EnabledDepthDimming() const { return m_depthDimming; }
  void EnabledDepthDimming(bool value) { m_depthDimming = value; }
  bool EnabledSilhouettes() const { return m_silhouettes; }
  void EnabledSilhouettes(bool value) { m_silhouettes = value; }
  const GRxColor& EdgeColor() const { return m_edgeColor; }
  void EdgeColor(const GRxColor& value) { m_edgeColor = value; }
  bool UsePartColorForEdge() const { return m_usePartColorForEdge; }
  void UsePartColorForEdge(bool value) { m_usePartColorForEdge = value; }
  int32_t GetHiddenEdgeDimmingPercent() const { return m_hiddenEdgeDimmingPercent; }
  void SetHiddenEdgeDimmingPercent(int32_t value) { m_hiddenEdgeDimmingPercent = value; }
  uint32_t GetRenderingMode() const { return m_renderingMode; }
  void SetRenderingMode(uint32_t value) { m_renderingMode = value; }
  uint32_t GetProjectionType() const { return m_projectionType; }
  void SetProjectionType(uint32_t value) { m_projectionType = value; }
  bool EnabledGroundPlane() const { return m_groundPlane; }
  void EnabledGroundPlane(bool value) { m_groundPlane = value; }
  bool EnabledGroundReflection() const { return m_groundReflection; }
  void EnabledGroundReflection(bool value) { m_groundReflection = value; }
  int32_t GetHiddenLinePattern() const { return m_hiddenLinePattern; }
  void SetHiddenLinePattern(int32_t value) { m_hiddenLinePattern = value; }
  uint32_t ShadowType() const { return m_shadowType; }
  void ShadowType(uint32_t value) { m_shadowType = value; }
  // The packed ray-tracing word (read and changed through SMxRayTracingUtil).
  uint32_t UseLumivex() const { return m_rayTracing; }
  void UseLumivex(uint32_t value) { m_rayTracing = value; }
  bool TexturesOnOff() const { return m_textures; }
  void TexturesOnOff(bool value) { m_textures = value; }

  // The ground plane's values. Blur is a whole percent, reflectivity a fraction.
  int32_t GetGroundPlaneResizeType() const { return m_plane.resizeType; }
  bool GetGroundPlaneUseColor() const { return m_plane.useColor; }
  const GRxColor& GetGroundPlaneColor() const { return m_plane.color; }
  bool GetGroundPlaneDisplayGrid() const { return m_plane.displayGrid; }
  double GetGroundPlaneOffset() const { return m_plane.offset; }
  double GetGroundPlaneMinor() const { return m_plane.minorGridSize; }
  int32_t GetGroundPlaneMajor() const { return m_plane.majorGridSize; }
  float GetGroundPlaneOpacity() const { return m_plane.opacity; }
  const BvGePoint3d& GetGroundPlaneOrigin() const { return m_plane.origin; }
  int32_t GetGroundPlaneReflectionBlur() const { return m_plane.reflectionBlur; }
  double GetGroundPlaneReflectionBlurFallOff() const { return m_plane.reflectionBlurFallOff; }
  double GetGroundPlaneReflectivity() const { return m_plane.reflectivity; }
  // What the ground plane rebuilds itself from besides the values above.
  const BvGePoint3d& GetGroundPlaneLowerLeft() const { return m_plane.lowerLeft; }
  const BvGePoint3d& GetGroundPlaneUpperRight() const { return m_plane.upperRight; }
  const BvGeVector3d& GetGroundPlaneFrontDirection() const { return m_plane.frontDirection; }
  const BvGeVector3d& GetGroundPlaneUpDirection() const { return m_plane.upDirection; }

  // The ground plane as one record, which the ground-plane object reads and writes whole.
  struct GroundPlane {
    int32_t resizeType = 1;
    bool useColor = false;
    GRxColor color{0.5f, 0.5f, 0.5f, 1.0f};
    bool displayGrid = true;
    double offset = 0.0;
    double minorGridSize = 1.0;
    int32_t majorGridSize = 10;
    float opacity = 0.5f;
    BvGePoint3d origin{};
    int32_t reflectionBlur = 20;
    double reflectionBlurFallOff = 0.5;
    double reflectivity = 0.3;
    BvGePoint3d lowerLeft{-10.0, -10.0, 0.0};
    BvGePoint3d upperRight{10.0, 10.0, 0.0};
    BvGeVector3d frontDirection{0.0, -1.0, 0.0};
    BvGeVector3d upDirection{0.0, 0.0, 1.0};
    bool operator==(const GroundPlane&) const = default;
  };
  const GroundPlane& GetGroundPlane() const { return m_plane; }
  void SetGroundPlane(const GroundPlane& plane) { m_plane = plane; }

  bool operator==(const FBxSceneOptions&) const = default;

  // The JSON text of the value (the form above, every member written).
  std::string ToJson() const;
  // Reads the JSON text of the form above; false with the reason (and the value untouched) when it
  // does not read.
  static bool FromJson(const std::string& text, FBxSceneOptions& options, std::string& reason);

 private:
  bool m_depthDimming = false;
  bool m_silhouettes = false;
  GRxColor m_edgeColor{0.0f, 0.0f, 0.0f, 1.0f};
  bool m_usePartColorForEdge = true;
  int32_t m_hiddenEdgeDimmingPercent = 30;
  uint32_t m_renderingMode = 0;
  uint32_t m_projectionType = 0;
  bool m_groundPlane = false;
  bool m_groundReflection = false;
  int32_t m_hiddenLinePattern = 0xFFFF;
  uint32_t m_shadowType = 0;
  uint32_t m_rayTracing = 0;
  bool m_textures = true;
  GroundPlane m_plane;
};

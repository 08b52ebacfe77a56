// The ground plane of one document's scene as a working object: made from the document's scene
// options (through its local styles manager), changed by the ground-plane settings' setters and
// handed whole to the user interface, which makes its values the document's.
//
// Its geometry: the plane goes through Origin with the up direction as its normal; GetMatrix takes
// plane coordinates to model coordinates (x along front x up, y along front, z along up, origin at
// Origin); LowerLeft and UpperRight are the plane's corners in plane coordinates.
#pragma once

#include <cstdint>

#include "bvgeplane.h"
#include "fbxsceneoptions.h"
#include "grxcolor.h"

class FBxLocalStylesManager;
template <class T>
class RSeRef;

class SMxGroundPlane {
 public:
  explicit SMxGroundPlane(const FBxSceneOptions::GroundPlane& values);
  // From the document's scene options (defined with the styles manager, platform/modelobjects); the
  // defaults for an empty reference.
  explicit SMxGroundPlane(const RSeRef<FBxLocalStylesManager>& manager);

  int32_t ResizeType() const { return m_values.resizeType; }
  void ResizeType(int32_t value) { m_values.resizeType = value; }
  const GRxColor& PlaneColor() const { return m_values.color; }
  void PlaneColor(const GRxColor& value) { m_values.color = value; }
  bool UsePlaneColor() const { return m_values.useColor; }
  void UsePlaneColor(bool value) { m_values.useColor = value; }
  bool DisplayGrid() const { return m_values.displayGrid; }
  void DisplayGrid(bool value) { m_values.displayGrid = value; }
  double Offset() const { return m_values.offset; }
  void Offset(double value) { m_values.offset = value; }
  double MinorGridSize() const { return m_values.minorGridSize; }
  void MinorGridSize(double value) { m_values.minorGridSize = value; }
  int32_t MajorGridSize() const { return m_values.majorGridSize; }
  void MajorGridSize(int32_t value) { m_values.majorGridSize = value; }
  float Opacity() const { return m_values.opacity; }
  void Opacity(float value) { m_values.opacity = value; }
  // Whole percents.
  int32_t BlurAmount() const { return m_values.reflectionBlur; }
  void BlurAmount(int32_t value) { m_values.reflectionBlur = value; }
  double BlurFallOff() const { return m_values.reflectionBlurFallOff; }
  void BlurFallOff(double value) { m_values.reflectionBlurFallOff = value; }
  // The reflectivity as a whole percent (the scene options keep a fraction: a fraction set here is
  // percent / 100, an untouched one stays as it was).
  int32_t Reflectance() const { return m_reflectance; }
  void Reflectance(int32_t value);
  const BvGePoint3d& Origin() const { return m_values.origin; }
  void Origin(const BvGePoint3d& value) { m_values.origin = value; }
  const BvGePoint3d& LowerLeft() const { return m_values.lowerLeft; }
  void LowerLeft(const BvGePoint3d& value) { m_values.lowerLeft = value; }
  const BvGePoint3d& UpperRight() const { return m_values.upperRight; }
  void UpperRight(const BvGePoint3d& value) { m_values.upperRight = value; }
  const BvGeVector3d& FrontDirection() const { return m_values.frontDirection; }
  const BvGeVector3d& UpDirection() const { return m_values.upDirection; }
  // The scene's range that Update fits the plane to.
  void BoundingBox(const BBox& box) { m_box = box; }

  BvGePlane GetPlane() const;
  BvGeMatrix3d GetMatrix() const;
  // The corners keep their size and centre on the origin again (after the origin moved).
  void UpdateBounds();
  // While ResizeType is nonzero the corners fit the bounding box's range seen in the plane; at 0
  // they stay. An empty range changes nothing.
  void Update();

  // The values as the scene options keep them.
  FBxSceneOptions::GroundPlane Values() const;

 private:
  FBxSceneOptions::GroundPlane m_values;
  int32_t m_reflectance;
  bool m_reflectanceSet = false;
  BBox m_box;
};

// A fraction as a whole percent, truncated toward zero; a product within 1e-6 of a whole number is
// that number (0.29 * 100 is 28.999999999999996), so a fraction put and read back stays the same.
// Beyond a 32-bit integer: its nearer end; NaN: 0.
int32_t SMxFractionToPercent(double fraction);

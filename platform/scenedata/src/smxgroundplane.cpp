/*
 * Derives a plane, a coordinate frame and fitted corners from the ground-plane values of the scene
 * options. Reflectivity is held twice, as the stored fraction and as a whole percent, and Values
 * merges the percent back only after its setter ran. Update measures the box in the frame
 * GetMatrix builds, so the origin and the box must be current before it is called.
 */
#include "smxgroundplane.h"

#include <cmath>
#include <limits>

int32_t SMxFractionToPercent(double fraction) {
  const double product = fraction * 100.0;
  const double nearest = std::round(product);
  const double whole = std::fabs(product - nearest) < 1e-6 ? nearest : std::trunc(product);
  // A file may hold a reflectivity far outside 0 to 1: the nearer end of the range, never a
  // conversion without a result.
  if (std::isnan(whole)) return 0;
  // Both ends are exact as doubles, so the cast below only sees values that fit; infinities end
  // here too.
  if (whole >= static_cast<double>(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
  if (whole <= static_cast<double>(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(whole);
}

SMxGroundPlane::SMxGroundPlane(const FBxSceneOptions::GroundPlane& values)
    : m_values(values), m_reflectance(SMxFractionToPercent(values.reflectivity)) {}

void SMxGroundPlane::Reflectance(int32_t value) {
  m_reflectance = value;
  m_reflectanceSet = true;
}

BvGePlane SMxGroundPlane::GetPlane() const { return BvGePlane(m_values.origin, m_values.upDirection); }

BvGeMatrix3d SMxGroundPlane::GetMatrix() const {
  const BvGeVector3d up = normalized(m_values.upDirection, BvGeVector3d{0, 0, 1});
  // The front direction made square to up; one along up falls back to an axis that is not.
  BvGeVector3d front = m_values.frontDirection;
  // Takes out the part of front that lies along up; a front parallel to up leaves nothing, and the
  // seed below replaces it.
  front = front + up * -dotProduct(front, up);
  const BvGeVector3d seed = std::fabs(up.y) < 0.9 ? BvGeVector3d{0, -1, 0} : BvGeVector3d{1, 0, 0};
  front = normalized(front, normalized(seed + up * -dotProduct(seed, up), BvGeVector3d{1, 0, 0}));
  return BvGeMatrix3d::alignCoordSys(m_values.origin, crossProduct(front, up), front, up);
}

void SMxGroundPlane::UpdateBounds() {
  // Half the size on each side of plane coordinate 0: corners (2, 1) and (6, 5) become (-2, -2)
  // and (2, 2).
  const double halfWidth = (m_values.upperRight.x - m_values.lowerLeft.x) / 2.0;
  const double halfDepth = (m_values.upperRight.y - m_values.lowerLeft.y) / 2.0;
  m_values.lowerLeft = {-halfWidth, -halfDepth, 0.0};
  m_values.upperRight = {halfWidth, halfDepth, 0.0};
}

void SMxGroundPlane::Update() {
  if (m_values.resizeType == 0 || m_box.isEmpty()) return;
  const BvGeMatrix3d toPlane = GetMatrix().inverse();
  BBox inPlane;
  // Bits 0, 1 and 2 of corner choose the maximum of x, y and z. A tilted plane can have its
  // extremes at any of the eight corners.
  for (int corner = 0; corner < 8; ++corner) {
    const BvGePoint3d p{corner & 1 ? m_box.maxPoint.x : m_box.minPoint.x, corner & 2 ? m_box.maxPoint.y : m_box.minPoint.y,
                        corner & 4 ? m_box.maxPoint.z : m_box.minPoint.z};
    inPlane.extend(transformBy(p, toPlane));
  }
  m_values.lowerLeft = {inPlane.minPoint.x, inPlane.minPoint.y, 0.0};
  m_values.upperRight = {inPlane.maxPoint.x, inPlane.maxPoint.y, 0.0};
}

FBxSceneOptions::GroundPlane SMxGroundPlane::Values() const {
  FBxSceneOptions::GroundPlane values = m_values;
  // A stored 0.295 reads as 29 percent; without the flag it would go back as 0.29.
  if (m_reflectanceSet) values.reflectivity = m_reflectance / 100.0;
  return values;
}

// The geometry kernel's plain 3D point and vector.
#pragma once

struct BvGePoint3d {
  double x = 0;
  double y = 0;
  double z = 0;
  bool operator==(const BvGePoint3d&) const = default;
};

struct BvGeVector3d {
  double x = 0;
  double y = 0;
  double z = 0;
  bool operator==(const BvGeVector3d&) const = default;
};

// An unbounded plane: a point on it and its normal.
class BvGePlanarEnt {
 public:
  BvGePlanarEnt() = default;
  BvGePlanarEnt(const BvGePoint3d& point, const BvGeVector3d& normal) : m_point(point), m_normal(normal) {}
  BvGePoint3d pointOnPlane() const { return m_point; }
  BvGeVector3d normal() const { return m_normal; }
  bool operator==(const BvGePlanarEnt&) const = default;

 private:
  BvGePoint3d m_point;
  BvGeVector3d m_normal;
};

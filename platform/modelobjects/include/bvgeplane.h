// The geometry kernel's plane, rigid matrix, box and the point operations the ground plane uses:
// difference and sum, orthogonal projection onto a plane, transformation by a matrix.
#pragma once

#include <cfloat>
#include <cmath>
#include <utility>

#include "bvgegeometry.h"

inline BvGeVector3d operator-(const BvGePoint3d& a, const BvGePoint3d& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline BvGePoint3d operator+(const BvGePoint3d& p, const BvGeVector3d& v) { return {p.x + v.x, p.y + v.y, p.z + v.z}; }
inline BvGeVector3d operator+(const BvGeVector3d& a, const BvGeVector3d& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline BvGeVector3d operator*(const BvGeVector3d& v, double s) { return {v.x * s, v.y * s, v.z * s}; }
inline double dotProduct(const BvGeVector3d& a, const BvGeVector3d& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline BvGeVector3d crossProduct(const BvGeVector3d& a, const BvGeVector3d& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline double length(const BvGeVector3d& v) { return std::sqrt(dotProduct(v, v)); }
// The unit vector of v; a vector too short to have a direction gives fallback.
inline BvGeVector3d normalized(const BvGeVector3d& v, const BvGeVector3d& fallback) {
  const double l = length(v);
  return l > 1e-12 && std::isfinite(l) ? v * (1.0 / l) : fallback;
}

// A plane through a point, square to a unit normal.
class BvGePlane : public BvGePlanarEnt {
 public:
  BvGePlane() : BvGePlanarEnt(BvGePoint3d{}, BvGeVector3d{0, 0, 1}) {}
  BvGePlane(const BvGePoint3d& origin, const BvGeVector3d& normal)
      : BvGePlanarEnt(origin, normalized(normal, BvGeVector3d{0, 0, 1})) {}
  // The plane's own coordinate system: its point and two unit axes in it, square to each other.
  void getCoordSystem(BvGePoint3d& origin, BvGeVector3d& axis1, BvGeVector3d& axis2) const {
    origin = pointOnPlane();
    const BvGeVector3d n = normal();
    const BvGeVector3d seed = std::fabs(n.x) < 0.9 ? BvGeVector3d{1, 0, 0} : BvGeVector3d{0, 1, 0};
    axis1 = normalized(crossProduct(seed, n), BvGeVector3d{1, 0, 0});
    axis2 = crossProduct(n, axis1);
  }
};

// A 4 by 4 matrix acting on points as column vectors: rows 0 to 2 hold the three axes' components
// in their columns and the translation in column 3.
struct BvGeMatrix3d {
  double entry[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};

  // The matrix whose columns are the axes and whose translation is origin.
  static BvGeMatrix3d alignCoordSys(const BvGePoint3d& origin, const BvGeVector3d& x, const BvGeVector3d& y,
                                    const BvGeVector3d& z) {
    BvGeMatrix3d m;
    const double columns[4][3] = {{x.x, x.y, x.z}, {y.x, y.y, y.z}, {z.x, z.y, z.z}, {origin.x, origin.y, origin.z}};
    for (int c = 0; c < 4; ++c)
      for (int r = 0; r < 3; ++r) m.entry[r][c] = columns[c][r];
    return m;
  }
  BvGePoint3d operator*(const BvGePoint3d& p) const {
    return {entry[0][0] * p.x + entry[0][1] * p.y + entry[0][2] * p.z + entry[0][3],
            entry[1][0] * p.x + entry[1][1] * p.y + entry[1][2] * p.z + entry[1][3],
            entry[2][0] * p.x + entry[2][1] * p.y + entry[2][2] * p.z + entry[2][3]};
  }
  // Gauss-Jordan with partial pivoting; a singular matrix gives the identity.
  BvGeMatrix3d inverse() const {
    double a[4][8];
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 8; ++c) a[r][c] = c < 4 ? entry[r][c] : (c - 4 == r ? 1.0 : 0.0);
    for (int c = 0; c < 4; ++c) {
      int pivot = c;
      for (int r = c + 1; r < 4; ++r)
        if (std::fabs(a[r][c]) > std::fabs(a[pivot][c])) pivot = r;
      if (std::fabs(a[pivot][c]) < 1e-300) return BvGeMatrix3d{};
      if (pivot != c)
        for (int k = 0; k < 8; ++k) std::swap(a[c][k], a[pivot][k]);
      const double scale = 1.0 / a[c][c];
      for (int k = 0; k < 8; ++k) a[c][k] *= scale;
      for (int r = 0; r < 4; ++r) {
        if (r == c || a[r][c] == 0.0) continue;
        const double f = a[r][c];
        for (int k = 0; k < 8; ++k) a[r][k] -= f * a[c][k];
      }
    }
    BvGeMatrix3d m;
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c) m.entry[r][c] = a[r][c + 4];
    return m;
  }
};

inline BvGePoint3d orthoProject(const BvGePoint3d& p, const BvGePlane& plane) {
  const BvGeVector3d n = plane.normal();
  return p + n * -dotProduct(p - plane.pointOnPlane(), n);
}
inline BvGePoint3d transformBy(const BvGePoint3d& p, const BvGeMatrix3d& m) { return m * p; }

// An axis-aligned box; made empty (minimum above maximum on every axis) until a point widens it.
struct BBox {
  BvGePoint3d minPoint{DBL_MAX, DBL_MAX, DBL_MAX};
  BvGePoint3d maxPoint{-DBL_MAX, -DBL_MAX, -DBL_MAX};
  bool isEmpty() const { return minPoint.x > maxPoint.x || minPoint.y > maxPoint.y || minPoint.z > maxPoint.z; }
  void extend(const BvGePoint3d& p) {
    minPoint = {std::fmin(minPoint.x, p.x), std::fmin(minPoint.y, p.y), std::fmin(minPoint.z, p.z)};
    maxPoint = {std::fmax(maxPoint.x, p.x), std::fmax(maxPoint.y, p.y), std::fmax(maxPoint.z, p.z)};
  }
};

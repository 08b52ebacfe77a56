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

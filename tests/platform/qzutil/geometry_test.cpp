// The transient geometry objects: values read and written, a plane's parts as new objects.
#include <gtest/gtest.h>

#include <atlcomcli.h>

#include "qzgeometry.h"

TEST(TransientGeometry, PointsVectorsAndPlanesHoldTheirValues) {
  ATL::CComPtr<Point> point;
  ASSERT_EQ(S_OK, CQzPoint::Create(QzXYZ{1, 2, 3}, &point));
  ObjectTypeEnum type{};
  EXPECT_EQ(S_OK, point->get_Type(&type));
  EXPECT_EQ(kPointObject, type);
  EXPECT_EQ(S_OK, point->put_Y(-4.5));
  double y = 0;
  EXPECT_EQ(S_OK, point->get_Y(&y));
  EXPECT_EQ(-4.5, y);
  EXPECT_EQ(E_INVALIDARG, point->get_Z(nullptr));

  ATL::CComPtr<Plane> plane;
  ASSERT_EQ(S_OK, CQzPlane::Create(QzXYZ{1, 2, 3}, QzXYZ{0, 0, 1}, IID_Plane, reinterpret_cast<void**>(&plane)));
  ATL::CComPtr<Vector> normal, again;
  ASSERT_EQ(S_OK, plane->get_Normal(&normal));
  ASSERT_EQ(S_OK, plane->get_Normal(&again));
  EXPECT_NE(normal, again) << "each read a new object";
  EXPECT_EQ(S_OK, normal->put_Z(7));
  double z = 0;
  again->get_Z(&z);
  EXPECT_EQ(1.0, z) << "the plane keeps its own normal";
  EXPECT_EQ(S_OK, normal->get_Type(&type));
  EXPECT_EQ(kVectorObject, type);
  void* none = reinterpret_cast<void*>(1);
  EXPECT_EQ(E_NOINTERFACE, CQzPlane::Create(QzXYZ{}, QzXYZ{}, IID_Point, &none));
  EXPECT_EQ(nullptr, none);
  EXPECT_EQ(E_INVALIDARG, CQzPlane::Create(QzXYZ{}, QzXYZ{}, IID_Plane, nullptr));
}

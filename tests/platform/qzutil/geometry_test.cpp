// The transient geometry objects: values read and written, a plane's parts as new objects.
#include <gtest/gtest.h>

#include <atlcomcli.h>

#include "qzcontrol.h"
#include "qzgeometry.h"

#include <utility>

// A coordinate written through put_Y must come back unchanged from get_Y. The value -4.5 is exact
// in binary floating point, so plain equality is enough.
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
  // A null out pointer is refused with E_INVALIDARG, not written through.
  EXPECT_EQ(E_INVALIDARG, point->get_Z(nullptr));

  ATL::CComPtr<Plane> plane;
  // The second triple is the normal: its Z of 1 is what get_Normal reports below, not the 3 of the
  // first.
  ASSERT_EQ(S_OK, CQzPlane::Create(QzXYZ{1, 2, 3}, QzXYZ{0, 0, 1}, IID_Plane, reinterpret_cast<void**>(&plane)));
  ATL::CComPtr<Vector> normal, again;
  ASSERT_EQ(S_OK, plane->get_Normal(&normal));
  ASSERT_EQ(S_OK, plane->get_Normal(&again));
  EXPECT_NE(normal, again) << "each read a new object";
  // The two normals share no storage: Z becomes 7 in this one while the other, read earlier, still
  // gives 1.0.
  EXPECT_EQ(S_OK, normal->put_Z(7));
  double z = 0;
  again->get_Z(&z);
  EXPECT_EQ(1.0, z) << "the plane keeps its own normal";
  EXPECT_EQ(S_OK, normal->get_Type(&type));
  EXPECT_EQ(kVectorObject, type);
  // Starts as a non-null value, so the null check after the refused Create proves that the out
  // pointer was cleared.
  void* none = reinterpret_cast<void*>(1);
  EXPECT_EQ(E_NOINTERFACE, CQzPlane::Create(QzXYZ{}, QzXYZ{}, IID_Point, &none));
  EXPECT_EQ(nullptr, none);
  EXPECT_EQ(E_INVALIDARG, CQzPlane::Create(QzXYZ{}, QzXYZ{}, IID_Plane, nullptr));
}

TEST(TransientGeometry, AMatrixIsIdentityUntilFilledRowByRowThroughItsPrivateFace) {
  ATL::CComPtr<Matrix> matrix;
  ASSERT_EQ(S_OK, CQzMatrix::Create(IID_Matrix, reinterpret_cast<void**>(&matrix)));
  // Starts at -1, which no identity cell holds, so a get_Cell that returned S_OK without writing
  // would be noticed.
  double cell = -1;
  for (LONG row = 1; row <= 4; ++row)
    for (LONG column = 1; column <= 4; ++column) {
      ASSERT_EQ(S_OK, matrix->get_Cell(row, column, &cell));
      EXPECT_EQ(row == column ? 1.0 : 0.0, cell) << row << "," << column;
    }
  ObjectTypeEnum type{};
  EXPECT_EQ(S_OK, matrix->get_Type(&type));
  EXPECT_EQ(kMatrixObject, type);

  // The query leaves a null pointer when the matrix lacks the interface, hence the check before
  // use.
  ATL::CComQIPtr<_IQzMatrixData> data(matrix);
  ASSERT_NE(nullptr, data.p);
  double values[16];
  // Each value spells its one-based place as 10 * row + column. Index 6 gives 10 * 2 + 3 = 23,
  // which must land in row 2, column 3; a column-first fill would put 32 there.
  for (int i = 0; i < 16; ++i) values[i] = 10.0 * (i / 4 + 1) + (i % 4 + 1);
  ASSERT_EQ(S_OK, data->PutMatrixData(values));
  EXPECT_EQ(S_OK, matrix->get_Cell(2, 3, &cell));
  EXPECT_EQ(23.0, cell);
  EXPECT_EQ(S_OK, matrix->get_Cell(4, 1, &cell));
  EXPECT_EQ(41.0, cell);

  QzControl::FailNext("QzMatrix::PutMatrixData", 1, E_OUTOFMEMORY);
  double zeros[16] = {};
  // The armed failure is spent on this call; the null array after it gets its own E_INVALIDARG.
  EXPECT_EQ(E_OUTOFMEMORY, data->PutMatrixData(zeros));
  EXPECT_EQ(E_INVALIDARG, data->PutMatrixData(nullptr));
  EXPECT_EQ(S_OK, matrix->get_Cell(1, 1, &cell));
  EXPECT_EQ(11.0, cell) << "a refused fill keeps the values";

  // The first four pairs break one bound each, just below 1 or just above 4; the last breaks both.
  for (auto [row, column] : {std::pair{0, 1}, {5, 1}, {1, 0}, {1, 5}, {-1, -1}})
    EXPECT_EQ(E_INVALIDARG, matrix->get_Cell(row, column, &cell)) << row << "," << column;
  EXPECT_EQ(E_INVALIDARG, matrix->get_Cell(1, 1, nullptr));

  void* none = reinterpret_cast<void*>(1);
  EXPECT_EQ(E_NOINTERFACE, CQzMatrix::Create(IID_Plane, &none));
  EXPECT_EQ(nullptr, none);
  ATL::CComQIPtr<IDispatch> face(data);
  EXPECT_NE(nullptr, face.p) << "the private face answers the public ones";
}

/*
 * Creates point, vector, plane and matrix objects and answers their property reads. The Create
 * methods go through Make, which allocates an object and queries it for the wanted interface.
 * Points and matrices also expose a native data interface through a member object that works on
 * its owner's values.
 */
#include "qzgeometry.h"

#include "bvgegeometry.h"

#include <algorithm>
#include <new>

#include "qzcontrol.h"

namespace {

template <class T>
HRESULT Read(const T& value, T* out) {
  if (!out) return E_INVALIDARG;
  *out = value;
  return S_OK;
}

// A new object queried for riid; a failed query destroys it.
template <class T, class... Args>
HRESULT Make(REFIID riid, void** out, const Args&... args) {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  auto* made = new (std::nothrow) T(args...);
  if (!made) return E_OUTOFMEMORY;
  // A successful query supplies the caller's reference; Make adds none of its own. After a failure
  // nobody else holds the object, so it is deleted directly.
  const HRESULT hr = made->ExternalQueryInterface(riid, out);
  if (FAILED(hr)) {
    *out = nullptr;
    delete made;
  }
  return hr;
}

}  // namespace

HRESULT CQzPoint::Create(const QzXYZ& point, Point** out) {
  return Make<CQzPoint>(IID_Point, reinterpret_cast<void**>(out), point);
}

HRESULT CQzPoint::Create(const QzXYZ& point, REFIID riid, void** out) { return Make<CQzPoint>(riid, out, point); }

HRESULT CQzPoint::InternalQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_INVALIDARG;
  if (riid == IID__IQzNativePoint) {
    // The reference is taken on the member whose pointer is handed out, so the caller's Release
    // goes to the same object.
    m_native.AddRef();
    *ppv = static_cast<_IQzNativePoint*>(&m_native);
    return S_OK;
  }
  return CQzXYZObject::InternalQueryInterface(riid, ppv);
}

HRESULT CQzPoint::NativePoint::GetPoint(BvGePoint3d* point) {
  if (!point) return E_INVALIDARG;
  const QzXYZ& value = m_owner->Value();
  *point = BvGePoint3d{value.x, value.y, value.z};
  return S_OK;
}

HRESULT CQzVector::Create(const QzXYZ& vector, REFIID riid, void** out) { return Make<CQzVector>(riid, out, vector); }

HRESULT CQzVector::Create(const QzXYZ& vector, Vector** out) {
  return Make<CQzVector>(IID_Vector, reinterpret_cast<void**>(out), vector);
}

HRESULT CQzPlane::Create(const QzXYZ& root, const QzXYZ& normal, REFIID riid, void** out) {
  return Make<CQzPlane>(riid, out, root, normal);
}
HRESULT CQzPlane::get_Type(ObjectTypeEnum* Result) { return Read(kPlaneObject, Result); }
// Each call builds a new point object from the stored root, so two reads do not return the same
// object.
HRESULT CQzPlane::get_RootPoint(Point** Result) { return CQzPoint::Create(m_root, Result); }
HRESULT CQzPlane::get_Normal(Vector** Result) { return CQzVector::Create(m_normal, Result); }

CQzMatrix::CQzMatrix() : QzPlainObject("qzutil.objects", "Matrix") {
  std::fill(std::begin(m_cells), std::end(m_cells), 0.0);
  // The cells lie row by row, so indices 0, 5, 10 and 15 are the diagonal and the matrix starts as
  // identity.
  for (int i = 0; i < 4; ++i) m_cells[i * 5] = 1.0;
}

HRESULT CQzMatrix::Create(REFIID riid, void** out) { return Make<CQzMatrix>(riid, out); }

HRESULT CQzMatrix::InternalQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_INVALIDARG;
  if (riid == IID__IQzMatrixData) {
    m_data.AddRef();
    *ppv = static_cast<_IQzMatrixData*>(&m_data);
    return S_OK;
  }
  return QzPlainObject::InternalQueryInterface(riid, ppv);
}

HRESULT CQzMatrix::get_Type(ObjectTypeEnum* Result) { return Read(kMatrixObject, Result); }

HRESULT CQzMatrix::get_Cell(LONG Row, LONG Column, double* Result) {
  if (!Result) return E_INVALIDARG;
  // Rows and columns count from 1: row 2, column 3 reads cell 1 * 4 + 2 = 6. The output is left
  // untouched when an index is out of range.
  if (Row < 1 || Row > 4 || Column < 1 || Column > 4) return E_INVALIDARG;
  *Result = m_cells[(Row - 1) * 4 + (Column - 1)];
  return S_OK;
}

HRESULT CQzMatrix::MatrixData::PutMatrixData(const double values[16]) {
  int32_t code = 0;
  // A requested failure comes before the argument check and leaves the cells unchanged; a code of
  // 0 becomes E_FAIL.
  if (QzControl::ShouldFail("QzMatrix::PutMatrixData", &code)) return code ? code : E_FAIL;
  if (!values) return E_INVALIDARG;
  // Takes 16 values in the row order that get_Cell reads, and the caller keeps its array.
  std::copy(values, values + 16, m_owner->m_cells);
  return S_OK;
}

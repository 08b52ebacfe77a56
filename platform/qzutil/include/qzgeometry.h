// Transient geometry objects: a point, a vector, a plane and a matrix, plain values behind their
// dual interfaces (beside the colour), made afresh for each request.
#pragma once

#include <windows.h>

#include <QzTalmaris.h>

#include "qzplainobject.h"
#include "qzprivateinterfaces.h"

// Three coordinates, as the geometry kernel's points and vectors hold them.
struct QzXYZ {
  double x = 0;
  double y = 0;
  double z = 0;
};

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

// A point or a vector: three coordinates behind I (Point or Vector), Type kType.
template <class I, ObjectTypeEnum kType>
class CQzXYZObject : public QzPlainObject<I> {
 public:
  CQzXYZObject(const QzXYZ& value, const char* name) : QzPlainObject<I>("qzutil.objects", name), m_value(value) {}

  HRESULT STDMETHODCALLTYPE get_Type(ObjectTypeEnum* Result) override { return Read(kType, Result); }
  HRESULT STDMETHODCALLTYPE get_X(double* Result) override { return Read(m_value.x, Result); }
  HRESULT STDMETHODCALLTYPE put_X(double X) override { return m_value.x = X, S_OK; }
  HRESULT STDMETHODCALLTYPE get_Y(double* Result) override { return Read(m_value.y, Result); }
  HRESULT STDMETHODCALLTYPE put_Y(double Y) override { return m_value.y = Y, S_OK; }
  HRESULT STDMETHODCALLTYPE get_Z(double* Result) override { return Read(m_value.z, Result); }
  HRESULT STDMETHODCALLTYPE put_Z(double Z) override { return m_value.z = Z, S_OK; }

  const QzXYZ& Value() const { return m_value; }

 private:
  template <class T>
  static HRESULT Read(const T& value, T* out) {
    if (!out) return E_INVALIDARG;
    *out = value;
    return S_OK;
  }
  QzXYZ m_value;
};

// A point also answers the native point role (_IQzNativePoint), through which the layer reads it.
class CQzPoint : public CQzXYZObject<Point, kPointObject> {
 public:
  explicit CQzPoint(const QzXYZ& point) : CQzXYZObject(point, "Point") {}
  // A new point queried for Point into *out (the only reference).
  static HRESULT Create(const QzXYZ& point, Point** out);
  // The same, queried for riid (Point, IDispatch or _IQzNativePoint).
  static HRESULT Create(const QzXYZ& point, REFIID riid, void** out);

  HRESULT InternalQueryInterface(REFIID riid, void** ppv) override;

 private:
  class NativePoint : public _IQzNativePoint {
   public:
    explicit NativePoint(CQzPoint* owner) : m_owner(owner) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
      return m_owner->ExternalQueryInterface(riid, ppv);
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return m_owner->ExternalAddRef(); }
    ULONG STDMETHODCALLTYPE Release() override { return m_owner->ExternalRelease(); }
    // The point as it is now (a client may have moved it); null out E_INVALIDARG.
    HRESULT STDMETHODCALLTYPE GetPoint(BvGePoint3d* point) override;

   private:
    CQzPoint* m_owner;
  };
  NativePoint m_native{this};
};

class CQzVector : public CQzXYZObject<Vector, kVectorObject> {
 public:
  explicit CQzVector(const QzXYZ& vector) : CQzXYZObject(vector, "Vector") {}
  static HRESULT Create(const QzXYZ& vector, Vector** out);
  static HRESULT Create(const QzXYZ& vector, REFIID riid, void** out);
};

class CQzPlane : public QzPlainObject<Plane> {
 public:
  CQzPlane(const QzXYZ& root, const QzXYZ& normal)
      : QzPlainObject("qzutil.objects", "Plane"), m_root(root), m_normal(normal) {}
  // A new plane queried for riid into *out: E_INVALIDARG for a null out, E_NOINTERFACE for an
  // interface it lacks.
  static HRESULT Create(const QzXYZ& root, const QzXYZ& normal, REFIID riid, void** out);

  HRESULT STDMETHODCALLTYPE get_Type(ObjectTypeEnum* Result) override;
  HRESULT STDMETHODCALLTYPE get_RootPoint(Point** Result) override;
  HRESULT STDMETHODCALLTYPE get_Normal(Vector** Result) override;

  const QzXYZ& Root() const { return m_root; }
  const QzXYZ& NormalVector() const { return m_normal; }

 private:
  QzXYZ m_root;
  QzXYZ m_normal;
};

// A 4x4 matrix, identity when made; its maker fills it through the private face, clients read it
// cell by cell. Fault point "QzMatrix::PutMatrixData".
class CQzMatrix : public QzPlainObject<Matrix> {
 public:
  CQzMatrix();
  // A new matrix queried for riid (Matrix, IDispatch or _IQzMatrixData) into *out.
  static HRESULT Create(REFIID riid, void** out);

  HRESULT InternalQueryInterface(REFIID riid, void** ppv) override;
  HRESULT STDMETHODCALLTYPE get_Type(ObjectTypeEnum* Result) override;
  // Row and Column from 1 to 4; anything else E_INVALIDARG.
  HRESULT STDMETHODCALLTYPE get_Cell(LONG Row, LONG Column, double* Result) override;

 private:
  class MatrixData : public _IQzMatrixData {
   public:
    explicit MatrixData(CQzMatrix* owner) : m_owner(owner) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
      return m_owner->ExternalQueryInterface(riid, ppv);
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return m_owner->ExternalAddRef(); }
    ULONG STDMETHODCALLTYPE Release() override { return m_owner->ExternalRelease(); }
    // Null values: E_INVALIDARG, the matrix unchanged.
    HRESULT STDMETHODCALLTYPE PutMatrixData(const double values[16]) override;

   private:
    CQzMatrix* m_owner;
  };

  MatrixData m_data{this};
  double m_cells[16];
};

#pragma GCC diagnostic pop

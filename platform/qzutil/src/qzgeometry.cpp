#include "qzgeometry.h"

#include <new>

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

HRESULT CQzVector::Create(const QzXYZ& vector, Vector** out) {
  return Make<CQzVector>(IID_Vector, reinterpret_cast<void**>(out), vector);
}

HRESULT CQzPlane::Create(const QzXYZ& root, const QzXYZ& normal, REFIID riid, void** out) {
  return Make<CQzPlane>(riid, out, root, normal);
}
HRESULT CQzPlane::get_Type(ObjectTypeEnum* Result) { return Read(kPlaneObject, Result); }
HRESULT CQzPlane::get_RootPoint(Point** Result) { return CQzPoint::Create(m_root, Result); }
HRESULT CQzPlane::get_Normal(Vector** Result) { return CQzVector::Create(m_normal, Result); }

// A sink advised on an event source's connection point, found through its container: once with a
// cookie the caller keeps, or for the scope of an Advised variable.
#pragma once

#include <atlcomcli.h>
#include <ocidl.h>
#include <windows.h>

namespace QzTest {

// The point of source for sinkIid in *point; E_NOINTERFACE when source is no container.
inline HRESULT FindPoint(IUnknown* source, REFIID sinkIid, IConnectionPoint** point) {
  ATL::CComQIPtr<IConnectionPointContainer> container(source);
  if (!container) return E_NOINTERFACE;
  return container->FindConnectionPoint(sinkIid, point);
}

inline HRESULT Advise(IUnknown* source, REFIID sinkIid, IUnknown* sink, DWORD* cookie) {
  ATL::CComPtr<IConnectionPoint> point;
  const HRESULT hr = FindPoint(source, sinkIid, &point);
  return FAILED(hr) ? hr : point->Advise(sink, cookie);
}

inline HRESULT Unadvise(IUnknown* source, REFIID sinkIid, DWORD cookie) {
  ATL::CComPtr<IConnectionPoint> point;
  const HRESULT hr = FindPoint(source, sinkIid, &point);
  return FAILED(hr) ? hr : point->Unadvise(cookie);
}

// Advised for the life of the variable; Result() tells whether the advice was taken.
class Advised {
 public:
  Advised(IUnknown* source, REFIID sinkIid, IUnknown* sink) {
    m_hr = FindPoint(source, sinkIid, &m_point);
    if (SUCCEEDED(m_hr)) m_hr = m_point->Advise(sink, &m_cookie);
  }
  ~Advised() {
    if (SUCCEEDED(m_hr)) m_point->Unadvise(m_cookie);
  }
  Advised(const Advised&) = delete;
  Advised& operator=(const Advised&) = delete;
  HRESULT Result() const { return m_hr; }

 private:
  ATL::CComPtr<IConnectionPoint> m_point;
  DWORD m_cookie = 0;
  HRESULT m_hr = E_FAIL;
};

}  // namespace QzTest

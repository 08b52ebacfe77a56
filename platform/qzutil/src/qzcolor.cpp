/*
 * Implements a colour object with byte channels and a double opacity, and converts between it and
 * the float GRxColor. Going in, a channel is scaled by 255 and rounded to a byte; coming back, the
 * byte is divided by 255. The way back has a form that takes the opacity as it is and one that
 * refuses values outside 0 to 1.
 */
#include "qzcolor.h"

#include <cmath>
#include <new>

namespace {
template <class T>
HRESULT Read(T value, T* out) {
  if (!out) return E_INVALIDARG;
  *out = value;
  return S_OK;
}
}  // namespace

HRESULT CQzColor::Create(BYTE red, BYTE green, BYTE blue, double opacity, Color** out) {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  auto* color = new (std::nothrow) CQzColor(red, green, blue, opacity);
  if (!color) return E_OUTOFMEMORY;
  // The caller's reference comes from this query; when it fails nobody holds the object, so it is
  // deleted directly.
  const HRESULT hr = color->ExternalQueryInterface(IID_Color, reinterpret_cast<void**>(out));
  if (FAILED(hr)) {
    *out = nullptr;
    delete color;
  }
  return hr;
}

HRESULT CQzColor::get_Type(ObjectTypeEnum* Result) { return Read(kColorObject, Result); }
HRESULT CQzColor::get_Red(BYTE* Result) { return Read(m_red, Result); }
HRESULT CQzColor::get_Green(BYTE* Result) { return Read(m_green, Result); }
HRESULT CQzColor::get_Blue(BYTE* Result) { return Read(m_blue, Result); }
HRESULT CQzColor::get_Opacity(double* Result) { return Read(m_opacity, Result); }
HRESULT CQzColor::put_Red(BYTE Red) {
  m_red = Red;
  return S_OK;
}
HRESULT CQzColor::put_Green(BYTE Green) {
  m_green = Green;
  return S_OK;
}
HRESULT CQzColor::put_Blue(BYTE Blue) {
  m_blue = Blue;
  return S_OK;
}
HRESULT CQzColor::put_Opacity(double Opacity) {
  if (!QzIsOpacity(Opacity)) return E_INVALIDARG;
  m_opacity = Opacity;
  return S_OK;
}

LONG QzColorChannelToByte(double channel) {
  // A colour outside 0 to 1 (NaN included), as an outside caller may pass: the nearest end, never
  // a byte that wrapped around.
  if (!(channel > 0.0)) return 0;
  if (channel >= 255.0) return 255;
  // Halves go up: a channel of 0.5 arrives as 127.5, leaves a rest of 0.5 and gives 128. Testing
  // the rest, where adding 0.5 before the floor could round the sum, keeps a value just below a
  // half from going up.
  const double floor = std::floor(channel);
  return static_cast<LONG>(channel - floor >= 0.5 ? floor + 1.0 : floor);
}

HRESULT NewQzColor(const GRxColor& color, Color** out) {
  return CQzColor::Create(static_cast<BYTE>(QzColorChannelToByte(color.red * 255.0)),
                          static_cast<BYTE>(QzColorChannelToByte(color.green * 255.0)),
                          static_cast<BYTE>(QzColorChannelToByte(color.blue * 255.0)), color.alpha, out);
}

// Ignores the object's opacity, alpha being 1, and writes *out once all three channels have been
// read.
HRESULT OpaqueColorToGRxColor(Color* color, GRxColor* out) {
  if (!color || !out) return E_INVALIDARG;
  BYTE red = 0, green = 0, blue = 0;
  HRESULT hr = color->get_Red(&red);
  if (SUCCEEDED(hr)) hr = color->get_Green(&green);
  if (SUCCEEDED(hr)) hr = color->get_Blue(&blue);
  if (FAILED(hr)) return hr;
  *out = GRxColor{static_cast<float>(red / 255.0), static_cast<float>(green / 255.0), static_cast<float>(blue / 255.0),
                  1.0f};
  return S_OK;
}

// NaN fails both comparisons and so is no opacity.
bool QzIsOpacity(double opacity) { return opacity >= 0.0 && opacity <= 1.0; }

namespace {
// Works on a local value, so a failure at any step leaves *out as it was.
HRESULT ReadColor(Color* color, GRxColor* out, bool stored) {
  GRxColor value;
  HRESULT hr = OpaqueColorToGRxColor(color, &value);
  if (FAILED(hr)) return hr;
  double opacity = 1.0;
  hr = color->get_Opacity(&opacity);
  if (FAILED(hr)) return hr;
  // Checked before the narrowing: a double far outside a float's range has no float.
  if (stored && !QzIsOpacity(opacity)) return E_INVALIDARG;
  value.alpha = static_cast<float>(opacity);
  *out = value;
  return S_OK;
}
}  // namespace

HRESULT ColorToGRxColor(Color* color, GRxColor* out) { return ReadColor(color, out, false); }
HRESULT StoredColorToGRxColor(Color* color, GRxColor* out) { return ReadColor(color, out, true); }

// The Color object of the family utility library: three 8-bit channels and an opacity (a double,
// 1.0 opaque). Live instances count in "qzutil.objects".
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <QzTalmaris.h>

#include "grxcolor.h"
#include "qzplainobject.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

class CQzColor : public QzPlainObject<Color> {
 public:
  CQzColor(BYTE red, BYTE green, BYTE blue, double opacity = 1.0)
      : QzPlainObject("qzutil.objects", "Color"), m_red(red), m_green(green), m_blue(blue), m_opacity(opacity) {}

  // A new colour queried for Color into *out (the only reference); a failed query destroys it.
  static HRESULT Create(BYTE red, BYTE green, BYTE blue, double opacity, Color** out);

  HRESULT STDMETHODCALLTYPE get_Type(ObjectTypeEnum* Result) override;
  HRESULT STDMETHODCALLTYPE get_Red(BYTE* Result) override;
  HRESULT STDMETHODCALLTYPE put_Red(BYTE Red) override;
  HRESULT STDMETHODCALLTYPE get_Green(BYTE* Result) override;
  HRESULT STDMETHODCALLTYPE put_Green(BYTE Green) override;
  HRESULT STDMETHODCALLTYPE get_Blue(BYTE* Result) override;
  HRESULT STDMETHODCALLTYPE put_Blue(BYTE Blue) override;
  HRESULT STDMETHODCALLTYPE get_Opacity(double* Result) override;
  // QzIsOpacity; anything else E_INVALIDARG.
  HRESULT STDMETHODCALLTYPE put_Opacity(double Opacity) override;

 private:
  BYTE m_red;
  BYTE m_green;
  BYTE m_blue;
  double m_opacity;
};

#pragma GCC diagnostic pop

// A channel scaled to 0..255 as a byte: halves round up; outside the range (NaN too) the nearer end.
LONG QzColorChannelToByte(double channel);
// A new Color (every call a new object) from a framework colour: each channel * 255 to the nearest
// byte, alpha as the opacity. Null out E_INVALIDARG; no memory E_OUTOFMEMORY.
HRESULT NewQzColor(const GRxColor& color, Color** out);
// A client's Color as a framework colour: each byte / 255.0 as a float, then the opacity. The first
// failing read is the answer (out unchanged); null arguments E_INVALIDARG.
HRESULT ColorToGRxColor(Color* color, GRxColor* out);
// An opacity a colour can keep: 0.0 to 1.0 (NaN is none).
bool QzIsOpacity(double opacity);
// ColorToGRxColor for a colour that is stored: a client's own Color may answer any opacity, and one
// that fails QzIsOpacity gives E_INVALIDARG after the reads (out unchanged).
HRESULT StoredColorToGRxColor(Color* color, GRxColor* out);
// The same for a table that keeps only opaque colours: the three channels are read, the opacity is
// not (alpha 1.0).
HRESULT OpaqueColorToGRxColor(Color* color, GRxColor* out);

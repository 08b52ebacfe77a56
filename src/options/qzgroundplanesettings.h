// CQzGroundPlaneSettings: one document's GroundPlaneSettings, the child of its display settings.
// Scalar reads come from the document's scene options; the geometric reads and every change work
// on a ground plane made for the call (MakeGroundPlane), a change handed whole to the user
// interface (ApplyGroundPlane). Its references follow its parent's (the display settings, and
// through them the document).
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <QzTalmaris.h>

#include <memory>

#include "qzdocsettings.h"

class CQzDisplaySettings;
class SMxGroundPlane;

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

class CQzGroundPlaneSettings : public CQzDocumentSettings<CQzGroundPlaneSettings, GroundPlaneSettings> {
 public:
  // document: the parent's, not counted; parent: its cache holds this object, whose client
  // references hold the parent (through its object-support face).
  CQzGroundPlaneSettings(_IQzTalmarisDocumentSupport* document, CQzDisplaySettings* parent);

  HRESULT STDMETHODCALLTYPE get_Application(IDispatch** Result) override;
  HRESULT STDMETHODCALLTYPE get_ResizeType(VARIANT_BOOL* Result) override;
  // 1 or 0 against the stored number: a stored 2 is always replaced.
  HRESULT STDMETHODCALLTYPE put_ResizeType(VARIANT_BOOL Value) override;
  // Null while the plane's own colour is not used (whatever colour is stored).
  HRESULT STDMETHODCALLTYPE get_PlaneColor(Color** Result) override;
  // Needs the plane and the user interface even when nothing would change.
  HRESULT STDMETHODCALLTYPE put_PlaneColor(Color* Value) override;
  HRESULT STDMETHODCALLTYPE putref_PlaneColor(Color* Value) override;
  HRESULT STDMETHODCALLTYPE get_DisplayGrid(VARIANT_BOOL* Result) override;
  HRESULT STDMETHODCALLTYPE put_DisplayGrid(VARIANT_BOOL Value) override;
  HRESULT STDMETHODCALLTYPE get_Offset(double* Result) override;
  HRESULT STDMETHODCALLTYPE put_Offset(double Value) override;
  HRESULT STDMETHODCALLTYPE get_MinorGridSize(double* Result) override;
  HRESULT STDMETHODCALLTYPE put_MinorGridSize(double Value) override;
  // 1 to 512, checked before the document is touched.
  HRESULT STDMETHODCALLTYPE get_MajorGridSize(LONG* Result) override;
  HRESULT STDMETHODCALLTYPE put_MajorGridSize(LONG Value) override;
  // The four fractions below refuse values outside 0 to 1, NaN and infinities first.
  HRESULT STDMETHODCALLTYPE get_Opacity(double* Result) override;
  HRESULT STDMETHODCALLTYPE put_Opacity(double Value) override;
  HRESULT STDMETHODCALLTYPE get_Plane(Plane** Result) override;
  HRESULT STDMETHODCALLTYPE get_Origin(IDispatch** Result) override;
  // A point, an object that answers a point, or a point's owner; anything else E_INVALIDARG.
  HRESULT STDMETHODCALLTYPE put_Origin(IDispatch* Value) override;
  HRESULT STDMETHODCALLTYPE putref_Origin(IDispatch* Value) override;
  // Blur and reflectivity are kept in whole percents (stored / 100 when read).
  HRESULT STDMETHODCALLTYPE get_ReflectionBlur(double* Result) override;
  HRESULT STDMETHODCALLTYPE put_ReflectionBlur(double Value) override;
  HRESULT STDMETHODCALLTYPE get_ReflectionBlurFallOff(double* Result) override;
  HRESULT STDMETHODCALLTYPE put_ReflectionBlurFallOff(double Value) override;
  HRESULT STDMETHODCALLTYPE get_Reflectivity(double* Result) override;
  HRESULT STDMETHODCALLTYPE put_Reflectivity(double Value) override;
  HRESULT STDMETHODCALLTYPE get_Type(ObjectTypeEnum* Result) override;
  // The upper-right corner first; both outs stay null on any failure.
  HRESULT STDMETHODCALLTYPE GetExtents(Point** UpperRight, Point** LowerLeft) override;
  // Lower-left first; only while ResizeType is 0.
  HRESULT STDMETHODCALLTYPE SetExtents(IDispatch* LowerLeft, IDispatch* UpperRight) override;
  HRESULT STDMETHODCALLTYPE get_FrontDirection(Vector** Result) override;
  HRESULT STDMETHODCALLTYPE get_UpDirection(Vector** Result) override;

 private:
  template <class Change>
  HRESULT ChangePlane(const char* name, Change&& change);
  HRESULT Direction(bool front, Vector** Result);

  CQzDisplaySettings* m_parent;
};

#pragma GCC diagnostic pop

namespace QzDocSettings {

// A ground plane made for one call from the document's scene options and fitted to the scene's
// range; null when the document, its scene document, its graphics factory, the range or the styles
// manager is missing.
std::unique_ptr<SMxGroundPlane> MakeGroundPlane(_IQzTalmarisDocumentSupport* document);

}  // namespace QzDocSettings

// CQzDisplaySettings: one document's DisplaySettings, its own visual style. Every call reads the
// document's scene options afresh; a change is made on that copy and handed whole to the user
// interface (ApplySceneOptions). The object is made by the private factory (position 31) and held
// by the document; it owns the document's ground-plane settings.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <QzTalmaris.h>

#include "qzdocsettings.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

class CQzDisplaySettings : public CQzDocumentSettings<CQzDisplaySettings, DisplaySettings> {
 public:
  // document: not counted; a client's hold on this object beyond the document's holds the document.
  explicit CQzDisplaySettings(_IQzTalmarisDocumentSupport* document);
  ~CQzDisplaySettings() override;

  HRESULT STDMETHODCALLTYPE get_Application(IDispatch** Result) override;
  HRESULT STDMETHODCALLTYPE get_EnabledDepthDimming(VARIANT_BOOL* Result) override;
  HRESULT STDMETHODCALLTYPE put_EnabledDepthDimming(VARIANT_BOOL Value) override;
  HRESULT STDMETHODCALLTYPE get_EnabledSilhouettes(VARIANT_BOOL* Result) override;
  HRESULT STDMETHODCALLTYPE put_EnabledSilhouettes(VARIANT_BOOL Value) override;
  // Null while the part colour is used for edges (a new Color otherwise); null puts that back.
  // The put fails without a user interface even when nothing would change.
  HRESULT STDMETHODCALLTYPE get_EdgeColor(Color** Result) override;
  HRESULT STDMETHODCALLTYPE put_EdgeColor(Color* Value) override;
  HRESULT STDMETHODCALLTYPE putref_EdgeColor(Color* Value) override;
  // The same object for the life of this one (this object's cache holds it).
  HRESULT STDMETHODCALLTYPE get_GroundPlaneSettings(GroundPlaneSettings** Result) override;
  // 0 to 100, checked before the document is read.
  HRESULT STDMETHODCALLTYPE get_HiddenEdgeDimmingPercent(LONG* Result) override;
  HRESULT STDMETHODCALLTYPE put_HiddenEdgeDimmingPercent(LONG Value) override;
  // The display options' tables. A put compares through the getter first, so while the stored
  // value lies outside the table every put answers E_FAIL.
  HRESULT STDMETHODCALLTYPE get_RenderingMode(LONG* Result) override;
  HRESULT STDMETHODCALLTYPE put_RenderingMode(LONG Value) override;
  HRESULT STDMETHODCALLTYPE get_ProjectionType(LONG* Result) override;
  HRESULT STDMETHODCALLTYPE put_ProjectionType(LONG Value) override;
  HRESULT STDMETHODCALLTYPE get_EnabledGroundPlane(VARIANT_BOOL* Result) override;
  HRESULT STDMETHODCALLTYPE put_EnabledGroundPlane(VARIANT_BOOL Value) override;
  HRESULT STDMETHODCALLTYPE get_EnabledGroundReflection(VARIANT_BOOL* Result) override;
  HRESULT STDMETHODCALLTYPE put_EnabledGroundReflection(VARIANT_BOOL Value) override;
  // The document as IDispatch.
  HRESULT STDMETHODCALLTYPE get_Parent(IDispatch** Result) override;
  // True exactly for the solid pattern 65535; false writes 1023, and only over the solid pattern.
  HRESULT STDMETHODCALLTYPE get_SolidHiddenLines(VARIANT_BOOL* Result) override;
  HRESULT STDMETHODCALLTYPE put_SolidHiddenLines(VARIANT_BOOL Value) override;
  HRESULT STDMETHODCALLTYPE get_Type(ObjectTypeEnum* Result) override;
  // One bit of the shadow flags each; a put keeps the other bits.
  HRESULT STDMETHODCALLTYPE get_ShadowTypeBit8(VARIANT_BOOL* Result) override;
  HRESULT STDMETHODCALLTYPE put_ShadowTypeBit8(VARIANT_BOOL Value) override;
  HRESULT STDMETHODCALLTYPE get_ShadowTypeBit1(VARIANT_BOOL* Result) override;
  HRESULT STDMETHODCALLTYPE put_ShadowTypeBit1(VARIANT_BOOL Value) override;
  HRESULT STDMETHODCALLTYPE get_ShadowTypeBit4(VARIANT_BOOL* Result) override;
  HRESULT STDMETHODCALLTYPE put_ShadowTypeBit4(VARIANT_BOOL Value) override;
  // Two fields of the packed ray-tracing word; a put keeps its other bits.
  HRESULT STDMETHODCALLTYPE get_UseLumivexForRealistic(VARIANT_BOOL* Result) override;
  HRESULT STDMETHODCALLTYPE put_UseLumivexForRealistic(VARIANT_BOOL Value) override;
  HRESULT STDMETHODCALLTYPE get_RayTracingQuality(LONG* Result) override;
  HRESULT STDMETHODCALLTYPE put_RayTracingQuality(LONG Value) override;
  HRESULT STDMETHODCALLTYPE get_TexturesOnOff(VARIANT_BOOL* Result) override;
  HRESULT STDMETHODCALLTYPE put_TexturesOnOff(VARIANT_BOOL Value) override;

 private:
  GroundPlaneSettings* m_groundPlane = nullptr;  // the cache's reference, released by the destructor
};

#pragma GCC diagnostic pop

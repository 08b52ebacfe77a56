// CQzDisplayOptions: the Application's DisplayOptions. Navigation values, the current visual
// style, inactive and transparent components and the 3D indicator, read from the display area on
// every call and changed through FWxDisplayOptionsRequest (the 3D indicator pair through the
// general request). It hands out the two legacy display-options objects.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <QzTalmaris.h>

#include <functional>
#include <optional>

#include <fwxdisplayrequests.h>
#include <grxcolor.h>

#include "qzoptionpattern.h"
#include "xdispatch.h"
#include "xobjectsupport.h"
#include "xunknown.h"

class CQzApplicationBase;
class CQzShadedDisplayOptions;
class CQzWireframeDisplayOptions;

namespace QzOptions {

// The three tables the document display settings share: rendering mode, projection and
// ray-tracing quality (framework value to public value; Validate uses them the other way).
extern const EnumPair kRenderingModes[11];
extern const EnumPair kProjectionTypes[3];
extern const EnumPair kLumivexQualities[3];
// LumivexQuality puts: both public blocks of a quality name it.
extern const EnumPair kLumivexQualityPuts[6];

// Copies the values a display request starts from: the navigation values, the inactive component
// values, the whole appearance block from the current style and the alias record. E_FAIL
// without a store.
HRESULT FillDisplayOptionsRequest(FWxDisplayOptionsRequest& request);

// The getter bodies the general options share.
HRESULT GetShow3DIndicator(VARIANT_BOOL* value);
HRESULT GetShow3DIndicatorLabels(VARIANT_BOOL* value);

// The value-first general request of one display value: Store test, Equality test, Owner test,
// then a general request without fill carrying only that value.
HRESULT PutGeneralDisplayFlag(const void* owner, bool SMxDisplayPreferences::*field,
                              std::optional<bool> FWxGeneralOptionsRequest::*requestField, VARIANT_BOOL value);

}  // namespace QzOptions

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

class CQzDisplayOptions : public XUnknown, public XObjectSupport, public XDispatchT3<DisplayOptions> {
 public:
  // application: the owner (no reference), cleared by the Application before it releases this.
  explicit CQzDisplayOptions(CQzApplicationBase* application);
  ~CQzDisplayOptions() override;

  CQzApplicationBase** ApplicationLink() { return &m_application; }

  HRESULT InternalQueryInterface(REFIID riid, void** ppv) override;
  const IID& PrimaryType() override { return IID_DisplayOptions; }
  ULONG TypeInfoId() override;
  XUnknown* GetXUnknown() override { return this; }

  HRESULT STDMETHODCALLTYPE get_Type(ObjectTypeEnum* Result) override;
  HRESULT STDMETHODCALLTYPE get_Parent(IDispatch** Result) override;
  // 0 to 100 (unsigned: a negative value is above 100).
  HRESULT STDMETHODCALLTYPE get_HiddenEdgeDimmingPercent(LONG* Result) override;
  HRESULT STDMETHODCALLTYPE put_HiddenEdgeDimmingPercent(LONG Value) override;
  // 0.0 to 20.000001.
  HRESULT STDMETHODCALLTYPE get_MinShowPartsFrameRate(double* Result) override;
  HRESULT STDMETHODCALLTYPE put_MinShowPartsFrameRate(double Value) override;
  // E_FAIL once the Application is gone.
  HRESULT STDMETHODCALLTYPE get_ShadedDisplayOptions(ShadedDisplayOptions** Result) override;
  HRESULT STDMETHODCALLTYPE get_WireframeDisplayOptions(WireframeDisplayOptions** Result) override;
  // 0.0 to 3.0 seconds.
  HRESULT STDMETHODCALLTYPE get_CameraTransitionTime(double* Result) override;
  HRESULT STDMETHODCALLTYPE put_CameraTransitionTime(double Value) override;
  // 0xE601 to 0xE604; 0xE601 and 0xE604 are one half pixel without and with enhanced resolution.
  HRESULT STDMETHODCALLTYPE get_ChordalDeviation(LONG* Result) override;
  HRESULT STDMETHODCALLTYPE put_ChordalDeviation(LONG Value) override;
  HRESULT STDMETHODCALLTYPE get_ReverseZoomDirection(VARIANT_BOOL* Result) override;
  HRESULT STDMETHODCALLTYPE put_ReverseZoomDirection(VARIANT_BOOL Value) override;
  HRESULT STDMETHODCALLTYPE get_HiddenLinePatternSolid(VARIANT_BOOL* Result) override;
  HRESULT STDMETHODCALLTYPE put_HiddenLinePatternSolid(VARIANT_BOOL Value) override;
  HRESULT STDMETHODCALLTYPE get_ZoomToCursor(VARIANT_BOOL* Result) override;
  HRESULT STDMETHODCALLTYPE put_ZoomToCursor(VARIANT_BOOL Value) override;
  // 0x15001 free, 0x15002 constrained.
  HRESULT STDMETHODCALLTYPE get_ConstrainedOrbit(LONG* Result) override;
  HRESULT STDMETHODCALLTYPE put_ConstrainedOrbit(LONG Value) override;
  // 0x2202 to 0x220C.
  HRESULT STDMETHODCALLTYPE get_RenderingMode(LONG* Result) override;
  HRESULT STDMETHODCALLTYPE put_RenderingMode(LONG Value) override;
  // 0x15101 to 0x15103.
  HRESULT STDMETHODCALLTYPE get_ProjectionType(LONG* Result) override;
  HRESULT STDMETHODCALLTYPE put_ProjectionType(LONG Value) override;
  HRESULT STDMETHODCALLTYPE get_EnabledDepthDimming(VARIANT_BOOL* Result) override;
  HRESULT STDMETHODCALLTYPE put_EnabledDepthDimming(VARIANT_BOOL Value) override;
  HRESULT STDMETHODCALLTYPE get_EnabledSilhouettes(VARIANT_BOOL* Result) override;
  HRESULT STDMETHODCALLTYPE put_EnabledSilhouettes(VARIANT_BOOL Value) override;
  // Null for the part colour.
  HRESULT STDMETHODCALLTYPE get_EdgeColor(Color** Result) override;
  HRESULT STDMETHODCALLTYPE put_EdgeColor(Color* Value) override;
  // Null unless the inactive edges and their override colour are on.
  HRESULT STDMETHODCALLTYPE get_InactiveComponentEdgeColor(Color** Result) override;
  HRESULT STDMETHODCALLTYPE put_InactiveComponentEdgeColor(Color* Value) override;
  HRESULT STDMETHODCALLTYPE get_EnableInactiveComponentEdges(VARIANT_BOOL* Result) override;
  HRESULT STDMETHODCALLTYPE put_EnableInactiveComponentEdges(VARIANT_BOOL Value) override;
  // Off also shows the inactive edges.
  HRESULT STDMETHODCALLTYPE get_EnableInactiveComponentShaded(VARIANT_BOOL* Result) override;
  HRESULT STDMETHODCALLTYPE put_EnableInactiveComponentShaded(VARIANT_BOOL Value) override;
  // At most 100 (compared signed).
  HRESULT STDMETHODCALLTYPE get_InactiveComponentShadedOpqPercent(LONG* Result) override;
  HRESULT STDMETHODCALLTYPE put_InactiveComponentShadedOpqPercent(LONG Value) override;
  // E_FAIL while the inactive edges are hidden.
  HRESULT STDMETHODCALLTYPE get_EnableInactiveFollowComponent(VARIANT_BOOL* Result) override;
  HRESULT STDMETHODCALLTYPE put_EnableInactiveFollowComponent(VARIANT_BOOL Value) override;
  HRESULT STDMETHODCALLTYPE get_EnabledGroundPlane(VARIANT_BOOL* Result) override;
  HRESULT STDMETHODCALLTYPE put_EnabledGroundPlane(VARIANT_BOOL Value) override;
  HRESULT STDMETHODCALLTYPE get_EnabledGroundReflection(VARIANT_BOOL* Result) override;
  HRESULT STDMETHODCALLTYPE put_EnabledGroundReflection(VARIANT_BOOL Value) override;
  HRESULT STDMETHODCALLTYPE get_VisualStyleFromDoc(VARIANT_BOOL* Result) override;
  HRESULT STDMETHODCALLTYPE put_VisualStyleFromDoc(VARIANT_BOOL Value) override;
  // One shadow bit each; a put changes only its bit.
  HRESULT STDMETHODCALLTYPE get_ShadowTypeBit8(VARIANT_BOOL* Result) override;
  HRESULT STDMETHODCALLTYPE put_ShadowTypeBit8(VARIANT_BOOL Value) override;
  HRESULT STDMETHODCALLTYPE get_ShadowTypeBit1(VARIANT_BOOL* Result) override;
  HRESULT STDMETHODCALLTYPE put_ShadowTypeBit1(VARIANT_BOOL Value) override;
  HRESULT STDMETHODCALLTYPE get_ShadowTypeBit4(VARIANT_BOOL* Result) override;
  HRESULT STDMETHODCALLTYPE put_ShadowTypeBit4(VARIANT_BOOL Value) override;
  // Value-first; a general request carrying only this value.
  HRESULT STDMETHODCALLTYPE get_Show3DIndicator(VARIANT_BOOL* Result) override;
  HRESULT STDMETHODCALLTYPE put_Show3DIndicator(VARIANT_BOOL Value) override;
  HRESULT STDMETHODCALLTYPE get_Show3DIndicatorLabels(VARIANT_BOOL* Result) override;
  HRESULT STDMETHODCALLTYPE put_Show3DIndicatorLabels(VARIANT_BOOL Value) override;
  HRESULT STDMETHODCALLTYPE get_UseLumivex(VARIANT_BOOL* Result) override;
  HRESULT STDMETHODCALLTYPE put_UseLumivex(VARIANT_BOOL Value) override;
  // 0x17604 to 0x17606; puts of 0x17601 to 0x17603 name the same three. No owner test.
  HRESULT STDMETHODCALLTYPE get_LumivexQuality(LONG* Result) override;
  HRESULT STDMETHODCALLTYPE put_LumivexQuality(LONG Value) override;
  HRESULT STDMETHODCALLTYPE get_TexturesOnOff(VARIANT_BOOL* Result) override;
  HRESULT STDMETHODCALLTYPE put_TexturesOnOff(VARIANT_BOOL Value) override;
  // The live store, then a save; no request, no owner test.
  HRESULT STDMETHODCALLTYPE get_TrackSelection(VARIANT_BOOL* Result) override;
  HRESULT STDMETHODCALLTYPE put_TrackSelection(VARIANT_BOOL Value) override;
  // Value-first, without fill.
  HRESULT STDMETHODCALLTYPE get_AutoUpdateRefingDocGraphics(VARIANT_BOOL* Result) override;
  HRESULT STDMETHODCALLTYPE put_AutoUpdateRefingDocGraphics(VARIANT_BOOL Value) override;
  HRESULT STDMETHODCALLTYPE get_MMBUseOptimizedOrbit(VARIANT_BOOL* Result) override;
  HRESULT STDMETHODCALLTYPE put_MMBUseOptimizedOrbit(VARIANT_BOOL Value) override;
  HRESULT STDMETHODCALLTYPE get_SmoothSketchLine(VARIANT_BOOL* Result) override;
  HRESULT STDMETHODCALLTYPE put_SmoothSketchLine(VARIANT_BOOL Value) override;
  HRESULT STDMETHODCALLTYPE get_TransComponentEdgeColor(Color** Result) override;
  HRESULT STDMETHODCALLTYPE put_TransComponentEdgeColor(Color* Value) override;
  HRESULT STDMETHODCALLTYPE get_EnableTransComponentEdges(VARIANT_BOOL* Result) override;
  HRESULT STDMETHODCALLTYPE put_EnableTransComponentEdges(VARIANT_BOOL Value) override;
  HRESULT STDMETHODCALLTYPE get_EnableTransComponentShaded(VARIANT_BOOL* Result) override;
  HRESULT STDMETHODCALLTYPE put_EnableTransComponentShaded(VARIANT_BOOL Value) override;
  HRESULT STDMETHODCALLTYPE get_TransComponentShadedOpqPercent(LONG* Result) override;
  HRESULT STDMETHODCALLTYPE put_TransComponentShadedOpqPercent(LONG Value) override;
  HRESULT STDMETHODCALLTYPE get_EnableTransFollowComponent(VARIANT_BOOL* Result) override;
  HRESULT STDMETHODCALLTYPE put_EnableTransFollowComponent(VARIANT_BOOL Value) override;

 private:
  // The inactive or the transparent component values, for the shared bodies.
  struct ComponentFields;
  static const ComponentFields kInactive;
  static const ComponentFields kTransparent;

  using DisplayFlag = bool (SMxDisplayPreferences::*)() const;
  using StyleFlag = bool (SMxVisualStyle::*)() const;
  using RequestFlag = std::optional<bool> FWxDisplayOptionsRequest::*;
  using AppearanceFlag = bool FWxDisplayAppearanceData::*;
  // Owner-first with fill, equality against the store (the area reader) or the own getter.
  HRESULT PutFilled(const char* name, bool current, HRESULT currentResult, bool value,
                    const std::function<HRESULT(FWxDisplayOptionsRequest&)>& write);
  HRESULT PutStoreFlag(const char* name, DisplayFlag read, RequestFlag field, VARIANT_BOOL value);
  HRESULT PutStyleFlag(const char* name, StyleFlag read, AppearanceFlag field, VARIANT_BOOL value);
  HRESULT PutShadowBit(uint32_t bit, VARIANT_BOOL value);
  HRESULT PutValueFirst(const char* name, DisplayFlag read, RequestFlag field, VARIANT_BOOL value);
  HRESULT GetComponentColor(const ComponentFields& fields, Color** Result);
  HRESULT PutComponentColor(const ComponentFields& fields, Color* Value);
  HRESULT GetFollow(const ComponentFields& fields, VARIANT_BOOL* Result);
  HRESULT PutFollow(const ComponentFields& fields, VARIANT_BOOL Value);
  HRESULT PutShaded(const ComponentFields& fields, VARIANT_BOOL Value);
  HRESULT PutOpacity(const ComponentFields& fields, LONG Value);
  HRESULT PutEdges(const ComponentFields& fields, VARIANT_BOOL Value);

  CQzApplicationBase* m_application;
  // The legacy children: the object (for its owner link) and its IUnknown with this object's
  // reference.
  CQzShadedDisplayOptions* m_shadedObject = nullptr;
  IUnknown* m_shaded = nullptr;
  CQzWireframeDisplayOptions* m_wireframeObject = nullptr;
  IUnknown* m_wireframe = nullptr;
};

#pragma GCC diagnostic pop

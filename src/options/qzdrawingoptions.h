// CQzDrawingOptions: the Application's DrawingOptions, the drawing library's preferences. Values
// are read through DLxOptionsUtil when asked; a put sends one DLxDrawingOptionsRequest with its one
// member (the line weights the whole mapping) and then saves the drawing area with its own saver.
// DrawingOpenFlag is the file preferences' and goes through the file request and the store's
// saver. No owner: the object keeps working for as long as a client holds it.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <QzTalmaris.h>

#include "xdispatch.h"
#include "xunknown.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

class CQzDrawingOptions : public XUnknown, public XDispatchT3<DrawingOptions> {
 public:
  CQzDrawingOptions();

  HRESULT InternalQueryInterface(REFIID riid, void** ppv) override;
  const IID& PrimaryType() override { return IID_DrawingOptions; }
  ULONG TypeInfoId() override;
  XUnknown* GetXUnknown() override { return this; }

#define QZ_DRAWING_PROPERTY(name, type)                             \
  HRESULT STDMETHODCALLTYPE get_##name(type* Result) override; \
  HRESULT STDMETHODCALLTYPE put_##name(type Value) override;
  HRESULT STDMETHODCALLTYPE get_Application(IDispatch** Result) override;
  // 0x03014600.
  HRESULT STDMETHODCALLTYPE get_Type(ObjectTypeEnum* Result) override;
  QZ_DRAWING_PROPERTY(ShowLineWeights, VARIANT_BOOL)
  QZ_DRAWING_PROPERTY(CenterDimensionText, VARIANT_BOOL)
  QZ_DRAWING_PROPERTY(ArcDimType, ArcDimTypeEnum)
  QZ_DRAWING_PROPERTY(CircularDimType, CircularDimTypeEnum)
  // A put needs the line weights shown (E_FAIL otherwise).
  QZ_DRAWING_PROPERTY(ShowLineWeightsWYSIWYG, ShowLineWeightsWYSIWYGEnum)
  QZ_DRAWING_PROPERTY(ShowDimsOnPlacement, VARIANT_BOOL)
  QZ_DRAWING_PROPERTY(LinearDimType, LinearDimTypeEnum)
  QZ_DRAWING_PROPERTY(SectionStandardPartsDefault, SectionStandardPartsDefaultEnum)
  QZ_DRAWING_PROPERTY(TitleBlockAlignment, TitleBlockAlignmentEnum)
  // The three weights, ten times the mapping's elements 1, 3 and 5. A put needs the weights shown
  // and not as displayed, a value from 0 to 99999 and the weights kept in order (E_FAIL otherwise).
  QZ_DRAWING_PROPERTY(LineWeight1, double)
  QZ_DRAWING_PROPERTY(LineWeight2, double)
  QZ_DRAWING_PROPERTY(LineWeight3, double)
  QZ_DRAWING_PROPERTY(ViewJustification, ViewJustificationEnum)
  QZ_DRAWING_PROPERTY(DefaultFileType, DefaultFileTypeEnum)
  QZ_DRAWING_PROPERTY(RememberLastLayerStyle, RememberLastLayerStyleEnum)
  QZ_DRAWING_PROPERTY(OpenGzdFileByDefault, OpenGzdFileByDefaultEnum)
  QZ_DRAWING_PROPERTY(RememberLastObjectStyle, RememberLastObjectStyleEnum)
  QZ_DRAWING_PROPERTY(InactiveDrawingFlag, VARIANT_BOOL)
  QZ_DRAWING_PROPERTY(NoCutPreview, VARIANT_BOOL)
  // A framework value of neither kind is E_INVALIDARG, for the put too.
  QZ_DRAWING_PROPERTY(DrawingViewPreviewType, DrawingViewPreviewTypeEnum)
  QZ_DRAWING_PROPERTY(OrdinateDimSelectGeometry, VARIANT_BOOL)
  QZ_DRAWING_PROPERTY(EditDimensionOnCreate, VARIANT_BOOL)
  QZ_DRAWING_PROPERTY(GzdFileVersion, GzdFileVersionEnum)
  // A put takes any value: all but the first state act as the second.
  QZ_DRAWING_PROPERTY(ViewBlockInsPointViewCenter, ViewBlockInsPointViewCenterEnum)
  QZ_DRAWING_PROPERTY(DrawingOpenFlag, VARIANT_BOOL)
  QZ_DRAWING_PROPERTY(EnableBackgroundUpdates, VARIANT_BOOL)
  QZ_DRAWING_PROPERTY(EnablePartModification, VARIANT_BOOL)
#undef QZ_DRAWING_PROPERTY
};

#pragma GCC diagnostic pop

/*
 * Reads drawing options from the process's preference store and changes them through a request.
 * The getters share one path, Read, which falls back to default values when there is no store. A
 * change goes the other way: a caller makes a DLxDrawingOptionsRequest, fills in its fields, and
 * _Execute applies them to the store's drawing area and logs the outcome. The store is looked up
 * anew on each read and each execution, so nothing here holds on to it.
 */
#include "dlxoptions.h"

#include <new>
#include <string>

#include "fwxoptionsrequests.h"
#include "fwxpreferences.h"
#include "fwxrequestfields.h"
#include "qzcontrol.h"
#include "svxutil.h"

namespace {

// The base class is given as a function's address, not as the base's record, so this initialiser
// does not depend on another source file's statics being set up first.
CRuntimeClass g_classDrawing = {"DLxDrawingOptionsRequest", sizeof(DLxDrawingOptionsRequest), 0xFFFF, nullptr,
                                &FWxNoTxnRequest::GetThisClass, nullptr};

// A value of the drawing area, or its default without a store.
template <class T>
T Read(T FWxDrawingPreferences::*field) {
  FWxPreferences* preferences = SVxUtil::GetPreferences();
  // The default comes from a temporary that dies at the end of this statement; returning T by
  // value is what keeps the result valid.
  return preferences ? preferences->drawing.*field : FWxDrawingPreferences().*field;
}

}  // namespace

std::vector<double> DLxDefaultLineWeightMapping() { return {0.0, 0.025, 0.0, 0.05, 0.0, 0.1}; }

// Each use defines one getter, and the field named last decides what is read:
// GetShowLineWeightsWYSIWYG, for example, returns lineWeightsAsDisplayed.
#define DLX_GETTER(type, name, field) \
  type DLxOptionsUtil::name() { return Read(&FWxDrawingPreferences::field); }
DLX_GETTER(bool, GetShowLineWeights, showLineWeights)
DLX_GETTER(bool, GetCenterDimensionText, centerDimensionText)
DLX_GETTER(uint32_t, GetArcDimType, arcDimType)
DLX_GETTER(uint32_t, GetCircularDimType, circularDimType)
DLX_GETTER(bool, GetShowLineWeightsWYSIWYG, lineWeightsAsDisplayed)
DLX_GETTER(bool, GetShowDimsOnPlacement, showDimsOnPlacement)
DLX_GETTER(uint32_t, GetLinearDimType, linearDimType)
DLX_GETTER(uint32_t, GetSectionStandardPartsDefault, sectionStandardPartsDefault)
DLX_GETTER(uint32_t, GetTitleBlockAlignment, titleBlockAlignment)
DLX_GETTER(std::vector<double>, GetLineWeightMapping, lineWeightMapping)
DLX_GETTER(uint32_t, GetViewJustification, viewJustification)
DLX_GETTER(bool, GetDefaultFileTypeIsZdf, defaultFileTypeIsZdf)
DLX_GETTER(bool, GetRememberLastLayerStyle, rememberLastLayerStyle)
DLX_GETTER(bool, GetOpenGzdFileByDefault, openGzdFileByDefault)
DLX_GETTER(bool, GetRememberLastObjectStyle, rememberLastObjectStyle)
DLX_GETTER(bool, GetNoCutPreview, noCutPreview)
DLX_GETTER(uint32_t, GetDrawingViewPreviewType, drawingViewPreviewType)
DLX_GETTER(bool, GetOrdinateDimSelectGeometry, ordinateDimSelectGeometry)
DLX_GETTER(bool, GetEditDimensionOnCreate, editDimensionOnCreate)
DLX_GETTER(uint32_t, GetGzdFileVersion, gzdFileVersion)
DLX_GETTER(bool, GetViewBlockInsPointViewCenter, viewBlockInsPointViewCenter)
DLX_GETTER(bool, GetEnableBackgroundUpdates, enableBackgroundUpdates)
DLX_GETTER(bool, GetEnablePartModification, enablePartModification)
#undef DLX_GETTER

DLxDrawingOptionsRequest* DLxDrawingOptionsRequest::Create() {
  // A caller must allow for null in two cases: the armed fault point and a failed allocation.
  if (QzControl::ShouldFail("DLxDrawingOptionsRequest.Create")) return nullptr;
  return new (std::nothrow) DLxDrawingOptionsRequest;
}

DLxDrawingOptionsRequest* DLxDrawingOptionsRequest::Create(bool editDimensionOnCreate) {
  DLxDrawingOptionsRequest* request = Create();
  if (request) request->editDimensionOnCreate = editDimensionOnCreate;
  return request;
}

CRuntimeClass* DLxDrawingOptionsRequest::GetThisClass() { return &g_classDrawing; }
CRuntimeClass* DLxDrawingOptionsRequest::GetRuntimeClass() const { return GetThisClass(); }

UTxResult DLxDrawingOptionsRequest::_Execute(FWxSceneDoc*) {
  FWxPreferences* preferences = SVxUtil::GetPreferences();
  // The refusal comes before any field is applied, so a missing store never leaves a half-made
  // change.
  if (!preferences) {
    QzControl::Log("framework.preferences", "DLxDrawingOptionsRequest refused: no store");
    return UTxResult(static_cast<int32_t>(FWxPreferenceErrors::kNoStore));
  }
  using FWxRequestFields::Apply;
  FWxDrawingPreferences& drawing = preferences->drawing;
  std::string entry = "DLxDrawingOptionsRequest";
// In each expansion the bare field is the request's own member and drawing.field is the stored
// one; #field turns the same name into the text handed to Apply, so the two cannot drift apart.
#define DLX_APPLY(type, field, initial, name) Apply(field, drawing.field, #field, entry);
  DLX_DRAWING_PREFERENCES(DLX_APPLY)
#undef DLX_APPLY
  QzControl::Log("framework.preferences", entry);
  return UTxResult::Success();
}

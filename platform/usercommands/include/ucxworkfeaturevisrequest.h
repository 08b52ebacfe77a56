// The work-feature visibility request: shows or hides every work feature of the given types in a
// document. The visible types are a value of the document's database, so the request's change is
// undone with its transaction. Types never set are visible.
#pragma once

#include <windows.h>

#include "fwxchangerequest.h"

class FWxDesignView;
class FWxSceneDoc;

class UCxWorkFeatureVisRequest : public FWxChangeRequest {
 public:
  // Work-feature types, a flag set.
  enum EWorkFeatureType : ULONG {
    kOriginPlanes = 1, kOriginAxes = 2, kOriginPoints = 4, kUserPlanes = 8, kUserAxes = 16, kUserPoints = 32,
    kUserCoordinateSystems = 64, kOriginCoordinateSystems = 128, kSurfaces = 256, kSketches = 512,
    kSketches3D = 1024, kWeldBeads = 2048, kIFeatures = 4096, kConstructionSurfaces = 8192,
    kAnnotations = 16384, kComponentWorkFeatures = 32768,
  };

  // flags: the types to change; show: the state they get; designView: the design view the change
  // is recorded in (null: the document's own state).
  UCxWorkFeatureVisRequest(ULONG flags, bool show, FWxDesignView* designView);

  // Whether the (single) type is visible in the document; false without a document or database.
  static bool IsVisible(ULONG flag, const FWxSceneDoc* document);
  // Those of flags that are visible.
  static ULONG GetVisibleFlags(ULONG flags, const FWxSceneDoc* document);

  ULONG Flags() const { return m_flags; }
  bool Show() const { return m_show; }

  CRuntimeClass* GetRuntimeClass() const override;
  std::wstring GetRequestIdentityString() const override;
  // Fault point "UCxWorkFeatureVisRequest.ValidateInputs" refuses the request.
  UTxResult ValidateInputs(FWxSceneDoc* document) override;
  // Logged to "requests" as "WorkFeatureVis 0x<flags> show|hide".
  UTxResult _Execute(FWxSceneDoc* document) override;
  static CRuntimeClass* GetThisClass();

 private:
  ULONG m_flags;
  bool m_show;
  FWxDesignView* m_designView;
};

/*
 * Carries changes to the catalog settings into the preference store by way of a request object. A
 * caller creates the request and sets its fields, and _Execute applies them to the store's catalog
 * area, gathering one log entry as it goes.
 */
#include "fwxcatalogpreferences.h"

#include <new>
#include <string>

#include "fwxoptionsrequests.h"
#include "fwxpreferences.h"
#include "fwxrequestfields.h"
#include "qzcontrol.h"
#include "svxutil.h"

namespace {
// The null before the base function is the create function, so this class cannot be made by name;
// Create is the way in.
CRuntimeClass g_classDesignElements = {"PMxDesignElementsOptionsRequest", sizeof(PMxDesignElementsOptionsRequest),
                                       0xFFFF, nullptr, &FWxNoTxnRequest::GetThisClass, nullptr};
}  // namespace

PMxDesignElementsOptionsRequest* PMxDesignElementsOptionsRequest::Create() {
  if (QzControl::ShouldFail("PMxDesignElementsOptionsRequest.Create")) return nullptr;
  return new (std::nothrow) PMxDesignElementsOptionsRequest;
}
CRuntimeClass* PMxDesignElementsOptionsRequest::GetThisClass() { return &g_classDesignElements; }
CRuntimeClass* PMxDesignElementsOptionsRequest::GetRuntimeClass() const { return GetThisClass(); }

UTxResult PMxDesignElementsOptionsRequest::_Execute(FWxSceneDoc*) {
  FWxPreferences* preferences = SVxUtil::GetPreferences();
  // Checked before anything is applied, so a missing store gives kNoStore and no partial change.
  if (!preferences) {
    QzControl::Log("framework.preferences", "PMxDesignElementsOptionsRequest refused: no store");
    return UTxResult(static_cast<int32_t>(FWxPreferenceErrors::kNoStore));
  }
  using FWxRequestFields::Apply;
  // Must be a reference: with a copy, the Apply calls below would change a local object and the
  // store would stay as it was.
  FWxCatalogPreferences& catalog = preferences->GetCatalogPreferences();
  std::string entry = "PMxDesignElementsOptionsRequest";
  Apply(catalogViewer, catalog.catalogViewer, "catalogViewer", entry);
  Apply(catalogViewerArgString, catalog.catalogViewerArgString, "catalogViewerArgString", entry);
  Apply(catalogRoot, catalog.catalogRoot, "catalogRoot", entry);
  Apply(catalogUserRoot, catalog.catalogUserRoot, "catalogUserRoot", entry);
  Apply(punchRoot, catalog.punchRoot, "punchRoot", entry);
  Apply(catalogFlag, catalog.catalogFlag, "catalogFlag", entry);
  QzControl::Log("framework.preferences", entry);
  return UTxResult::Success();
}

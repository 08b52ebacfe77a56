/*
 * Gives part documents their design view, active styles and sheet metal test. The styles are
 * fetched through FWx::InterfaceSet on each call, and a missing interface, preference group or rep
 * gives null, no change or false.
 */
#include "pmxpartdoc.h"

#include "fwx.h"
#include "fwxpreferences.h"
#include "ifxstyles.h"
#include "qzcontrol.h"
#include "qztext.h"
#include "ufrxrep.h"

// Takes the name as given, without checking that such a view exists.
void FWxDesignViewManager::Activate(const std::wstring& name) {
  m_active = name;
  QzControl::Log("framework", "ActivateDesignView " + QzText::ToUtf8(name));
}

void PMxPartDoc::ApplyDesignView() {
  FWxFilePreferences* prefs = FWxPreferences::GetFilePreferences();
  // With no file preferences or no default name, the view that is active stays active.
  if (prefs && !prefs->defaultDesignViewName.empty()) m_views.Activate(prefs->defaultDesignViewName);
}

FWxMaterialStyle* PMxPartDoc::GetMaterialStyle() {
  auto* styles = static_cast<IFxStyles*>(FWx::InterfaceSet(this, UTxGuidForIFxStyles));
  return styles ? styles->GetActiveMaterialStyle() : nullptr;
}

FWxRenderingStyle* PMxPartDoc::GetAppearanceStyle() {
  auto* styles = static_cast<IFxStyles*>(FWx::InterfaceSet(this, UTxGuidForIFxStyles));
  return styles ? styles->GetActiveRenderingStyle() : nullptr;
}

bool PMxPartDoc::IsSheetMetal() const {
  const UFRxRep* rep = GetUFRxRep();
  return rep && rep->Record().sheetMetal;
}

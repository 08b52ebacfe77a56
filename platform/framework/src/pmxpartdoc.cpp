#include "pmxpartdoc.h"

#include "fwxpreferences.h"
#include "qzcontrol.h"
#include "qztext.h"

void FWxDesignViewManager::Activate(const std::wstring& name) {
  m_active = name;
  QzControl::Log("framework", "ActivateDesignView " + QzText::ToUtf8(name));
}

void PMxPartDoc::ApplyDesignView() {
  FWxFilePreferences* prefs = FWxPreferences::GetFilePreferences();
  if (prefs && !prefs->defaultDesignViewName.empty()) m_views.Activate(prefs->defaultDesignViewName);
}

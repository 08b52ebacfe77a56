#include "brxarrangement.h"

#include "brxdocmanager.h"
#include "qzcontrol.h"

const RSeMetaType BRxArrangement::s_meta("BRxArrangement", &RSeVMeta::s_meta);

BRxArrangement::BRxArrangement(BRxDocManager* manager, std::wstring internalName)
    : RSeVMeta(manager ? manager->Database() : nullptr),
      m_manager(manager),
      m_internalName(internalName),
      m_visibleName(std::move(internalName)) {}

void BRxArrangement::SetFullRebuild() {
  m_fullRebuild = true;
  QzControl::Log("browsertree", "SetFullRebuild");
}

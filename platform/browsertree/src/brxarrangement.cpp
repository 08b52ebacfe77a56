/*
 * Sets up an arrangement under its manager, with the visible name starting as the internal one,
 * and frees its memory.
 */
#include "brxarrangement.h"

#include "brxdocmanager.h"
#include "qzcontrol.h"
#include "rsedatabase.h"

const RSeMetaType BRxArrangement::s_meta("BRxArrangement", &RSeVMeta::s_meta);

BRxArrangement::BRxArrangement(BRxDocManager* manager, std::wstring internalName)
    : RSeVMeta(manager ? manager->Database() : nullptr),
      m_manager(manager),
      m_internalName(internalName),
      m_visibleName(std::move(internalName)) {}

void BRxArrangement::operator delete(void* block) {
  // A block from a segment must go back there; the global delete takes heap blocks.
  if (RSeSegment::Holding(block)) {
    RSeSegment::Free(block);
  } else {
    ::operator delete(block);
  }
}

void BRxArrangement::SetFullRebuild() {
  m_fullRebuild = true;
  QzControl::Log("browsertree", "SetFullRebuild");
}

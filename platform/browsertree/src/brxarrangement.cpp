#include "brxarrangement.h"

#include "qzcontrol.h"

void BRxArrangement::SetFullRebuild() {
  m_fullRebuild = true;
  QzControl::Log("browsertree", "SetFullRebuild");
}

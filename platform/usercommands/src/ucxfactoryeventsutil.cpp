/*
 * Gathers factory rows in one process-wide batch until it is reset; readers get a copy, so a later
 * reset leaves their rows intact.
 */
#include "ucxfactoryeventsutil.h"

#include "qzcontrol.h"

namespace {

std::vector<UFRxFactoryRow>& Batch() {
  static std::vector<UFRxFactoryRow> rows;  // main thread only
  // The comma expression makes the registration run once, as part of initialising this static.
  static const bool reset = (QzControl::AddStateReset([] { rows.clear(); }), true);
  (void)reset;
  return rows;
}

}  // namespace

std::vector<UFRxFactoryRow> UCxFactoryEventsUtil::GetAllRelatedFactoryRows() { return Batch(); }

void UCxFactoryEventsUtil::AddRelatedFactoryRow(const UFRxFactoryRow& row) { Batch().push_back(row); }

void UCxFactoryEventsUtil::ResetRelatedFactoryRows() {
  Batch().clear();
  QzControl::Log("requests", "ResetRelatedFactoryRows");
}

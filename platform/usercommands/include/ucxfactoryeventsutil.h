// The rows a factory document generated in one batch: the generated-member events of the batch
// report them together. A batch begins empty, collects rows as members are generated, and is
// reset by whoever has reported it.
#pragma once

#include <vector>

#include "ufrxfactoryrow.h"

class UCxFactoryEventsUtil {
 public:
  // The rows of the current batch, in generation order.
  static std::vector<UFRxFactoryRow> GetAllRelatedFactoryRows();
  static void AddRelatedFactoryRow(const UFRxFactoryRow& row);
  // Empties the batch (logged to "requests").
  static void ResetRelatedFactoryRows();
};

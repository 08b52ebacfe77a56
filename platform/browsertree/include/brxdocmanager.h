// A document's browser manager: its arrangements (tree panes), one of them the default.
#pragma once

#include <memory>

#include "brxarrangement.h"

class BRxDocManager {
 public:
  BRxDocManager() : m_default(std::make_unique<BRxArrangement>()) {}
  BRxDocManager(const BRxDocManager&) = delete;
  BRxDocManager& operator=(const BRxDocManager&) = delete;

  BRxArrangement* DefaultArrangement() const { return m_default.get(); }

 private:
  std::unique_ptr<BRxArrangement> m_default;
};

// The current part representation: 0 the folded model, 1 the flat pattern of a sheet-metal part.
// API objects record the one current when they are made (XUnknown::PartRepID), so an object made
// while a flat pattern was shown is known to stand for it.
#pragma once

#include <windows.h>

namespace QzPartRepID {

LONG Current();

// Sets the current part representation while it lives and puts the previous one back after.
class PartRepIDSwitcher {
 public:
  PartRepIDSwitcher() : m_previous(Current()) {}
  explicit PartRepIDSwitcher(LONG partRepId);
  ~PartRepIDSwitcher();
  PartRepIDSwitcher(const PartRepIDSwitcher&) = delete;
  PartRepIDSwitcher& operator=(const PartRepIDSwitcher&) = delete;

  void Switch(LONG partRepId);

 private:
  LONG m_previous;
};

}  // namespace QzPartRepID

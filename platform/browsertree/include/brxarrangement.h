// The model of one browser tree pane.
#pragma once

class BRxArrangement {
 public:
  BRxArrangement() = default;
  BRxArrangement(const BRxArrangement&) = delete;
  BRxArrangement& operator=(const BRxArrangement&) = delete;

  // Marks the tree for a full rebuild at its next refresh. Logged to "browsertree".
  void SetFullRebuild();
  bool IsFullRebuild() const { return m_fullRebuild; }

 private:
  bool m_fullRebuild = false;
};

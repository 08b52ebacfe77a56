// The display states of browser entries (46849 to 46869): what each shows, whether a native
// definition takes it, and the browser-objects library's state icon of the states that show one.
// One table serves the node definitions and the cross-layer utility's state icon query.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

inline constexpr LONG kQzFirstDisplayState = 46849;
inline constexpr LONG kQzFinalDisplayState = 46869;

struct QzDisplayStateRow {
  LONG state;
  // The state icon id (UCxBrowserUtil), null for a state that shows none.
  int (*stateIcon)();
  // Native definitions refuse it (E_FAIL).
  bool nativeRefuses;
  // One of the states of which a client entry shows at most one of its two.
  bool exclusive;
};

// The 21 rows in state order.
const QzDisplayStateRow (&QzDisplayStates())[21];
// The row of a state; null outside 46849..46869.
const QzDisplayStateRow* QzFindDisplayState(LONG state);

// The states that show a state icon, as bits (state - 46852).
inline constexpr uint32_t kQzStateIconMask = 0x2FFFB;
inline bool QzShowsStateIcon(LONG state) {
  const LONG bit = state - 46852;
  return bit >= 0 && bit < 32 && (kQzStateIconMask >> bit & 1u) != 0;
}

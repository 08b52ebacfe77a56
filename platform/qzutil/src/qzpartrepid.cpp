/*
 * Holds one current value that a switcher object replaces for its scope and puts back when
 * destroyed, so nested switchers unwind in order.
 */
#include "qzpartrepid.h"

namespace QzPartRepID {
namespace {
LONG g_current = 0;
}  // namespace

LONG Current() { return g_current; }

PartRepIDSwitcher::PartRepIDSwitcher(LONG partRepId) : m_previous(g_current) { g_current = partRepId; }
PartRepIDSwitcher::~PartRepIDSwitcher() { g_current = m_previous; }
void PartRepIDSwitcher::Switch(LONG partRepId) { g_current = partRepId; }

}  // namespace QzPartRepID

/*
 * Classifies object types and maps them to event DISPIDs by looking them up in fixed lists. The
 * functions keep no state, so they can be called in any order. The modeling list and the work
 * types are shared by the type tests and the two part maps, so a change to either list reaches all
 * of them; the other maps have lists of their own.
 */
#include "qzmodelingeventcodes.h"

#include <algorithm>
#include <initializer_list>
#include <iterator>

namespace QzModelingEventCodes {

namespace {

constexpr LONG kModelingList[] = {
    0x05000300, 0x05005A00, 0x05005C00, 0x05005E00, 0x05006000, 0x05006200, 0x05006400, 0x05006600, 0x05006800,
    0x05006A00, 0x05006C00, 0x05006E00, 0x05007000, 0x05007200, 0x05007400, 0x05007600, 0x05007800, 0x05008800,
    0x05008900, 0x05010400, 0x05010600, 0x05010800, 0x05010A00, 0x05010C00, 0x05010E00, 0x05013300, 0x05013F00,
    0x05014700, 0x05015900, 0x05016300, 0x05016700, 0x05019100, 0x0501B600, 0x0501C600, 0x0501C800, 0x0501CA00,
    0x0501CC00, 0x0501CE00, 0x0501D000, 0x05023B00, 0x05028700, 0x09000800, 0x09000A00, 0x09000C00, 0x09000E00,
    0x09001100, 0x09001300, 0x09001500, 0x09001700, 0x09001900, 0x09001B00, 0x09001D00, 0x09005100, 0x09005400,
    0x09005700, 0x09006200, 0x09006500, 0x09006900};
// Stops the build when an entry is added or lost without this count being changed too.
static_assert(std::size(kModelingList) == 58);

// Work geometry and the like: reported apart from the features.
constexpr LONG kWorkTypes[] = {0x03004200, 0x03004300, 0x03004400, 0x03004500, 0x03013C00};

// A linear search, so the lists need no sorted order.
bool In(std::initializer_list<LONG> types, LONG type) { return std::find(types.begin(), types.end(), type) != types.end(); }
template <size_t N>
bool In(const LONG (&types)[N], LONG type) {
  return std::find(std::begin(types), std::end(types), type) != std::end(types);
}

}  // namespace

bool IsModelingListType(LONG type) { return In(kModelingList, type); }

// Not the same set as the part maps take. The five types listed here map to 0 there, while
// 0x0502F800 and 0x03021C00 have a part event but are refused here.
bool IsModelingEventType(LONG type) {
  return IsModelingListType(type) || In(kWorkTypes, type) ||
         In({0x05020B00, 0x05021B00, 0x05029900, 0x0502B100, 0x05032200}, type);
}

// The same four types that MapSketchEventCode maps; a type added to one list belongs in the other.
bool IsSketchEventType(LONG type) { return In({0x05009700, 0x0500C400, 0x07000B00, 0x07002000}, type); }

DISPID MapPartEventCode(LONG type) {
  if (IsModelingListType(type) || type == 0x0502F800) return 0x03012D12;
  if (In(kWorkTypes, type) || type == 0x03021C00) return 0x03012D14;
  return 0;
}

// Each answer is one above that of MapPartEventCode: 0x05000300 gives 0x03012D12 there and
// 0x03012D13 here. 0x0502F800 has no change event and gives 0.
DISPID MapPartChangeEventCode(LONG type) {
  if (IsModelingListType(type)) return 0x03012D13;
  if (In(kWorkTypes, type) || type == 0x03021C00) return 0x03012D15;
  return 0;
}

DISPID MapAssemblyEventCode(LONG type) {
  // 0x06001004 is the event whose context BuildAssemblyContext fills from the edit paths instead
  // of the records.
  if (In({0x04001330, 0x05000200, 0x06000200, 0x06001B00, 0x06002E00}, type)) return 0x06001004;
  if (In({0x06000700, 0x06000800, 0x06000900, 0x06000A00, 0x06000B00, 0x06000C00, 0x06000D00, 0x06000E00,
          0x06000F00, 0x06003A00, 0x0600A900},
         type))
    return 0x06001010;
  return 0;
}

DISPID MapSketchEventCode(LONG type) {
  if (In({0x05009700, 0x07000B00, 0x07002000}, type)) return 0x03012D16;
  if (type == 0x0500C400) return 0x03012D18;
  return 0;
}

// The DISPIDs don't rise with the types (0x06003F00 gives 0x03013718, 0x06004100 gives
// 0x03013715), so each pair is written out.
DISPID MapRepresentationEventCode(LONG type) {
  switch (type) {
    case 0x06003D00: return 0x03013713;
    case 0x06003F00: return 0x03013718;
    case 0x06004100: return 0x03013715;
    default: return 0;
  }
}

}  // namespace QzModelingEventCodes

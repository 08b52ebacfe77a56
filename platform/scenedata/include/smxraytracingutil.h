// The packed ray-tracing word of a visual style or a document's scene options: the quality in bits
// 0 to 3 and the switch "ray tracing for the realistic style" in bit 8. The other bits belong to
// other settings and every setter keeps them.
#pragma once

#include <cstdint>

class SMxRayTracingUtil {
 public:
  static constexpr uint32_t kQualityMask = 0xFu;
  static constexpr uint32_t kRealisticBit = 0x100u;

  static uint32_t GetRayTracingQuality(uint32_t word) { return word & kQualityMask; }
  // Qualities above the field's four bits are cut to them.
  static uint32_t SetRayTracingQuality(uint32_t word, uint32_t quality) {
    return (word & ~kQualityMask) | (quality & kQualityMask);
  }
  static bool GetUseLumivexForRealistic(uint32_t word) { return (word & kRealisticBit) != 0; }
  static uint32_t SetUseLumivexForRealistic(uint32_t word, bool use) {
    return use ? (word | kRealisticBit) : (word & ~kRealisticBit);
  }
};

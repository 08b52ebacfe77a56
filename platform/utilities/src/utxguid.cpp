/*
 * Derives a GUID from text, so that equal texts give equal ids in every run and on every machine.
 * The constructor hashes the fixed namespace followed by the text's UTF-16 little-endian bytes
 * with SHA-1, keeps the first 16 of the 20 hash bytes, stamps the version and variant bits into
 * them and spreads them over the GUID's fields. Changing the hash input or its byte order would
 * change the ids of existing names.
 */
#include "utxguid.h"

#include <qztext.h>

#include <array>
#include <cstdint>
#include <string>

namespace {

// {5C3E8D27-94A1-4F0B-8B6E-2D71C0A9E413}: the namespace of every name-based id; never changed.
constexpr uint8_t kNamespace[16] = {0x5C, 0x3E, 0x8D, 0x27, 0x94, 0xA1, 0x4F, 0x0B,
                                    0x8B, 0x6E, 0x2D, 0x71, 0xC0, 0xA9, 0xE4, 0x13};

// n must be 1 to 31; 0 would shift by 32, which is undefined for a 32-bit value.
uint32_t Rotl(uint32_t v, int n) { return (v << n) | (v >> (32 - n)); }

std::array<uint8_t, 20> Sha1(const std::string& data) {
  uint32_t h[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
  std::string m = data;
  const uint64_t bits = static_cast<uint64_t>(data.size()) * 8;
  // Padding to whole 64-byte blocks: one 0x80 byte, zeros until 8 bytes are left in a block, then
  // the length in bits, highest byte first. 20 bytes of data become 20 + 1 + 35 + 8 = 64; 56 bytes
  // no longer fit one block and become 128.
  m.push_back(static_cast<char>(0x80));
  while (m.size() % 64 != 56) m.push_back('\0');
  for (int i = 7; i >= 0; --i) m.push_back(static_cast<char>((bits >> (i * 8)) & 0xFF));
  for (size_t block = 0; block < m.size(); block += 64) {
    uint32_t w[80];
    for (int i = 0; i < 16; ++i) {
      const auto* b = reinterpret_cast<const uint8_t*>(m.data() + block + i * 4);
      // SHA-1 words are big-endian; building them byte by byte gives the same hash whatever the
      // processor's byte order.
      w[i] = (uint32_t{b[0]} << 24) | (uint32_t{b[1]} << 16) | (uint32_t{b[2]} << 8) | b[3];
    }
    for (int i = 16; i < 80; ++i) w[i] = Rotl(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
    uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
    for (int i = 0; i < 80; ++i) {
      uint32_t f, k;
      if (i < 20) { f = (b & c) | (~b & d); k = 0x5A827999; }
      else if (i < 40) { f = b ^ c ^ d; k = 0x6ED9EBA1; }
      else if (i < 60) { f = (b & c) | (b & d) | (c & d); k = 0x8F1BBCDC; }
      else { f = b ^ c ^ d; k = 0xCA62C1D6; }
      // The sums must wrap modulo 2^32, which unsigned arithmetic guarantees.
      const uint32_t t = Rotl(a, 5) + f + e + k + w[i];
      e = d; d = c; c = Rotl(b, 30); b = a; a = t;
    }
    h[0] += a; h[1] += b; h[2] += c; h[3] += d; h[4] += e;
  }
  std::array<uint8_t, 20> out{};
  for (int i = 0; i < 20; ++i) out[i] = static_cast<uint8_t>(h[i / 4] >> (24 - (i % 4) * 8));
  return out;
}

}  // namespace

UTxGUID::UTxGUID(std::wstring_view text) : m_guid{} {
  std::string data(reinterpret_cast<const char*>(kNamespace), sizeof kNamespace);
  data += QzText::ToUtf16LeBytes(text);
  std::array<uint8_t, 20> hash = Sha1(data);
  hash[6] = static_cast<uint8_t>((hash[6] & 0x0F) | 0x50);  // version 5
  hash[8] = static_cast<uint8_t>((hash[8] & 0x3F) | 0x80);  // RFC 4122 variant
  // The hash is the id in network byte order; GUID's first three fields are integers.
  m_guid.Data1 = (uint32_t{hash[0]} << 24) | (uint32_t{hash[1]} << 16) | (uint32_t{hash[2]} << 8) | hash[3];
  m_guid.Data2 = static_cast<uint16_t>((hash[4] << 8) | hash[5]);
  m_guid.Data3 = static_cast<uint16_t>((hash[6] << 8) | hash[7]);
  // Data4 is a byte array, so hash bytes 8 to 15 keep their order; bytes 16 to 19 are dropped.
  for (int i = 0; i < 8; ++i) m_guid.Data4[i] = hash[8 + i];
}

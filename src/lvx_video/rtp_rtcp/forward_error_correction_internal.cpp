// XOR FEC packet masks. The rows below are fixed by the format's users; every
// other (k, m) entry interleaves: media packet j is covered by FEC packet
// j mod m (m = 1 covers all), so every media packet is covered exactly once
// and every FEC packet covers at least one.
#include "forward_error_correction_internal.h"

#include <string.h>

namespace lvx_engine {
namespace internal {

namespace {

struct FixedMask {
  uint8_t k;
  uint8_t m;
  uint8_t rows[4][kMaskSizeLBitSet];
};

const FixedMask kFixedMasks[] = {
    {2, 2, {{0xc0, 0x00}, {0x80, 0x00}}},
    {3, 2, {{0xc0, 0x00}, {0xa0, 0x00}}},
    {3, 3, {{0xc0, 0x00}, {0xa0, 0x00}, {0x60, 0x00}}},
    {4, 2, {{0xe0, 0x00}, {0xd0, 0x00}}},
    {4, 4, {{0xc0, 0x00}, {0xa0, 0x00}, {0x30, 0x00}, {0x50, 0x00}}},
    {8, 3, {{0x8d, 0x00}, {0x96, 0x00}, {0x78, 0x00}}},
    {12, 4, {{0x8b, 0x20}, {0x14, 0xb0}, {0x22, 0xd0}, {0x45, 0x50}}},
    {17, 2, {{0xce, 0xce, 0x00, 0x00, 0x00, 0x00}, {0xb9, 0x39, 0x80, 0x00, 0x00, 0x00}}},
};

void SetBit(uint8_t *row, uint32_t bit)
{
  row[bit >> 3] |= static_cast<uint8_t>(0x80 >> (bit & 7));
}

// The (k, m) table entry written as m rows of rowSize bytes; rowSize may be
// wider than the entry's own, the extra bytes stay zero.
void MaskEntry(uint32_t k, uint32_t m, uint32_t rowSize, uint8_t *out)
{
  memset(out, 0, m * rowSize);
  for (const FixedMask &fixed : kFixedMasks) {
    if (fixed.k == k && fixed.m == m) {
      for (uint32_t row = 0; row < m; ++row) {
        memcpy(out + row * rowSize, fixed.rows[row], PacketMaskSize(k));
      }
      return;
    }
  }
  for (uint32_t j = 0; j < k; ++j) {
    SetBit(out + (j % m) * rowSize, j);
  }
}

}  // namespace

void ImportantPacketProtection(uint32_t numFecPackets, uint32_t numImportantPackets,
                               uint32_t numMaskBytes, uint8_t *packetMask)
{
  const uint32_t rows = numFecPackets < numImportantPackets ? numFecPackets : numImportantPackets;
  MaskEntry(numImportantPackets, rows, numMaskBytes, packetMask);
}

void GeneratePacketMasks(uint32_t numMediaPackets, uint32_t numFecPackets,
                         uint32_t numImportantPackets, uint8_t *packetMask)
{
  const uint32_t rowSize = PacketMaskSize(numMediaPackets);
  if (numImportantPackets == 0 || (numFecPackets == 1 && numImportantPackets == 1)) {
    MaskEntry(numMediaPackets, numFecPackets, rowSize, packetMask);
    return;
  }
  ImportantPacketProtection(numFecPackets, numImportantPackets, rowSize, packetMask);
  if (numImportantPackets < numFecPackets) {
    MaskEntry(numMediaPackets, numFecPackets - numImportantPackets, rowSize,
              packetMask + numImportantPackets * rowSize);
  }
}

}  // namespace internal
}  // namespace lvx_engine

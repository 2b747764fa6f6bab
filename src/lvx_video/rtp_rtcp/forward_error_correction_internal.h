// Which media packets each XOR FEC packet of a group covers.
#pragma once

#include <stdint.h>

namespace lvx_engine {
namespace internal {

// Rows of one mask: 2 bytes each up to 16 media packets, 6 bytes above.
constexpr uint32_t kMaskSizeLBitClear = 2;
constexpr uint32_t kMaskSizeLBitSet = 6;
constexpr uint32_t kMaxMediaPackets = 48;
constexpr uint32_t kMaskBufferSize = kMaxMediaPackets * kMaskSizeLBitSet;

inline uint32_t PacketMaskSize(uint32_t numMediaPackets)
{
  return numMediaPackets > 16 ? kMaskSizeLBitSet : kMaskSizeLBitClear;
}

// Fills numFecPackets rows for numMediaPackets media packets, the first
// numImportantPackets of them protected first.
void GeneratePacketMasks(uint32_t numMediaPackets, uint32_t numFecPackets,
                         uint32_t numImportantPackets, uint8_t *packetMask);

// The important packets' rows alone (the first min(m, i) rows).
void ImportantPacketProtection(uint32_t numFecPackets, uint32_t numImportantPackets,
                               uint32_t numMaskBytes, uint8_t *packetMask);

}  // namespace internal
}  // namespace lvx_engine

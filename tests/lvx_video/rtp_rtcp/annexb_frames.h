// Annex B frames made of chosen NAL units, and the units read back from RTP
// payloads the way an RFC 6184 receiver reads them.
#pragma once

#include <stdint.h>

#include <random>
#include <vector>

#include "recording_rtp_sender.h"

namespace lvx_test {

using Nalu = std::vector<uint8_t>;

// A NAL unit of the given header byte and total size; no zero bytes inside,
// so no start code can appear in it.
inline Nalu MakeNalu(uint8_t header, size_t size, uint32_t seed)
{
  std::mt19937 rng(seed);
  Nalu n(size);
  n[0] = header;
  for (size_t i = 1; i < size; ++i) {
    n[i] = static_cast<uint8_t>(1 + rng() % 255);
  }
  return n;
}

inline std::vector<uint8_t> AnnexB(const std::vector<Nalu> &units)
{
  std::vector<uint8_t> frame;
  for (size_t i = 0; i < units.size(); ++i) {
    if (i % 2 == 0) {
      frame.push_back(0);
    }
    frame.insert(frame.end(), {0, 0, 1});
    frame.insert(frame.end(), units[i].begin(), units[i].end());
  }
  return frame;
}

// The NAL units carried by a run of packets (single NAL unit, STAP-A, FU-A).
inline std::vector<Nalu> Depacketize(const std::vector<SentPacket> &packets)
{
  std::vector<Nalu> units;
  Nalu fragment;
  for (const SentPacket &p : packets) {
    const std::vector<uint8_t> payload = p.Payload();
    const uint8_t type = payload.at(0) & 0x1F;
    if (type == 24) {
      for (size_t at = 1; at + 2 <= payload.size();) {
        const size_t size = (payload[at] << 8) | payload[at + 1];
        if (at + 2 + size > payload.size()) {
          break;
        }
        units.emplace_back(payload.begin() + at + 2, payload.begin() + at + 2 + size);
        at += 2 + size;
      }
    } else if (type == 28) {
      const uint8_t fu = payload.at(1);
      if (fu & 0x80) {
        fragment = {static_cast<uint8_t>((payload[0] & 0xE0) | (fu & 0x1F))};
      }
      fragment.insert(fragment.end(), payload.begin() + 2, payload.end());
      if (fu & 0x40) {
        units.push_back(fragment);
      }
    } else {
      units.push_back(payload);
    }
  }
  return units;
}

}  // namespace lvx_test

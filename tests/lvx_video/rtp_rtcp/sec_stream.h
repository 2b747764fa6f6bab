// A SEC-protected RTP stream as a receiver sees it: media packets from the
// test's packet maker, parity packets from the real SEC coder, each with the
// RTP header the sender would put in front, in sending order.
#pragma once

#include <stdint.h>
#include <string.h>

#include <vector>

#include "forward_error_correction_sec.h"
#include "media_packets.h"
#include "rtp_utility.h"

namespace lvx_test {

struct WirePacket {
  std::vector<uint8_t> bytes;
  bool parity;
  uint16_t seqNum() const
  {
    return static_cast<uint16_t>((bytes[2] << 8) | bytes[3]);
  }
};

inline void PutRtpHeader(uint8_t *h, bool marker, uint16_t seqNum, uint32_t timestamp)
{
  h[0] = 0x80;
  h[1] = static_cast<uint8_t>((marker ? 0x80 : 0) | 96);
  h[2] = static_cast<uint8_t>(seqNum >> 8);
  h[3] = static_cast<uint8_t>(seqNum);
  for (int i = 0; i < 4; ++i) {
    h[4 + i] = static_cast<uint8_t>(timestamp >> (24 - 8 * i));
  }
  memcpy(h + 8, kSsrc, 4);
}

enum class SecKind { kRs, kStnd };

// One frame of `lengths` payloads from firstSeq, protected as one group; the
// parity packets follow the media with the next sequence numbers.
inline std::vector<WirePacket> SecGroup(SecKind kind, const std::vector<uint16_t> &lengths,
                                        uint8_t factor, uint16_t firstSeq, uint32_t timestamp,
                                        uint32_t seed = 7)
{
  MediaPackets media(lengths, seed, firstSeq);
  for (size_t i = 0; i < media.size(); ++i) {
    PutRtpHeader(media[i].data, i + 1 == media.size(), static_cast<uint16_t>(firstSeq + i),
                 timestamp);
  }
  lvx_engine::ForwardErrorCorrectionSEC sec(1, 0, 0, nullptr);
  lvx_engine::ListWrapper parity;
  if (kind == SecKind::kRs) {
    sec.GenerateRSPacket(media.List(), factor, parity, 1, 0);
  } else {
    sec.SetUcTndMatNo(static_cast<uint8_t>(lengths.size()));
    sec.GenerateSTNDPacket(media.List(), factor, parity);
  }
  std::vector<WirePacket> out;
  for (size_t i = 0; i < media.size(); ++i) {
    out.push_back({std::vector<uint8_t>(media[i].data, media[i].data + media[i].length), false});
  }
  uint16_t seq = static_cast<uint16_t>(firstSeq + lengths.size());
  for (auto *record : Items<lvx_engine::SecParityRecord>(parity)) {
    WirePacket p{std::vector<uint8_t>(record->data, record->data + record->sdwDataLen), true};
    PutRtpHeader(p.bytes.data(), (record->data[1] & 0x80) != 0, seq++, timestamp);
    out.push_back(std::move(p));
  }
  Clear(parity);
  return out;
}

// The parsed header of a wire packet.
inline lvx_engine::LvxRTPHeader HeaderOf(const std::vector<uint8_t> &bytes)
{
  lvx_engine::LvxRTPHeader header;
  memset(&header, 0, sizeof(header));
  const lvx_engine::ModuleRTPUtility::RTPHeaderParser parser(bytes.data(),
                                                             static_cast<uint32_t>(bytes.size()));
  parser.Parse(header, 255);
  return header;
}

// A parity NAL unit of the given fields around `dataLength` zero bytes, escaped,
// behind an RTP header: for parity packets the coder would never make.
inline std::vector<uint8_t> CraftedParity(uint8_t seiType, const uint8_t control[4], uint8_t count,
                                          uint16_t seqNum, uint32_t timestamp,
                                          uint32_t dataLength = 8)
{
  std::vector<uint8_t> rbsp = {0x06, seiType, static_cast<uint8_t>(dataLength + 7)};
  rbsp.resize(rbsp.size() + dataLength, 0x5A);
  rbsp.insert(rbsp.end(), control, control + 4);
  rbsp.insert(rbsp.end(), {0x00, 0x10, count, 0x80});
  std::vector<uint8_t> out(12 + 2 * rbsp.size());
  PutRtpHeader(out.data(), false, seqNum, timestamp);
  const int32_t n = lvx_engine::ForwardErrorCorrectionSEC::EcEncH264TndRbspToEbsp(
      out.data() + 12, rbsp.data(), static_cast<uint32_t>(rbsp.size()),
      static_cast<uint32_t>(out.size() - 12));
  out.resize(12 + static_cast<size_t>(n));
  return out;
}

}  // namespace lvx_test

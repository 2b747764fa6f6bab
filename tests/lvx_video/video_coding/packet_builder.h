// Packets for the receive side's frame buffers, with payloads the builder keeps
// alive for the test.
#pragma once

#include <deque>
#include <vector>

#include "vcm_packet.h"

namespace lvx_test {

class PacketBuilder {
 public:
  // A single-unit H.264 media packet whose bytes are all `fill`.
  lvx_engine::VCMPacket Media(uint16_t seqNum, uint32_t size, uint8_t fill, bool first = false,
                              bool marker = false, uint32_t timestamp = 9000)
  {
    lvx_engine::VCMPacket packet;
    packet.timestamp = timestamp;
    packet.seqNum = seqNum;
    packet.frameType = lvx_engine::kVideoFrameDelta;
    packet.codec = lvx_engine::PacketCodec(lvx_engine::kVCMPacketCodecH264);
    packet.isFirstPacket = first ? 1 : 0;
    packet.markerBit = marker ? 1 : 0;
    packet.payloadType = 96;
    Attach(packet, std::vector<uint8_t>(size, fill));
    return packet;
  }

  lvx_engine::VCMPacket Empty(uint16_t seqNum, uint32_t timestamp = 9000)
  {
    lvx_engine::VCMPacket packet;
    packet.timestamp = timestamp;
    packet.seqNum = seqNum;
    packet.codec = lvx_engine::PacketCodec(lvx_engine::kVCMPacketCodecH264);
    return packet;
  }

  void Attach(lvx_engine::VCMPacket &packet, std::vector<uint8_t> bytes)
  {
    payloads_.push_back(std::move(bytes));
    packet.dataPtr = payloads_.back().empty() ? nullptr : payloads_.back().data();
    packet.sizeBytes = static_cast<uint32_t>(payloads_.back().size());
  }

 private:
  std::deque<std::vector<uint8_t>> payloads_;
};

}  // namespace lvx_test

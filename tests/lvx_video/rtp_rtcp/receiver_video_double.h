// The video depacketiser under test: the RTP receiver's part played by a small
// registry and a recorder of every payload handed on, and the NAL units that
// the recorded payloads describe, read back from the header description alone.
#pragma once

#include <stdint.h>
#include <string.h>

#include <map>
#include <vector>

#include "module_rtp_rtcp_double.h"
#include "rtp_receiver_video.h"
#include "rtp_utility.h"

namespace lvx_test {

struct DeliveredPayload {
  std::vector<uint8_t> bytes;
  lvx_engine::LvxRTPHeader header;
};

class RecordingReceiverVideo : public lvx_engine::RTPReceiverVideo {
 public:
  explicit RecordingReceiverVideo(lvx_engine::ModuleRtpRtcpPrivate &module)
      : RTPReceiverVideo(7, 0, module)
  {
  }

  int32_t CallbackOfReceivedPayloadData(const uint8_t *payload, uint16_t length,
                                        const lvx_engine::LvxRTPHeader *header) override
  {
    delivered.push_back({std::vector<uint8_t>(payload, payload + length), *header});
    return failCallback ? -1 : 0;
  }
  int32_t PayloadTypeToPayload(uint8_t payloadType,
                               lvx_engine::ModuleRTPUtility::Payload *&payload) override
  {
    auto it = payloads.find(payloadType);
    if (it == payloads.end()) {
      return -1;
    }
    payload = &it->second;
    return 0;
  }
  uint32_t TimeStamp() override
  {
    return lastTimestamp;
  }
  uint16_t SequenceNumber() override
  {
    return lastSeq;
  }
  bool RetransmitOfOldPacket(uint16_t, uint32_t) override
  {
    return false;
  }
  int8_t REDPayloadType() override
  {
    return -1;
  }

  // Registers through the depacketiser, as the RTP receiver does; false when refused.
  bool Register(const char *name, uint8_t payloadType)
  {
    lvx_engine::ModuleRTPUtility::Payload *payload =
        RegisterReceiveVideoPayload(name, static_cast<int8_t>(payloadType), 0);
    if (payload == nullptr) {
      return false;
    }
    payloads[payloadType] = *payload;
    delete payload;
    return true;
  }

  // A whole RTP packet through the recovered-packet entry; -2 when the header
  // does not parse.
  int32_t Feed(const std::vector<uint8_t> &packet)
  {
    lvx_engine::LvxRTPHeader header;
    memset(&header, 0, sizeof(header));
    if (!lvx_engine::ModuleRTPUtility::RTPHeaderParser(packet.data(),
                                                       static_cast<uint32_t>(packet.size()))
             .Parse(header, 0)) {
      return -2;
    }
    const size_t used = header.header.headerLength + header.header.paddingLength;
    if (used > packet.size()) {
      return -2;
    }
    // An exact-size copy, so a read past the payload is caught.
    std::vector<uint8_t> payload(packet.begin() + header.header.headerLength,
                                 packet.end() - header.header.paddingLength);
    return ReceiveRecoveredPacketCallback(&header, payload.data(),
                                          static_cast<uint16_t>(payload.size()));
  }

  std::map<uint8_t, lvx_engine::ModuleRTPUtility::Payload> payloads;
  std::vector<DeliveredPayload> delivered;
  bool failCallback = false;
  uint32_t lastTimestamp = 0;
  uint16_t lastSeq = 0;
};

// The NAL units the handed-on H.264 payloads carry, rebuilt from the header's
// NAL description: aggregation units by offset and size, fragments behind the
// rebuilt NAL header.
inline std::vector<std::vector<uint8_t>> RebuildNalUnits(
    const std::vector<DeliveredPayload> &delivered)
{
  std::vector<std::vector<uint8_t>> units;
  for (const DeliveredPayload &d : delivered) {
    const lvx_engine::RTPVideoHeaderH264 &h264 = d.header.type.Video.codecHeader.H264;
    if (h264.nalType == 24) {
      for (uint8_t i = 0; i < h264.nalCount; ++i) {
        const size_t at = h264.nalOffsets[i];
        units.emplace_back(d.bytes.begin() + at, d.bytes.begin() + at + h264.nalSizes[i]);
      }
    } else if (h264.nalType == 28) {
      if (h264.insertStartCode != 0 || units.empty()) {
        units.push_back({h264.fuNalHeader});
      }
      units.back().insert(units.back().end(), d.bytes.begin(), d.bytes.end());
    } else {
      units.push_back(d.bytes);
    }
  }
  return units;
}

}  // namespace lvx_test

// An RTP sender stand-in for the packetizer: writes plain headers (with the
// orientation element on forced marker packets), counts sequence numbers and
// keeps every packet handed to SendToNetwork.
#pragma once

#include <stdint.h>
#include <string.h>

#include <functional>
#include <vector>

#include "rtp_sender_interface.h"

namespace lvx_test {

// bytes holds the header followed directly by the payload, and headerLength marks the split. The
// accessors index without checks, so a packet needs at least four bytes and a headerLength no
// larger than its size.
struct SentPacket {
  std::vector<uint8_t> bytes;
  uint16_t headerLength;
  int32_t lastPkt;
  int32_t keyFrame;

  uint8_t PayloadType() const
  {
    return bytes[1] & 0x7F;
  }
  bool Marker() const
  {
    return (bytes[1] & 0x80) != 0;
  }
  uint16_t Seq() const
  {
    // The number is in network order: bytes 0x01 0x02 give 258.
    return static_cast<uint16_t>((bytes[2] << 8) | bytes[3]);
  }
  std::vector<uint8_t> Payload() const
  {
    return std::vector<uint8_t>(bytes.begin() + headerLength, bytes.end());
  }
};

class RecordingRtpSender : public lvx_engine::RTPSenderInterface {
 public:
  uint32_t SSRC() const override
  {
    return 0x11223344;
  }
  uint32_t SSRCRtx() const override
  {
    return 0;
  }
  uint32_t Timestamp() const override
  {
    return lastTimestamp;
  }
  int32_t BuildRTPheader(uint8_t *buffer, uint16_t, int8_t payloadType, bool marker,
                         uint32_t captureTimeStamp, bool timeStampProvided,
                         bool incSequenceNumber) override
  {
    // Without a provided timestamp captureTimeStamp is ignored and the previous value goes up by
    // one, so successive headers still differ.
    lastTimestamp = timeStampProvided ? captureTimeStamp : lastTimestamp + 1;
    buffer[0] = 0x80;
    // The marker takes the top bit above the seven-bit payload type: type 96 with the marker gives
    // 0xE0.
    buffer[1] = static_cast<uint8_t>((marker ? 0x80 : 0) | (payloadType & 0x7F));
    buffer[2] = static_cast<uint8_t>(seq >> 8);
    buffer[3] = static_cast<uint8_t>(seq);
    for (int i = 0; i < 4; ++i) {
      buffer[4 + i] = static_cast<uint8_t>(lastTimestamp >> (24 - 8 * i));
      buffer[8 + i] = static_cast<uint8_t>(SSRC() >> (24 - 8 * i));
    }
    // The increment follows the write, so the first header carries 100 and the next 101. When it
    // is not requested, the next header repeats the number unless the caller moves it on.
    if (incSequenceNumber) {
      ++seq;
    }
    return 12;
  }
  // Builds the plain header through the overload above, which also updates seq and lastTimestamp.
  // The size is not checked, so the buffer needs room for 20 bytes when the extension is added.
  int32_t BuildRTPheader(uint8_t *buffer, uint16_t size, int8_t payloadType, bool marker,
                         uint32_t captureTimeStamp, uint16_t rotation, uint8_t camera, uint8_t flip,
                         bool forceCVO, bool timeStampProvided, bool incSequenceNumber) override
  {
    const int32_t length = BuildRTPheader(buffer, size, payloadType, marker, captureTimeStamp,
                                          timeStampProvided, incSequenceNumber);
    if (!marker || !forceCVO || !cvo) {
      return length;
    }
    // Sets the RTP extension bit, without which a parser would take the eight bytes that follow
    // for payload.
    buffer[0] |= 0x10;
    // A one-byte-header extension of one 32-bit word: 0x30 is element ID 3 with one data byte, and
    // two zero bytes pad the word. Camera 1, flip 1 and rotation 270 give 8 + 4 + 3 = 15.
    const uint8_t ext[8] = {
        0xBE, 0xDE, 0x00, 0x01, 0x30, static_cast<uint8_t>(camera << 3 | flip << 2 | rotation / 90),
        0,    0};
    memcpy(buffer + 12, ext, 8);
    return 20;
  }
  int32_t EnableCVO(int32_t enable, uint8_t) override
  {
    cvo = enable != 0;
    return 0;
  }
  int32_t GetCVO(int32_t *enable) override
  {
    *enable = cvo;
    return 0;
  }
  uint16_t RTPHeaderLength() const override
  {
    // Stays 12 even for packets whose header grows to 20 with the orientation element.
    return 12;
  }
  uint16_t SRTPLength() const override
  {
    return 13;
  }
  uint16_t IncrementSequenceNumber() override
  {
    // Returns the number before the increment; 65535 is followed by 0.
    return seq++;
  }
  void ResetSequenceNumber(uint16_t s) override
  {
    seq = s;
  }
  uint16_t SequenceNumber() const override
  {
    return seq;
  }
  uint16_t MaxPayloadLength() const override
  {
    return targetMtu;
  }
  uint16_t ConfiguredMaxPayloadLength() const override
  {
    return configuredMtu;
  }
  uint16_t PacketOverHead() const override
  {
    return 28;
  }
  uint16_t TargetSendBitrateKbit() const override
  {
    return 0;
  }
  uint16_t ActualSendBitrateKbit() const override
  {
    return 0;
  }
  int32_t SendToNetwork(uint8_t *data, uint16_t payloadLength, uint16_t headerLength,
                        int32_t lastPkt, int32_t, int32_t keyFrame) override
  {
    // The bytes are copied, so the caller may reuse its buffer. payloadLength excludes the header,
    // hence the sum.
    sent.push_back({std::vector<uint8_t>(data, data + payloadLength + headerLength), headerLength,
                    lastPkt, keyFrame});
    // The hook sees the stored packet by reference, which later growth of sent can invalidate;
    // copy it to keep it.
    if (onSend) {
      onSend(sent.back());
    }
    // A failed send has still been recorded and passed to onSend.
    return failSends ? -1 : 0;
  }
  int32_t SetTargetMediaNum(uint8_t n, uint8_t nrd, uint8_t key) override
  {
    mediaNum = n;
    mediaNumNRD = nrd;
    mediaNumKey = key;
    return 0;
  }
  int32_t SetTargetMultiFrameNum(uint8_t n) override
  {
    multiFrame = n;
    return 0;
  }
  int32_t SetTargetMtu(uint16_t mtu) override
  {
    // Changes only what MaxPayloadLength() returns; ConfiguredMaxPayloadLength() keeps its own
    // value.
    targetMtu = mtu;
    return 0;
  }
  uint8_t GetTargetMediaNum() const override
  {
    return mediaNum;
  }
  uint8_t GetTargetMediaNumNRD() const override
  {
    return mediaNumNRD;
  }
  uint8_t GetTargetMediaNumKeyFrm() const override
  {
    return mediaNumKey;
  }
  uint8_t GetTargetMultiframeNum() const override
  {
    return multiFrame;
  }
  int32_t SetFECChoiceCause(uint8_t, uint8_t) override
  {
    return 0;
  }
  int32_t GetFECCodeRate(lvx_engine::VieStatusType, uint8_t &, uint8_t &, uint8_t &) override
  {
    // Reports success without writing the output arguments, so the caller's initial values remain.
    return 0;
  }
  int32_t SetSenderSessionStarting(int32_t) override
  {
    return 0;
  }
  int32_t GetSenderSessionInfo(uint32_t, uint16_t &, uint8_t &, uint8_t &, uint16_t &) override
  {
    return 0;
  }

  std::vector<SentPacket> sent;
  std::function<void(const SentPacket &)> onSend;
  uint16_t seq = 100;
  uint32_t lastTimestamp = 0;
  uint16_t targetMtu = 1200;
  uint16_t configuredMtu = 1200;
  uint8_t mediaNum = 0;
  uint8_t mediaNumNRD = 0;
  uint8_t mediaNumKey = 0;
  uint8_t multiFrame = 1;
  bool cvo = true;
  bool failSends = false;
};

}  // namespace lvx_test

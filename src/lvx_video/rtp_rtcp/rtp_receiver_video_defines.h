// Records of the video depacketiser's cross-frame recovery: received packet
// copies, the frames a ReceiverFEC collects and the groups that bundle them.
#pragma once

#include <stdint.h>

namespace lvx_engine {

class ReceiverFEC;

// Packet buffer: a 16-bit length, then the RTP packet.
enum { kReceivedPacketMaxLength = 2000 };
enum { kReceivedPacketBufferSize = kReceivedPacketMaxLength + 2 };
// Offset of the RTP timestamp inside a packet buffer.
enum { kReceivedPacketTimestampOffset = 6 };

// The FEC frames the depacketiser can track at once.
enum { kMaxReceiveFECFrames = 90 };
// FEC frames bundled into one group.
enum { kMaxGroupFECFrames = 4 };

// One received packet; the owner frees packet, then the record.
struct ReceivedPacket {
  uint16_t seqNum;
  uint32_t ssrc;
  int32_t isFec;
  int32_t markerBit;
  uint8_t *packet;  // kReceivedPacketBufferSize bytes
};

// One frame a ReceiverFEC is collecting.
struct ReceiveFECFrame {
  ReceiverFEC *receiveFEC;
  uint32_t timestamp;
  uint32_t reserved0;
  uint32_t reserved1;
  int32_t outputMidpoint;  // non-zero: recovered packets go out between two stamps
  int32_t haveFEC;
};

// Up to four FEC frames protected by one SEC group, oldest first.
struct ReceiveGroupInfo {
  ReceiveFECFrame *receiveFECFrame[kMaxGroupFECFrames];
  uint32_t reserved;
  uint32_t timestamp;
  uint16_t seqNumBase;
  uint16_t seqNumEnd;
  uint8_t fecFrameNum;  // 0..4
  int16_t fecPos;       // -1: none
  uint8_t fecNum;
  int32_t haveFEC;
  int32_t splited;
};

// Where a timestamp falls against the FEC-frame table.
enum TimeStampMatchType {
  kTimeStampMatchNone = 0,   // the table is overfull
  kTimeStampMatchOlder = 1,  // at or before the last output, before the first frame
  kTimeStampMatched = 2,     // equal to a frame's timestamp
  kTimeStampMatchInside = 3,
  kTimeStampMatchNewer = 4
};

}  // namespace lvx_engine

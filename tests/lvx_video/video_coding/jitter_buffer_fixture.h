// A started jitter buffer on a hand-moved clock, with helpers that hand it
// packets the way the receiver does.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "fake_clock.h"
#include "jitter_buffer.h"
#include "packet_builder.h"

namespace lvx_test {

struct PacketShape {
  uint16_t seqNum;
  uint32_t timestamp;
  bool key;
  bool first;
  bool marker;
};

class JitterBufferTest : public ::testing::Test {
 protected:
  JitterBufferTest()
  {
    jb.Start();
  }

  lvx_engine::VCMPacket Packet(const PacketShape &shape, uint32_t size = 100)
  {
    lvx_engine::VCMPacket packet =
        builder.Media(shape.seqNum, size, 0x11, shape.first, shape.marker, shape.timestamp);
    if (shape.key) {
      packet.frameType = lvx_engine::kVideoFrameKey;
    }
    return packet;
  }

  // GetFrame's code when it refuses the packet, else InsertPacket's.
  int32_t Insert(const lvx_engine::VCMPacket &packet)
  {
    lvx_engine::VCMEncodedFrame *frame = nullptr;
    const int32_t got = jb.GetFrame(packet, frame);
    if (got != 0) {
      return got;
    }
    return jb.InsertPacket(frame, packet);
  }

  int32_t Insert(const PacketShape &shape, uint32_t size = 100)
  {
    return Insert(Packet(shape, size));
  }

  std::vector<uint16_t> NackList(uint16_t &size, bool &haveList)
  {
    int extended = 0;
    std::vector<uint16_t> copy(lvx_engine::kNackHistoryLength);
    const uint16_t *list =
        jb.GetNackList(size, extended, copy.data(), static_cast<uint16_t>(copy.size()));
    haveList = list != nullptr;
    copy.resize(haveList ? size : 0);
    return copy;
  }

  // In NACK mode 0, a frame of packets 10 and 12 after a NACK start of 9.
  void QueueFrameMissing11(uint32_t timestamp, bool key)
  {
    jb.SetNackMode(lvx_engine::kNackInfinite);
    ASSERT_EQ(lvx_engine::kFirstPacket, Insert({10, timestamp, key, true, false}));
    ASSERT_EQ(lvx_engine::kIncomplete, Insert({12, timestamp, key, false, true}));
    jb.SetARQstartSeqNum(9);
  }

  // Makes the buffer done with everything up to lastTimestamp: a key frame one
  // tick later with a missing packet, recycled to once the wait for it is over.
  void FinishUpTo(uint32_t lastTimestamp)
  {
    QueueFrameMissing11(lastTimestamp + 1, true);
    uint16_t size = 0;
    bool haveList = false;
    ASSERT_EQ(std::vector<uint16_t>{11}, NackList(size, haveList));
    clock.AdvanceMs(101);
    ASSERT_EQ(std::vector<uint16_t>{11}, NackList(size, haveList));
    ASSERT_EQ(int64_t{lastTimestamp}, jb.LastDecodedTimestamp());
  }

  lvx_engine::FakeClock clock;
  PacketBuilder builder;
  lvx_engine::VCMJitterBuffer jb{1, 1, 1};
};

}  // namespace lvx_test

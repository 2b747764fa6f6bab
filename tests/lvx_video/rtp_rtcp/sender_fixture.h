// An initialised RTP sender on a test clock with a recording transport.
#pragma once

#include <gtest/gtest.h>
#include <string.h>

#include <memory>
#include <vector>

#include "../trace_sink.h"
#include "../video_coding/fake_clock.h"
#include "recording_transport.h"
#include "rtp_sender.h"
#include "rtp_utility.h"

namespace lvx_test {

// The base class is set up first and torn down last, so the sender lives inside its lifetime. The
// sender keeps using transport_ by address after SetUp, so transport_ has to outlive it.
class SenderTest : public TracedTest {
 protected:
  void SetUp() override
  {
    TracedTest::SetUp();
    sender_.reset(new lvx_engine::RTPSender(1, 0, 2));
    sender_->Init(0);
    sender_->RegisterSendTransport(&transport_);
  }
  void TearDown() override
  {
    sender_.reset();
    TracedTest::TearDown();
  }

  // One packet of payloadSize bytes (byte i of the payload is i + fill) through
  // SendToNetwork; returns its sequence number.
  uint16_t SendPacket(uint16_t payloadSize, bool marker = true, int keyFrame = 0, uint8_t fill = 0)
  {
    // The buffer has 100 bytes more than the 2000 given to BuildRTPheader. The payload goes right
    // behind the header, so header + payloadSize must stay within 2100.
    std::vector<uint8_t> buffer(2100);
    const int32_t header =
        sender_->BuildRTPheader(buffer.data(), 2000, 96, marker, 3000, true, true);
    EXPECT_GT(header, 0);
    // Values wrap at 256: with fill 10, byte 250 becomes 4.
    for (uint16_t i = 0; i < payloadSize; ++i)
      buffer[header + i] = static_cast<uint8_t>(i + fill);
    EXPECT_EQ(0, sender_->SendToNetwork(buffer.data(), payloadSize, static_cast<uint16_t>(header),
                                        marker ? 1 : 0, 0, keyFrame));
    // RTP keeps the sequence number in bytes 2 and 3, high byte first.
    return lvx_engine::ModuleRTPUtility::BufferToUWord16(buffer.data() + 2);
  }

  static lvx_engine::LvxRTPHeader Parse(const std::vector<uint8_t> &packet, uint8_t cvoId = 255)
  {
    lvx_engine::LvxRTPHeader h;
    // Zeroed so that a field the parser leaves alone reads as 0.
    memset(&h, 0, sizeof(h));
    EXPECT_TRUE(lvx_engine::ModuleRTPUtility::RTPHeaderParser(packet.data(),
                                                              static_cast<uint32_t>(packet.size()))
                    .Parse(h, cvoId));
    return h;
  }

  lvx_engine::FakeClock clock_{5000000};
  RecordingTransport transport_;
  std::unique_ptr<lvx_engine::RTPSender> sender_;
};

}  // namespace lvx_test

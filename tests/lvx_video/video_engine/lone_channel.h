// One initialised channel on real modules with a recording transport, RTCP
// compound, and the peer's packets built here: what the statistics and SRTP
// tests of the channel feed it.
#pragma once

#include <stdint.h>

#include <memory>

#include "../trace_sink.h"
#include "process_thread.h"
#include "rtp_rtcp.h"
#include "sender_transport.h"
#include "vie_channel.h"
#include "vie_receiver.h"
#include "vie_sender.h"

namespace lvx_engine {

constexpr uint32_t kLocalSsrc = 0x1234ABCD;
constexpr uint32_t kPeerSsrc = 0x0BADCAFE;

// Appends the value in network byte order, high byte first: 0x1234ABCD goes out as 12 34 AB CD.
// The shift must be signed, since the loop ends when it reaches -8.
inline void Put32(lvx_test::Bytes &packet, uint32_t value)
{
  for (int shift = 24; shift >= 0; shift -= 8) {
    packet.push_back(static_cast<uint8_t>(value >> shift));
  }
}

// The peer's receiver report about our stream: one block.
inline lvx_test::Bytes PeerReceiverReport(uint8_t fractionLost, uint32_t cumulativeLost,
                                          uint32_t extendedMax, uint32_t jitter = 9)
{
  // 0x81 is version 2 with one report block, 201 a receiver report. The length field counts 32-bit
  // words minus one: this head plus the seven words below make 8, hence 7. A word added or dropped
  // below must change it too.
  lvx_test::Bytes report = {0x81, 201, 0, 7};
  Put32(report, kPeerSsrc);
  Put32(report, kLocalSsrc);
  // One word holds both losses: 64 and 5 give 0x40000005. The mask keeps a count above 24 bits
  // from spilling into the fraction.
  Put32(report, (uint32_t{fractionLost} << 24) | (cumulativeLost & 0xFFFFFF));
  Put32(report, extendedMax);
  Put32(report, jitter);
  Put32(report, 0);  // no sender report of ours to refer to
  Put32(report, 0);
  return report;
}

class LoneChannelTest : public lvx_test::TracedTest {
 protected:
  void SetUp() override
  {
    TracedTest::SetUp();
    processThread_ = ProcessThread::CreateProcessThread();
    channel_ = std::make_unique<ViEChannel>(5, 3, 1, *processThread_, 0, kViEChannelRtpRtcp);
    ASSERT_EQ(0, channel_->Init());
    ASSERT_EQ(0, channel_->SetLocalSSRC(kLocalSsrc));
    ASSERT_EQ(0, channel_->SetRTCPMode(kRtcpCompound));
    // RtpPacket writes the same payload type, 96, so its packets match this registration.
    ASSERT_EQ(0, Module().RegisterReceivePayload("H264", 96, 90000, 1, 0));
    ASSERT_EQ(0, channel_->RegisterSendTransport(&transport_));
  }
  void TearDown() override
  {
    // The channel was built on the process thread and has transport_ registered, so it goes before
    // both. Left to the member destructors, it would outlive transport_, which is declared after
    // it and so destroyed first.
    channel_.reset();
    ProcessThread::DestroyProcessThread(processThread_);
    TracedTest::TearDown();
  }
  int InsertRtp(const lvx_test::Bytes &packet)
  {
    return channel_->GetReceiver()->InsertRTPPacket(reinterpret_cast<const int8_t *>(packet.data()),
                                                    static_cast<int>(packet.size()));
  }
  int InsertRtcp(const lvx_test::Bytes &packet)
  {
    return channel_->GetReceiver()->InsertRTCPPacket(
        reinterpret_cast<const int8_t *>(packet.data()), static_cast<int>(packet.size()));
  }
  int Logged(const char *text)
  {
    // Flushed first, so that records still pending are counted.
    Flush();
    return sink_.Count(text, 1);
  }
  RtpRtcp &Module()
  {
    return *channel_->GetDecRtprtcpModule();
  }

  ProcessThread *processThread_ = nullptr;
  std::unique_ptr<ViEChannel> channel_;
  lvx_test::SenderTransport transport_;
};

}  // namespace lvx_engine

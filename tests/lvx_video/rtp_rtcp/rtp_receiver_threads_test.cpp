// The RTP receiver's locks with an intake thread, the module's process thread
// and an API thread at once; run under TSan as well.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "receiver_fixture.h"

namespace lvx_test {
namespace {

// Runs one receiver under three threads at once and then checks that its counters came out as if
// it had been left alone. The intake thread feeds 3000 packets and raises a shared flag. Until
// then the process thread keeps polling timeouts, bitrates and statistics, while the API thread
// keeps changing payload types, NACK mode and callbacks. The two callback classes just count calls
// and return success. After the joins the main thread reads the statistics and takes the callbacks
// off again.
class CountingData : public lvx_engine::RtpData {
 public:
  int OnReceivedPayloadData(const unsigned char *, unsigned short,
                            const lvx_engine::LvxRTPHeader *) override
  {
    ++payloads;
    return 0;
  }
  int GetNackList(unsigned short *, unsigned short &size) override
  {
    size = 0;
    return 0;
  }
  // Atomic because the receiver calls back on whichever thread drives it; a plain int could make
  // TSan report a race of the test's own.
  std::atomic<int> payloads{0};
};

class CountingNackSwitch : public lvx_engine::RtcpVideoCallback {
 public:
  int32_t SetNackStatusCallback(int32_t) override
  {
    ++calls;
    return 0;
  }
  std::atomic<int> calls{0};
};

TEST_F(ReceiverTest, IntakeProcessAndApiThreadsShareTheReceiver)
{
  const int kPackets = 3000;
  RecordingFeedback feedback;
  CountingData data;
  CountingNackSwitch nack;
  ASSERT_EQ(0, receiver_->RegisterReceivePayload("H264", 96, 90000, 1, 0));
  ASSERT_EQ(0, receiver_->RegisterIncomingRTPCallback(&feedback));
  // The gaps handed to Feed add up to 750 over the run, 1 on every fourth of 3000 packets, well
  // short of 5000, so no timeout is expected below.
  ASSERT_EQ(0, receiver_->SetPacketTimeout(5000));
  std::atomic<bool> done{false};

  std::thread intake([&] {
    const uint8_t payload[4] = {0x41, 1, 2, 3};
    for (int i = 0; i < kPackets; ++i) {
      // The cast wraps the number: i = 536 gives 0, and the last packet, i = 2999, gives 2463.
      const uint16_t seq = static_cast<uint16_t>(65000 + i);
      Feed(seq, 3000u * i, i % 4 == 0 ? 1 : 0);
      const lvx_engine::LvxRTPHeader h = Header(seq, 3000u * i);
      receiver_->IncomingRTPPacket(&h, payload, sizeof(payload));
      receiver_->CallbackOfReceivedPayloadData(payload, sizeof(payload), &h);
      // Asks about the packet ten back. The cast matters because seq - 10 is computed as int: seq
      // 3 gives -7, which becomes 65529.
      receiver_->RetransmitOfOldPacket(static_cast<uint16_t>(seq - 10), 3000u * (i - 10));
      lvx_engine::ModuleRTPUtility::Payload *entry = nullptr;
      // Looks up type 96, which stays registered, while the API thread adds and removes 98 beside
      // it.
      receiver_->PayloadTypeToPayload(96, entry);
    }
    // Nothing else ends the other two loops, so this must stay the last step of the intake thread.
    done = true;
  });
  std::thread process([&] {
    while (!done) {
      receiver_->PacketTimeout();
      receiver_->ProcessDeadOrAlive(true, lvx_engine::ModuleRTPUtility::GetTimeInMS());
      receiver_->CountReceivedBytes();
      receiver_->ProcessBitrate();
      uint8_t fraction = 0;
      uint32_t cumulative = 0;
      uint32_t extendedMax = 0;
      uint32_t jitter = 0;
      uint32_t maxJitter = 0;
      receiver_->Statistics(&fraction, &cumulative, &extendedMax, &jitter, &maxJitter, true);
      lvx_engine::RTCPExtendedReportBlock block;
      receiver_->GetRTCPExtendBlockInfo(&block, true);
      uint8_t loss = 0;
      uint16_t delay = 0;
      uint16_t audio = 0;
      uint16_t video = 0;
      receiver_->GetRTPExtendHeader(loss, delay, audio, video);
      receiver_->GetPktLossRate();
      receiver_->ResetPktLossRate(0);
      float nqLoss = 0;
      uint32_t nqJitter = 0;
      receiver_->UpdateNetQualityReport(nqLoss, nqJitter);
    }
  });
  std::thread api([&] {
    for (int round = 0; !done; ++round) {
      receiver_->RegisterReceivePayload("ULPFEC", 98, 90000, 1, 0);
      receiver_->DeRegisterReceivePayload(98);
      receiver_->SetNACKStatus(round % 2 == 0 ? 2 : 0);
      receiver_->RegisterIncomingDataCallback(round % 2 == 0 ? &data : nullptr);
      receiver_->RegisterSetNackStatusCallback(&nack);
      receiver_->SetNACKStatusCallback(round % 2);
      receiver_->EnableStatsPktLossRate(1);
      receiver_->EnableStatsPktLossRateNQ(1);
      char name[36];
      int8_t type = 0;
      receiver_->RemotePayload(name, &type, nullptr, nullptr);
      uint32_t bits = 0;
      uint32_t packets = 0;
      receiver_->DataCounters(lvx_engine::kVieStatusAverage, &bits, &packets);
      receiver_->SSRC();
      receiver_->SequenceNumber();
    }
  });
  // The threads use the locals above by reference, so all three must have ended before the checks
  // and before the body returns.
  intake.join();
  process.join();
  api.join();

  // The API thread may have stopped after an even round, which leaves mode 2 set.
  receiver_->SetNACKStatus(0);
  uint8_t fraction = 0;
  uint32_t cumulative = 0;
  uint32_t extendedMax = 0;
  uint32_t jitter = 0;
  uint32_t maxJitter = 0;
  ASSERT_EQ(0,
            receiver_->Statistics(&fraction, &cumulative, &extendedMax, &jitter, &maxJitter, true));
  // Every packet arrived in order, across one wrap.
  EXPECT_EQ((1u << 16) | static_cast<uint16_t>(65000 + kPackets - 1), extendedMax);
  EXPECT_EQ(0u, cumulative);
  EXPECT_EQ(0u, feedback.Timeouts());
  EXPECT_EQ(static_cast<uint16_t>(65000 + kPackets - 1), receiver_->SequenceNumber());
  // The callbacks are locals that die with this body, before the fixture's receiver does, so it
  // must not keep their addresses.
  receiver_->RegisterIncomingRTPCallback(nullptr);
  receiver_->RegisterIncomingDataCallback(nullptr);
  receiver_->DeregisterSetNackStatusCallback();
}

}  // namespace
}  // namespace lvx_test

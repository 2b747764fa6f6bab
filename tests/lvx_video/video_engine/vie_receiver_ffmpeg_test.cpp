// ffmpeg's RTP of our encoder's stream (a muxer's stream copy), protected by
// an independent libsrtp2 sender, through the receiver with losses and a
// reorder across the sequence-number wrap: the module must get ffmpeg's own
// packets byte for byte, and the loss figures must name exactly the drops.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "fake_clock.h"
#include "ffmpeg_rtp.h"
#include "receiver_doubles.h"
#include "scratch_dir.h"
#include "vie_receiver.h"

namespace lvx_engine {
namespace {

using lvx_test::Bytes;
using lvx_test::SrtpSession;

struct StreamCase {
  uint32_t tagLength;
  bool withMki;
};

class ReceiverFfmpegTest : public ::testing::TestWithParam<StreamCase> {};

TEST_P(ReceiverFfmpegTest, ProtectedStreamArrivesAsFfmpegSentIt)
{
  REQUIRE_TOOL("ffmpeg");
  const StreamCase c = GetParam();
  corvane_test::ScratchDir dir;
  const std::vector<h264_test::SeenFrame> frames = lvx_test::EncodeOurStream(8, 4);
  ASSERT_EQ(8u, frames.size());
  const std::string stream = dir.File("ours.h264");
  h264_test::WriteStream(stream, frames);
  // The muxer starts near the wrap so that the losses straddle it.
  const std::vector<Bytes> packets = lvx_test::FfmpegRtpPackets(stream, 1000, "-seq 65530");
  ASSERT_GT(packets.size(), 14u);

  FakeClock clock;
  lvx_test::DatagramModule module;
  lvx_test::PayloadVcm vcm;
  ViEReceiver receiver(0, 1, &module, vcm);
  SrtpSession sender(true, c.tagLength, c.withMki);
  SrtpSession session(false, c.tagLength, false);
  receiver.RegisterSrtpSession(session.get());
  receiver.SetRecvRTPauthTypeAndTagLen(kAuthHmacSha1, c.tagLength);
  if (c.withMki) {
    receiver.SetSRTPMKI(sizeof(SrtpSession::kMki), SrtpSession::kMki);
  }
  receiver.StartReceive();

  // Positions 5 and 6 carry 65535 and 0; 12 is lost too; 9 and 10 swap.
  const std::set<size_t> dropped = {5, 6, 12};
  std::vector<size_t> order;
  for (size_t i = 0; i < packets.size(); ++i) {
    if (dropped.count(i) == 0) {
      order.push_back(i);
    }
  }
  std::swap(order[7], order[8]);
  ASSERT_EQ(10u, order[7]);

  std::vector<Bytes> expected;
  uint64_t wireBytes = 0;
  Bytes last;
  for (size_t i : order) {
    const Bytes wire = sender.Protect(packets[i]);
    last = wire;
    wireBytes += wire.size();
    ASSERT_EQ(0, receiver.ReceivedRTPPacket(wire.data(), static_cast<int>(wire.size()))) << i;
    expected.push_back(packets[i]);
    clock.AdvanceMs(1);
  }
  ASSERT_EQ(expected.size(), module.datagrams.size());
  for (size_t k = 0; k < expected.size(); ++k) {
    EXPECT_EQ(expected[k], module.datagrams[k].bytes) << k;
  }

  // A pass 201 ms after the gaps counts the three numbers, none late.
  clock.AdvanceMs(201);
  EXPECT_EQ(-1,
            receiver.ReceivedRTPPacket(last.data(), static_cast<int>(last.size())));  // a replay
  LVX_V_DEC_CHR_VIE_RCV_STATISTICS stats = {};
  ASSERT_EQ(0, receiver.GetChrVieRcvStatistics(&stats));
  EXPECT_EQ(3u, stats.lost);
  EXPECT_EQ(3u, stats.lostNeverArrived);
  EXPECT_EQ(65530u, stats.firstSequenceNumber);
  EXPECT_EQ(order.size() + 1, stats.receivedPackets);
  EXPECT_EQ(wireBytes + last.size(), stats.receivedBytes);
  EXPECT_EQ(1u, stats.srtpFailures);
  EXPECT_EQ(0u, stats.invalidPackets);
}

INSTANTIATE_TEST_SUITE_P(TagsAndMki, ReceiverFfmpegTest,
                         ::testing::Values(StreamCase{10, true}, StreamCase{4, false}),
                         [](const ::testing::TestParamInfo<StreamCase> &info) {
                           return "Tag" + std::to_string(info.param.tagLength) +
                                  (info.param.withMki ? "Mki" : "NoMki");
                         });

}  // namespace
}  // namespace lvx_engine

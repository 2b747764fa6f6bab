// The packetizer's protection: SEC groups and their sequence numbers, XOR FEC
// in RED, group sizes and code-rate statistics.
#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include "annexb_frames.h"
#include "fake_clock.h"
#include "recording_rtp_sender.h"
#include "rtp_sender_video.h"

namespace {

using lvx_engine::RTPSenderVideo;
using lvx_test::AnnexB;
using lvx_test::MakeNalu;
using lvx_test::RecordingRtpSender;
using lvx_test::SentPacket;

constexpr int8_t kPayloadType = 96;

// Parity packets begin with 0x06, NAL type 6. Media packets in the SEC tests begin with 0x41, 0x65
// or an FU-A indicator of type 28, so the first byte is enough.
bool IsParity(const SentPacket &p)
{
  return p.Payload().at(0) == 0x06;
}

class SecGroupTest : public ::testing::Test {
 protected:
  void SetUp() override
  {
    sender.seq = 1;
  }
  // A frame of `packets` FU-A packets at the size-class-1 target (500 bytes).
  int32_t SendFrame(uint32_t packets, lvx_engine::FrameType type)
  {
    // Payload bytes per fragment: 500 - 12 - 50 - 13 - 3 = 422. The unit is one header byte, full
    // fragments for all but the last packet and 50 bytes for that one, so 3 packets take 1 + 844 +
    // 50 = 895.
    const uint32_t a = 500 - 12 - overhead - 13 - 3;
    const std::vector<uint8_t> frame =
        AnnexB({MakeNalu(type == lvx_engine::kVideoFrameKey ? 0x65 : 0x41,
                         packets == 1 ? 100 : 1 + (packets - 1) * a + 50, packets)});
    return video.SendVideo(lvx_engine::kRtpH264Video, type, kPayloadType, timestamp += 3000,
                           frame.data(), static_cast<uint32_t>(frame.size()), nullptr, nullptr,
                           nullptr, 1, 0, 0, 0);
  }
  // Media and parity runs: positive counts media packets, negative parity.
  std::vector<int> Runs() const
  {
    std::vector<int> runs;
    for (const SentPacket &p : sender.sent) {
      const int step = IsParity(p) ? -1 : 1;
      // A new run opens when the kind changes. The 0 pushed here is stepped to 1 or -1 at once, so
      // the last run has a sign whenever it is compared.
      if (runs.empty() || (runs.back() > 0) != (step > 0)) {
        runs.push_back(0);
      }
      runs.back() += step;
    }
    return runs;
  }
  // A failed ASSERT leaves only this helper, and the calling test goes on. The cast lets 65535 be
  // followed by 0.
  void ExpectContiguous() const
  {
    for (size_t i = 1; i < sender.sent.size(); ++i) {
      ASSERT_EQ(static_cast<uint16_t>(sender.sent[i - 1].Seq() + 1), sender.sent[i].Seq()) << i;
    }
  }

  RecordingRtpSender sender;
  RTPSenderVideo video{1, &sender, 0};
  // Has to equal what FECPacketOverhead() gives with SEC on, 50; otherwise SendFrame misjudges the
  // number of packets.
  uint32_t overhead = 50;
  uint32_t timestamp = 0;
};

TEST_F(SecGroupTest, ReedSolomonFrameSplitsIntoGroupsWithoutSequenceGaps)
{
  video.SetGenericSECStatus(1, lvx_engine::kFecSecRs, 0);
  ASSERT_EQ(0, SendFrame(100, lvx_engine::kVideoFrameReference));
  // Parity per group is (n x 64 + 128) >> 8: 40 packets give 2688 >> 8 = 10 and 30 give 2048 >> 8
  // = 8.
  EXPECT_EQ((std::vector<int>{40, -10, 30, -8, 30, -8}), Runs());
  ExpectContiguous();
  EXPECT_EQ(1, sender.sent.front().Seq());
  EXPECT_EQ(1, sender.sent.back().lastPkt);
  // The end flag belongs to the frame, not to the group, so the last packets of the first two
  // groups do not have it.
  for (size_t i = 0; i + 1 < sender.sent.size(); ++i) {
    EXPECT_EQ(0, sender.sent[i].lastPkt) << i;
  }
  uint8_t rate = 0, count = 0;
  video.GetFECCodeMaxRateAndNum(rate, count);
  EXPECT_EQ(64, rate);
  EXPECT_EQ(10, count);
}

TEST_F(SecGroupTest, ThreeFramesShareOneGroup)
{
  sender.multiFrame = 3;
  video.SetGenericSECStatus(1, lvx_engine::kFecSecRs, 1);
  for (int frame = 0; frame < 3; ++frame) {
    ASSERT_EQ(0, SendFrame(3, lvx_engine::kVideoFrameReference));
    if (frame < 2) {
      // Media packets go out once their own frame is complete; just the parity waits until the
      // group is full.
      EXPECT_EQ((std::vector<int>{3 * (frame + 1)}), Runs()) << frame;
    }
  }
  // Nine media packets at 64/256: two parity packets, after the third frame.
  EXPECT_EQ((std::vector<int>{9, -2}), Runs());
  ExpectContiguous();
  // The third frame's last packet carries the end mark (FU-A: reserved bit).
  EXPECT_EQ(0x20, sender.sent[8].Payload()[1] & 0x20);
  // Payload byte 1 is the FU header, where 0x20 lies below the S and E bits. Packet 5 ends the
  // second frame, which does not close the group.
  EXPECT_EQ(0, sender.sent[5].Payload()[1] & 0x20);
}

TEST_F(SecGroupTest, KeyFrameClosesTheOpenGroupFirst)
{
  sender.multiFrame = 3;
  video.SetGenericSECStatus(1, lvx_engine::kFecSecRs, 1);
  ASSERT_EQ(0, SendFrame(4, lvx_engine::kVideoFrameReference));
  // The open group has one of its three frames, yet the key frame neither joins it nor waits for
  // others: it gets a group and parity of its own.
  ASSERT_EQ(0, SendFrame(4, lvx_engine::kVideoFrameKey));
  // 4 media held, closed with (4 x 64 + 128) >> 8 = 1 parity; the key frame alone.
  EXPECT_EQ((std::vector<int>{4, -1, 4, -1}), Runs());
  ExpectContiguous();
}

TEST_F(SecGroupTest, StndGroupsFollowTheMatrices)
{
  video.SetGenericSECStatus(1, lvx_engine::kFecSecStnd, 0);
  video.SetFECCodeRate(100, 100, 100);
  ASSERT_EQ(0, SendFrame(30, lvx_engine::kVideoFrameReference));
  // Matrix 7 (15 packets, 5 parity packets) for each of the two groups.
  EXPECT_EQ((std::vector<int>{15, -5, 15, -5}), Runs());
  ExpectContiguous();
  // The frame's marker moved to the last parity packet.
  EXPECT_TRUE(sender.sent.back().Marker());
  for (size_t i = 0; i + 1 < sender.sent.size(); ++i) {
    EXPECT_FALSE(sender.sent[i].Marker()) << i;
  }
}

TEST_F(SecGroupTest, SwitchingSecOffMidFrameSendsTheHeldPackets)
{
  // Sends one 100-byte payload whose second byte is fill, so that the packets can be told apart in
  // the output. Only a packet with the marker completes the frame.
  const auto sendPacket = [&](bool marker, uint8_t fill) {
    uint8_t buffer[lvx_engine::kIpPacketSize] = {};
    const int32_t h =
        sender.BuildRTPheader(buffer, sizeof(buffer), kPayloadType, marker, 3000, true, true);
    buffer[h] = 0x41;
    memset(buffer + h + 1, fill, 99);
    return video.SendVideoPacket(lvx_engine::kVideoFrameReference, buffer, sizeof(buffer), 100,
                                 static_cast<uint16_t>(h));
  };
  video.SetGenericSECStatus(1, lvx_engine::kFecSecRs, 0);
  ASSERT_EQ(0, sendPacket(false, 1));
  ASSERT_EQ(0, sendPacket(false, 2));
  // With SEC on, packets are held until the frame is complete.
  EXPECT_TRUE(sender.sent.empty());
  video.SetGenericSECStatus(0, lvx_engine::kFecSecRs, 0);
  ASSERT_EQ(0, sendPacket(true, 3));
  // The whole frame, in order, without parity; only its marker packet ends it.
  ASSERT_EQ(3u, sender.sent.size());
  ExpectContiguous();
  for (size_t i = 0; i < sender.sent.size(); ++i) {
    EXPECT_EQ(i + 1, sender.sent[i].Payload().at(1)) << i;
    EXPECT_EQ(i == 2, sender.sent[i].Marker()) << i;
    EXPECT_EQ(i == 2 ? 1 : 0, sender.sent[i].lastPkt) << i;
  }
  // On again: nothing of that frame comes back with the next one.
  video.SetGenericSECStatus(1, lvx_engine::kFecSecRs, 0);
  ASSERT_EQ(0, sendPacket(true, 4));
  std::vector<uint8_t> media;
  // Starts behind the first frame's three packets. Parity is skipped, because the question here is
  // which media came out.
  for (size_t i = 3; i < sender.sent.size(); ++i) {
    if (!IsParity(sender.sent[i])) {
      media.push_back(sender.sent[i].Payload().at(1));
    }
  }
  EXPECT_EQ((std::vector<uint8_t>{4}), media);
}

TEST_F(SecGroupTest, FactorZeroSendsMediaOnly)
{
  sender.multiFrame = 2;
  video.SetGenericSECStatus(1, lvx_engine::kFecSecRs, 1);
  video.SetFECCodeRate(0, 0, 0);
  ASSERT_EQ(0, SendFrame(5, lvx_engine::kVideoFrameReference));
  EXPECT_EQ((std::vector<int>{5}), Runs());
  // With the SEC factor a zero rate still protects.
  video.ChangeSECFactor(1);
  ASSERT_EQ(0, SendFrame(2, lvx_engine::kVideoFrameReference));
  ASSERT_EQ(0, SendFrame(2, lvx_engine::kVideoFrameReference));
  // 5 + 2 + 2 media in one run. Had the unprotected frame opened the group of two, the parity
  // would have come a frame earlier, as {7, -1, 2}.
  EXPECT_EQ((std::vector<int>{9, -1}), Runs());
}

// Method, packets and factor go in; the rest is what GetGroupPktNum() must give. size is the first
// group's: 100 packets give 3 groups and 40, sent as 40, 30, 30 in the Reed-Solomon test above.
// most is at least size, and larger when the packets fall short of it, as 40 is for 30 packets.
struct GroupCase {
  lvx_engine::FECMethod method;
  int32_t packets;
  uint8_t factor;
  int32_t groups;
  int32_t size;
  int32_t most;
};

TEST(GroupPktNumTest, GroupsByModeAndFactor)
{
  const std::vector<GroupCase> cases = {
      {lvx_engine::kFecSecRs, 100, 64, 3, 40, 40},   {lvx_engine::kFecSecRs, 30, 64, 1, 30, 40},
      {lvx_engine::kFecSecStnd, 30, 100, 2, 15, 15}, {lvx_engine::kFecSecStnd, 5, 210, 1, 5, 5},
      {lvx_engine::kFecSecStnd, 20, 160, 2, 12, 12}, {lvx_engine::kFecSecStnd, 10, 120, 1, 10, 12},
      {lvx_engine::kFecSecStnd, 18, 160, 1, 18, 18}, {lvx_engine::kFecSecStnd, 60, 210, 7, 9, 9}};
  for (const GroupCase &c : cases) {
    RecordingRtpSender sender;
    RTPSenderVideo video(1, &sender, 0);
    video.SetGenericSECStatus(1, c.method, 0);
    int32_t size = 0, most = 0;
    // The factor is turned into an int for the message because a uint8_t would print as a
    // character.
    EXPECT_EQ(c.groups, video.GetGroupPktNum(c.packets, c.factor, size, most))
        << c.packets << "/" << int(c.factor);
    EXPECT_EQ(c.size, size) << c.packets << "/" << int(c.factor);
    EXPECT_EQ(c.most, most) << c.packets << "/" << int(c.factor);
  }
}

TEST(XorFecPathTest, FrameGoesOutInRedWithFecBehind)
{
  RecordingRtpSender sender;
  RTPSenderVideo video(1, &sender, 0);
  video.SetGenericFECStatus(1, 120, 121);
  EXPECT_EQ(19, video.FECPacketOverhead());
  // 453 bytes per fragment with an overhead of 19, so the slice of 1 + 9 x 453 + 100 = 4178 bytes
  // takes ten packets.
  const uint32_t a = 500 - 12 - 19 - 13 - 3;
  const lvx_test::Nalu slice = MakeNalu(0x41, 1 + 9 * a + 100, 1);
  const std::vector<uint8_t> frame = AnnexB({slice});
  ASSERT_EQ(0, video.SendVideo(lvx_engine::kRtpH264Video, lvx_engine::kVideoFrameReference,
                               kPayloadType, 0, frame.data(), static_cast<uint32_t>(frame.size()),
                               nullptr, nullptr, nullptr, 1, 0, 0, 0));
  ASSERT_EQ(13u, sender.sent.size());  // 10 media, (10 x 64 + 128) >> 8 = 3 FEC
  std::vector<SentPacket> media;
  for (size_t i = 0; i < sender.sent.size(); ++i) {
    const SentPacket &p = sender.sent[i];
    EXPECT_EQ(120, p.PayloadType());
    // The marker stays on the last media packet, index 9, while the end flag goes to the last FEC
    // packet, index 12.
    EXPECT_EQ(i == 9, p.Marker()) << i;
    EXPECT_EQ(i + 1 == sender.sent.size() ? 1 : 0, p.lastPkt) << i;
    EXPECT_EQ(static_cast<uint16_t>(100 + i), p.Seq());
    const uint8_t block = p.Payload()[0];
    EXPECT_EQ(i < 10 ? kPayloadType : 121, block) << i;
    if (i < 10) {
      SentPacket unwrapped = p;
      // Takes out the one-byte RED header, which leaves an ordinary H.264 packet for
      // Depacketize().
      unwrapped.bytes.erase(unwrapped.bytes.begin() + p.headerLength);
      media.push_back(unwrapped);
    } else {
      EXPECT_EQ(0, p.Payload()[1] & 0xC0);  // E 0, L 0 for ten packets
    }
  }
  EXPECT_EQ(std::vector<lvx_test::Nalu>{slice}, lvx_test::Depacketize(media));
}

TEST(XorFecPathTest, NoFecBelowHalfAPacketStillSendsMedia)
{
  RecordingRtpSender sender;
  RTPSenderVideo video(1, &sender, 0);
  video.SetGenericFECStatus(1, 120, 121);
  // Rate 0 gives (1 x 0 + 128) >> 8 = 0 FEC packets. The media packet still goes out in RED, and
  // it carries the end flag as nothing follows.
  video.SetFECCodeRate(0, 0, 0);
  const std::vector<uint8_t> frame = AnnexB({MakeNalu(0x41, 50, 1)});
  ASSERT_EQ(0, video.SendVideo(lvx_engine::kRtpH264Video, lvx_engine::kVideoFrameReference,
                               kPayloadType, 0, frame.data(), static_cast<uint32_t>(frame.size()),
                               nullptr, nullptr, nullptr, 1, 0, 0, 0));
  ASSERT_EQ(1u, sender.sent.size());
  EXPECT_EQ(120, sender.sent[0].PayloadType());
  EXPECT_EQ(1, sender.sent[0].lastPkt);
}

TEST(SettingsTest, FecAndSecExcludeEachOther)
{
  RecordingRtpSender sender;
  RTPSenderVideo video(1, &sender, 0);
  int32_t on = 0;
  uint8_t red = 0, fec = 0;
  lvx_engine::FECMethod method;
  uint32_t frames = 0;
  video.SetGenericSECStatus(1, lvx_engine::kFecSecStnd, 0);
  video.GenericSECStatus(on, method, frames);
  EXPECT_EQ(1, on);
  EXPECT_EQ(lvx_engine::kFecSecStnd, method);
  EXPECT_EQ(50, video.FECPacketOverhead());
  video.SetGenericSECStatus(1, lvx_engine::kFecXor, 0);  // not a SEC code: mode kept
  video.GenericSECStatus(on, method, frames);
  EXPECT_EQ(lvx_engine::kFecSecStnd, method);
  // Turning FEC on turns SEC off, and turning FEC off again does not bring SEC back: the overhead
  // ends at 0, not 50.
  video.SetGenericFECStatus(1, 120, 121);
  video.GenericSECStatus(on, method, frames);
  EXPECT_EQ(0, on);
  video.GenericFECStatus(on, red, fec);
  EXPECT_EQ(1, on);
  EXPECT_EQ(120, red);
  EXPECT_EQ(121, fec);
  video.SetGenericFECStatus(0, 120, 121);
  EXPECT_EQ(0, video.FECPacketOverhead());
}

TEST(CodeRateTest, AveragesWeighTimeAndAskingChangesNothing)
{
  lvx_engine::FakeClock clock;
  RecordingRtpSender sender;
  RTPSenderVideo video(1, &sender, 0);
  video.SetFECCodeRate(100, 50, 10);
  clock.AdvanceMs(2000);
  video.SetFECCodeRate(200, 50, 30);
  clock.AdvanceMs(2000);
  uint8_t key = 0, delta = 0, nrd = 0;
  // Asking five times must not restart or shift the averaging, so each round expects the same
  // values.
  for (int ask = 0; ask < 5; ++ask) {
    video.GetFECCodeRate(lvx_engine::kVieStatusAverage, key, delta, nrd);
    // (100 x 2 + 200 x 2) / 4 = 150; (10 x 2 + 30 x 2) / 4 = 20.
    EXPECT_EQ(150, key);
    EXPECT_EQ(50, delta);
    EXPECT_EQ(20, nrd);
  }
  // Lowest and highest are kept for each rate on its own; the current rate is the one set last.
  video.GetFECCodeRate(lvx_engine::kVieStatusMin, key, delta, nrd);
  EXPECT_EQ(100, key);
  EXPECT_EQ(10, nrd);
  video.GetFECCodeRate(lvx_engine::kVieStatusMax, key, delta, nrd);
  EXPECT_EQ(200, key);
  EXPECT_EQ(30, nrd);
  video.GetFECCodeRate(lvx_engine::kVieStatusCurrent, key, delta, nrd);
  EXPECT_EQ(200, key);
}

}  // namespace

// The packetizer: packet kinds per mode, lengths, markers and control packets.
#include "rtp_sender_video.h"

#include <gtest/gtest.h>

#include <vector>

#include "annexb_frames.h"
#include "fake_clock.h"
#include "recording_rtp_sender.h"

namespace {

using lvx_engine::RTPSenderVideo;
using lvx_test::AnnexB;
using lvx_test::MakeNalu;
using lvx_test::Nalu;
using lvx_test::RecordingRtpSender;
using lvx_test::SentPacket;

// The tests drive RTPSenderVideo against a RecordingRtpSender that keeps the packets it is handed
// in `sent`, so nothing reaches a real network. Frames are built as Annex B streams from MakeNalu
// units, or as raw bytes for the generic and MPEG-4 paths. A test sets the sender's MTU fields,
// `mediaNum` or `failSends` first, sends, and then reads packet bytes or rebuilds the units with
// Depacketize to compare them with the input. Packets pile up in `sent` across calls, so index and
// count checks depend on what the same sender was given before.
constexpr int8_t kPayloadType = 96;

class PacketizerTest : public ::testing::Test {
 protected:
  // The defaults give an H.264 key frame of size class 0, so a test names only what it varies.
  // Size class 0 leaves the target length to be derived from the frame size in mode 2; classes 1
  // and 2 fix it.
  int32_t Send(const std::vector<uint8_t> &frame,
               lvx_engine::FrameType type = lvx_engine::kVideoFrameKey, uint32_t sizeClass = 0,
               lvx_engine::RtpVideoCodecTypes codec = lvx_engine::kRtpH264Video)
  {
    return video.SendVideo(codec, type, kPayloadType, 9000, frame.data(),
                           static_cast<uint32_t>(frame.size()), nullptr, nullptr, nullptr,
                           sizeClass, 90, 1, 0);
  }

  // Declared before `video`, which is given its address: members are destroyed in reverse order,
  // so the packetizer goes first and never outlives its sender.
  RecordingRtpSender sender;
  RTPSenderVideo video{1, &sender, 0};
};

// Sequence numbers run on, only the last packet has the marker bit, and the
// packets carry the frame's units in order.
void ExpectFrameShape(const std::vector<SentPacket> &sent, uint16_t firstSeq)
{
  // With an empty `sent` the loop checks nothing, so callers need a check of their own on the
  // packet count or types. The cast keeps the expected number modulo 65536: a first number of
  // 65535 is followed by 0.
  for (size_t i = 0; i < sent.size(); ++i) {
    EXPECT_EQ(static_cast<uint16_t>(firstSeq + i), sent[i].Seq()) << i;
    EXPECT_EQ(i + 1 == sent.size(), sent[i].Marker()) << i;
    EXPECT_EQ(sent[i].Marker() ? 1 : 0, sent[i].lastPkt) << i;
    EXPECT_EQ(kPayloadType, sent[i].PayloadType());
  }
}

TEST_F(PacketizerTest, OneSmallUnitTravelsAsStapAWithOneUnit)
{
  const Nalu slice = MakeNalu(0x41, 30, 1);
  ASSERT_EQ(0, Send(AnnexB({slice}), lvx_engine::kVideoFrameReference));
  ASSERT_EQ(1u, sender.sent.size());
  const std::vector<uint8_t> payload = sender.sent[0].Payload();
  // The aggregation header keeps the unit's 0x40 importance bits and replaces its type 1 with 24,
  // giving 0x58.
  EXPECT_EQ(0x40 | 24, payload[0]);
  // The unit's size follows as two big-endian bytes, so the unit itself starts at offset 3. It
  // counts the NAL header byte, because MakeNalu's length does too.
  EXPECT_EQ(30, (payload[1] << 8) | payload[2]);
  EXPECT_EQ(slice, std::vector<uint8_t>(payload.begin() + 3, payload.end()));
  EXPECT_TRUE(sender.sent[0].Marker());
}

struct ModeCase {
  const char *name;
  // The cases use 1 for single NAL units, 2 for STAP-A aggregation and 3 for separate units
  // without aggregation; fragmentation can happen in all three.
  int32_t mode;
  // Nonzero keeps units of type 7 and 8 out of the packets.
  int32_t dontSendParameterSets;
  std::vector<size_t> sliceSizes;
  // Expected NAL unit types of the packets in order (24 STAP-A, 28 FU-A).
  std::vector<uint8_t> packetTypes;
};

class PacketizerModeTest : public PacketizerTest, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(PacketizerModeTest, KeyFrameWithParameterSetsAndSei)
{
  const ModeCase &c = GetParam();
  // Mode 1 ignores the size class and keeps this 600, so its fragments hold 600 - 28 = 572 bytes.
  // Modes 2 and 3 go down to 500, which leaves 472.
  sender.configuredMtu = sender.targetMtu = 600;
  video.SetH264PacketizationMode(c.mode);
  video.SetH264SendModeNALU_PPS_SPS(c.dontSendParameterSets);
  // The low five bits of each first byte give the type: 0x67 is a sequence parameter set (7), 0x68
  // a picture parameter set (8) and 0x06 an SEI unit (6).
  std::vector<Nalu> units = {MakeNalu(0x67, 12, 1), MakeNalu(0x68, 5, 2), MakeNalu(0x06, 20, 3)};
  for (size_t i = 0; i < c.sliceSizes.size(); ++i) {
    units.push_back(MakeNalu(0x65, c.sliceSizes[i], static_cast<uint32_t>(10 + i)));
  }
  // Size class 1 fixes the target length at 500 in modes 2 and 3.
  ASSERT_EQ(0, Send(AnnexB(units), lvx_engine::kVideoFrameKey, 1));
  std::vector<uint8_t> types;
  for (const SentPacket &p : sender.sent) {
    types.push_back(p.Payload()[0] & 0x1F);
  }
  EXPECT_EQ(c.packetTypes, types);
  // The recording sender numbers its packets from 100, so a new fixture's first frame starts
  // there.
  ExpectFrameShape(sender.sent, 100);
  std::vector<Nalu> expected;
  for (const Nalu &n : units) {
    const uint8_t type = n[0] & 0x1F;
    // SEI units are dropped in every mode, parameter sets only when the case asks for it. What
    // remains must come out unchanged and in order.
    if (type != 6 && !((type == 7 || type == 8) && c.dontSendParameterSets != 0)) {
      expected.push_back(n);
    }
  }
  // Depacketize undoes both aggregation and fragmentation, so one comparison serves all the modes.
  EXPECT_EQ(expected, lvx_test::Depacketize(sender.sent));
  // The key frame's marker packet carries the orientation element.
  EXPECT_EQ(20, sender.sent.back().headerLength);
  EXPECT_EQ(1, sender.sent.back().keyFrame);
}

// Parameter sets travel in packets of their own even with aggregation on, hence 7, 8 before the
// 24. A 1500-byte slice has 1499 bytes after its header, which at 472 per fragment makes four
// packets. In mode 1 the same slice stays whole although it exceeds the target, while 3000 bytes
// at 572 per fragment make six.
INSTANTIATE_TEST_SUITE_P(
    Modes, PacketizerModeTest,
    ::testing::Values(
        ModeCase{"StapA", 2, 0, {100, 200}, {7, 8, 24}},
        ModeCase{"StapAFragmentsLargeSlice", 2, 0, {1500}, {7, 8, 28, 28, 28, 28}},
        ModeCase{"StapAWithoutParameterSets", 2, 1, {100, 200}, {24}},
        ModeCase{"NoAggregation", 3, 0, {100, 200}, {7, 8, 5, 5}},
        ModeCase{"NoAggregationFragments", 3, 0, {1500, 10}, {7, 8, 28, 28, 28, 28, 5}},
        // Single NAL unit mode fragments only above the single-unit limit.
        ModeCase{"SingleNalBeyondTarget", 1, 0, {1500}, {7, 8, 5}},
        ModeCase{"SingleNalFragmentsHuge", 1, 0, {3000}, {7, 8, 28, 28, 28, 28, 28, 28}}),
    [](const ::testing::TestParamInfo<ModeCase> &info) { return info.param.name; });

TEST_F(PacketizerTest, FragmentsCarryExactlyTheAggregationLimit)
{
  // The 28 bytes are the room kept free below the target length of 500, leaving 472 per fragment.
  const uint32_t a = 500 - 28;
  // The slice has 3 x 472 + 7 = 1423 bytes. Its header byte is not repeated as data but carried in
  // the two FU bytes, so 1422 remain: three full fragments and one of 6.
  const Nalu slice = MakeNalu(0x21, 3 * a + 7, 4);
  ASSERT_EQ(0, Send(AnnexB({slice}), lvx_engine::kVideoFrameReference, 1));
  ASSERT_EQ(500, sender.targetMtu);
  ASSERT_EQ(4u, sender.sent.size());
  for (size_t i = 0; i < sender.sent.size(); ++i) {
    const std::vector<uint8_t> payload = sender.sent[i].Payload();
    EXPECT_EQ(0x20 | 28, payload[0]);
    // The second byte holds the start bit 0x80, the end bit 0x40 and the original type 1, so the
    // four packets show 0x81, 0x01, 0x01 and 0x41.
    const uint8_t fu = static_cast<uint8_t>((i == 0 ? 0x80 : 0) | (i == 3 ? 0x40 : 0) | 1);
    EXPECT_EQ(fu, payload[1]);
    EXPECT_EQ(i < 3 ? a + 2 : 6u + 2, payload.size()) << i;
  }
  EXPECT_EQ(std::vector<Nalu>{slice}, lvx_test::Depacketize(sender.sent));
}

// A unit one byte longer than a fragment still gets a start and an end
// fragment, is sent once, and the frame goes on with the next unit.
TEST_F(PacketizerTest, UnitOneByteOverFragmentIsSentOnce)
{
  const uint32_t a = 500 - 28;
  // Without its header byte the 473-byte unit has 472 bytes left, just one fragment's worth. FU-A
  // does not allow start and end in the same fragment, so it must still become two.
  const std::vector<Nalu> units = {MakeNalu(0x41, a + 1, 5), MakeNalu(0x41, 40, 6)};
  ASSERT_EQ(0, Send(AnnexB(units), lvx_engine::kVideoFrameReference, 1));
  EXPECT_EQ(units, lvx_test::Depacketize(sender.sent));
  // Two fragments of the first unit and one packet for the 40-byte unit; a unit sent twice would
  // raise this count.
  ASSERT_EQ(3u, sender.sent.size());
  ExpectFrameShape(sender.sent, 100);
}

// A unit too long for one aggregation unit with its 2-byte size, but not
// longer than the limit itself, goes to the fragmenting routine (which sends
// it alone) instead of waiting there forever.
TEST_F(PacketizerTest, UnitAtTheAggregationLimitIsFragmented)
{
  const uint32_t a = 500 - 28;
  const struct {
    uint32_t size;
    // With its 2-byte size a 470-byte unit takes exactly 472 and is still aggregated. At 471 the
    // sum is 473, so that unit and the 472-byte one go out under their own type 1.
    uint8_t firstType;  // 24 STAP-A, 1 the unit itself
  } cases[] = {{a - 2, 24}, {a - 1, 1}, {a, 1}};
  for (const auto &c : cases) {
    // The recorder keeps earlier packets, so without this `sent[0]` would still be the first
    // case's packet.
    sender.sent.clear();
    const std::vector<Nalu> units = {MakeNalu(0x41, c.size, 7)};
    ASSERT_EQ(0, Send(AnnexB(units), lvx_engine::kVideoFrameReference, 1)) << c.size;
    ASSERT_FALSE(sender.sent.empty()) << c.size;
    EXPECT_EQ(c.firstType, sender.sent[0].Payload()[0] & 0x1F) << c.size;
    EXPECT_EQ(units, lvx_test::Depacketize(sender.sent)) << c.size;
  }
}

TEST_F(PacketizerTest, TargetLengthFollowsCountsAndSizeClass)
{
  struct Case {
    int32_t mode;
    uint8_t deltaCount;
    uint32_t sizeClass;
    size_t frameSize;
    uint16_t target;
  };
  // First row: 10028 / 10 is 1002, plus 25 gives 1027, which lies under the configured 1200 and
  // stands. In the third row a count of 0 is taken as 8 and the small frame's share falls below
  // the floor of 64. Size class 2 fixes 400 and class 1 fixes 500, but mode 1 keeps the configured
  // length whatever the class.
  const std::vector<Case> cases = {
      {2, 10, 0, 10000, static_cast<uint16_t>((10000 + 19 + 9) / 10 + 25)},
      {2, 4, 0, 10000, 1200},  // fewer than 8 counts as 8: 1253 is above the configured
      {2, 0, 0, 100, 64},      // never below 64
      {3, 10, 2, 10000, 400},
      {2, 10, 1, 10000, 500},
      {1, 10, 2, 10000, 1200}};
  for (const Case &c : cases) {
    // A new sender and packetizer for each case, because the target length is stored in the sender
    // and would carry over.
    RecordingRtpSender s;
    RTPSenderVideo v(1, &s, 0);
    v.SetH264PacketizationMode(c.mode);
    s.mediaNum = c.deltaCount;
    // The start code takes 4 bytes, so the whole frame is exactly `frameSize` long, the number the
    // target is derived from.
    std::vector<uint8_t> frame = AnnexB({MakeNalu(0x41, c.frameSize - 4, 7)});
    ASSERT_EQ(0, v.SendVideo(lvx_engine::kRtpH264Video, lvx_engine::kVideoFrameReference,
                             kPayloadType, 0, frame.data(), static_cast<uint32_t>(frame.size()),
                             nullptr, nullptr, nullptr, c.sizeClass, 0, 0, 0));
    EXPECT_EQ(c.target, s.targetMtu) << c.mode << " " << int(c.deltaCount) << " " << c.sizeClass;
  }
}

TEST_F(PacketizerTest, RefusedFrames)
{
  const std::vector<uint8_t> frame = AnnexB({MakeNalu(0x41, 30, 1)});
  EXPECT_EQ(-1, video.SendVideo(lvx_engine::kRtpH264Video, lvx_engine::kVideoFrameKey, 96, 0,
                                frame.data(), 0, nullptr, nullptr, nullptr, 0, 0, 0, 0));
  EXPECT_EQ(-1, Send(frame, lvx_engine::kVideoFrameKey, 0, lvx_engine::kRtpH263Video));
  EXPECT_EQ(-1, Send(frame, lvx_engine::kVideoFrameKey, 0, lvx_engine::kRtpMpeg4Video));
  EXPECT_EQ(-1, Send({0x41, 0x42, 0x43, 0x44, 0x45}));  // no start code
  video.SetH264PacketizationMode(4);
  EXPECT_EQ(-1, Send(frame));
  // Checked before the failing sender comes into play: each refusal above must happen before a
  // packet is handed over.
  EXPECT_TRUE(sender.sent.empty());
  // Mode 4 would itself return -1, so a valid mode is needed to show that the sender's failure is
  // passed on.
  video.SetH264PacketizationMode(2);
  sender.failSends = true;
  EXPECT_EQ(-1, Send(frame));
}

// A target length too small for any fragment is refused, never wrapped.
TEST_F(PacketizerTest, TinyTargetLengthIsRefusedNotWrapped)
{
  // Mode 1 keeps the target as set, while mode 2 would derive a new one of at least 64. The
  // 3000-byte unit is over the single-unit limit and has to be fragmented, where 20 - 28 would
  // wrap to a huge unsigned length.
  video.SetH264PacketizationMode(1);
  sender.configuredMtu = sender.targetMtu = 20;
  EXPECT_EQ(-1, Send(AnnexB({MakeNalu(0x41, 3000, 1)})));
  EXPECT_TRUE(sender.sent.empty());
}

TEST_F(PacketizerTest, GenericFrameIsCutIntoPlainPackets)
{
  sender.targetMtu = 225;  // 200 payload bytes per packet
  // At 200 bytes per packet, 450 bytes make packets of 200, 200 and 50.
  std::vector<uint8_t> data(450);
  for (size_t i = 0; i < data.size(); ++i) {
    data[i] = static_cast<uint8_t>(i);
  }
  ASSERT_EQ(0, Send(data, lvx_engine::kVideoFrameReference, 0, lvx_engine::kRtpNoVideo));
  ASSERT_EQ(3u, sender.sent.size());
  ExpectFrameShape(sender.sent, 100);
  std::vector<uint8_t> joined;
  for (const SentPacket &p : sender.sent) {
    const std::vector<uint8_t> payload = p.Payload();
    joined.insert(joined.end(), payload.begin(), payload.end());
    EXPECT_EQ(1, p.keyFrame);  // generic data counts as key-frame data
  }
  EXPECT_EQ(data, joined);
}

TEST_F(PacketizerTest, Mpeg4SplitsBeforeZeroPairs)
{
  sender.targetMtu = 125;  // K = 100
  // The filler is nonzero, so the zero pairs written below are the only places where the data may
  // be cut.
  std::vector<uint8_t> data(230, 0x55);
  data[80] = data[81] = 0;    // split at 80
  data[170] = data[171] = 0;  // split at 170 (90 bytes later)
  ASSERT_EQ(0, video.SendMPEG4(lvx_engine::kVideoFrameKey, kPayloadType, 0, data.data(), 230));
  // From 0 the cut is at 80, and from 80 at 170, both within 100 bytes. The last 60 bytes fit
  // without a cut.
  ASSERT_EQ(3u, sender.sent.size());
  EXPECT_EQ(80u, sender.sent[0].Payload().size());
  EXPECT_EQ(90u, sender.sent[1].Payload().size());
  EXPECT_EQ(60u, sender.sent[2].Payload().size());
  std::vector<uint8_t> noSplit(230, 0x55);
  // 230 bytes exceed one packet and hold no zero pair to cut at, so the call fails.
  EXPECT_EQ(-1, video.SendMPEG4(lvx_engine::kVideoFrameKey, kPayloadType, 0, noSplit.data(), 230));
}

TEST_F(PacketizerTest, IntraRequestAndPadding)
{
  ASSERT_EQ(0, video.SendRTPIntraRequest());
  ASSERT_EQ(1u, sender.sent.size());
  // An RTCP packet of type 192 (0xC0). Its length field counts 32-bit words minus one, so 8 bytes
  // give 1; the last four bytes are the sender's SSRC.
  EXPECT_EQ((std::vector<uint8_t>{0x80, 0xC0, 0x00, 0x01, 0x11, 0x22, 0x33, 0x44}),
            sender.sent[0].bytes);
  EXPECT_EQ(1, sender.sent[0].keyFrame);
  lvx_engine::LvxRTPHeader header{};
  header.header.payloadType = 100;
  header.header.ssrc = 0xCAFEBABE;
  sender.targetMtu = 1000;
  const uint16_t seq = sender.seq;
  ASSERT_EQ(0, video.SendPadData(header, 5000));
  // Taken only after the padding was sent, since appending to the vector may move its elements.
  // Index 0 is the intra request.
  const SentPacket &pad = sender.sent[1];
  // The 5000 bytes asked for are cut down to what one packet holds, 1000 - 25 = 975.
  EXPECT_EQ(1000u - 25u, pad.Payload().size());
  EXPECT_EQ(100, pad.PayloadType());
  EXPECT_FALSE(pad.Marker());
  // Byte 8 starts the SSRC, which comes from the header passed in and not from the sender's own
  // 0x11223344.
  EXPECT_EQ(0xCA, pad.bytes[8]);
  EXPECT_EQ(seq, sender.seq);  // padding does not advance the sequence
}

TEST_F(PacketizerTest, PayloadRegistryMapsNames)
{
  const std::vector<std::pair<const char *, int>> names = {
      {"h263-1998", 2}, {"H263_2000", 2}, {"H263", 1}, {"MP4V-ES", 5},
      {"I420", 0},      {"h264", 3},      {"H265", 6}};
  for (const auto &n : names) {
    lvx_engine::ModuleRTPUtility::Payload *payload = nullptr;
    // The call sets `payload` through the reference, and the caller owns the result and deletes
    // it. Names match without regard to case.
    ASSERT_EQ(0, video.RegisterVideoPayload(n.first, 96, 900, payload)) << n.first;
    EXPECT_EQ(n.second, payload->codecType) << n.first;
    EXPECT_EQ(900u, payload->maxBitrate);
    delete payload;
  }
  lvx_engine::ModuleRTPUtility::Payload *payload = nullptr;
  EXPECT_EQ(-1, video.RegisterVideoPayload("VP8", 96, 900, payload));
  EXPECT_EQ(-1, video.RegisterVideoPayload(nullptr, 96, 900, payload));
}

TEST(PacketizeTimeTest, StatisticsFollowTheClock)
{
  lvx_engine::FakeClock clock;
  RecordingRtpSender sender;
  RTPSenderVideo video(1, &sender, 0);
  // Time moves only inside a send, 3 ms per packet, so the time a frame takes to packetize is
  // exactly three times its packet count.
  sender.onSend = [&](const SentPacket &) { clock.AdvanceMs(3); };
  const std::vector<uint8_t> frame = AnnexB({MakeNalu(0x41, 30, 1), MakeNalu(0x41, 3000, 2)});
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(0, video.SendVideo(lvx_engine::kRtpH264Video, lvx_engine::kVideoFrameReference,
                                 kPayloadType, 0, frame.data(), static_cast<uint32_t>(frame.size()),
                                 nullptr, nullptr, nullptr, 0, 0, 0, 0));
    // This pause lies between frames and must not show up in the measured delay.
    clock.AdvanceMs(600);
  }
  uint32_t maxMs, minMs, avgMs, lastMs;
  video.GetChannelEncodeDelay(maxMs, minMs, avgMs, lastMs);
  // The three frames are identical, so a third of all packets belongs to each. Equal times make
  // the last, largest, smallest and average delay the same number.
  const uint32_t perFrame = 3 * static_cast<uint32_t>(sender.sent.size() / 3);
  EXPECT_EQ(perFrame, lastMs);
  EXPECT_EQ(perFrame, maxMs);
  EXPECT_EQ(perFrame, minMs);
  EXPECT_EQ(perFrame, avgMs);
}

}  // namespace

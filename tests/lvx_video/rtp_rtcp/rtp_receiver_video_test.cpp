// The video depacketiser through its own interfaces: what it hands on for each
// codec kind and packet shape, the orientation element, the parameter-set
// timestamp alignment, the bandwidth forwarding and filter, and its settings.
#include "rtp_receiver_video.h"

#include <gtest/gtest.h>

#include <vector>

#include "annexb_frames.h"
#include "corvane_platform.h"
#include "lvx_v_session_info.h"
#include "parameter_set_boards.h"
#include "receiver_video_double.h"
#include "rtp_rtcp.h"
#include "rtp_sender_video.h"
#include "sender_bitrate_estimator.h"
#include "video_codec_types.h"

namespace {

using lvx_engine::LvxRTPHeader;
using lvx_test::MakeNalu;
using lvx_test::Nalu;
using lvx_test::RecordingReceiverVideo;

// Feeds RTP packets to a recording video receiver and checks the payloads, header fields and
// return codes that come out. Some packets are built by hand and some come from the real
// packetiser. The fixture registers three payload types, and delivered payloads collect in one
// list that tests clear when they check packet by packet. Tables of cases cover packet shapes,
// codec kinds, the orientation element and timestamp alignment. A few tests touch process-wide
// state, such as platform properties, the board table and the estimator flag, and put it back
// afterwards.
constexpr uint8_t kH264 = 96;
constexpr uint8_t kGeneric = 97;
constexpr uint8_t kUlpfec = 98;

// Writes the 12-byte fixed header with no CSRCs and no extension, so the payload starts at byte
// 12. The marker shares its byte with the payload type: type 96 with the marker set gives 0xE0.
std::vector<uint8_t> MakePacket(uint16_t seq, uint32_t timestamp, bool marker, uint8_t payloadType,
                                const std::vector<uint8_t> &payload)
{
  std::vector<uint8_t> p(12);
  p[0] = 0x80;
  p[1] = static_cast<uint8_t>((marker ? 0x80 : 0) | payloadType);
  lvx_engine::ModuleRTPUtility::AssignUWord16ToBuffer(&p[2], seq);
  lvx_engine::ModuleRTPUtility::AssignUWord32ToBuffer(&p[4], timestamp);
  lvx_engine::ModuleRTPUtility::AssignUWord32ToBuffer(&p[8], 0x01020304);
  p.insert(p.end(), payload.begin(), payload.end());
  return p;
}

class ReceiverVideoTest : public ::testing::Test {
 protected:
  void SetUp() override
  {
    // A failed assertion here keeps the test body from running, so the tests can rely on all three
    // types being registered.
    ASSERT_EQ(0, video.Init());
    ASSERT_TRUE(video.Register("H264", kH264));
    ASSERT_TRUE(video.Register("I420", kGeneric));
    ASSERT_TRUE(video.Register("ULPFEC", kUlpfec));
  }

  // Declared before the receiver, which is built from a reference to it and must be destroyed
  // first.
  lvx_test::ModuleRtpRtcpDouble module;
  RecordingReceiverVideo video{module};
};

// Every packet of a frame the packetiser made is handed on, and the handed-on
// payloads with their NAL description give back the frame's units.
struct ShapeCase {
  const char *name;
  int32_t mode;
  // Pairs up by index with sliceSizes. The last entry decides whether the frame is sent as a key
  // frame, so parameter sets have to come before the slices.
  std::vector<uint8_t> sliceHeaders;
  std::vector<size_t> sliceSizes;
  // One entry for each delivered payload: in the cases below 3 goes with key pictures and their
  // parameter sets, 6 with reference slices and 4 with non-reference ones.
  std::vector<int32_t> frameTypes;  // of the handed-on packets
};

class ReceiverVideoShapeTest : public ReceiverVideoTest,
                               public ::testing::WithParamInterface<ShapeCase> {};

TEST_P(ReceiverVideoShapeTest, PacketiserOutputRebuildsTheUnits)
{
  const ShapeCase &c = GetParam();
  lvx_test::RecordingRtpSender sender;
  // Small enough that the 1500-byte slices are fragmented in mode 3, while the units of a few
  // hundred bytes still fit whole.
  sender.configuredMtu = sender.targetMtu = 600;
  lvx_engine::RTPSenderVideo packetiser(1, &sender, 0);
  packetiser.SetH264PacketizationMode(c.mode);
  std::vector<Nalu> units;
  for (size_t i = 0; i < c.sliceSizes.size(); ++i) {
    units.push_back(MakeNalu(c.sliceHeaders[i], c.sliceSizes[i], static_cast<uint32_t>(i + 1)));
    // Only slices, types 1 and 5 in the low five bits, have this field; in a parameter set the
    // same byte means something else. The top bit of 0x88 is a complete Exp-Golomb code for 0.
    if ((c.sliceHeaders[i] & 0x1F) == 1 || (c.sliceHeaders[i] & 0x1F) == 5) {
      units.back()[1] = 0x88;  // first_mb_in_slice 0: a new picture
    }
  }
  const std::vector<uint8_t> frame = lvx_test::AnnexB(units);
  const bool key = (c.sliceHeaders.back() & 0x1F) == 5;
  ASSERT_EQ(0, packetiser.SendVideo(lvx_engine::kRtpH264Video,
                                    key ? lvx_engine::kVideoFrameKey : lvx_engine::kVideoFrameDelta,
                                    kH264, 9000, frame.data(), static_cast<uint32_t>(frame.size()),
                                    nullptr, nullptr, nullptr, 1, 0, 0, 0));
  ASSERT_FALSE(sender.sent.empty());
  for (const lvx_test::SentPacket &p : sender.sent) {
    ASSERT_EQ(0, video.Feed(p.bytes));
  }
  // One delivery for each packet, not for each unit: StapANonReference puts two slices in one
  // packet and gives one entry, while FuAKey gives two parameter sets and four fragments. It is an
  // assertion because the loop below relies on the count.
  ASSERT_EQ(sender.sent.size(), video.delivered.size());
  EXPECT_EQ(units, lvx_test::RebuildNalUnits(video.delivered));
  std::vector<int32_t> frameTypes;
  for (size_t i = 0; i < video.delivered.size(); ++i) {
    const LvxRTPHeader &h = video.delivered[i].header;
    frameTypes.push_back(h.frameType);
    EXPECT_EQ(3, h.type.Video.codec);
    // Only the frame's last packet ends it; parameter sets never do.
    EXPECT_EQ(i + 1 == video.delivered.size() ? 1 : 0, h.header.markerBit) << i;
  }
  EXPECT_EQ(c.frameTypes, frameTypes);
  EXPECT_EQ(key ? 1 : 0, video.GetIsIDRCome());
  // The flag has to be on the frame's first packet even when that packet holds a parameter set and
  // not a slice.
  EXPECT_EQ(1, video.delivered.front().header.type.Video.isFirstPacket);
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, ReceiverVideoShapeTest,
    ::testing::Values(ShapeCase{"SingleNalKey", 1, {0x67, 0x68, 0x65}, {12, 5, 300}, {3, 3, 3}},
                      ShapeCase{
                          "StapAKey", 2, {0x67, 0x68, 0x65, 0x65}, {12, 5, 100, 200}, {3, 3, 3}},
                      ShapeCase{"FuAKey", 3, {0x67, 0x68, 0x65}, {12, 5, 1500}, {3, 3, 3, 3, 3, 3}},
                      ShapeCase{"FuAReference", 3, {0x41}, {1500}, {6, 6, 6, 6}},
                      ShapeCase{"NonReference", 3, {0x01, 0x01}, {40, 50}, {4, 4}},
                      ShapeCase{"StapANonReference", 2, {0x01, 0x01}, {40, 50}, {4}}),
    [](const ::testing::TestParamInfo<ShapeCase> &info) { return info.param.name; });

// What each registered codec kind gives: only generic and H.264 payloads are
// handed on; the others leave the codec value as the dispatch sets it.
struct KindCase {
  const char *name;
  uint8_t kind;
  int32_t result;
  // Not always the kind itself: kinds 1 and 2 both give 1, and kind 10 gives 11.
  int32_t codec;  // -7: left as it was
  size_t delivered;
};

class ReceiverVideoKindTest : public ReceiverVideoTest,
                              public ::testing::WithParamInterface<KindCase> {};

TEST_P(ReceiverVideoKindTest, DispatchByCodecKind)
{
  const KindCase &c = GetParam();
  lvx_engine::ModuleRTPUtility::Payload payload = {};
  payload.codecType = c.kind;
  // Goes straight into the payload table, because registration by name refuses some of these
  // kinds, H263 among them.
  video.payloads[110] = payload;
  // The first byte, 0x65, marks an IDR slice, so the generic path and the H.264 path are both
  // expected to report a key frame.
  const std::vector<uint8_t> data = MakeNalu(0x65, 20, 3);
  LvxRTPHeader header = {};
  header.header.payloadType = 110;
  // No codec has this value, so finding it afterwards shows that the dispatch did not set one.
  header.type.Video.codec = -7;
  EXPECT_EQ(c.result, video.ReceiveRecoveredPacketCallback(&header, data.data(), 20));
  EXPECT_EQ(c.codec, header.type.Video.codec);
  ASSERT_EQ(c.delivered, video.delivered.size());
  if (c.delivered != 0) {
    EXPECT_EQ(data, video.delivered[0].bytes);
    EXPECT_EQ(lvx_engine::kVideoFrameKey, video.delivered[0].header.frameType);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, ReceiverVideoKindTest,
    ::testing::Values(KindCase{"Generic", 0, 0, 0, 1}, KindCase{"H263", 1, -1, 1, 0},
                      KindCase{"H2631998", 2, -1, 1, 0}, KindCase{"H264", 3, 0, 3, 1},
                      KindCase{"NoKind4", 4, -1, -7, 0}, KindCase{"Mpeg4", 5, -1, 5, 0},
                      KindCase{"H265", 6, -1, -7, 0}, KindCase{"NoKind7", 7, -1, -7, 0},
                      KindCase{"Fec", 10, -1, 11, 0}, KindCase{"NoKind11", 11, -1, -7, 0}),
    [](const ::testing::TestParamInfo<KindCase> &info) { return info.param.name; });

TEST_F(ReceiverVideoTest, UnknownPayloadTypeIsRefused)
{
  // The payload is a valid IDR slice, so the refusal can only come from type 120, which the
  // fixture does not register.
  EXPECT_EQ(-1, video.Feed(MakePacket(1, 1, true, 120, MakeNalu(0x65, 10, 1))));
  EXPECT_TRUE(video.delivered.empty());
}

// With SEC on, FEC payloads are kept out of the media path without an error.
TEST_F(ReceiverVideoTest, SecKeepsFecPayloadsBack)
{
  const std::vector<uint8_t> packet = MakePacket(1, 1, true, kUlpfec, {0x06, 170, 1, 2});
  struct {
    lvx_engine::FECMethod method;
    int32_t result;
  } cases[] = {{static_cast<lvx_engine::FECMethod>(0), -1},
               {lvx_engine::kFecXor, -1},
               {lvx_engine::kFecSecStnd, 0},
               {lvx_engine::kFecSecRs, 0},
               {static_cast<lvx_engine::FECMethod>(7), -1}};
  // Setting the method returns 0 even for 0 and 7; the difference shows when the packet arrives.
  // The two SEC methods swallow it with 0, the others give -1, and in no case is anything
  // delivered.
  for (const auto &c : cases) {
    EXPECT_EQ(0, video.SetReceiveFECMethod(c.method));
    EXPECT_EQ(c.result, video.Feed(packet)) << c.method;
  }
  EXPECT_TRUE(video.delivered.empty());
}

// The generic path marks a packet first of its frame only when it follows the
// receiver's last packet with a new timestamp.
TEST_F(ReceiverVideoTest, GenericFirstPacketFlag)
{
  video.lastSeq = 65535;
  video.lastTimestamp = 3000;
  struct {
    uint16_t seq;
    uint32_t timestamp;
    int32_t first;
  } cases[] = {{0, 6000, 1}, {0, 3000, 0}, {1, 6000, 0}, {65535, 6000, 0}};
  for (const auto &c : cases) {
    video.delivered.clear();
    ASSERT_EQ(0, video.Feed(MakePacket(c.seq, c.timestamp, false, kGeneric, {1, 2, 3})));
    ASSERT_EQ(1u, video.delivered.size());
    EXPECT_EQ(c.first, video.delivered[0].header.type.Video.isFirstPacket) << c.seq;
    EXPECT_EQ(0, video.delivered[0].header.type.Video.codec);
  }
}

TEST_F(ReceiverVideoTest, FailuresOfParserAndCallback)
{
  // A fragment without data is dropped quietly.
  EXPECT_EQ(0, video.Feed(MakePacket(1, 1, false, kH264, {0x7C, 0x85})));
  // An aggregation unit longer than the packet, and an unsupported NAL type.
  EXPECT_EQ(-1, video.Feed(MakePacket(2, 1, false, kH264, {0x78, 0x00, 0x20, 0x65})));
  EXPECT_EQ(-1, video.Feed(MakePacket(3, 1, false, kH264, {0x1E, 0x00})));
  EXPECT_TRUE(video.delivered.empty());
  // The double records a payload before it reports failure, so the two deliveries below show that
  // both codec paths reached the callback and passed its error back.
  video.failCallback = true;
  EXPECT_EQ(-1, video.Feed(MakePacket(4, 1, true, kH264, MakeNalu(0x65, 9, 2))));
  EXPECT_EQ(-1, video.Feed(MakePacket(5, 1, true, kGeneric, {1})));
  EXPECT_EQ(2u, video.delivered.size());
}

// Registration by name, the FEC payload type reaching the FEC check.
TEST(ReceiverVideoRegistry, NamesAndKinds)
{
  lvx_test::ModuleRtpRtcpDouble module;
  RecordingReceiverVideo video(module);
  // Names match by prefix and without regard to case: H264X is taken as H264, but ULPFE is too
  // short for ULPFEC. H265 can be registered although its payloads are refused on arrival.
  struct {
    const char *name;
    int32_t kind;  // -1: refused
  } cases[] = {{"H264", 3},     {"h264", 3},    {"H264X", 3},   {"I420", 0},   {"i420", 0},
               {"H265", 6},     {"ULPFEC", 10}, {"ulpfec", 10}, {"ULPFE", -1}, {"H263", -1},
               {"MP4V-ES", -1}, {"VP8", -1},    {"", -1}};
  for (const auto &c : cases) {
    lvx_engine::ModuleRTPUtility::Payload *p = video.RegisterReceiveVideoPayload(c.name, 100, 77);
    if (c.kind < 0) {
      EXPECT_EQ(nullptr, p) << c.name;
      // A refused name gives null, so the field checks below must be skipped.
      continue;
    }
    ASSERT_NE(nullptr, p) << c.name;
    EXPECT_EQ(c.kind, p->codecType) << c.name;
    EXPECT_STREQ(c.name, p->name);
    EXPECT_EQ(77u, p->maxBitrate);
    // The caller owns the returned entry, here and in the calls below.
    delete p;
  }
  EXPECT_EQ(nullptr, video.RegisterReceiveVideoPayload(nullptr, 100, 0));
  // 44 characters, of which the entry keeps the first 32.
  const std::string longName = "H264" + std::string(40, 'x');
  lvx_engine::ModuleRTPUtility::Payload *p =
      video.RegisterReceiveVideoPayload(longName.c_str(), 96, 0);
  ASSERT_NE(nullptr, p);
  EXPECT_EQ(longName.substr(0, 32), p->name);
  delete p;
}

TEST(ReceiverVideoRegistry, FecPayloadTypeMarksXorFecPackets)
{
  lvx_test::ModuleRtpRtcpDouble module;
  RecordingReceiverVideo video(module);
  // The top bit of the payload byte is set on purpose: the FEC type must be found in the low seven
  // bits alone.
  const std::vector<uint8_t> packet = MakePacket(1, 1, false, 99, {0x80 | 117, 1, 2});
  LvxRTPHeader header = {};
  // Tells the check where the payload starts: with 12, it looks at the 0x80 | 117 byte.
  header.header.headerLength = 12;
  int32_t isFec = -1;
  EXPECT_EQ(0, video.IsFecPacket(&header, packet.data(), 15, isFec));
  EXPECT_EQ(0, isFec);
  // The entry is deleted at once, yet the next check finds type 117, so the receiver has to
  // remember the number itself and not the entry.
  delete video.RegisterReceiveVideoPayload("ULPFEC", 117, 0);
  EXPECT_EQ(0, video.IsFecPacket(&header, packet.data(), 15, isFec));
  EXPECT_EQ(1, isFec);
  // No payload byte to look at.
  EXPECT_EQ(-1, video.IsFecPacket(&header, packet.data(), 12, isFec));
  // A failed call also resets the flag, which was 1 from the check before.
  EXPECT_EQ(0, isFec);
}

// The orientation element, walked inside the bytes given and never past them.
struct CvoCase {
  const char *name;
  uint8_t cvoId;
  std::vector<uint8_t> ext;
  uint8_t camera, flip, orientation;  // 255 orientation: nothing read
};

class ReceiverVideoCvoTest : public ReceiverVideoTest,
                             public ::testing::WithParamInterface<CvoCase> {};

TEST_P(ReceiverVideoCvoTest, ElementWalk)
{
  const CvoCase &c = GetParam();
  video.SetCVOID(c.cvoId);
  LvxRTPHeader header = {};
  // The walk returns 0 whether or not it finds the element, so this value is what tells nothing
  // read from an orientation of 0.
  header.header.orientation = 255;
  std::vector<uint8_t> ext(c.ext);  // exact size: a read past it is caught
  EXPECT_EQ(0, video.GetCVOInfo(&header, ext.data(), static_cast<uint16_t>(ext.size())));
  EXPECT_EQ(c.camera, header.header.cvoCamera);
  EXPECT_EQ(c.flip, header.header.cvoFlip);
  EXPECT_EQ(c.orientation, header.header.orientation);
}

// An element's first byte holds the id in the upper half and the length less one in the lower:
// 0x30 is id 3 with one data byte. In that byte bit 3 is the camera, bit 2 the flip and the low
// two bits the orientation, so 0x0D gives 1, 1, 1 and 0x0B gives 1, 0, 3. The later cases have an
// element the walk must not take: a wrong id or header, or bytes outside the declared or actual
// length.
INSTANTIATE_TEST_SUITE_P(
    Elements, ReceiverVideoCvoTest,
    ::testing::Values(
        CvoCase{"First", 3, {0xBE, 0xDE, 0, 1, 0x30, 0x0D, 0, 0}, 1, 1, 1},
        CvoCase{"AfterOthers",
                3,
                {0xBE, 0xDE, 0, 2, 0x10, 0xAA, 0x00, 0x77, 0x30, 0x0B, 0, 0},
                1,
                0,
                3},
        CvoCase{"IdUnset", 255, {0xBE, 0xDE, 0, 1, 0xF0, 0x0D, 0, 0}, 0, 0, 255},
        CvoCase{"OtherId", 4, {0xBE, 0xDE, 0, 1, 0x30, 0x0D, 0, 0}, 0, 0, 255},
        CvoCase{"NotOneByteHeader", 3, {0x10, 0x00, 0, 1, 0x30, 0x0D, 0, 0}, 0, 0, 255},
        CvoCase{"LengthBeyondPacket", 3, {0xBE, 0xDE, 0xFF, 0xFF, 0x10, 0xAA, 0x20}, 0, 0, 255},
        CvoCase{"ElementCutOff", 3, {0xBE, 0xDE, 0, 1, 0x10, 0xAA, 0x30}, 0, 0, 255},
        CvoCase{
            "OutsideDeclaredArea", 3, {0xBE, 0xDE, 0, 1, 0x10, 0xAA, 0, 0, 0x30, 0x0F}, 0, 0, 255},
        CvoCase{"HeaderOnly", 3, {0xBE, 0xDE, 0}, 0, 0, 255}),
    [](const ::testing::TestParamInfo<CvoCase> &info) { return info.param.name; });

// A recovered SEC payload still carries its extension block: it is read and
// skipped before depacketising; one too short for it is refused.
TEST_F(ReceiverVideoTest, RecoveredPayloadExtensionIsSkipped)
{
  video.SetCVOID(3);
  ASSERT_EQ(0, video.SetReceiveFECMethod(lvx_engine::kFecSecRs));
  const Nalu slice = MakeNalu(0x65, 30, 9);
  // Four bytes of header and one declared word make 8 bytes to skip. The element byte 0x05 has the
  // flip bit and orientation 1.
  std::vector<uint8_t> payload = {0xBE, 0xDE, 0, 1, 0x30, 0x05, 0, 0};
  payload.insert(payload.end(), slice.begin(), slice.end());
  ASSERT_EQ(0, video.Feed(MakePacket(1, 1, true, kH264, payload)));
  ASSERT_EQ(1u, video.delivered.size());
  EXPECT_EQ(slice, video.delivered[0].bytes);
  EXPECT_EQ(1, video.delivered[0].header.header.setExtentBit);
  EXPECT_EQ(1, video.delivered[0].header.header.cvoFlip);
  EXPECT_EQ(1, video.delivered[0].header.header.orientation);
  // The block declares a word of four bytes and only one is there, so the packet is refused and
  // not read as a NAL unit.
  EXPECT_EQ(-1, video.Feed(MakePacket(2, 1, true, kH264, {0xBE, 0xDE, 0, 1, 0x30})));
  // Without the marker the block is not looked for; 0xBE is no NAL type we take.
  EXPECT_EQ(-1, video.Feed(MakePacket(3, 1, false, kH264, payload)));
  EXPECT_EQ(1u, video.delivered.size());
}

// On a listed device the PPS and the IDR slices of a key picture take the
// SPS's timestamp; elsewhere nothing is rewritten.
struct AlignStep {
  uint8_t nalHeader;  // 0x7C: an IDR start fragment
  uint16_t seq;
  uint32_t timestamp;
  // The stamp the payload must be delivered with, which differs from the one sent whenever the
  // alignment steps in.
  uint32_t delivered;
};

struct AlignCase {
  const char *name;
  const char *sdk;
  int32_t row;  // -1: the table stays empty
  std::vector<AlignStep> steps;
};

class ReceiverVideoAlignTest : public ReceiverVideoTest,
                               public ::testing::WithParamInterface<AlignCase> {
 protected:
  // The board table and the properties belong to the process, so without this a later test would
  // run as if on a listed device.
  void TearDown() override
  {
    lvx_engine::SetParameterSetBoards(nullptr);
    CorvanePlatform_ClearProperties();
  }
};

TEST_P(ReceiverVideoAlignTest, TimestampsOfKeyPicture)
{
  const AlignCase &c = GetParam();
  CorvanePlatform_SetProperty("ro.build.version.sdk", c.sdk);
  CorvanePlatform_SetProperty("ro.board.platform", "boardx-v2");
  const char *names[lvx_engine::kParameterSetBoardRows] = {"", "", "", ""};
  if (c.row >= 0) {
    // Differs from the platform name in case and in everything after the dash, and must still
    // match it.
    names[c.row] = "BOARDX-other";
  }
  lvx_engine::SetParameterSetBoards(names);
  for (const AlignStep &s : c.steps) {
    std::vector<uint8_t> payload = MakeNalu(s.nalHeader, 20, s.seq);
    if (s.nalHeader == 0x7C) {
      // Turns the payload into the first fragment of an IDR slice: start bit plus type 5.
      payload[1] = 0x85;
    }
    // Only the record is cleared. The receiver keeps what it learnt from the earlier steps, and
    // the next step depends on that.
    video.delivered.clear();
    ASSERT_EQ(0, video.Feed(MakePacket(s.seq, s.timestamp, false, kH264, payload)));
    ASSERT_EQ(1u, video.delivered.size());
    EXPECT_EQ(s.delivered, video.delivered[0].header.header.timestamp) << s.seq;
  }
}

// The order matters. The SPS at 10 sets the anchor stamp 1000. Stamp 2000 is rewritten for the PPS
// and the slice, and 3000 first at number 16. At 17 the slice is past the distance but shares the
// rewritten stamp 3000, so the picture is not torn in two; 4000 at 18 starts a new one.
const std::vector<AlignStep> kListedSteps = {
    {0x67, 10, 1000, 1000}, {0x68, 11, 2000, 1000},
    {0x65, 12, 2000, 1000}, {0x7C, 16, 3000, 1000},  // an IDR fragment 6 after the SPS
    {0x65, 17, 3000, 1000},                          // 7 after, but its stamp was rewritten before
    {0x65, 18, 4000, 4000},                          // 8 after, a new stamp
    {0x41, 12, 5000, 5000},                          // not a key slice
    {0x68, 13, 6000, 6000},                          // a PPS not right after the SPS
};
// The same first three packets as in the listed steps, now delivered with the stamps they came
// with.
const std::vector<AlignStep> kUntouchedSteps = {
    {0x67, 10, 1000, 1000}, {0x68, 11, 2000, 2000}, {0x65, 12, 2000, 2000}};

// Each row of the board table has its own rule for the system level. The same board is tried on
// both sides of it: row 0 takes 19 but not 20, and row 3 takes 24 but not 23.
INSTANTIATE_TEST_SUITE_P(
    Devices, ReceiverVideoAlignTest,
    ::testing::Values(AlignCase{"ListedLevelExactly19", "19", 0, kListedSteps},
                      AlignCase{"ListedLevel21OrHigher", "23", 1, kListedSteps},
                      AlignCase{"ListedLevel24OrHigher", "24", 3, kListedSteps},
                      AlignCase{"LevelNot19", "20", 0, kUntouchedSteps},
                      AlignCase{"LevelBelow24", "23", 3, kUntouchedSteps},
                      AlignCase{"EmptyTable", "24", -1, kUntouchedSteps}),
    [](const ::testing::TestParamInfo<AlignCase> &info) { return info.param.name; });

// Bandwidth figures reach the observer unchanged, unless the sender's own
// estimator has taken over (the first form only).
class RecordingFeedback : public lvx_engine::RtpVideoFeedback {
 public:
  void OnReceivedIntraFrameRequest(int32_t, uint8_t) override {}
  void OnNetworkChanged(int32_t id, uint32_t bitrate, uint32_t refBitrate, uint8_t fractionLost,
                        uint8_t avgResiPacketLoss, uint16_t maxContiLoss, uint16_t lostIn2Frm,
                        uint16_t lostIn3Frm, uint8_t avgResiFrameLoss, uint16_t rtt,
                        uint16_t tmmbrMin, uint16_t tmmbrMax, int32_t fromTmmbr) override
  {
    // Stores the arguments in the order they arrive, so one comparison also catches two figures
    // that changed places.
    calls.push_back({id, static_cast<int64_t>(bitrate), refBitrate, fractionLost, avgResiPacketLoss,
                     maxContiLoss, lostIn2Frm, lostIn3Frm, avgResiFrameLoss, rtt, tmmbrMin,
                     tmmbrMax, fromTmmbr});
  }
  void OnReceivedDropFrameRequest(int32_t) override {}
  std::vector<std::vector<int64_t>> calls;
};

TEST_F(ReceiverVideoTest, BandwidthForwarding)
{
  RecordingFeedback feedback;
  // No observer is registered yet; the call must return quietly and leave nothing to deliver
  // later.
  video.UpdateBandwidthManagement(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 1);
  ASSERT_EQ(0, video.RegisterIncomingVideoCallback(&feedback));
  lvx_engine::SenderBitrateEstimator fresh(1);  // clears the process-wide flag
  video.UpdateBandwidthManagement(500000, 400000, 25, 4, 5, 6, 7, 8, 90, 100, 900, 1);
  video.UpdateBandwidthManagement2(600000, 400000, 25, 4, 5, 6, 7, 8, 90, 100, 900);
  // Makes the estimator count as used, which the assertion after it confirms before the second
  // pair of calls.
  fresh.reciveNetState(1, 0, 500, 600);
  ASSERT_EQ(1, lvx_engine::SenderBitrateEstimator::isUsed());
  video.UpdateBandwidthManagement(700000, 400000, 25, 4, 5, 6, 7, 8, 90, 100, 900, 1);
  video.UpdateBandwidthManagement2(800000, 400000, 25, 4, 5, 6, 7, 8, 90, 100, 900);
  // Building another estimator clears the flag again, so later tests do not start with forwarding
  // switched off.
  lvx_engine::SenderBitrateEstimator clear(2);
  // Three of the four calls made after registration arrive. The one with 700000 is held back by
  // the flag, and the second form, which has no last argument, reports 0 there.
  const std::vector<std::vector<int64_t>> expected = {
      {7, 500000, 400000, 25, 4, 5, 6, 7, 8, 90, 100, 900, 1},
      {7, 600000, 400000, 25, 4, 5, 6, 7, 8, 90, 100, 900, 0},
      {7, 800000, 400000, 25, 4, 5, 6, 7, 8, 90, 100, 900, 0}};
  EXPECT_EQ(expected, feedback.calls);
}

// The median of the non-zero samples, reported only when it is news.
TEST_F(ReceiverVideoTest, EstimateBandwidthMedian)
{
  // Zeros are not stored, and an even count takes the lower middle: 100, 100, 300, 300 gives 100.
  // The answer is 0 when the sample equals a median that has not moved, as for the second 100. A 0
  // sample after 500 still brings back the median, 300.
  struct {
    uint16_t sample;
    uint16_t reported;
  } steps[] = {{0, 0},     {0, 0},   {100, 100}, {100, 0},   {300, 100}, {300, 100},
               {500, 300}, {0, 300}, {900, 300}, {900, 300}, {300, 0},   {100, 300}};
  for (const auto &s : steps) {
    EXPECT_EQ(s.reported, video.EstimateBandwidth(s.sample)) << s.sample;
  }
}

TEST_F(ReceiverVideoTest, EstimateBandwidthWindowDropsOldest)
{
  for (int i = 0; i < lvx_engine::kBandwidthHistorySize; ++i) {
    video.EstimateBandwidth(1000);
  }
  // 35 samples, the lower middle is the 18th smallest.
  for (int i = 0; i < 16; ++i) {
    video.EstimateBandwidth(200);
  }
  // The 17th sample of 200 leaves 18 of 1000 in the window, so the 18th smallest is still 1000.
  // One more tips the balance, which only works if the oldest samples have been pushed out.
  EXPECT_EQ(1000, video.EstimateBandwidth(200));
  EXPECT_EQ(200, video.EstimateBandwidth(200));
}

// The top two bits are a power of ten and the low 14 a count of 100 bit/s: 0xC001 is 1 x 1000 x
// 100 = 100000, and 0x4005 is 5 x 10 x 100 = 5000. The largest code, 16383 x 100000, still fits in
// 32 bits.
TEST(ReceiverVideoBitRate, CompactCode)
{
  struct {
    uint16_t code;
    uint32_t bps;
  } cases[] = {{0x0001, 100}, {0xC001, 100000},  {0x4005, 5000},
               {0x8000, 0},   {0x3FFF, 1638300}, {0xFFFF, 1638300000u}};
  for (const auto &c : cases) {
    EXPECT_EQ(c.bps, lvx_engine::BitRateBPS(c.code)) << c.code;
  }
}

// What the RTP receiver reads back right after construction and Init.
TEST_F(ReceiverVideoTest, StatisticsAfterInit)
{
  // Starts with non-zero values so that an output left unwritten cannot pass for a 0.
  uint32_t v[4] = {9, 9, 9, 9};
  EXPECT_EQ(0, video.GetChannelDecodeDelay(v[0], v[1], v[2], v[3]));
  EXPECT_EQ((std::vector<uint32_t>{0, 100000, 0, 0}), std::vector<uint32_t>(v, v + 4));
  // An output that is not wanted may be null; v[2] keeps the 0 from the call before.
  EXPECT_EQ(0, video.GetStatisticAfterFec(&v[0], &v[1], nullptr, &v[3]));
  EXPECT_EQ((std::vector<uint32_t>{0, 0, 0, 0}), std::vector<uint32_t>(v, v + 4));
  EXPECT_EQ(0u, video.GetRcvRedBytes());
  EXPECT_EQ(0, video.getMaxlostnumInnerFrame(3));
  STRU_SESSION_RECV_INFO info;
  // Fills the structure with a pattern so that the checks can tell a field set to 0 from one never
  // written, which still reads 0xABAB.
  memset(&info, 0xAB, sizeof(info));
  EXPECT_EQ(0, video.GetRecvSessionInfoByVideo(info));
  EXPECT_EQ(0, info.usRxJBMaxDepthMs);
  EXPECT_EQ(0, info.usRxMaxPktIntervalMs);
  EXPECT_EQ(0, info.usFecNotRecoverNum);
  EXPECT_EQ(0xABAB, info.usRxLostNum[0]) << "left to the jitter buffer's statistics";
  EXPECT_EQ(0, video.GetIsIDRCome());
  EXPECT_EQ(1, video.SetIsIDRComedFlag(1));
  EXPECT_EQ(1, video.GetIsIDRCome());
  // A second Init on a receiver already in use has to clear the key-frame flag again.
  EXPECT_EQ(0, video.Init());
  EXPECT_EQ(0, video.GetIsIDRCome());
}

// The fixed header written back from a parsed one reads the same.
TEST(ReceiverVideoHeader, BuildRTPheaderRoundTrip)
{
  LvxRTPHeader h = {};
  h.header.markerBit = 1;
  h.header.payloadType = 96;
  h.header.sequenceNumber = 0xFEDC;
  // All its bytes differ, as do those of the SSRC, so a swapped byte order shows up.
  h.header.timestamp = 0x89ABCDEF;
  h.header.ssrc = 0x01234567;
  h.header.numCSRCs = 2;
  h.header.arrOfCSRCs[0] = 11;
  h.header.arrOfCSRCs[1] = 22;
  // Room for the longest fixed header: 12 bytes plus 15 CSRCs of 4 bytes, the most a four-bit
  // count can give.
  uint8_t buf[12 + 4 * 15];
  // The return value is the length written, 12 + 2 x 4 = 20, and the parser below is given just
  // that many bytes.
  ASSERT_EQ(20, lvx_engine::RTPReceiverVideo::BuildRTPheader(&h, 0, buf, 0));
  LvxRTPHeader back = {};
  ASSERT_TRUE(lvx_engine::ModuleRTPUtility::RTPHeaderParser(buf, 20).Parse(back, 0));
  EXPECT_EQ(1, back.header.markerBit);
  EXPECT_EQ(96, back.header.payloadType);
  EXPECT_EQ(0xFEDC, back.header.sequenceNumber);
  EXPECT_EQ(0x89ABCDEFu, back.header.timestamp);
  EXPECT_EQ(0x01234567u, back.header.ssrc);
  EXPECT_EQ(2, back.header.numCSRCs);
  EXPECT_EQ(22u, back.header.arrOfCSRCs[1]);
  EXPECT_EQ(20, back.header.headerLength);
}

}  // namespace

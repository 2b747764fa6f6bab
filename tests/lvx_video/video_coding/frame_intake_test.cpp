// The frame intake of the coding module: which frames reach the encoder, what
// becomes of their native buffers, the pacing of the wireless presentation
// mode and the key-frame requests.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "facade_fixture.h"

namespace lvx_engine {
namespace {

// Feeds captured frames to the coding module with a recording encoder behind it and checks how
// many encodes follow, which code comes back and who ends up with the native buffer. The table
// test gives each row a fresh module and one frame, while later tests feed sequences, because drop
// flags, key-frame requests and pacing carry state from one frame to the next. Pacing tests step
// the fixture's clock through Feed, so they depend on the given milliseconds and not on real time.
// The closing tests reach the packetiser's drop request through the callback the module gave the
// encoder, and call the key-frame byte scan directly.
struct IntakeCase {
  const char *name;
  VideoCodecType type;
  std::function<void(FacadeTest &)> setup;
  int32_t result;
  size_t encodes;
  // Read together with handleKept: 1 means the buffer was released during the feed, 0 with
  // handleKept true means it stayed with the capture side, and 0 with handleKept false means the
  // encoder took it over.
  int released;
  bool handleKept;
};

class IntakeRules : public FacadeTest {};

TEST_F(IntakeRules, EachRuleDecidesEncodeAndBufferFate)
{
  const std::vector<IntakeCase> cases = {
      {"plain frame is encoded; the encoder keeps the buffer", kVideoCodecH264, [](FacadeTest &) {},
       0, 1, 0, false},
      {"empty frame kind: refused, released", kVideoCodecH264,
       [](FacadeTest &t) { t.module->FrameTypeRequest(kFrameEmpty); }, 0, 0, 1, false},
      {"26000 unsent bytes: dropped, released", kVideoCodecH264,
       [](FacadeTest &t) { t.module->SetSocketUnsentDataLen(26000); }, 0, 0, 1, false},
      {"25999 unsent bytes: encoded", kVideoCodecH264,
       [](FacadeTest &t) { t.module->SetSocketUnsentDataLen(25999); }, 0, 1, 0, false},
      {"hardware codec at 26000 unsent bytes: dropped too", kVideoCodecH264Hardware,
       [](FacadeTest &t) { t.module->SetSocketUnsentDataLen(26000); }, 0, 0, 1, false},
      {"send-slowly drop without empty frames: the capture side keeps the buffer", kVideoCodecH264,
       [](FacadeTest &t) { t.module->SetDropFrameFlag(); }, 0, 0, 0, true},
      {"send-slowly drop with empty frames: released", kVideoCodecH264,
       [](FacadeTest &t) {
         t.module->EnableEmptyFrame(1);
         t.module->SetDropFrameFlag();
       },
       0, 0, 1, false},
      {"hardware codec is never dropped by the drop decision", kVideoCodecH264Hardware,
       [](FacadeTest &t) { t.module->SetDropFrameFlag(); }, 0, 1, 0, false},
      {"net test mode turns the drop decision off", kVideoCodecH264,
       [](FacadeTest &t) {
         // This flag is a global and outlives the module, so the loop clears it after each row;
         // otherwise the rows that follow would also run with the drop decision turned off.
         g_bEnableNetATE = 1;
         t.module->SetDropFrameFlag();
       },
       0, 1, 0, false},
      {"encoder answers 1: 0, released", kVideoCodecH264,
       [](FacadeTest &t) { t.encoder.encodeResult = 1; }, 0, 1, 1, false},
      {"encoder fails: its code, released", kVideoCodecH264,
       [](FacadeTest &t) { t.encoder.encodeResult = -5; }, -5, 1, 1, false},
  };
  for (const IntakeCase &c : cases) {
    SCOPED_TRACE(c.name);
    // The encoder is a member shared by all rows. Assigning a new one wipes the result code and
    // the requests left by the row before, so that requested.size() counts this row alone.
    encoder = RecordingEncoder();
    StartModule(c.type);
    // Has to follow StartModule, since most setups call through t.module, which was reset at the
    // end of the previous row.
    c.setup(*this);
    CountingBuffer buffer;
    EXPECT_EQ(Feed(&buffer), c.result);
    EXPECT_EQ(encoder.requested.size(), c.encodes);
    EXPECT_EQ(buffer.released, c.released);
    EXPECT_EQ(handleKept, c.handleKept);
    // The module goes while buffer, a local of this pass, still exists. The release count was read
    // before, so nothing done at teardown enters it.
    module.reset();
    g_bEnableNetATE = 0;
  }
}

TEST_F(IntakeRules, WithoutEncoderEveryFrameIsRefusedAndReleased)
{
  module.reset(new VideoCodingModuleImpl(1, 2));
  VideoCodec codec = TestCodec();
  ASSERT_EQ(module->RegisterSendCodec(&codec, 1, 1200), 0);  // session not started
  CountingBuffer buffer;
  // The error return takes the buffer as well: it is released once and no handle stays behind, so
  // a caller that sees -7 has nothing left to release.
  EXPECT_EQ(Feed(&buffer), -7);
  EXPECT_EQ(buffer.released, 1);
  EXPECT_FALSE(handleKept);
}

TEST_F(IntakeRules, SendSlowlyDropsExactlyOneFrame)
{
  StartModule();
  module->SetDropFrameFlag();
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(Feed(), 0);
  }
  // One flag costs one frame: 4 fed - 1 dropped = 3 encodes. The results of Feed cannot show this,
  // because the dropped frame returns 0 too.
  EXPECT_EQ(encoder.requested.size(), 3u);
}

TEST_F(IntakeRules, FailedEncodeKeepsTheRequestedKeyFrame)
{
  StartModule();
  EXPECT_EQ(Feed(), 0);
  module->FrameTypeRequest(kVideoFrameKey);
  encoder.encodeResult = 1;
  EXPECT_EQ(Feed(), 0);
  encoder.encodeResult = -2;
  EXPECT_EQ(Feed(), -2);
  encoder.encodeResult = 0;
  EXPECT_EQ(Feed(), 0);
  EXPECT_EQ(Feed(), 0);
  // These are the four frames after the request. Results 1 and -2 leave the request pending, the
  // third frame succeeds and uses it up, and the fourth is a delta frame again. The frame fed
  // before the request sits at index 0 and is left out of the comparison.
  const std::vector<VideoFrameType> expected = {kKeyFrame, kKeyFrame, kKeyFrame, kDeltaFrame};
  ASSERT_EQ(encoder.requested.size(), 5u);
  EXPECT_EQ(std::vector<VideoFrameType>(encoder.requested.begin() + 1, encoder.requested.end()),
            expected);
}

TEST_F(IntakeRules, InternalSourceTakesTheRequestAtOnce)
{
  StartModule(kVideoCodecH264, 1);
  const size_t before = encoder.requested.size();
  // No Feed follows. With an internal source the request cannot wait for a captured frame to carry
  // it, so this call itself has to reach the encoder, as a camera-stream picture.
  EXPECT_EQ(module->FrameTypeRequest(kVideoFrameKey), 0);
  ASSERT_EQ(encoder.requested.size(), before + 1);
  EXPECT_EQ(encoder.requested.back(), kKeyFrame);
  EXPECT_EQ(encoder.lastImage.rawType, kRawTypeCameraStream);
}

// Frames fed at a steady rate through the presentation pacing: how many pass.
class SkyloomPacing : public FacadeTest {
 protected:
  // Pacing is switched on by the skip flag together with channel data type 1. The result is the
  // growth of the encoder's request list, so requests made while starting would not count.
  int Passed(int frames, int64_t stepMs)
  {
    StartModule();
    module->SetSkipFrameFlag(1);
    module->SetChannelDataType(1);
    const size_t before = encoder.requested.size();
    for (int i = 0; i < frames; ++i) {
      Feed(nullptr, stepMs);
    }
    return static_cast<int>(encoder.requested.size() - before);
  }
};

TEST_F(SkyloomPacing, FiveFramesPerSecondAllPass)
{
  // The step equals the 200 ms slot, which is the boundary: a frame that arrives just as its slot
  // opens must still pass.
  EXPECT_EQ(Passed(50, 200), 50);
}

TEST_F(SkyloomPacing, ThirtyFramesPerSecondPassAboutOneInSix)
{
  // 300 frames over ten seconds: one per 200 ms slot, give or take the start.
  const int passed = Passed(300, 33);
  // 300 steps of 33 ms span 9900 ms, or 49.5 slots of 200 ms.
  EXPECT_GE(passed, 48);
  EXPECT_LE(passed, 53);
}

TEST_F(SkyloomPacing, ALongGapRestartsTheSchedule)
{
  StartModule();
  module->SetSkipFrameFlag(1);
  module->SetChannelDataType(1);
  for (int i = 0; i < 30; ++i) {
    Feed(nullptr, 33);
  }
  clock.AdvanceMs(600);  // 421 ms or more behind the slot
  const size_t before = encoder.requested.size();
  Feed(nullptr, 33);  // passes and sets the next slot to now + 200
  EXPECT_EQ(encoder.requested.size(), before + 1);
  // If the slot had only moved on by 200 ms from its old place, it would still lie in the past
  // after a lag of 421 ms, and the first of these frames would pass as well.
  for (int i = 0; i < 5; ++i) {
    Feed(nullptr, 33);  // 33..165 ms later: before the slot
  }
  EXPECT_EQ(encoder.requested.size(), before + 1);
  Feed(nullptr, 33);  // 198 ms: still before
  Feed(nullptr, 33);  // 231 ms: in the slot
  EXPECT_EQ(encoder.requested.size(), before + 2);
}

// A packetiser that asks for the next captured frame to be dropped.
class DropAskingPacketizer : public VCMPacketizationCallback {
 public:
  int32_t SendData(const OutgoingData &, int32_t *needDropFrame) override
  {
    *needDropFrame = 1;
    return 0;
  }
  int32_t TranmistRawImage(const RawImage &) override
  {
    return 0;
  }
  int32_t RecordNeedIDR() override
  {
    return 0;
  }
};

TEST_F(IntakeRules, APacketiserDropRequestDropsOneAnnouncedFrame)
{
  StartModule();
  DropAskingPacketizer packetizer;
  ASSERT_EQ(module->RegisterTransportCallback(&packetizer), 0);
  ASSERT_NE(encoder.registered, nullptr);
  uint8_t bytes[8] = {0, 0, 0, 1, 0x41, 1, 2, 3};
  EncodedImage image;
  image.buffer = bytes;
  image.length = sizeof(bytes);
  // The test plays the encoder's part here: it calls the callback the module registered, and the
  // packetiser's answer travels back through it to the module.
  ASSERT_EQ(encoder.registered->Encoded(image, nullptr, nullptr), 0);
  VFrameInfo info = {};
  // Starts at a value that neither answer uses, so the first check shows that the call wrote it.
  int32_t drop = -1;
  EXPECT_EQ(module->IncomingFrameRemind(drop, info), 0);
  EXPECT_EQ(drop, 1);
  EXPECT_EQ(module->IncomingFrameRemind(drop, info), 0);
  EXPECT_EQ(drop, 0);
  // The packetiser is a local that the module was given by pointer, so the module has to go before
  // this scope ends and not later with the fixture.
  module.reset();
}

TEST(IsH264KeyFrame, TheFirstStartCodeDecides)
{
  struct Case {
    std::vector<uint8_t> bytes;
    int32_t expected;
  };
  // The low five bits of the byte after the start code decide, and only 7, a sequence parameter
  // set, counts: 0x67 and 0x27 both give 7, while 0x41 gives 1 and 0x65 gives 5, so even an IDR
  // slice on its own answers 0.
  const std::vector<Case> cases = {
      {{0, 0, 0, 1, 0x67}, 1},
      {{0, 0, 1, 0x67}, 1},
      {{0, 0, 1, 0x41}, 0},
      {{0, 0, 0, 1, 0x65}, 0},
      {{0, 0}, 0},
      {{0, 0, 1}, 0},                       // header byte beyond the buffer
      {{0, 0, 0, 1}, 0},                    // the same with four bytes
      {{9, 9, 0, 0, 1, 0x27}, 1},           // nal_ref_idc bits do not matter
      {{0, 0, 1, 0x41, 0, 0, 1, 0x67}, 0},  // only the first start code counts
      {{1, 2, 3, 4, 5}, 0},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(
        VideoCodingModule::IsH264KeyFrame(c.bytes.data(), static_cast<int32_t>(c.bytes.size())),
        c.expected)
        << ::testing::PrintToString(c.bytes);
  }
  EXPECT_EQ(VideoCodingModule::IsH264KeyFrame(nullptr, 5), 0);
}

}  // namespace
}  // namespace lvx_engine

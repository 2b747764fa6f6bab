// The encoder's codec set-up, controls and destruction on the real modules.
#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "encoder_fixture.h"
#include "vie_effect_filter.h"

namespace lvx_engine {
namespace encoder_test {
namespace {

using SetUpTest = EncoderTest;

// Control calls are made on an encoder over real modules, and their effect is read back through
// its getters, the send module's state or the pictures a recording encoder received. The fixture's
// encoder starts without a codec, so a test either calls SetEncoder itself or installs the
// recording encoder first. The destruction test makes its own encoder, because it has to delete it
// while a channel is still attached.
TEST_F(SetUpTest, SetEncoderRegistersThePayloadTheCodecAndStartsSending)
{
  const VideoCodec codec = Codec(320, 240);
  RtpRtcp *send = encoder_->SendRtpRtcpModule();
  EXPECT_FALSE(send->Sending());
  ASSERT_EQ(encoder_->SetEncoder(codec, 0), 0);
  EXPECT_TRUE(send->Sending());
  EXPECT_EQ(encoder_->GetCodecType(), kVideoCodecH264);

  VideoCodec current = {};
  ASSERT_EQ(encoder_->GetEncoder(current), 0);
  EXPECT_EQ(current.width, 320);
  EXPECT_EQ(current.height, 240);
  int width = 0;
  int height = 0;
  int frameRate = 0;
  ASSERT_EQ(encoder_->GetPreferedFrameSettings(width, height, frameRate), 0);
  EXPECT_EQ(width, 320);
  EXPECT_EQ(height, 240);
  EXPECT_EQ(frameRate, 30);
  // Already sending: a second set-up leaves the module as it is.
  EXPECT_EQ(encoder_->SetEncoder(Codec(640, 480), 0), 0);
  EXPECT_TRUE(send->Sending());
}

TEST_F(SetUpTest, RtpOnlySetUpLeavesTheCodingModuleWithoutCodec)
{
  // The last argument limits the set-up to the RTP side: sending starts, while the coding module
  // still reports codec type 0.
  ASSERT_EQ(encoder_->SetEncoder(Codec(320, 240), 1), 0);
  EXPECT_TRUE(encoder_->SendRtpRtcpModule()->Sending());
  EXPECT_EQ(encoder_->GetCodecType(), 0);
  // No encoder yet: a warning, and success.
  VideoCodec current = {};
  EXPECT_EQ(encoder_->GetEncoder(current), 0);
}

TEST_F(SetUpTest, AFailedSetUpKeepsTheCodecInForce)
{
  ASSERT_EQ(encoder_->SetEncoder(Codec(320, 240), 0), 0);
  // The refused codec has another type as well as no size, so reading back the old type and width
  // proves that nothing of it was kept.
  VideoCodec noSize = Codec(0, 0, kVideoCodecH264Svc);
  EXPECT_EQ(encoder_->SetEncoder(noSize, 0), -1);
  EXPECT_EQ(encoder_->GetCodecType(), kVideoCodecH264);
  VideoCodec current = {};
  ASSERT_EQ(encoder_->GetEncoder(current), 0);
  EXPECT_EQ(current.width, 320);
}

TEST_F(SetUpTest, ExternalEncoderTakesOverAndGivesBackItsPayloadType)
{
  const VideoCodec codec = Codec(320, 240);
  EXPECT_EQ(encoder_->RegisterExternalEncoder(nullptr, codec.plType, 0), -1);
  SetUpRecordingEncoder(codec);
  DeliverUnprocessed(320, 240, 1);
  EXPECT_EQ(recording_.pictures.size(), 1u);
  // The internal encoder codes from here on.
  ASSERT_EQ(encoder_->DeRegisterExternalEncoder(codec.plType), 0);
  VideoCodec current = {};
  ASSERT_EQ(encoder_->GetEncoder(current), 0);
  EXPECT_EQ(current.plType, codec.plType);
  DeliverUnprocessed(320, 240, 2);
  // The second picture went to the internal encoder, so the recording stays at one. The payload
  // type is still registered, which shows that removing the external encoder did not drop the send
  // codec.
  EXPECT_EQ(recording_.pictures.size(), 1u);
}

TEST_F(SetUpTest, DeltaDropRequestsCountDownToZeroAndNoFurther)
{
  // Zero takes one request back and any other value used here adds one. The count runs: refused at
  // 0, then 1, 2, 1, 0, and refused again without going below zero.
  EXPECT_EQ(encoder_->DropDeltaAfterKey(0), -1);
  EXPECT_EQ(encoder_->DropDeltaAfterKey(1), 0);
  EXPECT_EQ(encoder_->DropDeltaAfterKey(1), 0);
  EXPECT_EQ(encoder_->DropDeltaAfterKey(0), 0);
  EXPECT_EQ(encoder_->DropDeltaAfterKey(0), 0);
  EXPECT_EQ(encoder_->DropDeltaAfterKey(0), -1);
}

TEST_F(SetUpTest, EncoderSourceTakesOnlyMinusOneZeroAndOne)
{
  const struct {
    int32_t source;
    int32_t result;
    int32_t stored;
  } cases[] = {{0, 0, 0}, {1, 0, 1}, {2, -1, 1}, {-1, 0, -1}, {-2, -1, -1}};
  // The cases run in order on the same encoder, so a refused value must leave the previous one: 2
  // keeps 1, and -2 keeps -1.
  for (const auto &c : cases) {
    EXPECT_EQ(encoder_->SetEncSrc(c.source), c.result) << c.source;
    int32_t stored = 7;
    EXPECT_EQ(encoder_->GetEncSrc(&stored), 0);
    EXPECT_EQ(stored, c.stored) << c.source;
  }
}

class CountingFilter : public ViEEffectFilter {
 public:
  int Transform(int, uint8_t *, uint32_t, uint32_t, uint32_t) override
  {
    return ++calls;
  }
  int calls = 0;
};

TEST_F(SetUpTest, OneEffectFilterAtATimeSeesEveryDeliveredFrame)
{
  CountingFilter first;
  CountingFilter second;
  // Null means removal, so it fails while no filter is registered and succeeds further down. A
  // second filter is refused rather than replacing the first.
  EXPECT_EQ(encoder_->RegisterEffectFilter(nullptr), -1);
  EXPECT_EQ(encoder_->RegisterEffectFilter(&first), 0);
  EXPECT_EQ(encoder_->RegisterEffectFilter(&second), -1);
  SetUpRecordingEncoder(Codec(320, 240));
  DeliverUnprocessed(320, 240, 1);
  EXPECT_EQ(first.calls, 1);
  EXPECT_EQ(second.calls, 0);
  EXPECT_EQ(encoder_->RegisterEffectFilter(nullptr), 0);
  DeliverUnprocessed(320, 240, 2);
  EXPECT_EQ(first.calls, 1);
}

TEST_F(SetUpTest, ItsOwnRealFrameRateStaysZero)
{
  int frameRate = 5;
  EXPECT_EQ(encoder_->GetEncRealSetFrameRate(frameRate), 0);
  EXPECT_EQ(frameRate, 0);
}

TEST(EncoderDestruction, WithChannelsAttachedNoModuleCallsBackIntoIt)
{
  ProcessThread *processThread = ProcessThread::CreateProcessThread();
  RtpRtcp *child = RtpRtcp::CreateRtpRtcp(2, 0, 0);
  RtpRtcp *send = nullptr;
  {
#if defined(__SANITIZE_ADDRESS__)
    // The encoder leaks its modules on purpose while a channel holds on.
    __lsan::ScopedDisabler leaksExpected;
#endif
    // A plain pointer lets the test choose the moment of destruction, which has to come while the
    // child still uses the send module as its default.
    ViEEncoder *encoder = new ViEEncoder(0, 1, 1, *processThread);
    send = encoder->SendRtpRtcpModule();
    ASSERT_EQ(child->RegisterDefaultModule(send), 0);
    delete encoder;
  }
  // Both modules left the process thread although they stay allocated.
  EXPECT_EQ(processThread->DeRegisterModule(send), -1);
  // Detaching comes after the encoder is gone, so it works only if the send module outlived its
  // owner.
  EXPECT_EQ(child->DeRegisterDefaultModule(), 0);
  RtpRtcp::DestroyRtpRtcp(child);
  ProcessThread::DestroyProcessThread(processThread);
}

}  // namespace
}  // namespace encoder_test
}  // namespace lvx_engine

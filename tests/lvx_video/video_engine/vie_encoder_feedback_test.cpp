// The encoder's key-frame gate, peer feedback, statistics and forwards on the
// real coding, processing and RTP/RTCP modules.
#include <gtest/gtest.h>

#include <vector>

#include "../video_coding/fake_clock.h"
#include "encoder_fixture.h"
#include "lvx_v_globals.h"

namespace lvx_engine {
namespace encoder_test {
namespace {

class FeedbackTest : public EncoderTest {
 protected:
  // The coding module releases its external encoder when it goes.
  ~FeedbackTest() override
  {
    encoder_.reset();
  }
  void SetUp() override
  {
    VideoCodec codec = Codec(320, 240);
    // No periodic key frames within a test.
    codec.keyFrameIntervalSec = 3600;
    ASSERT_EQ(encoder_->RegisterExternalEncoder(&frameTypes_, codec.plType, 0), 0);
    ASSERT_EQ(encoder_->SetEncoder(codec, 0), 0);
    ASSERT_EQ(encoder_->SetSessionStarting(1), 0);
    // The first picture of a session is a key frame whatever was asked.
    DeliverUnprocessed(320, 240, 0);
  }

  // The kind the coding module asked for with the next picture.
  VideoFrameType NextType()
  {
    DeliverUnprocessed(320, 240, static_cast<uint32_t>(frameTypes_.types.size() + 1));
    EXPECT_FALSE(frameTypes_.types.empty());
    return frameTypes_.types.empty() ? kDeltaFrame : frameTypes_.types.back();
  }

  FakeClock clock_{100000};
  FrameTypeEncoder frameTypes_;
};

TEST_F(FeedbackTest, PeerKeyFrameRequestsPassAtMostOnceEvery500Ms)
{
  encoder_->OnReceivedIntraFrameRequest(0, 0);
  EXPECT_EQ(NextType(), kKeyFrame);
  // Dropped, not deferred: the pictures after it stay delta frames.
  clock_.AdvanceMs(100);
  encoder_->OnReceivedIntraFrameRequest(0, 0);
  EXPECT_EQ(NextType(), kDeltaFrame);
  clock_.AdvanceMs(399);
  encoder_->OnReceivedIntraFrameRequest(0, 0);
  EXPECT_EQ(NextType(), kDeltaFrame);
  EXPECT_EQ(NextType(), kDeltaFrame);
  // 500 ms after the one honoured; the dropped ones did not move the gate.
  clock_.AdvanceMs(1);
  encoder_->OnReceivedIntraFrameRequest(0, 0);
  EXPECT_EQ(NextType(), kKeyFrame);
}

TEST_F(FeedbackTest, SendKeyFrameIsNotGated)
{
  encoder_->OnReceivedIntraFrameRequest(0, 0);
  EXPECT_EQ(NextType(), kKeyFrame);
  clock_.AdvanceMs(10);
  EXPECT_EQ(encoder_->SendKeyFrame(), 0);
  EXPECT_EQ(NextType(), kKeyFrame);
}

TEST_F(FeedbackTest, RequestMessagesChooseTheFrameTypeAndCountAcknowledgements)
{
  struct Case {
    uint8_t message;
    VideoFrameType expected;
    uint16_t acknowledged;
  };
  const Case cases[] = {
      {0, kKeyFrame, 0},
      {255, kKeyFrame, 1},
      {static_cast<uint8_t>(kVideoFrameReference), kReferenceFrame, 1},
      {255, kKeyFrame, 2},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.message);
    clock_.AdvanceMs(500);
    encoder_->OnReceivedIntraFrameRequest(0, c.message);
    EXPECT_EQ(NextType(), c.expected);
    uint8_t frameRate = 0;
    uint16_t bitRate = 0;
    uint16_t acknowledged = 0;
    encoder_->GetEncodingFpsAndRate(1000, frameRate, bitRate, acknowledged);
    EXPECT_EQ(acknowledged, c.acknowledged);
  }
}

TEST_F(FeedbackTest, AcknowledgementCountStopsAtItsLimit)
{
  for (uint32_t i = 0; i < 0xFFFF + 2; ++i) {
    clock_.AdvanceMs(500);
    encoder_->OnReceivedIntraFrameRequest(0, 255);
  }
  uint8_t frameRate = 0;
  uint16_t bitRate = 0;
  uint16_t acknowledged = 0;
  encoder_->GetEncodingFpsAndRate(1000, frameRate, bitRate, acknowledged);
  EXPECT_EQ(acknowledged, 0xFFFF);
  // Still a key frame at the limit.
  EXPECT_EQ(NextType(), kKeyFrame);
}

TEST_F(FeedbackTest, DropFrameRequestDropsTheNextPictureOnly)
{
  const size_t before = frameTypes_.types.size();
  encoder_->OnReceivedDropFrameRequest(0);
  DeliverUnprocessed(320, 240, 50);
  EXPECT_EQ(frameTypes_.types.size(), before);
  DeliverUnprocessed(320, 240, 51);
  EXPECT_EQ(frameTypes_.types.size(), before + 1);
}

// Restores the scene mode the rest of the suite runs in.
class SceneMode {
 public:
  explicit SceneMode(int8_t mode) : saved_(g_sceneMode)
  {
    g_sceneMode = mode;
  }
  ~SceneMode()
  {
    g_sceneMode = saved_;
  }

 private:
  int8_t saved_;
};

TEST_F(FeedbackTest, SceneModes3And4ReportTheSendCodecsPictureSize)
{
  struct Case {
    int8_t mode;
    bool codecSize;
  };
  for (const Case c : {Case{0, false}, Case{3, true}, Case{4, true}}) {
    SCOPED_TRACE(c.mode);
    SceneMode scene(c.mode);
    uint32_t width = 0;
    uint32_t height = 0;
    int32_t frameRate = 0;
    int32_t bitRate = 0;
    uint32_t periodMs = 0;
    encoder_->GetCurEncStatus(kVieStatusCurrent, width, height, frameRate, bitRate, periodMs);
    LVX_V_ENC_CHR_ENCODE_STATISTICS statistics = {};
    EXPECT_EQ(encoder_->GetChrEncoderStatistics(&statistics), 0);
    EXPECT_EQ(statistics.uiImageWidth, width);
    EXPECT_EQ(statistics.uiImageHeight, height);
    if (c.codecSize) {
      EXPECT_EQ(width, 320u);
      EXPECT_EQ(height, 240u);
    } else {
      EXPECT_NE(width, 320u);
    }
  }
}

TEST_F(FeedbackTest, ChrStatisticsTakeTheSendCodecsRatesAndTheFramesDelivered)
{
  NextType();
  LVX_V_ENC_CHR_ENCODE_STATISTICS statistics = {};
  ASSERT_EQ(encoder_->GetChrEncoderStatistics(&statistics), 0);
  EXPECT_EQ(statistics.uiEncFrameCounts, 2u);
  EXPECT_EQ(statistics.uiEncMaxBitRateSet, 2000u);
  EXPECT_LE(statistics.uiEncMinBitRateSet, 100u);
  EXPECT_LE(statistics.uiEncMinBitRateSet, statistics.uiArsBitRateSet);
}

TEST_F(FeedbackTest, ChrEncoderParamsNeedARecord)
{
  EXPECT_EQ(encoder_->SetChrEncoderParams(1, nullptr), -1);
  LVX_V_ENC_VCM_CHR_PARAMS params = {};
  EXPECT_EQ(encoder_->SetChrEncoderParams(1, &params), 0);
}

}  // namespace
}  // namespace encoder_test
}  // namespace lvx_engine

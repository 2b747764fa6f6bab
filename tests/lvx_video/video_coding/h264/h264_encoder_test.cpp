// The software adapter over the real encoder core: queueing, refusals, rate,
// key-frame and quality control, frame kinds and statistics.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "corvane_platform.h"
#include "h264_test_support.h"
#include "trace_sink.h"

namespace {

using h264_test::Collector;
using h264_test::MakeCodec;
using h264_test::Picture;
using lvx_engine::H264Encoder;
using lvx_engine::VideoFrameType;

// Drives the encoder through its public calls and checks return codes, trace records and the
// frames that reach the collector. Encode only queues a picture; the frame arrives later on the
// encoder's own thread, so tests wait on the collector or on a trace record before they look. Init
// stores the settings in codec_, and EncodeOne builds its pictures from that size, so Init has to
// come before EncodeOne. SetUp registers the callback once, ahead of any Init, and TearDown
// releases the encoder before the base class takes its part down.
class H264EncoderTest : public lvx_test::TracedTest {
 protected:
  void SetUp() override
  {
    TracedTest::SetUp();
    encoder_.RegisterEncodeCompleteCallback(&collector_);
  }
  void TearDown() override
  {
    encoder_.Release();
    TracedTest::TearDown();
  }

  // Hands the encoder the address of the fixture's copy, which lives as long as the encoder does.
  // The result is returned unchecked so that the caller can assert on it.
  int32_t Init(const lvx_engine::VideoCodec &codec, int32_t longTermRef = 0)
  {
    codec_ = codec;
    return encoder_.InitEncode(&codec_, 1, 1200, longTermRef);
  }
  // Encodes one picture and waits until it comes out.
  void EncodeOne(int index, VideoFrameType requested = lvx_engine::kDeltaFrame)
  {
    Picture picture(codec_.width, codec_.height, index);
    // The count is read before Encode because the frame can arrive on the other thread before
    // Encode returns. Read afterwards, it could already include this frame, and the wait would be
    // for one too many.
    const size_t before = collector_.Frames().size();
    VideoFrameType frameType = requested;
    // A failed ASSERT leaves only this helper; the calling test goes on with its next line.
    ASSERT_EQ(encoder_.Encode(picture.image(), nullptr, frameType, 0), 0);
    ASSERT_TRUE(collector_.WaitFrames(before + 1));
  }
  // Indices count from the first frame collected in the test, not from the last Init, so a key
  // frame after a second Init shows up at its overall position.
  std::vector<size_t> KeyFrames()
  {
    std::vector<size_t> keys;
    const std::vector<h264_test::SeenFrame> frames = collector_.Frames();
    for (size_t i = 0; i < frames.size(); ++i) {
      if (frames[i].frameType == lvx_engine::kKeyFrame) {
        keys.push_back(i);
      }
    }
    return keys;
  }

  lvx_engine::VideoCodec codec_{};
  Collector collector_;
  // Declared after collector_ and therefore destroyed before it, so the callback object outlives
  // the encoder that calls it.
  H264Encoder encoder_;
};

TEST_F(H264EncoderTest, RefusesBadSettingsWithTheirRecords)
{
  struct Case {
    const char *name;
    // The lambdas capture nothing, so they convert to this plain function pointer. Each one spoils
    // a single setting of an otherwise accepted codec, which ties the refusal to that setting.
    void (*change)(lvx_engine::VideoCodec &);
    int32_t cores;
    const char *record;
  } cases[] = {
      {"frame rate 0", [](lvx_engine::VideoCodec &c) { c.maxFramerate = 0; }, 1,
       "inst->maxFramerate:0"},
      {"frame rate 61", [](lvx_engine::VideoCodec &c) { c.maxFramerate = 61; }, 1,
       "inst->maxFramerate:61"},
      {"width 0", [](lvx_engine::VideoCodec &c) { c.width = 0; }, 1,
       "inst->width:0,inst->height:144"},
      {"no cores", [](lvx_engine::VideoCodec &) {}, 0, "numberOfCores:0"},
  };
  for (const Case &c : cases) {
    lvx_engine::VideoCodec codec = MakeCodec(176, 144);
    c.change(codec);
    EXPECT_EQ(encoder_.InitEncode(&codec, c.cores, 1200, 0), -4) << c.name;
    Flush();
    // The sink is not cleared between cases, so a count of 1 needs a different record text for
    // every row.
    EXPECT_EQ(sink_.Count(c.record, 1), 1) << c.name;
  }
  EXPECT_EQ(encoder_.InitEncode(nullptr, 1, 1200, 0), -4);
  Flush();
  EXPECT_EQ(sink_.Count("inst == NULL", 1), 1);
}

// SetUp has registered the callback but Init was not called, and the arguments are ones an
// initialised encoder takes, so -7 can come only from the missing initialisation.
TEST_F(H264EncoderTest, NotInitialisedOperationsAnswerMinusSeven)
{
  Picture picture(176, 144, 0);
  VideoFrameType frameType = lvx_engine::kDeltaFrame;
  EXPECT_EQ(encoder_.Encode(picture.image(), nullptr, frameType, 0), -7);
  EXPECT_EQ(encoder_.SetRates(800, 30), -7);
  EXPECT_EQ(encoder_.SetKeyFramePeriod(lvx_engine::keyFramePeriod(30)), -7);
  EXPECT_EQ(encoder_.SetCodecQuality(lvx_engine::codecQuality(1)), -7);
  EXPECT_EQ(encoder_.Reset(), -7);
  EXPECT_EQ(encoder_.EnableH264FaseMode(0), -7);
  EXPECT_EQ(encoder_.SetH264ThreadNumber(1), -7);
}

TEST_F(H264EncoderTest, RefusesPicturesThatDoNotFitOrLackData)
{
  ASSERT_EQ(Init(MakeCodec(176, 144)), 0);
  struct Case {
    const char *name;
    // For 176x144 a full I420 picture is 176 * 144 * 3 / 2 = 38016 bytes. The second row passes
    // 25344, which is the luma plane alone.
    uint32_t width, height, length;
    bool nullBuffer;
    int32_t result;
  } cases[] = {
      {"null buffer", 176, 144, 176 * 144 * 3 / 2, true, -4},
      {"shorter than the picture", 176, 144, 176 * 144, false, -4},
      {"larger than a holder", 2560, 1442, 2560 * 1442 * 3 / 2, false, -4},
      {"longer than a holder", 176, 144, lvx_engine::kH264HolderSize + 1, false, -4},
  };
  std::vector<uint8_t> data(2560 * 1442 * 3 / 2, 16);
  for (const Case &c : cases) {
    lvx_engine::RawImage image;
    image.width = c.width;
    image.height = c.height;
    image.buffer = c.nullBuffer ? nullptr : data.data();
    image.length = c.length;
    // The full allocation is stated in every row, so the refusal has to come from the buffer
    // pointer, the dimensions or the length.
    image.size = static_cast<uint32_t>(data.size());
    VideoFrameType frameType = lvx_engine::kDeltaFrame;
    EXPECT_EQ(encoder_.Encode(image, nullptr, frameType, 0), c.result) << c.name;
  }
  // This encoder is initialised but has no callback. Encode then answers -7, the same code as
  // without initialisation, rather than -4 for a bad argument.
  H264Encoder unregistered;
  lvx_engine::VideoCodec codec = MakeCodec(176, 144);
  ASSERT_EQ(unregistered.InitEncode(&codec, 1, 1200, 0), 0);
  Picture picture(176, 144, 0);
  VideoFrameType frameType = lvx_engine::kDeltaFrame;
  EXPECT_EQ(unregistered.Encode(picture.image(), nullptr, frameType, 0), -7);
  EXPECT_TRUE(collector_.Frames().empty());
}

TEST_F(H264EncoderTest, ThirdPictureWithBothHoldersTakenIsDropped)
{
  ASSERT_EQ(Init(MakeCodec(176, 144)), 0);
  // With the callback blocked, the first picture keeps its holder and the second takes the other
  // one. The third is dropped although its Encode returns 0, so the loss shows only in the time
  // stamps and counts below.
  collector_.Hold(true);
  Picture first(176, 144, 1), second(176, 144, 2), third(176, 144, 3);
  VideoFrameType frameType = lvx_engine::kDeltaFrame;
  ASSERT_EQ(encoder_.Encode(first.image(), nullptr, frameType, 0), 0);
  // The thread holds the first holder while Encoded waits.
  ASSERT_TRUE(sink_.WaitFor("Request enc Key Frame!"));
  ASSERT_EQ(encoder_.Encode(second.image(), nullptr, frameType, 0), 0);
  EXPECT_EQ(encoder_.Encode(third.image(), nullptr, frameType, 0), 0);
  collector_.Hold(false);
  ASSERT_TRUE(collector_.WaitFrames(2));
  // This wait is meant to time out, so a passing run spends the full 300 ms here.
  EXPECT_FALSE(collector_.WaitFrames(3, std::chrono::milliseconds(300)));
  const std::vector<h264_test::SeenFrame> frames = collector_.Frames();
  // The picture's time stamp is wider than 32 bits and the frame carries the low half: picture 1
  // has 0x100000000 + 3000 and arrives as 3000.
  EXPECT_EQ(frames[0].timeStamp, static_cast<uint32_t>(first.image().timeStamp));
  EXPECT_EQ(frames[1].timeStamp, static_cast<uint32_t>(second.image().timeStamp));
  EXPECT_EQ(collector_.RawImages(), 2);
}

TEST_F(H264EncoderTest, FrameRecordCarriesHeightFirstAndNoExtraInformation)
{
  ASSERT_EQ(Init(MakeCodec(176, 144)), 0);
  EncodeOne(0);
  EncodeOne(1);
  for (const h264_test::SeenFrame &frame : collector_.Frames()) {
    // The picture is 176 wide and 144 high, so the frame's encodedWidth holds the height and
    // encodedHeight the width. The size change test relies on the same order.
    EXPECT_EQ(frame.encodedWidth, 144u);
    EXPECT_EQ(frame.encodedHeight, 176u);
    EXPECT_EQ(frame.rotation, 90);
    EXPECT_TRUE(frame.nullInfo);
    EXPECT_EQ(frame.referenceFlag, 0);
  }
  EXPECT_EQ(KeyFrames(), std::vector<size_t>{0});
  // The caller asked for kDeltaFrame. The reported kind follows what was coded, not what was
  // requested.
  EXPECT_EQ(collector_.Frames()[1].frameType, lvx_engine::kReferenceFrame);
}

TEST_F(H264EncoderTest, KeyFrameRequestsFromCallerAndRecording)
{
  struct Sink {
    static void Log(int, const char *, const char *text, void *user)
    {
      if (strstr(text, "Need Fir") != nullptr) {
        ++*static_cast<std::atomic<int> *>(user);
      }
    }
  };
  // Atomic because the log function may be called from the encoding thread while the test runs on
  // its own.
  std::atomic<int> needFir{0};
  CorvanePlatform_SetLogSink(Sink::Log, &needFir);
  ASSERT_EQ(Init(MakeCodec(176, 144)), 0);
  EncodeOne(0);
  EncodeOne(1);
  EncodeOne(2, lvx_engine::kKeyFrame);
  EncodeOne(3);
  // The collector keeps answering 1 until it is told otherwise, so it must go back to 0 before
  // picture 5 or that one would be a key frame too.
  collector_.SetNeedIdr(1);
  EncodeOne(4);
  collector_.SetNeedIdr(0);
  EncodeOne(5);
  // The sink holds a pointer to needFir, a local variable, so it has to be removed before the test
  // returns.
  CorvanePlatform_SetLogSink(nullptr, nullptr);
  EXPECT_EQ(KeyFrames(), (std::vector<size_t>{0, 2, 4}));
  // Pictures 0, 2 and 4 are key frames, yet the text is logged once in the whole run.
  EXPECT_EQ(needFir.load(), 1);
}

TEST_F(H264EncoderTest, SizeChangeInTheStreamForcesKeyFrame)
{
  // The maximum of 352x288 leaves room for the larger pictures that follow without another Init.
  ASSERT_EQ(Init(MakeCodec(176, 144, 352, 288)), 0);
  EncodeOne(0);
  EncodeOne(1);
  // Only the size EncodeOne uses for its next Picture changes. The encoder has to notice it from
  // the picture itself.
  codec_.width = 352;
  codec_.height = 288;
  EncodeOne(2);
  EncodeOne(3);
  EXPECT_EQ(KeyFrames(), (std::vector<size_t>{0, 2}));
  EXPECT_EQ(collector_.Frames()[2].encodedWidth, 288u);
  EXPECT_EQ(collector_.Frames()[2].encodedHeight, 352u);
}

TEST_F(H264EncoderTest, SetRatesChecksAndLimits)
{
  lvx_engine::VideoCodec codec = MakeCodec(176, 144);
  codec.startBitrate = 500;
  codec.maxBitrate = 1000;
  ASSERT_EQ(Init(codec), 0);
  struct Case {
    uint32_t bitRate, frameRate;
    int32_t result;
    uint32_t bitRateSet;
  } cases[] = {
      {800, 0, -4, 500},          //
      {800, 61, -4, 500},         //
      {800, 0xFFFFFFFF, 0, 800},  // bit rate only
      {1500, 25, 0, 1000},        // limited to the maximum
      {600, 1, 0, 600},           //
  };
  // Refused calls must leave the rate in force alone: after both -4 rows the statistics still show
  // the starting 500. The rows build on each other, so their order matters.
  for (const Case &c : cases) {
    EXPECT_EQ(encoder_.SetRates(c.bitRate, c.frameRate), c.result)
        << c.bitRate << "/" << c.frameRate;
    LVX_V_ENC_CHR_ENCODE_STATISTICS stats{};
    encoder_.GetChrEncoderStatistics(&stats);
    EXPECT_EQ(stats.uiEncCurrentBitRateSet, c.bitRateSet) << c.bitRate << "/" << c.frameRate;
    EXPECT_EQ(stats.uiEncMaxBitRateSet, 1000u);
  }
  Flush();
  // The bit-rate-only call kept 30 frames/s, the next one found it.
  EXPECT_EQ(sink_.Count("newBitRateKbit:1500, newFrameRate:25, iLastCfgBitRate:800, "
                        "iLastCfgFrameRate:30"),
            1);
  // The last bit rate reads 1000, not 1500: the limited value is what gets remembered.
  EXPECT_EQ(sink_.Count("newBitRateKbit:600, newFrameRate:1, iLastCfgBitRate:1000, "
                        "iLastCfgFrameRate:25"),
            1);
}

TEST_F(H264EncoderTest, ThreeLayerRatioModeFollowsBitsPerFrame)
{
  lvx_engine::VideoCodec codec = MakeCodec(1280, 720);
  codec.codecMode = 2;
  codec.codecSpecific.H264.temporalLayerMode = 3;
  codec.startBitrate = 2000;
  // The maximum lies above every bit rate in the table, so limiting never alters the quotient.
  codec.maxBitrate = 4000;
  ASSERT_EQ(Init(codec), 0);
  struct Case {
    // The mode follows bitRate / frameRate. 1900 / 25 = 76 gives mode 1 while 1875 / 25 = 75
    // already gives mode 2, so 75 itself belongs to the lower side. The 0xFFFFFFFF row needs the
    // row before it to have set 25 frames/s.
    uint32_t bitRate, frameRate, mode;
  } cases[] = {
      {2000, 25, 1},          // 80 bits per frame
      {1750, 25, 2},          // 70
      {1625, 25, 3},          // 65
      {2000, 0xFFFFFFFF, 1},  // the 25 frames/s in force: 80 again, not 0
      {1900, 25, 1},          // 76
      {1875, 25, 2},          // exactly 75
  };
  for (const Case &c : cases) {
    // Several rows expect the same mode, so without clearing, the counts would add up past 1.
    sink_.Clear();
    ASSERT_EQ(encoder_.SetRates(c.bitRate, c.frameRate), 0);
    Flush();
    EXPECT_EQ(sink_.Count("encRatio:" + std::to_string(c.mode)), 1)
        << c.bitRate << "/" << c.frameRate;
  }
}

TEST_F(H264EncoderTest, KeyFramePeriodRestoresTheFirstValue)
{
  lvx_engine::VideoCodec codec = MakeCodec(176, 144);
  codec.codecSpecific.H264.keyFrameInterval = 4;
  ASSERT_EQ(Init(codec), 0);
  EXPECT_EQ(encoder_.SetKeyFramePeriod(lvx_engine::keyFramePeriod(301)), -4);
  EXPECT_EQ(encoder_.SetKeyFramePeriod(lvx_engine::keyFramePeriod(100)), 0);
  EXPECT_EQ(encoder_.SetKeyFramePeriod(lvx_engine::keyFramePeriod(200)), 0);
  // Restoring goes back to the interval of 4 given at Init, not to the 100 that was in force
  // before 200. With 100, only picture 0 of the nine would be a key frame.
  EXPECT_EQ(encoder_.SetKeyFramePeriod(lvx_engine::kKeyFramePeriodRestore), 0);
  for (int i = 0; i < 9; ++i) {
    EncodeOne(i);
  }
  EXPECT_EQ(KeyFrames(), (std::vector<size_t>{0, 4, 8}));
}

TEST_F(H264EncoderTest, QualityTheCoreRefusesIsTakenBack)
{
  ASSERT_EQ(Init(MakeCodec(176, 144)), 0);
  // 5 is refused as an argument with -4, while 3 gets as far as the core and fails with -1.
  EXPECT_EQ(encoder_.SetCodecQuality(lvx_engine::codecQuality(5)), -4);
  EXPECT_EQ(encoder_.SetCodecQuality(lvx_engine::codecQuality(3)), -1);
  EXPECT_EQ(encoder_.SetCodecQuality(lvx_engine::codecQuality(2)), 0);
  EXPECT_EQ(encoder_.SetCodecQuality(lvx_engine::kCodecQualityRestore), 0);
  Flush();
  // The text stops before the core's result code, so the test does not depend on its value. The
  // next record starts from old 1 again, which shows that the refused 3 was not kept.
  EXPECT_EQ(sink_.Count("#H264_soft# change quality,old 1 new 3 result ", 1), 1);
  EXPECT_EQ(sink_.Count("#H264_soft# change quality,old 1 new 2 result 0", 1), 1);
  EXPECT_EQ(sink_.Count("#H264_soft# change quality,old 2 new 1 result 0", 1), 1);
}

TEST_F(H264EncoderTest, SecondInitWithNewRatesKeepsTheInstance)
{
  ASSERT_EQ(Init(MakeCodec(176, 144)), 0);
  EncodeOne(0);
  EncodeOne(1);
  // Only the bit rates differ from the first Init, so picture 2 continues the stream. The profile
  // change from 66 to 100 further down is what brings a new instance.
  lvx_engine::VideoCodec rates = MakeCodec(176, 144);
  rates.startBitrate = 300;
  rates.maxBitrate = 400;
  ASSERT_EQ(Init(rates), 0);
  EncodeOne(2);
  lvx_engine::VideoCodec profile = MakeCodec(176, 144);
  profile.codecSpecific.H264.profile = 100;
  ASSERT_EQ(Init(profile), 0);
  EncodeOne(3);
  // A new instance starts with an IDR; the kept one goes on with P frames.
  EXPECT_EQ(KeyFrames(), (std::vector<size_t>{0, 3}));
  LVX_V_ENC_CHR_ENCODE_STATISTICS stats{};
  encoder_.GetChrEncoderStatistics(&stats);
  // The last Init went back to MakeCodec's starting rate of 800; the 300 from the Init before it
  // must not linger.
  EXPECT_EQ(stats.uiEncCurrentBitRateSet, 800u);
}

TEST_F(H264EncoderTest, LowRateModeReportsItsOwnKind)
{
  lvx_engine::VideoCodec codec = MakeCodec(176, 144);
  codec.codecMode = 1;
  codec.startBitrate = 10;
  codec.maxBitrate = 100;
  codec.maxFramerate = 1;
  ASSERT_EQ(Init(codec), 0);
  EncodeOne(0);
  EncodeOne(1);
  // Going from 10 to 20 kbit/s at the same frame rate is enough to leave the low-rate kind. Until
  // then even the first frame reports kLowRateFrame, so KeyFrames() would not list it.
  ASSERT_EQ(encoder_.SetRates(20, 1), 0);
  EncodeOne(2);
  const std::vector<h264_test::SeenFrame> frames = collector_.Frames();
  EXPECT_EQ(frames[0].frameType, lvx_engine::kLowRateFrame);
  EXPECT_EQ(frames[1].frameType, lvx_engine::kLowRateFrame);
  EXPECT_NE(frames[2].frameType, lvx_engine::kLowRateFrame);
}

TEST_F(H264EncoderTest, RequestedLongTermReferenceMarksOneFrame)
{
  lvx_engine::VideoCodec codec = MakeCodec(176, 144);
  codec.codecSpecific.H264.numShortTermRefs = 1;
  codec.codecSpecific.H264.numLongTermRefs = 1;
  codec.codecSpecific.H264.longTermRefInterval = 2;
  ASSERT_EQ(Init(codec, 1), 0);
  for (int i = 0; i < 4; ++i) {
    EncodeOne(i);
  }
  // The request holds for one picture: frame 4 carries the flag and frame 5 is back to 0.
  encoder_.SetNextFrameRef(0);
  EncodeOne(4);
  EncodeOne(5);
  const std::vector<h264_test::SeenFrame> frames = collector_.Frames();
  EXPECT_EQ(frames[4].referenceFlag, 1);
  EXPECT_EQ(frames[5].referenceFlag, 0);
  Flush();
  EXPECT_EQ(sink_.Count("Build ref,0x0", 1), 1);
}

TEST_F(H264EncoderTest, StatisticsCountWhatWasDelivered)
{
  LVX_V_ENC_CHR_ENCODE_STATISTICS before{};
  encoder_.GetChrEncoderStatistics(&before);
  ASSERT_EQ(Init(MakeCodec(176, 144)), 0);
  for (int i = 0; i < 5; ++i) {
    EncodeOne(i);
  }
  LVX_V_ENC_CHR_ENCODE_STATISTICS after{};
  encoder_.GetChrEncoderStatistics(&after);
  uint64_t bytes = 0;
  for (const h264_test::SeenFrame &frame : collector_.Frames()) {
    bytes += frame.bytes.size();
  }
  // Counters are compared as differences, so the test holds whatever they showed before Init.
  EXPECT_EQ(after.uiEncFrameCounts - before.uiEncFrameCounts, 5u);
  EXPECT_EQ(after.uiSndFirFrameCount - before.uiSndFirFrameCount, 1u);
  EXPECT_EQ(after.uiEncBytesOut - before.uiEncBytesOut, bytes);
  EXPECT_LE(after.uiMinEncodeDelay, after.uiMaxEncodeDelay);
  EXPECT_LE(after.uiMeanEncodeDelay, after.uiMaxEncodeDelay);
  // A 0 ms threshold counts every encode that took any time; a large one none.
  LVX_V_ENC_CHR_SOFT_ENCODE_PARAMS params{100000};
  // At 100000 ms no encode here counts as late, so the next frame must leave the overtime count
  // unchanged.
  EXPECT_EQ(encoder_.SetChrSoftEncParams(&params), 0);
  EncodeOne(5);
  LVX_V_ENC_CHR_ENCODE_STATISTICS last{};
  encoder_.GetChrEncoderStatistics(&last);
  EXPECT_EQ(last.uiEncDelayOverTimeCnt, after.uiEncDelayOverTimeCnt);
  params.uiEncDelayOverTimeInterval = 0;
  encoder_.SetChrSoftEncParams(&params);
}

TEST_F(H264EncoderTest, NothingArrivesAfterRelease)
{
  ASSERT_EQ(Init(MakeCodec(176, 144)), 0);
  collector_.Hold(true);
  Picture first(176, 144, 1), second(176, 144, 2);
  VideoFrameType frameType = lvx_engine::kDeltaFrame;
  ASSERT_EQ(encoder_.Encode(first.image(), nullptr, frameType, 0), 0);
  ASSERT_TRUE(sink_.WaitFor("Request enc Key Frame!"));
  ASSERT_EQ(encoder_.Encode(second.image(), nullptr, frameType, 0), 0);
  // Release runs on a thread of its own because the encoding thread is held in the callback, and
  // this thread has to stay free to lift the hold.
  std::thread release([this] { EXPECT_EQ(encoder_.Release(), 0); });
  // Gives Release time to begin before the hold ends. Otherwise the queued second picture could
  // still be encoded.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  collector_.Hold(false);
  release.join();
  EXPECT_EQ(collector_.Frames().size(), 1u);  // the queued picture is discarded
  EXPECT_EQ(encoder_.Encode(second.image(), nullptr, frameType, 0), -7);
  // The callback is not registered again, so the registration has to survive Release for frame 3
  // to arrive.
  ASSERT_EQ(Init(MakeCodec(176, 144)), 0);
  EncodeOne(3);
  EXPECT_EQ(collector_.Frames().size(), 2u);
}

TEST_F(H264EncoderTest, ResetAndFastModeAsTheCoreAllows)
{
  ASSERT_EQ(Init(MakeCodec(176, 144)), 0);
  EncodeOne(0);
  EXPECT_EQ(encoder_.Reset(), 0);
  EncodeOne(1);
  EXPECT_EQ(encoder_.EnableH264FaseMode(0), 0);
  // The core refuses fast encoding: the changed record fails from then on.
  EXPECT_EQ(encoder_.EnableH264FaseMode(1), -1);
  // The same call with the same values succeeds after the next Init, so it is the refused fast
  // mode that makes it fail here.
  EXPECT_EQ(encoder_.SetRates(700, 30), -1);
  EXPECT_EQ(encoder_.SetH264ThreadNumber(2), -1);
  ASSERT_EQ(Init(MakeCodec(176, 144)), 0);
  EXPECT_EQ(encoder_.SetRates(700, 30), 0);
  EXPECT_EQ(encoder_.SetH264ThreadNumber(1), 0);
  EncodeOne(2);
  // Picture 1 is a key frame because of Reset. Picture 2 is one because the Init after the refusal
  // starts afresh, although its settings equal the first ones.
  EXPECT_EQ(KeyFrames(), (std::vector<size_t>{0, 1, 2}));
}

}  // namespace

// Streams of the software adapter checked by ffmpeg and ffprobe.
#include <gtest/gtest.h>

#include "h264_test_support.h"
#include "parse_h264.h"
#include "test_dir.h"
#include "test_support.h"

namespace {

using h264_test::Collector;
using h264_test::Picture;
using h264_test::SeenFrame;
using lvx_engine::H264Encoder;

// Encodes pictures, writes the collected frames to a scratch file and lets ffmpeg and ffprobe read
// them back, so that what the adapter reports about key frames, sizes and references is compared
// with an independent decoder. Parameter sets built without an encoder go through the same file
// and header trace. The callback is registered in SetUp, and each test initialises the encoder
// with its own settings.
class H264StreamTest : public ::testing::Test {
 protected:
  void SetUp() override
  {
    REQUIRE_TOOL("ffmpeg");
    REQUIRE_TOOL("ffprobe");
    encoder_.RegisterEncodeCompleteCallback(&collector_);
  }
  // The wait is for i + 1 frames in total, so first must equal the number already collected: after
  // 25 pictures the next call starts at 25. Waiting for each frame also keeps the queue from
  // filling up and dropping pictures.
  void Encode(uint32_t width, uint32_t height, int first, int count)
  {
    for (int i = first; i < first + count; ++i) {
      Picture picture(width, height, i);
      lvx_engine::VideoFrameType frameType = lvx_engine::kDeltaFrame;
      ASSERT_EQ(encoder_.Encode(picture.image(), nullptr, frameType, 0), 0);
      ASSERT_TRUE(collector_.WaitFrames(static_cast<size_t>(i + 1)));
    }
  }
  std::string Path(const char *name) const
  {
    return dir_.path() + "/" + name;
  }

  lvx_test::ScratchDir dir_;
  Collector collector_;
  H264Encoder encoder_;
};

TEST_F(H264StreamTest, DecodesSilentlyWithKeyFramesWhereTheAdapterSaysSo)
{
  lvx_engine::VideoCodec codec = h264_test::MakeCodec(176, 144, 352, 288);
  codec.codecSpecific.H264.keyFrameInterval = 10;
  ASSERT_EQ(encoder_.InitEncode(&codec, 1, 1200, 0), 0);
  Encode(176, 144, 0, 25);
  // The size change makes picture 25 a key frame and restarts the interval of 10. The next one
  // would be due at 35, past the last picture 34; a count that ran on would give one at 30.
  Encode(352, 288, 25, 10);
  encoder_.Release();
  const std::vector<SeenFrame> frames = collector_.Frames();
  const std::string stream = Path("stream.h264");
  h264_test::WriteStream(stream, frames);

  EXPECT_TRUE(h264_test::DecodesSilently(stream));
  const h264_test::Probed probed = h264_test::ProbeFrames(stream);
  // Has to stop the test on a mismatch, since the loop below indexes probed.sizes by frame number.
  ASSERT_EQ(probed.sizes.size(), frames.size());
  std::vector<size_t> reportedKeys;
  for (size_t i = 0; i < frames.size(); ++i) {
    EXPECT_EQ(probed.sizes[i], i < 25 ? "176,144" : "352,288") << i;
    if (frames[i].frameType == lvx_engine::kKeyFrame) {
      reportedKeys.push_back(i);
    }
  }
  EXPECT_EQ(probed.keys, (std::vector<size_t>{0, 10, 20, 25}));
  EXPECT_EQ(reportedKeys, probed.keys);

  // Every slice's nal_ref_idc as the decoder reads it, against the adapter's kind.
  const std::string trace = h264_test::TraceHeaders(stream);
  const std::vector<int> types = h264_test::TracedValues(trace, "nal_unit_type");
  const std::vector<int> refs = h264_test::TracedValues(trace, "nal_ref_idc");
  ASSERT_EQ(types.size(), refs.size());
  std::vector<int> sliceRefs;
  for (size_t i = 0; i < types.size(); ++i) {
    // Types 1 and 5 are the non-IDR and IDR slices. Parameter sets have a nal_ref_idc as well and
    // would shift the list against the frames if they were kept.
    if (types[i] == 1 || types[i] == 5) {
      sliceRefs.push_back(refs[i] != 0 ? 1 : 0);
    }
  }
  // Holds only when every frame is a single slice, which the comparison by index below depends on.
  ASSERT_EQ(sliceRefs.size(), frames.size());
  for (size_t i = 0; i < frames.size(); ++i) {
    // Key frames have a kind of their own that says nothing about nal_ref_idc, so only the other
    // frames are compared.
    if (frames[i].frameType != lvx_engine::kKeyFrame) {
      EXPECT_EQ(frames[i].frameType == lvx_engine::kReferenceFrame, sliceRefs[i] == 1) << i;
      EXPECT_EQ(encoder_.IsReferenceFrame(frames[i].bytes.data()), sliceRefs[i]) << i;
    }
  }
}

TEST_F(H264StreamTest, CombinedSpsAndPpsParseForProfilesAndSizes)
{
  struct Case {
    int32_t width, height, profile, level;
    // The coded height is a multiple of 16 and one chroma row covers two luma rows. 360 rows are
    // coded as 368, and the 8 surplus rows make 4; 1080 becomes 1088, again 4. 144 and 720 divide
    // evenly and need no cropping.
    int cropBottom;  // in chroma rows, as the SPS carries it
  } cases[] = {
      {176, 144, 66, 10, 0},
      {640, 360, 66, 30, 4},
      {1280, 720, 100, 31, 0},
      {1920, 1080, 100, 40, 4},
  };
  for (const Case &c : cases) {
    uint8_t buffer[IXJ264E_SPSPPS_BUF_SIZE] = {};
    int32_t length = 0;
    ASSERT_EQ(
        lvx_engine::_Enc_CombineSpsInfo(c.width, c.height, c.profile, c.level, buffer, &length), 0)
        << c.width << "x" << c.height;
    ASSERT_GT(length, 8);
    SeenFrame frame{};
    frame.bytes.assign(buffer, buffer + length);
    const std::string path = Path("spspps.h264");
    h264_test::WriteStream(path, {frame});
    const std::string trace = h264_test::TraceHeaders(path);
    EXPECT_EQ(h264_test::TracedValues(trace, "nal_unit_type"), (std::vector<int>{7, 8}));
    EXPECT_EQ(h264_test::TracedValues(trace, "profile_idc"), std::vector<int>{c.profile});
    // The core checks the level against the standard's table and writes 5.1.
    EXPECT_EQ(h264_test::TracedValues(trace, "level_idc"), std::vector<int>{51});
    EXPECT_EQ(h264_test::TracedValues(trace, "pic_width_in_mbs_minus1"),
              std::vector<int>{(c.width + 15) / 16 - 1});
    // Rounds up to whole macroblock rows: for 360, (360 + 15) / 16 = 23, so the field holds 22.
    EXPECT_EQ(h264_test::TracedValues(trace, "pic_height_in_map_units_minus1"),
              std::vector<int>{(c.height + 15) / 16 - 1});
    const std::vector<int> crop = h264_test::TracedValues(trace, "frame_crop_bottom_offset");
    // The crop offsets are in the SPS only when its cropping flag is set, so a missing value
    // counts as 0.
    EXPECT_EQ(crop.empty() ? 0 : crop[0], c.cropBottom) << c.width << "x" << c.height;
  }
  uint8_t buffer[IXJ264E_SPSPPS_BUF_SIZE];
  int32_t length = 0;
  // H.264 defines no level 1.7, so 17 has to be refused.
  EXPECT_EQ(lvx_engine::_Enc_CombineSpsInfo(176, 144, 66, 17, buffer, &length), -1);
}

}  // namespace

namespace {

// A frame over the longest stream the adapter delivers is dropped with all its
// NAL units; the next picture comes out alone, as a key frame.
TEST_F(H264StreamTest, OverlongFrameLeavesNothingBehind)
{
  lvx_engine::VideoCodec codec = h264_test::MakeCodec(2560, 1440);
  // At 1 frame/s the whole 30000 kbit of a second may go into one frame, about 3.75 MB, which
  // leaves the noise room to exceed the limit.
  codec.startBitrate = codec.maxBitrate = 30000;
  codec.maxFramerate = 1;
  codec.codecSpecific.H264.qualityLevel = 2;
  ASSERT_EQ(encoder_.InitEncode(&codec, 1, 1200, 0), 0);
  std::vector<uint8_t> noise(2560 * 1440 * 3 / 2);
  uint32_t seed = 1;
  for (uint8_t &byte : noise) {
    seed = seed * 1103515245u + 12345u;
    // The fixed seed gives the same noise on every run. The upper bits are taken because the low
    // bits of such a generator repeat after a short period.
    byte = static_cast<uint8_t>(seed >> 16);
  }
  lvx_engine::RawImage image;
  image.width = 2560;
  image.height = 1440;
  image.buffer = noise.data();
  image.length = image.size = static_cast<uint32_t>(noise.size());
  lvx_engine::VideoFrameType frameType = lvx_engine::kDeltaFrame;
  ASSERT_EQ(encoder_.Encode(image, nullptr, frameType, 0), 0);
  // The noise takes long to code, much longer under the sanitizers.
  Picture picture(2560, 1440, 0);
  // Queued while the noise is still being coded, so it takes the second holder and Encode returns
  // without waiting.
  ASSERT_EQ(encoder_.Encode(picture.image(), nullptr, frameType, 0), 0);
  // One frame is expected for two pictures, because the noise never reaches the callback.
  ASSERT_TRUE(collector_.WaitFrames(1, std::chrono::seconds(120)));
  // After Release nothing more can arrive, which makes the count of one below final.
  encoder_.Release();
  const std::vector<SeenFrame> frames = collector_.Frames();
  ASSERT_EQ(frames.size(), 1u);
  // The dropped frame was the one that opened the stream, so its successor must be a key frame to
  // be decodable alone.
  EXPECT_EQ(frames[0].frameType, lvx_engine::kKeyFrame);
  EXPECT_LE(frames[0].bytes.size(), static_cast<size_t>(lvx_engine::kH264MaxStreamLen));
  const std::string stream = Path("overlong.h264");
  h264_test::WriteStream(stream, frames);
  EXPECT_TRUE(h264_test::DecodesSilently(stream));
  EXPECT_EQ(h264_test::ProbeFrames(stream).keys, std::vector<size_t>{0});
  // Each slice header has this element once, so a slice left over from the dropped frame would
  // raise the count above 1.
  EXPECT_EQ(h264_test::TracedValues(h264_test::TraceHeaders(stream), "first_mb_in_slice").size(),
            1u);
}

}  // namespace

// The codec interface over one engine's shared data: the codec list, which
// codecs may be sent, a channel's send codec with its key frames and shared
// encoders, and the encoding controls' lookups and results.
#include <gtest/gtest.h>
#include <string.h>

#include <atomic>
#include <functional>
#include <thread>
#include <string>
#include <vector>

#include "encoder_fixture.h"
#include "h264_test_support.h"
#include "manager_test_support.h"
#include "scratch_dir.h"
#include "video_coding.h"
#include "video_frame.h"
#include "vie_base_impl.h"
#include "vie_channel_manager.h"
#include "vie_codec_impl.h"
#include "vie_encoder.h"

namespace lvx_engine {
namespace {

// The interfaces as the engine object holds them, over one shared data.
class CodecEngine : public ViEBaseImpl, public ViECodecImpl {
 public:
  // Gives the fixture the channel manager that the engine object already works on, so Encoder()
  // can open a scope on the same channels that the calls under test look up.
  ViEChannelManager &Channels()
  {
    return *_channelManager;
  }
};

// Fills only the fields that the validity check's table varies and leaves the rest zero. The type
// and payload type come in as plain ints so that rows can hold any number; 128, 200 and 255 still
// fit the uint8_t they are cast to.
VideoCodec Named(int codecType, const char *plName, int plType, uint16_t width, uint16_t height)
{
  VideoCodec codec = {};
  codec.codecType = static_cast<VideoCodecType>(codecType);
  // Copies at most one byte less than the array holds. The record was zeroed above, so the name
  // stays terminated even when it is too long.
  strncpy(codec.plName, plName, sizeof(codec.plName) - 1);
  codec.plType = static_cast<uint8_t>(plType);
  codec.width = width;
  codec.height = height;
  return codec;
}

// Holds one engine and one recording encoder per test. Init() is left to the tests, because one of
// them checks what the list calls answer before it.
class CodecTest : public manager_test::RecordedTest {
 protected:
  // Creates a channel and returns its id. A failure is only an EXPECT, so the test runs on with
  // whatever id it got. The first channel of an engine gets id 0, which the trace line checked for
  // a refused codec counts on.
  int Channel()
  {
    int id = -1;
    EXPECT_EQ(0, engine_.CreateChannel(id, kViEChannelRtpRtcp));
    return id;
  }
  // Looks the encoder up inside a manager scope that ends on return. The pointer is therefore good
  // only as long as its channel exists; no test here deletes one.
  ViEEncoder *Encoder(int channel)
  {
    ViEChannelManagerScoped channels(engine_.Channels());
    return channels.Encoder(channel);
  }
  // A channel whose encoder encodes with the recording encoder, so codecs of
  // any size are accepted at once.
  int RecordingChannel()
  {
    const int channel = Channel();
    // The payload type must be the one Sendable() puts into the codec, as the external encoder is
    // registered for that number. It is registered before a send codec is set.
    EXPECT_EQ(0, Encoder(channel)->RegisterExternalEncoder(&frameTypes_, kPayloadType, 0));
    return channel;
  }
  // A recording channel sending 320x240.
  int SendingChannel()
  {
    const int channel = RecordingChannel();
    // Codec, session start and StartSend() all come before the first picture: Next() returns
    // nothing for a channel that isn't sending, and the tests would have no first key frame to
    // compare with.
    EXPECT_EQ(0, engine_.SetSendCodec(channel, Sendable(320, 240), 0, 0));
    EXPECT_EQ(0, Encoder(channel)->SetSessionStarting(1));
    EXPECT_EQ(0, engine_.StartSend(channel, 0));
    return channel;
  }
  // Starts from the shared test codec and swaps in the payload type of the recording encoder. Two
  // calls with the same size give the same settings, which the tests use as "no change".
  static VideoCodec Sendable(uint16_t width, uint16_t height)
  {
    VideoCodec codec = encoder_test::Codec(width, height);
    codec.plType = kPayloadType;
    codec.keyFrameIntervalSec = 3600;  // no periodic key frames within a test
    return codec;
  }
  // The frame kinds the next picture is encoded as: none while paused or not
  // sending.
  std::vector<VideoFrameType> Next(int channel, uint16_t width, uint16_t height)
  {
    // Only kinds recorded after this point are returned, so earlier pictures don't count. The
    // number also goes into Picture(), which makes successive recorded pictures differ. With the
    // coding module's own encoder nothing is recorded here: the number stays 0 and the result is
    // empty.
    const size_t before = frameTypes_.types.size();
    VideoFrame frame;
    encoder_test::Fill(frame, width, height,
                       encoder_test::Picture(width, height, static_cast<uint32_t>(before)),
                       encoder_test::kRawTypeUnprocessed);
    int motion = -1;
    // The recorded kinds are read as soon as this returns, so the helper counts on the recording
    // encoder having been called by then. An encoder that works on its own thread needs a wait, as
    // the decoding test does.
    Encoder(channel)->DeliverFrame(4097, frame, 0, nullptr, &motion);
    return std::vector<VideoFrameType>(frameTypes_.types.begin() + before, frameTypes_.types.end());
  }
  static const uint8_t kPayloadType = 96;
  // Outlives the engine, whose coding modules hold it until they go.
  encoder_test::FrameTypeEncoder frameTypes_;
  CodecEngine engine_;
};

// Runs without Init() and without a channel, since the check depends on the record alone.
TEST_F(CodecTest, SendCodecsAreCheckedByNamePayloadTypeAndSize)
{
  // Limits are tested on both sides: payload type 127 passes and 128 fails; type 6 takes
  // 5200x15360 and type 1 takes 5200x3840, with one more either way refused. Types 21 and 22 pass
  // with payload types above 127 and 9000x9000, so only their name counts. Type 4 refuses 320x240,
  // which type 14 accepts under the same name "H263".
  const struct {
    int type;
    const char *name;
    int plType;
    uint16_t width;
    uint16_t height;
    bool valid;
    const char *line;
  } cases[] = {
      {1, "H264_INTEL", 96, 640, 480, true, nullptr},
      {1, "h264", 96, 640, 480, false, "Codec type doesn't match plName h264"},
      {13, "H264", 96, 0, 0, true, nullptr},
      {7, "H264", 96, 640, 480, false, "Codec type doesn't match plName H264"},
      {14, "H263", 96, 320, 240, true, nullptr},
      {20, "I420", 96, 640, 480, true, nullptr},
      {21, "RED", 200, 9000, 9000, true, nullptr},
      {21, "ulpfec", 96, 640, 480, false, "Codec type doesn't match plName. plName: ulpfec"},
      {22, "ulpfec", 255, 9000, 9000, true, nullptr},
      {22, "RED", 96, 640, 480, false, "Codec type doesn't match plName"},
      {0, "H264", 96, 640, 480, false, "Codec type doesn't match plName H264"},
      {5, "H264", 96, 640, 480, false, "Codec type doesn't match plName H264"},
      {23, "I420", 96, 640, 480, false, "Codec type doesn't match plName I420"},
      {1, "H264", 127, 640, 480, true, nullptr},
      {1, "H264", 128, 640, 480, false, "Invalid codec payload type: 128"},
      {6, "H265", 96, 5200, 15360, true, nullptr},
      {6, "H265", 96, 5201, 15360, false, "Invalid enc size: 5201 x 15360"},
      {6, "H265", 96, 5200, 15361, false, "Invalid enc size: 5200 x 15361"},
      {7, "H265", 96, 5200, 15360, false, "Invalid codec size: 5200 x 15360"},
      {1, "H264", 96, 5200, 3840, true, nullptr},
      {1, "H264", 96, 5201, 3840, false, "Invalid codec size: 5201 x 3840"},
      {1, "H264", 96, 5200, 3841, false, "Invalid codec size: 5200 x 3841"},
      {4, "H263", 96, 176, 144, true, nullptr},
      {4, "H263", 96, 704, 576, true, nullptr},
      {4, "H263", 96, 320, 240, false, "Invalid size for H.263"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::to_string(c.type) + " " + c.name + " " + std::to_string(c.width) + "x" +
                 std::to_string(c.height));
    // Several rows expect the same line, for example "Codec type doesn't match plName H264".
    // Without clearing, the count of 1 below would fail from the second such row on.
    ClearRecords();
    EXPECT_EQ(c.valid, engine_.CodecValid(Named(c.type, c.name, c.plType, c.width, c.height)));
    if (c.line != nullptr) {
      EXPECT_EQ(1, Traced(c.line));
    }
  }
}

TEST_F(CodecTest, TheListNeedsInitAndCountsTwoEntriesBeyondTheCodingModule)
{
  VideoCodec codec = {};
  // Kept as functions so that one loop can make each call before Init() and check for the same
  // error.
  const std::vector<std::function<int()>> calls = {
      [&] { return engine_.NumberOfCodecs(); },
      [&] { return engine_.IsSupportHardCodec(); },
      [&] { return engine_.GetCodec(0, codec); },
  };
  for (size_t i = 0; i < calls.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(-1, calls[i]());
    EXPECT_EQ(kViECodecNotInitialized, engine_.LastError());
  }
  ASSERT_EQ(0, engine_.Init());
  EXPECT_EQ(8, engine_.NumberOfCodecs());
  // Together with the line above this fixes the module's own count at 6: 6 + 2 = 8. A codec added
  // to the module breaks the line above but not this one.
  EXPECT_EQ(VideoCodingModule::NumberOfCodecs() + 2, engine_.NumberOfCodecs());
  EXPECT_EQ(VideoCodingModule::IsSupportHardCodec(), engine_.IsSupportHardCodec());
  VideoCodec expected = {};
  ASSERT_EQ(0, VideoCodingModule::Codec(0, &expected));
  EXPECT_EQ(0, engine_.GetCodec(0, codec));
  // Compares whole records. Both start zeroed, so fields that a fetch leaves alone compare equal
  // too.
  EXPECT_EQ(0, memcmp(&expected, &codec, sizeof(codec)));
  EXPECT_EQ(-1, engine_.GetCodec(200, codec));
  EXPECT_EQ(kViECodecInvalidArgument, engine_.LastError());
  EXPECT_EQ(1, Traced("Could not get codec for listNumber: 200"));
}

TEST_F(CodecTest, ReleasingMoreOftenThanFetchedGives12003)
{
  // The engine object is also a ViEBaseImpl, so the casts pick the codec interface's reference and
  // Release(). One reference is added: the first release uses it up and the second has none left.
  ViEAddInterfaceReference(static_cast<ViECodecImpl *>(&engine_));
  EXPECT_EQ(0, static_cast<ViECodecImpl &>(engine_).Release());
  EXPECT_EQ(-1, static_cast<ViECodecImpl &>(engine_).Release());
  EXPECT_EQ(kViEErrorReleasedTooOften, engine_.LastError());
  EXPECT_EQ(1, Traced("ViECodec released too many times"));
}

TEST_F(CodecTest, TheCodecIsCheckedBeforeTheChannelIsLookedUp)
{
  ASSERT_EQ(0, engine_.Init());
  VideoCodec invalid = Sendable(640, 480);
  // 128 is one above the highest payload type allowed. Channel 7 doesn't exist either, so this
  // call has two reasons to fail, and the codec error shows which check comes first.
  invalid.plType = 128;
  EXPECT_EQ(-1, engine_.SetSendCodec(7, invalid, 0, 0));
  EXPECT_EQ(kViECodecInvalidCodec, engine_.LastError());
  EXPECT_EQ(1, Traced("Codec InValid."));
  // With a valid codec only the channel is left to fail, so the error changes to the channel one.
  EXPECT_EQ(-1, engine_.SetSendCodec(7, Sendable(640, 480), 0, 0));
  EXPECT_EQ(kViECodecInvalidChannelId, engine_.LastError());
  EXPECT_EQ(1, Traced("No channel 7"));
  VideoCodec codec = {};
  EXPECT_EQ(-1, engine_.GetSendCodec(7, codec));
  EXPECT_EQ(kViECodecInvalidChannelId, engine_.LastError());
  EXPECT_EQ(1, Traced("No encoder for channel 7"));
}

TEST_F(CodecTest, AMissingMaximumRateIsThePixelRateOrTheStartRate)
{
  ASSERT_EQ(0, engine_.Init());
  const int channel = RecordingChannel();
  // Without a maximum, the result is the larger of width * height * frame rate / 1000 and the
  // start rate: 640 * 480 * 30 / 1000 = 9216 beats 500 but loses to 10000. A given maximum, 3000,
  // is kept. In the last row the product is 5091840000; wrapped to 32 bits it would give 796872
  // instead of 5091840.
  const struct {
    uint16_t width;
    uint16_t height;
    uint8_t frameRate;
    uint32_t startBitrate;
    uint32_t maxBitrate;
    uint32_t expected;
  } cases[] = {
      {640, 480, 30, 500, 0, 9216},
      {640, 480, 30, 10000, 0, 10000},
      {640, 480, 30, 500, 3000, 3000},
      // The pixel rate passes 2^32 before the division.
      {5200, 3840, 255, 500, 0, 5091840},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.expected);
    VideoCodec wanted = Sendable(c.width, c.height);
    wanted.maxFramerate = c.frameRate;
    wanted.startBitrate = c.startBitrate;
    wanted.maxBitrate = c.maxBitrate;
    const VideoCodec given = wanted;
    // The rows share one channel, and the first three have the same size. Changed rates must
    // therefore be taken over even when the picture size stays.
    ASSERT_EQ(0, engine_.SetSendCodec(channel, wanted, 0, 0));
    EXPECT_EQ(0, memcmp(&given, &wanted, sizeof(wanted)));  // the caller's record stays
    VideoCodec sent = {};
    ASSERT_EQ(0, engine_.GetSendCodec(channel, sent));
    EXPECT_EQ(c.expected, sent.maxBitrate);
    EXPECT_EQ(c.width, sent.width);
  }
}

TEST_F(CodecTest, OnlyANewStreamAsksForAKeyFrame)
{
  ASSERT_EQ(0, engine_.Init());
  const int channel = SendingChannel();
  using Types = std::vector<VideoFrameType>;
  // Uses up the key frame that starts the stream. The delta frame after it shows that no request
  // is pending, so a key frame in the steps below comes from the codec change.
  ASSERT_EQ(Types{kKeyFrame}, Next(channel, 320, 240));
  ASSERT_EQ(Types{kDeltaFrame}, Next(channel, 320, 240));

  const struct {
    const char *step;
    uint16_t width;
    uint16_t height;
    Types expected;
  } steps[] = {
      {"the same codec again", 320, 240, {kDeltaFrame}},
      {"a new size", 352, 288, {kKeyFrame}},
      {"sending on", 352, 288, {kDeltaFrame}},
  };
  for (const auto &step : steps) {
    SCOPED_TRACE(step.step);
    // The codec is set in the third step too. It repeats the 352x288 codec, so the delta frame
    // there shows that the request made for the new size was used up by one picture.
    EXPECT_EQ(0, engine_.SetSendCodec(channel, Sendable(step.width, step.height), 0, 0));
    EXPECT_EQ(step.expected, Next(channel, step.width, step.height));
  }
}

TEST_F(CodecTest, TheStreamChangesSizeAtAKeyFrameAndDecodes)
{
  REQUIRE_TOOL("ffprobe");
  ASSERT_EQ(0, engine_.Init());
  // A plain channel, not a recording one: the coding module's own encoder has to produce a real
  // H.264 stream for the probe.
  const int channel = Channel();
  VideoCodec codec = encoder_test::Codec(320, 240);
  codec.keyFrameIntervalSec = 3600;
  ASSERT_EQ(0, engine_.SetSendCodec(channel, codec, 0, 0));
  encoder_test::RecordingHook output;
  // Hooked up before sending starts, so that the file begins with the first key frame; the later
  // pictures can't be decoded without it.
  ASSERT_EQ(0, Encoder(channel)->RegisterEncOutputDataHook(output));
  ASSERT_EQ(0, Encoder(channel)->SetSessionStarting(1));
  ASSERT_EQ(0, engine_.StartSend(channel, 0));
  // The encoder works on its own thread: each picture's output is awaited
  // before the next goes in, so none is dropped as too early.
  size_t pictures = 0;
  auto feed = [&](uint16_t width, uint16_t height) {
    for (int i = 0; i < 3; ++i) {
      Next(channel, width, height);
      // The count runs on over all feeds, so the three of them end at 3, 6 and 9 calls. A failed
      // ASSERT leaves only this lambda, and the test itself goes on.
      ASSERT_TRUE(output.WaitForCalls(++pictures));
    }
  };
  feed(320, 240);
  ASSERT_EQ(0, engine_.SetSendCodec(channel, codec, 0, 0));
  feed(320, 240);
  codec.width = 352;
  codec.height = 288;
  codec.codecSpecific.H264.maxWidth = 352;
  codec.codecSpecific.H264.maxHeight = 288;
  ASSERT_EQ(0, engine_.SetSendCodec(channel, codec, 0, 0));
  feed(352, 288);
  // The hook is a local of this test, while the encoder belongs to the fixture's engine and lives
  // longer. It must be taken off before the local goes.
  ASSERT_EQ(0, Encoder(channel)->DeregisterEncOutputDataHook());

  corvane_test::ScratchDir dir;
  const std::string path = dir.File("sent.h264");
  FILE *file = fopen(path.c_str(), "wb");
  ASSERT_NE(nullptr, file);
  // Written in call order and without anything between, the outputs form one continuous stream.
  for (const auto &call : output.Calls()) {
    fwrite(call.data.data(), 1, call.data.size(), file);
  }
  fclose(file);
  const h264_test::Probed probed = h264_test::ProbeFrames(path);
  const std::vector<std::string> sizes = {"320,240", "320,240", "320,240", "320,240", "320,240",
                                          "320,240", "352,288", "352,288", "352,288"};
  EXPECT_EQ(sizes, probed.sizes);
  // The new size starts with a key frame and goes on with delta frames. (A
  // repeated codec is registered again in the coding module, whose encoder
  // starts over with a key frame of its own; that the engine asks for none
  // is shown with the recording encoder.)
  ASSERT_FALSE(probed.keys.empty());
  EXPECT_EQ(0u, probed.keys.front());
  // Picture 6 is the first at 352x288, after two feeds of three at 320x240. Only the first and
  // last key are checked, which leaves room for one at picture 3, where the codec was repeated.
  EXPECT_EQ(6u, probed.keys.back());
  EXPECT_TRUE(h264_test::DecodesSilently(path));
}

// Pictures keep arriving on the capture thread while the send codec changes.
TEST_F(CodecTest, TheSendCodecChangesWhilePicturesArrive)
{
  ASSERT_EQ(0, engine_.Init());
  const int channel = SendingChannel();
  // Looked up once before the thread starts, so the capture thread goes straight to the encoder
  // and takes no manager scope of its own.
  ViEEncoder *encoder = Encoder(channel);
  std::atomic<bool> stop{false};
  std::thread capture([&] {
    const encoder_test::Bytes picture = encoder_test::Picture(320, 240, 1);
    while (!stop) {
      VideoFrame frame;
      // Pictures stay at 320x240 while the codec switches between two sizes, so many arrive at a
      // size other than the codec's.
      encoder_test::Fill(frame, 320, 240, picture, encoder_test::kRawTypeUnprocessed);
      int motion = -1;
      encoder->DeliverFrame(4097, frame, 0, nullptr, &motion);
    }
  });
  for (int i = 0; i < 40; ++i) {
    // An EXPECT on purpose of flow: an ASSERT would return while the thread is still joinable, and
    // destroying it then ends the whole process. The last round, i = 39, is odd, so the codec ends
    // at 352x288, as checked below.
    EXPECT_EQ(0,
              engine_.SetSendCodec(channel, Sendable(i % 2 ? 352 : 320, i % 2 ? 288 : 240), 0, 0));
  }
  stop = true;
  // Next() below reads the recorded kinds, which the encoder adds to while the capture thread
  // delivers. The thread has to be finished first.
  capture.join();
  VideoCodec sent = {};
  ASSERT_EQ(0, engine_.GetSendCodec(channel, sent));
  EXPECT_EQ(352, sent.width);
  EXPECT_EQ(1u, Next(channel, 352, 288).size());  // still encoding
}

TEST_F(CodecTest, ASharedEncoderKeepsItsCodecWhenOneChannelAsksForAnother)
{
  ASSERT_EQ(0, engine_.Init());
  const int first = RecordingChannel();
  ASSERT_EQ(0, engine_.SetSendCodec(first, Sendable(320, 240), 0, 0));
  int second = -1;
  // Passing an existing channel makes the new one share that channel's encoder, so a codec set on
  // either one concerns both.
  ASSERT_EQ(0, engine_.CreateChannel(second, first));
  ASSERT_EQ(0, Encoder(first)->SetSessionStarting(1));
  ASSERT_EQ(0, engine_.StartSend(first, 0));
  ASSERT_EQ(0, engine_.StartSend(second, 0));
  ASSERT_EQ(1u, Next(first, 320, 240).size());

  EXPECT_EQ(-1, engine_.SetSendCodec(second, Sendable(352, 288), 0, 0));
  EXPECT_EQ(kViECodecInUse, engine_.LastError());
  EXPECT_EQ(1, Traced("Settings differs from other channels using encoder"));
  VideoCodec sent = {};
  ASSERT_EQ(0, engine_.GetSendCodec(first, sent));
  EXPECT_EQ(320, sent.width);
  // A refused change must leave the encoder neither paused nor altered; a paused one would record
  // nothing and give size 0.
  EXPECT_EQ(1u, Next(first, 320, 240).size());  // still encoding
  // The same settings are no change.
  EXPECT_EQ(0, engine_.SetSendCodec(second, Sendable(320, 240), 0, 0));
}

TEST_F(CodecTest, AnEncoderThatRefusesTheCodecKeepsEncoding)
{
  ASSERT_EQ(0, engine_.Init());
  const int channel = SendingChannel();
  // Shows that the channel encodes before the refusal, so that the same check at the end says
  // something about the refusal alone.
  ASSERT_EQ(1u, Next(channel, 320, 240).size());

  VideoCodec refused = Sendable(320, 240);
  refused.plType = 0;  // valid here, refused by the coding module's registration
  EXPECT_EQ(-1, engine_.SetSendCodec(channel, refused, 0, 0));
  EXPECT_EQ(kViECodecUnknownError, engine_.LastError());
  EXPECT_EQ(1, Traced("Could not change encoder for channel 0"));
  EXPECT_EQ(1u, Next(channel, 320, 240).size());
}

// The encoding controls.

TEST_F(CodecTest, ControlsOnAMissingChannelGive12104WithTheirLine)
{
  ASSERT_EQ(0, engine_.Init());
  const int c = 5;
  // Real memory for the four list arguments, matching the length of 1 passed with them.
  unsigned sizes[1] = {0};
  // No channel is created, so id 5 is missing for each row. The controls word their lines
  // differently, and some lines begin with a blank; keep it, as it is part of the text looked for.
  const struct {
    const char *name;
    std::function<int()> call;
    const char *line;
  } rows[] = {
      {"EnableH264ComplexityControlQP", [&] { return engine_.EnableH264ComplexityControlQP(c, 1); },
       "No encoder for channel 5"},
      {"EnableH264FastMode", [&] { return engine_.EnableH264FastMode(c, 1); },
       "No encoder for channel 5"},
      {"SetH264ThreadNum", [&] { return engine_.SetH264ThreadNum(c, 2); },
       "No encoder for channel 5"},
      {"SetResizeMode", [&] { return engine_.SetResizeMode(c, 1); },
       "No encoder found for channel"},
      {"SetImageScaleStatus", [&] { return engine_.SetImageScaleStatus(c, 1); }, "No channel 5"},
      {"SetChrEncoderParams", [&] { return engine_.SetChrEncoderParams(c, nullptr); },
       "No channel 5"},
      {"SendKeyFrame", [&] { return engine_.SendKeyFrame(c); }, "No channel 5"},
      {"EnableARS", [&] { return engine_.EnableARS(c, 1); }, "No channel 5"},
      {"EnableMotionDetect", [&] { return engine_.EnableMotionDetect(c, 1); }, "No channel 5"},
      {"EnableEmptyFrame", [&] { return engine_.EnableEmptyFrame(c, 1); }, "No channel 5"},
      {"EnableProtectionType", [&] { return engine_.EnableProtectionType(c, 1); }, "No channel 5"},
      {"EnableARSCtrlSize", [&] { return engine_.EnableARSCtrlSize(c, 1); }, " No channel 5"},
      {"EnableARSCtrlFps", [&] { return engine_.EnableARSCtrlFps(c, 1); }, "No channel 5"},
      {"EnableARSCtrlBR", [&] { return engine_.EnableARSCtrlBR(c, 1); }, "No channel 5"},
      {"EnableARSCtrlFec", [&] { return engine_.EnableARSCtrlFec(c, 1); }, "No channel 5"},
      {"EnableComplementVideoARS", [&] { return engine_.EnableComplementVideoARS(c, 1); },
       "No channel 5"},
      {"SetARSBitrateRange", [&] { return engine_.SetARSBitrateRange(c, 1, 2, 3); },
       " No channel 5"},
      {"EnableARSCtrlBandWidth", [&] { return engine_.EnableARSCtrlBandWidth(c, 1); },
       "No channel 5"},
      {"SetARSFramerateRange", [&] { return engine_.SetARSFramerateRange(c, 30, 5); },
       "No channel 5"},
      {"SetARSFramesizeRange",
       [&] { return engine_.SetARSFramesizeRange(c, 1, sizes, sizes, sizes, sizes); },
       "No channel 5"},
      {"SetSessionStarting", [&] { return engine_.SetSessionStarting(c, 1); }, "No channel 5"},
      {"SetConferenceStatus", [&] { return engine_.SetConferenceStatus(c, 1); }, "No channel 5"},
      {"SetImageScaleType",
       [&] { return engine_.SetImageScaleType(c, static_cast<VieVideoResampling>(0)); },
       "No channel 5"},
      {"SetUpResampleCallback", [&] { return engine_.SetUpResampleCallback(c, nullptr); },
       "No channel 5"},
      {"EnableMirrorLeftRight", [&] { return engine_.EnableMirrorLeftRight(c, 1); },
       "No channel 5"},
      {"ResetEncoder", [&] { return engine_.ResetEncoder(c); }, "No channel 5"},
      {"EnableMetaData", [&] { return engine_.EnableMetaData(c, 1); },
       "No encoder found for channel 5"},
      {"RegisterSurfaceEncoderCallBack",
       [&] { return engine_.RegisterSurfaceEncoderCallBack(4242, c); },
       "No encoder found for channel 5"},
      {"DeRegisterSurfaceEncoderCallBack",
       [&] { return engine_.DeRegisterSurfaceEncoderCallBack(c); },
       "No encoder found for channel 5"},
      {"SetAndroidMediaCodecUseType",
       [&] { return engine_.SetAndroidMediaCodecUseType(c, static_cast<MediaCodecType>(1)); },
       "No channel 5"},
      {"EnableCA", [&] { return engine_.EnableCA(c, 1); }, "No channel 5"},
  };
  for (const auto &row : rows) {
    SCOPED_TRACE(row.name);
    // Most rows expect "No channel 5", so the count of 1 holds only if each row starts with empty
    // records.
    ClearRecords();
    EXPECT_EQ(-1, row.call());
    EXPECT_EQ(kViECodecInvalidChannelId, engine_.LastError());
    EXPECT_EQ(1, Traced(row.line));
  }
  // The capture id is not looked at when the channel is missing.
  EXPECT_EQ(0, Traced("Capture device 4242 doesn't exist"));
}

TEST_F(CodecTest, ControlsOnAChannelAnswerAsTheirResultRuleSays)
{
  ASSERT_EQ(0, engine_.Init());
  const int c = Channel();
  // A ladder longer than the coding module's seven entries is refused there,
  // and answered with 0 here.
  unsigned ladder[8] = {320, 320, 320, 320, 320, 320, 320, 320};
  // One array serves as all four lists, since the length of 8 alone causes the refusal.
  EXPECT_EQ(0, engine_.SetARSFramesizeRange(c, 8, ladder, ladder, ladder, ladder));
  EXPECT_EQ(0, engine_.SetARSBitrateRange(c, 500000, 1000000, 100000));
  EXPECT_EQ(0, engine_.EnableARSCtrlBandWidth(c, 1));
  // Read after all three calls: the refused ladder neither changes the result nor leaves an error
  // behind.
  EXPECT_EQ(0, engine_.LastError());

  // The channel exists this time, so the lookup gets as far as the capture id, and the error names
  // the missing device instead of the channel.
  EXPECT_EQ(-1, engine_.RegisterSurfaceEncoderCallBack(4242, c));
  EXPECT_EQ(kViECodecCaptureDoesNotExist, engine_.LastError());
  EXPECT_EQ(1, Traced("Capture device 4242 doesn't exist"));
}

}  // namespace
}  // namespace lvx_engine

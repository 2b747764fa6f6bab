// The base interface over one engine's shared data: initialisation, channels,
// sending and the per-channel switches with their last errors.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "cpu_linux.h"
#include "encoder_fixture.h"
#include "manager_test_support.h"
#include "test_dir.h"
#include "vie_base_impl.h"
#include "vie_capturer.h"
#include "vie_channel_manager.h"
#include "vie_encoder.h"
#include "vie_input_manager.h"
#include "vie_performance_monitor.h"

namespace lvx_engine {
namespace {

// The base interface as the engine object holds it.
class BaseEngine : public ViEBaseImpl {
 public:
  BaseEngine() = default;
  // Lets a test choose where the CPU load comes from. The CPU tests pass a monitor made with new
  // and do not delete it themselves.
  explicit BaseEngine(ViEPerformanceMonitor *monitor) : ViEBaseImpl(monitor) {}

  // This accessor and the next open the inherited managers to tests that need a capturer or an
  // encoder directly.
  ViEInputManager &Inputs()
  {
    return *_inputManager;
  }
  ViEChannelManager &Channels()
  {
    return *_channelManager;
  }
};

// Each test starts with its own engine_, not yet initialised. Init has to come before Channel,
// because creating a channel fails with 12000 until then.
class BaseTest : public manager_test::RecordedTest {
 protected:
  int Channel(_LVX_V_CHANNEL_DATATYPE_INSIDE dataType = kViEChannelRtpRtcp)
  {
    int id = -1;
    // A refused creation is recorded as a failure but does not stop the test, so the id returned
    // is then not one to rely on.
    EXPECT_EQ(0, engine_.CreateChannel(id, dataType));
    return id;
  }
  // An app-fed capturer feeding the encoder of a channel.
  ViECapturer *Feed(int channelId)
  {
    int captureId = 4097;  // the first id of the capture block
    ViEExternalCapture *external = nullptr;
    EXPECT_EQ(0, engine_.Inputs().CreateExternalCaptureDevice(external, captureId));
    // Both scoped accessors end when this method returns, while the capturer pointer is used
    // afterwards. A test must therefore keep the capture device in place for as long as it uses
    // the pointer.
    ViEChannelManagerScoped channels(engine_.Channels());
    ViEInputManagerScoped inputs(engine_.Inputs());
    ViECapturer *capturer = inputs.Capture(captureId);
    EXPECT_EQ(0, capturer->RegisterFrameCallback(channelId, channels.Encoder(channelId)));
    return capturer;
  }

  BaseEngine engine_;
};

TEST_F(BaseTest, OperationsThatNeedInitFailWith12000Before)
{
  short profile = 0;
  int first = 0;
  int second = 0;
  unsigned char state = 0;
  const std::vector<std::function<int()>> calls = {
      [&] {
        int id = 5;
        return engine_.CreateChannel(id, kViEChannelRtpRtcp);
      },
      [&] {
        int id = 5;
        // A plain int asks to share the encoder of an existing channel, here 0, where the enum
        // above asks for a channel of a given type.
        return engine_.CreateChannel(id, 0);
      },
      [&] { return engine_.DeleteChannel(0); },
      [&] { return engine_.GetChannelNum(&first, &second); },
      [&] { return engine_.SetAppState(1); },
      [&] { return engine_.GetAppState(&state); },
      [&] { return engine_.GetVideoProfile(0, &profile); },
  };
  for (size_t i = 0; i < calls.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(-1, calls[i]());
    // Reading the error also clears it, so a code left by one call cannot pass for that of the
    // next.
    EXPECT_EQ(kViEBaseNotInitialized, engine_.LastError());
  }
  // One record for each refused call: seven calls, seven records.
  EXPECT_EQ(static_cast<int>(calls.size()), Traced("not initialized"));
}

TEST_F(BaseTest, InitIsAcceptedOnceAndTheFirstChannelIsZero)
{
  EXPECT_EQ(0, engine_.Init());
  EXPECT_EQ(-1, engine_.Init());
  EXPECT_EQ(1, Traced("Init called twice"));
  // The second Init fails without setting a last error, so its return value and the trace are the
  // only signs of it.
  EXPECT_EQ(0, engine_.LastError());
  EXPECT_EQ(0, Channel());
  EXPECT_EQ(1, Traced("channel created: 0"));
}

TEST_F(BaseTest, ReleasingMoreOftenThanFetchedGives12003)
{
  // Raises the count from 0 to 1, so the first Release below brings it back to 0 and the second
  // has nothing left to give back. Init is not needed for any of this.
  ViEAddInterfaceReference(&engine_);
  EXPECT_EQ(0, engine_.Release());
  EXPECT_EQ(-1, engine_.Release());
  EXPECT_EQ(12003, engine_.LastError());
  EXPECT_EQ(1, Traced("ViEBase release too many times"));
  EXPECT_EQ(1, Traced("ViEBase reference count: 0"));
}

TEST_F(BaseTest, LastErrorIsReadOnce)
{
  int id = 0;
  EXPECT_EQ(-1, engine_.CreateChannel(id, kViEChannelRtpRtcp));
  EXPECT_EQ(kViEBaseNotInitialized, engine_.LastError());
  // The read above returned 12000 and reset it, so a caller has to keep the value if it needs it
  // twice.
  EXPECT_EQ(0, engine_.LastError());
}

// Calls on channel 7, which does not exist: result and last error.
struct MissingChannelCase {
  const char *name;
  std::function<int(ViEBase &)> call;
  // What the call returns, which is not a -1 in every case. The three flag setters answer 0 and
  // still leave 12002 behind, so their result alone does not show that the channel was missing.
  int result;
};

TEST_F(BaseTest, AChannelThatDoesNotExistGives12002)
{
  // Without this the calls that check for initialisation would report 12000 instead of the missing
  // channel.
  ASSERT_EQ(0, engine_.Init());
  short profile = 0;
  const std::vector<MissingChannelCase> cases = {
      {"DeleteChannel", [](ViEBase &b) { return b.DeleteChannel(7); }, -1},
      {"StartSend", [](ViEBase &b) { return b.StartSend(7, 0); }, -1},
      {"StopSend", [](ViEBase &b) { return b.StopSend(7); }, -1},
      {"GetVideoProfile", [&](ViEBase &b) { return b.GetVideoProfile(7, &profile); }, -1},
      {"encoder snapshot", [](ViEBase &b) { return b.SetChannelSnapshot(7, 1, 1); }, -1},
      {"decoder snapshot", [](ViEBase &b) { return b.SetChannelSnapshot(7, 1, 0); }, -1},
      {"shared encoder",
       [](ViEBase &b) {
         int id = 3;
         return b.CreateChannel(id, 7);
       },
       -1},
      {"SetStopDataSendFlag", [](ViEBase &b) { return b.SetStopDataSendFlag(7, 1); }, 0},
      {"SetSkipFrameFlag", [](ViEBase &b) { return b.SetSkipFrameFlag(7, 1); }, 0},
      {"SetEnable16BitCrop", [](ViEBase &b) { return b.SetEnable16BitCrop(7, 1); }, 0},
  };
  for (const MissingChannelCase &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.result, c.call(engine_));
    EXPECT_EQ(kViEBaseInvalidChannelId, engine_.LastError());
  }
}

TEST_F(BaseTest, ChannelsAreCountedByWhetherTheyHaveAnEncoder)
{
  ASSERT_EQ(0, engine_.Init());
  const int first = Channel();
  int shared = -1;
  // The new channel uses the encoder of the first one and still counts as having an encoder.
  // Together with the RTCP-only channel below, which has none, that gives 2 and 1.
  ASSERT_EQ(0, engine_.CreateChannel(shared, first));
  Channel(kViEChannelRtcpOnly);
  int withEncoder = -1;
  int without = -1;
  EXPECT_EQ(0, engine_.GetChannelNum(&withEncoder, &without));
  EXPECT_EQ(2, withEncoder);
  EXPECT_EQ(1, without);
}

TEST_F(BaseTest, StartingTwiceGives12004AndStoppingTwiceAWarningWith12005)
{
  ASSERT_EQ(0, engine_.Init());
  const int channel = Channel();
  ASSERT_EQ(0, engine_.StartSend(channel, 0));
  EXPECT_EQ(-1, engine_.StartSend(channel, 0));
  EXPECT_EQ(kViEBaseAlreadySending, engine_.LastError());
  EXPECT_EQ(1, Traced("Could not start sending on channel 0"));

  EXPECT_EQ(0, engine_.StopSend(channel));
  EXPECT_EQ(-1, engine_.StopSend(channel));
  EXPECT_EQ(kViEBaseNotSending, engine_.LastError());
  // Records reach the sink with a delay, so it has to be flushed before it is counted directly.
  Flush();
  EXPECT_EQ(1, sink_.Count("Not sending on channel 0"));
  // The second stop returns -1 but must not leave the error text, only the warning counted above.
  EXPECT_EQ(0, sink_.Count("Could not stop sending on channel 0. error"));
}

TEST_F(BaseTest, EveryStartOfSendingAsksTheEncoderForAKeyFrame)
{
  ASSERT_EQ(0, engine_.Init());
  const int channel = Channel();
  ViEEncoder *encoder = nullptr;
  {
    ViEChannelManagerScoped channels(engine_.Channels());
    encoder = channels.Encoder(channel);
  }
  ASSERT_NE(nullptr, encoder);
  // This encoder is a local, while engine_ outlives the test body. The channel that holds it is
  // therefore deleted before the body ends.
  encoder_test::FrameTypeEncoder frameTypes;
  VideoCodec codec = encoder_test::Codec(320, 240);
  codec.keyFrameIntervalSec = 3600;  // no periodic key frames within the test
  ASSERT_EQ(0, encoder->RegisterExternalEncoder(&frameTypes, codec.plType, 0));
  ASSERT_EQ(0, encoder->SetEncoder(codec, 0));
  ASSERT_EQ(0, encoder->SetSessionStarting(1));
  // The kinds the coding module asks for with the next picture: none while
  // the channel does not send.
  auto next = [&] {
    // Remembers how many types were recorded so far, so that only those added by this picture are
    // returned. With 1 type recorded before and a delta frame added, the result is the range from
    // index 1 on, {kDeltaFrame}. A picture that is not encoded adds nothing and gives an empty
    // list.
    const size_t before = frameTypes.types.size();
    VideoFrame frame;
    encoder_test::Fill(frame, 320, 240,
                       encoder_test::Picture(320, 240, static_cast<uint32_t>(before)),
                       encoder_test::kRawTypeUnprocessed);
    int motion = -1;
    encoder->DeliverFrame(4097, frame, 0, nullptr, &motion);
    return std::vector<VideoFrameType>(frameTypes.types.begin() + before, frameTypes.types.end());
  };
  using Types = std::vector<VideoFrameType>;
  // The steps build on each other and must run in this order: each one changes the sending state
  // or leaves it alone, then one picture shows what the encoder was asked for.
  const struct {
    const char *step;
    std::function<int()> call;
    Types expected;
  } steps[] = {
      {"not sending yet", [] { return 0; }, {}},
      {"StartSend", [&] { return engine_.StartSend(channel, 0); }, {kKeyFrame}},
      {"sending", [] { return 0; }, {kDeltaFrame}},
      {"StopSend", [&] { return engine_.StopSend(channel); }, {}},
      // Not the first picture of the session any more: only the request
      // makes it a key frame.
      {"StartSend again", [&] { return engine_.StartSend(channel, 0); }, {kKeyFrame}},
      {"sending again", [] { return 0; }, {kDeltaFrame}},
  };
  for (const auto &step : steps) {
    SCOPED_TRACE(step.step);
    EXPECT_EQ(0, step.call());
    EXPECT_EQ(step.expected, next());
  }
  // The coding module releases its external encoder when the channel goes.
  EXPECT_EQ(0, engine_.DeleteChannel(channel));
}

TEST_F(BaseTest, AnRtcpOnlyChannelWithoutEncoderIsHandedToTheChannel)
{
  ASSERT_EQ(0, engine_.Init());
  const int channel = Channel(kViEChannelRtcpOnly);
  EXPECT_EQ(0, engine_.StartSend(channel, kViEChannelRtcpOnly));
  // Starting with the RTCP-only type must not even look for an encoder, or this error would be in
  // the trace.
  EXPECT_EQ(0, Traced("Could not find encoder for channel"));
  EXPECT_EQ(0, engine_.StopSend(channel));
}

TEST_F(BaseTest, DeletingKeepsASharedEncoderRegisteredWithItsCapturer)
{
  ASSERT_EQ(0, engine_.Init());
  const int first = Channel();
  int second = -1;
  ASSERT_EQ(0, engine_.CreateChannel(second, first));
  ViECapturer *capturer = Feed(first);
  // One registration serves both channels, because they share the encoder. It has to survive the
  // deletion of the second channel and go with the first, the last user of that encoder.
  ASSERT_EQ(1, capturer->NumberOfRegistersFrameCallbacks());

  EXPECT_EQ(0, engine_.DeleteChannel(second));
  EXPECT_EQ(1, capturer->NumberOfRegistersFrameCallbacks());
  EXPECT_EQ(0, engine_.DeleteChannel(first));
  EXPECT_EQ(0, capturer->NumberOfRegistersFrameCallbacks());
  EXPECT_EQ(1, Traced("channel deleted: 0"));
}

TEST_F(BaseTest, DeletingAChannelWhileItsCapturerDelivers)
{
  ASSERT_EQ(0, engine_.Init());
  const int channel = Channel();
  ViECapturer *capturer = Feed(channel);
  constexpr uint16_t kWidth = 64;
  constexpr uint16_t kHeight = 48;
  // An I420 picture takes one and a half bytes per pixel: 64 * 48 * 3 / 2 = 4608 bytes.
  std::vector<unsigned char> picture(kWidth * kHeight * 3 / 2, 0x80);
  RawImage frame;
  frame.buffer = picture.data();
  frame.length = static_cast<uint32_t>(picture.size());
  frame.width = kWidth;
  frame.height = kHeight;
  frame.rawType = kVideoI420;
  ASSERT_EQ(0, capturer->Start());
  std::atomic<bool> stop{false};
  std::atomic<int> fed{0};
  std::thread feeder([&] {
    while (!stop) {
      // Taken pictures only: the capture thread hands them to the encoder.
      if (capturer->ViECaptureIncomingFrame(frame) == 0) {
        ++fed;
      }
    }
  });
  // Waits until three pictures were accepted, so the deletion below meets a capturer that is
  // already delivering.
  while (fed < 3) {
    std::this_thread::yield();
  }
  // The feeder is still running here. stop is set only after the deletion has returned, so the two
  // overlap.
  EXPECT_EQ(0, engine_.DeleteChannel(channel));
  stop = true;
  // The thread uses picture, frame, stop and fed by reference and has to end before they go out of
  // scope.
  feeder.join();
  EXPECT_EQ(0, capturer->NumberOfRegistersFrameCallbacks());
}

TEST_F(BaseTest, SnapshotsGoToAnExistingEncoderOrChannel)
{
  ASSERT_EQ(0, engine_.Init());
  const int rtcpOnly = Channel(kViEChannelRtcpOnly);
  // The last argument picks the side: 1 means the encoder, which this channel lacks, and 0 the
  // receiving side, which it has.
  EXPECT_EQ(-1, engine_.SetChannelSnapshot(rtcpOnly, 1, 1));
  EXPECT_EQ(kViEBaseInvalidChannelId, engine_.LastError());
  EXPECT_EQ(0, engine_.SetChannelSnapshot(rtcpOnly, 0, 0));
  // A channel that exists but has no encoder is no error for this flag, unlike the missing channel
  // 7 in the test above.
  EXPECT_EQ(0, engine_.SetSkipFrameFlag(rtcpOnly, 1));
  EXPECT_EQ(0, engine_.LastError());
  EXPECT_EQ(1, Traced("Could not find encoder for channel 0"));
}

TEST_F(BaseTest, AppStateIsStoredProcessWide)
{
  ASSERT_EQ(0, engine_.Init());
  unsigned char state = 9;
  ASSERT_EQ(0, engine_.GetAppState(&state));
  // The state outlives the engines, so the value found is put back at the end for the tests that
  // follow.
  const unsigned char before = state;
  EXPECT_EQ(0, engine_.SetAppState(2));
  BaseEngine other;
  ASSERT_EQ(0, other.Init());
  EXPECT_EQ(0, other.GetAppState(&state));
  EXPECT_EQ(2, state);
  EXPECT_EQ(0, engine_.SetAppState(before));
}

TEST_F(BaseTest, CpuConsumeIsMinusOneWithoutWrapper)
{
  // The monitor gets no CPU reader. GetCpuConsume then still returns 0 and reports the gap as a
  // load of -1, while CpuUsageMultiCore fails outright.
  BaseEngine engine(new ViEPerformanceMonitor(0, nullptr));
  int load = 5;
  EXPECT_EQ(0, engine.GetCpuConsume(load));
  EXPECT_EQ(-1, load);
  unsigned int cores = 0;
  unsigned int *loads = nullptr;
  EXPECT_EQ(-1, engine.CpuUsageMultiCore(cores, loads));
}

TEST_F(BaseTest, CpuConsumeReportsTheIntervalSinceTheCallBefore)
{
  lvx_test::ScratchDir dir;
  const std::string stat = dir.File("stat");
  // Written before the reader is made, so that the counters start from zero.
  lvx_test::WriteText(stat, "cpu 0 0 0 0 0 0 0\ncpu0 0 0 0 0 0 0 0\n");
  BaseEngine engine(new ViEPerformanceMonitor(0, new CpuLinux(stat.c_str())));
  int load = -2;
  // Since the start 10 busy and 90 idle ticks were added: 10 / 100 gives 10 percent.
  lvx_test::WriteText(stat, "cpu 10 0 0 90 0 0 0\ncpu0 10 0 0 90 0 0 0\n");
  EXPECT_EQ(0, engine.GetCpuConsume(load));
  EXPECT_EQ(10, load);
  // Against the call before, 80 busy and 20 idle ticks were added, which gives 80 percent.
  // Counting from the start would give 90 / 200, or 45.
  lvx_test::WriteText(stat, "cpu 90 0 0 110 0 0 0\ncpu0 90 0 0 110 0 0 0\n");
  EXPECT_EQ(0, engine.GetCpuConsume(load));
  EXPECT_EQ(80, load);
}

}  // namespace
}  // namespace lvx_engine

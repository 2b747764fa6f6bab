// The codec interface's feedback, hook and statistics operations over one
// shared data: missing channels and encoders, what a refusal inside the
// channel or encoder tells the caller, the single encoder observer, the
// status getters and the hooks the encoder really calls.
#include <gtest/gtest.h>

#include <string.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "encoder_fixture.h"
#include "lvx_v_enc_chr.h"
#include "trace_sink.h"
#include "vie_channel.h"
#include "vie_channel_manager.h"
#include "vie_codec_impl.h"
#include "vie_encoder.h"
#include "vie_encoder_observer.h"
#include "vie_net_state_callbacks.h"

namespace lvx_engine {

namespace {

using encoder_test::Codec;
using encoder_test::RecordingEncoder;
using encoder_test::RecordingHook;

// Must never be the number of a channel the fixture creates. The expected texts below spell it out
// as well, so both have to change together.
constexpr int kMissing = 77;

// The interface as the engine object holds it.
class EngineCodec : public ViECodecImpl {
 public:
  // Turns the manager's status and output parameter into one value: the new channel number, or -1
  // on failure, which SetUp then catches.
  int CreateChannel()
  {
    int channel = -1;
    return _channelManager->CreateChannel(channel, kViEChannelRtpRtcp) == 0 ? channel : -1;
  }
  // The scoped access ends on return while the pointer lives on in the test. That holds as long as
  // the channel exists, and no test here deletes one.
  ViEEncoder *Encoder(int channel)
  {
    ViEChannelManagerScoped channels(*_channelManager);
    return channels.Encoder(channel);
  }
  ViEChannel *Channel(int channel)
  {
    ViEChannelManagerScoped channels(*_channelManager);
    return channels.Channel(channel);
  }
};

// Does nothing when called: the tests are about whether an observer is accepted, not about the
// rates it would be told.
class NullObserver : public ViEEncoderObserver {
 public:
  void OutgoingRate(int32_t, uint32_t, uint32_t) override {}
};

class NullNetERR : public ViENetERR {
 public:
  void NetERR(int) override {}
};

class NullNetOK : public ViENetOK {
 public:
  void NetOK(int) override {}
};

class CodecFeedbackTest : public lvx_test::TracedTest {
 protected:
  void SetUp() override
  {
    // Tracing is set up before the engine object is made and taken down after it is gone, so
    // whatever the engine records in between can be seen.
    lvx_test::TracedTest::SetUp();
    codec_.reset(new EngineCodec());
    channel_ = codec_->CreateChannel();
    ASSERT_GE(channel_, 0);
  }
  void TearDown() override
  {
    codec_.reset();
    lvx_test::TracedTest::TearDown();
  }
  // Flushes first so that records still on their way are counted. A match is by substring, so "No
  // channel 77" would also find a longer line that contains it, and a record of another level does
  // not count.
  int ErrorRecords(const std::string &text)
  {
    Flush();
    int n = 0;
    for (const lvx_test::TraceRecord &r : sink_.Records()) {
      n += r.buffered == 1 && r.level == kTraceError && r.text.find(text) != std::string::npos;
    }
    return n;
  }

  std::unique_ptr<EngineCodec> codec_;
  int channel_ = -1;
};

// The call takes the channel as an argument, so a row is not tied to the channel it is run with.
// The text is the part the error record has to contain.
struct Row {
  const char *name;
  std::function<int(ViECodecImpl &, int)> call;
  const char *notFound;  // with the channel number in place
};

TEST_F(CodecFeedbackTest, MissingChannelOrEncoderIsReportedWithItsLine)
{
  // Places for the getters to write to, captured by reference in the rows. Their values are not
  // looked at, since each call is expected to fail.
  unsigned a = 0, b = 0, c = 0, d = 0, e = 0, f = 0;
  unsigned char bytes[128];
  unsigned char size = 0, fps = 0;
  unsigned short rate = 0, acks = 0;
  NullObserver observer;
  RecordingHook hook;
  NullNetERR netErr;
  LVX_V_ENC_CHR_ENCODE_STATISTICS statistics = {};
  // The wording follows what is looked up first: some operations miss the channel, others the
  // encoder or the send codec. The return value and the last error are the same for all of them.
  const std::vector<Row> rows = {
      {"SetReceiveFECMethod",
       [](ViECodecImpl &i, int ch) { return i.SetReceiveFECMethod(ch, kFecXor); }, "No channel 77"},
      {"SetARQWaitPktTime", [](ViECodecImpl &i, int ch) { return i.SetARQWaitPktTime(ch, 200); },
       "No channel 77 is NULL"},
      {"GetReceiveCodecStastistics",
       [&](ViECodecImpl &i, int ch) { return i.GetReceiveCodecStastistics(ch, a, b); },
       "No channel 77"},
      {"ForceIdrRequest", [](ViECodecImpl &i, int ch) { return i.ForceIdrRequest(ch); },
       "No channel 77"},
      {"SetNeterrLevel", [](ViECodecImpl &i, int ch) { return i.SetNeterrLevel(ch, 3); },
       "No channel 77"},
      {"RegisterNetERRCallBack",
       [&](ViECodecImpl &i, int ch) { return i.RegisterNetERRCallBack(ch, netErr); },
       "No channel 77"},
      {"SetDisplayOrientation",
       [](ViECodecImpl &i, int ch) { return i.SetDisplayOrientation(ch, 90); }, "No channel 77"},
      {"GetCodecConfigParameters",
       [&](ViECodecImpl &i, int ch) { return i.GetCodecConfigParameters(ch, bytes, size); },
       "No encoder for channel 77"},
      {"GetSendCodecStastistics",
       [&](ViECodecImpl &i, int ch) { return i.GetSendCodecStastistics(ch, a, b); },
       "No send codec for channel 77"},
      {"RegisterEncoderObserver",
       [&](ViECodecImpl &i, int ch) { return i.RegisterEncoderObserver(ch, observer); },
       "No encoder for channel 77"},
      {"DeregisterEncoderObserver",
       [](ViECodecImpl &i, int ch) { return i.DeregisterEncoderObserver(ch); },
       "No encoder for channel 77"},
      {"GetCurEncStatus",
       [&](ViECodecImpl &i, int ch) {
         return i.GetCurEncStatus(ch, kVieStatusCurrent, a, b, c, d, e, f);
       },
       "No channel 77"},
      {"GetChrEncoderStatistics",
       [&](ViECodecImpl &i, int ch) { return i.GetChrEncoderStatistics(ch, &statistics); },
       "No channel 77"},
      {"GetEncodingFpsAndRate",
       [&](ViECodecImpl &i, int ch) { return i.GetEncodingFpsAndRate(ch, 1000, fps, rate, acks); },
       "No channel 77"},
      {"RegisterEncOutputDataHook",
       [&](ViECodecImpl &i, int ch) { return i.RegisterEncOutputDataHook(ch, hook); },
       "No channel 77"},
      {"GetVideoCodecSps",
       [&](ViECodecImpl &i, int ch) { return i.GetVideoCodecSps(ch, bytes, sizeof bytes, &a); },
       "No channel 77"},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    // The record and the last error are both reset for each row, otherwise a silent failure could
    // pass on what the row before it left behind.
    sink_.Clear();
    codec_->SetLastError(0);
    EXPECT_EQ(-1, row.call(*codec_, kMissing));
    EXPECT_EQ(12104, codec_->LastErrorInternal());
    // Exactly one record: a refusal reported at two levels would fail here just like one not
    // reported at all.
    EXPECT_EQ(1, ErrorRecords(row.notFound));
  }
}

// On a live channel: an accepted call records nothing, a refusal the caller
// is told of becomes 12106 with the row's line, and a forwarded result is
// handed back without a last error.
TEST_F(CodecFeedbackTest, ResultsAreMappedAsEachRowSays)
{
  unsigned char bytes[128];
  unsigned char size = 0;
  unsigned length = 0;
  // Holds accepted calls as well as refused ones. A null line means that no record is looked for.
  struct Refusal {
    const char *name;
    std::function<int()> call;
    int result;
    int lastError;
    const char *line;
  };
  NullNetERR netErr;
  NullNetOK netOk;
  // Rows run in order on one channel, so the NetERR callback is taken back after the row that
  // registers it. Three outcomes appear: 0 with no error, -1 with an error code and a line, and -1
  // with the last error left at 0.
  const std::vector<Refusal> rows = {
      {"SetKeyFrameRequestCallbackStatus",
       [&] { return codec_->SetKeyFrameRequestCallbackStatus(channel_, 1); }, 0, 0, nullptr},
      {"SetSignalKeyPacketLossStatus",
       [&] { return codec_->SetSignalKeyPacketLossStatus(channel_, 1, 1); }, 0, 0, nullptr},
      {"SetNeterrLevel", [&] { return codec_->SetNeterrLevel(channel_, 2); }, 0, 0, nullptr},
      {"setDisplayMode",
       [&] { return codec_->setDisplayMode(channel_, static_cast<VideoRenderDisplayMode>(1)); }, 0,
       0, nullptr},
      {"MirrorRenderStream", [&] { return codec_->MirrorRenderStream(channel_, 1, 0); }, 0, 0,
       nullptr},
      {"RegisterNetERRCallBack", [&] { return codec_->RegisterNetERRCallBack(channel_, netErr); },
       0, 0, nullptr},
      {"DeRegisterNetERRCallBack", [&] { return codec_->DeRegisterNetERRCallBack(channel_); }, 0, 0,
       nullptr},
      {"RegisterNetOKCallBack", [&] { return codec_->RegisterNetOKCallBack(channel_, netOk); }, 0,
       0, nullptr},
      // No send codec yet: the coding module has no configuration bytes.
      {"GetCodecConfigParameters",
       [&] { return codec_->GetCodecConfigParameters(channel_, bytes, size); }, -1, 12106,
       "Could not get codec config parameters, size: 0"},
      // Nowhere to write the figures: refused, not written through null.
      {"GetChrEncoderStatistics",
       [&] { return codec_->GetChrEncoderStatistics(channel_, nullptr); }, -1, 12100,
       "No statistics record"},
      // Forwarded: the coding module's refusal is handed back and recorded nowhere.
      {"GetVideoCodecSps",
       [&] { return codec_->GetVideoCodecSps(channel_, bytes, sizeof bytes, &length); }, -1, 0,
       nullptr},
  };
  for (const Refusal &row : rows) {
    SCOPED_TRACE(row.name);
    sink_.Clear();
    // Needed for the forwarded row above all: the row before it sets 12100, so a last error of 0
    // means something only after this reset.
    codec_->SetLastError(0);
    EXPECT_EQ(row.result, row.call());
    EXPECT_EQ(row.lastError, codec_->LastErrorInternal());
    if (row.line != nullptr) {
      EXPECT_EQ(1, ErrorRecords(row.line));
    }
  }
}

TEST_F(CodecFeedbackTest, OneEncoderObserverAtATime)
{
  NullObserver first, second;
  // With no observer registered there is nothing to remove, and that is an error of its own,
  // 12102, rather than a quiet success.
  EXPECT_EQ(-1, codec_->DeregisterEncoderObserver(channel_));
  EXPECT_EQ(12102, codec_->LastErrorInternal());
  EXPECT_EQ(1, ErrorRecords("DeregisterEncoderObserver failed."));

  EXPECT_EQ(0, codec_->RegisterEncoderObserver(channel_, first));
  // Refused with 12101 instead of replacing the first observer, so changing observers takes a
  // deregistration first.
  EXPECT_EQ(-1, codec_->RegisterEncoderObserver(channel_, second));
  EXPECT_EQ(12101, codec_->LastErrorInternal());
  EXPECT_EQ(1, ErrorRecords("Could not register codec observer at channel"));

  EXPECT_EQ(0, codec_->DeregisterEncoderObserver(channel_));
  EXPECT_EQ(0, codec_->RegisterEncoderObserver(channel_, second));
  // Both observers are locals and the engine lives until TearDown, so none may stay registered
  // when the test returns.
  EXPECT_EQ(0, codec_->DeregisterEncoderObserver(channel_));
}

// The status getters report the encoder's own answer and the channel's unsent
// bytes, read from the encoder and channel themselves.
TEST_F(CodecFeedbackTest, StatusGettersCarryEncoderAndSenderFigures)
{
  ViEEncoder &encoder = *codec_->Encoder(channel_);
  ASSERT_EQ(0, encoder.SetEncoder(Codec(352, 288), 0));

  for (VieStatusType type : {kVieStatusCurrent, kVieStatusAverage, kVieStatusMax}) {
    SCOPED_TRACE(type);
    uint32_t width = 0, height = 0, period = 0;
    int32_t rate = 0, bits = 0;
    // The direct answer serves as the expectation, so the test needs no fixed figures and still
    // holds if the encoder reports differently.
    const int32_t expected = encoder.GetCurEncStatus(type, width, height, rate, bits, period);
    uint32_t expectedLeft = 0;
    codec_->Channel(channel_)->GetBytesLeft(type, expectedLeft);

    // Starts from ones where the direct call starts from zeros, so an output the interface forgets
    // to write does not look like a reported zero.
    unsigned w = 1, h = 1, fps = 1, br = 1, extra = 1, left = 1;
    EXPECT_EQ(expected, codec_->GetCurEncStatus(channel_, type, w, h, fps, br, extra, left));
    EXPECT_EQ(width, w);
    EXPECT_EQ(height, h);
    // The encoder's fourth output must arrive as fps and its fifth as br. Exchanging the two in
    // the interface would show up here whenever they differ.
    EXPECT_EQ(static_cast<unsigned>(rate), fps);
    EXPECT_EQ(static_cast<unsigned>(bits), br);
    // The period runs on the wall clock: the interface's reading lies between
    // the encoder's before and after it.
    uint32_t periodAfter = 0;
    // Writes over width, height, rate and bits, which is fine only because they have been compared
    // already. Just the new period is used.
    encoder.GetCurEncStatus(type, width, height, rate, bits, periodAfter);
    EXPECT_LE(period, extra);
    EXPECT_GE(periodAfter, extra);
    EXPECT_EQ(expectedLeft, left);
  }

  LVX_V_ENC_CHR_ENCODE_STATISTICS statistics;
  // Filled with a pattern instead of zeros, so a buffer figure that was never written can't pass
  // for an empty sender.
  memset(&statistics, 0xA5, sizeof statistics);
  uint32_t expectedLeft = 0;
  codec_->Channel(channel_)->GetBytesLeft(kVieStatusCurrent, expectedLeft);
  EXPECT_EQ(0, codec_->GetChrEncoderStatistics(channel_, &statistics));
  EXPECT_EQ(expectedLeft, statistics.uiBufferData);
}

// The hooks handed in are the ones the channel's encoder calls, until they
// are taken back.
TEST_F(CodecFeedbackTest, HooksReachTheChannelsEncoder)
{
  ViEEncoder &encoder = *codec_->Encoder(channel_);
  const VideoCodec codec = Codec(176, 144);
  ASSERT_EQ(0, encoder.SetEncoder(codec, 0));
  ASSERT_EQ(0, encoder.SetSessionStarting(1));
  ViEChannel &channel = *codec_->Channel(channel_);
  // Encoder and channel are given the same codec, and sending is started before any picture comes,
  // so that the one delivered below can go all the way to the output hook.
  ASSERT_EQ(0, channel.SetSendCodec(codec, 1, 0, 0));
  ASSERT_EQ(0, channel.StartSend(0));
  RecordingHook input, output;
  // Input and output have separate hooks, so each registration is proved by its own object.
  ASSERT_EQ(0, codec_->RegisterEncInputDataHook(channel_, input));
  ASSERT_EQ(0, codec_->RegisterEncOutputDataHook(channel_, output));

  const encoder_test::Bytes picture = encoder_test::Picture(176, 144, 7);
  VideoFrame frame;
  encoder_test::Fill(frame, 176, 144, picture, encoder_test::kRawTypeUnprocessed);
  int motion = -1;
  // The picture goes straight to the encoder, with no capturer in between, so a missing hook call
  // can only come from the encoder or the registration.
  encoder.DeliverFrame(4097, frame, 0, nullptr, &motion);
  ASSERT_TRUE(input.WaitForCalls(1));
  ASSERT_TRUE(output.WaitForCalls(1));
  // The input hook has to see the picture byte for byte. The coded output has no fixed bytes to
  // compare with, so there it is enough that some arrive.
  EXPECT_EQ(picture, input.Calls()[0].data);

  EXPECT_FALSE(output.Calls()[0].data.empty());

  // The hooks are locals of this test, so taking them back is part of the check and also keeps the
  // encoder from calling them after they are gone.
  EXPECT_EQ(0, codec_->DeregisterEncInputDataHook(channel_));
  EXPECT_EQ(0, codec_->DeregisterEncOutputDataHook(channel_));
  encoder_test::Fill(frame, 176, 144, encoder_test::Picture(176, 144, 8),
                     encoder_test::kRawTypeUnprocessed);
  encoder.DeliverFrame(4097, frame, 0, nullptr, &motion);
  // Still one call each: the second picture, made from a different seed, reached neither hook.
  EXPECT_EQ(1u, input.Calls().size());
  EXPECT_EQ(1u, output.Calls().size());
}

}  // namespace
}  // namespace lvx_engine

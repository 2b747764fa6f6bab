// Our encoder's stream, put on RTP by ffmpeg's muxer (a stream copy, nothing
// re-encoded) and read from a loopback socket, goes through the depacketiser
// into the receive side with losses, reorders, duplicates and late packets.
// The module's NACK list must name exactly what was lost; once the losses are
// handed in, the jitter buffer's frames must match ffmpeg's access units byte
// for byte and decode.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "fake_clock.h"
#include "ffmpeg_rtp.h"
#include "h264_test_support.h"
#include "jitter_buffer.h"
#include "receiver_video_double.h"
#include "test_dir.h"
#include "video_coding_impl.h"

namespace lvx_engine {
namespace {

using Bytes = std::vector<uint8_t>;

// ffmpeg's muxer sends H.264 under the first dynamic payload type.
constexpr uint8_t kPayloadType = 96;

// The muxer's first sequence number: the stream crosses 65535 to 0 at position 16.
constexpr uint16_t kFirstSeqNum = 65520;
constexpr int kFrames = 10;
constexpr uint16_t kWidth = 704;
constexpr uint16_t kHeight = 576;
constexpr int kSecondKeyFrame = 6;

// Size and md5 of each access unit, as ffmpeg's framemd5 lists them.
std::vector<std::string> FrameMd5(const std::string &path)
{
  const std::string out =
      corvane_test::Shell("ffmpeg -v error -f h264 -i '" + path + "' -c copy -f framemd5 - 2>&1");
  std::vector<std::string> sums;
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.empty() || line[0] == '#') {
      continue;
    }
    // stream, dts, pts, duration, size, hash
    std::string field, size;
    std::istringstream fields(line);
    for (int i = 0; std::getline(fields, field, ','); ++i) {
      field.erase(0, field.find_first_not_of(' '));
      if (i == 4) {
        size = field;
      } else if (i == 5) {
        sums.push_back(size + " " + field);
      }
    }
  }
  return sums;
}

// The depacketiser's module is a double; it must be built before the
// depacketiser that keeps a reference to it.
struct ModuleHolder {
  lvx_test::ModuleRtpRtcpDouble module;
};

// The depacketiser in the road: every payload it hands on goes to the sink.
class DepacketiserInto : private ModuleHolder, public lvx_test::RecordingReceiverVideo {
 public:
  using Sink = std::function<int32_t(const uint8_t *, uint32_t, const LvxRTPHeader &)>;
  explicit DepacketiserInto(Sink sink) : RecordingReceiverVideo(module), sink_(std::move(sink))
  {
    EXPECT_EQ(0, Init());
    EXPECT_TRUE(Register("H264", kPayloadType));
  }
  int32_t CallbackOfReceivedPayloadData(const uint8_t *payload, uint16_t length,
                                        const LvxRTPHeader *header) override
  {
    return sink_(payload, length, *header);
  }

 private:
  Sink sink_;
};

struct Stream {
  std::string dir;
  std::vector<std::string> md5;                     // per access unit
  std::vector<Bytes> datagrams;                     // in sending order
  std::vector<lvx_test::DeliveredPayload> packets;  // what the depacketiser hands on for each
  std::vector<int> frameOf;                         // access unit of each packet
  int First(int frame) const
  {
    return static_cast<int>(std::find(frameOf.begin(), frameOf.end(), frame) - frameOf.begin());
  }
  int Last(int frame) const
  {
    return static_cast<int>(frameOf.rend() - std::find(frameOf.rbegin(), frameOf.rend(), frame)) -
           1;
  }
};

class ReceiveRtpStream : public ::testing::Test {
 protected:
  static void SetUpTestSuite()
  {
    if (!corvane_test::ToolOnPath("ffmpeg") || !corvane_test::ToolOnPath("ffprobe")) {
      return;
    }
    scratch_.reset(new lvx_test::ScratchDir());
    stream_.reset(new Stream());
    MakeStream(*stream_);
  }
  static void TearDownTestSuite()
  {
    stream_.reset();
    scratch_.reset();
  }

  static void MakeStream(Stream &s)
  {
    h264_test::Collector collector;
    H264Encoder encoder;
    encoder.RegisterEncodeCompleteCallback(&collector);
    VideoCodec codec = h264_test::MakeCodec(kWidth, kHeight);
    ASSERT_EQ(0, encoder.InitEncode(&codec, 1, 1200, 0));
    for (int i = 0; i < kFrames; ++i) {
      h264_test::Picture picture(kWidth, kHeight, i);
      VideoFrameType kind = i == kSecondKeyFrame ? kKeyFrame : kDeltaFrame;
      ASSERT_EQ(0, encoder.Encode(picture.image(), nullptr, kind, 0));
      ASSERT_TRUE(collector.WaitFrames(static_cast<size_t>(i + 1)));
    }
    encoder.Release();
    const std::string path = scratch_->File("ours.h264");
    h264_test::WriteStream(path, collector.Frames());
    s.md5 = FrameMd5(path);
    ASSERT_EQ(static_cast<size_t>(kFrames), s.md5.size());

    s.datagrams = lvx_test::FfmpegRtpPackets(path, 1200, "-seq " + std::to_string(kFirstSeqNum));
    lvx_test::ModuleRtpRtcpDouble module;
    lvx_test::RecordingReceiverVideo depacketiser(module);
    ASSERT_EQ(0, depacketiser.Init());
    ASSERT_TRUE(depacketiser.Register("H264", kPayloadType));
    std::map<uint32_t, int> frameOfTimestamp;
    for (const Bytes &d : s.datagrams) {
      ASSERT_EQ(0, depacketiser.Feed(d));
      const uint32_t ts = depacketiser.delivered.back().header.header.timestamp;
      if (frameOfTimestamp.count(ts) == 0) {
        const int next = static_cast<int>(frameOfTimestamp.size());
        frameOfTimestamp[ts] = next;
      }
      s.frameOf.push_back(frameOfTimestamp[ts]);
    }
    s.packets = depacketiser.delivered;
    ASSERT_EQ(s.datagrams.size(), s.packets.size());
    ASSERT_EQ(static_cast<size_t>(kFrames), frameOfTimestamp.size());
  }

  static std::unique_ptr<lvx_test::ScratchDir> scratch_;
  static std::unique_ptr<Stream> stream_;
};

std::unique_ptr<lvx_test::ScratchDir> ReceiveRtpStream::scratch_;
std::unique_ptr<Stream> ReceiveRtpStream::stream_;

struct Case {
  const char *name;
  // Positions in sending order (position i has number 65520 + i).
  std::function<std::vector<int>(const Stream &)> drops;
  // Rearranges the order the survivors arrive in.
  std::function<void(const Stream &, std::vector<int> &)> arrival;
};

void Reverse(const Stream &s, std::vector<int> &order, int frame)
{
  const auto begin = std::find(order.begin(), order.end(), s.First(frame));
  const auto end = std::find(order.begin(), order.end(), s.Last(frame)) + 1;
  std::reverse(begin, end);
}

const std::vector<Case> &Cases()
{
  static const std::vector<Case> cases = {
      {"single loss", [](const Stream &) { return std::vector<int>{5}; }, nullptr},
      {"burst across a frame boundary",
       [](const Stream &s) {
         const int last = s.Last(1);
         return std::vector<int>{last - 2, last - 1, last, last + 1, last + 2};
       },
       nullptr},
      {"losses across 65535 to 0",
       [](const Stream &) {
         return std::vector<int>{14, 15, 16, 17};
       },
       nullptr},
      {"a whole frame lost",
       [](const Stream &s) {
         std::vector<int> lost;
         for (int i = s.First(3); i <= s.Last(3); ++i) {
           lost.push_back(i);
         }
         return lost;
       },
       nullptr},
      {"parameter sets of a key frame lost",
       [](const Stream &s) { return std::vector<int>{s.First(kSecondKeyFrame)}; }, nullptr},
      {"key frame reversed", [](const Stream &) { return std::vector<int>{}; },
       [](const Stream &s, std::vector<int> &order) { Reverse(s, order, kSecondKeyFrame); }},
      {"key frame reversed with a loss",
       [](const Stream &s) { return std::vector<int>{s.First(kSecondKeyFrame) + 2}; },
       [](const Stream &s, std::vector<int> &order) { Reverse(s, order, kSecondKeyFrame); }},
      {"duplicates", [](const Stream &s) { return std::vector<int>{s.Last(2)}; },
       [](const Stream &s, std::vector<int> &order) {
         std::vector<int> twice;
         for (int p : order) {
           twice.push_back(p);
           if (s.frameOf[p] == 4 || s.frameOf[p] == 0) {
             twice.push_back(p);
           }
         }
         order = twice;
       }},
      {"late packets", [](const Stream &s) { return std::vector<int>{s.First(5)}; },
       [](const Stream &, std::vector<int> &order) {
         // Two packets come six places later than their turn.
         for (int late : {3, 21}) {
           const auto at = std::find(order.begin(), order.end(), late);
           if (at == order.end()) {
             continue;
           }
           const size_t turn = static_cast<size_t>(at - order.begin());
           order.erase(at);
           order.insert(order.begin() + static_cast<long>(std::min(turn + 6, order.size())), late);
         }
       }},
  };
  return cases;
}

// What arrives in the case: the survivors in their order, then the losses.
struct Arrival {
  std::vector<int> order;
  std::vector<int> lost;  // ascending, as the NACK list names them
};

Arrival ArrivalOf(const Case &c, const Stream &s)
{
  Arrival a;
  a.lost = c.drops(s);
  std::sort(a.lost.begin(), a.lost.end());
  for (int i = 0; i < static_cast<int>(s.packets.size()); ++i) {
    if (!std::binary_search(a.lost.begin(), a.lost.end(), i)) {
      a.order.push_back(i);
    }
  }
  if (c.arrival) {
    c.arrival(s, a.order);
  }
  return a;
}

std::vector<uint16_t> SeqNums(const Stream &s, const std::vector<int> &positions)
{
  std::vector<uint16_t> numbers;
  for (int p : positions) {
    numbers.push_back(s.packets[p].header.header.sequenceNumber);
  }
  return numbers;
}

struct ModuleMode {
  const char *name;
  VCMVideoProtection protection;
  uint32_t rttMs;
  bool listsLosses;
};

class ReceivingModule {
 public:
  explicit ReceivingModule(const ModuleMode &mode)
  {
    EXPECT_EQ(0, module.InitializeReceiver());
    EXPECT_EQ(0, module.SetVideoProtection(mode.protection, 1));
    EXPECT_EQ(0, module.SetReceiveChannelParameters(mode.rttMs));
  }
  // The datagram through the depacketiser into the module: 0 when both took it.
  int32_t Incoming(const Bytes &datagram)
  {
    return depacketiser_.Feed(datagram);
  }
  // Nothing is decoded here, so NACKs start where a render-timeline flush
  // leaves them: a target delay above 10 s drops the first packet, and its
  // resend puts the start just before it.
  void StartNacksAt(const Bytes &p)
  {
    EXPECT_EQ(0, module.SetRenderDelay(10001));
    EXPECT_EQ(0, Incoming(p));
    EXPECT_EQ(0, module.SetRenderDelay(10));
  }
  std::vector<uint16_t> Nacks()
  {
    std::vector<uint16_t> list(kNackHistoryLength);
    uint16_t size = static_cast<uint16_t>(list.size());
    EXPECT_EQ(0, module.NackList(list.data(), size));
    list.resize(size);
    return list;
  }

 private:
  FakeClock clock_;
  VideoCodingModuleImpl module{1, 0};
  DepacketiserInto depacketiser_{
      [this](const uint8_t *payload, uint32_t length, const LvxRTPHeader &header) {
        return module.IncomingPacket(payload, length, header);
      }};
};

TEST_F(ReceiveRtpStream, TheNackListNamesExactlyTheLosses)
{
  REQUIRE_TOOL("ffmpeg");
  ASSERT_TRUE(stream_ && !stream_->packets.empty());
  const Stream &s = *stream_;
  size_t aggregated = 0, fragmented = 0;
  for (const lvx_test::DeliveredPayload &p : s.packets) {
    aggregated += p.header.type.Video.codecHeader.H264.nalType == 24;
    fragmented += p.header.type.Video.codecHeader.H264.nalType == 28;
  }
  EXPECT_GT(aggregated, 0u);
  EXPECT_GT(fragmented, 0u);
  ASSERT_GT(s.packets.size(), 24u) << "the losses across the wrap need the stream to reach it";
  EXPECT_EQ(0, s.packets[16].header.header.sequenceNumber);

  const std::vector<ModuleMode> modes = {
      {"NACK", kProtectionNackReceiver, 0, true},
      {"hybrid at 99 ms", kProtectionNackFEC, 99, true},
      {"hybrid at 100 ms", kProtectionNackFEC, 100, false},
  };
  for (const ModuleMode &mode : modes) {
    for (const Case &c : Cases()) {
      SCOPED_TRACE(std::string(mode.name) + ", " + c.name);
      const Arrival a = ArrivalOf(c, s);
      ReceivingModule receiving(mode);
      receiving.StartNacksAt(s.datagrams[a.order.front()]);
      for (int p : a.order) {
        EXPECT_EQ(0, receiving.Incoming(s.datagrams[p])) << p;
      }
      const std::vector<uint16_t> expected =
          mode.listsLosses ? SeqNums(s, a.lost) : std::vector<uint16_t>{};
      EXPECT_EQ(expected, receiving.Nacks());
      for (int p : a.lost) {
        EXPECT_EQ(0, receiving.Incoming(s.datagrams[p])) << p;
      }
      EXPECT_EQ(std::vector<uint16_t>{}, receiving.Nacks()) << "after the resends";
    }
  }
}

TEST_F(ReceiveRtpStream, LossesHandedInCompleteEveryFrameAsFfmpegCutIt)
{
  REQUIRE_TOOL("ffmpeg");
  REQUIRE_TOOL("ffprobe");
  ASSERT_TRUE(stream_ && !stream_->packets.empty());
  const Stream &s = *stream_;
  for (const Case &c : Cases()) {
    SCOPED_TRACE(c.name);
    FakeClock clock;
    VCMJitterBuffer jb(1, 1, 1);
    jb.Start();
    jb.SetNackMode(kNackInfinite);
    Arrival a = ArrivalOf(c, s);
    a.order.insert(a.order.end(), a.lost.begin(), a.lost.end());
    std::vector<VCMFrameBuffer *> frames(kFrames, nullptr);
    int frameOfPacket = 0;
    DepacketiserInto depacketiser(
        [&](const uint8_t *payload, uint32_t length, const LvxRTPHeader &header) -> int32_t {
          const VCMPacket packet(payload, length, header);
          VCMEncodedFrame *frame = nullptr;
          if (jb.GetFrame(packet, frame) != 0) {
            return -1;
          }
          frames[frameOfPacket] = static_cast<VCMFrameBuffer *>(frame);
          return jb.InsertPacket(frame, packet) >= 0 ? 0 : -1;
        });
    for (int p : a.order) {
      frameOfPacket = s.frameOf[p];
      EXPECT_EQ(0, depacketiser.Feed(s.datagrams[p])) << p;
    }
    std::vector<std::string> sums;
    std::vector<h264_test::SeenFrame> rebuilt;
    for (int f = 0; f < kFrames; ++f) {
      ASSERT_NE(nullptr, frames[f]);
      EXPECT_EQ(kStateComplete, frames[f]->GetState()) << f;
      EXPECT_TRUE(frames[f]->IsSessionComplete()) << f;
      // The depacketiser's kinds are a packet's; a key picture stays one
      // whichever of its packets comes last.
      EXPECT_EQ(f == 0 || f == kSecondKeyFrame, frames[f]->FrameType() == kVideoFrameKey) << f;
      const Bytes bytes(frames[f]->Buffer(), frames[f]->Buffer() + frames[f]->Length());
      const std::string path = scratch_->File("frame" + std::to_string(f));
      h264_test::WriteStream(path, {{bytes, kDeltaFrame, 0, 0, 0, 0, 0, false}});
      const std::string md5 = corvane_test::Shell("md5sum < '" + path + "'");
      sums.push_back(std::to_string(bytes.size()) + " " + md5.substr(0, 32));
      rebuilt.push_back({bytes, kDeltaFrame, 0, 0, 0, 0, 0, false});
    }
    EXPECT_EQ(s.md5, sums);
    const std::string path = scratch_->File("rebuilt.h264");
    h264_test::WriteStream(path, rebuilt);
    EXPECT_TRUE(h264_test::DecodesSilently(path));
    EXPECT_EQ(static_cast<size_t>(kFrames), h264_test::ProbeFrames(path).sizes.size());
  }
}

}  // namespace
}  // namespace lvx_engine

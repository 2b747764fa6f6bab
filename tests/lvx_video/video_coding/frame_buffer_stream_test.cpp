// Frames of our own encoder, cut into single-unit, aggregation and
// fragmentation packets as the depacketiser hands them over, put back
// together out of order; ffprobe decodes the result.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "frame_buffer.h"
#include "h264_test_support.h"
#include "packet_builder.h"
#include "test_dir.h"

namespace lvx_engine {
namespace {

using Bytes = std::vector<uint8_t>;

// Payload bytes in one fragment, not counting the unit's header byte. Units up to this size go out
// whole.
constexpr size_t kFragmentBytes = 300;

// Turns the units of one frame into packets with consecutive sequence numbers and one shared
// timestamp. Packets pile up in packets_ and numbering starts afresh in each instance, so use one
// instance per frame and call Packets once. The builder is held by reference and must outlive it.
class Packetiser {
 public:
  Packetiser(lvx_test::PacketBuilder &builder, uint32_t timestamp)
      : builder_(builder), ts_(timestamp)
  {
  }

  // Parameter sets go in one aggregation packet, big units in fragments.
  std::vector<VCMPacket> Packets(const std::vector<Bytes> &units)
  {
    size_t i = 0;
    // The low five bits of the first byte are the H.264 unit type, 7 for SPS and 8 for PPS. More
    // than two units are required, so at least one packet follows the aggregation. Units must not
    // be empty, since their first byte is read here.
    if (units.size() > 2 && (units[0][0] & 0x1F) == 7 && (units[1][0] & 0x1F) == 8) {
      Aggregate(units[0], units[1]);
      i = 2;
    }
    for (; i < units.size(); ++i) {
      if (units[i].size() > kFragmentBytes) {
        Fragment(units[i]);
      } else {
        VCMPacket p = Next();
        builder_.Attach(p, units[i]);
        packets_.push_back(p);
      }
    }
    // The flags are set by position in sequence order, before the caller reorders anything, so
    // they travel with the right packets. The list must hold at least one packet here.
    packets_.front().isFirstPacket = 1;
    packets_.back().markerBit = 1;
    return packets_;
  }

 private:
  VCMPacket Next()
  {
    VCMPacket p;
    p.timestamp = ts_;
    p.seqNum = seqNum_++;
    p.frameType = kVideoFrameDelta;
    p.codec = PacketCodec(kVCMPacketCodecH264);
    p.insertStartCode = 1;
    return p;
  }
  // The first unit starts at offset 0 without a size field, and the second follows its 2-byte
  // big-endian size. With two 4-byte units the size sits at bytes 4 and 5 and the second unit at
  // offset 6. nalOffsets[0] is left as the packet was constructed.
  void Aggregate(const Bytes &a, const Bytes &b)
  {
    VCMPacket p = Next();
    Bytes payload = a;
    payload.push_back(static_cast<uint8_t>(b.size() >> 8));
    payload.push_back(static_cast<uint8_t>(b.size()));
    payload.insert(payload.end(), b.begin(), b.end());
    builder_.Attach(p, payload);
    RTPVideoHeaderH264 &h264 = p.codecHeader.H264;
    h264.nalType = 24;
    h264.nalCount = 2;
    h264.nalSizes[0] = static_cast<uint16_t>(a.size());
    h264.nalOffsets[1] = static_cast<uint16_t>(a.size() + 2);
    h264.nalSizes[1] = static_cast<uint16_t>(b.size());
    packets_.push_back(p);
  }
  void Fragment(const Bytes &unit)
  {
    // Starts at 1 because the header byte is not sent as payload but travels in fuNalHeader. A
    // 700-byte unit leaves 699 bytes, cut into fragments of 300, 300 and 99.
    for (size_t at = 1; at < unit.size(); at += kFragmentBytes) {
      VCMPacket p = Next();
      const size_t end = std::min(unit.size(), at + kFragmentBytes);
      builder_.Attach(p, Bytes(unit.begin() + at, unit.begin() + end));
      RTPVideoHeaderH264 &h264 = p.codecHeader.H264;
      h264.nalType = 28;
      h264.fuNalHeader = unit[0];
      h264.fuStart = at == 1;
      h264.fuEnd = end == unit.size();
      // A start code belongs in front of the unit once, so just the first fragment asks for it;
      // the others must be joined on without a gap.
      p.insertStartCode = h264.fuStart;
      p.completeNALU = h264.fuStart ? 2 : (h264.fuEnd ? 4 : 3);
      packets_.push_back(p);
    }
  }

  lvx_test::PacketBuilder &builder_;
  uint32_t ts_;
  uint16_t seqNum_ = 65500;  // the frames run across the wrap
  std::vector<VCMPacket> packets_;
};

TEST(FrameBufferStreamTest, ReassembledFramesMatchTheEncoderAndDecode)
{
  REQUIRE_TOOL("ffprobe");
  h264_test::Collector collector;
  H264Encoder encoder;
  encoder.RegisterEncodeCompleteCallback(&collector);
  VideoCodec codec = h264_test::MakeCodec(352, 288);
  codec.codecSpecific.H264.keyFrameInterval = 4;
  ASSERT_EQ(0, encoder.InitEncode(&codec, 1, 1200, 0));
  const int kFrames = 8;
  for (int i = 0; i < kFrames; ++i) {
    h264_test::Picture picture(352, 288, i);
    VideoFrameType frameType = kDeltaFrame;
    ASSERT_EQ(0, encoder.Encode(picture.image(), nullptr, frameType, 0));
    // Waiting for each frame before encoding the next keeps the collected frames in step with the
    // pictures.
    ASSERT_TRUE(collector.WaitFrames(static_cast<size_t>(i + 1)));
  }
  encoder.Release();

  lvx_test::PacketBuilder builder;
  // The fixed seed makes the shuffles the same on each run, so a failure can be repeated.
  std::mt19937 random(26);
  size_t aggregated = 0, fragmented = 0;
  std::vector<h264_test::SeenFrame> rebuilt;
  int arrival = 0;
  for (const h264_test::SeenFrame &seen : collector.Frames()) {
    Packetiser packetiser(builder, seen.timeStamp + 1);
    std::vector<VCMPacket> packets = packetiser.Packets(h264_test::SplitAnnexB(seen.bytes));
    // In order, reversed and shuffled in turn.
    if (arrival % 3 == 1) {
      std::reverse(packets.begin(), packets.end());
    } else if (arrival % 3 == 2) {
      std::shuffle(packets.begin(), packets.end(), random);
    }
    ++arrival;
    for (const VCMPacket &p : packets) {
      aggregated += p.codecHeader.H264.nalType == 24;
      fragmented += p.codecHeader.H264.nalType == 28;
    }
    VCMFrameBuffer frame;
    frame.SetState(kStateEmpty);
    int32_t result = 0;
    for (const VCMPacket &p : packets) {
      // Earlier results are overwritten on purpose: a frame may be incomplete until its final
      // packet arrives, whichever one that is.
      result = frame.InsertPacket(p, 0);
    }
    EXPECT_EQ(kCompleteSession, result);
    // The units were handed in without start codes, so equality with the encoder's bytes also
    // proves that the buffer put them back in the right places.
    ASSERT_EQ(seen.bytes, Bytes(frame.Buffer(), frame.Buffer() + frame.Length()));
    rebuilt.push_back({Bytes(frame.Buffer(), frame.Buffer() + frame.Length()), seen.frameType, 0, 0,
                       0, 0, 0, false});
  }
  // These counts guard the test itself: if the encoder's frames were too small or lacked parameter
  // sets, the comparisons above could pass without trying both packet forms.
  EXPECT_GT(aggregated, 0u);
  EXPECT_GT(fragmented, static_cast<size_t>(kFrames));
  lvx_test::ScratchDir dir;
  const std::string path = dir.path() + "/rebuilt.h264";
  h264_test::WriteStream(path, rebuilt);
  EXPECT_TRUE(h264_test::DecodesSilently(path));
  EXPECT_EQ(static_cast<size_t>(kFrames), h264_test::ProbeFrames(path).sizes.size());
}

}  // namespace
}  // namespace lvx_engine

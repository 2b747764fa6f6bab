// Encoded frames from the coding module through the output hook and the
// key-frame snapshot to the send module.
#include <gtest/gtest.h>

#include "../test_dir.h"
#include "encoder_fixture.h"
#include "trace.h"

namespace lvx_engine {
namespace encoder_test {
namespace {

// Encoded frames are handed to SendData as the coding module would do it, and the RTP packets
// caught by the transport are turned back into a start-code stream and compared with the input.
// The snapshot tests also read the file written beside that path. Twelve bytes is the fixed RTP
// header, so the helpers rely on packets without CSRCs or a header extension.
constexpr uint32_t kRtpHeader = 12;

// The NAL units the packets carry, each behind a start code again: single
// units, STAP-A and FU-A.
Bytes AnnexB(const std::vector<Bytes> &packets)
{
  const Bytes startCode = {0, 0, 0, 1};
  Bytes stream;
  for (const Bytes &packet : packets) {
    const Bytes payload(packet.begin() + kRtpHeader, packet.end());
    // The low five bits of the first payload byte give the unit type: 28 is FU-A and 24 is STAP-A.
    // The packet must hold at least one byte after its header.
    const uint8_t type = payload[0] & 0x1F;
    if (type == 28) {
      // Only the first fragment has the start bit, so the start code and the unit header are
      // written once. The header is rebuilt from two bytes: 0x7C and 0x85 give 0x60 | 0x05 = 0x65.
      // Later fragments just append, which requires the packets in sending order.
      if ((payload[1] & 0x80) != 0) {
        stream.insert(stream.end(), startCode.begin(), startCode.end());
        stream.push_back(static_cast<uint8_t>((payload[0] & 0xE0) | (payload[1] & 0x1F)));
      }
      stream.insert(stream.end(), payload.begin() + 2, payload.end());
    } else if (type == 24) {
      // After the one-byte aggregation header each unit follows its 16-bit big-endian size. A
      // first unit of 5 bytes moves the position from 1 to 8. The size is used as it stands, so it
      // must not exceed the bytes that are left.
      for (size_t at = 1; at + 2 <= payload.size();) {
        const size_t size = (payload[at] << 8) | payload[at + 1];
        stream.insert(stream.end(), startCode.begin(), startCode.end());
        stream.insert(stream.end(), payload.begin() + at + 2, payload.begin() + at + 2 + size);
        at += 2 + size;
      }
    } else {
      stream.insert(stream.end(), startCode.begin(), startCode.end());
      stream.insert(stream.end(), payload.begin(), payload.end());
    }
  }
  return stream;
}

// Frames end with the packet that carries the marker bit.
size_t Frames(const std::vector<Bytes> &packets)
{
  size_t frames = 0;
  for (const Bytes &packet : packets) {
    // The marker is the top bit of the second RTP header byte.
    frames += (packet[1] & 0x80) != 0 ? 1 : 0;
  }
  return frames;
}

// One single-NAL-unit frame: start code, slice header byte, body.
Bytes Frame(uint8_t nalHeader, size_t body, uint8_t seed)
{
  Bytes frame = {0, 0, 0, 1, nalHeader};
  for (size_t i = 0; i < body; ++i) {
    // The body counts up from the seed. With the small seeds and lengths used here it never wraps
    // to zero, so no start code can appear inside the frame.
    frame.push_back(static_cast<uint8_t>(seed + i));
  }
  return frame;
}

class OutputTest : public EncoderTest {
 protected:
  void SetUp() override
  {
    codec_ = Codec(320, 240);
    SetUpRecordingEncoder(codec_);
  }
  // The frame as the coding module hands it over: size bytes of data in a
  // buffer of bufferSize.
  OutgoingData Outgoing(FrameType type, const Bytes &data, uint32_t size, uint32_t bufferSize)
  {
    OutgoingData frame;
    frame.frameType = type;
    frame.payloadType = codec_.plType;
    frame.timeStamp = 9000;
    // Only pointers are stored, so the caller's bytes have to live until the send call returns,
    // and they must really cover bufferSize.
    frame.payloadData = data.data();
    frame.payloadSize = size;
    frame.bufferSize = bufferSize;
    frame.fragmentation = &fragmentation_;
    frame.width = 320;
    frame.height = 240;
    return frame;
  }
  int32_t Send(FrameType type, const Bytes &frame, uint32_t bufferSize = 0,
               int32_t *needDropFrame = nullptr)
  {
    const uint32_t size = static_cast<uint32_t>(frame.size());
    // Zero stands for a buffer that is exactly as long as the frame.
    return encoder_->SendData(Outgoing(type, frame, size, bufferSize != 0 ? bufferSize : size),
                              needDropFrame);
  }

  RTPFragmentationHeader fragmentation_;
  VideoCodec codec_;
};

TEST_F(OutputTest, AFrameLeavesAsRtpWithoutItsStartCode)
{
  const Bytes frame = Frame(0x65, 100, 1);
  int32_t needDropFrame = 7;
  EXPECT_GE(Send(kVideoFrameKey, frame, 0, &needDropFrame), 0);
  EXPECT_EQ(AnnexB(transport_.Packets()), frame);
  EXPECT_EQ(Frames(transport_.Packets()), 1u);
  // The drop-frame request back to the coding module stays unwritten.
  EXPECT_EQ(needDropFrame, 7);
}

TEST_F(OutputTest, APausedEncoderSendsNothingAndReportsSuccess)
{
  encoder_->Pause();
  // Zero is success here, so the missing packets are the only sign of the pause.
  EXPECT_EQ(Send(kVideoFrameKey, Frame(0x65, 100, 1)), 0);
  EXPECT_TRUE(transport_.Packets().empty());
  encoder_->Restart();
  EXPECT_GE(Send(kVideoFrameKey, Frame(0x65, 100, 1)), 0);
  EXPECT_FALSE(transport_.Packets().empty());
}

TEST_F(OutputTest, TheOutputHookSeesEachFrameAndMayShortenItWithinItsBuffer)
{
  const Bytes frame = Frame(0x65, 100, 3);
  const uint32_t size = static_cast<uint32_t>(frame.size());
  // The frame is 105 bytes. With a buffer of 125 the hook may grow it to 125, but 126 is ignored
  // and the original 105 go out. A buffer size of 0 counts as the frame's own length, so even 106
  // is refused.
  const struct {
    const char *name;
    uint32_t bufferSize;
    uint32_t hookLength;
    uint32_t sent;
  } cases[] = {
      {"unchanged", 0, size, size},
      {"shortened", 0, 55, 55},
      {"emptied", 0, 0, 0},
      {"lengthened within the buffer", size + 20, size + 20, size + 20},
      {"lengthened past the buffer", size + 20, size + 21, size},
      {"lengthened past the frame", 0, size + 1, size},
  };
  RecordingHook hook;
  ASSERT_EQ(encoder_->RegisterEncOutputDataHook(hook), 0);
  for (const auto &c : cases) {
    Bytes buffer = frame;
    // The room behind the frame gets a known filler, so a lengthened frame can be checked down to
    // its last byte.
    buffer.resize(c.bufferSize != 0 ? c.bufferSize : size, 0xAB);
    hook.edit = [&](HookParams &p) { p.length = c.hookLength; };
    const size_t before = transport_.Packets().size();
    encoder_->SendData(Outgoing(kVideoFrameKey, buffer, size, c.bufferSize), nullptr);
    const std::vector<Bytes> packets = transport_.Packets();
    // An emptied frame must leave no packet at all, so nothing is expected for it.
    const Bytes expected = c.sent > 4 ? Bytes(buffer.begin(), buffer.begin() + c.sent) : Bytes();
    EXPECT_EQ(AnnexB(std::vector<Bytes>(packets.begin() + before, packets.end())), expected)
        << c.name;
  }
  const std::vector<HookCall> calls = hook.Calls();
  // The hook runs once per case, also where its length is refused or empties the frame. The
  // indexing below relies on this count.
  ASSERT_EQ(calls.size(), 6u);
  EXPECT_EQ(calls[0].in.rawVideoType, 99u);
  EXPECT_EQ(calls[0].in.codecType, static_cast<uint32_t>(kVideoCodecH264));
  EXPECT_EQ(calls[0].in.width, 320u);
  EXPECT_EQ(calls[0].in.height, 240u);
  EXPECT_EQ(calls[0].in.bufferSize, size);
  EXPECT_EQ(calls[3].in.bufferSize, size + 20);
  EXPECT_EQ(calls[0].data, frame);

  ASSERT_EQ(encoder_->DeregisterEncOutputDataHook(), 0);
  Send(kVideoFrameKey, frame);
  EXPECT_EQ(hook.Calls().size(), 6u);
}

class OutputSnapshotTest : public OutputTest {
 protected:
  void SetUp() override
  {
    OutputTest::SetUp();
    // The snapshot file is created under the log path, so the path must point at the scratch
    // directory before snapshots are switched on.
    Trace::SetLogFilePath(dir_.path().c_str());
    encoder_->SetChannelSnapshot(1);
  }
  void TearDown() override
  {
    Trace::SetLogFilePath("");
  }
  lvx_test::ScratchDir dir_;
};

TEST_F(OutputSnapshotTest, EverySecondKeyFrameFromTheFirstReplacesTheFile)
{
  const Bytes key1 = Frame(0x65, 40, 1);
  const Bytes delta = Frame(0x41, 40, 2);
  const Bytes key2 = Frame(0x65, 40, 3);
  const Bytes key3 = Frame(0x65, 60, 4);
  const Bytes key4 = Frame(0x65, 40, 5);
  // Only key frames count. The first is written, the second skipped, the third replaces the file
  // and the fourth is skipped; delta frames neither write nor shift the turn.
  const struct {
    FrameType type;
    const Bytes *frame;
    const Bytes *inFile;
  } steps[] = {{kVideoFrameDelta, &delta, nullptr}, {kVideoFrameKey, &key1, &key1},
               {kVideoFrameDelta, &delta, &key1},   {kVideoFrameKey, &key2, &key1},
               {kVideoFrameKey, &key3, &key3},      {kVideoFrameKey, &key4, &key3}};
  const std::string file = dir_.File("encOut_pic.bin");
  int step = 0;
  for (const auto &s : steps) {
    Send(s.type, *s.frame);
    const Bytes expected = s.inFile != nullptr ? *s.inFile : Bytes();
    EXPECT_EQ(lvx_test::ReadBytes(file), expected) << "step " << step;
    ++step;
  }
  // Every frame went on to the send module.
  EXPECT_EQ(Frames(transport_.Packets()), 6u);
}

TEST_F(OutputSnapshotTest, AFileThatCannotBeCreatedNeverStopsTheFrame)
{
  Trace::SetLogFilePath((dir_.path() + "/missing").c_str());
  EXPECT_GE(Send(kVideoFrameKey, Frame(0x65, 40, 1)), 0);
  EXPECT_EQ(Frames(transport_.Packets()), 1u);
  // Tried again with the next frame.
  ASSERT_EQ(system(("mkdir " + dir_.path() + "/missing").c_str()), 0);
  const Bytes key = Frame(0x65, 40, 2);
  Send(kVideoFrameKey, key);
  // The failed attempt did not use up a turn. Had it counted as the first key frame, this one
  // would be the skipped second and the file would be missing.
  EXPECT_EQ(lvx_test::ReadBytes(dir_.File("missing/encOut_pic.bin")), key);
}

TEST_F(OutputTest, ConfigParametersNeedAnEncoderThatHasThem)
{
  uint8_t buffer[128];
  // A value other than zero shows that the call resets the length even when it fails.
  uint8_t length = 99;
  // The recording encoder has none to give.
  EXPECT_EQ(encoder_->GetCodecConfigParameters(buffer, length), -1);
  EXPECT_EQ(length, 0);
}

}  // namespace
}  // namespace encoder_test
}  // namespace lvx_engine

/*
 * Feeds DataPreRecode the way the engine's hook would and checks the dump files it leaves in a
 * scratch directory. SetHookCallback arms a recorder with an id and a kind, and data passed to
 * OutputHookData then creates a file named after them. The picture kinds stop after one frame,
 * while the encoded stream and the sent packets are recorded for 30 seconds of a clock the tests
 * advance by hand. Reset closes a dump and lets an armed recorder start another. Where the tools
 * are installed, ffmpeg, ffprobe, tshark and capinfos judge the result.
 */
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

#include <set>
#include <string>
#include <vector>

#include "adapter_test_clock.h"
#include "h264_test_support.h"
#include "lvx_v_pre_recode.h"
#include "test_dir.h"
#include "test_support.h"
#include "trace_sink.h"

namespace {

using Bytes = std::vector<unsigned char>;

class PreRecodeTest : public lvx_test::TracedTest {
 protected:
  // Names starting with a dot are skipped, which leaves out "." and "..". A set makes the
  // comparison independent of the order readdir returns.
  std::set<std::string> Files()
  {
    std::set<std::string> names;
    DIR *dir = opendir(dir_.path().c_str());
    for (dirent *entry = readdir(dir); entry != nullptr; entry = readdir(dir)) {
      if (entry->d_name[0] != '.') {
        names.insert(entry->d_name);
      }
    }
    closedir(dir);
    return names;
  }
  std::string Path(const std::string &name)
  {
    return dir_.path() + "/" + name;
  }
  // Hands bytes to the recorder as the engine would.
  void Feed(DataPreRecode &recorder, Bytes bytes, uint32_t rawType = 0, uint32_t codecType = 23,
            uint32_t width = 16, uint32_t height = 8)
  {
    const uint32_t length = static_cast<uint32_t>(bytes.size());
    // The record points into this function's own copy of the bytes, so the recorder has to write
    // them before the call returns.
    lvx_engine::HookParams params = {rawType,      codecType, width, height,
                                     bytes.data(), length,    length};
    recorder.OutputHookData(&params);
  }
  // A 12-byte RTP header: version 2, payload type 96, the sequence number high byte first,
  // timestamp 1 and source 7. Filler brings the packet to 60 bytes, so sequence number 10 becomes
  // the bytes 0x00 0x0A.
  static Bytes Rtp(uint16_t seq)
  {
    Bytes packet = {0x80,
                    0x60,
                    static_cast<unsigned char>(seq >> 8),
                    static_cast<unsigned char>(seq),
                    0,
                    0,
                    0,
                    1,
                    0,
                    0,
                    0,
                    7};
    packet.resize(60, 0xAB);
    return packet;
  }

  adapter_test::HandClock clock_;
  lvx_test::ScratchDir dir_;
};

TEST_F(PreRecodeTest, SingleFrameDumpsAreNamedByKindSizeAndRawType)
{
  // The extension follows the raw type for capture input and encoder input, with "unknown" for 13.
  // Capture output is named I420 even though its raw type 6 gives RGB24 on the input side. The 5
  // after the size is the id.
  const struct {
    PreRecodeKind kind;
    uint32_t rawType;
    const char *name;
  } cases[] = {
      {kPreRecodeCaptureInput, 6, "CapIn16x8_5.RGB24"},
      {kPreRecodeCaptureInput, 13, "CapIn16x8_5.unknown"},
      {kPreRecodeCaptureOutput, 6, "CapOut16x8_5.I420"},
      {kPreRecodeEncoderInput, 12, "EncIn16x8_5.NV21"},
      {kPreRecodeEncoderInput, 9, "EncIn16x8_5.ARGB1555"},
  };
  for (const auto &c : cases) {
    DataPreRecode recorder(dir_.path().c_str());
    recorder.SetHookCallback(5, c.kind);
    // 384 bytes for every format, though an I420 picture of 16x8 needs just 192: the dump must
    // follow the length handed in, not one worked out from the size.
    const Bytes frame(16 * 8 * 3, static_cast<unsigned char>(c.rawType));
    Feed(recorder, frame, c.rawType);
    Feed(recorder, Bytes(10, 0xFF), c.rawType);  // done after one frame
    EXPECT_EQ(frame, lvx_test::ReadBytes(Path(c.name))) << c.name;
  }
  EXPECT_EQ(5u, Files().size());
}

TEST_F(PreRecodeTest, ACaptureInputRecorderWritesOneFramePerStart)
{
  DataPreRecode recorder(dir_.path().c_str());
  Feed(recorder, Bytes(8, 1));  // not armed: nothing
  EXPECT_TRUE(Files().empty());
  recorder.SetHookCallback(3, kPreRecodeCaptureInput);
  Feed(recorder, Bytes(8, 1), 0, 23, 4, 2);
  // A different size would give a different file name, so a second dump could not hide behind the
  // first.
  Feed(recorder, Bytes(8, 2), 0, 23, 6, 2);
  EXPECT_EQ(std::set<std::string>{"CapIn4x2_3.I420"}, Files());
  // Starts a new dump with the id and kind set earlier; SetHookCallback is not called again.
  recorder.Reset();
  Feed(recorder, Bytes(8, 3), 0, 23, 6, 2);
  Feed(recorder, Bytes(8, 4), 0, 23, 8, 2);
  EXPECT_EQ((std::set<std::string>{"CapIn4x2_3.I420", "CapIn6x2_3.I420"}), Files());
  EXPECT_EQ(Bytes(8, 3), lvx_test::ReadBytes(Path("CapIn6x2_3.I420")));
}

// The time runs from the first frame and the limit is inclusive: data at exactly 30000 ms is still
// written, data at 30001 ms is not.
TEST_F(PreRecodeTest, TheEncodedStreamIsRecordedFor30SecondsAndNotReopened)
{
  DataPreRecode recorder(dir_.path().c_str());
  recorder.SetHookCallback(8, kPreRecodeEncoderOutput);
  Feed(recorder, Bytes(5, 1), 99, 1);
  clock_.Advance(30000);
  Feed(recorder, Bytes(3, 2), 99, 1);
  clock_.Advance(1);
  Feed(recorder, Bytes(4, 3), 99, 1);  // 30001 ms after the first: ends the dump
  const Bytes expected = {1, 1, 1, 1, 1, 2, 2, 2};
  EXPECT_EQ(expected, lvx_test::ReadBytes(Path("EncOut_8.h264")));
  // With the file removed, a recorder that opened its dump again would show up as a new file.
  ASSERT_EQ(0, remove(Path("EncOut_8.h264").c_str()));
  Feed(recorder, Bytes(4, 4), 99, 1);
  EXPECT_TRUE(Files().empty());

  DataPreRecode h263(dir_.path().c_str());
  h263.SetHookCallback(9, kPreRecodeEncoderOutput);
  // Codec type 4 gives the h263 extension where type 1 gave h264. Stream names carry the id but no
  // picture size.
  Feed(h263, Bytes(2, 7), 99, 4);
  EXPECT_EQ(std::set<std::string>{"EncOut_9.h263"}, Files());
}

// tshark reads the dump as RTP: every packet, in order, and then no more.
TEST_F(PreRecodeTest, SentPacketsAreAPcapThatToolsRead)
{
  REQUIRE_TOOL("tshark");
  REQUIRE_TOOL("capinfos");
  DataPreRecode recorder(dir_.path().c_str());
  recorder.SetHookCallback(4, kPreRecodeSend);
  // Five packets one second apart leave the clock at 5 s. The 30 s added afterwards put packet 15
  // at 35 s after the first, past the limit.
  for (uint16_t seq = 10; seq < 15; ++seq) {
    Feed(recorder, Rtp(seq), 99, 23, 0, 0);
    clock_.Advance(1000);
  }
  clock_.Advance(30000);
  Feed(recorder, Rtp(15), 99, 23, 0, 0);
  const std::string path = Path("EncSend_4.pcap");
  const std::string info = corvane_test::Shell("capinfos -c -M '" + path + "'");
  EXPECT_NE(info.find("Number of packets:   5"), std::string::npos) << info;
  // The dump's packets carry UDP port 4444, which tshark does not take for RTP by itself, so the
  // -d option tells it to.
  const std::string seqs = corvane_test::Shell(
      "tshark -r '" + path + "' -d udp.port==4444,rtp -Y rtp -T fields -e rtp.seq");
  EXPECT_EQ("10\n11\n12\n13\n14\n", seqs);
}

// The first recorder is fed twice but may log its failure once, since a failed open also ends the
// dump. With one more line from the 240-character directory, the total is 2.
TEST_F(PreRecodeTest, ADumpThatCannotBeCreatedIsLoggedAndTheRecorderIsDone)
{
  const std::string missing = dir_.path() + "/no/such/dir";
  DataPreRecode recorder(missing.c_str());
  recorder.SetHookCallback(1, kPreRecodeCaptureOutput);
  Feed(recorder, Bytes(4, 1));
  Feed(recorder, Bytes(4, 1));
  const std::string longer(240, 'd');
  DataPreRecode tooLong(longer.c_str());
  tooLong.SetHookCallback(1, kPreRecodeEncoderInput);
  Feed(tooLong, Bytes(4, 1));
  Flush();
  EXPECT_EQ(2, sink_.Count(" open failed", 0));
  EXPECT_EQ(1, sink_.Count("file:" + missing + "/CapOut16x8_1.I420 open failed", 0));
}

}  // namespace

namespace {

// Our encoder's stream through the recorder: ffmpeg and ffprobe read the dump
// as the frames that went in.
TEST_F(PreRecodeTest, TheEncodedStreamDumpDecodes)
{
  REQUIRE_TOOL("ffprobe");
  REQUIRE_TOOL("ffmpeg");
  h264_test::Collector collector;
  lvx_engine::H264Encoder encoder;
  encoder.RegisterEncodeCompleteCallback(&collector);
  lvx_engine::VideoCodec codec = h264_test::MakeCodec(176, 144);
  ASSERT_EQ(0, encoder.InitEncode(&codec, 1, 1200, 0));
  const int kFrames = 8;
  for (int i = 0; i < kFrames; ++i) {
    h264_test::Picture picture(176, 144, i);
    lvx_engine::VideoFrameType type = i == 0 ? lvx_engine::kKeyFrame : lvx_engine::kDeltaFrame;
    ASSERT_EQ(0, encoder.Encode(picture.image(), nullptr, type, 0));
    // Waits for each frame to come out before the next goes in, so the collector holds them all,
    // in order, before the release.
    ASSERT_TRUE(collector.WaitFrames(static_cast<size_t>(i + 1)));
  }
  encoder.Release();

  DataPreRecode recorder(dir_.path().c_str());
  recorder.SetHookCallback(12, kPreRecodeEncoderOutput);
  for (const h264_test::SeenFrame &frame : collector.Frames()) {
    Feed(recorder, frame.bytes, 99, 1, 176, 144);
    // Eight frames at 33 ms make 264 ms, well inside the 30-second limit.
    clock_.Advance(33);
  }
  recorder.Reset();  // the stop closes the stream
  const std::string path = Path("EncOut_12.h264");
  EXPECT_TRUE(h264_test::DecodesSilently(path));
  const h264_test::Probed probed = h264_test::ProbeFrames(path);
  // One size entry for each frame fed in, so a lost frame or a wrong size fails here. The first
  // key frame must be frame 0, or a decoder could not start at the beginning of the dump.
  EXPECT_EQ(std::vector<std::string>(kFrames, "176,144"), probed.sizes);
  ASSERT_FALSE(probed.keys.empty());
  EXPECT_EQ(0u, probed.keys[0]);
}

}  // namespace

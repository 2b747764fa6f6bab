// The encoder's snapshots read back by an outside decoder: the picture fed
// in, and the first key frame our H.264 encoder made of it.
#include <gtest/gtest.h>

#include "../test_dir.h"
#include "encoder_fixture.h"
#include "test_support.h"
#include "trace.h"

namespace lvx_engine {
namespace encoder_test {
namespace {

// Runs the encoder with its snapshots switched on and checks the two files it leaves:
// encIn_pic.yuv with a picture as fed in, and encOut_pic.bin with coded output. SetUp points the
// trace log path at the scratch directory before a test sets up its encoder, and the tests then
// look for the snapshots in that directory. One test follows which input frame the file holds over
// time; the other decodes the coded file and measures how near it comes to the input.
class InputSnapshotTest : public EncoderTest {
 protected:
  void SetUp() override
  {
    Trace::SetLogFilePath(dir_.path().c_str());
  }
  void TearDown() override
  {
    Trace::SetLogFilePath("");
  }
  // Raw video has no header, so ffmpeg must be told the format and size. Error text is merged into
  // the output and so appears in the failure message.
  std::string Md5(const std::string &path, uint32_t width, uint32_t height)
  {
    bool ok = false;
    const std::string out = corvane_test::Shell(
        "ffmpeg -nostdin -v error -f rawvideo -pix_fmt yuv420p -s " + std::to_string(width) + "x" +
            std::to_string(height) + " -i '" + path + "' -f md5 - 2>&1",
        &ok);
    EXPECT_TRUE(ok) << out;
    return out;
  }
  void WriteFile(const std::string &path, const Bytes &bytes)
  {
    FILE *file = fopen(path.c_str(), "wb");
    // A failed ASSERT leaves this helper only; the calling test goes on.
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
    fclose(file);
  }

  lvx_test::ScratchDir dir_;
};

TEST_F(InputSnapshotTest, OnePictureIn302IsKeptAndReadsBackAsTheFedPicture)
{
  SetUpRecordingEncoder(Codec(320, 240));
  const std::string file = dir_.File("encIn_pic.yuv");
  DeliverUnprocessed(320, 240, 0);
  EXPECT_TRUE(lvx_test::ReadBytes(file).empty()) << "written before the snapshot was on";
  encoder_->SetChannelSnapshot(1);
  for (uint32_t frame = 1; frame <= 303; ++frame) {
    DeliverUnprocessed(320, 240, frame);
    // Frame 1 stays in the file through frame 302; frame 303, which is 302 frames later, replaces
    // it.
    const uint32_t kept = frame < 303 ? 1 : 303;
    ASSERT_EQ(lvx_test::ReadBytes(file), Picture(320, 240, kept)) << "after frame " << frame;
  }
  REQUIRE_TOOL("ffmpeg");
  const std::string fed = dir_.File("fed.yuv");
  WriteFile(fed, Picture(320, 240, 303));
  EXPECT_EQ(Md5(file, 320, 240), Md5(fed, 320, 240));
}

TEST_F(InputSnapshotTest, OurEncodersFirstKeyFrameDecodesToThePictureFedIn)
{
  REQUIRE_TOOL("ffmpeg");
  const uint32_t width = 320;
  const uint32_t height = 240;
  RecordingHook output;
  ASSERT_EQ(encoder_->SetEncoder(Codec(width, height), 0), 0);
  ASSERT_EQ(encoder_->SetSessionStarting(1), 0);
  ASSERT_EQ(encoder_->RegisterEncOutputDataHook(output), 0);
  encoder_->SetChannelSnapshot(1);
  // A picture with structure worth coding: smooth gradients.
  Bytes picture(width * height * 3 / 2);
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      // The sum wraps at 256: x = 300, y = 100 gives 500, stored as 244.
      picture[y * width + x] = static_cast<uint8_t>((x + 2 * y) & 0xFF);
    }
  }
  for (size_t i = width * height; i < picture.size(); ++i) {
    picture[i] = static_cast<uint8_t>(96 + (i % 64));
  }
  VideoFrame frame;
  Fill(frame, width, height, picture);
  Deliver(frame);
  ASSERT_TRUE(output.WaitForCalls(1));
  encoder_->StopEncoding();

  const std::string fed = dir_.File("fed.yuv");
  WriteFile(fed, picture);
  EXPECT_EQ(Md5(dir_.File("encIn_pic.yuv"), width, height), Md5(fed, width, height));

  const std::string coded = dir_.File("encOut_pic.bin");
  // The file must hold the very bytes the hook received, so decoding it below also judges the
  // encoder's real output.
  EXPECT_EQ(lvx_test::ReadBytes(coded), output.Calls().front().data);
  bool ok = false;
  const std::string decoded = dir_.File("decoded.yuv");
  const std::string log =
      corvane_test::Shell("ffmpeg -nostdin -v error -xerror -f h264 -i '" + coded +
                              "' -f rawvideo -pix_fmt yuv420p '" + decoded + "' 2>&1",
                          &ok);
  ASSERT_TRUE(ok) << log;
  // Exactly one 4:2:0 picture is expected: 320 * 240 * 3 / 2 = 115200 bytes.
  EXPECT_EQ(lvx_test::ReadBytes(decoded).size(), picture.size());
  const std::string psnr =
      corvane_test::Shell("ffmpeg -nostdin -v info -f rawvideo -pix_fmt yuv420p -s 320x240 -i '" +
                          decoded + "' -f rawvideo -pix_fmt yuv420p -s 320x240 -i '" + fed +
                          "' -lavfi psnr -f null - 2>&1 | grep -o 'average:[0-9.inf]*'");
  ASSERT_NE(psnr.find("average:"), std::string::npos) << psnr;
  // Identical pictures have an infinite PSNR, which ffmpeg prints as "inf"; a lossy result must
  // exceed 30 dB.
  const double db = atof(psnr.c_str() + psnr.find(':') + 1);
  EXPECT_TRUE(psnr.find("inf") != std::string::npos || db > 30.0) << psnr;
}

}  // namespace
}  // namespace encoder_test
}  // namespace lvx_engine

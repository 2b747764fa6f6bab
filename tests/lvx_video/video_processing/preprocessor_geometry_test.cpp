// What the preprocessor makes of byte frames: the aligned resolutions with and
// without 16-bit crop, the resize modes, mirroring, metadata and bad frames.
#include <gtest/gtest.h>
#include <libyuv/planar_functions.h>
#include <libyuv/scale.h>

#include <cstring>

#include "vpm_test_util.h"

using namespace lvx_engine;
using image_test::I420Size;
using image_test::I420View;
using image_test::RandomBytes;
using vpm_test::Bytes;
using vpm_test::Fill;
using vpm_test::PreprocessorTest;

namespace {

// Byte frames are run through the fixture's preprocessor, and the delivered picture is compared
// byte for byte with one built here straight from libyuv or by copying rows. A test sets a target,
// puts known pixels into the input with Fill, and calls Offer, which moves the clock on and points
// the output at the input before the call. An output pointer that still equals the input therefore
// means that nothing new was delivered. Records are counted only after Flush.
std::vector<uint8_t> BoxScale(const std::vector<uint8_t> &pic, unsigned w, unsigned h, unsigned tw,
                              unsigned th)
{
  std::vector<uint8_t> out(I420Size(tw, th));
  // The view takes a mutable pointer, hence the cast; the source planes are only read.
  I420View s(const_cast<uint8_t *>(pic.data()), w, h), d(out.data(), tw, th);
  libyuv::I420Scale(s.y, w, s.u, w / 2, s.v, w / 2, w, h, d.y, tw, d.u, tw / 2, d.v, tw / 2, tw, th,
                    libyuv::kFilterBox);
  return out;
}

// The chroma strides are half the width, so sizes have to be even here, as in the other picture
// helpers.
std::vector<uint8_t> Mirrored(const std::vector<uint8_t> &pic, unsigned w, unsigned h)
{
  std::vector<uint8_t> out(I420Size(w, h));
  I420View s(const_cast<uint8_t *>(pic.data()), w, h), d(out.data(), w, h);
  libyuv::I420Mirror(s.y, w, s.u, w / 2, s.v, w / 2, d.y, w, d.u, w / 2, d.v, w / 2,
                     static_cast<int>(w), static_cast<int>(h));
  return out;
}

// A pw x ph picture placed at (x0, y0) of a black tw x th picture.
std::vector<uint8_t> Letterbox(const std::vector<uint8_t> &pic, unsigned pw, unsigned ph,
                               unsigned tw, unsigned th, unsigned x0, unsigned y0)
{
  // 128 is neutral chroma. The luma plane, the first tw * th bytes, is then lowered to 16, which
  // is video-range black.
  std::vector<uint8_t> out(I420Size(tw, th), 128);
  std::memset(out.data(), 16, tw * th);
  I420View s(const_cast<uint8_t *>(pic.data()), pw, ph), d(out.data(), tw, th);
  for (unsigned y = 0; y < ph; ++y) {
    // With 1080 rows placed at y0 = 4 of 1088, the picture fills rows 4 to 1083 and leaves rows 0
    // to 3 and 1084 to 1087 black.
    std::memcpy(d.y + (y0 + y) * tw + x0, s.y + y * pw, pw);
  }
  // Chroma has half the rows and columns, so the offsets are halved too and must be even: x0 = 80
  // becomes 40, y0 = 4 becomes 2.
  for (unsigned y = 0; y < ph / 2; ++y) {
    std::memcpy(d.u + (y0 / 2 + y) * (tw / 2) + x0 / 2, s.u + y * (pw / 2), pw / 2);
    std::memcpy(d.v + (y0 / 2 + y) * (tw / 2) + x0 / 2, s.v + y * (pw / 2), pw / 2);
  }
  return out;
}

// The th rows in the middle of a w x h picture.
std::vector<uint8_t> CentreRows(const std::vector<uint8_t> &pic, unsigned w, unsigned h,
                                unsigned th)
{
  std::vector<uint8_t> out(I420Size(w, th));
  I420View s(const_cast<uint8_t *>(pic.data()), w, h), d(out.data(), w, th);
  // th must not exceed h, since the subtraction is unsigned. For 360 rows of 480, top is 60, so
  // chroma starts at its row 30 and w * th / 4 bytes cover 180 rows of 320.
  const unsigned top = (h - th) / 2;
  std::memcpy(d.y, s.y + top * w, w * th);
  std::memcpy(d.u, s.u + top / 2 * (w / 2), w * th / 4);
  std::memcpy(d.v, s.v + top / 2 * (w / 2), w * th / 4);
  return out;
}

class CountingUpResample : public ViEUpResample {
 public:
  void UpResample() override
  {
    ++calls;
  }
  int calls = 0;
};

}  // namespace

TEST_F(PreprocessorTest, AlignedTargetIsFedTheRealSize)
{
  // An encoder set for 1920 x 1088 gets the camera's 1920 x 1080 as it is
  // with 16-bit crop, and stretched to 1920 x 1088 (fitted, with four black
  // rows above and below) without.
  ASSERT_EQ(pre_.SetTargetResolution(1920, 1088, 30), 0);
  const auto pic = RandomBytes(I420Size(1920, 1080), 1);
  Fill(in_, 1920, 1080, pic);
  ASSERT_EQ(Offer(), 0);
  // Even a picture that needs no scaling arrives in a frame other than the input.
  ASSERT_NE(out_, &in_);
  EXPECT_EQ(out_->_width, 1920u);
  EXPECT_EQ(out_->_height, 1080u);
  EXPECT_EQ(out_->_width2, 1920u);
  EXPECT_EQ(out_->_height2, 1080u);
  // 900 and 7 are the values Fill stamped on the input, so the metadata must travel with the
  // pixels.
  EXPECT_EQ(out_->_timeStamp, 900);
  EXPECT_EQ(out_->_frameId, 7);
  EXPECT_EQ(Bytes(*out_), pic);

  // The first half ran with the crop at its default. The input is not refilled, so the earlier
  // call must have left it unchanged.
  pre_.SetEnable16BitCrop(0);
  ASSERT_EQ(Offer(), 0);
  EXPECT_EQ(out_->_width, 1920u);
  EXPECT_EQ(out_->_height, 1088u);
  EXPECT_EQ(out_->_width2, 1920u);
  EXPECT_EQ(out_->_height2, 1088u);
  EXPECT_EQ(Bytes(*out_), Letterbox(pic, 1920, 1080, 1920, 1088, 0, 4));
  EXPECT_EQ(pre_.DecimatedWidth(kVieStatusCurrent), 1920);
  EXPECT_EQ(pre_.DecimatedHeight(kVieStatusCurrent), 1088);
  Flush();
  EXPECT_EQ(sink_.Count("iEnable16BitCrop:0"), 1);
}

TEST_F(PreprocessorTest, PortraitTargetMatchesTheRowTurned)
{
  ASSERT_EQ(pre_.SetTargetResolution(1088, 1920, 30), 0);
  const auto pic = RandomBytes(I420Size(1080, 1920), 2);
  Fill(in_, 1080, 1920, pic);
  ASSERT_EQ(Offer(), 0);
  EXPECT_EQ(out_->_width2, 1080u);
  EXPECT_EQ(out_->_height2, 1920u);
  EXPECT_EQ(Bytes(*out_), pic);

  // Without the crop the target goes to the resampler in landscape order and
  // the picture is fitted (resize mode 1); the resampler turns the target.
  pre_.SetEnable16BitCrop(0);
  ASSERT_EQ(Offer(), 0);
  EXPECT_EQ(out_->_width, 1088u);
  EXPECT_EQ(out_->_height, 1920u);
  // A separate resampler gets the same landscape target and portrait input, so the expected
  // picture comes from its own turning of the target.
  VPMSimpleSpatialResampler reference;
  ASSERT_EQ(reference.SetTargetFrameSize(1920, 1088), 0);
  VideoFrame expected;
  ASSERT_EQ(reference.ResampleFrame(in_, expected, 1), 0);
  EXPECT_EQ(Bytes(*out_), Bytes(expected));
}

// In the rows where the crop matters, only the height changes: 1088, 784 and 464 are multiples of
// 16 that stand for real heights of 1080, 768 and 450.
TEST_F(PreprocessorTest, OtherPicturesAreScaledToTheRealSizeFirst)
{
  const struct {
    unsigned tw, th;
    int8_t crop;
    unsigned w, h;
  } cases[] = {
      {1920, 1088, 1, 1920, 1080}, {1920, 1088, 0, 1920, 1088}, {1366, 784, 1, 1366, 768},
      {1366, 784, 0, 1366, 784},   {800, 464, 1, 800, 450},     {800, 464, 0, 800, 464},
      {1366, 768, 1, 1366, 768},   {1366, 768, 0, 1366, 768},  // no row: as asked
  };
  const auto pic = RandomBytes(I420Size(1280, 720), 3);
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << c.tw << "x" << c.th << " crop " << int(c.crop));
    ASSERT_EQ(pre_.SetTargetResolution(c.tw, c.th, 30), 0);
    pre_.SetEnable16BitCrop(c.crop);
    Fill(in_, 1280, 720, pic);
    ASSERT_EQ(Offer(), 0);
    EXPECT_EQ(out_->_width, c.w);
    EXPECT_EQ(out_->_height, c.h);
    EXPECT_EQ(out_->_width2, c.w);
    EXPECT_EQ(out_->_height2, c.h);
    // The length must follow the delivered size, not the aligned one; a buffer still sized for
    // 1088 rows would fail here.
    EXPECT_EQ(out_->_bufferLength, I420Size(c.w, c.h));
  }
}

TEST_F(PreprocessorTest, UpscaledRealSizeIsTheBoxScaleAndToldOnce)
{
  CountingUpResample notice;
  pre_.SetUpResampleCallback(&notice);
  ASSERT_EQ(pre_.SetTargetResolution(1920, 1088, 30), 0);
  const auto pic = RandomBytes(I420Size(1280, 720), 4);
  Fill(in_, 1280, 720, pic);
  ASSERT_EQ(Offer(), 0);
  // 1280 x 720 to 1920 x 1080 is a factor of 1.5 both ways, so fitting adds no bars and a plain
  // box scale is the whole result.
  EXPECT_EQ(Bytes(*out_), BoxScale(pic, 1280, 720, 1920, 1080));
  ASSERT_EQ(Offer(), 0);
  // Two upscaled frames were offered, but the callback ran for only one of them.
  EXPECT_EQ(notice.calls, 1);
}

TEST_F(PreprocessorTest, ResizeModesChooseTheAspectPolicy)
{
  // A 4:3 picture for a 16:9 target that is not an aligned row: 0 and 3
  // stretch, 1 and 4 fit with black bars, 2 and 5 crop the centre.
  ASSERT_EQ(pre_.SetTargetResolution(640, 360, 30), 0);
  const auto pic = RandomBytes(I420Size(640, 480), 5);
  const auto stretched = BoxScale(pic, 640, 480, 640, 360);
  // Fitting 480 rows into 360 scales by 0.75, so 640 columns become 480 and (640 - 480) / 2 = 80
  // black columns stay on each side.
  const auto fitted = Letterbox(BoxScale(pic, 640, 480, 480, 360), 480, 360, 640, 360, 80, 0);
  // The width already matches the target, so cropping takes 360 rows without any scaling.
  const auto cropped = CentreRows(pic, 640, 480, 360);
  const std::vector<uint8_t> *expected[6] = {&stretched, &fitted, &cropped,
                                             &stretched, &fitted, &cropped};
  for (int mode = 0; mode <= 5; ++mode) {
    Fill(in_, 640, 480, pic);
    ASSERT_EQ(Offer(mode), 0) << mode;
    EXPECT_EQ(out_->_width, 640u) << mode;
    EXPECT_EQ(out_->_height, 360u) << mode;
    EXPECT_TRUE(Bytes(*out_) == *expected[mode]) << "resize mode " << mode;
  }
}

TEST_F(PreprocessorTest, ResizeModes4And5KeepTheTargetsOrientation)
{
  // A portrait picture turns the target in modes 0 to 3 only.
  const std::vector<uint8_t> grey(I420Size(480, 640), 200);
  const struct {
    int mode;
    unsigned w, h;
    bool bars;
  } cases[] = {{0, 360, 640, false}, {1, 360, 640, true}, {2, 360, 640, false},
               {3, 360, 640, false}, {4, 640, 360, true}, {5, 640, 360, false}};
  for (const auto &c : cases) {
    // The target is set again for each mode, so every case starts from the landscape order.
    ASSERT_EQ(pre_.SetTargetResolution(640, 360, 30), 0);
    Fill(in_, 480, 640, grey);
    ASSERT_EQ(Offer(c.mode), 0) << c.mode;
    EXPECT_EQ(out_->_width, c.w) << c.mode;
    EXPECT_EQ(out_->_height, c.h) << c.mode;
    // The first luma byte tells the policies apart. Mode 1 fits 360 x 480 into 360 x 640, with 80
    // black rows on top; mode 4 fits 270 x 360 into 640 x 360, with black columns at the left.
    // Stretching or cropping puts grey in that corner.
    EXPECT_EQ(out_->_buffer[0], c.bars ? 16 : 200) << c.mode;
  }
}

// Both inputs already have the size to be delivered, so the flip is the only change to the pixels.
TEST_F(PreprocessorTest, MirrorFlipsTheDeliveredPicture)
{
  pre_.EnableMirrorLeftRight(1);
  const struct {
    unsigned tw, th, w, h;
  } cases[] = {{640, 480, 640, 480}, {1920, 1088, 1920, 1080}};
  for (const auto &c : cases) {
    ASSERT_EQ(pre_.SetTargetResolution(c.tw, c.th, 30), 0);
    const auto pic = RandomBytes(I420Size(c.w, c.h), 6);
    Fill(in_, c.w, c.h, pic);
    ASSERT_EQ(Offer(), 0);
    EXPECT_EQ(out_->_width, c.w);
    EXPECT_EQ(out_->_height2, c.h);
    EXPECT_EQ(out_->_timeStamp, 900);
    EXPECT_EQ(out_->_frameId, 7);
    EXPECT_TRUE(Bytes(*out_) == Mirrored(pic, c.w, c.h)) << c.tw << "x" << c.th;
  }
  VideoFrame *mirrored = out_;
  pre_.EnableMirrorLeftRight(0);
  ASSERT_EQ(Offer(), 0);
  // With mirroring off, the picture comes from a different frame than the mirrored one did.
  EXPECT_NE(out_, mirrored);
}

TEST_F(PreprocessorTest, MirrorRefusesAPictureItDoesNotHold)
{
  pre_.EnableMirrorLeftRight(1);
  ASSERT_EQ(pre_.SetTargetResolution(64, 64, 30), 0);
  // The frame claims 64 x 64 but has a buffer length of 0, which is the size the record reports.
  in_.SetSize(64, 64);  // no bytes at all
  ASSERT_EQ(Offer(), -1);
  EXPECT_EQ(out_, &in_);
  Flush();
  EXPECT_EQ(sink_.Count("VerifyAndAllocate() failed!size=0", 1), 1);

  // Only the luma plane: the mirror would read and write past it.
  Fill(in_, 64, 64, std::vector<uint8_t>(64 * 64, 1));
  ASSERT_EQ(Offer(), -1);
  EXPECT_EQ(out_, &in_);
  Flush();
  EXPECT_EQ(sink_.Count("VerifyAndAllocate() failed!size=4096", 1), 1);
}

TEST_F(PreprocessorTest, MetadataFramesAreLeftToTheCaller)
{
  // A 1280 x 720 picture would have to be scaled for either target, so getting the input back
  // shows that the metadata flag skips this work.
  for (unsigned th : {360u, 1088u}) {  // no row, and row 0
    ASSERT_EQ(pre_.SetTargetResolution(1920, th, 30), 0);
    Fill(in_, 1280, 720, RandomBytes(I420Size(1280, 720), 8));
    in_._bMetaData = 1;
    ASSERT_EQ(Offer(), 0);
    EXPECT_EQ(out_, &in_);
  }
}

TEST_F(PreprocessorTest, SceneModeLeavesEveryFrameToTheCaller)
{
  ASSERT_EQ(pre_.SetTargetResolution(640, 360, 30), 0);
  Fill(in_, 1280, 720, RandomBytes(I420Size(1280, 720), 9));
  // The guard must be a named object: it puts the global scene mode back to 0 when the test ends,
  // and a temporary would do so before Offer ran.
  vpm_test::SceneMode scene(1);
  ASSERT_EQ(Offer(), 0);
  EXPECT_EQ(out_, &in_);
}

TEST_F(PreprocessorTest, BadFramesAreRefusedWithoutARecord)
{
  Fill(in_, 64, 64, RandomBytes(I420Size(64, 64), 10));
  // Records from the set-up are written out and dropped first, so whatever is found at the end
  // comes from the refused calls.
  Flush();
  sink_.Clear();
  VideoFrame *out = &in_;
  // These calls bypass Offer, which always passes two valid pointers.
  EXPECT_EQ(pre_.PreprocessFrame(nullptr, &out, 1), -3);
  EXPECT_EQ(pre_.PreprocessFrame(&in_, nullptr, 1), -3);
  in_._width = 0;
  EXPECT_EQ(pre_.PreprocessFrame(&in_, &out, 1), -3);
  // The width is restored so that the zero height alone causes the next refusal.
  in_._width = 64;
  in_._height = 0;
  EXPECT_EQ(pre_.PreprocessFrame(&in_, &out, 1), -3);
  EXPECT_EQ(out, &in_);
  Flush();
  EXPECT_TRUE(sink_.RecordsBesideTheWriter().empty());
}

TEST_F(PreprocessorTest, ResamplerFailuresAreReturned)
{
  // No target yet: the resampler refuses, the output pointer stays.
  Fill(in_, 64, 64, RandomBytes(I420Size(64, 64), 11));
  // Offer's 100 ms step keeps the decimator from dropping the frame, so it gets as far as the
  // resampler.
  EXPECT_EQ(Offer(), -3);
  EXPECT_EQ(out_, &in_);
}

/*
 * Exercises ConvertToI420, which writes a picture of a given type as an I420 frame and turns it
 * for some types, together with the rotate-into-a-frame and mirror variants and the refusal of
 * oversized pictures. Expected frames come from bytes worked out by hand, from libyuv called
 * directly, or from a second conversion route over the same source. Results are a byte count, 0 or
 * -1, and the tests keep the last two apart. Chroma planes round up for odd sizes, so those cases
 * use buffers that end at a faulting page.
 */
#include <gtest/gtest.h>
#include <libyuv/convert.h>
#include <libyuv/rotate.h>

#include "guard_page.h"

#include "convert_from_i420.h"
#include "convert_to_i420.h"
#include "i420_scale.h"
#include "image_test_util.h"
#include "rgb_to_i420.h"

using namespace lvx_engine;
using image_test::Guarded;
using image_test::I420Size;
using image_test::I420View;
using image_test::RandomBytes;

namespace {

// Casts without any mapping, so -90, 45 or 1 reach the converter as they are. RotationFromDegrees
// would turn -90 into 270 first.
VideoRotationMode Rotation(int degrees)
{
  return static_cast<VideoRotationMode>(degrees);
}

std::vector<uint8_t> LibyuvI420Rotate(const std::vector<uint8_t> &src, unsigned w, unsigned h,
                                      int degrees)
{
  // A quarter turn exchanges width and height but keeps the byte count, so the output is sized
  // from the source dimensions. Callers pass 270 for -90, because the value is cast straight to
  // libyuv's mode.
  const bool turned = degrees == 90 || degrees == 270;
  const unsigned ow = turned ? h : w, oh = turned ? w : h;
  std::vector<uint8_t> out(I420Size(w, h));
  I420View o(out.data(), ow, oh);
  const uint8_t *u = src.data() + w * h;
  libyuv::I420Rotate(src.data(), w, u, w / 2, u + w * h / 4, w / 2, o.y, ow, o.u, ow / 2, o.v,
                     ow / 2, w, h, static_cast<libyuv::RotationMode>(degrees));
  return out;
}

// YV12 is I420 with the chroma planes exchanged.
std::vector<uint8_t> ToYV12(std::vector<uint8_t> i420, unsigned w, unsigned h)
{
  // Each chroma plane is w * h / 4 bytes: for 16 x 8 the 32 bytes at 128 change places with those
  // at 160. The frame is taken by value, so the caller's copy keeps its order.
  std::swap_ranges(i420.begin() + w * h, i420.begin() + w * h * 5 / 4,
                   i420.begin() + w * h * 5 / 4);
  return i420;
}

// The same picture through libyuv's own functions: to I420 with chroma planes
// of (w + 1) / 2 x (h + 1) / 2, then turned.
std::vector<uint8_t> LibyuvOddOracle(int type, const uint8_t *src, int w, int h, int degrees)
{
  const int cw = (w + 1) / 2, ch = (h + 1) / 2;
  // For 5 x 7 the chroma planes are 3 x 4, so the frame is 35 + 2 * 12 = 59 bytes; w * h * 3 / 2
  // would give 52 and be too small.
  std::vector<uint8_t> flat(w * h + 2 * cw * ch);
  uint8_t *y = flat.data(), *u = y + w * h, *v = u + cw * ch;
  if (type == kVplibNV21) {
    // An interleaved row holds cw pairs, so at width 3 its stride is 4, one more than the luma
    // stride.
    libyuv::NV21ToI420(src, w, src + w * h, 2 * cw, y, w, u, cw, v, cw, w, h);
  } else if (type == kVplibNV12) {
    libyuv::NV12ToI420(src, w, src + w * h, 2 * cw, y, w, u, cw, v, cw, w, h);
  } else if (type == kVplibARGB) {
    // libyuv names the format by its little-endian word, so its ABGR is the byte order R, G, B, A
    // that kVplibARGB has here.
    libyuv::ABGRToI420(src, 4 * w, y, w, u, cw, v, cw, w, h);
  } else {
    // Whatever is left is taken to be I420 already and is only copied, so a type in another layout
    // must get its own branch above.
    flat.assign(src, src + flat.size());
  }
  const bool turned = degrees == 90 || degrees == 270;
  // The chroma width is rounded up again from the turned width: 5 x 7 becomes 7 x 5 with chroma 4
  // x 3. The plane still has 12 bytes, which is why ov can use cw * ch.
  const int ow = turned ? h : w, ocw = (ow + 1) / 2;
  std::vector<uint8_t> out(flat.size());
  uint8_t *oy = out.data(), *ou = oy + w * h, *ov = ou + cw * ch;
  libyuv::I420Rotate(y, w, u, cw, v, cw, oy, ow, ou, ocw, ov, ocw, w, h,
                     static_cast<libyuv::RotationMode>(degrees));
  return out;
}

}  // namespace

TEST(ConvertToI420, OddSizesStayInsideTheirFrames)
{
  // Each source and destination is exactly its CalcBufferSize and ends at a
  // page that faults: libyuv rounds odd chroma planes up and is not instrumented.
  struct {
    int type;
    unsigned w, h;
    int degrees;
    // Marks the cases whose output is compared with the libyuv oracle. The others must succeed
    // without touching the guard page.
    bool libyuvType;
  } cases[] = {
      {kVplibNV21, 640, 479, 0, true},      {kVplibI420, 640, 479, 0, true},
      {kVplibI420, 5, 7, 90, true},         {kVplibARGB, 641, 479, 0, true},
      {kVplibNV12, 7, 5, 270, true},        {kVplibNV21, 3, 3, -90, true},
      {kVplibRGB24, 5, 3, 0, false},        {kVplibRGB565, 7, 1, 0, false},
      {kVplibYUY2, 5, 3, 0, false},         {kVplibUYVY, 3, 5, 0, false},
      {kVplibYV12, 5, 7, 90, false},        {kVplibYV12, 5, 7, 180, false},
      {kVplibNV12Rotate, 5, 7, 270, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "type " << c.type << " " << c.w << "x" << c.h << " rotation " << c.degrees);
    const VideoType type = static_cast<VideoType>(c.type);
    const auto bytes = RandomBytes(CalcBufferSize(type, c.w, c.h), c.w * c.h);
    corvane_test::GuardPageBuffer src(bytes.size()), dst(CalcBufferSize(kVplibI420, c.w, c.h));
    std::copy(bytes.begin(), bytes.end(), src.data());
    const int result =
        ConvertToI420(type, src.data(), c.w, c.h, dst.data(), 0, RotationFromDegrees(c.degrees));
    // For the remaining types only success is asked for, as their result can be below the frame
    // size: RGB24 at 5 x 3 returns 3 * (5 / 2) * 3 = 18 for a 27-byte frame.
    ASSERT_GT(result, 0);
    if (c.libyuvType) {
      EXPECT_EQ(result, static_cast<int>(dst.size()));
      // The oracle casts its angle for libyuv, which has no -90.
      const int degrees = c.degrees == -90 ? 270 : c.degrees;
      EXPECT_EQ(std::vector<uint8_t>(dst.data(), dst.data() + dst.size()),
                LibyuvOddOracle(c.type, src.data(), c.w, c.h, degrees));
    }
  }
}

TEST(ConvertToI420, ResultsByTypeAndRotation)
{
  struct {
    // Kept as int so that the table can also hold numbers that are no named type.
    int type;
    int degrees;
    int result;
  } cases[] = {
      {kVplibYV12, 45, -1},
      {kVplibI420, 45, 0},
      {kVplibNV12, 45, 0},
      {kVplibNV21, 1, 0},
      {kVplibNV12Rotate, 45, 0},
      {16, 0, 0},
      {16, 90, 0},
      {kVplibIYUV, 0, -1},
      {kVplibMJPEG, 0, -1},
      {0, 0, -1},
      {14, 0, -1},
      {15, 0, -1},
      {18, 0, -1},
      {kVplibARGB4444, 0, -1},
      {kVplibARGB1555, 0, -1},
      {kVplibARGB, 45, 6},
      {kVplibRGB24, 45, 6},
      {kVplibI420, -90, 6},
      {kVplibYV12, -90, 6},
  };
  // Sixteen bytes cover the largest source in the table, ARGB at four bytes a pixel.
  std::vector<uint8_t> src(2 * 2 * 4, 128);
  for (const auto &c : cases) {
    Guarded dst(6);
    EXPECT_EQ(ConvertToI420(static_cast<VideoType>(c.type), src.data(), 2, 2, dst.data(), 0,
                            Rotation(c.degrees)),
              c.result)
        << "type " << c.type << " rotation " << c.degrees;
    // The guards are checked on refusals too, so a rejected call must not write around its
    // six-byte frame either.
    EXPECT_TRUE(dst.GuardsIntact());
  }
  Guarded dst(6);
  EXPECT_EQ(ConvertToI420(kVplibI420, src.data(), 0, 2, dst.data(), 0, kRotateNone), -1);
}

TEST(ConvertToI420, MinusNinetyIsAValidRotationTakenAs270)
{
  // The capture module keeps -90 for a 270-degree setting and hands it on from
  // memory; loading it must be defined (the rotation type holds any int).
  const unsigned w = 6, h = 4;
  const auto i420 = RandomBytes(I420Size(w, h), 5);
  // volatile makes the call load the value from memory instead of using a constant the compiler
  // already knows.
  volatile VideoRotationMode stored = static_cast<VideoRotationMode>(-90);
  Guarded minus(I420Size(w, h)), plain(I420Size(w, h));
  EXPECT_EQ(ConvertToI420(kVplibI420, i420.data(), w, h, minus.data(), 0, stored), 36);
  EXPECT_EQ(ConvertToI420(kVplibI420, i420.data(), w, h, plain.data(), 0, kRotateAntiClockwise),
            36);
  EXPECT_EQ(minus.Copy(), plain.Copy());
  // Only the known alias is mapped; 45 passes through unchanged and is left for the converter to
  // judge.
  EXPECT_EQ(RotationFromDegrees(-90), kRotateAntiClockwise);
  EXPECT_EQ(RotationFromDegrees(45), static_cast<VideoRotationMode>(45));
}

TEST(ConvertToI420, LibyuvFailureIsNotSuccess)
{
  // libyuv refuses a null source; the conversion must not report the frame size.
  Guarded dst(6);
  EXPECT_EQ(ConvertToI420(kVplibI420, nullptr, 2, 2, dst.data(), 0, kRotateNone), -1);
  EXPECT_EQ(ConvertToI420(kVplibARGB, nullptr, 2, 2, dst.data(), 0, kRotateNone), -1);
}

TEST(ConvertToI420, RotationsAgreeWithLibyuv)
{
  const unsigned w = 16, h = 8;
  const auto i420 = RandomBytes(I420Size(w, h), 11);
  const auto yv12 = ToYV12(i420, w, h);
  for (int degrees : {0, 90, 180, 270, -90}) {
    // One expected frame serves both types, since the YV12 source is the same picture with its
    // chroma planes exchanged and the output is I420 either way.
    const auto expected = LibyuvI420Rotate(i420, w, h, degrees == -90 ? 270 : degrees);
    for (int type : {kVplibI420, kVplibYV12}) {
      Guarded dst(I420Size(w, h));
      const auto &src = type == kVplibI420 ? i420 : yv12;
      ASSERT_EQ(ConvertToI420(static_cast<VideoType>(type), src.data(), w, h, dst.data(), 0,
                              Rotation(degrees)),
                static_cast<int>(I420Size(w, h)));
      EXPECT_EQ(dst.Copy(), expected) << "type " << type << " rotation " << degrees;
      EXPECT_TRUE(dst.GuardsIntact());
    }
  }
}

TEST(ConvertToI420, NV12RotateUsesTheOwnRotators)
{
  const unsigned w = 16, h = 8;
  const auto nv12 = RandomBytes(I420Size(w, h), 12);
  for (int degrees : {0, 90, 180, 270}) {
    Guarded viaLibyuv(I420Size(w, h)), own(I420Size(w, h));
    // Both types get the same bytes, so each route checks the other at every angle.
    ASSERT_GT(ConvertToI420(kVplibNV12, nv12.data(), w, h, viaLibyuv.data(), 0, Rotation(degrees)),
              0);
    ASSERT_GT(ConvertToI420(kVplibNV12Rotate, nv12.data(), w, h, own.data(), 0, Rotation(degrees)),
              0);
    EXPECT_EQ(own.Copy(), viaLibyuv.Copy()) << degrees;
  }
}

TEST(ConvertToI420, FormatsWithoutRotationIgnoreIt)
{
  // RGB24 at 90 degrees is converted as it is, width x height.
  const unsigned w = 6, h = 4;
  const auto rgb = RandomBytes(w * h * 3, 3);
  Guarded rotated(I420Size(w, h)), plain(I420Size(w, h));
  EXPECT_EQ(ConvertToI420(kVplibRGB24, rgb.data(), w, h, rotated.data(), 0, kRotateClockwise), 36);
  // The direct converter knows no rotation and therefore gives the expected frame.
  ConvertRGB24ToI420(w, h, rgb.data(), plain.data());
  EXPECT_EQ(rotated.Copy(), plain.Copy());
  // ARGB (bytes R, G, B, A) is never rotated either.
  std::vector<uint8_t> argb(w * h * 4, 0);
  for (size_t p = 0; p < w * h; ++p) {
    argb[4 * p] = 255;  // red
  }
  Guarded red(I420Size(w, h));
  EXPECT_EQ(ConvertToI420(kVplibARGB, argb.data(), w, h, red.data(), 0, kRotate180), 36);
  // Pure red gives Y = ((66 * 255 + 128) >> 8) + 16 = 82 and V = ((112 * 255 + 128) >> 8) + 128 =
  // 240. V starts at 24 + 6 = 30.
  EXPECT_NEAR(red[0], 82, 1);
  EXPECT_NEAR(red[w * h * 5 / 4], 240, 1);
  EXPECT_TRUE(red.GuardsIntact());
}

TEST(ConvertToI420, YUY2AndUYVYDispatch)
{
  const uint8_t src[8] = {16, 100, 17, 200, 18, 110, 19, 210};
  Guarded yuy2(6), uyvy(6), interlaced(6);
  EXPECT_EQ(ConvertToI420(kVplibYUY2, src, 2, 2, yuy2.data(), 0, kRotateClockwise), 6);
  // Averaging both rows would give (100 + 110) / 2 = 105 instead.
  EXPECT_EQ(yuy2[4], 100);  // the fitting form: chroma of the first row
  EXPECT_EQ(ConvertToI420(kVplibUYVY, src, 2, 2, uyvy.data(), 0, kRotateNone), 6);
  // Read as UYVY, the same bytes have their first luma sample at index 1.
  EXPECT_EQ(uyvy[0], 100);
  EXPECT_EQ(ConvertToI420(kVplibYUY2, src, 2, 2, interlaced.data(), 1, kRotateNone), 6);
  // Interpolation averages a row with the first row of the next pair. With one pair there is none,
  // so the row is averaged with itself and the source's 18 does not appear.
  EXPECT_EQ(interlaced[2], 16);  // the second row repeats the first in the last pair
}

TEST(ConvertToI420, YV12RotatedFourByTwo)
{
  const uint8_t src[12] = {1, 2, 3, 4, 5, 6, 7, 8, 30, 31, 40, 41};
  Guarded dst(12);
  EXPECT_EQ(ConvertToI420(kVplibYV12, src, 4, 2, dst.data(), 0, kRotateClockwise), 12);
  // 2 wide, 4 high; output (x, y) is source (y, 1 - x).
  const uint8_t luma[8] = {5, 1, 6, 2, 7, 3, 8, 4};
  EXPECT_TRUE(std::equal(luma, luma + 8, dst.data()));
  EXPECT_EQ(dst[8], 40);   // U from the second chroma plane
  EXPECT_EQ(dst[10], 30);  // V from the first
}

TEST(ConvertToI420, RotateIntoLargerFrameKeepsBlackMargins)
{
  const unsigned w = 4, h = 2;
  std::vector<uint8_t> src(I420Size(w, h), 200);
  Guarded dst(I420Size(8, 8));
  // The picture turns to 2 x 4 and is centred: (8 - 4) / 2 = 2 rows and (8 - 2) / 2 = 3 columns of
  // margin.
  EXPECT_EQ(ConvertToI420AndRotateClockwise(src.data(), w, h, dst.data(), 8, 8, kVplibI420), 96);
  I420View v(dst.data(), 8, 8);
  // The 2 x 4 picture starts 2 rows down and 3 columns in.
  EXPECT_EQ(v.y[2 * 8 + 3], 200);
  EXPECT_EQ(v.y[5 * 8 + 4], 200);
  EXPECT_EQ(v.y[2 * 8 + 2], 0);
  EXPECT_EQ(v.y[1 * 8 + 3], 0);
  EXPECT_EQ(v.y[6 * 8 + 3], 0);
  EXPECT_EQ(v.u[0], 127);
  // Turned chroma is 1 x 2 in a 4 x 4 plane, so it starts at row 1, column (4 - 1) / 2 = 1.
  EXPECT_EQ(v.u[1 * 4 + 1], 200);
  EXPECT_TRUE(dst.GuardsIntact());
  // A frame 1 wide cannot hold the turned width of 2, so the picture is refused, not cropped.
  EXPECT_EQ(ConvertToI420AndRotateClockwise(src.data(), w, h, dst.data(), 1, 8, kVplibI420), -1);
  EXPECT_EQ(ConvertToI420AndRotateAntiClockwise(src.data(), w, h, dst.data(), 8, 8, kVplibRGB24),
            -1);
}

TEST(ConvertToI420, MirrorUpDownTurnsBy180)
{
  const uint8_t src[6] = {1, 2, 3, 4, 50, 60};
  Guarded dst(6);
  EXPECT_EQ(ConvertToI420AndMirrorUpDown(src, dst.data(), 2, 2, kVplibI420), 6);
  // A flip of the rows alone would give 3, 4, 1, 2; here the columns are reversed as well.
  const uint8_t expected[6] = {4, 3, 2, 1, 50, 60};
  EXPECT_EQ(dst.Copy(), std::vector<uint8_t>(expected, expected + 6));
  EXPECT_EQ(ConvertToI420AndMirrorUpDown(src, dst.data(), 2, 2, kVplibYV12), 6);
  // The output is I420, so U is taken from the second chroma plane of the YV12 source.
  EXPECT_EQ(dst[4], 60);
  EXPECT_EQ(ConvertToI420AndMirrorUpDown(src, dst.data(), 2, 2, kVplibNV12), -1);
}

TEST(RawImageSizes, PicturesPastTwoGigabytesAreRefused)
{
  // 65536 x 65536 wraps every 32-bit size (and libyuv's int ones); nothing may
  // be read or written.
  const unsigned big = 65536;
  Guarded src(64, 0x5A), dst(64, 0x5A);
  unsigned char *buffer = src.data();
  unsigned newWidth = 0, newHeight = 0;
  for (int type : {kVplibI420, kVplibNV21, kVplibARGB, kVplibRGB24, kVplibYV12}) {
    EXPECT_EQ(ConvertToI420(static_cast<VideoType>(type), src.data(), big, big, dst.data(), 0,
                            kRotateNone),
              -1)
        << type;
    EXPECT_EQ(ConvertFromI420(static_cast<VideoType>(type), src.data(), big, big, dst.data(), 0,
                              kRotateNone),
              -1)
        << type;
  }
  // The picture is narrow, but 65536 rows of 1048576 make 2^36, so the check has to include the
  // row length and not just the width.
  EXPECT_EQ(ConvertI420ToARGB(src.data(), dst.data(), 2, big, big * 16), -1);
  EXPECT_EQ(MirrorI420LeftRight(src.data(), dst.data(), big, big), -1);
  EXPECT_EQ(ScaleI420Up2(big, big, buffer, 64, newWidth, newHeight), -1);
  // A refused scaling must leave the caller's buffer pointer as it was.
  EXPECT_EQ(buffer, src.data());
  // The source is compared too, because the scaler was handed it as its working buffer.
  EXPECT_EQ(src.Copy(), std::vector<uint8_t>(64, 0x5A));
  EXPECT_EQ(dst.Copy(), std::vector<uint8_t>(64, 0x5A));
}

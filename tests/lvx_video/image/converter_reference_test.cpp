// The block-kernel converters against the pixel-at-a-time forms they replaced,
// kept here as the reference: every byte of every output, for odd and even
// sizes, fitted sizes and every rotation, with guard pages after each buffer.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "convert_to_i420.h"
#include "guard_page.h"
#include "i420_layout.h"
#include "i420_scale.h"
#include "image_test_util.h"
#include "rgb_to_i420.h"
#include "yuv_to_i420.h"

using namespace lvx_engine;

namespace reference {

// Integer BT.601 with limited range: black gives 16 and white gives ((220 * 255 + 128) >> 8) + 16
// = 235, so the cast loses nothing.
inline uint8_t RgbToY(int r, int g, int b)
{
  return static_cast<uint8_t>(((66 * r + 129 * g + 25 * b + 128) >> 8) + 16);
}
// The weights add up to 0, so any grey gives 128. The sum may be negative and the shift must round
// down: pure red gives -9562 >> 8 = -38, so U is 90. The result stays int because BlockRow adds up
// four of them.
inline int RgbToU(int r, int g, int b)
{
  return ((112 * b - 38 * r - 74 * g + 128) >> 8) + 128;
}
inline int RgbToV(int r, int g, int b)
{
  return ((112 * r - 94 * g - 18 * b + 128) >> 8) + 128;
}

// Reads one 24-bit pixel, blue byte first.
struct Bgr {
  int b, g, r;
  explicit Bgr(const unsigned char *p) : b(p[0]), g(p[1]), r(p[2]) {}
};

// Unpacks a 16-bit pixel stored low byte first. The channels are shifted up and the low bits stay
// 0, so full red 0xF800 becomes 248, not 255; copying the high bits into the low ones would change
// every expected value.
struct Rgb565 {
  int b, g, r;
  explicit Rgb565(const unsigned char *p)
  {
    unsigned word = p[0] | (p[1] << 8);
    r = (word >> 11) << 3;
    g = ((word >> 5) & 0x3F) << 2;
    b = (word & 0x1F) << 3;
  }
};

// Says whether a 2 x 2 block takes its chroma from its first pixel or from the mean of its four.
enum BlockChroma { kTopLeft, kAveraged };

// Converts two source rows into two luma rows and one row each of U and V. Pixel decodes kBytes
// bytes into r, g and b, so one body serves both RGB formats.
template <typename Pixel, int kBytes, BlockChroma kChroma>
void BlockRow(const unsigned char *s0, const unsigned char *s1, unsigned char *y0,
              unsigned char *y1, unsigned char *u, unsigned char *v, unsigned width)
{
  // Works on whole pairs, so an odd last column is neither read nor written: width 5 handles
  // columns 0 to 3. Writing the test as col + 1 < width also keeps width 0 from wrapping.
  for (unsigned col = 0; col + 1 < width; col += 2) {
    Pixel a(s0 + col * kBytes), b(s0 + (col + 1) * kBytes);
    Pixel c(s1 + col * kBytes), d(s1 + (col + 1) * kBytes);
    y0[col] = RgbToY(a.r, a.g, a.b);
    y0[col + 1] = RgbToY(b.r, b.g, b.b);
    y1[col] = RgbToY(c.r, c.g, c.b);
    y1[col + 1] = RgbToY(d.r, d.g, d.b);
    if (kChroma == kTopLeft) {
      u[col / 2] = static_cast<unsigned char>(RgbToU(a.r, a.g, a.b));
      v[col / 2] = static_cast<unsigned char>(RgbToV(a.r, a.g, a.b));
    } else {
      // Chroma is computed for each pixel and then averaged. Averaging the colours first would
      // round differently and break the byte comparison.
      const int uSum = RgbToU(a.r, a.g, a.b) + RgbToU(b.r, b.g, b.b) + RgbToU(c.r, c.g, c.b) +
                       RgbToU(d.r, d.g, d.b);
      const int vSum = RgbToV(a.r, a.g, a.b) + RgbToV(b.r, b.g, b.b) + RgbToV(c.r, c.g, c.b) +
                       RgbToV(d.r, d.g, d.b);
      // The mean is cut off, not rounded: a sum of 515 gives 128.
      u[col / 2] = static_cast<unsigned char>(uSum >> 2);
      v[col / 2] = static_cast<unsigned char>(vSum >> 2);
    }
  }
}

typedef void (*BlockRowFn)(const unsigned char *s0, const unsigned char *s1, unsigned char *y0,
                           unsigned char *y1, unsigned char *u, unsigned char *v, unsigned width);

// Walks the picture two rows at a time and hands each pair to convertRow. Source rows are taken
// without padding, and an odd last row is left alone, so its destination bytes keep what they held
// before.
void ConvertBlocks(unsigned width, unsigned height, unsigned bytesPerPixel,
                   const unsigned char *src, unsigned char *dst, BlockRowFn convertRow)
{
  const unsigned srcStride = width * bytesPerPixel;
  const I420Planes out(dst, width, height);
  for (unsigned row = 0; row + 1 < height; row += 2) {
    const unsigned char *s0 = src + row * srcStride;
    unsigned char *y0 = out.y + row * width;
    // One chroma row serves two luma rows, and its stride comes from the layout, not from width /
    // 2.
    const unsigned chromaRow = (row / 2) * out.chromaStride;
    convertRow(s0, s0 + srcStride, y0, y0 + width, out.u + chromaRow, out.v + chromaRow, width);
  }
}

int ConvertRGB24ToI420(unsigned width, unsigned height, const unsigned char *src,
                       unsigned char *dst)
{
  ConvertBlocks(width, height, 3, src, dst, BlockRow<Bgr, 3, kAveraged>);
  // The result rounds the width down before multiplying: 7 x 4 gives 4 * 3 * 3 = 36. It is part of
  // what is compared, so it must not be exchanged for the real frame size.
  return static_cast<int>(height * (width / 2) * 3);
}

int ConvertRGB565ToI420(const unsigned char *src, unsigned width, unsigned height,
                        unsigned char *dst)
{
  ConvertBlocks(width, height, 2, src, dst, BlockRow<Rgb565, 2, kTopLeft>);
  return static_cast<int>(height * (width / 2) * 3);
}

// Byte offsets within a four-byte group that carries two pixels and one chroma pair. In both
// layouts y1 is y0 + 2, which the second-row copy in ConvertPacked relies on.
struct PackedLayout {
  unsigned y0, u, y1, v;
};
const PackedLayout kYUY2 = {0, 1, 2, 3};
const PackedLayout kUYVY = {1, 0, 3, 2};

// The chroma of a row pair comes either from its upper row or from the rounded mean of both.
enum ChromaRows { kFirstRow, kAverageRows };
// The second luma row is either copied or made from the first rows of this pair and the next.
enum SecondRow { kFromSource, kInterpolated };

// Reference for the packed conversions, same-size and fitted. A larger source is cropped around
// its centre and a smaller one is centred on black; the two enums choose how chroma and the second
// luma row are made.
int ConvertPacked(const PackedLayout &layout, const unsigned char *src, unsigned srcWidth,
                  unsigned srcHeight, unsigned char *dst, unsigned dstWidth, unsigned dstHeight,
                  ChromaRows chromaRows, SecondRow secondRow)
{
  const unsigned srcStride = srcWidth * 2;
  const I420Layout frame(dstWidth, dstHeight);
  const I420Planes out(dst, frame);
  const unsigned chromaStride = out.chromaStride;
  unsigned char *yPlane = out.y;
  unsigned char *uPlane = out.u;
  unsigned char *vPlane = out.v;
  // Margins are needed only when the sizes differ. With equal sizes an odd last row or column
  // keeps its old bytes, and filling it would show up as a difference. The second fill runs on
  // through V, which has to follow U directly.
  if (srcWidth != dstWidth || srcHeight != dstHeight) {
    std::fill(yPlane, yPlane + frame.lumaSize, 0);
    std::fill(uPlane, uPlane + 2 * frame.chromaSize, 127);
  }
  const unsigned width = srcWidth < dstWidth ? srcWidth : dstWidth;
  const unsigned height = srcHeight < dstHeight ? srcHeight : dstHeight;
  // Each axis either crops or pads, never both: 65 x 9 into 130 x 4 skips (9 - 4) / 2 = 2 rows and
  // pads (130 - 65) / 2 = 32 columns.
  const unsigned skipRows = srcHeight > dstHeight ? (srcHeight - dstHeight) / 2 : 0;
  const unsigned skipCols = srcWidth > dstWidth ? (srcWidth - dstWidth) / 2 : 0;
  const unsigned topPad = dstHeight > srcHeight ? (dstHeight - srcHeight) / 2 : 0;
  // Half the luma padding, as a chroma row covers two luma rows: 8 rows into 12 gives 2 luma rows
  // and 1 chroma row.
  const unsigned chromaTopPad = dstHeight > srcHeight ? (dstHeight - srcHeight) / 4 : 0;
  const unsigned leftPad = dstWidth > srcWidth ? (dstWidth - srcWidth) / 2 : 0;
  const unsigned pairs = height / 2;

  const unsigned char *first = src + skipRows * srcStride + skipCols * 2;
  for (unsigned p = 0; p < pairs; ++p) {
    const unsigned char *r0 = first + 2 * p * srcStride;
    const unsigned char *r1 = r0 + srcStride;
    // The last pair has no row pair below it, so it points back to its own first row, which keeps
    // the read inside the source and makes the interpolated row a plain copy.
    const unsigned char *below = p + 1 < pairs ? r0 + 2 * srcStride : r0;
    unsigned char *y0 = yPlane + (topPad + 2 * p) * dstWidth + leftPad;
    unsigned char *y1 = y0 + dstWidth;
    unsigned char *u = uPlane + (chromaTopPad + p) * chromaStride + leftPad / 2;
    unsigned char *v = vPlane + (chromaTopPad + p) * chromaStride + leftPad / 2;
    for (unsigned j = 0; j < width / 2; ++j) {
      const unsigned char *a = r0 + 4 * j;
      const unsigned char *b = r1 + 4 * j;
      const unsigned char *c = below + 4 * j;
      y0[2 * j] = a[layout.y0];
      y0[2 * j + 1] = a[layout.y1];
      // This mean rounds down, while the chroma mean below rounds up: 100 and 101 give 100 here
      // and 101 there.
      if (secondRow == kInterpolated) {
        y1[2 * j] = static_cast<unsigned char>((a[layout.y0] + c[layout.y0]) >> 1);
        y1[2 * j + 1] = static_cast<unsigned char>((a[layout.y1] + c[layout.y1]) >> 1);
      }
      if (chromaRows == kAverageRows) {
        u[j] = static_cast<unsigned char>((a[layout.u] + b[layout.u] + 1) >> 1);
        v[j] = static_cast<unsigned char>((a[layout.v] + b[layout.v] + 1) >> 1);
      } else {
        u[j] = a[layout.u];
        v[j] = a[layout.v];
      }
    }
    if (secondRow == kFromSource) {
      // Luma is every second byte in both layouts, so one offset is enough. Masking the lowest bit
      // drops an odd last column, as the pair loop does.
      for (unsigned i = 0; i < (width & ~1u); ++i) {
        y1[i] = r1[2 * i + layout.y0];
      }
    }
  }
  // Here the height is halved first, unlike in the RGB forms: 7 x 5 gives 7 * 2 * 3 = 42, and a
  // height of 1 gives 0.
  return static_cast<int>(dstWidth * (dstHeight / 2) * 3);
}

// Takes unsigned arguments so that four bytes add up without overflow; the mean is cut off.
inline unsigned char Avg4(unsigned a, unsigned b, unsigned c, unsigned d)
{
  return static_cast<unsigned char>((a + b + c + d) >> 2);
}

// Halves both dimensions inside the buffer itself. Going forward is essential: an output position
// never lies beyond the samples being read for it, so no unread sample is overwritten. The value
// returned is computed from the original size, not the reduced one.
int ScaleI420FrameQuarter(unsigned width, unsigned height, unsigned char *buffer)
{
  const int result = static_cast<int>(height * (width / 2) * 3);
  if (height == 1) {
    return result;
  }
  const unsigned outWidth = width / 2;
  for (unsigned i = 0; i < height / 2; ++i) {
    const unsigned char *s = buffer + 2 * i * width;
    unsigned char *d = buffer + i * outWidth;
    for (unsigned j = 0; j < outWidth; ++j) {
      d[j] = Avg4(s[2 * j], s[2 * j + 1], s[width + 2 * j], s[width + 2 * j + 1]);
    }
  }
  const unsigned chromaWidth = width / 2;
  const unsigned char *chroma = buffer + width * height;
  // Reduced chroma follows directly behind the reduced luma: for 1280 x 4 it moves from offset
  // 5120 to 640 * 2 = 1280. Luma has to be finished first, as this area was part of its source.
  unsigned char *out = buffer + outWidth * (height / 2);
  // U and V are handled as one plane of height rows. For 1280 x 4 the first pass makes the U row
  // from two U rows and the second makes the V row.
  for (unsigned i = 0; i < height / 2; ++i) {
    const unsigned char *s = chroma + 2 * i * chromaWidth;
    unsigned char *d = out + i * (width / 4);
    for (unsigned j = 0; j < width / 4; ++j) {
      d[j] = Avg4(s[2 * j], s[2 * j + 1], s[chromaWidth + 2 * j], s[chromaWidth + 2 * j + 1]);
    }
  }
  return result;
}

}  // namespace reference

namespace {

using corvane_test::GuardPageBuffer;

struct Size {
  unsigned w, h;
};

// Row ends on both sides of the 64-pixel blocks and of the vector widths,
// odd widths and heights, and screen rows.
const Size kSizes[] = {{1, 1},   {2, 2},   {3, 3},   {5, 1},    {7, 4},    {31, 2},
                       {33, 5},  {63, 3},  {64, 2},  {65, 6},   {66, 7},   {127, 4},
                       {128, 9}, {129, 2}, {191, 3}, {1280, 4}, {1281, 5}, {1920, 2}};

// Copies the whole buffer so that two of them can be compared by content.
std::vector<uint8_t> Bytes(const GuardPageBuffer &b)
{
  return std::vector<uint8_t>(b.data(), b.data() + b.size());
}

// A random source of size bytes behind which the guard page lies.
struct Source {
  GuardPageBuffer bytes;
  Source(size_t size, uint32_t seed) : bytes(size)
  {
    const auto random = image_test::RandomBytes(size, seed);
    std::copy(random.begin(), random.end(), bytes.data());
  }
};

// Runs ours and the reference into destinations of dstSize bytes that start
// alike, and compares results and every byte.
template <typename Ours, typename Reference>
void ExpectSameOutput(size_t dstSize, Ours ours, Reference ref)
{
  // The same fill on both sides makes untouched bytes equal, so a byte written by one side and
  // left alone by the other is found, such as in an odd last column.
  GuardPageBuffer mine(dstSize, 0xEE), theirs(dstSize, 0xEE);
  EXPECT_EQ(ours(mine.data()), ref(theirs.data()));
  EXPECT_EQ(Bytes(mine), Bytes(theirs));
}

// The layout supplies the size, because ConvertPacked places its planes by that same layout.
size_t I420Bytes(unsigned w, unsigned h)
{
  return I420Layout(w, h).frameSize;
}

const int kRotations[] = {0, 90, 180, 270};

VideoRotationMode Rotation(int degrees)
{
  return static_cast<VideoRotationMode>(degrees);
}

TEST(ConverterReference, RgbAndPackedThroughConvertToI420)
{
  // One row for each type and mode. The lambdas capture nothing and so convert to plain function
  // pointers, and they bring the differing argument orders of the reference functions into one
  // signature.
  struct {
    VideoType type;
    unsigned bytesPerPixel;
    // Handed to ConvertToI420; 1 asks for the second row of a pair to be interpolated.
    int interlaced;
    int (*ref)(const unsigned char *src, unsigned w, unsigned h, unsigned char *dst);
  } const kTypes[] = {
      {kVplibRGB24, 3, 0,
       [](const unsigned char *s, unsigned w, unsigned h, unsigned char *d) {
         return reference::ConvertRGB24ToI420(w, h, s, d);
       }},
      {kVplibRGB565, 2, 0,
       [](const unsigned char *s, unsigned w, unsigned h, unsigned char *d) {
         return reference::ConvertRGB565ToI420(s, w, h, d);
       }},
      {kVplibYUY2, 2, 0,
       [](const unsigned char *s, unsigned w, unsigned h, unsigned char *d) {
         return reference::ConvertPacked(reference::kYUY2, s, w, h, d, w, h, reference::kFirstRow,
                                         reference::kFromSource);
       }},
      {kVplibYUY2, 2, 1,
       [](const unsigned char *s, unsigned w, unsigned h, unsigned char *d) {
         return reference::ConvertPacked(reference::kYUY2, s, w, h, d, w, h, reference::kFirstRow,
                                         reference::kInterpolated);
       }},
      {kVplibUYVY, 2, 0,
       [](const unsigned char *s, unsigned w, unsigned h, unsigned char *d) {
         return reference::ConvertPacked(reference::kUYVY, s, w, h, d, w, h, reference::kFirstRow,
                                         reference::kFromSource);
       }},
      {kVplibUYVY, 2, 1,
       [](const unsigned char *s, unsigned w, unsigned h, unsigned char *d) {
         return reference::ConvertPacked(reference::kUYVY, s, w, h, d, w, h, reference::kFirstRow,
                                         reference::kInterpolated);
       }},
  };
  for (const auto &t : kTypes) {
    for (const Size &size : kSizes) {
      // Widened to size_t before multiplying. The source has no spare bytes, so reading past its
      // last pixel meets the guard page.
      const Source src(static_cast<size_t>(size.w) * size.h * t.bytesPerPixel, size.w + size.h);
      // The reference never sees the angle, so the same upright picture is expected for all four:
      // these types ignore rotation.
      for (int degrees : kRotations) {
        SCOPED_TRACE(testing::Message()
                     << "type " << t.type << " interlaced " << t.interlaced << " " << size.w << "x"
                     << size.h << " rotation " << degrees);
        ExpectSameOutput(
            I420Bytes(size.w, size.h),
            [&](uint8_t *d) {
              return ConvertToI420(t.type, src.bytes.data(), size.w, size.h, d, t.interlaced,
                                   Rotation(degrees));
            },
            [&](uint8_t *d) { return t.ref(src.bytes.data(), size.w, size.h, d); });
      }
    }
  }
}

TEST(ConverterReference, SimplePackedForms)
{
  for (const Size &size : kSizes) {
    SCOPED_TRACE(testing::Message() << size.w << "x" << size.h);
    const Source src(static_cast<size_t>(size.w) * size.h * 2, 3 * size.w + size.h);
    const unsigned char *s = src.bytes.data();
    const unsigned w = size.w, h = size.h;
    ExpectSameOutput(
        I420Bytes(w, h), [&](uint8_t *d) { return ConvertYUY2ToI420(w, h, s, d); },
        [&](uint8_t *d) {
          // The simple YUY2 form averages the chroma of both rows, while YUY2 through
          // ConvertToI420 takes the first row's. The two must not be merged.
          return reference::ConvertPacked(reference::kYUY2, s, w, h, d, w, h,
                                          reference::kAverageRows, reference::kFromSource);
        });
    ExpectSameOutput(
        I420Bytes(w, h), [&](uint8_t *d) { return ConvertUYVYToI420(w, h, s, d); },
        [&](uint8_t *d) {
          // UYVY takes the first row's chroma in its simple form as well.
          return reference::ConvertPacked(reference::kUYVY, s, w, h, d, w, h, reference::kFirstRow,
                                          reference::kFromSource);
        });
  }
}

// Fitting forms: the destination row length differs from the source's, so
// each kernel runs on rows offset into both pictures.
TEST(ConverterReference, FittedPackedForms)
{
  // The pairs mix cropping on one axis with padding on the other, and 128 x 8 into 128 x 12
  // changes the height alone.
  const struct {
    Size src, dst;
  } kFits[] = {{{65, 9}, {130, 4}},    {{130, 4}, {65, 9}}, {{128, 8}, {128, 12}},
               {{1281, 6}, {1279, 7}}, {{7, 5}, {200, 3}},  {{200, 3}, {7, 5}}};
  for (const auto &fit : kFits) {
    SCOPED_TRACE(testing::Message()
                 << fit.src.w << "x" << fit.src.h << " into " << fit.dst.w << "x" << fit.dst.h);
    const Source src(static_cast<size_t>(fit.src.w) * fit.src.h * 2, fit.src.w * fit.dst.h);
    const unsigned char *s = src.bytes.data();
    const unsigned sw = fit.src.w, sh = fit.src.h, dw = fit.dst.w, dh = fit.dst.h;
    const size_t dstSize = I420Bytes(dw, dh);
    // The fitting YUY2 form averages chroma only if the destination is wider than the source. Of
    // the sizes above that holds for 65 into 130 and for 7 into 200.
    const reference::ChromaRows yuy2Chroma =
        dw > sw ? reference::kAverageRows : reference::kFirstRow;
    // The interlaced UYVY form copies the real second row when the destination is wider and
    // interpolates otherwise. The interlaced YUY2 form below interpolates for every size.
    const reference::SecondRow uyvySecond =
        dw > sw ? reference::kFromSource : reference::kInterpolated;
    ExpectSameOutput(
        dstSize, [&](uint8_t *d) { return ConvertYUY2ToI420(s, sw, sh, d, dw, dh); },
        [&](uint8_t *d) {
          return reference::ConvertPacked(reference::kYUY2, s, sw, sh, d, dw, dh, yuy2Chroma,
                                          reference::kFromSource);
        });
    ExpectSameOutput(
        dstSize, [&](uint8_t *d) { return ConvertUYVYToI420(s, sw, sh, d, dw, dh); },
        [&](uint8_t *d) {
          return reference::ConvertPacked(reference::kUYVY, s, sw, sh, d, dw, dh,
                                          reference::kFirstRow, reference::kFromSource);
        });
    ExpectSameOutput(
        dstSize, [&](uint8_t *d) { return ConvertYUY2ToI420interlaced(s, sw, sh, d, dw, dh); },
        [&](uint8_t *d) {
          return reference::ConvertPacked(reference::kYUY2, s, sw, sh, d, dw, dh,
                                          reference::kFirstRow, reference::kInterpolated);
        });
    ExpectSameOutput(
        dstSize, [&](uint8_t *d) { return ConvertUYVYToI420interlaced(s, sw, sh, d, dw, dh); },
        [&](uint8_t *d) {
          return reference::ConvertPacked(reference::kUYVY, s, sw, sh, d, dw, dh,
                                          reference::kFirstRow, uyvySecond);
        });
  }
}

// In place: the whole buffer after the call, the bytes behind the output too.
TEST(ConverterReference, QuarterScalingInPlace)
{
  for (const Size &size : kSizes) {
    SCOPED_TRACE(testing::Message() << size.w << "x" << size.h);
    const size_t bytes = static_cast<size_t>(size.w) * size.h * 3 / 2;
    const auto picture = image_test::RandomBytes(bytes, size.w * 7 + size.h);
    // Scaling overwrites its input, so each side needs its own copy of the picture.
    GuardPageBuffer mine(bytes), theirs(bytes);
    std::copy(picture.begin(), picture.end(), mine.data());
    std::copy(picture.begin(), picture.end(), theirs.data());
    EXPECT_EQ(ScaleI420FrameQuarter(size.w, size.h, mine.data()),
              reference::ScaleI420FrameQuarter(size.w, size.h, theirs.data()));
    EXPECT_EQ(Bytes(mine), Bytes(theirs));
  }
}

}  // namespace

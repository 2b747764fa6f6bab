// The converters' row and block kernels: on ARM the NEON forms against the
// portable ones byte for byte on random rows of every length around the
// vector widths; everywhere the installed table and the 90-degree plane turn
// against its formula.
#include <gtest/gtest.h>

#include <vector>

#include "image_test_util.h"
#include "rgb_to_i420.h"
#include "row_kernel_table.h"
#include "row_kernels.h"
#include "yuv_to_i420.h"
#if defined(__ARM_NEON)
#include "neon/row_kernels_neon.h"
#endif

namespace {

using image_test::Guarded;
using image_test::RandomBytes;
using namespace lvx_engine;

// The portable layer fills every member; the installed table holds the NEON forms
// on ARM (every processor the ARM builds run on has NEON) and the portable ones
// elsewhere.
TEST(RowKernelTable, PortableFormsThenTheVectorFormsOfTheBuild)
{
  RowKernelTable portable{};
  InstallPortableRowKernels(&portable);
  RowKernelTable expected = portable;
#if defined(__ARM_NEON)
  expected = {
      ReverseRow_NEON,        SplitUVRow_NEON,    ReverseSplitUVRow_NEON,   MergeUVRow_NEON,
      TransposeBlock8x8_NEON, PackedLumaRow_NEON, Rgb565RowPairToI420_NEON, Rgb24ToArgbRow_NEON,
      ScaleRowDown2Box_NEON,  HalfRow_NEON};
#endif
  const RowKernelTable &installed = InstalledRowKernels();
  EXPECT_EQ(portable.ReverseRow, ReverseRow_C);
  EXPECT_EQ(portable.HalfRow, HalfRow_C);
  EXPECT_EQ(installed.ReverseRow, expected.ReverseRow);
  EXPECT_EQ(installed.SplitUVRow, expected.SplitUVRow);
  EXPECT_EQ(installed.ReverseSplitUVRow, expected.ReverseSplitUVRow);
  EXPECT_EQ(installed.MergeUVRow, expected.MergeUVRow);
  EXPECT_EQ(installed.TransposeBlock8x8, expected.TransposeBlock8x8);
  EXPECT_EQ(installed.PackedLumaRow, expected.PackedLumaRow);
  EXPECT_EQ(installed.Rgb565RowPairToI420, expected.Rgb565RowPairToI420);
  EXPECT_EQ(installed.Rgb24ToArgbRow, expected.Rgb24ToArgbRow);
  EXPECT_EQ(installed.ScaleRowDown2Box, expected.ScaleRowDown2Box);
  EXPECT_EQ(installed.HalfRow, expected.HalfRow);
}

TEST(RotatePlane90, BlocksAndStripsFollowTheFormula)
{
  const unsigned sizes[][2] = {{8, 8}, {16, 8}, {40, 24}, {37, 19}, {9, 17}, {3, 5}, {1, 1}};
  for (const auto &s : sizes) {
    const unsigned w = s[0], h = s[1], stride = h + 3;
    const std::vector<uint8_t> src = RandomBytes(w * h, w * 31 + h);
    for (bool clockwise : {true, false}) {
      Guarded dst(static_cast<size_t>(stride) * w);
      RotatePlane90(src.data(), w, h, dst.data(), stride, clockwise);
      for (unsigned y = 0; y < w; ++y) {
        for (unsigned x = 0; x < stride; ++x) {
          const uint8_t want = x >= h      ? 0xEE
                               : clockwise ? src[(h - 1 - x) * w + y]
                                           : src[x * w + (w - 1 - y)];
          ASSERT_EQ(dst[y * stride + x], want) << w << "x" << h << " cw " << clockwise;
        }
      }
      EXPECT_TRUE(dst.GuardsIntact());
    }
  }
}

TEST(Rgb565ToI420, WhiteAndBlackThroughTheVectorWidth)
{
  // 16 pixels per row reach the vector form on ARM.
  const unsigned w = 48, h = 2;
  for (uint8_t byte : {0xFF, 0x00}) {
    std::vector<uint8_t> src(w * h * 2, byte);
    Guarded dst(w * h * 3 / 2);
    ASSERT_EQ(ConvertRGB565ToI420(src.data(), w, h, dst.data()), static_cast<int>(w * h * 3 / 2));
    for (unsigned i = 0; i < w * h; ++i) {
      ASSERT_EQ(dst[i], byte ? 231 : 16);
    }
    // White's chroma sums are -168 and -248 before the shift: 127.
    for (unsigned i = w * h; i < w * h * 3 / 2; ++i) {
      ASSERT_EQ(dst[i], byte ? 127 : 128);
    }
  }
}

#if defined(__ARM_NEON)

// Lengths below, at and around the 8-, 16- and 32-element steps, and one long row.
const unsigned kLengths[] = {0, 1, 2, 7, 8, 9, 15, 16, 17, 31, 32, 33, 47, 63, 64, 65, 683};

// Random bytes with a run of 0 and a run of 255 at the start, for the extremes.
std::vector<uint8_t> TestBytes(size_t size, uint32_t seed)
{
  std::vector<uint8_t> bytes = RandomBytes(size, seed);
  for (size_t i = 0; i < size && i < 48; ++i) {
    bytes[i] = i < 24 ? 0 : 255;
  }
  return bytes;
}

// Runs a kernel's NEON and portable forms into guarded outputs of outSize
// bytes and expects the same bytes and intact guards.
// A 16-bit size keeps armhf gcc from warning about a wrapped guarded size.
template <typename Run>
void ExpectSameBytes(uint16_t outSize, const Run &run, unsigned length)
{
  Guarded vector(outSize), portable(outSize);
  run(vector.data(), true);
  run(portable.data(), false);
  EXPECT_EQ(vector.Copy(), portable.Copy()) << "length " << length;
  EXPECT_TRUE(vector.GuardsIntact()) << "length " << length;
}

// Two outputs of n bytes with an 8-byte gap between them.
size_t SecondOf(unsigned n)
{
  return n + 8;
}

TEST(RowKernelsNeon, ReverseRow)
{
  for (unsigned n : kLengths) {
    const std::vector<uint8_t> src = TestBytes(n, n);
    ExpectSameBytes(
        n,
        [&](uint8_t *out, bool neon) {
          (neon ? ReverseRow_NEON : ReverseRow_C)(src.data(), out, n);
        },
        n);
  }
}

TEST(RowKernelsNeon, SplitMergeAndReverseSplitOfChromaPairs)
{
  for (unsigned n : kLengths) {
    const std::vector<uint8_t> pairs = TestBytes(2 * n, n + 1);
    ExpectSameBytes(
        SecondOf(n) + n,
        [&](uint8_t *out, bool neon) {
          (neon ? SplitUVRow_NEON : SplitUVRow_C)(pairs.data(), out, out + SecondOf(n), n);
        },
        n);
    ExpectSameBytes(
        SecondOf(n) + n,
        [&](uint8_t *out, bool neon) {
          (neon ? ReverseSplitUVRow_NEON : ReverseSplitUVRow_C)(pairs.data(), out,
                                                                out + SecondOf(n), n);
        },
        n);
    ExpectSameBytes(
        2 * n,
        [&](uint8_t *out, bool neon) {
          (neon ? MergeUVRow_NEON : MergeUVRow_C)(pairs.data(), pairs.data() + n, out, n);
        },
        n);
  }
}

TEST(RowKernelsNeon, TransposeWithBothStrideSigns)
{
  const std::vector<uint8_t> src = TestBytes(16 * 16, 7);
  const ptrdiff_t strides[][2] = {{16, 8}, {-16, 8}, {16, -8}, {-16, -8}};
  for (const auto &s : strides) {
    // Negative strides start on the last row of their area.
    const uint8_t *from = src.data() + (s[0] < 0 ? 7 * 16 : 0) + 3;
    ExpectSameBytes(
        64,
        [&](uint8_t *out, bool neon) {
          uint8_t *to = out + (s[1] < 0 ? 7 * 8 : 0);
          (neon ? TransposeBlock8x8_NEON : TransposeBlock8x8_C)(from, s[0], to, s[1]);
        },
        8);
  }
}

TEST(RowKernelsNeon, PackedLumaOfYUY2AndUYVY)
{
  for (unsigned n : kLengths) {
    const std::vector<uint8_t> packed = TestBytes(2 * n, n + 2);
    for (unsigned offset : {0u, 1u}) {
      ExpectSameBytes(
          n,
          [&](uint8_t *out, bool neon) {
            (neon ? PackedLumaRow_NEON : PackedLumaRow_C)(packed.data(), out, n, offset);
          },
          n);
    }
  }
}

TEST(RowKernelsNeon, ChromaHalvingRows)
{
  for (unsigned n : kLengths) {
    const int width = static_cast<int>(n);
    const std::vector<uint8_t> rows = TestBytes(8 * n, n + 3);
    // The box row also runs with stride 0, as for the odd last row.
    for (int stride : {width * 2, width * 4, 0}) {
      ExpectSameBytes(
          n,
          [&](uint8_t *out, bool neon) {
            (neon ? ScaleRowDown2Box_NEON : ScaleRowDown2Box_C)(rows.data(), stride, out, width);
          },
          n);
    }
    ExpectSameBytes(
        n,
        [&](uint8_t *out, bool neon) {
          (neon ? HalfRow_NEON : HalfRow_C)(rows.data(), width, out, width);
        },
        n);
  }
}

TEST(RowKernelsNeon, Rgb565RowPairs)
{
  for (unsigned n : kLengths) {
    // Each run of equal bytes gives whole 0x0000 and 0xFFFF words.
    const std::vector<uint8_t> rows = TestBytes(4 * n, n + 4);
    const unsigned chroma = n / 2;
    ExpectSameBytes(
        2 * n + 2 * chroma + 24,
        [&](uint8_t *out, bool neon) {
          uint8_t *y1 = out + n + 8, *u = y1 + n + 8, *v = u + chroma + 8;
          (neon ? Rgb565RowPairToI420_NEON : Rgb565RowPairToI420_C)(
              rows.data(), rows.data() + 2 * n, out, y1, u, v, n);
        },
        n);
  }
}

TEST(RowKernelsNeon, Rgb24ToArgb)
{
  for (unsigned n : kLengths) {
    const std::vector<uint8_t> bgr = TestBytes(3 * n, n + 5);
    ExpectSameBytes(
        4 * n,
        [&](uint8_t *out, bool neon) {
          (neon ? Rgb24ToArgbRow_NEON : Rgb24ToArgbRow_C)(bgr.data(), out, n);
        },
        n);
  }
}

#endif  // __ARM_NEON

}  // namespace

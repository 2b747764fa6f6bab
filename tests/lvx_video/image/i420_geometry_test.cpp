/*
 * Checks the cropping, centring and padding of packed I420 pictures, where the Y, U and V planes
 * follow one another without gaps. Each test builds a picture whose bytes depend on their
 * position, runs one operation and looks up chosen samples at the place they should have moved to.
 * Added borders must be black, which is 0 in luma and 127 in chroma. Guarded buffers and sentinel
 * bytes reveal writes past the expected output. The last test feeds sizes that must be refused and
 * confirms that nothing was written.
 */
#include <gtest/gtest.h>

#include <climits>
#include <functional>

#include "i420_geometry.h"
#include "image_test_util.h"

using namespace lvx_engine;
using image_test::Guarded;
using image_test::I420Size;
using image_test::I420View;

namespace {

// A picture whose every sample names its plane, row and column.
std::vector<uint8_t> Numbered(unsigned w, unsigned h)
{
  std::vector<uint8_t> p(I420Size(w, h));
  I420View v(p.data(), w, h);
  for (unsigned r = 0; r < h; ++r) {
    for (unsigned c = 0; c < w; ++c) {
      // Values step by 1 across and 7 down, so a small shift changes the byte read. They are not
      // unique: row 0, column 7 and row 1, column 0 both hold 7. U counts up from 1 and V down
      // from 200, so swapped chroma planes show too.
      v.y[r * w + c] = static_cast<uint8_t>(r * 7 + c);
    }
  }
  for (unsigned r = 0; r < h / 2; ++r) {
    for (unsigned c = 0; c < w / 2; ++c) {
      v.u[r * (w / 2) + c] = static_cast<uint8_t>(1 + r * 3 + c);
      v.v[r * (w / 2) + c] = static_cast<uint8_t>(200 - r * 3 - c);
    }
  }
  return p;
}

// Sample (row, col) of plane 0, 1 or 2 of a packed picture.
uint8_t At(const uint8_t *pic, unsigned w, unsigned h, int plane, unsigned row, unsigned col)
{
  // The cast only satisfies the view's mutable pointer; nothing is written. The size passed must
  // be that of the picture being read, because it fixes both the plane offsets and the row stride.
  I420View v(const_cast<uint8_t *>(pic), w, h);
  const uint8_t *base = plane == 0 ? v.y : (plane == 1 ? v.u : v.v);
  return base[row * (plane == 0 ? w : w / 2) + col];
}

}  // namespace

TEST(CutI420Frame, ColumnsOnlyShiftsEveryRow)
{
  const unsigned w = 1928, h = 1080, nw = 1920;
  auto pic = Numbered(w, h);
  // The cut works in place, so the expected samples have to come from a copy taken beforehand.
  const auto original = pic;
  EXPECT_EQ(CutI420Frame(pic.data(), w, h, nw, h), static_cast<int>(I420Size(nw, h)));
  for (unsigned r = 0; r < h; r += 97) {
    for (unsigned c = 0; c < nw; c += 131) {
      // The 8 surplus columns are split evenly, so output column 0 is source column 4. Chroma
      // moves by half of that, which is why column 5 below comes from column 7.
      ASSERT_EQ(At(pic.data(), nw, h, 0, r, c), At(original.data(), w, h, 0, r, c + 4));
    }
    ASSERT_EQ(At(pic.data(), nw, h, 1, r / 2, 5), At(original.data(), w, h, 1, r / 2, 7));
    ASSERT_EQ(At(pic.data(), nw, h, 2, r / 2, 5), At(original.data(), w, h, 2, r / 2, 7));
  }
}

TEST(CutI420Frame, CentreRectangleAndRefusals)
{
  const unsigned w = 16, h = 12, nw = 8, nh = 4;
  auto pic = Numbered(w, h);
  const auto original = pic;
  EXPECT_EQ(CutI420Frame(pic.data(), w, h, nw, nh), static_cast<int>(I420Size(nw, nh)));
  for (int plane = 0; plane < 3; ++plane) {
    // Both margins are 4 in luma, (16 - 8) / 2 and (12 - 4) / 2. Dividing sizes and margins by s
    // gives 2 for the chroma planes.
    const unsigned s = plane == 0 ? 1 : 2;
    for (unsigned r = 0; r < nh / s; ++r) {
      for (unsigned c = 0; c < nw / s; ++c) {
        ASSERT_EQ(At(pic.data(), nw, nh, plane, r, c),
                  At(original.data(), w, h, plane, r + 4 / s, c + 4 / s));
      }
    }
  }
  // Growing and a zero width are refused, while an equal size succeeds and reports the full byte
  // count. None of the three may alter the picture, which the last check confirms.
  auto same = Numbered(w, h);
  EXPECT_EQ(CutI420Frame(same.data(), w, h, w + 2, h), -1);
  EXPECT_EQ(CutI420Frame(same.data(), w, h, w, h), static_cast<int>(I420Size(w, h)));
  EXPECT_EQ(CutI420Frame(same.data(), w, h, 0, h), -1);
  EXPECT_EQ(same, Numbered(w, h));
}

// Where the source's first row and column land, by the split rule.
TEST(ConvertI420ToI420, CentresByTheSplitRule)
{
  // The offset is half the difference, raised to an even number when that half is odd so that
  // chroma moves by whole samples. Going from 356 to 362 rows, half of 6 is 3, so 4 rows go on top
  // and 2 below.
  struct {
    unsigned w, h, W, H;
    int top, left;  // destination offset of source (0, 0); negative: source offset
  } cases[] = {
      {640, 360, 640, 368, 4, 0}, {636, 360, 640, 360, 0, 2}, {640, 352, 640, 364, 6, 0},
      {640, 356, 640, 362, 4, 0}, {640, 360, 650, 360, 0, 6}, {1920, 1200, 1920, 1080, -60, 0},
      {40, 20, 32, 20, 0, -4},
  };
  for (const auto &c : cases) {
    const auto src = Numbered(c.w, c.h);
    Guarded dst(I420Size(c.W, c.H));
    ASSERT_EQ(ConvertI420ToI420(src.data(), c.w, c.h, dst.data(), c.W, c.H),
              static_cast<int>(c.W * (c.H / 2) * 3));
    EXPECT_TRUE(dst.GuardsIntact());
    // A dimension that shrinks skips source samples and starts at 0 in the destination. For 1200
    // to 1080 rows, source row 60 lands in row 0.
    const int srcRow = c.top < 0 ? -c.top : 0, dstRow = c.top > 0 ? c.top : 0;
    const int srcCol = c.left < 0 ? -c.left : 0, dstCol = c.left > 0 ? c.left : 0;
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " to " << c.W << "x" << c.H);
    EXPECT_EQ(At(dst.data(), c.W, c.H, 0, dstRow, dstCol),
              At(src.data(), c.w, c.h, 0, srcRow, srcCol));
    EXPECT_EQ(At(dst.data(), c.W, c.H, 1, dstRow / 2, dstCol / 2),
              At(src.data(), c.w, c.h, 1, srcRow / 2, srcCol / 2));
    EXPECT_EQ(At(dst.data(), c.W, c.H, 2, dstRow / 2, dstCol / 2),
              At(src.data(), c.w, c.h, 2, srcRow / 2, srcCol / 2));
    if (dstRow > 0) {
      // Checks the row just above the picture and the last row of the output, so both the top and
      // the bottom margin must have been filled.
      EXPECT_EQ(At(dst.data(), c.W, c.H, 0, dstRow - 1, 0), 0);
      EXPECT_EQ(At(dst.data(), c.W, c.H, 2, dstRow / 2 - 1, 0), 127);
      EXPECT_EQ(At(dst.data(), c.W, c.H, 0, c.H - 1, 0), 0);
      EXPECT_EQ(At(dst.data(), c.W, c.H, 1, c.H / 2 - 1, 0), 127);
    }
    if (dstCol > 0) {
      EXPECT_EQ(At(dst.data(), c.W, c.H, 0, 0, dstCol - 1), 0);
      EXPECT_EQ(At(dst.data(), c.W, c.H, 0, 0, c.W - 1), 0);
      EXPECT_EQ(At(dst.data(), c.W, c.H, 1, 0, dstCol / 2 - 1), 127);
    }
  }
}

TEST(ConvertI420ToI420, SameSizeCopiesAndZeroRefuses)
{
  const auto src = Numbered(8, 6);
  Guarded dst(I420Size(8, 6));
  EXPECT_EQ(ConvertI420ToI420(src.data(), 8, 6, dst.data(), 8, 6), 72);
  EXPECT_EQ(dst.Copy(), src);
  EXPECT_EQ(ConvertI420ToI420(src.data(), 8, 6, dst.data(), 0, 6), -1);
}

TEST(PadI420BottomRows, GrowsInPlace)
{
  const unsigned w = 640, h = 360;
  // The 64 extra bytes hold a sentinel, and the first of them is checked after the call. Growing
  // in place shifts the chroma planes: U starts at 640 * 360 = 230400 before and at 640 * 368 =
  // 235520 after.
  std::vector<uint8_t> buffer(I420Size(w, h + 8) + 64, 0xCC);
  const auto pic = Numbered(w, h);
  std::copy(pic.begin(), pic.end(), buffer.begin());
  unsigned newSize = 0;
  EXPECT_EQ(
      PadI420BottomRows(buffer.data(), static_cast<unsigned>(I420Size(w, h + 8)), w, h, 8, newSize),
      0);
  EXPECT_EQ(newSize, I420Size(w, h + 8));
  for (unsigned r = 0; r < h + 8; r += 7) {
    EXPECT_EQ(At(buffer.data(), w, h + 8, 0, r, 3), r < h ? At(pic.data(), w, h, 0, r, 3) : 0);
  }
  for (int plane = 1; plane <= 2; ++plane) {
    // Chroma grows from 180 to 184 rows, so 179 is the last picture row, while 180 and 183 are the
    // first and last added ones.
    EXPECT_EQ(At(buffer.data(), w, h + 8, plane, 179, 9), At(pic.data(), w, h, plane, 179, 9));
    EXPECT_EQ(At(buffer.data(), w, h + 8, plane, 180, 9), 127);
    EXPECT_EQ(At(buffer.data(), w, h + 8, plane, 183, 319), 127);
  }
  EXPECT_EQ(buffer[I420Size(w, h + 8)], 0xCC);
  unsigned untouched = 5;
  EXPECT_EQ(PadI420BottomRows(buffer.data(), 100, w, h, 8, untouched), -1);
  // The stated capacity is ample here, so the refusal comes from the negative row count. A refused
  // call leaves newSize as it was.
  EXPECT_EQ(PadI420BottomRows(buffer.data(), 1u << 30, w, h, -1, untouched), -1);
  EXPECT_EQ(untouched, 5u);
}

TEST(PadI420Frame, MarginsRoundedTo16)
{
  const unsigned w = 320, h = 240, nw = 352, nh = 352;
  const auto src = Numbered(w, h);
  Guarded dst(I420Size(nw, nh));
  EXPECT_EQ(PadI420Frame(src.data(), dst.data(), w, h, nw, nh), static_cast<int>(I420Size(nw, nh)));
  // Left 16, top 56 rounded down to 48.
  EXPECT_EQ(At(dst.data(), nw, nh, 0, 48, 16), At(src.data(), w, h, 0, 0, 0));
  EXPECT_EQ(At(dst.data(), nw, nh, 0, 47, 16), 0);
  EXPECT_EQ(At(dst.data(), nw, nh, 0, 48, 15), 0);
  // Chroma offsets are half the luma ones, 24 rows and 8 columns, so row 23 is still border.
  EXPECT_EQ(At(dst.data(), nw, nh, 1, 24, 8), At(src.data(), w, h, 1, 0, 0));
  EXPECT_EQ(At(dst.data(), nw, nh, 2, 23, 8), 127);
  EXPECT_TRUE(dst.GuardsIntact());
  // An equal size returns the byte count without copying anything, so the caller has to go on
  // using the source picture.
  Guarded untouched(I420Size(w, h), 0x5A);
  EXPECT_EQ(PadI420Frame(src.data(), untouched.data(), w, h, w, h),
            static_cast<int>(I420Size(w, h)));
  EXPECT_EQ(untouched[0], 0x5A);
  EXPECT_EQ(PadI420Frame(src.data(), dst.data(), w, h, w - 2, h), -1);
  EXPECT_EQ(PadI420Frame(nullptr, dst.data(), w, h, nw, nh), -1);
}

TEST(PadI420Frame, FixedSizes)
{
  const auto qvga = Numbered(320, 240);
  Guarded cif(I420Size(352, 288));
  // The byte count identifies the source: 320 * 240 * 3 / 2 = 115200. The top margin of 24 is
  // rounded down to 16, which leaves 32 border rows from row 256 on.
  EXPECT_EQ(PadI420Frame(115200, qvga.data(), cif.data(), 1), 352 * 288 * 3 / 2);
  EXPECT_EQ(At(cif.data(), 352, 288, 0, 16, 16), At(qvga.data(), 320, 240, 0, 0, 0));
  EXPECT_EQ(At(cif.data(), 352, 288, 0, 256, 16), 0);
  EXPECT_EQ(At(cif.data(), 352, 288, 2, 8, 8), At(qvga.data(), 320, 240, 2, 0, 0));
  EXPECT_TRUE(cif.GuardsIntact());

  const auto qqvga = Numbered(160, 120);
  Guarded qcif(I420Size(176, 144));
  EXPECT_EQ(PadI420Frame(28800, qqvga.data(), qcif.data(), 1), 176 * 144 * 3 / 2);
  // Source rows 4 to 115 land in rows 16 to 127, so 4 rows are lost at the top and at the bottom.
  // Columns start at 0, and the whole 16-column border is on the right.
  EXPECT_EQ(At(qcif.data(), 176, 144, 0, 16, 0), At(qqvga.data(), 160, 120, 0, 4, 0));
  EXPECT_EQ(At(qcif.data(), 176, 144, 0, 127, 159), At(qqvga.data(), 160, 120, 0, 115, 159));
  EXPECT_EQ(At(qcif.data(), 176, 144, 0, 16, 160), 0);
  EXPECT_EQ(At(qcif.data(), 176, 144, 1, 8, 0), At(qqvga.data(), 160, 120, 1, 2, 0));
  EXPECT_EQ(At(qcif.data(), 176, 144, 1, 64, 0), 127);
  EXPECT_TRUE(qcif.GuardsIntact());

  // A byte count that matches neither size is refused, and so is a valid one when the last
  // argument is 0.
  EXPECT_EQ(PadI420Frame(115201, qvga.data(), cif.data(), 1), -1);
  EXPECT_EQ(PadI420Frame(115200, qvga.data(), cif.data(), 0), -1);
}

TEST(I420Geometry, OddAndOversizedSizesAreRefused)
{
  // The layout is defined for even sizes; sizes whose products wrap in 32 bits
  // must be refused before anything is moved (a wrapped size once passed the
  // capacity test of the bottom padding).
  Guarded buffer(64, 0x5A), other(64, 0x5A);
  unsigned newSize = 7;
  const struct {
    const char *what;
    std::function<int()> call;
  } cases[] = {
      {"cut odd width", [&] { return CutI420Frame(buffer.data(), 5, 4, 4, 4); }},
      {"cut to odd height", [&] { return CutI420Frame(buffer.data(), 4, 4, 4, 3); }},
      {"copy odd source",
       [&] { return ConvertI420ToI420(buffer.data(), 3, 2, other.data(), 2, 2); }},
      {"copy to odd size",
       [&] { return ConvertI420ToI420(buffer.data(), 4, 4, other.data(), 4, 3); }},
      {"copy huge",
       [&] { return ConvertI420ToI420(buffer.data(), 65536, 65536, other.data(), 2, 2); }},
      {"pad odd rows", [&] { return PadI420BottomRows(buffer.data(), 64, 4, 2, 1, newSize); }},
      {"pad rows wrapping",
       [&] { return PadI420BottomRows(buffer.data(), 64, 4, 4, INT_MAX, newSize); }},
      {"pad odd frame", [&] { return PadI420Frame(buffer.data(), other.data(), 3, 2, 4, 4); }},
      {"pad huge frame",
       [&] { return PadI420Frame(buffer.data(), other.data(), 2, 2, 65536, 65536); }},
  };
  // The calls share both buffers and newSize by reference, so one check after the loop covers
  // every case. As for the huge sizes, 65536 * 65536 is 2^32, which becomes 0 in 32 bits.
  for (const auto &c : cases) {
    EXPECT_EQ(c.call(), -1) << c.what;
  }
  EXPECT_EQ(newSize, 7u);
  EXPECT_EQ(buffer.Copy(), std::vector<uint8_t>(64, 0x5A));
  EXPECT_EQ(other.Copy(), std::vector<uint8_t>(64, 0x5A));
  EXPECT_TRUE(buffer.GuardsIntact() && other.GuardsIntact());
}

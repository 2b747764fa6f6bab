/*
 * Drives the resizer through its public calls in the order a caller needs: query the memory size,
 * create a handle inside caller-owned memory, then zoom. Block does the first two steps with one
 * geometry and keeps a canary behind the memory, so it must outlive every use of its handle.
 * Planes supplies aligned pictures, and GuardedPlanes supplies planes that fault when overrun. A
 * zoom can write padding into the source picture and can move the source pointers, so several
 * tests pass a copy of the pointer array and compare it with the original afterwards.
 */
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

#include "guard_page.h"
#include "image_test_util.h"
#include "resize_api.h"
#include "resize_handle.h"

namespace {

// 0x3C is 60, while the random-geometry test uses pictures of 90 and bars of 16 and 128, so stray
// picture or bar bytes show up.
const uint8_t kCanary = 0x3C;

// A 16-byte aligned I420 picture with the given stride, planes at the
// alignment RESIZE requires.
struct Planes {
  // Three planes need 1.5 x stride x height bytes plus at most 45 for rounding their starts; twice
  // the luma size plus 64 covers that.
  std::vector<uint8_t> bytes;
  // These point into bytes, so a copied Planes would still address the storage of the original.
  uint8_t *p[3];
  unsigned stride, height;
  Planes(unsigned strideIn, unsigned heightIn, uint8_t fill = 0)
      : bytes(static_cast<size_t>(strideIn) * heightIn * 2 + 64, fill),
        stride(strideIn),
        height(heightIn)
  {
    uintptr_t base = (reinterpret_cast<uintptr_t>(bytes.data()) + 15) & ~uintptr_t(15);
    const uintptr_t luma = static_cast<uintptr_t>(stride) * height;
    p[0] = reinterpret_cast<uint8_t *>(base);
    // Each plane starts at the next multiple of 16 after the previous one. With stride 50 and 31
    // rows luma takes 1550 bytes, so U starts at 1552. The planes are therefore not always
    // contiguous.
    p[1] = reinterpret_cast<uint8_t *>((base + luma + 15) & ~uintptr_t(15));
    p[2] = reinterpret_cast<uint8_t *>((reinterpret_cast<uintptr_t>(p[1]) + luma / 4 + 15) &
                                       ~uintptr_t(15));
  }
  uint8_t &Y(unsigned row, unsigned col)
  {
    return p[0][row * stride + col];
  }
  uint8_t &U(unsigned row, unsigned col)
  {
    return p[1][row * (stride / 2) + col];
  }
};

// Handle memory of exactly the queried size, followed by a canary.
struct Block {
  std::vector<uint8_t> bytes;
  // Shifts the handle memory away from the start of the vector, so creation has to cope with a
  // block at an arbitrary address.
  size_t offset;
  int32_t size = 0;
  ResizeHandle *handle = nullptr;
  int created = -1;

  Block(uint32_t mode, unsigned sw, unsigned sh, unsigned ss, unsigned dw, unsigned dh, unsigned ds,
        uint32_t aspect, size_t misalign = 0)
      : offset(misalign)
  {
    // On a refused geometry created stays -1 and handle stays null. Tests therefore check created
    // before they use the handle.
    if (RESIZE_QuerryMem(mode, sw, sh, ss, dw, dh, ds, &size, aspect) != 0) {
      return;
    }
    // The handle memory itself is filled with the canary too, so creation cannot get by on memory
    // that happens to be zero. Only the 256 bytes behind it are checked later.
    bytes.assign(offset + size + 256, kCanary);
    created = RESIZE_Create(&handle, 0, mode, sw, sh, ss, dw, dh, ds, bytes.data() + offset, size,
                            nullptr, aspect);
  }
  bool CanaryIntact() const
  {
    for (size_t i = offset + size; i < bytes.size(); ++i) {
      if (bytes[i] != kCanary) {
        return false;
      }
    }
    return true;
  }
  bool EndInside() const
  {
    // memEnd may equal the end of the block, since the queried size is meant to be enough but need
    // not leave a spare byte.
    return handle->memEnd <= bytes.data() + offset + size;
  }
};

}  // namespace

TEST(ResizeQuery, Limits)
{
  // Rows sit on both sides of the limits: 3840 destination columns pass and 3841 do not, 7680
  // source columns pass and 7681 do not, 2176 destination rows pass and 2177 do not. Mode 6 needs
  // both sides at least doubled, so 320x240 is refused at 624 columns and at 478 rows.
  struct {
    uint32_t mode, sw, sh, dw, dh, aspect;
    int32_t result;
  } cases[] = {
      {4, 1280, 720, 3840, 720, 0, 0},   {4, 1280, 720, 3841, 720, 0, 259},
      {4, 7680, 720, 640, 360, 0, 0},    {4, 7681, 720, 640, 360, 0, 259},
      {4, 1280, 1, 640, 360, 0, 259},    {4, 1280, 720, 640, 2176, 0, 0},
      {4, 1280, 720, 640, 2177, 0, 259}, {7, 1280, 720, 640, 360, 0, 259},
      {6, 320, 240, 640, 480, 0, 0},     {6, 320, 240, 624, 480, 0, 259},
      {6, 320, 240, 640, 478, 0, 259},   {2, 31, 720, 640, 360, 0, 0},
      {2, 16, 720, 640, 360, 0, 259},
  };
  for (const auto &c : cases) {
    // Starting at -1 makes the check for a positive size prove that the query wrote it.
    int32_t size = -1;
    EXPECT_EQ(RESIZE_QuerryMem(c.mode, c.sw, c.sh, c.sw, c.dw, c.dh, c.dw, &size, c.aspect),
              c.result)
        << "mode " << c.mode << " " << c.sw << "x" << c.sh << " -> " << c.dw << "x" << c.dh;
    if (c.result == 0) {
      EXPECT_GT(size, 0);
    }
  }
  // A null size pointer has its own code, 258, apart from the 259 for a refused geometry.
  EXPECT_EQ(RESIZE_QuerryMem(4, 1280, 720, 1280, 640, 360, 640, nullptr, 0), 258);
}

TEST(ResizeCheckParam, UnpaddedRules)
{
  // 360 rows are no multiple of 16 and still pass: heights only have to be even, while widths are
  // held to 16.
  EXPECT_EQ(CheckParam(0, 4, 1280, 720, 1280, 640, 360, 640), 0);
  EXPECT_EQ(CheckParam(0, 4, 1280, 720, 1280, 640, 361, 640), -1);  // odd height
  EXPECT_EQ(CheckParam(0, 7, 1280, 720, 1280, 640, 368, 640), -1);
  // Mode 6 needs 2 x 240 = 480 rows, so 464 fails although it is even.
  EXPECT_EQ(CheckParam(0, 6, 320, 240, 320, 640, 464, 640), -1);
  EXPECT_EQ(CheckParam(0, 6, 320, 240, 320, 640, 480, 640), 0);
  EXPECT_EQ(CheckParam(0, 4, 1288, 720, 1288, 640, 368, 640), -1);  // not a multiple of 16
  // 1264 is itself a multiple of 16, so only the comparison with the width can refuse it.
  EXPECT_EQ(CheckParam(0, 4, 1280, 720, 1264, 640, 368, 640), -1);  // stride below width
}

// Over random geometries the queried size covers everything creation carves
// and every zoom writes: the canary behind the block survives.
TEST(ResizeQuery, CoversWhatCreationCarves)
{
  // The fixed seed repeats the same geometries on each run, so a failure can be reproduced. Adding
  // or removing a draw changes all the later ones.
  std::mt19937 rng(20261221);
  int created = 0;
  for (int round = 0; round < 150; ++round) {
    const uint32_t mode = rng() % 7;
    const uint32_t aspect = rng() % 4;
    const unsigned sw = 32 + rng() % 1400, sh = 16 + rng() % 900;
    unsigned dw = 32 + rng() % 1200, dh = 16 + rng() % 700;
    if (mode == 6) {
      // Mode 6 needs at least twice the padded source: a width of 33 pads to 48 and asks for 96 or
      // more. The largest results, 2943 columns and 1863 rows, stay below the upper limits.
      dw = 2 * ((sw + 15) & ~15u) + rng() % 64;
      dh = 2 * ((sh + 1) & ~1u) + rng() % 32;
    }
    // About a third of the rounds get up to 39 extra bytes of stride, which is often not a
    // multiple of 16.
    const unsigned ss = sw + (rng() % 3 == 0 ? rng() % 40 : 0);
    const unsigned ds = dw + (rng() % 3 == 0 ? rng() % 40 : 0);
    Block block(mode, sw, sh, ss, dw, dh, ds, aspect, rng() % 16);
    if (block.size <= 0) {
      continue;  // refused by the limits
    }
    SCOPED_TRACE(testing::Message() << "mode " << mode << " aspect " << aspect << " " << sw << "x"
                                    << sh << "/" << ss << " -> " << dw << "x" << dh << "/" << ds);
    ASSERT_EQ(block.created, 0);
    ++created;
    ASSERT_TRUE(block.EndInside());
    Planes src(ss, sh, 90), dst(ds, dh);
    ASSERT_EQ(RESIZE_Zoom(block.handle, src.p, dst.p, aspect), 0);
    // Checked after the zoom, so it covers the scaler's working buffers as well as what creation
    // lays out.
    ASSERT_TRUE(block.CanaryIntact());
  }
  // Without this floor the test would pass even if the query refused every geometry.
  EXPECT_GT(created, 100);
}

TEST(ResizeCreate, ResultCodes)
{
  std::vector<uint8_t> memory(64);
  ResizeHandle *handle = nullptr;
  EXPECT_EQ(
      RESIZE_Create(nullptr, 0, 4, 1280, 720, 1280, 640, 360, 640, memory.data(), 64, nullptr, 0),
      512);
  EXPECT_EQ(RESIZE_Create(&handle, 0, 4, 1280, 720, 1280, 640, 360, 640, nullptr, 64, nullptr, 0),
            258);
  // The 64 bytes are far too few as well, yet the mode is reported: parameters are checked before
  // the memory size.
  EXPECT_EQ(
      RESIZE_Create(&handle, 0, 9, 1280, 720, 1280, 640, 360, 640, memory.data(), 64, nullptr, 0),
      259);
  int32_t size = 0;
  ASSERT_EQ(RESIZE_QuerryMem(4, 1280, 720, 1280, 640, 360, 640, &size, 0), 0);
  memory.assign(size, 0);
  // One byte less than the queried size must already be refused.
  EXPECT_EQ(RESIZE_Create(&handle, 0, 4, 1280, 720, 1280, 640, 360, 640, memory.data(), size - 1,
                          nullptr, 0),
            1024);
  // None of the failed calls above may leave a handle behind.
  EXPECT_EQ(handle, nullptr);
  // Creation stores the log callback for the process.
  auto log = [](int, const char *) {};
  // The callback outlives this test in a global. A lambda without captures converts to a plain
  // function pointer, so it stays callable after the local variable is gone.
  EXPECT_EQ(
      RESIZE_Create(&handle, 0, 4, 1280, 720, 1280, 640, 360, 640, memory.data(), size, log, 0), 0);
  EXPECT_EQ(g_ResampleLog, static_cast<RESIZE_LOG_FXN>(log));
  int32_t lh, ch, lv, cv;
  EXPECT_EQ(RESIZE_GetTapCount(handle, &lh, &ch, &lv, &cv), 0);
  EXPECT_EQ(lh, 8);  // 9 designed, the zero-weight outer tap trimmed
  // Both directions scale by exactly 2, 1280 to 640 and 720 to 360, so the tap counts agree.
  EXPECT_EQ(lv, 8);
}

TEST(ResizeZoom, ArgumentChecks)
{
  Block block(2, 64, 32, 64, 32, 16, 32, 0);
  ASSERT_EQ(block.created, 0);
  Planes src(64, 32), dst(32, 16);
  EXPECT_EQ(RESIZE_Zoom(nullptr, src.p, dst.p, 0), 512);
  EXPECT_EQ(RESIZE_Zoom(block.handle, nullptr, dst.p, 0), 1026);
  // A single null plane gives the same code as a null plane array.
  uint8_t *withNull[3] = {src.p[0], nullptr, src.p[2]};
  EXPECT_EQ(RESIZE_Zoom(block.handle, src.p, withNull, 0), 1026);
  // Luma has to start on a 16-byte boundary; 8 bytes further on is refused.
  uint8_t *yAt8[3] = {src.p[0] + 8, src.p[1], src.p[2]};
  EXPECT_EQ(RESIZE_Zoom(block.handle, yAt8, dst.p, 0), 1030);
  // Chroma needs only 8-byte alignment, so the same shift is accepted for U.
  uint8_t *uAt8[3] = {src.p[0], src.p[1] + 8, src.p[2]};
  EXPECT_EQ(RESIZE_Zoom(block.handle, uAt8, dst.p, 0), 0);
  // The grey call is given a one-element array, so it must not look at further planes. The
  // destination is held to the 16-byte rule too.
  uint8_t *grayAt8[1] = {dst.p[0] + 8};
  EXPECT_EQ(RESIZE_Zoom_Gray(block.handle, src.p, grayAt8, 0), 1030);
  // With state cleared the handle counts as not ready: the zoom must return 514 before it writes
  // anything, which the 0x44 fill shows.
  block.handle->state = 0;
  Planes untouched(32, 16, 0x44);
  EXPECT_EQ(RESIZE_Zoom(block.handle, src.p, untouched.p, 0), 514);
  EXPECT_EQ(untouched.Y(0, 0), 0x44);
}

TEST(ResizeZoom, FitPutsTheBarsAroundThePicture)
{
  const unsigned sw = 1280, sh = 720, dw = 640, dh = 640;
  Block block(4, sw, sh, sw, dw, dh, dw, RESIZE_ASPECT_FIT);
  ASSERT_EQ(block.created, 0);
  // Halving 1280 to 640 also halves 720 to 360. That leaves 280 rows, 140 above and 140 below, so
  // the picture covers luma rows 140 to 499.
  EXPECT_EQ(block.handle->dstHeight, 360u);
  Planes src(sw, sh, 200), dst(dw, dh, 0x11);
  uint8_t *dstPlanes[3] = {dst.p[0], dst.p[1], dst.p[2]};
  ASSERT_EQ(RESIZE_Zoom(block.handle, src.p, dstPlanes, RESIZE_ASPECT_FIT), 0);
  EXPECT_EQ(dstPlanes[0], dst.p[0]);  // the pointers come back
  EXPECT_EQ(dstPlanes[1], dst.p[1]);
  EXPECT_EQ(dst.Y(139, 320), 16);
  EXPECT_EQ(dst.Y(140, 0), 200);
  EXPECT_EQ(dst.Y(499, 639), 200);
  EXPECT_EQ(dst.Y(500, 320), 16);
  // Chroma has half the rows: bars end at row 69 and the picture covers 70 to 249. Neutral chroma
  // is 128.
  EXPECT_EQ(dst.U(69, 10), 128);
  EXPECT_EQ(dst.U(70, 10), 200);
  EXPECT_EQ(dst.U(249, 10), 200);
  EXPECT_EQ(dst.U(250, 10), 128);
}

TEST(ResizeZoom, FitWithBarsLeftAndRightRestoresThePointers)
{
  Block block(2, 640, 640, 640, 1280, 640, 1280, RESIZE_ASPECT_FIT);
  ASSERT_EQ(block.created, 0);
  // The height already fits, so the picture keeps 640 columns and the other 640 split into bars of
  // 320. Luma covers columns 320 to 959, and chroma starts at column 160.
  EXPECT_EQ(block.handle->dstWidth, 640u);
  Planes src(640, 640, 60), dst(1280, 640);
  uint8_t *dstPlanes[3] = {dst.p[0], dst.p[1], dst.p[2]};
  ASSERT_EQ(RESIZE_Zoom(block.handle, src.p, dstPlanes, RESIZE_ASPECT_FIT), 0);
  // The chroma pointers need their own check, because their offset to the picture is half the luma
  // one.
  EXPECT_EQ(dstPlanes[1], dst.p[1]);
  EXPECT_EQ(dstPlanes[2], dst.p[2]);
  EXPECT_EQ(dst.Y(10, 319), 16);
  EXPECT_EQ(dst.Y(10, 320), 60);
  EXPECT_EQ(dst.Y(10, 959), 60);
  EXPECT_EQ(dst.Y(10, 960), 16);
  EXPECT_EQ(dst.U(10, 159), 128);
  EXPECT_EQ(dst.U(10, 160), 60);
}

TEST(ResizeZoom, CropTakesTheCentreRows)
{
  // Equal padded sizes after the crop: rows are copied, no scaler runs.
  const unsigned w = 1920, h = 1200;
  Block block(4, w, h, w, w, 1080, w, RESIZE_ASPECT_CROP);
  ASSERT_EQ(block.created, 0);
  Planes src(w, h), dst(w, 1080);
  for (unsigned r = 0; r < h; ++r) {
    for (unsigned c = 0; c < w; c += 97) {
      // Each stamped sample holds its row number modulo 256. Only every 97th column is stamped,
      // and the check below reads column 97.
      src.Y(r, c) = static_cast<uint8_t>(r);
    }
  }
  // A copy, because the crop moves these pointers. A second zoom with the same array would start
  // another 60 rows down.
  uint8_t *srcPlanes[3] = {src.p[0], src.p[1], src.p[2]};
  ASSERT_EQ(RESIZE_Zoom(block.handle, srcPlanes, dst.p, RESIZE_ASPECT_CROP), 0);
  EXPECT_EQ(srcPlanes[0], src.p[0] + 60 * w);  // the crop stays in the caller's array
  // 1200 - 1080 leaves 120 surplus rows, 60 of them on top; that is 30 chroma rows of 960 bytes.
  EXPECT_EQ(srcPlanes[1], src.p[1] + 30 * (w / 2));
  for (unsigned r = 0; r < 1080; r += 53) {
    EXPECT_EQ(dst.Y(r, 97), static_cast<uint8_t>(r + 60));
  }
}

TEST(ResizeZoom, CropOfAnOddHeightStaysInsideThePicture)
{
  // Equal ratios crop nothing; the odd height is padded by a row, and the
  // source pointer must not move a row above the picture.
  Block block(2, 64, 33, 64, 64, 33, 64, RESIZE_ASPECT_CROP);
  ASSERT_EQ(block.created, 0);
  Planes src(64, 33, 5), dst(64, 33);
  uint8_t *srcPlanes[3] = {src.p[0], src.p[1], src.p[2]};
  ASSERT_EQ(RESIZE_Zoom(block.handle, srcPlanes, dst.p, RESIZE_ASPECT_CROP), 0);
  EXPECT_EQ(srcPlanes[0], src.p[0]);
  // The last row and column of the picture must arrive too, although the height is odd.
  EXPECT_EQ(dst.Y(32, 63), 5);
}

TEST(ResizeZoom, StridesNeedingIntermediateFramesGiveTheSamePicture)
{
  // A 100-byte stride and odd heights go through intermediate planes; the
  // result equals the one from 16-aligned strides.
  const unsigned sw = 100, sh = 61, dw = 50, dh = 31;
  // Strides are fixed at creation, so the same picture needs two handles: 100 and 50 bytes here,
  // 112 and 64 below.
  Block odd(2, sw, sh, sw, dw, dh, dw, 0);
  Block even(2, sw, sh, 112, dw, dh, 64, 0);
  ASSERT_EQ(odd.created, 0);
  ASSERT_EQ(even.created, 0);
  Planes a(sw, sh), b(112, sh), outA(dw, dh), outB(64, dh);
  // With noise, a shift by one row or column cannot go unnoticed as it would on a flat picture.
  const auto noise = image_test::RandomBytes(sw * sh, 3);
  for (unsigned r = 0; r < sh; ++r) {
    for (unsigned c = 0; c < sw; ++c) {
      a.Y(r, c) = b.Y(r, c) = noise[r * sw + c];
    }
  }
  ASSERT_EQ(RESIZE_Zoom(odd.handle, a.p, outA.p, 0), 0);
  ASSERT_EQ(RESIZE_Zoom(even.handle, b.p, outB.p, 0), 0);
  for (unsigned r = 0; r < dh; ++r) {
    for (unsigned c = 0; c < dw; ++c) {
      // Only the 50 picture columns are compared, since the bytes between width and stride may
      // differ.
      ASSERT_EQ(outA.Y(r, c), outB.Y(r, c)) << r << "," << c;
    }
  }
  EXPECT_TRUE(odd.CanaryIntact());
}

TEST(ResizeZoom, InPlacePaddingWritesInsideTheCallersStride)
{
  const unsigned sw = 40, sh = 32, stride = 64;
  Block block(2, sw, sh, stride, 64, 32, 64, 0);
  ASSERT_EQ(block.created, 0);
  Planes src(stride, sh, 0), dst(64, 32);
  for (unsigned r = 0; r < sh; ++r) {
    // Only the last picture column is 77; the rest of the row is 0, so replicated samples are easy
    // to tell apart.
    src.Y(r, sw - 1) = 77;
  }
  ASSERT_EQ(RESIZE_Zoom(block.handle, src.p, dst.p, 0), 0);
  // The width of 40 pads to 48, and the stride of 64 has room for it, so columns 40 to 47 of the
  // caller's source are overwritten. Column 48 and beyond must stay as they were.
  EXPECT_EQ(src.Y(5, 40), 77);
  EXPECT_EQ(src.Y(5, 47), 77);
  EXPECT_EQ(src.Y(5, 48), 0);
}

TEST(ResizeZoom, GrayScalesOnePlane)
{
  Block block(4, 64, 32, 64, 64, 32, 64, 0);
  ASSERT_EQ(block.created, 0);
  Planes src(64, 32, 0), dst(64, 32, 9);
  for (unsigned r = 0; r < 32; ++r) {
    for (unsigned c = 0; c < 64; ++c) {
      // The largest value is 62 + 63 = 125, so nothing wraps.
      src.Y(r, c) = static_cast<uint8_t>(r * 2 + c);
    }
  }
  ASSERT_EQ(RESIZE_Zoom_Gray(block.handle, src.p, dst.p, 0), 0);
  EXPECT_EQ(dst.Y(31, 63), src.Y(31, 63));  // equal sizes: rows copied
  EXPECT_EQ(dst.U(0, 0), 9);                // chroma untouched
}

// Planes of exactly stride x rows bytes (rounded up to the alignment the zoom
// wants) that end at a page no one may touch: libyuv's scaler is not
// instrumented, so only a fault shows it running past a plane.
struct GuardedPlanes {
  std::unique_ptr<corvane_test::GuardPageBuffer> y, u, v;
  uint8_t *p[3];
  // Chroma rows are rounded down: a 19-row picture has 9 of them, and touching a tenth runs into
  // the guard page.
  GuardedPlanes(unsigned stride, unsigned rows)
      : y(Plane(stride, rows, 16)),
        u(Plane(stride / 2, rows / 2, 8)),
        v(Plane(stride / 2, rows / 2, 8))
  {
    p[0] = y->data();
    p[1] = u->data();
    p[2] = v->data();
  }
  static std::unique_ptr<corvane_test::GuardPageBuffer> Plane(size_t stride, size_t rows,
                                                              size_t align)
  {
    // Rounding the size keeps the start aligned while the end touches the guard page. 40 x 19 =
    // 760 bytes become 768, so up to 8 bytes of overrun go unseen there; 35 x 16 = 560 fits
    // exactly.
    return std::make_unique<corvane_test::GuardPageBuffer>(
        (stride * rows + align - 1) / align * align, 90);
  }
};

TEST(ResizeZoom, StaysInsideTheCallersPlanes)
{
  struct {
    uint32_t mode, aspect;
    unsigned sw, sh, ss, dw, dh, ds;
    bool gray;
    // For 60 columns in 96 the bars are 18 wide, so the picture covers columns 18 to 77 and the
    // right bar starts at 78.
    int barColumn;  // a column of the right bar, or -1
  } cases[] = {
      // Fit without bars: the padding of 35 to 48 columns is no bar.
      {4, RESIZE_ASPECT_FIT, 40, 19, 40, 35, 16, 35, false, -1},
      // Fit with a one-row bar: half a chroma row would push the picture past the plane.
      {0, RESIZE_ASPECT_FIT, 32, 16, 32, 32, 17, 32, false, -1},
      // A fitted width of 60 between bars of 18: its padding to 64 columns must
      // not land on the right bar.
      {2, RESIZE_ASPECT_FIT, 60, 64, 64, 96, 64, 96, false, 78},
      // Crop of nothing with a stride just above the width.
      {0, RESIZE_ASPECT_CROP, 637, 559, 640, 637, 559, 637, false, -1},
      // The same in grey, padded in place.
      {2, RESIZE_ASPECT_CROP, 179, 388, 192, 179, 388, 192, true, -1},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << c.sw << "x" << c.sh << "/" << c.ss << " to " << c.dw << "x"
                                    << c.dh << "/" << c.ds << " aspect " << c.aspect);
    Block block(c.mode, c.sw, c.sh, c.ss, c.dw, c.dh, c.ds, c.aspect);
    ASSERT_EQ(block.created, 0);
    GuardedPlanes src(c.ss, c.sh), dst(c.ds, c.dh);
    // The zoom gets a copy of the array, so dst.p remains as the reference for the pointer check.
    uint8_t *dstPlanes[3] = {dst.p[0], dst.p[1], dst.p[2]};
    if (c.gray) {
      EXPECT_EQ(RESIZE_Zoom_Gray(block.handle, src.p, dstPlanes, c.aspect), 0);
    } else {
      EXPECT_EQ(RESIZE_Zoom(block.handle, src.p, dstPlanes, c.aspect), 0);
    }
    EXPECT_EQ(dstPlanes[0], dst.p[0]);
    if (c.barColumn >= 0) {
      EXPECT_EQ(dst.p[0][10 * c.ds + c.barColumn - 1], 90);
      // The destination starts out as 90, so 16 here proves that the bar was drawn and that the
      // padding of columns 78 to 81 did not replace it.
      EXPECT_EQ(dst.p[0][10 * c.ds + c.barColumn], 16);
    }
  }
}

TEST(ResizeQuery, RefusesAStrideBelowTheWidth)
{
  // Rows of 40 pixels 33 bytes apart would run past the plane.
  int32_t size = 0;
  // The source stride is too small in this call and the destination stride in the next, so each
  // side is tested alone.
  EXPECT_EQ(RESIZE_QuerryMem(2, 40, 32, 33, 64, 32, 64, &size, 0), RESIZE_ERR_PARAM);
  EXPECT_EQ(RESIZE_QuerryMem(2, 64, 32, 64, 40, 32, 33, &size, 0), RESIZE_ERR_PARAM);
}

TEST(XJ264EPadPlane, ReplicatesTheLastColumnAndRow)
{
  // A 2x2 picture sits in the corner of a 4x4 plane. The zeros and nines are leftovers that
  // padding must replace.
  uint8_t plane[4 * 4] = {1, 2, 0, 0, 3, 4, 0, 0, 9, 9, 9, 9, 9, 9, 9, 9};
  XJ264E_PadPlane(plane, 2, 2, 4, 4, 4);
  // Rows 2 and 3 repeat row 1 with its padding, 3 4 4 4, so the bottom right corner takes the
  // value of the last picture sample.
  const uint8_t expected[16] = {1, 2, 2, 2, 3, 4, 4, 4, 3, 4, 4, 4, 3, 4, 4, 4};
  EXPECT_TRUE(std::equal(plane, plane + 16, expected));
}

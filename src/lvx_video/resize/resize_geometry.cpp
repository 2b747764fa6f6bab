/*
 * Turns the caller's sizes, strides and aspect policy into the one geometry record that the memory
 * query and creation both work from. MakeResizeGeometry first fits the destination or crops the
 * source, then pads the results and decides which side needs an intermediate frame.
 * ResizeGeometryValid has to accept that record before ResizeMemorySize runs, because the mode
 * indexes the filter tables unchecked. The byte counts follow the regions creation carves, so the
 * two have to change together.
 */
#include "resize_geometry.h"

#include "resize_api.h"
#include "resize_filter.h"
#include "resize_handle.h"

namespace {

// These limits are applied to the padded sizes, so a 20 pixel wide picture passes the minimum of
// 32 once it is rounded up.
const uint32_t kMaxMode = 6;
const uint32_t kMinSrcWidth = 32, kMaxSrcWidth = 7680;
const uint32_t kMinSrcHeight = 16, kMaxSrcHeight = 7680;
const uint32_t kMinDstWidth = 32, kMaxDstWidth = 3840;
const uint32_t kMinDstHeight = 16, kMaxDstHeight = 2176;
// Held in 64 bits so that the inverted mask in Align16 keeps the upper half of a large size.
const uint64_t kAlign = 16;

uint32_t RoundUp16(uint32_t v)
{
  return (v + 15) & ~15u;
}

uint64_t Align16(uint64_t v)
{
  return (v + kAlign - 1) & ~(kAlign - 1);
}

// 16.16 fixed-point aspect ratio.
uint32_t Ratio(uint32_t width, uint32_t height)
{
  // The quotient is truncated, so 1920 by 1080 gives 116508 and nearly equal shapes can compare as
  // equal. Height must not be zero; both callers return early in that case.
  return (width << 16) / height;
}

void CropSource(uint32_t &srcWidth, uint32_t &srcHeight, uint32_t dstWidth, uint32_t dstHeight)
{
  if (srcHeight == 0 || dstHeight == 0) {
    return;
  }
  const uint32_t src = Ratio(srcWidth, srcHeight), dst = Ratio(dstWidth, dstHeight);
  // A narrower target cuts the width, rounded down to 16: 1920 by 1080 for a 640 by 480 target
  // becomes 1440 wide. A wider one cuts the height, rounded down to 4: 640 by 480 for 1280 by 720
  // becomes 360 high.
  if (dst < src) {
    srcWidth =
        static_cast<uint32_t>(static_cast<uint64_t>(srcHeight) * dstWidth / dstHeight) & ~15u;
  } else if (dst > src) {
    srcHeight = static_cast<uint32_t>(static_cast<uint64_t>(srcWidth) * dstHeight / dstWidth) & ~3u;
  }
}

// The caller's stride when it is a multiple of 16 and the height even; else
// the pitch of an intermediate plane.
uint32_t PaddedPitch(uint32_t stride, uint32_t paddedWidth, uint32_t height)
{
  if (stride % 16 == 0 && height % 2 == 0) {
    return stride;
  }
  // Either result is a multiple of 16. Stride 1000 with padded width 640 gives 640, while stride
  // 100 with padded width 112 gives 112.
  return paddedWidth < stride ? paddedWidth : RoundUp16(stride);
}

int BankTaps(int type, uint32_t src, uint32_t dst)
{
  if (type == RESIZE_FILTER_NEAREST) {
    return 1;
  }
  const int base = type == RESIZE_FILTER_BILINEAR ? 2 : (type == RESIZE_FILTER_CUBIC ? 4 : 6);
  // Enlarging takes one tap more than the base length, and other ratios ask GetTapCount. The
  // result is then held to src - 2 and at least 1: Lanczos over 8 chroma rows enlarging would take
  // 7 taps and gets 6.
  int taps = src < dst ? base + 1 : GetTapCount(static_cast<int>(src), static_cast<int>(dst), base);
  taps = taps > static_cast<int>(src) - 2 ? static_cast<int>(src) - 2 : taps;
  return taps < 1 ? 1 : taps;
}

// Tables a bank keeps, and the transient design area it needs past them.
void BankBytes(int type, uint32_t src, uint32_t dst, uint64_t &kept, uint64_t &design)
{
  if (type == RESIZE_FILTER_NEAREST) {
    kept = Align16(static_cast<uint64_t>(dst) * 8 + 8) + kAlign;
    design = 0;
    return;
  }
  const int taps = BankTaps(type, src, dst);
  // Coefficient rows are padded to 4 entries or to a multiple of 8, so 5 taps occupy 8. For 640
  // outputs that is 10240 bytes of int16_t coefficients, plus 5136 for positions and 32 of slack.
  const int stride = taps <= 4 ? 4 : (taps + 7) & ~7;
  kept = Align16(static_cast<uint64_t>(dst) * stride * 2) +
         Align16(static_cast<uint64_t>(dst) * 8 + 8) + 2 * kAlign;
  design = static_cast<uint64_t>(dst) * taps * 8 + kAlign;
}

uint64_t FrameBytes(uint32_t pitch, uint32_t height)
{
  const uint64_t luma = static_cast<uint64_t>(pitch) * height;
  // The three extra alignments leave room for rounding each plane's start in CarveFrame.
  return Align16(luma) + 2 * Align16(luma / 4) + 3 * kAlign;
}

}  // namespace

// Changes at most one of the two sizes and never enlarges it. A zero size or an equal ratio leaves
// both as they are.
void FitDestination(uint32_t srcWidth, uint32_t srcHeight, uint32_t &dstWidth, uint32_t &dstHeight)
{
  if (srcHeight == 0 || dstHeight == 0 || srcWidth == 0 || dstWidth == 0) {
    return;
  }
  const uint32_t src = Ratio(srcWidth, srcHeight), dst = Ratio(dstWidth, dstHeight);
  if (dst == src) {
    return;
  }
  if (dst < src) {
    // Narrower target: bars above and below; a height that is a multiple of 4.
    uint64_t h = static_cast<uint64_t>(dstWidth) * srcHeight * dstHeight / srcWidth / dstHeight;
    // Rounds up to a multiple of 4: a 1920 by 800 source in 1280 by 720 gives 533, then 536.
    for (; h < dstHeight; ++h) {
      if (h % 4 == 0) {
        break;
      }
    }
    // A search that reached the full height, or a height of 0, leaves the target unchanged.
    if (h < dstHeight && h != 0) {
      dstHeight = static_cast<uint32_t>(h);
    }
  } else {
    // Wider target: bars left and right; the margin a multiple of 4.
    uint64_t w = static_cast<uint64_t>(dstWidth) * srcWidth * dstHeight / srcHeight / dstWidth;
    // Here the margin is rounded and not the width: a 640 by 480 source in 854 by 480 starts at
    // 640 and stops at 642, where the margin is 212.
    for (; w < dstWidth; ++w) {
      if ((dstWidth - w) % 4 == 0) {
        break;
      }
    }
    if (w < dstWidth && w != 0) {
      dstWidth = static_cast<uint32_t>(w);
    }
  }
}

bool PaddingSpillsIntoBars(uint32_t dstWidth, uint32_t padDstWidth, uint32_t reqDstWidth)
{
  return dstWidth != reqDstWidth && padDstWidth != dstWidth;
}

ResizeGeometry MakeResizeGeometry(uint32_t mode, uint32_t srcWidth, uint32_t srcHeight,
                                  uint32_t srcStride, uint32_t dstWidth, uint32_t dstHeight,
                                  uint32_t dstStride, uint32_t aspect)
{
  ResizeGeometry g = {};
  g.mode = mode;
  // The requested size is saved before the policy changes the local copies; the bars are later
  // measured against it.
  g.reqDstWidth = dstWidth;
  g.reqDstHeight = dstHeight;
  g.srcHeightCaller = srcHeight;
  g.srcStride = srcStride;
  g.dstStride = dstStride;
  if (aspect == RESIZE_ASPECT_FIT) {
    FitDestination(srcWidth, srcHeight, dstWidth, dstHeight);
  } else if (aspect == RESIZE_ASPECT_CROP) {
    CropSource(srcWidth, srcHeight, dstWidth, dstHeight);
  }
  g.srcWidth = srcWidth;
  g.srcHeight = srcHeight;
  g.dstWidth = dstWidth;
  g.dstHeight = dstHeight;
  g.padSrcWidth = RoundUp16(srcWidth);
  g.padSrcHeight = (srcHeight + 1) & ~1u;
  g.padSrcPitch = PaddedPitch(srcStride, g.padSrcWidth, srcHeight);
  g.padDstWidth = RoundUp16(dstWidth);
  g.padDstHeight = (dstHeight + 1) & ~1u;
  g.padDstPitch = PaddedPitch(dstStride, g.padDstWidth, dstHeight);
  // Has to stay the opposite of PadsInPlace, as the next condition has to stay the opposite of
  // WritesDirectly. Zoom works out its choice from those two and expects the matching frame to
  // exist.
  g.srcNeedsFrame = srcStride % 16 != 0 || srcHeight % 2 != 0;
  g.dstNeedsFrame = dstStride % 16 != 0 || dstHeight % 2 != 0 ||
                    PaddingSpillsIntoBars(g.dstWidth, g.padDstWidth, g.reqDstWidth);
  return g;
}

bool ResizeGeometryValid(const ResizeGeometry &g, bool checkPitch)
{
  if (g.mode > kMaxMode) {
    return false;
  }
  if (g.padSrcWidth < kMinSrcWidth || g.padSrcWidth > kMaxSrcWidth ||
      g.padSrcHeight < kMinSrcHeight || g.padSrcHeight > kMaxSrcHeight ||
      g.padDstWidth < kMinDstWidth || g.padDstWidth > kMaxDstWidth ||
      g.padDstHeight < kMinDstHeight || g.padDstHeight > kMaxDstHeight) {
    return false;
  }
  // Rows shorter than the picture would run into the next row and past the plane.
  if (g.srcStride < g.srcWidth || g.dstStride < g.reqDstWidth) {
    return false;
  }
  if (checkPitch && (g.padSrcPitch < g.padSrcWidth || g.padDstPitch < g.padDstWidth)) {
    return false;
  }
  // Mode 6 is accepted only when both directions at least double.
  if (g.mode == 6 && (g.padDstWidth < 2 * g.padSrcWidth || g.padDstHeight < 2 * g.padSrcHeight)) {
    return false;
  }
  return true;
}

void ResizeFilterTypes(uint32_t mode, int &luma, int &chroma)
{
  static const int kLuma[7] = {RESIZE_FILTER_CUBIC, RESIZE_FILTER_NEAREST, RESIZE_FILTER_BILINEAR,
                               RESIZE_FILTER_CUBIC, RESIZE_FILTER_CUBIC,   RESIZE_FILTER_LANCZOS3,
                               RESIZE_FILTER_CUBIC};
  static const int kChroma[7] = {RESIZE_FILTER_BILINEAR, RESIZE_FILTER_NEAREST,
                                 RESIZE_FILTER_BILINEAR, RESIZE_FILTER_BILINEAR,
                                 RESIZE_FILTER_CUBIC,    RESIZE_FILTER_LANCZOS3,
                                 RESIZE_FILTER_CUBIC};
  // The mode is used as an index without a check, so it must already be known to be at most 6.
  luma = kLuma[mode];
  chroma = kChroma[mode];
}

uint32_t ResizeMemorySize(const ResizeGeometry &g)
{
  int luma, chroma;
  ResizeFilterTypes(g.mode, luma, chroma);
  // The handle at the block rounded up to 16.
  uint64_t total = kAlign + Align16(sizeof(ResizeHandle)) + kAlign;
  if (g.mode == 6) {
    // Two regions of four bytes per padded sample and two of one byte, each with its own alignment
    // slack.
    const uint64_t samples = static_cast<uint64_t>(g.padSrcWidth) * g.padSrcHeight;
    total += 2 * Align16(4 * samples) + 2 * Align16(samples) + 4 * kAlign;
  }
  // The same four banks, in the same order, as BuildHandle designs.
  const struct {
    int type;
    uint32_t src, dst;
  } banks[4] = {{luma, g.srcWidth, g.padDstWidth},
                {luma, g.srcHeight, g.padDstHeight},
                {chroma, g.srcWidth / 2, g.padDstWidth / 2},
                {chroma, g.srcHeight / 2, g.padDstHeight / 2}};
  // The design area is transient and its space can be used again by what follows, so only the
  // largest one is counted, once, at the end.
  uint64_t largestDesign = 0;
  int vertTaps[2] = {1, 1};
  for (int b = 0; b < 4; ++b) {
    uint64_t kept, design;
    BankBytes(banks[b].type, banks[b].src, banks[b].dst, kept, design);
    total += kept;
    largestDesign = design > largestDesign ? design : largestDesign;
    // Odd entries are the vertical banks: 1 stores the luma taps in slot 0, and 3 the chroma taps
    // in slot 1.
    if (b % 2 == 1) {
      vertTaps[b / 2] = BankTaps(banks[b].type, banks[b].src, banks[b].dst);
    }
  }
  if (g.mode != 1) {
    // Sixteen bytes per tap and output row are room for eight int16_t values.
    total += Align16(static_cast<uint64_t>(g.padDstHeight) * vertTaps[0] * 16) + kAlign;
    total += Align16(static_cast<uint64_t>((g.dstHeight + 1) / 2) * vertTaps[1] * 16) + kAlign;
  }
  if (g.srcNeedsFrame) {
    total += FrameBytes(g.padSrcPitch, g.padSrcHeight);
  }
  if (g.dstNeedsFrame) {
    total += FrameBytes(g.padDstPitch, g.padDstHeight);
  }
  total += largestDesign;
  // The sum is kept in 64 bits and capped, so the caller's int32_t never turns negative.
  return total > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<uint32_t>(total);
}

// RESIZE scaler: memory query, creation in the caller's block, zoom calls.
#include <string.h>

#include <libyuv/scale.h>

#include "resize_api.h"
#include "resize_geometry.h"
#include "resize_handle.h"
#include "resize_kernels.h"

namespace {

// Vertical tap limit. BuildHandle refuses the whole handle when either vertical bank comes out
// longer, so 416 taps pass and 417 do not.
const int kMaxVertTaps = 416;
// Instance number for the next handle. RESIZE_Create raises it only on success, so a failed
// creation leaves the number for the next attempt.
int32_t g_creationCounter = 0;

// Next multiple of 16, with multiples left alone: 1080 becomes 1088, and 1088 stays. The mask is
// built in uintptr_t because an unsigned 32-bit mask would clear the upper half of a 64-bit
// address.
uintptr_t Align16(uintptr_t v)
{
  return (v + 15) & ~static_cast<uintptr_t>(15);
}

// The zoom calls take their sizes from the handle alone, so a geometry field they need has to be
// copied here. The requested target size is stored by RESIZE_Create itself, and the two frame
// flags live on only as null or non-null frame pointers.
void StoreGeometry(ResizeHandle *h, const ResizeGeometry &g)
{
  h->srcWidth = g.srcWidth;
  h->srcHeight = g.srcHeight;
  h->srcStride = g.srcStride;
  h->srcHeightCaller = g.srcHeightCaller;
  h->dstWidth = g.dstWidth;
  h->dstHeight = g.dstHeight;
  h->dstStride = g.dstStride;
  h->padSrcWidth = g.padSrcWidth;
  h->padSrcHeight = g.padSrcHeight;
  h->padSrcPitch = g.padSrcPitch;
  h->padDstWidth = g.padDstWidth;
  h->padDstHeight = g.padDstHeight;
  h->padDstPitch = g.padDstPitch;
}

// InitFilter reports success as 0, which becomes true here. The cursor goes by pointer, so each
// bank carries on in the block from where the previous call left it.
bool DesignBank(ResizeBank &bank, int instance, int direction, uint32_t src, uint32_t dst, int type,
                uintptr_t *cursor)
{
  bank.wide = nullptr;
  return InitFilter(instance, direction, &bank.coef, &bank.pos, &bank.taps, &bank.stride,
                    static_cast<int>(src), static_cast<int>(dst), type, cursor) == 0;
}

// Lays Y, U and V one after another, each start rounded up to 16. With pitch 48 and height 18,
// luma takes 864 bytes and each chroma plane 216: from an aligned cursor, Y is at 0, U at 864, V
// at 1088 (1080 rounded up), and the cursor ends at 1312. FrameBytes in the geometry code has to
// reserve at least this much.
ResizeFrame CarveFrame(uint32_t pitch, uint32_t height, uintptr_t *cursor)
{
  const uintptr_t luma = static_cast<uintptr_t>(pitch) * height;
  ResizeFrame f;
  f.y = reinterpret_cast<uint8_t *>(*cursor);
  *cursor = Align16(*cursor + luma);
  f.u = reinterpret_cast<uint8_t *>(*cursor);
  *cursor = Align16(*cursor + luma / 4);
  f.v = reinterpret_cast<uint8_t *>(*cursor);
  *cursor = Align16(*cursor + luma / 4);
  return f;
}

// Banks, widened tables, intermediate frames and kernels; false when a bank
// cannot be designed.
bool BuildHandle(ResizeHandle *h, const ResizeGeometry &g, uintptr_t *cursor,
                 uint32_t callerSrcWidth)
{
  int luma, chroma;
  ResizeFilterTypes(g.mode, luma, chroma);
  const int id = h->instance;
  // Sources are the cropped but unpadded sizes, targets the padded ones, and chroma takes half of
  // each. The bank list in ResizeMemorySize repeats these sizes in the same order, so a change
  // here needs the same change there. The chain stops at the first bank that fails.
  if (!DesignBank(h->lumaHorz, id, 0, g.srcWidth, g.padDstWidth, luma, cursor) ||
      !DesignBank(h->lumaVert, id, 1, g.srcHeight, g.padDstHeight, luma, cursor) ||
      !DesignBank(h->chromaHorz, id, 0, g.srcWidth / 2, g.padDstWidth / 2, chroma, cursor) ||
      !DesignBank(h->chromaVert, id, 1, g.srcHeight / 2, g.padDstHeight / 2, chroma, cursor)) {
    return false;
  }
  if (h->lumaVert.taps > kMaxVertTaps || h->chromaVert.taps > kMaxVertTaps) {
    return false;
  }
  // Mode 1 is nearest neighbour for both plane types and has no coefficients to widen. The chroma
  // row count is rounded up so that it equals half the padded height: a fitted height of 35 gives
  // 18, as 36 / 2 does.
  if (g.mode != 1) {
    ExtendVertFilter(h->lumaVert.coef, &h->lumaVert.wide, static_cast<int>(g.padDstHeight),
                     h->lumaVert.taps, h->lumaVert.stride, cursor);
    ExtendVertFilter(h->chromaVert.coef, &h->chromaVert.wide,
                     static_cast<int>((g.dstHeight + 1) / 2), h->chromaVert.taps,
                     h->chromaVert.stride, cursor);
  }
  // A null frame tells Zoom that the handle has no intermediate plane on that side.
  const ResizeFrame none = {nullptr, nullptr, nullptr};
  h->srcFrame = g.srcNeedsFrame ? CarveFrame(g.padSrcPitch, g.padSrcHeight, cursor) : none;
  h->dstFrame = g.dstNeedsFrame ? CarveFrame(g.padDstPitch, g.padDstHeight, cursor) : none;
  h->memEnd = reinterpret_cast<uint8_t *>(*cursor);
  // The horizontal choice also depends on the width the caller passed in, before any cropping, and
  // not on g.srcWidth.
  h->lumaHorzKernel = SelectHorzKernel(h->lumaHorz.taps, callerSrcWidth);
  h->lumaVertKernel = SelectVertKernel(h->lumaVert.taps);
  h->chromaHorzKernel = SelectHorzKernel(h->chromaHorz.taps, callerSrcWidth);
  h->chromaVertKernel = SelectVertKernel(h->chromaVert.taps);
  h->nearestKernel = NearestNeighborScale_C;
  return true;
}

// Geometry of one plane: shift 0 for luma, 1 for chroma.
struct PlaneGeometry {
  uint32_t width, height, padWidth, padHeight, stride, padPitch, dstWidth, dstHeight, padDstWidth,
      padDstHeight, dstStride, padDstPitch;
  // The shift truncates, so an odd picture height loses half a chroma row that the padded height
  // keeps: 35 rows give 17 chroma rows, padded 36 gives 18. PadSource fills the difference.
  PlaneGeometry(const ResizeHandle *h, int shift)
      : width(h->srcWidth >> shift),
        height(h->srcHeight >> shift),
        padWidth(h->padSrcWidth >> shift),
        padHeight(h->padSrcHeight >> shift),
        stride(h->srcStride >> shift),
        padPitch(h->padSrcPitch >> shift),
        dstWidth(h->dstWidth >> shift),
        dstHeight(h->dstHeight >> shift),
        padDstWidth(h->padDstWidth >> shift),
        padDstHeight(h->padDstHeight >> shift),
        dstStride(h->dstStride >> shift),
        padDstPitch(h->padDstPitch >> shift)
  {
  }
};

// Writes exactly width bytes per row. Whatever the destination holds between width and its pitch
// stays untouched, which CopyOut needs to leave the bars standing.
void CopyRows(const uint8_t *src, uint32_t srcPitch, uint8_t *dst, uint32_t dstPitch,
              uint32_t width, uint32_t rows)
{
  for (uint32_t r = 0; r < rows; ++r) {
    memcpy(dst + r * dstPitch, src + r * srcPitch, width);
  }
}

// The caller's source rows are padded where they are when its stride and
// height are the padded ones.
bool PadsInPlace(const ResizeHandle *h)
{
  // The exact opposite of srcNeedsFrame in MakeResizeGeometry: an intermediate pitch is a multiple
  // of 16 and cannot equal a stride that is not, and an odd height never equals its padded one. If
  // the two conditions drift apart, a zoom ends up without the frame it needs.
  return h->srcStride == h->padSrcPitch && h->srcHeight == h->padSrcHeight;
}

// Pads the source plane to the scaler's alignment, in the caller's rows when
// the stride and height allow it, else in the intermediate plane; returns the
// plane to scale from.
const uint8_t *PadSource(const ResizeHandle *h, const uint8_t *src, uint8_t *frame, int shift)
{
  const PlaneGeometry p(h, shift);
  // This path writes into the caller's buffer despite the const: the columns from width up to
  // padWidth are overwritten. Both heights are equal here, so p.height is passed twice and no rows
  // are added.
  if (PadsInPlace(h)) {
    XJ264E_PadPlane(const_cast<uint8_t *>(src), static_cast<int>(p.width),
                    static_cast<int>(p.height), static_cast<int>(p.stride),
                    static_cast<int>(p.padWidth), static_cast<int>(p.height));
    return src;
  }
  CopyRows(src, p.stride, frame, p.padPitch, p.width, p.height);
  // A source of 100 by 35 gets columns 100 to 111 and row 35 in luma; its chroma of 50 by 17 grows
  // to 56 by 18.
  if (p.width != p.padWidth || p.height != p.padHeight) {
    XJ264E_PadPlane(frame, static_cast<int>(p.width), static_cast<int>(p.height),
                    static_cast<int>(p.padPitch), static_cast<int>(p.padWidth),
                    static_cast<int>(p.padHeight));
  }
  return frame;
}

// True exactly when dstNeedsFrame was false at creation, so a handle that cannot write directly
// has a destination frame. Both conditions have to change together.
bool WritesDirectly(const ResizeHandle *h)
{
  return h->dstStride == h->padDstPitch && h->dstHeight == h->padDstHeight &&
         !PaddingSpillsIntoBars(h->dstWidth, h->padDstWidth, h->reqDstWidth);
}

// Copies the unpadded picture size, which drops the padding columns and rows the scaler produced:
// a 642 wide picture scaled at 656 leaves 14 columns behind in the frame.
void CopyOut(const ResizeHandle *h, const uint8_t *frame, uint8_t *dst, int shift)
{
  const PlaneGeometry p(h, shift);
  CopyRows(frame, p.padDstPitch, dst, p.dstStride, p.dstWidth, p.dstHeight);
}

// Meant for equal padded sizes, where the source's padded width and height also describe the
// destination. The padding is copied along; CopyOut trims it later if the target is an
// intermediate frame.
void CopyPadded(const ResizeHandle *h, const uint8_t *src, uint8_t *dst, int shift)
{
  const PlaneGeometry p(h, shift);
  CopyRows(src, p.padPitch, dst, p.padDstPitch, p.padWidth, p.padHeight);
}

// The mask test holds only for an alignment that is a power of two.
bool Aligned(const uint8_t *p, uintptr_t alignment)
{
  return (reinterpret_cast<uintptr_t>(p) & (alignment - 1)) == 0;
}

// All planes are tested for null before any is tested for alignment, so a null plane is reported
// as such even when an earlier plane is misaligned.
int CheckPlanes(uint8_t *const *planes, int count, uintptr_t chromaAlignment)
{
  if (planes == nullptr) {
    return RESIZE_ERR_NULL_PLANE;
  }
  for (int k = 0; k < count; ++k) {
    if (planes[k] == nullptr) {
      return RESIZE_ERR_NULL_PLANE;
    }
  }
  for (int k = 0; k < count; ++k) {
    if (!Aligned(planes[k], k == 0 ? 16 : chromaAlignment)) {
      return RESIZE_ERR_ALIGNMENT;
    }
  }
  return RESIZE_OK;
}

int CheckZoomArguments(const ResizeHandle *h, uint8_t *const *src, uint8_t *const *dst, int count)
{
  if (h == nullptr) {
    return RESIZE_ERR_NULL_HANDLE;
  }
  // The state becomes 1 as the last step of creation, so a handle whose banks failed is turned
  // away here.
  if (h->state != 1) {
    return RESIZE_ERR_STATE;
  }
  // Chroma planes need only 8. With one plane this value has no effect, because plane 0 is held to
  // 16 in any case.
  const uintptr_t chromaAlignment = count == 1 ? 16 : 8;
  int result = CheckPlanes(src, count, chromaAlignment);
  return result != RESIZE_OK ? result : CheckPlanes(dst, count, chromaAlignment);
}

// Fit policy: black over the whole requested target, then the destination
// pointers moved to where the fitted picture starts. Returns the luma advance.
uintptr_t PlaceFitted(const ResizeHandle *h, uint8_t **dst, int count, uintptr_t &chromaAdvance)
{
  // Chroma planes are half the width by half the height, truncated: a quarter
  // of an odd-sized luma plane would run past them.
  const uintptr_t lumaSize = static_cast<uintptr_t>(h->reqDstWidth) * h->reqDstHeight;
  const uintptr_t chromaSize = static_cast<uintptr_t>(h->reqDstWidth / 2) * (h->reqDstHeight / 2);
  // Luma 16 with chroma 128 is black in limited-range YUV. The fill has to come before the picture
  // is written, since it covers the picture's area too.
  memset(dst[0], 16, lumaSize);
  for (int k = 1; k < count; ++k) {
    memset(dst[k], 128, chromaSize);
  }
  // The bars are what the fitted picture leaves of the requested target; its
  // padding to the scaler's alignment is no bar (a margin taken from the padded
  // size would push the picture past the end of the caller's planes).
  uintptr_t lumaAdvance;
  if (h->dstHeight == h->reqDstHeight) {
    // Bars left and right.
    const uint32_t d = h->reqDstWidth - h->dstWidth;
    // FitDestination keeps this margin a multiple of 4, so chroma moves by exactly half the luma
    // distance. A 960 wide picture in a 1280 wide target gives d = 320, luma 160 and chroma 80.
    lumaAdvance = d / 2;
    chromaAdvance = d / 4;
  } else {
    // Bars above and below.
    const int64_t diff = static_cast<int64_t>(h->reqDstHeight) - h->dstHeight;
    const uint32_t d = static_cast<uint32_t>(diff < 0 ? -diff : diff);
    // Dropping 2 from a difference that is no multiple of 4 keeps luma and chroma in step. A
    // height of 180 in a 270 row target differs by 90, which becomes 88: luma moves 44 rows,
    // chroma 22, and the lower bar is 2 rows taller than the upper one.
    const uint32_t rows = (d % 4 != 0 && diff - 2 >= 0) ? static_cast<uint32_t>(diff - 2) : d;
    // Whole rows: a bar of half a row would shift the picture sideways and, in
    // the chroma planes, push its last row past their end.
    lumaAdvance = static_cast<uintptr_t>(h->reqDstWidth) * (rows / 2);
    chromaAdvance = static_cast<uintptr_t>(h->reqDstWidth / 2) * (rows / 4);
  }
  dst[0] += lumaAdvance;
  for (int k = 1; k < count; ++k) {
    dst[k] += chromaAdvance;
  }
  return lumaAdvance;
}

// Crop policy: the source pointers move to the cropped centre.
void PlaceCropped(const ResizeHandle *h, uint8_t **src, int count)
{
  uintptr_t luma, chroma;
  // Only a source that was cropped vertically moves down: an odd height padded
  // by one row must not move the pointer above the picture.
  if (h->padSrcWidth == h->padSrcPitch && h->srcHeightCaller > h->padSrcHeight) {
    const int32_t d =
        static_cast<int32_t>(h->srcHeightCaller) - static_cast<int32_t>(h->padSrcHeight);
    // Both forms give an even number of luma rows when d is even, so that luma and chroma start at
    // the same picture row. A height of 482 cropped to 360 gives d = 122, luma 60 rows instead of
    // 61, and chroma (241 - 180) / 2 = 30.
    const int32_t rows = count == 1 ? (d / 2) & ~1 : d / 2 - ((d & 2) ? 1 : 0);
    const int32_t chromaRows =
        (static_cast<int32_t>(h->srcHeightCaller / 2) - static_cast<int32_t>(h->padSrcHeight / 2)) /
        2;
    luma = static_cast<uintptr_t>(static_cast<intptr_t>(h->srcStride) * rows);
    chroma = static_cast<uintptr_t>(static_cast<intptr_t>(h->srcStride / 2) * chromaRows);
  } else {
    // Half the gap between stride and cropped width, with the gap first rounded up to 16. A 1920
    // stride with a 1440 wide crop gives c = 480, so luma moves 240 bytes and chroma 120.
    const uint32_t c = (h->srcStride + 15 - h->srcWidth) & ~15u;
    luma = count == 1 ? ((h->srcStride + 15 - h->srcWidth) / 2) & ~7u : c / 2;
    chroma = c / 4;
    // The rounding to 16 must not move the rows read, or padded in place, past
    // the caller's stride.
    const uint32_t rowBytes = PadsInPlace(h) ? h->padSrcWidth : h->srcWidth;
    // With stride 644 and width 640 the rounded gap is 16 and would move luma by 8, but only 4
    // bytes are spare: luma is held to 4 and chroma to 2.
    const uint32_t spare = h->srcStride > rowBytes ? h->srcStride - rowBytes : 0;
    luma = luma < spare ? luma : spare;
    chroma = chroma < spare / 2 ? chroma : spare / 2;
  }
  src[0] += luma;
  for (int k = 1; k < count; ++k) {
    src[k] += chroma;
  }
}

// Common path of the three-plane and gray calls: check, place, pad, scale or copy, copy out. The
// aspect policy edits the caller's pointer arrays directly, which is why the fitted destination
// pointers are moved back before a successful return.
int Zoom(ResizeHandle *h, uint8_t **src, uint8_t **dst, uint32_t aspect, int count)
{
  int result = CheckZoomArguments(h, src, dst, count);
  if (result != RESIZE_OK) {
    return result;
  }
  uintptr_t lumaAdvance = 0, chromaAdvance = 0;
  if (aspect == RESIZE_ASPECT_FIT) {
    lumaAdvance = PlaceFitted(h, dst, count, chromaAdvance);
  }
  if (aspect == RESIZE_ASPECT_CROP) {
    PlaceCropped(h, src, count);
  }
  uint8_t *srcFrame[3] = {h->srcFrame.y, h->srcFrame.u, h->srcFrame.v};
  uint8_t *dstFrame[3] = {h->dstFrame.y, h->dstFrame.u, h->dstFrame.v};
  const bool direct = WritesDirectly(h);
  // A null frame matters only on a side that has to go through it. Testing the Y pointer is
  // enough, because CarveFrame sets all three together.
  if ((!PadsInPlace(h) && !srcFrame[0]) || (!direct && !dstFrame[0])) {
    return RESIZE_ERR_NULL_PLANE;
  }
  const uint8_t *from[3];
  uint8_t *to[3];
  for (int k = 0; k < count; ++k) {
    // Padding runs after the pointers have moved, so it extends the edge of the cropped picture
    // and not that of the full source.
    from[k] = PadSource(h, src[k], srcFrame[k], k == 0 ? 0 : 1);
    to[k] = direct ? dst[k] : dstFrame[k];
  }
  // These pitches fit whichever buffer was chosen: an intermediate frame is laid out at the padded
  // pitch, and a caller's plane is used directly only when its stride equals it.
  const int sp = static_cast<int>(h->padSrcPitch), dp = static_cast<int>(h->padDstPitch);
  const int sw = static_cast<int>(h->padSrcWidth), sh = static_cast<int>(h->padSrcHeight);
  const int dw = static_cast<int>(h->padDstWidth), dh = static_cast<int>(h->padDstHeight);
  // Equal padded sizes need no filtering, so the planes are copied unchanged.
  if (sw == dw && sh == dh) {
    for (int k = 0; k < count; ++k) {
      CopyPadded(h, from[k], to[k], k == 0 ? 0 : 1);
    }
  } else if (count == 3) {
    // The scaler works on padded sizes at both ends, and the chroma pitches are half the luma
    // ones, matching PlaneGeometry.
    libyuv::I420Scale(from[0], sp, from[1], sp / 2, from[2], sp / 2, sw, sh, to[0], dp, to[1],
                      dp / 2, to[2], dp / 2, dw, dh, libyuv::kFilterBox);
  } else {
    libyuv::ScalePlane(from[0], sp, sw, sh, to[0], dp, dw, dh, libyuv::kFilterBox);
  }
  if (!direct) {
    for (int k = 0; k < count; ++k) {
      CopyOut(h, to[k], dst[k], k == 0 ? 0 : 1);
    }
  }
  if (aspect == RESIZE_ASPECT_FIT) {
    // Each pointer goes back by its own advance.
    dst[0] -= lumaAdvance;
    for (int k = 1; k < count; ++k) {
      dst[k] -= chromaAdvance;
    }
  }
  return RESIZE_OK;
}

}  // namespace

extern "C" {

// Shared by the whole process. Each RESIZE_Create call replaces it, even one that then fails its
// checks.
RESIZE_LOG_FXN g_ResampleLog = nullptr;

// The size is written only on success; on an error *memSize keeps its old value. The pitch test is
// left to creation.
int32_t RESIZE_QuerryMem(uint32_t mode, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                         uint32_t dstWidth, uint32_t dstHeight, uint32_t dstStride,
                         int32_t *memSize, uint32_t aspect)
{
  const ResizeGeometry g = MakeResizeGeometry(mode, srcWidth, srcHeight, srcStride, dstWidth,
                                              dstHeight, dstStride, aspect);
  if (memSize == nullptr) {
    return RESIZE_ERR_NULL_MEMORY;
  }
  if (!ResizeGeometryValid(g, false)) {
    return RESIZE_ERR_PARAM;
  }
  *memSize = static_cast<int32_t>(ResizeMemorySize(g));
  return RESIZE_OK;
}

int32_t RESIZE_Create(ResizeHandle **handle, uint32_t /*reserved*/, uint32_t mode,
                      uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride, uint32_t dstWidth,
                      uint32_t dstHeight, uint32_t dstStride, void *memory, int32_t memSize,
                      RESIZE_LOG_FXN log, uint32_t aspect)
{
  g_ResampleLog = log;
  if (handle == nullptr) {
    return RESIZE_ERR_NULL_HANDLE;
  }
  if (memory == nullptr) {
    return RESIZE_ERR_NULL_MEMORY;
  }
  // The block is measured before anything is written into it.
  uint32_t fittedWidth = dstWidth, fittedHeight = dstHeight;
  if (aspect == RESIZE_ASPECT_FIT) {
    FitDestination(srcWidth, srcHeight, fittedWidth, fittedHeight);
  }
  int32_t needed = 0;
  if (RESIZE_QuerryMem(mode, srcWidth, srcHeight, srcStride, fittedWidth, fittedHeight, dstStride,
                       &needed, aspect) != RESIZE_OK) {
    return RESIZE_ERR_PARAM;
  }
  if (needed > memSize) {
    return RESIZE_ERR_MEMORY_SIZE;
  }
  // This geometry starts from the requested target and not the fitted one, so that reqDstWidth and
  // reqDstHeight still describe the area the bars belong to.
  ResizeGeometry g = MakeResizeGeometry(mode, srcWidth, srcHeight, srcStride, dstWidth, dstHeight,
                                        dstStride, aspect);
  if (!ResizeGeometryValid(g, true)) {
    return RESIZE_ERR_PARAM;
  }
  // The handle sits at the first multiple of 16 inside the caller's block, so its address may
  // differ from memory by up to 15 bytes. The block has to outlive the handle, whose tables and
  // frames lie in it as well.
  uintptr_t cursor = Align16(reinterpret_cast<uintptr_t>(memory));
  ResizeHandle *h = reinterpret_cast<ResizeHandle *>(cursor);
  cursor = Align16(cursor + sizeof(ResizeHandle));
  // Stays 0 until every bank and frame is in place, which makes the zoom calls refuse a half-built
  // handle.
  h->state = 0;
  h->instance = g_creationCounter;
  h->reqDstHeight = dstHeight;
  h->reqDstWidth = dstWidth;
  StoreGeometry(h, g);
  h->nediFlag = mode == 6 ? 1 : 0;
  // Mode 6 carves its own regions between the handle and the banks, moving the same cursor on.
  if (mode == 6) {
    InitNEDIUpsizer(&h->nedi, static_cast<int>(g.padSrcWidth), static_cast<int>(g.padSrcHeight),
                    static_cast<int>(g.padDstWidth), static_cast<int>(g.padDstHeight), 2, 4, 8,
                    5000.0, &cursor);
  }
  // On failure *handle is left unwritten, so the caller never receives the incomplete record.
  if (!BuildHandle(h, g, &cursor, srcWidth)) {
    return RESIZE_ERR_DESIGN;
  }
  ++g_creationCounter;
  h->state = 1;
  *handle = h;
  return RESIZE_OK;
}

int32_t RESIZE_Zoom(ResizeHandle *handle, uint8_t *src[3], uint8_t *dst[3], uint32_t aspect)
{
  return Zoom(handle, src, dst, aspect, 3);
}

// Works on plane 0 alone; the chroma entries of both arrays are not read.
int32_t RESIZE_Zoom_Gray(ResizeHandle *handle, uint8_t **src, uint8_t **dst, uint32_t aspect)
{
  return Zoom(handle, src, dst, aspect, 1);
}

// The outputs come as both horizontal banks and then both vertical ones, an order that differs
// from the fields of the handle.
int32_t RESIZE_GetTapCount(ResizeHandle *handle, int32_t *lumaHorz, int32_t *chromaHorz,
                           int32_t *lumaVert, int32_t *chromaVert)
{
  *lumaHorz = handle->lumaHorz.taps;
  *chromaHorz = handle->chromaHorz.taps;
  *lumaVert = handle->lumaVert.taps;
  *chromaVert = handle->chromaVert.taps;
  return RESIZE_OK;
}

int32_t CheckParam(uint32_t /*reserved*/, uint32_t mode, uint32_t srcWidth, uint32_t srcHeight,
                   uint32_t srcStride, uint32_t dstWidth, uint32_t dstHeight, uint32_t dstStride)
{
  // Stricter than ResizeGeometryValid, which judges padded sizes: a width of 100 fails here but
  // passes there as 112. No aspect policy is applied, so the sizes are tested just as given.
  const bool ok = mode <= 6 && srcWidth >= 32 && srcWidth <= 7680 && srcWidth % 16 == 0 &&
                  srcStride >= srcWidth && srcStride % 16 == 0 && srcHeight >= 16 &&
                  srcHeight <= 7680 && srcHeight % 2 == 0 && dstWidth >= 32 && dstWidth <= 3840 &&
                  dstWidth % 16 == 0 && dstStride >= dstWidth && dstStride % 16 == 0 &&
                  dstHeight >= 16 && dstHeight <= 2176 && dstHeight % 2 == 0 &&
                  (mode != 6 || (dstWidth >= 2 * srcWidth && dstHeight >= 2 * srcHeight));
  return ok ? 0 : -1;
}

void XJ264E_PadPlane(uint8_t *plane, int width, int height, int pitch, int paddedWidth,
                     int paddedHeight)
{
  // Repeats the last pixel of each row to the right. Width has to be at least 1, and paddedWidth
  // must not exceed the pitch, or the fill would run into the next row.
  if (paddedWidth > width && height > 0) {
    for (int r = 0; r < height; ++r) {
      uint8_t *row = plane + r * pitch;
      memset(row + width, row[width - 1], static_cast<size_t>(paddedWidth - width));
    }
  }
  // Runs after the columns are filled, so the repeated rows carry the right-hand padding too.
  // Whole pitches are copied: the plane needs a full last row, and height has to be at least 1
  // when rows are added.
  for (int r = height; r < paddedHeight; ++r) {
    memcpy(plane + r * pitch, plane + (height - 1) * pitch, static_cast<size_t>(pitch));
  }
}

}  // extern "C"

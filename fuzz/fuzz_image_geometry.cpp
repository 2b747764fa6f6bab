// Fuzzes the I420 geometry: crop, copy into another size and padding, the
// rotating and turning converters, mirroring and the fixed-factor scalers, over
// drawn sizes, strides, rectangles and capacities. Buffers handed to the
// converters are guard-page buffers of exactly the frame size; the growing
// scalers get frame buffers, which they may replace.
#include <cstdint>

#include "convert_to_i420.h"
#include "frame_buffer.h"
#include "i420_geometry.h"
#include "i420_scale.h"
#include "image_fuzz_util.h"
#include "yuv_to_i420.h"

namespace {

using namespace lvx_engine;
using image_fuzz::DrawExtent;
using image_fuzz::Picture;

size_t I420Bytes(unsigned w, unsigned h)
{
  return CalcBufferSize(kVplibI420, w, h);
}

// The callers size their source for I420 whatever type comes out. YV12 and NV12 take the same
// number of bytes, but RGB24 takes twice as many, 24 against 12 for 4 by 2, so a converter that
// went on to read RGB24 would leave the buffer.
VideoType DrawPlanarType(FuzzedDataProvider &data)
{
  static const VideoType kTypes[] = {kVplibI420, kVplibYV12, kVplibNV12, kVplibRGB24};
  return data.PickValueInArray(kTypes);
}

void Crop(FuzzedDataProvider &data)
{
  const unsigned w = DrawExtent(data), h = DrawExtent(data);
  const unsigned nw = DrawExtent(data), nh = DrawExtent(data);
  auto buffer = Picture(data, I420Bytes(w, h));
  CutI420Frame(buffer->data(), w, h, nw, nh);
}

void CopyIntoSize(FuzzedDataProvider &data)
{
  const unsigned w = DrawExtent(data), h = DrawExtent(data);
  const unsigned dw = DrawExtent(data), dh = DrawExtent(data);
  auto src = Picture(data, I420Bytes(w, h));
  auto dst = Picture(data, I420Bytes(dw, dh));
  ConvertI420ToI420(src->data(), w, h, dst->data(), dw, dh);
}

void PadBottom(FuzzedDataProvider &data)
{
  const unsigned w = DrawExtent(data), h = DrawExtent(data);
  // One branch stays near plausible row counts, the other draws from the whole int range, where h
  // + rows can overflow.
  const int rows =
      data.ConsumeBool() ? data.ConsumeIntegralInRange<int>(-2, 40) : data.ConsumeIntegral<int>();
  // A capacity around what the padded picture needs.
  const int64_t wanted = static_cast<int64_t>(I420Bytes(w, h + (rows > 0 && rows < 64 ? rows : 0)));
  // Row counts outside 1 to 63 are left out of wanted, so a wild one can't distort it. For w 16, h
  // 8 and rows 4 wanted is 288, and the capacity lands between 280 and 296: too small, exact or
  // with room to spare.
  const int64_t near = wanted + data.ConsumeIntegralInRange<int>(-8, 8);
  // A small picture can push near below 0, which would turn into a huge unsigned capacity without
  // this test.
  const unsigned capacity = near > 0 ? static_cast<unsigned>(near) : 0;
  auto buffer = Picture(data, capacity);
  unsigned newSize = 0;
  PadI420BottomRows(buffer->data(), capacity, w, h, rows, newSize);
}

void Pad(FuzzedDataProvider &data)
{
  if (data.ConsumeBool()) {
    const unsigned w = DrawExtent(data), h = DrawExtent(data);
    const unsigned nw = DrawExtent(data), nh = DrawExtent(data);
    auto src = Picture(data, I420Bytes(w, h));
    auto dst = Picture(data, I420Bytes(nw, nh));
    PadI420Frame(src->data(), dst->data(), w, h, nw, nh);
    return;
  }
  static const unsigned kSizes[] = {320 * 240 * 3 / 2, 160 * 120 * 3 / 2, 1};
  const unsigned size = data.PickValueInArray(kSizes);
  auto src = Picture(data, size);
  // 28800 is the 160 by 120 entry of kSizes written out, so the two must change together. The
  // other sizes, 1 included, get the 352 by 288 destination.
  auto dst = Picture(data, size == 28800 ? I420Bytes(176, 144) : I420Bytes(352, 288));
  PadI420Frame(size, src->data(), dst->data(), data.ConsumeIntegral<int>());
}

void CutNV12(FuzzedDataProvider &data)
{
  const int stride = static_cast<int>(DrawExtent(data));
  const int height = static_cast<int>(DrawExtent(data));
  // The limits -1 and stride both lie outside the columns 0 to stride - 1. Drawing right from left
  // upwards keeps its range valid, since the provider aborts when the minimum is above the
  // maximum.
  const int left = data.ConsumeIntegralInRange<int>(-1, stride);
  const int right = data.ConsumeIntegralInRange<int>(left, stride);
  const int top = data.ConsumeIntegralInRange<int>(-1, height);
  const int bottom = data.ConsumeIntegralInRange<int>(top, height);
  const size_t chromaRows = static_cast<size_t>(height) / 2 + height % 2;
  auto src = Picture(data, static_cast<size_t>(stride) * (height + chromaRows));
  // The cut is an NV12 picture of its own.
  const size_t rows = bottom >= top && top >= 0 ? static_cast<size_t>(bottom - top + 1) : 0;
  // Both edges are inclusive, hence the + 1: left 2 and right 5 give 4 bytes. A left of -1 gives 0
  // and so an empty destination.
  const size_t rowBytes = right >= left && left >= 0 ? static_cast<size_t>(right - left + 1) : 0;
  auto dst = Picture(data, rowBytes * (rows + rows / 2 + rows % 2));
  ConvertNV12ToNV12(src->data(), stride, height, left, top, right, bottom, dst->data());
}

void RotateCentred(FuzzedDataProvider &data)
{
  const VideoType type = DrawPlanarType(data);
  const bool clockwise = data.ConsumeBool();
  const unsigned w = DrawExtent(data), h = DrawExtent(data);
  // A quarter turn swaps the sides, so dw follows h and dh follows w. For 16 by 8, dw runs from 7
  // to 17 and dh from 15 to 25: from one too small to nine to spare.
  const unsigned dw = h + data.ConsumeIntegralInRange<int>(-1, 9);
  const unsigned dh = w + data.ConsumeIntegralInRange<int>(-1, 9);
  auto src = Picture(data, I420Bytes(w, h));
  auto dst = Picture(data, I420Bytes(dw, dh));
  if (clockwise) {
    ConvertToI420AndRotateClockwise(src->data(), w, h, dst->data(), dw, dh, type);
  } else {
    ConvertToI420AndRotateAntiClockwise(src->data(), w, h, dst->data(), dw, dh, type);
  }
}

void TurnAndMirror(FuzzedDataProvider &data)
{
  const unsigned w = DrawExtent(data), h = DrawExtent(data);
  auto src = Picture(data, I420Bytes(w, h));
  auto dst = Picture(data, I420Bytes(w, h));
  switch (data.ConsumeIntegralInRange<int>(0, 3)) {
    case 0:
      ConvertToI420AndMirrorUpDown(src->data(), dst->data(), w, h, DrawPlanarType(data));
      break;
    case 1:
      MirrorI420LeftRight(src->data(), dst->data(), w, h);
      break;
    case 2:
      MirrorI420UpDown(src->data(), dst->data(), w, h);
      break;
    default:
      // Source and destination are the same buffer here, so the mirror has to swap rows rather
      // than copy them; dst stays unused.
      MirrorI420UpDown(src->data(), src->data(), w, h);
      break;
  }
}

void RotateSemiPlanar(FuzzedDataProvider &data)
{
  typedef int (*Rotator)(unsigned char *, unsigned char *, unsigned, unsigned);
  static const Rotator kRotators[] = {
      ConvertNV12ToI420AndRotate180,           ConvertNV21ToI420AndRotate180,
      ConvertNV12ToI420AndRotateClockwise,     ConvertNV21ToI420AndRotateClockwise,
      ConvertNV12ToI420AndRotateAntiClockwise, ConvertNV21ToI420AndRotateAntiClockwise,
  };
  const Rotator rotate = data.PickValueInArray(kRotators);
  const unsigned w = DrawExtent(data), h = DrawExtent(data);
  auto src = Picture(data, CalcBufferSize(kVplibNV12, w, h));
  auto dst = Picture(data, I420Bytes(w, h));
  rotate(src->data(), dst->data(), w, h);
}

void ScaleInPlace(FuzzedDataProvider &data)
{
  const unsigned w = DrawExtent(data), h = DrawExtent(data);
  const int which = data.ConsumeIntegralInRange<int>(0, 5);
  if (which < 3) {
    // The first three scalers are given no capacity and must keep their result within the bytes of
    // the input picture.
    auto buffer = Picture(data, I420Bytes(w, h));
    if (which == 0) {
      ScaleI420FrameQuarter(w, h, buffer->data());
    } else if (which == 1) {
      ScaleI420DownHalfFrame(w, h, buffer->data());
    } else {
      ScaleI420UpHalfFrame(w, h, buffer->data());
    }
    return;
  }
  // The growing scalers: a frame buffer of a capacity near the input size.
  const unsigned capacity =
      static_cast<unsigned>(I420Bytes(w, h)) + data.ConsumeIntegralInRange<unsigned>(0, 64);
  // An empty picture with no slack still gets a block of 1 byte, while the scaler is told the true
  // capacity of 0.
  unsigned char *buffer = AllocateFrameBuffer(capacity == 0 ? 1 : capacity);
  unsigned newWidth = 0, newHeight = 0;
  if (which == 3) {
    ScaleI420Up2(w, h, buffer, capacity, newWidth, newHeight);
  } else if (which == 4) {
    ScaleI420Up3_2(w, h, buffer, capacity, newWidth, newHeight);
  } else {
    ScaleI420Down1_3(w, h, buffer, capacity, newWidth, newHeight);
  }
  // A scaler may have put another frame buffer in place of the first, so this frees whatever
  // buffer points to now; a copy of the pointer taken before the call could be stale.
  FreeFrameBuffer(buffer);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size)
{
  FuzzedDataProvider data(bytes, size);
  switch (data.ConsumeIntegralInRange<int>(0, 8)) {
    case 0:
      Crop(data);
      break;
    case 1:
      CopyIntoSize(data);
      break;
    case 2:
      PadBottom(data);
      break;
    case 3:
      Pad(data);
      break;
    case 4:
      CutNV12(data);
      break;
    case 5:
      RotateCentred(data);
      break;
    case 6:
      TurnAndMirror(data);
      break;
    case 7:
      RotateSemiPlanar(data);
      break;
    // Takes 8; the drawn range and the cases have to grow together.
    default:
      ScaleInPlace(data);
      break;
  }
  return 0;
}

// The raw-image library and the resampler on screen-sized frames, each next
// to the libyuv call that does the same job, with libyuv's vector paths and
// with its portable C path (MaskCpuFlags(1)).
#include <benchmark/benchmark.h>
#include <libyuv/convert.h>
#include <libyuv/cpu_id.h>
#include <libyuv/planar_functions.h>
#include <libyuv/scale.h>

#include <cstdint>
#include <random>
#include <vector>

#include "i420_geometry.h"
#include "i420_scale.h"
#include "resize_api.h"
#include "rgb_to_i420.h"
#include "spatial_resampler.h"
#include "video_frame.h"
#include "yuv_to_i420.h"

using namespace lvx_engine;

namespace {

// Measures packed-to-I420 conversion, quartering, resampling, mirroring, cropping and padding,
// with own and libyuv variants reporting the same pixel count so that their rates compare. Sources
// come from a generator with a fixed seed, so runs see equal bytes, and buffers are allocated
// before the timed loops. Planes cuts one contiguous buffer into the three pointers libyuv wants,
// while the own routines mostly take the buffer's start. A libyuv variant with a true template
// argument holds a PortableLibyuv for its whole run. The benchmark arguments are a width and a
// height, which the resampling and creation benchmarks read as the target size.
std::vector<uint8_t> Noise(size_t size)
{
  std::mt19937 rng(7);
  std::vector<uint8_t> bytes(size);
  for (auto &b : bytes) {
    b = static_cast<uint8_t>(rng());
  }
  return bytes;
}

// A full luma plane plus two chroma planes of a quarter each: 1920x1080 takes 3110400 bytes. The
// formula is exact for even sizes, which the registered ones are.
size_t I420(int w, int h)
{
  return static_cast<size_t>(w) * h * 3 / 2;
}

// Pointers into a buffer that the caller keeps alive; nothing is owned here. The planes lie back
// to back without row padding: at 1920x1080, u starts at byte 2073600 and v at 2592000.
struct Planes {
  uint8_t *y, *u, *v;
  int w, h;
  Planes(uint8_t *base, int width, int height)
      : y(base),
        u(base + width * height),
        v(base + width * height + width * height / 4),
        w(width),
        h(height)
  {
  }
};

// Runs the benchmark with libyuv limited to its portable C path.
struct PortableLibyuv {
  PortableLibyuv()
  {
    libyuv::MaskCpuFlags(1);
  }
  // The mask is global to libyuv, so all CPU features are allowed again here; otherwise the
  // benchmarks run afterwards would stay on the C path.
  ~PortableLibyuv()
  {
    libyuv::MaskCpuFlags(-1);
  }
};

// Items are pixels, so the reported item rate is pixels per second: 100 iterations at 1280x720
// count 92160000. It is called after the loop, when the iteration count is final.
void SetPixels(benchmark::State &state, int w, int h)
{
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(w) * h);
}

// A conversion of a w x h picture of random bytes (bytesPerPixel each) into
// I420; libyuv's runs in its portable C path when kPortable is set.
template <bool kPortable, typename Convert>
void ToI420(benchmark::State &state, int bytesPerPixel, Convert convert)
{
  // Held by pointer so that the mask is set only in the portable variant; otherwise it stays null
  // and the delete at the end does nothing.
  PortableLibyuv *portable = kPortable ? new PortableLibyuv : nullptr;
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  // RGB24 at 1920x1080 needs 6220800 source bytes, the two-byte formats 4147200.
  const auto src = Noise(static_cast<size_t>(w) * h * bytesPerPixel);
  std::vector<uint8_t> dst(I420(w, h));
  Planes d(dst.data(), w, h);
  for (auto _ : state) {
    convert(src.data(), d);
    benchmark::DoNotOptimize(dst.data());
  }
  SetPixels(state, w, h);
  delete portable;
}

// The own converter gets only d.y, the start of the whole destination, and no strides, so the
// destination has to be contiguous.
void BM_RGB24ToI420_Own(benchmark::State &state)
{
  ToI420<false>(state, 3,
                [](const uint8_t *s, Planes &d) { ConvertRGB24ToI420(d.w, d.h, s, d.y); });
}

template <bool kPortable>
void BM_RGB24ToI420_Libyuv(benchmark::State &state)
{
  ToI420<kPortable>(state, 3, [](const uint8_t *s, Planes &d) {
    // Strides are in bytes: a 1920-pixel row is 5760 bytes of RGB24, 1920 of luma and 960 of each
    // chroma plane.
    libyuv::RGB24ToI420(s, d.w * 3, d.y, d.w, d.u, d.w / 2, d.v, d.w / 2, d.w, d.h);
  });
}

// The argument order differs from the other own converters: the source comes first, then width and
// height.
void BM_RGB565ToI420_Own(benchmark::State &state)
{
  ToI420<false>(state, 2,
                [](const uint8_t *s, Planes &d) { ConvertRGB565ToI420(s, d.w, d.h, d.y); });
}

template <bool kPortable>
void BM_RGB565ToI420_Libyuv(benchmark::State &state)
{
  ToI420<kPortable>(state, 2, [](const uint8_t *s, Planes &d) {
    libyuv::RGB565ToI420(s, d.w * 2, d.y, d.w, d.u, d.w / 2, d.v, d.w / 2, d.w, d.h);
  });
}

// YUY2 packs two pixels into four bytes, Y U Y V, hence two bytes per pixel.
void BM_YUY2ToI420_Own(benchmark::State &state)
{
  ToI420<false>(state, 2, [](const uint8_t *s, Planes &d) { ConvertYUY2ToI420(d.w, d.h, s, d.y); });
}

template <bool kPortable>
void BM_YUY2ToI420_Libyuv(benchmark::State &state)
{
  ToI420<kPortable>(state, 2, [](const uint8_t *s, Planes &d) {
    libyuv::YUY2ToI420(s, d.w * 2, d.y, d.w, d.u, d.w / 2, d.v, d.w / 2, d.w, d.h);
  });
}

// UYVY is as large as YUY2 but puts the chroma byte first in each pair, so the two converters
// cannot be swapped.
void BM_UYVYToI420_Own(benchmark::State &state)
{
  ToI420<false>(state, 2, [](const uint8_t *s, Planes &d) { ConvertUYVYToI420(d.w, d.h, s, d.y); });
}

template <bool kPortable>
void BM_UYVYToI420_Libyuv(benchmark::State &state)
{
  ToI420<kPortable>(state, 2, [](const uint8_t *s, Planes &d) {
    libyuv::UYVYToI420(s, d.w * 2, d.y, d.w, d.u, d.w / 2, d.v, d.w / 2, d.w, d.h);
  });
}

// In place, again and again on the same buffer: the work does not depend on
// the bytes.
void BM_Quarter_Own(benchmark::State &state)
{
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  auto pic = Noise(I420(w, h));
  for (auto _ : state) {
    ScaleI420FrameQuarter(w, h, pic.data());
    benchmark::DoNotOptimize(pic.data());
  }
  // The source pixels are counted, not the quarter that remains, as in the libyuv variant.
  SetPixels(state, w, h);
}

// libyuv's half-size box filter into a separate picture.
template <bool kPortable>
void BM_Quarter_Libyuv(benchmark::State &state)
{
  PortableLibyuv *portable = kPortable ? new PortableLibyuv : nullptr;
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  auto pic = Noise(I420(w, h));
  // Half of each side leaves a quarter of the bytes: 1280x720 with 1382400 becomes 640x360 with
  // 345600.
  std::vector<uint8_t> dst(I420(w / 2, h / 2));
  Planes s(pic.data(), w, h), d(dst.data(), w / 2, h / 2);
  for (auto _ : state) {
    libyuv::I420Scale(s.y, w, s.u, w / 2, s.v, w / 2, w, h, d.y, d.w, d.u, d.w / 2, d.v, d.w / 2,
                      d.w, d.h, libyuv::kFilterBox);
    benchmark::DoNotOptimize(dst.data());
  }
  SetPixels(state, w, h);
  delete portable;
}

// The arguments are the target size here; the source is fixed at 1920x1080.
void BM_Resampler_Own(benchmark::State &state)
{
  const int tw = static_cast<int>(state.range(0)), th = static_cast<int>(state.range(1));
  const auto pic = Noise(I420(1920, 1080));
  VideoFrame in, out;
  // The frame is filled by hand: room is made first, then the bytes are copied, then the length
  // and dimensions are set to match them.
  in.VerifyAndAllocate(static_cast<uint32_t>(pic.size()));
  std::copy(pic.begin(), pic.end(), in._buffer);
  in._bufferLength = static_cast<uint32_t>(pic.size());
  in.SetSize(1920, 1080);
  VPMSimpleSpatialResampler resampler;
  // The target is set once, ahead of the loop, so the loop times ResampleFrame alone.
  resampler.SetTargetFrameSize(tw, th);
  for (auto _ : state) {
    if (resampler.ResampleFrame(in, out, 1) != 0) {
      state.SkipWithError("resample failed");
    }
    benchmark::DoNotOptimize(out._buffer);
  }
  // The rate is per source pixel whatever the target, so 1280x720 and 960x540 can be compared
  // directly.
  SetPixels(state, 1920, 1080);
}

template <bool kPortable>
void BM_Resampler_Libyuv(benchmark::State &state)
{
  PortableLibyuv *portable = kPortable ? new PortableLibyuv : nullptr;
  const int tw = static_cast<int>(state.range(0)), th = static_cast<int>(state.range(1));
  auto pic = Noise(I420(1920, 1080));
  std::vector<uint8_t> dst(I420(tw, th));
  Planes s(pic.data(), 1920, 1080), d(dst.data(), tw, th);
  for (auto _ : state) {
    // The source strides are 1920 for luma and 960 for chroma; a 1280-wide target has 1280 and
    // 640.
    libyuv::I420Scale(s.y, 1920, s.u, 960, s.v, 960, 1920, 1080, d.y, tw, d.u, tw / 2, d.v, tw / 2,
                      tw, th, libyuv::kFilterBox);
    benchmark::DoNotOptimize(dst.data());
  }
  SetPixels(state, 1920, 1080);
  delete portable;
}

// What every frame pays in resize modes other than 1, where the handle is
// created anew: the query and the creation with its filter design.
void BM_ResizeCreate(benchmark::State &state)
{
  const int tw = static_cast<int>(state.range(0)), th = static_cast<int>(state.range(1));
  int32_t size = 0;
  // This first query gives the size of the block, which has to exist before a handle can be
  // created in it. The query is repeated in the loop because it belongs to the measured cost.
  RESIZE_QuerryMem(4, 1920, 1080, 1920, tw, th, tw, &size, 1);
  std::vector<uint8_t> block(size);
  for (auto _ : state) {
    ResizeHandle *handle = nullptr;
    RESIZE_QuerryMem(4, 1920, 1080, 1920, tw, th, tw, &size, 1);
    // Each pass creates the handle in the same caller-owned block, so no allocation by the
    // benchmark itself is timed.
    RESIZE_Create(&handle, 0, 4, 1920, 1080, 1920, tw, th, tw, block.data(), size, nullptr, 1);
    benchmark::DoNotOptimize(handle);
  }
  state.counters["block_bytes"] = size;
}

// Source and destination are separate buffers, so each pass mirrors the same untouched picture.
void BM_Mirror_Own(benchmark::State &state)
{
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  const auto src = Noise(I420(w, h));
  std::vector<uint8_t> dst(I420(w, h));
  for (auto _ : state) {
    MirrorI420LeftRight(src.data(), dst.data(), w, h);
    benchmark::DoNotOptimize(dst.data());
  }
  SetPixels(state, w, h);
}

template <bool kPortable>
void BM_Mirror_Libyuv(benchmark::State &state)
{
  PortableLibyuv *portable = kPortable ? new PortableLibyuv : nullptr;
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  auto src = Noise(I420(w, h));
  std::vector<uint8_t> dst(I420(w, h));
  Planes s(src.data(), w, h), d(dst.data(), w, h);
  for (auto _ : state) {
    libyuv::I420Mirror(s.y, w, s.u, w / 2, s.v, w / 2, d.y, w, d.u, w / 2, d.v, w / 2, w, h);
    benchmark::DoNotOptimize(dst.data());
  }
  SetPixels(state, w, h);
  delete portable;
}

// Crop: the centre w x h of a picture 64 columns and 64 rows larger.
void BM_Crop_Own(benchmark::State &state)
{
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  const auto src = Noise(I420(w + 64, h + 64));
  std::vector<uint8_t> dst(I420(w, h));
  for (auto _ : state) {
    // Cropping and padding go through the same function; the sizes alone decide. A 1280x720 result
    // is cut from 1344x784 here.
    ConvertI420ToI420(src.data(), w + 64, h + 64, dst.data(), w, h);
    benchmark::DoNotOptimize(dst.data());
  }
  SetPixels(state, w, h);
}

template <bool kPortable>
void BM_Crop_Libyuv(benchmark::State &state)
{
  PortableLibyuv *portable = kPortable ? new PortableLibyuv : nullptr;
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  const int sw = w + 64, sh = h + 64;
  auto src = Noise(I420(sw, sh));
  std::vector<uint8_t> dst(I420(w, h));
  Planes s(src.data(), sw, sh), d(dst.data(), w, h);
  for (auto _ : state) {
    // Half of the 64 extra rows and columns is skipped on each side, and half of that again in
    // chroma. For a 1280-wide result the luma offset is 32 * 1344 + 32 = 43040 and the chroma
    // offset 16 * 672 + 16 = 10768.
    libyuv::I420Copy(s.y + 32 * sw + 32, sw, s.u + 16 * (sw / 2) + 16, sw / 2,
                     s.v + 16 * (sw / 2) + 16, sw / 2, d.y, w, d.u, w / 2, d.v, w / 2, w, h);
    benchmark::DoNotOptimize(dst.data());
  }
  SetPixels(state, w, h);
  delete portable;
}

// Pad: a picture 64 columns and 64 rows smaller centred in black.
void BM_Pad_Own(benchmark::State &state)
{
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  // Both sides must be larger than 64; 1280x720 is padded from 1216x656.
  const auto src = Noise(I420(w - 64, h - 64));
  std::vector<uint8_t> dst(I420(w, h));
  for (auto _ : state) {
    ConvertI420ToI420(src.data(), w - 64, h - 64, dst.data(), w, h);
    benchmark::DoNotOptimize(dst.data());
  }
  SetPixels(state, w, h);
}

template <bool kPortable>
void BM_Pad_Libyuv(benchmark::State &state)
{
  PortableLibyuv *portable = kPortable ? new PortableLibyuv : nullptr;
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  const int sw = w - 64, sh = h - 64;
  auto src = Noise(I420(sw, sh));
  std::vector<uint8_t> dst(I420(w, h));
  Planes s(src.data(), sw, sh), d(dst.data(), w, h);
  for (auto _ : state) {
    // The whole destination is filled first and the picture copied over its middle; the other
    // order would wipe the picture. At 1280 wide the copy starts at luma byte 32 * 1280 + 32 =
    // 40992.
    libyuv::I420Rect(d.y, w, d.u, w / 2, d.v, w / 2, 0, 0, w, h, 0, 127, 127);
    libyuv::I420Copy(s.y, sw, s.u, sw / 2, s.v, sw / 2, d.y + 32 * w + 32, w,
                     d.u + 16 * (w / 2) + 16, w / 2, d.v + 16 * (w / 2) + 16, w / 2, sw, sh);
    benchmark::DoNotOptimize(dst.data());
  }
  SetPixels(state, w, h);
  delete portable;
}

void ScreenSizes(benchmark::internal::Benchmark *b)
{
  b->Args({1280, 720})->Args({1920, 1080});
}

// Both targets keep the 16:9 shape of the source: 1280x720 is two thirds of each side, 960x540
// exactly half.
void ResampleTargets(benchmark::internal::Benchmark *b)
{
  b->Args({1280, 720})->Args({960, 540});
}

}  // namespace

// Each operation with a libyuv counterpart is registered as a trio: own, libyuv with vector paths,
// libyuv in portable C.
BENCHMARK(BM_RGB24ToI420_Own)->Apply(ScreenSizes);
BENCHMARK(BM_RGB24ToI420_Libyuv<false>)->Apply(ScreenSizes);
BENCHMARK(BM_RGB24ToI420_Libyuv<true>)->Apply(ScreenSizes);
BENCHMARK(BM_RGB565ToI420_Own)->Apply(ScreenSizes);
BENCHMARK(BM_RGB565ToI420_Libyuv<false>)->Apply(ScreenSizes);
BENCHMARK(BM_RGB565ToI420_Libyuv<true>)->Apply(ScreenSizes);
BENCHMARK(BM_YUY2ToI420_Own)->Apply(ScreenSizes);
BENCHMARK(BM_YUY2ToI420_Libyuv<false>)->Apply(ScreenSizes);
BENCHMARK(BM_YUY2ToI420_Libyuv<true>)->Apply(ScreenSizes);
BENCHMARK(BM_UYVYToI420_Own)->Apply(ScreenSizes);
BENCHMARK(BM_UYVYToI420_Libyuv<false>)->Apply(ScreenSizes);
BENCHMARK(BM_UYVYToI420_Libyuv<true>)->Apply(ScreenSizes);
BENCHMARK(BM_Quarter_Own)->Apply(ScreenSizes);
BENCHMARK(BM_Quarter_Libyuv<false>)->Apply(ScreenSizes);
BENCHMARK(BM_Quarter_Libyuv<true>)->Apply(ScreenSizes);
// The resampling entries need ResampleTargets, since their arguments name the output; ScreenSizes
// would include 1920x1080, which is no scaling at all.
BENCHMARK(BM_Resampler_Own)->Apply(ResampleTargets);
BENCHMARK(BM_Resampler_Libyuv<false>)->Apply(ResampleTargets);
BENCHMARK(BM_Resampler_Libyuv<true>)->Apply(ResampleTargets);
BENCHMARK(BM_ResizeCreate)->Apply(ResampleTargets);
BENCHMARK(BM_Mirror_Own)->Apply(ScreenSizes);
BENCHMARK(BM_Mirror_Libyuv<false>)->Apply(ScreenSizes);
BENCHMARK(BM_Mirror_Libyuv<true>)->Apply(ScreenSizes);
BENCHMARK(BM_Crop_Own)->Apply(ScreenSizes);
BENCHMARK(BM_Crop_Libyuv<false>)->Apply(ScreenSizes);
BENCHMARK(BM_Crop_Libyuv<true>)->Apply(ScreenSizes);
// A size added to ScreenSizes reaches the padding benchmarks too, which subtract 64 from each
// side.
BENCHMARK(BM_Pad_Own)->Apply(ScreenSizes);
BENCHMARK(BM_Pad_Libyuv<false>)->Apply(ScreenSizes);
BENCHMARK(BM_Pad_Libyuv<true>)->Apply(ScreenSizes);

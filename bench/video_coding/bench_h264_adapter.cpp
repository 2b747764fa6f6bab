// The software adapter against bare IXJ264E_Encode on the same pictures: what
// the queue, the thread hand-off and the stream assembly add per frame.
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <string.h>

#include <memory>
#include <vector>

#include "h264_test_support.h"
#include "ixj264e.h"

namespace {

constexpr int kPictures = 8;

struct Size {
  uint32_t width, height, kbit;
};

// Any argument other than 720 selects 1080p.
Size SizeOf(const benchmark::State &state)
{
  return state.range(0) == 720 ? Size{1280, 720, 2000} : Size{1920, 1080, 4000};
}

std::vector<std::unique_ptr<h264_test::Picture>> Pictures(const Size &size)
{
  std::vector<std::unique_ptr<h264_test::Picture>> pictures;
  for (int i = 0; i < kPictures; ++i) {
    pictures.push_back(std::make_unique<h264_test::Picture>(size.width, size.height, i));
  }
  return pictures;
}

void *BenchMalloc(uint64_t, uint32_t size)
{
  return malloc(size);
}
void BenchFree(uint64_t, void *p)
{
  free(p);
}
void BenchLog(uint64_t, int32_t, const char *, ...) {}
// Drops the encoded units, so the bare figure holds no stream assembly.
void BenchStream(uint64_t, int32_t, tagIXJ264E_NAL *) {}

// Creates the encoder, sets its control record, then encodes on the calling thread. Once the
// create call has succeeded, each way out has to delete the handle.
void BM_BareEncode(benchmark::State &state)
{
  const Size size = SizeOf(state);
  tagIXJ264E_INIT_PARAM init{};
  init.iMaxWidth = static_cast<int32_t>(size.width);
  init.iMaxHeight = static_cast<int32_t>(size.height);
  init.iRefNum = 1;
  init.MallocFxn = BenchMalloc;
  init.FreeFxn = BenchFree;
  init.LogFxn = BenchLog;
  init.StreamFxn = BenchStream;
  init.iThreadNum = 1;
  init.iShortTermRefFrmCnt = 1;
  IXJ264E_HANDLE handle = nullptr;
  if (IXJ264E_Create(&handle, &init) != IXJ264E_OK) {
    state.SkipWithError("create failed");
    return;
  }
  // The control record the adapter builds from the same codec settings.
  const lvx_engine::VideoCodec codec =
      h264_test::MakeCodec(static_cast<uint16_t>(size.width), static_cast<uint16_t>(size.height));
  tagIXJ264E_CTRL_PARAM ctrl{};
  ctrl.quality = codec.codecSpecific.H264.qualityLevel;
  // Stride equals width, so rows carry no padding. The plane offsets in the loop rely on this.
  ctrl.iImgWidth = ctrl.iImgStride = static_cast<int32_t>(size.width);
  ctrl.iImgHeight = static_cast<int32_t>(size.height);
  // Target and maximum are the same rate, as BM_Adapter sets them in its codec, so both benchmarks
  // encode to the same budget.
  ctrl.iBitRate = ctrl.iMaxBitRate = static_cast<int32_t>(size.kbit);
  ctrl.fFrameRate = codec.maxFramerate;
  ctrl.iKeyInterval = static_cast<int32_t>(codec.codecSpecific.H264.keyFrameInterval);
  ctrl.eProfile = static_cast<int32_t>(codec.codecSpecific.H264.profile);
  ctrl.fPeakRatio = codec.codecSpecific.H264.peakRatio;
  ctrl.iFMEThresh = 20;
  if (IXJ264E_Control(handle, IXJ264E_CMD_SET, &ctrl) != IXJ264E_OK) {
    state.SkipWithError("control failed");
    IXJ264E_Delete(handle);
    return;
  }
  // The pictures are built before the loop, so making them is not timed.
  const auto pictures = Pictures(size);
  const size_t luma = static_cast<size_t>(size.width) * size.height;
  int index = 0;
  for (auto _ : state) {
    const lvx_engine::RawImage &image = pictures[index++ % kPictures]->image();
    tagIXJ264E_IN_ARGS in{};
    in.pY = image.buffer;
    in.pU = image.buffer + luma;
    // In I420 the U plane takes a quarter of the luma size, so V starts at five quarters. For
    // 1280x720, U is at 921600 and V at 1152000.
    in.pV = image.buffer + luma * 5 / 4;
    // The index was already advanced when the picture was picked, so it is 1 on the first
    // iteration, and only that picture is forced to be an IDR.
    in.bForceIdr = index == 1;
    for (int32_t &ltr : in.iLTRFIdxArray) {
      ltr = -1;
    }
    tagIXJ264E_OUT_ARGS out{};
    benchmark::DoNotOptimize(IXJ264E_Encode(handle, &in, &out));
  }
  IXJ264E_Delete(handle);
}

void BM_Adapter(benchmark::State &state)
{
  const Size size = SizeOf(state);
  lvx_engine::VideoCodec codec =
      h264_test::MakeCodec(static_cast<uint16_t>(size.width), static_cast<uint16_t>(size.height));
  codec.startBitrate = codec.maxBitrate = size.kbit;
  // Declared before the encoder, so it is destroyed after it and the registered callback pointer
  // stays valid for the encoder's whole life.
  h264_test::Collector collector;
  lvx_engine::H264Encoder encoder;
  encoder.RegisterEncodeCompleteCallback(&collector);
  if (encoder.InitEncode(&codec, 1, 1200, 0) != 0) {
    state.SkipWithError("init failed");
    return;
  }
  const auto pictures = Pictures(size);
  size_t delivered = 0;
  int index = 0;
  for (auto _ : state) {
    lvx_engine::VideoFrameType frameType = lvx_engine::kDeltaFrame;
    encoder.Encode(pictures[index++ % kPictures]->image(), nullptr, frameType, 0);
    // Waits for the running total of frames before the next picture goes in. One picture is in
    // flight at a time, so an iteration covers the whole trip through the adapter and not just the
    // queueing, and no backlog builds up.
    collector.WaitFrames(++delivered);
  }
  encoder.Release();
}

// Both are measured in wall time. The adapter hands its work to another thread, whose encoding
// would not show in the CPU time of the benchmark thread.
BENCHMARK(BM_BareEncode)->Arg(720)->Arg(1080)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Adapter)->Arg(720)->Arg(1080)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

// Native cost of one raw picture handed to the phone's encoder: the chroma
// interleave, the two Java arrays and their copies, and the call of the Java
// double's onFrame (which only records it). The Java bytes the calling thread
// allocates per picture are counted too, for the garbage rate at 30 pictures/s.
#include <benchmark/benchmark.h>

#include <vector>

#include "corvane_platform.h"
#include "jvm_fixture.h"
#include "tazor_mediacodec_java_encoder.h"

namespace {

using lvx_engine::TazorMediacodecJavaEncoder;

// Java bytes allocated so far by the calling thread.
jlong ThreadAllocatedBytes(JNIEnv *env)
{
  jclass factory = env->FindClass("java/lang/management/ManagementFactory");
  jobject bean = env->CallStaticObjectMethod(
      factory,
      env->GetStaticMethodID(factory, "getThreadMXBean", "()Ljava/lang/management/ThreadMXBean;"));
  jclass beanClass = env->FindClass("com/sun/management/ThreadMXBean");
  jlong bytes = env->CallLongMethod(
      bean, env->GetMethodID(beanClass, "getCurrentThreadAllocatedBytes", "()J"));
  env->DeleteLocalRef(beanClass);
  env->DeleteLocalRef(bean);
  env->DeleteLocalRef(factory);
  return bytes;
}

void BM_HardwareRawPicture(benchmark::State &state)
{
  const uint32_t width = static_cast<uint32_t>(state.range(0));
  const uint32_t height = static_cast<uint32_t>(state.range(1));
  JNIEnv *env = corvane_test::Env();
  CorvanePlatform_SetProperty("ro.build.version.sdk", "29");
  CorvanePlatform_SetProperty("ro.board.platform", "kona");
  if (TazorMediacodecJavaEncoder::SetJavaObjects(corvane_test::Jvm(), nullptr) != 0) {
    state.SkipWithError("no Java encoder class");
    return;
  }
  TazorMediacodecJavaEncoder encoder(1);
  lvx_engine::VideoCodec codec{};
  codec.codecType = lvx_engine::kVideoCodecH264Hardware;
  codec.width = static_cast<uint16_t>(width);
  codec.height = static_cast<uint16_t>(height);
  codec.startBitrate = 4000;
  codec.maxFramerate = 30;
  codec.codecSpecific.H264.profile = 66;
  if (encoder.InitEncode(&codec, 1, 1200, 0) != 0) {
    state.SkipWithError("start failed");
    return;
  }
  std::vector<uint8_t> picture(width * height * 3 / 2);
  for (size_t i = 0; i < picture.size(); ++i) {
    picture[i] = static_cast<uint8_t>(i * 7);
  }
  lvx_engine::RawImage image;
  image.width = width;
  image.height = height;
  image.buffer = picture.data();
  image.length = static_cast<uint32_t>(picture.size());
  image.size = image.length;
  lvx_engine::VideoFrameType kind = lvx_engine::kDeltaFrame;
  jlong before = ThreadAllocatedBytes(env);
  for (auto _ : state) {
    benchmark::DoNotOptimize(encoder.Encode(image, nullptr, kind, 0));
  }
  double perPicture = static_cast<double>(ThreadAllocatedBytes(env) - before) /
                      static_cast<double>(state.iterations());
  state.counters["java_bytes_per_picture"] = perPicture;
  state.counters["java_MB_per_s_at_30fps"] = perPicture * 30 / 1e6;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(picture.size()));
  encoder.Release();
  TazorMediacodecJavaEncoder::SetJavaObjects(nullptr, nullptr);
}
BENCHMARK(BM_HardwareRawPicture)
    ->Args({1280, 720})
    ->Args({1920, 1080})
    ->Unit(benchmark::kMicrosecond);

}  // namespace

// The screen-sharing road as the application walks it, through the exports
// only: the JNI entry in a real Java VM, MMVInit, an air-aux channel opened and
// started, the demo's desktop pictures handed over at 30 fps, and every encoded
// frame taken from the air-aux send function. ffmpeg decodes what left, ffprobe
// reads its size; after the stop frames are counted, not sent.
#include <gtest/gtest.h>
#include <jni.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "desktop_scene.h"
#include "jvm_fixture.h"
#include "open_record.h"
#include "mmv_api.h"
#include "mmv_instance.h"
#include "scratch_dir.h"
#include "test_support.h"

namespace {

constexpr uint32_t kWidth = 640;
constexpr uint32_t kHeight = 480;
constexpr int kFps = 30;
constexpr int kPictures = 90;

struct AirAuxFrames {
  std::mutex mutex;
  std::vector<uint8_t> stream;
  std::vector<uint32_t> stamps;
  std::vector<uint32_t> sizes;
};
AirAuxFrames g_frames;

int TakeFrame(const uint8_t *pucData, uint32_t uiDataLen, MMV_AIR_AUX_FRAME_INFO *pstInfo,
              void *pReserved)
{
  std::lock_guard<std::mutex> lock(g_frames.mutex);
  g_frames.stream.insert(g_frames.stream.end(), pucData, pucData + uiDataLen);
  g_frames.stamps.push_back(pstInfo->uiTimeStamp);
  g_frames.sizes.push_back(pstInfo->uiWidth << 16 | pstInfo->uiHeight);
  EXPECT_EQ(pReserved, nullptr);
  return 0;
}

size_t FramesTaken()
{
  std::lock_guard<std::mutex> lock(g_frames.mutex);
  return g_frames.stamps.size();
}

// Run-time reports of the inspection thread, as the media service keeps them.
std::mutex g_reportsMutex;
std::vector<MMV_RUNTIME_INFO> g_reports;

int OnEvent(MMV_HANDLE, uint32_t uiEventId, uint64_t, void *pParam, uint32_t uiParamLen)
{
  if (uiEventId == MMV_RUNTIME_PARAMS && uiParamLen == sizeof(MMV_RUNTIME_INFO)) {
    std::lock_guard<std::mutex> lock(g_reportsMutex);
    g_reports.push_back(*static_cast<const MMV_RUNTIME_INFO *>(pParam));
  }
  return 0;
}

// The application's Java side: its context handed to the library's JNI entry.
jint HandOverJavaObjects()
{
  JNIEnv *env = corvane_test::Env();
  jclass contextClass = env->FindClass("android/content/Context");
  jobject context = env->NewObject(contextClass, env->GetMethodID(contextClass, "<init>", "()V"));
  jclass sdk = env->FindClass("com/zelvor/mivo/corvanesdk/jni/CorvaneSdkJni");
  // Loading the class loads the library (System.loadLibrary), the very one
  // this binary links, and binds its JNI entry as on a phone.
  if (sdk == nullptr) {
    env->ExceptionDescribe();
    env->ExceptionClear();
    ADD_FAILURE() << "no CorvaneSdkJni class";
    return -1;
  }
  jobject caller = env->NewObject(sdk, env->GetMethodID(sdk, "<init>", "()V"));
  jint result = env->CallIntMethod(
      caller, env->GetMethodID(sdk, "corvaneSetAndroidObject", "(Landroid/content/Context;)I"),
      context);
  env->DeleteLocalRef(caller);
  env->DeleteLocalRef(sdk);
  env->DeleteLocalRef(contextClass);
  return result;
}

MMV_OPEN_PARAMS AirAuxOpenRecord()
{
  MMV_OPEN_PARAMS p = mmv_test::VirtualSourceRecord(kWidth, kHeight, kFps);
  p.uiFlag = MMV_DEVICE_DATA;
  p.fnAirAuxSendFunc = TakeFrame;
  p.uiBitRate = 1500;
  p.uiMinBitRate = 200;
  p.uiMaxBitRate = 2000;
  p.fnEventCallback = OnEvent;
  p.ulUserData = 1;
  p.enMediaType = MMV_MEDIA_TYPE_AIRAUX;
  return p;
}

template <typename Pred>
bool WaitUntil(Pred pred, std::chrono::milliseconds bound)
{
  auto end = std::chrono::steady_clock::now() + bound;
  while (!pred()) {
    if (std::chrono::steady_clock::now() > end) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

TEST(AirAuxRoad, DesktopPicturesLeaveAsDecodableH264WithTheirTimeStamps)
{
  REQUIRE_TOOL("ffmpeg");
  REQUIRE_TOOL("ffprobe");
  corvane_test::ScratchDir dir;
  ASSERT_NE(corvane_test::Jvm(), nullptr);
  ASSERT_EQ(HandOverJavaObjects(), 0);

  std::string logDir = dir.path();
  MMV_INIT_PARAMS init = {&logDir[0]};
  ASSERT_EQ(MMVSetLog(1, 4), 0u);
  ASSERT_EQ(MMVInit(&init), 0u);

  MMV_HANDLE h = nullptr;
  ASSERT_EQ(MMVOpenChannel(&h), 0u);
  MMV_OPEN_PARAMS open = AirAuxOpenRecord();
  ASSERT_EQ(MMVOpenWithSwitch(h, &open, 5), 0u);
  ASSERT_EQ(MMVStartWithSwitch(h, 5), 0u);

  // The application's own thread hands a picture every frame period.
  example::DesktopScene scene(static_cast<int>(kWidth), static_cast<int>(kHeight));
  auto next = std::chrono::steady_clock::now();
  for (int n = 0; n < kPictures; n++) {
    const std::vector<uint8_t> &rgb = scene.Draw(n);
    EXPECT_EQ(MMVSetBitmap(rgb.data(), rgb.size(), kWidth, kHeight), 0u);
    next += std::chrono::milliseconds(1000 / kFps);
    std::this_thread::sleep_until(next);
  }
  EXPECT_TRUE(WaitUntil([] { return FramesTaken() >= kPictures / 2; }, std::chrono::seconds(10)))
      << FramesTaken() << " frames";

  ASSERT_EQ(MMVStopWithSwitch(h, 5), 0u);
  const size_t sentAtStop = FramesTaken();
  // Pictures after the stop reach no encoder; a frame still in the encoder
  // is counted and stamped, not sent.
  const std::vector<uint8_t> &rgb = scene.Draw(kPictures);
  MMVSetBitmap(rgb.data(), rgb.size(), kWidth, kHeight);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(FramesTaken(), sentAtStop);
  const MMV_INSTANCE *mmv = static_cast<const MMV_INSTANCE *>(h);
  const uint32_t uiCounted = __atomic_load_n(&mmv->uiAirAuxFrameCount, __ATOMIC_ACQUIRE);
  EXPECT_GE(uiCounted, sentAtStop);

  // The channel closes as the media service closes it, the instance ends, and
  // the handle is no instance any more.
  EXPECT_EQ(MMVCloseWithSwitch(h, 5), 0u);
  EXPECT_EQ(MMVCloseChannel(h), 0u);
  EXPECT_EQ(MMVStartWithSwitch(h, 5), 1u);
  EXPECT_EQ(MMVExit(), 0u);

  std::vector<uint8_t> stream;
  std::vector<uint32_t> stamps;
  std::vector<uint32_t> sizes;
  {
    std::lock_guard<std::mutex> lock(g_frames.mutex);
    stream = g_frames.stream;
    stamps = g_frames.stamps;
    sizes = g_frames.sizes;
  }
  ASSERT_FALSE(stamps.empty());
  RecordProperty("frames_sent", static_cast<int>(stamps.size()));
  RecordProperty("frames_counted", static_cast<int>(uiCounted));
  for (size_t i = 0; i < stamps.size(); i++) {
    EXPECT_EQ(stamps[i], 9000u * i) << "frame " << i;
    EXPECT_EQ(sizes[i], kWidth << 16 | kHeight) << "frame " << i;
  }

  // While the encoder ran, the run-time report named the picture the engine encoded.
  bool named = false;
  {
    std::lock_guard<std::mutex> lock(g_reportsMutex);
    for (const MMV_RUNTIME_INFO &r : g_reports) {
      named = named || (r.uiWidth == kWidth && r.uiHeight == kHeight &&
                        std::string(r.acResolution) == "VGA" && std::string(r.acProfile) == "BP");
    }
  }
  EXPECT_TRUE(named);

  // The frames, back to back, are an Annex-B stream that decodes without error.
  const std::string file = dir.File("air_aux.h264");
  FILE *out = fopen(file.c_str(), "wb");
  ASSERT_NE(out, nullptr);
  ASSERT_EQ(fwrite(stream.data(), 1, stream.size(), out), stream.size());
  fclose(out);
  bool ok = false;
  std::string errors =
      corvane_test::Shell("ffmpeg -v error -xerror -i '" + file + "' -f null - 2>&1", &ok);
  EXPECT_TRUE(ok) << errors;
  EXPECT_EQ(errors, "");
  std::string probe = corvane_test::Shell(
      "ffprobe -v error -count_frames -select_streams v:0 -show_entries "
      "stream=width,height,nb_read_frames -of csv=p=0 '" +
      file + "'");
  EXPECT_EQ(probe, std::to_string(kWidth) + "," + std::to_string(kHeight) + "," +
                       std::to_string(stamps.size()) + "\n");
}

}  // namespace

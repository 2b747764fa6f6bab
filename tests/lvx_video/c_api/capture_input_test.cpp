// The picture path: the refusals in their order, RGB24 pictures reaching the
// capture output as libyuv's I420 of them, the caller's length kept for JPEG,
// and pictures racing a handle's deletion.
#include <gtest/gtest.h>
#include <libyuv/compare.h>
#include <libyuv/convert.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "capture_api_fixture.h"
#include "lvx_v_handle_hooks.h"
#include "vie_capture.h"

namespace capture_test {
namespace {

// A picture that differs with index: bands of colour over a gradient.
std::vector<uint8_t> Rgb24(int width, int height, int index)
{
  std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      uint8_t *p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
      p[0] = static_cast<uint8_t>(x * 255 / width);
      // Bands 16 rows high that move up one band with each index: row 40 of picture 3 gives (2 +
      // 3) % 8 * 32 = 160. Neighbouring pictures thus differ in every row, so a stale or swapped
      // one shows.
      p[1] = static_cast<uint8_t>(((y / 16 + index) % 8) * 32);
      p[2] = static_cast<uint8_t>((x + y + index * 7) & 0xff);
    }
  }
  return rgb;
}

// The reference picture, its three planes packed without padding. For 320 x 240 that is 115200
// bytes, with U at 76800 and V at 96000; the halved sizes and strides need an even width and
// height.
std::vector<uint8_t> LibyuvI420(const std::vector<uint8_t> &rgb, int width, int height)
{
  std::vector<uint8_t> i420(static_cast<size_t>(width) * height * 3 / 2);
  uint8_t *u = i420.data() + width * height;
  uint8_t *v = u + width * height / 4;
  libyuv::RGB24ToI420(rgb.data(), width * 3, i420.data(), width, u, width / 2, v, width / 2, width,
                      height);
  return i420;
}

// What KeepOutput has received. Both vectors grow in one locked step, so frames[i] and bytes[i]
// belong to the same picture; the mutex guards them both.
struct Hooked {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<_LVX_V_FRAME> frames;
  std::vector<std::vector<uint8_t>> bytes;
};
// Global because the hook is a plain function that cannot capture the fixture. It outlives each
// test, hence the clearing in SetUp.
Hooked g_hooked;

void KeepOutput(uint64_t, _LVX_V_DATA_HOOK_PID, _LVX_V_FRAME *frame)
{
  std::lock_guard<std::mutex> lock(g_hooked.mutex);
  g_hooked.frames.push_back(*frame);
  // A deep copy: the record's pcData pointer is not relied on after the hook returns, so checks
  // read bytes, and only format and size from frames.
  g_hooked.bytes.emplace_back(frame->pcData, frame->pcData + frame->uiDataLen);
  g_hooked.changed.notify_all();
}

class CaptureInputTest : public CaptureApiTest {
 protected:
  void SetUp() override
  {
    CaptureApiTest::SetUp();
    std::lock_guard<std::mutex> lock(g_hooked.mutex);
    g_hooked.frames.clear();
    g_hooked.bytes.clear();
  }
  // A hook in the handle's slot, as the hook export sets it.
  void Hook(LVX_V_HANDLE h, _LVX_V_DATA_HOOK_PID point)
  {
    STRU_CAPTURE_HANDLE *handle = static_cast<STRU_CAPTURE_HANDLE *>(h);
    gstGlobalInfo.pApiMutex->Enter();
    const int ret = point == LVX_V_HOOK_CAPTURE_INPUT
                        ? VideoCapture_CaptureInput_RegisterHook(7, handle, KeepOutput)
                        : VideoCapture_CaptureOutput_RegisterHook(7, handle, KeepOutput);
    gstGlobalInfo.pApiMutex->Leave();
    // Checked only after Leave, since a failing ASSERT returns at once and would otherwise keep
    // the API mutex held.
    ASSERT_EQ(0, ret);
  }
  size_t HookedCount()
  {
    std::lock_guard<std::mutex> lock(g_hooked.mutex);
    return g_hooked.frames.size();
  }
  // Counts pictures since SetUp, including those that came before the call, so a hook that ran
  // early is not missed. False after ten seconds without enough of them.
  bool WaitForFrames(size_t count)
  {
    std::unique_lock<std::mutex> lock(g_hooked.mutex);
    return g_hooked.changed.wait_for(lock, std::chrono::seconds(10),
                                     [&] { return g_hooked.frames.size() >= count; });
  }
};

TEST_F(CaptureInputTest, RefusalsComeInTheirOrderWithTheirCodes)
{
  LVX_V_HANDLE started = External();
  LVX_V_HANDLE idle = External();
  ASSERT_EQ(0, LVX_V_Capture_Start(started));
  std::vector<uint8_t> rgb = Rgb24(100, 100, 0);
  // Its address serves as a handle that is not null but that the table does not hold. The area and
  // format rows use it too: getting LVX_V_ERR_PARAM there shows that those checks come before the
  // handle lookup.
  int unknown = 0;
  const struct {
    const char *what;
    LVX_V_HANDLE handle;
    _LVX_V_FRAME frame;
    bool nullFrame;
    int code;
    const char *line;
  } cases[] = {
      {"null record", started, {}, true, LVX_V_ERR_PARAM, "pstFrame is NULL or pcData is NULL"},
      {"null data",
       started,
       {LVX_V_IMAGE_RGB24, 100, 100, nullptr, 30000},
       false,
       LVX_V_ERR_PARAM,
       "pstFrame is NULL or pcData is NULL"},
      {"no length",
       started,
       {LVX_V_IMAGE_RGB24, 100, 100, rgb.data(), 0},
       false,
       LVX_V_ERR_PARAM,
       "uiDataLen = 0!"},
      {"null handle",
       nullptr,
       {LVX_V_IMAGE_RGB24, 100, 100, rgb.data(), 30000},
       false,
       LVX_V_ERR_HANDLE,
       "hCapHandle is NULL!"},
      {"area too small",
       &unknown,
       {LVX_V_IMAGE_RGB24, 100, 80, rgb.data(), 30000},
       false,
       LVX_V_ERR_PARAM,
       "input width(100) or height(80) is invalid!Range[90*90, 3840*2160]"},
      {"area too large",
       started,
       {LVX_V_IMAGE_RGB24, 3840, 2161, rgb.data(), 30000},
       false,
       LVX_V_ERR_PARAM,
       "input width(3840) or height(2161) is invalid!"},
      {"format",
       &unknown,
       {LVX_V_IMAGE_ARGB4444, 100, 100, rgb.data(), 30000},
       false,
       LVX_V_ERR_PARAM,
       "input rawType(204) is invalid!"},
      {"unknown handle",
       &unknown,
       {LVX_V_IMAGE_RGB24, 100, 100, rgb.data(), 30000},
       false,
       LVX_V_ERR_HANDLE,
       "has been deleted by another thread"},
      {"not started",
       idle,
       {LVX_V_IMAGE_RGB24, 100, 100, rgb.data(), 30000},
       false,
       LVX_V_ERR_NOT_STARTED,
       "has not started!"},
      {"area 8100", started, {LVX_V_IMAGE_RGB24, 100, 81, rgb.data(), 24300}, false, 0, nullptr},
  };
  for (const auto &c : cases) {
    _LVX_V_FRAME frame = c.frame;
    EXPECT_EQ(c.code, LVX_V_Capture_InputData(c.handle, c.nullFrame ? nullptr : &frame)) << c.what;
  }
  // The table lookup's line is the interface's own (api file); the picture
  // path's lines go to the error file.
  const std::string lines = LogFile(LVX_V_LOG_ERROR) + LogFile(LVX_V_LOG_API);
  for (const auto &c : cases) {
    if (c.line != nullptr) {
      EXPECT_NE(std::string::npos, lines.find(c.line)) << c.what;
    }
  }
  EXPECT_NE(std::string::npos, lines.find("failed, err = -268435455."));
}

TEST_F(CaptureInputTest, RGB24PicturesReachTheCaptureOutputAsLibyuvsI420)
{
  constexpr int kW = 320;
  constexpr int kH = 240;
  constexpr int kPictures = 5;
  LVX_V_HANDLE h = External();
  // Set before the start, so that the first picture is already seen and frame i matches reference
  // i.
  Hook(h, LVX_V_HOOK_CAPTURE_OUTPUT);
  ASSERT_EQ(0, LVX_V_Capture_Start(h));
  std::vector<std::vector<uint8_t>> references;
  for (int i = 0; i < kPictures; ++i) {
    std::vector<uint8_t> rgb = Rgb24(kW, kH, i);
    references.push_back(LibyuvI420(rgb, kW, kH));
    _LVX_V_FRAME frame = {LVX_V_IMAGE_RGB24, kW, kH, rgb.data(), static_cast<uint32_t>(rgb.size())};
    ASSERT_EQ(0, LVX_V_Capture_InputData(h, &frame));
    // One picture at a time: the capture thread keeps only the newest.
    ASSERT_TRUE(WaitForFrames(static_cast<size_t>(i) + 1)) << i;
  }
  std::lock_guard<std::mutex> lock(g_hooked.mutex);
  for (int i = 0; i < kPictures; ++i) {
    const _LVX_V_FRAME &f = g_hooked.frames[i];
    EXPECT_EQ(LVX_V_IMAGE_I420, f.eFormat);
    ASSERT_EQ(static_cast<uint32_t>(kW), f.uiWidth);
    ASSERT_EQ(static_cast<uint32_t>(kH), f.uiHeight);
    // Must hold before the comparison, which reads whole planes of both buffers by the expected
    // size, whatever they really contain.
    ASSERT_EQ(references[i].size(), g_hooked.bytes[i].size());
    const uint8_t *a = g_hooked.bytes[i].data();
    const uint8_t *b = references[i].data();
    const double psnr =
        libyuv::I420Psnr(a, kW, a + kW * kH, kW / 2, a + kW * kH * 5 / 4, kW / 2, b, kW,
                         b + kW * kH, kW / 2, b + kW * kH * 5 / 4, kW / 2, kW, kH);
    // A bound rather than equal bytes leaves room for rounding. 45 dB means a mean squared error
    // of about 65025 / 10^4.5 = 2.06, while the green bands of a neighbouring picture are off by
    // at least 32.
    EXPECT_GT(psnr, 45.0) << i;
  }
}

TEST_F(CaptureInputTest, AJpegPictureIsHandedOverWithTheCallersLength)
{
  LVX_V_HANDLE h = External();
  ASSERT_EQ(0, LVX_V_Capture_Start(h));
  // Far shorter than 640 x 480 x 3 / 2: the engine must read no more of it.
  std::vector<uint8_t> jpeg(1000, 0x5a);
  _LVX_V_FRAME frame = {LVX_V_IMAGE_JPEG, 640, 480, jpeg.data(),
                        static_cast<uint32_t>(jpeg.size())};
  EXPECT_NE(0, LVX_V_Capture_InputData(h, &frame));
  // Refused by the engine's own length check, not by a read past the buffer.
  const std::string errors = LogFile(LVX_V_LOG_ERROR);
  // The 1000 in the line shows that the caller's length travelled down to the engine, not one
  // worked out from the size, which would be 460800 for 640 x 480 at 3 / 2 bytes a pixel.
  EXPECT_NE(std::string::npos, errors.find("uiDataLen:1000 is less than"));
  EXPECT_NE(std::string::npos, errors.find("failed!"));
}

TEST_F(CaptureInputTest, ADeletedHandlesInputHookSeesNoFurtherPictures)
{
  // The input hook of an external handle sees every app-fed device's pictures:
  // deleting its handle must take it out of the engine.
  LVX_V_HANDLE first = External();
  Hook(first, LVX_V_HOOK_CAPTURE_INPUT);
  ASSERT_EQ(0, LVX_V_Capture_Delete(first));
  LVX_V_HANDLE second = External();
  ASSERT_EQ(0, LVX_V_Capture_Start(second));
  std::vector<uint8_t> rgb = Rgb24(96, 96, 0);
  // 96 x 96 = 9216 is above the smallest area, so the picture is not refused before it could meet
  // a hook.
  _LVX_V_FRAME frame = {LVX_V_IMAGE_RGB24, 96, 96, rgb.data(), static_cast<uint32_t>(rgb.size())};
  ASSERT_EQ(0, LVX_V_Capture_InputData(second, &frame));
  // The second handle never got a hook of its own, so a kept frame could only come through the
  // deleted one's.
  EXPECT_EQ(0u, HookedCount());
}

TEST_F(CaptureInputTest, PicturesRacingDeletionAndRecreationGetACodeEachTime)
{
  std::vector<uint8_t> rgb = Rgb24(160, 120, 0);
  // Shared with the feeder thread, which loads it anew for each picture and may therefore hold a
  // handle that is deleted before or during its call.
  std::atomic<LVX_V_HANDLE> current{External()};
  ASSERT_EQ(0, LVX_V_Capture_Start(current.load()));
  std::atomic<bool> stop{false};
  std::atomic<int> unexpected{0};
  std::thread feeder([&] {
    _LVX_V_FRAME frame = {LVX_V_IMAGE_RGB24, 160, 120, rgb.data(),
                          static_cast<uint32_t>(rgb.size())};
    while (!stop.load()) {
      const int ret = LVX_V_Capture_InputData(current.load(), &frame);
      // Both codes are legitimate here. Until the new handle is stored, the feeder goes on using
      // the deleted one and gets LVX_V_ERR_HANDLE; should the new record land on the old address,
      // it can be found before its start and give LVX_V_ERR_NOT_STARTED.
      if (ret != 0 && ret != LVX_V_ERR_HANDLE && ret != LVX_V_ERR_NOT_STARTED) {
        unexpected.fetch_add(1);
      }
    }
  });
  for (int round = 0; round < 40; ++round) {
    LVX_V_HANDLE old = current.load();
    ASSERT_EQ(0, LVX_V_Capture_Delete(old));
    LVX_V_HANDLE fresh = nullptr;
    ASSERT_EQ(0, LVX_V_Capture_Create(&fresh, nullptr, 0));
    ASSERT_EQ(0, LVX_V_Capture_Start(fresh));
    // Published only once started, so a feeder that loads the new value has a handle ready for
    // pictures.
    current.store(fresh);
  }
  stop.store(true);
  // The feeder uses rgb and the atomics of this frame by reference, and its count is final only
  // after the join.
  feeder.join();
  EXPECT_EQ(0, unexpected.load());
}

}  // namespace
}  // namespace capture_test

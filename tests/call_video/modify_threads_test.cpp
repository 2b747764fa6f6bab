// Changes of a running air-aux instance while its capture thread paces itself
// by the encoder rate, the engine encodes and the application hands pictures:
// the changes race none of them and frames leave after each.
#include <gtest/gtest.h>
#include <string.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "engine_up_fixture.h"
#include "mmv_api.h"
#include "mmv_instance.h"

namespace {

// Every picture handed in has the size the engine was brought up with, so the RGB buffer below is
// width times height times 3 bytes.
constexpr uint32_t kWidth = mmv_test::kEngineWidth;
constexpr uint32_t kHeight = mmv_test::kEngineHeight;
// The encoder bit 4 together with the capture bit 1, so one open and one start cover both ends of
// the air-aux path.
constexpr uint32_t kAirAux = 5;

std::atomic<size_t> g_taken{0};

// Called by the library while the test thread reads the count, so the counter is atomic and
// nothing else is shared.
int CountFrame(const uint8_t *, uint32_t uiDataLen, MMV_AIR_AUX_FRAME_INFO *, void *)
{
  EXPECT_GT(uiDataLen, 0u);
  g_taken.fetch_add(1);
  return 0;
}

// Polls every 10 ms until three more frames than before are counted, for at most 10 seconds: with
// before at 40 it returns true once the count reaches 43. One or two frames already under way at
// the change are therefore not enough.
bool FramesAfter(size_t before)
{
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (g_taken.load() < before + 3) {
    if (std::chrono::steady_clock::now() > end) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

using ModifyThreads = mmv_test::EngineUp;

TEST_F(ModifyThreads, ChangesOfARunningInstanceRaceNoThread)
{
  MMV_HANDLE h = nullptr;
  ASSERT_EQ(0u, MMVOpenChannel(&h));
  MMV_OPEN_PARAMS open = mmv_test::EngineRecord(MMV_DEVICE_DATA, MMV_MEDIA_TYPE_AIRAUX);
  open.fnAirAuxSendFunc = CountFrame;
  ASSERT_EQ(0u, MMVOpenWithSwitch(h, &open, kAirAux));
  ASSERT_EQ(0u, MMVStartWithSwitch(h, kAirAux));

  std::atomic<bool> done{false};
  std::thread pictures([&done] {
    std::vector<uint8_t> rgb(kWidth * kHeight * 3);
    auto next = std::chrono::steady_clock::now();
    for (int n = 0; !done.load(); n++) {
      // The fill value is cut to a byte, so picture 37 (259) is filled with 3; neighbouring
      // pictures always differ by 7 modulo 256.
      memset(rgb.data(), n * 7, rgb.size());
      EXPECT_EQ(0u, MMVSetBitmap(rgb.data(), rgb.size(), kWidth, kHeight));
      // An absolute deadline keeps the 33 ms pace, since the time spent in MMVSetBitmap is not
      // added to the period.
      next += std::chrono::milliseconds(33);
      std::this_thread::sleep_until(next);
    }
  });
  ASSERT_TRUE(FramesAfter(0));

  MMV_CODEC codec;
  memset(&codec, 0, sizeof(codec));
  codec.uiWidth = 160;
  codec.uiHeight = 120;
  codec.uiMinWidth = 160;
  codec.uiMinHeight = 120;
  codec.usFrameRate = 15;
  codec.uiMinFrameRate = 5;
  codec.uiBitRate = 600;
  codec.uiMinBitRate = 200;
  codec.uiMaxBitRate = 800;
  // Read before the change, as the count is never reset and FramesAfter measures from this value.
  size_t before = g_taken.load();
  EXPECT_EQ(0u, MMVModifyCodec(h, &codec, 1));
  EXPECT_TRUE(FramesAfter(before)) << "after the codec change";

  MMV_CHAN_PARAMS chan;
  memset(&chan, 0, sizeof(chan));
  chan.uiEncWidth = kWidth;
  chan.uiEncHeight = kHeight;
  chan.usFrameRate = 30;
  chan.uiBitRate = 800;
  chan.uiMinBitRate = 200;
  chan.uiMaxBitRate = 1000;
  chan.uiMinFrameRate = 5;
  before = g_taken.load();
  EXPECT_EQ(0u, MMVUpdateChanParams(h, &chan, 4));
  EXPECT_TRUE(FramesAfter(before)) << "after the channel update";

  // The data source: the air-aux capture is stopped (its thread joined),
  // closed and made anew as data while the encoder runs on.
  MMV_DEVICE dev;
  memset(&dev, 0, sizeof(dev));
  dev.uiFlag = MMV_DEVICE_DATA;
  const MMV_INSTANCE *pstMmv = static_cast<const MMV_INSTANCE *>(h);
  EXPECT_EQ(0u, MMVModifyDevice(h, &dev));
  EXPECT_EQ(pstMmv->enCaptureType, static_cast<uint32_t>(MMV_CAPTURE_TYPE_DATA));
  // Other threads run on while the test looks at the status, hence the atomic load; bit 1 set
  // means the capture counts as started again.
  EXPECT_EQ(__atomic_load_n(&pstMmv->ulStartedStatus, __ATOMIC_ACQUIRE) & 1u, 1u);
  EXPECT_EQ(0u, MMVModifyTrans(h, nullptr));

  // The picture thread holds a reference to done and calls into the library, so it is joined
  // before the instance is closed.
  done = true;
  pictures.join();
  EXPECT_EQ(0u, MMVCloseWithSwitch(h, kAirAux));
  EXPECT_EQ(0u, MMVCloseChannel(h));
}

}  // namespace

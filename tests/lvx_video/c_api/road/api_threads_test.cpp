// Several caller threads on one engine, as the video call interface has them
// (the engine brought up as its init brings it up, without the Java VM, so
// that the suite runs under TSan):
// its capture thread feeding pictures, its inspection thread polling the
// statistics, a setter changing the encoder's parameters, and a capture
// handle deleted and made again while pictures are handed to it. Every call
// must return one of its codes; the sanitizers judge races, and a deadlock
// would never finish.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "api_road.h"
#include "c_api_engine_up.h"
#include "road_pictures.h"
#include "scratch_dir.h"

namespace lvx_test {
namespace {

constexpr int kRounds = 40;
constexpr uint32_t kWidth = 640;
constexpr uint32_t kHeight = 360;

class CountingSink : public PacketSink {
 public:
  void Packet(int32_t, const uint8_t *, uint32_t) override
  {
    packets_.fetch_add(1);
  }
  int Packets() const
  {
    return packets_.load();
  }

 private:
  std::atomic<int> packets_{0};
};

// The codes each thread saw that its call may not return.
class Codes {
 public:
  void Check(const char *call, int code, const std::set<int> &allowed)
  {
    if (allowed.count(code) == 0) {
      std::lock_guard<std::mutex> lock(mutex_);
      wrong_.push_back(std::string(call) + " " + std::to_string(code));
    }
  }
  std::vector<std::string> Wrong()
  {
    std::lock_guard<std::mutex> lock(mutex_);
    return wrong_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> wrong_;
};

class EngineUp {
 public:
  explicit EngineUp(const std::string &logDir) : up_(capture_test::BringUpEngine(logDir)) {}
  ~EngineUp()
  {
    capture_test::TakeDownEngine();
  }
  bool Up() const
  {
    return up_;
  }

 private:
  bool up_;
};

_LVX_V_FRAME Rgb24(std::vector<uint8_t> &rgb)
{
  return {LVX_V_IMAGE_RGB24, kWidth, kHeight, rgb.data(), static_cast<uint32_t>(rgb.size())};
}

TEST(ApiThreadsTest, CallersOnEveryFamilyAtOnceEachGetOneOfTheirCodes)
{
  corvane_test::ScratchDir dir;
  EngineUp engine(dir.path());
  ASSERT_TRUE(engine.Up());
  CountingSink sink;
  ApiRoad road({kWidth, kHeight, 0, &sink});
  ASSERT_EQ("", road.Failure());
  Codes codes;
  std::atomic<LVX_V_HANDLE> spare{nullptr};
  std::atomic<bool> recreating{true};

  std::vector<std::thread> threads;
  // The capture thread: a picture a frame period.
  threads.emplace_back([&] {
    std::vector<uint8_t> rgb = ScreenPicture(kWidth, kHeight, 0);
    for (int i = 0; i < kRounds; ++i) {
      _LVX_V_FRAME frame = Rgb24(rgb);
      codes.Check("LVX_V_Capture_InputData", LVX_V_Capture_InputData(road.Capture(), &frame), {0});
      std::this_thread::sleep_for(std::chrono::milliseconds(34));
    }
  });
  // The inspection thread.
  threads.emplace_back([&] {
    for (int i = 0; i < kRounds; ++i) {
      _LVX_V_ENC_STATISTICS statistics{};
      codes.Check("LVX_V_Encoder_GetStatistics",
                  LVX_V_Encoder_GetStatistics(road.Encoder(), i % 4, &statistics), {0});
      LVX_V_ENC_CHR_STATISTICS chr{};
      codes.Check("LVX_V_Encoder_GetChrStatistics",
                  LVX_V_Encoder_GetChrStatistics(road.Encoder(), &chr), {0});
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });
  // A setter: the bit rate up and down on the running channel.
  threads.emplace_back([&] {
    for (int i = 0; i < kRounds / 4; ++i) {
      _LVX_V_ENC_PARAMS params = EncParams(kWidth, kHeight, 0);
      params.uiBitRate = i % 2 == 0 ? 800 : 1500;
      params.uiMaxBitRate = params.uiBitRate * 3 / 2;
      params.uiSendBitRate = params.uiBitRate;
      codes.Check("LVX_V_Encoder_SetParams", LVX_V_Encoder_SetParams(road.Encoder(), &params), {0});
      std::this_thread::sleep_for(std::chrono::milliseconds(60));
    }
  });
  // A second external capture handle, deleted and made again...
  threads.emplace_back([&] {
    for (int i = 0; i < kRounds / 4; ++i) {
      LVX_V_HANDLE handle = nullptr;
      codes.Check("LVX_V_Capture_Create", LVX_V_Capture_Create(&handle, nullptr, 0), {0});
      codes.Check("LVX_V_Capture_Start", LVX_V_Capture_Start(handle), {0});
      spare.store(handle);
      std::this_thread::sleep_for(std::chrono::milliseconds(40));
      codes.Check("LVX_V_Capture_Delete", LVX_V_Capture_Delete(handle), {0});
    }
    recreating.store(false);
  });
  // ... while pictures keep going to whichever handle was last made: it may
  // be gone, or made again and not started yet.
  threads.emplace_back([&] {
    std::vector<uint8_t> rgb = ScreenPicture(kWidth, kHeight, 1);
    while (recreating.load()) {
      _LVX_V_FRAME frame = Rgb24(rgb);
      codes.Check("LVX_V_Capture_InputData (spare)", LVX_V_Capture_InputData(spare.load(), &frame),
                  {0, LVX_V_ERR_HANDLE, LVX_V_ERR_NOT_STARTED});
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  });
  for (std::thread &thread : threads) {
    thread.join();
  }
  EXPECT_EQ(std::vector<std::string>(), codes.Wrong());
  EXPECT_GT(sink.Packets(), 0);
}

}  // namespace
}  // namespace lvx_test

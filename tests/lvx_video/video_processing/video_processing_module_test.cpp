// The module facade: its records, its fixed answers, what it forwards, and
// its lock around every operation.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "vpm_test_util.h"
#include "video_processing.h"

using namespace lvx_engine;
using image_test::I420Size;
using image_test::RandomBytes;
using vpm_test::Fill;
using vpm_test::RecordingFramerateCB;

namespace {

class ModuleTest : public lvx_test::TracedTest {
 protected:
  void SetUp() override
  {
    TracedTest::SetUp();
    module_ = VideoProcessingModule::Create(0x00020005);
  }
  void TearDown() override
  {
    VideoProcessingModule::Destroy(module_);
    TracedTest::TearDown();
  }
  VideoProcessingModule *module_ = nullptr;
};

}  // namespace

TEST_F(ModuleTest, CreateAndDestroyAreTraced)
{
  VideoProcessingModule *module = VideoProcessingModule::Create(77);
  ASSERT_NE(module, nullptr);
  EXPECT_EQ(VideoProcessingModule::Destroy(module), 0);
  Flush();
  EXPECT_EQ(sink_.Count("VideoProcessingModule::Create()"), 2);  // with the fixture's
  EXPECT_EQ(sink_.Count("Created"), 2);
  EXPECT_EQ(sink_.Count("VideoProcessingModule::destroy()"), 1);
  EXPECT_EQ(sink_.Count("Destroyed"), 1);

  sink_.Clear();
  EXPECT_EQ(VideoProcessingModule::Destroy(nullptr), 0);
  Flush();
  EXPECT_TRUE(sink_.RecordsBesideTheWriter().empty());
}

TEST_F(ModuleTest, IsNoProcessThreadModule)
{
  EXPECT_EQ(module_->TimeUntilNextProcess(), -1);
  EXPECT_EQ(module_->Process(), -1);
}

TEST_F(ModuleTest, ForwardsToThePreprocessor)
{
  // Operations without a result of their own answer 0.
  EXPECT_EQ(module_->EnableTemporalDecimation(1), 0);
  EXPECT_EQ(module_->EnableContentAnalysis(0), 0);
  EXPECT_EQ(module_->SetEnable16BitCrop(1), 0);
  EXPECT_EQ(module_->SetTargetCodecType(kVideoCodecH264), 0);
  EXPECT_EQ(module_->SetInputFrameResampleMode(kBiLinear), 0);
  EXPECT_EQ(module_->SetUpResampleCallback(nullptr), 0);
  EXPECT_EQ(module_->EnableMirrorLeftRight(0), 0);
  EXPECT_EQ(module_->Reset(), 0);
  // The others answer what the preprocessor answers.
  EXPECT_EQ(module_->SetTargetResolution(640, 360, 0), -3);
  EXPECT_EQ(module_->SetMaxFrameRate(0), -3);
  EXPECT_EQ(module_->SetMaxFrameRate(25), 0);
  EXPECT_EQ(module_->TargetFrameRate(), 25);
  EXPECT_EQ(module_->PreprocessFrame(nullptr, nullptr, 1), -3);
  ASSERT_NE(module_->ContentMetrics(), nullptr);
  EXPECT_EQ(module_->ContentMetrics()->motionMagnitude, 0.0f);

  RecordingFramerateCB cap;
  EXPECT_EQ(module_->RegisterFramerateCB(&cap), 0);
  ASSERT_EQ(module_->SetTargetResolution(1920, 1088, 20), 0);
  EXPECT_EQ(cap.calls, (std::vector<std::pair<int, int>>{{5, 20}}));  // the channel part
  EXPECT_EQ(module_->TargetFrameRate(), 20);

  // A fresh module keeps its first frame.
  VideoFrame in;
  Fill(in, 1920, 1080, RandomBytes(I420Size(1920, 1080), 1));
  VideoFrame *out = &in;
  ASSERT_EQ(module_->PreprocessFrame(&in, &out, 1), 0);
  ASSERT_NE(out, &in);
  EXPECT_EQ(out->_width2, 1920u);
  EXPECT_EQ(out->_height2, 1080u);
  EXPECT_EQ(module_->DecimatedWidth(kVieStatusCurrent), 1920);
  EXPECT_EQ(module_->DecimatedHeight(kVieStatusCurrent), 1080);
  EXPECT_EQ(module_->RegisterFramerateCB(nullptr), 0);
}

namespace {

// On its frame-rate call (made with the module's lock held) it has another
// thread call the module and reports whether that call got through.
class LockProbe : public vpm_test::RecordingFramerateCB {
 public:
  explicit LockProbe(VideoProcessingModule *module) : module_(module) {}
  int32_t SetTargetFramerate(int id, int frameRate) override
  {
    RecordingFramerateCB::SetTargetFramerate(id, frameRate);
    // The lock is recursive: its holder gets in again.
    sameThreadWidth = module_->DecimatedWidth(kVieStatusCurrent);
    other = std::async(std::launch::async, [this] {
      module_->TargetFrameRate();
      return true;
    });
    passedWhileHeld = other.wait_for(std::chrono::milliseconds(200)) == std::future_status::ready;
    return 0;
  }
  VideoProcessingModule *module_;
  std::future<bool> other;
  bool passedWhileHeld = true;
  int sameThreadWidth = -1;
};

}  // namespace

TEST_F(ModuleTest, CallbacksRunUnderTheModulesLock)
{
  LockProbe probe(module_);
  ASSERT_EQ(module_->RegisterFramerateCB(&probe), 0);
  ASSERT_EQ(module_->SetTargetResolution(640, 360, 30), 0);
  ASSERT_EQ(probe.calls.size(), 1u);
  EXPECT_FALSE(probe.passedWhileHeld);
  EXPECT_EQ(probe.sameThreadWidth, 0);
  // Once the lock is left, the other thread's call completes.
  ASSERT_EQ(probe.other.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  EXPECT_TRUE(probe.other.get());
  ASSERT_EQ(module_->RegisterFramerateCB(nullptr), 0);
}

TEST_F(ModuleTest, ConcurrentCallersAreSerialised)
{
  // Frames on one thread against settings on another, under ASan/TSan. A
  // target rate above any real rate keeps every frame.
  ASSERT_EQ(module_->SetMaxFrameRate(100000), 0);
  ASSERT_EQ(module_->SetTargetResolution(320, 180, 100000), 0);
  std::atomic<bool> stop{false};
  std::thread api([&] {
    for (unsigned i = 0; !stop; ++i) {
      module_->SetTargetResolution(i % 2 ? 640 : 320, i % 2 ? 360 : 180, 100000);
      module_->EnableMirrorLeftRight(static_cast<int>(i % 3 == 0));
      module_->DecimatedWidth(kVieStatusCurrent);
    }
  });
  VideoFrame in;
  Fill(in, 640, 360, RandomBytes(I420Size(640, 360), 2));
  for (int i = 0; i < 200; ++i) {
    VideoFrame *out = &in;
    const int result = module_->PreprocessFrame(&in, &out, 1);
    EXPECT_TRUE(result == 0 || result == 1) << result;
    if (result == 0 && out != &in) {
      EXPECT_EQ(out->_bufferLength, I420Size(out->_width, out->_height));
    }
  }
  stop = true;
  api.join();
}

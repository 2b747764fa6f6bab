// The notice adapters registered with a real engine.
#include <gtest/gtest.h>

#include "lvx_v_hook_registration.h"
#include "trace_sink.h"
#include "video_engine.h"
#include "vie_base.h"
#include "vie_types.h"

namespace {

// Follows the slot pointer that each Register helper takes by reference, against an engine created
// afresh for each test. The fixture takes the base, capture and codec interfaces from that engine
// and initialises it before a test body runs. An accepted registration fills or replaces the slot;
// a null callback empties the up-resample and device-change slots but leaves the first-frame one
// filled. The callback does nothing, as no test waits for it to be called.
void Notice(uint64_t, _LVX_V_MSG_TYPE, void *) {}

class EngineHookRegistrationTest : public lvx_test::TracedTest {
 protected:
  void SetUp() override
  {
    TracedTest::SetUp();
    engine_ = lvx_engine::VideoEngine::Create();
    base_ = lvx_engine::ViEBase::GetInterface(engine_);
    capture_ = lvx_engine::ViECapture::GetInterface(engine_);
    codec_ = lvx_engine::ViECodec::GetInterface(engine_);
    ASSERT_EQ(0, base_->Init());
  }
  void TearDown() override
  {
    // The interfaces go back before the engine they came from is deleted, and the traced base
    // class is torn down last.
    codec_->Release();
    capture_->Release();
    base_->Release();
    lvx_engine::VideoEngine::Delete(engine_);
    TracedTest::TearDown();
  }

  lvx_engine::VideoEngine *engine_ = nullptr;
  lvx_engine::ViEBase *base_ = nullptr;
  lvx_engine::ViECapture *capture_ = nullptr;
  lvx_engine::ViECodec *codec_ = nullptr;
  int owner_ = 0;
};

TEST_F(EngineHookRegistrationTest, AFirstFrameAdapterTakesTheSlotOnlyWhenTheEngineTakesIt)
{
  CapFirFrameImpl *slot = nullptr;
  // No capture device was allocated under the id 4242, so the registration fails and the slot
  // keeps its null.
  EXPECT_NE(0, RegisterCaptureFirstFrame(*capture_, 4242, slot, &owner_, 1, Notice));
  EXPECT_EQ(nullptr, slot);
  Flush();
  EXPECT_EQ(1, sink_.Count("Register video capture data hook callback failed!", 0));

  int captureId = 4097;  // the caller picks the id
  lvx_engine::ViEExternalCapture *external = nullptr;
  ASSERT_EQ(0, capture_->AllocateExternalCaptureDevice(captureId, external));
  ASSERT_EQ(0, RegisterCaptureFirstFrame(*capture_, captureId, slot, &owner_, 1, Notice));
  CapFirFrameImpl *first = slot;
  ASSERT_NE(nullptr, first);
  ASSERT_EQ(0, RegisterCaptureFirstFrame(*capture_, captureId, slot, &owner_, 2, Notice));
  EXPECT_NE(first, slot);
  EXPECT_EQ(0, RegisterCaptureFirstFrame(*capture_, captureId, slot, &owner_, 3, nullptr));
  EXPECT_NE(nullptr, slot);  // only the handle's deletion removes it
  // The engine lets go of the adapter first, then the device is released, and only then is the
  // object freed, so the engine is not left with a pointer to freed memory.
  EXPECT_EQ(0, capture_->DeregisterCapFirFrame(captureId));
  EXPECT_EQ(0, capture_->ReleaseCaptureDevice(captureId));
  delete slot;
}

TEST_F(EngineHookRegistrationTest, UpResampleAndDeviceChangeAdaptersAreReplacedAndRemoved)
{
  int channel = -1;
  ASSERT_EQ(0, base_->CreateChannel(channel, lvx_engine::kViEChannelRtpRtcp));
  ViEUpResampleImpl *upResample = nullptr;
  // Removing from an empty slot succeeds and builds no adapter.
  EXPECT_EQ(0, RegisterUpResample(*codec_, channel, upResample, &owner_, 1, nullptr));
  EXPECT_EQ(nullptr, upResample);
  ASSERT_EQ(0, RegisterUpResample(*codec_, channel, upResample, &owner_, 1, Notice));
  const ViEUpResampleImpl *first = upResample;
  ASSERT_EQ(0, RegisterUpResample(*codec_, channel, upResample, &owner_, 2, Notice));
  EXPECT_NE(first, upResample);
  EXPECT_EQ(0, RegisterUpResample(*codec_, channel, upResample, &owner_, 2, nullptr));
  EXPECT_EQ(nullptr, upResample);
  EXPECT_EQ(0, base_->DeleteChannel(channel));

  VideoCaptureDeviceChangeImpl *deviceChange = nullptr;
  ASSERT_EQ(0, RegisterDeviceChange(*capture_, deviceChange, 1, Notice));
  ASSERT_EQ(0, RegisterDeviceChange(*capture_, deviceChange, 2, Notice));
  EXPECT_NE(nullptr, deviceChange);
  EXPECT_EQ(0, RegisterDeviceChange(*capture_, deviceChange, 2, nullptr));
  EXPECT_EQ(nullptr, deviceChange);
}

}  // namespace

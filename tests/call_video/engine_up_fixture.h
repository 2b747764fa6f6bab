// The library over the real engine brought up without the Java VM, for the
// programs that run the instances' threads under the thread sanitizer.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "c_api_engine_up.h"
#include "lvx_v_engine_api.h"
#include "lvx_v_frame.h"
#include "lvx_v_globals.h"
#include "mmv_api.h"
#include "open_record.h"
#include "scratch_dir.h"

namespace mmv_test {

// The engine made as its init makes it, the Java objects counted as handed over,
// so MMVInit finds it up and only counts a reference; the test holds its own
// reference, which keeps the engine for TakeDownEngine after MMVExit.
class EngineUp : public ::testing::Test {
 protected:
  void SetUp() override
  {
    ASSERT_TRUE(capture_test::BringUpEngine(dir_.path()));
    g_uiSetJavaObjFlag = 1;
    gstGlobalInfo.iInitCount.fetch_add(1, std::memory_order_relaxed);
    std::string path = dir_.path();
    MMV_INIT_PARAMS stInit = {&path[0]};
    ASSERT_EQ(0u, MMVInit(&stInit));
  }
  void TearDown() override
  {
    EXPECT_EQ(0u, MMVExit());
    int32_t iCount = 0;
    EXPECT_EQ(0, LVX_V_Engine_GetInitCount(&iCount));
    EXPECT_EQ(1, iCount) << "the library gave its reference back";
    gstGlobalInfo.iInitCount.fetch_sub(1, std::memory_order_relaxed);
    g_uiSetJavaObjFlag = 0;
    capture_test::TakeDownEngine();
  }

  corvane_test::ScratchDir dir_;
};

constexpr uint32_t kEngineWidth = 320;
constexpr uint32_t kEngineHeight = 240;
constexpr uint16_t kEngineFps = 30;

// A virtual source of the given device and media type at 320x240 and 30 fps.
inline MMV_OPEN_PARAMS EngineRecord(uint64_t uiFlag, uint32_t enMediaType)
{
  MMV_OPEN_PARAMS p = VirtualSourceRecord(kEngineWidth, kEngineHeight, kEngineFps);
  p.uiFlag = uiFlag;
  p.uiCamWidth = kEngineWidth;
  p.uiCamHeight = kEngineHeight;
  p.uiCamFrameRate = kEngineFps;
  p.uiBitRate = 800;
  p.uiMinBitRate = 200;
  p.uiMaxBitRate = 1000;
  p.uiCallId = 7;
  p.enMediaType = enMediaType;
  return p;
}

}  // namespace mmv_test

// The layers below the C interface read its exported switches through common_video's
// record: a switch set at any time, as a caller or an embedder sets it, is what they read.
#include <gtest/gtest.h>

#include "engine_switches.h"
#include "lvx_v_globals.h"

namespace {

TEST(EngineSwitches, TheLayersBelowReadTheCInterfacesGlobals)
{
  const int32_t logcat = g_bOpenLogcat;
  const int8_t scene = g_sceneMode;
  const int32_t netAte = g_bEnableNetATE;
  const uint8_t camera2 = g_camera2Mode;
  const uint8_t stbTv = g_IsSTBTVMode;
  g_bOpenLogcat = 0;
  g_sceneMode = 4;
  g_bEnableNetATE = 1;
  g_camera2Mode = 1;
  g_IsSTBTVMode = 2;
  EXPECT_EQ(lvx_engine::OpenLogcat(), 0);
  EXPECT_EQ(lvx_engine::SceneMode(), 4);
  EXPECT_EQ(lvx_engine::EnableNetAte(), 1);
  EXPECT_EQ(lvx_engine::Camera2Mode(), 1);
  EXPECT_EQ(lvx_engine::StbTvMode(), 2);
  g_bOpenLogcat = logcat;
  g_sceneMode = scene;
  g_bEnableNetATE = netAte;
  g_camera2Mode = camera2;
  g_IsSTBTVMode = stbTv;
}

}  // namespace

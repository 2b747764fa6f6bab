/*
 * Starts the engine for a test and takes it down again, and gives the test an instance to work on
 * and the engine's API log to read. SetUp hands the VM and the context to the engine before
 * starting it with its logs in the scratch directory. ApiLog reads the log anew at each call, and
 * ApiLines filters it by plain substring; a log that can't be opened reads as empty text.
 */
#include "encoder_engine_fixture.h"

#include <stdio.h>
#include <string.h>

#include <fstream>
#include <sstream>

#include "jvm_fixture.h"

namespace mmv_test {

void EncoderEngineTest::SetUp()
{
  ASSERT_NE(corvane_test::Jvm(), nullptr);
  context_ = corvane_test::NewContext();
  ASSERT_NE(context_, nullptr);
  ASSERT_EQ(LVX_V_Engine_SetAndroidObjects(corvane_test::Jvm(), context_), 0);
  _LVX_V_INIT_PARAMS params = {};
  params.eLogLevel = 4;
  params.uiLogSize = 8u << 20;
  snprintf(params.szLogPath, sizeof(params.szLogPath), "%s/", dir_.path().c_str());
  params.uiCpuLoadThreshold = 95;
  ASSERT_EQ(LVX_V_Engine_Init(&params), 0);
}

void EncoderEngineTest::TearDown()
{
  int32_t count = 0;
  // The engine counts its starts, so a test that started it again needs one exit per count. The
  // loop also ends when the count can't be read, so a failing getter can't keep it running.
  while (LVX_V_Engine_GetInitCount(&count) == 0 && count > 0) {
    LVX_V_Engine_Exit();
  }
  LVX_V_Engine_SetAndroidObjects(nullptr, nullptr);
  corvane_test::Env()->DeleteGlobalRef(context_);
}

MMV_INSTANCE EncoderEngineTest::NewInstance() const
{
  MMV_INSTANCE mmv;
  memset(&mmv, 0, sizeof(mmv));
  mmv.uiMtu = 1500;
  mmv.uiCabac = 255;
  mmv.enCaptureType = MMV_CAPTURE_TYPE_AIRAUX;
  mmv.enMediaType = MMV_MEDIA_TYPE_AIRAUX;
  mmv.iEncCodNo = 0;
  mmv.uiProfile = 66;
  mmv.uiPayloadType = 106;
  mmv.uiEncWidth = 640;
  mmv.uiEncHeight = 480;
  mmv.uiEncFrameRate = 30;
  mmv.uiMinFramerate = 5;
  mmv.uiBitRate = 1000;
  mmv.uiEncMinBitrate = 200;
  mmv.uiEncMaxBitrate = 2000;
  mmv.uiAirAuxEncQuality = 1;
  return mmv;
}

std::string EncoderEngineTest::ApiLog() const
{
  std::ifstream in(dir_.path() + "/lvx_v_log_api.txt", std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> EncoderEngineTest::ApiLines(const std::string &needle) const
{
  std::istringstream lines(ApiLog());
  std::vector<std::string> found;
  for (std::string line; std::getline(lines, line);) {
    if (line.find(needle) != std::string::npos) {
      found.push_back(line);
    }
  }
  return found;
}

}  // namespace mmv_test

/*
 * Brings the real engine up and down for a test and reads back the log files it writes. SetUp only
 * obtains the Java context; Start hands it over together with the VM and then inits the engine
 * with logs in the test's own directory. The derived fixture also creates a capture and an
 * encoder.
 */
#include "engine_fixture.h"

#include <string.h>

#include <sstream>

#include "jvm_fixture.h"
#include "lvx_v_frame.h"

namespace lvx_capi_test {

_LVX_V_INIT_PARAMS InitParams(uint32_t level, uint32_t size, const std::string &directory)
{
  _LVX_V_INIT_PARAMS params = {};
  params.eLogLevel = level;
  params.uiLogSize = size;
  snprintf(params.szLogPath, sizeof(params.szLogPath), "%s", directory.c_str());
  params.uiCpuLoadThreshold = 80;
  return params;
}

void EngineTest::SetUp()
{
  ASSERT_NE(corvane_test::Jvm(), nullptr);
  context_ = corvane_test::NewContext();
  ASSERT_NE(context_, nullptr);
}

void EngineTest::TearDown()
{
  // Exit is repeated until the engine reports that it is down, so the Java objects are withdrawn
  // only afterwards.
  while (LVX_Video_IsInited()) {
    LVX_V_Engine_Exit();
  }
  // The engine must let go of the context before its global reference is deleted.
  LVX_V_Engine_SetAndroidObjects(nullptr, nullptr);
  corvane_test::Env()->DeleteGlobalRef(context_);
}

int EngineTest::HandOverJavaObjects()
{
  return LVX_V_Engine_SetAndroidObjects(corvane_test::Jvm(), context_);
}

int EngineTest::Start(uint32_t level, uint32_t size)
{
  const int handedOver = HandOverJavaObjects();
  if (handedOver != 0) {
    return handedOver;
  }
  const _LVX_V_INIT_PARAMS params = InitParams(level, size, dir_.path());
  return LVX_V_Engine_Init(&params);
}

std::string EngineTest::LogFile(int kind) const
{
  const std::vector<unsigned char> bytes =
      lvx_test::ReadBytes(dir_.path() + kLvxLogFileNames[kind]);
  return std::string(bytes.begin(), bytes.end());
}

int EngineTest::ApiLines(const std::string &needle) const
{
  std::istringstream lines(LogFile(LVX_V_LOG_API));
  int n = 0;
  for (std::string line; std::getline(lines, line);) {
    // Counts matching lines, not matches: a line holding the text twice adds 1.
    n += line.find(needle) != std::string::npos ? 1 : 0;
  }
  return n;
}

void EngineWithHandles::SetUp()
{
  EngineTest::SetUp();
  ASSERT_EQ(Start(), 0);
  ASSERT_EQ(LVX_V_Capture_Create(&capture_, nullptr, 0), 0);
  ASSERT_EQ(LVX_V_Encoder_Create(&encoder_, 1, LVX_V_DATATYPE_RTP_RTCP), 0);
}

}  // namespace lvx_capi_test

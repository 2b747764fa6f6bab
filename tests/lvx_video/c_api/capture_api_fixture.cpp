/*
 * Runs each capture test between BringUpEngine and TakeDownEngine, and gives the tests short ways
 * to make handles and read back a log file.
 */
#include "capture_api_fixture.h"

#include "c_api_engine_up.h"

namespace capture_test {

void CaptureApiTest::SetUp()
{
  ASSERT_TRUE(BringUpEngine(dir_.path()));
}

void CaptureApiTest::TearDown()
{
  // GoogleTest runs this even after a fatal failure in SetUp, so a half-made engine is cleaned up
  // too.
  TakeDownEngine();
}

std::string CaptureApiTest::LogFile(LVX_V_LOG_KIND kind)
{
  // Trace lines are buffered; without the flush the latest ones could be absent from the file.
  lvx_engine::Trace::Flush();
  const std::vector<unsigned char> bytes =
      lvx_test::ReadBytes(dir_.path() + kLvxLogFileNames[kind]);
  return std::string(bytes.begin(), bytes.end());
}

LVX_V_HANDLE CaptureApiTest::External()
{
  LVX_V_HANDLE handle = nullptr;
  EXPECT_EQ(0, LVX_V_Capture_Create(&handle, nullptr, 0));
  return handle;
}

LVX_V_HANDLE CaptureApiTest::Encoder(_LVX_V_CHANNEL_DATATYPE type)
{
  LVX_V_HANDLE handle = nullptr;
  EXPECT_EQ(0, LVX_V_Encoder_Create(&handle, 1, type));
  return handle;
}

}  // namespace capture_test

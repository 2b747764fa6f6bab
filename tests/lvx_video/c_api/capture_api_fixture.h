// The capture exports against a real engine brought up behind the C
// interface (c_api_engine_up.h) with its log files in a scratch directory.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "lvx_v_capture_handle.h"
#include "test_dir.h"

namespace capture_test {

// The record behind a handle the table holds.
inline STRU_CAPTURE_HANDLE &Record(LVX_V_HANDLE h)
{
  return *static_cast<STRU_CAPTURE_HANDLE *>(h);
}

class CaptureApiTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The log file of a kind as written so far.
  std::string LogFile(LVX_V_LOG_KIND kind);
  // A new external handle; the test fails without one.
  LVX_V_HANDLE External();
  // A new encoder channel of the given data type.
  LVX_V_HANDLE Encoder(_LVX_V_CHANNEL_DATATYPE type = LVX_V_DATATYPE_RTP_RTCP);

  lvx_test::ScratchDir dir_;
};

}  // namespace capture_test

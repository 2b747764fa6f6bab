// A running engine for the encoder and capture steps of the video call
// library: the test VM and a context double handed to the engine, the engine
// started on a scratch log directory at full level, so that what reached it
// can be read back through its getters and its API log.
#pragma once

#include <gtest/gtest.h>
#include <jni.h>

#include <string>
#include <vector>

#include "lvx_v_engine_api.h"
#include "mmv_instance.h"
#include "scratch_dir.h"

namespace mmv_test {

class EncoderEngineTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // An instance as the channel open leaves it before the copy of the record:
  // zero-filled, MTU 1500, CABAC not set. Air-aux screen sharing at 640x480.
  MMV_INSTANCE NewInstance() const;
  // The lines of the engine's API log holding needle, in order.
  std::vector<std::string> ApiLines(const std::string &needle) const;
  // How often the engine entered the export of that name.
  size_t Calls(const std::string &exportName) const
  {
    return ApiLines("Fxn IN: " + exportName).size();
  }
  std::string ApiLog() const;

  corvane_test::ScratchDir dir_;
  jobject context_ = nullptr;
};

}  // namespace mmv_test

// A running engine for the tests of the engine-wide exports: the test VM and
// a context double handed over, the engine started on a scratch log
// directory, every reference given back afterwards.
#pragma once

#include <gtest/gtest.h>
#include <jni.h>

#include <string>

#include "include/lvx_v_engine_api.h"
#include "lvx_v_capture_handle.h"
#include "lvx_v_encoder_handle.h"
#include "test_dir.h"

namespace lvx_capi_test {

constexpr uint32_t kMiB = 1u << 20;

_LVX_V_INIT_PARAMS InitParams(uint32_t level, uint32_t size, const std::string &directory);

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  int HandOverJavaObjects();
  // Java objects, then init at level and size on the scratch directory.
  int Start(uint32_t level = 4, uint32_t size = 8 * kMiB);
  std::string LogFile(int kind) const;
  // Lines of the api file holding needle.
  int ApiLines(const std::string &needle) const;

  lvx_test::ScratchDir dir_;
  jobject context_ = nullptr;
};

// A running engine with an external capture handle and an encoder handle.
class EngineWithHandles : public EngineTest {
 protected:
  void SetUp() override;
  STRU_CAPTURE_HANDLE &Capture()
  {
    return *static_cast<STRU_CAPTURE_HANDLE *>(capture_);
  }
  STRU_ENCODER_CHANNEL_HANDLE &Encoder()
  {
    return *static_cast<STRU_ENCODER_CHANNEL_HANDLE *>(encoder_);
  }

  LVX_V_HANDLE capture_ = nullptr;
  LVX_V_HANDLE encoder_ = nullptr;
};

}  // namespace lvx_capi_test

// The engine brought up as an application brings it up: its Java VM and
// context handed over first (the VM is the test process's, the context a
// double), then LVX_V_Engine_Init; LVX_V_Engine_Exit at the end.
#pragma once

#include <stdint.h>

#include <string>

#include "lvx_v_engine_api.h"

namespace lvx_test {

// LVX_V_Engine_SetAndroidObjects with them, as before every first init (the
// last exit releases them); its result, -2 when the context class is missing.
int SetJavaObjects();

// The engine's init record: the given level, the smallest log budget, logs
// into dir.
_LVX_V_INIT_PARAMS InitParams(uint32_t logLevel, const std::string &dir);

class InitedEngine {
 public:
  InitedEngine(uint32_t logLevel, const std::string &logDir);
  // The exit, expected to return 0.
  ~InitedEngine();
  InitedEngine(const InitedEngine &) = delete;
  InitedEngine &operator=(const InitedEngine &) = delete;

  // Empty when both calls returned 0, else the one that did not and its code.
  const std::string &Failure() const;

 private:
  std::string failure_;
  bool inited_ = false;
};

}  // namespace lvx_test

// A valid 720p software-encoder record and an environment that keeps every
// line, so each case changes one thing and reads what was said about it.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "lvx_v_engine_api.h"
#include "lvx_v_enc_params_env.h"
#include "valid_enc_params.h"

namespace lvx_capi {

// A case's name, as a test name: every character but letters and digits becomes '_'.
struct CaseNamer {
  template <class Info>
  std::string operator()(const Info &info) const
  {
    std::string name = info.param.name;
    std::replace_if(
        name.begin(), name.end(), [](unsigned char c) { return !std::isalnum(c); }, '_');
    return name;
  }
};
inline constexpr CaseNamer CaseName{};

class EncParamsTest : public ::testing::Test {
 protected:
  EncParamsTest();
  ~EncParamsTest() override;

  // The lines of one level, joined by newlines.
  std::string Lines(EncLine level) const;

  EncParamsEnv env_;
  uint32_t hardKinds_ = 0;
  std::vector<std::pair<EncLine, std::string>> lines_;
};

}  // namespace lvx_capi

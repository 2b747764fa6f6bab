/*
 * Builds an environment whose callbacks use the fixture's own members.
 */
#include "enc_params_fixture.h"

#include "corvane_platform.h"
#include "lvx_v_board.h"

namespace lvx_capi {

EncParamsTest::EncParamsTest()
{
  env_.channelId = 7;
  env_.channel = &env_;
  // Reads the member at call time, so a test may change hardKinds_ after construction.
  env_.hardCodecKinds = [this] { return hardKinds_; };
  env_.line = [this](EncLine level, const char *text) { lines_.emplace_back(level, text); };
}

EncParamsTest::~EncParamsTest()
{
  // Both settings outlive the fixture and would otherwise reach the next test.
  SetMakerBoardPrefix("");
  CorvanePlatform_ClearProperties();
}

std::string EncParamsTest::Lines(EncLine level) const
{
  std::string joined;
  for (const auto &line : lines_) {
    if (line.first == level) {
      joined += line.second + "\n";
    }
  }
  return joined;
}

}  // namespace lvx_capi

#include "enc_params_fixture.h"

#include "corvane_platform.h"
#include "lvx_v_board.h"

namespace lvx_capi {

_LVX_V_ENC_PARAMS ValidEncParams()
{
  _LVX_V_ENC_PARAMS p{};
  p.eCodecType = LVX_V_ENCODER_H264_SW;
  p.uiPayloadType = 96;
  p.uiKeyInterval = 300;
  p.uiWidth = 1280;
  p.uiHeight = 720;
  p.fFrameRate = 30.0f;
  p.eRCType = LVX_V_RC_VBR;
  p.uiBitRate = 2000;
  p.uiMaxBitRate = 3000;
  p.uiSendBitRate = 2000;
  p.uiMaxPktLen = 1200;
  return p;
}

EncParamsTest::EncParamsTest()
{
  env_.channelId = 7;
  env_.channel = &env_;
  env_.hardCodecKinds = [this] { return hardKinds_; };
  env_.line = [this](EncLine level, const char *text) { lines_.emplace_back(level, text); };
}

EncParamsTest::~EncParamsTest()
{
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

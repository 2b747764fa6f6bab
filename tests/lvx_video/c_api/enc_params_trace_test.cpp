#include "enc_params_fixture.h"
#include "lvx_v_enc_params_trace.h"

namespace lvx_capi {
namespace {

TEST_F(EncParamsTest, TraceNamesEveryFieldWithThePrefix)
{
  _LVX_V_ENC_PARAMS p = ValidEncParams();
  p.fFrameRate = 29.97f;
  TraceEncParams(env_, "pstParams->", p);
  const std::string lines = Lines(EncLine::kInfo);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 4);
  for (const char *field : {"pstParams->eChannelPriority:0", "pstParams->eCodecType:1000",
                            "pstParams->uiPayloadType:96", "pstParams->uiKeyInterval:300",
                            "pstParams->uiWidth:1280", "pstParams->fFrameRate:29.9700",
                            "pstParams->uiMaxPktLen:1200", "pstParams->eAntiPktLoss:0"}) {
    EXPECT_NE(lines.find(field), std::string::npos) << field;
  }
}

TEST_F(EncParamsTest, TraceWritesOneLinePerRungInUse)
{
  _LVX_V_ENC_PARAMS p = ValidEncParams();
  p.uiResolutionLevel = 2;
  p.stResolutionArch[0] = {320, 180, 5, 15};
  p.stResolutionArch[1] = {640, 360, 10, 30};
  p.stResolutionArch[2] = {1280, 720, 10, 30};
  env_.netAteEnabled = true;
  TraceEncRungs(env_, p);
  EXPECT_EQ(Lines(EncLine::kInfo),
            "g_bEnableNetATE:1  stResolutionArch[0]:  framesize[320*180] framerate[5~15]\n"
            "g_bEnableNetATE:1  stResolutionArch[1]:  framesize[640*360] framerate[10~30]\n");
}

}  // namespace
}  // namespace lvx_capi

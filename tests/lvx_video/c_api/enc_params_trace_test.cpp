/*
 * Checks the text that tracing an encoder record produces. The fixture's environment collects the
 * lines, and the tests compare them with columns built by snprintf or written out in full.
 */
#include <cstdio>
#include <cstring>

#include "enc_params_fixture.h"
#include "lvx_v_enc_params_trace.h"

namespace lvx_capi {
namespace {

// Each field by its name in a 37-character column, as every export's trace lines print
// them, one line per group of fields; glibc's printf gives the expected columns.
TEST_F(EncParamsTest, TraceNamesEveryFieldInTheTraceColumns)
{
  _LVX_V_ENC_PARAMS p = ValidEncParams();
  // Has two decimals, so the expected 29.9700 shows that the trace prints four.
  p.fFrameRate = 29.97f;
  TraceEncParams(env_, "pstParams->", p);
  const std::string lines = Lines(EncLine::kInfo);
  // Counts lines of every level, so output at another level would fail here too.
  EXPECT_EQ(lines_.size(), 4u);
  char first[512];
  // The first group is a single logged line: the breaks inside it are \r\n followed by 16 spaces,
  // and the final \n is added by Lines().
  std::snprintf(first, sizeof first,
                "%-37s%d\r\n                %-37s%d\r\n                %-37s%d\r\n"
                "                %-37s%d\r\n                %-37s%u\n",
                "pstParams->eChannelPriority", p.eChannelPriority, "pstParams->eChannelMode",
                p.eChannelMode, "pstParams->bDataChannel", p.bDataChannel, "pstParams->eCodecType",
                p.eCodecType, "pstParams->uiPayloadType", p.uiPayloadType);
  // Only the start is compared, which also fixes this group as the first one logged.
  EXPECT_EQ(lines.substr(0, std::strlen(first)), first);
  for (const auto &[name, value] : {std::pair{"pstParams->uiKeyInterval", "300"},
                                    {"pstParams->uiWidth", "1280"},
                                    {"pstParams->fFrameRate", "29.9700"},
                                    {"pstParams->uiMaxPktLen", "1200"},
                                    {"pstParams->eAntiPktLoss", "0"}}) {
    char field[128];
    std::snprintf(field, sizeof field, "%-37s%s", name, value);
    EXPECT_NE(lines.find(field), std::string::npos) << field;
  }
}

TEST_F(EncParamsTest, TraceWritesOneLinePerRungInUse)
{
  _LVX_V_ENC_PARAMS p = ValidEncParams();
  // Leaves the third rung filled but out of use. The full comparison below fails if a line for it
  // appears.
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

/*
 * Writes an encoder record to the log through the env's line sink. TraceEncParams turns the fields
 * into name and value texts and hands them in groups to TraceItems, which lays each group out as
 * one log entry. TraceEncRungs prints the ladder rungs separately, since their number varies. The
 * record is only read.
 */
#include "lvx_v_enc_params_trace.h"

#include <cstdio>
#include <initializer_list>
#include <string>

namespace lvx_capi {

namespace {

struct TraceItem {
  const char *name;
  std::string value;
};

std::string Int(int v)
{
  return std::to_string(v);
}
std::string Uint(uint32_t v)
{
  return std::to_string(v);
}

// One API trace line in the form of every export's: each name (after the prefix) in a
// 37-character column and its value, the items joined by "\r\n" and 16 spaces.
void TraceItems(const EncParamsEnv &env, const char *prefix, std::initializer_list<TraceItem> items)
{
  std::string line;
  for (const TraceItem &item : items) {
    char name[64];
    char text[128];
    // With its prefix, pstParams->uiWidth has 18 characters, so 19 blanks follow before the value.
    // Texts too long for these buffers are cut.
    std::snprintf(name, sizeof name, "%s%s", prefix, item.name);
    std::snprintf(text, sizeof text, "%-37s%s", name, item.value.c_str());
    if (!line.empty()) {
      line += "\r\n                ";
    }
    line += text;
  }
  // The text goes in as an argument, so a percent sign in it would not be read as a format.
  EncParamsLine(env, EncLine::kInfo, "%s", line.c_str());
}

}  // namespace

// All 19 fields in one entry would need at least 19 * 37 = 703 characters, while EncParamsLine
// keeps 511; in groups of four or five they fit.
void TraceEncParams(const EncParamsEnv &env, const char *prefix, const _LVX_V_ENC_PARAMS &p)
{
  char frameRate[32];
  std::snprintf(frameRate, sizeof frameRate, "%.4f", static_cast<double>(p.fFrameRate));
  TraceItems(env, prefix,
             {{"eChannelPriority", Int(p.eChannelPriority)},
              {"eChannelMode", Int(p.eChannelMode)},
              {"bDataChannel", Int(p.bDataChannel)},
              {"eCodecType", Int(p.eCodecType)},
              {"uiPayloadType", Uint(p.uiPayloadType)}});
  TraceItems(env, prefix,
             {{"uiEncQuality", Uint(p.uiEncQuality)},
              {"eEffectPriority", Int(p.eEffectPriority)},
              {"uiResolutionLevel", Uint(p.uiResolutionLevel)},
              {"uiKeyInterval", Uint(p.uiKeyInterval)}});
  TraceItems(env, prefix,
             {{"uiWidth", Uint(p.uiWidth)},
              {"uiHeight", Uint(p.uiHeight)},
              {"fFrameRate", frameRate},
              {"eRCType", Int(p.eRCType)},
              {"uiBitRate", Uint(p.uiBitRate)}});
  TraceItems(env, prefix,
             {{"uiMaxBitRate", Uint(p.uiMaxBitRate)},
              {"uiSendBitRate", Uint(p.uiSendBitRate)},
              {"uiMaxPktLen", Uint(p.uiMaxPktLen)},
              {"bRtpExtHeader", Int(p.bRtpExtHeader)},
              {"eAntiPktLoss", Int(p.eAntiPktLoss)}});
}

void TraceEncRungs(const EncParamsEnv &env, const _LVX_V_ENC_PARAMS &p)
{
  // The level is capped, so a record with a larger one cannot make the loop read past
  // stResolutionArch.
  const uint32_t count = p.uiResolutionLevel < LVX_V_MAX_RESOLUTION_LEVEL
                             ? p.uiResolutionLevel
                             : LVX_V_MAX_RESOLUTION_LEVEL;
  for (uint32_t i = 0; i < count; ++i) {
    const _LVX_V_RESOLUTION &r = p.stResolutionArch[i];
    EncParamsLine(env, EncLine::kInfo,
                  "g_bEnableNetATE:%d  stResolutionArch[%u]:  framesize[%u*%u] framerate[%u~%u]",
                  env.netAteEnabled ? 1 : 0, i, r.uiWidth, r.uiHeight, r.uiMinFrameRate,
                  r.uiMaxFrameRate);
  }
}

}  // namespace lvx_capi

/*
 * Tests the size, order and frame rates of a rung, one rung per call, and changes none of them.
 * Each function stops at its first broken rule with one error line and false. The caller owns the
 * walk over the ladder and must go in index order, because a rung is judged against the one before
 * it.
 */
#include "lvx_v_enc_ladder_rules.h"

namespace lvx_capi {

bool SidesInRange(const EncParamsEnv &env, const char *head, uint32_t width, uint32_t height,
                  uint32_t maxWidth, uint32_t maxHeight)
{
  // Both ends are allowed. Width goes first, so a size with two bad sides reports the width alone.
  if (width < kMinSide || width > maxWidth) {
    EncParamsLine(env, EncLine::kError, "%s Width([%d) is invalid !Range[%u, %u]", head,
                  static_cast<int>(width), kMinSide, maxWidth);
    return false;
  }
  if (height < kMinSide || height > maxHeight) {
    EncParamsLine(env, EncLine::kError, "%s Height(%d) is invalid !Range[%u, %u]", head,
                  static_cast<int>(height), kMinSide, maxHeight);
    return false;
  }
  return true;
}

bool RungOrderValid(const EncParamsEnv &env, const char *head, uint32_t index,
                    const _LVX_V_RESOLUTION &previous, const _LVX_V_RESOLUTION &rung)
{
  // Both sides must hold, and equal ones pass: after 640x360, 1280x360 is accepted but 1280x320 is
  // refused although its area is larger.
  if (rung.uiWidth >= previous.uiWidth && rung.uiHeight >= previous.uiHeight) {
    return true;
  }
  EncParamsLine(env, EncLine::kError,
                "%sARS uiFrameSize[%d](%d*%d) is bigger than uiFrameSize[%d](%d*%d)!", head,
                static_cast<int>(index - 1), static_cast<int>(previous.uiWidth),
                static_cast<int>(previous.uiHeight), static_cast<int>(index),
                static_cast<int>(rung.uiWidth), static_cast<int>(rung.uiHeight));
  return false;
}

bool RungRatesValid(const EncParamsEnv &env, const char *head, const _LVX_V_RESOLUTION &rung)
{
  if (rung.uiMinFrameRate < kMinFps || rung.uiMinFrameRate > kMaxFps) {
    EncParamsLine(env, EncLine::kError,
                  "%sARS FrameSizeMinFramerate(%u)  is not in the Range[%d,%d]!", head,
                  rung.uiMinFrameRate, static_cast<int>(kMinFps), static_cast<int>(kMaxFps));
    return false;
  }
  // The minimum is already known to be 1 to 60, so this range is never empty: with a minimum of
  // 15, 15 and 60 pass, 14 and 61 fail.
  if (rung.uiMaxFrameRate < rung.uiMinFrameRate || rung.uiMaxFrameRate > kMaxFps) {
    EncParamsLine(
        env, EncLine::kError, "%sARS FrameSizeMaxFramerate(%u)  is not in the Range[%d,%d]!", head,
        rung.uiMaxFrameRate, static_cast<int>(rung.uiMinFrameRate), static_cast<int>(kMaxFps));
    return false;
  }
  return true;
}

}  // namespace lvx_capi

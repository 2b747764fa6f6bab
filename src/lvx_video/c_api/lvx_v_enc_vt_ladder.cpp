/*
 * Checks the resolution ladder for the VT scene, sorting private copies so that the caller's
 * record keeps its order. CheckVtResolutionLadder tests the count, and with several rungs
 * CheckResolution requires listed sizes of one aspect family. The rungs are then split by
 * orientation, one set is sorted by width, and CheckArsResolutionParams tests its sides, order and
 * rates. The chosen orientation stays in the global bHorizontal after the call.
 */
#include "lvx_v_enc_vt_ladder.h"

#include <algorithm>

#include "lvx_v_enc_ladder_rules.h"
#include "lvx_v_globals.h"

namespace lvx_capi {
namespace {

enum class Family { kNone, kFourThree, kSixteenNine };

struct Size {
  uint32_t width;
  uint32_t height;
};

constexpr Size kFourThreeSizes[] = {{320, 240}, {240, 320}, {480, 360},
                                    {360, 480}, {640, 480}, {480, 640}};
constexpr Size kSixteenNineSizes[] = {{320, 180}, {180, 320}, {640, 360},  {360, 640},
                                      {960, 540}, {540, 960}, {1280, 720}, {720, 1280}};

constexpr uint32_t kMaxLongSide = 3840;
constexpr uint32_t kMaxShortSide = 2160;
constexpr uint32_t kMaxRungs = 8;

bool HasRatio(const _LVX_V_RESOLUTION &r, uint64_t a, uint64_t b)
{
  const uint64_t w = r.uiWidth;
  const uint64_t h = r.uiHeight;
  // Cross-multiplied, so nothing is rounded: for 640x480, 640 * 3 and 480 * 4 are both 1920. The
  // second test accepts the upright form, 480x640. The 64-bit operands keep large sides from
  // overflowing.
  return w * b == h * a || h * b == w * a;
}

template <size_t N>
bool Listed(const _LVX_V_RESOLUTION &r, const Size (&sizes)[N])
{
  return std::any_of(std::begin(sizes), std::end(sizes), [&r](const Size &s) {
    return s.width == r.uiWidth && s.height == r.uiHeight;
  });
}

// The rung's family; kNone with a line when it is of neither or not listed.
Family FamilyOf(const EncParamsEnv &env, const _LVX_V_RESOLUTION &r)
{
  const bool fourThree = HasRatio(r, 4, 3);
  if (!fourThree && !HasRatio(r, 16, 9)) {
    EncParamsLine(env, EncLine::kError, "###ARS The resolution_list contain wrong value!");
    return Family::kNone;
  }
  // The ratio alone is not enough: 800x600 is 4:3 but not in the table, so it is refused. A 0x0
  // rung counts as 4:3, since 0 equals 0, and is stopped here too.
  if (fourThree ? !Listed(r, kFourThreeSizes) : !Listed(r, kSixteenNineSizes)) {
    EncParamsLine(env, EncLine::kError,
                  "###ARS The resolution in resolution_list is not supported!");
    return Family::kNone;
  }
  return fourThree ? Family::kFourThree : Family::kSixteenNine;
}

bool IsLandscape(const _LVX_V_RESOLUTION &r)
{
  return r.uiHeight < r.uiWidth;
}

}  // namespace

int32_t CheckResolution(const EncParamsEnv &env, const _LVX_V_RESOLUTION *rungs, uint32_t count)
{
  Family first = Family::kNone;
  for (uint32_t i = 0; i < count; ++i) {
    EncParamsLine(env, EncLine::kInfo, "###ARS resolution_list[%d] width:%d height:%d",
                  static_cast<int>(i), static_cast<int>(rungs[i].uiWidth),
                  static_cast<int>(rungs[i].uiHeight));
    const Family family = FamilyOf(env, rungs[i]);
    if (family == Family::kNone) {
      return -1;
    }
    // The first rung sets the family for the rest: 640x480 followed by 1280x720 is refused, while
    // 640x480 with 480x640 passes, as orientation plays no part here.
    if (i == 0) {
      first = family;
    } else if (family != first) {
      EncParamsLine(env, EncLine::kError,
                    "###ARS The resolution_list contain two kinds of resolution!");
      return -1;
    }
  }
  return 0;
}

int32_t CheckArsResolutionParams(const EncParamsEnv &env, const _LVX_V_RESOLUTION *rungs,
                                 uint32_t count, bool landscape)
{
  if (count >= kMaxRungs) {
    return -1;
  }
  const uint32_t maxWidth = landscape ? kMaxLongSide : kMaxShortSide;
  const uint32_t maxHeight = landscape ? kMaxShortSide : kMaxLongSide;
  for (uint32_t i = 0; i < count; ++i) {
    // Each rung is compared with the one before it, so the rungs must arrive sorted; the first has
    // no predecessor and skips the order test.
    if (!SidesInRange(env, "###ARS", rungs[i].uiWidth, rungs[i].uiHeight, maxWidth, maxHeight) ||
        (i > 0 && !RungOrderValid(env, "###ARS ", i, rungs[i - 1], rungs[i])) ||
        !RungRatesValid(env, "###", rungs[i])) {
      return -1;
    }
  }
  return 0;
}

int CheckVtResolutionLadder(const EncParamsEnv &env, const _LVX_V_ENC_PARAMS &params)
{
  // Reset ahead of the first return, so a refusal over NetATE, the count or the listed sizes
  // leaves 0 and not an earlier ladder's value.
  bHorizontal = 0;
  if (!env.netAteEnabled) {
    EncParamsLine(env, EncLine::kError, "###ARS NetATE is not enable while scene is VT");
    return LVX_V_ERR_HANDLE;
  }
  const uint32_t count = params.uiResolutionLevel;
  if (count < 1 || count > LVX_V_MAX_RESOLUTION_LEVEL) {
    EncParamsLine(env, EncLine::kError, "###ARS number (%d) is invalid!", static_cast<int>(count));
    return LVX_V_ERR_PARAM;
  }
  const _LVX_V_RESOLUTION *rungs = params.stResolutionArch;
  // A single rung has no other to match, so the size tables are skipped; it still goes through the
  // range and rate checks below.
  if (count == 1) {
    EncParamsLine(env, EncLine::kInfo, "###ARS number is one!");
    EncParamsLine(env, EncLine::kInfo, "###ARS width:%d height:%d",
                  static_cast<int>(rungs[0].uiWidth), static_cast<int>(rungs[0].uiHeight));
  } else if (CheckResolution(env, rungs, count) != 0) {
    EncParamsLine(env, EncLine::kError, "###ARS resolution_list's value is wrong!");
    return LVX_V_ERR_PARAM;
  }
  _LVX_V_RESOLUTION landscape[LVX_V_MAX_RESOLUTION_LEVEL] = {};
  _LVX_V_RESOLUTION others[LVX_V_MAX_RESOLUTION_LEVEL] = {};
  uint32_t landscapeCount = 0;
  uint32_t othersCount = 0;
  for (uint32_t i = 0; i < count; ++i) {
    if (IsLandscape(rungs[i])) {
      ResolutionCopy(&landscape[landscapeCount++], rungs[i]);
    } else {
      ResolutionCopy(&others[othersCount++], rungs[i]);
    }
  }
  // One landscape rung is enough to choose the landscape set. Square rungs count among the others,
  // since IsLandscape needs the height to be smaller.
  bHorizontal = landscapeCount == 0 ? 0 : 1;
  _LVX_V_RESOLUTION *chosen = landscapeCount == 0 ? others : landscape;
  const uint32_t chosenCount = landscapeCount == 0 ? othersCount : landscapeCount;
  ResolutionArchSort(chosen, chosenCount);
  const int32_t err = CheckArsResolutionParams(env, chosen, chosenCount, landscapeCount != 0);
  if (err != 0) {
    EncParamsLine(env, EncLine::kError, "###ARS CheckArsResolutionParams failed ! err %d", err);
    return LVX_V_ERR_PARAM;
  }
  return 0;
}

// Swaps through the sum, without a third variable: 3 and 5 become 8 and 5, then 8 and 3, then 5
// and 3. Unsigned wraparound keeps the result exact even when the sum overflows. The pointers must
// differ, or the value ends as 0.
void IntergrationSwap(uint32_t *a, uint32_t *b)
{
  *a = *a + *b;
  *b = *a - *b;
  *a = *a - *b;
}

void ResolutionSwap(_LVX_V_RESOLUTION *a, _LVX_V_RESOLUTION *b)
{
  IntergrationSwap(&a->uiWidth, &b->uiWidth);
  IntergrationSwap(&a->uiHeight, &b->uiHeight);
  IntergrationSwap(&a->uiMinFrameRate, &b->uiMinFrameRate);
  IntergrationSwap(&a->uiMaxFrameRate, &b->uiMaxFrameRate);
}

bool ResolutionLower(const _LVX_V_RESOLUTION &a, const _LVX_V_RESOLUTION &b)
{
  return a.uiWidth < b.uiWidth;
}

void ResolutionCopy(_LVX_V_RESOLUTION *destination, const _LVX_V_RESOLUTION &source)
{
  *destination = source;
}

// Exchange sort, narrowest first: widths 1280, 640, 320 become 640, 1280, 320, then 320, 1280,
// 640, then 320, 640, 1280. Starting j after i also keeps ResolutionSwap from getting the same
// rung twice.
void ResolutionArchSort(_LVX_V_RESOLUTION *rungs, uint32_t count)
{
  for (uint32_t i = 0; i < count; ++i) {
    for (uint32_t j = i + 1; j < count; ++j) {
      if (ResolutionLower(rungs[j], rungs[i])) {
        ResolutionSwap(&rungs[i], &rungs[j]);
      }
    }
  }
}

}  // namespace lvx_capi

#include "lvx_v_enc_vt_ladder.h"

#include <algorithm>
#include <vector>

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
  if (count == 1) {
    EncParamsLine(env, EncLine::kInfo, "###ARS number is one!");
    EncParamsLine(env, EncLine::kInfo, "###ARS width:%d height:%d",
                  static_cast<int>(rungs[0].uiWidth), static_cast<int>(rungs[0].uiHeight));
  } else if (CheckResolution(env, rungs, count) != 0) {
    EncParamsLine(env, EncLine::kError, "###ARS resolution_list's value is wrong!");
    return LVX_V_ERR_PARAM;
  }
  std::vector<_LVX_V_RESOLUTION> landscape;
  std::vector<_LVX_V_RESOLUTION> others;
  for (uint32_t i = 0; i < count; ++i) {
    (IsLandscape(rungs[i]) ? landscape : others).push_back(rungs[i]);
  }
  bHorizontal = landscape.empty() ? 0 : 1;
  std::vector<_LVX_V_RESOLUTION> &chosen = landscape.empty() ? others : landscape;
  std::stable_sort(chosen.begin(), chosen.end(),
                   [](const auto &a, const auto &b) { return a.uiWidth < b.uiWidth; });
  const int32_t err = CheckArsResolutionParams(
      env, chosen.data(), static_cast<uint32_t>(chosen.size()), !landscape.empty());
  if (err != 0) {
    EncParamsLine(env, EncLine::kError, "###ARS CheckArsResolutionParams failed ! err %d", err);
    return LVX_V_ERR_PARAM;
  }
  return 0;
}

}  // namespace lvx_capi

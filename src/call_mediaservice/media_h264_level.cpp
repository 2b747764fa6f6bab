// H.264 levels: the service's own limits per level code, picture sizes and the lookups.
#define MEDIA_LOG_SOURCE "MediaH264Level"
#include "media_h264_level.h"

#include <stddef.h>

#include "media_global.h"

namespace {

// Custom limits, deliberately not the standard's for every level: the application's
// peers negotiate with these.
const MediaH264LevelRow g_astLevels[] = {
    {10, 1485, 99, 1},
    {11, 3000, 396, 4},
    {12, 6000, 396, 4},
    {13, 11880, 396, 4},
    {20, 11880, 396, 4},
    {21, 19800, 792, 8},
    {MEDIA_H264_LEVEL_211, 31000, 920, 9},
    {MEDIA_H264_LEVEL_212, 38500, 1200, 14},
    {22, 54000, 1792, 20},
    {30, 54000, 1792, 20},
    {MEDIA_H264_LEVEL_301, 69000, 2304, 26},
    {31, 115000, 3840, 31},
    {32, 153500, 5120, 44},
    {40, 246000, 8192, 57},
};

struct MediaPicture {
  uint32_t uiFmt;
  uint32_t uiWidth;
  uint32_t uiHeight;
};
// Holds every format code that MEDIAGetH264FmtByLevel can return; a new code there needs a row
// here, or MEDIAGetH264MaxPixel would return 0 without writing a size.
const MediaPicture g_astPictures[] = {
    {1, 176, 144},  {4, 352, 288},   {8, 352, 576},   {9, 640, 360},    {14, 640, 480},
    {20, 704, 576}, {26, 1024, 576}, {31, 1280, 720}, {44, 1280, 1024}, {57, 1920, 1080},
};

// The level a frame size needs: the first threshold it reaches, from the top.
struct MediaFrameSizeLevel {
  // Inclusive: a frame size equal to the threshold already needs the level.
  uint32_t uiMinFS;
  uint16_t usLevel;
};
// Must stay in descending order, because the search stops at the first threshold reached. In
// ascending order a frame size of 36864 would stop at 920 and yield 211 instead of 51.
const MediaFrameSizeLevel g_astFrameSizeLevels[] = {
    {36864, 51},
    {21760, 50},
    {8704, 42},
    {7936, 40},
    {5120, 32},
    {3584, 31},
    {2304, MEDIA_H264_LEVEL_301},
    {1536, 22},
    {1200, MEDIA_H264_LEVEL_212},
    {920, MEDIA_H264_LEVEL_211},
};

// The profile letters of kinds 1 to 4; the other entries by kind.
constexpr char kProfileLetters[] = {'B', 'M', 'd', 'P'};
struct MediaDetailEntry {
  uint32_t uiKind;
  size_t uiIndex;  // in astCodecs
};
// Pairs of kind and position in astCodecs; the kinds run downwards while the positions run
// upwards, so neither can be computed from the other.
const MediaDetailEntry g_astCodecEntries[] = {{18, 0}, {16, 1}, {13, 2}, {11, 3}, {10, 4}};
constexpr uint32_t kFurtherKind = 21;

}  // namespace

// The returned rows are static and stay owned by this module. A null count pointer is accepted and
// just skips the count.
const MediaH264LevelRow *MediaH264LevelTable(uint32_t *puiCount)
{
  if (puiCount != nullptr) {
    *puiCount = static_cast<uint32_t>(sizeof(g_astLevels) / sizeof(g_astLevels[0]));
  }
  return g_astLevels;
}

// Both outputs are cleared before the search, so a code without a row gives 0 and 0 rather than
// stale values; level 31 gives 115000 and 3840. If either pointer is null, neither output is
// written.
void MediaGetH264ParamByLevel(uint16_t usLevel, uint32_t *pnCustomMaxMBPS, uint32_t *pnCustomMaxFS)
{
  if (pnCustomMaxFS == nullptr || pnCustomMaxMBPS == nullptr) {
    MEDIA_LOGE("pnCustomMaxFS or pnCustomMaxMBPS is null!");
    return;
  }
  *pnCustomMaxMBPS = 0;
  *pnCustomMaxFS = 0;
  for (const MediaH264LevelRow &stRow : g_astLevels) {
    if (stRow.usLevel == usLevel) {
      *pnCustomMaxMBPS = stRow.uiMaxMBPS;
      *pnCustomMaxFS = stRow.uiMaxFS;
      return;
    }
  }
}

// The tests run upwards and each relies on those before it: 22 fails the tests for 20 and 21 and
// is then caught by the one for 30, giving 20. The three intermediate codes are numerically above
// 42, so they pass every range and are resolved in the switch.
uint32_t MEDIAGetH264FmtByLevel(uint16_t usLevel)
{
  if (usLevel <= 10) {
    return 1;
  }
  if (usLevel <= 20) {
    return 4;
  }
  if (usLevel == 21) {
    return 8;
  }
  if (usLevel <= 30) {
    return 20;
  }
  if (usLevel == 31) {
    return 31;
  }
  if (usLevel == 32) {
    return 44;
  }
  // Only 33 to 42 get this far.
  if (usLevel <= 42) {
    return 57;
  }
  switch (usLevel) {
    case MEDIA_H264_LEVEL_211:
      return 9;
    case MEDIA_H264_LEVEL_212:
      return 14;
    case MEDIA_H264_LEVEL_301:
      return 26;
    default:
      MEDIA_LOGW("Invalid input param (Level=%d).", static_cast<int>(usLevel));
      return 4;
  }
}

// Goes from level to format code to picture: 301 gives code 26 and so 1024 x 576. A code of no
// range still returns 0, with the 352 x 288 of the fallback format.
uint32_t MEDIAGetH264MaxPixel(uint16_t usLevel, uint32_t *puiWidth, uint32_t *puiHeight)
{
  if (puiWidth == nullptr || puiHeight == nullptr) {
    MEDIA_LOGE("pstPixel param is null!!");
    return 1;
  }
  const uint32_t uiFmt = MEDIAGetH264FmtByLevel(usLevel);
  for (const MediaPicture &stPicture : g_astPictures) {
    if (stPicture.uiFmt == uiFmt) {
      *puiWidth = stPicture.uiWidth;
      *puiHeight = stPicture.uiHeight;
      break;
    }
  }
  return 0;
}

// The product cannot overflow: 70 x 65535 is 4587450. For example, 30 frames of 3600 macroblocks
// give 108000.
void MediaGetH264ParamByFrameRate(uint8_t ucH264FrameRate, uint16_t usH264CustomMaxFS,
                                  uint32_t *pnCustomMaxMBPS)
{
  if (pnCustomMaxMBPS == nullptr) {
    MEDIA_LOGE("pnCustomMaxMBPS is null!");
    return;
  }
  if (ucH264FrameRate == 0 || usH264CustomMaxFS == 0) {
    MEDIA_LOGE("usH264CustomMaxFS or ucH264FrameRate is invalid!");
    return;
  }
  // A higher rate leaves the output untouched and logs nothing, so the caller should set a value
  // before the call.
  if (ucH264FrameRate <= 70) {
    *pnCustomMaxMBPS = static_cast<uint32_t>(ucH264FrameRate) * usH264CustomMaxFS;
  }
}

// The scale gives 210, 211, 212, 220 for the codes 21, 211, 212, 22, and 300, 301, 310 for 30,
// 301, 31. Results are meant for comparison only, not as level codes.
uint32_t MediaH264LevelOrder(uint16_t usLevel)
{
  // A two-digit code is ten times its level; the intermediate codes carry one digit
  // more, so ten times a two-digit code places them between their neighbours.
  return usLevel < 100 ? static_cast<uint32_t>(usLevel) * 10 : usLevel;
}

// Never lowers the given level. With level 30 and a frame size of 3600 the first threshold reached
// is 3584, so 31 is returned; with level 40 and 2304 the step is 301, which orders below 400, so
// 40 stays.
uint16_t MediaGetH264LevelByParam(uint16_t usLevel, uint32_t uiSwitch, uint32_t uiMaxFS)
{
  if (uiSwitch == 0) {
    return usLevel;
  }
  for (const MediaFrameSizeLevel &stStep : g_astFrameSizeLevels) {
    if (uiMaxFS >= stStep.uiMinFS) {
      // By level order, not by code value: 301 is below 31 and 40, not above them.
      return MediaH264LevelOrder(stStep.usLevel) >= MediaH264LevelOrder(usLevel) ? stStep.usLevel
                                                                                 : usLevel;
    }
  }
  // Below 920 macroblocks no threshold is reached and the frame size asks for nothing higher.
  return usLevel;
}

// The result points into the caller's record, so it lives only as long as that record. Its type
// depends on the kind: an H.264 entry for 1 to 4, a codec entry for the kinds in
// g_astCodecEntries, a single byte for 21.
void *MediaGetVideoDetail(MEDIA_VIDEO_DETAIL *pstDetail, uint32_t uiKind)
{
  if (pstDetail == nullptr) {
    MEDIA_LOGE("pstDetail is null!");
    return nullptr;
  }
  // The range test also keeps the index into the four letters valid.
  if (uiKind >= 1 && uiKind <= 4) {
    const uint8_t ucLetter = static_cast<uint8_t>(kProfileLetters[uiKind - 1]);
    for (MEDIA_H264_DETAIL &stEntry : pstDetail->astH264) {
      // An entry counts only if it is marked present; the first one with the right letter wins.
      if (stEntry.bPresent != 0 && stEntry.ucProfile == ucLetter) {
        return &stEntry;
      }
    }
    return nullptr;
  }
  for (const MediaDetailEntry &stKind : g_astCodecEntries) {
    if (stKind.uiKind == uiKind) {
      MEDIA_VIDEO_CODEC_DETAIL &stEntry = pstDetail->astCodecs[stKind.uiIndex];
      // Bit 0 of the flags decides whether the entry is handed out; the other bits are not looked
      // at.
      return (stEntry.ucFlags & 1u) != 0 ? &stEntry : nullptr;
    }
  }
  if (uiKind == kFurtherKind && pstDetail->ucFurther != 0) {
    return &pstDetail->ucFurther;
  }
  return nullptr;
}

// Adds to the quotient twice the remainder divided by b, which is 0 or 1 because the remainder is
// below b. 7 / 2 is 3 with rest 1, and 2 / 2 adds 1, giving 4; 7 / 3 is 2 with rest 1, and 2 / 3
// adds nothing.
uint32_t MediaDivider(uint32_t uiA, uint32_t uiB)
{
  if (uiB == 0) {
    return 0;
  }
  // The doubled remainder needs 33 bits once b is above 2^31.
  const uint64_t ulTwiceRest = static_cast<uint64_t>(uiA % uiB) * 2;
  return uiA / uiB + static_cast<uint32_t>(ulTwiceRest / uiB);
}

// The exports: no trace, lock or flag test; each forwards unchanged.
extern "C" {

MEDIA_API void MEDIA_GetH264ParamByLevel(uint16_t usLevel, uint32_t *pnCustomMaxMBPS,
                                         uint32_t *pnCustomMaxFS)
{
  MediaGetH264ParamByLevel(usLevel, pnCustomMaxMBPS, pnCustomMaxFS);
}

MEDIA_API uint32_t MEDIA_GetH264PixByLevel(uint16_t usLevel, uint32_t *puiWidth,
                                           uint32_t *puiHeight)
{
  return MEDIAGetH264MaxPixel(usLevel, puiWidth, puiHeight);
}

// The caller must cast the result according to the kind it asked for, and test it for null first.
MEDIA_API void *MEDIA_GetVideoDetail(MEDIA_VIDEO_DETAIL *pstDetail, uint32_t uiKind)
{
  return MediaGetVideoDetail(pstDetail, uiKind);
}

MEDIA_API uint16_t MEDIA_GetH264LevelByParam(uint16_t usLevel, uint32_t uiSwitch, uint32_t uiMaxFS)
{
  return MediaGetH264LevelByParam(usLevel, uiSwitch, uiMaxFS);
}

MEDIA_API void MEDIA_GetH264ParamByFrameRate(uint8_t ucH264FrameRate, uint16_t usH264CustomMaxFS,
                                             uint32_t *pnCustomMaxMBPS)
{
  MediaGetH264ParamByFrameRate(ucH264FrameRate, usH264CustomMaxFS, pnCustomMaxMBPS);
}

// The same rounded division as MEDIA_Divider. With the level 31 limits, 115000 and 3840, the
// quotient is 29 with rest 3640, which rounds up to 30.
MEDIA_API uint32_t MEDIA_CalcH264FrameRate(uint32_t uiA, uint32_t uiB)
{
  return MediaDivider(uiA, uiB);
}

MEDIA_API uint32_t MEDIA_Divider(uint32_t uiA, uint32_t uiB)
{
  return MediaDivider(uiA, uiB);
}

}  // extern "C"

// H.264 levels: the service's level table and the conversions between level codes,
// frame sizes, macroblock rates and picture sizes the application asks for while it
// negotiates with its peers. None keeps state or takes a lock.
#ifndef MEDIA_H264_LEVEL_H
#define MEDIA_H264_LEVEL_H

#include <stdint.h>

#include "media_api.h"

// Level codes: ten times the level number, plus the system's own intermediate codes
// 211 and 212 (between 2.1 and 2.2) and 301 (between 3 and 3.1).
constexpr uint16_t MEDIA_H264_LEVEL_211 = 211;
constexpr uint16_t MEDIA_H264_LEVEL_212 = 212;
constexpr uint16_t MEDIA_H264_LEVEL_301 = 301;

// One row of the level table: the limits and the picture format code of a level code.
struct MediaH264LevelRow {
  uint16_t usLevel;
  uint32_t uiMaxMBPS;  // macroblocks per second
  uint32_t uiMaxFS;    // frame size in macroblocks
  uint32_t uiFmt;      // picture format code
};
// The table in its order of levels; uiCount gets the number of rows.
const MediaH264LevelRow *MediaH264LevelTable(uint32_t *puiCount);

// Writes the two limits of the level, or 0 and 0 for a code not in the table.
void MediaGetH264ParamByLevel(uint16_t usLevel, uint32_t *pnCustomMaxMBPS, uint32_t *pnCustomMaxFS);
// The picture format code of a level code; 4 (352 x 288) for a code of no range.
uint32_t MEDIAGetH264FmtByLevel(uint16_t usLevel);
// The picture size of the level's format code; 0, or 1 for a null pointer.
uint32_t MEDIAGetH264MaxPixel(uint16_t usLevel, uint32_t *puiWidth, uint32_t *puiHeight);
// Frame rate x frame size, for a rate of 1 to 70 and a non-zero frame size.
void MediaGetH264ParamByFrameRate(uint8_t ucH264FrameRate, uint16_t usH264CustomMaxFS,
                                  uint32_t *pnCustomMaxMBPS);
// The order of a level code among levels: 211 and 212 between 21 and 22, 301 between 30
// and 31.
uint32_t MediaH264LevelOrder(uint16_t usLevel);
// The given level, or with a non-zero switch the higher of it and the level the frame
// size needs.
uint16_t MediaGetH264LevelByParam(uint16_t usLevel, uint32_t uiSwitch, uint32_t uiMaxFS);
// The entry of the application's video detail record that the kind names, or null.
void *MediaGetVideoDetail(MEDIA_VIDEO_DETAIL *pstDetail, uint32_t uiKind);
// a / b rounded half up; 0 when b is 0.
uint32_t MediaDivider(uint32_t uiA, uint32_t uiB);

#endif

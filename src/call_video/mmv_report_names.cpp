// The frame-size and profile names of the run-time report.
#include "mmv_report_names.h"

#include "checked_string.h"
#include "mmv_log.h"

namespace {

// Turns picture sizes and profile numbers into short report texts. VideoGetFrameSize scans a fixed
// table for an exact match of both sides and falls back to printing the numbers, while
// MMVGetProfileStr maps three numbers through a switch. Their results read in opposite ways: 1 is
// success from the first, 0 from the second.
struct FrameSizeName {
  uint32_t width;
  uint32_t height;
  char name[kMmvFrameSizeNameLen];
};

// Looked up in this order: the first row of a size wins (so 320 x 240 is
// "QVGA", never "240P").
const FrameSizeName kFrameSizeNames[] = {
    {128, 96, "SQIF"},     {176, 144, "QCIF"},    {352, 288, "CIF"},     {704, 576, "4CIF"},
    {1408, 1152, "16CIF"}, {160, 120, "QQVGA"},   {320, 240, "QVGA"},    {640, 480, "VGA"},
    {1280, 720, "720P"},   {1280, 960, "4VGA"},   {1920, 1088, "1080P"}, {2560, 1920, "16VGA"},
    {320, 240, "240P"},    {480, 360, "360P"},    {640, 480, "480P"},    {1920, 1080, "1080P"},
    {160, 96, "160*96"},   {320, 180, "320*180"}, {640, 368, "640*368"}, {480, 270, "480*270"},
    {800, 450, "800*450"}, {512, 288, "512*288"}, {768, 432, "768*432"}, {960, 544, "960*544"},
};
static_assert(sizeof(kFrameSizeNames) / sizeof(kFrameSizeNames[0]) == 24, "24 rows");

// Bounds the printed form: two sides of five digits and the star take 11 characters, well inside
// the 32-byte name.
constexpr int32_t kLargestSide = 65535;

}  // namespace

unsigned VideoGetFrameSize(int32_t iWidth, int32_t iHeight, char (&acName)[kMmvFrameSizeNameLen])
{
  for (const FrameSizeName &row : kFrameSizeNames) {
    // Both sides are widened to 64 bits so that a negative input stays negative and cannot match a
    // row through unsigned conversion.
    if (static_cast<int64_t>(row.width) == iWidth && static_cast<int64_t>(row.height) == iHeight) {
      return strcpy_s(acName, sizeof(acName), row.name) == TRL_OK ? 1 : 0;
    }
  }
  // Checked after the table without losing a match, since the rows all lie within these limits.
  if (iWidth < 0 || iHeight < 0 || iWidth > kLargestSide || iHeight > kLargestSide) {
    MMV_LOGE("VideoGetFrameSize", "err>input error");
    acName[0] = '\0';
    return 0;
  }
  return sprintf_s(acName, sizeof(acName), "%d*%d", iWidth, iHeight) > 0 ? 1 : 0;
}

unsigned MMVGetProfileStr(uint32_t uiProfile, char *pcProfile)
{
  if (pcProfile == nullptr) {
    MMV_LOGE("MMVGetProfileStr", "err>input error!");
    return 1;
  }
  const char *name = nullptr;
  switch (uiProfile) {
    case 100:
      name = "HP";
      break;
    case 77:
      name = "MP";
      break;
    case 66:
      name = "BP";
      break;
    default:
      return 0;
  }
  // The pointer carries no size, so the caller must provide at least kMmvProfileNameLen bytes: two
  // letters and the NUL, with one to spare.
  if (strcpy_s(pcProfile, kMmvProfileNameLen, name) != TRL_OK) {
    MMV_LOGE("MMVGetProfileStr", "strcpy_s fail!");
  }
  return 0;
}

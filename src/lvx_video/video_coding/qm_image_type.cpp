// The nine image types with their reference sizes and usable rates (kbit/s).
#include "qm_image_type.h"

#include <algorithm>

namespace lvx_engine {

namespace {

// Sorts picture sizes into rows of a table and scales the row's bit rate to the exact size. Rows
// must stay in ascending order of firstPixels and the first must start at 0, since ImageTypeOf
// walks up until the next row begins beyond the pixel count. MaxRateOf then combines a row's rate
// with the factor from BitrateRatioOf.
struct ImageTypeRow {
  uint32_t firstPixels;  // smallest pixel count of the type
  uint32_t referencePixels;
  uint32_t maxRate;
  uint32_t complementMaxRate;
};

constexpr ImageTypeRow kImageTypes[] = {
    {0, 19200, 210, 80},         {57600, 76800, 420, 100},      {137088, 168960, 630, 150},
    {240000, 307200, 810, 200},  {356352, 405504, 1200, 200},   {548352, 691200, 2100, 360},
    {806400, 921600, 2400, 420}, {1152000, 1382400, 3000, 520}, {1920000, 2073600, 3600, 620},
};
constexpr uint8_t kImageTypeCount = sizeof(kImageTypes) / sizeof(kImageTypes[0]);

// A type beyond the table is read as the last row.
const ImageTypeRow &RowOf(uint8_t imageType)
{
  return kImageTypes[std::min<uint8_t>(imageType, kImageTypeCount - 1)];
}

}  // namespace

// 640 x 360 is 230400 pixels, at least 137088 but below 240000, so type 2.
uint8_t ImageTypeOf(uint32_t width, uint32_t height)
{
  const uint64_t pixels = static_cast<uint64_t>(width) * height;
  uint8_t type = 0;
  while (type + 1 < kImageTypeCount && pixels >= kImageTypes[type + 1].firstPixels) {
    ++type;
  }
  return type;
}

uint32_t MaxRateOfImageType(uint8_t imageType)
{
  return RowOf(imageType).maxRate;
}

uint32_t ComplementMaxRateOfImageType(uint8_t imageType)
{
  return RowOf(imageType).complementMaxRate;
}

// 640 x 360 against 168960 is about 1.36; times 0.9 that is 1.227, which MaxRateOf turns into 773
// of 630.
float BitrateRatioOf(uint32_t width, uint32_t height, uint8_t imageType)
{
  const float r = static_cast<float>(static_cast<uint64_t>(width) * height) /
                  static_cast<float>(RowOf(imageType).referencePixels);
  const double ratio = r;
  if (ratio > 1.1) {
    return std::min(0.9f * r, 1.5f);
  }
  if (ratio < 0.8) {
    return std::max(1.2f * r, 0.5f);
  }
  return 1.0f;
}

uint32_t MaxRateOf(uint8_t imageType, float ratio)
{
  return static_cast<uint32_t>(ratio * MaxRateOfImageType(imageType));
}

// At unit 20 a rate of 300 is 15 units, so frames get 1.25 * 20 = 25 and the rate carries 12 per
// second.
float FrameKbitsAt(float rate, uint32_t unit)
{
  if (rate > 25.0f * unit) {
    return unit;
  }
  if (rate > 22.0f * unit) {
    return 1.05f * unit;
  }
  if (rate > 18.0f * unit) {
    return 1.15f * unit;
  }
  if (rate > 13.0f * unit) {
    return 1.25f * unit;
  }
  if (rate > 7.5f * unit) {
    return 1.4f * unit;
  }
  return 1.5f * unit;
}

}  // namespace lvx_engine

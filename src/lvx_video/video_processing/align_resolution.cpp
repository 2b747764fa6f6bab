/*
 * Maps an encoder size with an aligned height back to its table row by linear search.
 */
#include "align_resolution.h"

namespace lvx_engine {

// Row 11 repeats row 3, so a search never returns it.
const AlignResolution kAlignResolutions[kAlignResolutionCount] = {
    {1920, 1080}, {1120, 630}, {960, 540},   {800, 450},  {640, 360}, {480, 270}, {320, 180},
    {160, 90},    {1600, 900}, {1400, 1050}, {1366, 768}, {800, 450}, {480, 360}, {160, 120}};

int SearchFromAlignResolution(unsigned width, unsigned height)
{
  for (int i = 0; i < kAlignResolutionCount; ++i) {
    // 640 x 368 finds row 4, as 360 + 16 = 376 rounds down to 368.
    if (kAlignResolutions[i].width == width &&
        AlignedHeight(kAlignResolutions[i].height) == height) {
      return i;
    }
  }
  return -1;
}

}  // namespace lvx_engine

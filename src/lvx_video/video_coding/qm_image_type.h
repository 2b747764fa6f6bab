// Image types: every picture size falls in one of nine classes by its pixel
// count, and each class has the bit rates its size can use.
#pragma once

#include <stdint.h>

namespace lvx_engine {

uint8_t ImageTypeOf(uint32_t width, uint32_t height);
// kbit/s a size of the type can use, and the same for complement video.
uint32_t MaxRateOfImageType(uint8_t imageType);
uint32_t ComplementMaxRateOfImageType(uint8_t imageType);
// How far a size of the type stands from the type's reference size, as a
// factor on the type's maximum rate (0.5 to 1.5).
float BitrateRatioOf(uint32_t width, uint32_t height, uint8_t imageType);
// The type's maximum rate scaled by a size's ratio, truncated.
uint32_t MaxRateOf(uint8_t imageType, float ratio);
// Kbit per frame a rate spends where unit is a thirtieth of the size's maximum
// rate: the lower the rate, the larger each frame is let grow.
float FrameKbitsAt(float rate, uint32_t unit);

}  // namespace lvx_engine

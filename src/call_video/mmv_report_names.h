// Names in the run-time report of the inspection thread: the frame-size name
// of the encoder picture and the profile name.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr size_t kMmvFrameSizeNameLen = 32;
constexpr size_t kMmvProfileNameLen = 4;

// The name of the first table row of that size, else "%d*%d"; a negative
// size or one above 65,535 gives the empty name and 0. 1 otherwise.
unsigned VideoGetFrameSize(int32_t iWidth, int32_t iHeight, char (&acName)[kMmvFrameSizeNameLen]);
// "BP", "MP" or "HP" for 66, 77, 100; any other profile leaves the text as it
// was. 1 for a null text, else 0.
unsigned MMVGetProfileStr(uint32_t uiProfile, char *pcProfile);

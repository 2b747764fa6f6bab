// Which hardware encoder paths a device offers, read from its system properties.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

namespace lvx_engine {

// Bits of the hardware-support mask.
enum HardCodecBit : int32_t {
  kHardCodecOldestSoc = 0x4,
  kHardCodecForceSoftware = 0x8,
  kHardCodecOmx = 0x10,
  kHardCodecQualcomm = 0x20,
  kHardCodecExynos = 0x40,
  kHardCodecOlderSocScene = 0x80,
  kHardCodecOutside = 0x200,
  kHardCodecMakerSoc = 0x400,
  kHardCodecMediaCodec = 0x800,
  kHardCodecMediaTek = 0x1000
};

// The phone maker's own names: configuration, empty unless an embedder sets it.
struct HardCodecMakerTables {
  struct PrefixFromSdk {
    std::string prefix;
    int minSdk;
  };
  std::vector<std::string> socs;              // platforms with the maker's encoder
  std::vector<std::string> highLevelSocs;     // platforms that raise list row 22
  std::string oldestSocPrefix;                // empty: no platform matches
  std::vector<PrefixFromSdk> olderSocFamily;  // platform prefixes with their first SDK
  std::vector<PrefixFromSdk> softwareModels;  // model prefixes forced to software
};

void SetHardCodecMakerTables(const HardCodecMakerTables &tables);

// True when list row listId runs at level 4 with two layers on this platform.
bool RaisesHardwareLevel(uint8_t listId);

}  // namespace lvx_engine

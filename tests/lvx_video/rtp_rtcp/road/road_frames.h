// Frames of our own encoder for the road tests. Kept apart from the RTP
// headers: the encoder's headers and the RTP module's both declare
// VieStatusType, so one translation unit cannot include both yet.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

namespace lvx_test {

struct RoadFrame {
  std::vector<uint8_t> bytes;  // Annex B
  bool key;
};

// count frames of 352 x 288, a key frame every five.
std::vector<RoadFrame> EncodeRoadFrames(int count);

// The twelve frames of EncodeRoadFrames(12), encoded once for the program.
const std::vector<RoadFrame> &SharedRoadFrames();

// The frames one after another, as an Annex B file.
void WriteRoadStream(const std::string &path, const std::vector<RoadFrame> &frames);

}  // namespace lvx_test

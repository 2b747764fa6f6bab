// How close the decoded pictures stay to the source: PSNR per plane of I420 pictures,
// the per-picture table and the picture pair for the eye.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace demo {

struct PictureRecord {
  int type = 0;  // 3 IDR, 0 P
  int bytes = 0;
  double psnr[3] = {};  // Y, U, V in dB; infinite for identical planes
};

// PSNR of each plane of decoded against source, both I420 of w x h.
void PlanePsnr(const uint8_t *source, const uint8_t *decoded, int w, int h, double psnr[3]);

// The table as CSV: picture, type, bytes, psnr_y, psnr_u, psnr_v.
bool WriteCsv(const std::vector<PictureRecord> &records, const std::string &path);

// One I420 picture of 2w x h: source on the left, decoded on the right.
std::vector<uint8_t> SideBySide(const std::vector<uint8_t> &source,
                                const std::vector<uint8_t> &decoded, int w, int h);

}  // namespace demo

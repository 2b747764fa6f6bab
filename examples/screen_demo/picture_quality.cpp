/*
 * Compares I420 pictures held as one block, Y then U then V without padding, and turns the results
 * into a table or a joined picture. The PSNR of a plane comes from its summed squared differences,
 * and each plane is found by its offset in the block. The chroma sizes halve both dimensions in
 * integers, so width and height should be even.
 */
#include "picture_quality.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace demo {

namespace {

// Four samples with a single difference of 10 give a sum of 100, so 10 * log10(65025 * 4 / 100),
// about 34.15 dB. Identical planes would divide by zero and return infinity instead.
double Psnr(const uint8_t *a, const uint8_t *b, size_t count)
{
  uint64_t sum = 0;
  for (size_t i = 0; i < count; i++) {
    const int d = a[i] - b[i];
    sum += static_cast<uint64_t>(d * d);
  }
  if (sum == 0) {
    return std::numeric_limits<double>::infinity();
  }
  return 10.0 * std::log10(255.0 * 255.0 * static_cast<double>(count) / static_cast<double>(sum));
}

}  // namespace

void PlanePsnr(const uint8_t *source, const uint8_t *decoded, int w, int h, double psnr[3])
{
  const size_t luma = static_cast<size_t>(w) * h;
  // At 1280x720 luma takes 921600 bytes and each chroma plane 230400, so V starts at 1152000.
  const size_t chroma = static_cast<size_t>(w / 2) * (h / 2);
  psnr[0] = Psnr(source, decoded, luma);
  psnr[1] = Psnr(source + luma, decoded + luma, chroma);
  psnr[2] = Psnr(source + luma + chroma, decoded + luma + chroma, chroma);
}

bool WriteCsv(const std::vector<PictureRecord> &records, const std::string &path)
{
  std::FILE *f = std::fopen(path.c_str(), "w");
  if (f == nullptr) {
    return false;
  }
  bool ok = std::fprintf(f, "picture,type,bytes,psnr_y,psnr_u,psnr_v\n") > 0;
  for (size_t i = 0; i < records.size() && ok; i++) {
    const PictureRecord &r = records[i];
    ok = std::fprintf(f, "%zu,%s,%d,%.3f,%.3f,%.3f\n", i, r.type == 3 ? "IDR" : "P", r.bytes,
                      r.psnr[0], r.psnr[1], r.psnr[2]) > 0;
  }
  // The file is closed even after a failed row, and a failed close also counts as a failed table.
  return std::fclose(f) == 0 && ok;
}

std::vector<uint8_t> SideBySide(const std::vector<uint8_t> &source,
                                const std::vector<uint8_t> &decoded, int w, int h)
{
  // Both pictures must have the same size, as the source's alone sets the length of the result.
  std::vector<uint8_t> pair(source.size() * 2);
  const uint8_t *planes[2] = {source.data(), decoded.data()};
  size_t at = 0;
  size_t plane = 0;
  // Y, then U and V at half size; each row of the pair is a source row and a decoded row.
  for (int p = 0; p < 3; p++) {
    const int pw = p == 0 ? w : w / 2;
    const int ph = p == 0 ? h : h / 2;
    for (int r = 0; r < ph; r++) {
      for (const uint8_t *picture : planes) {
        std::memcpy(&pair[at], picture + plane + static_cast<size_t>(r) * pw, pw);
        at += pw;
      }
    }
    // Moves to the next plane within the inputs, while at runs through the output twice as fast.
    plane += static_cast<size_t>(pw) * ph;
  }
  return pair;
}

}  // namespace demo

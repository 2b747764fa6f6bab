/*
 * Draws synthetic screen pictures and measures decoded ones against them. ScreenPicture paints in
 * layers, gradient first, then windows, text, title bar and pointer, so each layer covers the ones
 * before it. The result depends only on size and index, which lets a test rebuild the same
 * reference at will. ReferenceI420 and I420Psnr share one packed layout, luma then U then V, and
 * expect even dimensions.
 */
#include "road_pictures.h"

#include <libyuv/compare.h>
#include <libyuv/convert.h>

namespace lvx_test {

namespace {

struct Rgb {
  uint8_t b, g, r;
};

// The right and bottom edges are exclusive. Nothing is clipped, so the rectangle must lie inside
// the picture.
void Fill(std::vector<uint8_t> &picture, int width, int x0, int y0, int x1, int y1, Rgb colour)
{
  for (int y = y0; y < y1; ++y) {
    uint8_t *row = picture.data() + (static_cast<size_t>(y) * width + x0) * 3;
    for (int x = x0; x < x1; ++x, row += 3) {
      row[0] = colour.b;
      row[1] = colour.g;
      row[2] = colour.r;
    }
  }
}

// Short dark strokes on a light window, a line of "text" every 16 rows.
void Text(std::vector<uint8_t> &picture, int width, int x0, int y0, int x1, int y1, int seed)
{
  // Strokes are at most 4 wide and 8 high, so these loop bounds keep them inside the window.
  for (int y = y0 + 8; y + 8 < y1; y += 16) {
    for (int x = x0 + 8; x + 6 < x1; x += 7) {
      // Values 0 to 2 leave a gap. With seed 0, x 88 and y 68 give 1, a blank, while x 95 gives 9,
      // a stroke 2 wide and 6 high.
      const int glyph = (x * 31 + y * 17 + seed) % 11;
      if (glyph > 2) {
        Fill(picture, width, x, y, x + 1 + glyph % 4, y + 6 + glyph % 3, {40, 40, 48});
      }
    }
  }
}

}  // namespace

std::vector<uint8_t> ScreenPicture(int width, int height, int index)
{
  std::vector<uint8_t> picture(static_cast<size_t>(width) * height * 3);
  // A desktop gradient that drifts.
  for (int y = 0; y < height; ++y) {
    uint8_t *row = picture.data() + static_cast<size_t>(y) * width * 3;
    for (int x = 0; x < width; ++x, row += 3) {
      row[0] = static_cast<uint8_t>(96 + (y + index) * 96 / height);
      row[1] = static_cast<uint8_t>(48 + x * 64 / width);
      row[2] = static_cast<uint8_t>(32 + (x + y + 4 * index) % 64);
    }
  }
  // Two windows with text; the second one scrolls.
  Fill(picture, width, width / 16, height / 12, width / 2, height * 3 / 4, {236, 236, 236});
  Text(picture, width, width / 16, height / 12, width / 2, height * 3 / 4, 0);
  // The title bar above this window starts 24 rows higher, so the height must be at least 144.
  Fill(picture, width, width * 9 / 16, height / 6, width * 15 / 16, height * 11 / 12,
       {250, 244, 232});
  // The stroke grid stays in place; each new index adds 13 to the seed, which moves every glyph
  // value by 2 modulo 11.
  Text(picture, width, width * 9 / 16, height / 6, width * 15 / 16, height * 11 / 12, 13 * index);
  // A title bar and a pointer that move with every picture.
  Fill(picture, width, width * 9 / 16, height / 6 - 24, width * 15 / 16, height / 6,
       {200, static_cast<uint8_t>(120 + 10 * (index % 8)), 40});
  // The remainder keeps the 24-pixel pointer inside the picture and needs both dimensions above
  // 32.
  const int px = (index * 37) % (width - 32);
  const int py = (index * 23) % (height - 32);
  Fill(picture, width, px, py, px + 24, py + 24, {0, 0, 255});
  return picture;
}

std::vector<uint8_t> ReferenceI420(const std::vector<uint8_t> &rgb, int width, int height)
{
  const size_t luma = static_cast<size_t>(width) * height;
  std::vector<uint8_t> i420(luma * 3 / 2);
  uint8_t *u = i420.data() + luma;
  uint8_t *v = u + luma / 4;
  libyuv::RGB24ToI420(rgb.data(), width * 3, i420.data(), width, u, width / 2, v, width / 2, width,
                      height);
  return i420;
}

double I420Psnr(const uint8_t *a, const uint8_t *b, int width, int height)
{
  const size_t luma = static_cast<size_t>(width) * height;
  // V starts a quarter of the luma size after U, hence luma * 5 / 4.
  return libyuv::I420Psnr(a, width, a + luma, width / 2, a + luma * 5 / 4, width / 2, b, width,
                          b + luma, width / 2, b + luma * 5 / 4, width / 2, width, height);
}

}  // namespace lvx_test

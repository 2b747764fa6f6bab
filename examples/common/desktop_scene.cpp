/*
 * Paints a synthetic desktop into one packed 24-bit buffer and can convert the result to I420. All
 * shapes end in Fill, which clips them to the picture, so callers may pass positions beyond its
 * edges. Draw repaints everything from the background up, so a picture depends on its number and
 * the size, not on the one drawn before. The returned reference is to the shared buffer, which the
 * next Draw or DrawI420 overwrites.
 */
#include "desktop_scene.h"

namespace example {

namespace {

// A fixed 5x7 glyph per character code, so the same text looks the same every time.
uint64_t Glyph(uint32_t c)
{
  // Adding 1 keeps code 0 from hashing to an empty glyph. Text uses the low 35 bits, one for each
  // dot.
  uint64_t h = (c + 1) * 0x9E3779B97F4A7C15ull;
  h ^= h >> 29;
  return h * 0xBF58476D1CE4E5B9ull;
}

}  // namespace

DesktopScene::DesktopScene(int width, int height)
    : width_(width), height_(height), rgb_(static_cast<size_t>(width) * height * 3)
{
}

void DesktopScene::Fill(int x, int y, int w, int h, uint32_t rgb)
{
  // Only the start is moved to 0, the end stays at y + h: a rectangle at -3 with height 5 paints
  // rows 0 and 1.
  for (int r = y < 0 ? 0 : y; r < y + h && r < height_; r++) {
    for (int c = x < 0 ? 0 : x; c < x + w && c < width_; c++) {
      uint8_t *p = &rgb_[(static_cast<size_t>(r) * width_ + c) * 3];
      // The low byte comes first, so 0xE81123 is stored as 23 11 E8, that is blue, green, red.
      // DrawI420 reads the bytes in this order.
      p[0] = static_cast<uint8_t>(rgb);
      p[1] = static_cast<uint8_t>(rgb >> 8);
      p[2] = static_cast<uint8_t>(rgb >> 16);
    }
  }
}

void DesktopScene::Text(int x, int y, int w, int lines, uint32_t seed)
{
  for (int l = 0; l < lines; l++) {
    // Gives 3 to 11 words a line, and below 2 to 8 letters a word, fixed by the seed; seed 1
    // starts with a line of 4 words.
    const int words = 3 + (seed + l * 7) % 9;
    int cx = x;
    for (int word = 0; word < words && cx < x + w - 40; word++) {
      const int letters = 2 + (seed * 13 + l * 5 + word * 3) % 7;
      for (int k = 0; k < letters; k++) {
        const uint64_t g = Glyph(seed + l * 131 + word * 17 + k);
        for (int gy = 0; gy < 7; gy++) {
          for (int gx = 0; gx < 5; gx++) {
            if ((g >> (gy * 5 + gx)) & 1) {
              Fill(cx + gx, y + l * 12 + gy, 1, 1, 0x202020);
            }
          }
        }
        // Five dots and one blank column; the line pitch of 12 leaves five blank rows under the
        // glyph.
        cx += 6;
      }
      cx += 6;
    }
  }
}

void DesktopScene::Window(int x, int y, int w, int h, uint32_t seed)
{
  Fill(x + 4, y + 4, w, h, 0x303030);  // shadow
  Fill(x, y, w, h, 0xF4F4F4);
  Fill(x, y, w, 22, 0x2B5797);
  Fill(x + w - 20, y + 5, 12, 12, 0xE81123);
  // A window of height 360 gets 320 / 12 = 26 lines, and one lower than 52 gets none.
  Text(x + 10, y + 32, w - 20, (h - 40) / 12, seed);
}

void DesktopScene::Pointer(int x, int y)
{
  for (int r = 0; r < 16; r++) {
    Fill(x, y + r, r / 2 + 1, 1, 0xFFFFFF);
    Fill(x + r / 2 + 1, y + r, 1, 1, 0x000000);
  }
}

const std::vector<uint8_t> &DesktopScene::Draw(int n)
{
  for (int r = 0; r < height_; r++) {
    // Runs from 40 at the top to at most 119 at the bottom, so shade + 40 still fits its byte.
    const uint32_t shade = static_cast<uint32_t>(40 + 80 * r / height_);
    Fill(0, r, width_, 1, shade << 16 | (shade + 40) << 8 | 0x90);
  }
  Window(width_ / 16, height_ / 12, width_ / 2, height_ / 2, 1);
  Window(width_ * 3 / 8, height_ * 3 / 8, width_ / 2, height_ / 2, 2);
  Fill(0, height_ - 28, width_, 28, 0x1F1F1F);       // task bar
  Text(8, height_ - 20, width_ / 3, 1, 3 + n / 30);  // a clock that changes each second
  // The column wraps at the right edge: at width 640, picture 100 has it at 700 % 640 = 60. The
  // height must be at least 2, or the modulus is zero.
  Pointer((n * 7) % width_, height_ / 3 + (n * 3) % (height_ / 2));
  return rgb_;
}

void DesktopScene::DrawI420(int n, std::vector<uint8_t> *out)
{
  const std::vector<uint8_t> &rgb = Draw(n);
  const int w = width_;
  const int h = height_;
  out->resize(static_cast<size_t>(w) * h * 3 / 2);
  uint8_t *y = out->data();
  uint8_t *u = y + w * h;
  uint8_t *v = u + (w / 2) * (h / 2);
  for (int i = 0; i < w * h; i++) {
    const int b = rgb[3 * i], g = rgb[3 * i + 1], r = rgb[3 * i + 2];
    // 128 rounds before the shift. White gives 219 + 16 = 235 and black 16, the ends of the studio
    // range.
    y[i] = static_cast<uint8_t>(((66 * r + 129 * g + 25 * b + 128) >> 8) + 16);
  }
  for (int row = 0; row < h / 2; row++) {
    for (int col = 0; col < w / 2; col++) {
      // Chroma comes from the top left pixel of each 2x2 block, without averaging the four.
      const int i = 2 * row * w + 2 * col;
      const int b = rgb[3 * i], g = rgb[3 * i + 1], r = rgb[3 * i + 2];
      u[row * (w / 2) + col] =
          static_cast<uint8_t>(((-38 * r - 74 * g + 112 * b + 128) >> 8) + 128);
      v[row * (w / 2) + col] = static_cast<uint8_t>(((112 * r - 94 * g - 18 * b + 128) >> 8) + 128);
    }
  }
}

}  // namespace example

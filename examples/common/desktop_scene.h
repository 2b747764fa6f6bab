// A desktop-like moving picture in RGB24: a wallpaper, windows with title bars and
// lines of text, and a pointer that moves from picture to picture.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace example {

class DesktopScene {
 public:
  DesktopScene(int width, int height);
  // Picture n, 3 bytes a pixel, rows packed.
  const std::vector<uint8_t> &Draw(int n);
  // Picture n in I420 by the BT.601 studio-range formula, for programs that do not link
  // the raw-image library.
  void DrawI420(int n, std::vector<uint8_t> *out);

 private:
  void Fill(int x, int y, int w, int h, uint32_t rgb);
  void Text(int x, int y, int w, int lines, uint32_t seed);
  void Window(int x, int y, int w, int h, uint32_t seed);
  void Pointer(int x, int y);

  int width_;
  int height_;
  std::vector<uint8_t> rgb_;
};

}  // namespace example

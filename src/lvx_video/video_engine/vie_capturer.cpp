#include "vie_capturer.h"

namespace lvx_engine {

namespace {

unsigned char ClampToByte(int value)
{
  return static_cast<unsigned char>(value < 0 ? 0 : (value > 255 ? 255 : value));
}

// Caps one chroma sample; a capped block takes its top-left luma plus offset.
void LimitChroma(unsigned char &chroma, int limit, int offset, unsigned char *luma[4])
{
  if (chroma <= limit) {
    return;
  }
  chroma = static_cast<unsigned char>(limit);
  const unsigned char value = ClampToByte(*luma[0] + offset);
  for (int i = 0; i < 4; ++i) {
    *luma[i] = value;
  }
}

}  // namespace

int OnYUV420Process(int width, int height, unsigned char *buffer, int uLimit, int vLimit,
                    int uOffset, int vOffset)
{
  if (buffer == nullptr) {
    return 0;
  }
  const int chromaWidth = width / 2;
  unsigned char *uPlane = buffer + width * height;
  unsigned char *vPlane = uPlane + chromaWidth * (height / 2);
  for (int row = 0; row < height / 2; ++row) {
    for (int column = 0; column < chromaWidth; ++column) {
      unsigned char *top = buffer + 2 * row * width + 2 * column;
      unsigned char *luma[4] = {top, top + 1, top + width, top + width + 1};
      LimitChroma(uPlane[row * chromaWidth + column], uLimit, uOffset, luma);
      LimitChroma(vPlane[row * chromaWidth + column], vLimit, vOffset, luma);
    }
  }
  return 1;
}

}  // namespace lvx_engine

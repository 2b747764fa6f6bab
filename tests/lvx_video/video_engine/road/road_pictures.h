// The send road's input: RGB24 screen pictures as the application hands them
// over, and libyuv's I420 of them as the reference the decoded pictures are
// measured against.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <vector>

namespace lvx_test {

// width x height x 3 bytes, blue, green, red per pixel, top row first: a
// desktop with windows, lines of text and a pointer, different for every index.
std::vector<uint8_t> ScreenPicture(int width, int height, int index);

// libyuv's RGB24ToI420 of a picture.
std::vector<uint8_t> ReferenceI420(const std::vector<uint8_t> &rgb, int width, int height);

// libyuv's PSNR of two I420 pictures of the same size, in dB.
double I420Psnr(const uint8_t *a, const uint8_t *b, int width, int height);

}  // namespace lvx_test

// Geometry of packed I420 pictures without scaling: crop, copy into another
// size, padding. Pictures are Y, U, V planes one after the other, rows packed;
// padding is luma 0 and chroma 127. The layout is defined for even sizes
// only: an odd width or height is refused with -1.
#pragma once

namespace lvx_engine {

// Cuts the centre newWidth x newHeight out of the picture in place.
int CutI420Frame(unsigned char *buffer, unsigned width, unsigned height, unsigned newWidth,
                 unsigned newHeight);
// Copies the picture centred into a dstWidth x dstHeight frame, cropping
// where it is smaller and padding where it is larger.
int ConvertI420ToI420(const unsigned char *src, unsigned width, unsigned height, unsigned char *dst,
                      unsigned dstWidth, unsigned dstHeight);
// Appends rows of black at the bottom in place; 0, with newSize the new frame size.
int PadI420BottomRows(unsigned char *buffer, unsigned capacity, unsigned width, unsigned height,
                      int rows, unsigned &newSize);
// Pads the picture into a larger frame.
int PadI420Frame(const unsigned char *src, unsigned char *dst, unsigned width, unsigned height,
                 unsigned newWidth, unsigned newHeight);
// 320x240 (115200 bytes) into 352x288, 160x120 (28800 bytes) into 176x144.
int PadI420Frame(unsigned srcSize, const unsigned char *src, unsigned char *dst, int enable);

}  // namespace lvx_engine

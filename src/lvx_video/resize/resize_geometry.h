// Geometry of a RESIZE handle: the aspect policies, the padded sizes, their
// limits and the memory a handle needs.
#pragma once

#include <stdint.h>

struct ResizeGeometry {
  uint32_t mode;
  uint32_t srcWidth, srcHeight, srcStride, srcHeightCaller;
  uint32_t dstWidth, dstHeight, dstStride;
  uint32_t reqDstWidth, reqDstHeight;
  uint32_t padSrcWidth, padSrcHeight, padSrcPitch;
  uint32_t padDstWidth, padDstHeight, padDstPitch;
  bool srcNeedsFrame;  // the source is padded into an intermediate frame
  bool dstNeedsFrame;  // the scaler writes into an intermediate frame
};

// Fit policy: the destination shrinks to keep the source's aspect ratio.
void FitDestination(uint32_t srcWidth, uint32_t srcHeight, uint32_t &dstWidth, uint32_t &dstHeight);
// A fitted picture narrower than the target, scaled at its padded width
// straight into the caller's rows, would write its padding columns over the
// bars and past the plane's last row; it is scaled into an intermediate frame.
bool PaddingSpillsIntoBars(uint32_t dstWidth, uint32_t padDstWidth, uint32_t reqDstWidth);
// Applies the aspect policy and pads.
ResizeGeometry MakeResizeGeometry(uint32_t mode, uint32_t srcWidth, uint32_t srcHeight,
                                  uint32_t srcStride, uint32_t dstWidth, uint32_t dstHeight,
                                  uint32_t dstStride, uint32_t aspect);
// Mode and padded sizes within the limits; the pitch test only at creation.
bool ResizeGeometryValid(const ResizeGeometry &g, bool checkPitch);
// Filter types of the luma and chroma banks of a mode.
void ResizeFilterTypes(uint32_t mode, int &luma, int &chroma);
// Bytes a handle needs: every region creation carves plus its alignment.
uint32_t ResizeMemorySize(const ResizeGeometry &g);

// The state record that RESIZE_Create lays into the caller's block.
#pragma once

#include <stdint.h>

#include "nedi_upsizer.h"
#include "resize_api.h"
#include "resize_filter.h"

// One direction of one plane type: the bank and its tables.
struct ResizeBank {
  int32_t taps;
  int32_t stride;
  int16_t *coef;  // null for nearest neighbour
  int32_t *pos;
  int16_t *wide;  // widened vertical coefficients, vertical banks outside mode 1
};

// Intermediate planes at the padded pitch.
struct ResizeFrame {
  uint8_t *y, *u, *v;
};

struct ResizeHandle {
  int32_t instance;
  int32_t state;      // 1 once creation has completed
  uint32_t srcWidth;  // used: cropped under the crop policy
  uint32_t srcHeight;
  uint32_t srcStride;
  uint32_t srcHeightCaller;  // before cropping
  uint32_t dstWidth;         // used: fitted under the fit policy
  uint32_t dstHeight;
  uint32_t dstStride;
  // A source that needs padding into an intermediate frame and a destination
  // whose stride or height needs one each get their own.
  ResizeFrame srcFrame;
  ResizeFrame dstFrame;
  uint32_t padSrcWidth, padSrcHeight, padSrcPitch;
  uint32_t padDstWidth, padDstHeight, padDstPitch;
  uint32_t reqDstHeight, reqDstWidth;
  ResizeBank lumaHorz, lumaVert, chromaHorz, chromaVert;
  uint8_t *memEnd;  // first byte after the last region carved
  ResizeHorzKernel lumaHorzKernel;
  ResizeVertKernel lumaVertKernel;
  ResizeHorzKernel chromaHorzKernel;
  ResizeVertKernel chromaVertKernel;
  ResizeNearestKernel nearestKernel;
  int32_t nediFlag;
  NEDIUpsizer nedi;
};

// Kernel choice for the slots of a RESIZE handle.
#pragma once

#include "resize_filter.h"

// Horizontal kernel by tap count and the caller's source width.
ResizeHorzKernel SelectHorzKernel(int taps, unsigned srcWidth);
ResizeVertKernel SelectVertKernel(int taps);

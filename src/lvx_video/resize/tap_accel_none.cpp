// The accelerated layer of builds without NEON forms: the portable kernels stay.
#include "resize_kernels.h"

void InstallAccelTapKernels(TapKernelTable *) {}

// The accelerated layer of builds without NEON forms: the portable kernels stay.
#include "row_kernel_table.h"

namespace lvx_engine {

void InstallAccelRowKernels(RowKernelTable *) {}

}  // namespace lvx_engine

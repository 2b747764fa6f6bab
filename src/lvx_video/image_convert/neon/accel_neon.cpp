// The accelerated layer of ARM builds: the NEON forms over the portable kernels.
#include "neon_probe.h"
#include "row_kernel_table.h"
#include "row_kernels_neon.h"

namespace lvx_engine {

void InstallAccelRowKernels(RowKernelTable *table)
{
  if (!ProcessorHasNeon()) {
    return;
  }
  table->ReverseRow = ReverseRow_NEON;
  table->SplitUVRow = SplitUVRow_NEON;
  table->ReverseSplitUVRow = ReverseSplitUVRow_NEON;
  table->MergeUVRow = MergeUVRow_NEON;
  table->TransposeBlock8x8 = TransposeBlock8x8_NEON;
  table->PackedLumaRow = PackedLumaRow_NEON;
  table->Rgb565RowPairToI420 = Rgb565RowPairToI420_NEON;
  table->Rgb24ToArgbRow = Rgb24ToArgbRow_NEON;
  table->ScaleRowDown2Box = ScaleRowDown2Box_NEON;
  table->HalfRow = HalfRow_NEON;
}

}  // namespace lvx_engine

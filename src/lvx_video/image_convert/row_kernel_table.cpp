// Installation of the converters' kernel table.
#include "row_kernel_table.h"

#include "row_kernels.h"
#include "yuv_to_i420.h"

namespace lvx_engine {

void InstallPortableRowKernels(RowKernelTable *table)
{
  table->ReverseRow = ReverseRow_C;
  table->SplitUVRow = SplitUVRow_C;
  table->ReverseSplitUVRow = ReverseSplitUVRow_C;
  table->MergeUVRow = MergeUVRow_C;
  table->TransposeBlock8x8 = TransposeBlock8x8_C;
  table->PackedLumaRow = PackedLumaRow_C;
  table->Rgb565RowPairToI420 = Rgb565RowPairToI420_C;
  table->Rgb24ToArgbRow = Rgb24ToArgbRow_C;
  table->ScaleRowDown2Box = ScaleRowDown2Box_C;
  table->HalfRow = HalfRow_C;
}

const RowKernelTable &InstalledRowKernels()
{
  // The first caller builds the table and callers on other threads wait for it; after that it is
  // const. The local starts uninitialised, so each new member needs a portable entry.
  static const RowKernelTable table = [] {
    RowKernelTable installed;
    InstallPortableRowKernels(&installed);
    // Comes second because its entries replace portable ones.
    InstallAccelRowKernels(&installed);
    return installed;
  }();
  return table;
}

}  // namespace lvx_engine

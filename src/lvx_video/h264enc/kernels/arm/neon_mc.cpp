// NEON forms over the motion-compensation members. The 2x4 and 2x2 averages and the
// three half-sample interpolators keep their portable kernels.
#include "xj264e_arm.h"
#include "xj264e_neon_mc.h"

// Swaps entries of the caller's motion-compensation table for NEON kernels by storing function
// pointers; pixels are processed only when the table is used later. Entries not assigned here keep
// what they held, so the portable kernels must be installed before this runs. The unnamed second
// parameter has no effect on the choice.
extern "C" void armneon_InitPixelMcFxn(XJ264E_FXN *pstFxn, uint32_t)
{
  XJ264E_PIXELMC_FXN *p = &pstFxn->PixelMcFxn;
  p->PixelWAvg[XJ264E_PART_16x16] = PixelWAvg16x16_neon;
  p->PixelWAvg[XJ264E_PART_16x8] = PixelWAvg16x8_neon;
  p->PixelWAvg[XJ264E_PART_8x16] = PixelWAvg8x16_neon;
  p->PixelWAvg[XJ264E_PART_8x8] = PixelWAvg8x8_neon;
  p->PixelWAvg[XJ264E_PART_8x4] = PixelWAvg8x4_neon;
  p->PixelWAvg[XJ264E_PART_4x8] = PixelWAvg4x8_neon;
  p->PixelWAvg[XJ264E_PART_4x4] = PixelWAvg4x4_neon;
  p->PixelWAvg[XJ264E_WAVG_4x2] = PixelWAvg4x2_neon;
  p->BlockCopy[XJ264E_COPY_W16] = BlockCopyW16_neon;
  p->BlockCopy[XJ264E_COPY_W8] = BlockCopyW8_neon;
  p->BlockCopy[XJ264E_COPY_W4] = BlockCopyW4_neon;
  // Same kernel as the W16 slot: it copies four rows per pass, so a height of 6 writes 8 rows.
  p->BlockCopy[XJ264E_COPY_W16_LAST] = BlockCopyW16_neon;
  p->McChroma = XJ264E_McChroma_neon;
  p->HPelFilter = HPelFilter_neon;
  p->DownSampleLowres = DownSampleLowres_neon;
  p->StoreInterleaveCbCr = StoreInterleaveCbCr_neon;
  p->LoadDeinterleaveChromaFenc = XJ264E_LoadDeinterleaveChromaFenc_neon;
  p->LoadDeinterleaveChromaFdec = XJ264E_LoadDeinterleaveChromaFdec_neon;
  p->Memcpy = XJ264E_Memcpy_neon;
  p->Memzero = XJ264E_Memzero_neon;
  p->Interleave = Interleave_neon;
  p->Deinterleave = Deinterleave_neon;
}

// Installation of the kernel table: the portable layer, the feature probe, then the
// accelerated layer of the build over it.
#include <pthread.h>

#include "xj264e_cpu.h"
#include "xj264e_dct.h"
#include "xj264e_deblock.h"
#include "xj264e_fxn.h"
#include "xj264e_mc.h"
#include "xj264e_pixel.h"
#include "xj264e_predict.h"
#include "xj264e_quant.h"

extern "C" {

// One table for the whole process, outside XJ264E_FXN. Its entries are null until the first
// InitQuantFxn call has run, so nothing may call through it earlier.
XJ264E_COEFF_LAST_FXN coeff_last[XJ264E_CAT_NUM];

}  // extern "C"

namespace {

// The first caller runs FillCoeffLast, and callers arriving meanwhile wait for it to finish. Later
// calls do nothing, so an entry overwritten afterwards is not restored by creating another
// encoder.
pthread_once_t s_coeffLastOnce = PTHREAD_ONCE_INIT;

// Every creation asks for the same values; writing them once keeps readers on other
// encoders' slice threads free of concurrent writes.
void FillCoeffLast()
{
  // The kernel is picked by the number of coefficients in the category: 16 for a full 4x4 block or
  // the luma DCs, 15 where the DC is coded separately, 4 for chroma DC and 64 for an 8x8 block.
  coeff_last[XJ264E_CAT_LUMA_DC] = XJ264E_coeff_last16;
  coeff_last[XJ264E_CAT_LUMA_AC] = XJ264E_coeff_last15;
  coeff_last[XJ264E_CAT_LUMA_4x4] = XJ264E_coeff_last16;
  coeff_last[XJ264E_CAT_CHROMA_DC] = XJ264E_coeff_last4;
  coeff_last[XJ264E_CAT_CHROMA_AC] = XJ264E_coeff_last15;
  coeff_last[XJ264E_CAT_LUMA_8x8] = XJ264E_coeff_last64;
}

}  // namespace

extern "C" {

// The second parameter is unnamed and has no effect here; it gives the installers one common
// signature. pstFxn must point to a table, as it is written without a check.
void InitPredictFxn(XJ264E_FXN *pstFxn, uint32_t)
{
  XJ264E_PREDICT_FXN *p = &pstFxn->PredictFxn;
  p->PredI16x16[XJ264E_I16_V] = PredI16x16V;
  p->PredI16x16[XJ264E_I16_H] = PredI16x16H;
  p->PredI16x16[XJ264E_I16_DC] = PredI16x16DC;
  p->PredI16x16[XJ264E_I16_P] = PredI16x16P;
  // H.264 has a single DC mode whose average depends on which neighbours exist. The left, top and
  // 128 variants have slots of their own, so the caller chooses by availability and the kernel
  // needs no test.
  p->PredI16x16[XJ264E_I16_DC_LEFT] = PredI16x16DCLeft;
  p->PredI16x16[XJ264E_I16_DC_TOP] = PredI16x16DCTop;
  p->PredI16x16[XJ264E_I16_DC_128] = PredI16x16DC128;

  p->PredI4x4[XJ264E_I4_V] = PredI4x4V;
  p->PredI4x4[XJ264E_I4_H] = PredI4x4H;
  p->PredI4x4[XJ264E_I4_DC] = PredI4x4DC;
  p->PredI4x4[XJ264E_I4_DDL] = PredI4x4DDL;
  p->PredI4x4[XJ264E_I4_DDR] = PredI4x4DDR;
  p->PredI4x4[XJ264E_I4_VR] = PredI4x4VR;
  p->PredI4x4[XJ264E_I4_HD] = PredI4x4HD;
  p->PredI4x4[XJ264E_I4_VL] = PredI4x4VL;
  p->PredI4x4[XJ264E_I4_HU] = PredI4x4HU;
  p->PredI4x4[XJ264E_I4_DC_LEFT] = PredI4x4DCLeft;
  p->PredI4x4[XJ264E_I4_DC_TOP] = PredI4x4DCTop;
  p->PredI4x4[XJ264E_I4_DC_128] = PredI4x4DC128;

  // Each table must be indexed with its own constants: the standard numbers chroma modes DC,
  // horizontal, vertical, plane, but 16x16 modes vertical, horizontal, DC, plane.
  p->PredChroma[XJ264E_CHROMA_DC] = PredChromaDC;
  p->PredChroma[XJ264E_CHROMA_H] = PredChromaH;
  p->PredChroma[XJ264E_CHROMA_V] = PredChromaV;
  p->PredChroma[XJ264E_CHROMA_P] = PredChromaP;
  p->PredChroma[XJ264E_CHROMA_DC_LEFT] = PredChromaDCLeft;
  p->PredChroma[XJ264E_CHROMA_DC_TOP] = PredChromaDCTop;
  p->PredChroma[XJ264E_CHROMA_DC_128] = PredChromaDC128;

  // There is no separate set of 8x8 constants: the nine directions match those of 4x4 blocks, so
  // the I4 indices serve here too. Renumbering them moves the slots of both tables.
  p->PredI8x8[XJ264E_I4_V] = XJ264E_predict_8x8_v_c;
  p->PredI8x8[XJ264E_I4_H] = XJ264E_predict_8x8_h_c;
  p->PredI8x8[XJ264E_I4_DC] = XJ264E_predict_8x8_dc_c;
  p->PredI8x8[XJ264E_I4_DDL] = XJ264E_predict_8x8_ddl_c;
  p->PredI8x8[XJ264E_I4_DDR] = XJ264E_predict_8x8_ddr_c;
  p->PredI8x8[XJ264E_I4_VR] = XJ264E_predict_8x8_vr_c;
  p->PredI8x8[XJ264E_I4_HD] = XJ264E_predict_8x8_hd_c;
  p->PredI8x8[XJ264E_I4_VL] = XJ264E_predict_8x8_vl_c;
  p->PredI8x8[XJ264E_I4_HU] = XJ264E_predict_8x8_hu_c;
  p->PredI8x8[XJ264E_I4_DC_LEFT] = XJ264E_predict_8x8_dc_left_c;
  p->PredI8x8[XJ264E_I4_DC_TOP] = XJ264E_predict_8x8_dc_top_c;
  p->PredI8x8[XJ264E_I4_DC_128] = XJ264E_predict_8x8_dc_128_c;
  // Edge filtering has its own slot beside the modes, because the standard smooths the neighbours
  // of an 8x8 block before predicting from them.
  p->PredI8x8Filter = XJ264E_predict_8x8_filter_c;
}

void InitPixelFxn(XJ264E_FXN *pstFxn, uint32_t)
{
  XJ264E_PIXEL_FXN *p = &pstFxn->PixelFxn;
  // These slots must be filled before the loop below copies them into SadAligned. The copy is made
  // once, so replacing a Sad entry later leaves its aligned twin on the old kernel.
  p->Sad[XJ264E_PART_16x16] = XJ264E_SAD_16x16;
  p->Sad[XJ264E_PART_16x8] = XJ264E_SAD_16x8;
  p->Sad[XJ264E_PART_8x16] = XJ264E_SAD_8x16;
  p->Sad[XJ264E_PART_8x8] = XJ264E_SAD_8x8;
  p->Sad[XJ264E_PART_8x4] = XJ264E_SAD_8x4;
  p->Sad[XJ264E_PART_4x8] = XJ264E_SAD_4x8;
  p->Sad[XJ264E_PART_4x4] = XJ264E_SAD_4x4;
  // The portable SADs need no alignment, so the aligned slots take the same kernels.
  for (int i = 0; i < XJ264E_PART_NUM; i++)
    p->SadAligned[i] = p->Sad[i];
  p->Satd4[XJ264E_PART_16x16] = XJ264E_SATD4_16x16;
  p->Satd4[XJ264E_PART_16x8] = XJ264E_SATD4_16x8;
  p->Satd4[XJ264E_PART_8x16] = XJ264E_SATD4_8x16;
  p->Satd4[XJ264E_PART_8x8] = XJ264E_SATD4_8x8;
  p->Satd4[XJ264E_PART_8x4] = XJ264E_SATD4_8x4;
  p->Satd4[XJ264E_PART_4x8] = XJ264E_SATD4_4x8;
  p->Satd4[XJ264E_PART_4x4] = XJ264E_SATD4_4x4;
  // Just the four sizes whose sides are multiples of 8 get an entry. The 8x4, 4x8 and 4x4 slots
  // are not written here and keep whatever the table held, so a caller must not use them with the
  // 8x8 transform.
  p->Satd8[XJ264E_PART_16x16] = XJ264E_SATD8_16x16;
  p->Satd8[XJ264E_PART_16x8] = XJ264E_SATD8_16x8;
  p->Satd8[XJ264E_PART_8x16] = XJ264E_SATD8_8x16;
  p->Satd8[XJ264E_PART_8x8] = XJ264E_SATD8_8x8;
  p->Ssd[XJ264E_PART_16x16] = XJ264E_SSD_16x16;
  p->Ssd[XJ264E_PART_16x8] = XJ264E_SSD_16x8;
  p->Ssd[XJ264E_PART_8x16] = XJ264E_SSD_8x16;
  p->Ssd[XJ264E_PART_8x8] = XJ264E_SSD_8x8;
  p->Ssd[XJ264E_PART_8x4] = XJ264E_SSD_8x4;
  p->Ssd[XJ264E_PART_4x8] = XJ264E_SSD_4x8;
  p->Ssd[XJ264E_PART_4x4] = XJ264E_SSD_4x4;
  p->SadM3[XJ264E_PART_16x16] = XJ264E_SAD_16x16_M3;
  p->SadM3[XJ264E_PART_16x8] = XJ264E_SAD_16x8_M3;
  p->SadM3[XJ264E_PART_8x16] = XJ264E_SAD_8x16_M3;
  p->SadM3[XJ264E_PART_8x8] = XJ264E_SAD_8x8_M3;
  p->SadM3[XJ264E_PART_8x4] = XJ264E_SAD_8x4_M3;
  p->SadM3[XJ264E_PART_4x8] = XJ264E_SAD_4x8_M3;
  p->SadM3[XJ264E_PART_4x4] = XJ264E_SAD_4x4_M3;
  p->SatdM3[XJ264E_PART_16x16] = XJ264E_SATD_16x16_M3;
  p->SatdM3[XJ264E_PART_16x8] = XJ264E_SATD_16x8_M3;
  p->SatdM3[XJ264E_PART_8x16] = XJ264E_SATD_8x16_M3;
  p->SatdM3[XJ264E_PART_8x8] = XJ264E_SATD_8x8_M3;
  p->SatdM3[XJ264E_PART_8x4] = XJ264E_SATD_8x4_M3;
  p->SatdM3[XJ264E_PART_4x8] = XJ264E_SATD_4x8_M3;
  p->SatdM3[XJ264E_PART_4x4] = XJ264E_SATD_4x4_M3;
  p->SadM4[XJ264E_PART_16x16] = XJ264E_SAD_16x16_M4;
  p->SadM4[XJ264E_PART_16x8] = XJ264E_SAD_16x8_M4;
  p->SadM4[XJ264E_PART_8x16] = XJ264E_SAD_8x16_M4;
  p->SadM4[XJ264E_PART_8x8] = XJ264E_SAD_8x8_M4;
  p->SadM4[XJ264E_PART_8x4] = XJ264E_SAD_8x4_M4;
  p->SadM4[XJ264E_PART_4x8] = XJ264E_SAD_4x8_M4;
  p->SadM4[XJ264E_PART_4x4] = XJ264E_SAD_4x4_M4;
  p->SatdM4[XJ264E_PART_16x16] = XJ264E_SATD_16x16_M4;
  p->SatdM4[XJ264E_PART_16x8] = XJ264E_SATD_16x8_M4;
  p->SatdM4[XJ264E_PART_8x16] = XJ264E_SATD_8x16_M4;
  p->SatdM4[XJ264E_PART_8x8] = XJ264E_SATD_8x8_M4;
  p->SatdM4[XJ264E_PART_8x4] = XJ264E_SATD_8x4_M4;
  p->SatdM4[XJ264E_PART_4x8] = XJ264E_SATD_4x8_M4;
  p->SatdM4[XJ264E_PART_4x4] = XJ264E_SATD_4x4_M4;
  // The SAD and SATD tables fill the same four block kinds, so one index works for either metric.
  p->IPredSadM3[XJ264E_IPRED_16x16] = IPredict_V_H_DC_SAD_16x16_M3;
  p->IPredSadM3[XJ264E_IPRED_8x8] = IPredict_V_H_DC_SAD_8x8_M3;
  p->IPredSadM3[XJ264E_IPRED_CHROMA] = IPredict_V_H_DC_SAD_Chroma_M3;
  p->IPredSadM3[XJ264E_IPRED_4x4] = IPredict_V_H_DC_SAD_4x4_M3;
  p->IPredSatdM3[XJ264E_IPRED_16x16] = IPredict_V_H_DC_SATD_16x16_M3;
  p->IPredSatdM3[XJ264E_IPRED_8x8] = IPredict_V_H_DC_SATD_8x8_M3;
  p->IPredSatdM3[XJ264E_IPRED_CHROMA] = IPredict_V_H_DC_SATD_Chroma_M3;
  p->IPredSatdM3[XJ264E_IPRED_4x4] = IPredict_V_H_DC_SATD_4x4_M3;
  p->Var16x16 = XJ264E_pixel_var_16x16;
  p->Var8x8 = XJ264E_pixel_var_8x8;
  p->LevelTest16x16 = XJ264E_pixel_level_test_16x16;
  p->Var2_8x8 = XJ264E_pixel_var2_8x8;
}

void InitDctFxn(XJ264E_FXN *pstFxn, uint32_t)
{
  XJ264E_DCT_FXN *p = &pstFxn->DctFxn;
  // SubDct and AddIDct share their indices, and each pair agrees on the transposed coefficient
  // order. A replacement for one side must keep that order, or the other side and the scans would
  // read the wrong frequencies.
  p->SubDct[XJ264E_DCT_4x4K4] = XJ264E_SubDct4x4K4;
  p->SubDct[XJ264E_DCT_8x8K4] = XJ264E_SubDct8x8K4;
  p->SubDct[XJ264E_DCT_16x16K4] = XJ264E_SubDct16x16K4;
  p->SubDct[XJ264E_DCT_8x8K8] = XJ264E_SubDct8x8K8;
  p->SubDct[XJ264E_DCT_16x16K8] = XJ264E_SubDct16x16K8;
  p->AddIDct[XJ264E_DCT_4x4K4] = XJ264E_AddIDct4x4K4;
  p->AddIDct[XJ264E_DCT_8x8K4] = XJ264E_AddIDct8x8K4;
  p->AddIDct[XJ264E_DCT_16x16K4] = XJ264E_AddIDct16x16K4;
  p->AddIDct[XJ264E_DCT_8x8K8] = XJ264E_AddIDct8x8K8;
  p->AddIDct[XJ264E_DCT_16x16K8] = XJ264E_AddIDct16x16K8;
  p->Dct2x2Dc = XJ264E_Dct2x2Dc;
  p->Dct4x4Dc = XJ264E_Dct4x4Dc;
  p->IDct4x4Dc = XJ264E_IDct4x4Dc;
  p->Add16x16IDctDc = XJ264E_add16x16_idct_dc;
  p->Add8x8IDctDc = XJ264E_add8x8_idct_dc;
  // This kernel calls XJ264E_Dct2x2Dc directly, not through the table, so replacing the Dct2x2Dc
  // slot does not affect it. The 16x16 transforms call their 8x8 kernels in the same direct way.
  p->Sub8x8DctDc = XJ264E_Sub8x8DctDc;
}

void InitZigzagFxn(XJ264E_FXN *pstFxn, uint32_t)
{
  // Just frame scans are installed; there is no field variant in these slots.
  pstFxn->ZigzagFxn.Zigzag[XJ264E_ZZ_4x4] = XJ264E_ZigzagScan4x4Frame;
  pstFxn->ZigzagFxn.Zigzag[XJ264E_ZZ_8x8] = XJ264E_ZigzagScan8x8Frame;
  pstFxn->ZigzagFxn.Zigzag[XJ264E_ZZ_4x4Ac] = XJ264E_ZigzagScan4x4AcFrame;
  pstFxn->ZigzagFxn.Zigzag[XJ264E_ZZ_2x2Dc] = XJ264E_ZigzagScan2x2DcFrame;
}

void InitQuantFxn(XJ264E_FXN *pstFxn, uint32_t)
{
  XJ264E_QUANT_FXN_SET *p = &pstFxn->QuantFxn;
  p->Quant[XJ264E_QUANT_4x4] = XJ264E_Quant4x4;
  p->Quant[XJ264E_QUANT_8x8] = XJ264E_Quant8x8;
  p->Quant4x4x4 = XJ264E_Quant4x4x4;
  p->Quant4x4Dc = XJ264E_Quant4x4Dc;
  p->Quant2x2Dc = XJ264E_Quant2x2Dc;
  p->Dequant[XJ264E_DQ_4x4] = XJ264E_Dequant4x4;
  p->Dequant[XJ264E_DQ_8x8] = XJ264E_Dequant8x8;
  p->Dequant[XJ264E_DQ_4x4Dc] = XJ264E_Dequant4x4Dc;
  p->Dequant[XJ264E_DQ_2x2Dc] = XJ264E_Dequant2x2Dc;
  p->DecimateScore[XJ264E_DS_15] = DecimateScore15;
  p->DecimateScore[XJ264E_DS_16] = DecimateScore16;
  p->DecimateScore[XJ264E_DS_64] = DecimateScore64;
  p->FloatLog2 = FloatLog2f_c;
  p->OptimizeChroma2x2Dc = optimize_chroma_2x2_dc_c;
  // Fills the shared coeff_last table, the one thing written here outside pstFxn. The once guard
  // matters because this installer may run while another encoder is already coding.
  pthread_once(&s_coeffLastOnce, FillCoeffLast);
}

void InitDeblockFxn(XJ264E_FXN *pstFxn, uint32_t)
{
  XJ264E_DEBLOCK_FXN *p = &pstFxn->DeblockFxn;
  // H entries filter across columns, stepping one sample along a row, and V entries across rows,
  // stepping by the stride. Luma and chroma kernels read the tC array differently: -1 skips a luma
  // segment, 0 a chroma one. Replacements must keep both conventions.
  p->FilterNormal[XJ264E_DEBLOCK_LUMA_H] = FilterNormalLumaH;
  p->FilterNormal[XJ264E_DEBLOCK_LUMA_V] = FilterNormalLumaV;
  p->FilterNormal[XJ264E_DEBLOCK_CHROMA_H] = FilterNormalChromaH;
  p->FilterNormal[XJ264E_DEBLOCK_CHROMA_V] = FilterNormalChromaV;
  // The strong filters take no tC array, so this table has a different function type from
  // FilterNormal.
  p->FilterStrong[XJ264E_DEBLOCK_LUMA_H] = FilterStrongLumaH;
  p->FilterStrong[XJ264E_DEBLOCK_LUMA_V] = FilterStrongLumaV;
  p->FilterStrong[XJ264E_DEBLOCK_CHROMA_H] = FilterStrongChromaH;
  p->FilterStrong[XJ264E_DEBLOCK_CHROMA_V] = FilterStrongChromaV;
}

void InitPixelMcFxn(XJ264E_FXN *pstFxn, uint32_t)
{
  XJ264E_PIXELMC_FXN *p = &pstFxn->PixelMcFxn;
  p->PixelWAvg[XJ264E_PART_16x16] = PixelWAvg16x16;
  p->PixelWAvg[XJ264E_PART_16x8] = PixelWAvg16x8;
  p->PixelWAvg[XJ264E_PART_8x16] = PixelWAvg8x16;
  p->PixelWAvg[XJ264E_PART_8x8] = PixelWAvg8x8;
  p->PixelWAvg[XJ264E_PART_8x4] = PixelWAvg8x4;
  p->PixelWAvg[XJ264E_PART_4x8] = PixelWAvg4x8;
  p->PixelWAvg[XJ264E_PART_4x4] = PixelWAvg4x4;
  // The three small sizes follow the partition sizes in the same array, so their constants must
  // not coincide with any partition constant used above.
  p->PixelWAvg[XJ264E_WAVG_4x2] = PixelWAvg4x2;
  p->PixelWAvg[XJ264E_WAVG_2x4] = PixelWAvg2x4;
  p->PixelWAvg[XJ264E_WAVG_2x2] = PixelWAvg2x2;
  p->BlockCopy[XJ264E_COPY_W16] = BlockCopyW16;
  p->BlockCopy[XJ264E_COPY_W8] = BlockCopyW8;
  p->BlockCopy[XJ264E_COPY_W4] = BlockCopyW4;
  // The last copy slot repeats the 16-wide kernel, so two slots must be changed together if both
  // are to use a new one.
  p->BlockCopy[XJ264E_COPY_W16_LAST] = BlockCopyW16;
  p->McChroma = XJ264E_McChroma;
  p->HPelFilter = HPelFilter;
  p->McHorVer[XJ264E_MC_20] = McHorVer20_c;
  p->McHorVer[XJ264E_MC_02] = McHorVer02_c;
  p->McHorVer[XJ264E_MC_22] = McHorVer22_c;
  p->DownSampleLowres = DownSampleLowres;
  p->StoreInterleaveCbCr = StoreInterleaveCbCr;
  p->LoadDeinterleaveChromaFenc = XJ264E_LoadDeinterleaveChromaFenc;
  p->LoadDeinterleaveChromaFdec = XJ264E_LoadDeinterleaveChromaFdec;
  p->Memcpy = XJ264E_Memcpy;
  p->Memzero = XJ264E_Memzero;
  p->Interleave = Interleave;
  p->Deinterleave = Deinterleave;
}

void XJ264E_InitPortableFxn(XJ264E_FXN *pstFxn, uint32_t uiCpuFlags)
{
  // Each installer fills its own member of the table and reads none of the others, so these calls
  // may run in any order.
  InitPredictFxn(pstFxn, uiCpuFlags);
  InitPixelFxn(pstFxn, uiCpuFlags);
  InitDctFxn(pstFxn, uiCpuFlags);
  InitZigzagFxn(pstFxn, uiCpuFlags);
  InitQuantFxn(pstFxn, uiCpuFlags);
  InitDeblockFxn(pstFxn, uiCpuFlags);
  InitPixelMcFxn(pstFxn, uiCpuFlags);
}

// The caller's table is freshly zeroed, so the portable installers see feature word 0.
uint32_t XJ264E_InstallFxn(XJ264E_FXN *pstFxn, XJ264E_LOG_FXN pfnLog, uint64_t ullUserData)
{
  // The portable layer goes first so that a slot the accelerated layer leaves alone still has a
  // working kernel. In the opposite order the portable entries would overwrite the accelerated
  // ones.
  XJ264E_InitPortableFxn(pstFxn, XJ264E_CPU_NONE);
  const uint32_t uiCpuFlags = (uint32_t)XJ264E_cpu_getFeatures();
  XJ264E_InitAccelFxn(pstFxn, uiCpuFlags, pfnLog, ullUserData);
  // Returns the probed CPU features; it does not tell which slots were replaced.
  return uiCpuFlags;
}

}  // extern "C"

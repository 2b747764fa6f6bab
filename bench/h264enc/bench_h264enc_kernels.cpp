// Kernel timings through the installed table and through the portable table, so an
// accelerated layer shows its gain beside the portable forms (argument 0 installed,
// 1 portable).
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>

#include "xj264e_fxn.h"

namespace {

// Runs single encoder kernels on fixed work areas, once through each of two function tables. Every
// benchmark builds its own Work, fetches the table its argument selects, and calls one entry in a
// loop, so both runs pay the same indirect call and differ in the kernel alone. The tables are
// filled once, on first use, and shared by all benchmarks. Kernels that may change their
// coefficients get a new copy in each pass, and that copy is part of the measured time.
void NoLog(uint64_t, int32_t, const char *, ...) {}

struct Tables {
  XJ264E_FXN fxn[2];
  Tables()
  {
    // Cleared first, so an entry that an installer does not fill stays null instead of holding a
    // stray address.
    memset(fxn, 0, sizeof(fxn));
    XJ264E_InstallFxn(&fxn[0], NoLog, 0);
    XJ264E_InitPortableFxn(&fxn[1], 0);
  }
};

const XJ264E_FXN &Table(const benchmark::State &state)
{
  // A function-local static: the tables are built at the first call and stay for the whole run, so
  // the returned reference remains valid.
  static const Tables tables;
  // The argument is used directly as the index into two tables, so only 0 and 1 may be registered.
  return tables.fxn[state.range(0)];
}

// Random work areas laid out as the encoder's: encode block, decode block, a
// reference plane, coefficient and quantisation tables, all 16-byte aligned.
struct Work {
  alignas(16) uint8_t enc[16 * 16];
  // Used with a stride of 32 and 20 rows, which leaves space beside and above a 16x16 block for
  // its neighbours.
  alignas(16) uint8_t dec[32 * 20];
  alignas(16) uint8_t plane[128 * 64];
  alignas(16) uint8_t out[128 * 64];
  alignas(16) uint8_t smooth[128 * 64];  // small steps, where the edge filters do work
  alignas(16) int16_t coef[256];
  alignas(16) uint16_t mf[64];
  alignas(16) uint16_t bias[64];
  Work()
  {
    // The fixed seed gives the same bytes in each Work, so the installed and portable kernels see
    // equal input.
    std::mt19937 rng(1);
    for (auto &b : enc)
      b = static_cast<uint8_t>(rng());
    for (auto &b : dec)
      b = static_cast<uint8_t>(rng());
    for (auto &b : plane)
      b = static_cast<uint8_t>(rng());
    // The remainder lies in 0 to 511, so the coefficients run from -256 to 255.
    for (auto &c : coef)
      c = static_cast<int16_t>(rng() % 512) - 256;
    for (int i = 0; i < 64; i++)
      mf[i] = 8192, bias[i] = 3;
  }
  uint8_t *Ref()
  {
    // Row 16, column 33. The offset 2081 is one more than a multiple of 16, so loads from here are
    // unaligned, and there are 16 rows above and 33 columns to the left for kernels that read
    // around the block.
    return plane + 128 * 16 + 33;
  }  // an unaligned reference position
};

const int kPlaneStride = 128;

void BM_Sad16x16(benchmark::State &state)
{
  Work w;
  const XJ264E_FXN &f = Table(state);
  for (auto _ : state)
    benchmark::DoNotOptimize(f.PixelFxn.Sad[XJ264E_PART_16x16](w.enc, 16, w.Ref(), kPlaneStride));
}

void BM_Satd4_16x16(benchmark::State &state)
{
  Work w;
  const XJ264E_FXN &f = Table(state);
  for (auto _ : state)
    benchmark::DoNotOptimize(f.PixelFxn.Satd4[XJ264E_PART_16x16](w.enc, 16, w.Ref(), kPlaneStride));
}

void BM_Satd8_16x16(benchmark::State &state)
{
  Work w;
  const XJ264E_FXN &f = Table(state);
  for (auto _ : state)
    benchmark::DoNotOptimize(f.PixelFxn.Satd8[XJ264E_PART_16x16](w.enc, 16, w.Ref(), kPlaneStride));
}

void BM_Ssd16x16(benchmark::State &state)
{
  Work w;
  const XJ264E_FXN &f = Table(state);
  for (auto _ : state)
    benchmark::DoNotOptimize(f.PixelFxn.Ssd[XJ264E_PART_16x16](w.dec, 32, w.enc, 16));
}

void BM_SadM4_16x16(benchmark::State &state)
{
  Work w;
  const XJ264E_FXN &f = Table(state);
  int out[4];
  uint8_t *r = w.Ref();
  for (auto _ : state) {
    // Scores one block against four candidates a single pixel to the left, right, above and below,
    // the pattern of a small diamond search step. The encode block is passed without a stride.
    f.PixelFxn.SadM4[XJ264E_PART_16x16](w.enc, r - 1, r + 1, r - kPlaneStride, r + kPlaneStride,
                                        kPlaneStride, out);
    benchmark::DoNotOptimize(out);
  }
}

void BM_IPredSadM3_16x16(benchmark::State &state)
{
  Work w;
  const XJ264E_FXN &f = Table(state);
  int out[3];
  for (auto _ : state) {
    // Set to zero in each pass, so the results cannot build up over the loop even if a kernel adds
    // to them.
    out[0] = out[1] = out[2] = 0;
    // Row 1, column 16 of the decode area: the row above and the columns to the left hold the
    // neighbours that intra prediction reads.
    f.PixelFxn.IPredSadM3[XJ264E_IPRED_16x16](w.enc, w.dec + 32 + 16, out);
    benchmark::DoNotOptimize(out);
  }
}

void BM_SubDct16x16K4(benchmark::State &state)
{
  Work w;
  const XJ264E_FXN &f = Table(state);
  for (auto _ : state) {
    f.DctFxn.SubDct[XJ264E_DCT_16x16K4](w.coef, w.enc, w.dec);
    benchmark::DoNotOptimize(w.coef);
  }
}

void BM_AddIDct16x16K4(benchmark::State &state)
{
  Work w;
  const XJ264E_FXN &f = Table(state);
  alignas(16) int16_t coef[256];
  for (auto _ : state) {
    // An inverse transform may use its input as scratch space, so the 256 coefficients are
    // restored before each call.
    memcpy(coef, w.coef, sizeof(coef));
    f.DctFxn.AddIDct[XJ264E_DCT_16x16K4](w.dec, coef);
    benchmark::DoNotOptimize(w.dec);
  }
}

void BM_SubDct8x8K8(benchmark::State &state)
{
  Work w;
  const XJ264E_FXN &f = Table(state);
  for (auto _ : state) {
    f.DctFxn.SubDct[XJ264E_DCT_8x8K8](w.coef, w.enc, w.dec);
    benchmark::DoNotOptimize(w.coef);
  }
}

void BM_AddIDct8x8K8(benchmark::State &state)
{
  Work w;
  const XJ264E_FXN &f = Table(state);
  alignas(16) int16_t coef[64];
  for (auto _ : state) {
    // The size is that of the local array, 128 bytes, so only the first 64 of the 256 coefficients
    // are used.
    memcpy(coef, w.coef, sizeof(coef));
    f.DctFxn.AddIDct[XJ264E_DCT_8x8K8](w.dec, coef);
    benchmark::DoNotOptimize(w.dec);
  }
}

void BM_Quant4x4x4(benchmark::State &state)
{
  Work w;
  const XJ264E_FXN &f = Table(state);
  // Four 4x4 blocks of 16 coefficients each, handled by one call.
  alignas(16) int16_t coef[64];
  for (auto _ : state) {
    // Restored each time, so that a kernel writing its levels in place does not quantise its own
    // output in the next pass.
    memcpy(coef, w.coef, sizeof(coef));
    benchmark::DoNotOptimize(f.QuantFxn.Quant4x4x4(coef, w.mf, w.bias));
  }
}

void BM_McHorVer22(benchmark::State &state)
{
  Work w;
  const XJ264E_FXN &f = Table(state);
  for (auto _ : state) {
    // One sample more than 16 in both directions. The six-tap filter of H.264 reads 2 samples
    // before and 3 after the block, which the margins around Ref() cover.
    f.PixelMcFxn.McHorVer[XJ264E_MC_22](w.Ref(), kPlaneStride, w.out, kPlaneStride, 17, 17);
    benchmark::DoNotOptimize(w.out);
  }
}

void BM_McHorVer20(benchmark::State &state)
{
  Work w;
  const XJ264E_FXN &f = Table(state);
  for (auto _ : state) {
    f.PixelMcFxn.McHorVer[XJ264E_MC_20](w.Ref(), kPlaneStride, w.out, kPlaneStride, 17, 16);
    benchmark::DoNotOptimize(w.out);
  }
}

void BM_McHorVer02(benchmark::State &state)
{
  Work w;
  const XJ264E_FXN &f = Table(state);
  for (auto _ : state) {
    f.PixelMcFxn.McHorVer[XJ264E_MC_02](w.Ref(), kPlaneStride, w.out, kPlaneStride, 16, 17);
    benchmark::DoNotOptimize(w.out);
  }
}

void BM_PixelWAvg16x16(benchmark::State &state)
{
  Work w;
  const XJ264E_FXN &f = Table(state);
  for (auto _ : state) {
    // The second source is the first moved by one pixel, so the two have different alignments and
    // neither is on a 16-byte boundary.
    f.PixelMcFxn.PixelWAvg[XJ264E_PART_16x16](w.out, kPlaneStride, w.Ref(), kPlaneStride,
                                              w.Ref() + 1, kPlaneStride, 32);
    benchmark::DoNotOptimize(w.out);
  }
}

void BM_McChroma8x8(benchmark::State &state)
{
  Work w;
  const XJ264E_FXN &f = Table(state);
  for (auto _ : state) {
    // One source feeds two destinations, which lie side by side in the decode area: columns 0 and
    // 16 of the same 32-byte rows.
    f.PixelMcFxn.McChroma(w.dec, w.dec + 16, 32, w.Ref(), kPlaneStride, 13, 7, 8, 8);
    benchmark::DoNotOptimize(w.dec);
  }
}

void BM_DeblockNormalLumaV(benchmark::State &state)
{
  Work w;
  const XJ264E_FXN &f = Table(state);
  const int8_t tc[4] = {2, 2, 2, 2};
  for (auto _ : state) {
    // Points at row 8, column 16, so the filter has pixels on both sides of the edge, whichever
    // way the edge runs.
    f.DeblockFxn.FilterNormal[XJ264E_DEBLOCK_LUMA_V](w.smooth + 8 * kPlaneStride + 16, kPlaneStride,
                                                     40, 8, tc);
    benchmark::DoNotOptimize(w.smooth);
  }
}

void BM_DeblockNormalLumaH(benchmark::State &state)
{
  Work w;
  const XJ264E_FXN &f = Table(state);
  const int8_t tc[4] = {2, 2, 2, 2};
  for (auto _ : state) {
    f.DeblockFxn.FilterNormal[XJ264E_DEBLOCK_LUMA_H](w.smooth + 8 * kPlaneStride + 16, kPlaneStride,
                                                     40, 8, tc);
    benchmark::DoNotOptimize(w.smooth);
  }
}

void BM_DeblockStrongLumaH(benchmark::State &state)
{
  Work w;
  const XJ264E_FXN &f = Table(state);
  for (auto _ : state) {
    f.DeblockFxn.FilterStrong[XJ264E_DEBLOCK_LUMA_H](w.smooth + 8 * kPlaneStride + 16, kPlaneStride,
                                                     40, 8);
    benchmark::DoNotOptimize(w.smooth);
  }
}

// Chroma edges of the interleaved planes; the entries are tC0 + 1.
void DeblockNormalChroma(benchmark::State &state, int32_t iEdge)
{
  Work w;
  const XJ264E_FXN &f = Table(state);
  // By the rule above, 3 stands for a tC0 of 2.
  const int8_t tc[4] = {3, 3, 3, 3};
  for (auto _ : state) {
    // The caller's edge constant picks the table entry; everything else is equal for both chroma
    // directions.
    f.DeblockFxn.FilterNormal[iEdge](w.smooth + 8 * kPlaneStride + 16, kPlaneStride, 40, 8, tc);
    benchmark::DoNotOptimize(w.smooth);
  }
}

void BM_DeblockNormalChromaH(benchmark::State &state)
{
  DeblockNormalChroma(state, XJ264E_DEBLOCK_CHROMA_H);
}

void BM_DeblockNormalChromaV(benchmark::State &state)
{
  DeblockNormalChroma(state, XJ264E_DEBLOCK_CHROMA_V);
}

void BM_DownSampleLowres(benchmark::State &state)
{
  Work w;
  const XJ264E_FXN &f = Table(state);
  for (auto _ : state) {
    // The size passed, 64 by 32, is half of the 128 by 64 plane in each direction.
    f.PixelMcFxn.DownSampleLowres(w.plane, w.out, kPlaneStride, kPlaneStride, 64, 32);
    benchmark::DoNotOptimize(w.out);
  }
}

// Registers both table choices, so each kernel gives two neighbouring report lines, marked
// portable:0 and portable:1. A new kernel benchmark should be registered through this macro,
// because Table() reads the argument.
#define XJ264E_BENCH(fn) BENCHMARK(fn)->ArgName("portable")->Arg(0)->Arg(1)

XJ264E_BENCH(BM_Sad16x16);
XJ264E_BENCH(BM_Satd4_16x16);
XJ264E_BENCH(BM_Satd8_16x16);
XJ264E_BENCH(BM_Ssd16x16);
XJ264E_BENCH(BM_SadM4_16x16);
XJ264E_BENCH(BM_IPredSadM3_16x16);
XJ264E_BENCH(BM_SubDct16x16K4);
XJ264E_BENCH(BM_AddIDct16x16K4);
XJ264E_BENCH(BM_SubDct8x8K8);
XJ264E_BENCH(BM_AddIDct8x8K8);
XJ264E_BENCH(BM_Quant4x4x4);
XJ264E_BENCH(BM_McHorVer22);
XJ264E_BENCH(BM_McHorVer20);
XJ264E_BENCH(BM_McHorVer02);
XJ264E_BENCH(BM_PixelWAvg16x16);
XJ264E_BENCH(BM_McChroma8x8);
XJ264E_BENCH(BM_DeblockNormalLumaV);
XJ264E_BENCH(BM_DeblockNormalLumaH);
XJ264E_BENCH(BM_DeblockStrongLumaH);
XJ264E_BENCH(BM_DeblockNormalChromaH);
XJ264E_BENCH(BM_DeblockNormalChromaV);
XJ264E_BENCH(BM_DownSampleLowres);

}  // namespace

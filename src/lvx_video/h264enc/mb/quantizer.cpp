// Quantiser set-up: multipliers, rounding offsets and dequantisation factors for every
// QP, and the motion-vector cost tables, built once per context.
#include <cstddef>

#include "xj264e_context.h"

namespace {

constexpr uint32_t kTableAlign = 32;

// Turns a deadzone into a rounding offset in units of 1 / uiMf, capped so that offset times
// multiplier stays within 32768, half of 2^16. A deadzone of 32 with uiMf 100 rounds to 328 and is
// cut to 327. uiMf must not be 0, as both divisions use it.
uint16_t Bias(int32_t iDeadzoneValue, uint32_t uiMf)
{
  const uint32_t uiRound =
      (static_cast<uint32_t>(iDeadzoneValue) * 1024 + (uiMf & 0xFFFF) / 2) / uiMf;
  const uint32_t uiHalf = 32768 / uiMf;
  return static_cast<uint16_t>(uiRound < uiHalf ? uiRound : uiHalf);
}

// The 4x4 multiplier at QP: the standard's multiplier scaled by 2^(1 - QP/6).
uint32_t Mf4(uint32_t m, int32_t iQp)
{
  // The two lowest QP ranges are handled apart because s - 2 or s - 1 would be a negative shift
  // there. From QP 12 on the shift rounds to nearest: m = 13107 at QP 30 has s = 5 and gives
  // (13107 + 8) >> 4 = 819.
  const int32_t s = iQp / 6;
  if (iQp < 6) {
    return m * 2;
  }
  if (iQp < 12) {
    return m;
  }
  return (m + (1u << (s - 2))) >> (s - 1);
}

// The 8x8 multiplier at QP: scaled by 2^(-QP/6).
uint32_t Mf8(uint32_t m, int32_t iQp)
{
  const int32_t s = iQp / 6;
  // Below QP 6 there is nothing to shift, and the rounding term would need a shift by -1.
  return iQp < 6 ? m : (m + (1u << (s - 1))) >> s;
}

void Fill4x4(XJ264E_QUANT *q)
{
  for (int32_t l = 0; l < XJ264E_LISTS_4x4; l++) {
    const uint8_t *pW =
        q->iCqmType == 1 ? (l % 2 == 0 ? CQM_JVT_4I_TABLE : CQM_JVT_4P_TABLE) : CQM_FLAT_8_TABLE;
    for (int32_t j = 0; j < 16; j++) {
      // Counts the odd coordinates of the position, which selects one of three coefficient
      // classes: j = 0 gives 0, j = 1 gives 1 and j = 5 gives 2.
      const int32_t c = (j & 1) + ((j >> 2) & 1);
      const uint32_t w = pW[j];
      // Dequantisation factors are kept per QP % 6 only, while the multipliers and offsets below
      // have an entry for every QP.
      for (int32_t r = 0; r < 6; r++) {
        q->pDequant4[(l * 6 + r) * 16 + j] =
            DEQUANT_4_SCALEING_TABLE[r][c] * static_cast<int32_t>(w);
      }
      for (int32_t iQp = 0; iQp < XJ264E_QP_NUM; iQp++) {
        // A weight of 16 is neutral and returns the table value; a larger weight lowers the
        // multiplier, rounded to nearest.
        const uint32_t m =
            (static_cast<uint32_t>(QUANT_4_SCALEING_TABLE[iQp % 6][c]) * 16 + w / 2) / w;
        const uint32_t mf = Mf4(m, iQp);
        const int32_t k = (l * XJ264E_QP_NUM + iQp) * 16 + j;
        q->pQuantMf4[k] = static_cast<uint16_t>(mf);
        q->pQuantBias4[k] = Bias(iDeadzone[l], mf);
      }
    }
  }
}

void Fill8x8(XJ264E_QUANT *q)
{
  for (int32_t l = 0; l < XJ264E_LISTS_8x8; l++) {
    const uint8_t *pW =
        q->iCqmType == 1 ? (l == 0 ? CQM_JVT_8I_TABLE : CQM_JVT_8P_TABLE) : CQM_FLAT_8_TABLE;
    for (int32_t j = 0; j < 64; j++) {
      // The class pattern repeats every four rows and columns, so the position is folded into a
      // 4x4 tile: j = 37, row 4 and column 5, reads entry 1.
      const int32_t c = QUANT_4_SCAN_TABLE[4 * ((j >> 3) & 3) + (j & 3)];
      const uint32_t w = pW[j];
      for (int32_t r = 0; r < 6; r++) {
        q->pDequant8[(l * 6 + r) * 64 + j] =
            DEQUANT_8_SCALEING_TABLE[r][c] * static_cast<int32_t>(w);
      }
      for (int32_t iQp = 0; iQp < XJ264E_QP_NUM; iQp++) {
        const uint32_t m =
            (static_cast<uint32_t>(QUANT_8_SCALEING_TABLE[iQp % 6][c]) * 16 + w / 2) / w;
        const uint32_t mf = Mf8(m, iQp);
        const int32_t k = (l * XJ264E_QP_NUM + iQp) * 64 + j;
        q->pQuantMf8[k] = static_cast<uint16_t>(mf);
        q->pQuantBias8[k] = Bias(iDeadzone[l], mf);
      }
    }
  }
}

// QPs with the same lambda share one table; the first and last table of the block stay
// unused.
void FillMvCost(XJ264E_SLICE_CTX *ctx)
{
  XJ264E_QUANT *q = &ctx->stQuant;
  // Runs downwards, so where QPs share a table the lowest of them writes it last.
  for (int32_t iQp = XJ264E_QP_NUM - 1; iQp >= 0; iQp--) {
    // Points at the middle of the table so that it can be indexed with negative as well as
    // positive vector differences.
    int16_t *pCentre = q->pMvCostBase + QP_LAMBDA_TABLE_INDEX[iQp] * XJ264E_MV_COST_ENTRIES +
                       XJ264E_MV_COST_ENTRIES / 2;
    q->apMvCost[iQp] = pCentre;
    pCentre[0] = QP_LAMBDA_FLOAT_TABLE[iQp];
    const double dLambda = QP_LAMBDA_TABLE[iQp];
    ctx->pstEnc->stFxn.QuantFxn.FloatLog2(pCentre, static_cast<float>(dLambda),
                                          static_cast<float>(dLambda * 1.718 + 0.5));
  }
}

void *Alloc(MemPool *mm, size_t uiBytes, uint32_t uiAlign)
{
  return XJ264E_MmMalloc(mm, static_cast<uint32_t>(uiBytes), uiAlign);
}

}  // namespace

extern "C" {

void XJ264E_InitQuantizer(XJ264E_SLICE_CTX *ctx)
{
  XJ264E_QUANT *q = &ctx->stQuant;
  // Must be set before the fills, which read it to choose their weights; 0 selects the flat table
  // for every list.
  q->iCqmType = 0;
  const size_t n4 = XJ264E_LISTS_4x4 * XJ264E_QP_NUM * 16;
  const size_t n8 = XJ264E_LISTS_8x8 * XJ264E_QP_NUM * 64;
  q->pDequant4 = static_cast<int32_t *>(
      Alloc(ctx->pstMM, XJ264E_LISTS_4x4 * 6 * 16 * sizeof(int32_t), kTableAlign));
  q->pDequant8 = static_cast<int32_t *>(
      Alloc(ctx->pstMM, XJ264E_LISTS_8x8 * 6 * 64 * sizeof(int32_t), kTableAlign));
  q->pQuantMf4 = static_cast<uint16_t *>(Alloc(ctx->pstMM, n4 * sizeof(uint16_t), kTableAlign));
  q->pQuantMf8 = static_cast<uint16_t *>(Alloc(ctx->pstMM, n8 * sizeof(uint16_t), kTableAlign));
  q->pQuantBias4 = static_cast<uint16_t *>(Alloc(ctx->pstMM, n4 * sizeof(uint16_t), kTableAlign));
  q->pQuantBias8 = static_cast<uint16_t *>(Alloc(ctx->pstMM, n8 * sizeof(uint16_t), kTableAlign));
  int16_t *pCostBlock = static_cast<int16_t *>(Alloc(
      ctx->pstMM, XJ264E_MV_COST_TABLES * XJ264E_MV_COST_ENTRIES * sizeof(int16_t), XJ264E_ALIGN));
  // One test covers all seven requests. On failure no table is filled and no status is returned,
  // so the caller has to look at bOk itself.
  if (!ctx->pstMM->bOk) {
    return;
  }
  // Skips one whole table, so lambda index 0 lands on the second table of the block.
  q->pMvCostBase = pCostBlock + XJ264E_MV_COST_ENTRIES;
  Fill4x4(q);
  Fill8x8(q);
  FillMvCost(ctx);
}

}  // extern "C"

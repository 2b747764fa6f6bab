// The binary arithmetic coder: context initialisation, decisions, bypass and terminal
// bins, byte output with the 0xFF bytes a carry can still reach, and the flush.
#include "xj264e_cabac.h"

namespace {

int32_t Clip(int32_t v, int32_t lo, int32_t hi)
{
  return v < lo ? lo : (v > hi ? hi : v);
}

// Writes the byte when it fits, settling the held-back bytes with the carry.
void PutByte(CabacEnc *c, uint32_t out)
{
  if (c->pOutCur + c->iBytesOutstanding + 1 >= c->pOutEnd) {
    return;  // no room: the slice loop ends slices long before this
  }
  const uint8_t carry = static_cast<uint8_t>((out >> 8) & 1);
  if (carry != 0) {
    c->pOutCur[-1]++;
  }
  for (; c->iBytesOutstanding > 0; c->iBytesOutstanding--) {
    *c->pOutCur++ = static_cast<uint8_t>(0xFF + carry);
  }
  *c->pOutCur++ = static_cast<uint8_t>(out);
}

void ByteOutput(CabacEnc *c)
{
  if (c->iQueue < 0) {
    return;
  }
  const uint32_t out = c->iLow >> (c->iQueue + 10);
  c->iLow &= (0x400u << c->iQueue) - 1u;
  c->iQueue -= 8;
  if ((out & 0xFF) == 0xFF) {
    c->iBytesOutstanding++;
  } else {
    PutByte(c, out);
  }
}

void Renormalise(CabacEnc *c)
{
  const int32_t k = RENORM_SHIFT_TABLE[c->iRange >> 3];
  c->iLow <<= k;
  c->iRange <<= k;
  c->iQueue += k;
}

}  // namespace

extern "C" {

void XJ264E_CabacContextInit(CabacEnc *c, int32_t iSliceType, int32_t iQp, int32_t iCabacInitIdc)
{
  const int8_t(*mn)[2] =
      iSliceType == 2 ? CABAC_CONTEXT_INIT_I_TABLE : CABAC_CONTEXT_INIT_PB_TABLE[iCabacInitIdc];
  for (int32_t i = 0; i < XJ264E_CABAC_CTX_NUM; i++) {
    c->auState[i] = static_cast<uint8_t>(Clip(((mn[i][0] * iQp) >> 4) + mn[i][1], 1, 126));
  }
}

void XJ264E_CabacEncodeInit(CabacEnc *c, uint8_t *pStart, uint8_t *pEnd)
{
  c->pOutStart = pStart;
  c->pOutCur = pStart;
  c->pOutEnd = pEnd;
  c->iLow = 0;
  c->iRange = 510;
  c->iQueue = -9;
  c->iBytesOutstanding = 0;
}

void XJ264E_CabacEncodeDecision(CabacEnc *c, int32_t iCtxIdx, int32_t iBin)
{
  const uint8_t s = c->auState[iCtxIdx];
  const int32_t rLps = CABAC_RANGE_LPS_TABLE[s][(c->iRange >> 6) & 3];
  c->auState[iCtxIdx] = CABAC_TRANSITION_TABLE[iBin != 0][s];
  c->iRange -= rLps;
  if ((iBin != 0) != (s >= 64)) {
    c->iLow += static_cast<uint32_t>(c->iRange);
    c->iRange = rLps;
  }
  Renormalise(c);
  ByteOutput(c);
}

void XJ264E_CabacEncodeBypass(CabacEnc *c, int32_t iBin)
{
  c->iLow = 2 * c->iLow + (iBin != 0 ? static_cast<uint32_t>(c->iRange) : 0u);
  c->iQueue += 1;
  ByteOutput(c);
}

void XJ264E_CabacEncodeTerminal(CabacEnc *c, int32_t iBin)
{
  c->iRange -= 2;
  if (iBin == 0) {
    Renormalise(c);
  } else {
    c->iLow += static_cast<uint32_t>(c->iRange);
    c->iLow <<= 7;
    c->iRange = 256;
    c->iQueue += 7;
  }
  ByteOutput(c);
}

void XJ264E_CabacEncodeFlush(CabacEnc *c)
{
  // The one bit after the terminating bits is the rbsp_stop_one_bit.
  c->iLow = (c->iLow << 10) | 0x20000u;
  c->iQueue += 10;
  ByteOutput(c);
  ByteOutput(c);
  c->iQueue = 0;
  if (c->pOutCur + c->iBytesOutstanding + 1 < c->pOutEnd) {
    for (; c->iBytesOutstanding > 0; c->iBytesOutstanding--) {
      *c->pOutCur++ = 0xFF;
    }
  }
}

int32_t XJ264E_CabacPos(const CabacEnc *c)
{
  return c->iQueue + 8 * static_cast<int32_t>(c->pOutCur - c->pOutStart + c->iBytesOutstanding);
}

}  // extern "C"

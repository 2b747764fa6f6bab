// The arithmetic every rate-control step shares: the qscale scale, the bits predictors
// and the saturating conversion of doubles to integers.
#include <math.h>

#include "xj264e_rc.h"

extern "C" {

// The scale doubles every 6 QP: QP 12 gives 0.85 and QP 18 gives 1.7.
double XJ264E_RcQp2Qscale(double dQp)
{
  return 0.85 * exp2((dQp - 12.0) / 6.0);
}

double XJ264E_RcQscale2Qp(double dQscale)
{
  return 6.0 * log(dQscale / 0.85) / 0.693147180559945 + 12.0;
}

// Truncates toward zero; NaN becomes 0 and out-of-range values saturate, because casting them
// directly is undefined.
int32_t XJ264E_RcToInt(double d)
{
  if (!(d == d)) {
    return 0;
  }
  if (d >= 2147483647.0) {
    return INT32_MAX;
  }
  if (d <= -2147483648.0) {
    return INT32_MIN;
  }
  return static_cast<int32_t>(d);
}

double XJ264E_RcPredict(const XJ264E_RC_PRED *p, double dCost, double dQscale)
{
  return (p->dCoeff * dCost + p->dOffset) / (dQscale * p->dCount);
}

// Coefficient, offset and count decay together, so their ratios to the count are running averages.
// dCost must not be zero.
void XJ264E_RcUpdatePred(XJ264E_RC_PRED *p, double dQBits, double dCost, int32_t bFloor)
{
  const double c = p->dCoeff / p->dCount;
  double x =
      bFloor ? fmax(p->dCoeffFloor, (dQBits - p->dOffset / p->dCount) / dCost) : dQBits / dCost;
  const double xc = fmin(fmax(x, c / 1.5), c * 1.5);
  // If the clamped slope overshoots the measurement, the unclamped x is learned instead, with no
  // offset.
  double e = dQBits - xc * dCost;
  if (e < 0) {
    e = 0;
  } else {
    x = xc;
  }
  p->dCount = p->dCount * p->dDecay + 1.0;
  p->dCoeff = p->dCoeff * p->dDecay + x;
  p->dOffset = p->dOffset * p->dDecay + e;
}

}  // extern "C"

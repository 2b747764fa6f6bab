// Design of the resampling filter banks.
#include <math.h>
#include <string.h>

#include "resize_filter.h"

namespace {

const double kPi = 3.14159265358979323846;
const double kTrimShare = 0.002;

uintptr_t Align16(uintptr_t value)
{
  return (value + 15) & ~static_cast<uintptr_t>(15);
}

int StrideFor(int taps)
{
  // Rows of up to 4 taps take 4 entries, longer ones a multiple of 8: 5 taps take 8, 9 take 16.
  return taps <= 4 ? 4 : (taps + 7) & ~7;
}

// Taps per unit of support; 0 for a refused type.
int BaseWidth(int type)
{
  switch (type) {
    case RESIZE_FILTER_BILINEAR:
      return 2;
    case RESIZE_FILTER_CUBIC:
      return 4;
    case RESIZE_FILTER_LANCZOS3:
      return 6;
    default:
      return 0;
  }
}

// x is a distance and must not be negative. Just the ratios between weights matter, because
// InitFilter divides each row by its own sum; the cubic can therefore carry its factor of six.
double Weight(int type, double x)
{
  switch (type) {
    case RESIZE_FILTER_BILINEAR:
      return x < 1.0 ? 1.0 - x : 0.0;
    case RESIZE_FILTER_CUBIC:
      // Six times the Keys cubic with parameter -0.6.
      if (x < 1.0) {
        return 8.4 * x * x * x - 14.4 * x * x + 6.0;
      }
      if (x < 2.0) {
        return -3.6 * x * x * x + 18.0 * x * x - 28.8 * x + 14.4;
      }
      return 0.0;
    case RESIZE_FILTER_LANCZOS3:
      if (x == 0.0) {
        return 1.0;
      }
      if (x > 3.0) {
        return 0.0;
      }
      return sin(kPi * x) * sin(kPi * x / 3.0) / (kPi * kPi * x * x / 3.0);
    default:
      return 0.0;
  }
}

// The kept taps of one row: from the first tap at which the running sum of
// magnitudes reaches 0.2 % of the row's weight, up to the last tap whose
// magnitude, summed from the end, reaches it.
void KeptTaps(const double *w, int taps, int &lead, int &count)
{
  double sum = 0.0;
  for (int j = 0; j < taps; ++j) {
    sum += w[j];
  }
  // The threshold comes from the signed sum, the running totals from magnitudes. Weights 0, 0.5,
  // 0.5, 0 give a threshold of 0.002, lead 1 and last 2, so count is 2.
  const double threshold = kTrimShare * sum;
  double running = 0.0;
  for (lead = 0; lead < taps - 1; ++lead) {
    running += fabs(w[lead]);
    if (running >= threshold) {
      break;
    }
  }
  int last = taps - 1;
  running = 0.0;
  for (; last > lead; --last) {
    running += fabs(w[last]);
    if (running >= threshold) {
      break;
    }
  }
  count = last - lead + 1;
}

// Re-packs every row to the widest kept count, beginning at its first kept
// tap; positions holds (start, end) pairs.
int TrimRows(double *weights, int32_t *positions, int rows, int taps)
{
  int widest = 1;
  for (int i = 0; i < rows; ++i) {
    int lead, count;
    KeptTaps(weights + i * taps, taps, lead, count);
    widest = count > widest ? count : widest;
  }
  // Forward re-packing never overtakes the reads: widest <= taps.
  for (int i = 0; i < rows; ++i) {
    int lead, count;
    // Computed again instead of stored: earlier rows wrote no further than i * widest, so row i
    // still holds its untrimmed weights.
    KeptTaps(weights + i * taps, taps, lead, count);
    for (int k = 0; k < widest; ++k) {
      int j = lead + k;
      weights[i * widest + k] = j < taps ? weights[i * taps + j] : 0.0;
    }
    positions[2 * i] += lead;
  }
  return widest;
}

// Folds taps outside the source into its first or last sample, in place, and
// records the row's last in-image source index.
void FoldEdges(double *w, int32_t &start, int32_t &end, int taps, int src)
{
  if (start < 0) {
    // With start -2 and 3 taps, taps 0 to 2 merge into sample 0, the other slots become 0 and end
    // is 0. The copy runs upwards because it reads ahead of its writes.
    const int shift = -start;
    double edge = 0.0;
    for (int j = 0; j <= shift && j < taps; ++j) {
      edge += w[j];
    }
    w[0] = edge;
    for (int k = 1; k < taps; ++k) {
      w[k] = k + shift < taps ? w[k + shift] : 0.0;
    }
    end = start + taps - 1;
    start = 0;
  } else if (start + taps - 1 >= src) {
    // With src 100, 3 taps and start 98, shift is 1: taps 1 and 2 merge into the last slot, tap 0
    // moves to slot 1 and start becomes 97. Values move to higher indices, so the copy runs
    // downwards.
    const int newStart = src - taps;
    const int shift = start - newStart;
    double edge = 0.0;
    for (int j = taps - 1 - shift; j < taps; ++j) {
      edge += j >= 0 ? w[j] : 0.0;
    }
    w[taps - 1] = edge;
    for (int k = taps - 2; k >= 0; --k) {
      w[k] = k - shift >= 0 ? w[k - shift] : 0.0;
    }
    start = newStart;
    end = src - 1;
  } else {
    end = start + taps - 1;
  }
}

void NearestPositions(int32_t *pos, int src, int dst)
{
  const double ratio = static_cast<double>(src) / dst;
  for (int i = 0; i < dst; ++i) {
    int index = static_cast<int>(floor(ratio * (i + 1) - 0.5));
    // Enlarging more than twice makes the first index negative: 1 sample to 4 gives floor(-0.25) =
    // -1. The last output gives floor(src - 0.5) = src - 1, so no upper limit is needed.
    index = index < 0 ? 0 : index;
    pos[2 * i] = index;
    pos[2 * i + 1] = index;
  }
}

}  // namespace

extern "C" {

int GetTapCount(int src, int dst, int base)
{
  if (dst == 0) {
    return 1;
  }
  return (base * src + dst - 1) / dst + 1;
}

int InitFilter(int /*reserved*/, int direction, int16_t **coef, int32_t **pos, int32_t *taps,
               int32_t *stride, int src, int dst, int type, uintptr_t *cursor)
{
  if (src == 0 || dst == 0) {
    return 0;
  }
  if (type == RESIZE_FILTER_NEAREST) {
    int32_t *positions = reinterpret_cast<int32_t *>(*cursor);
    *cursor = Align16(*cursor + static_cast<uintptr_t>(dst) * 8 + 8);
    NearestPositions(positions, src, dst);
    *coef = nullptr;
    *pos = positions;
    *taps = 1;
    *stride = 1;
    return 0;
  }
  const int base = BaseWidth(type);
  const bool enlarging = src < dst;
  int T = enlarging ? base + 1 : GetTapCount(src, dst, base);
  // The cap and the floor of 1 keep T within src, so FoldEdges never moves a row at the right edge
  // to a negative start.
  T = T > src - 2 ? src - 2 : T;
  T = T < 1 ? 1 : T;
  int S = StrideFor(T);

  int16_t *table = reinterpret_cast<int16_t *>(*cursor);
  const uintptr_t tableEnd = *cursor + static_cast<uintptr_t>(dst) * S * 2;
  int32_t *positions = reinterpret_cast<int32_t *>(Align16(tableEnd));
  // The weights are scratch space beyond the returned cursor: the memory must have room for dst *
  // T doubles there, and whatever is carved next may overwrite them. A refused type moves the
  // cursor too.
  double *weights = reinterpret_cast<double *>(
      Align16(reinterpret_cast<uintptr_t>(positions) + static_cast<uintptr_t>(dst) * 8 + 8));
  *cursor = reinterpret_cast<uintptr_t>(weights);
  *coef = table;
  *pos = positions;
  if (base == 0) {
    *taps = T;
    *stride = S;
    return RESIZE_ERR_FILTER_TYPE;
  }

  const double ratio = static_cast<double>(src) / dst;
  const double scale = enlarging ? 1.0 : static_cast<double>(dst) / src;
  for (int i = 0; i < dst; ++i) {
    // Pixel centres are aligned, not corners. For 100 samples to 200, bilinear with T = 3, output
    // 0 has centre -0.25, start -2 and weights 0, 0.25, 0.75, which FoldEdges turns into 1, 0, 0
    // at sample 0.
    const double centre = ratio * (i + 0.5) - 0.5;
    const int start = static_cast<int>(floor(centre)) - (T - 1) / 2;
    positions[2 * i] = start;
    for (int j = 0; j < T; ++j) {
      weights[i * T + j] = Weight(type, fabs(scale * (start + j - centre)));
    }
  }
  if (!enlarging) {
    // The table keeps the room carved for the untrimmed stride, so a smaller S leaves positions
    // where they are.
    T = TrimRows(weights, positions, dst, T);
    S = StrideFor(T);
  }

  memset(table, 0, static_cast<size_t>(dst) * S * 2);
  for (int i = 0; i < dst; ++i) {
    double *w = weights + i * T;
    int32_t start = positions[2 * i];
    int32_t end = 0;
    FoldEdges(w, start, end, T, src);
    double sum = 0.0;
    for (int j = 0; j < T; ++j) {
      sum += w[j];
    }
    // Horizontal rows are re-based so that a stride-wide read stays in the row.
    int offset = 0;
    // For src 100, T = 3, S = 4 and start 97, offset becomes 1 and start 96: the coefficients move
    // right as the start moves left, so they still meet the same samples.
    if (direction == 0 && start + S > src) {
      offset = start - (src - S);
      start = src - S;
    }
    int16_t *row = table + i * S;
    for (int j = 0; j < T; ++j) {
      // Dividing by sum scales the row to 16384 whatever the kernel's own scale. The cast drops
      // the fraction, so three equal weights give 5461 each, 16383 in all.
      double q = w[j] * 16384.0 / sum;
      long value = static_cast<long>(q);
      value = value > 32767 ? 32767 : (value < -32768 ? -32768 : value);
      row[offset + j] = static_cast<int16_t>(value);
    }
    positions[2 * i] = start;
    positions[2 * i + 1] = end;
  }
  *taps = T;
  *stride = S;
  return 0;
}

// The wide table is packed by taps, not by stride: with 3 taps, tap 1 of row 2 starts at entry (2
// * 3 + 1) * 8 = 56.
void ExtendVertFilter(const int16_t *coef, int16_t **wide, int rows, int taps, int stride,
                      uintptr_t *cursor)
{
  int16_t *table = reinterpret_cast<int16_t *>(*cursor);
  for (int i = 0; i < rows; ++i) {
    for (int j = 0; j < taps; ++j) {
      int16_t *lanes = table + (i * taps + j) * 8;
      for (int lane = 0; lane < 8; ++lane) {
        lanes[lane] = coef[i * stride + j];
      }
    }
  }
  *wide = table;
  *cursor = Align16(*cursor + static_cast<uintptr_t>(rows) * taps * 16);
}

void DoubleFilter(int16_t *coef, int taps, int stride, int rows)
{
  for (int i = 0; i < rows; ++i) {
    for (int j = 0; j < taps; ++j) {
      coef[i * stride + j] = static_cast<int16_t>(coef[i * stride + j] * 2);
    }
  }
}

}  // extern "C"

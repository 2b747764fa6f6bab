// Edge-directed twofold interpolation: least-squares fits over an 8x8
// training window, cubic fallbacks and the edge analysis of a plane.
#include "nedi_upsizer.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

namespace {

const int8_t kNoDirection = 127;
// FindDir reads columns j - 7 to j + 7, this range plus one for its three-sample patch. firstCol
// and lastCol in EdgeAnalyse depend on it and must move if it grows.
const int kDirectionRange = 6;

uintptr_t Align16(uintptr_t value)
{
  return (value + 15) & ~static_cast<uintptr_t>(15);
}

int ClampCubic(int value)
{
  return value < 0 ? 0 : (value > 254 ? 255 : value);
}

int ClampByte(int value)
{
  return value < 0 ? 0 : (value > 255 ? 255 : value);
}

// Each entry is row * 8 + column, so 18 is row 2, column 2. The rings hold 12, 20 and 28 entries.
const int32_t kRings[60] = {18, 26, 34, 42, 43, 44, 45, 37, 29, 21, 20, 19,  // 4x4
                            9,  17, 25, 33, 41, 49, 50, 51, 52, 53, 54, 46, 38, 30,
                            22, 14, 13, 12, 11, 10,  // 6x6
                            0,  8,  16, 24, 32, 40, 48, 56, 57, 58, 59, 60, 61, 62,
                            63, 55, 47, 39, 31, 23, 15, 7,  6,  5,  4,  3,  2,  1};  // outer

NEDICubicKernel CubicFor(int choice)
{
  switch (choice) {
    case 0:
      return cubic50;
    case 1:
      return cubic625;
    case 2:
      return cubic75;
    case 3:
      return cubic875;
    default:
      return cubic10;
  }
}

// A step of 4096 is half a sample: i = 3 gives 12288, integer part 1 and fraction 4096. count must
// fit the block's arrays.
void FillPositions(int32_t *frac, int32_t *integer, uint32_t step, uint32_t count)
{
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t position = i * step;
    frac[i] = static_cast<int32_t>(position & 0x1FFF);
    integer[i] = static_cast<int32_t>(position >> 13);
  }
}

void FillBlock(NEDIPositionBlock *block, uint32_t colStep, uint32_t cols, uint32_t rowStep,
               uint32_t rows)
{
  FillPositions(block->colFrac, block->colInt, colStep, cols);
  FillPositions(block->rowFrac, block->rowInt, rowStep, rows);
}

// A direction is kept when it differs by less than 3 from one of the two
// directions along its own diagonal.
int8_t ConsistentDirection(int8_t v, const int8_t *map, int r, int j, int width)
{
  if (v == kNoDirection || v == 0) {
    return v;
  }
  int8_t a, b;
  if (v > 0) {
    a = map[(r - 1) * width + j - 1];
    b = map[(r + 1) * width + j + 1];
  } else {
    a = map[(r + 1) * width + j - 1];
    b = map[(r - 1) * width + j + 1];
  }
  // A neighbour without a direction cannot confirm v. For v = 4, neighbours 127 and 2 give 123 and
  // 2, so v stays; 127 and 0 give 123 and 4, so it is dropped.
  int da = abs(v - a), db = abs(v - b);
  return (da < db ? da : db) >= 3 ? kNoDirection : v;
}

}  // namespace

extern "C" {

// The five kernels have weights that sum to 1; the outer ones grow from -4/64 here to -8/64 in
// cubic10. Negative weights can overshoot, hence the clamp: cubic10(0, 255, 255, 0) reaches 319
// before it.
int cubic50(int a, int b, int c, int d)
{
  return ClampCubic((9 * (b + c) - a - d + 8) >> 4);
}
int cubic625(int a, int b, int c, int d)
{
  return ClampCubic((37 * (b + c) - 5 * (a + d) + 32) >> 6);
}
int cubic75(int a, int b, int c, int d)
{
  return ClampCubic((19 * (b + c) - 3 * (a + d) + 16) >> 5);
}
int cubic875(int a, int b, int c, int d)
{
  return ClampCubic((39 * (b + c) - 7 * (a + d) + 32) >> 6);
}
int cubic10(int a, int b, int c, int d)
{
  return ClampCubic((5 * (b + c) - a - d + 4) >> 3);
}

// All four sizes serve as divisors and must not be 0. Block 0 steps over the doubled grid, block 2
// in half samples, block 4 over the source: from 640 to 1280 the column steps are 8192, 4096 and
// 4096. Block 2 holds twice the source size, so the source may be at most 3840 x 2160.
void ResizeFactorsInit(NEDIPositionTables *tables, uint32_t srcWidth, uint32_t dstWidth,
                       uint32_t srcHeight, uint32_t dstHeight)
{
  FillBlock(&tables->blocks[0], (srcWidth << 14) / dstWidth, dstWidth,
            (srcHeight << 14) / dstHeight, dstHeight);
  if (dstWidth >= 2 && dstHeight >= 2) {
    FillBlock(&tables->blocks[1], ((srcWidth << 12) & ~0x1FFFu) / (dstWidth >> 1), dstWidth / 2,
              ((srcHeight << 12) & ~0x1FFFu) / (dstHeight >> 1), dstHeight / 2);
  }
  FillBlock(&tables->blocks[2], (srcWidth << 13) / (2 * srcWidth), 2 * srcWidth,
            (srcHeight << 13) / (2 * srcHeight), 2 * srcHeight);
  PrepareResizeFactors(&tables->blocks[4], srcWidth, dstWidth, srcHeight, dstHeight);
  tables->tenth = 819;
}

void PrepareResizeFactors(NEDIPositionBlock *block, uint32_t srcWidth, uint32_t dstWidth,
                          uint32_t srcHeight, uint32_t dstHeight)
{
  FillBlock(block, (srcWidth << 13) / dstWidth, dstWidth, (srcHeight << 13) / dstHeight, dstHeight);
}

void CalNEDICubPos(NEDIUpsizer *state, int srcWidth)
{
  const int pitch = 2 * srcWidth;
  static const int kNeighbours[8][2] = {{-2, -2}, {-2, 2}, {2, -2}, {2, 2},
                                        {0, -2},  {-2, 0}, {2, 0},  {0, 2}};
  for (int k = 0; k < 8; ++k) {
    state->neighbourOffsets[k] = kNeighbours[k][0] * pitch + kNeighbours[k][1];
  }
  for (int u = 0; u < 8; ++u) {
    for (int v = 0; v < 8; ++v) {
      // Both windows put the four nearest samples at indices 27, 28, 35 and 36, which nEDI_8x8
      // weights. In diagWindow they lie at the diagonal corners around the point; axialWindow is
      // turned by 45 degrees, so they lie left, above, below and right of it.
      state->diagWindow[u * 8 + v] = (2 * u - 7) * pitch + (2 * v - 7);
      state->axialWindow[u * 8 + v] = (u - v) * pitch + (u + v - 7);
    }
  }
}

void InitNEDIUpsizer(NEDIUpsizer *state, int srcWidth, int srcHeight, int dstWidth, int dstHeight,
                     int fallbackMode, int cubicChoice, int varianceParam, double conditionLimit,
                     uintptr_t *cursor)
{
  state->conditionLimit = conditionLimit;
  state->fallbackMode = fallbackMode;
  state->cubicChoice = cubicChoice;
  state->threshold = 16 * varianceParam;
  state->cubic = CubicFor(cubicChoice);
  ResizeFactorsInit(&state->positions, static_cast<uint32_t>(srcWidth),
                    static_cast<uint32_t>(dstWidth), static_cast<uint32_t>(srcHeight),
                    static_cast<uint32_t>(dstHeight));
  CalNEDICubPos(state, srcWidth);
  state->centreCount = 4;
  memcpy(state->rings, kRings, sizeof(kRings));
  state->innerCount = 16;
  state->spare[0] = state->spare[1] = state->spare[2] = nullptr;
  const uintptr_t samples = static_cast<uintptr_t>(srcWidth) * static_cast<uintptr_t>(srcHeight);
  // mapA is 16-aligned only if the incoming cursor is. The four maps take 4, 4, 1 and 1 bytes per
  // source sample, 2560 bytes for 16 x 16, and are not filled here.
  state->mapA = reinterpret_cast<int32_t *>(*cursor);
  *cursor = Align16(*cursor + 4 * samples);
  state->mapB = reinterpret_cast<int32_t *>(*cursor);
  *cursor = Align16(*cursor + 4 * samples);
  state->directionMap = reinterpret_cast<int8_t *>(*cursor);
  *cursor = Align16(*cursor + samples);
  state->edgeMask = reinterpret_cast<int8_t *>(*cursor);
  *cursor = Align16(*cursor + samples);
}

int CheckVariance(const uint8_t samples[4], int threshold)
{
  int sum = 0, squares = 0;
  for (int k = 0; k < 4; ++k) {
    sum += samples[k];
    squares += samples[k] * samples[k];
  }
  // The right side is 16 times the variance, hence the factor in InitNEDIUpsizer. Samples 10, 10,
  // 20, 20 give 4000 - 3600 = 400, variance 25; a parameter of 25 yields 0, as the test is strict.
  return threshold < 4 * squares - sum * sum ? 1 : 0;
}

int8_t FindDir(int j, const uint8_t *upper, const uint8_t *lower)
{
  int cost[2 * kDirectionRange + 1];
  int best = 0, minimum = 1000;
  for (int i = -kDirectionRange; i <= kDirectionRange; ++i) {
    int c = abs(upper[j - 1] - lower[j + i - 1]) + abs(upper[j] - lower[j + i]) +
            abs(upper[j + 1] - lower[j + i + 1]);
    cost[i + kDirectionRange] = c;
    if (c < minimum) {
      minimum = c;
      best = i;
    }
  }
  int leftMin = 1000, rightMin = 1000;
  for (int i = 1; i <= kDirectionRange; ++i) {
    leftMin = cost[kDirectionRange - i] < leftMin ? cost[kDirectionRange - i] : leftMin;
    rightMin = cost[kDirectionRange + i] < rightMin ? cost[kDirectionRange + i] : rightMin;
  }
  const int zero = cost[kDirectionRange];
  if (zero < leftMin && zero < rightMin) {
    return static_cast<int8_t>(best);
  }
  // Two sides that match almost equally well leave the slant ambiguous: minima of 20 and 45 give
  // no direction, 20 and 60 give best.
  return abs(leftMin - rightMin) < 31 ? kNoDirection : static_cast<int8_t>(best);
}

// The passes build on each other: directions from rows r and r + 2, clean-up in place, then the
// mask. width * height must not exceed the source size given to InitNEDIUpsizer. The mask holds 1
// or 127, never 0, so readers must test for 1.
void EdgeAnalyse(NEDIUpsizer *state, const uint8_t *plane, int width, int height)
{
  int8_t *dir = state->directionMap;
  int8_t *mask = state->edgeMask;
  memset(dir, kNoDirection, static_cast<size_t>(width) * height);
  memset(mask, kNoDirection, static_cast<size_t>(width) * height);
  const int firstCol = 7, lastCol = width - 8;
  if (width < 15) {
    return;
  }
  if (height >= 4) {
    for (int r = 1; r <= height - 3; ++r) {
      const uint8_t *upper = plane + r * width;
      const uint8_t *lower = upper + 2 * width;
      for (int j = firstCol; j <= lastCol; ++j) {
        const uint8_t samples[4] = {upper[j], upper[j + 1], lower[j], lower[j + 1]};
        if (CheckVariance(samples, state->threshold)) {
          dir[r * width + j] = FindDir(j, upper, lower);
        }
      }
    }
  }
  if (height < 3) {
    return;
  }
  for (int r = 1; r <= height - 2; ++r) {
    for (int j = firstCol; j <= lastCol; ++j) {
      int8_t &v = dir[r * width + j];
      // Working from the top down, a 0 takes the already cleaned value above it. Row 0 holds 127,
      // so no 0 survives in the scanned cells.
      if (v == 0) {
        v = dir[(r - 1) * width + j];
      }
      v = ConsistentDirection(v, dir, r, j, width);
    }
  }
  for (int r = 1; r <= height - 2; ++r) {
    for (int j = firstCol; j <= lastCol; ++j) {
      const int8_t v = dir[r * width + j];
      const bool neighboursDirected =
          dir[(r - 1) * width + j] != kNoDirection && dir[(r + 1) * width + j] != kNoDirection;
      // A cell without direction is still marked when the cells above and below both have one,
      // which closes one-row gaps.
      if (v != 0 && (v != kNoDirection || neighboursDirected)) {
        mask[r * width + j] = 1;
      }
    }
  }
}

// Gauss-Jordan elimination with row pivoting on a copy, so matrix stays intact for
// ConditionNumber. Each swap and subtraction is repeated on inverse, turning the identity into the
// result. After a return of 0, inverse may be partly transformed.
int GaussianInvert(double inverse[16], const double matrix[16])
{
  double a[16];
  memcpy(a, matrix, sizeof(a));
  for (int p = 0; p < 4; ++p) {
    int pivot = p;
    for (int r = p + 1; r < 4; ++r) {
      if (fabs(a[r * 4 + p]) > fabs(a[pivot * 4 + p])) {
        pivot = r;
      }
    }
    if (pivot != p) {
      for (int c = 0; c < 4; ++c) {
        double t = a[p * 4 + c];
        a[p * 4 + c] = a[pivot * 4 + c];
        a[pivot * 4 + c] = t;
        t = inverse[p * 4 + c];
        inverse[p * 4 + c] = inverse[pivot * 4 + c];
        inverse[pivot * 4 + c] = t;
      }
    }
    if (a[p * 4 + p] == 0.0) {
      return 0;
    }
    for (int r = 0; r < 4; ++r) {
      if (r == p) {
        continue;
      }
      const double f = a[r * 4 + p] / a[p * 4 + p];
      for (int c = 0; c < 4; ++c) {
        a[r * 4 + c] -= f * a[p * 4 + c];
        inverse[r * 4 + c] -= f * inverse[p * 4 + c];
      }
    }
  }
  for (int r = 0; r < 4; ++r) {
    const double d = a[r * 4 + r];
    if (d != 1.0) {
      for (int c = 0; c < 4; ++c) {
        inverse[r * 4 + c] /= d;
      }
    }
  }
  return 1;
}

double ConditionNumber(const double inverse[16], const double matrix[16])
{
  double normMatrix = 0.0, normInverse = 0.0;
  for (int r = 0; r < 4; ++r) {
    double sm = 0.0, si = 0.0;
    for (int c = 0; c < 4; ++c) {
      sm += fabs(matrix[r * 4 + c]);
      si += fabs(inverse[r * 4 + c]);
    }
    normMatrix = sm > normMatrix ? sm : normMatrix;
    normInverse = si > normInverse ? si : normInverse;
  }
  // The product of the largest absolute row sums: 1 for the identity, 8 * 1 = 8 for a diagonal of
  // 1, 2, 4, 8.
  return normMatrix * normInverse;
}

// Solves the normal equations R a = r for the weights that best predict each target from its four
// neighbours. neighbours holds 4 * count bytes, four per target in a fixed order. When 0 is
// returned, coefficients is not written.
int CalNEDICoff(const double *conditionLimit, const uint8_t *targets, const uint8_t *neighbours,
                int count, double coefficients[4])
{
  double R[16] = {0}, r[4] = {0};
  for (int k = 0; k < count; ++k) {
    const uint8_t *c = neighbours + 4 * k;
    for (int i = 0; i < 4; ++i) {
      r[i] += static_cast<double>(c[i]) * targets[k];
      for (int j = 0; j < 4; ++j) {
        R[i * 4 + j] += static_cast<double>(c[i]) * c[j];
      }
    }
  }
  double inverse[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  // A flat window makes all entries of R equal, so the second pivot is 0 and nEDI_8x8 falls back
  // to the cubic.
  if (!GaussianInvert(inverse, R)) {
    return 0;
  }
  if (*conditionLimit > 0.0 && ConditionNumber(inverse, R) >= *conditionLimit) {
    return 0;
  }
  for (int i = 0; i < 4; ++i) {
    coefficients[i] = 0.0;
    for (int j = 0; j < 4; ++j) {
      coefficients[i] += inverse[i * 4 + j] * r[j];
    }
  }
  return 1;
}

// Kind 1 filters the central 4x4 along its rows, then across them; kind 2 takes the main diagonal,
// other kinds the opposite one. In a window gathered through axialWindow those diagonals are the
// horizontal and vertical lines through the point.
int FallBackFunc_New(const NEDIUpsizer *state, const uint8_t window[64], int kind)
{
  const uint8_t *s = window;
  NEDICubicKernel K = state->cubic;
  if (kind == 1) {
    int rows[4];
    for (int k = 0; k < 4; ++k) {
      const uint8_t *row = s + (k + 2) * 8;
      rows[k] = K(row[2], row[3], row[4], row[5]);
    }
    return K(rows[0], rows[1], rows[2], rows[3]);
  }
  if (kind == 2) {
    return K(s[18], s[27], s[36], s[45]);
  }
  return K(s[21], s[28], s[35], s[42]);
}

// Reads another layout than the 8x8 window: a 4x4 block with a row pitch of 12, from index 12 to
// 51. Kind 2 uses its corners, kinds other than 1 and 2 its central four samples.
int FallBackFunc(const NEDIUpsizer *state, const uint8_t patch[52], int kind)
{
  const uint8_t *p = patch;
  NEDICubicKernel K = state->cubic;
  if (kind == 1) {
    return K(K(p[12], p[13], p[24], p[25]), K(p[14], p[15], p[26], p[27]),
             K(p[36], p[37], p[48], p[49]), K(p[38], p[39], p[50], p[51]));
  }
  if (kind == 2) {
    return K(p[12], p[15], p[48], p[51]);
  }
  return K(p[25], p[26], p[37], p[38]);
}

int nEDI_8x8(const NEDIUpsizer *state, const uint8_t window[64], const uint8_t neighbours[256],
             int /*reserved*/, int kind)
{
  double a[4];
  if (!CalNEDICoff(&state->conditionLimit, window, neighbours, 64, a)) {
    return FallBackFunc_New(state, window, kind);
  }
  const int n0 = window[27], n1 = window[28], n2 = window[35], n3 = window[36];
  // The cast truncates towards zero, so a fit just above -1.5 still becomes 0 and counts as in
  // range.
  int estimate = static_cast<int>(a[0] * n0 + a[1] * n1 + a[2] * n2 + a[3] * n3 + 0.5);
  if (state->fallbackMode == 1 && (estimate < 0 || estimate > 255)) {
    return FallBackFunc_New(state, window, kind);
  }
  if (state->fallbackMode == 2) {
    const int around[4] = {n0, n1, n2, n3};
    int hi = n0, lo = n0;
    for (int v : around) {
      hi = v > hi ? v : hi;
      lo = v < lo ? v : lo;
    }
    // Neighbours from 100 to 130 admit 95 to 135. This fallback uses kind 1 whatever the caller's
    // kind; modes other than 1 and 2 rely on the clamp alone.
    if (estimate > hi + 5 || estimate < lo - 5) {
      estimate = FallBackFunc_New(state, window, 1);
    }
  }
  return ClampByte(estimate);
}

}  // extern "C"

// GF(256) arithmetic from the field's definition (x^8 + x^4 + x^3 + x^2 + 1,
// generator 2): shift-and-add multiply, no tables; Reed-Solomon parity by
// polynomial division and erasures solved by Gaussian elimination.
#pragma once

#include <stdint.h>

#include <vector>

namespace lvx_test {

inline uint8_t GfMul(uint8_t a, uint8_t b)
{
  unsigned product = 0;
  unsigned x = a;
  for (; b != 0; b >>= 1) {
    if (b & 1) {
      product ^= x;
    }
    x <<= 1;
    if (x & 0x100) {
      x ^= 0x11D;
    }
  }
  return static_cast<uint8_t>(product);
}

inline uint8_t GfPow(uint8_t a, unsigned e)
{
  uint8_t r = 1;
  while (e-- > 0) {
    r = GfMul(r, a);
  }
  return r;
}

inline uint8_t GfInv(uint8_t a)
{
  return GfPow(a, 254);
}

// (x + 2^1)...(x + 2^n), coefficient of x^i at i.
inline std::vector<uint8_t> RsGenerator(unsigned n)
{
  std::vector<uint8_t> g = {1};
  for (unsigned root = 1; root <= n; ++root) {
    const uint8_t r = GfPow(2, root);
    std::vector<uint8_t> next(g.size() + 1, 0);
    for (size_t i = 0; i < g.size(); ++i) {
      next[i + 1] ^= g[i];
      next[i] ^= GfMul(g[i], r);
    }
    g = next;
  }
  return g;
}

// m(x) x^n mod g(x) for the message symbols m (first symbol the highest
// power); result[i] is the coefficient of x^(n-1-i).
inline std::vector<uint8_t> RsParity(const std::vector<uint8_t> &message, unsigned n)
{
  const std::vector<uint8_t> g = RsGenerator(n);
  // Coefficients of m(x) x^n, highest power first.
  std::vector<uint8_t> r(message);
  r.resize(message.size() + n, 0);
  for (size_t i = 0; i < message.size(); ++i) {
    const uint8_t coef = r[i];
    if (coef == 0) {
      continue;
    }
    for (unsigned d = 0; d <= n; ++d) {
      r[i + d] ^= GfMul(coef, g[n - d]);
    }
  }
  return std::vector<uint8_t>(r.end() - n, r.end());
}

// Solves a x = b over the field (square or tall system of full column rank);
// false when singular.
inline bool GfSolve(std::vector<std::vector<uint8_t>> a, std::vector<uint8_t> b,
                    std::vector<uint8_t> &x)
{
  const size_t rows = a.size();
  const size_t cols = rows == 0 ? 0 : a[0].size();
  size_t row = 0;
  for (size_t col = 0; col < cols; ++col, ++row) {
    size_t pivot = row;
    while (pivot < rows && a[pivot][col] == 0) {
      ++pivot;
    }
    if (pivot == rows) {
      return false;
    }
    std::swap(a[pivot], a[row]);
    std::swap(b[pivot], b[row]);
    const uint8_t inv = GfInv(a[row][col]);
    for (size_t c = 0; c < cols; ++c) {
      a[row][c] = GfMul(a[row][c], inv);
    }
    b[row] = GfMul(b[row], inv);
    for (size_t r = 0; r < rows; ++r) {
      if (r == row || a[r][col] == 0) {
        continue;
      }
      const uint8_t f = a[r][col];
      for (size_t c = 0; c < cols; ++c) {
        a[r][c] ^= GfMul(f, a[row][c]);
      }
      b[r] ^= GfMul(f, b[row]);
    }
  }
  x.assign(b.begin(), b.begin() + cols);
  return true;
}

}  // namespace lvx_test

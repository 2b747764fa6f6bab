// The division step byte by byte, and 16 columns at a time with nibble tables
// (SSSE3 pshufb chosen at run time on x86, NEON table look-ups on ARM): a
// product c * f is low[f & 15] ^ high[f >> 4], since multiplying by c is linear.
#include "sec_rs_division.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define SEC_RS_SSSE3 1
#elif defined(__ARM_NEON)
#include <arm_neon.h>
#define SEC_RS_NEON 1
#endif

namespace lvx_engine {

namespace {
// Columns per feedback block of the byte-by-byte form: the feedback stays in
// L1 while every parity column walks its memory straight.
constexpr uint32_t kFeedbackBlock = 256;
constexpr uint32_t kVectorWidth = 16;

// The columns from `done` on, byte by byte: the end a vector form leaves.
void DivideRest(const SecRsCoefficients &coefficients, const uint8_t *symbols, uint32_t done,
                uint32_t count, uint8_t *const columns[])
{
  if (done == count) {
    return;
  }
  uint8_t *rest[kSecRsMaxCheckNum];
  for (int i = 0; i < coefficients.count; ++i) {
    rest[i] = columns[i] + done;
  }
  SecRsDividePortable(coefficients, symbols != nullptr ? symbols + done : nullptr, count - done,
                      rest);
}

#if SEC_RS_SSSE3
// The attribute permits SSSE3 instructions in this function alone, so it may run only after
// HasSsse3 has returned true.
__attribute__((target("ssse3"))) void DivideSsse3(const SecRsCoefficients &coefficients,
                                                  const uint8_t *symbols, uint32_t count,
                                                  uint8_t *const columns[])
{
  const int n = coefficients.count;
  const __m128i nibble = _mm_set1_epi8(0x0F);
  uint32_t j = 0;
  // Only full groups of 16 columns are taken: with a count of 40 the loop covers 0 to 31 and
  // DivideRest gets the last 8.
  for (; j + kVectorWidth <= count; j += kVectorWidth) {
    // The feedback must be taken before the inner loop, whose first pass overwrites columns[0].
    __m128i f = _mm_loadu_si128(reinterpret_cast<const __m128i *>(columns[0] + j));
    if (symbols != nullptr) {
      f = _mm_xor_si128(f, _mm_loadu_si128(reinterpret_cast<const __m128i *>(symbols + j)));
    }
    const __m128i lo = _mm_and_si128(f, nibble);
    // The shift works on 16-bit lanes and drags bits across from the neighbouring byte, which the
    // mask removes: 0xABCD becomes 0x0ABC, then 0x0A and 0x0C. The mask also keeps bit 7 of each
    // index clear, since pshufb would return zero for it.
    const __m128i hi = _mm_and_si128(_mm_srli_epi16(f, 4), nibble);
    for (int i = 0; i < n; ++i) {
      // The aligned loads rely on the alignas(16) of the tables, so a SecRsCoefficients object
      // must be placed at an address that honours it.
      const __m128i low = _mm_load_si128(reinterpret_cast<const __m128i *>(coefficients.low[i]));
      const __m128i high = _mm_load_si128(reinterpret_cast<const __m128i *>(coefficients.high[i]));
      __m128i p = _mm_xor_si128(_mm_shuffle_epi8(low, lo), _mm_shuffle_epi8(high, hi));
      // Column i + 1 still holds its old value here because i ascends; a descending loop would
      // shift in values already updated.
      if (i + 1 < n) {
        p = _mm_xor_si128(p,
                          _mm_loadu_si128(reinterpret_cast<const __m128i *>(columns[i + 1] + j)));
      }
      _mm_storeu_si128(reinterpret_cast<__m128i *>(columns[i] + j), p);
    }
  }
  DivideRest(coefficients, symbols, j, count, columns);
}

bool HasSsse3()
{
  // The processor is queried on the first call only, and later calls reuse the answer.
  static const bool has = __builtin_cpu_supports("ssse3") != 0;
  return has;
}
#endif

#if SEC_RS_NEON
uint8x16_t Lookup(const uint8_t table[16], uint8x16_t index)
{
#if defined(__aarch64__)
  return vqtbl1q_u8(vld1q_u8(table), index);
#else
  // The 32-bit form looks up eight indices at a time in a 16-byte table held as two halves, so the
  // index vector is split and the results are joined again.
  const uint8x8x2_t t = {{vld1_u8(table), vld1_u8(table + 8)}};
  return vcombine_u8(vtbl2_u8(t, vget_low_u8(index)), vtbl2_u8(t, vget_high_u8(index)));
#endif
}

void DivideNeon(const SecRsCoefficients &coefficients, const uint8_t *symbols, uint32_t count,
                uint8_t *const columns[])
{
  const int n = coefficients.count;
  const uint8x16_t nibble = vdupq_n_u8(0x0F);
  uint32_t j = 0;
  for (; j + kVectorWidth <= count; j += kVectorWidth) {
    uint8x16_t f = vld1q_u8(columns[0] + j);
    if (symbols != nullptr) {
      f = veorq_u8(f, vld1q_u8(symbols + j));
    }
    const uint8x16_t lo = vandq_u8(f, nibble);
    // This shift works on each byte by itself, so no mask is needed after it.
    const uint8x16_t hi = vshrq_n_u8(f, 4);
    for (int i = 0; i < n; ++i) {
      uint8x16_t p = veorq_u8(Lookup(coefficients.low[i], lo), Lookup(coefficients.high[i], hi));
      if (i + 1 < n) {
        p = veorq_u8(p, vld1q_u8(columns[i + 1] + j));
      }
      vst1q_u8(columns[i] + j, p);
    }
  }
  DivideRest(coefficients, symbols, j, count, columns);
}
#endif
}  // namespace

void SecRsSetCoefficients(SecRsCoefficients &coefficients, const SecGaloisField &gf,
                          const int16_t *generator, int n)
{
  coefficients.count = n;
  for (int i = 0; i < n; ++i) {
    // The generator is stored from x^0 upwards, while column 0 belongs to the highest power, hence
    // the reversal: for n = 2, row 0 takes generator[1] and row 1 takes generator[0].
    const int16_t g = generator[n - 1 - i];
    uint8_t *products = coefficients.products[i];
    for (int x = 0; x < 256; ++x) {
      const int16_t lx = gf.log[x];
      // A log of -1 stands for zero, whose product is zero; adding it to another log would look up
      // an unrelated power.
      products[x] = (lx < 0 || g < 0) ? 0 : gf.antilog[lx + g];
    }
    for (int x = 0; x < 16; ++x) {
      coefficients.low[i][x] = products[x];
      // The index runs over 0, 16, up to 240, the bytes whose low nibble is zero.
      coefficients.high[i][x] = products[x << 4];
    }
  }
}

void SecRsDividePortable(const SecRsCoefficients &coefficients, const uint8_t *symbols,
                         uint32_t count, uint8_t *const columns[])
{
  // The feedback of a block of columns first, then one pass per parity column:
  // the same division, in an order that walks memory straight.
  const int n = coefficients.count;
  // A count of 600 is handled as blocks of 256, 256 and 88 columns.
  for (uint32_t done = 0; done < count; done += kFeedbackBlock) {
    const uint32_t block = count - done < kFeedbackBlock ? count - done : kFeedbackBlock;
    uint8_t feedback[kFeedbackBlock];
    const uint8_t *first = columns[0] + done;
    for (uint32_t j = 0; j < block; ++j) {
      // The feedback is copied out because the first parity pass overwrites columns[0], while all
      // later passes still need it.
      feedback[j] = static_cast<uint8_t>(first[j] ^ (symbols != nullptr ? symbols[done + j] : 0));
    }
    for (int i = 0; i < n; ++i) {
      const uint8_t *__restrict times = coefficients.products[i];
      // The restrict qualifiers promise the compiler that the column buffers do not overlap, which
      // the caller has to guarantee.
      uint8_t *__restrict out = columns[i] + done;
      if (i < n - 1) {
        // The next column is read before its own pass rewrites it, so the passes must run in
        // ascending order.
        const uint8_t *__restrict next = columns[i + 1] + done;
        for (uint32_t j = 0; j < block; ++j) {
          out[j] = static_cast<uint8_t>(times[feedback[j]] ^ next[j]);
        }
      } else {
        for (uint32_t j = 0; j < block; ++j) {
          out[j] = times[feedback[j]];
        }
      }
    }
  }
}

// Each form computes the same bytes, so the choice affects speed only. The columns are updated in
// place, which makes the order of successive calls part of the result.
void SecRsDivide(const SecRsCoefficients &coefficients, const uint8_t *symbols, uint32_t count,
                 uint8_t *const columns[])
{
#if SEC_RS_SSSE3
  if (HasSsse3()) {
    DivideSsse3(coefficients, symbols, count, columns);
  } else {
    SecRsDividePortable(coefficients, symbols, count, columns);
  }
#elif SEC_RS_NEON
  DivideNeon(coefficients, symbols, count, columns);
#else
  SecRsDividePortable(coefficients, symbols, count, columns);
#endif
}

}  // namespace lvx_engine

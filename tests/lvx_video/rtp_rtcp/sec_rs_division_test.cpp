// The Reed-Solomon division over byte columns: the form the processor runs
// against the byte-by-byte one and against the field's own polynomial division.
#include "sec_rs_division.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "gf256_oracle.h"

namespace {

using lvx_engine::SecGaloisField;
using lvx_engine::SecRsCoefficients;
using Columns = std::vector<std::vector<uint8_t>>;

// Column lengths around the 16-byte vector width, and a full packet.
const uint32_t kLengths[] = {0, 1, 15, 16, 17, 1500};
// The counts are even because the generator table has one entry per pair: n / 2 - 1 maps 2 to 12
// onto indices 0 to 5.
const int kParityCounts[] = {2, 4, 6, 8, 10, 12};

SecRsCoefficients CoefficientsFor(int n)
{
  const SecGaloisField &gf = SecGaloisField::Get();
  SecRsCoefficients coefficients{};
  lvx_engine::SecRsSetCoefficients(coefficients, gf, gf.generator[n / 2 - 1], n);
  return coefficients;
}

std::vector<uint8_t> RandomBytes(std::mt19937 &random, uint32_t length)
{
  std::vector<uint8_t> bytes(length);
  for (uint8_t &b : bytes) {
    b = static_cast<uint8_t>(random());
  }
  return bytes;
}

// One step over the columns; null symbols stand for zeros.
template <typename Divide>
void Step(Divide divide, const SecRsCoefficients &coefficients, const std::vector<uint8_t> *symbols,
          uint32_t length, Columns &columns)
{
  // Only the first `columns.size()` pointers are set, so the caller must pass as many columns as
  // the coefficients have parity symbols, and no more than the array holds.
  uint8_t *pointers[lvx_engine::kSecRsMaxCheckNum];
  for (size_t i = 0; i < columns.size(); ++i) {
    pointers[i] = columns[i].data();
  }
  divide(coefficients, symbols != nullptr ? symbols->data() : nullptr, length, pointers);
}

TEST(SecRsDivision, VectorAndPortableFormsAgreeOnRandomColumns)
{
  // A fixed seed repeats the same bytes on each run, so a failure can be reproduced.
  std::mt19937 random(20261227);
  for (const int n : kParityCounts) {
    const SecRsCoefficients coefficients = CoefficientsFor(n);
    for (const uint32_t length : kLengths) {
      SCOPED_TRACE(testing::Message() << "n " << n << ", length " << length);
      Columns vector(n);
      for (auto &column : vector) {
        column = RandomBytes(random, length);
      }
      // Both forms start from the same random columns, not from zeros, so the feedback from
      // earlier state is exercised too.
      Columns portable = vector;
      const std::vector<uint8_t> symbols = RandomBytes(random, length);
      // The null step works on what the first step left, without a reset, so a difference in
      // either step would show.
      for (const std::vector<uint8_t> *step :
           {&symbols, static_cast<decltype(&symbols)>(nullptr)}) {
        Step(lvx_engine::SecRsDivide, coefficients, step, length, vector);
        Step(lvx_engine::SecRsDividePortable, coefficients, step, length, portable);
        EXPECT_EQ(portable, vector);
      }
    }
  }
}

// From zero columns, one step per message symbol leaves m(x) x^n mod g(x) in
// every column; the trailing null step is a zero symbol.
TEST(SecRsDivision, BothFormsLeaveThePolynomialRemainder)
{
  std::mt19937 random(7);
  // Four random symbols and one zero symbol, the last passed as null.
  constexpr int kSteps = 5;
  for (const auto divide : {lvx_engine::SecRsDivide, lvx_engine::SecRsDividePortable}) {
    for (const int n : kParityCounts) {
      const SecRsCoefficients coefficients = CoefficientsFor(n);
      for (const uint32_t length : kLengths) {
        SCOPED_TRACE(testing::Message()
                     << "n " << n << ", length " << length
                     << (divide == lvx_engine::SecRsDivide ? ", dispatched" : ", portable"));
        Columns columns(n, std::vector<uint8_t>(length, 0));
        std::vector<std::vector<uint8_t>> message(kSteps);
        for (int s = 0; s < kSteps - 1; ++s) {
          message[s] = RandomBytes(random, length);
          Step(divide, coefficients, &message[s], length, columns);
        }
        // The oracle knows no null symbol, so the message gets real zeros in its place.
        message[kSteps - 1].assign(length, 0);
        Step(divide, coefficients, nullptr, length, columns);
        // Each byte position is a codeword of its own: byte j of the five symbols forms one
        // message, and byte j of the n columns is its parity. With length 0 the loop is empty and
        // the steps only have to return.
        for (uint32_t j = 0; j < length; ++j) {
          std::vector<uint8_t> symbols;
          for (const auto &step : message) {
            symbols.push_back(step[j]);
          }
          const std::vector<uint8_t> parity = lvx_test::RsParity(symbols, n);
          for (int i = 0; i < n; ++i) {
            ASSERT_EQ(parity[i], columns[i][j]) << "column " << j << ", parity " << i;
          }
        }
      }
    }
  }
}

}  // namespace

// The FEC tables the library carries: the generator's output byte for byte,
// the rows the tables must hold, and their shape and bounds.
#include <gtest/gtest.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "fec_tables.h"

namespace lvx_engine {
namespace {

// Lays the tables end to end in the order of the generator's --binary output: the XOR bursts, the
// three SEC tables, the code rates, then the RTT weights. The byte comparison rests on this order,
// so a table moved here must move in the generator too.
std::vector<uint8_t> LibraryBytes()
{
  std::vector<uint8_t> bytes;
  for (int b = 0; b < kXorBurstCount; ++b) {
    // Each burst is copied as one flat run of size x loss x 3 bytes, which relies on the nested
    // arrays lying contiguously in memory.
    const uint8_t *first = &fecTotalResultTbl_new[b][0][0][0];
    bytes.insert(bytes.end(), first, first + kXorFrameSizeCount * kXorLossCount * 3);
  }
  for (const SecFecRow *table :
       {Tbl_BestSecProtectionFator, Max_2_multiframe_Tbl_BestSecProtectionFator,
        Max_3_multiframe_Tbl_BestSecProtectionFator}) {
    for (int f = 0; f < kSecFrameSizeCount; ++f) {
      const uint8_t *first = &table[f][0][0][0];
      bytes.insert(bytes.end(), first, first + kSecBurstCount * kSecLossCount * 3);
    }
  }
  const uint8_t *rates = &kXorCodeRateTable[0][0];
  bytes.insert(bytes.end(), rates, rates + kXorCodeRateRows * kXorLossCount);
  // The weights are 16 bits wide and are split low byte first, whatever the host's byte order: 310
  // (0x0136) becomes 0x36, then 0x01.
  for (uint16_t v : kNackFecRttTable) {
    bytes.push_back(static_cast<uint8_t>(v & 0xff));
    bytes.push_back(static_cast<uint8_t>(v >> 8));
  }
  return bytes;
}

// Runs the generator on a fresh temporary file and reads the result back. The checks are EXPECT
// because gtest's ASSERT macros cannot be used in a function that returns a value. If the file
// cannot be opened the result is empty, and the caller's size comparison fails.
std::vector<uint8_t> GeneratorBytes()
{
  char path[] = "/tmp/fec_tables_XXXXXX";
  // mkstemp creates the file and replaces the X's in path itself, so path must be a writable
  // array. The descriptor is closed at once because the generator is given the name, not the
  // descriptor.
  const int fd = mkstemp(path);
  EXPECT_GE(fd, 0);
  close(fd);
  const std::string command = std::string(FEC_TABLE_GEN) + " --binary " + path;
  EXPECT_EQ(0, system(command.c_str()));
  std::vector<uint8_t> bytes;
  FILE *in = fopen(path, "rb");
  EXPECT_NE(nullptr, in);
  if (in != nullptr) {
    // c has to be an int: narrowed to a char, a 0xff byte in the tables could not be told from
    // EOF.
    for (int c = fgetc(in); c != EOF; c = fgetc(in)) {
      bytes.push_back(static_cast<uint8_t>(c));
    }
    fclose(in);
  }
  unlink(path);
  return bytes;
}

TEST(FecTables, AreTheGeneratorsOutputByteForByte)
{
  const std::vector<uint8_t> library = LibraryBytes();
  const std::vector<uint8_t> generated = GeneratorBytes();
  // The sizes must be asserted before the loop, which indexes both vectors by the length of one.
  ASSERT_EQ(library.size(), generated.size());
  for (size_t i = 0; i < library.size(); ++i) {
    ASSERT_EQ(generated[i], library[i]) << "first difference at byte " << i;
  }
}

// --help is an answer, not a mistake; what the generator cannot take is.
TEST(FecTables, GeneratorHelpExitsZero)
{
  const struct {
    const char *args;
    int exitCode;
  } cases[] = {{"--help", 0}, {"-h", 0}, {"", 2}, {"--text out", 2}};
  for (const auto &c : cases) {
    const std::string command = std::string(FEC_TABLE_GEN) + " " + c.args + " >/dev/null 2>&1";
    // system returns a wait status rather than an exit code, so WIFEXITED has to hold before
    // WEXITSTATUS means anything.
    const int status = system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status)) << c.args;
    EXPECT_EQ(WEXITSTATUS(status), c.exitCode) << c.args;
  }
}

// Records as media/factor/third over inclusive loss index ranges.
struct ShownRange {
  int lossFrom, lossTo, media, factor, third;
};

// Every loss index of the ranges (every third for SEC) against the cell it reads.
void ExpectRanges(const std::vector<ShownRange> &ranges, int step,
                  const std::function<const uint8_t *(int)> &cell, const std::string &row)
{
  for (const ShownRange &r : ranges) {
    // With step 3 a range must start on a multiple of 3: {3, 12} visits 3, 6, 9 and 12, while a
    // start of 4 would read the right cells under the wrong loss numbers.
    for (int loss = r.lossFrom; loss <= r.lossTo; loss += step) {
      const uint8_t *rec = cell(loss);
      SCOPED_TRACE(row + " loss " + std::to_string(loss));
      EXPECT_EQ(r.media, rec[0]);
      EXPECT_EQ(r.factor, rec[1]);
      EXPECT_EQ(r.third, rec[2]);
    }
  }
}

// Burst and frame size are the real values, not indexes. Bursts are stored from 2 and sizes from
// 1, so burst 5 with size 70 is read at [3][69].
struct XorRow {
  int burst, frameSize;
  std::vector<ShownRange> ranges;
};

TEST(FecTables, XorHoldsTheShownRows)
{
  const XorRow rows[] = {
      {2,
       1,
       {{0, 9, 2, 127, 1},
        {10, 31, 3, 170, 1},
        {32, 44, 3, 255, 1},
        {45, 45, 4, 255, 1},
        {46, 46, 5, 255, 1},
        {47, 49, 6, 255, 1}}},
      {2,
       10,
       {{0, 9, 4, 63, 1},
        {10, 31, 3, 170, 1},
        {32, 32, 3, 255, 1},
        {33, 33, 5, 153, 1},
        {34, 36, 4, 191, 1},
        {37, 44, 3, 255, 1}}},
      {3,
       20,
       {{0, 9, 6, 42, 1},
        {10, 30, 5, 153, 1},
        {31, 32, 6, 170, 1},
        {33, 33, 5, 153, 1},
        {34, 34, 5, 204, 1},
        {35, 40, 6, 170, 1},
        {41, 45, 4, 255, 1}}},
      {5, 70, {{0, 9, 12, 21, 1}, {10, 32, 11, 162, 1}, {33, 36, 12, 191, 1}, {37, 40, 8, 223, 1}}},
  };
  for (const XorRow &row : rows) {
    ExpectRanges(
        row.ranges, 1,
        [&row](int loss) { return fecTotalResultTbl_new[row.burst - 2][row.frameSize - 1][loss]; },
        "burst " + std::to_string(row.burst) + " size " + std::to_string(row.frameSize));
  }
}

// Frame sizes are multiples of 3 stored from 3 upwards, and bursts start at 2: size 99 with burst
// 4 is read at [32][2], and loss 21 at index 7.
struct SecRow {
  const SecFecRow *table;
  int frameSize, burst;
  std::vector<ShownRange> ranges;  // loss indexes, stored at index / 3
};

TEST(FecTables, SecHoldsTheShownRows)
{
  const SecRow rows[] = {
      {Tbl_BestSecProtectionFator,
       30,
       2,
       {{0, 0, 7, 36, 1},
        {3, 12, 6, 85, 1},
        {15, 18, 4, 128, 1},
        {21, 21, 3, 170, 1},
        {24, 30, 5, 153, 1},
        {33, 33, 4, 191, 1},
        {39, 39, 3, 255, 1}}},
      {Tbl_BestSecProtectionFator,
       99,
       4,
       {{0, 0, 12, 21, 1},
        {3, 21, 12, 85, 1},
        {24, 24, 10, 102, 1},
        {33, 33, 10, 128, 1},
        {51, 51, 9, 198, 1},
        {66, 66, 7, 255, 1}}},
      {Max_2_multiframe_Tbl_BestSecProtectionFator,
       30,
       2,
       {{0, 0, 4, 32, 2},
        {3, 9, 4, 64, 2},
        {15, 21, 4, 96, 2},
        {24, 30, 4, 128, 2},
        {63, 105, 4, 255, 2}}},
  };
  for (const SecRow &row : rows) {
    ExpectRanges(
        row.ranges, 3,
        [&row](int loss) { return row.table[row.frameSize / 3 - 1][row.burst - 2][loss / 3]; },
        "size " + std::to_string(row.frameSize) + " burst " + std::to_string(row.burst));
  }
}

TEST(FecTables, CodeRatesHoldTheShownRows)
{
  struct CodeRateRow {
    int row;
    std::vector<ShownRange> ranges;  // media and third unused
  };
  // Here the row number is the table index itself, without an offset. The ranges of each row join
  // up without gaps from loss 0 to 128.
  const CodeRateRow rows[] = {
      {1, {{0, 41, 0, 0, 0}, {42, 120, 0, 63, 0}, {121, 128, 0, 127, 0}}},
      {10, {{0, 3, 0, 0, 0}, {4, 21, 0, 42, 0}, {22, 63, 0, 85, 0}, {64, 128, 0, 127, 0}}},
      {49,
       {{0, 0, 0, 0, 0},
        {1, 2, 0, 11, 0},
        {3, 3, 0, 22, 0},
        {4, 5, 0, 33, 0},
        {6, 8, 0, 44, 0},
        {9, 9, 0, 55, 0},
        {10, 24, 0, 66, 0},
        {25, 36, 0, 88, 0},
        {37, 47, 0, 99, 0},
        {48, 58, 0, 110, 0},
        {59, 128, 0, 121, 0}}},
  };
  for (const CodeRateRow &row : rows) {
    for (const ShownRange &r : row.ranges) {
      for (int loss = r.lossFrom; loss <= r.lossTo; ++loss) {
        EXPECT_EQ(r.factor, kXorCodeRateTable[row.row][loss])
            << "row " << row.row << " loss " << loss;
      }
    }
  }
}

// True when factor is floor (or round) of 255 x parity / media for a whole parity count.
bool FactorOfParity(int factor, int media, bool rounded)
{
  // Parity starts at 1, so a factor of 0 is rejected, and ends at media, which gives 255. With
  // media 0 the loop does not run and the answer is false.
  for (int parity = 1; parity <= media; ++parity) {
    // The two modes differ by one where the division is not exact: 2 parity for 4 media is 127.5,
    // so 127 by floor and 128 rounded. The XOR records are checked with floor and the SEC records
    // with rounding.
    const int value = rounded ? int(lround(255.0 * parity / media)) : 255 * parity / media;
    if (value == factor) {
      return true;
    }
  }
  return false;
}

TEST(FecTables, XorRecordsKeepTheirBounds)
{
  for (int b = 0; b < kXorBurstCount; ++b) {
    for (int f = 0; f < kXorFrameSizeCount; ++f) {
      for (int l = 0; l < kXorLossCount; ++l) {
        const uint8_t *rec = fecTotalResultTbl_new[b][f][l];
        ASSERT_GE(rec[0], 2) << b << " " << f << " " << l;
        ASSERT_LE(rec[0], 12) << b << " " << f << " " << l;
        ASSERT_TRUE(FactorOfParity(rec[1], rec[0], false)) << b << " " << f << " " << l;
        ASSERT_GE(rec[2], 1) << b << " " << f << " " << l;
      }
    }
  }
}

TEST(FecTables, SecRecordsKeepTheirBounds)
{
  const SecFecRow *tables[] = {Tbl_BestSecProtectionFator,
                               Max_2_multiframe_Tbl_BestSecProtectionFator,
                               Max_3_multiframe_Tbl_BestSecProtectionFator};
  // The family number is the table's place in the list above, and it doubles as the limit on the
  // third byte: at most 2 for family 1 and 3 for family 2.
  for (int family = 0; family < 3; ++family) {
    for (int f = 0; f < kSecFrameSizeCount; ++f) {
      for (int b = 0; b < kSecBurstCount; ++b) {
        for (int l = 0; l < kSecLossCount; ++l) {
          const uint8_t *rec = tables[family][f][b][l];
          SCOPED_TRACE(std::to_string(family) + " " + std::to_string(f) + " " + std::to_string(b) +
                       " " + std::to_string(l));
          ASSERT_GE(rec[0], 1);
          ASSERT_LE(rec[0], 24);
          if (family == 0) {
            ASSERT_TRUE(FactorOfParity(rec[1], rec[0], true));
            ASSERT_GE(rec[2], 1);
          } else {
            // The factor counts the media of every frame in the group.
            ASSERT_GE(rec[2], 1);
            ASSERT_LE(rec[2], family + 1);
            // A record of 4, 64, 2 covers 4 x 2 = 8 media packets, and 2 parity packets give 255 x
            // 2 / 8 = 63.75, rounded to 64. Checked against 4 media alone, the multi-frame factors
            // would be measured on the wrong base.
            ASSERT_TRUE(FactorOfParity(rec[1], rec[0] * rec[2], true));
          }
        }
      }
    }
  }
}

TEST(FecTables, CodeRatesStayBelowHalf)
{
  for (int r = 0; r < kXorCodeRateRows; ++r) {
    for (int l = 0; l < kXorLossCount; ++l) {
      // On the scale where 255 is the whole, 127 is the largest value below one half.
      ASSERT_LE(kXorCodeRateTable[r][l], 127) << r << " " << l;
    }
  }
}

TEST(FecTables, RttWeightsFollowTheLogistic)
{
  for (int rtt = 0; rtt < kNackFecRttCount; ++rtt) {
    // The curve is centred on 100, where the weight is 4096 / 2 = 2048. The result is cut down,
    // not rounded, and must be computed in double for the entries to agree.
    EXPECT_EQ(static_cast<uint16_t>(floor(4096.0 / (1.0 + exp(-0.05 * (rtt - 100))))),
              kNackFecRttTable[rtt])
        << rtt;
  }
  // One value worked out apart from the loop: 4096 / (1 + e^2.5) is about 310.7, cut to 310. It
  // would catch a change made to the formula and the table together.
  EXPECT_EQ(310, kNackFecRttTable[50]);
}

}  // namespace
}  // namespace lvx_engine

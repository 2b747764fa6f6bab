// The CAVLC writer: its code tables checked as prefix codes and against telling rows,
// residual blocks against hand-computed bit strings and against a residual block
// parser written straight from clause 9.2, and the macroblock headers bit for bit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "xj264e_cavlc.h"
#include "xj264e_context.h"

namespace {

// The bits a writer holds, as a string of 0 and 1.
std::string BitsOf(const XJ264E_BS &bs)
{
  // BitsOf reads a stream that has not been flushed: whole bytes below pCur come from the buffer,
  // and the tail comes from ucCache.
  std::string s;
  const int32_t n = BsBitCount(&bs);
  for (int32_t i = 0; i < n; i++) {
    const uint8_t *byte = bs.pStart + i / 8;
    if (byte < bs.pCur) {
      s += ((*byte >> (7 - i % 8)) & 1) ? '1' : '0';
    } else {
      // Pending bits sit at the low end of the cache, oldest highest. With iBitsLeft 5 there are 3
      // pending bits, so the first is read with a shift of 2 and the last with a shift of 0.
      const int32_t pending = 8 - bs.iBitsLeft;
      s += ((bs.ucCache >> (pending - 1 - i % 8)) & 1) ? '1' : '0';
    }
  }
  return s;
}

// A table entry is {value, length}. Leading zeros belong to the code, so {4, 16} gives
// "0000000000000100"; a length of 0 gives an empty string, which the callers must treat as no
// code.
std::string Code(const int32_t *pair)
{
  std::string s;
  for (int32_t i = pair[1] - 1; i >= 0; i--) {
    s += ((pair[0] >> i) & 1) ? '1' : '0';
  }
  return s;
}

// The stream points into its own object's buf, so a copied Writer would still write to the buffer
// of the one it was copied from. Use it in place.
struct Writer {
  uint8_t buf[4096] = {};
  XJ264E_BS bs{buf, buf, buf + sizeof(buf), 0, 8};
  std::string bits() const
  {
    return BitsOf(bs);
  }
};

// Cache counts with every neighbour unavailable and the MB's own cells 0.
std::vector<uint8_t> NoNeighbours()
{
  // The cache is 8 cells wide: the block above is at cell - 8 and the block to the left at cell -
  // 1. 0x80 marks a cell as unavailable, which differs from a count of 0 when nC is derived.
  std::vector<uint8_t> nnz(48, 0x80);
  for (int32_t k = 0; k < 24; k++) {
    nnz[SCAN[k]] = 0;
  }
  return nnz;
}

// The levels are taken by value so that they can be padded to 16 entries. Tests may then pass a
// short list, or none, without the writer reading past the end; maxNum alone says how many
// positions the block has.
std::string Block(const std::vector<uint8_t> &nnz, int32_t blk, std::vector<int16_t> levels,
                  int32_t maxNum)
{
  levels.resize(16, 0);
  Writer w;
  XJ264E_CavlcWriteBlock(nnz.data(), &w.bs, blk, levels.data(), maxNum);
  return w.bits();
}

// Checks that a set of codes is prefix-free and fills at most the code space.
void ExpectPrefixCode(const std::vector<std::string> &codes, double kraftMin, const char *what)
{
  // The Kraft sum adds 2^-length per code. A prefix-free set cannot exceed 1, and the lower bound
  // catches what the prefix check misses, such as a missing code or one that is too long.
  double kraft = 0;
  for (size_t i = 0; i < codes.size(); i++) {
    kraft += 1.0 / static_cast<double>(1ull << codes[i].size());
    // Both orders of each pair are compared, because either code may be the shorter one. Two equal
    // codes fail as well, and so does an empty one, since it is a prefix of every other.
    for (size_t j = 0; j < codes.size(); j++) {
      if (i != j) {
        EXPECT_NE(codes[j].compare(0, codes[i].size(), codes[i]), 0)
            << what << ": " << codes[i] << " is a prefix of " << codes[j];
      }
    }
  }
  EXPECT_LE(kraft, 1.0) << what;
  EXPECT_GE(kraft, kraftMin) << what;
}

TEST(EncoderCavlcTables, CoeffTokenTablesArePrefixCodesOverTheValidCombinations)
{
  for (int32_t t = 0; t < 5; t++) {
    std::vector<std::string> codes;
    // Table 4 is the one for chroma DC, whose blocks hold at most 4 coefficients.
    const int32_t maxTotal = t == 4 ? 4 : 16;
    for (int32_t tc = 0; tc <= 16; tc++) {
      for (int32_t t1 = 0; t1 < 4; t1++) {
        const bool valid = tc <= maxTotal && t1 <= tc && t1 <= 3;
        // Length 0 is how the table marks an impossible combination, such as three trailing ones
        // among two coefficients. The parser below relies on this when it tries every entry.
        EXPECT_EQ(COEFF_TOKEN_TABLE[t][tc][t1][1] != 0, valid) << t << " " << tc << " " << t1;
        if (valid) {
          codes.push_back(Code(COEFF_TOKEN_TABLE[t][tc][t1]));
        }
      }
    }
    // Each table leaves at most the all-zero codes and, for the 6-bit table, the two
    // impossible combinations unused.
    ExpectPrefixCode(codes, t == 3 ? 62.0 / 64 : 1.0 - 1.0 / 1024, "coeff_token");
  }
  // Rows of Table 9-5 that tell the columns apart.
  EXPECT_EQ(Code(COEFF_TOKEN_TABLE[0][0][0]), "1");
  EXPECT_EQ(Code(COEFF_TOKEN_TABLE[1][0][0]), "11");
  EXPECT_EQ(Code(COEFF_TOKEN_TABLE[2][0][0]), "1111");
  // The 6-bit form has no value for TotalCoeff 0, so it takes 3, which would otherwise mean one
  // coefficient with three trailing ones.
  EXPECT_EQ(Code(COEFF_TOKEN_TABLE[3][0][0]), "000011");
  EXPECT_EQ(Code(COEFF_TOKEN_TABLE[4][0][0]), "01");
  EXPECT_EQ(Code(COEFF_TOKEN_TABLE[3][5][2]), "010010");  // 6-bit form: (TC - 1) << 2 | T1
  EXPECT_EQ(Code(COEFF_TOKEN_TABLE[0][16][0]), "0000000000000100");
  EXPECT_EQ(Code(COEFF_TOKEN_TABLE[1][15][3]), "0000000000001");
  EXPECT_EQ(Code(COEFF_TOKEN_TABLE[4][4][3]), "0000000");
  // Both sides of most thresholds are probed: nC 0 to 1 selects table 0, 2 to 3 table 1, 4 to 7
  // table 2, and 8 or more table 3.
  EXPECT_EQ(NC_TO_COEFF_TOKEN_TABLE[1], 0);
  EXPECT_EQ(NC_TO_COEFF_TOKEN_TABLE[2], 1);
  EXPECT_EQ(NC_TO_COEFF_TOKEN_TABLE[4], 2);
  EXPECT_EQ(NC_TO_COEFF_TOKEN_TABLE[7], 2);
  EXPECT_EQ(NC_TO_COEFF_TOKEN_TABLE[8], 3);
  EXPECT_EQ(NC_TO_COEFF_TOKEN_TABLE[16], 3);
}

TEST(EncoderCavlcTables, ZeroAndRunTablesArePrefixCodes)
{
  for (int32_t tc = 1; tc <= 15; tc++) {
    std::vector<std::string> codes;
    // With tc coefficients in 16 positions at most 16 - tc zeros can lie between them, so each row
    // is shorter than the one before. A full block has no row, as its total_zeros is not sent.
    for (int32_t tz = 0; tz <= 16 - tc; tz++) {
      ASSERT_NE(TOTAL_ZEROS_TABLE[tc - 1][tz][1], 0) << tc << " " << tz;
      codes.push_back(Code(TOTAL_ZEROS_TABLE[tc - 1][tz]));
    }
    // Only the first row leaves a code unused: its longest codes have 9 bits and the all-zero one
    // is not assigned, which costs 1/512 of the code space.
    ExpectPrefixCode(codes, tc == 1 ? 1.0 - 1.0 / 512 : 1.0, "total_zeros");
  }
  for (int32_t tc = 1; tc <= 3; tc++) {
    std::vector<std::string> codes;
    for (int32_t tz = 0; tz <= 4 - tc; tz++) {
      codes.push_back(Code(TOTAL_ZEROS_DC_TABLE[tc - 1][tz]));
    }
    ExpectPrefixCode(codes, 1.0, "total_zeros chroma DC");
  }
  for (int32_t zl = 1; zl <= 7; zl++) {
    std::vector<std::string> codes;
    // The last row serves every zerosLeft above 6. A run is sent only while another coefficient
    // follows, so at least two of the 16 positions are taken and the longest run is 14.
    const int32_t maxRun = zl < 7 ? zl : 14;
    for (int32_t run = 0; run <= maxRun; run++) {
      codes.push_back(Code(RUN_BEFORE_TABLE[zl - 1][run]));
    }
    ExpectPrefixCode(codes, zl < 7 ? 1.0 : 1.0 - 1.0 / 2048, "run_before");
  }
  EXPECT_EQ(Code(TOTAL_ZEROS_TABLE[0][15]), "000000001");
  EXPECT_EQ(Code(TOTAL_ZEROS_TABLE[5][9]), "001");
  EXPECT_EQ(Code(RUN_BEFORE_TABLE[5][1]), "000");
  EXPECT_EQ(Code(RUN_BEFORE_TABLE[6][14]), "00000000001");
  for (int32_t k = 0; k < 32; k++) {
    EXPECT_EQ(Code(LEVEL_PREFIX_TABLE[k]), std::string(k, '0') + "1");
  }
}

TEST(EncoderCavlcTables, CbpTablesAreTable9_4ReadBackwards)
{
  // The standard lists the cbp for each codeNum, while the writer needs the codeNum for each cbp.
  // An inverted table must be a permutation, so each of the 48 values has to turn up exactly once.
  for (const uint8_t *t : {INTRA4x4_CBP_TO_GOLOMB_TABLE, INTER_CBP_TO_GOLOMB_TABLE}) {
    std::vector<int> seen(48, 0);
    for (int32_t cbp = 0; cbp < 48; cbp++) {
      ASSERT_LT(t[cbp], 48);
      seen[t[cbp]]++;
    }
    EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), 48);
  }
  // The index is luma + 16 * chroma: 47 is 15 + 2 * 16, everything coded, which is the cheapest
  // value for intra 4x4 but only codeNum 12 for inter.
  EXPECT_EQ(INTRA4x4_CBP_TO_GOLOMB_TABLE[47], 0);
  EXPECT_EQ(INTRA4x4_CBP_TO_GOLOMB_TABLE[31], 1);
  EXPECT_EQ(INTRA4x4_CBP_TO_GOLOMB_TABLE[15], 2);
  EXPECT_EQ(INTRA4x4_CBP_TO_GOLOMB_TABLE[0], 3);
  EXPECT_EQ(INTRA4x4_CBP_TO_GOLOMB_TABLE[41], 47);
  EXPECT_EQ(INTER_CBP_TO_GOLOMB_TABLE[0], 0);
  EXPECT_EQ(INTER_CBP_TO_GOLOMB_TABLE[16], 1);
  EXPECT_EQ(INTER_CBP_TO_GOLOMB_TABLE[1], 2);
  EXPECT_EQ(INTER_CBP_TO_GOLOMB_TABLE[47], 12);
  EXPECT_EQ(INTER_CBP_TO_GOLOMB_TABLE[41], 47);
  EXPECT_EQ(SUB_MB_TPYE_P_TO_GOLOMB_TABLE[3], 0);
}

TEST(EncoderCavlcBlock, HandComputedBitStrings)
{
  const std::vector<uint8_t> nnz = NoNeighbours();
  struct Case {
    const char *what;
    int32_t blk;
    std::vector<int16_t> levels;
    int32_t maxNum;
    std::string bits;
  };
  // Levels are coded from the highest position down. A level v > 0 has levelCode 2v - 2, less 2
  // for the first one after fewer than three trailing ones. So 17 alone gives 30, the first value
  // that needs prefix 15, and 2065 gives 4126, which is 4096 above that and overflows the 12-bit
  // suffix into prefix 16. In {30, 5} the 5 raises suffixLength to 2; 30 then gives 58, which is
  // prefix 14 and suffix 2, while 31 gives 60 and needs prefix 15.
  const Case cases[] = {
      {"empty block", 0, {}, 16, "1"},
      {"three trailing ones and a run",
       0,
       {1, -1, 0, 1},
       16,
       "00011"  // coeff_token TC 3 T1 3
       "010"    // signs, highest position first
       "111"    // total_zeros 1 of TC 3
       "0"},    // run_before 1 with one zero left
      {"level 8 after three trailing ones: level_prefix 14",
       0,
       {8, 1, 1, 1},
       16,
       "000011"
       "000"
       "000000000000001"
       "0000"
       "00011"},  // total_zeros 0 of TC 4
      {"level 17 alone: level_prefix 15",
       0,
       {17},
       16,
       "000101"
       "0000000000000001"
       "000000000000"
       "1"},
      {"level 2065: level_prefix 16",
       0,
       {2065},
       16,
       "000101"
       "00000000000000001"
       "0000000000000"
       "1"},
      {"level -2065: level_prefix 16 suffix 1",
       0,
       {-2065},
       16,
       "000101"
       "00000000000000001"
       "0000000000001"
       "1"},
      {"level 6161: level_prefix 17",
       0,
       {6161},
       16,
       "000101"
       "000000000000000001"
       "00000000000000"
       "1"},
      {"suffixLength 2: level_prefix 14 with a 2-bit suffix",
       0,
       {30, 5},
       16,
       "00000111"
       "0000001"
       "000000000000001"
       "10"
       "111"},
      {"suffixLength 2: level_prefix 15",
       0,
       {31, 5},
       16,
       "00000111"
       "0000001"
       "0000000000000001"
       "000000000000"
       "111"},
      {"chroma DC",
       XJ264E_BLK_CHROMA_DC,
       {3, 0, -1, 0},
       4,
       "000110"
       "1"
       "001"
       "01"
       "0"},
      {"full AC block: no total_zeros",
       0,
       {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1},
       15,
       std::string(Code(COEFF_TOKEN_TABLE[0][15][3])) + "000" + "1" +
           "1010101010101010101010"},  // then "10" at suffixLength 1
  };
  for (const Case &c : cases) {
    EXPECT_EQ(Block(nnz, c.blk, c.levels, c.maxNum), c.bits) << c.what;
  }
}

TEST(EncoderCavlcBlock, NcFromTheNeighbourCounts)
{
  struct Case {
    int32_t blk;
    int32_t top;
    int32_t left;
    const char *emptyToken;  // coeff_token of TotalCoeff 0 in the chosen table
  };
  const int32_t NA = 0x80;
  // An empty block writes nothing but its coeff_token, so the string tells which table was chosen.
  // Two available neighbours are averaged with rounding up, and a single one is used as it is.
  const Case cases[] = {
      {0, NA, NA, "1"},       // nC 0
      {0, NA, 3, "11"},       // only the left: 3
      {0, 16, NA, "000011"},  // only the top: 16
      {0, 2, 3, "11"},        // (5 + 1) >> 1 = 3
      {0, 4, 3, "1111"},      // 4
      {0, 7, 8, "000011"},    // 8
      {0, 1, 1, "1"},         // 1
      {0, 1, 2, "11"},        // 2
      {XJ264E_BLK_LUMA_DC, 4, 4, "1111"},
      {XJ264E_BLK_CHROMA_DC, 16, 16, "01"},
      {16, 5, NA, "1111"},   // Cb block 0
      {23, 9, 9, "000011"},  // Cr block 3
  };
  for (const Case &c : cases) {
    std::vector<uint8_t> nnz = NoNeighbours();
    // The DC block ids are negative and have no cell of their own, so the counts go around block
    // 0. Luma DC takes its nC from there; chroma DC must ignore them and still write "01".
    const int32_t cell = SCAN[c.blk < 0 ? 0 : c.blk];
    nnz[cell - 8] = static_cast<uint8_t>(c.top);
    nnz[cell - 1] = static_cast<uint8_t>(c.left);
    EXPECT_EQ(Block(nnz, c.blk, {}, c.blk == XJ264E_BLK_CHROMA_DC ? 4 : 16), c.emptyToken)
        << c.blk << " " << c.top << " " << c.left;
  }
}

// A residual_block_cavlc() parser written from clause 9.2.
class Reader {
 public:
  explicit Reader(const std::string &bits) : bits_(bits) {}
  int32_t bit()
  {
    // Reading past the end gives 0 and sets bad_ instead of failing, so a loop that waits for a 1
    // bit must also test bad().
    return pos_ < bits_.size() ? bits_[pos_++] - '0' : (bad_ = true, 0);
  }
  int32_t read(int32_t n)
  {
    int32_t v = 0;
    for (int32_t i = 0; i < n; i++) {
      v = (v << 1) | bit();
    }
    return v;
  }
  // The entry of a prefix code that the next bits hold.
  bool match(const int32_t *pair)
  {
    // An entry of length 0 has to be refused here: its empty code would match at any position and
    // the search would stop at an impossible combination.
    if (pair[1] == 0) {
      return false;
    }
    const std::string c = Code(pair);
    // The position never passes the end of the string, since it moves only over bits that were
    // there. That keeps compare() from throwing, and a code longer than the remaining bits simply
    // does not match.
    if (bits_.compare(pos_, c.size(), c) != 0) {
      return false;
    }
    pos_ += c.size();
    return true;
  }
  size_t pos() const
  {
    return pos_;
  }
  bool bad() const
  {
    return bad_;
  }

 private:
  std::string bits_;
  size_t pos_ = 0;
  bool bad_ = false;
};

// The parser shares its code tables with the writer, so it tests the level arithmetic, the runs
// and the order of the syntax elements; the table contents are tested on their own above. nC -1
// stands for chroma DC.
std::vector<int32_t> ParseBlock(Reader &r, int32_t nC, int32_t maxNum)
{
  const int32_t table = nC == -1 ? 4 : NC_TO_COEFF_TOKEN_TABLE[nC];
  int32_t tc = -1;
  int32_t t1 = -1;
  // The order of the search does not matter, because in a prefix code at most one entry can match
  // the next bits.
  for (int32_t i = 0; i <= 16 && tc < 0; i++) {
    for (int32_t j = 0; j < 4 && tc < 0; j++) {
      if (r.match(COEFF_TOKEN_TABLE[table][i][j])) {
        tc = i;
        t1 = j;
      }
    }
  }
  std::vector<int32_t> coeff(maxNum, 0);
  // No matching token gives an empty vector, which the caller tells from a valid empty block by
  // its size.
  if (tc <= 0) {
    return tc < 0 ? std::vector<int32_t>() : coeff;
  }
  std::vector<int32_t> level(tc);
  // Blocks with many coefficients tend to have large levels, so they start with a one-bit suffix,
  // unless three trailing ones suggest small ones.
  int32_t suffixLength = tc > 10 && t1 < 3 ? 1 : 0;
  for (int32_t i = 0; i < tc; i++) {
    if (i < t1) {
      level[i] = 1 - 2 * r.bit();
      continue;
    }
    int32_t prefix = 0;
    while (r.bit() == 0 && !r.bad()) {
      prefix++;
    }
    // The suffix normally has suffixLength bits. The two exceptions are prefix 14 at suffixLength
    // 0, with 4 bits, and the escapes from prefix 15 on, with prefix - 3 bits: 12, 13, 14 and so
    // on.
    const int32_t size =
        prefix == 14 && suffixLength == 0 ? 4 : (prefix >= 15 ? prefix - 3 : suffixLength);
    const int32_t suffix = size > 0 ? r.read(size) : 0;
    int32_t levelCode = ((prefix < 15 ? prefix : 15) << suffixLength) + suffix;
    if (prefix >= 15 && suffixLength == 0) {
      levelCode += 15;
    }
    // Each longer escape starts where the one before it ends. For prefix 16 at suffixLength 0 with
    // a zero suffix the sum is 15 + 15 + 8192 - 4096 = 4126; the 2 added below makes 4128, which
    // is level 2065.
    if (prefix >= 16) {
      levelCode += (1 << (prefix - 3)) - 4096;
    }
    // After fewer than three trailing ones the next level cannot be 1 or -1, as it would have been
    // counted as a trailing one. The writer skips those two codes and the parser adds them back.
    if (i == t1 && t1 < 3) {
      levelCode += 2;
    }
    // Even codes are positive and odd ones negative: 0, 1, 2, 3 stand for 1, -1, 2, -2.
    level[i] = levelCode % 2 == 0 ? (levelCode + 2) >> 1 : (-levelCode - 1) >> 1;
    // Both steps can apply to the same level, and in this order: a first level of 5 moves
    // suffixLength from 0 to 1 and, being above 3, on to 2.
    if (suffixLength == 0) {
      suffixLength = 1;
    }
    if (std::abs(level[i]) > (3 << (suffixLength - 1)) && suffixLength < 6) {
      suffixLength++;
    }
  }
  int32_t totalZeros = 0;
  // A block with maxNum coefficients has no room for zeros, so total_zeros is absent and reading
  // it would eat bits of the next element.
  if (tc < maxNum) {
    const int32_t limit = maxNum - tc;
    for (totalZeros = 0; totalZeros <= limit; totalZeros++) {
      if (r.match(nC == -1 ? TOTAL_ZEROS_DC_TABLE[tc - 1][totalZeros]
                           : TOTAL_ZEROS_TABLE[tc - 1][totalZeros])) {
        break;
      }
    }
  }
  std::vector<int32_t> run(tc, 0);
  int32_t zerosLeft = totalZeros;
  for (int32_t i = 0; i < tc - 1; i++) {
    if (zerosLeft > 0) {
      for (int32_t v = 0; v <= 14; v++) {
        // Rows are chosen by the zeros still to be placed, and the last row covers 7 and more.
        if (r.match(RUN_BEFORE_TABLE[(zerosLeft < 7 ? zerosLeft : 7) - 1][v])) {
          run[i] = v;
          break;
        }
      }
    }
    zerosLeft -= run[i];
  }
  // The lowest coefficient gets whatever zeros are left; no run_before is sent for it.
  run[tc - 1] = zerosLeft;
  int32_t coeffNum = -1;
  // Positions are rebuilt from the lowest coefficient up. For "00011" "010" "111" "0" the levels
  // are 1, -1, 1 and the runs 1, 0, 0, so positions 0, 1 and 3 receive 1, -1 and 1.
  for (int32_t i = tc - 1; i >= 0; i--) {
    coeffNum += run[i] + 1;
    // When no total_zeros code matched, totalZeros is one past its limit and the last position
    // would fall outside the vector.
    if (coeffNum < maxNum) {
      coeff[coeffNum] = level[i];
    }
  }
  return coeff;
}

TEST(EncoderCavlcBlock, RandomBlocksParseBackToTheirLevels)
{
  // The fixed seed makes a failing iteration repeatable.
  std::mt19937 rng(8118);
  const int32_t maxNums[] = {4, 15, 16};
  const int32_t magnitudes[] = {1, 2, 4, 16, 64, 2000, 20000, 32767};
  for (int32_t iter = 0; iter < 4000; iter++) {
    const int32_t maxNum = maxNums[iter % 3];
    // Density runs from 0 to 100 inclusive, so both entirely empty and completely full blocks
    // occur.
    const int32_t density = static_cast<int32_t>(rng() % 101);
    std::vector<int16_t> levels(16, 0);
    for (int32_t i = 0; i < maxNum; i++) {
      if (static_cast<int32_t>(rng() % 100) < density) {
        const int32_t mag = 1 + static_cast<int32_t>(rng() % magnitudes[rng() % 8]);
        levels[i] = static_cast<int16_t>(rng() % 2 ? -mag : mag);
      }
    }
    std::vector<uint8_t> nnz = NoNeighbours();
    int32_t blk = XJ264E_BLK_CHROMA_DC;
    int32_t nC = -1;
    if (maxNum != 4) {
      blk = static_cast<int32_t>(rng() % 16);
      const int32_t top = static_cast<int32_t>(rng() % 18);  // 17: unavailable
      const int32_t left = static_cast<int32_t>(rng() % 18);
      // For a block inside the MB these cells belong to other blocks of the same MB. Overwriting
      // them is fine, because a single block is written.
      nnz[SCAN[blk] - 8] = static_cast<uint8_t>(top == 17 ? 0x80 : top);
      nnz[SCAN[blk] - 1] = static_cast<uint8_t>(left == 17 ? 0x80 : left);
      nC = top == 17 && left == 17 ? 0
           : top == 17             ? left
           : left == 17            ? top
                                   : (top + left + 1) >> 1;
    }
    const std::string bits = Block(nnz, blk, levels, maxNum);
    Reader r(bits);
    const std::vector<int32_t> parsed = ParseBlock(r, nC, maxNum);
    ASSERT_EQ(parsed.size(), static_cast<size_t>(maxNum)) << iter;
    for (int32_t i = 0; i < maxNum; i++) {
      ASSERT_EQ(parsed[i], levels[i]) << "iteration " << iter << " position " << i;
    }
    ASSERT_FALSE(r.bad());
    // Matching levels alone would not show surplus bits at the end, so the parser must also have
    // used the whole string.
    ASSERT_EQ(r.pos(), bits.size()) << iter;
  }
}

TEST(EncoderCavlcBlock, NonZeroCount)
{
  const int16_t levels[16] = {0, 3, 0, -1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 9};
  // The count looks only at the first n entries: the 9 at index 15 drops out for 15, and a count
  // of zero or less gives 0.
  EXPECT_EQ(XJ264E_GetNonZeroCount(levels, 16), 3);
  EXPECT_EQ(XJ264E_GetNonZeroCount(levels, 15), 2);
  EXPECT_EQ(XJ264E_GetNonZeroCount(levels, 0), 0);
  EXPECT_EQ(XJ264E_GetNonZeroCount(levels, -4), 0);
}

// A slice context with a cache whose neighbours are unavailable and all levels zero.
class EncoderCavlcMb : public ::testing::Test {
 protected:
  void SetUp() override
  {
    ctx_.reset(new XJ264ENCODER());
    // Comes before any use of mb(), which reaches into the main slice.
    XJ264E_BindMainSlice(ctx_.get());
    std::memset(&cache_, 0, sizeof(cache_));
    std::memset(coeff_, 0, sizeof(coeff_));
    const std::vector<uint8_t> nnz = NoNeighbours();
    std::memcpy(cache_.auNnz, nnz.data(), 48);
    std::memset(cache_.aiIntraMode, 0xFF, sizeof(cache_.aiIntraMode));
    for (int32_t k = 0; k < 16; k++) {
      // Mode 2 is DC, which is also what is predicted when a neighbour is unavailable, so an
      // untouched block codes its mode in one bit.
      cache_.aiIntraMode[LUMA_SCAN[k]] = 2;
    }
    mb().pCache = &cache_;
    mb().pCoeff = coeff_;
    // Equal values make mb_qp_delta 0, a single "1" bit; tests that want another delta change one
    // of them.
    mb().iQp = 26;
    mb().iPrevQp = 26;
    ctx_->stMainSlice.stSlice.eSliceType = XJ264E_SLICE_P;
    // With a single active reference no ref_idx is written.
    ctx_->stMainSlice.stSlice.iNumRefAvail = 1;
  }
  CurMb &mb()
  {
    return ctx_->stMainSlice.stCurMb;
  }
  std::string Write()
  {
    // Each call starts an empty stream, but the cache, levels and MB fields carry over, so later
    // checks in a test build on the state left by earlier ones.
    Writer w;
    XJ264E_CavlcWriteMb(&ctx_->stMainSlice, &w.bs);
    return w.bits();
  }
  void Inter16x16(int32_t ref, int16_t mvx, int16_t mvy)
  {
    mb().iMbType = XJ264E_MB_P_L0;
    mb().iPartition = XJ264E_MBPART_16x16;
    cache_.aiRef[4] = static_cast<int8_t>(ref);
    cache_.aMvd[5].s.iX = mvx;
    cache_.aMvd[5].s.iY = mvy;
  }

  std::unique_ptr<XJ264ENCODER> ctx_;
  MbCache cache_;
  int16_t coeff_[688];
};

TEST_F(EncoderCavlcMb, P16x16ReferenceIndexByActiveReferences)
{
  struct Case {
    int32_t numRef;
    int32_t ref;
    const char *bits;
  };
  // ref_idx is absent for one reference, a single inverted bit for two (0 is "1", 1 is "0"), and
  // Exp-Golomb for three or more, where 2 is "011".
  const Case cases[] = {
      {1, 0,
       "1"
       "010"
       "00101"
       "1"},  // mb_type 0, mvd (1, -2), cbp 0
      {2, 0,
       "1"
       "1"
       "010"
       "00101"
       "1"},
      {2, 1,
       "1"
       "0"
       "010"
       "00101"
       "1"},
      {3, 2,
       "1"
       "011"
       "010"
       "00101"
       "1"},
      {4, 0,
       "1"
       "1"
       "010"
       "00101"
       "1"},
  };
  for (const Case &c : cases) {
    ctx_->stMainSlice.stSlice.iNumRefAvail = c.numRef;
    Inter16x16(c.ref, 1, -2);
    EXPECT_EQ(Write(), c.bits) << c.numRef << " " << c.ref;
  }
}

TEST_F(EncoderCavlcMb, OtherPartitionings)
{
  ctx_->stMainSlice.stSlice.iNumRefAvail = 3;
  Inter16x16(1, 0, 0);
  // Cells 5, 6 and 9 are the first vector positions of 8x8 blocks 0, 1 and 2. One nonzero
  // component in each shows which cell a partition reads: 16x8 takes 5 and 9, 8x16 takes 5 and 6.
  cache_.aMvd[6].s.iX = 1;
  cache_.aMvd[9].s.iY = 1;
  mb().iPartition = XJ264E_MBPART_16x8;
  EXPECT_EQ(Write(),
            "010"
            "010"
            "010"
            "11"
            "1"
            "010"
            "1");
  mb().iPartition = XJ264E_MBPART_8x16;
  EXPECT_EQ(Write(),
            "011"
            "010"
            "010"
            "11"
            "010"
            "1"
            "1");
  mb().iPartition = XJ264E_MBPART_8x8;
  mb().iMbType = XJ264E_MB_P_8x8;
  EXPECT_EQ(Write(),
            "00100"
            "1111"
            "010010010010"
            "11"
            "0101"
            "1010"
            "11"
            "1")
      << "P_8x8, four sub_mb_type 0, four ref_idx, four mvd, cbp";
  // With reference 0 throughout, the macroblock type changes from codeNum 3 to 4 and the four
  // indices disappear.
  cache_.aiRef[4] = 0;
  EXPECT_EQ(Write(),
            "00101"
            "1111"
            "11"
            "0101"
            "1010"
            "11"
            "1")
      << "P_8x8ref0 carries no ref_idx";
}

TEST_F(EncoderCavlcMb, InterCbpTransformFlagAndQpDelta)
{
  Inter16x16(0, 0, 0);
  mb().iCbpChroma = 1;  // cbp 16: codeNum 1
  mb().iQp = 30;
  EXPECT_EQ(Write(),
            "1"
            "11"
            "010"
            "0001000"  // mb_qp_delta +4
            "01"
            "01")  // two empty chroma DC blocks
      << "no transform flag without luma cbp";
  // mb_qp_delta is still +4 in the second string: writing an MB leaves iPrevQp as it was.
  mb().bUse8x8Transform = 1;
  mb().iCbpChroma = 0;
  mb().iCbpLuma = 1;  // codeNum 2
  mb().bTransform8x8 = 1;
  EXPECT_EQ(Write(),
            "1"
            "11"
            "011"
            "1"
            "0001000"
            "1111")
      << "flag, then four empty blocks";
}

TEST_F(EncoderCavlcMb, QpDeltaWrapsIntoItsRange)
{
  struct Case {
    int32_t prev;
    int32_t qp;
    const char *se;
  };
  const Case cases[] = {
      {51, 0, "010"},          // -51 + 52 = 1
      {0, 51, "011"},          // 51 - 52 = -1
      {26, 0, "00000110101"},  // -26 stays
      {0, 25, "00000110010"},  // 25 stays
      {0, 26, "00000110101"},  // 26 - 52 = -26
  };
  mb().iMbType = XJ264E_MB_I16x16;
  ctx_->stMainSlice.stSlice.eSliceType = XJ264E_SLICE_I;
  for (const Case &c : cases) {
    mb().iPrevQp = c.prev;
    mb().iQp = c.qp;
    // mb_qp_delta is sent for I16x16 even when cbp is 0. The fixed parts are ue(3), from 1 + DC
    // mode 2, then the chroma mode before the delta, and the empty luma DC block after it.
    EXPECT_EQ(Write(), std::string("00100") + "1" + c.se + "1") << c.prev << " -> " << c.qp;
  }
}

TEST_F(EncoderCavlcMb, I16x16MbType)
{
  mb().iMbType = XJ264E_MB_I16x16;
  for (int32_t k = 0; k < 16; k++) {
    cache_.aiIntraMode[LUMA_SCAN[k]] = 3;  // plane
  }
  mb().iCbpLuma = 15;
  mb().iCbpChroma = 2;
  mb().iChromaPredMode = 3;  // plane: 3
  // P slice: ue(5 + 1 + 3 + 8 + 12) = ue(29), chroma ue(3), qp delta 0, then the DC
  // block and 16 AC blocks (nC 0 inside the MB), then two DC and eight AC chroma blocks.
  EXPECT_EQ(Write(),
            "000011110"
            "00100"
            "1"
            "1" +
                std::string(16, '1') + "0101" + std::string(8, '1'));
  ctx_->stMainSlice.stSlice.eSliceType = XJ264E_SLICE_I;
  mb().iCbpLuma = 0;
  mb().iCbpChroma = 0;
  mb().iChromaPredMode = 6;  // DC128 is coded as DC
  // The luma DC levels of an I16x16 MB start at index 384. One level of 1 gives token "01", sign
  // "0" and total_zeros "1".
  coeff_[384] = 1;
  EXPECT_EQ(Write(),
            "00101"
            "1"
            "1"
            "01"
            "0"
            "1")
      << "ue(1 + 3), DC block with one level";
}

TEST_F(EncoderCavlcMb, INxNPredictionModes)
{
  ctx_->stMainSlice.stSlice.eSliceType = XJ264E_SLICE_I;
  mb().iMbType = XJ264E_MB_I4x4;
  // Every neighbour unavailable: each predicted mode is DC.
  EXPECT_EQ(Write(), "1" + std::string(16, '1') +
                         "1"
                         "00100");
  // A mode that differs from the prediction is a 0 bit and three bits, with modes above the
  // predicted one lowered by 1. Against DC (2), mode 0 gives "0000" and mode 8 gives "0111".
  cache_.aiIntraMode[LUMA_SCAN[0]] = 0;  // vertical: 0 < 2
  cache_.aiIntraMode[LUMA_SCAN[1]] = 8;  // left of it is vertical, top unavailable: DC
  // The variant must also count as DC when it predicts: block 3 has 10 on its left and 8 above,
  // and its own DC costs one bit only if the 10 is read as 2.
  cache_.aiIntraMode[LUMA_SCAN[2]] =
      10;  // a DC variant is coded as DC, and DC is predicted (no left)
  const std::string modes =
      "0000"
      "0111" +
      std::string(14, '1');
  ctx_->stMainSlice.stSlice.eSliceType = XJ264E_SLICE_P;
  EXPECT_EQ(Write(), "00110" + modes +
                         "1"
                         "00100");
}

TEST_F(EncoderCavlcMb, I8x8WritesFourModesAndTheFlag)
{
  ctx_->stMainSlice.stSlice.eSliceType = XJ264E_SLICE_I;
  // The PPS flag is what puts the transform size bit into the intra header, whether that bit is 1
  // or 0.
  ctx_->stPps.transform_8x8_mode_flag = 1;
  mb().iMbType = XJ264E_MB_I4x4;
  mb().bTransform8x8 = 1;
  for (int32_t k = 4; k < 8; k++) {
    cache_.aiIntraMode[LUMA_SCAN[k]] = 1;  // 8x8 block 1 horizontal
  }
  // Block 12 predicts horizontal from the 8x8 block above it: DC is coded as 1.
  EXPECT_EQ(Write(),
            "1"
            "1"
            "1"
            "0001"
            "1"
            "0001"
            "1"
            "00100");
  mb().bTransform8x8 = 0;
  EXPECT_EQ(Write().substr(0, 6),
            "1"
            "0"
            "1111")
      << "4x4 modes follow a cleared flag";
}

TEST_F(EncoderCavlcMb, Transform8x8InterleavesAndReplacesTheCounts)
{
  mb().bTransform8x8 = 1;
  mb().iCbpLuma = 2;  // 8x8 block 1 only
  for (int32_t b = 0; b < 4; b++) {
    for (int32_t j = 0; j < 4; j++) {
      // The counts going in are only set or clear for the whole 8x8 block, so slot 1 starts at 1
      // although it will hold no level.
      cache_.auNnz[SCAN[4 * b + j]] = b == 1 ? 1 : 0;
    }
  }
  // The 8x8 levels start at index 400, 64 per block. Level i goes to slot i % 4 at position i / 4,
  // so 6 lands in slot 2 at 1 and 63 in slot 3 at 15.
  int16_t *src = coeff_ + 400 + 64;
  src[0] = 5;   // slot 0, level 0
  src[4] = -1;  // slot 0, level 1
  src[6] = 2;   // slot 2, level 1
  src[63] = 1;  // slot 3, level 15
  Writer w;
  XJ264E_CavlcWriteLumaResidual(&mb(), &w.bs);
  const int32_t expectNnz[4] = {2, 0, 1, 1};
  for (int32_t j = 0; j < 4; j++) {
    EXPECT_EQ(cache_.auNnz[SCAN[4 + j]], expectNnz[j]) << j;
  }
  EXPECT_EQ(coeff_[64 + 0], 5);
  EXPECT_EQ(coeff_[64 + 1], -1);
  EXPECT_EQ(coeff_[64 + 32 + 1], 2);
  EXPECT_EQ(coeff_[64 + 48 + 15], 1);
  // The four slots written as 4x4 blocks with the true counts give the same bits.
  Writer ref;
  for (int32_t j = 0; j < 4; j++) {
    XJ264E_CavlcWriteBlock(cache_.auNnz, &ref.bs, 4 + j, coeff_ + 64 + 16 * j, 16);
  }
  // Equality depends on the counts being replaced in time: block 5 sees only its left neighbour,
  // whose true count 2 selects "11" for the empty slot, while the old count 1 would give "1".
  EXPECT_EQ(w.bits(), ref.bits());
}

}  // namespace
